/*
 * Checks how the font and attributes of a MathStyle turn into the sizes and fonts that a MathInfo
 * gives out per script level. size_at() builds a new style and info for one combination, so the
 * size tests share no state. The attribute test addresses values by number and checks which
 * setters a number accepts. The font tests follow bold, italic and size into the class fonts, then
 * measure on a pixmap surface.
 */
#include "glyph/math_style.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Tark;

namespace {

long size_at(long base, long level, long multiplier = 71)
{
    MathStyle s;
    s.set_font(TextStyle::font_, Font("Serif", base));
    s.set_number(MathStyle::scriptsizemultiplier_, multiplier);
    MathInfo info(&s);
    info.scriptlevel = level;
    return info.real_font_size(MathString::normal);
}

} // namespace

// Sizes come from a percentage truncated at each step, not from an exact power: 400 at level 2 is
// 400 * 50 / 100 = 200, where 0.71 squared would give 201. Scaled results below 160 are raised to
// 160, but level 0 keeps a base of 100 as it is. Level -1 uses 100 * 100 / 71 = 140 percent, so
// 240 becomes 336.
TEST(MathStyleSizes, ScriptLevels)
{
    struct Case {
        long base, level, multiplier, size;
    } const cases[] = {
        {240, 0, 71, 240}, {240, 1, 71, 170}, {240, 2, 71, 160}, {240, 3, 71, 160},
        {400, 1, 71, 284}, {400, 2, 71, 200}, {400, 3, 71, 160}, {400, 6, 71, 160},
        {240, -1, 71, 336}, {240, -2, 71, 470}, {240, 4, 100, 240}, {100, 2, 100, 160},
        {100, 0, 71, 100},
        // a multiplier of 0 has no reciprocal: 71 stands in below level 0
        {240, -1, 0, 336}, {240, 1, 0, 160},
    };
    for (auto const& c : cases)
        EXPECT_EQ(size_at(c.base, c.level, c.multiplier), c.size)
            << c.base << " twips, level " << c.level << ", multiplier " << c.multiplier;
    // Far below level 0 the growing size must not overflow into a negative number.
    EXPECT_GT(size_at(240, -1000), 0);
}

TEST(MathStyleSizes, LargeMultipliersGrowWithoutWrapping)
{
    // The multiplier is the user's whole number: deep scripts under a large
    // one must keep growing (held at a bound), never wrap to small sizes.
    for (long m : {150L, 1000L, 1000000L, 2147483647L}) {
        long last = size_at(240, 0, m);
        for (long level = 1; level <= 60; ++level) {
            long const size = size_at(240, level, m);
            ASSERT_GE(size, last) << "multiplier " << m << ", level " << level;
            last = size;
        }
    }
    // Levels far out end at once.
    for (long level : {LONG_MAX, LONG_MIN, 1000000000000L, -1000000000000L})
        for (long m : {100L, 71L, 10000L})
            EXPECT_GE(size_at(240, level, m), 160) << "level " << level << ", multiplier " << m;
}

TEST(MathStyleSizes, PercentChain)
{
    MathStyle s;
    MathInfo info(&s);
    // 71 * 71 / 100 = 50, then 50 * 71 / 100 = 35: an entry starts from the truncated one before
    // it.
    long const want[] = {71, 50, 35, 24, 17};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(info.script_percent[i], want[i]);
}

TEST(MathStyleAttributes, IdsNamesAndKinds)
{
    MathStyle s;
    EXPECT_EQ(s.id("background"), 106);
    EXPECT_STREQ(s.attribute_name(106), "background");
    EXPECT_EQ(s.id("font-size"), 5);
    EXPECT_EQ(s.id("Background"), -1);
    EXPECT_FALSE(s.set_number(102, 1));
    EXPECT_TRUE(s.set_boolean(102, false));
    // b starts as the opposite of the stored value, so the test notices if boolean() returns true
    // without writing b.
    bool b = true;
    EXPECT_TRUE(s.boolean(102, b));
    EXPECT_FALSE(b);
    long n = 0;
    EXPECT_TRUE(s.number(103, n));
    EXPECT_EQ(n, 71);
    EXPECT_TRUE(s.size(104, n));
    EXPECT_EQ(n, 160);
    Color c;
    EXPECT_TRUE(s.color(106, c));
    EXPECT_EQ(c, Color::white);
    EXPECT_FALSE(s.set_size(101, 3));
    EXPECT_FALSE(s.font().spec()->bold());
    EXPECT_FALSE(s.font().spec()->italic());

    s.set_number(101, 2);
    MathStyle copy(s);
    EXPECT_TRUE(copy.number(101, n));
    EXPECT_EQ(n, 2);
    // Assigning a style to itself must leave its values in place.
    copy = copy;
    EXPECT_TRUE(copy.boolean(102, b));
    EXPECT_FALSE(b);
}

TEST(MathStyleFonts, ClassFontsFollowTheStyleFont)
{
    MathStyle s;
    s.set_font(TextStyle::font_, Font("Serif", 300, true, true));
    MathInfo info(&s);
    EXPECT_TRUE(info.symbol_font.spec()->bold());
    EXPECT_FALSE(info.symbol_font.spec()->italic());
    EXPECT_FALSE(info.ext_font.spec()->italic());
    EXPECT_FALSE(info.openface_font.spec()->italic());
    EXPECT_EQ(info.ext_font.spec()->size(), 300);
    EXPECT_STREQ(info.real_font(MathString::ext).spec()->name(), "QV Math Ext");
    EXPECT_STREQ(info.real_font(MathString::symbol).spec()->name(), "OpenSymbol");
    info.scriptlevel = 1;
    EXPECT_EQ(info.real_font(MathString::openface).spec()->size(), 213);
    EXPECT_EQ(info.normal_font.spec()->size(), 300); // the pass fonts stay
}

TEST(MathStyleFonts, MetricsOnAPixmap)
{
    MathTest::Surface s(100, 100);
    long const ex = s.ctx.real_ex();
    long const X = s.ctx.real_X_height();
    EXPECT_GT(ex, 50);
    EXPECT_GT(X, ex);
    EXPECT_EQ(s.canvas.font().spec()->size(), 240);
    EXPECT_EQ(s.ctx.real_leading(), s.canvas.font_ascent() / 5);
    // At size 8 a fifth of the ascent may truncate to 0, but the leading is held at 1. The new
    // context is built after the font change so that it measures the small font.
    s.style.set_font(TextStyle::font_, Font("Serif", 8));
    MathNodeContext tiny(s.ctx, &s.style);
    EXPECT_EQ(tiny.real_leading(), 1);
}
