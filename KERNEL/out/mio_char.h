// Character and line output: every printed character passes through here.
//
// Direct output counts columns, breaks too long lines with a backslash,
// copies the text to the protocol file and either collects it for the
// active client (when the output stream is the standard output) or writes
// it to the output stream. Capture mode gathers the characters into lines
// of a layout node instead (NUM_BUFFER). MIOT_collect assembles a message
// from texts and values and prints it as one output.
#ifndef KALIX_KERNEL_OUT_MIO_CHAR_H
#define KALIX_KERNEL_OUT_MIO_CHAR_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mcode/mt_stream.h"
#include "store/mmm_memory.h"

class MCLT_bytestream;

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------
// The stream that receives direct output: normally the environment's
// standard-output stream (null is taken as that stream).
extern MCLT_bytestream* MIOV_OUTPUT;
// Collects the characters of one output while MIOV_OUTPUT is the standard
// output; sent or dropped by MIO_send_text_output.
extern MTheapStream MIOV_OUTPUT_TEXT;
// Column of the next character, counted from 1.
extern long MIOV_ACT_LEN;
// Capture mode: characters go into the line buffer instead of the output.
extern bool MIOV_PRINT_NUMBER;
// The capture line buffer: a cell of memory type 102 with capacity + 1
// bytes, and its bytes. Null between lines.
extern MMMTheader* MIOV_DYNBUFFER_SP;
extern char* MIOV_DYNBUFFER;
// Capacity of the line buffer: 512 at first, grown by 512, kept.
extern long MIOV_DYNBUFFER_LEN;
constexpr long MIO_DYNBUFFER_STEP = 512;
// The layout node that receives the captured lines.
extern MMMTheader* NUM_BUFFER;

// Priority of an atom box.
constexpr int32_t MIO_PRIO_ATOM = 1000000;

// ---------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------
// The protocol file: active() is true while it is open and protocol output
// is on; write() appends the bytes and flushes. Defaults: never active.
struct MIOT_protocol {
    bool (*active)();
    void (*write)(const char* text, size_t n);
};
extern MIOT_protocol MIOV_protocol;
extern const MIOT_protocol MIOV_default_protocol;

// Receives the text of one output on the standard output when no client is
// active. The default writes it to the environment's standard-output
// stream; the client layer installs its own.
typedef void (*MIOT_text_sink)(const char* type, const char* text);
extern MIOT_text_sink MIOV_no_client_sink;
void MIO_stdout_sink(const char* type, const char* text);

// Prints a counted string cell (memory type 18) character by character,
// quoted or unquoted after MIOV_STRING_UNQUOTED, doubling '`' when
// backquote is true. Installed by the printers of atoms; the default prints
// the characters as they are (a backspace as a line feed).
typedef void (*MIOT_out_string_fn)(MMMTheader* body, bool backquote);
extern MIOT_out_string_fn MIOV_out_string;
void MIO_out_string(MMMTheader* body, bool backquote);

// ---------------------------------------------------------------------------
// Character layer
// ---------------------------------------------------------------------------
// True when MIOV_OUTPUT is the standard-output stream (or not set).
bool MIO_output_is_stdout();
// Prints one character (tabs, capture, backspace as line feed).
void MIO_print_char(int c);
// Direct output of one character with line breaking at the text width.
void MIO_put_char(int c);
// Appends c to the text-output buffer, or writes it to MIOV_OUTPUT.
void MIO_emit_char(int c);
// MIO_print_char for each character of a zero-terminated text.
void MIO_print_string(const char* text);
// MIO_print_char for each of the n characters of text (NUL bytes too).
void MIO_print_chars(const char* text, size_t n);
// Column 1; in capture mode closes the current line and opens a new one.
void MIO_newline();
// Column 1 and a fresh line buffer of the current capacity.
void MIO_open_line();
// Appends the line buffer to NUM_BUFFER as a one-line text and releases
// the line buffer.
void MIO_close_line();
// Gives back the empty room after the lines of NUM_BUFFER.
void MIO_trim_NUM_BUFFER();
// Ends one output on an output type (a string cell): flushes a file
// stream, or sends (or drops) the collected text.
void MIO_send_text_output(MMMTheader* type);

// ---------------------------------------------------------------------------
// Text conversions
// ---------------------------------------------------------------------------
// The linear text of a value as a new counted string cell (memory type 18).
// An error inside gives "????" when an error was pending before; otherwise
// it reaches the caller once the output state is restored.
MMMTheader* MIO_expr2text(MMMTheader* value);
// The lines of a text box (a string buffer) as one string cell; a line
// ending in a backslash continues on the next. Consumes the box.
MMMTheader* MIO_miostring2mmmstring(MMMTheader* box);
// A DOM_STRING as a text box, one row per line. Consumes the object.
MMMTheader* MIO_catstring2miostring(MMMTheader* string);
// The layout of a collector cell (memory type 109): a node in pretty mode,
// null after printing in linear mode.
MMMTheader* MIO_out_collect(MMMTheader* cell);

// ---------------------------------------------------------------------------
// The collector
// ---------------------------------------------------------------------------
// Longest text added by MIOT_collect::printf; longer texts are cut.
constexpr size_t MIO_FORMAT_LIMIT = 4096;

class MIOT_collect {
public:
    MIOT_collect();
    ~MIOT_collect();
    MIOT_collect(const MIOT_collect&) = delete;
    MIOT_collect& operator=(const MIOT_collect&) = delete;

    // A fresh empty cell.
    void clear();
    // Registers the cell as a collector root (until the collector is
    // destroyed).
    void insert_global();
    // A reference to the value (null: nothing).
    bool add(MMMTheader* value);
    // A counted string cell of the text.
    bool add(const char* text);
    bool newline();
    // Formats at most MIO_FORMAT_LIMIT - 1 characters and adds them;
    // returns the length added.
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int printf1(const char* format, va_list args);
    // Prints the items as one output on an output type (a string cell).
    void print(MMMTheader* type, bool newline);
    void print_left_aligned(MMMTheader* type, bool newline);

    // The cell (borrowed) and the number of items.
    MMMTheader* cell() const { return cell_; }
    size_t count() const { return used_; }

private:
    void append(MMMTheader* item);
    void print_as(MMMTheader* type, bool newline, bool left);

    MMMTheader* cell_;
    size_t used_;
    bool registered_;
};

// The text of a printf format, cut at MIO_FORMAT_LIMIT - 1 characters.
std::string MIO_vformat(const char* format, va_list args);

#endif
