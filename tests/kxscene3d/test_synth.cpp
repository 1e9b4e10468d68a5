// Frames drawn through the synthesizer in feedback mode with Mesa, and the
// EPS written from them read back by Ghostscript.
#include "scene3d/scene3d_eps.h"
#include "scene3d/scene3d_synth.h"
#include "gl_target.h"
#include "scene3d_fixture.h"

#include "vrs/vrs_text.h"

#include <QGLFramebufferObject>
#include <QGLWidget>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

using namespace Scene3dTest;
using namespace VRS;

namespace {

constexpr int S = 100;

struct Captured {
    Captured() { testing::internal::CaptureStderr(); }
    std::string text()
    {
        if (!done)
            out = testing::internal::GetCapturedStderr();
        done = true;
        return out;
    }
    ~Captured() { text(); }
    bool done = false;
    std::string out;
};

// A red triangle under the mesh's marker, a blue line in front of it under
// the lines' marker and a black label.
struct Scene {
    explicit Scene(PlotFixture& doc)
    {
        root = new SceneThing;
        synth = new Graph3D::MSynthesizerGL;
        root->append(synth.get());
        SO<SceneThing> mesh(new SceneThing);
        mesh->append(new PassThroughGL(uint32_t(doc.id("Mesh3d"))));
        mesh->append(new ColorAttribute(Color(1, 0, 0)));
        mesh->append(new PolygonSet(5, new Array<Vector>({Vector(-0.8, -0.8, 0), Vector(0.6, -0.8, 0),
                                                          Vector(-0.8, 0.6, 0)})));
        root->append(mesh.get());
        SO<SceneThing> lines(new SceneThing);
        lines->append(new PassThroughGL(uint32_t(doc.id("Lines3d"))));
        lines->append(new ColorAttribute(Color(0, 0, 1)));
        lines->append(new PolygonSet(2, new Array<Vector>({Vector(-0.9, 0.3, -0.5), Vector(0.9, -0.7, -0.5)})));
        root->append(lines.get());
        SO<SceneThing> label(new SceneThing);
        label->append(new PassThroughGL(uint32_t(doc.id("Obj3d"))));
        label->append(new ColorAttribute(Color(0, 0, 0)));
        font = KxBitmapFont::searchFont("Helvetica", false, false, 16);
        text = new KxBitmapText(font.get(), "HHHH", 0, 3, Vector(0.1, 0.55, 0));
        label->append(text.get());
        root->append(label.get());
    }
    SO<SceneThing> root;
    SO<Graph3D::MSynthesizerGL> synth;
    SO<KxBitmapFont> font;
    SO<KxBitmapText> text;
};

std::string outDir()
{
    char const* d = std::getenv("KXSCENE3D_OUT_DIR");
    return d && *d ? d : ".";
}

// Window pixel (x, y from the bottom left) of an image whose top row is first.
QRgb at(QImage const& img, int x, int y) { return img.pixel(x, img.height() - 1 - y); }

bool near(QRgb c, int r, int g, int b) { return std::abs(qRed(c) - r) + std::abs(qGreen(c) - g) + std::abs(qBlue(c) - b) < 120; }

} // namespace

TEST(Scene3dSynth, FeedbackFrameReportsValuesWrittenAndOverflow)
{
    PlotFixture doc;
    GLTarget t(S);
    Scene scene(doc);
    std::vector<float> buffer(100000, 0.0f);
    scene.synth->setFeedbackBuffer(buffer.data(), int(buffer.size()));
    EXPECT_TRUE(scene.synth->feedbackOn());
    t.engine->evaluate(scene.root);
    int const n = scene.synth->getRenderResult();
    // three markers, a polygon of 3, a line, the text's two markers and its bitmap
    EXPECT_EQ(n, 3 * 2 + (2 + 21) + 15 + 2 * 2 + 8);
    EXPECT_EQ(buffer[0], float(GL_PASS_THROUGH_TOKEN));
    EXPECT_EQ(buffer[2], float(GL_POLYGON_TOKEN));

    std::vector<float> small(10, 0.0f);
    scene.synth->setFeedbackBuffer(small.data(), int(small.size()));
    t.engine->evaluate(scene.root);
    EXPECT_LT(scene.synth->getRenderResult(), 0);

    // without a buffer the frame is drawn: white cleared, red triangle
    scene.synth->setFeedbackBuffer(nullptr, 5);
    EXPECT_FALSE(scene.synth->feedbackOn());
    t.engine->evaluate(scene.root);
    QImage const img = t.fbo->toImage();
    EXPECT_TRUE(near(at(img, 5, 95), 255, 255, 255));
    EXPECT_TRUE(near(at(img, 20, 20), 255, 0, 0));
}

TEST(Scene3dSynth, MisuseIsReportedAndGoesOn)
{
    GLTarget t(S);
    SO<Graph3D::MSynthesizerGL> s(new Graph3D::MSynthesizerGL);
    SO<PolygonSet> shape(new PolygonSet(2, new Array<Vector>({Vector(0, 0, 0), Vector(1, 1, 0)})));
    Captured err;
    long const before = ErrorHandler::reportCount();
    s->stop(t.engine.get());
    s->eval(t.engine.get(), shape.get());
    s->finishPass(t.engine.get());
    s->nextPass(t.engine.get());
    EXPECT_FALSE(s->needsPass(t.engine.get()));
    s->start(nullptr);
    s->start(t.engine.get());
    s->start(t.engine.get());
    s->eval(nullptr, shape.get());
    s->eval(t.engine.get(), nullptr);
    EXPECT_TRUE(s->needsPass(t.engine.get()));
    EXPECT_EQ(s->currentPass(), 0);
    s->stop(t.engine.get());
    EXPECT_EQ(ErrorHandler::reportCount() - before, 9);
    std::string const text = err.text();
    for (char const* m : {"engine not started", "no engine", "engine already started", "no shape"})
        EXPECT_NE(text.find(m), std::string::npos) << m;
    Document d;
    s->serialize(d);
    EXPECT_EQ(d.text().rfind("byte 1", 0), 0u) << d.text();
}

// The whole path: feedback, both orders, EPS after the document's header,
// Ghostscript's picture compared with what GL drew.
TEST(Scene3dSynth, GhostscriptDrawsTheExportLikeTheFrame)
{
    char const* gs = std::getenv("KXSCENE3D_GS");
    if (!gs || !*gs)
        GTEST_SKIP() << "no ghostscript";
    PlotFixture doc;
    GLTarget t(S);
    Scene scene(doc);
    scene.synth->setFeedbackBuffer(nullptr, 0);
    t.engine->evaluate(scene.root);
    QImage const frame = t.fbo->toImage();
    frame.save(QString::fromStdString(outDir() + "/frame.png"));
    // the label's dark pixels in the frame
    int x0 = S, y0 = S, x1 = -1, y1 = -1;
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
            if (qGray(at(frame, x, y)) < 60 && y > 60)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    ASSERT_GE(x1, x0) << "no label drawn";

    std::vector<float> buffer(100000, 0.0f);
    scene.synth->setFeedbackBuffer(buffer.data(), int(buffer.size()));
    t.engine->evaluate(scene.root);
    int const n = scene.synth->getRenderResult();
    ASSERT_GT(n, 0);
    for (bool bsp : {false, true}) {
        std::string const base = outDir() + (bsp ? "/bsp" : "/depth");
        {
            std::ofstream eps(base + ".eps");
            // one inch square: one point per 0.72 pixels, drawn by gs at 100 dpi
            Graph3D::MEPSFeedbackVectorizer w(eps, 1440, 1440, S, S);
            w.useBspTree(bsp);
            w.putHeader(doc.doc);
            ASSERT_TRUE(w.parseFeedbackBuffer(buffer.data(), buffer.data() + n, nullptr));
            w.putFooter();
        }
        QImage const img = Scene3dTest::ghostscriptPng(gs, base);
        ASSERT_EQ(img.width(), S) << base;
        ASSERT_EQ(img.height(), S) << base;
        // window (-0.8 + 1.4/3) of the triangle's centroid → pixel (28, 28)
        EXPECT_TRUE(near(at(img, 26, 26), 255, 0, 0)) << base << std::hex << at(img, 26, 26);
        // on the line, over the triangle (the line is nearer) and beside it
        for (double u : {0.3, 0.9}) {
            int const x = int((-0.9 + 1.8 * u + 1) * S / 2 + 0.5), y = int((0.3 - u + 1) * S / 2 + 0.5);
            EXPECT_TRUE(near(at(img, x, y), 0, 0, 255)) << base << " line at " << x << "," << y;
        }
        for (auto [x, y] : {std::pair<int, int>{5, 5}, {95, 95}, {95, 5}, {70, 60}})
            EXPECT_TRUE(near(at(img, x, y), 255, 255, 255)) << base << " at " << x << "," << y;
        int dark = 0;
        for (int y = y0 - 3; y <= y1 + 3; ++y)
            for (int x = x0 - 3; x <= x1 + 3; ++x)
                dark += x >= 0 && y >= 0 && x < S && y < S && qGray(at(img, x, y)) < 100;
        EXPECT_GT(dark, 20) << base << " label";
    }
}
