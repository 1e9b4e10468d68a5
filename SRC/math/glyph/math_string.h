// Formula text: bytes cut into runs of one font class each, read from and
// written to character data with named characters.
#ifndef KALIX_GLYPH_MATH_STRING_H
#define KALIX_GLYPH_MATH_STRING_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Tark {

// Number of a named character; true when the name is known (exact case).
bool mathml_entity(char const* name, unsigned& number);
// The name with that number, or null.
char const* mathml_entity(unsigned number);
// The number of named characters.
unsigned mathml_entity_count();

class MathString {
public:
    enum Font { latin = 0, normal = 1, symbol = 2, ext = 3, openface = 4 };

    // Run words keep the end offset in 27 bits: longer strings are refused.
    static constexpr unsigned max_length = (1u << 27) - 1;
    static constexpr unsigned npos = ~0u;

    MathString() {}
    MathString(Font f, char const* bytes, unsigned length);

    bool operator==(MathString const& o) const { return mRuns == o.mRuns && mBytes == o.mBytes; }
    bool operator!=(MathString const& o) const { return !(*this == o); }

    unsigned count() const { return unsigned(mRuns.size()); }
    unsigned length() const { return unsigned(mBytes.size()); }
    bool empty() const { return mRuns.empty(); }
    char const* bytes() const { return mBytes.data(); }

    void component(unsigned i, Font& f, char const*& text, unsigned& length) const;
    // Run i as one value, for `auto const [font, text, length] = s.run(i)`.
    struct Run {
        Font font;
        char const* text;
        unsigned length;
    };
    Run run(unsigned i) const
    {
        Run r;
        component(i, r.font, r.text, r.length);
        return r;
    }
    unsigned component_idx(unsigned pos) const;
    void first_char(char const*& c, Font& f) const;
    void last_char(char const*& c, Font& f) const;
    unsigned inc_pos(unsigned pos, bool forward) const;
    MathString char_at(unsigned pos) const;

    // Throws std::length_error when the result would pass max_length.
    void append(Font f, char const* bytes, unsigned length);
    void append(MathString const& o);
    MathString split_off(unsigned pos);
    void insert(MathString const& o, unsigned pos);
    bool remove_char_at(unsigned pos);
    bool remove_last_char();

    static bool parse_cdata(MathString& out, char const* text, unsigned length);
    static bool parse_char_name(MathString& out, char const* name, unsigned length);
    std::string unparse() const;
    // Never throws: bytes invalid in the locale are left out.
    void put_xml(std::ostream& os, bool fix_decimal_point) const;
    char const* trailing_accent_template() const;

private:
    static Font run_font(uint32_t w) { return Font(w >> 27); }
    static unsigned run_end(uint32_t w) { return w & max_length; }
    unsigned run_start(unsigned i) const { return i ? run_end(mRuns[i - 1]) : 0; }
    unsigned char_len(unsigned pos, Font f) const;

    std::vector<uint32_t> mRuns;
    std::string mBytes;
};

}  // namespace Tark

#endif
