// Sine and cosine integrals, the incomplete beta function and the
// continued fractions of the incomplete gamma function and erfc, against
// reference values and closed forms at 128 bits.
#include <gtest/gtest.h>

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
    EXPECT_EQ(kxnum::raised([] { MCAP::ibeta(MCAP::stoi(2), MCAP::stoi(3), val("1.5"), kWords); }), 1012);
    EXPECT_EQ(kxnum::raised([] { MCAP::ibeta(MCAP::stoi(0), MCAP::stoi(3), val("0.5"), kWords); }), 1202);
    // Gamma(2, 3) = 4 e^-3; a positive integer a ends the fraction
    expect_close(MCAP::igammacf(kWords, MCAP::stoi(2), val("3.0")),
                 MCAP::gmulsg(4, MCAP::gexp(val("-3.0"), kWords + 2)), "Gamma(2,3)");
    // the continued fraction of erfc against the library's erfc
    for (const char* x : {"2.0", "4.5", "7.5"})
        expect_close(MCAP::erfccf(kWords, val(x)), MCAP::gerfc(val(x), kWords + 2), x);
}

}  // namespace
