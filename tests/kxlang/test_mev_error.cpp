// Kernel errors: the text table, message layout, raising, warnings, catch
// points, the internal-error limit and the interrupt guard.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "base/mev_errtab.h"
#include "base/mev_error.h"
#include "base/mev_stack.h"
#include "base/zel_env.h"

namespace {

// Raises kernel errors and warnings and checks the composed text, the code carried by the
// exception and the state left behind. The fixture points the print, procedure and file hooks at
// functions here, so that a raise runs through them: the hooks supply the names, the text lands in
// gPrinted, and raise() catches the exception and returns its code. The table and layout tests
// need no hooks and call the lookup and text functions directly. Cases that end the process run as
// death tests. Hooks, pending code, interrupt guard and error counter are globals, so whatever a
// test changes has to be put back. The last test compares the stack limits with those of the C
// library.
struct Printed {
    int32_t code;
    std::string text;
};
std::vector<Printed> gPrinted;
// The flags are kept apart from the names, because it is the result of the hook and not an empty
// name that says there is no procedure or file.
std::string gProc, gFile;
bool gHasProc = false, gHasFile = false;
// These two hold the state as it was during printing, which can no longer be seen once the raise
// is over.
bool gBlockedWhilePrinting = false;
uint16_t gGuardWhilePrinting = 0;

void capture(int32_t code, const char* text) {
    gPrinted.push_back({code, text});
    // Reads the blocking state without changing it.
    gBlockedWhilePrinting = ZELV_env.setBlockUserInterrupts(true);
    // The setter returns the state it replaces, so the first call reads it by setting true and
    // this one puts the old value back.
    ZELV_env.setBlockUserInterrupts(gBlockedWhilePrinting);
    gGuardWhilePrinting = MEVV_interrupt_guard;
}
bool procname(std::string& name) {
    // The name is filled in even when the answer is false, so a text left from an earlier test
    // does no harm as long as the flag is off.
    name = gProc;
    return gHasProc;
}
bool filename(std::string& name) {
    name = gFile;
    return gHasFile;
}

class MevError : public ::testing::Test {
protected:
    void SetUp() override {
        gPrinted.clear();
        gHasProc = gHasFile = false;
        // The hooks are plain globals, so they are set for each test and put back in TearDown.
        // Otherwise later tests would go on printing into gPrinted.
        MEVV_print_error_hook = capture;
        MEVV_error_procname_hook = procname;
        MEVV_error_filename_hook = filename;
        MEVV_ERROR = 0;
    }
    void TearDown() override {
        MEVV_print_error_hook = MEV_default_print_error;
        MEVV_error_procname_hook = nullptr;
        MEVV_error_filename_hook = nullptr;
        MEVV_ERROR = 0;
        // Some tests set the guard by hand, and a count left above zero would carry over into the
        // next test.
        MEVV_interrupt_guard = 0;
    }
    void inProc(const std::string& name) {
        gProc = name;
        gHasProc = true;
    }
    void inFile(const std::string& name) {
        gFile = name;
        gHasFile = true;
    }
    // Raises and returns the code carried by the exception.
    template <class... A>
    int32_t raise(int32_t code, const char* detail, A... args) {
        try {
            // The call is expected to leave by exception. Getting past the try block means that it
            // returned, which is reported as a failure, and the 0 is there only to satisfy the
            // return type.
            MEV_set_error(code, detail, args...);
        } catch (const MEVT_error& e) {
            return e.code;
        }
        ADD_FAILURE() << "MEV_set_error returned";
        return 0;
    }
    // The placeholder keeps back() from being called on an empty vector and makes a missing
    // message readable in the failure output.
    std::string lastText() const { return gPrinted.empty() ? "<none>" : gPrinted.back().text; }
};

// Composes through the va_list entry point.
std::string text(int32_t code, const char* detail, const char* proc, const char* file, ...) {
    va_list args;
    // va_start needs the last named parameter, so file must stay directly before the dots. The
    // text is complete before va_end, and the list is not used after that.
    va_start(args, file);
    std::string t = MEV_error_text(code, detail, proc, file, args);
    va_end(args);
    return t;
}

TEST(MevErrtab, LooksUpFormats) {
    // Positive codes are errors and negative ones warnings. An empty format, as for 1028 and
    // -1005, is a valid entry and not the same as a code without a format, for which the lookup
    // returns null.
    const struct {
        int32_t code;
        const char* format;
    } cases[] = {
        {1001, "Illegal operand"},
        {1007, "Can't write to file \"%s\""},
        {1028, ""},
        {1036, "Domain attribute \"%s\" missing"},
        {1060, "Unknown MCODE object \"%d\" in object \"%s\" "},
        {1102, "Computation aborted"},
        {1106, "Internal failure, can't resume! Kernel stopped"},
        {1202, "%s"},
        {1320, "Execution time exceeded"},
        {2002, "Illegal character '%s'"},
        {2009, "Unexpected character after \\"},
        {2100, "%s in pattern"},
        {-1000, "Uninitialized variable '%s' used"},
        {-1005, ""},
        {-1201, "Dumb terminal: Plot data saved in binary file save.mp"},
        {-2001, "Unexpected escape character '\\%s' in string"},
    };
    for (const auto& c : cases) {
        const char* f = MEV_error_format(c.code);
        ASSERT_NE(f, nullptr) << c.code;
        EXPECT_STREQ(f, c.format) << c.code;
    }
    // rfind with start position 0 can only match at the beginning, so this compares the prefix and
    // leaves the rest of the text open.
    EXPECT_EQ(std::string(MEV_error_format(1103)).rfind("Internal failure! Please report to ", 0), 0u);
    // Codes that have no format: library codes, gaps, the terminator, 1400.
    for (int32_t code : {0, 27, 44, 999, 1051, 1111, 1400, 1999, -1, -3000})
        EXPECT_EQ(MEV_error_format(code), nullptr) << code;
}

TEST(MevErrtab, TableHasEachCodeOnceAndEndsWithNull) {
    std::set<int32_t> seen;
    size_t n = 0;
    // The null format ends the walk, not the code 0, which is checked separately afterwards.
    for (; MEVV_errtab[n].format; ++n) {
        EXPECT_TRUE(seen.insert(MEVV_errtab[n].code).second) << MEVV_errtab[n].code;
        const int32_t c = MEVV_errtab[n].code;
        // Codes from 0 to 999 must stay out of this table, since they are left to the library
        // texts.
        EXPECT_TRUE(c < 0 || (c >= 1000 && c <= 2100)) << c;
    }
    EXPECT_EQ(MEVV_errtab[n].code, 0);
    // The exact count has to be changed together with the table whenever an entry is added or
    // removed.
    EXPECT_EQ(n, 98u);
}

TEST(MevErrtab, LibraryTexts) {
    const std::string over = "Overflow/underflow in arithmetical operation";
    const std::string zero = "Division by zero";
    // Several codes share one text, so the rows are grouped by text and not sorted by code. The
    // loop at the end tries codes right beside these groups, such as 35 and 37 around 36.
    const struct {
        int32_t code;
        std::string text;
    } cases[] = {
        {8, over},   {10, over},  {12, over},  {22, over},  {29, over},  {32, over},
        {34, over},  {11, "Loss of precision"},  {431, "Loss of precision"},
        {23, zero},  {28, zero},  {30, zero},  {31, zero},  {260, zero}, {313, zero},
        {36, "Division by zero in div or mod"},
        {45, "Can't convert to double (out of range)"},
        {98, "Exponent of a real number is too large"},
        {103, "Modular inverse does not exist"},
        {118, "Not enough precalculated primes"},
        {282, "Complex arguments are not allowed in comparisons"},
        {315, "Illegal argument in div or mod"}, {323, "Illegal argument in div or mod"},
        {325, "Illegal argument in div or mod"},
        {360, "Fatal PARI error: Out of memory"},
        {363, "No memory available for expanding the PARI stack"},
        {426, "singularity"}, {461, "singularity"}, {484, "singularity"}, {499, "singularity"},
    };
    for (const auto& c : cases) EXPECT_EQ(MEV_library_error_text(c.code), c.text) << c.code;
    // Neighbours of the groups and everything else get the failure text.
    for (int32_t code : {0, 7, 35, 37, 259, 432, 700, 999, 1111, -7}) {
        EXPECT_EQ(std::string(MEV_library_error_text(code)).rfind("PARI failure! Please report to ", 0),
                  0u)
            << code;
    }
}

TEST(MevErrtab, MessageLayout) {
    EXPECT_EQ(text(1001, "", nullptr, nullptr), "Error: Illegal operand");
    // The extra arguments fill the format, while the detail goes into brackets after it and is
    // left out, brackets included, when it is empty.
    EXPECT_EQ(text(1036, "", nullptr, nullptr, "new"), "Error: Domain attribute \"new\" missing");
    EXPECT_EQ(text(1036, "slot", nullptr, nullptr, "new"),
              "Error: Domain attribute \"new\" missing [slot]");
    EXPECT_EQ(text(2002, "col 3", nullptr, nullptr, "#"), "Error: Illegal character '#' [col 3]");
    // The blank at the end belongs to the format of 1060 and is kept in the message.
    EXPECT_EQ(text(1060, "", nullptr, nullptr, 77, "DOM_LIST"),
              "Error: Unknown MCODE object \"77\" in object \"DOM_LIST\" ");
    EXPECT_EQ(text(-1004, "", "g", nullptr, "f"),
              "Warning: Found dead closure of procedure 'f';\nduring evaluation of 'g'");
    EXPECT_EQ(text(1004, "sin", "f", nullptr), "Error: Wrong number of arguments [sin];\nduring evaluation of 'f'");
    EXPECT_EQ(text(1021, "", nullptr, "init.kx", "x.kx"),
              "Error: Can't read from file \"x.kx\";\nwhile reading file 'init.kx'");
    // All parts together show the order: prefix, format, detail in brackets, procedure line, file
    // line. Each line after the first is joined on with ";" and a line break.
    EXPECT_EQ(text(1005, "d", "p", "a.kx"),
              "Error: Illegal argument [d];\nduring evaluation of 'p';\nwhile reading file 'a.kx'");
    // The detail alone, no brackets, no procedure line (the file line stays).
    EXPECT_EQ(text(1028, "module says no", "f", nullptr), "Error: module says no");
    EXPECT_EQ(text(1028, "module says no", "f", "m.kx"), "Error: module says no;\nwhile reading file 'm.kx'");
    EXPECT_EQ(text(-1005, "free text", "f", nullptr), "Warning: free text");
    // Library codes and unknown codes.
    EXPECT_EQ(text(27, "", nullptr, nullptr), "Error: Division by zero");
    EXPECT_EQ(text(700, "", nullptr, nullptr).rfind("Error: PARI failure! Please report to ", 0), 0u);
    // Code 44 has no format in the table but still gets a text of its own with the new size filled
    // in. The size is passed as a long because a variadic function must read back the type it was
    // given.
    EXPECT_EQ(text(44, "", nullptr, nullptr, 16384L),
              "Error: PARI stack overflow. Doubling the stack size.\n"
              "       New size: 16384 KB. Please retype the last command");
    EXPECT_EQ(text(0, "", nullptr, nullptr).rfind("Error: PARI failure!", 0), 0u);
}

TEST(MevErrtab, UserTextIsNeverAFormat) {
    // Detail, procedure and file name are copied as they are. If one of them were used as a
    // format, %n would write through an argument that was not passed.
    EXPECT_EQ(text(1005, "%s%n%d", "%n%s", "%x.kx"),
              "Error: Illegal argument [%s%n%d];\nduring evaluation of '%n%s';\nwhile reading file '%x.kx'");
    EXPECT_EQ(text(1028, "100%s", nullptr, nullptr), "Error: 100%s");
    // The format of 1202 is a bare "%s", so this text is an argument, and its own percent signs
    // are not expanded a second time.
    EXPECT_EQ(text(1202, "", nullptr, nullptr, "50% off %s"), "Error: 50% off %s");
    EXPECT_EQ(text(27, "", nullptr, nullptr, "ignored"), "Error: Division by zero");
}

TEST(MevErrtab, ProcedureNameIsCutAt400Bytes) {
    // A name of 1000 bytes is cut to 400, and the closing quote still follows the cut name.
    const std::string name(1000, 'p');
    EXPECT_EQ(text(1001, "", name.c_str(), nullptr),
              "Error: Illegal operand;\nduring evaluation of '" + std::string(400, 'p') + "'");
}

TEST_F(MevError, RaiseRecordsPrintsAndThrowsTheCode) {
    inProc("f");
    EXPECT_EQ(raise(1004, "sin"), 1004);
    EXPECT_EQ(MEVV_ERROR, 1004);
    // This is an ASSERT because the next lines index the vector, which must not happen when it is
    // empty.
    ASSERT_EQ(gPrinted.size(), 1u);
    EXPECT_EQ(gPrinted[0].code, 1004);
    EXPECT_EQ(gPrinted[0].text, "Error: Wrong number of arguments [sin];\nduring evaluation of 'f'");

    inFile("init.kx");
    // The procedure set above would otherwise add its line to the second message too. The null
    // detail in the next call counts as an empty one.
    gHasProc = false;
    EXPECT_EQ(raise(1021, nullptr, "x.kx"), 1021);
    EXPECT_EQ(lastText(), "Error: Can't read from file \"x.kx\";\nwhile reading file 'init.kx'");
}

TEST_F(MevError, ErrorIsNotCaughtAsStdException) {
    bool byStd = false, byKernel = false;
    // The inner handler would get the exception first if it derived from std::exception. As it
    // does not, a general handler for standard exceptions can't swallow a kernel error on its way
    // to its catch point.
    try {
        try {
            MEV_set_error(1001, "");
        } catch (const std::exception&) {
            byStd = true;
        }
    } catch (const MEVT_error& e) {
        byKernel = e.code == 1001;
    }
    EXPECT_FALSE(byStd);
    EXPECT_TRUE(byKernel);
}

TEST_F(MevError, WarningPrintsAndReturns) {
    MEVV_ERROR = 0;
    MEV_warning(-1004, "", "f");
    EXPECT_EQ(MEVV_ERROR, 0);
    EXPECT_EQ(lastText(), "Warning: Found dead closure of procedure 'f'");
    // A warning must leave a pending error as it is. The code is therefore tried at 0 before and
    // at 1005 here, and has to be the same after each call.
    MEVV_ERROR = 1005;
    MEV_warning(-1005, "just so");
    EXPECT_EQ(MEVV_ERROR, 1005);
    EXPECT_EQ(gPrinted.back().code, -1005);
    EXPECT_EQ(lastText(), "Warning: just so");
}

TEST_F(MevError, OutOfMemoryIsNotPrintedAtRaise) {
    // Running out of memory still sets the pending code and throws, but the print hook is not
    // called at this point.
    EXPECT_EQ(raise(1300, ""), 1300);
    EXPECT_EQ(MEVV_ERROR, 1300);
    EXPECT_TRUE(gPrinted.empty());
}

TEST_F(MevError, InterruptClearsGuardAndBlocksWhilePrinting) {
    // The setter returns the old state, which is kept here and restored on the last line of the
    // test.
    const bool before = ZELV_env.setBlockUserInterrupts(false);
    MEVV_interrupt_guard = 1;  // raised inside a periodic check
    EXPECT_EQ(raise(1102, ""), 1102);
    EXPECT_EQ(lastText(), "Error: Computation aborted");
    EXPECT_TRUE(gBlockedWhilePrinting);
    // The guard was 1 at the raise and is already 0 when the printer runs, so it is cleared before
    // the printing and not after.
    EXPECT_EQ(gGuardWhilePrinting, 0);
    EXPECT_EQ(MEVV_interrupt_guard, 0);
    EXPECT_FALSE(ZELV_env.setBlockUserInterrupts(false));  // unblocked again

    // Other errors leave the blocking alone.
    EXPECT_EQ(raise(1001, ""), 1001);
    // The flag is rewritten at each print, so this is the value for error 1001 and not the one
    // left by the interrupt.
    EXPECT_FALSE(gBlockedWhilePrinting);
    ZELV_env.setBlockUserInterrupts(before);
}

TEST_F(MevError, RepeatHandsAnEmptyTextToThePrinter) {
    EXPECT_EQ(raise(1400, ""), 1400);
    // Code 1400 has no format, so the hook gets the code with an empty text and has to work out by
    // itself what to print.
    ASSERT_EQ(gPrinted.size(), 1u);
    EXPECT_EQ(gPrinted[0].code, 1400);
    EXPECT_EQ(gPrinted[0].text, "");
}

TEST_F(MevError, DefaultPrinterWritesTheLineAndRepeatsTheLastError) {
    MEVV_print_error_hook = MEV_default_print_error;
    // The capture starts before the first raise, because all three lines are compared as one text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(raise(1036, "x", "new"), 1036);
    // The warning comes between the error and its repetition to show that it does not replace the
    // remembered error: the third line is the text of 1036 again.
    MEV_warning(-1001, "");
    // 1400 prints the last error again and makes its code the pending one.
    EXPECT_EQ(raise(1400, ""), 1036);
    EXPECT_EQ(MEVV_ERROR, 1036);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Domain attribute \"new\" missing [x]\n"
              "Warning: Quit the kernel via the user interface\n"
              "Error: Domain attribute \"new\" missing [x]\n");
}

TEST_F(MevError, InternalErrorCountsDown) {
    // The counter is set by hand before and after, since the fixture does not reset it and each
    // internal error lowers it by one.
    MEVV_internal_error_cnt = 10;
    EXPECT_EQ(raise(1103, "gc"), 1103);
    EXPECT_EQ(MEVV_internal_error_cnt, 9);
    EXPECT_EQ(lastText().rfind("Error: Internal failure! Please report to ", 0), 0u);
    EXPECT_NE(lastText().find(" or\n use the fill-in-form at "), std::string::npos);
    // The last five characters are the blank and the bracketed detail, which shows that the detail
    // follows even this long text.
    EXPECT_EQ(lastText().substr(lastText().size() - 5), " [gc]");
    MEVV_internal_error_cnt = 10;
}

// Death tests match what the child process writes to stderr, so the printer used there must write
// to stderr and not into gPrinted, which lives on only in the child.
void toStderr(int32_t, const char* text) { std::fprintf(stderr, "<%s>\n", text); }
void exitHook() { std::fprintf(stderr, "files reset\n"); }

TEST(MevErrorDeathTest, TenthInternalErrorEndsTheKernel) {
    // Nine raises bring the counter from 10 to 1 and are caught as usual. The tenth prints the
    // final text, runs the exit hook and ends the process with status 1. Status 7 or the line
    // "tenth returned" would mean that the kernel had gone on.
    EXPECT_EXIT(
        {
            MEVV_print_error_hook = toStderr;
            MEVV_error_exit_hook = exitHook;
            MEVV_internal_error_cnt = 10;
            int caught = 0;
            for (int i = 0; i < 9; ++i) {
                try {
                    MEV_set_error(1103, "");
                } catch (const MEVT_error& e) {
                    if (e.code == 1103) ++caught;
                }
            }
            std::fprintf(stderr, "caught %d\n", caught);
            try {
                MEV_set_error(1103, "last");
            } catch (const MEVT_error&) {
                std::fprintf(stderr, "tenth returned\n");
            }
            std::exit(7);
        },
        ::testing::ExitedWithCode(1),
        "caught 9\n<Error: Internal failure, can't resume! Kernel stopped \\[last\\]>\nfiles reset\n$");
}

TEST(MevErrorDeathTest, FatalLibraryOutOfMemoryEndsTheKernel) {
    EXPECT_EXIT(
        {
            MEVV_print_error_hook = toStderr;
            try {
                // The raise must end the process with status 1 by itself. If it returned or threw,
                // the child would reach the exit with status 7 and the test would fail.
                MEV_set_error(360, "");
            } catch (const MEVT_error&) {
            }
            std::exit(7);
        },
        ::testing::ExitedWithCode(1), "Fatal PARI error: Out of memory");
}

TEST_F(MevError, CatchPointReturnsWorkOrErrorResult) {
    EXPECT_EQ(MEV_catch([] { return 5; }, [](int32_t) { return -1; }), 5);
    // The handler gets the code, and what it returns becomes the result of the whole call. The
    // return type is spelled out because the body has no return statement to deduce it from.
    EXPECT_EQ(MEV_catch([]() -> int32_t { MEV_set_error(1022, ""); }, [](int32_t c) { return c; }),
              1022);
    // Other exceptions are not kernel errors: they pass.
    EXPECT_THROW(MEV_catch([]() -> int { throw std::runtime_error("x"); },
                           [](int32_t) { return 0; }),
                 std::runtime_error);
    int32_t seen = 0;
    // Work and handler may both return nothing, in which case the handler passes the code on by
    // reference.
    MEV_catch([] { MEV_set_error(1001, ""); }, [&](int32_t c) { seen = c; });
    EXPECT_EQ(seen, 1001);
}

TEST_F(MevError, NestedCatchPointsAndReraise) {
    std::vector<std::string> log;
    struct Guard {
        std::vector<std::string>& log;
        // The destructor logs when the stack is unwound, so its place in the log shows whether
        // cleanup comes before the handler's result is used.
        ~Guard() { log.push_back("released"); }
    };
    const int32_t outer = MEV_catch(
        [&]() -> int32_t {
            // The inner catch point handles its own error; a later error
            // reaches the outer one.
            const int32_t inner = MEV_catch(
                [&]() -> int32_t {
                    Guard g{log};
                    MEV_set_error(1017, "");
                },
                [&](int32_t c) { return c; });
            log.push_back("inner " + std::to_string(inner));
            MEV_catch(
                [&]() -> int32_t { MEV_set_error(1013, ""); },
                [&](int32_t c) -> int32_t {
                    log.push_back("restore " + std::to_string(c));
                    // Raising again inside a handler leaves the catch point the handler belongs
                    // to. The error goes to the outer one with the same code, and the "not
                    // reached" entry below is skipped.
                    MEV_reraise();
                });
            log.push_back("not reached");
            return 0;
        },
        [&](int32_t c) { return c; });
    EXPECT_EQ(outer, 1013);
    // The guard is released first, then the inner result is logged, and then the second handler
    // runs. The outer call returns 1013, the code passed on, and that is also the code still
    // pending.
    EXPECT_EQ(log, (std::vector<std::string>{"released", "inner 1017", "restore 1013"}));
    EXPECT_EQ(MEVV_ERROR, 1013);
}

TEST_F(MevError, ReraiseOutsideAHandlerRaisesThePendingCode) {
    // With no exception in flight, the code to raise is taken from MEVV_ERROR. Nothing is printed,
    // as this is no new error.
    MEVV_ERROR = 1045;
    try {
        MEV_reraise();
    } catch (const MEVT_error& e) {
        EXPECT_EQ(e.code, 1045);
    }
    EXPECT_TRUE(gPrinted.empty());
}

TEST_F(MevError, InterruptGuardCountsAndWraps) {
    MEVV_interrupt_guard = 0;
    MEV_disable_interrupt();
    MEV_disable_interrupt();
    // The guard is a count and not a switch, so two disables need two enables before it is back at
    // 0.
    EXPECT_EQ(MEVV_interrupt_guard, 2);
    MEV_enable_interrupt();
    MEV_enable_interrupt();
    EXPECT_EQ(MEVV_interrupt_guard, 0);
    MEV_enable_interrupt();
    // The counter is 16 bits wide and unsigned: one enable too many takes it from 0 to 0xFFFF, and
    // the next disable brings it back to 0.
    EXPECT_EQ(MEVV_interrupt_guard, 0xFFFF);
    MEV_disable_interrupt();
    EXPECT_EQ(MEVV_interrupt_guard, 0);
}

// The stack as the C library reports it for the calling thread.
MEVT_thread_stack systemStack() {
    // A null address with size 0 is the answer when either query fails, so callers have to check
    // low before they use it.
    MEVT_thread_stack r = {nullptr, 0};
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return r;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) r = {static_cast<const char*>(low), size};
    // pthread_getattr_np fills in an attribute object that has to be destroyed, whether or not the
    // stack query worked.
    pthread_attr_destroy(&attr);
    return r;
}

// The main thread's stack is worked out without the memory map; it must
// end where the C library says, and reach at least as far up. Other threads
// take the library's answer.
TEST(ThreadStack, MainAndOtherThreadsAgreeWithTheSystem) {
    const MEVT_thread_stack mine = MEV_thread_stack();
    const MEVT_thread_stack sys = systemStack();
    // A failed query would give null, and comparing against that would say nothing about the
    // stack, so the test stops here.
    ASSERT_NE(sys.low, nullptr);
    EXPECT_EQ(mine.low, sys.low);
    EXPECT_GE(mine.size, sys.size);
    const char here = 0;
    // The address of a local variable lies in the stack of the running thread, so it must fall
    // between the two limits.
    EXPECT_GT(&here, mine.low);
    EXPECT_LT(&here, mine.low + mine.size);
    MEVT_thread_stack other = {nullptr, 0}, otherSys = {nullptr, 0};
    std::thread([&] {
        // Both functions answer for the thread that calls them, so they run inside the new thread.
        // The results are read only after join.
        other = MEV_thread_stack();
        otherSys = systemStack();
    }).join();
    EXPECT_EQ(other.low, otherSys.low);
    EXPECT_EQ(other.size, otherSys.size);
    // A different lower end shows that the second answer really belongs to the new thread and was
    // not carried over from the first.
    EXPECT_NE(other.low, mine.low);
}

}  // namespace
