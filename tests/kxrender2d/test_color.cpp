// Colour interpolation in RGB and around the hue circle.
#include "render2d/render2d_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using Graph2d::ColorInterpolator;
using Graph2d::DoubleRect;
using Graph2d::StColorInterpolator;
using Tark::Color;

namespace {

::testing::AssertionResult is(Color c, int r, int g, int b, int tol = 1)
{
    // The channel differences are computed as int, so they can be negative. The casts below make
    // the message show numbers instead of characters.
    if (std::abs(c.red - r) <= tol && std::abs(c.green - g) <= tol && std::abs(c.blue - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
}

} // namespace

TEST(ColorInterpolator, RGBRunsLinearly)
{
    Color red(255, 0, 0), blue(0, 0, 255);
    ColorInterpolator ci(red, blue, 0, 10, false);
    // The middle of 255 and 0 is 127.5, and the fraction is cut off.
    EXPECT_TRUE(is(ci.colorFor(5), 127, 0, 127, 0));
    EXPECT_TRUE(is(ci.colorFor(0), 255, 0, 0, 0));
    EXPECT_TRUE(is(ci.colorFor(10), 0, 0, 255, 0));
    // Outside the range channels are clamped, not wrapped; NaN reads 0.
    EXPECT_TRUE(is(ci.colorFor(-10), 255, 0, 0, 0));
    EXPECT_TRUE(is(ci.colorFor(NAN), 0, 0, 0, 0));

    // A range of no width has no slope to follow, so each value gets the first colour.
    ColorInterpolator same(red, blue, 3, 3, false);
    for (double v : {-1e9, 0.0, 3.0, 7.5})
        EXPECT_TRUE(is(same.colorFor(v), 255, 0, 0, 0)) << v;
}

TEST(ColorInterpolator, HSVRunsTheLongWayAroundTheHueCircle)
{
    Color red(255, 0, 0), blue(0, 0, 255);
    ColorInterpolator ci(red, blue, 0, 10, true);
    // Red has hue 0 and blue 240. The middle of that long arc is 120, green; the short arc through
    // 300 would give magenta.
    EXPECT_TRUE(is(ci.colorFor(5), 0, 255, 0));

    // Hue 10 to hue 100: from 370 down, the middle at 235.
    ColorInterpolator::HSVColor a{10, 1, 255}, b{100, 1, 255};
    Color c1 = ColorInterpolator::HSVtoRGB(a), c2 = ColorInterpolator::HSVtoRGB(b);
    ColorInterpolator around(c1, c2, 0, 2, true);
    Color mid = around.colorFor(1);
    EXPECT_NEAR(ColorInterpolator::RGBtoHSV(mid).hue, 235, 2);

    // A grey end has hue 0 and the result stays a colour.
    Color grey(128, 128, 128);
    // Grey and black both lack a hue but are told apart: grey reads 0, black -1.
    EXPECT_EQ(ColorInterpolator::RGBtoHSV(grey).hue, 0);
    Color black(0, 0, 0);
    EXPECT_EQ(ColorInterpolator::RGBtoHSV(black).hue, -1);
    ColorInterpolator g(grey, red, 0, 1, true);
    (void)g.colorFor(0.5);
}

TEST(ColorInterpolator, ADirectionSpansTheVisibleRectangle)
{
    Color red(255, 0, 0), blue(0, 0, 255);
    ColorInterpolator ci(red, blue, DoubleRect{4, -2, 3, -1}, PlotDom::P2{1, 0}, false);
    // The direction (1, 0) makes x the value. The first colour is at x = 3 and the second at x =
    // -2, the two ends of the rectangle; y plays no part, so 7 is harmless.
    EXPECT_TRUE(is(ci.colorFor(PlotDom::P2{3, 0}), 255, 0, 0, 0));
    EXPECT_TRUE(is(ci.colorFor(PlotDom::P2{-2, 7}), 0, 0, 255, 0));

    ColorInterpolator zero;
    double lo = 1, hi = 1;
    // A zero direction maps each point to 0. The outputs start at 1 to show that they are written.
    zero.setDirection(0, 0);
    zero.calcValueRange(DoubleRect{4, -2, 3, -1}, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
}

TEST(ColorInterpolator, HSVRoundTripsAndNeverFailsOnWildValues)
{
    // The fixed seed repeats the same colours on each run.
    std::mt19937 rng(111);
    for (int i = 0; i < 500; ++i) {
        Color c{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        ColorInterpolator::HSVColor h = ColorInterpolator::RGBtoHSV(c);
        // Black's hue of -1 is not an angle. Any hue gives black again at value 0, so 0 is put in
        // for the way back.
        if (h.hue < 0)
            h.hue = 0;
        Color back = ColorInterpolator::HSVtoRGB(h);
        EXPECT_TRUE(is(back, c.red, c.green, c.blue, 2)) << int(c.red) << ' ' << int(c.green) << ' ' << int(c.blue);
        Color d{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        ColorInterpolator ci(c, d, 0, 1, true);
        // These calls have only to return; what colour they give is left open.
        for (double v : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -3.0})
            (void)ci.colorFor(v);
    }
}

TEST(StColorInterpolator, HoldsAnInterpolatorOverTheIntegerRange)
{
    Color red(255, 0, 0), blue(0, 0, 255);
    for (bool hsv : {false, true}) {
        StColorInterpolator st(red, blue, -4, 6, hsv);
        ASSERT_NE(st.interpolator, nullptr);
        // The holder hands out a plain pointer and the test takes it over, which relies on the
        // holder not deleting it as well.
        std::unique_ptr<ColorInterpolator> owned(st.interpolator);
        ColorInterpolator direct(red, blue, -4.0, 6.0, hsv);
        for (double v : {-4.0, 1.0, 3.5, 6.0}) {
            // The integer bounds must act exactly like the same bounds given as doubles, hence the
            // tolerance of 0.
            Color const a = owned->colorFor(v), b = direct.colorFor(v);
            EXPECT_TRUE(is(a, b.red, b.green, b.blue, 0)) << hsv << ' ' << v;
        }
        EXPECT_TRUE(is(owned->colorFor(-4.0), 255, 0, 0, 0));
        EXPECT_TRUE(is(owned->colorFor(6.0), 0, 0, 255, 0));
    }
}
