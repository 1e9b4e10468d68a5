// Division with remainder of polynomials and the built-in divide.
#include "poly/mpo_divide.h"

#include <cstring>
#include <list>
#include <vector>

#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mev_header.h"
#include "poly/mpo_rpoly.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mtr_codes.h"
#include "store/mtr_names.h"

namespace {

constexpr int kDomSlotDivide = 6;                 // the domain slot "_divide" of a type record
constexpr size_t npos = static_cast<size_t>(-1);  // no term

// One term: coefficient c, exponents e (n words).
MMMTheader* monomial(MMMTheader* c, const int32_t* e, MPOT_poly_type* type) {
    const int32_t n = type->nindets;
    MMMTheader* t = MPO_new_term_cell(1, n);
    std::memcpy(MPO_expos(t, 0, n), e, 4 * static_cast<size_t>(n));
    MPO_coeff(t, 0) = MMMcopy(c);
    MSG_sig(t);
    return t;
}

// c / lc(b) with the ring's divide; null on failure.
MMMTheader* coeff_divide(MMMTheader* c, MMMTheader* lcb, MPOT_poly_type* type) {
    MMMTheader* e = type->ops->divide(c, lcb, type);
    if (e && MTR_category(e) == DOM_FAIL) {
        MMMfree(e);
        return nullptr;
    }
    return e;
}

// The quotient's terms as they are found; summed once at the end, so that
// no term is merged into the whole quotient so far.
struct quotient_terms {
    std::list<MNST_ref> hold;
    std::vector<MMMTheader*> parts;
    void add(MMMTheader* c, const int32_t* t, MPOT_poly_type* type) {
        hold.emplace_back(monomial(c, t, type));
        parts.push_back(hold.back().get());
    }
    // Terms found in strictly descending order (one indeterminate) are
    // the quotient as they stand.
    MMMTheader* descending(MPOT_poly_type* type) const {
        const size_t k = parts.size();
        if (k == 0) return MMMcopy(type->zero);
        const int32_t n = type->nindets;
        MMMTheader* q = MPO_new_term_cell(k, n);
        for (size_t i = 0; i < k; ++i) {
            std::memcpy(MPO_expos(q, i, n), MPO_expos(parts[i], 0, n), 4 * static_cast<size_t>(n));
            MPO_coeff(q, i) = MMMcopy(MPO_coeff(parts[i], 0));
        }
        MSG_sig(q);
        return q;
    }
    MMMTheader* sum(MPOT_poly_type* type) const {
        return MPO_sum_bodies(parts.data(), parts.size(), type, MPO_dist_plus);
    }
};

// r - (c x^t) * tail with r's term i removed; the quotient's new term
// c x^t is added when wanted.
void reduce(MNST_ref& r, size_t i, quotient_terms& q, bool want_quo, MMMTheader* c,
            const int32_t* t, MMMTheader* tail, MPOT_poly_type* type) {
    if (want_quo) q.add(c, t, type);
    MNST_ref neg(type->ops->negate(c, type));
    MNST_ref m(monomial(neg.get(), t, type));
    MNST_ref prod(MPO_dist_mult(m.get(), tail, type));
    MNST_ref rest(MPO_remove_coeff(r.get(), i, type));
    r.reset(MPO_dist_plus(rest.get(), prod.get(), type));
}

// Over IntMod a divisor must be a unit: c itself over IntMod, an inner
// coefficient on a recursive level over IntMod. A recursive coefficient is
// tested when its own level is divided.
bool unit_ok(MMMTheader* c, MPOT_poly_type* type) {
    if (type->kind == MPO_KIND_IMOD) return MPO_imod_is_invertible(c, type);
    if (type->kind == MPO_KIND_RPOLY && !MPO_is_term_cell(c)) return unit_ok(c, type->inner);
    return true;
}

// The divisor's leading coefficient must be a unit.
bool lead_ok(MMMTheader* b, MPOT_poly_type* type) { return unit_ok(MPO_coeff(b, 0), type); }

}  // namespace

namespace {

// r = a reduced by b's leading term while some term of r is divisible by
// it: find(r, t) names such a term and sets t to the exponents of its
// quotient by b's leading monomial, or gives npos. The quotient's terms go
// to q when wanted; null when a coefficient cannot be divided.
template <class Find>
MMMTheader* divide_by_lead(MMMTheader* a, MMMTheader* b, quotient_terms& q, bool want_quo,
                           MPOT_poly_type* type, Find find) {
    MNST_ref r(MMMcopy(a));
    if (!MPO_is_term_cell(b)) return r.release();
    if (!lead_ok(b, type)) return nullptr;
    MNST_ref tail(MPO_remove_coeff(b, 0, type));
    MMMTheader* lcb = MPO_coeff(b, 0);
    std::vector<int32_t> t(static_cast<size_t>(type->nindets));
    while (MPO_is_term_cell(r.get())) {
        const size_t i = find(r.get(), t.data());
        if (i == npos) break;
        MNST_ref c(coeff_divide(MPO_coeff(r.get(), i), lcb, type));
        if (!c.get()) return nullptr;
        if (type->ops->iszero(c.get(), type) != MPO_NOT_ZERO) {
            // Drop the term so that the loop always ends.
            r.reset(MPO_remove_coeff(r.get(), i, type));
            continue;
        }
        reduce(r, i, q, want_quo, c.get(), t.data(), tail.get(), type);
    }
    return r.release();
}

}  // namespace

MMMTheader* MPO_divide_univar(MMMTheader* a, MMMTheader* b, MMMTheader** quo, bool want_quo,
                              MPOT_poly_type* type) {
    const int32_t n = type->nindets;
    const int32_t db = MPO_is_term_cell(b) ? MPO_expos(b, 0, n)[0] : 0;
    quotient_terms q;
    // Only the leading term can be divisible by b's.
    MMMTheader* r = divide_by_lead(a, b, q, want_quo, type, [&](MMMTheader* r, int32_t* t) {
        if (MPO_expos(r, 0, n)[0] < db) return npos;
        t[0] = MPO_expos(r, 0, n)[0] - db;
        return size_t(0);
    });
    if (!r) return nullptr;
    // Each new term lies below the remainder's degree, so below the last.
    if (want_quo) *quo = q.descending(type);
    return r;
}

MMMTheader* MPO_divide_multivar(MMMTheader* a, MMMTheader* b, MMMTheader** quo, bool want_quo,
                                MPOT_poly_type* type) {
    const int32_t n = type->nindets;
    const int32_t* lb = MPO_is_term_cell(b) ? MPO_expos(b, 0, n) : nullptr;
    quotient_terms q;
    // The first term whose exponents all reach b's leading ones.
    MMMTheader* r = divide_by_lead(a, b, q, want_quo, type, [&](MMMTheader* r, int32_t* t) {
        const size_t k = MPO_nterms(r);
        for (size_t i = 0; i < k; ++i) {
            const int32_t* er = MPO_expos(r, i, n);
            int32_t j = 0;
            while (j < n && er[j] >= lb[j]) ++j;
            if (j < n) continue;
            for (j = 0; j < n; ++j) t[j] = er[j] - lb[j];
            return i;
        }
        return npos;
    });
    if (!r) return nullptr;
    if (want_quo) *quo = q.sum(type);
    return r;
}

MMMTheader* MPO_pdivide_univar(MMMTheader* a, MMMTheader* b, long* k, MMMTheader** quo,
                               bool want_quo, MPOT_poly_type* type) {
    const int32_t n = type->nindets;
    MNST_ref q(MMMcopy(type->zero));
    MNST_ref r(MMMcopy(a));
    *k = 0;
    if (MPO_is_term_cell(a) && MPO_is_term_cell(b)) {
        const int32_t db = MPO_expos(b, 0, n)[0];
        const long e = static_cast<long>(MPO_expos(a, 0, n)[0]) - db + 1;
        if (e > 0) {
            MNST_ref lcb(
                MPO_new_const_poly_data(MPO_coeff(b, 0), *MMMgetPtrAdr(b, MPO_nterms(b)), type));
            MNST_ref tail(MPO_remove_coeff(b, 0, type));
            // A leading coefficient one scales nothing: the quotient's terms,
            // found in descending order, are then taken as they come.
            const bool monic = (type->kind == MPO_KIND_EXPR || type->kind == MPO_KIND_IMOD) &&
                               MCM_equal_intern(MPO_coeff(b, 0), type->one);
            quotient_terms found;
            long count = 0;
            while (MPO_is_term_cell(r.get())) {
                int32_t d[1] = {MPO_expos(r.get(), 0, n)[0] - db};
                if (d[0] < 0) break;
                ++count;
                if (want_quo && monic) {
                    found.add(MPO_coeff(r.get(), 0), d, type);
                } else if (want_quo) {
                    MNST_ref t(monomial(MPO_coeff(r.get(), 0), d, type));
                    MNST_ref s(MPO_dist_mult(lcb.get(), q.get(), type));
                    q.reset(MPO_dist_plus(s.get(), t.get(), type));
                }
                MNST_ref neg(type->ops->negate(MPO_coeff(r.get(), 0), type));
                MNST_ref t(monomial(neg.get(), d, type));
                MNST_ref prod(MPO_dist_mult(t.get(), tail.get(), type));
                MNST_ref rest(MPO_remove_coeff(r.get(), 0, type));
                MNST_ref scaled(monic ? rest.release()
                                      : MPO_dist_mult(lcb.get(), rest.get(), type));
                r.reset(MPO_dist_plus(scaled.get(), prod.get(), type));
            }
            if (monic) {
                if (want_quo) q.reset(found.descending(type));
            } else if (count < e) {
                MNST_ref f(e - count == 1 ? MMMcopy(lcb.get())
                                          : MPO_dist_power(lcb.get(), e - count, type));
                r.reset(MPO_dist_mult(r.get(), f.get(), type));
                if (want_quo) q.reset(MPO_dist_mult(q.get(), f.get(), type));
            }
            *k = e;
        }
    }
    if (want_quo) *quo = q.release();
    return r.release();
}

namespace {

// The two polynomial arguments of divide and pdivide, converted into one
// ring, and the position of the next argument.
struct div_args {
    MNST_ref args, a, b, list;
    // The operands as converted, before one is wrapped in the other's main
    // variable (a wrapped zero is a term cell that no longer reads as zero).
    MNST_ref a0, b0;
    MPOT_poly_type inner;
    MPOT_poly_type type;
    MMMTheader* var = nullptr;  // recursive: the main variable both levels share
    int32_t kind = MPO_ARG_FAIL;
    size_t pos = 1;
};

// True with *out set when the prologue answered or the arguments do not
// convert.
bool open_divide(div_args& d, MMMTheader* call, int32_t context, int32_t flags,
                 MMMTheader* function, const char* name, MMMTheader** out) {
    MMMTheader* treated = nullptr;
    if (MEV_header_func(call, 0, context, flags, function, MEV_FLATTEN_NORMAL, MEV_CTX_ARG,
                        &treated, MEV_COL_NONE, MEV_OVL_NO_ERROR, 1, 2, 0) == MEV_HEADER_DONE) {
        *out = treated;
        return true;
    }
    d.args.reset(treated);
    MPOV_fname = name;
    MMMTheader* pa = nullptr;
    MMMTheader* pb = nullptr;
    MMMTheader* pl = nullptr;
    d.kind = MPO_2args2poly(treated, &d.pos, &pa, &pb, &pl, &d.type, &d.inner);
    d.a.reset(pa);
    d.b.reset(pb);
    d.list.reset(pl);
    if (pa) d.a0.reset(MMMcopy(pa));
    if (pb) d.b0.reset(MMMcopy(pb));
    if (d.kind == MPO_ARG_RPOLY) {
        // Both levels in the greater main variable; the other operand is a
        // constant there.
        MMMTheader* va = MPO_rpoly_var(pa);
        MMMTheader* vb = MPO_rpoly_var(pb);
        if (va && vb) {
            const int c = d.type.cmp_vars(va, vb);
            if (c > 0) d.b.reset(MPO_rpoly_from_coeff(pb, va));
            if (c < 0) d.a.reset(MPO_rpoly_from_coeff(pa, vb));
            d.var = c >= 0 ? va : vb;
        } else if (va || vb) {
            d.var = va ? va : vb;
            if (va) d.b.reset(MPO_rpoly_from_coeff(pb, va));
            else d.a.reset(MPO_rpoly_from_coeff(pa, vb));
        }
    }
    if (d.kind != MPO_ARG_FAIL) return false;
    *out = MMMcopy(ZELV_CAT_FAILED);
    return true;
}

// A result body of recursive division: the shared main variable as the
// trailing son, then the collapse rule.
MMMTheader* rpoly_result(div_args& d, MMMTheader* body) {
    if (!MPO_is_term_cell(body)) return MMMcopy(body);
    MMMTheader* c = MMMcopy(body);
    const size_t k = MPO_nterms(c);
    if (*MMMgetPtrAdr(c, k) != d.var) {
        MMMchange(&c);
        MMMreplace(MMMgetPtrAdr(c, k), d.var);
        MSG_sig(c);
    }
    MNST_ref hold(c);
    return MPO_rpoly_collapse(c);
}

MMMTheader* div_output(div_args& d, MMMTheader* body) {
    if (d.kind == MPO_ARG_RPOLY) {
        MNST_ref c(rpoly_result(d, body));
        return MPO_new_poly_from_data(c.get(), nullptr, &d.type);
    }
    if (d.kind == MPO_ARG_POLY) return MPO_new_poly_from_data(body, d.list.get(), &d.type);
    return MPO_data_to_expr(body, d.list.get(), &d.type, true, true);
}

// What divide and pdivide answer: quotient and remainder (the default),
// one of them, or (divide only) the exact quotient.
enum div_mode { kBoth, kQuo, kRem, kExact };

// The optional option after the operands, the last argument.
div_mode read_mode(div_args& d, bool exact_allowed) {
    MMMTheader* const treated = d.args.get();
    const size_t end = MMMcounter(treated);
    if (d.pos >= end) return kBoth;
    MMMTheader* opt = MTR_son(treated, d.pos++);
    div_mode mode = kBoth;
    if (MPO_ident_named(opt, "Quo")) mode = kQuo;
    else if (MPO_ident_named(opt, "Rem")) mode = kRem;
    else if (exact_allowed && MPO_ident_named(opt, "Exact")) mode = kExact;
    else MEV_set_error(kErrIllegalArg, MPOV_fname);
    if (d.pos < end) MEV_set_error(kErrArgCount, MPOV_fname);
    return mode;
}

MMMTheader* divide_of(div_args& d, const char*) {
    MPOT_poly_type& type = d.type;
    MNST_ref &a = d.a, &b = d.b;
    if (MPO_is_zero_data(d.b0.get(), &type) != MPO_NOT_ZERO) MEV_set_error(kErrDivZero, MPOV_fname);

    const div_mode mode = read_mode(d, true);
    if (mode != kExact && type.nindets > 1) MEV_set_error(kErrIllegalArg, MPOV_fname);
    MPOT_poly_type* ring = type.base();
    // a domain ring divides through its slot "_divide", which the error names
    if (ring->kind == MPO_KIND_DOM) ring->dom_slot(kDomSlotDivide, true);

    const bool want_quo = mode != kRem;
    MNST_ref q, r;
    if (MPO_is_zero_data(d.a0.get(), &type) != MPO_NOT_ZERO) {
        q.reset(MMMcopy(type.zero));
        r.reset(MMMcopy(d.a0.get()));
    } else if (d.kind == MPO_ARG_RPOLY && !d.var) {
        if (!unit_ok(b.get(), &d.inner)) return MMMcopy(ZELV_CAT_FAILED);
        q.reset(d.inner.ops->divide(a.get(), b.get(), &d.inner));
        r.reset(MMMcopy(type.zero));
    } else {
        MMMTheader* qq = nullptr;
        r.reset(type.nindets > 1 ? MPO_divide_multivar(a.get(), b.get(), &qq, want_quo, &type)
                                 : MPO_divide_univar(a.get(), b.get(), &qq, want_quo, &type));
        q.reset(qq);
    }
    if (!r.get() || MTR_category(r.get()) == DOM_FAIL) return MMMcopy(ZELV_CAT_FAILED);

    auto as_input = [&](MMMTheader* body) -> MMMTheader* { return div_output(d, body); };
    if (mode == kExact) {
        const int32_t z = MPO_is_zero_data(r.get(), &type);
        if (z == MPO_NOT_ZERO) return MMMcopy(ZELV_CAT_FAILED);
        if (z & MPO_ZERO_INTERVAL) q.reset(MPO_convert_interval(q.get(), &type));
        else if (z & MPO_ZERO_FLOAT) q.reset(MPO_convert_float(q.get(), &type));
        return as_input(q.get());
    }
    if (mode == kQuo) return as_input(q.get());
    if (mode == kRem) return as_input(r.get());
    MNST_ref qo(as_input(q.get()));
    MNST_ref ro(as_input(r.get()));
    MMMTheader* parts[2] = {qo.get(), ro.get()};
    return MTR_new_cat_expr_array(ID__exprseq, 2, parts);
}

MMMTheader* pdivide_of(div_args& d, const char*) {
    MPOT_poly_type& type = d.type;
    const int32_t kind = d.kind;
    MNST_ref &a = d.a, &b = d.b;
    if (type.nindets > 1) MEV_set_error(kErrIllegalArg, MPOV_fname);
    if (MPO_is_zero_data(d.b0.get(), &type) != MPO_NOT_ZERO) MEV_set_error(kErrDivZero, MPOV_fname);

    const div_mode mode = read_mode(d, false);

    const bool want_quo = mode != kRem;
    long k = 0;
    MMMTheader* qq = nullptr;
    MNST_ref r, q;
    if (kind == MPO_ARG_RPOLY && !d.var) {
        k = 1;
        qq = MMMcopy(a.get());
        r.reset(MMMcopy(type.zero));
    } else {
        r.reset(MPO_pdivide_univar(a.get(), b.get(), &k, &qq, want_quo, &type));
    }
    q.reset(qq);

    auto as_input = [&](MMMTheader* body) -> MMMTheader* { return div_output(d, body); };
    if (mode == kQuo) return as_input(q.get());
    if (mode == kRem) return as_input(r.get());
    // m = lc(b)^k as a bare ring element, shown as the ring shows coefficients.
    MMMTheader* lc = MPO_is_term_cell(b.get()) ? MPO_coeff(b.get(), 0) : b.get();
    MNST_ref m(k == 0 ? MMMcopy(type.one) : type.ops->power(lc, k, &type));
    if (type.kind == MPO_KIND_IMOD) m.reset(type.ops->coeff2expr(m.get(), &type));
    if (kind == MPO_ARG_RPOLY) {
        if (MPO_is_term_cell(m.get())) m.reset(MPO_new_poly_from_data(m.get(), nullptr, &type));
        else if (d.inner.kind == MPO_KIND_IMOD) m.reset(d.inner.ops->coeff2expr(m.get(), &d.inner));
    }
    MNST_ref qo(as_input(q.get()));
    MNST_ref ro(as_input(r.get()));
    MMMTheader* parts[3] = {m.get(), qo.get(), ro.get()};
    return MTR_new_cat_expr_array(ID__exprseq, 3, parts);
}

// The prologue of the division built-ins under the built-in's name, then
// body on the frame.
template <int32_t code, MMMTheader* (*body)(div_args&, const char*)>
MMMTheader* divide_entry(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function) {
    constexpr const char* fn = MTR_builtin_name(code);
    div_args d;
    MMMTheader* out = nullptr;
    if (open_divide(d, call, context, flags, function, fn, &out)) return out;
    return body(d, fn);
}

}  // namespace

MMMTheader* MPO_eval_divide(MMMTheader* call, int32_t context, int32_t flags,
                            MMMTheader* function) {
    return divide_entry<MTR_CODE_MPO_eval_divide, divide_of>(call, context, flags, function);
}

MMMTheader* MPO_eval_pdivide(MMMTheader* call, int32_t context, int32_t flags,
                             MMMTheader* function) {
    return divide_entry<MTR_CODE_MPO_eval_pdivide, pdivide_of>(call, context, flags, function);
}
