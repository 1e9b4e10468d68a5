// Tables: a range of operands as a grid of rows and columns.
#ifndef KALIX_LAYOUT_LAYOUT_TABLE_H
#define KALIX_LAYOUT_LAYOUT_TABLE_H

#include "layout/math_layout.h"

#include <string>
#include <vector>

namespace Tark {

// A grid whose cells are operands, while its children are column layouts shared by the rows.
class LayoutTable : public MathPolyLayout, public LayoutRangeImpl {
public:
    // Zero rows or cols, and null line strings, leave the choice to the node.
    LayoutTable(long first, long last, unsigned long rows, unsigned long cols, char const* rowlines,
                char const* columnlines, char const* framelines, char const* columnalign,
                bool equalrows, bool equalcolumns);

    using MathPolyLayout::allocate;
    // Ends the search of MathLayout::table(), so an enclosing box finds the outermost table first.
    LayoutTable* table() override { return this; }
    LAYOUT_RANGE_OVERRIDES
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;
    // Leaves the result untouched: a child serves many cells, so its index names no single place.
    // allocate_placeholder() places by operand instead.
    void allocate(long, GlyphContext&, Allocation const&, Allocation&) override {}
    LAYOUT_SELECTION_OVERRIDES;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                long& out) override;

    MathLayout* cell_layout(long j);
    long colspacing(MathNodeContext& ctx) const;
    long rowspacing(MathNodeContext& ctx) const;

    // The count given at construction, which may be zero although the node supplies one.
    unsigned long rows() const { return mRows; }
    unsigned long cols() const { return mCols; }

    // The measured grid.
    struct Grid {
        long first = 0, last = -1;
        unsigned long rows = 0, cols = 0;
        // Column and row gaps in pixels.
        long cs = 0, rs = 0;
        std::vector<long> ascent, descent, width;
        Box box;
    };
    Grid measure(MathNodeContext& ctx);

private:
    void dimensions(MathNodeContext& ctx, unsigned long& rows, unsigned long& cols) const;
    // The line letter string of a kind: the layout's, else the node's.
    std::string lines(MathNodeContext& ctx, int kind) const;
    long cell_x(MathNodeContext& ctx, Grid const& g, long col, long cx, long operand);

    unsigned long mRows, mCols;
    // Indexed by kind: 0 rows, 1 columns, 2 frame.
    std::string mLines[3];
    std::string mColumnAlign;
    bool mEqualRows, mEqualColumns;
};

}  // namespace Tark

#endif
