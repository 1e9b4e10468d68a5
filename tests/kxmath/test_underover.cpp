/*
 * Checks where limits and stretched bars are placed around a base. The Sum fixture builds a sum
 * sign with two limits, which is measured first in display style, with the limits below and above,
 * and then inline, with the limits beside the sign. The second test puts a bar over an identifier
 * and compares its size with that of the base. Both compare allocations with the metrics from
 * measure() for the same context, so the style in the context must not change between the two.
 */
#include "layout/layout_extop.h"
#include "layout/layout_placeholder.h"
#include "layout/layout_underover.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

using namespace Tark;
using MathTest::Logged;
using MathTest::make_atom;
using MathTest::make_template;

namespace {

Allocation const kAt(Point(500, 2000), Box::unconstrained);

// A sum sign with lower limit operand 0 and upper limit operand 1.
struct Sum : MathTest::NodeFixture {
    explicit Sum(MathNodeContext& c) : NodeFixture(c)
    {
        // The order of the children matters: first the base, then the lower limit, then the upper
        // one.
        box = new LayoutUnderOver(false);
        box->append(table.get_layout_op("&Sum;", LayoutOp::prefix));
        box->append(new LayoutFixedPlaceholder(&table, 0, 0, LayoutPlaceholder::inherit));
        box->append(new LayoutFixedPlaceholder(&table, 0, 1, LayoutPlaceholder::inherit));
        node = new MathExprNode(make_template(&table, "sum", box));
        show(node.get(), {"i", "n"});
    }
    Allocation limit(long i) { return placeholder(box, i, kAt); }
    LayoutUnderOver* box;
    Mut::Ref<MathNode> node;
};

} // namespace

TEST(UnderOver, SumLimitsStackInDisplayAndSitBesideInline)
{
    Logged l;
    Sum s(l.ctx);
    LayoutStretchCol::Metrics const m = s.box->measure(l.ctx, Box::unconstrained);
    Allocation const lower = s.limit(0), upper = s.limit(1);
    // The lower baseline is the base's descent, the leading and the limit's own ascent below the
    // baseline of the sum.
    EXPECT_EQ(lower.origin.y, kAt.origin.y + m.base.descent + l.ctx.real_leading() + m.under.ascent);
    EXPECT_LT(upper.bottom(), kAt.origin.y - m.base.ascent);
    // centred on the sign's glyph, without the space after it
    LayoutOp* core = s.box->core_operator();
    ASSERT_NE(core, nullptr);
    // combined_space() covers both sides, so the space after the sign is what remains without the
    // leading part.
    long const lead = core->leading_space(l.ctx), trail = core->combined_space(l.ctx) - lead;
    EXPECT_GT(trail, 0);
    long const sign_mid = kAt.origin.x + m.base_at.x + lead + (m.base.width - lead - trail) / 2;
    // Halving whole numbers can lose a unit, hence the tolerance of 1.
    EXPECT_LE(std::abs(lower.left() + lower.box.width / 2 - sign_mid), 1);
    // Kept from display style, to show below that switching to inline does not build a second
    // layout.
    MathLayout* limits = s.box->limits_layout();

    // From here on the same box is laid out inline; the metrics in m no longer apply.
    l.ctx.info.displaystyle = false;
    Box sign;
    s.box->child(0)->request(l.ctx, Box::unconstrained, sign);
    Allocation const sub = s.limit(0), sup = s.limit(1);
    EXPECT_EQ(sub.left(), kAt.origin.x + sign.width - trail); // beside the sign's glyph
    EXPECT_GT(sub.origin.y, kAt.origin.y);
    EXPECT_LT(sup.origin.y, kAt.origin.y);
    EXPECT_EQ(s.box->limits_layout(), limits); // built once
    s.box->draw(l.ctx, kAt);
    EXPECT_EQ(l.canvas.in("Serif").size(), 2u);
}

TEST(UnderOver, StretchyBarTakesTheBaseWidth)
{
    for (bool accent : {false, true}) {
        Logged l;
        TemplateTable table;
        MathTemplate* ci = make_template(&table, "ci", new LayoutIdentNode);
        auto over = new LayoutOver(accent);
        over->append(new LayoutFixedPlaceholder(&table, 0, 0, LayoutPlaceholder::inherit));
        over->append(new LayoutOverBarOp);
        Mut::Ref<MathNode> node(new MathExprNode(make_template(&table, "bar", over)));
        node->append(make_atom(ci, "ab"));
        // Placeholders find their operand through the current node, so it must be set before
        // measuring.
        l.ctx.info.node = node.get();
        LayoutStretchCol::Metrics const m = over->measure(l.ctx, Box::unconstrained);
        EXPECT_EQ(m.over.width, m.base.width) << accent;
        EXPECT_EQ(m.over_hint.width, m.base.width);
        Box big, small;
        LayoutExtOp::request_ext(char(0xC5), l.ctx, big);
        l.ctx.info.scriptlevel = 1;
        LayoutExtOp::request_ext(char(0xC5), l.ctx, small);
        l.ctx.info.scriptlevel = 0;
        // An accent bar keeps the size of the base's script level, whereas a plain bar is sized
        // one script level further in.
        EXPECT_EQ(m.over.descent, (accent ? big : small).descent / 75) << accent;
        // The context outlives the node here and must not keep a pointer to it.
        l.ctx.info.node = nullptr;
    }
}
