// Growable vectors kept in cells (memory type 35). A pointer vector holds
// its element count in its first data word and the elements (one reference
// each) in its son slots; the son count is its capacity. A record vector
// keeps raw records of a fixed size in its data part: count, record size,
// then the records.
#ifndef KALIX_KERNEL_LANG_MPA_VECTOR_H
#define KALIX_KERNEL_LANG_MPA_VECTOR_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

constexpr size_t MVC_INITIAL_CAPACITY = 8;

// A new empty pointer vector with room for 8 elements.
MMMTheader* MVC_new_point();
// The number of elements (0 for null).
size_t MVC_size(const MMMTheader* vec);
// Appends cell (its reference is taken over), doubling the capacity when
// full; a null vector is created first.
void MVC_point_push_back(MMMTheader** vec, MMMTheader* cell);
// The address of element i, or null when i is not below the count.
MMMTheader** MVC_point_at(MMMTheader** vec, size_t i);
// Removes the last element and gives its reference to the caller (null when
// empty).
MMMTheader* MVC_point_pop_back(MMMTheader** vec);

// A new empty record vector for records of size bytes, room for 8.
MMMTheader* MVC_new_mem(size_t size);
// Appends a copy of the record (size bytes as given at creation).
void MVC_mem_push_back(MMMTheader** vec, const void* record);
// The address of record i, or null when i is not below the count.
void* MVC_mem_at(MMMTheader** vec, size_t i);

#endif
