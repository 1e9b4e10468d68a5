// A whole formula drawn on a 1440-dpi pixmap: fences around a fraction, a
// root and a table with lines, checked where the computed boxes put them.
#include "layout/layout_fraction.h"
#include "layout/layout_placeholder.h"
#include "layout/layout_table.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

using namespace Tark;
using MathTest::make_template;

namespace {

using Slant = LayoutPlaceholder::Slanting;

LayoutFixedPlaceholder* fixed(TemplateTable& t, long i)
{
    return new LayoutFixedPlaceholder(&t, 0, i, LayoutPlaceholder::inherit);
}

bool dark(QImage const& img, long x, long y)
{
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(int(x), int(y))) < 128;
}

// Whether any pixel of the rectangle is dark.
bool any_dark(QImage const& img, long x0, long y0, long x1, long y1)
{
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x)
            if (dark(img, x, y))
                return true;
    return false;
}

struct Formula {
    Formula()
    {
        ci = make_template(&table, "ci", new LayoutIdentNode);
        cn = make_template(&table, "cn", new LayoutNumberNode);
        frac_layout = new LayoutFraction(1);
        frac_layout->append(fixed(table, 0));
        frac_layout->append(fixed(table, 1));
        frac = make_template(&table, "frac", frac_layout);
        auto row = new LayoutRow;
        row->append(table.get_layout_op("(", LayoutOp::prefix));
        row->append(fixed(table, 0));
        row->append(table.get_layout_op(")", LayoutOp::postfix));
        fenced = make_template(&table, "fenced", row);
        auto root_layout = new LayoutRoot;
        root_layout->append(fixed(table, 0));
        root_layout->append(fixed(table, 1));
        root = make_template(&table, "root", root_layout);
        table_layout = new LayoutTable(0, -1, 2, 2, "S", "s", nullptr, nullptr, false, false);
        table_layout->append(new LayoutRunningPlaceholder(&table, 0, 0, -1, Slant::inherit));
        matrix = make_template(&table, "matrix", table_layout);
        auto seq = new LayoutOperatorRow(0, -1);
        seq->append(new LayoutRunningPlaceholder(&table, 0, 0, -1, Slant::inherit));
        seq->append(table.get_layout_op("+", LayoutOp::infix));
        top_t = make_template(&table, "top", seq);

        frac_node = expr(frac, {atom(ci, "a"), atom(cn, "1")});
        // a taller fraction, so that the parentheses are built from pieces
        MathNode* inner = expr(frac, {atom(ci, "x"), atom(ci, "y")});
        frac_node->replace(0, inner);
        fenced_node = expr(fenced, {frac_node});
        root_node = expr(root, {atom(ci, "z"), atom(cn, "3")});
        table_node = new MathTableNode(matrix, 2, 2);
        for (char const* t : {"1", "2", "3", "4"})
            table_node->append(atom(cn, t));
        top = expr(top_t, {fenced_node, root_node, table_node});
    }
    MathNode* atom(MathTemplate* t, char const* text)
    {
        MathAtomNode* n = t == ci ? static_cast<MathAtomNode*>(new MathIdentNode(t)) : new MathNumberNode(t);
        n->text(text);
        return n;
    }
    MathNode* expr(MathTemplate* t, std::vector<MathNode*> ops)
    {
        auto n = new MathExprNode(t);
        for (auto o : ops)
            n->append(o);
        return n;
    }
    TemplateTable table;
    MathTemplate *ci, *cn, *frac, *fenced, *root, *matrix, *top_t;
    LayoutFraction* frac_layout;
    LayoutTable* table_layout;
    MathNode *frac_node, *fenced_node, *root_node;
    MathTableNode* table_node;
    Mut::Ref<MathNode> top;
};

} // namespace

TEST(FormulaImage, BarPiecesAndLinesWhereTheBoxesSay)
{
    MathTest::app();
    Formula f;
    MathStyle style;
    Qt_Pixmap_Canvas gauge(Extension(0, 0, 1, 1), nullptr, 1440);
    MathNodeContext measure(GlyphContext(nullptr, nullptr, nullptr, &gauge, &gauge), &style);
    Box box;
    f.top->request(measure, Box::unconstrained, box);
    ASSERT_GT(box.width, 1000);
    long const margin = 300;
    Qt_Pixmap_Canvas canvas(Extension(0, 0, long(box.ascent) + box.descent + 2 * margin, box.width + 2 * margin),
                            nullptr, 1440);
    canvas.erase(Color::white);
    MathNodeContext ctx(GlyphContext(nullptr, nullptr, nullptr, &canvas, &canvas), &style);
    Allocation const at(Point(margin, margin + box.ascent), Box::unconstrained);
    f.top->draw(ctx, at);
    QImage const img = canvas.pixmap()->toImage();
    std::string const path = testing::TempDir() + "kxmath_formula.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path)));
    std::printf("formula image: %s\n", path.c_str());

    // Where each part went.
    Allocation own, fenced, frac, tab;
    f.top->allocate(ctx, at, own);
    f.top->allocate(0, ctx, own, fenced);
    f.fenced_node->allocate(0, ctx, fenced, frac);
    f.top->allocate(2, ctx, own, tab);

    // The fraction bar spans the fraction on the math axis.
    ctx.info.node = f.frac_node;
    LayoutFraction::Metrics const m = f.frac_layout->measure(ctx, Box::unconstrained);
    long const axis = frac.origin.y - m.a;
    // The generated bar glyph has its ink 30 thousandths of an em each side
    // of its baseline; the em is 240 units here.
    long const ink_top = axis - 30 * 240 / 1000, ink_bottom = axis + 30 * 240 / 1000;
    for (long x : {frac.left() + 20, frac.left() + frac.box.width / 2, frac.right() - 20})
        EXPECT_TRUE(any_dark(img, x, ink_top - 1, x, ink_bottom + 1)) << x << " axis " << axis;
    EXPECT_FALSE(any_dark(img, frac.right() + 3, ink_top, frac.right() + 3, ink_bottom));

    // The parentheses are drawn left and right of the fraction, over its height.
    EXPECT_TRUE(any_dark(img, fenced.left(), frac.top() + 20, frac.left() - 1, frac.top() + 60));
    EXPECT_TRUE(any_dark(img, fenced.left(), frac.bottom() - 60, frac.left() - 1, frac.bottom() - 20));
    // ")" is drawn x_offset (472/3000 of the depth) right of its origin
    EXPECT_TRUE(any_dark(img, frac.right() + 1, axis - 10, fenced.right() + 300, axis + 10));

    // The row line lies between the table's rows, 30 twips wide, across it.
    ctx.info.node = f.table_node;
    LayoutTable::Grid const g = f.table_layout->measure(ctx);
    long const top = long(tab.origin.y) - g.box.ascent;
    long const line_y = top + g.rs / 2 + g.ascent[0] + g.descent[0] + g.rs / 2;
    for (long x : {tab.left() + 5, tab.left() + tab.box.width / 4, tab.right() - 5})
        EXPECT_TRUE(dark(img, x, line_y)) << x;
    EXPECT_TRUE(dark(img, tab.left() + 5, line_y - 14));
    EXPECT_FALSE(dark(img, tab.left() + 5, line_y - 20));
    // The column line crosses the table from top to bottom.
    long const col_x = tab.left() + g.width[0] + g.cs;
    EXPECT_TRUE(dark(img, col_x, top + 5));
    EXPECT_TRUE(dark(img, col_x, top + g.box.ascent + g.box.descent - 5));
    ctx.info.node = nullptr;
}
