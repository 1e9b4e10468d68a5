// Integer and fractional parts, binary exponent split and join, and the
// conversions between reals and IEEE doubles with directed rounding.
#include "arith/mrd_split.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

std::vector<uword> slot6;  // rounded copy of the operand

// The buffer is shared by rdmodreal and rdcopyrealdouble, and the next call overwrites it. The
// header is written here because rdcopyrr takes its precision from the length in the code word.
uword* scratch(size_t n) {
    if (slot6.size() < n) slot6.resize(n);
    rd_init_real(slot6.data(), n);
    return slot6.data();
}

inline bool is_special(signed char s) {
    return s == RD_SIGN_INF || s == RD_SIGN_NINF || s == RD_SIGN_NAN;
}

// Exponent e of a finite non-zero real, whose magnitude lies in [2^e, 2^(e+1)).
inline int64_t unbiased(const uword* x) { return int64_t(rd_expfield(x)) - int64_t(RD_EXP_BIAS); }

void set_field(uword* z, signed char s, uword field) {
    z[1] = (uword(static_cast<unsigned char>(s)) << 24) | (field & 0xffffffu);
}

// out[0..n) = bits p, p+1, ... of the mantissa m (mn words, bit 0 the top
// bit of m[0]), zero past its end.
void bits_from(const uword* m, size_t mn, size_t p, uword* out, size_t n) {
    const size_t w = p / 32;
    const unsigned b = unsigned(p % 32);
    for (size_t i = 0; i < n; ++i) {
        const uword hi = w + i < mn ? m[w + i] : 0u;
        const uword lo = w + i + 1 < mn ? m[w + i + 1] : 0u;
        // A shift by 32 is undefined for a 32-bit word, hence the separate case for b = 0.
        out[i] = b ? (hi << b) | (lo >> (32 - b)) : hi;
    }
}

void overflow_rule(uword* z, signed char s, signed char dir) {
    if (dir == s) rd_set_sign(z, s > 0 ? RD_SIGN_INF : RD_SIGN_NINF);
    else if (s > 0) setmaxfin(z);
    else setminfin(z);
}

void underflow_rule(uword* z, signed char s, signed char dir) {
    if (dir == s) {
        if (s > 0) setminpos(z);
        else setmaxneg(z);
    } else {
        copyrs(z, 0);
    }
}

}  // namespace

// Rounds x once, to the shorter of the two lengths, and then cuts that copy exactly, so the parts
// add up to the rounded value and both carry its sign. For 5.75 (binary 101.11) e is 2, nb is 3,
// and the parts are 5 and 0.75.
void rdmodreal(uword* ipart, uword* fpart, const uword* x, signed char dir) {
    const size_t L = std::min(rd_len(ipart), rd_len(fpart));
    uword* c = scratch(L);
    rdcopyrr(c, x, dir);
    const signed char s = rd_sign(c);
    if (s == 0 || is_special(s)) {
        rdcopyrr(ipart, c, dir);
        copyrs(fpart, 0);
        return;
    }
    const int64_t e = unbiased(c);
    if (e < 0) {
        rdcopyrr(fpart, c, dir);
        copyrs(ipart, 0);
        return;
    }
    // The integer bits fill the whole mantissa: with L = 4 there are 64 bits, so from e = 63 on no
    // fraction is left.
    if (size_t((e + 1) / 32) + 2 >= L) {
        rdcopyrr(ipart, c, dir);
        copyrs(fpart, 0);
        return;
    }
    // nb integer bits in the first words of the mantissa, the rest fraction.
    const size_t nb = size_t(e + 1), mn = L - 2;
    const size_t w = (nb + 31) / 32;
    ipart[1] = c[1];
    for (size_t i = 0; i + 2 < rd_len(ipart); ++i) ipart[2 + i] = i < w ? c[2 + i] : 0u;
    // Clears the fraction bits that share the last integer word.
    if (nb % 32) ipart[1 + w] &= ~(0xffffffffu >> (nb % 32));
    // Finds the first set fraction bit, since a mantissa must start with a one; a zero remainder
    // of a word is skipped in one step.
    size_t p = nb;
    while (p < 32 * mn && !((c[2 + p / 32] << (p % 32)) & 0x80000000u)) {
        if ((c[2 + p / 32] << (p % 32)) == 0) p += 32 - p % 32;
        else ++p;
    }
    if (p >= 32 * mn) {
        copyrs(fpart, 0);
        return;
    }
    bits_from(c + 2, mn, p, fpart + 2, rd_len(fpart) - 2);
    // Bit p of the copy weighs 2^(e - p), which becomes the exponent of the fraction.
    set_field(fpart, s, uword(int64_t(rd_expfield(c)) - int64_t(p)));
}

// Leaves a magnitude in [1/2, 1) in z and returns k with the rounded x equal to z * 2^k; 6 gives
// 0.75 and 3. Rounding comes first so that a carry into the next power of two is counted in k.
sword rdfission(uword* z, const uword* x, signed char dir) {
    rdcopyrr(z, x, dir);
    const signed char s = rd_sign(z);
    if (s == 0 || is_special(s)) return 0;
    const sword k = sword(unbiased(z) + 1);
    set_field(z, s, RD_EXP_BIAS - 1);
    return k;
}

void rdfusion(uword* z, const uword* x, sword k, signed char dir) {
    rdcopyrr(z, x, dir);
    const signed char s = rd_sign(z);
    if (s == 0 || is_special(s)) return;
    // The sum is formed in 64 bits, so an extreme k cannot wrap before the range tests.
    const int64_t f = int64_t(rd_expfield(z)) + k;
    if (f > int64_t(RD_EXP_MAX)) overflow_rule(z, s, dir);
    else if (f < int64_t(RD_EXP_MIN)) underflow_rule(z, s, dir);
    else set_field(z, s, uword(f));
}

void rdcopyrealdouble(uword* z, double d, signed char dir) {
    if (std::isnan(d)) {
        rd_set_sign(z, RD_SIGN_NAN);
        return;
    }
    if (std::isinf(d)) {
        rd_set_sign(z, d > 0 ? RD_SIGN_INF : RD_SIGN_NINF);
        return;
    }
    if (d == 0) {
        copyrs(z, 0);
        return;
    }
    int ex = 0;
    const double fr = std::frexp(std::fabs(d), &ex);  // in [1/2, 1), also for subnormals
    // The 53 significant bits become an integer, moved up so that the leading one lands in bit 63.
    const uint64_t m = uint64_t(std::ldexp(fr, 53)) << 11;
    uword* t = scratch(4);
    // frexp scales to [1/2, 1) but the mantissa here counts from 1, hence ex - 1: for d = 1, ex is
    // 1 and the field is the bias.
    set_field(t, d < 0 ? -1 : 1, uword(int64_t(RD_EXP_BIAS) + ex - 1));
    t[2] = uword(m >> 32);
    t[3] = uword(m);
    rdcopyrr(z, t, dir);
}

double rdcopydoublereal(const uword* x, signed char dir) {
    const signed char s = rd_sign(x);
    if (s == 0) return 0.0;
    if (s == RD_SIGN_INF) return std::numeric_limits<double>::infinity();
    if (s == RD_SIGN_NINF) return -std::numeric_limits<double>::infinity();
    uint64_t bits = 0;
    if (s == RD_SIGN_NAN) {
        bits = 0x7ff0000000000001ull;
    } else {
        const size_t L = rd_len(x);
        const uword m0 = x[2], m1 = L > 3 ? x[3] : 0u;
        // A double keeps 53 bits, 32 from the first word and 21 from the second; the other 11 bits
        // and later words only decide rounding.
        bool lower = (m1 & 0x7ffu) != 0;
        for (size_t i = 4; i < L && !lower; ++i) lower = x[i] != 0;
        uint64_t frac = (uint64_t(m0 & 0x7fffffffu) << 21) | (m1 >> 11);
        // The constant is the real's bias less the double's 1023, so the value 1 gives 1023.
        int64_t biased = int64_t(rd_expfield(x)) - 0x7ffc01;
        // A carry out of the 52 fraction bits means the next power of two: fraction zero, exponent
        // one higher.
        if (dir == s && lower && ++frac == (uint64_t(1) << 52)) {
            frac = 0;
            ++biased;
        }
        // Subnormal doubles are not produced: below the normal range the result is DBL_MIN
        // outwards or zero.
        if (biased <= 0) return dir == s ? (s > 0 ? DBL_MIN : -DBL_MIN) : 0.0;
        if (biased > 2046) {
            if (dir == s)
                return s > 0 ? std::numeric_limits<double>::infinity()
                             : -std::numeric_limits<double>::infinity();
            return s > 0 ? DBL_MAX : -DBL_MAX;
        }
        bits = (s < 0 ? uint64_t(1) << 63 : 0) | (uint64_t(biased) << 52) | frac;
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
