// String built-ins that run out of memory raise "Out of memory" and the
// session goes on, as for any other value too large to build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalix_pipe.h"
#include "under_asan.h"

namespace {

// What kalix printed for each statement, under an address-space limit of
// about 1 GB; the statements each make a value of at most 100 MB.
std::string limitedSession(const std::vector<std::string>& statements) {
    std::string input = "PRETTYPRINT := FALSE:\n";
    for (const std::string& s : statements) input += s + "\n";
    return kxRunPipedArgs("/bin/sh", {"-c", "ulimit -v 1000000 && exec \"$0\" -l \"$1\"", KALIX_BIN,
                                      KALIX_LIB},
                          input);
}

TEST(LangStringsMemory, TooLargeResultsAreErrors) {
#ifdef KALIX_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit the limit";
#endif
    const std::vector<std::string> cases = {
        "s := \"abc\": s[1500000000] := \"x\";",
        "s := \"abc\": s[1500000000..1500000001] := \"x\";",
        "text2list(b, [\"a\"]);",
        "text2tbl(b, [\"a\"]);",
        "tbl2text(table(i = b $ i = 1..25));",
    };
    std::vector<std::string> statements = {
        "b := _concat(\"a\" $ i = 1..1000): b := _concat(b $ i = 1..1000): "
        "b := _concat(b $ i = 1..50): length(b);"};
    for (size_t k = 0; k < cases.size(); ++k) {
        statements.push_back(cases[k]);
        statements.push_back("after(" + std::to_string(k) + ");");
    }
    const std::string out = limitedSession(statements);
    ASSERT_NE(out.find("\n50000000\n"), std::string::npos) << out;
    for (size_t k = 0; k < cases.size(); ++k) {
        const std::string echo = ">> " + cases[k] + "\n";
        const size_t at = out.find(echo);
        ASSERT_NE(at, std::string::npos) << cases[k] << "\n" << out;
        const std::string next = "Error: Out of memory\n>> after(" + std::to_string(k) +
                                 ");\nafter(" + std::to_string(k) + ")\n";
        EXPECT_EQ(out.compare(at + echo.size(), next.size(), next), 0)
            << cases[k] << "\n" << out.substr(at);
    }
}

}  // namespace
