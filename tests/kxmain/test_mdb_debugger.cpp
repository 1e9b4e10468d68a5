// The debugger's commands as they come from the debugger prompt: each line
// is parsed by the classic switch, queued, and run by the debugger; the
// breakpoints, the display list, the step mode and the messages follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "out/mio_out.h"
#include "lang/mev_pref.h"
#include "lang/mfr_frame.h"
#include "main/mcl_client.h"
#include "main/mcl_mssg.h"
#include "main/mcl_switch.h"
#include "main/mdb_debugger.h"
#include "io/mdb_debuginfo.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "doubles_parser.h"
#include "test_kernel.h"
#include "client_fixture.h"
#include "quiet_switch.h"
#include "text_case.h"

namespace {

// A classic switch that records what it is sent as text.
class LineSwitch : public QuietSends<MCLT_classic_dbg_switch> {
public:
    // One entry per output in the form type:text|, so the closing bar shows where one message ends
    // and a second one would begin.
    std::string printed;

    // The tests hand their lines straight to the parser, so reading a command just empties the
    // line buffer.
    void read_command() override { line_.clear(); }
    void show_banner() override {}
    void await_input(MCLT_client*, const char*) override {}
    void await_textinput(MCLT_client*, const char*) override {}
    bool send_prompt() override { return true; }
    bool send_output(MCLT_client*, MCLT_cid, const char* type, MTmemoryData& p) override {
        printed += std::string(type) + ":" + (p.c_str() ? p.c_str() : "") + "|";
        return true;
    }
    bool send_plot_result_file(MCLT_client*, MCLT_cid, const char*) override { return true; }
};

class DebuggerCommands : public ClientTest<LineSwitch> {
protected:
    DebuggerCommands() { clientName_ = nullptr; }
    // The debug mode and the auto-list preference are global. The preference is saved here and
    // restored in afterClient, and the debug mode is switched off there.
    void beforeClient() override {
        savedAutoList_ = MEVV_pref.dbgAutoList;
        ZELV_env.setDebugMode(ZEL_DEBUG);
        kxtest::add("MDB");
    }
    void afterClient() override {
        MDB_exit();
        ZELV_env.setDebugOff();
        MEVV_pref.dbgAutoList = savedAutoList_;
    }

    // One line typed at the debugger prompt; true when it resumed.
    bool type(const std::string& line) {
        // Clearing first means `printed` holds the output of the latest line alone. A line the
        // parser rejects returns false, just like one that ran without resuming. Otherwise the
        // loop handles messages until handle_debug has none left or stops, and `resume` carries
        // the outcome.
        sw_->printed.clear();
        if (!sw_->parse_dbg_cmd(client_, line.c_str())) return false;
        bool resume = false;
        while (MCLT_mssg::handle_debug(client_, resume)) {
        }
        return resume;
    }

    uint32_t position(const char* file, long line) {
        // MDB_get_key takes a writable string, hence the local copy of the name.
        std::string name = file;
        return MDB_make_position(line, MDB_get_key(&name[0]));
    }

    std::vector<std::string> display() {
        std::vector<std::string> d;
        for (long i = 0; i < MDB_display_count(); ++i) d.push_back(MDB_display_entry(i));
        return d;
    }

private:
    uint8_t savedAutoList_ = 0;
};

TEST_F(DebuggerCommands, BreakpointsAreSetReplacedAndClearedByPosition) {
    EXPECT_FALSE(type("S 12 30"));
    ASSERT_EQ(MDB_breakpoint_count(), 1);
    EXPECT_EQ(MDB_breakpoint_position(0), position("12", 30));
    EXPECT_EQ(MDB_breakpoint_condition(0), "");

    // The same line again replaces the condition; the list keeps one entry.
    type("S 12 30   a = 1");
    // The blanks in front of the condition are not part of it: three were typed and the stored
    // text starts with "a".
    ASSERT_EQ(MDB_breakpoint_count(), 1);
    EXPECT_EQ(MDB_breakpoint_condition(0), "a = 1");

    type("S other.kx 4");
    type("C 12 30");
    ASSERT_EQ(MDB_breakpoint_count(), 1);
    // The list closes up after a removal, so the entry that was second is now at index 0.
    EXPECT_EQ(MDB_breakpoint_position(0), position("other.kx", 4));

    // Removing a breakpoint that is not there changes nothing.
    type("C 12 31");
    EXPECT_EQ(MDB_breakpoint_count(), 1);
    type("a");
    EXPECT_EQ(MDB_breakpoint_count(), 0);
}

TEST_F(DebuggerCommands, AConditionThatDoesNotParseIsDropped) {
    type("S f.kx 3 a = ");
    EXPECT_EQ(sw_->printed, "_der:Syntax error, condition ignored.\n|");
    // The breakpoint itself survives, without a condition, and so stops every time.
    ASSERT_EQ(MDB_breakpoint_count(), 1);
    EXPECT_EQ(MDB_breakpoint_condition(0), "");
}

TEST_F(DebuggerCommands, TheFiftyFirstBreakpointIsDroppedSilently) {
    for (int line = 1; line <= 51; ++line) type("S f.kx " + std::to_string(line));
    EXPECT_EQ(MDB_breakpoint_count(), MDB_MAX_BREAKPOINTS);
    EXPECT_EQ(MDB_breakpoint_position(49), position("f.kx", 50));
    EXPECT_EQ(sw_->printed, "");
    type("b");
    EXPECT_NE(sw_->printed.find("[50] breakpoint at f.kx:50\n"), std::string::npos);
}

TEST_F(DebuggerCommands, BreakpointListText) {
    type("b");
    EXPECT_EQ(sw_->printed, "_der:No breakpoints.\n|");
    type("S f.kx 3 x > 1");
    type("S g.kx 7");
    type("b");
    EXPECT_EQ(sw_->printed,
              "_dbg:[1] breakpoint at f.kx:3\n    if <x > 1>\n[2] breakpoint at g.kx:7\n|");
}

TEST_F(DebuggerCommands, StepModesAndTheRepeatedLetter) {
    // The return value and the mode are checked separately: a stepping command has to both resume
    // the program and record its letter.
    EXPECT_TRUE(type("n"));
    EXPECT_EQ(MDB_mode(), 'n');
    EXPECT_TRUE(type("c"));
    EXPECT_EQ(MDB_mode(), 'c');
    EXPECT_TRUE(type("n"));
    MDB_reset_last_info();
    // An empty line repeats the last letter.
    EXPECT_TRUE(type(""));
    EXPECT_EQ(MDB_mode(), 'n');
    EXPECT_TRUE(type("s"));
    EXPECT_EQ(MDB_mode(), 's');
    EXPECT_TRUE(type("f"));
    EXPECT_EQ(MDB_mode(), 'f');
    // Commands that inspect do not resume.
    EXPECT_FALSE(type("w"));
    EXPECT_EQ(MDB_mode(), 'f');
}

TEST_F(DebuggerCommands, DisplayEntriesAreSplitTrimmedAndKeptOnce) {
    // Entries are separated by semicolons and lose their surrounding blanks, so "y " is stored as
    // "y" and can later be removed by that name.
    type("D x; y ;z");
    EXPECT_EQ(display(), (std::vector<std::string>{"x", "y", "z"}));
    type("D x");
    EXPECT_EQ(display(), (std::vector<std::string>{"x", "y", "z"}));
    type("U y");
    EXPECT_EQ(display(), (std::vector<std::string>{"x", "z"}));
    // N has no command line of its own: front ends send it.
    EXPECT_FALSE(MDB_do_cmd(client_, 'N', nullptr, 0, nullptr));
    EXPECT_TRUE(display().empty());

    // The list is empty at this point, so v0 to v49 fill all 50 places. The next entry is refused
    // with a message, unlike the surplus breakpoint, which is dropped without one.
    for (int i = 0; i < 50; ++i) type("D v" + std::to_string(i));
    EXPECT_EQ(sw_->printed, "");
    type("D w");
    EXPECT_EQ(sw_->printed, "_der:Display variable ignored (no more memory).\n|");
    EXPECT_EQ(MDB_display_count(), MDB_MAX_DISPLAY);
}

TEST_F(DebuggerCommands, CallStackMovesAtTopLevel) {
    const kxtest::TextCase cases[] = {
        {"u", "_der:At top level.\n|"},
        {"d", "_der:At bottom level.\n|"},
        {"L 0", "_der:Invalid call stack level.\n|"},
        {"w", "_dbg:At top level\n|"},
    };
    for (const auto& c : cases) {
        // No function is running, so there is no frame to move to; each command reports that and
        // leaves the program stopped.
        EXPECT_FALSE(type(c.in));
        EXPECT_EQ(sw_->printed, c.out) << c.in;
    }
    sw_->printed.clear();
    // The letter goes directly to the debugger, past the line parser, to reach its answer for
    // unknown commands.
    EXPECT_FALSE(MDB_do_cmd(client_, 'k', nullptr, 0, nullptr));
    EXPECT_EQ(sw_->printed, "_der:Unknown command.\n|");
}

TEST_F(DebuggerCommands, StopRequestsBecomeStepsOnlyWhileDebugging) {
    // The fixture sets ZEL_DEBUG alone, which is not enough: the request is refused and the mode
    // stays 'c' until ZEL_DEBUG_INTERACTIVE is set as well.
    EXPECT_FALSE(MDB_step_mode());
    EXPECT_EQ(MDB_mode(), 'c');
    ZELV_env.setDebugMode(ZEL_DEBUG | ZEL_DEBUG_INTERACTIVE);
    EXPECT_TRUE(MDB_step_mode());
    EXPECT_EQ(MDB_mode(), 's');
}

TEST_F(DebuggerCommands, ToggleAutoList) {
    // A known starting value makes the test independent of the preference in force; two toggles
    // cover both directions.
    MEVV_pref.dbgAutoList = 1;
    type("t");
    EXPECT_EQ(MEVV_pref.dbgAutoList, 0);
    type("t");
    EXPECT_EQ(MEVV_pref.dbgAutoList, 1);
}

}  // namespace
