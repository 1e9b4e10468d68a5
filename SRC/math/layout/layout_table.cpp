/*
 * Lays out a range of a node's operands as a grid, row by row, and draws the rules between and
 * around the cells. measure() sizes the rows and columns; request(), draw() and
 * allocate_placeholder() each call it afresh, so the layout keeps no grid between calls, though
 * the sizes are also written into a table node. Cells are measured under a CellState guard, and
 * display style has to be off again when they are drawn or searched, or their sizes would not
 * match. Shape and line letters come from the layout first and from the node second.
 */
#include "layout/layout_table.h"

#include "tark/tark_canvas.h"

#include <algorithm>

namespace Tark {

namespace {

// A short string repeats its last letter: with "nS", index 0 gives 'n' and index 5 gives 'S'. An
// empty string gives 'n', which draw() takes as no line.
char letter(std::string const& s, long j)
{
    if (s.empty())
        return 'n';
    return s[std::size_t(std::min<long>(j, long(s.size()) - 1))];
}

// 'n' never gets here, since draw() drops it first; any letter but 'S' gets the thin width.
long line_twips(char c)
{
    return c == 'S' ? 30 : 10;
}

// Null when the context has no node or its node is not a table, so callers test the result.
MathTableNode* table_node(MathNodeContext& ctx)
{
    return dynamic_cast<MathTableNode*>(ctx.info.node);
}

// The cell state: display style off, the operand index at the cell's.
class CellState {
public:
    // The old values are saved by the initialisers before the body turns display style off.
    // However often operand() is called, the destructor puts back the operand found here.
    explicit CellState(MathInfo& i) : mDisplay(i.displaystyle), mOperand(i.operand), mInfo(i)
    {
        i.displaystyle = false;
    }
    void operand(long k) { mInfo.operand = k; }

private:
    Restore<bool> mDisplay;
    Restore<long> mOperand;
    MathInfo& mInfo;
};

}  // namespace

LayoutTable::LayoutTable(long first, long last, unsigned long rows, unsigned long cols,
                         char const* rowlines, char const* columnlines, char const* framelines,
                         char const* columnalign, bool equalrows, bool equalcolumns)
    : LayoutRangeImpl(first, last),
      mRows(rows),
      mCols(cols),
      mEqualRows(equalrows),
      mEqualColumns(equalcolumns)
{
    char const* texts[] = {rowlines, columnlines, framelines};
    // A null string is stored as empty, which lines() reads as a request to ask the node.
    for (int i = 0; i < 3; ++i)
        mLines[i] = texts[i] ? texts[i] : "";
    mColumnAlign = columnalign ? columnalign : "";
}

MathLayout* LayoutTable::cell_layout(long j)
{
    if (count() == 0)
        return nullptr;
    // Columns past the last child share it, so one child can serve a whole table. The layout
    // returned knows its cell by the operand index in the context, which is why callers set that
    // first.
    return child(std::min(j, count() - 1));
}

long LayoutTable::colspacing(MathNodeContext& ctx) const
{
    // Half the normal font size, converted from twips to pixels; rowspacing() takes a quarter.
    // Half of each gap falls on either side of a cell.
    return ctx.gauge->twips_to_pixel(Extent(ctx.info.real_font_size(MathString::normal) / 2, 0))
        .width;
}

long LayoutTable::rowspacing(MathNodeContext& ctx) const
{
    return ctx.gauge->twips_to_pixel(Extent(0, ctx.info.real_font_size(MathString::normal) / 4))
        .height;
}

void LayoutTable::dimensions(MathNodeContext& ctx, unsigned long& rows, unsigned long& cols) const
{
    MathTableNode* node = table_node(ctx);
    // A count of zero in the layout means the node decides. With no table node either, the count
    // stays zero and callers treat the table as empty.
    rows = mRows ? mRows : node ? node->rows() : 0;
    cols = mCols ? mCols : node ? node->cols() : 0;
    // Every cell is walked: a shape far beyond the operands (a damaged
    // template definition) shows nothing instead of walking empty cells.
    MathNode* n = ctx.info.node;
    if (!MathTableNode::shape_fits(rows, cols, n ? (unsigned long)n->count() : 0))
        rows = cols = 0;
}

std::string LayoutTable::lines(MathNodeContext& ctx, int kind) const
{
    // The layout's own letters win over the node's. A missing string becomes "n", so no line is
    // drawn.
    if (!mLines[kind].empty())
        return mLines[kind];
    MathTableNode* node = table_node(ctx);
    char const* s = !node       ? nullptr
                    : kind == 0 ? node->rowlines()
                    : kind == 1 ? node->columnlines()
                                : node->framelines();
    return s ? s : "n";
}

// Fills a Grid for the current node. On an empty range or shape it returns early with rows or cols
// zero and the vectors possibly empty, so callers must test both counts before indexing.
LayoutTable::Grid LayoutTable::measure(MathNodeContext& ctx)
{
    Grid g;
    MathNode* node = ctx.info.node;
    if (!node || count() == 0 || !child_range_impl(ctx, g.first, g.last))
        return g;
    dimensions(ctx, g.rows, g.cols);
    if (g.rows == 0 || g.cols == 0)
        return g;
    // The node is told the shape here and gets the row and column sizes further down, after any
    // equalising.
    if (MathTableNode* t = table_node(ctx))
        t->dimension(g.rows, g.cols);
    g.cs = colspacing(ctx);
    g.rs = rowspacing(ctx);
    g.ascent.assign(g.rows, 0);
    g.descent.assign(g.rows, 0);
    g.width.assign(g.cols, 0);
    {
        CellState cell(ctx.info);
        long k = g.first;
        for (unsigned long r = 0; r < g.rows; ++r)
            for (unsigned long j = 0; j < g.cols; ++j, ++k) {
                // The operand index still advances here, so a missing cell keeps its place in the
                // grid and adds nothing to its row or column.
                if (k >= node->count())
                    continue;
                cell.operand(k);
                Box b;
                cell_layout(long(j))->request(ctx, Box::unconstrained, b);
                g.ascent[r] = std::max<long>(g.ascent[r], b.ascent);
                g.descent[r] = std::max<long>(g.descent[r], b.descent);
                g.width[j] = std::max<long>(g.width[j], b.width);
            }
    }
    long const maxa = *std::max_element(g.ascent.begin(), g.ascent.end());
    long const maxd = *std::max_element(g.descent.begin(), g.descent.end());
    long const maxw = *std::max_element(g.width.begin(), g.width.end());
    // Ascent and descent are levelled separately, so a row can become taller than any was: rows of
    // 10+2 and 6+8 both become 10+8.
    if (mEqualRows) {
        std::fill(g.ascent.begin(), g.ascent.end(), maxa);
        std::fill(g.descent.begin(), g.descent.end(), maxd);
    }
    if (mEqualColumns)
        std::fill(g.width.begin(), g.width.end(), maxw);
    long H = 0, W = 0;
    // A full gap is added for each row and column, not just between them. That leaves half a gap
    // at each outer edge, where draw() and allocate_placeholder() start.
    for (unsigned long r = 0; r < g.rows; ++r)
        H += g.ascent[r] + g.descent[r] + g.rs;
    for (unsigned long j = 0; j < g.cols; ++j)
        W += g.width[j] + g.cs;
    if (MathTableNode* t = table_node(ctx)) {
        for (unsigned long r = 0; r < g.rows; ++r) {
            t->row_ascent(int(r), g.ascent[r]);
            t->row_descent(int(r), g.descent[r]);
        }
        for (unsigned long j = 0; j < g.cols; ++j)
            t->col_width(int(j), g.width[j]);
    }
    // Puts the middle of the table two thirds of an ex above the baseline. With H = 60 and an ex
    // of 9, ascent is 30 + 6 = 36 and descent 24.
    long const ascent = H / 2 + 2 * ctx.real_ex() / 3;
    g.box = Box(W, ascent, H - ascent);
    return g;
}

void LayoutTable::request(GlyphContext& g, Box const&, Box& out)
{
    out = measure(math_context(g)).box;
}

// Left-aligned cells return at once; others are measured again, since the grid keeps column widths
// and not cell widths. In a column 40 wide, a cell 10 wide moves by 30 for 'r' and by 15 when
// centred, which is also the result for any other letter or none.
long LayoutTable::cell_x(MathNodeContext& ctx, Grid const& g, long col, long cx, long operand)
{
    char const align = mColumnAlign.empty() ? 'c' : letter(mColumnAlign, col);
    if (align == 'l')
        return cx;
    CellState cell(ctx.info);
    cell.operand(operand);
    Box b;
    cell_layout(col)->request(ctx, Box::unconstrained, b);
    return align == 'r' ? cx + g.width[col] - b.width
                        : cx + LayoutTools::hcenter(g.width[col], b.width);
}

void LayoutTable::draw(GlyphContext& gc, Allocation const& a)
{
    MathNodeContext& ctx = math_context(gc);
    Canvas* canvas = ctx.canvas;
    MathNode* node = ctx.info.node;
    if (!canvas || !node || node->count() == 0)
        return;
    Grid const g = measure(ctx);
    if (g.rows == 0 || g.cols == 0)
        return;
    long const left = a.origin.x, right = left + g.box.width;
    long const top = long(a.origin.y) - g.box.ascent, bottom = long(a.origin.y) + g.box.descent;
    std::string const rowl = lines(ctx, 0), coll = lines(ctx, 1), frame = lines(ctx, 2);
    // Converts the line width to pixels and sets the pen for each rule, as neighbouring lines may
    // have different letters.
    auto rule = [&](char c, Point from, Point to) {
        if (c == 'n')
            return;
        long const w = canvas->twips_to_pixel(Extent(line_twips(c), 0)).width;
        canvas->pen(Pen(w, ctx.info.color, Pen::solid), true);
        canvas->line(from, to);
    };
    long rowtop = top + g.rs / 2;
    long k = g.first;
    for (unsigned long r = 0; r < g.rows; ++r) {
        long const base = rowtop + g.ascent[r];
        long cx = left + g.cs / 2;
        for (unsigned long j = 0; j < g.cols; ++j, ++k) {
            if (k < node->count()) {
                // cell_x() uses a guard of its own that ends on return, so the operand has to be
                // set again for drawing.
                long const x = cell_x(ctx, g, long(j), cx, k);
                CellState cell(ctx.info);
                cell.operand(k);
                cell_layout(long(j))->draw(ctx, Allocation(Point(x, base), Box::unconstrained));
            }
            cx += g.width[j] + g.cs;
        }
        // Moves to the top of the next row, then the line goes half a gap back up. With a gap of 8
        // and a row of 20 starting at 4, the next row starts at 32 and the line is at 28, midway.
        rowtop = base + g.descent[r] + g.rs;
        if (r + 1 < g.rows)
            rule(letter(rowl, long(r)), Point(left, rowtop - g.rs / 2),
                 Point(right, rowtop - g.rs / 2));
    }
    // Starts at the edge, not half a gap in, so adding a width and a gap lands midway between
    // columns.
    long cx = left;
    for (unsigned long j = 0; j + 1 < g.cols; ++j) {
        cx += g.width[j] + g.cs;
        rule(letter(coll, long(j)), Point(cx, top), Point(cx, bottom));
    }
    // Frame letters run top, left, bottom, right; a single letter applies to all four sides
    // through letter().
    rule(letter(frame, 0), Point(left, top), Point(right, top));
    rule(letter(frame, 1), Point(left, top), Point(left, bottom));
    rule(letter(frame, 2), Point(left, bottom), Point(right, bottom));
    rule(letter(frame, 3), Point(right, top), Point(right, bottom));
}

bool LayoutTable::allocate_placeholder(long i, MathNodeContext& ctx, Allocation const& a,
                                       Allocation& out)
{
    long f, l;
    if (!child_range_impl(ctx, f, l) || i < f || i > l || count() == 0)
        return false;
    Grid const g = measure(ctx);
    if (g.cols == 0 || g.rows == 0)
        return false;
    // Operands fill the grid row by row. With f = 2 and 3 columns, operand 7 gives k = 5, so row
    // 1, column 2.
    long const k = i - f, r = k / long(g.cols), c = k % long(g.cols);
    if (r >= long(g.rows))
        return false;
    long x = long(a.origin.x) + g.cs / 2;
    for (long j = 0; j < c; ++j)
        x += g.width[j] + g.cs;
    // Follows the same steps as draw(), so the place found matches the drawn cell; adding the
    // row's ascent afterwards turns its top into a baseline.
    long y = long(a.origin.y) - g.box.ascent + g.rs / 2;
    for (long q = 0; q < r; ++q)
        y += g.ascent[q] + g.descent[q] + g.rs;
    y += g.ascent[r];
    x = cell_x(ctx, g, c, x, i);
    CellState cell(ctx.info);
    cell.operand(i);
    Box b;
    cell_layout(c)->request(ctx, Box::unconstrained, b);
    cell_layout(c)->allocate_placeholder(i, ctx, Allocation(Point(x, y), b), out);
    return true;
}

bool LayoutTable::pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
                       Point p)
{
    long f, l;
    if (!child_range_impl(ctx, f, l) || index < f || index > l)
        return false;
    // Set after the range test and held during the base class call, so the child is searched with
    // display style off, as it was measured.
    CellState cell(ctx.info);
    return MathPolyLayout::pick(index, sel, ctx, a, p);
}

bool LayoutTable::allocate_selection(long index, MathSelection* sel, unsigned depth,
                                     MathNodeContext& ctx, Allocation const& a, Allocation& out)
{
    long f, l;
    if (!child_range_impl(ctx, f, l) || index < f || index > l)
        return false;
    CellState cell(ctx.info);
    return MathPolyLayout::allocate_selection(index, sel, depth, ctx, a, out);
}

// Moves one cell by arrow key without wrapping: at an edge it returns false, so an enclosing
// layout can try. With f = 0 and 3 columns, up from operand 4 gives 1 and right gives 5.
bool LayoutTable::get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                         long& out)
{
    long f, l;
    if (!child_range_impl(ctx, f, l) || index < f || index > l)
        return false;
    unsigned long rows, cols;
    dimensions(ctx, rows, cols);
    if (rows == 0 || cols == 0)
        return false;
    long const k = index - f, r = k / long(cols), c = k % long(cols);
    long nr = r, nc = c;
    switch (key) {
    case 38:
        if (r == 0)
            return false;
        nr = r - 1;
        break;
    case 37:
        if (c == 0)
            return false;
        nc = c - 1;
        break;
    case 39:
        if (c + 1 >= long(cols))
            return false;
        nc = c + 1;
        break;
    case 40:
        if (r + 1 >= long(rows))
            return false;
        nr = r + 1;
        break;
    default:
        // A key that is not an arrow counts as handled and leaves the caret's operand unchanged.
        out = index;
        return true;
    }
    out = long(cols) * nr + f + nc;
    return true;
}

}  // namespace Tark
