// Sign test, negation, reciprocal, quotient and difference of values in
// normal form, and the push of a logical negation one level inward.
//
// These operations take the cheap road where one exists (numbers, products
// with a numeric last factor, sums term by term) and otherwise build the
// call of the operator. With build_only true the built call is returned as
// it stands (signature computed); with false it is evaluated once (context
// 22, flags 0x2) and the value returned. Every operation returns a new
// reference; the arguments stay the caller's.
#ifndef KALIX_KERNEL_LANG_MGS_SIGN_H
#define KALIX_KERNEL_LANG_MGS_SIGN_H

#include "store/mmm_memory.h"

// True when x looks negative: numbers below zero (a complex number by its
// real part, or its imaginary part when the real part is zero), products
// by their numeric last (else first) factor, sums by the majority of their
// terms, _negate calls always, polynomials by their leading coefficient.
// strict is true at every call.
bool MGS_is_neg(MMMTheader* x, bool strict);

// -x in normal form.
MMMTheader* MGS_negate_(MMMTheader* x, bool build_only);
// 1/x: numbers and intervals computed, anything else x^(-1).
MMMTheader* MGS_reciprocal_(MMMTheader* x, bool build_only);
// a/b: numbers and intervals computed, two polynomials of one kind by exact
// division, anything else a * (1/b).
MMMTheader* MGS_divide_(MMMTheader* a, MMMTheader* b, bool build_only);
// a - b: numbers computed, anything else a + (-b).
MMMTheader* MGS_minus_(MMMTheader* a, MMMTheader* b, bool build_only);

// The negation of a logical value with `not` pushed one level inward:
// TRUE <-> FALSE, UNKNOWN stays, _or <-> _and with negated operands,
// _equal <-> _unequal, _not(y) gives y, anything else _not(x). Null for
// null.
MMMTheader* MGS_normalize_not(MMMTheader* x);

#endif
