// The small kernel of the evaluator's tests (doubles_eval.cpp): set-up and
// tear-down, builders of numbers, identifiers, calls and built-ins, the
// printed error messages and the calls of the periodic check's services.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_EVAL_H
#define KALIX_TESTS_SUPPORT_DOUBLES_EVAL_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "lang/mev_eval.h"
#include "store/mmm_memory.h"
#include "doubles_builders.h"

namespace kxeval {

void setUp();
void tearDown();

// The shared builders: num, numValue, ident, str, expr, list, set ...
using namespace kxtest;
MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args);
MMMTheader* seq(std::initializer_list<MMMTheader*> operands);
void assign(const char* name, MMMTheader* value);
MMMTheader* builtin(const char* name, MEVT_builtin_fn fn);
void defineBuiltin(const char* name, MEVT_builtin_fn fn);
std::string show(MMMTheader* x);

// Messages printed since the last set-up; the last one, "<none>" when none.
extern std::vector<std::string> gMessages;
std::string lastMessage();
// Calls of the periodic check's services since the last set-up, and the
// arithmetic stack figure they report.
extern int gResourceLines;
extern int gPolls;
extern long gArithStack;

}  // namespace kxeval

#endif
