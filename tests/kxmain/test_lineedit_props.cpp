// Seeded random key sequences typed into the terminal line editor under a
// real pseudo-terminal, against a model of the line: each finished line
// must be the model's text, and what the terminal shows for it (after all
// the partial redraws) the model's picture of the field.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/zel_env.h"
#include "lang/mev_pref.h"
#include "main/mte_lineedit.h"
#include "out/mio_out.h"
#include "doubles_terminal.h"

namespace {

// Checks the line editor by running the same random keys through a model and through the real
// editor in a child on a pseudo-terminal. For each seed, randomKey changes the model and returns
// the bytes to type, while the test records the text and picture expected from each editor call.
// Only then does the child run and report what its calls returned. The model and the child must
// therefore start alike, with an empty history and the same buffer size.
char gPrompt[] = "> ";

// strchr also finds the terminating zero of its list, so a zero character has to be excluded
// separately.
bool separator(char c) { return std::strchr(" \t,;()", c) != nullptr && c != 0; }

// The line being edited, the history and the picture of the field.
struct Model {
    size_t limit = 511;  // characters of a line: the buffer's size, at most 512, less one
    std::string text;
    size_t cursor = 0;
    std::vector<std::string> history;  // newest first
    size_t pos = 0;                    // history position: a line index, size() at the end
    bool searched = false;             // a history key was used on this line

    // A word starts where a separator is followed by another character; index 0 and the end of the
    // text do not count.
    bool wordStart(size_t j) const {
        return j > 0 && j < text.size() && separator(text[j - 1]) && !separator(text[j]);
    }
    // Starts one past the given place, so it moves on even from a word start. In "ab, cd" it goes
    // from 0 to 4, then to 6, the end; the minimum keeps a start at the end from passing it.
    size_t nextWord(size_t from) const {
        size_t j = from + 1;
        while (j < text.size() && !wordStart(j)) ++j;
        return std::min(j, text.size());
    }
    // The mirror of nextWord: in "ab, cd" it goes from 6 to 4, then to 0. The early return keeps
    // the unsigned index from wrapping below zero.
    size_t prevWord(size_t from) const {
        if (from == 0) return 0;
        size_t j = from - 1;
        while (j > 0 && !wordStart(j)) --j;
        return j;
    }
    // Inside the line one character less fits than at its end. With limit 10 and 9 characters,
    // typing in the middle is dropped, while typing at the end makes 10 and brings the cursor to
    // the limit, which full() reports. What does not fit is cut off.
    void insert(const std::string& s) {
        const size_t cap = limit - (cursor == text.size() ? 0 : 1);
        const size_t room = cap > text.size() ? cap - text.size() : 0;
        const std::string part = s.substr(0, room);
        text.insert(cursor, part);
        cursor += part.size();
    }
    // Keeps the text before the cursor and replaces the rest with the history line's; the cursor
    // stays. With "plabc", the cursor at 2 and "plot(x)" in the history, the line becomes
    // "plot(x)". The history line must be at least as long as the cursor, which matches() ensures,
    // or substr would throw.
    void take(size_t j) {
        const std::string rest = history[j].substr(cursor);
        text.erase(cursor);
        const size_t cap = limit - 1;
        text += rest.substr(0, cap > cursor ? cap - cursor : 0);
        pos = j + 1;
    }
    // Only the part before the cursor has to agree, so at cursor 0 any history line matches.
    bool matches(size_t j) const {
        return history[j].size() >= cursor && history[j].compare(0, cursor, text, 0, cursor) == 0;
    }
    void previous() {
        // The first history key on a line starts from the newest entry, a later one from the entry
        // after the last taken. Without a match the rest of the line is erased and the search
        // starts afresh.
        size_t j = searched ? pos : 0;
        searched = true;
        for (; j < history.size(); ++j)
            if (matches(j)) return take(j);
        text.erase(cursor);
        pos = 0;
    }
    void next() {
        searched = true;
        long from = pos == 0 ? static_cast<long>(history.size()) - 1 : static_cast<long>(pos) - 2;
        for (long j = from; j >= 0; --j)
            if (matches(static_cast<size_t>(j))) return take(static_cast<size_t>(j));
        text.erase(cursor);
        pos = 0;
    }
    // The buffer is full once the cursor reaches the limit: the piece is
    // handed back and the editing goes on with an empty line.
    bool full() const { return cursor >= limit; }
    // Unlike finish(), this adds nothing to the history and leaves pos alone.
    std::string piece() {
        const std::string p = text.substr(0, limit);
        text.clear();
        cursor = 0;
        searched = false;
        return p;
    }
    // Finishes the line with Return; the text as the editor hands it back.
    std::string finish() {
        const std::string line = text + "\n";
        if (!text.empty()) {
            history.insert(history.begin(), text);
            // The new entry at the front shifts the older ones by one, so pos moves along to stay
            // with the same line.
            if (pos != 0) ++pos;
        }
        text.clear();
        cursor = 0;
        searched = false;
        return line;
    }

    // The cells of the field of width w (w - 1 cells) for the line as it
    // stands, without trailing blanks.
    std::string picture(int w) const {
        std::string img;
        bool stopped = false;
        size_t rest = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\t') {
                // A tab gives at least one blank and runs to the next multiple of 8 in the image,
                // counted after any scrolling below.
                do img += ' ';
                while (img.size() % 8 != 0);
            } else if (c == 127) {
                img += "^?";
            } else if (c < 32) {
                img += '^';
                // Control characters take two cells: 7 becomes ^G, as 7 + 64 is the code of G.
                img += static_cast<char>(c + 64);
            } else {
                img += static_cast<char>(c);
            }
            // With w 11 the image is checked at 9 cells. For "abcdefghijkl" and the cursor at 0 it
            // stops after "abcdefghi"; with the cursor at the end it scrolls to "$efghi", fills up
            // again and ends as "$hijkl".
            if (static_cast<int>(img.size()) >= w - 2) {
                if (i >= cursor) {
                    stopped = i + 1 < text.size();
                    rest = i + 1;
                    break;
                }
                img = "$" + img.substr(img.size() - 5);
            }
        }
        // Pads a short image, and cuts one that a tab or a two-cell character pushed past the
        // field.
        img.resize(static_cast<size_t>(w - 1), ' ');
        if (stopped) {
            const unsigned char r = static_cast<unsigned char>(text[rest]);
            // The last cell shows the one remaining character if it is printable, otherwise a
            // dollar sign for more text: "abcdefghij" fits whole at w 11, while "abcdefghijkl"
            // shows "abcdefghi$".
            img[static_cast<size_t>(w - 2)] =
                text.size() - rest == 1 && r >= 32 && r <= 126 ? static_cast<char>(r) : '$';
        }
        while (!img.empty() && img.back() == ' ') img.pop_back();
        return img;
    }
};

// Escapes unprintable bytes, so a newline becomes \x0a and a call's report stays on one line, as
// the parent splits the reports at newlines.
std::string shown(const std::string& s) {
    std::string r;
    for (unsigned char c : s) {
        if (c >= 32 && c < 127) {
            r += static_cast<char>(c);
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            r += b;
        }
    }
    return r;
}

std::string rstrip(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// One random key (its bytes) applied to the model.
std::string randomKey(std::mt19937& g, Model& m) {
    // Each draw advances the generator, so adding or removing one changes all later keys of a
    // seed.
    auto pick = [&g](int n) { return static_cast<int>(g() % static_cast<unsigned>(n)); };
    const int kind = pick(100);
    // Once the line has 300 characters, these draws fall through to the tab below.
    if (kind < 45 && m.text.size() < 300) {
        static const char typed[] = "abcdefxyz ,;()=+1";
        const std::string key(1, typed[pick(static_cast<int>(sizeof typed) - 1)]);
        m.insert(key);
        return key;
    }
    if (kind < 48) {
        m.insert("\t");
        return "\t";
    }
    if (kind < 50) {
        static const char controls[] = {0x07, 0x11, 0x1d, 0x1e, 0x1f};
        const std::string key(1, controls[pick(5)]);
        m.insert(key);
        return key;
    }
    if (kind < 52) {
        const char c = static_cast<char>('a' + pick(6));
        m.insert(std::string(1, c));
        return std::string("\x1b") + c;  // ESC and a letter: the letter
    }
    // Built with a length, because the literal "\0" would convert to an empty string and send
    // nothing.
    if (kind < 53) return std::string(1, '\0');  // skipped
    if (kind < 54) return std::string("\x16") + static_cast<char>('a' + pick(3));  // no client
    // Sixteen equally likely editing commands; where two byte forms are offered, both must have
    // the effect just applied to the model.
    switch (pick(16)) {
    case 0:
        m.cursor = 0;
        return pick(2) ? "\x01" : "\x1b[1~";
    case 1:
        if (m.cursor > 0) --m.cursor;
        return pick(2) ? "\x02" : "\x1b[D";
    case 2:
        if (m.cursor < m.text.size()) m.text.erase(m.cursor, 1);
        return pick(2) ? "\x04" : "\x1b[3~";
    case 3:
        m.cursor = m.text.size();
        return pick(2) ? "\x05" : "\x1b[4~";
    case 4:
        if (m.cursor < m.text.size()) ++m.cursor;
        return pick(2) ? "\x06" : "\x1b[C";
    case 5:
        if (m.cursor > 0) m.text.erase(--m.cursor, 1);
        return pick(2) ? "\x08" : "\x7f";
    case 6:
        m.text.erase(m.cursor);
        return "\x0b";
    case 7:
        // Bounds the line that repeated insertion of the newest entry can build; the empty string
        // otherwise returned means no key at all.
        if (!m.history.empty() && m.text.size() + m.history.front().size() < 400) {
            m.insert(m.history.front());
            return "\x0c";
        }
        return "";
    case 8:
        m.next();
        return pick(2) ? "\x0e" : "\x1b[B";
    case 9: {
        const char c = "abcxyz,( "[pick(9)];
        if (m.cursor < m.text.size()) {
            // The search starts after the cursor, so repeating the key goes to the next
            // occurrence; without one the cursor stays.
            const size_t at = m.text.find(c, m.cursor + 1);
            if (at != std::string::npos) m.cursor = at;
        }
        return std::string("\x0f") + c;
    }
    case 10:
        m.previous();
        return pick(2) ? "\x10" : "\x1b[A";
    case 11:
        m.text.erase(m.cursor, m.nextWord(m.cursor) - m.cursor);
        return "\x14";
    case 12:
        if (pick(4) == 0) {
            m.text.clear();
            m.cursor = 0;
            return pick(2) ? "\x15" : "\x18";
        }
        return "";
    case 13: {
        const size_t b = m.prevWord(m.cursor);
        m.text.erase(b, m.cursor - b);
        m.cursor = b;
        return "\x17";
    }
    case 14:
        m.cursor = m.prevWord(m.cursor);
        return "\x19";
    default:
        m.cursor = m.nextWord(m.cursor);
        return "\x1a";
    }
}

TEST(LineEditorProps, RandomKeysMatchTheModelInTextAndOnTheScreen) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 g(seed);
        const int textwidth = 12 + static_cast<int>(g() % 69);  // the field fits 80 columns
        // The width is 11 to 79, which gives a field of 10 to 78 cells; with the two cells of the
        // prompt the widest row fills 80 columns.
        const int w = textwidth - 2 + 1;
        // Every other sequence edits in a small buffer, which fills up.
        const int size = seed % 2 ? 512 : 8 + static_cast<int>(g() % 60);
        Model m;
        m.limit = static_cast<size_t>(std::min(size, 512) - 1);
        std::vector<kxterm::PtyStep> steps;
        // Per call of the editor: its report, its picture, the keys typed.
        std::vector<std::string> lines, pictures, typed;
        for (int i = 0; i < 14; ++i) {
            std::string keys, call;
            const int n = static_cast<int>(g() % 90);
            for (int k = 0; k < n; ++k) {
                const std::string key = randomKey(g, m);
                keys += key;
                call += key;
                if (!m.full()) continue;
                // The picture has to be taken before piece() empties the line. The leading 1 is
                // the return value expected for a full buffer, against 0 for a finished line.
                pictures.push_back(m.picture(w));
                typed.push_back(call);
                lines.push_back("1|0|" + shown(m.piece()));
                call.clear();
            }
            pictures.push_back(m.picture(w));
            typed.push_back(call);
            lines.push_back("0|0|" + shown(m.finish()));
            steps.push_back({keys + "\r", "\n"});  // the line is done when its newline is shown
        }
        // Full buffers add calls, so this can exceed the 14 lines ended with Return.
        const int count = static_cast<int>(lines.size());
        const kxterm::ChildRun run = kxterm::runOnPty(
            [textwidth, size, count] {
                ZELV_env.setDefaults(0, nullptr);
                MEVV_pref.echo = 1;
                MEVV_pref.prompt = 1;
                MEVV_pref.promptString = gPrompt;
                MEVV_pref.currentPrompt = gPrompt;
                MEVV_TEXTWIDTH = textwidth;
                MSCV_cont_mode = 0;
                // The child's history has to start empty like the model's, or the history keys
                // would find other lines.
                std::memset(osHistory, 0, MLE_HISTORY_SIZE);
                osHistoryPos = 0;
                osStartraw();
                std::fputs(gPrompt, stdout);
                std::fflush(stdout);
                // Comes after raw mode is on and the prompt is flushed, so that both are in place
                // when the child reports ready.
                kxterm::childReady();
                for (int i = 0; i < count; ++i) {
                    char buf[512] = {0};
                    // Cleared for each call, so the reported error belongs to that call alone.
                    MSCV_ERROR = 0;
                    const int r = OsFgets_main(buf, size, nullptr, 1);
                    kxterm::childReport(std::to_string(r) + "|" + std::to_string(MSCV_ERROR) +
                                        "|" + shown(buf));
                }
                osStopraw();
            },
            steps, false);
        ASSERT_EQ(run.status, 0) << "seed " << seed;
        std::vector<std::string> got;
        std::istringstream in(run.report);
        for (std::string line; std::getline(in, line);) got.push_back(line);
        const std::vector<std::string> rows = kxterm::screenRows(run.screen);
        // Stops here on a mismatch, because the loop below indexes both lists by the same number.
        ASSERT_EQ(got.size(), lines.size()) << "seed " << seed;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string what = "seed " + std::to_string(seed) + ", textwidth " +
                                     std::to_string(textwidth) + ", line " + std::to_string(i) +
                                     ", keys " + shown(typed[i]);
            EXPECT_EQ(got[i], lines[i]) << what;
            const std::string row = i < rows.size() ? rstrip(rows[i]) : "<no row>";
            // The prompt is printed once, before the first call, so just the first row carries it.
            EXPECT_EQ(row, rstrip((i == 0 ? std::string(gPrompt) : std::string()) + pictures[i]))
                << what;
        }
    }
}

}  // namespace
