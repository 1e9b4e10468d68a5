// Interval constants. pi and ln 2 are the truncation of the library's value
// computed with guard words (word-by-word digit extraction where that value
// cannot serve), so the lower bound is the exact truncation of the constant
// and the upper bound one unit of the last word above it.
// log2(10) and sqrt(3) follow from them with interval arithmetic.
// Catalan's constant is its float with guard words, rounded outward.
#include "arith/miv_const.h"

#include <cmath>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_precision.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "arith/miv_divide.h"
#include "base/zel_hooks.h"
#include "store/mmm_gc.h"
#include "store/mns_ref.h"

namespace {

MMMTheader* MIVV_PI = nullptr;
MMMTheader* MIVV_LN2 = nullptr;
MMMTheader* MIVV_LN2_10 = nullptr;
MMMTheader* MIVV_SQRT3 = nullptr;
MMMTheader* MIVV_CATALAN = nullptr;

// Length of the lower bound of a cache (2 without one).
size_t cache_words(MMMTheader* c) {
    if (!c) return 2;
    return rd_len(miv_img(miv_bound(miv_box(c, 0), MIV_LEFT)));
}

void store(MMMTheader*& var, MMMTheader* value) {
    MMMinsert_root(&var);
    MMMfree(var);
    var = value;
}

long double frac(long double v) { return v - std::floor(double(v)); }

// frac(sum over k of 16^(d-1-k) / (8k + j)).
long double bbp_series(long j, long d) {
    long double s = 0;
    for (long k = 0; k < d; ++k) {
        if (k % 255 == 0) ZELV_services.interrupt();
        const double ak = double(8 * k + j);
        s = frac(s + expm(double(d - 1 - k), ak) / ak);
    }
    for (long k = d; k <= d + 50; ++k) {
        const long double t = std::pow(16.0L, double(d - 1 - k)) / double(8 * k + j);
        if (t < 1e-16L) break;
        s = frac(s + t);
    }
    return s;
}

uword word_of(long double v) {
    double f = std::fabs(double(v - std::trunc(v) + 1));
    f -= std::trunc(f);
    return uword(uint64_t(std::trunc(f * 4294967296.0)) & 0xffffffffu);
}

// The library's value of the constant with guard words: the image words
// (mantissa first at index 2).
std::vector<uint32_t> library_image(bool pi, size_t n) {
    MCAT_stack_mark mark;
    const long p = long(n) + 4;
    MCAT_gen g = pi ? MCAP::mppi(p) : MCAP::glog(MCAP::stoi(2), p);
    std::vector<uint32_t> img(MCA_gen_image_words(g));
    MCA_gen_to_image(g, img.data());
    return img;
}

// Rebuilds pi (pi true) or ln 2 in var when it is shorter than prec.
MMMTheader* word_constant(MMMTheader*& var, bool pi) {
    const size_t a = cache_words(var);
    const size_t n = size_t(prec < 3 ? 3 : prec);
    if (a >= n) return MMMcopy(var);
    std::vector<uword> L(n);
    rd_init_real(L.data(), n);
    if (var) {
        const uword* old = miv_img(miv_bound(miv_box(var, 0), MIV_LEFT));
        for (size_t i = 1; i < a; ++i) L[i] = old[i];
    } else {
        L[1] = (1u << 24) | (pi ? RD_EXP_BIAS + 1 : RD_EXP_BIAS - 1);
    }

    // The library's value at more words lies within a unit of its last
    // word of the constant: unless the guard words sit at a carry boundary
    // its truncation is exact; at a boundary the enclosure is widened. The
    // digit words, quadratic in the length, are needed only when the
    // library's value cannot be used.
    const std::vector<uint32_t> ref = library_image(pi, n);
    bool boundary = ref.size() < n + 2 || (ref[1] & 0xffffffu) != (L[1] & 0xffffffu);
    if (boundary) {
        for (size_t w = a; w < n; ++w) L[w] = pi ? MIV_pi_word(long(w)) : MIV_ln2_word(long(w));
    } else {
        bool zeros = true, ones = true;
        for (size_t i = n; i < ref.size() && i < n + 2; ++i) {
            zeros = zeros && ref[i] == 0;
            ones = ones && ref[i] == 0xffffffffu;
        }
        boundary = zeros || ones;
        for (size_t i = 2; i < n; ++i) L[i] = ref[i];
    }
    std::vector<uword> U = L;
    rddecinc(U.data(), 1, 1);
    if (boundary) {
        rddecinc(L.data(), -1, -1);
        rddecinc(U.data(), 1, 1);
    }
    MNST_ref lo(miv_wrap(L.data()));
    MMMTheader* hi = miv_wrap(U.data());
    store(var, MIV_4nums2iv(lo.release(), MMMcopy(MCAC_r_zero), hi, MMMcopy(MCAC_r_zero)));
    return MMMcopy(var);
}

}  // namespace

long double expm(double p, double ak) {
    static double tp[25];
    static bool ready = false;
    if (ak == 1) return 0;
    if (!ready) {
        tp[0] = 1;
        for (int i = 1; i < 25; ++i) tp[i] = 2 * tp[i - 1];
        ready = true;
    }
    int i = 1;
    while (i < 24 && tp[i] <= p) ++i;
    double pt = tp[i - 1];
    double p1 = p;
    long double r = 1;
    const long double m = ak;
    for (int j = 1; j <= i; ++j) {
        if (p1 >= pt) {
            r = 16 * r;
            r -= m * std::trunc(r / m);
            p1 -= pt;
        }
        pt *= 0.5;
        if (pt >= 1) {
            r = r * r;
            r -= m * std::trunc(r / m);
        }
    }
    return r;
}

uword MIV_pi_word(long w) {
    const long d = 8 * (w - 2);
    const long double s1 = bbp_series(1, d), s4 = bbp_series(4, d), s5 = bbp_series(5, d),
                      s6 = bbp_series(6, d);
    return word_of(16 * s1 - 8 * s4 - 4 * s5 - 4 * s6);
}

uword MIV_ln2_word(long w) {
    const long a = w - 1, D = 32 * (a - 1);
    long double T = 0;
    // Terms beyond 32a still reach the last bits of the word: sum further.
    for (long k = 1; k <= 32 * a + 32; ++k) {
        if (k % 255 == 0) ZELV_services.interrupt();
        long double t;
        if (k < D) {
            const double m = double(k) * double(1L << (k % 4));
            t = expm(double(8 * a - 8 - k / 4), m) / m;
        } else {
            t = std::ldexp(1.0L, int(D - k)) / double(k);
            t -= std::floor(double(t));
        }
        T = frac(T + t);
    }
    return word_of(T);
}

MMMTheader* MIV_PI() { return word_constant(MIVV_PI, true); }

MMMTheader* MIV_ln2() { return word_constant(MIVV_LN2, false); }

MMMTheader* MIV_ln2_10() {
    if (MIVV_LN2_10 && cache_words(MIVV_LN2_10) >= size_t(prec)) return MMMcopy(MIVV_LN2_10);
    MNST_ref ten(MCA_new_int(10));
    MNST_ref ln10(MIV_ln(MIV_convert(ten, false)));
    MNST_ref inv(MIV_invert(MIV_ln2(), true));
    store(MIVV_LN2_10, MIV_internal_mult(ln10.release(), inv.release()));
    return MMMcopy(MIVV_LN2_10);
}

MMMTheader* MIV_sqrt3() {
    if (MIVV_SQRT3 && cache_words(MIVV_SQRT3) >= size_t(prec)) return MMMcopy(MIVV_SQRT3);
    MNST_ref three(MCA_new_int(3));
    MNST_ref r(MIV_power(MIV_convert(three, false), MMMcopy(MCAC_half)));
    store(MIVV_SQRT3, r.release());
    return MMMcopy(MIVV_SQRT3);
}

// Two guard words put the float's error far below a unit of the last of
// prec words; the float conversion rounds it outward and widens it by one
// unit on each side.
MMMTheader* MIV_catalan() {
    if (MIVV_CATALAN && cache_words(MIVV_CATALAN) >= size_t(prec)) return MMMcopy(MIVV_CATALAN);
    MNST_ref g(MCA_compute_catalan(long(prec < 3 ? 3 : prec) + 2));
    store(MIVV_CATALAN, MIV_convert(g, false));
    return MMMcopy(MIVV_CATALAN);
}

void MIV_exit() {
    for (MMMTheader** v : {&MIVV_PI, &MIVV_LN2, &MIVV_SQRT3, &MIVV_LN2_10, &MIVV_CATALAN}) {
        MMMfree(*v);
        *v = nullptr;
    }
}

void MIV_const_bounds(MMMTheader* (*constant)(), uword* lo, uword* hi) {
    MNST_ref c(constant());
    MMMTheader* box = miv_box(c, 0);
    rdcopyrr(lo, miv_img(miv_bound(box, MIV_LEFT)), -1);
    rdcopyrr(hi, miv_img(miv_bound(box, MIV_RIGHT)), 1);
}
