// Point set, sphere, ellipsoid, box, circle, plane and cone nodes: their
// shapes, transforms and filter words read back, and small scenes drawn
// orthographically from +z into an off-screen canvas.
#include "canvas_fixture.h"
#include "scene3d_fixture.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_box.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_circle3d.h"
#include "scene3d/scene3d_cone.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_object.h"
#include "scene3d/scene3d_plane.h"
#include "scene3d/scene3d_pts3d.h"
#include "scene3d/scene3d_sphere.h"
#include "scene3d/scene3d_util.h"
#include "scene3d/scene3d_view.h"

#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"
#include "plot/plot_tokens.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Graph3D;
using PlotDom::getToken;

namespace {

// The word must name one of PlotDom's tokens. Element fields such as shading, pointStyle and
// lineStyle hold the resulting token, so the tests assign it to them directly.
Mut::Token tok(const char* word) {
    return getToken(PlotDom::getTokenId(word));
}

// A free element of a document that outlives it.
template <class T>
struct Free {
    // The element is created through doc, so doc has to be initialised first. T and id must agree,
    // because both accessors use an unchecked static_cast; a mismatched pair would compile and
    // then read the wrong layout.
    explicit Free(int id) : doc(new PlotDom::PlotDocument), e(doc->createElement(getToken(id))) {}
    T* operator->() const { return static_cast<T*>(e.get()); }
    T* get() const { return static_cast<T*>(e.get()); }
    // Members are initialised in declaration order and destroyed in reverse. Keeping doc above e
    // gives createElement a live document and releases the element before its document.
    Mut::Ref<PlotDom::PlotDocument> doc;
    Mut::Ref<MDom::Element> e;
};

using Scene3dTest::ImageWidget;

// The node's scene thing drawn with identity matrices: orthographic, seen
// from +z, the square [-1, 1]^2 filling the picture.
QImage render(MINode* node, const char* png, int size = 64) {
    // Each call builds a fresh widget and root but hangs the node's own scene thing under it. A
    // test can therefore render, change the element, call updateAttribute and render the same node
    // again.
    ImageWidget w;
    auto* root = new VRS::SceneThing;
    root->append(node->getSceneThing());
    w.canvas()->append(static_cast<VRS::SceneNode*>(root));
    QImage img = w.renderPixmap(size, size).toImage();
    // The picture is written out just for looking at when KXSCENE3D_PNG_DIR is set. The result of
    // save() is ignored, so a missing directory does not make a test fail.
    if (const char* dir = getenv("KXSCENE3D_PNG_DIR")) img.save(QString(dir) + "/" + png);
    return img;
}

// The limits leave room for shading: a red dimmed to 151 still counts. White and grey do not,
// since their green and blue are as high as their red.
bool isRed(QRgb p) { return qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80; }

// Fraction of red pixels in a rectangle of the picture (y downwards).
double redShare(const QImage& img, int x0, int y0, int x1, int y1) {
    // The rectangle is half open: x1 and y1 are excluded, so 18, 18, 46, 46 covers 28 x 28 = 784
    // pixels. It is not clipped, so callers must stay inside the picture. An empty rectangle gives
    // 0 instead of dividing by zero.
    int red = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) red += isRed(img.pixel(x, y));
    return all ? double(red) / all : 0;
}

Mut::Ref<PlotDom::PlotDocument> load(const std::string& content, const std::string& viewBox = "") {
    // viewBox is placed beside the objects, as children of the coordinate system. Left empty, the
    // document carries no view box of its own.
    const std::string xpd = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas Width=\"50\" Height=\"50\">"
                            "<Scene3d><CoordinateSystem3d>" +
                            viewBox + content + "</CoordinateSystem3d></Scene3d></Canvas>\n";
    return Scene3dTest::loadXpd(xpd);
}

// A document on a 96 dpi off-screen canvas; frame() is the first object's
// first frame.
struct Scene {
    // sc is built from w.canvas() and doc, so both must be declared above it. Destruction then
    // runs the other way: the scene canvas goes first, while the widget and the document it was
    // given still exist.
    explicit Scene(const std::string& objects, const std::string& viewBox = "")
        : doc(load(objects, viewBox)), sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr)) {}
    MCoordinateSystem3d* cs() const {
        return sc->getScenes().empty() ? nullptr : sc->getScenes()[0]->getView()->getFirstCoordinateSystem();
    }
    // The index counts the coordinate system's child nodes. A child that is not an object, or an
    // object without frames, gives null, and primitive() passes that null on.
    MImg3d* frame(std::size_t object = 0) const {
        auto* o = cs() ? dynamic_cast<MObject3d*>(cs()->getChildNodes().at(object).get()) : nullptr;
        return o && !o->getFrames().empty() ? o->getFrames()[0].get() : nullptr;
    }
    // A missing index and a node of another class both give null. The tests therefore assert on
    // the result before using it, which also checks that the element was turned into the expected
    // node class.
    template <class T>
    T* primitive(std::size_t i = 0, std::size_t object = 0) const {
        MImg3d* f = frame(object);
        return f && i < f->getChildNodes().size() ? dynamic_cast<T*>(f->getChildNodes()[i].get()) : nullptr;
    }
    Mut::Ref<PlotDom::PlotDocument> doc;
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc;
};

// One object with one frame is the shape that frame() and primitive() look into, so the
// primitives' order in the string is their index in primitive<T>(i).
std::string object(const std::string& primitives) {
    return "<Obj3d Type=\"Surface\"><Img3d>" + primitives + "</Img3d></Obj3d>";
}

// Finds the first element whose mask equals the given one and returns it as T. With cached set,
// the mask sits on a VRS::Cache and the shape is its content. The search ends at the first
// matching mask: if that element has another type the result is null, even if a later one would
// fit.
template <class T>
T* maskedIn(VRS::SceneThing* t, uint32_t mask, bool cached) {
    for (std::size_t i = 0; i < t->size(); ++i) {
        VRS::SceneNode* n = t->element(i);
        if (t->mask(n) != mask) continue;
        if (cached) {
            auto* c = dynamic_cast<VRS::Cache*>(n);
            return c ? dynamic_cast<T*>(c->content()) : nullptr;
        }
        return dynamic_cast<T*>(n);
    }
    return nullptr;
}

// Share of red pixels inside the disc of radius r about the picture's
// centre (64 x 64) and share outside the disc of radius R.
void expectRedDisc(const QImage& img, double r, double R) {
    // Pixels are measured from their centres, hence the + 0.5. The ring between r and R belongs to
    // neither count, which leaves room for a rim built from straight segments. With 14.5 and 17.5
    // around a true radius of 16, the ring reaches 1.5 pixels to either side.
    int in = 0, inRed = 0, out = 0, outRed = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const double d = std::hypot(x + 0.5 - img.width() / 2.0, y + 0.5 - img.height() / 2.0);
            if (d < r) ++in, inRed += isRed(img.pixel(x, y));
            if (d > R) ++out, outRed += isRed(img.pixel(x, y));
        }
    // In a 64 x 64 picture about 660 pixels lie inside 14.5, so some six may miss. If a region
    // held no pixel, 0.0 / 0 would be NaN and the comparison would fail instead of passing
    // unnoticed.
    EXPECT_GT(double(inRed) / in, 0.99);
    EXPECT_LT(double(outRed) / out, 0.01);
}

// A scene of the one primitive in xml, of node class Node, draws a red disc.
template <class Node>
void expectRedDiscOf(const std::string& xml, const char* png) {
    Scene s(object(xml));
    auto* n = s.primitive<Node>();
    // An ASSERT returns from this helper alone. Here that is enough, because nothing follows the
    // helper in the tests that call it.
    ASSERT_NE(n, nullptr);
    // The node must measure 0.5 across its radius as seen from +z: half of the half-width 1, so 16
    // of 32 pixels.
    expectRedDisc(render(n, png), 14.5, 17.5);
}

// A tolerance is needed because rotations by 90 degrees leave values near 1e-17 where an exact
// matrix has 0. The message names the row and column that differ.
void expectMatrix(const VRS::Matrix& m, const VRS::Matrix& want) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), want(r, c), 1e-12) << r << "," << c;
}

}  // namespace

// ---- box ---------------------------------------------------------------------------

TEST(Scene3dBox, ShapeFilterColoursAndWidth) {
    Free<PlotDom::Box> e(PlotDom::id_Box);
    // The node is built without a parent, straight from the element. The last argument chooses
    // whether its shapes are wrapped in a cache, and the maskedIn calls below must pass the same
    // choice.
    Mut::Ref<MBox> b(new MBox(nullptr, e.get(), true));
    VRS::SceneThing* st = b->getSceneThing();
    EXPECT_EQ(b->getBox()->getBox(), VRS::Bounds(VRS::Vector(-1, -1, -1), VRS::Vector(1, 1, 1)));
    // The filter word is a sum of bits: 1 is set in each case tested here, 2 follows Filled and 4
    // follows LinesVisible. 7 is 1 + 2 + 4, so faces and edges both show.
    EXPECT_EQ(st->filter(), 7u);
    EXPECT_EQ(st->element(0), b->getElementMarker());
    EXPECT_EQ(maskedIn<VRS::Box>(st, MPrimitive::FILLED_MASK, true), b->getBox());
    EXPECT_EQ(maskedIn<VRS::PolygonSet>(st, MPrimitive::LINES_MASK, true), b->getEdges());

    struct {
        bool filled, lines;
        uint32_t filter;
    } filters[] = {{false, true, 5}, {false, false, 1}, {true, false, 3}, {true, true, 7}};
    for (auto& f : filters) {
        e->filled = f.filled;
        e->linesVisible = f.lines;
        // Rows two and three announce the attribute that did not change: going from {false, true}
        // to {false, false} alters LinesVisible but reports Filled. Either token must therefore
        // recompute the whole filter word from both fields.
        EXPECT_TRUE(b->updateAttribute(getToken(f.filled ? PlotDom::id_LinesVisible : PlotDom::id_Filled)));
        EXPECT_EQ(st->filter(), f.filter) << f.filled << f.lines;
    }

    // Moving the box rewrites the existing shapes.
    const std::size_t size = st->size();
    e->xMin = e->yMin = e->zMin = 0;
    e->xMax = 1, e->yMax = 2, e->zMax = 3;
    // Six bounds have changed and one is announced, so a single token has to reread all of them.
    // The size check that follows shows that the shapes were rewritten rather than appended a
    // second time.
    EXPECT_TRUE(b->updateAttribute(getToken(PlotDom::id_ZMax)));
    EXPECT_EQ(st->size(), size);
    EXPECT_EQ(b->getBox()->getBox(), VRS::Bounds(VRS::Vector(0, 0, 0), VRS::Vector(1, 2, 3)));
    // Five pairs, each an edge along y, run round the box. Neighbouring pairs bound the sides x =
    // 1, z = 3, x = 0 and z = 0, which together touch all twelve edges. The last pair repeats the
    // first to close the band.
    const VRS::Vector edges[] = {{1, 0, 0}, {1, 2, 0}, {1, 0, 3}, {1, 2, 3}, {0, 0, 3},
                                 {0, 2, 3}, {0, 0, 0}, {0, 2, 0}, {1, 0, 0}, {1, 2, 0}};
    VRS::Iterator<VRS::Vector>* v = b->getEdges()->vertices();
    ASSERT_EQ(v->size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(v->get(i), edges[i]) << i;

    // Colours are packed as alpha, red, green, blue. Alpha 0x80 must switch the transparent style
    // on, and the opaque 0xFF further down must switch it off again, not leave it set from before.
    e->fillColor = PlotDom::RGBA(0x80FF0000u);
    EXPECT_TRUE(b->updateAttribute(getToken(PlotDom::id_FillColor)));
    EXPECT_TRUE(b->getTransparentStyle()->transparent);
    EXPECT_DOUBLE_EQ(b->getFillMaterial()->diffuse().r, 1.0);
    e->fillColor = PlotDom::RGBA(0xFF00FF00u);
    EXPECT_TRUE(b->updateAttribute(getToken(PlotDom::id_FillColor)));
    EXPECT_FALSE(b->getTransparentStyle()->transparent);

    e->lineWidth = 0.5;
    EXPECT_TRUE(b->updateAttribute(getToken(PlotDom::id_LineWidth)));
    // Widths are in millimetres and become pixels at 96 dpi: 0.5 * 567 * 96 / 14400 = 1.89.
    EXPECT_NEAR(b->getLineStyleAttribute()->pixelSize(), 1.89, 1e-12);
    e->lineWidth = 0;
    // The new width 0 is announced only by the canvas change, so that token has to work out the
    // pixel size again from the element. Zero stays zero and is not raised to a minimum width.
    EXPECT_TRUE(b->updateAttribute(tok_CanvasChanged));
    EXPECT_EQ(b->getLineStyleAttribute()->pixelSize(), 0);
    e->lineStyle = tok("Dashed");
    EXPECT_TRUE(b->updateAttribute(getToken(PlotDom::id_LineStyle)));
    // The pattern has sixteen bits, eight set and eight clear, so dash and gap are equally long.
    EXPECT_EQ(b->getLineStyleAttribute()->pattern(), 0x00FFu);
    EXPECT_TRUE(b->updateAttribute(tok_ViewingBox));
    // updateAttribute returns whether the node handled the token. A box has no radius, so the
    // answer is false; the view box token above is accepted.
    EXPECT_FALSE(b->updateAttribute(getToken(PlotDom::id_Radius)));

    // Without the cache the shapes themselves carry the masks.
    Mut::Ref<MBox> plain(new MBox(nullptr, e.get(), false));
    EXPECT_EQ(maskedIn<VRS::Box>(plain->getSceneThing(), MPrimitive::FILLED_MASK, false), plain->getBox());
    EXPECT_EQ(maskedIn<VRS::PolygonSet>(plain->getSceneThing(), MPrimitive::LINES_MASK, false),
              plain->getEdges());
}

TEST(Scene3dBox, ReadFromTheDocumentAndDrawn) {
    Scene s(object("<Box XMin=\"-0.5\" YMin=\"-0.5\" ZMin=\"-0.5\" XMax=\"0.5\" YMax=\"0.5\" ZMax=\"0.5\" "
                   "FillColor=\"#ff0000\" LineColor=\"#ff0000\" LineWidth=\"0.5\"/>"));
    auto* b = s.primitive<MBox>();
    ASSERT_NE(b, nullptr);
    // The same 1.89 pixels as for the free element, this time with the width parsed from the
    // document and the node created by the scene canvas.
    EXPECT_NEAR(b->getLineStyleAttribute()->pixelSize(), 1.89, 1e-12);

    QImage img = render(b, "box_filled.png");
    // The box spans -0.5 to 0.5, which is pixels 16 to 48 of 64. The inner rectangle keeps two
    // pixels away from that border, and the strip up to x = 12 lies well outside it.
    EXPECT_GT(redShare(img, 18, 18, 46, 46), 0.99);
    EXPECT_LT(redShare(img, 0, 0, 12, 64), 0.01);

    // Edges only: red at the rim (x = -0.5 is pixel 16), not inside.
    b->getElement()->filled = false;
    // Writing the field alone does not reach the filter word; the update call does that. Without
    // it the next picture would still show the faces.
    EXPECT_TRUE(b->updateAttribute(getToken(PlotDom::id_Filled)));
    img = render(b, "box_edges.png");
    EXPECT_LT(redShare(img, 20, 20, 44, 44), 0.01);
    // The strip is four pixels wide about x = 16 and the line about 1.89, so a share near 0.47 is
    // expected and 0.2 leaves slack. Rows 20 to 44 avoid the corners, where the horizontal edges
    // would add red of their own.
    EXPECT_GT(redShare(img, 14, 20, 18, 44), 0.2);
    EXPECT_GT(redShare(img, 46, 20, 50, 44), 0.2);
    EXPECT_GT(redShare(img, 20, 14, 44, 18), 0.2);
}

// ---- sphere and ellipsoid ----------------------------------------------------------

TEST(Scene3dSphere, PlacementShadingAndColour) {
    Free<PlotDom::Sphere> e(PlotDom::id_Sphere);
    e->center = {1, 2, 3};
    e->radius = 2;
    e->shading = tok("Flat");
    Mut::Ref<MSphere> s(new MSphere(nullptr, e.get(), true));
    // The unit sphere is scaled first and moved afterwards. In the other order the centre would be
    // scaled too and end up at (2, 4, 6).
    expectMatrix(s->getTransform()->getMatrix(),
                 VRS::Matrix::translation(VRS::Vector(1, 2, 3)) * VRS::Matrix::scaling(VRS::Vector(2, 2, 2)));
    EXPECT_EQ(s->getDetail()->gridX(), 25);
    EXPECT_EQ(s->getDetail()->gridY(), 25);
    EXPECT_TRUE(s->getColorBuffer()->flatShading());
    VRS::SceneThing* st = s->getSceneThing();
    ASSERT_EQ(st->size(), 8u);
    EXPECT_EQ(st->element(0), s->getElementMarker());
    // The marker comes first and the cached shape last. The shape is a sphere of radius 1 at any
    // size, because centre and radius live in the transform; that is why a resize can keep the
    // cache.
    auto* cache = dynamic_cast<VRS::Cache*>(st->element(7));
    ASSERT_NE(cache, nullptr);
    auto* unit = dynamic_cast<VRS::Sphere*>(cache->content());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->radius(), 1.0);

    e->shading = tok("Smooth");
    EXPECT_TRUE(s->updateAttribute(getToken(PlotDom::id_Shading)));
    EXPECT_FALSE(s->getColorBuffer()->flatShading());

    // Colour and size change the objects in place.
    e->fillColor = PlotDom::RGBA(0xFF0000FFu);
    e->radius = 3;
    // Both fields are already changed when the first token is sent, and each is still announced on
    // its own. The cache pointer compared below must be the same object as before.
    EXPECT_TRUE(s->updateAttribute(getToken(PlotDom::id_FillColor)));
    EXPECT_TRUE(s->updateAttribute(getToken(PlotDom::id_Radius)));
    EXPECT_EQ(st->element(7), cache);
    EXPECT_DOUBLE_EQ(s->getFillMaterial()->diffuse().b, 1.0);
    EXPECT_DOUBLE_EQ(s->getTransform()->getMatrix()(1, 1), 3.0);
    // These tokens are accepted by the sphere, yet they must not replace the cached shape, which
    // the comparison after the loop checks.
    for (Mut::Token t : {getToken(PlotDom::id_TitleFont), tok_ViewingBox, tok_CanvasChanged})
        EXPECT_TRUE(s->updateAttribute(t));
    // Semi-axes belong to the ellipsoid and Radius to the sphere, so each node turns down the
    // other's token; the ellipsoid's half of this is at the end of the test.
    EXPECT_FALSE(s->updateAttribute(getToken(PlotDom::id_SemiAxisX)));
    EXPECT_EQ(st->element(7), cache);

    Free<PlotDom::Ellipsoid> el(PlotDom::id_Ellipsoid);
    el->center = {1, 2, 3};
    el->semiAxisX = 1, el->semiAxisY = 2, el->semiAxisZ = 3;
    Mut::Ref<MEllipsoid> ell(new MEllipsoid(nullptr, el.get(), true));
    const VRS::Matrix m = ell->getTransform()->getMatrix();
    // The unit sphere's poles land on the semi-axes about the centre.
    EXPECT_EQ(m * VRS::Vector(1, 0, 0), VRS::Vector(2, 2, 3));
    EXPECT_EQ(m * VRS::Vector(0, 1, 0), VRS::Vector(1, 4, 3));
    EXPECT_EQ(m * VRS::Vector(0, 0, -1), VRS::Vector(1, 2, 0));
    EXPECT_EQ(ell->getDetail()->gridX(), 25);
    el->semiAxisZ = 5;
    EXPECT_TRUE(ell->updateAttribute(getToken(PlotDom::id_SemiAxisZ)));
    EXPECT_EQ(ell->getTransform()->getMatrix() * VRS::Vector(0, 0, 1), VRS::Vector(1, 2, 8));
    EXPECT_FALSE(ell->updateAttribute(getToken(PlotDom::id_Radius)));
}

// The ellipsoid is flattened along z, the viewing direction, so its outline from the front is the
// same disc as the sphere's. Each node is rendered from its own scene thing, so the two do not
// hide one another.
TEST(Scene3dSphere, UnitSphereCoversItsDisc) {
    Scene s(object("<Sphere Center=\"0 0 0\" Radius=\"0.5\" FillColor=\"#ff0000\"/>"
                   "<Ellipsoid Center=\"0 0 0\" SemiAxisX=\"0.5\" SemiAxisY=\"0.5\" SemiAxisZ=\"0.1\" "
                   "FillColor=\"#ff0000\"/>"));
    auto* sphere = s.primitive<MSphere>(0);
    auto* ellipsoid = s.primitive<MEllipsoid>(1);
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(ellipsoid, nullptr);
    // Radius 0.5 of the half-width 1 is 16 pixels of 32.
    expectRedDisc(render(sphere, "sphere.png"), 14.5, 17.5);
    expectRedDisc(render(ellipsoid, "ellipsoid.png"), 14.5, 17.5);
}

// ---- point set ---------------------------------------------------------------------

TEST(Scene3dPts3d, VisibilitySizeStyleAndColours) {
    Free<PlotDom::Pts3d> e(PlotDom::id_Pts3d);
    e->points = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
    e->pointStyle = tok("Squares");
    Mut::Ref<MPts3d> p(new MPts3d(nullptr, e.get(), true));
    VRS::SceneThing* st = p->getSceneThing();
    // 9 is 1 + 8: bit 8 belongs to the points and takes the place of the bits for faces and lines.
    EXPECT_EQ(st->filter(), 9u);
    VRS::PointSet* set = maskedIn<VRS::PointSet>(st, MPrimitive::POINTS_MASK, true);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set, p->getPointSet());
    ASSERT_EQ(set->vertices()->size(), 3u);
    EXPECT_EQ(set->vertices()->get(2), VRS::Vector(4, 5, 6));
    // Without colours of their own the points carry no colour list, and their colour comes from
    // the point material checked further down.
    EXPECT_EQ(set->colors(), nullptr);
    // The size is left at the element's default, which comes out as 2 * 3.78 = 7.56 pixels.
    EXPECT_NEAR(p->getPointStyleAttribute()->pixelSize(), 7.56, 1e-12);
    EXPECT_EQ(p->getPointStyleAttribute()->smoothing(), 0);

    e->pointsVisible = false;
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_PointsVisible)));
    // Hiding the points clears their bit and leaves the set alone, so showing them again needs no
    // new shape. The pointer check below holds it to that.
    EXPECT_EQ(st->filter(), 1u);
    EXPECT_EQ(p->getPointSet(), set);
    e->pointsVisible = true;
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_PointsVisible)));
    EXPECT_EQ(st->filter(), 9u);

    for (const char* style : {"Circles", "FilledCircles", "Squares", "FilledSquares"}) {
        e->pointStyle = tok(style);
        EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_PointStyle)));
        // The search also matches FilledCircles, so both round styles expect smoothing 2 and both
        // square ones 0. Whether a style is filled makes no difference to the smoothing.
        EXPECT_EQ(p->getPointStyleAttribute()->smoothing(), std::string(style).find("Circles") != std::string::npos ? 2 : 0)
            << style;
    }
    e->pointColor = PlotDom::RGBA(0xFF0000FFu);
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_PointColor)));
    EXPECT_DOUBLE_EQ(p->getPointMaterial()->diffuse().b, 1.0);
    EXPECT_FALSE(p->updateAttribute(getToken(PlotDom::id_LineColor)));

    // Colours of their own, one per point; without the cache the set carries the mask.
    e->pointColors = {PlotDom::RGBA(0xFFFF0000u), PlotDom::RGBA(0xFF00FF00u), PlotDom::RGBA(0xFF0000FFu)};
    // A new node is built to read the colours, so this part covers construction with colours
    // present and not a later change to them.
    Mut::Ref<MPts3d> own(new MPts3d(nullptr, e.get(), false));
    set = maskedIn<VRS::PointSet>(own->getSceneThing(), MPrimitive::POINTS_MASK, false);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->colors(), nullptr);
    ASSERT_EQ(set->colors()->size(), 3u);
    EXPECT_EQ(set->colors()->get(1), VRS::Color(0, 1, 0, 1));

    // Points gone: the set that read them is dropped.
    std::vector<PlotDom::P3>().swap(e->points);
    EXPECT_TRUE(own->updateAttribute(getToken(PlotDom::id_All)));
    EXPECT_FALSE(own->getShapeValid());
    EXPECT_EQ(own->getPointSet(), nullptr);
    EXPECT_EQ(own->getSceneThing()->size(), 0u);

    // No points: nothing to draw, the scene thing stays empty.
    Free<PlotDom::Pts3d> none(PlotDom::id_Pts3d);
    Mut::Ref<MPts3d> empty(new MPts3d(nullptr, none.get(), true));
    EXPECT_FALSE(empty->getShapeValid());
    EXPECT_EQ(empty->getSceneThing()->size(), 0u);
}

TEST(Scene3dPts3d, SquareAndRoundPointsDrawn) {
    Scene s(object("<Pts3d PointSize=\"4\" PointColor=\"#ff0000\" PointStyle=\"Squares\"><P3>0 0 0</P3></Pts3d>"));
    auto* p = s.primitive<MPts3d>();
    ASSERT_NE(p, nullptr);
    // 4 mm at 96 dpi: a point of about 15 pixels about the centre.
    QImage img = render(p, "points_square.png");
    // 4 * 3.78 is 15.12 pixels, so the square reaches 7.56 to each side of 32, from about 24.4 to
    // 39.6. The tested block stays inside that, and rows 0 to 22 stay outside.
    EXPECT_GT(redShare(img, 27, 27, 37, 37), 0.99);
    // A single pixel, so its share is either 0 or 1. Its centre lies 5.5 pixels from the middle on
    // both axes, 7.78 along the diagonal: inside the square but beyond a circle of radius 7.56.
    EXPECT_GT(redShare(img, 26, 26, 27, 27), 0.99);  // corner of the square
    EXPECT_LT(redShare(img, 0, 0, 64, 22), 0.01);
    p->getElement()->pointStyle = tok("Circles");
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_PointStyle)));
    img = render(p, "points_round.png");
    EXPECT_GT(redShare(img, 29, 29, 35, 35), 0.99);
    // The centres of these four pixels are 7.78 to 9.19 from the middle, all outside the round
    // point. The limit of 0.5 allows for some smoothing at the rim.
    EXPECT_LT(redShare(img, 25, 25, 27, 27), 0.5);  // the corner is cut off
}

// ---- circle ------------------------------------------------------------------------

TEST(Scene3dCircle, DiskRimAndPlacement) {
    Free<PlotDom::Circle3d> e(PlotDom::id_Circle3d);
    e->center = {0, 0, 0};
    e->normal = {0, 0, 1};
    e->radius = 2;
    // Built without a cache, so the masks looked up below sit on the disk and the outline
    // themselves.
    Mut::Ref<MCircle3d> c(new MCircle3d(nullptr, e.get(), false));
    VRS::SceneThing* st = c->getSceneThing();
    EXPECT_EQ(st->filter(), 7u);
    VRS::SO<VRS::PolygonSet> disk = c->getDisk();  // held: a new disk is a new object
    ASSERT_NE(disk.get(), nullptr);
    EXPECT_EQ(disk->primitiveType(), 7);
    // The disk has the centre first and then the 36 rim vertices. It lies in the local xz plane
    // facing -y, and the transform turns it to the element's normal.
    ASSERT_EQ(disk->vertices()->size(), 37u);
    EXPECT_EQ(disk->vertices()->get(0), VRS::Vector(0, 0, 0));
    ASSERT_EQ(disk->normals()->size(), 37u);
    EXPECT_EQ(disk->normals()->get(36), VRS::Vector(0, -1, 0));
    VRS::Iterator<VRS::Vector>* rim = c->getOutline()->vertices();
    ASSERT_EQ(rim->size(), 36u);
    for (int k = 0; k < 36; ++k) {
        // 36 vertices make 35 segments, since the last vertex repeats the first to close the rim.
        // Dividing by 36 instead would leave a gap.
        const double a = k * 2 * M_PI / 35;
        EXPECT_NEAR((rim->get(k) - VRS::Vector(std::cos(a), 0, std::sin(a))).length(), 0, 1e-12) << k;
    }
    EXPECT_NEAR((rim->get(0) - rim->get(35)).length(), 0, 1e-12);
    EXPECT_EQ(maskedIn<VRS::PolygonSet>(st, MPrimitive::FILLED_MASK, false), disk.get());
    EXPECT_EQ(maskedIn<VRS::LineSet>(st, MPrimitive::LINES_MASK, false), c->getOutline());
    // Placed: radius 2 in the plane z = 0.
    const VRS::Matrix m = c->getTransform()->getMatrix();
    for (int k = 0; k < 36; k += 5) {
        const VRS::Vector p = m * rim->get(k);
        EXPECT_NEAR(p.z, 0, 1e-12) << k;
        EXPECT_NEAR(p.length(), 2, 1e-12) << k;
    }
    EXPECT_EQ(c->getPointStyleAttribute()->smoothing(), 2);

    // Rim only; colours in place; Radius rebuilds.
    e->filled = false;
    EXPECT_TRUE(c->updateAttribute(getToken(PlotDom::id_Filled)));
    EXPECT_EQ(st->filter(), 5u);
    e->fillColor = PlotDom::RGBA(0xFFFF0000u);
    EXPECT_TRUE(c->updateAttribute(getToken(PlotDom::id_FillColor)));
    // A colour change must leave the shape untouched, whereas the radius change below must produce
    // a new one. The reference held in disk matters there: were the old disk released, a new one
    // might be given the same address and the comparison would fail.
    EXPECT_EQ(c->getDisk(), disk.get());
    EXPECT_DOUBLE_EQ(c->getFillMaterial()->diffuse().r, 1.0);
    e->radius = 3;
    EXPECT_TRUE(c->updateAttribute(getToken(PlotDom::id_Radius)));
    EXPECT_NE(c->getDisk(), disk.get());
    EXPECT_NEAR((c->getTransform()->getMatrix() * VRS::Vector(1, 0, 0)).length(), 3, 1e-12);

    // Centre and normal place the circle: centre (1, 2, 3), normal along x.
    e->center = {1, 2, 3};
    // The normal is deliberately not of unit length. Its length must not scale the circle: the
    // vertices still have to lie 3 from the centre. Centre and normal have both changed, but just
    // Normal is announced.
    e->normal = {5, 0, 0};
    EXPECT_TRUE(c->updateAttribute(getToken(PlotDom::id_Normal)));
    const VRS::Matrix moved = c->getTransform()->getMatrix();
    for (int k = 0; k < 36; k += 7) {
        const VRS::Vector p = moved * c->getOutline()->vertices()->get(k);
        EXPECT_NEAR(p.x, 1, 1e-12) << k;
        EXPECT_NEAR((p - VRS::Vector(1, 2, 3)).length(), 3, 1e-12) << k;
    }
    EXPECT_FALSE(c->updateAttribute(getToken(PlotDom::id_PointSize)));
}

TEST(Scene3dCircle, WithoutNormalOneRoundPointOfTheObjectsSize) {
    Scene s("<Obj3d Type=\"Surface\" PointSize=\"3\" LineWidth=\"1\"><Img3d>"
            "<Circle3d Center=\"0.25 0 0\" Normal=\"0 0 1\" Radius=\"0.5\" LineWidth=\"1\"/>"
            "</Img3d></Obj3d>");
    auto* c = s.primitive<MCircle3d>();
    ASSERT_NE(c, nullptr);
    // The point size is set on the object and not on the circle, which has to take it from there:
    // 3 * 3.78 = 11.34 pixels.
    EXPECT_NEAR(c->getPointStyleAttribute()->pixelSize(), 3 * 567 * 96 / 14400.0, 1e-12);
    EXPECT_NEAR(c->getLineStyleAttribute()->pixelSize(), 567 * 96 / 14400.0, 1e-12);

    // From a circle to the point form: no rim and no placement stay behind.
    for (PlotDom::P3 n : {PlotDom::P3{0, 0, 0}, PlotDom::P3{std::nan(""), 0, 0}}) {
        c->getElement()->normal = n;
        EXPECT_TRUE(c->updateAttribute(getToken(PlotDom::id_Normal)));
        VRS::PolygonSet* point = c->getDisk();
        EXPECT_EQ(point->primitiveType(), 1);
        ASSERT_EQ(point->vertices()->size(), 1u);
        // With no transform left, the vertex itself has to hold the centre in the coordinates of
        // the scene.
        EXPECT_EQ(point->vertices()->get(0), VRS::Vector(0.25, 0, 0));
        EXPECT_EQ(c->getOutline(), nullptr);
        EXPECT_EQ(c->getTransform(), nullptr);
        VRS::SceneThing* st = c->getSceneThing();
        EXPECT_TRUE(st->contentOf<VRS::Tf>().empty());
        // Dropping the rim and the transform must remove their entries from the scene thing, not
        // leave null ones behind.
        for (std::size_t i = 0; i < st->size(); ++i) EXPECT_NE(st->element(i), nullptr) << i;
    }

    // The canvas change reaches the line width, not the point size.
    c->getPointStyleAttribute()->setPixelSize(1);
    c->getLineStyleAttribute()->setPixelSize(1);
    EXPECT_TRUE(c->updateAttribute(tok_CanvasChanged));
    EXPECT_EQ(c->getPointStyleAttribute()->pixelSize(), 1);
    EXPECT_NEAR(c->getLineStyleAttribute()->pixelSize(), 567 * 96 / 14400.0, 1e-12);
}

// The rim is drawn in LineColor over the edge of the disc, so it is red as well; another colour
// would take red pixels away near the border.
TEST(Scene3dCircle, FilledCircleCoversItsDisc) {
    expectRedDiscOf<MCircle3d>("<Circle3d Center=\"0 0 0\" Normal=\"0 0 1\" Radius=\"0.5\" FillColor=\"#ff0000\" "
                               "LineColor=\"#ff0000\"/>",
                               "circle.png");
}

// ---- cone --------------------------------------------------------------------------

TEST(Scene3dCone, PlacementMeshCirclesAndStyles) {
    Free<PlotDom::Cone> e(PlotDom::id_Cone);
    e->shading = tok("Flat");
    Mut::Ref<MCone> c(new MCone(nullptr, e.get(), true));
    VRS::SceneThing* st = c->getSceneThing();
    // The default: a cylinder of radius 1 along z, y turned onto z.
    expectMatrix(c->getTransform()->getMatrix(), VRS::Matrix::rotation(VRS::Vector(1, 0, 0), 90));
    VRS::SO<VRS::Mesh> mesh = c->getMesh();  // held: a new mesh is a new object
    ASSERT_NE(mesh.get(), nullptr);
    EXPECT_EQ(maskedIn<VRS::Mesh>(st, MPrimitive::FILLED_MASK, true), mesh.get());
    // 396 is 36 * 11: 36 positions round the axis with 11 vertices each from base to top. The
    // normal checks below rely on that layout.
    EXPECT_EQ(mesh->nu() * mesh->nv(), 396);
    ASSERT_EQ(mesh->vertexIterator()->size(), 396u);
    EXPECT_EQ(st->filter(), 7u);
    EXPECT_TRUE(c->getColorBuffer()->flatShading());
    ASSERT_EQ(c->getBaseCircle()->vertices()->size(), 36u);
    ASSERT_EQ(c->getTopCircle()->vertices()->size(), 36u);
    for (std::size_t i = 0; i < 36; i += 5) {
        const VRS::Vector b = c->getBaseCircle()->vertices()->get(i), t = c->getTopCircle()->vertices()->get(i);
        // In local coordinates the base circle lies at y = 0 and the top circle at y = 1, both
        // with radius 1. Length and direction of the axis are left to the transform.
        EXPECT_NEAR(std::hypot(b.x, b.z), 1, 1e-12) << i;
        EXPECT_NEAR(b.y, 0, 1e-12) << i;
        EXPECT_NEAR(t.y, 1, 1e-12) << i;
        EXPECT_NEAR(std::hypot(t.x, t.z), 1, 1e-12) << i;
    }
    EXPECT_NEAR((c->getBaseCircle()->vertices()->get(35) - c->getBaseCircle()->vertices()->get(0)).length(), 0,
                1e-12);

    // Each top is given relative to the base. The length of the axis goes into the y scale, so (0,
    // 2, 0) gives 2 there. A top straight below the base is reached by negating all three axes,
    // and the top along x by a quarter turn that takes y to x.
    struct {
        PlotDom::P3 top;
        VRS::Matrix want;
    } axes[] = {{{0, 2, 0}, VRS::Matrix::scaling(VRS::Vector(1, 2, 1))},
                {{0, -1, 0}, VRS::Matrix::scaling(VRS::Vector(-1, -1, -1))},
                {{2, 0, 0}, VRS::Matrix::rotation(VRS::Vector(0, 0, -1), 90) *
                                VRS::Matrix::scaling(VRS::Vector(1, 2, 1))}};
    e->base = {1, 1, 1};
    for (auto& a : axes) {
        // The base was moved before the loop without being announced, so the update for Top has to
        // read both ends again.
        e->top = {1 + a.top.x, 1 + a.top.y, 1 + a.top.z};
        EXPECT_TRUE(c->updateAttribute(getToken(PlotDom::id_Top)));
        expectMatrix(c->getTransform()->getMatrix(), VRS::Matrix::translation(VRS::Vector(1, 1, 1)) * a.want);
        // Local (0, 1, 0) lands on Top.
        EXPECT_NEAR((c->getTransform()->getMatrix() * VRS::Vector(0, 1, 0) -
                     VRS::Vector(e->top.x, e->top.y, e->top.z)).length(), 0, 1e-12);
    }

    // Pointed: the top circle is the apex; the normals stand on the slant.
    e->topRadius = 0;
    EXPECT_TRUE(c->updateAttribute(getToken(PlotDom::id_TopRadius)));
    // A radius changes the shape itself and not the placement, so a new mesh is expected. The old
    // one is still held, so the two addresses cannot coincide by reuse.
    EXPECT_NE(c->getMesh(), mesh.get());
    for (std::size_t i = 0; i < 36; i += 7)
        EXPECT_NEAR((c->getTopCircle()->vertices()->get(i) - VRS::Vector(0, 1, 0)).length(), 0, 1e-12) << i;
    VRS::Iterator<VRS::Vector>* n = c->getMesh()->normalIterator();
    VRS::Iterator<VRS::Vector>* v = c->getMesh()->vertexIterator();
    // Vertices come in runs of 11, so i - i % 11 is the base vertex of a run and + 10 its top one.
    // For i = 37 these are 33 and 43. The step 37 is 3 * 11 + 4, so the eleven samples move round
    // the cone and meet each of the eleven heights once, the apex included.
    for (std::size_t i = 0; i < 396; i += 37) {
        const VRS::Vector slant = v->get(i - i % 11 + 10) - v->get(i - i % 11);
        EXPECT_NEAR(n->get(i).dot(slant), 0, 1e-12) << i;
        const VRS::Vector outward(v->get(i - i % 11).x, 0, v->get(i - i % 11).z);
        EXPECT_GT(n->get(i).dot(outward), 0) << i;
        EXPECT_GT(n->get(i).y, 0) << i;  // a cone narrowing upwards faces up
    }

    // Base on Top: a flat frustum of height 0.001 along z.
    e->top = e->base;
    e->topRadius = 1;
    EXPECT_TRUE(c->updateAttribute(getToken(PlotDom::id_Top)));
    EXPECT_NEAR((c->getTransform()->getMatrix() * VRS::Vector(0, 1, 0) - VRS::Vector(1, 1, 1.001)).length(), 0,
                1e-12);
    EXPECT_NEAR(c->getTopCircle()->vertices()->get(0).x, 0.999, 1e-12);
    EXPECT_EQ(e->topRadius, 1.0);

    struct {
        bool filled, lines;
        uint32_t filter;
    } filters[] = {{false, true, 5}, {false, false, 1}, {true, true, 7}};
    for (auto& f : filters) {
        e->filled = f.filled;
        e->linesVisible = f.lines;
        // Filled is announced each time, although the second row changes LinesVisible alone, so
        // the token must refresh both bits.
        EXPECT_TRUE(c->updateAttribute(getToken(PlotDom::id_Filled)));
        EXPECT_EQ(st->filter(), f.filter);
    }
    e->shading = tok("Smooth");
    EXPECT_TRUE(c->updateAttribute(getToken(PlotDom::id_Shading)));
    EXPECT_FALSE(c->getColorBuffer()->flatShading());
    EXPECT_FALSE(c->updateAttribute(getToken(PlotDom::id_Radius)));

    // Without the cache each shape carries its mask itself.
    Mut::Ref<MCone> plain(new MCone(nullptr, e.get(), false));
    EXPECT_EQ(maskedIn<VRS::Mesh>(plain->getSceneThing(), MPrimitive::FILLED_MASK, false), plain->getMesh());
    // Base and top circle are separate line sets carrying the lines, so two are expected next to
    // the mesh.
    EXPECT_EQ(plain->getSceneThing()->contentOf<VRS::LineSet>().size(), 2u);
}

// Seen from above the tip, the outline is the base circle of radius 0.5; the slanted side has to
// cover it completely.
TEST(Scene3dCone, PointedConeSeenFromItsTip) {
    expectRedDiscOf<MCone>("<Cone Base=\"0 0 -0.5\" Top=\"0 0 0.5\" BaseRadius=\"0.5\" TopRadius=\"0\" "
                           "FillColor=\"#ff0000\" LineColor=\"#ff0000\"/>",
                           "cone.png");
}

// ---- plane -------------------------------------------------------------------------

namespace {

std::string viewBox(double lo, double hi) {
    std::string s;
    // Builds six elements, ViewingBoxXMin to ViewingBoxZMax, with the value both as the Val
    // attribute and as text. std::to_string keeps six decimals, which is plenty for the bounds
    // used here.
    for (const char* axis : {"X", "Y", "Z"})
        for (auto [end, v] : {std::pair<const char*, double>{"Min", lo}, {"Max", hi}}) {
            const std::string tag = std::string("ViewingBox") + axis + end, val = std::to_string(v);
            s += "<" + tag + " Val=\"" + val + "\">" + val + "</" + tag + ">";
        }
    return s;
}

// Sets every bound of the coordinate system's view box and recomputes it.
void setViewBox(MCoordinateSystem3d* cs, double lo, double hi) {
    for (MDom::Node* c = cs->getElement()->firstChild(); c; c = c->nextSibling())
        if (auto* v = dynamic_cast<PlotDom::VExpr*>(c)) {
            // The element's name tells which end a bound belongs to: those with Min get lo and the
            // rest hi. std::to_string writes all digits without an exponent, so 1e308 also
            // survives the way through the attribute string.
            const bool min = std::string(c->nodeName().text()).find("Min") != std::string::npos;
            v->setAttributeString(getToken(PlotDom::id_Val), std::to_string(min ? lo : hi).c_str());
        }
    // Setting the attributes does not by itself bring the box up to date for the tests; this call
    // recomputes it, and the planes' grids follow.
    cs->updateViewingBox(false);
}

// The two ends of each line of a grid.
std::vector<std::pair<VRS::Vector, VRS::Vector>> lines(VRS::Composite* grid) {
    std::vector<std::pair<VRS::Vector, VRS::Vector>> out;
    for (std::size_t i = 0; i < grid->size(); ++i) {
        auto* l = dynamic_cast<VRS::LineSet*>(grid->element(i));
        if (!l || l->vertices()->size() != 2) {
            // A malformed line is reported and skipped. The caller then also sees a count that is
            // too small, and does not read vertices that are not there.
            ADD_FAILURE() << "line " << i;
            continue;
        }
        out.emplace_back(l->vertices()->get(0), l->vertices()->get(1));
    }
    return out;
}

}  // namespace

TEST(Scene3dPlane, FrameOfTheNormal) {
    Free<PlotDom::Plane> e(PlotDom::id_Plane);
    e->position = {1, 2, 3};
    e->normal = {0, 1, 0};
    Mut::Ref<MPlane> p(new MPlane(nullptr, e.get(), true));
    // The plane's local normal is y, so a normal along y needs no turn and the position remains as
    // a plain translation.
    expectMatrix(p->getVRSTransform(), VRS::Matrix::translation(VRS::Vector(1, 2, 3)));
    // No update is sent after this change: getVRSTransform reads the element when called. For a
    // normal along -y it negates x and y, a half turn about z, which keeps the handedness. The
    // length 3 has no effect.
    e->normal = {0, -3, 0};
    expectMatrix(p->getVRSTransform(),
                 VRS::Matrix::translation(VRS::Vector(1, 2, 3)) * VRS::Matrix::scaling(VRS::Vector(-1, -1, 1)));
    // Any normal: local y onto the unit normal, the origin onto Position.
    for (PlotDom::P3 n : {PlotDom::P3{0, 0, 1}, PlotDom::P3{1, 1, 0}, PlotDom::P3{-1, 2, -3}}) {
        e->normal = n;
        const VRS::Matrix m = p->getVRSTransform();
        const VRS::Vector unit = VRS::Vector(n.x, n.y, n.z).normalized();
        EXPECT_NEAR((m.transformDirection(VRS::Vector(0, 1, 0)) - unit).length(), 0, 1e-12);
        EXPECT_EQ(m * VRS::Vector(0, 0, 0), VRS::Vector(1, 2, 3));
    }
    // Without a view box the grid is empty; Filled false hides the square.
    EXPECT_EQ(p->getUGrid()->size(), 0u);
    // 3 is 1 + 2: the square shows, and the grid lines are off until LinesVisible asks for them.
    EXPECT_EQ(p->getSceneThing()->filter(), 3u);
    e->filled = false;
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_Filled)));
    EXPECT_EQ(p->getSceneThing()->filter(), 1u);
    // Normal is not among the tokens the plane handles, which fits with the transform being worked
    // out from the element on demand.
    EXPECT_FALSE(p->updateAttribute(getToken(PlotDom::id_Normal)));
}

TEST(Scene3dPlane, GridAxesArePerpendicular) {
    // Seeded: a failure prints the normal.
    std::srand(7);
    for (int k = 0; k < 2000; ++k) {
        // For one normal in ten, z is shrunk a thousandfold, which puts the normal almost in the
        // xy plane, where a poorly chosen helper axis would show. The order in which the three
        // rand() calls are evaluated is unspecified, so the same seed may give other normals
        // elsewhere.
        VRS::Vector n(std::rand() / double(RAND_MAX) - 0.5, std::rand() / double(RAND_MAX) - 0.5,
                      (k % 10 ? 1 : 0.001) * (std::rand() / double(RAND_MAX) - 0.5));
        n.normalize();
        VRS::Vector u, v;
        MPlane::planeAxes(n, u, v);
        EXPECT_NEAR(u.length(), 1, 1e-9) << n.x << " " << n.y << " " << n.z;
        EXPECT_NEAR(v.length(), 1, 1e-9) << n.x << " " << n.y << " " << n.z;
        EXPECT_NEAR(u.dot(n), 0, 1e-9) << n.x << " " << n.y << " " << n.z;
        EXPECT_NEAR(v.dot(n), 0, 1e-9) << n.x << " " << n.y << " " << n.z;
        EXPECT_NEAR(u.dot(v), 0, 1e-9) << n.x << " " << n.y << " " << n.z;
    }
    VRS::Vector u, v;
    MPlane::planeAxes(VRS::Vector(0, 0, 1), u, v);
    // For a normal along z, u is y and v is x. The grid tests below depend on this: lines of
    // constant u are horizontal in the picture.
    EXPECT_EQ(u, VRS::Vector(0, 1, 0));
    EXPECT_EQ(v, VRS::Vector(1, 0, 0));
}

TEST(Scene3dPlane, GridFollowsTheViewBox) {
    Scene s(object("<Plane Position=\"0 0 0\" Normal=\"0 0 1\" UMesh=\"10\" VMesh=\"10\" LinesVisible=\"true\"/>"),
            viewBox(-1, 1));
    auto* p = s.primitive<MPlane>();
    ASSERT_NE(p, nullptr);
    // Spacing 2/9, indices -5 .. 5, every line from -2 to 2.
    auto us = lines(p->getUGrid());
    ASSERT_EQ(us.size(), 11u);
    for (std::size_t k = 0; k < us.size(); ++k) {
        // The spacing is the box's width over UMesh - 1, here 2 / 9. The edge of the box lies 4.5
        // spacings out, so the indices go on to 5, where 5 * 2 / 9 = 1.11 is just past it.
        const double u = (int(k) - 5) * 2.0 / 9;
        EXPECT_NEAR((us[k].first - VRS::Vector(-2, u, 0)).length(), 0, 1e-12) << k;
        EXPECT_NEAR((us[k].second - VRS::Vector(2, u, 0)).length(), 0, 1e-12) << k;
    }
    auto vs = lines(p->getVGrid());
    ASSERT_EQ(vs.size(), 11u);
    EXPECT_NEAR((vs[0].first - VRS::Vector(-10.0 / 9, -2, 0)).length(), 0, 1e-12);
    EXPECT_NEAR((vs[10].second - VRS::Vector(10.0 / 9, 2, 0)).length(), 0, 1e-12);

    // Drawn without the square: red lines every 2/9 through the origin.
    p->getElement()->filled = false;
    p->getElement()->lineColor = PlotDom::RGBA(0xFFFF0000u);
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_Filled)));
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_LineColor)));
    // At 72 pixels for a width of 2 the lines are 8 pixels apart, and the middle ones fall on the
    // boundary at 36, between the two rows or columns tested.
    QImage grid = render(p, "plane_grid.png", 72);
    EXPECT_GT(redShare(grid, 0, 35, 72, 37), 0.45);  // the line u = 0 (y = 0)
    EXPECT_GT(redShare(grid, 35, 0, 37, 72), 0.45);  // the line v = 0 (x = 0)
    const double share = redShare(grid, 0, 0, 72, 72);
    // Both limits matter: lines one pixel wide would cover 1/8 + 1/8 - 1/64 = 23 percent and two
    // pixels wide 44 percent. Less means that lines are missing, much more that the square is
    // being drawn.
    EXPECT_GT(share, 0.15);
    EXPECT_LT(share, 0.6);
    p->getElement()->filled = true;
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_Filled)));

    // A larger box spreads the same number of lines.
    setViewBox(s.cs(), -3, 3);
    us = lines(p->getUGrid());
    ASSERT_EQ(us.size(), 11u);
    // The spacing is now 6 / 9, and the first index is still -5: -5 * 6 / 9 = -30 / 9. The ends
    // grow with the box as well, from 2 to 6.
    EXPECT_NEAR(us[0].first.y, -30.0 / 9, 1e-12);
    EXPECT_NEAR(us[0].first.x, -6, 1e-12);

    // UMesh 1 is spaced as for 2 lines: spacing 6, indices -1 .. 1.
    p->getElement()->uMesh = 1;
    // The line colour has not changed since the last update. Its token makes the plane build the
    // grid again from the current element, which is how the new UMesh, and below the new Position,
    // take effect.
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_LineColor)));
    us = lines(p->getUGrid());
    ASSERT_EQ(us.size(), 3u);
    EXPECT_NEAR(us[0].first.y, -6, 1e-12);

    // A plane anchored so far off that its lines would number in the
    // trillions gets none rather than an allocation of that size.
    p->getElement()->position = {1e12, 0, 0};
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_LineColor)));
    EXPECT_EQ(p->getUGrid()->size(), 0u);
    // Moving the plane back has to bring the three lines back, so the empty grid must not be a
    // lasting state.
    p->getElement()->position = {0, 0, 0};
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_LineColor)));
    EXPECT_EQ(p->getUGrid()->size(), 3u);

    // A box of infinite extent gives no lines, and the square is still drawn.
    setViewBox(s.cs(), -1e308, 1e308);
    EXPECT_EQ(s.cs()->getViewingBox().getURB().x, 1e308);
    EXPECT_EQ(p->getUGrid()->size(), 0u);
    EXPECT_EQ(p->getVGrid()->size(), 0u);
    p->getElement()->fillColor = PlotDom::RGBA(0xFFFF0000u);
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_FillColor)));
    QImage img = render(p, "plane_flat_box.png");
    EXPECT_GT(redShare(img, 0, 0, 64, 64), 0.99);
    // Drawing must leave no transform pushed behind it, not even with a box as extreme as this
    // one.
    EXPECT_FALSE(p->isTransformPushed());
}

TEST(Scene3dPlane, FillsTheViewport) {
    Scene s(object("<Plane Position=\"0 0 0.2\" Normal=\"0 0 1\" FillColor=\"#ff0000\"/>"), viewBox(-1, 1));
    auto* p = s.primitive<MPlane>();
    ASSERT_NE(p, nullptr);
    QImage img = render(p, "plane.png");
    EXPECT_GT(redShare(img, 0, 0, 64, 64), 0.99);
    // Square of the visible reach about Position, in the plane's frame.
    VRS::Iterator<VRS::Vector>* v = p->getPolygon()->vertices();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->size(), 4u);
    // The half-side is the distance from Position to the farthest corner of the box. From (0, 0,
    // 0.2) to (1, 1, -1) that is the root of 1 + 1 + 1.2 * 1.2, about 1.85. The y of 0 shows that
    // the square lies in the plane's local xz plane.
    EXPECT_NEAR(v->get(2).x, std::sqrt(1.2 * 1.2 + 2), 1e-9);
    EXPECT_EQ(v->get(2).y, 0);

    // The square drawn last does not reach the automatic view box.
    EXPECT_TRUE(p->boundingBox(nullptr).isEmpty());

    // Without a normal nothing is drawn.
    p->getElement()->normal = {0, 0, 0};
    img = render(p, "plane_no_normal.png");
    EXPECT_LT(redShare(img, 0, 0, 64, 64), 0.01);
    // Not filled: nothing drawn either.
    p->getElement()->normal = {0, 0, 1};
    p->getElement()->filled = false;
    EXPECT_TRUE(p->updateAttribute(getToken(PlotDom::id_Filled)));
    img = render(p, "plane_unfilled.png");
    EXPECT_LT(redShare(img, 0, 0, 64, 64), 0.01);
}

TEST(Scene3dPlane, LeavesTheAutomaticViewBoxToTheData) {
    Scene s(object("<Box XMin=\"-1\" YMin=\"-1\" ZMin=\"-1\" XMax=\"1\" YMax=\"1\" ZMax=\"1\"/>"
                   "<Plane Position=\"0 0 0\" Normal=\"0 0 1\"/>"));
    auto* p = s.primitive<MPlane>(1);
    ASSERT_NE(p, nullptr);
    // The plane is drawn first so that its square has vertices, which the next line asserts.
    // Otherwise the view box could come out right just because there was nothing to add. The
    // picture itself is not looked at, so 16 pixels will do.
    render(p, "plane_auto_box.png", 16);
    ASSERT_NE(p->getPolygon()->vertices(), nullptr);
    s.cs()->updateViewingBox(false);
    // The document sets no bounds, so the box is worked out from the contents. It has to match the
    // Box primitive exactly, although the plane's square may reach further.
    EXPECT_EQ(s.cs()->getViewingBox(), VRS::Bounds(VRS::Vector(-1, -1, -1), VRS::Vector(1, 1, 1)));
}

TEST(Scene3dPrimitives, DocumentDrawnThroughItsSceneCanvas) {
    const std::string xpd =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas Width=\"60\" Height=\"60\" Layout=\"Absolute\">"
        "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"60\" Height=\"60\" BackgroundColor=\"#ffffff\" Lighting=\"Automatic\">"
        "<CoordinateSystem3d>" +
        viewBox(-1, 1) +
        object("<Box XMin=\"-1\" YMin=\"-1\" ZMin=\"-1\" XMax=\"0\" YMax=\"0\" ZMax=\"0\" FillColor=\"#ff0000\"/>"
               "<Sphere Center=\"0.6 0.6 0.6\" Radius=\"0.4\" FillColor=\"#0000ff\"/>"
               "<Cone Base=\"0.5 -0.5 -1\" Top=\"0.5 -0.5 0\" BaseRadius=\"0.4\" TopRadius=\"0\" "
               "FillColor=\"#00ff00\"/>"
               "<Circle3d Center=\"-0.5 0.5 0\" Normal=\"0 0 1\" Radius=\"0.4\" FillColor=\"#ffff00\"/>"
               "<Pts3d PointSize=\"2\" PointColor=\"#ff00ff\"><P3>1 -1 1</P3></Pts3d>") +
        "</CoordinateSystem3d></Scene3d></Canvas>\n";
    bool ok = false;
    Mut::Ref<PlotDom::PlotDocument> d = Scene3dTest::readXpd(xpd, &ok);
    ASSERT_TRUE(ok);
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), d.get(), nullptr));
    // The area is set by hand before updateCanvas and resetViews, so that both work with the size
    // at which the picture is rendered below.
    sc->getGLCanvas()->canvasArea = sc->getRequestedSize();
    sc->updateCanvas();
    sc->resetViews(true);
    const VRS::Area size = sc->getRequestedSize();
    QImage img = w.renderPixmap(size.width, size.height).toImage();
    if (const char* dir = getenv("KXSCENE3D_PNG_DIR")) img.save(QString(dir) + "/primitives_scene.png");
    // Every solid shows in its own colour.
    int red = 0, green = 0, blue = 0, yellow = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int r = qRed(img.pixel(x, y)), g = qGreen(img.pixel(x, y)), b = qBlue(img.pixel(x, y));
            // A channel must exceed twice another plus 40, which still accepts colours darkened by
            // shading: (100, 20, 20) counts as red because 100 > 80. White and grey fail all four
            // tests, and so does the pure magenta of the point, which is not counted here.
            red += r > 2 * g + 40 && r > 2 * b + 40;
            green += g > 2 * r + 40 && g > 2 * b + 40;
            blue += b > 2 * r + 40 && b > 2 * g + 40;
            yellow += r > 2 * b + 40 && g > 2 * b + 40;
        }
    const int all = img.width() * img.height();
    // The limits are small shares of the picture, set for each solid on its own, from 2 percent
    // for the box down to half a percent for the cone. They ask whether a solid is visible, not
    // for its exact outline.
    EXPECT_GT(red, all / 50);
    EXPECT_GT(green, all / 200);
    EXPECT_GT(blue, all / 100);
    EXPECT_GT(yellow, all / 150);  // a flat disc seen from above its plane
}
