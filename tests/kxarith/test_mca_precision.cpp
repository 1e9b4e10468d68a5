// DIGITS and prec, precision changes and float conversion, the cached
// constants, Catalan's constant and the float generator.
#include <cmath>
#include <random>

#include "arith/mca_pi.h"
#include "store/mcm_compare.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "test_mca_support.h"

using namespace kxnum;

namespace {

// Checks how the decimal digit setting becomes a word count in prec, and how floats, cached
// constants and random floats follow it. Tests change the precision with MCA_set_digits and then
// look at the word count of what is produced, starting from a default of four words. Constants are
// passed back into their recompute functions, where nullptr means that the given value is long
// enough. The random tests compare calls on the global seed with calls that carry their own seed.
class McaPrecision : public NumberTest {};

TEST_F(McaPrecision, DigitsGiveWords) {
    const struct {
        int32_t digits, words;
    } rows[] = {{0, 3},   {1, 3},   {7, 3},    {8, 4},    {10, 4},  {17, 4},
                {18, 5},  {26, 5},  {27, 6},   {36, 6},   {50, 8},  {100, 13},
                {1000, 107}};
    for (const auto& r : rows) {
        MCA_set_digits(r.digits);
        EXPECT_EQ(prec, r.words) << r.digits;
        EXPECT_EQ(MCAV_DEC_DIGITS, r.digits);
    }
}

TEST_F(McaPrecision, SetPrecAndConvert2float) {
    MCA_set_digits(70);
    ASSERT_EQ(prec, 10);
    Hold longF(MCA_float(MCAC_one));
    EXPECT_EQ(words(longF), 10);
    MCA_set_digits(10);
    MCAT_stack_mark mark;
    MCAT_gen x = MCA_cat_to_pari(longF);
    // Converting something that is already a float leaves its ten words alone, although prec is
    // now 4; only MCA_set_prec cuts it down.
    EXPECT_EQ(MCA_gen_real_words(MCA_convert2float(x)), 10);
    EXPECT_EQ(MCA_gen_real_words(MCA_set_prec(x)), 4);
    // 1 + 2.5 i: the exact part stays exact, the float part gets prec words.
    MCA_set_digits(40);
    MCAT_gen z = MCA_set_prec(MCAP::mkcomplex(MCAP::gun(), MCAP::lisexpr("2.5", 4)));
    EXPECT_EQ(MCA_gen_type(MCA_gen_component(z, 1)), MCA_T_INT);
    EXPECT_EQ(MCA_gen_real_words(MCA_gen_component(z, 2)), long(prec));
    // Integers and rationals become floats; MCA_float refuses special floats.
    MCAT_gen q = MCA_convert2float(MCAP::mkfrac(MCAP::gun(), MCAP::stoi(3)));
    EXPECT_EQ(MCA_gen_type(q), MCA_T_REAL);
    EXPECT_EQ(errorOf([] { MCA_float(MCAC_rd_inf); }), 1005);
}

TEST_F(McaPrecision, ConstantsAreRecomputedOnlyForMorePrecision) {
    Hold pi(MCA_recompute_pi(nullptr));
    ASSERT_NE(pi.cell, nullptr);
    EXPECT_NEAR(toDouble(pi), M_PI, 1e-15);
    EXPECT_EQ(MCA_recompute_pi(pi), nullptr) << "same DIGITS: kept";
    MCA_set_digits(30);
    // The ten-digit pi is too short for 30 digits, so a new cell comes back and the old one
    // remains with its holder.
    Hold pi30(MCA_recompute_pi(pi));
    ASSERT_NE(pi30.cell, nullptr);
    EXPECT_EQ(words(pi30), long(prec));
    MCA_set_digits(10);
    EXPECT_EQ(MCA_recompute_pi(pi30), nullptr) << "lower DIGITS keeps the longer value";
    // Without a current value the cached, longer pi comes back.
    Hold again(MCA_recompute_pi(nullptr));
    // Pointer equality shows that the cached cell itself is handed out, still at its 30-digit
    // length although only 10 digits are asked for.
    EXPECT_EQ(again.cell, MCAV_gpi);
    EXPECT_EQ(words(again), words(pi30));
    Hold euler(MCA_recompute_euler(nullptr));
    EXPECT_NEAR(toDouble(euler), 0.57721566490153286, 1e-15);
    EXPECT_EQ(MCA_recompute_euler(euler), nullptr);
}

// The series pi equals the library's pi to the last bit, at odd and even
// word counts (the last half word rounded), at random precisions, and at
// 10^5 digits, where common factors are cancelled several levels deep.
TEST_F(McaPrecision, SeriesPiEqualsTheLibrarysPi) {
    // The word counts are compared too, since two reals of different length can still compare as
    // equal.
    const auto same = [](long p) {
        MCAT_stack_mark mark;
        MCAT_gen ours = MCA_series_pi(p);
        MCAT_gen lib = MCAP::mppi(p);
        return MCA_gen_real_words(ours) == MCA_gen_real_words(lib) && MCAP::gcmp(ours, lib) == 0;
    };
    for (long p : {3L, 4L, 5L, 6L, 13L, 107L, 1001L, 3000L, long(MCA_digits_to_prec(100000))})
        EXPECT_TRUE(same(p)) << "words " << p;
    std::mt19937_64 rng(20261217);
    for (int i = 0; i < 60; ++i) {
        const long p = 3 + long(rng() % 1500);
        ASSERT_TRUE(same(p)) << "words " << p;
    }
}

TEST_F(McaPrecision, CatalanAgreesWithTheLibrary) {
    Hold g(MCA_recompute_catalan(nullptr));
    EXPECT_EQ(words(g), 4);
    EXPECT_NEAR(toDouble(g), 0.9159655942, 5e-11);
    EXPECT_EQ(MCA_recompute_catalan(g), nullptr);
    for (int32_t digits : {18, 100, 300}) {
        MCA_set_digits(digits);
        // g still has the four words of the default setting, so each larger setting must yield a
        // new value.
        Hold c(MCA_recompute_catalan(g));
        ASSERT_NE(c.cell, nullptr);
        EXPECT_EQ(words(c), long(prec));
        MCAT_stack_mark mark;
        // The reference is computed with two extra words, which keeps its own rounding error far
        // below the tolerance. That tolerance is the 32 * (prec - 2) mantissa bits less 4: at 18
        // digits prec is 5, and the difference must be below about 2^-92.
        MCAT_gen diff = MCAP::gsub(MCA_cat_to_pari(c), MCAP::mpcatalan(prec + 2));
        EXPECT_LT(MCA_gen_exponent(diff), -32 * (prec - 2) + 4) << digits;
    }
}

TEST_F(McaPrecision, FrandomRepeatsAfterReset) {
    MMMTheader* call = MTR_new_cat_expr(1);
    *MMMgetPtrAdr(call, 0) = MTR_new_cat_string("frandom");
    MSG_sig(call);
    Hold c(call);
    Hold a1(MCA_eval_frandom(call, 0, 0, nullptr)), a2(MCA_eval_frandom(call, 0, 0, nullptr));
    // The reset puts the seed back to its start, so the next two calls must repeat the first two
    // in order.
    MCA_reset();
    Hold b1(MCA_eval_frandom(call, 0, 0, nullptr)), b2(MCA_eval_frandom(call, 0, 0, nullptr));
    EXPECT_TRUE(MCM_equal_intern(a1, b1));
    EXPECT_TRUE(MCM_equal_intern(a2, b2));
    EXPECT_FALSE(MCM_equal_intern(a1, a2));
    for (MMMTheader* v : {a1.cell, a2.cell}) {
        EXPECT_EQ(cat(v), DOM_FLOAT);
        EXPECT_EQ(words(v), long(prec));
        const double d = toDouble(v);
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
        EXPECT_NE(MCA_cat_image(v)[2] & 0x80000000u, 0u) << "normalised";
    }
}

MMMTheader* call1(MMMTheader* a, MMMTheader* b = nullptr) {
    // The operator takes slot 0, so one argument needs two children and two need three.
    MMMTheader* call = MTR_new_cat_expr(b ? 3 : 2);
    *MMMgetPtrAdr(call, 0) = MTR_new_cat_string("frandom");
    *MMMgetPtrAdr(call, 1) = MMMcopy(a);
    if (b) *MMMgetPtrAdr(call, 2) = MMMcopy(b);
    MSG_sig(call);
    return call;
}

TEST_F(McaPrecision, FrandomWithASeedContinuesItsSequence) {
    Hold zero(num("0"));
    Hold c0(call1(zero));
    Hold r1(MCA_eval_frandom(c0, 0, 0, nullptr));
    ASSERT_TRUE(MTR_is_cat(r1, DOM_LIST));
    ASSERT_EQ(MMMcounter(r1), 2u);
    // This pointer is borrowed from the list r1, which must outlive its use in the second call.
    MMMTheader* seed = *MMMgetPtrAdr(r1.cell, 0);
    EXPECT_TRUE(MTR_is_cat(seed, DOM_INT) || MTR_is_cat(seed, CAT_BIG_INT));
    EXPECT_FALSE(MCA_is_neg(seed));
    // The seed state after the call; a large state comes back as category 1.
    uint32_t state = 0;
    // The direct call starts from state 0, the same seed the built-in was given, and advances
    // state in place. It therefore predicts both parts of the list: the float and the seed for the
    // next call.
    Hold f(MCA_random_float(state));
    EXPECT_TRUE(MCM_equal_intern(f, *MMMgetPtrAdr(r1.cell, 1)));
    Hold expectSeed(MCA_init_cat_pari(MCAP::utoi(state), 1));
    EXPECT_TRUE(MCM_equal_intern(seed, expectSeed));
    // A state of 2^31 or more does not fit a signed word, so it has to be stored as a big integer.
    EXPECT_EQ(cat(seed), state >= 0x80000000u ? CAT_BIG_INT : DOM_INT);
    // Passing the seed continues; the same seed gives the same float.
    Hold c1(call1(seed));
    Hold r2(MCA_eval_frandom(c1, 0, 0, nullptr));
    Hold r3(MCA_eval_frandom(c1, 0, 0, nullptr));
    // state was already advanced once, so this is the second float of the sequence and must match
    // the call that was given the returned seed.
    Hold g(MCA_random_float(state));
    EXPECT_TRUE(MCM_equal_intern(g, *MMMgetPtrAdr(r2.cell, 1)));
    EXPECT_TRUE(MCM_equal_intern(r2, r3));
    EXPECT_EQ(randfloatseed, MCA_RANDFLOAT_START) << "a seeded call leaves the global state";

    Hold half(rat(1, 2)), one(num("1")), two(num("2"));
    Hold bad(call1(half)), many(call1(one, two));
    // A seed must be an integer, so 1/2 raises 1005, while a second argument raises 1004.
    EXPECT_EQ(errorOf([&bad] { MCA_eval_frandom(bad, 0, 0, nullptr); }), 1005);
    EXPECT_EQ(errorOf([&many] { MCA_eval_frandom(many, 0, 0, nullptr); }), 1004);
    EXPECT_NE(gMessages.find("[frandom]"), std::string::npos) << gMessages;
}

}  // namespace
