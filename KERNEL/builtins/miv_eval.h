// The interval built-ins.
#ifndef KALIX_KERNEL_BUILTINS_MIV_EVAL_H
#define KALIX_KERNEL_BUILTINS_MIV_EVAL_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// The built-ins interval (407) and hull (400).
MTRT_builtin MIV_eval_interval, MIV_eval_hull;
// The built-in DOM_INTERVAL::set2expr(I, x) (408): TRUE when x lies in I.
MTRT_builtin MIV_eval_set2expr;

// The interval functions' dispatcher (401): the routine of the called
// member applied to the argument's interval; FAIL when it has none, an
// empty set unchanged.
MTRT_builtin MIV_eval_iv;
// The members' routines as the dispatcher calls them.
MMMTheader* MIV_iv_exp(MMMTheader* iv);
MMMTheader* MIV_iv_sin(MMMTheader* iv);
MMMTheader* MIV_iv_sinh(MMMTheader* iv);
MMMTheader* MIV_iv_atan(MMMTheader* iv);

#endif
