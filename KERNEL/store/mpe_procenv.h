// Procedure environments: the cell in which one call of a procedure runs.
//
// Environment body (memory type 33, signature = its identity). Data: five
// i32 words: the variable base (son index of variable slot 0), the argument
// base (son index of argument slot 0), a count kept for the evaluator, the
// history count, 0. Sons:
//   0 the procedure, 1 the lexically enclosing environment body (or null),
//   2 the calling environment body, 3-5 the result history (NULL at first),
//   6 saved identifiers (NIL, later a raw-data cell of triples identifier,
//     value, property record), 7.. two slots per identifier of the
//   procedure's save list (saved value, saved property record), then the
//   variable slots (slot 0 procname, slot 1 dom, then the locals), then the
//   argument slots. A null slot is an uninitialised variable.
//
// A local variable DOM_VAR (depth, index) addresses variable slot index of
// the environment reached by following the enclosing link depth times.
#ifndef KALIX_KERNEL_STORE_MPE_PROCENV_H
#define KALIX_KERNEL_STORE_MPE_PROCENV_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "store/mmm_memory.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"

// Sons of an environment body.
constexpr size_t MPE_PROC = 0;
constexpr size_t MPE_OUTER = 1;
constexpr size_t MPE_CALLER = 2;
constexpr size_t MPE_HISTORY = 3;  // three slots
constexpr size_t MPE_SAVED = 6;
constexpr size_t MPE_SAVE_PAIRS = 7;
// Data words of an environment body.
constexpr size_t MPE_W_VAR_BASE = 0;
constexpr size_t MPE_W_ARG_BASE = 1;
constexpr size_t MPE_W_COUNT = 2;
constexpr size_t MPE_W_HISTORY = 3;
constexpr size_t MPE_DATA_BYTES = 20;
// Sons of a DOM_PROC read here.
constexpr size_t MPE_PROC_PARAMS = 1;
constexpr size_t MPE_PROC_LOCALS = 2;
constexpr size_t MPE_PROC_SAVE = 10;
constexpr size_t MPE_PROC_CLOSURE = 11;

inline int32_t MPE_word(const MMMTheader* env, size_t i) {
    int32_t w;
    std::memcpy(&w, env->getMem() + 4 * i, 4);
    return w;
}
inline void MPE_set_word(MMMTheader* env, size_t i, int32_t w) {
    std::memcpy(env->getMem() + 4 * i, &w, 4);
}
// True when x is a well-formed environment body.
bool MPE_is_env(const MMMTheader* x);

// A new environment body for a call of proc: variable base 2b + 7, argument
// base 2b + 9 + c, max(d, e) + 2b + 9 + c sons; data words 3 to 5 are e, 0,
// 0. Sons: proc, outer, caller, the history NULL, saved identifiers NIL,
// variable slots 0 and 1 procname and dom, everything else null. Every
// stored object gains a reference; signature set. Negative counts raise 1103.
MMMTheader* MTR_new_mmm_proc_env(MMMTheader* proc, MMMTheader* procname, MMMTheader* outer,
                                 MMMTheader* caller, MMMTheader* dom, int32_t b, int32_t c,
                                 int32_t d, int32_t e);

// Variable slot i / argument slot i of env, new reference; null for a null
// env or a slot past the end. An uninitialised slot warns and yields NIL.
MMMTheader* MPE_env_get_var(MMMTheader* env, int32_t i);
MMMTheader* MPE_env_get_arg(MMMTheader* env, int32_t i);
// Stores NIL into son slot of env and, when warnings are on, prints warning
// -1000 with the variable's name ("unknown" when it has none). Returns the
// shared NIL, borrowed.
MMMTheader* MPE_env_warn_unitialized_var(MMMTheader* env, size_t slot);
// Switches the uninitialised-variable warnings; returns the previous state.
bool MPE_want_unitialized_var_warnings(bool flag);

// The value of a DOM_VAR relative to env (null: the active environment),
// new reference; an uninitialised slot warns and yields NIL; null when the
// chain or the slot does not exist.
MMMTheader* MPE_var_get_val(MMMTheader* var, MMMTheader* env);
// The same without the warning: the slot's content (null when
// uninitialised) with *missing false, or null with *missing true.
MMMTheader* MPE_var_get_val_nowarn(MMMTheader* var, bool* missing, MMMTheader* env);
// Stores value (new reference) into the variable's slot; returns the
// previous content (the NULL object when uninitialised), or null when the
// chain or slot does not exist.
MMMTheader* MPE_var_replace(MMMTheader* var, MMMTheader* value, MMMTheader* env);

// The value of an identifier or a local variable, new reference. A local
// whose environment is gone raises 1049 (detail "var"); any other object
// 1103. The nowarn form may yield null for an uninitialised local.
MMMTheader* MPE_read_val(MMMTheader* x);
MMMTheader* MPE_read_val_nowarn(MMMTheader* x);
// Assigns value to an identifier (in the current frame) or a local
// variable (1049, detail "_assign", when its slot does not exist).
void MPE_write_val(MMMTheader* x, MMMTheader* value, int32_t mode);

// The identifier of variable index i of a procedure (0 procname, 1 dom,
// then the locals, then the parameters), new reference, or null.
MMMTheader* MPE_var_idx2ident(int32_t i, MMMTheader* proc);
MMMTheader* MPE_var_idx2ident(int32_t i, MMMTheader* params, MMMTheader* locals);

// Saves the value and property record of n identifiers in env.
void MPE_save_idents(MMMTheader* env, MMMTheader* const* idents, size_t n);
// Restores in the current frame the saved identifiers of env: those of the
// save list first, then the saved triples in order.
void MPE_restore_saved(MMMTheader* env);

// The result history of env (new references) and its count; and setting
// them (the new references taken over, the old ones released).
void MPE_env_get_history(MMMTheader* env, MMMTheader** a, MMMTheader** b, MMMTheader** c,
                         int32_t* n);
void MPE_env_restore_history(MMMTheader* env, MMMTheader* a, MMMTheader* b, MMMTheader* c,
                             int32_t n);

// Ends the environment's call and releases the caller's reference. An
// environment nothing else holds is freed at once (true). A shared one
// keeps, with keep true, its procedure, enclosing link and variables for
// the closures that hold it (true); with keep false every slot is cleared
// (false).
bool MPE_free_env(MMMTheader* env, bool keep);

// The built-in copyClosure (code 2100): a procedure with closure or a
// DOM_PROC_ENV copied together with its whole lexical chain.
MTRT_builtin MPE_eval_copyClosure;

// The built-ins of this module.
extern const MTAT_builtin MPEV_builtins[];
extern const size_t MPEV_builtin_count;

// The evaluator's state that output shares: the running activation (its
// environment body, null at top level), the activations running, MAXDEPTH,
// and the last assigned value with its flag.
extern MMMTheader* MEVV_ACT_ENV;
extern int32_t ZELV_REAL_PROC_DEPTH;
extern int32_t MEVV_MAXDEPTH;        // MAXDEPTH, default 500
extern int32_t MEVV_ASSIGNED;        // MEVV_EVAL_LAST holds this statement's value
extern MMMTheader* MEVV_EVAL_LAST;   // last assigned value (a root)

// Services of the evaluator: the identifiers procname, dom and _index.
extern MMMTheader* MPAV_id_procname;
extern MMMTheader* MPAV_id_dom;
extern MMMTheader* ID__index;

#endif
