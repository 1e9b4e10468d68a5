// The raw front end of the real kalix: framed requests on standard input,
// framed replies on standard output.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "raw_kernel.h"

namespace {

// Each step written once the kernel has been silent for a moment.
RawRun runRaw(const std::vector<std::string>& steps) {
    std::vector<RawStep> s;
    for (const std::string& bytes : steps) s.push_back({0, bytes});
    return runRawSteps(s, false);
}
RawRun runRaw(const std::string& input) { return runRaw(std::vector<std::string>{input}); }

const std::string kQuit = rawMsg(29, "");

TEST(RawMode, StartsWithThePromptAndQuitsOnRequest29) {
    const RawRun r = runRaw(kQuit);
    ASSERT_GE(r.out.size(), 6u);
    EXPECT_EQ(r.out.substr(0, 6), std::string("\x06\x0d>> \x07"));
    EXPECT_EQ(r.status, 0);
}

TEST(RawMode, EndOfInputEndsTheKernelLikeAQuit) {
    const RawRun r = runRaw(rawMsg(1, "1+1"));
    EXPECT_EQ(r.status, 255);
}

TEST(RawMode, LongOutputComesInPiecesOf511) {
    const std::string name(1169, 'a');
    const RawRun r = runRaw({rawMsg(1, "PRETTYPRINT := FALSE:"), rawMsg(1, name), kQuit});
    std::vector<size_t> sizes;
    for (const auto& m : rawMessages(r.out))
        if (m.first == 2) sizes.push_back(m.second.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{511, 511, 178}));
}

TEST(RawMode, RequestsServedWhileWaiting) {
    const RawRun r = runRaw({rawMsg(6, "0") + rawMsg(6, "-5") + rawMsg(6, "80") + rawMsg(7, "") + rawMsg(27, "") +
                         rawMsg(70, "") + rawMsg(72, "x") + rawMsg(19, "plot(") + rawMsg(19, "error(\"x\")") +
                         rawMsg(19, "1") + rawMsg(1, "TEXTWIDTH"), kQuit});
    const auto m = rawMessages(r.out);
    std::vector<std::pair<int, std::string>> replies;
    for (const auto& x : m)
        if (x.first != 13) replies.push_back(x);
    ASSERT_GE(replies.size(), 8u) << r.out;
    EXPECT_EQ(replies[0], std::make_pair(6, std::string("75")));
    EXPECT_EQ(replies[1], std::make_pair(6, std::string("75")));
    EXPECT_EQ(replies[2], std::make_pair(6, std::string("80")));
    EXPECT_EQ(replies[3], std::make_pair(7, std::string("1")));
    EXPECT_EQ(replies[4].first, 27);
    EXPECT_EQ(std::count(replies[4].second.begin(), replies[4].second.end(), ','), 2);
    // A plot command that does not parse and one that fails: type 20 each
    // (after the error text); a plot command that succeeds: none. The kernel
    // goes on.
    EXPECT_EQ(std::count(replies.begin(), replies.end(),
                         std::make_pair(20, std::string("evaluierer error"))),
              2);
    bool sawWidth = false;
    for (size_t i = 5; i < replies.size(); ++i)
        if (replies[i].first == 2 && replies[i].second.find("80") != std::string::npos) sawWidth = true;
    EXPECT_TRUE(sawWidth) << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(RawMode, Request28InterruptsARunningCommand) {
    const RawRun r = runRaw({rawMsg(1, "for i from 1 to 10^9 do end_for:"), rawMsg(28, ""),
                             rawMsg(1, "print(\"after\")"), kQuit});
    bool interrupted = false, after = false;
    for (const auto& m : rawMessages(r.out)) {
        if (m.first == 9 && m.second.find("Computation aborted") != std::string::npos) interrupted = true;
        if (m.first == 2 && m.second.find("after") != std::string::npos) after = true;
    }
    EXPECT_TRUE(interrupted) << r.out << " status " << r.status;
    EXPECT_TRUE(after) << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(RawMode, RequestsAfterAStopAtThePromptAreServed) {
    // Request 28 ends the wait for a command; a status request that came
    // first after it was left unread for ever, the poll found it again at
    // once and the kernel spun without reading the command behind it.
    const RawRun r = runRaw({rawMsg(28, ""), rawMsg(27, "") + rawMsg(1, "print(\"after\")"), kQuit});
    bool status = false, after = false;
    for (const auto& m : rawMessages(r.out)) {
        if (m.first == 27) status = true;
        if (m.first == 2 && m.second.find("after") != std::string::npos) after = true;
    }
    EXPECT_TRUE(status) << r.out;
    EXPECT_TRUE(after) << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(RawMode, AClosedPipeIsNoFrontEnd) {
    // With standard input or output closed the channel ran on a null
    // stream and the kernel ended with SIGSEGV.
    for (const char* mode : {"-R", "-E"}) {
        for (int closed : {0, 1}) {
            SCOPED_TRACE(std::string(mode) + (closed ? " stdout" : " stdin"));
            int err[2];
            ASSERT_EQ(pipe(err), 0);
            const pid_t pid = fork();
            if (pid == 0) {
                dup2(err[1], 2);
                close(err[0]);
                close(closed);
                const std::string l = rawLib();
                execl(KALIX_BIN, KALIX_BIN, mode, "-S", "-l", l.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            close(err[1]);
            std::string text;
            char buf[256];
            for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
            close(err[0]);
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_EQ(text, "\nCould not contact user interface\n");
        }
    }
}

TEST(RawMode, SystemAnswersAtOnce) {
    const RawRun r = runRaw({rawMsg(1, "system(\"true\")"), rawMsg(1, "print(\"after\")"), kQuit});
    bool command = false, after = false;
    for (const auto& m : rawMessages(r.out)) {
        if (m.first == 3 && m.second == "true") command = true;
        if (m.first == 2 && m.second.find("after") != std::string::npos) after = true;
    }
    EXPECT_TRUE(command) << r.out;
    EXPECT_TRUE(after) << r.out;
    EXPECT_EQ(r.status, 0);
}

// Waits up to 20 s for the end of a child; its exit status, or -1 when it
// still runs (it is then killed).
int exitStatusWithin20s(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 && errno != EINTR) return -2;
        if (std::chrono::steady_clock::now() > end) break;
        poll(nullptr, 0, 20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

}  // namespace

// A front end that closes its pipes, or dies, in the middle of a command:
// the kernel ends with 255 instead of computing on for nobody.
TEST(RawMode, EndsWhenItsFrontEndIsGoneDuringACommand) {
    struct Case {
        const char* command;
        bool dies;  // the front end is killed and keeps no pipe closed
    };
    const Case cases[] = {
        {"for i from 1 to 10^8 do print(i) end_for:", false},
        {"for i from 1 to 10^10 do end_for:", false},
        {"[i $ i=1..10^7]:", false},
        {"for i from 1 to 10^10 do end_for:", true},
    };
    signal(SIGPIPE, SIG_IGN);
    // Orphaned kernels come to this process.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const Case& c : cases) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        int ids[2];
        ASSERT_EQ(pipe(ids), 0);
        // The front end: starts the kernel, tells its id, waits to be killed.
        const pid_t front = fork();
        if (front == 0) {
            const pid_t pid = fork();
            if (pid == 0) {
                dup2(in[0], 0);
                dup2(out[1], 1);
                for (int fd : {in[0], in[1], out[0], out[1], ids[0], ids[1]}) close(fd);
                const std::string l = rawLib();
                execl(KALIX_BIN, KALIX_BIN, "-R", "-S", "-l", l.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            (void)!write(ids[1], &pid, sizeof pid);
            pause();
            _exit(0);
        }
        close(in[0]);
        close(out[1]);
        close(ids[1]);
        pid_t kernel = -1;
        ASSERT_EQ(read(ids[0], &kernel, sizeof kernel), ssize_t(sizeof kernel));
        close(ids[0]);
        // The prompt, then the command, and some of its output.
        char buf[4096];
        auto drain = [&](int ms) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < end) {
                pollfd p = {out[0], POLLIN, 0};
                if (poll(&p, 1, 20) > 0 && read(out[0], buf, sizeof buf) <= 0) return;
            }
        };
        drain(500);
        const std::string command = rawMsg(1, c.command);
        ASSERT_EQ(write(in[1], command.data(), command.size()), ssize_t(command.size()));
        drain(500);
        kill(front, SIGKILL);
        waitpid(front, nullptr, 0);
        if (!c.dies) {
            close(in[1]);
            close(out[0]);
        }
        EXPECT_EQ(exitStatusWithin20s(kernel), 255) << c.command << (c.dies ? " (killed)" : " (closed)");
        if (c.dies) {
            close(in[1]);
            close(out[0]);
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}
