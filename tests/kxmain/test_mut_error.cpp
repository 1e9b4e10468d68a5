// The error printer: composed messages on "_err" and "_wrn", the context
// lines, the last error and its re-print, silence inside traperror, the
// debugger's part, and the error handling of the catch points.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "base/mcl_bytestream.h"
#include "out/mio_char.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "base/mev_errtab.h"
#include "lang/mev_eval.h"
#include "main/mut_error.h"
#include "main/mut_utils.h"
#include "base/zel_env.h"
#include "store/mpe_procenv.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

#include "doubles_ident.h"
#include "kernel_error.h"
#include "text_stream.h"

namespace kxutils {
// Raises errors and warnings, or calls the printer directly, and compares the printed text with
// the error state left behind. Text is collected by output type in gOutputs and adds up over
// several messages, so an expected string may hold more than one. errorOf runs a function and
// returns the code raised in it. MEVV_ERROR holds the current code, while MIOV_LAST_ERROR_NUMBER
// keeps the last error, which code 1400 raises and prints again.
extern std::vector<std::pair<std::string, std::string>> gOutputs;
void setUpOutput();
void tearDownOutput();
std::string printed(const char* type);
}  // namespace kxutils

using kxutils::printed;

namespace {


using kxtest::errorOf;

// Packs the variable arguments into the va_list that MUT_print_error takes, so a message can be
// printed without raising an error.
void printError(int32_t code, const char* detail, ...) {
    va_list args;
    va_start(args, detail);
    MUT_print_error(code, detail, args);
    va_end(args);
}

class ErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        kxutils::setUpOutput();
    }
    void TearDown() override { kxutils::tearDownOutput(); }

    // Runs f with a procedure environment whose name is the identifier name.
    template <class F>
    static void inProcedure(const char* name, F f) {
        MMMTheader* proc = MTR_new_proc();
        MMMTheader* id = kxident::ident(name);
        MMMTheader* env = MTR_new_mmm_proc_env(proc, id, nullptr, nullptr, ZELV_CAT_NIL, 0, 0, 0, 0);
        // Makes the environment current only while f runs. The pointer is reset before env is
        // freed, since a later error would otherwise look up the procedure name in released
        // memory. f has to catch its own errors, or the reset and the frees are skipped.
        MEVV_ACT_ENV = env;
        f();
        MEVV_ACT_ENV = nullptr;
        for (MMMTheader* x : {env, id, proc}) MMMfree(x);
    }
};

}  // namespace

TEST_F(ErrorTest, FileErrorNamesTheFileBeingRead) {
    ZELV_env.set_READ_FILENAME("init.kx");
    // The first text after the code appears in brackets, the next one fills the message itself.
    // The file being read adds the second line.
    EXPECT_EQ(errorOf([] { MEV_set_error(1021, "fread", "x.kx"); }), 1021);
    EXPECT_EQ(printed("_err"), "Error: Can't read from file \"x.kx\" [fread];\nwhile reading file 'init.kx'\n");
    EXPECT_EQ(printed("_wrn"), "");
    EXPECT_EQ(MEVV_ERROR, 1021);
    EXPECT_EQ(MIOV_LAST_ERROR_NUMBER, 1021);
}

TEST_F(ErrorTest, ProcedureLineAndWholeTextCodes) {
    inProcedure("f", [] {
        EXPECT_EQ(errorOf([] { MEV_set_error(1013, "g"); }), 1013);
        // For this code the detail is the complete message: it gets no brackets and no procedure
        // line, even though f is still the current procedure. The warning -1005 treats its detail
        // the same way.
        EXPECT_EQ(errorOf([] { MEV_set_error(1028, "module text alone"); }), 1028);
        MEV_warning(-1005, "free warning");
    });
    EXPECT_EQ(printed("_err"),
              "Error: Integer expected [g];\nduring evaluation of 'f'\n"
              "Error: module text alone\n");
    EXPECT_EQ(printed("_wrn"), "Warning: free warning\n");
}

TEST_F(ErrorTest, WarningLeavesTheLastErrorAlone) {
    EXPECT_EQ(errorOf([] { MEV_set_error(1013, ""); }), 1013);
    // Cleared so that a code set by the warning would show up below.
    MEVV_ERROR = 0;
    MEV_warning(-1000, "", "a");
    EXPECT_EQ(printed("_wrn"), "Warning: Uninitialized variable 'a' used\n");
    EXPECT_EQ(MIOV_LAST_ERROR_NUMBER, 1013);
    EXPECT_EQ(MEVV_ERROR, 0);
    // 1400 re-prints the last error, not the warning.
    EXPECT_EQ(errorOf([] { MEV_set_error(1400, ""); }), 1013);
    EXPECT_EQ(printed("_err"), "Error: Integer expected\nError: Integer expected\n");
}

TEST_F(ErrorTest, SilentInsideTraperrorThenReprinted) {
    // Sets the state inside traperror by hand. Errors are then recorded but not printed, while
    // warnings still appear.
    MUTV_NO_PRINT_ERROR = true;
    EXPECT_EQ(errorOf([] { MEV_set_error(1025, "_divide"); }), 1025);
    MEV_warning(-1002, "");
    EXPECT_EQ(printed("_err"), "");
    EXPECT_EQ(printed("_wrn"), "Warning: Debugging is not supported\n");
    EXPECT_EQ(MIOV_LAST_ERROR_NUMBER, 1025);
    // The re-print obeys the flag too: it raises 1025 again but stays silent until the flag is
    // cleared.
    EXPECT_EQ(errorOf([] { MEV_set_error(1400, ""); }), 1025);
    EXPECT_EQ(printed("_err"), "");
    MUTV_NO_PRINT_ERROR = false;
    MEVV_ERROR = 0;
    EXPECT_EQ(errorOf([] { MEV_set_error(1400, ""); }), 1025);
    EXPECT_EQ(printed("_err"), "Error: Division by zero [_divide]\n");
    EXPECT_EQ(MEVV_ERROR, 1025);
}

TEST_F(ErrorTest, DirectPrintAndLibraryTexts) {
    // Printing directly sets both error codes, just as a raised error does.
    printError(1046, "protect", "x");
    EXPECT_EQ(printed("_err"), "Error: Identifier 'x' is protected [protect]\n");
    EXPECT_EQ(MEVV_ERROR, 1046);
    EXPECT_EQ(MIOV_LAST_ERROR_NUMBER, 1046);
    kxutils::gOutputs.clear();
    printError(999, "");
    EXPECT_EQ(printed("_err"), std::string("Error: ") + MEV_library_error_text(999) + "\n");
    EXPECT_EQ(std::string(MEV_library_error_text(999)).rfind("PARI failure! Please report to ", 0), 0u);
    // The size in this message comes from the variable arguments: 2048L appears as 2048 KB.
    printError(44, "", 2048L);
    EXPECT_NE(printed("_err").find("New size: 2048 KB. Please retype the last command\n"), std::string::npos);
}

TEST_F(ErrorTest, ErrorTextNeverReachesAnOpenFile) {
    kxtest::TextStream file(MCL_KIND_FILE);  // must never receive error text
    // Makes a file the current output. The message must still go to "_err", and the same stream
    // must be current afterwards.
    MIOV_OUTPUT = &file;
    EXPECT_EQ(errorOf([] { MEV_set_error(1007, "write", "out.txt"); }), 1007);
    EXPECT_EQ(MIOV_OUTPUT, &file);
    // The stream is a local object, so the global pointer must not outlive this test.
    MIOV_OUTPUT = nullptr;
    EXPECT_EQ(file.text, "");
    EXPECT_EQ(printed("_err"), "Error: Can't write to file \"out.txt\" [write]\n");
}

// The debugger takes an error in interactive mode (with no front end to
// ask, it completes the execution) and leaves that mode; an interrupt does
// not reach it.
static bool interactive() { return (ZELV_env.getDebugMode() & ZEL_DEBUG_INTERACTIVE) != 0; }

TEST_F(ErrorTest, InteractiveDebugger) {
    ZELV_env.setDebugMode(ZEL_DEBUG_INTERACTIVE);
    // This code is the interrupt: it is raised without any text, and interactive mode stays on.
    EXPECT_EQ(errorOf([] { MEV_set_error(1102, ""); }), 1102);
    EXPECT_EQ(printed("_err"), "");
    EXPECT_TRUE(interactive());
    EXPECT_EQ(errorOf([] { MEV_set_error(1005, ""); }), 1005);
    EXPECT_EQ(printed("_err"), "Error: Illegal argument\n");
    EXPECT_FALSE(interactive());
    EXPECT_EQ(MEVV_ERROR, 1005);
    ZELV_env.setDebugOff();
    EXPECT_EQ(errorOf([] { MEV_set_error(1005, ""); }), 1005);
    EXPECT_EQ(ZELV_env.getDebugMode(), 0);
}

TEST_F(ErrorTest, ErrorHandlingAtACatchPoint) {
    // Builds the state left by an error inside nested procedures, with every value different from
    // its rest state so that each reset can be seen.
    MEVV_ERROR = 1005;
    MMMTheader* env = MTR_new_proc();
    MEVV_ACT_ENV = env;
    // This global gets a reference of its own, while MEVV_ACT_ENV points to env without one; the
    // test's reference is freed at the end.
    MIOV_ACT_PROC = MMMcopy(env);
    MEVV_ASSIGNED = 1;
    MEVV_ACT_DEPTH = 4;
    ZELV_REAL_PROC_DEPTH = 2;
    // Called with false, the handler clears the evaluation state but keeps the error code for an
    // outer catch point; called with true, it clears the code as well.
    MUT_errorhandling(false);
    EXPECT_EQ(MEVV_ERROR, 1005);
    EXPECT_EQ(MEVV_ACT_ENV, nullptr);
    EXPECT_EQ(MIOV_ACT_PROC, nullptr);
    EXPECT_EQ(MEVV_ASSIGNED, 0);
    EXPECT_EQ(MEVV_ACT_DEPTH, 0);
    EXPECT_EQ(ZELV_REAL_PROC_DEPTH, 0);
    MUT_errorhandling(true);
    EXPECT_EQ(MEVV_ERROR, 0);
    MMMfree(env);

    // In interactive mode the debugger takes the error: with no front end
    // to ask it completes the execution and leaves that mode.
    MEVV_ERROR = 1005;
    ZELV_env.setDebugMode(ZEL_DEBUG_INTERACTIVE);
    MUT_errorhandling(false);
    EXPECT_FALSE(interactive());
    // The code is cleared here even with false, because the debugger has already dealt with the
    // error.
    EXPECT_EQ(MEVV_ERROR, 0);
    ZELV_env.setDebugOff();

    // Out of memory is raised silently and printed here, after the
    // collector ran.
    EXPECT_EQ(errorOf([] { MEV_set_error(1300, ""); }), 1300);
    EXPECT_EQ(printed("_err"), "");
    MUT_errorhandling(true);
    EXPECT_EQ(printed("_err"), "Error: Out of memory\n");
    EXPECT_EQ(MEVV_ERROR, 0);
}

TEST_F(ErrorTest, InternalSystemFailureEndsTheKernel) {
    // The statement runs in a child process, so the exit with status 1 ends only that process, and
    // the error code set there never reaches the other tests.
    EXPECT_EXIT(
        {
            MEVV_ERROR = 1014;
            MUT_errorhandling(true);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(ErrorTest, WithoutTheOutputModuleMessagesAreRaw) {
    // Without the module the text goes straight to stderr, with a newline in front. The last error
    // is still remembered together with its detail, so 1400 prints "early" a second time.
    kxtest::stop("MIO/out");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(errorOf([] { MEV_set_error(1013, "early"); }), 1013);
    EXPECT_EQ(errorOf([] { MEV_set_error(1400, ""); }), 1013);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nError: Integer expected [early]\n\nError: Integer expected [early]\n");
    // Started again because the teardown and later tests rely on the output module.
    kxtest::start("MIO/out");
}
