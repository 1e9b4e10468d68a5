// Product of two distributed bodies whose coefficients are machine-size
// integers: exponent vectors packed into one word, coefficients summed in
// 128-bit accumulators (a dense array or a hash table), and the result
// built once in term order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "poly/mpo_poly.h"
#include "store/mns_ref.h"

namespace {

using i128 = __int128;

// Dense accumulators up to this many slots (16 bytes each).
constexpr uint64_t MPO_DENSE_MAX = uint64_t(1) << 22;
// Dense accumulators up to this many slots stay allocated for the next
// product.
constexpr uint64_t MPO_DENSE_KEPT = uint64_t(1) << 16;

struct Packed {
    std::vector<uint64_t> keys;
    std::vector<int64_t> coeffs;
};

// Coefficients of b as 64-bit integers; false when one is not.
bool int_coeffs(MMMTheader* b, std::vector<int64_t>* out) {
    const size_t k = MPO_nterms(b);
    out->resize(k);
    for (size_t i = 0; i < k; ++i)
        if (!MCA_int64_of(MPO_coeff(b, i), &(*out)[i])) return false;
    return true;
}

void pack(MMMTheader* b, int32_t n, const std::vector<uint64_t>& stride,
          std::vector<uint64_t>* keys) {
    const size_t k = MPO_nterms(b);
    keys->resize(k);
    for (size_t i = 0; i < k; ++i) {
        const int32_t* e = MPO_expos(b, i, n);
        uint64_t key = 0;
        for (int32_t v = 0; v < n; ++v) key += uint64_t(e[v]) * stride[size_t(v)];
        (*keys)[i] = key;
    }
}

// Open addressing on packed keys (stored plus one; 0 marks a free slot).
class Accumulator {
public:
    explicit Accumulator(size_t expected) {
        size_t cap = 1024;
        while (cap < 2 * expected) cap <<= 1;
        keys_.assign(cap, 0);
        vals_.resize(cap);
    }
    // False on 128-bit overflow.
    bool add(uint64_t key, i128 v) {
        size_t mask = keys_.size() - 1;
        size_t h = size_t((key + 1) * 0x9E3779B97F4A7C15ull >> 20) & mask;
        for (;;) {
            const uint64_t k = keys_[h];
            if (k == key + 1) return !__builtin_add_overflow(vals_[h], v, &vals_[h]);
            if (k == 0) break;
            h = (h + 1) & mask;
        }
        keys_[h] = key + 1;
        vals_[h] = v;
        if (++used_ * 2 > keys_.size()) grow();
        return true;
    }
    template <class F>
    void each(F f) const {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i]) f(keys_[i] - 1, vals_[i]);
    }
    size_t size() const { return used_; }

private:
    void grow() {
        std::vector<uint64_t> ok;
        std::vector<i128> ov;
        ok.swap(keys_);
        ov.swap(vals_);
        keys_.assign(ok.size() * 2, 0);
        vals_.resize(ok.size() * 2);
        used_ = 0;
        for (size_t i = 0; i < ok.size(); ++i)
            if (ok[i]) add(ok[i] - 1, ov[i]);
    }
    std::vector<uint64_t> keys_;
    std::vector<i128> vals_;
    size_t used_ = 0;
};

// The canonical term cell of packed terms in descending key order (larger
// keys are larger exponent vectors in the term order); vars is the variable
// list of the operand the terms came from.
MMMTheader* unpack(const std::vector<std::pair<uint64_t, i128>>& terms, int32_t n,
                   const std::vector<uint64_t>& stride, MMMTheader* vars, MPOT_poly_type* type) {
    MMMTheader* r = MPO_new_term_cell(terms.size(), n);
    *MMMgetPtrAdr(r, terms.size()) = MMMcopy(vars);
    MNST_ref hold(r);
    for (size_t t = 0; t < terms.size(); ++t) {
        int32_t* e = MPO_expos(r, t, n);
        uint64_t key = terms[t].first;
        for (int32_t v = 0; v < n; ++v) {
            e[v] = int32_t(key / stride[size_t(v)]);
            key %= stride[size_t(v)];
        }
        MPO_coeff(r, t) = MCA_new_int128(terms[t].second);
    }
    MMMTheader* res = hold.release();
    MPO_shorten_data(&res, type, terms.size(), 0);
    return res;
}

// Bits of the largest magnitude among the coefficients.
int magnitude_bits(const std::vector<int64_t>& c) {
    uint64_t m = 0;
    for (int64_t v : c) m = std::max(m, v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v));
    return m == 0 ? 0 : 64 - __builtin_clzll(m);
}

// The terms of an operand by the first digit of their keys (the exponent
// of the first variable): their indices, digit by digit, and where each
// digit starts; keys become the rest of the key.
struct by_first_digit {
    std::vector<uint32_t> index;
    std::vector<size_t> start;
    std::vector<uint64_t> low;
    by_first_digit(const std::vector<uint64_t>& keys, uint64_t slice, uint64_t digits)
        : index(keys.size()), start(size_t(digits) + 1, 0), low(keys.size()) {
        for (uint64_t k : keys) ++start[size_t(k / slice) + 1];
        for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        std::vector<size_t> at(start.begin(), start.end() - 1);
        for (size_t i = 0; i < keys.size(); ++i) {
            index[at[size_t(keys[i] / slice)]++] = uint32_t(i);
            low[i] = keys[i] % slice;
        }
    }
};

// The dense product, one slice of the result at a time (all keys with the
// same first digit: slice slots), highest first, so that the accumulators
// of a slice stay in the cache; out receives the nonzero terms in
// descending key order. The sums are checked for 128-bit overflow unless
// their bound (largest coefficients times the most products one key can
// receive) rules it out; false on overflow.
bool dense_product(const std::vector<int64_t>& cs, const std::vector<uint64_t>& ks,
                   const std::vector<int64_t>& cl, const std::vector<uint64_t>& kl, uint64_t digits,
                   uint64_t slice, std::vector<std::pair<uint64_t, i128>>* out) {
    // Small accumulators are kept zeroed between products (no fresh pages
    // for every factor of a power).
    static std::vector<i128> keptAcc;
    std::vector<i128> ownAcc;
    std::vector<i128>& acc = slice <= MPO_DENSE_KEPT ? keptAcc : ownAcc;
    if (acc.size() < slice) acc.assign(slice, 0);
    const by_first_digit s(ks, slice, digits), l(kl, slice, digits);
    const size_t most = std::min(cs.size(), cl.size());
    const bool checked =
        magnitude_bits(cs) + magnitude_bits(cl) + (64 - __builtin_clzll(uint64_t(most))) > 126;
    bool overflow = false;
    for (uint64_t d = digits; d-- > 0 && !overflow;) {
        for (uint64_t a = 0; a <= d && !overflow; ++a) {
            const uint64_t b = d - a;
            if (s.start[a] == s.start[a + 1] || l.start[b] == l.start[b + 1]) continue;
            for (size_t x = s.start[a]; x < s.start[a + 1] && !overflow; ++x) {
                const uint32_t i = s.index[x];
                const i128 c = cs[i];
                i128* const row = acc.data() + s.low[i];
                if (!checked) {
                    for (size_t y = l.start[b]; y < l.start[b + 1]; ++y) {
                        const uint32_t j = l.index[y];
                        row[l.low[j]] += c * cl[j];
                    }
                    continue;
                }
                for (size_t y = l.start[b]; y < l.start[b + 1]; ++y) {
                    const uint32_t j = l.index[y];
                    if (__builtin_add_overflow(row[l.low[j]], c * cl[j], &row[l.low[j]])) {
                        overflow = true;
                        break;
                    }
                }
            }
        }
        for (uint64_t k = slice; k-- > 0;) {
            if (acc[k] == 0) continue;
            if (!overflow) out->emplace_back(d * slice + k, acc[k]);
            acc[k] = 0;
        }
    }
    if (overflow) std::fill(acc.begin(), acc.begin() + std::ptrdiff_t(slice), i128(0));
    return !overflow;
}

}  // namespace

MMMTheader* MPO_dist_mult_ints(MMMTheader* s, MMMTheader* l, MPOT_poly_type* type) {
    if (type->kind != MPO_KIND_EXPR || !MPO_is_term_cell(s) || !MPO_is_term_cell(l)) return nullptr;
    const int32_t n = type->nindets;
    const size_t ks = MPO_nterms(s), kl = MPO_nterms(l);
    if (n <= 0 || ks == 0 || kl == 0) return nullptr;
    // Small products gain nothing.
    if (ks * kl < 16) return nullptr;
    std::vector<int64_t> cs, cl;
    if (!int_coeffs(s, &cs) || !int_coeffs(l, &cl)) return nullptr;
    // Mixed radix: digit v runs up to the sum of the largest exponents of v.
    std::vector<uint64_t> radix(size_t(n), 1), stride(size_t(n), 1);
    for (int32_t v = 0; v < n; ++v) {
        int64_t ms = 0, ml = 0;
        for (size_t i = 0; i < ks; ++i) {
            const int32_t e = MPO_expos(s, i, n)[v];
            if (e < 0) return nullptr;
            ms = std::max<int64_t>(ms, e);
        }
        for (size_t i = 0; i < kl; ++i) {
            const int32_t e = MPO_expos(l, i, n)[v];
            if (e < 0) return nullptr;
            ml = std::max<int64_t>(ml, e);
        }
        if (ms + ml > INT32_MAX) return nullptr;  // the general product reports it
        radix[size_t(v)] = uint64_t(ms + ml + 1);
    }
    uint64_t range = 1;
    for (int32_t v = n; v-- > 0;) {
        stride[size_t(v)] = range;
        if (__builtin_mul_overflow(range, radix[size_t(v)], &range)) return nullptr;
    }
    std::vector<uint64_t> ks_, kl_;
    pack(s, n, stride, &ks_);
    pack(l, n, stride, &kl_);

    const uint64_t products = uint64_t(ks) * uint64_t(kl);
    std::vector<std::pair<uint64_t, i128>> out;
    out.reserve(std::min<uint64_t>(products, range));
    if (range <= MPO_DENSE_MAX && range <= 8 * products) {
        if (!dense_product(cs, ks_, cl, kl_, radix[0], stride[0], &out)) return nullptr;
    } else {
        Accumulator acc(std::min<uint64_t>(products, uint64_t(ks + kl) * 8));
        for (size_t i = 0; i < ks; ++i) {
            const i128 c = cs[i];
            const uint64_t base = ks_[i];
            for (size_t j = 0; j < kl; ++j)
                if (!acc.add(base + kl_[j], c * cl[j])) return nullptr;
        }
        out.reserve(acc.size());
        acc.each([&out](uint64_t k, i128 v) {
            if (v != 0) out.emplace_back(k, v);
        });
        std::sort(out.begin(), out.end(),
                  [](const std::pair<uint64_t, i128>& a, const std::pair<uint64_t, i128>& b) {
                      return a.first > b.first;
                  });
    }
    if (out.empty()) return MMMcopy(type->zero);
    return unpack(out, n, stride, *MMMgetPtrAdr(s, ks), type);
}

MMMTheader* MPO_dist_power_ints(MMMTheader* a, long k, MPOT_poly_type* type) {
    if (type->kind != MPO_KIND_EXPR || !MPO_is_term_cell(a) || k < 2) return nullptr;
    const int32_t n = type->nindets;
    const size_t ka = MPO_nterms(a);
    if (n <= 0 || ka < 2) return nullptr;
    std::vector<int64_t> ca;
    if (!int_coeffs(a, &ca)) return nullptr;
    // Mixed radix: digit v runs up to k times the largest exponent of v.
    std::vector<uint64_t> stride(size_t(n), 1);
    uint64_t range = 1;
    for (int32_t v = n; v-- > 0;) {
        int64_t m = 0;
        for (size_t i = 0; i < ka; ++i) {
            const int32_t e = MPO_expos(a, i, n)[v];
            if (e < 0) return nullptr;
            m = std::max<int64_t>(m, e);
        }
        int64_t top = 0;
        if (__builtin_mul_overflow(m, int64_t(k), &top) || top > INT32_MAX) return nullptr;
        stride[size_t(v)] = range;
        if (__builtin_mul_overflow(range, uint64_t(top + 1), &range)) return nullptr;
    }
    // Dense accumulation only (at most 17 MB): the powers of sparse or
    // large bodies take the general way.
    if (range > (uint64_t(1) << 20)) return nullptr;
    std::vector<uint64_t> keys;
    pack(a, n, stride, &keys);
    std::vector<i128> acc(range, 0);
    std::vector<uint8_t> seen(range, 0);
    std::vector<std::pair<uint64_t, i128>> cur;
    cur.reserve(ka);
    for (size_t i = 0; i < ka; ++i) cur.emplace_back(keys[i], i128(ca[i]));
    std::vector<std::pair<uint64_t, i128>> next;
    for (long step = 1; step < k; ++step) {
        next.clear();
        uint64_t lo = range, hi = 0;
        for (const auto& t : cur) {
            for (size_t j = 0; j < ka; ++j) {
                const uint64_t key = t.first + keys[j];
                i128 p = 0;
                if (__builtin_mul_overflow(t.second, i128(ca[j]), &p) ||
                    __builtin_add_overflow(acc[key], p, &acc[key]))
                    return nullptr;
                seen[key] = 1;
                lo = std::min(lo, key);
                hi = std::max(hi, key);
            }
        }
        for (uint64_t key = hi + 1; key-- > lo;) {
            if (!seen[key]) continue;
            if (acc[key] != 0) next.emplace_back(key, acc[key]);
            acc[key] = 0;
            seen[key] = 0;
        }
        cur.swap(next);
        if (cur.empty()) return MMMcopy(type->zero);
    }
    return unpack(cur, n, stride, *MMMgetPtrAdr(a, ka), type);
}
