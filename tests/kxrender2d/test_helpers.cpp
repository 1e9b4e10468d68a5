// Drawing helpers, clip guard, text splitting and pane-tree basics.
#include "render2d_test.h"

#include <cmath>
#include <limits>

using namespace Graph2d;
using namespace R2dTest;
using Tark::Point;
using Tark::Rect;

namespace {

// Splits grey levels at the middle: black pen strokes count as dark, faint edge pixels do not. The
// caller keeps x and y inside the image, because QImage::pixel has no meaningful result outside
// it.
bool dark(QImage const& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

} // namespace

// Size 10 around (50, 50): a straight arm ends near 60 and a diagonal one near 50 + 0.7 * 10 = 57.
// The negative probes sit 2 pixels beyond those ends, which leaves a pixel of play for how a line
// end is rasterised; (60, 60) would be dark if the diagonals were as long as the straight arms.
TEST(DrawTools, StarIsACrossAndADiagonalCrossOfSevenTenths)
{
    Pixmap px(100, 100);
    // Without smoothing a pixel is either fully drawn or not at all, so the probes near the arm
    // ends do not depend on blended greys.
    px.canvas->antialias(false);
    px.canvas->pen(Tark::Pen(1, Tark::Color::black), true);
    Point p(50, 50);
    DrawTools::DrawPoint(px.canvas, p, PlotDom::tok_Stars, 10);
    QImage const img = px.image();
    keep(img, "star");
    // The straight arms reach 10, the diagonal ones 7.
    EXPECT_TRUE(dark(img, 60, 50));
    EXPECT_TRUE(dark(img, 40, 50));
    EXPECT_TRUE(dark(img, 50, 60));
    EXPECT_FALSE(dark(img, 62, 50));
    EXPECT_TRUE(dark(img, 57, 57));
    EXPECT_TRUE(dark(img, 43, 43));
    EXPECT_FALSE(dark(img, 59, 59));
    EXPECT_FALSE(dark(img, 60, 60));
}

TEST(DrawTools, SymbolsBelowSizeOneAndUnknownStylesDrawNothing)
{
    Pixmap px(40, 40);
    px.canvas->pen(Tark::Pen(1, Tark::Color::black), true);
    Point p(20, 20);
    for (Mut::Token t : {PlotDom::tok_Circles, PlotDom::tok_FilledSquares, PlotDom::tok_FilledDiamonds,
                         PlotDom::tok_Crosses, PlotDom::tok_Stars})
        DrawTools::DrawPoint(px.canvas, p, t, 0);
    // The size is large enough here, so only the style can keep the symbol from being drawn.
    DrawTools::DrawPoint(px.canvas, p, PlotDom::tok_Solid, 10);
    QImage const img = px.image();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_FALSE(dark(img, x, y)) << x << "," << y;
}

// A pixmap whose canvas writes in Times.
class TimesText : public ::testing::Test {
protected:
    // Angle 0 and local8bit are the font state the tests below expect to find again after drawing
    // rotated or empty text.
    void SetUp() override { c->font(Tark::Font("Times", 240), Tark::Gauge::local8bit, 0); }
    // Must stay ahead of c: members are initialised in declaration order, and c reads px.canvas.
    Pixmap px{300, 300};
    Tark::Canvas* c = px.canvas;
};

TEST_F(TimesText, MultiLineTextAnchorsAndEmptyLines)
{
    Point const where(200, 100);
    Rect const r = DrawTools::DrawMLText(c, "a", where, PlotDom::tok_Right, PlotDom::tok_Top,
                                         PlotDom::tok_Left, 0, false);
    EXPECT_EQ(r.top, where.y);
    EXPECT_EQ(r.right, where.x);
    EXPECT_GT(r.width(), 0);
    EXPECT_GT(r.height(), 0);

    // An empty middle line adds the X-height, nothing else.
    Rect const two = DrawTools::DrawMLText(c, "a\nb", where, PlotDom::tok_Left, PlotDom::tok_Top,
                                           PlotDom::tok_Left, 0, true);
    Rect const three = DrawTools::DrawMLText(c, "a\n\nb", where, PlotDom::tok_Left, PlotDom::tok_Top,
                                             PlotDom::tok_Left, 0, true);
    // Both texts contain the lines a and b, so the subtraction cancels them and leaves what the
    // empty line adds.
    EXPECT_EQ(three.height() - two.height(), c->font_X_height());
    // Guards the check above, which would also hold if both sides were 0.
    EXPECT_GT(c->font_X_height(), 0);

    // Empty text: the empty rectangle at the anchor; the font stays.
    Rect const none = DrawTools::DrawMLText(c, "", where, PlotDom::tok_Center, PlotDom::tok_Center,
                                            PlotDom::tok_Left, 1.0, false);
    // Rect takes top, left, bottom, right, so the anchor x = 200, y = 100 turns into (100, 200,
    // 100, 200).
    EXPECT_EQ(none, Rect(100, 200, 100, 200));
    // A NaN angle must not stay in the canvas font: NaN equals nothing, so the angle check below
    // would fail.
    DrawTools::DrawMLText(c, "x\ny", where, PlotDom::tok_Center, PlotDom::tok_Center, PlotDom::tok_Left,
                          std::nan(""), false);
    EXPECT_EQ(c->text_angle(), 0);
    EXPECT_EQ(c->char_set(), Tark::Gauge::local8bit);
}

TEST_F(TimesText, RotatedTextCoversTheTurnedBox)
{
    Point const where(150, 150);
    Rect const flat = DrawTools::DrawMLText(c, "abc", where, PlotDom::tok_Left, PlotDom::tok_Top,
                                            PlotDom::tok_Left, 0, true);
    Rect const up = DrawTools::DrawMLText(c, "abc", where, PlotDom::tok_Left, PlotDom::tok_Top,
                                          PlotDom::tok_Left, M_PI / 2, true);
    // A quarter turn to the left: the width becomes the height, above where.
    EXPECT_NEAR(up.height(), flat.width(), 1);
    EXPECT_NEAR(up.width(), flat.height(), 1);
    // y grows downwards, so text that rises from the anchor has its bottom edge there.
    EXPECT_EQ(up.bottom, where.y);
    EXPECT_EQ(c->text_angle(), 0);
}

TEST(DrawTools, UnitsAndSixteenBitRange)
{
    // Lengths are in millimetres: 10 / 25.4 * 1440 = 566.9, expected as 567. For -1 the exact
    // value is -56.7 but -56 is expected, so negative lengths do not go to the nearest integer.
    EXPECT_EQ(DrawTools::Unit2Twips(10), 567);
    EXPECT_EQ(DrawTools::Unit2Twips(-1), -56);
    EXPECT_EQ(DrawTools::Unit2Twips(std::nan("")), 0);
    Pixmap px(10, 10);
    // 25.4 mm is one inch, so the result is the resolution of the canvas in dots per inch.
    EXPECT_NEAR(DrawTools::Unit2Pixel(px.canvas, 25.4), 100, 1);

    EXPECT_TRUE(DrawTools::Is16BitSave(32767L));
    EXPECT_TRUE(DrawTools::Is16BitSave(-32767L));
    EXPECT_FALSE(DrawTools::Is16BitSave(32768L));
    // The accepted range is symmetric: -32768 is refused although a signed 16-bit integer could
    // hold it.
    EXPECT_FALSE(DrawTools::Is16BitSave(-32768L));
    Point p(1, 40000);
    EXPECT_FALSE(DrawTools::Is16BitSave(p));
    Rect r(0, 0, 10, 32767);
    EXPECT_TRUE(DrawTools::Is16BitSave(r));

    EXPECT_EQ(DrawTools::Rotate(Point(5, 3), Point(1, 1), 0), Point(5, 3));
    // The point lies 10 to the right of the centre (1, 1); a quarter turn to the left puts it 10
    // above, at y = 1 - 10 = -9.
    EXPECT_EQ(DrawTools::Rotate(Point(11, 1), Point(1, 1), M_PI / 2), Point(1, -9));
}

TEST(SharedTools, SplitsAtOneKindOfBreak)
{
    struct Case {
        char const* text;
        std::vector<std::string> lines;
        unsigned longest;
    };
    // A text containing \r breaks there alone: in the third case \n stays inside the first line
    // and counts towards its length of 5. A break at the end yields a last empty line, and \r\n is
    // a single break.
    Case const cases[] = {
        {"2\r\n3", {"2", "3"}, 1},
        {"2\n\n3", {"2", "", "3"}, 1},
        {"ab\ncd\ref", {"ab\ncd", "ef"}, 5},
        {"x\r", {"x", ""}, 1},
        {"one", {"one"}, 3},
    };
    for (Case const& k : cases) {
        std::vector<SharedTools::TextFrag> frags;
        // Starts at a value no case expects, so a call that fails to write it is noticed.
        unsigned longest = 99;
        SharedTools::splitMLText(k.text, frags, &longest);
        std::vector<std::string> got;
        for (auto const& f : frags)
            got.emplace_back(f.text, f.length);
        EXPECT_EQ(got, k.lines) << k.text;
        EXPECT_EQ(longest, k.longest) << k.text;
    }
    std::vector<SharedTools::TextFrag> frags;
    unsigned longest = 7;
    // Empty and null texts add no fragment and leave longest as it was; the pointer to longest may
    // be null.
    SharedTools::splitMLText("", frags, &longest);
    SharedTools::splitMLText(nullptr, frags, nullptr);
    EXPECT_TRUE(frags.empty());
    EXPECT_EQ(longest, 7u);
}

// The frame a pane draws in is cut to the clip there is, also where it
// reaches past it; an unset rectangle keeps the clip.
TEST(StClipRect, AdoptsTheRectangleCutToTheClipThereIs)
{
    Pixmap px(100, 100);
    Tark::Canvas* c = px.canvas;
    Rect got;
    {
        StClipRect g(c);
        g.Adopt(Rect(5, 5, 50, 50), true);
        ASSERT_TRUE(c->clip_rect(&got));
        EXPECT_EQ(got, Rect(5, 5, 50, 50));
    }
    // The guard's scope has ended, and with it the clip: the canvas had none before, so it has
    // none again.
    EXPECT_FALSE(c->clip_rect(&got));

    c->clip_rect(Rect(10, 10, 90, 90));
    struct Case {
        Rect r;
        bool intersect;
        Rect expected;
    };
    // The last case has no overlap: cutting 95..99 to 10..90 would put the bottom above the top,
    // so an empty rectangle at (95, 95) is expected instead. That differs from the unset Rect(),
    // which leaves the clip alone.
    Case const cases[] = {
        {Rect(20, 20, 50, 50), true, Rect(20, 20, 50, 50)},
        {Rect(10, 20, 50, 50), true, Rect(10, 20, 50, 50)},  // shares the top
        {Rect(20, 0, 50, 50), true, Rect(20, 10, 50, 50)},   // reaches past the left
        {Rect(5, 20, 95, 50), true, Rect(10, 20, 90, 50)},   // past the top and bottom
        {Rect(20, 20, 50, 50), false, Rect(10, 10, 90, 90)},
        {Rect(0, 0, 200, 200), true, Rect(10, 10, 90, 90)},
        {Rect(), true, Rect(10, 10, 90, 90)},                // unset
        {Rect(95, 95, 99, 99), true, Rect(95, 95, 95, 95)},  // beside it: nothing
    };
    for (Case const& k : cases) {
        {
            StClipRect g(c);
            g.Adopt(k.r, k.intersect);
            ASSERT_TRUE(c->clip_rect(&got));
            EXPECT_EQ(got, k.expected) << k.r.top << "," << k.r.left << "," << k.intersect;
        }
        // Checked after each guard is gone, so that no case starts from the clip of the one
        // before.
        ASSERT_TRUE(c->clip_rect(&got));
        EXPECT_EQ(got, Rect(10, 10, 90, 90));
    }
}

TEST(ModelRect, TouchingRectanglesIntersectAndNaNNeverSeparates)
{
    ModelRect const a({0, 0}, {1, 1});
    EXPECT_EQ(a.top, 1);
    EXPECT_EQ(a.bottom, 0);
    // The two share just the corner (1, 1). The next two leave a gap along one axis only, which is
    // enough to separate them.
    EXPECT_TRUE(a.intersects(ModelRect({1, 1}, {2, 2})));
    EXPECT_FALSE(a.intersects(ModelRect({1.5, 0}, {2, 1})));
    EXPECT_FALSE(a.intersects(ModelRect({0, 2}, {1, 3})));
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Every ordered comparison with NaN is false, so a test that looks for a gap finds none.
    EXPECT_TRUE(a.intersects(ModelRect({nan, nan}, {nan, nan})));
}

TEST(Plot2dMultiPane, RangeWithoutChildrenIsLeftAlone)
{
    // With no children there is nothing to merge, so the caller's four values must come back
    // unchanged rather than as some empty range.
    Plot2dMultiPane pane(nullptr, nullptr);
    double x0 = 1, x1 = 2, y0 = 3, y1 = 4;
    pane.get_range(x0, x1, y0, y1);
    EXPECT_EQ(x0, 1);
    EXPECT_EQ(x1, 2);
    EXPECT_EQ(y0, 3);
    EXPECT_EQ(y1, 4);
    EXPECT_EQ(pane.getCanvas(), &pane);
    EXPECT_EQ(Plot2dPane::SelectionPen(), Tark::Pen(5, Tark::Color(200, 200, 200)));
}
