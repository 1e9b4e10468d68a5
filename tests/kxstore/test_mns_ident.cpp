// Identifiers and frames: the unique identifier table, the removal of
// unused identifiers, frame deletion and the clearing of values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/mam_assoc.h"
#include "store/mmm_gc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "lang/mid_ident.h"

#include "doubles_ident.h"
#include "doubles_fixture.h"

namespace {

using namespace kxident;

using IdentTest = kxtest::DoublesTest<setUp, tearDown>;

std::string frameName(MMMTheader* f) { return MSR_get_string(MNS_frame_name(f)); }

// Runs scenario in a child process (a collection reclaims every cell that
// no root reaches, so it must not run in the shared test process).
[[noreturn]] void finishChild() {
    std::fflush(nullptr);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST_F(IdentTest, OneNameOneIdentifier) {
    MNST_ref a(ident("alpha"));
    const int32_t before = MAM_count(MNSV_global_namespace);
    MNST_ref b(ident("alpha"));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(MAM_count(MNSV_global_namespace), before);
    EXPECT_TRUE(MNS_is_ident(a));
    EXPECT_STREQ(MNS_ident_text(a), "alpha");
    EXPECT_EQ(a->getSig(), MNS_ident_name(a)->getSig());
    EXPECT_EQ(MMMcounter(MNS_ident_record(a)), MNS_REC_ORDINARY);
    EXPECT_FALSE(MNS_is_env_var(a));

    MNST_ref found(MNS_get_ident("alpha"));
    EXPECT_EQ(found.get(), a.get());
    // A record with more slots is an environment variable.
    MNST_ref name(MTR_new_mmm_string("ENVVAR"));
    MNST_ref env(MNS_new_ident(name, 3));
    EXPECT_EQ(MMMcounter(MNS_ident_record(env)), 5u);
    EXPECT_TRUE(MNS_is_env_var(env));
}

TEST_F(IdentTest, UnknownNameIsNullAndCreatesNothing) {
    const int32_t before = MAM_count(MNSV_global_namespace);
    EXPECT_EQ(MNS_get_ident("never_made"), nullptr);
    EXPECT_EQ(MAM_count(MNSV_global_namespace), before);
}

TEST_F(IdentTest, IteratorYieldsEveryIdentifier) {
    MNST_ref a(ident("it_a")), b(ident("it_b"));
    int seen = 0, total = 0;
    for (MNST_ident_iterator it; !it.at_end(); it.next()) {
        ++total;
        EXPECT_TRUE(MNS_is_ident(it.ident()));
        EXPECT_EQ(it.name(), MNS_ident_name(it.ident()));
        if (it.ident() == a.get() || it.ident() == b.get()) ++seen;
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(total, MAM_count(MNSV_global_namespace));
}

TEST_F(IdentTest, CollectionDropsUnusedIdentifiersOnly) {
    EXPECT_EXIT(
        {
            MMMfree(ident("unused"));
            MMMfree(ident("#guarded"));  // protection 4 in the current frame
            MNST_ref v(ident("valued"));
            assign(v, MNST_ref(num(3)), MFRV_ROOT_FRAME);
            MMMfree(v.release());
            MNST_ref held(ident("held"));  // still owned here

            MNS_free_unused_idents();
            MMMmark_globals();
            MMMmark_tree(held, true);
            MMMfree_unused();

            EXPECT_EQ(MNS_get_ident("unused"), nullptr);
            MNST_ref g(MNS_get_ident("#guarded"));
            ASSERT_NE(g.get(), nullptr);
            MNST_ref vv(MNS_get_ident("valued"));
            ASSERT_NE(vv.get(), nullptr);
            MNST_ref three(valueIn(vv, MFRV_ROOT_FRAME));
            EXPECT_EQ(numValue(three), 3);
            MNST_ref h(MNS_get_ident("held"));
            EXPECT_EQ(h.get(), held.get());
            finishChild();
        },
        ::testing::ExitedWithCode(0), "");
}

// Frames A (below the root), B in A, C in B; a, b, c name them, x has a
// value in every frame.
struct FrameTree {
    MNST_ref a{ident("fa")}, b{ident("fb")}, c{ident("fc")}, x{ident("fx")};
    MNST_ref A{frame(MFRV_ROOT_FRAME, "A")};
    MNST_ref B{frame(A, "B")};
    MNST_ref C{frame(B, "C")};
    FrameTree() {
        assign(a, A, MFRV_ROOT_FRAME);
        assign(b, B, A);
        assign(c, C, B);
        for (MMMTheader* f : {MFRV_ROOT_FRAME, A.get(), B.get(), C.get()})
            assign(x, MNST_ref(num(1)), f);
    }
};

TEST_F(IdentTest, DeletedFrameTakesItsChildren) {
    FrameTree t;
    ASSERT_EQ(MNS_frame_child(MNS_frame_body(t.A), 0), t.B.get());
    MNS_deleteFrame(t.A);

    for (MMMTheader* f : {t.A.get(), t.B.get(), t.C.get()}) {
        EXPECT_EQ(frameName(f), "AnonymousFrame");
        EXPECT_FALSE(hasRecordFor(t.x, f));
    }
    EXPECT_FALSE(hasRecordFor(t.b, t.A));
    EXPECT_FALSE(hasRecordFor(t.c, t.B));
    EXPECT_TRUE(hasRecordFor(t.x, MFRV_ROOT_FRAME));
    EXPECT_TRUE(hasRecordFor(t.a, MFRV_ROOT_FRAME));
    EXPECT_EQ(frameName(MFRV_ROOT_FRAME), "::");
    // The children left their parents' slots.
    EXPECT_EQ(MNS_frame_child(MNS_frame_body(t.A), 0), nullptr);
    EXPECT_EQ(MNS_frame_child(MNS_frame_body(t.B), 0), nullptr);
}

TEST_F(IdentTest, DeletingAChildClearsOnlyItsSlot) {
    FrameTree t;
    MNST_ref s(frame(t.A, "S"));  // second child of A
    MNST_ref sId(ident("fs"));
    assign(sId, s, t.A);
    MNS_deleteFrame(t.B);
    MMMTheader* body = MNS_frame_body(t.A);
    EXPECT_EQ(MNS_frame_child(body, 0), nullptr);
    EXPECT_EQ(MNS_frame_child(body, 1), s.get());
    EXPECT_EQ(frameName(t.A), "A");
    EXPECT_EQ(frameName(s), "S");
    EXPECT_TRUE(hasRecordFor(t.x, t.A));
    EXPECT_FALSE(hasRecordFor(t.x, t.C));
}

TEST_F(IdentTest, ReleasedChildIsNeverWalked) {
    FrameTree t;
    // D is recorded in A's slot 1 and released when d is overwritten.
    MNST_ref d(ident("fd")), other(ident("fo")), five(num(5));
    MNST_ref otherName(MTR_new_cat_string("Other"));
    MMMTheader* D = frame(t.A, "D");
    assign(d, D, t.A);
    MMMfree(D);
    assign(d, five, t.A);  // D is gone and has left A's slot
    ASSERT_EQ(MNS_frame_child(MNS_frame_body(t.A), 1), nullptr);
    // A stale slot, as a frame released without unlinking would leave it.
    MNS_frame_set_child(MNS_frame_body(t.A), 1, D);

    // A new frame elsewhere takes the freed block.
    MNST_ref O(MTR_new_cat_frame(MMMcopy(MFRV_ROOT_FRAME), otherName.release()));
    ASSERT_EQ(O.get(), D);
    assign(other, O, MFRV_ROOT_FRAME);

    MNS_deleteFrame(t.A);
    EXPECT_EQ(MNS_frame_child(MNS_frame_body(t.A), 1), nullptr);
    EXPECT_EQ(frameName(O), "Other");
    EXPECT_TRUE(hasRecordFor(other, MFRV_ROOT_FRAME));
    EXPECT_EQ(frameName(t.C), "AnonymousFrame");
}

// Write hook of the test's environment variable: NIL (or a deletion) asks
// for the default.
MMMTheader* envDefaultHook(MMMTheader* value) {
    if (!value || MTR_is_cat(value, DOM_NIL)) return MMMcopy(gEnvDefault);
    return MMMcopy(value);
}

TEST_F(IdentTest, ResetClearsValuesAndRestoresEnvironmentDefaults) {
    FrameTree t;
    MNST_ref name(MTR_new_mmm_string("DIGITS_LIKE"));
    MNST_ref env(MNS_new_ident(name, 3));
    MNST_ref hook(MTR_new_code(MTR_code_fn(envDefaultHook), 99001));
    MID_set_ident_writefunc(env, hook);
    assign(env, MNST_ref(num(30)), MFRV_ROOT_FRAME);
    assign(env, MNST_ref(num(40)), t.A);

    MNS_reset();

    for (MMMTheader* f : {MFRV_ROOT_FRAME, t.A.get(), t.B.get(), t.C.get()})
        EXPECT_FALSE(hasRecordFor(t.x, f));
    EXPECT_EQ(MAM_count(*MMMgetPtrAdr(MNS_ident_record(t.a), MNS_REC_VALUES)), 0);
    EXPECT_FALSE(hasRecordFor(env, t.A));
    MNST_ref def(valueIn(env, MFRV_ROOT_FRAME));
    EXPECT_EQ(def.get(), gEnvDefault);
    // The frames released by the reset left their parents' slots.
    EXPECT_EQ(MNS_frame_child(MNS_frame_body(t.A), 0), nullptr);
    EXPECT_EQ(MNS_frame_child(MNS_frame_body(t.B), 0), nullptr);
}

TEST_F(IdentTest, LookUpCacheIsClearedByFrameDeletion) {
    FrameTree t;
    MMMTheader* rec = MNS_ident_record(t.x);
    MMMset(MMMgetPtrAdr(rec, MNS_REC_CACHE_FRAME), t.B);
    MMMset(MMMgetPtrAdr(rec, MNS_REC_CACHE_VALUE), ZELV_CAT_NIL);
    MNS_deleteFrame(t.B);
    EXPECT_EQ(*MMMgetPtrAdr(rec, MNS_REC_CACHE_FRAME), nullptr);
    EXPECT_EQ(*MMMgetPtrAdr(rec, MNS_REC_CACHE_VALUE), nullptr);
}

}  // namespace
