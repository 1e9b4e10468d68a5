// Growable integers and the Karatsuba product, checked against the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "arith/mdy_int.h"
#include "arith/mka_karatsuba.h"
#include "test_mca_support.h"

namespace {

using Words = std::vector<uword>;

// Owns one word block from the dyn functions and gives it back with free. A null p is harmless
// there, so a block whose call raised needs no special care. Two Blocks must not hold the same
// pointer.
struct Block {
    uword* p = nullptr;
    ~Block() { free(p); }
};

// An integer image of sign s and magnitude m (most significant first).
Words image(int s, const Words& m) {
    // Two header words precede the magnitude. image(-1, {7}) gives 0x01010003, 0xFF000003, 7: the
    // length 3 counts the header, and the sign -1 sits in the top byte as 0xFF.
    Words w(m.size() + 2);
    w[0] = 0x01010000u | uword(w.size());
    // An empty magnitude forces sign 0 whatever s says, so zero has a single image. The random
    // operands rely on this, since they may pair sign -1 with no words.
    w[1] = (uword(uint8_t(int8_t(m.empty() ? 0 : s))) << 24) | uword(w.size());
    std::copy(m.begin(), m.end(), w.begin() + 2);
    return w;
}

// The value of a block: its effective words, with the capacity in word 0
// replaced by the effective length.
Words eff(const uword* x) {
    // The low 16 bits of word 1 count the words in use. Spare capacity behind them is left out,
    // which makes blocks of different capacity comparable.
    Words w(x, x + (x[1] & 0xffffu));
    w[0] = 0x01010000u | (x[1] & 0xffffu);
    return w;
}

std::string dump(const Words& w) {
    std::ostringstream o;
    o << std::hex;
    for (uword x : w) o << x << ' ';
    return o.str();
}

// Library image of a library integer.
Words lib(MCAT_gen g) {
    Words w(MCA_gen_image_words(g));
    MCA_gen_to_image(g, w.data());
    return w;
}
MCAT_gen gen(const Words& w) { return MCA_image_to_gen(w.data()); }

// Random magnitude of n words (first word non-zero), or all ones.
Words randomMag(std::mt19937& rng, size_t n, bool ones) {
    Words m(n);
    for (auto& w : m) w = ones ? 0xffffffffu : uword(rng());
    // A leading zero word would make the image longer than the library's image of the same number,
    // and the word for word comparisons would fail.
    if (n && m[0] == 0) m[0] = 1;
    return m;
}

class DynTest : public kxnum::NumberTest {};

TEST_F(DynTest, KaratsubaMatchesSchoolbookAndLibrary) {
    std::mt19937 rng(4801);
    const size_t sizes[][2] = {{35, 35}, {36, 35}, {70, 35}, {35, 200}, {100, 101}, {300, 41}, {257, 513}, {3, 400}};
    for (auto& sz : sizes)
        for (int kind = 0; kind < 3; ++kind) {
            // Kind 0 takes random operands, kind 1 all ones on both sides for the longest carries,
            // and kind 2 random times all ones with a negative x.
            const bool ones = kind == 1;
            Words a = randomMag(rng, sz[0], ones), b = randomMag(rng, sz[1], ones || kind == 2);
            // The raw products keep their full a + b words, a zero top word included, so the
            // comparison covers the whole buffer.
            Words k(a.size() + b.size()), s(a.size() + b.size());
            mult_karatsuba(a.size(), a.data(), b.size(), b.data(), k.data());
            mult_schoolbook(a.size(), a.data(), b.size(), b.data(), s.data());
            ASSERT_EQ(k, s) << "a=" << dump(a) << "\nb=" << dump(b);
            const Words x = image(kind == 2 ? -1 : 1, a), y = image(1, b);
            Words z;
            mulii(z, x.data(), y.data());
            ASSERT_EQ(z, lib(MCAP::gmul(gen(x), gen(y)))) << "a=" << dump(a) << "\nb=" << dump(b);
        }
}

TEST_F(DynTest, ProductBeyondTheLimitRaises17) {
    std::mt19937 rng(4802);
    // The product has at least 65535 magnitude words. With the two header words that exceeds
    // 0xffff, the most the 16-bit length field can hold.
    const Words x = image(1, randomMag(rng, 32768, false));
    const Words y = image(1, randomMag(rng, 32768, false));
    Words z;
    EXPECT_EQ(kxnum::errorOf([&] { mulii(z, x.data(), y.data()); }), 17);
    Block b;
    EXPECT_EQ(kxnum::errorOf([&] { b.p = dynexpandint(nullptr, 0x10000); }), 17);
}

TEST_F(DynTest, ArithmeticMatchesLibrary) {
    std::mt19937 rng(4803);
    for (int round = 0; round < 300; ++round) {
        auto pick = [&] {
            // Zero to five words, so about one operand in six is the number zero.
            const size_t n = rng() % 6;
            return image(rng() % 2 ? 1 : -1, randomMag(rng, n, rng() % 7 == 0));
        };
        const Words x = pick(), y = pick();
        const sword s = sword(rng());
        const std::string in = "x=" + dump(x) + "\ny=" + dump(y) + "\ns=" + std::to_string(s);
        Block sum, diff, prod, q, r, adds, muls;
        sum.p = dynaddsubii(nullptr, x.data(), y.data(), 0);
        diff.p = dynaddsubii(nullptr, x.data(), y.data(), 1);
        prod.p = dynmulii(nullptr, x.data(), y.data());
        adds.p = dynaddis(nullptr, x.data(), s);
        muls.p = dynmulis(nullptr, x.data(), s);
        const MCAT_gen gx = gen(x), gy = gen(y), gs = MCAP::stoi(s);
        EXPECT_EQ(eff(sum.p), lib(MCAP::gadd(gx, gy))) << in;
        EXPECT_EQ(eff(diff.p), lib(MCAP::gsub(gx, gy))) << in;
        EXPECT_EQ(eff(prod.p), lib(MCAP::gmul(gx, gy))) << in;
        EXPECT_EQ(eff(adds.p), lib(MCAP::gadd(gx, gs))) << in;
        EXPECT_EQ(eff(muls.p), lib(MCAP::gmul(gx, gs))) << in;
        // A size of 2 is a bare header, that is y = 0. EdgeCases covers that divisor.
        if (y.size() > 2) {
            dyndivmodii(&q.p, &r.p, x.data(), y.data());
            // q*y + r = x, |r| < |y|, r has x's sign or is zero.
            EXPECT_EQ(lib(MCAP::gadd(MCAP::gmul(gen(eff(q.p)), gy), gen(eff(r.p)))), x) << in;
            Words ay = y, ar = eff(r.p);
            // Replacing the sign byte by 1 while keeping the length turns the copy into its
            // absolute value.
            ay[1] = (ay[1] & 0xffffu) | 0x01000000u;
            // A zero remainder has sign 0, so the sign comparison with x applies only to a nonzero
            // one.
            if (ar.size() > 2) {
                ar[1] = (ar[1] & 0xffffu) | 0x01000000u;
                EXPECT_EQ(compareii(ar.data(), ay.data()), -1) << in;
                EXPECT_EQ(getparisgn(r.p), getparisgn(x.data())) << in;
            }
        }
        // Shifts run from -100 to 99 bits, enough to cross several words and to shift a short
        // operand down to zero.
        const int sh = int(rng() % 200) - 100;
        Block shl;
        shl.p = dynshiftis(nullptr, x.data(), sh);
        // Right shifts truncate the magnitude.
        MCAT_gen expect = MCAP::gshift(gx, sh);
        EXPECT_EQ(eff(shl.p), lib(expect)) << in << "\nshift=" << sh;
        EXPECT_EQ(compareii(x.data(), y.data()), MCAP::gcmp(gx, gy)) << in;
    }
}

TEST_F(DynTest, EdgeCases) {
    Block a, b, c, d;
    a.p = dyncopyis(nullptr, INT32_MIN);
    EXPECT_EQ(eff(a.p), image(-1, {0x80000000u}));
    sword out = 7;
    EXPECT_EQ(copysi(&out, a.p), 0);
    EXPECT_EQ(out, INT32_MIN);
    // 2^31 is one above INT32_MAX, so the copy reports 1 and stores 0.
    const Words big = image(1, {0x80000000u});
    EXPECT_EQ(copysi(&out, big.data()), 1);
    EXPECT_EQ(out, 0);
    const Words ones = image(1, {0xffffffffu});
    b.p = dynaddis(nullptr, ones.data(), 1);
    EXPECT_EQ(eff(b.p), image(1, {1u, 0u}));
    const Words one = image(1, {1u});
    c.p = dynaddis(nullptr, one.data(), -2);
    EXPECT_EQ(eff(c.p), image(-1, {1u}));
    // The destination may be an operand and may move.
    c.p = dynmulii(c.p, c.p, ones.data());
    // c was -1, became -(2^32 - 1), and its square is 2^64 - 2^33 + 1, the words 0xfffffffe and 1.
    c.p = dynmulii(c.p, c.p, c.p);
    EXPECT_EQ(eff(c.p), image(1, {0xfffffffeu, 1u}));
    // Division by zero and NaN operands give NaN.
    const Words zero = image(0, {});
    // Raw pointers, because the NaN quotient serves as an operand below and is freed by hand
    // afterwards.
    uword* q = nullptr;
    uword* r = nullptr;
    dyndivmodii(&q, &r, one.data(), zero.data());
    EXPECT_EQ(int(int8_t(getparisgn(q))), -128);
    EXPECT_EQ(compareii(q, one.data()), -128);
    d.p = dynaddsubii(nullptr, q, one.data(), 0);
    EXPECT_EQ(int(int8_t(getparisgn(d.p))), -128);
    free(q);
    free(r);
    // The division works in place and truncates: -7 by 2 leaves -3 with remainder -1, then -3 by
    // -5 leaves 0 with remainder -3.
    Words m = image(-1, {7u});
    EXPECT_EQ(moddivis(m.data(), 2), -1);
    EXPECT_EQ(eff(m.data()), image(-1, {3u}));
    EXPECT_EQ(moddivis(m.data(), -5), -3);
    EXPECT_EQ(eff(m.data()), image(0, {}));
}

}  // namespace
