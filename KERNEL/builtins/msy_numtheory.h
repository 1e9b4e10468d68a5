// Number-theory and comparison built-ins: sign, igcd, ilcm, igcdex, max,
// min, ifactor, ithprime, phi, powermod, igamma, isqrt, lllint, int2text
// and text2int.
//
// Every built-in takes the call, the context, the evaluation flags and its
// executable object, and returns a new reference to the result.
#ifndef KALIX_KERNEL_BUILTINS_MSY_NUMTHEORY_H
#define KALIX_KERNEL_BUILTINS_MSY_NUMTHEORY_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// The non-negative gcd of the integer operands first to last of call (a
// new integer cell). Every operand in the range must be an integer cell.
MMMTheader* MSY_igcd_list(MMMTheader* call, int32_t first, int32_t last);

MTRT_builtin MSY_sign, MSY_igcd, MSY_ilcm, MSY_igcdex, MSY_eval_max, MSY_eval_min, MSY_eval_ifactor,
    MSY_eval_ithprime, MSY_eval_phi, MSY_eval_powermod, MSY_eval_igamma, MSY_eval_isqrt,
    MSY_eval_lllint, MSY_eval_int2text, MSY_eval_text2int;

#endif
