// Index read and indexed replacement of expression sequences and lists.
#ifndef KALIX_KERNEL_STORE_MUT_SEQ_H
#define KALIX_KERNEL_STORE_MUT_SEQ_H

#include <cstdint>

struct MMMTheader;

// Flag of the replacements: a NIL value removes the element.
constexpr int32_t MUT_DELETE_NIL = 8;

// The operand(s) of a sequence selected by the index call _index(s, i)
// (new reference): an integer (negative from the end, 0 the operator) or a
// range. Error 1023 without exactly one index or for another index, 1022
// out of range.
MMMTheader* MUT_read_exprseq(MMMTheader* sequence, MMMTheader* index);
// Replaces operand i (the one index of the index call) of *sequence by
// value; the NULL object, or NIL with MUT_DELETE_NIL, removes it. Returns
// the old operand with *error 0, or a new reference to value with *error
// 1004 (not one index) or 1017 (no such operand).
MMMTheader* MUT_replace_exprseq(MMMTheader** sequence, MMMTheader* index, MMMTheader* value,
                                int32_t* error, int32_t flags);
// The same for *list; the index is son k of the index object, which must
// have exactly k + 1 sons (the evaluator passes _index(l, i) with k 2, a
// list [i] goes with k 0). A range l..h takes a list value: the entries l
// to h are replaced by its entries (NIL padding before l beyond the end)
// and the value is returned. Errors: 1004 son count, 1005 a range with a
// value that is not a list, 1017 a bad index.
MMMTheader* MUT_replace_list(MMMTheader** list, MMMTheader* index, MMMTheader* value, int32_t k,
                             int32_t* error, int32_t flags);

#endif
