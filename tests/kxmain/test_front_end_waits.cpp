// A kernel that waits for its front end (an input answer, a debugger
// command) waits in the event wait of the socket server, which sleeps until
// something arrives, instead of polling it at full speed; and it takes only
// the answer to the question it asks.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "lang/mev_eval.h"
#include "lang/mev_pref.h"
#include "lang/mfr_frame.h"
#include "main/mcl_client.h"
#include "main/mcl_mssg.h"
#include "main/mcl_switch.h"
#include "main/mdb_debugger.h"
#include "main/msy_print.h"
#include "doubles_parser.h"
#include "out/mio_out.h"
#include "test_kernel.h"
#include "client_fixture.h"
#include "quiet_switch.h"

namespace {

// A switch that asks its front end and never answers itself.
class SilentSwitch : public QuietSends<MCLT_classic_dbg_switch> {
public:
    bool has_feature(MCLT_client*, long) override { return true; }
    bool send_input_wanted(MCLT_client*, MCLT_cid, bool, MTmemoryData*) override { return true; }
    bool send_dbg_cmd_wanted(MCLT_client*, MCLT_cid) override { return true; }
    void await_input(MCLT_client*, const char*) override {}
    void await_textinput(MCLT_client*, const char*) override {}
    void read_command() override { line_.clear(); }
    void show_banner() override {}
    void await_command(MCLT_client*) override {}
    bool send_prompt() override { return true; }
    bool send_plot_result_file(MCLT_client*, MCLT_cid, const char*) override { return true; }
};

// The socket server's event pass: records whether it was asked to wait,
// and on its fourth pass the front end's answer arrives.
std::vector<bool> gWaits;
std::function<void()> gAnswer;
void socketPass(bool wait) {
    gWaits.push_back(wait);
    if (gWaits.size() == 4 && gAnswer) gAnswer();
}

class FrontEndWaits : public ClientTest<SilentSwitch> {
protected:
    void beforeClient() override {
        ZELV_services.socket_handle_events = socketPass;
        savedMode_ = ZELV_env.mode;
        ZELV_env.mode = 'X';
        gWaits.clear();
        gAnswer = nullptr;
    }
    void afterClient() override {
        gAnswer = nullptr;
        ZELV_env.mode = savedMode_;
    }

    char savedMode_ = 'T';
};

TEST_F(FrontEndWaits, AnInputAnswerIsAwaitedAsleep) {
    gAnswer = [this] {
        MCLT_mssg::push_back(new (std::nothrow) MCLT_textinput_mssg(client_, false, "late"));
    };
    kxparse::Hold text(MSY_get_input(nullptr, true));
    EXPECT_EQ(kxparse::show(text), "\"late\"");
    EXPECT_EQ(gWaits, (std::vector<bool>{true, true, true, true}));
}

// Answers to a question that an interrupt abandoned arrive late: they stay
// queued, and must not answer the next question.
TEST_F(FrontEndWaits, AnAnswerQueuedBeforeTheQuestionIsStale) {
    MCLT_mssg::push_back(new (std::nothrow) MCLT_textinput_mssg(client_, false, "stale"));
    MCLT_mssg::push_back(new (std::nothrow) MCLT_kalix_lang_input_mssg(client_, false, "41"));
    MCLT_mssg::push_back(new (std::nothrow) MCLT_system_result_mssg(client_, 3));
    MCLT_mssg::push_back(new (std::nothrow) MCLT_call_result_mssg(client_, false, nullptr));
    // A debugger command typed ahead is no answer and stays.
    MCLT_mssg::push_back(new (std::nothrow) MCLT_dbg_cmd_mssg(client_, 's', "", 0, ""));
    gAnswer = [this] {
        MCLT_mssg::push_back(new (std::nothrow) MCLT_textinput_mssg(client_, false, "fresh"));
    };
    kxparse::Hold text(MSY_get_input(nullptr, true));
    EXPECT_EQ(kxparse::show(text), "\"fresh\"");
    int left = 0;
    for (MCLT_mssg* m = MCLT_mssg::first(); m; m = m->next()) {
        EXPECT_TRUE(m->is_debug(client_));
        ++left;
    }
    EXPECT_EQ(left, 1);
}

TEST_F(FrontEndWaits, ADebuggerCommandIsAwaitedAsleep) {
    kxtest::add("MDB");
    ZELV_env.setDebugMode(ZEL_DEBUG | ZEL_DEBUG_INTERACTIVE);
    gAnswer = [this] {
        MCLT_mssg::push_back(new (std::nothrow) MCLT_dbg_cmd_mssg(client_, 'c', "", 0, ""));
    };
    // An error stop: the dispatcher runs until the command continues.
    MEVV_ERROR = 1;
    MDB_interact_with_user(nullptr, true);
    EXPECT_EQ(MEVV_ERROR, 0);
    // The first pass only looks; the others wait.
    EXPECT_EQ(gWaits, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(MCLT_mssg::first(), nullptr);
    MDB_exit();
    ZELV_env.setDebugOff();
}

}  // namespace
