// Scripts: a subscript, a superscript or both beside a base.
#ifndef KALIX_LAYOUT_LAYOUT_SCRIPT_H
#define KALIX_LAYOUT_LAYOUT_SCRIPT_H

#include "layout/math_layout.h"

namespace Tark {

class LayoutIndexed : public MathPolyLayout {
public:
    using MathPolyLayout::allocate;
    LayoutOp* core_operator() override;
    bool pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
              Point p) override;
    bool allocate_selection(long index, MathSelection* sel, unsigned depth, MathNodeContext& ctx,
                            Allocation const& a, Allocation& out) override;
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;
    void allocate(long index, GlyphContext& ctx, Allocation const& a, Allocation& out) override;
    bool allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,
                              Allocation& out) override;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

    // Sizes and positions shared by every operation; positions are
    // relative to the box's origin.
    struct Metrics {
        Box hint, base, sub, sup;
        long sub_slant = 0, sup_slant = 0;
        Point sub_at, sup_at;
    };
    Metrics measure(MathNodeContext& ctx, Box const& hint);

protected:
    // Children of the subscript and of the superscript (-1 for none), and
    // the caret's steps between the parts.
    LayoutIndexed(long sub, long sup, PartMoves moves) : mSub(sub), mSup(sup), mMoves(moves) {}
    long sub_child() const { return mSub; }
    long sup_child() const { return mSup; }

private:
    long mSub, mSup;
    PartMoves mMoves;
};

class LayoutSub : public LayoutIndexed {
public:
    LayoutSub();
};

class LayoutSup : public LayoutIndexed {
public:
    LayoutSup();
};

class LayoutSubSup : public LayoutIndexed {
public:
    LayoutSubSup();
};

}  // namespace Tark

#endif
