/*
 * Checks how LayoutTable measures, draws and navigates a grid of operands. A test fills in
 * Settings, and Grid builds from it the layout, a template that carries the layout and a node
 * holding the operands. Results are read back in two ways: as metrics from measure() or request(),
 * and as positions from the recording canvas, which are compared with cell(). A second Grid in a
 * test gets a Logged of its own, so the drawing records stay apart.
 */
#include "layout/layout_placeholder.h"
#include "layout/layout_table.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

using namespace Tark;
using MathTest::Logged;
using MathTest::make_template;

namespace {

// Drawing and cell lookups share this allocation, so a recorded position can be compared directly
// with one from cell().
Allocation const kAt(Point(300, 2000), Box::unconstrained);

struct Settings {
    unsigned long rows = 2, cols = 2;
    char const* rowlines = nullptr;
    char const* columnlines = nullptr;
    char const* columnalign = nullptr;
    bool equalrows = false;
    // Shape kept by the node. It takes effect where the template's rows and cols are 0; with both
    // shapes 0 there is no table to lay out.
    unsigned long node_rows = 0, node_cols = 0;
};

// A table node of identifier operands under a table template, made current.
struct Grid : MathTest::NodeFixture {
    Grid(Settings const& s, std::vector<char const*> const& operands, MathNodeContext& c) : NodeFixture(c)
    {
        layout = new LayoutTable(0, -1, s.rows, s.cols, s.rowlines, s.columnlines, nullptr, s.columnalign,
                                 s.equalrows, false);
        // A single running placeholder is the table's one child; it stands for whichever operand a
        // cell shows, so the layout does not grow with the shape.
        layout->append(new LayoutRunningPlaceholder(&table, 0, 0, -1, LayoutPlaceholder::inherit));
        MathTemplate* t = make_template(&table, "matrix", layout);
        EXPECT_EQ(t->table_layout, layout);
        node = new MathTableNode(t, s.node_rows, s.node_cols);
        show(node.get(), operands);
    }
    Allocation cell(long i) { return placeholder(layout, i, kAt); }
    LayoutTable* layout;
    Mut::Ref<MathTableNode> node;
};

} // namespace

TEST(Tables, RowLinesBetweenRows)
{
    for (char const* rowlines : {static_cast<char const*>(nullptr), "S"}) {
        Logged l;
        Settings s;
        s.rowlines = rowlines;
        s.columnlines = "n";
        Grid g(s, {"a", "b", "c", "d"}, l.ctx);
        g.layout->draw(l.ctx, kAt);
        if (!rowlines) {
            EXPECT_TRUE(l.canvas.lines.empty());
            continue;
        }
        // Two rows have one gap, hence one line: no line is drawn above or below the table, and
        // the "n" columns add none.
        ASSERT_EQ(l.canvas.lines.size(), 1u);
        auto const& line = l.canvas.lines[0];
        EXPECT_EQ(line.width, 30); // 30 twips on a 1440-dpi canvas
        EXPECT_EQ(line.from.y, line.to.y);
        // y grows downwards. With two columns, cell 2 starts the second row, so the line must lie
        // strictly between the two rows.
        EXPECT_GT(line.from.y, g.cell(0).bottom());
        EXPECT_LT(line.from.y, g.cell(2).top());
        EXPECT_EQ(g.node->row_ascent(l.ctx, 0), g.cell(0).box.ascent);
    }
}

TEST(Tables, ColumnAlignment)
{
    Logged l;
    Settings s;
    s.columnalign = "lr";
    Grid g(s, {"mmm", "i", "i", "mmm"}, l.ctx);
    // Operands fill the table row by row, so cells 0 and 2 share the first column ("l") and cells
    // 1 and 3 the second ("r").
    EXPECT_EQ(g.cell(2).left(), g.cell(0).left());
    EXPECT_EQ(g.cell(1).right(), g.cell(3).right());
    Settings centred;
    Logged l2;
    Grid c(centred, {"mmm", "i", "i", "mmm"}, l2.ctx);
    // Without a columnalign the narrow "i" is centred, so it starts to the right of the wide "mmm"
    // above it.
    EXPECT_GT(c.cell(2).left(), c.cell(0).left());
}

TEST(Tables, EqualRows)
{
    Logged l;
    Settings s;
    s.cols = 1;
    Grid plain(s, {"", "x"}, l.ctx);
    LayoutTable::Grid const a = plain.layout->measure(l.ctx);
    // The comparison below means something only if the empty first row is naturally lower than the
    // row with "x".
    ASSERT_LT(a.ascent[0], a.ascent[1]);
    Logged l2;
    s.equalrows = true;
    Grid equal(s, {"", "x"}, l2.ctx);
    LayoutTable::Grid const b = equal.layout->measure(l2.ctx);
    EXPECT_EQ(b.ascent[0], b.ascent[1]);
    EXPECT_EQ(b.descent[0], b.descent[1]);
    // Both rows take the height of the taller row 1, and the spacing rs is counted once per row,
    // giving twice the sum.
    EXPECT_EQ(long(b.box.ascent) + b.box.descent, 2 * (b.ascent[1] + b.descent[1] + b.rs));
    // The table is centred two thirds of an ex above the baseline. With a total height of 120 and
    // an ex of 30, the ascent is 60 + 20 = 80.
    EXPECT_EQ(b.box.ascent, (long(b.box.ascent) + b.box.descent) / 2 + 2 * l2.ctx.real_ex() / 3);
}

TEST(Tables, ShapeFromTheNodeOrNothing)
{
    Logged l;
    Settings s;
    s.rows = s.cols = 0;
    Grid g(s, {"a", "b"}, l.ctx);
    Box b;
    g.layout->request(l.ctx, Box::unconstrained, b);
    EXPECT_EQ(b, Box::zero);
    g.layout->draw(l.ctx, kAt);
    EXPECT_TRUE(l.canvas.log.empty());
    EXPECT_TRUE(l.canvas.lines.empty());
    Allocation out;
    // A table without a shape has no place for operand 0 either, although the node holds it.
    EXPECT_FALSE(g.layout->allocate_placeholder(0, l.ctx, kAt, out));

    Logged l2;
    s.node_rows = 1;
    s.node_cols = 2;
    Grid n(s, {"a", "b"}, l2.ctx);
    n.layout->request(l2.ctx, Box::unconstrained, b);
    EXPECT_GT(b.width, 0);
    EXPECT_EQ(n.cell(1).origin.y, n.cell(0).origin.y);
}

TEST(Tables, FiveOperandsInTwoByThree)
{
    Logged l;
    Settings s;
    s.cols = 3;
    Grid g(s, {"a", "b", "ccc", "d", "q"}, l.ctx);
    // Six cells for five operands: the last cell stays empty and must add nothing to the width of
    // column 2.
    LayoutTable::Grid const m = g.layout->measure(l.ctx);
    Box c2;
    g.node->operand(2)->request(l.ctx, Box::unconstrained, c2);
    EXPECT_EQ(m.width[2], c2.width); // from row 0 alone
    g.layout->draw(l.ctx, kAt);
    EXPECT_EQ(l.canvas.in("Serif").size(), 7u); // the bytes of a, b, ccc, d and q
    // The caret allocation of an operand lies where it is drawn.
    Allocation const q = g.cell(4);
    bool found = false;
    for (auto const& t : l.canvas.in("Serif"))
        if (t.byte == 'q') {
            found = true;
            EXPECT_EQ(t.at.y, q.origin.y);
            EXPECT_GE(t.at.x, q.origin.x);
            EXPECT_LE(t.at.x, q.origin.x + 10); // left bearing only
        }
    EXPECT_TRUE(found);
    long to = -1;
    // Child 4 is in row 1, column 1. Code 38 leads to 4 - 3 = 1 in the same column, 40 finds no
    // child, and 13 gives back 4 itself.
    EXPECT_TRUE(g.layout->get_neighbour_child(l.ctx, 4, 38, to));
    EXPECT_EQ(to, 1);
    EXPECT_FALSE(g.layout->get_neighbour_child(l.ctx, 4, 40, to));
    EXPECT_TRUE(g.layout->get_neighbour_child(l.ctx, 4, 13, to));
    EXPECT_EQ(to, 4);
}

TEST(Tables, ShapesFarBeyondTheOperandsShowNothing)
{
    // Every cell of a table is walked: a shape from a damaged template
    // definition or node, far beyond the operands, gives an empty table at
    // once; a shape the operands fill, or a small one, is laid out.
    struct Case {
        unsigned long rows, cols, node_rows, node_cols;
        // The 3 by 3 case has nine cells for four operands and is still shown, so some empty cells
        // are allowed. A single row of 100001 columns is refused just like a huge square.
        bool shown;
    } const cases[] = {
        {2147483647UL, 2147483647UL, 0, 0, false},
        {0, 0, 100000, 100000, false},
        {1, 100001, 0, 0, false},
        {3, 3, 0, 0, true},
        {0, 0, 2, 2, true},
    };
    for (auto const& c : cases) {
        Logged l;
        Settings s;
        s.rows = c.rows;
        s.cols = c.cols;
        s.node_rows = c.node_rows;
        s.node_cols = c.node_cols;
        Grid g(s, {"a", "b", "c", "d"}, l.ctx);
        Box box;
        g.layout->request(l.ctx, Box::unconstrained, box);
        EXPECT_EQ(box.width > 0, c.shown) << c.rows << "x" << c.cols << " / " << c.node_rows << "x" << c.node_cols;
        g.layout->draw(l.ctx, kAt);
        EXPECT_EQ(!l.canvas.log.empty(), c.shown) << c.rows << "x" << c.cols;
        long out = -1;
        // The neighbour search must give up on a refused shape too, not just measuring and
        // drawing.
        EXPECT_EQ(g.layout->get_my_neighbour_child(l.ctx, 0, 39, out), c.shown);
    }
}
