// Sums, differences and products of exact numbers with a rational among
// them, computed with GMP straight from the cells' images: no library
// stack, one read of each operand and one write of the result.
#ifndef KALIX_KERNEL_ARITH_MCA_RATIO_H
#define KALIX_KERNEL_ARITH_MCA_RATIO_H

#include "store/mmm_memory.h"

// a + b, a - b or a * b (MCA_OP_ADD, MCA_OP_SUB, MCA_OP_MUL) when both are
// integers or rationals and at least one is a rational: the same cell the
// library would give (reduced; an integer result an integer cell, shared
// for 0, 1, 2 and -1). Null for every other case, and when a part of the
// result would not fit an image (the library then reports it).
MMMTheader* MCA_rational_op(MMMTheader* a, MMMTheader* b, int code);

#endif
