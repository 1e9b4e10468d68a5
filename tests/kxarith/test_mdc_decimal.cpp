// Decimal text of growable integers and rounding reals to integers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "arith/mdc_decimal.h"
#include "arith/mrd_power.h"
#include "test_mca_support.h"

namespace {

using Words = std::vector<uword>;

// A random "-" or nothing, a leading digit from lowest to 9, then fewer
// than more further digits.
std::string signedDigits(std::mt19937& rng, char lowest, size_t more) {
    // The range '9' - lowest + 1 follows from lowest: '1' gives 9 possible leading digits, '0'
    // gives 10. With more = 80 the number has 1 to 80 digits.
    std::string s = rng() % 2 ? "-" : "";
    s += char(lowest + rng() % unsigned('9' - lowest + 1));
    for (size_t n = rng() % more; n > 0; --n) s += char('0' + rng() % 10);
    return s;
}

// The caller keeps x; the text from mallocedcopyti is copied into the string before it is freed.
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
    // copyrs takes no direction, so dir acts only in this division.
    rddivrr(z.data(), a.data(), b.data(), dir);
    return z;
}

// The null first argument makes dynroundir hand back a new integer, which is released here with
// free.
std::string rounded(const Words& x, signed char dir) {
    uword* z = dynroundir(nullptr, x.data(), dir);
    const std::string s = text(z);
    free(z);
    return s;
}

// The fixture starts the arithmetic because several tests compare with MCAP values.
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
        // A rejected text still yields an object that must be freed, but it is recognised by its
        // parity field and not turned into text.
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
        // A lowest digit of '1' rules out "-0" and leading zeros, whose text would not come back
        // unchanged.
        const std::string digits = signedDigits(rng, '1', 80);
        uword* z = dyncopyit(nullptr, digits.c_str());
        EXPECT_EQ(text(z), digits);
        // The library reads the same value.
        Words w(z, z + getparieff(z));
        // Only the copy gets a new first word, carrying the effective length in its low bits; z
        // stays as it was allocated for free.
        w[0] = 0x01010000u | getparieff(z);
        EXPECT_TRUE(MCAP::gegal(MCA_image_to_gen(w.data()), MCAP::lisexpr(digits.c_str(), 4))) << digits;
        free(z);
    }
}

// Direction 0 rounds to nearest with ties away from zero (5/2 gives 3, -5/2 gives -3); 1 rounds up
// and -1 down by value, so -7/2 gives -3 and -4. The quotient is formed with the same direction,
// so both roundings push the same way.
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
    // The low 24 bits hold the biased exponent and the top byte is kept. The real was 1, so
    // raising its exponent to 100 makes it exactly 2^100, and rounding up must change nothing.
    big[1] = (big[1] & 0xff000000u) | (RD_EXP_BIAS + 100);
    EXPECT_EQ(rounded(big, 1), "1267650600228229401496703205376");
}

// The two conversions are not inverses: length 3 gives 10 digits, yet 10 digits ask for length 4.
TEST(DecimalDigits, LengthsAndDigits) {
    EXPECT_EQ(lentodecdigits(3), 10u);
    EXPECT_EQ(decdigitstolen(10), 4u);
    EXPECT_EQ(lentodecdigits(4), 19u);
}

}  // namespace

namespace {

// The reader's return code is passed on only if rc is given: 0 for accepted text, 1 for a syntax
// error.
Words realOf(const char* t, signed char dir, int* rc = nullptr) {
    Words z(4);
    rd_init_real(z.data(), 4);
    const int r = rdcopyrt(z.data(), t, dir);
    if (rc) *rc = r;
    return z;
}

TEST_F(DecimalTest, ReadRealsEncloseTheExactValue) {
    std::mt19937 rng(4805);
    for (int i = 0; i < 400; ++i) {
        // Leading zeros are wanted here, so the lowest digit is '0'.
        std::string t = signedDigits(rng, '0', 25);
        if (rng() % 2) {
            t += '.';
            for (size_t n = 1 + rng() % 25; n > 0; --n) t += char('0' + rng() % 10);
        }
        // The exponent runs from -600 to 599.
        if (rng() % 2) t += "e" + std::to_string(int(rng() % 1200) - 600);
        const Words up = realOf(t.c_str(), 1), down = realOf(t.c_str(), -1);
        // The reference is read at 60 words, far finer than the 4-word results whose bounds it
        // checks.
        const MCAT_gen exact = MCAP::lisexpr(t.c_str(), 60);
        EXPECT_GE(MCAP::gcmp(MCA_image_to_gen(up.data()), exact), 0) << t;
        EXPECT_LE(MCAP::gcmp(MCA_image_to_gen(down.data()), exact), 0) << t;
        EXPECT_LE(MCAP::gcmp(MCA_image_to_gen(down.data()), MCA_image_to_gen(up.data())), 0) << t;
    }
}

TEST_F(DecimalTest, ReadRealsEdgeCases) {
    // 0.1 lies between two adjacent reals.
    Words up = realOf("0.1", 1), down = realOf("0.1", -1);
    // One step up from the lower bound must give the upper one word for word, which shows that the
    // enclosure is as tight as 4 words allow.
    rddecinc(down.data(), 1, 1);
    EXPECT_EQ(up, down);
    // Rounding follows the value, not the magnitude: -0.1 rounded up is the negative of 0.1
    // rounded down.
    EXPECT_EQ(realOf("-0.1", 1), [] {
        Words w = realOf("0.1", -1);
        rd_set_sign(w.data(), -1);
        return w;
    }());
    int rc = -1;
    EXPECT_EQ(rd_sign(realOf(" rd_ninf ", 1, &rc).data()), RD_SIGN_NINF);
    EXPECT_EQ(rc, 0);
    // Malformed text sets the code to 1 and also leaves a NaN in the result; a digit is required
    // before the point, and no blank may follow the "e".
    for (const char* bad : {"RD_INFX", "RD_NAM", "1e 5", ".5", "", "1.5x", "1eNAN", "--1"}) {
        EXPECT_EQ(rd_sign(realOf(bad, 1, &rc).data()), RD_SIGN_NAN) << bad;
        EXPECT_EQ(rc, 1) << bad;
    }
    // An exponent out of range is no syntax error. Downward the tiny value becomes 0, upward the
    // smallest positive real; a huge one becomes infinity upward, but a zero mantissa stays 0
    // whatever its exponent.
    EXPECT_EQ(rd_sign(realOf("1e-99999999999", -1, &rc).data()), 0);
    EXPECT_EQ(rc, 0);
    Words tiny = realOf("1e-99999999999", 1);
    Words minpos(4);
    rd_init_real(minpos.data(), 4);
    setminpos(minpos.data());
    EXPECT_EQ(tiny, minpos);
    EXPECT_EQ(rd_sign(realOf("0e99999999999", 1).data()), 0);
    EXPECT_EQ(rd_sign(realOf("7e99999999999", 1).data()), RD_SIGN_INF);
    // Powers of ten enclose and 10^0 is exact.
    Words p(4), q(4);
    rd_init_real(p.data(), 4);
    rd_init_real(q.data(), 4);
    rdpowerof10(p.data(), 0, 1);
    EXPECT_EQ(p, ratio(1, 1, 0));
    // Only enclosure is checked for these powers, not that the two bounds are adjacent.
    for (sword n : {-1, -7, -9, 1, 8, 17, 100, -300, 1000}) {
        rdpowerof10(p.data(), n, 1);
        rdpowerof10(q.data(), n, -1);
        const MCAT_gen exact = MCAP::lisexpr(("1e" + std::to_string(n)).c_str(), 60);
        EXPECT_GE(MCAP::gcmp(MCA_image_to_gen(p.data()), exact), 0) << n;
        EXPECT_LE(MCAP::gcmp(MCA_image_to_gen(q.data()), exact), 0) << n;
    }
}

}  // namespace

namespace {

std::string printed(const Words& x, int n, int mode, signed char dir) {
    char* t = mallocedroundtr(x.data(), n, mode, dir);
    std::string s(t);
    free(t);
    return s;
}

// Mode 0 writes an exponent and n significant digits. Mode 1 writes plain notation with n digits
// in all, a leading zero included: 1/3 with n = 5 gives 0.3333. Mode 2 writes n digits after the
// point. Rounding 99.99 up to 3 digits carries into a new place, giving "100." or "1.00e2". Zero
// in mode 0 is "0.0" whatever n asks.
TEST_F(DecimalTest, WritesRealsWithDirection) {
    const struct {
        sword p, q;
        int n, mode;
        signed char dir;
        const char* out;
    } cases[] = {
        {1, 3, 5, 0, -1, "3.3333e-1"}, {1, 3, 5, 0, 1, "3.3334e-1"}, {1, 3, 5, 1, -1, "0.3333"},
        {1, 3, 5, 1, 1, "0.3334"},     {-1, 3, 5, 1, -1, "-0.3334"}, {5, 2, 0, 2, 0, "3."},
        {0, 1, 2, 2, 0, "0.00"},       {5, 2, 3, 2, 0, "2.500"},     {1, 8, 2, 0, -1, "1.2e-1"},
        {1, 2, 3, 1, 0, "0.50"},      {9999, 100, 3, 1, 1, "100."}, {9999, 100, 3, 0, 1, "1.00e2"},
        {0, 1, 5, 0, 0, "0.0"},        {-7, 1, 4, 1, 0, "-7.000"},   {123456789, 1, 4, 0, 0, "1.235e8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printed(ratio(c.p, c.q, c.dir), c.n, c.mode, c.dir), c.out)
            << c.p << "/" << c.q << " n " << c.n << " mode " << c.mode << " dir " << int(c.dir);
    // The smallest positive real prints without help from the library.
    Words tiny(4);
    rd_init_real(tiny.data(), 4);
    setminpos(tiny.data());
    const std::string t = printed(tiny, 5, 0, 1);
    EXPECT_EQ(t, "1.8760e-2525222");
}

TEST_F(DecimalTest, WrittenRealsReadBackAsBounds) {
    std::mt19937 rng(4806);
    for (int i = 0; i < 300; ++i) {
        // The added 1 keeps the divisor from being zero.
        const sword p = sword(rng()), q = sword(rng() % 100000 + 1);
        const Words x = ratio(p, q, 0);
        const int n = int(rng() % 25);
        // Each bound draws its own mode, 0 or 1, and n may be 0: the direction must hold however
        // few digits are written.
        const std::string up = printed(x, n, int(rng() % 2), 1), down = printed(x, n, int(rng() % 2), -1);
        // The bounds are held against the stored real x, not p/q, so the rounding done in ratio
        // does not matter.
        const MCAT_gen gx = MCA_image_to_gen(x.data());
        EXPECT_GE(MCAP::gcmp(MCAP::lisexpr(up.c_str(), 60), gx), 0) << p << "/" << q << " " << up;
        EXPECT_LE(MCAP::gcmp(MCAP::lisexpr(down.c_str(), 60), gx), 0) << p << "/" << q << " " << down;
    }
}

}  // namespace
