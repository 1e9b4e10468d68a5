// Flattening of operand lists: expression sequences among the operands of
// a call are spliced into it, and, when asked, nested calls of the same
// operator too. The module's sort buffer holds the splice records (and is
// the range stack of the normal form's quicksort).
#ifndef KALIX_KERNEL_LANG_MEV_FLATTEN_H
#define KALIX_KERNEL_LANG_MEV_FLATTEN_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

// Mode bits of MGS_flat.
constexpr int32_t MGS_FLAT_SAME_OP = 1;     // nested calls of the same operator (and _exprseq)
constexpr int32_t MGS_FLAT_EXPRSEQ = 2;     // splice _exprseq operands
constexpr int32_t MGS_FLAT_NO_OP = 4;       // every son is an operand (implies 2 only)
constexpr int32_t MGS_FLAT_KEEP_FIRST = 8;  // leave the first operand alone (implies 2 only)

// Splices in place; true when anything was spliced (*cell is then a
// private copy with a new signature).
bool MGS_flat(MMMTheader** cell, int32_t mode);

// The sort buffer: a record cell (a collector root) of 32-bit words.
extern MMMTheader* MGSV_sort_buffer;
extern int32_t* MGSV_sort_data;
extern size_t MGSV_sort_capacity;  // words
extern size_t MGSV_sort_fill;      // words in use
// Pushes one word, doubling the buffer when it becomes full.
void MGS_sort_push(int32_t word);

// Creates the sort buffer (200 words) and registers it as a root; MGS_exit
// releases it.
void MGS_init();
void MGS_exit();

#endif
