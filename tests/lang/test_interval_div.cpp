// Quotients and reciprocals of intervals through / and 1/x: outward
// rounding, divisors containing zero, and the cases not available yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kalix_session.h"

namespace {

TEST(LangIntervalDiv, QuotientsOfRealBoxes) {
    kxlang::expectAll({
        {"hull(1, 2) / hull(4, 8);", "0.125 ... 0.5"},
        {"hull(1, 2) / hull(-2, -1);", "-2.0 ... -0.5"},
        {"hull(1, 2) / 4;", "0.25 ... 0.5"},
        {"3 / hull(1, 2);", "1.5 ... 3.0"},
        {"hull(1, 1) / hull(3, 3);", "0.3333333333 ... 0.3333333334"},
        {"hull(1, 1) / hull(-1, 1);", "RD_NINF ... -1.0 union 1.0 ... RD_INF"},
        {"hull(1, 1) / hull(0, 1);", "1.0 ... RD_INF"},
        {"hull(1, 1) / hull(0, 0);", "{}"},
        {"hull(-1, 1) / hull(0, 1);", "RD_NINF ... RD_INF"},
        {"hull(1, 2) / hull(-1, 0);", "RD_NINF ... -1.0"},
        {"hull(1, 2) / hull(2, infinity);", "0.0 ... 1.0"},
        {"(hull(1, 2) union hull(3, 4)) / hull(1, 2);", "0.5 ... 4.0"},
        {"hull(1, 2) / (hull(-2, -1) union hull(1, 2));", "-2.0 ... -0.5 union 0.5 ... 2.0"},
        {"hull(1, 2 + I) / hull(2, 2);", "(0.5 ... 1.0) + (0.0 ... 0.5)*I"},
        {"hull(1, 2) / x;", "(1.0 ... 2.0)/x"},
    });
}

TEST(LangIntervalDiv, Reciprocals) {
    kxlang::expectAll({
        {"1 / hull(2, 4);", "0.25 ... 0.5"},
        {"1 / hull(3, 3);", "0.3333333333 ... 0.3333333334"},
        {"1 / hull(-2, 2);", "RD_NINF ... -0.5 union 0.5 ... RD_INF"},
        {"1 / (hull(-2, -1) union hull(1, 2));", "-1.0 ... -0.5 union 0.5 ... 1.0"},
        {"1 / hull(0, 0);", "{}"},
        {"1 / hull(-infinity, 0);", "RD_NINF ... 0.0"},
        {"1 / hull(-infinity, -2);", "-0.5 ... 0.0"},
        {"1 / hull(0, 2);", "0.5 ... RD_INF"},
    });
}

TEST(LangIntervalDiv, ComplexDivisorsFreeOfZero) {
    kxlang::expectAll({
        {"1 / hull(2*I, 2*I);", "(0.0 ... 0.0) + (-0.5 ... -0.5)*I"},
        {"DOM_INTERVAL::set2expr(1 / hull(1, 2 + I), 1 / (3/2 + I/2));", "TRUE"},
        {"DOM_INTERVAL::set2expr(1 / hull(1, 2 + I), 1/10*I);", "FALSE"},
        // a box around 0 gives unbounded boxes around an excluded square
        {"DOM_INTERVAL::set2expr(1 / hull(-1 - I, 1 + I), 1/(1/2 + I/3));", "TRUE"},
        {"DOM_INTERVAL::set2expr(1 / hull(-1 - I, 1 + I), 1/10);", "FALSE"},
    });
}

// The bounds of a quotient by a complex box are the extremes of its parts
// over the two boxes, not those of the interval formula (x p + y q) / (p^2 + q^2).
TEST(LangIntervalDiv, ComplexQuotientsAreTight) {
    kxlang::expectAll({
        {"1 / (hull(1, 2) + hull(-1, 1)*I);", "(0.3999999999 ... 1.0) + (-0.5 ... 0.5)*I"},
        {"hull(1, 2) / (hull(1, 2) + hull(1, 1)*I);",
         "(0.3999999999 ... 1.0) + (-1.0 ... -0.1999999999)*I"},
        {"hull(-1 - I, 1 + I) / hull(2 + I, 3 + 2*I);",
         "(-0.6000000001 ... 0.6000000001) + (-0.6000000001 ... 0.6000000001)*I"},
        {"hull(1 + I, 1 + I) / hull(3 + 4*I, 3 + 4*I);",
         "(0.2799999999 ... 0.2800000001) + (-0.04000000001 ... -0.03999999999)*I"},
        {"1 / hull(1, 2 + I);", "(0.3999999999 ... 1.0) + (-0.5 ... 0.0)*I"},
        // The critical point of an edge lies inside it: Re(1/(1 + q I)) is 1 at q = 0.
        {"1 / hull(1 - I, 1 + I);", "(0.5 ... 1.0) + (-0.5 ... 0.5)*I"},
        {"DIGITS := 30: 1 / (hull(1, 2) + hull(-1, 1)*I); DIGITS := 10:",
         "(0.399999999999999999999999999999 ... 1.0) + (-0.5 ... 0.5)*I"},
    });
}

// Seeded random complex boxes free of 0: the quotient box holds x/y for
// rational points x and y of the two boxes.
TEST(LangIntervalDiv, ComplexQuotientsEncloseEveryPoint) {
    std::mt19937 rng(20261214);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto num = [](int n, int d) { return "(" + std::to_string(n) + "/" + std::to_string(d) + ")"; };
    std::vector<kxlang::Case> cases;
    for (int round = 0; round < 40; ++round) {
        int a = pick(21) - 10, b = pick(21) - 10, c = 1 + pick(10), d = 1 + pick(10);
        if (a > b) std::swap(a, b);
        if (pick(2)) {  // the box lies above or below the real axis
            c = -c;
            d = -d;
        }
        const int lo = std::min(c, d), hi = std::max(c, d);
        const int t = pick(9), u = pick(9);
        const std::string y = num(8 * a + (b - a) * t, 8) + " + " + num(8 * lo + (hi - lo) * u, 8) + "*I";
        const std::string box = "hull(" + std::to_string(a) + " + " + std::to_string(lo) + "*I, " +
                                std::to_string(b) + " + " + std::to_string(hi) + "*I)";
        const int p = pick(11) - 5, q = pick(11) - 5;
        const std::string x = std::to_string(p) + " + " + std::to_string(q) + "*I";
        cases.push_back({"DOM_INTERVAL::set2expr(hull(" + x + ", " + x + ") / " + box + ", (" + x +
                             ") / (" + y + "));",
                         "TRUE"});
    }
    kxlang::expectAll(cases);
}

// Seeded random box dividends and divisors free of 0: the quotient holds
// x/y for corners and inner rational points of both boxes.
TEST(LangIntervalDiv, BoxQuotientsEncloseEveryPoint) {
    std::mt19937 rng(20261216);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto frac = [](int n) { return "(" + std::to_string(n) + "/8)"; };
    std::vector<kxlang::Case> cases;
    for (int round = 0; round < 40; ++round) {
        // dividend [a1, a2] + [b1, b2] I; divisor [c1, c2] + [d1, d2] I off
        // the origin: its real part is kept on one side of 0.
        int a1 = pick(9) - 4, a2 = pick(9) - 4, b1 = pick(9) - 4, b2 = pick(9) - 4;
        int c1 = 1 + pick(6), c2 = 1 + pick(6), d1 = pick(13) - 6, d2 = pick(13) - 6;
        if (a1 > a2) std::swap(a1, a2);
        if (b1 > b2) std::swap(b1, b2);
        if (c1 > c2) std::swap(c1, c2);
        if (d1 > d2) std::swap(d1, d2);
        if (pick(2)) {
            std::swap(c1, c2);
            c1 = -c1;
            c2 = -c2;
        }
        auto hullOf = [](int l, int r, int b, int t) {
            return "hull(" + std::to_string(l) + " + (" + std::to_string(b) + ")*I, " +
                   std::to_string(r) + " + (" + std::to_string(t) + ")*I)";
        };
        const std::string q = "q := " + hullOf(a1, a2, b1, b2) + " / " + hullOf(c1, c2, d1, d2) + ":";
        // a corner, an inner point of each box (eighths), and the divisor's
        // point nearest to the origin on its real side
        auto inner = [&](int l, int r) { return frac(8 * l + (r - l) * pick(9)); };
        const std::string x = inner(a1, a2) + " + " + inner(b1, b2) + "*I";
        const std::string y = inner(c1, c2) + " + " + inner(d1, d2) + "*I";
        const int dz = d1 > 0 ? d1 : d2 < 0 ? d2 : 0;
        const int cz = c1 > 0 ? c1 : c2;
        const std::string corner = std::to_string(a2) + " + (" + std::to_string(b1) + ")*I";
        const std::string near = std::to_string(cz) + " + (" + std::to_string(dz) + ")*I";
        cases.push_back({q + " [DOM_INTERVAL::set2expr(q, (" + x + ") / (" + y +
                             ")), DOM_INTERVAL::set2expr(q, (" + corner + ") / (" + near + "))];",
                         "[TRUE, TRUE]"});
    }
    kxlang::expectAll(cases);
}

// Boxes around 0 with small integer bounds: the reciprocal holds 1/z for
// every half-integer point z of the box but 0, corners and edges included.
TEST(LangIntervalDiv, ReciprocalsAroundZeroHoldEveryGridPoint) {
    kxlang::expectNoneBad({{"bad := []:", ""}}, {
        "for l from -2 to 0 do for r from 0 to 2 do for b from -2 to 0 do for t from 0 to 2 do "
        "if l < r and b < t then q := 1/hull(l + b*I, r + t*I); "
        "for x from l to r step 1/2 do for y from b to t step 1/2 do "
        "if (x <> 0 or y <> 0) and not DOM_INTERVAL::set2expr(q, 1/(x + y*I)) then "
        "bad := append(bad, [l, r, b, t, x, y]) end_if end_for end_for end_if "
        "end_for end_for end_for end_for:",
    });
}

}  // namespace
