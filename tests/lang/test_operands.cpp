// op, nops, extop, extnops, type, domtype and testtype.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// Sequences are shown inside a list so that NULL reads "[]".
TEST(LangOperands, ExpressionPositionsAndRanges) {
    // A negative position or one past the end gives FAIL, but a range whose right end lies below
    // its left end is merely empty: 1..-1 gives NULL, while -1..1 fails. A range from 0 puts the
    // operator first, so 0..2 of a + b + c has three members.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"op(a + b + c, 0);", "_plus"},
        {"[op(a + b + c, 2..1)];", "[]"},
        {"op(a + b + c, -1);", "FAIL"},
        {"op(a + b + c, 1..5);", "FAIL"},
        {"op(a + b + c, 0..2);", "_plus, a, b"},
        {"[op(a + b + c)];", "[a, b, c]"},
        {"nops(a + b + c);", "3"},
        {"op(f(a, b, c), 0);", "f"},
        {"op(f(a, b, c), 3);", "c"},
        {"op(f(a, b, c), 4);", "FAIL"},
        {"op(f(a, b, c), 2..2);", "b"},
        {"[op(f(a, b, c), 3..2)];", "[]"},
        {"[op(f(a, b, c), 1..-1)];", "[]"},
        {"op(f(a, b, c), -1..1);", "FAIL"},
        // Without operands every position is NULL, a range from 0 the operator.
        {"[op(f())];", "[]"},
        {"[op(f(), 1)];", "[]"},
        {"[op(f(), 1..3)];", "[]"},
        {"op(f(), 0);", "f"},
        {"op(f(), 0..3);", "f"},
        {"nops(f());", "0"},
        // One operand: itself, and only the ranges 0..1 and 1..1.
        {"[op(f(x))];", "[x]"},
        {"op(f(x), 0..1);", "f, x"},
        {"op(f(x), 1..1);", "x"},
        {"op(f(x), 1..2);", "FAIL"},
    });
}

// A number, string or identifier counts as its own single operand: op(3, 1) is 3 again, and
// positions 0 and 2 of it give FAIL. A rational has two operands and no position 0, and the sign
// of -7/3 stays with the numerator.
TEST(LangOperands, ValuesOfEachKind) {
    // nops(op([])) counts the empty sequence as 0, whereas nops() without an argument is an error
    // in the Errors test. Operand 0 of an array is itself a sequence, and within the range 0..1 it
    // keeps its parentheses instead of merging with the entry 7.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"op([a], 1);", "a"},
        {"[op([a])];", "[a]"},
        {"[op([])];", "[]"},
        {"op([a, b], 0);", "FAIL"},
        {"op([a, b, c], 2..3);", "b, c"},
        {"nops([a, b]);", "2"},
        {"op(3);", "3"},
        {"op(3, 1);", "3"},
        {"op(3, 2);", "FAIL"},
        {"op(3, 0);", "FAIL"},
        {"op(3, 0..1);", "FAIL"},
        {"nops(3);", "1"},
        {"op(10^40, 1);", "10000000000000000000000000000000000000000"},
        {"nops(\"abc\");", "1"},
        {"op(x, 1);", "x"},
        {"nops(op([]));", "0"},
        {"op(2/3);", "2, 3"},
        {"op(2/3, 1..2);", "2, 3"},
        {"op(2/3, 0..2);", "FAIL"},
        {"op(-7/3, 1);", "-7"},
        {"op(2 + 3*I);", "2, 3"},
        {"nops(1 + I);", "2"},
        {"op({a}, 1);", "a"},
        {"op({a, b}, 3);", "FAIL"},
        {"nops({});", "0"},
        // A table with one entry gives its equation, an array always a sequence.
        {"op(table(a = 1));", "a = 1"},
        {"nops(table(1 = x, 2 = y));", "2"},
        {"[op(table())];", "[]"},
        {"op(array(1..1, [7]));", "_exprseq(7)"},
        {"op(array(1..2, [7, 8]), 0);", "1, 1..2"},
        {"op(array(1..2, [7, 8]), 0..1);", "(1, 1..2), 7"},
        {"nops(array(1..3));", "3"},
    });
}

// Each entry of a path goes one level deeper: [2, 1] takes [c, d] and then c. A range entry
// branches, and the rest of the path is applied to each operand it selects, so [1..2, 2] gives b,
// d.
TEST(LangOperands, Paths) {
    // An empty path gives the value itself, and an empty range in a path gives NULL. A missing
    // operand yields FAIL, as when 1..2 meets the single entry of [a], but an entry that is no
    // position at all raises an error.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"op([[a, b], [c, d]], [2, 1]);", "c"},
        {"op([[a, b], [c, d]], [1..2, 2]);", "b, d"},
        {"op([[a, b], [c, d]], [1..2, 1..2]);", "a, b, c, d"},
        {"op([f(a, b), g(c)], [1..2, 0]);", "f, g"},
        {"op(x, []);", "x"},
        {"[op([a, b], [2..1, 1])];", "[]"},
        {"op([a], [1..2, 1]);", "FAIL"},
        {"op(a + b, [1, x]);", "Error: Illegal argument [op]"},
        {"op(a + b, [1, 1..x]);", "Error: Incompatible arguments in range [_range]"},
    });
}

// nops is 13 for P and Q alike, whatever parameters, locals and options they declare. FAIL
// therefore does not prove a position is out of range: op(P, 4) gives it within the 13, op(Q, 14)
// beyond them.
TEST(LangOperands, ProceduresAndFunctionEnvironments) {
    // A assigns y before it takes its activation, so position 6 shows 5; position 7 holds the
    // argument 7, and position 8 is past the end.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"P := proc(x) option noExpose; begin x end_proc:", ""},
        {"nops(P);", "13"},
        {"op(P, 4);", "FAIL"},
        {"op(P, 1);", "x"},
        {"Q := proc(x) option hold, remember; local y; begin y end_proc:", ""},
        {"nops(Q);", "13"},
        {"op(Q, 3);", "hold, remember"},
        {"op(Q, 1..2);", "x, y"},
        {"op(Q, 0..1);", "100, x"},
        {"op(Q, 14);", "FAIL"},
        // An activation shows its header words, then its slots and values.
        {"A := proc(x) local y; begin y := 5; e := _act_proc_env(); "
         "[nops(e), op(e, 0), op(e, 6..7), op(e, 8)] end_proc:", ""},
        {"A(7);", "[7, [6, 7, 1], 5, 7, FAIL]"},
        {"nops(op);", "3"},
        {"nops(op(op, 1));", "4"},
    });
}

// The order of the cases matters: e is read first while E has no methods, then the same e answers
// 42 and 7 once E::op and E::nops are assigned. Methods thus take effect on elements that already
// exist.
TEST(LangOperands, DomainElements) {
    // An element without operands gives NULL even for operand 0, unlike f(), whose operand 0 is f.
    // The op method ignores its position here, so op(e, 1) is 42 too. A nops method that returns a
    // string raises an error.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"E := newDomain(\"E\"): e := new(E, 1, 2): e0 := new(E):", ""},
        // Without methods an element reads like a call of its domain.
        {"op(e);", "1, 2"},
        {"op(e, 0);", "E"},
        {"op(e, 1..2);", "1, 2"},
        {"nops(e);", "2"},
        {"[op(e0, 0)];", "[]"},
        {"[extop(e0)];", "[]"},
        {"extnops(e0);", "0"},
        // The methods answer op and nops, never extop and extnops.
        {"E::op := x -> 42: E::nops := x -> 7:", ""},
        {"op(e);", "42"},
        {"op(e, 1);", "42"},
        {"nops(e);", "7"},
        {"extop(e, 0);", "E"},
        {"extop(e);", "1, 2"},
        {"extop(e, 1..2);", "1, 2"},
        {"extop(e, 2..5);", "FAIL"},
        {"extop(e, 3);", "FAIL"},
        {"extnops(e);", "2"},
        {"extop(e, a..b);", "Error: Illegal operand [extop]"},
        {"extop(e, x);", "Error: Illegal operand [extop]"},
        {"E::nops := x -> \"n\": nops(e);", "Error: Illegal operand [nops]"},
        // A domain shows its slots.
        {"F := newDomain(\"F\"): nops(F);", "1"},
        {"op(F);", "\"key\" = \"F\""},
    });
}

// For an expression, type gives a string named after its operator, while domtype gives DOM_EXPR.
// testtype is more than a comparison with type: f(x) has type \"function\" but fails that test.
TEST(LangOperands, Types) {
    // Each assignment to E::testtype replaces the one before, so every call sees the latest
    // method. FAIL from the method ends in FALSE here, whereas another value that is no truth
    // value, such as 7, raises an error.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"DOM_INT := domtype(0): DOM_RAT := domtype(1/2):", ""},
        {"testtype(3, DOM_INT);", "TRUE"},
        {"testtype(10^30, DOM_INT);", "TRUE"},
        {"testtype(3/2, DOM_INT);", "FALSE"},
        {"testtype(f(x), \"function\");", "FALSE"},
        {"testtype(a + b, \"_plus\");", "TRUE"},
        {"type(3);", "DOM_INT"},
        {"type(2/3);", "DOM_RAT"},
        {"type(f(x));", "\"function\""},
        {"type(a + b);", "\"_plus\""},
        {"domtype(f(x));", "DOM_EXPR"},
        {"domtype(10^30);", "DOM_INT"},
        {"E := newDomain(\"E\"): e := new(E, 1):", ""},
        {"type(e);", "E"},
        {"domtype(e);", "E"},
        {"testtype(e, E);", "TRUE"},
        {"testtype(3, E);", "FALSE"},
        {"E::type := x -> \"mine\": type(e);", "\"mine\""},
        {"E::testtype := (x, T) -> (if T = 3 then TRUE else FALSE end_if): testtype(e, 3);", "TRUE"},
        {"testtype(e, 4);", "FALSE"},
        {"E::testtype := (x, T) -> FAIL: testtype(e, 3);", "FALSE"},
        {"E::testtype := (x, T) -> 7: testtype(e, 3);",
         "Error: Returned value has illegal type [testtype]"},
        // A domain argument answers through its own method.
        {"G := newDomain(\"G\"): G::testtype := (x, T) -> TRUE: testtype(3, G);", "TRUE"},
    });
}

// op and extop accept an empty argument list and give NULL, but the counting and type functions
// refuse it. Two arguments are the most that op and extop take.
TEST(LangOperands, Errors) {
    // A lone position of 10^20 is reported by op as an illegal argument, while the same number as
    // the end of a range is reported under _range with a message of its own.
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"[op()];", "[]"},
        {"[extop()];", "[]"},
        {"op(3, 1, 2);", "Error: Wrong number of arguments [op]"},
        {"extop(3, 1, 2);", "Error: Wrong number of arguments [extop]"},
        {"nops();", "Error: Wrong number of arguments [nops]"},
        {"nops(1, 2);", "Error: Wrong number of arguments [nops]"},
        {"extnops();", "Error: Wrong number of arguments [extnops]"},
        {"type();", "Error: Wrong number of arguments [type]"},
        {"domtype(1, 2);", "Error: Wrong number of arguments [domtype]"},
        {"testtype(1);", "Error: Wrong number of arguments [testtype]"},
        {"op(3, x);", "Error: Illegal argument [op]"},
        {"op(3, 10^20);", "Error: Illegal argument [op]"},
        {"op(3, f(1));", "Error: Illegal argument [op]"},
        {"op(a + b, 1..b);", "Error: Incompatible arguments in range [_range]"},
        {"op(a + b, 1..1.5);", "Error: Incompatible arguments in range [_range]"},
        {"op(a + b, 1..10^20);", "Error: Integer too large in context [_range]"},
        {"op(a + b, 10^20..1);", "Error: Integer too large in context [_range]"},
    });
}

}  // namespace
