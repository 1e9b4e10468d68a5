// The operand view of the kinds the language cannot build yet: intervals,
// polynomials, variable references, frames, wrappers and debug marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/msu_operands.h"
#include "main/msy_register.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

#include "doubles_stmt.h"

namespace {

using kxstmt::lastMessage;
using kxstmt::show;

// Fixture that asks for operands through MSU_eval_op_intern and compares the printed result. The
// op overloads differ only in how they build the operand number: none, a single integer or a
// range.
class OperandsTest : public ::testing::Test {
protected:
    void SetUp() override { kxstmt::setUp(); }
    void TearDown() override {
        // Polynomials installs its own hook in this global, and later tests expect the one that
        // was there before.
        MSUV_poly_operand = savedPoly_;
        MEVV_ERROR = 0;
        kxstmt::tearDown();
    }

    static std::string op(MMMTheader* x, MMMTheader* p) {
        // A null p is turned into ZELV_CAT_NULL, which asks for all operands at once as one
        // sequence.
        MNST_ref r(MSU_eval_op_intern(x, p ? p : ZELV_CAT_NULL, MEV_CTX_ARG, 0, nullptr));
        return show(r.get());
    }
    // A literal 0 picks this overload, because it is an exact match for an integer. Asking for all
    // operands therefore needs nullptr.
    static std::string op(MMMTheader* x, int32_t i) {
        MNST_ref p(ZELV_services.new_int(i));
        return op(x, p.get());
    }
    static std::string op(MMMTheader* x, int32_t a, int32_t b) {
        // The range is built from its start and its count, so operands 1 to 3 become (1, 3) and
        // operands 0 to 1 become (0, 2).
        MNST_ref p(MTR_new_range(a, b - a + 1));
        return op(x, p.get());
    }
    static int32_t nops(MMMTheader* x) { return MSU_eval_nops_intern(x, MEV_CTX_ARG, 0, nullptr); }
    // The message of the error op(x, i) raises, or "" when none.
    static std::string opError(MMMTheader* x, int32_t i) {
        try {
            op(x, i);
        } catch (const MEVT_error&) {
            // The text is read from the recorded messages, since the exception serves only as the
            // signal. The global error code is cleared so that the next call starts without it.
            MEVV_ERROR = 0;
            return lastMessage();
        }
        return "";
    }

    // Taken when the fixture is constructed, thus before a test body can change the hook.
    MMMTheader* (*savedPoly_)(MMMTheader*) = MSUV_poly_operand;
};

// Ignores its argument, so an X in a result proves that the operand came through the hook.
MMMTheader* polyExpr(MMMTheader*) { return MTR_new_cat_ident("X"); }

TEST_F(OperandsTest, UnionOfBoxes) {
    MNST_ref b1(MTR_new_mmm_interval());
    MNST_ref b2(MTR_new_mmm_interval());
    MNST_ref u(MTR_new_interval(2, b1.get(), b2.get()));
    EXPECT_EQ(nops(u.get()), 2);
    EXPECT_EQ(op(u.get(), 0), "_union");
    MNST_ref first(MSU_eval_op_intern(u.get(), MNST_ref(ZELV_services.new_int(1)).get(),
                                      MEV_CTX_ARG, 0, nullptr));
    ASSERT_EQ(MTR_cat(first.get()), DOM_INTERVAL);
    ASSERT_EQ(MMMcounter(first.get()), 1u);
    // The operand is a new interval with one box, and that box is the very cell b1: the union's
    // parts are shared, not rebuilt.
    EXPECT_EQ(*MMMgetPtrAdr(first.get(), 0), b1.get());
    EXPECT_EQ(op(u.get(), 3), "FAIL");
    MNST_ref all(MSU_eval_op_intern(u.get(), ZELV_CAT_NULL, MEV_CTX_ARG, 0, nullptr));
    // Three sons are the _exprseq head and the two boxes.
    EXPECT_EQ(MMMcounter(all.get()), 3u);
    EXPECT_EQ(*MMMgetPtrAdr(all.get(), 0), ID__exprseq);

    // The parts of one box need the interval arithmetic.
    MNST_ref one(MTR_new_interval(1, b1.get()));
    // Counting the operands of a single box works without the service; only reading one needs it.
    EXPECT_EQ(nops(one.get()), 2);
    EXPECT_NE(opError(one.get(), 1).find("[service MSUV_box_operand not installed]"),
              std::string::npos);
}

TEST_F(OperandsTest, Polynomials) {
    MNST_ref p(MTR_new_cat_cell(DOM_POLY, 3));
    *MMMgetPtrAdr(p.get(), 0) = ZELV_services.new_int(0);
    MNST_ref x(MTR_new_cat_ident("x"));
    MNST_ref indets(MTR_new_cat_stat_list(1));
    *MMMgetPtrAdr(indets.get(), 0) = MMMcopy(x.get());
    MSG_sig(indets.get());
    *MMMgetPtrAdr(p.get(), 1) = MMMcopy(indets.get());
    *MMMgetPtrAdr(p.get(), 2) = MTR_new_cat_ident("Expr");
    // The slots are filled by hand, so the signature is computed once the last of them is set.
    MSG_sig(p.get());
    EXPECT_EQ(nops(p.get()), 3);
    // Operands 2 and 3 are read straight from the cell. Only operand 1 goes through the hook,
    // which is why it alone fails until the hook is set.
    EXPECT_EQ(op(p.get(), 2), "[x]");
    EXPECT_EQ(op(p.get(), 3), "Expr");
    EXPECT_EQ(op(p.get(), 0), "FAIL");
    EXPECT_EQ(op(p.get(), 4), "FAIL");
    EXPECT_NE(opError(p.get(), 1).find("[service MSUV_poly_operand not installed]"),
              std::string::npos);
    MSUV_poly_operand = polyExpr;
    EXPECT_EQ(op(p.get(), 1, 3), "_exprseq(X, [x], Expr)");
    // For a polynomial, asking for everything equals the range 1 to 3; operand 0 is not part of
    // it.
    EXPECT_EQ(op(p.get(), nullptr), "_exprseq(X, [x], Expr)");
}

TEST_F(OperandsTest, SmallKinds) {
    MNST_ref var(MTR_new_cat_var(1, 4));
    EXPECT_EQ(nops(var.get()), 2);
    EXPECT_EQ(op(var.get(), nullptr), "_exprseq(1, 4)");
    EXPECT_EQ(op(var.get(), 2), "4");
    // One bad index spoils the whole range: operand 1 exists, operand 0 does not, and the answer
    // is a single FAIL.
    EXPECT_EQ(op(var.get(), 0, 1), "FAIL");

    MNST_ref wrapped(MTR_new_cat_ext2(MTR_new_cat_ident("w")));
    EXPECT_EQ(nops(wrapped.get()), 1);
    // A wrapper answers with itself even for an index above its count of 1, and so does a debug
    // mark, whose count is 0.
    EXPECT_EQ(op(wrapped.get(), 5), show(wrapped.get()));

    MNST_ref mark(MTR_new_cat_debug(7));
    EXPECT_EQ(nops(mark.get()), 0);
    EXPECT_EQ(op(mark.get(), 1), show(mark.get()));

    MNST_ref exec(MTR_new_cat_exec(2));
    *MMMgetPtrAdr(exec.get(), 1) = MTR_new_cat_ident("e");
    MSG_sig(exec.get());
    EXPECT_EQ(nops(exec.get()), 2);
    // Only the second slot was filled, and the empty first one reads as NIL.
    EXPECT_EQ(op(exec.get(), 1), "NIL");
    EXPECT_EQ(op(exec.get(), 1, 2), "_exprseq(NIL, e)");
    // The message is streamed only when the check fails, so gMessages[0] is never read from an
    // empty vector.
    EXPECT_TRUE(kxstmt::gMessages.empty()) << kxstmt::gMessages[0];
}

}  // namespace
