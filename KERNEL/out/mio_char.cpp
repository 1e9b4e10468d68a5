/*
 * Prints characters one at a time, tracking the 1-based column in MIOV_ACT_LEN and breaking long
 * lines with a backslash. MIO_print_char chooses the path: with MIOV_PRINT_NUMBER set, text
 * gathers in MIOV_DYNBUFFER and MIO_close_line hangs the finished line into NUM_BUFFER; otherwise
 * it goes to the current stream or, for standard output, into MIOV_OUTPUT_TEXT until
 * MIO_send_text_output delivers it. MIO_expr2text sets this shared state aside while it prints a
 * value into a string buffer and turns the boxes into text. MIOT_collect gathers items in a cell,
 * which MIO_out_collect prints linearly or lays out as a node.
 */
#include "out/mio_char.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/mbs_restore.h"
#include "base/mcl_bytestream.h"
#include "out/mio_dispatch.h"
#include "out/mio_layout.h"
#include "out/mio_out.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "base/zel_lang_services.h"
#include "base/zel_hooks.h"
#include "store/mmm_gc.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"

MCLT_bytestream* MIOV_OUTPUT = nullptr;
MTheapStream MIOV_OUTPUT_TEXT(512, 512);
// Column of the next character, counted from 1, so a line holds MIOV_ACT_LEN - 1 characters so
// far.
long MIOV_ACT_LEN = 1;
bool MIOV_PRINT_NUMBER = false;
MMMTheader* MIOV_DYNBUFFER_SP = nullptr;
// Points into the memory of MIOV_DYNBUFFER_SP and must be fetched again whenever that cell is
// resized or replaced.
char* MIOV_DYNBUFFER = nullptr;
long MIOV_DYNBUFFER_LEN = MIO_DYNBUFFER_STEP;
MMMTheader* NUM_BUFFER = nullptr;

namespace {

bool no_protocol() { return false; }
void no_protocol_write(const char*, size_t) {}

// Nesting of MIO_expr2text.
long expr2text_depth = 0;

bool is_output_string_stream() { return MIOV_OUTPUT && MIOV_OUTPUT->GetType() == MCL_KIND_STRING; }

// Protocol copy of directly printed text.
bool protocol_on() { return MIOV_protocol.active() && MIO_output_is_stdout(); }

void protocol_write(const char* text, size_t n) {
    if (protocol_on()) MIOV_protocol.write(text, n);
}

// The plain characters of a counted string cell.
void print_plain_string(MMMTheader* body, bool) {
    if (body->getType() != MMM_STRING) return;
    const char* s = MTR_get_string(body);
    const int32_t n = MTR_string_length(body);
    for (int32_t i = 0; i < n; ++i) {
        const int c = static_cast<unsigned char>(s[i]);
        // The baseline mark is turned into a newline before MIO_print_char sees it, so this
        // printer does so for a string stream as well.
        MIO_print_char(c == '\b' ? '\n' : c);
    }
}

// Makes the line buffer hold at least the current column: the capacity
// grows in steps of 512 and is kept for the next lines.
void ensure_line_room() {
    if (MIOV_ACT_LEN < 1) MIOV_ACT_LEN = 1;
    MIOV_DYNBUFFER = MIOV_DYNBUFFER_SP->getMem();
    // One byte of the cell is kept back for the terminator that MIO_close_line writes.
    const long room = static_cast<long>(MIOV_DYNBUFFER_SP->getSize()) - 1;
    if (MIOV_DYNBUFFER_LEN < room) MIOV_DYNBUFFER_LEN = room;
    if (MIOV_ACT_LEN < room) return;
    while (MIOV_DYNBUFFER_LEN <= MIOV_ACT_LEN) MIOV_DYNBUFFER_LEN += MIO_DYNBUFFER_STEP;
    // At a capacity of 512, column 512 no longer fits: the capacity becomes 1024 and the cell 1025
    // bytes. The resize may move the cell, hence the new pointer below.
    MMMresize(&MIOV_DYNBUFFER_SP, static_cast<size_t>(MIOV_DYNBUFFER_LEN) + 1);
    MIOV_DYNBUFFER = MIOV_DYNBUFFER_SP->getMem();
}

// Stores one character into the capture line buffer, breaking the line.
void capture_char(int c) {
    if (!MIOV_DYNBUFFER_SP) MIO_open_line();
    ensure_line_room();
    // With COLUMNS at 80 an ordinary character breaks the line at column 81, a backslash already
    // at column 79. In the first case the 80th character gives its place to the continuation
    // backslash and opens the next line, and c follows it in column 2.
    if (MIOV_ACT_LEN > COLUMNS || c == '\n' || (c == '\\' && MIOV_ACT_LEN >= COLUMNS - 1)) {
        if (c == '\n') {
            MIO_newline();
            return;
        }
        // Break: the last character moves to the next line, a backslash
        // takes its place.
        if (MIOV_ACT_LEN > 1) {
            const char last = MIOV_DYNBUFFER[MIOV_ACT_LEN - 2];
            MIOV_DYNBUFFER[MIOV_ACT_LEN - 2] = '\\';
            MIO_newline();
            MIOV_DYNBUFFER[0] = last;
            MIOV_ACT_LEN = 2;
        }
    }
    // A break has replaced the buffer and the column, so the room is checked again before the
    // store.
    ensure_line_room();
    MIOV_DYNBUFFER[MIOV_ACT_LEN - 1] = static_cast<char>(c);
    ++MIOV_ACT_LEN;
}

// The lines a capture node holds are its first slots, all filled; the
// slots after them are empty room, so that a text of many lines grows the
// node by doubling rather than a slot at a time.
size_t captured_lines(MMMTheader* node) {
    // Binary search for the first empty slot, which works because no gap lies between filled
    // slots. With 3 of 8 filled it probes slots 4, 2 and 3 and answers 3.
    size_t low = 0, high = MMMcounter(node);
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (*MMMgetPtrAdr(node, mid)) low = mid + 1;
        else high = mid;
    }
    return low;
}

// Makes room in a capture node for line n (and its position pair).
void add_child_slot(MMMTheader** node, size_t n) {
    const size_t room = MMMcounter(*node);
    if (n < room) return;
    // The size is a 16-byte header plus 8 bytes of position for each slot: a full node of 8 slots
    // grows to 16 slots and 144 bytes. The new pointers must read as null, or captured_lines would
    // count them as lines.
    const size_t grown = std::max<size_t>(8, 2 * room);
    if (!MMMrealloc(node, 16 + 8 * grown, grown)) MEV_set_error(kErrNoMemory, "");
    for (size_t i = room; i < grown; ++i) MIO_put_pos(*node, i, 0, 0);
}

// Row texts of a box: each child's text placed at its row and column.
void collect_rows(MMMTheader* box, long row, long column, std::vector<std::string>& rows) {
    if (!box) return;
    long h = 0, w = 0, b = 0, p = 0;
    MIO_get_param(box, &h, &w, &b, &p);
    // Boxes of zero or negative height, such as the line break boxes, add no text.
    if (h <= 0) return;
    if (box->getType() == MMM_OUT_TEXT) {
        const char* chars = box->getMem() + 16;
        if (box->getSize() < 16 + static_cast<size_t>(h) * static_cast<size_t>(w)) return;
        for (long r = 0; r < h; ++r) {
            if (row + r < 0) continue;
            const size_t at = static_cast<size_t>(row + r);
            if (rows.size() <= at) rows.resize(at + 1);
            std::string& line = rows[at];
            const size_t col = static_cast<size_t>(std::max(0L, column));
            if (line.size() < col) line.resize(col, ' ');
            const std::string piece(chars + r * w, static_cast<size_t>(w));
            // Text already in the place is overwritten and the line grows as needed. A piece "cd"
            // at column 2 of "ab\" replaces the backslash and leaves "abcd", which is how
            // continued capture lines are joined. The min keeps the replaced length within the
            // line.
            line.replace(col, std::min(piece.size(), line.size() - col), piece);
        }
        return;
    }
    if (box->getType() != MMM_OUT_NODE || box->getSize() < 16) return;
    // A child needs both a pointer slot and an 8-byte position pair, so the smaller of the two
    // counts is the limit.
    const size_t children = std::min(MMMcounter(box), (box->getSize() - 16) / 8);
    for (size_t i = 0; i < children; ++i) {
        long r = 0, c = 0;
        MIO_get_pos(box, i, &r, &c);
        collect_rows(*MMMgetPtrAdr(box, i), row + r, column + c, rows);
    }
}

// A text box of height rows of width characters taken as they are (a
// string's NUL bytes among them).
MMMTheader* exact_text(long height, long width, long baseline, const char* chars) {
    MMMTheader* box = MIO_out_make_text(height, width, baseline, MIO_PRIO_ATOM, nullptr);
    if (box && height > 0 && width > 0)
        std::memcpy(box->getMem() + 16, chars,
                    static_cast<size_t>(height) * static_cast<size_t>(width));
    return box;
}

// True when type is the output type of the given name.
bool type_is(MMMTheader* type, const char* name) {
    return type && MTR_is_cat(type, DOM_STRING) && std::strcmp(MSR_get_string(type), name) == 0;
}

}  // namespace

const MIOT_protocol MIOV_default_protocol = {no_protocol, no_protocol_write};
MIOT_protocol MIOV_protocol = MIOV_default_protocol;
MIOT_text_sink MIOV_no_client_sink = MIO_stdout_sink;
MIOT_out_string_fn MIOV_out_string = print_plain_string;

void MIO_stdout_sink(const char*, const char* text) {
    if (ZELV_env.outStream) {
        ZELV_env.outStream->io_fputs(text);
        ZELV_env.outStream->io_fflush();
    } else {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

void MIO_out_string(MMMTheader* body, bool backquote) {
    if (body) MIOV_out_string(body, backquote);
}

// ---------------------------------------------------------------------------
// Character layer
// ---------------------------------------------------------------------------
bool MIO_output_is_stdout() {
    // The null test must come first, since the last test calls into the stream. While this answers
    // true, MIO_emit_char collects text in MIOV_OUTPUT_TEXT instead of writing it to a stream.
    if (!MIOV_OUTPUT) return true;
    if (ZELV_env.outStream && MIOV_OUTPUT == ZELV_env.outStream) return true;
    return MIOV_OUTPUT->GetId() == 2;
}

namespace {
// The backslashes printed last on the current line, and the column after
// them (0 when something else was printed since).
long mioBackslashRun = 0;
long mioBackslashEnd = 0;
}  // namespace

void MIO_print_char(int c) {
    if (c == '\b' && !is_output_string_stream()) c = '\n';
    if (!MIOV_PRINT_NUMBER) {
        if (c == '\t') {
            // The tab goes out unchanged and the column moves to the next stop: columns 1 to 8
            // lead to 9, column 9 leads to 17. No line break is tested here; the next character
            // does that.
            MIOV_ACT_LEN = ((MIOV_ACT_LEN - 1) / 8 + 1) * 8 + 1;
            mioBackslashEnd = 0;
            MIO_emit_char(c);
            const char tab = '\t';
            protocol_write(&tab, 1);
        } else {
            MIO_put_char(c);
        }
        return;
    }
    if (c == '\t') {
        // A captured tab becomes blanks, at least one: from column 4 five blanks lead to column 9,
        // and from column 9 eight lead to 17.
        do {
            capture_char(' ');
        } while ((MIOV_ACT_LEN - 1) % 8 != 0);
        return;
    }
    capture_char(c);
}

void MIO_put_char(int c) {
    // A backslash that ends an escape pair stays beside its first one: an
    // odd run of backslashes before the continuation would read as an
    // escape of the continuation's own backslash.
    long run = mioBackslashEnd == MIOV_ACT_LEN ? mioBackslashRun : 0;
    const bool pair_end = c == '\\' && run % 2 == 1;
    // With a text width of 80, a character at column 80 starts a new line, and so does a backslash
    // that opens a pair at column 78 or later. A backslash that closes a pair at column 78 or 79
    // still stays on the line.
    if (MIOV_ACT_LEN >= MEVV_TEXTWIDTH ||
        (c == '\\' && !pair_end && MIOV_ACT_LEN >= MEVV_TEXTWIDTH - 2)) {
        MIOV_ACT_LEN = 1;
        run = 0;
        // The continuation is written for block or linear output. In plain pretty output the
        // column restarts without a visible break, and a newline ends the line by itself.
        if ((MIOV_PRINT_BLOCK || !MIOV_PRETTY_PRINT) && c != '\n') {
            MIO_emit_char('\\');
            MIO_emit_char('\n');
            protocol_write("\\\n", 2);
        }
    }
    MIO_emit_char(c);
    ++MIOV_ACT_LEN;
    if (c == '\\') {
        mioBackslashRun = run + 1;
        // The column after the backslash is the proof that nothing came between: if the column has
        // changed by the next call, the run counts as 0. The value 0 in the other branch matches
        // no column, as they start at 1.
        mioBackslashEnd = MIOV_ACT_LEN;
    } else {
        mioBackslashEnd = 0;
    }
    const char ch = static_cast<char>(c);
    protocol_write(&ch, 1);
    if (c == '\n') MIOV_ACT_LEN = 1;
}

void MIO_emit_char(int c) {
    if (MIO_output_is_stdout()) {
        const unsigned char ch = static_cast<unsigned char>(c);
        unsigned int put = 0;
        MIOV_OUTPUT_TEXT.write(&ch, 1, put);
    } else {
        MIOV_OUTPUT->io_fputc(c);
    }
}

void MIO_print_string(const char* text) {
    if (!text) return;
    for (const char* p = text; *p; ++p) MIO_print_char(static_cast<unsigned char>(*p));
}

void MIO_print_chars(const char* text, size_t n) {
    // Goes by the count, so zero bytes are printed too, where MIO_print_string would stop.
    for (size_t i = 0; i < n; ++i) MIO_print_char(static_cast<unsigned char>(text[i]));
}

void MIO_newline() {
    // In capture mode this stores the current line and starts another. Otherwise it resets the
    // column and writes nothing: the caller has to send the newline character itself.
    if (MIOV_PRINT_NUMBER) {
        MIO_close_line();
        MIO_open_line();
    }
    MIOV_ACT_LEN = 1;
    mioBackslashEnd = 0;
}

void MIO_open_line() {
    MIOV_ACT_LEN = 1;
    // A line still open is dropped, not stored, so MIO_close_line has to run first if its text is
    // wanted.
    MMMfree(MIOV_DYNBUFFER_SP);
    if (MIOV_DYNBUFFER_LEN < MIO_DYNBUFFER_STEP) MIOV_DYNBUFFER_LEN = MIO_DYNBUFFER_STEP;
    MIOV_DYNBUFFER_SP = MMMcalloc(MMM_RAW, static_cast<size_t>(MIOV_DYNBUFFER_LEN) + 1, 0);
    MIOV_DYNBUFFER = MIOV_DYNBUFFER_SP->getMem();
}

void MIO_close_line() {
    if (!MIOV_DYNBUFFER_SP) return;
    MIOV_DYNBUFFER = MIOV_DYNBUFFER_SP->getMem();
    const long room = static_cast<long>(MIOV_DYNBUFFER_SP->getSize()) - 1;
    // Limited to the cell's room, so that the terminator on the next line stays inside the buffer.
    const long len = std::max(0L, std::min(MIOV_ACT_LEN - 1, room));
    MIOV_DYNBUFFER[len] = 0;
    if (NUM_BUFFER) {
        const size_t n = captured_lines(NUM_BUFFER);
        add_child_slot(&NUM_BUFFER, n);
        MMMTheader* line = exact_text(1, len, 0, MIOV_DYNBUFFER);
        if (!line) MEV_set_error(kErrNoMemory, "");
        // The node takes over the line box, which is therefore not freed here.
        MIO_put_pointer(NUM_BUFFER, line, n);
        long h = 0, w = 0, b = 0, p = 0;
        MIO_get_param(NUM_BUFFER, &h, &w, &b, &p);
        const long k = static_cast<long>(n);
        // When a string is captured the lines are stacked: line k goes to row k, the height
        // becomes k + 1 and the width is that of the longest line. Otherwise they are set side by
        // side in one row.
        if (MIOV_PRINT_STRING) {
            MIO_put_pos(NUM_BUFFER, n, k, 0);
            MIOV_STRINGLEN = std::max(MIOV_STRINGLEN, len);
            MIO_put_param(NUM_BUFFER, k + 1, MIOV_STRINGLEN, 0, p);
        } else {
            // Each line covers the backslash that ended the one before it
            // (a line may end early, before a backslash of the text).
            const long at = k == 0 ? 0 : std::max(0L, w - 1);
            // Lines "ab\" and "cd" have lengths 3 and 2: the second is placed at column 2, over
            // the backslash, and the total width becomes 4.
            MIO_put_pos(NUM_BUFFER, n, 0, at);
            MIO_put_param(NUM_BUFFER, h, at + len, b, p);
        }
    }
    MMMfree(MIOV_DYNBUFFER_SP);
    MIOV_DYNBUFFER_SP = nullptr;
    MIOV_DYNBUFFER = nullptr;
}

void MIO_trim_NUM_BUFFER() {
    if (!NUM_BUFFER) return;
    const size_t n = captured_lines(NUM_BUFFER);
    // Cuts off the empty room that add_child_slot made ahead, so that the slot count equals the
    // number of lines.
    if (n < MMMcounter(NUM_BUFFER)) MMMrealloc(&NUM_BUFFER, 16 + 8 * n, n);
}

void MIO_send_text_output(MMMTheader* type) {
    if (!MIO_output_is_stdout()) {
        // Text for such a stream was written by MIO_emit_char as it came, so nothing is left to
        // send.
        MIOV_OUTPUT->io_fflush();
        return;
    }
    MCLT_client* client = MIO_act_client();
    // Text of this type is discarded here without being sent.
    if (type_is(type, "_PRT")) {
        MIOV_OUTPUT_TEXT.clear();
        return;
    }
    const unsigned char zero = 0;
    unsigned int put = 0;
    MIOV_OUTPUT_TEXT.write(&zero, 1, put);
    // The terminator alone gives length 1, so an empty output sends nothing. The text is passed on
    // only when the terminator was stored, because two of the three ways below read it as a C
    // string.
    if (MIOV_OUTPUT_TEXT.length() > 1 && put == 1) {
        MIOV_OUTPUT_TEXT.rewind();
        const char* text = reinterpret_cast<const char*>(MIOV_OUTPUT_TEXT.data());
        const char* name = type && MTR_is_cat(type, DOM_STRING) ? MSR_get_string(type) : "";
        const size_t n = MIOV_OUTPUT_TEXT.length() - 1;  // without the terminator
        if (client && std::memchr(text, 0, n) != nullptr) {
            // A string's NUL bytes stay in the text: it goes out with its
            // length, not as a C string.
            MTmemoryData data("_txt", MTformat::Text, &MIOV_OUTPUT_TEXT);
            ZELV_services.send_data(client, name, data);
        } else if (client) {
            ZELV_services.send_output(client, name, "_txt", text);
        } else {
            MIOV_no_client_sink(name, text);
        }
    }
    MIOV_OUTPUT_TEXT.clear();
}

// ---------------------------------------------------------------------------
// Text conversions
// ---------------------------------------------------------------------------
MMMTheader* MIO_miostring2mmmstring(MMMTheader* box) {
    std::vector<std::string> rows;
    collect_rows(box, 0, 0, rows);
    // The box is consumed; the rows hold copies of its characters.
    MMMfree(box);
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& line = rows[i];
        // A row ending in a backslash is joined to the next one without it: the rows "ab\", "cd"
        // and "e" give "abcd", a newline and "e". On the last row the backslash is kept.
        if (!line.empty() && line.back() == '\\' && i + 1 < rows.size()) {
            text.append(line, 0, line.size() - 1);
            continue;
        }
        text += line;
        if (i + 1 < rows.size()) text += '\n';
    }
    return MTR_new_mmm_string(text.data(), text.size());
}

MMMTheader* MIO_catstring2miostring(MMMTheader* string) {
    std::vector<std::string> lines(1);
    long baseline = -1;
    // A value that is no string, or one without a body, yields a box of one row and width 0.
    const bool ok =
        MTR_is_cat(string, DOM_STRING) && MMMcounter(string) > 0 && *MMMgetPtrAdr(string, 0);
    const char* s = ok ? MSR_get_string(string) : "";
    const int32_t n = ok ? MTR_string_length(*MMMgetPtrAdr(string, 0)) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (c == '\r') continue;
        if (c == '\n' || c == '\b') {
            // The baseline is the index, from 0, of the line that the mark ends; with several
            // marks the last one counts.
            if (c == '\b') baseline = static_cast<long>(lines.size()) - 1;
            // A line end as the last character adds no empty line after it.
            if (i + 1 < n) lines.emplace_back();
            continue;
        }
        lines.back() += c;
    }
    // s points into the string, so it may be freed once the loop has copied its characters.
    MMMfree(string);
    size_t width = 0;
    for (const std::string& l : lines) width = std::max(width, l.size());
    const long height = static_cast<long>(lines.size());
    std::string chars;
    chars.reserve(width * lines.size());
    for (const std::string& l : lines) {
        chars += l;
        chars.append(width - l.size(), ' ');
    }
    // Without a mark the middle line is the baseline. The text "a", newline, "bcd" gives height 2,
    // width 3 and baseline 1, with "a" padded by two blanks.
    if (baseline < 0) baseline = height / 2;
    return exact_text(height, static_cast<long>(width), baseline, chars.data());
}

namespace {

// The output state that MIO_expr2text sets aside, restored on every way out.
struct expr2text_state {
    int32_t maxdepth;
    bool number, string, stmt, unquoted, block, pretty, mode;
    long columns, stringlen, column, debug;
    // The destructor leaves MEVV_ERROR alone; MIO_expr2text reads this value and decides which
    // error remains.
    int32_t error;
    void* profiler;
    bool kept_capture = false;
    MMMTheader* num_buffer = nullptr;
    MMMTheader* line = nullptr;
    long line_len = 0;
    MMMTheader* act_proc = nullptr;
    bool interrupts_off = false;

    expr2text_state()
        : maxdepth(MEVV_MAXDEPTH),
          number(MIOV_PRINT_NUMBER),
          string(MIOV_PRINT_STRING),
          stmt(MIOV_PRINT_STMT),
          unquoted(MIOV_STRING_UNQUOTED),
          block(MIOV_PRINT_BLOCK),
          pretty(MIOV_PRETTY_PRINT),
          mode(MIOV_EXPR2TEXT_MODE),
          columns(COLUMNS),
          stringlen(MIOV_STRINGLEN),
          column(MIOV_ACT_LEN),
          debug(ZELV_env.getDebugMode()),
          error(MEVV_ERROR),
          profiler(ZELV_lang_services.profile_off()) {
        // A capture in progress is moved here rather than copied. The globals are set to null so
        // that the inner conversion neither writes to the outer buffers nor frees them.
        if (MIOV_PRINT_NUMBER) {
            kept_capture = true;
            num_buffer = NUM_BUFFER;
            line = MIOV_DYNBUFFER_SP;
            line_len = MIOV_ACT_LEN;
            NUM_BUFFER = nullptr;
            MIOV_DYNBUFFER_SP = nullptr;
            MIOV_DYNBUFFER = nullptr;
            MIOV_PRINT_NUMBER = false;
        }
        act_proc = MIOV_ACT_PROC;
        MIOV_ACT_PROC = nullptr;
    }

    ~expr2text_state() {
        // Set after interrupts were really turned off, so an error raised earlier does not enable
        // them one time too many.
        if (interrupts_off) MEV_enable_interrupt();
        // Whatever the conversion left in the capture buffers is dropped.
        MMMfree(NUM_BUFFER);
        NUM_BUFFER = nullptr;
        MMMfree(MIOV_DYNBUFFER_SP);
        MIOV_DYNBUFFER_SP = nullptr;
        MIOV_DYNBUFFER = nullptr;
        if (kept_capture) {
            // The capacity may have grown meanwhile: the kept line follows.
            if (line && line->getSize() < static_cast<size_t>(MIOV_DYNBUFFER_LEN) + 1)
                MMMresize(&line, static_cast<size_t>(MIOV_DYNBUFFER_LEN) + 1);
            NUM_BUFFER = num_buffer;
            MIOV_DYNBUFFER_SP = line;
            MIOV_DYNBUFFER = line ? line->getMem() : nullptr;
            MIOV_ACT_LEN = line_len;
        }
        MMMfree(MIOV_ACT_PROC);
        MIOV_ACT_PROC = act_proc;
        MEVV_MAXDEPTH = maxdepth;
        MIOV_PRINT_NUMBER = number;
        MIOV_PRINT_STRING = string;
        MIOV_PRINT_STMT = stmt;
        MIOV_STRING_UNQUOTED = unquoted;
        MIOV_PRINT_BLOCK = block;
        MIOV_PRETTY_PRINT = pretty;
        COLUMNS = columns;
        MIOV_STRINGLEN = stringlen;
        if (!kept_capture) MIOV_ACT_LEN = column;
        ZELV_env.setDebugMode(debug);
        ZELV_lang_services.profile_restore(profiler);
        MIOV_EXPR2TEXT_MODE = mode;
    }
};

}  // namespace

MMMTheader* MIO_expr2text(MMMTheader* value) {
    // The guard is built before the limit test, so the count also falls again when the error below
    // unwinds.
    struct depth_guard {
        depth_guard() { ++expr2text_depth; }
        ~depth_guard() { --expr2text_depth; }
    } depth;
    if (expr2text_depth > MEVV_MAXDEPTH) MEV_set_error(kErrRecursive, "See ?MAXDEPTH");
    MMMTheader* result = nullptr;
    int32_t raised = 0;
    int32_t pending = 0;
    {
        expr2text_state saved;
        pending = saved.error;
        MIOV_EXPR2TEXT_MODE = true;
        MIOV_STRING_UNQUOTED = false;
        // Lines break at the buffer's capacity rather than the screen width. The breaks that still
        // occur in long text are undone when the captured lines are joined.
        COLUMNS = MIOV_DYNBUFFER_LEN;
        MIOV_PRETTY_PRINT = false;

        MIO_make_STRING_BUFFER(value);
        MEV_disable_interrupt();
        saved.interrupts_off = true;
        MEVV_ERROR = 0;
        int32_t& maxdepth = MEVV_MAXDEPTH;
        // Printing gets some extra depth, up to 1000: a limit of 500 becomes 600 and 950 becomes
        // 1000, while 1000 or more stays. The reference changes MEVV_MAXDEPTH itself, which the
        // saved state puts back.
        if (maxdepth < 1000) maxdepth = std::min<int32_t>(maxdepth + 100, 1000);
        ZELV_env.setDebugNotInteractive();
        try {
            // A listing may wrap the value: print a reference of our own.
            MNST_ref item(MMMcopy(value));
            MMMTheader* box = nullptr;
            box = MIO_out_help(item.addr());
            // The printed text is in the string buffer by now, so a returned box is not needed.
            MMMfree(box);
            result = MIO_miostring2mmmstring(MIO_flush_STRING_BUFFER());
        } catch (const MEVT_error& e) {
            // The error is noted and not rethrown here, because the saved state must be restored
            // before it leaves the function.
            raised = e.code;
            result = MTR_new_mmm_string("????");
        }
        // The outermost call ends with the mode off, whatever it was before; nested calls return
        // to the value they found.
        if (expr2text_depth == 1) saved.mode = false;
    }
    if (raised && !pending) {
        MMMfree(result);
        MEVV_ERROR = raised;
        throw MEVT_error{raised};
    }
    MEVV_ERROR = pending;
    return result;
}

// ---------------------------------------------------------------------------
// The collector
// ---------------------------------------------------------------------------
namespace {

constexpr size_t COLLECT_SLOTS = 10;

bool is_string_item(MMMTheader* x) { return x && x->getType() == MMM_STRING; }

// One linear, unquoted string box of the strings items[from, to).
MMMTheader* string_run_box(MMMTheader* cell, size_t from, size_t to) {
    MMMTheader* box = nullptr;
    {
        const MBST_restore<bool> pretty(MIOV_PRETTY_PRINT);
        const MBST_restore<bool> unquoted(MIOV_STRING_UNQUOTED);
        // Both flags return to their old values at the end of this block, also when printing
        // raises an error.
        MIOV_PRETTY_PRINT = false;
        MIOV_STRING_UNQUOTED = true;
        MIO_make_STRING_BUFFER(nullptr);
        for (size_t i = from; i < to; ++i) MIO_out_string(*MMMgetPtrAdr(cell, i), false);
        box = MIO_flush_STRING_BUFFER();
    }
    return box;
}

// The height passed is negative, which marks the box as a break and keeps it out of the
// measurements in MIO_out_collect.
MMMTheader* line_break_box(long height) { return MIO_out_make_text(height, 0, 0, 0, ""); }

// The root table cannot shrink: the slot of a root that goes away is
// pointed at an empty variable instead.
MMMTheader* dead_root = nullptr;
// The table stores addresses of variables, so without this it would still point at the cell_
// member of a collector that is gone. A cell that was registered twice has both entries replaced.
void retire_root(MMMTheader** address) {
    if (!MMMVroot_table) return;
    MMMTheader*** roots = reinterpret_cast<MMMTheader***>(MMMVroot_table->getMem());
    for (size_t i = 0; i < MMMVroot_count; ++i)
        if (roots[i] == address) roots[i] = &dead_root;
}

}  // namespace

std::string MIO_vformat(const char* format, va_list args) {
    std::string text;
    if (!format) return text;
    va_list probe;
    // Formatting uses up a va_list, so the measuring pass and the writing pass each work on a copy
    // of their own.
    va_copy(probe, args);
    const int need = std::vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    if (need <= 0) return text;
    // A longer text is cut to MIO_FORMAT_LIMIT - 1 characters; an empty result or a format error
    // has already returned an empty string.
    const size_t keep = std::min(static_cast<size_t>(need), MIO_FORMAT_LIMIT - 1);
    std::vector<char> buf(keep + 1);
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buf.data(), buf.size(), format, copy);
    va_end(copy);
    text.assign(buf.data(), keep);
    return text;
}

MIOT_collect::MIOT_collect()
    : cell_(MMMcalloc(MMM_OUT_COLLECTOR, 0, COLLECT_SLOTS)),
      used_(0),
      registered_(false) {}

MIOT_collect::~MIOT_collect() {
    MMMfree(cell_);
    cell_ = nullptr;
    // Done after cell_ is null, so that the entry refers to an empty member until it is
    // redirected.
    if (registered_) retire_root(&cell_);
}

void MIOT_collect::clear() {
    // The new cell is made before the old one is freed: if the allocation raises an error, cell_
    // is still valid. The member's address does not change, so a registration as root stays good.
    MMMTheader* fresh = MMMcalloc(MMM_OUT_COLLECTOR, 0, COLLECT_SLOTS);
    MMMfree(cell_);
    cell_ = fresh;
    used_ = 0;
}

void MIOT_collect::insert_global() {
    // The address of the member is registered, so the object must stay where it is until its
    // destructor retires the entry.
    MMMinsert_global(&cell_);
    registered_ = true;
}

void MIOT_collect::append(MMMTheader* item) {
    // Takes over the caller's reference. Growth starts while one slot is still free: with 10
    // slots, storing the tenth item first raises the count to 20.
    if (MMMcounter(cell_) <= used_ + 1) MMMnewcounter(&cell_, MMMcounter(cell_) + COLLECT_SLOTS);
    *MMMgetPtrAdr(cell_, used_++) = item;
}

bool MIOT_collect::add(MMMTheader* value) {
    // A null value is skipped and still answers true; otherwise the collector holds its own
    // reference and the caller keeps his.
    if (value) append(MMMcopy(value));
    return true;
}

bool MIOT_collect::add(const char* text) {
    append(MTR_new_mmm_string(text ? text : ""));
    return true;
}

bool MIOT_collect::newline() { return add("\n"); }

int MIOT_collect::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = printf1(format, args);
    va_end(args);
    return n;
}

int MIOT_collect::printf1(const char* format, va_list args) {
    const std::string text = MIO_vformat(format, args);
    append(MTR_new_mmm_string(text.data(), text.size()));
    // The length after the cut in MIO_vformat, so it can be less than what vsnprintf would report.
    return static_cast<int>(text.size());
}

void MIOT_collect::print_as(MMMTheader* type, bool newline, bool left) {
    // Spare slots are cut off before printing. A later append finds the cell full and enlarges it
    // again.
    if (MMMcounter(cell_) != used_) MMMnewcounter(&cell_, used_);
    static const char* const pretty_types[] = {"_res", "_dpr", "_prt", "_ERR", "_PRT"};
    bool keep_pretty = false;
    // These types keep the current pretty-print setting; for others it is switched off during the
    // output.
    for (const char* t : pretty_types) keep_pretty = keep_pretty || type_is(type, t);
    if (keep_pretty) {
        MIO_out(cell_, type, newline, left);
        return;
    }
    const MBST_restore<bool> pretty(MIOV_PRETTY_PRINT);
    MIOV_PRETTY_PRINT = false;
    MIO_out(cell_, type, newline, left);
}

void MIOT_collect::print(MMMTheader* type, bool newline) { print_as(type, newline, false); }

void MIOT_collect::print_left_aligned(MMMTheader* type, bool newline) {
    print_as(type, newline, true);
}

MMMTheader* MIO_out_collect(MMMTheader* cell) {
    // Unused slots at the end hold nothing.
    size_t n = MMMcounter(cell);
    while (n > 0 && !*MMMgetPtrAdr(cell, n - 1)) --n;
    // In linear mode the items are printed at once, strings without quotes, and there is no box to
    // return.
    if (!MIOV_PRETTY_PRINT) {
        for (size_t i = 0; i < n; ++i) {
            MMMTheader* item = *MMMgetPtrAdr(cell, i);
            if (is_string_item(item)) {
                const MBST_restore<bool> unquoted(MIOV_STRING_UNQUOTED);
                MIOV_STRING_UNQUOTED = true;
                MIO_out_string(item, false);
            } else if (item) {
                MNST_ref x(MMMcopy(item));
                MMMfree(MIO_out_help(x.addr()));
            }
        }
        return nullptr;
    }
    // n items need at most n boxes and n - 1 breaks between them. Strings that follow each other
    // share a box, so fewer slots may be used.
    MNST_ref node(MIO_out_make_node(0, 0, 0, 0, n ? 2 * n - 1 : 0));
    size_t slot = 0;
    long depth = 0, base = 0, width = 0;
    auto place = [&](MMMTheader* box) {
        long h = 0, w = 0, b = 0, p = 0;
        MIO_get_param(box, &h, &w, &b, &p);
        // Parts above and below the baseline are measured apart: boxes of height 3 with baseline 1
        // and height 4 with baseline 0 give a base of 1, a depth of 4 and a total height of 5.
        if (h >= 0) {
            depth = std::max(depth, h - b);
            base = std::max(base, b);
            width = std::max(width, w);
        }
        MIO_put_pointer(node, box, slot);
        MIO_put_pos(node, slot, 0, 0);
        ++slot;
    };
    size_t i = 0;
    while (i < n) {
        MMMTheader* item = *MMMgetPtrAdr(cell, i);
        if (is_string_item(item)) {
            size_t end = i;
            while (end < n && is_string_item(*MMMgetPtrAdr(cell, end))) ++end;
            place(string_run_box(cell, i, end));
            i = end;
            if (i < n) place(line_break_box(-2));
            continue;
        }
        MNST_ref x(MMMcopy(item));
        MMMTheader* box = nullptr;
        box = MIO_out_help(x.addr());
        // An item that yields no box gets an empty one, so that place has something to measure and
        // the slot is filled.
        if (!box) box = MIO_out_make_text(0, 0, 0, MIO_PRIO_ATOM, "");
        place(box);
        ++i;
        if (i < n) place(line_break_box(-1));
    }
    // Two strings, an expression and a string reserve 7 slots but fill 5: string run, break,
    // expression, break, string.
    if (slot < MMMcounter(node)) MMMrealloc(node.addr(), 16 + 8 * slot, slot);
    MIO_put_param(node, depth + base, width, base, 0);
    // Ownership of the node passes to the caller.
    return node.release();
}
