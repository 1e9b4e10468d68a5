// Mesh nodes: the grid with its submesh points, the parameter lines and
// points, visibility through the filter word, the colour types, and the
// mesh drawn into an image.
#include "pointlist_fixture.h"

#include "scene3d/scene3d_eps.h"
#include "scene3d/scene3d_mesh.h"
#include "scene3d/scene3d_synth.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_mesh3d.h"

#include <QGLFramebufferObject>
#include <QProcess>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

using namespace Graph3D;
using namespace PointListTest;

namespace {

// A Mesh3d of count points on the grid nu x nv of the unit square.
std::string mesh(const std::string& attrs, int count, int nu, int nv, double lo = -0.5, double hi = 0.5) {
    std::ostringstream os;
    os << "<Mesh3d " << attrs << ">";
    for (int k = 0; k < count; ++k) {
        const int i = k % nu, j = k / nu;
        os << "<P3>" << lo + (hi - lo) * i / (nu > 1 ? nu - 1 : 1) << " " << lo + (hi - lo) * j / (nv > 1 ? nv - 1 : 1)
           << " 0</P3>";
    }
    return os.str() + "</Mesh3d>";
}

std::vector<std::size_t> stripSizes(VRS::GridLines* g) {
    return std::vector<std::size_t>(g ? g->lineCount() : 0, g ? g->lineSize() : 0);
}

using Sizes = std::vector<std::size_t>;

}  // namespace

TEST(Scene3dMesh, GridsWithSubmeshes) {
    struct {
        const char* attrs;
        int count, nu, nv;
        bool filled;
        Sizes vStrips, uStrips;
        double firstVx[3];  // x of the first point of each of the first v strips
    } cases[] = {
        {"UMesh=\"3\" VMesh=\"2\"", 6, 3, 2, true, {2, 2, 2}, {3, 3}, {-0.5, 0, 0.5}},
        // Nu = 3 + 1 x 2 = 5: v lines only through the grid columns 0, 2, 4.
        {"UMesh=\"3\" USubmesh=\"1\" VMesh=\"2\"", 10, 5, 2, true, {2, 2, 2}, {5, 5}, {-0.5, 0, 0.5}},
        // One column: no filled mesh, one v strip, a one-point u line per row.
        {"UMesh=\"1\" VMesh=\"3\"", 3, 1, 3, false, {3}, {1, 1, 1}, {-0.5, 0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.attrs);
        Scene s(frame(mesh(c.attrs, c.count, c.nu, c.nv)));
        auto* m = s.node<MMesh3d>();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->getShapeValid());
        EXPECT_EQ(m->getFillMesh() != nullptr, c.filled);
        if (m->getFillMesh()) {
            EXPECT_EQ(m->getFillMesh()->nu(), c.nu);
            EXPECT_EQ(m->getFillMesh()->nv(), c.nv);
            EXPECT_EQ(m->getFillMesh()->normalIterator()->size(), std::size_t(c.count));
        }
        EXPECT_EQ(stripSizes(m->getVLines()), c.vStrips);
        EXPECT_EQ(stripSizes(m->getULines()), c.uStrips);
        for (std::size_t i = 0; i < c.vStrips.size() && i < 3; ++i)
            EXPECT_DOUBLE_EQ(m->getVLines()->vertexAt(i, 0).x, c.firstVx[i]);
        EXPECT_EQ(m->getPointSet()->lineSize(), std::size_t(c.count));
        // Marker first, every shape tagged with its mask and drawn from
        // vertex arrays, in no display list (which would copy the grid).
        VRS::SceneThing* st = m->getSceneThing();
        EXPECT_EQ(st->element(0), m->getElementMarker());
        EXPECT_TRUE(st->contentOf<VRS::Cache>().empty());
        auto shapes = st->contentOf<VRS::Shape>();
        ASSERT_EQ(shapes.size(), c.filled ? 4u : 3u);
        std::size_t k = 0;
        if (c.filled) {
            EXPECT_EQ(shapes[k], m->getFillMesh());
            EXPECT_EQ(st->mask(shapes[k++]), MPrimitive::FILLED_MASK);
        }
        EXPECT_EQ(shapes[k], m->getULines());
        EXPECT_EQ(st->mask(shapes[k++]), MPrimitive::U_LINES_MASK);
        EXPECT_EQ(shapes[k], m->getVLines());
        EXPECT_EQ(st->mask(shapes[k++]), MPrimitive::V_LINES_MASK);
        EXPECT_EQ(shapes[k], m->getPointSet());
        EXPECT_EQ(st->mask(shapes[k]), MPrimitive::POINTS_MASK);
    }
}

TEST(Scene3dMesh, PointCountOffTheGridDrawsNothing) {
    Scene s(frame(mesh("UMesh=\"3\" USubmesh=\"1\" VMesh=\"2\" FillColorType=\"Rainbow\"", 11, 5, 2)));
    auto* m = s.node<MMesh3d>();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->getShapeValid());
    EXPECT_EQ(m->getFillMesh(), nullptr);
    EXPECT_EQ(m->getSceneThing()->size(), 0u);
    EXPECT_TRUE(edit(m, m->getElement(), "FillColor", "#00ff00"));
    EXPECT_TRUE(edit(m, m->getElement(), "LineColorType", "Rainbow"));
    EXPECT_TRUE(edit(m, m->getElement(), "Filled", "false"));
    EXPECT_EQ(m->getSceneThing()->size(), 0u);
    EXPECT_EQ(m->getLineColorSource(), nullptr);
    // Submesh counts too large to multiply make no grid either.
    m->getElement()->uSubmesh = m->getElement()->vSubmesh = std::numeric_limits<long>::max();
    Mut::Ref<MMesh3d> huge(new MMesh3d(nullptr, m->getElement(), true));
    EXPECT_FALSE(huge->getShapeValid());
}

TEST(Scene3dMesh, VisibilityChangesOnlyTheFilter) {
    Scene s(frame(mesh("UMesh=\"3\" VMesh=\"3\" UseXYLinesVisible=\"true\" XLinesVisible=\"false\" "
                       "ULinesVisible=\"true\" PointsVisible=\"false\"",
                       9, 3, 3)));
    auto* m = s.node<MMesh3d>();
    ASSERT_NE(m, nullptr);
    VRS::SceneThing* st = m->getSceneThing();
    EXPECT_EQ(st->filter(), 1 + MPrimitive::V_LINES_MASK + MPrimitive::FILLED_MASK);
    std::vector<VRS::SceneNode*> before;
    for (std::size_t i = 0; i < st->size(); ++i) before.push_back(st->element(i));
    EXPECT_TRUE(edit(m, m->getElement(), "YLinesVisible", "false"));
    EXPECT_TRUE(edit(m, m->getElement(), "PointsVisible", "true"));
    EXPECT_EQ(st->filter(), 1 + MPrimitive::FILLED_MASK + MPrimitive::POINTS_MASK);
    ASSERT_EQ(st->size(), before.size());
    for (std::size_t i = 0; i < st->size(); ++i) EXPECT_EQ(st->element(i), before[i]) << i;
    // Without the XY switch the u and v flags rule.
    m->getElement()->useXYLinesVisible = false;
    EXPECT_TRUE(m->updateAttribute(tok("Filled")));
    EXPECT_EQ(st->filter(), 1 + MPrimitive::U_LINES_MASK + MPrimitive::V_LINES_MASK +
                                MPrimitive::FILLED_MASK + MPrimitive::POINTS_MASK);
    // A grid change is not applied in place.
    VRS::Mesh* shape = m->getFillMesh();
    EXPECT_FALSE(edit(m, m->getElement(), "UMesh", "4"));
    EXPECT_FALSE(m->updateAttribute(tok("UseXYLinesVisible")));
    EXPECT_EQ(m->getFillMesh(), shape);
}

TEST(Scene3dMesh, FlatFillAlphaChoosesTheTransparentPass) {
    struct {
        const char* colour;
        bool transparent;
    } cases[] = {{"#ff0000fe", true}, {"#ff0000ff", false}, {"#ff000080", true}};
    for (auto& c : cases) {
        Scene s(frame(mesh(std::string("UMesh=\"2\" VMesh=\"2\" FillColor=\"") + c.colour + "\"", 4, 2, 2)));
        auto* m = s.node<MMesh3d>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getTransparentStyle()->transparent, c.transparent) << c.colour;
        EXPECT_EQ(m->getFillMesh()->colorIterator(), nullptr);
    }
}

TEST(Scene3dMesh, ColourTypes) {
    // Functional with one colour list and no line colours: the fill takes it.
    Scene s(frame("<Mesh3d UMesh=\"2\" VMesh=\"2\" FillColorType=\"Functional\" LineColorType=\"Functional\">"
                  "<P3>0 0 0 #00ff00</P3><P3>1 0 0 #00ff00</P3><P3>0 1 0 #0000ff</P3>"
                  "<P3>1 1 0 #0000ff80</P3></Mesh3d>"));
    auto* m = s.node<MMesh3d>();
    ASSERT_NE(m, nullptr);
    VRS::Iterator<VRS::Color>* fill = m->getFillMesh()->colorIterator();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->get(0), VRS::Color(0, 1, 0));
    EXPECT_TRUE(m->getTransparentStyle()->transparent);  // one alpha of 128
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(m->getLineColorSource()->get(i), VRS::Color(0)) << i;
    // With HasLineColors the list colours lines and points, the fill keeps its colours.
    m->getElement()->hasLineColors = true;
    EXPECT_TRUE(m->updateAttribute(tok("LineColorType")));
    EXPECT_EQ(m->getLineColorSource()->get(2), VRS::Color(0, 0, 1));
    EXPECT_EQ(m->getPointSet()->colors()->get(2), VRS::Color(0, 0, 1));

    // Flat: the line colour everywhere, the fill by the material.
    EXPECT_TRUE(edit(m, m->getElement(), "LineColorType", "Flat"));
    EXPECT_TRUE(edit(m, m->getElement(), "LineColor", "#ff0000"));
    EXPECT_EQ(m->getLineColorSource()->get(3), VRS::Color(1, 0, 0));
    EXPECT_TRUE(edit(m, m->getElement(), "FillColorType", "Flat"));
    EXPECT_EQ(m->getFillMesh()->colorIterator(), nullptr);

    // Blended types run across the viewing box along their direction; a
    // viewing-box change recomputes both schemes.
    m->getElement()->fillColorType = tok("Dichromatic");
    m->getElement()->lineColorType = tok("Dichromatic");
    m->getElement()->fillColorDirectionX = 1;
    m->getElement()->fillColorDirectionZ = 0;
    m->getElement()->lineColorDirectionY = 1;
    m->getElement()->lineColorDirectionZ = 0;
    EXPECT_TRUE(m->updateAttribute(tok_ViewingBox));
    fill = m->getFillMesh()->colorIterator();
    ASSERT_NE(fill, nullptr);
    EXPECT_NE(fill->get(0), fill->get(1));  // x differs
    EXPECT_EQ(fill->get(0), fill->get(2));  // y alone differs
    EXPECT_EQ(m->getLineColorSource()->get(0), m->getLineColorSource()->get(1));
    EXPECT_NE(m->getLineColorSource()->get(0), m->getLineColorSource()->get(2));
}

TEST(Scene3dMesh, AttributesOfTheWholeNode) {
    Scene s(frame(mesh("UMesh=\"2\" VMesh=\"2\" LineWidth=\"1\" PointSize=\"2\" LineStyle=\"Dashed\" "
                       "PointStyle=\"Circles\" Shading=\"Smooth\"",
                       4, 2, 2)));
    auto* m = s.node<MMesh3d>();
    ASSERT_NE(m, nullptr);
    // 1 mm at 96 dpi: 96 x 567 / 14400 pixels.
    EXPECT_DOUBLE_EQ(m->getLineStyleAttribute()->pixelSize(), 96 * 567 / 14400.0);
    EXPECT_DOUBLE_EQ(m->getPointStyleAttribute()->pixelSize(), 2 * 96 * 567 / 14400.0);
    EXPECT_EQ(m->getLineStyleAttribute()->pattern(), MPrimitive::DASHED_PATTERN);
    EXPECT_EQ(m->getPointStyleAttribute()->smoothing(), 2);
    EXPECT_FALSE(m->getColorBuffer()->flatShading());
    EXPECT_TRUE(edit(m, m->getElement(), "Shading", "Flat"));
    EXPECT_TRUE(m->getColorBuffer()->flatShading());
    EXPECT_TRUE(m->isElement(m->getElement()));
    EXPECT_FALSE(m->isElement(nullptr));
    EXPECT_TRUE(m->updateAttribute(tok("TitleFont")));
    EXPECT_FALSE(m->updateAttribute(tok("HasLineColors")));
}

TEST(Scene3dMesh, FlatRedMeshFromAbove) {
    double scale = 0;
    for (bool filled : {true, false}) {
        SCOPED_TRACE(filled ? "filled" : "wireframe");
        Scene s(frame(mesh(std::string("UMesh=\"3\" VMesh=\"3\" FillColor=\"#ff0000\" LineColor=\"#ff0000\" "
                                       "PointsVisible=\"false\" LineWidth=\"0.3\" Filled=\"") +
                               (filled ? "true" : "false") + "\"",
                           9, 3, 3),
                      "BackgroundColor=\"#ffffff\" Lighting=\"None\""));
        ASSERT_NE(s.node<MMesh3d>(), nullptr);
        QImage img = s.render(filled ? "mesh_filled.png" : "mesh_wireframe.png");
        ASSERT_FALSE(img.isNull());
        if (filled) {
            // The square's red run along the row a quarter above the centre.
            scale = redScale(img, s.pixel(0, 0.25, 0), 1.0);
            EXPECT_GT(scale, 20);
        }
        ASSERT_GT(scale, 0);
        // Inside the cells, between the grid lines, and outside the square.
        for (double x : {-0.25, 0.25})
            for (double y : {-0.25, 0.25}) {
                const QRgb p = img.pixel(s.pixel(x, y, scale));
                EXPECT_EQ(isRed(p), filled) << x << " " << y << " " << std::hex << p;
            }
        EXPECT_FALSE(isRed(img.pixel(s.pixel(0.7, 0.7, scale))));
        EXPECT_FALSE(isRed(img.pixel(s.pixel(-0.7, 0, scale))));
        // On the grid lines through the centre and along the edges.
        for (auto xy : {QPointF(0, 0.25), QPointF(0.25, 0), QPointF(-0.25, 0.5), QPointF(0.5, -0.25)}) {
            int onLine = 0;
            for (int d = -2; d <= 2; ++d)
                onLine += isRed(img.pixel(s.pixel(xy.x(), xy.y(), scale) + QPoint(d, 0))) ||
                          isRed(img.pixel(s.pixel(xy.x(), xy.y(), scale) + QPoint(0, d)));
            EXPECT_GT(onLine, 0) << xy.x() << " " << xy.y();
        }
    }
}

// The flat red mesh with its blue wireframe, drawn in feedback mode with
// identity matrices (window coordinates from -1 to 1), sorted by depth,
// written as EPS and drawn by Ghostscript.
TEST(Scene3dMesh, GhostscriptDrawsTheExportedMesh) {
    const char* gs = std::getenv("KXSCENE3D_GS");
    if (!gs || !*gs) GTEST_SKIP() << "no ghostscript";
    const int S = 100;
    Scene s(frame(mesh("UMesh=\"2\" VMesh=\"2\" FillColor=\"#ff0000\" LineColor=\"#0000ff\" "
                       "LineWidth=\"0.5\" PointsVisible=\"false\"",
                       4, 2, 2, -0.6, 0.6)));
    ASSERT_NE(s.node<MMesh3d>(), nullptr);
    QGLFormat format;
    format.setProfile(QGLFormat::CompatibilityProfile);
    QGLWidget widget(format);
    widget.makeCurrent();
    QGLFramebufferObjectFormat ff;
    ff.setAttachment(QGLFramebufferObject::Depth);
    auto fbo = std::make_unique<QGLFramebufferObject>(S, S, ff);
    fbo->bind();
    glViewport(0, 0, S, S);
    VRS::SO<VRS::EngineGL> engine(new VRS::EngineGL);
    engine->prepare();
    {
        Mut::Ref<MMesh3d> m(new MMesh3d(nullptr, s.node<MMesh3d>()->getElement(), false));
        VRS::SO<VRS::SceneThing> root(new VRS::SceneThing);
        std::vector<float> buffer(100000, 0.0f);
        VRS::SO<MSynthesizerGL> synth(new MSynthesizerGL(buffer.data(), int(buffer.size())));
        root->append(synth.get());
        root->append(m->getSceneThing());
        engine->evaluate(root.get());
        const int n = synth->getRenderResult();
        ASSERT_GT(n, 0);
        const char* dir = std::getenv("KXSCENE3D_OUT_DIR");
        const std::string base = std::string(dir && *dir ? dir : ".") + "/mesh_export";
        {
            std::ofstream eps(base + ".eps");
            MEPSFeedbackVectorizer w(eps, 1440, 1440, S, S);
            w.putHeader(s.doc.get());
            ASSERT_TRUE(w.parseFeedbackBuffer(buffer.data(), buffer.data() + n, nullptr));
            w.putFooter();
        }
        QProcess p;
        p.start(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r100",
                     QString::fromStdString("-sOutputFile=" + base + ".png"), QString::fromStdString(base + ".eps")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QImage img(QString::fromStdString(base + ".png"));
        // The drawing is the page's top left inch (the page is the canvas).
        ASSERT_GE(img.width(), S);
        ASSERT_GE(img.height(), S);
        // Window (x, y) in -1..1 to the image's pixel, top row first.
        auto at = [&](double x, double y) {
            return img.pixel(int((x + 1) * S / 2), S - int((y + 1) * S / 2));
        };
        EXPECT_TRUE(isRed(at(0, 0))) << std::hex << at(0, 0);
        EXPECT_EQ(at(0.9, 0.9), qRgb(255, 255, 255));
        // The grid lines along the square's edges, in the line colour.
        auto blue = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100; };
        for (auto xy : {QPointF(-0.6, 0), QPointF(0.6, 0.3), QPointF(0, 0.6), QPointF(-0.3, -0.6)}) {
            int hits = 0;
            for (int d = -2; d <= 2; ++d) {
                const double step = 2.0 / S * d;
                hits += blue(at(xy.x() + step, xy.y())) || blue(at(xy.x(), xy.y() + step));
            }
            EXPECT_GT(hits, 0) << xy.x() << " " << xy.y();
        }
    }
    widget.makeCurrent();
    fbo.reset();
}

TEST(Scene3dMesh, PointListsReachTheNodeWhole) {
    // A colour on some points only is refused by the reader, so no node
    // ever sees a colour list shorter than the points.
    const std::string mixed = frame("<Mesh3d UMesh=\"2\" VMesh=\"1\"><P3>0 0 0 #ff0000</P3><P3>1 0 0</P3></Mesh3d>");
    const std::string xpd = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas Width=\"50\" Height=\"50\">" +
                            mixed + "</Canvas>\n";
    bool read = true;
    Scene3dTest::readXpd(xpd, &read);
    EXPECT_FALSE(read);

    // Points that are no numbers pass to the shapes unchanged; a list edited
    // to another length is not read.
    Scene s(frame("<Mesh3d UMesh=\"2\" VMesh=\"2\" FillColorType=\"Functional\">"
                  "<P3>nan 0 0</P3><P3>1 inf 0</P3><P3>0 1 0</P3><P3>1 1 0</P3></Mesh3d>"));
    auto* m = s.node<MMesh3d>();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(std::isnan(m->getFillMesh()->vertexIterator()->get(0).x));
    EXPECT_TRUE(std::isinf(m->getPointSet()->vertices()->get(1).y));
    m->getElement()->pointColors.assign(3, PlotDom::RGBA(0xFF00FF00u));
    EXPECT_TRUE(m->updateAttribute(tok("FillColorType")));
    EXPECT_EQ(m->getFillMesh()->colorIterator(), nullptr);
    m->getElement()->pointColors.resize(4, PlotDom::RGBA(0xFF00FF00u));
    EXPECT_TRUE(m->updateAttribute(tok("FillColorType")));
    ASSERT_NE(m->getFillMesh()->colorIterator(), nullptr);
    EXPECT_EQ(m->getFillMesh()->colorIterator()->get(3), VRS::Color(0, 1, 0));
}
