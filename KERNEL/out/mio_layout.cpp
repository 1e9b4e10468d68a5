/*
 * Builds the boxes of the pretty form and prints them onto lines of limited width. Builder
 * functions combine texts and nodes into a tree whose children carry positions relative to their
 * parent. MIO_out_print_box walks that tree, copies the texts into a character grid held in
 * MIOV_FIELD, and sends the grid to the character layer each time a line is full or a newline box
 * is met. The walk shares COLUMNS, MIOV_PRINT_BLOCK and MIOV_CONTINUATION, so these must be
 * consistent before a box is written. A separate capture path turns printed characters into a box
 * through NUM_BUFFER.
 */
#include "out/mio_layout.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "out/mio_char.h"
#include "out/mio_dispatch.h"
#include "out/mio_out.h"
#include "base/mbs_restore.h"
#include "base/mev_error.h"
#include "store/mtr_constructors.h"
#include "base/mbs_errcodes.h"

bool MIOV_PRINT_BLOCK = false;
bool MIOV_PRINT_STRING = false;
long MIOV_STRINGLEN = 0;
// The grid being filled, owned by this variable. MIO_out_print_line takes it over and leaves null,
// so whoever prints a line in mid-walk must make a new field afterwards.
MMMTheader* MIOV_FIELD = nullptr;
// 0 while the box has not been broken, 1 while its first broken piece prints, 2 or more for the
// later pieces. The indentation in MIO_out_print_line depends on these three cases.
long MIOV_CONTINUATION = 0;

namespace {

void mio_stmt_newline_default() { MIO_print_char('\n'); }

// Box words: height, width, baseline, priority; then a node's positions.
constexpr size_t kWordsBytes = 16;
// Field words: rows, used width; then the rows.
constexpr size_t kFieldHead = 8;
// Columns a continued line gives away to its indentation.
constexpr long kContinueIndent = 3;

// The words sit in raw cell memory, so they are copied bytewise rather than read through a cast
// pointer.
int32_t mio_word(const MMMTheader* cell, size_t i) {
    int32_t w;
    std::memcpy(&w, cell->getMem() + 4 * i, 4);
    return w;
}

// Layout words are 32 bits wide; a long outside that range does not survive the store.
void mio_set_word(MMMTheader* cell, size_t i, long v) {
    const int32_t w = static_cast<int32_t>(v);
    std::memcpy(cell->getMem() + 4 * i, &w, 4);
}

bool mio_is_node(const MMMTheader* box) { return box && box->getType() == MMM_OUT_NODE; }
bool mio_is_text(const MMMTheader* box) { return box && box->getType() == MMM_OUT_TEXT; }
bool mio_is_box(const MMMTheader* box) { return mio_is_node(box) || mio_is_text(box); }

// Children of a node: its son slots that have a position pair.
size_t mio_children(const MMMTheader* node) {
    // Taking the smaller of the two counts keeps position reads inside the cell. A node made for 3
    // children has 16 + 24 bytes, which gives (40 - 16) / 8 = 3.
    const size_t byData = (node->getSize() - kWordsBytes) / 8;
    const size_t sons = node->getCount();
    return byData < sons ? byData : sons;
}

long mio_clamp0(long v) { return v < 0 ? 0 : v; }

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------
long mio_field_rows(const MMMTheader* f) { return mio_word(f, 0); }
// The used width is one past the rightmost column written so far; 0 means that no text has been
// placed.
long mio_field_used(const MMMTheader* f) { return mio_word(f, 1); }
// Bytes per row: the row's characters and its zero byte.
long mio_field_stride(const MMMTheader* f) {
    // Derived from the cell and not from COLUMNS, because COLUMNS may have changed since the field
    // was made. Two rows at 75 columns take 8 + 152 bytes, and 152 / 2 gives 76.
    const long rows = mio_field_rows(f);
    return rows > 0 ? static_cast<long>((f->getSize() - kFieldHead) / static_cast<size_t>(rows))
                    : 0;
}
char* mio_field_row(MMMTheader* f, long r) {
    return f->getMem() + kFieldHead + static_cast<size_t>(r * mio_field_stride(f));
}

// Rows of the current field (0 when there is none).
long mio_current_rows() { return MIOV_FIELD ? mio_field_rows(MIOV_FIELD) : 0; }

// Ends the current field: prints it with the given type after counting one
// more continuation, and starts an empty one of the same row count.
void mio_break_field(long* column, long baseline) {
    const long rows = mio_current_rows();
    *column = 0;
    // Counted before printing, so the first piece prints with 1 and starts at the margin, while
    // later pieces print with 2 or more and are indented.
    ++MIOV_CONTINUATION;
    MIO_out_print_line(rows, MIO_CENTER_NORMAL, baseline);
    MIOV_FIELD = MIO_out_make_field(rows);
}

// The width a box takes on a line: a ", " text counts as its comma.
bool mio_is_separator_text(MMMTheader* box) {
    // Counting the separator as one column lets the comma stand in the last column of a line; its
    // blank is then dropped instead of forcing a break.
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    if (!mio_is_text(box) || h != 1 || w != 2) return false;
    const char* chars = box->getMem() + kWordsBytes;
    return chars[0] == ',' && chars[1] == ' ';
}

// Prints an atom that is wider than a line alone, in block mode, in a field
// just wide enough for it.
void mio_write_wide_atom(MMMTheader* box, long row, long* column, long baseline, long width) {
    const long rows = mio_current_rows();
    // Pending text must go out first to keep the order. An empty field is released without
    // printing, since it would add nothing but a line change.
    if (MIOV_FIELD && mio_field_used(MIOV_FIELD) > 0) {
        *column = 0;
        ++MIOV_CONTINUATION;
        MIO_out_print_line(rows, MIO_CENTER_NORMAL, baseline);
    } else {
        MMMfree(MIOV_FIELD);
        MIOV_FIELD = nullptr;
    }
    const long savedColumns = COLUMNS;
    const bool savedBlock = MIOV_PRINT_BLOCK;
    MIOV_PRINT_BLOCK = true;
    // The extra columns balance those that MIO_out_write_in_field deducts on a continued line. For
    // a width of 100, COLUMNS is 103 and 100 remain available, so a child as wide as the whole box
    // still fits and does not come back here.
    COLUMNS = width + kContinueIndent;
    MIOV_FIELD = MIO_out_make_field(rows);
    long col = 0;
    if (mio_is_node(box)) MIO_out_node_to_field(box, row, &col, baseline);
    else MIO_out_text_to_field(box, row, &col);
    *column = 0;
    ++MIOV_CONTINUATION;
    MIO_out_print_line(rows, MIO_CENTER_NORMAL, baseline);
    MIOV_PRINT_BLOCK = savedBlock;
    COLUMNS = savedColumns;
    // Made after COLUMNS is restored, so that the next field has the normal row length again.
    MIOV_FIELD = MIO_out_make_field(rows);
}

// The text of a string cell (memory type 18); empty for anything else.
std::string mio_symbol_text(MMMTheader* symbol) {
    // The stored length is checked against the bytes behind the first four of the cell before it
    // is used, so a bad length gives an empty text rather than a read past the end.
    if (!symbol || symbol->getType() != MMM_STRING || symbol->getSize() < 4) return std::string();
    const int32_t n = MTR_string_length(symbol);
    if (n <= 0 || static_cast<size_t>(n) > symbol->getSize() - 4) return std::string();
    return std::string(MTR_get_string(symbol), static_cast<size_t>(n));
}

}  // namespace

// A hook: MIO_print_symbol calls it after a "; " in the linear form. The default just starts a new
// line.
void (*MIOV_stmt_newline)() = mio_stmt_newline_default;

// ---------------------------------------------------------------------------
// Boxes
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_make_node(long height, long width, long baseline, long priority, size_t n) {
    // The n son slots and the n position pairs are reserved together; MIO_put_pointer and
    // MIO_put_pos fill them afterwards. A null result may be passed on to those functions, which
    // ignore it or release the child.
    MMMTheader* node = MMMcalloc(MMM_OUT_NODE, kWordsBytes + 8 * n, n);
    if (!node) return nullptr;
    MIO_put_param(node, height, width, baseline, priority);
    return node;
}

MMMTheader* MIO_out_make_text(long height, long width, long baseline, long priority,
                              const char* chars) {
    // A negative height marks a newline box. It takes no characters, but MIO_put_param still
    // stores the negative value.
    const size_t count =
        static_cast<size_t>(mio_clamp0(height)) * static_cast<size_t>(mio_clamp0(width));
    MMMTheader* text = MMMmalloc(MMM_OUT_TEXT, kWordsBytes + count + 1, 0);
    if (!text) return nullptr;
    MIO_put_param(text, height, width, baseline, priority);
    char* dst = text->getMem() + kWordsBytes;
    // Rows are stored back to back without separators, and missing characters become blanks.
    // Height 2, width 3 and "abcd" give the rows "abc" and "d  "; null gives blanks throughout.
    const size_t given = chars ? strnlen(chars, count) : 0;
    if (given) std::memcpy(dst, chars, given);
    std::memset(dst + given, ' ', count - given);
    dst[count] = 0;
    return text;
}

MMMTheader* MIO_out_make_field(long rows) {
    rows = mio_clamp0(rows);
    // One byte more than COLUMNS for the zero that ends each row. The row length is fixed here, so
    // COLUMNS must be set before the field is made.
    const size_t stride = static_cast<size_t>(mio_clamp0(COLUMNS)) + 1;
    const size_t bytes = static_cast<size_t>(rows) * stride;
    MMMTheader* field = MMMmalloc(MMM_OUT_FIELD, kFieldHead + bytes, 0);
    if (!field) return nullptr;
    mio_set_word(field, 0, rows);
    mio_set_word(field, 1, 0);
    char* p = field->getMem() + kFieldHead;
    for (long r = 0; r < rows; ++r, p += stride) {
        std::memset(p, ' ', stride - 1);
        p[stride - 1] = 0;
    }
    return field;
}

void MIO_get_param(MMMTheader* box, long* height, long* width, long* baseline, long* priority) {
    // Anything that is not a box, null included, counts as one line high and zero wide. Callers
    // may pass null for values they do not need.
    long h = 1, w = 0, b = 0, p = 0;
    if (mio_is_box(box)) {
        h = mio_word(box, 0);
        w = mio_word(box, 1);
        b = mio_word(box, 2);
        p = mio_word(box, 3);
    }
    if (height) *height = h;
    if (width) *width = w;
    if (baseline) *baseline = b;
    if (priority) *priority = p;
}

void MIO_put_param(MMMTheader* node, long height, long width, long baseline, long priority) {
    if (!mio_is_box(node)) return;
    mio_set_word(node, 0, height);
    mio_set_word(node, 1, width);
    mio_set_word(node, 2, baseline);
    mio_set_word(node, 3, priority);
}

long MIO_get_priority(MMMTheader* box) {
    // The answer for a non-box differs from MIO_get_param, which reports priority 0 for it.
    return mio_is_box(box) ? mio_word(box, 3) : MIO_PRIO_ATOM;
}

void MIO_put_priority(MMMTheader* box, long priority) {
    if (mio_is_box(box)) mio_set_word(box, 3, priority);
}

void MIO_get_pos(MMMTheader* node, size_t i, long* row, long* column) {
    long r = 0, c = 0;
    if (mio_is_node(node) && i < mio_children(node)) {
        r = mio_word(node, 4 + 2 * i);
        c = mio_word(node, 5 + 2 * i);
    }
    if (row) *row = r;
    if (column) *column = c;
}

void MIO_put_pos(MMMTheader* node, size_t i, long row, long column) {
    if (!mio_is_node(node) || i >= mio_children(node)) return;
    mio_set_word(node, 4 + 2 * i, row);
    mio_set_word(node, 5 + 2 * i, column);
}

void MIO_put_pointer(MMMTheader* node, MMMTheader* child, size_t i) {
    // Ownership of the child passes to this function in every case. If the node is null or the
    // slot does not exist, the child is released, so builders need no cleanup of their own when
    // making a node fails.
    if (!mio_is_node(node) || i >= mio_children(node)) {
        MMMfree(child);
        return;
    }
    MMMTheader** slot = MMMgetPtrAdr(node, i);
    MMMTheader* old = *slot;
    *slot = child;
    MMMfree(old);
}

bool MIO_is_newline(MMMTheader* box) {
    long h;
    MIO_get_param(box, &h, nullptr, nullptr, nullptr);
    return h < 0;
}

// ---------------------------------------------------------------------------
// Joining and decorating
// ---------------------------------------------------------------------------
MMMTheader* MIO_append_operator(MMMTheader* box, const char* symbol) {
    // The box moves into the new node; the symbol is placed right of it on its baseline. A box of
    // height 3, width 5 and baseline 1 with " + " becomes 8 wide, with the symbol at row 1, column
    // 5.
    const std::string text = symbol ? symbol : "";
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    const long len = static_cast<long>(text.size());
    MMMTheader* node = MIO_out_make_node(h, w + len, b, MIO_COMPOUND, 2);
    MIO_put_pointer(node, box, 0);
    MIO_put_pos(node, 0, 0, 0);
    MIO_put_pointer(node, MIO_out_make_text(1, len, 0, MIO_PRIO_ATOM, text.c_str()), 1);
    MIO_put_pos(node, 1, b, w);
    return node;
}

MMMTheader* MIO_append_operator(MMMTheader* box, MMMTheader* symbol) {
    return MIO_append_operator(box, mio_symbol_text(symbol).c_str());
}

namespace {

// The glyphs of one side of a bracket: one line high, then the top, the
// middle rows and the bottom of a taller one.
struct BracketGlyphs {
    const char* single;
    const char* top;
    const char* mid;
    const char* bot;
};

MMMTheader* bracket_side(long height, const BracketGlyphs& s) {
    // Builds the rows as one string in the back-to-back order of a text box, so top, mid and bot
    // of a kind must have equal width. Height 4 with "--", "| ", "--" gives "--| | --", four rows
    // of two; height 2 has no middle row.
    const long g = height < 1 ? 1 : height;
    if (g == 1) return MIO_out_make_text(1, 1, 0, MIO_PRIO_ATOM, s.single);
    std::string rows = s.top;
    for (long r = 1; r < g - 1; ++r) rows += s.mid;
    rows += s.bot;
    return MIO_out_make_text(g, static_cast<long>(std::strlen(s.top)), 0, MIO_PRIO_ATOM,
                             rows.c_str());
}

}  // namespace

MMMTheader* MIO_open_bracket(long height, char kind) {
    const char* single = kind == '{' ? "{" : kind == '(' ? "(" : "[";
    switch (kind) {
    case '[':
        return bracket_side(height, {single, "--", "| ", "--"});
    case '+':
        return bracket_side(height, {single, "+-", "| ", "+-"});
    case '{':
        return bracket_side(height, {single, "{", "{", "{"});
    default:
        return bracket_side(height, {single, "/", "|", "\\"});
    }
}

MMMTheader* MIO_close_bracket(long height, char kind) {
    const char* single = kind == '{' ? "}" : kind == '(' ? ")" : "]";
    switch (kind) {
    case '[':
        return bracket_side(height, {single, "--", " |", "--"});
    case '+':
        return bracket_side(height, {single, "-+", " |", "-+"});
    case '{':
        return bracket_side(height, {single, "}", "}", "}"});
    default:
        return bracket_side(height, {single, "\\", "|", "/"});
    }
}

MMMTheader* MIO_out_brackets(MMMTheader* box, char kind) {
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    // An empty box is replaced by a plain text of the two bracket characters.
    if (h == 0) {
        MMMfree(box);
        const char* empty = kind == '(' ? "()" : kind == '{' ? "{}" : "[]";
        return MIO_out_make_text(1, 2, 0, MIO_PRIO_ATOM, empty);
    }
    // pad is the space on each side between the outer edge and the contents, top the row of the
    // bracket, g its height and closeOffset the distance of the closing side from the right edge.
    long pad = h <= 2 ? 1 : 2, top = 0, g = h, closeOffset = 1, extra = 0;
    if (h == 2) {
        top = 1;
        g = 1;
    }
    // In block mode, contents wider than a text line get a one-line bracket at the middle row
    // instead of a tall one.
    if (MIOV_PRINT_BLOCK && w > MEVV_TEXTWIDTH && kind != '+') {
        top = h / 2;
        g = 1;
    } else if (kind == '[' && h > 2) {
        // The tall square glyphs are two columns wide, so one blank remains before the contents. A
        // box of width 10 becomes 16 wide: contents from column 3, closing side at column 14.
        pad = 3;
        closeOffset = 2;
    }
    // This kind adds a row above and below. For height 3 the sides are 5 high and the contents and
    // baseline move down by one.
    if (kind == '+') {
        pad += 1;
        extra = 1;
        closeOffset = 2;
        g += 2;
    }
    const long width = w + 2 * pad;
    long priority = MIO_PRIO_ATOM | MIO_COMPOUND;
    if (kind == '+') priority |= MIO_UNBREAKABLE;

    // The children of a node move into the bracket node; any other box
    // becomes one child.
    const size_t inner = mio_is_node(box) ? mio_children(box) : 1;
    MMMTheader* node = MIO_out_make_node(h + 2 * extra, width, b + extra, priority, inner + 2);
    MIO_put_pointer(node, MIO_open_bracket(g, kind), 0);
    MIO_put_pos(node, 0, top, 0);
    if (mio_is_node(box)) {
        for (size_t i = 0; i < inner; ++i) {
            long r, c;
            MIO_get_pos(box, i, &r, &c);
            // The children are taken before the old parent is released, since they must outlive
            // it. Lifting them into the bracket node keeps the tree flat, and their positions
            // shift by the new margin.
            MIO_put_pointer(node, MMMcopy(*MMMgetPtrAdr(box, i)), i + 1);
            MIO_put_pos(node, i + 1, r + extra, c + pad);
        }
        MMMfree(box);
    } else {
        MIO_put_pointer(node, box, 1);
        MIO_put_pos(node, 1, extra, pad);
    }
    MIO_put_pointer(node, MIO_close_bracket(g, kind), inner + 1);
    MIO_put_pos(node, inner + 1, top, width - closeOffset);
    return node;
}

MMMTheader* MIO_bracket(MMMTheader* box) { return MIO_out_brackets(box, '('); }

MMMTheader* MIO_minus(MMMTheader* box, long context) {
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    // One blank follows the sign in context 1000 or before a box of several lines. A one-line box
    // of width 3 otherwise becomes 4 wide, with its contents at column 1.
    const long s = (context == 1000 || h >= 2) ? 1 : 0;
    MMMTheader* node = MIO_out_make_node(h, w + 1 + s, b, MIO_PRIO_MINUS, 2);
    MIO_put_pointer(node, MIO_out_make_text(1, 1, 0, MIO_PRIO_ATOM, "-"), 0);
    MIO_put_pos(node, 0, b, 0);
    MIO_put_pointer(node, box, 1);
    MIO_put_pos(node, 1, 0, 1 + s);
    return node;
}

MMMTheader* MIO_out_write_line(long n) {
    // The dashes go through the character layer into a capture, so the result is an ordinary
    // captured box that the caller owns.
    MIO_make_NUM_BUFFER(nullptr);
    for (long i = 0; i < n; ++i) MIO_print_char('-');
    return MIO_flush_NUM_BUFFER();
}

// ---------------------------------------------------------------------------
// Capture
// ---------------------------------------------------------------------------
void MIO_make_NUM_BUFFER(MMMTheader*) {
    // There is one capture buffer: starting a capture while another is open discards the contents
    // of the first. Each start needs a matching flush, which also turns capturing off.
    MMMfree(NUM_BUFFER);
    NUM_BUFFER = MIO_out_make_node(1, 0, 0, MIO_PRIO_ATOM, 0);
    MIO_open_line();
    MIOV_PRINT_NUMBER = true;
}

MMMTheader* MIO_flush_NUM_BUFFER() {
    MIOV_PRINT_NUMBER = false;
    MIO_close_line();
    MIO_trim_NUM_BUFFER();
    MIOV_ACT_LEN = 1;
    MMMTheader* node = NUM_BUFFER;
    // The caller now owns the box. Without clearing the pointer, the next capture would release
    // it.
    NUM_BUFFER = nullptr;
    return node;
}

void MIO_make_STRING_BUFFER(MMMTheader* x) {
    // Set before the buffer is opened, so that string form already holds when the first line
    // starts.
    MIOV_STRINGLEN = 0;
    MIOV_PRINT_STRING = true;
    MIO_make_NUM_BUFFER(x);
}

MMMTheader* MIO_flush_STRING_BUFFER() {
    // String form stays on until the last line has been closed and trimmed.
    MMMTheader* node = MIO_flush_NUM_BUFFER();
    MIOV_PRINT_STRING = false;
    return node;
}

// ---------------------------------------------------------------------------
// Block mode and printing
// ---------------------------------------------------------------------------
void MIO_init_BLOCK() {
    // Block mode and the line width change together; MIO_exit_BLOCK must follow to return to the
    // text width.
    MIOV_PRINT_BLOCK = true;
    COLUMNS = MIOV_DYNBUFFER_LEN;
}

void MIO_exit_BLOCK() {
    MIOV_PRINT_BLOCK = false;
    COLUMNS = MEVV_TEXTWIDTH;
}

void MIO_out_print_box(MMMTheader* box, bool left) {
    // The current field never outlives the print, also when an error
    // unwinds through it.
    struct FieldGuard {
        ~FieldGuard() {
            MMMfree(MIOV_FIELD);
            MIOV_FIELD = nullptr;
        }
    } guard;
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    // Set on each print, before the field is made, because its row length comes from COLUMNS. The
    // box itself is not released here.
    COLUMNS = MEVV_TEXTWIDTH;
    MIOV_PRINT_BLOCK = false;
    MIOV_CONTINUATION = 0;
    MIOV_FIELD = MIO_out_make_field(h);
    long column = 0;
    MIO_out_write_in_field(box, 0, &column, b);
    // After a break the remaining text is a later piece: one break leaves 1, and this step makes
    // it 2, so the last line is indented.
    if (MIOV_CONTINUATION != 0) ++MIOV_CONTINUATION;
    // Left alignment is honoured for a box that was never broken; once broken, the continuation
    // rules decide the indentation.
    MIO_out_print_line(h, left && MIOV_CONTINUATION == 0 ? MIO_CENTER_LEFT : MIO_CENTER_NORMAL, b);
}

void MIO_out_write_in_field(MMMTheader* box, long row, long* column, long baseline) {
    if (!mio_is_box(box)) return;
    // This function and MIO_out_node_to_field call each other once per nesting level, so deep
    // trees are stopped before the stack runs out.
    if (MIO_output_stack_low()) MEV_set_error(kErrOutRecursion, "");
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);

    // A newline box ends the field wherever the walk stands. Height -1 closes a possibly continued
    // line in the usual layout; other negative heights print at the left margin. Both reset the
    // continuation count, so what follows starts as an unbroken line.
    if (h < 0) {
        const long rows = mio_current_rows();
        *column = 0;
        if (h == -1) {
            if (MIOV_CONTINUATION != 0) ++MIOV_CONTINUATION;
            MIO_out_print_line(rows, MIO_CENTER_BREAK, baseline);
            MIOV_CONTINUATION = 0;
        } else {
            MIOV_CONTINUATION = 0;
            MIO_out_print_line(rows, MIO_CENTER_LEFT, baseline);
        }
        MIOV_FIELD = MIO_out_make_field(rows);
        return;
    }

    if (mio_is_separator_text(box)) w = 1;
    const long avail = COLUMNS - (MIOV_CONTINUATION > 0 ? kContinueIndent : 0);
    const bool node = mio_is_node(box);
    const bool unbreakable = node && (p & MIO_UNBREAKABLE) != 0;
    const bool compound = node && (p & MIO_COMPOUND) != 0;

    // Texts and unbreakable nodes cannot be opened, so one that exceeds a whole line gets a field
    // of its own.
    if ((!node || unbreakable) && w > avail) {
        mio_write_wide_atom(box, row, column, baseline, w);
        return;
    }
    // With 75 columns the middle is 37. A compound node of width 50 at column 40 ends the line
    // first; one of width 60 at column 20 is opened instead and its children are fitted one by
    // one. Texts and unbreakable nodes break on overflow at either column.
    const bool overflow = *column + w > avail;
    const bool pastMiddle = *column > avail / 2;
    if ((node && overflow && w <= avail && pastMiddle) || (!node && overflow) ||
        (unbreakable && overflow) || (compound && overflow && pastMiddle)) {
        mio_break_field(column, baseline);
        // The lines after a break are narrower: an unbreakable node that no
        // longer fits is still never opened.
        if (unbreakable && w > COLUMNS - kContinueIndent) {
            // With 75 columns, an unbreakable node of width 74 passes the first test, but after
            // the break only 72 remain.
            mio_write_wide_atom(box, row, column, baseline, w);
            return;
        }
    }

    if (node) MIO_out_node_to_field(box, row, column, baseline);
    else MIO_out_text_to_field(box, row, column);
}

void MIO_out_node_to_field(MMMTheader* node, long row, long* column, long baseline) {
    if (!mio_is_node(node)) return;
    const size_t n = mio_children(node);
    // The column is a running offset that a break inside a child resets to 0. If the child at
    // column 10 breaks the line, subtracting 10 leaves -10, and the next child at column 11 lands
    // at 1, directly after it. Children should therefore be stored from left to right.
    for (size_t i = 0; i < n; ++i) {
        long r, c;
        MIO_get_pos(node, i, &r, &c);
        *column += c;
        long adjust = 0;
        if (*column < 0) {
            // A child left of the break point would get a negative column, so it is counted from
            // the right end: -6 becomes 69 with 75 columns. adjust keeps the amount so that it can
            // be taken back after the call.
            adjust = COLUMNS;
            *column += COLUMNS;
        }
        MIO_out_write_in_field(*MMMgetPtrAdr(node, i), row + r, column, baseline);
        *column -= c + adjust;
    }
}

void MIO_out_text_to_field(MMMTheader* text, long row, long* column) {
    if (!mio_is_text(text) || !MIOV_FIELD) return;
    long h, w, b, p;
    MIO_get_param(text, &h, &w, &b, &p);
    if (h <= 0 || w <= 0) return;
    if (mio_is_separator_text(text)) w = 1;
    const long rows = mio_field_rows(MIOV_FIELD);
    const long room = mio_field_stride(MIOV_FIELD) - 1;
    const long col = *column;
    // Text outside the grid is clipped, not reported: a bad column skips the whole text, a bad row
    // skips that row, and the right end is cut at the row's room.
    if (col < 0 || col >= room) return;
    const long copied = w < room - col ? w : room - col;
    // Source rows are stepped by the stored width, since w may have been reduced for a separator.
    const long fullWidth = mio_word(text, 1);
    const char* src = text->getMem() + kWordsBytes;
    for (long k = 0; k < h; ++k) {
        const long r = row + k;
        if (r < 0 || r >= rows) continue;
        std::memcpy(mio_field_row(MIOV_FIELD, r) + col, src + k * fullWidth,
                    static_cast<size_t>(copied));
    }
    if (col + copied > mio_field_used(MIOV_FIELD)) mio_set_word(MIOV_FIELD, 1, col + copied);
}

void MIO_out_print_line(long rows, MIOT_centerTypes type, long baseline) {
    MMMTheader* field = MIOV_FIELD;
    // Detached before any printing, so that the field has one owner and the guard in
    // MIO_out_print_box cannot release it a second time if an error unwinds.
    MIOV_FIELD = nullptr;
    if (!field) return;
    // Released also when printing raises an error.
    struct Release {
        MMMTheader* cell;
        ~Release() { MMMfree(cell); }
    } release{field};

    const long fieldRows = mio_field_rows(field);
    if (rows > fieldRows) rows = fieldRows;
    const long used = mio_field_used(field);
    if (fieldRows == 1 && used == 0) return;

    const long stride = mio_field_stride(field);
    // The line change normally comes before the piece. A newline break of an unbroken line omits
    // it, and one of a continued line gets another at the end.
    if (!(type == MIO_CENTER_BREAK && MIOV_CONTINUATION == 0)) MIO_print_char('\n');

    long indent = 0;
    // Fields wider than the text line start at the margin. An unbroken piece is centred: 25 used
    // columns on a text width of 75 are indented by 25.
    if (stride > MEVV_TEXTWIDTH + 1 || !MIOV_PRETTY_PRINT || type == MIO_CENTER_LEFT) {
        indent = 0;
    } else if (MIOV_CONTINUATION == 0) {
        indent = mio_clamp0((MEVV_TEXTWIDTH - used) / 2);
    } else if (MIOV_CONTINUATION == 1) {
        indent = 0;
    } else {
        // A text of up to full width can follow a break, and indenting it would push it over the
        // line end, so it stays at the margin.
        indent = used > COLUMNS - kContinueIndent ? 0 : kContinueIndent;
    }

    const long cut = used < stride - 1 ? used : stride - 1;
    std::string line;
    for (long r = 0; r < rows; ++r) {
        const char* chars = mio_field_row(field, r);
        // Trailing blanks are dropped, and a row that is entirely blank is not printed at all.
        long n = cut;
        while (n > 0 && chars[n - 1] == ' ') --n;
        if (n == 0) continue;
        line.assign(static_cast<size_t>(indent), ' ');
        line.append(chars, static_cast<size_t>(n));
        // The baseline row ends in '\b' instead of '\n', which sets it apart from the other rows
        // for the character layer.
        line += r == baseline ? '\b' : '\n';
        if (MIOV_PRINT_BLOCK && indent + n <= MEVV_TEXTWIDTH) {
            // A row that fits the line ends there: the character layer must
            // not break it again (a row of a long string already ends in
            // its continuation backslash).
            const auto width = MEVV_TEXTWIDTH;
            // The undo object puts the text width back at the end of this block, also when
            // printing raises an error.
            MBST_undo restore([width] { MEVV_TEXTWIDTH = width; });
            MEVV_TEXTWIDTH = INT32_MAX;  // no break inside the row
            MIO_print_chars(line.data(), line.size());
        } else {
            MIO_print_chars(line.data(), line.size());
        }
    }
    if (type == MIO_CENTER_BREAK && MIOV_CONTINUATION != 0) MIO_print_char('\n');
}

void MIO_print_format_number(const char* format, long n) {
    // The first call measures and the second writes, so the length is not limited by a fixed
    // buffer. The format must hold a single conversion for a long; an empty or failed result
    // prints nothing.
    const int len = std::snprintf(nullptr, 0, format, n);
    if (len <= 0) return;
    std::string text(static_cast<size_t>(len) + 1, '\0');
    std::snprintf(&text[0], text.size(), format, n);
    text.resize(static_cast<size_t>(len));
    MIO_print_string(text.c_str());
}

void MIO_print_format_string(const char* format, const char* s) {
    if (!s) s = "";
    const int len = std::snprintf(nullptr, 0, format, s);
    if (len <= 0) return;
    std::string text(static_cast<size_t>(len) + 1, '\0');
    std::snprintf(&text[0], text.size(), format, s);
    text.resize(static_cast<size_t>(len));
    MIO_print_string(text.c_str());
}

MMMTheader* MIO_print_symbol(MMMTheader* symbol) {
    if (!symbol) return nullptr;
    const std::string text = mio_symbol_text(symbol);
    // In the pretty form the symbol becomes a text box for the caller to place. During a capture
    // it is printed character by character instead, so that it lands in the buffer.
    if (MIOV_PRETTY_PRINT && !MIOV_PRINT_NUMBER)
        return MIO_out_make_text(1, static_cast<long>(text.size()), 0, MIO_PRIO_ATOM, text.c_str());
    // The cast keeps bytes above 127 from turning negative where char is signed.
    for (char c : text) MIO_print_char(static_cast<unsigned char>(c));
    if (text == "; ") MIOV_stmt_newline();
    return nullptr;
}
