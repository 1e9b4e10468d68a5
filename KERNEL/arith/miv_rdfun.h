// Directed-rounding real elementary functions on real word images.
//
// ln, arctan and the constants they reduce with come from the interval
// constants (arith/miv_const.h).
//
// Each routine writes a bound of f(x) into the real z supplied by the
// caller (its length sets the precision): d = +1 an upper bound, d = -1 a
// lower bound. z may not be x. The routines use the scratch of
// arith/mrd_float.h and are not re-entrant.
#ifndef KALIX_KERNEL_ARITH_MIV_RDFUN_H
#define KALIX_KERNEL_ARITH_MIV_RDFUN_H

#include "arith/mrd_float.h"

// exp(x); overflow saturates to +inf (d = +1) or the largest finite real.
void MIV_exp(uword* z, const uword* x, signed char d);
// exp(x) - 1 for x >= 0 (negative x goes through MIV_exp).
void MIV_expm1_rd(uword* z, const uword* x, signed char d);
// sinh(x).
void MIV_sinh_rd(uword* z, const uword* x, signed char d);
// arctan(x).
void MIV_atan_rd(uword* z, const uword* x, signed char d);
// sin(x) for 0 <= x <= 2 (the caller reduces the argument).
void MIV_sin_rd(uword* z, const uword* x, signed char d);
// Both bounds of sin(x), 0 <= x <= 2, in one pass (lo and hi distinct).
void MIV_sin_bounds(uword* lo, uword* hi, const uword* x);
// ln(x) for x >= 0: -inf at 0, +inf at +inf.
void MIV_ln_rd(uword* z, const uword* x, signed char d);

#endif
