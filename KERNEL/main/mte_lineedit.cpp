/*
 * Reads lines and longer texts from standard input, with a one-line screen editor on a terminal
 * and a plain echoing reader when the input is no terminal. Bytes pass from one shared input
 * buffer through key decoding, which turns escape sequences into control codes, to an editor loop
 * that changes the text and redraws it. Finished texts go into a newest-first history that the
 * editor searches by the text before the cursor. Raw mode has to be entered before a line is
 * edited, since that step saves the terminal settings, finds out whether there is a terminal and
 * sets the drawing width. SIGINT stays blocked while editing except during the wait for a key.
 */
#include "main/mte_lineedit.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "out/mio_out.h"
#include "lang/mev_pref.h"
#include "main/mcl_client.h"
#include "main/mut_utils.h"
#include "main/mut_initfiles.h"
#include "base/zel_env.h"
#include "base/zel_hooks.h"
#include "main/zel_main.h"

// Lines lie newest first, each ended by a newline, and a zero byte marks the end of the used part
// until the area is full.
char osHistory[MLE_HISTORY_SIZE] = {0};
// Offset just past the history line last recalled, which is where the next older line starts; 0
// means that none is recalled. It outlives a single edit.
int osHistoryPos = 0;
int osWidth = MLE_LINE_SIZE;
// The settings found before raw mode: osStopraw puts them back, and osGetch takes the user's erase
// character from them.
struct termios osOld;
struct termios osNew;

unsigned char MLEV_INTERACTIV = 0;
unsigned char MLEV_READING_FROM_PIPE = 0;
unsigned char MSCV_cont_mode = 0;
short MSCV_ERROR = 0;
// Set from a signal handler, hence volatile sig_atomic_t.
volatile sig_atomic_t MLEV_sigint = 0;

namespace {

// The last byte of osHistory that lines may use; it stays a newline once
// the area is full.
constexpr int kHistLast = MLE_HISTORY_SIZE - 3;  // 16381
constexpr int kHistStop = MLE_HISTORY_SIZE - 2;  // 16382
constexpr int kMinWidth = 10;

bool mle_raw = false;
bool mle_exit_hook = false;

// Standard input, read through one buffer of this unit.
unsigned char mle_in[512];
size_t mle_in_pos = 0;
size_t mle_in_len = 0;
// Once set, no further read is tried until osReopenTerminal clears it.
bool mle_in_end = false;

// Set while a key is waited for inside the editor: SIGINT is then blocked
// except during the wait, so that the editor's flag is never missed.
bool mle_editing = false;

void mle_at_exit() { osStopraw(); }

// The end of standard input ends the session.
void mle_end_session() { ZELV_env.setStatusQuit(); }

// Suspends the kernel for a job-control stop that arrived while a key was
// awaited, with the terminal out of raw mode meanwhile.
void mle_job_stop() {
    // A wait also ends early for signals other than a stop, so without this flag there is nothing
    // to do here.
    if (!ZELV_sig_stop) return;
    ZELV_sig_stop = 0;
    const bool raw = mle_raw;
    if (raw) osStopraw();
    struct sigaction dfl, old;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // The default action has to be in force before the signal is sent, or the installed handler
    // would run instead of the process stopping.
    sigaction(SIGTSTP, &dfl, &old);
    // Process 0 stands for the whole process group, so children in the group stop too. Execution
    // goes on below once the group is continued.
    kill(0, SIGTSTP);
    sigaction(SIGTSTP, &old, nullptr);
    if (raw) osStartraw();
}

// When keys typed after a Ctrl-C are ready, the wait returns them and leaves
// the interrupt pending: it is taken first, and the keys go to the next line.
bool mle_take_interrupt() {
    sigset_t pending;
    if (sigpending(&pending) != 0 || sigismember(&pending, SIGINT) != 1) return false;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGINT);
    const timespec now = {0, 0};
    // Takes the pending signal off the queue without running its handler, so the flag the handler
    // would have set is set by hand. The zero timeout keeps this from blocking.
    if (sigtimedwait(&only, nullptr, &now) != SIGINT) return false;
    MLEV_sigint = 1;
    return true;
}

// Fills the input buffer; false at the end of input or after a signal
// (*signal set).
bool mle_fill(bool* signal) {
    *signal = false;
    if (mle_in_end) return false;
    if (mle_editing) {
        sigset_t wait;
        sigprocmask(SIG_SETMASK, nullptr, &wait);
        sigdelset(&wait, SIGINT);
        pollfd p = {0, POLLIN, 0};
        // ppoll installs the mask that lets SIGINT through and starts waiting in one atomic step.
        // With a separate unblock and poll, a Ctrl-C between the two would be handled before the
        // wait began and would not end it.
        const int ready = ppoll(&p, 1, nullptr, &wait);
        if ((ready < 0 && errno == EINTR) || (ready > 0 && mle_take_interrupt())) {
            *signal = true;
            return false;
        }
    }
    const ssize_t n = read(0, mle_in, sizeof mle_in);
    if (n > 0) {
        mle_in_pos = 0;
        mle_in_len = static_cast<size_t>(n);
        return true;
    }
    if (n < 0 && errno == EINTR) {
        *signal = true;
        return false;
    }
    // Reached for a read of zero bytes and for errors other than EINTR; both count as the end of
    // the input.
    mle_in_end = true;
    return false;
}

// --- the line being edited -----------------------------------------------
bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '(' || c == ')';
}

// A word starts where a separator is followed by a non-separator.
bool word_starts_at(const std::string& t, size_t j) {
    return j > 0 && j < t.size() && is_separator(t[j - 1]) && !is_separator(t[j]);
}

// Starts at from + 1, so the cursor moves on even from the first letter of a word. In "ab, cd"
// from 0 the result is 4, the "c"; with no further word it is the size of the text.
size_t next_word_start(const std::string& t, size_t from) {
    size_t j = from + 1;
    while (j < t.size() && !word_starts_at(t, j)) ++j;
    return std::min(j, t.size());
}

// Looks strictly before from: in "ab, cd" from 5 gives 4, and from 4 gives 0, since the start of
// the text serves as a word start when no other is found.
size_t prev_word_start(const std::string& t, size_t from) {
    if (from == 0) return 0;
    size_t j = from - 1;
    while (j > 0 && !word_starts_at(t, j)) --j;
    return j;
}

// --- history ---------------------------------------------------------------
int hist_used_end() {
    // Key 0 is not inserted into a text, so the first zero byte is the end of the stored lines.
    // Without one the area is full and the end is kHistStop, just after the closing newline.
    const void* zero = std::memchr(osHistory, 0, kHistStop);
    return zero ? static_cast<int>(static_cast<const char*>(zero) - osHistory) : kHistStop;
}

// The end (index of the newline, or the used end) of the line at offset o.
int hist_line_end(int o, int used) {
    while (o < used && osHistory[o] != '\n') ++o;
    return o;
}

// Offsets of the lines from the newest to the oldest; their number.
int hist_lines(int used, int* starts, int max) {
    int count = 0;
    // The bound on count keeps the offsets within the caller's array.
    for (int o = 0; o < used && count < max;) {
        starts[count++] = o;
        o = hist_line_end(o, used) + 1;
    }
    return count;
}

// Puts a text in front of the older ones; empty lines are not kept. A text with inner newlines is
// stored whole and is later recalled line by line.
void hist_store(const std::string& line) {
    std::string entry = line;
    if (entry.empty() || entry == "\n") return;
    if (entry.back() != '\n') entry += '\n';
    const int n = static_cast<int>(std::min<size_t>(entry.size(), kHistLast));
    // Moves the older lines up by n bytes; what would pass kHistLast falls off the old end.
    // memmove is needed because the two ranges overlap.
    std::memmove(osHistory + n, osHistory, static_cast<size_t>(kHistLast + 1 - n));
    std::memcpy(osHistory, entry.data(), static_cast<size_t>(n));
    // Ends a line that was cut by the move, or an entry so long that its own newline was cut off.
    // While the area is not full, this byte lies beyond the first zero and has no effect.
    osHistory[kHistLast] = '\n';
    // The recalled line has moved by n, so its position moves along. This lets next_line in a
    // later edit go on from the line recalled in an earlier one.
    if (osHistoryPos != 0) osHistoryPos = std::min(osHistoryPos + n, kHistStop);
}

// --- the editor --------------------------------------------------------------
class Editor {
public:
    Editor(int limit, int mode) : limit_(limit), mode_(mode) {
        // The model holds what the terminal shows after the prompt, blank at the start.
        std::memset(model_, ' ', sizeof model_);
    }

    int run(std::string& text);

private:
    int width() const { return std::max(kMinWidth, std::min(osWidth, MLE_LINE_SIZE)); }
    // Room for an insertion at the cursor: the text may fill the buffer
    // only when the cursor ends at its end (the piece is then handed back).
    size_t room() const {
        const size_t cap = static_cast<size_t>(limit_) - (cursor_ == text_->size() ? 0 : 1);
        return cap > text_->size() ? cap - text_->size() : 0;
    }
    void insert(const std::string& s) {
        const std::string part = s.substr(0, room());
        text_->insert(cursor_, part);
        cursor_ += part.size();
    }
    void replace_tail(const std::string& rest) {
        text_->erase(cursor_);
        // One byte below the limit stays free, so a recalled line does not make the editor return
        // MLE_FULL and a closing newline still fits.
        const size_t cap = static_cast<size_t>(limit_) - 1;
        const size_t keep = cap > cursor_ ? std::min(rest.size(), cap - cursor_) : 0;
        text_->append(rest, 0, keep);
    }
    void previous_line();
    void next_line();
    void take_history_line(int start, int used);
    void complete();
    void draw();
    void move_to(int col);

    int limit_;
    int mode_;
    std::string* text_ = nullptr;
    size_t cursor_ = 0;
    bool history_used_ = false;
    char model_[MLE_LINE_SIZE];
    int column_ = 0;
};

// Keeps the text up to the cursor and replaces the rest. The caller has checked with line_matches
// that the line has at least cursor_ characters and begins with the same ones.
void Editor::take_history_line(int start, int used) {
    const int end = hist_line_end(start, used);
    replace_tail(std::string(osHistory + start + cursor_, osHistory + end));
    // Points at the next older line, where previous_line resumes.
    osHistoryPos = std::min(end + 1, used);
}

bool line_matches(int start, int used, const std::string& text, size_t k) {
    const int end = hist_line_end(start, used);
    return static_cast<size_t>(end - start) >= k &&
           std::memcmp(osHistory + start, text.data(), k) == 0;
}

// Searches towards older lines for one that begins with the text before the cursor, which stays in
// place, so repeated calls keep the same prefix.
void Editor::previous_line() {
    const int used = hist_used_end();
    // The first use in an edit starts at the newest line, whatever position an earlier edit left
    // behind.
    int o = history_used_ ? std::min(osHistoryPos, used) : 0;
    history_used_ = true;
    for (; o < used; o = hist_line_end(o, used) + 1) {
        if (line_matches(o, used, *text_, cursor_)) {
            take_history_line(o, used);
            return;
        }
    }
    // No older match: only the typed prefix remains, and position 0 makes the next search start
    // again from the newest line.
    text_->erase(cursor_);
    osHistoryPos = 0;
}

// The counterpart of previous_line towards newer lines. Lines can only be walked forward from
// newest to oldest, so their offsets are collected first and then searched backwards.
void Editor::next_line() {
    const int used = hist_used_end();
    static int starts[MLE_HISTORY_SIZE / 2];
    const int count = hist_lines(used, starts, MLE_HISTORY_SIZE / 2);
    const int pos = std::min(osHistoryPos, used);
    history_used_ = true;
    int from;  // index in starts of the first line examined, going newer
    if (pos == 0) {
        // With no line recalled the search wraps round and begins at the oldest line.
        from = count - 1;
    } else {
        int shown = -1;
        // The line shown is the last one starting before pos. With "bb\na\n" and "a" recalled, pos
        // is 5 and the starts are 0 and 3, so shown is 1 and the search begins at 0, the "bb".
        for (int i = 0; i < count && starts[i] < pos; ++i) shown = i;
        from = shown - 1;
    }
    for (int i = from; i >= 0; --i) {
        if (line_matches(starts[i], used, *text_, cursor_)) {
            take_history_line(starts[i], used);
            return;
        }
    }
    text_->erase(cursor_);
    osHistoryPos = 0;
}

// Completes the word that ends at the cursor. The text after the cursor is cut off first, so that
// the completion is inserted at the end, and is put back last. The caller makes sure that there is
// an active client.
void Editor::complete() {
    MCLT_client* client = MCLT_client::act_client();
    const std::string after = text_->substr(cursor_);
    text_->erase(cursor_);
    const bool debugging = (ZELV_env.getDebugMode() & ZEL_DEBUG_INTERACTIVE) != 0;
    // In the interactive debugger no new completion is looked up while the cursor is within the
    // first two characters.
    if (!(debugging && cursor_ <= 2)) {
        size_t b = cursor_;
        while (b > 0) {
            const unsigned char c = static_cast<unsigned char>((*text_)[b - 1]);
            if (!(std::isalnum(c) || c == ':' || c == '_')) break;
            --b;
        }
        const std::string word = text_->substr(b);
        MUT_complete(client, word.c_str());
        if (char* list = client->all_possible_completions()) {
            if (MEVV_pref.echo && *list) {
                // A list holding just the bell character means a beep instead of a listing.
                if (std::strcmp(list, "\a") == 0) {
                    std::fputc(7, stdout);
                } else {
                    const char* prompt = MEVV_pref.currentPrompt ? MEVV_pref.currentPrompt : "";
                    if (MEVV_pref.prompt)
                        std::fprintf(stdout, "\n%s\n%s%s%s", list, prompt, text_->c_str(),
                                     after.c_str());
                    else std::fprintf(stdout, "\n%s\n%s%s", list, text_->c_str(), after.c_str());
                    // Backspaces over the part after the cursor, so the terminal's cursor stands
                    // where column_ is set below.
                    for (size_t i = 0; i < after.size(); ++i) std::fputc(8, stdout);
                    // The terminal now shows the text itself from the first column.
                    const std::string shown = *text_ + after;
                    std::memset(model_, ' ', sizeof model_);
                    const size_t n = std::min(shown.size(), sizeof model_);
                    std::memcpy(model_, shown.data(), n);
                    column_ = static_cast<int>(std::min(cursor_, sizeof model_));
                }
            }
            // Both this list and the completion are handed over to the editor, which has to free
            // them.
            std::free(list);
        }
    }
    if (char* c = client->completion()) {
        insert(c);
        std::free(c);
    }
    const size_t cap = static_cast<size_t>(limit_) - 1;
    const size_t size = text_->size();
    text_->append(after, 0, size < cap ? std::min(after.size(), cap - size) : 0);
}

// Moves without escape sequences: to the right by printing again the characters already shown, to
// the left by backspaces. This works only while model_ agrees with the screen.
void Editor::move_to(int col) {
    while (column_ < col) osPutch(model_[column_++]);
    while (column_ > col) {
        osPutch(8);
        --column_;
    }
}

// Builds the wanted picture of the line in img, then sends only the cells that differ from model_.
// A line too long for the width is scrolled, with "$" marking text hidden on either side.
void Editor::draw() {
    const int w = width();
    const int field = w - 1;  // cells 0 .. w - 2
    char img[MLE_LINE_SIZE];
    std::memset(img, ' ', sizeof img);
    int n = 0;
    int cursor_col = -1;
    bool stopped = false;
    size_t rest = 0;
    const std::string& t = *text_;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i == cursor_) cursor_col = n;
        const unsigned char c = static_cast<unsigned char>(t[i]);
        char cells[8];
        int k = 0;
        if (c == 127) {
            cells[k++] = '^';
            cells[k++] = '?';
        } else if (c == '\t') {
            // A tab takes at least one cell and runs to the next multiple of 8: from n = 3 it
            // takes 5 cells.
            do cells[k++] = ' ';
            while ((n + k) % 8 != 0 && k < 8);
        } else if (c >= 32 || c == '\r' || c == '\n') {
            cells[k++] = static_cast<char>(c);
        } else {
            cells[k++] = '^';
            // Control codes show as a caret and a letter, so 1 becomes "^A".
            cells[k++] = static_cast<char>(c + 64);
        }
        for (int j = 0; j < k && n < MLE_LINE_SIZE; ++j) img[n++] = cells[j];
        // The row is full. If the cursor's character has been placed, drawing stops; otherwise the
        // picture restarts with "$" and the last five cells. At width 10 this happens at n = 8 and
        // leaves n = 6, so kMinWidth guarantees room to go on. The cursor column is still unset at
        // a restart and cannot become stale.
        if (n >= w - 2) {
            if (i >= cursor_) {
                stopped = i + 1 < t.size();
                rest = i + 1;
                break;
            }
            char last[5];
            std::memcpy(last, img + n - 5, 5);
            std::memset(img, ' ', sizeof img);
            img[0] = '$';
            std::memcpy(img + 1, last, 5);
            n = 6;
        }
    }
    if (cursor_col < 0) cursor_col = n;
    for (int j = std::min(n, field); j < MLE_LINE_SIZE; ++j) img[j] = ' ';
    if (stopped) {
        const unsigned char r = static_cast<unsigned char>(t[rest]);
        // The last cell shows the one remaining character if it is printable, else "$". At width
        // 10 with the cursor at 0, "abcdefghi" fits whole, while "abcdefghij" ends in "$".
        img[w - 2] = (t.size() - rest == 1 && r >= 32 && r <= 126) ? static_cast<char>(r) : '$';
    }
    for (int k = 0; k < field; ++k) {
        if (img[k] == model_[k]) continue;
        move_to(k);
        osPutch(img[k]);
        model_[k] = img[k];
        column_ = k + 1;
    }
    move_to(std::min(cursor_col, field));
}

// Restores the signal state of the caller on every way out of the editor.
class SignalScope {
public:
    SignalScope() {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = MLE_catchint;
        sigemptyset(&sa.sa_mask);
        // Without SA_RESTART a read is not resumed after the handler has run, but returns EINTR.
        sa.sa_flags = 0;
        sigaction(SIGINT, &sa, &old_action_);
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        sigprocmask(SIG_BLOCK, &block, &old_mask_);
        MLEV_sigint = 0;
        mle_editing = true;
    }
    ~SignalScope() {
        mle_editing = false;
        // The caller's handler comes back before the mask, so a SIGINT still pending when it is
        // unblocked goes to the caller and not to the editor's handler.
        sigaction(SIGINT, &old_action_, nullptr);
        sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
        MLEV_INTERACTIV = 0;
    }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

private:
    struct sigaction old_action_;
    sigset_t old_mask_;
};

constexpr int kKeyInterrupted = -2;
constexpr int kKeyEndText = -4;

// Edits one text until it is finished, interrupted or full. Mode 1 ends at Enter; mode 0 takes
// newlines into the text and ends at Ctrl-D at its end. Whenever a key is awaited the text is
// shorter than limit_, so the newline added by Enter fits.
int Editor::run(std::string& text) {
    text_ = &text;
    MLEV_INTERACTIV = 1;
    SignalScope scope;
    for (;;) {
        std::fflush(stdout);
        int key = osGetch();
        if (key == kKeyInterrupted) {
            // Clears the flag so that the next edit does not end at once. An interrupted text is
            // not put into the history.
            MLEV_sigint = 0;
            MSCV_ERROR = MLE_ERR_INTERRUPT;
            if (MSCV_cont_mode) text = " ";
            return MLE_INTERRUPTED;
        }
        // At the end of input the key functions keep returning 10, which mode 0 would insert as a
        // newline again and again; the end-of-text key lets that mode finish too.
        if (ZELV_env.getStatusQuit()) key = mode_ == 1 ? 10 : kKeyEndText;
        bool finished = false;
        switch (key) {
        case 0:
            break;
        case 1:
            cursor_ = 0;
            break;
        case 2:
            if (cursor_ > 0) --cursor_;
            break;
        case 4:
            // Deletes the character under the cursor; only at the end of the text, and only in
            // mode 0, does the key end the input.
            if (cursor_ < text.size()) text.erase(cursor_, 1);
            else if (mode_ == 0) finished = true;
            break;
        case kKeyEndText:
            finished = true;
            break;
        case 5:
            cursor_ = text.size();
            break;
        case 6:
            if (cursor_ < text.size()) ++cursor_;
            break;
        case 8:
            if (cursor_ > 0) text.erase(--cursor_, 1);
            break;
        case 9:
        case 22: {
            const bool can = mode_ == 1 && MCLT_client::act_client();
            if (key == 22) {
                // This key is a prefix: the key after it is read and dropped before completing.
                osGetch();
                if (can) complete();
            } else if (can) {
                complete();
            } else {
                insert("\t");
            }
            break;
        }
        case 10:
        case 13:
            if (mode_ == 1) {
                cursor_ = text.size();
                text += '\n';
                osPutch('\n');
                finished = true;
            } else {
                insert("\n");
            }
            break;
        case 11:
            text.erase(cursor_);
            break;
        case 12: {
            const int used = hist_used_end();
            // Inserts the newest history line at the cursor, without its newline.
            insert(std::string(osHistory, osHistory + hist_line_end(0, used)));
            break;
        }
        case 14:
            next_line();
            break;
        case 15: {
            const int c = osGetch();
            if (cursor_ < text.size() && c > 0) {
                // Jumps to the next occurrence of the key just typed, and stays put if there is
                // none.
                const size_t at = text.find(static_cast<char>(c), cursor_ + 1);
                if (at != std::string::npos) cursor_ = at;
            }
            break;
        }
        case 16:
            previous_line();
            break;
        case 18:
            osPutch('\n');
            // With the model blank and the column at 0, draw prints the whole line again on the
            // new row.
            std::memset(model_, ' ', sizeof model_);
            column_ = 0;
            break;
        case 20:
            text.erase(cursor_, next_word_start(text, cursor_) - cursor_);
            break;
        case 21:
        case 24:
            text.clear();
            cursor_ = 0;
            break;
        case 23: {
            const size_t b = prev_word_start(text, cursor_);
            text.erase(b, cursor_ - b);
            cursor_ = b;
            break;
        }
        case 25:
            cursor_ = prev_word_start(text, cursor_);
            break;
        case 26:
            cursor_ = next_word_start(text, cursor_);
            break;
        default:
            if (key > 0 && key < 256) insert(std::string(1, static_cast<char>(key)));
            break;
        }
        if (finished) {
            // Stored before returning, without another draw; Enter has already sent its newline to
            // the terminal.
            hist_store(text);
            if (!MEVV_pref.echo && text == "\n") std::fputc('\n', stdout);
            std::fflush(stdout);
            return MLE_DONE;
        }
        draw();
        // The cursor reaches the limit only when the text fills it, so the piece goes back to the
        // caller as MLE_FULL and is not put into the history.
        if (cursor_ >= static_cast<size_t>(limit_)) {
            text.resize(static_cast<size_t>(limit_));
            osPutch('\n');
            std::fflush(stdout);
            return MLE_FULL;
        }
    }
}

// One byte, with the escape sequences' own reading rules.
int mle_key_byte() {
    // A signal leads back to the top of the loop, where an interrupt is noticed; after a
    // job-control stop the wait simply resumes.
    for (;;) {
        if (ZELV_env.getStatusQuit()) return 10;
        if (mle_editing && MLEV_sigint) return kKeyInterrupted;
        const int c = osReadByte();
        if (c == MLE_SIGNAL) {
            mle_job_stop();
            continue;
        }
        if (c == MLE_EOF) {
            mle_end_session();
            return 10;
        }
        // Zero bytes are dropped because 0 as a key means an ignored escape sequence.
        if (c == 0) continue;
        return c;
    }
}

// The key after "ESC [" and one or more digits: "~" ends the sequence.
int mle_csi_digits(int first) {
    int c = mle_key_byte();
    if (c < 0) return c;
    // Only a single digit directly before "~" has a meaning: "ESC [ 3 ~" gives 4, the delete key.
    // "ESC [ 1 5 ~" is read to its end and gives 0.
    if (c == '~') {
        if (first == '1') return 1;
        if (first == '3') return 4;
        if (first == '4') return 5;
        return 0;
    }
    // Any other sequence: read up to its final byte and ignore it.
    while (!(c >= 0x40 && c <= 0x7e)) {
        c = mle_key_byte();
        if (c < 0) return c;
    }
    return 0;
}

// An answer from a pipe, read plainly and echoed as it is read: no line
// editing, whose drawing would echo backspaces and scroll marks. Mode 1
// ends at a newline, mode 0 at Ctrl-D; both at the end of the input, which
// ends the session as at the terminal.
int pipe_piece(char* buffer, int limit, int mode) {
    int n = 0;
    int result = MLE_FULL;
    while (n < limit) {
        const int c = osReadByte();
        if (c == MLE_SIGNAL || c == 0) continue;
        if (c == MLE_EOF) {
            mle_end_session();
            // Fits because n is below limit here; the buffer needs limit + 1 bytes in all for the
            // closing zero.
            if (mode == 1) buffer[n++] = '\n';
            result = MLE_DONE;
            break;
        }
        if (mode == 0 && c == 4) {
            result = MLE_DONE;
            break;
        }
        buffer[n++] = static_cast<char>(c);
        if (mode == 1 && c == '\n') {
            result = MLE_DONE;
            break;
        }
    }
    buffer[n] = 0;
    if (n > 0 && MEVV_pref.echo) {
        std::fwrite(buffer, 1, static_cast<size_t>(n), stdout);
        std::fflush(stdout);
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Raw mode and keys
// ---------------------------------------------------------------------------
void osStartraw() {
    // The width depends on the prompt in use, so it is computed on every call, even when raw mode
    // is already on.
    const char* prompt = MSCV_cont_mode           ? "&> "
                         : MEVV_pref.promptString ? MEVV_pref.promptString
                                                  : MUTT_pref_defaults().promptString;
    // Prompt and drawn cells together fill the text width: for width 80 and the prompt "&> ", w is
    // 78, of which draw uses 77 cells, and 77 + 3 = 80.
    const long w = MEVV_TEXTWIDTH - static_cast<long>(std::strlen(prompt)) + 1;
    // Saving the settings again now would overwrite osOld with the raw ones, and osStopraw could
    // no longer restore the terminal.
    if (mle_raw) {
        osWidth = static_cast<int>(std::max<long>(kMinWidth, std::min<long>(w, MLE_LINE_SIZE)));
        return;
    }
    if (tcgetattr(0, &osOld) != 0) {
        MLEV_READING_FROM_PIPE = 1;
        osWidth = MLE_LINE_SIZE;
        return;
    }
    MLEV_READING_FROM_PIPE = 0;
    osWidth = static_cast<int>(std::max<long>(kMinWidth, std::min<long>(w, MLE_LINE_SIZE)));
    osNew = osOld;
    osNew.c_iflag |= IGNBRK;
    // Without ICRNL the Enter key arrives as 13, which the editor treats like 10; without ISTRIP
    // the eighth bit of a byte survives.
    osNew.c_iflag &= ~static_cast<tcflag_t>(ICRNL | ISTRIP);
    osNew.c_oflag |= ONLRET;
    osNew.c_cflag |= CS8;
    osNew.c_cflag &= ~static_cast<tcflag_t>(PARENB);
    // Ctrl-C and Ctrl-Z still arrive as signals, on which the waiting code relies, and not as
    // bytes.
    osNew.c_lflag |= ISIG;
    osNew.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    osNew.c_cc[VTIME] = 0;
    // A read returns as soon as one byte is there, with no timeout.
    osNew.c_cc[VMIN] = 1;
    if (tcsetattr(0, TCSANOW, &osNew) != 0) return;
    mle_raw = true;
    if (!mle_exit_hook) {
        mle_exit_hook = true;
        std::atexit(mle_at_exit);
    }
}

void osStopraw() {
    if (!mle_raw) return;
    tcsetattr(0, TCSANOW, &osOld);
    mle_raw = false;
}

bool osIsRaw() { return mle_raw; }

// Returns a byte as 0 to 255, or MLE_SIGNAL when the wait was cut short and the caller may try
// again, or MLE_EOF.
int osReadByte() {
    if (mle_in_pos < mle_in_len) return mle_in[mle_in_pos++];
    bool signal = false;
    if (mle_fill(&signal)) return mle_in[mle_in_pos++];
    return signal ? MLE_SIGNAL : MLE_EOF;
}

// Drops both the bytes already in this unit's buffer and those still queued in the terminal
// driver.
void osDiscardInput() {
    mle_in_pos = mle_in_len;
    tcflush(0, TCIFLUSH);
}

// Puts the controlling terminal in place of standard input and lifts the end-of-input mark, so
// reading can go on after the old input has ended. On failure the input counts as ended.
bool osReopenTerminal() {
    mle_in_pos = mle_in_len = 0;
    const int fd = open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        mle_in_end = true;
        return false;
    }
    const bool ok = dup2(fd, 0) == 0;
    close(fd);
    mle_in_end = !ok;
    return ok;
}

namespace {

// The editing key of an arrow after ESC O or ESC [ (up, down, right, left;
// Home and End only after ESC O), 0 for none.
int arrow_key(int c, bool ss3) {
    switch (c) {
    case 'A':
        return 16;
    case 'B':
        return 14;
    case 'C':
        return 6;
    case 'D':
        return 2;
    case 'H':
        return ss3 ? 1 : 0;
    case 'F':
        return ss3 ? 5 : 0;
    default:
        return 0;
    }
}

}  // namespace

// Turns arrows and similar keys into the control codes of the editor, so Up gives 16 like Ctrl-P.
// Negative results pass through at each step, so an interrupt inside a sequence is not lost.
int osGetch() {
    int c = mle_key_byte();
    if (c < 0) return c;
    // The user's own erase character, often 127, acts as backspace. It is known only when there is
    // a terminal.
    if (!MLEV_READING_FROM_PIPE && osOld.c_cc[VERASE] != _POSIX_VDISABLE &&
        c == static_cast<unsigned char>(osOld.c_cc[VERASE]))
        return 8;
    if (c != 27) return c;
    c = mle_key_byte();
    if (c < 0) return c;
    if (c == 'O') {
        c = mle_key_byte();
        return c < 0 ? c : arrow_key(c, true);
    }
    // ESC before another key is dropped and the key counts by itself.
    if (c != '[') return c;
    c = mle_key_byte();
    if (c < 0) return c;
    if (const int key = arrow_key(c, false)) return key;
    if (c >= '0' && c <= '9') return mle_csi_digits(c);
    return c;
}

// With echo off nothing is sent, while the editor still updates its model and column.
void osPutch(int c) {
    if (MEVV_pref.echo) std::fputc(c, stdout);
}

void MLE_catchint(int) { MLEV_sigint = 1; }

void MLI_init() {
    struct termios t;
    MLEV_READING_FROM_PIPE = tcgetattr(0, &t) != 0 ? 1 : 0;
}

void MLI_mark_literals(bool) {}

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------
int OsFgets_main(char* buffer, int size, MCLT_iostream*, int mode) {
    if (!buffer || size <= 0) return MLE_DONE;
    // Leaves room for the closing zero. A size of 1 gives limit 0 and so an empty string without
    // reading.
    const int limit = std::min(size, MLE_LINE_SIZE) - 1;
    if (MLEV_READING_FROM_PIPE && limit > 0) return pipe_piece(buffer, limit, mode);
    std::string text;
    int result = MLE_DONE;
    if (limit > 0) {
        Editor editor(limit, mode);
        result = editor.run(text);
    }
    // Done for every result of the editor, so an interrupted text also reaches the buffer.
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return result;
}

// Reads one line or a piece of it, or returns null when there is nothing. On a terminal this is
// the editor in mode 1, whose result code is dropped.
char* OsFgets(char* buffer, int size, MCLT_iostream* stream) {
    if (!buffer || size <= 0) return nullptr;
    if (!MLEV_READING_FROM_PIPE) {
        OsFgets_main(buffer, size, stream, 1);
        return *buffer ? buffer : nullptr;
    }
    int n = 0;
    while (n < size - 1) {
        const int c = osReadByte();
        if (c == MLE_SIGNAL) continue;
        if (c == MLE_EOF) {
            if (n == 0) {
                // Input that ends in the middle of a line still gives that line; the session ends
                // only at the next call, which finds nothing.
                mle_end_session();
            } else {
                // The last line ends with the input, newline or not.
                buffer[n++] = '\n';
            }
            break;
        }
        if (c == 0) continue;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = 0;
    if (n > 0 && MEVV_pref.echo) {
        // A piece of a longer line is echoed as it is: the newline comes
        // with the line's last piece only.
        std::fwrite(buffer, 1, static_cast<size_t>(n), stdout);
        std::fflush(stdout);
    }
    return n > 0 ? buffer : nullptr;
}

// Enters the terminal functions into the kernel's service table, through which they can be called
// without naming this unit.
void MLE_install_services() {
    ZELV_services.line_input_init = MLI_init;
    ZELV_services.term_is_raw = osIsRaw;
    ZELV_services.term_stop_raw = osStopraw;
    ZELV_services.term_start_raw = osStartraw;
}
