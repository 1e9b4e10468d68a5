// JVX geometry of the 2D primitives.
#include "plot/plot_jvx_writer.h"

#include "plot/plot_arc2d.h"
#include "plot/plot_arrow2d.h"
#include "plot/plot_colorarray2d.h"
#include "plot/plot_densityarray2d.h"
#include "plot/plot_field2d.h"
#include "plot/plot_jvx_internal.h"
#include "plot/plot_line2d.h"
#include "plot/plot_object.h"
#include "plot/plot_point.h"
#include "plot/plot_poly2d.h"
#include "plot/plot_pts2d.h"
#include "plot/plot_text2d.h"
#include "plot/plot_vertical_asymptote.h"

#include "mut/mut_unicode.h"

#include <climits>
#include <cmath>

namespace PlotDom {

using namespace JvxDetail;

namespace {

// A full turn is 100 of these steps, and putArc2d relies on that when it writes 100 points for a
// whole ellipse.
double const kArcStep = 0.06283185307179587;  // 2 pi / 100
double const kTwoPi = 6.283185307179586;

// A pattern is not drawn as such; its face gets one lighter plain colour instead.
RGBA fillShown(RGBA fill, Mut::Token pattern)
{
    return pattern == tok_Solid ? fill : simulateFillPatern(fill);
}

}  // namespace

// Writes the children of the object's image in document order. The tag decides the class, and the
// static casts rely on it; a child with a tag not listed here is passed over.
void JVXWriter::putObject2d(MDom::Node* object)
{
    auto* o = dynamic_cast<ObjectBase*>(object);
    if (!o || !objVisible(o))
        return;
    MDom::Node* img = getImg2d(object);
    for (MDom::Node* c = img->firstChild(); c; c = c->nextSibling()) {
        Mut::Token const t = tag(c);
        if (t == tok_Poly2d)
            putPoly2d(static_cast<Poly2d*>(c));
        else if (t == tok_Field2d)
            putField2d(static_cast<Field2d*>(c));
        else if (t == tok_Arc2d)
            putArc2d(static_cast<Arc2d*>(c));
        else if (t == tok_Pt2d)
            putPt2d(static_cast<Pt2d*>(c));
        else if (t == tok_Line2d)
            putSegment(static_cast<Line2d*>(c));
        else if (t == tok_Arrow2d)
            putSegment(static_cast<Arrow2d*>(c));
        else if (t == tok_ColorArray2d)
            putColorArray2d(static_cast<ColorArray2d*>(c));
        else if (t == tok_DensityArray2d)
            putDensityArray2d(static_cast<DensityArray2d*>(c));
        else if (t == tok_Pts2d)
            putPts2d(static_cast<Pts2d*>(c));
        else if (t == tok_Text2d)
            putText(static_cast<Text2d*>(c));
        else if (t == tok_VerticalAsymptote)
            putVerticalAsymptote(static_cast<VerticalAsymptote*>(c));
    }
}

// Needs an open geometry whose point set is already written, since the face names points by index:
// last = 3 gives the corners 0 1 2 3.
void JVXWriter::putFanFace(long last, RGBA fill, Mut::Token pattern)
{
    std::ostream& os = *stream;
    os << "<faceSet edge=\"hide\">\n";
    openNum("faces", 1);
    os << "<f>0";
    for (long i = 1; i <= last; ++i)
        os << ' ' << i;
    os << "</f>\n";
    putColor(fillShown(fill, pattern));
    close("faces");
    os << "<neighbours num=\"0\"/>\n";
    close("faceSet");
    // The pattern lightens the colour but not the transparency: alpha comes from the fill as
    // given.
    putMaterial(fill.alpha(), false);
}

// Fill and outline go into separate geometries, the fill first, so a polygon with both has its
// points written twice. Visible points belong to the second geometry.
void JVXWriter::putPoly2d(Poly2d* e)
{
    long const n = long(e->points.size());
    P2 const* points = e->points.data();
    std::ostream& os = *stream;
    if (e->showsFill()) {
        open("geometry");
        os << "<pointSet dim=\"2\" point=\"hide\">\n";
        putPoints(points, n, e->lineColor, e->pointSize);
        close("pointSet");
        putFanFace(n - 1, e->fillColor, e->fillPattern);
        close("geometry");
    }
    if (!e->linesVisible && !e->pointsVisible)
        return;
    RGBA const* list = functionalList(e->lineColorType, e->pointColors);
    bool const shown = colorsShown(e->lineColorType, list);
    auto colors = openLinePoints(e, list, shown);
    // A closed polygon has one more segment, back to the first point: 4 points give 4 segments
    // closed and 3 open. A single point left open gives 0 and so no line set.
    long const m = e->closed ? n : n - 1;
    if (m > 0 && e->linesVisible) {
        openLineSet(shown, std::nullopt);
        putPolylineLines(n, e->closed, e->lineColor, e->lineWidth, shown ? &colors : nullptr);
        close("lineSet");
        putMaterial(e->lineColor.alpha(), false);
    }
    close("geometry");
}

void JVXWriter::putField2d(Field2d* e)
{
    long n;
    if (e->xMesh < 1 || e->yMesh < 1 || !mulAdd(e->xMesh, e->yMesh, 0, n))
        return;  // an empty grid, or one no point list can fill
    if (long(e->points.size()) < n)
        return;
    std::vector<P2> grid;
    grid.reserve(std::size_t(n));
    // x runs fastest, so the grid point in column i and row j gets index j * xMesh + i.
    double y = e->anchor.y;
    for (long j = 0; j < e->yMesh; ++j) {
        double x = e->anchor.x;
        for (long i = 0; i < e->xMesh; ++i) {
            grid.push_back({x, y});
            x += e->delta.x;
        }
        y += e->delta.y;
    }
    // Less than half the smaller grid step: steps of 1 and 0.5 give 0.2. The absolute values allow
    // for negative steps.
    double const vectorLength = 0.4 * std::min(std::fabs(e->delta.x), std::fabs(e->delta.y));
    // The colour heights run from the first row to one step beyond the last: anchor 0, step 1 and
    // 5 rows give 0 to 5.
    putVectorField(e, grid, vectorLength, e->tipAngle != 0 && e->tipLength > 0, e->anchor.y,
                   e->anchor.y + double(e->yMesh) * e->delta.y);
}

// A partial arc stores its centre as point 0 and the rim from point 1 on; a whole ellipse has rim
// points alone. The fill and both forms of outline depend on that numbering.
void JVXWriter::putArc2d(Arc2d* e)
{
    if (!e->linesVisible && !e->filled)
        return;
    double const s = e->startAngle, end = e->endAngle;
    double const sweep = end - s;
    // Without a finite sweep forwards there is no arc; a turn or more is the
    // whole ellipse.
    if (!std::isfinite(s) || !std::isfinite(end) || !(sweep >= 0))
        return;
    bool const full = std::fabs(sweep - kTwoPi) <= kEpsilon || sweep > kTwoPi;
    // A sweep of 1 gives trunc(15.9) + 1 = 16 points from the start angle on; the end angle is
    // added separately, so the last index becomes 17. Settling the full turn first bounds the
    // quotient before it is converted to long.
    long const k = full ? 100 : long(std::trunc(sweep / kArcStep)) + 1;
    auto at = [e](double t) {
        return P2{e->center.x + e->semiAxisX * std::cos(t),
                  e->center.y + e->semiAxisY * std::sin(t)};
    };
    std::vector<P2> points;
    points.reserve(std::size_t(k + 2));
    if (!full)
        points.push_back(e->center);
    double t = s;
    for (long i = 0; i < k; ++i) {
        points.push_back(at(t));
        t += kArcStep;
    }
    // The steps rarely land on the end angle, so it gets a point of its own. A sweep of 0 yields
    // the same rim point twice.
    if (!full)
        points.push_back(at(end));
    long const last = long(points.size()) - 1;

    std::ostream& os = *stream;
    auto pointSet = [&] {
        os << "<pointSet dim=\"2\" point=\"hide\">\n";
        openNum("points", last + 1);
        for (P2 const& p : points)
            putP(p);
        close("points");
        close("pointSet");
    };
    if (e->filled) {
        open("geometry");
        pointSet();
        putFanFace(last, e->fillColor, e->fillPattern);
        close("geometry");
    }
    if (e->linesVisible) {
        open("geometry");
        pointSet();
        open("lineSet");
        openNum("lines", 1);
        // Running through the indices and back to 0 closes an ellipse; for a partial arc, where 0
        // is the centre, the same path draws the sector with both radii.
        if (full || e->closed) {
            os << "<l>";
            for (long i = 0; i <= last; ++i)
                os << i << ' ';
            os << "0</l>\n";
        } else {
            // Starting at 1 leaves out the centre, so just the curve is drawn.
            os << "<l>1";
            for (long i = 2; i <= last; ++i)
                os << ' ' << i;
            os << "</l>\n";
        }
        putStyle(e->lineColor, e->lineWidth);
        close("lines");
        close("lineSet");
        putMaterial(e->lineColor.alpha(), false);
        close("geometry");
    }
}

void JVXWriter::putPt2d(Pt2d* e)
{
    putPointGeometry(&e->position, 1, e->pointColor, e->pointSize);
}

void JVXWriter::putPts2d(Pts2d* e)
{
    if (!e->pointsVisible)
        return;
    putPointGeometry(e->points.data(), long(e->points.size()), e->pointColor, e->pointSize);
}

void JVXWriter::putVerticalAsymptote(VerticalAsymptote* e)
{
    // A value unequal to itself is NaN: without a height range the line has no ends and is left
    // out.
    if (!e->visible || colorRangeMin != colorRangeMin || colorRangeMax != colorRangeMax)
        return;
    // The line overshoots the height range by a tenth at both ends, so -2 to 3 becomes -2.5 to
    // 3.5.
    double const c = std::fabs(colorRangeMax - colorRangeMin) * 0.1;
    P2 const ends[2] = {{e->position, colorRangeMin - c}, {e->position, colorRangeMax + c}};
    open("geometry");
    *stream << "<pointSet dim=\"2\" point=\"hide\">\n";
    putPoints(ends, 2, e->color, noThickness);
    close("pointSet");
    open("lineSet");
    openNum("lines", 1);
    *stream << "<l>0 1</l>\n";
    putStyle(e->color, e->width);
    close("lines");
    close("lineSet");
    putMaterial(e->color.alpha(), false);
    close("geometry");
}

void JVXWriter::putRasterGrid(long nx, long ny, double xMin, double xMax, double yMin, double yMax,
                              bool linesVisible, RGBA lineColor, double lineWidth,
                              RGBA const* cellColors)
{
    std::ostream& os = *stream;
    long const n = nx * ny;
    double const dx = (xMax - xMin) / double(nx), dy = (yMax - yMin) / double(ny);
    os << "<pointSet dim=\"2\" color=\"hide\" point=\"hide\">\n";
    open("points");
    for (long i = 0; i <= ny; ++i)
        for (long j = 0; j <= nx; ++j)
            os << "<p>" << xMin + dx * double(j) << ' ' << yMin + dy * double(i) << "</p>\n";
    close("points");
    close("pointSet");
    os << "<faceSet face=\"show\" color=\"show\"";
    putShowAttr("edge", linesVisible);
    os << ">\n";
    openNum("faces", n);
    for (long i = 1; i <= ny; ++i) {
        // Index of the first point in the cell's lower row; a row has nx + 1 points. With nx = 3
        // the first cell is 0 1 5 4 and the one above it 4 5 9 8.
        long const b = (i - 1) * (nx + 1);
        for (long j = 1; j <= nx; ++j)
            os << "<f>" << b + j - 1 << ' ' << b + j << ' ' << b + j + nx + 1 << ' ' << b + j + nx
               << "</f>\n";
    }
    close("faces");
    openNum("neighbours", n);
    for (long i = 0; i < ny; ++i) {
        // Neighbours are cell numbers, nx to a row, in the order right, next row, left, previous
        // row, with -1 at the rim. For nx = 3 and ny = 2 cell 0 gets 1 3 -1 -1.
        long const g = nx * i;
        for (long j = 0; j < nx; ++j) {
            os << "<nb>" << (j < nx - 1 ? g + j + 1 : -1) << ' ' << (i < ny - 1 ? g + j + nx : -1)
               << ' ' << (j >= 1 ? g + j - 1 : -1) << ' ' << (i >= 1 ? g + j - nx : -1)
               << " </nb>\n";
        }
    }
    close("neighbours");
    putEdgeStyle(lineColor, lineWidth);
    openNum("colors", n);
    // Colour k belongs to face k, so cellColors must run row by row like the faces. Alpha is not
    // written here.
    for (long k = 0; k < n; ++k) {
        RGBA const c = cellColors[k];
        os << "<c>" << c.red() << ' ' << c.green() << ' ' << c.blue() << "</c>\n";
    }
    close("colors");
    close("faceSet");
}

namespace {

// The cell count of a raster, when it and the point count (nx + 1)(ny + 1)
// both fit.
bool rasterSize(long nx, long ny, long& cells)
{
    long points;
    // The bounds are tested first because nx + 1 and ny + 1 would overflow at LONG_MAX.
    return nx >= 0 && ny >= 0 && nx < LONG_MAX && ny < LONG_MAX && mulAdd(nx, ny, 0, cells) &&
           mulAdd(nx + 1, ny + 1, 0, points);
}

}  // namespace

void JVXWriter::putColorArray2d(ColorArray2d* e)
{
    long n;
    // A short list stops the whole export, whereas putField2d just leaves its field out. The test
    // precedes open, so the exception leaves no geometry of this array half written.
    if (!rasterSize(e->xMesh, e->yMesh, n) || long(e->colors.size()) < n)
        throw JavaViewExportError("not enough points in ColorArray2d");
    open("geometry");
    putRasterGrid(e->xMesh, e->yMesh, e->xMin, e->xMax, e->yMin, e->yMax, e->linesVisible,
                  e->lineColor, e->lineWidth, e->colors.data());
    putMaterial(255, false);
    close("geometry");
}

void JVXWriter::putDensityArray2d(DensityArray2d* e)
{
    long n;
    if (!rasterSize(e->xMesh, e->yMesh, n) || long(e->values.size()) < n)
        throw JavaViewExportError("not enough points in DensityArray2d");
    // The range of the finite densities; a NaN or an infinity would spoil it.
    double vmin = NAN, vmax = NAN;
    // Comparisons with NaN are false, so the negated tests let the first finite value set both
    // bounds.
    for (long k = 0; k < n; ++k) {
        double const v = e->values[std::size_t(k)];
        if (!std::isfinite(v))
            continue;
        if (!(v >= vmin))
            vmin = v;
        if (!(v <= vmax))
            vmax = v;
    }
    Mut::Token const scheme = e->fillColorType;
    // Equal densities give a range of 0 and a lack of finite ones leaves NaN; the negated
    // comparison catches both, so no colour is interpolated over such a range.
    bool const flat = scheme == tok_Flat || !(vmax - vmin >= kEpsilon);
    HSVColor hsv1, hsv2;
    if (scheme == tok_Rainbow) {
        hsv1 = e->fillColor;
        hsv2 = e->fillColor2;
        HSVColor::normalize(hsv1, hsv2);
    }
    std::vector<RGBA> cells;
    cells.reserve(std::size_t(n));
    for (long k = 0; k < n; ++k) {
        double const v = e->values[std::size_t(k)];
        if (flat)
            cells.push_back(e->fillColor);
        else if (scheme == tok_Monochrome)
            cells.push_back(MonochromeColor(e->fillColor, vmin, vmax, v));
        else if (scheme == tok_Rainbow)
            cells.push_back(HSVColor::interpolate(hsv1, hsv2, vmin, vmax, v));
        else
            cells.push_back(DichromaticColor(e->fillColor, e->fillColor2, vmin, vmax, v));
    }
    open("geometry");
    putRasterGrid(e->xMesh, e->yMesh, e->xMin, e->xMax, e->yMin, e->yMax, e->linesVisible,
                  e->lineColor, e->lineWidth, cells.data());
    putMaterial(e->fillColor.alpha(), false);
    close("geometry");
}

}  // namespace PlotDom
