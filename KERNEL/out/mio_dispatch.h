// The output dispatch: every value printed passes MIO_out_category, which
// substitutes aliases, bounds the nesting, and chooses between a print
// method of the value's domain, the printer of its category and, for
// expressions, the printer of its operator. In the pretty form a printer
// returns a layout box; in the linear form it prints and returns null.
#ifndef KALIX_KERNEL_OUT_MIO_DISPATCH_H
#define KALIX_KERNEL_OUT_MIO_DISPATCH_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_constructors.h"

// ---------------------------------------------------------------------------
// Printers
// ---------------------------------------------------------------------------
// Printer of a category: (value, context priority) -> box or null.
typedef MMMTheader* (*MIOT_cat_out)(MMMTheader* value, long context);
// Printer of an operator: (&expression, function environment, context
// priority, separator) -> box or null.
typedef MMMTheader* (*MIOT_op_out)(MMMTheader** expression, MMMTheader* function, long context,
                                   MMMTheader* separator);

// Printer of each category; filled by MIO_register_printers.
extern MIOT_cat_out MIOV_JumpTab[MTR_CAT_COUNT];

// The printers of the atoms, containers, statements and calls. Each module
// of printers installs its functions here before the output module starts;
// an empty entry leaves its category to the fallback "/* <category> */".
struct MIOT_printers {
    MIOT_cat_out print_number;          // categories 1 to 4
    MIOT_cat_out print_complex_number;  // 6
    MIOT_cat_out print_interval;        // 8
    MIOT_cat_out out_cat_string;        // 10
    MIOT_cat_out out_cat_bool;          // 11
    MIOT_cat_out out_cat_null;          // 13
    MIOT_cat_out out_cat_nil;           // 14
    MIOT_cat_out out_cat_ident;         // 20
    MIOT_cat_out out_cat_set;           // 21
    MIOT_cat_out out_cat_stat_list;     // 23
    MIOT_cat_out out_cat_array;         // 24
    MIOT_cat_out out_cat_table;         // 25
    MIOT_cat_out out_cat_func_env;      // 27
    MIOT_cat_out out_cat_var;           // 28
    MIOT_cat_out out_cat_proc_env;      // 29
    MIOT_cat_out out_cat_exec;          // 31
    MIOT_cat_out out_cat_debug;         // 32
    MIOT_cat_out out_cat_proc;          // 33
    MIOT_cat_out out_cat_poly;          // 34 and 40
    MIOT_cat_out out_cat_dom;           // 35
    MIOT_cat_out out_cat_ext;           // 36
    MIOT_cat_out out_cat_failed;        // 37
    // A call f(a, b, ...): the printer of expressions whose operator has
    // none of its own. Empty: such expressions print as "/* 26 */".
    MIOT_op_out out_stand_sys_func;
    // Enters the statement form (procedures in pretty mode) and leaves it.
    // Defaults: set and clear MIOV_PRINT_STMT.
    void (*init_stmt)();
    void (*exit_stmt)();
};
extern MIOT_printers MIOV_printers;
extern const MIOT_printers MIOV_no_printers;

// One row of the registration: a category, its printer and the printer's
// code number (0: none).
struct MIOT_printer_row {
    int16_t category;
    MIOT_cat_out MIOT_printers::*printer;
    int32_t code;
};
extern const MIOT_printer_row MIOV_printer_rows[];
extern const size_t MIOV_printer_row_count;

// Fills MIOV_JumpTab from MIOV_printers and registers the code numbers of
// the installed printers.
void MIO_register_printers();

void MIO_init_stmt();
void MIO_exit_stmt();

// ---------------------------------------------------------------------------
// Output modes (the statement and debugger printers set most of them)
// ---------------------------------------------------------------------------
extern bool MIOV_STRING_UNQUOTED;  // strings print without quotes
extern bool MIOV_EXPR2TEXT_MODE;   // a conversion to text is running
extern bool MIOV_DOM_EXT_MODE;     // a domain element's print result is printing
extern bool MIOV_PRINT_STMT;       // the statement form was entered
extern bool MIOV_DEBUG_MODE;       // debugger listing
extern bool MIOV_REALLY_DEBUG;     // debugger listing with position markers
extern long MIOV_NUM_STMTSEQ;      // statement sequences opened
extern long MIOV_LINES;            // lines of the listing
extern long MIOV_KEY;              // file key of the listing
extern uint32_t MIOV_GLOBAL_DBX;   // last position word marked
// Nesting of MIO_out_category.
extern long MIOV_OUT_DEPTH;

// Context priorities.
constexpr long MIO_CONTEXT_TOP = 10;
constexpr long MIO_CONTEXT_STMT = 3000;
// What follows a "/" (linear form): a rational, an imaginary number or a
// power printed as 1/... needs brackets there.
constexpr long MIO_CONTEXT_DIVISOR = 1101;

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------
// The entry for every value: a box in pretty mode (the empty box for a null
// value), null in linear mode. Raises 1302 when the output nests too deep.
MMMTheader* MIO_out_category(MMMTheader** value, long context, MMMTheader* separator);
// The category number as "/* <n> */" (a malformed value): a captured box
// in the pretty form, null in the linear form.
MMMTheader* MIO_out_fallback(int cat);
MMMTheader* MIO_out_node(MMMTheader** value, long context, MMMTheader* separator);
MMMTheader* MIO_out_expr(MMMTheader** expression, long context, MMMTheader* separator);
// Calls a language function on a value under its own catch point (new
// reference); an error gives the identifier `????`, and is passed on in the
// pretty form and in text conversion.
MMMTheader* MIO_call_eval(MMMTheader* function, MMMTheader* value);
// Suspends (1) or resumes (0) the source-level debugger around print
// methods, or cancels every suspension (2).
void MIO_change_global(int mode);
// The debugger mode that MIO_change_global suspends (99: inactive).
extern long MIOV_DEBUGGER_MODE;
// True when the stack left is too small for another level of output.
bool MIO_output_stack_low();
// The pretty form is on: PRETTYPRINT outside a capture.
bool MIO_pretty_mode();
// The empty box (height 0, width 0, priority 1000000).
MMMTheader* MIO_empty_box();

#endif
