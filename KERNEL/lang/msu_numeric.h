// Numbers for every indeterminate of a sum of monomials, evaluated like a
// polynomial: each power of a value is computed once and multiplies a whole
// group of terms, exact values are summed over one common denominator.
#ifndef KALIX_KERNEL_LANG_MSU_NUMERIC_H
#define KALIX_KERNEL_LANG_MSU_NUMERIC_H

#include <cstddef>

#include "store/mmm_memory.h"

// The value of e after substituting values[i] for names[i], i = 0 .. count-1
// (the first equation of a name wins), as a new number or interval cell.
// Null, and nothing done, unless e is a sum whose terms are products of a
// number and powers (positive integer exponents) of the names only, and
// the values of the names in e are integers, rationals, finite floats or
// intervals.
MMMTheader* MSU_numeric_subs(MMMTheader* e, MMMTheader* const* names, MMMTheader* const* values,
                             size_t count);

#endif
