// Under and over: scripts centred below and above a base, or beside it as
// limits outside display style.
#ifndef KALIX_LAYOUT_LAYOUT_UNDEROVER_H
#define KALIX_LAYOUT_LAYOUT_UNDEROVER_H

#include "layout/layout_row.h"

namespace Tark {

class LayoutStretchCol : public LayoutStretch {
public:
    using LayoutStretch::allocate;
    // The script box used when the limits move beside the base; built once.
    virtual MathLayout* limits_layout() = 0;

    LayoutOp* core_operator() override;
    void request_stretch(Box const& content, Box const& hint, Box& base_hint,
                         Box& script_hint) override;
    void request_stretch(MathNodeContext& ctx, Box const& hint, Box& base_hint,
                         Box& script_hint) override;
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;
    void allocate(long index, GlyphContext& ctx, Allocation const& a, Allocation& out) override;
    bool allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,
                              Allocation& out) override;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    bool pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
              Point p) override;
    bool allocate_selection(long index, MathSelection* sel, unsigned depth, MathNodeContext& ctx,
                            Allocation const& a, Allocation& out) override;
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

    bool accent() const { return mAccent; }
    // True when the limits go beside the base.
    bool beside(MathNodeContext& ctx);

    struct Metrics {
        Box base_hint, under_hint, over_hint, base, under, over;
        Point base_at, under_at, over_at;
        Box box;
    };
    Metrics measure(MathNodeContext& ctx, Box const& hint);

protected:
    // Children under and over the base (-1 for none), and the caret's steps
    // between the parts.
    LayoutStretchCol(bool accent, long under, long over, PartMoves moves)
        : mAccent(accent),
          mUnder(under),
          mOver(over),
          mMoves(moves)
    {}
    long under_child() const { return mUnder; }
    long over_child() const { return mOver; }

    Mut::Ref<MathLayout> mLimits;

private:
    bool mAccent;
    long mUnder, mOver;
    PartMoves mMoves;
};

class LayoutUnder : public LayoutStretchCol {
public:
    explicit LayoutUnder(bool accent);
    MathLayout* limits_layout() override;
};

class LayoutOver : public LayoutStretchCol {
public:
    explicit LayoutOver(bool accent);
    MathLayout* limits_layout() override;
};

class LayoutUnderOver : public LayoutStretchCol {
public:
    explicit LayoutUnderOver(bool accent);
    MathLayout* limits_layout() override;
};

}  // namespace Tark

#endif
