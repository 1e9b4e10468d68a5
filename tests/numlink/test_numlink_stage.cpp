// The Scilab link as a user starts it: the staged installation with the
// front end's default folders, and the build's kernel with the module folder
// that ./run.sh passes; each from an empty home, without ZEL_SCI, with a
// script piped in.
#include <gtest/gtest.h>

#include <string>

#include "numlink_kalix.h"

namespace {

using namespace numlink_test;

TEST(ScilabLinkAsInstalled, StagedAndBuildKernelsStartScilabAndRoundTrip) {
    if (!scilab_installed()) GTEST_SKIP() << "Scilab is not installed";
    const std::string stage = KALIX_STAGE;
    const struct {
        const char* what;
        std::string bin;
        std::vector<std::string> args;
    } kernels[] = {
        {"staged",
         stage + "/linux/bin/kalix",
         {"-l", stage + "/share/lib", "-m", stage + "/linux/modules"}},
        {"run.sh", KALIX_BIN, {"-l", lib(), "-m", NUMLINK_DIR}},
    };
    for (const auto& kernel : kernels) {
        char dir[] = "/tmp/kxnumstageXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string root = dir;
        ASSERT_EQ(std::system(("mkdir '" + root + "/home' '" + root + "/tmp'").c_str()), 0);
        {
            Kalix k(kernel.bin, kernel.args,
                    {"HOME=" + root + "/home", "TMPDIR=" + root + "/tmp", "ZEL_SCI"});
            k.send("loadmod(\"numlink\"):");
            k.send("numlink::ZELstart();");
            k.send(
                "numlink::toscilab(2.25): print(Unquoted, "
                "\"got\".expr2text(numlink::fromscilab()));");
            k.send(
                "numlink::toscilab(\"ab\"): print(Unquoted, "
                "\"got\".expr2text(numlink::fromscilab()));");
            k.send("numlink::stop();");
            k.send("print(\"end\");");
            const std::string out = k.until("\"end\"", 120);
            EXPECT_FALSE(has(out, "Error")) << kernel.what << "\n" << out;
            EXPECT_FALSE(has(out, "cannot open")) << kernel.what << "\n" << out;
            EXPECT_TRUE(has(out, "got2.25")) << kernel.what << "\n" << out;
            EXPECT_TRUE(has(out, "got\"ab\"")) << kernel.what << "\n" << out;
            EXPECT_TRUE(k.finish()) << kernel.what;
        }
        EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
    }
}

}  // namespace
