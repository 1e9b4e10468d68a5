// Built-ins that steer evaluation or work on any object generically:
// hold, eval, level, val, float, bool, id, null, append, text2expr,
// expr2text, and the mapping family map, select, split and zip.
//
// Each has the form of a built-in function (lang/mev_eval.h): the call,
// its context and flags, and the built-in's own evaluation exec; each
// returns a new reference.
#ifndef KALIX_KERNEL_BUILTINS_MSY_EXPRTOOLS_H
#define KALIX_KERNEL_BUILTINS_MSY_EXPRTOOLS_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// hold(...) (1018): the argument as written; none NULL, several an
// unevaluated _exprseq.
MTRT_builtin MSY_eval_hold;
// eval(...) (1014): the evaluated arguments evaluated once more.
MTRT_builtin MSY_eval_eval;
// level(x), level(x, n) (1024): x evaluated with LEVEL n (no n: unlimited).
MTRT_builtin MSY_eval_level;
// val(x) (1040): identifiers and locals inside x replaced by their values,
// one step.
MTRT_builtin MSY_eval_val;
// float(x), float(x, d) (1015): x as a float, with d digits when given.
MTRT_builtin MSY_eval_float;
// bool(x) (1010): the truth value of x.
MTRT_builtin MSY_eval_bool;
// id(...) (1050): the arguments themselves.
MTRT_builtin MSY_eval_id;
// null() (1028): NULL.
MTRT_builtin MSY_eval_null;
// append(l, x1, ...) (1008): the list l grown by x1, ...
MTRT_builtin MSY_eval_append;
// text2expr(s) (1036): the parsed text, not evaluated.
MTRT_builtin MSY_eval_text2expr;
// expr2text(...) (1048): the linear text of the arguments.
MTRT_builtin MSY_eval_expr2text;
// map(x, f, ...) (1005): f applied to every operand of x.
MTRT_builtin MSY_eval_map;
// select(x, f, ...) (1058) and split(x, f, ...) (1067): the operands of x
// that pass the test f, and x split into the passed, failed and
// undecided parts.
MTRT_builtin MSY_eval_select, MSY_eval_split;
MMMTheader* MSY_select_split(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* exec,
                             bool split);
// The sons from first on of the list or expression x sorted by the test
// call *tmpl (slot operand 1) into nparts new cells of x's kind (parts 0
// TRUE, 1 FALSE, 2 UNKNOWN; with one part only TRUE is kept); the sons
// before first go into every part. name is the built-in's, for messages.
void MSY_select_opds(MMMTheader* x, size_t first, MMMTheader** parts, size_t nparts,
                     MMMTheader** tmpl, int32_t flags, const char* name);
// zip(l1, l2, f), zip(l1, l2, f, d) (1057): f applied to the pairs of
// items of two lists.
MTRT_builtin MSY_eval_zip;

#endif
