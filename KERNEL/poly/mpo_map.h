// Mapping over polynomial coefficients and the zero and indeterminate
// queries: the built-ins multcoeffs, iszero and pindets.
#ifndef KALIX_KERNEL_POLY_MPO_MAP_H
#define KALIX_KERNEL_POLY_MPO_MAP_H

#include <cstdint>

#include "poly/mpo_poly.h"
#include "store/mmm_memory.h"

// Multiplies each coefficient by a fixed multiplier in the target ring.
struct MultCoeff : MPOT_coeff_functor {
    MMMTheader* m;  // borrowed
    MultCoeff(MPOT_poly_type* t, MMMTheader* mult) : MPOT_coeff_functor(t), m(mult) {}
    MMMTheader* operator()(MMMTheader* c) override;
};

MMMTheader* MPO_eval_multcoeffs(MMMTheader* call, int32_t context, int32_t flags,
                                MMMTheader* function);
MMMTheader* MPO_eval_iszero(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_pindets(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function);

#endif
