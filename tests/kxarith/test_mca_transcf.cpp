// Sine and cosine integrals, the incomplete beta function and the
// continued fractions of the incomplete gamma function and erfc, against
// reference values and closed forms at 128 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "arith/mca_pari_family.h"
#include "arith/mca_transcf.h"
#include "test_mca_support.h"

namespace {

class TranscfTest : public kxnum::NumberTest {};

constexpr long kWords = 6;  // 128 bits

MCAT_gen val(const char* text) { return MCAP::lisexpr(text, kWords + 2); }

// |x - ref| <= 2^-120 |ref|.
void expect_close(MCAT_gen x, MCAT_gen ref, const char* what) {
    MCAT_gen d = MCAP::gsub(x, ref);
    if (MCAP::gcmp0(d)) return;
    const long e = MCA_gen_exponent(MCAP::gabs(d, kWords + 2));
    EXPECT_LT(e, MCA_gen_exponent(MCAP::gabs(ref, kWords + 2)) - 120) << what;
}

TEST_F(TranscfTest, SineAndCosineIntegralsAgreeWithReferenceValues) {
    MCAT_stack_mark mark;
    // Si(1), Ci(1), Si(100), Ci(100) to 40 digits
    expect_close(MCAP::gsinint(val("1.0"), kWords), val("0.946083070367183014941353313823179657812338"), "Si(1)");
    expect_close(MCAP::gcosint(val("1.0"), kWords), val("0.337403922900968134662646203889150769997578"), "Ci(1)");
    expect_close(MCAP::gsinint(val("100.0"), kWords), val("1.562225466889056293352345138804502677227825"), "Si(100)");
    expect_close(MCAP::gcosint(val("100.0"), kWords), val("-0.005148825142610492144443553905344497850326"), "Ci(100)");
    // past the switch to the asymptotic expansion (|x| >= 2B/3 = 106)
    expect_close(MCAP::gsinint(val("150.0"), kWords), val("1.566166832722520837513584502546791943981856"), "Si(150)");
    // Si is odd and Si(0) = 0
    expect_close(MCAP::gsinint(val("-2.5"), kWords), MCAP::gneg(MCAP::gsinint(val("2.5"), kWords)), "odd");
    EXPECT_TRUE(MCAP::gcmp0(MCAP::gsinint(MCAP::stoi(0), kWords)));
    // Ci(-x) = Ci(x) + i pi
    MCAT_gen c = MCAP::gcosint(val("-1.0"), kWords);
    ASSERT_EQ(MCA_gen_type(c), MCA_T_COMPLEX);
    expect_close(MCA_gen_component(c, 2), MCAP::mppi(kWords), "Im Ci(-1)");
}

TEST_F(TranscfTest, IncompleteBetaAndContinuedFractions) {
    MCAT_stack_mark mark;
    // I_x(2, 3) = 6x^2(1-x)^2 + 4x^3(1-x) + x^4; at 0.3: 0.3483
    expect_close(MCAP::ibeta(MCAP::stoi(2), MCAP::stoi(3), val("0.3"), kWords), val("0.3483"), "I(2,3)");
    expect_close(MCAP::ibeta(val("2.5"), val("2.5"), val("0.5"), kWords), val("0.5"), "symmetric");
    // I_x(a, 1) = x^a on both sides of the switch point
    for (const char* x : {"0.2", "0.9"})
        expect_close(MCAP::ibeta(val("2.5"), MCAP::stoi(1), val(x), kWords),
                     MCAP::gpui(val(x), val("2.5"), kWords + 2), x);
    EXPECT_EQ(kxnum::errorOf([] { MCAP::ibeta(MCAP::stoi(2), MCAP::stoi(3), val("1.5"), kWords); }), 1012);
    EXPECT_EQ(kxnum::errorOf([] { MCAP::ibeta(MCAP::stoi(0), MCAP::stoi(3), val("0.5"), kWords); }), 1202);
    // Gamma(2, 3) = 4 e^-3; a positive integer a ends the fraction
    expect_close(MCAP::igammacf(kWords, MCAP::stoi(2), val("3.0")),
                 MCAP::gmulsg(4, MCAP::gexp(val("-3.0"), kWords + 2)), "Gamma(2,3)");
    // the continued fraction of erfc against the library's erfc
    for (const char* x : {"2.0", "4.5", "7.5"})
        expect_close(MCAP::erfccf(kWords, val(x)), MCAP::lib_erfc(val(x), kWords + 2), x);
}

// |x - ref| <= 2^-118 |ref| for reals and complex numbers; false with a
// message naming the input.
bool close_to(MCAT_gen x, MCAT_gen ref, const std::string& what) {
    MCAT_gen d = MCAP::gsub(x, ref);
    if (MCAP::gcmp0(d)) return true;
    const long e = MCA_gen_exponent(MCAP::gnorm(d)) / 2;
    const long r = MCA_gen_exponent(MCAP::gnorm(ref)) / 2;
    if (e < r - 118) return true;
    ADD_FAILURE() << what << ": error 2^" << e << ", value 2^" << r;
    return false;
}

std::string show(double re, double im) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", re, im);
    return buf;
}

TEST_F(TranscfTest, ErfcOfRealsAndComplexNumbersAgreesWithTheLibrary) {
    MCAT_stack_mark mark;
    MCAT_gen one = MCAP::gerfc(MCAP::stoi(0), kWords);
    EXPECT_EQ(MCA_gen_type(one), MCA_T_REAL);
    EXPECT_TRUE(MCAP::gcmp1(one));
    // the series, the continued fractions (real, complex and on the
    // imaginary axis) and the asymptotic expansion, on both half planes
    const struct {
        const char* re;
        const char* im;
    } points[] = {{"0.5", nullptr},    {"-1.5", nullptr},  {"5.0", nullptr},    {"-7.0", nullptr},
                  {"30.0", nullptr},   {"1.0", "2.0"},     {"-0.5", "0.7"},     {"3.0", "-6.0"},
                  {"0.0", "8.0"},      {"0.0", "-9.0"},    {"0.001", "9.0"},    {"-40.0", "50.0"},
                  {"70.0", "-20.0"},   {"100.0", "100.0"}};
    for (const auto& pt : points) {
        MCAT_gen z = pt.im ? MCAP::mkcomplex(val(pt.re), val(pt.im)) : val(pt.re);
        close_to(MCAP::gerfc(z, kWords), MCAP::lib_erfc(z, kWords + 2),
                 std::string(pt.re) + (pt.im ? std::string(" + i ") + pt.im : ""));
    }
}

TEST_F(TranscfTest, ErfcPropertiesAtRandomPoints) {
    std::mt19937 rng(49);
    std::uniform_real_distribution<double> part(-12.0, 12.0);
    for (int i = 0; i < 200; ++i) {
        MCAT_stack_mark mark;
        // every fifth point close to the imaginary axis
        const double re = part(rng) / (i % 5 == 1 ? 12.0 : 1.0), im = i % 4 == 0 ? 0.0 : part(rng);
        MCAT_gen z = im == 0.0 ? MCAP::dbltor(re) : MCAP::mkcomplex(MCAP::dbltor(re), MCAP::dbltor(im));
        z = MCAP::gtofp(z, kWords);
        const std::string what = show(re, im);
        MCAT_gen e = MCAP::gerfc(z, kWords);
        // the library's value; erfc(z) + erfc(-z) = 2
        if (!close_to(e, MCAP::lib_erfc(MCAP::gtofp(z, kWords + 2), kWords + 2), what + " library")) break;
        MCAT_gen s = MCAP::gadd(e, MCAP::gerfc(MCAP::gneg(z), kWords));
        if (!close_to(s, MCAP::gtofp(MCAP::stoi(2), kWords), what + " reflection")) break;
    }
}

TEST_F(TranscfTest, IncompleteGammaAgreesWithTheLibraryAtRandomPoints) {
    std::mt19937 rng(4949);
    std::uniform_real_distribution<double> ra(-3.5, 40.0), rx(0.0, 80.0);
    for (int i = 0; i < 200; ++i) {
        MCAT_stack_mark mark;
        const double a = ra(rng), x = i % 3 == 0 ? a * rx(rng) / 80.0 + 0.01 : rx(rng);
        if (x <= 0) continue;
        MCAT_gen ga = MCAP::gtofp(MCAP::dbltor(a), kWords + 2), gx = MCAP::gtofp(MCAP::dbltor(x), kWords + 2);
        if (!close_to(MCAP::incgam(ga, gx, kWords), MCAP::lib_incgam(ga, gx, kWords + 2),
                      "Gamma" + show(a, x)))
            break;
    }
    MCAT_stack_mark mark;
    // Gamma(a, 0) = Gamma(a); Gamma(1, x) = e^-x on the series side
    close_to(MCAP::incgam(val("2.5"), MCAP::stoi(0), kWords), MCAP::ggamma(val("2.5"), kWords + 2), "Gamma(2.5,0)");
    close_to(MCAP::incgam(MCAP::stoi(1), val("0.25"), kWords), MCAP::gexp(val("-0.25"), kWords + 2), "Gamma(1,0.25)");
    EXPECT_NE(kxnum::errorOf([] { MCAP::incgam(val("-1.0"), MCAP::stoi(0), kWords); }), 0);
}

// Gamma(a, x) = E1(x) + a c(x) + O(a^2) with |c(x)| < (ln x)^2 / 2 + 1/3 for
// x <= 1: for a tiny a the difference between Gamma(a) and the series
// cancels to that value, which came out as noise (Gamma(1e-80, 1) was about
// 10^10 at 64 bits).
TEST_F(TranscfTest, IncompleteGammaOfATinyAIsCloseToE1) {
    std::mt19937 rng(8080);
    std::uniform_int_distribution<int> decades(5, 400);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0), rx(0.001, 1.0);
    for (int i = 0; i < 150; ++i) {
        MCAT_stack_mark mark;
        char text[64];
        std::snprintf(text, sizeof text, "%.6fE-%d", mantissa(rng), decades(rng));
        const double x = i % 10 == 0 ? 1.0 : rx(rng);
        MCAT_gen a = val(text), gx = MCAP::gtofp(MCAP::dbltor(x), kWords + 2);
        MCAT_gen g = MCAP::incgam(a, gx, kWords);
        MCAT_gen e = MCAP::eint1(gx, kWords + 2);
        const double lx = std::log(x);
        MCAT_gen bound = MCAP::gadd(MCAP::gmul(a, MCAP::dbltor(lx * lx / 2 + 1.0 / 3)),
                                    MCAP::gmul(e, MCAP::real2n(-118, kWords + 2)));
        MCAT_gen d = MCAP::gabs(MCAP::gsub(g, e), kWords + 2);
        if (MCAP::gcmp(d, bound) > 0) {
            ADD_FAILURE() << "Gamma(" << text << ", " << x << "): off E1 by 2^" << MCA_gen_exponent(d);
            break;
        }
    }
}

}  // namespace
