/*
 * Checks how placeholders and rows turn the operands of a node into positions and glyphs. A kit
 * builds small templates, and nodes made from them are measured and drawn through a context. A
 * logging canvas serves where glyphs are counted or located by font, and a pixel surface where two
 * images are compared. Tests that call a layout directly, without going through its node, first
 * set the context's node, since that is where the layout finds its operands, and clear it at the
 * end.
 */
#include "layout/layout_extop.h"
#include "layout/layout_placeholder.h"
#include "layout/layout_row.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

using namespace Tark;
using MathTest::Logged;
using MathTest::make_atom;
using MathTest::make_template;
using MathTest::Surface;

namespace {

// Glyphs logged under this font are the sign that parentheses or stretched bars were drawn.
char const* const kExt = "QV Math Ext";
Allocation const kAt(Point(200, 1500), Box::unconstrained);

// Templates for identifiers, an operator row "inner" of a given priority,
// and an "outer" template showing its operand 0 through one placeholder.
struct Kit {
    // The range 0 to -1 covers the operands from first to last, as negative indices count from the
    // end. The row's two children are a placeholder that runs over the operands and the operator
    // repeated between them. Without an op that operator is "+" from the kit's own table.
    explicit Kit(long inner_prio = 1000, LayoutOp* op = nullptr)
    {
        ci = make_template(&table, "ci", new LayoutIdentNode);
        auto row = new LayoutOperatorRow(0, -1);
        row->append(new LayoutRunningPlaceholder(&table, 0, 0, -1, LayoutPlaceholder::inherit));
        row->append(op ? op : table.get_layout_op("+", LayoutOp::infix));
        inner = make_template(&table, "inner", row, int(inner_prio), 1, true);
    }
    MathNode* ident(char const* t) { return make_atom(ci, t); }
    Mut::Ref<MathNode> inner_node(std::vector<char const*> const& texts)
    {
        Mut::Ref<MathNode> n(new MathExprNode(inner));
        for (auto t : texts)
            n->append(ident(t));
        return n;
    }
    Mut::Ref<MathNode> outer_node(MathLayout* placeholder, MathNode* operand)
    {
        // Each call makes a new template around the given placeholder, so the tests can vary its
        // priority, index or slanting while the kit stays the same.
        Mut::Ref<MathNode> n(new MathExprNode(make_template(&table, "outer", placeholder)));
        n->append(operand);
        return n;
    }
    TemplateTable table;
    MathTemplate *ci, *inner;
};

// How many times the symbol font drew '+'.
std::size_t pluses(MathTest::LoggingCanvas const& c)
{
    std::size_t n = 0;
    // Looking only at the symbol font keeps out glyphs of other fonts that share the byte.
    for (auto const& t : c.in("OpenSymbol"))
        n += t.byte == '+';
    return n;
}

} // namespace

// An operand gets parentheses when its priority is not above that of the placeholder: 1000 around
// 1000 has them, 1000 around 1001 does not. Priority 0 on the placeholder turns them off, even
// around an operand of priority 0.
TEST(Placeholders, ParenthesesByPriority)
{
    struct Case {
        long outer_prio, inner_prio;
        bool parens;
    } const cases[] = {{1000, 1000, true}, {1000, 1001, false}, {0, 1000, false}, {0, 0, false}};
    for (auto const& c : cases) {
        Logged l;
        Kit k(c.inner_prio);
        Mut::Ref<MathNode> outer = k.outer_node(
            new LayoutFixedPlaceholder(&k.table, c.outer_prio, 0, LayoutPlaceholder::inherit),
            k.inner_node({"a", "b"}).get());
        outer->draw(l.ctx, kAt);
        EXPECT_EQ(!l.canvas.in(kExt).empty(), c.parens) << c.outer_prio << " around " << c.inner_prio;
        // Two operands give one "+", with or without parentheses.
        EXPECT_EQ(pluses(l.canvas), 1u);
    }
}

TEST(Placeholders, FixedIndexCountsFromTheEnd)
{
    Surface s(10, 10);
    Kit k;
    Mut::Ref<MathNode> node = k.inner_node({"a", "b", "c"});
    // The index -1 can be resolved only against a node: with three operands it becomes 2.
    s.ctx.info.node = node.get();
    Mut::Ref<LayoutFixedPlaceholder> last(new LayoutFixedPlaceholder(&k.table, 0, -1, LayoutPlaceholder::inherit));
    EXPECT_EQ(last->index(s.ctx), 2);
    // The odd starting value shows that a refused call leaves the result untouched. Operand 0 is
    // refused because this placeholder shows only operand 2.
    Allocation out(Point(9, 9), Box(1, 1, 1));
    EXPECT_FALSE(last->allocate_placeholder(0, s.ctx, kAt, out));
    EXPECT_EQ(out, Allocation(Point(9, 9), Box(1, 1, 1)));
    EXPECT_FALSE(last->pick(1, nullptr, s.ctx, kAt, Point()));
    EXPECT_TRUE(last->allocate_placeholder(2, s.ctx, kAt, out));
    Box c;
    node->operand(2)->request(s.ctx, Box::unconstrained, c);
    // The operand keeps the origin it was given but gets the size it requests, not the
    // unconstrained box passed in.
    EXPECT_EQ(out, Allocation(kAt.origin, c));
    long f, l;
    EXPECT_TRUE(last->child_range(s.ctx, f, l));
    EXPECT_EQ(f, 2);
    EXPECT_EQ(l, 2);
    // The node is destroyed before the surface, which was declared first, so the context must not
    // go on pointing to it.
    s.ctx.info.node = nullptr;
}

TEST(Placeholders, SlantingIsRestored)
{
    Kit k;
    Surface a(1500, 2000), b(1500, 2000);
    Mut::Ref<MathNode> outer =
        k.outer_node(new LayoutFixedPlaceholder(&k.table, 0, 0, LayoutPlaceholder::noslantedidents), k.ident("x"));
    // The placeholder turns slanting off for its operand only; afterwards the context must have
    // its old settings again, or whatever is drawn next would be upright too.
    outer->draw(a.ctx, kAt);
    EXPECT_TRUE(a.ctx.info.slanted_idents);
    EXPECT_FALSE(a.ctx.info.normal_font.spec()->italic());
    // The second surface supplies the reference image: the same identifier drawn without a
    // placeholder, with slanting switched off by hand.
    b.ctx.info.slanted_idents = false;
    Mut::Ref<MathNode> x(k.ident("x"));
    x->draw(b.ctx, kAt);
    EXPECT_EQ(a.image(), b.image()); // the identifier was drawn upright

    // An italic main font stays italic through slanting 3.
    a.clear();
    a.ctx.info.normal_font.spec(a.ctx.info.normal_font.spec()->italic(true));
    // The node has already been drawn with the upright font, so its allocation is dropped before
    // it is drawn with the italic one.
    outer->invalidate_allocation();
    outer->draw(a.ctx, kAt);
    EXPECT_TRUE(a.ctx.info.normal_font.spec()->italic());
    EXPECT_TRUE(a.ctx.info.slanted_idents);

    struct Case {
        LayoutPlaceholder::Slanting s;
        bool italic;
    } const cases[] = {{LayoutPlaceholder::slanted, true}, {LayoutPlaceholder::upright, false}};
    for (auto const& c : cases) {
        Mut::Ref<LayoutFixedPlaceholder> p(new LayoutFixedPlaceholder(&k.table, 0, 0, c.s));
        bool was_i, was_s;
        // set_slant_state stores the old settings in the two flags, and restore_slant_state needs
        // the same two to undo it. Both cases share one context, so the second starts from an
        // upright font only if the first was restored.
        p->set_slant_state(b.ctx, was_i, was_s);
        EXPECT_EQ(b.ctx.info.normal_font.spec()->italic(), c.italic);
        EXPECT_FALSE(b.ctx.info.slanted_idents);
        p->restore_slant_state(b.ctx, was_i, was_s);
        EXPECT_FALSE(b.ctx.info.normal_font.spec()->italic());
    }
}

TEST(Placeholders, MissingOperandShowsAQuestionMark)
{
    Kit k;
    Surface s(1500, 2000), q(1500, 2000);
    // The placeholder asks for operand 3 of a node that has only operand 0. Neither measuring nor
    // drawing may throw, and both must match a LayoutDummy in size and in pixels.
    Mut::Ref<MathNode> outer =
        k.outer_node(new LayoutFixedPlaceholder(&k.table, 1000, 3, LayoutPlaceholder::inherit), k.ident("x"));
    Box b;
    EXPECT_NO_THROW(outer->request(s.ctx, Box::unconstrained, b));
    Mut::Ref<LayoutDummy> dummy(new LayoutDummy);
    Box d;
    dummy->request(q.ctx, Box::unconstrained, d);
    EXPECT_EQ(b, d);
    EXPECT_NO_THROW(outer->draw(s.ctx, kAt));
    dummy->draw(q.ctx, kAt);
    EXPECT_EQ(s.image(), q.image());
}

TEST(Rows, OperatorRowDrawsOneOperatorBetweenOperands)
{
    struct Case {
        std::vector<char const*> operands;
        // One operator fewer than there are operands, and none for an empty node, where the
        // subtraction would go below zero.
        std::size_t ops;
    } const cases[] = {{{"a"}, 0}, {{"a", "b", "c"}, 2}, {{}, 0}};
    for (auto const& c : cases) {
        Logged l;
        Kit k;
        Mut::Ref<MathNode> n = k.inner_node(c.operands);
        n->draw(l.ctx, kAt);
        EXPECT_EQ(pluses(l.canvas), c.ops) << c.operands.size();
    }
}

TEST(Rows, OperatorsStretchToTheTallestOperand)
{
    Logged l;
    TemplateTable table;
    Kit k(1000, table.get_layout_op("|", LayoutOp::infix));
    Mut::Ref<MathNode> n = k.inner_node({"a", "g", "b"});
    // Ascent and descent are collected separately, because the greatest of each may come from
    // different operands.
    Box tallest;
    for (long i = 0; i < 3; ++i) {
        Box b;
        n->operand(i)->request(l.ctx, Box::unconstrained, b);
        tallest.ascent = std::max(tallest.ascent, b.ascent);
        tallest.descent = std::max(tallest.descent, b.descent);
    }
    n->draw(l.ctx, kAt);
    auto const segs = l.canvas.in(kExt);
    ASSERT_FALSE(segs.empty());
    Box seg;
    LayoutExtOp::request_ext(char(0xAF), l.ctx, seg);
    long const s = seg.descent / 5;
    long const h = long(tallest.ascent) + tallest.descent;
    // A bar is at least about one segment high. For s = 10 and operands of height 6 it sticks out
    // by 2 at the top and the bottom; from height s upwards nothing is added.
    long const pad = h < s ? (s - h) / 2 : 0;
    // Both bars start at the top of the tallest operand and end at its bottom.
    std::vector<long> starts, ends;
    for (auto const& t : segs) {
        EXPECT_EQ(t.byte, 0xAFu);
        // The two checks are independent because a bar of one segment is both start and end: with
        // s = 10, height 6 and pad 2 both positions lie 2 above the tallest operand. Three
        // operands have two bars between them, hence two of each.
        if (t.at.y == kAt.origin.y - tallest.ascent - pad)
            starts.push_back(t.at.x);
        if (t.at.y == kAt.origin.y + tallest.descent + pad - s)
            ends.push_back(t.at.x);
    }
    EXPECT_EQ(starts.size(), 2u);
    EXPECT_EQ(ends.size(), 2u);
}

TEST(Rows, EmbellishedRowsAndNeighbours)
{
    Surface s(10, 10);
    Kit k;
    Mut::Ref<LayoutRow> lone(new LayoutRow);
    lone->append(k.table.get_layout_op("(", LayoutOp::prefix));
    // A row that holds nothing but an operator counts as an operator itself, and having no
    // placeholder it can allocate no operand.
    EXPECT_NE(lone->core_operator(), nullptr);
    Allocation out;
    EXPECT_FALSE(lone->allocate_placeholder(0, s.ctx, kAt, out));

    Mut::Ref<MathNode> n = k.inner_node({"a", "b", "c"});
    s.ctx.info.node = n.get();
    MathLayout* row = k.inner->layout();
    // The start value is no operand's index, so a result of 1 must have been written by the call.
    // Code 39 leads to the next operand and 37 to the one before; at either end, and for 38, the
    // call returns false.
    long to = -7;
    EXPECT_FALSE(row->get_neighbour_child(s.ctx, 0, 37, to));
    EXPECT_FALSE(row->get_neighbour_child(s.ctx, 2, 39, to));
    EXPECT_TRUE(row->get_neighbour_child(s.ctx, 0, 39, to));
    EXPECT_EQ(to, 1);
    EXPECT_TRUE(row->get_neighbour_child(s.ctx, 2, 37, to));
    EXPECT_EQ(to, 1);
    EXPECT_FALSE(row->get_neighbour_child(s.ctx, 1, 38, to));

    // Operand 1 sits after operand 0 and one operator.
    Allocation a0, a1;
    ASSERT_TRUE(row->allocate_placeholder(0, s.ctx, kAt, a0));
    ASSERT_TRUE(row->allocate_placeholder(1, s.ctx, kAt, a1));
    EXPECT_EQ(a0.origin, kAt.origin);
    EXPECT_GT(a1.origin.x, a0.origin.x + a0.box.width);
    // Finding operand 1 means passing operand 0 and an operator, yet the context's operand number
    // must read 0 afterwards.
    EXPECT_EQ(s.ctx.info.operand, 0);
    s.ctx.info.node = nullptr;
}

TEST(OperatorRows, RangesPastTheOperandsWalkOnlyTheOperands)
{
    // A damaged template definition may give an operand range far past the
    // node's operands (or far before them): the row shows the operands there
    // are, one operator between neighbours, and returns at once.
    struct Case {
        // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit
        // long, so it cannot simply be negated there.
        long first, last;
    } const cases[] = {{0, 2147483647L}, {-2147483647L - 1, -1}, {-2147483647L - 1, 2147483647L}, {0, -1}};
    for (auto const& c : cases) {
        Logged l;
        TemplateTable table;
        MathTemplate* ci = make_template(&table, "ci", new LayoutIdentNode);
        // The kit fixes its range at 0 to -1, so the templates are built by hand here. Row and
        // running placeholder receive the same range.
        auto row = new LayoutOperatorRow(c.first, c.last);
        row->append(new LayoutRunningPlaceholder(&table, 0, c.first, c.last, LayoutPlaceholder::inherit));
        row->append(table.get_layout_op("+", LayoutOp::infix));
        Mut::Ref<MathNode> n(new MathExprNode(make_template(&table, "wide", row, 1000, 0, true)));
        for (char const* t : {"a", "b", "c"})
            n->append(make_atom(ci, t));
        Box box;
        n->request(l.ctx, Box::unconstrained, box);
        EXPECT_GT(box.width, 0) << c.first << ".." << c.last;
        n->draw(l.ctx, kAt);
        // Whatever the range, three operands must give two operators: the limits are cut down to
        // operands 0 to 2.
        EXPECT_EQ(pluses(l.canvas), 2u) << c.first << ".." << c.last;
    }
}
