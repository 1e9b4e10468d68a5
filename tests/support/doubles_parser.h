// The parser kernel of the tests and its helpers (doubles_parser.cpp).
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_PARSER_H
#define KALIX_TESTS_SUPPORT_DOUBLES_PARSER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/mev_eval.h"
#include "lang/mpa_parser.h"
#include "store/mmm_memory.h"

namespace kxparse {

// Every message printed, one entry each.
extern std::vector<std::string> gMessages;
// What the evaluator was handed and what was printed: "eval <tree>" for
// each statement before it runs (after addEvaluator()) and "print <value>"
// for each result printed.
extern std::vector<std::string> gLog;
// Takes the "eval" records instead of gLog when set (the tree alone).
extern void (*gEvalSink)(const std::string& tree);

// The store, the identifiers, the arithmetic and the parser module, with
// the printing double installed.
void setUp();
void tearDown();
// Adds the frames, the identifiers and the evaluator, with a POSTINPUT
// built-in that records each statement of the top level.
void addEvaluator();
// Binds name to a built-in function of the test (needs addEvaluator()).
void bindBuiltin(const char* name, MEVT_builtin_fn fn);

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

// The parser kernel with the evaluator.
class EvaluatorTest : public ParserTest {
protected:
    void SetUp() override {
        ParserTest::SetUp();
        addEvaluator();
    }
};

}  // namespace kxparse

#endif
