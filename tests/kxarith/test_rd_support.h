// Helpers of the directed-rounding tests: reals as vectors of words.
#ifndef KALIX_TESTS_KXARITH_TEST_RD_SUPPORT_H
#define KALIX_TESTS_KXARITH_TEST_RD_SUPPORT_H

#include <cstdint>
#include <vector>

#include "arith/mca_pari.h"
#include "arith/mrd_float.h"

namespace rdtest {

using Real = std::vector<uword>;

// An n-word real, as rd_init_real leaves it.
inline Real real(size_t n) {
    Real r(n);
    rd_init_real(r.data(), n);
    return r;
}

// An n-word real whose sign byte is s: a zero, or RD_INF, RD_NINF or
// RD_NAN by their signs.
inline Real special(signed char s, size_t n = 3) {
    Real r = real(n);
    rd_set_sign(r.data(), s);
    return r;
}

// A finite real of the given sign, exponent (unbiased) and mantissa words.
inline Real make(int sign, int64_t e, const std::vector<uword>& m) {
    Real r = real(m.size() + 2);
    r[1] = (uword(uint8_t(int8_t(sign))) << 24) | uword(int64_t(RD_EXP_BIAS) + e);
    for (size_t i = 0; i < m.size(); ++i) r[2 + i] = m[i];
    return r;
}

// The exact value of a finite real as an integer or fraction.
inline MCAT_gen exact(const Real& x) {
    using namespace MCAP;
    const signed char s = rd_sign(x.data());
    if (s == 0) return gzero();
    MCAT_gen m = gzero();
    for (size_t i = 2; i < x.size(); ++i) m = gadd(gshift(m, 32), utoi(x[i]));
    const long sh = long(rd_expfield(x.data())) - long(RD_EXP_BIAS) - 32 * long(x.size() - 2) + 1;
    m = sh >= 0 ? gshift(m, sh) : gdiv(m, gshift(gun(), -sh));
    return s < 0 ? gneg(m) : m;
}

}  // namespace rdtest

#endif
