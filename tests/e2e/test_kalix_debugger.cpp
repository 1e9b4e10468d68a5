// The debugger in a kalix session on pipes, driven line by line: what is
// typed at the "wdz>" prompt depends on what the debugger printed (the name
// of the temporary source file of the procedures), so each answer is read
// before the next line is sent.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>

#include "../support/kalix_pipe.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kLib = std::string(KALIX_E2E_DIR) + "/../../lib";

// A kalix process whose input and output are pipes.
class Session {
public:
    Session() { pid_ = kxStartPiped(KALIX_BIN, kLib.c_str(), &to_, &from_); }
    // The end of input ends the session (which removes its temporary
    // files); a session that does not end is killed.
    ~Session() {
        if (to_ >= 0) close(to_);
        if (pid_ > 0) {
            int status = 0;
            const auto end = Clock::now() + std::chrono::seconds(10);
            char buf[4096];
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (Clock::now() >= end) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                pollfd p = {from_, POLLIN, 0};
                if (poll(&p, 1, 50) > 0 && read(from_, buf, sizeof buf) <= 0) usleep(10000);
            }
        }
        if (from_ >= 0) close(from_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends the line and returns what was printed after its echo up to and
    // including the next prompt ("wdz>" or ">> "); "<timeout>" when none
    // came.
    std::string say(const std::string& line) {
        const std::string text = line + "\n";
        if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return "<write failed>";
        std::string got = untilPrompt();
        if (got.compare(0, text.size(), text) == 0) got.erase(0, text.size());
        return got;
    }

    std::string untilPrompt() {
        std::string got;
        const auto end = Clock::now() + std::chrono::seconds(20);
        char buf[4096];
        while (Clock::now() < end) {
            if (endsWith(got, "wdz>") || endsWith(got, "\n>> ")) return got;
            pollfd p = {from_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            const ssize_t n = read(from_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got + "<timeout>";
    }

private:
    static bool endsWith(const std::string& s, const std::string& e) {
        return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

std::string sourceFile(const std::string& stop) {
    std::smatch m;
    static const std::regex at("in (/tmp/debug0\\.[0-9]+)");
    return std::regex_search(stop, m, at) ? m[1].str() : std::string();
}

TEST(KalixDebugger, BreakpointsWithConditionsInASession) {
    Session s;
    s.untilPrompt();
    s.say("PRETTYPRINT := FALSE: TEXTWIDTH := 1000:");
    s.say("g := proc(y) begin y; [y, y] end_proc:");
    s.say("f := proc(x) local a; begin a := g(x); a; [a] end_proc:");
    const std::string stop = s.say("debug(f(1))");
    ASSERT_NE(stop.find("#0 in f($1=1)\n5\tin /tmp/debug0."), std::string::npos) << stop;
    const std::string src = sourceFile(stop);
    ASSERT_FALSE(src.empty());

    // g's second statement; f's statements after the call, one condition
    // true and one false; g's end with a condition that cannot be evaluated.
    EXPECT_EQ(s.say("S " + src + " 14"), "wdz>");
    EXPECT_EQ(s.say("S " + src + " 6 a = [1, 1]"), "wdz>");
    EXPECT_EQ(s.say("S " + src + " 7 a = [2]"), "wdz>");
    EXPECT_EQ(s.say("S " + src + " 15 args(9)"), "wdz>");
    EXPECT_EQ(s.say("S " + src + " 8 a = ("), "Syntax error, condition ignored.\nwdz>");
    EXPECT_EQ(s.say("C " + src + " 8"), "wdz>");
    EXPECT_EQ(s.say("b"), "[1] breakpoint at " + src + ":14\n" +
                              "[2] breakpoint at " + src + ":6\n    if <a = [1, 1]>\n" +
                              "[3] breakpoint at " + src + ":7\n    if <a = [2]>\n" +
                              "[4] breakpoint at " + src + ":15\n    if <args(9)>\nwdz>");

    EXPECT_EQ(s.say("c"), "14\tin " + src + "\nwdz>");
    EXPECT_EQ(s.say("p y"), "y = 1\nwdz>");
    EXPECT_EQ(s.say("c"), "Can't evaluate condition of breakpoint [4]. Ignored.\n6\tin " + src +
                              "\nwdz>");
    EXPECT_EQ(s.say("c"), "Execution completed.\n[[1, 1]]\n>> ");

    // Breakpoints stay for the next debug(); quit aborts and the session
    // goes on.
    const std::string again = s.say("debug(f(2))");
    EXPECT_NE(again.find("#0 in f($1=2)\n5\tin " + src + "\nwdz>"), std::string::npos) << again;
    EXPECT_EQ(s.say("a"), "wdz>");
    EXPECT_EQ(s.say("b"), "No breakpoints.\nwdz>");
    EXPECT_EQ(s.say("q"), "Error: Computation aborted;\nduring evaluation of 'f'\n>> ");
    EXPECT_EQ(s.say("3;"), "3\n>> ");
}

TEST(KalixDebugger, GoToAProcedureListsItsSource) {
    Session s;
    s.untilPrompt();
    s.say("PRETTYPRINT := FALSE: TEXTWIDTH := 1000:");
    s.say("g := proc(y) begin y; [y, y] end_proc:");
    s.say("f := proc(x) begin x end_proc:");
    const std::string stop = s.say("debug(f(1))");
    const std::string src = sourceFile(stop);
    ASSERT_FALSE(src.empty()) << stop;
    // f fills lines 1 to 6 of the file; g gets its positions now.
    EXPECT_EQ(s.say("g g"), src + ":\n\n   5    end_proc\n   6    \n   7    proc(y)\n"
                                  "   8      name g;\n   9    begin\n  10 ->   y; \n"
                                  "  11      [y, y]\n  12    end_proc\n  13    \nwdz>");
    EXPECT_EQ(s.say("g nothere"), "Unknown procedure <nothere>.\nwdz>");
    EXPECT_EQ(s.say("c"), "Execution completed.\n1\n>> ");
}

// A statement typed at the stop that ends a statement sequence (quit,
// return, break) is evaluated like any other text: the program being
// debugged goes on, and the session after it.
TEST(KalixDebugger, ControlStatementsAtTheStopLeaveTheProgramAlone) {
    for (const char* text : {"quit", "return(5)", "break"}) {
        SCOPED_TRACE(text);
        Session s;
        s.untilPrompt();
        s.say("PRETTYPRINT := FALSE: TEXTWIDTH := 1000:");
        s.say("f := proc(x) begin x; x + 1 end_proc:");
        const std::string stop = s.say("debug(f(1))");
        ASSERT_FALSE(sourceFile(stop).empty()) << stop;
        s.say(std::string("e ") + text);
        EXPECT_EQ(s.say("e 5"), "5\nwdz>");
        EXPECT_EQ(s.say("c"), "Execution completed.\n2\n>> ");
        EXPECT_EQ(s.say("3;"), "3\n>> ");
    }
}

}  // namespace
