// Fractions, square roots and roots with an index.
#ifndef KALIX_LAYOUT_LAYOUT_FRACTION_H
#define KALIX_LAYOUT_LAYOUT_FRACTION_H

#include "layout/layout_extop.h"

namespace Tark {

// Child 0 is the numerator and child 1 the denominator; both must be there before measuring.
class LayoutFraction : public MathPolyLayout {
public:
    explicit LayoutFraction(long linethickness = 1);

    using MathPolyLayout::allocate;
    LayoutOp* core_operator() override;
    void attribute(char const* name, char const* value) override;
    LAYOUT_POLY_OVERRIDES;
    LAYOUT_SELECTION_OVERRIDES;
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

    long linethickness() const { return mLinethickness; }

    // The sizes every operation starts from.
    struct Metrics {
        // a is the height of the bar above the baseline, g the gap above the bar and the side
        // margin, d the drop to the denominator, w the full width.
        long a, g, d, w;
        Box num, den;
    };
    Metrics measure(MathNodeContext& ctx, Box const& hint);

private:
    // Zero suppresses the bar.
    int32_t mLinethickness;
    Mut::Ref<LayoutOverBarOp> mBar;
};

class LayoutSqrt : public MathPolyLayout {
public:
    LayoutSqrt();

    using MathPolyLayout::allocate;
    LAYOUT_POLY_OVERRIDES;

protected:
    struct Metrics {
        // target is what the radical is asked to cover and rad what it took; the parts are placed
        // by rad.
        Box base, bar, target, rad;
    };
    Metrics measure(MathNodeContext& ctx);

    Mut::Ref<LayoutRadicalOp> mRadical;
    Mut::Ref<LayoutOverBarOp> mBar;
};

class LayoutRoot : public LayoutSqrt {
public:
    using LayoutSqrt::allocate;
    LAYOUT_POLY_OVERRIDES;
    LAYOUT_SELECTION_OVERRIDES;
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

    struct RootMetrics {
        Metrics sq;
        // idx is the index's box, m the radical merged with it. s and t are the shifts draw
        // applies to radical and index.
        Box idx, m;
        Point pos, s, t;
    };
    RootMetrics measure_root(MathNodeContext& ctx);
};

}  // namespace Tark

#endif
