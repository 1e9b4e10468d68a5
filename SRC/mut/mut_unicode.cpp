/*
 * Converts text between UTF-8, UTF-16 and the locale's character set, and builds 16-bit string
 * functions, XML escaping and translated texts around that. UTF-8 and UTF-16 are converted
 * directly by a decoder and an encoder that feed a sink, which either counts or writes. Locale
 * conversions go through the LocaleCodec, with UTF-16 as the middle form. The converters share one
 * convention: a negative length means terminated input and asks for a terminator in the output,
 * the returned count leaves that terminator out, and a null destination only measures.
 */
#include "mut/mut_unicode.h"

#include "mut/mut_flexbuff.h"
#include "mut/mut_locale.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>

namespace Mut {

namespace {

std::string const& badUnicodeText()
{
    static std::string const text("incomplete Unicode string");
    return text;
}

std::string const& badBufferText()
{
    static std::string const text("buffer too small");
    return text;
}

std::string const& badLocaleText()
{
    static std::string const text("current locale is not supported");
    return text;
}

// Built before main so that the texts exist once, shared by every throw.
struct TextsAtStart {
    TextsAtStart()
    {
        badUnicodeText();
        badBufferText();
        badLocaleText();
    }
} const textsAtStart;

// ---------------------------------------------------------------------------
// UTF-8 decoding and UTF-16 encoding. Both walk the input once and hand every
// output unit to a sink, so counting and writing share one routine.

char32_t const kReplacement = 0xFFFD;

// Number of bytes of the sequence starting with lead byte b; 0 for a byte that
// cannot start a sequence (a stray continuation byte, 0xFE, 0xFF).
inline unsigned sequenceLength(unsigned char b)
{
    if (b < 0x80)
        return 1;
    if (b < 0xC0)
        return 0;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    if (b < 0xFC)
        return 5;
    if (b < 0xFE)
        return 6;
    return 0;
}

// Decodes [p, end) into UTF-16 units handed to sink(unit). A sequence cut off
// by the end of the input throws BadUnicodeString when strict, otherwise it
// becomes one replacement character. Continuation bytes are taken as they
// come (only their low six bits count).
template <class Sink>
void decodeUtf8(unsigned char const* p, unsigned char const* end, bool strict, Sink&& sink)
{
    // Indexed by sequence length: the bits of the lead byte that carry data. Entry 0 is a filler,
    // since length 0 is handled before the table is read.
    static unsigned char const leadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    while (p < end) {
        unsigned n = sequenceLength(*p);
        if (n == 0) {
            sink(static_cast<unsigned short>(kReplacement));
            ++p;
            continue;
        }
        // Checked before any byte of the sequence is consumed, so the loop below cannot read past
        // end. Only this case depends on strict; a byte that cannot start a sequence becomes a
        // replacement character in both modes.
        if (static_cast<std::size_t>(end - p) < n) {
            if (strict)
                throw BadUnicodeString();
            sink(static_cast<unsigned short>(kReplacement));
            return;
        }
        uint32_t c = *p++ & leadMask[n];
        for (unsigned i = 1; i < n; ++i)
            c = (c << 6) | (*p++ & 0x3F);
        if (c < 0x10000) {
            sink(static_cast<unsigned short>(c));
        } else if (c <= 0x10FFFF) {
            // Splits the 20 bits left after the subtraction into two surrogates. The bytes F0 9F
            // 98 80 give 0x1F600, which becomes 0xF600 and then the units D83D and DE00.
            c -= 0x10000;
            sink(static_cast<unsigned short>(0xD800 + (c >> 10)));
            sink(static_cast<unsigned short>(0xDC00 + (c & 0x3FF)));
        } else {
            sink(static_cast<unsigned short>(kReplacement));
        }
    }
}

// Encodes [p, end) as UTF-8 bytes handed to sink(byte). A surrogate that is
// not part of a pair is encoded on its own in three bytes.
template <class Sink>
void encodeUtf8(unsigned short const* p, unsigned short const* end, Sink&& sink)
{
    while (p < end) {
        uint32_t c = *p++;
        // Testing p < end keeps a high surrogate at the very end of the input from reading one
        // unit too far. D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the
        // second unit is consumed here as well.
        if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        if (c < 0x80) {
            sink(static_cast<char>(c));
        } else if (c < 0x800) {
            sink(static_cast<char>(0xC0 | (c >> 6)));
            sink(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            sink(static_cast<char>(0xE0 | (c >> 12)));
            sink(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            sink(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            sink(static_cast<char>(0xF0 | (c >> 18)));
            sink(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            sink(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            sink(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

// Sink that writes into dst and throws BadBufferLength when room runs out.
template <class T>
struct BoundedWriter {
    T* dst;
    unsigned int size;
    unsigned int count = 0;

    // The check comes before each store, so dst is never overrun, but units written before the
    // throw stay there. The caller must pass the writer as an lvalue to read count afterwards.
    void operator()(T unit)
    {
        if (count >= size)
            throw BadBufferLength();
        dst[count++] = unit;
    }
};

struct Counter {
    long count = 0;
    template <class T>
    void operator()(T)
    {
        ++count;
    }
};

// A negative len means that src is terminated and is measured here; otherwise len is taken as it
// is and src may contain zeros.
inline std::size_t inputLength(char const* src, long len)
{
    return len < 0 ? std::strlen(src) : static_cast<std::size_t>(len);
}

inline std::size_t inputLength(unsigned short const* src, long len)
{
    return len < 0 ? ustrlen(src) : static_cast<std::size_t>(len);
}

// Adds the terminator for a negative len, or throws when there is no room.
template <class T>
long finish(T* dst, long written, long len, unsigned int size)
{
    if (len < 0) {
        if (static_cast<unsigned long>(written) >= size)
            throw BadBufferLength();
        dst[written] = 0;
    }
    return written;
}

// Copies a finished conversion into dst (terminator for a negative len).
template <class T>
long deliver(T const* data, std::size_t n, long len, T* dst, unsigned int size)
{
    // The full need, terminator included, is checked before copying, so a buffer that is too small
    // is left untouched. The check inside finish can then no longer fail.
    std::size_t const need = n + (len < 0 ? 1 : 0);
    if (need > size)
        throw BadBufferLength();
    if (n)
        std::memcpy(dst, data, n * sizeof(T));
    return finish(dst, static_cast<long>(n), len, size);
}

// The codec measures text in int.
inline int qtLength(std::size_t n)
{
    if (n > static_cast<std::size_t>(INT_MAX))
        throw std::bad_alloc();
    return static_cast<int>(n);
}

// UTF-16 to the locale's bytes.
std::string fromUnicode(unsigned short const* src, std::size_t n)
{
    LocaleCodec const* codec = localeCodec();
    std::string out;
    if (!codec || !codec->fromUnicode(src, qtLength(n), out))
        throw BadLocale();
    return out;
}

// UTF-8 to the locale's character set through a 16-bit intermediate. A cut-off
// sequence becomes a replacement character, so converting and counting agree
// on every input and never fail on content.
std::string utf8ToLocBytes(char const* src, std::size_t n)
{
    auto const* p = reinterpret_cast<unsigned char const*>(src);
    Counter counter;
    decodeUtf8(p, p + n, false, counter);
    int const units = qtLength(static_cast<std::size_t>(counter.count));
    FlexBuff<unsigned short, 256> buf;
    buf.reserve(static_cast<unsigned int>(units));
    BoundedWriter<unsigned short> writer{buf.data, static_cast<unsigned int>(units)};
    decodeUtf8(p, p + n, false, writer);
    return fromUnicode(buf.data, static_cast<std::size_t>(units));
}

std::u16string fromLocal(char const* src, std::size_t n)
{
    LocaleCodec const* codec = localeCodec();
    std::u16string out;
    if (!codec || !codec->toUnicode(src, qtLength(n), out))
        throw BadLocale();
    return out;
}

// The pointer refers to the string's own storage, so s must outlive its use and stay unchanged
// meanwhile; passing a temporary is fine only within the same expression.
inline unsigned short const* unitsOf(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.data());
}

// Writes the bytes of s, the five XML special characters as entities.
void putEscaped(std::ostream& os, char const* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        switch (s[i]) {
        case '"':
            os << "&quot;";
            break;
        case '&':
            os << "&amp;";
            break;
        case '\'':
            os << "&apos;";
            break;
        case '<':
            os << "&lt;";
            break;
        case '>':
            os << "&gt;";
            break;
        default:
            os.put(s[i]);
            break;
        }
    }
}

}  // namespace

BadUnicodeString::BadUnicodeString() : std::runtime_error(badUnicodeText()) {}
BadBufferLength::BadBufferLength() : std::runtime_error(badBufferText()) {}
BadLocale::BadLocale() : std::runtime_error(badLocaleText()) {}

// ---------------------------------------------------------------------------
// UTF-8 <-> UTF-16

long utf8ToUtf16Length(char const* src, long len)
{
    std::size_t const n = inputLength(src, len);
    auto const* p = reinterpret_cast<unsigned char const*>(src);
    Counter counter;
    decodeUtf8(p, p + n, true, counter);
    return counter.count;
}

long utf8ToUtf16(char const* src, long len, unsigned short* dst, unsigned int size)
{
    if (!dst)
        return utf8ToUtf16Length(src, len);
    std::size_t const n = inputLength(src, len);
    auto const* p = reinterpret_cast<unsigned char const*>(src);
    BoundedWriter<unsigned short> writer{dst, size};
    decodeUtf8(p, p + n, true, writer);
    return finish(dst, static_cast<long>(writer.count), len, size);
}

long utf16ToUtf8Length(unsigned short const* src, long len)
{
    std::size_t const n = inputLength(src, len);
    Counter counter;
    encodeUtf8(src, src + n, counter);
    return counter.count;
}

// The size counts bytes. One unit can take up to three of them and a surrogate pair takes four, so
// three bytes per unit always suffice, plus one for the terminator.
long utf16ToUtf8(unsigned short const* src, long len, char* dst, unsigned int size)
{
    if (!dst)
        return utf16ToUtf8Length(src, len);
    std::size_t const n = inputLength(src, len);
    BoundedWriter<char> writer{dst, size};
    encodeUtf8(src, src + n, writer);
    return finish(dst, static_cast<long>(writer.count), len, size);
}

// ---------------------------------------------------------------------------
// Locale conversions through the toolkit's locale codec.

long utf8ToLocLength(char const* src, long len)
{
    std::size_t const n = inputLength(src, len);
    // Empty text is answered before the codec is asked for, so it succeeds even when the locale
    // has none.
    if (n == 0)
        return 0;
    return static_cast<long>(utf8ToLocBytes(src, n).size());
}

long utf8ToLoc(char const* src, long len, char* dst, unsigned int size)
{
    if (!dst)
        return utf8ToLocLength(src, len);
    std::size_t const n = inputLength(src, len);
    // Empty input still goes through deliver: with a negative len the terminator must be written,
    // and a buffer of size 0 throws.
    if (n == 0)
        return deliver<char>(nullptr, 0, len, dst, size);
    std::string const bytes = utf8ToLocBytes(src, n);
    return deliver(bytes.data(), bytes.size(), len, dst, size);
}

long utf16ToLocLength(unsigned short const* src, long len)
{
    // Tests len and not the measured length, unlike utf8ToLocLength. An empty terminated string
    // therefore still goes to the codec and throws BadLocale when there is none.
    if (len == 0)
        return 0;
    std::size_t const n = inputLength(src, len);
    return static_cast<long>(fromUnicode(src, n).size());
}

long utf16ToLoc(unsigned short const* src, long len, char* dst, unsigned int size)
{
    // With len 0 neither src nor dst is touched, so both may be null.
    if (len == 0)
        return 0;
    if (!dst)
        return utf16ToLocLength(src, len);
    std::size_t const n = inputLength(src, len);
    std::string const bytes = fromUnicode(src, n);
    return deliver(bytes.data(), bytes.size(), len, dst, size);
}

long locToUtf8Length(char const* src, long len)
{
    std::size_t const n = inputLength(src, len);
    if (n == 0)
        return 0;
    std::u16string const text = fromLocal(src, n);
    return utf16ToUtf8Length(unitsOf(text), static_cast<long>(text.size()));
}

long locToUtf8(char const* src, long len, char* dst, unsigned int size)
{
    if (!dst)
        return locToUtf8Length(src, len);
    std::size_t const n = inputLength(src, len);
    if (n == 0)
        return deliver<char>(nullptr, 0, len, dst, size);
    std::u16string const text = fromLocal(src, n);
    // The inner call gets an explicit length and so writes no terminator; finish adds it according
    // to the caller's len. Two bytes of output from terminated input thus need a size of 3.
    long const written = utf16ToUtf8(unitsOf(text), static_cast<long>(text.size()), dst, size);
    return finish(dst, written, len, size);
}

long locToUtf16Length(char const* src, long len)
{
    if (len == 0)
        return 0;
    return static_cast<long>(fromLocal(src, inputLength(src, len)).size());
}

long locToUtf16(char const* src, long len, unsigned short* dst, unsigned int size)
{
    if (len == 0)
        return 0;
    if (!dst)
        return locToUtf16Length(src, len);
    std::u16string const text = fromLocal(src, inputLength(src, len));
    return deliver(unitsOf(text), text.size(), len, dst, size);
}

// ---------------------------------------------------------------------------
// 16-bit string functions

std::size_t ustrlen(unsigned short const* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

unsigned short* ustrcpy(unsigned short* d, unsigned short const* s)
{
    std::size_t i = 0;
    // The test uses the unit just copied, so the terminator is copied too. The caller provides
    // room for ustrlen(s) + 1 units.
    do {
        d[i] = s[i];
    } while (s[i++]);
    return d;
}

// Stops after copying the terminator and does not pad the rest. When s has n or more units, d gets
// no terminator: "abc" with n = 2 leaves just "a" and "b".
unsigned short* ustrncpy(unsigned short* d, unsigned short const* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = s[i];
        if (!s[i])
            break;
    }
    return d;
}

unsigned short* ustrcat(unsigned short* d, unsigned short const* s)
{
    ustrcpy(d + ustrlen(d), s);
    return d;
}

// Compares unit values, not code points, so a surrogate such as D83D sorts before FF5E. A string
// that ends first is the smaller one, and reaching both ends together gives 0 before n is used up.
int ustrncmp(unsigned short const* a, unsigned short const* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            if (!a[i])
                return -1;
            if (!b[i])
                return 1;
            return int(a[i]) - int(b[i]);
        }
        if (!a[i])
            return 0;
    }
    return 0;
}

int ustrcmp(unsigned short const* a, unsigned short const* b)
{
    // The largest possible limit never takes effect before a terminator does, so both strings must
    // be terminated.
    return ustrncmp(a, b, SIZE_MAX);
}

unsigned short const* ustrchr(unsigned short const* s, unsigned short c)
{
    // Unlike strchr, a search for the terminator finds nothing.
    if (!c)
        return nullptr;
    for (; *s; ++s)
        if (*s == c)
            return s;
    return nullptr;
}

unsigned short* ustrchr(unsigned short* s, unsigned short c)
{
    // The cast to a const pointer selects the other overload; without it the function would call
    // itself forever.
    return const_cast<unsigned short*>(ustrchr(static_cast<unsigned short const*>(s), c));
}

unsigned short const* ustrrchr(unsigned short const* s, unsigned short c)
{
    if (!c)
        return nullptr;
    unsigned short const* found = nullptr;
    for (; *s; ++s)
        if (*s == c)
            found = s;
    return found;
}

unsigned short* ustrrchr(unsigned short* s, unsigned short c)
{
    return const_cast<unsigned short*>(ustrrchr(static_cast<unsigned short const*>(s), c));
}

unsigned short const* ustrstr(unsigned short const* s, unsigned short const* t)
{
    for (; *s; ++s)
        if (ustrcmp(s, t) == 0)
            return s;
    return nullptr;
}

unsigned short* ustrstr(unsigned short* s, unsigned short const* t)
{
    return const_cast<unsigned short*>(ustrstr(static_cast<unsigned short const*>(s), t));
}

// The copy comes from malloc, so the caller releases it with free. A failed allocation gives null
// instead of an exception.
unsigned short* ustrdup(unsigned short const* s)
{
    std::size_t const n = ustrlen(s) + 1;
    auto* d = static_cast<unsigned short*>(std::malloc(n * sizeof(unsigned short)));
    if (d)
        std::memcpy(d, s, n * sizeof(unsigned short));
    return d;
}

// ---------------------------------------------------------------------------
// XML character data

std::ostream& putCData(std::ostream& os, char const* utf8)
{
    // Bytes are passed on without decoding. Escaping them singly is sound because every byte of a
    // multi-byte sequence is at least 0x80 and cannot equal one of the five special characters.
    if (utf8)
        putEscaped(os, utf8, std::strlen(utf8));
    return os;
}

std::ostream& putCData(std::ostream& os, unsigned short const* utf16)
{
    if (!utf16)
        return os;
    // Holds one character at a time, at most four bytes. The explicit unit count below means no
    // terminator is written.
    char buf[12];
    for (unsigned short const* p = utf16; *p;) {
        // Two units only for a real pair: a high surrogate before anything
        // else stands alone and must not take the next pair's first half.
        long const units =
            (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
        long const n = utf16ToUtf8(p, units, buf, sizeof buf);
        putEscaped(os, buf, static_cast<std::size_t>(n));
        p += units;
    }
    return os;
}

std::ostream& putLocCData(std::ostream& os, char const* loc)
{
    if (!loc)
        return os;
    std::size_t rest = std::strlen(loc);
    std::size_t const maxChar = MB_CUR_MAX;
    unsigned short u16[12];
    char u8[12];
    // Puts mblen back into its initial shift state, which an earlier use may have changed.
    mblen(nullptr, 0);
    for (char const* p = loc; rest;) {
        int const n = mblen(p, rest < maxChar ? rest : maxChar);
        // Characters before the invalid one have already been written to os when this throws.
        if (n < 0)
            throw BadUnicodeString();
        // A length of 0 would leave p and rest unchanged, and the loop would never end.
        if (n == 0)
            break;
        long const units = locToUtf16(p, n, u16, sizeof u16 / sizeof u16[0]);
        long const bytes = utf16ToUtf8(u16, units, u8, sizeof u8);
        putEscaped(os, u8, static_cast<std::size_t>(bytes));
        p += n;
        rest -= static_cast<std::size_t>(n);
    }
    return os;
}

// ---------------------------------------------------------------------------
// Translation

char const* const (*gTranslationTable)[3] = nullptr;
unsigned int gNumTranslations = 0;

Translation::operator char const*() const
{
    if (mText && gNumTranslations > 0 && gTranslationTable) {
        if (char const* found = find_translation(0, gNumTranslations))
            return found;
    }
    // Without a matching row the source text itself is the result, so this is null only when mText
    // is null.
    return mText;
}

char const* Translation::find_translation(unsigned int lo, unsigned int hi) const
{
    if (!mText || !gTranslationTable)
        return nullptr;
    while (lo < hi) {
        unsigned int const mid = lo + (hi - lo) / 2;
        char const* const* entry = gTranslationTable[mid];
        // A negative cmp means the row sorts before the wanted text. Take two rows for "Open", the
        // first without context and the second with "File": a search without context tests row 1,
        // gets 1 and moves down to row 0, which matches. A wanted context that no row has does not
        // fall back to the row without one.
        int cmp = std::strcmp(entry[0], mText);
        if (cmp == 0) {
            bool const entryHasContext = entry[1] && *entry[1];
            if (mContext && *mContext)
                cmp = entryHasContext ? std::strcmp(entry[1], mContext) : -1;
            else
                cmp = entryHasContext ? 1 : 0;
        }
        if (cmp == 0)
            return entry[2];
        // When mid equals lo the range holds a single row, which has just failed to match. Setting
        // lo to mid would then repeat the same step forever.
        if (mid == lo)
            return nullptr;
        if (cmp < 0)
            lo = mid;
        else
            hi = mid;
    }
    return nullptr;
}

}  // namespace Mut
