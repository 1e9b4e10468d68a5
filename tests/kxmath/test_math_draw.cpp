/*
 * Draws formula nodes on test surfaces and checks the pixels, sizes and logged characters that
 * result. Nodes supplies identifier nodes from one shared template, and kAt is the common drawing
 * place. The selection and operand tests ask own_rect where the node lies and sample pixels just
 * left of it. The last test replaces the surface with a logging canvas whose damaged columns it
 * moves between draws.
 */
#include "glyph/math_node.h"
#include "math_test_support.h"

#include <gtest/gtest.h>

using namespace Tark;
using MathTest::make_atom;
using MathTest::make_template;
using MathTest::Surface;

namespace {

struct Nodes {
    Nodes() { ci = make_template(&table, "ci", new LayoutIdentNode); }
    Mut::Ref<MathNode> ident(char const* t) { return Mut::Ref<MathNode>(make_atom(ci, t)); }
    TemplateTable table;
    MathTemplate* ci;
};

// Far enough from the surface's left edge that the pixels sampled up to 10 left of a node still
// lie in the image.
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
        // Half height keeps the samples away from the top and bottom edges of a frame.
        int const mid = (r.top + r.bottom) / 2;
        // Ten pixels left is yellow in both cases. Five pixels left lies inside the frame, so it
        // is yellow only when the area is filled and white when it is just framed.
        EXPECT_EQ(s.at(r.left - 10, mid), QColor(255, 255, 0)) << focus;
        EXPECT_EQ(s.at(r.left - 5, mid), focus ? QColor(255, 255, 0) : QColor(255, 255, 255)) << focus;
        // Drawing must leave no trace of the selection in the context, or whatever is drawn next
        // with it would count as selected.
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
    // The same offset shows yellow for a focused selection on screen, so green proves that the
    // operand colour is used instead.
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
        // The two surfaces differ only in slanted_idents, so the images differ exactly when the
        // flag affects the text.
        Surface on(1500, 900), off(1500, 900);
        off.ctx.info.slanted_idents = false;
        t.ident(c.text)->draw(on.ctx, kAt);
        t.ident(c.text)->draw(off.ctx, kAt);
        EXPECT_EQ(on.image() != off.image(), c.slanted) << c.text;
        // The slant may only last for the draw; the context's own font must be upright again
        // afterwards.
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
    // A kept cache would make the second request return the width of the single letter.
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
    // The origin passes through unchanged, while the width has to come from the operand, as the
    // box handed in is a default one.
    EXPECT_EQ(a.origin, Point(40, 50));
    EXPECT_GT(a.box.width, 0);
}

namespace {

// A logging canvas damaged only between two columns.
class ColumnDamage : public MathTest::LoggingCanvas {
public:
    // The wide default bounds make everything count as damaged, so the first draw logs the whole
    // string.
    long left = -(1L << 30), right = 1L << 30;
    // A rectangle that only touches a bound is not damaged: with left at 100, one ending at 100 is
    // skipped and one ending at 101 is not.
    bool damaged(Rect const& r) const override { return r.right > left && r.left < right; }
};

} // namespace

// A long number draws the characters the damage reaches and hardly more,
// at their places in the whole string.
TEST(MathNodeDraw, LongDigitStringsDrawWhatIsDamaged)
{
    MathTest::app();
    Nodes t;
    std::string digits;
    // A fixed seed gives the same digits on each run. Their irregular order matters, because a
    // repeating pattern would let the search below find the drawn run in the wrong place.
    unsigned seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        digits += char('0' + (seed >> 16) % 10);
    }
    Mut::Ref<MathNode> n = t.ident(digits.c_str());
    MathStyle style;
    ColumnDamage canvas;
    MathNodeContext ctx(GlyphContext(nullptr, nullptr, nullptr, &canvas, &canvas), &style);
    n->draw(ctx, kAt);
    ASSERT_EQ(canvas.log.size(), digits.size());
    long const x0 = canvas.log.front().at.x;
    // Covers the start, one character in, the middle and the very end, where 2990 + 10 just
    // reaches the length of 3000.
    for (long first : {0L, 1L, 1500L, 2990L}) {
        long const last = std::min<long>(first + 10, long(digits.size()));
        // The damage spans ten characters, from the width of the text before first to the width of
        // the text before last.
        canvas.left = x0 + canvas.text_extent(digits.c_str(), first).width;
        canvas.right = x0 + canvas.text_extent(digits.c_str(), last).width;
        canvas.log.clear();
        n->draw(ctx, kAt);
        ASSERT_FALSE(canvas.log.empty()) << first;
        std::string drawn;
        for (auto const& c : canvas.log)
            drawn += char(c.byte);
        // The drawn run is a piece of the string that covers the damage.
        std::size_t const found = digits.find(drawn, std::size_t(std::max(0L, first - 20)));
        ASSERT_NE(found, std::string::npos) << first;
        EXPECT_LE(long(found), first) << first;
        EXPECT_GE(long(found + drawn.size()), last) << first;
        // Ten characters are damaged; up to 40 allows some slack on both sides but not a draw of
        // the whole string.
        EXPECT_LE(drawn.size(), 40u) << first;
        // The run must start where the full string would put it, measured as the width of all the
        // digits before it.
        EXPECT_EQ(canvas.log.front().at.x, x0 + canvas.text_extent(digits.c_str(), long(found)).width) << first;
    }
}
