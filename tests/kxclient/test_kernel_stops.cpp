// The real kernel behind the front end's client: a stop that reaches long
// library calls and built-ins, and front ends that do not keep up.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel_session.h"

namespace {

MTudsKernel* start(LibraryHandler& h) {
    MTudsKernel* k = nullptr;
    if (!MTudsKernel::new_kernel(KALIX_BIN, &h, &k, nullptr)) return nullptr;
    EXPECT_TRUE(k->send_new_client("", "", 2, 2, 4, MT_COMPLETE_COMMANDS));
    EXPECT_TRUE(pump_until(k, [&] { return has_event(h, "ready"); }));
    return k;
}

bool send_text(MTudsKernel* k, long cid, std::string text) {
    MTbufferStream s(reinterpret_cast<unsigned char*>(&text[0]), unsigned(text.size() + 1));
    MTmemoryData d("_lan", MTformat::Text, &s);
    return k->send_cmd(reinterpret_cast<void*>(cid), &d, 0, nullptr);
}

// Whether an output of cid holds text.
bool has_output(RecordingHandler const& h, long cid, std::string const& text) {
    std::string const head = "output " + std::to_string(cid) + " ";
    for (std::string const& e : h.events)
        if (e.compare(0, head.size(), head) == 0 && e.find(text) != std::string::npos) return true;
    return false;
}

void expect_served(MTudsKernel* k, RecordingHandler& h, long cid, std::string const& text,
                   std::string const& answer) {
    h.events.clear();
    ASSERT_TRUE(send_text(k, cid, text));
    ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "finished " + std::to_string(cid)); }));
    EXPECT_TRUE(has_output(h, cid, answer)) << text << ": " << ::testing::PrintToString(h.events);
}

}  // namespace

// Before: a stop reached only the evaluator's own loops, so factoring
// 2^251-1 ran its 20 s (and more) to the end. Now a stop ends a library
// call and a built-in as it ends an interpreted loop: the command answers
// "Computation aborted" and finishes. A status request is answered while
// the call runs, and the kernel serves the next command.
TEST(KernelStops, AStopEndsLongLibraryCallsAndBuiltIns) {
    LibraryHandler h;
    MTudsKernel* k = start(h);
    ASSERT_NE(k, nullptr);
    char const* const commands[] = {
        "ifactor(2^251 - 1);",
        "isprime(nextprime(2^1024));",
        "DIGITS := 20000: zeta(float(1/3));",
        "expand((a + b + c + d + e + 1)^30):",
    };
    long cid = 20;
    for (char const* c : commands) {
        h.events.clear();
        std::string const finished = "finished " + std::to_string(cid);
        ASSERT_TRUE(send_text(k, cid, c));
        auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        pump_until(k, [&] { return std::chrono::steady_clock::now() > until; });
        ASSERT_TRUE(k->send_status_wanted());
        ASSERT_TRUE(pump_until(k, [&] { return has_event(h, "status "); })) << c;
        ASSERT_FALSE(has_event(h, finished))
            << c << " ended before the stop: " << ::testing::PrintToString(h.events);
        ASSERT_TRUE(k->send_stop());
        ASSERT_TRUE(pump_until(k, [&] { return has_event(h, finished); })) << c;
        EXPECT_TRUE(has_output(h, cid, "Error: Computation aborted"))
            << c << ": " << ::testing::PrintToString(h.events);
        expect_served(k, h, cid + 100, "DIGITS := 10: 1 + 1;", "2");
        ++cid;
    }
    delete k;
}

// Before: the kernel waited for a front end as long as some bytes passed
// every 30 s, and the other front end got no answer meanwhile. Now a front
// end is dropped when a message it was sent has not reached it within the
// write limit (here 2 s), whether the kernel waits for it (a backlog above
// its limit, read 4 KiB at a time) or not (a backlog that fits, never
// read); the other front end is served and the kernel goes on.
TEST(KernelSlowReaders, AFrontEndThatDoesNotKeepUpIsDroppedAndTheOthersAreServed) {
    struct Case {
        char const* backlog;  // bytes
        int read_every_ms;    // 0: never
    };
    for (Case const c : {Case{"65536", 300}, Case{"67108864", 0}}) {
        setenv("KALIX_CLIENT_WRITE_SECONDS", "2", 1);
        setenv("KALIX_CLIENT_BACKLOG_BYTES", c.backlog, 1);
        LibraryHandler slow_h, other_h;
        MTudsKernel* slow = start(slow_h);
        unsetenv("KALIX_CLIENT_WRITE_SECONDS");
        unsetenv("KALIX_CLIENT_BACKLOG_BYTES");
        ASSERT_NE(slow, nullptr);
        MTudsKernel* other = nullptr;
        ASSERT_TRUE(
            MTudsKernel::connect_kernel(slow->get_listen_path(), &other_h, &other, "other"));
        ASSERT_TRUE(other->send_new_client("other", "", 2, 2, 4, 0));
        ASSERT_TRUE(pump_until(other, [&] { return has_event(other_h, "ready"); }));
        other_h.events.clear();

        // About 1.5 MB of output for the slow one, then a question from
        // the other.
        ASSERT_TRUE(send_text(slow, 7, "for i from 1 to 3 do print(3^(2^20)) end_for:"));
        ASSERT_TRUE(send_text(other, 9, "1 + 1;"));
        int const fd = slow->get_client_fd();
        bool dropped = false;
        auto next_read = std::chrono::steady_clock::now();
        pump_until(other, [&] {
            auto const now = std::chrono::steady_clock::now();
            if (c.read_every_ms > 0 && now >= next_read) {
                char buf[4096];
                (void)!recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                next_read = now + std::chrono::milliseconds(c.read_every_ms);
            }
            // The kernel's end of the connection is shut, read or not.
            pollfd p{fd, POLLRDHUP, 0};
            dropped = poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP));
            return dropped && has_event(other_h, "finished 9");
        });
        EXPECT_TRUE(dropped) << c.backlog;
        EXPECT_TRUE(has_output(other_h, 9, "2"))
            << c.backlog << ": " << ::testing::PrintToString(other_h.events);
        // Closed cleanly: what was sent can be read up to the end.
        char buf[65536];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
        }
        EXPECT_EQ(n, 0) << c.backlog << ": " << std::strerror(errno);
        expect_served(other, other_h, 10, "2 + 3;", "5");
        delete other;
        delete slow;
    }
}
