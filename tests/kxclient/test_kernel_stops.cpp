// The real kernel behind the front end's client: a stop that reaches long
// library calls and built-ins.
#include <gtest/gtest.h>

#include <chrono>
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
