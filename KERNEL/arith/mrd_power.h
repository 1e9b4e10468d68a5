// Powers of ten as directed-rounding reals.
#ifndef KALIX_KERNEL_ARITH_MRD_POWER_H
#define KALIX_KERNEL_ARITH_MRD_POWER_H

#include "arith/mrd_float.h"

// z = 10^n bounded in direction dir (+1 above, -1 below, 0 truncated);
// z's length sets the precision.
void rdpowerof10(uword* z, sword n, signed char dir);

#endif
