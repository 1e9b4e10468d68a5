// The embedding interface through libkalix.so: one kernel per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/mdm_embed.h"

namespace {

std::string lib() {
    const char* f = std::getenv("KALIX_FIXTURES");
    return std::string(f ? f : "tests/fixtures") + "/../../lib";
}

TEST(Embedding, WholeSession) {
    const std::string l = lib();
    ASSERT_TRUE(kalixInit(l.c_str()));
    // One kernel per process.
    EXPECT_FALSE(kalixInit(l.c_str()));

    long e = -1;
    char* s = kalixEvalString("1+1", &e);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "2");
    EXPECT_EQ(e, 0);
    kalixFreeString(s);
    kalixFreeString(nullptr);

    // An evaluation error and a syntax error both come back as numbers.
    e = 0;
    EXPECT_EQ(kalixEvalString("1/0", &e), nullptr);
    EXPECT_NE(e, 0);
    e = 0;
    EXPECT_EQ(kalixEvalString("1 +* )", &e), nullptr);
    EXPECT_NE(e, 0);

    // The kernel goes on after both.
    s = kalixEvalString("x := 3: x^2 + 1", &e);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "10");
    kalixFreeString(s);

    // Linear output into an open file; the file stays open.
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    kalixEvalFile("[a, b^2]", &e, f, 0);
    EXPECT_EQ(e, 0);
    std::rewind(f);
    char buf[128] = {0};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    EXPECT_NE(std::string(buf, n).find("[a, b^2]"), std::string::npos) << buf;
    std::fclose(f);
    s = kalixEvalString("1+2", &e);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "3");
    kalixFreeString(s);

    EXPECT_TRUE(kalixReset());
    s = kalixEvalString("x", &e);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "x");
    kalixFreeString(s);

    static int calls = 0;
    kalixSetCallback([] { ++calls; });
    kalixSetCallback(nullptr);

    // A collection asked for by the callback, in the middle of an
    // evaluation, freed the cells the evaluation was still building.
    kalixSetCallback([] {
        ++calls;
        kalixGarbageCollection();
    });
    s = kalixEvalString("nops([i $ i = 1..300000])", &e);
    kalixSetCallback(nullptr);
    EXPECT_GT(calls, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "300000");
    EXPECT_EQ(e, 0);
    kalixFreeString(s);
    kalixGarbageCollection();
    kalixExit();
    // Started again after its end, the kernel read freed parser state.
    EXPECT_FALSE(kalixInit(l.c_str()));
}

}  // namespace
