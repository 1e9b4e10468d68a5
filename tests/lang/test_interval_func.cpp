// Elementary functions of intervals in the language: sin, exp, ln,
// arctan, sinh, abs and arg map every box with outward rounding; powers
// with fractional exponents, complex bases and divisors around zero.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangIntervalFunc, SineAndExponential) {
    kxlang::expectAll({
        {"sin(interval(1));", "0.8414709848 ... 0.8414709849"},
        {"sin(hull(1, 2));", "0.8414709848 ... 1.0"},
        {"sin(hull(0, 7));", "-1.0 ... 1.0"},
        {"sin(hull(-infinity, 0));", "-1.0 ... 1.0"},
        {"sin(hull(3, 4) union hull(10, 11));", "-1.0 ... 0.1411200081"},
        {"sin(hull(I, 2*I));", "Error: Illegal argument [sin]"},
        {"exp(hull(0, 0));", "1.0 ... 1.0"},
        {"exp(hull(-infinity, 0));", "0.0 ... 1.0"},
        {"DOM_INTERVAL::set2expr(exp(hull(I, I)), cos(1.0) + I*sin(1.0));", "TRUE"},
        {"sin(x);", "sin(x)"},
        // Below the precision sin x is x less a unit of the last place;
        // around the smallest reals the series never ended.
        {"sin(hull(0.0));", "-1.875958165e-2525222 ... 1.875958165e-2525222"},
        {"sin(hull(1e-1000));", "9.999999999e-1001 ... 1.000000001e-1000"},
        {"sin(hull(-1e-1000));", "-1.000000001e-1000 ... -9.999999999e-1001"},
        {"DOM_INTERVAL::sin(-0.0);", "-1.875958165e-2525222 ... 1.875958165e-2525222"},
        {"DIGITS := 30: sin(interval(1));",
         "0.84147098480789650665250232163 ... 0.841470984807896506652502321631"},
    });
}

TEST(LangIntervalFunc, LogarithmArgumentAndModulus) {
    kxlang::expectAll({
        {"ln(hull(-1, 2));",
         "RD_NINF ... 0.6931471806 union (RD_NINF ... 0.0) + (3.141592653 ... 3.141592654)*I"},
        {"ln(hull(-2, -1));", "(0.0 ... 0.6931471806) + (3.141592653 ... 3.141592654)*I"},
        {"ln(hull(0, 0));", "{}"},
        {"ln(hull(1, 1));", "0.0 ... 0.0"},
        {"abs(hull(0, 0));", "0.0 ... 0.0"},
        {"abs(hull(-1 - I, 2 + 3*I));", "0.0 ... 3.605551276"},
        {"DOM_INTERVAL::arg(hull(0, 0));", "0.0 ... 0.0"},
        {"DOM_INTERVAL::arg(hull(-2, -1));", "3.141592653 ... 3.141592654"},
        {"DOM_INTERVAL::arg(hull(-1 - I, 1 + I));", "-3.141592654 ... 3.141592654"},
        {"DOM_INTERVAL::arg(hull(-2 - I, -1 + I));",
         "-3.141592654 ... -2.35619449 union 2.35619449 ... 3.141592654"},
        // the origin on an edge of the box: its argument 0 is enclosed too
        {"DOM_INTERVAL::arg(hull(-1, I));", "0.0 ... 0.0 union 1.570796326 ... 3.141592654"},
        {"DOM_INTERVAL::abs(hull(1, 2), 3);", "Error: Wrong number of arguments [abs]"},
        {"DOM_INTERVAL::sin({});", "{}"},
        {"DOM_INTERVAL::sin(x);", "FAIL"},
        {"interval(PI);", "3.141592653 ... 3.141592654"},
    });
}

TEST(LangIntervalFunc, ArctanAndSinhMapEveryBox) {
    kxlang::expectAll({
        {"arctan(hull(-infinity, infinity));", "-1.570796327 ... 1.570796327"},
        {"arctan(hull(1, 1));", "0.7853981633 ... 0.7853981634"},
        {"sinh(hull(-1, 2) union hull(5, 6));",
         "-1.175201194 ... 3.626860408 union 74.20321057 ... 201.7131574"},
        {"arctan(hull(-2, -1) union hull(1, 2));",
         "-1.107148718 ... -0.7853981633 union 0.7853981633 ... 1.107148718"},
        {"sinh(hull(I, I));", "Error: Illegal argument [sinh]"},
        {"arctan(hull(I, I));", "Error: Illegal argument [arctan]"},
    });
}

TEST(LangIntervalFunc, PowersAndDivisorsAroundZero) {
    kxlang::expectAll({
        {"hull(4, 9)^(1/2);", "1.999999999 ... 3.000000001"},
        {"hull(-1, 2)^(-1);", "RD_NINF ... -1.0 union 0.5 ... RD_INF"},
        {"hull(1, 1) / hull(-1, 1);", "RD_NINF ... -1.0 union 1.0 ... RD_INF"},
        {"hull(0, 0)^(1/2);", "0.0 ... 0.0"},
        {"hull(2, 3)^hull(1, 2);", "1.999999999 ... 9.000000001"},
        {"DOM_INTERVAL::set2expr(hull(-8, -8)^(1/3), 1 + sqrt(3.0)*I);", "TRUE"},
        {"DOM_INTERVAL::set2expr(hull(1 + I, 2 + I)^3, (3/2 + I)^3);", "TRUE"},
        {"DOM_INTERVAL::set2expr(hull(1 + I, 1 + I)^(-1), 1/2 - I/2);", "TRUE"},
        {"1 / hull(-I, I);",
         "(0.0 ... 0.0) + (RD_NINF ... -0.5)*I union (0.0 ... 0.0) + (0.5 ... RD_INF)*I"},
        {"DOM_INTERVAL::set2expr(1 / hull(-1 - I, 1 + 2*I), 1/(1/2 + I/4));", "TRUE"},
        {"DOM_INTERVAL::set2expr(hull(1, 1) / hull(-1 - I, 1 + I), 1/(-1/3 + I));", "TRUE"},
    });
}

TEST(LangIntervalFunc, OperandsAndSubsop) {
    kxlang::expectAll({
        {"op(hull(1, 2));", "1.0, 2.0"},
        {"op(hull(1, 2), 0);", "hull"},
        {"op(hull(1, 2), 0..2);", "_union, 1.0, 2.0"},
        {"op(hull(1, 2), 1..3);", "FAIL"},
        {"nops(hull(1, 2));", "2"},
        {"op(hull(1 + I, 2 + 3*I));", "1.0 ... 2.0, 1.0 ... 3.0"},
        {"op(hull(1 + I, 2 + 3*I), 0);", "FAIL"},
        {"op(hull(1 + I, 2 + 3*I), 0..2);", "FAIL, 1.0 ... 2.0, 1.0 ... 3.0"},
        {"op(hull(1, 2) union hull(3, 4), 0);", "_union"},
        {"op(hull(1, 2) union hull(3, 4));", "1.0 ... 2.0, 3.0 ... 4.0"},
        {"subsop(hull(1, 2), 1 = 0);", "0.0 ... 2.0"},
        {"subsop(hull(1, 2), 1 = hull(-1, 5));", "-1.0 ... 2.0"},
        {"subsop(hull(1, 2), 2 = 0);", "FAIL"},
        {"subsop(hull(1, 2), 3 = 4);", "FAIL"},
        {"subsop(hull(1, 2), 1 = I);", "FAIL"},
        {"subsop(hull(1 + I, 2 + 3*I), 2 = hull(5, 6));", "(1.0 ... 2.0) + (5.0 ... 6.0)*I"},
        {"subsop(hull(1 + I, 2 + 3*I), [2, 1] = -4);", "(1.0 ... 2.0) + (-4.0 ... 3.0)*I"},
        {"subsop(hull(1 + I, 2 + 3*I), [2, 2] = 0);", "FAIL"},
        {"subsop(hull(1 + I, 2 + 3*I), [3, 1] = 0);", "FAIL"},
        {"subsop(hull(1, 2) union hull(5, 6), 2 = hull(7, 8));", "1.0 ... 2.0 union 7.0 ... 8.0"},
    });
}

}  // namespace
