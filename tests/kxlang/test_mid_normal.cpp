// Settled forms told to be in normal form from their shape: evaluating any
// of them must give it again.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/mbs_idents.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mid_ident.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "doubles_normal.h"
#include "doubles_fixture.h"

namespace {

using namespace kxnormal;

using MidNormal = kxtest::DoublesTest<setUpWithOperators, tearDown>;

// x with sons i and j swapped (a copy).
MMMTheader* swapped(MMMTheader* x, size_t i, size_t j) {
    MNST_ref c(MMMcopy(x));
    MMMchange(c.addr());
    std::swap(*MMMgetPtrAdr(c, i), *MMMgetPtrAdr(c, j));
    MSG_sig(c);
    return c.release();
}

// x with son i replaced by s (taken over; a copy).
MMMTheader* replaced(MMMTheader* x, size_t i, MMMTheader* s) {
    MNST_ref c(MMMcopy(x));
    MMMchange(c.addr());
    MMMfree(*MMMgetPtrAdr(c, i));
    *MMMgetPtrAdr(c, i) = s;
    MSG_sig(c);
    return c.release();
}

TEST_F(MidNormal, FormsToldNormalEvaluateToThemselves) {
    std::mt19937 gen(2327);
    const char* names[] = {"a", "b", "c"};
    auto var = [&]() { return ident(names[gen() % 3]); };
    auto number = [&]() -> MMMTheader* {
        switch (gen() % 6) {
        case 0: return integer(0);
        case 1: return integer(1);
        case 2: return rat(int32_t(gen() % 9) - 4, 3);
        case 3: return num("298023223876953125");
        default: return integer(int32_t(gen() % 9) - 4);
        }
    };
    std::function<MMMTheader*(int)> build = [&](int depth) -> MMMTheader* {
        const unsigned pick = depth <= 0 ? gen() % 2 : gen() % 6;
        switch (pick) {
        case 0: return var();
        case 1: return number();
        case 2: {
            MMMTheader* e = gen() % 4 ? integer(int32_t(gen() % 6) - 2)
                                      : (gen() % 2 ? rat(1, 2) : var());
            return expr(ID__power, {build(depth - 1), e});
        }
        case 3:
        case 4: {
            std::vector<MMMTheader*> f;
            const size_t k = 1 + gen() % 4;
            for (size_t i = 0; i < k; ++i) f.push_back(build(depth - 1));
            return MTR_build_cat_expr_array(ID__mult, f.size(), f.data());
        }
        default: {
            std::vector<MMMTheader*> t;
            const size_t k = 1 + gen() % 5;
            for (size_t i = 0; i < k; ++i) t.push_back(build(depth - 1));
            return MTR_build_cat_expr_array(ID__plus, t.size(), t.data());
        }
        }
    };
    size_t told = 0;
    size_t checked = 0;
    for (int round = 0; round < 3000; ++round) {
        MNST_ref raw(build(3));
        MNST_ref normal;
        try {
            normal.reset(evaluate(raw, 0));
        } catch (const MEVT_error&) {
            continue;
        }
        // The form as written, its evaluation, and the evaluation spoilt:
        // two operands swapped, an operand replaced by 0, 1 or a sum.
        std::vector<MMMTheader*> forms = {raw.get(), normal.get()};
        std::vector<MMMTheader*> kept;
        struct owned {
            std::vector<MMMTheader*>& cells;
            ~owned() {
                for (MMMTheader* c : cells) MMMfree(c);
            }
        } own{kept};
        const size_t n = MTR_category(normal) == DOM_EXPR ? MMMcounter(normal) : 0;
        if (n >= 3) {
            kept.push_back(swapped(normal, 1, 1 + gen() % (n - 1)));
            kept.push_back(swapped(normal, 1, n - 1));
            kept.push_back(replaced(normal, 1 + gen() % (n - 1), number()));
            kept.push_back(replaced(normal, 1 + gen() % (n - 1),
                                       expr(ID__plus, {var(), integer(1)})));
            MMMTheader* inner = MTR_son(normal, 1);
            if (MTR_category(inner) == DOM_EXPR && MMMcounter(inner) >= 3)
                kept.push_back(replaced(normal, 1, swapped(inner, 1, MMMcounter(inner) - 1)));
        }
        forms.insert(forms.end(), kept.begin(), kept.end());
        for (MMMTheader* form : forms) {
            ++checked;
            bool isNormal = false;
            try {
                isNormal = MID_normal_form(form, 256);
            } catch (const MEVT_error& e) {
                FAIL() << "error " << e.code << " telling " << show(form);
            }
            if (!isNormal) continue;
            ++told;
            MNST_ref again;
            try {
                again.reset(evaluate(form, 0));
            } catch (const MEVT_error& e) {
                FAIL() << "error " << e.code << " evaluating " << show(form);
            }
            ASSERT_TRUE(MCM_equal_intern(again, form))
                << show(form) << " told normal, evaluates to " << show(again);
        }
    }
    // Most evaluated forms are told normal, and not every form is.
    EXPECT_GT(told, 1500u);
    EXPECT_LT(told, checked / 2);
}

// Products of many plain factors: in order they are told normal (and
// evaluate to themselves), out of order not.
TEST_F(MidNormal, LongProductsAreTold) {
    for (size_t n : {15u, 17u, 40u}) {
        std::vector<MMMTheader*> f;
        for (size_t i = 0; i < n; ++i) f.push_back(ident(("v" + std::to_string(i)).c_str()));
        f.push_back(expr(ID__plus, {ident("w"), integer(1)}));
        f.push_back(integer(3));
        MNST_ref raw(MTR_build_cat_expr_array(ID__mult, f.size(), f.data()));
        MNST_ref p(evaluate(raw, 0));
        ASSERT_EQ(MMMcounter(p), n + 3) << show(p);
        EXPECT_TRUE(MID_normal_form(p, 256)) << show(p);
        MNST_ref again(evaluate(p, 0));
        EXPECT_TRUE(MCM_equal_intern(again, p)) << show(p);
        MNST_ref out(swapped(p, 1, n));
        EXPECT_FALSE(MID_normal_form(out, 256)) << show(out);
    }
}

// A product nested around itself shares every level with the one below:
// telling it looks at each shared call once (as a tree it has 2^60 paths),
// and the depth bound still counts the levels of the nesting.
TEST_F(MidNormal, SharedNestingIsToldOncePerCall) {
    constexpr int32_t kFlat = MEV_FLAG_FLAT_ONLY | MEV_FLAG_NORMALISE;
    MNST_ref p(ident("x"));
    for (int i = 0; i < 60; ++i) {
        MNST_ref s(evaluate(MNST_ref(expr(ID__plus, {MMMcopy(p), integer(1)})), kFlat));
        p.reset(evaluate(MNST_ref(expr(ID__mult, {MMMcopy(p), MMMcopy(s)})), kFlat));
    }
    EXPECT_EQ(MMMcounter(p), 62u);
    EXPECT_TRUE(MID_normal_form(p, 256));
    // Each level adds a sum and a product: 120 levels below the top.
    EXPECT_TRUE(MID_normal_form(p, 120));
    EXPECT_FALSE(MID_normal_form(p, 119));
}

TEST_F(MidNormal, TooDeepFormsAreNotTold) {
    MNST_ref a(ident("a"));
    MNST_ref b(ident("b"));
    MNST_ref p(evaluate(MNST_ref(expr(ID__mult, {ident("a"), ident("b"), integer(2)})).get(), 0));
    EXPECT_TRUE(MID_normal_form(p, 256));
    EXPECT_TRUE(MID_normal_form(p, 1));
    EXPECT_FALSE(MID_normal_form(p, 0));
}

}  // namespace
