// expand: multiplies out products of sums, integer powers of sums, powers
// whose exponent is a sum or a product, conjunctions of disjunctions and
// intersections of unions, bottom-up, keeping every intermediate sum and
// product in normal form by evaluating it. Library functions with an
// "expand" entry and domains with an "expand" method expand their own
// calls and elements.
//
// All workers return new references; their arguments stay the caller's.
#ifndef KALIX_KERNEL_BUILTINS_MXP_EXPAND_H
#define KALIX_KERNEL_BUILTINS_MXP_EXPAND_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// The string "expand", the entry looked up in function environments (a
// collector root).
extern MMMTheader* MXPV_str_expand;

// Creates MXPV_str_expand (also done by the first expand call when
// start-up did not run) and releases it.
void MXP_init();
void MXP_exit();

// Result flags of the workers.
constexpr uint32_t MXP_FLAG_SUM = 1;      // the step produced a sum (disjunction, union)
constexpr uint32_t MXP_FLAG_PRODUCT = 2;  // the step produced a product

// The state of one expand call.
struct MXP_context {
    MMMTheader* plus_op = nullptr;  // _plus, _mult, _power (one reference each)
    MMMTheader* mult_op = nullptr;
    MMMTheader* power_op = nullptr;
    MMMTheader* and_op = nullptr;  // _and, _or: fetched at the first conjunction
    MMMTheader* or_op = nullptr;
    MMMTheader* intersect_op = nullptr;  // _intersect, _union: at the first intersection
    MMMTheader* union_op = nullptr;
    int32_t control = 0;        // the second control word of the expand call
    MMMTheader* env = nullptr;  // the executable object of expand (borrowed)
    bool reevaluate = false;    // the final result needs one more evaluation
    // The last power of a monomial sum, built in normal form (one
    // reference): a final result that is this power needs no evaluation.
    MMMTheader* settled = nullptr;

    MXP_context();
    ~MXP_context();
    MXP_context(const MXP_context&) = delete;
    MXP_context& operator=(const MXP_context&) = delete;
};

// expand(e, s1, ..., sk) (code 2060): e expanded with s1 ... sk kept whole.
MTRT_builtin MXP_eval_expand;

// x expanded by its category.
MMMTheader* MXP_expand_value(MMMTheader* x, MXP_context& ctx, uint32_t* flags);
// x (whose operands are expanded) expanded by its operator.
MMMTheader* MXP_expand_operator(MMMTheader* x, MXP_context& ctx, uint32_t* flags);
// A _mult call multiplied out; several reciprocals of sums are multiplied
// out together as one denominator.
MMMTheader* MXP_expand_product(MMMTheader* x, MXP_context& ctx, uint32_t* flags);
// A call of inner distributed over its operands that are calls of outer.
MMMTheader* MXP_distribute(MMMTheader* x, MMMTheader* inner, MMMTheader* outer, MXP_context& ctx,
                           uint32_t* flags);
// The outer call of all inner products of the elements ia..na of A and
// ib..nb of B (index 0: the value itself, from 1: its operands).
MMMTheader* MXP_distribute_ranges(MMMTheader* A, long ia, long na, MMMTheader* B, long ib, long nb,
                                  MMMTheader* inner, MMMTheader* outer, MXP_context& ctx);
// s^k of a _plus call s, k >= 1, multiplied out.
MMMTheader* MXP_power_of_sum(MMMTheader* s, long k, MXP_context& ctx, uint32_t* flags);
// s^k for a sum of monomials with 64-bit integer coefficients in free
// identifiers, through the polynomial product; nullptr when s is not such
// a sum.
MMMTheader* MXP_power_of_monomial_sum(MMMTheader* s, long k, MXP_context& ctx);

// The power *x = b^e with e a sum (a product): true when b is zero and the
// case is settled (*x may be replaced: 1, 0, their float forms or x
// itself); a negative exponent raises 1025. False to go on.
bool MXP_zero_power_plus(MMMTheader** x, MMMTheader* b, MMMTheader* e);
bool MXP_zero_power_mult(MMMTheader** x, MMMTheader* b, MMMTheader* e);
// Sign of a _mult call: 0 zero, 1 positive, -1 negative, 2 unknown; for 0,
// *zero_is_float tells whether the zero factor is 0.0.
int MXP_sign_of_product(MMMTheader* p, bool* zero_is_float);

#endif
