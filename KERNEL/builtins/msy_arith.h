// The arithmetic family: numeric built-ins computed by the arithmetic
// library through one dispatcher per kind. A member's executable object
// holds the dispatcher's code cell (son 0) and the routine's (son 1); the
// dispatcher applies the routine to the member's argument.
#ifndef KALIX_KERNEL_BUILTINS_MSY_ARITH_H
#define KALIX_KERNEL_BUILTINS_MSY_ARITH_H

#include <cstdint>

#include "arith/mca_pari.h"
#include "arith/mca_pari_family.h"
#include "lang/mev_frame.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// The prologue of a numeric function of one value (also interval()): a
// FAIL argument answers FAIL, any argument's domain may take the call over.
inline MEVT_frame MSY_function_frame() {
    return MEVT_frame()
        .with_options(MEV_OPT_STOP_FAIL)
        .overloading(1, -1, MEV_OVL_NO_ERROR)
        .as_operator();
}

// Dispatchers (standard built-in signature; function is the member's
// executable object).
// One argument; routines on numbers: fact, round, trunc, nextprime, abs,
// ceil, floor, frac, isprime.
MTRT_builtin MSY_eval_arith_func;
// One argument converted to a float; routines (x, prec) of the
// transcendental functions.
MTRT_builtin MSY_eval_trans_func;
// Three arguments converted to floats; routine (a, b, c, prec).
MTRT_builtin MSY_eval_pari3_func;

// Own routines of the arithmetic dispatcher, on library numbers.
// n!: error 1108 unless n is a non-negative integer, 1029 when n exceeds a
// signed 32-bit word.
MCAT_gen MSY_fact(MCAT_gen n);
// Nearest integer (the library's rounding).
MCAT_gen MSY_round(MCAT_gen x);
// Truncation towards zero.
MCAT_gen MSY_trunc(MCAT_gen x);
// x (a float, or a complex number with float parts) rounded to DIGITS
// decimal places as an exact rational before routine (gceil, gfloor,
// gfrac or MSY_trunc) is applied; a float again for gfrac. x comes back
// unchanged when it is tiny, when the routine is MSY_round, or when the
// float holds fewer digits than the scaled value needs.
MCAT_gen MSY_round_decimal(MCAT_gen x, MTRTfunction routine);

#endif
