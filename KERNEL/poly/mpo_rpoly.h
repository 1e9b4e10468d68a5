// Recursive polynomials: a DOM_RPOLY cell has the sons [body, ordering or
// NIL, inner ring expression]. A body is an inner-ring coefficient or one
// term cell with one exponent per term (strictly descending) whose trailing
// son is the main variable of that level; its coefficients are bodies in
// smaller variables. No level is a single term of exponent 0.
#ifndef KALIX_KERNEL_POLY_MPO_RPOLY_H
#define KALIX_KERNEL_POLY_MPO_RPOLY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "poly/mpo_poly.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

extern const MPOT_ring_ops MPOV_rpoly_ops;

// Reads an ordering specification into *ranks (made on the first entry);
// side 0 top level, +1 left of a range, -1 right of it. Returns the
// specification to store (new reference, null for none).
MMMTheader* MPO_parse_var_ordering(MMMTheader* spec, MMMTheader** ranks, int side);
// The recursive type of a DOM_RPOLY cell (error 1033 for anything else);
// inner receives the inner ring and must outlive type.
void MPO_get_rpoly_type(MMMTheader* cell, MPOT_poly_type* type, MPOT_poly_type* inner);
bool MPO_equal_rpoly_types(MMMTheader* p, MMMTheader* q);
int MPO_cmp_rpoly_types(MMMTheader* p, MMMTheader* q);

// The main variable of a level (borrowed), null for an inner coefficient.
MMMTheader* MPO_rpoly_var(MMMTheader* body);
// Replaces a level of one term of exponent 0 by its coefficient.
MMMTheader* MPO_rpoly_collapse(MMMTheader* body);
MMMTheader* MPO_new_lin_rpoly_data(MMMTheader* v, MPOT_poly_type* type);
MMMTheader* MPO_rpoly_from_coeff(MMMTheader* c, MMMTheader* v);

// The recursive ring's row.
MMMTheader* MPO_rpoly_plus(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type);
MMMTheader* MPO_rpoly_mult(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type);
MMMTheader* MPO_rpoly_divide(MMMTheader* a, MMMTheader* b, MPOT_poly_type* type);
MMMTheader* MPO_rpoly_power(MMMTheader* a, long k, MPOT_poly_type* type);
MMMTheader* MPO_rpoly_negate(MMMTheader* a, MPOT_poly_type* type);
int32_t MPO_rpoly_iszero(MMMTheader* a, MPOT_poly_type* type);

// Entry points of the evaluator.
MMMTheader* MPO_plus_rpoly(MMMTheader* call, size_t first, size_t count);
MMMTheader* MPO_mult_rpoly(MMMTheader* call, size_t first, size_t count);
MMMTheader* MPO_power_rpoly(MMMTheader* p, long k);
MMMTheader* MPO_negate_rpoly(MMMTheader* p);

// Conversions.
MMMTheader* MPO_rpoly(MMMTheader* x, MPOT_poly_type* type);  // null: refused
void MPO_rpoly_get_vars(MMMTheader* body, MPOT_poly_type* type, std::vector<MMMTheader*>* vars);
MMMTheader* mpo_rpoly_to_dist(MMMTheader* body, MMMTheader* table, MPOT_poly_type* inner,
                              MPOT_poly_type* target);
MMMTheader* mpo_dist_to_rpoly(MMMTheader* body, MMMTheader* list, MPOT_poly_type* type);
MMMTheader* mpo_rpoly_reorder(MMMTheader* body, MPOT_poly_type* type);
int32_t mpo_rpoly_degree(MMMTheader* body, MMMTheader* v);
// The expression of a recursive body.
// normal: as for MPO_data_to_expr.
MMMTheader* MPO_rpoly_to_expr(MMMTheader* body, MPOT_poly_type* type, bool convert,
                              bool normal = false);
// Every inner coefficient at the leaves, depth first in stored order.
void MPO_rpoly_leaves(MMMTheader* body, std::vector<MMMTheader*>& out);
// Maps every inner coefficient of a recursive body through f (whose
// target is the inner ring); null when f fails.
MMMTheader* MPO_rpoly_map_leaves(MMMTheader* body, MPOT_coeff_functor& f, MPOT_poly_type* type);

// Substitutes v (a recursive body) for the variable x; zero kinds of
// dropped inner coefficients are ORed into *flags.
MMMTheader* MPO_rpoly_subst(MMMTheader* body, MMMTheader* x, MMMTheader* v, MPOT_poly_type* type,
                            int32_t* flags);

// poly(x, ...) of a DOM_RPOLY x; list may be null (the variables of x).
MMMTheader* MPO_poly_of_rpoly(MMMTheader* x, MMMTheader* list, MMMTheader* ring);

// The derivative of a DOM_RPOLY by x (the evaluator's differentiation hook).
MMMTheader* MPO_diff_rpoly(MMMTheader* p, MMMTheader* x, MMMTheader* env, MMMTheader** table);

// Built-in rpoly (525).
MTRT_builtin MPO_eval_rpoly;

#endif
