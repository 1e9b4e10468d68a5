// Growable integers: integer images (code word, sign byte and effective
// length in word 1, magnitude most significant first) in malloc'ed blocks
// that grow on demand. Word 0 holds the block's capacity in words (at most
// 0xffff). Sign byte -128 with effective length 2 is the integer NaN, the
// result of undefined operations.
//
// An operation receives the destination block (or null) and returns the
// block that now holds the result; the destination may have been freed and
// replaced, so only the returned pointer stays valid. The caller owns every
// returned block and frees it with free. Operands other than the
// destination are never freed; the destination may be an operand.
//
// A capacity above 0xffff words raises error 17; a failed malloc calls the
// hook errorparimalloc, which does not return.
#ifndef KALIX_KERNEL_ARITH_MDY_INT_H
#define KALIX_KERNEL_ARITH_MDY_INT_H

#include "arith/mrd_float.h"

constexpr signed char DYN_SIGN_NAN = -128;

// Smallest capacity allocated for a null destination.
extern uword pariintdeflen;
// Called when a text buffer, an object or a scratch block cannot be
// allocated; they must not return.
extern void (*errormalloc)();
extern void (*errorparimalloc)();
void defaulterrormalloc();
void defaulterrorparimalloc();

// Two scratch slots shared by the growable-integer operations.
extern uword* dyntempvar[2];
extern size_t dyntempsize[2];
void dynexpandtemp(int index, size_t n);

uword* dynexpandint(uword* z, size_t n);
uword* dyncopyis(uword* z, sword s);
uword* dyncopyii(uword* z, const uword* x);
// 0 and *out = x when x fits a signed word, else 1 and *out = 0.
int copysi(sword* out, const uword* x);
uword* dynaddis(uword* z, const uword* x, sword s);
uword* dynmulis(uword* z, const uword* x, sword s);
// x * 2^n; for n < 0 the magnitude shifted right (truncated).
uword* dynshiftis(uword* z, const uword* x, sword n);
// x becomes x / s (truncated) in place; returns the remainder, which has
// the sign x had.
sword moddivis(uword* x, sword s);
// -1, 0, 1, or -128 when exactly one side is NaN.
signed char compareii(const uword* x, const uword* y);
uword* dynaddsubii(uword* z, const uword* x, const uword* y, int sub);
uword* dynmulii(uword* z, const uword* x, const uword* y);
// Truncating division: *q = x / y, *r = x - q*y (r has x's sign).
void dyndivmodii(uword** q, uword** r, const uword* x, const uword* y);

// A new real block of n words (n >= 3) holding zero.
uword* dynconstructreal(size_t n);
void initintobject(uword* obj, size_t n);
void initrealobject(uword* obj, size_t n);
uword getparilen(const uword* x);
uword getparityp(const uword* x);
uword getparisgn(const uword* x);
uword getparieff(const uword* x);

// Hexadecimal dumps on standard output ("0x0000ABCDuw").
void uwordhexout(uword w);
void uwordarrayhexout(const uword* a, size_t count);
void parihexout(const uword* x);

#endif
