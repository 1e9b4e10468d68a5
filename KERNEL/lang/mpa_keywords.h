// The keywords of the language: a perfect hash over 121 slots.
#ifndef KALIX_KERNEL_LANG_MPA_KEYWORDS_H
#define KALIX_KERNEL_LANG_MPA_KEYWORDS_H

#include <cstddef>
#include <cstdint>

// One slot of the keyword table; an empty slot has a null word.
struct MSCT_keyword {
    const char* word;
    int16_t token;
    int16_t priority;
};

constexpr int MSC_KEYWORD_SLOTS = 121;
constexpr int MSC_KEYWORD_COUNT = 62;

// The slot table (MSC_KEYWORD_SLOTS entries), indexed by hash value.
extern const MSCT_keyword* const MSCV_keywords;

// The hash of a text of 1 to 12 characters, or -1 when no keyword can have it.
int MSC_keyword_hash(const char* text, size_t length);
// The keyword slot of a text (not zero-terminated), or null.
const MSCT_keyword* MSC_lookup_keywd(const char* text, size_t length);
// The word of a keyword token, or null.
const char* MSC_get_keywd_name(int token);

#endif
