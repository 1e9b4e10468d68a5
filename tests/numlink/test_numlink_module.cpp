// The numlink module in the real kernel: loading, its interface, and the
// errors of its functions carrying the qualified name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../support/kalix_pipe.h"

namespace {

std::string lib() {
    const char* f = std::getenv("KALIX_FIXTURES");
    return std::string(f ? f : "tests/fixtures") + "/../../lib";
}

// Runs kalix in terminal mode with the module path and the input lines.
std::string run(const std::string& moduleDir, const std::string& input) {
    return kxRunPipedArgs(KALIX_BIN, {"-S", "-l", lib(), "-m", moduleDir}, input);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(NumlinkModule, LoadsAndReportsErrorsWithItsName) {
    const std::string out = run(NUMLINK_DIR,
                                "loadmod(\"numlink\"):\n"
                                "numlink::interface;\n"
                                "numlink::doc(1, 2);\n"
                                "numlink::doc(42);\n"
                                "numlink::initmod(); numlink::initmod();\n"
                                "print(\"end\");\n");
    EXPECT_TRUE(has(out, "{doc, stop}")) << out;
    EXPECT_TRUE(has(out, "Error: Wrong number of arguments [numlink::doc]")) << out;
    EXPECT_TRUE(has(out, "Error: Invalid argument [numlink::doc]")) << out;
    EXPECT_FALSE(has(out, "Warning: Module 'numlink'")) << out;
    EXPECT_TRUE(has(out, "\"end\"")) << out;
}

// doc shows the module's page, or the page of one of its functions, through
// the kernel's help: at a piped terminal as text among the results.
TEST(NumlinkModule, DocShowsTheModulesHelpPages) {
    const std::string out = kxRunPipedArgs(KALIX_BIN, {"-S", "-l", lib(), "-m", NUMLINK_DIR, "-h", KALIX_HELP},
                                           "loadmod(\"numlink\"):\n"
                                           "numlink::doc();\n"
                                           "numlink::doc(toscilab);\n"
                                           "numlink::doc(\"isup\");\n"
                                           "numlink::doc(nosuch);\n"
                                           "print(\"end\");\n");
    // No call fails; the pages themselves list errors, indented.
    EXPECT_FALSE(has(out, "\nError:")) << out;
    EXPECT_TRUE(has(out, "The link to Scilab")) << out;
    EXPECT_TRUE(has(out, "numlink::toscilab\nSends a value to Scilab.")) << out;
    EXPECT_TRUE(has(out, "numlink::isup(")) << out;
    EXPECT_TRUE(has(out, "Sorry, no help page available for 'numlink::nosuch' !")) << out;
    EXPECT_TRUE(has(out, "\"end\"")) << out;
}

}  // namespace
