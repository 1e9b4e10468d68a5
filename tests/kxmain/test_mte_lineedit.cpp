// The terminal line editor under a real pseudo-terminal: editing keys and
// escape sequences, text answers, the buffer limit, interrupts, the history
// with its prefix search, completion, the horizontal scrolling of long
// lines, raw mode, and plain line reading from a pipe.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "out/mio_out.h"
#include "lang/mev_pref.h"
#include "main/mcl_client.h"
#include "main/mcl_terminal.h"
#include "main/mte_lineedit.h"
#include "base/zel_env.h"
#include "files_fixture.h"
#include "store/mmm_memory.h"
#include "store/mtr_constructors.h"
#include "doubles_terminal.h"

namespace {

using kxterm::ChildRun;
using kxterm::childReady;
using kxterm::childReport;

char gPrompt[] = "> ";

void editorSettings() {
    ZELV_env.setDefaults(0, nullptr);
    MEVV_pref.echo = 1;
    MEVV_pref.prompt = 1;
    MEVV_pref.promptString = gPrompt;
    MEVV_pref.currentPrompt = gPrompt;
    MEVV_TEXTWIDTH = 75;
    MSCV_cont_mode = 0;
}

std::string escaped(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '\n')
            r += "\\n";
        else if (c == '\t')
            r += "\\t";
        else if (c == '\a')
            r += "\\a";
        else
            r += c;
    }
    return r;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string rstrip(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Edits count lines at the terminal after the keys were typed, reporting
// "result|MSCV_ERROR|text" for each.
ChildRun editLines(const std::vector<kxterm::PtyStep>& steps, int count, int mode = 1,
                   int size = 512, const std::function<void()>& extra = {},
                   const std::function<void()>& eachLine = {}) {
    return kxterm::runOnPty(
        [=] {
            editorSettings();
            if (extra) extra();
            osStartraw();
            std::fputs(gPrompt, stdout);
            std::fflush(stdout);
            childReady();
            for (int i = 0; i < count; ++i) {
                if (eachLine) eachLine();
                char buf[512] = {0};
                MSCV_ERROR = 0;
                const int r = OsFgets_main(buf, size, nullptr, mode);
                childReport(std::to_string(r) + "|" + std::to_string(MSCV_ERROR) + "|" +
                            escaped(buf));
            }
            osStopraw();
        },
        steps, false);
}

ChildRun editLines(const std::string& keys, int count, int mode = 1, int size = 512,
                   const std::function<void()>& extra = {},
                   const std::function<void()>& eachLine = {}) {
    return editLines(std::vector<kxterm::PtyStep>{{keys, ""}}, count, mode, size, extra, eachLine);
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------
TEST(LineEditor, EditingKeysAndSequences) {
    struct Case {
        const char* keys;
        const char* text;
    };
    const Case cases[] = {
        {"abc\x02\x02X\r", "aXbc"},                 // Ctrl-B
        {"abc\x01X\r", "Xabc"},                     // Ctrl-A
        {"abc\x01\x05X\r", "abcX"},                 // Ctrl-E
        {"abc\x01\x06\x04\r", "ac"},                // Ctrl-F, Ctrl-D deletes at the cursor
        {"abc\x04\r", "abc"},                       // Ctrl-D at the end: nothing
        {"abc\x08\r", "ab"},                        // Ctrl-H
        {"abc\x7f\r", "ab"},                        // the terminal's erase character
        {"abc def\x01\x06\x0b\r", "a"},             // Ctrl-K
        {"abc def\x15xy\r", "xy"},                  // Ctrl-U
        {"abc def\x18\r", ""},                      // Ctrl-X
        {"f(a, bc)\x17\r", "f(a, "},                // Ctrl-W
        {"abc def ghi\x01\x14\r", "def ghi"},       // Ctrl-T
        {"abc def\x19X\r", "abc Xdef"},             // Ctrl-Y
        {"abc def\x01\x1aX\r", "abc Xdef"},         // Ctrl-Z
        {"a,b,c\x01\x0f,X\r", "aX,b,c"},            // Ctrl-O
        {"a,b,c\x01\x0fqX\r", "Xa,b,c"},            // Ctrl-O, character not found
        {"abc\x1b[D\x1b[DX\r", "aXbc"},             // left
        {"abc\x1b[D\x1b[D\x1b[CX\r", "abXc"},       // right
        {"abc\x1b[1~X\r", "Xabc"},                  // Home
        {"abc\x01\x1b[4~X\r", "abcX"},              // End
        {"abc\x01\x1b[3~\r", "bc"},                 // Delete
        {"abc\x1bOD\x1bODX\r", "aXbc"},             // keypad left
        {"ab\x1b[2~c\r", "abc"},                    // other sequences are dropped
        {"ab\x1b[1;5Cc\r", "abc"},
        {"ab\x16zc\r", "abc"},                      // Ctrl-V without a client
        {"a\x11z\r", "a\x11z"},                     // other control keys are text
    };
    std::string keys;
    for (const Case& c : cases) keys += c.keys;
    const ChildRun run = editLines(keys, static_cast<int>(std::size(cases)));
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> got = split(run.report);
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], std::string("0|0|") + escaped(cases[i].text) + "\\n")
            << "keys " << escaped(cases[i].keys);
}

TEST(LineEditor, TextAnswersUseReturnAsNewlineAndEndWithCtrlD) {
    const ChildRun run = editLines("line1\rline2\x04" "ab\x02\x04\x04", 2, 0);
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> got = split(run.report);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "0|0|line1\\nline2");
    EXPECT_EQ(got[1], "0|0|a");
}

TEST(LineEditor, FullBufferHandsBackThePieceAndNeverOverflows) {
    // Seven characters fit a buffer of 8: the seventh hands the piece back.
    const ChildRun full = editLines("abcdefgh\r", 2, 1, 8);
    ASSERT_EQ(full.status, 0);
    std::vector<std::string> got = split(full.report);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "1|0|abcdefg");
    EXPECT_EQ(got[1], "0|0|h\\n");

    // An insertion before the end keeps room for the final newline.
    const ChildRun middle = editLines("abcdef\x01XY\r", 1, 1, 8);
    ASSERT_EQ(middle.status, 0);
    EXPECT_EQ(split(middle.report), std::vector<std::string>{"0|0|abcdef\\n"});
}

TEST(LineEditor, InterruptHandsBackTheTypedText) {
    const ChildRun run = editLines({{"ab", "ab"}, {"\x03", ""}}, 1);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(split(run.report), std::vector<std::string>{"2|1108|ab"});

    // In continuation mode the text becomes a single blank.
    const ChildRun cont =
        editLines({{"ab", "ab"}, {"\x03", ""}}, 1, 1, 512, [] { MSCV_cont_mode = 1; });
    ASSERT_EQ(cont.status, 0);
    EXPECT_EQ(split(cont.report), std::vector<std::string>{"2|1108| "});
}

// Before: keys typed after a Ctrl-C that the editor had not yet seen were
// taken into the line being interrupted, and lost with it.
TEST(LineEditor, AnInterruptIsTakenBeforeTheKeysTypedAfterIt) {
    const ChildRun run = editLines({{"12\r", ""}}, 2, 1, 512, {}, [] {
        static bool first = true;
        if (!first) return;
        first = false;
        // The interrupt waits, blocked, until the keys are there too.
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        sigprocmask(SIG_BLOCK, &block, nullptr);
        raise(SIGINT);
        for (int waited = 0, n = 0; waited < 5000; waited += 10) {
            if (ioctl(0, FIONREAD, &n) == 0 && n >= 3) break;
            usleep(10000);
        }
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(split(run.report), (std::vector<std::string>{"2|1108|", "0|0|12\\n"}));
}

// ---------------------------------------------------------------------------
// History
// ---------------------------------------------------------------------------
TEST(LineEditor, HistorySearchAndRecall) {
    struct Case {
        const char* keys;
        const char* text;
    };
    // Each line starts from the history b2, a1, b1 (newest first).
    const Case cases[] = {
        {"\x10\x0b\r", ""},              // Ctrl-P gives b2 with the cursor at the start
        {"\x10\x10\r", "a1"},            // a second Ctrl-P goes on to a1
        {"b\x10\r", "b2"},                // prefix "b"
        {"b\x10\x10\r", "b1"},
        {"b\x10\x10\x10\r", "b"},       // no further match: back to the prefix
        {"\x1b[A\r", "b2"},               // up is Ctrl-P
        {"\x10\x10\x0e\r", "b2"},       // down from a1 to the newer b2
        {"\x10\x0e\r", ""},              // nothing is newer than b2
        {"\x0e\r", "b1"},                 // down at the newest line starts at the oldest
        {"\x0e\x0e\r", "a1"},
        {"\x1b[B\r", "b1"},               // down is Ctrl-N
        {"x\x0c\r", "xb2"},               // Ctrl-L inserts the newest line
    };
    std::string keys;
    for (const Case& c : cases) keys += c.keys;
    const ChildRun run = editLines(keys, static_cast<int>(std::size(cases)), 1, 512, {}, [] {
        std::memset(osHistory, 0, MLE_HISTORY_SIZE);
        std::memcpy(osHistory, "b2\na1\nb1\n", 9);
        osHistoryPos = 0;
    });
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> got = split(run.report);
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], std::string("0|0|") + cases[i].text + "\\n")
            << "keys " << escaped(cases[i].keys);
}

TEST(LineEditor, FinishedLinesEnterTheHistoryButALoneReturnDoesNot) {
    const ChildRun run = editLines("b1\ra1\r\r\x10\r", 4, 1, 512, [] {
        std::memset(osHistory, 0, MLE_HISTORY_SIZE);
        osHistoryPos = 0;
    });
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> got = split(run.report);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3], "0|0|a1\\n");
}

TEST(LineEditor, HistoryAreaStaysBoundedWhenFull) {
    const ChildRun run = kxterm::runOnPty(
        [] {
            editorSettings();
            std::memset(osHistory, 'h', MLE_HISTORY_SIZE - 3);
            for (int i = 99; i < MLE_HISTORY_SIZE - 3; i += 100) osHistory[i] = '\n';
            osHistory[MLE_HISTORY_SIZE - 3] = '\n';
            osHistory[MLE_HISTORY_SIZE - 2] = 0;
            osHistory[MLE_HISTORY_SIZE - 1] = 0;
            osStartraw();
            childReady();
            char buf[512];
            OsFgets_main(buf, 512, nullptr, 1);
            const bool kept = osHistory[MLE_HISTORY_SIZE - 3] == '\n' &&
                              osHistory[MLE_HISTORY_SIZE - 2] == 0 &&
                              osHistory[MLE_HISTORY_SIZE - 1] == 0;
            childReport(std::string(osHistory, 4) + (kept ? " kept" : " broken"));
            osStopraw();
        },
        {{"new\r", ""}}, false);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.report, "new\n kept\n");
}

// ---------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------
std::string firstRow(const ChildRun& run) {
    const std::vector<std::string> rows = kxterm::screenRows(run.screen);
    return rows.empty() ? "" : rstrip(rows[0]);
}

std::string letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(LineEditor, LongLinesScrollBehindMarkers) {
    // TEXTWIDTH 75 with a prompt of two characters: 72 text cells and a
    // marker cell.
    const std::string text = letters(80);
    const ChildRun end = editLines(text + "\r", 1);
    ASSERT_EQ(end.status, 0);
    EXPECT_EQ(firstRow(end), "> $" + text.substr(67));

    const std::string one_more = letters(73);
    const ChildRun first = editLines(one_more + "\x01\r", 1);
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(firstRow(first), "> " + one_more);

    const std::string two_more = letters(74);
    const ChildRun marker = editLines(two_more + "\x01\r", 1);
    ASSERT_EQ(marker.status, 0);
    EXPECT_EQ(firstRow(marker), "> " + two_more.substr(0, 72) + "$");
}

TEST(LineEditor, TabsAndControlCharactersOnTheScreen) {
    const ChildRun run = editLines("abc\td\x11\r", 1);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(split(run.report), std::vector<std::string>{"0|0|abc\\td\x11\\n"});
    EXPECT_EQ(firstRow(run), "> abc     d^Q");
}

TEST(LineEditor, CtrlRRedrawsTheLineBelow) {
    const ChildRun run = editLines("abc\x12" "d\r", 1);
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> rows = kxterm::screenRows(run.screen);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rstrip(rows[0]), "> abc");
    EXPECT_EQ(rstrip(rows[1]), "abcd");
}

TEST(LineEditor, NothingIsShownWithEchoOff) {
    const ChildRun run = editLines("abc\r\r", 2, 1, 512, [] { MEVV_pref.echo = 0; });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(split(run.report), (std::vector<std::string>{"0|0|abc\\n", "0|0|\\n"}));
    // Only the prompt and the newline of the empty line reach the terminal.
    EXPECT_EQ(run.screen, "> \r\n");
}

// ---------------------------------------------------------------------------
// Completion
// ---------------------------------------------------------------------------
class CompletingTty : public MCLT_tty_switch {
public:
    void show_banner() override {}
};

// The complete preference of the child's kernel: "fo" has two
// completions, anything else none.
MMMTheader* completions(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    MMMTheader* word = MTR_son_or_null(call, 1);
    const std::string p = MTR_is_cat(word, DOM_STRING) ? MSR_get_string(word) : "?";
    kxterm::childReport("complete " + p);
    if (p != "fo") return MMMcopy(ZELV_CAT_NIL);
    return kxfiles::call("_exprseq", {kxfiles::str("foo"), kxfiles::str("foobar")});
}

void withClient() {
    kxfiles::setUp();
    MMMfree(MEVV_pref.complete);
    MEVV_pref.complete = kxfiles::exec("complete", completions);
    MCLT_switch* sw = new CompletingTty;
    MCLT_client* client = new MCLT_client(sw, nullptr, nullptr, 2, 1, 4, 0);
    client->do_init(0, nullptr);
}

TEST(LineEditor, TabCompletesTheWordBeforeTheCursor) {
    const ChildRun run = editLines("x + fo)\x02\t\rq\t\r", 2, 1, 512, withClient);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(split(run.report),
              (std::vector<std::string>{"complete fo", "0|0|x + foo)\\n", "complete q",
                                        "0|0|q\\n"}));
    EXPECT_NE(run.screen.find("\r\nfoo, foobar\r\n> x + fo)"), std::string::npos);
    EXPECT_NE(run.screen.find('\a'), std::string::npos);
}

TEST(LineEditor, NoCompletionOfShortWordsWhileDebugging) {
    const ChildRun run = editLines("fo\t\r", 1, 1, 512, [] {
        withClient();
        ZELV_env.setDebugMode(ZEL_DEBUG_INTERACTIVE);
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(split(run.report), std::vector<std::string>{"0|0|fo\\n"});
}

// ---------------------------------------------------------------------------
// Raw mode and pipes
// ---------------------------------------------------------------------------
TEST(LineEditor, RawModeSettingsAndWidth) {
    const ChildRun run = kxterm::runOnPty(
        [] {
            editorSettings();
            osStartraw();
            struct termios now;
            tcgetattr(0, &now);
            std::ostringstream r;
            r << osIsRaw() << !(now.c_lflag & ICANON) << !(now.c_lflag & ECHO)
              << !!(now.c_lflag & ISIG) << !(now.c_iflag & ICRNL) << !!(now.c_iflag & IGNBRK)
              << !!(now.c_oflag & ONLRET) << (now.c_cc[VMIN] == 1) << (now.c_cc[VTIME] == 0)
              << " " << osWidth << " " << int(MLEV_READING_FROM_PIPE);
            MSCV_cont_mode = 1;
            osStartraw();
            r << " " << osWidth;
            osStopraw();
            tcgetattr(0, &now);
            r << " " << osIsRaw() << !!(now.c_iflag & ICRNL);
            childReport(r.str());
        },
        {}, false);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.report, "111111111 74 0 73 01\n");
}

TEST(LineEditor, PipeLinesAreReadPlainlyAndEchoed) {
    const ChildRun run = kxterm::runOnPipes(
        [] {
            editorSettings();
            osStartraw();
            std::ostringstream r;
            r << int(MLEV_READING_FROM_PIPE) << " " << osWidth;
            char buf[5];
            for (int i = 0; i < 5; ++i) {
                const char* got = OsFgets(buf, sizeof buf, nullptr);
                r << "|" << (got ? escaped(got) : "null");
            }
            r << "|" << ZELV_env.getStatusQuit();
            childReport(r.str());
        },
        std::string("ab\ncdefg\nh\0i", 12));
    ASSERT_EQ(run.status, 0);
    // The last line ends with the input: it gets its newline.
    EXPECT_EQ(run.report, "1 512|ab\\n|cdef|g\\n|hi\\n|null|1\n");
    // A line longer than a piece is echoed whole, not split.
    EXPECT_EQ(run.screen, "ab\ncdefg\nhi\n");
}

TEST(LineEditor, EndOfInputAtTheTerminalEndsTheSession) {
    // The terminal goes away while a line is edited: the status becomes
    // quit and the line ends.
    const ChildRun run = kxterm::runOnPty(
        [] {
            std::signal(SIGHUP, SIG_IGN);
            editorSettings();
            osStartraw();
            childReady();
            char buf[512];
            const int r = OsFgets_main(buf, 512, nullptr, 0);
            childReport(std::to_string(r) + " " + escaped(buf) + " " +
                        std::to_string(ZELV_env.getStatusQuit()));
        },
        {{"ab", "ab"}}, true);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.report, "0 ab 1\n");
}

}  // namespace
