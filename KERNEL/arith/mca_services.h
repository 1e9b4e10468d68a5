// The built-in prologue variants the number built-ins ask of the evaluator,
// and stand-ins for the evaluator's services where numbers alone are
// concerned (a program that runs the arithmetic without an evaluator).
#ifndef KALIX_KERNEL_ARITH_MCA_SERVICES_H
#define KALIX_KERNEL_ARITH_MCA_SERVICES_H

#include <cstdint>

#include "arith/mca_pari.h"
#include "base/zel_hooks.h"
#include "store/mmm_memory.h"

// Prologue variants of the built-ins.
constexpr int MCA_PROLOGUE_FUNC = 0;    // MEV_header_func
constexpr int MCA_PROLOGUE_FUNC_1 = 1;  // MEV_header_func_1

// The arithmetic reaches the evaluator through ZELV_services
// (base/zel_hooks.h). These stand in for it where numbers alone are
// concerned, for a program that runs the arithmetic without an evaluator:
// the call as it stands, 0.
int16_t MCA_plain_header(MMMTheader* call, long context, long flags, MMMTheader* function,
                         int variant, long options, MMMTheader** result);
// Numbers become floats, anything else is returned unchanged.
MMMTheader* MCA_plain_to_float(MMMTheader* x);
// a - b of numbers; null for anything else.
MMMTheader* MCA_plain_minus(MMMTheader* a, MMMTheader* b);
// Installs the three above, and no power operator.
void MCA_install_plain_services();
// Installs the number services of the upward table (new_int, int_value,
// arith_stack_in_use); start-up does it once for every module.
void MCA_install_services();

// The Lambert W function of branch k at p words (32-bit count).
MCAT_gen MCA_lambert_w(MCAT_gen x, long k, long p);

#endif
