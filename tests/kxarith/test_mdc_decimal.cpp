// Decimal text of growable integers and rounding reals to integers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "arith/mdc_decimal.h"
#include "test_mca_support.h"

namespace {

using Words = std::vector<uword>;

std::string text(const uword* x) {
    char* t = mallocedcopyti(x);
    std::string s(t);
    free(t);
    return s;
}

// p / q as a 4-word real rounded with dir.
Words ratio(sword p, sword q, signed char dir) {
    Words a(4), b(4), z(4);
    rd_init_real(a.data(), 4);
    rd_init_real(b.data(), 4);
    rd_init_real(z.data(), 4);
    copyrs(a.data(), p);
    copyrs(b.data(), q);
    rddivrr(z.data(), a.data(), b.data(), dir);
    return z;
}

std::string rounded(const Words& x, signed char dir) {
    uword* z = dynroundir(nullptr, x.data(), dir);
    const std::string s = text(z);
    free(z);
    return s;
}

class DecimalTest : public kxnum::NumberTest {};

TEST_F(DecimalTest, ReadsAndWritesIntegers) {
    const struct {
        const char* in;
        const char* out;  // null: the syntax-error marker
    } cases[] = {
        {"  -123 ", "-123"}, {"+0", "0"}, {"1000000000", "1000000000"}, {"-1", "-1"},
        {"nan", "NAN"}, {" NaN\t", "NAN"}, {"NAM", nullptr}, {"", nullptr}, {"12a", nullptr},
        {"- 1", nullptr}, {"123456789012345678901234567890", "123456789012345678901234567890"},
    };
    for (const auto& c : cases) {
        uword* z = dyncopyit(nullptr, c.in);
        if (c.out)
            EXPECT_EQ(text(z), c.out) << c.in;
        else
            EXPECT_EQ(getparityp(z), DYN_SYNTAX_MARKER_TYPE) << c.in;
        free(z);
    }
}

TEST_F(DecimalTest, IntegerTextRoundTrips) {
    std::mt19937 rng(4804);
    for (int i = 0; i < 200; ++i) {
        std::string digits = rng() % 2 ? "-" : "";
        digits += char('1' + rng() % 9);
        for (size_t n = rng() % 80; n > 0; --n) digits += char('0' + rng() % 10);
        uword* z = dyncopyit(nullptr, digits.c_str());
        EXPECT_EQ(text(z), digits);
        // The library reads the same value.
        Words w(z, z + getparieff(z));
        w[0] = 0x01010000u | getparieff(z);
        EXPECT_TRUE(MCAP::gegal(MCA_image_to_gen(w.data()), MCAP::lisexpr(digits.c_str(), 4))) << digits;
        free(z);
    }
}

TEST_F(DecimalTest, RoundsRealsToIntegers) {
    const struct {
        sword p, q;
        signed char dir;
        const char* out;
    } cases[] = {
        {5, 2, 0, "3"},    {-5, 2, 0, "-3"},  {4999, 10000, 0, "0"}, {1, 10, 1, "1"},
        {1, 10, -1, "0"},  {-1, 10, -1, "-1"}, {-1, 10, 1, "0"},     {7, 2, -1, "3"},
        {-7, 2, -1, "-4"}, {-7, 2, 1, "-3"},  {1, 2, 0, "1"},        {6, 1, 1, "6"},
        {-1000000007, 1, 0, "-1000000007"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rounded(ratio(c.p, c.q, c.dir), c.dir), c.out) << c.p << "/" << c.q << " dir " << int(c.dir);
    Words inf(4);
    rd_init_real(inf.data(), 4);
    rd_set_sign(inf.data(), RD_SIGN_INF);
    EXPECT_EQ(rounded(inf, 0), "NAN");
    // A large exponent gives a long integer: 2^100.
    Words big = ratio(1, 1, 0);
    big[1] = (big[1] & 0xff000000u) | (RD_EXP_BIAS + 100);
    EXPECT_EQ(rounded(big, 1), "1267650600228229401496703205376");
}

TEST(DecimalDigits, LengthsAndDigits) {
    EXPECT_EQ(lentodecdigits(3), 10u);
    EXPECT_EQ(decdigitstolen(10), 4u);
    EXPECT_EQ(lentodecdigits(4), 19u);
}

}  // namespace
