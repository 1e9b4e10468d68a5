// Tick choice and tick label texts.
#include "render2d/render2d_pane.h"
#include "plot/plot_tokens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

using PlotDom::tok_High;
using PlotDom::tok_Low;
using PlotDom::tok_Normal;

namespace {

struct Ticks {
    double first, last, step;
};

// The ends go in as the range and come back as the first and last tick. The step starts at -7,
// which no test expects, so a call that leaves it unset is noticed.
Ticks ticks(double lo, double hi, Mut::Token density, double mm, double label, long subticks, bool trim = true)
{
    Ticks t{lo, hi, -7};
    SharedTools::calcTicks(t.first, t.last, t.step, density, mm, label, trim, subticks);
    return t;
}

std::string precision(double lo, double hi, double step)
{
    // Filled with x up to the terminating zero, so a format written without its own end would show
    // the leftover letters in the comparison.
    char f[8] = "xxxxxxx";
    SharedTools::getTickPrecision(lo, hi, f, step);
    return f;
}

std::string number(double v, char const* format)
{
    char buf[32];
    SharedTools::formatTickNumber(v, buf, sizeof buf, format);
    return buf;
}

} // namespace

TEST(CalcTicks, ChoosesTicksByLengthDensityAndLabels)
{
    struct Case {
        double lo, hi, mm, label;
        long subticks;
        Mut::Token density;
        Ticks want;
    } const cases[] = {
        // Trimmed to 1..9, too many, then step 2 still too many, then 5.
        {0.3, 9.7, 20, 0, 0, tok_Normal, {0, 10, 5}},
        // A tighter end tolerance trims step 2 to 2..8, which stands.
        {0.3, 9.7, 20, 0, 1, tok_Normal, {2, 8, 2}},
        {0, 10, 100, 5, 0, tok_Normal, {0, 10, 1}},
        // At most two ticks: the whole width.
        {0, 10, 8, 0, 0, tok_Normal, {0, 10, 10}},
        // A negative range end stays on the lattice.
        {-7.5, -2.5, 100, 0, 0, tok_Normal, {-7, -3, 0.5}},
    };
    // The wanted values are first tick, last tick and step. In the first case 0, 5 and 10 enclose
    // the range, while in the second the ticks 2 to 8 lie inside it: both are within one step of
    // the ends.
    for (Case const& c : cases) {
        Ticks const t = ticks(c.lo, c.hi, c.density, c.mm, c.label, c.subticks);
        EXPECT_DOUBLE_EQ(t.first, c.want.first) << c.lo << ".." << c.hi << " on " << c.mm;
        EXPECT_DOUBLE_EQ(t.last, c.want.last) << c.lo << ".." << c.hi << " on " << c.mm;
        EXPECT_DOUBLE_EQ(t.step, c.want.step) << c.lo << ".." << c.hi << " on " << c.mm;
    }
}

TEST(CalcTicks, ShortAxesAndHugeLabelsHaveNoTicksAndKeepTheRange)
{
    // An axis of 3 mm is already too short. Zero, negative and NaN lengths must take the same way
    // out: step 0 and the ends exactly as given.
    for (double mm : {3.0, 1.0, 0.0, -1.0, std::nan("")}) {
        for (Mut::Token d : {tok_Low, tok_Normal, tok_High}) {
            Ticks const t = ticks(0.3, 9.7, d, mm, 0, 0);
            EXPECT_EQ(t.step, 0) << mm;
            EXPECT_EQ(t.first, 0.3) << mm;
            EXPECT_EQ(t.last, 9.7) << mm;
        }
    }
    // A label of 51 mm does not fit on an axis of 50 mm, so there are no ticks even though the
    // length alone would allow them.
    EXPECT_EQ(ticks(0, 10, tok_Normal, 50, 51, 0).step, 0);
}

TEST(CalcTicks, DensityBoundsTheTickCount)
{
    // 200 mm: high allows 26..68 ticks, low 6..17.
    struct Case {
        Mut::Token density;
        int least, most;
    } const cases[] = {{tok_High, 26, 68}, {tok_Normal, 13, 34}, {tok_Low, 6, 17}};
    for (Case const& c : cases) {
        for (double hi : {1.0, 3.0, 7.0, 10.0, 55.0, 1000.0}) {
            Ticks const t = ticks(0, hi, c.density, 200, 0, 0);
            // A step of 0 would make the count below a division by zero.
            ASSERT_GT(t.step, 0);
            // Both ends carry a tick, hence the 1: from 0 to 10 by 0.5 there are 21. Rounding is
            // needed because the quotient may come out just below a whole number.
            long const n = std::lround((t.last - t.first) / t.step) + 1;
            EXPECT_GE(n, c.least) << hi;
            EXPECT_LE(n, c.most) << hi;
        }
    }
}

TEST(CalcBaseTicks, PointRangesAndDegenerateInput)
{
    double f = 5, l = 5, s = 0;
    // A range of no width returns 0 but still leaves something usable: the lower end moves down by
    // one and the step is 1.
    EXPECT_EQ(SharedTools::calcBaseTicks(f, l, s, false), 0);
    EXPECT_EQ(f, 4);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(s, 1);

    f = 0, l = 19, s = 0;
    EXPECT_EQ(SharedTools::calcBaseTicks(f, l, s, false), 20);
    EXPECT_EQ(s, 1);

    // Reversed, NaN and infinite ranges, and ends beyond a 32-bit index.
    double const inf = std::numeric_limits<double>::infinity();
    // The last range is finite and ordered, but so far from zero for its width that its ends,
    // counted in steps, do not fit 32 bits.
    double const bad[][2] = {{2, 1}, {std::nan(""), 1}, {0, inf}, {-inf, inf}, {1e15, 1e15 + 0.5}};
    for (auto const& r : bad) {
        // The step starts at 3 to show that a refused range sets it to 0 and does not just leave
        // it.
        f = r[0], l = r[1], s = 3;
        EXPECT_EQ(SharedTools::calcBaseTicks(f, l, s, false), 0) << r[0] << ".." << r[1];
        EXPECT_EQ(s, 0) << r[0] << ".." << r[1];
    }
}

TEST(TickLabels, FormatsFollowTheStepAndTheRange)
{
    // A NaN step means that the format follows the range alone: the wider the range, the fewer
    // decimals. A step of 0 or below gives the general format, and tiny steps stop at nine
    // decimals.
    struct Case {
        double lo, hi, step;
        char const* want;
    } const cases[] = {
        {0, 1, 0.1, "%0.1f"},      {0, 1, 0.002, "%0.3f"},      {0, 1, 2, "%0.5g"},
        {0, 1, 0.25, "%0.2f"},     {0, 0.0001, 0.00001, "%0.1e"}, {0, 2, 0.00001, "%0.5f"},
        {0, 1, 0, "%0.5g"},        {0, 1, -0.5, "%0.5g"},       {0, 1, 1e-30, "%0.9f"},
        {0, 50, std::nan(""), "%0.2f"}, {0, 5, std::nan(""), "%0.3f"}, {0, 5000, std::nan(""), "%0.5d"},
        {1, 1, std::nan(""), "%0.9f"},
        // Exponent labels tell neighbouring ticks apart.
        {0.4586, 0.4589, 0.00002, "%0.4e"}, {-0.4589, -0.4586, 0.00002, "%0.4e"},
        {0.05, 0.0502, 0.00001, "%0.3e"},   {0, 0.5, 0.00001, "%0.4e"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(precision(c.lo, c.hi, c.step), c.want) << c.lo << ".." << c.hi << " by " << c.step;
    // Whatever the range, the labels of two neighbouring ticks differ.
    std::mt19937 rng(145);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 200; ++i) {
        // Steps run from 1e-9 up to 2e-5, where a fixed number of digits soon fails: 0.45860 and
        // 0.45862 are both 4.586e-01 with three decimals and differ only with four.
        double const step = std::pow(10.0, -5 - 4 * unit(rng)) * (unit(rng) < 0.5 ? 1 : 2);
        // Rounded to a multiple of the step, as real ticks are.
        double const lo = std::round((unit(rng) - 0.5) * 1.9 / step) * step;
        std::string const f = precision(lo, lo + 3 * step, step);
        EXPECT_NE(number(lo, f.c_str()), number(lo + step, f.c_str())) << lo << " by " << step << ": " << f;
    }
}

TEST(TickLabels, ExponentsLoseTheirLeadingZeros)
{
    struct Case {
        double v;
        char const* format;
        char const* want;
    } const numbers[] = {
        {100000, "%0.5g", "1e+5"}, {1e-10, "%0.5g", "1e-10"}, {1, "%0.0e", "1e+0"},
        {0.5, "%0.1f", "0.5"},     {1234.6, "%0.5d", "1235"},  {-0.2, "%0.5d", "0"},
    };
    // The integer conversion rounds 1234.6 to 1235 and shows -0.2 as 0 without a sign.
    for (Case const& c : numbers)
        EXPECT_EQ(number(c.v, c.format), c.want) << c.v << " by " << c.format;
    // The integer conversion prints whole doubles, never a double given to %d.
    EXPECT_EQ(number(3e20, "%0.5d"), "300000000000000000000");
    // Room for three characters and the terminating zero: the text is cut, not written past the
    // end.
    char small[4];
    SharedTools::formatTickNumber(123456, small, sizeof small, "%0.5g");
    EXPECT_STREQ(small, "1.2");

    struct Label {
        char const* in;
        char const* want;
    } const labels[] = {{"1e+005", "1e+5"}, {"2e-015", "2e-15"}, {"1e+105", "1e+105"}, {"1e+05", "1e+05"},
                        {"3.5", "3.5"},     {"1e-005", "1e-5"}};
    // The label is changed in place, so each literal is copied first. Only three-digit exponents
    // are shortened: 1e+005 becomes 1e+5, but 1e+05 stays.
    for (Label const& l : labels) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s", l.in);
        SharedTools::formatTickLabel(buf);
        EXPECT_STREQ(buf, l.want) << l.in;
    }
}

// Every range, length and density ends; the ticks stay within one step of
// the range and a step divides their span.
TEST(CalcTicks, SeededRandomRangesEndWithTicksOnTheRange)
{
    // A fixed seed repeats the same 20000 cases on each run.
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> unit(0, 1);
    double const inf = std::numeric_limits<double>::infinity();
    Mut::Token const densities[] = {tok_Low, tok_Normal, tok_High};
    for (int i = 0; i < 20000; ++i) {
        double const scale = std::pow(10.0, std::floor(unit(rng) * 600) - 300);
        double lo = (unit(rng) - 0.5) * scale;
        // The product can overflow to infinity or vanish to 0 at the ends of the scale; both are
        // wanted as input.
        double width = unit(rng) * std::pow(10.0, std::floor(unit(rng) * 40) - 20) * scale;
        // Four of every ten cases are forced to a special range. The density below goes by i % 3,
        // so over the run each kind meets each density.
        switch (i % 10) {
        case 0: lo = std::nan(""); break;
        case 1: width = inf; break;
        case 2: lo = 1e9 * scale; break; // far from zero for its width
        case 3: width = 0; break;
        default: break;
        }
        double const hi = lo + width;
        double const mm = unit(rng) * 1000 - 10;
        double const label = unit(rng) < 0.5 ? 0 : unit(rng) * 20;
        long const sub = long(unit(rng) * 10);
        Mut::Token const d = densities[i % 3];
        // A step of -1 that is never written fails the check for a positive step below.
        double f = lo, l = hi, s = -1;
        SharedTools::calcTicks(f, l, s, d, mm, label, true, sub);
        char input[200];
        // Seventeen digits give back the exact double, so a failing case can be repeated from its
        // message.
        std::snprintf(input, sizeof input, "[%.17g, %.17g] on %.17g mm, label %.17g, subticks %ld, density %d", lo,
                      hi, mm, label, sub, i % 3);
        // Step 0 is the valid answer for no ticks, and the ends then say nothing about a lattice.
        if (s == 0)
            continue;
        ASSERT_GT(s, 0) << input;
        ASSERT_TRUE(std::isfinite(f) && std::isfinite(l)) << input;
        EXPECT_GE(f, lo - s) << input;
        EXPECT_LE(l, hi + s) << input;
        // The number of steps between first and last tick must be whole. The tolerance grows with
        // it, since rounding errors in the ends do too.
        double const k = (l - f) / s;
        EXPECT_NEAR(k, std::round(k), 1e-6 * std::max(1.0, k)) << input;
    }
}
