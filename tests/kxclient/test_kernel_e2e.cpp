// The front end's client against the real kernel, started as the notebook
// starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/mt_udsprocess.h"
#include "kernel_session.h"

namespace {

// Answers the init request and notes the quit.
class NotebookHandler : public LibraryHandler {
public:
    void on_quit() override {
        RecordingHandler::on_quit();
        quit = true;
    }
    bool quit = false;
};

long const kNotebookFeatures = MT_COMPLETE_COMMANDS | MT_CAN_PLOT | MT_CAN_INPUT |
                               MT_CAN_TEXTINPUT | MT_CAN_HELP | MT_CAN_HELP_DVI |
                               MT_CAN_BROWSE_HELP | MT_CAN_EXEC_SYSTEM | MT_CAN_TYPESETTING;

// Reads replies for ms milliseconds.
void pump_for(MTudsKernel* k, int ms) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pump_until(k, [&] { return std::chrono::steady_clock::now() > end; });
}

bool exists(std::string const& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

MTudsKernel* start(NotebookHandler& h) {
    MTudsKernel* k = nullptr;
    if (!MTudsKernel::new_kernel(KALIX_BIN, &h, &k, nullptr)) return nullptr;
    EXPECT_TRUE(k->send_new_client("", "", 2, 2, 4, kNotebookFeatures));
    EXPECT_TRUE(pump_until(k, [&] { return has_event(h, "ready"); })) << ::testing::PrintToString(h.events);
    return k;
}

// Sends text as command cid, its result asked for in format (null: the
// session's).
bool send_text(MTudsKernel* k, long cid, std::string text, char const* format = nullptr) {
    MTbufferStream s(reinterpret_cast<unsigned char*>(&text[0]), unsigned(text.size() + 1));
    MTmemoryData d("_lan", MTformat::Text, &s);
    return k->send_cmd(reinterpret_cast<void*>(cid), &d, 0, format);
}

// The outputs of command cid, until its finished.
std::vector<std::string> run(MTudsKernel* k, NotebookHandler& h, long cid, std::string const& text) {
    h.events.clear();
    EXPECT_TRUE(send_text(k, cid, text));
    std::string const fin = "finished " + std::to_string(cid);
    EXPECT_TRUE(pump_until(k, [&] { return has_event(h, fin); })) << text;
    return h.events;
}

}  // namespace

TEST(KernelEndToEnd, StartComputeStopAndQuit) {
    NotebookHandler h;
    MTudsKernel* k = start(h);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->get_client_id(), 1);
    EXPECT_EQ(h.events.front(), "init_wanted");
    std::string const listen = k->get_listen_path();
    EXPECT_TRUE(exists(listen));

    // 1+1 in pretty print: a line feed, 37 blanks, 2.
    std::vector<std::string> ev = run(k, h, 812, "1+1;");
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back(), "finished 812");
    EXPECT_TRUE(has_event(h, "output 812 _res _txt/0/\n" + std::string(37, ' ') + "2"))
        << ::testing::PrintToString(ev);

    // A stop ends an endless loop; the next command is served.
    h.events.clear();
    ASSERT_TRUE(send_text(k, 5, "while TRUE do 1 end_while;"));
    pump_for(k, 300);
    ASSERT_TRUE(k->send_stop());
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "finished 5"); }));
    bool aborted = false;
    for (std::string const& e : h.events)
        aborted = aborted || (e.find("output 5 _err") == 0 && e.find("Error: Computation aborted") != std::string::npos);
    EXPECT_TRUE(aborted) << ::testing::PrintToString(h.events);
    run(k, h, 6, "2+3;");
    EXPECT_TRUE(has_event(h, "output 6 _res _txt/0/\n" + std::string(37, ' ') + "5"))
        << ::testing::PrintToString(h.events);

    // Leaving sends quit; the socket files go.
    delete k;
    EXPECT_FALSE(exists(listen));
    EXPECT_FALSE(exists(listen.substr(0, listen.rfind('/'))));
}

namespace {

// Connects to the kernel from a socket file of the given mode and age;
// true when the kernel closed the connection without a word.
bool refused(std::string const& kernel_path, mode_t mode, int age_seconds) {
    char tmpl[] = "/tmp/kxpeer-XXXXXX";
    std::string const dir = mkdtemp(tmpl);
    std::string const own = dir + "/p";
    int const s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, own.c_str());
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    chmod(own.c_str(), mode);
    if (age_seconds) {
        timespec old[2];
        clock_gettime(CLOCK_REALTIME, &old[0]);
        old[0].tv_sec -= age_seconds;
        old[1] = old[0];
        utimensat(AT_FDCWD, own.c_str(), old, AT_SYMLINK_NOFOLLOW);
    }
    sockaddr_un k{};
    k.sun_family = AF_UNIX;
    std::strcpy(k.sun_path, kernel_path.c_str());
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&k), sizeof k), 0);
    char const hello[] = R"(<newclient name ="intruder" frame="" longfmt="text" floatfmt="text" coding="ident " features=""/>)";
    send(s, hello, sizeof hello - 1, MSG_NOSIGNAL);
    pollfd p{s, POLLIN, 0};
    char buf[64];
    // Closed: end of file, or a reset as the kernel never read our bytes.
    bool const closed = poll(&p, 1, 5000) > 0 && read(s, buf, sizeof buf) <= 0;
    close(s);
    unlink(own.c_str());
    rmdir(dir.c_str());
    return closed;
}

std::string read_file(std::string const& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

TEST(KernelEndToEnd, RefusesPeersWithOpenOrOldSocketFiles) {
    // The kernel's standard error goes to a file.
    char log_tmpl[] = "/tmp/kxlog-XXXXXX";
    int const log = mkstemp(log_tmpl);
    int const saved = dup(2);
    dup2(log, 2);
    NotebookHandler h;
    MTudsKernel* k = start(h);
    dup2(saved, 2);
    close(saved);
    close(log);
    ASSERT_NE(k, nullptr);
    std::string const listen = k->get_listen_path();

    EXPECT_TRUE(refused(listen, 0600, 0));
    EXPECT_TRUE(refused(listen, 0700, 120));
    pump_for(k, 200);
    std::string const err = read_file(log_tmpl);
    EXPECT_NE(err.find("kernel com error: stat.st_mode [0]\n"), std::string::npos) << err;
    EXPECT_NE(err.find("kernel com error: stat.st_[acm]time [0]\n"), std::string::npos) << err;
    // Nobody else became a client; the notebook is served as before.
    run(k, h, 1, "1+1;");
    EXPECT_TRUE(has_event(h, "output 1 _res _txt/0/\n" + std::string(37, ' ') + "2"))
        << ::testing::PrintToString(h.events);
    delete k;
    unlink(log_tmpl);
}

TEST(KernelEndToEnd, SettingsStatusFormatsAndMcodeCommands) {
    NotebookHandler h;
    MTudsKernel* k = start(h);
    ASSERT_NE(k, nullptr);
    // The first activation offered the result formats.
    EXPECT_TRUE(has_event(h, "selformat _res _txt/0")) << ::testing::PrintToString(h.events);

    // Settings are answered with the value in force; a width of 0 is dropped.
    // They queue behind a running command; the status request is an event,
    // answered before them.
    h.events.clear();
    ASSERT_TRUE(send_text(k, 20, "for i from 1 to 10^6 do end_for:"));
    ASSERT_TRUE(k->send_textwidth(0));
    ASSERT_TRUE(k->send_textwidth(60));
    ASSERT_TRUE(k->send_pretty_print(false));
    ASSERT_TRUE(k->send_status_wanted());
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "finished 20") && has_event(h, "prettyprint"); }));
    std::vector<std::string> settings;
    for (std::string const& e : h.events)
        if (e.rfind("status", 0) == 0 || e.rfind("textwidth", 0) == 0 || e.rfind("prettyprint", 0) == 0)
            settings.push_back(e);
    ASSERT_EQ(settings.size(), 3u) << ::testing::PrintToString(h.events);
    EXPECT_EQ(settings[0].compare(0, 7, "status "), 0);
    EXPECT_NE(settings[0], "status 0 0 0");
    EXPECT_EQ(settings[1], "textwidth 60");
    EXPECT_EQ(settings[2], "prettyprint 0");
    // prettyprint without a value switches it on.
    char const raw[] = R"(<prettyprint cl="1"/>)";
    ASSERT_EQ(write(k->get_client_fd(), raw, sizeof raw - 1), ssize_t(sizeof raw - 1));
    h.events.clear();
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "prettyprint"); }));
    EXPECT_EQ(h.events[0], "prettyprint 1");
    ASSERT_TRUE(k->send_pretty_print(false));
    pump_until(k, [&] { return has_event(h, "prettyprint 0"); });

    // With pretty printing off, results announce no change; a command that
    // changes it announces the new setting once.
    std::vector<std::string> const plain = run(k, h, 11, "1; 2; 3:");
    EXPECT_FALSE(has_event(h, "prettyprint")) << ::testing::PrintToString(plain);
    std::vector<std::string> const changed = run(k, h, 12, "PRETTYPRINT := TRUE: 4; 5;");
    EXPECT_EQ(std::count(changed.begin(), changed.end(), "prettyprint 1"), 1)
        << ::testing::PrintToString(changed);
    EXPECT_FALSE(has_event(h, "prettyprint 0")) << ::testing::PrintToString(changed);
    ASSERT_TRUE(k->send_pretty_print(false));
    pump_until(k, [&] { return has_event(h, "prettyprint 0"); });

    // A result format that does not exist.
    h.events.clear();
    ASSERT_TRUE(send_text(k, 3, "1;", "_bad"));
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "finished 3"); }));
    EXPECT_TRUE(has_event(h, "output 3 _err _txt/0/Unknown result output format."))
        << ::testing::PrintToString(h.events);

    // A result as an expression tree, sent back as an mcode command.
    h.events.clear();
    h.payloads.clear();
    ASSERT_TRUE(send_text(k, 4, "hold(20+22);", "_tre"));
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "finished 4"); }));
    ASSERT_TRUE(has_event(h, "output 4 _res _tre/1/")) << ::testing::PrintToString(h.events);
    std::string tree = h.payloads.at(0);
    ASSERT_FALSE(tree.empty());
    h.events.clear();
    MTbufferStream ts(reinterpret_cast<unsigned char*>(&tree[0]), unsigned(tree.size()));
    MTmemoryData td("_tre", MTformat::Mcode, &ts);
    ASSERT_TRUE(k->send_cmd(reinterpret_cast<void*>(9L), &td, 0, nullptr));
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "finished 9"); }));
    EXPECT_TRUE(has_event(h, "output 9 _res _txt/0/42")) << ::testing::PrintToString(h.events);
    // An mcode command that does not parse finishes without output.
    h.events.clear();
    unsigned char junk[] = {1, 2, 3};
    MTbufferStream js(junk, sizeof junk);
    MTmemoryData jd("_tre", MTformat::Mcode, &js);
    ASSERT_TRUE(k->send_cmd(reinterpret_cast<void*>(10L), &jd, 0, nullptr));
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "finished 10"); }));
    EXPECT_EQ(h.events, std::vector<std::string>{"finished 10"});
    delete k;
}

// TEXTWIDTH set in a command is announced once; an error that undoes the
// change announces the width restored.
TEST(KernelEndToEnd, TextwidthChangesAreAnnounced) {
    NotebookHandler h;
    MTudsKernel* k = start(h);
    ASSERT_NE(k, nullptr);
    auto widths = [](std::vector<std::string> const& events) {
        std::vector<std::string> found;
        for (std::string const& e : events)
            if (e.rfind("textwidth", 0) == 0) found.push_back(e);
        return found;
    };
    std::vector<std::string> const set = run(k, h, 1, "TEXTWIDTH := 50: 1;");
    EXPECT_EQ(widths(set), std::vector<std::string>{"textwidth 50"}) << ::testing::PrintToString(set);
    std::vector<std::string> const undone = run(k, h, 2, "TEXTWIDTH := 40: error(\"no\");");
    ASSERT_FALSE(widths(undone).empty()) << ::testing::PrintToString(undone);
    EXPECT_EQ(widths(undone).front(), "textwidth 40") << ::testing::PrintToString(undone);
    EXPECT_EQ(widths(undone).back(), "textwidth 50") << ::testing::PrintToString(undone);
    std::vector<std::string> const refused = run(k, h, 3, "TEXTWIDTH := 3;");
    // A refused width changes nothing, so nothing is announced.
    EXPECT_TRUE(widths(refused).empty()) << ::testing::PrintToString(refused);
    EXPECT_FALSE(has_event(h, "textwidth 3")) << ::testing::PrintToString(refused);
    std::vector<std::string> const unchanged = run(k, h, 4, "2;");
    EXPECT_TRUE(widths(unchanged).empty()) << ::testing::PrintToString(unchanged);
    delete k;
}

TEST(KernelEndToEnd, ClientIdsBelongToTheirConnection) {
    NotebookHandler h1, h2, h3;
    MTudsKernel* k1 = start(h1);
    ASSERT_NE(k1, nullptr);
    std::string const listen = k1->get_listen_path();
    // A second client on the same connection gets the next id and ready.
    MTudsKernel* k2 = nullptr;
    char* name = k1->get_name();
    ASSERT_TRUE(MTudsKernel::get_kernel(nullptr, &h2, &k2, name, false));
    std::free(name);
    ASSERT_TRUE(k2->send_new_client("second", "", 2, 2, 4, 0));
    ASSERT_TRUE(pump_until(k1, [&] { return has_event(h2, "ready"); }));
    EXPECT_EQ(k2->get_client_id(), 2);
    EXPECT_FALSE(has_event(h2, "init_wanted"));

    // Another connection may not speak for client 1.
    MTudsKernel* k3 = nullptr;
    ASSERT_TRUE(MTudsKernel::connect_kernel(listen.c_str(), &h3, &k3, "other"));
    char const forged[] = R"(<cmd cl="1" cid="77"><text format="_lan">1+1;</text></cmd>)";
    ASSERT_EQ(write(k3->get_client_fd(), forged, sizeof forged - 1), ssize_t(sizeof forged - 1));
    // Bytes that are no XML close that connection only.
    char const garbage[] = "<<>>";
    ASSERT_EQ(write(k3->get_client_fd(), garbage, sizeof garbage - 1), ssize_t(sizeof garbage - 1));
    ASSERT_TRUE(pump_until(k3, [&] { return k3->get_client_fd() < 0; }));
    run(k1, h1, 78, "1+2;");
    EXPECT_FALSE(has_event(h1, "output 77")) << ::testing::PrintToString(h1.events);
    EXPECT_FALSE(has_event(h1, "finished 77"));
    delete k3;
    delete k2;
    delete k1;
}

namespace {

// A notebook that takes callbacks: it answers each with the next prepared
// answer (error flag and mcode bytes; no bytes: no payload).
class CallbackHandler : public NotebookHandler {
public:
    struct Answer {
        bool error;
        std::string mcode;
        bool payload;
    };
    std::vector<Answer> answers;
    void on_callback(void* cid, MTmemoryStream* s) override {
        RecordingHandler::on_callback(cid, s);
        Answer a = answers.at(0);
        answers.erase(answers.begin());
        MTbufferStream bytes(reinterpret_cast<unsigned char*>(&a.mcode[0]),
                             unsigned(a.mcode.size()));
        kernel()->send_call_result(a.error, a.payload ? &bytes : nullptr);
    }
};

// The mcode form of a value, as the kernel writes it.
std::string mcode_of(MTudsKernel* k, RecordingHandler& h, std::string text) {
    h.events.clear();
    h.payloads.clear();
    EXPECT_TRUE(send_text(k, 100, text, "_tre"));
    EXPECT_TRUE(pump_until(k, [&] { return has_event(h, "finished 100"); }));
    return h.payloads.empty() ? std::string() : h.payloads[0];
}

}  // namespace

TEST(KernelEndToEnd, ClientCallAndPlotFileMessages) {
    CallbackHandler h;
    MTudsKernel* k = nullptr;
    ASSERT_TRUE(MTudsKernel::new_kernel(KALIX_BIN, &h, &k, nullptr));
    ASSERT_TRUE(k->send_new_client("", "", 2, 2, 4, kNotebookFeatures | MT_CAN_CALLBACK));
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "ready"); }));
    ASSERT_TRUE(k->send_pretty_print(false));

    std::string const bad = mcode_of(k, h, "\"bad\";");
    std::string const answer = mcode_of(k, h, "42;");
    ASSERT_FALSE(bad.empty());
    h.answers = {{false, answer, true}, {true, bad, true}, {true, "", false}, {false, "", true}};
    struct Case {
        char const* input;
        char const* output;
    };
    Case const cases[] = {
        {"clientCall(clientObject(), \"f\", x);", "42\n"},
        {"clientCall(clientObject(), \"f\");", "Error: bad [clientCall]\n"},
        // No result: a failed call, not an endless wait.
        {"clientCall(clientObject(), \"f\");", "Error: Unknown error [clientCall]\n"},
        // An empty result is NULL.
        {"[clientCall(clientObject(), \"f\")];", "[]\n"},
    };
    long cid = 200;
    for (Case const& c : cases) {
        run(k, h, ++cid, c.input);
        std::string out;
        for (std::string const& e : h.events)
            if (e.compare(0, 7, "output ") == 0) out += e.substr(e.find("_txt/0/") + 7);
        EXPECT_EQ(out, c.output) << c.input << " " << ::testing::PrintToString(h.events);
        EXPECT_TRUE(has_event(h, "callback " + std::to_string(cid))) << c.input;
    }

    run(k, h, 300, "clientMessage(clientObject(), \"plot_result_file\", \"/tmp/p.xvz\");");
    EXPECT_TRUE(has_event(h, "plotfile 300 /tmp/p.xvz")) << ::testing::PrintToString(h.events);
    delete k;
}

TEST(KernelEndToEnd, WithoutAClientThereIsNoClientObject) {
    char script[] = "/tmp/kxclients-XXXXXX";
    int const fd = mkstemp(script);
    std::string const text = "print(clientObject()): print(clientObject(All)):\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    // Batch mode: "-b -" would drop the output, so it goes to a file.
    std::string const output = std::string(script) + ".out";
    std::string const command = std::string(KALIX_BIN) + " -b " + output + " -l " + KALIX_LIB +
                                " " + script + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    out += read_file(output);
    unlink(script);
    unlink(output.c_str());
    // Blanks aside: FAIL, then the empty list.
    std::string words;
    for (char ch : out)
        if (ch != ' ' && ch != '\n') words += ch;
    EXPECT_EQ(words, "FAIL[]") << out;
}

namespace {

// The live child processes of this process.
std::vector<pid_t> children() {
    std::vector<pid_t> pids;
    DIR* d = opendir("/proc");
    if (!d) return pids;
    while (dirent* e = readdir(d)) {
        pid_t const pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0) continue;
        std::string const stat = read_file("/proc/" + std::string(e->d_name) + "/stat");
        std::size_t const end = stat.rfind(')');
        char state = 0;
        long ppid = 0;
        if (end != std::string::npos &&
            std::sscanf(stat.c_str() + end + 1, " %c %ld", &state, &ppid) == 2 &&
            ppid == getpid() && state != 'Z')
            pids.push_back(pid);
    }
    closedir(d);
    return pids;
}

// Waits up to 20 s for the end of a child; true when it ended.
bool ends(pid_t pid, int& status) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    status = -1;
    for (;;) {
        pid_t const r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno == ECHILD) return true;  // collected elsewhere
        if (std::chrono::steady_clock::now() > end) return false;
        poll(nullptr, 0, 20);
    }
}

}  // namespace

TEST(KernelEndToEnd, EndsWhenItsFrontEndIsGone) {
    struct Case {
        char const* command;
        bool quit;  // the front end says quit before it closes (a window closed)
    };
    Case const cases[] = {
        {"for i from 1 to 10^7 do print(i) end_for:", false},
        {"for i from 1 to 10^7 do print(i) end_for:", true},
        {"[i $ i=1..10^6];", false},
        {"[i $ i=1..10^6];", true},
        {"for i from 1 to 10^9 do end_for:", false},
        {"while TRUE do print(1) end_while:", true},
        // A command that waits for the front end's answer.
        {"input(\"x\");", false},
        {"input(\"x\");", true},
    };
    for (Case const& c : cases) {
        // The kernel's standard output and error go to a file.
        char log_tmpl[] = "/tmp/kxgone-XXXXXX";
        int const log = mkstemp(log_tmpl);
        std::fflush(stdout);
        std::fflush(stderr);
        int const saved_out = dup(1);
        int const saved_err = dup(2);
        dup2(log, 1);
        dup2(log, 2);
        std::vector<pid_t> const before = children();
        NotebookHandler h;
        MTudsKernel* k = start(h);
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        close(saved_out);
        close(saved_err);
        close(log);
        ASSERT_NE(k, nullptr);
        pid_t kernel = -1;
        for (pid_t p : children())
            if (std::find(before.begin(), before.end(), p) == before.end()) kernel = p;
        ASSERT_GT(kernel, 0);
        std::string const listen = k->get_listen_path();

        ASSERT_TRUE(send_text(k, 7, c.command));
        pump_for(k, 500);
        if (c.quit) {
            delete k;
            k = nullptr;
        } else {
            // As when the front end is killed: the connection just ends.
            shutdown(k->get_client_fd(), SHUT_RDWR);
        }
        int status = 0;
        bool const ended = ends(kernel, status);
        if (!ended) {
            kill(kernel, SIGKILL);
            waitpid(kernel, &status, 0);
        }
        EXPECT_TRUE(ended) << c.command << (c.quit ? " (quit)" : " (killed)");
        // Its socket file went with it.
        EXPECT_FALSE(exists(listen)) << c.command;
        if (status != -1) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.command << " " << status;
        }
        delete k;
        EXPECT_FALSE(exists(listen)) << c.command;
        // Nothing of the command went to the kernel's own output.
        std::string const out = read_file(log_tmpl);
        EXPECT_LT(out.size(), 200u) << c.command << (c.quit ? " (quit)" : " (killed)") << "\n"
                                    << out.substr(0, 400);
        unlink(log_tmpl);
    }
}

TEST(KernelEndToEnd, ACommandWhoseFrontEndIsGoneEndsAndWritesToNoOtherClient) {
    for (bool quit : {false, true}) {
        NotebookHandler h1, h2;
        MTudsKernel* k1 = start(h1);
        ASSERT_NE(k1, nullptr);
        std::string const listen = k1->get_listen_path();
        MTudsKernel* k2 = nullptr;
        ASSERT_TRUE(MTudsKernel::connect_kernel(listen.c_str(), &h2, &k2, "other"));
        ASSERT_TRUE(k2->send_new_client("other", "", 2, 2, 4, 0));
        ASSERT_TRUE(pump_until(k2, [&] { return has_event(h2, "ready"); }));
        h2.events.clear();

        ASSERT_TRUE(send_text(k1, 7, "for i from 1 to 10^7 do print(i) end_for:"));
        pump_for(k1, 300);
        if (quit) {
            ASSERT_TRUE(k1->send_quit());
            shutdown(k1->get_client_fd(), SHUT_RDWR);
        } else {
            shutdown(k1->get_client_fd(), SHUT_RDWR);
        }
        // The other client is served at once and sees nothing of the loop.
        run(k2, h2, 9, "1+1;");
        EXPECT_EQ(h2.events, (std::vector<std::string>{
                                 "output 9 _res _txt/0/\n" + std::string(37, ' ') + "2\n",
                                 "finished 9"}))
            << (quit ? "quit: " : "gone: ") << ::testing::PrintToString(h2.events).substr(0, 400);
        delete k2;
        delete k1;
    }
}

// What a front end hears besides the replies it asked for: after a command
// that ends in an error, the settings once; after a width request, only the
// width, also for a width TEXTWIDTH refuses.
TEST(KernelEndToEnd, ErrorsAndWidthRequestsSendOnlyTheirReplies) {
    NotebookHandler h;
    MTudsKernel* k = start(h);
    ASSERT_NE(k, nullptr);
    std::vector<std::string> ev = run(k, h, 7, "1/0;");
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "prettyprint 1"), 1) << ::testing::PrintToString(ev);

    for (long width : {100L, 2000000L, 120L}) {
        h.events.clear();
        ASSERT_TRUE(k->send_textwidth(width));
        ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "textwidth"); }));
        pump_for(k, 200);
        std::string const taken = std::to_string(width == 2000000L ? 100L : width);
        EXPECT_EQ(h.events, std::vector<std::string>{"textwidth " + taken}) << width;
    }
    delete k;
}

// A quit from the only client ends the kernel at once, without waiting for
// another message or for the connection to close.
TEST(KernelEndToEnd, AQuitFromTheOnlyClientEndsTheKernelAtOnce) {
    NotebookHandler h;
    MTudsKernel* k = start(h);
    ASSERT_NE(k, nullptr);
    run(k, h, 1, "1;");
    h.events.clear();
    ASSERT_TRUE(k->send_quit());
    EXPECT_TRUE(pump_until(k, [&] { return h.quit; })) << ::testing::PrintToString(h.events);
}

TEST(KernelEndToEnd, APlotReachesTheNotebookAsAReadablePlotFile) {
    NotebookHandler h;
    MTudsKernel* k = start(h);
    ASSERT_NE(k, nullptr);
    run(k, h, 400, "plot(plot::Function2d(sin(x), x = 0..PI), plot::Point2d([1, 1/2])):");
    std::string file;
    for (std::string const& e : h.events)
        if (e.compare(0, 13, "plotfile 400 ") == 0) file = e.substr(13);
    ASSERT_FALSE(file.empty()) << ::testing::PrintToString(h.events);
    // The notebook shows the plot, and no word of where its file was.
    for (std::string const& e : h.events)
        EXPECT_EQ(e.find("plot written"), std::string::npos) << e;
    EXPECT_EQ(file.compare(0, 11, "/tmp/kalix."), 0) << file;
    EXPECT_EQ(file.substr(file.size() - 4), ".xpd") << file;
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    // The file lies in the session's own folder, "/tmp/kalix.<pid>.XXXXXX",
    // open to no one else.
    std::string const folder = file.substr(0, file.rfind('/'));
    ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    std::string const pid = folder.substr(11, folder.rfind('.') - 11);
    EXPECT_TRUE(!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos) << folder;
    EXPECT_EQ(folder.size() - folder.rfind('.'), 7u) << folder;
    FILE* f = std::fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr) << file;
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    std::remove(file.c_str());
    EXPECT_EQ(text.compare(0, 38, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), 0) << text;
    EXPECT_NE(text.find("<Obj2d Type=\"Function2d\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Pt2d Position=\"1.0 0.5\" PointsVisible=\"1\"></Pt2d>"), std::string::npos) << text;
    EXPECT_NE(text.find("</Canvas>"), std::string::npos) << text;
    // The folder, emptied by its client, goes when the kernel ends.
    h.events.clear();
    ASSERT_TRUE(k->send_quit());
    EXPECT_TRUE(pump_until(k, [&] { return h.quit; })) << ::testing::PrintToString(h.events);
    delete k;
    EXPECT_NE(lstat(folder.c_str(), &st), 0) << folder;
}

namespace {

// Answers the init request with the library folder among options that no
// front end may set.
class HostileInitHandler : public NotebookHandler {
public:
    void on_init_wanted() override {
        RecordingHandler::on_init_wanted();
        std::vector<std::string> words = {"-V", "-l", KALIX_LIB, "-Zq", "-b", "/tmp/kx-batch-out", "-r", "-X"};
        std::vector<char*> args;
        for (std::string& w : words) args.push_back(&w[0]);
        kernel()->send_init(unsigned(args.size()), args.data());
    }
};

// The descriptors of pid that are sockets opened non-blocking.
int nonBlockingSockets(pid_t pid) {
    std::string const dir = "/proc/" + std::to_string(pid) + "/fd";
    int count = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        char target[256] = {};
        if (readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1) <= 0) continue;
        if (std::strncmp(target, "socket:", 7) != 0) continue;
        std::string const info = read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + e->d_name);
        std::size_t const at = info.find("flags:");
        if (at != std::string::npos && (std::strtol(info.c_str() + at + 6, nullptr, 8) & O_NONBLOCK)) ++count;
    }
    closedir(d);
    return count;
}

}  // namespace

// Options that would end the kernel or change how it runs are dropped with
// a word to the front end; the rest apply and the kernel serves on. Its
// connections are non-blocking, so that a front end that stops reading
// cannot hold it in a write.
TEST(KernelEndToEnd, InitTakesOnlyOptionsAFrontEndMaySet) {
    std::vector<pid_t> const before = children();
    HostileInitHandler h;
    MTudsKernel* k = start(h);
    ASSERT_NE(k, nullptr);
    pid_t kernel = -1;
    for (pid_t p : children())
        if (std::find(before.begin(), before.end(), p) == before.end()) kernel = p;
    ASSERT_GT(kernel, 0);
    bool told = false;
    for (std::string const& e : h.events)
        told = told || e.find("not accepted from a front end: -V -Zq -b -r -X") != std::string::npos;
    std::vector<std::string> const ev = run(k, h, 3, "1+1;");
    for (std::string const& e : ev)
        told = told || e.find("not accepted from a front end: -V -Zq -b -r -X") != std::string::npos;
    EXPECT_TRUE(told) << ::testing::PrintToString(h.events);
    EXPECT_TRUE(has_event(h, "output 3 _res _txt/0/\n" + std::string(37, ' ') + "2"))
        << ::testing::PrintToString(h.events);
    EXPECT_GE(nonBlockingSockets(kernel), 1);
    delete k;
}
