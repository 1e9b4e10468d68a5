// Value types of plot attributes (colours, fonts, points), their variant
// kinds, and the text helpers every plot writer shares.
#ifndef PLOT_VALUES_H
#define PLOT_VALUES_H

#include "mut/mut_fixedstring.h"
#include "mut/mut_token.h"
#include "mut/mut_variant.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace PlotDom {

// The model's marker for a missing number: the quiet NaN that "nan" reads as.
double NaN();
extern double const kModelNaN;

// 0xAARRGGBB.
struct RGBA {
    RGBA() : value(0) {}
    RGBA(uint32_t v) : value(v) {}
    operator uint32_t() const { return value; }

    uint32_t red() const { return (value >> 16) & 0xFF; }
    uint32_t green() const { return (value >> 8) & 0xFF; }
    uint32_t blue() const { return value & 0xFF; }
    uint32_t alpha() const { return value >> 24; }

    // "#rrggbb" or "#rrggbbaa", "#" optional, leading blanks skipped, any
    // rest ignored. On failure the colour stays as it was.
    bool parse(char const* text);

    static RGBA const Black;
    static RGBA const White;

    uint32_t value;
};

std::ostream& operator<<(std::ostream& os, RGBA c);

class FontStyle {
public:
    // 'Times' 11, black, Left.
    FontStyle();
    FontStyle(Mut::FixedStringBase<char> const& family, uint32_t size, bool italic, bool bold,
              RGBA colour, Mut::Token alignment);

    static FontStyle const& standard();

    bool operator==(FontStyle const& o) const;
    bool operator!=(FontStyle const& o) const { return !(*this == o); }
    bool operator<(FontStyle const& o) const;

    // "'family' size [Italic] [Bold] #colour Left|Center|Right", the words
    // after the family in any order. Fields set before a failure stay set.
    bool parse(char const* text);

    Mut::FixedStringBase<char> family;  // locale text, may be null
    uint32_t size;
    bool italic;
    RGBA colour;
    bool bold;
    Mut::Token alignment;
};

std::ostream& operator<<(std::ostream& os, FontStyle const& f);

struct P2 {
    double x, y;
};

struct P3 {
    double x, y, z;
};

class RGBAVariant : public Mut::Variant {
public:
    RGBAVariant(RGBA c);
    RGBA val() const { return RGBA(uint32_t(mValue[0])); }
    operator RGBA() const { return val(); }
    static Mut::VariantClass const* runtimeClass();
};

class FontStyleVariant : public Mut::Variant {
public:
    FontStyleVariant();
    FontStyleVariant(FontStyle const& f);
    FontStyle const& val() const { return *reinterpret_cast<FontStyle const*>(mValue[0]); }
    operator FontStyle const&() const { return val(); }
    static Mut::VariantClass const* runtimeClass();
};

class P2Variant : public Mut::Variant {
public:
    P2Variant(P2 const& p);
    P2 const& val() const { return *reinterpret_cast<P2 const*>(mValue[0]); }
    operator P2 const&() const { return val(); }
    static Mut::VariantClass const* runtimeClass();
};

class P3Variant : public Mut::Variant {
public:
    P3Variant(P3 const& p);
    P3 const& val() const { return *reinterpret_cast<P3 const*>(mValue[0]); }
    operator P3 const&() const { return val(); }
    static Mut::VariantClass const* runtimeClass();
};

// Lengths in millimetres to the unit MM, In or Pt (anything else: Pt), and back.
double mm2units(Mut::Token unit, double mm);
double units2mm(Mut::Token unit, double v);

// Locale text as escaped UTF-8 character data; null writes nothing.
std::ostream& putCData(std::ostream& os, Mut::FixedStringBase<char> const& text);
// Text for inside a double-quoted kernel string: \b \t \n \r \" \\ escaped,
// multibyte characters copied.
std::ostream& putCmdString(std::ostream& os, char const* text);
// One byte of a kernel string: \b \t \n \r \" \\ escaped, others as they are.
void putCmdChar(std::ostream& os, char c);
// UTF-8 to the locale's character set; null gives the empty text.
Mut::FixedStringBase<char> utf8ToFixedMString(char const* utf8);

// The number a whole word of plot text spells, as strtod reads it in the C
// locale (signs, infinities, NaNs, hexadecimal, out of range); false when
// the word is empty or more than one number.
bool readDouble(char const* from, char const* to, double& out);

// Asks the system to back the 2 MB pages wholly inside [p, p + bytes) with
// huge pages (advice only), for a large array not yet written: it then
// faults in 2 MB at a time rather than 4 KB.
void adviseHugePages(void const* p, std::size_t bytes);

// A double for plot XML: six significant digits when they read back as the
// same double, else the fewest more digits that do (up to 17).
std::ostream& putXmlDouble(std::ostream& os, double v);

}  // namespace PlotDom

#endif
