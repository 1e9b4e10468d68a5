// Frames of a raw-mode front end that end or arrive at awkward moments:
// messages cut by the end of the input, requests that wait behind others
// during a computation, and the wait after a stop at the prompt.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "io/mpr_channel.h"
#include "raw_kernel.h"

namespace {

const std::string kPrompt("\x06\x0d>> \x07");

struct Kernel {
    pid_t pid = -1;
    int to = -1, from = -1;
    std::string out;

    Kernel() { pid = spawnRawKalix(&to, &from); }
    ~Kernel() {
        if (to >= 0) close(to);
        if (from >= 0) close(from);
        if (pid > 0) reapKalix(pid);
    }
    // Reads until text appears after position at (false at a timeout or
    // the end of the output).
    bool waitFor(const std::string& text, size_t at = 0) {
        while (out.find(text, at) == std::string::npos)
            if (!readSome(30000)) return false;
        return true;
    }
    // Reads what comes within ms; false at the end of the output.
    bool readSome(int ms) {
        char buf[4096];
        pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, static_cast<size_t>(n));
        return true;
    }
    bool send(const std::string& bytes) {
        return write(to, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    // Closes the kernel's input, reads its output to the end and reaps it.
    int endInput() {
        close(to);
        to = -1;
        while (readSome(30000)) {
        }
        const int status = reapKalix(pid);
        pid = -1;
        return status;
    }
    int quit() {
        const int status = quitKalix(pid, to, from);
        pid = -1;
        to = from = -1;
        return status;
    }
};

bool printed(const std::string& out, const std::string& text) {
    for (const auto& m : rawMessages(out))
        if (m.first == 2 && m.second.find(text) != std::string::npos) return true;
    return false;
}

TEST(RawFrames, AMessageCutByTheEndOfTheInputEndsTheReader) {
    static int ended = 0;
    MPRV_end_of_input = [] {
        ++ended;
        throw 1;
    };
    // Cut inside the text, and between an escape and its byte.
    for (const std::string& bytes : {std::string("\x06\x01" "ab"), std::string("\x06\x01" "a\x08")}) {
        FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
        _MPRSchannel ch;
        MPR_openFP(&ch, f);
        ch.available = 100;
        ended = 0;
        EXPECT_EQ(MPR_getstart(&ch), 1);
        EXPECT_EQ(MPR_get(&ch), 'a');
        EXPECT_THROW(
            {
                for (int k = 0; k < 3; ++k) MPR_get(&ch);
            },
            int);
        EXPECT_EQ(ended, 1);
        std::fclose(f);
    }
}

TEST(RawFrames, ACommandCutByTheEndOfTheInputDoesNotRun) {
    // The front end closed its pipe in the middle of a command: what had
    // come of it ran as a command (a cut write(...) writes a shorter file).
    // Cut at the prompt, and cut while another command runs.
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "during a command" : "at the prompt");
        Kernel k;
        ASSERT_GT(k.pid, 0);
        ASSERT_TRUE(k.waitFor(kPrompt)) << k.out;
        if (busy) {
            ASSERT_TRUE(k.send(rawMsg(1, "t0 := time(): while time() - t0 < 1000 do end_while:")));
            poll(nullptr, 0, 300);
        }
        ASSERT_TRUE(k.send(std::string("\x06\x01print(\"partial\")")));
        EXPECT_EQ(k.endInput(), 255);
        EXPECT_FALSE(printed(k.out, "partial")) << k.out;
    }
}

TEST(RawFrames, AStopBehindOtherRequestsEndsTheComputation) {
    // Requests served only at the prompt stayed unread during a
    // computation, and hid the stop or quit request behind them until the
    // computation ended by itself.
    for (const int last : {28, 29}) {
        SCOPED_TRACE(last);
        Kernel k;
        ASSERT_GT(k.pid, 0);
        ASSERT_TRUE(k.waitFor(kPrompt)) << k.out;
        const size_t start = k.out.size();
        ASSERT_TRUE(k.send(rawMsg(1, "while TRUE do end_while: print(\"never\")")));
        poll(nullptr, 0, 300);
        ASSERT_TRUE(k.send(rawMsg(27, "") + rawMsg(6, "90") + rawMsg(200, "x")));
        poll(nullptr, 0, 300);
        ASSERT_TRUE(k.send(rawMsg(last, "") + rawMsg(1, "print(TEXTWIDTH)")));
        if (last == 29) {
            EXPECT_EQ(k.endInput(), 0);
            continue;
        }
        ASSERT_TRUE(k.waitFor("Computation aborted", start)) << k.out;
        // The requests are served in their order when the computation has
        // ended, and the command behind them runs after them.
        ASSERT_TRUE(k.waitFor(kPrompt, k.out.find("Computation aborted", start))) << k.out;
        ASSERT_TRUE(k.waitFor("90\n", start)) << k.out;
        std::vector<int> types;
        for (const auto& m : rawMessages(k.out.substr(start)))
            if (m.first == 27 || m.first == 6 || (m.first == 2 && m.second.find("90") != std::string::npos))
                types.push_back(m.first);
        EXPECT_EQ(types, (std::vector<int>{27, 6, 2})) << k.out;
        EXPECT_FALSE(printed(k.out, "never"));
        EXPECT_TRUE(k.waitFor(kPrompt, k.out.find("90\n", start))) << k.out;
        EXPECT_EQ(k.quit(), 0);
    }
}

TEST(RawFrames, AnAnswerSentAheadOfTheInputRequestIsTheAnswer) {
    // A message that came during the computation is the answer of the
    // input request that follows, whatever its type.
    Kernel k;
    ASSERT_GT(k.pid, 0);
    ASSERT_TRUE(k.waitFor(kPrompt)) << k.out;
    ASSERT_TRUE(k.send(rawMsg(1, "t0 := time(): while time() - t0 < 1500 do end_while: "
                                 "print(input(\"n?\") + 1)")));
    poll(nullptr, 0, 500);
    ASSERT_TRUE(k.send(rawMsg(5, "41")));
    ASSERT_TRUE(k.waitFor("42")) << k.out;
    EXPECT_TRUE(k.waitFor(kPrompt, k.out.find("42"))) << k.out;
    EXPECT_EQ(k.quit(), 0);
}

// The state letter of a process (R running, S sleeping, ...).
char processState(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return '?';
    char state = '?';
    if (std::fscanf(f, "%*d (%*[^)]) %c", &state) != 1) state = '?';
    std::fclose(f);
    return state;
}

TEST(RawFrames, AStopAtThePromptWaitsForTheFrontEnd) {
    // After request 28 at the prompt the kernel asked its channel again and
    // again without waiting, one processor fully busy, and it never saw the
    // end of its input there.
    for (const char* tail : {"", "\x06", "\n"}) {
        SCOPED_TRACE(tail);
        Kernel k;
        ASSERT_GT(k.pid, 0);
        ASSERT_TRUE(k.waitFor(kPrompt)) << k.out;
        ASSERT_TRUE(k.send(rawMsg(28, "") + tail));
        poll(nullptr, 0, 300);
        int sleeping = 0;
        for (int i = 0; i < 20; ++i) {
            sleeping += processState(k.pid) == 'S';
            poll(nullptr, 0, 20);
        }
        EXPECT_GE(sleeping, 15);
        if (*tail == 0) {
            // A request and a command still come through.
            const size_t start = k.out.size();
            ASSERT_TRUE(k.send(rawMsg(27, "") + rawMsg(1, "print(\"after\")")));
            ASSERT_TRUE(k.waitFor("after", start)) << k.out;
            ASSERT_TRUE(k.waitFor(kPrompt, k.out.find("after", start))) << k.out;
            EXPECT_EQ(rawMessages(k.out.substr(start)).front().first, 27) << k.out;
            ASSERT_TRUE(k.send(rawMsg(28, "")));
            poll(nullptr, 0, 300);
        }
        EXPECT_EQ(k.endInput(), 255);
    }
}

}  // namespace
