// The framed byte channel on memory streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <thread>

#include <sys/ioctl.h>
#include <unistd.h>
#include <string>

#include "out/mpr_channel.h"

namespace {

// Returns the exact bytes of one framed message. MPR_putmessage gets a bare C string, so a zero
// byte in the text would end it early.
std::string written(int type, const std::string& text) {
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    _MPRSchannel ch;
    MPR_openFP(&ch, f);
    MPR_putmessage(&ch, type, text.c_str());
    // Closing flushes the stream and settles buf and size; the buffer then belongs to the caller,
    // hence the free.
    std::fclose(f);
    std::string r(buf, size);
    std::free(buf);
    return r;
}

// Reads all messages from the bytes: type and text of each.
std::vector<std::pair<int, std::string>> readAll(const std::string& bytes, size_t count) {
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    _MPRSchannel ch;
    MPR_openFP(&ch, f);
    // The tests on memory streams set this by hand, the pipe test does not. The value is far above
    // the few hundred bytes read here at most.
    ch.available = 1 << 20;
    std::vector<std::pair<int, std::string>> r;
    for (size_t k = 0; k < count; ++k) {
        const int type = MPR_getstart(&ch);
        std::string text;
        for (int v = MPR_get(&ch); !MPR_EOM(v); v = MPR_get(&ch)) text.push_back(static_cast<char>(MPR_convert(v)));
        r.emplace_back(type, text);
    }
    std::fclose(f);
    return r;
}

TEST(MprChannel, WireForms) {
    // The literals are split because "\x07b" would be read as a single hex escape. Only the 7
    // inside the text gets an 8 before it; the closing 7 stays bare.
    EXPECT_EQ(written(2, "a\x07" "b"), std::string("\x06\x02" "a\x08\x07" "b\x07"));
    EXPECT_EQ(written(7, "1"), std::string("\x06\x07" "1\x07"));
    EXPECT_EQ(written(5, ""), std::string("\x06\x05\x07"));
    // The type byte 6 goes out unescaped, while the 6 and the 8 of the text each get an 8 in
    // front.
    EXPECT_EQ(written(6, "\x06\x08"), std::string("\x06\x06\x08\x06\x08\x08\x07"));
}

TEST(MprChannel, ReadingSkipsGarbageAndEndsCutMessages) {
    // The first message has no end byte: the next start byte ends "A" and still opens the message
    // of type 2.
    auto m = readAll(std::string("\x06\x05" "A\x06\x02" "B\x07"), 2);
    EXPECT_EQ(m[0], std::make_pair(5, std::string("A")));
    EXPECT_EQ(m[1], std::make_pair(2, std::string("B")));
    // The 8 escapes the 6 after it, so that 6 starts nothing; the stray 7 is skipped too, and the
    // first real start is 6, 1.
    m = readAll(std::string("\x33\x08\x06\x07\x06\x01" "x\x07"), 1);
    EXPECT_EQ(m[0], std::make_pair(1, std::string("x")));
    m = readAll(std::string("\x06\x07" "1\x07"), 1);
    EXPECT_EQ(m[0], std::make_pair(7, std::string("1")));
}

TEST(MprChannel, UngetstartGivesTheTypeBack) {
    const std::string bytes("\x06\x1c\x07");
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    _MPRSchannel ch;
    MPR_openFP(&ch, f);
    ch.available = 100;
    EXPECT_EQ(MPR_getstart(&ch), 28);
    MPR_ungetstart(&ch);
    EXPECT_EQ(MPR_getstart(&ch), 28);
    EXPECT_TRUE(MPR_EOM(MPR_get(&ch)));
    std::fclose(f);
}

TEST(MprChannel, EndOfInputEndsTheReader) {
    static bool ended = false;
    // The lambda captures nothing, so the flag has to be static. Throwing is how control leaves
    // MPR_getstart, which finds no start byte in these two bytes.
    MPRV_end_of_input = [] {
        ended = true;
        throw 1;
    };
    const std::string bytes("\x33\x34");
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    _MPRSchannel ch;
    MPR_openFP(&ch, f);
    ch.available = 100;
    EXPECT_THROW(MPR_getstart(&ch), int);
    EXPECT_TRUE(ended);
    std::fclose(f);
}

// Any texts and types written one after the other read back unchanged.
TEST(MprChannel, RandomRoundTrip) {
    std::mt19937 rng(51);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::pair<int, std::string>> sent;
        std::string bytes;
        const int n = 1 + static_cast<int>(rng() % 5);
        for (int k = 0; k < n; ++k) {
            std::string text;
            const int len = static_cast<int>(rng() % 40);
            // Gives 1 to 255, never zero, since written() passes the text on as a C string.
            for (int i = 0; i < len; ++i) text.push_back(static_cast<char>(1 + rng() % 255));
            // Types 0 to 71 include the frame bytes 6, 7 and 8.
            const int type = static_cast<int>(rng() % 72);
            sent.emplace_back(type, text);
            bytes += written(type, text);
        }
        ASSERT_EQ(readAll(bytes, sent.size()), sent) << "round " << round;
    }
}

}  // namespace

// On a pipe the channel reads blocks, not bytes: a long message arrives
// whole, and a message read ahead with an earlier one still counts as
// waiting although the pipe is empty.
TEST(MprChannel, PipesAreReadInBlocks) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string text(300000, 'x');
    // The values run from 1 to 9: i = 997 gives 8 and i = 1994 gives 6.
    for (size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>(1 + i % 9);  // escapes too
    const std::string bytes = written(2, text) + written(5, "next");
    // The bytes exceed what a pipe holds by default, so writing them on the reading thread would
    // block for ever.
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
    });
    FILE* f = fdopen(fds[0], "r");
    // Without this, stdio could hold bytes that neither FIONREAD nor MPR_buffered counts.
    setvbuf(f, nullptr, _IONBF, 0);
    _MPRSchannel ch;
    MPR_openFP(&ch, f);
    EXPECT_EQ(MPR_getstart(&ch), 2);
    std::string got;
    for (int v = MPR_get(&ch); !MPR_EOM(v); v = MPR_get(&ch)) got.push_back(static_cast<char>(MPR_convert(v)));
    // Once the writer is done, the rest of the bytes sit in the channel or in the pipe, so the sum
    // below is exact: 7 for "next", four letters and three frame bytes.
    writer.join();
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
    // Whatever of "next" the last block brought waits in the channel.
    int waiting = 0;
    ioctl(fds[0], FIONREAD, &waiting);
    EXPECT_EQ(MPR_buffered(&ch) + waiting, int(written(5, "next").size()));
    EXPECT_EQ(MPR_checkChannel(&ch), 32);
    EXPECT_TRUE(MPR_ready(&ch));
    EXPECT_EQ(MPR_getstart(&ch), 5);
    // This also closes fds[0], which the stream took over; only the write end is left to close.
    std::fclose(f);
    close(fds[1]);
}
