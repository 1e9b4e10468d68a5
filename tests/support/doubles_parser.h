// The parser kernel of the tests and its helpers (doubles_parser.cpp).
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_PARSER_H
#define KALIX_TESTS_SUPPORT_DOUBLES_PARSER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/mpa_parser.h"
#include "store/mmm_memory.h"

namespace kxparse {

// Every message printed, one entry each.
extern std::vector<std::string> gMessages;
// What the evaluation and printing doubles saw: "eval <tree>" (with
// " quiet" after ":") and "print <tree>".
extern std::vector<std::string> gLog;
// Statements whose printed tree equals this make the evaluation double
// fail (null result, as after a printed kernel error).
extern std::string gFailOn;

// The store, the identifiers, the arithmetic and the parser module, with
// the evaluation and printing doubles installed.
void setUp();
void tearDown();

// A tree in a compact test form: identifiers by name, calls as op(a, b),
// lists [..], sets {..}, strings "..", numbers in decimal (floats with %g),
// NIL NULL FAIL TRUE FALSE UNKNOWN, local variables var(level,index).
std::string show(MMMTheader* x);
// The collected tree of a text (not evaluated), shown; "<null>" after a
// syntax error.
std::string tree(const char* text);

// Releases a cell at the end of a scope.
struct Hold {
    explicit Hold(MMMTheader* c) : cell(c) {}
    ~Hold() { MMMfree(cell); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    operator MMMTheader*() const { return cell; }
    MMMTheader* cell;
};

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override { setUp(); }
    void TearDown() override { tearDown(); }
};

}  // namespace kxparse

#endif
