// Clicks on formula atoms: the caret lands where it is drawn.
#include "glyph/math_node.h"
#include "layout/layout_atom.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

using namespace Tark;

// A string is drawn after its opening quote; a click is measured from
// there, for string tokens and string nodes alike.
TEST(LayoutClicks, AStringIsMeasuredFromAfterItsOpeningQuote)
{
    MathTest::Surface s(10, 10);
    Mut::Ref<LayoutString> token(new LayoutString("mm"));
    Mut::Ref<LayoutStringNode> layout(new LayoutStringNode);
    TemplateTable table(nullptr);
    Mut::Ref<MathNode> node(table.get_template("string")->create_node());
    node->text("mm");
    s.ctx.info.node = node.get();
    LayoutAtom::select_font(s.ctx, MathString::normal);
    long const q = s.canvas.text_extent("\"", 1).width;
    long const w = s.canvas.text_extent("m", 1).width;
    ASSERT_GT(q, 4);
    Allocation const a(Point(0, 0), Box::unconstrained);
    for (LayoutAtom* l : {static_cast<LayoutAtom*>(token.get()), static_cast<LayoutAtom*>(layout.get())}) {
        EXPECT_EQ(l->caret_pos(s.ctx, a, Point(q + 1, 0)), 0);
        EXPECT_EQ(l->caret_pos(s.ctx, a, Point(q + w - 4, 0)), 0);
        EXPECT_EQ(l->caret_pos(s.ctx, a, Point(q + w + 4, 0)), 1);
        EXPECT_EQ(l->caret_pos(s.ctx, a, Point(q + 2 * w - 4, 0)), 1);
    }
    s.ctx.info.node = nullptr;
}
