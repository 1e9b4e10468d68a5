// Content, norms, evaluation, differentiation, coefficient mapping and
// balanced-digit polynomials in the language, and the division identity on
// random polynomials.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// The content of 1/2 and 1/3 is gcd(1, 1)/lcm(2, 3) = 1/6, and it stays positive for negative
// coefficients. The default norm is the largest absolute coefficient, 4; norm 1 is the sum 3 + 4 =
// 7; norm 2 is the root of 9 + 16 and comes out as a float.
TEST(LangPolyEval, ContentAndNorm) {
    kxlang::expectAll({
        {"icontent(poly(x/2 + 1/3, [x]));", "1/6"},
        {"icontent(6*x + 9);", "3"},
        {"icontent(poly(-4*x - 6, [x]));", "2"},
        {"icontent(poly(0, [x]));", "0"},
        // the zero polynomial has no coefficients to test, whatever its zero
        {"icontent(poly(0.0, [x])), icontent(rpoly(0.0)), icontent(0.0);", "0, 0, 0"},
        {"icontent(poly(a*x + 1, [x]));", "Error: Illegal argument [icontent]"},
        {"icontent(poly(x, [x]), 2);", "Error: Wrong number of arguments [icontent]"},
        {"norm(poly(3*x - 4, [x])), norm(poly(3*x - 4, [x]), 1);", "4, 7"},
        {"norm(poly(3*x - 4, [x]), 2);", "5.0"},
        {"norm(poly(0, [x]));", "0"},
        {"norm(poly(x, [x], IntMod(5)));", "Error: Illegal argument [norm]"},
        {"norm(poly(x, [x]), a);", "Error: Illegal argument [norm]"},
    });
}

// Replacing some indeterminates leaves a polynomial in the rest, replacing all of them leaves a
// bare value. An equation for an indeterminate the polynomial lacks changes nothing. Modulo 7 the
// value 1 + 5 = 6 appears as -1. A stray 7 after a valid equation is accepted, but a 3 in place of
// the equation is an error.
TEST(LangPolyEval, Evalp) {
    kxlang::expectAll({
        {"evalp(poly(x^2 + 1, [x]), x = 3);", "10"},
        {"evalp(poly(x^2 + y, [x, y]), x = 2);", "poly(y + 4, [y])"},
        {"evalp(poly(x^2 + y, [x, y]), [x = 2, y = 1]);", "5"},
        {"evalp(poly(x^2 + 1, [x]), z = 3);", "poly(x^2 + 1, [x])"},
        {"evalp(poly(x^3 + 2*x, [x]), x = 0.0);", "0.0"},
        {"evalp(poly(x + 5, [x], IntMod(7)), x = 1);", "-1"},
        {"evalp(poly(x^2 + 1, [x]), x = 3, 7);", "10"},
        {"evalp(poly(x, [x]));", "Error: Wrong number of arguments [evalp]"},
        {"evalp(poly(x, [x]), 3);", "Error: Illegal argument [evalp]"},
    });
}

// An expression takes its substitutions as equations or as one list of
// them at the end, with or without its indeterminates before them.
TEST(LangPolyEval, EvalpOfExpressions) {
    // The content of a list decides its role: [x = 2] holds substitutions, [x, y] names
    // indeterminates. That is why [x, y] on its own counts as a missing argument.
    kxlang::expectAll({
        {"evalp(x^2 + y, x = 2);", "y + 4"},
        {"evalp(x^2 + y, [x = 2]);", "y + 4"},
        {"evalp(x^2 + y, [x = 2, y = 1]);", "5"},
        {"evalp(y^2 + x, [y, x], [x = 2]);", "y^2 + 2"},
        {"evalp(x^2 + y, [x, y], x = 2);", "y + 4"},
        {"evalp(x^2 + y, [x, y]);", "Error: Wrong number of arguments [evalp]"},
        {"evalp(x^2 + 1, [x = 0.0]);", "1.0"},
    });
}

// The list holds positions of indeterminates, counted from 1: [2] differentiates by y. The empty
// list returns the polynomial unchanged, a position past the last gives zero, and 0 is an error.
// Without a list there must be a single indeterminate. Modulo 5 the derivative 5*x^4 vanishes.
TEST(LangPolyEval, Dpoly) {
    kxlang::expectAll({
        {"Dpoly(poly(x^3, [x]));", "poly(3*x^2, [x])"},
        {"Dpoly([2], poly(x*y^2, [x, y]));", "poly(2*x*y, [x, y])"},
        {"Dpoly([3], poly(x*y, [x, y]));", "poly(0, [x, y])"},
        {"Dpoly([], poly(x*y, [x, y]));", "poly(x*y, [x, y])"},
        {"Dpoly([0], poly(x*y, [x, y]));", "Error: Illegal argument [Dpoly]"},
        {"Dpoly(poly(x*y, [x, y]));", "Error: Illegal argument [Dpoly]"},
        {"Dpoly(poly(x^5, [x], IntMod(5)));", "poly(0, [x], IntMod(5))"},
        {"Dpoly();", "Error: Wrong number of arguments [Dpoly]"},
    });
}

// The variable may sit in the coefficients, as a does, or inside an indeterminate: for sin(x) the
// chain rule applies and the result stays a polynomial in sin(x).
TEST(LangPolyEval, Diff) {
    kxlang::expectAll({
        {"diff(poly(x^2*y, [x, y]), x);", "poly(2*x*y, [x, y])"},
        {"diff(poly(a*x^2, [x]), a);", "poly(x^2, [x])"},
        {"bool(diff(poly(a*x^2 + 1, [x]), x) = poly(2*a*x, [x]));", "TRUE"},
        {"diff(poly(x^3, [x], IntMod(3)), x);", "poly(0, [x], IntMod(3))"},
        {"bool(diff(poly(sin(x)^2, [sin(x)]), x) = poly(diff(sin(x)^2, x), [sin(x)]));", "TRUE"},
    });
}

// Digits are balanced around zero: 17 = 2*10 - 3 gives 2*x - 3, and -17 gives the negated digits.
// For a polynomial argument the new indeterminate goes in front, so 12*y becomes (x + 2)*y over
// [x, y], and it must not already be one of the polynomial's own. A mapped value outside the
// coefficient ring gives FAIL.
TEST(LangPolyEval, MapcoeffsAndGenpoly) {
    kxlang::expectAll({
        {"mapcoeffs(poly(2*x + 4, [x]), _invert);", "poly(1/2*x + 1/4, [x])"},
        {"mapcoeffs(poly(2*x + 4, [x]), _plus, 1);", "poly(3*x + 5, [x])"},
        {"mapcoeffs(poly(2*x + 4, [x], IntMod(7)), y -> a);", "FAIL"},
        {"mapcoeffs(poly(x, [x]));", "Error: Wrong number of arguments [mapcoeffs]"},
        // a function that gives no value is no coefficient, not even over
        // Expr, where everything else is one
        {"mapcoeffs(poly(2*x + 4, [x]), c -> null());", "Error: Illegal argument [mapcoeffs]"},
        {"mapcoeffs(rpoly(x*y + 2, [x, y]), c -> if c = 1 then c else null() end_if);",
         "Error: Illegal argument [mapcoeffs]"},
        {"poly2list(genpoly(17, 10, x));", "[[2, 1], [-3, 0]]"},
        {"genpoly(-17, 10, x);", "poly(- 2*x + 3, [x])"},
        {"genpoly(7, 2, x);", "poly(x^2 + x + 1, [x])"},
        {"genpoly(0, 10, x);", "poly(0, [x])"},
        {"genpoly(5, 1, x);", "Error: Illegal argument [genpoly]"},
        {"genpoly(poly(12*y, [y]), 10, x);", "poly(x*y + 2*y, [x, y])"},
        {"genpoly(poly(12*y, [y]), 10, y);", "Error: Illegal indeterminate [genpoly]"},
        {"genpoly(poly(a*y, [y]), 10, x);", "Error: Illegal argument [genpoly]"},
        {"genpoly(5, 10);", "Error: Wrong number of arguments [genpoly]"},
        {"genpoly(5, 10, 3);", "Error: Illegal indeterminate [genpoly]"},
    });
}

// q*b + r = a and deg r < deg b for random a and b over Expr and IntMod(7).
TEST(LangPolyEval, DivideIdentity) {
    // The fixed seed repeats the same polynomials on each run with the same library.
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> coef(-9, 9), deg(1, 5);
    auto random_poly = [&](int d) {
        std::string s;
        for (int e = d; e >= 0; --e) {
            int c = coef(rng);
            // A zero draw for the top coefficient becomes 1, so over Expr the polynomial really
            // has degree d.
            if (e == d && c == 0) c = 1;
            s += (s.empty() ? "" : " + ") + std::string("(") + std::to_string(c) + ")*x^" +
                 std::to_string(e);
        }
        return s;
    };
    std::vector<std::string> statements, inputs;
    for (const char* ring : {"Expr", "IntMod(7)"}) {
        for (int i = 0; i < 20; ++i) {
            // The degree of a runs from 3 to 7 and that of b from 1 to 5, so a dividend of lower
            // degree than the divisor can occur.
            const std::string a = random_poly(deg(rng) + 2), b = random_poly(deg(rng));
            statements.push_back("a := poly(" + a + ", [x], " + ring + "): b := poly(" + b +
                                 ", [x], " + ring + "): qr := [divide(a, b)]:");
            // The zero test is needed because the zero polynomial reports degree 0, which is not
            // below the degree of a constant b, such as 7*x + 3 modulo 7.
            statements.push_back(
                "bool(qr[1]*b + qr[2] = a), bool(degree(qr[2]) < degree(b) or iszero(qr[2]));");
            inputs.push_back(std::string(ring) + ": a = " + a + ", b = " + b);
        }
    }
    const auto out = kxlang::run(statements);
    // Each input pushed two statements, the silent setup and the check, so the check for input i
    // is at 2*i + 1. A short result has to stop here before that index is read.
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(out[2 * i + 1], "TRUE, TRUE") << inputs[i];
}

// p^k = p*p*...*p for random integer polynomials in x, y, z, with
// coefficients up to 2^40 so that some powers leave 128 bits.
TEST(LangPolyEval, PowerEqualsRepeatedProduct) {
    std::mt19937 rng(7301);
    std::uniform_int_distribution<int> terms(2, 5), expo(0, 3), pow(2, 7), big(0, 4);
    std::uniform_int_distribution<long> coef(-50, 50);
    std::vector<std::string> statements, inputs;
    for (int i = 0; i < 40; ++i) {
        std::string s;
        const int n = terms(rng);
        for (int t = 0; t < n; ++t) {
            long c = coef(rng);
            if (c == 0) c = 1;
            // About one coefficient in five is scaled by 2^40. With c = 50 that is roughly 2^45.6,
            // and its cube is already near 2^137.
            std::string m = "(" + std::to_string(c) + (big(rng) == 0 ? "*2^40" : "") + ")";
            for (const char* v : {"x", "y", "z"}) m += "*" + std::string(v) + "^" + std::to_string(expo(rng));
            s += (t ? " + " : "") + m;
        }
        const int k = pow(rng);
        std::string product = "p";
        // The loop appends k - 1 factors to the first p: k = 3 gives p*p*p.
        for (int j = 1; j < k; ++j) product += "*p";
        // Definition and check share one string, so here output i belongs to input i directly.
        statements.push_back("p := poly(" + s + ", [x, y, z]): bool(p^" + std::to_string(k) + " = " +
                             product + ");");
        inputs.push_back("(" + s + ")^" + std::to_string(k));
    }
    const auto out = kxlang::run(statements);
    ASSERT_EQ(out.size(), statements.size());
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(out[i], "TRUE") << inputs[i];
}

}  // namespace

