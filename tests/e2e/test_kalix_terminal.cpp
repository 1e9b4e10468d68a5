// The kalix program at a terminal and on pipes: prompts, syntax errors,
// continuation lines, interrupts of the line being typed and between
// commands, the history's prefix search, and the end of the session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../support/kalix_pipe.h"
#include "../support/pty_mode.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kLib = std::string(KALIX_E2E_DIR) + "/../../lib";

struct Outcome {
    int status = -1;  // exit status, 128 + signal, -1 when it had to be stopped
    std::string out;
};

long msLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? static_cast<long>(left.count()) : 0;
}

// What the kernel tells of a process that did not end: its state, signal
// masks and the call it waits in, for the failure message.
std::string processState(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/";
    std::string state;
    std::ifstream status(dir + "status");
    for (std::string line; std::getline(status, line);)
        for (const char* key : {"State:", "SigPnd:", "ShdPnd:", "SigBlk:", "SigIgn:", "SigCgt:"})
            if (line.rfind(key, 0) == 0) state += line + "\n";
    for (const char* file : {"wchan", "syscall"}) {
        std::ifstream in(dir + file);
        std::string text;
        std::getline(in, text);
        state += std::string(file) + ": " + text + "\n";
    }
    return state;
}

int waitFor(pid_t pid, Clock::time_point end, std::string* state = nullptr) {
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0) return -1;
        if (msLeft(end) == 0) {
            if (state) *state = processState(pid);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(10000);
    }
}

[[noreturn]] void execKalix() {
    const std::string lib = kLib;
    execl(KALIX_BIN, KALIX_BIN, "-l", lib.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// kalix with input on a pipe and no controlling terminal at all (as in CI).
Outcome runPiped(const std::string& input) {
    Outcome o;
    int to = -1, from = -1;
    const std::string lib = kLib;
    const pid_t pid = kxStartPiped(KALIX_BIN, lib.c_str(), &to, &from);
    if (pid < 0) return o;
    if (!input.empty() && write(to, input.data(), input.size()) < 0) o.out = "<write failed>";
    close(to);
    const auto end = Clock::now() + std::chrono::seconds(30);
    char buf[4096];
    for (;;) {
        pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(msLeft(end))) <= 0) break;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) break;
        o.out.append(buf, static_cast<size_t>(n));
    }
    close(from);
    o.status = waitFor(pid, Clock::now() + std::chrono::seconds(10));
    return o;
}

// One step at the terminal: keys, then the text to wait for (looked for
// after the text awaited before; empty: a short pause).
struct Step {
    std::string keys;
    std::string expect;
};

// Typed and erased again: once its echo is back, the line editor is
// waiting for keys (an interrupt before that would not reach it).
const Step kEditorReady = {"x\x15", "x\b \b"};

// A first Ctrl-C at an empty prompt only shows the hint.
const Step kQuitHint = {"\x03", "User interrupt: press Ctrl-C again within a second to quit\r\n>> "};

// kalix on a pseudo-terminal, typed at step by step.
class Terminal {
public:
    Terminal() {
        struct winsize ws = {24, 80, 0, 0};
        struct termios mode = kxterm::betweenLinesMode();
        mode.c_cc[VSUSP] = 26;
        pid_ = forkpty(&master_, nullptr, &mode, &ws);
        if (pid_ == 0) execKalix();
    }
    ~Terminal() {
        if (master_ >= 0) close(master_);
        if (pid_ > 0 && status_ == kRunning) waitFor(pid_, Clock::now());
    }

    // False when the text did not come within the time limit.
    bool step(const Step& s) {
        if (!s.keys.empty() && write(master_, s.keys.data(), s.keys.size()) < 0) return false;
        if (s.expect.empty()) {
            collect(Clock::now() + std::chrono::milliseconds(200), [] { return false; });
            return true;
        }
        size_t at = std::string::npos;
        collect(Clock::now() + std::chrono::seconds(20), [&] {
            at = screen_.find(s.expect, seen_);
            return at != std::string::npos;
        });
        if (at == std::string::npos) return false;
        seen_ = at + s.expect.size();
        return true;
    }

    // Waits for the end of the program; its exit status.
    int finish() {
        collect(Clock::now() + std::chrono::seconds(20), [] { return false; });
        status_ = waitFor(pid_, Clock::now() + std::chrono::seconds(10), &stuck_);
        return status_;
    }

    const std::string& screen() const { return screen_; }
    // The state of a program that had to be stopped.
    const std::string& stuck() const { return stuck_; }

private:
    static constexpr int kRunning = -2;

    template <class Done>
    void collect(Clock::time_point end, Done done) {
        char buf[4096];
        while (!done() && master_ >= 0) {
            pollfd p = {master_, POLLIN, 0};
            const int r = poll(&p, 1, static_cast<int>(std::min(msLeft(end), 50L)));
            if (r > 0) {
                const ssize_t n = read(master_, buf, sizeof buf);
                if (n <= 0) {
                    close(master_);
                    master_ = -1;
                    break;
                }
                screen_.append(buf, static_cast<size_t>(n));
            }
            if (msLeft(end) == 0) break;
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int status_ = kRunning;
    std::string screen_;
    std::string stuck_;
    size_t seen_ = 0;
};

// Plays the steps in order; fails at the first whose text does not come.
::testing::AssertionResult play(Terminal& t, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i)
        if (!t.step(steps[i]))
            return ::testing::AssertionFailure() << "step " << i << " waited in vain for \""
                                                 << steps[i].expect << "\":\n"
                                                 << t.screen();
    return ::testing::AssertionSuccess();
}

// The first prompt of a session.
const Step kPrompt = {"", ">> "};

// Two Ctrl-C at an empty prompt, the second within a second: the session
// ends, and normally.
::testing::AssertionResult quit(Terminal& t) {
    const ::testing::AssertionResult played =
        play(t, {kEditorReady, kQuitHint, kEditorReady, {"\x03", ""}});
    if (!played) return played;
    const int status = t.finish();
    if (status != 0)
        return ::testing::AssertionFailure() << "exit status " << status << ":\n"
                                             << t.screen() << "\n"
                                             << t.stuck();
    return ::testing::AssertionSuccess();
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Pretty results are centred: a line holding just the value.
bool hasResultLine(const std::string& out, const std::string& value) {
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        const size_t b = line.find_first_not_of(' ');
        if (b != std::string::npos && line.substr(b) == value) return true;
        at = end + 1;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Pipes
// ---------------------------------------------------------------------------
TEST(KalixPiped, EndOfInputEndsTheSessionNormally) {
    const Outcome o = runPiped("");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("Kalix Pro"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(">> "), std::string::npos) << o.out;
}

TEST(KalixPiped, EachSyntaxErrorGivesOneMessageAndTheSessionGoesOn) {
    const Outcome o = runPiped("1 + ;\n)\n");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(count(o.out, "Error:"), 2u) << o.out;
    EXPECT_NE(o.out.find(">> 1 + ;\nError: 'expression' expected"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(">> )\nError:"), std::string::npos) << o.out;
}

// Before: the unfinished statement was dropped without a word.
TEST(KalixPiped, AnIncompleteStatementAsksForMoreAndIsReportedWhenTheInputEnds) {
    const Outcome o = runPiped("(1 +\n");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find(">> (1 +\n&> \nError: 'expression' expected"), std::string::npos) << o.out;
    EXPECT_EQ(count(o.out, "Error:"), 1u) << o.out;
}

// Before: a last line without its newline was never run.
TEST(KalixPiped, TheLastLineRunsWithoutANewline) {
    const Outcome o = runPiped("x := 20:\nx + 1;");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_TRUE(hasResultLine(o.out, "21")) << o.out;
}

TEST(KalixPiped, ComputesAndPrintsResults) {
    const Outcome o = runPiped("a := 3: a^2;\n1 + 2;\nx := 2: x^10;\n");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_TRUE(hasResultLine(o.out, "9")) << o.out;
    EXPECT_TRUE(hasResultLine(o.out, "3")) << o.out;
    EXPECT_TRUE(hasResultLine(o.out, "1024")) << o.out;
}

// Before: the time limit was looked at only between library calls, and
// this one runs for minutes.
TEST(KalixPiped, TheTimeLimitEndsALongLibraryCall) {
    const Outcome o = runPiped("_pref(Maxtime = 1): ifactor(nextprime(10^100)*nextprime(10^101));\n1 + 1;\n");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("Error: Watchdog reset [watchdog-time]"), std::string::npos) << o.out;
    EXPECT_TRUE(hasResultLine(o.out, "2")) << o.out;
}

// A script with help pages between its statements, the pages from a
// fixture folder; PAGER would swallow the rest of the script if it ran
// (more of it than the kernel's input buffer holds).
const std::string kHelpDir = std::string(KALIX_E2E_DIR) + "/../fixtures/ttyhelp";
std::string helpScript() {
    std::string script = "x := 11;\nhelp(\"igcd\");\n";
    for (int i = 0; i < 1000; ++i) script += "w := 1:\n";
    return script + "y := 22;\nprint(33): help(\"abs\"); 44;\n?sin\nz := 55;\n";
}

// Every statement ran, in order, each page in its place; no pager header
// and no path; on a pipe no escape code either (a terminal shows them as
// bold text).
void expectPagesInPlace(const std::string& out, bool plain) {
    const std::vector<std::string> inOrder = {
        "11", "The greatest common divisor of integers.", "22", "33",
        "The absolute value of a number.", "44", "The sine function.", "55"};
    size_t at = 0;
    for (const std::string& text : inOrder) {
        const size_t found = out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" in order:\n" << out;
        at = found + text.size();
    }
    EXPECT_EQ(out.find("::::::"), std::string::npos) << out;
    EXPECT_EQ(out.find("ttyhelp"), std::string::npos) << out;
    if (plain) {
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    }
}

// Before: the pager ran on the kernel's own input and printed the rest of
// the script instead of the kernel running it.
TEST(KalixPiped, HelpPagesAreWrittenInPlaceAndTheScriptGoesOn) {
    for (const char* pager : {"PAGER=cat -", "PAGER="}) {
        SCOPED_TRACE(pager);
        int to = -1, from = -1;
        const pid_t pid = kxStartPipedArgs(KALIX_BIN, {"-l", kLib, "-h", kHelpDir}, &to, &from,
                                           {pager});
        ASSERT_GE(pid, 0);
        const std::string script = helpScript();
        ASSERT_EQ(write(to, script.data(), script.size()), static_cast<ssize_t>(script.size()));
        close(to);
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p = {from, POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0) break;
            const ssize_t n = read(from, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        close(from);
        EXPECT_EQ(waitFor(pid, Clock::now() + std::chrono::seconds(10)), 0) << out;
        expectPagesInPlace(out, true);
    }
}

// The script on a pipe, the output on a terminal (./run.sh < file): the
// pager would have the script as its input, so there is none either.
TEST(KalixPiped, ScriptOnAPipeWithOutputOnATerminalHasNoPager) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    int master = -1;
    struct winsize ws = {24, 80, 0, 0};
    struct termios mode = kxterm::betweenLinesMode();
    const pid_t pid = forkpty(&master, nullptr, &mode, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        setenv("PAGER", "cat -", 1);
        const std::string lib = kLib, help = kHelpDir;
        execl(KALIX_BIN, KALIX_BIN, "-l", lib.c_str(), "-h", help.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    const std::string script = helpScript();
    ASSERT_EQ(write(in[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(in[1]);
    std::string out;
    char buf[4096];
    const auto end = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(msLeft(end))) <= 0) break;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(master);
    EXPECT_EQ(waitFor(pid, Clock::now() + std::chrono::seconds(10)), 0) << out;
    expectPagesInPlace(out, false);
}

// ---------------------------------------------------------------------------
// The terminal
// ---------------------------------------------------------------------------
TEST(KalixTerminal, TwoCtrlCOnAnEmptyPromptEndTheSession) {
    Terminal t;
    ASSERT_TRUE(play(t, {kPrompt}));
    ASSERT_TRUE(quit(t));
}

TEST(KalixTerminal, SyntaxErrorsContinuationsAndDiscardedLines) {
    Terminal t;
    ASSERT_TRUE(play(t, {kPrompt,
                         {"1 + ;\r", "Error: 'expression' expected"},
                         kPrompt,
                         {"x", "x"},
                         {"\x03", "\r\nUser interrupt: input discarded\r\n>> "},
                         {"(1 +\r", "&> "},
                         kEditorReady,
                         {"\x03", "\r\nUser interrupt: input discarded\r\n>> "}}));
    ASSERT_TRUE(quit(t));
    EXPECT_EQ(count(t.screen(), "Error:"), 1u) << t.screen();
}

TEST(KalixTerminal, CtrlPRecallsTheLastLineWithTheTypedPrefix) {
    Terminal t;
    ASSERT_TRUE(play(t, {kPrompt,
                         {"1 + ;\r", ">> "},
                         {"(2 +\r", "&> "},
                         kEditorReady,
                         {"\x03", ">> "},
                         // "1" and Ctrl-P: the newest line starting with "1" comes back whole.
                         {"1\x10", " + ;"},
                         {"\r", "Error: 'expression' expected"},
                         kPrompt}));
    ASSERT_TRUE(quit(t));
    EXPECT_EQ(count(t.screen(), "Error: 'expression' expected"), 2u) << t.screen();
}

// Before: the first Ctrl-C at an empty prompt ended the session at once.
TEST(KalixTerminal, OneCtrlCOnAnEmptyPromptOnlyShowsTheHint) {
    Terminal t;
    ASSERT_TRUE(play(t, {kPrompt, kEditorReady, kQuitHint}));
    // More than a second later a Ctrl-C is a first one again.
    usleep(1200000);
    ASSERT_TRUE(play(t, {kEditorReady, kQuitHint, {"1 + 1;\r", "2\r\n>> "}}));
    ASSERT_TRUE(quit(t));
}

// Before: a second Ctrl-C that came while no line was being read opened
// the menu, and after "c" the kernel never read again (or, caught by the
// line editor, ended the session). Either way the session goes on now.
TEST(KalixTerminal, QuickSecondCtrlCAfterAContinuationKeepsTheSession) {
    for (int pause : {0, 1, 3, 10}) {
        Terminal t;
        ASSERT_TRUE(play(t, {kPrompt, {"x := [1,\r", "&> "}, kEditorReady, {"\x03", ""}}));
        usleep(static_cast<useconds_t>(pause) * 1000);
        ASSERT_TRUE(t.step({"\x03", ""})) << t.screen();
        usleep(300000);
        ASSERT_TRUE(t.step({"\x15" "1 + 1;\r", "2\r\n>> "})) << pause << " ms:\n" << t.screen();
        EXPECT_EQ(t.screen().find("(a)bort"), std::string::npos) << t.screen();
    }
}

// Before: the menu came only when the library call ended by itself, after
// minutes. "c" lets the call go on; the next Ctrl-C reaches it as well.
TEST(KalixTerminal, CtrlCReachesALongLibraryCall) {
    const std::string menu = "User interrupt:\r\n\t(a)bort\r\n\t(c)ontinue\r\n\t(q)uit\r\n?";
    Terminal t;
    ASSERT_TRUE(play(t, {kPrompt,
                         {"ifactor(nextprime(10^100)*nextprime(10^101));\r", ""},
                         {"\x03", menu},
                         {"c", "c\r\n"},
                         {"", ""},
                         {"\x03", menu},
                         {"a", "Error: Computation aborted\r\n>> "},
                         {"1 + 1;\r", "2\r\n>> "}}));
}

// Needs while loops: an interrupt during a computation opens the menu.
TEST(KalixTerminal, InterruptMenuAbortsAComputation) {
    Terminal t;
    ASSERT_TRUE(play(t, {kPrompt,
                         {"while TRUE do 1 end_while;\r", ""},
                         {"\x03", "User interrupt:\r\n\t(a)bort\r\n\t(c)ontinue\r\n\t(q)uit\r\n?"},
                         {"a", "Error: Computation aborted"},
                         kPrompt}));
    ASSERT_TRUE(quit(t));
}

// Before: keys typed ahead answered the menu. Here "c" comes right behind
// the Ctrl-C, and "q" was read ahead with the command's line; only the
// "a" typed at the menu's "?" counts.
TEST(KalixTerminal, KeysTypedBeforeTheMenuDoNotAnswerIt) {
    const std::string menu = "User interrupt:\r\n\t(a)bort\r\n\t(c)ontinue\r\n\t(q)uit\r\n?";
    Terminal t;
    ASSERT_TRUE(play(t, {kPrompt,
                         {"while TRUE do 1 end_while;\rq", ""},
                         {"\x03" "c", menu},
                         {"a", "Error: Computation aborted\r\n>> "},
                         {"1 + 1;\r", "2\r\n>> "}}));
    EXPECT_EQ(count(t.screen(), "?"), 1u) << t.screen();
    ASSERT_TRUE(quit(t));
}

// Before: the empty line left by an interrupt at the debugger's prompt
// repeated the last command (here a step).
TEST(KalixTerminal, CtrlCAtTheDebuggerPromptRunsNoCommand) {
    Terminal t;
    ASSERT_TRUE(play(
        t, {kPrompt,
            {"f := proc(x) begin x := x + 1; x := x + 2; x^2 end_proc:\r", ">> "},
            {"debug(f(0));\r", "wdz>"},
            {"n\r", "5\tin /tmp/debug0."},
            {"", "wdz>"},
            {"p x", "p x"},
            {"\x03", "\r\nUser interrupt: input discarded\r\nwdz>"},
            kEditorReady,
            {"\x03", "User interrupt: press Ctrl-C again within a second to quit\r\nwdz>"},
            {"w\r", "#0 in f($1=1) at /tmp/debug0."},
            {"", ":5\r\nwdz>"},
            {"c\r", "Execution completed.\r\n"},
            {"", "9\r\n>> "}}));
    // Ended by quitting, the kernel removes its debugger source file; a
    // killed one would leave it in /tmp.
    const size_t at = t.screen().find("/tmp/debug0.");
    ASSERT_NE(at, std::string::npos);
    const size_t end = t.screen().find_first_not_of("0123456789", at + 12);
    const std::string source = t.screen().substr(at, end - at);
    ASSERT_TRUE(quit(t));
    EXPECT_NE(access(source.c_str(), F_OK), 0) << source << " still there";
}

}  // namespace
