/*
 * Tests byte strings for identifier form, rejecting null and empty text, and ruling out bytes
 * above 127 before the locale-dependent character classes are asked.
 */
#include "base/mut_strings.h"

#include <cctype>

bool MUT_is_ident(const char* text) {
    if (!text || !*text) return false;
    const unsigned char first = static_cast<unsigned char>(*text);
    if (first > 127 || !(std::isalpha(first) || first == '_')) return false;
    for (const char* p = text + 1; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c > 127 || !(std::isalnum(c) || c == '_')) return false;
    }
    return true;
}
