// Substitution into sums of products with the built-in operators: the
// levels the walker puts in order itself must come out exactly as the
// evaluator makes them.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "lang/mee_arith.h"
#include "lang/mgs_normal.h"
#include "lang/msu_subs.h"
#include "main/msy_register.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "doubles_normal.h"

namespace {

using namespace kxnormal;

class MsuQuick : public ::testing::Test {
protected:
    void SetUp() override {
        setUpWithOperators();
        MSUV_TMP = nullptr;
    }
    void TearDown() override {
        MSUV_quick_levels = true;
        MGSV_key_views = true;
        MMMfree(MSUV_TMP);
        MSUV_TMP = nullptr;
        tearDown();
    }

    // The walker's result for lhs = rhs in y (y itself when nothing
    // changed), the levels ordered by the walker or all by the evaluator.
    MMMTheader* subs(MMMTheader* y, MMMTheader* lhs, MMMTheader* rhs, bool quick) {
        MSUV_quick_levels = quick;
        uint16_t flag = 0;
        const int changed = MSU_eval_subs_intern(y, lhs, rhs, MEV_CTX_ARG, 0, &flag);
        MSUV_quick_levels = true;
        if (!changed) return MMMcopy(y);
        MMMTheader* r = MSUV_TMP;
        MSUV_TMP = nullptr;
        return r;
    }

    // Substitutes both ways and checks that both raise the same error or
    // give the same result, printing the input where they differ; the
    // error's code (0: none).
    int32_t compare_ways(MMMTheader* y, MMMTheader* lhs, MMMTheader* rhs, const std::string& eq) {
        MNST_ref quick;
        MNST_ref general;
        int32_t quickError = 0;
        int32_t generalError = 0;
        try {
            quick.reset(subs(y, lhs, rhs, true));
        } catch (const MEVT_error& e) {
            quickError = e.code;
        }
        try {
            general.reset(subs(y, lhs, rhs, false));
        } catch (const MEVT_error& e) {
            generalError = e.code;
        }
        const std::string what = "subs(" + show(y) + ", " + eq + ")";
        EXPECT_EQ(quickError, generalError) << what;
        if (quickError || generalError) return generalError ? generalError : quickError;
        EXPECT_TRUE(MCM_equal_intern(quick, general))
            << what << "\nquick " << show(quick) << "\ngeneral " << show(general);
        EXPECT_EQ(show(quick), show(general)) << what;
        return 0;
    }
};

// A sum of n terms made by term, now and then with a small integer added.
template <class Term>
MMMTheader* random_sum(size_t n, Term& term, std::mt19937& gen) {
    MNST_ref sum(MTR_new_cat_expr(n + 2));
    *MMMgetPtrAdr(sum, 0) = ident("_plus");
    for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(sum, i + 1) = term();
    size_t used = n + 1;
    if (gen() % 2) *MMMgetPtrAdr(sum, used++) = integer(int32_t(gen() % 7) - 3);
    MMMnewcounter(sum.addr(), used);
    MSG_sig(sum);
    return sum.release();
}

MMMTheader* power(MMMTheader* b, MMMTheader* e) { return call("_power", {b, e}); }

TEST_F(MsuQuick, RandomSubstitutionsIntoSumsOfProductsMatchTheEvaluator) {
    std::mt19937 gen(2323);
    const char* names[] = {"a", "b", "c", "d"};
    auto var = [&]() { return ident(names[gen() % 4]); };
    auto base = [&]() -> MMMTheader* {
        switch (gen() % 5) {
        case 0: return plus({var(), integer(1)});
        case 1: return plus({var(), var()});
        default: return var();
        }
    };
    auto coefficient = [&]() -> MMMTheader* {
        switch (gen() % 8) {
        case 0: return integer(gen() % 2 ? -1 : 2);
        case 1: return integer(int32_t(gen() % 40) - 20);
        case 2: return rat(int32_t(gen() % 9) - 4, 3);
        case 3: return num("22539340290692258087863249");
        case 4: return num("-298023223876953125");
        default: return nullptr;
        }
    };
    auto term = [&]() -> MMMTheader* {
        const size_t k = 1 + gen() % 4;
        MNST_ref t(MTR_new_cat_expr(k + 2));
        *MMMgetPtrAdr(t, 0) = ident("_mult");
        size_t used = 1;
        for (size_t i = 0; i < k; ++i) {
            MMMTheader* b = base();
            *MMMgetPtrAdr(t, used++) = gen() % 3 ? power(b, integer(int32_t(gen() % 6) + 1)) : b;
        }
        if (MMMTheader* c = coefficient()) *MMMgetPtrAdr(t, used++) = c;
        MMMnewcounter(t.addr(), used);
        MSG_sig(t);
        return t.release();
    };
    // Right sides: other identifiers, sums, numbers (0 makes terms vanish),
    // products, powers and negations (terms combine or change sign).
    std::vector<std::function<MMMTheader*()>> rights = {
        [&] { return var(); },
        [&] { return ident("e"); },
        [&] { return plus({var(), integer(1)}); },
        [&] { return plus({var(), integer(-1)}); },
        [&] { return plus({integer(1), mult({var(), integer(-1)})}); },
        [&] { return plus({var(), var(), var()}); },
        [&] { return integer(0); },
        [&] { return integer(1); },
        [&] { return integer(-1); },
        [&] { return integer(3); },
        [&] { return rat(1, 2); },
        [&] { return mult({var(), var()}); },
        [&] { return mult({var(), integer(-2)}); },
        [&] { return power(var(), integer(2)); },
        [&] { return power(plus({var(), integer(1)}), integer(3)); },
        [&] { return mult({var(), integer(-1)}); },
        [&] { return num("0.5"); },
    };
    for (int round = 0; round < 400; ++round) {
        const size_t n = 1 + gen() % (round % 10 == 0 ? 120 : 12);
        MNST_ref y(evaluate(MNST_ref(random_sum(n, term, gen)), 0));
        // Now and then a coefficient is replaced (by 0 or 1 among others).
        MNST_ref lhs(round % 5 == 0 ? integer(2) : var());
        MNST_ref rhs(evaluate(MNST_ref(rights[gen() % rights.size()]()).get(), 0));
        MNST_ref quick;
        MNST_ref general;
        try {
            quick.reset(subs(y, lhs, rhs, true));
            general.reset(subs(y, lhs, rhs, false));
        } catch (const MEVT_error& e) {
            FAIL() << "error " << e.code << " in subs(" << show(y) << ", " << show(lhs) << " = "
                   << show(rhs) << ")";
        }
        ASSERT_TRUE(MCM_equal_intern(quick, general))
            << "subs(" << show(y) << ", " << show(lhs) << " = " << show(rhs) << ")\nquick "
            << show(quick) << "\ngeneral " << show(general);
        ASSERT_EQ(show(quick), show(general));
        // The general path keys every term by a cell of its own.
        MGSV_key_views = false;
        MNST_ref cells(subs(y, lhs, rhs, false));
        MGSV_key_views = true;
        ASSERT_EQ(show(cells), show(general))
            << "subs(" << show(y) << ", " << show(lhs) << " = " << show(rhs) << ")";
    }
    EXPECT_GT(MSUV_quick_products, 300u);
}

// Wider sums: symbolic coefficients, repeated identifiers, powers with
// rational, negative and symbolic exponents, calls and float or complex
// coefficients among the factors; left sides that are identifiers, powers,
// products or simultaneous lists; right sides that hold the left side
// (nested), make terms combine or vanish, or turn factors into numbers.
TEST_F(MsuQuick, RandomSubstitutionsIntoWiderSumsMatchTheEvaluator) {
    std::mt19937 gen(2325);
    const char* names[] = {"a", "b", "c", "k"};
    auto var = [&]() { return ident(names[gen() % 4]); };
    auto factor = [&]() -> MMMTheader* {
        switch (gen() % 12) {
        case 0: return power(var(), integer(int32_t(gen() % 8) - 2));
        case 1: return power(var(), rat(1, 2));
        case 2: return power(var(), var());
        case 3: return power(plus({var(), integer(1)}), integer(int32_t(gen() % 4) + 1));
        case 4: return power(plus({var(), var()}), integer(-1));
        case 5: return call("f", {var()});
        case 6: return power(var(), integer(int32_t(gen() % 5) + 1));
        default: return var();
        }
    };
    auto coefficient = [&]() -> MMMTheader* {
        switch (gen() % 9) {
        case 0: return integer(int32_t(gen() % 40) - 20);
        case 1: return rat(int32_t(gen() % 9) - 4, 7);
        case 2: return num("0.5");
        case 3: return cplx("1", "2");
        case 4: return num("-298023223876953125");
        case 5: return integer(-1);
        default: return nullptr;
        }
    };
    auto term = [&]() -> MMMTheader* {
        const size_t k = 1 + gen() % 5;
        MNST_ref t(MTR_new_cat_expr(k + 2));
        *MMMgetPtrAdr(t, 0) = ident("_mult");
        size_t used = 1;
        for (size_t i = 0; i < k; ++i) *MMMgetPtrAdr(t, used++) = factor();
        if (MMMTheader* c = coefficient()) *MMMgetPtrAdr(t, used++) = c;
        MMMnewcounter(t.addr(), used);
        MSG_sig(t);
        return t.release();
    };
    std::vector<std::function<MMMTheader*()>> lefts = {
        [&] { return var(); },
        [&] { return var(); },
        [&] { return ident("k"); },
        [&] { return power(var(), integer(2)); },
        [&] { return mult({var(), var()}); },
        [&] { return plus({var(), integer(1)}); },
        // The operators themselves.
        [&] { return ident("_power"); },
        [&] { return ident("_mult"); },
    };
    std::vector<std::function<MMMTheader*()>> rights = {
        [&] { return var(); },
        [&] { return plus({var(), integer(1)}); },
        [&] { return plus({ident("a"), ident("b")}); },
        [&] { return mult({var(), integer(-1)}); },
        [&] { return power(var(), integer(-1)); },
        [&] { return power(var(), rat(1, 3)); },
        [&] { return mult({ident("k"), var()}); },
        [&] { return integer(0); },
        [&] { return integer(1); },
        [&] { return integer(-2); },
        [&] { return num("0.25"); },
        [&] { return call("f", {var()}); },
        [&] { return plus({var(), var(), integer(-1)}); },
    };
    int errors = 0;
    for (int round = 0; round < 400; ++round) {
        const size_t n = 1 + gen() % (round % 8 == 0 ? 80 : 10);
        MNST_ref y(evaluate(MNST_ref(random_sum(n, term, gen)), 0));
        MNST_ref lhs;
        MNST_ref rhs;
        std::string eq;
        if (round % 7 == 3) {
            // Simultaneous: a and b swapped, or a nested in its own value.
            lhs.reset(nullptr);
            MNST_ref from(list({ident("a"), ident("b")}));
            MNST_ref to(round % 2 ? list({ident("b"), ident("a")})
                                  : list({plus({ident("a"), integer(1)}), ident("c")}));
            eq = show(from) + " = " + show(to);
            rhs.reset(list({from.release(), to.release()}));
        } else {
            // The operators are left sides as identifiers, not as values.
            const size_t pick = gen() % lefts.size();
            const bool op = pick + 2 >= lefts.size();
            MNST_ref left(lefts[pick]());
            lhs.reset(op ? left.release() : evaluate(left, 0));
            MNST_ref right(rights[gen() % rights.size()]());
            // Now and then the left side inside its own right side.
            if (round % 5 == 1 && !op && MTR_category(lhs) == DOM_IDENT)
                right.reset(plus({MMMcopy(lhs), right.release()}));
            rhs.reset(evaluate(right, 0));
            eq = show(lhs) + " = " + show(rhs);
        }
        // Both ways raise the same error (powers the small kernel cannot
        // compute), or neither does.
        const int32_t error = compare_ways(y, lhs, rhs, eq);
        if (HasFailure()) return;
        if (error) ++errors;
    }
    EXPECT_LT(errors, 40);
}

// Terms of a sum keyed by views of their factors sort and merge as with
// key cells: like terms, negative rests, numbers at either end of a
// product that is not yet in order, rational and big coefficients.
TEST_F(MsuQuick, SumsKeyedByViewsMatchSumsKeyedByCells) {
    std::mt19937 gen(2324);
    const char* names[] = {"a", "b", "c"};
    auto var = [&]() { return ident(names[gen() % 3]); };
    auto number = [&]() -> MMMTheader* {
        switch (gen() % 6) {
        case 0: return integer(-1);
        case 1: return integer(int32_t(gen() % 9) - 4);
        case 2: return rat(int32_t(gen() % 9) - 4, 3);
        case 3: return num("-298023223876953125");
        case 4: return num("0.5");
        default: return integer(2);
        }
    };
    auto factor = [&]() -> MMMTheader* {
        switch (gen() % 6) {
        case 0: return plus({var(), integer(1)});
        case 1: return plus({var(), mult({var(), integer(-1)})});
        case 2: return power(var(), integer(int32_t(gen() % 4) + 2));
        default: return var();
        }
    };
    auto term = [&]() -> MMMTheader* {
        const size_t k = 1 + gen() % 4;
        MNST_ref t(MTR_new_cat_expr(k + 3));
        *MMMgetPtrAdr(t, 0) = ident("_mult");
        size_t used = 1;
        if (gen() % 6 == 0) *MMMgetPtrAdr(t, used++) = number();
        for (size_t i = 0; i < k; ++i) *MMMgetPtrAdr(t, used++) = factor();
        if (gen() % 4) *MMMgetPtrAdr(t, used++) = number();
        MMMnewcounter(t.addr(), used);
        MSG_sig(t);
        return t.release();
    };
    const int32_t levels[] = {0, MEV_FLAG_NORMALISE | MEV_FLAG_FLAT_ONLY};
    for (int round = 0; round < 600; ++round) {
        const size_t n = 2 + gen() % (round % 10 == 0 ? 60 : 10);
        MNST_ref sum(MTR_new_cat_expr(n + 1));
        *MMMgetPtrAdr(sum, 0) = ident("_plus");
        for (size_t i = 0; i < n; ++i) {
            // Repeated terms, some of them the same cell.
            MMMTheader* prev = i > 0 ? *MMMgetPtrAdr(sum, i) : nullptr;
            *MMMgetPtrAdr(sum, i + 1) = prev && gen() % 5 == 0 ? MMMcopy(prev) : term();
        }
        MSG_sig(sum);
        // Products put in order first (flags 0), or taken as written.
        for (int32_t flags : levels) {
            MMMTheader* input = sum.get();
            MNST_ref viewed;
            MNST_ref built;
            try {
                MGSV_key_views = true;
                viewed.reset(evaluate(input, flags));
                MGSV_key_views = false;
                built.reset(evaluate(input, flags));
                MGSV_key_views = true;
            } catch (const MEVT_error& e) {
                MGSV_key_views = true;
                FAIL() << "error " << e.code << " normalising " << show(input);
            }
            ASSERT_TRUE(MCM_equal_intern(viewed, built))
                << show(input) << " (flags " << flags << ")\nviews " << show(viewed)
                << "\ncells " << show(built);
            ASSERT_EQ(show(viewed), show(built));
        }
    }
}

// Terms that share their factor cells, as an expanded power does: the
// walker looks at each shared cell once, and must give what it gives for
// every cell on its own. Equal factors in cells of their own are mixed in.
TEST_F(MsuQuick, RandomSubstitutionsIntoSumsWithSharedFactorsMatchTheEvaluator) {
    std::mt19937 gen(2326);
    const char* names[] = {"a", "b", "c", "d"};
    auto var = [&]() { return ident(names[gen() % 4]); };
    auto fresh = [&]() -> MMMTheader* {
        switch (gen() % 7) {
        case 0: return power(plus({var(), integer(1)}), integer(int32_t(gen() % 4) + 2));
        case 1: return call("f", {var()});
        case 2: return power(var(), integer(-1));
        case 3: return var();
        default: return power(var(), integer(int32_t(gen() % 5) + 2));
        }
    };
    std::vector<std::function<MMMTheader*()>> rights = {
        [&] { return plus({var(), integer(1)}); },
        [&] { return var(); },
        [&] { return mult({var(), integer(-1)}); },
        [&] { return plus({var(), mult({var(), integer(-1)})}); },
        [&] { return integer(0); },
        [&] { return integer(2); },
        [&] { return power(var(), integer(2)); },
        [&] { return ident("e"); },
    };
    int skipped = 0;
    const size_t sumsBefore = MSUV_quick_sums;
    for (int round = 0; round < 300; ++round) {
        constexpr size_t kPool = 6;
        MNST_ref pool[kPool];
        for (MNST_ref& f : pool) f.reset(evaluate(MNST_ref(fresh()).get(), 0));
        const size_t n = 1 + gen() % 60;
        MNST_ref sum(MTR_new_cat_expr(n + 1));
        *MMMgetPtrAdr(sum, 0) = ident("_plus");
        for (size_t i = 0; i < n; ++i) {
            const size_t k = 1 + gen() % 4;
            MNST_ref t(MTR_new_cat_expr(k + 2));
            *MMMgetPtrAdr(t, 0) = ident("_mult");
            for (size_t j = 0; j < k; ++j)
                *MMMgetPtrAdr(t, j + 1) =
                    gen() % 5 ? MMMcopy(pool[gen() % kPool].get()) : fresh();
            size_t used = k + 1;
            if (gen() % 2) *MMMgetPtrAdr(t, used++) = integer(int32_t(gen() % 9) - 4);
            MMMnewcounter(t.addr(), used);
            MSG_sig(t);
            *MMMgetPtrAdr(sum, i + 1) = t.release();
        }
        MSG_sig(sum);
        MNST_ref y;
        try {
            y.reset(evaluate(sum, 0));
        } catch (const MEVT_error&) {
            // Powers of sums the small kernel cannot multiply out.
            ++skipped;
            continue;
        }
        MNST_ref lhs(var());
        MNST_ref rhs(evaluate(MNST_ref(rights[gen() % rights.size()]()).get(), 0));
        compare_ways(y, lhs, rhs, show(lhs) + " = " + show(rhs));
        if (HasFailure()) return;
    }
    EXPECT_LT(skipped, 100);
    // The walker's own sums were among them.
    EXPECT_GT(MSUV_quick_sums, sumsBefore);
}

// More shared factor cells than the walker's factor memo has places: cells
// push each other out of their places and come back, and each must still
// get its own replacement.
TEST_F(MsuQuick, SumsWithMoreSharedFactorsThanTheMemoHoldsMatchTheEvaluator) {
    std::mt19937 gen(2327);
    const char* names[] = {"a", "b", "c", "d"};
    std::vector<std::function<MMMTheader*()>> rights = {
        [&] { return plus({ident("b"), integer(1)}); },
        [&] { return ident("e"); },
        [&] { return mult({ident("c"), integer(-1)}); },
        [&] { return integer(2); },
    };
    constexpr size_t kPowers = 138;
    MNST_ref pool[4 * kPowers];
    for (size_t j = 0; j < 4; ++j)
        for (size_t e = 0; e < kPowers; ++e)
            pool[j * kPowers + e].reset(
                evaluate(MNST_ref(power(ident(names[j]), integer(int32_t(e) + 2))).get(), 0));
    const size_t before = MSUV_quick_products;
    for (int round = 0; round < 12; ++round) {
        const size_t n = 200 + gen() % 200;
        MNST_ref sum(MTR_new_cat_expr(n + 1));
        *MMMgetPtrAdr(sum, 0) = ident("_plus");
        for (size_t i = 0; i < n; ++i) {
            // Two to four factors of different identifiers, in order.
            const size_t k = 2 + gen() % 3;
            const size_t skip = gen() % 4;
            MNST_ref t(MTR_new_cat_expr(k + 2));
            *MMMgetPtrAdr(t, 0) = ident("_mult");
            size_t used = 1;
            for (size_t j = 0; j < 4 && used <= k; ++j) {
                if (j == skip && k < 4) continue;
                *MMMgetPtrAdr(t, used++) = MMMcopy(pool[j * kPowers + gen() % kPowers].get());
            }
            if (gen() % 3) *MMMgetPtrAdr(t, used++) = integer(int32_t(gen() % 19) + 2);
            MMMnewcounter(t.addr(), used);
            MSG_sig(t);
            *MMMgetPtrAdr(sum, i + 1) = t.release();
        }
        MSG_sig(sum);
        MNST_ref y(evaluate(sum, 0));
        MNST_ref lhs(ident(names[gen() % 4]));
        MNST_ref rhs(evaluate(MNST_ref(rights[gen() % rights.size()]()).get(), 0));
        compare_ways(y, lhs, rhs, show(lhs) + " = " + show(rhs));
        if (HasFailure()) return;
    }
    // Most of them were built by the walker.
    EXPECT_GT(MSUV_quick_products, before + 1000);
}

TEST_F(MsuQuick, OperatorsThatAreNotTheBuiltInsGoThroughTheEvaluator) {
    MNST_ref y(evaluate(MNST_ref(mult({ident("a"), ident("b"), integer(2)})).get(), 0));
    MNST_ref a(ident("a"));
    MNST_ref c(ident("c"));
    const size_t before = MSUV_quick_products;
    MNST_ref r1(subs(y, a, c, true));
    EXPECT_EQ(MSUV_quick_products, before + 1);
    // A redefined _mult is called for the changed product.
    defineBuiltin("_mult", MEE_eval_plus);
    MNST_ref r2(subs(y, a, c, true));
    EXPECT_EQ(MSUV_quick_products, before + 1);
}

TEST_F(MsuQuick, ReplacingTheProductOperatorByItselfKeepsItsReferences) {
    // The product is built anew with the replaced operator as son 0: the
    // operator's count must come back to where it was once the result goes.
    MNST_ref y(evaluate(MNST_ref(mult({ident("a"), ident("b"), integer(2)})).get(), 0));
    MNST_ref op(ident("_mult"));
    const size_t before = MSUV_quick_products;
    const auto refs = op->getRef();
    {
        MNST_ref r(subs(y, op, op, true));
        EXPECT_EQ(MSUV_quick_products, before + 1);
    }
    EXPECT_EQ(op->getRef(), refs);
}

}  // namespace
