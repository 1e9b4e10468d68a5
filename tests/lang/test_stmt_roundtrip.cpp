// Statements printed in their source form read back as the statements
// printed: the text of a parsed statement, read again, gives the same tree.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

// rt(s): "OK" when the text of the statement read from s reads back as the
// same tree, else what went wrong. The trees live in locals, so that they
// are not evaluated.
const kxlang::Case kRoundTrip{
    "rt := proc(s) local t, u; begin t := text2expr(s); "
    "if traperror((u := text2expr(expr2text(t)))) <> 0 then \"UNREADABLE \".expr2text(t) "
    "elif bool(u = t) then \"OK\" "
    "else \"CHANGED \".expr2text(t).\" -> \".expr2text(u) end_if end_proc:",
    ""};

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

void expectRoundTrips(const std::vector<std::string>& sources) {
    std::vector<kxlang::Case> cases = {kRoundTrip};
    for (const std::string& s : sources) cases.push_back({"rt(" + quoted(s) + ");", "\"OK\""});
    kxlang::expectAll(cases);
}

// A condition is one statement: a sequence there needs its parentheses.
TEST(LangStmtRoundTrip, SequenceAsCondition) {
    expectRoundTrips({
        "while (a; b) do c end_while",
        "if (a; b) then c elif (d; e) then f end_if",
        "repeat c until (a; b) end_repeat",
        "for i in (a; b) do c end_for",
        "case (a; b) of 1 do c end_case",
        "while (x := x - 1; x > 0) do y := x end_while",
    });
}

// The left side of an assignment reads back as the target only bare (a
// name, an index, a call, a slot, a list) or in parentheses.
TEST(LangStmtRoundTrip, AssignmentTarget) {
    expectRoundTrips({
        "(a, b) := (1, 2)",
        "(x := y) := 2",
        "(a + b) := 1",
        "(a.b) := 1",
        "(-a) := 1",
        "(if a then b end_if) := 2",
        "(1) := 2",
        "(\"s\") := 2",
        "x := y := 2",
        "u[1] := 2",
        "f(x) := 2",
        "a::b := 1",
        "[a, b] := [1, 2]",
    });
}

// A sequence generator ending the upper bound of a loop with a step would
// take the step as its own.
TEST(LangStmtRoundTrip, LoopBoundBeforeStep) {
    expectRoundTrips({
        "for i from 1 to (x $ 3) step 2 do c end_for",
        "for i from 1 to (a $ j = 1..3) step 2 do c end_for",
        "for i from 3 downto (a and x $ 2) step 1 do c end_for",
        "for i from 1 to x $ 3 do c end_for",
    });
}

// The operands of delete and save read back as arguments.
TEST(LangStmtRoundTrip, DeleteAndSaveOperands) {
    expectRoundTrips({
        "delete (delete a)",
        "delete (a, b)",
        "save (a, b), c",
        "delete (x := 1), y",
        "delete (a; b)",
    });
}

}  // namespace
