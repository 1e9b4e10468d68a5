// The small kernel of the tests of the normal form, the sign test, sorting
// and the arithmetic operators (doubles_normal.cpp): set-up and tear-down,
// builders of numbers, identifiers, calls, lists, sets and built-ins, the
// printed messages and a short text of values.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_NORMAL_H
#define KALIX_TESTS_SUPPORT_DOUBLES_NORMAL_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "lang/mev_eval.h"
#include "store/mmm_memory.h"
#include "doubles_builders.h"

namespace kxnormal {

// Messages printed since the last set-up.
extern std::vector<std::string> gMessages;
// Calls of the slot stand-in: the slot name and the operands passed.
extern std::vector<std::string> gSlotCalls;

void setUp();
// setUp() with the real _plus, _mult and _power in place of the stand-ins.
void setUpWithOperators();
void tearDown();

MMMTheader* integer(int32_t v);
MMMTheader* num(const char* text);
MMMTheader* rat(long p, long q);
MMMTheader* cplx(const char* re, const char* im);
using kxtest::ident;
using kxtest::str;
// op(operands...), call name(args...), [elements...] and {elements...},
// taking over what they are given.
using kxtest::expr;
MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args);
// _plus(operands...) and _mult(operands...), taking over the operands.
MMMTheader* plus(std::initializer_list<MMMTheader*> operands);
MMMTheader* mult(std::initializer_list<MMMTheader*> operands);
using kxtest::list;
using kxtest::set;
// A built-in's exec cell, and a built-in bound to its name.
MMMTheader* builtin(const char* name, MEVT_builtin_fn fn);
void assign(const char* name, MMMTheader* value);
void defineBuiltin(const char* name, MEVT_builtin_fn fn);
// The value of x evaluated at context 22 with flags.
MMMTheader* evaluate(MMMTheader* x, int32_t flags);
std::string show(MMMTheader* x);

}  // namespace kxnormal

#endif
