// Products by transforms against GMP's, and the library integers' products
// that take them.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arith/mnt_ntt.h"
#include "test_mca_support.h"

using namespace kxnum;

namespace {

using Limbs = std::vector<uint64_t>;

Limbs gmp_product(const Limbs& a, const Limbs& b) {
    Limbs r(a.size() + b.size());
    const Limbs& x = a.size() >= b.size() ? a : b;
    const Limbs& y = a.size() >= b.size() ? b : a;
    if (&x == &y)
        mpn_sqr(reinterpret_cast<mp_limb_t*>(r.data()),
                reinterpret_cast<const mp_limb_t*>(x.data()), mp_size_t(x.size()));
    else
        mpn_mul(reinterpret_cast<mp_limb_t*>(r.data()),
                reinterpret_cast<const mp_limb_t*>(x.data()), mp_size_t(x.size()),
                reinterpret_cast<const mp_limb_t*>(y.data()), mp_size_t(y.size()));
    return r;
}

// "" when the transform's product of a and b (b may be a) is GMP's, else
// where it differs.
std::string compare(const Limbs& a, const Limbs& b) {
    Limbs r(a.size() + b.size(), 0x5555);
    if (!MNT_mul(r.data(), a.data(), a.size(), b.data(), b.size())) return "refused";
    const Limbs want = gmp_product(a, b);
    for (size_t k = 0; k < r.size(); ++k) {
        if (r[k] != want[k]) {
            std::ostringstream s;
            s << "limb " << k << " of " << r.size() << ": " << r[k] << " instead of " << want[k];
            return s.str();
        }
    }
    return "";
}

Limbs random_limbs(std::mt19937_64& g, size_t n, int kind) {
    Limbs v(n);
    for (auto& x : v) {
        switch (kind) {
        case 0:
            x = g();
            break;
        case 1:
            x = ~uint64_t(0);  // the largest coefficients
            break;
        default:
            x = g() % 4 == 0 ? 0 : ~uint64_t(0) << (g() % 64);  // runs of ones and zeros
        }
    }
    if (v.back() == 0) v.back() = 1;
    return v;
}

class Transform : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MNT_supported()) GTEST_SKIP() << "no 52-bit vector multiply-add on this processor";
    }
};

// Sizes around the vector width, the transform lengths and the choice of
// MNT_worth, balanced and not, squares included.
TEST_F(Transform, ProductsEqualGmpsAroundEverySwitchPoint) {
    const uint64_t seed = std::random_device{}();
    std::mt19937_64 g(seed);
    const size_t sizes[][2] = {
        {1, 1},       {7, 1},         {9, 8},         {17, 15},     {100, 3},      {255, 1},
        {256, 256},   {399, 399},     {400, 400},     {513, 511},   {512, 512},    {768, 400},
        {1024, 1024}, {1025, 1024},   {1499, 1499},   {1500, 1500}, {2049, 2047},  {15570, 15560},
        {30000, 400}, {16384, 16384}, {16385, 16384}, {65536, 1},   {100000, 1499}};
    int failures = 0;
    for (const auto& s : sizes) {
        for (int kind = 0; kind < 3 && failures < 5; ++kind) {
            const Limbs a = random_limbs(g, s[0], kind), b = random_limbs(g, s[1], kind);
            const std::string d = compare(a, b);
            EXPECT_EQ(d, "") << "seed " << seed << ", " << s[0] << " x " << s[1] << " limbs, kind "
                             << kind;
            const std::string q = compare(a, a);
            EXPECT_EQ(q, "") << "seed " << seed << ", square of " << s[0] << " limbs, kind "
                             << kind;
            failures += !d.empty() + !q.empty();
        }
    }
}

TEST_F(Transform, TheLongestProductHoldsTheLargestCoefficients) {
    std::mt19937_64 g(1);
    const size_t half = MNT_MAX_LIMBS / 2;
    const Limbs a = random_limbs(g, half, 1);
    EXPECT_EQ(compare(a, a), "");
    EXPECT_EQ(compare(a, random_limbs(g, half, 1)), "");
    // One limb more is refused and leaves the result alone.
    const Limbs b = random_limbs(g, half + 1, 1);
    Limbs r(a.size() + b.size(), 7);
    EXPECT_FALSE(MNT_mul(r.data(), b.data(), b.size(), a.data(), a.size()));
    EXPECT_EQ(r, Limbs(a.size() + b.size(), 7));
    EXPECT_FALSE(MNT_worth(b.size(), a.size()));
}

// The kernel's long products and powers, by the transforms where the
// processor runs them and by the library's product elsewhere. CTest runs
// these tests both ways: KALIX_NO_TRANSFORMS=1 takes the library's product
// on any processor.
class TransformSeam : public NumberTest {};

TEST_F(TransformSeam, TheSwitchChoosesTheProduct) {
    const char* off = std::getenv("KALIX_NO_TRANSFORMS");
    const bool wanted = !off || !*off || std::string(off) == "0";
    EXPECT_EQ(MNT_available(), MNT_supported() && wanted);
    EXPECT_EQ(MNT_worth(2000, 2000), MNT_available());
    std::cout << "[          ] long products by "
              << (MNT_available() ? "the transforms" : "the library's product") << "\n";
}

// Signs, squares of equal copies, and a product whose top limb is zero.
TEST_F(TransformSeam, LongIntegerProductsKeepSignsAndLengths) {
    using namespace MCAP;
    const MCAT_gen x = gpuigs(stoi(3), 628000), y = gpuigs(stoi(7), 355000);
    for (int sx : {1, -1}) {
        for (int sy : {1, -1}) {
            const MCAT_gen a = sx > 0 ? x : gneg(x), b = sy > 0 ? y : gneg(y);
            const MCAT_gen z = gmul(a, b);
            EXPECT_EQ(gsigne(z), sx * sy);
            EXPECT_TRUE(gegal(gdiv(z, b), a)) << sx << " " << sy;
            EXPECT_TRUE(gegal(gdiv(z, a), b)) << sx << " " << sy;
        }
    }
    const MCAT_gen s = gsqr(gneg(x));
    EXPECT_TRUE(gegal(s, gmul(x, gcopy(x))));
    EXPECT_TRUE(gegal(gdiv(s, x), x));
    // 2^(64 k) has a top limb of 1: its square's top limb is 0.
    const MCAT_gen t = gshift(gun(), 64 * 1599);
    EXPECT_TRUE(gegal(gmul(t, gcopy(t)), gshift(gun(), 128 * 1599)));
    EXPECT_TRUE(gegal(gsqr(gaddsg(-1, t)),
                      gaddsg(1, gsub(gshift(gun(), 128 * 1599), gshift(gun(), 64 * 1599 + 1)))));
}

// Products, squares and powers of random long integers through the seam
// are GMP's: one factor around the transforms' least size and beyond,
// powers of one limb and of long bases.
TEST_F(TransformSeam, ProductsAndPowersEqualGmps) {
    using namespace MCAP;
    const unsigned long seed = std::random_device{}();
    gmp_randstate_t rs;
    gmp_randinit_mt(rs);
    gmp_randseed_ui(rs, seed);
    mpz_t a, b, want;
    mpz_inits(a, b, want, nullptr);
    auto text = [](const mpz_t z) {
        std::string s(mpz_sizeinbase(z, 10) + 2, '\0');
        mpz_get_str(&s[0], 10, z);
        s.resize(std::strlen(s.c_str()));
        return s;
    };
    auto gen = [&](const mpz_t z) { return lisexpr(text(z).c_str(), prec); };
    struct Case {
        unsigned long abits, bbits;  // bbits 0: a power
        unsigned long n;
    };
    const Case cases[] = {
        {64 * 399, 64 * 399, 0},  {64 * 400, 64 * 400, 0}, {64 * 2100, 64 * 2000, 0},
        {64 * 9000, 64 * 450, 0}, {64 * 1500, 0, 2},       {64 * 700, 0, 5},
        {64 * 3000, 0, 3},        {60, 0, 20000},          {2, 0, 400001}};
    for (const Case& c : cases) {
        MCAT_stack_mark mark;
        mpz_urandomb(a, rs, c.abits);
        mpz_setbit(a, c.abits - 1);
        if (mpz_odd_p(a)) mpz_neg(a, a);
        std::string got;
        if (c.bbits) {
            mpz_urandomb(b, rs, c.bbits);
            mpz_setbit(b, c.bbits - 1);
            mpz_mul(want, a, b);
            got = itostr(gmul(gen(a), gen(b)));
            EXPECT_EQ(got, text(want))
                << "seed " << seed << ": " << c.abits << " x " << c.bbits << " bits";
            mpz_mul(want, a, a);
            got = itostr(gsqr(gen(a)));
        } else {
            mpz_pow_ui(want, a, c.n);
            got = itostr(gpuigs(gen(a), long(c.n)));
        }
        EXPECT_EQ(got, text(want)) << "seed " << seed << ": " << c.abits << " bits, "
                                   << (c.bbits ? "square" : "power ") << c.n;
    }
    mpz_clears(a, b, want, nullptr);
    gmp_randclear(rs);
}

}  // namespace
