// Helpers shared by the source files of the parser module.
#ifndef KALIX_KERNEL_LANG_MPA_INTERNAL_H
#define KALIX_KERNEL_LANG_MPA_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "store/mmm_memory.h"

// The shared character buffer: cleared at the start of a token, filled with
// character codes, then narrowed in place into bytes (zero-terminated).
void mpa_buf_clear();
void mpa_buf_add(int c);
// Drops the last n codes.
void mpa_buf_drop(size_t n);
size_t mpa_buf_size();
// Narrows the collected codes; the text stays valid until the next clear.
const char* mpa_buf_text(size_t* length);
void mpa_buf_release();

// The operator list of the configuration in force (borrowed), or null.
MMMTheader* mpa_user_operators();

// Name of a token code for messages.
const char* mpa_token_name(int code, MMMTheader* cell);

#endif
