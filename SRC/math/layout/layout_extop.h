// Operators drawn from the extension font: fences, bars, big operators,
// integrals, the radical sign and the horizontal bar.
#ifndef KALIX_LAYOUT_LAYOUT_EXTOP_H
#define KALIX_LAYOUT_LAYOUT_EXTOP_H

#include "layout/layout_atom.h"

namespace Tark {

class LayoutExtOp : public LayoutOp {
public:
    using LayoutOp::LayoutOp;
    unsigned char glyph() const { return mGlyph; }
    // Extension glyphs lean neither under nor beside.
    void subsup_slant(MathNodeContext&, Box const&, long& sub, long& sup) override
    {
        sub = sup = 0;
    }

    static void request_ext(char glyph, MathNodeContext& ctx, Box& box);
    static void draw_ext(char glyph, MathNodeContext& ctx, Point const& p);

protected:
    static bool unconstrained(Box const& b)
    {
        return b.ascent == Box::unconstrained.ascent || b.descent == Box::unconstrained.descent;
    }
    static long depth(char glyph, MathNodeContext& ctx);
    long left(MathNodeContext& ctx, Allocation const& a) const
    {
        return long(a.origin.x) + leading_space(ctx);
    }
    void add_space(MathNodeContext& ctx, Box& b) const
    {
        b.width = sat32(int64_t(b.width) + combined_space(ctx));
    }
    template <class T>
    T* copy_into(T* op) const
    {
        op->mText = mText;
        return op;
    }
    // A new T with this operator's text, form, flags, spaces and glyph.
    template <class T>
    T* clone_op() const
    {
        T* op = copy_into(new T(nullptr, mForm, fence(), separator(), movablelimits(), accent(),
                                mLspace, mRspace));
        op->mGlyph = mGlyph;
        return op;
    }

    unsigned char mGlyph = 0;
};

class LayoutExtCharOp : public LayoutExtOp {
public:
    LayoutExtCharOp(char const* text, Form form, bool fence, bool separator, bool movablelimits,
                    bool accent, long lspace, long rspace);
    LAYOUT_GLYPH_OVERRIDES;
};

class LayoutDisplayOp : public LayoutExtOp {
public:
    LayoutDisplayOp(char const* text, Form form, bool fence, bool separator, bool movablelimits,
                    bool accent, long lspace, long rspace);
    LAYOUT_GLYPH_OVERRIDES;
    bool largeop() const override { return true; }
    bool draw_large(MathNodeContext& ctx) const override;

protected:
    char current(MathNodeContext& ctx) const;
    // Copies text and glyph data into a new operator of this kind.
    LayoutDisplayOp* copy_display(LayoutDisplayOp* op) const;
    unsigned char mDisplayGlyph = 0;
    long mTextAscent = 0, mTextDescent = 0, mDisplayAscent = 0, mDisplayDescent = 0;
};

class LayoutIntegralOp : public LayoutDisplayOp {
public:
    using LayoutDisplayOp::LayoutDisplayOp;
    Glyph* clone(bool deep) override;
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;
    void underover_slant(MathNodeContext& ctx, Box const& stretch, long& under,
                         long& over) override;
    void subsup_slant(MathNodeContext& ctx, Box const& stretch, long& sub, long& sup) override;
};

class LayoutStackOp : public LayoutExtOp {
public:
    LayoutStackOp(char const* text, Form form, bool fence, bool separator, bool movablelimits,
                  bool accent, long lspace, long rspace);
    LAYOUT_GLYPH_OVERRIDES;
    bool stretchy() const override { return true; }

private:
    unsigned char mSegment = 0;
};

class LayoutBigOp : public LayoutExtOp {
public:
    LayoutBigOp(char const* text, Form form, bool fence, bool separator, bool movablelimits,
                bool accent, long lspace, long rspace);
    LAYOUT_GLYPH_OVERRIDES;
    bool stretchy() const override { return true; }

    // The size whose height covers target: true with its glyph and box.
    bool ext_char(MathNodeContext& ctx, Box const& target, char& glyph, Box& box) const;
    virtual long round_up(long value, long tolerance) const { return value + tolerance / 2; }

protected:
    void big_request(MathNodeContext& ctx, Box const& target, char glyph, Box& box) const;
    void big_draw(MathNodeContext& ctx, Allocation const& a, bool found, char glyph,
                  Box const& box) const;

    unsigned char mSizes[4] = {};
};

class LayoutFenceOp : public LayoutBigOp {
public:
    LayoutFenceOp(char const* text, Form form, bool fence, bool separator, bool movablelimits,
                  bool accent, long lspace, long rspace);
    LAYOUT_GLYPH_OVERRIDES;

protected:
    void copy_fence(LayoutFenceOp* to) const;
    // A new T with this fence's form, flags, spaces and parts.
    template <class T>
    T* clone_fence() const
    {
        T* op = clone_op<T>();
        copy_fence(op);
        return op;
    }
    // Requests or draws a ready-made size of the font when one fits the
    // target; false when the fence is to be built from its parts.
    bool request_ready_made(MathNodeContext& ctx, Box const& target, Box& out);
    bool draw_ready_made(MathNodeContext& ctx, Allocation const& a);
    // The target's extent with the given width, grown about its middle to a
    // height of want when want is larger than zero.
    static Box grown(Box const& target, long width, long want);
    // Extenders from y down to end, the last one ending at end.
    void fill(MathNodeContext& ctx, long x, long y, long end) const;

    unsigned char mTop = 0, mExtender = 0, mBottom = 0;
    long mTopHeight = 0, mExtenderHeight = 0, mBottomHeight = 0, mXOffset = 0;
};

class LayoutBraceOp : public LayoutFenceOp {
public:
    LayoutBraceOp(char const* text, Form form, bool fence, bool separator, bool movablelimits,
                  bool accent, long lspace, long rspace);
    LAYOUT_GLYPH_OVERRIDES;

private:
    unsigned char mMiddle;
};

class LayoutRadicalOp : public LayoutFenceOp {
public:
    LayoutRadicalOp();
    Glyph* clone(bool deep) override;
    long round_up(long value, long) const override { return value; }
    // Where a root's index goes, relative to the radical's origin.
    void degree_pos(MathNodeContext& ctx, Box const& target, Point& pos, long& shift) const;
};

class LayoutOverBarOp : public LayoutExtOp {
public:
    LayoutOverBarOp();
    LAYOUT_GLYPH_OVERRIDES;
    void accent_shift(MathNodeContext& ctx, Box const& stretch, long& first, long& second) override;

private:
    void draw_last_piece(MathNodeContext& ctx, Rect const& part, Point const& at);
};

}  // namespace Tark

#endif
