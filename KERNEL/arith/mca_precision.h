// Working precision: DIGITS and the library precision in words, bringing
// numbers to that precision, float conversion, the constants pi, Euler's
// constant and Catalan's constant, and the float generator of frandom.
#ifndef KALIX_KERNEL_ARITH_MCA_PRECISION_H
#define KALIX_KERNEL_ARITH_MCA_PRECISION_H

#include <cstdint>

#include "arith/mca_pari.h"
#include "store/mmm_memory.h"

// The current DIGITS value (10 at start).
extern int32_t MCAV_DEC_DIGITS;
// Working precision: 32-bit words of a float including its code and
// exponent words (4 at start).
extern int32_t prec;
// State of the float generator without seed.
extern uint32_t randfloatseed;
constexpr uint32_t MCA_RANDFLOAT_START = 6532;

// Cached pi and Euler's constant as float cells (roots; null until
// computed, and after the evaluator's reset released them).
extern MMMTheader* MCAV_gpi;
extern MMMTheader* MCAV_geuler;

// DIGITS := d; prec := trunc((d + 2) * 0.103810253 + 3).
void MCA_set_digits(int32_t d);
// The words of prec for d digits.
int32_t MCA_digits_to_prec(int32_t d);

// x at the current precision: reals (also the parts of complex numbers)
// are brought to prec words; other objects are returned as they are.
MCAT_gen MCA_set_prec(MCAT_gen x);
// Integers and rationals (also as parts of complex numbers) become reals
// of prec words; everything else is returned as it is.
MCAT_gen MCA_convert2float(MCAT_gen x);
// A new cell of the float value of a number cell at the current precision
// (error 1005 for a special float).
MMMTheader* MCA_float(MMMTheader* cell);

// Null when current (a float cell, or null) has at least prec words, else a
// new float cell of the constant (pi and Euler's constant at their cached
// length, which may exceed prec).
MMMTheader* MCA_recompute_pi(MMMTheader* current);
MMMTheader* MCA_recompute_euler(MMMTheader* current);
MMMTheader* MCA_recompute_catalan(MMMTheader* current);
// Catalan's constant as a new float cell of p words.
MMMTheader* MCA_compute_catalan(long p);

// randfloatseed := 6532.
void MCA_reset();

// The float generator: a float of prec words from state, which is advanced.
MMMTheader* MCA_random_float(uint32_t& state);

#endif
