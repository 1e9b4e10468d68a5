#include "lang/msu_numeric.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_ops.h"
#include "arith/mca_polyval.h"
#include "arith/miv_interval.h"
#include "base/mbs_idents.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

namespace {

// Highest exponent taken here (a table of powers has one slot for each).
constexpr uint32_t kMaxExponent = 1u << 16;

// Kinds of numbers, in the order in which a mixture takes the larger.
enum kind { k_exact = 0, k_float = 1, k_interval = 2, k_other = 3 };

kind kind_of(MMMTheader* x) {
    switch (MTR_category(x)) {
    case DOM_INT:
    case CAT_BIG_INT:
    case DOM_RAT:
        return k_exact;
    case DOM_FLOAT:
        return MCA_isfinite(MCA_cat_image(x)) ? k_float : k_other;
    case DOM_INTERVAL:
        return k_interval;
    default:
        return k_other;
    }
}

bool is_expr_of(MMMTheader* x, MMMTheader* op) {
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

// The terms of the sum: a coefficient (borrowed) and a row of exponents
// each, over the names given.
class monomials {
public:
    monomials(MMMTheader* const* names, size_t count) : names_(names), count_(count) {}

    bool read(MMMTheader* sum) {
        const size_t n = MMMcounter(sum);
        coeffs_.reserve(n - 1);
        exps_.assign((n - 1) * count_, 0);
        for (size_t i = 1; i < n; ++i)
            if (!term(MTR_son(sum, i))) return false;
        return true;
    }
    size_t terms() const { return coeffs_.size(); }
    kind coeff_kind() const { return kind_; }
    std::vector<MMMTheader*>& coeffs() { return coeffs_; }
    std::vector<uint32_t>& exps() { return exps_; }

private:
    bool term(MMMTheader* t) {
        coeff_ = nullptr;
        row_ = coeffs_.size() * count_;
        if (is_expr_of(t, ID__mult)) {
            const size_t k = MMMcounter(t);
            for (size_t j = 1; j < k; ++j)
                if (!factor(MTR_son(t, j))) return false;
        } else if (!factor(t)) {
            return false;
        }
        coeffs_.push_back(coeff_ ? coeff_ : MCAC_one);
        return true;
    }
    bool factor(MMMTheader* f) {
        if (MTR_category(f) == DOM_IDENT) return power(f, 1);
        if (is_expr_of(f, ID__power) && MMMcounter(f) == 3) {
            int64_t e = 0;
            MMMTheader* x = MTR_son(f, 2);
            return MTR_category(MTR_son(f, 1)) == DOM_IDENT && MTR_category(x) == DOM_INT &&
                   MCA_int64_of(x, &e) && e > 0 && e <= kMaxExponent && power(MTR_son(f, 1), e);
        }
        const kind k = kind_of(f);
        if (k == k_other || coeff_) return false;
        coeff_ = f;
        kind_ = std::max(kind_, k);
        return true;
    }
    bool power(MMMTheader* x, int64_t e) {
        const size_t i = index(x);
        if (i == count_) return false;
        uint32_t& slot = exps_[row_ + i];
        if (slot + e > kMaxExponent) return false;
        slot += uint32_t(e);
        return true;
    }
    // The index of the name x (count_ for none); the identifier cells met
    // are remembered, as a sum shares them between its terms.
    size_t index(MMMTheader* x) {
        for (const auto& m : met_)
            if (m.first == x) return m.second;
        size_t i = 0;
        while (i < count_ && !MCM_equal_intern(names_[i], x)) ++i;
        if (met_.size() < 64) met_.emplace_back(x, i);
        return i;
    }

    MMMTheader* const* names_;
    size_t count_;
    std::vector<MMMTheader*> coeffs_;
    std::vector<uint32_t> exps_;
    std::vector<std::pair<MMMTheader*, size_t>> met_;
    MMMTheader* coeff_ = nullptr;
    size_t row_ = 0;
    kind kind_ = k_exact;
};

// The rows sorted by the exponent of the last variable first: one stable
// counting pass per variable, first variable first, while the exponents
// are few against the terms; a comparison sort otherwise.
std::vector<uint32_t> nested_order(const std::vector<uint32_t>& exps, size_t terms, size_t vars) {
    std::vector<uint32_t> order(terms);
    for (size_t t = 0; t < terms; ++t) order[t] = uint32_t(t);
    uint32_t high = 0;
    for (uint32_t e : exps) high = std::max(high, e);
    if (size_t(high) < 4 * terms + 64) {
        std::vector<uint32_t> next(terms);
        std::vector<uint32_t> count(size_t(high) + 2);
        for (size_t u = 0; u < vars; ++u) {
            std::fill(count.begin(), count.end(), 0);
            for (size_t t = 0; t < terms; ++t) ++count[exps[t * vars + u] + 1];
            for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
            for (uint32_t t : order) next[count[exps[t * vars + u]]++] = t;
            order.swap(next);
        }
        return order;
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        for (size_t u = vars; u-- > 0;) {
            const uint32_t x = exps[a * vars + u], y = exps[b * vars + u];
            if (x != y) return x < y;
        }
        return false;
    });
    return order;
}

// The grouped sum in the kernel's arithmetic of numbers and intervals.
class cell_sum {
public:
    cell_sum(const MCAT_monomials& m, MMMTheader* const* values)
        : m_(m), values_(values), acc_(m.vars + 1) {
        std::vector<uint32_t> high(m.vars, 0);
        for (size_t t = 0; t < m.terms; ++t)
            for (size_t u = 0; u < m.vars; ++u) high[u] = std::max(high[u], m.exps[t * m.vars + u]);
        first_.assign(m.vars + 1, 0);
        for (size_t u = 0; u < m.vars; ++u) first_[u + 1] = first_[u] + high[u] + 1;
        table_ = std::vector<MNST_ref>(first_[m.vars]);
    }
    MMMTheader* result() { return acc_[m_.vars].release(); }

    void start(size_t t) { acc_[0].reset(MMMcopy(m_.coeffs[t])); }
    void add(size_t t) { acc_[0].reset(op(acc_[0], m_.coeffs[t], MCA_OP_ADD)); }
    void fold(size_t u, uint32_t e) {
        MNST_ref p(acc_[u].release());
        if (e > 0) p.reset(op(p, power(u, e), MCA_OP_MUL));
        if (acc_[u + 1])
            acc_[u + 1].reset(op(acc_[u + 1], p, MCA_OP_ADD));
        else
            acc_[u + 1].reset(p.release());
    }

private:
    // Numbers meet in the arithmetic of numbers, as in a product of the
    // evaluator; an interval takes the other operand into intervals.
    static MMMTheader* op(MMMTheader* a, MMMTheader* b, int code) {
        if (!MTR_is_cat(a, DOM_INTERVAL) && !MTR_is_cat(b, DOM_INTERVAL))
            return MCA_calc_gen(a, b, nullptr, code);
        return MIV_calc_gen(a, b, nullptr, code == MCA_OP_ADD ? MIV_OP_ADD : MIV_OP_MULT);
    }
    MMMTheader* power(size_t u, uint32_t e) {
        MNST_ref& x = table_[first_[u] + e];
        if (!x) {
            if (e == 1) {
                x.reset(MMMcopy(values_[u]));
            } else {
                MNST_ref n(MCA_new_int(int32_t(e)));
                // (An interval to an integer power, not to the interval
                // of the integer.)
                x.reset(MTR_is_cat(values_[u], DOM_INTERVAL)
                            ? MIV_power(MMMcopy(values_[u]), n.release())
                            : MCA_calc_gen(values_[u], n, nullptr, MCA_OP_POW));
            }
        }
        return x;
    }

    const MCAT_monomials& m_;
    MMMTheader* const* values_;
    std::vector<MNST_ref> acc_;
    std::vector<size_t> first_;
    std::vector<MNST_ref> table_;
};

// The last sum read, with what reading it found: a loop substitutes
// numbers into the same sum again and again, and reading its terms was
// most of the work. The sum, the names and the coefficients are held by a
// list under a collector root, so none of them can be released or reused
// while they are remembered.
class read_sum {
public:
    // The sum e read over the names vars; false when e is no sum of
    // monomials in them.
    bool read(MMMTheader* e, const std::vector<MMMTheader*>& vars) {
        if (!(held_ && MTR_son(held_, 0) == e && same_names(vars))) {
            forget();
            monomials m(vars.data(), vars.size());
            if (!m.read(e)) return false;
            keep(e, vars, m);
        }
        return true;
    }
    // The names that occur, as indices into the names read over.
    const std::vector<size_t>& used() const { return used_; }
    size_t terms() const { return terms_; }
    kind coeff_kind() const { return kind_; }
    MMMTheader* const* coeffs() const { return MMMgetPtrAdr(MTR_son(held_, 2), 0); }
    // Exponents of the used names, a row per term, and the rows in nested
    // order.
    const std::vector<uint32_t>& exps() const { return exps_; }
    const std::vector<uint32_t>& order() const { return order_; }

private:
    bool same_names(const std::vector<MMMTheader*>& vars) const {
        MMMTheader* names = MTR_son(held_, 1);
        if (MMMcounter(names) != vars.size()) return false;
        for (size_t i = 0; i < vars.size(); ++i) {
            MMMTheader* a = MTR_son(names, i);
            if (a != vars[i] && !MCM_equal_intern(a, vars[i])) return false;
        }
        return true;
    }
    void forget() {
        MMMfree(held_);
        held_ = nullptr;
    }
    void keep(MMMTheader* e, const std::vector<MMMTheader*>& vars, monomials& m) {
        const size_t n = vars.size();
        terms_ = m.terms();
        kind_ = m.coeff_kind();
        // Only the names that occur count (a float value of an absent name
        // leaves an exact sum exact).
        used_.clear();
        for (size_t u = 0; u < n; ++u) {
            bool occurs = false;
            for (size_t t = 0; t < terms_ && !occurs; ++t) occurs = m.exps()[t * n + u] != 0;
            if (occurs) used_.push_back(u);
        }
        const size_t vn = used_.size();
        exps_.assign(terms_ * vn, 0);
        for (size_t t = 0; t < terms_; ++t)
            for (size_t j = 0; j < vn; ++j) exps_[t * vn + j] = m.exps()[t * n + used_[j]];
        order_ = nested_order(exps_, terms_, vn);
        MNST_ref names(MTR_new_cat_stat_list(n));
        for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(names, i) = MMMcopy(vars[i]);
        MNST_ref coeffs(MTR_new_cat_stat_list(terms_));
        for (size_t t = 0; t < terms_; ++t) *MMMgetPtrAdr(coeffs, t) = MMMcopy(m.coeffs()[t]);
        MMMTheader* list = MTR_new_cat_stat_list(3);
        *MMMgetPtrAdr(list, 0) = MMMcopy(e);
        *MMMgetPtrAdr(list, 1) = names.release();
        *MMMgetPtrAdr(list, 2) = coeffs.release();
        MMMinsert_root(&held_);
        held_ = list;
    }

    MMMTheader* held_ = nullptr;  // [sum, names, coefficients]
    size_t terms_ = 0;
    kind kind_ = k_exact;
    std::vector<size_t> used_;
    std::vector<uint32_t> exps_;
    std::vector<uint32_t> order_;
};

read_sum last_sum;

}  // namespace

MMMTheader* MSU_numeric_subs(MMMTheader* e, MMMTheader* const* names, MMMTheader* const* values,
                             size_t count) {
    if (!is_expr_of(e, ID__plus) || MMMcounter(e) < 3 || count == 0) return nullptr;
    // The names in the order of their first equations, each with its value.
    std::vector<MMMTheader*> vars, vals;
    for (size_t i = 0; i < count; ++i) {
        if (MTR_category(names[i]) != DOM_IDENT) return nullptr;
        bool seen = false;
        for (MMMTheader* v : vars) seen = seen || v == names[i] || MCM_equal_intern(v, names[i]);
        if (seen) continue;
        vars.push_back(names[i]);
        vals.push_back(values[i]);
    }
    read_sum& r = last_sum;
    if (!r.read(e, vars)) return nullptr;
    kind k = r.coeff_kind();
    const size_t vn = r.used().size();
    std::vector<MMMTheader*> kept(vn);
    for (size_t j = 0; j < vn; ++j) {
        kept[j] = vals[r.used()[j]];
        k = std::max(k, kind_of(kept[j]));
    }
    if (k == k_other) return nullptr;
    const MCAT_monomials sum{r.terms(), vn, r.coeffs(), r.exps().data(), r.order().data()};
    if (k == k_exact) return MCA_exact_monomial_sum(sum, kept.data());
    cell_sum s(sum, kept.data());
    MCA_nested_sum(s, sum);
    return s.result();
}
