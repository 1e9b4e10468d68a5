// Taking polynomials apart in the language: degrees, leading and trailing
// parts, terms by position, the list and monomial views, coefficients by
// exponents, and the operators that rely on the leading coefficient.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// In the third row 1 - 3 makes -2 the new leading coefficient. In the fourth, x and -x cancel, so
// the sum has to drop its leading term and end as the constant polynomial -1, still over [x].
TEST(LangPolyCoeff, OperatorsUseTheLeadingCoefficient) {
    kxlang::expectAll({
        {"poly(x + 1, [x]) + poly(x, [x]);", "poly(2*x + 1, [x])"},
        {"poly(x + 1, [x]) * poly(x, [x]);", "poly(x^2 + x, [x])"},
        {"poly(x + 1, [x]) - poly(3*x, [x]);", "poly(- 2*x + 1, [x])"},
        {"poly(x - 1, [x]) + poly(-x, [x]);", "poly(-1, [x])"},
        {"-poly(x + 1, [x]);", "poly(- x - 1, [x])"},
    });
}

// Without an indeterminate the degree is the total degree: x^2*y and y^3 both give 3. With one, it
// is the exponent of that indeterminate, so ldegree(p, x) is 0 because of y^3, and an absent z
// gives 0. The zero polynomial reports 0 as well. The row with two exponents of 2^31 - 1 sums to
// 4294967294, which a signed 32-bit total cannot hold. degreevec gives the exponents of the
// leading term, which change with the order: x^2 comes first by default, x*y^2 by total degree 3
// against 2.
TEST(LangPolyCoeff, Degrees) {
    // The first row binds p and ends in a colon, so its expected output is empty. Later rows read
    // p, which means the rows have to stay in this order within one call.
    kxlang::expectAll({
        {"p := poly(x^2*y + y^3, [x, y]):", ""},
        {"degree(p), degree(p, x), degree(p, y), degree(p, z);", "3, 2, 3, 0"},
        {"ldegree(p), ldegree(p, x), ldegree(p, y);", "3, 0, 1"},
        {"degree(poly(0, [x])), ldegree(poly(0, [x]), x), degree(poly(0.0, [x]));", "0, 0, 0"},
        {"degree(poly(x^5 + x^2, [x])), ldegree(poly(x^5 + x^2, [x]));", "5, 2"},
        {"degree(x^2*y + y^3, [y]), degree(x^2*y + y^3, x);", "3, 2"},
        {"degree(poly(x^(2^31 - 1)*y^(2^31 - 1), [x, y]));", "4294967294"},
        {"degreevec(poly(x*y^2 + x^2, [x, y]));", "[2, 0]"},
        {"degreevec(poly(x*y^2 + x^2, [x, y]), DegreeOrder);", "[1, 2]"},
        {"degreevec(poly(0, [x, y]));", "[0, 0]"},
        {"degree(1/x);", "FAIL"},
        {"degree();", "Error: Wrong number of arguments [degree]"},
        {"degree(p, x, y);", "Error: Wrong number of arguments [degree]"},
        {"degreevec(p, 7);", "Error: Illegal argument [degreevec]"},
    });
}

// An lterm has coefficient 1, while an lmonomial keeps its coefficient; with Rem the rest of the
// polynomial follows as a second entry. For m the exponent vectors are [1, 3] and [2, 0]: the
// default order compares x first and yields 5, DegreeOrder compares the totals 4 and 2 and yields
// 2, and tcoeff mirrors both. In a user order a positive result puts a first: 3 - 0 makes x*y^3
// lead. A result of 1/2 is refused. Modulo 5 the coefficient 4 appears as -1.
TEST(LangPolyCoeff, LeadingAndTrailingParts) {
    kxlang::expectAll({
        {"q := poly(3*x^2 + 2, [x]):", ""},
        {"lterm(q);", "poly(x^2, [x])"},
        {"lmonomial(q);", "poly(3*x^2, [x])"},
        {"lmonomial(q, Rem);", "[poly(3*x^2, [x]), poly(2, [x])]"},
        {"lmonomial(poly(5, [x]), Rem);", "[poly(5, [x]), poly(0, [x])]"},
        {"lcoeff(q), tcoeff(q);", "3, 2"},
        {"lterm(3*x^2 + 2), lcoeff(3*x^2 + 2);", "x^2, 3"},
        {"lterm(poly(0, [x])), lcoeff(poly(0, [x])), lcoeff(poly(0.0, [x]));",
         "poly(0, [x]), 0, 0.0"},
        {"lmonomial(poly(0, [x]), Rem);", "[poly(0, [x]), poly(0, [x])]"},
        {"lcoeff(poly(4*x + 1, [x], IntMod(5)));", "-1"},
        // Term orders.
        {"m := poly(2*x*y^3 + 5*x^2, [x, y]):", ""},
        {"lcoeff(m), lcoeff(m, LexOrder), lcoeff(m, DegreeOrder);", "5, 5, 2"},
        {"tcoeff(m), tcoeff(m, DegreeOrder);", "2, 5"},
        {"lcoeff(poly(2*x*y + 3*y^2 + 5*x^2, [x, y]), DegInvLexOrder);", "5"},
        {"lmonomial(m, Rem, DegreeOrder);", "[poly(2*x*y^3, [x, y]), poly(5*x^2, [x, y])]"},
        {"lterm(m, (a, b) -> op(a, 2) - op(b, 2));", "poly(x*y^3, [x, y])"},
        {"lcoeff(m, (a, b) -> 1/2);", "Error: Illegal argument [lcoeff]"},
        {"lcoeff(m, 7);", "Error: Illegal argument [lcoeff]"},
        {"lmonomial(m, 3);", "Error: Illegal argument [lmonomial]"},
        {"lcoeff(m, DegreeOrder, 3);", "Error: Wrong number of arguments [lcoeff]"},
        {"lcoeff();", "Error: Wrong number of arguments [lcoeff]"},
        {"lcoeff(1/x);", "FAIL"},
    });
}

// Positions count from 1 in term order, so position 2 of q is x*y with coefficient 2. A position
// just past the last term gives FAIL, but 0, 1/2 and 2^40 are argument errors. The zero polynomial
// has no terms, hence its position 1 already fails, whereas a nonzero constant counts as one term.
TEST(LangPolyCoeff, PositionsAndCounts) {
    kxlang::expectAll({
        {"q := poly(3*x^2 + 2*x*y, [x, y]):", ""},
        {"nthterm(q, 2), nthmonomial(q, 2), nthcoeff(q, 2);",
         "poly(x*y, [x, y]), poly(2*x*y, [x, y]), 2"},
        {"nthterm(x^2 + 5*x, 2), nthcoeff(x^2 + 5*x, 2);", "x, 5"},
        {"nthcoeff(q, 3), nthterm(q, 3), nthmonomial(poly(0, [x]), 1);", "FAIL, FAIL, FAIL"},
        {"nthcoeff(q, 0);", "Error: Illegal argument [nthcoeff]"},
        {"nthterm(q, 1/2);", "Error: Illegal argument [nthterm]"},
        {"nthcoeff(q, 2^40);", "Error: Illegal argument [nthcoeff]"},
        {"nthcoeff(q);", "Error: Wrong number of arguments [nthcoeff]"},
        {"nthmonomial(q, 1, 2);", "Error: Wrong number of arguments [nthmonomial]"},
        {"nterms(q), nterms(poly(0, [x])), nterms(poly(7, [x]));", "2, 0, 1"},
        {"nterms(q, 1);", "Error: Wrong number of arguments [nterms]"},
    });
}

// poly2list writes a bare exponent for one indeterminate and an exponent list for several. The
// user order by exponent sums ranks 10, 5, 3, 2, 2, 0; x*y and x^2 tie at 2, and the expected text
// also fixes the order of that tied pair. The inconsistent orders ignore b or return a constant,
// so two terms can each claim to precede the other. No order can be expected there, and the rows
// check just that all ten terms, i = 0 to 9, survive.
TEST(LangPolyCoeff, ListAndMonomialViews) {
    kxlang::expectAll({
        {"poly2list(poly(4*x + 1, [x], IntMod(5)));", "[[-1, 1], [1, 0]]"},
        {"poly2list(poly(3*x^2 + 2*x*y, [x, y]));", "[[3, [2, 0]], [2, [1, 1]]]"},
        {"poly2list(poly(0, [x])), monomials(poly(0, [x]));", "[], []"},
        {"poly2list(poly(x, [x]), 1);", "Error: Wrong number of arguments [poly2list]"},
        {"monomials(poly(x*y^2 + x^2, [x, y]));", "[poly(x^2, [x, y]), poly(x*y^2, [x, y])]"},
        {"monomials(poly(x*y^2 + x^2, [x, y]), DegInvLexOrder);",
         "[poly(x*y^2, [x, y]), poly(x^2, [x, y])]"},
        {"monomials(2*x + 3*y);", "[2*x, 3*y]"},
        // A user order over more terms than the small-range sort handles.
        {"monomials(poly(x*y^2 + x^2 + y^5 + x*y + 3 + x^3*y^7, [x, y]), "
         "(a, b) -> _plus(op(a)) - _plus(op(b)));",
         "[poly(x^3*y^7, [x, y]), poly(y^5, [x, y]), poly(x*y^2, [x, y]), "
         "poly(x*y, [x, y]), poly(x^2, [x, y]), poly(3, [x, y])]"},
        // An inconsistent user order must not break the sort.
        {"nops(monomials(poly(_plus(x^i*y^(9 - i) $ i = 0..9), [x, y]), "
         "(a, b) -> op(a, 1) mod 3 - 1));",
         "10"},
        {"nops(monomials(poly(_plus(x^i*y^(9 - i) $ i = 0..9), [x, y]), (a, b) -> 1));",
         "10"},
        {"nops(monomials(poly(_plus(x^i*y^(9 - i) $ i = 0..9), [x, y]), (a, b) -> -1));",
         "10"},
        {"monomials(poly(x + y, [x, y]), (a, b) -> 1/2);", "Error: Illegal argument [monomials]"},
    });
}

// Fixing some indeterminates leaves a polynomial in the others; fixing them all leaves a plain
// coefficient. A lone number is the exponent of the first indeterminate, and a missing exponent
// means 1, so coeff(p, [x, y]) looks for x*y and finds 0. An indeterminate p lacks has exponent 0
// throughout: 0 returns p and 1 returns zero.
TEST(LangPolyCoeff, CoefficientsByExponents) {
    // Asking for x twice with exponents 2 and 1 matches no term and gives zero. Huge exponents
    // such as 2^100 are valid and also give zero, unlike negative or fractional ones, which are
    // errors. For an expression a leading list names its indeterminates, so [y], 1 picks the x^2
    // that multiplies y.
    kxlang::expectAll({
        {"coeff(poly(3*x^2 + 2, [x]));", "3, 2"},
        {"coeff(poly(3*x^2 + 4*x, [x], IntMod(5)));", "-2, -1"},
        {"coeff(poly(7*x, [x]));", "7"},
        {"coeff(poly(0, [x]));", ""},
        {"p := poly(2*x^2*y + 5*y, [x, y]):", ""},
        {"coeff(p, x, 2);", "poly(2*y, [y])"},
        {"coeff(p, 2);", "poly(2*y, [y])"},
        {"coeff(p, y);", "poly(2*x^2 + 5, [x])"},
        {"coeff(p, [2, 1]), coeff(p, [0, 1]), coeff(p, [1, 1]);", "2, 5, 0"},
        {"coeff(p, [x, y], [2, 1]), coeff(p, [y, x], [1, 2]);", "2, 2"},
        {"coeff(p, [x, y]);", "0"},
        {"coeff(p, z, 0);", "poly(2*x^2*y + 5*y, [x, y])"},
        {"coeff(p, z, 1);", "poly(0, [x, y])"},
        {"coeff(p, [z, w], [1, 0]);", "poly(0, [x, y])"},
        {"coeff(p, [x, x], [2, 1]);", "poly(0, [y])"},
        {"coeff(p, 3);", "poly(0, [y])"},
        {"coeff(p, y, 2^100), coeff(p, [2^100, 1]);", "poly(0, [x]), 0"},
        {"coeff(a*x^2 + b*x + c, x, 1), coeff(a*x^2 + b*y, [x]);", "b, a, b*y"},
        {"coeff(x^2*y + y^3, [y], 1);", "x^2"},
        {"coeff(p, []);", "Error: Illegal argument [coeff]"},
        {"coeff(p, [1, 2, 3]);", "Error: Illegal argument [coeff]"},
        {"coeff(p, [1, -2]);", "Error: Illegal argument [coeff]"},
        {"coeff(p, -1);", "Error: Illegal argument [coeff]"},
        {"coeff(p, x, -1);", "Error: Illegal argument [coeff]"},
        {"coeff(p, [x], [1, 2]);", "Error: Illegal argument [coeff]"},
        {"coeff(p, [x], [1/2]);", "Error: Illegal argument [coeff]"},
        {"coeff(p, x, 1, 2);", "Error: Wrong number of arguments [coeff]"},
        {"coeff(p, 1, 2);", "Error: Wrong number of arguments [coeff]"},
        {"coeff(p, [x], [1], 2);", "Error: Wrong number of arguments [coeff]"},
        {"coeff(1/x, x);", "FAIL"},
    });
}

}  // namespace
