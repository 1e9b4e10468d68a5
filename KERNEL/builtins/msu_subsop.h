// Substitution by position: subsop, extsubsop and their workers.
//
// The workers report failure through a status word (0 success, else 1001
// value of the wrong kind, 1005 bad path element or array dimensions, 1015
// position does not exist, 1018 position may not be replaced) instead of
// raising it. *evalFlag is set while the result must not be evaluated:
// by Unsimplified, and whenever a procedure or a domain element is
// changed; a failing worker puts back the caller's value.
#ifndef KALIX_KERNEL_BUILTINS_MSU_SUBSOP_H
#define KALIX_KERNEL_BUILTINS_MSU_SUBSOP_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// Kinds of operand slots of MSU_get_operand.
constexpr int32_t MSU_SLOT_PLAIN = 0;    // receives the value
constexpr int32_t MSU_SLOT_OPTIONS = 1;  // a procedure's options: not writable
constexpr int32_t MSU_SLOT_CODE = 2;     // a built-in code, written by code number

// subsop(x, e1, ..., em [, Unsimplified]) and extsubsop(x, e1, ..., em),
// built-ins (608 and 603).
MTRT_builtin MSU_eval_subsop, MSU_eval_extsubsop;

// subsop on the evaluated argument sequence args (_exprseq(x, e1, ...)).
MMMTheader* MSU_eval_subsop_intern(MMMTheader* args, int32_t context, int32_t flags,
                                   MMMTheader* fenv);

// Replaces operand i of *x by v; *x (a reference the caller owns) is made
// private first and receives the new object. Nothing but *status reports
// a failure.
void MSU_eval_subsop_int(MMMTheader** x, int32_t i, MMMTheader* v, int32_t* status, int32_t context,
                         int32_t flags, MMMTheader* fenv, uint16_t* evalFlag);

// Replaces the operand of *x at the path elements k to n - 1 of the list
// path by v, as MSU_eval_subsop_int. Answers *x (borrowed) on success,
// null on failure.
MMMTheader* MSU_eval_subsop_list(MMMTheader** x, MMMTheader* v, MMMTheader* path, size_t k,
                                 size_t n, int32_t* status, int32_t context, int32_t flags,
                                 MMMTheader* fenv, uint16_t* evalFlag);

// The slot of *x that holds operand i, after making *x private (the
// slot is x itself where the whole value is the operand); *kind receives
// the slot's kind. Null with *status set when there is none.
MMMTheader** MSU_get_operand(MMMTheader** x, int32_t i, int32_t* kind, int32_t* status);

// Counts the statements (operands that are no debug marks) of the
// sequence s: all of them in mode 1, at most two in mode 3, *pos of them
// in mode 2; *pos receives the operand index of the last one found. 0
// when exactly one was found; else 1, and in modes 1 and 3 *pos receives
// the count. Mode 2 with fewer statements raises 1015 naming "subsop".
int MSU_is_stmtseq(MMMTheader* s, int32_t* pos, int32_t mode);

// Operand replacement in one-box intervals (real box: ends; complex box:
// parts, or [part, end] paths). Installed by the interval module; until
// then error 1035.
extern void (*MSUV_subsop_box)(MMMTheader** x, const int32_t* path, size_t n, MMMTheader* v,
                               int32_t* status);

#endif
