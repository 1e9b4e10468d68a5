// Colours, shared font descriptions and attribute styles of the formula kit.
#ifndef KALIX_TARK_STYLE_H
#define KALIX_TARK_STYLE_H

#include "mut/mut_ref.h"
#include "tark/tark_geometry.h"

#include <cstdint>

namespace Tark {

struct Color {
    uint8_t red, green, blue;

    constexpr Color() : red(0), green(0), blue(0) {}
    constexpr Color(uint8_t r, uint8_t g, uint8_t b) : red(r), green(g), blue(b) {}

    static Color const white;
    static Color const black;
};

inline bool operator==(Color a, Color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator!=(Color a, Color b)
{
    return !(a == b);
}
bool operator<(Color a, Color b);

// A font description (family, size in twips, bold, italic). A shared one is
// never changed: the setters hand back a changed copy when others hold it.
class FontSpec : public Mut::RefCounted<Mut::IResource> {
public:
    FontSpec();
    FontSpec(char const* name, long size, bool bold, bool italic);
    FontSpec(FontSpec const& o);
    ~FontSpec() override;
    FontSpec& operator=(FontSpec const&) = delete;

    char const* name() const { return mName; }
    long size() const { return mSize; }
    bool bold() const { return (mHash & BoldBit) != 0; }
    bool italic() const { return (mHash & ItalicBit) != 0; }
    // The 30-bit hash of family and flags.
    uint32_t hash() const { return mHash & HashMask; }

    // Copy-on-write setters: the result carries the new value.
    FontSpec* name(char const* n);
    FontSpec* size(long s);
    FontSpec* bold(bool b);
    FontSpec* italic(bool i);

    bool equal(FontSpec const* o) const;
    bool less(FontSpec const* o) const;
    void rehash();

private:
    static constexpr uint32_t HashMask = 0x3fffffffu;
    static constexpr uint32_t BoldBit = 1u << 30;
    static constexpr uint32_t ItalicBit = 1u << 31;

    void set_name(char const* n);

    char* mName;
    int32_t mSize;
    uint32_t mHash;
};

// A handle holding one reference to a FontSpec, or none.
class Font {
public:
    Font() {}
    explicit Font(FontSpec* spec) : mSpec(spec) {}
    Font(char const* name, long size, bool bold = false, bool italic = false);
    virtual ~Font();

    FontSpec* spec() const { return mSpec.get(); }
    void spec(FontSpec* s) { mSpec = s; }

    // The description, made default first when the handle holds none.
    FontSpec* ensure_spec();

private:
    Mut::Ref<FontSpec> mSpec;
};

// Attribute style: typed questions by attribute id; unknown ids answer false
// and leave the output alone.
class Style {
public:
    virtual ~Style();
    virtual long id(char const* name) const;
    virtual char const* attribute_name(long id) const;

    virtual bool font(long id, Font& f) const;
    virtual bool color(long id, Color& c) const;
    virtual bool size(long id, long& s) const;
    virtual bool coord(long id, long& c) const;
    virtual bool rect(long id, Rect& r) const;
    virtual bool boolean(long id, bool& b) const;
    virtual bool number(long id, long& n) const;
    virtual bool string(long id, char const*& s) const;

    virtual bool set_font(long id, Font const& f);
    virtual bool set_color(long id, Color c);
    virtual bool set_size(long id, long s);
    virtual bool set_coord(long id, long c);
    virtual bool set_rect(long id, Rect const& r);
    virtual bool set_number(long id, long n);
    virtual bool set_boolean(long id, bool b);
    virtual bool set_string(long id, char const* s);

    // Getters with a default stored when the attribute is unknown.
    bool font(long id, Font& f, Font const& def) const;
    bool color(long id, Color& c, Color def) const;
    bool size(long id, long& s, long def) const;
    bool coord(long id, long& c, long def) const;
    bool rect(long id, Rect& r, Rect const& def) const;
    bool boolean(long id, bool& b, bool def) const;
    bool number(long id, long& n, long def) const;
    bool string(long id, char const*& s, char const* def) const;
};

// The kit's text style: a font and a text colour.
class TextStyle : public Style {
public:
    enum Attribute {
        font_ = 1,
        font_family_ = 2,
        font_italic_ = 3,
        font_bold_ = 4,
        font_size_ = 5,
        text_color_ = 6
    };

    TextStyle();
    TextStyle(TextStyle const& o);
    TextStyle& operator=(TextStyle const& o);
    ~TextStyle() override;
    void copy(TextStyle const& o);

    Font const& font() const { return mFont; }
    Color text_color() const { return mColor; }

    using Style::boolean;
    using Style::color;
    using Style::font;
    using Style::size;
    using Style::string;

    long id(char const* name) const override;
    char const* attribute_name(long id) const override;

    bool font(long id, Font& f) const override;
    bool color(long id, Color& c) const override;
    bool size(long id, long& s) const override;
    bool boolean(long id, bool& b) const override;
    bool string(long id, char const*& s) const override;

    bool set_font(long id, Font const& f) override;
    bool set_color(long id, Color c) override;
    bool set_size(long id, long s) override;
    bool set_boolean(long id, bool b) override;
    bool set_string(long id, char const* s) override;

private:
    Font mFont;
    Color mColor;
};

}  // namespace Tark

#endif
