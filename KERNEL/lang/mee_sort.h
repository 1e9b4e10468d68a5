// Sorting: the one in-place sort of a cell's sons, the kernel's comparison
// functions, and the built-ins sort (code 1006) and sysorder (code 1062).
#ifndef KALIX_KERNEL_LANG_MEE_SORT_H
#define KALIX_KERNEL_LANG_MEE_SORT_H

#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// A comparison: true when a must come before b.
typedef bool (*MSYT_less)(MMMTheader* a, MMMTheader* b, void* user);

// Sorts the sons lo to hi - 1 of *cell in place (the caller guarantees that
// the cell is not shared): ascending in the order of less, or with every
// comparison's arguments exchanged for the reverse order. Moves references
// only. The order of equal elements is not kept. Returns 0.
int MSY_sort(MMMTheader** cell, long lo, long hi, bool ascending, MSYT_less less, void* user);

// The system order: MCM_compare_intern(a, b) < 0.
bool MSY_intern_less(MMMTheader* a, MMMTheader* b, void* user);
// The numeric order of two real numbers (special floats included); equal
// values in the system order.
bool MSY_number_less(MMMTheader* a, MMMTheader* b, void* user);

// sort(L), sort(L, f): a sorted copy of the list L, by f (true when its
// first argument comes first) or by the order that fits all elements:
// numeric, string bytes, numeric by first elements, else the system order.
MTRT_builtin MSY_eval_sort;
// sysorder(a, b): TRUE when a comes before b or equals it in the system
// order.
MTRT_builtin MSY_eval_sysorder;

#endif
