// Calls of built-ins written with their own names go straight to the
// built-in; calls through another name, redefined operators, write hooks,
// protection, level limits and errors must give what the general way gives.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

TEST(LangQuickCalls, OtherNamesAndRedefinitions) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"myplus := _plus: myplus(1, 2); ass := _assign: ass(z, 5); z;", "3\n5\n5"},
        {"s := 0: for i from 1 to 3 do s := s + i end_for: %;", "6"},
        {"q := x: for i from 1 to 3 do q := q + i end_for: q;", "x + 6"},
        {"s := 0: for i from 1 to 3 do s := s * i + 1 end_for: s;", "10"},
        // an operator given another built-in, and one changed by a procedure,
        // between the calls of one loop
        {"unprotect(_mult): om := _mult: s := 1: for i from 1 to 4 do s := s * 2;"
         " if i = 2 then _mult := _plus end_if end_for: _mult := om: s, 3 * 4;",
         "8, 12"},
        {"g := proc() begin _plus := _mult end_proc: unprotect(_plus): op2 := _plus: s := 1:"
         " for i from 1 to 3 do s := s + 3; g() end_for: _plus := op2: s, 1 + 1;",
         "36, 2"},
        {"f := proc(n) local t; begin t := 0; for k from 1 to n do t := t + k end_for; t "
         "end_proc: f(10);",
         "55"},
        // redefined: the redefinition also takes the assignment meant to undo it
        {"unprotect(_assign): oa := _assign: _assign := proc(a, b) begin \"A\" end_proc:"
         " w := 3; _assign := oa: w;",
         "\"A\"\nw"},
    });
}

TEST(LangQuickCalls, HooksLimitsAndErrors) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"for i from 10 to 12 do DIGITS := i end_for: DIGITS; DIGITS := 10:", "12"},
        {"s := 0: for i from 1 to 3 do s := s + [i] end_for;", "Error: Illegal operand [_plus]"},
        {"LEVEL := 1: s := 0: for i from 1 to 3 do s := s + i end_for: s; LEVEL := 100:", "6"},
        {"MAXLEVEL := 1: s := 0;", "Error: Recursive definition [See ?MAXLEVEL]"},
        {"MAXLEVEL := 100: s := 1: s := s + 1;", "2"},
    });
}

// Assignment statements to an identifier take a direct way; other targets,
// procedure values (named), NULL values, write hooks and the last result
// must come out as before.
TEST(LangQuickCalls, AssignmentStatements) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"for i from 1 to 2 do f := proc(x) begin x^2 end_proc end_for: f; f(3);",
         "proc(x)\n  name f;\nbegin\n  x^2\nend_proc\n9"},
        {"for i from 1 to 2 do g := funcenv(proc(x) begin x end_proc) end_for: g(4);", "4"},
        {"for i from 1 to 2 do a := null() end_for: a; %; 7;", "7"},
        {"h := proc() begin for i from 1 to 3 do y := i * 2 end_for; % end_proc: h();", "6"},
        {"k := proc() local u; begin for i from 1 to 3 do u := i + 1 end_for; %, u end_proc:"
         " k();",
         "4, 4"},
        {"for i from 1 to 2 do PI := 3 end_for;", "Error: Invalid left-hand side [PI]"},
        {"for i from 1 to 3 do q := hold(i + 1) end_for: q;", "5"},
        {"for i from 1 to 2 do [r1, r2] := [i, i + 1] end_for: r1, r2;", "2, 3"},
        {"for i from 1 to 2 do T[i] := i end_for: T[2];", "2"},
        {"x := 5: x := x + 1; %;", "6\n6"},
        {"DIGITS := 12: for i from 1 to 2 do DIGITS := DIGITS + 1 end_for: DIGITS;", "14"},
    });
}

// `s := s + k` may compute the sum in the cell of s's value when nothing
// else holds it: every other holder, protection, the word boundaries and
// the shared small values must keep what a new cell gives.
TEST(LangQuickCalls, SumsInTheVariablesCell) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"s := 10: t := s: s := s + 1: t, s;", "10, 11"},
        {"s := 10: L := [s]: s := s + 1: L, s;", "[10], 11"},
        {"s := 10: s := s + 1: S := s: s := s + 1: S, s;", "11, 12"},
        {"s := 100; s := s + 5; %2;", "100\n105\n100"},
        {"s := 5: s := s + 2: s := s + 3: %, %2;", "10, 7"},
        {"s := 7: protected(s, Error): s := s + 1;",
         "Error: Identifier 's' is protected [_assign]"},
        {"s; protected(s, None):", "7"},
        {"s := 2^31 - 2: for i from 1 to 4 do s := s + 1 end_for: s, domtype(s);",
         "2147483650, DOM_INT"},
        {"s := 2^32 - 2: for i from 1 to 4 do s := s + 1 end_for: s;", "4294967298"},
        {"s := -2^32 - 1: for i from 1 to 3 do s := s + 1 end_for: s;", "-4294967294"},
        {"s := 2^63 - 2: for i from 1 to 3 do s := s + 1 end_for: s;", "9223372036854775809"},
        {"s := -3: for i from 1 to 6 do s := s + 1 end_for: s;", "3"},
        {"f := proc() local t; begin t := 1000; t := t + 1; t := t + 1; t end_proc: f(), f();",
         "1002, 1002"},
        {"s := 1000: s := s + 1: bool(s = 1001), {s, 1001}, s - 1001;", "TRUE, {1001}, 0"},
        {"T := table(): s := 1000: s := s + 1: T[s] := 5: T[1001];", "5"},
        {"s := 1000: s := s + 1/2: s := s + 1;", "2003/2"},
        // the history of a procedure and the last results hold earlier values
        {"h2 := proc() local u; begin u := 1000; u := u + 1; u := u + 1; %, %2, u end_proc:"
         " h2();",
         "1002, 1001, 1002"},
        {"s := 50: s := s + 1: s := s + 1: s := s + 1: s, %, %2;", "53, 53, 52"},
        {"r := 10: for i from 1 to 3 do r := r + i; r := r + 1 end_for: r;", "19"},
    });
}

// A loop whose body is `t := a + b` runs the statement straight from the
// loop: other holders, protection, the loop variable as target, redefined
// operators, global targets inside procedures and the periodic check on the
// way must give what the general way gives.
TEST(LangQuickCalls, LoopStepsOfOneSum) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"s := 1: for i from 1 to 5 do s := s + s end_for: s, %;", "32, 32"},
        {"s := 1: for i from 1 to 5 do s := i + s end_for: s, %;", "16, 16"},
        {"for i from 1 to 10 do i := i + 3 end_for: i, %;", "13, 12"},
        {"s := 0: L := [s]: for i from 1 to 4 do s := s + i end_for: s, L;", "10, [0]"},
        {"s := 0: for i from 10 downto 1 do s := s + i end_for: s, i;", "55, 0"},
        {"s := 0: for i from 1 to 10 step 3 do s := s + i end_for: s, i;", "22, 13"},
        {"s := 0: for i from 1 to 4 do t := s + i end_for: s, t, %;", "0, 4, 4"},
        {"s := 0: for i from 1 to 4 do s := s + 1/2 end_for: s;", "2"},
        {"s := 7: protected(s, Error): for i from 1 to 2 do s := s + i end_for;",
         "Error: Identifier 's' is protected [_assign]"},
        {"s; protected(s, None):", "7"},
        {"unprotect(_plus): op2 := _plus: _plus := _mult: s := 2:"
         " for i from 1 to 3 do s := s + 3 end_for: _plus := op2: s;",
         "54"},
        {"g := proc(n) begin for k from 1 to n do gs := gs + k end_for; % end_proc:"
         " gs := 0: g(5), gs;",
         "15, 15"},
        // long enough for the periodic check to come in between
        {"s := 0: for i from 1 to 30000 do s := s + i end_for: s, %;", "450015000, 450015000"},
    });
}

// The sums among the statements of a loop body run straight from the loop
// too: break, next, errors between them, the last result, level limits and
// an operator redefined halfway must come out as the sequence gives them.
TEST(LangQuickCalls, LoopStepsInsideASequence) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"s := 0: t := 0: for i from 1 to 10 do s := s + i; t := t + 1 end_for: s, t, %;",
         "55, 10, 10"},
        {"s := 0: for i from 1 to 10 do s := s + i; if i = 4 then break end_if; s := s + 1"
         " end_for: s, i, %;",
         "13, 4, 13"},
        {"s := 0: for i from 1 to 10 do s := s + i; if i > 4 then next end_if; s := s + 1"
         " end_for: s, i, %;",
         "59, 11, 59"},
        {"s := 0: for i from 1 to 5 do s := s + i; s := s + [1]; s := s + 1 end_for;",
         "Error: Illegal operand [_plus]"},
        {"s;", "1"},
        {"s := 0: for i from 1 to 5 do s := s + i; 7 end_for: %;", "7"},
        {"LEVEL := 2: s := 0: for i from 1 to 3 do s := s + i; s := s + 1 end_for: s;"
         " LEVEL := 100:",
         "9"},
        {"MAXLEVEL := 2: s := 0: for i from 1 to 3 do s := s + i; s := s + 1 end_for: s;"
         " MAXLEVEL := 100:",
         "9"},
        {"f := proc(n) begin for k from 1 to n do gs := gs + k; if k = 3 then return(gs)"
         " end_if end_for; -1 end_proc: gs := 0: f(5), gs;",
         "6, 6"},
        {"unprotect(_plus): op2 := _plus: s := 1: for i from 1 to 4 do s := s + 3;"
         " if i = 2 then _plus := _mult end_if end_for: _plus := op2: s;",
         "63"},
        {"s := 0: c := 0: for i from 1 to 30000 do s := s + i; c := c + 1 end_for: s, c, %;",
         "450015000, 30000, 30000"},
    });
}

// Sums, differences, products and reciprocals of local variables holding
// numbers are computed without the general argument walk: empty locals
// (the warning), other values, outer locals, word boundaries and errors
// must come out as before.
TEST(LangQuickCalls, OperatorsOfLocalVariables) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"f := proc(n) local t, k; begin t := 0; for k from 1 to n do t := t + k end_for; t, %"
         " end_proc: f(10), f(0);",
         "55, 55, 0, 0"},
        {"f := proc(n) local t; begin t := 5; t + n, n + t, t - n, t * n, n - t, 1/t end_proc:"
         " f(3);",
         "8, 8, 2, 15, -2, 1/5"},
        {"f := proc(n) local t; begin t + n end_proc: f(3);",
         "Warning: Uninitialized variable 't' used;\nduring evaluation of 'f'\n"
         "Error: Illegal operand [_plus];\nduring evaluation of 'f'"},
        {"f := proc(n) local t; begin t := x; t + n end_proc: f(3);", "x + 3"},
        {"f := proc(n) local t; begin t := 1/2; t + n, t * n end_proc: f(3);", "7/2, 3/2"},
        {"f := proc(n) local t; begin t := 2^62; t + t, t * 4 end_proc: f(3);",
         "9223372036854775808, 18446744073709551616"},
        {"f := proc(n) local t; begin t := [1]; t + n end_proc: f(3);",
         "Error: Illegal operand [_plus];\nduring evaluation of 'f'"},
        {"f := proc() local u, v; begin u := 3; v := proc() begin u + 1 end_proc; v() end_proc:"
         " f();",
         "4"},
        {"f := proc(n) local t; begin t := 0; 1/t end_proc: f(1);",
         "Error: Division by zero;\nduring evaluation of 'f'"},
    });
}

// Products and differences assigned in a loop take loop steps as well
// (always into a new cell).
TEST(LangQuickCalls, LoopStepsOfProductsAndDifferences) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"p := 1: for i from 1 to 20 do p := p * i end_for: p, %;",
         "2432902008176640000, 2432902008176640000"},
        {"p := 1: for i from 1 to 70 do p := p * 2 end_for: p;", "1180591620717411303424"},
        {"s := 0: for i from 1 to 10 do s := s - i end_for: s, %;", "-55, -55"},
        {"s := -2^63 + 2: for i from 1 to 5 do s := s - 1 end_for: s;", "-9223372036854775811"},
        {"s := 0: for i from 1 to 5 do s := i - s end_for: s;", "3"},
        {"p := 3: for i from 1 to 5 do p := p * p end_for: p;", "1853020188851841"},
        {"s := 7: protected(s, Error): for i from 1 to 2 do s := s - i end_for;",
         "Error: Identifier 's' is protected [_assign]"},
        {"s; protected(s, None):", "7"},
        {"unprotect(_mult): om := _mult: s := 2: for i from 1 to 4 do s := s * 3;"
         " if i = 2 then _mult := _plus end_if end_for: _mult := om: s;",
         "24"},
        {"p := 1: for i from 1 to 3 do p := p * [i] end_for;", "Error: Illegal operand [_mult]"},
        {"p := 1: q := 0: for i from 1 to 10 do p := p * 2; q := q - p end_for: p, q, %;",
         "1024, -2046, -2046"},
    });
}

// Inside a procedure (LEVEL 1) the operator's value is taken as read: the
// quick way must count and check as that evaluation does, and an operator
// redefined there, MAXLEVEL and LEVEL set inside must give what they gave.
TEST(LangQuickCalls, CallsInsideProcedures) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"g := proc(x) local a; begin a := x + 1; a := a * a; a - 1 end_proc: g(3), g(z);",
         "15, (z + 1)^2 - 1"},
        {"k := proc(x) begin LEVEL := 2; x + 1 end_proc: k(5);", "6"},
        {"m2 := proc() begin a2 := b2; b2 := 7; a2 + 0 end_proc: m2();", "b2"},
        {"q := proc() begin hold(1 + 2), eval(hold(1 + 2)) end_proc: q();", "1 + 2, 3"},
        {"unprotect(_plus): op2 := _plus: r2 := proc() begin _plus := _mult; 3 + 4 end_proc:"
         " r2(), (_plus := op2), 3 + 4;",
         "12, _plus, 7"},
        {"w := proc() begin 1 + 1 end_proc: MAXLEVEL := 3: w(); MAXLEVEL := 100:", "2"},
        {"MAXLEVEL := 1: w(); MAXLEVEL := 100:", "Error: Recursive definition [See ?MAXLEVEL]"},
        {"fib := proc(n) begin if n < 2 then n else fib(n - 1) + fib(n - 2) end_if end_proc:"
         " fib(15);",
         "610"},
    });
}

// while and repeat loops run the sums of their bodies the same way.
TEST(LangQuickCalls, WhileAndRepeatBodies) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"s := 0: i := 0: while i < 10 do i := i + 1; s := s + i end_while: s, i, %;",
         "55, 10, 55"},
        {"i := 0: while i < 10 do i := i + 1 end_while: i, %;", "10, 10"},
        {"s := 0: i := 0: repeat i := i + 1; s := s + i until i >= 10 end_repeat: s, i, %;",
         "55, 10, 55"},
        {"s := 0: i := 0: while i < 10 do i := i + 1; if i = 5 then break end_if; s := s + i"
         " end_while: s, i;",
         "10, 5"},
        {"s := 0: i := 0: repeat i := i + 1; if i < 5 then next end_if; s := s + i"
         " until i >= 10 end_repeat: s, i;",
         "45, 10"},
        {"i := 0: while i < 3 do i := i + [1] end_while;", "Error: Illegal operand [_plus]"},
        {"i := 2^31 - 3: while i < 2^31 + 3 do i := i + 1 end_while: i;", "2147483651"},
    });
}

// The loop keeps the machine value of its counter between steps: changes of
// the variable by the body, word boundaries, zero and the small shared
// values, inner loops over the same variable and next must not be missed.
TEST(LangQuickCalls, LoopCounterKeptBetweenSteps) {
    kxlang::expectAll({
        {"PRETTYPRINT := FALSE:", ""},
        {"L := []: for i from 2^31 - 2 to 2^31 + 1 do L := L.[i] end_for: L, i;",
         "[2147483646, 2147483647, 2147483648, 2147483649], 2147483650"},
        {"L := []: for i from -2^31 + 1 downto -2^31 - 1 do L := L.[i] end_for: L, i;",
         "[-2147483647, -2147483648, -2147483649], -2147483650"},
        {"L := []: for i from 2 downto -2 do L := L.[i] end_for: L, i;", "[2, 1, 0, -1, -2], -3"},
        {"s := 0: for i from 1 to 10 do if i = 5 then i := 8 end_if; s := s + i end_for: s, i;",
         "37, 11"},
        {"c := 0: for i from 1 to 3 do for i from 1 to 2 do c := c + 1 end_for end_for: c, i;",
         "2, 4"},
        {"s := 0: for i from 1 to 6 do s := s + i; if i > 3 then next end_if; s := s + 100"
         " end_for: s, i;",
         "321, 7"},
        {"s := 0: for i from 2^31 - 5 to 2^31 + 5 step 3 do s := s + i end_for: s, i;",
         "8589934590, 2147483655"},
        // a local loop variable: its slot is read without a copy and not
        // written back after a step in its cell
        {"f := proc(n) local k, s; begin s := 0; for k from 1 to n do if k = 3 then k := 7"
         " end_if; s := s + k end_for; s, k end_proc: f(10);",
         "37, 11"},
        {"f := proc() local k, L; begin L := []; for k from 2^31 - 2 to 2^31 + 1 do"
         " L := L.[k] end_for; L, k end_proc: f();",
         "[2147483646, 2147483647, 2147483648, 2147483649], 2147483650"},
        {"f := proc() local k, c; begin c := 0; for k from 1 to 3 do for k from 1 to 2 do"
         " c := c + 1 end_for end_for; c, k end_proc: f();",
         "2, 4"},
        {"f := proc() local k; begin for k from 1 to 3 do delete k end_for end_proc: f();",
         "Error: Illegal assignment to loop variable [_for];\nduring evaluation of 'f'"},
        {"g := proc() local k; begin k := 0; (proc() begin for k from 1 to 4 do end_for"
         " end_proc)(); k end_proc: g();",
         "5"},
    });
}

}  // namespace
