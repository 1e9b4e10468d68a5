// String services of the kernel: character and range indexing of strings,
// for reading and for assignment, and concatenation of counted strings.
#ifndef KALIX_KERNEL_LANG_MSR_STRING_H
#define KALIX_KERNEL_LANG_MSR_STRING_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"
#include "store/mtr_code.h"

// Indexing of the DOM_STRING held by *s. Positions count from 1; a negative
// position counts from the end (-1 is the last character), 0 selects
// nothing. index is a DOM_INT or a range _range(a, b) of two DOM_INT; any
// other index selects nothing.
//
// Reading (t null): the character at the position, or the characters of the
// range (empty when b comes before a). A range that ends past the last
// character raises 1017 "DOM_STRING".
//
// Writing (t a text of tn bytes): a position gets the first character of t
// (an empty t raises 1005 "_assign"); a position past the end pads with
// blanks. A range is replaced by t (inserted before a when b comes before
// a, padded with blanks when a lies past the end; an empty t removes the
// range). *s is replaced copy-on-write by the changed string; the answer is
// the written text.
//
// The answer is a module buffer, valid until the next call. Null when the
// index selects nothing.
const char* MSR_str_chr(MMMTheader** s, MMMTheader* index, const char* t, size_t tn);
// The same with t a NUL-terminated text (or null for reading).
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
// A new DOM_STRING of the two DOM_STRING values x and y joined; anything
// else raises 1005 "_concat".
MMMTheader* MSR_concat_catstring(MMMTheader* x, MMMTheader* y);
// A new DOM_STRING of the first n characters of text.
MMMTheader* MSR_nchar2string(size_t n, const char* text);

// The characters of element k + 1 (k from 0) of the DOM_LIST list and their
// count in *length; null when there is no such element or it is no string.
const char* MSR_get_next_string_from_list(MMMTheader* list, size_t k, int32_t* length);
// 1 and the first zero-based position of needle (m bytes) in text (n
// bytes) in *pos; 0 when it does not occur. An empty needle is found at 0.
int MSR_search_string(const char* text, int32_t n, const char* needle, int32_t m, int32_t* pos);

// Wildcard comparison of a (la bytes) and b (lb bytes): in either text the
// sequence backslash-star matches any run of characters of the other,
// backslash-question none or one; every other character must be equal.
// Non-zero on a match. pos1 and pos2 are unused (-1). Time and memory grow
// with la * lb.
int MSR_strcmp(const char* a, const char* b, int32_t la, int32_t lb, int32_t pos1, int32_t pos2);
// Non-zero when the n bytes of s are wildcard sequences only.
int MSR_empty_string(const char* s, int32_t n);

// ---------------------------------------------------------------------------
// Built-ins: result = fn(call, context, flags, executable object).
// ---------------------------------------------------------------------------
// strmatch(s, p <, Index> <, All> <, ReturnMatches>): regular expression p
// matched against s.
MTRT_builtin MSR_eval_strmatch;
// substring(s, i, n), substring(s, i), substring(s, i..j).
MTRT_builtin MSR_eval_substring;
// stdlib::collapsews(s): every run of white space becomes one blank.
MTRT_builtin MSR_eval_collapsews;
// tbl2text(T): the strings under the keys 1..nops(T) joined.
MTRT_builtin MSR_eval_tbl2text;
// text2list(s, L <, Cyclic>), text2tbl(s, L <, Cyclic>): s cut at the
// separators of L, the pieces and the separators in order.
MTRT_builtin MSR_eval_text2list, MSR_eval_text2tbl;

#endif
