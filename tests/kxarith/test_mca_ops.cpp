// The generic operation, increments, absolute values, roots, rational
// powers, decimal length, lists, the numeric tests and the built-ins.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "arith/mca_ratio.h"
#include "store/mcm_compare.h"
#include "store/msg_signature.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "test_mca_support.h"

using namespace kxnum;

namespace {

// Checks number-cell arithmetic by building cells from text or machine integers, running an
// operation and comparing the result with a written value or with the same result reached another
// way. Where two ways exist, the tests demand the same cell in value, category and signature,
// because a fast path must not be distinguishable from the library path. Helpers turn strings into
// operands and calls, and symbolic names are bound to lambdas in gExprs that yield their numeric
// value. Several tests end by comparing MCA_avma() with MCAV_avglob, so an operation that leaves
// scratch data on the library stack fails there. The fixture releases the global power operator
// that the absolute value test installs.
class McaOps : public NumberTest {
protected:
    // Runs before the base teardown, while the cell store is still up. Resetting the pointer
    // matters as much as the free: the absolute value test starts by expecting that no operator
    // exists, and a stale pointer would be released again after the next test.
    void TearDown() override {
        MMMfree(ID__power);
        ID__power = nullptr;
        NumberTest::TearDown();
    }
};

// A number given as text: "p/q" for rationals.
MMMTheader* parse(const std::string& t) {
    // Both parts go through std::stol, so numerator and denominator must fit a long; ratio_of
    // below takes longer ones. Text without a slash goes to num unchanged, which lets "2.0" become
    // a float and "2" an integer.
    const size_t slash = t.find('/');
    if (slash == std::string::npos) return num(t.c_str());
    return rat(std::stol(t.substr(0, slash)), std::stol(t.substr(slash + 1)));
}

// Each row gives two operands, an operation code, the expected number and its category. The
// category is checked separately because equal values may still be stored in the wrong kind of
// cell.
TEST_F(McaOps, CalcGenTable) {
    struct Row {
        const char* a;
        const char* b;
        int code;
        const char* result;
        int16_t cat;
    };
    // The symmetric remainder lies in (-2, 2] for modulus 4 or -4: 7 leaves 3, which is over half,
    // so 3 - 4 = -1, while 6 leaves exactly 2 and stays. The integer quotient rounds down, so -7/4
    // = -1.75 gives -2. Rationals that reduce to a whole number must become integers, as 1/2 + 1/2
    // does, and 4294967295 + 1 = 2^32 must land in the big category.
    const Row rows[] = {
        {"7", "4", MCA_OP_SYMMOD, "-1", DOM_INT},  {"6", "4", MCA_OP_SYMMOD, "2", DOM_INT},
        {"7", "-4", MCA_OP_SYMMOD, "-1", DOM_INT}, {"6", "-4", MCA_OP_SYMMOD, "2", DOM_INT},
        {"7", "4", MCA_OP_MOD, "3", DOM_INT},      {"-7", "4", MCA_OP_DIVENT, "-2", DOM_INT},
        {"2", "-1", MCA_OP_POW, "1/2", DOM_RAT},   {"2.0", "-1", MCA_OP_POW, "0.5", DOM_FLOAT},
        {"2", "3.0", MCA_OP_POW, "8.0", DOM_FLOAT}, {"1/2", "1/3", MCA_OP_ADD, "5/6", DOM_RAT},
        {"1/2", "1/2", MCA_OP_ADD, "1", DOM_INT},  {"3", "1/3", MCA_OP_MUL, "1", DOM_INT},
        {"10", "4", MCA_OP_DIV, "5/2", DOM_RAT},   {"5", "7", MCA_OP_SUB, "-2", DOM_INT},
        {"4294967295", "1", MCA_OP_ADD, "4294967296", CAT_BIG_INT},
    };
    for (const Row& r : rows) {
        Hold a(parse(r.a)), b(parse(r.b)), want(parse(r.result));
        Hold got(MCA_calc_gen(a, b, nullptr, r.code));
        EXPECT_TRUE(sameNumber(got, want)) << r.a << " op" << r.code << " " << r.b;
        EXPECT_EQ(cat(got), r.cat) << r.a << " op" << r.code << " " << r.b;
        // Tested per row, so a leaked stack area is noticed at the operation that caused it and
        // not at the end of the table.
        EXPECT_EQ(MCA_avma(), MCAV_avglob);
    }
    // 2^3.0 is a float of prec words, 2^(-1) the shared-free rational 1/2.
    Hold two(num("2")), three(num("3.0"));
    Hold eight(MCA_calc_gen(two, three, nullptr, MCA_OP_POW));
    EXPECT_EQ(words(eight), long(prec));
    // |3 + 4i| by way of a complex power.
    Hold z(cplx("3", "4")), half(rat(1, 2));
    // (3 + 4i)^2 = 9 - 16 + 24i = -7 + 24i. The imaginary part does not vanish, so the product has
    // to remain a complex cell.
    Hold n(MCA_calc_gen(z, z, nullptr, MCA_OP_MUL));
    EXPECT_TRUE(MTR_is_cat(n, DOM_COMPLEX));
}

// The factor 2^70 cancels in (a*2^70)/(b*2^70), so both quotients are mathematically equal, yet
// nonzero scaled operands are too large for 64 bits and cannot take the machine path.
TEST_F(McaOps, MachineQuotientsEqualLibraryQuotients) {
    // a/b of word integers is reduced in 64 bits; the same quotient of
    // a*2^70 and b*2^70 goes through the library. Both cells must be one.
    std::mt19937_64 gen(7103);
    // INT64_MIN is the delicate value: its magnitude 2^63 has no signed 64-bit form, so INT64_MIN
    // / -1 overflows if it is negated or divided naively.
    const int64_t edges[] = {INT64_MIN, INT64_MAX, -1, 1, 2, 3, INT64_MIN + 1, 1LL << 62};
    Hold scale(MCA_calc_gen(Hold(num("2")), Hold(num("70")), nullptr, MCA_OP_POW));
    for (int i = 0; i < 400; ++i) {
        int64_t a = int64_t(gen()), b = int64_t(gen());
        // The first 64 rounds run through all ordered pairs of the eight edges, with i % 8
        // choosing a and i / 8 choosing b. Of the later rounds, every third shrinks a to 24 bits
        // and b to 14, which makes common factors and small denominators more frequent.
        if (i < 64) {
            a = edges[i % 8];
            b = edges[(i / 8) % 8];
        } else if (i % 3 == 0) {
            a >>= 40;
            b >>= 50;
        }
        // The shift by 50 can reduce b to zero, and the division needs a nonzero divisor.
        if (b == 0) b = 7;
        Hold x(MCA_new_int128(a)), y(MCA_new_int128(b));
        Hold fast(MCA_calc_gen(x, y, nullptr, MCA_OP_DIV));
        Hold xs(MCA_calc_gen(x, scale, nullptr, MCA_OP_MUL)), ys(MCA_calc_gen(y, scale, nullptr, MCA_OP_MUL));
        Hold slow(MCA_calc_gen(xs, ys, nullptr, MCA_OP_DIV));
        EXPECT_TRUE(MCM_equal_intern(fast, slow)) << a << "/" << b;
        EXPECT_EQ(MTR_category(fast), MTR_category(slow)) << a << "/" << b;
        EXPECT_EQ(fast->getSig(), slow->getSig())
            << a << "/" << b;
    }
    EXPECT_EQ(MCA_avma(), MCAV_avglob);
}

// The cell of "N" or "N/D" (decimal N and D, N signed).
MMMTheader* ratio_of(const std::string& t) {
    // The library division reduces the fraction, so "6/3" yields the integer 2. Numerator and
    // denominator may have any length, unlike in parse, and their cells stay held until the
    // quotient cell has been built from them.
    const size_t slash = t.find('/');
    if (slash == std::string::npos) return num(t.c_str());
    Hold n(num(t.substr(0, slash).c_str())), d(num(t.substr(slash + 1).c_str()));
    return MCA_init_cat_pari(MCAP::gdiv(MCA_cat_to_pari(n), MCA_cat_to_pari(d)), 1);
}

TEST_F(McaOps, RationalOpsEqualLibraryOps) {
    // Sums, differences and products with a rational operand are made with
    // GMP on the images; the library's cell of the same operation must be
    // the same cell: value, kind, signature, image words and sharing.
    std::mt19937_64 gen(2311);
    // The first digit is drawn from 1 to 9. That keeps the requested length exact and guarantees a
    // nonzero number, so the text can serve as a denominator.
    auto digits = [&](int n) {
        std::string t(1, char('1' + gen() % 9));
        for (int i = 1; i < n; ++i) t += char('0' + gen() % 10);
        return t;
    };
    // The lengths straddle the word limits: 2^32 has 10 digits and 2^64 has 20, so 9 against 10
    // and 19 against 20 digits fall around those boundaries, while 40 and 200 need several words.
    const int sizes[] = {1, 3, 9, 10, 19, 20, 40, 200};
    // About a third of the operands are negative, and an index with i % 4 == 3 produces a plain
    // integer, so mixed integer and rational pairs occur as well.
    auto operand = [&](int i) {
        std::string t = (gen() % 3 == 0 ? "-" : "") + digits(sizes[gen() % 8]);
        if (i % 4 != 3) t += "/" + digits(sizes[gen() % 8]);
        return t;
    };
    const std::string two64 = "18446744073709551616", two70 = "1180591620717411303424";
    // These pairs aim at cancellation and carries. For example 1/2 + 1/2 = 1, 1/2 + -1/2 = 0, 2/3
    // * 3/2 = 1, and (2^70 - 1)/2^70 + 1/2^70 = 1, where a multiword denominator disappears
    // completely.
    const std::string fixed[][2] = {{"1/2", "1/2"},
                                    {"1/2", "-1/2"},
                                    {"3/2", "1/2"},
                                    {"2/3", "3/2"},
                                    {"-1/3", "-3"},
                                    {"7/3", "-1/3"},
                                    {"1/4294967296", "4294967295/4294967296"},
                                    {"1/3", "0"},
                                    {"18446744073709551617/3", "-1/3"},
                                    {"1/18446744073709551615", "5"},
                                    {two64 + "/3", "3/" + two64},
                                    {"1180591620717411303423/" + two70, "1/" + two70}};
    const int codes[] = {MCA_OP_ADD, MCA_OP_SUB, MCA_OP_MUL};
    const char* names[] = {" + ", " - ", " * "};
    for (int i = 0; i < 600; ++i) {
        std::string ta, tb;
        // Three consecutive rounds share one fixed pair and differ in the operation, since i / 3
        // picks the pair and i % 3 the code. Odd rounds swap the operands: round 7 computes 1/2 -
        // 3/2 = -1, not 3/2 - 1/2.
        if (i < 12 * 3) {
            ta = fixed[i / 3][0];
            tb = fixed[i / 3][1];
        } else {
            ta = operand(i);
            tb = operand(i / 2 + 1);
        }
        if (i % 2 == 1) std::swap(ta, tb);
        const int c = i % 3;
        Hold a(ratio_of(ta)), b(ratio_of(tb));
        // Independent random operands seldom cancel, so b is derived from a here. With b = k - a
        // the sum is the integer k from 0 to 49, and the denominator has to vanish. The fixed
        // pairs below 36 are left alone.
        if (i >= 36 && i % 7 == 0) {
            // The old cell is released before the holder's pointer is overwritten, otherwise it
            // would be lost.
            MMMfree(b.cell);
            b.cell = MCA_init_cat_pari(
                MCAP::gadd(MCAP::gneg(MCA_cat_to_pari(a)), MCAP::stoi(long(gen() % 50))), 1);
            tb = "-(" + ta + ")+k";
        } else if (i >= 36 && i % 11 == 0) {
            MMMfree(b.cell);
            // The inverse needs a nonzero a, which holds because digits starts with a nonzero
            // digit. When the round multiplies, the product is exactly 1.
            b.cell = MCA_init_cat_pari(MCAP::ginv(MCA_cat_to_pari(a)), 1);
            tb = "1/(" + ta + ")";
        }
        const std::string what = ta + names[c] + tb;
        MMMTheader* f = MCA_rational_op(a, b, codes[c]);
        // A null answer is legitimate when neither operand is rational. Round 77 is such a case:
        // operand(39) is an integer since 39 % 4 = 3, the swap moves it into a, and b = k - a is
        // then an integer too.
        const bool any = cat(a) == DOM_RAT || cat(b) == DOM_RAT;
        EXPECT_EQ(f != nullptr, any) << what;
        if (!f) continue;
        Hold fast(f);
        MCAT_gen x = MCA_cat_to_pari(a), y = MCA_cat_to_pari(b);
        Hold slow(MCA_init_cat_pari(c == 0 ? MCAP::gadd(x, y)
                                           : c == 1 ? MCAP::gsub(x, y) : MCAP::gmul(x, y),
                                    1));
        EXPECT_TRUE(MCM_equal_intern(fast, slow)) << what;
        EXPECT_EQ(cat(fast), cat(slow)) << what;
        EXPECT_EQ(fast->getSig(), slow->getSig()) << what;
        // The values 0, 1, 2 and -1 exist as shared constant cells. For them both ways must return
        // the very same pointer; for other results the pointers must differ, which shows that a
        // new cell was built.
        const bool shared = slow.cell == MCAC_zero || slow.cell == MCAC_one ||
                            slow.cell == MCAC_two || slow.cell == MCAC_one_;
        EXPECT_EQ(fast.cell == slow.cell, shared) << what;
        ASSERT_EQ(words(fast), words(slow)) << what;
        const uint32_t* p = MCA_cat_image(fast);
        const uint32_t* q = MCA_cat_image(slow);
        size_t n = size_t(words(fast));
        // For a rational the length to compare comes from the image itself: three leading words
        // plus two lengths, found in the low 16 bits of word 3 and of the word that p[2] points
        // to. Words of the cell past that count do not enter the comparison.
        if (cat(fast) == DOM_RAT) n = 3 + (p[3] & 0xffffu) + (p[p[2]] & 0xffffu);
        EXPECT_EQ(std::memcmp(p, q, 4 * n), 0) << what;
    }
    // Integers only, and other codes, stay with the general way.
    Hold two(num("2")), big(ratio_of(two70)), half(ratio_of("1/2"));
    // nullptr means "not handled here" and no error: the caller must then take the general route.
    // It is expected for two integers even when one is 2^70, and for a division even when one
    // operand is rational.
    EXPECT_EQ(MCA_rational_op(two, big, MCA_OP_ADD), nullptr);
    EXPECT_EQ(MCA_rational_op(half, two, MCA_OP_DIV), nullptr);
    EXPECT_EQ(MCA_avma(), MCAV_avglob);
}

TEST_F(McaOps, MachineSumsAndProductsEqualLibraryResults) {
    // a + b, a - b and a * b of integers within 64 bits take machine words
    // and build their cell directly; the same values reached through the
    // library ((a*2^70 op b*2^70) / 2^70, or (a*2^70) * b / 2^70) must be
    // the same cell: value, category and signature. Seeded; the edges are
    // the word and the 64-bit boundaries.
    std::mt19937_64 gen(52711);
    // 3037000500 is the smallest integer whose square exceeds INT64_MAX, and 3037000499 squared
    // still fits, so products of these values sit on both sides of the overflow limit. The others
    // surround the signed and unsigned 32-bit limits in the same way.
    const int64_t edges[] = {INT64_MIN,   INT64_MAX,       -1,          0,
                             1,           2,               INT32_MAX,   int64_t(INT32_MIN),
                             1LL << 31,   -(1LL << 31) - 1, 0xffffffffLL, 1LL << 32,
                             -(1LL << 32), INT64_MIN + 1,  3037000500LL, -3037000499LL};
    constexpr int kEdges = sizeof edges / sizeof edges[0];
    Hold scale(MCA_calc_gen(Hold(num("2")), Hold(num("70")), nullptr, MCA_OP_POW));
    for (int i = 0; i < 1200; ++i) {
        int64_t a = int64_t(gen()), b = int64_t(gen());
        // The 16 edges give 256 ordered pairs, all of them used before random values start.
        if (i < kEdges * kEdges) {
            a = edges[i % kEdges];
            b = edges[i / kEdges];
        } else if (i % 3 == 0) {
            // This leaves 31 and 33 signed bits, so the magnitudes are at most 2^30 and 2^32 and
            // the product, at most 2^62, stays within 64 bits. Unshifted rounds mostly overflow in
            // the product instead.
            a >>= 33;
            b >>= 31;
        } else if (i % 3 == 1) {
            a >>= 1;
        }
        Hold x(MCA_new_int128(a)), y(MCA_new_int128(b));
        Hold xs(MCA_calc_gen(x, scale, nullptr, MCA_OP_MUL));
        Hold ys(MCA_calc_gen(y, scale, nullptr, MCA_OP_MUL));
        for (int code : {MCA_OP_ADD, MCA_OP_SUB, MCA_OP_MUL}) {
            Hold fast(MCA_calc_gen(x, y, nullptr, code));
            // A product scales one factor only, since scaling both would leave 2^140 and the
            // single division by 2^70 below would not restore the value. Sums and differences need
            // the factor on both terms.
            Hold big(code == MCA_OP_MUL ? MCA_calc_gen(xs, y, nullptr, code)
                                        : MCA_calc_gen(xs, ys, nullptr, code));
            Hold slow(MCA_calc_gen(big, scale, nullptr, MCA_OP_DIV));
            EXPECT_TRUE(MCM_equal_intern(fast, slow)) << a << " op" << code << " " << b;
            EXPECT_EQ(MTR_category(fast), MTR_category(slow)) << a << " op" << code << " " << b;
            EXPECT_EQ(fast->getSig(), slow->getSig()) << a << " op" << code << " " << b;
        }
    }
    EXPECT_EQ(MCA_avma(), MCAV_avglob);
}

TEST_F(McaOps, NanOperandsAndUnknownCodes) {
    Hold one(num("1"));
    // The list mixes operation codes with 99, which is no known code. A NaN operand on either side
    // decides the result before the code matters; without one, 99 raises error 1101.
    for (int code : {0, 1, 5, 10, 11, 15, 16, 17, 99}) {
        Hold r(MCA_calc_gen(MCAC_rd_nan, one, nullptr, code));
        EXPECT_EQ(r.cell, MCAC_rd_nan) << code;
        Hold s(MCA_calc_gen(one, MCAC_rd_nan, nullptr, code));
        EXPECT_EQ(s.cell, MCAC_rd_nan) << code;
    }
    EXPECT_EQ(errorOf([&one] { MCA_calc_gen(one, one, nullptr, 99); }), 1101);
    EXPECT_EQ(MCA_avma(), MCAV_avglob);
    // The result replaces the variable's cell; the same reference is returned.
    MMMTheader* v = num("5");
    // Given the address of v, the operation stores its result there in place of the 5. r and v are
    // then one reference, so a single free is correct and freeing both would release the cell
    // twice.
    MMMTheader* r = MCA_calc_gen(one, one, &v, MCA_OP_ADD);
    EXPECT_EQ(r, v);
    EXPECT_EQ(MCA_int_value(v), 2);
    MMMfree(v);
    MMMTheader* w = num("41");
    MCA_plus_minus(&w, 1);
    EXPECT_EQ(MCA_int_value(w), 42);
    // 42 - 43 = -1, a value with a shared cell, so the pointer itself can be compared.
    MCA_plus_minus(&w, -43);
    EXPECT_EQ(w, MCAC_one_);
    MMMfree(w);
}

// A counter stepped in place equals a new cell of its value, signature
// included; a cell held by others, a shared value, a sign change or a value
// beyond a word is left as it is. Random starts and steps, seeded.
TEST_F(McaOps, IntegerStepsInPlace) {
    struct Case {
        const char* start;
        long k;
        bool inPlace;
    };
    // Refusals come from the target or the start. 3 - 1 = 2, -2 + 1 = -1 and 5 - 5 = 0 would turn
    // a private cell into a shared value; 2147483647 + 1 and -2147483648 - 1 leave the signed
    // word; 2^40 starts outside it. Reaching the limit exactly is allowed, as 2147483646 + 1
    // shows.
    const Case cases[] = {{"41", 1, true},          {"3", -1, false},
                          {"-5", 3, true},          {"-2", 1, false},
                          {"5", -5, false},         {"2147483646", 1, true},
                          {"2147483647", 1, false}, {"-2147483647", -1, true},
                          {"-2147483648", -1, false}, {"1099511627776", 1, false}};
    for (const Case& c : cases) {
        Hold x(num(c.start));
        Hold before(num(c.start));
        const long v = std::stol(c.start);
        // The second argument is the number of holders. With two, the step must be refused,
        // because the other holder would see its number change. This is tried first, so x still
        // has its start value for the real step.
        EXPECT_FALSE(MCA_step_int_in_place(x, 2, c.k)) << c.start << " is held once";
        ASSERT_EQ(MCA_step_int_in_place(x, 1, c.k), c.inPlace) << c.start << " + " << c.k;
        // A refused step is compared with an untouched copy, so returning false after a partial
        // change would fail.
        Hold expected(c.inPlace ? num(std::to_string(v + c.k).c_str()) : MMMcopy(before));
        EXPECT_TRUE(MCM_equal_intern(x, expected)) << c.start << " + " << c.k;
        EXPECT_EQ(x.cell->getSig(), expected.cell->getSig()) << c.start << " + " << c.k;
    }
    std::mt19937_64 rng(2326);
    for (int i = 0; i < 2000; ++i) {
        const long v = long(int32_t(rng()));
        const long k = long(rng() % 11) - 5;
        Hold x(num(std::to_string(v).c_str()));
        const bool done = MCA_step_int_in_place(x, 1, k);
        // The expected value follows the answer: v + k if the step was made, v if not. Either
        // outcome is accepted here, but value and signature must agree with it.
        Hold expected(num(std::to_string(done ? v + k : v).c_str()));
        ASSERT_TRUE(MCM_equal_intern(x, expected)) << v << " + " << k;
        ASSERT_EQ(x.cell->getSig(), expected.cell->getSig()) << v << " + " << k;
    }
}

TEST_F(McaOps, AbsoluteValues) {
    Hold w0(cplx("1", "1"));
    EXPECT_EQ(MCA_abs(w0), nullptr) << "no power operator yet";
    ID__power = MTR_new_cat_string("_power");
    // The lambda reads the global when it is called, so the service reflects the current operator
    // cell and holds no copy of its own.
    ZELV_services.power_operator = [] { return ID__power; };
    Hold z(cplx("3", "4"));
    Hold a(MCA_abs(z));
    ASSERT_NE(a.cell, nullptr);
    EXPECT_EQ(MCA_int_value(a), 5);
    Hold w(cplx("1", "1"));
    Hold e(MCA_abs(w));
    // |1 + i| = sqrt(2) has no rational value, so it comes back as the expression _power(2, 1/2),
    // whereas |3 + 4i| = sqrt(25) is given as the integer 5.
    ASSERT_TRUE(MTR_is_cat(e, DOM_EXPR));
    EXPECT_TRUE(MCM_equal_intern(*MMMgetPtrAdr(e.cell, 0), ID__power));
    EXPECT_EQ(MCA_int_value(*MMMgetPtrAdr(e.cell, 1)), 2);
    EXPECT_EQ(*MMMgetPtrAdr(e.cell, 2), MCAC_half);
    Hold ninf(MCA_abs(MCAC_rd_ninf));
    EXPECT_TRUE(MCM_equal_intern(ninf, MCAC_rd_inf));
    Hold f(num("-2.5")), pf(num("2.5"));
    Hold af(MCA_abs(f));
    EXPECT_TRUE(sameNumber(af, pf));
    Hold i(num("-7"));
    // An integer is declined with nullptr, even a negative one, so callers have to treat that
    // answer as "not done here".
    EXPECT_EQ(MCA_abs(i), nullptr);
    Hold q(rat(9, 4)), sq(rat(3, 2));
    // The answer is the root itself and not a flag: 9/4 gives 3/2. Non-squares such as 12 and
    // negative numbers such as -4 give nullptr.
    Hold r(MCA_issqr(q));
    EXPECT_TRUE(sameNumber(r, sq));
    Hold twelve(num("12")), neg(num("-4"));
    EXPECT_EQ(MCA_issqr(twelve), nullptr);
    EXPECT_EQ(MCA_issqr(neg), nullptr);
    Hold h(rat(1, 2)), mh(rat(-1, 2));
    EXPECT_EQ(MCA_is_abs_half(h), 1);
    EXPECT_EQ(MCA_is_abs_half(mh), -1);
    EXPECT_EQ(MCA_is_abs_half(twelve), 0);
}

TEST_F(McaOps, DecimalLength) {
    // The sign does not count and zero has length 0. The neighbours 10^21 - 1 and 10^21 have 21
    // and 22 digits; they are so close that a rounded logarithm alone cannot tell them apart.
    const struct {
        const char* x;
        int32_t len;
    } rows[] = {{"0", 0},    {"7", 1},   {"-999", 3}, {"100", 3},
                {"999999999999999999999", 21}, {"1000000000000000000000", 22},
                {"-99999999999999999999999999999999999999", 38}};
    for (const auto& r : rows) {
        Hold x(num(r.x));
        Hold l(MCA_length(x));
        EXPECT_EQ(MCA_int_value(l), r.len) << r.x;
    }
    // Counting digits may change the working precision on the way, so both the word count and the
    // decimal setting are checked afterwards.
    MCA_set_digits(30);
    Hold x(num("12345"));
    Hold l(MCA_length(x));
    EXPECT_EQ(prec, MCA_digits_to_prec(30)) << "precision restored";
    EXPECT_EQ(MCAV_DEC_DIGITS, 30);
}

std::vector<long> listValues(MMMTheader* list) {
    std::vector<long> v;
    for (size_t i = 0; i < MMMcounter(list); ++i) v.push_back(MCA_int_value(*MMMgetPtrAdr(list, i)));
    return v;
}

TEST_F(McaOps, FactorisationsAndMatricesBecomeLists) {
    // The flat form is the sign followed by prime and exponent pairs: -360 = -1 * 2^3 * 3^2 * 5^1.
    // The number 1 has no primes and leaves just the leading 1.
    Hold l(MCA_pari_vector_to_cat_list(MCAP::auxdecomp(MCAP::stoi(-360)), true));
    EXPECT_EQ(listValues(l), (std::vector<long>{-1, 2, 3, 3, 2, 5, 1}));
    Hold one(MCA_pari_vector_to_cat_list(MCAP::auxdecomp(MCAP::gun()), false));
    EXPECT_EQ(listValues(one), (std::vector<long>{1}));
    // The factorisation matrix itself as rows [p, e].
    Hold m(MCA_pari_matrix_to_cat_list(MCAP::auxdecomp(MCAP::stoi(12))));
    ASSERT_EQ(MMMcounter(m), 2u);
    EXPECT_EQ(listValues(*MMMgetPtrAdr(m.cell, 0)), (std::vector<long>{2, 2}));
    EXPECT_EQ(listValues(*MMMgetPtrAdr(m.cell, 1)), (std::vector<long>{3, 1}));
    const uint32_t sig = m->getSig();
    // Computing the signature again must not alter it, which proves the converter returned a list
    // that was already signed after its last entry was set.
    MSG_sig(m);
    EXPECT_EQ(m->getSig(), sig);
}

TEST_F(McaOps, RationalPowers) {
    MCAT_stack_mark mark;
    auto frac = [](long p, long q) { return MCAP::gdiv(MCAP::stoi(p), MCAP::stoi(q)); };
    MCAT_gen out = nullptr;
    // The return value tells whether the power is exact: (8/27)^(2/3) = (2/3)^2 = 4/9 gives 1 and
    // fills out, while 12^(1/2) gives 0.
    ASSERT_EQ(MCA_perfect_powers(frac(8, 27), frac(2, 3), &out), 1);
    EXPECT_TRUE(MCAP::gegal(out, frac(4, 9)));
    EXPECT_EQ(MCA_perfect_powers(MCAP::stoi(12), frac(1, 2), &out), 0);
    ASSERT_EQ(MCA_perfect_powers(MCAP::stoi(-4), frac(1, 2), &out), 1);
    EXPECT_TRUE(MCAP::gegal(out, MCAP::gmul(MCAP::stoi(2), MCAP::gi())));
    ASSERT_EQ(MCA_perfect_powers(MCAP::stoi(8), frac(-2, 3), &out), 1);
    EXPECT_TRUE(MCAP::gegal(out, frac(1, 4)));
    // The real root -2 is not offered, because the principal cube root of -8 is the complex number
    // 1 + i*sqrt(3). Square roots of negative squares are accepted, as (-4)^(1/2) = 2i above.
    EXPECT_EQ(MCA_perfect_powers(MCAP::stoi(-8), frac(1, 3), &out), 0);
    // Large integers: a 30-digit square and a cube.
    MCAT_gen big = MCAP::lisexpr("123456789012345", prec);
    ASSERT_EQ(MCA_perfect_powers(MCAP::gsqr(big), frac(1, 2), &out), 1);
    EXPECT_TRUE(MCAP::gegal(out, big));
    ASSERT_EQ(MCA_perfect_powers(MCAP::gpuigs(MCAP::stoi(1000003), 3), frac(1, 3), &out), 1);
    EXPECT_TRUE(MCAP::gegal(out, MCAP::stoi(1000003)));

    struct Row {
        long x;
        long p, q;
        int answer;
        MCAT_gen factor;
        MCAT_gen rest;
        long newX;
    };
    // The rows keep the identity old x^(p/q) = factor * newX^rest. So 5^(7/3) = 25 * 5^(1/3), and
    // (-4)^(3/2) = (2i)^3 = -8i with exponent 0 left over. For 7^(1/2) nothing can be split off
    // and the answer is 0.
    const Row rows[] = {
        {-4, 3, 2, 1, MCAP::gmul(MCAP::stoi(-8), MCAP::gi()), MCAP::gzero(), 4},
        {-3, 1, 2, 1, MCAP::gi(), frac(1, 2), 3},
        {5, 7, 3, 1, MCAP::stoi(25), frac(1, 3), 5},
        {7, 1, 2, 0, MCAP::gun(), frac(1, 2), 7},
    };
    for (const Row& r : rows) {
        // The call changes x as well as filling rest and factor, so a fresh x is made for each
        // row.
        MCAT_gen x = MCAP::stoi(r.x), rest = nullptr, factor = nullptr;
        EXPECT_EQ(MCA_normal_rational(x, frac(r.p, r.q), &rest, &factor), r.answer) << r.x;
        EXPECT_TRUE(MCAP::gegal(factor, r.factor)) << r.x;
        EXPECT_TRUE(MCAP::gegal(rest, r.rest)) << r.x;
        EXPECT_EQ(MCAP::itos(x), r.newX) << r.x;
    }
}

TEST_F(McaOps, IsNonzero) {
    // The lambdas read prec when they are evaluated, so their values follow whatever precision the
    // tested function sets at that moment.
    gExprs["PI-3"] = [] { return MCAP::gsub(MCAP::mppi(prec), MCAP::stoi(3)); };
    gExprs["tiny"] = [] { return MCAP::real2n(-32 * prec, prec); };  // shrinks with precision
    Hold zeroF(num("0.0")), zero(num("0")), third(rat(1, 3));
    Hold piMinus3(MTR_new_cat_string("PI-3")), broken(MTR_new_cat_string("err-broken")), symbol(MTR_new_cat_string("y"));
    Hold tiny(MTR_new_cat_string("tiny"));
    EXPECT_EQ(MCA_isnonzero(zeroF), 0);
    // Three answers exist: 1 for proven nonzero, -1 for exact zero and 0 for undecided. The float
    // 0.0 is only undecided, since a rounded zero proves nothing.
    EXPECT_EQ(MCA_isnonzero(zero), -1);
    EXPECT_EQ(MCA_isnonzero(third), 1);
    EXPECT_EQ(MCA_isnonzero(piMinus3), 1);
    EXPECT_EQ(MCA_isnonzero(tiny), 0) << "not stable between the two precisions";
    gMessages.clear();
    EXPECT_EQ(MCA_isnonzero(broken), 0);
    EXPECT_EQ(MCA_isnonzero(symbol), 0);
    EXPECT_EQ(MEVV_ERROR, 0) << "the caught error is not left pending";
    EXPECT_EQ(prec, 4);
    EXPECT_EQ(MCA_avma(), MCAV_avglob);
    // A user interrupt is not swallowed.
    gExprs["interrupted"] = []() -> MCAT_gen { MEV_set_error(1102, ""); };
    Hold intr(MTR_new_cat_string("interrupted"));
    EXPECT_EQ(errorOf([&intr] { MCA_isnonzero(intr); }), 1102);
}

MMMTheader* call(const char* name, std::initializer_list<MMMTheader*> args) {
    MMMTheader* c = MTR_new_cat_expr(args.size() + 1);
    *MMMgetPtrAdr(c, 0) = MTR_new_cat_string(name);
    size_t i = 1;
    // The arguments are copied, so the caller keeps its own references and may use one cell in
    // several calls. The signature is computed last because it depends on the children.
    for (MMMTheader* a : args) *MMMgetPtrAdr(c, i++) = MMMcopy(a);
    MSG_sig(c);
    return c;
}

TEST_F(McaOps, IsLess) {
    gExprs["PI"] = [] { return MCAP::mppi(prec); };
    // PI - 22/7 is about -0.00126, small but stable when precision grows, so the order can be
    // decided in both directions.
    gExprs["PI-22/7"] = [] { return MCAP::gsub(MCAP::mppi(prec), MCAP::gdiv(MCAP::stoi(22), MCAP::stoi(7))); };
    gExprs["22/7-PI"] = [] { return MCAP::gsub(MCAP::gdiv(MCAP::stoi(22), MCAP::stoi(7)), MCAP::mppi(prec)); };
    gExprs["I"] = [] { return MCAP::mkcomplex(MCAP::gzero(), MCAP::gtofp(MCAP::gun(), prec)); };
    gExprs["I-1"] = [] { return MCAP::mkcomplex(MCAP::gtofp(MCAP::stoi(-1), prec), MCAP::gtofp(MCAP::gun(), prec)); };
    // Equal at the working precision, apart one word further on.
    gExprs["A"] = [] { return MCAP::gtofp(MCAP::gun(), prec); };
    // The difference is 2^-40 at four words and zero at any other precision, so the first
    // evaluation suggests an order that the second does not confirm.
    gExprs["A-1"] = [] { return prec == 4 ? MCAP::real2n(-40, prec) : MCAP::gtofp(MCAP::gzero(), prec); };
    Hold pi(MTR_new_cat_string("PI")), i(MTR_new_cat_string("I")), a(MTR_new_cat_string("A"));
    Hold q(rat(22, 7)), one(num("1")), two(num("2"));
    EXPECT_EQ(MCA_isless(pi, q), 1);
    EXPECT_EQ(MCA_isless(q, pi), -1);
    // i - 1 has a nonzero imaginary part, so there is no order, and the answer is a definite "not
    // less" rather than "undecided".
    EXPECT_EQ(MCA_isless(i, one), -1);
    gToFloatCalls = 0;
    EXPECT_EQ(MCA_isless(one, two), 1);
    EXPECT_EQ(MCA_isless(two, one), -1);
    EXPECT_EQ(gToFloatCalls, 0) << "exact numbers need no numeric evaluation";
    EXPECT_EQ(MCA_isless(a, one), 0) << "a difference that vanishes is undecided";
    EXPECT_EQ(MCA_avma(), MCAV_avglob);
    EXPECT_EQ(prec, 4);

    // The built-in maps the three numeric answers 1, -1 and 0 to the shared cells TRUE, FALSE and
    // UNKNOWN, which is why pointers are compared.
    Hold c1(call("stdlib::isless", {pi, q})), c2(call("stdlib::isless", {q, pi}));
    Hold t(MCA_eval_isless(c1, 0, 0, nullptr)), f(MCA_eval_isless(c2, 0, 0, nullptr));
    EXPECT_EQ(t.cell, ZELV_CAT_BOOL_TRUE);
    EXPECT_EQ(f.cell, ZELV_CAT_BOOL_FALSE);
    Hold c3(call("stdlib::isless", {a, one}));
    Hold u(MCA_eval_isless(c3, 0, 0, nullptr));
    EXPECT_EQ(u.cell, ZELV_CAT_BOOL_UNKNOWN);
    Hold bad(call("stdlib::isless", {pi}));
    EXPECT_EQ(errorOf([&bad] { MCA_eval_isless(bad, 0, 0, nullptr); }), 1004);
    EXPECT_NE(gMessages.find("[stdlib::isless]"), std::string::npos) << gMessages;
    Hold nz(call("stdlib::isnonzero", {pi}));
    Hold yes(MCA_eval_isnonzero(nz, 0, 0, nullptr));
    EXPECT_EQ(yes.cell, ZELV_CAT_BOOL_TRUE);
    Hold nz2(call("stdlib::isnonzero", {pi, pi}));
    EXPECT_EQ(errorOf([&nz2] { MCA_eval_isnonzero(nz2, 0, 0, nullptr); }), 1004);
}

TEST_F(McaOps, LambertW) {
    Hold x(num("1.0")), k(num("-1")), y(num("-0.2")), s(MTR_new_cat_string("x"));
    Hold c(call("lambertW", {x}));
    MMMTheader* wr = nullptr;
    EXPECT_EQ(errorOf([&] { wr = MCA_eval_lambertW(c, 0, 0, nullptr); }), 0) << gMessages;
    Hold w(wr);
    // W(1) solves w * e^w = 1. In the two-argument form the branch comes first, so {-1, -0.2} asks
    // for the lower real solution of w * e^w = -0.2, about -2.5426.
    EXPECT_NEAR(toDouble(w), 0.5671432904097838, 1e-15);
    Hold c2(call("lambertW", {k, y}));
    Hold w2(MCA_eval_lambertW(c2, 0, 0, nullptr));
    EXPECT_NEAR(toDouble(w2), -2.542641357773527, 1e-12);
    // Not a DOM_INT branch, or no numeric value: the call comes back.
    Hold c3(call("lambertW", {y, y})), c4(call("lambertW", {s}));
    Hold r3(MCA_eval_lambertW(c3, 0, 0, nullptr)), r4(MCA_eval_lambertW(c4, 0, 0, nullptr));
    EXPECT_TRUE(MCM_equal_intern(r3, c3));
    EXPECT_TRUE(MCM_equal_intern(r4, c4));
}

TEST_F(McaOps, CodeDeclarations) {
    const int32_t numbers[] = {1800, 1801, 1802, 1803};
    // The tables are tied by position: index 1 is isnonzero and index 2 is isless, so the order of
    // the declarations is part of what is tested.
    for (size_t i = 0; i < MCA_CODE_COUNT; ++i) EXPECT_EQ(MCA_code_decls[i].number, numbers[i]);
    EXPECT_EQ(MCA_code_decls[2].function, MTR_code_fn(MCA_eval_isless));
    EXPECT_STREQ(MCA_builtin_names[1], "stdlib::isnonzero");
    // MCA_init registered them in the code table.
    for (size_t i = 0; i < MCA_CODE_COUNT; ++i) {
        MMMTheader* code = MTR_find_code_for_number(numbers[i]);
        ASSERT_NE(code, nullptr) << numbers[i];
        EXPECT_EQ(MTR_code_function(code), MCA_code_decls[i].function);
        // The lookup hands out a reference that the caller has to release.
        MMMfree(code);
    }
}

}  // namespace
