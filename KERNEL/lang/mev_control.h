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

// ---------------------------------------------------------------------------
// The statements (built-ins: call, context, flags, executable)
// ---------------------------------------------------------------------------
MMMTheader* MES_eval_stmtseq(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_if(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_case(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_while(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_repeat(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_for(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_for_down(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_for_in(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_next(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_break(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_quit(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_return(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);

#endif
