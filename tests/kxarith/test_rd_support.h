// Helpers of the directed-rounding tests: reals as vectors of words.
#ifndef KALIX_TESTS_KXARITH_TEST_RD_SUPPORT_H
#define KALIX_TESTS_KXARITH_TEST_RD_SUPPORT_H

#include <cstdint>
#include <vector>

#include "arith/mrd_float.h"

namespace rdtest {

using Real = std::vector<uword>;

// An n-word real, as rd_init_real leaves it.
inline Real real(size_t n) {
    Real r(n);
    rd_init_real(r.data(), n);
    return r;
}

// A finite real of the given sign, exponent (unbiased) and mantissa words.
inline Real make(int sign, int64_t e, const std::vector<uword>& m) {
    Real r = real(m.size() + 2);
    r[1] = (uword(uint8_t(int8_t(sign))) << 24) | uword(int64_t(RD_EXP_BIAS) + e);
    for (size_t i = 0; i < m.size(); ++i) r[2 + i] = m[i];
    return r;
}

}  // namespace rdtest

#endif
