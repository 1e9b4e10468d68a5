// Sequence generators inside the body of another one, inside values that
// are only normalised, and over environment variables.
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
            kxlang::kRandomDefinition,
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

// An environment variable as the loop variable takes each value through
// its write hook and has its own value back afterwards, also after an
// error.
TEST(LangSeqgenNested, EnvironmentVariableAsLoopVariable) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"DIGITS $ DIGITS = 5..7;", "5, 6, 7"},
        {"DIGITS $ DIGITS = 5..9 step 2;", "5, 7, 9"},
        {"DIGITS $ DIGITS in [12, 20];", "12, 20"},
        {"w := TEXTWIDTH: TEXTWIDTH $ TEXTWIDTH = 40..41;", "40, 41"},
        {"DIGITS, bool(TEXTWIDTH = w);", "10, TRUE"},
        {"L := [float(PI) $ DIGITS = 30..30]: DIGITS := 30: L[1] - float(PI);", "0.0"},
        {"DIGITS := 10:", ""},
        {"traperror(DIGITS $ DIGITS = -1..3);", "1012"},
        {"DIGITS;", "10"},
        {"f := proc() begin [DIGITS $ DIGITS = 3..4], DIGITS end_proc: f();", "[3, 4], 10"},
    });
}

}  // namespace
