// Rows: boxes side by side on one baseline, with operators stretched to
// the height of the rest.
#ifndef KALIX_LAYOUT_LAYOUT_ROW_H
#define KALIX_LAYOUT_LAYOUT_ROW_H

#include "layout/math_layout.h"

#include <functional>

namespace Tark {

// The two forms answer the same question. The first takes content that has already been measured,
// which spares a caller such as LayoutStretchRow::request a second measurement; the second
// measures it itself.
class LayoutStretch : public MathPolyLayout {
public:
    virtual void request_stretch(Box const& content, Box const& hint, Box& first_hint,
                                 Box& op_hint) = 0;
    virtual void request_stretch(MathNodeContext& ctx, Box const& hint, Box& first_hint,
                                 Box& op_hint) = 0;
};

// Fixes the order of the work and leaves the measuring to subclasses, which say through the two
// request functions what counts as an operator.
class LayoutStretchRow : public LayoutStretch {
public:
    void request_stretch(Box const& content, Box const& hint, Box& first_hint,
                         Box& op_hint) override;
    void request_stretch(MathNodeContext& ctx, Box const& hint, Box& first_hint,
                         Box& op_hint) override;
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;

    // hint comes with the width of the whole row. An implementation passes that width only to an
    // operator that may fill it and gives the others the heights alone.
    virtual void request_ops(MathNodeContext& ctx, Box const& hint, Box& box) = 0;
    // Takes no hint, because this box is what the operators' height is derived from. It has to be
    // set in full, not added to.
    virtual void request_non_ops(MathNodeContext& ctx, Box& box) = 0;
};

// How a row places the placeholders among its children, one or several at
// once.
#define ROW_PLACEHOLDER_OVERRIDES                                                              \
    bool allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,           \
                              Allocation& out) override;                                       \
    void allocate_placeholders(MathNodeContext& ctx, Allocation const& a,                      \
                               std::vector<long> const& indices, std::vector<Allocation>& out) \
        override

class LayoutRow : public LayoutStretchRow {
public:
    using LayoutStretchRow::allocate;
    using LayoutStretchRow::request_stretch;
    LayoutOp* core_operator() override;
    void request_ops(MathNodeContext& ctx, Box const& hint, Box& box) override;
    void request_non_ops(MathNodeContext& ctx, Box& box) override;
    // index counts the row's children here, whereas the placeholder functions below take operand
    // numbers of the node.
    void allocate(long index, GlyphContext& ctx, Allocation const& a, Allocation& out) override;
    // For several at once, indices must ascend, and out needs a slot for each operand number
    // before the call.
    ROW_PLACEHOLDER_OVERRIDES;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

private:
    // Child i's box as draw requests it.
    Box child_box(MathNodeContext& ctx, long i, bool embellished, Box const& first_hint,
                  Box const& op_hint);
};

// Child 0 shows an operand and child 1, if there is one, the operator. Both are reused along the
// range, so the number of children says nothing about the number of operands.
class LayoutOperatorRow : public LayoutStretchRow, public LayoutRangeImpl {
public:
    LayoutOperatorRow(long first = 0, long last = -1) : LayoutRangeImpl(first, last) {}

    using LayoutStretchRow::allocate;
    LAYOUT_RANGE_OVERRIDES
    void request_ops(MathNodeContext& ctx, Box const& hint, Box& box) override;
    void request_non_ops(MathNodeContext& ctx, Box& box) override;
    // Leaves out as it was: child 0 appears once for each operand, so a child number does not name
    // a single place.
    void allocate(long, GlyphContext&, Allocation const&, Allocation&) override {}
    ROW_PLACEHOLDER_OVERRIDES;
    // index is an operand number and must lie in the range, or the result is false.
    bool pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
              Point p) override;
    bool allocate_selection(long index, MathSelection* sel, unsigned depth, MathNodeContext& ctx,
                            Allocation const& a, Allocation& out) override;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

protected:
    // Operand i's box through child 0, with the operand index at i.
    Box operand_box(MathNodeContext& ctx, long i);
    // The width of the operator before operand i, for operands from first
    // on, under op_hint: child 1 between two operands.
    virtual std::function<long(long)> operator_widths(MathNodeContext& ctx, Box const& op_hint,
                                                      long first);
};

// The template draws an operator before every operand.
class LayoutTemplateOperatorRow : public LayoutOperatorRow {
public:
    using LayoutOperatorRow::LayoutOperatorRow;
    // Needs no child 1, as the operators come from the template; without a template the box stays
    // zero.
    void request_ops(MathNodeContext& ctx, Box const& hint, Box& box) override;
    void draw(GlyphContext& ctx, Allocation const& a) override;

protected:
    // first goes unused, because the first operand has an operator before it too. The result
    // refers to ctx and must not outlive it.
    std::function<long(long)> operator_widths(MathNodeContext& ctx, Box const& op_hint,
                                              long first) override;
};

}  // namespace Tark

#endif
