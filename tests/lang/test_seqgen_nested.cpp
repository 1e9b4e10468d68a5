// Sequence generators inside the body of another one, and inside values
// that are only normalised.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// The body of f $ i in x is normalised once after the substitution; a
// generator in it must run only when the body is evaluated, with the
// outer value in place.
TEST(LangSeqgenNested, GeneratorInTheBodyOfAnIteration) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"W := [1, 2]: n := 2:", ""},
        {"[(a + b) $ b in W] $ a in W;", "[2, 3], [3, 4]"},
        {"[(a + b) $ b = 1..2] $ a in W;", "[2, 3], [3, 4]"},
        {"[(a + b) $ b = 1..n] $ a in W;", "[2, 3], [3, 4]"},
        {"[(a + b) $ b = 1..2 step 1] $ a in W;", "[2, 3], [3, 4]"},
        {"[(a + b) $ b = 1/2..n] $ a in W;", "[3/2, 5/2], [5/2, 7/2]"},
        {"[(a + b) $ 2] $ a in W;", "[b + 1, b + 1], [b + 2, b + 2]"},
        {"[a $ b in W] $ a in W;", "[1, 1], [2, 2]"},
        {"[(a, b) $ b in W] $ a in W;", "[1, 1, 1, 2], [2, 1, 2, 2]"},
        {"[$ a..3] $ a in W;", "[1, 2, 3], [2, 3]"},
        {"[(a and b) $ b in [TRUE, FALSE]] $ a in [TRUE, FALSE];",
         "[TRUE, FALSE], [FALSE, FALSE]"},
        {"[[i + j $ j in [a + i]] $ i in [1]] $ a in [x];", "[[x + 2]]"},
        // The loop variables keep no value.
        {"a, b;", "a, b"},
    });
}

// Seeded: a two-level iteration over random lists against the same
// iteration written with indices.
TEST(LangSeqgenNested, NestedIterationMatchesIndexedLoops) {
    kxlang::expectNoneBad(
        {
            {"PRETTYPRINT := FALSE:", ""},
            {"s := 3617: bad := []:", ""},
            {"rnd := proc(k) begin s := (s*6364136223846793005 + 1442695040888963407) "
             "mod 2^64; (s div 2^16) mod k end_proc:",
             ""},
        },
        {
            "for t from 1 to 150 do "
            "  L := [rnd(10) $ k = 1..1 + rnd(4)]: M := [rnd(10) $ k = 1..1 + rnd(3)]: "
            "  A := [[u*10 + v $ v in M] $ u in L]: "
            "  B := [[L[p]*10 + M[q] $ q = 1..nops(M)] $ p = 1..nops(L)]: "
            "  if A <> B then bad := bad . [[L, M, A]] end_if "
            "end_for:",
        });
}

}  // namespace
