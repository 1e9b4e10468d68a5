// The arithmetic operators: sums, products, powers, negation, reciprocal,
// quotient and difference, and the float variants of sums, products and
// powers.
//
// Each operator computes what it can (numbers, intervals, polynomials) and
// returns everything else as a call in the normal form of lang/mgs_normal.h.
// Library domain elements among the operands overload the operator through
// a slot of the operator's name; without such a slot the operator computes
// as usual.
#ifndef KALIX_KERNEL_LANG_MEE_ARITH_H
#define KALIX_KERNEL_LANG_MEE_ARITH_H

#include <cstdint>

#include "base/zel_lang_services.h"
#include "lang/mev_header.h"
#include "lang/mev_quick.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// More entries than this in the memo of exact rational powers empty it at
// the next miss.
constexpr int32_t MEE_NORM_RAT_MEMO_MAX = 10000;

// The calls of this module into the polynomials and the built-ins go
// through ZELV_lang_services (base/zel_lang_services.h).

// ---------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------
// A product _mult(f, c) of exactly two factors whose second is a number:
// c distributed over a sum f (numeric terms multiplied directly, the others
// as _mult(t, c) evaluated in context; the new sum not sorted again); f
// itself for c = 1; the negated polynomial for a DOM_POLY f and c = -1;
// otherwise the product unchanged. New reference; p stays the caller's.
MMMTheader* MEE_mult_const(MMMTheader* p, int32_t context);

// Rebuilds a power call with a new base and exponent. Without reuse: the
// new call _power(new_base, new_exp) (both gain a reference). With reuse:
// call itself, copied when shared, with the operands that differ from the
// old ones replaced (the old references released, the new ones gaining a
// reference); take_ref adds a reference to call first, so the caller keeps
// its own. The result is a reference owned by the caller; its signature is
// computed.
MMMTheader* MEE_copy(MMMTheader* call, int32_t ignored, MMMTheader* old_base, MMMTheader* old_exp,
                     MMMTheader* new_base, MMMTheader* new_exp, bool take_ref, bool reuse);

// ---------------------------------------------------------------------------
// The built-ins (call, context, flags, executable)
// ---------------------------------------------------------------------------
MTRT_builtin MEE_eval_plus;
// What MEE_eval_plus gives under MEV_FLAG_NORMALISE | MEV_FLAG_FLAT_ONLY for
// a sum call (taken over, signature computed) of at least three operands
// among which are no domain elements, sequences, nulls, FAIL or
// polynomials (only exact numbers, identifiers and sums, products and
// powers of them), when _plus has no remember table: the operand checks
// of the prologue cannot answer for such a call. nested: some operand is
// itself a sum.
MMMTheader* MEE_plus_of_plain_terms(MMMTheader* call, bool nested, int32_t context, int32_t flags,
                                    MMMTheader* fenv);
// _plus(call) whose result is assigned to the identifier target next: a
// sum of target's value and a number may be computed in target's cell,
// which target then holds already (*stored set; stored may be null only
// with target null).
MMMTheader* MEE_eval_plus_into(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv,
                               MMMTheader* target, bool* stored);
// The operands of a call _plus(a, b), _mult(a, b) or _subtract(a, b) when
// both are machine integers that reading has no effect on: numbers, or
// identifiers whose look-up cache gives their value in the current frame
// (which one level deeper does not reach LEVEL or MAXLEVEL). Borrowed;
// nothing is counted or done.
struct MEET_int_operands {
    MMMTheader* a;
    MMMTheader* b;
    int64_t p;  // the value of a
    int64_t q;  // the value of b
    bool read1;  // a was read from an identifier
    bool read2;
};
bool MEE_int_operands(MMMTheader* call, MEET_int_operands* o);
// True when the argument checks of the operator op (MEE_OP_PLUS, MEE_OP_MULT
// or MEE_OP_SUBTRACT) let integers (DOM_INT and CAT_BIG_INT) through at
// every place (the table is fixed at start-up).
bool MEE_int_ops_pass_checks(int32_t op);
// What the built-in of op (MEE_eval_plus_into(call, MEV_CTX_OPERATOR, 0,
// fenv, target, stored), MEE_eval_mult or MEE_eval_subtract with the same
// arguments) gives for such operands and an fenv that remembers no
// results, when the argument checks pass (MEE_int_ops_pass_checks) and the
// counts of the two operands cannot reach the periodic check: the same
// counts and result. Only a sum is computed in target's cell; record finds
// target's own plain record.
MMMTheader* MEE_op_of_ints_into(MMMTheader* call, const MEET_int_operands& o, int32_t op,
                                MMMTheader* target, MEVT_plain_record* record, bool* stored);
MTRT_builtin MEE_eval_mult, MEE_eval_power, MEE_eval_float_plus, MEE_eval_float_mult,
    MEE_eval_float_power, MEE_eval_negate, MEE_eval_invert;
// _divide
MTRT_builtin MEE_eval_divex, MEE_eval_subtract;

#endif
