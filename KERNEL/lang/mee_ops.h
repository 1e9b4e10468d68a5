// Ranges, integer division, set operators, concatenation and function
// composition.
//
// Each operator normalises its call and computes what it can: numbers are
// divided, finite sets combined, strings, names and lists joined; the rest
// stays a call.
#ifndef KALIX_KERNEL_LANG_MEE_OPS_H
#define KALIX_KERNEL_LANG_MEE_OPS_H

#include <cstddef>
#include <cstdint>

#include "base/zel_lang_services.h"
#include "lang/mev_header.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// The calls of this module into the polynomials and the built-ins go
// through ZELV_lang_services (base/zel_lang_services.h).

// The common worker of _div, _mod, modp and mods: two numbers give the
// result of MCA_calc_gen with operation (11 quotient, 10 remainder, 5
// symmetric remainder); otherwise the call, or 1025 [name] when the
// divisor is the integer 0.
MMMTheader* MEE_eval_mod_div(MMMTheader* call, int32_t context, int32_t flags, int operation,
                             MMMTheader* fenv, const char* name);

// The built-ins (call, context, flags, executable).
MTRT_builtin MEE_eval_range, MEE_eval_div, MEE_eval_mod, MEE_eval_modp, MEE_eval_mods;
// _union, _intersect: the finite sets among the operands combined into one;
// the operands sorted, equal ones merged.
MTRT_builtin MEE_eval_union, MEE_eval_intersect, MEE_eval_minus;
// _concat: a string or identifier followed by the text of the further
// operands (a string, or the identifier of the joined name); lists joined.
// Any other first operand raises 1005; a result beyond 2147483647
// characters raises 1020.
MTRT_builtin MEE_eval_concat;
// _fconcat: none gives the value of id, one operand itself; a composition
// stays a call.
MTRT_builtin MEE_eval_fconcat;

#endif
