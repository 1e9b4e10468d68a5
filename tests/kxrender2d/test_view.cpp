// The plot view: document observation, stored views, mouse tools, the
// animation clock and a document without root.
#include "render2d_test.h"
#include "render2d/render2d_coordsys.h"

#include "plot/plot_element.h"

#include <cmath>
#include <sstream>

using namespace Graph2d;
using namespace R2dTest;

namespace {

// No TimeRange here, so a view of this document counts as not animated and its begin time is NaN.
// The CurrentTime of 3 is the value the undo test expects back.
std::string const kPlain = canvasXml("Width=\"100\" Height=\"50\" CurrentTime=\"3\"", 1);

// The same canvas with a time range of 1 to 10. The style decides what the view does when a tick
// carries the time past one of these ends.
std::string animated(char const* style)
{
    return canvasXml(std::string("Width=\"100\" Height=\"50\" AnimationStyle=\"") + style + "\"", 1,
                     "<TimeRange TimeBegin=\"1\" TimeEnd=\"10\"></TimeRange>");
}

// A clock the test moves by hand.
timeval gNow{1000, 0};
// gNow is not reset between tests, so only the difference between two readings may matter to a
// test.
void fakeClock(timeval* now) { *now = gNow; }
// Moves the clock on and lets the view's timer fire.
template <class View>
void tick(View& view, double seconds)
{
    // Whole microseconds are carried into seconds, so tv_usec stays below 1000000: at 750000 us a
    // step of 0.5 s gives 1250000, which becomes one more second and 250000 us.
    long const us = long(std::llround(seconds * 1e6)) + gNow.tv_usec;
    gNow.tv_sec += us / 1000000;
    gNow.tv_usec = us % 1000000;
    view.on_timeout(0);
}

// Keeps each reported time in order, so a test can check both the values and how often the view
// reported.
struct Observer : PlotDom::IAnimationObserver {
    void currentTime(double t) override { times.push_back(t); }
    void stopped() override { ++stops; }
    std::vector<double> times;
    int stops = 0;
};

// SetUp runs before the test body builds its view, and TearDown after that view is gone. The clock
// that setClock() hands back is put in place again, so later tests don't run on the fake one.
class Clocked : public ::testing::Test {
protected:
    void SetUp() override { old = PlotView::setClock(fakeClock); }
    void TearDown() override { PlotView::setClock(old); }
    PlotView::Clock old = nullptr;
};

// Looks at the root's direct children only and returns null when none is a scene. The document
// must have a root, since documentElement() is dereferenced unchecked.
PlotDom::PlotElement* firstScene(PlotDom::PlotDocument* doc)
{
    for (MDom::Node* n = doc->documentElement()->firstChild(); n; n = n->nextSibling())
        if (n->nodeName() == PlotDom::tok_Scene2d)
            return dynamic_cast<PlotDom::PlotElement*>(n);
    return nullptr;
}

} // namespace

TEST(PlotView, AttributeChangeRebuildsOnceAndSelectionOnlyRedraws)
{
    Stage<> s(kPlain);
    ASSERT_NE(s.view.paneTree(), nullptr);
    EXPECT_EQ(s.view.rebuilds, 1);
    PlotDom::PlotElement* scene = firstScene(s.scene.document);
    ASSERT_NE(scene, nullptr);

    int const damages = s.viewImp.damages;
    // The event is made by hand and given straight to the view, while the attribute keeps its
    // value. This tests the view's reaction apart from the document's own notification.
    MDom::AfterSetAttributeEvent changed(scene, PlotDom::tok_BorderWidth);
    s.view.onEvent(changed);
    EXPECT_EQ(s.view.rebuilds, 2);
    EXPECT_GT(s.viewImp.damages, damages);

    // Selecting goes through the document, yet must keep the pane tree: same rebuild count, same
    // scene object, and only more damage.
    int const before = s.viewImp.damages;
    RecScene* rec = s.view.rec;
    s.scene.document->selectElement(scene);
    EXPECT_EQ(s.view.rebuilds, 2);
    EXPECT_EQ(s.view.rec, rec);
    EXPECT_EQ(rec->events, 0);
    EXPECT_GT(s.viewImp.damages, before);

    // Not listening: events pass by.
    s.view.listening(false);
    scene->setAttributeString(PlotDom::tok_BorderWidth, "2");
    EXPECT_EQ(s.view.rebuilds, 2);
    // Listening again does not make up for the change that was missed. The count goes from 2 to 4
    // through the two events of the next change alone.
    s.view.listening(true);
    // A real change sends a before and an after event; each rebuilds.
    scene->setAttributeString(PlotDom::tok_BorderWidth, "3");
    EXPECT_EQ(s.view.rebuilds, 4);
}

TEST(PlotView, StoreViewsIsOneUndoStepWithoutReenteringTheView)
{
    Stage<> s(kPlain);
    // With the stack emptied first, the undo step found below can only come from store_views(),
    // and a second step would show in the last canUndo().
    s.scene.document->clearUndoStack();
    auto* canvas = dynamic_cast<PlotDom::Canvas*>(s.scene.document->documentElement());
    ASSERT_EQ(canvas->getCurrentTime(), 3);
    int const rebuilds = s.view.rebuilds;
    // The count is taken over all scenes, because the rebuild replaces s.view.rec and a count kept
    // in that object would be lost with it.
    int const stores = RecScene::storesAll();

    // The rebuild at the end replaces the recording scene. Zooms are in the
    // document already: no scene stores anything.
    s.view.store_views();
    EXPECT_EQ(RecScene::storesAll(), stores);
    // One rebuild, although a change the view listens to costs two. The view must therefore not
    // react to its own write, and must be listening again on return.
    EXPECT_EQ(s.view.rebuilds, rebuilds + 1);
    EXPECT_TRUE(s.view.listening());
    // Not animated: the current time is stored as NaN.
    EXPECT_TRUE(std::isnan(canvas->getCurrentTime()));

    ASSERT_TRUE(s.scene.document->canUndo());
    s.scene.document->undo();
    // A single undo brings the time back from NaN to 3 and leaves nothing more to undo.
    EXPECT_EQ(canvas->getCurrentTime(), 3);
    EXPECT_FALSE(s.scene.document->canUndo());
}

// Drawing changes nothing in the document: a plot painted in a sheet
// keeps its file as it was.
TEST(PlotView, DrawingLeavesTheDocumentAlone)
{
    Stage<> s(kPlain);
    s.scene.document->clearUndoStack();
    std::ostringstream before;
    // The text is compared as well as the undo stack, so a change written past the undo stack is
    // caught too.
    s.scene.document->putXml(before);
    int const rebuilds = s.view.rebuilds;
    Pixmap px(600, 400);
    s.view.on_draw(px.canvas, false);
    std::ostringstream after;
    s.scene.document->putXml(after);
    EXPECT_EQ(after.str(), before.str());
    EXPECT_FALSE(s.scene.document->canUndo());
    EXPECT_EQ(s.view.rebuilds, rebuilds);
    // The panes drawn are the ones hits and queries meet.
    EXPECT_GT(s.view.paneTree()->childs.at(0)->GetFrameRect().width(), 0);
    EXPECT_EQ(s.view.scene_extension(), Tark::Extension(s.view.getExtension()));
    // The extension is in pixels of the canvas drawn on: the document's Width of 100 converted at
    // that canvas's resolution.
    EXPECT_EQ(s.view.getExtension().width(), DrawTools::Unit2Pixel(px.canvas, 100));
}

TEST(PlotView, SmallZoomBoxesAreDiscarded)
{
    Stage<> s(kPlain);
    s.view.current_tool(3);
    // Points are x, y while rectangles are top, left, bottom, right. The drag from (10, 10) to
    // (13, 40) is thus 30 high but only 3 wide, and one short side is enough to discard it.
    s.view.mouse_down(Tark::Point(10, 10), 0, false);
    s.view.mouse_move(Tark::Point(13, 40), true, 0);
    ASSERT_NE(s.view.zoomBox(), nullptr);
    EXPECT_EQ(*s.view.zoomBox(), Tark::Rect(10, 10, 40, 13));
    s.view.mouse_up(Tark::Point(13, 40), 0);
    EXPECT_EQ(s.view.zoomBox(), nullptr);
    EXPECT_TRUE(s.view.rec->zoomBoxes.empty());

    // Dragged to the left and down, the box is put in order: x runs from 50 to 20 and y from 60 to
    // 90, giving top 60, left 20, bottom 90, right 50.
    s.view.mouse_down(Tark::Point(50, 60), 0, false);
    s.view.mouse_move(Tark::Point(20, 90), true, 0);
    s.view.mouse_up(Tark::Point(20, 90), 0);
    ASSERT_EQ(s.view.rec->zoomBoxes.size(), 1u);
    EXPECT_EQ(s.view.rec->zoomBoxes[0], Tark::Rect(60, 20, 90, 50));

    // Moves without a pressed button or with tools off do nothing.
    s.view.mouse_move(Tark::Point(1, 1), true, 0);
    EXPECT_EQ(s.view.zoomBox(), nullptr);
}

TEST_F(Clocked, SetTimeClampsToTheRange)
{
    Stage<> s(animated("Loop"));
    Observer o;
    s.view.observeAnimation(&o);
    EXPECT_TRUE(s.view.isAnimated());
    // NaN and times before the range both end at its begin, 1.
    s.view.setTime(std::nan(""));
    EXPECT_EQ(s.view.currentTime(), 1);
    s.view.setTime(-5);
    EXPECT_EQ(s.view.currentTime(), 1);
    s.view.setTime(20);
    EXPECT_EQ(s.view.currentTime(), 10);
    s.view.setTime(4.5);
    EXPECT_EQ(s.view.currentTime(), 4.5);
    EXPECT_EQ(s.view.paneTree()->currentTime(), 4.5);
    // The observer gets the clamped times, not the ones asked for, and is told again even when the
    // time stays the same, as the two ones show.
    EXPECT_EQ(o.times, (std::vector<double>{1, 1, 10, 4.5}));
}

TEST_F(Clocked, LoopRestartsAtTheBeginOnTheSameTick)
{
    Stage<> s(animated("Loop"));
    s.view.setTime(9.5);
    s.view.startAnimation();
    EXPECT_TRUE(s.view.isRunning());
    tick(s.view, 0.25);
    EXPECT_DOUBLE_EQ(s.view.currentTime(), 9.75);
    // 9.75 + 0.5 = 10.25 passes the end at 10. The time goes to exactly 1, not 1.25: the overshoot
    // is dropped, and 10 is not shown in between.
    tick(s.view, 0.5);
    EXPECT_EQ(s.view.currentTime(), 1);
    EXPECT_TRUE(s.view.isRunning());
}

TEST_F(Clocked, BackAndForthKeepsTheEndThenRunsBack)
{
    Stage<> s(animated("BackAndForth"));
    s.view.setAnimationSpeed(2);
    s.view.setTime(9.5);
    s.view.startAnimation();
    // At speed 2 half a second counts as 1, so 9.5 would become 10.5 and is held at 10. The next
    // second runs backwards by 2, to 8.
    tick(s.view, 0.5);
    EXPECT_EQ(s.view.currentTime(), 10);
    tick(s.view, 1);
    EXPECT_EQ(s.view.currentTime(), 8);
    // At the begin it turns forward again.
    s.view.setTime(1.5);
    // setTime() leaves the direction alone, so this tick still runs back: 1.5 - 2 is below the
    // range and is held at 1. Only the tick after it runs forward, to 3.
    tick(s.view, 1);
    EXPECT_EQ(s.view.currentTime(), 1);
    tick(s.view, 1);
    EXPECT_EQ(s.view.currentTime(), 3);
}

TEST_F(Clocked, RunOnceStopsAtTheEnd)
{
    Stage<> s(animated("RunOnce"));
    Observer o;
    s.view.observeAnimation(&o);
    s.view.setTime(9);
    s.view.startAnimation();
    // 9 + 3 = 12 is cut to 10. The end itself is still reported as a time, and the stop is
    // reported exactly once.
    tick(s.view, 3);
    EXPECT_EQ(s.view.currentTime(), 10);
    EXPECT_FALSE(s.view.isRunning());
    EXPECT_EQ(o.stops, 1);
    EXPECT_EQ(o.times.back(), 10);
}

TEST_F(Clocked, WithoutATimeRangeTheClockRunsOn)
{
    Stage<> s(kPlain);
    EXPECT_FALSE(s.view.isAnimated());
    EXPECT_TRUE(std::isnan(s.view.beginTime()));
    s.view.setTime(5);
    EXPECT_EQ(s.view.currentTime(), 5);
    // The animation can be started although isAnimated() is false. With no end to meet, four ticks
    // of 100 s take the time from 5 to 405.
    s.view.startAnimation();
    for (int i = 0; i < 4; ++i) {
        tick(s.view, 100);
    }
    EXPECT_EQ(s.view.currentTime(), 405);
    EXPECT_TRUE(s.view.isRunning());
    s.view.stopAnimation();
    EXPECT_FALSE(s.view.isRunning());
}

TEST(PlotView, DocumentWithoutRoot)
{
    // Empty text leaves the document without a root, so there is no pane tree. Each call below has
    // to cope with that and give a fixed default.
    Stage<> s("");
    EXPECT_EQ(s.view.paneTree(), nullptr);
    EXPECT_EQ(s.view.getExtension(), Tark::Extension(0, 0, 10000, 6000));
    EXPECT_EQ(s.view.animationStyle(), PlotDom::tok_RunOnce);
    EXPECT_FALSE(s.view.isAnimated());
    // Zero here, unlike a document that has a root but no time range, where the begin is NaN.
    EXPECT_EQ(s.view.beginTime(), 0);
    EXPECT_EQ(s.view.endTime(), 0);
    s.view.setNextStep();
    EXPECT_EQ(s.view.currentTime(), 0);
    // Every tool is pressed, dragged and released without a pane to act on, and the view still
    // reports each mouse call as handled.
    for (int tool = 1; tool <= 5; ++tool) {
        s.view.current_tool(tool);
        EXPECT_TRUE(s.view.mouse_down(Tark::Point(5, 5), 0, false));
        EXPECT_TRUE(s.view.mouse_move(Tark::Point(50, 50), true, 0));
        EXPECT_TRUE(s.view.mouse_up(Tark::Point(50, 50), 0));
    }
    s.view.store_views();
    Pixmap px(50, 50);
    // With no panes to draw, the background colour is all that can reach the pixmap, so the match
    // is exact.
    s.view.background(Tark::Color(10, 20, 30), false);
    s.view.on_draw(px.canvas, false);
    QImage const img = px.image();
    EXPECT_TRUE(near(img.pixel(25, 25), 10, 20, 30, 0));
}

TEST(PlotView, SceneExtensionFollowsTheLayout)
{
    Stage<> s(kPlain);
    Pixmap px(600, 400);
    s.view.on_draw(px.canvas, false);
    Tark::Extension const natural = s.view.getExtension();
    // In the default layout the extent offered is ignored and the size found by drawing is
    // returned.
    EXPECT_EQ(s.scene.scene_extension(&s.view, px.canvas, Tark::Extent(300, 200)), natural);
    s.view.viewport_layout(PlotView::Fit, true);
    // With Fit the answer is the whole extent, 300 wide and 200 high, not a 2 : 1 part of it
    // matching the picture.
    EXPECT_EQ(s.scene.scene_extension(&s.view, px.canvas, Tark::Extent(300, 200)), Tark::Extension(0, 0, 200, 300));
}

namespace {

// Model coordinates are left out of the log, while a miss keeps its pixel position so that the
// shift by the viewport's origin can be checked.
struct QueryLog : PlotDom::IQueryObserver {
    void queryPosition2dChanged(long, long, double, double) override { log.push_back("pos"); }
    void queryPosition3dChanged(long, long, double, double, double) override { log.push_back("pos3"); }
    void queryNoHit(long x, long y) override { log.push_back("nohit " + std::to_string(x) + "," + std::to_string(y)); }
    void queryStopped() override { log.push_back("stopped"); }
    std::vector<std::string> log;
};

} // namespace

TEST(PlotView, PointZoomMoveAndQueryTools)
{
    Stage<> s(kPlain);
    // The viewport starts at top 10, left 20, so window and viewport coordinates differ: window
    // point (120, 130) is (100, 120) in the viewport.
    s.viewImp.port = Tark::Extension(10, 20, 410, 620);
    RecScene* rec = s.view.rec;
    // Double clicks never zoom.
    s.view.current_tool(1);
    s.view.mouse_down(Tark::Point(30, 40), 0, true);
    s.view.mouse_up(Tark::Point(30, 40), 0);
    EXPECT_TRUE(rec->zoomPoints.empty());
    s.view.mouse_down(Tark::Point(30, 40), 0, false);
    s.view.current_tool(2);
    s.view.mouse_down(Tark::Point(70, 80), 0, false);
    // Both tools zoom on the press, without waiting for the release. They differ only in the flag
    // passed on: false for tool 1, true for tool 2.
    ASSERT_EQ(rec->zoomPoints.size(), 2u);
    EXPECT_EQ(rec->zoomPoints[0].first, Tark::Point(30, 40));
    EXPECT_FALSE(rec->zoomPoints[0].second);
    EXPECT_TRUE(rec->zoomPoints[1].second);
    s.view.mouse_up(Tark::Point(70, 80), 0);

    s.view.current_tool(4);
    s.view.mouse_down(Tark::Point(5, 6), 0, false);
    s.view.mouse_move(Tark::Point(50, 60), true, 0);
    EXPECT_TRUE(PlotView::sDragging);
    EXPECT_EQ(PlotView::sLastMouseWhere, Tark::Point(50, 60));
    s.view.mouse_up(Tark::Point(55, 66), 0);
    EXPECT_FALSE(PlotView::sDragging);
    // The drag reaches the scene as one move from press to release. The point in between shows
    // only in the static drag state.
    ASSERT_EQ(rec->moves.size(), 1u);
    EXPECT_EQ(rec->moves[0].first, Tark::Point(5, 6));
    EXPECT_EQ(rec->moves[0].second, Tark::Point(55, 66));

    // A query outside every coordinate system does nothing.
    QueryLog q;
    s.view.observeQueryMode(&q);
    s.view.current_tool(5);
    s.view.mouse_down(Tark::Point(100, 100), 0, false);
    s.view.mouse_move(Tark::Point(120, 130), true, 0);
    EXPECT_TRUE(q.log.empty());
    s.view.mouse_up(Tark::Point(120, 130), 0);
    EXPECT_EQ(q.log, (std::vector<std::string>{"stopped"}));
    // Bound to a pane that maps nothing: no hits, in viewport coordinates.
    q.log.clear();
    // The press itself reports nothing for this pane; the first miss comes with the move. A double
    // click starts a query just as a single one does.
    rec->queryCS = rec;
    s.view.mouse_down(Tark::Point(100, 100), 0, true);
    s.view.mouse_move(Tark::Point(120, 130), true, 0);
    s.view.mouse_up(Tark::Point(120, 130), 0);
    EXPECT_EQ(q.log, (std::vector<std::string>{"nohit 100,120", "stopped"}));

    // A coordinate system answers model points inside its frame only, from
    // the press on.
    q.log.clear();
    auto* cs = new Plot2dCoordSystem(nullptr, rec);
    rec->childs.push_back(cs);
    cs->ParseChilds();
    Pixmap px(200, 200);
    // The preflight gives the coordinate system its 200 x 200 frame, which the hits below are
    // tested against.
    cs->preflight(nullptr, px.canvas, Tark::Rect(0, 0, 200, 200), false);
    rec->queryCS = cs;
    s.view.mouse_down(Tark::Point(100, 100), 0, true);
    s.view.mouse_move(Tark::Point(110, 120), true, 0);
    // 400 - 20 = 380 lies to the right of the 200 wide frame, so the query goes from hits to a
    // miss without ending.
    s.view.mouse_move(Tark::Point(400, 120), true, 0);
    s.view.mouse_up(Tark::Point(400, 120), 0);
    EXPECT_EQ(q.log, (std::vector<std::string>{"pos", "pos", "nohit 380,110", "stopped"}));
    s.view.unobserveQueryMode(nullptr);
}

TEST(PlotView, SelectionMarksThePaneAndAnnotationsReportTheFrame)
{
    Stage<> s(kPlain);
    s.scene.document->selectElement(firstScene(s.scene.document));
    Pixmap px(600, 400);
    s.view.on_draw(px.canvas, false); // stores the views and rebuilds
    s.view.on_draw(px.canvas, false);
    EXPECT_EQ(s.view.selectedPane(), s.view.rec);
    EXPECT_TRUE(s.view.rec->selected());

    std::vector<long> rects;
    // A clip is set beforehand so that the pass has one to ignore. If it were adopted, the
    // reported frame would be cut to it.
    px.canvas->clip_rect(Tark::Rect(5, 5, 300, 300));
    s.view.draw_scene_annotations(px.canvas, &rects);
    // An annotation pass adopts no clip and ends without one.
    Tark::Rect clip;
    EXPECT_FALSE(px.canvas->clip_rect(&clip));
    Tark::Rect const o = s.view.paneTree()->getOuterRect();
    long const b = DrawTools::Unit2Pixel(px.canvas, dynamic_cast<PlotDom::Canvas*>(
                                                        s.scene.document->documentElement())->getBorderWidth());
    // The order is top, left, bottom, right, each side moved inwards by the border width in
    // pixels.
    EXPECT_EQ(rects, (std::vector<long>{o.top + b, o.left + b, o.bottom - b, o.right - b}));
    Tark::Rect none;
    // Once the pass is over the view must have let go of the caller's vector, so a further
    // rectangle is not added to it.
    s.view.push_scene_rect(none);
    EXPECT_EQ(rects.size(), 4u);
}

TEST(PlotView, ViewWithoutItsImplementationStillLeavesTheDocument)
{
    app();
    PlotScene scene;
    readInto(scene.document, kPlain);
    auto* view = new PlotView;
    {
        // This object dies at the closing brace while the view and the scene live on, which is the
        // state under test.
        Tark::RenderViewImp imp;
        imp.scene(&scene);
        view->implementation(&imp);
        view->final_construct();
        ASSERT_NE(view->paneTree(), nullptr);
    }
    // The view no longer reaches the scene; the document must not call it
    // when the scene tears it down.
    delete view;
}

TEST(PlotView, LayoutAtOriginPaintsNoSurround)
{
    Stage<> s(canvasXml("Width=\"100\" Height=\"50\" BorderWidth=\"1\" BorderColor=\"#ff0000\" "
                        "BackgroundColor=\"#00ff00\""));
    s.view.viewport_layout(PlotView::AtOrigin, false);
    Pixmap px(600, 400);
    s.view.on_draw(px.canvas, false); // stores the views and rebuilds
    s.view.on_draw(px.canvas, false);
    Tark::Rect const o = s.view.paneTree()->getOuterRect();
    QImage const img = px.image();
    keep(img, "view_layout2");
    EXPECT_EQ(o.top, 0);
    EXPECT_EQ(o.left, 0);
    // The picture starts at pixel (0, 0), so this probe hits its red border. The last two probes
    // lie beyond the picture, far off and just to its right, and must stay white.
    EXPECT_TRUE(near(img.pixel(1, 1), 255, 0, 0));
    EXPECT_TRUE(near(img.pixel(o.right / 2, o.bottom / 2), 0, 255, 0));
    EXPECT_TRUE(near(img.pixel(590, 390), 255, 255, 255));
    EXPECT_TRUE(near(img.pixel(o.right + 5, 5), 255, 255, 255));
}
