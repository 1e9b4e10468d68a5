// Power of a sum of monomials with integer coefficients in free
// identifiers: computed on exponent vectors (the polynomial product) and
// each result term built once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "arith/mca_number.h"
#include "builtins/mxp_expand.h"
#include "lang/mev_eval.h"
#include "lang/mgs_normal.h"
#include "lang/mid_ident.h"
#include "poly/mpo_poly.h"
#include "store/mns_ident.h"
#include "store/mcm_compare.h"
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

// The powers v^e of one identifier built so far (owned), by exponent: in
// a table indexed by e for small exponents, in a map for the rest (a
// power of x^(10^8) + y must not need a table of 10^8 entries).
class Powers {
public:
    Powers() = default;
    Powers(const Powers&) = delete;
    Powers& operator=(const Powers&) = delete;
    ~Powers() {
        for (MMMTheader* c : small_) MMMfree(c);
        for (auto& e : large_) MMMfree(e.second);
    }
    // The slot of v^e (null until it is built).
    MMMTheader*& at(int32_t e) {
        if (e >= kSmall) return large_[e];
        if (small_.size() <= size_t(e)) small_.resize(size_t(e) + 1, nullptr);
        return small_[size_t(e)];
    }

private:
    static constexpr int32_t kSmall = 4096;
    std::vector<MMMTheader*> small_;
    std::unordered_map<int32_t, MMMTheader*> large_;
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
    // The power is built by repeated multiplication, k - 1 products with the
    // sum: cheap while the coefficients stay within two machine words, far
    // slower than the binomial expansion once they grow past that (no
    // coefficient exceeds the sum of the coefficients' sizes to the k).
    double size = 0;
    for (MMMTheader* c : m.coeffs) {
        int64_t v = 0;
        MCA_int64_of(c, &v);
        size += std::fabs(double(v));
    }
    if (double(k) * std::log2(size) >= 120.0) return nullptr;
    // Exponents of the power that leave the exponent words are left to
    // the general expansion, which works on integer objects.
    for (const auto& e : m.expos)
        for (int32_t x : e)
            if (int64_t(x) * k > INT32_MAX) return nullptr;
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
    if (terms < 2) return nullptr;
    // The factors of a product stand in the order of their identifiers.
    std::vector<int32_t> order(size_t(nv), 0);
    for (int32_t j = 0; j < nv; ++j) order[size_t(j)] = j;
    std::sort(order.begin(), order.end(), [&m](int32_t a, int32_t b) {
        return MCM_compare_intern(m.vars[size_t(a)], m.vars[size_t(b)]) < 0;
    });
    // Each term built once in normal form: its rest (the product of the
    // powers, the key of the term order) and the term itself.
    struct Term {
        MMMTheader* rest;
        MMMTheader* term;
        uint64_t head;  // of rest, for the sort
    };
    std::vector<Term> built;
    built.reserve(terms);
    struct Release {
        std::vector<Term>& v;
        ~Release() {
            for (Term& t : v) {
                MMMfree(t.rest);
                MMMfree(t.term);
            }
        }
    } release{built};
    MMMTheader* constant = nullptr;
    MNST_ref constantHeld;
    std::vector<MMMTheader*> factors;
    factors.reserve(size_t(nv) + 1);
    std::vector<Powers> powers(static_cast<size_t>(nv));
    for (size_t t = 0; t < terms; ++t) {
        const int32_t* e = MPO_expos(power.get(), t, nv);
        MMMTheader* c = MPO_coeff(power.get(), t);
        factors.clear();
        for (int32_t j : order) {
            if (e[j] == 0) continue;
            MMMTheader* v = m.vars[size_t(j)];
            if (e[j] == 1) {
                factors.push_back(v);
                continue;
            }
            // Powers are shared between the terms.
            MMMTheader*& p = powers[size_t(j)].at(e[j]);
            if (!p) {
                MNST_ref ex(MCA_new_int(e[j]));
                p = MTR_new_cat_expr(ctx.power_op, 2, v, ex.get());
            }
            factors.push_back(p);
        }
        if (factors.empty()) {
            constantHeld.reset(MMMcopy(c));
            constant = constantHeld.get();
            continue;
        }
        int64_t cv = 0;
        const bool unit = MCA_int64_of(c, &cv) && cv == 1;
        MMMTheader* rest = factors.size() == 1 ? MMMcopy(factors[0])
                                               : MTR_new_cat_expr_array(ctx.mult_op, factors.size(),
                                                                        factors.data());
        MMMTheader* term = nullptr;
        if (unit) {
            term = MMMcopy(rest);
        } else {
            factors.push_back(c);
            term = MTR_new_cat_expr_array(ctx.mult_op, factors.size(), factors.data());
        }
        built.push_back({rest, term, MGS_order_head(rest)});
    }
    // The terms share their powers: the order of each pair of powers is
    // found once.
    {
        MGST_order_memo memo(built.size());
        std::sort(built.begin(), built.end(), [](const Term& a, const Term& b) {
            return MGS_compare_with_heads(a.rest, a.head, b.rest, b.head) < 0;
        });
    }
    const size_t count = built.size() + (constant ? 1 : 0);
    MNST_ref sum(MTR_new_cat_expr_empty(ctx.plus_op, count));
    for (size_t i = 0; i < built.size(); ++i) {
        *MMMgetPtrAdr(sum.get(), i + 1) = built[i].term;
        built[i].term = nullptr;
    }
    if (constant) *MMMgetPtrAdr(sum.get(), count) = constantHeld.release();
    MSG_sig(sum.get());
    return sum.release();
}
