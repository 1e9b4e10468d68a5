// Division with remainder of polynomials and the built-in divide.
#ifndef KALIX_KERNEL_POLY_MPO_DIVIDE_H
#define KALIX_KERNEL_POLY_MPO_DIVIDE_H

#include <cstdint>

#include "poly/mpo_poly.h"
#include "store/mtr_code.h"

// Remainder of a by b (one indeterminate), or null when a coefficient
// division fails; *quo receives the quotient when want_quo is set.
MMMTheader* MPO_divide_univar(MMMTheader* a, MMMTheader* b, MMMTheader** quo, bool want_quo,
                              MPOT_poly_type* type);
// The same over several indeterminates (lexicographic leading monomial).
MMMTheader* MPO_divide_multivar(MMMTheader* a, MMMTheader* b, MMMTheader** quo, bool want_quo,
                                MPOT_poly_type* type);
// Pseudo-remainder of a by b (one indeterminate): lc(b)^k a = quo b + rem;
// stores k and, when want_quo is set, the pseudo-quotient.
MMMTheader* MPO_pdivide_univar(MMMTheader* a, MMMTheader* b, long* k, MMMTheader** quo,
                               bool want_quo, MPOT_poly_type* type);

MTRT_builtin MPO_eval_divide;

MTRT_builtin MPO_eval_pdivide;

#endif
