// Arrays of the language (DOM_ARRAY): a fixed number of dimensions, each
// with an integer index range, and the elements in one flat list.
//
// A DOM_ARRAY has three sons: the element list (a DOM_LIST in row-major
// order, the last index varying fastest; unset elements are the shared
// NIL), the dimensions (memory type 28: i32 words d, the d lower bounds,
// the d sizes; 8d + 4 bytes) and a hidden name holder as for tables.
// The flat position of (i1, ..., id) is the sum of (ik - lowk) * stridek,
// the last stride 1 and each other the product of the sizes after it.
// Element counts and upper bounds are computed in 64 bits; an array whose
// element count is beyond any list is refused before anything is made.
#ifndef KALIX_KERNEL_STORE_MAR_ARRAY_H
#define KALIX_KERNEL_STORE_MAR_ARRAY_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"

// Sons of a DOM_ARRAY.
constexpr size_t MAR_ELEMENTS = 0;
constexpr size_t MAR_DIMS = 1;
constexpr size_t MAR_HOLDER = 2;

// A new DOM_ARRAY for d dimensions (d >= 0): a dimensions cell whose first
// word is d, its bounds and sizes left to the caller through *dims (which
// points at the dimension count), and a holder without a name. The element
// list is not set and the signature not computed.
MMMTheader* MAR_new_array(int32_t d, int32_t** dims);
// Sets the element list to (product of the sizes) NIL objects and computes
// the signatures. A count beyond any list raises 1005 (detail "array").
void MAR_build_empty_array(MMMTheader* array);
// A DOM_LIST of n references to the shared NIL, signature set.
MMMTheader* MAR_new_nil_list(size_t n);

// The name in the array's holder.
void MAR_set_name(MMMTheader* array, MMMTheader* name);
bool MAR_get_name(MMMTheader* array, MMMTheader** name);

// The element that the index expression (operator, array, d indices)
// addresses: MAR_read_array when it has d + 2 sons, else error 1119.
MMMTheader* MAR_eval_index(MMMTheader* array, MMMTheader* indexExpr);
// As above with error 1005 for a wrong son count. An index that is not a
// DOM_INT yields the index expression itself (new reference); an index out
// of range raises 1005 (detail "array").
MMMTheader* MAR_read_array(MMMTheader* array, MMMTheader* indexExpr);

// Flat-position read (new reference) and write of checked indices. The
// write stores value after making the array (unless isPrivate) and its
// element list private, updates the signatures and returns the old element
// (a reference for the caller).
MMMTheader* MAR_read_help(MMMTheader* array, int32_t d, const int32_t* lows, const int32_t* sizes,
                          const int32_t* indices);
MMMTheader* MAR_insert_help(MMMTheader** array, int32_t d, const int32_t* lows,
                            const int32_t* sizes, const int32_t* indices, MMMTheader* value,
                            bool isPrivate);

// Replaces the element whose d indices are the sons of indexExpr from
// start on. Success: *err 0 and the old element returned. Failure (index
// count, an index that is not a DOM_INT or out of range): *err 1005, the
// array unchanged, value returned with a new reference.
MMMTheader* MAR_replace_array(MMMTheader** array, MMMTheader* indexExpr, MMMTheader* value,
                              bool isPrivate, size_t start, int32_t* err);
// Stores the right side of an equation index = value (for d > 1 the left
// side is an expression with the d indices as operands); 1005 for anything
// else.
void MAR_insert_eqn(MMMTheader** array, MMMTheader* equation);
// Fills the elements from nested lists of exactly the dimension sizes;
// 1005 (detail "array") for anything else. dims points at the dimension
// count of the array's dimensions.
void MAR_check_initial_list(MMMTheader** array, const int32_t* dims, MMMTheader* list);

// A new expression _exprseq(d, low1..high1, ..., lowd..highd).
MMMTheader* MAR_get_status_info(MMMTheader* array);
// Changes the dimensions to spec = _exprseq(d, range1, ..., ranged) when
// the ranges are integer ranges whose sizes multiply to the element count;
// false, with nothing changed, otherwise.
bool MAR_change_array_dim(MMMTheader** array, MMMTheader* spec);

// The built-ins array (code 2000) and assignElements (code 2001).
MTRT_builtin MAR_eval_array, MAR_eval_assign_elems;

// A new association-list node (memory type 34) taking over key, value and
// next; signature set.
MMMTheader* MAS_insert_at_front(MMMTheader* key, MMMTheader* value, MMMTheader* next);

// The built-ins of this module.
extern const MTAT_builtin MARV_builtins[];
extern const size_t MARV_builtin_count;

#endif
