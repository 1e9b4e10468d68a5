// Printed forms of values and messages: polynomial terms, complex numbers
// in pretty products and sums, illegal characters of the input, and floats
// at the ends of their range.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// Polynomials print their terms as expressions do: a negative coefficient
// as a minus sign, a rational, float, complex or symbolic one in front.
TEST(LangPrintForms, PolynomialTermsPrintAsProducts) {
    kxlang::expectAll({
        {"poly(-x, [x]), poly(-x^2 + x - 1, [x]), poly(-x - 1/2, [x]);",
         "poly(-x, [x]), poly(- x^2 + x - 1, [x]), poly(- x - 1/2, [x])"},
        {"poly(-x*y + 2*x - 3/4*y^2, [x, y]);", "poly(- x*y + 2*x - 3/4*y^2, [x, y])"},
        {"poly(-2.5*x + (1 + I)*y - I*x*y + (-1 + I)*y^2, [x, y]);",
         "poly(- I*x*y - 2.5*x - (1 - I)*y^2 + (1 + I)*y, [x, y])"},
        {"poly(-a*x + b/c*x^2 - sin(x), [x]), poly(-1.0*x, [x]);",
         "poly(b/c*x^2 - a*x - sin(x), [x]), poly(-1.0*x, [x])"},
        {"poly(x^2 - 1, [x], IntMod(5)), poly(4*x, [x], IntMod(5));",
         "poly(x^2 - 1, [x], IntMod(5)), poly(-x, [x], IntMod(5))"},
        {"rpoly(x*y - x - y^2 + 1, [x, y]), rpoly(-x*y, [x, y]);",
         "rpoly((y - 1)*x + (- y^2 + 1), [x, y]), rpoly(-y*x, [x, y])"},
        {"p := poly(-a*x*y^3 - 2/3*y + (1 - I)*x, [x, y]): bool(eval(text2expr(expr2text(p))) = p);",
         "TRUE"},
        {"PRETTYPRINT := TRUE: poly(-x, [x]), poly(-x - I*y, [x, y]);",
         "poly(-x, [x]), poly(- x - I y, [x, y])"},
    });
}

// A complex number of two parts keeps its brackets in the pretty form, as
// a factor and after a minus sign.
TEST(LangPrintForms, PrettyComplexNumbersInBrackets) {
    kxlang::expectAll({
        {"PRETTYPRINT := TRUE: (1 + I)*y, (-1 + I)*y, f((2/3 - I)*y);",
         "(1 + I) y, -(1 - I) y, f((2/3 - I) y)"},
        {"x/(1 + I), 2*I*y, (0.5 + 1.5*I)*y*z;",
         "(1/2 - 1/2 I) x, 2 I y, (0.5 + 1.5 I) y z"},
        // after a minus sign in a sum
        {"a - (1 + I), a + (1 - I), -a - (1 + I), -(1 + I)*y - 2;",
         "a - (1 + I), a + 1 - I, - a - (1 + I), - (1 + I) y - 2"},
    });
}

// The lexer names an illegal character whole, or by its code.
TEST(LangPrintForms, IllegalCharacterMessages) {
    kxlang::expectAll({
        {"x := 1\xe2\x82\xac" "2;", "Error: Illegal character '\xe2\x82\xac' [col 7]"},
        {"x := 1\xff" "2;", "Error: Illegal character '\\xFF' [col 7]"},
        {"\"a\\\xc3\xa9" "b\";",
         "Warning: Unexpected escape character '\\\xc3\xa9' in string [col 1]\n\"a\xc3\xa9" "b\""},
    });
}

// Floats reach 2^(2^23 - 1) and down to 2^(-2^23): results inside are
// computed and printed, results beyond either end are refused.
TEST(LangPrintForms, FloatRangeEnds) {
    kxlang::expectAll({
        {"exp(5.8e6), exp(-5.8e6);", "9.886415542e2518907, 1.011488942e-2518908"},
        {"exp(-5.8e6)*(1 - I);", "1.011488942e-2518908 - 1.011488942e-2518908*I"},
        {"exp(5.82e6);", "Error: Exponent of a real number is too large"},
        {"exp(-1e7);", "Error: Exponent of a real number is too large"},
        {"exp(-5.8e6)^2;", "Error: Exponent of a real number is too large"},
    });
}

}  // namespace
