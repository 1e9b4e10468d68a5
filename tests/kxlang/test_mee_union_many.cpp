// A union of several finite sets grows one result in place; the sets it
// was given stay as they were.
#include <gtest/gtest.h>

#include <vector>

#include "lang/mee_ops.h"
#include "lang/mev_eval.h"
#include "store/mam_assoc.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/mse_set.h"
#include "store/mtr_constructors.h"
#include "doubles_normal.h"
#include "doubles_fixture.h"

namespace {

using MeeUnionMany = kxtest::DoublesTest<kxnormal::setUp, kxnormal::tearDown>;

MMMTheader* setOf(std::initializer_list<int32_t> values) {
    MMMTheader* s = MSE_new_set();
    for (int32_t v : values) s = MSE_insert(s, kxnormal::integer(v));
    return s;
}

TEST_F(MeeUnionMany, OperandSetsStayAsTheyWere) {
    MNST_ref a(setOf({1, 2, 3}));
    MNST_ref b(setOf({3, 4}));
    MNST_ref c(setOf({5}));
    MNST_ref call(MTR_build_cat_expr_array(
        ID__union, 3, std::vector<MMMTheader*>{MMMcopy(a), MMMcopy(b), MMMcopy(c)}.data()));
    MNST_ref r(MEE_eval_union(call, MEV_CTX_ARG, MEV_FLAG_AS_IS, nullptr));
    EXPECT_EQ(MAM_count(*MMMgetPtrAdr(r, 0)), 5);
    EXPECT_EQ(MAM_count(*MMMgetPtrAdr(a, 0)), 3);
    EXPECT_EQ(MAM_count(*MMMgetPtrAdr(b, 0)), 2);
    EXPECT_EQ(MAM_count(*MMMgetPtrAdr(c, 0)), 1);
    // The same set twice adds nothing and leaves it shared.
    MNST_ref twice(MTR_build_cat_expr_array(
        ID__union, 2, std::vector<MMMTheader*>{MMMcopy(a), MMMcopy(a)}.data()));
    MNST_ref same(MEE_eval_union(twice, MEV_CTX_ARG, MEV_FLAG_AS_IS, nullptr));
    EXPECT_EQ(same.get(), a.get());
}

}  // namespace
