// Under and over: scripts centred below and above a base, or beside it as
// limits outside display style.
#ifndef KALIX_LAYOUT_LAYOUT_UNDEROVER_H
#define KALIX_LAYOUT_LAYOUT_UNDEROVER_H

#include "layout/layout_row.h"

namespace Tark {

class LayoutStretchCol : public LayoutStretch {
public:
    explicit LayoutStretchCol(bool accent) : mAccent(accent) {}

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
    virtual long under_child() const = 0;
    virtual long over_child() const = 0;
    // Moves between the parts: base 0, under, over.
    bool move(MathNodeContext& ctx, long index, long from, long to, long& out);

    Mut::Ref<MathLayout> mLimits;

private:
    bool mAccent;
};

class LayoutUnder : public LayoutStretchCol {
public:
    using LayoutStretchCol::LayoutStretchCol;
    MathLayout* limits_layout() override;
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

protected:
    long under_child() const override { return 1; }
    long over_child() const override { return -1; }
};

class LayoutOver : public LayoutStretchCol {
public:
    using LayoutStretchCol::LayoutStretchCol;
    MathLayout* limits_layout() override;
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

protected:
    long under_child() const override { return -1; }
    long over_child() const override { return 1; }
};

class LayoutUnderOver : public LayoutStretchCol {
public:
    using LayoutStretchCol::LayoutStretchCol;
    MathLayout* limits_layout() override;
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

protected:
    long under_child() const override { return 1; }
    long over_child() const override { return 2; }
};

}  // namespace Tark

#endif
