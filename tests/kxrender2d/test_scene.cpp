// Scene panes in real pane trees: placement, border, headers and footers,
// zoom, query and the zoom kept as the scene's view.
#include "render2d_test.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_legend.h"
#include "render2d/render2d_scene.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"

#include <cmath>

using namespace Graph2d;
using namespace R2dTest;
using Tark::Point;
using Tark::Rect;

namespace {

// The same pair of ends serves both x and y. With no object inside, the shown range comes from
// Plot::fixRanges, which sets [0, 10] whatever is passed here; the arguments reach only the box in
// the document.
std::string system(double x0 = 0, double x1 = 10)
{
    return "<CoordinateSystem2d>" + viewingBoxXml(x0, x1, x0, x1) + "</CoordinateSystem2d>";
}

// A system whose box comes from the document: it holds a small square.
std::string filledSystem(std::string const& attrs = "", double x0 = 0, double x1 = 10)
{
    return "<CoordinateSystem2d " + attrs + ">" + viewingBoxXml(x0, x1, x0, x1) +
           "<Obj2d Type=\"Polygon2d\"><Img2d><Poly2d><P2>2 2</P2><P2>3 2</P2><P2>3 3</P2></Poly2d></Img2d></Obj2d>"
           "</CoordinateSystem2d>";
}

// A view over a canvas of the given scenes, its tree drawn once at 400 x 400.
struct Plot : Stage<PlotView> {
    // The order matters: fixRanges changes the systems after the first drawing, so a second
    // drawing is needed to lay the panes out with the new ranges. The undo stack is emptied after
    // the setup, so a test that finds a step to undo knows that it made that step itself.
    explicit Plot(std::string const& scenes, std::string const& canvasAttrs = "Width=\"100\" Height=\"100\"")
        : Stage<PlotView>(canvasXml(kBare + canvasAttrs, 0, scenes))
    {
        scene.document->maxUndoTasks(20);
        // The port has the size of the pixmap in redraw, so (200, 200) is the middle of a scene
        // that fills the view.
        viewImp.port = Tark::Extension(0, 0, 400, 400);
        redraw();
        scene.document->clearUndoStack();
        fixRanges();
        redraw();
    }
    // Systems without object panes span the unit square: give them [0, 10].
    void fixRanges()
    {
        // The tree has two levels here: scenes under the root, systems under each scene. The cast
        // skips children of a scene that are no 2D systems. Systems with objects are set to [0,
        // 10] as well, until a rebuild takes their box from the document again.
        for (Plot2dMultiPane* s : view.paneTree()->childs)
            for (Plot2dMultiPane* c : s->childs)
                if (auto* cs = dynamic_cast<Plot2dCoordSystem*>(c))
                    cs->set_range(0, 10, 0, 10);
    }
    // Only the layout counts here; the picture is dropped with the pixmap.
    void redraw()
    {
        Pixmap px(400, 400);
        view.on_draw(px.canvas, false);
    }
    // The cast is unchecked, so the child must be a scene pane; an index past the end throws. Ask
    // again after a change to the document instead of keeping the pointer, because a change can
    // rebuild the panes.
    Plot2dScene* sceneAt(std::size_t i) { return static_cast<Plot2dScene*>(view.paneTree()->childs.at(i)); }
    Plot2dCoordSystem* cs(std::size_t i = 0) { return dynamic_cast<Plot2dCoordSystem*>(sceneAt(i)->getFirstCS()); }
    // The zoom of the first scene: xmin, ymax, xmax, ymin; empty without.
    std::vector<double> stored()
    {
        std::vector<double> const b = R2dTest::storedZoom(scene.document);
        if (b.empty())
            return b;
        // The helper returns xmin, xmax, ymin, ymax. Reordered, the upper left corner comes first
        // and the lower right one second: {0, 10, 2, 5} becomes {0, 5, 10, 2}.
        return {b[0], b[3], b[1], b[2]};
    }
    // The first scene's document box stays what it was made with.
    void expectOwnBox(double x0, double x1)
    {
        EXPECT_EQ(R2dTest::storedViewingBox(scene.document), (std::vector<double>{x0, x1, x0, x1}));
        // The first Scene2d must hold a CoordinateSystem2d; the chain of lookups is followed
        // without a test for null.
        auto* e = dynamic_cast<PlotDom::CoordinateSystem2d*>(
            scene.document->documentElement()->findChild(PlotDom::tok_Scene2d)->findChild(
                PlotDom::tok_CoordinateSystem2d));
        // A zoom must leave this attribute alone too. An old file that holds a zoom as its box has
        // 0 here, see AnOldZoomedFileShowsItsZoom.
        EXPECT_EQ(e->getAutoViewingBox(), 31);
    }
};

// Takes the order of Plot::stored, so y0 is the upper and larger y value. The size is asserted
// first because an absent zoom gives an empty vector; a failed assertion leaves only this helper
// and the calling test goes on.
void expectBox(std::vector<double> const& got, double x0, double y0, double x1, double y1, double tol)
{
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0], x0, tol);
    EXPECT_NEAR(got[1], y0, tol);
    EXPECT_NEAR(got[2], x1, tol);
    EXPECT_NEAR(got[3], y1, tol);
}

} // namespace

TEST(Scene, RelativePlacementCountsFromTheLowerLeftCorner)
{
    Plot p("<Scene2d Width=\"0.5\" Height=\"0.5\" Left=\"0.25\" Bottom=\"0\" " + kBare + "/>");
    Plot2dScene* s = p.sceneAt(0);
    Pixmap px(600, 400);
    // The scene is drawn by hand into a rectangle of the test's choice, not through the view, so
    // relative placement has to be switched on here.
    s->positioning(Plot2dScene::Relative);
    s->draw(nullptr, px.canvas, Rect(0, 0, 400, 600), false);
    // Rect takes top, left, bottom, right, so the area is 600 wide and 400 high. Left is 0.25 *
    // 600 = 150 and the width 0.5 * 600 = 300, which ends at 450. The height is 0.5 * 400 = 200
    // counted up from the bottom edge at 400, so the top is 200.
    EXPECT_EQ(s->GetFrameRect(), Rect(200, 150, 400, 450));
    // A negative width counts by its size.
    s->node()->asElement()->setAttributeRaw(PlotDom::tok_Width, Mut::DoubleVariant(-0.5));
    s->draw(nullptr, px.canvas, Rect(0, 0, 400, 600), false);
    EXPECT_EQ(s->GetFrameRect(), Rect(200, 150, 400, 450));
    // Placed wholly outside: nothing is drawn, no body.
    s->node()->asElement()->setAttributeRaw(PlotDom::tok_Left, Mut::DoubleVariant(2.0));
    // The frame is worked out while drawing, so each changed attribute needs a new draw. Left is
    // now 2 * 600 = 1200, beyond the right edge at 600.
    s->draw(nullptr, px.canvas, Rect(0, 0, 400, 600), false);
    EXPECT_EQ(s->body(), Rect());
}

TEST(Scene, ABorderOfHalfTheHeightLeavesOnlyTheBorder)
{
    // 100 mm at 400 units: a 51 mm border fills the scene.
    Plot p("<Scene2d BorderWidth=\"51\" BorderColor=\"#00c000\" BackgroundColor=\"#ff0000\">" + system() +
           "</Scene2d>");
    Pixmap px(400, 400);
    p.sceneAt(0)->draw(nullptr, px.canvas, Rect(0, 0, 400, 400), false);
    // At 4 units per mm the border is 204 units wide on each side. Two of them need 408 of the 400
    // units, which leaves no room for a body.
    EXPECT_EQ(p.sceneAt(0)->body(), Rect());
    QImage const img = px.image();
    // Not annotation-only: nothing at all is painted.
    EXPECT_TRUE(near(img.pixel(200, 200), 255, 255, 255));
    // A fresh pixmap is needed so that the colour found below can only come from the second
    // drawing.
    Pixmap px2(400, 400);
    p.sceneAt(0)->annot_only();
    p.sceneAt(0)->draw(nullptr, px2.canvas, Rect(0, 0, 400, 400), false);
    QImage const img2 = px2.image();
    // The border colour reaches even the centre. Red here would mean that the background was
    // painted over a body that does not exist.
    EXPECT_TRUE(near(img2.pixel(200, 200), 0, 0xc0, 0));
    EXPECT_TRUE(near(img2.pixel(2, 2), 0, 0xc0, 0));
}

TEST(Scene, HeaderLinesBreakAtCarriageReturnLineFeedOnly)
{
    // The x only creates a text node. XML parsing turns a carriage return with line feed into a
    // single line feed, so the texts under test are set on the node and not written in the
    // document string.
    Plot p("<Scene2d><Header>x</Header></Scene2d>");
    ASSERT_NE(p.sceneAt(0)->header(), nullptr);
    // The text node belongs to the document and outlives the rebuilds, so one pointer serves all
    // calls below. The header pane does not, and the lambda looks it up each time.
    MDom::Text* t = p.sceneAt(0)->header()->node()->firstChild()->asText();
    Pixmap px(400, 400);
    auto height = [&](char const* text) -> long {
        // A changed text rebuilds the panes: the old header is gone.
        t->setData(text);
        Plot2dAnnotPane* h = p.sceneAt(0)->header();
        EXPECT_NE(h, nullptr);
        if (!h)
            return 0;
        // The frame height is known only after a draw.
        h->draw(nullptr, px.canvas, Rect(0, 0, 400, 400), false);
        return h->GetFrameRect().height();
    };
    long const one = height("A");
    // Without this check a header of no height would pass all the comparisons that follow.
    ASSERT_GT(one, 0);
    EXPECT_EQ(height("A\nB"), one);
    EXPECT_EQ(height("A\r\nB"), 2 * one);
    // The empty line between the two breaks takes a full line's height: A, nothing, B.
    EXPECT_EQ(height("A\r\n\r\nB"), 3 * one);
}

TEST(Scene, AFooterRebuildsOnEveryEvent)
{
    Plot p("<Scene2d>" + system() + "<Footer>f</Footer></Scene2d><Scene2d>" + system() + "</Scene2d>");
    // An event without a target belongs to no scene, so a scene has no reason of its own to react
    // to it.
    MDom::DomEvent other(nullptr, MDom::tok_AfterSetAttribute);
    // With a footer the answer is 2, the rebuild bit, even for an event from elsewhere.
    EXPECT_EQ(p.sceneAt(0)->handleEvent(other), 2);
    MDom::DomEvent own(p.sceneAt(1)->node(), MDom::tok_AfterSetAttribute);
    // The second scene has no footer and answers for its own node. Only bit 2 is tested, so other
    // bits may be set too.
    EXPECT_EQ(p.sceneAt(1)->handleEvent(own) & 2, 2);
}

// A zoom is the scene's view; the system's own box, and with it what Reset
// View returns to, stays.
TEST(Scene, ZoomOutAndInAboutAPointStoreTheGoldenBoxes)
{
    {
        Plot p("<Scene2d>" + system() + "</Scene2d>");
        Point c(200, 200);
        ASSERT_TRUE(p.sceneAt(0)->zoom(c, true));
        // Zooming out multiplies the width by 1.618: 10 becomes 16.18, and half of that, 8.09, on
        // each side of 5 gives -3.09 and 13.09. The second value is the upper y end.
        expectBox(p.stored(), -3.09, 13.09, 13.09, -3.09, 1e-9);
        p.expectOwnBox(0, 10);
        // What the view shows after the rebuild, and one step to undo.
        double lo, hi;
        p.cs()->getXRange(&lo, &hi);
        EXPECT_NEAR(lo, -3.09, 1e-9);
        EXPECT_NEAR(hi, 13.09, 1e-9);
        EXPECT_TRUE(p.cs()->zoomed());
        // A recalculation would sample the zoomed range.
        EXPECT_FALSE(dynamic_cast<PlotDom::Canvas*>(p.scene.document->documentElement())->getConsistent());
        // One undo must take the whole zoom away and leave the stack empty, since the fixture
        // cleared it before the zoom.
        p.scene.document->undo();
        EXPECT_TRUE(p.stored().empty());
        EXPECT_FALSE(p.scene.document->canUndo());
    }
    {
        Plot p("<Scene2d>" + system() + "</Scene2d>");
        Point at = p.cs()->m2p(5, 5, true);
        // The pixel position is cut to whole pixels, so m is the model point of that pixel and
        // only close to (5, 5). The exact check below is therefore made about m, the one about 5
        // with a wider tolerance.
        PlotDom::P2 const m = p.cs()->p2m(long(at.x), long(at.y));
        ASSERT_TRUE(p.sceneAt(0)->zoom(at, false));
        // Zooming in leaves 0.809 of the width: 10 becomes 8.09, or 4.045 on each side. It is not
        // the inverse of zooming out, whose factor is 1.618, so one step each way does not lead
        // back to the same box.
        expectBox(p.stored(), m.x - 4.045, m.y + 4.045, m.x + 4.045, m.y - 4.045, 1e-9);
        expectBox(p.stored(), 0.955, 9.045, 9.045, 0.955, 0.05);
        p.expectOwnBox(0, 10);
    }
}

// On a logarithmic axis the box grows by decades: the same share of the
// logarithmic width, stored as model values.
TEST(Scene, ZoomOutOnALogAxisGrowsByDecades)
{
    Plot p("<Scene2d><CoordinateSystem2d CoordinateType=\"LogLin\">" + viewingBoxXml(1, 1000, 0, 10) +
           "</CoordinateSystem2d></Scene2d>");
    // The fixture has set [0, 10] on both axes, and 0 has no logarithm; the range of the document
    // must be put back before the zoom.
    p.cs()->set_range(1, 1000, 0, 10);
    Point c(200, 200);
    ASSERT_TRUE(p.sceneAt(0)->zoom(c, true));
    std::vector<double> const v = p.stored();
    // In logarithms the range is 0 to 3 with its middle at 1.5. The width 3 * 1.618 = 4.854 puts
    // 2.427 on each side, which gives -0.927 and 3.927. The stored values are the powers of ten,
    // about 0.118 and 8453.
    EXPECT_NEAR(std::log10(v[0]), -0.927, 1e-9);
    EXPECT_NEAR(std::log10(v[2]), 3.927, 1e-9);
    // The y axis is linear and grows as in the test before, from 10 to 13.09.
    EXPECT_NEAR(v[1], 13.09, 1e-9);
}

TEST(Scene, ZoomOutsideTheFrameStoresNothing)
{
    // The canvas is half as high as it is wide while the port is square, so there is free space
    // below the scene's frame for the positions used here.
    Plot p("<Scene2d>" + system() + "</Scene2d>", "Width=\"100\" Height=\"50\"");
    Rect const f = p.sceneAt(0)->GetFrameRect();
    // Three sides of the box lie inside the frame and only the bottom reaches 20 pixels beyond it;
    // that alone makes the zoom refuse.
    Rect box(f.top + 5, f.left + 5, f.bottom + 20, f.right - 5);
    EXPECT_FALSE(p.sceneAt(0)->zoom(box));
    Point out(f.right - 5, f.bottom + 20);
    EXPECT_FALSE(p.sceneAt(0)->zoom(out, true));
    // A refused zoom must not leave an empty step in the undo history either.
    EXPECT_FALSE(p.scene.document->canUndo());
    EXPECT_TRUE(p.stored().empty());
    // A press outside every system finds none.
    EXPECT_EQ(p.view.paneTree()->findQueryCOS(out, nullptr), nullptr);
}

TEST(Scene, QueryFallsBackToTheFirstSystemForAPaneOfAnotherScene)
{
    Plot p("<Scene2d>" + system() + system(0, 5) + "</Scene2d><Scene2d>" + system() + "</Scene2d>",
           "Width=\"100\" Height=\"100\" Layout=\"Horizontal\"");
    Plot2dScene* a = p.sceneAt(0);
    Plot2dScene* b = p.sceneAt(1);
    ASSERT_EQ(a->childs.size(), 2u);
    Rect const f = a->GetFrameRect();
    Point in((f.left + f.right) / 2, (f.top + f.bottom) / 2);
    // The second argument is the system to prefer. It counts only if it belongs to the scene
    // asked; the one passed here is in the other scene, so the first system is the answer.
    EXPECT_EQ(a->findQueryCOS(in, b->getFirstCS()), a->childs[0]);
    // A system of the scene itself wins over the first one, although the point is the same.
    EXPECT_EQ(a->findQueryCOS(in, a->childs[1]), a->childs[1]);
    EXPECT_EQ(a->findQueryCOS(in, nullptr), a->childs[0]);
}

// Reset drops the zoom: the system shows its own box again, in one step
// to undo.
TEST(Scene, ResetDropsTheZoom)
{
    // The system needs an object here: after the reset its range has to come from the document's
    // box, which an empty system would not take.
    Plot p("<Scene2d>" + filledSystem() + "</Scene2d>");
    Point c(200, 200);
    ASSERT_TRUE(p.sceneAt(0)->zoom(c, true));
    // The second zoom starts from what the first one shows, so the view is drawn again in between.
    p.redraw();
    ASSERT_TRUE(p.sceneAt(0)->zoom(c, true));
    p.redraw();
    double x0, x1, y0, y1;
    ASSERT_TRUE(p.sceneAt(0)->use_view(x0, x1, y0, y1));
    // The second step widens the zoomed range, not the original one: 16.18 * 1.618 is about 26.18,
    // which puts the lower end near -8.09.
    EXPECT_LT(x0, -3.09);
    // One view, however often it was zoomed.
    MDom::Node* sceneNode = p.scene.document->documentElement()->findChild(PlotDom::tok_Scene2d);
    int views = 0;
    // Zooming must reuse the View2d element of the scene. If each zoom added one, the count here
    // would be 2.
    for (MDom::Node* n = sceneNode->firstChild(); n; n = n->nextSibling())
        views += n->nodeName() == PlotDom::tok_View2d;
    EXPECT_EQ(views, 1);

    p.view.paneTree()->reset_views();
    EXPECT_TRUE(p.stored().empty());
    EXPECT_FALSE(p.cs()->zoomed());
    p.cs()->getXRange(&x0, &x1);
    // The box is widened by a ten-thousandth of its width on each side: 10 * 0.0001 = 0.001.
    EXPECT_NEAR(x0, -0.001, 1e-12);  // the box of the document, widened
    EXPECT_NEAR(x1, 10.001, 1e-12);
    p.expectOwnBox(0, 10);
    // The reset is an ordinary change to the document, so a single undo brings the zoom back, both
    // in the document and in the pane.
    p.scene.document->undo();
    EXPECT_FALSE(p.stored().empty());
    EXPECT_TRUE(p.cs()->zoomed());
}

// A zoom holds model values; on a logarithmic axis the system shows it as
// logarithms. A zoom that is no range is no zoom.
TEST(Scene, AZoomOnALogAxisGivesTheSystemInternalValues)
{
    // Hides the helper of the same name: this one returns a whole scene with a logarithmic x axis
    // and takes the View2d element to place after the system. The polygon makes the system use the
    // document's box.
    auto system = [](std::string const& view) {
        return "<Scene2d><CoordinateSystem2d CoordinateType=\"LogLin\">" + viewingBoxXml(1, 1000, 1, 10) +
               "<Obj2d Type=\"Polygon2d\"><Img2d><Poly2d><P2>2 2</P2><P2>3 3</P2></Poly2d></Img2d></Obj2d>"
               "</CoordinateSystem2d>" + view + "</Scene2d>";
    };
    Plot p(system("<View2d ViewXMin=\"10\" ViewXMax=\"100\" ViewYMin=\"2\" ViewYMax=\"5\"/>"));
    // The tree as the document builds it, not as the fixture spans it.
    p.view.afterBatchChanges();
    EXPECT_TRUE(p.cs()->zoomed());
    // boxMin and boxMax are internal values, here the logarithms of 10 and 100, while getXRange
    // below turns them back into model values.
    EXPECT_NEAR(p.cs()->boxMin().x, 1, 1e-12);
    EXPECT_NEAR(p.cs()->boxMax().x, 2, 1e-12);
    double lo, hi;
    p.cs()->getXRange(&lo, &hi);
    EXPECT_NEAR(lo, 10, 1e-9);
    EXPECT_NEAR(hi, 100, 1e-9);

    // One end missing, the ends reversed, and an infinite end: each makes the whole view invalid,
    // even where the other axis has a proper range.
    for (char const* view : {"<View2d ViewXMin=\"10\" ViewXMax=\"100\" ViewYMin=\"5\"/>",
                             "<View2d ViewXMin=\"100\" ViewXMax=\"10\" ViewYMin=\"2\" ViewYMax=\"5\"/>",
                             "<View2d ViewXMin=\"10\" ViewXMax=\"inf\" ViewYMin=\"2\" ViewYMax=\"5\"/>"}) {
        Plot q(system(view));
        q.view.afterBatchChanges();
        EXPECT_FALSE(q.cs()->zoomed()) << view;
        // With the view ignored the system keeps its own box, whose upper end is log10(1000) = 3.
        // Had the zoom been taken, this would be 2 or not finite.
        EXPECT_NEAR(q.cs()->boxMax().x, 3, 1e-12) << view;
    }
}

// A plot saved zoomed before the zoom became the scene's view holds the
// zoom as its box and the same range as View2d: it shows what it showed.
TEST(Scene, AnOldZoomedFileShowsItsZoom)
{
    std::string const old = "<CoordinateSystem2d AutoViewingBox=\"0\">" + viewingBoxXml(2, 8, 2, 8) +
                            "<Obj2d Type=\"Polygon2d\"><Img2d><Poly2d><P2>2 2</P2><P2>3 3</P2></Poly2d></Img2d></Obj2d>"
                            "</CoordinateSystem2d>";
    Plot before("<Scene2d>" + old + "</Scene2d>");
    before.view.afterBatchChanges();
    // The view holds the range already widened: 6 * 0.0001 = 0.0006 beyond 2 and 8. It must be
    // shown as it stands; widened a second time, the lower end would come out near 1.9988 and miss
    // the tolerance.
    Plot now("<Scene2d>" + old +
             "<View2d ViewXMin=\"1.9994\" ViewXMax=\"8.0006\" ViewYMin=\"1.9994\" ViewYMax=\"8.0006\"/></Scene2d>");
    now.view.afterBatchChanges();
    for (Plot* p : {&before, &now}) {
        double x0, x1, y0, y1;
        p->cs()->getXRange(&x0, &x1);
        p->cs()->getYRange(&y0, &y1);
        EXPECT_NEAR(x0, 1.9994, 1e-12);
        EXPECT_NEAR(x1, 8.0006, 1e-12);
        EXPECT_NEAR(y0, 1.9994, 1e-12);
        EXPECT_NEAR(y1, 8.0006, 1e-12);
    }
}

TEST(Scene, ScenesWithoutSystemsIgnoreViewRequests)
{
    // The second pane comes from a Scene3d and is asked through the same interface, so both kinds
    // must cope with having no 2D system.
    Plot p("<Scene2d/><Scene3d/>");
    for (std::size_t i = 0; i < 2; ++i) {
        Plot2dScene* s = p.sceneAt(i);
        Point c(200, 200);
        Rect r(100, 100, 300, 300);
        EXPECT_FALSE(s->zoom(c, true));
        EXPECT_FALSE(s->zoom(r));
        s->reset_view();
        EXPECT_EQ(s->findQueryCOS(c, nullptr), nullptr);
    }
    // Storing the views must not create an empty View2d for a scene that has nothing to keep.
    p.view.paneTree()->store_views(p.scene.document);
    EXPECT_EQ(p.scene.document->documentElement()->findChild(PlotDom::tok_Scene2d)->findChild(PlotDom::tok_View2d),
              nullptr);
}

namespace {

std::string object(std::string const& attrs, std::string const& inner = "")
{
    // LegendEntry="1" is added only if the attributes do not name it already, because XML allows
    // an attribute only once per element. The search is for plain text, so the word inside a value
    // counts as well.
    bool const own = attrs.find("LegendEntry") != std::string::npos;
    return "<Obj2d Type=\"Curve2d\" " + std::string(own ? "" : "LegendEntry=\"1\" ") + attrs + ">" + inner + "</Obj2d>";
}

} // namespace

// A whole 2D scene on the X server's fonts: background, two-line header,
// footer, legend and axes, saved for a look.
TEST(XvfbScene, HeaderAndFooterFramePlotOnTheSceneBackground)
{
    Plot p("<Scene2d BackgroundColor=\"#ffe0a0\" TopMargin=\"2\" BottomMargin=\"2\" LeftMargin=\"2\" "
           "RightMargin=\"2\" BorderWidth=\"1\" BorderColor=\"#000080\" HeaderAlignment=\"Center\">"
           "<Header>x</Header><Footer>t in seconds</Footer><CoordinateSystem2d>" +
               viewingBoxXml(0, 10, 0, 10) + object("Name=\"damped\" LineColor=\"#e00000\" LegendColor=\"LineColor\"") +
               object("Name=\"envelope\" LineColor=\"#0000e0\" LegendColor=\"LineColor\"") +
               "<Obj2d Type=\"Curve2d\"><Img2d>"
               "<Text2d Position=\"2 7\" TextRotation=\"0.5\">peak</Text2d></Img2d></Obj2d>"
               "<Transform2d Type=\"Rotate2d\"><Tr2d Row1=\"-1 0\" Row2=\"0 -1\" Shift=\"10 10\"/>"
               "<Obj2d Type=\"Curve2d\"><Img2d><Text2d Position=\"2 7\">turned</Text2d></Img2d></Obj2d></Transform2d>"
               "</CoordinateSystem2d></Scene2d>",
           "Width=\"100\" Height=\"100\" BackgroundColor=\"#ffffff\"");
    // Set on the node because parsing would drop the carriage return, and only both characters
    // together break a header line. The change rebuilds the panes, so the ranges have to be set
    // again afterwards.
    p.sceneAt(0)->header()->node()->firstChild()->asText()->setData("Damped wave\r\nsecond line");
    p.fixRanges();
    Pixmap px(400, 400);
    p.view.on_draw(px.canvas, false);
    Plot2dScene* s = p.sceneAt(0);
    Rect const f = s->GetFrameRect(), body = s->body();
    QImage const img = px.image();
    keep(img, "scene_header_footer");
    ASSERT_GT(body.height(), 100);
    // The header has two lines and the footer one; two pixels are allowed for rounding.
    EXPECT_GE(s->header()->GetFrameRect().height(), 2 * s->footer()->GetFrameRect().height() - 2); // two lines
    EXPECT_LT(body.bottom, f.bottom - 10);
    // Counts dark pixels between two rows. Six pixels are left out on each side because the navy
    // border, 1 mm or 4 pixels wide, is dark as well and would count as text.
    auto dark = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = f.left + 6; x < f.right - 6; ++x)
                n += qGray(img.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_GT(dark(f.top + 6, body.top), 20);
    // The footer lies below the legend, so the search starts under the legend's frame and stops
    // short of the border.
    EXPECT_GT(dark(s->legend()->GetFrameRect().bottom + 2, f.bottom - 6), 10);
    // Five pixels from the edge is just past the border and still in the margin, where the
    // background shows; one pixel from the edge is on the border.
    EXPECT_TRUE(near(img.pixel(f.left + 5, (f.top + f.bottom) / 2), 0xff, 0xe0, 0xa0));
    EXPECT_TRUE(near(img.pixel(f.left + 1, (f.top + f.bottom) / 2), 0, 0, 0x80));
    // The legend below the plot shows both swatches.
    Rect const l = s->legend()->GetFrameRect();
    ASSERT_GT(l.top, body.bottom);
    int red = 0, blue = 0;
    for (int y = l.top; y < l.bottom; ++y)
        for (int x = l.left; x < l.right; ++x) {
            // The swatches take the line colours, since LegendColor names that attribute. The
            // tolerance allows for blended edges.
            red += near(img.pixel(x, y), 0xe0, 0, 0, 30);
            blue += near(img.pixel(x, y), 0, 0, 0xe0, 30);
        }
    EXPECT_GT(red, 10);
    EXPECT_GT(blue, 10);
    // Text at (2, 7), and turned by 180 degrees about (5, 5) to (8, 3).
    auto inkNear = [&](Point c) {
        int n = 0;
        for (int y = c.y - 25; y < c.y + 25; ++y)
            for (int x = c.x - 30; x < c.x + 30; ++x)
                n += x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_GT(inkNear(p.cs()->m2p(2, 7, true)), 15);
    // The rows negate both coordinates and the shift adds 10, so (2, 7) goes to (10 - 2, 10 - 7) =
    // (8, 3).
    EXPECT_GT(inkNear(p.cs()->m2p(8, 3, true)), 15);
    // Ink at (8, 7) would mean that only x was turned.
    EXPECT_EQ(inkNear(p.cs()->m2p(8, 7, true)), 0);
}


TEST(Legend, EntriesFromVisibleObjectsUpToTwenty)
{
    std::string objs;
    for (int i = 0; i < 21; ++i)
        objs += object("Name=\"o" + std::to_string(i) + "\"");
    Plot p("<Scene2d><CoordinateSystem2d>" + objs + object("Visible=\"0\"") + "</CoordinateSystem2d></Scene2d>");
    ASSERT_NE(p.sceneAt(0)->legend(), nullptr);
    // Objects o0 to o20 ask for an entry. The legend stops at 20, so the last one kept is o19.
    EXPECT_EQ(p.sceneAt(0)->legend()->entries(), 20);
    EXPECT_STREQ(p.sceneAt(0)->legend()->entry(19).text, "o19");

    std::string const long60(60, 'x');
    Plot q("<Scene2d><CoordinateSystem2d>" +
           object("Name=\"n\" LineColor=\"#ff0000\" LegendColor=\"LineColor\"",
                  "<LegendText>" + long60 + "</LegendText>") +
           object("") + object("LegendEntry=\"0\" Name=\"skip\"") +
           "</CoordinateSystem2d></Scene2d>");
    Plot2dLegend* l = q.sceneAt(0)->legend();
    ASSERT_NE(l, nullptr);
    // The object with LegendEntry="0" gets no entry, which leaves two.
    ASSERT_EQ(l->entries(), 2);
    // An entry keeps 49 characters of its text and drops the rest without a mark.
    EXPECT_EQ(std::string(l->entry(0).text), std::string(49, 'x'));
    EXPECT_TRUE(l->entry(0).hasColour);
    EXPECT_EQ(l->entry(0).colour, Tark::Color(255, 0, 0));
    EXPECT_STREQ(l->entry(1).text, "Curve2d"); // no name, no expression: the type
    EXPECT_FALSE(l->entry(1).hasColour);

    // Without legend text or name, objects of one type differ by what
    // defines them.
    Plot f("<Scene2d><CoordinateSystem2d>" +
           object("", "<Expr Opt=\"XFunction\">cos(t)</Expr><Expr Opt=\"YFunction\">sin(t)</Expr>") +
           "<Obj2d Type=\"Function2d\"><Expr Opt=\"Function\">x^2</Expr><Expr Opt=\"XMin\">0</Expr></Obj2d>"
           "<Obj2d Type=\"Function2d\" Name=\"named\"><Expr Opt=\"Function\">x^3</Expr></Obj2d>"
           "<Obj2d Type=\"Function2d\"><LegendText>mine</LegendText><Expr Opt=\"Function\">x^4</Expr></Obj2d>"
           "</CoordinateSystem2d></Scene2d>");
    Plot2dLegend* fl = f.sceneAt(0)->legend();
    ASSERT_NE(fl, nullptr);
    ASSERT_EQ(fl->entries(), 4);
    // The order of choice is legend text, name, defining expressions, type. A curve joins its x
    // and y functions in brackets, and a function shows its formula but not its limits. The
    // functions enter the legend without a LegendEntry attribute.
    EXPECT_STREQ(fl->entry(0).text, "[cos(t), sin(t)]");
    EXPECT_STREQ(fl->entry(1).text, "x^2");
    EXPECT_STREQ(fl->entry(2).text, "named");
    EXPECT_STREQ(fl->entry(3).text, "mine");

    Plot none("<Scene2d>" + system() + "</Scene2d>");
    // A scene without entries has no legend pane at all, so callers must test for null.
    EXPECT_EQ(none.sceneAt(0)->legend(), nullptr);
    // A legend made by hand can still be empty; it must then ask for no space and leave the canvas
    // white.
    Plot2dLegend empty(nullptr, nullptr, 0);
    Pixmap px(100, 100);
    EXPECT_EQ(empty.prefered_size(px.canvas, false), Rect());
    empty.draw(nullptr, px.canvas, Rect(10, 10, 90, 90), false);
    EXPECT_TRUE(near(px.image().pixel(10, 50), 255, 255, 255));
}

TEST(Legend, ARectangleOneLineShortEndsWithDotsOnTheLineBeforeLast)
{
    // Records the texts drawn.
    struct Canvas : Tark::Qt_Pixmap_Canvas {
        using Tark::Qt_Pixmap_Canvas::Qt_Pixmap_Canvas;
        void text(char const* t, long n, Tark::Point p) override
        {
            // The length comes with the call, so exactly n characters are copied and no
            // terminating zero is relied on.
            drawn.emplace_back(t, std::size_t(n));
            Tark::Qt_Pixmap_Canvas::text(t, n, p);
        }
        std::vector<std::string> drawn;
    };
    app();
    QPixmap pm(300, 300);
    Canvas c(Tark::Extension(0, 0, 300, 300), &pm, 100);
    Plot2dLegend l(nullptr, nullptr, 0);
    l.Setup(PlotDom::FontStyle::standard());
    PlotDom::RGBA red(0xffff0000u);
    for (char const* t : {"a", "b", "c", "d"})
        l.addEntry(t, PlotDom::tok_Solid, red);
    Rect const pref = l.prefered_size(&c, false);
    long const h = pref.height() / 4;
    // Four entries must divide the height evenly; otherwise h would not be the height of one line
    // and the rectangle below would not be one line short.
    EXPECT_EQ(pref.height(), 4 * h);
    // There is room for three lines. The third carries the dots in place of c, and d is left out
    // too.
    l.draw(nullptr, &c, Rect(0, 0, pref.bottom - h, pref.right), false);
    EXPECT_EQ(c.drawn, (std::vector<std::string>{"a", "b", "..."}));
    c.drawn.clear();
    l.draw(nullptr, &c, pref, false);
    EXPECT_EQ(c.drawn, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(Legend, TakesItsShareOfTheBodyAboveOrBelowThePlot)
{
    std::string const objs = object("Name=\"a\" LineColor=\"#ff0000\" LegendColor=\"LineColor\"") +
                             object("Name=\"b\" LineColor=\"#0000ff\" LegendColor=\"LineColor\"");
    // The objects are in the second system while the first is empty, so the legend has to gather
    // its entries from the whole scene.
    Plot bottom("<Scene2d>" + system() + "<CoordinateSystem2d>" + objs + "</CoordinateSystem2d></Scene2d>");
    Plot top("<Scene2d LegendPlacement=\"Top\">" + system() + "<CoordinateSystem2d>" + objs +
             "</CoordinateSystem2d></Scene2d>");
    Pixmap px(400, 400);
    long const gap = DrawTools::Unit2Pixel(px.canvas, 2);
    Rect const lb = bottom.sceneAt(0)->legend()->GetFrameRect(), bb = bottom.sceneAt(0)->body();
    Rect const lt = top.sceneAt(0)->legend()->GetFrameRect(), bt = top.sceneAt(0)->body();
    ASSERT_GT(lb.height(), 0);
    // Below the plot the gap appears twice, between body and legend and between legend and frame.
    // Above the plot it appears only over the legend.
    EXPECT_EQ(bb.bottom + gap, lb.top);
    EXPECT_EQ(lb.bottom + gap, bottom.sceneAt(0)->GetFrameRect().bottom);
    EXPECT_EQ(lt.bottom, bt.top); // the plot directly below the legend
    EXPECT_EQ(lt.top, top.sceneAt(0)->GetFrameRect().top + gap);

    // Preferred taller than half the body: exactly half.
    std::string many;
    for (int i = 0; i < 20; ++i)
        many += object("Name=\"m\"");
    Plot tall("<Scene2d><CoordinateSystem2d>" + many + "</CoordinateSystem2d></Scene2d>",
              "Width=\"100\" Height=\"30\"");
    Rect const lh = tall.sceneAt(0)->legend()->GetFrameRect();
    Rect const f = tall.sceneAt(0)->GetFrameRect();
    // Twenty lines would need more than half of the low scene, so the legend is cut to that share
    // and the plot keeps the other half.
    EXPECT_EQ(lh.height(), f.height() / 2);

    // No legend in a body of 10 mm or lower.
    Plot low("<Scene2d><CoordinateSystem2d>" + objs + "</CoordinateSystem2d></Scene2d>",
             "Width=\"100\" Height=\"10\"");
    // The legend pane exists because there are entries, but it is given no space.
    EXPECT_EQ(low.sceneAt(0)->legend()->GetFrameRect(), Rect());
}

TEST(Scene, CanvasHeaderAndFooterTakeTheirHeightFromTheScenes)
{
    Plot bare("<Scene2d>" + system() + "</Scene2d>");
    Plot p("<Header>Canvas title</Header><Footer>page 1</Footer><Scene2d>" + system() + "</Scene2d>");
    Rect const without = bare.sceneAt(0)->GetFrameRect(), with = p.sceneAt(0)->GetFrameRect();
    // Both edges must move inwards by more than five pixels, so that rounding alone cannot pass
    // for a header or footer.
    EXPECT_GT(with.top, without.top + 5);
    EXPECT_LT(with.bottom, without.bottom - 5);
    MDom::DomEvent other(nullptr, MDom::tok_AfterSetAttribute);
    // As with a scene's footer, a canvas with header or footer answers 2 to an event from
    // anywhere; without them it ignores the event.
    EXPECT_EQ(p.view.paneTree()->handleEvent(other), 2);
    EXPECT_EQ(bare.view.paneTree()->handleEvent(other), 0);
}

// A move shifts the scene's zoom, the first system's range; resetting
// drops the zooms of every scene before the tree is built again.
TEST(Scene, MoveShiftsTheZoomAndResetReachesEveryScene)
{
    Plot p("<Scene2d>" + filledSystem() + filledSystem() + "</Scene2d><Scene2d>" + filledSystem() + "</Scene2d>",
           "Width=\"100\" Height=\"100\" Layout=\"Horizontal\"");
    // Each scene is dragged ten pixels to the right from its middle. The redraw belongs inside the
    // loop: a move changes the document, and the next scene must be looked up in the tree as it is
    // then.
    for (std::size_t i = 0; i < 2; ++i) {
        Rect const f = p.sceneAt(i)->GetFrameRect();
        Point const a((f.left + f.right) / 2, (f.top + f.bottom) / 2);
        p.view.paneTree()->handleMove(a, Point(a.x + 10, a.y));
        p.redraw();
    }
    std::vector<double> const z = p.stored();
    ASSERT_EQ(z.size(), 4u);
    // Dragging the contents to the right brings smaller x values into view, so the lower end falls
    // below 0. The width stays 10, and the upper y end stays too because the drag is level.
    EXPECT_LT(z[0], 0);
    EXPECT_NEAR(z[2] - z[0], 10, 1e-9);
    EXPECT_NEAR(z[1], 10, 1e-9);
    p.expectOwnBox(0, 10);
    double lo, hi;
    p.cs(1)->getXRange(&lo, &hi);
    EXPECT_LT(lo, 0) << "second scene";

    // Forgets the two moves, so that the reset is the only step left to undo.
    p.scene.document->clearUndoStack();
    p.view.paneTree()->reset_views();
    p.redraw();
    for (std::size_t i = 0; i < 2; ++i) {
        p.cs(i)->getXRange(&lo, &hi);
        EXPECT_NEAR(lo, -0.001, 1e-9) << i;
    }
    // Both in one step.
    p.scene.document->undo();
    EXPECT_FALSE(p.scene.document->canUndo());
    p.redraw();
    // The single undo must have brought back the zoom of both scenes, not only that of the last
    // one reset.
    for (std::size_t i = 0; i < 2; ++i) {
        p.cs(i)->getXRange(&lo, &hi);
        EXPECT_LT(lo, 0) << i;
    }
}

// A selected scene or coordinate system is framed under its contents: what
// the plot shows unselected (labels reach the scene's edge) stays dark.
TEST(XvfbScene, TheSelectionFrameCoversNoLabel)
{
    Plot p("<Scene2d BackgroundColor=\"#ffffff\"><CoordinateSystem2d>" + viewingBoxXml(-10, 10, -10, 10) +
           "<Obj2d Type=\"Polygon2d\"><Img2d><Poly2d LinesVisible=\"1\" LineColor=\"#000000\">"
           "<P2>-10 -10</P2><P2>10 10</P2></Poly2d></Img2d></Obj2d></CoordinateSystem2d></Scene2d>",
           "Width=\"100\" Height=\"100\" BackgroundColor=\"#ffffff\"");
    // Selects the element, or nothing for null, and draws the whole view anew, so that two
    // pictures differ only by the selection.
    auto picture = [&](MDom::Element* selected) {
        if (selected)
            p.scene.document->selectElement(selected);
        else
            p.scene.document->deselect();
        Pixmap px(400, 400);
        p.view.on_draw(px.canvas, false);
        return px.image();
    };
    QImage const plain = picture(nullptr);
    MDom::Element* scene = p.scene.document->documentElement()->findChild(PlotDom::tok_Scene2d)->asElement();
    MDom::Element* cs = scene->findChild(PlotDom::tok_CoordinateSystem2d)->asElement();
    for (MDom::Element* e : {scene, cs}) {
        QImage const selected = picture(e);
        keep(selected, e == scene ? "scene_selected" : "system_selected");
        int dark = 0, covered = 0, grey = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                // Middle greys in the selected picture are taken as the frame. They are counted
                // over the whole picture, before dark places are singled out.
                grey += qGray(selected.pixel(x, y)) > 150 && qGray(selected.pixel(x, y)) < 230;
                if (qGray(plain.pixel(x, y)) >= 100)
                    continue;
                ++dark;
                // A place that was dark without the selection and is lighter now was painted over
                // by the frame.
                covered += qGray(selected.pixel(x, y)) >= 100;
            }
        // Makes sure there is enough ink to cover; with an empty plot the next check would pass
        // without testing anything.
        EXPECT_GT(dark, 500);
        EXPECT_EQ(covered, 0) << (e == scene ? "scene" : "system");
        EXPECT_GT(grey, 300) << "the frame shows";
    }
}
