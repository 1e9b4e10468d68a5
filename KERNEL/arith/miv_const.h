// Guaranteed enclosures of pi, ln 2, log2(10), sqrt(3) and Catalan's
// constant, cached as one-box intervals and grown when the working
// precision rises.
#ifndef KALIX_KERNEL_ARITH_MIV_CONST_H
#define KALIX_KERNEL_ARITH_MIV_CONST_H

#include "arith/mrd_float.h"
#include "store/mmm_memory.h"

// The current enclosure (a new reference to a one-box real interval whose
// lower bound has at least prec words; a longer cache is returned as is).
MMMTheader* MIV_PI();
MMMTheader* MIV_ln2();
MMMTheader* MIV_ln2_10();
MMMTheader* MIV_sqrt3();
MMMTheader* MIV_catalan();

// Releases the cached enclosures (kernel exit).
void MIV_exit();

// 16^p mod ak for integral 0 <= p < 2^25 and ak >= 1.
long double expm(double p, double ak);

// Mantissa word w (w = 2 is the first) of pi/4 and of ln 2 by digit
// extraction.
uword MIV_pi_word(long w);
uword MIV_ln2_word(long w);

// The bounds of a cached enclosure rounded outward to the length of lo
// and hi (reals supplied by the caller).
void MIV_const_bounds(MMMTheader* (*constant)(), uword* lo, uword* hi);

#endif
