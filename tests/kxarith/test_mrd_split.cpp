// Directed-rounding splits, binary exponent split and join, and double
// conversions: each result bounds the exact value in its direction.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "arith/mrd_power.h"
#include "arith/mrd_split.h"
#include "test_rd_support.h"
#include "test_mca_support.h"

namespace {

using namespace MCAP;
using rdtest::make;
using rdtest::Real;
using rdtest::real;

// A random finite real of n words with an exponent in [lo, hi].
Real randomReal(std::mt19937& rng, size_t n, int lo, int hi) {
    // The size n counts the two header words that make adds, so n - 2 words are mantissa and n
    // must be at least 3.
    std::vector<uword> m(n - 2);
    for (auto& w : m) w = rng();
    // A finite real keeps the top mantissa bit set, which makes the value lie between 2^e and
    // 2^(e+1) for exponent e. Without this bit the random words would not form a normalized
    // number.
    m[0] |= 0x80000000u;
    // Sometimes trailing zero words, so that splits come out exact.
    if (rng() % 3 == 0) std::fill(m.begin() + long(1 + rng() % m.size()), m.end(), 0u);
    return make(rng() % 2 ? 1 : -1, lo + int(rng() % uint32_t(hi - lo + 1)), m);
}

// Brings a real into the algebra library, so that the results are judged by arithmetic other than
// the routines under test.
MCAT_gen gen(const Real& x) { return MCA_image_to_gen(x.data()); }
// Truncation of a real, also beyond its precision.
MCAT_gen trunc(MCAT_gen g) {
    // gcvtoi reports the size of the lost part through e, where a plain truncation would raise a
    // precision error for a number with more integer bits than mantissa bits. The tests have no
    // use for e.
    long e = 0;
    return gcvtoi(g, &e);
}
MCAT_gen mag(MCAT_gen g) { return gsigne(g) < 0 ? gneg(g) : g; }

using rdtest::exact;

std::string hex(const Real& x) {
    std::string s;
    char b[12];
    for (uword w : x) {
        // Eight digits, a space and the closing NUL take 10 of the 12 bytes.
        std::snprintf(b, sizeof b, "%08X ", w);
        s += b;
    }
    return s;
}

class SplitTest : public kxnum::NumberTest {};

TEST_F(SplitTest, IntegerAndFractionalPartsEncloseTheValue) {
    std::mt19937 rng(4825);
    for (int i = 0; i < 2000; ++i) {
        const MCAT_stack_mark mark;
        const size_t n = 3 + rng() % 6;
        // The mantissa has 32 to 192 bits, so exponents from -70 to 260 give pure fractions, mixed
        // numbers and integers that reach beyond their own precision.
        const Real x = randomReal(rng, n, -70, 260);
        // The remainder is unsigned, so it becomes an int before 1 is taken off; otherwise 0 - 1
        // would wrap. The directions are -1, 0 and 1.
        const signed char dir = static_cast<signed char>(int(rng() % 3) - 1);
        Real ip = real(3 + rng() % 6), fp = real(3 + rng() % 6);
        rdmodreal(ip.data(), fp.data(), x.data(), dir);
        const MCAT_gen gi = gen(ip), gf = gen(fp), gx = gen(x);
        // ipart is an integer, |fpart| < 1, both carry x's sign.
        EXPECT_EQ(gcmp(gi, trunc(gi)), 0) << hex(x);
        EXPECT_LT(gcmp(mag(gf), gun()), 0) << hex(x);
        // The product may be zero because either part may vanish; only an opposite sign fails.
        EXPECT_GE(gsigne(gi) * gsigne(gx), 0) << hex(x);
        EXPECT_GE(gsigne(gf) * gsigne(gx), 0) << hex(x);
        // ipart + fpart is x rounded to the shorter length: exact sum.
        Real sum = real(2 * n + 8), c = real(std::min(ip.size(), fp.size()));
        // Both parts come from a copy of at most 6 mantissa words, while sum has at least 12, so
        // this addition has nothing to round and cannot hide an error of the split.
        rdaddsubrr(sum.data(), ip.data(), fp.data(), 0, 0);
        rdcopyrr(c.data(), x.data(), dir);
        EXPECT_EQ(comparerr(sum.data(), c.data()), 0) << hex(x);
        // For dir 0 the sum may lie on either side of x, and only the equality with the rounded
        // copy is required.
        const int c2 = gcmp(gen(sum), gx);
        EXPECT_TRUE(dir == 1 ? c2 >= 0 : dir == -1 ? c2 <= 0 : true) << hex(x);
        // The integer part is the library's truncation of that copy.
        EXPECT_EQ(gcmp(gi, trunc(gen(c))), 0) << hex(x);
    }
}

TEST_F(SplitTest, IntegerAndFractionalPartsOfSpecialValues) {
    Real ip = real(4), fp = real(4);
    for (signed char s : {RD_SIGN_INF, RD_SIGN_NINF, RD_SIGN_NAN}) {
        Real x = real(4);
        rd_set_sign(x.data(), s);
        rdmodreal(ip.data(), fp.data(), x.data(), 1);
        // An infinity or NaN goes into the integer part whole, and the fractional part becomes
        // zero.
        EXPECT_EQ(rd_sign(ip.data()), s);
        EXPECT_EQ(rd_sign(fp.data()), 0);
    }
    // 2.5 splits into 2 and 0.5; 3.0 into 3 and zero; 0.75 into 0 and 0.75.
    rdmodreal(ip.data(), fp.data(), make(-1, 1, {0xA0000000u, 0}).data(), 0);
    // The mantissa A0000000 stands for 1.25, and exponent 1 doubles it to 2.5. With the negative
    // sign the split gives -2 and -0.5: it cuts toward zero and does not go down to -3.
    EXPECT_EQ(gcmp(gen(ip), stoi(-2)), 0);
    EXPECT_EQ(gcmp(gen(fp), gneg(ghalf())), 0);
    rdmodreal(ip.data(), fp.data(), make(1, 1, {0xC0000000u, 0}).data(), 0);
    // C0000000 is 1.5, which exponent 1 makes 3 and exponent -1 makes 0.75. A part that vanishes
    // is a true zero with sign 0.
    EXPECT_EQ(gcmp(gen(ip), stoi(3)), 0);
    EXPECT_EQ(rd_sign(fp.data()), 0);
    rdmodreal(ip.data(), fp.data(), make(1, -1, {0xC0000000u, 0}).data(), 0);
    EXPECT_EQ(rd_sign(ip.data()), 0);
    EXPECT_EQ(gcmp(gen(fp), gdiv(stoi(3), stoi(4))), 0);
}

TEST_F(SplitTest, FissionAndFusionRoundTripAndBound) {
    std::mt19937 rng(4826);
    for (int i = 0; i < 1000; ++i) {
        const size_t n = 3 + rng() % 5;
        const Real x = randomReal(rng, n, -100000, 100000);
        Real m = real(n);
        // The mantissa m goes to a real of the same length, so nothing is rounded, and x = m * 2^k
        // with |m| in [1/2, 1). For x = 1 that means m = 1/2 and k = 1.
        const sword k = rdfission(m.data(), x.data(), 0);
        EXPECT_GE(gcmp(mag(gen(m)), ghalf()), 0) << hex(x);
        EXPECT_LT(gcmp(mag(gen(m)), gun()), 0) << hex(x);
        Real back = real(n);
        rdfusion(back.data(), m.data(), k, 0);
        EXPECT_EQ(back, x) << hex(x);
        // A shorter destination and a shift: a bound of x * 2^j.
        const sword j = sword(rng() % 2001) - 1000;
        const signed char dir = rng() % 2 ? 1 : -1;
        Real z = real(3 + rng() % 3);
        rdfusion(z.data(), x.data(), j, dir);
        // The shift in the library only moves the exponent, so it gives the exact x * 2^j to
        // compare the rounded z with.
        const int c = gcmp(gen(z), gshift(gen(x), j));
        EXPECT_TRUE(dir > 0 ? c >= 0 : c <= 0) << hex(x) << " j " << j;
    }
    // Beyond the range: the overflow and underflow rules.
    const Real one = make(1, 0, {0x80000000u});
    Real z = real(3);
    // 1 * 2^(2^31 - 1) is far too large: rounding up gives infinity, rounding down stays finite
    // with the largest exponent.
    rdfusion(z.data(), one.data(), 0x7fffffff, 1);
    EXPECT_EQ(rd_sign(z.data()), RD_SIGN_INF);
    rdfusion(z.data(), one.data(), 0x7fffffff, -1);
    EXPECT_EQ(rd_expfield(z.data()), RD_EXP_MAX);
    // At the lower end, rounding up stops at the smallest positive exponent, and rounding down
    // gives zero.
    rdfusion(z.data(), one.data(), -8388606, 1);
    EXPECT_EQ(rd_expfield(z.data()), RD_EXP_MIN);
    EXPECT_EQ(rd_sign(z.data()), 1);
    rdfusion(z.data(), one.data(), -8388606, -1);
    EXPECT_EQ(rd_sign(z.data()), 0);
    EXPECT_EQ(rdfission(z.data(), real(3).data(), 1), 0);
}

// Copies the bytes because reading an integer through a double pointer would break the aliasing
// rules.
double fromBits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

TEST_F(SplitTest, DoublesConvertExactlyAndBackAsBounds) {
    std::mt19937_64 rng(4827);
    for (int i = 0; i < 2000; ++i) {
        const double d = fromBits(rng());
        // Random bits also form infinities and NaNs, which have no exact value to compare.
        if (!std::isfinite(d)) continue;
        // Four words hold 64 mantissa bits, enough for the 53 of a double. The three-word real has
        // only 32, so that copy must round.
        Real z = real(4), short1 = real(3);
        rdcopyrealdouble(z.data(), d, 1);
        EXPECT_EQ(gcmp(gen(z), dbltor(d)), 0) << d;
        if (std::fpclassify(d) == FP_NORMAL) {
            EXPECT_EQ(rdcopydoublereal(z.data(), 0), d);
            EXPECT_EQ(rdcopydoublereal(z.data(), -1), d);
        }
        const signed char dir = rng() % 2 ? 1 : -1;
        rdcopyrealdouble(short1.data(), d, dir);
        const int c = gcmp(gen(short1), dbltor(d));
        EXPECT_TRUE(dir > 0 ? c >= 0 : c <= 0) << d;
    }
    std::mt19937 rng32(4828);
    for (int i = 0; i < 2000; ++i) {
        // These exponents pass the range of normal doubles, -1022 to 1023, at both ends, so the
        // bounds may also be zero or infinite.
        const Real x = randomReal(rng32, 3 + rng32() % 4, -1100, 1100);
        const double up = rdcopydoublereal(x.data(), 1), down = rdcopydoublereal(x.data(), -1);
        Real u = real(4), l = real(4);
        rdcopyrealdouble(u.data(), up, 0);
        rdcopyrealdouble(l.data(), down, 0);
        EXPECT_GE(comparerr(u.data(), x.data()), 0) << hex(x);
        EXPECT_LE(comparerr(l.data(), x.data()), 0) << hex(x);
        const double a = std::fabs(down), b = std::fabs(up);
        // Neighbours are required only where both bounds are normal and finite; next to zero the
        // bounds may be 0 and DBL_MIN, with the subnormals between them. Absolute values are taken
        // since for a negative x the lower bound is the larger in size.
        if (std::fmin(a, b) >= DBL_MIN && std::fmax(a, b) <= DBL_MAX) {
            EXPECT_TRUE(up == down || std::nextafter(down, up) == up) << hex(x);
        }
    }
    // No subnormal results; the largest real goes to the largest double.
    const Real tiny = make(1, -1030, {0x80000000u});
    EXPECT_EQ(rdcopydoublereal(tiny.data(), -1), 0.0);
    EXPECT_EQ(rdcopydoublereal(tiny.data(), 1), DBL_MIN);
    const Real ntiny = make(-1, -1030, {0x80000000u});
    EXPECT_EQ(rdcopydoublereal(ntiny.data(), -1), -DBL_MIN);
    Real big = real(4);
    setmaxfin(big.data());
    EXPECT_EQ(rdcopydoublereal(big.data(), -1), DBL_MAX);
    EXPECT_EQ(rdcopydoublereal(big.data(), 1), std::numeric_limits<double>::infinity());
    Real nan = real(3);
    rd_set_sign(nan.data(), RD_SIGN_NAN);
    EXPECT_TRUE(std::isnan(rdcopydoublereal(nan.data(), 0)));
    rdcopyrealdouble(nan.data(), -std::numeric_limits<double>::infinity(), 1);
    EXPECT_EQ(rd_sign(nan.data()), RD_SIGN_NINF);
    // This value is a single bit, 2^-1074, so even the 32-bit mantissa holds it exactly and the
    // direction plays no part.
    rdcopyrealdouble(nan.data(), 4.9406564584124654e-324, 1);  // the smallest subnormal
    EXPECT_EQ(gcmp(gen(nan), dbltor(4.9406564584124654e-324)), 0);
}

TEST_F(SplitTest, PowersOfTenBoundTheExactPower) {
    std::mt19937 rng(4829);
    for (int i = 0; i < 300; ++i) {
        const sword n = sword(rng() % 4001) - 2000;
        const size_t len = 3 + rng() % 6;
        Real up = real(len), down = real(len);
        rdpowerof10(up.data(), n, 1);
        rdpowerof10(down.data(), n, -1);
        // The power is an exact integer or fraction, and exact() turns the bounds into the same
        // kind, so no comparison rounds.
        const MCAT_gen power = n >= 0 ? gpuigs(stoi(10), n) : gdiv(gun(), gpuigs(stoi(10), -n));
        EXPECT_GE(gcmp(exact(up), power), 0) << n << " len " << len;
        EXPECT_LE(gcmp(exact(down), power), 0) << n << " len " << len;
        // Close: the error of the running power grows with each squaring.
        for (int k = 0; k < std::abs(n) / 4 + 16 && comparerr(down.data(), up.data()) < 0; ++k) rddecinc(down.data(), 1, 1);
        // The loop raises the lower bound one last-place unit at a time, at most |n| / 4 + 16
        // times, which is 516 for n = 2000. Single steps cannot jump over the upper bound, so
        // equality shows that the two were close enough.
        EXPECT_EQ(comparerr(down.data(), up.data()), 0) << n << " len " << len;
    }
}

}  // namespace
namespace {

// Quotients whose divisor has more words than the dividend keep every
// word of the destination: q * y lies on the side of x that dir says, and
// the bounds are adjacent.
TEST_F(SplitTest, QuotientsOfLongDivisorsBound) {
    std::mt19937 rng(4830);
    for (int i = 0; i < 500; ++i) {
        const MCAT_stack_mark mark;
        const Real x = randomReal(rng, 3 + rng() % 3, -40, 40);
        // The divisor has 1 to 8 mantissa words against 1 to 3 in the dividend, and the
        // destination length is drawn on its own, so each can be the longest.
        const Real y = randomReal(rng, 3 + rng() % 8, -40, 40);
        const size_t n = 3 + rng() % 8;
        Real up = real(n), down = real(n);
        rddivrr(up.data(), x.data(), y.data(), 1);
        rddivrr(down.data(), x.data(), y.data(), -1);
        const MCAT_gen q = gdiv(exact(x), exact(y));
        EXPECT_GE(gcmp(exact(up), q), 0) << hex(x) << "/ " << hex(y);
        EXPECT_LE(gcmp(exact(down), q), 0) << hex(x) << "/ " << hex(y);
        // One unit up must reach the upper bound. An exact quotient makes both bounds equal
        // beforehand, and the step then passes the upper one, hence >= and not equality.
        rddecinc(down.data(), 1, 1);
        EXPECT_GE(comparerr(down.data(), up.data()), 0) << hex(x) << "/ " << hex(y);
    }
}

}  // namespace
