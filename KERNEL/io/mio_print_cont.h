// Printers of the values that are neither expressions nor numbers: lists,
// sets, tables, arrays (with a matrix form for one and two dimensions),
// domains, domain elements, polynomials, built-ins, function and
// procedure environments, and the constants NIL, NULL, FAIL, TRUE, FALSE
// and UNKNOWN.
//
// Each printer takes the value and the context priority of its position.
// In the pretty form it returns a layout box (new reference); in the
// linear form it prints through the character layer and returns null.
// The separator before the value is printed by the dispatch.
#ifndef KALIX_KERNEL_IO_MIO_PRINT_CONT_H
#define KALIX_KERNEL_IO_MIO_PRINT_CONT_H

#include <cstdint>

#include "base/zel_lang_services.h"
#include "store/mmm_memory.h"

// A polynomial prints through ZELV_lang_services.poly_to_expr
// (base/zel_lang_services.h).

// Quick-reference indices read here.
constexpr int MIO_QUICK_NAME = 11;
constexpr int MIO_QUICK_KEY = 13;

// Installs the printers of this module into MIOV_printers; called before
// MIO_init, which registers them.
void MIO_print_cont_init();

// ---------------------------------------------------------------------------
// Printers
// ---------------------------------------------------------------------------
// TRUE, FALSE, "UNKNOWN" for any other boolean; NIL; FAIL; NULL as
// "null()" except at the top-level context 10, where it is nothing.
MMMTheader* MIO_out_cat_bool(MMMTheader* x, long context);
MMMTheader* MIO_out_cat_nil(MMMTheader* x, long context);
MMMTheader* MIO_out_cat_null(MMMTheader* x, long context);
MMMTheader* MIO_out_cat_failed(MMMTheader* x, long context);

// [a, b]; {a, b} in the order of the library's DOM_SET "sort" slot, or in
// the set's own order when there is none or it answers FAIL.
MMMTheader* MIO_out_cat_stat_list(MMMTheader* l, long context);
MMMTheader* MIO_out_cat_set(MMMTheader* s, long context);
// The entries of a list or a set without brackets (context 20 each): the
// row joined by ", " in the pretty form.
MMMTheader* MIO_out_list_intern(MMMTheader* container);

// table(a=1,b=2) in the linear form; one entry per row in the pretty form.
MMMTheader* MIO_out_cat_table(MMMTheader* t, long context);

// array(1..2, (1) = a, (2) = b) in the linear form; a framed matrix for one
// or two dimensions in the pretty form when it fits, else one entry per
// row.
MMMTheader* MIO_out_cat_array(MMMTheader* a, long context);
// "array(" and the index ranges lower[k]..end[k].
void MIO_out_array_head(int32_t d, const int32_t* lower, const int32_t* end);
// The pretty or the linear array form.
MMMTheader* MIO_out_undivided_array(MMMTheader* a, int32_t d, const int32_t* lower,
                                    const int32_t* end);
// The array forms; index is scratch room for d indices.
MMMTheader* MIO_out_undivided_array_pretty(MMMTheader* a, int32_t d, const int32_t* lower,
                                           const int32_t* end, int32_t* index);
MMMTheader* MIO_out_undivided_array_without_pretty(MMMTheader* a, int32_t d, const int32_t* lower,
                                                   const int32_t* end, int32_t* index);
// The matrix of a one- or two-dimensional array in '+' brackets, or null
// when it is wider than TEXTWIDTH - 9.
MMMTheader* MIO_out_undivided_matrix(MMMTheader* a, int32_t d, const int32_t* lower,
                                     const int32_t* end, int32_t* index);

// A domain by its "Name" entry, else its "key" entry.
MMMTheader* MIO_out_cat_dom(MMMTheader* d, long context);
// A domain element through its domain's "print" (or "expr2text") method,
// else as new(D, ...).
MMMTheader* MIO_out_cat_ext(MMMTheader* x, long context);
// Every son of x separated by commas (context 10 linear, 0 pretty); NIL
// sons left out when skip_nil is true.
MMMTheader* MIO_out_all_args(MMMTheader* x, bool skip_nil);
// A polynomial as poly(...) or rpoly(...).
MMMTheader* MIO_out_cat_poly(MMMTheader* p, long context);
// A built-in by its name, else as builtin(...).
MMMTheader* MIO_out_cat_exec(MMMTheader* b, long context);
// A function environment through its own "print" (or "expr2text") entry,
// else by its evaluating built-in.
MMMTheader* MIO_out_cat_func_env(MMMTheader* f, long context);
// DOM_PROC_ENV(<address>).
MMMTheader* MIO_out_cat_proc_env(MMMTheader* e, long context);

#endif
