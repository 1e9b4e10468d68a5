// Division with remainder of polynomials and expressions.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangPolyDivide, QuotientAndRemainder) {
    kxlang::expectAll({
        {"divide(x^3 + 2*x + 1, x - 1);", "x + x^2 + 3, 4"},
        {"divide(x^3 + 2*x + 1, x - 1, Quo);", "x + x^2 + 3"},
        {"divide(x^3 + 2*x + 1, x - 1, Rem);", "4"},
        {"divide(2*x^2 + 1, 2*x);", "x, 1"},
        // a lower degree dividend is the remainder itself
        {"divide(x + 1, x^2);", "0, x + 1"},
        {"divide(0, x);", "0, 0"},
        // symbolic coefficients: the quotient carries the symbolic quotient
        {"expand(divide(x^2 + 1, a*x, [x], Quo)/x);", "1/a"},
        {"divide(x^2 + 1, a*x, [x], Rem);", "1"},
        {"divide(x^2 + y, x + y, [x]);", "x - y, y + y^2"},
        {"divide(poly(x^2 - 1, [x]), poly(x + 1, [x]));", "poly(x - 1, [x]), poly(0, [x])"},
        {"expr(divide(poly(x^3, [x]), poly(x^2 + 1, [x]), Rem));", "-x"},
        {"op(divide(poly(x^3, [x]), poly(x^2 + 1, [x]), Quo), 2);", "[x]"},
    });
}

TEST(LangPolyDivide, ExactDivision) {
    kxlang::expectAll({
        {"divide(x^2 - 1, x - 1, Exact);", "x + 1"},
        {"divide(x^2 + 1, x - 1, Exact);", "FAIL"},
        // several indeterminates only with Exact
        {"divide(poly(x^2*y - y, [x, y]), poly(x - 1, [x, y]), Exact);", "poly(x*y + y, [x, y])"},
        {"divide(poly(x*y + 1, [x, y]), poly(x, [x, y]), Exact);", "FAIL"},
        {"divide(x^2*y - y^3, x - y, Exact);", "x*y + y^2"},
        // a float zero remainder makes the quotient a float polynomial
        {"divide(x^2 - 1.0, x - 1, Exact);", "x + 1.0"},
        {"divide(x^2 - 1.0, x - 1);", "x + 1, 0.0"},
    });
}

TEST(LangPolyDivide, ModularCoefficients) {
    kxlang::expectAll({
        {"map([divide(poly(x^2 + 1, [x], IntMod(7)), poly(3*x + 1, [x], IntMod(7)))], expr);",
         "[3 - 2*x, -2]"},
        {"op(divide(poly(x^2 + 1, [x], IntMod(7)), poly(3*x + 1, [x], IntMod(7)), Quo), 3);",
         "IntMod(7)"},
        // the divisor's leading coefficient is no unit modulo 6
        {"divide(poly(x^2 + 1, [x], IntMod(6)), poly(2*x + 1, [x], IntMod(6)));", "FAIL"},
    });
}

TEST(LangPolyDivide, BadArguments) {
    kxlang::expectAll({
        {"divide(x);", "Error: Wrong number of arguments [divide]"},
        {"divide(x, x, Quo, 1);", "Error: Wrong number of arguments [divide]"},
        {"divide(x, x, Foo);", "Error: Illegal argument [divide]"},
        // the zero divisor is seen before the option
        {"divide(x, 0, Foo);", "Error: Division by zero [divide]"},
        {"divide(poly(x, [x]), poly(0, [x]));", "Error: Division by zero [divide]"},
        {"divide(poly(x^2*y, [x, y]), poly(x - 1, [x, y]));", "Error: Illegal argument [divide]"},
        {"divide(poly(x, [x]), poly(x, [y]));", "Error: Illegal argument [divide]"},
        {"divide(poly(x^2, [x]), x);", "Error: Illegal argument [divide]"},
        {"divide(poly(x, [x]), poly(x, [x], IntMod(5)));", "Error: Illegal argument [divide]"},
    });
}

TEST(LangPolyDivide, PseudoDivision) {
    kxlang::expectAll({
        // 8*(x^3 + 1) = (4*x^2 - 2*x + 1)*(2*x + 1) + 7
        {"pdivide(x^3 + 1, 2*x + 1);", "8, 4*x^2 - 2*x + 1, 7"},
        {"pdivide(x^3 + 1, 2*x + 1, Quo);", "4*x^2 - 2*x + 1"},
        {"pdivide(x^3 + 1, 2*x + 1, Rem);", "7"},
        {"pdivide(x^2 + 1, a*x + 1, [x]);", "a^2, a*x - 1, a^2 + 1"},
        // fewer reduction steps than k: the results are scaled up to lc^k
        {"pdivide(x^4 + 1, 2*x^2);", "8, 4*x^2, 8"},
        {"pdivide(x^2, 3);", "27, 9*x^2, 0"},
        // deg p < deg q: k = 0
        {"pdivide(x, x^2);", "1, 0, x"},
        {"pdivide(poly(x^2 + 1, [x], IntMod(7)), poly(3*x + 1, [x], IntMod(7)), Rem);",
         "poly(3, [x], IntMod(7))"},
        {"[pdivide(poly(x^2 + 1, [x], IntMod(7)), poly(3*x + 1, [x], IntMod(7)))][1];", "2"},
        {"pdivide(x);", "Error: Wrong number of arguments [pdivide]"},
        {"pdivide(x, x, Rem, 1);", "Error: Wrong number of arguments [pdivide]"},
        {"pdivide(x, x, Exact);", "Error: Illegal argument [pdivide]"},
        {"pdivide(x, 0);", "Error: Division by zero [pdivide]"},
        // one indeterminate is checked before the zero divisor
        {"pdivide(poly(x*y, [x, y]), poly(0, [x, y]));", "Error: Illegal argument [pdivide]"},
    });
}

}  // namespace
