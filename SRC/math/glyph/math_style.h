// The attribute style of formulas and the fonts and sizes of one layout pass.
#ifndef KALIX_GLYPH_MATH_STYLE_H
#define KALIX_GLYPH_MATH_STYLE_H

#include "glyph/math_string.h"
#include "tark/tark_glyph.h"
#include "tark/tark_style.h"

namespace Tark {

class MathNode;

class MathStyle : public TextStyle {
public:
    // The values must stay consecutive and in the order of the name table in math_style.cpp,
    // because id() and attribute_name() convert between them by adding or subtracting 101.
    enum Attribute {
        scriptlevel_ = 101,
        displaystyle_ = 102,
        scriptsizemultiplier_ = 103,
        scriptminsize_ = 104,
        transparent_bgnd_ = 105,
        background_ = 106,
        slanted_identifiers_ = 107
    };

    MathStyle();
    MathStyle(MathStyle const& o);
    MathStyle& operator=(MathStyle const& o);
    void copy(MathStyle const& o);

    using Style::number;
    using TextStyle::boolean;
    using TextStyle::color;
    using TextStyle::size;

    long id(char const* name) const override;
    char const* attribute_name(long id) const override;
    bool color(long id, Color& c) const override;
    bool size(long id, long& s) const override;
    bool boolean(long id, bool& b) const override;
    bool number(long id, long& n) const override;
    bool set_color(long id, Color c) override;
    bool set_size(long id, long s) override;
    bool set_boolean(long id, bool b) override;
    bool set_number(long id, long n) override;

private:
    long mScriptLevel = 0;
    bool mDisplayStyle = true;
    // Percentage applied once per script level; 100 keeps the size the same.
    long mScriptSizeMultiplier = 71;
    // Lower bound for computed sizes at levels other than 0.
    long mScriptMinSize = 160;
    bool mTransparentBgnd = true;
    Color mBackground = Color::white;
    bool mSlantedIdents = true;
};

// Fonts, sizes and state of one measuring or drawing pass.
class MathInfo {
public:
    // A null style is accepted and gives black, level 0, display style on, minimum 160 and
    // multiplier 71.
    explicit MathInfo(MathStyle* style);

    Font real_font(MathString::Font f) const;
    long real_font_size(MathString::Font f) const;

    // The node whose operands MathTemplate::set_parens examines; while it is null, that call
    // answers false.
    MathNode* node = nullptr;
    long operand = 0;
    MathStyle* style;
    // Fonts at their base size, before script scaling; real_font() returns the scaled one.
    Font normal_font, latin_font, symbol_font, ext_font, openface_font;
    Color color;
    // Read afresh by each real_font_size() call, so changing it during a pass resizes the fonts
    // asked for afterwards.
    long scriptlevel;
    long caret_pos = -1;
    bool displaystyle;
    bool slanted_idents;
    bool in_selection = false;
    long scriptminsize;
    // Percentages for levels 1 to 5, at indices 0 to 4. Index 0 is the multiplier itself, from
    // which the sizes for deeper and negative levels are derived.
    long script_percent[5];

private:
    Font const& class_font(MathString::Font f) const;
};

// The glyph context of formulas: the kit's context with the math state.
class MathNodeContext : public GlyphContext {
public:
    MathNodeContext(GlyphContext const& g, MathStyle* style) : GlyphContext(g), info(style) {}

    long real_ex();
    long real_X_height();
    long real_leading();

    MathInfo info;

private:
    void select_normal();
};

// The cast is unchecked: the context must really be a MathNodeContext, otherwise using the result
// is undefined behaviour.
inline MathNodeContext& math_context(GlyphContext& c)
{
    return static_cast<MathNodeContext&>(c);
}

}  // namespace Tark

#endif
