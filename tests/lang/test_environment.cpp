// Environment variables, domains, indexing, truth values and procedures as
// typed in a session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kalix_session.h"

namespace {

// The cases run in order in one session, so each sees what the earlier ones left. After 0 is
// accepted and three values are refused, assigning NIL gives 10, the default, not the 0 stored
// last. The PI case prints 30 significant digits and then resets DIGITS.
TEST(LangEnvironment, VariablesCheckWhatTheyAreGiven) {
    kxlang::expectAll({
        {"DIGITS := 0;", "0"},
        {"DIGITS := -1;", "Error: Argument out of range [DIGITS]"},
        {"DIGITS := 2.5;", "Error: Argument out of range [DIGITS]"},
        {"DIGITS := 2^40;", "Error: Argument out of range [DIGITS]"},
        {"DIGITS := NIL: DIGITS;", "10"},
        {"MAXLEVEL := 1001;", "Error: Argument out of range [MAXLEVEL]"},
        {"MAXLEVEL := 0;", "Error: Argument out of range [MAXLEVEL]"},
        {"PI := 3;", "Error: Invalid left-hand side [PI]"},
        {"DIGITS := 30: float(PI); DIGITS := NIL:", "3.14159265358979323846264338328"},
        {"TEXTWIDTH := 9;", "Error: Argument out of range [TEXTWIDTH]"},
    });
}

// The domain d made in the first case is used by the next two. Operand 0 of an element is its
// domain, index -1 counts from the end, and the backward range 3..2 gives an empty list.
TEST(LangEnvironment, DomainsIndexingAndTruthValues) {
    kxlang::expectAll({
        {"d := newDomain(\"k\"): bool(d = newDomain(\"k\"));", "TRUE"},
        {"slot(d, \"key\", NIL);", "Error: Empty or duplicate domain key [slot]"},
        {"op(new(d, 1, 2), 0..2);", "k, 1, 2"},
        {"[a, b, c][-1], [a, b, c][3..2];", "c, []"},
        {"[a, b, c][0];", "Error: Invalid index [list]"},
        {"(a + b + c)[1..2];", "a + b"},
        {"bool(PI < 4);", "TRUE"},
        {"bool(x < 1);", "Error: Can't evaluate to boolean [_less]"},
        // A power of an unknown cannot be placed either: no error of the
        // power's operands
        {"bool(1 < y^2);", "Error: Can't evaluate to boolean [_less]"},
        {"bool(2^y <= 1);", "Error: Can't evaluate to boolean [_leequal]"},
        {"min(x^2, 0);", "Error: Illegal argument [min]"},
        {"DOM_INTERVAL::abs(1/x);", "0.0 ... RD_INF"},
    });
}

// g(499) nests 500 calls, from 499 down to 0, while g(501) would need 502 and stops at MAXDEPTH.
// In the remember case n counts runs of the body: the second r(4) is answered from memory, so n
// stays 1.
TEST(LangEnvironment, Procedures) {
    kxlang::expectAll({
        {"f := proc(x, y = 5) begin [x, y] end_proc: f(1);", "[1, 5]"},
        {"g := proc(n) begin if n = 0 then 0 else g(n - 1) end_if end_proc: g(499);", "0"},
        {"g(501);", "Error: Recursive definition [See ?MAXDEPTH];\nduring evaluation of 'g'"},
        {"k := proc() begin args(0) end_proc: k(1, 2, 3);", "3"},
        {"m := proc() begin LEVEL end_proc: m();", "1"},
        {"r := proc(x) option remember; begin n := n + 1; x end_proc: n := 0: r(4), r(4), n;",
         "4, 4, 1"},
        {"1 -> x;", "Error: 'identifier' expected [col 6]"},
    });
}

// The path variables are set at start-up and again by reset(); CallOnExit
// runs at reset and at the end, an error in it is reported.
TEST(LangEnvironment, PathVariablesAndCallOnExit) {
    // Copied before setenv, which may invalidate the pointer from getenv.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", "/h", 1);
    setenv("Kalix_ROOT_PATH", "/r", 1);
    // One result comes back per input line. The last line sets the output format again after
    // reset(), so that the paths print flat.
    const std::vector<std::string> got = kxlang::run({
        "PACKAGEPATH;",
        "bool(LIBPATH = \"" KALIX_LIB "/\");",
        "_pref(CallOnExit = [proc() begin print(bye) end_proc, proc() begin error(\"x\") end_proc]):",
        "reset(): PRETTYPRINT := FALSE: TEXTWIDTH := 1000: PACKAGEPATH;",
    });
    // A HOME that was absent is removed again, since an empty one is not the same.
    if (home) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
    unsetenv("Kalix_ROOT_PATH");
    EXPECT_EQ(got[0], "\"/r/packages/\", \"/h/.kalixpro32/packages/\"");
    EXPECT_EQ(got[1], "TRUE");
    // The second procedure's error does not stop the line: PACKAGEPATH still prints, with its
    // start-up value.
    EXPECT_EQ(got[3], "bye\n\nAn error occurred when executing 'CallOnExit'.\n\n\"/r/packages/\", \"/h/.kalixpro32/packages/\"");
}

}  // namespace
