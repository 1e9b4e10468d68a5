// Differentiation: the built-in diff and its workers.
//
// The kernel knows the sum, product, power and chain rules; every other
// derivative comes from the library: a "diff" entry of a function
// environment, a domain's method, or stdlib::diff for what nobody can
// differentiate. Derivatives of subexpressions are remembered per variable
// for the duration of the outermost diff call.
//
// All workers return new references; their arguments stay the caller's.
#ifndef KALIX_KERNEL_LANG_MDF_DIFF_H
#define KALIX_KERNEL_LANG_MDF_DIFF_H

#include <cstdint>

#include "base/zel_lang_services.h"
#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// Number of diff built-in calls running (0 between calls).
extern int32_t MDFV_depth;
// The remember table of the module: variable -> (expression -> derivative).
// A collector root; holds entries only while a diff call runs.
extern MMMTheader* MDFV_remember;
// The string "diff", the entry under which function environments keep
// their derivative.
extern MMMTheader* MDFV_ASS_DIFF;

// Module start-up: depth 0, an empty remember table and the key string,
// all registered as roots. Also done on the first diff call when start-up
// did not run. Running it again keeps what exists.
void MDF_init();
// Depth 0 and an empty remember table (after an error, and by reset).
void MDF_reset();
// Releases the key string and the table.
void MDF_exit();

// diff(f, x1, ..., xk) (code 2090).
MTRT_builtin MDF_eval_diff;

// The derivative of f with respect to the variable x, evaluated and in
// normal form. env is the executable object of diff; *table the variable's
// remember table, which gains the entry (it may become a new cell).
MMMTheader* MDF_diff(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table);
// Product rule for a _mult call f.
MMMTheader* MDF_productrule(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table);
// A call f whose operator is D(list, g): through partial derivatives.
MMMTheader* MDF_partial(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table);
// Chain rule for a call f of an unknown function.
MMMTheader* MDF_kettenregel(MMMTheader* f, MMMTheader* x, MMMTheader* env, MMMTheader** table);
// The symbolic derivative of f by x: a diff call of f gains x among its
// variables (in the system order, not evaluated); anything else goes to
// stdlib::diff(f, x).
MMMTheader* MDF_new_diff_call(MMMTheader* f, MMMTheader* x);
// True for an identifier, or _index(x, i1, ..., ik) of an identifier with
// DOM_INT indices.
bool MDF_IsIdentOrIndex(MMMTheader* x);

// The calls of this module into the polynomials and the built-ins go
// through ZELV_lang_services (base/zel_lang_services.h).

#endif
