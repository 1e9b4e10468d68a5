// The small kernel of the tests of the history, the environment variables,
// indexing and strings (doubles_envvars.cpp): set-up and tear-down, the
// printed messages, builders of numbers, identifiers, calls, lists, sets and
// built-ins, and a short text of values.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_ENVVARS_H
#define KALIX_TESTS_SUPPORT_DOUBLES_ENVVARS_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "lang/mev_eval.h"
#include "store/mmm_memory.h"
#include "doubles_builders.h"

namespace kxenv {

// Messages printed since the last set-up.
extern std::vector<std::string> gMessages;

void setUp();
void tearDown();
// The last message printed, "<none>" when there is none.
std::string lastMessage();

// Builders: new references, operands taken over.
using kxtest::num;
MMMTheader* number(const char* text);
using kxtest::ident;
using kxtest::str;
MMMTheader* expr(MMMTheader* op, std::initializer_list<MMMTheader*> operands);
MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args);
using kxtest::list;
using kxtest::set;
// Binds name in the current frame to value (not taken over).
void assign(const char* name, MMMTheader* value);
// A built-in's exec cell with that code number, and one bound to its name.
MMMTheader* builtin(const char* name, MEVT_builtin_fn fn, int32_t code);
void defineBuiltin(const char* name, MEVT_builtin_fn fn, int32_t code);
std::string show(MMMTheader* x);

}  // namespace kxenv

#endif
