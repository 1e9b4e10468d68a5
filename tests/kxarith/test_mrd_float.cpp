// Directed-rounding float arithmetic on word images.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "arith/mka_karatsuba.h"
#include "arith/mrd_float.h"
#include "test_rd_support.h"

namespace {

using rdtest::make;
using rdtest::Real;
using rdtest::real;

using rdtest::special;

// An integer image of one magnitude word, for the routines that take integer operands. Word 1
// holds the sign byte and the length in use: 3 words, or 2 for zero, whose third word is then not
// counted.
Real integer(int32_t v) {
    Real r(3);
    r[0] = 0x01010003u;
    // Negating as unsigned keeps the most negative value defined: -2^31 gives the magnitude
    // 0x80000000.
    const uword mag = v < 0 ? 0u - uword(v) : uword(v);
    r[1] = (uword(uint8_t(v < 0 ? -1 : v > 0 ? 1 : 0)) << 24) | (v ? 3u : 2u);
    r[2] = mag;
    return r;
}

// The same small values as a real of n words; the default of 3 leaves one mantissa word, enough
// for the magnitude of any int32_t.
Real from_int(int32_t v, size_t n = 3) {
    Real r = real(n);
    copyrs(r.data(), v);
    return r;
}

// n random words with the top bit of the first set: a normalised mantissa.
std::vector<uword> mantissa(std::mt19937& gen, size_t n) {
    std::uniform_int_distribution<uword> word;
    std::vector<uword> m(n);
    for (uword& w : m) w = word(gen);
    m[0] |= 0x80000000u;
    return m;
}

TEST(MrdFloat, CopyRoundsAwayFromZeroOnlyTowardsDir) {
    // 1 + 2^-200 in a 9-word real.
    Real x = make(1, 0, {0x80000000u, 0, 0, 0, 0, 0, 1u << 23});
    // One mantissa word remains, with a last unit of 2^-31 for values in [1, 2), so the 2^-200 can
    // survive only as a rounding up to 0x80000001.
    Real z = real(3);
    rdcopyrr(z.data(), x.data(), -1);
    EXPECT_EQ(z[2], 0x80000000u);
    rdcopyrr(z.data(), x.data(), 0);
    EXPECT_EQ(z[2], 0x80000000u);
    rdcopyrr(z.data(), x.data(), 1);
    EXPECT_EQ(z[2], 0x80000001u);
    EXPECT_EQ(rd_sign(z.data()), 1);
    // Direction -1 means towards minus infinity, not towards zero: for a negative value it
    // enlarges the magnitude and +1 cuts it, the reverse of the positive case.
    Real nx = make(-1, 0, {0x80000000u, 0, 0, 0, 0, 0, 1u << 23});
    rdcopyrr(z.data(), nx.data(), -1);
    EXPECT_EQ(z[2], 0x80000001u);
    EXPECT_EQ(rd_sign(z.data()), -1);
    rdcopyrr(z.data(), nx.data(), 1);
    EXPECT_EQ(z[2], 0x80000000u);
}

TEST(MrdFloat, DifferenceOfEqualValuesIsZero) {
    Real x = make(1, 5, {0xabcdef01u, 0x12345678u});
    for (signed char dir : {-1, 0, 1}) {
        Real z = real(4);
        rdaddsubrr(z.data(), x.data(), x.data(), 1, dir);
        EXPECT_EQ(rd_sign(z.data()), 0);
        // also with the destination aliasing an operand
        Real y = x;
        // Source and destination are one array here, so the operands have to be read before the
        // result overwrites them.
        rdaddsubrr(y.data(), y.data(), y.data(), 1, dir);
        EXPECT_EQ(rd_sign(y.data()), 0);
    }
}

TEST(MrdFloat, OverflowAndUnderflowRules) {
    Real big = real(4), two = from_int(2, 4), z = real(4);
    // Twice the largest finite value overflows. Only rounding up may answer infinity; rounding
    // down or towards zero has to stay at the largest finite value, with all mantissa bits set.
    setmaxfin(big.data());
    rdmulrr(z.data(), big.data(), two.data(), 1);
    EXPECT_EQ(rd_sign(z.data()), RD_SIGN_INF);
    for (signed char dir : {-1, 0}) {
        rdmulrr(z.data(), big.data(), two.data(), dir);
        EXPECT_EQ(rd_sign(z.data()), 1);
        EXPECT_EQ(rd_expfield(z.data()), RD_EXP_MAX);
        EXPECT_EQ(z[3], 0xffffffffu);
    }
    Real tiny = real(4), half = make(1, -1, {0x80000000u});
    setminpos(tiny.data());
    // Half the smallest positive value underflows: the upper bound stays at the smallest exponent,
    // because 0 would lie below the exact product, while the lower bound drops to 0.
    rdmulrr(z.data(), tiny.data(), half.data(), 1);
    EXPECT_EQ(rd_sign(z.data()), 1);
    EXPECT_EQ(rd_expfield(z.data()), RD_EXP_MIN);
    rdmulrr(z.data(), tiny.data(), half.data(), -1);
    EXPECT_EQ(rd_sign(z.data()), 0);
}

TEST(MrdFloat, UnitMoves) {
    Real z = real(4);
    // A step down from zero lands on the negative value of smallest exponent, and a step down from
    // the smallest positive value lands on zero, so zero sits between the two.
    rddecinc(z.data(), -1, -1);
    EXPECT_EQ(rd_sign(z.data()), -1);
    EXPECT_EQ(rd_expfield(z.data()), RD_EXP_MIN);
    setminpos(z.data());
    rddecinc(z.data(), -1, -1);
    EXPECT_EQ(rd_sign(z.data()), 0);
    // One unit below 2^3 borrows through both mantissa words and out of the leading bit, so the
    // exponent falls to 2 and the mantissa becomes all ones.
    Real p = make(1, 3, {0x80000000u, 0});
    rddecinc(p.data(), -1, -1);
    EXPECT_EQ(rd_expfield(p.data()), RD_EXP_BIAS + 2);
    EXPECT_EQ(p[2], 0xffffffffu);
    EXPECT_EQ(p[3], 0xffffffffu);
    setmaxfin(z.data());
    rddecinc(z.data(), 1, 1);
    EXPECT_EQ(rd_sign(z.data()), RD_SIGN_INF);
}

TEST(MrdFloat, SpecialValues) {
    Real one = from_int(1), zero = real(3), five = from_int(5), m3 = from_int(-3);
    Real inf = special(RD_SIGN_INF), ninf = special(RD_SIGN_NINF), z = real(3);
    struct Case {
        const char* what;
        int op;  // 0 add, 1 sub, 2 mul, 3 div
        const Real* a;
        const Real* b;
        signed char expect;
    };
    // Division by zero gives NaN whatever the numerator, infinity included. 5/inf is an exact 0,
    // so even rounding up must not turn it into a tiny positive value.
    const Case cases[] = {
        {"1/0", 3, &one, &zero, RD_SIGN_NAN},     {"0/0", 3, &zero, &zero, RD_SIGN_NAN},
        {"inf/0", 3, &inf, &zero, RD_SIGN_NAN},   {"5/inf", 3, &five, &inf, 0},
        {"inf*0", 2, &inf, &zero, RD_SIGN_NAN},   {"inf-inf", 1, &inf, &inf, RD_SIGN_NAN},
        {"-inf*-3", 2, &ninf, &m3, RD_SIGN_INF},  {"inf+-inf", 0, &inf, &ninf, RD_SIGN_NAN},
        {"inf/inf", 3, &inf, &inf, RD_SIGN_NAN},  {"-inf/5", 3, &ninf, &five, RD_SIGN_NINF},
    };
    // z is reused throughout, so each operation must overwrite the special value left by the one
    // before; the direction must not change the outcome.
    for (const Case& c : cases) {
        for (signed char dir : {-1, 0, 1}) {
            switch (c.op) {
            case 0: rdaddsubrr(z.data(), c.a->data(), c.b->data(), 0, dir); break;
            case 1: rdaddsubrr(z.data(), c.a->data(), c.b->data(), 1, dir); break;
            case 2: rdmulrr(z.data(), c.a->data(), c.b->data(), dir); break;
            default: rddivrr(z.data(), c.a->data(), c.b->data(), dir); break;
            }
            EXPECT_EQ(rd_sign(z.data()), c.expect) << c.what << " dir " << int(dir);
        }
    }
}

TEST(MrdFloat, Comparison) {
    Real nan = special(RD_SIGN_NAN), one = from_int(1), ninf = special(RD_SIGN_NINF);
    Real minfin = real(3);
    setminfin(minfin.data());
    // NaN against a number yields the NaN code instead of an order, yet two NaNs compare equal.
    // Callers that test for "less or equal" therefore have to name the accepted results.
    EXPECT_EQ(comparerr(nan.data(), one.data()), RD_SIGN_NAN);
    EXPECT_EQ(comparerr(nan.data(), nan.data()), 0);
    EXPECT_EQ(comparerr(ninf.data(), minfin.data()), -1);
    // longer operand decides by its trailing words
    Real a = make(1, 0, {0x80000000u}), b = make(1, 0, {0x80000000u, 1});
    // The operands agree in the word they share, and the extra word adds 2^-63 to b. With both
    // signs negative the larger magnitude is the smaller value, so the answer flips.
    EXPECT_EQ(comparerr(a.data(), b.data()), -1);
    Real na = make(-1, 0, {0x80000000u}), nb = make(-1, 0, {0x80000000u, 1});
    EXPECT_EQ(comparerr(na.data(), nb.data()), 1);
    Real seven = integer(7);
    Real x = from_int(7);
    EXPECT_EQ(compareri(x.data(), seven.data()), 0);
}

// For +1 and -1 the results of a short destination bracket the result of
// a long one (exact for sums and products of these operands).
TEST(MrdFloat, DirectedResultsBracketTheExactResult) {
    std::mt19937 gen(12345);
    std::uniform_int_distribution<uword> word;
    std::uniform_int_distribution<int> expo(-70, 70), sgn(0, 1);
    for (int round = 0; round < 400; ++round) {
        // Exponents differ by at most 140 and mantissas have 64 bits, so a sum or difference needs
        // no more than about 205 bits. The 12-word destinations have 10 mantissa words, 320 bits,
        // and hold it exactly, as they do the 128-bit product.
        Real x = make(sgn(gen) ? 1 : -1, expo(gen), {word(gen) | 0x80000000u, word(gen)});
        Real y = make(sgn(gen) ? 1 : -1, expo(gen), {word(gen) | 0x80000000u, word(gen)});
        for (int op = 0; op < 4; ++op) {
            Real lo = real(3), hi = real(3), exlo = real(12), exhi = real(12);
            auto run = [&](Real& z, signed char dir) {
                switch (op) {
                case 0: rdaddsubrr(z.data(), x.data(), y.data(), 0, dir); break;
                case 1: rdaddsubrr(z.data(), x.data(), y.data(), 1, dir); break;
                case 2: rdmulrr(z.data(), x.data(), y.data(), dir); break;
                default: rddivrr(z.data(), x.data(), y.data(), dir); break;
                }
            };
            run(lo, -1);
            run(hi, 1);
            run(exlo, -1);
            run(exhi, 1);
            const signed char c1 = comparerr(lo.data(), exlo.data());
            const signed char c2 = comparerr(exhi.data(), hi.data());
            // The results are listed instead of tested with <= 0, so that the code for an
            // unordered comparison cannot pass as an order.
            EXPECT_TRUE(c1 == -1 || c1 == 0) << "op " << op << " round " << round;
            EXPECT_TRUE(c2 == -1 || c2 == 0) << "op " << op << " round " << round;
            // Quotients are left out because most of them have no finite binary expansion, so even
            // the long bounds may differ.
            if (op < 3) {
                EXPECT_EQ(comparerr(exlo.data(), exhi.data()), 0) << "op " << op;
            }
            // the two bounds are at most one unit apart
            Real up = lo;
            // An inexact result must have neighbouring bounds, so one step up from lo reaches hi;
            // for an exact result the bounds already agree and no step is taken.
            if (comparerr(lo.data(), hi.data()) != 0) rddecinc(up.data(), 1, 1);
            EXPECT_EQ(comparerr(up.data(), hi.data()), 0) << "op " << op << " round " << round;
        }
    }
}

// Long operands take the Karatsuba product: every destination length and
// direction must round it as it rounds the schoolbook product.
TEST(MrdFloat, LongProductsRoundLikeTheSchoolbookProduct) {
    std::mt19937 gen(2718);
    // Both lengths start at MKA_KARATSUBA_MIN, so neither operand is shorter than that threshold.
    std::uniform_int_distribution<size_t> len(MKA_KARATSUBA_MIN, 3 * MKA_KARATSUBA_MIN);
    std::uniform_int_distribution<int> expo(-500, 500), sgn(0, 1);
    for (int round = 0; round < 60; ++round) {
        const size_t nx = len(gen), ny = len(gen);
        std::vector<uword> mx = mantissa(gen, nx), my = mantissa(gen, ny);
        const int sx = sgn(gen) ? 1 : -1, sy = sgn(gen) ? 1 : -1;
        const int ex = expo(gen), ey = expo(gen);
        const Real x = make(sx, ex, mx), y = make(sy, ey, my);
        std::vector<uword> p(mx.size() + my.size());
        mult_schoolbook(mx.size(), mx.data(), my.size(), my.data(), p.data());
        // Two mantissas in [1, 2) multiply to a value in [1, 4), so the top bit of the
        // double-length product weighs 2^(ex + ey + 1), hence the extra 1.
        const Real exact = make(sx * sy, ex + ey + 1, p);
        // The lengths run from a single mantissa word to p.size() + 2, where the two leading words
        // leave room for every product word and nothing is rounded off.
        for (size_t n : {size_t(3), size_t(40), p.size() + 2}) {
            for (signed char dir : {-1, 0, 1}) {
                Real z = real(n), w = real(n);
                rdmulrr(z.data(), x.data(), y.data(), dir);
                rdcopyrr(w.data(), exact.data(), dir);
                // Whole images are compared, so sign, exponent and length must agree along with
                // the mantissa.
                EXPECT_EQ(z, w) << "round " << round << ": " << mx.size() << " x " << my.size()
                                << " words, destination " << n << ", direction " << int(dir);
            }
        }
    }
}

// Quotients by divisors with as many words as the result: the products of
// the bounds with the divisor, formed exactly, bracket the dividend.
TEST(MrdFloat, QuotientsByLongDivisorsBracketTheDividend) {
    std::mt19937 gen(4907);
    std::uniform_int_distribution<int> expo(-40, 40);
    for (int round = 0; round < 200; ++round) {
        // n runs from 3 to 7, and the divisor gets n - 2 mantissa words, just as many as the
        // quotient.
        const size_t n = 3 + size_t(round % 5);
        const std::vector<uword> mx = mantissa(gen, 1 + round % 3), my = mantissa(gen, n - 2);
        const Real x = make(1, expo(gen), mx), y = make(round % 2 ? 1 : -1, expo(gen), my);
        Real lo = real(n), hi = real(n), plo = real(20), phi = real(20);
        rddivrr(lo.data(), x.data(), y.data(), -1);
        rddivrr(hi.data(), x.data(), y.data(), 1);
        // Bound and divisor have at most 5 mantissa words each, so their product fits the 18 of a
        // 20-word real and direction 0 discards nothing.
        rdmulrr(plo.data(), lo.data(), y.data(), 0);
        rdmulrr(phi.data(), hi.data(), y.data(), 0);
        // y < 0 exchanges the roles of the bounds
        const Real& below = round % 2 ? plo : phi;
        const Real& above = round % 2 ? phi : plo;
        EXPECT_LE(comparerr(below.data(), x.data()), 0) << "round " << round << " words " << n;
        EXPECT_GE(comparerr(above.data(), x.data()), 0) << "round " << round << " words " << n;
    }
}

// Quotients of long operands: the directed bounds are one unit apart or
// equal, and their exact products with the divisor bracket the dividend
// (equal bounds: the quotient is exact and the product is the dividend).
TEST(MrdFloat, LongQuotientsAreTightBrackets) {
    std::mt19937 gen(8675);
    std::uniform_int_distribution<uword> word;
    std::uniform_int_distribution<size_t> len(1, 60);
    std::uniform_int_distribution<int> expo(-300, 300);
    for (int round = 0; round < 300; ++round) {
        const size_t nx = len(gen), ny = len(gen);
        std::vector<uword> mx = mantissa(gen, nx), my = mantissa(gen, ny);
        if (round % 4 == 0) {
            // An exact quotient: x is y times a short factor.
            std::vector<uword> f{word(gen) | 0x80000000u};
            // The product of the divisor's words and one factor word fills exactly one word more
            // than the divisor, so mx is resized first.
            mx.assign(my.size() + 1, 0u);
            mult_schoolbook(my.size(), my.data(), 1, f.data(), mx.data());
            // Normalised: the top bit of the first word set.
            const int sh = rd_leading_zeros(mx[0]);
            // Testing sh skips the loop for an already normalised product, where the shift by 32 -
            // sh would be a full word width and undefined.
            for (size_t k = 0; sh && k < mx.size(); ++k)
                mx[k] = (mx[k] << sh) | (k + 1 < mx.size() ? mx[k + 1] >> (32 - sh) : 0u);
        }
        const Real x = make(1, expo(gen), mx), y = make(round % 2 ? 1 : -1, expo(gen), my);
        const size_t n = 3 + len(gen);
        Real lo = real(n), hi = real(n);
        rddivrr(lo.data(), x.data(), y.data(), -1);
        rddivrr(hi.data(), x.data(), y.data(), 1);
        // The exact product takes n - 2 + my.size() mantissa words and pn leaves n + my.size(), so
        // the checks below see no rounding of their own.
        const size_t pn = n + my.size() + 2;
        Real plo = real(pn), phi = real(pn);
        rdmulrr(plo.data(), lo.data(), y.data(), 0);
        rdmulrr(phi.data(), hi.data(), y.data(), 0);
        const Real& below = round % 2 ? plo : phi;
        const Real& above = round % 2 ? phi : plo;
        const std::string what = "round " + std::to_string(round) + ": " +
                                 std::to_string(mx.size()) + " / " + std::to_string(my.size()) +
                                 " words into " + std::to_string(n);
        EXPECT_LE(comparerr(below.data(), x.data()), 0) << what;
        EXPECT_GE(comparerr(above.data(), x.data()), 0) << what;
        Real up = lo;
        // Equal bounds are allowed only for an exact quotient, so lo * y must then give back x
        // itself; otherwise hi has to be the very next value after lo.
        if (comparerr(lo.data(), hi.data()) != 0) rddecinc(up.data(), 1, 1);
        else EXPECT_EQ(comparerr(plo.data(), x.data()), 0) << what;
        EXPECT_EQ(comparerr(up.data(), hi.data()), 0) << what;
    }
}

TEST(MrdFloat, IntegerQuotientBracketsOneThird) {
    Real one = integer(1), three = integer(3), lo = real(4), hi = real(4), t = real(8);
    rddivii(lo.data(), one.data(), three.data(), -1);
    rddivii(hi.data(), one.data(), three.data(), 1);
    // Eight words hold three times either bound exactly, so the comparisons with 1 judge the
    // division alone: the products are 1 - 2^-64 and 1 + 2^-65.
    Real exact_one = from_int(1, 8);
    rdmulri(t.data(), lo.data(), three.data(), 0);
    EXPECT_EQ(comparerr(t.data(), exact_one.data()), -1);
    rdmulri(t.data(), hi.data(), three.data(), 0);
    EXPECT_EQ(comparerr(t.data(), exact_one.data()), 1);
    // The mantissa of 1/3 repeats the bits 10. Rounding down cuts it after two words, and rounding
    // up adds one unit, turning the last word into 0xaaaaaaab.
    EXPECT_EQ(lo[2], 0xaaaaaaaau);
    EXPECT_EQ(hi[3], 0xaaaaaaabu);
}

TEST(MrdFloat, CancellationKeepsBits) {
    // (1 + 2^-40) - 1 = 2^-40 exactly
    Real a = make(1, 0, {0x80000000u, 0x00800000u}), b = from_int(1, 4), z = real(4);
    // The leading bits cancel and the surviving bit moves up 40 places to the top of the mantissa.
    // The difference is exact, so both directions must give the same words, with zeros shifted in
    // behind.
    for (signed char dir : {-1, 1}) {
        rdaddsubrr(z.data(), a.data(), b.data(), 1, dir);
        EXPECT_EQ(rd_sign(z.data()), 1);
        EXPECT_EQ(int32_t(rd_expfield(z.data())) - int32_t(RD_EXP_BIAS), -40);
        EXPECT_EQ(z[2], 0x80000000u);
        EXPECT_EQ(z[3], 0u);
    }
}

}  // namespace
