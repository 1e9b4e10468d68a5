// Substitution: subs, subsex and their workers.
//
// A substitution travels either as one pair (lhs, rhs), or, for several
// simultaneous equations, as lhs = null with rhs the DOM_LIST
// [[left sides], [right sides]] of two lists of equal length (the i-th
// right side belongs to the i-th left side).
//
// The workers answer 1 when anything was replaced and leave the new object
// in MSUV_TMP (one reference, passed to the caller, who reads it at once);
// on 0 the holder is untouched. *evalFlag is non-zero while results must
// not be evaluated; the workers set it inside hold(...) and procedures and
// restore the caller's value before they return.
#ifndef KALIX_KERNEL_LANG_MSU_SUBS_H
#define KALIX_KERNEL_LANG_MSU_SUBS_H

#include <cstddef>
#include <cstdint>

#include "lang/mev_eval.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/mtr_code.h"

// The result of the last worker call that answered 1.
extern MMMTheader* MSUV_TMP;

// Changed products of plain factors are put in order by the walker itself,
// as _mult would order them, and sums of settled terms skip the
// evaluator's steps before _plus. False: every changed level goes through
// the evaluator (tests compare the two ways).
extern bool MSUV_quick_levels;
// Products the walker has put in order itself, and sums of settled terms
// it handed straight to _plus's work (read by tests).
extern size_t MSUV_quick_products;
extern size_t MSUV_quick_sums;

// subs(x, s1, ..., sm [, Unsimplified]) and subsex(x, e1, ..., em
// [, Unsimplified]), built-ins.
MTRT_builtin MSU_eval_subs, MSU_eval_subsex;

// Whether subs(v, e1, e2, ...) takes its equations one after the other from
// v, each step depending only on the value before it and its equation, so
// that a caller substituting many e2 after one e1 (the plot sampler) may
// keep v after e1: not for a sum (numbers may go in at once), under the
// debugger or the profiler, nor when subs is not the built-in.
bool MSU_subs_stepwise(MMMTheader* v);
// Whether the identifier op holds the built-in whose routine is fn.
bool MSU_is_builtin(MMMTheader* op, MEVT_builtin_fn fn);
// v after the equation lhs = rhs as subs(v, ..., lhs = rhs, ...) leaves it
// (new reference).
MMMTheader* MSU_subs_step(MMMTheader* v, MMMTheader* equation, int32_t context, int32_t flags);

// Replaces in y every sub-object equal to lhs by rhs (or, with lhs null,
// to a left side of the pair of lists rhs by its right side; the first
// equal left side wins). The arguments stay the caller's.
int MSU_eval_subs_intern(MMMTheader* y, MMMTheader* lhs, MMMTheader* rhs, int32_t context,
                         int32_t flags, uint16_t* evalFlag);

// As MSU_eval_subs_intern, and an expression lhs also matches the
// operands of a larger expression of the same operator (MSU_search_and_subs).
int MSU_eval_subsex_intern(MMMTheader* y, MMMTheader* lhs, MMMTheader* rhs, int32_t context,
                           int32_t flags, uint16_t* evalFlag);

// y and p expressions with the same operator: when the operands of p occur
// among those of y in the same relative order, they are taken out, the
// rest is substituted recursively and rhs is appended as last operand.
int MSU_search_and_subs(MMMTheader* y, MMMTheader* p, MMMTheader* rhs, int32_t context,
                        int32_t flags, uint16_t* evalFlag);

// e must be an equation lhs = rhs; *l and *r receive its sides (new
// references). Anything else raises 1005 naming name.
void MSU_check_equation(MMMTheader* e, MMMTheader** l, MMMTheader** r, const char* name);
// The sides of an equation, held, as MSU_check_equation gives them.
struct MSUT_equation {
    MNST_ref lhs;
    MNST_ref rhs;
    MSUT_equation(MMMTheader* e, const char* name) {
        MMMTheader* l = nullptr;
        MMMTheader* r = nullptr;
        MSU_check_equation(e, &l, &r, name);
        lhs.reset(l);
        rhs.reset(r);
    }
};

// y without the DOM_DEBUG marks of its statement sequences (copy on
// write; y itself when there are none). New reference.
MMMTheader* MSU_remove_debug_info(MMMTheader* y);

// The parser's alias expansion: body with the parameters replaced by the
// arguments (two lists of equal length), unevaluated; null when nothing
// changed.
MMMTheader* MSU_subs_alias(MMMTheader* body, MMMTheader* params, MMMTheader* args);

// The call form poly(expression, indeterminates, ring) of a polynomial, new
// reference. Installed by the polynomial module; until then error 1035.
extern MMMTheader* (*MSUV_poly_expr)(MMMTheader* p);

#endif
