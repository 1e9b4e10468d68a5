// A cell with one leaf son, both in the 48-byte size class (a number cell
// and its body), allocated and freed as a pair.
//
// Pairs freed together are kept on a short stack instead of the free list
// of their class; the next pair request takes one back whole. A kept pair
// counts as free memory (used-memory figures do not change), its blocks are
// marked free, and a sweep or the release of all pages empties the stack
// (the sweep puts its blocks back on the free list).
#ifndef KALIX_KERNEL_STORE_MMM_PAIRS_H
#define KALIX_KERNEL_STORE_MMM_PAIRS_H

#include "store/mmm_memory.h"

// The block class of both cells of a pair.
constexpr int MMM_PAIR_CLASS = 2;

// A new cell of the given type and data bytes with one son, a new leaf
// cell (no sons) of leafType and leafBytes; both blocks must fall in class
// MMM_PAIR_CLASS. Both counts 1, data not initialised, signatures 0. Null
// when a handler returned (nothing is left allocated). The allocation
// callback, the memory limit and the handlers see the same two requests as
// MMMmalloc(leafType, leafBytes, 0) then MMMpalloc(type, dataBytes, 1).
MMMTheader* MMMalloc_pair(uint16_t type, size_t dataBytes, uint16_t leafType, size_t leafBytes);

// Kept pairs (for tests).
size_t MMMkept_pairs();
// Forgets the kept pairs; their blocks stay marked free for the next sweep
// or page release.
void MMMdrop_pairs();

#endif
