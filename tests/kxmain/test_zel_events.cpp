// Event polling and the payload classes of commands and results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "main/mcl_events.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "main/zel_main.h"
#include "base/mbs_errcodes.h"
#include "kernel_error.h"

namespace kxmain {
// The tests steer the doubles through these variables and read the recorded calls back from gLog.
// They are set after installDoubles(), as each Polling test does by way of SetUp().
void installDoubles();
extern std::string gLog;
extern bool gHasClient;
extern bool gAck;
extern int gEventsLeft;
extern bool gHasMessage;
extern bool gChannel;
extern int gChannelAnswer;
}  // namespace kxmain

namespace {

using namespace kxmain;

// Polling reads process-wide state, the doubles and ZELV_env, so the fixture puts both into a
// known state before each test.
class Polling : public testing::Test {
protected:
    void SetUp() override {
        installDoubles();
        ZELV_env.mode = 'T';
        ZELV_env.setDebugOff();
        ZELV_env.setUserInterrupt(false);
        // Interrupts start out blocked, so a pending one stays silent until a test unblocks it.
        ZELV_env.setBlockUserInterrupts(true);
        ZELV_env.watchdogMode = 'T';
    }
    // Mode 'X' and unblocked interrupts would otherwise carry over into later tests of the same
    // process.
    void TearDown() override {
        ZELV_env.mode = 'T';
        ZELV_env.setUserInterrupt(false);
        ZELV_env.setBlockUserInterrupts(true);
    }
};

TEST_F(Polling, EventMessagesRunUntilNoneIsLeft) {
    // One call drains the whole queue: three events left give three log entries, not one per call.
    gEventsLeft = 3;
    EXPECT_FALSE(MCL_handle_events(false));
    EXPECT_EQ(gLog, "event;event;event;");
    EXPECT_EQ(MCL_act_client(), nullptr);
}

TEST_F(Polling, PendingInterruptRaisesOnlyWhenUnblocked) {
    ZELV_env.setUserInterrupt(true);
    // errorOf gives 0 when nothing is raised. A blocked poll must neither raise the interrupt nor
    // drop it.
    EXPECT_EQ(kxtest::errorOf([] { MCL_peek_events(); }), 0);
    EXPECT_TRUE(ZELV_env.userInterrupt);   // stays pending
    ZELV_env.setBlockUserInterrupts(false);
    EXPECT_EQ(kxtest::errorOf([] { MCL_peek_events(); }), kErrInterrupt);
    // Nothing sets the interrupt again before this call, so raising it at the peek did not clear
    // it.
    EXPECT_EQ(kxtest::errorOf([] { MCL_handle_events(true); }), kErrInterrupt);
}

TEST_F(Polling, SocketModeDoesNotWaitWhenAMessageIsQueued) {
    ZELV_env.mode = 'X';
    // With no message queued, handling events may wait. Once one is queued the same call only
    // looks, and so does the peek, which gives wait, nowait, nowait.
    MCL_handle_events(true);
    gHasMessage = true;
    MCL_handle_events(true);
    MCL_peek_events();
    EXPECT_EQ(gLog, "select(wait);select(nowait);select(nowait);");
}

TEST_F(Polling, StopRequestOnTheFramedChannelIsAcknowledged) {
    gChannel = true;
    // Answer 5 is no stop request and logs nothing. Answer 32 is one, but is acknowledged only
    // once there is a client, so three polls leave a single ack_stop.
    gChannelAnswer = 5;
    MCL_peek_events();
    gChannelAnswer = 32;
    MCL_peek_events();   // no client yet
    gHasClient = true;
    MCL_peek_events();
    EXPECT_EQ(gLog, "ack_stop;");
}

TEST_F(Polling, SignalFlagsBecomeErrorsAtThePoll) {
    gHasClient = true;
    gAck = false;
    // The test sets the flag by hand in place of a signal. The poll then stops the running
    // commands before it asks for the acknowledgement, and gAck = false keeps the interrupt from
    // becoming pending.
    ZELV_sig_interrupt = 1;
    MCL_peek_events();
    EXPECT_FALSE(ZELV_env.userInterrupt);   // the client did not acknowledge
    EXPECT_EQ(gLog, "kill_commands;ack_stop;");

    ZELV_sig_system_error = 1;
    EXPECT_EQ(kxtest::errorOf([] { MCL_peek_events(); }), kErrInternal);
    // The poll clears the flag as it raises the error, so one signal gives one error.
    EXPECT_EQ(ZELV_sig_system_error, 0);

    // In mode 'E' an expired watchdog is an error that can be caught; in mode 'T' it ends the
    // process.
    ZELV_env.watchdogMode = 'E';
    ZELV_sig_watchdog = 1;
    EXPECT_EQ(kxtest::errorOf([] { MCL_peek_events(); }), kErrTime);
    EXPECT_EQ(ZELV_sig_watchdog, 0);
    // Handling a system error signal installs its handler again. The default action goes back so
    // that a real crash in a later test ends the process.
    for (int sig : {SIGSEGV, SIGBUS}) signal(sig, SIG_DFL);
}

// --- payloads ---

TEST(Payloads, KernelLanguageText) {
    char text[] = "x+1";
    MCLT_kalix_lang_data d(text);
    text[0] = 'y';   // the payload holds its own copy
    EXPECT_STREQ(d.name(), "_lan");
    EXPECT_EQ(d.encoding(), MTformat::Text);
    EXPECT_STREQ(d.c_str(), "x+1");
    ASSERT_NE(d.mem_stream(), nullptr);
    // The length counts the closing zero: three characters plus one make 4. This is why the bytes
    // read below form a complete C string.
    EXPECT_EQ(d.mem_stream()->length(), 4u);
    EXPECT_EQ(d.stream(), d.mem_stream());
    char buf[8];
    unsigned int got = 0;
    // Asking for 8 bytes when 4 are there is no error; the count read comes back in got.
    EXPECT_EQ(d.mem_stream()->read(buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_STREQ(buf, "x+1");
}

TEST(Payloads, StringDataNamesAndEmptyText) {
    char name[] = "_txt";
    // Null text and empty text differ: null gives a null c_str() and length 0, while "" gives
    // length 1, the closing zero alone.
    MCLT_string_data d(name, nullptr);
    name[1] = 'X';
    EXPECT_STREQ(d.name(), "_txt");
    EXPECT_EQ(d.c_str(), nullptr);
    EXPECT_EQ(d.mem_stream()->length(), 0u);
    std::string other = "_nul";
    d.setName(other.c_str());
    other[1] = 'Z';
    EXPECT_STREQ(d.name(), "_nul");   // setName copies too
    MCLT_string_data e(nullptr, "");
    EXPECT_EQ(e.name(), nullptr);
    EXPECT_STREQ(e.c_str(), "");
    EXPECT_EQ(e.mem_stream()->length(), 1u);
}

TEST(Payloads, FormatsCopyTheirNames) {
    MTformat plain("_con", MTformat::Mcode);
    MCLT_format f(plain);
    EXPECT_STREQ(f.name(), "_con");
    // This compares addresses, not texts: the copy must own its name and not share the pointer.
    EXPECT_NE(f.name(), plain.name());
    EXPECT_EQ(f.encoding(), MTformat::Mcode);
    MCLT_format g(f);
    EXPECT_NE(g.name(), f.name());
    std::string n = "_tre";
    g.setName(n.c_str());
    n[1] = 'Q';
    EXPECT_STREQ(g.name(), "_tre");
    f = g;
    EXPECT_STREQ(f.name(), "_tre");
    MCLT_format none(nullptr, MTformat::Binary);
    EXPECT_EQ(none.name(), nullptr);
    // The cast selects the constructor from MTformat, as for f, and not the copy constructor, as
    // for g. Both must cope with a null name.
    MCLT_format fromNone(static_cast<const MTformat&>(none));
    EXPECT_EQ(fromNone.name(), nullptr);
    EXPECT_EQ(fromNone.encoding(), MTformat::Binary);
}

// A recognisable address that is only compared, never followed.
MMMTheader* gObject = reinterpret_cast<MMMTheader*>(0x10);
std::string gSeen;
// Acts as the mcode reader: it gives gObject only for two readable bytes that start with 'o', and
// keeps what it read in gSeen.
MMMTheader* readTwoBytes(MTmemoryStream& s) {
    char buf[2];
    unsigned int got = 0;
    s.read(buf, 2, got);
    gSeen.assign(buf, got);
    return got == 2 && buf[0] == 'o' ? gObject : nullptr;
}

TEST(Payloads, McodeDataCopiesAndRereads) {
    installDoubles();
    unsigned char bytes[600];
    // The values wrap at 256, so byte 599 holds 87. Checking the last byte shows that the whole
    // source was copied, not just a first block.
    for (int i = 0; i < 600; ++i) bytes[i] = static_cast<unsigned char>(i);
    bytes[0] = 'o';
    bytes[1] = 'k';
    MTbufferStream src(bytes, sizeof bytes);
    MCLT_mcode_data d("_tre", &src);
    bytes[0] = 'X';   // the payload holds its own copy
    EXPECT_STREQ(d.name(), "_tre");
    EXPECT_EQ(d.encoding(), MTformat::Mcode);
    EXPECT_EQ(d.c_str(), nullptr);
    ASSERT_EQ(d.mem_stream()->length(), 600u);
    EXPECT_EQ(d.mem_stream()->data()[599], static_cast<unsigned char>(599 % 256));

    // Without an mcode reader nothing parses.
    EXPECT_EQ(d.s_pointer(), nullptr);
    ZELV_services.read_mcode = readTwoBytes;
    EXPECT_EQ(d.s_pointer(), gObject);
    EXPECT_EQ(d.s_pointer(), gObject);   // rewound: readable again
    EXPECT_EQ(gSeen, "ok");

    // A null source gives an empty payload that can still be used, not a failure in the
    // constructor.
    MCLT_mcode_data empty("_con", nullptr);
    EXPECT_EQ(empty.mem_stream()->length(), 0u);
    EXPECT_EQ(empty.s_pointer(), nullptr);   // a damaged payload reads as null
    // The services table is global, so the reader must not stay installed for other tests.
    ZELV_services = ZELV_default_services;
}

}  // namespace
