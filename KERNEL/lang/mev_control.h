// Control statements: if, case, the three for loops, while, repeat, next,
// break, quit, return and statement sequences.
//
// Non-local exits travel through the statement-control status of the
// kernel environment (ZELV_env): next, break, return and quit set it, every
// enclosing sequence and loop stops while it is set, loops and case consume
// the next and break that belong to them. The value of a compound
// statement is the value of the last statement it executed.
#ifndef KALIX_KERNEL_LANG_MEV_CONTROL_H
#define KALIX_KERNEL_LANG_MEV_CONTROL_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// ---------------------------------------------------------------------------
// The statements (built-ins: call, context, flags, executable)
// ---------------------------------------------------------------------------
MTRT_builtin MES_eval_stmtseq, MES_eval_if, MES_eval_case, MES_eval_while, MES_eval_repeat,
    MES_eval_for, MES_eval_for_down, MES_eval_for_in, MES_eval_next, MES_eval_break, MES_eval_quit,
    MES_eval_return;

#endif
