// Loading modules from odd places and odd files, failing initialisations,
// and calls that meet a module in use: each gives its error and leaves the
// kernel usable.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "mdm_run.h"

namespace {

using kxmdm::expectAll;
using kxmdm::has;
using kxmdm::run;
using kxmdm::TempDir;

TEST(ModuleLoading, FilesThatAreNoModules) {
    TempDir dir;
    std::ofstream(dir.path + "/text.mdm") << "not a shared object\n";
    std::ofstream(dir.path + "/empty.mdm");
    // A shared object without the version marker and the entry.
    Dl_info libm{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &libm), 0);
    dir.copy(libm.dli_fname, "noentry.mdm");
    mkdir((dir.path + "/folder.mdm").c_str(), 0755);
    // Opening a pipe would wait for a writer for ever.
    mkfifo((dir.path + "/fifo.mdm").c_str(), 0644);
    const std::string out = run(dir.path,
                                "loadmod(\"text\");\nloadmod(\"empty\");\nloadmod(\"noentry\");\n"
                                "loadmod(\"folder\");\nloadmod(\"fifo\");\n"
                                "external(\"fifo\", \"f\")();\nunloadmod();\nprint(\"alive\");\n");
    expectAll(out, {"Error: Bad module, can't load 'text' [loadmod]",
                    "Error: Bad module, can't load 'empty' [loadmod]",
                    "WARNING: dynamic module version conflict",
                    "Error: Bad module, can't initialize 'noentry' [loadmod]",
                    "Error: Bad type of file, can't load module 'folder' [loadmod]",
                    "Error: Bad type of file, can't load module 'fifo' [loadmod]",
                    "Error: Bad type of file, can't load module [fifo::f]", "\"alive\""});
}

TEST(ModuleLoading, FailedInitialisationLeavesNoEntry) {
    TempDir dir;
    dir.copy(KALIX_TBADMOD, "tbadmod.mdm");
    std::string input;
    // Each way to fail, then a load that succeeds and a call.
    for (const char* m : {"1", "2", "3", "4", "1"})
        input += std::string("TBADMOD := ") + m + ": loadmod(\"tbadmod\");\n"
                 "TBADMOD := 0: d := loadmod(\"tbadmod\"): print(" + m + ", d::hello());\n"
                 "unloadmod(\"tbadmod\"):\n";
    input += "print(\"alive\");\n";
    const std::string out = run(dir.path, input);
    expectAll(out, {"Error: tbadmod: cannot start", "Error: tbadmod: kernel error",
                    "Error: Module doesn't fit Kalix kernel version 'tbadmod' [loadmod]",
                    "Error: Module static or in use, can't unload [unloadmod]"});
    for (const char* m : {"1", "2", "3", "4"})
        EXPECT_TRUE(has(out, std::string(m) + ", \"hello from tbadmod\"")) << m << "\n" << out;
    EXPECT_TRUE(has(out, "\"alive\"")) << out;
}

TEST(ModuleLoading, AModuleInUseStaysLoaded) {
    TempDir dir;
    dir.copy(KALIX_TMOD, "tmod.mdm");
    const std::string out = run(dir.path,
                                "loadmod(\"tmod\"):\n"
                                "tmod::add(unloadmod(\"tmod\", Force), 1);\n"
                                "tmod::add(unloadmod(), 1);\n"
                                "tmod::add(2, 3);\n"
                                "tmod::add(1);\ntmod::half(\"x\");\ntmod::probe(x);\n"
                                "tmod::probe(10^30);\ntmod::probe(-1);\n"
                                "unloadmod(\"tmod\");\ntmod::hello();\n");
    expectAll(out, {"Error: Module static or in use, can't unload [unloadmod]",
                    "Error: Can't unload module(s) [unloadmod]", " 5\n",
                    "Error: tmod::add: two arguments expected",
                    "Error: MDM_object: Request for unknown kernel object", "\"hello from tmod\""});
}

// The file that was found and checked is the one that runs.
TEST(ModuleLoading, ThroughSymbolicLinksAndRelativePaths) {
    TempDir safe, open, elsewhere;
    // A module in a folder that anybody may write, reached through a link
    // from a safe folder.
    chmod(open.path.c_str(), 0777);
    open.copy(KALIX_TMOD, "tmod.mdm");
    ASSERT_EQ(symlink((open.path + "/tmod.mdm").c_str(), (safe.path + "/tmod.mdm").c_str()), 0);
    // A link to a module in a safe folder is followed.
    elsewhere.copy(KALIX_TMOD, "real.mdm");
    ASSERT_EQ(symlink((elsewhere.path + "/real.mdm").c_str(), (safe.path + "/linked.mdm").c_str()),
              0);
    std::string out = run(safe.path,
                          "loadmod(\"tmod\");\nloadmod(\"linked\"):\nlinked::hello();\n");
    expectAll(out,
              {"Permission denied, can't read module 'tmod' [loadmod]", "\"hello from tmod\""});

    // READPATH "" names the working folder: the module found there runs,
    // not one of that name on the system's library path.
    TempDir work, other;
    work.copy(KALIX_TMOD, "tmod.mdm");
    other.copy(KALIX_TBADMOD, "tmod.mdm");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(work.path.c_str()), 0);
    setenv("LD_LIBRARY_PATH", other.path.c_str(), 1);
    TempDir none;
    out = run(none.path, "READPATH := \"\":\nloadmod(\"tmod\"):\ntmod::hello();\n");
    unsetenv("LD_LIBRARY_PATH");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(has(out, "\"hello from tmod\"")) << out;
    EXPECT_FALSE(has(out, "tbadmod")) << out;
}

TEST(ModuleLoading, AFolderInTheNameOfAModuleFunctionIsRefused) {
    // The executor of an external function names its module; changed to a
    // name with "..", it loaded a module from outside the module path.
    TempDir mods, elsewhere;
    mods.copy(KALIX_TMOD, "tmod.mdm");
    elsewhere.copy(KALIX_TBADMOD, "x.mdm");
    const std::string name = "../" + elsewhere.path.substr(elsewhere.path.rfind('/') + 1) + "/x";
    const std::string out = run(mods.path,
                                "f := external(\"tmod\", \"hello\"):\n"
                                "g := subsop(f, 1 = subsop(op(f, 1), 2 = \"" + name + "\")):\n"
                                "f();\ng();\nprint(\"alive\");\n");
    expectAll(out,
              {"\"hello from tmod\"", "Error: Bad name or path too long [" + name + "::hello]"});
    EXPECT_FALSE(has(out, "tbadmod")) << out;
    EXPECT_TRUE(has(out, "\"alive\"")) << out;
}

}  // namespace
