// Mesh nodes: the grid with its submesh points, the parameter lines and
// points, visibility through the filter word, the colour types, and the
// mesh drawn into an image.
#include "pointlist_fixture.h"

#include "scene3d/scene3d_mesh.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_mesh3d.h"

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

std::vector<std::size_t> stripSizes(VRS::Composite* c) {
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; c && i < c->size(); ++i)
        sizes.push_back(static_cast<VRS::LineSet*>(c->element(i))->vertices()->size());
    return sizes;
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
            EXPECT_DOUBLE_EQ(static_cast<VRS::LineSet*>(m->getVLines()->element(i))->vertices()->get(0).x,
                             c.firstVx[i]);
        EXPECT_EQ(m->getPointSet()->vertices()->size(), std::size_t(c.count));
        // Marker first, every shape in a cache tagged with its mask.
        VRS::SceneThing* st = m->getSceneThing();
        EXPECT_EQ(st->element(0), m->getElementMarker());
        auto caches = st->contentOf<VRS::Cache>();
        ASSERT_EQ(caches.size(), c.filled ? 4u : 3u);
        std::size_t k = 0;
        if (c.filled) {
            EXPECT_EQ(caches[k]->content(), m->getFillMesh());
            EXPECT_EQ(st->mask(caches[k++]), MPrimitive::FILLED_MASK);
        }
        EXPECT_EQ(caches[k]->content(), m->getULines());
        EXPECT_EQ(st->mask(caches[k++]), MPrimitive::U_LINES_MASK);
        EXPECT_EQ(caches[k]->content(), m->getVLines());
        EXPECT_EQ(st->mask(caches[k++]), MPrimitive::V_LINES_MASK);
        EXPECT_EQ(caches[k]->content(), m->getPointSet());
        EXPECT_EQ(st->mask(caches[k]), MPrimitive::POINTS_MASK);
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
                      "BackgroundColor=\"#ffffff\""));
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
