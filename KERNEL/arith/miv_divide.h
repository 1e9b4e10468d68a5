// Quotients and reciprocals of intervals.
#ifndef KALIX_KERNEL_ARITH_MIV_DIVIDE_H
#define KALIX_KERNEL_ARITH_MIV_DIVIDE_H

#include "store/mmm_memory.h"

// x / y for numbers and intervals (not consumed): the normal form, the
// empty set, or FAIL when either has no interval.
MMMTheader* MIV_divide(MMMTheader* x, MMMTheader* y);
// 1 / x, x an interval (consumed): the normal form or the empty set. With
// split a real box straddling 0 gives two half-lines, else the whole line.
MMMTheader* MIV_invert(MMMTheader* x, bool split);
// 1 / b for a real box b (not consumed): a new interval of one or two
// boxes, or null for [0, 0].
MMMTheader* MIV_invert_real(MMMTheader* b, bool split);

#endif
