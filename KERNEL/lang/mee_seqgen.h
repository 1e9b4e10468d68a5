// Sequence generators: the operator $ in its forms
//   $ a..b          f $ n          f $ i = a..b          (_seqgen)
//   the same with "step s"                               (_seqstep)
//   f $ i in x                                           (_seqin)
//
// The built-ins take their arguments unevaluated and evaluate them in
// their own order. The body f is evaluated once per value, with the loop
// variable set to it (_seqgen, _seqstep) or substituted by it (_seqin).
// NULL values are dropped; no value gives NULL, one value that value,
// more an expression sequence. Identifiers used as loop variables get
// their value and property back afterwards, also when the body raises an
// error. Sequences of more than 2147483647 values are refused with 1300
// before anything is built.
#ifndef KALIX_KERNEL_LANG_MEE_SEQGEN_H
#define KALIX_KERNEL_LANG_MEE_SEQGEN_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// The built-ins (call, context, flags, executable): a new reference.
MTRT_builtin MEE_eval_seqgen, MEE_eval_seqstep, MEE_eval_seqin;

// The stepped forms after the prologue: call holds (r, s), (f, n, s) or
// (f, i, r, s). Errors name name ("_seqstep", or "_seqgen" for the ranges
// with non-integer ends that _seqgen hands over with step 1).
MMMTheader* MEE_seqstep_internal(MMMTheader* call, int32_t context, int32_t flags,
                                 MMMTheader* function, const char* name);

#endif
