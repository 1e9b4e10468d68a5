// Printers of the expressions that are not infix operators: function calls
// f(a, b), indexing x[i, j], slots d::name, the sequence generator $ in its
// forms, and user-declared prefix and postfix operators.
//
// Every printer has the form of MIOT_op_out (out/mio_dispatch.h). A call is
// the fallback of every expression whose operator has no printer of its own.
#ifndef KALIX_KERNEL_IO_MIO_PRINT_CALL_H
#define KALIX_KERNEL_IO_MIO_PRINT_CALL_H

#include "store/mmm_memory.h"

// Context priorities of the parts of calls.
constexpr long MIO_CONTEXT_CALL_OP = 1700;  // the operator of a call
constexpr long MIO_CONTEXT_INDEXED = 1800;  // an indexed object
constexpr long MIO_CONTEXT_SLOT = 2000;     // the domain operand of a slot
constexpr long MIO_PRIO_SEQ = 300;          // the sequence operators

// Changes the indentation of the statement form by delta while an argument
// list prints. The statement printer installs its own; the default does
// nothing.
extern void (*MIOV_stmt_indent)(long delta);

// e as a function call; fenv is the operator's function environment or
// null.
MMMTheader* MIO_out_stand_sys_func(MMMTheader** e, MMMTheader* fenv, long context,
                                   MMMTheader* separator);
// The argument list of e in parentheses.
MMMTheader* MIO_out_args(MMMTheader** e);
// _index(x, i, ...) as x[i, ...].
MMMTheader* MIO_out_index(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
// The indexed object and its indices in square brackets, or only the
// bracketed indices.
MMMTheader* MIO_out_index_args(MMMTheader* e, bool indices_only);
// slot(d, "name") as d::name when the name is a valid identifier.
MMMTheader* MIO_out_slot(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
// _seqgen, _seqin, _seqstep.
MMMTheader* MIO_out_seqgen(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_seqin(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_seqstep(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
// User operators declared as prefix or postfix.
MMMTheader* MIO_out_prefix_op(MMMTheader** e, MMMTheader* fenv, long context,
                              MMMTheader* separator);
MMMTheader* MIO_out_postfix_op(MMMTheader** e, MMMTheader* fenv, long context,
                               MMMTheader* separator);

// Installs MIO_out_stand_sys_func as the dispatch's printer of calls. Runs
// before MIO_init.
void MIO_print_call_init();

#endif
