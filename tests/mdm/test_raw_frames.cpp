// Frames of a raw-mode front end that end or arrive at awkward moments:
// messages cut by the end of the input, requests that wait behind others
// during a computation or a plot command, the wait after a stop at the
// prompt, non-blocking pipes, and random sequences against a model.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "out/mpr_channel.h"
#include "piped_channel.h"
#include "raw_kernel.h"

namespace {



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
        ASSERT_TRUE(k.prompted()) << k.out;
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
        ASSERT_TRUE(k.prompted()) << k.out;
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
    ASSERT_TRUE(k.prompted()) << k.out;
    ASSERT_TRUE(k.send(rawMsg(1, "t0 := time(): while time() - t0 < 1500 do end_while: "
                                 "print(input(\"n?\") + 1)")));
    poll(nullptr, 0, 500);
    ASSERT_TRUE(k.send(rawMsg(5, "41")));
    ASSERT_TRUE(k.waitFor("42")) << k.out;
    EXPECT_TRUE(k.waitFor(kPrompt, k.out.find("42"))) << k.out;
    EXPECT_EQ(k.quit(), 0);
}

TEST(RawFrames, ACommandSentDuringAPlotRequestRuns) {
    // The poll during the plot command queued the command, but the wait
    // for a command read on: the command ran only after the front end
    // sent another one, and a quit lost it.
    Kernel k;
    ASSERT_TRUE(k.prompted()) << k.out;
    const size_t start = k.out.size();
    ASSERT_TRUE(k.send(rawMsg(19, "(t0 := time(): while time() - t0 < 1000 do end_while)")));
    poll(nullptr, 0, 300);
    ASSERT_TRUE(k.send(rawMsg(1, "print(\"during\")")));
    EXPECT_TRUE(k.waitFor("during", start)) << k.out;
    EXPECT_TRUE(k.waitFor(kPrompt, k.out.find("during", start))) << k.out;
    EXPECT_EQ(k.quit(), 0);
}

TEST(RawFrames, NonBlockingPipesFromTheFrontEnd) {
    // A front end may hand over pipes in non-blocking mode. The first
    // read that found nothing was taken for the end of the input (the
    // kernel ended with 255 after its first prompt), and a write to a
    // full pipe dropped what stdio held (output was lost).
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_NONBLOCK), 0);
    ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        const std::string l = rawLib();
        execl(KALIX_BIN, KALIX_BIN, "-R", "-S", "-l", l.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // This side's ends wait as usual.
    fcntl(in[1], F_SETFL, 0);
    fcntl(out[0], F_SETFL, 0);
    Kernel k(pid, in[1], out[0]);
    ASSERT_TRUE(k.waitFor(kPrompt)) << k.out;
    poll(nullptr, 0, 300);
    const size_t start = k.out.size();
    const int lines = 20000;
    ASSERT_TRUE(k.send(rawMsg(1, "PRETTYPRINT := FALSE: for i from 1 to " + std::to_string(lines) +
                                     " do print(Unquoted, \"line \".i) end_for: print(Unquoted, \"END\")")));
    // The kernel fills the pipe before anything is read.
    poll(nullptr, 0, 1000);
    ASSERT_TRUE(k.waitFor("END\n", start)) << k.out.substr(k.out.size() - 200);
    ASSERT_TRUE(k.waitFor(kPrompt, k.out.find("END\n", start)));
    std::string text;
    for (const auto& m : rawMessages(k.out.substr(start)))
        if (m.first == 2) text += m.second;
    int seen = 0;
    for (int i = 1; i <= lines; ++i) seen += text.find("line " + std::to_string(i) + "\n") != std::string::npos;
    EXPECT_EQ(seen, lines);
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
        ASSERT_TRUE(k.prompted()) << k.out;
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

// Messages written into a pipe one byte at a time: after each byte the
// readiness test answers without waiting, and says yes exactly when the
// start and type of the next message have arrived; a message is read as
// soon as all of it has arrived. Garbage before a message, messages cut
// short by the next one, every type byte, empty and long texts.
TEST(RawFrames, MessagesArrivingByteByByte) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        struct Msg {
            int type;
            std::string text;
            size_t start;  // index of its start byte
            size_t done;   // bytes needed before it can be read whole
        };
        std::vector<Msg> msgs;
        std::string bytes;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k) {
            const bool cutBefore = !msgs.empty() && msgs.back().done == 0;
            for (int g = cutBefore ? 0 : static_cast<int>(rng() % 3); g > 0; --g) {
                unsigned c = rng() % 256;
                if (c == 6 || c == 8) c = 7;
                bytes.push_back(static_cast<char>(c));
            }
            Msg m{static_cast<int>(rng() % 256), "", bytes.size(), 0};
            // A cut message ends where the next one starts.
            if (cutBefore) msgs.back().done = m.start + 1;
            const size_t len = rng() % 8 == 0 ? 600 : rng() % 6;
            for (size_t i = 0; i < len; ++i)
                m.text.push_back(static_cast<char>(rng() % 3 == 0 ? 6 + rng() % 3 : 1 + rng() % 255));
            bytes.push_back('\x06');
            bytes.push_back(static_cast<char>(m.type));
            for (unsigned char c : m.text) {
                if (c == 6 || c == 7 || c == 8) bytes.push_back('\x08');
                bytes.push_back(static_cast<char>(c));
            }
            if (k + 1 < n && rng() % 4 == 0) {
                m.done = 0;
            } else {
                bytes.push_back('\x07');
                m.done = bytes.size();
            }
            msgs.push_back(m);
        }
        PipedChannel piped;
        ASSERT_TRUE(piped.ok());
        _MPRSchannel& ch = piped.ch;
        size_t next = 0;
        for (size_t written = 1; written <= bytes.size(); ++written) {
            ASSERT_TRUE(piped.put(std::string(1, bytes[written - 1])));
            while (next < msgs.size()) {
                const Msg& m = msgs[next];
                MPR_checkChannel(&ch);
                const bool ready = MPR_ready(&ch);
                ASSERT_EQ(ready, written >= m.start + 2)
                    << "seed " << seed << " message " << next << " after " << written << " of "
                    << hexBytes(bytes);
                if (!ready || written < m.done) break;
                ASSERT_EQ(MPR_getstart(&ch), m.type) << "seed " << seed << " " << hexBytes(bytes);
                ASSERT_EQ(piped.text(), m.text)
                    << "seed " << seed << " message " << next << " " << hexBytes(bytes);
                ++next;
            }
        }
        EXPECT_EQ(next, msgs.size()) << "seed " << seed;
    }
}

// Random requests, garbage and commands, at the prompt or during a
// computation, written in random pieces: the replies and the output come
// in the order of the requests, as a model of the width says.
TEST(RawFrames, RandomRequestSequences) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Kernel k;
        ASSERT_TRUE(k.prompted()) << k.out;
        const size_t start = k.out.size();
        if (seed % 2 == 0) {
            ASSERT_TRUE(k.send(rawMsg(1, "t0 := time(): while time() - t0 < 700 do end_while:")));
        }
        long width = 75;
        std::vector<std::pair<int, std::string>> want;
        std::string bytes;
        const auto frame = [](int type, const std::string& text) {
            std::string f("\x06");
            f.push_back(static_cast<char>(type));
            for (unsigned char c : text) {
                if (c == 6 || c == 7 || c == 8) f.push_back('\x08');
                f.push_back(static_cast<char>(c));
            }
            return f + "\x07";
        };
        const int count = 1 + static_cast<int>(rng() % 20);
        for (int i = 0; i < count; ++i) {
            switch (rng() % 6) {
            case 0: {
                static const char* const widths[] = {"0",   "-3",  "9",          "40",
                                                     "75",  "200", "2147483648", "9223372036854775808"};
                const std::string w = widths[rng() % 8];
                const long v = std::strtol(w.c_str(), nullptr, 10);
                if (v >= 10 && v < 2147483648L) width = v;
                bytes += frame(6, w);
                want.emplace_back(6, std::to_string(width));
                break;
            }
            case 1:
                bytes += frame(27, "");
                want.emplace_back(27, "");
                break;
            case 2:
                bytes += frame(7, rng() % 2 ? "0" : "");
                break;
            case 3: {
                // Garbage, or a message of a type no wait serves.
                if (rng() % 2) {
                    bytes += "3\n\x07";
                } else {
                    static const int unknown[] = {0, 2, 5, 13, 20, 50, 70, 71, 72, 200, 255};
                    bytes += frame(unknown[rng() % 11], std::string("a\x06\x07\x08", rng() % 5));
                }
                break;
            }
            default: {
                const std::string tok = "tok" + std::to_string(seed) + "_" + std::to_string(i);
                bytes += frame(1, "print(Unquoted, \"" + tok + "\x06\x07\")");
                want.emplace_back(2, tok);
            }
            }
        }
        bytes += frame(1, "print(Unquoted, \"END\")");
        for (size_t at = 0; at < bytes.size();) {
            static const size_t sizes[] = {1, 2, 3, 5, 50, 1000};
            const size_t len = std::min(sizes[rng() % 6], bytes.size() - at);
            ASSERT_TRUE(k.send(bytes.substr(at, len)));
            at += len;
            if (rng() % 5 == 0) poll(nullptr, 0, 1);
        }
        ASSERT_TRUE(k.waitFor("END\n", start)) << hexBytes(bytes) << "\n" << k.out;
        ASSERT_TRUE(k.waitFor(kPrompt, k.out.find("END\n", start))) << k.out;
        std::vector<std::pair<int, std::string>> got;
        for (const auto& m : rawMessages(k.out.substr(start))) {
            if (m.first == 6) got.push_back(m);
            if (m.first == 27) got.emplace_back(27, "");
            const size_t at = m.second.find("tok");
            if (m.first == 2 && at != std::string::npos) {
                const size_t end = m.second.find("\x06\x07", at);
                got.emplace_back(2, m.second.substr(at, end == std::string::npos ? end : end - at));
            }
        }
        EXPECT_EQ(got, want) << "sent " << hexBytes(bytes);
        EXPECT_EQ(k.quit(), 0);
    }
}

}  // namespace
