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

// The non-negative gcd of the integer operands first to last of call (a
// new integer cell). Every operand in the range must be an integer cell.
MMMTheader* MSY_igcd_list(MMMTheader* call, int32_t first, int32_t last);

MMMTheader* MSY_sign(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_igcd(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_ilcm(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_igcdex(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_max(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_min(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_ifactor(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_ithprime(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_phi(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_powermod(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_igamma(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_isqrt(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_lllint(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_int2text(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);
MMMTheader* MSY_eval_text2int(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec);

#endif
