// Distributed polynomials in the language: poly and expr, indeterminates,
// the list form, the Expr and IntMod(n) rings, powers and negation through
// the operators, and the operand view.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// Cases run in order in one session, so p from the first row serves the later ones. With an
// explicit list, anything outside it stays in the coefficients, as sin(x) does for [x]; without a
// list, sin(x) becomes an indeterminate itself. The printed form keeps the polynomial's term
// order, while expr(p) yields an ordinary sum in the kernel's own order. In the last row each
// factor is acceptable, but 2^30 + 2^30 = 2^31 is past the exponent limit.
TEST(LangPoly, ConvertsExpressionsAndPrintsTheOperandView) {
    kxlang::expectAll({
        {"p := poly(x^2 + 2*x + 1, [x]);", "poly(x^2 + 2*x + 1, [x])"},
        {"expr(p);", "2*x + x^2 + 1"},
        {"op(p, 2), op(p, 3);", "[x], Expr"},
        {"nops(p);", "3"},
        {"poly(x^2*y + 3*x, [x, y]);", "poly(x^2*y + 3*x, [x, y])"},
        {"poly(x^2*y + 3*x);", "poly(x^2*y + 3*x, [x, y])"},
        {"poly(x + sin(x));", "poly(x + sin(x), [x, sin(x)])"},
        {"poly(x + sin(x), [x]);", "poly(x + sin(x), [x])"},
        {"poly(x^(1/2), [x]);", "poly(x^(1/2), [x])"},
        {"poly(x, [sin(x)]);", "poly(x, [sin(x)])"},
        {"poly(5, [x]);", "poly(5, [x])"},
        {"poly(5, [x, y]);", "poly(5, [x, y])"},
        {"poly(0, [x]);", "poly(0, [x])"},
        {"poly(0.0, [x]);", "poly(0.0, [x])"},
        {"expr(x + 1);", "x + 1"},
        {"poly(a*x + b*x + x^2*c - x^2*c, [x]);", "poly((a + b)*x, [x])"},
        {"poly((x + y)*(x - y), [x, y]);", "poly(x^2 - y^2, [x, y])"},
        {"poly(x^(2^30)*x^(2^30), [x]);", "Error: Exponent overflow [poly]"},
    });
}

// FAIL is a returned value, not an error: the call was well formed but the input has no polynomial
// form. A negative power of a listed indeterminate fails, although x^(1/2) is accepted above as a
// coefficient. The product x*y fails over IntMod(7) because y would have to become a residue.
TEST(LangPoly, NonPolynomialsGiveFail) {
    kxlang::expectAll({
        {"poly(1/x, [x]);", "FAIL"},
        {"poly(x^-2 + 1, [x]);", "FAIL"},
        {"poly(5);", "FAIL"},
        {"poly(\"abc\", [x]);", "FAIL"},
        {"poly(TRUE, [x]);", "FAIL"},
        {"poly(x*y, [x], IntMod(7));", "FAIL"},
    });
}

// Malformed calls raise an error that ends with the name of the built-in in brackets. An explicit
// empty list is an error, whereas poly(5), where no indeterminate can be found, gives FAIL. An
// indeterminate must be neither a number, a sum nor a power, and may not be repeated. The exponent
// 2^31 is rejected here as written, not only when a product reaches it.
TEST(LangPoly, ArgumentErrors) {
    kxlang::expectAll({
        {"poly();", "Error: Wrong number of arguments [poly]"},
        {"poly(x, [x], Expr, 1);", "Error: Wrong number of arguments [poly]"},
        {"poly(x, Expr, 1);", "Error: Illegal argument [poly]"},
        {"poly([[1, 0]]);", "Error: Illegal argument [poly]"},
        {"poly(x, [x, x]);", "Error: Illegal indeterminate [poly]"},
        {"poly(x, [x + 1]);", "Error: Illegal indeterminate [poly]"},
        {"poly(x, [x^2]);", "Error: Illegal indeterminate [poly]"},
        {"poly(x, [1]);", "Error: Illegal indeterminate [poly]"},
        {"poly(x, []);", "Error: No indeterminates [poly]"},
        {"poly(x + 1, [x], IntMod(1));", "Error: Illegal coefficient ring [poly]"},
        {"poly(x, [x], IntMod(-7));", "Error: Illegal coefficient ring [poly]"},
        {"poly(x, [x], IntMod(x));", "Error: Illegal coefficient ring [poly]"},
        {"poly(x, [x], IntMod(7, 2));", "Error: Illegal coefficient ring [poly]"},
        {"poly(x, [x], \"r\");", "Error: Illegal coefficient ring [poly]"},
        {"poly(x^(2^31), [x]);", "Error: Exponent overflow [poly]"},
        {"expr();", "Error: Wrong number of arguments [expr]"},
        {"expr(1, 2);", "Error: Wrong number of arguments [expr]"},
    });
}

// Each entry is [coefficient, exponent], or [coefficient, exponent list] with one exponent per
// indeterminate. Like terms are merged, so 2*x + 3 + 4*x gives 6*x + 3, and zero coefficients
// disappear. Terms are ordered by the first indeterminate first: b*x^2 comes before a*x*y^2
// despite its lower total degree. An exponent list of the wrong length is an illegal argument; one
// of the right length goes on to the integer and overflow checks.
TEST(LangPoly, ListForm) {
    kxlang::expectAll({
        {"poly([[2, 1], [3, 0], [4, 1]], [x]);", "poly(6*x + 3, [x])"},
        {"poly([[a, [1, 2]], [b, [2, 0]]], [x, y]);", "poly(b*x^2 + a*x*y^2, [x, y])"},
        {"poly([], [x]);", "poly(0, [x])"},
        {"poly([[0, 3]], [x]);", "poly(0, [x])"},
        {"poly([[1, [1, 2]]], [x]);", "Error: Illegal argument [poly]"},
        {"poly([[1, -1]], [x]);", "Error: Illegal argument [poly]"},
        {"poly([[1, x]], [x]);", "Error: Illegal argument [poly]"},
        {"poly([[1, 2, 3]], [x]);", "Error: Illegal argument [poly]"},
        {"poly([[1, [1/2]]], [x]);", "Error: Integer expected [poly]"},
        {"poly([[1, [2^40]]], [x]);", "Error: Exponent overflow [poly]"},
    });
}

// Residues are kept symmetric around zero: modulo 5, 7 becomes 2 but 4 becomes -1. Fractions need
// an inverse: 1/3 modulo 7 is 5, shown as -2, while 2 has none modulo 4. For the 100th power, 100
// = 2*49 + 2, so modulo 7 it equals (x^49 + 1)^2*(x + 1)^2; its middle coefficient 4 at x^50
// prints as -3.
TEST(LangPoly, IntModRing) {
    kxlang::expectAll({
        {"poly(x + 1, [x], IntMod(3));", "poly(x + 1, [x], IntMod(3))"},
        {"poly(x + 7, [x], IntMod(5));", "poly(x + 2, [x], IntMod(5))"},
        {"poly(x + 4, [x], IntMod(5));", "poly(x - 1, [x], IntMod(5))"},
        {"expr(poly(x - 1, [x], IntMod(5)));", "x - 1"},
        {"expr(poly(x/3, [x], IntMod(7)));", "-2*x"},
        {"poly(x/2, [x], IntMod(4));", "Error: Modular inverse does not exist"},
        {"poly(x + 2^70, [x], IntMod(2^64));", "poly(x, [x], IntMod(18446744073709551616))"},
        {"poly(5*x, [x], IntMod(5));", "poly(0, [x], IntMod(5))"},
        {"q := poly(x + 1, [x], IntMod(5)): q^5;", "poly(x^5 + 1, [x], IntMod(5))"},
        {"poly(x + 1, [x], IntMod(7))^100;",
         "poly(x^100 + 2*x^99 + x^98 + 2*x^51 - 3*x^50 + 2*x^49 + x^2 + 2*x + 1, [x], "
         "IntMod(7))"},
    });
}

// Changing only the list keeps the ring, and giving only a ring keeps the list. An indeterminate
// dropped from the list moves into the coefficients, which works over Expr but gives FAIL over
// IntMod(3), where y is no residue. Going from IntMod(5) to Expr takes the symmetric
// representative, so -1 stays -1 rather than becoming 4. The float zero must survive a change of
// list as 0.0.
TEST(LangPoly, ChangesOfIndeterminatesAndRing) {
    kxlang::expectAll({
        {"poly(poly(x*y, [x, y]), [y, x]);", "poly(y*x, [y, x])"},
        {"poly(poly(x*y, [x, y]), [x]);", "poly(y*x, [x])"},
        {"poly(poly(x*y, [x, y], IntMod(3)), [x]);", "FAIL"},
        {"poly(poly(x + y, [x, y], IntMod(3)), [z, y, x]);",
         "poly(y + x, [z, y, x], IntMod(3))"},
        {"poly(poly(x - 1, [x], IntMod(5)));", "poly(x - 1, [x], IntMod(5))"},
        {"poly(poly(x - 1, [x], IntMod(5)), Expr);", "poly(x - 1, [x])"},
        {"poly(poly(3*x - 1, [x]), IntMod(2));", "poly(x + 1, [x], IntMod(2))"},
        {"poly(poly(x/2, [x]), IntMod(4));", "Error: Modular inverse does not exist"},
        {"poly(poly(0.0, [x]), [x, y]);", "poly(0.0, [x, y])"},
    });
}

// The zeroth power is the constant one even for the zero polynomial, and a float zero gives a
// float one. The overflow rows all reach the exponent 2*2^30 = 2^31, for single terms and for sums
// alike, and the error names _power because the operator ran, not poly.
TEST(LangPoly, PowersAndNegation) {
    kxlang::expectAll({
        {"p := poly(x + 1, [x]):", ""},
        {"p^3;", "poly(x^3 + 3*x^2 + 3*x + 1, [x])"},
        {"poly(2*x*y, [x, y])^3;", "poly(8*x^3*y^3, [x, y])"},
        {"p^0;", "poly(1, [x])"},
        {"p^1;", "poly(x + 1, [x])"},
        {"poly(0, [x])^0;", "poly(1, [x])"},
        {"poly(0.0, [x])^0;", "poly(1.0, [x])"},
        {"poly(0, [x])^3;", "poly(0, [x])"},
        {"-p;", "poly(- x - 1, [x])"},
        {"-poly(0, [x]);", "poly(0, [x])"},
        {"-poly(x - 1, [x], IntMod(5));", "poly(- x + 1, [x], IntMod(5))"},
        {"poly(x^2, [x])^(2^30);", "Error: Exponent overflow [_power]"},
        {"poly(x^2 + 1, [x])^(2^30);", "Error: Exponent overflow [_power]"},
        // the exponents overflow before the coefficient is raised
        {"poly(2*x^2, [x])^(2^30);", "Error: Exponent overflow [_power]"},
        {"rpoly(3*x^2*y, [x, y])^(2^30);", "Error: Exponent overflow [_power]"},
    });
}

// D models the integers modulo 3, with the residue as operand 1 of each element. Coefficient
// arithmetic goes through the domain's slots: (2*x + 1)^2 = 4*x^2 + 4*x + 1 becomes 1, 1, 1, and
// negating 2 and 1 gives 1 and 2. D::expr is defined just before the first conversion back to
// expressions. The domains E, F and G each lack or break something: E has no "one", F has neither
// "_mult" nor "convert", and G::iszero returns 7 instead of a boolean.
TEST(LangPoly, DomainRing) {
    kxlang::expectAll({
        {"D := newDomain(\"D\"): D::zero := new(D, 0): D::one := new(D, 1):", ""},
        {"D::_plus := proc(a, b) begin new(D, (extop(a, 1) + extop(b, 1)) mod 3) end_proc:",
         ""},
        {"D::_mult := proc(a, b) begin new(D, (extop(a, 1) * extop(b, 1)) mod 3) end_proc:",
         ""},
        {"D::_power := proc(a, k) begin new(D, (extop(a, 1)^k) mod 3) end_proc:", ""},
        {"D::_negate := proc(a) begin new(D, (-extop(a, 1)) mod 3) end_proc:", ""},
        {"D::convert := proc(x) begin if domtype(x) = DOM_INT then new(D, x mod 3) else FAIL "
         "end_if end_proc:",
         ""},
        {"p := poly(2*x + 1, [x], D);", "poly(new(D, 2)*x + new(D, 1), [x], D)"},
        {"p^2;", "poly(new(D, 1)*x^2 + new(D, 1)*x + new(D, 1), [x], D)"},
        {"-p;", "poly(new(D, 1)*x + new(D, 2), [x], D)"},
        {"op(p, 3) = D;", "D = D"},
        {"poly(x*y, [x], D);", "FAIL"},
        {"poly(poly(2*x + 1, [x]), D);", "poly(new(D, 2)*x + new(D, 1), [x], D)"},
        {"D::expr := proc(c) begin extop(c, 1) end_proc:", ""},
        {"expr(p);", "2*x + 1"},
        {"poly(poly(2*x + 1, [x], D), Expr);", "poly(2*x + 1, [x])"},
        {"E := newDomain(\"E\"): E::zero := 0:", ""},
        {"poly(x, [x], E);", "Error: Illegal coefficient ring, \"one\" missing [poly]"},
        {"F := newDomain(\"F\"): F::zero := new(F, 0): F::one := new(F, 1):", ""},
        {"poly(2*x, [x], F);", "Error: Illegal coefficient ring, \"_mult\" missing [poly]"},
        {"poly(x + 1, [x], F);", "Error: Polynomial expected [poly]"},
        {"G := newDomain(\"G\"): G::zero := new(G, 0): G::one := new(G, 1):", ""},
        {"G::convert := proc(x) begin new(G, x) end_proc:", ""},
        {"G::iszero := proc(c) begin 7 end_proc:", ""},
        {"poly(x + 3, [x], G);", "Error: Can't evaluate to boolean [poly]"},
    });
}

// An operator on polynomials over a domain that lacks a slot names itself,
// whichever polynomial built-in ran or failed before it.
TEST(LangPoly, OperatorErrorsNameTheOperator) {
    // Z starts without _plus and _negate. Building q and r still works because their monomials are
    // distinct, so no coefficients have to be added.
    std::vector<kxlang::Case> cases{
        {"Z := newDomain(\"Z7q\"): Z::zero := 0: Z::one := 1: Z::convert := c -> c mod 7:", ""},
        {"Z::_mult := (a, b) -> (a*b) mod 7:", ""},
        {"q := poly(3*x + 5, [x], Z): r := rpoly(3*x*y + 5, [x, y], Z):", ""},
    };
    // Each prefix runs another polynomial built-in first. traperror catches a failure so that the
    // operator after it still runs, and the closing colon keeps the prefix out of the compared
    // output.
    const char* before[] = {"degree(q):", "traperror(evalp(q, x = 1)):", "traperror(icontent(q)):",
                            "traperror(divide(q, q)):", "traperror(poly(x, [x], 7)):"};
    // The order of the rows matters. The first four need _plus to be undefined; the fifth defines
    // it, so from there on the first slot found missing is _negate.
    const kxlang::Case ops[] = {
        {"q + q;", "Error: Illegal coefficient ring, \"_plus\" missing [_plus]"},
        {"r + r;", "Error: Illegal coefficient ring, \"_plus\" missing [_plus]"},
        {"q^2;", "Error: Illegal coefficient ring, \"_plus\" missing [_power]"},
        {"r*r;", "Error: Illegal coefficient ring, \"_plus\" missing [_mult]"},
        {"Z::_plus := (a, b) -> (a + b) mod 7: -q;",
         "Error: Illegal coefficient ring, \"_negate\" missing [_negate]"},
        {"-r;", "Error: Illegal coefficient ring, \"_negate\" missing [_negate]"},
        // a difference adds the negated operand
        {"q - q;", "Error: Illegal coefficient ring, \"_negate\" missing [_negate]"},
        {"1 - r;", "Error: Illegal coefficient ring, \"_negate\" missing [_negate]"},
    };
    for (const char* b : before) {
        // The fifth operator row of the previous round defined _plus, so it must be removed before
        // the rows that expect it to be missing. After the last round it stays defined, and the
        // cases below the loop rely on that.
        cases.push_back({"delete Z::_plus:", ""});
        for (const kxlang::Case& op : ops)
            cases.push_back({b + std::string(" ") + op.input, op.expected});
    }
    // the built-in's own errors after an operator still name the built-in
    cases.push_back({"traperror(-q): pdivide(q, q);",
                     "Error: Illegal coefficient ring, \"_negate\" missing [pdivide]"});
    // divide needs the slot "_divide" and names it
    cases.push_back({"traperror(q^2): divide(q, q);",
                     "Error: Illegal coefficient ring, \"_divide\" missing [divide]"});
    // A slot named "divide" does not count. The function itself is a true division modulo 7, since
    // b^5 is the inverse of a nonzero b: for b = 3, 3^5 = 243 leaves 5, and 3*5 = 15 leaves 1.
    cases.push_back({"Z::divide := (a, b) -> (a*b^5) mod 7: divide(q, q);",
                     "Error: Illegal coefficient ring, \"_divide\" missing [divide]"});
    // Now every slot the division needs is present. Modulo 7, q*q is 2*x^2 + 2*x + 4; dividing by
    // 3*x + 5 gives first 3*x, leaving x + 4, then 5, leaving 0.
    cases.push_back({"Z::_divide := Z::divide: Z::_negate := a -> (-a) mod 7: divide(q*q, q);",
                     "poly(3*x + 5, [x], Z7q), poly(0, [x], Z7q)"});
    kxlang::expectAll(cases);
}

// P::poly receives the element, the indeterminate list and the ring, and its result stands in for
// that operand. A polynomial is added to the rest of the sum, FAIL makes the whole conversion
// FAIL, and anything else, here 7, is an error.
TEST(LangPoly, DomainElementsWithAPolySlot) {
    kxlang::expectAll({
        {"P := newDomain(\"P\"):", ""},
        {"P::poly := proc(e, l, r) begin if extop(e, 1) = 0 then FAIL elif extop(e, 1) = 1 "
         "then poly(x^2, l, r) else 7 end_if end_proc:",
         ""},
        {"poly(x + new(P, 1), [x]);", "poly(x^2 + x, [x])"},
        {"poly(x + new(P, 0), [x]);", "FAIL"},
        {"poly(x + new(P, 2), [x]);", "Error: Returned value has illegal type [poly]"},
    });
}

// A sum converts to what adding its operands one by one gives: held sums
// with like terms that cancel, big and small integers, floats whose
// rounding depends on the order, symbolic coefficients, over Expr and
// IntMod(11).
TEST(LangPoly, SumEqualsItsOperandsAddedOneByOne) {
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may give other values with a different one.
    std::mt19937 rng(7104);
    // Opposite pairs, small and big, make cancellation likely once exponents repeat.
    const std::vector<std::string> exact = {"1", "-1", "2", "-3", "7", "123456789012345678901",
                                            "-123456789012345678901"};
    // Used over Expr only, because z and sin(z) cannot be turned into residues.
    const std::vector<std::string> other = {"1.0e30", "-1.0e30", "0.5", "z", "-z", "sin(z)"};
    std::uniform_int_distribution<int> terms(3, 16), expo(0, 2), pick(0, 99);
    // Floats whose sum depends on the grouping: one by one it is 0.5*x.
    std::vector<std::string> statements = {
        "p := poly(hold(_plus)(1.0e60*x, 0.5*x, -1.0e60*x, 0.5*x), [x]):",
        "q := poly(0, [x]): for t in [1.0e60*x, 0.5*x, -1.0e60*x, 0.5*x] do q := q + poly(t, "
        "[x]) end_for: bool(p = q);"};
    // One label for each pair of statements, in the same order. The fixed float sum above is pair
    // 0, so inputs[i] belongs to statements 2*i and 2*i + 1.
    std::vector<std::string> inputs = {"1.0e60*x, 0.5*x, -1.0e60*x, 0.5*x"};
    for (const char* ring : {"Expr", "IntMod(11)"}) {
        const bool expr = std::string(ring) == "Expr";
        for (int i = 0; i < 30; ++i) {
            // Every third sum over Expr takes some coefficients that are not
            // exact numbers.
            const bool mixed = expr && i % 3 == 0;
            std::string ops;
            const int n = terms(rng);
            for (int t = 0; t < n; ++t) {
                // In a mixed sum about 30 percent of the coefficients come from other; otherwise
                // the second draw picks from exact.
                const std::string c = mixed && pick(rng) < 30 ? other[pick(rng) % other.size()]
                                                              : exact[pick(rng) % exact.size()];
                // No constant terms: a held sum keeps its constant part as
                // written.
                const int a = expo(rng), b = a == 0 ? 1 + expo(rng) % 2 : expo(rng);
                // When a is 0, b is 1 or 2, so x^0*y^0 does not occur. That leaves 8 possible
                // monomials, and a sum of 9 or more terms therefore must contain like terms.
                ops += (t ? ", " : "") + c + "*x^" + std::to_string(a) + "*y^" + std::to_string(b);
            }
            // This tail closes every poly call of the pair, so that both sides use the same
            // indeterminates and ring.
            const std::string in = std::string(", [x, y], ") + ring + ")";
            // Statements stay below the kernel's echo width.
            statements.push_back("p := poly(hold(_plus)(" + ops + ")" + in + ":");
            // hold in the first statement stops the kernel from simplifying the sum before poly
            // sees it. Here the operands are list elements instead, converted singly and added
            // from left to right, starting from the zero polynomial of the same ring.
            statements.push_back("q := poly(0" + in + ": for t in [" + ops + "] do q := q + poly(t" +
                                 in + " end_for: bool(p = q);");
            inputs.push_back(std::string(ring) + ": " + ops);
        }
    }
    const auto out = kxlang::run(statements);
    // A missing output would shift the pairing or make the loop read past the end, so the test
    // stops here.
    ASSERT_EQ(out.size(), statements.size());
    // The odd outputs are the comparisons; the even ones belong to the assignments.
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(out[2 * i + 1], "TRUE") << inputs[i];
}

// expr(poly(e, L)) equals e, and poly(expr(p), L) gives p back, for random
// sums and products of monomials in x and y with exact, big, rational and
// symbolic coefficients (over Expr), and with integer coefficients over
// IntMod(6) (no field) and IntMod(7).
TEST(LangPoly, ExpressionRoundTrip) {
    std::mt19937 rng(7104104);
    // The sum a + 1 needs its parentheses: without them only the 1 would multiply the monomial
    // that follows.
    const std::vector<std::string> coeffs = {"1",   "-1",          "2",         "-3",
                                             "1/2", "-7/3",        "a",         "-b",
                                             "(a + 1)", "sin(z)", "123456789012345678901", "z^(1/2)"};
    std::uniform_int_distribution<int> pickc(0, static_cast<int>(coeffs.size()) - 1),
        expo(0, 3), nterms(1, 4), nfactors(1, 3), small(-20, 20);
    // A sum of a few monomials.
    auto sum = [&](bool exact) {
        std::string s;
        const int k = nterms(rng);
        for (int t = 0; t < k; ++t) {
            // The exact variant uses integers from -20 to 20, zero included. The other list would
            // not do for the residue rings: 1/2 has no inverse modulo 6, and symbols are not
            // residues.
            const std::string c = exact ? std::to_string(small(rng)) : coeffs[pickc(rng)];
            s += (t ? " + " : "") + c + "*x^" + std::to_string(expo(rng)) + "*y^" +
                 std::to_string(expo(rng));
        }
        // The parentheses let the sum serve as a factor of a product.
        return "(" + s + ")";
    };
    // A product of sums, sometimes to a power, plus a sum.
    auto expression = [&](bool exact) {
        std::string e;
        const int f = nfactors(rng);
        for (int i = 0; i < f; ++i) e += (i ? "*" : "") + sum(exact);
        // One time in four the whole product is squared, so with three factors of degree up to 3
        // the exponent of x or y can reach 18.
        if (expo(rng) == 0) e = "(" + e + ")^2";
        return e + " + " + sum(exact);
    };
    std::vector<std::string> statements, inputs;
    for (int i = 0; i < 40; ++i) {
        const std::string e = expression(false);
        statements.push_back("E := " + e + ":");
        // E may be an unexpanded product while expr(p) is a sum of terms, so the difference is
        // expanded before it is compared with 0. The second check needs no expansion, as both
        // sides are polynomials.
        statements.push_back("p := poly(E, [x, y]): bool(expand(expr(p) - E) = 0), "
                             "bool(poly(expr(p), [x, y]) = p);");
        inputs.push_back("Expr: " + e);
    }
    // Modulo 6 nonzero coefficients can multiply to zero, as 2*3 does, so terms may vanish inside
    // a product; modulo 7 that cannot happen.
    for (const char* ring : {"IntMod(6)", "IntMod(7)"}) {
        for (int i = 0; i < 20; ++i) {
            const std::string e = expression(true);
            statements.push_back("E := " + e + ":");
            // Here expr(p) need not equal E, since its coefficients are reduced: 5*x over
            // IntMod(6) comes back as -x. The second check therefore compares polynomials:
            // converting the product directly must match expanding it over the integers first and
            // reducing afterwards.
            statements.push_back(std::string("R := ") + ring + ": p := poly(E, [x, y], R): " +
                                 "bool(poly(expr(p), [x, y], R) = p), " +
                                 "bool(p = poly(expand(E), [x, y], R));");
            inputs.push_back(std::string(ring) + ": " + e);
        }
    }
    const auto out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    // Each input has an assignment to E followed by a statement with two comparisons, hence the
    // odd index and the two values.
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(out[2 * i + 1], "TRUE, TRUE") << inputs[i];
}

}  // namespace
