// The clipping box of a coordinate system: which box its six planes hold,
// the faces shown while its object is selected, and clipped pixels.
#include "pointlist_fixture.h"

#include "scene3d/scene3d_clipbox.h"

#include "plot/plot_coordsys.h"
#include "plot/plot_object.h"

#include <cmath>
#include <sstream>

using namespace Graph3D;
using namespace PointListTest;
using PlotDom::getToken;

namespace {

// Puts the same lo and hi on all three axes, so viewBox(-5, 5) is a cube ten units wide. Each
// bound is written twice, as the Val attribute and as the element's text.
std::string viewBox(double lo, double hi) {
    std::ostringstream os;
    for (const char* a : {"X", "Y", "Z"})
        os << "<ViewingBox" << a << "Min Val=\"" << lo << "\">" << lo << "</ViewingBox" << a << "Min>"
           << "<ViewingBox" << a << "Max Val=\"" << hi << "\">" << hi << "</ViewingBox" << a << "Max>";
    return os.str();
}

// attrs goes inside the opening Obj3d tag, so it must be complete attribute text or empty. The
// nesting Obj3d, Img3d, ClippingBox matters: a test below reaches the box through
// lastChild()->firstChild().
std::string clipObject(const std::string& bounds, const char* attrs = "") {
    return std::string("<Obj3d Type=\"ClippingBox\" ") + attrs + "><Img3d><ClippingBox " + bounds +
           "/></Img3d></Obj3d>";
}

// h is half the edge length: cube(1) gives bounds from -1 to 1 on each axis, centred on the
// origin.
std::string cube(double h) {
    std::ostringstream os;
    os << "XMin=\"" << -h << "\" YMin=\"" << -h << "\" ZMin=\"" << -h << "\" XMax=\"" << h << "\" YMax=\"" << h
       << "\" ZMax=\"" << h << "\"";
    return os.str();
}

std::string scene(const std::string& content, const char* sceneAttrs = "") {
    return std::string("<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" ") + sceneAttrs +
           "><CoordinateSystem3d>" + content + "</CoordinateSystem3d></Scene3d>";
}

// The box the six planes keep: plane i lies across axis i / 2.
VRS::Bounds planeBox(MClippingBox* b) {
    double c[6];
    for (int i = 0; i < 6; ++i) {
        VRS::ClipPlane* p = b->getPlane(i)->getClipPlane();
        // A point p lies on the plane when normal * p + distance is 0. With the normal along one
        // axis, the crossing is -distance / normal component. Dividing by the signed component
        // makes the result independent of which way the plane faces: normal -1 with distance 1.002
        // gives 1.002.
        c[i] = -p->distance() / p->normal()[i / 2];
    }
    // The low and high sides do not alternate evenly: x is stored low then high (0, 1), while y
    // and z are stored high then low (2, 3 and 4, 5). A change in the plane order has to be
    // matched here.
    return VRS::Bounds(VRS::Vector(c[0], c[3], c[5]), VRS::Vector(c[1], c[2], c[4]));
}

void expectBox(const VRS::Bounds& b, VRS::Vector lo, VRS::Vector hi) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b.getLLF()[i], lo[i], 1e-9) << "axis " << i;
        EXPECT_NEAR(b.getURB()[i], hi[i], 1e-9) << "axis " << i;
    }
}

}  // namespace

// Every expected box is wider than the chosen one by a thousandth of its extent on each side. The
// viewing box 0 to 10 gives -0.01 to 10.01, and the cube from -1 to 1, extent 2, gives 1.002. In
// the case that sticks out of the view, x is first cut to -5 to 1, extent 6, hence the margin
// 0.006.
TEST(Scene3dClippingBox, PlanesHoldTheChosenBox) {
    using V = VRS::Vector;
    const struct {
        const char* name;
        std::string content;
        V lo, hi;
    } cases[] = {
        {"viewing box only",
         "<ViewingBoxXMin Val=\"0\">0</ViewingBoxXMin><ViewingBoxXMax Val=\"10\">10</ViewingBoxXMax>"
         "<ViewingBoxYMin Val=\"0\">0</ViewingBoxYMin><ViewingBoxYMax Val=\"20\">20</ViewingBoxYMax>"
         "<ViewingBoxZMin Val=\"0\">0</ViewingBoxZMin><ViewingBoxZMax Val=\"30\">30</ViewingBoxZMax>",
         V(-0.01, -0.02, -0.03), V(10.01, 20.02, 30.03)},
        {"inside", viewBox(-5, 5) + clipObject(cube(1)), V(-1.002, -1.002, -1.002), V(1.002, 1.002, 1.002)},
        {"past the view in x", viewBox(-5, 5) + clipObject("XMin=\"-8\" YMin=\"-1\" ZMin=\"-1\" XMax=\"1\" YMax=\"1\" ZMax=\"1\""),
         V(-5.006, -1.002, -1.002), V(1.006, 1.002, 1.002)},
        {"invisible", viewBox(-5, 5) + clipObject(cube(1), "Visible=\"false\""), V(-5.01, -5.01, -5.01),
         V(5.01, 5.01, 5.01)},
        {"inverted", viewBox(-5, 5) + clipObject("XMin=\"2\" XMax=\"1\""), V(-5.01, -5.01, -5.01), V(5.01, 5.01, 5.01)},
        {"the later binds", viewBox(-5, 5) + clipObject(cube(1)) + clipObject(cube(2)), V(-2.004, -2.004, -2.004),
         V(2.004, 2.004, 2.004)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(scene(c.content));
        ASSERT_NE(s.cs(), nullptr);
        MClippingBox* b = s.cs()->getClippingBox();
        // The box must be active in every case, including those without a usable clipping object,
        // because the viewing box then supplies the planes.
        ASSERT_TRUE(b->getActive());
        expectBox(planeBox(b), c.lo, c.hi);
        // The planes sit in the box's scene thing, ahead of the content.
        VRS::SceneThing* st = b->getSceneThing();
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(st->contains(b->getPlane(i)->getClipPlane()));
        // Without child nodes the faces are looked up instead, so index 0 is never read from an
        // empty list.
        EXPECT_TRUE(st->contains(s.cs()->getChildNodes().empty() ? b->getFaces()
                                                                 : s.cs()->getChildNodes()[0]->getSceneThing()));
    }

    // Removing the object, or hiding it, leaves the viewing box in charge.
    Scene s(scene(viewBox(-5, 5) + clipObject(cube(1))));
    MClippingBox* b = s.cs()->getClippingBox();
    // The element is fetched once and edited in place. Each expectBox after an edit shows that the
    // planes follow document changes without the scene being built again.
    auto* obj = static_cast<PlotDom::PlotElement*>(b->getElement());
    obj->setAttributeString(getToken(PlotDom::id_Visible), "false");
    expectBox(planeBox(b), V(-5.01, -5.01, -5.01), V(5.01, 5.01, 5.01));
    obj->setAttributeString(getToken(PlotDom::id_Visible), "true");
    expectBox(planeBox(b), V(-1.002, -1.002, -1.002), V(1.002, 1.002, 1.002));
    // Editing the shown frame's box moves the planes.
    auto* frameBox = static_cast<PlotDom::PlotElement*>(obj->lastChild()->firstChild());
    // x now runs from -1 to 3, extent 4, so its margin grows to 0.004 while y and z keep 0.002.
    frameBox->setAttributeString(getToken(PlotDom::id_XMax), "3");
    expectBox(planeBox(b), V(-1.004, -1.002, -1.002), V(3.004, 1.002, 1.002));
    s.cs()->getElement()->removeChild(obj);
    EXPECT_EQ(b->getElement(), nullptr);
    expectBox(planeBox(b), V(-5.01, -5.01, -5.01), V(5.01, 5.01, 5.01));
}

TEST(Scene3dClippingBox, SelectionShowsFacesAndAPressLightsOne) {
    Scene s(scene(viewBox(-5, 5) + clipObject(cube(1)), "BackgroundColor=\"#ffffff\""));
    MClippingBox* b = s.cs()->getClippingBox();
    PlotDom::Obj3d* obj = b->getElement();
    ASSERT_NE(obj, nullptr);
    // Blue is compared exactly with 0, since neither the green nor the red state has any blue; the
    // other channels allow for rounding.
    auto near = [](const VRS::Color& c, double r, double g, double a) {
        return std::abs(c.r - r) < 1e-12 && std::abs(c.g - g) < 1e-12 && c.b == 0 && std::abs(c.a - a) < 1e-12;
    };
    // One factor per pair of opposite faces, in plane order x, y, z. It scales both the colour and
    // the opacity of 0.4, so a y face has green 0.85 and alpha 0.4 * 0.85 = 0.34.
    const double factor[6] = {1, 1, 0.85, 0.85, 0.75, 0.75};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(near(b->getPlane(i)->getColorAttribute()->getColor(), 0, factor[i], 0.4 * factor[i])) << i;
    EXPECT_TRUE(b->getMaterial()->isTransparent());
    EXPECT_EQ(b->getSceneThing()->mask(b->getFaces()), MClippingBox::SHAPE_MASK);

    s.doc->selectElement(obj);
    // 5 is binary 101 and the filter drops to 1 after deselecting, so selection adds one bit and
    // leaves the lowest bit set.
    EXPECT_EQ(b->getSceneThing()->filter(), 5u);
    // A press on a face turns it red until release; nothing else changes.
    MClipPlane* face = b->getPlane(2);
    // The hit is looked up from the face's scene thing but answered as a draggable. The cast
    // converts the plane to that same base so that the two pointers can be compared.
    EXPECT_EQ(s.cs()->findSelectedObject(face->getFace()), static_cast<MIDragable*>(face));
    // The planes and the undo state are recorded before the press, because the whole press, motion
    // and release must leave both unchanged.
    const VRS::Bounds before = planeBox(b);
    const bool couldUndo = s.doc->canUndo();
    EXPECT_TRUE(face->dragStart(10, 10, nullptr));
    EXPECT_TRUE(near(face->getColorAttribute()->getColor(), 0.85, 0, 0.34));
    EXPECT_TRUE(face->dragMotion(20, 20, nullptr));
    EXPECT_TRUE(face->dragEnd(20, 20, nullptr));
    EXPECT_TRUE(near(face->getColorAttribute()->getColor(), 0, 0.85, 0.34));
    EXPECT_TRUE(planeBox(b) == before);
    EXPECT_EQ(s.doc->canUndo(), couldUndo);

    // Drawn, the faces tint the white background green inside the box.
    auto greenish = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                // Each comparison yields 0 or 1, so the sum counts pixels. Green must lead both
                // other channels by more than 40, which leaves out white and grey pixels, where
                // the channels are equal.
                n += qGreen(p) > qRed(p) + 40 && qGreen(p) > qBlue(p) + 40;
            }
        return n;
    };
    EXPECT_GT(greenish(s.render("clip_faces.png")), 100);

    s.doc->deselect();
    EXPECT_EQ(b->getSceneThing()->filter(), 1u);
    // Zero is a fair demand because the background is white and the scene has no content besides
    // the clipping box, so green pixels can come only from the faces.
    EXPECT_EQ(greenish(s.render()), 0);
}

// Renders one red square three times under the same viewing box and compares the measured red
// areas, so the only thing that changes between the runs is the clipping object.
TEST(Scene3dClippingBox, ContentIsClippedToTheBox) {
    // No box node yet: a red square across the viewing box stands in for it.
    const std::string square =
        "<Obj3d Type=\"Surface\"><Img3d><Mesh3d UMesh=\"2\" VMesh=\"2\" FillColor=\"#ff0000\" "
        "ULinesVisible=\"false\" VLinesVisible=\"false\" PointsVisible=\"false\">"
        "<P3>-1 -1 0</P3><P3>1 -1 0</P3><P3>-1 1 0</P3><P3>1 1 0</P3></Mesh3d></Img3d></Obj3d>";
    // Unclipped, clipped to the half cube, clipped to the quarter cube.
    const double halves[3] = {0, 0.5, 0.25};
    int width[3] = {0, 0, 0}, height[3] = {0, 0, 0}, count[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        // A half size of 0 means that no clipping object is added. Lighting is off so that the
        // square's shade comes from its fill colour and not from its angle to a light.
        Scene s(scene(viewBox(-1, 1) + square + (halves[k] > 0 ? clipObject(cube(halves[k])) : std::string()),
                      "BackgroundColor=\"#ffffff\" Lighting=\"None\""));
        const QImage img = s.render(k == 1 ? "clipped.png" : nullptr);
        // The red area's extent.
        int x0 = img.width(), x1 = -1, y0 = img.height(), y1 = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (isRed(img.pixel(x, y))) {
                    // The extent starts inverted, with the minima at the image size and the maxima
                    // at -1, so the first red pixel sets all four values.
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                    ++count[k];
                }
        // This has to stop the test before the sizes are used: with no red pixel the inverted
        // extent would give a meaningless width and height.
        ASSERT_GT(count[k], 100);
        width[k] = x1 - x0 + 1;
        height[k] = y1 - y0 + 1;
        // A filled rectangle: nothing red outside the projected box.
        EXPECT_GT(count[k], 0.95 * width[k] * height[k]);
    }
    EXPECT_GT(count[0], count[1]);
    // The clipping margin is proportional to the box, so the ratio stays exact: 0.501 against
    // 0.2505. The three pixels of tolerance cover rounding at the edges.
    EXPECT_NEAR(width[2], width[1] * 0.5, 3);
    EXPECT_NEAR(height[2], height[1] * 0.5, 3);
}
