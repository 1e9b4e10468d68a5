// Settled forms that are in the normal form of the built-in operators
// already, told without evaluating them.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "arith/mca_number.h"
#include "base/mbs_idents.h"
#include "lang/mev_eval.h"
#include "lang/mgs_normal.h"
#include "lang/mid_ident.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"

namespace {

bool exact(MMMTheader* x) {
    const int16_t c = MTR_category(x);
    return c == DOM_INT || c == CAT_BIG_INT || c == DOM_RAT;
}

bool call_of(MMMTheader* x, MMMTheader* op) {
    return MTR_category(x) == DOM_EXPR && MMMcounter(x) > 0 && MTR_son(x, 0) == op;
}

bool is_int(MMMTheader* x, MMMTheader* c) {
    return MTR_category(x) == DOM_INT && MCM_equal_intern(x, c);
}

// Releases the records of a sum on every way out.
struct plus_records {
    std::vector<MGST_plus_order> items;
    size_t filled = 0;
    explicit plus_records(size_t n) : items(n) {}
    ~plus_records() {
        for (size_t i = 0; i < filled; ++i) items[i].clear();
    }
    plus_records(const plus_records&) = delete;
    plus_records& operator=(const plus_records&) = delete;
};

class normal_check {
public:
    explicit normal_check(int32_t most) : most_(most) {}

    // The height of v (how many levels its cells reach below it) when v, at
    // level below the value, and all it holds are in normal form with no
    // cell deeper than the most level; -1 otherwise. A shared call is looked
    // at once: the value's nested sums and products may share their
    // operands, and a walk of it as a tree took exponential time.
    int32_t height(MMMTheader* v, int32_t level) {
        if (level > most_) return -1;
        switch (MTR_category(v)) {
        case DOM_INT:
        case CAT_BIG_INT:
        case DOM_RAT:
        case DOM_IDENT:
            return 0;
        case DOM_EXPR:
            break;
        default:
            return -1;
        }
        const size_t n = MMMcounter(v);
        if (n < 2) return -1;
        const bool shared = v->getRef() > 1;
        if (shared) {
            auto known = told_.find(v);
            if (known != told_.end()) return level + known->second <= most_ ? known->second : -1;
        }
        MMMTheader* op = MTR_son(v, 0);
        int32_t h = 0;
        if (op == ID__power) {
            h = power(v, level);
        } else {
            if (op != ID__mult && op != ID__plus) return -1;
            for (size_t i = 1; i < n; ++i) {
                const int32_t s = height(MTR_son(v, i), level + 1);
                if (s < 0) return -1;
                if (s + 1 > h) h = s + 1;
            }
            if (!(op == ID__mult ? product(v) : sum(v))) return -1;
        }
        // A cell not in normal form makes the whole value fail: only the
        // told ones are remembered.
        if (shared && h >= 0) told_.emplace(v, h);
        return h;
    }

private:
    // An identifier (without value) to an integer other than 0 and 1 is
    // left as it is. Other powers of an identifier or of a sum, with base
    // and exponent in normal form, are evaluated, once for equal powers (the
    // expansions of polynomials share their powers of sums): such a power
    // computes nothing, so it raises no error. Any other base (numbers,
    // products and powers, whose powers are multiplied out) is left to the
    // evaluation of the whole value. The height of a power is 2 at least.
    int32_t power(MMMTheader* v, int32_t level) {
        // Base and exponent lie one level deeper, their sons one more.
        if (MMMcounter(v) != 3 || level + 2 > most_) return -1;
        MMMTheader* b = MTR_son(v, 1);
        MMMTheader* e = MTR_son(v, 2);
        const bool ident = MTR_category(b) == DOM_IDENT;
        if (ident && MTR_category(e) == DOM_INT)
            return !is_int(e, MCAC_zero) && !is_int(e, MCAC_one) ? 2 : -1;
        if (!ident && !call_of(b, ID__plus)) return -1;
        const int32_t hb = height(b, level + 1);
        if (hb < 0) return -1;
        const int32_t he = height(e, level + 1);
        if (he < 0) return -1;
        const int32_t h = 1 + (hb > he ? hb : he);
        const uint32_t sig = v->getSig();
        auto range = powers_.equal_range(sig);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.cell == v || MCM_equal_intern(it->second.cell, v))
                return it->second.normal ? (h > 2 ? h : 2) : -1;
        MNST_ref r(MEV_eval(v, MEV_CTX_ARG, 0));
        const bool normal = r && MCM_equal_intern(r, v);
        powers_.emplace(sig, power_memo{v, normal});
        return normal ? (h > 2 ? h : 2) : -1;
    }

    // The form _mult gives a product of such factors: the factors sorted by
    // their distinct keys, and an exact constant other than 0 and 1 last (a
    // lone sum times a constant is multiplied out).
    bool product(MMMTheader* p) {
        const size_t n = MMMcounter(p);
        const size_t k = MGS_kept_factor_count(MMMgetPtrAdr(p, 0), n, n);
        if (k == 0) return false;
        MMMTheader* before = nullptr;
        for (size_t i = 1; i <= k; ++i) {
            MMMTheader* key = MGS_plain_factor_key(MTR_son(p, i), sums_);
            if (!key || (before && MCM_compare_intern(before, key) >= 0)) return false;
            before = key;
        }
        return true;
    }

    // The form _plus gives a sum of such terms: no sums or numbers among
    // the terms, which are sorted by their distinct keys (nothing merges),
    // and an exact constant other than 0 last.
    static bool sum(MMMTheader* s) {
        const size_t n = MMMcounter(s);
        if (n < 3) return false;
        size_t m = n - 1;
        MMMTheader* last = MTR_son(s, m);
        if (exact(last)) {
            if (is_int(last, MCAC_zero)) return false;
            --m;
        }
        if (m == 0) return false;
        for (size_t i = 1; i <= m; ++i) {
            MMMTheader* t = MTR_son(s, i);
            if (exact(t) || call_of(t, ID__plus)) return false;
        }
        plus_records records(m);
        for (size_t i = 0; i < m; ++i) {
            records.filled = i + 1;
            records.items[i].set_data(MTR_son(s, i + 1));
            if (i > 0 && MGST_plus_order::compare(records.items[i - 1], records.items[i]) >= 0)
                return false;
        }
        return true;
    }

    struct power_memo {
        MMMTheader* cell;  // held by the value looked at
        bool normal;
    };
    int32_t most_;
    // Heights of the shared calls told normal (held by the value looked at).
    std::unordered_map<MMMTheader*, int32_t> told_;
    std::unordered_multimap<uint32_t, power_memo> powers_;
    MGST_positive_sums sums_;
};

}  // namespace

bool MID_normal_form(MMMTheader* v, int32_t most) {
    normal_check check(most);
    return check.height(v, 0) >= 0;
}
