// The result history: recording, the HISTORY limit, reading entries back,
// recording by the top-level evaluation and separate client histories.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mhi_history.h"
#include "lang/mid_envvars.h"
#include "lang/mid_ident.h"
#include "store/mns_ref.h"
#include "store/mtr_constructors.h"
#include "doubles_envvars.h"
#include "doubles_fixture.h"

namespace {

using namespace kxenv;

using History = kxtest::DoublesTest<setUp, tearDown>;

// Records statements s<from> .. s<to> with the integer results from .. to.
void record(int from, int to) {
    // Both bounds are included, so record(1, 25) adds 25 entries. Input and result carry the same
    // number, which lets a test tell from the text alone which entry it got.
    for (int i = from; i <= to; ++i) {
        MNST_ref input(ident(("s" + std::to_string(i)).c_str()));
        MNST_ref result(num(i));
        MHI_insert_history(input, result);
    }
}

// Counts back from the newest entry, while entry() below takes the fixed running number. After 25
// records, last(20) and entry(6) reach the same one, since 25 - 20 + 1 = 6.
std::string last(int n) {
    MNST_ref r(MHI_get_last(n));
    return show(r);
}

std::string entry(int n) {
    MNST_ref r(MHI_get_history(n));
    return show(r);
}

// Sets the limit by assigning the variable, as a user's statement would. The caller owns what the
// assignment returns and has to free it.
void setHistory(int32_t n) {
    MNST_ref v(num(n));
    MMMfree(MID_replace_ident_val(ID_HISTORY, v, 0, MFRV_CURRENT_FRAME, false));
}

TEST_F(History, DefaultLimitKeepsTwentyEntries) {
    EXPECT_EQ(MHI_get_HISTORY(), 20);
    record(1, 25);
    EXPECT_EQ(MHI_get_history_index(), 25);
    EXPECT_EQ(entry(25), "[s25, 25]");
    EXPECT_EQ(entry(6), "[s6, 6]");
    EXPECT_EQ(entry(5), "null") << "dropped";
    EXPECT_EQ(entry(26), "null");
    EXPECT_EQ(entry(0), "null");
    EXPECT_EQ(last(1), "25");
    EXPECT_EQ(last(20), "6");
    EXPECT_EQ(last(21), "null");
    EXPECT_EQ(last(0), "null");
}

// Limit 3 leaves 8, 9 and 10. After the limit is raised again, 11 and 12 join them, so five
// entries exist: last(5) is 8 and last(6) finds nothing.
TEST_F(History, LoweringTheLimitDropsOldEntriesForGood) {
    record(1, 10);
    setHistory(3);
    EXPECT_EQ(last(1), "10");
    EXPECT_EQ(last(3), "8");
    EXPECT_EQ(last(4), "null");
    EXPECT_EQ(entry(7), "null");
    setHistory(20);
    EXPECT_EQ(last(4), "null") << "raising the limit brings nothing back";
    record(11, 12);
    EXPECT_EQ(last(5), "8");
    EXPECT_EQ(last(6), "null");

    setHistory(1);
    record(13, 14);
    EXPECT_EQ(last(1), "14");
    EXPECT_EQ(last(2), "null");

    setHistory(0);
    EXPECT_EQ(last(1), "null") << "HISTORY 0 empties at once";
    record(15, 16);
    EXPECT_EQ(MHI_get_history_index(), 16) << "the index still counts";
    EXPECT_EQ(last(1), "null");
}

// The last argument of MEV_main_eval decides about recording: x is evaluated with true and 7 with
// false, so the index stops at 1. The unassigned x evaluates to itself, hence the pair [x, x].
TEST_F(History, TopLevelStatementsAreRecorded) {
    MNST_ref x(ident("x"));
    MNST_ref r(MEV_main_eval(x, false, false, true));
    MNST_ref n(num(7));
    MNST_ref quiet(MEV_main_eval(n, false, false, false));
    EXPECT_EQ(MHI_get_history_index(), 1) << "only statements that ask for it";
    EXPECT_EQ(entry(1), "[x, x]");
    // A statement without a result is recorded with NULL.
    MHI_insert_history(nullptr, nullptr);
    EXPECT_EQ(entry(2), "[NULL, NULL]");
}

TEST_F(History, ClientsKeepSeparateHistories) {
    MMMTheader* other = MHI_new_client_context();
    record(1, 10);
    setHistory(3);
    // Another client becomes active: it starts empty with the default limit.
    MHI_activate_client_context(other, 0);
    EXPECT_EQ(MHI_get_history_index(), 0);
    EXPECT_EQ(MHI_get_HISTORY(), 20);
    EXPECT_EQ(last(1), "null");
    record(100, 101);
    setHistory(5);
    EXPECT_EQ(last(1), "101");
    // Back to the first client.
    MHI_activate_client_context(other, 0);
    EXPECT_EQ(MHI_get_history_index(), 10);
    EXPECT_EQ(MHI_get_HISTORY(), 3);
    EXPECT_EQ(last(1), "10");
    EXPECT_EQ(last(3), "8");
    EXPECT_EQ(last(4), "null");
    // The third swap returns to the second client, whose two records were 100 and 101. The fourth
    // makes the first client active again, so that the handle holds the second one's state when it
    // is deleted.
    MHI_activate_client_context(other, 0);
    EXPECT_EQ(MHI_get_HISTORY(), 5);
    EXPECT_EQ(MHI_get_history_index(), 2);
    MHI_activate_client_context(other, 0);
    MHI_delete_client_context(other);
    MHI_delete_client_context(nullptr);
}

TEST_F(History, ResetEmptiesAndRestoresTheLimit) {
    record(1, 5);
    setHistory(2);
    MHI_reset();
    EXPECT_EQ(MHI_get_history_index(), 0);
    EXPECT_EQ(MHI_get_HISTORY(), 20);
    EXPECT_EQ(last(1), "null");
}

}  // namespace
