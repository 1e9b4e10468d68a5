/*
 * Lays out fractions, roots and scripts over short identifier operands and checks their metrics,
 * allocations and drawn bytes against each other and against the font's ex and X heights. A test
 * makes a Logged context, then a bare layout, and hands both to Boxed, which fills the layout with
 * placeholders and makes a matching node current in the context. The test then calls the layout
 * directly through its raw pointer, so the Boxed object has to stay alive until the last such
 * call. Vertical positions grow downwards: a negative offset lies above the baseline.
 */
#include "layout/layout_fraction.h"
#include "layout/layout_placeholder.h"
#include "layout/layout_script.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

using namespace Tark;
using MathTest::Logged;
using MathTest::make_atom;
using MathTest::make_template;

namespace {

Allocation const kAt(Point(300, 1500), Box::unconstrained);

// A template over a two- or three-part box of fixed placeholders, and a node
// of it with identifier operands, made current.
struct Boxed {
    // The box must come in empty: placeholder i is appended for operand i, so the child numbers
    // the tests pass to allocate are operand numbers too.
    Boxed(MathPolyLayout* box, std::vector<char const*> const& operands, MathNodeContext& c) : ctx(c)
    {
        ci = make_template(&table, "ci", new LayoutIdentNode);
        for (long i = 0; i < long(operands.size()); ++i)
            box->append(new LayoutFixedPlaceholder(&table, 0, i, LayoutPlaceholder::inherit));
        node = new MathExprNode(make_template(&table, "box", box));
        for (auto t : operands)
            node->append(make_atom(ci, t));
        ctx.info.node = node.get();
    }
    // The context outlives this object, so its node pointer is cleared before the node goes.
    ~Boxed() { ctx.info.node = nullptr; }
    MathNodeContext& ctx;
    TemplateTable table;
    MathTemplate* ci;
    // Declared after the table, so the node is released first and its templates are still there at
    // that moment.
    Mut::Ref<MathNode> node;
};

// Counts the draws of byte 0xC5 in the extension font, which the fraction test takes as the sign
// that a bar was drawn.
std::size_t bars(MathTest::LoggingCanvas const& c)
{
    std::size_t n = 0;
    for (auto const& t : c.in("QV Math Ext"))
        n += t.byte == 0xC5;
    return n;
}

} // namespace

TEST(Fractions, LineThicknessSwitchesTheBar)
{
    // Filled in the order of the thicknesses, so logs[1] belongs to 1 and logs[2] to 5; a new
    // Logged in each round keeps the logs apart.
    std::vector<std::vector<MathTest::LoggingCanvas::Text>> logs;
    for (long thickness : {0, 1, 5}) {
        Logged l;
        auto frac = new LayoutFraction(thickness);
        Boxed b(frac, {"a", "b"}, l.ctx);
        frac->draw(l.ctx, kAt);
        EXPECT_EQ(bars(l.canvas) > 0, thickness != 0) << thickness;
        EXPECT_EQ(l.canvas.in("Serif").size(), 2u) << thickness; // both parts drawn
        logs.push_back(l.canvas.in("QV Math Ext"));
    }
    // Thickness 1 and 5 must draw the same number of extension glyphs at the same points: a
    // nonzero value switches the bar on but does not move it. The size check comes first because
    // the loop indexes both logs.
    ASSERT_EQ(logs[1].size(), logs[2].size());
    for (std::size_t i = 0; i < logs[1].size(); ++i)
        EXPECT_EQ(logs[1][i].at, logs[2][i].at);
    Mut::Ref<LayoutFraction> f(new LayoutFraction);
    f->attribute("linethickness", "0");
    EXPECT_EQ(f->linethickness(), 0);
}

TEST(Fractions, ShortDenominatorGetsALargerGap)
{
    Logged l;
    auto frac = new LayoutFraction;
    Boxed b(frac, {"a", ""}, l.ctx); // an empty denominator has no ascent
    LayoutFraction::Metrics const m = frac->measure(l.ctx, Box::unconstrained);
    long const X = l.ctx.real_X_height(); // display style: the parts keep the size
    ASSERT_LT(m.den.ascent, X);
    // The gap grows by what the denominator lacks to one X height. With g = 20, X = 100 and an
    // ascent of 0, d is 120, so the denominator's baseline stays g + X below the bar's level
    // whatever its ascent.
    EXPECT_EQ(m.d, m.g + X - m.den.ascent);
    EXPECT_EQ(m.a, 2 * l.ctx.real_ex() / 3);
    Box r;
    frac->request(l.ctx, Box::unconstrained, r);
    EXPECT_EQ(r.descent, long(m.den.ascent) + m.den.descent + m.d - m.a);
    Allocation den;
    frac->allocate(1, l.ctx, kAt, den);
    EXPECT_EQ(den.origin.y, kAt.origin.y + m.d + m.den.ascent - m.a);
    // In text style the parts go one script level down.
    l.ctx.info.displaystyle = false;
    Box small;
    frac->request(l.ctx, Box::unconstrained, small);
    EXPECT_LT(small.width, r.width);
    // Measuring at a smaller size must leave the caller's script level as it was.
    EXPECT_EQ(l.ctx.info.scriptlevel, 0);
}

TEST(Roots, WideIndexEndsAtTheDegreePointPlusRoom)
{
    Logged l;
    auto root = new LayoutRoot;
    Boxed b(root, {"x", "mmmmmmmm"}, l.ctx);
    LayoutRoot::RootMetrics const r = root->measure_root(l.ctx);
    Mut::Ref<LayoutRadicalOp> rad(new LayoutRadicalOp);
    Point p;
    long room;
    rad->degree_pos(l.ctx, r.sq.target, p, room);
    // Precondition of the case: the index has to be wider than twice the room, or it would not
    // stick out to the left.
    ASSERT_LT(2 * room, r.idx.width);
    // The halving drops an odd unit. With p.x = 40, room = 30 and a width of 201, pos.x is 40 + 30
    // - 200 = -130, and the sign then moves right by 130 so that nothing starts left of the box.
    EXPECT_EQ(r.pos.x, p.x + room - 2 * (r.idx.width / 2));
    EXPECT_LT(r.pos.x, 0);
    EXPECT_EQ(r.t.x, 0); // the box starts at the index
    EXPECT_EQ(r.s.x, -r.pos.x);
    Allocation radicand, index;
    root->allocate(0, l.ctx, kAt, radicand);
    root->allocate(1, l.ctx, kAt, index);
    EXPECT_EQ(index.origin.x, kAt.origin.x);
    EXPECT_EQ(radicand.origin.x, kAt.origin.x + r.m.width);
    root->draw(l.ctx, kAt);
    EXPECT_FALSE(l.canvas.in("QV Math Ext").empty());
}

TEST(Scripts, SuperscriptOnAShortBaseSitsOneExUp)
{
    Logged l;
    auto sup = new LayoutSup;
    Boxed b(sup, {"x", "2"}, l.ctx);
    LayoutIndexed::Metrics const m = sup->measure(l.ctx, Box::unconstrained);
    long const ex = l.ctx.real_ex();
    // Makes sure that aligning the tops would put the superscript's bottom less than one ex above
    // the baseline, the case in which the ex rule decides.
    ASSERT_LT(long(m.base.ascent) - m.sup.ascent - m.sup.descent, ex);
    EXPECT_EQ(m.sup_at.y + m.sup.descent, -ex);
    EXPECT_EQ(m.sup_at.x, m.base.width);
    Allocation a;
    sup->allocate(1, l.ctx, kAt, a);
    EXPECT_EQ(a.bottom(), kAt.origin.y - ex);
    EXPECT_EQ(l.ctx.info.scriptlevel, 0);
    EXPECT_TRUE(l.ctx.info.displaystyle);
}

TEST(Scripts, SubscriptNeverAddsAscent)
{
    Logged l;
    auto sub = new LayoutSub;
    Boxed b(sub, {"a", "Hg"}, l.ctx);
    LayoutIndexed::Metrics const m = sub->measure(l.ctx, Box::unconstrained);
    Box r;
    sub->request(l.ctx, Box::unconstrained, r);
    EXPECT_EQ(r.ascent, m.base.ascent);
    EXPECT_EQ(r.width, long(m.base.width) + m.sub.width);
    long const ex = l.ctx.real_ex();
    // The smaller limit wins. With a subscript ascent of 90, a base descent of 10 and ex = 60, the
    // shift is min(80, 40) = 40 and the subscript's baseline lies 50 below the base's. Its top
    // therefore never rises more than two thirds of an ex above the baseline.
    long const shift = std::min(long(m.sub.ascent) - m.base.descent, 2 * ex / 3);
    EXPECT_EQ(m.sub_at.y, m.sub.ascent - shift);
    long to = -1;
    EXPECT_TRUE(sub->get_my_neighbour_child(l.ctx, 1, 37, to));
    EXPECT_EQ(to, 0);
    EXPECT_FALSE(sub->get_my_neighbour_child(l.ctx, 1, 39, to));
}

TEST(Scripts, SubSupMoves)
{
    Logged l;
    auto ss = new LayoutSubSup;
    Boxed b(ss, {"a", "i", "n"}, l.ctx);
    // Starts at a value that is no child, so the first move has to write its target.
    long to = -1;
    EXPECT_TRUE(ss->get_my_neighbour_child(l.ctx, 0, 39, to));
    EXPECT_EQ(to, 2);
    EXPECT_TRUE(ss->get_my_neighbour_child(l.ctx, 1, 38, to));
    EXPECT_EQ(to, 2);
    EXPECT_TRUE(ss->get_my_neighbour_child(l.ctx, 2, 40, to));
    EXPECT_EQ(to, 1);
    EXPECT_TRUE(ss->get_my_neighbour_child(l.ctx, 2, 37, to));
    EXPECT_EQ(to, 0);
    ss->draw(l.ctx, kAt);
    EXPECT_EQ(l.canvas.in("Serif").size(), 3u);
}
