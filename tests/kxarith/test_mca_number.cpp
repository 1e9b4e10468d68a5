// Number cells: building, sharing, normalisation, images, signatures,
// special floats and relocation.
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "store/mcm_compare.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "test_mca_support.h"

using namespace kxnum;

namespace {

// Tests number cells from the outside and down to the 32-bit words of their images. Most tests
// build cells from text or from library numbers, keep them in a Hold, and compare category,
// signature or image bytes. An image starts with a word holding its type in the top byte and its
// length in words in the low 16 bits; fractions and complex numbers follow it with word offsets to
// their two parts. The precision is a shared global, so a test that changes it affects the cells
// built afterwards.
class McaNumber : public NumberTest {};

TEST_F(McaNumber, SmallIntegersComeBackShared) {
    struct Row {
        const char* text;
        MMMTheader** shared;
    };
    const Row rows[] = {{"0", &MCAC_zero}, {"1", &MCAC_one}, {"2", &MCAC_two}, {"-1", &MCAC_one_}};
    for (const Row& r : rows) {
        // Holding the shared cell must add exactly one reference. The count is taken anew in each
        // round, because other holders are free to have references of their own.
        const int32_t before = (*r.shared)->getRef();
        Hold c(num(r.text));
        EXPECT_EQ(c.cell, *r.shared) << r.text;
        EXPECT_EQ((*r.shared)->getRef(), before + 1) << r.text;
    }
    // -2 and 1/2 are fresh cells although shared ones exist.
    Hold m2(num("-2"));
    Hold h(rat(1, 2));
    EXPECT_NE(m2.cell, MCAC_two_);
    EXPECT_TRUE(sameNumber(m2, MCAC_two_));
    EXPECT_NE(h.cell, MCAC_half);
    EXPECT_TRUE(sameNumber(h, MCAC_half));
    EXPECT_EQ(cat(h), DOM_RAT);
}

TEST_F(McaNumber, WordBoundaryDecidesTheIntegerCategory) {
    const struct {
        const char* text;
        int16_t cat;
    } rows[] = {{"2147483647", DOM_INT},      {"-2147483648", DOM_INT},
                {"2147483648", CAT_BIG_INT},  {"-2147483649", CAT_BIG_INT},
                {"123456789012345678901234567890", CAT_BIG_INT}};
    // The limits are those of a signed 32-bit word, so -2147483648 is still a small integer while
    // 2147483648 is not.
    for (const auto& r : rows) {
        Hold c(num(r.text));
        EXPECT_EQ(cat(c), r.cat) << r.text;
    }
    Hold c(num("-2147483648"));
    // Written as a difference because 2147483648 does not fit an int before the minus is applied.
    EXPECT_EQ(MCA_int_value(c), int32_t(-2147483647 - 1));
}

TEST_F(McaNumber, ComplexNumbersAreNormalised) {
    struct Row {
        const char* re;
        const char* im;
        int16_t cat;
        const char* value;  // expected real value, or null
    };
    const Row rows[] = {{"3", "0", DOM_INT, "3"},
                        {"1.5", "0.0", DOM_FLOAT, "1.5"},
                        {"0.0", "0.0", DOM_FLOAT, "0.0"},
                        {"2", "1.0", DOM_COMPLEX, nullptr},
                        {"1", "2", DOM_COMPLEX, nullptr}};
    for (const Row& r : rows) {
        MCAT_gen z = MCAP::mkcomplex(MCAP::lisexpr(r.re, prec), MCAP::lisexpr(r.im, prec));
        // An imaginary part of zero, exact or float, makes the result real: 3 + 0i becomes the
        // integer 3. A float in one part only, as in 2 + 1.0i, leaves the number complex.
        Hold c(MCA_init_cat_pari(z, 1));
        EXPECT_EQ(cat(c), r.cat) << r.re << "+" << r.im << "i";
        if (r.value) {
            Hold v(num(r.value));
            EXPECT_TRUE(sameNumber(c, v)) << r.re;
        }
    }
    // The float zero of 0.0 + 0.0i is the library's float zero.
    Hold z(MCA_init_cat_pari(MCAP::mkcomplex(MCAP::lisexpr("0.0", prec), MCAP::lisexpr("0.0", prec)), 1));
    EXPECT_TRUE(sameNumber(z, MCAC_r_zero));
    // 2 + 1.0i: both parts floats of the current precision; 1 + 2i stays exact.
    Hold f(MCA_init_cat_pari(MCAP::mkcomplex(MCAP::stoi(2), MCAP::lisexpr("1.0", prec)), 1));
    // img[1] and img[2] are offsets from the start of the image, so img[img[1]] is the first word
    // of the real part. Its top byte is 2 for a float and 1 for an integer.
    const uint32_t* img = MCA_cat_image(f);
    EXPECT_EQ(img[img[1]] >> 24, 2u);
    EXPECT_EQ(img[img[1]] & 0xffffu, uint32_t(prec));
    EXPECT_EQ(img[img[2]] & 0xffffu, uint32_t(prec));
    Hold e(cplx("1", "2"));
    const uint32_t* ei = MCA_cat_image(e);
    EXPECT_EQ(ei[ei[1]] >> 24, 1u);
    EXPECT_EQ(ei[ei[2]] >> 24, 1u);
}

TEST_F(McaNumber, SignaturesFollowTheImage) {
    Hold zero(num("0"));
    Hold seven(num("7")), mseven(num("-7"));
    Hold third(rat(1, 3));
    auto body = [](MMMTheader* c) { return (*MMMgetPtrAdr(c, 0))->getSig(); };
    EXPECT_EQ(body(zero), 0u);
    EXPECT_EQ(body(MCAC_r_zero), 0u);
    EXPECT_EQ(body(MCAC_rd_inf), 1u);
    EXPECT_EQ(body(MCAC_rd_ninf), 2u);
    EXPECT_EQ(body(MCAC_rd_nan), 3u);
    // The sign does not enter the signature, so equal signatures do not prove equal numbers.
    EXPECT_EQ(body(seven), body(mseven));
    EXPECT_EQ(seven->getSig(), mseven->getSig());
    // Numerator 1 plus denominator 3 plus 4 shifted up by 24 bits, the 4 being the type a fraction
    // has in its image.
    EXPECT_EQ(body(third), 1u + 3u + 0x04000000u);
    // The cell signature comes from the signature table over the body.
    const uint32_t before = third->getSig();
    // Computing the signature again must reproduce what the constructor stored.
    MSG_sig(third);
    EXPECT_EQ(third->getSig(), before);
}

// Three ways to get at the value differ in what they refuse: the plain one refuses all three
// special floats, the rd one accepts them, and the nn one accepts the infinities but not the NaN.
TEST_F(McaNumber, SpecialFloatsAndTheirAccessors) {
    for (MMMTheader* s : {MCAC_rd_inf, MCAC_rd_ninf, MCAC_rd_nan}) {
        EXPECT_EQ(errorOf([s] { MCA_cat_to_pari(s); }), 1005);
        EXPECT_EQ(errorOf([s] { MCA_cat_to_pari_rd(s); }), 0);
        EXPECT_FALSE(MCA_isfinite(MCA_cat_image(s)));
        EXPECT_EQ(words(s), long(prec));
    }
    EXPECT_NE(gMessages.find("[non-rd-function]"), std::string::npos) << gMessages;
    EXPECT_EQ(errorOf([] { MCA_cat_to_pari_nn(MCAC_rd_inf); }), 0);
    EXPECT_EQ(errorOf([] { MCA_cat_to_pari_nn(MCAC_rd_ninf); }), 0);
    // Emptied so that the next search can only find the message of the call that follows.
    gMessages.clear();
    EXPECT_EQ(errorOf([] { MCA_cat_to_pari_nn(MCAC_rd_nan); }), 1005);
    EXPECT_NE(gMessages.find("[comparison operator]"), std::string::npos) << gMessages;

    // The sign -2 marks the NaN. It is below zero, so code that asks for a negative number has to
    // compare with -1, as the checks of MCA_is_neg below show.
    EXPECT_EQ(MCA_get_sign(MCA_cat_image(MCAC_rd_nan)), -2);
    EXPECT_EQ(MCA_get_sign(MCA_cat_image(MCAC_rd_inf)), 1);
    EXPECT_EQ(MCA_get_sign(MCA_cat_image(MCAC_rd_ninf)), -1);
    EXPECT_TRUE(MCA_is_neg(MCAC_rd_ninf));
    EXPECT_FALSE(MCA_is_neg(MCAC_rd_nan));
    Hold mhalf(rat(-1, 2));
    EXPECT_TRUE(MCA_is_neg(mhalf));
    EXPECT_FALSE(MCA_is_neg(MCAC_ci));

    // Infinities order around every ordinary number.
    Hold big(num("1.0e300000"));
    // The comparison takes the bodies, not the cells; the other number is huge but finite.
    EXPECT_GT(MCM_compare_intern(*MMMgetPtrAdr(MCAC_rd_inf, 0), *MMMgetPtrAdr(big.cell, 0)), 0);

    // A complex number with an RD_INF part is not finite.
    const uint32_t* inf = MCA_cat_image(MCAC_rd_inf);
    // The length of the infinity in words, which depends on the precision it was built with.
    const size_t n = inf[0] & 0xffffu;
    // Three words for the complex head, three for the integer 1 as real part, then n for the
    // infinity. The offsets 3 and 6 set below follow from this layout.
    std::vector<uint32_t> img(3 + 3 + n);
    img[0] = (6u << 24) | (1u << 16) | 3u;
    img[1] = 3;
    img[2] = 6;
    const uint32_t one[3] = {(1u << 24) | (1u << 16) | 3u, (1u << 24) | 3u, 1u};
    std::memcpy(&img[3], one, sizeof one);
    std::memcpy(&img[6], inf, 4 * n);
    Hold c(MCA_init_cat_image(img.data(), img.size()));
    // The finiteness test has to look into the parts, since the complex number itself is of an
    // ordinary type.
    EXPECT_FALSE(MCA_isfinite(MCA_cat_image(c)));
    EXPECT_EQ(errorOf([&c] { MCA_cat_to_pari(c); }), 0) << "only a special float itself is refused";
}

TEST_F(McaNumber, MovedBodiesAreRelocatedOnce) {
    // A rational and a complex of rationals whose offsets were made for a
    // body three words further on.
    Hold q(rat(-22, 7));
    Hold z(MCA_init_cat_pari(MCAP::mkcomplex(MCAP::gdiv(MCAP::stoi(1), MCAP::stoi(3)),
                                             MCAP::gdiv(MCAP::stoi(-5), MCAP::stoi(4))),
                             1));
    for (MMMTheader* c : {q.cell, z.cell}) {
        MMMTheader* body = *MMMgetPtrAdr(c, 0);
        uint32_t* img = reinterpret_cast<uint32_t*>(body->getMem());
        // Kept before the offsets are changed, as the model for the repaired image. getSize()
        // counts bytes, hence the division by 4.
        std::vector<uint32_t> orig(img, img + body->getSize() / 4);
        // Offsets as they were at the old place, five words further on.
        if ((img[0] >> 24) == 6)
            for (int k = 1; k <= 2; ++k) {
                // The inner offsets are changed first, while img[k] still leads to the part. Once
                // the outer offsets are moved by 5, the same expression would point five words too
                // far.
                uint32_t* part = img + img[k];
                if ((part[0] >> 24) == 4) part[1] += 5, part[2] += 5;
            }
        img[1] += 5;
        img[2] += 5;
        Hold expect(MCA_init_cat_image(orig.data(), orig.size()));
        MCAT_stack_mark mark;
        // This access finds the wrong offsets and corrects them in the body itself, which the next
        // check confirms word by word.
        EXPECT_TRUE(MCAP::gegal(MCA_cat_to_pari(c), MCA_cat_to_pari(expect)));
        EXPECT_TRUE(std::equal(orig.begin(), orig.end(), img)) << "relocated in place";
        // If the correction were applied again, the offsets would be wrong in the other direction.
        MCA_cat_to_pari_rd(c);
        EXPECT_TRUE(std::equal(orig.begin(), orig.end(), img)) << "second access changes nothing";
    }
}

TEST_F(McaNumber, ImagesRoundTripThroughTheLibrary) {
    const char* texts[] = {"0",
                           "-1",
                           "4294967296",
                           "-18446744073709551617",
                           "340282366920938463463374607431768211457",
                           "3.25",
                           "-0.001",
                           "1.0e-1000",
                           "6.02214076e23"};
    for (const char* t : texts) {
        Hold a(num(t));
        MCAT_stack_mark mark;
        // The way is text, cell, library number, second cell; both cells must agree in each byte
        // and in the signature.
        Hold b(MCA_make_cat_pari(MCA_cat_to_pari(a), 0));
        EXPECT_EQ(a->getSig(), b->getSig()) << t;
        const MMMTheader* ba = *MMMgetPtrAdr(a.cell, 0);
        const MMMTheader* bb = *MMMgetPtrAdr(b.cell, 0);
        // Stops the test on a difference, because the comparison below reads the same number of
        // bytes from both bodies.
        ASSERT_EQ(ba->getSize(), bb->getSize()) << t;
        EXPECT_EQ(std::memcmp(ba->getMem(), bb->getMem(), ba->getSize()), 0) << t;
    }
    // An odd precision keeps its 32-bit length although the library works
    // in 64-bit words.
    MCA_set_digits(18);
    // Five words are two of head and three of mantissa, an odd number that does not fill whole
    // 64-bit words.
    ASSERT_EQ(prec, 5);
    Hold third(MCA_float(MCAC_half));
    EXPECT_EQ(words(third), 5);
    Hold pi(MCA_init_cat_pari(MCAP::mppi(prec), 1));
    EXPECT_EQ(words(pi), 5);
    EXPECT_EQ(MCA_cat_image(pi)[2], 0xC90FDAA2u);
    // The third mantissa word of pi is C4C6628B and the next would begin with a set bit, so it
    // goes up by one.
    EXPECT_EQ(MCA_cat_image(pi)[4], 0xC4C6628Cu) << "rounded, not cut";
}

// Same category and the same image in the body.
bool sameImage(MMMTheader* a, MMMTheader* b) {
    const MMMTheader* x = *MMMgetPtrAdr(a, 0);
    const MMMTheader* y = *MMMgetPtrAdr(b, 0);
    // The sizes are compared before the bytes, so memcmp does not read past the shorter body.
    return cat(a) == cat(b) && x->getSize() == y->getSize() &&
           std::memcmp(x->getMem(), y->getMem(), x->getSize()) == 0;
}

TEST_F(McaNumber, TheLibraryStartsOnFirstUse) {
    // Start-up builds the shared cells and reads integers without it; its
    // start gives the stack a new generation.
    const unsigned long before = MCA_stack_generation();
    // These four must come before the 1.5 below: an integer, a zero with a dot, a negated fraction
    // and a float made from an integer. Once the library has started, an unchanged generation
    // would no longer prove anything.
    Hold a(MCA_read_number("123456789012345678", prec));
    Hold b(MCA_read_number("0.000", prec));
    Hold c(MCA_negate_rational(MCAC_half));
    Hold f(MCA_new_float_int64(1000000));
    EXPECT_EQ(MCA_stack_generation(), before);
    // A float that is not zero is the first number here to need the library.
    Hold d(MCA_read_number("1.5", prec));
    EXPECT_NE(MCA_stack_generation(), before);
    EXPECT_EQ(toDouble(d), 1.5);
}

TEST_F(McaNumber, SharedCellsHoldTheLibrarysImages) {
    const struct {
        MMMTheader** cell;
        // A function rather than a value, so that the library number is made inside the stack mark
        // of its own round.
        std::function<MCAT_gen()> gen;
        const char* name;
    } rows[] = {
        {&MCAC_zero, [] { return MCAP::gzero(); }, "0"},
        {&MCAC_one, [] { return MCAP::gun(); }, "1"},
        {&MCAC_one_, [] { return MCAP::gneg(MCAP::gun()); }, "-1"},
        {&MCAC_two, [] { return MCAP::gdeux(); }, "2"},
        {&MCAC_two_, [] { return MCAP::gneg(MCAP::gdeux()); }, "-2"},
        {&MCAC_half, [] { return MCAP::ghalf(); }, "1/2"},
        {&MCAC_half_, [] { return MCAP::gneg(MCAP::ghalf()); }, "-1/2"},
        {&MCAC_ci, [] { return MCAP::gi(); }, "I"},
        {&MCAC_r_one, [] { return MCAP::gunr(); }, "1.0"},
        {&MCAC_r_zero, [] { return MCAP::gzeror(); }, "0.0"},
    };
    for (const auto& r : rows) {
        MCAT_stack_mark mark;
        Hold lib(MCA_make_cat_pari(r.gen(), 0));
        EXPECT_TRUE(sameImage(*r.cell, lib)) << r.name;
    }
}

TEST_F(McaNumber, NumbersBuiltWithoutTheLibraryMatchItsImages) {
    // A fixed seed, so that a failure comes back with the same numbers.
    std::mt19937_64 rng(20261216);
    const int32_t saved = prec;
    const auto libraryNumber = [](const std::string& text, long p) {
        // The library number is needed only until the cell has been built from it.
        MCAT_stack_mark mark;
        return MCA_init_cat_pari(MCAP::lisexpr(text.c_str(), p), 1);
    };
    for (int32_t p : {3, 4, 5, 6, 9, 14}) {
        // The global is set because MCA_new_float_int64 and MCA_float take no precision. The
        // checks in this loop do not leave the test on failure, so the old value is put back at
        // the end.
        prec = p;
        std::vector<int64_t> values = {0, 1, -1, 2, 1000000, INT64_MAX, INT64_MIN, INT64_MIN + 1};
        for (int k = 0; k < 200; ++k) {
            // The shift by 0 to 63 bits spreads the values over all lengths; without it nearly all
            // would be close to 64 bits long.
            const int64_t v = int64_t(rng() >> (rng() % 64));
            values.push_back(rng() & 1 ? -v : v);
        }
        for (int64_t v : values) {
            // With three words only one is mantissa, so long values are rounded, and both ways
            // have to round alike.
            Hold fast(MCA_new_float_int64(v));
            Hold exact(MCA_new_int128(v));
            Hold lib(MCA_float(exact));
            EXPECT_TRUE(sameImage(fast, lib)) << "float " << v << " at " << p;
        }
        for (int k = 0; k < 200; ++k) {
            // Integers of 1 to 22 digits, some with leading zeros; zeros
            // written with a dot.
            std::string text(rng() % 4 == 0 ? rng() % 3 + 1 : 0, '0');
            const size_t n = rng() % 22 + 1;
            for (size_t i = 0; i < n; ++i) text += char('0' + rng() % 10);
            // Each fifth text is replaced by a zero such as 00.000, whose number of digits must
            // not change the image.
            if (k % 5 == 0) text = std::string(rng() % 3 + 1, '0') + "." + std::string(rng() % 4 + 1, '0');
            Hold fast(MCA_read_number(text.c_str(), p));
            Hold lib(libraryNumber(text, p));
            EXPECT_TRUE(sameImage(fast, lib)) << text << " at " << p;
        }
    }
    prec = saved;
    for (int k = 0; k < 300; ++k) {
        const long n = long(rng() % 2000000) - 1000000, d = long(rng() % 100000) + 1;
        if (n == 0) continue;
        Hold q(rat(n, d));
        Hold neg(MCA_negate_rational(q));
        // A quotient such as 6/3 is reduced to an integer. MCA_negate_rational then answers with
        // null, and there is nothing left to compare.
        if (cat(q) != DOM_RAT) {
            EXPECT_EQ(neg.cell, nullptr) << n << "/" << d << " is no fraction";
            continue;
        }
        MCAT_stack_mark mark;
        Hold lib(MCA_init_cat_pari(MCAP::gneg(MCA_cat_to_pari(q)), 1));
        ASSERT_NE(neg.cell, nullptr);
        EXPECT_TRUE(sameImage(neg, lib)) << "-(" << n << "/" << d << ")";
    }
}

TEST_F(McaNumber, EqualityAndOrderUseTheValues) {
    Hold a(num("1.5")), b(rat(3, 2)), c(num("1.5"));
    // Has to stand between the two readings of 1.5, so that the floats differ in length.
    MCA_set_digits(40);
    Hold d(num("1.5"));
    EXPECT_TRUE(MCM_equal_intern(c, d)) << "floats of different lengths";
    Hold big1(num("99999999999999999999")), big2(num("99999999999999999999"));
    EXPECT_TRUE(MCM_equal_intern(big1, big2));
    Hold z1(cplx("1", "2")), z2(cplx("1", "3"));
    auto bodyCmp = [](MMMTheader* x, MMMTheader* y) {
        return MCA_body_compare(*MMMgetPtrAdr(x, 0), *MMMgetPtrAdr(y, 0));
    };
    // The real parts are equal, so the imaginary parts 2 and 3 decide.
    EXPECT_LT(bodyCmp(z1, z2), 0);
    EXPECT_GT(bodyCmp(big1, a), 0);
    // Zero means equal in value: the float 1.5 and the fraction 3/2 have different images.
    EXPECT_EQ(bodyCmp(a, b), 0);
}

TEST_F(McaNumber, TooLongImagesRaiseTheOverflowErrorAndTheKernelGoesOn) {
    // 2^(32 * 40000) needs 40001 words; its square would need 80001.
    Hold x(MCA_init_cat_pari(MCAP::gshift(MCAP::gun(), 32 * 40000), 1));
    EXPECT_EQ(cat(x), CAT_BIG_INT);
    // The square needs more words than the 65535 that the 16-bit length can express. MMMfree is
    // reached only if no error is raised.
    EXPECT_EQ(errorOf([&x] { MMMfree(MCA_calc_gen(x, x, nullptr, MCA_OP_MUL)); }), 17);
    MCA_reset_avma();
    EXPECT_EQ(errorOf([] { MCAP::mpfact(1000000); }), 17);
    // 2^10000000 has 10000001 bits, which is 312501 words.
    EXPECT_EQ(errorOf([] { MCAP::gpui(MCAP::gdeux(), MCAP::stoi(10000000), prec); }), 17);
    Hold two(num("2")), three(num("3"));
    // A small product after the errors shows that calculation still works.
    Hold six(MCA_calc_gen(two, three, nullptr, MCA_OP_MUL));
    EXPECT_EQ(MCA_int_value(six), 6);
}

TEST_F(McaNumber, MalformedImagesAreRefused) {
    const uint32_t shortInt[2] = {(1u << 24) | 5u, (1u << 24) | 5u};
    // The head claims five words but only two are given.
    EXPECT_FALSE(MCA_image_valid(shortInt, 2));
    const uint32_t badFrac[3] = {(4u << 24) | 3u, 3u, 900u};
    // The second offset, 900, lies far outside the three words of the image.
    EXPECT_FALSE(MCA_image_valid(badFrac, 3));
    const uint32_t poly[3] = {(10u << 24) | 3u, 0u, 0u};
    // Type 10 is none of the number types an image may have.
    EXPECT_FALSE(MCA_image_valid(poly, 3));
    EXPECT_EQ(errorOf([&] { MCA_init_cat_image(badFrac, 3); }), 1005);
    // A category cell that is no number.
    MMMTheader* s = MTR_new_cat_string("7");
    // The text looks like a number, but the category of the cell decides.
    EXPECT_EQ(errorOf([s] { MCA_cat_to_pari(s); }), 1005);
    MMMfree(s);
}

}  // namespace
