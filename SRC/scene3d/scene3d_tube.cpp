/*
 * Finds the radius a tube needs in scaled space to appear with a given pixel width. MScaledView
 * captures the pixel mapping, eye and sight from an engine, and tubeRadius then works from that
 * view alone, so one view can serve many segments.
 */
#include "scene3d/scene3d_tube.h"

#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_object.h"

#include "vrs/vrs_shapes.h"

#include <algorithm>
#include <cmath>

namespace Graph3D {

namespace {

const MCoordinateSystem3d* coordinateSystemOf(const MImg3d* img3d)
{
    const MObject3d* object = img3d ? img3d->getObject3d() : nullptr;
    return object ? object->getCoordinateSystem() : nullptr;
}

}  // namespace

VRS::Vector axisScales(const MImg3d* img3d)
{
    const MCoordinateSystem3d* cs = coordinateSystemOf(img3d);
    if (!cs)
        return VRS::Vector(1, 1, 1);
    // Only the diagonal is read; other entries of the matrix have no effect here.
    const VRS::Matrix& m = cs->getScalingMatrix();
    return VRS::Vector(m(0, 0), m(1, 1), m(2, 2));
}

double viewingBoxDiagonal(const MImg3d* img3d)
{
    const MCoordinateSystem3d* cs = coordinateSystemOf(img3d);
    if (!cs || cs->getViewingBox().isEmpty())
        return 0;
    const VRS::Bounds& b = cs->getViewingBox();
    return (b.getURB() - b.getLLF()).length();
}

namespace {

// The engine's matrices with the inverse scales applied: a model point in
// scaled space lands where its document point does.
struct ScaledMatrices {
    ScaledMatrices(VRS::Engine* engine, const VRS::Vector& s) : engine(engine)
    {
        engine->pushMatrices();
        // Multiplied on the right, so the inverse scales act on a point first: with s.x = 2, a
        // scaled x of 4 becomes document x 2. No scale may be zero.
        engine->setModelviewMatrix(engine->modelviewMatrix() *
                                   VRS::Matrix::scaling(VRS::Vector(1 / s.x, 1 / s.y, 1 / s.z)));
    }
    ~ScaledMatrices() { engine->popMatrices(); }
    VRS::Engine* engine;
};

PixelTransform scaledPixels(VRS::Engine* engine, const VRS::Vector& s)
{
    // Lives until the result has been built; its destructor then restores the engine's matrices.
    ScaledMatrices m(engine, s);
    return PixelTransform(engine);
}

}  // namespace

MScaledView::MScaledView(VRS::Engine* engine, const VRS::Vector& s)
    : scales(s),
      pixels(scaledPixels(engine, s))
{
    ScaledMatrices m(engine, s);
    const VRS::CameraInfo camera(engine, true);
    eye = camera.position();
    sight = (camera.focus() - camera.position()).normalized();
    if (sight.length() == 0)
        sight = camera.direction();
}

double tubeRadius(const MScaledView& view, const VRS::Vector& from, const VRS::Vector& to,
                  double diameterPixels, double radius)
{
    const double rPixels = diameterPixels * 0.5;
    const VRS::Vector& p = view.eye;
    const VRS::Vector& v = view.sight;
    const VRS::Vector u = to - from;
    const VRS::Vector w = from - p;
    const double a = u.dot(u), b = u.dot(v), c = v.dot(v), d = u.dot(w), e = v.dot(p - from);
    // The parameter of the segment's point nearest to the line of sight. Eye (0, 0, 0), sight (0,
    // 0, -1) and a segment from (-1, 1, -5) to (3, 1, -5) give -4 / -16 = 0.25, the point (0, 1,
    // -5). Parallel lines or a segment of no length divide by zero.
    double t = (c * d + b * e) / (b * b - a * c);
    if (!std::isfinite(t))
        return radius;  // seen end-on
    // Keeps the point on the segment when the nearest one lies beyond an end.
    t = std::clamp(t, 0.0, 1.0);
    const VRS::Vector k = from + u * t;
    const VRS::Vector n = u.cross(k - p);
    const VRS::Vector side = (n / n.length()).normalized();
    if (side.length() == 0)
        return radius;  // the eye on the line
    // Starts at right angles to both the segment and the ray from the eye, where the tube shows
    // its full half width.
    VRS::Vector q = k + side * radius;
    view.pixels.adapt2OutputSize(k, q, rPixels);
    const double found = (q - k).length();
    return std::isfinite(found) && found > 0 ? found : radius;
}

}  // namespace Graph3D
