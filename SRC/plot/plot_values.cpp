/*
 * Gives plot values their text and variant forms: it parses and writes colours, fonts and doubles,
 * converts lengths, and escapes text for XML and commands. The parsers return false on bad input;
 * RGBA::parse and readDouble then leave their target alone, while FontStyle::parse has already
 * reset it. The variants keep a colour in their first value word, but fonts and points on the
 * heap, owned through that word and handled by the functions that runtimeClass() lists.
 */
#include "plot/plot_values.h"

#include "dom/mdom_node.h"
#include "mut/mut_flexbuff.h"
#include "mut/mut_unicode.h"
#include "plot/plot_tokens.h"

#include <charconv>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include <sys/mman.h>

namespace PlotDom {

double NaN()
{
    // Uses strtod, as readDouble() does for the word nan, so that both give the same NaN.
    return std::strtod("nan", nullptr);
}

// Filled at run time: a static initialiser in another file may run earlier and find 0 here, where
// NaN() would serve it.
double const kModelNaN = NaN();

// ---------------------------------------------------------------------------
// RGBA

RGBA const RGBA::Black(0xFF000000u);
RGBA const RGBA::White(0xFFFFFFFFu);

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two hex digits: their value; none: dflt; one alone: 256.
unsigned hexNumber(char const*& p, unsigned dflt)
{
    int const hi = hexDigit(*p);
    if (hi < 0)
        return dflt;
    ++p;
    int const lo = hexDigit(*p);
    // 256 fits no byte, so the one range test in parse() catches a half pair and a missing colour
    // alike.
    if (lo < 0)
        return 256;
    ++p;
    return unsigned(hi * 16 + lo);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool RGBA::parse(char const* text)
{
    if (!text)
        return false;
    char const* p = text;
    while (isBlank(*p))
        ++p;
    if (*p == '#')
        ++p;
    if (!*p)
        return false;
    // Red, green and blue must be there, as 256 fails the test below, while a missing alpha means
    // opaque: ff8000 gives 0xFFFF8000, and #ff80 is refused for want of blue.
    unsigned const r = hexNumber(p, 256);
    unsigned const g = hexNumber(p, 256);
    unsigned const b = hexNumber(p, 256);
    unsigned const a = hexNumber(p, 255);
    if (r > 255 || g > 255 || b > 255 || a > 255)
        return false;
    // Set last, so a failed parse keeps the old colour. Alpha comes last in the text but goes to
    // the top byte: #11223344 becomes 0x44112233.
    value = (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    return true;
}

std::ostream& operator<<(std::ostream& os, RGBA c)
{
    char buf[10];
    if (c.alpha() != 255)
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", unsigned(c.red()), unsigned(c.green()),
                      unsigned(c.blue()), unsigned(c.alpha()));
    else
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", unsigned(c.red()), unsigned(c.green()),
                      unsigned(c.blue()));
    return os << buf;
}

// ---------------------------------------------------------------------------
// FontStyle

FontStyle::FontStyle()
    : family("Times"),
      size(11),
      italic(false),
      colour(RGBA::Black),
      bold(false),
      alignment(getToken(id_Left))
{}

FontStyle::FontStyle(Mut::FixedStringBase<char> const& fam, uint32_t sz, bool it, bool bd, RGBA col,
                     Mut::Token align)
    : family(fam),
      size(sz),
      italic(it),
      colour(col),
      bold(bd),
      alignment(align)
{}

FontStyle const& FontStyle::standard()
{
    static FontStyle const s;
    return s;
}

bool FontStyle::operator==(FontStyle const& o) const
{
    if (this == &o)
        return true;
    return family == o.family && size == o.size && italic == o.italic && bold == o.bold &&
           colour == o.colour && alignment == o.alignment;
}

bool FontStyle::operator<(FontStyle const& o) const
{
    if (this == &o)
        return false;
    if (family != o.family)
        return family < o.family;
    if (size != o.size)
        return size < o.size;
    if (italic != o.italic)
        return !italic;
    if (bold != o.bold)
        return !bold;
    if (colour.value != o.colour.value)
        return colour.value < o.colour.value;
    // Orders by the address of the text, not its spelling, so the order can differ between runs;
    // std::less gives a total order even for unrelated pointers.
    return std::less<char const*>()(alignment.text(), o.alignment.text());
}

namespace {

// Control characters, the blank and bytes 128 to 255.
bool isSeparator(char c)
{
    // The cast makes bytes from 128 up negative whether or not plain char is signed. The
    // terminator passes too, so the loops test *p first.
    return static_cast<signed char>(c) <= 32;
}

}  // namespace

bool FontStyle::parse(char const* text)
{
    // Reset before any check, so a failed parse leaves these defaults plus whatever was read up to
    // the fault. Size 0 marks a size not yet seen.
    size = 0;
    italic = bold = false;
    colour = RGBA::Black;
    alignment = getToken(id_Left);
    if (!text)
        return false;
    std::size_t const len = std::strlen(text);
    if (len >= UINT32_MAX)
        return false;
    Mut::FlexBuff<char, 256> buf;
    buf.reserve(unsigned(len + 1));
    char* work = buf.data;
    std::memcpy(work, text, len + 1);

    char* p = work;
    while (*p && isSeparator(*p))
        ++p;
    if (!*p)
        return false;
    char const* fam;
    // A family with blanks has to be quoted, as in 'Courier New' 12; unquoted, it ends at the
    // first separator.
    if (*p == '\'') {
        fam = ++p;
        char* close = std::strchr(p, '\'');
        if (!close)
            return false;
        *close = 0;
        p = close + 1;
    } else {
        fam = p;
        while (*p && !isSeparator(*p))
            ++p;
        if (!*p)
            return false;
        *p++ = 0;
    }
    if (!std::strcmp(fam, "serif"))
        fam = "Serif";
    else if (!std::strcmp(fam, "sans-serif"))
        fam = "Sans Serif";
    else if (!std::strcmp(fam, "monospace"))
        fam = "Monospace";
    family = utf8ToFixedMString(fam);

    // The words after the family may come in any order, and a later one of a kind replaces the
    // earlier: Times Bold 10 12 gives bold at size 12.
    for (;;) {
        while (*p && isSeparator(*p))
            ++p;
        if (!*p)
            return false;
        char* word = p;
        while (*p && !isSeparator(*p))
            ++p;
        // Must be noted before the separator is overwritten; after that, the end of the word and
        // the end of the text look the same.
        bool const last = *p == 0;
        *p = 0;
        if (*word == '#') {
            RGBA c;
            if (!c.parse(word))
                return false;
            colour = c;
        } else if (*word >= '0' && *word <= '9') {
            long n = 0;
            if (std::sscanf(word, "%ld", &n) != 1 || n < 1 ||
                static_cast<unsigned long>(n) > UINT32_MAX)
                return false;
            size = uint32_t(n);
        } else if (!std::strcmp(word, "Bold")) {
            bold = true;
        } else if (!std::strcmp(word, "Italic")) {
            italic = true;
        } else {
            Mut::Token const t = Mut::Token::find(word);
            if (t.isNull() ||
                (t != getToken(id_Left) && t != getToken(id_Center) && t != getToken(id_Right)))
                return false;
            alignment = t;
        }
        if (last)
            break;
        ++p;
    }
    return size != 0;
}

std::ostream& operator<<(std::ostream& os, FontStyle const& f)
{
    // Quoted so that parse() takes a family such as Sans Serif back as one name.
    os << '\'';
    putCData(os, f.family);
    os << "' " << f.size;
    if (f.italic)
        os << " Italic";
    if (f.bold)
        os << " Bold";
    return os << ' ' << f.colour << ' ' << f.alignment.text();
}

// ---------------------------------------------------------------------------
// Variant kinds

namespace {

template <class T>
void heapDestroy(Mut::VariantWord* v)
{
    // The variant owns the object behind v[0]; T has to be the type its constructor allocated,
    // since the cast checks nothing.
    delete reinterpret_cast<T*>(v[0]);
    v[0] = 0;
}

template <class T>
void heapCopy(Mut::VariantWord* dst, Mut::VariantWord const* src)
{
    // A new object for each copy: two variants with one pointer would both delete it.
    dst[0] = reinterpret_cast<Mut::VariantWord>(new T(*reinterpret_cast<T const*>(src[0])));
    dst[1] = 0;
}

template <class T>
T const& heapVal(Mut::VariantWord const* v)
{
    return *reinterpret_cast<T const*>(v[0]);
}

bool fontEqual(Mut::VariantWord const* a, Mut::VariantWord const* b)
{
    return a[0] == b[0] || heapVal<FontStyle>(a) == heapVal<FontStyle>(b);
}

bool fontLess(Mut::VariantWord const* a, Mut::VariantWord const* b)
{
    return a[0] != b[0] && heapVal<FontStyle>(a) < heapVal<FontStyle>(b);
}

bool p2Equal(Mut::VariantWord const* a, Mut::VariantWord const* b)
{
    // Settles a comparison with itself, even with a NaN coordinate, for which == below would be
    // false.
    if (a[0] == b[0])
        return true;
    P2 const& p = heapVal<P2>(a);
    P2 const& q = heapVal<P2>(b);
    return p.x == q.x && p.y == q.y;
}

bool p2Less(Mut::VariantWord const* a, Mut::VariantWord const* b)
{
    P2 const& p = heapVal<P2>(a);
    P2 const& q = heapVal<P2>(b);
    // x decides and y breaks ties: {1,5} comes before {1,6} and before {2,0}.
    return p.x < q.x || (p.x == q.x && p.y < q.y);
}

bool p3Equal(Mut::VariantWord const* a, Mut::VariantWord const* b)
{
    if (a[0] == b[0])
        return true;
    P3 const& p = heapVal<P3>(a);
    P3 const& q = heapVal<P3>(b);
    return p.x == q.x && p.y == q.y && p.z == q.z;
}

bool p3Less(Mut::VariantWord const* a, Mut::VariantWord const* b)
{
    P3 const& p = heapVal<P3>(a);
    P3 const& q = heapVal<P3>(b);
    if (p.x != q.x)
        return p.x < q.x;
    if (p.y != q.y)
        return p.y < q.y;
    return p.z < q.z;
}

}  // namespace

RGBAVariant::RGBAVariant(RGBA c) : Variant(runtimeClass())
{
    mValue[0] = c.value;
    mValue[1] = 0;
}

Mut::VariantClass const* RGBAVariant::runtimeClass()
{
    // No functions are needed: the colour sits in the word itself, with no heap object to delete,
    // clone or look into.
    static Mut::VariantClass const record = {nullptr, nullptr, nullptr, nullptr};
    return &record;
}

FontStyleVariant::FontStyleVariant() : FontStyleVariant(FontStyle()) {}

FontStyleVariant::FontStyleVariant(FontStyle const& f) : Variant(runtimeClass())
{
    mValue[0] = reinterpret_cast<Mut::VariantWord>(new FontStyle(f));
}

Mut::VariantClass const* FontStyleVariant::runtimeClass()
{
    static Mut::VariantClass const record = {heapDestroy<FontStyle>, heapCopy<FontStyle>, fontEqual,
                                             fontLess};
    return &record;
}

P2Variant::P2Variant(P2 const& p) : Variant(runtimeClass())
{
    mValue[0] = reinterpret_cast<Mut::VariantWord>(new P2(p));
}

Mut::VariantClass const* P2Variant::runtimeClass()
{
    static Mut::VariantClass const record = {heapDestroy<P2>, heapCopy<P2>, p2Equal, p2Less};
    return &record;
}

P3Variant::P3Variant(P3 const& p) : Variant(runtimeClass())
{
    mValue[0] = reinterpret_cast<Mut::VariantWord>(new P3(p));
}

Mut::VariantClass const* P3Variant::runtimeClass()
{
    static Mut::VariantClass const record = {heapDestroy<P3>, heapCopy<P3>, p3Equal, p3Less};
    return &record;
}

// ---------------------------------------------------------------------------
// Helpers

double mm2units(Mut::Token unit, double mm)
{
    if (unit == getToken(id_MM))
        return mm;
    if (unit == getToken(id_In))
        return mm * 0.03937007874015748;
    // The fallback for each unit other than MM and In: 25.4 mm gives 1 for In and about 72 here.
    return mm * 2.834645669291339;
}

double units2mm(Mut::Token unit, double v)
{
    if (unit == getToken(id_MM))
        return v;
    if (unit == getToken(id_In))
        return v / 0.03937007874015748;
    return v / 2.834645669291339;
}

std::ostream& putCData(std::ostream& os, Mut::FixedStringBase<char> const& text)
{
    return MDom::putXmlCharData(os, text.text(), true, false);
}

void putCmdChar(std::ostream& os, char c)
{
    switch (c) {
    case '\b':
        os << "\\b";
        break;
    case '\t':
        os << "\\t";
        break;
    case '\n':
        os << "\\n";
        break;
    case '\r':
        os << "\\r";
        break;
    case '"':
        os << "\\\"";
        break;
    case '\\':
        os << "\\\\";
        break;
    default:
        os.put(c);
        break;
    }
}

std::ostream& putCmdString(std::ostream& os, char const* text)
{
    if (!text)
        return os;
    std::size_t rest = std::strlen(text);
    std::size_t const maxChar = MB_CUR_MAX;
    // mblen can carry a shift state from earlier calls; this call resets it.
    std::mblen(nullptr, 0);
    for (char const* p = text; rest;) {
        int n = std::mblen(p, rest < maxChar ? rest : maxChar);
        if (n < 1)
            n = 1;  // not a character of the locale: copy the byte and go on
        // Characters of several bytes go out whole, because in some encodings a later byte can
        // equal a backslash and must not be escaped.
        if (n > 1)
            os.write(p, n);
        else
            putCmdChar(os, *p);
        p += n;
        rest -= std::size_t(n);
    }
    return os;
}

Mut::FixedStringBase<char> utf8ToFixedMString(char const* utf8)
{
    if (!utf8)
        return Mut::FixedStringBase<char>("");
    long const len = Mut::utf8ToLocLength(utf8, -1);
    Mut::FlexBuff<char, 256> buf;
    buf.reserve(unsigned(len + 1));
    Mut::utf8ToLoc(utf8, -1, buf.data, unsigned(len + 1));
    return Mut::FixedStringBase<char>(buf.data);
}

bool readDouble(char const* from, char const* to, double& out)
{
    // An empty range must fail here: strtod on an empty word stops at its end, which would pass
    // the test below as 0.
    if (from >= to)
        return false;
    // Most words are plain decimals, read here without strtod's locale and
    // copying; the rest (a sign, hex, NaN payloads, underflow) go to strtod.
    double v = 0;
    std::from_chars_result const r = std::from_chars(from, to, v);
    if (r.ec == std::errc() && r.ptr == to && !std::isnan(v)) {
        out = v;
        return true;
    }
    std::string const word(from, to);
    char* end = nullptr;
    v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size())
        return false;
    out = v;
    return true;
}

void adviseHugePages(void const* p, std::size_t bytes)
{
    std::uintptr_t const huge = std::uintptr_t(2) << 20;
    // Rounds the start up and the end down to 2 MiB bounds, so only whole huge pages inside the
    // block are advised: 6 MiB from address 3 MiB leaves 4 to 8 MiB, and a block without a whole
    // one gets no advice.
    std::uintptr_t const from = (std::uintptr_t(p) + huge - 1) & ~(huge - 1);
    std::uintptr_t const to = (std::uintptr_t(p) + bytes) & ~(huge - 1);
    if (p && to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

std::ostream& putXmlDouble(std::ostream& os, double v)
{
    char buf[32];
    // Takes the fewest digits, from 6 up, that read back as the same double: 0.1 is done at 6, one
    // third at 16, and 17 are enough for each value. A NaN never equals itself and needs its own
    // exit.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (digits == 17 || std::isnan(v) || std::strtod(buf, nullptr) == v)
            break;
    }
    return os << buf;
}

}  // namespace PlotDom
