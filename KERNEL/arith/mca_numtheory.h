// Number-theory routines of the arithmetic library under their classic
// names, and the conversions between integers and digit texts in bases 2
// to 36. Like arith/mca_pari.h, this header never includes the library's.
#ifndef KALIX_KERNEL_ARITH_MCA_NUMTHEORY_H
#define KALIX_KERNEL_ARITH_MCA_NUMTHEORY_H

#include <cstddef>

#include "arith/mca_pari.h"

namespace MCAP {

// The library's random generator started from seed.
void setrand(unsigned long seed);
// Extended Euclid: g = u*a + v*b for integers a and b.
MCAT_gen bezout(MCAT_gen a, MCAT_gen b, MCAT_gen* u, MCAT_gen* v);
// Factorisation of |n| by trial division with the prime table only: a
// matrix of two columns (primes, exponents); the cofactor left over, which
// may be composite, is the last row.
MCAT_gen auxdecomp_table(MCAT_gen n);
// The n-th prime (n >= 1).
MCAT_gen prime(long n);
// The number of primes in the library's prime table.
unsigned long prime_table_count();
// Euler's totient of |n| (n nonzero).
MCAT_gen phi(MCAT_gen n);
// The residue of an integer or rational x modulo the positive integer m
// (a denominator is inverted modulo m; error 103 when it cannot be).
MCAT_gen modfp(MCAT_gen x, MCAT_gen m);
// Bits of the magnitude of an integer (0 for 0), and bit i of it.
long bit_length(MCAT_gen x);
bool bit_test(MCAT_gen x, long i);
// A library matrix of rows x cols with entries[r * cols + c] at row r,
// column c (copied).
MCAT_gen matrix(long rows, long cols, const MCAT_gen* entries);
// The unimodular transformation matrix T of an integer matrix M: the
// columns of M*T are first zero (a kernel basis of M), then an LLL-reduced
// basis of the lattice of M's columns.
MCAT_gen lllint(MCAT_gen m);

}  // namespace MCAP

// Text of integers in bases 2 to 36: digits 0 to 9 then upper-case letters,
// a leading minus sign for negative numbers.
// Bytes a buffer needs for the text of x in base (terminating NUL included):
// the digits of a 32-bit word for each word of x's image, plus three.
size_t itoxstrbound(MCAT_gen x, int base);
// Writes the text of x in base into buffer (at least itoxstrbound bytes).
void itoxstr(char* buffer, int base, MCAT_gen x);
// The integer written in text in base (2 to 36; any other base reads base
// 10): leading blanks and tabs, one sign, then at least one digit (letters
// of either case); only blanks and tabs may follow. Null when the text is
// rejected. Error 17 when the number could not be
// held in a cell.
MCAT_gen xstrtoi(int base, const char* text);

#endif
