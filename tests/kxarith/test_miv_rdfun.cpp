// Directed-rounding exp, exp - 1 and sinh of real word images.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arith/miv_rdfun.h"
#include "test_rd_support.h"

namespace {

using rdtest::Real;
using rdtest::real;

Real special(signed char s) { return rdtest::special(s, 4); }

// An exact real of the double v (53 bits fit in 4 mantissa words).
Real of(double v, size_t n = 6) {
    // A zero v returns here because frexp gives 0 no leading bit to normalise.
    Real r = real(n);
    if (v == 0) return r;
    int e = 0;
    double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
    // Each pass lifts the next 32 bits of m above the point and stores them: 2.5 is 0.625 * 2^2,
    // so the first mantissa word is 0xa0000000 and the rest are 0.
    for (size_t i = 2; i < n; ++i) {
        m *= 4294967296.0;
        const double w = std::floor(m);
        r[i] = uword(w);
        m -= w;
    }
    // The field holds the weight of the leading mantissa bit, 2^(e-1), hence e - 1: 2.5 has e = 2
    // and gets RD_EXP_BIAS + 1. The casts keep a sign of -1 within the top byte.
    r[1] = (uword(uint8_t(int8_t(v < 0 ? -1 : 1))) << 24) | uword(int32_t(RD_EXP_BIAS) + e - 1);
    return r;
}

long double to_ld(const Real& r) {
    const signed char s = rd_sign(r.data());
    if (s == 0) return 0;
    if (s == RD_SIGN_INF) return INFINITY;
    if (s == RD_SIGN_NINF) return -INFINITY;
    if (s == RD_SIGN_NAN) return NAN;
    long double m = 0;
    // Horner's scheme from the least significant word up leaves m in [0.5, 1) for a normalised
    // mantissa, which is why the exponent below is one more than the field's.
    for (size_t i = rd_len(r.data()) - 1; i >= 2; --i) m = (m + r[i]) / 4294967296.0L;
    const int e = int(long(rd_expfield(r.data())) - long(RD_EXP_BIAS)) + 1;
    return (s < 0 ? -1 : 1) * std::ldexp(m, e);
}

using Fn = void (*)(uword*, const uword*, signed char);

// Lower and upper bounds at 6 words: they enclose the value and are tight.
void expect_enclosure(Fn f, double x, long double exact) {
    Real lo = real(6), hi = real(6);
    const Real a = of(x);
    f(lo.data(), a.data(), -1);
    f(hi.data(), a.data(), 1);
    EXPECT_LE(comparerr(lo.data(), hi.data()), 0) << x;
    const long double l = to_ld(lo), h = to_ld(hi);
    // The reference is itself a rounded long double, so it may lie just outside the bounds; the
    // slack is relative, and the tiny constant keeps it positive for an exact value of 0.
    const long double tol = std::fabs(exact) * 1e-15L + 1e-300L;
    EXPECT_LE(l, exact + tol) << x;
    EXPECT_GE(h, exact - tol) << x;
    EXPECT_LT(h - l, tol) << x;
    // Bounds at 12 words enclose the same value: the two enclosures meet.
    Real lo12 = real(12), hi12 = real(12);
    f(lo12.data(), a.data(), -1);
    f(hi12.data(), a.data(), 1);
    EXPECT_LE(comparerr(lo.data(), hi12.data()), 0) << x;
    EXPECT_LE(comparerr(lo12.data(), hi.data()), 0) << x;
    EXPECT_LE(comparerr(lo12.data(), hi12.data()), 0) << x;
}

TEST(MivRdfun, ExpEnclosesAcrossRanges) {
    for (double x : {1e-30, 0.25, 0.5, 0.999, 1.0, 2.5, -0.75, -3.0, 10.0, -20.0, 100.0, 700.0})
        expect_enclosure(MIV_exp, x, std::exp((long double)x));
}

TEST(MivRdfun, Expm1EnclosesWithoutCancellation) {
    // The reference uses std::expm1 because exp(1e-20) - 1 is 0 in a long double with a 64-bit
    // mantissa.
    for (double x : {1e-20, 0.001, 0.3, 0.9, 1.5, 40.0, -0.5, -1e-3})
        expect_enclosure(MIV_expm1_rd, x, std::expm1((long double)x));
}

TEST(MivRdfun, SinhEnclosesAndIsOdd) {
    for (double x : {1e-25, 0.1, 1.0, 3.0, 7.99, 8.0, 25.0, -0.1, -7.5, -30.0})
        expect_enclosure(MIV_sinh_rd, x, std::sinh((long double)x));
    // The upper bound at 2.75 must be the negated lower bound at -2.75, so after the sign is
    // flipped the images agree word for word.
    Real p = real(6), q = real(6);
    const Real a = of(2.75), b = of(-2.75);
    MIV_sinh_rd(p.data(), a.data(), 1);
    MIV_sinh_rd(q.data(), b.data(), -1);
    rd_set_sign(q.data(), 1);
    EXPECT_EQ(p, q);
}

TEST(MivRdfun, SpecialValues) {
    Real z = real(6);
    MIV_exp(z.data(), special(RD_SIGN_INF).data(), -1);
    EXPECT_EQ(rd_sign(z.data()), RD_SIGN_INF);
    // Exactly 0 although rounded up, unlike a finite, very negative argument, whose upper bound
    // has to stay positive.
    MIV_exp(z.data(), special(RD_SIGN_NINF).data(), 1);
    EXPECT_EQ(rd_sign(z.data()), 0);
    MIV_exp(z.data(), special(0).data(), -1);
    EXPECT_EQ(to_ld(z), 1.0L);
    MIV_exp(z.data(), special(RD_SIGN_NAN).data(), 1);
    EXPECT_EQ(rd_sign(z.data()), RD_SIGN_NAN);
    for (signed char s : {RD_SIGN_INF, RD_SIGN_NINF, static_cast<signed char>(0), RD_SIGN_NAN}) {
        MIV_sinh_rd(z.data(), special(s).data(), 1);
        EXPECT_EQ(rd_sign(z.data()), s);
    }
    MIV_expm1_rd(z.data(), special(0).data(), 1);
    EXPECT_EQ(rd_sign(z.data()), 0);
}

TEST(MivRdfun, OverflowSaturates) {
    Real z = real(6);
    const Real big = of(1e12), nbig = of(-1e12);
    MIV_exp(z.data(), big.data(), 1);
    EXPECT_EQ(rd_sign(z.data()), RD_SIGN_INF);
    // A lower bound of a finite value may not be infinite, so rounding down stops at the largest
    // exponent.
    MIV_exp(z.data(), big.data(), -1);
    EXPECT_EQ(rd_sign(z.data()), 1);
    EXPECT_EQ(rd_expfield(z.data()), RD_EXP_MAX);
    MIV_exp(z.data(), nbig.data(), -1);
    EXPECT_EQ(rd_sign(z.data()), 0);
    MIV_exp(z.data(), nbig.data(), 1);
    EXPECT_EQ(rd_sign(z.data()), 1);  // a tiny positive upper bound
    MIV_expm1_rd(z.data(), of(1e11).data(), -1);
    EXPECT_EQ(rd_expfield(z.data()), RD_EXP_MAX);
    MIV_sinh_rd(z.data(), nbig.data(), -1);
    EXPECT_EQ(rd_sign(z.data()), RD_SIGN_NINF);
}

}  // namespace
