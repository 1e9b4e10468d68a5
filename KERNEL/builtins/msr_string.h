// String services of the kernel: character and range indexing of strings,
// for reading and for assignment, and concatenation of counted strings.
#ifndef KALIX_KERNEL_BUILTINS_MSR_STRING_H
#define KALIX_KERNEL_BUILTINS_MSR_STRING_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

// Indexing of the DOM_STRING held by *s. Positions count from 1; a negative
// position counts from the end (-1 is the last character), 0 selects
// nothing. index is a DOM_INT or a range _range(a, b) of two DOM_INT; any
// other index selects nothing.
//
// Reading (t null): the character at the position, or the characters of the
// range (empty when b comes before a). A range that ends past the last
// character raises 1017 "DOM_STRING".
//
// Writing (t a text): a position gets the first character of t (an empty t
// raises 1005 "_assign"); a position past the end pads with blanks. A range
// is replaced by t (inserted before a when b comes before a, padded with
// blanks when a lies past the end; an empty t removes the range). *s is
// replaced copy-on-write by the changed string; the answer is the written
// text.
//
// The answer is a module buffer, valid until the next call. Null when the
// index selects nothing.
const char* MSR_str_chr(MMMTheader** s, MMMTheader* index, const char* t);
// The byte count of the last answer (a range read may hold NUL bytes).
size_t MSR_str_chr_length();

// A new counted string (memory type 18, signature computed) of a's
// characters followed by b's. A sum of the lengths beyond 2147483647
// raises 1020 "String too long" [_concat] before anything is allocated.
// a and b stay the caller's.
MMMTheader* MSR_concat_mmmstring(MMMTheader* a, MMMTheader* b);
// The same with the NUL-terminated text t in place of b; spare is unused.
MMMTheader* MSR_concat_cstring(MMMTheader* a, const char* t, int32_t spare = 0);

#endif
