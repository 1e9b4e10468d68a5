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
// Services of modules built elsewhere (the truth value of a condition).
// Each default is sound without its module; the module installs its own.
// ---------------------------------------------------------------------------
struct MEST_control_services {
    // MEV_eval_bool: evaluates a condition (context 1, flags 0) and returns
    // its truth value 5 TRUE, 4 UNKNOWN or 3 FALSE; anything else raises
    // 1003 with an empty detail.
    int32_t (*eval_bool)(MMMTheader* condition);
    // MEV_eval_bool1: as eval_bool, but a value that is no truth value is
    // left in *out (new reference) and -1 returned.
    int32_t (*eval_bool1)(MMMTheader* condition, MMMTheader** out);
};
extern MEST_control_services MESV_control_services;
// Defaults: the evaluated condition decides when it is TRUE, FALSE or
// UNKNOWN itself; any other value is no truth value.
extern const MEST_control_services MESV_default_control_services;

// ---------------------------------------------------------------------------
// The statements (built-ins: call, context, flags, executable)
// ---------------------------------------------------------------------------
MMMTheader* MES_eval_stmtseq(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_if(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_case(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_while(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_repeat(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_for(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_for_down(MMMTheader* call, int32_t context, int32_t flags,
                              MMMTheader* fenv);
MMMTheader* MES_eval_for_in(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_next(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_break(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_quit(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);
MMMTheader* MES_eval_return(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* fenv);

#endif
