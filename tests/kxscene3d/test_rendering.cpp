// The scene renderer: opaque shapes first, transparent ones blended over
// them in a second pass, under real GL in an off-screen Qt canvas.
#include "canvas_fixture.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_material.h"
#include "scene3d/scene3d_rendering.h"

#include <QImage>
#include <QPixmap>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Graph3D;
using namespace VRS;

namespace {

using Scene3dTest::ImageWidget;

// A shape that notes how GL stood each time it was drawn.
struct Probe : Shape {
    // The log and the renderer are kept as plain pointers, so both must still exist whenever the
    // probe is drawn.
    Probe(std::string name, std::vector<std::string>* log, MSceneSynthesizerGL* r)
        : name(std::move(name)),
          log(log),
          renderer(r) {}
    // Adds one entry per draw, so the log shows how often, in which order and in which pass each
    // shape was reached.
    void render(Engine*) const override {
        GLboolean depthMask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        // With blending on and depth writes off in the second pass, a probe named clear logs
        // "clear pass 1 blend".
        log->push_back(name + " pass " + std::to_string(renderer->currentPass()) +
                       (glIsEnabled(GL_BLEND) ? " blend" : "") + (depthMask ? " depth" : ""));
    }
    std::string name;
    std::vector<std::string>* log;
    MSceneSynthesizerGL* renderer;
};

// The material may be null, and then the quad takes whatever material is in force around it. The
// caller gets a bare pointer and hands it on by appending it to a scene.
SceneThing* quad(Attribute* material, double z, double x0, double x1) {
    auto* t = new SceneThing;
    if (material) t->append(material);
    // Corners run lower left, lower right, upper right, upper left, all at depth z, with y fixed
    // at -0.5 to 0.5 so that the middle row of the image crosses the quad.
    t->append(new PolygonSet(8, new Array<Vector>({Vector(x0, -0.5, z), Vector(x1, -0.5, z),
                                                   Vector(x1, 0.5, z), Vector(x0, 0.5, z)})));
    return t;
}

using Scene3dTest::savePng;

}  // namespace

// Compares the whole log with the expected one, so a wrong order, a surplus draw, a wrong pass
// number or a wrong GL state fails the case.
TEST(SceneRenderer, OpaqueFirstThenTransparentBlendedWithoutDepthWrites) {
    struct Case {
        const char* what;
        bool opaqueOnly;
        bool withTransparent;
        // Matters only together with withTransparent, since it chooses how the second shape is
        // made transparent.
        bool styleOverOpaque;
        std::vector<std::string> want;
    };
    // In the renderOpaque case "clear" is expected first because a single pass keeps the scene
    // order, while two passes put it last.
    const std::vector<Case> cases = {
        {"two passes", false, true, false, {"opaque pass 0 depth", "clear pass 1 blend"}},
        {"no transparent shape: one pass", false, false, false, {"opaque pass 0 depth"}},
        {"renderOpaque: one pass, no blending",
         true,
         true,
         false,
         {"clear pass 0 depth", "opaque pass 0 depth"}},
        {"transparent style over an opaque material",
         false,
         true,
         true,
         {"opaque pass 0 depth", "clear pass 1 blend"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Canvas, log and renderer are made anew for each case, so neither draws nor counts carry
        // over.
        ImageWidget w;
        std::vector<std::string> log;
        SO<MSceneSynthesizerGL> r(new MSceneSynthesizerGL);
        r->renderOpaque(c.opaqueOnly);
        SO<SceneThing> scene(new SceneThing);
        scene->append(r.get());
        // Sets a non-transparent style for the whole scene; the clear shape can override it inside
        // its own SceneThing.
        scene->append(new MTransparentStyle(false));
        auto* opaque = new SceneThing;
        opaque->append(new MShapeMaterialGL(Color(0, 0, 1, 1)));
        opaque->append(new Probe("opaque", &log, r));
        scene->append(opaque);
        if (c.withTransparent) {
            auto* clear = new SceneThing;
            // Both branches use a colour with alpha 1, so the shape counts as transparent through
            // the style or the forced flag, not through its colour.
            if (c.styleOverOpaque) {
                clear->append(new MTransparentStyle(true));
                clear->append(new MShapeMaterialGL(Color(1, 0, 0, 1)));
            } else {
                auto* m = new MShapeMaterialGL(Color(1, 0, 0, 1));
                m->forcedTransparent = true;
                clear->append(m);
            }
            clear->append(new Probe("clear", &log, r));
            // The transparent shape comes first in the scene: the passes reorder it.
            scene->prepend(clear);
            // Prepending the clear shape put it ahead of the renderer. Taking the renderer out and
            // prepending it again makes it first, so it is in place before either shape is
            // reached; r keeps it alive in between.
            scene->remove(r.get());
            scene->prepend(r.get());
        }
        w.canvas()->append(static_cast<SceneNode*>(scene.get()));
        // Taken just before the frame, so the comparison below covers only errors reported while
        // drawing.
        const long reports = ErrorHandler::reportCount();
        w.renderPixmap(16, 16);
        EXPECT_EQ(log, c.want);
        // Counted in both passes; a single opaque pass does not classify.
        EXPECT_EQ(r->getTransparentCount(), c.withTransparent && !c.opaqueOnly ? 2 : 0);
        EXPECT_EQ(ErrorHandler::reportCount(), reports);
        // The frame must leave the renderer stopped, as a start on a running one is reported as an
        // error.
        EXPECT_FALSE(r->isStarted());
    }
}

// Each wrong call must add exactly one report and must not throw the renderer off, so the reports
// are counted in blocks.
TEST(SceneRenderer, MisuseIsReportedAndGoesOn) {
    SO<MSceneSynthesizerGL> r(new MSceneSynthesizerGL);
    SO<Engine> e(new Engine);
    SO<PolygonSet> shape(new PolygonSet);
    // The five calls before the first start, needsPass included, give the five reports expected
    // below.
    long n = ErrorHandler::reportCount();
    r->eval(e, shape);  // not started
    r->finishPass(e);   // not started
    EXPECT_FALSE(r->needsPass(e));
    r->nextPass(e);
    r->stop(e);
    EXPECT_EQ(ErrorHandler::reportCount(), n + 5);
    n = ErrorHandler::reportCount();
    // Reports the missing engine but leaves the renderer started, which is why the next start
    // counts as a second one. With preparePass and the two eval calls, that makes five reports
    // again.
    r->start(nullptr);                     // no engine, still starts
    r->start(e);                           // already started
    EXPECT_TRUE(r->preparePass(nullptr));  // no engine
    r->eval(e, nullptr);                   // no shape
    r->eval(nullptr, shape);               // no engine
    EXPECT_EQ(ErrorHandler::reportCount(), n + 5);
    // A measuring engine draws nothing but the protocol runs on.
    EXPECT_TRUE(r->preparePass(e));
    r->eval(e, shape);
    r->finishPass(e);
    // Moves the pass number from 0 to 1 even though nothing was drawn.
    r->nextPass(e);
    EXPECT_EQ(r->currentPass(), 1);
    r->stop(e);
    EXPECT_EQ(ErrorHandler::reportCount(), n + 5);
}

// With 100 pixels for -1 to 1, the front quad covers columns 20 to 60 and the back one 40 to 80.
// Column 50 therefore shows both, 25 only the front and 75 only the back.
TEST(SceneRenderer, HalfTransparentQuadBlendsOverTheOpaqueOne) {
    for (bool opaqueOnly : {false, true}) {
        SCOPED_TRACE(opaqueOnly ? "renderOpaque" : "two passes");
        ImageWidget w;
        SO<MSceneSynthesizerGL> r(new MSceneSynthesizerGL);
        r->renderOpaque(opaqueOnly);
        SO<SceneThing> scene(new SceneThing);
        scene->append(r.get());
        // The front quad comes first: only the passes put it over the back one.
        scene->append(quad(new MShapeMaterialGL(Color(1, 0, 0, 0.5)), -0.5, -0.6, 0.2));
        scene->append(quad(new MShapeMaterialGL(Color(0, 0, 1, 1)), 0.5, -0.2, 0.6));
        w.canvas()->append(static_cast<SceneNode*>(scene.get()));
        QImage img = w.renderPixmap(100, 100).toImage();
        savePng(img, opaqueOnly ? "rendering_opaque.png" : "rendering_blend.png");
        const QRgb overlap = img.pixel(50, 50), front = img.pixel(25, 50), back = img.pixel(75, 50);
        EXPECT_NEAR(qBlue(back), 255, 2);
        EXPECT_NEAR(qRed(back), 0, 2);
        if (opaqueOnly) {
            // Without blending, the nearer red quad is drawn first and writes depth, so the blue
            // one behind it cannot show through.
            EXPECT_NEAR(qRed(overlap), 255, 2) << std::hex << overlap;
            EXPECT_NEAR(qBlue(overlap), 0, 2) << std::hex << overlap;
        } else {
            // 0.5 red over blue; the front alone goes over the grey canvas.
            EXPECT_NEAR(qRed(overlap), 128, 2) << std::hex << overlap;
            // Neither quad has green, so any green here would mean that the grey canvas shines
            // through.
            EXPECT_NEAR(qGreen(overlap), 0, 2) << std::hex << overlap;
            EXPECT_NEAR(qBlue(overlap), 128, 2) << std::hex << overlap;
            EXPECT_NEAR(qRed(front), (255 + 143) / 2, 3) << std::hex << front;
        }
    }
}
