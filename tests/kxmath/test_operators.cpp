/*
 * Checks the operator dictionary and the operators that choose or assemble glyphs to fit a size.
 * The dictionary test watches the table's entry count, which tells a fallback to another form from
 * a newly made entry. The other tests mostly measure reference glyphs with request_ext in the
 * current font and derive the expected sizes from them. Drawing goes to a logging canvas, whose
 * record of bytes and positions shows which pieces were used and where.
 */
#include "glyph/math_template.h"
#include "layout/layout_extop.h"
#include "layout/operator_dict.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tark;
using MathTest::Logged;
using MathTest::Surface;

namespace {

// Gives an operator that the caller has to own, so the callers here put it into a Mut::Ref at
// once.
LayoutOp* look(TemplateTable& t, char const* text, LayoutOp::Form f)
{
    return t.get_layout_op(text, f);
}

} // namespace

// A form that the dictionary lacks falls back to one it has: "=" asked as prefix comes back as
// infix with spaces 6 and 6, while "+" asked as prefix is found as such with 3 and 4.
TEST(OperatorDictionary, LookUpWithFormFallBack)
{
    MathTest::app();
    TemplateTable table;
    // This count is the baseline: it must still be 132 after the cases, because a fallback adds no
    // entry.
    ASSERT_EQ(table.operators().size(), 132u);
    struct Case {
        char const* text;
        LayoutOp::Form asked, found;
        long lspace, rspace;
        bool separator, accent;
    } const cases[] = {
        {"+", LayoutOp::prefix, LayoutOp::prefix, 3, 4, false, false},
        {"+", LayoutOp::infix, LayoutOp::infix, 5, 5, false, false},
        {"=", LayoutOp::prefix, LayoutOp::infix, 6, 6, false, false},
        {"&Equal;", LayoutOp::infix, LayoutOp::infix, 6, 6, false, false},
        {"~", LayoutOp::infix, LayoutOp::infix, 6, 6, false, false},
        {"&rarr;", LayoutOp::infix, LayoutOp::infix, 6, 6, false, false},
        {"&rarr;", LayoutOp::postfix, LayoutOp::postfix, 0, 0, false, true},
        {"&prime;", LayoutOp::infix, LayoutOp::postfix, 0, 0, false, true},
        {"&InvisibleTimes;", LayoutOp::infix, LayoutOp::infix, 0, 0, true, false},
        {"&ApplyFunction;", LayoutOp::prefix, LayoutOp::infix, 0, 0, true, false},
        {"", LayoutOp::postfix, LayoutOp::infix, 0, 0, true, false},
        {"&Sum;", LayoutOp::prefix, LayoutOp::prefix, 0, 4, false, false},
    };
    for (auto const& c : cases) {
        Mut::Ref<LayoutOp> op(look(table, c.text, c.asked));
        EXPECT_EQ(op->form(), c.found) << c.text;
        EXPECT_EQ(op->lspace(), c.lspace) << c.text;
        EXPECT_EQ(op->rspace(), c.rspace) << c.text;
        EXPECT_EQ(op->separator(), c.separator) << c.text;
        EXPECT_EQ(op->accent(), c.accent) << c.text;
    }
    EXPECT_EQ(table.operators().size(), 132u);
    // The temporary Mut::Ref lives to the end of the full expression, long enough for the
    // comparison; the pointer must not be kept beyond it.
    EXPECT_NE(dynamic_cast<LayoutDisplayOp*>(Mut::Ref<LayoutOp>(look(table, "&Sum;", LayoutOp::prefix)).get()),
              nullptr);
    EXPECT_TRUE(Mut::Ref<LayoutOp>(look(table, "&Sum;", LayoutOp::prefix))->movablelimits());

    // The symbol-font bar is not the dictionary's bar: a new plain entry.
    Mut::Ref<LayoutOp> vert(look(table, "&vert;", LayoutOp::prefix));
    EXPECT_EQ(table.operators().size(), 133u);
    EXPECT_EQ(dynamic_cast<LayoutStackOp*>(vert.get()), nullptr);
    EXPECT_EQ(vert->lspace() + vert->rspace(), 0);
    // Three lookups of an unknown text raise the count only from 133 to 134: the first adds the
    // entry and the later ones find it.
    for (int i = 0; i < 3; ++i)
        Mut::Ref<LayoutOp>(look(table, "foo", LayoutOp::infix));
    EXPECT_EQ(table.operators().size(), 134u);
    Mut::Ref<LayoutOp> a(look(table, "foo", LayoutOp::infix)), b(look(table, "foo", LayoutOp::infix));
    EXPECT_NE(a.get(), b.get()); // every use gets its own copy
}

TEST(ExtensionOperators, DisplayOperatorInTextAndDisplayStyle)
{
    Logged l;
    Mut::Ref<LayoutDisplayOp> sum(new LayoutDisplayOp("&Sum;", LayoutOp::prefix, false, false, true, false, 0, 0));
    // Find the font size at which the depth D of the glyph box is 300.
    auto depth_at = [&](long size) {
        // The font is set before the context is built, so that the context measures with the new
        // size. The style keeps the size tried last.
        l.style.set_font(TextStyle::font_, Font("Serif", size));
        MathNodeContext ctx(l.ctx, &l.style);
        Box b;
        LayoutExtOp::request_ext(char(0x50), ctx, b);
        return long(b.descent);
    };
    long const d1000 = depth_at(1000);
    ASSERT_GT(d1000, 0);
    // Depth grows roughly in proportion to font size, so this is a first estimate: a depth of 1500
    // at size 1000 would give 200. Rounding can put the exact size slightly off, hence the search
    // 40 to either side.
    long size = 300 * 1000 / d1000;
    for (long s = size - 40; s <= size + 40; ++s)
        if (depth_at(s) == 300) {
            size = s;
            break;
        }
    // Besides checking the result, this call leaves the style at the chosen size for the contexts
    // built in the loop below.
    ASSERT_EQ(depth_at(size), 300) << "no size with D = 300";
    // The fixed depth turns the expected boxes into plain numbers: 100 + 40 = 140 high in display
    // style and 80 + 20 = 100 in text style, both less than the glyph box's depth of 300.
    for (bool display : {false, true}) {
        MathNodeContext ctx(l.ctx, &l.style);
        ctx.info.displaystyle = display;
        // The display glyph has the same depth in this font.
        Box g;
        LayoutExtOp::request_ext(char(display ? 0x58 : 0x50), ctx, g);
        ASSERT_EQ(g.descent, 300);
        Box b;
        sum->request(ctx, Box::unconstrained, b);
        EXPECT_EQ(b.ascent, display ? 100 : 80);
        EXPECT_EQ(b.descent, display ? 40 : 20);
        EXPECT_EQ(sum->draw_large(ctx), display);
    }
}

TEST(ExtensionOperators, VerticalBarGlyphOrSegments)
{
    Logged l;
    Mut::Ref<LayoutStackOp> bar(new LayoutStackOp("|", LayoutOp::infix, false, false, false, false, 0, 0));
    EXPECT_TRUE(bar->stretchy());
    // With no bounded target the bar is drawn as the plain character; the bounded box further down
    // is filled with segments instead.
    bar->draw(l.ctx, Allocation(Point(100, 1000), Box::unconstrained));
    EXPECT_EQ(l.canvas.bytes(), std::vector<unsigned>{0x7C});
    // The plain bar must leave the log, or its byte would fail the check that every entry is a
    // segment.
    l.canvas.log.clear();
    Box seg;
    LayoutExtOp::request_ext(char(0xAF), l.ctx, seg);
    long const s = seg.descent / 5;
    ASSERT_GT(s, 0);
    // The box is 6s high, so at least six segments are needed. With s = 100 it runs from y = 1100
    // to 1700, and the last segment starts at 1600 to end flush with the bottom.
    Allocation const a(Point(100, 1500), Box(0, 4 * s, 2 * s));
    bar->draw(l.ctx, a);
    ASSERT_GE(l.canvas.log.size(), 6u);
    for (auto const& t : l.canvas.log)
        EXPECT_EQ(t.byte, 0xAFu);
    EXPECT_EQ(l.canvas.log.front().at.y, a.top());
    EXPECT_EQ(l.canvas.log.back().at.y, a.bottom() - s);
    Box b;
    bar->request(l.ctx, Box(Box::unconstrained.width, 1, 1), b);
    // A target of height 2 grows by (s - 2) / 2 on both sides: s = 20 gives 2 + 2 * 9 = 20, and s
    // = 21 also gives 20, because the halving rounds down.
    EXPECT_EQ(long(b.ascent) + b.descent, 2 + 2 * ((s - 2) / 2)); // centred on one segment
}

TEST(ExtensionOperators, FenceSizesAndPieces)
{
    Logged l;
    Mut::Ref<LayoutFenceOp> paren(new LayoutFenceOp("(", LayoutOp::prefix, true, false, false, false, 0, 0));
    long const e = l.ctx.real_ex();
    Box g0;
    LayoutExtOp::request_ext('(', l.ctx, g0);
    long const D = g0.descent;
    char glyph;
    Box box;

    // ext_char returns true when a single glyph will do and hands back that glyph and its box.
    // With D = 300 and e = 40 the target is 240 + 20 + 1 = 261 high; splitting it into 130 and 131
    // keeps the odd unit.
    long const size4 = D * 24 / 30 + e / 2 + 1;
    EXPECT_TRUE(paren->ext_char(l.ctx, Box(0, size4 / 2, size4 - size4 / 2), glyph, box));
    EXPECT_EQ(static_cast<unsigned char>(glyph), 0xC3);
    EXPECT_EQ(box.descent, D);
    long const top4 = D + e / 2;
    EXPECT_TRUE(paren->ext_char(l.ctx, Box(0, top4 / 2, top4 - top4 / 2), glyph, box));
    EXPECT_EQ(static_cast<unsigned char>(glyph), 0xC3);
    EXPECT_TRUE(paren->ext_char(l.ctx, Box(0, 10, 10), glyph, box));
    EXPECT_EQ(static_cast<unsigned char>(glyph), 0x28); // small enough for the plain glyph

    // One unit above the greatest height that a single glyph serves, 321 against 320 with the same
    // numbers, ext_char returns false and the fence is built from pieces.
    long const taller = D + e / 2 + 1;
    Box const target(0, taller / 2, taller - taller / 2);
    EXPECT_FALSE(paren->ext_char(l.ctx, target, glyph, box));
    Box req;
    paren->request(l.ctx, target, req);
    Box top;
    LayoutExtOp::request_ext(char(0x30), l.ctx, top);
    long const shrt = 36 * top.descent / 30;
    // Just above that limit the height snaps to a fixed step. With a top piece of depth 300 the
    // steps are 360 and 420, so a target of 321 gets 360.
    if (taller < shrt) {
        EXPECT_EQ(long(req.ascent) + req.descent, shrt);
    } else {
        EXPECT_EQ(long(req.ascent) + req.descent, 42 * top.descent / 30);
    }
    long const huge = 3 * D;
    paren->request(l.ctx, Box(0, huge / 2, huge / 2), req);
    EXPECT_EQ(long(req.ascent) + req.descent, huge);

    paren->draw(l.ctx, Allocation(Point(100, 2000), Box(0, huge / 2, huge / 2)));
    std::vector<unsigned> const b = l.canvas.bytes();
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(b.front(), 0x30u);
    EXPECT_EQ(b.back(), 0x40u);
    for (std::size_t i = 1; i + 1 < b.size(); ++i)
        EXPECT_EQ(b[i], 0x42u);
    // The first piece starts at the upper edge of the box and is shifted right by a share of D:
    // 300 * 291 / 3000 = 29.
    EXPECT_EQ(l.canvas.log.front().at.y, 2000 - huge / 2);
    EXPECT_EQ(l.canvas.log.front().at.x, 100 + D * 291 / 3000);
}

TEST(ExtensionOperators, ClonesKeepTheirGlyphs)
{
    Logged l;
    TemplateTable table;
    for (char const* t : {"(", "{", "&Sqrt;", "&Integral;", "|", "&SmallCircle;", "&OverBar;", "/"}) {
        for (auto f : {LayoutOp::prefix, LayoutOp::infix, LayoutOp::postfix}) {
            Mut::Ref<LayoutOp> a(table.get_layout_op(t, f));
            Mut::Ref<LayoutOp> b(static_cast<LayoutOp*>(a->clone(false)));
            Box ba, bb;
            a->request(l.ctx, Box(0, 900, 900), ba);
            b->request(l.ctx, Box(0, 900, 900), bb);
            EXPECT_EQ(ba, bb) << t;
            // Two empty boxes would also compare equal, so the width shows that something was
            // measured.
            EXPECT_GT(ba.width, 0) << t;
            // The table may have fallen back to another form, so the clone is compared with the
            // form of its source and not with f.
            EXPECT_TRUE(b->is_op(a->text(), a->form())) << t;
        }
    }
}

TEST(ExtensionOperators, OverBarTilesToTheWidth)
{
    Logged l;
    Mut::Ref<LayoutOverBarOp> bar(new LayoutOverBarOp);
    EXPECT_TRUE(bar->accent());
    Box g;
    LayoutExtOp::request_ext(char(0xC5), l.ctx, g);
    ASSERT_GT(g.width, 0);
    Box b;
    // The extra 3 units keep the width from being a whole number of tiles. With a tile of 100 the
    // bar is 503 wide: five tiles leave a gap, so a sixth is drawn, moved back to start at x = 503
    // and end at the right edge, 603.
    bar->request(l.ctx, Box(5 * g.width + 3, Box::unconstrained.ascent, 0), b);
    EXPECT_EQ(b.width, 5 * g.width + 3);
    EXPECT_EQ(b.descent, g.descent / 75);
    // The division comes before the factor 3: a depth of 800 gives 10 and 30, not 32.
    EXPECT_EQ(b.ascent, (g.descent / 75) * 3);
    bar->draw(l.ctx, Allocation(Point(100, 500), Box(5 * g.width + 3, 0, 0)));
    ASSERT_EQ(l.canvas.log.size(), 6u);
    EXPECT_EQ(l.canvas.log.back().at.x, 100 + 5 * g.width + 3 - g.width);
}
