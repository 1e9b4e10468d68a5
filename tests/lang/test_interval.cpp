// Intervals in the language: hull and interval, printing, outward-rounded
// sums, products and integer powers through the operators, unions and
// intersections of boxes, and membership.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kalix_session.h"

namespace {

TEST(LangInterval, HullAndIntervalBuildBoxes) {
    kxlang::expectAll({
        {"hull(1, 2);", "1.0 ... 2.0"},
        {"hull(2, 1);", "1.0 ... 2.0"},
        {"interval(5);", "5.0 ... 5.0"},
        {"hull();", "{}"},
        {"hull({});", "{}"},
        {"hull([], {});", "{}"},
        {"hull({1, hull(3, 4)});", "1.0 ... 4.0"},
        {"hull([3, -1, 2]);", "-1.0 ... 3.0"},
        {"hull(1, I);", "(0.0 ... 1.0) + (0.0 ... 1.0)*I"},
        {"interval(2 + 3*I);", "(2.0 ... 2.0) + (3.0 ... 3.0)*I"},
        {"interval(infinity);", "RD_INF ... RD_INF"},
        // exact numbers that floats cannot hold, and floats, are widened
        {"interval(1/3);", "0.3333333333 ... 0.3333333334"},
        {"interval(0.5);", "0.4999999999 ... 0.5000000001"},
        {"interval(PI);", "3.141592653 ... 3.141592654"},
        // values without an enclosure: the whole plane in hull
        {"hull(y);", "(RD_NINF ... RD_INF) + (RD_NINF ... RD_INF)*I"},
        {"hull(y, 1);", "(RD_NINF ... RD_INF) + (RD_NINF ... RD_INF)*I"},
        // interval replaces the numbers inside an expression and evaluates
        {"interval(y + 1);", "y + (1.0 ... 1.0)"},
        {"x := 2: interval(x + 1);", "3.0 ... 3.0"},
        {"interval(x^2 - 1/2);", "3.5 ... 3.5"},
        {"f := proc(a) begin a end_proc: interval(f(1/3));", "0.3333333333 ... 0.3333333334"},
        {"DIGITS := 20: interval(1/3);", "0.33333333333333333333 ... 0.33333333333333333334"},
        {"DIGITS := 10:", ""},
        // the properties of an identifier without value bound it
        {"properties(w, [8, 0]): hull(w);", "0.0 ... RD_INF"},
        {"properties(v, [2, 0]): hull(v);", "RD_NINF ... RD_INF"},
        {"properties(u, [64, 0]): hull(u + 1);", "1.0 ... 1.0"},
        {"interval();", "Error: Wrong number of arguments [interval]"},
        {"interval(1, 2);", "Error: Wrong number of arguments [interval]"},
    });
}

TEST(LangInterval, SumsAndProductsRoundOutward) {
    kxlang::expectAll({
        {"hull(1, 2) + hull(3, 4);", "4.0 ... 6.0"},
        {"hull(1, 2) + 3;", "4.0 ... 5.0"},
        {"hull(1, 2) - hull(0, 1);", "0.0 ... 2.0"},
        {"-hull(1, 2);", "-2.0 ... -1.0"},
        {"hull(-infinity, 0) + hull(infinity, infinity);", "RD_NINF ... RD_INF"},
        {"interval(0.1) + interval(0.2);", "0.2999999999 ... 0.3000000001"},
        {"interval(1/3)*3;", "0.9999999999 ... 1.000000001"},
        {"hull(1, 2)*hull(-3, 4);", "-6.0 ... 8.0"},
        // an interval anywhere among the operands makes every constant fold
        // as an interval, also those before it
        {"_plus(1/3, x, 1/3, 1/3, hull(0, 0), y);", "x + y + (0.9999999999 ... 1.000000001)"},
        {"_plus(hull(0, 0), x, 1/3, 1/3, 1/3);", "x + (0.9999999999 ... 1.000000001)"},
        {"_plus(x, 1/3, 1/3, 1/3);", "x + 1"},
        {"_mult(1/3, x, 3, hull(1, 1));", "(0.9999999999 ... 1.000000001)*x"},
        {"hull(-1, 2)*hull(-3, 4);", "-6.0 ... 8.0"},
        {"hull(-2, -1)*hull(-4, -3);", "3.0 ... 8.0"},
        {"2*hull(1, 2);", "2.0 ... 4.0"},
        // zero and infinite bounds
        {"hull(0, 0)*hull(1, infinity);", "RD_NINF ... RD_INF"},
        {"hull(0, 1)*hull(1, infinity);", "0.0 ... RD_INF"},
        {"hull(0, infinity)*hull(0, 0);", "0.0 ... RD_INF"},
        {"hull(-infinity, -1)*hull(1, infinity);", "RD_NINF ... -1.0"},
        {"hull(-1, 0)*hull(-infinity, -1);", "0.0 ... RD_INF"},
        // the exact integer 0 annihilates any interval
        {"0*hull(-infinity, infinity);", "0"},
        // complex boxes
        {"(1 + I)*interval(1 - I);", "2.0 ... 2.0"},
        {"I*hull(-infinity, infinity);", "(0.0 ... 0.0) + (RD_NINF ... RD_INF)*I"},
        {"hull(1, 2)*I;", "(0.0 ... 0.0) + (1.0 ... 2.0)*I"},
        // an operand without an enclosure stays symbolic
        {"hull(1, 2) + z;", "z + (1.0 ... 2.0)"},
    });
}

TEST(LangInterval, IntegerPowers) {
    kxlang::expectAll({
        {"hull(-2, 3)^2;", "0.0 ... 9.0"},
        {"hull(-3, -2)^3;", "-27.0 ... -8.0"},
        {"hull(-3, -2)^2;", "4.0 ... 9.0"},
        {"hull(-1, 2)^3;", "-1.0 ... 8.0"},
        {"hull(-2, 3)^0;", "1.0 ... 1.0"},
        {"hull(0, 0)^0;", "1.0 ... 1.0"},
        {"hull(2, 3)^1;", "2.0 ... 3.0"},
        {"hull(0, infinity)^3;", "0.0 ... RD_INF"},
        {"(hull(1, 2) union hull(3, 4))^2;", "1.0 ... 4.0 union 9.0 ... 16.0"},
        {"hull(0, 0)^hull(1, 2);", "0.0 ... 0.0"},
        // general powers go through exp(n ln x)
        {"DOM_INTERVAL::set2expr(hull(4, 4)^(1/2), 2);", "TRUE"},
    });
}

TEST(LangInterval, NegativeIntegerPowers) {
    kxlang::expectAll({
        {"hull(2, 4)^(-1);", "0.25 ... 0.5"},
        {"hull(1, 2)^(-2);", "0.25 ... 1.0"},
        {"hull(-1, 2)^(-1);", "RD_NINF ... -1.0 union 0.5 ... RD_INF"},
        {"hull(-2, 2)^(-2);", "0.25 ... RD_INF"},
        {"hull(-4, -2)^(-1);", "-0.5 ... -0.25"},
        {"hull(-4, -2)^(-2);", "0.0625 ... 0.25"},
        {"hull(0, 2)^(-1);", "0.5 ... RD_INF"},
        {"hull(0, infinity)^(-1);", "0.0 ... RD_INF"},
        {"hull(0, 0)^(-1);", "{}"},
        {"(hull(-2, -1) union hull(1, 2))^(-1);", "-1.0 ... -0.5 union 0.5 ... 1.0"},
        {"hull(1, 1) / hull(-1, 1);", "RD_NINF ... -1.0 union 1.0 ... RD_INF"},
    });
}

// Seeded random real boxes and negative exponents: the power of the box
// holds the exact power of a rational point inside it.
TEST(LangInterval, NegativePowersEncloseEveryPoint) {
    std::mt19937 rng(20261214);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<kxlang::Case> cases;
    for (int round = 0; round < 60; ++round) {
        const int den = 1 + pick(9);
        int a = pick(41) - 20, b = pick(41) - 20;
        if (a > b) std::swap(a, b);
        const int t = pick(17);
        // p = (a + (b - a)*t/16)/den, kept away from 0
        const int num = 16 * a + (b - a) * t;
        if (num == 0) continue;
        const int n = -1 - pick(5);
        const std::string p = "(" + std::to_string(num) + "/" + std::to_string(16 * den) + ")";
        const std::string box = "hull(" + std::to_string(a) + "/" + std::to_string(den) + ", " +
                                std::to_string(b) + "/" + std::to_string(den) + ")";
        const std::string e = "(" + std::to_string(n) + ")";
        cases.push_back({"DOM_INTERVAL::set2expr(" + box + "^" + e + ", " + p + "^" + e + ");",
                         "TRUE"});
    }
    kxlang::expectAll(cases);
}

TEST(LangInterval, UnionIntersectionAndMembership) {
    kxlang::expectAll({
        {"hull(1, 2) union hull(2, 3);", "1.0 ... 3.0"},
        {"hull(3, 4) union hull(1, 2);", "1.0 ... 2.0 union 3.0 ... 4.0"},
        {"hull(0, 2) union hull(1/2, 1);", "0.0 ... 2.0"},
        {"hull(0, 1 + I) union hull(1/2 + I/2, 1 + 2*I);",
         "(0.0 ... 1.0) + (0.0 ... 1.0)*I union (0.5 ... 1.0) + (1.0 ... 2.0)*I"},
        {"(hull(1, 2) union hull(3, 4)) + hull(0, 1);", "1.0 ... 5.0"},
        {"hull(0, 2) intersect hull(1, 3);", "1.0 ... 2.0"},
        {"hull(0, 1) intersect hull(2, 3);", "{}"},
        {"hull(0, 1) intersect hull(1, 2);", "1.0 ... 1.0"},
        {"hull(0, 2) intersect {1};", "0.0 ... 2.0 intersect {1}"},
        {"has(hull(1, 3), 2);", "TRUE"},
        {"DOM_INTERVAL::set2expr(hull(2, 2), 2);", "TRUE"},
        {"DOM_INTERVAL::set2expr(hull(1, 3), 4);", "FALSE"},
        {"DOM_INTERVAL::set2expr(hull(0, 1 + 3*I), 1 + 2*I);", "TRUE"},
        {"DOM_INTERVAL::set2expr(hull(0, 1 + I), 1 + 2*I);", "FALSE"},
        // a box covered only by two boxes together is not inside
        {"DOM_INTERVAL::set2expr(hull(0, 1 + I) union hull(1, 2 + 2*I), "
         "hull(1/2 + I/2, 3/2 + 3/5*I));",
         "FALSE"},
        {"DOM_INTERVAL::set2expr(hull(1, 3));",
         "Error: Wrong number of arguments [DOM_INTERVAL::set2expr]"},
        {"DOM_INTERVAL::set2expr(1, 2);", "Error: Illegal argument [DOM_INTERVAL::set2expr]"},
    });
}

}  // namespace
