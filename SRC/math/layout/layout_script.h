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

    // Sizes and positions shared by every operation; positions are
    // relative to the box's origin.
    struct Metrics {
        Box hint, base, sub, sup;
        long sub_slant = 0, sup_slant = 0;
        Point sub_at, sup_at;
    };
    Metrics measure(MathNodeContext& ctx, Box const& hint);

protected:
    // Child of the subscript and of the superscript; -1 for none.
    virtual long sub_child() const = 0;
    virtual long sup_child() const = 0;
};

class LayoutSub : public LayoutIndexed {
public:
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

protected:
    long sub_child() const override { return 1; }
    long sup_child() const override { return -1; }
};

class LayoutSup : public LayoutIndexed {
public:
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

protected:
    long sub_child() const override { return -1; }
    long sup_child() const override { return 1; }
};

class LayoutSubSup : public LayoutIndexed {
public:
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

protected:
    long sub_child() const override { return 1; }
    long sup_child() const override { return 2; }
};

}  // namespace Tark

#endif
