// Quotients and reciprocals of intervals through / and 1/x: outward
// rounding, divisors containing zero, and the cases not available yet.
#include <gtest/gtest.h>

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

TEST(LangIntervalDiv, ComplexDivisorsNotYetAvailable) {
    kxlang::expectAll({
        {"1 / hull(1, 2 + I);", "Error: Not yet implemented [_divide]"},
        {"1 / hull(-1 - I, 1 + I);", "Error: Not yet implemented [_divide]"},
        {"hull(1, 2) / hull(1, 2 + I);", "Error: Not yet implemented [_divide]"},
    });
}

}  // namespace
