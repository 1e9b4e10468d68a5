// Start-up, command loop and shut-down: the order of the steps and of the
// module table, exit statuses and messages, signals, banner and memory
// figures. Whole runs happen in child processes (death tests), since they
// start the memory manager, install signal handlers and end the process.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "main/mcl_events.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "main/zel_main.h"
#include "store/mmm_memory.h"
#include "base/mbs_errcodes.h"

namespace kxmain {
// The tests call installDoubles() first and then set these variables, so that the settings made
// for a run are not overwritten. In the death tests this happens in the child, and the parent
// keeps its own values.
void installDoubles();
extern std::string gLog;
extern bool gSecure;
extern bool gHasClient;
extern bool gAnyClient;
extern long gFeatures;
extern bool gAck;
extern int gCommandsLeft;
extern int gQuitAfterCommands;
extern std::string gLibpath;
extern bool gHasLibpath;
extern int gSysinitError;
extern int gUserinitError;
// Indexed by the position of the file in the batch, from 0: an error in element 1 hits the second
// file.
extern int gFileErrors[8];
extern int gCommandError;
extern std::string gSent;
extern long gArithStack;
}  // namespace kxmain

namespace {

using namespace kxmain;

// A literal text as an extended regular expression.
std::string literal(const std::string& text) {
    // The log is full of parentheses and dots, which would act as operators in a pattern.
    // "sysinit.kx" becomes "sysinit\.kx", for example.
    std::string out;
    for (char c : text) {
        if (std::string("^$.|?*+()[]{}\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Death tests match against standard error, so the log must go there. The leading newline puts
// "LOG:" at the start of a line.
void dumpLog() { std::fprintf(stderr, "\nLOG:%s\n", gLog.c_str()); }

// Runs the program's main sequence over "kalix" and the arguments, with
// the record of the doubles written to standard error at exit.
void runKernel(std::vector<std::string> args, const char* program = "/opt/kx/bin/kalix") {
    // Registered before start-up, so the log is also written when start-up itself ends the process
    // through exit(). Exit handlers run in reverse order, so those registered later can still add
    // to the log.
    std::atexit(dumpLog);
    // The argv entries point into these strings. Both vectors are static so that the pointers stay
    // good after the function, and keep must not change once argv is filled.
    static std::vector<std::string> keep;
    keep = std::move(args);
    keep.insert(keep.begin(), program);
    static std::vector<char*> argv;
    argv.clear();
    for (std::string& a : keep) argv.push_back(&a[0]);
    // As for a real main(), the list ends with a null pointer that argc does not count: {"-b",
    // "-"} gives argc 3 with the program name.
    argv.push_back(nullptr);
    int argc = static_cast<int>(keep.size());
    // The command loop is entered only if start-up reports success, but the shut-down follows
    // either way.
    if (ZEL_maininit(argc, argv.data())) ZEL_mainexecute(true);
    ZEL_mainexit(0, true);
}

// The start-up record of a plain terminal run, shared by the tests that check it in full. The init
// files run between hist_off and hist_on, and the user and package files each have a state_save
// and state_release pair of their own.
const std::string kTerminalStart =
    "pref_first_init;line_input_init;set_output;parser(T);new_switch(T);new_client;"
    "handle_init;assign_path_vars;activate_first_client;hist_off;sysinit;state_save;userinit;"
    "state_release;state_save;pkginit;state_release;hist_on;free_unused;";

using ZelMainDeathTest = testing::Test;

// The suite name ends in DeathTest, so googletest runs it ahead of the ordinary suites. Of the
// three commands available the second one quits: the log shows a full round with remove_dead and
// save_descr, then a bare "command;" and the shut-down. The closing "$" proves that nothing
// follows.
TEST_F(ZelMainDeathTest, TerminalRunStartsServesAndShutsDownInOrder) {
    EXPECT_EXIT(
        {
            installDoubles();
            gHasClient = true;
            gAnyClient = true;
            gFeatures = ZEL_CAN_QUIT;
            gCommandsLeft = 3;
            gQuitAfterCommands = 1;   // the second command quits
            runKernel({});
        },
        testing::ExitedWithCode(0),
        literal("LOG:" + kTerminalStart +
                "command;remove_dead;save_descr;command;call_on_exit;queue_quit;delete_switch;filepath(NIL);\n") +
            "$");
}

// gAnyClient is not set here, so the loop stops after the remove_dead of the first command,
// without a quit request. The -t option adds gcov_exit to the shut-down, after call_on_exit and
// before delete_switch.
TEST_F(ZelMainDeathTest, LoopEndsWhenTheLastClientIsGone) {
    EXPECT_EXIT(
        {
            installDoubles();
            gHasClient = true;
            gCommandsLeft = 1;
            runKernel({"-t", "cov.log"});
        },
        testing::ExitedWithCode(0),
        literal("command;remove_dead;call_on_exit;gcov_exit;delete_switch;filepath(NIL);\n") + "$");
}

// The server has to listen before it can wait, and handle_init follows only after the waiting
// select. The pattern has no end anchor, so the rest of the run is left open.
TEST_F(ZelMainDeathTest, SocketModeWaitsForTheInitMessage) {
    EXPECT_EXIT(
        {
            installDoubles();
            gHasClient = true;
            runKernel({"-X", "/tmp/kx.sock"});
        },
        testing::ExitedWithCode(0),
        literal("LOG:pref_first_init;line_input_init;set_output;parser(plain);"
                "server_listen(/tmp/kx.sock);select(wait);handle_init;select(nowait);"));
}

TEST_F(ZelMainDeathTest, FrontEndsThatCannotBeReached) {
    // The parenthesised comma expression makes set-up and run a single statement for the macro. No
    // client is set, so each of the three front ends ends with status 1.
    EXPECT_EXIT((installDoubles(), runKernel({})), testing::ExitedWithCode(1),
                "^\nCould not contact user interface\n");
    EXPECT_EXIT((installDoubles(), runKernel({"-R"})), testing::ExitedWithCode(1),
                literal("parser(plain);new_switch(M);"));
    EXPECT_EXIT((installDoubles(), runKernel({"-X", "/s"})), testing::ExitedWithCode(1),
                "^\nCould not initialize server\n");
}

// Element 1 makes b.kx fail with an interrupt. The log has a.kx and b.kx but no c.kx, and it ends
// at hist_on without the free_unused of a normal batch run. One state_save covers all files, with
// a state_refresh before each.
TEST_F(ZelMainDeathTest, BatchRunSkipsTheRestAfterAnInterrupt) {
    EXPECT_EXIT(
        {
            installDoubles();
            gFileErrors[1] = kErrInterrupt;
            runKernel({"-b", "-", "a.kx", "b.kx", "c.kx"});
        },
        testing::ExitedWithCode(1),
        "^\nRead error while reading batch input file\\(s\\)\\.\n\n" +
            literal("LOG:pref_first_init;line_input_init;set_output;pref(Prompt=0);pref(Echo=0);"
                    "assign_path_vars;activate_first_client;hist_off;sysinit;state_save;userinit;"
                    "state_release;state_save;pkginit;state_release;state_save;state_refresh;"
                    "file(a.kx);state_refresh;file(b.kx);state_error_reset;errorhandling(1102);"
                    "state_release;hist_on;\n") +
            "$");
}

TEST_F(ZelMainDeathTest, BatchRunGoesOnAfterAFileErrorAndEndsNormallyWithoutOne) {
    // Unlike an interrupt, error 1021 in the first file does not stop the batch: b.kx is still
    // read, but the exit status remembers the failure.
    EXPECT_EXIT(
        {
            installDoubles();
            gFileErrors[0] = 1021;
            runKernel({"-b", "-", "a.kx", "b.kx"});
        },
        testing::ExitedWithCode(1), literal("errorhandling(1021);state_refresh;file(b.kx);"));
    // The counterpart without an error: status 0, and the log runs on through free_unused and the
    // exit steps.
    EXPECT_EXIT((installDoubles(), runKernel({"-b", "-", "a.kx"})), testing::ExitedWithCode(0),
                literal("file(a.kx);state_release;hist_on;free_unused;call_on_exit;filepath(NIL);\n") + "$");
}

TEST_F(ZelMainDeathTest, BatchOutputFile) {
    std::string out = testing::TempDir() + "kx_batch_out.txt";
    // With a file name instead of "-", set_output appears a second time, after the package init
    // files have been read.
    EXPECT_EXIT((installDoubles(), runKernel({"-b", out})), testing::ExitedWithCode(0),
                literal("pkginit;state_release;set_output;hist_on;"));
    // The child made the file, but the file system is shared, so the parent can check for it and
    // remove it.
    EXPECT_EQ(access(out.c_str(), F_OK), 0);
    unlink(out.c_str());
    EXPECT_EXIT((installDoubles(), runKernel({"-b", "/nonexistent/dir/out"})),
                testing::ExitedWithCode(1), "^\nCould not open output file\\.\n");
}

// The two init files differ in weight. A failing system file ends the run with status 1 and names
// the full path, built from the -l directory. A failing user file is only reported, and the run
// goes on to pkginit and status 0.
TEST_F(ZelMainDeathTest, InitFileErrors) {
    EXPECT_EXIT(
        {
            installDoubles();
            gSysinitError = 1021;
            runKernel({"-b", "-", "-l", "/x/lib"});
        },
        testing::ExitedWithCode(1), "^\nCould not read system init file '/x/lib/sysinit\\.kx'\n");
    EXPECT_EXIT(
        {
            installDoubles();
            gUserinitError = 1021;
            runKernel({"-b", "-"});
        },
        testing::ExitedWithCode(0),
        literal("state_save;userinit;state_error_reset;errorhandling(1021);state_release;"
                "state_save;pkginit;"));
    // With -f the user file is skipped along with its save and release pair, so pkginit follows
    // straight after sysinit.
    EXPECT_EXIT((installDoubles(), runKernel({"-b", "-", "-f"})), testing::ExitedWithCode(0),
                literal("sysinit;state_save;pkginit;"));
}

TEST_F(ZelMainDeathTest, FatalErrorsInTheCommandLoop) {
    // Codes 1300 and 1102 have texts of their own; 1234 shows the general form, which carries the
    // number.
    const struct {
        int code;
        const char* message;
    } cases[] = {{1300, "Out of memory."}, {1102, "User interrupt."}, {1234, "Internal error [1234]."}};
    for (const auto& c : cases) {
        // A fatal error still takes the orderly way out: call_on_exit, delete_switch and
        // filepath(NIL) follow the start-up record. No "command;" is logged, because the error
        // comes first.
        EXPECT_EXIT(
            {
                installDoubles();
                gHasClient = true;
                gCommandError = c.code;
                runKernel({});
            },
            testing::ExitedWithCode(1),
            "^\n" + literal(c.message) + "\n\n" + literal("LOG:" + kTerminalStart) +
                literal("call_on_exit;delete_switch;filepath(NIL);\n") + "$");
    }
}

TEST_F(ZelMainDeathTest, SecureProgramNameAndDebugger) {
    // The program name alone, skalix instead of kalix, turns the secure setting on. It is made
    // before pref_first_init and once more after it.
    EXPECT_EXIT((installDoubles(), runKernel({"-b", "-"}, "/usr/bin/skalix")),
                testing::ExitedWithCode(0),
                literal("LOG:pref(SecureKernel=1);pref_first_init;pref(SecureKernel=1);"));
    // With -g the debugger takes over once the file has been read, while the saved state is still
    // in force: state_release comes after it.
    EXPECT_EXIT(
        {
            installDoubles();
            gHasClient = true;
            runKernel({"-g", "a.kx"});
        },
        testing::ExitedWithCode(0), literal("file(a.kx);debugger_interact;state_release;"));
    // With -E the debugger is set up after the first client is active but before the init files
    // are read.
    EXPECT_EXIT(
        {
            installDoubles();
            gHasClient = true;
            runKernel({"-E"});
        },
        testing::ExitedWithCode(0), literal("activate_first_client;debugger_init_2;hist_off;"));
}

// The name has two parts that vary. The "tty" ending is dropped when the client has
// ZEL_CAN_HELP_DVI, and the -h directory gets a slash only if it lacks one, so "/hp" and "/hp/"
// lead to the same place.
TEST_F(ZelMainDeathTest, HelpIndexName) {
    const struct {
        std::vector<std::string> args;
        long features;
        const char* expected;
    } cases[] = {
        {{}, 0, ".kalixhelpindextty"},
        {{}, ZEL_CAN_HELP_DVI, ".kalixhelpindex"},
        {{"-h", "/hp"}, 0, "/hp/.kalixhelpindextty"},
        {{"-h", "/hp/"}, ZEL_CAN_HELP_DVI, "/hp/.kalixhelpindex"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                installDoubles();
                gHasClient = true;
                gFeatures = c.features;
                ZELV_services.read_package_init_files = [] {
                    // The package init step serves as a probe: it runs late enough in start-up for
                    // the index name to be settled, and prints it for the pattern to match.
                    std::fprintf(stderr, "\nINDEX:%s\n", ZELV_env.helpIndexName.c_str());
                };
                runKernel(c.args);
            },
            testing::ExitedWithCode(0), "INDEX:" + literal(c.expected) + "\n");
    }
}

TEST_F(ZelMainDeathTest, WatchdogEndsTheKernelWithStatusTwo) {
    // The loop has no way out of its own, so the process can end with status 2 only through the
    // watchdog.
    EXPECT_EXIT(
        {
            installDoubles();
            ZELV_env.watchdogMode = 'T';
            ZEL_start_watchdog(1);
            for (;;) {
                MCL_peek_events();
                usleep(10000);
            }
        },
        testing::ExitedWithCode(2), "^\nWatchdog time exceeded\\.\n");
}

// In the first run the statuses tell the failures apart: 3 means that the poll raised nothing, 4
// that it raised another code. In the second the write hits a page without access; returning from
// the handler repeats the same write, so only the signal's default action can end it. The volatile
// keeps the compiler from dropping the write.
TEST_F(ZelMainDeathTest, SystemErrorSignals) {
    // A signal sent from outside becomes error 1103 at the next poll, and
    // the handler is installed again.
    EXPECT_EXIT(
        {
            installDoubles();
            ZEL_install_signals();
            for (int sig : {SIGSEGV, SIGBUS}) {
                raise(sig);
                try {
                    MCL_peek_events();
                    std::_Exit(3);
                } catch (const MEVT_error& e) {
                    if (e.code != kErrInternal) std::_Exit(4);
                }
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    // A real fault repeats after the handler returned and ends the process.
    EXPECT_EXIT(
        {
            ZEL_install_signals();
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile char*>(page) = 1;
        },
        testing::KilledBySignal(SIGSEGV), "");
}

// Uses a plain fork, not a death test, because the parent must see the child stopped and then wake
// it. The pipe brings the child's log back.
TEST(ZelMain, StopSignalSuspendsOutsideRawModeAndResumes) {
    installDoubles();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // With a group of its own, a stop sent to the whole group does not reach the test runner.
        setpgid(0, 0);
        ZELV_env.mode = 'T';
        // Static, because a lambda without captures can use it only if it has static storage.
        static bool raw = true;
        ZELV_services.term_is_raw = [] { return raw; };
        ZELV_services.term_stop_raw = [] { gLog += "raw_off;"; };
        ZELV_services.term_start_raw = [] { gLog += "raw_on;"; };
        ZEL_install_signals();
        raise(SIGTSTP);   // only sets the flag
        gLog += "flagged;";
        MCL_peek_events();
        gLog += "polled;";
        // Written after the poll has returned, so the text reaches the parent only if the child
        // was really resumed. A short write gives status 1.
        ssize_t n = write(fds[1], gLog.data(), gLog.size());
        std::_Exit(n == static_cast<ssize_t>(gLog.size()) ? 0 : 1);
    }
    // Without this the read below could block for ever if the child ended without writing, since
    // the parent itself would still hold a writing end.
    close(fds[1]);
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops, not only when it ends.
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Filled with zeros and read one byte short, so the text is always terminated.
    char buf[128] = {0};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    EXPECT_GT(n, 0);
    // "flagged" comes first because the handler does no work itself. The poll leaves raw mode
    // before the stop and enters it again after the resume, then returns.
    EXPECT_STREQ(buf, "flagged;raw_off;raw_on;polled;");
}

TEST(ZelMain, InterruptSignalOnlySetsAFlagAndPipeIsIgnored) {
    installDoubles();
    ZELV_env.mode = 'T';
    ZELV_env.setDebugOff();
    ZEL_install_signals();
    raise(SIGPIPE);   // ignored: the test goes on
    raise(SIGINT);
    EXPECT_EQ(ZELV_sig_interrupt, 1);
    // The empty log shows that the handler called none of the recorded services; the work is left
    // to the poll.
    EXPECT_EQ(gLog, "");
    // No client: nothing to stop.
    MCL_peek_events();
    // The poll uses up the flag even without a client, so an old interrupt does not strike a
    // client that comes later.
    EXPECT_EQ(ZELV_sig_interrupt, 0);
    EXPECT_FALSE(ZELV_env.userInterrupt);
    // With a client that acknowledges, the next poll raises 1102.
    gHasClient = true;
    // Interrupts must be unblocked here, or the poll would leave the interrupt pending instead of
    // raising it.
    ZELV_env.setBlockUserInterrupts(false);
    raise(SIGINT);
    try {
        MCL_peek_events();
        ADD_FAILURE() << "no interrupt raised";
    } catch (const MEVT_error& e) {
        EXPECT_EQ(e.code, kErrInterrupt);
    }
    // The log holds just one pair of entries, so the earlier poll without a client sent nothing.
    EXPECT_EQ(gLog, "kill_commands;ack_stop;");
    ZELV_env.setUserInterrupt(false);
    ZELV_env.setBlockUserInterrupts(true);
    // Signal handlers belong to the process, so the default actions are put back for the tests
    // that follow.
    for (int sig : {SIGINT, SIGPIPE, SIGSEGV, SIGBUS, SIGTSTP}) signal(sig, SIG_DFL);
}

TEST(ZelMain, ModuleTableFollowsTheFixedOrders) {
    // Gives the index of a module in an order list, or -1 if it is missing, which the checks below
    // reject.
    auto position = [](const char* const* order, size_t n, const std::string& name) {
        for (size_t k = 0; k < n; ++k)
            if (name == order[k]) return static_cast<int>(k);
        return -1;
    };
    std::vector<std::string> names;
    std::set<std::string> parts;
    for (size_t r = 0; r < ZELV_module_count; ++r) {
        const ZELT_module& m = ZELV_modules[r];
        names.push_back(m.name);
        // Every row has a part name of its own within its module.
        ASSERT_NE(m.part, nullptr) << m.name;
        // insert() reports false for a repeated key, so a second row with the same module and part
        // fails here. The module name alone may repeat, as MID and MEV do.
        EXPECT_TRUE(parts.insert(std::string(m.name) + "/" + m.part).second) << m.name << "/" << m.part;
        // Only a row with an init function needs a place in the init order; a module without a
        // place there has no defined turn. The exit order is checked in the same way.
        if (m.init) {
            EXPECT_GE(position(ZEL_init_order, ZEL_init_order_count, m.name), 0) << m.name;
        }
        if (m.exit) {
            EXPECT_GE(position(ZEL_exit_order, ZEL_exit_order_count, m.name), 0) << m.name;
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MSG", "MCM", "MTR", "MCA", "MFR", "MNS", "MSV", "MID", "MID",
                                              "MHI", "MDM", "MSY", "MUT", "MPO", "MPA", "MEV", "MEV", "MEV", "MEV", "MEV", "MGS", "MGS", "MCO",
                                              "MIO", "MIO", "MIO", "MIO", "MIO", "MFO", "MFO", "MCL", "MDB", "MMM"}));
    EXPECT_EQ(ZEL_init_order_count, 25u);
    // The memory manager goes last, so that the other modules shut down while it is still up.
    EXPECT_STREQ(ZEL_exit_order[ZEL_exit_order_count - 1], "MMM");
}

std::string gCalls;
// Gives each row a distinct plain function from one definition, as the table takes function
// pointers without arguments.
template <char C>
void mark() {
    gCalls += C;
}

// The rows are scrambled on purpose, so the result can come only from the order lists. Inits run
// MSG, MUT, MCL, MIO and give "suci"; exits run MIO, MUT, MCL, MMM and give "IUCM". The exit order
// is thus not the init order reversed, and null functions are passed over.
TEST(ZelMain, ModuleRunnersCallInitsAndExitsInTheFixedOrder) {
    // Rows in a scrambled order: MIO, MSG, MCL, MUT, MMM (exit only).
    const ZELT_module rows[] = {
        {"MIO", "out", mark<'i'>, mark<'I'>}, {"MSG", "sig", mark<'s'>, nullptr},
        {"MCL", "client", mark<'c'>, mark<'C'>}, {"MUT", "utils", mark<'u'>, mark<'U'>},
        {"MMM", "memory", nullptr, mark<'M'>},
    };
    gCalls.clear();
    ZEL_init_modules(rows, 5);
    EXPECT_EQ(gCalls, "suci");
    gCalls.clear();
    ZEL_exit_modules(rows, 5);
    EXPECT_EQ(gCalls, "IUCM");
}

TEST(ZelMain, LibraryPathFollowsLibpath) {
    installDoubles();
    ZELV_env.setLibPath("lib");
    ZEL_sync_library_path();
    // Without a LIBPATH value the path set before stays as it is.
    EXPECT_EQ(ZELV_env.libPath(), "lib");
    gHasLibpath = true;
    gLibpath = "/a,/b";
    ZEL_sync_library_path();
    EXPECT_EQ(ZELV_env.libPath(), "/a,/b");
    // The main path is the last element of the comma-separated list, here "/b" of "/a,/b".
    EXPECT_EQ(ZELV_env.libMainPath(), "/b");
}

TEST(ZelMain, BannerGoesToTheActiveClient) {
    installDoubles();
    ZELV_env.bannerFlag = true;
    ZEL_print_banner(true);
    // The banner is asked for but there is nobody to receive it, so nothing is sent and nothing
    // fails.
    EXPECT_EQ(gLog, "");   // no client
    gHasClient = true;
    ZEL_print_banner(true);
    EXPECT_EQ(gLog, "send(_oth,_txt);");
    EXPECT_NE(gSent.find("Kalix Pro"), std::string::npos);
    EXPECT_NE(gSent.find("3.2.0  -"), std::string::npos);
    EXPECT_EQ(gSent.substr(gSent.size() - 2), "\n\n");
    // The mark after the version follows the secure setting: "-" without it, "S" with it.
    gSecure = true;
    ZEL_print_banner(true);
    EXPECT_NE(gSent.find("3.2.0  S"), std::string::npos);
    // Emptied so that the next check sees only what happens with the banner flag off.
    gLog.clear();
    ZELV_env.bannerFlag = false;
    ZEL_print_banner(true);
    EXPECT_EQ(gLog, "");
    // The flag lives in the global environment, so it is switched on again for later tests.
    ZELV_env.bannerFlag = true;
}

TEST(ZelMain, MemoryFiguresAddTheArithmeticStack) {
    installDoubles();
    // The expected value is asked from the memory manager each time, since its figures depend on
    // what ran before. The arithmetic stack counts as 0 here.
    EXPECT_EQ(ZEL_memory_used(), static_cast<long>(MMMused_memory()));
    gArithStack = 4096;
    EXPECT_EQ(ZEL_memory_used(), static_cast<long>(MMMused_memory()) + 4096);
    // The stack is added to the reserved figure as well as to the used one, by the same 4096
    // bytes.
    EXPECT_EQ(ZEL_memory_reserved(), static_cast<long>(MMMreserved_memory()) + 4096);
}

}  // namespace
