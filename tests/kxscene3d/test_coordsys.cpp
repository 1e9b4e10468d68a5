// Coordinate-system nodes of a scene: the viewing box from the document, the
// scaling it gives, and its answers to changes of the box and the scaling.
#include "canvas_fixture.h"
#include "scene3d_fixture.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_transform.h"
#include "scene3d/scene3d_util.h"
#include "scene3d/scene3d_view.h"
#include "mut/mut_variant.h"

#include "plot/plot_camera.h"
#include "plot/plot_canvas.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"
#include "plot/plot_object.h"
#include "plot/plot_scene.h"
#include "plot/plot_tokens.h"
#include "plot/plot_view3d.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace Graph3D;
using PlotDom::getToken;

namespace {

// Only x varies; y is 0 to 5 and z 0 to 10, so z is the longest side unless x exceeds 10. Passing
// false leaves out the z maximum and makes the box incomplete.
std::string box(const char* xmin, const char* xmax, bool withZMax = true) {
    std::string s = "<ViewingBoxXMin Val=\"" + std::string(xmin) + "\">" + xmin +
                    "</ViewingBoxXMin><ViewingBoxXMax Val=\"" + xmax + "\">" + xmax +
                    "</ViewingBoxXMax>"
                    "<ViewingBoxYMin Val=\"0\">0</ViewingBoxYMin><ViewingBoxYMax Val=\"5\">5</ViewingBoxYMax>"
                    "<ViewingBoxZMin Val=\"0\">0</ViewingBoxZMin>";
    if (withZMax) s += "<ViewingBoxZMax Val=\"10\">10</ViewingBoxZMax>";
    return s;
}

// sceneAttrs lands on the Scene3d element, while the scaling is set on the coordinate system
// itself.
std::string doc(const std::string& cs, const char* sceneAttrs = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Canvas Width=\"50\" Height=\"50\"><Scene3d ") +
           sceneAttrs + "><CoordinateSystem3d Scaling=\"Constrained\">" + cs +
           "</CoordinateSystem3d></Scene3d></Canvas>\n";
}

Mut::Ref<PlotDom::PlotDocument> load(const std::string& xpd) {
    return Scene3dTest::loadXpd(xpd);
}

using Scene3dTest::ImageWidget;

// Returns null when the canvas has no scene. The tests call it again after most document changes,
// so they do not rely on an earlier node surviving the update.
MCoordinateSystem3d* firstCs(MSceneCanvas& sc) {
    if (sc.getScenes().empty()) return nullptr;
    return sc.getScenes()[0]->getView()->getFirstCoordinateSystem();
}

// A scene canvas on an image widget over a document read from its text.
struct CanvasOf {
    explicit CanvasOf(const std::string& xpd)
        : d(load(xpd)), sc(new MSceneCanvas(w.canvas(), d.get(), nullptr)) {}
    // Expects at least one scene; an empty list is not checked for here.
    MSceneView* view() const { return sc->getScenes()[0]->getView(); }
    // The declaration order matters. Members are built from top to bottom, so the document and the
    // widget exist when the canvas constructor uses them, and they are destroyed in reverse, so
    // the canvas reference is released first.
    Mut::Ref<PlotDom::PlotDocument> d;
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc;
};

// Looks only at direct children and returns the first match, or null. The name test comes before
// the cast, so nodes of other kinds, such as text, are passed over. parent must not be null.
MDom::Element* child(MDom::Node* parent, int id) {
    for (MDom::Node* c = parent->firstChild(); c; c = c->nextSibling())
        if (c->nodeName() == getToken(id)) return static_cast<MDom::Element*>(c);
    return nullptr;
}

void expectBox(const VRS::Bounds& b, VRS::Vector lo, VRS::Vector hi) {
    EXPECT_NEAR(b.getLLF().x, lo.x, 1e-12);
    EXPECT_NEAR(b.getLLF().y, lo.y, 1e-12);
    EXPECT_NEAR(b.getLLF().z, lo.z, 1e-12);
    EXPECT_NEAR(b.getURB().x, hi.x, 1e-12);
    EXPECT_NEAR(b.getURB().y, hi.y, 1e-12);
    EXPECT_NEAR(b.getURB().z, hi.z, 1e-12);
}

}  // namespace

TEST(Scene3dCoordinateSystem, ExplicitViewingBoxGivesTheScaling) {
    CanvasOf cv(doc(box("0", "4")));
    MCoordinateSystem3d* cs = firstCs(*cv.sc);
    ASSERT_NE(cs, nullptr);
    expectBox(cs->getViewingBox(), {0, 0, 0}, {4, 5, 10});
    // Longest side (z, 10) becomes 2; the centre (2, 2.5, 5) goes to the origin.
    const VRS::Matrix& m = cs->getScalingMatrix();
    EXPECT_NEAR(m(0, 0), 0.2, 1e-12);
    // The z centre is 5 and the scale 0.2, so the translation is -5 * 0.2 = -1.
    EXPECT_NEAR(m(2, 3), -1, 1e-12);
    // A point taken through the scaling and back must return to itself, which ties the stored
    // inverse to the current matrix.
    VRS::Vector back = cs->getInverseScalingMatrix() * (m * VRS::Vector(1, 2, 3));
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 2, 1e-12);
    EXPECT_NEAR(back.z, 3, 1e-12);
    // The scene draws the coordinate system through its view.
    EXPECT_TRUE(cv.sc->getScenes()[0]->getView()->contains(cs->getSceneThing()));
}

TEST(Scene3dCoordinateSystem, InvalidOrIncompleteBoxesBecomeTheVolumeBox) {
    // The three cases are an inverted x range, a missing z maximum and no bounds at all. Each must
    // end in the same box and the default matrix.
    for (const std::string& cs : {box("2", "1"), box("0", "4", false), std::string()}) {
        CanvasOf cv(doc(cs));
        MCoordinateSystem3d* n = firstCs(*cv.sc);
        ASSERT_NE(n, nullptr);
        // Without content the automatic box is empty, as is an inverted one.
        expectBox(n->getViewingBox(), {-1, -1, -1}, {1, 1, 1});
        EXPECT_TRUE(n->getScalingMatrix() == VRS::Matrix()) << cs;
    }
}

TEST(Scene3dCoordinateSystem, FollowsBoxAndScalingChanges) {
    CanvasOf cv(doc(box("0", "4"), "YXRatio=\"2\""));
    MCoordinateSystem3d* cs = firstCs(*cv.sc);
    ASSERT_NE(cs, nullptr);
    auto* csElem = static_cast<PlotDom::PlotElement*>(cs->getElement());

    // Changing a bound updates the box in place.
    auto* xmax = static_cast<PlotDom::PlotElement*>(child(csElem, PlotDom::id_ViewingBoxXMax));
    ASSERT_NE(xmax, nullptr);
    // The longest side is now x with 20, so the constrained scale is 2 / 20 = 0.1. The YXRatio of
    // 2 does not enter while the scaling is constrained.
    xmax->setProperty(getToken(PlotDom::id_Val), Mut::DoubleVariant(20));
    cs = firstCs(*cv.sc);
    expectBox(cs->getViewingBox(), {0, 0, 0}, {20, 5, 10});
    EXPECT_NEAR(cs->getScalingMatrix()(0, 0), 0.1, 1e-12);

    // Unconstrained: x becomes 1 long (h = max(1, 2) / 2), y twice that.
    csElem->setProperty(getToken(PlotDom::id_Scaling),
                        Mut::TokenVariant(getToken(PlotDom::id_Unconstrained)));
    cs = firstCs(*cv.sc);
    EXPECT_NEAR(cs->getScalingMatrix()(0, 0), 1.0 / 20, 1e-12);
    EXPECT_NEAR(cs->getScalingMatrix()(1, 1), 2.0 / 5, 1e-12);

    // Removing one bound keeps the box until the next full update.
    csElem->removeChild(child(csElem, PlotDom::id_ViewingBoxXMin));
    cs = firstCs(*cv.sc);
    expectBox(cs->getViewingBox(), {0, 0, 0}, {20, 5, 10});
}

namespace {

// Largest |x| and |y| of the box corners under m.
void extent(const VRS::Bounds& b, const VRS::Matrix& m, double& ex, double& ey, double& cx) {
    // ex and ey can start at 0 because they hold absolute values. The signed range of x needs the
    // far-out limits instead, since all corners may lie on one side of zero.
    ex = ey = 0;
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick the upper bound in x, y and z. For example, i = 5 is binary
        // 101: upper x, lower y, upper z.
        const VRS::Vector c(i & 1 ? b.getURB().x : b.getLLF().x, i & 2 ? b.getURB().y : b.getLLF().y,
                            i & 4 ? b.getURB().z : b.getLLF().z);
        const VRS::Vector p = m * c;
        ex = std::max(ex, std::fabs(p.x));
        ey = std::max(ey, std::fabs(p.y));
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    cx = (lo + hi) / 2;
}

}  // namespace

TEST(Scene3dViewFitting, PerspectiveFitFillsTheViewportAndKeepsTheDirection) {
    // The three widths change the shape of the box: with 4 the longest side is z, with 40 it is x,
    // and with 0.01 the box is almost a flat sheet.
    for (const char* xmax : {"4", "40", "0.01"}) {
        CanvasOf cv(doc(box("0", xmax)));
        MSceneView* v = cv.view();
        MCoordinateSystem3d* cs = firstCs(*cv.sc);
        ASSERT_NE(cs, nullptr);
        // The direction from the focal point to the eye is normalized, because the fit may change
        // the distance but not the direction.
        const VRS::Vector k0 = (v->getLookAt()->getFrom() - v->getLookAt()->getTo()).normalized();
        v->setOptimalViewing(false);
        EXPECT_FALSE(v->getFitPending());
        const VRS::Vector k1 = (v->getLookAt()->getFrom() - v->getLookAt()->getTo()).normalized();
        EXPECT_NEAR((k1 - k0).length(), 0, 1e-9) << xmax;

        // The rightmost factor acts first: look-at, perspective, aspect, then mirror. Pan is left
        // out on purpose, so the range computed from this matrix can be compared with the pan that
        // the fit chose.
        const VRS::Matrix M = v->getMirrorScaling()->matrix() * v->getAspectTf()->matrix() *
                              v->getPerspective()->matrix() * v->getLookAt()->matrix();
        const VRS::Bounds B = cs->getViewingBox().transform(cs->getScalingMatrix());
        // The pan centres the contents; the wider direction then spans about
        // 2 * 0.995 of the viewport.
        const VRS::Vector pan = v->getPanTranslation()->getTranslate();
        // Declared outside the inner block because the limits on it are checked after the range
        // variables are gone.
        double width = 0;
        {
            double lo = 1e300, hi = -1e300, ylo = 1e300, yhi = -1e300;
            for (int i = 0; i < 8; ++i) {
                const VRS::Vector c(i & 1 ? B.getURB().x : B.getLLF().x,
                                    i & 2 ? B.getURB().y : B.getLLF().y,
                                    i & 4 ? B.getURB().z : B.getLLF().z);
                const VRS::Vector p = M * c;
                lo = std::min(lo, p.x);
                hi = std::max(hi, p.x);
                ylo = std::min(ylo, p.y);
                yhi = std::max(yhi, p.y);
            }
            width = std::max(hi - lo, yhi - ylo);
            EXPECT_NEAR(pan.x, (lo + hi) / 2, 1e-2) << xmax;
            // The y pan is the negated middle of the projected range, while the x pan has the same
            // sign as its middle.
            EXPECT_NEAR(pan.y, -(ylo + yhi) / 2, 1e-2) << xmax;
        }
        // The viewport runs from -1 to 1, so 2 is its full width. The fit may stay slightly below
        // that but must not pass it.
        EXPECT_GT(width, 1.9) << xmax;
        EXPECT_LE(width, 2.0) << xmax;
    }
}

TEST(Scene3dViewFitting, OrthogonalFitSpansTheWiderDirection) {
    CanvasOf cv(doc(box("0", "4")));
    MSceneView* v = cv.view();
    MCoordinateSystem3d* cs = firstCs(*cv.sc);
    ASSERT_NE(cs, nullptr);
    // The recorded eye position is taken after the switch, so the later comparison covers only the
    // second fit.
    v->setProjection(true, true);
    const VRS::Vector from = v->getLookAt()->getFrom();
    // Zoom and pan must be neutral after an orthogonal fit, so the size rests on the ortho limits
    // alone and the matrix below can leave both out.
    EXPECT_EQ(v->getZoomScaling()->getScale(), VRS::Vector(1, 1, 1));
    EXPECT_EQ(v->getPanTranslation()->getTranslate(), VRS::Vector(0, 0, 0));

    const VRS::Matrix M = v->getMirrorScaling()->matrix() * v->getAspectTf()->matrix() *
                          v->getLookAt()->matrix();
    const VRS::Bounds B = cs->getViewingBox().transform(cs->getScalingMatrix());
    double ax, ay, cx;
    extent(B, M, ax, ay, cx);
    VRS::Ortho* o = v->getOrtho();
    EXPECT_NEAR(o->getRight(), -o->getLeft(), 1e-12);
    EXPECT_NEAR(o->getTop(), -o->getBottom(), 1e-12);
    // The wider direction fills the viewport, the other keeps the aspect.
    const double a = std::max(ax, ay);
    // Right and top share one value because the aspect correction is already part of M. The wider
    // direction decides it, and the narrower one then falls short of the edge.
    EXPECT_NEAR(o->getRight(), a, 1e-9);
    EXPECT_NEAR(o->getTop(), a, 1e-9);
    // The orientation stays as it was.
    v->setOptimalViewing(true);
    // Exact equality is intended: a repeated orthogonal fit must not move the eye at all, not even
    // by rounding.
    EXPECT_EQ(v->getLookAt()->getFrom(), from);
}

namespace {

void expectNear(const VRS::Vector& a, const VRS::Vector& b, double eps, const char* what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// Returns null when the scene has no View3d element, so callers check for that before they read
// stored values.
PlotDom::View3d* viewChild(MSceneCanvas& sc) {
    return static_cast<PlotDom::View3d*>(
        child(sc.getScenes()[0]->getElement(), PlotDom::id_View3d));
}

}  // namespace

// Sets an unusual view, stores it in the document, moves away, applies the stored view, moves away
// again and resets. Checking only at the end covers both the round trip through the document and
// the role of the applied view as the reset target.
TEST(Scene3dStoredViews, StoreThenSetRestoresAPerspectiveView) {
    CanvasOf cv(doc(box("0", "4")));
    MSceneView* v = cv.view();
    v->setOrientation(VRS::Vector(3, -4, 2), VRS::Vector(0.1, 0.2, 0.3), VRS::Vector(0, 0.2, 1), true);
    v->setFovy(30);
    v->setKeepUpVector(false);
    v->moveViewPlane(VRS::Vector(0.05, -0.1, 0));
    // The values are read back from the view rather than taken from the literals above, so any
    // adjustment made while setting them, for instance to the up vector, is part of what must be
    // restored.
    const VRS::Vector eye = v->getLookAt()->getFrom(), to = v->getLookAt()->getTo(),
                      up = v->getLookAt()->getUp(), pan = v->getPanTranslation()->getTranslate();

    v->storeView();
    PlotDom::View3d* stored = viewChild(*cv.sc);
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->directional);
    // The view works in degrees and the document in radians: 30 * pi / 180 = 0.5235987755982988.
    EXPECT_NEAR(stored->viewingAngle, 0.5235987755982988, 1e-15);

    v->setOrientation(VRS::Vector(9, 9, 9), VRS::Vector(0, 0, 0), VRS::Vector(0, 0, 1), true);
    v->setView(viewChild(*cv.sc), false);
    // Once applied, the stored view is what a reset returns to.
    v->setOrientation(VRS::Vector(9, 9, 9), VRS::Vector(0, 0, 0), VRS::Vector(0, 0, 1), true);
    v->resetView(false);
    expectNear(v->getLookAt()->getFrom(), eye, 1e-12, "eye");
    expectNear(v->getLookAt()->getTo(), to, 1e-12, "focal point");
    expectNear(v->getLookAt()->getUp(), up, 1e-12, "up");
    expectNear(v->getPanTranslation()->getTranslate(), pan, 1e-12, "pan");
    EXPECT_NEAR(v->getFovy(), 30, 1e-12);
    EXPECT_FALSE(v->getIsOrthogonal());
    EXPECT_FALSE(v->getKeepUpVector());
    EXPECT_FALSE(v->getFitPending());
}

TEST(Scene3dStoredViews, DamagedOrDirectionalViewsFallBack) {
    // One view has a NaN coordinate; the other has infinities in the position, the angle and the
    // translation. Both must give the default camera, so a damaged value never reaches the view
    // matrices.
    const std::string views[] = {
        "<View3d ViewPositionX=\"NaN\" ViewPositionY=\"1\" ViewPositionZ=\"1\"/>",
        "<View3d ViewPositionX=\"inf\" ViewPositionY=\"1\" ViewPositionZ=\"1\" ViewViewingAngle=\"inf\""
        " ViewTranslationX=\"inf\" ViewTranslationY=\"0\" ViewTranslationZ=\"0\"/>",
    };
    for (const std::string& view : views) {
        CanvasOf cv("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><Scene3d>"
                    "<CoordinateSystem3d>" + box("0", "4") + "</CoordinateSystem3d>" + view +
                    "</Scene3d></Canvas>\n");
        MSceneView* v = cv.view();
        const VRS::Vector def(MSceneView::CAMERA_POS_X, MSceneView::CAMERA_POS_Y,
                              MSceneView::CAMERA_POS_Z);
        expectNear(v->getLookAt()->getFrom(), def, 1e-12, view.c_str());
        EXPECT_NEAR(v->getFovy(), MSceneView::CAMERA_ANGLE, 1e-12) << view;
        // A tolerance of 0 asks for exactly no pan, also where the document holds an infinite
        // translation.
        expectNear(v->getPanTranslation()->getTranslate(), VRS::Vector(0, 0, 0), 0, view.c_str());
    }

    CanvasOf cv("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><Scene3d>"
                "<CoordinateSystem3d>" + box("0", "4") + "</CoordinateSystem3d>"
                "<View3d ViewPositionX=\"0\" ViewPositionY=\"0\" ViewPositionZ=\"5\""
                " ViewDirectional=\"true\"/></Scene3d></Canvas>\n");
    MSceneView* v = cv.view();
    ASSERT_NE(viewChild(*cv.sc), nullptr);
    EXPECT_TRUE(viewChild(*cv.sc)->directional);
    // A directional view leaves its fit pending, so the position is compared only as a direction:
    // the eye is normalized before the check.
    EXPECT_TRUE(v->getFitPending());
    expectNear(v->getLookAt()->getTo(), VRS::Vector(0, 0, 0), 1e-12, "directional focal point");
    const VRS::Vector k = v->getLookAt()->getFrom().normalized();
    // The up vector along the view is repaired by a tiny tilt.
    expectNear(k, VRS::Vector(0, 0, 1), 1e-3, "directional eye");
}

TEST(Scene3dStoredViews, StoreViewsIsOneUndoStepAndResetViewsFits) {
    const std::string cs = "<CoordinateSystem3d>" + box("0", "4") + "</CoordinateSystem3d>";
    CanvasOf cv("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas>"
                "<Scene3d>" + cs + "</Scene3d><Scene3d>" + cs + "<View3d/></Scene3d></Canvas>\n");
    ASSERT_EQ(cv.sc->getScenes().size(), 2u);
    // Counts only views with a stored position. The empty View3d of the second scene has a NaN
    // position and does not count, so the result is 0 before storing and 2 after. The name is
    // tested first in the condition, so the cast is reached only for View3d nodes.
    auto views = [&] {
        int n = 0;
        for (auto& s : cv.sc->getScenes())
            for (MDom::Node* c = s->getElement()->firstChild(); c; c = c->nextSibling())
                n += c->nodeName() == getToken(PlotDom::id_View3d) &&
                     !std::isnan(static_cast<PlotDom::View3d*>(c)->positionX);
        return n;
    };
    EXPECT_EQ(views(), 0);
    cv.sc->storeViews();
    EXPECT_EQ(views(), 2);
    auto* canvas = dynamic_cast<PlotDom::Canvas*>(cv.d->documentElement());
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(std::isnan(canvas->getCurrentTime()));
    ASSERT_TRUE(cv.d->canUndo());
    // A single undo has to take back both changes: the element created in the first scene and the
    // position filled into the existing one of the second.
    cv.d->undo();
    EXPECT_EQ(views(), 0);

    // With an active scene only its view is reset (and fitted).
    for (auto& s : cv.sc->getScenes())
        s->getView()->setOrientation(VRS::Vector(100, 0, 0), VRS::Vector(0, 0, 0),
                                     VRS::Vector(0, 0, 1), true);
    ASSERT_NE(cv.sc->getActiveScene(), nullptr);
    cv.sc->resetViews(false);
    for (auto& s : cv.sc->getScenes()) {
        // The eye was put at (100, 0, 0) looking at the origin, so its length is the viewing
        // distance. The inactive scene must keep 100, while the fitted one comes much closer.
        const double dist = s->getView()->getLookAt()->getFrom().length();
        if (s.get() == cv.sc->getActiveScene())
            EXPECT_LT(dist, 50);
        else
            EXPECT_NEAR(dist, 100, 1e-9);
    }
}

namespace {

// Returns null when there is no coordinate system, when it has no child nodes, or when the first
// child is of another type, so a single assertion in the caller covers all three.
MTransform3d* firstTransform(MSceneCanvas& sc) {
    MCoordinateSystem3d* cs = firstCs(sc);
    if (!cs || cs->getChildNodes().empty()) return nullptr;
    return dynamic_cast<MTransform3d*>(cs->getChildNodes()[0].get());
}

// The parameter runs from 0 to 2 over the times 0 to 2. frames holds the Tr3d elements and may be
// empty, which gives a transformation without frames.
Mut::Ref<PlotDom::PlotDocument> transformDoc(const std::string& frames) {
    return load(doc(box("0", "4") + "<Transform3d Type=\"Scale3d\" TimeBegin=\"0\" TimeEnd=\"2\">"
               "<ParameterBegin Val=\"0\">0</ParameterBegin><ParameterEnd Val=\"2\">2</ParameterEnd>" +
               frames + "</Transform3d>"));
}

}  // namespace

TEST(Scene3dTransform, FramesFollowAnimationTime) {
    auto d = transformDoc("<Tr3d Param=\"0\"></Tr3d>"
                          "<Tr3d Param=\"1\" Row1=\"2 0 0\" Row2=\"0 2 0\" Row3=\"0 0 2\" Shift=\"0 0 -1\"></Tr3d>"
                          "<Tr3d Param=\"2\" Shift=\"5 0 0\"></Tr3d>");
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), d.get(), nullptr));
    MTransform3d* t = firstTransform(*sc);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getFrameCount(), 3);
    EXPECT_FALSE(t->getIsStatic());
    double t0 = 0, t1 = 0, t2 = 0;
    // getTime counts frames from 0, whereas getShownFrame counts from 1 and uses 0 for no frame.
    ASSERT_TRUE(t->getTime(0, t0) && t->getTime(1, t1) && t->getTime(2, t2));
    ASSERT_LT(t0, t1);
    ASSERT_LT(t1, t2);
    double none = -7;
    // An index past the last frame is refused and the output keeps its old value.
    EXPECT_FALSE(t->getTime(3, none));
    EXPECT_EQ(none, -7);

    // A frame holds from its own time until the next one: t1 itself already shows frame 2. Before
    // the first time nothing is shown, and after the last one frame 3 stays. The final case steps
    // back from frame 3 to 1, so time may also run backwards.
    const struct {
        double time;
        long frame;
    } cases[] = {{t0 - 1, 0}, {(t0 + t1) / 2, 1}, {t1, 2}, {t2 + 5, 3}, {t0, 1}};
    for (auto& c : cases) {
        t->animate(c.time);
        EXPECT_EQ(t->getShownFrame(), c.frame) << c.time;
    }
    // Frame 2 doubles and shifts; two times of one frame set the matrix once.
    t->animate((t1 + t2) / 2);
    const int sets = t->getMatrixSets();
    // This time is t1 plus three quarters of the gap to t2, still within frame 2. The unchanged
    // counter shows that a repeated frame does not set the matrix again.
    t->animate((t1 + t2) / 2 + (t2 - t1) / 4);
    EXPECT_EQ(t->getMatrixSets(), sets);
    EXPECT_EQ(t->getMatrix()(0, 0), 2);
    EXPECT_EQ(t->getShift(), VRS::Vector(0, 0, -1));
    // 0 is a valid choice meaning no frame, and it brings back the default matrix. With three
    // frames, 4 is out of range and is refused.
    EXPECT_TRUE(t->setCurrentImage(0));
    EXPECT_TRUE(t->getMatrix() == VRS::Matrix());
    EXPECT_FALSE(t->setCurrentImage(4));
}

TEST(Scene3dTransform, StaticAndFramelessTransformations) {
    {
        auto d = transformDoc("<Tr3d Shift=\"1 2 3\"></Tr3d>");
        ImageWidget w;
        Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), d.get(), nullptr));
        MTransform3d* t = firstTransform(*sc);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->getIsStatic());
        // A single frame without a Param is static: even a time far before the animation shows it,
        // where an animated transformation would show none.
        t->animate(-100);
        EXPECT_EQ(t->getShownFrame(), 1);
        EXPECT_EQ(t->getShift(), VRS::Vector(1, 2, 3));
    }
    auto d = transformDoc("");
    ImageWidget w;
    Mut::Ref<MSceneCanvas> sc(new MSceneCanvas(w.canvas(), d.get(), nullptr));
    MTransform3d* t = firstTransform(*sc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getFrameCount(), 0);
    // With no frames even the first index is refused, and the node keeps the default matrix, a
    // zero shift and an empty bounding box.
    EXPECT_FALSE(t->setCurrentImage(1));
    EXPECT_TRUE(t->getMatrix() == VRS::Matrix());
    EXPECT_EQ(t->getShift(), VRS::Vector(0, 0, 0));
    EXPECT_TRUE(t->boundingBox(nullptr).isEmpty());
}

TEST(Scene3dViewFitting, FittedBoxStaysInsideTheRenderedViewport) {
    const std::string unit =
        "<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"1\">1</ViewingBoxXMax>"
        "<ViewingBoxYMin Val=\"-1\">-1</ViewingBoxYMin><ViewingBoxYMax Val=\"1\">1</ViewingBoxYMax>"
        "<ViewingBoxZMin Val=\"-1\">-1</ViewingBoxZMin><ViewingBoxZMax Val=\"1\">1</ViewingBoxZMax>";
    CanvasOf cv("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<Canvas Width=\"80\" Height=\"50\" Layout=\"Absolute\">"
                "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"80\" Height=\"50\" BackgroundColor=\"#00ff00\">"
                "<CoordinateSystem3d>" + unit + "</CoordinateSystem3d></Scene3d></Canvas>\n");
    // The canvas area is filled in by hand before the update, and the views are reset afterwards,
    // so the fit works with the laid-out viewport and its 80 to 50 shape.
    cv.sc->getGLCanvas()->canvasArea = cv.sc->getRequestedSize();
    cv.sc->updateCanvas();
    cv.sc->resetViews(true);
    MScene* scene = cv.sc->getScenes()[0].get();
    MCoordinateSystem3d* cs = firstCs(*cv.sc);
    ASSERT_NE(cs, nullptr);
    const VRS::Area a = scene->getViewport()->getArea();
    ASSERT_GT(a.width, 0);

    const VRS::Area size = cv.sc->getRequestedSize();
    QImage img = cv.w.renderPixmap(size.width, size.height).toImage();
    ASSERT_FALSE(img.isNull());
    // Image rows count from the top and viewport rows from the bottom, so y is flipped. In an
    // image 100 high, viewport row 0 becomes row 99.
    const QRgb mid = img.pixel(a.x + a.width / 2, size.height - 1 - (a.y + a.height / 2));
    EXPECT_GT(qGreen(mid), 200);

    // The corners, drawn under the view's matrices, land in the viewport.
    VRS::SO<VRS::Engine> e(new VRS::Engine);
    e->setBaseViewport(a);
    // The engine is given the same matrices as the scene's view, so corners in data coordinates
    // can be followed to pixels: scaling first, then orientation, then projection.
    e->setProjectionMatrix(scene->getView()->projectionMatrix());
    e->setModelviewMatrix(scene->getView()->orientationMatrix() * cs->getScalingMatrix());
    PixelTransform T(e.get());
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int i = 0; i < 8; ++i) {
        const VRS::Vector p = T * VRS::Vector(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        // Half a pixel is allowed on each side because projected corners fall between whole
        // pixels.
        EXPECT_GE(p.x, a.x - 0.5) << i;
        EXPECT_LE(p.x, a.x + a.width + 0.5) << i;
        EXPECT_GE(p.y, a.y - 0.5) << i;
        EXPECT_LE(p.y, a.y + a.height + 0.5) << i;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // and fill it in one direction, less the room of the axes' labels.
    EXPECT_GT(std::max((maxX - minX) / a.width, (maxY - minY) / a.height), 0.85);
}

TEST(Scene3dCameras, InsertSelectAndRemoveCameras) {
    CanvasOf cv(doc(box("0", "4")));
    MSceneView* v = cv.view();
    MCoordinateSystem3d* cs = firstCs(*cv.sc);
    ASSERT_NE(cs, nullptr);
    auto* csElem = static_cast<PlotDom::PlotElement*>(cs->getElement());
    v->setFovy(30);
    // The coordinate system must be selected before inserting: both the query and the insertion
    // are given only the element name.
    cv.d->selectElement(csElem);
    ASSERT_TRUE(cv.sc->canInsertElement(getToken(PlotDom::id_Camera)));
    cv.sc->insertElement(getToken(PlotDom::id_Camera));

    // Fetched again after the insertion, because the scene may have answered the document change
    // with new nodes.
    cs = firstCs(*cv.sc);
    ASSERT_EQ(cs->getCameras().size(), 1u);
    MDom::Element* obj = child(cs->getElement(), PlotDom::id_Obj3d);
    ASSERT_NE(obj, nullptr);
    std::string angleText;
    for (MDom::Node* c = obj->firstChild(); c; c = c->nextSibling())
        if (auto* ex = dynamic_cast<PlotDom::Expr*>(c))
            if (ex->opt() == getToken(PlotDom::id_ViewingAngle) && ex->firstChild())
                angleText = static_cast<MDom::Text*>(ex->firstChild())->data();
    EXPECT_EQ(angleText, "0.523599");
    MDom::Element* img = child(obj, PlotDom::id_Img3d);
    ASSERT_NE(img, nullptr);
    auto* cam = dynamic_cast<PlotDom::Camera*>(child(img, PlotDom::id_Camera));
    ASSERT_NE(cam, nullptr);
    // The angle of 30 degrees is stored twice: as text rounded to six digits, and as the full
    // double in the Camera element, which can therefore be compared exactly.
    EXPECT_EQ(cam->viewingAngle, 0.5235987755982988);

    // One undo step takes the camera away again.
    ASSERT_TRUE(cv.d->canUndo());
    cv.d->undo();
    EXPECT_EQ(child(firstCs(*cv.sc)->getElement(), PlotDom::id_Obj3d), nullptr);
    EXPECT_TRUE(firstCs(*cv.sc)->getCameras().empty());
}

TEST(Scene3dCameras, RemovingTheActiveCameraFollowsTheOther) {
    CanvasOf cv(doc(box("0", "4")));
    MSceneView* v = cv.view();
    auto* csElem = static_cast<PlotDom::PlotElement*>(firstCs(*cv.sc)->getElement());
    for (int i = 0; i < 2; ++i) {
        // Selected again on each pass, so the second insertion does not depend on what the first
        // one left selected.
        cv.d->selectElement(csElem);
        cv.sc->insertElement(getToken(PlotDom::id_Camera));
    }
    MCoordinateSystem3d* cs = firstCs(*cv.sc);
    ASSERT_EQ(cs->getCameras().size(), 2u);
    // Document elements are kept instead of camera nodes, since the nodes may be replaced when the
    // document changes and the elements can still be compared.
    PlotDom::Obj3d* first = cs->getCameras()[0]->getElement();
    PlotDom::Obj3d* second = cs->getCameras()[1]->getElement();

    // Selecting a camera object switches the view to it.
    cv.d->selectElement(second);
    ASSERT_NE(v->getActiveCamera(), nullptr);
    EXPECT_EQ(v->getActiveCamera()->getElement(), second);

    // Removing the active one selects the other's object.
    csElem->removeChild(second);
    cs = firstCs(*cv.sc);
    ASSERT_EQ(cs->getCameras().size(), 1u);
    ASSERT_NE(v->getActiveCamera(), nullptr);
    EXPECT_EQ(v->getActiveCamera()->getElement(), first);

    // Removing the only camera returns the view to its own camera.
    csElem->removeChild(first);
    EXPECT_TRUE(firstCs(*cv.sc)->getCameras().empty());
    // A null active camera means that the view uses its own camera again.
    EXPECT_EQ(v->getActiveCamera(), nullptr);
}

TEST(Scene3dCoordinateSystem, ScalingChangesRefitTheViewBoxChangesDoNot) {
    CanvasOf cv(doc(box("0", "4")));
    MSceneView* v = cv.view();
    auto* csElem = static_cast<PlotDom::PlotElement*>(firstCs(*cv.sc)->getElement());
    // Puts the eye at distance 100, far beyond any fitted view, so the distance afterwards tells
    // whether a fit has taken place.
    auto farAway = [&] {
        v->setOrientation(VRS::Vector(100, 0, 0), VRS::Vector(0, 0, 0), VRS::Vector(0, 0, 1), true);
    };
    auto distance = [&] { return v->getLookAt()->getFrom().length(); };

    farAway();
    auto* xmax = static_cast<PlotDom::PlotElement*>(child(csElem, PlotDom::id_ViewingBoxXMax));
    xmax->setProperty(getToken(PlotDom::id_Val), Mut::DoubleVariant(8));
    // The viewing box has changed but the eye must not move, so editing a bound does not disturb a
    // view that the user has set up.
    EXPECT_NEAR(distance(), 100, 1e-9);

    csElem->setProperty(getToken(PlotDom::id_Scaling),
                        Mut::TokenVariant(getToken(PlotDom::id_Unconstrained)));
    // Changing the scaling must refit, and a fitted eye lies well within 50. This runs on the same
    // far view as before, so the difference comes from the scaling change alone.
    EXPECT_LT(distance(), 50);
}
