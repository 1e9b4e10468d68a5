// Content, norms, evaluation, differentiation, coefficient mapping and
// balanced-digit polynomials: the built-ins icontent, norm, evalp, Dpoly,
// mapcoeffs and genpoly.
#ifndef KALIX_KERNEL_POLY_MPO_EVAL_H
#define KALIX_KERNEL_POLY_MPO_EVAL_H

#include <cstdint>

#include "poly/mpo_poly.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// Partial derivative of a body with respect to exponent position j.
MMMTheader* MPO_diff_terms(MMMTheader* body, int32_t j, MPOT_poly_type* type);
// The derivative of a DOM_POLY by x (the evaluator's differentiation hook).
MMMTheader* MPO_diff_poly(MMMTheader* p, MMMTheader* x, MMMTheader* env, MMMTheader** table);
// Value of a one-indeterminate body at the ring element v.
MMMTheader* MPO_evalp_univar(MMMTheader* body, MMMTheader* v, MPOT_poly_type* type);
// The balanced base-b expansion of the integer n in indeterminate 1, each
// term carrying the exponents others[0..] of the remaining indeterminates.
MMMTheader* MPO_genpoly(MMMTheader* n, MMMTheader* b, const int32_t* others, MPOT_poly_type* type);

MTRT_builtin MPO_eval_icontent, MPO_eval_norm, MPO_eval_evalp, MPO_eval_Dpoly, MPO_eval_mapcoeffs,
    MPO_eval_genpoly;

#endif
