// A filter over the variables of the root table, shared by the table's
// writer (mmm_memory.cpp) and MMMinsert_root (mmm_gc.cpp): a clear bit
// means the variable is not in the table, so that registering a new root
// need not scan it.
#ifndef KALIX_KERNEL_STORE_MMM_ROOTS_INTERNAL_H
#define KALIX_KERNEL_STORE_MMM_ROOTS_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

constexpr size_t MMM_ROOT_FILTER_BITS = 4096;
extern uint64_t MMMVroot_filter[MMM_ROOT_FILTER_BITS / 64];

inline size_t MMMroot_filter_bit(MMMTheader** variable) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(variable);
    return ((v >> 3) ^ (v >> 15)) & (MMM_ROOT_FILTER_BITS - 1);
}

inline bool MMMroot_maybe_known(MMMTheader** variable) {
    const size_t b = MMMroot_filter_bit(variable);
    return (MMMVroot_filter[b / 64] >> (b % 64)) & 1;
}

#endif
