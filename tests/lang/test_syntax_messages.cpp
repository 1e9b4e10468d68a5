// Syntax errors of typed statements: the message and its position.
#include <gtest/gtest.h>

#include "kalix_session.h"

namespace {

// A loop without "from" reports the missing word, also when the bound
// follows at once.
TEST(LangSyntaxMessages, LoopWithoutFrom) {
    kxlang::expectAll({
        {"for i to 3 do x end_for;", "Error: 'from' expected [col 7]"},
        {"for i downto 3 do x end_for;", "Error: 'from' expected [col 7]"},
        {"for i 1 to 3 do x end_for;", "Error: 'from' expected [col 7]"},
        {"for i from 1 3 do x end_for;", "Error: 'to' expected [col 14]"},
        {"for i in 1 x end_for;", "Error: 'do' expected [col 12]"},
        {"for i from 1 to 3 do x end_for;", "x"},
    });
}

}  // namespace
