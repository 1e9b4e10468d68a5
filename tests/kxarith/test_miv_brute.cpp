// Directed decimal text of reals: layout, rounding digit, carries, and
// printed bounds that enclose the value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "arith/miv_brute.h"
#include "arith/mrd_split.h"
#include "test_rd_support.h"
#include "store/mtr_constructors.h"
#include "test_mca_support.h"

namespace {

using namespace MCAP;
using rdtest::Real;
using rdtest::real;

// p / q rounded to nearest-below in a 4-word real.
Real ratio(sword p, sword q, size_t n = 4) {
    // Four words leave two for the mantissa. That holds 1/8 or 246913/2 exactly, which the tie
    // cases need, while 1/3 is cut off.
    Real a = real(n), b = real(n), z = real(n);
    copyrs(a.data(), p);
    copyrs(b.data(), q);
    rddivrr(z.data(), a.data(), b.data(), 0);
    return z;
}

// A positive real with unbiased exponent e and the given mantissa words.
Real make(int64_t e, const std::vector<uword>& m) {
    return rdtest::make(1, e, m);
}

// Copies the returned C string and frees it, so callers have nothing to release. dir is 1 for
// upward, -1 for downward and 0 for nearest.
std::string text(const Real& x, int dir, char fmt, long n, bool keep = false) {
    char* t = MIV_brute_rd_char(x.data(), static_cast<signed char>(dir), fmt, n, keep);
    const std::string s(t);
    free(t);
    return s;
}

using rdtest::exact;

// The exact value of a printed text: [-]digits.digits[e[-]digits].
MCAT_gen value_of(const std::string& t) {
    // Gathers the digits as one integer and tracks the power of ten apart. For -2.50e-3, m is 250,
    // scale goes to -2 and then -5, and the result is -250/10^5.
    MCAT_gen m = gzero();
    long scale = 0;
    bool frac = false;
    size_t i = t[0] == '-' ? 1 : 0;
    for (; i < t.size() && t[i] != 'e'; ++i) {
        if (t[i] == '.') {
            frac = true;
            continue;
        }
        m = gadd(gmulsg(10, m), stoi(t[i] - '0'));
        if (frac) --scale;
    }
    // atol reads the sign of the exponent itself. Without an e the loop ran to the end and scale
    // stays as counted.
    if (i < t.size()) scale += std::atol(t.c_str() + i + 1);
    // The power gets a non-negative exponent and is then multiplied or divided, so the value stays
    // an exact integer or fraction.
    const MCAT_gen p = gpuigs(stoi(10), scale < 0 ? -scale : scale);
    m = scale < 0 ? gdiv(m, p) : gmul(m, p);
    return t[0] == '-' ? gneg(m) : m;
}

class BruteTest : public kxnum::NumberTest {};

TEST_F(BruteTest, LayoutAndRoundingDigit) {
    // Rows pin the exact string. n counts significant digits, so 1/512 at 3 digits is 0.00195.
    // keep retains trailing zeros: 5 at 10 digits prints 5.000000000 with it and 5.0 without.
    // Format g changes to an exponent between 1/512 and 1/1024 and between 1000 and 10000.
    const struct {
        Real x;
        int dir;
        char fmt;
        long n;
        bool keep;
        const char* out;
    } cases[] = {
        {ratio(1, 2), 0, 'g', 3, false, "0.5"},
        {ratio(5, 2), 0, 'g', 3, false, "2.50"},
        {ratio(5, 4), 0, 'g', 3, false, "1.25"},
        {ratio(1, 8), 0, 'g', 2, false, "0.12"},   // an exact tie goes towards zero
        {ratio(-1, 8), 0, 'g', 2, false, "-0.12"},
        {ratio(1, 8), 1, 'g', 2, false, "0.13"},
        {ratio(1, 3), 0, 'g', 10, false, "0.3333333333"},
        {ratio(2, 3), 0, 'g', 10, false, "0.6666666667"},
        {ratio(-1, 3), -1, 'g', 4, false, "-0.3334"},  // magnitude up
        {ratio(-1, 3), 1, 'g', 4, false, "-0.3333"},
        {ratio(5, 1), 0, 'g', 10, true, "5.000000000"},
        {ratio(5, 1), 0, 'g', 10, false, "5.0"},
        {ratio(1, 2), 0, 'g', 4, true, "0.5000"},
        {ratio(9999, 100), 1, 'g', 4, false, "99.99"},
        {ratio(99991, 1000), 1, 'g', 4, false, "100.0"},  // carry through the point
        {ratio(99999, 1000), 0, 'g', 4, false, "100.0"},
        {ratio(-99, 10), -1, 'g', 1, false, "-10.0"},
        {ratio(-249, 250), 0, 'g', 2, false, "-1.0"},  // a new leading digit below one
        {ratio(999, 10000), 0, 'g', 2, false, "0.10"},
        {ratio(96, 100), 0, 'g', 1, false, "1.0"},  // one digit: a fraction digit stays
        {ratio(91, 100), 1, 'g', 1, false, "1.0"},
        {ratio(-96, 100), -1, 'g', 1, false, "-1.0"},
        {ratio(96, 1000), 0, 'g', 1, false, "1.0e-1"},
        {ratio(99999, 10), 0, 'e', 3, false, "1.00e4"},  // nines on the exponent route
        {ratio(123456, 1), 0, 'e', 5, false, "1.2346e5"},
        {ratio(7, 1), 0, 'e', 3, false, "7.0"},  // exponent 0 has no suffix
        {ratio(7, 1), 0, 'e', 3, true, "7.00"},
        {ratio(1, 512), 0, 'g', 3, false, "0.00195"},
        {ratio(1, 1024), 0, 'g', 3, false, "9.77e-4"},
        {ratio(1, 16384), 0, 'g', 3, false, "6.10e-5"},
        {ratio(1000, 1), 0, 'g', 3, false, "1000.0"},
        {ratio(10000, 1), 0, 'g', 3, false, "1.0e4"},
        {ratio(123456, 1), 0, 'f', 3, false, "123456.0"},  // the integer part needs more digits
        {ratio(246913, 2), 0, 'f', 3, false, "123456.0"},  // a tie towards zero
        {ratio(246913, 2), 1, 'f', 3, false, "123457.0"},
        {ratio(-95, 10), 0, 'e', 1, false, "-9.0"},
        {ratio(96, 10), 0, 'e', 1, false, "1.0e1"},
        {ratio(1, 3), 0, 'f', 3, false, "0.333"},
        // Carries across many digits: 1 - 2^-60 and 2^40 - 2^-20.
        {make(-1, {0xffffffffu, 0xfffffff0u}), 0, 'g', 15, false, "1.00000000000000"},
        {make(-1, {0xffffffffu, 0xfffffff0u}), -1, 'g', 15, false, "0.999999999999999"},
        {make(39, {0xffffffffu, 0xfffffff0u}), 0, 'g', 16, false, "1099511627776.000"},
        {make(39, {0xffffffffu, 0xfffffff0u}), -1, 'g', 16, false, "1099511627775.999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.x, c.dir, c.fmt, c.n, c.keep), c.out)
            << c.out << " dir " << c.dir << " fmt " << c.fmt << " n " << c.n;
}

TEST_F(BruteTest, SpecialValuesAndExtremes) {
    // A fresh real is zero, which prints as 0.0 even with upward rounding and the exponent format.
    Real z = real(4);
    EXPECT_EQ(text(z, 1, 'e', 5), "0.0");
    for (auto [s, name] : {std::pair<signed char, const char*>{RD_SIGN_INF, "RD_INF"},
                           {RD_SIGN_NINF, "RD_NINF"},
                           {RD_SIGN_NAN, "RD_NAN"}}) {
        // Only the sign byte changes from one special value to the next, and the text is its name
        // whatever the direction or format.
        rd_set_sign(z.data(), s);
        EXPECT_EQ(text(z, 0, 'g', 10), name);
        EXPECT_EQ(text(z, 1, 'f', 3), name);
    }
    // The smallest and largest magnitudes print without overflowing.
    setminpos(z.data());
    // The two directions differ by one in the tenth digit, so the value lies strictly between
    // these decimals.
    EXPECT_EQ(text(z, 1, 'g', 10), "1.875958165e-2525222");
    EXPECT_EQ(text(z, -1, 'g', 10), "1.875958164e-2525222");
    setmaxneg(z.data());
    // Downward on a negative number raises the magnitude, hence the same digits as the upward text
    // of the positive one.
    EXPECT_EQ(text(z, -1, 'g', 10), "-1.875958165e-2525222");
    setmaxfin(z.data());
    // Only the exponent part is compared, so the leading digits are left open.
    const std::string big = text(z, 1, 'g', 5);
    EXPECT_EQ(big.substr(big.find('e')), "e2525222") << big;
    // Hexadecimal form.
    char* h = MIV_hex_char(ratio(1, 1).data());
    // The hexadecimal mantissa lies below the point: 1 is 0.8 (one half) times 2^1. In the next
    // case -3/4 needs no power of two, and its single mantissa word gives eight digits.
    EXPECT_STREQ(h, "0x0.8000000000000000*2^(0x000001)");
    free(h);
    h = MIV_hex_char(ratio(-3, 4, 3).data());
    EXPECT_STREQ(h, "-0x0.C0000000");
    free(h);
}

// Printed upward and downward texts read back as bounds of the value; the
// nearest text lies between them.
TEST_F(BruteTest, PrintedBoundsEncloseTheValue) {
    std::mt19937 rng(4831);
    const char fmts[] = {'e', 'f', 'g'};
    for (int i = 0; i < 1500; ++i) {
        const MCAT_stack_mark mark;
        // Three to seven words, that is one to five mantissa words after the two header words.
        const size_t len = 3 + rng() % 5;
        Real x = real(len);
        // The remainder becomes an int before 400 is subtracted, otherwise small values would wrap
        // around as unsigned. Unbiased exponents run from -400 to 400.
        x[1] = (uword(rng() % 2 ? 1 : 0xff) << 24) | uword(int64_t(RD_EXP_BIAS) + int(rng() % 801) - 400);
        for (size_t k = 2; k < len; ++k) x[k] = rng();
        // A nonzero real needs the top mantissa bit set.
        x[2] |= 0x80000000u;
        // Tries a mantissa ending in a zero word. The length test protects word 2, which would
        // otherwise lose the top bit just set.
        if (len > 3 && rng() % 4 == 0) x[len - 1] = 0;
        const long n = 1 + long(rng() % 25);
        const char fmt = fmts[rng() % 3];
        const bool keep = rng() % 2;
        const std::string up = text(x, 1, fmt, n, keep), down = text(x, -1, fmt, n, keep),
                          near = text(x, 0, fmt, n, keep);
        // Reading the texts back involves no rounding, so the comparisons below need no tolerance.
        const MCAT_gen v = exact(x), u = value_of(up), d = value_of(down), m = value_of(near);
        EXPECT_GE(gcmp(u, v), 0) << up << " n " << n << " fmt " << fmt;
        EXPECT_LE(gcmp(d, v), 0) << down << " n " << n << " fmt " << fmt;
        EXPECT_GE(gcmp(m, d), 0) << near << " / " << down << " n " << n << " fmt " << fmt;
        EXPECT_LE(gcmp(m, u), 0) << near << " / " << up << " n " << n << " fmt " << fmt;
    }
}

TEST_F(BruteTest, StringCells) {
    const MCAT_stack_mark mark;
    const MCAT_gen g = MCA_image_to_gen(ratio(5, 2).data());
    kxnum::Hold tmp(MIV_brute_rd_tmp(g, 0, 'g', 3, true));
    // The string is built from the cell's own length, so a wrong length fails here as surely as
    // wrong text.
    EXPECT_EQ(std::string(MTR_get_string(tmp), size_t(MTR_string_length(tmp))), "2.50");
    // For format h only the kind of the cell is checked, not its text.
    kxnum::Hold cat(MIV_brute_rd(g, 0, 'h', 3, true));
    EXPECT_EQ(kxnum::cat(cat), DOM_STRING);
}

}  // namespace
