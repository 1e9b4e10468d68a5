// Composite values and the evaluator's conversions: indexed reads (_index
// and indexval), the evaluation of sets, lists and domain elements, the
// operator not, truth values, float conversion, the application of sums,
// products, powers and compositions of functions, and the call of a
// domain.
#ifndef KALIX_KERNEL_LANG_MEV_INDEX_H
#define KALIX_KERNEL_LANG_MEV_INDEX_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// ---------------------------------------------------------------------------
// Built-ins (the form of MEVT_builtin_fn)
// ---------------------------------------------------------------------------
// _index (code 102) and indexval (code 110): MEV_index with evaluate true
// and false.
MTRT_builtin MEV_eval_index, MEV_eval_index_val;
// The indexed read of _index(x, i1, ..., ik). A found table or array
// element is evaluated like the value of an identifier when evaluate is
// true, and returned as stored otherwise.
MMMTheader* MEV_index(MMMTheader* call, int32_t context, int32_t flags, MMMTheader* function,
                      bool evaluate);
// _not (code 105).
MTRT_builtin MEV_eval_not;
// _op_plusmult (107), _op_power (108), _op_fconcat (109): call(c, e) with
// c the call being applied and e its evaluated operator, both taken as
// they stand: (f + g)(x) is f(x) + g(x), (f^n)(x) is f(x)^n and the
// composition of f and g applied to x is f(g(x)).
MTRT_builtin MEV_eval_op_plusmult, MEV_eval_op_power, MEV_eval_op_fconcat;
// _domainfunccall(d, args...) (code 111): new(args...) of the domain d.
MTRT_builtin MEV_eval_domainfunccall;

// ---------------------------------------------------------------------------
// Evaluation of categories (entries of the dispatch)
// ---------------------------------------------------------------------------
MMMTheader* MEV_eval_set(MMMTheader* set, int32_t context, int32_t flags);
MMMTheader* MEV_eval_stat_list(MMMTheader* list, int32_t context, int32_t flags);
MMMTheader* MEV_eval_ext(MMMTheader* element, int32_t context, int32_t flags);

// ---------------------------------------------------------------------------
// Truth values and floats
// ---------------------------------------------------------------------------
// The truth value of an evaluated value: new reference to a DOM_BOOL, or
// the answer of a "bool" entry of the operator's function environment.
// Undecidable values raise 1003.
MMMTheader* MEV_bool(MMMTheader* value);
// value evaluated once (context 1, flags 0), then MEV_bool: 5 (TRUE), 4
// (UNKNOWN) or 3 (FALSE); a result that is no truth value raises 1003.
int32_t MEV_eval_bool(MMMTheader* value);
// As MEV_eval_bool, but a result that is no truth value is handed to the
// caller in *out and -1 is returned.
int32_t MEV_eval_bool1(MMMTheader* value, MMMTheader** out);
// The value converted to floating point at the current DIGITS (new
// reference); what cannot be converted stays as it is.
MMMTheader* MEV_float(MMMTheader* value);

// Installs the truth value into the logical operators, the control
// statements and the "%if" conditions of the parser. Runs after MEV_init.
void MEV_index_init();
// The truth value of a "%if" condition of the parser: 1 TRUE, 0 FALSE, -1
// neither (MEV_eval_bool1); may raise.
int MEV_parser_bool(MMMTheader* cond);
// Installs the float conversion into the arithmetic (start-up does it once
// for every module).
void MEV_index_install_services();

#endif
