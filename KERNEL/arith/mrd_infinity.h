// The special floats of directed rounding as number cells.
#ifndef KALIX_KERNEL_ARITH_MRD_INFINITY_H
#define KALIX_KERNEL_ARITH_MRD_INFINITY_H

#include "store/mmm_memory.h"

// A new float cell of the current precision: RD_INF for sign 1, RD_NINF
// for -1, RD_NAN for 0.
MMMTheader* MSY_make_rdinfinity(int sign);

#endif
