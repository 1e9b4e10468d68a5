#include "glyph/math_node.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

using namespace Tark;
using MathTest::make_template;
using MathTest::Surface;

namespace {

struct Nodes {
    Nodes() { ci = make_template(&table, "ci", new LayoutIdentNode); }
    Mut::Ref<MathNode> ident(char const* t)
    {
        Mut::Ref<MathNode> n(new MathIdentNode(ci));
        n->text(t);
        return n;
    }
    TemplateTable table;
    MathTemplate* ci;
};

Allocation const kAt(Point(300, 500), Box::unconstrained);

// The node's own rectangle where it is drawn.
Rect own_rect(MathNode* n, Surface& s)
{
    Allocation own;
    n->allocate(s.ctx, kAt, own);
    return own.rect();
}

} // namespace

TEST(MathNodeDraw, SelectedNodeIsFilledWithFocusAndFramedWithout)
{
    Nodes t;
    for (bool focus : {true, false}) {
        Surface s(1500, 900);
        s.imp.has_focus = focus;
        Mut::Ref<MathNode> x = t.ident("x");
        x->selected(true);
        x->draw(s.ctx, kAt);
        Rect const r = own_rect(x, s);
        int const mid = (r.top + r.bottom) / 2;
        EXPECT_EQ(s.at(r.left - 10, mid), QColor(255, 255, 0)) << focus;
        EXPECT_EQ(s.at(r.left - 5, mid), focus ? QColor(255, 255, 0) : QColor(255, 255, 255)) << focus;
        EXPECT_EQ(s.ctx.info.caret_pos, -1);
        EXPECT_FALSE(s.ctx.info.in_selection);
    }
}

TEST(MathNodeDraw, InPlaceOperandPrintsGreen)
{
    Nodes t;
    Surface s(1500, 900);
    s.canvas.printing(true);
    Mut::Ref<MathNode> x = t.ident("x");
    x->ip_operand(true);
    x->selected(true); // selection is not printed
    x->draw(s.ctx, kAt);
    Rect const r = own_rect(x, s);
    EXPECT_EQ(s.at(r.left - 5, (r.top + r.bottom) / 2), QColor(0, 255, 0));
}

TEST(MathNodeDraw, OneLetterIdentifiersAreSlanted)
{
    Nodes t;
    struct Case {
        char const* text;
        bool slanted;
    } const cases[] = {{"x", true}, {"xy", false}, {"7", false}};
    for (auto const& c : cases) {
        Surface on(1500, 900), off(1500, 900);
        off.ctx.info.slanted_idents = false;
        t.ident(c.text)->draw(on.ctx, kAt);
        t.ident(c.text)->draw(off.ctx, kAt);
        EXPECT_EQ(on.image() != off.image(), c.slanted) << c.text;
        EXPECT_FALSE(on.ctx.info.normal_font.spec()->italic()) << c.text;
    }
    // An already italic main font stays italic.
    Surface it(1500, 900);
    it.ctx.info.normal_font.spec(it.ctx.info.normal_font.spec()->italic(true));
    Box b;
    t.ident("xy")->request(it.ctx, Box::unconstrained, b);
    EXPECT_TRUE(it.ctx.info.normal_font.spec()->italic());
}

TEST(MathNodeDraw, RequestIsCachedUntilModified)
{
    Nodes t;
    Surface s(10, 10);
    Mut::Ref<MathNode> x = t.ident("x");
    EXPECT_FALSE(x->requested());
    Box b1, b2;
    x->request(s.ctx, Box::unconstrained, b1);
    EXPECT_TRUE(x->requested());
    EXPECT_GT(b1.width, 0);
    x->text("xxxx");
    EXPECT_FALSE(x->requested());
    x->request(s.ctx, Box::unconstrained, b2);
    EXPECT_GT(b2.width, b1.width);
}

TEST(MathNodeDraw, OperandsAreAllocatedThroughTheTemplate)
{
    // A template whose layout shows nothing puts every operand at its origin.
    Nodes t;
    Surface s(10, 10);
    Mut::Ref<MathNode> e(new MathExprNode(make_template(&t.table, "e", new MathPolyLayout)));
    e->append(t.ident("a").get());
    Allocation a;
    e->allocate(0, s.ctx, Allocation(Point(40, 50), Box()), a);
    EXPECT_EQ(a.origin, Point(40, 50));
    EXPECT_GT(a.box.width, 0);
}
