// Services of the evaluator that the number operations and the number
// built-ins use. The evaluator installs its own entries when it starts;
// the defaults work on numbers alone, so the arithmetic runs (and is
// tested) without an evaluator.
#ifndef KALIX_KERNEL_ARITH_MCA_SERVICES_H
#define KALIX_KERNEL_ARITH_MCA_SERVICES_H

#include <cstdint>

#include "arith/mca_pari.h"
#include "store/mmm_memory.h"

// Prologue variants of the built-ins.
constexpr int MCA_PROLOGUE_FUNC = 0;    // MEV_header_func
constexpr int MCA_PROLOGUE_FUNC_1 = 1;  // MEV_header_func_1

struct MCAT_services {
    // The built-in prologue (variant MCA_PROLOGUE_FUNC or _FUNC_1 with the
    // options word). Returns 1 when the prologue settled the call (result:
    // the answer, a new reference), 0 when the built-in goes on (result:
    // the call with its arguments evaluated, a reference the built-in
    // releases). Default: the call as it stands, 0.
    int16_t (*header_func)(MMMTheader* call, long context, long flags, MMMTheader* function,
                           int variant, long options, MMMTheader** result);
    // MEV_float: the floating-point value of x at the current precision
    // (new reference); may raise kernel errors. Default: numbers become
    // floats, anything else is returned unchanged.
    MMMTheader* (*to_float)(MMMTheader* x);
    // MGS_minus_(a, b, false): a - b (new reference). Default: numbers
    // only; null for anything else.
    MMMTheader* (*minus)(MMMTheader* a, MMMTheader* b);
    // The operator of powers (the identifier _power), borrowed; null when
    // there is none yet. Default: null.
    MMMTheader* (*power_operator)();
    // The Lambert W function of branch k at p words (32-bit count).
    // Default: the library's.
    MCAT_gen (*lambert_w)(MCAT_gen x, long k, long p);
};

extern MCAT_services MCAV_services;
extern const MCAT_services MCAV_default_services;

#endif
