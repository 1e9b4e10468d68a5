// An interrupt signal that reaches a raw-mode kernel while it computes and
// no request waits: the commands queued behind the computation stay queued.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "raw_kernel.h"

namespace {


TEST(RawInterrupt, ASignalWithNothingWaitingKeepsTheQueuedCommands) {
    // The handler dropped the queued commands before it looked whether a
    // request waited; with none waiting the signal did not count, and the
    // command sent during the computation was lost.
    Kernel k;
    ASSERT_TRUE(k.prompted()) << k.out;
    const size_t start = k.out.size();
    // The kernel polls its channel many times in the first half second of
    // the computation, and reads the second command there.
    ASSERT_TRUE(k.send(rawMsg(1, "t0 := time(): while time() - t0 < 500 do end_while: "
                              "print(\"begun\"): "
                              "while time() - t0 < 3000 do end_while: print(\"first\")") +
                       rawMsg(1, "print(\"second\")")));
    ASSERT_TRUE(k.waitFor("begun", start)) << k.out;
    kill(k.pid, SIGINT);
    EXPECT_TRUE(k.waitFor("first", start)) << k.out;
    const size_t first = k.out.find("first", start);
    EXPECT_TRUE(k.waitFor("second", first)) << k.out;
    EXPECT_TRUE(k.waitFor(kPrompt, k.out.find("second", first))) << k.out;
    EXPECT_EQ(k.out.find("Error", start), std::string::npos) << k.out;
    EXPECT_EQ(k.quit(), 0);
}

TEST(RawInterrupt, AStopRequestStillEndsTheComputation) {
    Kernel k;
    ASSERT_TRUE(k.prompted()) << k.out;
    const size_t start = k.out.size();
    ASSERT_TRUE(k.send(rawMsg(1, "while TRUE do end_while: print(\"never\")")));
    poll(nullptr, 0, 500);
    ASSERT_TRUE(k.send(rawMsg(28, "")));
    kill(k.pid, SIGINT);
    EXPECT_TRUE(k.waitFor(kPrompt, start)) << k.out;
    ASSERT_TRUE(k.send(rawMsg(1, "print(\"after\")")));
    EXPECT_TRUE(k.waitFor("after", start)) << k.out;
    EXPECT_TRUE(k.waitFor(kPrompt, k.out.find("after", start))) << k.out;
    EXPECT_EQ(k.out.find("never", start), std::string::npos) << k.out;
    EXPECT_EQ(k.quit(), 0) << k.out;
}

}  // namespace
