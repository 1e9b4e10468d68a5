// The scene canvas over a plot document: scenes mirrored from the document
// and kept in step with its events, the active scene, canvas layout, and
// the scenes drawn off-screen and in a shown window.
#include "canvas_fixture.h"
#include "scene3d_fixture.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_qtimage.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_synth.h"
#include "scene3d/scene3d_util.h"
#include "mut/mut_variant.h"

#include "dom/mdom_range.h"
#include "plot/plot_animation.h"
#include "plot/plot_canvas.h"
#include "plot/plot_scene.h"
#include "plot/plot_tokens.h"
#include "plot/plot_view3d.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace Graph3D;
using PlotDom::getToken;

namespace {

// 100 x 50 mm, two scenes side by side: blue on the left, red on the right.
const char* const TWO_SCENES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"100\" Height=\"50\" Layout=\"Absolute\">"
    "<Header>Two scenes</Header>"
    "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" BackgroundColor=\"#0000ff\">"
    "<View3d/><View3d/></Scene3d>"
    "<Scene3d Left=\"50\" Bottom=\"0\" Width=\"50\" Height=\"50\" BackgroundColor=\"#ff0000\"/>"
    "</Canvas>\n";

Mut::Ref<PlotDom::PlotDocument> load(const char* xpd) {
    return Scene3dTest::loadXpd(xpd);
}

using Scene3dTest::ImageWidget;

// The n-th element child named tag.
MDom::Element* child(MDom::Node* parent, int id, int n = 0) {
    for (MDom::Node* c = parent->firstChild(); c; c = c->nextSibling())
        if (c->nodeName() == getToken(id) && n-- == 0) return static_cast<MDom::Element*>(c);
    return nullptr;
}

struct QueryLog : PlotDom::IQueryObserver {
    void queryPosition2dChanged(long, long, double, double) override { log += "2d "; }
    void queryPosition3dChanged(long, long, double, double, double) override { log += "3d "; }
    void queryNoHit(long x, long y) override {
        log += "none " + std::to_string(x) + "," + std::to_string(y) + " ";
    }
    void queryStopped() override { log += "stop "; }
    std::string log;
};

struct CountingObserver : IActiveSceneObserver {
    void activeSceneChanged() override { ++changes; }
    int changes = 0;
};

// An image canvas is as large as the picture it renders: the requested size.
void layOut(MSceneCanvas& sc) {
    sc.getGLCanvas()->canvasArea = sc.getRequestedSize();
    sc.updateCanvas();
}

bool isBlue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; }
bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }

using Scene3dTest::savePng;

}  // namespace

TEST(SceneCanvas, MirrorsScenesAndFollowsStructureEvents) {
    auto doc = load(TWO_SCENES);
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    MDom::Element* root = doc->documentElement();
    MDom::Element* s1 = child(root, PlotDom::id_Scene3d, 0);
    MDom::Element* s2 = child(root, PlotDom::id_Scene3d, 1);

    ASSERT_EQ(sc->getScenes().size(), 2u);
    EXPECT_TRUE(sc->getScenes()[0]->isElement(static_cast<PlotDom::PlotElement*>(s1)));
    EXPECT_TRUE(sc->getScenes()[1]->isElement(static_cast<PlotDom::PlotElement*>(s2)));
    EXPECT_EQ(sc->getActiveScene(), sc->getScenes()[0].get());
    // The second of two View3d children holds the view.
    MDom::Element* lastView = nullptr;
    for (int n = 0; child(s1, PlotDom::id_View3d, n); ++n)
        lastView = child(s1, PlotDom::id_View3d, n);
    ASSERT_NE(lastView, nullptr);
    EXPECT_EQ(dynamic_cast<MDom::Node*>(sc->getScenes()[0]->getViewElement()), lastView);
    // Markers carry registry ids that lead back to the elements.
    EXPECT_EQ(VRS::MarkerRegistry::lookup(sc->getPassThrough()->token()),
              static_cast<const void*>(root));
    EXPECT_EQ(VRS::MarkerRegistry::lookup(sc->getScenes()[1]->getPassThrough()->token()),
              static_cast<const void*>(s2));
    {
        // A second view of the document goes: the first keeps its markers.
        ImageWidget other(96);
        Mut::Ref<MSceneCanvas> second(new MSceneCanvas(other.canvas(), doc.get(), nullptr));
        EXPECT_EQ(second->getPassThrough()->token(), sc->getPassThrough()->token());
    }
    EXPECT_EQ(VRS::MarkerRegistry::lookup(sc->getPassThrough()->token()),
              static_cast<const void*>(root));
    EXPECT_EQ(VRS::MarkerRegistry::lookup(sc->getScenes()[0]->getPassThrough()->token()),
              static_cast<const void*>(s1));

    CountingObserver obs;
    sc->observeActiveScene(&obs);
    // Selecting the second Scene3d makes its scene active.
    doc->createRange(true)->selectNode(s2);
    EXPECT_EQ(sc->getActiveScene(), sc->getScenes()[1].get());
    EXPECT_EQ(obs.changes, 1);
    sc->setActiveScene(sc->getScenes()[0].get());

    // Removing the active first scene activates the other; the last leaves none.
    int const parses = sc->parseCount();
    root->removeChild(s1);
    ASSERT_EQ(sc->getScenes().size(), 1u);
    EXPECT_EQ(sc->getActiveScene(), sc->getScenes()[0].get());
    root->removeChild(s2);
    EXPECT_TRUE(sc->getScenes().empty());
    EXPECT_EQ(sc->getActiveScene(), nullptr);
    EXPECT_EQ(sc->parseCount(), parses);  // in place, no rebuild

    // Added scenes go to the end, however many come at once.
    root->appendChild(s2);
    ASSERT_EQ(sc->getScenes().size(), 1u);
    EXPECT_TRUE(sc->getScenes()[0]->isElement(static_cast<PlotDom::PlotElement*>(s2)));
    Mut::Ref<MDom::DocumentFragment> two(doc->createDocumentFragment());
    two->appendChild(s1);
    Mut::Ref<MDom::Element> third(doc->createElement(getToken(PlotDom::id_Scene3d)));
    two->appendChild(third.get());
    root->insertBefore(two.get(), s2);
    ASSERT_EQ(sc->getScenes().size(), 3u);
    EXPECT_TRUE(sc->getScenes()[1]->isElement(static_cast<PlotDom::PlotElement*>(s1)));
    EXPECT_TRUE(sc->getScenes()[2]->isElement(dynamic_cast<PlotDom::PlotElement*>(third.get())));
    EXPECT_EQ(sc->parseCount(), parses);
    sc->unobserveActiveScene(&obs);
}

TEST(SceneCanvas, AttributeEventsBatchesAndBackground) {
    auto doc = load(TWO_SCENES);
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    layOut(*sc);
    MDom::Element* root = doc->documentElement();
    auto* s1 = static_cast<PlotDom::PlotElement*>(child(root, PlotDom::id_Scene3d, 0));

    // BackgroundTransparent stops the background without a rebuild.
    int parses = sc->parseCount();
    EXPECT_NE(sc->getScenes()[0]->getBackground()->nodeState(), 0);
    s1->setProperty(getToken(PlotDom::id_BackgroundTransparent), Mut::BoolVariant(true));
    EXPECT_EQ(sc->getScenes()[0]->getBackground()->nodeState(), 0);
    EXPECT_EQ(sc->parseCount(), parses);

    // A header text change reaches updateElement as "#text" and marks the layout.
    MDom::Element* header = child(root, PlotDom::id_Header);
    ASSERT_NE(header, nullptr);
    sc->layoutFrozen = false;
    sc->layoutDirty = false;
    MDom::DomAttributeEvent e(header, PlotDom::tok_AfterPropertyChange, Graph3D::tok_Text);
    EXPECT_TRUE(sc->updateElement(e));
    EXPECT_TRUE(sc->layoutDirty);
    sc->updateCanvas();
    EXPECT_FALSE(sc->layoutDirty);
    int const laid = sc->layoutCount();
    static_cast<MDom::Text*>(header->firstChild())->setData("Renamed");
    EXPECT_EQ(sc->layoutCount(), laid + 1);  // marked, then laid out at once
    EXPECT_FALSE(sc->layoutDirty);
    EXPECT_EQ(sc->parseCount(), parses);

    // A batch ends in one full rebuild, whatever it changed.
    doc->beginBatchChanges();
    root->removeChild(child(root, PlotDom::id_Scene3d, 1));
    s1->setProperty(getToken(PlotDom::id_BackgroundTransparent), Mut::BoolVariant(false));
    EXPECT_EQ(sc->getScenes().size(), 2u);  // no incremental update
    doc->endBatchChanges();
    EXPECT_EQ(sc->parseCount(), parses + 1);
    EXPECT_EQ(sc->getScenes().size(), 1u);
    EXPECT_NE(sc->getScenes()[0]->getBackground()->nodeState(), 0);
}

TEST(SceneCanvas, InsertionPickingAndDrag) {
    auto doc = load(TWO_SCENES);
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    MDom::Element* root = doc->documentElement();

    // A drag outside every scene selects the Canvas element.
    EXPECT_FALSE(sc->dragStart(0, 0, nullptr));
    EXPECT_EQ(doc->selectedElement(), root);
    EXPECT_FALSE(sc->canInsertElement(getToken(PlotDom::id_Camera)));
    auto count = [root] {
        unsigned n = 0;
        for (MDom::Node* c = root->firstChild(); c; c = c->nextSibling()) ++n;
        return n;
    };
    unsigned const before = count();
    sc->insertElement(getToken(PlotDom::id_Camera));
    sc->insertElement(Mut::Token("NoSuchTag", true));
    EXPECT_EQ(count(), before);
    // A scene's drag selects its Scene3d.
    EXPECT_FALSE(sc->getScenes()[1]->dragStart(0, 0, nullptr));
    EXPECT_EQ(doc->selectedElement(), child(root, PlotDom::id_Scene3d, 1));

    // 378 x 189 pixels; the scenes split at x = 189. Window positions
    // have y downward.
    layOut(*sc);
    ASSERT_EQ(w.canvas()->canvasArea, VRS::Area(0, 0, 378, 189));
    EXPECT_EQ(sc->getScenes()[0]->getViewport()->getArea(), VRS::Area(0, 0, 189, 189));
    EXPECT_EQ(sc->setActiveScene(10, 10), sc->getScenes()[0].get());
    // Both scenes hold x = 189 (edges hit): the later wins.
    EXPECT_EQ(sc->setActiveScene(189, 100), sc->getScenes()[1].get());
    EXPECT_EQ(sc->setActiveScene(378, 0), sc->getScenes()[1].get());  // right and top edge
    EXPECT_EQ(sc->setActiveScene(379, 100), nullptr);

    MDom::Element* s2 = child(root, PlotDom::id_Scene3d, 1);
    root->removeChild(child(root, PlotDom::id_Scene3d, 0));
    root->removeChild(s2);
    EXPECT_EQ(sc->setActiveScene(10, 10), nullptr);
}

TEST(SceneCanvas, LayoutArithmetic) {
    struct Case {
        double mm;
        int dpi, px;
    } const cases[] = {{100, 96, 378}, {25.4, 72, 72}, {0, 96, 0}, {50, 96, 189}};
    for (auto const& c : cases)
        EXPECT_EQ(MSceneCanvas::mmToPixels(c.mm, c.dpi), c.px) << c.mm << " mm";

    auto doc = load("<Canvas Width=\"100\" Height=\"100\"><Scene3d/></Canvas>");
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    MGLCanvas* gl = w.canvas();
    EXPECT_EQ(sc->getRequestedSize(), VRS::Area(0, 0, 378, 378));

    // Fit mode: an 800 x 400 client keeps the square and centres it.
    gl->canvasArea = VRS::Area(0, 0, 800, 400);
    gl->fitViewport = true;
    sc->updateCanvas();
    EXPECT_EQ(sc->getViewport()->getArea(), VRS::Area(200, 0, 400, 400));
    EXPECT_NEAR(sc->getScaleX(), 0.5, 1e-12);

    // Not fitted: smaller than the window is centred.
    gl->fitViewport = false;
    gl->canvasArea = VRS::Area(0, 0, 200, 100);
    sc->updateCanvas();
    EXPECT_EQ(sc->getViewport()->getArea(), VRS::Area(0, 0, 200, 100));
    EXPECT_TRUE(sc->isDrawing());

    // 20000 pixels exceed the GL limit: drawing goes off, and stays pending.
    auto* canvas = static_cast<PlotDom::PlotElement*>(doc->documentElement());
    canvas->setProperty(getToken(PlotDom::id_Width), Mut::DoubleVariant(5300.0));
    EXPECT_EQ(sc->getRequestedSize().width, 20034);
    EXPECT_FALSE(sc->isDrawing());
    EXPECT_TRUE(sc->layoutDirty);
    canvas->setProperty(getToken(PlotDom::id_Width), Mut::DoubleVariant(100.0));
    EXPECT_TRUE(sc->isDrawing());
    EXPECT_FALSE(sc->layoutDirty);
}

TEST(SceneCanvas, LayoutSwitchFreezesUntilTheLastScenesFourthPosition) {
    auto doc = load(TWO_SCENES);
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> a(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    ImageWidget w2(96);
    Mut::Ref<MSceneCanvas> b(new MSceneCanvas(w2.canvas(), doc.get(), nullptr));
    a->updateAttribute(getToken(PlotDom::id_Tabular));  // first call: not Relative
    a->layoutDirty = false;

    MScene* first = a->getScenes()[0].get();
    MScene* second = a->getScenes()[1].get();
    first->setLayoutAttr(getToken(PlotDom::id_Relative));
    second->setLayoutAttr(getToken(PlotDom::id_Relative));
    EXPECT_TRUE(a->layoutFrozen);
    EXPECT_FALSE(b->layoutFrozen);  // the other canvas of the document is free
    int const pos[] = {PlotDom::id_Left, PlotDom::id_Bottom, PlotDom::id_Width, PlotDom::id_Height};
    for (int id : pos) {
        first->setLayoutAttr(getToken(id));
        EXPECT_FALSE(a->layoutDirty);
    }
    for (int i = 0; i < 4; ++i) {
        second->setLayoutAttr(getToken(pos[i]));
        EXPECT_EQ(a->layoutDirty, i == 3) << i;
    }
    EXPECT_FALSE(a->layoutFrozen);
    // A user's position change outside a switch marks the layout at once.
    a->layoutDirty = false;
    first->setLayoutAttr(getToken(PlotDom::id_Left));
    EXPECT_TRUE(a->layoutDirty);
}

TEST(SceneCanvas, SwitchingToRelativeLaysOutOnceAndScrollingAtOnce) {
    auto doc = load(TWO_SCENES);
    auto* canvas = dynamic_cast<PlotDom::Canvas*>(doc->documentElement());
    ASSERT_NE(canvas, nullptr);
    canvas->setLayout(getToken(PlotDom::id_Tabular));
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    layOut(*sc);
    int const before = sc->layoutCount();
    canvas->setLayout(getToken(PlotDom::id_Relative));  // Layout, then 2 x 4 positions
    EXPECT_EQ(sc->layoutCount(), before + 1);
    EXPECT_FALSE(sc->layoutFrozen);
    // Same places, now as fractions of the canvas.
    EXPECT_EQ(sc->getScenes()[1]->getViewport()->getArea(), VRS::Area(189, 0, 189, 189));

    // A scroll of a shown window lays out again at once.
    MQGLWidget shown;
    shown.resize(200, 100);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    Mut::Ref<MSceneCanvas> on(new MSceneCanvas(shown.canvas(), doc.get(), nullptr));
    int const laid = on->layoutCount();
    VRS::SO<VRS::ConfigureEvent> scrolled(new VRS::ConfigureEvent(VRS::ConfigureEvent::Scrolled));
    on->resizeCallback(scrolled.get());
    EXPECT_EQ(on->layoutCount(), laid + 1);
}

TEST(SceneCanvas, DrawsSceneBackgroundsOffScreen) {
    auto doc = load(TWO_SCENES);
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    layOut(*sc);
    QImage img = w.renderPixmap(378, 189).toImage();
    savePng(img, "scenecanvas_two_scenes.png");
    ASSERT_EQ(img.size(), QSize(378, 189));
    EXPECT_TRUE(isBlue(img.pixel(90, 90))) << std::hex << img.pixel(90, 90);
    EXPECT_TRUE(isRed(img.pixel(290, 90))) << std::hex << img.pixel(290, 90);
}

// The canvas's scenes keep its natural pixel size in fit mode (the overlay
// is laid out as printed), so the window sizes below are chosen for 100 dpi:
// the canvas takes that resolution whatever the screen's.
TEST(SceneCanvas, ShownWindowKeepsBothScenesInFitMode) {
    auto doc = load(TWO_SCENES);
    Scene3dTest::FixedDpiWidget w(100);
    w.resize(400, 200);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.canvas()->fitToViewport(true);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    struct Size {
        int w, h, leftX, rightX;
    } const sizes[] = {{400, 200, 100, 300}, {600, 200, 200, 400}, {300, 300, 75, 225}};
    for (auto const& s : sizes) {
        w.resize(s.w, s.h);
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QImage img = w.grabFrameBuffer();
        savePng(img, ("scenecanvas_window_" + std::to_string(s.w) + ".png").c_str());
        int const y = img.height() / 2;
        EXPECT_TRUE(isBlue(img.pixel(s.leftX, y)))
            << s.w << " " << std::hex << img.pixel(s.leftX, y);
        EXPECT_TRUE(isRed(img.pixel(s.rightX, y)))
            << s.w << " " << std::hex << img.pixel(s.rightX, y);
    }
    // Not fitted, the canvas (394 x 197 pixels at 100 dpi) in a 200 x 100
    // window keeps its pixel size: the window shows part of the left scene.
    w.canvas()->fitToViewport(false);
    w.resize(200, 100);
    QTest::qWait(50);
    QCoreApplication::processEvents();
    int const dpi = w.canvas()->getDpiX();
    EXPECT_EQ(sc->getRequestedSize().width, MSceneCanvas::mmToPixels(100, dpi));
    EXPECT_GT(sc->getRequestedSize().width, 200);
    QImage img = w.grabFrameBuffer();
    savePng(img, "scenecanvas_window_scrolled.png");
    for (int x : {10, 100, 190})
        EXPECT_TRUE(isBlue(img.pixel(x, 50))) << x << " " << std::hex << img.pixel(x, 50);
}

TEST(SceneCanvas, PickingMapsTheViewportAndReportsQueries) {
    auto doc = load(TWO_SCENES);
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    layOut(*sc);
    w.renderPixmap(378, 189);  // a GL context for the picking engine
    MScene* right = sc->getScenes()[1].get();
    ASSERT_EQ(right->getViewport()->getArea(), VRS::Area(189, 0, 189, 189));
    struct Case {
        int x, y;
        double nx, ny;
    } const cases[] = {
        {189, 0, -1, -1}, {378, 189, 1, 1}, {283, 94, 2.0 * 94 / 189 - 1, 2.0 * 94 / 189 - 1}};
    for (auto const& c : cases) {
        VRS::Vector const d = right->toDevice(c.x, c.y);
        EXPECT_NEAR(d.x, c.nx, 1e-12) << c.x;
        EXPECT_NEAR(d.y, c.ny, 1e-12) << c.y;
        EXPECT_EQ(d.z, -1);
    }
    // Empty space: no object, and in query mode the window position is reported.
    QueryLog q;
    EXPECT_EQ(right->performRayRequest(300, 100, false, 300, 89), nullptr);
    EXPECT_EQ(q.log, "");
    sc->observeQueryMode(&q);
    EXPECT_EQ(right->performRayRequest(300, 100, true, 300, 89), nullptr);
    EXPECT_EQ(q.log, "none 300,89 ");
    sc->unobserveQueryMode(&q);
    EXPECT_EQ(right->performRayRequest(300, 100, true, 300, 89), nullptr);
    EXPECT_EQ(q.log, "none 300,89 ");
}

// A saved plot drawn through the canvas: its scene's background fills the
// scene's rectangle and nothing else.
TEST(SceneCanvas, DrawsAFixturePlot) {
    std::string const path = std::string(KXSCENE3D_FIXTURES) + "/xpd/scenes_surfaces_3d.xpd";
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string xpd;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) xpd.append(buf, n);
    fclose(f);
    auto doc = load(xpd.c_str());
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    ASSERT_EQ(sc->getScenes().size(), 1u);
    EXPECT_EQ(sc->getRequestedSize(), VRS::Area(0, 0, 454, 302));
    layOut(*sc);
    // The scene sits where the 2D renderer reports it (y down in the list,
    // y up in the viewport).
    VRS::Area const a = sc->getScenes()[0]->getViewport()->getArea();
    const std::vector<long>& rects = sc->getSceneRects();
    ASSERT_EQ(rects.size(), 8u);
    EXPECT_EQ(a, VRS::Area(int(rects[5]), int(302 - rects[6]), int(rects[7] - rects[5]),
                           int(rects[6] - rects[4])));
    EXPECT_GT(a.y, 0);
    QImage img = w.renderPixmap(454, 302).toImage();
    savePng(img, "scenecanvas_fixture.png");
    // Below the scene the overlay's canvas background shows.
    QRgb const outside = img.pixel(227, 302 - a.y / 2), inside = img.pixel(227, 150);
    EXPECT_NE(outside, inside) << std::hex << outside;
    // Top to bottom shading: the scene's top and bottom rows differ.
    int const top = std::max(2, 302 - (a.y + a.height) + 2), bottom = 302 - a.y - 3;
    EXPECT_NE(img.pixel(227, top), img.pixel(227, bottom));
}

// A plot view replaced on the same GL canvas: the canvas keeps what it
// draws with, and the new scene canvas draws.
TEST(SceneCanvas, ASecondSceneCanvasOnTheSameGLCanvasDraws) {
    auto doc = load(TWO_SCENES);
    ImageWidget w(96);
    {
        Mut::Ref<MSceneCanvas> first(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
        layOut(*first);
        w.renderPixmap(378, 189);
    }
    EXPECT_EQ(w.canvas()->sceneRootNode()->contentOf<Graph3D::MSynthesizerGL>().size(), 1u);
    Mut::Ref<MSceneCanvas> second(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    layOut(*second);
    QImage img = w.renderPixmap(378, 189).toImage();
    EXPECT_TRUE(isBlue(img.pixel(90, 90))) << std::hex << img.pixel(90, 90);
    EXPECT_TRUE(isRed(img.pixel(290, 90))) << std::hex << img.pixel(290, 90);
}

// Fonts of a scene canvas follow the resolution of the GL canvas it draws on.
TEST(SceneCanvas, FontsAtTheGLCanvasResolution) {
    auto doc = load(TWO_SCENES);
    ImageWidget w(144);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    VRS::SO<VRS::KxBitmapFont> viaScene(
        MText2d::getDefaultFont2d(VRS::KxBitmapFont::Horizontal, sc.get()));
    VRS::SO<VRS::KxBitmapFont> viaGL(
        MText2d::getDefaultFont2d(VRS::KxBitmapFont::Horizontal, w.canvas()));
    ASSERT_TRUE(viaScene);
    EXPECT_EQ(viaScene->pixelSize(), viaGL->pixelSize());
    EXPECT_EQ(viaScene->pixelSize(), MText2d::pixelSize(MText2d::FONT_DEFAULT_HEIGHT, 144));
    EXPECT_EQ(MText2d::getDefaultFont2d(VRS::KxBitmapFont::Horizontal,
                                        static_cast<MSceneCanvas*>(nullptr)),
              nullptr);
}

// A document without a Canvas root gives an empty tree that answers
// every request with nothing.
TEST(SceneCanvas, EmptyDocumentGivesAnEmptyTree) {
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    EXPECT_TRUE(sc->getScenes().empty());
    EXPECT_EQ(sc->getCanvasElement(), nullptr);
    EXPECT_EQ(sc->getPassThrough()->token(), VRS::MarkerRegistry::None);
    sc->updateCanvas();
    sc->setMGLCanvasSize(true);
    EXPECT_EQ(sc->setActiveScene(1, 1), nullptr);
    EXPECT_FALSE(sc->dragStart(1, 1, nullptr));
    EXPECT_FALSE(sc->canInsertElement(getToken(PlotDom::id_Camera)));
    Mut::Ref<MSceneCanvas> none(new MSceneCanvas(w.canvas(), nullptr, nullptr));
    EXPECT_TRUE(none->getScenes().empty());
}

// The overlay image of a green canvas with one blue scene in its upper half:
// rows are stored bottom first, and the reported scene rectangle (y down)
// holds the scene's colour.
TEST(ImageBridge, RenderAnnotationFillsTheImageInGLRowOrder) {
    auto doc = load(
        "<Canvas Width=\"40\" Height=\"20\" Layout=\"Absolute\" BackgroundColor=\"#00ff00\">"
        "<Scene3d Left=\"0\" Bottom=\"10\" Width=\"40\" Height=\"10\" BackgroundColor=\"#0000ff\" "
        "TopMargin=\"0\" BottomMargin=\"0\" LeftMargin=\"0\" RightMargin=\"0\"/></Canvas>");
    int const w = 151, h = 76;
    VRS::SO<MQtImage> img(MImageBridge::getImage(w, h, 96));
    std::vector<long> rects;
    ASSERT_TRUE(MImageBridge::renderAnnotation(img.get(), doc.get(), w, h, w, h, 0, 0, false, true,
                                               rects));
    ASSERT_EQ(rects.size(), 8u);
    auto rgb = [&](int x, int glRow) {
        const unsigned char* p = img->pixelComponents(x, glRow, 0);
        return qRgb(p[0], p[1], p[2]);
    };
    long const t = rects[4], l = rects[5], b = rects[6], r = rects[7];
    ASSERT_LT(b - t, h - 4);
    int const cx = int(l + r) / 2, cy = int(t + b) / 2;
    EXPECT_TRUE(isBlue(rgb(cx, h - 1 - cy))) << std::hex << rgb(cx, h - 1 - cy);
    // A row of the canvas away from the scene, counted the GL way.
    int const outside = t > h - b ? int(t) / 2 : int(b + h) / 2;
    QRgb const g = rgb(cx, h - 1 - outside);
    EXPECT_TRUE(qGreen(g) > 200 && qRed(g) < 60 && qBlue(g) < 60) << std::hex << g;

    // Refusals leave the image as it was.
    QImage const before = img->image();
    rects.clear();
    EXPECT_FALSE(MImageBridge::renderAnnotation(nullptr, doc.get(), w, h, w, h, 0, 0, false, true,
                                                rects));
    EXPECT_FALSE(MImageBridge::renderAnnotation(img.get(), doc.get(), 0, h, w, h, 0, 0, false,
                                                true, rects));
    EXPECT_FALSE(MImageBridge::renderAnnotation(img.get(), doc.get(), w, h, w, 0, 0, 0, false,
                                                true, rects));
    EXPECT_TRUE(rects.empty());
    EXPECT_EQ(img->image(), before);
}

// Scenes placed by the 2D renderer under the overlay: border strips in the
// border colour, the header's text above the scenes, each scene its colour.
TEST(SceneCanvas, OverlayDrawsBorderAndHeaderAroundTheScenes) {
    auto doc = load(
        "<Canvas Width=\"100\" Height=\"50\" Layout=\"Horizontal\" BorderWidth=\"2\" "
        "BorderColor=\"#00c000\" BackgroundColor=\"#ffffff\">"
        "<Header>Two scenes</Header>"
        "<Scene3d BackgroundColor=\"#0000ff\"/><Scene3d BackgroundColor=\"#ff0000\"/></Canvas>");
    ImageWidget w(96);
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    layOut(*sc);
    ASSERT_EQ(sc->getSceneRects().size(), 12u);
    VRS::Area const left = sc->getScenes()[0]->getViewport()->getArea();
    VRS::Area const right = sc->getScenes()[1]->getViewport()->getArea();
    QImage img = w.renderPixmap(378, 189).toImage();
    savePng(img, "scenecanvas_overlay.png");
    auto isBorder = [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 60 && qBlue(p) < 60; };
    // 2 mm at 96 dpi is about 7 pixels: the middle of each strip.
    for (QPoint p : {QPoint(3, 94), QPoint(374, 94), QPoint(189, 3), QPoint(189, 185)})
        EXPECT_TRUE(isBorder(img.pixel(p))) << p.x() << "," << p.y() << " " << std::hex
                                             << img.pixel(p);
    int const midLeft = 189 - (left.y + left.height / 2);
    EXPECT_TRUE(isBlue(img.pixel(left.x + left.width / 2, midLeft)));
    EXPECT_TRUE(isRed(img.pixel(right.x + right.width / 2, 189 - (right.y + right.height / 2))));
    // Dark text pixels between the top border and the scenes' top.
    int const sceneTop = 189 - (left.y + left.height);
    ASSERT_GT(sceneTop, 12);
    int dark = 0;
    for (int y = 8; y < sceneTop - 1; ++y)
        for (int x = 8; x < 370; ++x)
            if (qRed(img.pixel(x, y)) < 100 && qBlue(img.pixel(x, y)) < 100 &&
                qGreen(img.pixel(x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 20);
}

namespace {

// An image canvas that counts its redraws.
struct CountingCanvas : MQtImageCanvas {
    explicit CountingCanvas(MQGLWidget* w) : MQtImageCanvas(w, 96) {}
    void redisplay() override {
        ++draws;
        MQtImageCanvas::redisplay();
    }
    int draws = 0;
};

struct CountingWidget : MQGLWidget {
    MQtCanvas* makeCanvas() override { return made = new CountingCanvas(this); }
    CountingCanvas* made = nullptr;
};

} // namespace

TEST(SceneCanvas, AddingOrRemovingAnElementDrawsOnce) {
    auto doc = load(TWO_SCENES);
    CountingWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr));
    ASSERT_EQ(static_cast<MGLCanvas*>(w.made), w.canvas());
    MDom::Element* root = doc->documentElement();
    Mut::Ref<MDom::Element> third(doc->createElement(getToken(PlotDom::id_Scene3d)));
    w.made->draws = 0;
    root->appendChild(third.get());
    ASSERT_EQ(sc->getScenes().size(), 3u);
    EXPECT_EQ(w.made->draws, 1);
    w.made->draws = 0;
    root->removeChild(third.get());
    ASSERT_EQ(sc->getScenes().size(), 2u);
    EXPECT_EQ(w.made->draws, 1);
    // Setting the time still draws.
    w.made->draws = 0;
    sc->setTime(0);
    EXPECT_EQ(w.made->draws, 1);
}
