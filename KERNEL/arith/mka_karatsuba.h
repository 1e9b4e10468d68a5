// Integer products on 32-bit word images: schoolbook for short operands,
// recursive Karatsuba once both operands reach MKA_KARATSUBA_MIN words.
//
// The array routines work on bare magnitudes: a length in words and the
// address of the most significant word; a length of 0 is zero. The product
// of arrays of lengths a and b fills exactly a + b words.
#ifndef KALIX_KERNEL_ARITH_MKA_KARATSUBA_H
#define KALIX_KERNEL_ARITH_MKA_KARATSUBA_H

#include <cstddef>
#include <vector>

#include "arith/mrd_float.h"

// Both operands need at least this many words for the Karatsuba step.
constexpr size_t MKA_KARATSUBA_MIN = 35;

// z (lx + ly words) = x * y.
void mult_karatsuba(size_t lx, const uword* x, size_t ly, const uword* y, uword* z);
void mult_schoolbook(size_t lx, const uword* x, size_t ly, const uword* y, uword* z);
// z (max(la, lb) + 1 words) = a + b, the final carry in z[0].
void mult_karatsuba_add(size_t la, const uword* a, size_t lb, const uword* b, uword* z);
// a += b and a -= b (a >= b) in place, b aligned at a's least significant
// word; the carry or borrow runs upwards.
void mult_karatsuba_addto(size_t la, uword* a, size_t lb, const uword* b);
void mult_karatsuba_subfrom(size_t la, uword* a, size_t lb, const uword* b);
// Long division: q (un - n words) = u / v for v (n >= 2 words) with its top
// bit set and u (un words) whose first word is below v's; u keeps the
// remainder.
void mult_long_divide(uword* u, size_t un, const uword* v, size_t n, uword* q);
// 1, 0 or -1 as a compares with b.
int mult_karatsuba_cmp(size_t la, const uword* a, size_t lb, const uword* b);

// z = x * y for integer images x and y (z receives a complete integer
// image, or zero). Error 17 when the product would exceed 65535 words.
void mulii(std::vector<uword>& z, const uword* x, const uword* y);

#endif
