// The arithmetic operators below the language: the memo of exact rational
// powers, powers of polynomials and intervals through their services, and
// the rebuilding of power calls.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "main/msy_register.h"
#include "lang/mee_arith.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "store/mam_assoc.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "doubles_normal.h"

namespace {

using namespace kxnormal;

class MeeArith : public ::testing::Test {
protected:
    void SetUp() override {
        setUpWithOperators();
    }
    void TearDown() override {
        ZELV_lang_services = ZELV_default_lang_services;
        tearDown();
    }

    // The text of x evaluated (x released).
    std::string eval(MMMTheader* x) {
        MNST_ref in(x);
        MNST_ref r(evaluate(in, 0));
        return show(r);
    }
    // The code of the error evaluating x raises (x released); 0 for none.
    int32_t errorOf(MMMTheader* x) {
        MNST_ref in(x);
        try {
            MNST_ref r(evaluate(in, 0));
        } catch (const MEVT_error& e) {
            MEVV_ERROR = 0;
            return e.code;
        }
        return 0;
    }
};

MMMTheader* power(MMMTheader* b, MMMTheader* e) { return call("_power", {b, e}); }

MMMTheader* poly() {
    MMMTheader* p = MTR_new_cat_cell(DOM_POLY, 3);
    *MMMgetPtrAdr(p, 0) = ident("x");
    *MMMgetPtrAdr(p, 1) = list({ident("x")});
    *MMMgetPtrAdr(p, 2) = ident("Expr");
    MSG_sig(p);
    return p;
}

// p^k as the call _power(p, k) of the polynomial's first son.
MMMTheader* fakePowerPoly(MMMTheader* p, long k) {
    MNST_ref n(MCA_new_int(static_cast<int32_t>(k)));
    return MTR_new_cat_expr(ID__power, 2, *MMMgetPtrAdr(p, 0), n.get());
}

TEST_F(MeeArith, ExactRationalPowersAreRememberedAndTheMemoIsBounded) {
    EXPECT_EQ(eval(power(integer(8), rat(1, 3))), "2");
    MNST_ref key(call("_exprseq", {integer(8), rat(1, 3)}));
    MMMTheader* hit = nullptr;
    ASSERT_TRUE(MAM_in(MSYV_rem_tab_norm_rat, key, &hit));
    EXPECT_EQ(show(hit), "2");
    MMMfree(hit);

    // Powers that are not exact are not remembered.
    const int32_t before = MAM_count(MSYV_rem_tab_norm_rat);
    EXPECT_EQ(eval(power(integer(12), rat(1, 2))), "_power(12, 1/2)");
    EXPECT_EQ(MAM_count(MSYV_rem_tab_norm_rat), before);

    // Beyond the bound the next miss starts the memo afresh.
    for (int32_t i = 0; MAM_count(MSYV_rem_tab_norm_rat) <= MEE_NORM_RAT_MEMO_MAX; ++i) {
        MNST_ref k(integer(100000 + i));
        MAM_insert(&MSYV_rem_tab_norm_rat, k, k);
    }
    EXPECT_EQ(eval(power(integer(27), rat(2, 3))), "9");
    EXPECT_EQ(MAM_count(MSYV_rem_tab_norm_rat), 1);
}

TEST_F(MeeArith, PolynomialPowersNeedIntegerExponents) {
    EXPECT_EQ(errorOf(power(poly(), rat(1, 2))), 1013);
    EXPECT_EQ(gMessages.back(), "Error: Integer expected [_power]");
    // Nobody installed the polynomial power: an internal error naming it.
    EXPECT_EQ(errorOf(power(poly(), integer(2))), 1103);
    EXPECT_NE(gMessages.back().find("[service power_poly not installed]"), std::string::npos);

    ZELV_lang_services.power_poly = fakePowerPoly;
    EXPECT_EQ(eval(power(poly(), integer(3))), "_power(x, 3)");
    // A negative exponent: the positive power, inverted.
    EXPECT_EQ(eval(power(poly(), integer(-2))), "_power(_power(x, 2), -1)");
}

TEST_F(MeeArith, IntervalPowersGoToTheIntervalModule) {
    MMMTheader* iv = MTR_new_cat_interval(0);
    EXPECT_EQ(errorOf(power(iv, integer(2))), 1103);
    EXPECT_NE(gMessages.back().find("[service iv_power not installed]"), std::string::npos);
}

TEST_F(MeeArith, CopyRebuildsAPowerCall) {
    MNST_ref x(ident("x"));
    MNST_ref y(ident("y"));
    MNST_ref two(integer(2));
    MNST_ref three(integer(3));
    MNST_ref p(power(MMMcopy(x), MMMcopy(two)));

    MNST_ref fresh(MEE_copy(p, 0, x, two, y, three, false, false));
    EXPECT_EQ(show(fresh), "_power(y, 3)");
    EXPECT_NE(fresh.get(), p.get());

    // Reused with a reference of its own: the shared call is copied, the
    // caller's call stays as it was.
    MNST_ref reused(MEE_copy(p, 0, x, two, x, three, true, true));
    EXPECT_EQ(show(reused), "_power(x, 3)");
    EXPECT_EQ(show(p), "_power(x, 2)");
    EXPECT_EQ(*MMMgetPtrAdr(reused, 1), x.get());
}

}  // namespace
