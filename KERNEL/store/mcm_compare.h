// Structural equality and the kernel's total order of cells, both defined
// per memory type through tables filled by MCM_init.
//
// The walks over sons run on an explicit work stack, so arbitrarily deep
// trees compare without deep recursion. Only a key look-up that finds
// several keys with the key's signature nests a comparison; that nesting is
// bounded and past the bound raises kernel error 1010.
#ifndef KALIX_KERNEL_STORE_MCM_COMPARE_H
#define KALIX_KERNEL_STORE_MCM_COMPARE_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

// Mask of the category flags that equality compares.
constexpr int16_t MCM_FLAG_MASK = 0x3f8;
// Nesting bound of comparisons started from key look-ups.
constexpr int MCM_MAX_NESTING = 1000;

// Number comparison of two number bodies (memory type 44), installed by
// the number module: the library's equality, and its order (complex
// numbers by real parts, then imaginary parts). Without them bodies compare
// by their bytes.
typedef bool (*MCMTnumber_equal)(MMMTheader* a, MMMTheader* b);
typedef int (*MCMTnumber_compare)(MMMTheader* a, MMMTheader* b);
extern MCMTnumber_equal MCMV_number_equal;
extern MCMTnumber_compare MCMV_number_compare;

// Fills the equality and order tables; runs after MSG_init.
void MCM_init();
void MCM_exit();

// True for the same cell; false when only one is null or when signatures
// or memory types differ; otherwise the equality of the memory type.
bool MCM_equal_intern(MMMTheader* a, MMMTheader* b);
// 0 for the same cell; -1 when only a is null, 1 when only b is null; the
// difference of the memory types; otherwise the order of the memory type.
// Negative: a before b.
int MCM_compare_intern(MMMTheader* a, MMMTheader* b);
// Orders decided by the first steps on two category cells or on the first
// pair of their sons that differ, and inequalities seen in the sons'
// signatures, are found without the full walk. False: always the full walk
// (tests compare the two ways).
extern bool MCMV_shallow_order;
// With true, hidden name holders (memory type 103) compare by their sons;
// with false (the normal state) they are always equal.
void MCM_expose_hidden(bool flag);
// True when ident is a DOM_IDENT whose name string body equals body.
bool MCM_compare_MMMstring_ident(MMMTheader* body, MMMTheader* ident);

#endif
