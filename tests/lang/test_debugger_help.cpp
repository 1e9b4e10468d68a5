// The debugger's own help (its command ?) says what its commands do: what
// q is said to do is what it does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

TEST(DebuggerHelp, QuitIsListedAsAbortingAndAborts) {
    const std::vector<std::string> out =
        kxlang::run({"h := proc(x) begin x; args(5) end_proc:", "debug(h(1))", "?", "q"});
    ASSERT_GE(out.size(), 2u);
    const std::string& stop = out[1];
    EXPECT_NE(stop.find("\n  q              quit debugging; the computation is aborted\n"),
              std::string::npos)
        << stop;
    EXPECT_NE(stop.find("wdz>q\nError: Computation aborted"), std::string::npos) << stop;
}

}  // namespace
