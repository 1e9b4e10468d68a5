// Operations on number cells: the generic binary operation, increments,
// absolute values, exact roots and rational powers, decimal length, lists
// from library factorisations and matrices, the numeric nonzero and order
// tests, and the number built-ins with their code declarations.
#ifndef KALIX_KERNEL_ARITH_MCA_OPS_H
#define KALIX_KERNEL_ARITH_MCA_OPS_H

#include <cstddef>
#include <cstdint>

#include "arith/mca_pari.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// Operation codes of MCA_calc_gen.
constexpr int MCA_OP_SUB = 0;
constexpr int MCA_OP_DIV = 1;
constexpr int MCA_OP_SYMMOD = 5;
constexpr int MCA_OP_MOD = 10;
constexpr int MCA_OP_DIVENT = 11;
constexpr int MCA_OP_ADD = 15;
constexpr int MCA_OP_MUL = 16;
constexpr int MCA_OP_POW = 17;

// a op b as a new cell. With out given, the variable's previous cell is
// released and the result stored there (the stored reference is the one
// returned). RD_NAN operands give RD_NAN; an unknown code raises 1101.
MMMTheader* MCA_calc_gen(MMMTheader* a, MMMTheader* b, MMMTheader** out, int code);
// n! (n >= 0) as a library integer on the library stack, by the
// factorial of GMP (the library's own product tree takes about half as
// long again). Error 17 when no number cell could hold it.
MCAT_gen MCA_factorial(long n);
// *variable := *variable + k (the old cell released); returns the new cell.
MMMTheader* MCA_plus_minus(MMMTheader** variable, long k);
// Adds k to an integer cell held by exactly `holders` owners, in place,
// when the result stays an integer of one word with the same sign and is
// not one of the shared small values; false (nothing changed) otherwise.
bool MCA_step_int_in_place(MMMTheader* cell, int32_t holders, long k);
// Sets an integer cell held by exactly `holders` owners to v in place, as
// the cell a new integer v would be, when v takes as many words as the old
// value (one or two) and is not one of the shared small values; false
// (nothing changed) otherwise.
bool MCA_set_int_in_place(MMMTheader* cell, int32_t holders, int64_t v);
// Absolute value of floats and exact complex numbers (a root or the
// expression _power(n, 1/2)); null for everything else.
MMMTheader* MCA_abs(MMMTheader* cell);
// The exact square root of a non-negative integer or rational, or null.
MMMTheader* MCA_issqr(MMMTheader* cell);
// 1 for 1/2, -1 for -1/2, else 0.
int MCA_is_abs_half(MMMTheader* cell);
// Decimal digits of a number as a new integer cell (0 has length 0).
MMMTheader* MCA_length(MMMTheader* cell);

// [sign, p1, e1, ...] from a factorisation matrix (primes, exponents).
MMMTheader* MCA_pari_vector_to_cat_list(MCAT_gen f, bool negative);
// The rows of a library matrix as a list of lists.
MMMTheader* MCA_pari_matrix_to_cat_list(MCAT_gen m);

// Rational powers. x is a copy on the library stack that may be changed
// (its sign); r and e are rationals p/q.
// Splits x^r into factor * x'^rest; 0 when there is nothing to split.
int MCA_normal_rational(MCAT_gen x, MCAT_gen r, MCAT_gen* rest, MCAT_gen* factor);
// 1 with out = x^e when x^e is exact (x an integer or rational), else 0.
int MCA_perfect_powers(MCAT_gen x, MCAT_gen e, MCAT_gen* out);
int MCA_normal_rational_int(MCAT_gen x, MCAT_gen e, MCAT_gen* out);
int MCA_normal_rational_int_1(MCAT_gen x, MCAT_gen e, MCAT_gen* out);
int MCA_normal_rational_int_2(MCAT_gen x, MCAT_gen e, MCAT_gen* out);

// Numeric tests: 1 yes, -1 no, 0 undecided.
int MCA_isnonzero(MMMTheader* x);
int MCA_isless(MMMTheader* a, MMMTheader* b);

// The number built-ins: the call, the context, the evaluation flags and the
// built-in's function object; a new reference to the result.
MMMTheader* MCA_eval_frandom(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function);
MMMTheader* MCA_eval_isnonzero(MMMTheader* call, int32_t context, int32_t flags,
                               MMMTheader* function);
MMMTheader* MCA_eval_isless(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function);
MMMTheader* MCA_eval_lambertW(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* function);

// Code declarations of the number built-ins (1800-1803), in this order:
// frandom, stdlib::isnonzero, stdlib::isless, lambertW.
constexpr size_t MCA_CODE_COUNT = 4;
extern const MTRT_code_decl MCA_code_decls[MCA_CODE_COUNT];
// Language names of the same built-ins, in the same order.
extern const char* const MCA_builtin_names[MCA_CODE_COUNT];

#endif
