// pi by the Chudnovsky series, summed by binary splitting on GMP integers
// (the library's integers are GMP's): cheaper than the library's own
// routine, and rounded to nearest as the library rounds its pi.
#include <gmp.h>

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

// The terms a <= k < b of the series sum (A + B k) p(1)...p(k) / q(1)...q(k),
// with A = 13591409, B = 545140134, p(k) = -(6k-5)(2k-1)(6k-1) and
// q(k) = k^3 C^3 / 24 (p(0) = q(0) = 1): P = p(a)...p(b-1),
// Q = q(a)...q(b-1), and T / Q is their sum divided by p(0)...p(a-1) /
// q(0)...q(a-1). Q comes without its factor 2^(15 (b - a)) (2^(15 (b - 1))
// for a = 0). P is left alone when need_p is false.
void split(unsigned long a, unsigned long b, mpz_t P, mpz_t Q, mpz_t T, bool need_p) {
    if (b - a == 1) {
        if (a == 0) {
            mpz_set_ui(P, 1);
            mpz_set_ui(Q, 1);
        } else {
            mpz_set_ui(P, 6 * a - 5);
            mpz_mul_ui(P, P, 2 * a - 1);
            mpz_mul_ui(P, P, 6 * a - 1);
            mpz_neg(P, P);
            mpz_set_ui(Q, a * a);
            mpz_mul_ui(Q, Q, a);
            mpz_mul_ui(Q, Q, kOddC3Over24);
        }
        mpz_set_ui(T, 545140134UL);
        mpz_mul_ui(T, T, a);
        mpz_add_ui(T, T, 13591409UL);
        mpz_mul(T, T, P);
        return;
    }
    const unsigned long m = a + (b - a) / 2;
    Z P2, Q2, T2;
    split(a, m, P, Q, T, true);
    split(m, b, P2.v, Q2.v, T2.v, need_p);
    // T = T1 Q2 + P1 T2, Q = Q1 Q2, P = P1 P2 (m > 0: Q2 lacks 2^(15 (b - m)))
    mpz_mul(T, T, Q2.v);
    mpz_mul_2exp(T, T, kTwos * (b - m));
    mpz_mul(T2.v, T2.v, P);
    mpz_add(T, T, T2.v);
    mpz_mul(Q, Q, Q2.v);
    if (need_p) mpz_mul(P, P, P2.v);
}

constexpr long kGuard = 64;

// floor(pi 2^(bits + kGuard)) within a few units: pi = 426880 sqrt(10005) Q / T.
void pi_scaled(mpz_t r, long bits) {
    // each term adds more than 47.11 bits
    const unsigned long terms = static_cast<unsigned long>(double(bits + kGuard) / 47.11) + 2;
    Z P, Q, T, s;
    split(0, terms, P.v, Q.v, T.v, false);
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
