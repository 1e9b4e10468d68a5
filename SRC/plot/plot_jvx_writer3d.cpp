// JVX geometry of the 3D primitives, meshes and surfaces.
#include "plot/plot_jvx_writer.h"

#include "plot/plot_jvx_internal.h"

#include "dom/mdom_node.h"
#include "mut/mut_unicode.h"
#include "plot/plot_arrow3d.h"
#include "plot/plot_box.h"
#include "plot/plot_circle3d.h"
#include "plot/plot_cone.h"
#include "plot/plot_ellipsoid.h"
#include "plot/plot_field3d.h"
#include "plot/plot_line3d.h"
#include "plot/plot_lines3d.h"
#include "plot/plot_mesh3d.h"
#include "plot/plot_poly3d.h"
#include "plot/plot_pts3d.h"
#include "plot/plot_sphere.h"
#include "plot/plot_surf3d.h"
#include "plot/plot_text3d.h"
#include "plot/plot_tokens.h"

#include <cmath>
#include <memory>

namespace PlotDom {

using namespace JvxDetail;

namespace {

// <tag>v[0] ... v[count - 1]</tag>, one line.
void putIndices(std::ostream& os, char const* tag, long const* v, int count)
{
    // The first index is written outside the loop to keep blanks between the numbers, so count
    // must be at least 1.
    os << '<' << tag << '>' << v[0];
    for (int k = 1; k < count; ++k)
        os << ' ' << v[k];
    os << "</" << tag << ">\n";
}

P3 cross(P3 const& p, P3 const& q)
{
    return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}

double length(P3 const& p)
{
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

// The line and fill colour lists of a mesh or surface.
template <class E>
RGBA const* lineColorList(E* e)
{
    // A null result means that the lines have no colours of their own in a list; the same holds
    // for the fill below.
    if (e->lineColorType != tok_Functional || e->pointColors.empty())
        return nullptr;
    // The first list belongs to the lines if there is a second one for the fill, or if
    // hasLineColors claims a lone list for them.
    return !e->pointColors2.empty() || e->hasLineColors ? e->pointColors.data() : nullptr;
}

// The counterpart of lineColorList: the second list goes to the fill when there is one, and a lone
// first list does so only without hasLineColors. A lone list therefore serves either the lines or
// the fill, not both.
template <class E>
RGBA const* fillColorList(E* e)
{
    if (e->fillColorType != tok_Functional)
        return nullptr;
    if (!e->pointColors2.empty())
        return e->pointColors2.data();
    if (!e->hasLineColors && !e->pointColors.empty())
        return e->pointColors.data();
    return nullptr;
}

}  // namespace

void JVXWriter::putPts3d(Pts3d* e)
{
    if (!e->pointsVisible)
        return;
    putPointGeometry(e->points.data(), long(e->points.size()), e->pointColor, e->pointSize);
}

// A filled polygon of three points becomes a face with optional edges in one geometry. One with
// more points is reported and left out entirely, its outline included. With fewer than three
// points, or without a fill, the lines and points are written instead.
void JVXWriter::putPoly3d(Poly3d* e)
{
    long const n = long(e->points.size());
    RGBA const* list = functionalList(e->lineColorType, e->pointColors);
    bool const shown = colorsShown(e->lineColorType, list);
    bool const smooth = e->shading == tok_Smooth;
    std::ostream& os = *stream;
    if (e->filled && n > 2) {
        if (n != 3) {
            warning("filled Poly3d of more than 3 points not exported");
            return;
        }
        open("geometry");
        os << "<pointSet dim=\"3\" pointOutline=\"hide\"";
        putShowAttr("point", e->pointsVisible);
        os << ">\n";
        putPoints(e->points.data(), 3, e->lineColor, e->pointSize);
        // The point colours must go inside the point set, before it is closed, and follow the
        // order of the three points.
        if (shown)
            ColorWriter3D(e->lineColorType, e->points.data(), list, 3, e->lineColor, e->lineColor2,
                          colorRangeMin, colorRangeMax, os)
                .putColors();
        close("pointSet");
        os << "<faceSet";
        putShowAttr("edge", e->linesVisible);
        os << ">\n";
        openNum("faces", 1);
        os << "<f>0 1 2</f>\n";
        // The fill has no line width, and noThickness keeps putStyle from writing one.
        putStyle(e->fillColor, noThickness);
        close("faces");
        os << "<neighbours num=\"0\"/>\n";
        if (e->linesVisible)
            putEdgeStyle(e->lineColor, e->lineWidth);
        close("faceSet");
        putMaterial(e->fillColor.alpha(), smooth);
        close("geometry");
        return;
    }
    if (!e->linesVisible && !e->pointsVisible)
        return;
    // This opens the geometry closed at the end of the method, so the early returns have to come
    // before it.
    auto colors = openLinePoints(e, list, shown);
    // The closing segment counts as a line: 5 points give 5 lines closed and 4 open.
    long const m = e->closed ? n : n - 1;
    if (e->linesVisible && m >= 1) {
        // The second argument is a plain bool and so is present in each case, which makes the
        // smoothness attribute part of the line set, unlike in putPoly2d.
        openLineSet(shown, shown && smooth);
        putPolylineLines(n, e->closed, e->lineColor, e->lineWidth, shown ? &colors : nullptr);
        close("lineSet");
        putMaterial(e->lineColor.alpha(), smooth);
    }
    close("geometry");
}

// The type decides how the points are joined: separate pairs, a closed loop, or for other types
// one open strip. The points are written even if too few for a line.
void JVXWriter::putLines3d(Lines3d* e)
{
    long const n = long(e->points.size());
    RGBA const* list = functionalList(e->lineColorType, e->pointColors);
    bool const shown = colorsShown(e->lineColorType, list);
    bool const pairs = e->type == tok_Lines;
    bool const loop = e->type == tok_LineLoop;
    auto colors = openLinePoints(e, list, shown);
    // Five points make 2 separate lines, with the fifth point left over, 5 lines as a loop, or 4
    // as a strip. The pairs collected below must come to the same number, because m is passed on
    // as the count of lines.
    long const m = pairs ? n / 2 : loop ? n : n - 1;
    if (m > 0) {
        openLineSet(shown, shown);
        // The written lines, as index pairs.
        std::vector<long> ends;
        if (pairs) {
            for (long k = 0; k < m; ++k)
                ends.insert(ends.end(), {2 * k, 2 * k + 1});
        } else {
            for (long i = 1; i < n; ++i)
                ends.insert(ends.end(), {i - 1, i});
            // The closing line comes last, after the n - 1 lines of the strip, which brings the
            // pairs up to m = n.
            if (loop)
                ends.insert(ends.end(), {n - 1, 0});
        }
        putLinePairs(m, ends, e->lineColor, e->lineWidth, shown ? &colors : nullptr);
        close("lineSet");
    }
    putMaterial(e->lineColor.alpha(), false);
    close("geometry");
}

// Builds the grid points from anchor and step and leaves lines, tips and colours to
// putVectorField. An empty mesh or a list shorter than the grid drops the field without an error.
void JVXWriter::putField3d(Field3d* e)
{
    if (e->xMesh < 1 || e->yMesh < 1 || e->zMesh < 1)
        return;
    long n;
    // The product is formed in two steps, each checked for overflow, so that the comparison with
    // the list size below works on a true count.
    if (!mulAdd(e->xMesh, e->yMesh, 0, n) || !mulAdd(n, e->zMesh, 0, n))
        return;  // a grid no point list can fill
    if (n <= 0 || long(e->points.size()) < n)
        return;
    std::vector<P3> grid;
    grid.reserve(std::size_t(n));
    // x runs fastest, then y, then z: the point i, j, k gets index (k * yMesh + j) * xMesh + i.
    double z = e->anchor.z;
    for (long k = 0; k < e->zMesh; ++k) {
        double y = e->anchor.y;
        for (long j = 0; j < e->yMesh; ++j) {
            double x = e->anchor.x;
            for (long i = 0; i < e->xMesh; ++i) {
                grid.push_back({x, y, z});
                x += e->delta.x;
            }
            y += e->delta.y;
        }
        z += e->delta.z;
    }
    // The smallest of the three steps sets the length, so steps of 1, 2 and 0.5 give 0.2.
    double const vectorLength =
        0.4 *
        std::min(std::fabs(e->delta.x), std::min(std::fabs(e->delta.y), std::fabs(e->delta.z)));
    // The tips depend on pointsVisible here, not on a tip size as in 2D. Colours run along z, from
    // the first layer to one step beyond the last: anchor 0, step 1 and 4 layers give 0 to 4.
    putVectorField(e, grid, vectorLength, e->pointsVisible, e->anchor.z,
                   e->anchor.z + double(e->zMesh) * e->delta.z);
}

void JVXWriter::putBox(Box* e)
{
    if (!e->filled && !e->linesVisible)
        return;
    double const x0 = e->xMin, y0 = e->yMin, z0 = e->zMin, x1 = e->xMax, y1 = e->yMax, z1 = e->zMax;
    // Corners 0 to 3 go round the side at yMin, and corner i + 4 is corner i moved to yMax. The
    // face and neighbour tables below are written for this order.
    P3 const corners[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1},
                           {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
    std::ostream& os = *stream;
    open("geometry");
    os << "<pointSet dim=\"3\" point=\"hide\">\n";
    putPoints(corners, 8, e->lineColor, noThickness);
    close("pointSet");
    os << "<faceSet";
    // The faces are written even for a box without fill and are merely hidden, since the edges are
    // drawn as theirs.
    putShowAttr("face", e->filled);
    putShowAttr("edge", e->linesVisible);
    os << ">\n";
    openNum("faces", 6);
    // The sides in order: yMin, yMax, zMin, zMax, xMax, xMin. The neighbour table refers to them
    // by these numbers, 0 to 5.
    os << "<f>0 1 2 3</f>\n<f>7 6 5 4</f>\n<f>0 4 5 1</f>\n<f>2 6 7 3</f>\n<f>1 5 6 2</f>\n<f>0 3 "
          "7 4</f>\n";
    putStyle(e->fillColor, noThickness);
    close("faces");
    openNum("neighbours", 6);
    // Entry k of a face is the side across its edge from corner k + 1 to k + 2. Face 0 has the
    // corners 0 1 2 3: edge 1-2 borders xMax, which is face 4, edge 2-3 zMax (3), edge 3-0 xMin
    // (5) and edge 0-1 zMin (2). Reordering the faces or their corners means reworking this table.
    os << "<nb>4 3 5 2</nb>\n<nb>4 2 5 3</nb>\n<nb>1 4 0 5</nb>\n<nb>1 5 0 4</nb>\n<nb>1 3 0 "
          "2</nb>\n<nb>3 1 2 0</nb>\n";
    close("neighbours");
    if (e->linesVisible)
        putEdgeStyle(e->lineColor, e->lineWidth);
    close("faceSet");
    putMaterial(e->fillColor.alpha(), false);
    close("geometry");
}

// Writes 38 points of a circle around center in the plane perpendicular to normal, whose length
// does not matter. The circle is laid out flat in local coordinates and placed by a temporary
// transform. A normal of almost no length makes the axes zero, so the 38 points all fall on the
// centre.
void JVXWriter::putCirclePoints(P3 const& center, P3 const& normal, double radius)
{
    double const len = length(normal);
    P3 const n = len < kEpsilon ? P3{0, 0, 0} : P3{normal.x / len, normal.y / len, normal.z / len};
    // Replacing the smallest component of the unit normal by 1 gives a vector that cannot be
    // parallel to it, as that component is at most about 0.58. The cross product below then has a
    // usable length.
    P3 a = n;
    double const ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax <= ay && ax <= az)
        a.x = 1;
    else if (ay <= az)
        a.y = 1;
    else
        a.z = 1;
    // For the normal (0, 0, 1) the helper is (1, 0, 1), which gives u = (0, -1, 0) and v = (-1, 0,
    // 0). The first point thus lies at -y and the next ones turn towards -x.
    P3 u = cross(a, n);
    double const ulen = length(u);
    u = ulen < kEpsilon ? P3{0, 0, 0} : P3{u.x / ulen, u.y / ulen, u.z / ulen};
    P3 const v = cross(u, n);
    // The columns are u, v, n and the centre, so a local point (x, y, 0) lands at center + x * u +
    // y * v. The matching popTransform after the loop is needed, or later points would be moved as
    // well.
    pushTransform(
        {{u.x, v.x, n.x, center.x, u.y, v.y, n.y, center.y, u.z, v.z, n.z, center.z, 0, 0, 0, 1}});
    double alpha = 0;
    // The step is a 38th of a full turn, so the last point lies one step before the first and none
    // is repeated. Callers close the ring by index and have the 38 built into their counts.
    for (int k = 0; k < 38; ++k) {
        putP(P3{radius * std::cos(alpha), radius * std::sin(alpha), 0});
        alpha += 0.16534698176788384;
    }
    popTransform();
}

void JVXWriter::putCircle3d(Circle3d* e)
{
    std::ostream& os = *stream;
    // Outline and fill are separate geometries with their own copy of the points, hence a function
    // that is called for each.
    auto pointSet = [&] {
        os << "<pointSet dim=\"3\" point=\"hide\">\n";
        openNum("points", 38);
        putCirclePoints(e->center, e->normal, e->radius);
        close("points");
        close("pointSet");
    };
    if (e->linesVisible)
        putRingLines(pointSet, 1, e->lineColor, e->lineWidth);
    if (e->filled) {
        // The disc is one polygon with 38 corners, not a fan of triangles.
        auto face = [&] {
            os << "<f>0";
            for (int i = 1; i < 38; ++i)
                os << ' ' << i;
            os << "</f>\n";
        };
        auto noNeighbours = [&] { os << "<neighbours num=\"0\"/>\n"; };
        putShownFaces(pointSet, 1, face, noNeighbours, e->fillColor, false);
    }
}

// pointSet must write 38 points for each ring, ring after ring, since the indices are computed
// from that.
void JVXWriter::putRingLines(std::function<void()> const& pointSet, int rings, RGBA color,
                             double width)
{
    std::ostream& os = *stream;
    open("geometry");
    pointSet();
    open("lineSet");
    openNum("lines", rings);
    for (int ring = 0; ring < rings; ++ring) {
        os << "<l>";
        for (int i = 0; i < 38; ++i)
            os << 38 * ring + i << ' ';
        // Repeating the ring's first index closes it: the second ring runs from 38 to 75 and back
        // to 38.
        os << 38 * ring << "</l>\n";
    }
    putStyle(color, width);
    close("lines");
    close("lineSet");
    putMaterial(color.alpha(), false);
    close("geometry");
}

// count goes into the header of the face list, so faces must write exactly that many. neighbours
// supplies its whole element, including the tags, which lets a caller state that there are none.
void JVXWriter::putShownFaces(std::function<void()> const& pointSet, int count,
                              std::function<void()> const& faces,
                              std::function<void()> const& neighbours, RGBA color, bool smooth)
{
    std::ostream& os = *stream;
    open("geometry");
    pointSet();
    os << "<faceSet face=\"show\" edge=\"hide\">\n";
    openNum("faces", count);
    faces();
    putStyle(color, noThickness);
    close("faces");
    neighbours();
    close("faceSet");
    putMaterial(color.alpha(), smooth);
    close("geometry");
}

// The cone is a strip of 38 quadrilaterals between two circles; the ends stay open. The top ring
// has points 0 to 37 and the base ring 38 to 75.
void JVXWriter::putCone(Cone* e)
{
    std::ostream& os = *stream;
    P3 axis{e->top.x - e->base.x, e->top.y - e->base.y, e->top.z - e->base.z};
    // When top and base coincide there is no direction, and putCirclePoints would shrink both
    // circles to a point. The y axis takes its place.
    if (length(axis) < kEpsilon)
        axis = {0, 1, 0};
    auto pointSet = [&] {
        os << "<pointSet dim=\"3\" point=\"hide\">\n";
        openNum("points", 76);
        // Both rings get the same axis and so the same starting direction: point i + 38 of the
        // base lies at the same angle as point i of the top. With different axes the side would be
        // twisted.
        putCirclePoints(e->top, axis, e->topRadius);
        putCirclePoints(e->base, axis, e->baseRadius);
        close("points");
        close("pointSet");
    };
    if (e->linesVisible)
        putRingLines(pointSet, 2, e->lineColor, e->lineWidth);
    if (e->filled) {
        // The side: a quadrilateral between the rings at each step.
        auto faces = [&] {
            // The first face is 0 1 39 38: along the top ring, down to the base and back. The last
            // one is written separately because its next points wrap round to 0 and 38.
            for (int i = 0; i < 37; ++i)
                os << "<f>" << i << ' ' << i + 1 << ' ' << i + 39 << ' ' << i + 38 << "</f>\n";
            os << "<f>37 0 38 75</f>\n";
        };
        auto neighbours = [&] {
            openNum("neighbours", 38);
            // A face borders the next and the previous one; the -1 entries are its edges on the
            // base and top rings. Faces 0 and 37 wrap round to each other.
            os << "<nb>1 -1 37 -1</nb>\n";
            for (int i = 1; i < 37; ++i)
                os << "<nb>" << i + 1 << " -1 " << i - 1 << " -1</nb>\n";
            os << "<nb>0 -1 36 -1</nb>\n";
            close("neighbours");
        };
        putShownFaces(pointSet, 38, faces, neighbours, e->fillColor, true);
    }
}

// A sphere is written as an ellipsoid with three equal semi-axes.
void JVXWriter::putSphere(Sphere* e)
{
    putEllipsoid(e->center, e->radius, e->radius, e->radius, e->fillColor,
                 e->shading == tok_Smooth);
}

void JVXWriter::putEllipsoid(Ellipsoid* e)
{
    putEllipsoid(e->center, e->semiAxisX, e->semiAxisY, e->semiAxisZ, e->fillColor,
                 e->shading == tok_Smooth);
}

// Covers the surface with 29 rows of 29 points from the pole at +y to the one at -y; a, b and c
// are the semi-axes along x, y and z. The last column repeats the first, and each pole is a row of
// coinciding points, so the faces can be numbered as a flat 28 by 28 grid.
void JVXWriter::putEllipsoid(P3 const& center, double a, double b, double c, RGBA color,
                             bool smooth)
{
    std::ostream& os = *stream;
    open("geometry");
    os << "<pointSet dim=\"3\" point=\"hide\">\n";
    openNum("points", 841);
    double phi = std::asin(1.0);
    double const phiStep = (std::asin(1.0) - std::asin(-1.0)) / 28;
    for (int i = 0; i < 29; ++i) {
        double const s = std::sin(phi);
        // The radius factor of the row, the cosine of phi: 0 at the poles and 1 at the equator.
        double const k = std::sqrt(1 - s * s);
        double theta = 0;
        for (int j = 0; j < 29; ++j) {
            putP(P3{std::cos(theta) * a * k + center.x, b * s + center.y,
                    std::sin(theta) * c * k + center.z});
            // A 28th of a full turn, so column 28 comes back to the angle of column 0.
            theta += 0.2243994752564138;
        }
        phi -= phiStep;
    }
    close("points");
    close("pointSet");
    os << "<faceSet edge=\"hide\"";
    putShowAttr("colorSmooth", smooth);
    os << ">\n";
    openNum("faces", 784);
    for (int i = 0; i < 28; ++i)
        for (int j = 0; j < 28; ++j) {
            // Points count 29 to a row: the first face is 0 1 30 29 and the first of the second
            // row 29 30 59 58.
            int const e = 29 * i + j;
            os << "<f>" << e << ' ' << e + 1 << ' ' << e + 30 << ' ' << e + 29 << "</f>\n";
        }
    putStyle(color, noThickness);
    close("faces");
    openNum("neighbours", 784);
    for (int i = 0; i < 28; ++i)
        for (int j = 0; j < 28; ++j) {
            // Faces count 28 to a row, not 29. The first and last columns meet on the surface but
            // get -1 there, so the seam has no neighbours, and nor do the edges at the poles.
            int const g = 28 * i + j;
            os << "<nb>" << (j < 27 ? g + 1 : -1) << ' ' << (i < 27 ? g + 28 : -1) << ' '
               << (j > 0 ? g - 1 : -1) << ' ' << (i > 0 ? g - 28 : -1) << "</nb>\n";
        }
    close("neighbours");
    close("faceSet");
    // The material is smooth in any case; the shading of the object affects just the colorSmooth
    // attribute above.
    putMaterial(color.alpha(), true);
    close("geometry");
}

// Writes a grid of uMesh by vMesh nodes with optional subdivision points between them. Visible
// nodes of a subdivided mesh get a geometry of their own; a second one holds the filled faces with
// their edges or, without fill, the mesh lines.
void JVXWriter::putMesh3d(Mesh3d* e)
{
    // su and sv are the distances between nodes, counted in fine points: one subdivision point
    // between nodes gives 2.
    long const U = e->uMesh, V = e->vMesh, su = e->uSubmesh + 1, sv = e->vSubmesh + 1;
    long nu, nv, n;
    // nu and nv are the fine points per direction: 3 nodes with su = 2 give (3 - 1) * 2 + 1 = 5.
    // The sizes are checked for overflow and against the list before anything is written.
    if (!mulAdd(U - 1, su, 1, nu) || !mulAdd(V - 1, sv, 1, nv) || !mulAdd(nu, nv, 0, n) ||
        long(e->points.size()) < n)
        throw JavaViewExportError("not enough points in Mesh3d");
    long const faces = (nu - 1) * (nv - 1);
    bool const submesh = faces > 0 && (su > 1 || sv > 1);
    // One flag serves both directions: if either kind of line is visible, both are drawn.
    bool const linesVisible = e->useXYLinesVisible ? e->xLinesVisible || e->yLinesVisible
                                                   : e->uLinesVisible || e->vLinesVisible;
    bool const smooth = e->shading == tok_Smooth;
    P3 const* points = e->points.data();
    RGBA const* lineList = lineColorList(e);
    RGBA const* fillList = fillColorList(e);
    bool const lineShown = colorsShown(e->lineColorType, lineList);
    bool const fillShown = colorsShown(e->fillColorType, fillList);
    ColorWriter3D lineColors(e->lineColorType, points, lineList, n, e->lineColor, e->lineColor2,
                             colorRangeMin, colorRangeMax, *stream);
    std::ostream& os = *stream;

    // On a subdivided mesh only the nodes count as points to be shown. The fine grid cannot show a
    // part of its points, so they are written apart and hidden in the main geometry.
    bool const nodes = e->pointsVisible && submesh;
    if (nodes) {
        open("geometry");
        os << "<pointSet dim=\"3\" pointOutline=\"hide\"";
        putShowAttr("color", lineShown);
        os << ">\n";
        openNum("points", U * V);
        // Steps from node to node through the fine grid, which makes U * V points: with su = 2 and
        // nu = 5 the columns are 0, 2 and 4. The colours below repeat these loops so that their
        // order matches.
        for (long r = 0; r < nv; r += sv)
            for (long c = 0; c < nu; c += su)
                putP(points[r * nu + c]);
        putStyle(e->lineColor, e->pointSize * 0.5);
        close("points");
        if (lineShown) {
            openNum("colors", U * V);
            for (long r = 0; r < nv; r += sv)
                for (long c = 0; c < nu; c += su)
                    lineColors.putC(r * nu + c);
            close("colors");
        }
        close("pointSet");
        putMaterial(e->lineColor.alpha(), false);
        close("geometry");
        if (!e->filled && !linesVisible)
            return;
    }
    bool const pointsShown = e->pointsVisible && !nodes;

    open("geometry");
    if (e->filled) {
        // The points carry the fill colours here, not the line colours, because the faces are
        // marked as coloured from their points.
        ColorWriter3D fillColors(e->fillColorType, points, fillList, n, e->fillColor, e->fillColor2,
                                 colorRangeMin, colorRangeMax, os);
        putColouredPoints(points, n, e->lineColor, e->pointSize, pointsShown, fillColors,
                          fillShown);
        if (faces > 0) {
            os << "<faceSet face=\"show\"";
            putShowAttr("edge", linesVisible);
            putShowAttr("color", fillShown);
            putShowAttr("colorFromPoints", fillShown);
            putShowAttr("colorSmooth", fillShown && smooth);
            os << ">\n";
            openNum("faces", faces);
            // The corners go round the cell: with nu = 5 the first face is 0 1 6 5.
            for (long r = 1; r < nv; ++r)
                for (long c = 1; c < nu; ++c)
                    os << "<f>" << (r - 1) * nu + c - 1 << ' ' << (r - 1) * nu + c << ' '
                       << r * nu + c << ' ' << r * nu + c - 1 << "</f>\n";
            putStyle(e->fillColor, noThickness);
            close("faces");
            openNum("neighbours", faces);
            for (long r = 1; r < nv; ++r)
                for (long c = 1; c < nu; ++c) {
                    // First face number of the row; a row has nu - 1 faces and this one is g + c -
                    // 1. With nu = 5 and nv = 3 the first face gets 1 4 -1 -1: next column, next
                    // row, previous column, previous row.
                    long const g = (r - 1) * (nu - 1);
                    os << "<nb>" << (c < nu - 1 ? g + c : -1) << ' '
                       << (r < nv - 1 ? g + c + nu - 2 : -1) << ' ' << (c > 1 ? g + c - 2 : -1)
                       << ' ' << (r > 1 ? g + c - nu : -1) << "</nb>\n";
                }
            close("neighbours");
            putEdgeStyle(e->lineColor, e->lineWidth);
            if (fillShown) {
                // One colour per face from its four corners, in the order in which the faces were
                // written.
                openNum("colors", faces);
                for (long r = 1; r < nv; ++r)
                    for (long c = 1; c < nu; ++c)
                        fillColors.putC((r - 1) * nu + c - 1, (r - 1) * nu + c, r * nu + c,
                                        r * nu + c - 1);
                close("colors");
            }
            close("faceSet");
        }
        putMaterial(e->fillColor.alpha(), smooth);
    } else {
        putColouredPoints(points, n, e->lineColor, e->pointSize, pointsShown, lineColors,
                          lineShown);
        // Lines run through the nodes only, but follow the fine points between them. With nu = 5,
        // nv = 2, U = 3 and V = 2 that makes 4 * 2 + 1 * 3 = 11 segments, the number of pairs the
        // two loops below collect.
        long const m = (nu - 1) * V + (nv - 1) * U;
        if (linesVisible && m > 0) {
            std::vector<long> ends;
            ends.reserve(std::size_t(2 * m));
            for (long r = 0; r < nv; r += sv)
                for (long c = 1; c < nu; ++c)
                    ends.insert(ends.end(), {r * nu + c - 1, r * nu + c});
            for (long r = 1; r < nv; ++r)
                for (long c = 0; c < nu; c += su)
                    ends.insert(ends.end(), {r * nu + c - nu, r * nu + c});
            os << "<lineSet";
            putShowAttr("color", lineShown);
            putShowAttr("colorFromPoints", lineShown);
            putShowAttr("colorSmooth", lineShown && smooth);
            os << ">\n";
            putLinePairs(m, ends, e->lineColor, e->lineWidth, lineShown ? &lineColors : nullptr);
            close("lineSet");
        }
        putMaterial(e->lineColor.alpha(), smooth);
    }
    close("geometry");
}

// Reads the point list through a FaceIterator chosen by the type. A filled surface writes faces,
// with edges if the mesh is visible; an unfilled one writes the edges as lines. Both share the
// geometry opened here and write the points first, as faces and lines refer to them.
void JVXWriter::putSurf3d(Surf3d* e)
{
    long const n = long(e->points.size());
    P3 const* points = e->points.data();
    bool const smooth = e->shading == tok_Smooth;
    std::ostream& os = *stream;
    open("geometry");
    if (e->filled) {
        RGBA const* list = fillColorList(e);
        bool const shown = colorsShown(e->fillColorType, list);
        ColorWriter3D colors(e->fillColorType, points, list, n, e->fillColor, e->fillColor2,
                             colorRangeMin, colorRangeMax, os);
        putColouredPoints(points, n, e->lineColor, e->pointSize, e->pointsVisible, colors, shown);
        // The factory returns a new object, which the unique_ptr frees on leaving the block, also
        // by an exception. An unknown type ends the export here.
        std::unique_ptr<FaceIterator> it(FaceIterator::factory(e->type, n));
        long const faces = it->nFaces();
        if (faces > 0) {
            // The same number serves the corners and the neighbours of a face, and v has room for
            // the larger case.
            int const corners = it->quads() ? 4 : 3;
            long v[4];
            os << "<faceSet";
            putShowAttr("face", true);
            putShowAttr("edge", e->meshVisible);
            putShowAttr("color", shown);
            putShowAttr("colorFromPoints", shown);
            putShowAttr("colorEdge", shown && e->meshVisible);
            putShowAttr("colorSmooth", shown && smooth);
            os << ">\n";
            openNum("faces", faces);
            for (long i = 0; i < faces; ++i) {
                it->faceVertices(i, v);
                putIndices(os, "f", v, corners);
            }
            putStyle(e->fillColor, noThickness);
            close("faces");
            if (it->hasNeighbours()) {
                openNum("neighbours", faces);
                for (long i = 0; i < faces; ++i) {
                    it->neighbours(i, v);
                    putIndices(os, "nb", v, corners);
                }
                close("neighbours");
            } else {
                os << "<neighbours num=\"0\"/>\n";
            }
            if (e->meshVisible)
                putEdgeStyle(e->lineColor, e->lineWidth);
            // A second pass over the faces in the same order, so that colour i belongs to face i.
            if (shown) {
                openNum("colors", faces);
                for (long i = 0; i < faces; ++i) {
                    it->faceVertices(i, v);
                    if (corners == 4)
                        colors.putC(v[0], v[1], v[2], v[3]);
                    else
                        colors.putC(v[0], v[1], v[2]);
                }
                close("colors");
            }
            close("faceSet");
        }
        putMaterial(e->fillColor.alpha(), smooth);
    } else {
        // With neither mesh nor points visible no colour list is looked up, as nothing would use
        // it.
        RGBA const* list = e->meshVisible || e->pointsVisible ? lineColorList(e) : nullptr;
        bool const shown = colorsShown(e->lineColorType, list);
        ColorWriter3D colors(e->lineColorType, points, list, n, e->lineColor, e->lineColor2,
                             colorRangeMin, colorRangeMax, os);
        putColouredPoints(points, n, e->lineColor, e->pointSize, e->pointsVisible, colors, shown);
        if (e->meshVisible) {
            std::unique_ptr<FaceIterator> it(FaceIterator::factory(e->type, n));
            long const edges = it->nEdges();
            if (edges > 0) {
                std::vector<long> ends;
                ends.reserve(std::size_t(2 * edges));
                // Room for four edges, the sides of a quadrilateral, at two indices each.
                long pairs[8];
                for (long i = 0, faces = it->nFaces(); i < faces; ++i) {
                    // A face reports just the edges it adds, which keeps a shared edge from being
                    // drawn twice. k counts pairs, hence the 2 * k indices; together they must
                    // come to nEdges, which is written as the number of lines.
                    int const k = it->edgeVertices(i, pairs);
                    ends.insert(ends.end(), pairs, pairs + 2 * k);
                }
                os << "<lineSet";
                putShowAttr("color", shown);
                putShowAttr("colorFromPoints", shown);
                putShowAttr("colorSmooth", shown && smooth);
                os << ">\n";
                openNum("lines", edges);
                for (std::size_t k = 0; k < ends.size(); k += 2)
                    os << "<l>" << ends[k] << ' ' << ends[k + 1] << "</l>\n";
                close("lines");
                if (shown) {
                    openNum("colors", edges);
                    for (std::size_t k = 0; k < ends.size(); k += 2)
                        colors.putC(ends[k], ends[k + 1]);
                    os << "</colors>";
                }
                close("lineSet");
            }
        }
        putMaterial(e->lineColor.alpha(), smooth);
    }
    close("geometry");
}

}  // namespace PlotDom
