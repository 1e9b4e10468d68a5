// The table profiler's consistency checks: events that do not match its
// frame stack are internal failures, never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mev_error.h"
#include "lang/mev_profile.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "doubles_eval.h"
#include "kernel_error.h"

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        kxeval::setUp();
        savedCount_ = MEVV_internal_error_cnt;
        MEVV_internal_error_cnt = 10;
    }
    void TearDown() override {
        MEVV_internal_error_cnt = savedCount_;
        kxeval::tearDown();
    }

private:
    int32_t savedCount_ = 0;
};

using kxtest::errorOf;

TEST_F(ProfileTest, MismatchedExitsAreInternalFailures) {
    MNST_ref f(kxeval::str("f")), g(kxeval::str("g"));
    {
        // leaving a procedure that is not the innermost one
        MEVT_profiler_table table;
        table.argsEvaluated(f.get(), nullptr);
        EXPECT_EQ(errorOf([&] { table.leaveProc(g.get(), nullptr); }), 1103);
    }
    {
        // an error of a procedure never entered
        MEVT_profiler_table table;
        EXPECT_EQ(errorOf([&] { table.gotError(f.get()); }), 1103);
    }
    {
        // the bottom frame is never left
        MEVT_profiler_table table;
        EXPECT_EQ(errorOf([&] { MMMfree(table.result(nullptr)); }), 0);
        EXPECT_EQ(errorOf([&] { MMMfree(table.result(nullptr)); }), 1103);
    }
    ASSERT_FALSE(kxeval::gMessages.empty());
    EXPECT_NE(kxeval::gMessages.back().find("[stdlib::gprof]"), std::string::npos)
        << kxeval::gMessages.back();
}

}  // namespace
