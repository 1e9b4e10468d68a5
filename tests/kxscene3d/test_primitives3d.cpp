// Text, line and arrow nodes: their shapes after attribute changes, the
// camera-dependent geometry computed before each drawing (read from an
// engine set up by hand, from two camera positions) and what they put on
// screen under real GL.
#include "canvas_fixture.h"
#include "gl_target.h"
#include "scene3d_fixture.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_arrow3d.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_eps.h"
#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_line3d.h"
#include "scene3d/scene3d_object.h"
#include "scene3d/scene3d_synth.h"
#include "scene3d/scene3d_text3d.h"
#include "scene3d/scene3d_tube.h"
#include "scene3d/scene3d_util.h"
#include "scene3d/scene3d_view.h"

#include "plot/plot_arrow3d.h"
#include "plot/plot_line3d.h"
#include "plot/plot_text3d.h"
#include "plot/plot_tokens.h"
#include "vrs/vrs_shapes.h"

#include <QGLFramebufferObject>
#include <QGLWidget>
#include <QImage>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

using namespace Graph3D;
using PlotDom::getToken;

namespace {

// Wraps the given elements in a Canvas document of 50 by 50 with absolute layout. The string goes
// in unchanged, so it must be well-formed XML, quotes included, before Scene3dTest::loadXpd parses
// it.
Mut::Ref<PlotDom::PlotDocument> load(const std::string& content)
{
    const std::string xpd = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas Width=\"50\" Height=\"50\" "
                            "Layout=\"Absolute\">" +
                            content + "</Canvas>\n";
    return Scene3dTest::loadXpd(xpd);
}

// Writes six ViewingBox elements in the order min, max for x, y and z. The number appears twice,
// as the Val attribute and as the element's text, from the same string, so the two cannot differ.
std::string box(double x0, double x1, double y0, double y1, double z0, double z1)
{
    std::string s;
    const char* names[] = {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};
    const double v[] = {x0, x1, y0, y1, z0, z1};
    for (int i = 0; i < 6; ++i) {
        // std::to_string writes six decimals, so bounds are rounded: 2 / sqrt(3) = 1.1547005...
        // becomes 1.154701. Tests that compare points with values computed from the exact bounds
        // need a tolerance near 1e-5, not the default 1e-9.
        const std::string n = std::to_string(v[i]);
        s += std::string("<ViewingBox") + names[i] + " Val=\"" + n + "\">" + n + "</ViewingBox" + names[i] + ">";
    }
    return s;
}

using Scene3dTest::GLTarget;
using Scene3dTest::ImageWidget;

// A scene of 50 mm square at 96 dpi holding the given primitives in one frame.
struct Scene {
    // sceneAttrs is pasted into the Scene3d start tag as it stands, so it has to be a list of
    // complete attributes. The primitives all land in the one Img3d frame, in the order of the
    // string, and find() counts on that order.
    explicit Scene(const std::string& primitives, const std::string& viewingBox = box(-1, 1, -1, 1, -1, 1),
                   const char* sceneAttrs = "")
        : doc(load(std::string("<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" ") + sceneAttrs +
                   "><CoordinateSystem3d>" + viewingBox + "<Obj3d Type=\"Surface\"><Img3d>" + primitives +
                   "</Img3d></Obj3d></CoordinateSystem3d></Scene3d>")),
          sc(new MSceneCanvas(w.canvas(), doc.get(), nullptr))
    {
        // The canvas area is set by hand before the update and the view reset, so that both run
        // with the requested size already in place.
        sc->getGLCanvas()->canvasArea = sc->getRequestedSize();
        sc->updateCanvas();
        sc->resetViews(true);
    }
    MCoordinateSystem3d* cs() const { return sc->getScenes()[0]->getView()->getFirstCoordinateSystem(); }
    // The n-th node of type T in the tree.
    template <class T>
    T* find(int n = 0) const
    {
        // Walks the tree depth first and counts n down at matching nodes, so find<T>(1) passes
        // over one match and returns the second. A node is tested before its children.
        // dynamic_cast also accepts classes derived from T, and those count as matches too.
        // Returns null when there are fewer than n + 1 matches.
        T* found = nullptr;
        std::function<void(MINode*)> walk = [&](MINode* node) {
            if (found)
                return;
            if (auto* t = dynamic_cast<T*>(node))
                if (n-- == 0)
                    found = t;
            for (auto& c : node->getChildNodes())
                walk(c.get());
            // An object's frames are reached through getFrames() after its child nodes; the
            // primitives sit inside these frames, so without this step the tests would not reach
            // them.
            if (auto* object = dynamic_cast<MObject3d*>(node))
                for (auto& f : object->getFrames())
                    walk(f.get());
        };
        walk(cs());
        return found;
    }
    QImage render(const char* png = nullptr)
    {
        const VRS::Area size = sc->getRequestedSize();
        QImage img = w.renderPixmap(size.width, size.height).toImage();
        // The result of save() is not looked at: a missing picture directory does not fail a test,
        // and the checks work on the returned image, not on the file.
        if (png)
            img.save(QString::fromLocal8Bit(qgetenv("KXSCENE3D_PNG_DIR")) + "/" + png);
        return img;
    }
    // Members are built in the order declared here, whatever the initialiser list says: the canvas
    // takes pointers to the document and the widget and so comes last. Destruction runs the other
    // way, canvas first, which keeps both alive as long as it is.
    Mut::Ref<PlotDom::PlotDocument> doc;
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc;
};

// An engine with a perspective camera at eye looking at the origin of the
// node's document coordinates, on a 400 x 400 pixel viewport.
struct Camera {
    // Fills in the state a node reads in preEvaluate, so its geometry can be computed without
    // drawing. up must not be parallel to eye, since the camera's sideways direction would then be
    // undefined; tests looking along z pass the y axis instead.
    Camera(const VRS::Vector& eye, const VRS::Vector& up = VRS::Vector(0, 0, 1))
    {
        engine = new VRS::Engine;
        engine->setBaseViewport(VRS::Area(0, 0, 400, 400));
        engine->setProjectionMatrix(VRS::Perspective(30, 0.1, 100).matrix());
        const VRS::Matrix view = VRS::LookAt(eye, VRS::Vector(), up).matrix();
        engine->setViewingMatrix(view);
        // The modelview matrix equals the viewing matrix: there is no model transform between the
        // node and the world, so eye can be given directly in the node's coordinates.
        engine->setModelviewMatrix(view);
    }
    // Pixels between two points of scaled space.
    double pixels(const VRS::Vector& a, const VRS::Vector& b, const VRS::Vector& scales) const
    {
        return MScaledView(engine.get(), scales).pixels.distance(a, b);
    }
    // Pixels across the tube c of the given radius, at the point of its axis
    // nearest to the line of sight.
    double tubeWidth(const VRS::Cone* c, double radius, const VRS::Vector& scales) const
    {
        // Everything is worked out in scaled space, where the cone's points are held. The width is
        // measured at one point of the axis because perspective makes a tube of constant radius
        // look thicker where it is nearer.
        const MScaledView view(engine.get(), scales);
        const VRS::Vector u = c->top() - c->base();
        const VRS::Vector w = c->base() - view.eye;
        const double a = u.dot(u), b = u.dot(view.sight), cc = view.sight.dot(view.sight), d = u.dot(w),
                     e = view.sight.dot(view.eye - c->base());
        // Parameter of the axis point closest to the line through the eye along view.sight; 0 is
        // the base, 1 the top, and clamping keeps it on the tube. Example: base (-1,0,0), top
        // (1,0,0), eye (0,-5,0), sight (0,1,0) give a = 4, b = 0, cc = 1, d = -2, so t = -2 / -4 =
        // 0.5, the middle. The divisor is zero when axis and sight are parallel, so callers must
        // not look along the tube.
        const double t = std::clamp((cc * d + b * e) / (b * b - a * cc), 0.0, 1.0);
        const VRS::Vector k = c->base() + u * t;
        // Perpendicular both to the axis and to the ray from the eye to k, so a step of radius
        // along it is seen without foreshortening. Twice that step in pixels is the visible
        // diameter. It needs an eye that is off the axis.
        const VRS::Vector side = u.cross(k - view.eye).normalized();
        return 2 * view.pixels.distance(k, k + side * radius);
    }
    VRS::SO<VRS::Engine> engine;
};

double mmToPixels(double mm)
{
    // 567 / 1440 is 0.39375, close to the 0.3937 inches in a centimetre. At 96 pixels per inch 2
    // mm give 96 * 113.4 / 1440 = 7.56 pixels and 3 mm give 11.34.
    return 96 * (mm / 10 * 567) / 1440;
}

VRS::Vector at(VRS::Array<VRS::Vector>* a, std::size_t i)
{
    return a->get(i);
}

void expectNear(const VRS::Vector& v, const VRS::Vector& w, double eps = 1e-9)
{
    // These are EXPECT checks, so a test goes on after a mismatch, and the failure is reported at
    // this line and not at the caller's.
    EXPECT_NEAR(v.x, w.x, eps);
    EXPECT_NEAR(v.y, w.y, eps);
    EXPECT_NEAR(v.z, w.z, eps);
}

Mut::Token tok(int id)
{
    return getToken(id);
}

}  // namespace

// ---- Text ---------------------------------------------------------------

TEST(Scene3dText, BillboardAndOutlineTexts)
{
    // One node goes through the whole test, so each block starts from the state the previous one
    // left behind. No Billboarding attribute is given here, and the text starts as a bitmap
    // billboard.
    Scene s("<Text3d Position=\"0.5 0.25 0\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" "
            "TextFont=\"'DejaVu Sans' 12 #ff0000 Left\">Hi</Text3d>");
    MText3d* t = s.find<MText3d>();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->getBitmapText(), nullptr);
    EXPECT_EQ(t->getPolygonText(), nullptr);
    EXPECT_EQ(t->getBitmapText()->text(), "Hi");
    expectNear(t->getBitmapText()->position(), VRS::Vector(0.5, 0.25, 0));
    // The mode numbers are those of the alignment table further down: 0 is Left horizontally and 3
    // is BaseLine vertically.
    EXPECT_EQ(t->getBitmapText()->alignmentH(), 0);
    EXPECT_EQ(t->getBitmapText()->alignmentV(), 3);
    EXPECT_EQ(t->getFillMaterial()->diffuse(), VRS::Color(1, 0, 0));
    // Marker first, then material, frame and the text.
    VRS::SceneThing* thing = t->getSceneThing();
    ASSERT_EQ(thing->size(), 4u);
    EXPECT_EQ(thing->element(0), t->getElementMarker());
    EXPECT_NE(t->getElementMarker()->token(), 0u);
    EXPECT_EQ(thing->element(3), t->getBitmapText());
    // A new text in the child.
    auto* child = dynamic_cast<MDom::Text*>(t->getElement()->firstChild());
    ASSERT_NE(child, nullptr);
    // The string lives in a text child of the element. The node rereads it when it is told of
    // tok_Text, and the original is put back afterwards because later checks expect "Hi".
    child->setData("Ho");
    EXPECT_TRUE(t->updateAttribute(tok_Text));
    EXPECT_EQ(t->getBitmapText()->text(), "Ho");
    child->setData("Hi");
    EXPECT_TRUE(t->updateAttribute(tok_Text));

    PlotDom::Text3d* e = t->getElement();
    // The element is changed first and the node is told afterwards through updateAttribute; the
    // same two steps repeat for each change below. Switching the mode drops one text object and
    // creates the other, so pointers to the old text must not be kept.
    e->billboarding = false;
    EXPECT_TRUE(t->updateAttribute(tok(PlotDom::id_Billboarding)));
    ASSERT_NE(t->getPolygonText(), nullptr);
    EXPECT_EQ(t->getBitmapText(), nullptr);
    EXPECT_EQ(t->getPolygonText()->text(), "Hi");
    // thing was fetched before the switch. The node keeps its SceneThing and exchanges the text
    // inside it, still at index 3 after marker, material and frame.
    EXPECT_EQ(thing->element(3), t->getPolygonText());
    EXPECT_EQ(t->getPixelHeight(), 16);  // 12 pt at 96 dpi
    const VRS::Matrix& m = t->getTextFrame()->getMatrix();
    // Text x follows BaseDir and text y, the direction letters rise in, follows FaceDir. Local z
    // is FaceDir x BaseDir, here z x x = y.
    expectNear(m.transformDirection(VRS::Vector(1, 0, 0)), VRS::Vector(1, 0, 0));
    expectNear(m.transformDirection(VRS::Vector(0, 1, 0)), VRS::Vector(0, 0, 1));
    expectNear(m.transformDirection(VRS::Vector(0, 0, 1)), VRS::Vector(0, 1, 0));
    // The anchor in the frame lands on Position.
    expectNear(m * t->getPolygonText()->position(), VRS::Vector(0.5, 0.25, 0));

    // Degenerate directions.
    struct {
        // face and base go into the element; x and y are the expected images of the text axes. A
        // zero FaceDir falls back to z. A BaseDir parallel to FaceDir is replaced by x, or by y
        // when FaceDir itself lies along x. A slanted BaseDir loses its part along FaceDir:
        // (1,1,0) with face (0,2,0) leaves (1,0,0).
        VRS::Vector face, base, x, y;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {0, 0, 5}, {1, 0, 0}, {0, 0, 1}},
        {{3, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}},
        {{0, 2, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (auto& c : cases) {
        e->faceDir = {c.face.x, c.face.y, c.face.z};
        e->baseDir = {c.base.x, c.base.y, c.base.z};
        // Telling the node about Position is enough: the frame is rebuilt from the position and
        // both directions together.
        EXPECT_TRUE(t->updateAttribute(tok(PlotDom::id_Position)));
        const VRS::Matrix& f = t->getTextFrame()->getMatrix();
        expectNear(f.transformDirection(VRS::Vector(1, 0, 0)), c.x);
        expectNear(f.transformDirection(VRS::Vector(0, 1, 0)), c.y);
        // The frame is a mirror with determinant -1, so the size alone is checked here; the test
        // with random frames also checks the sign.
        EXPECT_NEAR(std::fabs(f.determinant()), 1, 1e-12);
    }

    // Alignments, also on the outline text.
    struct {
        // Horizontal modes are 0 left, 1 centre, 2 right; vertical ones are 0 bottom, 1 centre, 2
        // top, 3 base line. The last row passes words of the wrong direction, Top horizontally and
        // Left vertically, and these fall back to 0 and 3.
        int h, v, modeH, modeV;
    } aligns[] = {{PlotDom::id_Center, PlotDom::id_Center, 1, 1},
                  {PlotDom::id_Right, PlotDom::id_Top, 2, 2},
                  {PlotDom::id_Left, PlotDom::id_Bottom, 0, 0},
                  {PlotDom::id_Left, PlotDom::id_BaseLine, 0, 3},
                  {PlotDom::id_Top, PlotDom::id_Left, 0, 3}};
    for (auto& a : aligns) {
        e->horizontalAlignment = tok(a.h);
        e->verticalAlignment = tok(a.v);
        // The vertical token alone is announced although both alignments changed: one update
        // rereads the two.
        EXPECT_TRUE(t->updateAttribute(tok(PlotDom::id_VerticalAlignment)));
        EXPECT_EQ(t->getPolygonText()->alignmentH(), a.modeH);
        EXPECT_EQ(t->getPolygonText()->alignmentV(), a.modeV);
    }

    // Back to a billboard, which again sits at Position.
    e->billboarding = true;
    EXPECT_TRUE(t->updateAttribute(tok(PlotDom::id_Billboarding)));
    ASSERT_NE(t->getBitmapText(), nullptr);
    EXPECT_EQ(t->getPolygonText(), nullptr);
    // A billboard needs no turning, so its frame is the identity and the bitmap text carries
    // Position itself. The outline text instead holds its anchor in the coordinates of the turned
    // frame.
    EXPECT_EQ(t->getTextFrame()->getMatrix(), VRS::Matrix());
    EXPECT_EQ(t->getBitmapText()->alignmentV(), 3);  // the last alignment: Left is no vertical one

    // The return value tells whether the node handles the attribute: fonts concern a text,
    // LineColor does not.
    EXPECT_TRUE(t->updateAttribute(tok(PlotDom::id_TitleFont)));
    EXPECT_FALSE(t->updateAttribute(tok(PlotDom::id_LineColor)));
    EXPECT_TRUE(t->isElement(e));
    EXPECT_FALSE(t->isElement(nullptr));
}

TEST(Scene3dText, MissingFamilyLeavesANewTextEmpty)
{
    // A font that cannot be found must not break the node in either mode.
    for (const char* board : {"true", "false"}) {
        Scene s(std::string("<Text3d Position=\"0 0 0\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" Billboarding=\"") +
                board + "\" TextFont=\"'No Such Family Here' 12 #00ff00 Left\">Hi</Text3d>");
        MText3d* t = s.find<MText3d>();
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->setFont()) << board;
        EXPECT_EQ(t->getBitmapText(), nullptr);
        EXPECT_EQ(t->getPolygonText(), nullptr);
        // Marker, material and frame are still there; the fourth entry, the text, is left out. The
        // colour is taken from TextFont even though its family failed.
        EXPECT_EQ(t->getSceneThing()->size(), 3u);
        EXPECT_EQ(t->getFillMaterial()->diffuse(), VRS::Color(0, 1, 0));
        s.render();  // nothing to draw, nothing fails
    }
    // Compares two truth values, so the check holds on machines with the Times font and on
    // machines without it: a font object is expected exactly when the font is available.
    EXPECT_EQ(MText3d::createFont3d(PlotDom::FontStyle::standard()) != nullptr,
              VRS::KxFont::fontAvailable("Times"));
}

// The outline text keeps its letters pixelHeight tall on screen.
TEST(Scene3dText, OutlineTextKeepsItsPixelHeight)
{
    Scene s("<Text3d Position=\"0 0 0\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" Billboarding=\"false\" "
            "TextFont=\"'DejaVu Sans' 24 #000000 Left\">H</Text3d>");
    MText3d* t = s.find<MText3d>();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->getPolygonText(), nullptr);
    EXPECT_EQ(t->getPixelHeight(), 32);
    // The eyes are about 6 and exactly 13 units from the origin. Letters of fixed size in the
    // scene would differ in pixels by a factor of two, so the height has to be adapted to the
    // camera.
    for (const VRS::Vector& eye : {VRS::Vector(0, -6, 0.5), VRS::Vector(3, -12, 4)}) {
        Camera cam(eye);
        t->preEvaluate(cam.engine.get());
        // The geometry is read after the whole pair of calls, so what preEvaluate computed has to
        // outlast postEvaluate.
        t->postEvaluate(cam.engine.get());
        const double a = t->getPolygonText()->getAscender();
        const VRS::Vector top = t->getTextFrame()->getMatrix().transformDirection(VRS::Vector(0, a, 0));
        // Measured across the line of sight at the origin.
        const VRS::Vector d = (VRS::Vector() - eye).normalized();
        // Removing the part along the line of sight leaves what the viewer sees of the letter's
        // height. For the eye (3,-12,4) the upright direction has 4/13 along the sight, so sqrt(1
        // - 16/169) = 0.951 remains and the 32 pixels shrink to about 30.4.
        const VRS::Vector across = top - d * top.dot(d);
        PixelTransform px(cam.engine.get());
        EXPECT_NEAR(px.distance(VRS::Vector(), across), 32 * across.length() / top.length(), 0.5);
    }
}

// ---- Line ---------------------------------------------------------------

TEST(Scene3dLine, ExtensionsAndDegenerateSegments)
{
    // A box of diagonal 2 with equal axis scales.
    const double side = 2 / std::sqrt(3.0);
    Scene s("<Line3d From=\"0 0 0\" To=\"1 0 0\" Tubular=\"false\"/>", box(0, side, 0, side, 0, side));
    MLine3d* l = s.find<MLine3d>();
    ASSERT_NE(l, nullptr);
    // The node's line points are in scaled space: document coordinates times the scale of their
    // axis. Equal scales keep the expected values below simple.
    const VRS::Vector sc = axisScales(l->getImg3d());
    EXPECT_NEAR(sc.x, sc.y, 1e-12);
    EXPECT_NEAR(sc.x, sc.z, 1e-12);
    // The filter picks shapes by the bits of their mask. The line has mask 4 and the tube mask 2,
    // so 5 shows the line and 3 the tube, as checked at the end of the loop below.
    EXPECT_EQ(l->getSceneThing()->filter(), 5u);
    PlotDom::Line3d* e = l->getElement();
    Camera cam(VRS::Vector(0.5, -5, 2));
    struct {
        int ext;
        // Expected x of both ends before scaling. A prolonged end lies 20 from From, in either
        // direction; measured from To it would be at 21.
        double from, to;
    } cases[] = {{PlotDom::id_Finite, 0, 1}, {PlotDom::id_SemiInfinite, 0, 20}, {PlotDom::id_Infinite, -20, 20}};
    for (auto& c : cases) {
        e->extension = tok(c.ext);
        // No updateAttribute call comes between the change and this one: preEvaluate reads the
        // extension from the element afresh.
        l->preEvaluate(cam.engine.get());
        // The box's bounds are written with six decimals.
        expectNear(at(l->getLinePoints(), 0), VRS::Vector(c.from * sc.x, 0, 0), 1e-5);
        expectNear(at(l->getLinePoints(), 1), VRS::Vector(c.to * sc.x, 0, 0), 1e-5);
    }
    // The box of the node stays the segment's.
    const VRS::Bounds b = l->boundingBox(nullptr);
    expectNear(b.getURB(), VRS::Vector(1, 0, 0));

    // From = To: one point, in line and tube mode, prolonged or not.
    for (bool tube : {false, true}) {
        e->tubular = tube;
        l->updateAttribute(tok(PlotDom::id_Tubular));
        EXPECT_EQ(l->getSceneThing()->filter(), tube ? 3u : 5u);
        e->to = {0, 0, 0};
        l->updateAttribute(tok(PlotDom::id_To));
        l->preEvaluate(cam.engine.get());
        ASSERT_NE(l->getPointShape(), nullptr);
        EXPECT_EQ(l->getPointShape()->vertices()->size(), 1u);
        auto shapes = l->getSceneThing()->contentOf<VRS::Shape>();
        // The point takes the place of the line or tube, so exactly one shape may be left; an
        // extra one would be drawn on top of it.
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0], l->getPointShape());
        EXPECT_EQ(l->getPointStyleAttribute()->smoothing(), 2);
        // Moving To away brings back the line or the tube.
        e->to = {1, 0, 0};
        l->updateAttribute(tok(PlotDom::id_To));
        EXPECT_EQ(l->getPointShape(), nullptr);
        shapes = l->getSceneThing()->contentOf<VRS::Shape>();
        ASSERT_EQ(shapes.size(), 1u);
        if (tube)
            EXPECT_EQ(shapes[0], l->getTubeCylinder());
        else
            EXPECT_EQ(shapes[0], l->getLineShape());
        EXPECT_EQ(l->getSceneThing()->mask(shapes[0]), tube ? 2u : 4u);
    }
    // The line shares the font attribute with other nodes, while TipStyle belongs to arrows and is
    // refused.
    EXPECT_TRUE(l->updateAttribute(tok(PlotDom::id_TitleFont)));
    EXPECT_FALSE(l->updateAttribute(tok(PlotDom::id_TipStyle)));
}

TEST(Scene3dLine, TubeKeepsItsScreenDiameter)
{
    // Unequal axis scales: the box is long in x and flat in z.
    Scene s("<Line3d From=\"-3 -0.5 0\" To=\"3 0.5 0.1\" TubeDiameter=\"2\" LineColor=\"#0000ff\"/>",
            box(-4, 4, -1, 1, -0.2, 0.2));
    MLine3d* l = s.find<MLine3d>();
    ASSERT_NE(l, nullptr);
    const VRS::Vector sc = axisScales(l->getImg3d());
    // Secures the premise of the test: with nearly equal scales, a radius computed without regard
    // to them would pass as well.
    EXPECT_GT(std::fabs(sc.x - sc.z) / sc.x, 0.5);
    EXPECT_EQ(l->getSceneThing()->filter(), 3u);
    const double want = mmToPixels(2);
    double radius = 0;
    for (const VRS::Vector& eye : {VRS::Vector(0, -8, 3), VRS::Vector(-4, -3, 6)}) {
        Camera cam(eye);
        l->preEvaluate(cam.engine.get());
        ASSERT_NE(l->getTubeCylinder(), nullptr);
        const VRS::Cone* c = l->getTubeCylinder();
        EXPECT_EQ(c->baseRadius(), l->getTubeRadius());
        EXPECT_NE(l->getTubeRadius(), radius);  // the camera moved
        // The tolerance is one per cent of the 7.56 pixels that 2 mm make, or about 0.08 pixels.
        radius = l->getTubeRadius();
        // At the segment's point nearest to the line of sight, across it.
        EXPECT_NEAR(cam.tubeWidth(c, radius, sc), want, 0.01 * want) << eye.x;
    }
    // Toggling Tubular keeps the radius found.
    PlotDom::Line3d* e = l->getElement();
    e->tubular = false;
    l->updateAttribute(tok(PlotDom::id_Tubular));
    EXPECT_EQ(l->getSceneThing()->filter(), 5u);
    EXPECT_EQ(l->getTubeCylinder(), nullptr);
    e->tubular = true;
    // No preEvaluate happens between the two toggles, so the new cylinder can only take its radius
    // from what the node remembered.
    l->updateAttribute(tok(PlotDom::id_Tubular));
    EXPECT_EQ(l->getSceneThing()->filter(), 3u);
    EXPECT_EQ(l->getTubeRadius(), radius);
    // Seen end-on the radius of the last frame stays, finite.
    Camera endOn(VRS::Vector(3, 0.5, 0.1) + (VRS::Vector(6, 1, 0.1)) * 2, VRS::Vector(0, 0, 1));
    Camera endOnScaled(scaled(VRS::Vector(6, 1, 0.1), sc) * 3);
    for (Camera* cam : {&endOn, &endOnScaled}) {
        l->preEvaluate(cam->engine.get());
        EXPECT_TRUE(std::isfinite(l->getTubeRadius()));
        EXPECT_GT(l->getTubeRadius(), 0);
    }
}

TEST(Scene3dLine, TubeAcrossTheViewShowsItsDiameter)
{
    Scene s("<Line3d From=\"-2 0 0\" To=\"2 0 0\" TubeDiameter=\"3\" LineColor=\"#0000ff\"/>", box(-1, 1, -1, 1, -1, 1),
            "BackgroundColor=\"#ffffff\" Lighting=\"None\"");
    // Looking along y: the tube runs straight across the view.
    MCameraInfo camera;
    // Just the y position and the view angle are set; the other fields of the camera keep their
    // defaults.
    camera.position[1] = -6;
    camera.viewAngle = 0.5;
    s.sc->getScenes()[0]->getView()->setCameraInfo(camera);
    const QImage img = s.render("line_tube.png");
    ASSERT_FALSE(img.isNull());
    // A vertical cut through the middle, across the tube's axis.
    const int x = img.width() / 3;
    int first = -1, last = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb p = img.pixel(x, y);
        // White also has high blue, so red and green must be low too. Blended pixels at the rim
        // count if they are mainly blue, which is why a whole pixel of tolerance is allowed.
        if (qBlue(p) > 100 && qRed(p) < 120 && qGreen(p) < 120) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    ASSERT_GE(first, 0);
    // Both end rows belong to the tube, hence the + 1. The expected 11.34 pixels accept 11 or 12
    // rows.
    EXPECT_NEAR(last - first + 1, mmToPixels(3), 1.0);
}

// ---- Arrow --------------------------------------------------------------

TEST(Scene3dArrow, TipFacesTheViewerAndKeepsItsSize)
{
    Scene s("<Arrow3d From=\"-1 -0.5 0\" To=\"1 0.5 0\" Tubular=\"false\" TipStyle=\"Filled\"/>",
            box(-2, 2, -1, 1, -0.5, 0.5));
    MArrow3d* a = s.find<MArrow3d>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getSceneThing()->filter(), 5u);
    const VRS::Vector sc = axisScales(a->getImg3d());
    const VRS::Vector to = scaled(VRS::Vector(1, 0.5, 0), sc);
    // n points from the tip back along the shaft, in scaled space like the tip points it is
    // compared with.
    const VRS::Vector n = (scaled(VRS::Vector(-1, -0.5, 0), sc) - to).normalized();
    const double h = PlotDom::Arrow3d::kTipAngle / 2;
    for (const VRS::Vector& eye : {VRS::Vector(0, -8, 3), VRS::Vector(5, 2, 6)}) {
        Camera cam(eye);
        a->preEvaluate(cam.engine.get());
        VRS::Array<VRS::Vector>* tip = a->getTipPoints();
        // Point 1 is the apex at To; points 0 and 2 are the two corners of the base.
        expectNear(at(tip, 1), to);
        const double len = (at(tip, 0) - to).length();
        EXPECT_NEAR((at(tip, 2) - to).length(), len, 1e-9);
        // Opening angle 10 degrees.
        EXPECT_NEAR((at(tip, 0) - to).normalized().dot((at(tip, 2) - to).normalized()), std::cos(2 * h), 1e-9);
        // Its side, laid across the line of sight at the origin, measures 4 mm.
        const MScaledView view(cam.engine.get(), sc);
        const VRS::Vector q = at(tip, 0) - to;
        // Taking out the part along the sight and stretching the rest back to the side's full
        // length undoes the foreshortening. What remains can be compared with the full 4 mm, 15.12
        // pixels, wherever the camera stands.
        const VRS::Vector across = (q - view.sight * q.dot(view.sight)).normalized() * q.length();
        EXPECT_NEAR(view.pixels.distance(VRS::Vector(), across), mmToPixels(4), 0.01 * mmToPixels(4));
        // Turned to the viewer: the base runs across the view.
        EXPECT_NEAR((at(tip, 0) - at(tip, 2)).dot(view.sight), 0, 1e-9);
        // The shaft ends at the base centre.
        expectNear(at(a->getLinePoints(), 1), (at(tip, 0) + at(tip, 2)) * 0.5, 1e-9);
        // The base centre lies cos(h) times the side length behind the apex. With half of 10
        // degrees that is 0.996 of the side.
        expectNear(at(a->getLinePoints(), 1), to + n * (std::cos(h) * len), 1e-9);
    }
    // Styles: the tip shape's primitive and face style.
    PlotDom::Arrow3d* e = a->getElement();
    // An Open tip has no base line for the shaft to stop at, so the shaft runs on to the apex. The
    // other two styles end it at the base.
    struct {
        int style, type, face;
        bool shaftToTip;
    } styles[] = {{PlotDom::id_Open, 3, VRS::FaceStyle::Lines, true},
                  {PlotDom::id_Closed, 5, VRS::FaceStyle::Lines, false},
                  {PlotDom::id_Filled, 5, VRS::FaceStyle::Filled, false}};
    Camera cam(VRS::Vector(0, -8, 3));
    for (auto& st : styles) {
        e->tipStyle = tok(st.style);
        EXPECT_TRUE(a->updateAttribute(tok(PlotDom::id_TipStyle)));
        a->preEvaluate(cam.engine.get());
        EXPECT_EQ(a->getTipShape()->primitiveType(), st.type);
        EXPECT_EQ(a->getTipFaceStyle()->front(), st.face);
        EXPECT_TRUE(a->getSceneThing()->contains(a->getTipFaceStyle()));
        // An exact comparison: for Open the shaft's end has to be To itself, not a computed point
        // close to it.
        EXPECT_EQ(at(a->getLinePoints(), 1) == to, st.shaftToTip);
    }
}

TEST(Scene3dArrow, PointingAtTheCameraFallsBack)
{
    struct {
        // Seen along the arrow there is no sideways direction to take from the view, so a fixed
        // axis replaces it: z in general, and y when the arrow itself runs along z.
        VRS::Vector from, to, axis;
    } cases[] = {{{-1, -1, 0}, {1, 1, 0}, {0, 0, 1}}, {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}}};
    for (auto& c : cases) {
        Scene s("<Arrow3d From=\"0 0 0\" To=\"1 1 1\" Tubular=\"false\"/>");
        MArrow3d* a = s.find<MArrow3d>();
        ASSERT_NE(a, nullptr);
        a->getElement()->from = {c.from.x, c.from.y, c.from.z};
        // Both ends are changed but the node is told once, about To, and rereads From as well.
        a->getElement()->to = {c.to.x, c.to.y, c.to.z};
        a->updateAttribute(tok(PlotDom::id_To));
        const VRS::Vector sc = axisScales(a->getImg3d());
        // The eye on the arrow's line beyond its tip.
        const VRS::Vector eye = c.to + (c.to - c.from) * 3;
        Camera cam(eye, c.axis.z == 1 ? VRS::Vector(0, 0, 1) : VRS::Vector(0, 1, 0));
        a->preEvaluate(cam.engine.get());
        expectNear(a->getFallbackAxis(), c.axis);
        VRS::Array<VRS::Vector>* tip = a->getTipPoints();
        const double len = (at(tip, 0) - at(tip, 1)).length();
        EXPECT_GT(len, 0);
        EXPECT_TRUE(std::isfinite(len));
        const VRS::Vector n = (scaled(c.from, sc) - scaled(c.to, sc)).normalized();
        const VRS::Vector side = (at(tip, 0) - at(tip, 2)).normalized();
        // Fixes the order of the two corners as well as the line they lie on. In the first case n
        // is (-0.71,-0.71,0), and z x n gives (0.71,-0.71,0).
        expectNear(side, c.axis.cross(n).normalized(), 1e-9);
    }
}

TEST(Scene3dArrow, TubeAndCone)
{
    Scene s("<Arrow3d From=\"-1 0 0\" To=\"1 0 0\" TubeDiameter=\"1\"/>", box(-1, 1, -1, 1, -1, 1),
            "BackgroundColor=\"#ffffff\"");
    MArrow3d* a = s.find<MArrow3d>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getSceneThing()->filter(), 3u);
    Camera cam(VRS::Vector(0.5, -6, 2));
    a->preEvaluate(cam.engine.get());
    ASSERT_NE(a->getTipCone(), nullptr);
    ASSERT_NE(a->getTubeCylinder(), nullptr);
    const VRS::Vector sc = axisScales(a->getImg3d());
    const VRS::Vector to = scaled(VRS::Vector(1, 0, 0), sc);
    const VRS::Cone* cone = a->getTipCone();
    expectNear(cone->top(), to);
    EXPECT_EQ(cone->topRadius(), 0);
    // The distance from base to apex is the cone's height, the side length times cos(h). Dividing
    // gives the side back, and the radius must then be the side times sin(h), so cone and flat tip
    // open at the same angle.
    const double len = (cone->base() - to).length() / std::cos(PlotDom::Arrow3d::kTipAngle / 2);
    EXPECT_NEAR(cone->baseRadius(), len * std::sin(PlotDom::Arrow3d::kTipAngle / 2), 1e-12);
    // The tube stops where the cone starts; a tube running on to To would stick out around the
    // cone's narrow end.
    expectNear(a->getTubeCylinder()->top(), cone->base());
    EXPECT_GT(a->getTubeCylinder()->baseRadius(), 0);
    auto shapes = a->getSceneThing()->contentOf<VRS::Shape>();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(a->getSceneThing()->mask(shapes[1]), 2u);

    // On screen: a black tube with a cone.
    const QImage img = s.render("arrow_tube.png");
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 60;
    EXPECT_GT(dark, 200);

    // No tip length: no cone, the cylinder runs to To.
    a->getElement()->tipLength = 0;
    EXPECT_TRUE(a->updateAttribute(tok(PlotDom::id_TipLength)));
    // render() has evaluated the node with the scene's own camera in the meantime. The new shaft
    // end and the missing cone are read after this evaluation with the hand-made one.
    a->preEvaluate(cam.engine.get());
    EXPECT_EQ(a->getTipCone(), nullptr);
    expectNear(a->getTubeCylinder()->top(), to);
    EXPECT_EQ(a->getSceneThing()->contentOf<VRS::Shape>().size(), 1u);
}

TEST(Scene3dArrow, DegenerateArrowGetsItsTipLater)
{
    Scene s("<Arrow3d From=\"0 0 0\" To=\"0 0 0\" Tubular=\"false\"/>");
    MArrow3d* a = s.find<MArrow3d>();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->getPointShape(), nullptr);
    EXPECT_EQ(a->getTipShape(), nullptr);
    EXPECT_EQ(a->getSceneThing()->contentOf<VRS::Shape>().size(), 1u);
    Camera cam(VRS::Vector(0, -6, 2));
    // With no direction there is nothing to compute a tip from; the call must leave the single
    // point alone.
    a->preEvaluate(cam.engine.get());  // stops at once
    a->getElement()->to = {1, 0, 0};
    a->updateAttribute(tok(PlotDom::id_To));
    // The style changes after To has moved but before the next evaluation, so the tip that appears
    // has to carry the Open style from the start.
    a->getElement()->tipStyle = tok(PlotDom::id_Open);
    a->updateAttribute(tok(PlotDom::id_TipStyle));
    a->preEvaluate(cam.engine.get());
    ASSERT_NE(a->getTipShape(), nullptr);
    EXPECT_EQ(a->getPointShape(), nullptr);
    EXPECT_EQ(a->getTipShape()->primitiveType(), 3);
    EXPECT_EQ(a->getTipFaceStyle()->front(), VRS::FaceStyle::Lines);
    EXPECT_EQ(a->getSceneThing()->contentOf<VRS::Shape>().size(), 2u);
}

// ---- Pixels ---------------------------------------------------------------

TEST(Scene3dPrimitivePixels, TextAndFilledTip)
{
    Scene s("<Text3d Position=\"0 0 0\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" HorizontalAlignment=\"Center\" "
            "VerticalAlignment=\"Center\" TextFont=\"'DejaVu Sans' 24 #ff0000 Left\">X</Text3d>"
            "<Arrow3d From=\"-1 -0.6 0\" To=\"0.6 -0.6 0\" Tubular=\"false\" TipLength=\"8\" "
            "TipAngle=\"0.6\" LineColor=\"#0000ff\" LineWidth=\"0.5\"/>",
            box(-1, 1, -1, 1, -1, 1), "BackgroundColor=\"#ffffff\" Lighting=\"None\"");
    const QImage img = s.render("text_arrow.png");
    ASSERT_FALSE(img.isNull());
    const VRS::Area a = s.sc->getScenes()[0]->getViewport()->getArea();
    // Viewport areas count y from the bottom and image rows run from the top, so the centre is
    // flipped. In an image 100 pixels high, a viewport of the same height starting at 0 gives 99 -
    // 50 = 49.
    const int cx = a.x + a.width / 2, cy = img.height() - 1 - (a.y + a.height / 2);
    int red = 0, blue = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const bool isRed = qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
            // Red counts within 20 pixels of the centre alone, so a text drawn in the wrong place
            // fails. Blue counts over the whole image and so includes the shaft.
            if (isRed && std::abs(x - cx) < 20 && std::abs(y - cy) < 20)
                ++red;
            if (qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 100)
                ++blue;
        }
    EXPECT_GT(red, 15);
    // The tip fills a triangle: far more pixels than the thin shaft.
    EXPECT_GT(blue, 150);
}

// ---- Clipping and the vector export, drawn on a framebuffer with identity
// matrices: scene coordinates are the window's from -1 to 1.

namespace {

// Side of the drawn picture in pixels. With identity matrices a scene coordinate c falls on pixel
// (c + 1) * 50, so -0.8 is at 10 and 0.2 at 60; the pixel positions in the tests below follow from
// this.
constexpr int kSize = 100;

// Window pixel (x, y from the bottom left).
QRgb pixelAt(const QImage& img, int x, int y)
{
    return img.pixel(x, img.height() - 1 - y);
}

bool isColour(QRgb c, int r, int g, int b)
{
    // The three channel differences are added up, so slightly blended pixels pass. Different pure
    // colours stay far apart: blue and white differ by 510.
    return std::abs(qRed(c) - r) + std::abs(qGreen(c) - g) + std::abs(qBlue(c) - b) < 120;
}

// A quad of one colour from x0 to x1 and y0 to y1 in its own thing.
VRS::SceneThing* quad(double x0, double x1, double y0, double y1, const VRS::Color& c)
{
    // The colour comes before the polygon because an attribute acts on what follows it. The thing
    // is returned as a bare pointer, to be appended to a parent straight away.
    auto* t = new VRS::SceneThing;
    t->append(new VRS::ColorAttribute(c));
    t->append(new VRS::PolygonSet(
        8, new VRS::Array<VRS::Vector>({VRS::Vector(x0, y0, 0), VRS::Vector(x1, y0, 0), VRS::Vector(x1, y1, 0),
                                        VRS::Vector(x0, y1, 0)})));
    return t;
}

// Red pixels of a text in a band of rows, left and right of the middle.
std::pair<int, int> redSides(const QImage& img, int y0, int y1)
{
    int left = 0, right = 0;
    // y1 is included in the band, and the column at the middle counts as right.
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < kSize; ++x)
            if (isColour(pixelAt(img, x, y), 255, 0, 0))
                ++(x < kSize / 2 ? left : right);
    return {left, right};
}

}  // namespace

TEST(Scene3dText, TextsAreNotClippedAndLeavePlanesAsTheyWere)
{
    Scene s("<Text3d Position=\"0 0.2 0\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" HorizontalAlignment=\"Center\" "
            "VerticalAlignment=\"Center\" TextFont=\"'DejaVu Sans' 16 #ff0000 Left\">XXXX</Text3d>"
            "<Text3d Position=\"0 -0.45 0\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" HorizontalAlignment=\"Center\" "
            "VerticalAlignment=\"Center\" TextFont=\"'DejaVu Sans' 16 #ff0000 Left\">XXXX</Text3d>");
    MText3d* t1 = s.find<MText3d>(0);
    MText3d* t2 = s.find<MText3d>(1);
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    GLTarget target;
    // Under a plane keeping x <= 0: a quad, the text, a quad after it.
    VRS::SO<VRS::SceneThing> clipped(new VRS::SceneThing);
    // A clip plane keeps points where a*x + b*y + c*z + d >= 0; here that is -x >= 0, the left
    // half.
    clipped->append(new VRS::ClipPlane(-1, 0, 0, 0));
    clipped->append(quad(-0.8, 0.8, 0.55, 0.85, VRS::Color(0, 1, 0)));
    clipped->append(t1->getSceneThing());
    clipped->append(quad(-0.8, 0.8, -0.15, -0.05, VRS::Color(0, 0, 1)));
    // After the plane is gone: a text and a quad, neither cut.
    VRS::SO<VRS::SceneThing> root(new VRS::SceneThing);
    root->append(clipped.get());
    root->append(t2->getSceneThing());
    root->append(quad(-0.8, 0.8, -0.9, -0.7, VRS::Color(0, 0, 1)));
    const QImage img = target.draw(root.get());
    img.save(QString::fromLocal8Bit(qgetenv("KXSCENE3D_PNG_DIR")) + "/text_clipping.png");

    // The first text is centred at y = 0.2, row 60, and the second at -0.45, between rows 27 and
    // 28. The bands stay around one text and clear of the quads.
    const auto [left1, right1] = redSides(img, 52, 68);
    EXPECT_GT(left1, 10);
    EXPECT_GT(right1, 10) << "the text was cut";
    EXPECT_TRUE(isColour(pixelAt(img, 25, 85), 0, 255, 0));
    // Right of the middle the background must show: the plane did cut this quad, so the uncut text
    // after it proves something.
    EXPECT_TRUE(isColour(pixelAt(img, 75, 85), 255, 255, 255));
    EXPECT_TRUE(isColour(pixelAt(img, 25, 45), 0, 0, 255));
    EXPECT_TRUE(isColour(pixelAt(img, 75, 45), 255, 255, 255)) << "the plane was off after the text";
    const auto [left2, right2] = redSides(img, 20, 35);
    EXPECT_GT(left2, 10);
    EXPECT_GT(right2, 10);
    EXPECT_TRUE(isColour(pixelAt(img, 25, 10), 0, 0, 255));
    EXPECT_TRUE(isColour(pixelAt(img, 75, 10), 0, 0, 255)) << "a stale plane cut the last quad";
    // OpenGL offers at least six clip planes. None may stay switched on after the drawing, or it
    // would cut whatever is drawn next in the same context.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + i)) << i;
}

// The label reaches the EPS file as text and the filled tip as triangles in
// the line colour, and Ghostscript draws both.
TEST(Scene3dPrimitivePixels, ExportedTextAndTipReadBack)
{
    Scene s("<Text3d Position=\"-0.6 0.4 0\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" "
            "TextFont=\"'DejaVu Sans' 14 #000000 Left\">Label (1)</Text3d>"
            "<Arrow3d From=\"-0.8 -0.5 0\" To=\"0.6 -0.5 0\" Tubular=\"false\" TipLength=\"8\" TipAngle=\"0.6\" "
            "LineColor=\"#0000ff\"/>");
    MText3d* t = s.find<MText3d>();
    MArrow3d* a = s.find<MArrow3d>();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(a, nullptr);
    GLTarget target;
    VRS::SO<Graph3D::MSynthesizerGL> synth(new Graph3D::MSynthesizerGL);
    VRS::SO<VRS::SceneThing> root(new VRS::SceneThing);
    // The synthesizer goes in ahead of the nodes whose drawing it is to record.
    root->append(synth.get());
    root->append(t->getSceneThing());
    root->append(a->getSceneThing());
    // Without a buffer the tree is drawn normally, which gives a reference picture before the same
    // tree is recorded.
    synth->setFeedbackBuffer(nullptr, 0);
    const QImage frame = target.draw(root.get());
    frame.save(QString::fromLocal8Bit(qgetenv("KXSCENE3D_PNG_DIR")) + "/export_frame.png");
    // Inside the tip, 20 pixels before its point at (80, 25).
    EXPECT_TRUE(isColour(pixelAt(frame, 60, 27), 0, 0, 255));

    std::vector<float> buffer(100000, 0.0f);
    synth->setFeedbackBuffer(buffer.data(), int(buffer.size()));
    target.draw(root.get());
    const int n = synth->getRenderResult();
    // n is the number of floats used and marks the end of the range parsed below. Zero or a
    // negative result stops the test before the buffer is read.
    ASSERT_GT(n, 0);
    const char* dir = std::getenv("KXSCENE3D_OUT_DIR");
    const std::string base = std::string(dir && *dir ? dir : ".") + "/primitives3d";
    {
        // The stream lives in a block of its own, so the file is flushed and closed before it is
        // opened again for reading.
        std::ofstream eps(base + ".eps");
        MEPSFeedbackVectorizer w(eps, 1440, 1440, kSize, kSize);
        w.putHeader(s.doc.get());
        ASSERT_TRUE(w.parseFeedbackBuffer(buffer.data(), buffer.data() + n, nullptr));
        w.putFooter();
    }
    std::ifstream in(base + ".eps");
    std::stringstream text;
    text << in.rdbuf();
    // Parentheses delimit strings in PostScript, so those in the label must arrive escaped.
    EXPECT_NE(text.str().find("(Label \\(1\\))"), std::string::npos);
    // An unset variable and an empty one both skip the rest. The checks on the file's text have
    // been made by then and still count.
    const char* gs = std::getenv("KXSCENE3D_GS");
    if (!gs || !*gs)
        GTEST_SKIP() << "no ghostscript";
    // The page is the document's canvas; the picture fills its top left inch.
    const QImage page = Scene3dTest::ghostscriptPng(gs, base);
    ASSERT_GE(page.width(), kSize);
    ASSERT_GE(page.height(), kSize);
    const QImage img = page.copy(0, 0, kSize, kSize);
    for (auto [x, y] : {std::pair<int, int>{60, 25}, {64, 27}, {64, 23}, {70, 25}})
        EXPECT_TRUE(isColour(pixelAt(img, x, y), 0, 0, 255)) << x << "," << y;
    int dark = 0;
    for (int y = 60; y < 95; ++y)
        for (int x = 0; x < kSize; ++x)
            dark += qGray(pixelAt(img, x, y)) < 100 && !isColour(pixelAt(img, x, y), 0, 0, 255);
    EXPECT_GT(dark, 20) << "no label";
}

// Attribute texts set on the elements, as the property editors do, reach
// the nodes through their frame.
TEST(Scene3dPrimitivePixels, AttributeChangesReachTheNodes)
{
    Scene s("<Line3d From=\"0 0 0\" To=\"1 0 0\"/><Arrow3d From=\"0 0 0\" To=\"0 1 0\" Tubular=\"false\"/>"
            "<Text3d Position=\"0 0 0\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" "
            "TextFont=\"'DejaVu Sans' 12 #000000 Left\">T</Text3d>");
    MLine3d* l = s.find<MLine3d>();
    MArrow3d* a = s.find<MArrow3d>();
    MText3d* t = s.find<MText3d>();
    ASSERT_TRUE(l && a && t);
    MImg3d* frame = l->getImg3d();
    ASSERT_EQ(frame, a->getImg3d());
    struct {
        PlotDom::PlotElement* e;
        int attribute;
        const char* value;
    } changes[] = {{l->getElement(), PlotDom::id_Tubular, "false"},
                   {a->getElement(), PlotDom::id_TipStyle, "Closed"},
                   {t->getElement(), PlotDom::id_Billboarding, "false"},
                   {l->getElement(), PlotDom::id_LineColor, "#00ff00"}};
    for (auto& c : changes) {
        // The element parses the text first, then the frame passes the token on to the node of
        // that element. True means that a node was found and took the change.
        c.e->setAttributeString(tok(c.attribute), c.value);
        EXPECT_TRUE(frame->updateElement(c.e, tok(c.attribute))) << c.value;
    }
    EXPECT_EQ(l->getSceneThing()->filter(), 5u);
    EXPECT_EQ(l->getLineMaterial()->diffuse(), VRS::Color(0, 1, 0));
    EXPECT_EQ(a->getTipFaceStyle()->front(), VRS::FaceStyle::Lines);
    EXPECT_EQ(a->getTipShape()->primitiveType(), 5);
    EXPECT_NE(t->getPolygonText(), nullptr);
    // Still draws after the changes.
    const QImage img = s.render("primitives_changed.png");
    EXPECT_FALSE(img.isNull());
}

// Random directions and cameras: the text frame is orthonormal and puts the
// anchor on Position, and a tube shows TubeDiameter from every side.
TEST(Scene3dPrimitivePixels, RandomFramesAndCameras)
{
    Scene s("<Text3d Position=\"0 0 0\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" Billboarding=\"false\" "
            "TextFont=\"'DejaVu Sans' 12 #000000 Left\">T</Text3d>"
            "<Line3d From=\"-1 -0.3 0.2\" To=\"0.8 0.4 -0.1\" TubeDiameter=\"1.5\"/>",
            box(-2, 2, -1, 1, -0.5, 0.5));
    MText3d* t = s.find<MText3d>();
    MLine3d* l = s.find<MLine3d>();
    ASSERT_TRUE(t && l);
    // A fixed seed repeats the same sequence from run to run, and the failure messages print the
    // inputs, so a failing case can be set up again by itself.
    std::srand(9901);
    const auto rnd = [] { return std::rand() / double(RAND_MAX) * 2 - 1; };
    PlotDom::Text3d* e = t->getElement();
    for (int i = 0; i < 200; ++i) {
        e->position = {rnd() * 3, rnd() * 3, rnd() * 3};
        e->faceDir = {rnd(), rnd(), rnd()};
        // In one round of ten BaseDir equals FaceDir, the parallel case in which the frame has to
        // choose a base direction itself.
        e->baseDir = i % 10 == 0 ? e->faceDir : PlotDom::P3{rnd(), rnd(), rnd()};
        t->updateAttribute(tok(PlotDom::id_Position));
        const VRS::Matrix& m = t->getTextFrame()->getMatrix();
        const VRS::Vector p(e->position.x, e->position.y, e->position.z);
        const std::string input = "Position " + std::string(getFixedMString(p).text()) + " FaceDir " +
                                  getFixedMString(VRS::Vector(e->faceDir.x, e->faceDir.y, e->faceDir.z)).text() +
                                  " BaseDir " +
                                  getFixedMString(VRS::Vector(e->baseDir.x, e->baseDir.y, e->baseDir.z)).text();
        // Local z is n x b: a mirror frame, orthonormal.
        EXPECT_NEAR(m.determinant(), -1, 1e-9) << input;
        const VRS::Matrix mmT = m * m.transposed();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(mmT(r, c), r == c ? 1 : 0, 1e-9) << input;
        expectNear(m * t->getPolygonText()->position(), p, 1e-9);
    }
    const VRS::Vector sc = axisScales(l->getImg3d());
    for (int i = 0; i < 50; ++i) {
        const VRS::Vector eye(rnd() * 8, rnd() * 8, rnd() * 8);
        // Cameras closer than 3 to the origin are dropped, so fewer than 50 may be checked.
        if (eye.length() < 3)
            continue;
        // Near the z axis the usual up direction is almost parallel to the line of sight, so y
        // takes over there.
        Camera cam(eye, std::fabs(eye.normalized().z) > 0.9 ? VRS::Vector(0, 1, 0) : VRS::Vector(0, 0, 1));
        l->preEvaluate(cam.engine.get());
        const VRS::Cone* c = l->getTubeCylinder();
        EXPECT_NEAR(cam.tubeWidth(c, c->baseRadius(), sc), mmToPixels(1.5), 0.01 * mmToPixels(1.5))
            << "eye " << getFixedMString(eye).text();
    }
}
