// The evaluator-state snapshot, the periodic check with its watchdogs, the
// limit on internal errors, and the preferences record's defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "arith/mca_precision.h"
#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mdf_diff.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mam_assoc.h"
#include "store/mmm_memory.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_eval.h"
#include "kernel_error.h"
#include "doubles_fixture.h"

namespace {

using namespace kxeval;

using StateTest = kxtest::DoublesTest<setUp, tearDown>;

using kxtest::errorOf;

// ---------------------------------------------------------------------------
// The snapshot
// ---------------------------------------------------------------------------
// What the snapshot tells the client: the pretty-print settings sent.
std::string gLog;
// Only compared as an address by prettyPrintChanged and never read through, so a plain int can
// stand in for the client object.
int gClient = 0;  // its address stands for the active client
MCLT_client* activeClient() { return reinterpret_cast<MCLT_client*>(&gClient); }
// Writes to gLog instead of to a client. The prefix "other " appears when the pointer differs from
// activeClient(), so a test that matches gLog exactly also checks who received the message.
void prettyPrintChanged(MCLT_client* client, bool pretty) {
    gLog += client == activeClient() ? "" : "other ";
    gLog += pretty ? "client pretty;" : "client plain;";
}

// Puts each piece of global state that the snapshot tests compare at a known start value, so that
// a value found after a reset can only come from the snapshot or from these lines.
class SnapshotTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        gLog.clear();
        MID_set_order(0);
        MHI_change_HISTORY(20);
        // The temporary handle gives up its reference at the end of the statement; MMMreplace has
        // taken one of its own for the variable. TearDown gives that one back.
        MMMreplace(&MIDV_MAXEFFORT, MNST_ref(num(1)));
        MDFV_depth = 0;
        ZELV_services.act_client = activeClient;
        ZELV_services.send_pretty_print_changed = prettyPrintChanged;
        // Output state of the formatter: none.
        MIOV_DYNBUFFER_SP = nullptr;
        MIOV_DYNBUFFER = nullptr;
        MIOV_ACT_PROC = nullptr;
        NUM_BUFFER = nullptr;
        MIOV_ACT_LEN = 1;
    }
    void TearDown() override {
        // These four globals own references to cells, so each is freed and then set to null before
        // the base fixture's TearDown runs. MIOV_DYNBUFFER only points into the cell of
        // MIOV_DYNBUFFER_SP and would dangle, so it is cleared as well.
        for (MMMTheader** p : {&MIDV_MAXEFFORT, &ZELV_env.libPathValue, &ZELV_env.readPathValue,
                               &MIOV_DYNBUFFER_SP}) {
            MMMfree(*p);
            *p = nullptr;
        }
        MIOV_DYNBUFFER = nullptr;
        StateTest::TearDown();
    }
};

// Sets values, takes the snapshot, changes everything to different values and resets. A field that
// the reset forgot would still show its second value, for example 30 digits instead of 12.
TEST_F(SnapshotTest, ErrorResetRestoresEverythingSavedInOrder) {
    MEVV_LEVEL = 7;
    MCA_set_digits(12);
    MEVV_TEXTWIDTH = 60;
    MIOV_PRETTY_PRINT = true;
    MIOV_PRINT_NUMBER = false;
    MNST_ref path(str("/lib"));
    MMMreplace(&ZELV_env.libPathValue, path);
    MMMTheader* root = MFRV_CURRENT_FRAME;

    MEVT_save_state state;
    EXPECT_EQ(path->getRef(), 3);  // ours, the environment's, the snapshot's

    MEVV_LEVEL = 1;
    MEVV_PREV_LEVEL = 3;
    MEVV_MAXLEVEL = 9;
    MEVV_MAXDEPTH = 8;
    MCA_set_digits(30);
    MID_set_order(2);
    MHI_change_HISTORY(5);
    MDFV_depth = 3;
    MEVV_TEXTWIDTH = 20;
    MEVV_pref.typeCheck = 0;
    MIOV_PRETTY_PRINT = false;
    MIOV_PRINT_NUMBER = true;
    MIOV_ACT_LEN = 17;
    MMMreplace(&MIDV_MAXEFFORT, MNST_ref(num(9)));
    // Drops the environment's reference to path. The snapshot holds its own, so the reset can put
    // back the very same cell, which is why the check below compares pointers and not texts.
    MMMreplace(&ZELV_env.libPathValue, nullptr);
    MNST_ref readPath(str("/read"));
    MMMreplace(&ZELV_env.readPathValue, readPath);
    MNST_ref child(MTR_new_cat_frame(MMMcopy(root), str("child")));
    MFR_change_currentFrame(child, false);

    state.error_reset();
    EXPECT_EQ(MEVV_LEVEL, 7);
    // The test sets none of these three before the snapshot; what counts is that the changed
    // values 3, 9 and 8 are gone.
    EXPECT_EQ(MEVV_PREV_LEVEL, 100);
    EXPECT_EQ(MEVV_MAXLEVEL, 100);
    EXPECT_EQ(MEVV_MAXDEPTH, 500);
    EXPECT_EQ(MCAV_DEC_DIGITS, 12);
    EXPECT_EQ(MID_get_order(), 0);
    EXPECT_EQ(MHI_get_HISTORY(), 20);
    EXPECT_EQ(MEVV_TEXTWIDTH, 60);
    EXPECT_EQ(MEVV_pref.typeCheck, 2);
    EXPECT_TRUE(MIOV_PRETTY_PRINT);
    EXPECT_FALSE(MIOV_PRINT_NUMBER);
    EXPECT_EQ(MIOV_ACT_LEN, 1);
    EXPECT_EQ(show(MIDV_MAXEFFORT), "1");
    EXPECT_EQ(ZELV_env.libPathValue, path.get());
    EXPECT_EQ(ZELV_env.readPathValue, nullptr);
    EXPECT_EQ(MFRV_CURRENT_FRAME, root);
    EXPECT_EQ(MDFV_depth, 0);
    // The flag was switched off above by plain assignment, which tells no client. The single entry
    // therefore comes from the reset, which restores the flag and also reports it to the active
    // client.
    EXPECT_EQ(gLog, "client pretty;");

    // Any number of resets; refresh takes the settings of now.
    MEVV_LEVEL = 2;
    state.error_reset();
    EXPECT_EQ(MEVV_LEVEL, 7);
    MEVV_LEVEL = 3;
    // Replaces the saved level 7 by the current 3, so the reset that follows turns 4 into 3 and
    // not into 7.
    state.refresh();
    MEVV_LEVEL = 4;
    state.error_reset();
    EXPECT_EQ(MEVV_LEVEL, 3);
    // The resets left 12 digits in force; this sets the precision to 10 before the next test.
    MCA_set_digits(10);
}

// Follows the reference count: 2 for the handle and the environment, 3 while a snapshot exists,
// and still 3 after refresh, which must release the old reference when it takes the new one.
// Leaving the block brings it back to 2.
TEST_F(SnapshotTest, TheSnapshotReleasesWhatItHolds) {
    MNST_ref path(str("/lib"));
    MMMreplace(&ZELV_env.libPathValue, path);
    {
        MEVT_save_state state;
        EXPECT_EQ(path->getRef(), 3);
        state.refresh();
        EXPECT_EQ(path->getRef(), 3);
    }
    EXPECT_EQ(path->getRef(), 2);
}

TEST_F(SnapshotTest, TheOutputBufferFollowsTheRestoredCell) {
    // The cell has one byte more than the length noted in MIOV_DYNBUFFER_LEN: 9 against 8 here,
    // 201 against 200 below.
    MIOV_DYNBUFFER_SP = MMMcalloc(MMM_RAW, 9, 0);
    MIOV_DYNBUFFER = MIOV_DYNBUFFER_SP->getMem();
    MIOV_DYNBUFFER_LEN = 8;
    MIOV_ACT_LEN = 3;
    MEVT_save_state state;
    // The output grows its buffer into a new cell meanwhile.
    MMMTheader* old = MIOV_DYNBUFFER_SP;
    MIOV_DYNBUFFER_SP = MMMcalloc(MMM_RAW, 201, 0);
    // Gives up the global's reference to the small cell. It stays alive only through the snapshot,
    // so the size check after the reset also proves that the snapshot counted its own reference.
    MMMfree(old);
    MIOV_DYNBUFFER = MIOV_DYNBUFFER_SP->getMem();
    MIOV_DYNBUFFER_LEN = 200;
    MIOV_ACT_LEN = 150;
    state.error_reset();
    // The raw pointer must be taken anew from the restored cell; left alone, it would still point
    // into the 201-byte cell.
    EXPECT_EQ(MIOV_DYNBUFFER, MIOV_DYNBUFFER_SP->getMem());
    EXPECT_EQ(MIOV_DYNBUFFER_SP->getSize(), 9u);
    EXPECT_EQ(MIOV_DYNBUFFER_LEN, 8);
    EXPECT_EQ(MIOV_ACT_LEN, 3);
}

// The reset runs on the way out of diff (also while an error unwinds) and in
// the error reset, where an allocation could raise a pending interrupt or
// time limit: it gives the remember table back and makes no new one.
TEST_F(StateTest, TheDiffResetEmptiesTheRememberTableWithoutAllocating) {
    if (!MDFV_remember) MDFV_remember = MAM_create(0);
    MNST_ref key(str("x"));
    MNST_ref value(MAM_create(0));
    MAM_insert(&MDFV_remember, key, value);
    // Without this our handle would keep the inner table alive, and the drop in used memory
    // measured below would not include it.
    value.reset();
    MDFV_depth = 2;
    const size_t used = MMMused_memory();
    MDF_reset();
    EXPECT_EQ(MDFV_depth, 0);
    EXPECT_EQ(MDFV_remember, nullptr);
    EXPECT_LT(MMMused_memory(), used);
    MDF_reset();  // nothing to give back
    EXPECT_EQ(MDFV_remember, nullptr);
}

// Runs save, reset and release through the service pointers that MEV_state_install fills in. The
// caller sees the snapshot only as a void pointer and has to hand it back to state_release itself.
TEST_F(StateTest, TheMainLoopReachesTheSnapshotThroughItsServices) {
    MEV_state_install();
    void* s = ZELV_services.state_save();
    MEVV_LEVEL = 5;
    ZELV_services.state_error_reset(s);
    EXPECT_EQ(MEVV_LEVEL, 100);
    ZELV_services.state_release(s);
}

// ---------------------------------------------------------------------------
// The periodic check
// ---------------------------------------------------------------------------
int gCallbacks = 0;
void callback() { ++gCallbacks; }
void failingCallback() { MEV_set_error(1028, "callback"); }

TEST_F(StateTest, TheCheckRunsEveryTwoHundredThousandEvaluations) {
    MEVV_callback = callback;
    gCallbacks = 0;
    MNST_ref one(num(1));
    // 199999 evaluations must not poll; the next one, number 200000, does. The counter
    // MEVV_interrupt is then back at 0, so the next period has full length.
    for (int i = 0; i < 199999; ++i) MMMfree(MEV_eval(one, 0, 0));
    EXPECT_EQ(gPolls, 0);
    MMMfree(MEV_eval(one, 0, 0));
    EXPECT_EQ(gPolls, 1);
    EXPECT_EQ(gCallbacks, 1);
    EXPECT_EQ(MEVV_interrupt, 0u);
    EXPECT_EQ(MEVV_interrupt_guard, 0);
    // A raised guard skips the check.
    MEVV_interrupt_guard = 1;
    MEV_interrupt();
    EXPECT_EQ(gPolls, 1);
    MEVV_interrupt_guard = 0;
}

TEST_F(StateTest, ReportPrintsAResourceLineEveryReportPlusOneChecks) {
    MEVV_pref.report = 2;
    // With report at 2 a line is due at every third check: seven checks print at the third and the
    // sixth, which makes two.
    for (int i = 0; i < 7; ++i) MEV_interrupt();
    EXPECT_EQ(gResourceLines, 2);
}

TEST_F(StateTest, TheWatchdogsRaiseAndLeaveTheGuardDown) {
    // The evaluation started a minute from now, then a second ago.
    MEVV_calctime = static_cast<long>(std::time(nullptr)) + 60;
    MEVV_pref.maxtime = 1;
    MEV_interrupt();
    EXPECT_TRUE(gMessages.empty());
    // The limit is one second and at least one second has passed now, so reaching the limit is
    // enough. A clock tick in between only makes the elapsed time longer.
    MEVV_calctime = static_cast<long>(std::time(nullptr)) - 1;
    EXPECT_EQ(errorOf([] { MEV_interrupt(); }), 1044);
    EXPECT_EQ(lastMessage(), "Error: Watchdog reset [watchdog-time]");
    // The guard has to come down although the check ended in an error; left up, it would make
    // every later check return without doing anything.
    EXPECT_EQ(MEVV_interrupt_guard, 0);
    MEVV_pref.maxtime = 0;

    MEVV_pref.maxmem = 1000000;
    gArithStack = 0;
    const long reserved = static_cast<long>(MMMreserved_memory());
    // The quiet case can be tried only while the memory reserved by the process is itself below
    // the limit. The one message counted here is the earlier one from the time watchdog.
    if (reserved < 1000000) {
        MEV_interrupt();
        EXPECT_EQ(gMessages.size(), 1u);
    }
    // gArithStack alone now reaches the limit, so the error comes whatever amount of memory is
    // reserved.
    gArithStack = 1000000;
    EXPECT_EQ(errorOf([] { MEV_interrupt(); }), 1044);
    EXPECT_EQ(lastMessage(), "Error: Watchdog reset [watchdog-memory]");
    EXPECT_EQ(MEVV_interrupt_guard, 0);
    MEVV_pref.maxmem = 0;

    // Whatever else fails inside the check leaves the guard down too.
    MEVV_callback = failingCallback;
    EXPECT_EQ(errorOf([] { MEV_interrupt(); }), 1028);
    EXPECT_EQ(MEVV_interrupt_guard, 0);
    MEVV_ERROR = 0;
}

// ---------------------------------------------------------------------------
// The limit on internal errors
// ---------------------------------------------------------------------------
MMMTheader* internalError(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    MEV_set_error(1103, "test");
}

void toStderr(int32_t, const char* text) { std::fprintf(stderr, "%s\n", text); }

TEST_F(StateTest, TheTenthInternalErrorStopsTheKernel) {
    // EXPECT_EXIT runs the block in a child process and matches what that writes to stderr, hence
    // the hook toStderr. The changed counter and hook do not reach the parent.
    EXPECT_EXIT(
        {
            MEVV_internal_error_cnt = 10;
            MEVV_print_error_hook = toStderr;
            defineBuiltin("internal", internalError);
            MMMTheader* c = call("internal", {});
            int survived = 0;
            for (int i = 0; i < 10; ++i) {
                // With the count at 10, nine failures return null and are survived; the tenth ends
                // the process with code 1 inside this call. Should the loop run to its end, exit
                // code 0 makes the test fail.
                if (MEV_main_eval(c, false, true, false) == nullptr) ++survived;
                MEVV_ERROR = 0;
                std::fprintf(stderr, "survived %d\n", survived);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "survived 9\nError: Internal failure, can't resume! Kernel stopped");
}

// ---------------------------------------------------------------------------
// The preferences record
// ---------------------------------------------------------------------------
TEST_F(StateTest, PreferenceDefaultsComeFromTheKernelUtilities) {
    // The values themselves are the utilities' own test; here the record
    // as the evaluator reads it.
    MUT_first_init();
    ASSERT_NE(MEVV_pref.promptString, nullptr);
    EXPECT_STREQ(MEVV_pref.promptString, ">> ");
    EXPECT_EQ(MEVV_pref.currentPrompt, MEVV_pref.promptString);
    // The guard is the one counter of the kernel errors.
    MEVV_pref.interruptGuard = 3;
    // Both names reach the same storage: the 3 written through the record is read back from the
    // global.
    EXPECT_EQ(MEVV_interrupt_guard, 3);
    MEVV_interrupt_guard = 0;

    kxtest::start("MUT");
    EXPECT_EQ(show(MEVV_pref.callBack), "NIL");
    EXPECT_EQ(show(MEVV_pref.filterInput), "NIL");
    EXPECT_EQ(MEVV_pref.noProcRemTab, ZELV_CAT_BOOL_FALSE);
    EXPECT_EQ(show(MEVV_pref.userOptions), "\"" + ZELV_env.userOptions + "\"");
    MUT_exit();
    EXPECT_EQ(MEVV_pref.callBack, nullptr);
    EXPECT_EQ(MEVV_pref.promptString, nullptr);
    // promptString is gone after MUT_exit, yet currentPrompt, which was the same pointer before,
    // must still lead to a readable prompt.
    EXPECT_STREQ(MEVV_pref.currentPrompt, ">> ");
    MEVV_print_error_hook = MEV_default_print_error;
}

}  // namespace
