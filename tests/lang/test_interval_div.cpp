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

}  // namespace
