// The canvas pane: picture fitting, surround, background, border and the
// scene layouts, with recording panes in place of the scenes.
#include "render2d_test.h"

#include <limits>

using namespace Graph2d;
using namespace R2dTest;
using Tark::Rect;

namespace {

// With margins and border at zero the cells can be compared directly with the outer rectangle.
std::string const kNoMargins =
    "TopMargin=\"0\" BottomMargin=\"0\" LeftMargin=\"0\" RightMargin=\"0\" ";

// A canvas pane over a document with n recording scenes in it.
struct Tree {
    Tree(std::string const& attrs, int n) : doc(new PlotDom::PlotDocument)
    {
        app();
        // XML allows an attribute once per element, so the zero border is added only when the test
        // does not give its own.
        bool const border = attrs.find("BorderWidth") != std::string::npos;
        readInto(doc, canvasXml(kNoMargins + (border ? "" : "BorderWidth=\"0\" ") + attrs));
        pane = new Plot2dCanvas(doc->documentElement(), nullptr);
        pane->ParseChilds();
        for (int i = 0; i < n; ++i) {
            // The recording scenes have no element that parsing could find, so they are put into
            // the pane's children by hand. The vector keeps the same pointers for the checks and
            // does not delete them.
            scenes.push_back(new RecScene(nullptr, pane));
            pane->childs.push_back(scenes.back());
        }
    }
    ~Tree()
    {
        // The pane was built on the document's root element, so it goes before the document is
        // torn down.
        delete pane;
        doc->tearDown();
    }
    // Draws into a pixmap of w x h units at 100 dpi, with no view.
    void draw(int w, int h)
    {
        Pixmap px(w, h);
        // Rectangles are written top, left, bottom, right, hence the height before the width.
        pane->draw(nullptr, px.canvas, Rect(0, 0, h, w), false);
    }

    Mut::Ref<PlotDom::PlotDocument> doc;
    Plot2dCanvas* pane;
    std::vector<RecScene*> scenes;
};

} // namespace

TEST(CanvasLayout, HorizontalGivesEqualColumnsSeparatedBySpacing)
{
    // 150 x 50 mm at 100 dpi, spacing 5 mm.
    Tree t("Width=\"150\" Height=\"50\" Layout=\"Horizontal\" Spacing=\"5\"", 3);
    t.draw(700, 300);
    // This pixmap is used only for its canvas, which turns the 5 mm spacing into pixels, about 20.
    Pixmap px(1, 1);
    long const sp = DrawTools::Unit2Pixel(px.canvas, 5);
    Rect const outer = t.pane->getOuterRect();
    ASSERT_EQ(t.scenes[0]->cells.size(), 1u);
    Rect const a = t.scenes[0]->cells[0], b = t.scenes[1]->cells[0], c = t.scenes[2]->cells[0];
    EXPECT_EQ(a.top, outer.top);
    EXPECT_EQ(a.left, outer.left);
    for (Rect const& r : {b, c}) {
        EXPECT_EQ(r.top, a.top);
        EXPECT_EQ(r.bottom, outer.bottom);
        EXPECT_EQ(r.width(), a.width());
    }
    EXPECT_EQ(b.left - a.right, sp);
    EXPECT_EQ(c.left - b.right, sp);
    // 150 mm are about 591 pixels. Two gaps of about 20 leave some 551, and the integer division
    // by three gives each column about 183.
    EXPECT_EQ(a.width(), (outer.width() - 2 * sp) / 3);
    for (RecScene* s : t.scenes)
        EXPECT_EQ(s->positioning(), Plot2dScene::InCell);
}

TEST(CanvasLayout, TabularWithThreeRowsFillsTheLastColumnDownwards)
{
    Tree t("Width=\"100\" Height=\"90\" Layout=\"Tabular\" Rows=\"3\" Spacing=\"0\"", 4);
    t.draw(500, 500);
    Rect const outer = t.pane->getOuterRect();
    // Four scenes in three rows need two columns. Dividing a cell's offset by the cell size turns
    // its pixels into a row and a column number.
    long const cw = outer.width() / 2, ch = outer.height() / 3;
    std::vector<std::pair<long, long>> where;
    for (RecScene* s : t.scenes) {
        ASSERT_EQ(s->cells.size(), 1u);
        where.emplace_back((s->cells[0].top - outer.top) / ch, (s->cells[0].left - outer.left) / cw);
    }
    // Six places stand against four scenes: the first row takes two, then one scene is left for
    // each remaining row, and the empty places end up in the last column.
    EXPECT_EQ(where, (std::vector<std::pair<long, long>>{{0, 0}, {0, 1}, {1, 0}, {2, 0}}));
}

TEST(CanvasLayout, AutomaticTabularShapeFollowsTheAspect)
{
    struct Case {
        long n;
        Rect area;
        long rows, columns;
    };
    // The first area is 200 wide and 100 high, an aspect of 2, which two scenes do not exceed. The
    // second is 100 wide and 200 high.
    Case const cases[] = {
        {2, Rect(0, 0, 100, 200), 2, 1}, // n <= aspect: one column
        {3, Rect(0, 0, 200, 100), 1, 3}, // columns run past n: one row
        {4, Rect(0, 0, 100, 100), 2, 2},
        {1, Rect(0, 0, 100, 50), 1, 1},
    };
    for (Case const& k : cases) {
        // No valid shape is -1, so an output that was not written shows up in the comparison.
        long rows = -1, columns = -1;
        Plot2dCanvas::tabularShape(0, 0, k.n, k.area, rows, columns);
        EXPECT_EQ(rows, k.rows) << k.n;
        EXPECT_EQ(columns, k.columns) << k.n;
    }
    long rows, columns;
    // One dimension is given as 3; seven scenes then need 7 / 3 rounded up, again 3, in the other.
    // The 9 given below for two scenes is cut down to 2 rows.
    Plot2dCanvas::tabularShape(0, 3, 7, Rect(0, 0, 10, 10), rows, columns);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 3);
    Plot2dCanvas::tabularShape(9, 0, 2, Rect(0, 0, 10, 10), rows, columns);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 1);
}

TEST(CanvasLayout, HeaderAndFooterThatLeaveNoHeightLeaveNoCell)
{
    Rect const inner(0, 0, 100, 200);
    Rect area;
    // 40 + 40 + 2 * (10 + 10) fills all 100 units.
    EXPECT_FALSE(Plot2dCanvas::sceneArea(inner, Rect(0, 0, 40, 200), Rect(60, 0, 100, 200), 10, area));
    ASSERT_TRUE(Plot2dCanvas::sceneArea(inner, Rect(0, 0, 30, 200), Rect(), 10, area));
    // The 30 high header and a gap of 10 put the top at 40. The gap is taken from the bottom too,
    // 100 - 10 = 90, although there is no footer; with neither of them no gap is taken at all.
    EXPECT_EQ(area, Rect(40, 0, 90, 200));
    ASSERT_TRUE(Plot2dCanvas::sceneArea(inner, Rect(), Rect(), 10, area));
    EXPECT_EQ(area, inner);
}

TEST(CanvasLayout, RelativeAndAbsoluteScenesGetTheWholePicture)
{
    for (char const* lay : {"Relative", "Absolute"}) {
        Tree t(std::string("Width=\"100\" Height=\"50\" Layout=\"") + lay + "\"", 2);
        t.draw(500, 300);
        for (RecScene* s : t.scenes) {
            ASSERT_EQ(s->cells.size(), 1u);
            // Both layouts hand each scene the same full rectangle, so the scenes overlap as far
            // as the canvas is concerned. They differ in the positioning the scene is told to use.
            EXPECT_EQ(s->cells[0], t.pane->getOuterRect());
            EXPECT_EQ(s->positioning(), lay[0] == 'R' ? Plot2dScene::Relative : Plot2dScene::Absolute);
        }
    }
}

TEST(CanvasPicture, FitCentresAlongTheSpareDirectionOnly)
{
    // Layout 0 fits the picture, 1 centres it at natural size and 2 puts it at the origin; the
    // flag after it means printing. The size in millimetres gives the proportions for fitting, the
    // 378 x 189 pixels are the natural size.
    Rect P;
    // 100 x 50 mm into 300 x 400: fits by width, height from the width.
    ASSERT_TRUE(Plot2dCanvas::pictureRect(0, false, 100, 50, 378, 189, Rect(0, 0, 400, 300), P));
    // Width 300 gives height 300 * 50 / 100 = 150, and the spare 250 are halved to a top of 125.
    EXPECT_EQ(P, Rect(125, 0, 275, 300));
    // Into 900 x 100 it fits by height and is centred horizontally.
    ASSERT_TRUE(Plot2dCanvas::pictureRect(0, false, 100, 50, 378, 189, Rect(0, 0, 100, 900), P));
    // Height 100 gives width 200, and (900 - 200) / 2 = 350 is the left edge.
    EXPECT_EQ(P, Rect(0, 350, 100, 550));
    // Natural size, centred; at the origin; printing keeps the origin.
    ASSERT_TRUE(Plot2dCanvas::pictureRect(1, false, 100, 50, 378, 189, Rect(0, 0, 400, 600), P));
    // The spare height is 211 and its half is cut to 105; the spare width 222 gives 111.
    EXPECT_EQ(P, Rect(105, 111, 294, 489));
    ASSERT_TRUE(Plot2dCanvas::pictureRect(1, false, 100, 50, 378, 189, Rect(0, 0, 100, 100), P));
    // A picture larger than the area is not centred, which would give negative offsets. It starts
    // at the origin and reaches beyond the area.
    EXPECT_EQ(P, Rect(0, 0, 189, 378));
    ASSERT_TRUE(Plot2dCanvas::pictureRect(2, false, 100, 50, 378, 189, Rect(0, 0, 400, 600), P));
    EXPECT_EQ(P, Rect(0, 0, 189, 378));
    // Printing overrides the layout, fitting included: natural size at the origin each time.
    for (int layout : {0, 1, 2}) {
        ASSERT_TRUE(Plot2dCanvas::pictureRect(layout, true, 100, 50, 378, 189, Rect(0, 0, 400, 600), P));
        EXPECT_EQ(P, Rect(0, 0, 189, 378));
    }
}

TEST(CanvasPicture, FitWithNothingToFitLeavesAnEmptyPicture)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        double w, h;
        Rect r;
    };
    Case const cases[] = {
        {100, 50, Rect(0, 0, 0, 300)}, {100, 50, Rect(0, 0, 300, 0)}, {0, 50, Rect(0, 0, 300, 300)},
        {100, 0, Rect(0, 0, 300, 300)}, {nan, 50, Rect(0, 0, 300, 300)}, {inf, 50, Rect(0, 0, 300, 300)},
        {1e300, 1e-300, Rect(0, 0, 300, 300)}, // the width overflows
    };
    for (Case const& k : cases) {
        Rect P;
        // A false answer goes with an empty rectangle, so the result can be measured without
        // looking at the answer first. The NaN and infinite sizes must take the same way out as
        // the zero ones.
        EXPECT_FALSE(Plot2dCanvas::pictureRect(0, false, k.w, k.h, 100, 100, k.r, P)) << k.w << " " << k.h;
        EXPECT_EQ(P.width(), 0);
        EXPECT_EQ(P.height(), 0);
    }
}

TEST(CanvasPicture, ZeroSizedCanvasInFitModeDrawsOnlyTheSurround)
{
    // The reader refuses a zero size; the element can still hold one.
    Stage<> s(canvasXml("Width=\"100\" Height=\"50\" BackgroundColor=\"#00ff00\"", 1));
    s.view.viewport_layout(PlotView::Fit, false);
    s.scene.document->documentElement()->setAttributeRaw(PlotDom::tok_Width, Mut::DoubleVariant(0.0));
    // Makes sure the raw write really left a zero width; otherwise the checks below would prove
    // nothing.
    ASSERT_EQ(dynamic_cast<PlotDom::Canvas*>(s.scene.document->documentElement())->getWidth(), 0.0);
    s.view.afterBatchChanges();
    Pixmap px(200, 100);
    s.viewImp.port = Tark::Extension(0, 0, 100, 200);
    s.view.on_draw(px.canvas, false);
    // No recorded cell means that the scene was not asked to draw. Grey at both the centre and the
    // corner rules out any green background there.
    EXPECT_TRUE(s.view.rec->cells.empty());
    QImage const img = px.image();
    EXPECT_TRUE(near(img.pixel(100, 50), 144, 144, 144));
    EXPECT_TRUE(near(img.pixel(2, 2), 144, 144, 144));
}

TEST(CanvasPixels, SurroundBorderAndBackground)
{
    // 100 x 50 mm with a 2 mm border, natural size centred on a larger pixmap.
    Tree t("Width=\"100\" Height=\"50\" BorderWidth=\"2\" BorderColor=\"#ff0000\" "
           "BackgroundColor=\"#00c000\"",
           0);
    Pixmap px(600, 400);
    t.pane->draw(nullptr, px.canvas, Rect(0, 0, 400, 600), false);
    // The outer rectangle is read after drawing, because drawing is what places the picture. It
    // includes the border, so its width is the full 100 mm.
    Rect const o = t.pane->getOuterRect();
    long const b = DrawTools::Unit2Pixel(px.canvas, 2);
    EXPECT_EQ(o.width(), DrawTools::Unit2Pixel(px.canvas, 100));
    QImage const img = px.image();
    keep(img, "canvas_layout1");
    // The probes at b / 2 must lie inside the border, which needs a border more than two pixels
    // wide; 2 mm are about 8.
    ASSERT_GT(b, 2);
    EXPECT_EQ(o.left, (600 - o.width()) / 2);
    EXPECT_EQ(o.top, (400 - o.height()) / 2);
    auto at = [&](long x, long y) { return img.pixel(int(x), int(y)); };
    // The probes go from outside inwards: surround three pixels beyond the edges, the middle of
    // the border on each of the four sides, then background at the centre and two pixels inside
    // the border.
    EXPECT_TRUE(near(at(5, 5), 144, 144, 144));
    EXPECT_TRUE(near(at(o.left - 3, o.top + 20), 144, 144, 144));
    EXPECT_TRUE(near(at(o.right + 3, o.bottom - 20), 144, 144, 144));
    EXPECT_TRUE(near(at(o.left + b / 2, (o.top + o.bottom) / 2), 255, 0, 0));
    EXPECT_TRUE(near(at((o.left + o.right) / 2, o.top + b / 2), 255, 0, 0));
    EXPECT_TRUE(near(at(o.right - b / 2, o.top + 30), 255, 0, 0));
    EXPECT_TRUE(near(at(o.left + 40, o.bottom - b / 2), 255, 0, 0));
    EXPECT_TRUE(near(at((o.left + o.right) / 2, (o.top + o.bottom) / 2), 0, 192, 0));
    EXPECT_TRUE(near(at(o.left + b + 2, o.top + b + 2), 0, 192, 0));
}

TEST(CanvasPane, EventsOnTheCanvasRebuildAndScenesAnswerInTurn)
{
    Tree t("Width=\"100\" Height=\"50\"", 2);
    MDom::DomEvent own(t.doc->documentElement(), MDom::tok_AfterSetAttribute);
    // An event on the canvas's own element is answered by the pane itself, and the scenes do not
    // see it.
    EXPECT_EQ(t.pane->handleEvent(own), 2);
    EXPECT_EQ(t.scenes[0]->events, 0);
    MDom::DomEvent other(nullptr, MDom::tok_AfterSetAttribute);
    // With another target the scenes are asked in order, and the first one that answers ends the
    // search.
    EXPECT_EQ(t.pane->handleEvent(other), 2);
    // The first scene's answer is enough.
    EXPECT_EQ(t.scenes[0]->events, 1);
    EXPECT_EQ(t.scenes[1]->events, 0);
    EXPECT_FALSE(t.pane->isAnimated());
    EXPECT_EQ(t.pane->getFirstScene(), t.scenes[0]);
}

TEST(CanvasPane, TimeRangeMakesThePictureAnimated)
{
    Tree t("Width=\"100\" Height=\"50\"", 0);
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    readInto(doc, canvasXml("", 0, "<TimeRange TimeBegin=\"2\" TimeEnd=\"7\"></TimeRange>"));
    Plot2dCanvas pane(doc->documentElement(), nullptr);
    pane.ParseChilds();
    EXPECT_TRUE(pane.isAnimated());
    EXPECT_EQ(pane.beginTime(), 2);
    EXPECT_EQ(pane.endTime(), 7);
    // The current time starts at the beginning of the range.
    EXPECT_EQ(pane.currentTime(), 2);
    doc->tearDown();
}
