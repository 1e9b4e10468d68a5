// Conversions between UTF-8, UTF-16 and the locale's 8-bit character set,
// 16-bit counterparts of the C string functions, XML character data writers
// and the message translation hook.
#ifndef KALIX_MUT_UNICODE_H
#define KALIX_MUT_UNICODE_H

#include <cstddef>
#include <iosfwd>
#include <stdexcept>

namespace Mut {

// "incomplete Unicode string": truncated UTF-8 input, or a locale character
// that mblen rejects.
class BadUnicodeString : public std::runtime_error {
public:
    BadUnicodeString();
};

// "buffer too small": the output does not fit into the destination.
class BadBufferLength : public std::runtime_error {
public:
    BadBufferLength();
};

// "current locale is not supported".
class BadLocale : public std::runtime_error {
public:
    BadLocale();
};

// Conversion convention, common to every function below:
//  - len counts input units; a negative len means "up to the terminator", and
//    then the output is terminated too (dst must have room for it);
//  - size is the room in dst in output units; a null dst returns the length;
//  - the result is the number of output units, terminator not counted;
//  - the Length functions count without writing.
// Short output throws BadBufferLength. utf8ToUtf16 and its Length throw
// BadUnicodeString for a UTF-8 sequence cut off by the end of the input;
// UTF-16 input never fails.
long utf8ToUtf16(char const* src, long len, unsigned short* dst, unsigned int size);
long utf8ToUtf16Length(char const* src, long len);
long utf16ToUtf8(unsigned short const* src, long len, char* dst, unsigned int size);
long utf16ToUtf8Length(unsigned short const* src, long len);

// Through the locale codec: what the locale cannot represent is replaced, and
// a cut-off UTF-8 sequence becomes U+FFFD, so these never fail on content.
// utf16ToLoc and locToUtf16 (and their Length) give 0 at once for len 0.
long utf8ToLoc(char const* src, long len, char* dst, unsigned int size);
long utf8ToLocLength(char const* src, long len);
long utf16ToLoc(unsigned short const* src, long len, char* dst, unsigned int size);
long utf16ToLocLength(unsigned short const* src, long len);
long locToUtf8(char const* src, long len, char* dst, unsigned int size);
long locToUtf8Length(char const* src, long len);
long locToUtf16(char const* src, long len, unsigned short* dst, unsigned int size);
long locToUtf16Length(char const* src, long len);

// 16-bit string functions over zero-terminated unsigned short strings.
std::size_t ustrlen(unsigned short const* s);
unsigned short* ustrcpy(unsigned short* d, unsigned short const* s);
unsigned short* ustrncpy(unsigned short* d, unsigned short const* s, std::size_t n);
unsigned short* ustrcat(unsigned short* d, unsigned short const* s);
// 0 when equal, -1 / 1 when a / b is a proper prefix of the other, otherwise
// the difference of the first differing units.
int ustrcmp(unsigned short const* a, unsigned short const* b);
int ustrncmp(unsigned short const* a, unsigned short const* b, std::size_t n);
// The terminator is never found: c = 0 gives null.
unsigned short const* ustrchr(unsigned short const* s, unsigned short c);
unsigned short* ustrchr(unsigned short* s, unsigned short c);
unsigned short const* ustrrchr(unsigned short const* s, unsigned short c);
unsigned short* ustrrchr(unsigned short* s, unsigned short c);
// First position of s whose whole rest equals t (t found only as a tail of s).
unsigned short const* ustrstr(unsigned short const* s, unsigned short const* t);
unsigned short* ustrstr(unsigned short* s, unsigned short const* t);
// malloc copy, null when memory is short.
unsigned short* ustrdup(unsigned short const* s);

// XML character data: the bytes " & ' < > become entities, every other byte is
// written as is. A null text writes nothing.
std::ostream& putCData(std::ostream& os, char const* utf8);
std::ostream& putCData(std::ostream& os, unsigned short const* utf16);
std::ostream& putLocCData(std::ostream& os, char const* loc);

// Translation table: entries {text, context, translation}, sorted by text and
// then by context.
extern char const* const (*gTranslationTable)[3];
extern unsigned int gNumTranslations;

// A text to translate, with its context; both borrowed.
class Translation {
public:
    Translation(char const* text, char const* context = nullptr) : mText(text), mContext(context) {}

    operator char const*() const;
    char const* find_translation(unsigned int lo, unsigned int hi) const;

private:
    char const* mText;
    char const* mContext;
};

}  // namespace Mut

#endif  // KALIX_MUT_UNICODE_H
