// The kalix program on pipes with awkward input: lines longer than one
// piece of the line reader, and (in a session driven line by line) the
// debugger given bad commands.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "../support/kalix_pipe.h"

namespace {

const std::string kLib = std::string(KALIX_E2E_DIR) + "/../../lib";

struct Outcome {
    int status = -1;  // exit status; -1 when it had to be stopped
    std::string out;
};

// kalix over the whole input; stopped when it has not ended after a minute
// or has printed more than a megabyte.
Outcome runBounded(const std::string& input) {
    Outcome o;
    int to = -1, from = -1;
    const pid_t pid = kxStartPiped(KALIX_BIN, kLib.c_str(), &to, &from);
    if (pid < 0) return o;
    if (write(to, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        o.out = "<write failed>";
    close(to);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[8192];
    while (o.out.size() < (1u << 20) && std::chrono::steady_clock::now() < end) {
        pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) break;
        o.out.append(buf, static_cast<size_t>(n));
    }
    close(from);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        usleep(200000);
        if (waitpid(pid, &status, WNOHANG) != pid) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return o;
        }
    }
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::string run(const std::string& input) { return runBounded(input).out; }

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Before: a line was echoed in pieces of 511 characters, each followed by a
// newline of its own.
TEST(KalixInputEdges, ALongLineIsEchoedWhole) {
    for (int terms : {300, 1000}) {
        std::string line = "x := 0";
        for (int i = 0; i < terms; ++i) line += "+1";
        line += ";";
        const std::string out = run(line + "\n" + line + "\n");
        EXPECT_NE(out.find(">> " + line + "\n"), std::string::npos) << terms << "\n" << out;
        EXPECT_NE(out.find(std::to_string(terms)), std::string::npos) << out;
    }
}

// Before: answers were read from a pipe through the line editor, whose
// drawing echoed backspaces and scroll marks and cut the answer into lines
// of 511 characters.
TEST(KalixInputEdges, LongAnswersFromAPipeAreEchoedWhole) {
    std::string sum = "1";
    for (int i = 0; i < 400; ++i) sum += "+1";
    const std::string text(700, 'a');
    const std::string out = run("z := input(\"v: \"):\n" + sum + "\neval(z);\n" +
                                "t := textinput(\"t: \"):\n" + text + "\nb\x04\nlength(t);\n");
    EXPECT_EQ(out.find('\b'), std::string::npos) << out;
    EXPECT_NE(out.find("v: " + sum + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("401"), std::string::npos) << out;
    EXPECT_NE(out.find("t: " + text + "\nb"), std::string::npos) << out;
    EXPECT_NE(out.find("702"), std::string::npos) << out;
}

// Before: debug() in a command text saw the debug flags of the protected
// evaluation (none), activated the debugger anew and so dropped its
// breakpoints, display list and the names of its source files.
TEST(KalixInputEdges, DebugInADebuggerCommandKeepsTheDebuggerState) {
    const std::string out = run(
        "PRETTYPRINT := FALSE:\n"
        "f := proc(x) begin x := x + 1; x^2 end_proc:\n"
        "debug(f(0));\n"
        "S /tmp/nofile.kx 3\n"
        "D x\n"
        "e debug(f(5))\n"
        "e debug()\n"
        "b\n"
        "w\n"
        "c\n"
        "1 + 1;\n");
    const size_t stop = out.find("#0 in f($1=0)\n4\tin /tmp/debug0.");
    ASSERT_NE(stop, std::string::npos) << out;
    EXPECT_EQ(count(out, "Activating debugger"), 1u) << out;
    EXPECT_NE(out.find("wdz>e debug(f(5))\n36\nx = 0\nwdz>e debug()\nTRUE\nx = 0\nwdz>"), std::string::npos) << out;
    EXPECT_NE(out.find("[1] breakpoint at /tmp/nofile.kx:3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("#0 in f($1=0) at /tmp/debug0."), std::string::npos) << out;
    EXPECT_NE(out.find("Execution completed.\n1\n>> 1 + 1;\n2\n"), std::string::npos) << out;
}

// Before: at the end of the input the empty line repeated the last
// debugger command, for ever when that one did not resume.
TEST(KalixInputEdges, TheInputEndingAtTheDebuggerPromptEndsTheSession) {
    const std::string f = "f := proc(x) begin x := x + 1; x^2 end_proc:\n";
    for (const char* last : {"", "p x\n", "D x\n", "n\n", "b\n"}) {
        const Outcome o = runBounded(f + "debug(f(0));\n" + last);
        EXPECT_EQ(o.status, 0) << last << "\n" << o.out.substr(0, 2000);
        EXPECT_LT(o.out.size(), 4000u) << last << "\n" << o.out.substr(0, 2000);
        EXPECT_LE(count(o.out, "wdz>"), 2u) << last << "\n" << o.out.substr(0, 2000);
        EXPECT_NE(o.out.find("Execution completed."), std::string::npos) << last << "\n" << o.out;
    }
}

}  // namespace
