// The scene camera (projection, orientation, moves, aspect, camera records,
// document cameras) and the scene background, with pictures under real GL.
#include "canvas_fixture.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_background.h"
#include "scene3d/scene3d_view.h"

#include "plot/plot_camera.h"
#include "plot/plot_document.h"
#include "plot/plot_object.h"
#include "plot/plot_scene.h"
#include "plot/plot_tokens.h"
#include "plot/plot_xpd.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>

using namespace Graph3D;
using VRS::Area;
using VRS::Matrix;
using VRS::SO;
using VRS::Vector;

namespace {

// Wraps the given markup in an XML header and a Canvas root, so callers pass just the Scene3d
// element. The string goes in unescaped and must be well-formed markup.
Mut::Ref<PlotDom::PlotDocument> load(const std::string& scene) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas>" + scene + "</Canvas>\n";
    return Scene3dTest::loadXpd(text);
}

// Searches depth first in document order, below n but not n itself. The first node with the right
// name ends the search even when it is not a T: the cast then gives null and later siblings are
// not tried.
template <class T>
T* find(MDom::Node* n, Mut::Token name) {
    for (MDom::Node* c = n->firstChild(); c; c = c->nextSibling()) {
        if (c->nodeName() == name) return dynamic_cast<T*>(c);
        if (T* t = find<T>(c, name)) return t;
    }
    return nullptr;
}

// The tolerance is absolute and applies to each coordinate by itself, so it has to suit the size
// of the numbers compared.
void expectVector(const Vector& got, const Vector& want, double tol, const char* what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// The result lies between 0 and 180 and carries no sense of rotation. Close to either end acos
// magnifies rounding in the dot product, so checks there need a wider tolerance than the turn
// itself would.
double degreesBetween(const Vector& a, const Vector& b) {
    return std::acos(a.normalized().dot(b.normalized())) * 180 / M_PI;
}

SO<MSceneView> newView() { return SO<MSceneView>(new MSceneView(nullptr)); }

// A document of one scene with a blue to red background in style.
Mut::Ref<PlotDom::PlotDocument> backgroundDoc(const std::string& style) {
    return load("<Scene3d BackgroundStyle=\"" + style +
                "\" BackgroundColor=\"#0000ff\" BackgroundColor2=\"#ff0000\"/>");
}

using Scene3dTest::ImageWidget;

using Scene3dTest::savePng;

}  // namespace

TEST(SceneView, StartsWithTheDefaultCamera) {
    auto v = newView();
    EXPECT_FALSE(v->getIsOrthogonal());
    EXPECT_EQ(v->getProjection(), v->getPerspective());
    EXPECT_EQ(v->getOrientation(), v->getLookAt());
    EXPECT_DOUBLE_EQ(v->getFovy(), 10);
    EXPECT_EQ(v->getLookAt()->getFrom(), Vector(-9.3, -14.6, 5.9));
    EXPECT_EQ(v->getLookAt()->getTo(), Vector(0, 0, 0));
    EXPECT_EQ(v->getLookAt()->getUp(), Vector(0, 0, 1));
    EXPECT_EQ(v->getMirrorScaling()->getScale(), Vector(-1, 1, 1));
    EXPECT_EQ(v->getZoomScaling()->getScale(), Vector(1, 1, 1));
    EXPECT_EQ(v->getPanTranslation()->getTranslate(), Vector(0, 0, 0));
    EXPECT_TRUE(v->getKeepUpVector());
    EXPECT_FALSE(v->getFitPending());
    // The transforms are counted apart from the children: size() is 0 after clear() below, while
    // the orientation is still installed.
    EXPECT_EQ(v->transformCount(), 4u);
    EXPECT_DOUBLE_EQ(v->getOrtho()->getNear(), 0.1);
    EXPECT_DOUBLE_EQ(v->getOrtho()->getFar(), 300);
    // clear keeps the orientation installed.
    v->append(new VRS::SceneThing);
    v->clear();
    EXPECT_EQ(v->size(), 0u);
    EXPECT_EQ(v->getOrientation(), v->getLookAt());
    // Without a coordinate system there is no camera record.
    MCameraInfo info;
    // A marker value: if the failing getCameraInfo wrote to the record before giving up, the 7
    // would be lost.
    info.viewAngle = 7;
    EXPECT_FALSE(v->getCameraInfo(info));
    EXPECT_EQ(info.viewAngle, 7);
    // With no coordinate system to convert through, the record is expected to be ignored, so the
    // eye stays at its default.
    v->setCameraInfo(MCameraInfo());
    EXPECT_EQ(v->getLookAt()->getFrom(), Vector(-9.3, -14.6, 5.9));
}

TEST(SceneView, ViewAngleIsClamped) {
    auto v = newView();
    // Pairs of input and expected angle in degrees. The limits 1 and 179.9 themselves must pass
    // unchanged, as must a value between them.
    const double cases[][2] = {{0.5, 1}, {200, 179.9}, {45, 45}, {1, 1}, {179.9, 179.9}};
    for (auto& c : cases) {
        v->setFovy(c[0]);
        EXPECT_DOUBLE_EQ(v->getFovy(), c[1]) << c[0];
    }
}

TEST(SceneView, OrientationRepairsDegenerateInput) {
    auto v = newView();
    // Eye on the focal point: the default direction, and a fit.
    v->setOrientation(Vector(1, 2, 3), Vector(1, 2, 3), Vector(0, 0, 1), false);
    // The default eye is about 18.29 from the origin, so its unit direction is about (-0.509,
    // -0.798, 0.323). The repaired eye sits one unit from the focal point, near (0.491, 1.202,
    // 3.323).
    expectVector(v->getLookAt()->getFrom(), Vector(1, 2, 3) + Vector(-9.3, -14.6, 5.9).normalized(),
                 1e-12, "coincide");
    EXPECT_TRUE(v->getFitPending());
    // Evaluation consumes the pending fit. Without this step the flag would still be set from the
    // case above, and the check after the next orientation could not show that a nudge asks for no
    // fit.
    v->preEvaluate(nullptr);
    EXPECT_FALSE(v->getFitPending());

    // Looking down the up vector: the eye is nudged off the axis.
    v->setOrientation(Vector(0, 0, 0), Vector(0, 0, -5), Vector(0, 0, 1), false);
    // The view (0, 0, -5) is antiparallel to the up vector, so their cross product is zero and
    // gives no sideways axis. A shift of 0.0025 in y is enough to define one.
    expectVector(v->getLookAt()->getFrom(), Vector(0, -0.0025, 0), 1e-15, "parallel");
    EXPECT_FALSE(v->getFitPending());

    // A zero up vector: the default camera, and a fit.
    v->setOrientation(Vector(1, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0), false);
    // The eye passed in, (1, 0, 0), is dropped as well: a zero up vector replaces the whole
    // camera, not just the up vector.
    EXPECT_EQ(v->getLookAt()->getFrom(), Vector(-9.3, -14.6, 5.9));
    EXPECT_EQ(v->getLookAt()->getUp(), Vector(0, 0, 1));
    EXPECT_TRUE(v->getFitPending());

    // Keep-up off: the up vector loses its part along the view.
    v->setKeepUpVector(false);
    v->setOrientation(Vector(0, 0, 0), Vector(1, 0, 1), Vector(0, 0, 1), false);
    // The unit view is (1, 0, 1)/sqrt(2), and the part of (0, 0, 1) along it is (0.5, 0, 0.5).
    // Subtracting that leaves (-0.5, 0, 0.5), which is not scaled back to length 1.
    expectVector(v->getLookAt()->getUp(), Vector(-0.5, 0, 0.5), 1e-12, "perpendicular");
    // With true as the last argument the up vector is stored as given, even though keep-up is
    // still off.
    v->setOrientation(Vector(0, 0, 0), Vector(1, 0, 1), Vector(0, 0, 1), true);
    EXPECT_EQ(v->getLookAt()->getUp(), Vector(0, 0, 1));
}

// A turn that would pass its limit still moves the camera as far as the limit and then returns
// false, so false here does not mean that nothing changed. An action that a method does not handle
// also returns false.
TEST(SceneView, TurnsStopAtTheirLimits) {
    auto v = newView();
    // View direction 170 degrees from the up vector: tilting by 30 turns 9.9.
    const double a = 170 * M_PI / 180;
    // Puts the eye at about (0, -1.736, 9.848), ten units from the origin. The view direction is
    // then (0, 0.174, -0.985), whose angle to the up vector is 170 degrees.
    v->setOrientation(Vector(0, -10 * std::sin(a), -10 * std::cos(a)), Vector(0, 0, 0),
                      Vector(0, 0, 1), true);
    // Reads the camera afresh on each call, so it gives the angle after the latest turn.
    auto viewAngle = [&] {
        return degreesBetween(v->getLookAt()->getTo() - v->getLookAt()->getFrom(), Vector(0, 0, 1));
    };
    EXPECT_NEAR(viewAngle(), 170, 1e-9);
    EXPECT_FALSE(v->rotateCamera(MSceneView::TiltUp, 30));
    EXPECT_NEAR(viewAngle(), 179.9, 1e-6);
    EXPECT_EQ(v->getLookAt()->getTo(), Vector(0, 0, 0));
    EXPECT_NEAR((v->getLookAt()->getFrom()).length(), 10, 1e-9);
    // Down from 40 by 50 stops at 0.1.
    v->setOrientation(Vector(0, 0, 0), Vector(0, std::sin(0.7), std::cos(0.7)), Vector(0, 0, 1),
                      true);
    // 0.7 radians is about 40.1 degrees. The first turn fits and leaves 30.1; the second would go
    // 19.9 past the up vector and is cut off at 0.1.
    EXPECT_TRUE(v->rotateCamera(MSceneView::TiltDown, 10));
    EXPECT_FALSE(v->rotateCamera(MSceneView::TiltDown, 50));
    EXPECT_NEAR(viewAngle(), 0.1, 1e-6);
    // Turning the view up from 20 degrees by 30 stops just short of the up vector.
    v->setOrientation(Vector(0, 0, 0), Vector(0, std::sin(M_PI / 9), std::cos(M_PI / 9)) * 5,
                      Vector(0, 0, 1), true);
    // Here the focal point turns about the eye, so tilting up lowers the angle to the up vector
    // (20 - 5 = 15), whereas tilting the camera up raised it. The limit is also much closer to the
    // axis: 1e-6 degrees instead of 0.1.
    EXPECT_TRUE(v->rotateView(MSceneView::TiltUp, 5));
    EXPECT_NEAR(viewAngle(), 15, 1e-9);
    EXPECT_FALSE(v->rotateView(MSceneView::TiltUp, 30));
    EXPECT_LT(viewAngle(), 1e-5);  // acos is coarse this close to 0
    EXPECT_EQ(v->getLookAt()->getFrom(), Vector(0, 0, 0));
    EXPECT_NEAR(v->getLookAt()->getTo().length(), 5, 1e-9);
    EXPECT_TRUE(v->rotateView(MSceneView::TiltDown, 100));
    EXPECT_FALSE(v->rotateView(MSceneView::TiltDown, 100));
    // The cosine of an angle 1e-6 degrees short of 180 differs from -1 by about 1.5e-16, roughly
    // one rounding step of a double, hence the tolerance ten times the gap being measured.
    EXPECT_NEAR(viewAngle(), 180 - 1e-6, 1e-5);
    // Turning about the up vector in both senses returns to the start.
    auto v2 = newView();
    EXPECT_TRUE(v2->rotateCamera(MSceneView::TurnLeft, 25));
    EXPECT_TRUE(v2->rotateCamera(MSceneView::TurnRight, 25));
    expectVector(v2->getLookAt()->getFrom(), Vector(-9.3, -14.6, 5.9), 1e-9, "turn back");
    EXPECT_TRUE(v2->rotateView(MSceneView::TurnLeft, 25));
    EXPECT_TRUE(v2->rotateView(MSceneView::TurnRight, 25));
    expectVector(v2->getLookAt()->getTo(), Vector(0, 0, 0), 1e-9, "view back");
    // Each of these four methods must refuse an action that belongs to another one. The move below
    // also relies on them leaving the camera alone, since it starts from the default view.
    EXPECT_FALSE(v2->rotateCamera(MSceneView::ZoomIn, 5));
    EXPECT_FALSE(v2->rotateView(MSceneView::Forward, 5));
    EXPECT_FALSE(v2->moveCamera(MSceneView::TiltUp, 5));
    EXPECT_FALSE(v2->zoom(MSceneView::Forward, 5));
    // Moving carries eye and focal point along the view.
    EXPECT_TRUE(v2->moveCamera(MSceneView::Forward, 1));
    // The focal point started at the origin, so after a move of 1 it lies at the unit view
    // direction, about (0.509, 0.798, -0.323).
    expectVector(v2->getLookAt()->getTo(), Vector(9.3, 14.6, -5.9).normalized(), 1e-9, "move");
}

TEST(SceneView, ZoomLimitsAndPerModeZoomAndPan) {
    auto v = newView();
    v->setOrientation(Vector(0, -0.2, 0), Vector(0, 0, 0), Vector(0, 0, 1), true);
    EXPECT_TRUE(v->zoom(MSceneView::ZoomIn, 0.01));
    // The step grows with the square root of the distance: sqrt(0.2) * 0.01 is about 0.00447,
    // which leaves the eye at about 0.1955.
    EXPECT_NEAR(v->getLookAt()->getFrom().length(), 0.2 - std::sqrt(0.2) * 0.01, 1e-12);
    EXPECT_FALSE(v->zoom(MSceneView::ZoomIn, 1));  // would pass the near distance
    v->setOrientation(Vector(0, -290, 0), Vector(0, 0, 0), Vector(0, 0, 1), true);
    EXPECT_FALSE(v->zoom(MSceneView::ZoomOut, 1));  // would pass the far distance

    v->setProjection(true, false);
    EXPECT_EQ(v->getProjection(), v->getOrtho());
    int in = 0;
    while (v->zoom(MSceneView::ZoomIn, 0.5)) ++in;
    const double sx = v->getZoomScaling()->getScale().x;
    EXPECT_LT(sx, 10);
    // The check takes one step to be s + 0.5 * s * s * 0.45. From 1 that gives 1.225, 1.563,
    // 2.112, 3.116 and 5.300; the next would be about 11.6, so zooming stops there, well below 10.
    EXPECT_GE(sx + 0.5 * sx * sx * 0.45, 10);
    EXPECT_GT(in, 0);
    // The work happens in the condition, and the loop ends when zoom refuses a step.
    while (v->zoom(MSceneView::ZoomOut, 0.5)) {
    }
    const double low = v->getZoomScaling()->getScale().x;
    EXPECT_GT(low, 0.05);
    // This says that one more step would reach 0.05 or less, not that the scale is near 0.05. The
    // step is quadratic: at a scale of 5.3 it is about 6.3, which already overshoots.
    EXPECT_LE(low - 0.5 * low * low * 0.45, 0.05);

    // Each mode keeps its own zoom and pan.
    v->moveViewPlane(Vector(0.1, 0.2, 0));
    // Copied before the mode changes, because getZoomScaling() then shows the values of the other
    // mode.
    const Vector orthoZoom = v->getZoomScaling()->getScale();
    v->setProjection(false, false);
    EXPECT_EQ(v->getZoomScaling()->getScale(), Vector(1, 1, 1));
    EXPECT_EQ(v->getPanTranslation()->getTranslate(), Vector(0, 0, 0));
    v->moveViewPlane(Vector(-0.3, 0, 0));
    v->setProjection(true, false);
    EXPECT_EQ(v->getZoomScaling()->getScale(), orthoZoom);
    EXPECT_EQ(v->getPanTranslation()->getTranslate(), Vector(0.1, 0.2, 0));
    v->setProjection(false, false);
    EXPECT_EQ(v->getPanTranslation()->getTranslate(), Vector(-0.3, 0, 0));
    v->setProjection(true, false);
    EXPECT_EQ(v->getZoomScaling()->getScale(), orthoZoom);
    // A fitted orthogonal view starts from zoom 1.
    v->setProjection(true, true);
    // The true in the second argument asks for the fit; the switches above passed false and so
    // brought back the stored zoom.
    EXPECT_EQ(v->getZoomScaling()->getScale(), Vector(1, 1, 1));
}

TEST(SceneView, AspectAndTrackballFollowTheViewport) {
    auto v = newView();
    // The expected scales follow width / height * aspect: 200 by 100 gives 2, so x shrinks to 1/2;
    // 100 by 200 gives 1/2, so y does; a square with aspect 2 shrinks x again. A height of zero
    // must give no scaling instead of a division by zero.
    struct Case {
        Area area;
        double aspect;
        Vector diag;
    } cases[] = {{Area(0, 0, 200, 100), 1, Vector(0.5, 1, 1)},
                 {Area(0, 0, 100, 200), 1, Vector(1, 0.5, 1)},
                 {Area(0, 0, 100, 0), 1, Vector(1, 1, 1)},
                 {Area(0, 0, 100, 100), 2, Vector(0.5, 1, 1)}};
    for (auto& c : cases) {
        v->handleResize(c.area, c.aspect);
        EXPECT_EQ(v->getAspectTf()->getMatrix(), Matrix::scaling(c.diag))
            << c.area.width << "x" << c.area.height;
    }
    // The longer side stretches the sphere by the integer quotient.
    v->handleResize(Area(0, 0, 300, 100), 1);
    // Point x is 50 right of the centre, 1/3 of the half width 150; times the quotient 3 that is
    // 1, on the rim. There z is the root of a difference near zero, so small rounding errors grow
    // and the tolerance is wider.
    expectVector(v->pointOnSphere(200, 50), Vector(1, 0, 0), 1e-7, "300 x 100");
    v->handleResize(Area(0, 0, 250, 100), 1);
    // The quotient 250 / 100 is cut to 2: 25 / 125 = 0.2, times 2 is 0.4. An exact ratio of 2.5
    // would give 0.5 and fail here.
    expectVector(v->pointOnSphere(150, 50), Vector(0.4, 0, -std::sqrt(1 - 0.16)), 1e-12,
                 "250 x 100");
    // A drag turns the eye about the focal point and keeps its distance.
    v->handleResize(Area(0, 0, 100, 100), 1);
    const double before = v->getLookAt()->getFrom().length();
    v->trackBall(60, 50, 50, 50);
    EXPECT_NEAR(v->getLookAt()->getFrom().length(), before, 1e-9);
    EXPECT_GT(degreesBetween(v->getLookAt()->getFrom(), Vector(-9.3, -14.6, 5.9)), 1);
    EXPECT_EQ(v->getLookAt()->getTo(), Vector(0, 0, 0));
    EXPECT_EQ(v->getLookAt()->getUp(), Vector(0, 0, 1));
    // Dragging round the rim rolls the camera once the up vector is free.
    v->setKeepUpVector(false);
    // The two points lie on the rim a quarter turn apart around the centre, so the drag is mostly
    // a roll about the view axis. The check asks for just 45 degrees, and then that the up vector
    // is still perpendicular to the view.
    v->trackBall(50, 99, 99, 50);
    EXPECT_GT(degreesBetween(v->getLookAt()->getUp(), Vector(0, 0, 1)), 45);
    EXPECT_NEAR(v->getLookAt()->getUp().dot(v->getLookAt()->getTo() - v->getLookAt()->getFrom()), 0,
                1e-6);
}

TEST(CameraInfo, ComparesExactly) {
    MCameraInfo a, b;
    EXPECT_EQ(a, b);
    // Negative zero equals zero as a number but differs in its bits, so this fails if the records
    // are compared as raw memory.
    b.position[1] = -0.0;
    EXPECT_EQ(a, b);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Field {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. Each returns the
        // address of one double inside the record it is given, so the loop can alter that field in
        // fresh records.
        double* (*at)(MCameraInfo&);
    } fields[] = {{"position", [](MCameraInfo& i) { return &i.position[2]; }},
                  {"focal point", [](MCameraInfo& i) { return &i.focalPoint[0]; }},
                  {"view angle", [](MCameraInfo& i) { return &i.viewAngle; }},
                  {"up", [](MCameraInfo& i) { return &i.upVector[1]; }}};
    for (auto& f : fields) {
        MCameraInfo x;
        *f.at(x) = nan;
        // NaN is unequal to itself, and the record must follow that. A shortcut that returns true
        // when both operands are the same object would break this.
        EXPECT_FALSE(x == x) << f.name;
        EXPECT_NE(x, MCameraInfo()) << f.name;
        MCameraInfo y;
        *f.at(y) = 0.5;
        EXPECT_NE(y, MCameraInfo()) << f.name;
    }
    MCameraInfo o;
    o.orthogonal = true;
    EXPECT_NE(o, a);
    // Reset first, so that the keep-up flag is the one difference from a default record.
    o = MCameraInfo();
    o.keepUpVector = false;
    EXPECT_NE(o, a);
}

TEST(Camera, FollowsItsFramesAndDrivesTheView) {
    auto doc = load(
        "<Scene3d><CoordinateSystem3d><Obj3d Type=\"Camera\" OrthogonalProjection=\"true\">"
        "<Img3d><Camera Position=\"0 -20 0\" FocalPoint=\"0 0 0\" ViewingAngle=\"0.5\" "
        "KeepUpVector=\"false\"/></Img3d>"
        "<Img3d><Camera Position=\"20 0 0\" FocalPoint=\"0 0 1\" ViewingAngle=\"0.25\"/></Img3d>"
        "</Obj3d><Obj3d Type=\"Camera\"/></CoordinateSystem3d></Scene3d>");
    auto* obj = find<PlotDom::Obj3d>(doc.get(), PlotDom::tok_Obj3d);
    ASSERT_TRUE(obj);
    Mut::Ref<MCamera> cam(new MCamera(nullptr, nullptr, obj));
    EXPECT_EQ(cam->getImageCount(), 2);
    PlotDom::Camera* first = cam->getCameraPrimitive();
    ASSERT_TRUE(first);
    // Images count from 1. Here 2 selects the second frame, 3 is refused and keeps the current
    // one, and 0 is accepted and gives the first.
    EXPECT_TRUE(cam->setCurrentImage(2));
    PlotDom::Camera* second = cam->getCameraPrimitive();
    EXPECT_NE(first, second);
    EXPECT_FALSE(cam->setCurrentImage(3));
    EXPECT_EQ(cam->getCameraPrimitive(), second);
    EXPECT_TRUE(cam->setCurrentImage(0));
    EXPECT_EQ(cam->getCameraPrimitive(), first);
    EXPECT_TRUE(cam->boundingBox(nullptr).isEmpty());

    auto v = newView();
    // Applies the camera's current frame at once. The call with 0 above matters: with image 2
    // still current the eye would come from (20, 0, 0).
    v->switchCamera(cam.get());
    expectVector(v->getLookAt()->getFrom(), Vector(0, -20, 0), 1e-12, "eye");
    // The document holds radians and the view degrees: 0.5 becomes about 28.65.
    EXPECT_NEAR(v->getFovy(), 0.5 * 180 / M_PI, 1e-9);
    EXPECT_FALSE(v->getKeepUpVector());
    EXPECT_TRUE(v->getIsOrthogonal());
    // A camera outside a coordinate system has no record to show.
    MCameraInfo info;
    EXPECT_FALSE(v->getCameraInfo(info));

    // A camera without frames leaves the view as it is.
    auto* empty = dynamic_cast<PlotDom::Obj3d*>(obj->nextSibling());
    ASSERT_TRUE(empty);
    Mut::Ref<MCamera> bare(new MCamera(nullptr, nullptr, empty));
    EXPECT_EQ(bare->getCameraPrimitive(), nullptr);
    // Even 0, which a camera with frames accepts, is refused when there is no frame to select.
    EXPECT_FALSE(bare->setCurrentImage(0));
    v->switchCamera(bare.get());
    EXPECT_FALSE(v->updateView());
    expectVector(v->getLookAt()->getFrom(), Vector(0, -20, 0), 1e-12, "unchanged");
    // animate and updateView differ here: a camera without frames still lets animate succeed, and
    // it fails once no camera is set at all.
    EXPECT_TRUE(v->animate(0));
    v->switchCamera(nullptr);
    EXPECT_FALSE(v->updateView());
    EXPECT_FALSE(v->animate(0));
}

TEST(SceneBackground, StylesBuildTheirPolygons) {
    auto doc = backgroundDoc("Pyramid");
    auto* scene = find<PlotDom::Scene3d>(doc.get(), PlotDom::tok_Scene3d);
    ASSERT_TRUE(scene);
    SO<MSceneBackground> bg(new MSceneBackground(scene));
    EXPECT_EQ(bg->nodeState(), 2);
    EXPECT_EQ(bg->getVertices()->size(), 6u);
    EXPECT_EQ(bg->getColors()->size(), 6u);
    EXPECT_EQ(bg->getPolygonSet()->primitiveType(), 7);
    EXPECT_EQ(bg->getColors()->get(0), VRS::Color(0, 0, 1, 1));
    EXPECT_EQ(bg->getColors()->get(5), VRS::Color(1, 0, 0, 1));

    scene->setAttributeString(PlotDom::tok_BackgroundStyle, "TopBottom");
    // Changing the document does not rebuild the polygons by itself; this call does, and returns
    // whether the attribute concerns the background. Width does not, hence the false below.
    EXPECT_TRUE(bg->updateAttribute(PlotDom::tok_BackgroundStyle));
    EXPECT_EQ(bg->getVertices()->size(), 4u);
    EXPECT_EQ(bg->getColors()->size(), 4u);
    EXPECT_EQ(bg->getPolygonSet()->primitiveType(), 8);
    EXPECT_FALSE(bg->updateAttribute(PlotDom::tok_Width));

    scene->setAttributeString(PlotDom::tok_BackgroundStyle, "Flat");
    // The style was changed, but the update names the second colour. The four blue entries show
    // that a rebuild reads the style again whichever of these attributes is announced.
    EXPECT_TRUE(bg->updateAttribute(PlotDom::tok_BackgroundColor2));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(bg->getColors()->get(i), VRS::Color(0, 0, 1, 1));

    scene->setAttributeString(PlotDom::tok_BackgroundTransparent, "true");
    EXPECT_TRUE(bg->updateAttribute(PlotDom::tok_All));
    EXPECT_EQ(bg->nodeState(), 0);
    // Transparency changes the node state and leaves the four vertices in place.
    EXPECT_EQ(bg->getVertices()->size(), 4u);

    // A style the document does not know (written around its checks).
    scene->setAttributeRaw(PlotDom::tok_BackgroundStyle, Mut::TokenVariant(PlotDom::tok_All));
    // An unknown style must empty both arrays, or the polygon of the previous style would remain.
    bg->createBackground();
    EXPECT_EQ(bg->getVertices()->size(), 0u);
    EXPECT_EQ(bg->getColors()->size(), 0u);

    // The counter is static and may already hold reports from earlier tests, so the check is on
    // its growth by exactly one.
    const long n = VRS::ErrorHandler::reportCount();
    bg->evaluate(nullptr);
    EXPECT_EQ(VRS::ErrorHandler::reportCount(), n + 1);
}

TEST(ScenePictures, GradientBackgroundAndCentredQuadInBothProjections) {
    auto doc = backgroundDoc("TopBottom");
    auto* scene = find<PlotDom::Scene3d>(doc.get(), PlotDom::tok_Scene3d);
    ASSERT_TRUE(scene);
    {
        ImageWidget w;
        w.canvas()->append(new MSceneBackground(scene));
        QImage img = w.renderPixmap(64, 64).toImage();
        savePng(img, "view_background.png");
        // QImage counts rows from the top, so row 0 must show the first colour, blue, and row 63
        // the second, red. The margin of 15 leaves room for the gradient's slight mix at the edge
        // pixels.
        const QRgb top = img.pixel(32, 0), bottom = img.pixel(32, 63);
        EXPECT_GT(qBlue(top), 240) << std::hex << top;
        EXPECT_LT(qRed(top), 15) << std::hex << top;
        EXPECT_GT(qRed(bottom), 240) << std::hex << bottom;
        EXPECT_LT(qBlue(bottom), 15) << std::hex << bottom;
    }
    for (bool orthogonal : {false, true}) {
        SCOPED_TRACE(orthogonal ? "orthogonal" : "perspective");
        ImageWidget w;
        SO<MSceneView> v(new MSceneView(nullptr));
        // The eye is straight above the focal point along z, so the up vector has to be y. Aiming
        // at (3, 4, 0) and not the origin shows that the picture is centred on the focal point.
        v->setOrientation(Vector(3, 4, 2), Vector(3, 4, 0), Vector(0, 1, 0), true);
        v->setProjection(orthogonal, false);
        auto* t = new VRS::SceneThing;
        t->append(new VRS::ShapeMaterialGL(VRS::Color(1, 1, 0, 1)));
        t->append(new VRS::PolygonSet(
            8, new VRS::Array<Vector>({Vector(2.9, 3.9, 0), Vector(3.1, 3.9, 0),
                                       Vector(3.1, 4.1, 0), Vector(2.9, 4.1, 0)})));
        v->append(t);
        w.canvas()->append(static_cast<VRS::SceneNode*>(v.get()));
        QImage img = w.renderPixmap(80, 80).toImage();
        savePng(img, orthogonal ? "view_ortho.png" : "view_perspective.png");
        auto yellow = [](QRgb p) { return qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) < 15; };
        EXPECT_TRUE(yellow(img.pixel(40, 40))) << std::hex << img.pixel(40, 40);
        EXPECT_FALSE(yellow(img.pixel(2, 2)));
        EXPECT_FALSE(yellow(img.pixel(77, 77)));
        // Symmetric about the centre.
        int left = 40, right = 40;
        while (left > 0 && yellow(img.pixel(left - 1, 40))) --left;
        while (right < 79 && yellow(img.pixel(right + 1, 40))) ++right;
        // With 80 columns the middle falls between pixels 39 and 40, so a centred span such as 20
        // to 59 adds up to 79. The scan starts at pixel 40, already checked to be yellow.
        EXPECT_NEAR(left + right, 79, 2) << left << " " << right;
    }
}

// Turning one way and back by the same angle, and panning there and back,
// return the camera to where it was.
TEST(SceneView, TurnAndPanThereAndBackProperty) {
    std::mt19937 rng(9311);
    std::uniform_real_distribution<double> u(-10, 10), angle(0.5, 80);
    for (int round = 0; round < 200; ++round) {
        auto v = newView();
        // C++ leaves the order in which arguments are evaluated open, so the seed alone does not
        // fix these coordinates for every compiler. The failure text prints them for that reason.
        Vector eye(u(rng), u(rng), u(rng)), focal(u(rng), u(rng), u(rng));
        // Skips cameras that setOrientation might repair or that lie close to the turn limits;
        // there the camera would not return to the values drawn here.
        if ((eye - focal).length() < 1 || degreesBetween(focal - eye, Vector(0, 0, 1)) < 5 ||
            degreesBetween(focal - eye, Vector(0, 0, 1)) > 175)
            continue;
        v->setOrientation(eye, focal, Vector(0, 0, 1), true);
        const double a = angle(rng);
        // Even rounds turn the eye about the focal point, odd rounds the focal point about the
        // eye, with left and right in the opposite order.
        const bool camera = round % 2 == 0;
        if (camera) {
            ASSERT_TRUE(v->rotateCamera(MSceneView::TurnLeft, a));
            ASSERT_TRUE(v->rotateCamera(MSceneView::TurnRight, a));
        } else {
            ASSERT_TRUE(v->rotateView(MSceneView::TurnRight, a));
            ASSERT_TRUE(v->rotateView(MSceneView::TurnLeft, a));
        }
        const Vector pan(u(rng), u(rng), 0);
        v->moveViewPlane(pan);
        v->moveViewPlane(-pan);
        std::ostringstream input;
        input << "seed 9311 round " << round << (camera ? " camera" : " view") << " eye (" << eye.x
              << ", " << eye.y << ", " << eye.z << ") focal (" << focal.x << ", " << focal.y << ", "
              << focal.z << ") angle " << a;
        // The temporary string lives until the end of the full expression, so the pointer stays
        // valid during the call. The eye and focal point are compared after panning too, since a
        // pan belongs in the separate translation checked last.
        expectVector(v->getLookAt()->getFrom(), eye, 1e-9, input.str().c_str());
        expectVector(v->getLookAt()->getTo(), focal, 1e-9, input.str().c_str());
        expectVector(v->getPanTranslation()->getTranslate(), Vector(), 1e-9, input.str().c_str());
    }
}
