// Procedures: definition, binding, calls, local variables and the
// built-ins args and _act_proc_env.
#ifndef KALIX_KERNEL_LANG_MEV_PROC_H
#define KALIX_KERNEL_LANG_MEV_PROC_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// Sons of a DOM_PROC.
constexpr size_t MEV_PROC_PARAMS = 1;
constexpr size_t MEV_PROC_LOCALS = 2;
constexpr size_t MEV_PROC_BODY = 3;
constexpr size_t MEV_PROC_REMEMBER = 4;
constexpr size_t MEV_PROC_NAME = 5;
constexpr size_t MEV_PROC_PARAM_TYPES = 6;
constexpr size_t MEV_PROC_RETURN_TYPE = 7;
constexpr size_t MEV_PROC_LOCAL_TYPES = 8;
constexpr size_t MEV_PROC_DEFAULTS = 9;
constexpr size_t MEV_PROC_SAVE = 10;
constexpr size_t MEV_PROC_CLOSURE = 11;
constexpr size_t MEV_PROC_DOM = 12;
constexpr size_t MEV_PROC_SONS = 13;

// Option bits of a procedure's flags word.
constexpr int16_t MEV_PROC_NORMALISED = 0x8;
constexpr int16_t MEV_PROC_NODEBUG = 0x10;
constexpr int16_t MEV_PROC_HOLD = 0x20;
constexpr int16_t MEV_PROC_REMEMBER_OPT = 0x40;
constexpr int16_t MEV_PROC_ARROW = 0x80;
constexpr int16_t MEV_PROC_ESCAPE = 0x100;
constexpr int16_t MEV_PROC_NOEXPOSE = 0x200;
constexpr int16_t MEV_PROC_CLOSED = 0x4000;

// The procedure interpreter (code 100): the call of procedure.
MTRT_builtin MEV_eval_interpreter;
// _procdef (code 103): the definition call made into a DOM_PROC.
MTRT_builtin MEV_eval_procdef;
// Dispatch entries of DOM_PROC (binding) and DOM_VAR (local variables).
MMMTheader* MEV_eval_proc(MMMTheader* procedure, int32_t context, int32_t flags);
MMMTheader* MEV_eval_var(MMMTheader* variable, int32_t context, int32_t flags);
// args (code 106) and _act_proc_env (code 116).
MTRT_builtin MEV_eval_sys_func_args, MEV_eval_act_proc_env;
// _eval_entry(x, d, e) (code 117): x evaluated inside the activation of
// the DOM_PROC_ENV e, with d as its dom.
MTRT_builtin MEV_eval_eval_entry;
// The options of a flags word as a value: NIL, one identifier or a
// sequence (escape, arrow, hold, noDebug, remember, noExpose).
MMMTheader* MEV_options2expr(int32_t flags);

// The duplicate-name warning: procname, dom, the formals, the locals and
// the saved identifiers of a DOM_PROC, each name that is already among
// them reported in one warning output.
void MEV_check_local_formals(MMMTheader* procedure);
// The name of a procedure for messages and traces: the text of its domain's
// "print" slot as an identifier (debugging and profiling off meanwhile),
// else the identifier anonymous. New reference.
MMMTheader* MEV_get_verbose_procname(MMMTheader* procedure);
// Puts that name into son 5 of a DOM_PROC without a name, in place, when
// debugging or profiling is on.
void MEV_maybe_set_procname(MMMTheader* procedure);

// True when less than the reserve is left on the native stack.
bool MEV_proc_stack_low();

// Installs eval_proc and eval_var into the evaluator's services.
void MEV_proc_init();
void MEV_proc_exit();

#endif
