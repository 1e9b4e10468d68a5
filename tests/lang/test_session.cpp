// The session harness itself, on statements that need no operators.
#include <gtest/gtest.h>

#include "../support/kalix_pipe.h"
#include "kalix_session.h"

namespace {

TEST(LangSession, EachStatementGetsItsOwnOutput) {
    kxlang::expectAll({
        {"a := 3: a;", "3"},
        {"[1, a];", "[1, 3]"},
        {"b := 4:", ""},
        {"foo(;", "Error: 'expression' expected [col 5]"},
        {"\"ab\";", "\"ab\""},
    });
}

// A line that ends in a backslash goes on in the next line: the statement cut
// there runs once, with the text of both lines.
TEST(LangSession, BackslashContinuesTheStatementInTheNextLine) {
    const std::string out = kxRunPiped(KALIX_BIN, KALIX_LIB,
                                       "PRETTYPRINT := FALSE:\nn := 0: z := 3 \\\n+ 4; n := n + 1:\n"
                                       "[z, n];\n");
    EXPECT_NE(out.find("&> + 4; n := n + 1:\n7\n"), std::string::npos) << out;
    EXPECT_NE(out.find(">> [z, n];\n[7, 1]\n"), std::string::npos) << out;
}

// A procedure whose local, option or save list ends a line is read on in the
// next line.
TEST(LangSession, ProcedureHeaderListsGoOnInTheNextLine) {
    const std::string out = kxRunPiped(KALIX_BIN, KALIX_LIB,
                                       "PRETTYPRINT := FALSE:\ng := proc() local\nq, r; option\n"
                                       "remember; begin q := 3; r := 4; q*r end_proc:\n[g()];\n");
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(out.find(">> [g()];\n[12]\n"), std::string::npos) << out;
}

}  // namespace

namespace {

// What the system library sets up at start-up.
TEST(LangSystemLibrary, BaseDomainsAndOperatorApplication) {
    kxlang::expectAll({
        {"testtype(3, DOM_INT), testtype(1/2, DOM_INT);", "TRUE, FALSE"},
        {"bool(domtype({}) = DOM_SET);", "TRUE"},
        {"f := x -> x^2: g := x -> x + 1:", ""},
        {"(f + g)(3), (f*g)(2), (f^2)(3), (f@g)(2);", "13, 12, 81, 9"},
        {"delete f: diff(f(x)^2 + x, x);", "2*f(x)*diff(f(x), x) + 1"},
    });
}

}  // namespace
