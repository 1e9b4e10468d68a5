// The arithmetic library's own header, for the seam's .cpp files only.
// Include it last: its compatibility macros would rename the classic names
// that the kernel's headers declare.
#ifndef KALIX_ARITH_MCA_PARI_LIB_H
#define KALIX_ARITH_MCA_PARI_LIB_H

#include <pari/pari.h>
#undef gch
#undef gsh
#undef gth
#undef gcmp0
#undef gcmp1
#undef gcmp_1
#undef gegal
#undef gzero
#undef gun
#undef gdeux
#undef gpui
#undef gpuigs
#undef lisexpr

#endif
