// Operands of objects.
#ifndef KALIX_KERNEL_LANG_MSU_OPERANDS_H
#define KALIX_KERNEL_LANG_MSU_OPERANDS_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// The ends of a range expression r (operator _range). Another operator
// raises 1005 with name; a multi-word end 1029, an end that is no integer
// 1016 (both with "_range").
void MSU_check_range(MMMTheader* r, int32_t* a, int32_t* b, const char* name);

// The operands of x at position p: a DOM_INT (one operand; 0 is operand 0
// where the kind has one), a range expression (the operands a to b as an
// expression sequence; b < a gives NULL), or the shared NULL (all
// operands). One operand comes as itself, several as an _exprseq, none as
// NULL; a position that does not exist gives FAIL. A library domain
// element asks its domain's "op" method first (context and flags are
// passed on); a domain shows its slots as equations name = value; in
// debug mode a procedure is read without its debug marks. New reference.
MMMTheader* MSU_eval_op_intern(MMMTheader* x, MMMTheader* p, int32_t context, int32_t flags,
                               MMMTheader* fenv);

// The operand count of x (nops): computed from cell sizes and entry counts;
// a library domain element asks its domain's "nops" method first, whose
// answer must be a DOM_INT (else 1001 naming "nops").
int32_t MSU_eval_nops_intern(MMMTheader* x, int32_t context, int32_t flags, MMMTheader* fenv);

// The operands of x along the path L (a DOM_LIST of positions, each a
// DOM_INT or a range; else 1005 naming "op"): each position is applied to
// the result of the one before; after a range of several operands it is
// applied to each of them and the results are spliced into one sequence.
// An empty path gives x. New reference.
MMMTheader* MSU_eval_op_list(MMMTheader* x, MMMTheader* path, int32_t context, int32_t flags,
                             MMMTheader* fenv);

// Built-ins op (605), nops (604), extop (602), extnops (601), type (610),
// domtype (600) and testtype (609).
MTRT_builtin MSU_eval_op, MSU_eval_nops, MSU_eval_extop, MSU_eval_extnops, MSU_eval_type,
    MSU_eval_domtype, MSU_eval_testtype;

// Operand 1 of a polynomial: the polynomial as an expression of its
// indeterminates. Installed by the polynomial module; until then 1035.
extern MMMTheader* (*MSUV_poly_operand)(MMMTheader* p);
// Operand i (0 to 2) of the interval of the one box: 0 the identifier hull
// for a real box, FAIL for a complex one; 1 and 2 the ends of a real box
// (numbers), the real and imaginary part of a complex box (intervals).
// Installed by the interval module; until then 1035.
extern MMMTheader* (*MSUV_box_operand)(MMMTheader* box, int32_t i);

// Service of the evaluator: the shared identifier _range.
extern MMMTheader* ID__range;

#endif
