// Finite sets (DOM_SET): a category cell whose only son is an association
// table holding the elements as keys with null values. The set's signature
// is the table's, the sum of the element signatures.
#ifndef KALIX_KERNEL_STORE_MSE_SET_H
#define KALIX_KERNEL_STORE_MSE_SET_H

#include <cstdint>

#include "store/mmm_memory.h"

constexpr int16_t MSE_CAT_SET = 21;   // DOM_SET
constexpr int16_t MSE_CAT_EXPR = 26;  // DOM_EXPR

// A new empty set (empty linear table), signature set.
MMMTheader* MSE_new_set();
// Inserts x into an element table; an expression sequence inserts each of
// its operands instead. Elements already present leave the table as it is.
void MSE_insert_set(MMMTheader** table, MMMTheader* x);
// Inserts x (flattened as above) into the set's own table, takes over the
// reference to x, recomputes the signature and returns the set. The set
// must be private to the caller.
MMMTheader* MSE_insert(MMMTheader* set, MMMTheader* x);
// Union: the larger set (a on a tie) is the base; the other's missing
// elements follow in its iteration order. The base itself when nothing is
// added.
MMMTheader* MSE_union(MMMTheader* a, MMMTheader* b);
// a without the elements of b; a itself when nothing is removed.
MMMTheader* MSE_minus(MMMTheader* a, MMMTheader* b);
// A new set of the elements of the smaller set (b on a tie) present in the
// larger one, in the smaller set's iteration order.
MMMTheader* MSE_intersect(MMMTheader* a, MMMTheader* b);

// Service of the evaluator: the shared identifier _exprseq.
extern MMMTheader* ID__exprseq;

#endif
