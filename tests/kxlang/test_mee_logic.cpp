// Below the language: concatenation refuses results beyond 2147483647
// characters before allocating (cells whose length word claims more than
// they hold would be overread otherwise), strings with NUL bytes join
// whole, and interval operands of the set operators reach their hook.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "lang/msr_string.h"
#include "main/msy_register.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mee_ops.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "doubles_normal.h"
#include "kernel_error.h"

namespace {

class MeeLogicUnit : public ::testing::Test {
protected:
    void SetUp() override { kxnormal::setUp(); }
    void TearDown() override {
        ZELV_lang_services = ZELV_default_lang_services;
        kxnormal::tearDown();
    }
};

using kxtest::errorOf;

// A string body of three real bytes whose length word claims n.
MMMTheader* claimedBody(int32_t n) {
    MMMTheader* b = MTR_new_mmm_string("abc");
    std::memcpy(b->getMem(), &n, 4);
    return b;
}

// op(operands...) taken over, the operator gaining a reference.
MMMTheader* callOf(MMMTheader* op, std::initializer_list<MMMTheader*> operands) {
    std::vector<MMMTheader*> v(operands);
    return MTR_build_cat_expr_array(op, v.size(), v.data());
}

bool mentioned(const char* text) {
    for (const std::string& m : kxnormal::gMessages)
        if (m.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(MeeLogicUnit, TwoPartConcatenationChecksTheLengthFirst) {
    MNST_ref big(claimedBody(INT32_MAX - 1));
    MNST_ref two(MTR_new_mmm_string("xy"));
    EXPECT_EQ(errorOf([&] { MMMfree(MSR_concat_cstring(big, "xy")); }), 1020);
    EXPECT_EQ(errorOf([&] { MMMfree(MSR_concat_mmmstring(two, big)); }), 1020);
    EXPECT_TRUE(mentioned("_concat"));
}

TEST_F(MeeLogicUnit, ConcatenationKeepsEmbeddedNulBytes) {
    MNST_ref a(MTR_new_mmm_string("a\0b", 3));
    MNST_ref b(MTR_new_mmm_string("\0c", 2));
    MNST_ref r(MSR_concat_mmmstring(a, b));
    ASSERT_EQ(MTR_string_length(r), 5);
    EXPECT_EQ(std::memcmp(MTR_get_string(r), "a\0b\0c", 6), 0);
    MNST_ref t(MSR_concat_cstring(a, "de"));
    ASSERT_EQ(MTR_string_length(t), 5);
    EXPECT_EQ(std::memcmp(MTR_get_string(t), "a\0bde", 6), 0);
}

TEST_F(MeeLogicUnit, ConcatOfSeveralOperandsRefusesAnOversizedTotal) {
    // Each total is one character over the limit.
    for (int32_t extra : {1, 2}) {
        std::vector<MMMTheader*> ops{MTR_new_cat_string(claimedBody(INT32_MAX - extra + 1))};
        for (int32_t i = 0; i < extra; ++i) ops.push_back(MTR_new_cat_string("x"));
        MNST_ref c(MTR_build_cat_expr_array(ID__concat, ops.size(), ops.data()));
        EXPECT_EQ(errorOf([&] {
                      MMMfree(MEE_eval_concat(c, MEV_CTX_ARG, MEV_FLAG_AS_IS, nullptr));
                  }),
                  1020)
            << extra << " further operands";
    }
    // Ordinary parts join in order, a NUL inside a string included.
    MNST_ref c(callOf(ID__concat, {MTR_new_cat_string("a"), kxnormal::integer(-10),
                                   MTR_new_cat_string(MTR_new_mmm_string("\0b", 2))}));
    MNST_ref r(MEE_eval_concat(c, MEV_CTX_ARG, MEV_FLAG_AS_IS, nullptr));
    ASSERT_TRUE(MTR_is_cat(r, DOM_STRING));
    MMMTheader* body = *MMMgetPtrAdr(r, 0);
    ASSERT_EQ(MTR_string_length(body), 6);
    EXPECT_EQ(std::memcmp(MTR_get_string(body), "a-10\0b", 7), 0);
}

TEST_F(MeeLogicUnit, IntervalOperandsGoToTheirHook) {
    MNST_ref u(callOf(ID__union, {MTR_new_cat_interval(0), kxnormal::ident("x")}));
    EXPECT_EQ(errorOf([&] { MMMfree(MEE_eval_union(u, MEV_CTX_ARG, MEV_FLAG_AS_IS, nullptr)); }),
              1103);
    EXPECT_TRUE(mentioned("service simplify_union not installed"));

    static size_t seenAt;
    seenAt = 0;
    ZELV_lang_services.simplify_intersect = [](MMMTheader**, size_t*, size_t position) {
        seenAt = position;
    };
    MNST_ref i(callOf(ID__intersect, {kxnormal::ident("x"), MTR_new_cat_interval(0)}));
    EXPECT_EQ(
        errorOf([&] { MMMfree(MEE_eval_intersect(i, MEV_CTX_ARG, MEV_FLAG_AS_IS, nullptr)); }),
        0);
    EXPECT_EQ(seenAt, 2u);
}

}  // namespace
