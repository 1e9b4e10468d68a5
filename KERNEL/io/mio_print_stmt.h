// Printers of statements and procedures, in the source form of the
// language: one statement per line, bodies indented by 2.
//
// Statements and procedures print only in the linear form. In the pretty
// form their printers enter the statement form (MIOV_PRINT_STMT) and
// return the empty box; the result is then printed once more linearly
// into a string capture and shown as one unbreakable box of lines.
//
// This module also prints local-variable references and debug markers,
// and writes the listing through which procedures get source positions:
// printed in debug mode (MIOV_DEBUG_MODE) into a temporary source file,
// the body of a procedure without positions is printed in listing mode
// (MIOV_REALLY_DEBUG), which inserts debug markers with the printed line
// numbers into the printed copy.
#ifndef KALIX_KERNEL_IO_MIO_PRINT_STMT_H
#define KALIX_KERNEL_IO_MIO_PRINT_STMT_H

#include "store/mmm_memory.h"

class MCLT_bytestream;

// Indentation of the statement form, in blanks.
extern long MIOV_INDENT;

// Installs the printers of this module into MIOV_printers, the line break
// of the "; " separator and the indentation of argument lists; called
// before MIO_init.
void MIO_print_stmt_init();

// Adds delta to the indentation; with line_break, a line feed, one more
// line counted in MIOV_LINES and the indentation in blanks.
void MIO_print_blanks(long delta, bool line_break);
// Statement prefix: the separator, and "(" when the masked context is
// above 10. Returns 1 when it opened a parenthesis.
int MIO_out_stmt(MMMTheader** e, long context, MMMTheader* separator);

// The statements: (&expression, function environment, context, separator)
// as the output built-ins of the statement operators. A wrong number of
// operands prints the expression as a function call.
MMMTheader* MIO_out_stmtseq(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_assign(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_delete(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_save(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_if(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_case(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_for(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_for_down(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_for_in(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_while(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_repeat(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_next(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_break(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_quit(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);

// Procedures (DOM_PROC), local variables DOM_VAR(depth, index) by name,
// and debug markers (nothing, or "// file:line" in verbose debug mode).
MMMTheader* MIO_out_cat_proc(MMMTheader* p, long context);
MMMTheader* MIO_out_cat_var(MMMTheader* v, long context);
MMMTheader* MIO_out_cat_debug(MMMTheader* m, long context);

// The debugger's listing: prints *x (a private procedure) in debug mode
// into the stream, numbering its lines from *line_count + 1 with the file
// key, inserts the positions into *x, and leaves in *line_count the last
// line written (a blank line follows every listing). The output state is
// restored on every way out.
void MIO_create_debug(MMMTheader** x, MCLT_bytestream* stream, long key, long* line_count);

#endif
