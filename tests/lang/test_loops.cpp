// The for loop's counter: the value it ends with, break and next, the
// machine-word limits, a counter kept by the body, and a counter assigned to
// in the body.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangLoops, ForLoopCounter) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"L := []: for i from 1 to 5 do L := L.[i] end_for: L, i;", "[1, 2, 3, 4, 5], 6"},
        {"for i from 1 to 10 do if i = 4 then break end_if end_for: i;", "4"},
        {"for i from 1 to 10 do if i < 8 then next end_if; j := i end_for: i, j;", "11, 10"},
        {"for i from 5 downto -5 do k := i end_for: i, k;", "-6, -5"},
        {"for i from -10 to -1 do end_for: i;", "0"},
        {"for i from 2147483640 to 2147483650 do end_for: i;", "2147483651"},
        {"for i from -2147483650 to -2147483640 do end_for: i;", "-2147483639"},
        {"for i from 1 to 10 step 3 do end_for: i;", "13"},
        {"for i from 1 to 5 do x := i end_for: x, i;", "5, 6"},
        {"for i from 1 to 5 do i := i + 1 end_for: i;", "7"},
        {"T := table(): for i from 1 to 4 do T[i] := i^2 end_for: T[3], i;", "9, 5"},
        {"f := proc() local m, s; begin s := 0; for m from 1 to 100 do s := s + m end_for; "
         "[s, m] end_proc: f();",
         "[5050, 101]"},
        {"s := 0: for i from 1 to 100000 do s := s + i end_for: s;", "5000050000"},
    });
}

// Sums, differences and products computed in machine words inside loops:
// the carries into a second word and past 2^63, rationals and floats mixed
// in, values shared with other variables and lists (they keep theirs), the
// counter changed by a procedure or the body, and _plus of a domain.
TEST(LangLoops, MachineWordArithmeticInLoops) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"a := 2^63 - 2: for i from 1 to 3 do a := a + 1 end_for: a, domtype(a);",
         "9223372036854775809, DOM_INT"},
        {"a := -2^63 + 2: for i from 1 to 3 do a := a - 1 end_for: a;", "-9223372036854775809"},
        {"a := 2^31 - 2: for i from 1 to 3 do a := a + 1 end_for: a;", "2147483649"},
        {"a := -2^31 + 1: for i from 1 to 3 do a := a - 1 end_for: a;", "-2147483650"},
        {"a := 2^32 - 1: a + 1, a * a, -a - a, a * (-a);",
         "4294967296, 18446744065119617025, -8589934590, -18446744065119617025"},
        {"(2^63 - 1) + 1, (-2^63) - 1, (2^63 - 1) * 2, (2^62) * 2, (-2^62) * 2, 2^63 - 2^63;",
         "9223372036854775808, -9223372036854775809, 18446744073709551614, "
         "9223372036854775808, -9223372036854775808, 0"},
        {"(-2^63) * (-1), 3037000500 * 3037000500, (-3037000500) * 3037000500;",
         "9223372036854775808, 9223372037000250000, -9223372037000250000"},
        {"2147483647 + 1, -2147483648 - 1, -2147483647 - 1, 65536 * 32768, 65536 * (-32768);",
         "2147483648, -2147483649, -2147483648, 2147483648, -2147483648"},
        {"s := 0: for i from 1 to 4 do s := s + 1/i end_for: s;", "25/12"},
        {"s := 0: for i from 1 to 4 do s := s + 0.5 end_for: s;", "2.0"},
        {"s := 1/2: for i from 1 to 3 do s := s + i end_for: s;", "13/2"},
        {"s := 0: for i from 1 to 3 do s := s * 2 + i - 1 end_for: s;", "4"},
        {"s := 0: t := s: for i from 1 to 3 do s := s + i end_for: s, t;", "6, 0"},
        {"s := 5: L := [s, s]: for i from 1 to 3 do s := s + i end_for: s, L;", "11, [5, 5]"},
        {"s := 7: u := s: s := s + 1: s, u;", "8, 7"},
        {"f := proc() begin i := i + 2 end_proc: for i from 1 to 10 do f() end_for: i;", "13"},
        {"for i from 1 to 10 do if i = 3 then i := 8 end_if end_for: i;", "11"},
        {"s := 0: for i from 1 to 10 do if i mod 2 = 0 then next end_if; s := s + i end_for: s;",
         "25"},
        {"s := 0: for i from 1 to 10 do s := s + i; if s > 10 then break end_if end_for: s, i;",
         "15, 5"},
        {"D := newDomain(\"D\"): D::_plus := proc() begin \"sum of \".expr2text(args(0)) "
         "end_proc: d := new(D, 1):",
         ""},
        {"s := 0: for i from 1 to 2 do s := s + d end_for: s;", "\"sum of 2\""},
        {"s := 0: for i from 1 to 2 do s := d + i end_for: s;", "\"sum of 2\""},
        // Products of two numbers or identifiers holding them.
        {"p := 1: for i from 1 to 25 do p := p * i end_for: p, domtype(p);",
         "15511210043330985984000000, DOM_INT"},
        {"h := 1/2: p := 3: for i from 1 to 3 do p := p * h end_for: p;", "3/8"},
        {"z := 1 + I: w := z * z: v := z * 2.5: w, v, z * (1 - I);", "2*I, 2.5 + 2.5*I, 2"},
        {"p := 2: q := p * p: p := p * 3: p, q;", "6, 4"},
        {"p := 3: p * x, x * p, p * 0;", "3*x, 3*x, 0"},
        {"D::_mult := proc() begin \"product of \".expr2text(args(0)) end_proc:", ""},
        {"p := 1: for i from 1 to 2 do p := p * d end_for: p;", "\"product of 2\""},
        // Differences of two numbers or identifiers holding them.
        {"a := -2^63 + 2: for i from 1 to 3 do a := a - i end_for: a, domtype(a);",
         "-9223372036854775812, DOM_INT"},
        {"h := 1/3: z := 2 + I: a := 1: a - h, h - a, z - a, a - z, z - z, a - 0.5;",
         "2/3, -2/3, 1 + I, - 1 - I, 0, 0.5"},
        {"a := 5: a - x, x - a, a - a;", "5 - x, x - 5, 0"},
        {"D::_subtract := proc() begin \"difference of \".expr2text(args(0)) end_proc:", ""},
        {"a := 1: for i from 1 to 2 do a := a - d end_for: a;", "\"difference of 2\""},
    });
}

// RD_NAN is no bound, start or step of a count: the loop fails before its
// first round instead of running for ever (each case under a time limit, so
// that a loop that does not end shows as 1320). An infinite stop is the
// user's endless loop and ends at the time limit; the other infinities end
// as the order of the floats says.
TEST(LangLoops, NoNumberBoundsAndSteps) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"n := 0: traperror((for i from 1 to RD_NAN do n := n + 1 end_for), 5), n, "
         "getlasterror()[2];",
         "1006, 0, \"Error: Real number expected [_for]\""},
        {"n := 0: traperror((for i from RD_NAN to 1 step 1.0 do n := n + 1 end_for), 5), n;",
         "1006, 0"},
        {"traperror((for i from RD_NAN to 1 do end_for), 5), "
         "traperror((for i from 1 downto RD_NAN do end_for), 5), getlasterror()[2];",
         "1006, 1006, \"Error: Real number expected [_for_down]\""},
        {"traperror((for i from 1 to 3 step RD_NAN do end_for), 5);", "1006"},
        {"traperror((for i from 1 to 3 step 1/2 do i := RD_NAN end_for), 5), i, "
         "getlasterror()[2];",
         "1201, RD_NAN, \"Error: Illegal assignment to loop variable [_for]\""},
        {"L := []: for i from 1 to 10 step RD_INF do L := L.[i] end_for: L, i;", "[1], RD_INF"},
        {"L := []: for i from RD_INF to 1 do L := L.[i] end_for: "
         "for i from 1 to RD_NINF do L := L.[i] end_for: L, i;",
         "[], 1"},
        {"L := []: for i from 1 downto RD_INF do L := L.[i] end_for: L, i;", "[], 1"},
        {"traperror((for i from 1 to RD_INF do end_for), 1), bool(i > 2);", "1320, TRUE"},
    });
}

}  // namespace
