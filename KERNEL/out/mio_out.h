// Output types, their formats and the printing of results.
//
// Everything the kernel prints goes to a named output type ("_res",
// "_err" ...), and every output type has an active format per client:
// "_txt" text, "_nul" nothing, "_tre" the value as an mcode tree, "_con"
// typeset content. MIO_out is the one entry that prints a value on an
// output type in its active format.
#ifndef KALIX_KERNEL_OUT_MIO_OUT_H
#define KALIX_KERNEL_OUT_MIO_OUT_H

#include <cstdarg>
#include <cstdint>

#include "mcode/mt_data.h"
#include "mcode/mt_mcode.h"
#include "mcode/mt_stream.h"
#include "store/mmm_memory.h"

class MCLT_client;
class MIOT_collect;

// ---------------------------------------------------------------------------
// Output types and formats (DOM_STRING cells made by MIO_init, roots)
// ---------------------------------------------------------------------------
// X(name, text) for each output type, in table order.
#define MIO_OUTPUT_TYPES(X)                          \
    X(MIOV_ot_result, "_res")                        \
    X(MIOV_ot_warning, "_wrn")                       \
    X(MIOV_ot_print, "_prt")                         \
    X(MIOV_ot_error, "_err")                         \
    X(MIOV_ot_debug, "_dbg")                         \
    X(MIOV_ot_dbg_err, "_der")                       \
    X(MIOV_ot_dbg_pretty, "_dpr")                    \
    X(MIOV_ot_other, "_oth")                         \
    /* MIO_printf writes "_ERR" to standard error */ \
    X(MIOV_ot_SYSERROR, "_ERR")                      \
    /* "_PRT" is never sent to a client */           \
    X(MIOV_ot_PROTOCOL, "_PRT")
// X(name, text) for each format.
#define MIO_FORMATS(X)            \
    X(MIOV_fn_text, "_txt")       \
    X(MIOV_fn_null, "_nul")       \
    X(MIOV_fn_kalix_lang, "_lan") \
    X(MIOV_fn_mcode_tree, "_tre") \
    X(MIOV_fn_mcode_content, "_con")
#define MIO_DECLARE_CELL(name, text) extern MMMTheader* name;
MIO_OUTPUT_TYPES(MIO_DECLARE_CELL)
MIO_FORMATS(MIO_DECLARE_CELL)

// Output type -> active format, and output type -> DOM_LIST of its valid
// formats (DOM_TABLE cells keyed by the output-type string).
extern MMMTheader* MIOV_act_formats;
extern MMMTheader* MIOV_output_types;

// ---------------------------------------------------------------------------
// Settings and state
// ---------------------------------------------------------------------------
constexpr long MIO_DEFAULT_TEXTWIDTH = 75;
// TEXTWIDTH, PRETTYPRINT, and the width the layout works with.
extern long MEVV_TEXTWIDTH;
extern bool MIOV_PRETTY_PRINT;
extern long COLUMNS;
// Results of statements are not printed (a file is read quietly); the
// file module sets it.
extern bool MFOV_QUIET;

// The alias table of the result being printed (a DOM_TABLE) and its flag.
extern bool MIOV_ALIAS;
extern MMMTheader* MIOV_ALIAS_TABLE;

// Text and number of the last error message.
extern MIOT_collect* MIOV_LAST_ERROR_MESSAGE;
extern long MIOV_LAST_ERROR_NUMBER;

// X(name, text) for the shared counted strings of the operator printers
// (bare strings).
#define MIO_OPERATOR_TEXTS(X) \
    X(MIOV_S_PLUS, " + ")     \
    X(MIOV_S_MINUS, "- ")     \
    X(MIOV_S_MULT, "*")       \
    X(MIOV_S_DIVIDE, "/")     \
    X(MIOV_S_POWER, "^")      \
    X(MIOV_S_EXPRSEQ, ", ")   \
    X(MIOV_S_STMTSEQ, "; ")
// X(name, text) for the domain method names (DOM_STRING).
#define MIO_METHOD_NAMES(X)                   \
    X(MIOV_DOMAIN_ASS_OUTPUT, "print")        \
    X(MIOV_DOMAIN_ASS_EXPR2TEXT, "expr2text") \
    X(MIOV_DOMAIN_ASS_SORT, "sort")
MIO_OPERATOR_TEXTS(MIO_DECLARE_CELL)
MIO_METHOD_NAMES(MIO_DECLARE_CELL)

// The procedure being printed, or null.
extern MMMTheader* MIOV_ACT_PROC;

// Flags of a layout priority word.
constexpr int32_t MIO_UNBREAKABLE = 0x20000000;
constexpr int32_t MIO_COMPOUND = 0x40000000;

// The active client (null: none).
MCLT_client* MIO_act_client();

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------
// Prints value on an output type (a string cell) in its active format;
// newline asks for a final line break in linear text, left for left
// alignment of laid-out lines.
void MIO_out(MMMTheader* value, MMMTheader* type, bool newline, bool left);
// Prints the result of a top-level statement on "_res", in the format
// named (null or empty: the active one); false when an error interrupted it.
bool MIO_print_result(MMMTheader* value, const char* format, bool old_pretty);
// Lays out one item: a box in pretty mode, null after printing otherwise.
MMMTheader* MIO_out_help(MMMTheader** item);
// Formats a message and prints it on an output type whose active format is
// "_txt"; returns the number of characters (0: nothing printed).
int MIO_printf(MMMTheader* type, const char* format, ...) __attribute__((format(printf, 2, 3)));
int MIO_printf1(MMMTheader* type, const char* format, va_list args);

// ---------------------------------------------------------------------------
// Formats
// ---------------------------------------------------------------------------
// Name and encoding of a format; any unknown name is "_nul".
MTformat MIO_get_output_format(const char* name);
MTformat MIO_get_output_format(MMMTheader* name);
// The active format of an output type (new reference) or null.
MMMTheader* MIO_active_format(MMMTheader* type);
// Makes format the active format of type and tells the active client.
void MIO_change_output_format(MMMTheader* type, MMMTheader* format);
void MIO_change_output_format(const char* type, const char* format);
// True when name is one of the valid formats of "_res".
bool MIO_is_valid_result_format(const char* name);
// Offers the client the valid formats of every output type.
void MIO_send_all_output_types(MCLT_client* client);

// ---------------------------------------------------------------------------
// Client contexts: PRETTYPRINT, the text width and the two format tables of
// an inactive client (a cell of memory type 35).
// ---------------------------------------------------------------------------
MMMTheader* MIO_new_client_context();
void MIO_delete_client_context(MMMTheader* context);
// Swaps the context with the global settings; flag has no effect.
void MIO_activate_client_context(MMMTheader* context, bool flag);

// ---------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------
void MIO_init();
void MIO_reset();
// After an error: clears the output modes; newline ends the current line.
void MIO_error_reset(bool newline);
void MIO_exit();

#endif
