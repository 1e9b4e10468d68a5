// Decimal text of growable integers, rounding reals to integers, and the
// relation between a real's length in words and decimal digits.
// Text results are malloc'ed; the caller frees them.
#ifndef KALIX_KERNEL_ARITH_MDC_DECIMAL_H
#define KALIX_KERNEL_ARITH_MDC_DECIMAL_H

#include <cstddef>
#include <string>

#include "arith/mdy_int.h"

// Text forms of the special values.
extern const char* INTZERO;
extern const char* INTNAN;
extern const char* REALZERO;
extern const char* REALPINF;
extern const char* REALNINF;
extern const char* REALNAN;

// Type halfword of the syntax-error marker that dyncopyit returns.
constexpr uword DYN_SYNTAX_MARKER_TYPE = 0x0001u;

// z' = the integer in text (blanks around it, an optional sign, digits or
// the word NAN). An unreadable text gives zero with type halfword 0x0001.
uword* dyncopyit(uword* z, const char* text);
// New decimal text of the integer x ("NAN" for NaN).
char* mallocedcopyti(const uword* x);
// Decimal digits of the magnitude held in n words, most significant first
// ("0" for zero), by the multi-precision library's subquadratic radix
// conversion on the heap.
std::string dec_magnitude_digits(const uword* mag, size_t n);
// z' = the real x rounded to an integer: dir 0 to nearest (halves away
// from zero), +1 / -1 towards plus / minus infinity. Infinities and NaN
// give NaN.
uword* dynroundir(uword* z, const uword* x, signed char dir);
// z = the real in text, bounded in direction dir (+1 above, -1 below).
// Grammar: blanks, an optional sign, digits, optionally "." and digits,
// optionally "E" or "e" and an integer exponent, blanks; or one of the
// words RD_INF, RD_NINF, RD_NAN (any case). Returns 0, or 1 on a syntax
// error with z NaN.
int rdcopyrt(uword* z, const char* text, signed char dir);
// New text of the real x with n digits, bounded in direction dir (0 to
// nearest). mode 0: scientific ("3.3333e-1"); 1: plain when it fits
// ("0.3333"); 2: fixed with n fraction digits ("2.50"). n <= 0 in modes 0
// and 1 gives all the digits the length of x holds.
char* mallocedroundtr(const uword* x, int n, int mode, signed char dir);
// Decimal digits held by a real of L words, and words for d digits.
size_t lentodecdigits(size_t L);
size_t decdigitstolen(size_t d);

#endif
