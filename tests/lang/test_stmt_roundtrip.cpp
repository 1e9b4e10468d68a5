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

// NULL prints as nothing only as a result: inside a statement it would be
// lost, and the last statement of a sequence decides its value.
TEST(LangStmtRoundTrip, NullParts) {
    expectRoundTrips({
        "for i from () to () step () do c end_for",
        "for i from () to 3 do c end_for",
        "case () of () do c end_case",
        "if () then c end_if",
        "while () do c end_while",
        "(a; ())",
        "((); a)",
        "x := (a; ())",
    });
    kxlang::expectAll({
        {"p := proc() begin a := 1; () end_proc:", ""},
        {"q := text2expr(expr2text(p)):", ""},
        {"p(), q();", ""},
    });
}

// Seeded random statements of every kind, nested in each other's parts,
// with operators, sequences and assignments among the operands. The
// failing source is printed.
class StmtMaker {
public:
    explicit StmtMaker(unsigned seed) : gen_(seed) {}

    std::string seq(int depth) {
        std::string s = stmt(depth);
        for (size_t n = pick(3); n > 0; --n) s += "; " + stmt(depth);
        return s;
    }

private:
    std::string leaf() {
        static const std::vector<std::string> leaves = {
            "x",   "y",    "a",     "b",       "1",     "2",       "1/2",  "\"s\"",
            "TRUE", "NIL", "f(x)",  "u[1]",    "a::b",  "[1, 2]",  "{a}",  "%2",
            "::a", "..::a", "next", "break",   "I",     "`a b`"};
        return leaves[pick(leaves.size())];
    }

    std::string target() {
        static const std::vector<std::string> targets = {
            "x", "u[1]", "f(x)", "[a, b]", "a::b", "(a, b)", "(x := y)", "(a + b)",
            "(a.b)", "(if a then b end_if)", "(a; b)", "()"};
        return targets[pick(targets.size())];
    }

    std::string expr(int depth) {
        if (depth <= 0 || pick(4) == 0) return leaf();
        static const std::vector<std::string> forms = {
            "(%1 + %2)",  "(%1, %2)",          "(%s)",          "(%s; %s)",    "f(%1)",
            "[%1]",       "(%1 = %2)",         "(not %1)",      "(%1 $ i = 1..3)",
            "(%1)(%2)",   "(%1)[%2]",          "(%1)^(%2)",     "(%1 and %2)", "(%1 .. %2)",
            "(%1 $ %2 step %1)", "($ %1)",     "(%1 | %2)",     "(%1 ==> %2)", "(%1)!",
            "(%1 @ %2)",  "(%1 $ i in %2)",    "(%1 . %2)",     "(%1 or %2)",  "(%1 < %2)"};
        const std::string f = forms[pick(forms.size())];
        std::string out;
        for (size_t i = 0; i < f.size(); ++i) {
            const char k = i + 1 < f.size() && f[i] == '%' ? f[i + 1] : 0;
            if (k == 's') out += stmt(depth - 1);
            else if (k == '1' || k == '2') out += expr(depth - 1);
            else out += f[i];
            if (k == 's' || k == '1' || k == '2') ++i;
        }
        return out;
    }

    std::string stmt(int depth) {
        if (depth <= 0) return expr(0);
        auto s = [&] { return stmt(depth - 1); };
        auto q = [&] { return seq(depth - 1); };
        switch (pick(12)) {
        case 0: return target() + " := " + s();
        case 1: return "if " + s() + " then " + q() + " else " + q() + " end_if";
        case 2: return "while " + s() + " do " + q() + " end_while";
        case 3: return "repeat " + q() + " until " + s() + " end_repeat";
        case 4: return "for i from " + s() + " to " + s() + " step " + s() + " do " + q() + " end_for";
        case 5: return "for i in " + s() + " do " + q() + " end_for";
        case 6: return "case " + s() + " of " + s() + " do " + q() + " otherwise " + q() + " end_case";
        case 7: return "delete " + expr(depth - 1) + ", " + expr(depth - 1);
        case 8: return "for i from " + s() + " downto " + s() + " do " + q() + " end_for";
        default: return expr(depth);
        }
    }

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(gen_); }
    std::mt19937 gen_;
};

TEST(LangStmtRoundTrip, RandomStatements) {
    StmtMaker maker(20261216);
    std::vector<std::string> sources;
    for (int i = 0; i < 400; ++i) sources.push_back(maker.seq(3));
    expectRoundTrips(sources);
}

}  // namespace
