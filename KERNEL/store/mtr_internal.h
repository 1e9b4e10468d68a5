// Helpers shared by the constructor and code-table files.
#ifndef KALIX_KERNEL_STORE_MTR_INTERNAL_H
#define KALIX_KERNEL_STORE_MTR_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

// MMMpalloc that raises 1300 instead of returning null.
MMMTheader* MTR_alloc(uint16_t type, size_t dataBytes, size_t sons);
// n + extra son slots, raising 1300 when that is beyond any cell.
size_t MTR_plus_sons(size_t n, size_t extra);

#endif
