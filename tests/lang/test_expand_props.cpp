// Seeded random expressions against the identities of expand: the result
// is idempotent, agrees with the expression at random integer points, the
// expansion of a product equals the expansion of the product of the
// expansions, and a power of a sum with a negative exponent is the
// reciprocal of the expanded power, in normal form. Failures collect the
// inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

TEST(LangExpandProps, NegativePowersOfMonomialSumsAreInNormalForm) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        // (-1/(...))*(-1) before
        {"expand((2*x - y)^(-3));", "1/(6*x*y^2 - 12*x^2*y + 8*x^3 - y^3)"},
        {"type(expand((2*x - y)^(-3)));", "\"_power\""},
        {"expand(z*(3*x - y)^(-3));", "z/(9*x*y^2 - 27*x^2*y + 27*x^3 - y^3)"},
        {"bool(expand((2*x - y)^(-3)) = 1/expand((2*x - y)^3));", "TRUE"},
    });
}

// A power of a monomial sum inside a call or an operator that the
// expansion does not evaluate again: the final evaluation settles it, as
// for other sums.
TEST(LangExpandProps, PowersOfMonomialSumsInsideCallsAreEvaluatedAtTheEnd) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"expand(f((a + b)^2) - f(a^2 + 2*a*b + b^2));", "0"},
        {"expand(hold(_subtract)((a + b)^2, (a - b)^2));", "4*a*b"},
        {"expand(hold(_subtract)((a + sin(b))^2, (a - sin(b))^2));", "4*a*sin(b)"},
        {"expand([g((x + 1)^2) = g(x^2 + 2*x + 1)]);", "[g(2*x + x^2 + 1) = g(2*x + x^2 + 1)]"},
        {"bool(expand(g((x + 1)^3)) = g(expand((x + 1)^3)));", "TRUE"},
    });
}

// A product with an empty sum, a conjunction with an empty disjunction
// and an intersection with an empty union, on either side of a long one.
TEST(LangExpandProps, EmptySumsInProducts) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE: S := _plus(x^i $ i = 1..5000):", ""},
        {"expand(hold(_mult)(hold(_plus)(), S)), expand(hold(_mult)(S, hold(_plus)(), y));",
         "0, 0"},
        {"expand(hold(_mult)(hold(_plus)(), a + b, c + d));", "0"},
        {"eval(expand(hold(_and)(hold(_or)(), a or b))), "
         "eval(expand(hold(_and)(a or b, hold(_or)())));",
         "FALSE, FALSE"},
        {"eval(expand(hold(_intersect)(hold(_union)(), A union B)));", "{}"},
    });
}

TEST(LangExpandProps, IdentitiesOfRandomExpressions) {
    kxlang::expectNoneBad(
        {
            {"PRETTYPRINT := FALSE: bad := []: s := 7:", ""},
            kxlang::kRandomDefinition,
            // Sums, products and small powers over x, y, z and integers.
            {"gen := proc(d) local k, a, b; begin k := rnd(if d = 0 then 4 else 9 end_if); "
             "if k = 0 then return(x) end_if; if k = 1 then return(y) end_if; "
             "if k = 2 then return(z) end_if; if k = 3 then return(rnd(7) - 3) end_if; "
             "a := gen(d - 1); b := gen(d - 1); if k < 6 then return(a + b) end_if; "
             "if k < 8 then return(a*b) end_if; a^(rnd(4)) end_proc:",
             ""},
            // Sums of monomials with coefficients up to and beyond a word.
            {"mono := proc() local m, v; begin "
             "m := [1, -1, 2, -3, 5, 2^31 - 1, -2^31, 2^31, 3^20, 1/2, -2/3][1 + rnd(11)]; "
             "for v in [x, y, z, w] do if rnd(3) = 0 then m := m*v^(1 + rnd(3)) end_if end_for; "
             "m end_proc:",
             ""},
            {"at := proc(e) begin subs(e, [x = p, y = q, z = r, w = u]) end_proc:", ""},
        },
        {"for t from 1 to 200 do e := gen(4); f := gen(3); E := expand(e); F := expand(f); "
         "P := expand(e*f); p := rnd(11) - 5; q := rnd(11) - 5; r := rnd(11) - 5; u := 0; "
         "if expand(E) <> E or at(P) <> at(e*f) or expand(E*F) <> P or expand(P - E*F) <> 0 "
         "then bad := bad . [[e, f]] end_if end_for:",
         "for t from 1 to 150 do S := _plus(mono() $ i = 1..(2 + rnd(3))); k := 1 + rnd(7); "
         "if type(S) <> \"_plus\" then next end_if; "
         "p := rnd(7) - 3; q := rnd(7) - 3; r := rnd(7) - 3; u := rnd(5) - 2; "
         "A := expand(S^k); "
         "if A <> expand(expand(S^(k - 1))*S) or at(A) <> at(S)^k or "
         "subs(expand(subs(S, w = sin(w))^k), sin(w) = w) <> A or "
         "[op(expand(S^(-k)))] <> [op(1/A)] then bad := bad . [[S, k]] end_if end_for:"});
}

}  // namespace
