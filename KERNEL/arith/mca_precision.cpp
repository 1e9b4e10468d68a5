// Working precision, float conversion, the cached constants and the float
// generator.
#include "arith/mca_precision.h"

#include <cstring>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pi.h"
#include "base/mev_error.h"
#include "store/mmm_gc.h"

int32_t MCAV_DEC_DIGITS = 10;
int32_t prec = 4;
uint32_t randfloatseed = MCA_RANDFLOAT_START;
MMMTheader* MCAV_gpi = nullptr;
MMMTheader* MCAV_geuler = nullptr;

int32_t MCA_digits_to_prec(int32_t d) { return int32_t((double(d) + 2.0) * 0.103810253 + 3.0); }

void MCA_set_digits(int32_t d) {
    MCAV_DEC_DIGITS = d;
    prec = MCA_digits_to_prec(d);
}

MCAT_gen MCA_set_prec(MCAT_gen x) {
    switch (MCA_gen_type(x)) {
    case MCA_T_REAL:
        if (MCA_gen_is_special(x)) return x;
        return MCAP::gtofp(x, prec);
    case MCA_T_COMPLEX:
        return MCAP::mkcomplex(MCA_set_prec(MCA_gen_component(x, 1)),
                               MCA_set_prec(MCA_gen_component(x, 2)));
    default:
        return x;
    }
}

namespace {

bool is_plain_float(MCAT_gen x) {
    return MCA_gen_type(x) == MCA_T_REAL && MCA_gen_sign(x) != 0 && !MCA_gen_is_special(x);
}

// f, the float of the part of a complex number, beside the float other.
// The library's float zero stands for anything below the precision of 1
// and swallows what is added to it there, so the float of an exact zero
// beside a float part below 1 is put as far below that part:
// 3.0e-21 + 4.0e-21*I keeps its real part.
MCAT_gen zero_beside(MCAT_gen part, MCAT_gen f, MCAT_gen other) {
    if (f == part || MCA_gen_sign(f) != 0 || !is_plain_float(other)) return f;
    const long e = MCA_gen_exponent(other);
    return e < 0 ? MCAP::gshift(f, e) : f;
}

}  // namespace

MCAT_gen MCA_convert2float(MCAT_gen x) {
    switch (MCA_gen_type(x)) {
    case MCA_T_INT:
    case MCA_T_FRAC:
        return MCAP::gtofp(x, prec);
    case MCA_T_COMPLEX: {
        MCAT_gen re = MCA_gen_component(x, 1), im = MCA_gen_component(x, 2);
        MCAT_gen fre = MCA_convert2float(re), fim = MCA_convert2float(im);
        return MCAP::mkcomplex(zero_beside(re, fre, fim), zero_beside(im, fim, fre));
    }
    default:
        return x;
    }
}

MMMTheader* MCA_float(MMMTheader* cell) {
    return MCA_init_cat_pari(MCA_convert2float(MCA_cat_to_pari(cell)), 1);
}

namespace {

// Words of a float cell (0 for anything else).
long float_words(MMMTheader* cell) {
    if (!cell || !MCA_is_number(cell)) return 0;
    const uint32_t* img = MCA_cat_image(cell);
    if ((img[0] >> 24) != MCA_T_REAL) return 0;
    return long(img[0] & 0xffffu);
}

// Shared by pi and Euler's constant: the cache cell is extended when it is
// shorter than prec; the answer is a new reference to it.
MMMTheader* recompute_cached(MMMTheader* current, MMMTheader** cache, MCAT_gen (*compute)(long)) {
    if (current && float_words(current) >= prec) return nullptr;
    MMMinsert_root(cache);
    if (!*cache || float_words(*cache) < prec) {
        MMMTheader* fresh = MCA_init_cat_pari(compute(prec), 1);
        MMMfree(*cache);
        *cache = fresh;
    }
    return MMMcopy(*cache);
}

}  // namespace

MMMTheader* MCA_recompute_pi(MMMTheader* current) {
    return recompute_cached(current, &MCAV_gpi, MCA_series_pi);
}

MMMTheader* MCA_recompute_euler(MMMTheader* current) {
    return recompute_cached(current, &MCAV_geuler, MCAP::mpeuler);
}

MMMTheader* MCA_recompute_catalan(MMMTheader* current) {
    if (current && float_words(current) >= prec) return nullptr;
    return MCA_compute_catalan(prec);
}

MMMTheader* MCA_compute_catalan(long p) {
    MCA_lib_prec(p);
    MCAT_gen pi = MCAP::mppi(p + 1);
    const MCAT_sp av = MCA_avma();
    MCAT_gen a = MCAP::gtofp(MCAP::gun(), p);
    MCAT_gen b = a;
    MCAT_gen s = MCAP::gtofp(MCAP::gzero(), p);
    const long n = 16 * (p - 2);
    for (long i = 1; i < n; ++i) {
        a = MCAP::gmulsg(i, a);
        b = MCAP::gmulsg(2 * i, MCAP::gmulsg(2 * i - 1, b));
        MCAT_gen d = MCAP::gsqr(MCAP::stoi(2 * i + 1));
        s = MCAP::gadd(s, MCAP::gdiv(MCAP::gsqr(a), MCAP::gmul(b, d)));
        if (MCA_gc_needed(av)) {
            MCAT_gen* live[] = {&a, &b, &s, &pi};
            MCAP::gerepilemany(av, live, 4);
        }
    }
    MCAT_gen three = MCAP::stoi(3);
    MCAT_gen t = MCAP::gdiv(
        MCAP::gmul(pi, MCAP::glog(MCAP::gadd(MCAP::gdeux(), MCAP::gsqrt(three, p)), p)), three);
    MCAT_gen g = MCAP::gdivgs(MCAP::gmulsg(3, MCAP::gaddsg(1, MCAP::gadd(s, t))), 8);
    return MCA_init_cat_pari(MCAP::gsetprec(g, p), 1);
}

void MCA_reset() { randfloatseed = MCA_RANDFLOAT_START; }

MMMTheader* MCA_random_float(uint32_t& state) {
    const long words = prec < 3 ? 3 : prec;
    if (words > MCA_MAX_WORDS) MEV_set_error(MCA_ERR_OVERFLOW, "");
    std::vector<uint32_t> img(size_t(words), 0);
    long e = -1;
    img[0] = (uint32_t(MCA_T_REAL) << 24) | (1u << 16) | uint32_t(words);
    img[2] = 0x80000000u;
    auto step = [&state]() { state = state * 1000276549u + 12347u; };
    for (long i = 2; i < words; ++i) {
        step();
        img[size_t(i)] = state;
    }
    uint32_t d = img[2];
    while (!(d & 0x80000000u)) {
        step();
        --e;
        const int32_t r = int32_t(state) % 2;
        d = uint32_t(2u * d + uint32_t(r));
    }
    img[2] = d;
    img[1] = (1u << 24) | uint32_t(e + 0x800000);
    return MCA_init_cat_image(img.data(), img.size());
}
