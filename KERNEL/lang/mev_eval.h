// The evaluator core: dispatch by category, identifiers, calls of
// built-ins and procedures, argument evaluation, the top-level evaluation
// of a statement and the entry table of function environments.
//
// Every evaluation function takes the value, the context (the operator
// index under which the value is evaluated: a row of the legal-operand
// table, lang/mev_header.h) and the evaluation flags, and returns a new
// reference to its result (the argument stays the caller's). A value that
// evaluates to itself comes back as the same cell with one more reference.
//
// This header also brings the other faces of the evaluator module: the
// built-in prologue and the legal-operand table (mev_header.h), the state
// snapshot and the periodic check (mev_state.h), the preferences record
// (mev_pref.h) and flattening (mev_flatten.h).
#ifndef KALIX_KERNEL_LANG_MEV_EVAL_H
#define KALIX_KERNEL_LANG_MEV_EVAL_H

#include <cstddef>
#include <cstdint>

#include "base/mbs_idents.h"
#include "base/mev_error.h"
#include "lang/mev_flatten.h"
#include "lang/mev_header.h"
#include "lang/mev_pref.h"
#include "lang/mev_state.h"
#include "store/mmm_memory.h"
#include "store/mpe_procenv.h"

// ---------------------------------------------------------------------------
// Function types
// ---------------------------------------------------------------------------
// A built-in function: result = fn(call, context, flags, exec). call is the
// call expression whose operator is the built-in's own name identifier;
// exec is its DOM_EXEC (son 2 the name, son 3 the remember table or NIL).
// The procedure interpreter has the same form with the procedure as last
// argument.
typedef MMMTheader* (*MEVT_builtin_fn)(MMMTheader* call, int32_t context, int32_t flags,
                                       MMMTheader* function);
// An evaluation function of the dispatch table.
typedef MMMTheader* (*MEVT_eval_fn)(MMMTheader* value, int32_t context, int32_t flags);

// ---------------------------------------------------------------------------
// Contexts and flags
// ---------------------------------------------------------------------------
constexpr int32_t MEV_CTX_STMT = 0;      // statement level, no operator
constexpr int32_t MEV_CTX_OPERATOR = 1;  // operator of a call, set and list elements
constexpr int32_t MEV_CTX_ARG = 22;      // argument of a function call
constexpr int32_t MEV_CTX_BOOL = 41;     // call of a "bool" slot

constexpr int32_t MEV_FLAG_NORMALISE = 0x2;   // normalise only, do not compute
constexpr int32_t MEV_FLAG_OP_DONE = 0x40;    // the operator is already evaluated
constexpr int32_t MEV_FLAG_FLAT_ONLY = 0x80;  // arguments only flattened
constexpr int32_t MEV_FLAG_AS_IS = 0x100;     // arguments taken as they stand

// Options of MEV_eval_args.
constexpr int32_t MEV_OPT_STOP_FAIL = 0x200;        // stop at a FAIL argument
constexpr int32_t MEV_OPT_KEEP_FIRST_NULL = 0x800;  // keep a NULL first argument
constexpr int32_t MEV_OPT_KEEP_SOLE_NULL = 0x1000;  // keep a sole NULL argument

// The evaluation counter triggers the periodic check beyond this value.
constexpr uint32_t MEV_INTERRUPT_LIMIT = 199999;
// MAXLEVEL that switches the depth check off.
constexpr int32_t MEV_MAXLEVEL_OFF = 2147483647;

// ---------------------------------------------------------------------------
// Evaluator state
// ---------------------------------------------------------------------------
constexpr int MEV_CAT_COUNT = 50;
extern MEVT_eval_fn MEVV_JumpTab[MEV_CAT_COUNT];

extern uint32_t MEVV_interrupt;                   // evaluation counter
extern int32_t MEVV_ACT_DEPTH;                    // substitution depth in this statement
extern int32_t MEVV_LEVEL;                        // LEVEL, default 100
extern int32_t MEVV_PREV_LEVEL;                   // LEVEL of the caller of a procedure
extern int32_t MEVV_MAXLEVEL;                     // MAXLEVEL, default 100
// MEVV_MAXDEPTH, ZELV_REAL_PROC_DEPTH, MEVV_ACT_ENV, MEVV_ASSIGNED and
// MEVV_EVAL_LAST: store/mpe_procenv.h (output reads them too).
extern int32_t MEVV_calctime;                     // wall-clock start of the interactive statement
extern void (*MEVV_callback)();                   // called by every periodic check, or null
extern MMMTheader* MEVV_INTERPRETER;              // code cell of the procedure interpreter (100)
extern MMMTheader* MEVV_EVAL_EXPR_FUNCTION_NAME;  // the DOM_STRING "operator"

// The kernel's slot names (DOM_STRING roots made by MEV_init).
extern MMMTheader* MEVV_DOMAIN_ASS_EVALUATEFUNCTION;  // "func_call"
extern MMMTheader* MEVV_DOMAIN_ASS_EVALUATE;          // "evaluate"
extern MMMTheader* MEVV_DOMAIN_ASS_MINUS;             // "negate"
extern MMMTheader* MEVV_DOMAIN_ASS_DIV;               // "invert"
extern MMMTheader* MEVV_DOMAIN_ASS_NOT;               // "_not"
extern MMMTheader* MEVV_DOMAIN_ASS_OP;                // "op"
extern MMMTheader* MEVV_DOMAIN_ASS_NOPS;              // "nops"
extern MMMTheader* MEVV_DOMAIN_ASS_SUBSOP;            // "subsop"
extern MMMTheader* MEVV_DOMAIN_ASS_SUBS;              // "subs"
extern MMMTheader* MEVV_DOMAIN_ASS_SUBSEX;            // "subsex"
extern MMMTheader* MEVV_DOMAIN_ASS_TYPE;              // "type"
extern MMMTheader* MEVV_DOMAIN_ASS_DOMTYPE;           // "domtype"
extern MMMTheader* MEVV_DOMAIN_ASS_NAME;              // "Name"
extern MMMTheader* MEVV_DOMAIN_ASS_POSTEVAL;          // "posteval"
extern MMMTheader* MEVV_DOMAIN_ASS_KEY;               // "key"
extern MMMTheader* MEVV_DOMAIN_ASS_SLOT;              // "slot"
extern MMMTheader* MEVV_DOMAIN_ASS_MAKE_SLOT;         // "make_slot"
extern MMMTheader* MEVV_DOMAIN_ASS_CREATE_DOM_ELEM;   // "create_dom_elem"
extern MMMTheader* MEVV_DOMAIN_ASS_INDEX;             // "_index"
extern MMMTheader* MEVV_DOMAIN_ASS_SETINDEX;          // "set_index"
extern MMMTheader* MEVV_DOMAIN_ASS_SETFUNCCALL;       // "set_func_call"
extern MMMTheader* MEVV_DOMAIN_ASS_NEW_EXTELEMENT;    // "new_extelement"
extern MMMTheader* MEVV_DOMAIN_ASS_DOM;               // "dom"
extern MMMTheader* MEVV_DOMAIN_ASS_NEW;               // "new"
extern MMMTheader* MEVV_DOMAIN_ASS_INDETS;            // "indets"
extern MMMTheader* MEVV_DOMAIN_ASS_LESS;              // "_less"
extern MMMTheader* MEVV_DOMAIN_ASS_LEEQUAL;           // "_leequal"
extern MMMTheader* MEVV_ASS_FLOAT;                    // "float"
extern MMMTheader* MEVV_ASS_HULL;                     // "hull"
extern MMMTheader* MEVV_ASS_NOT;                      // "_not"
// Quick-reference index (1 to 16) to the global holding the slot name;
// entry 0 is null.
extern MMMTheader** MEVV_DOMAIN_INDEXARRAY[17];
// The table of all domains by key, MEVV_DOMAIN_ASS_MEM: base/mbs_idents.h.
// Base domain of each category: a record cell of 50 sons, and its sons.
extern MMMTheader* MEEV_base_domains;
extern MMMTheader** MEEV_domain_array;

// ---------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------
// Counts one evaluation (the periodic check runs when the counter passes
// 199999) and dispatches on the category. Null for a DOM_DEBUG mark at
// context 0 and for a statement that yields nothing. A category with no
// evaluation function raises internal error 1103.
MMMTheader* MEV_eval(MMMTheader* value, int32_t context, int32_t flags);
// As MEV_eval; a null result becomes MEVV_EVAL_LAST when MEVV_ASSIGNED is
// set, else NULL.
MMMTheader* MEV_eval_any(MMMTheader* value, int32_t context, int32_t flags);
// True when an evaluation one level below the present one stays under
// LEVEL and MAXLEVEL.
inline bool MEV_deeper_level_open() {
    const int32_t d = MEVV_ACT_DEPTH + 1;
    return d < MEVV_LEVEL && (MEVV_MAXLEVEL == MEV_MAXLEVEL_OFF || d < MEVV_MAXLEVEL);
}
// Raises the recursion error (1010, "See ?MAXLEVEL") once depth has
// reached MAXLEVEL.
inline void MEV_check_level(int32_t depth) {
    if (MEVV_MAXLEVEL != MEV_MAXLEVEL_OFF && depth >= MEVV_MAXLEVEL) MEV_stack_exhausted();
}
// Counts one evaluation (the step inlined by every module that evaluates).
inline void MEV_count() {
    if (++MEVV_interrupt > MEV_INTERRUPT_LIMIT) MEV_interrupt();
}
// One statement at context 0, flags 0; never null. Inside a procedure the
// result also enters the activation's ring of the last three results.
MMMTheader* MEV_execute(MMMTheader* statement);
// Top-level evaluation of one statement under its own catch point; null
// after an error (the caller restores its snapshot and handles the error).
MMMTheader* MEV_main_eval(MMMTheader* statement, bool interactive, bool ignored, bool record);

// The evaluation functions of the dispatch table.
MMMTheader* MEV_eval_ident(MMMTheader* ident, int32_t context, int32_t flags);
MMMTheader* MEV_eval_expr(MMMTheader* call, int32_t context, int32_t flags);
MMMTheader* MEV_eval_debug(MMMTheader* mark, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_apm(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_float(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_interval(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_string(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_bool(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_null(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_nil(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_frame(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_array(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_table(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_func_env(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_proc_env(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_exec(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_poly(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_dom(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_failed(MMMTheader* x, int32_t context, int32_t flags);
MMMTheader* MEV_eval_cat_rpoly(MMMTheader* x, int32_t context, int32_t flags);

// A call of an identifier without a function value: the call with its
// arguments evaluated and operator as son 0.
MMMTheader* MEV_eval_unknown_function(MMMTheader* call, int32_t context, int32_t flags,
                                      MMMTheader* op);
// A call whose evaluated operator is itself an expression.
MMMTheader* MEV_eval_expr_function(MMMTheader* call, int32_t context, int32_t flags,
                                   MMMTheader* op);

// The arguments of a call evaluated (at context 22 with flags), NULLs
// removed, sequences flattened (MGS_flat mode flatten) and, when no
// argument is a domain element, checked against row. New reference, or
// null when options has MEV_OPT_STOP_FAIL and an argument became FAIL
// (*first is then -1). *first: position of the first domain element, 0
// when none.
MMMTheader* MEV_eval_args(MMMTheader* call, int32_t options, int32_t row, int32_t flatten,
                          int32_t flags, int32_t* first);
// The index arguments (from son 2) of an indexed assignment target,
// evaluated at context 1, NULLs removed, flattened.
MMMTheader* MEV_eval_args_index(MMMTheader* call, int32_t ignored, int32_t flatten, int32_t flags);
// Position of the first domain-element argument; -1 when a FAIL argument
// comes first and options has MEV_OPT_STOP_FAIL; 0 when none.
int32_t MEV_first_ext(MMMTheader* call, int32_t options);

// ---------------------------------------------------------------------------
// Entry table of a function environment
// ---------------------------------------------------------------------------
// The value under key in son 2 of fenv, borrowed; null when none.
MMMTheader* MEV_func_env_in(MMMTheader* fenv, MMMTheader* key);
// Makes *fenv and its son 2 private (son 2 becomes a new table when it is
// not a DOM_TABLE) and writes value under key with the table write mode.
void MEV_func_env_insert(MMMTheader** fenv, MMMTheader* key, MMMTheader* value, int32_t mode);

// ---------------------------------------------------------------------------
// Native calls of language functions
// ---------------------------------------------------------------------------
// Evaluates value at context 22 with flags 0 and releases it.
MMMTheader* MFeval(MMMTheader* value);
// Builds function(args...) from the evaluated function and the n argument
// cells (their references taken over) and evaluates it with MFeval.
MMMTheader* MFcall1(MMMTheader* function, size_t n, MMMTheader* const* args);
// The language function named by the text, parsed and evaluated, applied
// to the n arguments (references taken over). New reference.
MMMTheader* MFcall(const char* name, size_t n, ...);
// The tree the parser makes of text (new reference); a syntax error
// unwinds. Before the parser module has started it is internal error 1103.
MMMTheader* MEV_parse_text(const char* text);
// The function the CallBack preference installs into MEVV_callback.
void MEV_callback();

// ---------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------

void MEV_init();
// Installs the evaluator's services of the upward table (eval_once,
// header_func, power_operator, flat); start-up does it once for every
// module.
void MEV_install_services();
void MEV_reset();
void MEV_exit();

#endif
