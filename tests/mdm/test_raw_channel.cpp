// The framed channel of the raw front end under stress: signals while the
// kernel waits for a request, odd frames from the front end, and random
// write/read round trips with garbage, cut messages and every type byte.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "out/mpr_channel.h"
#include "piped_channel.h"
#include "raw_kernel.h"

namespace {

// Each step once the kernel has taken its first prompt (its signal
// handlers are then in place).
RawRun runRaw(const std::vector<RawStep>& steps) { return runRawSteps(steps, true); }

bool printed(const RawRun& r, const std::string& text) {
    for (const auto& m : rawMessages(r.out))
        if (m.first == 2 && m.second.find(text) != std::string::npos) return true;
    return false;
}

const RawStep kQuit{0, rawMsg(29, "")};

TEST(RawChannel, ASignalWhileWaitingForARequestIsNoEndOfInput) {
    // The interrupted read was taken for the end of the input and the
    // kernel ended with 255.
    const RawRun r = runRaw({{SIGINT, ""}, {0, rawMsg(1, "print(\"after\")")}, kQuit});
    EXPECT_TRUE(printed(r, "after")) << r.out << " status " << r.status;
    EXPECT_EQ(r.status, 0);
}

TEST(RawChannel, ACommandReadDuringAnotherRunsNext) {
    // The second command was read while the first ran and then waited in
    // the queue until the front end sent another request; a quit then lost it.
    const RawRun r = runRaw({{0, rawMsg(1, "print(\"first\")") + rawMsg(1, "print(\"second\")")}, kQuit});
    EXPECT_TRUE(printed(r, "first")) << r.out;
    EXPECT_TRUE(printed(r, "second")) << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(RawChannel, OddFramesFromTheFrontEnd) {
    const std::string big(100000, '1');
    const RawRun r = runRaw({
        // garbage, a lone end byte and an escaped start before a command
        {0, std::string("zz\x07\x08\x06") + rawMsg(1, "print(\"one\")")},
        // a command cut short by the next one
        {0, std::string("\x06\x01print(\"two\")") + rawMsg(1, "print(\"three\")")},
        // an empty command, an unknown type, a type byte that is a frame byte
        {0, rawMsg(1, "") + rawMsg(200, "x") + rawMsg(6, "") + rawMsg(8, "") + rawMsg(7, "0")},
        // a long command
        {0, rawMsg(1, "length(\"" + big + "\")")},
        {0, rawMsg(1, "print(\"four\")")},
        kQuit,
    });
    for (const char* t : {"one", "two", "three", "four", "100000"})
        EXPECT_TRUE(printed(r, t)) << t << "\n" << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(RawChannel, ASignalWhileOutputWaitsForTheFrontEndLosesNothing) {
    // A write blocked on the full pipe and interrupted by a signal made
    // the output stream drop what it still held.
    int to = -1, from = -1;
    const pid_t pid = spawnRawKalix(&to, &from);
    ASSERT_GE(pid, 0);
    // The first prompt: the kernel's signal handlers are in place.
    std::string got;
    const std::string prompt("\x06\x0d>> \x07");
    char buf[65536];
    while (got.find(prompt) == std::string::npos) {
        pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    got.clear();
    const int lines = 3000;
    const std::string command =
        rawMsg(1, "PRETTYPRINT := FALSE: for i from 1 to " + std::to_string(lines) +
                   " do print(Unquoted, \"line \".i.\" \".(\"x\" $ j = 1..60)) end_for:");
    ASSERT_EQ(write(to, command.data(), command.size()), ssize_t(command.size()));
    // The kernel fills the pipe and waits; the signals meet it there.
    poll(nullptr, 0, 1000);
    for (int k = 0; k < 5; ++k) {
        kill(pid, SIGINT);
        poll(nullptr, 0, 100);
    }
    while (got.size() < prompt.size() + 6 ||
           got.compare(got.size() - prompt.size(), prompt.size(), prompt) != 0) {
        pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    const int status = quitKalix(pid, to, from);
    std::string text;
    for (const auto& m : rawMessages(got))
        if (m.first == 2) text += m.second;
    int seen = 0;
    for (int i = 1; i <= lines; ++i)
        if (text.find("line " + std::to_string(i) + " " + std::string(60, 'x') + "\n") !=
            std::string::npos)
            ++seen;
    EXPECT_EQ(seen, lines);
    EXPECT_EQ(status, 0);
}

TEST(RawChannel, StrayBytesDoNotStopAComputation) {
    // A newline after a command was taken for the start of a request: the
    // poll during the command waited for the rest of it, and the command
    // stood still until the front end sent again.
    int to = -1, from = -1;
    const pid_t pid = spawnRawKalix(&to, &from);
    ASSERT_GE(pid, 0);
    const std::string command =
        rawMsg(1, "for i from 1 to 10^6 do end_for: print(\"done\")") + "\n\x07";
    ASSERT_EQ(write(to, command.data(), command.size()), ssize_t(command.size()));
    std::string got;
    char buf[4096];
    // The result, and the prompt after it.
    const auto finished = [&] {
        const size_t at = got.find("done");
        return at != std::string::npos && got.find("\x06\x0d>> \x07", at) != std::string::npos;
    };
    while (!finished()) {
        pollfd p = {from, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        const ssize_t n = read(from, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_NE(got.find("done"), std::string::npos) << got;
    EXPECT_EQ(quitKalix(pid, to, from), 0);
}

TEST(RawChannel, ReadinessWithoutWaiting) {
    PipedChannel piped;
    ASSERT_TRUE(piped.ok());
    _MPRSchannel& ch = piped.ch;
    auto put = [&](const std::string& b) { ASSERT_TRUE(piped.put(b)); };
    auto ready = [&] { return MPR_checkChannel(&ch) == 32 && MPR_ready(&ch); };
    auto text = [&] { return piped.text(); };
    EXPECT_FALSE(ready());
    // Garbage alone, an escape whose byte is still to come, a start whose
    // type is still to come: nothing to read yet, and no wait.
    for (const char* part : {"zz\n\x07", "\x08", "\x06"}) {
        put(part);
        EXPECT_FALSE(ready()) << part;
    }
    // The escaped byte is the start byte that came last; a type byte may be
    // a frame byte.
    put(std::string("\x06\x06\x02") + "ab\x07");
    ASSERT_TRUE(ready());
    EXPECT_EQ(MPR_getstart(&ch), 6);
    EXPECT_EQ(text(), "\x02" "ab");
    put(std::string("\x06\x02") + "ab\x07");
    ASSERT_TRUE(ready());
    EXPECT_EQ(MPR_getstart(&ch), 2);
    EXPECT_EQ(text(), "ab");
    put("\x06");
    EXPECT_FALSE(ready());
    put("\x05x\x07");
    ASSERT_TRUE(ready());
    EXPECT_EQ(MPR_getstart(&ch), 5);
    MPR_ungetstart(&ch);
    EXPECT_TRUE(MPR_ready(&ch));
    EXPECT_EQ(MPR_getstart(&ch), 5);
    EXPECT_EQ(text(), "x");
}

// --- random round trips on memory streams ---------------------------------

struct Sent {
    int type;
    std::string text;
};

// A random text without zero bytes, often made of frame bytes.
std::string randomText(std::mt19937& rng) {
    std::string t;
    const int len = static_cast<int>(rng() % 4 == 0 ? rng() % 2000 : rng() % 12);
    for (int i = 0; i < len; ++i) {
        const unsigned v = rng() % 3 == 0 ? 6 + rng() % 3 : 1 + rng() % 255;
        t.push_back(static_cast<char>(v));
    }
    return t;
}

// Writes one message in one of the writer's ways. A message from a piped
// channel comes through a second memory stream.
void writeOne(std::mt19937& rng, _MPRSchannel* ch, const Sent& m) {
    switch (rng() % 3) {
    case 0:
        MPR_putmessage(ch, m.type, m.text.c_str());
        break;
    case 1:
        MPR_putstart(ch, m.type);
        for (unsigned char c : m.text) MPR_putchar(ch, c);
        MPR_putend(ch);
        break;
    default: {
        char* buf = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buf, &size);
        _MPRSchannel w;
        MPR_openFP(&w, f);
        MPR_putmessage(&w, 99, m.text.c_str());
        std::fclose(f);
        FILE* g = fmemopen(buf, size, "r");
        _MPRSchannel from;
        MPR_openFP(&from, g);
        from.available = 1 << 30;
        EXPECT_EQ(MPR_getstart(&from), 99);
        MPR_pipemessage(&from, ch, m.type);
        std::fclose(g);
        std::free(buf);
    }
    }
}

TEST(RawChannel, RandomRoundTrips) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        std::vector<Sent> sent;
        char* buf = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buf, &size);
        _MPRSchannel w;
        MPR_openFP(&w, f);
        const int n = 1 + static_cast<int>(rng() % 8);
        bool cut = false;
        for (int k = 0; k < n; ++k) {
            // Garbage between messages (not after a cut one, whose text it
            // would become): no start byte, and no escape, which would take
            // the next start byte with it.
            for (int g = cut ? 0 : static_cast<int>(rng() % 4); g > 0; --g) {
                unsigned c = rng() % 256;
                if (c == 6 || c == 8) c = 7;
                std::fputc(static_cast<int>(c), f);
            }
            Sent m{static_cast<int>(rng() % 256), randomText(rng)};
            // Now and then a message cut short: no end byte before the next
            // start (the last message always ends).
            cut = k + 1 < n && rng() % 5 == 0;
            if (cut) {
                MPR_putstart(&w, m.type);
                MPR_putstring(&w, m.text.c_str());
            } else {
                writeOne(rng, &w, m);
            }
            sent.push_back(m);
        }
        std::fclose(f);
        const std::string bytes(buf, size);
        std::free(buf);

        FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
        _MPRSchannel r;
        MPR_openFP(&r, in);
        r.available = 1 << 30;
        for (size_t k = 0; k < sent.size(); ++k) {
            const int type = MPR_getstart(&r);
            if (rng() % 2) {
                MPR_ungetstart(&r);
                ASSERT_EQ(MPR_getstart(&r), type);
            }
            std::string text;
            for (int v = MPR_get(&r); !MPR_EOM(v); v = MPR_get(&r)) {
                ASSERT_TRUE(MPR_ischar(v));
                text.push_back(static_cast<char>(MPR_convert(v)));
            }
            ASSERT_EQ(type, sent[k].type) << "seed " << seed << " message " << k << " bytes "
                                          << hexBytes(bytes);
            ASSERT_EQ(text, sent[k].text) << "seed " << seed << " message " << k << " bytes "
                                          << hexBytes(bytes);
        }
        std::fclose(in);
    }
}

}  // namespace
