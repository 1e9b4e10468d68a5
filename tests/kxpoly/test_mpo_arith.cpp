// Distributed polynomial bodies below the language: the merge sum with
// cancellation, the product, powers, exponent overflow, float contagion,
// the evaluator's entry points, term orders and the exponent sort.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_kernel.h"
#include "arith/mca_number.h"
#include "lang/mee_arith.h"
#include "base/mev_error.h"
#include "base/zel_hooks.h"
#include "lang/mev_eval.h"
#include "poly/mpo_poly.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "doubles_normal.h"

namespace {

using namespace kxnormal;

// One coefficient with its exponent vector, one entry per indeterminate of the type. The raw
// pointer goes into a list without being copied, so a Term can feed only one body.
struct Term {
    MMMTheader* coeff;  // taken over
    std::vector<int32_t> expos;
};

class MpoArith : public ::testing::Test {
protected:
    void SetUp() override {
        setUpWithOperators();
        kxtest::add("MPO");
    }
    void TearDown() override { tearDown(); }

    // A body from terms in any order, through the list form.
    MMMTheader* body(std::initializer_list<Term> terms, MPOT_poly_type* type) {
        // Builds the list {{coeff, {e1, e2, ...}}, ...} that MPO_list2poly reads. The holder l
        // releases this list on return, so only the finished body reaches the caller, who must
        // hold it in an MNST_ref.
        MNST_ref l(MTR_new_cat_stat_list(terms.size()));
        size_t i = 0;
        for (const Term& t : terms) {
            MMMTheader* e = MTR_new_cat_stat_list(t.expos.size());
            for (size_t j = 0; j < t.expos.size(); ++j)
                *MMMgetPtrAdr(e, j) = integer(t.expos[j]);
            // Slots are filled through raw addresses, so each list is signed after its last slot
            // is written, the inner lists before the outer one.
            MSG_sig(e);
            *MMMgetPtrAdr(l.get(), i++) = list({t.coeff, e});
        }
        MSG_sig(l.get());
        // Without terms the result is the type's own zero value, copied so that the caller gets a
        // reference to release, as with any other body.
        if (terms.size() == 0) return MMMcopy(type->zero);
        return MPO_list2poly(l.get(), 0, terms.size(), type);
    }

    // "c:e1,e2 c:e1,e2 ..." in storage order, or the zero value's text.
    std::string terms(MMMTheader* b, MPOT_poly_type* type) {
        // A polynomial whose terms all cancel is no term cell but a plain zero value, so it has to
        // be told apart before terms are counted.
        if (!MPO_is_term_cell(b)) return "zero " + show(b);
        std::string s;
        for (size_t i = 0; i < MPO_nterms(b); ++i) {
            if (i) s += " ";
            s += show(MPO_coeff(b, i)) + ":";
            for (int32_t j = 0; j < type->nindets; ++j)
                s += (j ? "," : "") + std::to_string(MPO_expos(b, i, type->nindets)[j]);
        }
        return s;
    }

    // Runs work and returns the error number it raised, or 0 if it finished. MEVV_ERROR is read
    // first and then cleared, so one expected failure does not leak into the next check. Other
    // exception types pass through.
    int32_t errorOf(const std::function<void()>& work) {
        try {
            work();
        } catch (const MEVT_error&) {
            const int32_t code = MEVV_ERROR;
            MEVV_ERROR = 0;
            return code;
        }
        return 0;
    }

    // Sets up t for n indeterminates with integer coefficients modulo m.
    void imod(MPOT_poly_type* t, int32_t n, int32_t m) {
        MNST_ref mod(integer(m));
        t->init_imod(n, mod.get());
    }
};

TEST_F(MpoArith, SumCancelsAndShrinks) {
    MPOT_poly_type t;
    imod(&t, 1, 5);
    // Modulo 5, (x + 1) + 4x has the x coefficient 1 + 4 = 0, so that term is dropped and only the
    // constant 1 stays. Adding 4x + 4 cancels both terms and leaves the zero value.
    MNST_ref a(body({{integer(1), {1}}, {integer(1), {0}}}, &t));
    MNST_ref b(body({{integer(4), {1}}}, &t));
    MNST_ref c(body({{integer(4), {1}}, {integer(4), {0}}}, &t));
    MNST_ref s(MPO_dist_plus(a.get(), b.get(), &t));
    EXPECT_EQ(terms(s.get(), &t), "1:0");
    MNST_ref z(MPO_dist_plus(a.get(), c.get(), &t));
    EXPECT_EQ(terms(z.get(), &t), "zero 0");
    // Equal exponent vectors of the list form are added; the order of the
    // list does not matter.
    MNST_ref d(body({{integer(3), {0}}, {integer(2), {2}}, {integer(4), {0}}}, &t));
    // The two constants give 3 + 4 = 7, which is 2 modulo 5, and the higher exponent is stored
    // first.
    EXPECT_EQ(terms(d.get(), &t), "2:2 2:0");
}

TEST_F(MpoArith, ProductMergesAndCancelsCrossTerms) {
    MPOT_poly_type t;
    imod(&t, 2, 7);
    MNST_ref a(body({{integer(1), {1, 0}}, {integer(1), {0, 1}}}, &t));
    MNST_ref b(body({{integer(1), {1, 0}}, {integer(6), {0, 1}}}, &t));
    // (x + y)(x + 6y) = x^2 + 7xy + 6y^2, and the cross term vanishes modulo 7.
    MNST_ref p(MPO_dist_mult(a.get(), b.get(), &t));
    EXPECT_EQ(terms(p.get(), &t), "1:2,0 6:0,2");
    // The inner binomial coefficients of the 7th power are all divisible by 7, so (x + y)^7 is x^7
    // + y^7.
    MNST_ref q(MPO_dist_power(a.get(), 7, &t));
    EXPECT_EQ(terms(q.get(), &t), "1:7,0 1:0,7");
    // Power 0 gives the constant one even for the zero polynomial, with a full vector of zero
    // exponents.
    MNST_ref one(MPO_dist_power(t.zero, 0, &t));
    EXPECT_EQ(terms(one.get(), &t), "1:0,0");
}

TEST_F(MpoArith, ExponentOverflowIsAnError) {
    MPOT_poly_type t;
    imod(&t, 1, 3);
    MNST_ref a(body({{integer(1), {1 << 30}}}, &t));
    // Exponents are 32-bit: 2^30 + 2^30 = 2^31 is one more than the largest value. The power below
    // reaches the same 2^31 as 2 * 2^30.
    EXPECT_EQ(errorOf([&] { MNST_ref r(MPO_dist_mult(a.get(), a.get(), &t)); }), 1040);
    MNST_ref b(body({{integer(1), {2}}}, &t));
    EXPECT_EQ(errorOf([&] { MNST_ref r(MPO_dist_power(b.get(), 1L << 30, &t)); }), 1040);
    EXPECT_EQ(MPO_mult_long(3, 5), 15);
    EXPECT_EQ(errorOf([] { MPO_mult_long(2, 1L << 31); }), 1040);
}

TEST_F(MpoArith, ExprRingFloatZeroMakesTheConstantAFloat) {
    MPOT_poly_type t;
    t.init_expr(1);
    MNST_ref a(body({{integer(1), {1}}, {num("1.0"), {0}}}, &t));
    MNST_ref b(body({{integer(-1), {1}}, {num("-1.0"), {0}}}, &t));
    // The exact x coefficients cancel to 0, but 1.0 + -1.0 leaves a float zero, and that makes the
    // whole result a float zero.
    MNST_ref z(MPO_dist_plus(a.get(), b.get(), &t));
    EXPECT_EQ(MPO_is_zero_data(z.get(), &t), MPO_ZERO_FLOAT);
    MNST_ref c(body({{num("1.0"), {1}}, {integer(1), {0}}}, &t));
    MNST_ref d(body({{num("-1.0"), {1}}}, &t));
    // Here the x coefficients 1.0 and -1.0 cancel. The term disappears, yet its float nature
    // passes to the exact constant 1.
    MNST_ref s(MPO_dist_plus(c.get(), d.get(), &t));
    ASSERT_TRUE(MPO_is_term_cell(s.get()));
    EXPECT_EQ(MTR_cat(MPO_coeff(s.get(), 0)), DOM_FLOAT);
    EXPECT_TRUE(MPO_is_float_const(s.get(), &t));
    // The zeroth power of a float zero is likewise a float one.
    MNST_ref one(MPO_dist_power(z.get(), 0, &t));
    EXPECT_EQ(MTR_cat(MPO_coeff(one.get(), 0)), DOM_FLOAT);
}

TEST_F(MpoArith, EntryPointsFoldPolynomialsOfOneType) {
    MPOT_poly_type t;
    t.init_expr(1);
    MNST_ref x(ident("x"));
    MNST_ref l(list({MMMcopy(x.get())}));
    MNST_ref a(body({{integer(1), {1}}, {integer(1), {0}}}, &t));
    MNST_ref b(body({{integer(-1), {1}}}, &t));
    MNST_ref pa(MPO_new_poly_from_data(a.get(), l.get(), &t));
    MNST_ref pb(MPO_new_poly_from_data(b.get(), l.get(), &t));
    EXPECT_TRUE(MPO_equal_poly_types(pa.get(), pb.get()));
    MNST_ref plus(ident("_plus"));
    MNST_ref call(MTR_new_cat_expr(plus.get(), 3, pa.get(), pb.get(), pa.get()));
    // an entry point names itself while it works and leaves the caller's
    // name in place
    MPOV_fname = "evalp";
    // The range counts operands from 1 and includes both ends: (x + 1) - x + (x + 1) = x + 2. The
    // product below takes only the first two: (x + 1)(-x) = -x^2 - x.
    MNST_ref sum(MPO_plus_poly(call.get(), 1, 3));
    EXPECT_EQ(terms(*MMMgetPtrAdr(sum.get(), 0), &t), "1:1 2:0");
    MNST_ref prod(MPO_mult_poly(call.get(), 1, 2));
    EXPECT_EQ(terms(*MMMgetPtrAdr(prod.get(), 0), &t), "-1:2 -1:1");
    EXPECT_STREQ(MPOV_fname, "evalp");
    EXPECT_EQ(errorOf([&] { MNST_ref r(MPO_power_poly(pa.get(), -1)); }), 1012);
    MNST_ref zero(MPO_new_poly_from_data(t.zero, l.get(), &t));
    MNST_ref nz(MPO_negate_poly(zero.get()));
    // Negating zero hands back the same object, not merely an equal one.
    EXPECT_EQ(nz.get(), zero.get());
}

TEST_F(MpoArith, TermOrdersPickLeadingAndTrailingTerms) {
    MPOT_poly_type t;
    t.init_expr(2);
    // x^2*y + x*y^3 + 1
    MNST_ref f(body({{integer(1), {2, 1}}, {integer(1), {1, 3}}, {integer(1), {0, 0}}}, &t));
    // The result is a storage index. Order 1 compares exponents from the left, so x^2*y leads;
    // orders 2 and 3 look at the total degree first, where x*y^3 wins with 4 against 3. The last
    // argument selects the leading (true) or trailing (false) term.
    EXPECT_EQ(MPO_find_lterm(f.get(), &t, 1, nullptr, true), 0u);
    EXPECT_EQ(MPO_find_lterm(f.get(), &t, 2, nullptr, true), 1u);
    EXPECT_EQ(MPO_find_lterm(f.get(), &t, 3, nullptr, true), 1u);
    // x*y^2 + x^2*y: stored x^2*y first
    MNST_ref g(body({{integer(1), {1, 2}}, {integer(1), {2, 1}}}, &t));
    EXPECT_EQ(MPO_find_lterm(g.get(), &t, 2, nullptr, true), 0u);
    EXPECT_EQ(MPO_find_lterm(g.get(), &t, 3, nullptr, true), 0u);
    // x^2 + x*y + y^2: DegreeOrder trailing term is y^2
    MNST_ref h(body({{integer(1), {2, 0}}, {integer(1), {1, 1}}, {integer(1), {0, 2}}}, &t));
    EXPECT_EQ(MPO_find_lterm(h.get(), &t, 2, nullptr, false), 2u);
    MMMTheader* fn = nullptr;
    MNST_ref lex(ident("LexOrder"));
    EXPECT_EQ(MPO_parse_order(lex.get(), &fn), 1);
    MNST_ref other(ident("myorder"));
    // An identifier that names no built-in order yields 4 and comes back through fn as a reference
    // the caller must free. A number is rejected with 0.
    EXPECT_EQ(MPO_parse_order(other.get(), &fn), 4);
    EXPECT_EQ(fn, other.get());
    MMMfree(fn);
    MNST_ref three(integer(3));
    EXPECT_EQ(MPO_parse_order(three.get(), &fn), 0);
}

TEST(MpoSort, SortsExponentsLargestFirst) {
    _MPOT_expos a[] = {{3, 0}, {5, 1}, {1, 2}};
    // Both bounds are inclusive, hence 2 for three entries and size - 1 below. The payload travels
    // with its exponent.
    MPO_sort_expos(a, 0, 2);
    EXPECT_EQ(a[0].expo, 5);
    EXPECT_EQ(a[0].payload, 1);
    EXPECT_EQ(a[1].payload, 0);
    EXPECT_EQ(a[2].payload, 2);
    std::vector<_MPOT_expos> v;
    // Exponents repeat, for example i = 0 and i = 23 both give 0, so the check allows equal
    // neighbours and says nothing about their payload order.
    for (int32_t i = 0; i < 50; ++i) v.push_back({(i * 37) % 23, i});
    MPO_sort_expos(v.data(), 0, static_cast<long>(v.size()) - 1);
    for (size_t i = 1; i < v.size(); ++i) EXPECT_GE(v[i - 1].expo, v[i].expo);
}

}  // namespace

// The machine-integer product against the term-by-term product on random
// bodies: small, 64-bit and big coefficients (the last fall back), with
// cancellations, in one to four indeterminates.
TEST_F(MpoArith, IntegerProductAgreesWithTheTermByTermProduct) {
    // The term-by-term product evaluates enough for the periodic poll.
    const kxtest::SavedServices saved;
    ZELV_services.peek_events = [] {};
    ZELV_services.age_modules = [] {};
    // A fixed start makes every run draw the same bodies. The shift generator needs a nonzero
    // state, since zero would only produce zero.
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    // The first two are the 64-bit limits and the third is 2^62, whose double no longer fits; the
    // last two exceed 64 bits themselves.
    const char* bigs[] = {"9223372036854775807", "-9223372036854775808", "4611686018427387904",
                          "123456789012345678901234567890", "-170141183460469231731687303715884105727"};
    for (int round = 0; round < 300; ++round) {
        // Printed on failure; starting the generator from this value replays the round.
        const uint64_t start = seed;
        MPOT_poly_type t;
        const int32_t n = int32_t(1 + next() % 4);
        t.init_expr(n);
        auto random_body = [&] {
            const size_t k = 1 + next() % 40;
            MNST_ref l(MTR_new_cat_stat_list(k));
            for (size_t i = 0; i < k; ++i) {
                MMMTheader* e = MTR_new_cat_stat_list(size_t(n));
                // Exponents stay within 0 to 5 so that terms often collide: with one
                // indeterminate, 40 terms share at most 6 exponents.
                for (int32_t j = 0; j < n; ++j) *MMMgetPtrAdr(e, size_t(j)) = integer(int32_t(next() % 6));
                MSG_sig(e);
                MMMTheader* c = nullptr;
                // Of 20 kinds, 12 give small coefficients from -10 to 10, zero included, 7 give
                // any 32-bit value and 1 gives a big one.
                const uint64_t kind = next() % 20;
                if (kind < 12)
                    c = integer(int32_t(next() % 21) - 10);
                else if (kind < 19)
                    c = integer(int32_t(next()));
                else
                    c = num(bigs[next() % 5]);
                *MMMgetPtrAdr(l.get(), i) = list({c, e});
            }
            MSG_sig(l.get());
            return MPO_list2poly(l.get(), 0, k, &t);
        };
        MNST_ref a(random_body()), b(random_body());
        // Random terms may cancel completely, and a plain zero has no terms to multiply.
        if (!MPO_is_term_cell(a.get()) || !MPO_is_term_cell(b.get())) continue;
        MNST_ref fast(MPO_dist_mult(a.get(), b.get(), &t));
        MNST_ref slow(MPO_dist_mult_terms(a.get(), b.get(), &t));
        ASSERT_EQ(terms(fast.get(), &t), terms(slow.get(), &t))
            << "seed " << start << ": " << terms(a.get(), &t) << " times " << terms(b.get(), &t);
        // Equal text does not show that the cells are signed alike, so the signatures are compared
        // as well. A zero result has no term cell to compare.
        if (MPO_is_term_cell(fast.get())) {
            ASSERT_EQ(fast.get()->getSig(), slow.get()->getSig()) << "seed " << start;
        }
        // Powers go through the same product.
        if (round % 10 == 0 && MPO_nterms(a.get()) < 8) {
            // The cube is checked against a * (a * a). With at most 7 terms in a, that is no more
            // than 7^3 = 343 term products before merging.
            MNST_ref p(MPO_dist_power(a.get(), 3, &t));
            MNST_ref a2(MPO_dist_mult_terms(a.get(), a.get(), &t));
            MNST_ref a3(MPO_dist_mult_terms(a.get(), a2.get(), &t));
            ASSERT_EQ(terms(p.get(), &t), terms(a3.get(), &t)) << "seed " << start;
        }
    }
}
