// Special functions by series and continued fractions on the library's
// numbers: the sine and cosine integrals, the regularised incomplete beta
// function, erfc and the incomplete gamma function. Conventions of
// arith/mca_pari.h: p counts 32-bit words, results are new objects on the
// library stack.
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
// erfc(z) by its continued fraction, Re z >= 0.
MCAT_gen erfccf_cx(long p, MCAT_gen z);
// erfc(x) of an integer, real or complex x: power series near 0, the
// continued fractions further out, the asymptotic expansion far out.
MCAT_gen gerfc(MCAT_gen x, long p);
// Gamma(a, x) of real a and x >= 0: the continued fraction for x - 1 > a
// or a <= 0, otherwise Gamma(a) less the series of the lower function.
MCAT_gen incgam(MCAT_gen a, MCAT_gen x, long p);

}  // namespace MCAP

#endif
