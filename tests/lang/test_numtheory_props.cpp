// Seeded random properties of the integer built-ins: each run collects the
// inputs that break an identity, so a failure prints them.
#include <gtest/gtest.h>

#include <utility>

#include "kalix_session.h"

namespace {

// A 64-bit linear congruential generator in the language, and integers of
// up to d words of 40 bits.
const std::vector<kxlang::Case> kSetup = {
    {"PRETTYPRINT := FALSE:", ""},
    kxlang::kRandomDefinition,
    {"big := proc(d) local x, j; begin x := 0; for j from 1 to d do x := x*2^40 + rnd(2^40) "
     "end_for; x end_proc:",
     ""},
    {"bad := []:", ""},
};

void expectNoneBad(unsigned seed, const std::vector<std::string>& loop) {
    kxlang::expectNoneBad(kSetup, seed, loop);
}

TEST(LangNumtheoryProps, IgcdexIlcmPowermodIsqrt) {
    expectNoneBad(777, {
        "chk := proc(a, b, m, e) local r, n, q; begin r := [igcdex(a, b)]; "
        "if r[1] <> r[2]*a + r[3]*b or r[1] < 0 or r[1] <> igcd(a, b) then "
        "bad := append(bad, [igcdex, a, b]) end_if; "
        "if ilcm(a, b)*igcd(a, b) <> abs(a*b) then bad := append(bad, [ilcm, a, b]) end_if; "
        "if powermod(a, e, m) <> (a^e mod m) then bad := append(bad, [powermod, a, e, m]) "
        "end_if end_proc:",
        "for i from 1 to 150 do a := big(rnd(4)) * (-1)^rnd(2); n := abs(a); q := isqrt(n); "
        "if q^2 > n or (q + 1)^2 <= n then bad := append(bad, [isqrt, n]) end_if; "
        "chk(a, big(rnd(4)) * (-1)^rnd(2), 2 + big(rnd(3)), rnd(2^rnd(14))) end_for:",
    });
}

TEST(LangNumtheoryProps, IfactorAndDigitTexts) {
    expectNoneBad(4242, {
        "for i from 1 to 120 do "
        "n := (1 + big(rnd(3))) * (-1)^rnd(2); f := ifactor(n); pr := f[1]; "
        "for j from 2 to nops(f) step 2 do pr := pr * f[j]^f[j+1]; "
        "if not isprime(f[j]) then bad := append(bad, [ifactor, n]) end_if end_for; "
        "if pr <> n then bad := append(bad, [ifactor, n]) end_if; "
        "a := big(rnd(8)) * (-1)^rnd(2); bs := 2 + rnd(35); "
        "if text2int(int2text(a, bs), bs) <> a then bad := append(bad, [int2text, a, bs]) "
        "end_if "
        "end_for:",
    });
}

// T is unimodular and M*T is what All gives, for matrices of one to four
// rows and columns, some with dependent columns.
TEST(LangNumtheoryProps, Lllint) {
    expectNoneBad(31, {
        "mm := proc(A, B) local i, j, k, r, row; begin r := []; for i from 1 to nops(A) do "
        "row := []; for j from 1 to nops(B[1]) do "
        "row := append(row, _plus(A[i][k]*B[k][j] $ k = 1..nops(B))) end_for; "
        "r := append(r, row) end_for; r end_proc:",
        "det := proc(T) local n, A, i, j, k, d, f, piv; begin n := nops(T); A := T; d := 1; "
        "for i from 1 to n do piv := 0; "
        "for k from i to n do if A[k][i] <> 0 then piv := k; break end_if end_for; "
        "if piv = 0 then return(0) end_if; "
        "if piv <> i then f := A[i]; A[i] := A[piv]; A[piv] := f; d := -d end_if; "
        "d := d * A[i][i]; "
        "for k from i+1 to n do f := A[k][i]/A[i][i]; A[k] := [A[k][j] - f*A[i][j] $ j = 1..n] "
        "end_for end_for; d end_proc:",
        "for it from 1 to 100 do r := 1 + rnd(4); c := 1 + rnd(4); "
        "M := [[(rnd(2^(1 + rnd(30))) - 2^rnd(20)) $ j = 1..c] $ i = 1..r]; "
        "if rnd(3) = 0 then M := [[M[i][1]*2 $ j = 1..c] $ i = 1..r] end_if; "
        "R := lllint(M, All); T := R[1]; "
        "if nops(T) <> c or map(T, nops) <> [c $ j = 1..c] or mm(M, T) <> R[2] "
        "or abs(det(T)) <> 1 or lllint(M) <> T then bad := append(bad, [lllint, M]) end_if "
        "end_for:",
    });
}

// A single column is reduced already: the transformation is [[1]].
TEST(LangNumtheoryProps, LllintOneColumn) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"lllint([[3], [5]]), lllint([[1]]), lllint([[0], [0]]);", "[[1]], [[1]], [[1]]"},
        {"lllint([[2], [4]], All);", "[[[1]], [[2], [4]]]"},
        {"lllint([[0]], All);", "[[[1]], [[0]]]"},
    });
}

}  // namespace
