// Interval constants and elementary functions of intervals: the pi and
// ln 2 words, the caches, and a seeded property test that every function's
// result encloses the library's value at a random point of the box.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arith/mca_pari_family.h"
#include "arith/miv_const.h"
#include "arith/miv_divide.h"
#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "arith/miv_rdfun.h"
#include "base/zel_hooks.h"
#include "store/mse_set.h"
#include "store/mtr_constructors.h"
#include "test_mca_support.h"

namespace {

using kxnum::Hold;

// Tests here change the global prec freely. The fixture saves it together with the interrupt hook
// and restores both, so one test's precision does not leak into the next.
class IntervalFuncTest : public kxnum::NumberTest {
protected:
    void SetUp() override {
        kxnum::NumberTest::SetUp();
        savedInterrupt = ZELV_services.interrupt;
        // An empty lambda stands in for the hook, so calls to it during long computations do
        // nothing.
        ZELV_services.interrupt = [] {};
        savedPrec = prec;
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, with the base class last.
        prec = savedPrec;
        ZELV_services.interrupt = savedInterrupt;
        kxnum::NumberTest::TearDown();
    }
    void (*savedInterrupt)() = nullptr;
    int32_t savedPrec = 0;
};

// Reads the left bound of the first box only. The pointer leads into the interval's data, so the
// interval has to stay held while it is used.
const uword* lower(MMMTheader* iv) { return miv_img(miv_bound(miv_box(iv, 0), MIV_LEFT)); }
const uword* upper(MMMTheader* iv) { return miv_img(miv_bound(miv_box(iv, 0), MIV_RIGHT)); }

// The image of the library's constant at n words.
std::vector<uint32_t> library(MCAT_gen (*f)(long), long n) {
    // The image is copied into a vector before the mark goes out of scope, so the result does not
    // depend on the library number g.
    MCAT_stack_mark mark;
    MCAT_gen g = f(n);
    std::vector<uint32_t> img(MCA_gen_image_words(g));
    MCA_gen_to_image(g, img.data());
    return img;
}
MCAT_gen lib_pi(long n) { return MCAP::mppi(n); }
MCAT_gen lib_ln2(long n) { return MCAP::glog(MCAP::stoi(2), n); }

// lower + one unit of the last word equals upper.
void expect_one_ulp(MMMTheader* c) {
    // Works on a copy because rddecinc changes its argument in place, and the bound belongs to a
    // cell that the constant's cache may share.
    std::vector<uword> lo(lower(c), lower(c) + rd_len(lower(c)));
    rddecinc(lo.data(), 1, 1);
    EXPECT_EQ(comparerr(lo.data(), upper(c)), 0);
}

TEST_F(IntervalFuncTest, PiAndLn2WordsAreTheTruncatedConstants) {
    // Six words are two header words and four mantissa words, the four listed below.
    prec = 6;
    Hold pi(MIV_PI());
    const uword* p = lower(pi);
    ASSERT_EQ(rd_len(p), 6u);
    // Sign byte 1 above the biased exponent. Pi lies in [2, 4), which gives exponent 1; ln 2 lies
    // in [1/2, 1), which gives -1 further down.
    EXPECT_EQ(p[1], (1u << 24) | (RD_EXP_BIAS + 1));
    const uword words[] = {0xC90FDAA2u, 0x2168C234u, 0xC4C6628Bu, 0x80DC1CD1u};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(p[2 + i], words[i]) << i;
    expect_one_ulp(pi);
    // the library at one more word truncates to the same words
    const std::vector<uint32_t> ref = library(lib_pi, 7);
    // Starts at word 1 because word 0 carries the length, which differs between six and seven
    // words. Any rounding in the reference's extra last word stays outside the comparison.
    for (size_t i = 1; i < 6; ++i) EXPECT_EQ(p[i], ref[i]) << i;

    Hold ln2(MIV_ln2());
    const uword* l = lower(ln2);
    EXPECT_EQ(l[1], (1u << 24) | (RD_EXP_BIAS - 1));
    EXPECT_EQ(l[2], 0xB17217F7u);
    EXPECT_EQ(l[3], 0xD1CF79ABu);
    EXPECT_EQ(l[4], 0xC9E3B398u);
    expect_one_ulp(ln2);
}

TEST_F(IntervalFuncTest, DigitExtractionAgreesWithTheLibraryFarOut) {
    // The reference has four words more than the last index tested, which keeps its own rounding
    // away from the compared words.
    const std::vector<uint32_t> pi = library(lib_pi, 44), ln2 = library(lib_ln2, 44);
    int pi_bad = 0, ln2_bad = 0;
    // w is an index into the image, so 2 is the first mantissa word and 39 the last one tried.
    for (long w = 2; w < 40; ++w) {
        // Mismatches are counted rather than asserted one by one, because a single miss is
        // tolerated for each constant.
        pi_bad += MIV_pi_word(w) != pi[size_t(w)];
        ln2_bad += MIV_ln2_word(w) != ln2[size_t(w)];
    }
    // a word next to a carry boundary may miss its last bit; the caches
    // take the library's words then
    EXPECT_LE(pi_bad, 1);
    EXPECT_LE(ln2_bad, 1);
}

TEST_F(IntervalFuncTest, CachesGrowWithThePrecisionAndNeverShrink) {
    prec = 6;
    Hold short_pi(MIV_PI());
    prec = 20;
    Hold long_pi(MIV_PI());
    ASSERT_EQ(rd_len(lower(long_pi)), 20u);
    // Both lower bounds are truncations of the same number, so the short one must be a prefix of
    // the long one apart from the length word.
    for (size_t i = 1; i < 6; ++i) EXPECT_EQ(lower(short_pi)[i], lower(long_pi)[i]) << i;
    expect_one_ulp(long_pi);
    const std::vector<uint32_t> ref = library(lib_pi, 21);
    for (size_t i = 2; i < 20; ++i) EXPECT_EQ(lower(long_pi)[i], ref[i]) << i;
    prec = 6;
    Hold again(MIV_PI());
    // Asking for 6 words after 20 returns the very same cell. Callers may therefore receive bounds
    // longer than prec.
    EXPECT_EQ(again.cell, long_pi.cell);
    // log2(10) and sqrt(3) enclose their values
    prec = 8;
    Hold l210(MIV_ln2_10()), s3(MIV_sqrt3());
    const double v1 = kxnum::toDouble(miv_bound(miv_box(l210, 0), MIV_LEFT));
    const double v2 = kxnum::toDouble(miv_bound(miv_box(l210, 0), MIV_RIGHT));
    // The reference is a double with its own rounding error, so these lines catch gross mistakes
    // only. The small allowance keeps that error from failing a correct bound.
    EXPECT_LE(v1, std::log2(10.0) + 1e-15);
    EXPECT_GE(v2, std::log2(10.0) - 1e-15);
    EXPECT_NEAR(kxnum::toDouble(miv_bound(miv_box(s3, 0), MIV_LEFT)), std::sqrt(3.0), 1e-15);
}

TEST_F(IntervalFuncTest, ExpmIsTheModularPower) {
    // expm(n, m) is 16^n mod m as a long double. The zero exponent gives 1, and modulus 1 gives 0
    // for whatever power.
    EXPECT_EQ(expm(0, 7), 1.0L);
    EXPECT_EQ(expm(5, 1), 0.0L);
    EXPECT_EQ(expm(3, 1000), 96.0L);  // 4096 mod 1000
    EXPECT_EQ(expm(10, 97), 36.0L);   // 16^10 = 36 (mod 97)
}

// ---------------------------------------------------------------------------
// Property test
// ---------------------------------------------------------------------------
MMMTheader* flt(double v) { return MCA_init_cat_pari(MCAP::dbltor(v), 1); }

// Takes left, right, bottom, top, while MIV_4nums2iv wants left, bottom, right, top. With the
// defaults the imaginary part is zero and the box is a real interval.
MMMTheader* box(double l, double r, double b = 0, double t = 0) {
    return MIV_4nums2iv(flt(l), flt(b), flt(r), flt(t));
}

// a <= x <= b for a bound cell a, b and a library number x.
bool between(MMMTheader* a, MCAT_gen x, MMMTheader* b) {
    // Both comparisons admit equality, since a bound may be exact, as in exp 0 = 1.
    return MCAP::gcmp(MCA_cat_to_pari_rd(a), x) <= 0 && MCAP::gcmp(x, MCA_cat_to_pari_rd(b)) <= 0;
}

// Some box of iv holds the library number z (real or complex).
bool encloses(MMMTheader* iv, MCAT_gen z) {
    // A function may return something other than an interval, for example ln of the point 0. That
    // counts as not enclosing instead of being read as boxes.
    if (!MTR_is_cat(iv, DOM_INTERVAL)) return false;
    MCAT_gen re = MCAP::greal(z), im = MCAP::gimag(z);
    // The result can be a union, so one box suffices, but that same box must hold both the real
    // and the imaginary part.
    for (size_t i = 0; i < MMMcounter(iv); ++i) {
        MMMTheader* bx = miv_box(iv, i);
        if (between(miv_bound(bx, MIV_LEFT), re, miv_bound(bx, MIV_RIGHT)) &&
            between(miv_bound(bx, MIV_BOTTOM), im, miv_bound(bx, MIV_TOP)))
            return true;
    }
    return false;
}

std::string show(MMMTheader* iv) {
    std::ostringstream out;
    if (!MTR_is_cat(iv, DOM_INTERVAL)) return "(not an interval)";
    for (size_t i = 0; i < MMMcounter(iv); ++i) {
        MMMTheader* bx = miv_box(iv, i);
        // Bounds are shown as doubles. At higher precision a narrow miss can therefore look like a
        // hit in the failure message.
        out << "[" << kxnum::toDouble(miv_bound(bx, MIV_LEFT)) << ", "
            << kxnum::toDouble(miv_bound(bx, MIV_RIGHT)) << "] x ["
            << kxnum::toDouble(miv_bound(bx, MIV_BOTTOM)) << ", "
            << kxnum::toDouble(miv_bound(bx, MIV_TOP)) << "] ";
    }
    return out.str();
}

// One row of the property test: f computes the interval result and ref the library value at a
// point, its second argument being the precision in words.
struct Case {
    const char* name;
    bool complex;        // complex boxes
    // Limits the sampled point only. The box around it may reach beyond this range by up to its
    // width.
    double lo, hi;       // range of the point's real part
    std::function<MMMTheader*(MMMTheader*)> f;
    std::function<MCAT_gen(MCAT_gen, long)> ref;
};

// The imaginary part of the principal logarithm is the argument, as log z = ln |z| + i arg z.
MCAT_gen lib_arg(MCAT_gen z, long p) { return MCAP::gimag(MCAP::glog(z, p)); }

TEST_F(IntervalFuncTest, EveryFunctionEnclosesTheLibraryValueAtARandomPoint) {
    // Lambdas wrap functions that can also be called with further arguments, as MIV_sin and
    // MIV_exp are below, since std::function needs a plain one-argument call. The cube root is
    // checked against exp(ln(z) / 3), which fits because its sampled points are positive.
    const std::vector<Case> cases = {
        {"sin", false, -50, 50, [](MMMTheader* x) { return MIV_sin(x); }, MCAP::gsin},
        {"sin small", false, -4, 4, [](MMMTheader* x) { return MIV_sin(x); }, MCAP::gsin},
        {"exp", false, -30, 30, [](MMMTheader* x) { return MIV_exp(x); }, MCAP::gexp},
        {"exp complex", true, -5, 5, [](MMMTheader* x) { return MIV_exp(x); }, MCAP::gexp},
        {"ln", false, 0.001, 100, MIV_ln, MCAP::glog},
        {"ln negative", false, -100, -0.001, MIV_ln, MCAP::glog},
        {"ln complex", true, -5, 5, MIV_ln, MCAP::glog},
        {"sinh", false, -20, 20, [](MMMTheader* x) { return MIV_sinh(x); }, MCAP::gsh},
        {"arctan", false, -50, 50, [](MMMTheader* x) { return MIV_atan(x); }, MCAP::gatan},
        {"abs", true, -5, 5, MIV_abs, [](MCAT_gen z, long p) { return MCAP::gabs(z, p); }},
        {"arg", true, -5, 5, MIV_arg, lib_arg},
        {"power 1/3", false, 0.001, 100,
         [](MMMTheader* x) { return MIV_power(x, kxnum::rat(1, 3)); },
         [](MCAT_gen z, long p) {
             MCAT_gen third = MCAP::gdiv(MCAP::gun(), MCAP::stoi(3));
             return MCAP::gexp(MCAP::gmul(third, MCAP::glog(z, p)), p);
         }},
        {"power 3 complex", true, -3, 3, [](MMMTheader* x) { return MIV_power(x, MCA_new_int(3)); },
         [](MCAT_gen z, long) { return MCAP::gpuigs(z, 3); }},
        {"power -2", false, -5, 5, [](MMMTheader* x) { return MIV_power(x, MCA_new_int(-2)); },
         [](MCAT_gen z, long) { return MCAP::gpuigs(z, -2); }},
    };
    std::mt19937 rng(4911);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Case& c : cases) {
        for (int round = 0; round < 60; ++round) {
            // Cycles through 4, 6 and 12 words. Point boxes come every fourth round, so over
            // twelve rounds each precision meets one.
            prec = round % 3 == 0 ? 4 : (round % 3 == 1 ? 6 : 12);
            const double p = c.lo + (c.hi - c.lo) * unit(rng);
            const double q = c.complex ? -5 + 10 * unit(rng) : 0;
            // Width 0 makes the box a single point. Otherwise the scale is spread logarithmically
            // between 10^-6 and 1.
            const double w = round % 4 == 0 ? 0 : std::pow(10.0, -6 * unit(rng));
            // Subtracting or adding a non-negative amount keeps p inside [l, r] even after
            // rounding. For ln, l can fall below zero although p is positive, so boxes across the
            // singularity are tried too.
            const double l = p - w * unit(rng), r = p + w * unit(rng);
            const double b = c.complex ? q - w * unit(rng) : 0, t = c.complex ? q + w * unit(rng) : 0;
            // x^-2 is unbounded on a box that contains zero, so such rounds are skipped.
            if (c.name == std::string("power -2") && l <= 0 && r >= 0) continue;
            MMMTheader* result = nullptr;
            // errorOf hands back only the error code, so the interval leaves the lambda through
            // result. The assertion after it stops the test before a null result could be used.
            const int code = kxnum::errorOf([&] { result = c.f(box(l, r, b, t)); });
            ASSERT_EQ(code, 0) << c.name << " round " << round << std::setprecision(17) << " box ["
                               << l << ", " << r << "] x [" << b << ", " << t << "]";
            Hold iv(result);
            MCAT_stack_mark mark;
            // Four words beyond the working precision make the reference's rounding error
            // negligible against the width of the computed bounds.
            const long hp = prec + 4;
            MCAT_gen x = MCAP::gtofp(MCAP::dbltor(p), hp);
            if (c.complex) x = MCAP::mkcomplex(x, MCAP::gtofp(MCAP::dbltor(q), hp));
            MCAT_gen v = c.ref(x, hp);
            // The message prints box and point with 17 digits, enough to rebuild the same doubles
            // when a round has to be repeated.
            EXPECT_TRUE(encloses(iv, v))
                << c.name << " round " << round << " prec " << prec << std::setprecision(17)
                << " box [" << l << ", " << r << "] x [" << b << ", " << t << "] point " << p
                << " + " << q << "i -> " << show(iv);
        }
    }
}

// The bounds of the scalar sine enclose the library's sine at a higher
// precision and are at most a few units of the last place apart.
TEST_F(IntervalFuncTest, ScalarSineBoundsAreTightEnclosures) {
    std::mt19937 rng(4917);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        // Lengths include the two header words, so the mantissas have 64, 128, 320 and 1216 bits.
        const int words[] = {4, 6, 12, 40};
        const size_t n = size_t(words[round % 4]);
        prec = int32_t(n);
        MCAT_stack_mark mark;
        // points in (0, pi/2], some of them tiny
        const double scale = round % 10 == 3 ? std::ldexp(1.0, -int(60 * unit(rng))) : 1.0;
        // The offset keeps the point above zero, and the largest value, about 1.570796301, stays
        // just below pi/2.
        const double p = (1e-9 + 1.5707963 * unit(rng)) * scale;
        std::vector<uword> x(n), lo(n), hi(n);
        rd_init_real(x.data(), n);
        MCA_gen_to_image(MCAP::gtofp(MCAP::dbltor(p), long(n)), x.data());
        rd_init_real(lo.data(), n);
        rd_init_real(hi.data(), n);
        MIV_sin_bounds(lo.data(), hi.data(), x.data());
        const long hp = long(n) + 2;
        MCAT_gen v = MCAP::gsin(MCAP::gtofp(MCA_image_to_gen(x.data()), hp), hp);
        MCAT_gen L = MCA_image_to_gen(lo.data()), H = MCA_image_to_gen(hi.data());
        const std::string what = "round " + std::to_string(round) + " words " + std::to_string(n) +
                                 " x " + std::to_string(p);
        ASSERT_TRUE(MCAP::gcmp(L, v) <= 0 && MCAP::gcmp(v, H) <= 0) << what;
        const long width = MCA_gen_exponent(MCAP::gsub(H, L));
        // The width is judged relative to the sine. Of the 32(n - 2) mantissa bits, 16 are allowed
        // as slack: with 4 words the bounds must agree to about 48 bits.
        EXPECT_LT(width, MCA_gen_exponent(v) - (32 * long(n - 2) - 16)) << what;
    }
    // far below one: the term-by-term series
    prec = 6;
    miv_real x, lo, hi;
    copyrs(x.p(), 3);
    // Lowers the exponent field by 2^21, which turns 3 into 3 * 2^-2097152. There x^3/6 lies far
    // below the last mantissa bit, so the upper bound is x itself and the lower one falls strictly
    // below it.
    x.w[1] -= uword(1) << 21;
    MIV_sin_bounds(lo.p(), hi.p(), x.p());
    EXPECT_LT(comparerr(lo.p(), x.p()), 0);
    EXPECT_EQ(comparerr(hi.p(), x.p()), 0);
    // the smallest reals, whose square is no real (the series never ended)
    for (sword sign : {1, -1}) {
        miv_real t, tlo, thi;
        copyrs(t.p(), sign);
        // Keeps the sign byte and replaces the 24-bit exponent field by its minimum.
        t.w[1] = (t.w[1] & 0xff000000u) | RD_EXP_MIN;
        MIV_sin_bounds(tlo.p(), thi.p(), t.p());
        EXPECT_LT(comparerr(tlo.p(), thi.p()), 0) << sign;
        // The bound on the side away from zero is t itself, because |sin t| < |t|. That is the
        // upper bound for positive t and the lower one for negative t.
        EXPECT_EQ(comparerr(sign > 0 ? thi.p() : tlo.p(), t.p()), 0) << sign;
    }
}

TEST_F(IntervalFuncTest, SineShapesAndExactBounds) {
    Hold a(MIV_sin(box(1, 2)));
    // [1, 2] contains pi/2, so the maximum is exactly 1 and must not be rounded outward.
    EXPECT_EQ(kxnum::toDouble(miv_bound(miv_box(a, 0), MIV_RIGHT)), 1.0);
    // Compares pointers: the bound has to be the shared constant cell itself, not merely an equal
    // value.
    EXPECT_EQ(miv_bound(miv_box(a, 0), MIV_RIGHT), MCAC_r_one);
    // 6.3 exceeds 2 pi, about 6.283, so the box spans a whole period and both extremes are exact.
    Hold w(MIV_sin(box(0, 6.3)));
    EXPECT_EQ(kxnum::toDouble(miv_bound(miv_box(w, 0), MIV_LEFT)), -1.0);
    EXPECT_EQ(kxnum::toDouble(miv_bound(miv_box(w, 0), MIV_RIGHT)), 1.0);
    Hold e(MIV_exp(box(0, 0)));
    EXPECT_EQ(miv_cmp(miv_bound(miv_box(e, 0), MIV_LEFT), MCAC_r_one), 0);
    EXPECT_EQ(miv_cmp(miv_bound(miv_box(e, 0), MIV_RIGHT), MCAC_r_one), 0);
    Hold l(MIV_ln(box(0, 1)));
    // Zero as left end gives minus infinity, while the right end ln 1 is exactly zero.
    EXPECT_EQ(miv_sign(miv_bound(miv_box(l, 0), MIV_LEFT)), RD_SIGN_NINF);
    EXPECT_EQ(miv_sign(miv_bound(miv_box(l, 0), MIV_RIGHT)), 0);
    Hold two(MIV_ln(box(-1, 2)));
    // Negative numbers have a logarithm with imaginary part pi and positive ones a real logarithm,
    // so a box across zero splits in two.
    EXPECT_EQ(MMMcounter(two), 2u);
    Hold empty(MIV_ln(box(0, 0)));
    EXPECT_FALSE(MTR_is_cat(empty, DOM_INTERVAL));
    // complex boxes are refused by the real-only functions
    EXPECT_EQ(kxnum::errorOf([] { Hold r(MIV_sin(box(0, 1, 1, 2), "sin")); }), 1005);
    EXPECT_EQ(kxnum::errorOf([] { Hold r(MIV_sinh(box(0, 1, 1, 2), "sinh")); }), 1005);
    EXPECT_EQ(kxnum::errorOf([] { Hold r(MIV_atan(box(0, 1, 1, 2), "arctan")); }), 1005);
}

TEST_F(IntervalFuncTest, DirectedRoutinesAtSpecialPoints) {
    prec = 6;
    Hold pi(MIV_PI());
    // Copies, because the exponent arithmetic below would otherwise change the bounds of a cell
    // that the cache may share.
    std::vector<uword> q_lo(lower(pi), lower(pi) + 6), q_hi(upper(pi), upper(pi) + 6);
    // Taking 2 from the exponent field divides by 4 without touching the mantissa, so the expected
    // bounds of arctan 1 = pi/4 are exact quarters of the pi bounds.
    q_lo[1] -= 2;  // pi_lo / 4
    q_hi[1] -= 2;
    miv_real one, lo, hi;
    copyrs(one.p(), 1);
    MIV_atan_rd(lo.p(), one.p(), -1);
    MIV_atan_rd(hi.p(), one.p(), 1);
    EXPECT_EQ(comparerr(lo.p(), q_lo.data()), 0);
    EXPECT_EQ(comparerr(hi.p(), q_hi.data()), 0);
    miv_real inf;
    rd_set_sign(inf.p(), RD_SIGN_NINF);
    MIV_atan_rd(lo.p(), inf.p(), -1);
    // q_hi held pi_hi / 4, so one step up in the exponent gives pi_hi / 2. Rounding -pi/2 downward
    // raises the magnitude, hence the upper bound of pi with its sign reversed.
    q_hi[1] += 1;  // pi_hi / 2
    rd_set_sign(q_hi.data(), -1);
    EXPECT_EQ(comparerr(lo.p(), q_hi.data()), 0);
    // ln 1 = 0 exactly from above, sin 0 = 0 both ways, exp 0 = 1
    MIV_ln_rd(hi.p(), one.p(), 1);
    EXPECT_EQ(rd_sign(hi.p()), 0);
    miv_real zero;
    MIV_sin_rd(lo.p(), zero.p(), -1);
    EXPECT_EQ(rd_sign(lo.p()), 0);
    MIV_exp(hi.p(), zero.p(), 1);
    EXPECT_EQ(comparerr(hi.p(), one.p()), 0);
    // sin x <= x from above
    miv_real x;
    copyrs(x.p(), 1);
    // Makes x = 2^-20. The sine is smaller than x there, so even the upward result may reach x but
    // not pass it.
    x.w[1] -= 20;
    MIV_sin_rd(hi.p(), x.p(), 1);
    EXPECT_LE(comparerr(hi.p(), x.p()), 0);
}

// Divisors around zero, real and complex: the quotient encloses x / y for
// every nonzero y of the divisor box.
TEST_F(IntervalFuncTest, QuotientsByBoxesAroundZeroEncloseEveryPoint) {
    std::mt19937 rng(4943);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 80; ++round) {
        const bool real = round % 4 == 0;
        // l is at most zero and r at least zero, and the imaginary range is built likewise, so the
        // divisor box contains the origin.
        const double l = -4 * unit(rng), r = 4 * unit(rng);
        const double b = real ? 0 : -4 * unit(rng), t = real ? 0 : 4 * unit(rng);
        const double yr = l + (r - l) * unit(rng), yi = real ? 0 : b + (t - b) * unit(rng);
        // The quotient is undefined at zero, so that point makes no claim on the result.
        if (yr == 0 && yi == 0) continue;
        const double xr = -5 + 10 * unit(rng), xi = -5 + 10 * unit(rng);
        // The dividend is a single point, which leaves the divisor as the only source of width.
        Hold X(box(xr, xr, xi, xi)), Y(box(l, r, b, t));
        Hold q(MIV_divide(X, Y));
        MCAT_stack_mark mark;
        const long hp = prec + 4;
        MCAT_gen x = MCAP::mkcomplex(MCAP::gtofp(MCAP::dbltor(xr), hp), MCAP::gtofp(MCAP::dbltor(xi), hp));
        // Real rounds keep y a real library number, matching the box whose imaginary range is
        // exactly zero.
        MCAT_gen y = real ? MCAP::gtofp(MCAP::dbltor(yr), hp)
                          : MCAP::mkcomplex(MCAP::gtofp(MCAP::dbltor(yr), hp), MCAP::gtofp(MCAP::dbltor(yi), hp));
        EXPECT_TRUE(encloses(q, MCAP::gdiv(x, y)))
            << "round " << round << std::setprecision(17) << " x " << xr << " + " << xi << "i, box ["
            << l << ", " << r << "] x [" << b << ", " << t << "], y " << yr << " + " << yi << "i -> "
            << show(q);
    }
}

// Boxes with small integer bounds, many of them touching the origin with an
// edge or a corner: the argument encloses arg z at every grid point of the
// box, 0 at the origin.
TEST_F(IntervalFuncTest, ArgumentEnclosesEveryGridPointAlsoTheOrigin) {
    const double v[] = {-2, -1, 0, 1, 2};
    for (double l : v)
        for (double r : v)
            for (double b : v)
                for (double t : v) {
                    // Of the 625 combinations this leaves 225 boxes with ordered bounds, segments
                    // and single points among them.
                    if (l > r || b > t) continue;
                    Hold a(MIV_arg(box(l, r, b, t)));
                    // Small integers are exact in a double, so the steps land on both edges: box
                    // [-1, 1] x [0, 2] yields nine points.
                    for (double x = l; x <= r; x += 1)
                        for (double y = b; y <= t; y += 1) {
                            MCAT_stack_mark mark;
                            const long hp = prec + 4;
                            MCAT_gen z = MCAP::mkcomplex(MCAP::gtofp(MCAP::dbltor(x), hp),
                                                         MCAP::gtofp(MCAP::dbltor(y), hp));
                            // The logarithm has no value at the origin, so the expected argument
                            // there is set to 0 by hand.
                            MCAT_gen ref = x == 0 && y == 0 ? MCAP::gzero() : lib_arg(z, hp);
                            // Boxes across the negative real axis are the hard case: -1 + i has
                            // argument 3 pi/4 and -1 - i has -3 pi/4, and the result must enclose
                            // both.
                            EXPECT_TRUE(encloses(a, ref))
                                << "box [" << l << ", " << r << "] x [" << b << ", " << t
                                << "] point " << x << " + " << y << "i -> " << show(a);
                        }
                }
}

}  // namespace
