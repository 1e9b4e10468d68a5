// Recursive polynomials: conversion from and to expressions and distributed
// bodies, reordering, their derivative, and the built-in rpoly.
#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

#include "arith/mca_number.h"
#include "base/mbs_errcodes.h"
#include "base/mbs_idents.h"
#include "base/mev_error.h"
#include "lang/mdf_diff.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "poly/mpo_eval.h"
#include "poly/mpo_rpoly.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"
#include "lang/mev_frame.h"

namespace {

// Called at the head of the recursive functions here, so that a deeply nested body or expression
// ends in kErrRecursive before the stack runs out. The frame address is taken as falling towards
// the floor, and a floor of 0 switches the test off.
void check_stack() {
    const uintptr_t floor = MEV_stack_floor();
    if (floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor)
        MEV_set_error(kErrRecursive, "See ?MAXLEVEL");
}

// The operator is compared by address, so op must be the shared identifier cell such as ID__plus.
// An equal but separate cell does not match.
bool is_call_of(MMMTheader* x, MMMTheader* op) {
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

// A recursive level has one variable, so each term carries a single exponent word (n = 1).
int32_t expo(MMMTheader* b, size_t i) { return MPO_expos(b, i, 1)[0]; }

// v^e as a one-term level.
MMMTheader* var_power(MMMTheader* v, int32_t e, MPOT_poly_type* type) {
    // A level has the layout of a term cell, but its trailing son holds the variable instead of
    // staying empty. The signature is computed last, when exponent, coefficient and variable are
    // all in place.
    MMMTheader* t = MPO_new_term_cell(1, 1);
    MPO_expos(t, 0, 1)[0] = e;
    MPO_coeff(t, 0) = MMMcopy(type->one);
    *MMMgetPtrAdr(t, 1) = MMMcopy(v);
    MSG_sig(t);
    return t;
}

// A constant through the inner ring; null when refused.
MMMTheader* constant(MMMTheader* x, MPOT_poly_type* type) {
    return type->inner->ops->expr2coeff(x, type->inner);
}

// Coefficients of a source ring as expressions, then (unless the target
// is Expr) as coefficients of the target ring.
struct ToRing : MPOT_coeff_functor {
    MPOT_poly_type* source;
    ToRing(MPOT_poly_type* t, MPOT_poly_type* s) : MPOT_coeff_functor(t), source(s) {}
    // Expressions are the common form between two rings. For an Expr target the expression already
    // is the coefficient, so the second conversion is skipped.
    MMMTheader* operator()(MMMTheader* c) override {
        MNST_ref e(source->ops->coeff2expr(c, source));
        if (target->kind == MPO_KIND_EXPR) return e.release();
        MMMTheader* r = target->ops->expr2coeff(e.get(), target);
        // A functor result must be a single coefficient. If the target ring answers with a term
        // cell, that is a body, so it is freed and reported as a failure.
        if (MPO_is_term_cell(r)) {
            MMMfree(r);
            return nullptr;
        }
        return r;
    }
};

// Expr leaves are expressions already and need no conversion, while residues are converted
// whatever the caller asks. The caller's choice therefore counts only for the other inner rings,
// such as domains.
bool convert_flag(MPOT_poly_type* inner, bool convert) {
    if (inner->kind == MPO_KIND_EXPR) return false;
    if (inner->kind == MPO_KIND_IMOD) return true;
    return convert;
}

// Works from the leaves up: each coefficient becomes an expression, is multiplied by its power of
// the level's variable, and the products are summed. With x above y, the level x with terms (2,
// y+1) and (0, 3) gives (y+1)*x^2 + 3.
MMMTheader* to_expr(MMMTheader* b, MPOT_poly_type* inner, bool convert, bool normal) {
    check_stack();
    if (!MPO_is_term_cell(b)) return convert ? inner->ops->coeff2expr(b, inner) : MMMcopy(b);
    const size_t k = MPO_nterms(b);
    MMMTheader* v = MPO_rpoly_var(b);
    std::vector<MNST_ref> terms(k);
    std::vector<MMMTheader*> ts(k);
    for (size_t i = 0; i < k; ++i) {
        MNST_ref c(to_expr(MPO_coeff(b, i), inner, convert, normal));
        const int32_t e = expo(b, i);
        if (e == 0) {
            terms[i].reset(c.release());
        } else {
            MNST_ref f(e == 1 ? MMMcopy(v) : nullptr);
            if (!f.get()) {
                MNST_ref n(MCA_new_int(e));
                f.reset(MTR_new_cat_expr(ID__power, 2, v, n.get()));
            }
            // Only the integer 1 is left out as a factor. A float 1.0 has another category and
            // stays in the product.
            const bool one = MTR_category(c.get()) == DOM_INT && MCA_int_value(c.get()) == 1;
            if (one) {
                terms[i].reset(f.release());
            } else {
                if (is_call_of(c.get(), ID__mult)) {
                    // c*v^e with the factors of c spliced in.
                    std::vector<MMMTheader*> fs;
                    for (size_t j = 1; j < MMMcounter(c.get()); ++j)
                        fs.push_back(MTR_son(c.get(), j));
                    fs.push_back(f.get());
                    terms[i].reset(MTR_new_cat_expr_array(ID__mult, fs.size(), fs.data()));
                } else {
                    terms[i].reset(MTR_new_cat_expr(ID__mult, 2, c.get(), f.get()));
                }
                if (normal) terms[i].reset(MPO_normal_call(terms[i].release()));
            }
        }
        ts[i] = terms[i].get();
    }
    // A single term is returned bare, so no sum with one operand is built.
    if (k == 1) return MMMcopy(ts[0]);
    MMMTheader* sum = MTR_new_cat_expr_array(ID__plus, k, ts.data());
    return normal ? MPO_normal_call(sum) : sum;
}

// The term cell b with each coefficient c replaced by fn(c) (a new
// reference, null on error); zeros are dropped and levels collapse. Null
// when fn fails.
template <class Fn>
MMMTheader* map_coeffs(MMMTheader* b, MPOT_poly_type* type, Fn&& fn) {
    // The writer gets MPO_rpoly_iszero because a coefficient here may itself be a level. Surviving
    // terms keep their exponents and their order, so the result needs no sorting.
    const size_t k = MPO_nterms(b);
    MPOT_term_writer w(k, MPO_rpoly_var(b), type, MPO_rpoly_iszero);
    for (size_t i = 0; i < k; ++i) {
        MMMTheader* c = fn(MPO_coeff(b, i));
        // The writer still owns the partly filled cell, so leaving here releases it together with
        // the coefficients already added.
        if (!c) return nullptr;
        if (int32_t* e = w.add(c)) e[0] = expo(b, i);
    }
    MMMTheader* out = w.take();
    // MPO_rpoly_collapse returns a reference of its own and leaves its argument to the caller, so
    // hold has to release the uncollapsed level.
    MNST_ref hold(out);
    return MPO_rpoly_collapse(out);
}

// Maps the leaves of a body; zeros are dropped and levels collapse.
MMMTheader* map_leaves(MMMTheader* b, MPOT_coeff_functor& f, MPOT_poly_type* type) {
    // f sees only leaves. Zeros and collapsed levels are dealt with by map_coeffs on the way back
    // up, so a level whose leaves all vanish disappears from its parent too.
    check_stack();
    if (!MPO_is_term_cell(b)) return f(b);
    return map_coeffs(b, type, [&](MMMTheader* c) { return map_leaves(c, f, type); });
}

// The derivative of a body whose variables other than x do not depend on x.
MMMTheader* diff_body(MMMTheader* b, MMMTheader* x, MMMTheader* env, MMMTheader** table,
                      MPOT_poly_type* type) {
    // Applies the product rule level by level: first the derivatives of the coefficients with the
    // powers kept, then, if the level's variable is x, the derivative of the powers with the
    // coefficients kept. For y*x^2 with respect to x the first part is zero and the second is
    // 2*y*x.
    check_stack();
    if (!MPO_is_term_cell(b)) {
        MPOT_poly_type* in = type->inner;
        // Residues are constants, so their derivative is zero without calling MDF_diff.
        if (in->kind == MPO_KIND_IMOD) return MMMcopy(type->zero);
        MNST_ref d(MDF_diff(b, x, env, table));
        // The name is a global that nested calls may change, so it is set again before the steps
        // that can raise an error under it.
        MPOV_fname = MTR_builtin_name_v<MTR_CODE_MDF_eval_diff>;
        MNST_ref e(MEV_eval(d.get(), MEV_CTX_ARG, 0));
        MMMTheader* c = in->ops->expr2coeff(e.get(), in);
        if (!c) MEV_set_error(kErrPolyExpected, MPOV_fname);
        return c;
    }
    MNST_ref coeffs(
        map_coeffs(b, type, [&](MMMTheader* c) { return diff_body(c, x, env, table, type); }));
    if (!coeffs.get()) return nullptr;
    // For any other variable the powers count as constants, which holds only because
    // MPO_diff_rpoly has checked that no other variable depends on x.
    if (!MCM_equal_intern(MPO_rpoly_var(b), x)) return coeffs.release();
    MNST_ref t(MPO_diff_terms(b, 0, type));
    MNST_ref tc(MPO_rpoly_collapse(t.get()));
    return MPO_rpoly_plus(coeffs.get(), tc.get(), type);
}

}  // namespace

// ---------------------------------------------------------------------------
// Expression to body
// ---------------------------------------------------------------------------
MMMTheader* MPO_rpoly(MMMTheader* x, MPOT_poly_type* type) {
    // Converts an expression from the inside out: operands become bodies first and are then
    // combined by recursive addition, multiplication or power. The result is a new reference, or
    // null when some part has no place in the ring or has an exponent that is refused. Callers
    // turn null into FAIL or an error.
    check_stack();
    const int16_t cat = MTR_category(x);
    if (cat == CAT_DOM_ELEMENT && MMMcounter(x) > 0) {
        MNST_ref key(MTR_new_cat_string("rpoly"));
        MNST_ref fn(MEE_domain_in(MTR_son(x, 0), key.get()));
        if (fn && MTR_category(fn.get()) != DOM_FAIL) {
            // The domain's own method is called with the element, the ordering and the ring. A
            // type without an ordering passes ZELV_CAT_NIL in that place.
            MMMTheader* spec = type->ordering() ? type->ordering() : ZELV_CAT_NIL;
            MNST_ref ring(MPO_new_poly_type_expr(type));
            MNST_ref call(MTR_new_cat_expr(fn.get(), 3, x, spec, ring.get()));
            MNST_ref r(MEV_eval(call.get(), MEV_CTX_ARG, MEV_FLAG_AS_IS));
            if (MTR_category(r.get()) == DOM_FAIL) return nullptr;
            // The body may be taken over as it stands only if ordering and ring both match,
            // because the nesting of the levels depends on the first and the leaves on the second.
            // A result that is neither this nor FAIL is an error.
            if (MTR_category(r.get()) == DOM_RPOLY && MCM_equal_intern(MTR_son(r.get(), 1), spec) &&
                MCM_equal_intern(MTR_son(r.get(), 2), ring.get()))
                return MMMcopy(MTR_son(r.get(), 0));
            MEV_set_error(kErrIllegalType, MTR_builtin_name(MTR_CODE_MPO_eval_rpoly));
        }
        // An element whose domain has no usable rpoly method can still be a constant of the inner
        // ring.
        return constant(x, type);
    }
    if (MCA_is_number(x) || cat == DOM_INTERVAL) return constant(x, type);
    if (cat == DOM_IDENT || is_call_of(x, ID__index)) return MPO_new_lin_rpoly_data(x, type);
    if (cat != DOM_EXPR) MEV_set_error(kErrPolyExpected, MTR_builtin_name(MTR_CODE_MPO_eval_rpoly));
    const bool plus = is_call_of(x, ID__plus), mult = is_call_of(x, ID__mult);
    if (plus || mult) {
        // The starting zero or one survives only in a call without operands. Otherwise the first
        // operand replaces it, which saves one addition or multiplication.
        MNST_ref acc(MMMcopy(plus ? type->zero : type->one));
        for (size_t i = 1; i < MMMcounter(x); ++i) {
            MNST_ref b(MPO_rpoly(MTR_son(x, i), type));
            if (!b.get()) return nullptr;
            acc.reset(i == 1 ? b.release()
                      : plus ? MPO_rpoly_plus(acc.get(), b.get(), type)
                             : MPO_rpoly_mult(acc.get(), b.get(), type));
        }
        return acc.release();
    }
    if (is_call_of(x, ID__power) && MMMcounter(x) == 3) {
        MMMTheader* e = MTR_son(x, 2);
        // Exponents are stored as signed 32-bit words, so a big integer cannot become one, and it
        // is refused whatever its sign.
        if (MTR_category(e) == CAT_BIG_INT) return nullptr;
        if (MTR_category(e) == DOM_INT) {
            if (MCA_int_value(e) < 0) return nullptr;
            MNST_ref b(MPO_rpoly(MTR_son(x, 1), type));
            if (!b.get()) return nullptr;
            return MPO_rpoly_power(b.get(), MCA_int_value(e), type);
        }
    }
    // Reached by calls other than sums and products and by powers without an integer exponent.
    // Such an expression is taken whole, either as one variable or as a constant.
    if (MPO_is_indet(x)) return MPO_new_lin_rpoly_data(x, type);
    return constant(x, type);
}

// ---------------------------------------------------------------------------
// Queries and conversions between bodies
// ---------------------------------------------------------------------------
void MPO_rpoly_get_vars(MMMTheader* b, MPOT_poly_type* type, std::vector<MMMTheader*>* vars) {
    // Collects each variable once, highest rank first. The scan stops at the first entry that does
    // not rank above v: with order x, y, z and the list [x, z], y stops at z and is inserted at
    // index 1. The pointers are borrowed from b and are valid only while b lives.
    check_stack();
    if (!MPO_is_term_cell(b)) return;
    MMMTheader* v = MPO_rpoly_var(b);
    size_t at = 0;
    bool found = false;
    for (; at < vars->size(); ++at) {
        const int c = type->cmp_vars(v, (*vars)[at]);
        if (c == 0) found = true;
        if (c >= 0) break;
    }
    if (!found) vars->insert(vars->begin() + static_cast<long>(at), v);
    for (size_t i = 0; i < MPO_nterms(b); ++i) MPO_rpoly_get_vars(MPO_coeff(b, i), type, vars);
}

namespace {

// Appends the terms of a recursive level to expos (n words each) and
// coeffs; at holds the exponents of the levels above.
void gather_terms(MMMTheader* b, MMMTheader* table, std::vector<int32_t>& at,
                  std::vector<int32_t>& expos, std::vector<MMMTheader*>& coeffs) {
    // Walks depth first with at as the exponent vector of the current path, one column for each
    // entry of the table. Each leaf appends a full copy of at to expos and a borrowed pointer to
    // coeffs, so the caller must keep b alive.
    check_stack();
    MMMTheader* pos = nullptr;
    if (!MAM_in(table, MPO_rpoly_var(b), &pos))
        MEV_set_error(kErrInternal, MTR_builtin_name(MTR_CODE_MPO_eval_poly));
    const size_t j = static_cast<size_t>(MTR_get_int(pos));
    MMMfree(pos);
    // A variable may occur again further down the same path, and then its exponents add: x^2 above
    // x^3 gives 5. The sum is formed in 64 bits, so that the test for overflow is exact.
    const int32_t above = at[j];
    for (size_t i = 0; i < MPO_nterms(b); ++i) {
        const int64_t sum = static_cast<int64_t>(above) + expo(b, i);
        if (sum > INT32_MAX) MEV_set_error(kErrExpoOverflow, MPOV_fname);
        at[j] = static_cast<int32_t>(sum);
        MMMTheader* c = MPO_coeff(b, i);
        if (MPO_is_term_cell(c)) {
            gather_terms(c, table, at, expos, coeffs);
        } else {
            expos.insert(expos.end(), at.begin(), at.end());
            coeffs.push_back(c);
        }
    }
    // The column is put back so that the next branch of the level above does not inherit this
    // level's exponent.
    at[j] = above;
}

}  // namespace

// The coefficients stay in the ring of inner, whose nindets must already be the number of
// indeterminates in the table, since it gives the width of each exponent vector. Target serves
// only for its number of indeterminates; changing the ring is left to the caller.
MMMTheader* mpo_rpoly_to_dist(MMMTheader* b, MMMTheader* table, MPOT_poly_type* inner,
                              MPOT_poly_type* target) {
    check_stack();
    const int32_t n = inner->nindets;
    if (!MPO_is_term_cell(b)) {
        // A zero body is the zero value itself and is passed on, which keeps its kind of zero. Any
        // other constant needs a term cell.
        if (inner->ops->iszero(b, inner) == MPO_NOT_ZERO)
            return MPO_new_const_poly_data(b, nullptr, inner);
        return MMMcopy(b);
    }
    const size_t k = MPO_nterms(b);
    if (target->nindets == 1) {
        MMMTheader* r = MMMcopy(b);
        // With one indeterminate the level already has the distributed layout apart from the
        // variable in its trailing son. The cell is made private before that son is emptied, so
        // that b keeps its variable.
        MMMchange(&r);
        MMMreplace(MMMgetPtrAdr(r, k), nullptr);
        MSG_sig(r);
        return r;
    }
    // Every path through the levels is one term of its own: the terms are
    // gathered and sorted once.
    std::vector<int32_t> at(static_cast<size_t>(n), 0), expos;
    std::vector<MMMTheader*> coeffs;
    gather_terms(b, table, at, expos, coeffs);
    const size_t w = static_cast<size_t>(n), m = coeffs.size();
    std::vector<size_t> order(m);
    for (size_t i = 0; i < m; ++i) order[i] = i;
    // Sorts indices rather than the vectors. The comparison has x and y exchanged, which gives the
    // descending order a body needs: the vectors (1,0), (0,2), (1,3) give the order 2, 0, 1.
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        return std::lexicographical_compare(&expos[y * w], &expos[y * w] + w, &expos[x * w],
                                            &expos[x * w] + w);
    });
    bool distinct = true;
    // After sorting, equal exponent vectors are neighbours, so comparing each with the one before
    // it finds every duplicate.
    for (size_t i = 1; i < m && distinct; ++i)
        distinct =
            !std::equal(&expos[order[i] * w], &expos[order[i] * w] + w, &expos[order[i - 1] * w]);
    if (!distinct) {
        // A variable met twice on one path: the terms are added up.
        MNST_ref acc(MMMcopy(inner->zero));
        // Equal vectors must be merged and may cancel, so the terms go through MPO_dist_plus one
        // by one, which makes the sorted order unnecessary here.
        for (size_t i = 0; i < m; ++i) {
            MNST_ref t(MPO_new_term_cell(1, n));
            std::memcpy(MPO_expos(t.get(), 0, n), &expos[i * w], 4 * w);
            MPO_coeff(t.get(), 0) = MMMcopy(coeffs[i]);
            MSG_sig(t.get());
            acc.reset(MPO_dist_plus(acc.get(), t.get(), inner));
        }
        return acc.release();
    }
    MMMTheader* r = MPO_new_term_cell(m, n);
    MNST_ref hold(r);
    for (size_t i = 0; i < m; ++i) {
        std::memcpy(MPO_expos(r, i, n), &expos[order[i] * w], 4 * w);
        MPO_coeff(r, i) = MMMcopy(coeffs[order[i]]);
    }
    MSG_sig(r);
    return hold.release();
}

// The coefficients of b must be expressions, since MPO_rpoly reads each one and may find variables
// of its own in it. For that reason every term is built by recursive multiplication rather than by
// nesting its powers directly. Null means that a coefficient was refused.
MMMTheader* mpo_dist_to_rpoly(MMMTheader* b, MMMTheader* list, MPOT_poly_type* type) {
    if (!MPO_is_term_cell(b)) return MPO_rpoly(b, type);
    const int32_t n = static_cast<int32_t>(MMMcounter(list));
    std::list<MNST_ref> hold;
    std::vector<MMMTheader*> parts;
    for (size_t i = 0; i < MPO_nterms(b); ++i) {
        MNST_ref c(MPO_rpoly(MPO_coeff(b, i), type));
        if (!c.get()) return nullptr;
        const int32_t* e = MPO_expos(b, i, n);
        for (int32_t j = 0; j < n; ++j) {
            if (e[j] == 0) continue;
            MNST_ref p(var_power(MTR_son(list, static_cast<size_t>(j)), e[j], type));
            c.reset(MPO_rpoly_mult(c.get(), p.get(), type));
        }
        parts.push_back(c.get());
        // The list owns the parts until the sum is formed; the vector beside it holds only
        // borrowed pointers for MPO_sum_bodies.
        hold.emplace_back(c.release());
    }
    return MPO_sum_bodies(parts.data(), parts.size(), type, MPO_rpoly_plus);
}

// Rebuilds b under the ordering of type: each coefficient is reordered first, then multiplied by
// its power, and the multiplication decides which variable goes on top. With y above x before and
// x above y now, the level y with coefficient x becomes the level x with coefficient y.
MMMTheader* mpo_rpoly_reorder(MMMTheader* b, MPOT_poly_type* type) {
    check_stack();
    if (!MPO_is_term_cell(b)) return MMMcopy(b);
    std::list<MNST_ref> hold;
    std::vector<MMMTheader*> parts;
    for (size_t i = 0; i < MPO_nterms(b); ++i) {
        MNST_ref c(mpo_rpoly_reorder(MPO_coeff(b, i), type));
        if (expo(b, i) != 0) {
            MNST_ref p(var_power(MPO_rpoly_var(b), expo(b, i), type));
            c.reset(MPO_rpoly_mult(c.get(), p.get(), type));
        }
        parts.push_back(c.get());
        hold.emplace_back(c.release());
    }
    return MPO_sum_bodies(parts.data(), parts.size(), type, MPO_rpoly_plus);
}

// Terms are in descending order, so at a level of v the first exponent is the degree. Above such a
// level the largest degree among the coefficients counts, starting from 0, which is also the
// answer when v does not occur.
int32_t mpo_rpoly_degree(MMMTheader* b, MMMTheader* v) {
    check_stack();
    if (!MPO_is_term_cell(b)) return 0;
    if (MCM_equal_intern(MPO_rpoly_var(b), v)) return expo(b, 0);
    int32_t d = 0;
    for (size_t i = 0; i < MPO_nterms(b); ++i) {
        const int32_t c = mpo_rpoly_degree(MPO_coeff(b, i), v);
        if (c > d) d = c;
    }
    return d;
}

MMMTheader* MPO_rpoly_to_expr(MMMTheader* b, MPOT_poly_type* type, bool convert, bool normal) {
    return to_expr(b, type->inner, convert_flag(type->inner, convert), normal);
}

// The leaves come out in term order as borrowed pointers. A constant body, zero included, gives
// exactly one.
void MPO_rpoly_leaves(MMMTheader* b, std::vector<MMMTheader*>& out) {
    check_stack();
    if (!MPO_is_term_cell(b)) {
        out.push_back(b);
        return;
    }
    for (size_t i = 0; i < MPO_nterms(b); ++i) MPO_rpoly_leaves(MPO_coeff(b, i), out);
}

MMMTheader* MPO_rpoly_map_leaves(MMMTheader* b, MPOT_coeff_functor& f, MPOT_poly_type* type) {
    return map_leaves(b, f, type);
}

// Replaces x by v below levels of other variables. The new coefficients may contain variables that
// no longer fit under the current one, so the result is put together from two parts: level, with
// the terms that still fit, and extra, with those multiplied out. The kinds of zero of dropped
// leaves are collected in flags.
MMMTheader* MPO_rpoly_subst(MMMTheader* b, MMMTheader* x, MMMTheader* v, MPOT_poly_type* type,
                            int32_t* flags) {
    check_stack();
    if (!MPO_is_term_cell(b)) return MMMcopy(b);
    MMMTheader* var = MPO_rpoly_var(b);
    if (MCM_equal_intern(var, x)) {
        MNST_ref r(MPO_evalp_univar(b, v, type));
        return MPO_rpoly_collapse(r.get());
    }
    const size_t k = MPO_nterms(b);
    MNST_ref r(MPO_new_term_cell(k, 1));
    *MMMgetPtrAdr(r.get(), k) = MMMcopy(var);
    MNST_ref extra(MMMcopy(type->zero));
    size_t count = 0;
    for (size_t i = 0; i < k; ++i) {
        MNST_ref c(MPO_rpoly_subst(MPO_coeff(b, i), x, v, type, flags));
        if (MPO_is_term_cell(c.get())) {
            // A coefficient must rank below the variable of its level. With order x, y, z, putting
            // x for z in y*z gives y the coefficient x, so the term is formed by MPO_rpoly_mult,
            // which can place x on top.
            if (type->cmp_vars(MPO_rpoly_var(c.get()), var) >= 0) {
                MNST_ref p(var_power(var, expo(b, i), type));
                MNST_ref prod(MPO_rpoly_mult(c.get(), p.get(), type));
                extra.reset(MPO_rpoly_plus(extra.get(), prod.get(), type));
                continue;
            }
        } else {
            const int32_t z = MPO_rpoly_iszero(c.get(), type);
            if (z != MPO_NOT_ZERO) {
                *flags |= z;
                continue;
            }
        }
        // count falls behind i as soon as a term is dropped or moved to extra. The kept exponents
        // remain in descending order, and MPO_shorten_data then cuts the cell to count terms.
        MPO_expos(r.get(), count, 1)[0] = expo(b, i);
        MPO_coeff(r.get(), count++) = c.release();
    }
    MMMTheader* out = r.release();
    MPO_shorten_data(&out, type, count, 0);
    MNST_ref hold(out);
    MNST_ref level(MPO_rpoly_collapse(out));
    return MPO_rpoly_plus(level.get(), extra.get(), type);
}

// ---------------------------------------------------------------------------
// poly of a recursive polynomial
// ---------------------------------------------------------------------------
MMMTheader* MPO_poly_of_rpoly(MMMTheader* x, MMMTheader* given, MMMTheader* ring) {
    // Without a given list the variables of x become the indeterminates, and without a ring the
    // target is Expr. If all variables are in the list, the body is converted directly; otherwise
    // it goes through an expression, so that the remaining variables can end up in coefficients.
    MPOT_poly_type rt, rin;
    MPO_get_rpoly_type(x, &rt, &rin);
    MMMTheader* body = MTR_son(x, 0);
    MNST_ref list;
    std::vector<MMMTheader*> vars;
    MPO_rpoly_get_vars(body, &rt, &vars);
    if (given) {
        list.reset(MMMcopy(given));
    } else {
        // A constant has no variables to make a list from, so without a given list the answer is
        // FAIL.
        if (vars.empty()) return MMMcopy(ZELV_CAT_FAILED);
        list.reset(MTR_new_cat_stat_list(vars.size()));
        for (size_t i = 0; i < vars.size(); ++i) *MMMgetPtrAdr(list.get(), i) = MMMcopy(vars[i]);
        MSG_sig(list.get());
    }
    int32_t n = 0;
    MNST_ref table(MPO_parse_indets(list.get(), &n));
    MPOT_poly_type target;
    if (ring) {
        if (!MPO_parse_type(ring, n, &target)) MEV_set_error(kErrIllegalRing, MPOV_fname);
    } else {
        target.init_expr(n);
    }
    bool all = true;
    for (MMMTheader* v : vars) {
        MMMTheader* p = nullptr;
        if (MAM_in(table.get(), v, &p)) MMMfree(p);
        else all = false;
    }
    MNST_ref d;
    if (!all) {
        MNST_ref e(MPO_rpoly_to_expr(body, &rt, true, rin.kind != MPO_KIND_DOM));
        bool ok = true;
        d.reset(MPO_poly(e.get(), table.get(), &target, &ok, list.get()));
        if (!ok) return MMMcopy(ZELV_CAT_FAILED);
        // No body although ok is still set means that the expression is tried as a constant of the
        // target ring, and FAIL results only if the ring refuses it.
        if (!d.get()) {
            MNST_ref c(target.ops->expr2coeff(e.get(), &target));
            if (!c.get()) return MMMcopy(ZELV_CAT_FAILED);
            d.reset(MPO_new_const_poly_data(c.get(), nullptr, &target));
        }
    } else {
        // The inner type counts one indeterminate, that of a recursive level. It is widened to n
        // for the distributed arithmetic and set back afterwards.
        rin.add_nindets(n - 1);
        d.reset(mpo_rpoly_to_dist(body, table.get(), &rin, &target));
        if (!target.is_same_type(rin)) {
            ToRing f(&target, &rin);
            d.reset(MPO_dist_mapcoeffs(d.get(), f, false));
        }
        rin.add_nindets(1 - n);
    }
    return MPO_new_poly_from_data(d.get(), list.get(), &target);
}

// ---------------------------------------------------------------------------
// Derivative
// ---------------------------------------------------------------------------
MMMTheader* MPO_diff_rpoly(MMMTheader* p, MMMTheader* x, MMMTheader* env, MMMTheader** table) {
    // Chooses between two ways. If no variable other than x depends on x, diff_body works on the
    // levels directly. If one does, as f(x) would, the whole body is differentiated as an
    // expression, evaluated and converted back.
    const char* saved = MPOV_fname;
    MPOV_fname = MTR_builtin_name_v<MTR_CODE_MDF_eval_diff>;
    MPOT_poly_type type, inner;
    MPO_get_rpoly_type(p, &type, &inner);
    MMMTheader* body = MTR_son(p, 0);
    std::vector<MMMTheader*> vars;
    MPO_rpoly_get_vars(body, &type, &vars);
    bool general = false;
    for (MMMTheader* v : vars) {
        if (MCM_equal_intern(v, x)) continue;
        MNST_ref d(MDF_diff(v, x, env, table));
        if (!MPO_iszero(d.get())) general = true;
    }
    MNST_ref r;
    if (general) {
        MNST_ref e(MPO_rpoly_to_expr(body, &type, true));
        MNST_ref d(MDF_diff(e.get(), x, env, table));
        MNST_ref ev(MEV_eval(d.get(), MEV_CTX_ARG, 0));
        MPOV_fname = MTR_builtin_name_v<MTR_CODE_MDF_eval_diff>;
        r.reset(MPO_rpoly(ev.get(), &type));
        if (!r.get()) MEV_set_error(kErrPolyExpected, MPOV_fname);
    } else {
        r.reset(diff_body(body, x, env, table, &type));
    }
    MNST_ref out(MPO_new_poly_from_data(r.get(), nullptr, &type));
    MPOV_fname = saved;
    return out.release();
}

// ---------------------------------------------------------------------------
// The built-in rpoly
// ---------------------------------------------------------------------------
MMMTheader* MPO_eval_rpoly(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    MEVT_call args(call, context, flags, function,
                   MEVT_frame().overloading(1, 1, MEV_OVL_NO_ERROR));
    if (args.answered()) return args.release();
    MMMTheader* treated = args.get();
    MPOV_fname = MTR_builtin_name_v<MTR_CODE_MPO_eval_rpoly>;
    const size_t nargs = MMMcounter(treated) > 0 ? MMMcounter(treated) - 1 : 0;
    if (nargs < 1 || nargs > 3) MEV_set_error(kErrArgCount, MPOV_fname);
    MMMTheader* x = MTR_son(treated, 1);

    // Ordering and ring arguments.
    MMMTheader* order = nullptr;
    MPOT_poly_type inner;
    bool ring_given = false;
    if (nargs == 3) {
        // With three arguments ring and ordering may come either way round. The second is tried as
        // the ring first, so it wins if both could be read as one. The inner type has one
        // indeterminate because each level has one variable.
        if (MPO_parse_type(MTR_son(treated, 2), 1, &inner)) {
            order = MTR_son(treated, 3);
        } else {
            if (!MPO_parse_type(MTR_son(treated, 3), 1, &inner))
                MEV_set_error(kErrPolyExpected, MPOV_fname);
            order = MTR_son(treated, 2);
        }
        ring_given = true;
    } else if (nargs == 2) {
        // A lone extra argument counts as an ordering only when it cannot be read as a ring.
        ring_given = MPO_parse_type(MTR_son(treated, 2), 1, &inner);
        if (!ring_given) order = MTR_son(treated, 2);
    }
    MMMTheader* ranks = nullptr;
    MNST_ref spec;
    if (order) spec.reset(MPO_parse_var_ordering(order, &ranks, 0));
    MNST_ref hr(ranks);

    MPOT_poly_type type;
    MNST_ref body;
    if (MTR_category(x) == DOM_POLY) {
        MPOT_poly_type source;
        MPO_get_poly_type(x, &source);
        MMMTheader* list = MTR_son(x, 1);
        // Without an ordering the indeterminate list of the distributed polynomial takes its
        // place, so its variables keep their order.
        if (!order) {
            spec.reset(MPO_parse_var_ordering(list, &ranks, 0));
            hr.reset(ranks);
        }
        if (!ring_given) {
            inner.nindets = 1;
            inner.init_same(source);
        }
        type.init_rpoly(spec.get(), ranks, &inner);
        MNST_ref b(MMMcopy(MTR_son(x, 0)));
        // mpo_dist_to_rpoly reads coefficients as expressions, so those of another ring are
        // converted first. If that fails, b is null, body stays empty and the result is FAIL.
        if (source.kind != MPO_KIND_EXPR) {
            MPOT_poly_type ex;
            ex.init_expr(source.nindets);
            ToRing f(&ex, &source);
            b.reset(MPO_dist_mapcoeffs(b.get(), f, false));
        }
        if (b.get()) body.reset(mpo_dist_to_rpoly(b.get(), list, &type));
    } else if (MTR_category(x) == DOM_RPOLY) {
        MPOT_poly_type old, old_inner;
        MPO_get_rpoly_type(x, &old, &old_inner);
        if (!order) {
            spec.reset(MMMcopy(old.ordering()));
            hr.reset(MMMcopy(old.ranks()));
            ranks = hr.get();
        }
        if (!ring_given) {
            inner.nindets = 1;
            inner.init_same(old_inner);
        }
        type.init_rpoly(spec.get(), ranks, &inner);
        // With ring and ordering unchanged the body is already right, and x itself is returned.
        if (type.is_same_type(old)) return MMMcopy(x);
        body.reset(MMMcopy(MTR_son(x, 0)));
        // The leaves change ring first, while the levels keep their old nesting. Reordering comes
        // second because it multiplies and adds in the new type and so needs leaves of the new
        // ring.
        if (!inner.is_same_type(old_inner)) {
            ToRing f(&inner, &old_inner);
            body.reset(map_leaves(body.get(), f, &type));
        }
        MMMTheader* a = old.ordering();
        MMMTheader* b = type.ordering();
        // Two missing orderings count as the same, but a missing one and a given one do not, so in
        // that case the body is rebuilt.
        const bool same = (a == nullptr && b == nullptr) || (a && b && MCM_equal_intern(a, b));
        if (body.get() && !same) body.reset(mpo_rpoly_reorder(body.get(), &type));
    } else {
        if (!ring_given) inner.init_expr(1);
        type.init_rpoly(spec.get(), ranks, &inner);
        body.reset(MPO_rpoly(x, &type));
    }
    // Every refused conversion above arrives here as an empty body and gives FAIL instead of an
    // error.
    if (!body.get()) return MMMcopy(ZELV_CAT_FAILED);
    body.reset(MPO_rpoly_collapse(body.get()));
    return MPO_new_poly_from_data(body.get(), nullptr, &type);
}
