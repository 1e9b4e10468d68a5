// Seeded random expressions in x and y built from rationals, sums,
// products and integer powers, each with its derivative by x built by the
// rules alongside; diff is compared with it and with the product,
// quotient and chain rules, mixed and repeated derivatives, at random
// rational points (exact arithmetic). Failures collect the inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

std::vector<kxlang::Case> setup(unsigned seed) {
    return {
        {"PRETTYPRINT := FALSE: bad := []: ok := 0: s := " + std::to_string(seed) + ":", ""},
        kxlang::kRandomDefinition,
        // gen(d): [e, de/dx] for a random e of depth d.
        {"gen := proc(d) local k, a, b, e; begin k := rnd(if d = 0 then 3 else 8 end_if); "
         "if k = 0 then return([x, 1]) end_if; if k = 1 then return([y, 0]) end_if; "
         "if k = 2 then return([(rnd(7) - 3)/(1 + rnd(3)), 0]) end_if; "
         "a := gen(d - 1); b := gen(d - 1); "
         "if k < 5 then return([a[1] + b[1], a[2] + b[2]]) end_if; "
         "if k < 7 then return([a[1]*b[1], a[2]*b[1] + a[1]*b[2]]) end_if; "
         "e := rnd(7) - 3; [a[1]^e, e*a[1]^(e - 1)*a[2]] end_proc:",
         ""},
        // Both sides at the point (p, q); a point where one is undefined is
        // skipped.
        {"chk := proc(nm, u, v) local a, b; begin "
         "if traperror((a := subs(u, [x = p, y = q]))) <> 0 or "
         "traperror((b := subs(v, [x = p, y = q]))) <> 0 then return() end_if; "
         "ok := ok + 1; if a <> b then bad := bad . [[nm, F, G, p, q, a, b]] end_if end_proc:",
         ""},
    };
}

TEST(LangDiffProps, RulesHoldAtRandomRationalPoints) {
    std::vector<kxlang::Case> cases = setup(5);
    for (const char* line : {
             "for t from 1 to 300 do "
             "if traperror((f := gen(3))) <> 0 or traperror((g := gen(2))) <> 0 then next end_if; "
             "p := (rnd(9) - 4)/(1 + rnd(4)); q := (rnd(9) - 4)/(1 + rnd(4)); "
             "F := f[1]; G := g[1]; dF := diff(F, x); dG := diff(G, x); "
             "chk(model, dF, f[2]); chk(product, diff(F*G, x), dF*G + F*dG); "
             "if traperror((u := diff(F/G, x); v := (dF*G - F*dG)/G^2)) = 0 then "
             "chk(quotient, u, v) end_if; "
             "if traperror((u := diff(subs(F, x = G), x); v := subs(dF, x = G)*dG)) = 0 then "
             "chk(chain, u, v) end_if; "
             "chk(mixed, diff(F, x, y), diff(F, y, x)); chk(second, diff(F, x, x), diff(dF, x)) "
             "end_for:",
         })
        cases.push_back({line, ""});
    // Most checks reach a point where both sides are defined.
    cases.push_back({"bool(ok > 1000), bad;", "TRUE, []"});
    kxlang::expectAll(cases);
}

// With unknown functions of subexpressions the mixed derivatives agree
// once expanded.
TEST(LangDiffProps, MixedDerivativesOfUnknownFunctionsAgree) {
    std::vector<kxlang::Case> cases = setup(11);
    cases.push_back(
        {"gf := proc(d) local k, a, b; begin k := rnd(if d = 0 then 3 else 10 end_if); "
         "if k = 0 then return(x) end_if; if k = 1 then return(y) end_if; "
         "if k = 2 then return((rnd(7) - 3)/(1 + rnd(3))) end_if; a := gf(d - 1); b := gf(d - 1); "
         "if k < 5 then return(a + b) end_if; if k < 7 then return(a*b) end_if; "
         "if k = 7 then return(U(a)) end_if; if k = 8 then return(V(a, b)) end_if; "
         "a^(rnd(5) - 2) end_proc:",
         ""});
    cases.push_back({"for t from 1 to 200 do if traperror((e := gf(3))) <> 0 then next end_if; "
                     "r := expand(diff(e, x, y) - diff(e, y, x)); "
                     "if r <> 0 then bad := bad . [[e, r]] end_if end_for:",
                     ""});
    cases.push_back({"bad;", "[]"});
    kxlang::expectAll(cases);
}

// Derivatives of products nested around themselves (every level shares the
// one below) agree with the derivatives of their expanded forms, and
// functions of a shared subterm follow the chain rule.
TEST(LangDiffProps, SharedSubtermsGiveTheSameDerivatives) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE: bad := []:", ""},
        {"nest := proc(n, a) local p, i; begin p := x; for i from 1 to n do p := p*(p + a) end_for; p end_proc:",
         ""},
        {"for n from 1 to 5 do for a in [1, y, -2/3] do p := nest(n, a): "
         "if expand(diff(p, x) - diff(expand(p), x)) <> 0 then bad := bad . [[n, a]] end_if "
         "end_for end_for:",
         ""},
        {"bad;", "[]"},
        {"q := x*y: q := U(q)*V(q) + q^2: diff(q, x);",
         "2*x*y^2 + y*U(x*y)*D(V)(x*y) + y*V(x*y)*D(U)(x*y)"},
        {"diff(nest(3, 1), x, y);", "0"},
    });
}

}  // namespace
