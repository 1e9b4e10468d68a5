// Two-dimensional layout: boxes of text rows, their joining, and the
// writer that breaks a finished box into fields of the text width and
// prints them row by row.
//
// A box is a cell: a node (memory type 110) whose sons are its children, or
// a text (111) holding its characters. Both start with four signed 32-bit
// words: height, width, baseline row and priority word. A node then holds
// one (row, column) pair per child, the child's top-left corner relative to
// the node's. A text then holds height x width characters row after row and
// a zero byte. A field (112) holds the row count, the used width, and per
// row COLUMNS blanks and a zero byte.
//
// Height 0 is an empty box; a negative height is a line-break box (-1 and
// -2 differ in how the field before it is printed). A missing box (null)
// reads as height 1, width 0, baseline 0, priority word 0.
//
// Building functions return a new reference; joining functions consume
// their box arguments; storing a child hands the caller's reference to the
// node.
#ifndef KALIX_KERNEL_OUT_MIO_LAYOUT_H
#define KALIX_KERNEL_OUT_MIO_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

// Priority word flags are MIO_UNBREAKABLE and MIO_COMPOUND (out/mio_out.h).
// Priority without the two flags.
constexpr long MIO_PRIO_MASK = 0x9fffffffL;
// Priority of a minus sign in front of a box.
constexpr long MIO_PRIO_MINUS = 1050;

// Operator priorities.
constexpr long MIO_PRIO_STMTSEQ = 10;
constexpr long MIO_PRIO_EXPRSEQ = 20;
constexpr long MIO_PRIO_NOT = 300;
constexpr long MIO_PRIO_PLUS = 1000;
constexpr long MIO_PRIO_MULT = 1100;
constexpr long MIO_PRIO_POWER = 1200;

// How a field is printed.
enum MIOT_centerTypes {
    MIO_CENTER_NORMAL = 0,  // leading line feed, centred when the result fits one field
    MIO_CENTER_LEFT = 1,    // no indentation
    MIO_CENTER_BREAK = 2,   // at a forced break: no leading line feed unless already broken
};

// ---------------------------------------------------------------------------
// State (one kernel-wide instance each)
// ---------------------------------------------------------------------------
// Block mode: boxes may grow wider than the text width.
extern bool MIOV_PRINT_BLOCK;
// Capture in string mode (one row per captured line) and the widest line
// captured so far.
extern bool MIOV_PRINT_STRING;
extern long MIOV_STRINGLEN;
// The field being filled by the writer (a cell of memory type 112, or null).
extern MMMTheader* MIOV_FIELD;
// Fields already printed for the current result (0 while it fits one).
extern long MIOV_CONTINUATION;

// Called by MIO_print_symbol after the "; " separator: ends the line and
// indents for the next statement. The default ends the line.
extern void (*MIOV_stmt_newline)();

// ---------------------------------------------------------------------------
// Boxes
// ---------------------------------------------------------------------------
// A node with n empty child slots (positions 0, 0).
MMMTheader* MIO_out_make_node(long height, long width, long baseline, long priority, size_t n);
// A text holding a copy of height x width characters of chars (blanks
// where chars ends early).
MMMTheader* MIO_out_make_text(long height, long width, long baseline, long priority,
                              const char* chars);
// A field of rows x (COLUMNS + 1) bytes, each row blank, used width 0.
MMMTheader* MIO_out_make_field(long rows);

void MIO_get_param(MMMTheader* box, long* height, long* width, long* baseline, long* priority);
// One of the box's dimensions.
inline long MIO_box_height(MMMTheader* box) {
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    return h;
}
inline long MIO_box_width(MMMTheader* box) {
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    return w;
}
inline long MIO_box_baseline(MMMTheader* box) {
    long h, w, b, p;
    MIO_get_param(box, &h, &w, &b, &p);
    return b;
}
void MIO_put_param(MMMTheader* node, long height, long width, long baseline, long priority);
// The priority of a box (a missing box: 1000000) and setting the word.
long MIO_get_priority(MMMTheader* box);
void MIO_put_priority(MMMTheader* box, long priority);
void MIO_get_pos(MMMTheader* node, size_t i, long* row, long* column);
void MIO_put_pos(MMMTheader* node, size_t i, long row, long column);
// Stores child i, taking over the caller's reference (an old child is
// released).
void MIO_put_pointer(MMMTheader* node, MMMTheader* child, size_t i);
inline long MIO_bitmask(long priority) { return priority & MIO_PRIO_MASK; }
bool MIO_is_newline(MMMTheader* box);

// ---------------------------------------------------------------------------
// Joining and decorating (box arguments are consumed)
// ---------------------------------------------------------------------------
// The box followed by the operator text on its baseline row; compound.
// The counted-string form reads a string cell (memory type 18).
MMMTheader* MIO_append_operator(MMMTheader* box, const char* symbol);
MMMTheader* MIO_append_operator(MMMTheader* box, MMMTheader* symbol);
// The box in brackets of kind '(', '[', '{' or '+' (framed).
MMMTheader* MIO_out_brackets(MMMTheader* box, char kind);
MMMTheader* MIO_bracket(MMMTheader* box);
// The bracket glyphs as texts of the given height.
MMMTheader* MIO_open_bracket(long height, char kind);
MMMTheader* MIO_close_bracket(long height, char kind);
// "-" in front of the box, priority 1050; a blank after the sign inside a
// sum (context 1000) or before a box of two or more rows.
MMMTheader* MIO_minus(MMMTheader* box, long context);
// A one-row box of n '-' (a fraction bar), made by capture.
MMMTheader* MIO_out_write_line(long n);

// ---------------------------------------------------------------------------
// Capture of linear output into boxes
// ---------------------------------------------------------------------------
// Number mode: the captured lines form one logical row.
void MIO_make_NUM_BUFFER(MMMTheader* x);
MMMTheader* MIO_flush_NUM_BUFFER();
// String mode: one row per captured line.
void MIO_make_STRING_BUFFER(MMMTheader* x);
MMMTheader* MIO_flush_STRING_BUFFER();

// A string-mode capture for one scope: made at the start, taken with
// take(), dropped when the scope is left by an error.
class MIOT_string_capture {
public:
    MIOT_string_capture() { MIO_make_STRING_BUFFER(nullptr); }
    ~MIOT_string_capture() {
        if (!taken_) MMMfree(MIO_flush_STRING_BUFFER());
    }
    MIOT_string_capture(const MIOT_string_capture&) = delete;
    MIOT_string_capture& operator=(const MIOT_string_capture&) = delete;
    // The captured text (a new box); the capture ends.
    MMMTheader* take() {
        taken_ = true;
        return MIO_flush_STRING_BUFFER();
    }

private:
    bool taken_ = false;
};

// ---------------------------------------------------------------------------
// Block mode and printing
// ---------------------------------------------------------------------------
void MIO_init_BLOCK();
void MIO_exit_BLOCK();
// Prints a finished box: fields of the text width, broken between
// children where needed; left asks for left alignment when the result fits
// one field.
void MIO_out_print_box(MMMTheader* box, bool left);
// Writes a box into the current field at (row, *column), breaking lines as
// needed; *column is the box's left edge (relative to the line it is on).
void MIO_out_write_in_field(MMMTheader* box, long row, long* column, long baseline);
void MIO_out_node_to_field(MMMTheader* node, long row, long* column, long baseline);
void MIO_out_text_to_field(MMMTheader* text, long row, long* column);
// Prints the current field and frees it.
void MIO_out_print_line(long rows, MIOT_centerTypes type, long baseline);

// Formats one number or one string with a printf format and prints it
// through the character layer. The format is the caller's own, never user
// text.
void MIO_print_format_number(const char* format, long n);
void MIO_print_format_string(const char* format, const char* s);
// A separator (counted string cell): in pretty mode outside capture a
// one-row text of it (new reference); otherwise printed, null returned.
MMMTheader* MIO_print_symbol(MMMTheader* symbol);

#endif
