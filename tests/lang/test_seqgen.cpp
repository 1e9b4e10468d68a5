// The sequence operator $: ranges, repetition, loops over a variable,
// stepped forms and iteration over the operands of an object.
#include <gtest/gtest.h>

#include <string>

#include "kalix_session.h"

namespace {

// What a statement that yields NULL prints.
const char* const kNull = "";

// Both ends must be integers: 1.5 and the free x are refused, whereas a lone symbol leaves $ x
// unevaluated. 4294967296 is 2^32, too big for one 32-bit word, so the ascending, single-element
// and reversed cases are repeated there.
TEST(LangSeqgen, RangesOfIntegers) {
    kxlang::expectAll({
        {"$ 1..4;", "1, 2, 3, 4"},
        {"$ 3..3;", "3"},
        {"$ 4..1;", kNull},
        {"_exprseq();", kNull},
        {"$ 4294967296..4294967298;", "4294967296, 4294967297, 4294967298"},
        {"$ 4294967296..4294967296;", "4294967296"},
        {"$ 4294967298..4294967296;", kNull},
        {"$ 1.5..3;", "Error: Illegal argument [_seqgen]"},
        {"$ 1..x;", "Error: Illegal argument [_seqgen]"},
        {"$ x;", "$ x"},
        {"$ _exprseq();", kNull},
        {"[$ 2..4];", "[2, 3, 4]"},
    });
}

// The count must be a non-negative integer that fits the context. 2^32 is refused here, although
// it is accepted as the end of a range.
TEST(LangSeqgen, RepetitionEvaluatesTheBodyOnce) {
    kxlang::expectAll({
        {"x $ 3;", "x, x, x"},
        {"x $ 0;", kNull},
        {"x $ 1;", "x"},
        {"[x, y] $ 2;", "[x, y], [x, y]"},
        {"_exprseq() $ 3;", kNull},
        {"x $ 1.5;", "Error: Illegal argument [_seqgen]"},
        {"x $ n;", "Error: Illegal argument [_seqgen]"},
        {"x $ 4294967296;", "Error: Integer too large in context [_seqgen]"},
    });
}

// The statements share one session, so their order matters: i holds 7 until the delete, and each
// read of i checks the loop before it. [i][2] asks a one-element list for its second entry, so the
// body fails while i is replaced. Ends such as 1/2..5/2 still advance by one, giving 1/2, 3/2,
// 5/2.
TEST(LangSeqgen, LoopVariableRunsOverTheRangeAndIsRestored) {
    kxlang::expectAll({
        {"i := 7:", ""},
        {"[i] $ i = 1..3;", "[1], [2], [3]"},
        {"i;", "7"},
        {"f(i) $ i = 3..2;", kNull},
        {"i;", "7"},
        {"[i, [i][2]] $ i = 1..3;", "Error: Invalid index [list]"},
        {"i;", "7"},
        {"delete i:", ""},
        {"f(i) $ i = 1..2;", "f(1), f(2)"},
        {"i;", "i"},
        {"(i, i) $ i = 1..2;", "1, 1, 2, 2"},
        {"[i] $ i = 4294967296..4294967297;", "[4294967296], [4294967297]"},
        {"i $ i = 4294967297..4294967296;", kNull},
        {"i $ i = 1/2..5/2;", "1/2, 3/2, 5/2"},
        {"[i] $ i = 1/2..1/2;", "[1/2]"},
    });
}

// The property is attached to j separately from a value, and j has none here. It is read back
// after a plain loop, a failing one, one over multi-word ends and one over rational ends.
TEST(LangSeqgen, PropertyOfTheLoopVariableComesBack) {
    kxlang::expectAll({
        {"properties(j, [1, 2]):", ""},
        {"properties(j);", "[1, 2]"},
        {"[j] $ j = 1..2;", "[1], [2]"},
        {"properties(j);", "[1, 2]"},
        {"[j, [j][2]] $ j = 1..2;", "Error: Invalid index [list]"},
        {"properties(j);", "[1, 2]"},
        {"[j] $ j = 4294967296..4294967297;", "[4294967296], [4294967297]"},
        {"properties(j);", "[1, 2]"},
        {"[j] $ j = 1/2..3/2;", "[1/2], [3/2]"},
        {"properties(j);", "[1, 2]"},
    });
}

// A body that yields NULL adds no element, so dropping i = 2 from 1..3 leaves two results. The
// stepped case visits 1 and 3 and drops 3, leaving only [1].
TEST(LangSeqgen, NullValuesAreDropped) {
    kxlang::expectAll({
        {"(if i = 2 then _exprseq() else i end_if) $ i = 1..3;", "1, 3"},
        {"_exprseq() $ i = 1..3;", kNull},
        {"(if i = 2 then i else _exprseq() end_if) $ i = 1..3;", "2"},
        {"_exprseq() $ i = 4294967296..4294967297;", kNull},
        {"(if i = 3 then _exprseq() else [i] end_if) $ i = 1..3 step 2;", "[1]"},
    });
}

// The j after the comma is read once the loop has finished, so the 5 at the end shows that the
// local has its value back. In r the error leaves the procedure, and the message names it.
TEST(LangSeqgen, LocalVariablesAsLoopVariables) {
    kxlang::expectAll({
        {"p := proc() local j; begin j := 5; [j] $ j = 1..2, j end_proc:", ""},
        {"p();", "[1], [2], 5"},
        {"q := proc() local j; begin j := 5; [j] $ j = 1..3 step 2, j end_proc:", ""},
        {"q();", "[1], [3], 5"},
        {"r := proc() local j; begin j := 5; [j, [j][2]] $ j = 1..2 end_proc:", ""},
        {"r();", "Error: Invalid index [list];\nduring evaluation of 'r'"},
    });
}

// Direct calls pin the argument limits: _seqgen refuses none and four, _seqstep one and five. The
// name in brackets tells which function raised the error. A loop variable must be an identifier,
// not 3.
TEST(LangSeqgen, BadLoopVariablesAndRanges) {
    kxlang::expectAll({
        {"_seqgen(i, 3, 1..2);", "Error: Illegal argument [_seqgen]"},
        {"i $ i = 5;", "Error: Illegal argument [_seqgen]"},
        {"i $ i = 1..x;", "Error: Illegal argument [_seqgen]"},
        {"_seqgen();", "Error: Wrong number of arguments [_seqgen]"},
        {"_seqgen(a, b, c, d);", "Error: Wrong number of arguments [_seqgen]"},
        {"_seqstep(a);", "Error: Wrong number of arguments [_seqstep]"},
        {"_seqstep(i, i, 1..2, 1, 2);", "Error: Wrong number of arguments [_seqstep]"},
        {"_seqstep(i, 3, 1..2, 1);", "Error: Illegal argument [_seqstep]"},
        {"i $ i = 5 step 1;", "Error: Illegal argument [_seqstep]"},
        {"i $ i = 1..x step 1;", "Error: Illegal argument [_seqstep]"},
    });
}

// The last element is the largest start + k*step that does not pass the right end: 1..9 step 3
// stops at 7 because 10 is beyond. A float step leaves the first element exact and turns the later
// ones into floats. Without a loop variable a negative step is an error.
TEST(LangSeqgen, SteppedRanges) {
    kxlang::expectAll({
        {"$ 1..10 step 3;", "1, 4, 7, 10"},
        {"$ 1..9 step 3;", "1, 4, 7"},
        {"$ 1..2 step 1/2;", "1, 3/2, 2"},
        {"$ 1..2 step 0.5;", "1, 1.5, 2.0"},
        {"$ 3..3 step 2;", "3"},
        {"$ 4..3 step 2;", kNull},
        {"$ 1/2..2 step 1;", "1/2, 3/2"},
        {"$ 4294967296..4294967300 step 2;", "4294967296, 4294967298, 4294967300"},
        {"$ 1..10 step 0;", "Error: Positive value expected [_seqstep]"},
        {"$ 1..10 step -1;", "Error: Positive value expected [_seqstep]"},
        {"$ 1..10 step x;", "Error: Real number expected [_seqstep]"},
        {"$ 1..x step 1;", "Error: Illegal argument [_seqstep]"},
        {"$ x step 2;", "$ x step 2"},
        {"$ _exprseq() step 2;", kNull},
    });
}

// With a loop variable the step may be negative and counts down, but zero is refused. A reversed
// range with a positive step gives NULL for 2..1 and an error for 5/2..1. The upper end need only
// be a real number: from 3 to PI only 3 fits.
TEST(LangSeqgen, SteppedLoops) {
    kxlang::expectAll({
        {"i := 7:", ""},
        {"i $ i = 10..1 step -3;", "10, 7, 4, 1"},
        {"i;", "7"},
        {"i $ i = 1..2 step 0;", "Error: Real number expected [_seqstep]"},
        // A float zero of its own cell fails in the division.
        {"i $ i = 1..2 step 0.0;", "Error: Division by zero"},
        {"i $ i = 1..2 step x;", "Error: Real number expected [_seqstep]"},
        {"i $ i = 2..1 step 1;", kNull},
        {"i $ i = 5/2..1 step 1;", "Error: Illegal argument [_seqstep]"},
        {"i $ i = 1.0..1.0 step 1;", "1.0"},
        {"i $ i = 1.0..1.5 step 1;", "1.0"},
        {"i $ i = 1..2 step 1/2;", "1, 3/2, 2"},
        {"[i] $ i = 3..PI step 1;", "[3]"},
        {"i $ i = 1..4294967296 step 1;", "Error: Integer too large in context [_seqstep]"},
        {"[i, [i][2]] $ i = 1..3 step 1;", "Error: Invalid index [list]"},
        {"i;", "7"},
        // Every loop gives the value back after an error, also those over
        // multi-word and non-integer ends.
        {"[i, [i][2]] $ i = 4294967296..4294967297;", "Error: Invalid index [list]"},
        {"i;", "7"},
        {"[i, [i][2]] $ i = 1/2..3/2;", "Error: Invalid index [list]"},
        {"i;", "7"},
    });
}

// The number of copies is the count divided by the step, rounded down: 7 step 2 gives three, 1
// step 2 none. A negative step gives NULL, while zero is an error.
TEST(LangSeqgen, SteppedRepetition) {
    kxlang::expectAll({
        {"x $ 7 step 2;", "x, x, x"},
        {"x $ 1 step 2;", kNull},
        {"x $ 3 step -1;", kNull},
        {"x $ 3 step 0;", "Error: Real number expected [_seqstep]"},
        {"x $ 3 step y;", "Error: Real number expected [_seqstep]"},
        {"x $ a step 1;", "Error: Illegal argument [_seqstep]"},
        {"x $ 4294967296 step 1;", "Error: Integer too large in context [_seqstep]"},
    });
}

// Counts beyond a signed 32-bit word are refused before anything is made.
TEST(LangSeqgen, TooLongSequencesAreRefused) {
    // 0..2147483647 has 2^31 elements, one more than a signed 32-bit word holds. For multi-word
    // ends the message depends on their difference: 2^31 - 1 reports memory, 2^31 an integer too
    // large. A step of 1/2^32 over 1..2 would need 2^32 + 1 elements.
    kxlang::expectAll({
        {"i := 7:", ""},
        {"$ 0..2147483647;", "Error: Out of memory"},
        {"$ 1..4294967296;", "Error: Out of memory"},
        {"i $ i = 0..2147483647;", "Error: Out of memory"},
        {"i;", "7"},
        {"i $ i = 4294967296..6442450943;", "Error: Out of memory"},
        {"i $ i = 4294967296..6442450944;", "Error: Integer too large in context [_seqgen]"},
        {"$ 1..2 step 1/4294967296;", "Error: Out of memory"},
        {"i $ i = 1..2 step 1/4294967296;", "Error: Out of memory"},
        {"i $ i = 1/2..2 step 1/4294967296;", "Error: Out of memory"},
        {"i;", "7"},
    });
}

// The body x does not use i, so it appears once per operand, and an empty set or list gives NULL.
TEST(LangSeqgen, OperandsOfObjects) {
    kxlang::expectAll({
        {"x $ i in [a, b];", "x, x"},
        {"i $ i in {};", kNull},
        {"i $ i in [];", kNull},
        {"_seqin(x, i);", "Error: Wrong number of arguments [_seqin]"},
        {"_seqin(x, 3, [1]);", "Error: Illegal argument [_seqin]"},
    });
}

// Bodies that use the loop value evaluate the held template level(v, 0).
TEST(LangSeqgen, OperandValuesReplaceTheVariable) {
    // The operand replaces i in the body even though i holds 7. A table's operand is the equation
    // 1 = 2, and _exprseq() in a list leaves no entry to visit. In [x, y] the first operand is the
    // loop variable itself and must come out as plain x.
    kxlang::expectAll({
        {"i := 7:", ""},
        {"[i] $ i in [1, 2, 3];", "[1], [2], [3]"},
        {"f(i) $ i in g(a, b);", "f(a), f(b)"},
        {"t := table(1 = 2):", ""},
        {"k $ k in t;", "1 = 2"},
        {"[i] $ i in [a, _exprseq(), b];", "[a], [b]"},
        {"i^2 $ i in [1, 2, 3];", "1, 4, 9"},
        {"[x] $ x in [x, y];", "[x], [y]"},
        {"i;", "7"},
        {"[i, [i][2]] $ i in [1, 2];", "Error: Invalid index [list]"},
        {"i;", "7"},
        {"r := proc() local j; begin j := 5; [j] $ j in [a, b], j end_proc:", ""},
        {"r();", "[a], [b], 5"},
    });
}

// These need the arithmetic operators.
TEST(LangSeqgen, ArithmeticBodies) {
    // The second body divides by zero at i = 2, after one value has already been produced, and i
    // must still read 7. The counter c ends at 1, which proves that g() $ 3 calls g once and
    // copies its result.
    kxlang::expectAll({
        {"i := 7:", ""},
        {"i^2 $ i = 1..3;", "1, 4, 9"},
        {"i;", "7"},
        {"(i^2 + 1/(i - 2)) $ i = 1..3;", "Error: Division by zero"},
        {"i;", "7"},
        {"i^2 $ i = 1/2..1/2;", "1/4"},
        {"$ -2..1;", "-2, -1, 0, 1"},
        {"c := 0: g := proc() begin c := c + 1 end_proc:", ""},
        {"g() $ 3;", "1, 1, 1"},
        {"c;", "1"},
    });
}

}  // namespace
