// Directed-rounding splits of reals and conversions to and from doubles,
// on the word images of arith/mrd_float.h (same rounding conventions; the
// destination's length sets the precision).
#ifndef KALIX_KERNEL_ARITH_MRD_SPLIT_H
#define KALIX_KERNEL_ARITH_MRD_SPLIT_H

#include "arith/mrd_float.h"

// ipart = integer part of x (truncated towards zero), fpart = x - ipart,
// both of x's sign. x is first rounded with dir to the shorter of the two
// lengths; the split of that copy is exact. Zero, infinities and NaN give
// ipart that value and fpart zero.
void rdmodreal(uword* ipart, uword* fpart, const uword* x, signed char dir);
// z = the mantissa of x rounded with dir, scaled into [1/2, 1); returns the
// binary exponent k with x = z * 2^k (0 for zero, infinities and NaN, which
// are copied).
sword rdfission(uword* z, const uword* x, signed char dir);
// z = x * 2^k, x first rounded with dir; the overflow and underflow rules
// apply.
void rdfusion(uword* z, const uword* x, sword k, signed char dir);
// z = d rounded with dir (exact when z has four words or more).
void rdcopyrealdouble(uword* z, double d, signed char dir);
// x rounded with dir to a double. No subnormal results: magnitudes below
// 2^-1022 give 2^-1022 (dir equal to the sign) or +0.0; beyond the largest
// double, infinity (dir equal to the sign) or the largest double.
double rdcopydoublereal(const uword* x, signed char dir);

#endif
