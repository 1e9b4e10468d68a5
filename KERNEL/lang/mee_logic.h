// Expression sequences, the logical operators and the relations.
//
// The relations _less, _leequal, _equal and _unequal only normalise their
// call: they stay symbolic until the truth-value conversion decides them.
// _and and _or drop their neutral operands, stop at a deciding one and
// sort the rest. The lazy forms of and/or evaluate their operands one by
// one and stop at the deciding one.
#ifndef KALIX_KERNEL_LANG_MEE_LOGIC_H
#define KALIX_KERNEL_LANG_MEE_LOGIC_H

#include <cstdint>

#include "lang/mev_header.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// The common worker of the relations: checks the relation's own kind
// (column 5 to 8) in the caller's context, evaluates the two operands in
// the relation's context (column) and returns op(lhs, rhs) built anew. One
// operand that is a sequence of two gives its two operands; any other
// single value v gives op(v). Other operand counts raise 1004.
MMMTheader* MEE_eval_bool_cmp(MMMTheader* call, int32_t context, int32_t flags, int32_t column,
                              MMMTheader* op, MMMTheader* fenv);

// Structural equality in which the operands of _equal, _unequal, _and,
// _or and _xor are unordered (a = b equals b = a).
bool MEE_equal(MMMTheader* x, MMMTheader* y);

// The lazy truth value of the operands of call (from son 1), evaluated in
// order in context with flags: TRUE, FALSE or UNKNOWN (new reference), or
// FAIL when an operand's truth value is none of them.
MMMTheader* MEV_lazy_and_or(MMMTheader* call, int32_t context, int32_t flags, bool is_and);

// The built-ins (call, context, flags, executable).
// _exprseq: the operands evaluated and spliced; one operand is itself,
// none is NULL. A sequence (or NULL) illegal in the caller's context
// raises the table's error.
MTRT_builtin MEE_eval_exprseq;
// _and, _or: no operand gives TRUE (_and) / FALSE (_or), FALSE (_and) /
// TRUE (_or) decides, the other truth value is dropped; the remaining
// operands are sorted, x and not x side by side (which decides the call).
MTRT_builtin MEE_eval_and, MEE_eval_or, MEE_eval_less, MEE_eval_leequal, MEE_eval_equal,
    MEE_eval_unequal, MEE_eval_lazy_and, MEE_eval_lazy_or;

#endif
