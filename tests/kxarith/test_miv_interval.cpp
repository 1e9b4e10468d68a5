// Interval values and interval arithmetic below the language: the normal
// form, undefined bounds, integer powers, and no cells left behind.
#include <gtest/gtest.h>

#include "arith/miv_internal.h"
#include "arith/miv_interval.h"
#include "store/mse_set.h"
#include "store/mtr_constructors.h"
#include "test_mca_support.h"

namespace {

using kxnum::Hold;

// A one-box interval of four number texts (bounds are floats at prec).
MMMTheader* box_iv(const char* l, const char* b, const char* r, const char* t) {
    auto f = [](const char* s) {
        Hold n(kxnum::num(s));
        return MCA_float(n);
    };
    return MIV_4nums2iv(f(l), f(b), f(r), f(t));
}

MMMTheader* real_iv(const char* l, const char* r) { return box_iv(l, "0", r, "0"); }

// Bound slot of box i as a double.
double bound(MMMTheader* iv, size_t i, int slot) {
    return kxnum::toDouble(miv_bound(miv_box(iv, i), slot));
}

// An interval holding the given one-box intervals' boxes (consumed).
MMMTheader* join(std::initializer_list<MMMTheader*> parts) {
    MMMTheader* all = MTR_new_cat_interval(parts.size());
    size_t k = 0;
    for (MMMTheader* p : parts) {
        *MMMgetPtrAdr(all, k++) = MMMcopy(miv_box(p, 0));
        MMMfree(p);
    }
    return all;
}

class IntervalTest : public kxnum::NumberTest {};

TEST_F(IntervalTest, NormalFormSortsMergesAndTrims) {
    // [2,3] and [1,2] merge into [1,3]; [5,6] stays apart, after it.
    MMMTheader* x = join({real_iv("5", "6"), real_iv("2", "3"), real_iv("1", "2")});
    Hold r(MIV_simplify_interval(x));
    ASSERT_EQ(MMMcounter(r), 2u);
    EXPECT_EQ(bound(r, 0, MIV_LEFT), 1.0);
    EXPECT_EQ(bound(r, 0, MIV_RIGHT), 3.0);
    EXPECT_EQ(bound(r, 1, MIV_LEFT), 5.0);

    // equal left bounds come out ordered by bottom bound; a box inside
    // another and a duplicate are removed; an overlapping one is cut.
    MMMTheader* y = join({box_iv("0", "5", "1", "6"), box_iv("0", "0", "1", "1"),
                          box_iv("0.5", "0.5", "1", "2"), box_iv("0.25", "0.25", "0.5", "0.5"),
                          box_iv("0", "0", "1", "1")});
    Hold s(MIV_simplify_interval(y));
    ASSERT_EQ(MMMcounter(s), 3u);
    EXPECT_EQ(bound(s, 0, MIV_BOTTOM), 0.0);
    EXPECT_EQ(bound(s, 1, MIV_BOTTOM), 5.0);
    EXPECT_EQ(bound(s, 2, MIV_LEFT), 0.5);
    EXPECT_EQ(bound(s, 2, MIV_BOTTOM), 1.0);  // cut at the top of [0,1]x[0,1]
    EXPECT_EQ(bound(s, 2, MIV_TOP), 2.0);

    MMMTheader* none = MTR_new_cat_interval(0);
    Hold e(MIV_simplify_interval(none));
    EXPECT_TRUE(MTR_is_cat(e, DOM_SET));
}

TEST_F(IntervalTest, UndefinedBoundsWidenSumsAndStopProducts) {
    // -inf + inf in the real part widens it to the whole line
    MMMTheader* a = MIV_4nums2iv(MMMcopy(MCAC_rd_ninf), MMMcopy(MCAC_r_zero),
                                 MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_zero));
    MMMTheader* b = MIV_4nums2iv(MMMcopy(MCAC_rd_inf), MMMcopy(MCAC_r_zero),
                                 MMMcopy(MCAC_rd_inf), MMMcopy(MCAC_r_zero));
    Hold s(MIV_internal_add(a, b));
    EXPECT_EQ(miv_sign(miv_bound(miv_box(s, 0), MIV_LEFT)), RD_SIGN_NINF);
    EXPECT_EQ(miv_sign(miv_bound(miv_box(s, 0), MIV_RIGHT)), RD_SIGN_INF);

    Hold nan_iv(MIV_4nums2iv(MMMcopy(MCAC_rd_nan), MMMcopy(MCAC_r_zero), MMMcopy(MCAC_r_one),
                             MMMcopy(MCAC_r_zero)));
    EXPECT_TRUE(MIV_has_nan(nan_iv));
    Hold one(real_iv("1", "2"));
    EXPECT_FALSE(MIV_has_nan(one));
    EXPECT_EQ(kxnum::errorOf([&] {
                  MMMfree(MIV_internal_mult_reals(MMMcopy(miv_box(nan_iv, 0)),
                                                  MMMcopy(miv_box(one, 0))));
              }),
              1103);
    // the dispatcher answers RD_NAN instead of multiplying
    Hold r(MIV_calc_gen(nan_iv, one, nullptr, MIV_OP_MULT));
    EXPECT_TRUE(MTR_is_cat(r, DOM_FLOAT));
    EXPECT_EQ(miv_sign(r), RD_SIGN_NAN);
    // an unknown operation leaves the pending code 1101 and no result
    MEVV_ERROR = 0;
    EXPECT_EQ(MIV_calc_gen(one, one, nullptr, 99), nullptr);
    EXPECT_EQ(MEVV_ERROR, 1101);
    MEVV_ERROR = 0;
}

TEST_F(IntervalTest, IntegerPowersEncloseEveryPower) {
    struct Case {
        const char* l;
        const char* r;
        const char* n;
        double lo, hi;
    };
    const Case cases[] = {
        {"-2", "3", "2", 0.0, 9.0},   {"-3", "-2", "3", -27.0, -8.0},
        {"-3", "-2", "2", 4.0, 9.0},  {"-1", "2", "3", -1.0, 8.0},
        {"-2", "-1", "4", 1.0, 16.0}, {"0", "0", "5", 0.0, 0.0},
    };
    for (const Case& c : cases) {
        Hold n(kxnum::num(c.n));
        Hold p(MIV_power(real_iv(c.l, c.r), MMMcopy(n)));
        ASSERT_TRUE(MTR_is_cat(p, DOM_INTERVAL));
        EXPECT_EQ(bound(p, 0, MIV_LEFT), c.lo) << c.l << ".." << c.r << "^" << c.n;
        EXPECT_EQ(bound(p, 0, MIV_RIGHT), c.hi) << c.l << ".." << c.r << "^" << c.n;
    }
    // (-1/3)^3 rounded outward: every float at or below -1/27 is at or
    // below the largest such float (the lower bound of -1/27 itself), and
    // likewise for the upper bound.
    Hold third(kxnum::rat(-1, 3));
    Hold base(MIV_convert(third, false));
    Hold three(kxnum::num("3"));
    Hold p(MIV_power(MMMcopy(base), MMMcopy(three)));
    Hold exact(kxnum::rat(-1, 27));
    Hold e(MIV_convert(exact, false));
    MMMTheader* pb = miv_box(p, 0);
    MMMTheader* eb = miv_box(e, 0);
    EXPECT_TRUE(miv_lt(miv_bound(pb, MIV_LEFT), miv_bound(pb, MIV_RIGHT)));
    EXPECT_TRUE(miv_le(miv_bound(pb, MIV_LEFT), miv_bound(eb, MIV_LEFT)));
    EXPECT_TRUE(miv_le(miv_bound(eb, MIV_RIGHT), miv_bound(pb, MIV_RIGHT)));
}

TEST_F(IntervalTest, ConversionOfNumbers) {
    Hold three(kxnum::num("3"));
    Hold a(MIV_convert(three, false));
    EXPECT_EQ(bound(a, 0, MIV_LEFT), 3.0);
    EXPECT_EQ(bound(a, 0, MIV_RIGHT), 3.0);
    // a float is never taken as exact; 0.0 becomes [-s, s]
    Hold zero(kxnum::num("0.0"));
    Hold z(MIV_convert(zero, false));
    EXPECT_EQ(miv_sign(miv_bound(miv_box(z, 0), MIV_LEFT)), -1);
    EXPECT_EQ(rd_expfield(miv_img(miv_bound(miv_box(z, 0), MIV_RIGHT))), RD_EXP_MIN);
    Hold c(kxnum::cplx("2", "3"));
    Hold ci(MIV_convert(c, false));
    EXPECT_EQ(bound(ci, 0, MIV_BOTTOM), 3.0);
    EXPECT_EQ(bound(ci, 0, MIV_TOP), 3.0);
    EXPECT_EQ(bound(ci, 0, MIV_LEFT), 2.0);
    // a string has no enclosure
    Hold s(MTR_new_cat_string("x"));
    Hold f(MIV_convert(s, false));
    EXPECT_TRUE(MTR_is_cat(f, DOM_FAIL));
    Hold w(MIV_convert(s, true));
    EXPECT_EQ(miv_sign(miv_bound(miv_box(w, 0), MIV_TOP)), RD_SIGN_INF);
}

TEST_F(IntervalTest, HullOfValues) {
    Hold h(MIV_hull(3, real_iv("3", "4"), MSE_new_set(), real_iv("-1", "0")));
    ASSERT_EQ(MMMcounter(h), 1u);
    EXPECT_EQ(bound(h, 0, MIV_LEFT), -1.0);
    EXPECT_EQ(bound(h, 0, MIV_RIGHT), 4.0);
    Hold e(MIV_hull(2, MSE_new_set(), MSE_new_set()));
    EXPECT_TRUE(MTR_is_cat(e, DOM_SET));
    // FAIL wins; the later values are released
    Hold f(MIV_hull(3, real_iv("1", "2"), MTR_new_cat_failed(), real_iv("5", "6")));
    EXPECT_TRUE(MTR_is_cat(f, DOM_FAIL));
}

}  // namespace
