// Sign test, negation, reciprocal, quotient and difference of values in
// normal form, the push of `not` inward, and deep trees.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "arith/mca_pari.h"
#include "arith/mca_services.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mgs_normal.h"
#include "lang/mgs_sign.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "doubles_normal.h"
#include "kernel_error.h"
#include "doubles_fixture.h"

namespace {

using namespace kxnormal;

using SignTest = kxtest::DoublesTest<setUp, tearDown>;

MMMTheader* I(const char* name) { return ident(name); }
// Builds the product form x*(-1) with the number as last operand. This differs from a _negate
// call, which the tables below feed in separately.
MMMTheader* neg(MMMTheader* x) { return mult({x, integer(-1)}); }

using kxtest::errorOf;

// Makes a cell of the polynomial kind with a name, a one-element variable list and the identifier
// Expr as operands. That is enough for code that dispatches on the kind; tests needing an actual
// coefficient or quotient have to supply it through a builtin or a service.
MMMTheader* poly(const char* name) {
    MMMTheader* p = MTR_new_cat_cell(DOM_POLY, 3);
    *MMMgetPtrAdr(p, 0) = ident(name);
    *MMMgetPtrAdr(p, 1) = list({ident("x")});
    *MMMgetPtrAdr(p, 2) = ident("Expr");
    // The signature is computed last, once all three operands are in place, because it has to
    // describe the finished cell.
    MSG_sig(p);
    return p;
}

// An interval cell with no operands: only its kind matters to the tests, which look at which
// service or fallback is chosen.
MMMTheader* interval() {
    MMMTheader* iv = MTR_new_cat_interval(0);
    MSG_sig(iv);
    return iv;
}

// ---------------------------------------------------------------------------
// Sign test
// ---------------------------------------------------------------------------
MMMTheader* negativeLcoeff(MMMTheader*, int32_t, int32_t, MMMTheader*) { return integer(-3); }

TEST_F(SignTest, SignTestByKind) {
    // Put together from raw PARI parts, with NaN as real part and 1 as imaginary part. The table
    // expects this value to count as negative.
    MMMTheader* complexNan = MCA_make_cat_pari(
        MCAP::mkcomplex(MCA_cat_to_pari_rd(MCAC_rd_nan), MCAP::stoi(1)), 1);
    // For complex numbers the real part decides unless it is zero: 1-i is not negative although
    // its imaginary part is, while 0-i is. In sums the signs of the terms are weighed: a + b*(-1)
    // + c has one negative term against two and is not negative.
    struct Case {
        MMMTheader* x;
        bool negative;
    } cases[] = {
        {integer(-3), true},
        {integer(0), false},
        {rat(5, 2), false},
        {rat(-5, 2), true},
        {num("-0.5"), true},
        {num("123456789012345678901234567890"), false},
        {num("-123456789012345678901234567890"), true},
        {MMMcopy(MCAC_rd_ninf), true},
        {MMMcopy(MCAC_rd_inf), false},
        {cplx("0", "-1"), true},
        {cplx("1", "-1"), false},
        {cplx("-1", "5"), true},
        {cplx("0.0", "2.5"), false},
        {complexNan, true},
        {I("x"), false},
        {str("-1"), false},
        {call("_negate", {I("x")}), true},
        {call("f", {integer(-1)}), false},
        {plus({neg(I("a")), neg(I("b"))}), true},
        {plus({I("a"), I("b")}), false},
        {plus({I("a"), neg(I("b")), I("c")}), false},
        {mult({I("x"), integer(3)}), false},
        {mult({I("x"), integer(-3)}), true},
        {mult({I("x"), I("y")}), false},
        {mult({integer(-2), I("x")}), true},
        {mult({I("x"), cplx("0", "-1")}), true},
        // Ties: the first term (in the system order) that is no number and
        // no constant identifier decides.
        {plus({neg(I("x")), integer(2)}), true},
        {plus({I("x"), integer(-2)}), false},
        {plus({I("PI"), neg(I("x"))}), true},
        {plus({neg(I("PI")), I("x")}), false},
    };
    for (Case& c : cases) {
        // The holder takes over the cell built in the table, so each entry is released at the end
        // of its own round.
        MNST_ref x(c.x);
        EXPECT_EQ(MGS_is_neg(x, true), c.negative) << show(x);
    }
    // a - b: negative exactly when the system order puts b before a.
    MNST_ref a(I("a"));
    MNST_ref b(I("b"));
    MNST_ref ab(plus({I("a"), neg(I("b"))}));
    // The expected sign is worked out from the comparison rather than written down. If b sorts
    // before a, the term b*(-1) comes first and decides the one-to-one tie, so the sum is
    // negative.
    EXPECT_EQ(MGS_is_neg(ab, true), MCM_compare_intern(b, a) < 0);
    MNST_ref ba(plus({I("b"), neg(I("a"))}));
    // Swapping the operands has to flip the answer: exactly one of a-b and b-a is negative,
    // whichever way the order falls.
    EXPECT_NE(MGS_is_neg(ab, true), MGS_is_neg(ba, true));
    // A polynomial by its leading coefficient.
    defineBuiltin("lcoeff", negativeLcoeff);
    MNST_ref p(poly("p"));
    // The answer rests on the lcoeff builtin defined just above, which returns -3 for whatever it
    // is given.
    EXPECT_TRUE(MGS_is_neg(p, true));
}

// ---------------------------------------------------------------------------
// Negation
// ---------------------------------------------------------------------------
TEST_F(SignTest, NegationInNormalForm) {
    // A numeric factor is changed in place, and a factor of -1 disappears instead of becoming 1:
    // x*(-1) gives x, x*(-2) gives x*2. A sum is negated term by term, so a*(-1) + 2 becomes a +
    // (-2), not a product of the sum with -1.
    struct Case {
        MMMTheader* x;
        std::string want;
    } cases[] = {
        {mult({I("x"), integer(-1)}), "x"},
        {mult({I("x"), integer(-2)}), "_mult(x, 2)"},
        {mult({I("x"), I("y"), integer(-1)}), "_mult(x, y)"},
        {mult({I("x"), I("y")}), "_mult(x, y, -1)"},
        {call("_negate", {I("x")}), "x"},
        {plus({I("a"), I("b")}), "_plus(_mult(a, -1), _mult(b, -1))"},
        {plus({mult({I("a"), integer(-1)}), integer(2)}), "_plus(a, -2)"},
        {integer(3), "-3"},
        {integer(-1), "1"},
        {rat(1, 2), "-1/2"},
        {num("0.5"), "-0.5"},
        {MMMcopy(MCAC_rd_inf), "RD_NINF"},
        {MMMcopy(MCAC_rd_nan), "RD_NAN"},
        {I("x"), "_mult(x, -1)"},
        {call("f", {I("x")}), "_mult(f(x), -1)"},
    };
    for (Case& c : cases) {
        MNST_ref x(c.x);
        MNST_ref r(MGS_negate_(x, true));
        EXPECT_EQ(show(r), c.want) << show(x);
    }
    // Evaluated: the built product goes through _mult; an identifier stays
    // built.
    MNST_ref x(I("x"));
    MNST_ref r1(MGS_negate_(x, false));
    EXPECT_EQ(show(r1), "_mult(x, -1)");
    MNST_ref f(call("_power", {I("x"), integer(2)}));
    MNST_ref r2(MGS_negate_(f, false));
    EXPECT_EQ(show(r2), "_mult(_power(x, 2), -1)");
    // With evaluation on, the sum is still negated term by term: x*2 + 3 gives x*(-2) and -3.
    MNST_ref s(plus({mult({I("x"), integer(2)}), integer(3)}));
    MNST_ref r3(MGS_negate_(s, false));
    EXPECT_EQ(show(r3), "_plus(_mult(x, -2), -3)");
}

// Remembers the argument of the last negatePoly call, so that the test can check which cell the
// service received.
MMMTheader* gNegated = nullptr;
MMMTheader* negatePoly(MMMTheader* p) {
    gNegated = p;
    // Returns a reference of its own, since the caller releases the result separately from the
    // argument p.
    return MMMcopy(p);
}

TEST_F(SignTest, PolynomialNegationWaitsForThePolynomialModule) {
    MNST_ref p(poly("p"));
    // Has to run before the service is installed below; afterwards the same call succeeds. MMMfree
    // only matters if no error is raised, when the result would otherwise leak.
    EXPECT_EQ(errorOf([&] { MMMfree(MGS_negate_(p, true)); }), 1103);
    EXPECT_NE(gMessages.back().find("[service negate_poly not installed]"), std::string::npos);
    ZELV_lang_services.negate_poly = negatePoly;
    MNST_ref r(MGS_negate_(p, true));
    // Compares addresses, not contents: the service must be handed the very cell p.
    EXPECT_EQ(gNegated, p.get());
}

// ---------------------------------------------------------------------------
// Reciprocal, quotient, difference
// ---------------------------------------------------------------------------
MMMTheader* invertInterval(MMMTheader*) { return ident("inverted"); }
// Returning the FAILED value is how this service reports that it cannot form the quotient; it
// raises no error.
MMMTheader* failingDivide(MMMTheader*, MMMTheader*) { return MMMcopy(ZELV_CAT_FAILED); }

TEST_F(SignTest, ReciprocalQuotientAndDifference) {
    MNST_ref x(I("x"));
    MNST_ref y(I("y"));
    MNST_ref two(integer(2));
    MNST_ref half(num("0.5"));
    // Takes ownership of a fresh result and releases it after printing, so the calls below can be
    // nested without naming each result.
    auto text = [](MMMTheader* r) {
        MNST_ref h(r);
        return show(h);
    };
    EXPECT_EQ(text(MGS_reciprocal_(x, false)), "_power(x, -1)");
    EXPECT_EQ(text(MGS_reciprocal_(two, false)), "1/2");
    EXPECT_EQ(text(MGS_reciprocal_(half, false)), "2.0");
    MNST_ref one(integer(1));
    MNST_ref five(integer(5));
    MNST_ref three(integer(3));
    EXPECT_EQ(text(MGS_divide_(one, two, false)), "1/2");
    EXPECT_EQ(text(MGS_divide_(x, y, true)), "_mult(x, _power(y, -1))");
    // Numbers are computed even when the last argument asks for no evaluation: 5 - 3 gives 2,
    // whereas x - y on the next line stays a built sum.
    EXPECT_EQ(text(MGS_minus_(five, three, true)), "2");
    EXPECT_EQ(text(MGS_minus_(x, y, true)), "_plus(x, _mult(y, -1))");
    // Evaluated, x - x is the normal form of x + x*(-1).
    EXPECT_EQ(text(MGS_minus_(x, x, false)), "0");
    // The number operations reach the difference through their service.
    EXPECT_EQ(text(ZELV_services.minus(x, x)), "0");
    // A division by zero is the arithmetic's error.
    MNST_ref zero(integer(0));
    EXPECT_NE(errorOf([&] { MMMfree(MGS_reciprocal_(zero, false)); }), 0);
}

TEST_F(SignTest, QuotientsOfPolynomialsAndIntervals) {
    MNST_ref p(poly("p"));
    MNST_ref q(poly("q"));
    MNST_ref two(integer(2));
    MNST_ref r1(MGS_divide_(p, q, true));
    // A fatal check, because the operand reads that follow are only meaningful on an expression
    // cell.
    ASSERT_TRUE(MTR_is_cat(r1, DOM_EXPR));
    EXPECT_EQ(show(*MMMgetPtrAdr(r1, 0)), "divide");
    // Operand 0 is the function name, so operand 3 is the third argument of the divide call, the
    // option asking for exact division.
    EXPECT_EQ(show(*MMMgetPtrAdr(r1, 3)), "Exact");
    // Evaluated, exact division goes to divide, which takes these stand-in
    // cells (bodies that are no polynomial bodies) for a zero divisor.
    EXPECT_EQ(errorOf([&] { MMMfree(MGS_divide_(p, q, false)); }), 1025);
    EXPECT_EQ(gMessages.back(), "Error: Division by zero [divide]");
    // A polynomial over a number multiplies by the reciprocal.
    MNST_ref r2(MGS_divide_(p, two, true));
    EXPECT_EQ(show(r2), "_mult(<34>, 1/2)");

    MNST_ref iv(interval());
    EXPECT_EQ(errorOf([&] { MMMfree(MGS_reciprocal_(iv, false)); }), 1103);
    ZELV_lang_services.iv_invert = invertInterval;
    MNST_ref r3(MGS_reciprocal_(iv, false));
    EXPECT_EQ(show(r3), "inverted");
    // A quotient the interval arithmetic cannot form takes the general way.
    ZELV_lang_services.iv_divide = failingDivide;
    // The divisor is the number 2, so the fallback multiplies by 1/2. The iv_invert service, still
    // installed from above, plays no part here.
    MNST_ref r4(MGS_divide_(iv, two, true));
    EXPECT_EQ(show(r4), "_mult(<8>, 1/2)");
}

// ---------------------------------------------------------------------------
// not
// ---------------------------------------------------------------------------
TEST_F(SignTest, NotIsPushedOneLevelInward) {
    EXPECT_EQ(MGS_normalize_not(nullptr), nullptr);
    // The nested case shows the push going through several levels: not (a and (b or not c))
    // becomes not a or (not b and c), with the double negation removed. Equality and inequality
    // swap, but _less and _leequal are merely wrapped in _not.
    struct Case {
        MMMTheader* x;
        std::string want;
    } cases[] = {
        {MMMcopy(ZELV_CAT_BOOL_TRUE), "FALSE"},
        {MMMcopy(ZELV_CAT_BOOL_FALSE), "TRUE"},
        {MMMcopy(ZELV_CAT_BOOL_UNKNOWN), "UNKNOWN"},
        {call("_or", {I("a"), I("b")}), "_and(_not(a), _not(b))"},
        {call("_and", {I("a"), call("_or", {I("b"), call("_not", {I("c")})})}),
         "_or(_not(a), _and(_not(b), c))"},
        {call("_equal", {I("a"), I("b")}), "_unequal(a, b)"},
        {call("_unequal", {I("a"), I("b")}), "_equal(a, b)"},
        {call("_less", {I("a"), I("b")}), "_not(_less(a, b))"},
        {call("_leequal", {I("a"), I("b")}), "_not(_leequal(a, b))"},
        {call("_not", {I("a")}), "a"},
        {I("x"), "_not(x)"},
        {integer(1), "_not(1)"},
    };
    for (Case& c : cases) {
        MNST_ref x(c.x);
        // The text is taken before the call, so that a change made in place to the argument would
        // show up in the last check.
        const std::string before = show(x);
        MNST_ref r(MGS_normalize_not(x));
        EXPECT_EQ(show(r), c.want) << before;
        EXPECT_EQ(show(x), before);  // the argument is unchanged
    }
}

// ---------------------------------------------------------------------------
// Deep trees
// ---------------------------------------------------------------------------
// The error code fn raises on a thread with a stack of 1 MiB (0: none), so
// that the depth reached does not depend on the process's stack limit.
int32_t errorOnSmallStack(const std::function<void()>& fn) {
    // Lives in the caller's frame and only points to fn. Both stay valid because the function
    // joins the thread before it returns.
    struct Job {
        const std::function<void()>* fn;
        int32_t code;
    } job{&fn, 0};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t(1) << 20);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        Job* j = static_cast<Job*>(p);
        // An exception must not leave a thread's start function, as that would end the whole
        // program. Only MEVT_error is turned into a code here.
        try {
            (*j->fn)();
        } catch (const MEVT_error& e) {
            j->code = e.code;
        }
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attr, run, &job) == 0;
    pthread_attr_destroy(&attr);
    // -1 differs from both 0, no error, and the expected 1010, so a thread that could not be
    // started fails the test instead of passing unnoticed.
    if (!started) return -1;
    // The join must come before job.code is read; until then the thread may still be writing it.
    pthread_join(thread, nullptr);
    return job.code;
}

TEST_F(SignTest, DeepTreesEndInTheRecursionErrorNotACrash) {
    const int depth = 100000;
    MNST_ref deepOr(I("a"));
    MNST_ref deepSum(I("a"));
    for (int i = 0; i < depth; ++i) {
        // The tree grows in a loop, one level per round, so building it needs no deep recursion.
        // release() gives the old tree to the new node before reset() stores that node; otherwise
        // reset() would free a tree still in use.
        deepOr.reset(call("_or", {I("b"), deepOr.release()}));
        deepSum.reset(plus({I("b"), deepSum.release()}));
    }
    // Only the tested call runs on the small stack. The trees are built and released on the main
    // thread.
    EXPECT_EQ(errorOnSmallStack([&] { MMMfree(MGS_normalize_not(deepOr)); }), 1010);
    EXPECT_EQ(errorOnSmallStack([&] { MGS_is_neg(deepSum, true); }), 1010);
    EXPECT_EQ(errorOnSmallStack([&] { MMMfree(MGS_negate_(deepSum, true)); }), 1010);
    // Checks the message left by the last of the three calls, the negation.
    EXPECT_EQ(gMessages.back(), "Error: Recursive definition [See ?MAXLEVEL]");
}

}  // namespace
