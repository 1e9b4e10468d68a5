// Front-end messages and their queue, clients and their contexts, the
// classic switch, and the debugger's command lines and dialogue files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "lang/mev_pref.h"
#include "lang/mfr_frame.h"
#include "main/mcl_client.h"
#include "main/mcl_switch.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "store/mtr_constructors.h"
#include "doubles_parser.h"
#include "test_kernel.h"
#include "quiet_switch.h"

namespace {

// Shared by RecordingSwitch and ScriptSwitch. Most checks compare the whole vector, so a new
// note() call in either class changes the expected logs of the tests it reaches. It is separate
// from kxparse::gLog, which receives the evaluator's entries.
std::vector<std::string> gLog;

void note(const std::string& s) { gLog.push_back(s); }

// Ids keep growing as clients are made, so expected strings are built with who() and not with
// literal numbers. A null client gives "none".
std::string who(MCLT_client* c) { return c ? "c" + std::to_string(c->id()) : "none"; }

// A switch that records what reaches it.
class RecordingSwitch : public MCLT_no_dbg_views<MCLT_switch, true> {
public:
    // Features the switch itself claims, as a bit mask; a client reports these in addition to its
    // own.
    long features = 0;
    // Makes do_cmd raise an error before it reports completion, so neither "done" nor "finished"
    // is logged for that command.
    bool failCommand = false;

    bool has_feature(MCLT_client*, long bit) override { return (features & bit) != 0; }
    // Entry 0 of the vector is skipped, so the arguments are expected from index 1 on. A null
    // entry is logged as "-" because it cannot be appended to a string.
    int do_init(MCLT_client* c, int count, char** vector) override {
        std::string s = who(c) + " init";
        for (int i = 1; i < count; ++i) s += std::string(" ") + (vector[i] ? vector[i] : "-");
        note(s + " active=" + who(MCLT_client::act_client()));
        return 0;
    }
    void do_cmd(MCLT_client* c, MCLT_cid cid, MTmemoryData& payload, long flags,
                const char* format) override {
        // Only a null format shows as "-". An empty one would leave nothing after "format=", which
        // is how the tests tell that an empty format given to the message arrives here as null.
        note(who(c) + " cmd " + payload.c_str() + " cid=" + std::to_string(cid) +
             " flags=" + std::to_string(flags) + " format=" + (format ? format : "-") +
             " active=" + who(MCLT_client::act_client()));
        // Leaves do_cmd by an exception, so the two calls below are not reached.
        if (failCommand) MEV_set_error(1035, "test");
        // The command must be done before its end is announced: send_finished logs the command
        // current at that moment, and the tests expect "now=0" there.
        c->cmd_done();
        c->send_finished();
    }
    MMMTheader* do_input(MCLT_client* c, bool canceled, MTmemoryData& payload) override {
        // The payload is not read when the input was canceled, since there need not be any text in
        // it.
        note(who(c) + " input " + (canceled ? "canceled" : payload.c_str()));
        // Hands out a reference of its own, which the taker of the reply releases with MMMfree.
        return MMMcopy(ZELV_CAT_NULL);
    }
    void cmd_done(MCLT_client* c) override { note(who(c) + " done"); }
    void dbg_cmd_done(MCLT_client*) override {}
    bool send_kernel_ready(MCLT_client* c) override {
        note(who(c) + " ready");
        return true;
    }
    bool send_output(MCLT_client* c, MCLT_cid, const char* type, MTmemoryData& p) override {
        // A payload without text returns null from c_str(), which must not be added to a string.
        note(who(c) + " output " + type + " " + (p.c_str() ? p.c_str() : "<mcode>"));
        return true;
    }
    bool send_finished(MCLT_client* c, MCLT_cid cid) override {
        // Logs both the id being finished and the client's current command, so a test sees whether
        // the command was cleared before the announcement.
        note(who(c) + " finished cid=" + std::to_string(cid) + " now=" +
             std::to_string(c->current_cmd()));
        return true;
    }
    bool send_input_wanted(MCLT_client*, MCLT_cid, bool, MTmemoryData*) override { return true; }
    bool send_callback(MCLT_client*, MCLT_cid, MTmemoryStream*) override { return true; }
    bool send_help(MCLT_client*, const char*) override { return true; }
    bool send_system(MCLT_client*, const char*) override { return true; }
    bool send_frame_changed(MCLT_client* c, const char* frame) override {
        note(who(c) + " frame " + frame);
        return true;
    }
    bool send_textwidth_changed(MCLT_client*, long) override { return true; }
    bool send_pretty_print_changed(MCLT_client* c, bool on) override {
        note(who(c) + " pretty " + (on ? "1" : "0"));
        return true;
    }
    bool send_format_changed(MCLT_client*, const char*, const MTformat&) override { return true; }
    bool send_select_format(MCLT_client*, const char*, int, const MTformat*) override {
        // Counted and not logged: the number of announced output types would otherwise become part
        // of each exact log comparison.
        ++selects;
        return true;
    }
    bool send_status(MCLT_client* c) override {
        note(who(c) + " status");
        return true;
    }
    bool send_input_completion(MCLT_client*, const char*, const char*) override { return true; }
    bool send_plot_result_file(MCLT_client*, MCLT_cid, const char*) override { return true; }
    bool send_dbg_cmd_wanted(MCLT_client*, MCLT_cid) override { return true; }
    bool send_init_wanted(MCLT_client*) override { return true; }
    bool send_reset(MCLT_client*) override { return true; }
    bool send_quit() override {
        note("quit");
        return true;
    }

    void refresh_breakpoints(MCLT_client* c) override { note(who(c) + " breakpoints"); }

    int selects = 0;
};

// A classic switch whose command lines come from a script.
class ScriptSwitch : public QuietSends<MCLT_classic_dbg_switch> {
public:
    // Lines still to be read, the next one in front. Once it is empty, read_command delivers empty
    // lines.
    std::vector<std::string> script;
    // What send_prompt returns. With false the switch is told that no prompt was shown, and it
    // then reads no line.
    bool prompts = true;

    // Replaces reading from the user: the previous line is dropped and the next script line takes
    // its place in line_.
    void read_command() override {
        line_.clear();
        std::string next;
        if (!script.empty()) {
            next = script.front();
            script.erase(script.begin());
        }
        unsigned int put = 0;
        // The length includes the terminating zero, so line_ can be read as a C string. An
        // exhausted script still writes that one byte.
        line_.write(next.c_str(), static_cast<unsigned int>(next.size() + 1), put);
    }
    void show_banner() override { note("banner"); }
    // The prompt is appended to a string and so must not be null; for a request without prompt
    // data the tests expect an empty string here.
    void await_input(MCLT_client*, const char* prompt) override {
        note(std::string("await_input ") + prompt);
    }
    void await_textinput(MCLT_client*, const char* prompt) override {
        note(std::string("await_textinput ") + prompt);
    }
    bool send_prompt() override {
        note("prompt");
        return prompts;
    }
    bool send_plot_result_file(MCLT_client*, MCLT_cid, const char*) override { return true; }
};

// The queue as "kind:client[:detail]" entries.
std::vector<std::string> queue() {
    std::vector<std::string> q;
    // Walks the list without taking anything out, so a test can look at the queue between two
    // handling steps.
    for (MCLT_mssg* m = MCLT_mssg::first(); m; m = m->next()) {
        std::string e;
        // The casts are tried in turn and the first match names the entry. Kinds not listed, such
        // as text input and quit messages, become "other", so a test that needs to tell them apart
        // must add a case.
        if (auto* c = dynamic_cast<MCLT_kalix_lang_cmd_mssg*>(m))
            e = std::string("cmd:") + c->text();
        else if (auto* f = dynamic_cast<MCLT_format_mssg*>(m))
            e = std::string("format:") + f->type() + "=" + f->format();
        else if (dynamic_cast<MCLT_send_kernel_ready*>(m))
            e = "ready";
        else if (auto* i = dynamic_cast<MCLT_init_mssg*>(m))
            e = "init:" + std::to_string(i->count());
        else if (auto* r = dynamic_cast<MCLT_call_result_mssg*>(m))
            e = std::string("callresult:") + (r->error() ? "error" : "ok");
        else if (auto* d = dynamic_cast<MCLT_dbg_cmd_mssg*>(m))
            e = std::string("dbg:") + static_cast<char>(d->letter()) + "|" +
                (d->file() ? d->file() : "-") + "|" + std::to_string(d->position()) + "|" +
                (d->expr() ? d->expr() : "-");
        else
            e = "other";
        // The client is part of each entry because messages of several clients share one queue.
        q.push_back(e + "@" + who(m->client()));
    }
    return q;
}

// What the debugger printed on its error output since the last call of
// kxtest::captureOutput().
std::string dbgErrors() { return kxtest::output(); }

// Fixture for code that works on global state: the message queue, the client list, the
// environment, the service hooks and the current prompt. SetUp saves what a test may change, and
// TearDown empties or restores it so that tests do not see each other's clients or messages.
class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        kxparse::setUp();
        for (const char* part : {"MFR", "MIO/out", "MCL"}) kxtest::add(part);
        gLog.clear();
        savedEnv_ = ZELV_env.getStatus();
        // The hooks must be saved before MCL_install_services below replaces them, or TearDown
        // would restore the replaced ones.
        savedServices_ = std::make_unique<kxtest::SavedServices>();
        savedPrompt_ = MEVV_pref.currentPrompt;
        MCL_install_services();
    }
    // The order matters: switches go first, then the dead clients are swept, then messages still
    // queued are unlinked, and the parser and its test set-up go last, after the objects that may
    // still use them.
    void TearDown() override {
        for (RecordingSwitch* s : recording_) delete s;
        for (ScriptSwitch* s : scripted_) delete s;
        MCLT_client::remove_dead();
        while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
        // The viewer test stores a process id here; left in place, it would have later reports
        // signal that process.
        ZELV_env.frontEndPid = 0;
        ZELV_env.setStatus(savedEnv_);
        savedServices_.reset();
        MEVV_pref.currentPrompt = savedPrompt_;
        MPA_delete_main_parser();
        kxparse::tearDown();
    }
    // The fixture owns the switch and deletes it in TearDown, so a test must not delete it. The
    // same holds for scripted().
    RecordingSwitch* recording() {
        recording_.push_back(new RecordingSwitch);
        return recording_.back();
    }
    ScriptSwitch* scripted() {
        scripted_.push_back(new ScriptSwitch);
        return scripted_.back();
    }
    // The numbers 2, 1 and 4 are the long format, float format and coding of the client; the mcode
    // header test expects exactly these. The raw pointer is not deleted by the tests: clients
    // leave through remove_dead().
    MCLT_client* client(MCLT_switch* sw, const char* name = nullptr, long features = 0) {
        return new MCLT_client(sw, name, nullptr, 2, 1, 4, features);
    }
    // Runs until handle_command finds nothing more to do. Replies and events stay queued, and an
    // error thrown by a command ends the loop early.
    void runCommands() {
        while (MCLT_mssg::handle_command()) {
        }
    }

private:
    std::vector<RecordingSwitch*> recording_;
    // Kept apart from recording_ because the two switch classes are deleted through pointers of
    // their own type.
    std::vector<ScriptSwitch*> scripted_;
    ZELT_status savedEnv_;
    std::unique_ptr<kxtest::SavedServices> savedServices_;
    // Keeps the pointer and not the text; the debugger prompt test changes what currentPrompt
    // points to.
    const char* savedPrompt_ = nullptr;
};

// ---------------------------------------------------------------------------
// The queue
// ---------------------------------------------------------------------------
TEST_F(FrontEnd, CommandsRunInArrivalOrderEachInItsClientsContext) {
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    MCLT_client* b = client(sw);
    // The commands of a and b are interleaved on purpose: running client by client would give
    // first, third, second.
    MCLT_mssg::push_back(new MCLT_kalix_lang_cmd_mssg(a, 11, "first", 1, nullptr));
    MCLT_mssg::push_back(new MCLT_kalix_lang_cmd_mssg(b, 22, "second", 0, ""));
    MCLT_mssg::push_back(new MCLT_kalix_lang_cmd_mssg(a, 33, "third", 0, "_txt"));
    runCommands();
    const std::string A = who(a), B = who(b);
    // Both "ready" entries come first because creating a client already queues its ready message,
    // ahead of the commands pushed later. For each command, "active" must name the command's own
    // client, which shows the context switch from a to b and back to a.
    EXPECT_EQ(gLog, (std::vector<std::string>{
                        A + " ready", B + " ready",
                        A + " cmd first cid=11 flags=1 format=- active=" + A, A + " done",
                        A + " finished cid=11 now=0",
                        B + " cmd second cid=22 flags=0 format=- active=" + B, B + " done",
                        B + " finished cid=22 now=0",
                        A + " cmd third cid=33 flags=0 format=_txt active=" + A, A + " done",
                        A + " finished cid=33 now=0"}));
    // A client that has been activated owns a context slot, and two living clients must not share
    // one, or the settings of one would overwrite those of the other.
    EXPECT_GE(a->context_index(), 0);
    EXPECT_NE(a->context_index(), b->context_index());
    EXPECT_GT(sw->selects, 0);  // the output types were announced on the first activation
    EXPECT_FALSE(MCLT_mssg::has_message());
}

// The format is checked before the switch sees the command, so no "cmd" entry appears. The client
// still gets "done" and "finished" for id 5; without them a front end would go on waiting for that
// command.
TEST_F(FrontEnd, UnknownResultFormatIsReportedWithoutRunning) {
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    // Works off the ready message first, so that the log below holds just the entries of the
    // command.
    runCommands();
    gLog.clear();
    MCLT_mssg::push_back(new MCLT_kalix_lang_cmd_mssg(a, 5, "x", 0, "_bogus"));
    runCommands();
    EXPECT_EQ(gLog, (std::vector<std::string>{who(a) + " output _err Unknown result output format.",
                                              who(a) + " done", who(a) + " finished cid=5 now=0"}));
}

// Neither the ready message nor the command of a leaves a trace in the log, although both were
// queued before a quit.
TEST_F(FrontEnd, CommandsOfClientsThatAreNotAliveAreDroppedUnrun) {
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    MCLT_client* b = client(sw);
    MCLT_mssg::push_back(new MCLT_kalix_lang_cmd_mssg(a, 1, "a", 0, nullptr));
    // Queuing the quit message is enough to change the client's state; its handling comes later,
    // as an event.
    MCLT_mssg::push_back(new MCLT_quit_mssg(a));  // a dozes at once
    EXPECT_FALSE(a->alive());
    MCLT_mssg::push_back(new MCLT_kalix_lang_cmd_mssg(b, 2, "b", 0, nullptr));
    runCommands();
    EXPECT_EQ(gLog, (std::vector<std::string>{who(b) + " ready",
                                              who(b) + " cmd b cid=2 flags=0 format=- active=" +
                                                  who(b),
                                              who(b) + " done", who(b) + " finished cid=2 now=0"}));
    // The quit event is still queued; it makes the client dead.
    EXPECT_TRUE(MCLT_mssg::handle_event());
    // The dead client has lost its switch but the object still exists until remove_dead(), so it
    // may be asked for its id here and not after the sweep.
    EXPECT_EQ(a->get_switch(), nullptr);
    const auto idA = a->id();  // a is gone after the removal
    MCLT_client::remove_dead();
    EXPECT_EQ(MCLT_client::get_client(idA + 0), nullptr);
    EXPECT_EQ(MCLT_client::first_client(), b);
}

// Stopping a client removes its ready message and its command, leaves its text input reply, and
// does not touch the messages of b.
TEST_F(FrontEnd, StopRemovesQueuedCommandsIncludingReady) {
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    MCLT_client* b = client(sw);
    MCLT_mssg::push_back(new MCLT_kalix_lang_cmd_mssg(a, 1, "a", 0, nullptr));
    MCLT_mssg::push_back(new MCLT_textinput_mssg(a, false, "kept"));
    MCLT_mssg::kill_commands(a);
    EXPECT_EQ(queue(), (std::vector<std::string>{"ready@" + who(b), "other@" + who(a)}));
    // The kept reply is no command, so the loop ends with it still in the queue.
    runCommands();
    EXPECT_EQ(gLog, std::vector<std::string>{who(b) + " ready"});
}

// A command that throws cannot unlink its own message. The message stays in front, marked dead,
// and the next call of handle_command drops it.
TEST_F(FrontEnd, AnErrorLeavesALeftoverThatTheNextPassRemoves) {
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    runCommands();
    sw->failCommand = true;
    MCLT_mssg::push_back(new MCLT_kalix_lang_cmd_mssg(a, 1, "boom", 0, nullptr));
    MCLT_mssg::push_back(new MCLT_kalix_lang_cmd_mssg(a, 2, "next", 0, nullptr));
    // Calls handle_command directly, since the queue has to be inspected right after the
    // exception.
    EXPECT_THROW(MCLT_mssg::handle_command(), MEVT_error);
    ASSERT_NE(MCLT_mssg::first(), nullptr);
    EXPECT_TRUE(MCLT_mssg::first()->dead());
    sw->failCommand = false;
    gLog.clear();
    // A single call both removes the leftover of command 1 and runs command 2, so afterwards the
    // queue is empty.
    EXPECT_TRUE(MCLT_mssg::handle_command());
    EXPECT_EQ(gLog.front(), who(a) + " cmd next cid=2 flags=0 format=- active=" + who(a));
    EXPECT_EQ(MCLT_mssg::first(), nullptr);
}

// Each handler searches for the first message of its own client and kind and takes just that one.
// The reply for b stands in front of all others and has to survive until b asks for it.
TEST_F(FrontEnd, RepliesAreTakenPerClientAndKind) {
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    MCLT_client* b = client(sw);
    MCLT_mssg::push_back(new MCLT_textinput_mssg(b, false, "for b"));
    MCLT_mssg::push_back(new MCLT_textinput_mssg(a, false, nullptr));
    MCLT_mssg::push_back(new MCLT_system_result_mssg(a, 7));
    MCLT_mssg::push_back(new MCLT_kalix_lang_input_mssg(a, true, nullptr));
    MCLT_mssg::push_back(new MCLT_call_result_mssg(a, false, nullptr));
    // Four bytes that are no serialized object, used for the second call result. The first result
    // has no payload at all, and the two are taken in the order they were queued.
    MTheapStream bytes(8, 8);
    unsigned int put = 0;
    bytes.write("junk", 4, put);
    MCLT_mssg::push_back(new MCLT_call_result_mssg(a, false, &bytes));

    MMMTheader* r = nullptr;
    ASSERT_TRUE(MCLT_mssg::handle_textinput(a, &r));
    EXPECT_EQ(kxparse::show(r), "\"\"");  // no text: the empty string
    MMMfree(r);
    ASSERT_TRUE(MCLT_mssg::handle_system_result(a, &r));
    EXPECT_EQ(MCA_int_value(r), 7);
    MMMfree(r);
    // The one system result has been used up, so a second request reports that there is none.
    EXPECT_FALSE(MCLT_mssg::handle_system_result(a, &r));
    ASSERT_TRUE(MCLT_mssg::handle_input(a, &r));
    EXPECT_EQ(r, ZELV_CAT_NULL);
    MMMfree(r);
    EXPECT_EQ(gLog.back(), who(a) + " input canceled");
    // Starts as true so that the check below proves the handler writes the flag even when there is
    // no error.
    bool error = true;
    ASSERT_TRUE(MCLT_mssg::handle_call_result(a, error, &r));
    EXPECT_FALSE(error);  // an empty payload: no result, no error
    EXPECT_EQ(r, nullptr);
    ASSERT_TRUE(MCLT_mssg::handle_call_result(a, error, &r));
    EXPECT_TRUE(error);  // bytes that do not read as an object
    EXPECT_EQ(r, nullptr);
    // A text reply is still queued, but it belongs to b.
    EXPECT_FALSE(MCLT_mssg::handle_textinput(a, &r));
    ASSERT_TRUE(MCLT_mssg::handle_textinput(b, &r));
    EXPECT_EQ(kxparse::show(r), "\"for b\"");
    MMMfree(r);
}

// One handle_debug call takes one debugger message, in queue order, and tells through its last
// argument whether execution goes on.
TEST_F(FrontEnd, DebuggerCommandsRunThroughTheDebugger) {
    kxtest::add("MDB");
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    MCLT_mssg::push_back(new MCLT_dbg_cmd_mssg(a, 'C', "f.kx", 12, nullptr));
    MCLT_mssg::push_back(new MCLT_dbg_cmd_mssg(a, 'c', nullptr, 0, nullptr));
    // Preset to the opposite of what the first command must report, so an unwritten flag would
    // fail the check.
    bool resumes = true;
    gLog.clear();
    // Clearing a breakpoint refreshes the client's list and stays in the
    // debugger; continuing resumes the execution.
    ASSERT_TRUE(MCLT_mssg::handle_debug(a, resumes));
    EXPECT_FALSE(resumes);
    EXPECT_EQ(gLog, std::vector<std::string>{who(a) + " breakpoints"});
    ASSERT_TRUE(MCLT_mssg::handle_debug(a, resumes));
    EXPECT_TRUE(resumes);
}

// The ready message stands in front the whole time, yet handle_init and handle_event find their
// own kinds behind it. A second call of either returns false because the message was taken.
TEST_F(FrontEnd, InitAndEventsAreTakenApartFromCommands) {
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    const char* args[] = {"-x", nullptr};
    MCLT_mssg::push_back(new MCLT_init_mssg(a, 2, args));
    MCLT_mssg::push_back(new MCLT_quit_mssg(a));
    EXPECT_EQ(queue(), (std::vector<std::string>{"ready@" + who(a), "init:2@" + who(a),
                                                 "other@" + who(a)}));
    EXPECT_TRUE(MCLT_mssg::handle_init());
    EXPECT_FALSE(MCLT_mssg::handle_init());
    // The client is made active before do_init runs. The two arguments arrive as "-x" and null,
    // the latter logged as "-".
    EXPECT_EQ(gLog, std::vector<std::string>{who(a) + " init -x - active=" + who(a)});
    EXPECT_TRUE(MCLT_mssg::handle_event());
    EXPECT_FALSE(MCLT_mssg::handle_event());
    EXPECT_EQ(a->get_switch(), nullptr);
    // The client's messages went with it.
    EXPECT_FALSE(MCLT_mssg::has_message());
    // No other client is alive to take over, so there is no active client left.
    EXPECT_EQ(MCLT_client::act_client(), nullptr);
}

// ---------------------------------------------------------------------------
// Clients
// ---------------------------------------------------------------------------
TEST_F(FrontEnd, ClientIdsNamesAndFeatures) {
    // Client a gets one feature of its own and one from the switch; has_feature must answer for
    // both together.
    RecordingSwitch* sw = recording();
    sw->features = MCL_CAN_INPUT;
    MCLT_client* a = client(sw, "nb", MCL_CAN_QUIT);
    MCLT_client* b = client(sw, "nb");
    MCLT_client* c = client(sw, "");
    EXPECT_EQ(b->id(), a->id() + 1);
    EXPECT_EQ(c->id(), b->id() + 1);
    // New clients are put at the head of the list, so of two clients named "nb" the lookup meets
    // the newer one, b. For the same reason first_client() is c.
    EXPECT_EQ(MCLT_client::get_client("nb"), b);
    EXPECT_EQ(MCLT_client::get_client(a->id()), a);
    // An empty name is treated as no name.
    EXPECT_EQ(c->name(), nullptr);
    EXPECT_EQ(MCLT_client::first_client(), c);
    EXPECT_TRUE(a->has_feature(MCL_CAN_QUIT));
    EXPECT_TRUE(a->has_feature(MCL_CAN_INPUT));
    EXPECT_FALSE(a->has_feature(MCL_CAN_HELP));
    a->mark_dead();
    // Death takes away the client's own features as well as those of the switch.
    EXPECT_FALSE(a->has_feature(MCL_CAN_QUIT));
    // A later client never reuses an id.
    MCLT_client::remove_dead();
    EXPECT_GT(client(sw)->id(), c->id());
}

// Sending to a dozing client returns true although nothing reaches the switch, so callers need not
// check whether the client is alive. Questions get a neutral answer instead: no completion, and no
// abort from ack_stop().
TEST_F(FrontEnd, ADeadClientSwallowsWhatIsSent) {
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    a->on_cmd(9);
    EXPECT_TRUE(a->send_status());
    a->doze();
    EXPECT_TRUE(a->send_status());
    EXPECT_TRUE(a->send_finished());
    EXPECT_EQ(a->completion(), nullptr);
    EXPECT_FALSE(a->ack_stop());
    EXPECT_EQ(gLog, std::vector<std::string>{who(a) + " status"});
}

// MIOV_PRETTY_PRINT is a global that is exchanged on each change of the active client. The value
// false set while a is active is put away when c takes over and comes back only when a does, after
// b and then c have died.
TEST_F(FrontEnd, WhenTheActiveClientDiesTheNewestAliveOneTakesOver) {
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    MCLT_client* b = client(sw);
    MCLT_client* c = client(sw);
    a->activate();
    MIOV_PRETTY_PRINT = false;  // a's setting
    c->activate();
    EXPECT_TRUE(MIOV_PRETTY_PRINT);
    b->activate();
    b->mark_dead();  // b was active: c (newest alive) takes over
    EXPECT_EQ(MCLT_client::act_client(), c);
    EXPECT_TRUE(MIOV_PRETTY_PRINT);
    c->mark_dead();
    EXPECT_EQ(MCLT_client::act_client(), a);
    EXPECT_FALSE(MIOV_PRETTY_PRINT);
    a->mark_dead();
    EXPECT_EQ(MCLT_client::act_client(), nullptr);
    EXPECT_TRUE(MIOV_PRETTY_PRINT);  // the settings before any client
}

// The first slot is freed while the second is in use; the next request must return the freed
// number and not a third one. Both are released at the end so that no slot stays taken for later
// tests.
TEST_F(FrontEnd, ContextSlotsAreReused) {
    const long first = MCL_new_context(nullptr);
    const long second = MCL_new_context(nullptr);
    EXPECT_NE(first, second);
    MCL_delete_context(first);
    EXPECT_EQ(MCL_new_context(nullptr), first);
    MCL_delete_context(first);
    MCL_delete_context(second);
}

// The calls go through the service hooks that SetUp installed, which is how code below the front
// end reaches a client without knowing its switch.
TEST_F(FrontEnd, OutputFrameAndParserReachTheActiveClient) {
    RecordingSwitch* sw = recording();
    MCLT_client* a = client(sw);
    a->activate();
    gLog.clear();
    ZELV_services.send_pretty_print_changed(a, false);
    MFRV_send_frame_changed(a, "::f");
    // The parser reports a change of pretty printing the same way.
    ZELV_services.send_pretty_print_changed(ZELV_services.act_client(), true);
    EXPECT_EQ(gLog, (std::vector<std::string>{who(a) + " pretty 0", who(a) + " frame ::f",
                                              who(a) + " pretty 1"}));
    // The header carries the three format numbers that client() gave to the constructor.
    const MTmcodeHeader h = ZELV_services.mcode_header(a);
    EXPECT_EQ(h.longformat(), 2);
    EXPECT_EQ(h.floatformat(), 1);
    EXPECT_EQ(h.coding(), 4);
}

// ---------------------------------------------------------------------------
// The classic switch
// ---------------------------------------------------------------------------
TEST_F(FrontEnd, ClassicSwitchChoosesATextFormat) {
    struct Case {
        std::vector<std::pair<const char*, MTformat::Encoding>> offered;
        const char* chosen;  // null: nothing chosen
    };
    const auto T = MTformat::Text, M = MTformat::Mcode;
    // The cases fix the order of preference: "_txt" wins wherever it stands; otherwise the first
    // text format other than "_nul" is taken, so "_nul", "_lan" gives "_lan". If just mcode
    // formats are offered, "_nul" is chosen when present, and with "_tre" alone nothing is chosen.
    const Case cases[] = {
        {{{"_lan", T}, {"_nul", T}, {"_txt", T}}, "_txt"},
        {{{"_nul", T}, {"_lan", T}}, "_lan"},
        {{{"_lan", T}, {"_abc", T}}, "_lan"},
        {{{"_tre", M}, {"_nul", M}}, "_nul"},
        {{{"_tre", M}}, nullptr},
        {{}, nullptr},
    };
    ScriptSwitch* sw = scripted();
    MCLT_client* a = client(sw);
    for (const Case& c : cases) {
        while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
        std::vector<MTformat> formats;
        for (const auto& o : c.offered) formats.emplace_back(o.first, o.second);
        // The choice is not returned but queued as a format message for the client; the result
        // only says whether there was one. An empty offer passes a count of 0.
        const bool ok =
            sw->send_select_format(a, "_res", static_cast<int>(formats.size()), formats.data());
        EXPECT_EQ(ok, c.chosen != nullptr);
        if (c.chosen)
            EXPECT_EQ(queue(), std::vector<std::string>{std::string("format:_res=") + c.chosen +
                                                        "@" + who(a)});
        else
            EXPECT_TRUE(queue().empty());
    }
}

TEST_F(FrontEnd, ClassicSwitchMakesItsClientAndRunsItsCommands) {
    kxparse::addEvaluator();
    ScriptSwitch* sw = scripted();
    // Two statements on the first line and one on the second show that a line, not a statement, is
    // the unit that becomes a queued command.
    sw->script = {"a; b", "c"};
    // The switch creates the client itself, and with it the ready and init messages checked below.
    // Here it is the newest client and thus first_client().
    ASSERT_TRUE(sw->new_client());
    MCLT_client* a = MCLT_client::first_client();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mcode_long_format(), MCL_LONG_TEXT);
    EXPECT_EQ(a->mcode_float_format(), MCL_FLOAT_IEEE);
    EXPECT_EQ(a->mcode_coding(), MCL_CODING_IDENT);
    EXPECT_EQ(queue(), (std::vector<std::string>{"ready@" + who(a), "init:0@" + who(a)}));
    // Init is taken although ready stands before it. It shows the banner and makes the client
    // active before any prompt appears.
    ASSERT_TRUE(MCLT_mssg::handle_init());
    EXPECT_EQ(gLog, std::vector<std::string>{"banner"});
    EXPECT_EQ(MCLT_client::act_client(), a);

    // Ready: prompt, then the first line is queued as a command.
    ASSERT_TRUE(MCLT_mssg::handle_command());
    EXPECT_EQ(queue().back(), "cmd:a; b@" + who(a));
    // Works off whatever is queued before the command, so that the call below is the one that runs
    // it.
    while (MCLT_mssg::first() && !dynamic_cast<MCLT_kalix_lang_cmd_mssg*>(MCLT_mssg::first()))
        MCLT_mssg::handle_command();
    // The command runs; finishing it prompts for and queues the next one.
    sw->prompts = true;
    // One call evaluates and prints both statements of the line in order. Finishing the command
    // then prompts again, which reads "c" from the script and queues it.
    ASSERT_TRUE(MCLT_mssg::handle_command());
    EXPECT_EQ(kxparse::gLog, (std::vector<std::string>{"eval a", "print a", "eval b", "print b"}));
    EXPECT_EQ(queue(), std::vector<std::string>{"cmd:c@" + who(a)});
    // Without a prompt nothing is awaited.
    sw->prompts = false;
    // Runs "c"; its end asks for a prompt, gets false, and so nothing is read or queued.
    ASSERT_TRUE(MCLT_mssg::handle_command());
    EXPECT_TRUE(queue().empty());
}

TEST_F(FrontEnd, ClassicSwitchAnswersAndCallbacks) {
    ScriptSwitch* sw = scripted();
    MCLT_client* a = client(sw);
    while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
    MCLT_string_data prompt("_txt", "Your answer: ");
    // The first argument selects the kind of input: false for an expression, true for text.
    // Missing prompt data becomes an empty prompt.
    EXPECT_TRUE(a->send_input_wanted(false, &prompt));
    EXPECT_TRUE(a->send_input_wanted(true, nullptr));
    EXPECT_EQ(gLog, (std::vector<std::string>{"await_input Your answer: ", "await_textinput "}));

    // The classic switch cannot execute callbacks. It queues an error result itself, so the caller
    // waiting for handle_call_result gets an answer.
    EXPECT_TRUE(a->send_callback(nullptr));
    EXPECT_EQ(queue(), std::vector<std::string>{"callresult:error@" + who(a)});

    MCLT_kalix_lang_data text("x + 1; y");
    // Input is parsed but not evaluated, so two statements come back as one _stmtseq expression.
    // When canceled, the same text is ignored and the null object is returned.
    MMMTheader* r = sw->do_input(a, false, text);
    EXPECT_EQ(kxparse::show(r), "_stmtseq(_plus(x, 1), y)");
    MMMfree(r);
    r = sw->do_input(a, true, text);
    EXPECT_EQ(r, ZELV_CAT_NULL);
    MMMfree(r);
}

// ---------------------------------------------------------------------------
// Debugger command lines
// ---------------------------------------------------------------------------
TEST_F(FrontEnd, DebuggerCommandLines) {
    struct Case {
        std::string line;
        std::string queued;  // the message, or empty
        const char* error;   // the message printed, or null
    };
    // Too long for a file name, which the C command must reject, yet passed on in full as the
    // expression of p.
    const std::string longName(600, 'f');
    // Rows depend on each other: an empty line repeats the last letter, even that of a line that
    // failed. After "C foo" it runs C without arguments and so gives the same error. Further rows
    // show that only the first letter of a command word counts, that quotes stay in the file name,
    // that blanks before an expression are skipped and a line end closes it, and that a missing
    // expression for D is empty, not null.
    const Case cases[] = {
        {"", "", "Unknown command.\n"},  // nothing to repeat yet
        {"n", "dbg:n|-|0|-", nullptr},
        {"", "dbg:n|-|0|-", nullptr},  // an empty line repeats
        {"next please", "dbg:n|-|0|-", nullptr},
        {"C 12 30", "dbg:C|12|30|-", nullptr},
        {"C foo", "", "Integer expected.\n"},
        {"", "", "Integer expected.\n"},  // C was still the last letter
        {"C " + longName + " 3", "", "Filename expected.\n"},
        {"C 12abc 5", "dbg:C|abc|5|-", nullptr},
        {"S \"a b.kx\" 3   x > 1", "dbg:S|\"a b.kx\"|3|x > 1", nullptr},
        {"e  x + 1\nrest", "dbg:e|-|0|x + 1", nullptr},
        {"D", "dbg:D|-|0|", nullptr},
        {"p " + longName, "dbg:p|-|0|" + longName, nullptr},
        {"L 2", "dbg:L|-|2|-", nullptr},
        {"L top", "", "Level expected.\n"},
        {"g foo; more", "dbg:g|-|0|foo", nullptr},
        {"g 12", "", "Procname expected.\n"},
        {"k", "", "Unknown command.\n"},
    };
    // One switch serves the whole table, because it holds the last command letter between rows.
    ScriptSwitch* sw = scripted();
    MCLT_client* a = client(sw);
    for (const Case& c : cases) {
        while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
        // Starts a fresh capture, so the text checked at the end of the loop belongs to this row
        // alone.
        kxtest::captureOutput();
        const bool queued = sw->parse_dbg_cmd(a, c.line.c_str());
        EXPECT_EQ(queued, !c.queued.empty()) << c.line;
        if (!c.queued.empty())
            EXPECT_EQ(queue(), std::vector<std::string>{c.queued + "@" + who(a)}) << c.line;
        else
            EXPECT_TRUE(queue().empty()) << c.line;
        EXPECT_EQ(dbgErrors(), c.error ? c.error : "") << c.line;
    }
}

// "k" is rejected with a message and the switch reads again; "s" is accepted. One call thus uses
// two script lines and queues one message.
TEST_F(FrontEnd, DebuggerPromptRepeatsUntilALineIsUnderstood) {
    ScriptSwitch* sw = scripted();
    MCLT_client* a = client(sw);
    a->activate();
    while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
    kxtest::captureOutput();
    sw->script = {"k", "s"};
    EXPECT_TRUE(sw->send_dbg_cmd_wanted(a, 0));
    EXPECT_EQ(queue(), std::vector<std::string>{"dbg:s|-|0|-@" + who(a)});
    EXPECT_EQ(dbgErrors(), "Unknown command.\n");
    // The prompt is switched to the debugger's own; TearDown puts the saved one back.
    EXPECT_STREQ(MEVV_pref.currentPrompt, "wdz>");
}

// ---------------------------------------------------------------------------
// Debugger dialogue files
// ---------------------------------------------------------------------------
std::string fileText(const std::string& name) {
    // A file that cannot be opened reads as an empty string, so an empty result does not prove
    // that the file exists.
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Adds to the fixture the signal handling that the dialogue with a viewer leaves behind in the
// process.
class Dialogue : public FrontEnd {
protected:
    // Returns SIGCONT to its default action before the base class deletes the switches. The
    // structure is zeroed first so that its flags and mask hold no random values.
    void TearDown() override {
        struct sigaction dfl;
        std::memset(&dfl, 0, sizeof dfl);
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGCONT, &dfl, nullptr);
        FrontEnd::TearDown();
    }
};

TEST_F(Dialogue, StopAndDisplayReportsAreWrittenAndRemoved) {
    // Made with new and not with scripted(), since the test deletes it below and the fixture would
    // delete it a second time.
    ScriptSwitch* sw = new ScriptSwitch;
    MCLT_client* a = client(sw);
    // With process id 0 there is no viewer to signal, so just the files are checked.
    ZELV_env.frontEndPid = 0;
    ASSERT_TRUE(a->send_dbg_info('S', "/src/f.kx", 12, "f", 3, 4));
    const std::string stop = sw->stop_file_name();
    const std::string display = sw->display_file_name();
    EXPECT_EQ(stop, "/tmp/wdz_stop_info." + std::to_string(getpid()));
    EXPECT_EQ(display, "/tmp/wdz_display_info." + std::to_string(getpid()));
    EXPECT_EQ(fileText(stop), "S /src/f.kx 12 f\n");
    // A report replaces the previous one instead of being appended. Empty names keep their
    // separating blanks: letter, empty file, 0, empty procedure give "x  0 ".
    ASSERT_TRUE(a->send_dbg_info('x', "", 0, "", 0, 0));
    EXPECT_EQ(fileText(stop), "x  0 \n");
    struct stat st;
    ASSERT_EQ(stat(stop.c_str(), &st), 0);
    // The reports may be read and written by their owner and nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const char* names[] = {"x", "y + 1"};
    const char* values[] = {"3", "a + 1"};
    ASSERT_TRUE(a->send_display_list(2, names, values));
    EXPECT_EQ(fileText(display), "x = 3\ny + 1 = a + 1\n");
    // An empty list empties the file but does not remove it; the null arrays are not read when the
    // count is 0.
    ASSERT_TRUE(a->send_display_list(0, nullptr, nullptr));
    EXPECT_EQ(fileText(display), "");
    // The classic switch has no view for breakpoints or the call stack and says so by returning
    // false.
    EXPECT_FALSE(a->send_breakpoint_list(0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(a->send_call_stack(0, 0, nullptr, nullptr, nullptr));

    // Deleting the switch has to remove both files.
    delete sw;
    EXPECT_NE(access(stop.c_str(), F_OK), 0);
    EXPECT_NE(access(display.c_str(), F_OK), 0);
}

TEST_F(Dialogue, ALinkInPlaceOfADialogueFileIsRefused) {
    ScriptSwitch* sw = scripted();
    MCLT_client* a = client(sw);
    // Has the dialogue set up now, so that its stop file can be exchanged for a link before the
    // first report is written.
    sw->init_dbg();
    kxtest::captureOutput();
    const std::string stop = sw->stop_file_name();
    const std::string target = stop + ".target";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the link is made.
    std::ofstream(target) << "precious";
    unlink(stop.c_str());
    ASSERT_EQ(symlink(target.c_str(), stop.c_str()), 0);
    EXPECT_FALSE(a->send_dbg_info('S', "f.kx", 1, "f", 0, 0));
    EXPECT_EQ(dbgErrors(), "Can't exchange data with frontend. (No updates)\n");
    // The unchanged text shows that the report was not written through the link.
    EXPECT_EQ(fileText(target), "precious");
    unlink(stop.c_str());
    unlink(target.c_str());
}

TEST_F(Dialogue, TheViewerIsSignalledAndAnswers) {
    ScriptSwitch* sw = scripted();
    MCLT_client* a = client(sw);
    // The kernel itself stands in for the viewer: its own SIGCONT answers.
    ZELV_env.frontEndPid = getpid();
    EXPECT_TRUE(a->send_dbg_info('S', "f.kx", 1, "f", 0, 0));
    EXPECT_EQ(MDIV_waiting, 0);

    // A viewer that is gone is reported on standard error.
    const pid_t gone = fork();
    // _exit leaves the child at once, without running the parent's exit handlers or flushing its
    // copied output buffers.
    if (gone == 0) _exit(0);
    // Without waiting, the ended child would remain as a zombie that can still be signalled, and
    // the error would not occur.
    waitpid(gone, nullptr, 0);
    ZELV_env.frontEndPid = gone;
    testing::internal::CaptureStderr();
    // A failed signal does not fail the report: the result is true and the file holds the new
    // line.
    EXPECT_TRUE(a->send_dbg_info('S', "f.kx", 2, "f", 0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't connect to frontend. (No updates)\n");
    EXPECT_EQ(fileText(sw->stop_file_name()), "S f.kx 2 f\n");
}

}  // namespace
