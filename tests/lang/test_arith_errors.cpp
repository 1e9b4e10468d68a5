// The special-function and number-theory built-ins on awkward arguments:
// errors say what went wrong and name the call, never ask for a bug
// report; float arguments give floats; Catalan's constant has a tight
// enclosure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// exp(x) - 1 far from 0 on both sides; the library's own routine ran out
// of memory there.
TEST(LangArithErrors, Exp1FarOut) {
    kxlang::expectAll({
        {"exp1(-1.0e100000), exp1(-50.0), exp1(-10^100);", "-1.0, -1.0, -1.0"},
        {"exp1(1.0), exp1(-1.0), exp1(2.0), exp1(-5.0);",
         "1.718281828, -0.6321205588, 6.389056099, -0.993262053"},
        {"exp1(0.5), exp1(1.0e-30), exp1(-0.5);", "0.6487212707, 1.0e-30, -0.3934693403"},
        {"DIGITS := 30: exp1(1.0), exp1(-69.0), exp1(-70.0);",
         "1.71828182845904523536028747135, -0.999999999999999999999999999999, -1.0"},
        {"DIGITS := 10:", ""},
        {"exp1(10^100.0);", "Error: Exponent of a real number is too large"},
        {"exp1(1000.0);", "1.970071114e434"},
    });
}

}  // namespace
