// Scaling polynomial coefficients, the zero test and the indeterminate
// query in the language.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// A factor of 0 gives the zero polynomial, and 0.0 keeps a float zero as its first operand. Over
// IntMod(5) the factor is reduced too: 4*2 = 8 appears as -2, and 5 wipes out the polynomial. A
// symbol such as y is no element of that ring and gives FAIL. An expression with its indeterminate
// list comes back as an expression.
TEST(LangPolyMap, Multcoeffs) {
    kxlang::expectAll({
        {"multcoeffs(poly(x + 2, [x]), 3);", "poly(3*x + 6, [x])"},
        {"multcoeffs(poly(x + 2, [x]), 1);", "poly(x + 2, [x])"},
        {"multcoeffs(poly(x + 2, [x]), 0);", "poly(0, [x])"},
        {"op(multcoeffs(poly(x + 2, [x]), 0.0), 1);", "0.0"},
        {"multcoeffs(poly(4*x + 1, [x], IntMod(5)), 2);", "poly(- 2*x + 2, [x], IntMod(5))"},
        {"multcoeffs(poly(x + 2, [x], IntMod(5)), 5);", "poly(0, [x], IntMod(5))"},
        {"multcoeffs(poly(4*x + 1, [x], IntMod(5)), y);", "FAIL"},
        // a product that fails makes no coefficient: the result fails as
        // with mapcoeffs
        {"multcoeffs(poly(x, [x]), {1}), mapcoeffs(poly(x, [x]), _mult, {1});", "FAIL, FAIL"},
        {"multcoeffs(3*x*y, [x], 2);", "6*x*y"},
        {"multcoeffs(poly(x + 2, [x]));", "Error: Wrong number of arguments [multcoeffs]"},
        {"multcoeffs(poly(x + 2, [x]), 1, 2);", "Error: Wrong number of arguments [multcoeffs]"},
    });
}

// Exact, float and polynomial zeros all count as zero; a symbol x does not.
TEST(LangPolyMap, Iszero) {
    kxlang::expectAll({
        {"iszero(0.0), iszero(poly(0, [x])), iszero(0);", "TRUE, TRUE, TRUE"},
        {"iszero(1/2), iszero(x), iszero(poly(x, [x]));", "FALSE, FALSE, FALSE"},
        {"iszero();", "Error: Wrong number of arguments [iszero]"},
        {"iszero(0, 1);", "Error: Wrong number of arguments [iszero]"},
    });
}

// Main picks the first indeterminate instead of the list. Any other second argument for a
// polynomial, here 3, is reported as a wrong number of arguments, not as an illegal one.
TEST(LangPolyMap, Pindets) {
    kxlang::expectAll({
        {"pindets(poly(x + y, [x, y]));", "[x, y]"},
        {"pindets(poly(x + y, [x, y]), Main);", "x"},
        {"pindets(x*y, [y]), pindets(x*y, [y], Main);", "[y], y"},
        {"pindets(poly(x + y, [x, y]), 3);", "Error: Wrong number of arguments [pindets]"},
        {"pindets(poly(x, [x]), Main, Main);", "Error: Wrong number of arguments [pindets]"},
    });
}

}  // namespace
