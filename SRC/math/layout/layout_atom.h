// Atoms: boxes that draw one math string, with their caret and click position.
#ifndef KALIX_LAYOUT_LAYOUT_ATOM_H
#define KALIX_LAYOUT_LAYOUT_ATOM_H

#include "layout/math_layout.h"
#include "tark/tark_canvas.h"

namespace Tark {

// Declared extern because a const at namespace scope would otherwise be private to its source
// file.
extern Pen const kCaretPen;

// An atom has no children: it offers no table, places nothing and turns down picks and selections.
// A subclass supplies text() and may change the style; measuring, drawing and clicks follow from
// these.
class LayoutAtom : public MathLayout {
public:
    // Takes the info because LayoutNode finds its text there, while LayoutToken ignores it and
    // returns its own.
    virtual MathString const& text(MathInfo const& info) const = 0;
    // Reports whether the main font is italic and sets it as the atom wants.
    virtual void set_italic_style(MathNodeContext& ctx, bool& was_italic);

    using MathLayout::allocate;
    LayoutTable* table() override { return nullptr; }
    // Leaves the output allocation untouched, as there is no child to place.
    void allocate(long, GlyphContext&, Allocation const&, Allocation&) override {}
    bool allocate_placeholder(long, MathNodeContext&, Allocation const&, Allocation&) override
    {
        return false;
    }
    bool pick(long, MathSelection*, MathNodeContext&, Allocation const&, Point) override
    {
        return false;
    }
    bool allocate_selection(long, MathSelection*, unsigned, MathNodeContext&, Allocation const&,
                            Allocation&) override
    {
        return false;
    }
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    // Returns an offset into text(), from 0 up to its length.
    long caret_pos(MathNodeContext& ctx, Allocation const& a, Point p) override;

    static void draw_caret(Canvas* canvas, Point p);
    // Selects the font of a class on the gauge with that class's character set.
    static void select_font(MathNodeContext& ctx, MathString::Font f);

protected:
    // Callers pass back the value that set_italic_style reported.
    static void set_italic(MathInfo& info, bool on);
};

// Owns its text, so it can be measured and drawn without a node.
class LayoutToken : public LayoutAtom {
public:
    explicit LayoutToken(char const* text);
    using LayoutAtom::text;
    MathString const& text(MathInfo const&) const override { return mText; }
    void text(char const* cdata);
    MathString const& text() const { return mText; }

protected:
    MathString mText;
};

// An identifier over Base's text: slanted as the node's style says. Made for
// LayoutToken and LayoutNode.
template <class Base>
class LayoutIdentOf : public Base {
public:
    using Base::Base;
    void set_italic_style(MathNodeContext& ctx, bool& was_italic) override;
};

// A string over Base's text, drawn between quotes. Made for LayoutToken and
// LayoutNode.
template <class Base>
class LayoutStringOf : public Base {
public:
    using Base::Base;
    // The three overrides belong together: each allows for the width of the opening quote, and
    // changing one alone would set box, ink and clicks apart.
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    long caret_pos(MathNodeContext& ctx, Allocation const& a, Point p) override;
};

class LayoutIdent : public LayoutIdentOf<LayoutToken> {
public:
    using LayoutIdentOf::LayoutIdentOf;
};

class LayoutNumber : public LayoutToken {
public:
    using LayoutToken::LayoutToken;
};

class LayoutText : public LayoutToken {
public:
    using LayoutToken::LayoutToken;
};

class LayoutString : public LayoutStringOf<LayoutToken> {
public:
    using LayoutStringOf::LayoutStringOf;
};

class LayoutDummy : public LayoutToken {
public:
    // The question mark is ordinary text, measured and drawn like that of other tokens.
    LayoutDummy() : LayoutToken("?") {}
};

class LayoutError : public LayoutToken {
public:
    using LayoutToken::LayoutToken;
};

// Keeps the spacing and properties of an operator next to its text. This class draws at the font's
// own size; subclasses that stretch or grow override the virtual methods.
class LayoutOp : public LayoutToken, public LayoutOpForms {
public:
    LayoutOp(char const* text, Form form, bool fence, bool separator, bool movablelimits,
             bool accent, long lspace, long rspace);

    LAYOUT_GLYPH_OVERRIDES;
    LayoutOp* core_operator() override { return this; }

    virtual bool stretchy() const { return false; }
    virtual bool largeop() const { return false; }
    virtual void underover_slant(MathNodeContext& ctx, Box const& stretch, long& under, long& over);
    virtual void subsup_slant(MathNodeContext& ctx, Box const& stretch, long& sub, long& sup);
    virtual void accent_shift(MathNodeContext& ctx, Box const& stretch, long& a, long& b);
    virtual bool draw_large(MathNodeContext& ctx) const;

    // The form is compared first, which spares the string comparison when it differs.
    bool is_op(MathString const& s, Form f) const { return f == mForm && s == mText; }
    Form form() const { return mForm; }
    long lspace() const { return mLspace; }
    long rspace() const { return mRspace; }
    bool fence() const { return mFlags & 1; }
    bool separator() const { return mFlags & 2; }
    bool movablelimits() const { return mFlags & 4; }
    bool accent() const { return mFlags & 8; }

    // Space added to the width, and the part of it before the operator.
    long combined_space(MathNodeContext& ctx) const;
    long leading_space(MathNodeContext& ctx) const;

protected:
    // A value times real_font_size, divided by 20, gives twips. In scripts 3 takes the place of a
    // nonzero value.
    int32_t mLspace, mRspace;
    Form mForm;
    // Bits 1, 2, 4 and 8 hold fence, separator, movablelimits and accent; the constructor and the
    // getters must agree on them.
    unsigned char mFlags;
};

// Holds no text of its own but reads that of the node in the MathInfo, so the node must be set
// before measuring or drawing. A null node gives an empty text and so a zero box.
class LayoutNode : public LayoutAtom {
public:
    MathString const& text(MathInfo const& info) const override;
};

class LayoutNumberNode : public LayoutNode {};

class LayoutIdentNode : public LayoutIdentOf<LayoutNode> {};

// The quotes are added while measuring and drawing and are not part of the node's text.
class LayoutStringNode : public LayoutStringOf<LayoutNode> {};

}  // namespace Tark

#endif
