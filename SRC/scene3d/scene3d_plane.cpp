/*
 * Draws an unbounded plane as a square sized to the camera, plus grid lines laid out from the view
 * box. createMesh runs on attribute and view box changes and leaves the lines in uGrid and vGrid;
 * preEvaluate runs for each drawing, resizes the square, draws the lines and pushes the plane's
 * local frame. postEvaluate pops that frame, so the two have to run as a pair. The grid helpers
 * share one planeContext, whose origin createMesh moves between two passes over the box edges.
 */
#include "scene3d/scene3d_plane.h"

#include "scene3d/scene3d_img.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_util.h"

#include "plot/plot_tokens.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Graph3D {

namespace {

// Side of the plane for a signed distance. Anything within 1e-6 counts as on the plane, so
// rounding noise at a corner is not taken for a crossing.
int sign(double x)
{
    if (std::fabs(x) < 1e-6)
        return 0;
    return x < 0 ? -1 : 1;
}

void checkminlessmax(long& a, long& b)
{
    if (a >= b)
        std::swap(a, b);
}

bool finiteBox(const VRS::Bounds& b)
{
    // NaN and infinite corners are refused here; a box that is flat in some direction (lo equal to
    // hi) passes.
    const VRS::Vector &lo = b.getLLF(), &hi = b.getURB();
    return lo.isFinite() && hi.isFinite() && lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z;
}

// Largest grid index range laid out; a plane cut of no width gives none.
constexpr double maxIndex = 1e6;

}  // namespace

MPlane::planeContext::planeContext() : gram(VRS::Matrix::Identity) {}

MPlane::MPlane(MImg3d* frame, PlotDom::Plane* e, bool cache) : MElementPrimitive(frame, cache)
{
    gridColors[0] = gridColors[1] = PlotDom::RGBA(0xFF000000u);
    sceneThing = new MPlaneThing(this, "MPlaneThing");
    polygon = new VRS::PolygonSet(8);
    detail = new VRS::ConstantDetail(1, 1);
    // Last, because it runs every id_All step, and those use the objects made above.
    // updateAttribute is virtual: during construction the call reaches MPlane's version, not an
    // override in a derived class.
    if (e)
        parseElement(e);
}

MPlane::~MPlane()
{
    // The scene thing was handed this node in the constructor, so that link is cut before the node
    // goes away.
    MPlaneThing::detach(sceneThing.get());
}

void MPlane::setSurfaceStyle()
{
    // The filter becomes 3 when filled and 1 otherwise. The grid has no mask here, since
    // preEvaluate checks linesVisible itself.
    showParts(element->filled, false, false);
}

void MPlane::applyGridColor()
{
    applyLineColor();
    // The colours are fixed into the line sets when createMesh builds them, so a new colour needs
    // new line sets.
    createMesh();
}

bool MPlane::updateAttribute(Mut::Token t)
{
    using namespace PlotDom;
    static const MAttributeRule<MPlane> rules[] = {
        {{id_All},
         {&MPlane::createMesh, &MPlane::setSurfaceStyle, &MPlane::applyTranslucentFillColor,
          &MPlane::applyLineColor, &MPlane::buildSG}},
        {{id_TitleFont, id_XMin, id_XMax, id_YMin, id_YMax, id_ZMin, id_ZMax, ID_CANVAS_CHANGED}},
        {{ID_VIEWING_BOX}, &MPlane::createMesh},
        {{id_Filled}, &MPlane::setSurfaceStyle},
        {{id_FillColor}, &MPlane::applyTranslucentFillColor},
        {{id_LineColor}, &MPlane::applyGridColor},
    };
    // The element test comes first because the steps in the table dereference it unchecked.
    return element && applyAttributeRule(*this, rules, t);
}

void MPlane::buildSG()
{
    // The grids are not appended: preEvaluate draws them directly, so createMesh can replace them
    // without rebuilding the scene thing.
    clearSG();
    sceneThing->append({transparentStyle.get(), fillMaterial.get(), fillOffset.get(), detail.get(),
                        new VRS::FaceStyle(VRS::FaceStyle::Filled, VRS::FaceStyle::Filled),
                        polygon.get()});
    sceneThing->setMask(polygon.get(), FILLED_MASK);
    appendLineAttributes();
}

VRS::Bounds MPlane::boundingBox(VRS::Engine*)
{
    return VRS::Bounds();
}

VRS::Matrix MPlane::getVRSTransform() const
{
    const VRS::Vector n = toVector(element->normal).normalized();
    const VRS::Matrix at = VRS::Matrix::translation(toVector(element->position));
    // With the normal along the y axis the rotation axis below would be the null vector. Upwards
    // needs no turn; downwards, scaling by (-1, -1, 1) is a half turn about z, which keeps the
    // handedness.
    if (n.x == 0 && n.z == 0)
        return n.y > 0 ? at : at * VRS::Matrix::scaling(VRS::Vector(-1, -1, 1));
    // The axis is the cross product of local y and n, the angle the one between them. For n = (0,
    // 0, 1) that is 90 degrees about x, which carries y onto z.
    return at * VRS::Matrix::rotation(VRS::Vector(n.z, 0, -n.x), std::acos(n.y) * 180 / M_PI);
}

void MPlane::planeAxes(const VRS::Vector& n, VRS::Vector& u, VRS::Vector& v)
{
    const double x = n.x, y = n.y, z = n.z;
    // Each branch gives two vectors perpendicular to n, but the second one's u shrinks to nothing
    // as z nears 0, so small z has its own formula. There x * x + y * y is close to 1 and neither
    // axis can vanish. For n = (0, 0, 1) the second branch gives u = (0, 1, 0) and v = (1, 0, 0).
    if (std::fabs(z) < 0.01) {
        u = VRS::Vector(x * z, y * z, -(x * x + y * y));
        v = VRS::Vector(y, -x, 0);
    } else {
        u = VRS::Vector(x * x * z, (1 - x * x) * z, -x * x * x - (1 - x * x) * y);
        v = VRS::Vector((x * x - 1) * (x * x - 1) + x * x * x * y, -x * (x + y) * (1 - x * y),
                        -x * z * (1 - x * x - x * y));
    }
    u.normalize();
    v.normalize();
}

double MPlane::distanceToPlane(const VRS::Vector& point, const planeContext& ctx) const
{
    // Signed, and a true length only because ctx.normal has unit length.
    return (point - ctx.origin).dot(ctx.normal);
}

void MPlane::calcParameters(const VRS::Vector& point, const VRS::Vector& origin,
                            const planeContext& ctx, double& u, double& v) const
{
    const VRS::Vector d = point - origin;
    // The dot products alone are the coordinates while the axes are orthonormal; gram would
    // correct for skewed or unnormalized ones.
    const VRS::Vector ab = ctx.gram * VRS::Vector(d.dot(ctx.u), d.dot(ctx.v), 0);
    u = ab.x;
    v = ab.y;
}

// Widens the given extents by the plane's cut through the box, measured from ctx.origin along
// ctx.u and ctx.v. It never resets them, so the caller must initialize them and can accumulate
// several cuts.
void MPlane::calcISRectangle(double& uMin, double& uMax, double& vMin, double& vMax,
                             const planeContext& ctx) const
{
    // Index pairs into ctx.corners, one for each box edge; they depend on the corner order that
    // createMesh fills in.
    static const int edges[12][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 5}, {1, 6}, {2, 4},
                                     {2, 6}, {3, 4}, {3, 5}, {4, 7}, {5, 7}, {6, 7}};
    double d[8];
    for (int k = 0; k < 8; ++k)
        d[k] = distanceToPlane(ctx.corners[k], ctx);
    auto widen = [&](const VRS::Vector& p) {
        double u, v;
        calcParameters(p, ctx.origin, ctx, u, v);
        uMin = std::min(uMin, u);
        uMax = std::max(uMax, u);
        vMin = std::min(vMin, v);
        vMax = std::max(vMax, v);
    };
    for (const auto& edge : edges) {
        const int a = edge[0], b = edge[1];
        const int sa = sign(d[a]), sb = sign(d[b]);
        if (sa * sb > 0)
            continue;
        // An edge lying in the plane has no single crossing, and the division below could be 0/0,
        // so both its ends count.
        if (sa == 0 && sb == 0) {
            widen(ctx.corners[a]);
            widen(ctx.corners[b]);
        } else {
            // Linear interpolation to distance 0. With d[a] = -1 and d[b] = 3 the weights are 3/4
            // and 1/4, so the point lies a quarter of the way from a to b.
            widen(ctx.corners[a] * (d[b] / (d[b] - d[a])) +
                  ctx.corners[b] * (d[a] / (d[a] - d[b])));
        }
    }
}

void MPlane::createMesh()
{
    // Replaced before any early return, so a failed layout leaves empty grids instead of stale
    // lines. The element must not be null here.
    uGridPoints = nullptr;
    vGridPoints = nullptr;
    uGrid = new VRS::Composite;
    vGrid = new VRS::Composite;
    const double big = 3.4028234663852886e38;
    // The extents start inverted, so the first crossing found replaces them.
    double uMin = big, vMin = big, uMax = -big, vMax = -big;

    const VRS::Bounds box = viewingBoxOf(img3d);
    if (!finiteBox(box))
        return;
    const VRS::Vector &lo = box.getLLF(), &hi = box.getURB();

    planeContext ctx;
    const VRS::Vector corners[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z},
                                    {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, lo.y, hi.z},
                                    {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}};
    std::copy(std::begin(corners), std::end(corners), ctx.corners);
    ctx.normal = toVector(element->normal).normalized();
    if (ctx.normal == VRS::Vector())
        return;
    planeAxes(ctx.normal, ctx.u, ctx.v);
    // At least two lines, since the spacing divides by the count less one. A count of 0 or less
    // still gets a layout here, but preEvaluate does not draw it.
    const long nu = std::max(element->uMesh, 2L), nv = std::max(element->vMesh, 2L);

    // The spacing comes from the cut through the box's centre ...
    ctx.origin = box.center();
    calcISRectangle(uMin, uMax, vMin, vMax, ctx);
    // A cut of no width gets a tiny relative one. If it sits at 0 it stays 0, and the spacing test
    // below ends the layout.
    if (uMin == uMax)
        uMax = uMin + std::fabs(uMin) * 1e-7;
    if (vMin == vMax)
        vMax = vMin + std::fabs(vMin) * 1e-7;
    // Five lines over a cut from -2 to 2 give a spacing of 1.
    const double du = (uMax - uMin) / double(nu - 1), dv = (vMax - vMin) / double(nv - 1);
    // ... the lines are anchored at Position and cover its own cut too.
    const VRS::Vector p = toVector(element->position);
    ctx.origin = p;
    // Extends the extents of the first pass, now measured from Position. Moving Position by 0.5
    // along u within the same central plane turns -2..2 into -2.5..2, so at spacing 1 the indices
    // run from -3 to 2.
    calcISRectangle(uMin, uMax, vMin, vMax, ctx);

    // A box without width, or a cut that misses it, leaves no usable
    // spacing: no lines rather than counts made from 0/0.
    const double fi0 = std::floor(uMin / du), fi1 = std::ceil(uMax / du);
    const double fj0 = std::floor(vMin / dv), fj1 = std::ceil(vMax / dv);
    for (double f : {du, dv})
        if (!(f > 0) || !std::isfinite(f))
            return;
    // Comparing this way round rejects NaN as well. The bound also keeps the conversions to long
    // in range and limits the memory reserved below.
    for (double f : {fi0, fi1, fj0, fj1})
        if (!(std::fabs(f) <= maxIndex))
            return;
    long i0 = long(fi0), i1 = long(fi1), j0 = long(fj0), j1 = long(fj1);
    checkminlessmax(i0, i1);
    checkminlessmax(j0, j1);

    gridColors[0] = gridColors[1] = element->lineColor;
    auto* colors =
        new VRS::Array<VRS::Color>({rgba2Color(gridColors[0]), rgba2Color(gridColors[1])});
    std::vector<VRS::Vector> us, vs;
    us.reserve(std::size_t(2 * (i1 - i0 + 1)));
    vs.reserve(std::size_t(2 * (j1 - j0 + 1)));
    for (long i = i0; i <= i1; ++i) {
        const VRS::Vector at = p + ctx.u * (double(i) * du);
        // Each line is a pair of points running to twice the cut's extent on either side of
        // Position, so it reaches beyond the box.
        us.push_back(at + ctx.v * (2 * vMin));
        us.push_back(at + ctx.v * (2 * vMax));
    }
    for (long j = j0; j <= j1; ++j) {
        const VRS::Vector at = p + ctx.v * (double(j) * dv);
        vs.push_back(at + ctx.u * (2 * uMin));
        vs.push_back(at + ctx.u * (2 * uMax));
    }
    uGridPoints = new VRS::Array<VRS::Vector>(std::move(us));
    vGridPoints = new VRS::Array<VRS::Vector>(std::move(vs));
    // Each line set reads its own two points out of the shared array, hence the step of 2.
    for (std::size_t k = 0; k < uGridPoints->size(); k += 2)
        uGrid->append(new VRS::LineSet(
            3, new VRS::SubIterator<VRS::Vector>(uGridPoints.get(), k, 2), nullptr, colors));
    for (std::size_t k = 0; k < vGridPoints->size(); k += 2)
        vGrid->append(new VRS::LineSet(
            3, new VRS::SubIterator<VRS::Vector>(vGridPoints.get(), k, 2), nullptr, colors));
}

void MPlane::preEvaluate(VRS::Engine* e)
{
    // Cleared first, so that each early return below leaves no square from an earlier camera.
    polygon->setVertices(nullptr);
    if (!element || toVector(element->normal).normalized() == VRS::Vector())
        return;
    const VRS::Matrix frame = getVRSTransform();
    bool invertible = false;
    // Takes the corners of the clip cube back into the plane's local frame.
    const VRS::Matrix m =
        (e->projectionMatrix() * e->modelviewMatrix() * frame).inverse(&invertible);
    if (!invertible)
        return;
    // The largest reach of the visible volume in the plane's frame.
    double reach = 0;
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the signs: k = 5 gives (1, -1, 1).
        const VRS::Vector c(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1);
        reach = std::max(reach, (m * c).length());
    }
    // No visible point is farther from the local origin than the farthest corner, so a square of
    // that half side covers the view. A farthest corner at (3, 4, 12) gives a reach of 13.
    polygon->setVertices(
        new VRS::Array<VRS::Vector>({VRS::Vector(-reach, 0, -reach), VRS::Vector(reach, 0, -reach),
                                     VRS::Vector(reach, 0, reach), VRS::Vector(-reach, 0, reach)}));
    // Drawn before the push because the grid points are in the box's coordinates, while the square
    // is in the local frame.
    if (element->linesVisible) {
        if (element->uMesh > 0 && uGrid)
            e->drawShape(uGrid.get());
        if (element->vMesh > 0 && vGrid)
            e->drawShape(vGrid.get());
    }
    e->pushMatrices();
    e->setModelviewMatrix(e->modelviewMatrix() * frame);
    transformPushed = true;
}

void MPlane::postEvaluate(VRS::Engine* e)
{
    // preEvaluate may have returned before pushing; popping then would unbalance the matrix stack.
    if (transformPushed)
        e->popMatrices();
    transformPushed = false;
}

}  // namespace Graph3D
