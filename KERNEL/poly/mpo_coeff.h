// Taking polynomials apart: degrees, leading and trailing parts, terms by
// position, the list and monomial views, and coefficients by exponents.
#ifndef KALIX_KERNEL_POLY_MPO_COEFF_H
#define KALIX_KERNEL_POLY_MPO_COEFF_H

#include <cstdint>

#include "store/mmm_memory.h"

MMMTheader* MPO_eval_coeff(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_degree(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_ldegree(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function);
MMMTheader* MPO_eval_degreevec(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function);
MMMTheader* MPO_eval_lterm(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_lmonomial(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function);
MMMTheader* MPO_eval_lcoeff(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_tcoeff(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_nthterm(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function);
MMMTheader* MPO_eval_nthmonomial(MMMTheader* call, int32_t context, int32_t flags,
                                 MMMTheader* function);
MMMTheader* MPO_eval_nthcoeff(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function);
MMMTheader* MPO_eval_nterms(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MPO_eval_poly2list(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function);
MMMTheader* MPO_eval_monomials(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function);

#endif
