// pi by the Chudnovsky series, summed by binary splitting on GMP integers
// (the library's integers are GMP's): cheaper than the library's own
// routine, and rounded to nearest as the library rounds its pi.
#include <gmp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "arith/mca_pi.h"
#include "arith/mca_precision.h"
#include "arith/mca_seam_internal.h"

// The library's header comes last (see mca_pari_lib.h).
#include "arith/mca_pari_lib.h"

namespace {

// Integers freed on every way out.
struct Z {
    mpz_t v;
    Z() { mpz_init(v); }
    ~Z() { mpz_clear(v); }
    Z(const Z&) = delete;
    Z& operator=(const Z&) = delete;
};

// 640320^3 / 24 = 2^15 kOddC3Over24: the powers of two of Q are kept
// apart, as shifts.
constexpr unsigned long kOddC3Over24 = 333833583375UL;
constexpr unsigned long kTwos = 15;

// The terms a <= k < b from their halves at m: T = T1 Q2 + P1 T2,
// Q = Q1 Q2, P = P1 P2 (the first half's in P, Q, T; m > 0: Q2 lacks
// 2^(15 (b - m))). T2 is spent.
void combine(unsigned long b, unsigned long m, mpz_t P, mpz_t Q, mpz_t T, const mpz_t P2,
             const mpz_t Q2, mpz_t T2, bool need_p) {
    mpz_mul(T, T, Q2);
    mpz_mul_2exp(T, T, kTwos * (b - m));
    mpz_mul(T2, T2, P);
    mpz_add(T, T, T2);
    mpz_mul(Q, Q, Q2);
    if (need_p) mpz_mul(P, P, P2);
}

// Scratch integers for the right halves, one triple per level of the
// splitting: a level's triple is held only while its right half is summed
// and joined, and keeps its limbs from one range to the next, so the
// thousands of small ranges allocate nothing once the first are done.
struct Work {
    struct Level {
        Z P, Q, T;
    };
    std::vector<Level> levels;
    explicit Work(unsigned long terms) : levels(2 + 64 - size_t(__builtin_clzl(terms | 1))) {}
};

// The terms a <= k < b of the series sum (A + B k) p(1)...p(k) / q(1)...q(k),
// with A = 13591409, B = 545140134, p(k) = -(6k-5)(2k-1)(6k-1) and
// q(k) = k^3 C^3 / 24 (p(0) = q(0) = 1): P = p(a)...p(b-1),
// Q = q(a)...q(b-1), and T / Q is their sum divided by p(0)...p(a-1) /
// q(0)...q(a-1). Q comes without its factor 2^(15 (b - a)) (2^(15 (b - 1))
// for a = 0). P is left alone when need_p is false. The right halves go
// to w's triples from level on.
void split(unsigned long a, unsigned long b, mpz_t P, mpz_t Q, mpz_t T, bool need_p, Work& w,
           size_t level) {
    if (b - a == 1) {
        const unsigned long s = 13591409UL + 545140134UL * a;  // below 2^48 while a < 2^18
        if (a == 0) {
            mpz_set_ui(P, 1);
            mpz_set_ui(Q, 1);
            mpz_set_ui(T, s);
        } else if (a < (1UL << 18)) {
            // the factors' product stays below 72 a^3 < 2^61, a^3 below 2^54
            const unsigned long p = (6 * a - 5) * (2 * a - 1) * (6 * a - 1);
            mpz_set_ui(P, p);
            mpz_neg(P, P);
            mpz_set_ui(Q, a * a * a);
            mpz_mul_ui(Q, Q, kOddC3Over24);
            mpz_set_ui(T, s);
            mpz_mul(T, T, P);
        } else {
            mpz_set_ui(P, 6 * a - 5);
            mpz_mul_ui(P, P, 2 * a - 1);
            mpz_mul_ui(P, P, 6 * a - 1);
            mpz_neg(P, P);
            mpz_set_ui(Q, a * a);
            mpz_mul_ui(Q, Q, a);
            mpz_mul_ui(Q, Q, kOddC3Over24);
            mpz_set_ui(T, 545140134UL);
            mpz_mul_ui(T, T, a);
            mpz_add_ui(T, T, 13591409UL);
            mpz_mul(T, T, P);
        }
        return;
    }
    const unsigned long m = a + (b - a) / 2;
    Work::Level& r = w.levels[level];
    split(a, m, P, Q, T, true, w, level + 1);
    split(m, b, r.P.v, r.Q.v, r.T.v, need_p, w, level + 1);
    combine(b, m, P, Q, T, r.P.v, r.Q.v, r.T.v, need_p);
}

// Ranges of at least kLarge terms cancel the factors common to the left
// half's P and the right half's Q: these divide P, Q and T alike, and
// leave the top products a third shorter. Below that, keeping the factors
// costs more than it saves.
constexpr unsigned long kLarge = 300;

// The odd primes up to a bound, with the smallest odd prime factor of
// every odd number below it.
struct Primes {
    std::vector<uint32_t> spf;    // of odd numbers, by value
    std::vector<uint32_t> index;  // of odd primes, by value
    std::vector<uint32_t> primes;
    explicit Primes(unsigned long n) : spf(n + 1, 0), index(n + 1, 0) {
        for (unsigned long i = 3; i <= n; i += 2) {
            if (spf[i]) continue;
            index[i] = uint32_t(primes.size());
            primes.push_back(uint32_t(i));
            for (unsigned long j = i; j <= n; j += 2 * i)
                if (!spf[j]) spf[j] = uint32_t(i);
        }
    }
    // The number of odd primes up to x.
    size_t upto(unsigned long x) const {
        return size_t(std::upper_bound(primes.begin(), primes.end(), x) - primes.begin());
    }
    // Lengths of the exponent lists of the P and Q of terms below b: the
    // factors of p(k) lie below 6 b, those of q(k) below b or at most 29.
    size_t p_len(unsigned long b) const { return upto(6 * b); }
    size_t q_len(unsigned long b) const { return upto(std::max(b, 29UL)); }
    // Adds e times the odd prime factors of x to the exponents f.
    void add(std::vector<uint32_t>& f, unsigned long x, uint32_t e) const {
        x >>= __builtin_ctzl(x);
        while (x > 1) {
            const uint32_t q = spf[x];
            x /= q;
            f[index[q]] += e;
        }
    }
};

// Exponents of the odd primes, by prime index (as long as the range's
// Primes::p_len or q_len).
using Exps = std::vector<uint32_t>;

// The odd factors of P (into fp, when given) and Q (into fq) of the terms
// a <= k < b as split() leaves them.
void range_exps(const Primes& pr, unsigned long a, unsigned long b, Exps* fp, Exps* fq) {
    const unsigned long from = a ? a : 1;  // the term 0 has none
    for (unsigned long k = from; k < b; ++k) {
        if (fp) {
            pr.add(*fp, 6 * k - 5, 1);
            pr.add(*fp, 2 * k - 1, 1);
            pr.add(*fp, 6 * k - 1, 1);
        }
        if (fq) pr.add(*fq, k, 3);
    }
    if (fq && b > from) {  // kOddC3Over24 = 3^2 5^3 23^3 29^3
        const uint32_t n = uint32_t(b - from);
        (*fq)[pr.index[3]] += 2 * n;
        (*fq)[pr.index[5]] += 3 * n;
        (*fq)[pr.index[23]] += 3 * n;
        (*fq)[pr.index[29]] += 3 * n;
    }
}

// The product of n words, by halves.
void product(mpz_t r, const mp_limb_t* w, size_t n) {
    if (n <= 16) {
        mpz_set_ui(r, w[0]);
        for (size_t i = 1; i < n; ++i) mpz_mul_ui(r, r, w[i]);
        return;
    }
    Z t;
    product(r, w, n / 2);
    product(t.v, w + n / 2, n - n / 2);
    mpz_mul(r, r, t.v);
}

// split() with the common factors cancelled in ranges of kLarge terms or
// more; fp and fq (when given) receive the odd factors of the P and Q
// left. Q/T and P/Q are those of split().
void split_large(const Primes& pr, unsigned long a, unsigned long b, mpz_t P, mpz_t Q, mpz_t T,
                 bool need_p, Exps* fp, Exps* fq, Work& w, size_t level) {
    if (b - a < kLarge) {
        split(a, b, P, Q, T, need_p, w, level);
        range_exps(pr, a, b, need_p ? fp : nullptr, fq);
        return;
    }
    const unsigned long m = a + (b - a) / 2;
    Work::Level& r = w.levels[level];
    Exps fp1(pr.p_len(m)), fq1(fq ? pr.q_len(m) : 0), fp2(need_p && fp ? pr.p_len(b) : 0),
        fq2(pr.q_len(b));
    split_large(pr, a, m, P, Q, T, true, &fp1, fq ? &fq1 : nullptr, w, level + 1);
    split_large(pr, m, b, r.P.v, r.Q.v, r.T.v, need_p, fp2.empty() ? nullptr : &fp2, &fq2, w,
                level + 1);
    // g = gcd(P1, Q2) divides T = T1 Q2 + P1 T2 as well as P and Q
    std::vector<mp_limb_t> words;
    unsigned long word = 1;
    for (size_t i = 0, n = std::min(fp1.size(), fq2.size()); i < n; ++i) {
        const uint32_t e = std::min(fp1[i], fq2[i]);
        if (!e) continue;
        fp1[i] -= e;
        fq2[i] -= e;
        const unsigned long q = pr.primes[i];
        for (uint32_t j = 0; j < e; ++j) {
            if (word > ~0UL / q) {
                words.push_back(word);
                word = 1;
            }
            word *= q;
        }
    }
    if (word > 1) words.push_back(word);
    if (!words.empty()) {
        Z g;
        product(g.v, words.data(), words.size());
        mpz_divexact(P, P, g.v);
        mpz_divexact(r.Q.v, r.Q.v, g.v);
    }
    combine(b, m, P, Q, T, r.P.v, r.Q.v, r.T.v, need_p);
    // the lists of [a, m) are the shorter
    if (fq) {
        *fq = std::move(fq2);
        for (size_t i = 0; i < fq1.size(); ++i) (*fq)[i] += fq1[i];
    }
    if (fp && need_p) {
        *fp = std::move(fp2);
        for (size_t i = 0; i < fp1.size(); ++i) (*fp)[i] += fp1[i];
    }
}

constexpr long kGuard = 64;

// floor(pi 2^(bits + kGuard)) within a few units: pi = 426880 sqrt(10005) Q / T.
void pi_scaled(mpz_t r, long bits) {
    // each term adds more than 47.11 bits
    const unsigned long terms = static_cast<unsigned long>(double(bits + kGuard) / 47.11) + 2;
    Z P, Q, T, s;
    {
        // the prime factors of p(k) and q(k) are below 6 k
        const Primes pr(6 * terms + 6);
        Work w(terms);
        split_large(pr, 0, terms, P.v, Q.v, T.v, false, nullptr, nullptr, w, 0);
    }
    mpz_mul_2exp(Q.v, Q.v, kTwos * (terms - 1));
    const long g = bits + kGuard;
    // Q and T to g + 64 bits: a relative error far below 2^-g
    const long over = long(mpz_sizeinbase(T.v, 2)) - (g + 64);
    if (over > 0) {
        mpz_tdiv_q_2exp(Q.v, Q.v, static_cast<mp_bitcnt_t>(over));
        mpz_tdiv_q_2exp(T.v, T.v, static_cast<mp_bitcnt_t>(over));
    }
    mpz_set_ui(s.v, 10005);
    mpz_mul_2exp(s.v, s.v, static_cast<mp_bitcnt_t>(2 * g));
    mpz_sqrt(s.v, s.v);
    mpz_mul(s.v, s.v, Q.v);
    mpz_mul_ui(s.v, s.v, 426880);
    mpz_tdiv_q(r, s.v, T.v);
}

}  // namespace

MCAT_gen MCA_series_pi(long p) {
    const long lp = MCA_lib_prec(p);
    const long words = lp - 2;
    const long bits = BITS_IN_LONG * words;
    Z r;
    pi_scaled(r.v, bits);
    // pi < 4: r has bits + kGuard + 2 bits; the mantissa keeps the top bits
    // rounded to nearest, unless the guard bits lie too near a half for the
    // error of a few units to be ruled out.
    const unsigned long low = mpz_getlimbn(r.v, 0);
    const unsigned long half = 1UL << 63;
    const unsigned long dist = low > half ? low - half : half - low;
    if (dist < 64) return MCAP::mppi(p);
    mpz_tdiv_q_2exp(r.v, r.v, kGuard + 1);
    mpz_add_ui(r.v, r.v, 1);
    mpz_tdiv_q_2exp(r.v, r.v, 1);
    if (long(mpz_size(r.v)) != words) return MCAP::mppi(p);
    const mp_limb_t* limbs = mpz_limbs_read(r.v);
    MCAT_gen x = MCA_guard_quiet([limbs, lp, words] {
        GEN y = cgetr(lp);
        y[1] = evalsigne(1) | evalexpo(1);
        // the mantissa most significant word first
        for (long i = 0; i < words; ++i) y[2 + i] = long(limbs[words - 1 - i]);
        return y;
    });
    // to p 32-bit words as the library's pi is brought there
    return MCAP::gtofp(x, p);
}
