// The session harness itself, on statements that need no operators.
#include <gtest/gtest.h>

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

}  // namespace
