// Mapping over polynomial coefficients and the zero and indeterminate
// queries: the built-ins multcoeffs, iszero and pindets.
#ifndef KALIX_KERNEL_POLY_MPO_MAP_H
#define KALIX_KERNEL_POLY_MPO_MAP_H

#include <cstdint>

#include "poly/mpo_poly.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// Multiplies each coefficient by a fixed multiplier in the target ring.
struct MultCoeff : MPOT_coeff_functor {
    MMMTheader* m;  // borrowed
    MultCoeff(MPOT_poly_type* t, MMMTheader* mult) : MPOT_coeff_functor(t), m(mult) {}
    MMMTheader* operator()(MMMTheader* c) override;
};

MTRT_builtin MPO_eval_multcoeffs, MPO_eval_iszero, MPO_eval_pindets;

#endif
