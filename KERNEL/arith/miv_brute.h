// Decimal text of reals rounded in a chosen direction: the output of every
// float (to nearest) and of interval bounds (lower bounds down, upper
// bounds up), so that a printed interval still encloses its value.
#ifndef KALIX_KERNEL_ARITH_MIV_BRUTE_H
#define KALIX_KERNEL_ARITH_MIV_BRUTE_H

#include <string>

#include "arith/mca_pari.h"
#include "arith/mrd_float.h"
#include "store/mmm_memory.h"

// Text of the real image x (special values included) with ndigits
// significant digits, rounded down (dir -1), to nearest (0, an exact tie
// towards zero) or up (1). fmt 'e' scientific, 'g' fixed or scientific by
// size, any other letter fixed. keepZeros keeps trailing zeros. The text
// comes from malloc; the caller frees it. Error 17 when the digits need a
// real beyond the longest image.
char* MIV_brute_rd_char(const uword* x, signed char dir, char fmt, long ndigits, bool keepZeros);
// The hexadecimal form of a real: 0x0.<mantissa words>*2^(<exponent>).
char* MIV_hex_char(const uword* x);
// The same for a library real; fmt 'h' gives the hexadecimal form.
char* MIV_gen_rd_char(MCAT_gen x, signed char dir, char fmt, long ndigits, bool keepZeros);
// As a DOM_STRING cell and as a counted string cell (memory type 18).
MMMTheader* MIV_brute_rd(MCAT_gen x, signed char dir, char fmt, long ndigits, bool keepZeros);
MMMTheader* MIV_brute_rd_tmp(MCAT_gen x, signed char dir, char fmt, long ndigits, bool keepZeros);
// Adds one unit at s[pos] of a decimal text and carries to the left.
// Returns the change of the decimal exponent (1 when a mantissa of nines
// becomes 1.0... and exponent_route is set; otherwise the fixed form grows
// a digit and the result is 0).
int MIV_decimal_increment(std::string& s, size_t pos, bool exponent_route);

#endif
