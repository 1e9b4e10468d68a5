// Special functions by series and continued fractions on the library's
// numbers: the sine and cosine integrals, the regularised incomplete beta
// function and the continued fractions of the incomplete gamma function
// and of erfc. Conventions of arith/mca_pari.h: p counts 32-bit words,
// results are new objects on the library stack.
#ifndef KALIX_KERNEL_ARITH_MCA_TRANSCF_H
#define KALIX_KERNEL_ARITH_MCA_TRANSCF_H

#include "arith/mca_pari.h"

namespace MCAP {

// Si(x), Ci(x) of an integer, real or complex x (library error 504 for
// any other type); Ci of a negative real is complex.
MCAT_gen gsinint(MCAT_gen x, long p);
MCAT_gen gcosint(MCAT_gen x, long p);
// The regularised incomplete beta function I_x(a, b), 0 <= x <= 1
// (error 1012 "ibeta" outside; 1202 "singularity" for a or b zero).
MCAT_gen ibeta(MCAT_gen a, MCAT_gen b, MCAT_gen x, long p);
// Gamma(a, x) by its continued fraction (x - 1 > a or a <= 0).
MCAT_gen igammacf(long p, MCAT_gen a, MCAT_gen x);
// erfc(x) by its continued fraction, x > 0 real.
MCAT_gen erfccf(long p, MCAT_gen x);

}  // namespace MCAP

#endif
