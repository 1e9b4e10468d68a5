// The substitution workers below the language: sharing of unchanged
// subtrees, the result holder, the evaluation flag and the removal of
// debug marks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "lang/msu_subs.h"
#include "main/msy_register.h"
#include "lang/mev_eval.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "doubles_eval.h"

namespace {

using namespace kxeval;

// Returns the pointer held in the slot without taking a reference, so the result must not be
// freed. Slot 0 is the head of a call and its operands start at 1. Comparing two such pointers
// shows whether trees share a cell.
MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

// Raised by counted and set back to 0 before each test, so it tells how often the cnt built-in was
// evaluated.
int gCounted = 0;

// Counts its calls and returns its call.
MMMTheader* counted(MMMTheader* c, int32_t, int32_t, MMMTheader*) {
    ++gCounted;
    return MMMcopy(c);
}

class MsuSubs : public ::testing::Test {
protected:
    void SetUp() override {
        setUp();
        keptHold_ = ID_hold;
        keptStmtseq_ = ID__stmtseq;
        // The tests build calls named hold and _stmtseq, and the workers know these by the global
        // identifiers, so both are set here and the old ones kept for TearDown.
        ID_hold = ident("hold");
        ID__stmtseq = ident("_stmtseq");
        MSUV_TMP = nullptr;
        gCounted = 0;
    }
    void TearDown() override {
        // Frees what a test has left in the holder. A test that puts a borrowed pointer there must
        // clear it first, or the cell would be freed twice.
        MMMfree(MSUV_TMP);
        MSUV_TMP = nullptr;
        MMMfree(ID_hold);
        MMMfree(ID__stmtseq);
        ID_hold = keptHold_;
        ID__stmtseq = keptStmtseq_;
        tearDown();
    }

    // The worker's answer, the holder taken over.
    MMMTheader* subs(MMMTheader* y, MMMTheader* lhs, MMMTheader* rhs, uint16_t* flag) {
        // A zero answer means no match, and then the holder was not written and must not be read
        // as a result.
        if (!MSU_eval_subs_intern(y, lhs, rhs, MEV_CTX_ARG, 0, flag)) return nullptr;
        MMMTheader* r = MSUV_TMP;
        // Emptying the holder passes its reference to the caller; otherwise TearDown would free
        // the same cell again.
        MSUV_TMP = nullptr;
        return r;
    }

private:
    MMMTheader* keptHold_ = nullptr;
    MMMTheader* keptStmtseq_ = nullptr;
};

TEST_F(MsuSubs, ChangedLevelsAreCopiedAndTheRestShared) {
    MNST_ref y(call("f", {call("g", {ident("a")}), call("h", {ident("b"), ident("c")})}));
    const std::string before = show(y);
    MNST_ref a(ident("a"));
    MNST_ref x(ident("x"));
    uint16_t flag = 1;
    MNST_ref r(subs(y, a, x, &flag));
    ASSERT_TRUE(r);
    EXPECT_EQ(show(r), "f(g(x), h(b, c))");
    EXPECT_EQ(show(y), before);
    // h(b, c) holds no a, so the result points to the same cell. Only f and g lie on the path to
    // the change and are copied.
    EXPECT_EQ(son(r, 2), son(y, 2));  // the untouched operand is shared
    EXPECT_EQ(son(r, 0), son(y, 0));
    EXPECT_EQ(flag, 1);
    // The signature is the one a fresh tree of the same shape gets.
    MNST_ref fresh(call("f", {call("g", {ident("x")}), call("h", {ident("b"), ident("c")})}));
    EXPECT_EQ(r->getSig(), fresh->getSig());
}

TEST_F(MsuSubs, NoMatchLeavesTheHolderAlone) {
    MNST_ref y(call("f", {ident("a")}));
    MNST_ref b(ident("b"));
    MNST_ref sentinel(num(42));
    // The holder borrows the cell while sentinel goes on owning it, so it has to be emptied before
    // the test ends.
    MSUV_TMP = sentinel.get();
    uint16_t flag = 0;
    EXPECT_EQ(MSU_eval_subs_intern(y, b, b, MEV_CTX_ARG, 0, &flag), 0);
    EXPECT_EQ(MSUV_TMP, sentinel.get());
    MSUV_TMP = nullptr;
}

TEST_F(MsuSubs, SimultaneousFormFirstLeftSideWins) {
    MNST_ref y(call("f", {ident("a"), ident("b")}));
    MNST_ref lefts(MTR_new_cat_stat_list(3));
    MNST_ref rights(MTR_new_cat_stat_list(3));
    const char* l[] = {"a", "b", "a"};
    const char* rs[] = {"b", "c", "z"};
    for (size_t i = 0; i < 3; ++i) {
        *MMMgetPtrAdr(lefts, i) = ident(l[i]);
        *MMMgetPtrAdr(rights, i) = ident(rs[i]);
    }
    MSG_sig(lefts);
    MSG_sig(rights);
    MNST_ref pair(MTR_new_cat_stat_list(2));
    *MMMgetPtrAdr(pair, 0) = MMMcopy(lefts);
    *MMMgetPtrAdr(pair, 1) = MMMcopy(rights);
    MSG_sig(pair);
    uint16_t flag = 1;
    // A null left side selects the simultaneous form, where the right side is a pair of lists
    // matched by position.
    MNST_ref r(subs(y, nullptr, pair, &flag));
    ASSERT_TRUE(r);
    // The first a maps to b, and the later pair of a and z is ignored. The b that came from a is
    // not replaced again; otherwise the result would be f(c, c).
    EXPECT_EQ(show(r), "f(b, c)");
}

TEST_F(MsuSubs, InsideHoldNothingIsEvaluated) {
    defineBuiltin("cnt", counted);
    MNST_ref y(call("g", {call("hold", {call("cnt", {ident("a")})}), call("cnt", {ident("a")})}));
    MNST_ref a(ident("a"));
    MNST_ref one(num(1));
    // With the flag at 0 a changed call is evaluated, unless it stands inside hold.
    uint16_t flag = 0;
    MNST_ref r(subs(y, a, one, &flag));
    ASSERT_TRUE(r);
    EXPECT_EQ(show(r), "g(hold(cnt(1)), cnt(1))");
    // Both operands had their a replaced by 1, so the count alone tells the held call from the
    // evaluated one. The flag is back at 0 afterwards, so the block set inside hold did not leak
    // out.
    EXPECT_EQ(gCounted, 1);  // the cnt outside hold only
    EXPECT_EQ(flag, 0);
}

TEST_F(MsuSubs, AliasBodyTakesTheArgumentsUnevaluated) {
    defineBuiltin("cnt", counted);
    MNST_ref body(call("cnt", {ident("x"), ident("y")}));
    MNST_ref params(MTR_new_cat_stat_list(1));
    *MMMgetPtrAdr(params, 0) = ident("x");
    MSG_sig(params);
    MNST_ref args(MTR_new_cat_stat_list(1));
    *MMMgetPtrAdr(args, 0) = num(2);
    MSG_sig(args);
    MNST_ref r(MSU_subs_alias(body, params, args));
    ASSERT_TRUE(r);
    // Only x is a parameter; y is not in the list and stays as it is.
    EXPECT_EQ(show(r), "cnt(2, y)");
    EXPECT_EQ(gCounted, 0);
    // The answer is returned directly, so nothing may stay behind in the holder for a later call
    // to find.
    EXPECT_EQ(MSUV_TMP, nullptr);
    MNST_ref none(call("g", {ident("z")}));
    // When no parameter occurs, the answer is null and not a copy of the body, so the caller has
    // to go on with the body it already has.
    EXPECT_EQ(MSU_subs_alias(none, params, args), nullptr);
}

TEST_F(MsuSubs, DeepTreeEndsInTheRecursionError) {
    MNST_ref f(ident("f"));
    MNST_ref y(ident("a"));
    // The tree is nested two million levels deep but built in a loop. release passes the old tree
    // to the new node and reset takes the node, so each level has one owner.
    for (int i = 0; i < 2000000; ++i) y.reset(MTR_build_cat_expr(f, 1, y.release()));
    MNST_ref a(ident("a"));
    MNST_ref b(ident("b"));
    uint16_t flag = 1;
    int32_t code = 0;
    try {
        MSU_eval_subs_intern(y, a, b, MEV_CTX_ARG, 0, &flag);
    } catch (const MEVT_error& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1010);
    // The error leaves the flag at its starting value and no half-built result in the holder.
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(MSUV_TMP, nullptr);
}

TEST_F(MsuSubs, DebugMarksAreRemoved) {
    MNST_ref s1(call("s1", {}));
    MNST_ref s2(call("s2", {}));
    MNST_ref seq(call("_stmtseq", {MMMcopy(s1), MTR_new_cat_debug(7), MMMcopy(s2)}));
    MNST_ref clean(MSU_remove_debug_info(seq));
    EXPECT_EQ(show(clean), "_stmtseq(s1(), s2())");
    // The cleaned sequence is a new one, and the original keeps its mark.
    EXPECT_EQ(show(seq), "_stmtseq(s1(), <32>, s2())");

    // A sequence of one statement and marks becomes the statement.
    MNST_ref wrapped(call("f", {call("_stmtseq", {MTR_new_cat_debug(1), MMMcopy(s1)})}));
    MNST_ref single(MSU_remove_debug_info(wrapped));
    EXPECT_EQ(show(single), "f(s1())");
    // The sequence around the single statement is dropped, and the statement is the same cell, not
    // a copy.
    EXPECT_EQ(son(single, 1), s1.get());

    // Nothing to remove: the object itself.
    MNST_ref plain(call("_stmtseq", {MMMcopy(s1), MMMcopy(s2)}));
    MNST_ref same(MSU_remove_debug_info(plain));
    // Equal pointers show that a sequence without marks is not rebuilt.
    EXPECT_EQ(same.get(), plain.get());
}

}  // namespace
