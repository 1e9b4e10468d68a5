// Builders over the real store and the installed services, shared by the
// families of doubles: each returns a new reference and takes its sons over.
#ifndef KALIX_TESTS_SUPPORT_DOUBLES_BUILDERS_H
#define KALIX_TESTS_SUPPORT_DOUBLES_BUILDERS_H

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "lang/mev_eval.h"
#include "store/mmm_memory.h"

namespace kxtest {

// An integer through the services' new_int, and back.
MMMTheader* num(int32_t v);
int32_t numValue(MMMTheader* x);
MMMTheader* ident(const char* name);
MMMTheader* str(const char* text);
// op(operands...); op stays the caller's.
MMMTheader* expr(MMMTheader* op, std::initializer_list<MMMTheader*> operands);
// [elements...]
MMMTheader* list(const std::vector<MMMTheader*>& elements);
MMMTheader* list(std::initializer_list<MMMTheader*> elements);
// {elements...}
MMMTheader* set(const std::vector<MMMTheader*>& elements);
MMMTheader* set(std::initializer_list<MMMTheader*> elements);

// The store brought up to the comparisons with no number services behind
// signatures and comparisons, and hidden cells not exposed.
void bootWithoutNumbers();

// A built-in's evaluation cell: the code cell (taken over), NIL, the name
// and NIL as remember table; the second form makes the code of fn under
// the number code.
MMMTheader* builtinExec(const char* name, MMMTheader* codeCell);
MMMTheader* builtinExec(const char* name, MEVT_builtin_fn fn, long code);
// A function environment of the evaluation, output and third cells (taken
// over; NIL for each one left null).
MMMTheader* funcEnv(MMMTheader* eval, MMMTheader* out = nullptr, MMMTheader* third = nullptr);
// Binds name in the root frame, as the system, to value (not taken over).
void bindRoot(const char* name, MMMTheader* value);

}  // namespace kxtest

#endif
