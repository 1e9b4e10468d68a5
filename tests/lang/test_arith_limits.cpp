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

}  // namespace
