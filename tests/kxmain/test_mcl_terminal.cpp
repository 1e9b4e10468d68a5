// The terminal front end: whole sessions under a pseudo-terminal and on
// pipes (prompts, continuation lines, interrupts and the interrupt menu,
// the end of input), input answers, help pages through the pager, and the
// switch's own answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "base/mev_error.h"
#include "lang/mev_pref.h"
#include "main/mcl_client.h"
#include "main/mcl_terminal.h"
#include "main/mte_lineedit.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "doubles_parser.h"
#include "doubles_terminal.h"

namespace {

using kxterm::ChildRun;
using kxterm::PtyStep;

// A final line end gives no extra empty entry, so a report of two lines yields two strings. A
// carriage return stays part of its line.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Typed and erased again: once its echo is back, the line editor is
// waiting for keys (an interrupt before that would not reach it).
const PtyStep kEditorReady = {"z\x15", "z\b \b"};

// A first Ctrl-C at an empty prompt only shows the hint; a second one
// within a second ends the session.
const PtyStep kQuitHint = {"\x03", "within a second to quit\r\n>> "};

// Runs a whole session in a child under a pseudo-terminal. Each step types its first string and
// then waits for the second to appear; an empty string types nothing or waits for nothing. The
// extra function runs after the kernel is set up and before the session starts.
ChildRun session(const std::vector<PtyStep>& steps, bool closeAfterSteps = false,
                 const std::function<void()>& extra = {}) {
    return kxterm::runOnPty(
        [extra] {
            kxterm::childKernel();
            if (extra) extra();
            kxterm::childSession();
        },
        steps, closeAfterSteps);
}

// ---------------------------------------------------------------------------
// Sessions at a terminal
// ---------------------------------------------------------------------------
TEST(TerminalSession, PromptsRunsAndEndsOnTwoCtrlCAtAnEmptyPrompt) {
    // The editor must be ready again before the second Ctrl-C as well, hence kEditorReady twice.
    // The last step waits for nothing, as the session ends there.
    const ChildRun run = session({{"", ">> "}, {"a; b\r", "= b"}, {"", ">> "}, kEditorReady, kQuitHint,
                                  kEditorReady, {"\x03", ""}});
    EXPECT_EQ(run.status, 0);
    // The report holds what the child evaluated and the screen what the user saw. The last
    // statement of a line runs without a closing semicolon.
    EXPECT_EQ(split(run.report), (std::vector<std::string>{"eval a", "eval b"}));
    EXPECT_NE(run.screen.find("Kalix Pro"), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find(">> a; b\r\n= a\r\n= b\r\n>> "), std::string::npos) << run.screen;
}

TEST(TerminalSession, IncompleteStatementContinuesWithoutRunningAnythingTwice) {
    // The complete statement a runs at once, although the rest of its line is unfinished. Only "(b
    // +" is kept; the empty line adds nothing, and "c);" completes it to _plus(b, c). A second
    // "eval a" would mean that the whole line had been parsed again.
    const ChildRun run = session(
        {{"", ">> "}, {"a; (b +\r", "&> "}, {"\r", "&> "}, {"c);\r", "= _plus"}, {"", ">> "},
         kEditorReady, kQuitHint, kEditorReady, {"\x03", ""}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(split(run.report), (std::vector<std::string>{"eval a", "eval _plus(b, c)"}));
    EXPECT_NE(run.screen.find(">> a; (b +\r\n= a\r\n&> \r\n&> c);\r\n= _plus(b, c)\r\n>> "),
              std::string::npos) << run.screen;
}

TEST(TerminalSession, ASyntaxErrorIsReportedOnceAndTheSessionGoesOn) {
    // The faulty line has to be dropped after its message. If it were kept as pending text, the
    // next line would report the error once more and a would not run.
    const ChildRun run = session({{"", ">> "}, {"1 + ;\r", ">> "}, {"a;\r", "= a"}, {"", ">> "},
                                  kEditorReady, kQuitHint, kEditorReady, {"\x03", ""}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count(run.screen, "Error:"), 1u);
    EXPECT_EQ(split(run.report), std::vector<std::string>{"eval a"});
}

TEST(TerminalSession, CtrlCAfterTypingDiscardsTheLine) {
    // The echo of "x" already shows that the editor is reading, so no kEditorReady is needed
    // before the interrupt. Discarding a line does not count as the first Ctrl-C of the pair that
    // quits, so the hint still has to be requested.
    const ChildRun run =
        session({{"", ">> "}, {"x", "x"}, {"\x03", ">> "}, {"a;\r", "= a"}, {"", ">> "},
                 kEditorReady, kQuitHint, kEditorReady, {"\x03", ""}});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find(">> x\r\nUser interrupt: input discarded\r\n>> a;"),
              std::string::npos) << run.screen;
    EXPECT_EQ(split(run.report), std::vector<std::string>{"eval a"});
}

TEST(TerminalSession, CtrlCAtTheContinuationPromptDiscardsThePendingStatement) {
    // At the continuation prompt an interrupt on an empty line discards the statement instead of
    // showing the quit hint. That b is then evaluated by itself shows that "(a +" is gone.
    const ChildRun run = session(
        {{"", ">> "}, {"(a +\r", "&> "}, kEditorReady, {"\x03", ">> "}, {"b;\r", "= b"},
         {"", ">> "}, kEditorReady, kQuitHint, kEditorReady, {"\x03", ""}});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find("&> z\b \b\r\nUser interrupt: input discarded\r\n>> "),
              std::string::npos) << run.screen;
    EXPECT_EQ(split(run.report), std::vector<std::string>{"eval b"});
}

TEST(TerminalSession, InterruptMenuAbortsContinuesAndQuits) {
    // "x" is no choice, so the menu asks again, which gives the two question marks before "a".
    // After "c" the same computation goes on, and the third interrupt hits it again.
    const ChildRun run = session({{"", ">> "},
                                  {"spin();\r", "spinning"},
                                  {"\x03", "?"},
                                  {"x", "?"},
                                  {"a", ">> "},
                                  {"spin();\r", "spinning"},
                                  {"\x03", "?"},
                                  {"c", "c\r\n"},
                                  {"\x03", "?"},
                                  {"q", ""}});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find("User interrupt:\r\n\t(a)bort\r\n\t(c)ontinue\r\n\t(q)uit\r\n??a\r\n"
                              "Error: Computation aborted"),
              std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("?c\r\n"), std::string::npos) << run.screen;
    EXPECT_EQ(count(run.screen, "User interrupt:\r\n"), 3u);
    // Three menus but two evaluations: continuing does not start the statement anew.
    EXPECT_EQ(split(run.report), (std::vector<std::string>{"eval spin()", "eval spin()"}));
}

TEST(TerminalSession, EndOfInputInTheMenuQuits) {
    // The terminal is closed while the menu waits. SIGHUP is ignored in the child because it would
    // otherwise end the process before the menu could see the end of input.
    const ChildRun run = session({{"", ">> "}, {"spin();\r", "spinning"}, {"\x03", "?"}}, true,
                                 [] { std::signal(SIGHUP, SIG_IGN); });
    EXPECT_EQ(run.status, 0);
    // A menu that kept asking at the end of input would run into the time limit.
    EXPECT_FALSE(run.timedOut);
}

TEST(TerminalSession, MenuWhileInitialisingOffersNoAbort) {
    // Builds the switch and client by hand instead of running a session, so that the menu can be
    // opened with the initializing flag set.
    const ChildRun run = kxterm::runOnPty(
        [] {
            kxterm::childKernel();
            MCLT_tty_switch sw;
            MCLT_client* client = new MCLT_client(&sw, nullptr, nullptr, 2, 1, 4, 0);
            ZELV_env.initializing = true;
            ZELV_services.line_input_init();
            kxterm::childReady();
            // ack_stop() shows the menu itself; its result is true for an abort and false for
            // going on.
            kxterm::childReport(client->ack_stop() ? "abort" : "continue");
        },
        {{"", ""}, {"a", "?"}, {"c", "c\r\n"}}, false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.report, "continue\n");
    // "a" is not offered in this state and is answered by a second question mark; "c" then
    // continues.
    EXPECT_EQ(run.screen, "User interrupt during initialization:\r\n\t(c)ontinue\r\n\t(q)uit\r\n??c\r\n");
}

// ---------------------------------------------------------------------------
// Sessions on pipes
// ---------------------------------------------------------------------------
// A terminal session of the test kernel reading input from a pipe.
ChildRun pipedSession(const std::string& input) {
    // The whole input is given at once and then ends, so there are no steps to wait for and no
    // interrupt from a keyboard.
    return kxterm::runOnPipes(
        [] {
            kxterm::childKernel();
            kxterm::childSession();
        },
        input);
}

TEST(PipedSession, RunsToTheEndOfInputAndEndsNormally) {
    // The last line runs b and leaves "(c" open. The end of input turns this unfinished statement
    // into the second error, but the session still exits with 0.
    const ChildRun run = pipedSession("a;\n1 + ;\nb; (c\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(split(run.report), (std::vector<std::string>{"eval a", "eval b"}));
    // The syntax error, and the statement the input ended in.
    EXPECT_EQ(count(run.screen, "Error:"), 2u) << run.screen;
    // No terminal echoes here, so the input line on the screen was written by the session. Line
    // ends are plain for the same reason.
    EXPECT_NE(run.screen.find(">> a;\n= a\n>> "), std::string::npos) << run.screen;
}

TEST(PipedSession, AnInterruptWithoutATerminalAbandonsTheRestOfTheInput) {
    // With nobody to answer a menu, the interrupt aborts the computation and gives up the rest of
    // the pipe, so b is not evaluated.
    const ChildRun run = pipedSession("selfint();\nb;\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(split(run.report), std::vector<std::string>{"eval selfint()"});
    EXPECT_NE(run.screen.find("(CRTL-C pressed) detaching pipe...\nError: Computation aborted"),
              std::string::npos) << run.screen;
}

// ---------------------------------------------------------------------------
// Input answers
// ---------------------------------------------------------------------------
TEST(TerminalInput, AnswersAreQueuedForTheirClient) {
    // Asks three times: for an expression, for text, and for an expression that is canceled with
    // Ctrl-C. Text input may span several lines and is ended by Ctrl-D.
    const ChildRun run = kxterm::runOnPty(
        [] {
            kxterm::childKernel();
            MCLT_tty_switch sw;
            MCLT_client* client = new MCLT_client(&sw, nullptr, nullptr, 2, 1, 4, 0);
            kxterm::childReady();
            MCLT_string_data prompt("_txt", "Say: ");
            for (bool text : {false, true, false}) {
                client->send_input_wanted(text, &prompt);
                MMMTheader* r = nullptr;
                // The answer has been queued by the time send_input_wanted returns, so it can be
                // taken at once with the handler that matches its kind.
                const bool got = text ? MCLT_mssg::handle_textinput(client, &r)
                                      : MCLT_mssg::handle_input(client, &r);
                std::string shown = got ? kxparse::show(r) : "none";
                // Writes line ends as two characters, so that each answer takes exactly one line
                // of the report. The replacement contains no line end, so the loop comes to an
                // end.
                for (size_t at; (at = shown.find('\n')) != std::string::npos;)
                    shown.replace(at, 1, "\\n");
                kxterm::childReport(shown);
                MMMfree(r);
            }
        },
        {{"", "Say: "}, {"x + 1\r", "Say: "}, {"l1\rl2\x04", "Say: "}, {"ab", "ab"}, {"\x03", ""},
         {"\r", ""}},
        false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(split(run.report),
              (std::vector<std::string>{"_plus(x, 1)", "\"l1\\nl2\"", "NULL"}));
}

// ---------------------------------------------------------------------------
// Help pages
// ---------------------------------------------------------------------------
class HelpPages : public ::testing::Test {
protected:
    // Each test gets its own directory with one help page and a small pager script. The page has
    // two complete escape sequences and one escape character followed by "x", which is not a
    // sequence that gets stripped.
    void SetUp() override {
        char dir[] = "/tmp/kxhelpXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        std::ofstream(dir_ + "/plot.help") << "a\x1b[1mbold\x1b[0m\x1bxz\n";
        const std::string pager = dir_ + "/pager.sh";
        // The script records its arguments, one per line, in the file "args" beside itself and
        // then prints the file named last. This tells both whether it was called and with what.
        std::ofstream(pager) << "#!/bin/sh\n"
                                "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                                "for a; do last=$a; done\n"
                                "cat \"$last\"\n";
        chmod(pager.c_str(), 0700);
    }
    void TearDown() override {
        // The directory must be empty for rmdir to work. "args" is missing when the pager was not
        // called, and unlink then simply fails.
        for (const char* f : {"/plot.help", "/pager.sh", "/args"}) unlink((dir_ + f).c_str());
        rmdir(dir_.c_str());
    }
    // Shows a topic in a child, on a terminal or on pipes; reports the
    // error code raised, if any.
    enum Where { kTerminal, kPipes };
    ChildRun show(const char* topic, bool ansi, const std::string& pager, bool secure = false,
                  Where where = kTerminal) {
        const std::string dir = dir_;
        const std::string topicText = topic;
        auto child = [=] {
            kxterm::childKernel();
            // Sends error texts to standard output, so that they become part of the captured
            // screen.
            MEVV_print_error_hook = [](int32_t, const char* text) {
                std::printf("%s\n", text);
            };
            if (pager.empty())
                unsetenv("PAGER");
            else
                setenv("PAGER", pager.c_str(), 1);
            // Looks for help pages in the test's directory; in the secure case below the same
            // directory is the permitted read path.
            ZELV_env.helpPath = dir;
            MEVV_pref.ansi = ansi ? 1 : 0;
            if (secure) {
                ZELV_env.optSecure = true;
                ZELV_env.setSecureReadPath(dir.c_str());
            }
            MCLT_tty_switch sw;
            MCLT_client* client = new MCLT_client(&sw, nullptr, nullptr, 2, 1, 4, 0);
            try {
                client->send_help(topicText.c_str());
                // Writes out buffered page text before the child reports that it is finished.
                std::fflush(stdout);
                kxterm::childReport("shown");
            } catch (const MEVT_error& e) {
                // An error does not end the child abnormally; its code goes into the report, where
                // the test can compare it.
                kxterm::childReport("error " + std::to_string(e.code));
            }
        };
        ChildRun run = where == kPipes ? kxterm::runOnPipes(child, "")
                                       : kxterm::runOnPty(child, {}, false);
        // The terminal's own line ends.
        std::string screen;
        // Dropping the carriage returns lets terminal and pipe runs be compared with the same
        // expected text.
        for (char c : run.screen)
            if (c != '\r') screen += c;
        run.screen = screen;
        return run;
    }
    // Returns an empty string if the pager never ran, since the file does not exist then.
    std::string args() {
        std::ifstream in(dir_ + "/args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
};

TEST_F(HelpPages, APlainFileGoesToThePagerAsItIs) {
    // With ANSI output enabled no copy is needed: the pager gets the path of the page itself, and
    // the sequences reach the screen.
    const ChildRun run = show("plot", true, dir_ + "/pager.sh");
    EXPECT_EQ(run.report, "shown\n");
    EXPECT_EQ(args(), dir_ + "/plot.help\n");
    EXPECT_EQ(run.screen, "a\x1b[1mbold\x1b[0m\x1bxz\n");
}

TEST_F(HelpPages, WithoutAnsiATemporaryCopyLosesItsEscapeSequences) {
    const ChildRun run = show("plot", false, dir_ + "/pager.sh -n");
    EXPECT_EQ(run.report, "shown\n");
    const std::vector<std::string> a = split(args());
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], "-n");  // options of PAGER are kept
    // A search from position 0 that returns 0 tests for a prefix; the rest of the temporary name
    // differs from run to run.
    EXPECT_EQ(a[1].rfind("/tmp/kalixhelp.", 0), 0u);
    EXPECT_NE(access(a[1].c_str(), F_OK), 0);  // removed afterwards
    // The two bracket sequences are gone, while the escape character before "x" stays.
    EXPECT_EQ(run.screen, "abold\x1bxz\n");
}

// On pipes (a script piped into the kernel) a pager would read the
// script: the page goes to standard output, as plain text.
TEST_F(HelpPages, OnPipesThePageIsWrittenWithoutAPager) {
    // Both settings give the same plain text, so on pipes the ANSI preference has no effect.
    for (bool ansi : {true, false}) {
        const ChildRun run = show("plot", ansi, dir_ + "/pager.sh", false, kPipes);
        EXPECT_EQ(run.report, "shown\n");
        EXPECT_EQ(args(), "");
        EXPECT_EQ(run.screen, "abold\x1bxz\n");
    }
}

TEST_F(HelpPages, SecureKernelCopiesThePageWithoutAPager) {
    // This run is on a terminal with PAGER set, so it is the secure mode alone that keeps the
    // pager from being started.
    const ChildRun run = show("plot", false, dir_ + "/pager.sh", true);
    EXPECT_EQ(run.report, "shown\n");
    EXPECT_EQ(args(), "");
    EXPECT_EQ(run.screen, "abold\x1bxz\n");
}

TEST_F(HelpPages, TopicsThatAreNoPlainNamesOrHaveNoPageAreErrors) {
    // The first five are refused for their form: a parent directory, a slash, no name, a blank,
    // shell characters. "missing" is well formed but has no page. The caller gets the same error
    // code for both causes.
    for (const char* topic : {"../plot", "a/b", "", "x y", "$(id)", "missing"}) {
        const ChildRun run = show(topic, true, dir_ + "/pager.sh");
        EXPECT_EQ(run.report, "error 1021\n") << topic;
        EXPECT_NE(run.screen.find("Error: Can't read from file"), std::string::npos) << topic;
    }
    EXPECT_EQ(args(), "");
    // Colons, digits and single dots are allowed in a topic; two dots in a row are not, even
    // inside a name.
    EXPECT_TRUE(MCL_help_topic_ok("plot::Function2d_+-.x"));
    EXPECT_FALSE(MCL_help_topic_ok("a..b"));
}

// ---------------------------------------------------------------------------
// The switch's own answers
// ---------------------------------------------------------------------------
class TerminalSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        kxparse::setUp();
        // Creating a terminal switch sets the front end's process id, so it is saved together with
        // the debug mode that decides its value.
        savedPid_ = ZELV_env.frontEndPid;
        savedDebug_ = ZELV_env.getDebugMode();
    }
    void TearDown() override {
        // The switch of a test lives on the test's stack and is gone by now; the sweep removes the
        // clients it leaves behind.
        MCLT_client::remove_dead();
        while (MCLT_mssg* m = MCLT_mssg::first()) m->unlink();
        ZELV_env.frontEndPid = savedPid_;
        ZELV_env.setDebugMode(savedDebug_);
        kxparse::tearDown();
    }
    pid_t savedPid_ = 0;
    long savedDebug_ = 0;
};

TEST_F(TerminalSwitch, FeaturesFollowTheFrontEndDebugger) {
    // The mode is read when the switch is constructed, so it has to be set first. That is also why
    // the second half needs a new switch.
    ZELV_env.setDebugMode(0);
    MCLT_tty_switch sw;
    EXPECT_EQ(ZELV_env.frontEndPid, 0);
    for (long bit : {MCL_COMPLETE_COMMANDS, MCL_CAN_DEBUG, MCL_CAN_LAZY_DEBUG, MCL_CAN_INPUT,
                     MCL_CAN_TEXTINPUT, MCL_CAN_HELP, MCL_CAN_EXEC_SYSTEM, MCL_CAN_QUIT})
        EXPECT_TRUE(sw.has_feature(nullptr, bit)) << bit;
    for (long bit : {MCL_STAY_ALIVE, MCL_DEBUGGER_UI, MCL_CAN_PLOT, MCL_CAN_CALLBACK,
                     MCL_CAN_TYPESETTING, MCL_CAN_HELP_DVI})
        EXPECT_FALSE(sw.has_feature(nullptr, bit)) << bit;
    ZELV_env.setDebugMode(ZEL_DEBUG_FRONTEND);
    MCLT_tty_switch withViewer;
    // The viewer is taken to be the process that started the kernel.
    EXPECT_EQ(ZELV_env.frontEndPid, getppid());
    EXPECT_TRUE(withViewer.has_feature(nullptr, MCL_DEBUGGER_UI));
}

TEST_F(TerminalSwitch, OnlyTextReachesTheTerminal) {
    MCLT_tty_switch sw;
    MCLT_string_data text("_txt", "shown\n");
    MTheapStream bytes(16, 16);
    MTmemoryData mcode("_tre", MTformat::Mcode, &bytes);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(sw.send_output(nullptr, 0, "_res", text));
    // Mcode data is refused with false, and nothing of it is printed, as the captured text shows.
    EXPECT_FALSE(sw.send_output(nullptr, 0, "_res", mcode));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
}

TEST_F(TerminalSwitch, ShellCommandsReportTheirExitStatus) {
    MCLT_tty_switch sw;
    MCLT_client* client = new MCLT_client(&sw, nullptr, nullptr, 2, 1, 4, 0);
    // The command has finished and its result is queued when the call returns, so it can be taken
    // right away.
    ASSERT_TRUE(client->send_system("exit 3"));
    MMMTheader* r = nullptr;
    ASSERT_TRUE(MCLT_mssg::handle_system_result(client, &r));
    // The value is the exit code itself and not the raw wait status, which would be 768 for an
    // exit with 3 on Linux.
    EXPECT_EQ(MCA_int_value(r), 3);
    MMMfree(r);
}

TEST_F(TerminalSwitch, CompletionsAreKeptUntilTakenOnce) {
    MCLT_tty_switch sw;
    EXPECT_TRUE(sw.send_input_completion(nullptr, "foo foobar", "o"));
    // A second announcement replaces both strings of the first; they are not collected.
    EXPECT_TRUE(sw.send_input_completion(nullptr, "fox", "x"));
    char* list = sw.all_possible_completions();
    char* completion = sw.completion();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(completion, nullptr);
    EXPECT_STREQ(list, "fox");
    EXPECT_STREQ(completion, "x");
    // Taking a string hands it to the caller, who releases it with free. The switch keeps nothing,
    // so the next request returns null.
    std::free(list);
    std::free(completion);
    EXPECT_EQ(sw.completion(), nullptr);
    EXPECT_EQ(sw.all_possible_completions(), nullptr);
}

}  // namespace
