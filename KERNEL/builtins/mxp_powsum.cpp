// Power of a sum of monomials with integer coefficients in free
// identifiers: computed on exponent vectors (the polynomial product) and
// each result term built once.
#include <cstdint>
#include <vector>

#include "arith/mca_number.h"
#include "builtins/mxp_expand.h"
#include "lang/mev_eval.h"
#include "lang/mid_ident.h"
#include "poly/mpo_poly.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

namespace {

// An identifier without value and without properties.
bool free_ident(MMMTheader* x) {
    return MTR_category(x) == DOM_IDENT && MID_get_value(x) == nullptr;
}

struct Monomials {
    std::vector<MMMTheader*> vars;  // borrowed
    std::vector<std::vector<int32_t>> expos;
    std::vector<MMMTheader*> coeffs;  // borrowed

    size_t var_index(MMMTheader* v) {
        for (size_t i = 0; i < vars.size(); ++i)
            if (vars[i] == v) return i;
        vars.push_back(v);
        for (auto& e : expos) e.push_back(0);
        return vars.size() - 1;
    }
    // A factor ident or ident^k (k a positive word integer) into e.
    bool factor(MMMTheader* f, size_t term, MXP_context& ctx) {
        MMMTheader* base = f;
        int32_t k = 1;
        if (MTR_category(f) == DOM_EXPR && MMMcounter(f) == 3 && MTR_son(f, 0) == ctx.power_op) {
            base = MTR_son(f, 1);
            MMMTheader* e = MTR_son(f, 2);
            if (MTR_category(e) != DOM_INT) return false;
            k = MCA_int_value(e);
            if (k < 1) return false;
        }
        if (!free_ident(base)) return false;
        const size_t i = var_index(base);
        if (expos[term][i] != 0) return false;  // not in normal form
        expos[term][i] = k;
        return true;
    }
    bool add(MMMTheader* t, MXP_context& ctx) {
        const size_t term = expos.size();
        expos.emplace_back(vars.size(), 0);
        coeffs.push_back(MCAC_one);
        int64_t v = 0;
        if (MCA_int64_of(t, &v)) {
            coeffs.back() = t;
            return true;
        }
        if (MTR_category(t) == DOM_EXPR && MMMcounter(t) >= 3 && MTR_son(t, 0) == ctx.mult_op) {
            bool haveCoeff = false;
            for (size_t i = 1; i < MMMcounter(t); ++i) {
                MMMTheader* f = MTR_son(t, i);
                if (MCA_int64_of(f, &v)) {
                    if (haveCoeff) return false;
                    haveCoeff = true;
                    coeffs.back() = f;
                } else if (!factor(f, term, ctx)) {
                    return false;
                }
            }
            return true;
        }
        return factor(t, term, ctx);
    }
};

struct Owned {
    std::vector<MMMTheader*> v;
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        for (MMMTheader* c : v) MMMfree(c);
    }
};

MMMTheader* pair(MMMTheader* a, MMMTheader* b) {
    MMMTheader* l = MTR_new_cat_stat_list(2);
    *MMMgetPtrAdr(l, 0) = a;
    *MMMgetPtrAdr(l, 1) = b;
    MSG_sig(l);
    return l;
}

}  // namespace

MMMTheader* MXP_power_of_monomial_sum(MMMTheader* s, long k, MXP_context& ctx) {
    if (k < 2 || k > INT32_MAX || MTR_category(s) != DOM_EXPR) return nullptr;
    const size_t n = MMMcounter(s) - 1;
    if (n < 2) return nullptr;
    Monomials m;
    for (size_t i = 1; i <= n; ++i)
        if (!m.add(MTR_son(s, i), ctx)) return nullptr;
    const int32_t nv = int32_t(m.vars.size());
    if (nv == 0) return nullptr;
    MPOT_poly_type type;
    type.init_expr(nv);
    MNST_ref list(MTR_new_cat_stat_list(n));
    for (size_t i = 0; i < n; ++i) {
        MMMTheader* e = MTR_new_cat_stat_list(size_t(nv));
        for (int32_t j = 0; j < nv; ++j) {
            const int32_t x = size_t(j) < m.expos[i].size() ? m.expos[i][size_t(j)] : 0;
            *MMMgetPtrAdr(e, size_t(j)) = MCA_new_int(x);
        }
        MSG_sig(e);
        *MMMgetPtrAdr(list.get(), i) = pair(MMMcopy(m.coeffs[i]), e);
    }
    MSG_sig(list.get());
    MNST_ref body(MPO_list2poly(list.get(), 0, n, &type));
    if (!MPO_is_term_cell(body.get())) return nullptr;
    MNST_ref power(MPO_dist_power(body.get(), k, &type));
    if (!MPO_is_term_cell(power.get())) return nullptr;
    const size_t terms = MPO_nterms(power.get());
    constexpr int32_t kNormal = MEV_FLAG_FLAT_ONLY | MEV_FLAG_NORMALISE;
    Owned summands;
    summands.v.reserve(terms);
    for (size_t t = 0; t < terms; ++t) {
        const int32_t* e = MPO_expos(power.get(), t, nv);
        Owned factors;
        for (int32_t j = 0; j < nv; ++j) {
            if (e[j] == 0) continue;
            if (e[j] == 1) {
                factors.v.push_back(MMMcopy(m.vars[size_t(j)]));
            } else {
                MNST_ref ex(MCA_new_int(e[j]));
                factors.v.push_back(MTR_new_cat_expr(ctx.power_op, 2, m.vars[size_t(j)], ex.get()));
            }
        }
        MMMTheader* c = MPO_coeff(power.get(), t);
        if (factors.v.empty()) {
            summands.v.push_back(MMMcopy(c));
            continue;
        }
        factors.v.push_back(MMMcopy(c));
        MNST_ref call(MTR_new_cat_expr_array(ctx.mult_op, factors.v.size(), factors.v.data()));
        summands.v.push_back(MEV_eval(call.get(), MEV_CTX_ARG, kNormal));
    }
    MNST_ref sum(MTR_new_cat_expr_array(ctx.plus_op, summands.v.size(), summands.v.data()));
    return MEV_eval(sum.get(), MEV_CTX_ARG, kNormal);
}
