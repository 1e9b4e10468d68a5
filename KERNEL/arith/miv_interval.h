// Interval values (DOM_INTERVAL): finite unions of closed boxes of the
// complex plane. A box is a cell of memory type 21 with four float bounds
// in the slots left (0), top (1), right (2), bottom (3); lower bounds are
// rounded towards minus infinity, upper bounds towards plus infinity, at
// the working precision. Bounds may be RD_INF / RD_NINF; RD_NAN occurs
// only inside arithmetic.
//
// Reference conventions: an operation that consumes an argument takes over
// the caller's reference; results are new references.
#ifndef KALIX_KERNEL_ARITH_MIV_INTERVAL_H
#define KALIX_KERNEL_ARITH_MIV_INTERVAL_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

// ---------------------------------------------------------------------------
// Boxes and values
// ---------------------------------------------------------------------------
MMMTheader** MIV_MMM_left(MMMTheader*& box);
MMMTheader** MIV_MMM_top(MMMTheader*& box);
MMMTheader** MIV_MMM_right(MMMTheader*& box);
MMMTheader** MIV_MMM_bottom(MMMTheader*& box);

// A new box / one-box interval of four bound cells (references taken
// over); signature computed.
MMMTheader* MIV_4nums2mmm_iv(MMMTheader* left, MMMTheader* bottom, MMMTheader* right,
                             MMMTheader* top);
MMMTheader* MIV_4nums2iv(MMMTheader* left, MMMTheader* bottom, MMMTheader* right, MMMTheader* top);

// True when both imaginary bounds of the box are zero.
bool MIV_is_real(MMMTheader* box);
// Interval: exactly one box, all four bounds zero; box: all bounds zero.
bool MIV_is_zero(MMMTheader* x);
// True when x holds an undefined bound or part (RD_NAN).
bool MIV_has_nan(MMMTheader* x);
// The normal form of x (consumed): boxes sorted, contained boxes removed,
// overlaps trimmed; the empty set when x has no box.
MMMTheader* MIV_simplify_interval(MMMTheader*& x);

// Merges (intersects) the interval operands among operands 1..*count of
// the call *call into one normal-form operand at the place of the first;
// *count is updated. Nothing changes without interval operands.
void MIV_simplify_union(MMMTheader** call, size_t* count, size_t position);
void MIV_simplify_intersect(MMMTheader** call, size_t* count, size_t position);
// x (a number or an interval) lies in the box; x lies in the interval
// (a value that converts to FAIL does not).
bool MIV_MMM_in(MMMTheader* x, MMMTheader* box);
bool MIV_in(MMMTheader* x, MMMTheader* iv);

// Shared interval constants: [0, 0] and the whole complex plane (made on
// first use, kept as roots).
MMMTheader* MIV_iv_zero();
MMMTheader* MIV_iv_C_();

// ---------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------
constexpr unsigned long MIV_OP_ADD = 15;
constexpr unsigned long MIV_OP_MULT = 16;
constexpr unsigned long MIV_OP_POWER = 17;

// x op y for numbers and intervals (not consumed). op 16 with an integer 0
// operand gives the integer 0; a NaN part gives RD_NAN. With out, *out is
// replaced by the result and the same pointer is returned.
MMMTheader* MIV_calc_gen(MMMTheader* x, MMMTheader* y, MMMTheader** out, unsigned long op);
// Normalised sum and product of two intervals (both consumed).
MMMTheader* MIV_internal_add(MMMTheader* x, MMMTheader* y);
MMMTheader* MIV_internal_mult(MMMTheader* x, MMMTheader* y);
// Product of two real boxes (consumed): a private copy of a with new real
// bounds.
MMMTheader* MIV_internal_mult_reals(MMMTheader* a, MMMTheader* b);
// x^n, x an interval (both consumed).
MMMTheader* MIV_power(MMMTheader* x, MMMTheader* n);
// Real and imaginary part of a box as real boxes (no signature).
MMMTheader* MIV_re(MMMTheader* box);
MMMTheader* MIV_im(MMMTheader* box);
// Real box enclosing u^2 + v^2 for u in a, v in b (no signature).
MMMTheader* MIV_square_sum(MMMTheader* a, MMMTheader* b);

// ---------------------------------------------------------------------------
// Elementary functions of intervals (argument consumed; the boxes mapped one
// by one, bounds rounded outward, the result in normal form or the empty
// set). fname names the function the user called in error messages.
// ---------------------------------------------------------------------------
MMMTheader* MIV_ln(MMMTheader* iv);
MMMTheader* MIV_arg(MMMTheader* iv);
MMMTheader* MIV_abs(MMMTheader* iv);
MMMTheader* MIV_exp(MMMTheader* iv);
// Real-only functions: error 1005 (fname) for a box with an imaginary part.
MMMTheader* MIV_sin(MMMTheader* iv, const char* fname = MTR_builtin_name_v<MTR_CODE_gsin>);
MMMTheader* MIV_sinh(MMMTheader* iv, const char* fname = MTR_builtin_name_v<MTR_CODE_gsh>);
MMMTheader* MIV_atan(MMMTheader* iv, const char* fname = MTR_builtin_name_v<MTR_CODE_gatan>);
// Box level (box not consumed): |z|^2 as a real box; the arguments of the
// box as an interval; the sine of a real box; ln of a real box [L, R],
// L >= 0, as [ln L rounded down, ln R rounded up] (new boxes).
MMMTheader* MIV_abs_sqr(MMMTheader* box);
MMMTheader* MIV_mmm_arg(MMMTheader* box);
MMMTheader* MIV_mmm_sin(MMMTheader* box);
MMMTheader* MIV_ln_real(MMMTheader* box);

// ---------------------------------------------------------------------------
// Conversion and hull
// ---------------------------------------------------------------------------
// The interval enclosure of x (not consumed); FAIL (whole false) or the
// whole plane (whole true) when there is none.
MMMTheader* MIV_convert(MMMTheader* x, bool whole);
// The interval of a local variable's value, or FAIL.
MMMTheader* MIV_read_dom_var(MMMTheader* var);
// One-box hull of n values (intervals, FAIL or empty sets; all consumed):
// FAIL when one is FAIL, the empty set when all are empty sets.
MMMTheader* MIV_hull(long n, ...);
MMMTheader* MIV_hull2(MMMTheader* a, MMMTheader* b);

// Installs the interval services into the evaluator's hooks.
void MIV_install_services();

#endif
