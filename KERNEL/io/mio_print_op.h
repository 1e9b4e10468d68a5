// Printers of operator expressions and the printed normal forms of
// arithmetic: sums with their negative terms after " - ", products with the
// numeric coefficient in front and split into numerator and denominator,
// raised exponents, negative exponents as fractions, and the operators
// _not, _negate, _invert, _divide and _subtract.
//
// Operator printers have the form of MIOT_op_out (out/mio_dispatch.h): the
// expression, the operator's function environment (its output built-in
// holds the priority and the print symbol), the context priority and the
// separator printed before the value in the linear form.
#ifndef KALIX_KERNEL_IO_MIO_PRINT_OP_H
#define KALIX_KERNEL_IO_MIO_PRINT_OP_H

#include <cstddef>

#include "out/mio_layout.h"
#include "store/mmm_memory.h"

// ---------------------------------------------------------------------------
// General operators
// ---------------------------------------------------------------------------
// Any binary or n-ary operator; fewer than two operands print as a call.
MMMTheader* MIO_out_stand_op(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
// The operands of e (from operand 1) separated by the symbol (a counted
// string cell), each with the given context; in the pretty form a node of
// the operands (context 20) joined by ", ".
MMMTheader* MIO_out_args_expr(MMMTheader** e, long priority, MMMTheader* symbol);
// Pretty form of a general operator: the operands with the symbol appended
// to each but the last.
MMMTheader* MIO_out_stand_op_pretty(MMMTheader* e, MMMTheader* fenv, long priority,
                                    MMMTheader* symbol);
// A node of the boxes of operands first..last of e, each with the context
// and, when given, the separator appended to each but the last; one empty
// box when there are none.
MMMTheader* MIO_out_evaluate_children(MMMTheader* e, size_t first, long priority,
                                      MMMTheader* separator);

// The output built-in (a DOM_EXEC) of a function environment, or null.
MMMTheader* MIO_output_exec(MMMTheader* fenv);
// The priority an output built-in gives its operator (0 when none).
long MIO_output_priority(MMMTheader* exec);

// ---------------------------------------------------------------------------
// Pretty sums, products, powers
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_plus(MMMTheader** sum, MMMTheader* fenv, long context, MMMTheader* symbol);
MMMTheader* MIO_out_mult(MMMTheader** product, MMMTheader* fenv, long context, MMMTheader* symbol);
MMMTheader* MIO_out_power(MMMTheader** power, MMMTheader* fenv, long context, MMMTheader* symbol);
// A row of factors (a DOM_LIST cell) separated by TimesDot.
MMMTheader* MIO_out_mult_intern(MMMTheader* factors, long priority);

// ---------------------------------------------------------------------------
// Special operators
// ---------------------------------------------------------------------------
MMMTheader* MIO_out_not(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_negate(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_invert(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_divex(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);
MMMTheader* MIO_out_subtract(MMMTheader** e, MMMTheader* fenv, long context, MMMTheader* separator);

// ---------------------------------------------------------------------------
// Normal forms
// ---------------------------------------------------------------------------
// The sum in output order (new reference): the library's _sortsum, or,
// when that answers FAIL or is missing, the first non-negative term moved
// to the front.
MMMTheader* MIO_sort_sum(MMMTheader* sum);
// Whether x prints with a leading minus sign.
bool MIO_is_neg(MMMTheader* x);
// The negation of x for printing (new reference); complex numbers are
// negated only when complexes is set.
MMMTheader* MIO_negate(MMMTheader* x, bool complexes);
// Whether x prints as a denominator, and its inversion (new reference).
bool MIO_is_inverted(MMMTheader* x);
MMMTheader* MIO_invert(MMMTheader* x);
// Whether a product or power is in the normal form the printer expects.
bool MIO_has_normal_form(MMMTheader* x);

// ---------------------------------------------------------------------------
// Joining boxes on their baselines
// ---------------------------------------------------------------------------
// One box of a joined row and the column it starts at.
struct MIOT_piece {
    MMMTheader* box;
    long column;
};
// A node of the pieces placed on a common baseline (each piece's box is
// consumed): height = largest baseline + largest depth, the given width.
MMMTheader* MIO_join_pieces(const MIOT_piece* pieces, size_t n, long width, long priority);
// The boxes side by side on a common baseline (consumed).
MMMTheader* MIO_join_on_baseline(MMMTheader* const* boxes, size_t n, long priority);
// A one-row text box.
MMMTheader* MIO_text_box(const char* text);

#endif
