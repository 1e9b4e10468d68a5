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

#include "kalix_pipe.h"

namespace {

std::string lib() {
    const char* f = std::getenv("KALIX_FIXTURES");
    return std::string(f ? f : "tests/fixtures") + "/../../lib";
}

// A private folder (mode 0755) removed at the end.
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/kxmdlXXXXXX";
        path = mkdtemp(t);
        chmod(path.c_str(), 0755);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    std::string copy(const char* from, const std::string& name, mode_t mode = 0755) const {
        std::ifstream in(from, std::ios::binary);
        const std::string file = path + "/" + name;
        std::ofstream out(file, std::ios::binary);
        out << in.rdbuf();
        out.close();
        chmod(file.c_str(), mode);
        return file;
    }
};

std::string run(const std::string& moduleDir, const std::string& input) {
    return kxRunPipedArgs(KALIX_BIN, {"-S", "-l", lib(), "-m", moduleDir}, input);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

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
    EXPECT_TRUE(has(out, "Error: Bad module, can't load 'text' [loadmod]")) << out;
    EXPECT_TRUE(has(out, "Error: Bad module, can't load 'empty' [loadmod]")) << out;
    EXPECT_TRUE(has(out, "WARNING: dynamic module version conflict")) << out;
    EXPECT_TRUE(has(out, "Error: Bad module, can't initialize 'noentry' [loadmod]")) << out;
    EXPECT_TRUE(has(out, "Error: Bad type of file, can't load module 'folder' [loadmod]")) << out;
    EXPECT_TRUE(has(out, "Error: Bad type of file, can't load module 'fifo' [loadmod]")) << out;
    EXPECT_TRUE(has(out, "Error: Bad type of file, can't load module [fifo::f]")) << out;
    EXPECT_TRUE(has(out, "\"alive\"")) << out;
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
    EXPECT_TRUE(has(out, "Error: tbadmod: cannot start")) << out;
    EXPECT_TRUE(has(out, "Error: tbadmod: kernel error")) << out;
    EXPECT_TRUE(has(out, "Error: Module doesn't fit Kalix kernel version 'tbadmod' [loadmod]"))
        << out;
    EXPECT_TRUE(has(out, "Error: Module static or in use, can't unload [unloadmod]")) << out;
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
    EXPECT_TRUE(has(out, "Error: Module static or in use, can't unload [unloadmod]")) << out;
    EXPECT_TRUE(has(out, "Error: Can't unload module(s) [unloadmod]")) << out;
    EXPECT_TRUE(has(out, " 5\n")) << out;
    EXPECT_TRUE(has(out, "Error: tmod::add: two arguments expected")) << out;
    EXPECT_TRUE(has(out, "Error: MDM_object: Request for unknown kernel object")) << out;
    EXPECT_TRUE(has(out, "\"hello from tmod\"")) << out;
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
    EXPECT_TRUE(has(out, "Permission denied, can't read module 'tmod' [loadmod]")) << out;
    EXPECT_TRUE(has(out, "\"hello from tmod\"")) << out;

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
    EXPECT_TRUE(has(out, "\"hello from tmod\"")) << out;
    EXPECT_TRUE(has(out, "Error: Bad name or path too long [" + name + "::hello]")) << out;
    EXPECT_FALSE(has(out, "tbadmod")) << out;
    EXPECT_TRUE(has(out, "\"alive\"")) << out;
}

}  // namespace
