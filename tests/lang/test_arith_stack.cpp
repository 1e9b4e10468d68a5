// The arithmetic stack seen from a session: big numbers work the first time
// at the default settings; with -a a computation that needs more gives the
// overflow message once and the session goes on.
#include <gtest/gtest.h>

#include <string>

#include "kalix_pipe.h"
#include "kalix_session.h"

namespace {

// The whole output of kalix -a <bytes> over the input.
std::string runWithStack(const char* bytes, const std::string& input) {
    return kxRunPipedArgs(KALIX_BIN, {"-S", "-l", KALIX_LIB, "-a", bytes}, input);
}

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST(LangArithStack, BigNumbersWorkTheFirstTime) {
    const auto got = kxlang::run({"print(2^100000):", "length(expr2text(fact(100000)));",
                                  "x := 2^100000: length(expr2text(x));", "bool(fact(30000) > 10^100000);"});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].find("Error"), std::string::npos);
    EXPECT_GE(got[0].size(), 30103u);
    EXPECT_EQ(got[0].substr(0, 5), "99900");
    EXPECT_EQ(got[1], "456574");
    EXPECT_EQ(got[2], "30103");
    EXPECT_EQ(got[3], "TRUE");
}

TEST(LangArithStack, AtTheMaximumTheMessageComesOnceAndTheSessionGoesOn) {
    // e to 300000 digits needs more than 1 MB of library stack (pi no
    // longer does: it is summed on GMP integers outside that stack).
    const std::string out =
        runWithStack("1000000", "DIGITS := 300000: x := exp(1.0):\n1 + 1;\nquit\n");
    EXPECT_EQ(count(out, "Error: PARI stack overflow. Doubling the stack size.\n"
                         "       New size: 1953 KB. Please retype the last command"),
              1u)
        << out;
    EXPECT_NE(out.find(">> 1 + 1;\n\n                                     2\n"), std::string::npos) << out;
}

}  // namespace
