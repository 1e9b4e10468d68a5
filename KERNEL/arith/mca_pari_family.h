// Library routines of the arithmetic built-ins beyond those of
// arith/mca_pari.h, under their classic names. Same conventions: prec
// counts 32-bit words, results are new objects on the library stack,
// library errors come back as kernel errors.
#ifndef KALIX_KERNEL_ARITH_MCA_PARI_FAMILY_H
#define KALIX_KERNEL_ARITH_MCA_PARI_FAMILY_H

#include "arith/mca_pari.h"

namespace MCAP {

MCAT_gen gach(MCAT_gen x, long prec);    // arccosh
MCAT_gen gash(MCAT_gen x, long prec);    // arcsinh
MCAT_gen gath(MCAT_gen x, long prec);    // arctanh
MCAT_gen gpsi(MCAT_gen x, long prec);    // digamma
MCAT_gen eint1(MCAT_gen x, long prec);   // exponential integral E1
MCAT_gen mpexp1(MCAT_gen x, long prec);  // exp(x) - 1
// The least prime not below x (an integer); prec is ignored.
// The library's own erfc and incomplete gamma function (the kernel's are
// in arith/mca_transcf.h), for cross-checks.
MCAT_gen lib_erfc(MCAT_gen x, long prec);
MCAT_gen lib_incgam(MCAT_gen a, MCAT_gen x, long prec);
MCAT_gen bigprem(MCAT_gen x, long prec);

}  // namespace MCAP

#endif
