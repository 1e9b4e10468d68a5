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

}  // namespace
