// The kalix program on pipes with awkward input: lines longer than one
// piece of the line reader, and (in a session driven line by line) the
// debugger given bad commands.
#include <gtest/gtest.h>

#include <string>

#include "../support/kalix_pipe.h"

namespace {

const std::string kLib = std::string(KALIX_E2E_DIR) + "/../../lib";

std::string run(const std::string& input) { return kxRunPiped(KALIX_BIN, kLib.c_str(), input); }

// Before: a line was echoed in pieces of 511 characters, each followed by a
// newline of its own.
TEST(KalixInputEdges, ALongLineIsEchoedWhole) {
    for (int terms : {300, 1000}) {
        std::string line = "x := 0";
        for (int i = 0; i < terms; ++i) line += "+1";
        line += ";";
        const std::string out = run(line + "\n" + line + "\n");
        EXPECT_NE(out.find(">> " + line + "\n"), std::string::npos) << terms << "\n" << out;
        EXPECT_NE(out.find(std::to_string(terms)), std::string::npos) << out;
    }
}

}  // namespace
