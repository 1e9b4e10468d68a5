// Directed-rounding float built-ins: rdround, rdint2float, rdabs,
// rdnegate, rdplus, rdsubtract, rdmult, rddivide, rdtext2float,
// rdisfinite, rdgetsign.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// Where the exact result has no finite binary form, as with 1/3 or 0.1, the rows compare the two
// directions with a strict less-than, so a function that ignored its last argument would give
// equal bounds and print FALSE.
TEST(LangRdfloat, OperationsFollowTheDirection) {
    // Direction -1 rounds down, 1 up and 0 to nearest, with ties going away from zero: 2.5 gives 2
    // and 3, while -2.5 gives -3 for 0 and -2 for 1. Taken as a signed low byte, 255 is -1 and 256
    // is 0; since 1 + 2 is exact, both print 3.0, so that row shows only that such directions are
    // accepted.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"rdplus(1, 2, 1), rdplus(1, 2.0, 1), rdplus(2.0, 1, 1);", "3.0, 3.0, 3.0"},
        {"bool(rddivide(1, 3, -1) < rddivide(1, 3, 1));", "TRUE"},
        {"bool(rdsubtract(1, 0.1, -1) < rdsubtract(1, 0.1, 1));", "TRUE"},
        {"bool(rdmult(0.1, 3, -1) < rdmult(3, 0.1, 1));", "TRUE"},
        {"bool(rdtext2float(\"0.1\", -1) < rdtext2float(\"0.1\", 1));", "TRUE"},
        {"rdtext2float(\" -rd_inf \", 0), rdtext2float(\"2.5e3\", 0);", "RD_NINF, 2500.0"},
        {"rdround(2.5, -1), rdround(2.5, 1), rdround(-2.5, 0), rdround(-2.5, 1);", "2, 3, -3, -2"},
        {"rdround(2.0^100, 1);", "1267650600228229401496703205376"},
        {"rdint2float(7, 1), rdabs(-3, 1), rdabs(-2.5, -1), rdnegate(2.5, 0);", "7.0, 3.0, 2.5, -2.5"},
        {"rdisfinite(10^100), rdisfinite(1.5), rdisfinite(RD_NINF), rdisfinite(RD_NAN);",
         "TRUE, TRUE, FALSE, FALSE"},
        {"rdgetsign(RD_NAN), rdgetsign(RD_INF), rdgetsign(RD_NINF), rdgetsign(-2^40), rdgetsign(0);",
         "-3, 2, -2, -1, 0"},
        {"rdfloat2text(1/3.0, 5, -1), rdfloat2text(1/3.0, 5, 1), rdfloat2text(RD_INF, 3, 0);",
         "\"0.33333\", \"0.33334\", \"RD_INF\""},
        // The direction is the low byte of an integer.
        {"rdplus(1, 2, 255), rdplus(1, 2, 256);", "3.0, 3.0"},
    });
}

// A direction must be an integer whose low byte is -1, 0 or 1, so 2 is out of range although 256
// passes above, and 0.5 fails earlier as no integer.
TEST(LangRdfloat, Errors) {
    // Operand types are strict too: rdround refuses the exact 1, rdint2float refuses 1.5, and
    // rationals such as 1/3 are not converted. Blanks around a number's text are accepted above,
    // but not inside it, as in "1e 5".
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"rdplus(1, 2);", "Error: Wrong number of arguments [rdplus]"},
        {"rdplus(1, 2, 2);", "Error: Argument out of range [rdplus]"},
        {"rdplus(1, 2, 0.5);", "Error: Integer expected [rdplus]"},
        {"rdmult(3, 1/3, 1);", "Error: Illegal argument [rdmult]"},
        {"rdround(1, 1);", "Error: Illegal argument [rdround]"},
        {"rdround(RD_INF, 1);", "Error: Illegal argument [rdround]"},
        {"rdint2float(1.5, 1);", "Error: Integer expected [rdint2float]"},
        {"rdgetsign(1/2);", "Error: Illegal argument [rdgetsign]"},
        {"rdisfinite(1, 2);", "Error: Wrong number of arguments [rdisfinite]"},
        {"rdfloat2text(1, 3, 0);", "Error: Illegal argument [rdfloat2text]"},
        {"rdfloat2text(1.0, 3.0, 0);", "Error: Integer expected [rdfloat2text]"},
        {"rdfloat2text(1.0, 0, 0);", "Error: Argument out of range [rdfloat2text]"},
        {"rdtext2float(\"abc\", 1);", "Error: Illegal argument [rdtext2float]"},
        {"rdtext2float(\"1e 5\", 1);", "Error: Illegal argument [rdtext2float]"},
    });
}

}  // namespace
