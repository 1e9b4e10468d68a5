// The source-level debugger in a piped session: debug() stops inside the
// procedures it runs, the debugger's command lines follow the stop, and the
// session goes on once the evaluation completed. The temporary source file
// of the procedures is shown as <src>.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <regex>
#include <string>
#include <vector>

#include "kalix_session.h"

namespace {

const char* const kG = "g := proc(y) begin y; [y, y] end_proc:";
const char* const kF = "f := proc(x) local a; begin a := g(x); a; [a] end_proc:";
const char* const kH = "h := proc(x) begin x; args(5) end_proc:";

// Printed once per session, by the first debug call that has an argument. The double spaces are
// part of the compared text.
const std::string kActivating =
    "Activating debugger...\n"
    "\n"
    "For those library functions which are already loaded, the format of\n"
    "the source code  displayed by the debugger  may differ from that of\n"
    "the original source code file. To avoid this, restart the kernel in\n"
    "debug mode.\n";

// The number in the file name varies between runs, so /tmp/debug0.4711 becomes <src> before any
// comparison.
std::string normalised(const std::string& s) {
    static const std::regex tmp("/tmp/debug0\\.[0-9]+");
    return std::regex_replace(s, tmp, "<src>");
}

// What the statement at index `at` printed, in a session of the lines.
std::string transcript(const std::vector<std::string>& lines, size_t at) {
    const std::vector<std::string> out = kxlang::run(lines);
    // Command lines read by the debugger belong to the output of the debug call that stopped, so
    // `at` is the index of that call. A session that ended early gives a text that fails the
    // comparison instead of an access past the end.
    return at < out.size() ? normalised(out[at]) : "<missing>";
}

TEST(Debugger, DebugStopsInsideTheProcedureAndCompletes) {
    const std::vector<std::string> out =
        kxlang::run({kG, kF, "debug()", "debug(f(1))", "c"});
    // Asserted, not expected, because out[2] and out[3] are read next.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[2], "FALSE");
    EXPECT_EQ(normalised(out[3]), kActivating +
                                      "#0 in f($1=1)\n"
                                      "5\tin <src>\n"
                                      "wdz>c\n"
                                      "Execution completed.\n"
                                      "[[1, 1]]");
}

TEST(Debugger, StepModes) {
    const struct {
        std::vector<std::string> commands;
        std::string expected;
    } cases[] = {
        // next runs a call to its end; an empty line repeats it.
        {{"n", "", "c"},
         "wdz>n\n6\tin <src>\nwdz>\n7\tin <src>\nwdz>c\n"},
        // step goes into the call; finish stops after it returned.
        {{"s", "f", "c"},
         "wdz>s\n#1 in g($1=1)\n13\tin <src>\n"
         "wdz>f\nleaving #1 'g'; result = [1, 1]\nback in 'f' at <src>:5\n6\tin <src>\n"
         "wdz>c\n"},
    };
    for (const auto& c : cases) {
        // Both definitions come first, which puts the debug call at index 2.
        std::vector<std::string> lines = {kG, kF, "debug(f(1))"};
        lines.insert(lines.end(), c.commands.begin(), c.commands.end());
        EXPECT_EQ(transcript(lines, 2), kActivating + "#0 in f($1=1)\n5\tin <src>\n" +
                                            c.expected + "Execution completed.\n[[1, 1]]");
    }
}

// The second u and the second d hit the ends of the stack and leave the selected level alone, so p
// x still reads from f. The local a prints as NIL because g(x) has not returned and nothing is
// assigned yet. A stop prints a tab after the line number, while u and d print a space.
TEST(Debugger, InspectsEveryActivationOfTheCallStack) {
    EXPECT_EQ(transcript({kG, kF, "debug(f(1))", "s", "p y", "u", "u", "p x", "e [x, a]", "d",
                          "d", "L 0", "L 2", "w", "p zz(", "c"},
                         2),
              kActivating +
                  "#0 in f($1=1)\n5\tin <src>\n"
                  "wdz>s\n#1 in g($1=1)\n13\tin <src>\n"
                  "wdz>p y\ny = 1\n"
                  "wdz>u\n#0 in f($1=1)\n5 in <src>\n"
                  "wdz>u\nAt top level.\n"
                  "wdz>p x\nx = 1\n"
                  "wdz>e [x, a]\n[1, NIL]\n"
                  "wdz>d\n#1 in g($1=1)\n13 in <src>\n"
                  "wdz>d\nAt bottom level.\n"
                  "wdz>L 0\n#0 in f($1=1)\n"
                  "wdz>L 2\nInvalid call stack level.\n"
                  "wdz>w\n\n#1 in f($1=1) at <src>:5\n"
                  "wdz>p zz(\nSyntax error in 'zz(', command ignored.\nzz( = <<error>>\n"
                  "wdz>c\nExecution completed.\n[[1, 1]]");
}

// The listing comes from the temporary file, not from kF: it has a name line that kF lacks, and
// blanks after the semicolons that must be kept in the expected text.
TEST(Debugger, ListsTheSourceAroundTheStop) {
    EXPECT_EQ(transcript({kG, kF, "debug(f(1))", "l", "c"}, 2),
              kActivating +
                  "#0 in f($1=1)\n5\tin <src>\n"
                  "wdz>l\n<src>:\n\n"
                  "   1    proc(x)\n"
                  "   2      name f;\n"
                  "   3      local a;\n"
                  "   4    begin\n"
                  "   5 ->   a := g(x); \n"
                  "   6      a; \n"
                  "   7      [a]\n"
                  "   8    end_proc\n"
                  "   9    \n"
                  "wdz>c\nExecution completed.\n[[1, 1]]");
}

TEST(Debugger, AnAnonymousProcedureIsNamedSo) {
    // The leading debug(2) takes the activation message, so the output at index 1 starts directly
    // with the stop.
    EXPECT_EQ(transcript({"debug(2)", "debug((proc(x) begin [x] end_proc)(3))", "c"}, 1),
              "#0 in (anonymous)($1=3)\n3\tin <src>\nwdz>c\nExecution completed.\n[3]");
}

TEST(Debugger, AnErrorStopsAndEndsInteractiveDebugging) {
    EXPECT_EQ(transcript({kH, "debug(h(1))", "c", "w", "c"}, 1),
              kActivating +
                  "#0 in h($1=1)\n4\tin <src>\n"
                  "wdz>c\n"
                  "Error: Argument out of range [args];\nduring evaluation of 'h'\n"
                  "#0 in h\n5 in <src>\n"
                  "wdz>w\n\n#0 in h($1=1) at <src>:5\n"
                  "wdz>c\nExecution completed.");
}

TEST(Debugger, QuitAbortsTheEvaluation) {
    // Unlike c after an error, q ends with an error message and no "Execution completed." line.
    EXPECT_EQ(transcript({kH, "debug(h(1))", "q"}, 1),
              kActivating +
                  "#0 in h($1=1)\n4\tin <src>\n"
                  "wdz>q\n"
                  "Error: Computation aborted;\nduring evaluation of 'h'");
}

TEST(Debugger, ResultsOfDebugAndItsErrors) {
    // The order matters: debug() gives FALSE until a debug call with arguments has activated the
    // debugger, and TRUE afterwards. That first call also carries the activation message.
    kxlang::expectAll({
        {"debug()", "FALSE"},
        {"debug(1, 2)", kActivating + "Execution completed.\n1, 2"},
        {"debug(2)", "Execution completed.\n2"},
        {"debug()", "TRUE"},
        {"gcov(1)", "Error: Wrong number of arguments [gcov]"},
        {"gcov(1, 2)", "Error: Illegal argument [gcov]"},
    });
}

TEST(Debugger, CoverageLog) {
    // The process id keeps test processes running at the same time from sharing a log, and the
    // remove clears a leftover file of that name.
    const std::string log = "/tmp/kalix_gcov_test." + std::to_string(getpid());
    std::remove(log.c_str());
    kxlang::expectAll({
        {"debug(2)", kActivating + "Execution completed.\n2"},
        {kF, ""},
        {kG, ""},
        {"gcov(f(1), \"" + log + "\")", "[[1, 1]]"},
    });
    std::FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, f)) text += buffer;
    std::fclose(f);
    EXPECT_EQ(normalised(text), "0:5:\n0:13:\n0:14:\n0:15:\n0:6:\n0:7:\n0:8:\n-1:-1:\n\"<src>\":\n");

    kxlang::expectAll({{"gcov(NIL, \"" + log + "\")", "NIL"}});
    // The call with NIL must have deleted the log, which also leaves no file behind after the
    // test.
    EXPECT_EQ(std::fopen(log.c_str(), "r"), nullptr);
}

TEST(Debugger, DuplicateNamesInADefinitionAreReported) {
    // Each repeated use is listed once more, so x used three times is reported twice. The names
    // dom and procname are reported although they are declared once. These are warnings: k is
    // still defined and k(7) works. The procedure is called 'unknown' unless it has a name entry;
    // assigning it to k is not enough.
    kxlang::expectAll({
        {"proc(x, x) local x; begin x end_proc:",
         "Warning: Duplicate parameter, variable or saved identifier 'x', 'x' in procedure "
         "'unknown'."},
        {"k := proc(a, b) local dom, b; begin a end_proc:",
         "Warning: Duplicate parameter, variable or saved identifier 'dom', 'b' in procedure "
         "'unknown'."},
        {"k(7)", "7"},
        {"proc(a) name k; local a; save a; begin a end_proc:",
         "Warning: Duplicate parameter, variable or saved identifier 'a', 'a' in procedure 'k'."},
        {"proc(procname) begin 1 end_proc:",
         "Warning: Duplicate parameter, variable or saved identifier 'procname' in procedure "
         "'unknown'."},
    });
}

}  // namespace
