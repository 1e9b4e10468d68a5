// Operands of objects.
#ifndef KALIX_KERNEL_BUILTINS_MSU_OPERANDS_H
#define KALIX_KERNEL_BUILTINS_MSU_OPERANDS_H

#include <cstdint>

#include "store/mmm_memory.h"

// A new range expression _range(low, low + size - 1) of two DOM_INT
// objects, signature set. An end beyond a DOM_INT raises 1012.
MMMTheader* MSU_build_range(int32_t low, int32_t size);

// Service of the evaluator: the shared identifier _range.
extern MMMTheader* ID__range;

#endif
