/*
 * Holds the eye, focal point, up vector, opening angle, pan and zoom of a 3D view and changes them
 * for user moves, stored document views and camera objects. Changes of eye or focal point pass
 * through setOrientation, which repairs degenerate input, except at the end stops of rotateView.
 * Where a fit to the contents is needed later, fitPending is set and preEvaluate carries it out.
 * Document values are in a coordinate system's own units and cross its scaling matrix in both
 * directions. Perspective and orthogonal mode keep separate pans, which setProjection exchanges.
 */
#include "scene3d_view.h"
#include "scene3d_canvas.h"
#include "scene3d_coordsys.h"
#include "scene3d_coords.h"

#include "scene3d_util.h"

#include "plot/plot_camera.h"
#include "plot/plot_img.h"
#include "plot/plot_object.h"
#include "plot/plot_view3d.h"
#include "mut/mut_variant.h"
#include "plot/plot_document.h"
#include "plot/plot_tokens.h"
#include "plot/plot_scene.h"

#include <algorithm>
#include <cmath>

namespace Graph3D {

using VRS::Matrix;
using VRS::Vector;

namespace {

const Vector CAMERA_POS(MSceneView::CAMERA_POS_X, MSceneView::CAMERA_POS_Y,
                        MSceneView::CAMERA_POS_Z);
const Vector CAMERA_FOCAL(MSceneView::CAMERA_FOCAL_X, MSceneView::CAMERA_FOCAL_Y,
                          MSceneView::CAMERA_FOCAL_Z);
const Vector CAMERA_UP(MSceneView::CAMERA_UP_X, MSceneView::CAMERA_UP_Y, MSceneView::CAMERA_UP_Z);

double degreesBetween(const Vector& a, const Vector& b)
{
    // Both vectors must have unit length. Rounding can still carry the product just past 1, where
    // acos would return NaN, hence the clamp.
    return rad2degree(std::acos(std::max(-1.0, std::min(1.0, a.dot(b)))));
}

Vector turned(const Vector& v, const Vector& axis, double degrees)
{
    return VRS::Rotation(axis, degrees) * v;
}

Vector toVector(const double v[3])
{
    return Vector(v[0], v[1], v[2]);
}
void fromVector(const Vector& v, double out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Directions such as the up vector are scaled by the diagonal alone, so a translation in the
// matrix cannot bend them; points take the full matrix. times() applies these scales and over()
// takes them off again, which needs all three to be nonzero.
Vector diagonal(const Matrix& m)
{
    return Vector(m(0, 0), m(1, 1), m(2, 2));
}
Vector times(const Vector& a, const Vector& b)
{
    return Vector(a.x * b.x, a.y * b.y, a.z * b.z);
}
Vector over(const Vector& a, const Vector& b)
{
    return Vector(a.x / b.x, a.y / b.y, a.z / b.z);
}

}  // namespace

// Compares exactly, without tolerance. An info that holds a NaN is unequal even to itself.
bool MCameraInfo::operator==(const MCameraInfo& o) const
{
    for (int i = 0; i < 3; ++i)
        if (!(position[i] == o.position[i]))
            return false;
    for (int i = 0; i < 3; ++i)
        if (!(focalPoint[i] == o.focalPoint[i]))
            return false;
    if (!(viewAngle == o.viewAngle) || orthogonal != o.orthogonal)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!(upVector[i] == o.upVector[i]))
            return false;
    return keepUpVector == o.keepUpVector;
}

// ---- view --------------------------------------------------------------------

MSceneView::MSceneView(MScene* s)
    : perspective(new VRS::Perspective(CAMERA_ANGLE, 0.1, 300)),
      ortho(new VRS::Ortho(-1, 1, -1, 1, 0.1, 100)),
      lookAt(new VRS::LookAt(CAMERA_POS, CAMERA_FOCAL, CAMERA_UP, 0.3)),
      aspectTf(new VRS::Tf),
      panTranslation(new VRS::Translation(Vector(0, 0, 0))),
      mirrorScaling(new VRS::Scaling(Vector(-1, 1, 1))),
      zoomScaling(new VRS::Scaling(Vector(1, 1, 1))),
      scene(s)
{
    ortho->setNear(nearDistance);
    ortho->setFar(farDistance);
    // setOptimalViewing multiplies zoom, mirror and aspect in this same order and leaves out the
    // pan, which is its result. A change of order here has to be made there too.
    pushTransform(zoomScaling);
    pushTransform(mirrorScaling);
    pushTransform(panTranslation);
    pushTransform(aspectTf);
    setProjection(false, true);
    clear();
}

MSceneView::~MSceneView()
{
    activeCamera = nullptr;
    storedView = nullptr;
}

void MSceneView::clear()
{
    VRS::SceneThing::clear();
    VRS::SceneView::setOrientation(lookAt);
}

void MSceneView::preEvaluate(VRS::Engine*)
{
    // Fits are put off to this point so that several changes in a row cost one fit, measured on
    // the contents as they are at evaluation.
    if (fitPending)
        setOptimalViewing(isOrthogonal);
}

namespace {

// Margins wider than the half-viewport are scaled down to fill it exactly.
void fitMarginPair(double& a, double& b)
{
    // Margins of 0.9 and 0.6 add up to 1.5 and become 0.6 and 0.4. At least half of the viewport,
    // which is 2 wide in these units, is left for the contents.
    const double sum = a + b;
    if (sum > 1) {
        a /= sum;
        b /= sum;
    }
}

// The joined boxes of the scene's coordinate systems, in scene coordinates.
VRS::Bounds sceneBox(MScene* scene, VRS::Engine* engine, VRS::Bounds b = VRS::Bounds())
{
    for (auto& n : scene->getChildNodes())
        if (auto* cs = dynamic_cast<MCoordinateSystem3d*>(n.get()))
            b += cs->getBoundingBox(engine).transform(cs->getScalingMatrix());
    return b;
}

// Projected extent of the eight corners of b under m.
void project(const VRS::Bounds& b, const Matrix& m, double& minX, double& maxX, double& minY,
             double& maxY)
{
    const Vector lo = b.getLLF(), hi = b.getURB();
    minX = minY = 1e300;
    maxX = maxY = -1e300;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the low or high side in x, y and z: i = 5 gives hi.x, lo.y,
        // hi.z. Callers test for an empty box beforehand.
        const Vector p = m * Vector(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
}

}  // namespace

// Keeps the viewing direction and looks for the distance at which the contents fill the viewport.
// Pass 0 measures the boxes without an engine, pass 1 under the placement pass 0 found, and pass 2
// also reserves room for the axes' margins. Perspective mode takes over the eye and pan found;
// orthogonal mode uses only the box and margins and then sizes its own viewing volume.
void MSceneView::setOptimalViewing(bool o)
{
    // Cleared before the work, because setOrientation below may set it again.
    fitPending = false;
    // An orthogonal fit always starts from zoom 1.
    if (o) {
        savedOrthoZoom = Vector(1, 1, 1);
        if (isOrthogonal)
            zoomScaling->setScale(savedOrthoZoom);
    }
    if (!scene)
        return;

    // The fit measures with an engine of its own; nothing is drawn with it.
    VRS::SO<VRS::Engine> engine(new VRS::Engine);
    const VRS::Area area = scene->getViewport()->getArea();
    engine->setBaseViewport(area);
    const Matrix mirrorAspect = mirrorScaling->matrix() * aspectTf->matrix();
    // An opening angle of 0.001 degrees has nearly parallel rays, so the same distance search can
    // serve the orthogonal case.
    const Matrix projection =
        o ? VRS::Perspective(0.001, perspective->getNear(), perspective->getFar()).matrix()
          : perspective->matrix();
    const Matrix PM = mirrorAspect * projection;
    engine->setProjectionMatrix(PM);

    const Vector K = (lookAt->getFrom() - lookAt->getTo()).normalized();
    const Vector up = lookAt->getUp();
    VRS::LookAt trial(K, Vector(0, 0, 0), up, 0.3);
    engine->setViewingMatrix(trial.matrix());
    // The distance at which a half height of 1.2 just fills the opening angle; for 30 degrees it
    // is 1.2 / tan(15°), about 4.48. It is only the starting value of each pass.
    const double d0 = 1.2 / std::tan(degree2rad(perspective->getFovy() * 0.5));

    Vector eye = K, focal(0, 0, 0), offset(0, 0, 0);
    double left = 0, right = 0, top = 0, bottom = 0;
    VRS::Bounds B;
    for (int pass = 0; pass < 3; ++pass) {
        focal = Vector(0, 0, 0);
        eye = focal;
        B = sceneBox(scene, pass == 0 ? nullptr : engine.get());
        // With no contents the eye stays on the focal point. In perspective mode setOrientation
        // then takes the default direction and sets fitPending, so the fit is tried again at the
        // next evaluation.
        if (B.isEmpty())
            break;
        double R = d0, minX = 0, maxX = 0, minY = 0, maxY = 0, W = 0, H = 0;
        for (int round = 1; round <= 5; ++round) {
            eye = focal + K * R;
            trial.set(eye, focal, up);
            project(B, PM * trial.matrix(), minX, maxX, minY, maxY);
            W = maxX - minX;
            H = maxY - minY;
            if (pass == 2) {
                // The projected extent in pixels, from which the axes work out their margins: minX
                // = -0.5 in an area 800 wide starts 200 pixels from its left edge.
                const VRS::Area box(int((minX + 1) * area.width * 0.5 + 0.5) + area.x,
                                    int((minY + 1) * area.height * 0.5 + 0.5) + area.y,
                                    int(W * area.width * 0.5 + 0.5),
                                    int(H * area.height * 0.5 + 0.5));
                engine->setViewingMatrix(trial.matrix());
                MAxesMargins margins;
                for (auto& n : scene->getChildNodes())
                    if (auto* cs = dynamic_cast<MCoordinateSystem3d*>(n.get()))
                        margins.merge(cs->getAxesMargins(engine.get(), box));
                if (!margins.normalized(area, left, right, top, bottom))
                    left = right = top = bottom = 0;
                fitMarginPair(left, right);
                fitMarginPair(top, bottom);
            }
            // The margins are added to the measured extent, so the distance search treats them as
            // part of the contents.
            minX -= left;
            minY -= bottom;
            W += left + right;
            H += top + bottom;
            // Contents that project almost to a point would shrink the distance towards zero.
            if (W < 0.01 && H < 0.01)
                break;
            const double m = W >= H ? W : H;
            // The target extent is 2, the full range from -1 to 1. An extent of 3 moves the eye to
            // 1.5 times the distance; as perspective size is not exactly inverse to distance, this
            // is repeated.
            R *= m * 0.5;
            if (std::fabs(m - 2) <= 0.01)
                break;
        }
        const double m = W >= H ? W : H;
        if (m >= 1.99) {
            // Steps back by 1 / 0.995 to leave a narrow border. The extents shrink by 0.995 to
            // match, which spares another projection.
            R *= 1.0050251256281406;
            eye = focal + K * R;
            trial.set(eye, focal, up);
            W *= 0.995;
            H *= 0.995;
        }
        // Centres the extent. The pan is applied before the mirroring, which negates x, so x keeps
        // its sign here while y is negated.
        offset = Vector(minX + W / 2, -(minY + H / 2), 0);
        // The next pass measures its boxes under the placement found in this one.
        engine->setViewingMatrix(trial.matrix());
    }

    if (!o) {
        setOrientation(eye, focal, up, true);
        perspectivePan = offset;
    } else {
        zoomScaling->setScale(Vector(1, 1, 1));
        VRS::LookAt view(lookAt->getFrom(), lookAt->getTo(), lookAt->getUp(), 0.3);
        const Matrix zoomed = zoomScaling->matrix() * mirrorAspect;
        engine->setProjectionMatrix(zoomed);
        engine->setViewingMatrix(view.matrix());
        B = sceneBox(scene, engine.get(), B);
        if (!B.isEmpty()) {
            double minX, maxX, minY, maxY;
            project(B, zoomed * view.matrix(), minX, maxX, minY, maxY);
            // The volume is symmetric about the viewing axis, so the farther side counts on each
            // axis and the focal point stays in the middle of the room between the margins.
            const double ax = std::max(std::fabs(minX), std::fabs(maxX));
            const double ay = std::max(std::fabs(minY), std::fabs(maxY));
            // Contents that project to a point or a line leave the extents.
            if (!(ax > 0 && ay > 0)) {
                panTranslation->setTranslate(orthoPan);
                modified();
                return;
            }
            // Half the room between the margins, cut on one axis to the shape of the contents. For
            // Wx = 0.8, Hy = 1, ax = 4 and ay = 2, Hy becomes 0.4 and the volume reaches 5 both
            // ways, so both axes have one scale.
            double Wx = (2 - left - right) / 2, Hy = (2 - top - bottom) / 2;
            if (Wx / Hy < ax / ay)
                Hy = Wx * ay / ax;
            else
                Wx = Hy * ax / ay;
            ortho->set(-ax / Wx, ax / Wx, -ay / Hy, ay / Hy, ortho->getNear(), ortho->getFar());
            // Moves the centre into the middle of the free room; x has the opposite sign of y
            // because of the mirroring.
            orthoPan = Vector((right - left) / 2, (bottom - top) / 2, 0);
        }
    }
    panTranslation->setTranslate(o ? orthoPan : perspectivePan);
    modified();
}

void MSceneView::resetView(bool fit)
{
    // A stored view takes precedence over the defaults. setView comes back here only for a null
    // view, so passing a non-null one cannot start an endless exchange.
    if (storedView) {
        setView(storedView.get(), false);
        return;
    }
    PlotDom::Scene3d* e = scene ? scene->getElement() : nullptr;
    setProjection(e && e->getOrthogonalProjection(), false);
    setOrientation(CAMERA_POS, CAMERA_FOCAL, CAMERA_UP, true);
    orthoPan = perspectivePan = Vector(0, 0, 0);
    panTranslation->setTranslate(Vector(0, 0, 0));
    setFovy(CAMERA_ANGLE);
    keepUpVector = e ? e->getKeepUpVector() : KEEP_UP_VECTOR;
    ortho->set(-1, 1, -1, 1, ortho->getNear(), ortho->getFar());
    if (fit)
        setOptimalViewing(isOrthogonal);
    modified();
}

void MSceneView::resetTo(PlotDom::View3d* view)
{
    if (view) {
        setView(view, false);
        return;
    }
    // Has to be dropped first, since resetView would otherwise bring it back.
    storedView = nullptr;
    resetView(true);
}

// Writes the current view as a View3d child of the scene element, in the units of the first
// coordinate system; setView applies the opposite conversions. Without an element or a coordinate
// system nothing is written.
void MSceneView::storeView()
{
    PlotDom::Scene3d* e = scene ? scene->getElement() : nullptr;
    const MCoordinateSystem3d* cs = getFirstCoordinateSystem();
    if (!e || !cs)
        return;
    const Matrix m = cs->getScalingMatrix();
    const Matrix inv = cs->getInverseScalingMatrix();
    const Vector pos = inv * lookAt->getFrom(), focal = inv * lookAt->getTo();
    const Vector up = over(lookAt->getUp(), diagonal(m));
    const Vector pan = panTranslation->getTranslate();
    // Paired by index with ids below, so the two lists must keep the same order. The angle is
    // stored in radians, while the perspective node works in degrees.
    const double values[13] = {pos.x,
                               pos.y,
                               pos.z,
                               focal.x,
                               focal.y,
                               focal.z,
                               up.x,
                               up.y,
                               up.z,
                               pan.x,
                               pan.y,
                               pan.z,
                               degree2rad(perspective->getFovy())};
    static const int ids[13] = {
        PlotDom::id_ViewPositionX,    PlotDom::id_ViewPositionY,    PlotDom::id_ViewPositionZ,
        PlotDom::id_ViewFocalPointX,  PlotDom::id_ViewFocalPointY,  PlotDom::id_ViewFocalPointZ,
        PlotDom::id_ViewUpVectorX,    PlotDom::id_ViewUpVectorY,    PlotDom::id_ViewUpVectorZ,
        PlotDom::id_ViewTranslationX, PlotDom::id_ViewTranslationY, PlotDom::id_ViewTranslationZ,
        PlotDom::id_ViewViewingAngle};
    Mut::Ref<MDom::Element> made(
        e->ownerDocument()->createElement(PlotDom::getToken(PlotDom::id_View3d)));
    auto* v = dynamic_cast<PlotDom::View3d*>(made.get());
    if (!v)
        return;
    for (int i = 0; i < 13; ++i)
        v->setProperty(PlotDom::getToken(ids[i]), Mut::DoubleVariant(values[i]));
    v->setProperty(PlotDom::getToken(PlotDom::id_ViewOrthogonalProjection),
                   Mut::BoolVariant(isOrthogonal));
    v->setProperty(PlotDom::getToken(PlotDom::id_ViewKeepUpVector), Mut::BoolVariant(keepUpVector));
    // The position is written as a full point, so setView must not take it for a bare direction.
    v->setProperty(PlotDom::getToken(PlotDom::id_ViewDirectional), Mut::BoolVariant(false));
    for (MDom::Node* c = e->firstChild(); c; c = c->nextSibling()) {
        if (c->nodeName() == PlotDom::getToken(PlotDom::id_View3d)) {
            // Returns at once, as c has left the child list and its sibling link is no longer a
            // way to go on.
            e->replaceChild(v, c);
            return;
        }
    }
    e->appendChild(v);
}

// A camera in the first coordinate system wins over the given view, which is then not stored
// either. A null view leads to resetView, with the fit put off to the next evaluation.
void MSceneView::setView(PlotDom::View3d* view, bool)
{
    const MCoordinateSystem3d* cs = getFirstCoordinateSystem();
    if (!cs)
        return;
    if (MCamera* camera = cs->getFirstCamera()) {
        switchCamera(camera);
        return;
    }
    if (!view) {
        resetView(false);
        fitPending = true;
        return;
    }
    storedView = view;
    // Infinite values fall back like NaN ones, so a damaged file cannot put
    // infinities into the view matrices.
    auto known = [](double a, double b, double c) {
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
    };
    const Matrix m = cs->getScalingMatrix();
    Vector eye = CAMERA_POS, focal(0, 0, 0), up = CAMERA_UP;
    if (known(view->positionX, view->positionY, view->positionZ)) {
        const Vector p(view->positionX, view->positionY, view->positionZ);
        // A directional position is a direction from the origin, so it gets the axis scales
        // without any translation.
        eye = view->directional ? times(p, diagonal(m)) : m * p;
    }
    if (known(view->focalPointX, view->focalPointY, view->focalPointZ))
        focal = m * Vector(view->focalPointX, view->focalPointY, view->focalPointZ);
    if (known(view->upVectorX, view->upVectorY, view->upVectorZ))
        up = times(Vector(view->upVectorX, view->upVectorY, view->upVectorZ), diagonal(m));
    if (view->directional) {
        // Only the direction counts here: the focal point goes to the origin, the length is
        // dropped, and the pending fit finds the distance.
        focal = Vector(0, 0, 0);
        eye = eye.normalized();
    }
    // Drops an older request unless this view needs a fit. It has to precede setOrientation, which
    // may raise the flag for a degenerate eye or up vector.
    fitPending = view->directional;
    setOrientation(eye, focal, up, true);
    fitPending = fitPending || view->directional;
    setFovy(std::isfinite(view->viewingAngle) ? rad2degree(view->viewingAngle) : CAMERA_ANGLE);
    keepUpVector = view->keepUpVector;
    Vector pan(0, 0, 0);
    if (known(view->translationX, view->translationY, view->translationZ))
        pan = Vector(view->translationX, view->translationY, view->translationZ);
    orthoPan = perspectivePan = pan;
    if (view->orthogonalProjection) {
        setProjection(true, true);
        // The fit inside setProjection has just cleared the flag. Setting it again repeats the fit
        // at evaluation.
        fitPending = true;
    } else {
        setProjection(false, true);
    }
}

// Exchanges the zoom and pan of the two modes. The fit argument acts only for the orthogonal
// projection.
void MSceneView::setProjection(bool orthogonal, bool fit)
{
    // Set before the fit, which resets the zoom node only when this flag is already on.
    isOrthogonal = orthogonal;
    if (orthogonal) {
        zoomScaling->setScale(savedOrthoZoom);
        panTranslation->setTranslate(orthoPan);
        VRS::SceneView::setProjection(ortho);
        if (fit)
            setOptimalViewing(true);
    } else {
        // Perspective zooms by moving the eye, so the scale is put aside and the node goes to 1.
        savedOrthoZoom = zoomScaling->getScale();
        zoomScaling->setScale(Vector(1, 1, 1));
        panTranslation->setTranslate(perspectivePan);
        VRS::SceneView::setProjection(perspective);
    }
    modified();
}

void MSceneView::setFovy(double a)
{
    if (a > CAMERA_ANGLE_MAX)
        a = CAMERA_ANGLE_MAX;
    if (a < CAMERA_ANGLE_MIN)
        a = CAMERA_ANGLE_MIN;
    perspective->setFovy(a);
}

void MSceneView::setPerspective(double fovy, double nearDist, double farDist)
{
    setFovy(fovy);
    perspective->setNear(nearDist);
    perspective->setFar(farDist);
    // Kept here as well, because zoom() uses the two distances as limits for the eye.
    nearDistance = nearDist;
    farDistance = farDist;
}

void MSceneView::setOrtho(double left, double right, double top, double bottom, double nearDist,
                          double farDist)
{
    // The volume takes bottom before top, whereas this method is given top first.
    ortho->set(left, right, bottom, top, nearDist, farDist);
    nearDistance = nearDist;
    farDistance = farDist;
}

void MSceneView::setOrientation(const Vector& from, const Vector& to, const Vector& up, bool force)
{
    Vector F = from, T = to, U = up;
    Vector D = (T - F).normalized();
    if (!keepUpVector && !force) {
        // Removes the part of the up vector that lies along the view: v = (2, 0, 0) and U = (1, 0,
        // 1) give U - v * 2 / 4 = (0, 0, 1). With keepUpVector or force the given vector stays.
        const Vector v = T - F;
        const double vv = v.dot(v);
        if (vv > 0)
            U = U - v * (v.dot(U) / vv);
    }
    // A normalized direction has length 1 or, for coinciding points, 0, so a threshold between
    // them tells the two apart.
    if (D.dot(D) < 0.25) {
        // Eye on the focal point: look from the default direction, then fit.
        F = T + CAMERA_POS.normalized();
        fitPending = true;
    } else {
        const Vector N = U.normalized();
        if (std::fabs(1 - std::fabs(N.dot(D))) < 1e-6) {
            // Looking along the up vector: nudge the eye off the axis.
            const double d2 = (T - F).dot(T - F);
            F.y -= 1e-5 * d2;
            D = (T - F).normalized();
            if (std::fabs(1 - std::fabs(N.dot(D))) < 1e-6) {
                // Starts again from the given eye with a step ten times as large, instead of
                // adding to the first one.
                F = from;
                F.y -= 1e-4 * (T - from).dot(T - from);
            }
        } else {
            const Vector S = N.cross(D).normalized();
            // S and D are perpendicular unit vectors for usable input, and their product has
            // length 1. A zero up vector makes S zero, and the whole default view is taken
            // instead.
            if (D.cross(S).length() < 0.25) {
                F = CAMERA_POS;
                T = Vector(0, 0, 0);
                U = Vector(0, 0, 1);
                fitPending = true;
            }
        }
    }
    lookAt->set(F, T, U);
}

// Turns the focal point about the fixed eye, keeping their distance. Returns false when a tilt
// reaches its end stop or the direction is not a rotation.
bool MSceneView::rotateView(Direction d, double a)
{
    const Vector F = lookAt->getFrom(), T = lookAt->getTo(), U = lookAt->getUp();
    const Vector N = U.normalized(), n = (T - F).normalized();
    Vector axis = N;
    double angle;
    switch (d) {
    case TurnLeft:
        angle = a;
        break;
    case TurnRight:
        angle = -a;
        break;
    case TiltUp: {
        const double theta = degreesBetween(n, N);
        axis = N.cross(n);
        if (theta > a) {
            angle = -a;
            break;
        }
        // Stops 1e-6 degrees short of the up vector: with 10 degrees left, a step of 15 turns by
        // just under 10. The node is set directly because setOrientation would take this direction
        // for degenerate and shift the eye.
        lookAt->setTo(F + turned(T - F, axis, 1e-6 - theta));
        return false;
    }
    case TiltDown: {
        const double theta = 180 - degreesBetween(n, N);
        axis = N.cross(n);
        if (theta > a) {
            angle = a;
            break;
        }
        lookAt->setTo(F + turned(T - F, axis, theta - 1e-6));
        return false;
    }
    default:
        return false;
    }
    setOrientation(F, F + turned(T - F, axis, angle), U, false);
    return true;
}

// Moves the eye about the fixed focal point. Unlike rotateView, a tilt that meets its limit is
// still carried out as far as allowed, and false reports the shortening.
bool MSceneView::rotateCamera(Direction d, double a)
{
    const Vector F = lookAt->getFrom(), T = lookAt->getTo(), U = lookAt->getUp();
    const Vector N = U.normalized(), n = (T - F).normalized();
    Vector axis = N;
    double angle;
    bool answer = true;
    switch (d) {
    case TurnLeft:
        angle = -a;
        break;
    case TurnRight:
        angle = a;
        break;
    case TiltUp: {
        const double theta = degreesBetween(n, N);
        // From 175 degrees a step of 10 is cut to 4.9. Comparing as float keeps rounding noise at
        // the limit from counting as a step beyond it. The 0.1 degree left over makes 1 - cos
        // about 1.5e-6, just outside the 1e-6 at which setOrientation nudges the eye.
        if (float(theta + a) > float(179.9)) {
            a = 179.9 - theta;
            answer = false;
        }
        axis = N.cross(n);
        angle = a;
        break;
    }
    case TiltDown: {
        const double theta = degreesBetween(n, N);
        if (float(theta - a) < float(0.1)) {
            a = theta - 0.1;
            answer = false;
        }
        axis = N.cross(n);
        angle = -a;
        break;
    }
    default:
        return false;
    }
    setOrientation(T + turned(F - T, axis, angle), T, U, false);
    return answer;
}

bool MSceneView::moveCamera(Direction d, double s)
{
    const Vector F = lookAt->getFrom(), T = lookAt->getTo(), U = lookAt->getUp();
    Vector step;
    if (d == Forward)
        step = (T - F).normalized() * s;
    else if (d == Backward)
        step = (F - T).normalized() * s;
    else
        return false;
    // Eye and focal point take the same step, so direction and distance stay the same, unlike in
    // zoom().
    setOrientation(F + step, T + step, U, false);
    return true;
}

bool MSceneView::zoom(Direction d, double a)
{
    if (d != ZoomOut && d != ZoomIn)
        return false;
    if (isOrthogonal) {
        const Vector s = zoomScaling->getScale();
        // The step grows with the square of the scale: for a = 0.1 it is 0.045 at scale 1 and 0.18
        // at scale 2. A step that would leave the range 0.05 to 10 is refused, not shortened.
        const double k = a * s.x * s.x * 0.45;
        if (d == ZoomOut && s.x - k > 0.05) {
            zoomScaling->setScale(Vector(s.x - k, s.y - k, s.z));
            return true;
        }
        if (d == ZoomIn && s.x + k < 10) {
            zoomScaling->setScale(Vector(s.x + k, s.y + k, s.z));
            return true;
        }
        return false;
    }
    const Vector F = lookAt->getFrom(), T = lookAt->getTo(), U = lookAt->getUp();
    const double dist = (F - T).length();
    const Vector e = (F - T).normalized();
    // The step grows with the root of the distance: for a = 0.1 it is 0.2 at distance 4 and 0.4 at
    // 16. The eye must stay between the near and far distances, or nothing moves.
    const double s = std::sqrt(dist) * a;
    if (d == ZoomOut && dist + s < farDistance) {
        setOrientation(F + e * s, T, U, false);
        return true;
    }
    if (d == ZoomIn && dist - s > nearDistance) {
        setOrientation(F - e * s, T, U, false);
        return true;
    }
    return false;
}

void MSceneView::moveViewPlane(const Vector& delta)
{
    // Also saved for the current mode, so that setProjection can restore it after a change of mode
    // and back.
    const Vector pan = panTranslation->getTranslate() + delta;
    (isOrthogonal ? orthoPan : perspectivePan) = pan;
    panTranslation->setTranslate(pan);
}

VRS::Vector MSceneView::pointOnSphere(int x, int y) const
{
    const VRS::Area& a = viewportArea;
    // An empty viewport counts as one pixel to avoid dividing by zero.
    const int w = a.width ? a.width : 1, h = a.height ? a.height : 1;
    double px = 2.0 * (x - a.x) / w - 1, py = 2.0 * (y - a.y) / h - 1;
    if (w > h)
        px *= w / h;
    else
        py *= h / w;
    // Points within the unit circle go onto the half sphere with negative z, the centre to (0, 0,
    // -1). Points outside are pulled back to the rim, where z is 0.
    const double r = std::sqrt(px * px + py * py);
    if (r < 1)
        return Vector(px, py, -std::sqrt(1 - r * r));
    return Vector(px / r, py / r, 0);
}

void MSceneView::trackBall(int x1, int y1, int x2, int y2)
{
    const Vector F = lookAt->getFrom(), T = lookAt->getTo(), U = lookAt->getUp();
    const Vector N = U.normalized();
    Vector P1 = pointOnSphere(x1, y1).normalized(), P2 = pointOnSphere(x2, y2).normalized();
    Vector newUp = N;
    // Equal points have no rotation axis, as their cross product is zero.
    if (P1 == P2) {
        setOrientation(F, T, N, false);
        return;
    }
    const Vector A = P2.cross(P1).normalized();
    const Vector n = (T - F).normalized();
    const Vector S = n.cross(N).normalized();
    Vector V = S.cross(n).normalized();
    if (V.dot(N) < 0)
        V = -V;
    // The drag axis A is in screen terms; this expresses it in scene axes, with S sideways, V
    // upwards on the screen and n along the view.
    const Vector W = S * A.x + V * A.y - n * A.z;
    const double angle = degreesBetween(P2, P1);
    Vector eye = T + turned(F - T, W, angle);
    if (keepUpVector) {
        // With a fixed up vector the eye may not come within about 2.6 degrees of its axis, where
        // the view would flip over; such a drag leaves the eye where it was.
        if (std::fabs((T - eye).normalized().dot(N)) > 0.999)
            eye = F;
    } else if (std::fabs(A.z) > 0.9) {
        // A drag about the viewing axis rolls the camera.
        P1.z = 0;
        P2.z = 0;
        P1.normalize();
        P2.normalize();
        newUp = turned(N, (T - eye) * A.z, degreesBetween(P2, P1));
    }
    setOrientation(eye, T, newUp, false);
}

void MSceneView::handleResize(const VRS::Area& area, double aspect)
{
    viewportArea = area;
    const double r = area.width > 0 && area.height > 0 ? aspect * area.width / area.height : 1.0;
    // Shrinks the longer side so that shapes keep their proportions: 800 by 400 with aspect 1
    // gives r = 2 and scales x by 0.5, while 400 by 800 scales y by 0.5.
    aspectTf->setMatrix(Matrix::scaling(r > 1 ? Vector(1 / r, 1, 1) : Vector(1, r, 1)));
    modified();
}

MCoordinateSystem3d* MSceneView::getFirstCoordinateSystem() const
{
    if (!scene)
        return nullptr;
    for (auto& n : scene->getChildNodes())
        if (auto* cs = dynamic_cast<MCoordinateSystem3d*>(n.get()))
            return cs;
    return nullptr;
}

VRS::Matrix MSceneView::scalingMatrix(const MCoordinateSystem3d* cs)
{
    return cs ? cs->getScalingMatrix() : Matrix();
}

MCoordinateSystem3d* MSceneView::cameraCoordinateSystem() const
{
    // Reading and writing a camera info both go through this choice, so the values are converted
    // with the same scaling both ways.
    return activeCamera ? activeCamera->getCoordinateSystem() : getFirstCoordinateSystem();
}

bool MSceneView::getCameraInfo(MCameraInfo& info) const
{
    const MCoordinateSystem3d* cs = cameraCoordinateSystem();
    // On failure info is left untouched.
    if (!cs)
        return false;
    const Matrix m = scalingMatrix(cs);
    const Matrix inv = m.inverse();
    fromVector(inv * lookAt->getFrom(), info.position);
    fromVector(inv * lookAt->getTo(), info.focalPoint);
    fromVector(over(lookAt->getUp(), diagonal(m)), info.upVector);
    info.viewAngle = degree2rad(perspective->getFovy());
    info.orthogonal = isOrthogonal;
    info.keepUpVector = keepUpVector;
    return true;
}

void MSceneView::setCameraInfo(const MCameraInfo& info)
{
    const MCoordinateSystem3d* cs = cameraCoordinateSystem();
    if (!cs)
        return;
    const Matrix m = scalingMatrix(cs);
    keepUpVector = info.keepUpVector;
    setOrientation(m * toVector(info.position), m * toVector(info.focalPoint),
                   times(toVector(info.upVector), diagonal(m)), true);
    setFovy(rad2degree(info.viewAngle));
    // Comes last, since an orthogonal fit measures along the direction set above.
    setProjection(info.orthogonal, true);
}

void MSceneView::switchCamera(MCamera* camera)
{
    // A null camera only ends the control by a camera; the view stays where that camera left it.
    activeCamera = camera;
    if (!camera)
        return;
    // The camera shows its frame at the canvas's animation time.
    if (MSceneCanvas* c = scene ? scene->getCanvas() : nullptr)
        camera->animate(c->currentTime());
    updateView();
}

bool MSceneView::updateView()
{
    if (!activeCamera)
        return false;
    const PlotDom::Camera* p = activeCamera->getCameraPrimitive();
    // A camera without a frame, or a frame without its primitive, leaves the view as it is.
    if (!p || !activeCamera->getElement())
        return false;
    // Positions and focal point are converted as points, the up vector as a direction, as in
    // setCameraInfo.
    const Matrix m = scalingMatrix(activeCamera->getCoordinateSystem());
    setOrientation(m * toVector(p->position), m * toVector(p->focalPoint),
                   times(toVector(p->upVector), diagonal(m)), true);
    setFovy(rad2degree(p->viewingAngle));
    keepUpVector = p->keepUpVector;
    // The projection comes from the element's style, not from the camera primitive. An orthogonal
    // camera is fitted anew on each update, which also puts the zoom back to 1.
    setProjection(PlotDom::ObjectStyleGetter(activeCamera->getElement()).getOrthogonalProjection(),
                  true);
    return true;
}

// True means that a camera is active, even when updateView found no usable frame and left the view
// alone.
bool MSceneView::animate(const double& t)
{
    if (!activeCamera)
        return false;
    activeCamera->animate(t);
    updateView();
    return true;
}

// ---- camera node -----------------------------------------------------------------

MCamera::MCamera(MSceneCanvas* canvas, MCoordinateSystem3d* cs, PlotDom::Obj3d* object)
    : MUndrawnObj3d(canvas, object),
      coordinateSystem(cs)
{
    setup();
}

MCamera::~MCamera()
{
    cameraPrimitive = nullptr;
    coordinateSystem = nullptr;
}

void MCamera::setup()
{
    MObj3d::setup();
    setCurrentImage(1);
}

// Images count from 1, so n = 3 takes index 2, and zero or less takes the first. A number beyond
// the last image is refused and the current one stays.
bool MCamera::setCurrentImage(long n)
{
    if (!element || n > imageCount)
        return false;
    currentImage = n;
    PlotDom::ImgBase* img = getImage(n > 0 ? n - 1 : 0);
    if (!img) {
        cameraPrimitive = nullptr;
        return false;
    }
    // An image whose first child is not a camera leaves a null primitive, and updateView then
    // keeps the view as it is.
    cameraPrimitive = dynamic_cast<PlotDom::Camera*>(img->firstChild());
    return cameraPrimitive != nullptr;
}

}  // namespace Graph3D
