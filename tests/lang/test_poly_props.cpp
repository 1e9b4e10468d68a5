// Seeded random properties of polynomials with many terms: conversions and
// evaluations that put the terms of a large polynomial into a new order
// agree with the same work done by a slower route. Each loop collects the
// inputs that break the property, so a failure prints them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kalix_session.h"

namespace {

// A 64-bit linear congruential generator in the language and random
// polynomials: rc() a coefficient (ri() an integer one), rp(n, d, c) up to
// n terms in x, y, z of degree up to d in each with coefficients by c.
const std::vector<kxlang::Case> kSetup = {
    kxlang::kRandomDefinition,
    {"rc := proc() begin case rnd(6) of 0 do (rnd(21) - 10)/(1 + rnd(6)); break; of 1 do "
     "2^70 - rnd(99); break; otherwise rnd(41) - 20 end_case end_proc:",
     ""},
    {"ri := () -> rnd(41) - 20:", ""},
    {"rp := proc(n, d, c) local j; begin _plus(c()*x^rnd(d + 1)*y^rnd(d + 1)*z^rnd(d + 1) "
     "$ j = 1..n) end_proc:",
     ""},
    {"bad := []:", ""},
};

void expectNoneBad(unsigned seed, const std::vector<std::string>& loop) {
    kxlang::expectNoneBad(kSetup, seed, loop);
}

// poly(p, L) over a ring whose elements hold no indeterminates moves the
// exponents to the new positions; it agrees with the conversion through
// the expression, also for lists that drop an unused indeterminate or add
// new ones, and gives FAIL when a dropped one occurs.
TEST(LangPolyProps, NewIndeterminateListKeepsTheTerms) {
    expectNoneBad(7104, {
        "Ls := [[x, y, z], [z, y, x], [y, z, x], [w, x, z, y], [x, w, y, z, v], [y, x]]:",
        "for i from 1 to 60 do n := 1 + rnd(2^rnd(9)); m := 2 + rnd(12); "
        "e := rp(n, rnd(2)*50 + 3, ri); p := poly(e, [x, y, z], IntMod(m)); "
        "for L in Ls do q := poly(p, L); "
        "if q <> poly(expr(p), L, IntMod(m)) or (q <> FAIL and poly(q, [x, y, z]) <> p) then "
        "bad := append(bad, [m, e, L]) end_if end_for end_for:",
    });
}

// genpoly(p, b, w) holds the balanced base-b digits of p's coefficients:
// evaluated at w = b it is p again, and every digit d has |d| <= b/2.
TEST(LangPolyProps, GenpolyOfAPolynomialEvaluatesBack) {
    expectNoneBad(507, {
        "for i from 1 to 40 do n := 1 + rnd(2^rnd(10)); bs := [2, 3, 10, 16, 2^31 - 1, 2^40]"
        "[1 + rnd(6)]; e := rp(n, 3 + rnd(2)*40, () -> (rnd(2^rnd(80)) - 2^rnd(60))); "
        "p := poly(e, [x, y, z]); g := genpoly(p, bs, w); "
        "if evalp(g, w = bs) <> p or op(g, 2) <> [w, x, y, z] or "
        "map({coeff(g)}, d -> bool(abs(d) <= bs/2)) minus {TRUE} <> {} then "
        "bad := append(bad, [bs, e]) end_if end_for:",
    });
}

// evalp of one of several indeterminates agrees with substituting into the
// expression, for exact, symbolic and float values, over Expr and IntMod.
TEST(LangPolyProps, EvalpOfOneIndeterminateAgreesWithSubs) {
    expectNoneBad(505, {
        "vs := [0, 1, -2, 3/4, 2^65, a, a + 1, 0.5]:",
        "for i from 1 to 40 do n := 1 + rnd(2^rnd(10)); d := 2 + rnd(2)*40; "
        "e := rp(n, d, rc); L := [x, y, z]; v := vs[1 + rnd(8)]; u := L[1 + rnd(3)]; "
        "q := evalp(poly(e, L), u = v); M := select(L, _unequal, u); "
        "if q <> poly(subs(e, u = v), M) then bad := append(bad, [u = v, e]) end_if; "
        "if domtype(v) = DOM_INT then m := 2 + rnd(12); f := rp(n, d, ri); "
        "if evalp(poly(f, L, IntMod(m)), u = v) <> poly(subs(f, u = v), M, IntMod(m)) then "
        "bad := append(bad, [m, u = v, f]) end_if end_if end_for:",
    });
}

// A polynomial taken to indeterminates that leave some of its own in the
// coefficients gets those coefficients in normal form, so that they cancel
// against the same polynomial read from the expression; the identifiers in
// them are not evaluated again.
TEST(LangPolyProps, CoefficientsFromANewListAreNormal) {
    kxlang::expectAll({
        {"p := poly(poly(12*x*y*z + 3*y^2, [y, z]), [y]): p - poly(12*x*y*z + 3*y^2, [y]);",
         "poly(0, [y])"},
        {"bool(p = poly(12*x*y*z + 3*y^2, [y]));", "TRUE"},
        {"poly(poly(12*x*w + 1, [x, w]), [y]) - poly(12*x*w + 1, [y]);", "poly(0, [y])"},
        {"poly(rpoly(12*x*w + 1, [y, z]), [y, z]) - poly(12*x*w + 1, [y, z]);",
         "poly(0, [y, z])"},
        {"poly(rpoly(12*x*w*y + y, [y, z]), [y]) - poly(12*x*w*y + y, [y]);", "poly(0, [y])"},
        {"q := poly(a*x*y + b, [x, y]): r := rpoly(a + x, [x]): a := 5:", ""},
        {"poly(q, [x]), poly(r, [y]);", "poly(a*y*x + b, [x]), poly(a + x, [y])"},
    });
}

// Recursive and distributed polynomials convert into each other and into
// new variable orders as the expression does.
TEST(LangPolyProps, RecursiveAndDistributedFormsAgree) {
    expectNoneBad(7105, {
        "Ls := [[x, y, z], [z, x, y], [y, z], [w, y, x, z]]:",
        "for i from 1 to 40 do n := 1 + rnd(2^rnd(10)); d := 2 + rnd(2)*30; "
        "e := rp(n, d, rc); L := Ls[1 + rnd(4)]; K := Ls[1 + rnd(4)]; r := rpoly(e, L); "
        "if poly(r, K) <> poly(e, K) or rpoly(poly(e, K), L) <> r or rpoly(r, K) <> rpoly(e, K) "
        "then bad := append(bad, [L, K, e]) end_if; "
        "m := 2 + rnd(12); f := rp(n, d, ri); r := rpoly(f, L, IntMod(m)); "
        "if K = [y, z] then K := [x, y, z] end_if; "
        "if poly(r, K, IntMod(m)) <> poly(f, K, IntMod(m)) or "
        "rpoly(poly(f, K, IntMod(m)), L) <> r or rpoly(r, K) <> rpoly(f, K, IntMod(m)) then "
        "bad := append(bad, [m, L, K, f]) end_if end_for:",
    });
}

// q*b + r = a with deg r < deg b for divide, m*a = q*b + r for pdivide,
// and the exact quotient of a product, in one and several indeterminates,
// over Expr, IntMod(n) with prime and composite n and as recursive
// polynomials, with quotients of up to a few hundred terms.
TEST(LangPolyProps, DivisionIdentities) {
    expectNoneBad(7120, {
        "u := proc(n, d, c) local j; begin _plus(c()*x^rnd(d + 1) $ j = 1..n) end_proc:",
        "chk := proc(a, b) local q, r, m; begin if iszero(b) then return() end_if; "
        "[q, r] := [divide(a, b)]; if q = FAIL then return() end_if; "
        "if q*b + r <> a or (not iszero(r) and degree(r) >= degree(b)) or "
        "divide(a, b, Quo) <> q or divide(a, b, Rem) <> r then bad := append(bad, [divide, a, b]) "
        "end_if; [m, q, r] := [pdivide(a, b)]; "
        "if multcoeffs(a, m) <> q*b + r or pdivide(a, b, Quo) <> q or pdivide(a, b, Rem) <> r "
        "then bad := append(bad, [pdivide, a, b]) end_if; "
        "if divide(a*b, b, Exact) <> a then bad := append(bad, [Exact, a, b]) end_if end_proc:",
        "for i from 1 to 30 do d := 1 + rnd(2^rnd(9)); "
        "a := poly(u(1 + rnd(2^rnd(6)), d + rnd(50), rc) + x^(d + 200), [x]); "
        "b := poly(u(1 + rnd(4), d, rc) + x^d, [x]); chk(a, b); chk(a, multcoeffs(b, 3)); "
        "m := [2, 3, 7, 4, 6, 12][1 + rnd(6)]; "
        "chk(poly(expr(a)*60, [x], IntMod(m)), poly(expr(b)*60 + x^d, [x], IntMod(m))); "
        "e := rp(1 + rnd(2^rnd(5)), 3, ri); f := rp(1 + rnd(4), 2, ri); "
        "p := poly(e, [x, y, z]); q := poly(f, [x, y, z]); "
        "if not iszero(q) and divide(p*q, q, Exact) <> p then bad := append(bad, [Exact, e, f]) "
        "end_if; "
        "ra := rpoly(e, [x, y, z]); rb := rpoly(f, [x, y, z]); "
        "if not iszero(rb) and divide(ra*rb, rb, Exact) <> ra then "
        "bad := append(bad, [rpoly, e, f]) end_if end_for:",
    });
}

}  // namespace
