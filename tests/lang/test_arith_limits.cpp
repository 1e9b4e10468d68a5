// Numbers at the edges of the float range: printed, bounded and reused.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// The library makes floats down to 2^-8388608, three binary orders below
// the smallest bound of the directed operations; their text is not zero.
TEST(LangArithLimits, FloatsBelowTheDirectedRangePrint) {
    kxlang::expectAll({
        {"y := 2.0^(-2^23 + 2):", ""},
        {"y; -y; y/4;", "9.379790823e-2525223\n-9.379790823e-2525223\n2.344947706e-2525223"},
        {"1e-2525222; 9e-2525223; 2.0^(-2^23 + 3);",
         "1.0e-2525222\n9.0e-2525223\n1.875958165e-2525222"},
        {"rdfloat2text(y, 10, 1), rdfloat2text(y, 10, -1);",
         "\"9.379790823e-2525223\", \"9.379790822e-2525223\""},
        {"rdfloat2text(-y, 5, 1), rdfloat2text(-y, 5, -1), rdfloat2text(y, 1, 1);",
         "\"-9.3797e-2525223\", \"-9.3798e-2525223\", \"1.0e-2525222\""},
        {"_pref(FloatFormat = \"f\"): y; _pref(FloatFormat = \"g\"):", "9.379790823e-2525223"},
        {"DIGITS := 30: y;", "9.3797908229290480890187102109e-2525223"},
    });
}

// Every quotient by an exact zero is the division error; only div, mod
// and mods report theirs as one of div or mod.
TEST(LangArithLimits, QuotientByExactZero) {
    kxlang::expectAll({
        {"z := 0:", ""},
        {"7/z;", "Error: Division by zero"},
        {"-1/z;", "Error: Division by zero"},
        {"(2^70)/z;", "Error: Division by zero"},
        {"_divide(5, z);", "Error: Division by zero"},
        {"(1/2)/z;", "Error: Division by zero"},
        {"7 div z;", "Error: Division by zero in div or mod"},
        {"2^70 mod z;", "Error: Division by zero in div or mod"},
        {"mods(7, z);", "Error: Division by zero in div or mod"},
        {"7/3, (2^70)/6;", "7/3, 590295810358705651712/3"},
    });
}

// The sine of a box far out: an exact power of two has a short mantissa,
// and the even multiple of pi taken off it lost its integer part.
TEST(LangArithLimits, IntervalSineFarOut) {
    kxlang::expectAll({
        {"sin(hull(2^100)), sin(hull(-2^70)), sin(hull(2^100, 2^100 + 1));",
         "-1.0 ... 1.0, -1.0 ... 1.0, -1.0 ... 1.0"},
        {"exp(hull(2^100*I));", "(-1.0 ... 1.0) + (-1.0 ... 1.0)*I"},
        {"DIGITS := 40: sin(hull(2^100));",
         "-0.8721836054182673100670679197977902993985 ... "
         "-0.8721836054182673092184782195969353356663"},
    });
    // x near 2^e, exactly 2^e a third of the time, at a random DIGITS:
    // the enclosure holds sin x computed at 400 digits.
    kxlang::expectNoneBad(
        {{"PRETTYPRINT := FALSE:", ""}, kxlang::kRandomDefinition, {"s := 42: bad := []:", ""}},
        {"for it from 1 to 150 do "
         "d := 5 + rnd(60); e := 40 + rnd(200); "
         "x := (2^e + (rnd(3) - 1)*rnd(2^(1 + rnd(e))))*(-1)^rnd(2); "
         "DIGITS := d; r := traperror(sin(hull(x))); "
         "if r <> 0 then bad := append(bad, [d, x, r]) else S := sin(hull(x)); "
         "DIGITS := 400; v := sin(float(x)); "
         "if not (op(S, 1) <= v and v <= op(S, 2)) then bad := append(bad, [d, x]) end_if "
         "end_if; DIGITS := 10 end_for:"});
}

}  // namespace
