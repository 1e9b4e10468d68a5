// Camera moves without the document (the clock-driven animation and the
// mouse manipulator), playback of animated plots on a stepped clock, and
// drawing the scene graph on other canvases and into the feedback buffer.
#include "pointlist_fixture.h"

#include "scene3d/scene3d_animation.h"
#include "scene3d/scene3d_eps.h"
#include "scene3d/scene3d_rendering.h"

#include "dom/mdom_range.h"
#include "plot/plot_animation.h"
#include "plot/plot_camera.h"
#include "plot/plot_canvas.h"
#include "plot/plot_scene.h"
#include "plot/plot_object.h"

#include <QTest>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

using namespace Graph3D;
using namespace PointListTest;

namespace {

// A time that compares with nothing; playback must still turn it into one inside the range.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Replaces the layer's time while it lives; tests step it by hand.
struct SteppedClock {
    // The source handed to the layer is a plain function without an object, so the time has to be
    // static. Returning a reference lets the constructor and advance() write it.
    static double& now()
    {
        static double t = 0;
        return t;
    }
    static double read() { return now(); }
    explicit SteppedClock(double start = 100)
    {
        // The time is set before the source is installed, so the first reading is already start.
        // Two clocks alive together would share this value, and the first to go would take the
        // source from both.
        now() = start;
        VRS::VRSTime::setSource(read);
    }
    ~SteppedClock() { VRS::VRSTime::setSource(nullptr); }
    void advance(double seconds) { now() += seconds; }
};

// Keeps what it is told in order, so a test can check the last time shown and how often a stop was
// announced.
struct Observer : PlotDom::IAnimationObserver {
    void currentTime(double t) override { times.push_back(t); }
    void stopped() override { ++stops; }
    std::vector<double> times;
    int stops = 0;
};

Mut::Ref<PlotDom::PlotDocument> loadCanvas(const std::string& attrs, const std::string& body)
{
    // Unlike load(), the caller gives the whole attribute list of the canvas, as finished XML text
    // with its quotes.
    const std::string xpd = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas " + attrs + ">" + body +
                            "</Canvas>\n";
    return Scene3dTest::loadXpd(xpd);
}

std::string range(double b, double e)
{
    // The stream prints whole numbers without decimals: range(0, 10) gives TimeBegin="0"
    // TimeEnd="10".
    std::ostringstream os;
    os << "<TimeRange TimeBegin=\"" << b << "\" TimeEnd=\"" << e << "\"></TimeRange>";
    return os.str();
}

// A flat square mesh from -0.6 to 0.6 in the plane z = 0.
std::string square(const char* colour)
{
    // The points run along x first, two rows of two, to match UMesh and VMesh. Lines take the fill
    // colour and points are hidden, so the square shows a single colour to the pixel tests.
    return std::string("<Mesh3d UMesh=\"2\" VMesh=\"2\" Filled=\"true\" PointsVisible=\"false\" "
                       "FillColor=\"") +
           colour + "\" LineColor=\"" + colour +
           "\"><P3>-0.6 -0.6 0</P3><P3>0.6 -0.6 0</P3><P3>-0.6 0.6 0</P3><P3>0.6 0.6 0</P3></Mesh3d>";
}

// The scene of the fixture (a 50 mm square) holding a red square, unlit:
// the tests look for where the square lies by its flat colour.
std::string meshScene()
{
    return frame(square("#ff0000"), "BackgroundColor=\"#ffffff\" Lighting=\"None\"");
}

// An object over [0, 10] whose frames (red, blue, blue) fall at 0, 5 and 10,
// unlit as the mesh scene.
std::string animatedScene()
{
    // Param runs from 0 to 1 over the object's time, so 0.5 falls at 0 + 0.5 * 10 = 5. The last
    // two frames are both blue: from 5 on the square is blue whichever of them shows.
    return "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" BackgroundColor=\"#ffffff\" "
           "Lighting=\"None\">"
           "<CoordinateSystem3d>"
           "<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"1\">1</ViewingBoxXMax>"
           "<ViewingBoxYMin Val=\"-1\">-1</ViewingBoxYMin><ViewingBoxYMax Val=\"1\">1</ViewingBoxYMax>"
           "<ViewingBoxZMin Val=\"-1\">-1</ViewingBoxZMin><ViewingBoxZMax Val=\"1\">1</ViewingBoxZMax>"
           "<Obj3d Type=\"Surface\" TimeBegin=\"0\" TimeEnd=\"10\">"
           "<ParameterBegin Val=\"0\">0</ParameterBegin><ParameterEnd Val=\"1\">1</ParameterEnd>"
           "<Img3d Param=\"0\">" +
           square("#ff0000") + "</Img3d><Img3d Param=\"0.5\">" + square("#0000ff") +
           "</Img3d><Img3d Param=\"1\">" + square("#0000ff") +
           "</Img3d></Obj3d></CoordinateSystem3d></Scene3d>";
}

double storedTime(PlotDom::PlotDocument* doc)
{
    // -1 stands for a root that is no Canvas. It differs from NaN, which is what a canvas without
    // a stored time gives, so the two cases cannot be mixed up in a check.
    auto* c = dynamic_cast<PlotDom::Canvas*>(doc->documentElement());
    return c ? c->getCurrentTime() : -1;
}

bool isBlue(QRgb p)
{
    // The margins match those of isRed, so a pixel cannot pass both tests: red would have to be
    // above 200 and below 60.
    return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60;
}

bool isWhite(QRgb p)
{
    return qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240;
}

// The camera state a move can change.
struct CameraState {
    // The vectors are copied, so a state taken before a move keeps the old values while the view
    // goes on changing.
    explicit CameraState(MSceneView* v)
        : from(v->getLookAt()->getFrom()),
          to(v->getLookAt()->getTo()),
          up(v->getLookAt()->getUp()),
          zoom(v->getZoomScaling()->getScale()),
          pan(v->getPanTranslation()->getTranslate())
    {}
    VRS::Vector from, to, up, zoom, pan;
};

void expectSame(const CameraState& a, const CameraState& b, const char* what)
{
    // Names the step in the failure message, since the same checks run for many moves in one test.
    SCOPED_TRACE(what);
    const std::pair<VRS::Vector, VRS::Vector> pairs[] = {
        {a.from, b.from}, {a.to, b.to}, {a.up, b.up}, {a.zoom, b.zoom}, {a.pan, b.pan}};
    for (auto& p : pairs) {
        EXPECT_NEAR(p.first.x, p.second.x, 1e-12);
        EXPECT_NEAR(p.first.y, p.second.y, 1e-12);
        EXPECT_NEAR(p.first.z, p.second.z, 1e-12);
    }
}

bool moved(const CameraState& a, const CameraState& b)
{
    // Adds up the differences of the three coordinates; the threshold is the tolerance of
    // expectSame, so rounding alone does not count as a move.
    auto differs = [](const VRS::Vector& u, const VRS::Vector& v) {
        return std::fabs(u.x - v.x) + std::fabs(u.y - v.y) + std::fabs(u.z - v.z) > 1e-12;
    };
    return differs(a.from, b.from) || differs(a.to, b.to) || differs(a.up, b.up) ||
           differs(a.zoom, b.zoom) || differs(a.pan, b.pan);
}

// Two equal scene canvases: the first is driven, the second takes the
// view calls the drive should amount to.
struct Twin {
    explicit Twin(const std::string& body)
        : a(body),
          b(body)
    {
        // Both get the same size and layout before either view is touched, since the views must
        // start equal for later comparisons to mean anything. The canvas area is set by hand, as
        // no shown window supplies it.
        for (Scene* s : {&a, &b}) {
            s->w.resize(400, 200);
            s->sc->getGLCanvas()->canvasArea = s->sc->getRequestedSize();
            s->sc->updateCanvas();
        }
    }
    // The view is looked up on each call instead of being kept, so it is the one of the current
    // scene even after a rebuild.
    MSceneView* va() const { return a.sc->getScenes()[0]->getView(); }
    MSceneView* vb() const { return b.sc->getScenes()[0]->getView(); }
    Scene a, b;
};

// 400 x 200 pixels at 96 dpi, one scene filling it.
const char* const WIDE = "Width=\"105.83333333\" Height=\"52.91666667\" Layout=\"Absolute\"";

std::string wideScene()
{
    // 105.83333333 mm / 25.4 * 96 is 400 pixels, and 52.91666667 mm gives 200. The scene is empty:
    // camera drags need a view, not contents.
    return "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"105.83333333\" Height=\"52.91666667\"/>";
}

struct WideCanvas {
    WideCanvas()
        : doc(loadCanvas(WIDE, wideScene()))
    {
        w.resize(400, 200);
        sc = new MSceneCanvas(w.canvas(), doc.get(), nullptr);
        sc->getGLCanvas()->canvasArea = sc->getRequestedSize();
        sc->updateCanvas();
        // An image widget's canvas comes without a manipulator, so one is made here for the tests
        // to drive by direct calls.
        manipulator = new MManipulator(sc.get(), VRS::InputEvent::Button1, 0, 0);
    }
    MSceneView* view() const { return sc->getScenes()[0]->getView(); }
    // The order of these members matters: they are destroyed from last to first, so the
    // manipulator goes before the scene canvas, and that before the widget and document it was
    // built on.
    Mut::Ref<PlotDom::PlotDocument> doc;
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc;
    VRS::SO<MManipulator> manipulator;
};

}  // namespace

// ---- camera animation ----------------------------------------------------------

TEST(CameraAnimation, TogglesPairsAndTheClock)
{
    Scene s(meshScene());
    MScene* scene = s.sc->getScenes()[0].get();
    MAnimation* anim = scene->getAnimation();
    VRS::BehaviorCallback* clock = anim->getBehavior();
    EXPECT_FALSE(clock->isActive());
    EXPECT_FALSE(anim->isAnimationActive());

    // Giving a running command again switches it off, so two calls with 5 leave nothing zooming.
    // The clock is not stopped by the second call; the next tick finds no command running and
    // stops it.
    anim->zoom(5);
    EXPECT_TRUE(anim->isZooming(5));
    EXPECT_TRUE(clock->isActive());
    anim->zoom(5);
    EXPECT_FALSE(anim->isZooming(5));
    EXPECT_TRUE(clock->isActive());  // until the next tick
    // That last tick must not move the camera, which is why the state is taken first.
    const CameraState before(scene->getView());
    anim->timeCallback();
    EXPECT_FALSE(clock->isActive());
    expectSame(before, CameraState(scene->getView()), "idle tick");

    // Opposite commands form pairs, 5 with 6 and 1 with 2: starting one replaces the other, so the
    // camera never gets both at once. Zooming, turning the camera and turning the view run side by
    // side.
    anim->zoom(5);
    anim->zoom(6);
    EXPECT_FALSE(anim->isZooming(5));
    EXPECT_TRUE(anim->isZooming(6));
    anim->rotateCamera(1);
    anim->rotateCamera(2);
    EXPECT_FALSE(anim->isCameraRotating(1));
    EXPECT_TRUE(anim->isCameraRotating(2));
    anim->rotateView(4);
    EXPECT_TRUE(anim->isViewRotating(4));
    // Numbers outside 1 to 6 start nothing, and asking about them answers false.
    for (int d : {0, 7, -1}) {
        anim->zoom(d);
        anim->rotateCamera(d);
        anim->rotateView(d);
        EXPECT_FALSE(anim->isZooming(d) || anim->isCameraRotating(d) || anim->isViewRotating(d)) << d;
    }
    // The kinds of move share one numbering, in which 1 is a turn, so it is not a zoom even while
    // the camera is turning.
    EXPECT_FALSE(anim->isZooming(1));
    // Stops whatever runs and the clock at once, without waiting for a tick as a command switched
    // off does.
    anim->stopAnimation();
    EXPECT_FALSE(anim->isAnimationActive());
    EXPECT_FALSE(clock->isActive());
    EXPECT_FALSE(anim->isZooming(6) || anim->isCameraRotating(2) || anim->isViewRotating(4));
}

// Each tick matches the view steps it stands for; speed scales them.
TEST(CameraAnimation, TicksStepTheViewAtTheSpeedFactor)
{
    Twin t(meshScene());
    MAnimation* anim = t.a.sc->getScenes()[0]->getAnimation();
    // turns and zoom are the commands given to the first canvas, calls the view steps made on the
    // second for each tick.
    struct Case {
        double speed;
        std::vector<int> turns;
        int zoom;
        std::vector<std::pair<MSceneView::Direction, bool>> calls;  // true: a zoom
    } const cases[] = {
        {1, {1, 3}, 0, {{MSceneView::TurnLeft, false}, {MSceneView::TiltUp, false}}},
        {2, {2, 4}, 6, {{MSceneView::TurnRight, false}, {MSceneView::TiltDown, false}, {MSceneView::ZoomOut, true}}},
        {2, {}, 5, {{MSceneView::ZoomIn, true}}},
    };
    for (auto const& c : cases) {
        // Commands of the previous case would otherwise still run. The camera positions are not
        // reset, so the cases build on one another and the twins must stay equal throughout.
        anim->stopAnimation();
        anim->setSpeed(c.speed);
        for (int d : c.turns) anim->rotateCamera(d);
        if (c.zoom) anim->zoom(c.zoom);
        // Several ticks show that a command keeps running and that its steps add up.
        for (int tick = 0; tick < 3; ++tick) {
            anim->timeCallback();
            // The steps are made in the order turn, tilt, zoom, because rotations applied in
            // another order end elsewhere. A tick zooms by 0.01 and turns by 0.5, times the speed:
            // 0.02 and 1 at speed 2.
            for (auto const& call : c.calls) {
                if (call.second)
                    t.vb()->zoom(call.first, 0.01 * c.speed);
                else
                    t.vb()->rotateCamera(call.first, 0.5 * c.speed);
            }
            expectSame(CameraState(t.va()), CameraState(t.vb()), "tick");
        }
    }
    // One step at once: commands 1 to 6; 0 and 7 do nothing.
    anim->stopAnimation();
    // The last case left the factor at 2.
    anim->setSpeed(1);
    for (int cmd : {0, 7}) {
        const CameraState before(t.va());
        anim->rotateCameraStep(cmd);
        expectSame(before, CameraState(t.va()), "no command");
    }
    // The canvas's command number goes in on one side and the view's direction on the other, so
    // this also checks that the two numberings are matched up.
    anim->rotateCameraStep(MSceneCanvas::CameraTiltDown);
    t.vb()->rotateCamera(MSceneView::TiltDown, 0.5);
    expectSame(CameraState(t.va()), CameraState(t.vb()), "step");
    // The canvas's moveCamera steps the active scene and setDefAnimationSpeed
    // sets every scene's factor.
    t.a.sc->setDefAnimationSpeed(3);
    EXPECT_EQ(anim->getSpeed(), 3);
    // The step of 0.01 at the factor 3 just set gives the 0.03 below.
    t.a.sc->moveCamera(MSceneCanvas::CameraZoomIn);
    t.vb()->zoom(MSceneView::ZoomIn, 0.03);
    expectSame(CameraState(t.va()), CameraState(t.vb()), "moveCamera");
}

TEST(CameraAnimation, PerspectiveZoomStopsNearTheFocalPoint)
{
    Scene s(meshScene());
    MScene* scene = s.sc->getScenes()[0].get();
    MSceneView* v = scene->getView();
    // The first argument turns the orthogonal projection on or off. The limit tested here is on
    // the distance of the eye in perspective.
    v->setProjection(false, false);
    // The eye starts 0.5 from the focal point, well above the 0.2 checked at the end.
    v->setOrientation(VRS::Vector(0, 0, 0.5), VRS::Vector(0, 0, 0), VRS::Vector(0, 1, 0), true);
    MAnimation* anim = scene->getAnimation();
    anim->zoom(5);
    int ticks = 0;
    // Zooming in has to switch itself off. The bound on the ticks turns a zoom that never ends
    // into a failed check instead of a hanging test.
    while (anim->isZooming(5) && ticks < 10000) {
        anim->timeCallback();
        ++ticks;
    }
    EXPECT_FALSE(anim->isZooming(5));
    EXPECT_GT(ticks, 1);
    // The eye must have come close but not to or past the near limit; at the focal point itself
    // there would be no direction left to look in.
    const double d = (v->getLookAt()->getFrom() - v->getLookAt()->getTo()).length();
    EXPECT_GT(d, MSceneView::DISTANCE_NEAR);
    EXPECT_LT(d, 0.2);
    // The zoom ended within a tick, but the clock waits for one that finds nothing to do, as with
    // a command switched off by hand.
    anim->timeCallback();
    EXPECT_FALSE(anim->getBehavior()->isActive());
}

// ---- mouse manipulator ------------------------------------------------------------

TEST(Manipulator, DragsMoveTheCameraByMode)
{
    // The first canvas is dragged, the second gets the equal view calls. Drags build on each
    // other, so a difference in one step shows in the later comparisons too.
    WideCanvas a, b;
    ASSERT_EQ(a.sc->getGLCanvas()->getWidth(), 400);
    // The numbers below depend on this size, so the test stops here if the layout gives another.
    ASSERT_EQ(a.sc->getScenes()[0]->getViewport()->getArea(), VRS::Area(0, 0, 400, 200));
    MManipulator* m = a.manipulator.get();
    EXPECT_EQ(m->mode, 3);
    // Each drag starts at the centre and ends where its one motion went, so the release must add
    // no movement. The press and the release return false, the motion true.
    auto drag = [&](int mode, int dx, int dy) {
        m->mode = mode;
        EXPECT_FALSE(m->dragStart(200, 100, nullptr));
        EXPECT_TRUE(m->dragMotion(200 + dx, 100 + dy, nullptr));
        EXPECT_FALSE(m->dragEnd(200 + dx, 100 + dy, nullptr));
    };
    // A drag of 10 pixels in y, on a view 200 high, zooms by 0.1; the opposite drag zooms out by
    // as much.
    drag(5, 0, 10);
    b.view()->zoom(MSceneView::ZoomIn, 0.1);
    expectSame(CameraState(a.view()), CameraState(b.view()), "zoom in");
    drag(5, 0, -10);
    b.view()->zoom(MSceneView::ZoomOut, 0.1);
    expectSame(CameraState(a.view()), CameraState(b.view()), "zoom out");
    // Panning is relative to half the viewport: 20 of 200 pixels across and 10 of 100 down are
    // both 0.1, and the view plane moves by the negative of each.
    drag(2, 20, 10);
    b.view()->moveViewPlane(VRS::Vector(-0.1, -0.1, 0));
    expectSame(CameraState(a.view()), CameraState(b.view()), "pan");
    ASSERT_TRUE(a.view()->getKeepUpVector());
    // Rotation takes half a unit per pixel, so (4, 2) is a turn of 2 and a tilt of 1. It is split
    // into these two calls because the view keeps its up vector, asserted just before.
    drag(3, 4, 2);
    b.view()->rotateCamera(MSceneView::TurnLeft, 2);
    b.view()->rotateCamera(MSceneView::TiltUp, 1);
    expectSame(CameraState(a.view()), CameraState(b.view()), "rotate");
    // The same half unit applies to turning the view, with signs kept: -6 turns right by -3, and
    // -4 tilts up by 2.
    drag(4, -6, -4);
    b.view()->rotateView(MSceneView::TurnRight, -3);
    b.view()->rotateView(MSceneView::TiltUp, 2);
    expectSame(CameraState(a.view()), CameraState(b.view()), "turn view");
    // Without keep-up the trackball turns the camera.
    a.view()->setKeepUpVector(false);
    // The trackball rotation has no equal pair of turn and tilt calls to compare with, so a change
    // of the camera is what is checked.
    const CameraState before(a.view());
    drag(3, 30, 0);
    EXPECT_TRUE(moved(before, CameraState(a.view())));

    // Outside every scene: the canvas takes the press and no camera moves.
    Mut::Ref<PlotDom::PlotDocument> doc = loadCanvas(WIDE, "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"20\" Height=\"20\"/>");
    ImageWidget w;
    w.resize(400, 200);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    sc->getGLCanvas()->canvasArea = sc->getRequestedSize();
    sc->updateCanvas();
    // The scene is 20 mm wide, about 76 pixels at 96 dpi, so the press at x = 300 lies to the
    // right of it.
    VRS::SO<MManipulator> outside(new MManipulator(sc.get(), VRS::InputEvent::Button1, 0, 0));
    const CameraState still(sc->getScenes()[0]->getView());
    for (int mode : {2, 3, 5}) {
        outside->mode = mode;
        EXPECT_FALSE(outside->dragStart(300, 50, nullptr));
        // With no active scene the motion still returns true, but there is no camera for it to
        // move.
        EXPECT_EQ(sc->getActiveScene(), nullptr);
        EXPECT_TRUE(outside->dragMotion(350, 90, nullptr));
        outside->dragEnd(350, 90, nullptr);
    }
    expectSame(still, CameraState(sc->getScenes()[0]->getView()), "outside");
    // A press beside the scenes selects the document's root element.
    EXPECT_EQ(doc->selectedElement(), static_cast<MDom::Element*>(doc->documentElement()));
}

// Mode 1 on a mesh selects its object; the tree rebuilt under the drag
// leaves the held target usable and it is let go at the end.
TEST(Manipulator, SelectDragSurvivesARebuild)
{
    Scene s(meshScene());
    // Lays out the scene and fits it from above, so that the mesh lies under the centre of the
    // viewport for the press.
    s.render();
    s.sc->getGLCanvas()->canvasArea = s.sc->getRequestedSize();
    VRS::SO<MManipulator> m(new MManipulator(s.sc.get(), VRS::InputEvent::Button1, 0, 0));
    m->mode = 1;
    const VRS::Area a = s.sc->getScenes()[0]->getViewport()->getArea();
    const int height = s.sc->getRequestedSize().height;
    // Viewport areas count y from the bottom and mouse positions from the top, hence the flip:
    // with a canvas 200 high and a viewport of height 100 at y = 0, the centre is at y = 150.
    const int x = a.x + a.width / 2, y = height - (a.y + a.height / 2);
    m->dragStart(x, y, nullptr);
    auto* obj = dynamic_cast<MObject3d*>(s.cs()->getChildNodes()[0].get());
    ASSERT_NE(obj, nullptr);
    // Compared after casting to the same interface, since an object may have different addresses
    // through its different bases.
    EXPECT_EQ(m->getDragTarget(), dynamic_cast<MIDragable*>(obj));
    EXPECT_EQ(s.doc->selectedElement(), static_cast<MDom::Element*>(obj->getElement()));
    // The old tree goes; the target stays held until the drag ends.
    s.sc->parseDocument();
    // obj has left the tree and lives on because the manipulator holds it. That also keeps its
    // address from being reused, so a differing pointer really means a new node.
    EXPECT_NE(s.cs()->getChildNodes()[0].get(), static_cast<MINode*>(obj));
    EXPECT_EQ(m->getDragTarget(), dynamic_cast<MIDragable*>(obj));
    m->dragMotion(x + 5, y, nullptr);
    m->dragEnd(x + 5, y, nullptr);
    EXPECT_EQ(m->getDragTarget(), nullptr);
    // A miss drags the scene itself, which selects its element.
    s.sc->updateCanvas();
    // Two pixels in from the viewport's lower left corner, beside the mesh. The layout was brought
    // up to date first because the tree is new since the render.
    m->dragStart(a.x + 2, height - a.y - 2, nullptr);
    EXPECT_EQ(m->getDragTarget(), dynamic_cast<MIDragable*>(s.sc->getScenes()[0].get()));
    EXPECT_EQ(s.doc->selectedElement(), static_cast<MDom::Element*>(static_cast<PlotDom::PlotElement*>(s.sc->getScenes()[0]->getElement())));
    m->dragEnd(a.x + 2, height - a.y - 2, nullptr);
}

// ---- playback ----------------------------------------------------------------------

TEST(Playback, RangeStylesAndSpeed)
{
    SteppedClock clock;
    // RunOnce from 9.99 would reach 10.49 and is held at 10, where it stops. Loop from 9 passes
    // the end and begins again at 0, not at the surplus of 1. BackAndForth touches 10 and then 0
    // before it turns round.
    struct Case {
        const char* style;
        double start, speed, step;
        std::vector<double> want;  // times after each tick
        bool stops;
    } const cases[] = {
        {"RunOnce", 9.99, 1, 0.5, {10}, true},
        {"RunOnce", 2, 2, 1, {4, 6}, false},
        {"Loop", 9, 1, 2, {0, 2}, false},
        {"BackAndForth", 9, 1, 2, {10, 8, 6, 4, 2, 0, 2}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " from " + std::to_string(c.start));
        auto doc = loadCanvas(std::string("Width=\"50\" Height=\"50\" AnimationStyle=\"") + c.style + "\"",
                              range(0, 10) + meshScene());
        MQGLWidget w;  // on screen: the playback clock exists
        Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
        PlotDom::IAnimationControl* ctl = sc->getAnimationControl();
        ASSERT_TRUE(ctl->isAnimated());
        EXPECT_EQ(ctl->beginTime(), 0);
        EXPECT_EQ(ctl->endTime(), 10);
        EXPECT_EQ(ctl->currentTime(), 0);
        Observer o1, o2;
        ctl->observeAnimation(&o1);
        ctl->observeAnimation(&o2);
        // A null observer must be accepted without harm to the later notifications.
        ctl->observeAnimation(nullptr);
        // The start time is set before playback begins, so elapsed clock time counts from there;
        // with speed 2 a step of 1 second goes from 2 to 4.
        ctl->setTime(c.start);
        ctl->setAnimationSpeed(c.speed);
        ctl->startAnimation();
        EXPECT_TRUE(ctl->isRunning());
        EXPECT_TRUE(sc->getTimeBehavior()->isActive());
        // Drops the times reported while setting up, leaving those of the ticks.
        o1.times.clear();
        for (size_t i = 0; i < c.want.size(); ++i) {
            clock.advance(c.step);
            // The canvas is ticked by hand with the stepped time, so the result does not depend on
            // timers or on how fast the machine is.
            w.canvas()->tick(clock.now());
            EXPECT_NEAR(ctl->currentTime(), c.want[i], 1e-9) << "tick " << i;
        }
        EXPECT_EQ(ctl->isRunning(), !c.stops);
        EXPECT_EQ(o1.stops, c.stops ? 1 : 0);
        EXPECT_EQ(o2.stops, o1.stops);
        // Observers are told the time actually shown, after clamping or turning round.
        EXPECT_EQ(o2.times.back(), ctl->currentTime());
        if (c.stops) {
            EXPECT_FALSE(sc->getTimeBehavior()->isActive());
            // A stop while stopped still tells the observers.
            ctl->stopAnimation();
            EXPECT_EQ(o1.stops, 2);
        }
        ctl->stopAnimation();
        ctl->unobserveAnimation(&o1);
        // Taking off an observer that is no longer registered does nothing.
        ctl->unobserveAnimation(&o1);
        // Both observers had equal counts up to here; this stop reaches the second alone, which
        // puts it one ahead.
        ctl->stopAnimation();
        EXPECT_EQ(o2.stops, o1.stops + 1);
        // The observers are destroyed before the canvas, being declared after it, so they have to
        // be taken off while they still exist.
        ctl->unobserveAnimation(&o2);
    }
}

TEST(Playback, TimesAreClampedAndSurviveARebuild)
{
    SteppedClock clock;
    auto doc = loadCanvas("Width=\"50\" Height=\"50\"", range(0, 10) + animatedScene());
    MQGLWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    auto* obj = dynamic_cast<MObject3d*>(sc->getScenes()[0]->getView()->getFirstCoordinateSystem()->getChildNodes()[0].get());
    ASSERT_NE(obj, nullptr);
    // Frames are counted from 1.
    EXPECT_EQ(obj->getCurrentImage(), 1);
    struct Case {
        double in, shown;
        long frame;
    } const cases[] = {{-5, 0, 1}, {NaN, 0, 1}, {5, 5, 2}, {7, 7, 2}, {25, 10, 3}, {4.99, 4.99, 1}};
    // Times outside the range go to its nearer end and NaN goes to the beginning. The frame shown
    // is the last one whose time has been reached: 4.99 is still the first, 5 and 7 are the
    // second.
    for (auto const& c : cases) {
        sc->setTime(c.in);
        EXPECT_EQ(sc->currentTime(), c.shown) << c.in;
        EXPECT_EQ(obj->getCurrentImage(), c.frame) << c.in;
    }
    // Frame by frame through the document's times.
    sc->setTime(0);
    // Steps go to the times of the frames, here 0, 5 and 10.
    sc->setNextStep();
    EXPECT_EQ(sc->currentTime(), 5);
    sc->setNextStep();
    EXPECT_EQ(sc->currentTime(), 10);
    sc->setPreviousStep();
    EXPECT_EQ(sc->currentTime(), 5);
    // 6 is no frame time, so finding it again after the rebuild shows that the time itself is kept
    // and not the frame's.
    sc->setTime(6);
    sc->parseDocument();
    EXPECT_EQ(sc->currentTime(), 6);
    // The rebuild made new nodes, so the object is looked up again instead of using obj.
    auto* again = dynamic_cast<MObject3d*>(sc->getScenes()[0]->getView()->getFirstCoordinateSystem()->getChildNodes()[0].get());
    EXPECT_EQ(again->getCurrentImage(), 2);
    // Stored views keep the shown time.
    sc->storeViews();
    EXPECT_EQ(storedTime(doc.get()), 6);
    // A range taken out of the document leaves the rebuilt canvas static.
    {
        // range() was put in front of the scene, so the TimeRange is the first child of the root.
        MDom::Node* r = doc->documentElement()->firstChild();
        ASSERT_EQ(r->nodeName(), PlotDom::getToken(PlotDom::id_TimeRange));
        // The reference keeps the removed node alive so that it can be put back below.
        Mut::Ref<MDom::Node> gone(doc->documentElement()->removeChild(r));
        sc->parseDocument();
        EXPECT_FALSE(sc->isAnimated());
        EXPECT_TRUE(std::isnan(sc->beginTime()) && std::isnan(sc->endTime()));
        doc->documentElement()->insertBefore(gone.get(), doc->documentElement()->firstChild());
        sc->parseDocument();
        EXPECT_TRUE(sc->isAnimated());
        // The time is 6 again although the canvas had no range in between.
        EXPECT_EQ(sc->currentTime(), 6);
    }
    // Two more rebuilds have replaced the object since the last lookup.
    again = dynamic_cast<MObject3d*>(sc->getScenes()[0]->getView()->getFirstCoordinateSystem()->getChildNodes()[0].get());

    // A changed time range of an object stops the playback.
    sc->startAnimation();
    Observer o;
    sc->observeAnimation(&o);
    // The edit is made on the element alone; the canvas hears of it and stops before the call
    // returns, as no tick or event runs before the checks.
    again->getElement()->setAttributeString(PlotDom::getToken(PlotDom::id_TimeEnd), "20");
    EXPECT_FALSE(sc->isRunning());
    EXPECT_EQ(o.stops, 1);
    sc->unobserveAnimation(&o);
}

TEST(Playback, StaticDocumentsAndOffScreenCanvases)
{
    SteppedClock clock;
    // Static in two ways: no range at all, and a range whose ends are equal.
    for (const std::string& r : {std::string(), range(3, 3)}) {
        auto doc = loadCanvas("Width=\"50\" Height=\"50\"", r + meshScene());
        MQGLWidget w;
        Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
        EXPECT_FALSE(sc->isAnimated()) << r;
        if (r.empty()) {
            EXPECT_TRUE(std::isnan(sc->currentTime()));
        }
        // Storing the views of a static document must not write a time into it.
        sc->storeViews();
        EXPECT_TRUE(std::isnan(storedTime(doc.get()))) << r;
    }
    // Off screen there is no playback clock: starting and stopping neither
    // crash nor skip the observers.
    auto doc = loadCanvas("Width=\"50\" Height=\"50\"", range(0, 10) + meshScene());
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    EXPECT_EQ(sc->getTimeBehavior(), nullptr);
    EXPECT_EQ(sc->getManipulator(), nullptr);
    Observer o;
    sc->observeAnimation(&o);
    sc->startAnimation();
    // The running state does not depend on the clock: it is set here though nothing will advance
    // the time.
    EXPECT_TRUE(sc->isRunning());
    sc->stopAnimation();
    EXPECT_FALSE(sc->isRunning());
    EXPECT_EQ(o.stops, 1);
    // The observer goes before the canvas does.
    sc->unobserveAnimation(&o);
}

// A document camera shows its frame at the canvas's time when the view
// switches to it.
TEST(Playback, SwitchingCameraShowsTheFrameOfTheCurrentTime)
{
    auto doc = loadCanvas("Width=\"50\" Height=\"50\"",
                          range(0, 10) +
                              "<Scene3d><CoordinateSystem3d><Obj3d Type=\"Camera\" TimeBegin=\"0\" TimeEnd=\"10\">"
                              "<ParameterBegin Val=\"0\">0</ParameterBegin><ParameterEnd Val=\"1\">1</ParameterEnd>"
                              "<Img3d Param=\"0\"><Camera Position=\"0 -20 0\" FocalPoint=\"0 0 0\"/></Img3d>"
                              "<Img3d Param=\"1\"><Camera Position=\"20 0 0\" FocalPoint=\"0 0 0\"/></Img3d>"
                              "</Obj3d></CoordinateSystem3d></Scene3d>");
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    MSceneView* v = sc->getScenes()[0]->getView();
    // The rest of the test needs the document's camera to be the view's active one.
    ASSERT_NE(v->getActiveCamera(), nullptr);
    // The end of the range, so the frame to be shown is the second.
    sc->setTime(10);
    // A fresh node of the camera starts at its first frame.
    Mut::Ref<MCamera> cam(new MCamera(sc.get(), nullptr, v->getActiveCamera()->getElement()));
    // The first frame stands at y = -20 and the second at x = 20, so the signs of y and x tell
    // them apart.
    EXPECT_LT(cam->getCameraPrimitive()->position.y, 0);
    // The new node was made after setTime and has not heard of the time; switching to it has to
    // bring it to frame 2 before the view takes its position.
    v->switchCamera(cam.get());
    EXPECT_EQ(cam->getCurrentImage(), 2);
    EXPECT_GT(v->getLookAt()->getFrom().x, 0);
}

// ---- drawing elsewhere and capture ---------------------------------------------------

namespace {

// A canvas that "draws" by filling the feedback buffer with need values,
// overflowing when the buffer is smaller.
struct FakeCanvas : MGLCanvas {
    FakeCanvas(MSceneCanvas* owner, int need) : owner(owner), need(need) {}
    int getWidth() const override { return 100; }
    int getHeight() const override { return 100; }
    VRS::EngineGL* engine() const override { return nullptr; }
    VRS::Area getClientSize() const override { return VRS::Area(0, 0, 100, 100); }
    bool isOffscreen() const override { return true; }
    int getDpiX() override { return 96; }
    int getDpiY() override { return 96; }
    // The buffer belongs to the caller; a null pointer and size 0 take it back.
    void setFeedbackBuffer(float* b, int s) override
    {
        buffer = b;
        size = s;
    }
    int getRenderResult() override { return result; }
    void redisplay() override
    {
        // A draw asked for while redisplay is off is not counted, so draws shows how many really
        // happened.
        if (!isRedisplayEnabled())
            return;
        ++draws;
        // Recorded during the draw, since the synthesizers are switched back before the caller can
        // look. One scene that is not opaque makes the flag false for good.
        for (auto& s : owner->getScenes())
            opaque = opaque && s->getSynthesizer()->rendersOpaque();
        current = owner->getGLCanvas() == this;
        if (!buffer || need > size) {
            // Follows glRenderMode: a negative result for a buffer too small, otherwise the number
            // of values, and 0 where no buffer was given.
            result = buffer ? -1 : 0;
            return;
        }
        // Writes pairs of a pass-through token and the value 0, the simplest content a parser
        // accepts; need is meant to be even.
        for (int i = 0; i + 1 < need; i += 2) {
            buffer[i] = float(GL_PASS_THROUGH_TOKEN);
            buffer[i + 1] = 0;
        }
        result = need;
    }
    MSceneCanvas* owner;
    int need;
    float* buffer = nullptr;
    int size = 0, result = 0, draws = 0;
    bool opaque = true, current = false;
};

struct FakeFactory : MGLCanvasFactory {
    FakeFactory(MSceneCanvas* owner, int need, int fail = -1) : owner(owner), need(need), fail(fail) {}
    MGLCanvas* create() override
    {
        // fail is the index of the canvas that cannot be made: 0 refuses the first request, and -1
        // matches no count and so refuses none.
        if (int(made.size()) == fail)
            return nullptr;
        made.emplace_back(new FakeCanvas(owner, need));
        // Registers the canvas with the clock so that the test can check that it is taken off
        // again after use.
        VRS::Clock::systemClock()->addManager(made.back().get());
        // The list keeps its own reference, so the canvases can be examined after the drawing is
        // over.
        return made.back().get();
    }
    MSceneCanvas* owner;
    int need, fail;
    std::vector<VRS::SO<FakeCanvas>> made;
};

struct Progress : MProgressInfo {
    explicit Progress(bool cancel) : cancel(cancel) {}
    bool abort() override
    {
        // Counts how often the parser asks, which tells how much it has parsed.
        ++polls;
        return cancel;
    }
    bool cancel;
    long polls = 0;
};

// Polls of one parse of a buffer of n pass-through values.
long pollsFor(int n)
{
    // The same content FakeCanvas writes for need = n, so the count can be compared with that of a
    // real capture.
    std::vector<float> b(size_t(n), 0.f);
    for (int i = 0; i + 1 < n; i += 2) b[size_t(i)] = float(GL_PASS_THROUGH_TOKEN);
    Scene3dTest::Recorder r;
    Progress p(false);
    EXPECT_TRUE(r.parseFeedbackBuffer(b.data(), b.data() + n, &p));
    return p.polls;
}

}  // namespace

TEST(Capture, FeedbackBufferGrowsAndEveryEndRestoresTheView)
{
    Scene s(meshScene());
    MSceneCanvas* sc = s.sc.get();
    MGLCanvas* own = sc->getGLCanvas();
    // Whatever the outcome, the scene must be back on its own canvas, with redisplay on and opaque
    // rendering off.
    auto expectRestored = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(sc->getGLCanvas(), own);
        EXPECT_TRUE(own->isRedisplayEnabled());
        for (auto& scene : sc->getScenes()) EXPECT_FALSE(scene->getSynthesizer()->rendersOpaque());
    };
    {
        // The first buffer holds 100000 values and overflows, the doubled one of 200000 is enough,
        // hence two canvases.
        FakeFactory f(sc, 150000);
        Scene3dTest::Recorder r;
        Progress p(false);
        EXPECT_EQ(sc->drawToVectorizer(&r, &f, &p), 1);
        ASSERT_EQ(f.made.size(), 2u);
        EXPECT_EQ(f.made[0]->result, -1);
        EXPECT_EQ(f.made[1]->result, 150000);
        for (auto& c : f.made) {
            EXPECT_EQ(c->draws, 1);
            EXPECT_TRUE(c->opaque);
            EXPECT_TRUE(c->current);
            EXPECT_EQ(c->buffer, nullptr);  // handed back
            // A canvas left with the clock would go on being ticked after the capture.
            EXPECT_FALSE(VRS::Clock::systemClock()->manages(c.get()));
        }
        // Only the complete buffer was parsed.
        EXPECT_EQ(p.polls, pollsFor(150000));
        expectRestored("second attempt");
    }
    struct Case {
        const char* what;
        int need, fail;
        bool cancel;
        // 1 is a finished drawing, 0 one that gave nothing and 2 one that was cancelled.
        int result;
    } const cases[] = {
        {"no canvas", 10, 0, false, 0},
        {"nothing drawn", 0, -1, false, 0},
        {"cancelled", 1000, -1, true, 2},
        {"endless overflow", std::numeric_limits<int>::max(), -1, false, 0},
    };
    for (auto const& c : cases) {
        FakeFactory f(sc, c.need, c.fail);
        Scene3dTest::Recorder r;
        Progress p(c.cancel);
        EXPECT_EQ(sc->drawToVectorizer(&r, &f, &p), c.result) << c.what;
        expectRestored(c.what);
    }
    // The overflow gives up at the limit: sizes 100000 doubled up to 2^26.
    FakeFactory f(sc, std::numeric_limits<int>::max());
    Scene3dTest::Recorder r;
    sc->drawToVectorizer(&r, &f, nullptr);
    // 100000 * 2^9 is 51200000, still under 2^26 = 67108864, and the next doubling would be over
    // it: sizes for exponents 0 to 9, ten canvases.
    EXPECT_EQ(f.made.size(), 10u);
    // 0 because the last buffer was handed back too.
    EXPECT_EQ(f.made.back()->size, 0);
}

TEST(Capture, DrawToCanvasSwapsAndRestores)
{
    Scene s(meshScene());
    MSceneCanvas* sc = s.sc.get();
    MGLCanvas* own = sc->getGLCanvas();
    VRS::SO<FakeCanvas> target(new FakeCanvas(sc, 0));
    // The call returns the canvas that was current before, which is what restoreCanvas() takes
    // later.
    EXPECT_EQ(sc->drawToCanvas(target.get(), true), own);
    EXPECT_EQ(target->draws, 1);
    // Taken down during the draw: the target was the current canvas then, though it no longer is
    // afterwards.
    EXPECT_TRUE(target->current);
    EXPECT_EQ(sc->getGLCanvas(), own);
    EXPECT_TRUE(own->isRedisplayEnabled());
    // The scene graph must leave the target, or it would hang under two canvases.
    EXPECT_FALSE(target->sceneRootNode()->contains(sc->getSceneThing()));

    // Not restored: the target stays current and the own canvas waits.
    EXPECT_EQ(sc->drawToCanvas(target.get(), false), own);
    EXPECT_EQ(sc->getGLCanvas(), target.get());
    // Redisplay stays off for the own canvas while the scene is elsewhere, until restoreCanvas()
    // gives it back.
    EXPECT_FALSE(own->isRedisplayEnabled());
    sc->restoreCanvas(own);
    EXPECT_EQ(sc->getGLCanvas(), own);
    EXPECT_TRUE(own->isRedisplayEnabled());
}

// ---- real readers and a real window --------------------------------------------------

namespace {

// An image widget that draws a scene canvas living on another canvas.
struct BorrowingWidget : MQGLWidget {
    MQtCanvas* makeCanvas() override { return new MQtImageCanvas(this, 96); }
    void paintGL() override
    {
        // Restores after each paint, so the scene is away from its own canvas no longer than one
        // drawing takes.
        if (sc) sc->drawToCanvas(canvas(), true);
    }
    // Not owned; it has to be set before the first paint and outlive the widget's last one.
    MSceneCanvas* sc = nullptr;
};

// Off-screen canvases of shown widgets, for the vector export.
struct WidgetFactory : MGLCanvasFactory {
    explicit WidgetFactory(QSize size) : size(size) {}
    MGLCanvas* create() override
    {
        // The widgets stay alive with the factory, because the canvas returned below belongs to
        // one of them and is used after create() ends.
        widgets.emplace_back(new ImageWidget);
        ImageWidget& w = *widgets.back();
        w.resize(size);
        w.show();
        // A window that never appears counts as no canvas, and the drawing then gives 0.
        if (!QTest::qWaitForWindowExposed(&w)) return nullptr;
        return w.canvas();
    }
    QSize size;
    std::vector<std::unique_ptr<ImageWidget>> widgets;
};

}  // namespace

TEST(Capture, RasterAndVectorReadersSeeTheMesh)
{
    Scene s(meshScene());
    const VRS::Area size = s.sc->getRequestedSize();
    s.render();  // lays out and fits from above
    BorrowingWidget b;
    b.sc = s.sc.get();
    // Rendering the borrowing widget runs its paintGL, which draws the other widget's scene into
    // this picture.
    QImage img = b.renderPixmap(size.width, size.height).toImage();
    if (const char* dir = getenv("KXSCENE3D_PNG_DIR")) img.save(QString(dir) + "/capture_raster.png");
    ASSERT_EQ(img.size(), QSize(size.width, size.height));
    const VRS::Area a = s.sc->getScenes()[0]->getViewport()->getArea();
    // Image rows count from the top, viewport areas from the bottom.
    const QPoint centre(a.x + a.width / 2, size.height - (a.y + a.height / 2));
    EXPECT_TRUE(isRed(img.pixel(centre))) << std::hex << img.pixel(centre);
    // Near the lower left corner, beside the square, the background shows. The viewport's lowest
    // row is size.height - a.y - 1, so this is two rows above it.
    EXPECT_TRUE(isWhite(img.pixel(a.x + 2, size.height - a.y - 3))) << std::hex << img.pixel(a.x + 2, size.height - a.y - 3);
    EXPECT_EQ(s.sc->getGLCanvas(), s.w.canvas());

    const char* gs = std::getenv("KXSCENE3D_GS");
    // The raster half has been checked by now; the rest needs a program that may not be installed.
    if (!gs || !*gs) GTEST_SKIP() << "no ghostscript";
    const char* dir = std::getenv("KXSCENE3D_OUT_DIR");
    const std::string base = std::string(dir && *dir ? dir : ".") + "/capture_vector";
    {
        // The block ends the stream's life, which writes the file out completely before
        // Ghostscript reads it.
        std::ofstream eps(base + ".eps");
        // 100 pixels to the inch: Ghostscript at -r100 gives the canvas pixels back.
        MEPSFeedbackVectorizer v(eps, float(size.width * 14.4), float(size.height * 14.4), float(size.width),
                                 float(size.height));
        // Header, drawing and footer have to be written in this order to make a complete file.
        v.putHeader(s.doc.get());
        WidgetFactory f(QSize(size.width, size.height));
        ASSERT_EQ(s.sc->drawToVectorizer(&v, &f, nullptr), 1);
        v.putFooter();
    }
    EXPECT_EQ(s.sc->getGLCanvas(), s.w.canvas());
    const QImage out = Scene3dTest::ghostscriptPng(gs, base);
    ASSERT_FALSE(out.isNull());
    // Scales the centre by the size of the picture read back, in case rounding the bounding box
    // made it a pixel larger or smaller.
    const QPoint rel(centre.x() * out.width() / size.width, centre.y() * out.height() / size.height);
    EXPECT_TRUE(isRed(out.pixel(rel))) << std::hex << out.pixel(rel);
}

// Pixels of the picture inside the scene's viewport that pass the test.
template <class Pred>
int countIn(const QImage& img, const MScene* scene, Pred pred)
{
    const VRS::Area a = scene->getViewport()->getArea();
    int n = 0;
    // The viewport's rows counted from the top of the picture. Points outside the image are
    // skipped, as a viewport may reach beyond it.
    for (int y = img.height() - (a.y + a.height); y < img.height() - a.y; ++y)
        for (int x = a.x; x < a.x + a.width; ++x)
            n += img.valid(x, y) && pred(img.pixel(x, y));
    return n;
}

TEST(RealWindow, DragsAndPlaybackRedraw)
{
    auto doc = loadCanvas("Width=\"50\" Height=\"50\" Layout=\"Absolute\"", range(0, 10) + animatedScene());
    MQGLWidget w;
    w.resize(300, 300);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    MScene* scene = sc->getScenes()[0].get();
    sc->resetViews(true);
    // Lets the event loop run so that the window is repainted before it is grabbed.
    QTest::qWait(50);
    auto grab = [&](const char* name) {
        QImage img = w.grabFrameBuffer();
        if (const char* dir = getenv("KXSCENE3D_PNG_DIR")) img.save(QString(dir) + "/" + name);
        return img;
    };
    // The mesh's bounding rectangle on screen.
    auto redBox = [&](const QImage& img) {
        // Starts as a null rectangle, which a union ignores, so with no red pixel it stays empty
        // and otherwise grows by one pixel at a time.
        QRect box;
        const VRS::Area a = scene->getViewport()->getArea();
        for (int y = img.height() - (a.y + a.height); y < img.height() - a.y; ++y)
            for (int x = a.x; x < a.x + a.width; ++x)
                if (img.valid(x, y) && isRed(img.pixel(x, y))) box |= QRect(x, y, 1, 1);
        return box;
    };
    const QImage before = grab("realwindow_before.png");
    const QRect box = redBox(before);
    // A visible mesh is needed as the place to press and as a size to compare with.
    ASSERT_GT(box.width() * box.height(), 100);
    MManipulator* m = sc->getManipulator();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mode, 3);
    auto drag = [&](QPoint from, QPoint by, const std::function<void()>& during = nullptr) {
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, from);
        // Eight even moves as a hand would make them: a drag by (80, 48) advances by (10, 6) each
        // time.
        for (int i = 1; i <= 8; ++i) {
            // Built by hand so that the event carries the left button as held, which marks it as
            // part of a drag.
            QMouseEvent move(QEvent::MouseMove, from + by * i / 8, Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &move);
            // Runs halfway, with moves both before and after it.
            if (i == 4 && during) during();
        }
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, from + by);
        QTest::qWait(50);
    };
    drag(box.center(), QPoint(80, 48));
    const QImage turned = grab("realwindow_turned.png");
    EXPECT_NE(redBox(turned), box);

    // Select mode on the mesh: a rebuild in the middle of the drag lets go
    // of the old tree.
    m->mode = 1;
    // The turn has moved the mesh, so the place to press is found afresh.
    const QRect now = redBox(turned);
    ASSERT_FALSE(now.isEmpty());
    bool held = false;
    drag(now.center(), QPoint(4, 4), [&] {
        // Noted before the rebuild, to prove there was a target to let go. This manipulator is the
        // canvas's own and drops its target on a rebuild, unlike the separately made one of
        // SelectDragSurvivesARebuild.
        held = m->getDragTarget() != nullptr;
        sc->parseDocument();
        EXPECT_EQ(m->getDragTarget(), nullptr);
    });
    EXPECT_TRUE(held);
    EXPECT_EQ(doc->selectedElement()->nodeName(), PlotDom::tok_Obj3d);
    // The rebuild replaced the scene; the old pointer must not be used for the viewport below.
    scene = sc->getScenes()[0].get();

    // Playback on the stepped clock: past 5 the second (blue) frame shows.
    SteppedClock clock;
    PlotDom::IAnimationControl* ctl = sc->getAnimationControl();
    ctl->setTime(0);
    ctl->startAnimation();
    clock.advance(6);
    // Ticks now come from the window's event loop, so their moment is not known. The loop waits up
    // to 50 * 20 ms, one second, and leaves as soon as the time arrives.
    for (int i = 0; i < 50 && ctl->currentTime() < 6; ++i) QTest::qWait(20);
    EXPECT_NEAR(ctl->currentTime(), 6, 1e-9);
    // The time changes before the window is painted, so a little longer is given for the new frame
    // to appear.
    QTest::qWait(30);
    const QImage later = grab("realwindow_playback.png");
    EXPECT_GT(countIn(later, scene, isBlue), 100);
    // No red may be left: the first frame is gone and not merely covered in part.
    EXPECT_EQ(countIn(later, scene, isRed), 0);
    ctl->stopAnimation();
}
