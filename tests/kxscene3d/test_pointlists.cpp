// Surface, line set, polygon and vector field nodes, the factory rows of
// the point-list primitives, and surfaces and polygons drawn into images.
#include "pointlist_fixture.h"

#include "scene3d/scene3d_field.h"
#include "scene3d/scene3d_lines.h"
#include "scene3d/scene3d_mesh.h"
#include "scene3d/scene3d_poly.h"
#include "scene3d/scene3d_surf.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_field3d.h"
#include "plot/plot_img.h"
#include "plot/plot_lines3d.h"
#include "plot/plot_mesh3d.h"
#include "plot/plot_poly3d.h"
#include "plot/plot_surf3d.h"

#include <cmath>

using namespace Graph3D;
using namespace PointListTest;

namespace {

// Two quads side by side from x = -0.5 to 0.5, meeting at x = 0. Each quad needs four points of
// its own, so the two on the common edge are given twice. The second triple of each point is its
// normal, straight up.
const char* const kTwoQuads =
    "<P3>-0.5 -0.5 0 0 0 1</P3><P3>0 -0.5 0 0 0 1</P3><P3>0 0.5 0 0 0 1</P3><P3>-0.5 0.5 0 0 0 1</P3>"
    "<P3>0 -0.5 0 0 0 1</P3><P3>0.5 -0.5 0 0 0 1</P3><P3>0.5 0.5 0 0 0 1</P3><P3>0 0.5 0 0 0 1</P3>";

// Lists the masks in scene order and leaves out elements without one, so the callers can compare
// the order of the masked parts without counting markers, materials and the like.
std::vector<uint32_t> masks(VRS::SceneThing* st) {
    std::vector<uint32_t> m;
    for (std::size_t i = 0; i < st->size(); ++i)
        if (st->mask(st->element(i))) m.push_back(st->mask(st->element(i)));
    return m;
}

double length(const PlotDom::P3& a, const PlotDom::P3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Lights the scene from above, slightly from the side (no highlight).
void lightFromAbove(Scene& s) {
    // The light is put in front so that it comes before everything it has to light. The direction
    // has length 1 and is tilted 30 degrees from straight down, so a surface facing up gets cos
    // 30, about 0.87, of the full light.
    s.cs()->getSceneThing()->prepend(new VRS::DistantLight(VRS::Vector(0.5, 0, -0.866), VRS::Color(1), 1, 0));
}

// Takes the Sphere row out of the factory while it lives.
struct NoSpheres {
    NoSpheres() {
        // Walks the table by reference, because the address of the entry is kept and written
        // through. The table must contain a Sphere row, since row is used without a check
        // afterwards.
        for (MPrimitiveType& t : MImg3d::primitiveTypes())
            if (t.tagId == PlotDom::id_Sphere) row = &t;
        saved = row->create;
        row->create = nullptr;
    }
    // The table is shared by all frames, so the entry has to be put back or later tests in the
    // same run would get no spheres.
    ~NoSpheres() { row->create = saved; }
    MPrimitiveType* row = nullptr;
    MPrimitiveType::Create saved;
};

}  // namespace

TEST(Scene3dFactory, PointListRowsMakeNodesInDocumentOrder) {
    // Declared before the scene, so the row is already empty when the frame is built and is
    // restored after the scene has gone.
    NoSpheres noSpheres;
    Scene s(frame("<Surf3d Type=\"Triangles\"><P3>0 0 0</P3><P3>1 0 0</P3><P3>0 1 0</P3></Surf3d>"
                  "<Sphere Center=\"0 0 0\"/>"
                  "<Mesh3d UMesh=\"2\" VMesh=\"1\"><P3>0 0 0</P3><P3>1 0 0</P3></Mesh3d>"
                  "<Lines3d Type=\"Lines\"><P3>0 0 0</P3><P3>1 0 0</P3></Lines3d>"
                  "<Poly3d><P3>0 0 0</P3></Poly3d>"
                  "<Field3d><P3>0 0 1</P3></Field3d>"));
    MImg3d* f = s.img();
    ASSERT_NE(f, nullptr);
    // Six elements give five nodes. The sphere, which comes second, has no creator and is skipped
    // without leaving a gap, so the mesh gets index 1.
    ASSERT_EQ(f->getChildNodes().size(), 5u);
    auto* surf = s.node<MSurf3d>(0);
    auto* mesh = s.node<MMesh3d>(1);
    ASSERT_TRUE(surf && mesh);
    EXPECT_NE(s.node<MLines3d>(2), nullptr);
    EXPECT_NE(s.node<MPoly3d>(3), nullptr);
    auto* field = s.node<MField3d>(4);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(surf->getUseCache());
    EXPECT_FALSE(field->getUseCache());
    EXPECT_NE(dynamic_cast<MField3d::MField3dThing*>(field->getSceneThing()), nullptr);
    EXPECT_EQ(f->getSceneThing()->element(1), mesh->getSceneThing());
    // Each node's marker names its element.
    EXPECT_EQ(VRS::MarkerRegistry::lookup(mesh->getElementMarker()->token(), VRS::MarkerRegistry::Element),
              static_cast<const MDom::Element*>(mesh->getElement()));
    EXPECT_NE(surf->getElementMarker()->token(), mesh->getElementMarker()->token());

    // Removing the mesh element removes exactly its node.
    Mut::Ref<MINode> keepSurf(surf);
    EXPECT_TRUE(f->removeElement(f->getElement(), mesh->getElement()));
    ASSERT_EQ(f->getChildNodes().size(), 4u);
    EXPECT_EQ(f->getChildNodes()[0].get(), surf);
    // The line set moves up from index 2 to 1 once the mesh is gone.
    EXPECT_EQ(s.node<MLines3d>(1) != nullptr, true);
    EXPECT_EQ(f->getSceneThing()->size(), 4u);
}

TEST(Scene3dSurface, TypesMasksAndNormals) {
    Scene s(frame(std::string("<Surf3d Type=\"Quads\" MeshVisible=\"true\" LineColor=\"#00ff00\">") + kTwoQuads +
                  "</Surf3d>"));
    auto* q = s.node<MSurf3d>(0);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q->getFillSet(), nullptr);
    EXPECT_EQ(q->getFillSet()->primitiveType(), 8);
    EXPECT_EQ(q->getMeshSet()->primitiveType(), 8);
    EXPECT_EQ(q->getFillSet()->vertices()->size(), 8u);
    EXPECT_EQ(q->getPointSet()->vertices()->size(), 8u);
    // The second triples are the normals of both polygon sets.
    ASSERT_NE(q->getMeshSet()->normals(), nullptr);
    EXPECT_EQ(q->getFillSet()->normals()->get(3), VRS::Vector(0, 0, 1));
    EXPECT_EQ(q->getMeshSet()->normals()->get(7), VRS::Vector(0, 0, 1));
    VRS::SceneThing* st = q->getSceneThing();
    // The marker stands in front of the shapes in the scene thing, so it is met before what it
    // marks.
    EXPECT_EQ(st->element(0), q->getElementMarker());
    EXPECT_TRUE(st->contains(q->getLightModel()));
    EXPECT_EQ(q->getLightModel()->operations(), 41);
    // All three parts are in the scene thing from the start, the points included although they are
    // not shown. What is drawn is decided by the filter alone.
    EXPECT_EQ(masks(st), (std::vector<uint32_t>{MPrimitive::FILLED_MASK, MPrimitive::LINES_MASK,
                                               MPrimitive::POINTS_MASK}));
    // The filter is the sum of a constant 1 and one bit for each visible part. Here the mesh lines
    // and the fill are on and the points are off.
    EXPECT_EQ(st->filter(), 1 + MPrimitive::LINES_MASK + MPrimitive::FILLED_MASK);
    EXPECT_TRUE(edit(q, q->getElement(), "MeshVisible", "false"));
    EXPECT_EQ(st->filter(), 1 + MPrimitive::FILLED_MASK);
    // The attribute is answered as handled but changes nothing for a surface: the filter stays as
    // it was.
    EXPECT_TRUE(q->updateAttribute(tok("ULinesVisible")));
    EXPECT_EQ(st->filter(), 1 + MPrimitive::FILLED_MASK);
    // Flat lines take the material colour, with no colours per vertex.
    EXPECT_EQ(q->getMeshSet()->colors(), nullptr);
    EXPECT_EQ(q->getPointSet()->colors(), nullptr);
    EXPECT_EQ(q->getLineMaterial()->diffuse(), VRS::Color(0, 1, 0));
    // A change of type would need other shapes, and the node does not make it in place; false
    // hands the change back to the caller.
    EXPECT_FALSE(q->updateAttribute(tok("Type")));

    // Lines, the element's default, is no surface type: nothing at all.
    Mut::Ref<MDom::Element> lines(s.doc->createElement(tok("Surf3d")));
    auto* e = static_cast<PlotDom::Surf3d*>(lines.get());
    e->type = tok("Lines");
    // Lines and points are both asked for, and there are enough points for a triangle, so the
    // empty result can be put down to the type alone.
    e->meshVisible = e->pointsVisible = true;
    e->points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Mut::Ref<MSurf3d> none(new MSurf3d(nullptr, e, true));
    EXPECT_FALSE(none->getShapeValid());
    EXPECT_EQ(none->getFillSet(), nullptr);
    EXPECT_EQ(none->getSceneThing()->size(), 0u);
    // Even without any shapes the update has to be accepted, and the filter keeps its constant 1
    // although the mesh is marked visible.
    EXPECT_TRUE(none->updateAttribute(tok("MeshVisible")));
    EXPECT_EQ(none->getSceneThing()->filter(), 1u);
}

TEST(Scene3dSurface, ColourTypes) {
    Scene s(frame("<Surf3d Type=\"Triangles\" FillColorType=\"Functional\" LineColorType=\"Functional\">"
                  "<P3>0 0 0 #ff0000 #0000ff</P3><P3>1 0 0 #ff0000 #0000ff</P3><P3>0 1 0 #ff0000 #0000ff80</P3>"
                  "</Surf3d>"));
    auto* q = s.node<MSurf3d>();
    ASSERT_NE(q, nullptr);
    // Without second triples both sets take the normals of the faces.
    ASSERT_NE(q->getFillSet()->normals(), nullptr);
    // The triangle runs from the origin along x and then along y. The cross product of (1, 0, 0)
    // and (0, 1, 0) is (0, 0, 1), and each corner gets it.
    EXPECT_EQ(q->getFillSet()->normals()->get(2), VRS::Vector(0, 0, 1));
    EXPECT_EQ(q->getMeshSet()->normals(), q->getFillSet()->normals());
    // Two lists: the first colours lines and points, the second the fill.
    ASSERT_NE(q->getMeshSet()->colors(), nullptr);
    EXPECT_EQ(q->getMeshSet()->colors()->get(0), VRS::Color(1, 0, 0));
    EXPECT_EQ(q->getPointSet()->colors()->get(1), VRS::Color(1, 0, 0));
    EXPECT_EQ(q->getFillSet()->colors()->get(0), VRS::Color(0, 0, 1));
    // One vertex is enough: just the third fill colour has an alpha below full, 0x80, yet the
    // whole fill has to be drawn as transparent.
    EXPECT_TRUE(q->getTransparentStyle()->transparent);
    // Rainbow along x across the viewing box.
    q->getElement()->fillColorType = tok("Rainbow");
    q->getElement()->fillColorDirectionX = 1;
    q->getElement()->fillColorDirectionZ = 0;
    EXPECT_TRUE(q->updateAttribute(tok_ViewingBox));
    VRS::Iterator<VRS::Color>* fill = q->getFillSet()->colors();
    ASSERT_NE(fill, nullptr);
    // The points have x = 0, 1 and 0. The first and third therefore share a colour along x and the
    // second has another.
    EXPECT_NE(fill->get(0), fill->get(1));
    EXPECT_EQ(fill->get(0), fill->get(2));
    // The blended colours no longer come from the list with its half transparent entry, so the
    // style has to go back to opaque.
    EXPECT_FALSE(q->getTransparentStyle()->transparent);
}

TEST(Scene3dLines, TypesPointsAndColours) {
    const char* const square = "<P3>0 0 0</P3><P3>1 0 0</P3><P3>1 1 0</P3><P3>0 1 0</P3>";
    struct {
        const char* type;
        int code;
    } cases[] = {{"LineLoop", 4}, {"LineStrip", 3}, {"Lines", 2}};
    for (auto& c : cases) {
        Scene s(frame(std::string("<Lines3d Type=\"") + c.type + "\">" + square + "</Lines3d>"));
        auto* l = s.node<MLines3d>();
        ASSERT_NE(l, nullptr) << c.type;
        ASSERT_NE(l->getLineSet(), nullptr);
        EXPECT_EQ(l->getLineSet()->primitiveType(), c.code) << c.type;
        EXPECT_EQ(l->getLineSet()->vertices()->size(), 4u);
        // Points hidden by default: the lines carry no mask and always show.
        VRS::SceneThing* st = l->getSceneThing();
        EXPECT_EQ(st->filter(), 1u);
        EXPECT_EQ(masks(st), std::vector<uint32_t>{MPrimitive::POINTS_MASK});
        // The caches follow the order of the parts: the first holds the lines and passes without a
        // mask, the second holds the points and is stopped while the filter lacks their bit.
        EXPECT_TRUE(st->passes(st->contentOf<VRS::Cache>().at(0)));
        EXPECT_FALSE(st->passes(st->contentOf<VRS::Cache>().at(1)));
        EXPECT_TRUE(edit(l, l->getElement(), "PointsVisible", "true"));
        EXPECT_EQ(st->filter(), 1 + MPrimitive::POINTS_MASK);
    }

    Scene s(frame(std::string("<Lines3d Type=\"LineStrip\" LineColor=\"#ff0000\" LineColor2=\"#0000ff\">") + square +
                  "</Lines3d>"));
    auto* l = s.node<MLines3d>();
    ASSERT_NE(l, nullptr);
    // Flat: a colour change reaches the material only.
    EXPECT_TRUE(edit(l, l->getElement(), "LineColor", "#00ff00"));
    EXPECT_EQ(l->getLineMaterial()->diffuse(), VRS::Color(0, 1, 0));
    EXPECT_EQ(l->getLineSet()->colors(), nullptr);
    // Rainbow along x; a colour change blends again.
    l->getElement()->lineColorDirectionX = 1;
    l->getElement()->lineColorDirectionZ = 0;
    EXPECT_TRUE(edit(l, l->getElement(), "LineColorType", "Rainbow"));
    ASSERT_NE(l->getLineSet()->colors(), nullptr);
    // Kept as a copy of the colour, because the next edit changes what the line set's colour list
    // returns.
    const VRS::Color before = l->getLineSet()->colors()->get(0);
    EXPECT_NE(l->getLineSet()->colors()->get(1), before);
    EXPECT_TRUE(edit(l, l->getElement(), "LineColor2", "#ffff00"));
    EXPECT_NE(l->getLineSet()->colors()->get(0), before);
    // The points are coloured like the lines they sit on, so both lists have to change together.
    EXPECT_EQ(l->getPointSet()->colors()->get(0), l->getLineSet()->colors()->get(0));
    EXPECT_FALSE(l->getLineMaterial()->isTransparent());
    EXPECT_FALSE(l->updateAttribute(tok("Type")));
}

TEST(Scene3dPolygon, FillOutlineAndTransparency) {
    // The polygons cover four cases: a triangle with an outline, a polygon of four points, and two
    // fills whose alpha lies on either side of the limit for transparency.
    Scene s(frame("<Poly3d LinesVisible=\"true\"><P3>0 0 0</P3><P3>1 0 0</P3><P3>0 1 0</P3></Poly3d>"
                  "<Poly3d LinesVisible=\"true\" PointsVisible=\"true\">"
                  "<P3>0 0 0</P3><P3>1 0 0</P3><P3>1 1 0</P3><P3>0 1 0</P3></Poly3d>"
                  "<Poly3d FillColor=\"#ff0000fc\"><P3>0 0 0</P3><P3>1 0 0</P3><P3>0 1 0</P3></Poly3d>"
                  "<Poly3d FillColor=\"#ff0000fd\"><P3>0 0 0</P3><P3>1 0 0</P3><P3>0 1 0</P3></Poly3d>"));
    auto* tri = s.node<MPoly3d>(0);
    ASSERT_NE(tri, nullptr);
    ASSERT_NE(tri->getFillSet(), nullptr);
    EXPECT_EQ(tri->getFillSet()->primitiveType(), 5);
    EXPECT_EQ(tri->getLineSet()->primitiveType(), 3);  // open: two segments
    VRS::SceneThing* st = tri->getSceneThing();
    EXPECT_EQ(st->filter(), 1 + MPrimitive::LINES_MASK + MPrimitive::FILLED_MASK);
    // Closing the outline changes the kind of line set, 3 to 4, the same codes as for LineStrip
    // and LineLoop. Size and last element are noted first to show that the new set takes the place
    // of the old one and nothing is appended behind it.
    const std::size_t size = st->size();
    VRS::SceneNode* last = st->element(size - 1);
    EXPECT_TRUE(edit(tri, tri->getElement(), "Closed", "true"));
    EXPECT_EQ(tri->getLineSet()->primitiveType(), 4);
    EXPECT_EQ(st->size(), size);
    EXPECT_EQ(st->element(size - 1), last);

    auto* quad = s.node<MPoly3d>(1);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->getFillSet(), nullptr);  // never filled
    // The polygon of four points has no entry with the fill mask, just lines and points.
    EXPECT_EQ(masks(quad->getSceneThing()),
              (std::vector<uint32_t>{MPrimitive::LINES_MASK, MPrimitive::POINTS_MASK}));

    // The last two digits of the colour are its alpha. 0xfc is 252 / 255, about 0.988, and counts
    // as transparent; 0xfd is 253 / 255, about 0.992, and counts as opaque.
    EXPECT_TRUE(s.node<MPoly3d>(2)->getTransparentStyle()->transparent);
    EXPECT_FALSE(s.node<MPoly3d>(3)->getTransparentStyle()->transparent);
    EXPECT_FALSE(tri->updateAttribute(tok("HasLineColors")));
}

TEST(Scene3dField, ArrowLengthsAndGrid) {
    // The vectors have the lengths 3, 1, 0 and 1.5. The longest, 3, is the measure for the two
    // scaled modes.
    const char* const vectors = "<P3>3 0 0</P3><P3>0 1 0</P3><P3>0 0 0</P3><P3>0 0 1.5</P3>";
    // The longest arrow gets 0.8 of the diagonal of a grid cell: the steps 1, 2 and 5 give the
    // square root of 30, so about 4.38.
    const double cell = 0.8 * std::sqrt(1 + 4 + 25.0);
    struct {
        const char* mode;
        // Fixed gives 0.8 to any vector but the zero one. Proportional scales by length / 3, so 1
        // gives a third and 1.5 a half. Logarithmic uses log(1 + length / 3) / log 2: the length 3
        // gives 1, the length 1 about 0.415 and 1.5 about 0.585.
        double lengths[4];
    } cases[] = {
        {"Fixed", {0.8, 0.8, 0, 0.8}},
        {"Proportional", {cell, cell / 3, 0, cell / 2}},
        {"Logarithmic", {cell, cell * std::log(4 / 3.0) / std::log(2.0), 0, cell * std::log(1.5) / std::log(2.0)}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Scene s(frame(std::string("<Field3d Anchor=\"1 1 1\" Delta=\"1 2 5\" XMesh=\"2\" YMesh=\"2\" ZMesh=\"2\" "
                                  "ArrowLength=\"") +
                      c.mode + "\">" + vectors + "</Field3d>"));
        auto* f = s.node<MField3d>();
        ASSERT_NE(f, nullptr);
        const auto& seg = f->getSegmentPoints();
        // The grid has room for eight arrows but there are four vectors, and arrows are made for
        // the vectors present. Arrow i runs from point 2i to point 2i + 1.
        ASSERT_EQ(seg.size(), 8u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(length(seg[2 * i], seg[2 * i + 1]), c.lengths[i], 1e-12) << i;
        // Centred on the grid points (1, 1, 1), (2, 1, 1), (1, 3, 1), (2, 3, 1).
        const double grid[4][3] = {{1, 1, 1}, {2, 1, 1}, {1, 3, 1}, {2, 3, 1}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ((seg[2 * i].x + seg[2 * i + 1].x) / 2, grid[i][0]) << i;
            EXPECT_DOUBLE_EQ((seg[2 * i].y + seg[2 * i + 1].y) / 2, grid[i][1]) << i;
            EXPECT_DOUBLE_EQ((seg[2 * i].z + seg[2 * i + 1].z) / 2, grid[i][2]) << i;
        }
        // The zero vector is a degenerate arrow on its grid point.
        EXPECT_DOUBLE_EQ(seg[4].y, 3);
        EXPECT_DOUBLE_EQ(seg[5].y, 3);
        // Arrows unmasked, one set of separate segments over the arrows'
        // ends; one head point each behind the points mask.
        VRS::SceneThing* st = f->getSceneThing();
        ASSERT_EQ(st->contentOf<VRS::LineSet>().size(), 1u);
        VRS::LineSet* arrows = f->getArrows();
        EXPECT_EQ(st->contentOf<VRS::LineSet>()[0], arrows);
        EXPECT_EQ(arrows->primitiveType(), 2);
        ASSERT_EQ(arrows->vertices()->size(), 8u);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(arrows->vertices()->get(k).y, seg[k].y) << k;
        EXPECT_EQ(masks(st), std::vector<uint32_t>{MPrimitive::POINTS_MASK});
        // The head of an arrow is the second of its two points, so the first head is segment point
        // 1.
        EXPECT_EQ(f->getPointSet()->vertices()->get(0).x, seg[1].x);
        // Unlike the line set, the field shows its points without being asked, as the element here
        // sets nothing about them.
        EXPECT_EQ(st->filter(), 1 + MPrimitive::POINTS_MASK);
        EXPECT_TRUE(edit(f, f->getElement(), "PointsVisible", "false"));
        EXPECT_EQ(st->filter(), 1u);
    }
}

TEST(Scene3dField, GridOrderAndColours) {
    std::string eight;
    // All vectors are equal, so any difference in colour has to come from the position on the
    // grid.
    for (int i = 0; i < 8; ++i) eight += "<P3>1 0 0</P3>";
    Scene s(frame("<Field3d Anchor=\"0 0 0\" Delta=\"1 1 1\" XMesh=\"2\" YMesh=\"2\" ZMesh=\"2\" "
                  "LineColorType=\"Dichromatic\" LineColor=\"#ff0000\" LineColor2=\"#0000ff\">" +
                  eight + "</Field3d>"));
    auto* f = s.node<MField3d>();
    ASSERT_NE(f, nullptr);
    const auto& seg = f->getSegmentPoints();
    ASSERT_EQ(seg.size(), 16u);
    // Arrow 5 sits on the grid point (1, 0, 1).
    EXPECT_DOUBLE_EQ((seg[10].x + seg[11].x) / 2, 1);
    EXPECT_DOUBLE_EQ((seg[10].y + seg[11].y) / 2, 0);
    EXPECT_DOUBLE_EQ((seg[10].z + seg[11].z) / 2, 1);
    // Coloured by grid position along z across the viewing box, known once
    // the coordinate system is built: arrows 0 and 4 differ, 0 and 1 not.
    // Both ends of arrow i are vertices 2i and 2i + 1 of the arrows.
    ASSERT_NE(f->getArrows(), nullptr);
    ASSERT_NE(f->getArrows()->colors(), nullptr);
    ASSERT_EQ(f->getArrows()->colors()->size(), 16u);
    auto colour = [&](int i) { return f->getArrows()->colors()->get(2 * i); };
    EXPECT_EQ(colour(0), colour(1));
    EXPECT_NE(colour(0), colour(4));
    // Vertex 9 is 2 * 4 + 1, the other end of arrow 4: an arrow has one colour along its whole
    // length.
    EXPECT_EQ(f->getArrows()->colors()->get(9), colour(4));
    EXPECT_EQ(f->getPointSet()->colors()->size(), 8u);
    // The colours are copied out because the next edits change or drop the list that the lambda
    // reads from.
    std::vector<VRS::Color> dichromatic;
    for (int i = 0; i < 8; ++i) dichromatic.push_back(colour(i));
    // Functional blends like Dichromatic.
    EXPECT_TRUE(edit(f, f->getElement(), "LineColorType", "Functional"));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(colour(i), dichromatic[i]) << i;
    // Flat: no colours per vertex, and a colour change touches the material only.
    EXPECT_TRUE(edit(f, f->getElement(), "LineColorType", "Flat"));
    EXPECT_EQ(f->getArrows()->colors(), nullptr);
    // Noted to show that a flat colour change keeps the same line set and does not build a new
    // one.
    VRS::SceneNode* first = f->getArrows();
    EXPECT_TRUE(edit(f, f->getElement(), "LineColor", "#00ff00"));
    EXPECT_EQ(f->getLineMaterial()->diffuse(), VRS::Color(0, 1, 0));
    EXPECT_EQ(f->getArrows(), first);
    EXPECT_FALSE(f->updateAttribute(tok("Delta")));
    // Flat colours do not depend on the viewing box.
    EXPECT_FALSE(f->updateAttribute(tok_ViewingBox));
}

// Three arrows in a row, seen from above: three separate strokes, coloured
// from red to blue along x.
TEST(Scene3dPictures, FieldArrowsAreSeparateStrokes) {
    // The arrows are centred at x = -0.8, 0 and 0.8 and all point along x, so one row of pixels
    // can cross all three. The points are hidden, as their heads would add colour of their own.
    Scene s(frame("<Field3d Anchor=\"-0.8 0.5 0\" Delta=\"0.8 0.8 1\" XMesh=\"3\" YMesh=\"1\" "
                  "ZMesh=\"1\" LineWidth=\"0.8\" PointsVisible=\"false\" LineColorType=\"Dichromatic\" "
                  "LineColor=\"#ff0000\" LineColor2=\"#0000ff\" LineColorDirectionX=\"1\" "
                  "LineColorDirectionZ=\"0\"><P3>1 0 0</P3><P3>2 0 0</P3><P3>0.5 0 0</P3></Field3d>",
                  "BackgroundColor=\"#ffffff\""));
    ASSERT_NE(s.node<MField3d>(), nullptr);
    lightFromAbove(s);
    QImage img = s.render("field_arrows.png");
    ASSERT_FALSE(img.isNull());
    // The blend from red to blue holds no green, so a stroke has red or blue well above green.
    // White and grey have equal parts and give 0.
    auto coloured = [](QRgb p) { return std::max(qRed(p), qBlue(p)) - qGreen(p) > 60; };
    // The row that crosses the arrows most.
    int best = -1, most = 0;
    for (int y = 0; y < img.height(); ++y) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            n += coloured(img.pixel(x, y));
        // The exact row of the arrows is not known beforehand, so the fullest one is searched. Of
        // equal rows the first is kept, and best stays at -1 when nothing was drawn.
        if (n > most) {
            most = n;
            best = y;
        }
    }
    ASSERT_GE(best, 0);
    std::vector<std::pair<int, int>> runs;  // first and last x of each stroke
    for (int x = 0; x < img.width(); ++x)
        if (coloured(img.pixel(x, best))) {
            // A pixel next to the last one extends the stroke; any gap starts another. Coloured
            // pixels at 3, 4, 5 and 9 would give the strokes 3 to 5 and 9 to 9.
            if (runs.empty() || runs.back().second < x - 1)
                runs.emplace_back(x, x);
            else
                runs.back().second = x;
        }
    ASSERT_EQ(runs.size(), 3u) << "row " << best;
    // Samples the centre of a stroke, away from the edge pixels that are mixed with the
    // background.
    auto middle = [&](int i) { return img.pixel((runs[i].first + runs[i].second) / 2, best); };
    EXPECT_GT(qRed(middle(0)), qBlue(middle(0))) << std::hex << middle(0);
    EXPECT_GT(qBlue(middle(2)), qRed(middle(2))) << std::hex << middle(2);
    EXPECT_GT(qRed(middle(0)), qRed(middle(1))) << std::hex << middle(1);
    EXPECT_GT(qBlue(middle(1)), qBlue(middle(0))) << std::hex << middle(1);
}

TEST(Scene3dPictures, LitSurfaceFromAbove) {
    Scene s(frame(std::string("<Surf3d Type=\"Quads\" MeshVisible=\"true\" FillColor=\"#ff0000\" "
                              "LineColor=\"#0000ff\" LineWidth=\"0.3\">") +
                      kTwoQuads + "</Surf3d>",
                  "BackgroundColor=\"#ffffff\""));
    ASSERT_NE(s.node<MSurf3d>(), nullptr);
    lightFromAbove(s);
    QImage img = s.render("surface_quads.png");
    ASSERT_FALSE(img.isNull());
    // Lit at 30 degrees: red at 0.87; the quads one unit high, less their outlines.
    const double scale = redScale(img, s.pixel(0, 0, 0) + QPoint(-4, 0), 1.0, true);
    ASSERT_GT(scale, 15);
    // The middles of the two quads, clear of every outline. The expected red is 0.866 * 255, about
    // 221.
    for (double x : {-0.25, 0.25}) {
        const QRgb p = img.pixel(s.pixel(x, 0, scale));
        EXPECT_NEAR(qRed(p), 221, 25) << x;
        EXPECT_LT(qGreen(p) + qBlue(p), 30) << x;
    }
    EXPECT_EQ(img.pixel(s.pixel(0.8, 0, scale)), qRgb(255, 255, 255));
    // The outline between the quads and along the outer edges.
    auto blue = [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 100; };
    for (auto xy : {QPointF(0, 0), QPointF(-0.5, 0), QPointF(0.5, 0.2)}) {
        int hits = 0;
        // An outline is thin and its place is rounded to pixels, so two pixels to either side are
        // tried as well. The edges tested run vertically, which is why the search goes sideways.
        for (int d = -2; d <= 2; ++d) hits += blue(img.pixel(s.pixel(xy.x(), xy.y(), scale) + QPoint(d, 0)));
        EXPECT_GT(hits, 0) << xy.x() << " " << xy.y();
    }
}

TEST(Scene3dPictures, PolygonFillAndItsAlphaMix) {
    // Lives outside the loop because it is measured once, on the opaque polygon, and used again
    // for the half transparent one. The opaque fill therefore has to come first in the list.
    double scale = 0;
    for (const char* fill : {"#ff0000", "#ff000080"}) {
        SCOPED_TRACE(fill);
        Scene s(frame(std::string("<Poly3d FillColor=\"") + fill +
                          "\"><P3>-0.5 -0.5 0 0 0 1</P3><P3>0.5 -0.5 0 0 0 1</P3><P3>0 0.5 0 0 0 1</P3></Poly3d>",
                      "BackgroundColor=\"#ffffff\""));
        ASSERT_NE(s.node<MPoly3d>(), nullptr);
        lightFromAbove(s);
        QImage img = s.render(scale ? "polygon_half.png" : "polygon.png");
        ASSERT_FALSE(img.isNull());
        // The triangle is one unit wide at y = -0.5 and ends in a point at y = 0.5, so halfway up
        // its width is 0.5.
        if (!scale) scale = redScale(img, s.pixel(0, 0, 0), 0.5);  // half a unit wide at y = 0
        ASSERT_GT(scale, 8);
        // The mean of the corner heights: (-0.5 - 0.5 + 0.5) / 3 = -1/6.
        const QRgb p = img.pixel(s.pixel(0, -1.0 / 6, scale));  // the centroid
        // The opaque colour has seven characters, so index 7 is its closing zero; in the longer
        // one it is the first digit of the alpha.
        if (fill[7]) {
            // Half of 0.87 red over white.
            EXPECT_NEAR(qRed(p), 238, 20) << std::hex << p;
            EXPECT_NEAR(qGreen(p), 127, 20) << std::hex << p;
            EXPECT_NEAR(qBlue(p), 127, 20) << std::hex << p;
        } else {
            EXPECT_NEAR(qRed(p), 221, 25) << std::hex << p;
            EXPECT_LT(qGreen(p) + qBlue(p), 30) << std::hex << p;
        }
        // At y = 0.4 the triangle reaches just 0.05 to either side, so x = 0.4 has to show the
        // plain background.
        EXPECT_EQ(img.pixel(s.pixel(0.4, 0.4, scale)), qRgb(255, 255, 255));
    }
}
