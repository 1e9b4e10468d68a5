// The kernel environment: defaults, command-line options, secure path lists
// and the secure file-access test, the file being read, user interrupts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/mcl_bytestream.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"

namespace kxmain {
void installDoubles();
// Text of the calls the kernel environment makes, each closed by a semicolon, so a test can check
// their order as well as their arguments.
extern std::string gLog;
extern bool gSecure;
}  // namespace kxmain

namespace {

// Runs setDefaults and setCommandLineOptions over "kalix" and the given
// arguments; returns the count of file arguments.
int options(std::vector<std::string> args, const char* program = "/opt/kx/bin/linux/kalix") {
    kxmain::installDoubles();
    args.insert(args.begin(), program);
    // The pointers lead into the strings of args, which is complete by now; adding a string later
    // could move them. The closing null is the one a real argv has.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // The defaults come first, so every call starts from a fresh environment and no option of an
    // earlier test remains.
    ZELV_env.setDefaults(static_cast<int>(args.size()), argv.data());
    // Calls logged while the defaults are set are dropped, leaving those caused by the options.
    kxmain::gLog.clear();
    return ZELV_env.setCommandLineOptions(static_cast<int>(args.size()), argv.data());
}

// Expected paths pass through the same conversion as the real ones, so the tests also hold where
// /tmp is itself a link.
std::string canon(const char* p) { return ZEL_canonical_path_list(p); }

TEST(ZelEnv, DefaultsFromProgramPath) {
    setenv("HOME", "/home/u", 1);
    options({});
    const ZELT_env& e = ZELV_env;
    // The program folder is the path without its last part, and the installation folder lies two
    // levels above it: /opt/kx/bin/linux gives /opt/kx.
    EXPECT_EQ(e.programDir, "/opt/kx/bin/linux");
    EXPECT_EQ(e.installDir, "/opt/kx");
    EXPECT_EQ(e.defaultExecPath, "/opt/kx/bin/linux/../modules");
    EXPECT_EQ(e.modulePath, "modules");
    EXPECT_EQ(e.userDir, "/home/u/.kalixpro32");
    EXPECT_EQ(e.helpPath, "/opt/kx/bindoc\\ascii");
    EXPECT_EQ(e.tmpDir, "/tmp");
    EXPECT_EQ(e.libMainPath(), "lib");
    EXPECT_EQ(e.libPath(), "");
    // By default reading is allowed in the temporary and the installation folder, writing in the
    // temporary folder only.
    EXPECT_EQ(e.secureReadPath(), canon("/tmp") + ":" + canon("/opt/kx"));
    EXPECT_EQ(e.secureWritePath(), canon("/tmp"));
    EXPECT_EQ(e.mode, 'T');
    EXPECT_EQ(e.watchdogMode, 'T');
    EXPECT_TRUE(e.blockUserInterrupts);
    EXPECT_TRUE(e.bannerFlag);
    EXPECT_FALSE(e.optSecure);
    EXPECT_TRUE(e.optEcho && e.optPrompt);
    EXPECT_EQ(e.arithStackSize, 1000000);
    EXPECT_EQ(e.primeLimit, 1000000);
    ASSERT_NE(e.outStream, nullptr);
    EXPECT_EQ(e.outStream->GetId(), 2);
    EXPECT_EQ(e.errStream->GetId(), 3);

    // With an empty HOME no slash is put in front, so the user folder is a relative name and not
    // one in the root folder.
    setenv("HOME", "", 1);
    options({});
    EXPECT_EQ(ZELV_env.userDir, ".kalixpro32");
}

TEST(ZelEnv, SecureProgramNameSwitchesSecureKernelOn) {
    // The last part of the program path decides. The second call shows that the switch is cleared
    // again under the other name.
    options({}, "/usr/bin/skalix");
    EXPECT_TRUE(ZELV_env.optSecure);
    options({}, "/usr/bin/kalix");
    EXPECT_FALSE(ZELV_env.optSecure);
}

TEST(ZelEnv, GroupedLettersAndFileArguments) {
    EXPECT_EQ(options({"-gv", "-l", "/opt/lib", "f.kx"}), 1);
    EXPECT_EQ(ZELV_env.getDebugMode(), ZEL_DEBUG | ZEL_DEBUG_VERBOSE);
    EXPECT_EQ(ZELV_env.libPath(), "/opt/lib");
    EXPECT_EQ(ZELV_env.libMainPath(), "/opt/lib");

    // An option's argument is the next argument, not the rest of the group,
    // and the rest of the group is still read.
    EXPECT_EQ(options({"-lS", "/x", "-", "a", "-g"}), 2);
    EXPECT_EQ(ZELV_env.libPath(), "/x");
    EXPECT_FALSE(ZELV_env.bannerFlag);
    EXPECT_EQ(ZELV_env.getDebugMode(), 0);

    // Here the dash is the argument of -b and does not end the options; the two names after it are
    // the files.
    EXPECT_EQ(options({"-b", "-", "a.kx", "b.kx"}), 2);
    EXPECT_EQ(ZELV_env.batchOutput, "-");
    EXPECT_FALSE(ZELV_env.bannerFlag);
    EXPECT_FALSE(ZELV_env.optPrompt || ZELV_env.optEcho);
    EXPECT_EQ(kxmain::gLog, "pref(Prompt=0);pref(Echo=0);");

    options({"-f", "-F", "-R"});
    EXPECT_FALSE(ZELV_env.readUserInit || ZELV_env.readPackageInit);
    EXPECT_EQ(ZELV_env.mode, 'M');
    EXPECT_EQ(ZELV_env.getDebugMode(), ZEL_DEBUG_FRONTEND);
    options({"-n", "-E", "-U", "opts"});
    EXPECT_FALSE(ZELV_env.readUserInit);
    EXPECT_EQ(ZELV_env.mode, 'E');
    EXPECT_EQ(ZELV_env.userOptions, "opts");
    options({"-X", "/tmp/kx.sock"});
    EXPECT_EQ(ZELV_env.mode, 'X');
    EXPECT_EQ(ZELV_env.socketPath(), "/tmp/kx.sock");
}

TEST(ZelEnv, PackagePathsExtendTheSecureReadAndExecLists) {
    options({});
    // Held as copies, because the next call of options sets the lists anew.
    std::string read = ZELV_env.secureReadPath();
    std::string exec = ZELV_env.secureExecPath();
    options({"-p", "/pk1", "-p", "/pk2"});
    // Package folders are joined by commas, the secure lists by colons. The write list gains
    // nothing from a package path.
    EXPECT_EQ(ZELV_env.packPath(), "/pk1,/pk2");
    EXPECT_EQ(ZELV_env.secureReadPath(), read + ":/pk1:/pk2");
    EXPECT_EQ(ZELV_env.secureExecPath(), exec + ":/pk1:/pk2");
    EXPECT_EQ(ZELV_env.secureWritePath(), canon("/tmp"));
}

TEST(ZelEnv, SecureListOptions) {
    options({});
    std::string read = ZELV_env.secureReadPath();
    // A plus sign appends to the default list, an equals sign replaces it. The list name may be
    // written all in small or all in capital letters.
    options({"-P", "srp+", "/data"});
    EXPECT_EQ(ZELV_env.secureReadPath(), read + ":/data");
    options({"-P", "SWP=", "/w1:/w2/../w3", "-P", "sxp=", "/tmp/./x"});
    EXPECT_EQ(ZELV_env.secureWritePath(), "/w1:/w2/../w3");   // unresolvable ".." stays
    EXPECT_EQ(ZELV_env.secureExecPath(), canon("/tmp") + "/x");

    ZELV_env.setSecureReadPath("/a");
    ZELV_env.appendSecureReadPath("/b");
    EXPECT_EQ(ZELV_env.secureReadPath(), "/a:/b");
    // Appending to an empty list must not leave a colon in front, as that would make an empty
    // first entry.
    ZELV_env.setSecureReadPath("");
    ZELV_env.appendSecureReadPath("/c");
    EXPECT_EQ(ZELV_env.secureReadPath(), "/c");
}

TEST(ZelEnv, SwitchLettersSetSwitchAndPreference) {
    // A small letter switches off and a capital one on; each letter also sets the preference of
    // the same meaning, in the order written.
    options({"-P", "sE"});
    EXPECT_FALSE(ZELV_env.optSecure);
    EXPECT_TRUE(ZELV_env.optEcho);
    EXPECT_EQ(kxmain::gLog, "pref(SecureKernel=0);pref(Echo=1);");
    // For a letter given twice the last one counts: w switches warnings off and W on again.
    options({"-P", "SLpwW"});
    EXPECT_TRUE(ZELV_env.optSecure && ZELV_env.optSignedLib && ZELV_env.optWarn);
    EXPECT_FALSE(ZELV_env.optPrompt);
}

TEST(ZelEnv, StackSizeAndPrimeLimitKeepTheirValueOnBadInput) {
    testing::internal::CaptureStderr();
    // The smallest value below the range. The message is printed, the default stays in force and
    // the program goes on.
    options({"-L", "0"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nPrime number limit must be integer of range 1..2147483390.\n"
              "\nUsing default size:  1000000\n");
    EXPECT_EQ(ZELV_env.primeLimit, 1000000);

    // The upper end itself still belongs to the range.
    options({"-L", "2147483390"});
    EXPECT_EQ(ZELV_env.primeLimit, 2147483390);

    testing::internal::CaptureStderr();
    // Both values are refused, 12x because of the letter after the digits, so the message appears
    // twice and 12 is not used.
    options({"-a", "0", "-a", "12x"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nStack size must be integer > 0. Using default size: 1000000 Bytes.\n"
              "\nStack size must be integer > 0. Using default size: 1000000 Bytes.\n");
    EXPECT_EQ(ZELV_env.arithStackSize, 1000000);

    testing::internal::CaptureStderr();
    // A number too large for a long is not treated like a bad one: the size becomes LONG_MAX
    // instead of the default.
    options({"-a", "99999999999999999999999"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nStack size out of range. Trying maximum size: " + std::to_string(LONG_MAX) +
                  " Bytes.\n");
    EXPECT_EQ(ZELV_env.arithStackSize, LONG_MAX);

    options({"-a", "4096"});
    EXPECT_EQ(ZELV_env.arithStackSize, 4096);
}

TEST(ZelEnv, LongPathArgumentsAreTakenWhole) {
    std::string longPath = "/" + std::string(20000, 'p');
    options({"-m", longPath, "-u", longPath, "-l", longPath});
    EXPECT_EQ(ZELV_env.modulePath, longPath);
    EXPECT_EQ(ZELV_env.userDir, longPath);
    EXPECT_EQ(ZELV_env.libPath(), longPath);
    EXPECT_EQ(ZELV_env.libMainPath(), longPath);
    options({"-h", longPath});
    // The help path is the exception: it is cut to 4095 characters, while the other paths keep all
    // 20001. The index name gets the same shortened text.
    EXPECT_EQ(ZELV_env.helpPath, longPath.substr(0, 4095));
    EXPECT_EQ(ZELV_env.helpIndexName, ZELV_env.helpPath);
}

TEST(ZelEnv, CoverageAndWatchdog) {
    options({"-t", "cov.log"});
    EXPECT_EQ(ZELV_env.getDebugMode(), ZEL_DEBUG);
    EXPECT_TRUE(ZELV_env.hasCoverageLog);
    EXPECT_EQ(ZELV_env.coverageLog, "cov.log");
    // The preference is set before the coverage log is opened, and the log text fixes that order.
    EXPECT_EQ(kxmain::gLog, "pref(IgnoreNoDebug=1);gcov_init(cov.log);");

    options({"-w", "0"});
    // A time of 0 starts no alarm. After the 100 below, alarm(0) both shows that one is pending
    // and cancels it, so it cannot go off in a later test.
    EXPECT_EQ(alarm(0), 0u);
    options({"-w", "100"});
    EXPECT_GT(alarm(0), 0u);
    signal(SIGALRM, SIG_DFL);
}

using ZelEnvDeathTest = testing::Test;

TEST_F(ZelEnvDeathTest, BadOptionsPrintTheUsageAndExitWithOne) {
    // One row for each way to fail: an unknown letter, alone or inside a group, a time that is
    // negative or no plain number, an unknown switch, a missing argument, and a list name that
    // mixes capital and small letters.
    const std::vector<std::vector<std::string>> bad = {
        {"-z"}, {"-w", "-1"}, {"-w", "3s"}, {"-P", "x"}, {"-P", "srp+"}, {"-l"}, {"-gq"},
        {"-P", "Srp+", "/x"}};
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        // The options run in a child process, so neither the exit nor the changed environment
        // reaches the other tests.
        EXPECT_EXIT(options(args), testing::ExitedWithCode(1), "^\nUsage:\nkalix \\[-g\\]");
    }
    EXPECT_EXIT(options({"-V"}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(options({"-r"}), testing::ExitedWithCode(0), "");
}

// --- secure file access ---

class SecureAccess : public testing::Test {
protected:
    void SetUp() override {
        // Gives the environment its default lists, to which the outside folder is added further
        // down.
        options({});
        kxmain::gSecure = true;
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/kx_secure_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = canon(tmpl);
        // A folder outside the temporary folder, for reading through links.
        std::string base = canon(".");
        // When the tests run below /tmp, a folder there would not be outside it, so another base
        // is taken.
        if (base.compare(0, 4, "/tmp") == 0) base = "/var/tmp";
        std::string outTmpl = base + "/kx_secure_outside_XXXXXX";
        ASSERT_NE(mkdtemp(&outTmpl[0]), nullptr);
        outside = canon(outTmpl.c_str());
        // Added to the read list alone, so the folder can be read but not written.
        ZELV_env.appendSecureReadPath(outside.c_str());
        // The links made in the test need an existing target to resolve to.
        std::string f = outside + "/file";
        FILE* fp = fopen(f.c_str(), "w");
        ASSERT_NE(fp, nullptr);
        fclose(fp);
    }
    void TearDown() override {
        kxmain::gSecure = false;
        // Removes the links themselves, not what they point to, so the linked system file is
        // untouched.
        std::string cmd = "rm -rf '" + dir + "' '" + outside + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir;
    std::string outside;
};

TEST_F(SecureAccess, TableOfPathsAndModes) {
    ASSERT_EQ(symlink("/etc/passwd", (dir + "/link").c_str()), 0);
    // The target is never created, so the link cannot be resolved and has to be recognised as a
    // link by itself.
    ASSERT_EQ(symlink((dir + "/none").c_str(), (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/file").c_str(), (dir + "/inlink").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/file").c_str(), (outside + "/olink").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    FILE* fp = fopen((dir + "/sub/f").c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    ASSERT_EQ(symlink((dir + "/sub").c_str(), (dir + "/sublink").c_str()), 0);

    // The mode picks the list to search, and a mode outside the known set is refused even for a
    // path that may be both read and written, as r+ and w+ show. Below /tmp a link on the way is
    // refused for reading when its target stays in /tmp, but accepted when the target lies in
    // another folder of the read list.
    struct Case {
        std::string path;
        const char* mode;
        bool allowed;
    };
    const Case cases[] = {
        {"a.kx", "r", false},                        // relative
        {dir + "/x", "w", true},                     // a new file in /tmp
        {dir + "/x", "wb", true},
        {dir + "/x", "a", true},
        {dir + "/x", "r", true},
        {dir + "/x", "rt", true},
        {dir + "/sub/f", "w", true},
        {dir + "/link", "w", false},                 // a link out of the folder
        {dir + "/dangling", "w", false},             // a dangling link is a link
        {dir + "/sublink/f", "w", false},            // a linked part on the way
        {dir + "/sublink/f", "r", false},            // and reading it inside /tmp
        {dir + "/inlink", "r", true},                // its target lies outside /tmp, in the list
        {outside + "/olink", "r", true},             // reading through a link outside /tmp
        {outside + "/olink", "w", false},            // outside the write list
        {dir + "/x", "r+", false},                   // unknown modes
        {dir + "/x", "w+", false},
        {dir + "/x", "", false},
        {dir + "/x", "x", false},                    // not in the exec list
        {dir + "/sub/../x", "r", true},              // resolved inside the folder
        {"/tmp/../etc/passwd", "r", false},          // resolved outside the list
        {"/tmpx/a", "w", false},                     // a sibling is not inside
        {"/tmp", "w", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.mode);
        EXPECT_EQ(MUT_isSecureFileAccess(c.path.c_str(), c.mode), c.allowed);
    }
}

TEST_F(SecureAccess, FolderEntriesMatchWholeComponents) {
    // The colon at the end adds an empty entry, which must not be taken as a prefix of every path.
    ZELV_env.setSecureWritePath("/srv/data:");
    EXPECT_TRUE(MUT_isSecureFileAccess("/srv/data", "w"));
    EXPECT_TRUE(MUT_isSecureFileAccess("/srv/data/a/b", "w"));
    // Comparing the beginning alone would accept this path; after the folder name there has to be
    // a slash or the end.
    EXPECT_FALSE(MUT_isSecureFileAccess("/srv/database", "w"));
    EXPECT_FALSE(MUT_isSecureFileAccess("/etc/passwd", "w"));   // the empty entry allows nothing
    // An empty list refuses everything, even the temporary folder that is writable by default.
    ZELV_env.setSecureWritePath("");
    EXPECT_FALSE(MUT_isSecureFileAccess((dir + "/x").c_str(), "w"));
    // The root entry already ends in a slash, so looking for the entry followed by another slash
    // would miss every path below it.
    ZELV_env.setSecureExecPath("/");
    EXPECT_TRUE(MUT_isSecureFileAccess("/usr/bin/env", "x"));
}

TEST_F(SecureAccess, EverythingIsAllowedOutsideSecureMode) {
    kxmain::gSecure = false;
    // Both the relative path and the mode w+ are refused in secure mode, so these calls show that
    // no check is made at all.
    EXPECT_TRUE(MUT_isSecureFileAccess("a.kx", "r"));
    EXPECT_TRUE(MUT_isSecureFileAccess("/etc/x", "w+"));
}

TEST(ZelEnv, CanonicalPathLists) {
    // With a null buffer getcwd allocates the result, which is freed once the text has been
    // copied.
    char* cwd = getcwd(nullptr, 0);
    std::string here = cwd;
    free(cwd);
    EXPECT_EQ(ZEL_canonical_path_list("/tmp/"), canon("/tmp"));
    EXPECT_EQ(ZEL_canonical_path_list("."), here);
    // The folder does not exist, so it cannot be resolved on disk; the single dot and the closing
    // slash are still removed from the text.
    EXPECT_EQ(ZEL_canonical_path_list("/nonexistent/a/./b/"), "/nonexistent/a/b");
    // The empty entry stays in its place, so the conversion changes no entry count.
    EXPECT_EQ(ZEL_canonical_path_list("/a::/b"), "/a::/b");
    EXPECT_EQ(ZEL_canonical_path_list(""), "");
    EXPECT_EQ(ZEL_canonical_path_list("/usr/../usr//bin"), canon("/usr/bin"));
}

TEST(ZelEnv, FileBeingReadSetsFilepath) {
    options({});
    const char* name = "/a/b/c.kx";
    ZELV_env.set_READ_FILENAME(name);
    // This compares two pointers, not two texts: the environment hands back the caller's own
    // string, which therefore has to stay alive while it is set.
    EXPECT_EQ(ZELV_env.get_READ_FILENAME(), name);
    ZELV_env.set_READ_FILENAME("c.kx");
    ZELV_env.set_READ_FILENAME(nullptr);
    EXPECT_EQ(ZELV_env.get_READ_FILENAME(), nullptr);
    // Each change of the name reports its folder, up to and including the last slash. A bare name
    // gives an empty folder, a null name NIL.
    EXPECT_EQ(kxmain::gLog, "filepath(/a/b/);filepath();filepath(NIL);");
}

TEST(ZelEnv, LibraryPathListAndMainPath) {
    options({});
    ZELV_env.setLibPath("/a,/b/lib");
    EXPECT_EQ(ZELV_env.libPath(), "/a,/b/lib");
    // The entries are separated by commas and the last one is the main path; a single entry is its
    // own main path.
    EXPECT_EQ(ZELV_env.libMainPath(), "/b/lib");
    ZELV_env.setLibPath("/c");
    EXPECT_EQ(ZELV_env.libMainPath(), "/c");
}

TEST(ZelEnv, UserInterruptsAndStatus) {
    options({});
    ZELT_env& e = ZELV_env;
    // Both setters return the value before the change: no interrupt was pending here, and
    // interrupts were blocked by default.
    EXPECT_FALSE(e.setUserInterrupt(true));
    EXPECT_FALSE(e.isUserInterrupt());   // blocked
    EXPECT_TRUE(e.setBlockUserInterrupts(false));
    // The interrupt set while blocked was kept, not lost. Asking does not clear it either, so the
    // same one is still pending when the interactive mode is tried next.
    EXPECT_TRUE(e.isUserInterrupt());

    // In the interactive debugger an interrupt becomes a step.
    e.setDebugMode(ZEL_DEBUG | ZEL_DEBUG_INTERACTIVE);
    // The answer is false because the pending interrupt has been used up by the step; its flag is
    // cleared with it.
    EXPECT_FALSE(e.isUserInterrupt());
    EXPECT_EQ(kxmain::gLog, "debugger_step;");
    EXPECT_FALSE(e.userInterrupt);
    // A leave request ends the interactive mode first.
    e.debugLeave = true;
    e.setUserInterrupt(true);
    // With the interactive mode ended, the interrupt is an ordinary one again and is reported as
    // such. The leave request is used up and plain debug mode remains.
    EXPECT_TRUE(e.isUserInterrupt());
    EXPECT_FALSE(e.debugLeave);
    EXPECT_EQ(e.getDebugMode(), ZEL_DEBUG);
    e.setDebugNotInteractive();
    e.setDebugOff();
    EXPECT_EQ(e.getDebugMode(), 0);

    EXPECT_TRUE(e.getStatusContinue());
    // A break is neither continue nor quit, so both questions have to answer no while the level is
    // kept.
    e.setStatus({ZEL_STATUS_BREAK, 3});
    EXPECT_EQ(e.getStatus().level, 3);
    EXPECT_FALSE(e.getStatusContinue() || e.getStatusQuit());
    e.setStatusQuit();
    EXPECT_TRUE(e.getStatusQuit());
    e.setStatusContinue();
    EXPECT_TRUE(e.getStatusContinue());

    EXPECT_FALSE(e.isInitializing());
    e.memoryStarting = true;
    EXPECT_TRUE(e.isInitializing());
    // The environment is global, so the flag is put back for the tests that follow.
    e.memoryStarting = false;
}

}  // namespace
