// Operands of objects.
#ifndef KALIX_KERNEL_BUILTINS_MSU_OPERANDS_H
#define KALIX_KERNEL_BUILTINS_MSU_OPERANDS_H

#include <cstdint>

#include "store/mmm_memory.h"

// A new range expression _range(low, low + size - 1) of two DOM_INT
// objects, signature set. An end beyond a DOM_INT raises 1012.
MMMTheader* MSU_build_range(int32_t low, int32_t size);

// The ends of a range expression r (operator _range). Another operator
// raises 1005 with name; a multi-word end 1029, an end that is no integer
// 1016 (both with "_range").
void MSU_check_range(MMMTheader* r, int32_t* a, int32_t* b, const char* name);

// The operands of x at position p: a DOM_INT (one operand; 0 is operand 0
// where the kind has one), a range expression (the operands a to b as an
// expression sequence; b < a gives NULL), or the shared NULL (all
// operands). One operand comes as itself, several as an _exprseq, none as
// NULL; a position that does not exist gives FAIL. A library domain
// element asks its domain's "op" method first (context and flags are
// passed on). New reference.
MMMTheader* MSU_eval_op_intern(MMMTheader* x, MMMTheader* p, int32_t context, int32_t flags,
                               MMMTheader* fenv);

// Service of the evaluator: the shared identifier _range.
extern MMMTheader* ID__range;

#endif
