/*
 * Checks how layouts resolve child ranges, measure themselves, place the caret and draw. Tests
 * take a context from their own Surface and, where needed, first write to its info (current node,
 * script level, caret position or font), because the layouts read their state from there when
 * called. Sizes are compared with those of plain text in the same context, and drawing is judged
 * by whole images or single pixels.
 */
#include "layout/layout_atom.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

using namespace Tark;
using MathTest::make_template;
using MathTest::Surface;

namespace {

struct Range : LayoutRangeImpl {
    using LayoutRangeImpl::LayoutRangeImpl;
};

// A node with n identifier operands, made current in the context.
Mut::Ref<MathNode> node_with(TemplateTable& table, int n)
{
    MathTemplate* ci = table.get_template("ci");
    if (!ci)
        ci = make_template(&table, "ci", new LayoutIdentNode);
    Mut::Ref<MathNode> e(new MathExprNode(make_template(&table, "e", nullptr)));
    for (int i = 0; i < n; ++i)
        e->append(new MathIdentNode(ci));
    return e;
}

Box request(MathLayout* l, MathNodeContext& ctx)
{
    Box b;
    l->request(ctx, Box::unconstrained, b);
    return b;
}

// Selects the normal font before measuring, since the gauge measures with the font set last; l and
// r are filled but not used.
long quote_width(MathNodeContext& ctx)
{
    LayoutAtom::select_font(ctx, MathString::normal);
    Box q;
    long l, r;
    ctx.gauge->text_metrics("\"", 1, q, l, r);
    return q.width;
}

} // namespace

TEST(LayoutFramework, RangesResolveAgainstTheCurrentNode)
{
    Surface s(10, 10);
    TemplateTable table;
    // Negative bounds count from the end: -2 and -1 with 5 children give 5 - 2 = 3 and 5 - 1 = 4.
    // With no children, 0 and -1 give a last index below the first, so the range is empty, yet f
    // and l are still written.
    struct Case {
        long first, last;
        int children;
        bool any;
        long f, l;
    } const cases[] = {
        {0, -1, 3, true, 0, 2}, {0, -1, 0, false, 0, -1}, {-2, -1, 5, true, 3, 4}, {1, 1, 3, true, 1, 1},
    };
    for (auto const& c : cases) {
        Mut::Ref<MathNode> n = node_with(table, c.children);
        s.ctx.info.node = n.get();
        Range r(c.first, c.last);
        // 99 is an index no case yields, so it shows that get_child_node_impl leaves i alone when
        // the range is empty.
        long f = 99, l = 99, i = 99;
        EXPECT_EQ(r.child_range_impl(s.ctx, f, l), c.any);
        EXPECT_EQ(f, c.f);
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(r.get_child_node_impl(s.ctx, i), c.any);
        EXPECT_EQ(i, c.any ? c.f : 99);
        for (long k = -1; k <= c.children; ++k)
            EXPECT_EQ(r.has_child_node_impl(s.ctx, k), k >= c.f && k <= c.l);
    }
    s.ctx.info.node = nullptr;
}

TEST(LayoutFramework, CentringAndDefaults)
{
    // Half of the difference, truncated toward zero: (5 - 2) / 2 = 1 and (2 - 5) / 2 = -1. With an
    // allocation its origin is added: 100 + (10 - 4) / 2 = 103.
    EXPECT_EQ(LayoutTools::hcenter(5, 2), 1);
    EXPECT_EQ(LayoutTools::hcenter(2, 5), -1);
    EXPECT_EQ(LayoutTools::hcenter(Box(10, 0, 0), Box(3, 0, 0)), 3);
    EXPECT_EQ(LayoutTools::hcenter(Allocation(Point(100, 0), Box(10, 0, 0)), Box(4, 0, 0)), 103);

    Surface s(10, 10);
    Mut::Ref<MathPolyLayout> row(new MathPolyLayout);
    row->append(new LayoutNumber("1"));
    EXPECT_EQ(row->caret_pos(s.ctx, Allocation(), Point()), -1);
    // A recognisable value, to prove that a refused placeholder request leaves the output
    // allocation untouched.
    Allocation out(Point(7, 7), Box(1, 1, 1));
    EXPECT_FALSE(row->allocate_placeholder(0, s.ctx, Allocation(), out));
    EXPECT_FALSE(row->pick(0, nullptr, s.ctx, Allocation(), Point()));
    EXPECT_EQ(out, Allocation(Point(7, 7), Box(1, 1, 1)));
    EXPECT_EQ(row->core_operator(), nullptr);
    EXPECT_EQ(row->table(), nullptr);
    TemplateTable table;
    MathTemplate* t = make_template(&table, "row", row.get());
    EXPECT_EQ(row->child(0)->templ(), t);
}

TEST(LayoutAtoms, EmptyAtomAndQuotedStrings)
{
    Surface s(10, 10);
    Mut::Ref<LayoutNumber> empty(new LayoutNumber(""));
    EXPECT_EQ(request(empty, s.ctx), Box::zero);
    EXPECT_EQ(empty->caret_pos(s.ctx, Allocation(), Point(50, 0)), 0);

    Mut::Ref<LayoutText> abc(new LayoutText("abc"));
    Mut::Ref<LayoutString> quoted(new LayoutString("abc"));
    Box const plain = request(abc, s.ctx);
    EXPECT_GT(plain.width, 0);
    EXPECT_EQ(request(quoted, s.ctx).width, plain.width + 2 * quote_width(s.ctx));
}

TEST(LayoutAtoms, OperatorSpacing)
{
    Surface s(10, 10);
    // added is the width the spacing contributes beyond the bare text. At level 1 the expected
    // values count both 5 and 6 as 3, so 5 and 5 give 6 × 170 / 20 = 51, and 0 and 6 give 3 × 170
    // / 20 = 25 after integer division.
    struct Case {
        long lspace, rspace, level, added;
    } const cases[] = {
        {5, 5, 0, 120},         // 10 × 240 / 20 twips
        {5, 5, 1, 6 * 170 / 20}, {0, 6, 1, 3 * 170 / 20}, {0, 0, 1, 0},
    };
    Mut::Ref<LayoutText> plain(new LayoutText("+"));
    for (auto const& c : cases) {
        s.ctx.info.scriptlevel = c.level;
        Mut::Ref<LayoutOp> op(new LayoutOp("+", LayoutOp::infix, false, false, false, false, c.lspace, c.rspace));
        EXPECT_EQ(request(op, s.ctx).width - request(plain, s.ctx).width, c.added)
            << c.lspace << "," << c.rspace << " level " << c.level;
        Mut::Ref<LayoutOp> copy(static_cast<LayoutOp*>(op->clone(false)));
        EXPECT_TRUE(copy->is_op(op->text(), LayoutOp::infix));
        EXPECT_FALSE(copy->is_op(op->text(), LayoutOp::prefix));
        EXPECT_EQ(copy->core_operator(), copy.get());
    }
    s.ctx.info.scriptlevel = 0;
}

TEST(LayoutAtoms, OperatorWithoutLeftSpaceDrawsAtItsOrigin)
{
    Surface a(2000, 600), b(2000, 600);
    // A left space would shift the glyph; the right space of 6 leaves no mark, so the image equals
    // that of plain text.
    Mut::Ref<LayoutOp> op(new LayoutOp("=", LayoutOp::infix, false, false, false, false, 0, 6));
    Mut::Ref<LayoutText> plain(new LayoutText("="));
    op->draw(a.ctx, Allocation(Point(100, 400), Box::unconstrained));
    plain->draw(b.ctx, Allocation(Point(100, 400), Box::unconstrained));
    EXPECT_EQ(a.image(), b.image());
}

TEST(LayoutAtoms, NumberTokenDrawsUprightInAnItalicContext)
{
    Surface italic(1000, 600), upright(1000, 600);
    italic.ctx.info.normal_font.spec(italic.ctx.info.normal_font.spec()->italic(true));
    Mut::Ref<LayoutNumber> num(new LayoutNumber("f"));
    Mut::Ref<LayoutIdent> ident(new LayoutIdent("f"));
    num->draw(italic.ctx, Allocation(Point(100, 400), Box::unconstrained));
    num->draw(upright.ctx, Allocation(Point(100, 400), Box::unconstrained));
    EXPECT_EQ(italic.image(), upright.image());
    // The upright font applies to the number's own drawing only: the context must still be italic
    // afterwards.
    EXPECT_TRUE(italic.ctx.info.normal_font.spec()->italic());
    // Wipes the number first, or its pixels would make the images differ whatever the identifier
    // draws.
    italic.clear();
    ident->draw(italic.ctx, Allocation(Point(100, 400), Box::unconstrained));
    EXPECT_NE(italic.image(), upright.image()); // identifiers keep the slant
}

TEST(LayoutAtoms, CaretPositionFromAClick)
{
    Surface s(10, 10);
    Mut::Ref<LayoutText> t(new LayoutText("mmm"));
    LayoutAtom::select_font(s.ctx, MathString::normal);
    long const w1 = s.canvas.text_extent("m", 1).width;
    long const w2 = s.canvas.text_extent("mm", 2).width;
    Allocation const a(Point(0, 0), Box::unconstrained);
    // A click 1 unit short of the second character's end counts as behind it, 3 units short does
    // not; far to the right the position stops at the length, 3.
    EXPECT_EQ(t->caret_pos(s.ctx, a, Point(w2 - 1, 0)), 2); // tolerance 2
    EXPECT_EQ(t->caret_pos(s.ctx, a, Point(w2 - 3, 0)), 1);
    EXPECT_EQ(t->caret_pos(s.ctx, a, Point(w1 / 2, 0)), 0);
    EXPECT_EQ(t->caret_pos(s.ctx, a, Point(100000, 0)), 3);
}

TEST(LayoutAtoms, CaretIsDrawnRedUnlessPrinting)
{
    Surface s(1500, 600);
    Mut::Ref<LayoutText> t(new LayoutText("ab"));
    LayoutAtom::select_font(s.ctx, MathString::normal);
    // Caret position 1 lies behind the first character, so the line is expected at the drawing
    // origin plus the width of "a".
    long const x = 100 + s.canvas.text_extent("a", 1).width;
    s.ctx.info.caret_pos = 1;
    t->draw(s.ctx, Allocation(Point(100, 400), Box::unconstrained));
    EXPECT_EQ(s.at(int(x), 300), QColor(255, 0, 0));
    s.clear();
    s.canvas.printing(true);
    t->draw(s.ctx, Allocation(Point(100, 400), Box::unconstrained));
    EXPECT_NE(s.at(int(x), 300), QColor(255, 0, 0));
}
