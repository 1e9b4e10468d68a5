/*
 * Paints the rasters and arrow fields of a 2D plot from the data of their document elements.
 * Colour and density arrays share one route: paintCells turns mesh and range into device
 * rectangles and asks a callback for the colour of entry k, where k is row * xMesh + column. A
 * density pane needs its value range before it can draw, so its maker runs ParseChilds right after
 * construction. A field pane finds its longest vector first, then lets arrow place each vector,
 * both for drawing and for measuring.
 */
#include "render2d/render2d_arrays.h"
#include "render2d/render2d_color.h"
#include "plot/plot_colorarray2d.h"
#include "plot/plot_densityarray2d.h"
#include "plot/plot_field2d.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_style.h"
#include "render2d/render2d_lines.h"
#include "plot/plot_tokens.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace Graph2d {

namespace {

// Visits the cells column by column, one per entry, wrapping past the last
// cell; cell(i, j, index) is called for entries that exist. Meshes below 1
// visit nothing.
template <class F>
void eachCell(long xMesh, long yMesh, std::size_t entries, F cell)
{
    // With a mesh of 0 the wrap tests below would never be met and i and j would run on, so the
    // walk ends here.
    if (xMesh < 1 || yMesh < 1)
        return;
    long i = 0, j = 0;
    // The walk follows a column while the entries are stored along rows: a mesh of 3 by 2 with 6
    // entries is visited as k = 0, 3, 1, 4, 2, 5.
    for (std::size_t n = 0; n < entries; ++n) {
        std::size_t const k = std::size_t(j) * std::size_t(xMesh) + std::size_t(i);
        // With fewer entries than cells k can lie past the end, as k = 3 does for 2 entries in a
        // mesh of 3 by 2. The callbacks index their lists unchecked and rely on this test.
        if (k < entries)
            cell(i, j, k);
        if (++j == yMesh) {
            j = 0;
            if (++i == xMesh)
                i = 0;
        }
    }
}

// The device intervals of a raster's columns (or rows) in order, each run
// of neighbours with equal ends as one: a run of more than one is empty,
// its cells filling nothing and framing the same line.
struct Band {
    std::size_t index;  // the first of the run
    int32_t lo, hi;
};

// Bands of count cells from origin by step along one axis, at coordinate
// position(v).
template <class Position>
std::vector<Band> bands(long count, double origin, double step, Position position)
{
    std::vector<Band> out;
    int32_t lo = position(origin);
    for (long n = 0; n < count; ++n) {
        // The end is computed from n + 1 rather than by adding steps, so rounding does not pile
        // up. It also serves as the start of the next cell, which leaves no gap between
        // neighbours.
        int32_t const hi = position(origin + double(n + 1) * step);
        // Edges at 10, 10, 10, 11 make the cells 10-10, 10-10 and 10-11, kept as two bands with
        // the indices 0 and 2.
        if (out.empty() || lo != out.back().lo || hi != out.back().hi)
            out.push_back(Band{std::size_t(n), lo, hi});
        lo = hi;
    }
    return out;
}

// Paints the cells of raster e with entries entries, colour(k) the colour of
// entry k, framing each with the raster's line look when its lines show.
template <class E, class Colour>
void paintCells(Plot2dPane* pane, Tark::Canvas* canvas, E* e, std::size_t entries, Colour colour)
{
    // The pen set here serves the frames; both ways out of the function put the saved one back.
    Tark::Pen const saved = canvas->pen();
    canvas->pen(Tark::Pen(DrawTools::Unit2Pixel(canvas, e->lineWidth), colorOf(e->lineColor),
                          Tark::Pen::solid),
                true);
    // A mesh of 0 makes these infinite or NaN, which does no harm: the merged path asks for meshes
    // of at least 1 and eachCell visits nothing.
    double const dx = (e->xMax - e->xMin) / double(e->xMesh),
                 dy = (e->yMax - e->yMin) / double(e->yMesh);
    auto paint = [&](Tark::Rect const& r, std::size_t k) {
        canvas->fill_rect(r, Tark::Brush(0, colour(k)));
        if (e->linesVisible)
            canvas->frame_rect(r);
    };
    // Taken in double because the product of two large meshes can exceed an integer. The remainder
    // test below may convert it back, since by then it is known to be no larger than the number of
    // entries.
    double const cells = double(e->xMesh) * double(e->yMesh);
    // Without transformations a cell's device columns depend on its x
    // alone and its rows on its y: a large raster is painted one cell of
    // each run of equal bands, which leaves the same pixels as every cell
    // of it in turn (the others fill nothing and frame the same lines).
    // Repeated passes over a framed raster that end on a part pass are
    // painted cell by cell.
    if (Plot2dPane::mTransformList.empty() && e->xMesh >= 1 && e->yMesh >= 1 &&
        cells > double(Plot2dColorArray::mergeAbove) && double(entries) >= cells &&
        (!e->linesVisible || entries % std::size_t(cells) == 0)) {
        // Both lists hold at least one band, as the meshes are at least 1 here, so rows.front()
        // below exists.
        std::vector<Band> const columns =
            bands(e->xMesh, e->xMin, dx, [&](double x) { return pane->m2p(x, e->yMin, false).x; });
        std::vector<Band> const rows =
            bands(e->yMesh, e->yMin, dy, [&](double y) { return pane->m2p(e->xMin, y, false).y; });
        // Columns wholly outside what the canvas paints are left out.
        int32_t top = rows.front().lo, bottom = top;
        for (Band const& r : rows) {
            top = std::min({top, r.lo, r.hi});
            bottom = std::max({bottom, r.lo, r.hi});
        }
        // A frame's stroke reaches beyond its cell, so a column just outside the damaged area can
        // still leave pixels in it. The margin of the pen's width and one pixel keeps such
        // columns.
        long const margin = std::max(1L, long(canvas->pen().width)) + 1;
        for (Band const& c : columns) {
            if (!canvas->damaged(Tark::Rect(top - margin, std::min(c.lo, c.hi) - margin,
                                            bottom + margin, std::max(c.lo, c.hi) + margin)))
                continue;
            // Columns outside and rows inside repeat the order of eachCell, so where frames and
            // fills overlap the same cell ends up on top.
            for (Band const& r : rows) {
                Tark::Rect const cell(Tark::Point(c.lo, r.lo), Tark::Point(c.hi, r.hi));
                // A band with some extent stands for a single cell, so taking the colour at the
                // first index of each run loses no visible colour.
                if (cell.width() > 0 && cell.height() > 0)
                    paint(cell, r.index * std::size_t(e->xMesh) + c.index);
                else if (e->linesVisible)
                    canvas->frame_rect(cell);
            }
        }
        canvas->pen(saved, true);
        return;
    }
    // Here both corners of each cell are mapped, since under a transformation a device column may
    // depend on y as well as x.
    eachCell(e->xMesh, e->yMesh, entries, [&](long i, long j, std::size_t k) {
        paint(Tark::Rect(
                  pane->m2p(e->xMin + double(i) * dx, e->yMin + double(j) * dy, false),
                  pane->m2p(e->xMin + double(i + 1) * dx, e->yMin + double(j + 1) * dy, false)),
              k);
    });
    canvas->pen(saved, true);
}

// The rectangle of a raster of kind E that has cells.
template <class E>
void rasterRange(MDom::Element* element, double& xmin, double& xmax, double& ymin, double& ymax)
{
    // For an element of another kind or an empty mesh the four outputs keep what the caller put in
    // them.
    auto* e = dynamic_cast<E*>(element);
    if (!e || e->xMesh < 1 || e->yMesh < 1)
        return;
    xmin = e->xMin, xmax = e->xMax, ymin = e->yMin, ymax = e->yMax;
}

// Constructs the pane and computes its value range at once; without that step minimum and maximum
// stay 0 and drawSelf would take the array for a constant one.
Plot2dMultiPane* makeDensityArray(MDom::Node* n, Plot2dImg* f)
{
    auto* p = new Plot2dDensityArray(n, f);
    p->ParseChilds();
    return p;
}

}  // namespace

// Registers one maker per element token; an entry already in the table under the same token is
// replaced.
void addArrayPanes(std::map<Mut::Token, Plot2dImg::PrimitiveMaker>& table)
{
    table[PlotDom::tok_ColorArray2d] = Plot2dImg::make<Plot2dColorArray>;
    table[PlotDom::tok_DensityArray2d] = makeDensityArray;
    table[PlotDom::tok_Field2d] = Plot2dImg::make<Plot2dField>;
}

// ---------------------------------------------------------------- colour array

std::size_t Plot2dColorArray::mergeAbove = 65536;

// The number of colours, not the mesh, is passed as the entry count, so a short list leaves cells
// unpainted instead of reading past its end.
void Plot2dColorArray::drawSelf(Tark::Canvas* canvas)
{
    if (auto* e = dynamic_cast<PlotDom::ColorArray2d*>(mElement))
        paintCells(this, canvas, e, e->colors.size(),
                   [&](std::size_t k) { return colorOf(e->colors[k]); });
}

void Plot2dColorArray::get_range(double& xmin, double& xmax, double& ymin, double& ymax)
{
    rasterRange<PlotDom::ColorArray2d>(mElement, xmin, xmax, ymin, ymax);
}

// ---------------------------------------------------------------- density array

Plot2dDensityArray::~Plot2dDensityArray()
{
    // The pane owns the interpolator that drawSelf creates on demand; it is null if no rainbow was
    // drawn.
    delete mInterp;
}

// Caches the smallest and largest value for drawSelf. An empty array leaves both at 0.
void Plot2dDensityArray::ParseChilds()
{
    auto* e = dynamic_cast<PlotDom::DensityArray2d*>(mElement);
    if (!e || e->values.empty())
        return;
    // Both start from the first value, not from 0, so that an array of 5 to 9 gets the range 5 to
    // 9.
    mMax = mMin = e->values[0];
    for (double v : e->values) {
        if (v > mMax)
            mMax = v;
        if (v < mMin)
            mMin = v;
    }
}

// Colours each value by its place between mMin and mMax: through the interpolator for a rainbow,
// otherwise by mixing two end colours.
void Plot2dDensityArray::drawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::DensityArray2d*>(mElement);
    if (!e || e->values.empty())
        return;
    Tark::Color high = colorOf(e->fillColor), low = colorOf(e->fillColor2);
    double const range = mMax - mMin;
    Mut::Token const type = e->fillColorType;
    bool const rainbow = type == PlotDom::tok_Rainbow;
    // Built at the first rainbow drawing and kept for later ones. A range of 0 builds none, and
    // the cells then take the plain colour below.
    if (rainbow && !mInterp && range != 0)
        mInterp = new ColorInterpolator(low, high, mMin, mMax, true);
    // Another colour type drops the interpolator, because the cell callback uses it whenever it
    // exists. Monochrome then mixes from black, and Flat makes both ends the same colour.
    if (!rainbow) {
        delete mInterp;
        mInterp = nullptr;
        if (type == PlotDom::tok_Monochrome)
            low = Tark::Color::black;
        else if (type == PlotDom::tok_Flat)
            low = high;
    }
    paintCells(this, canvas, e, e->values.size(), [&](std::size_t k) {
        // A constant array takes this colour whatever its colour type, as there is no range to
        // divide by.
        Tark::Color c = colorOf(e->fillColor2);
        if (range != 0) {
            double const v = e->values[k];
            if (mInterp) {
                c = mInterp->colorFor(v);
            } else {
                // The weights add up to 1. For a range of 0 to 10 the value 2.5 gives a = 0.75 and
                // b = 0.25, so a low red of 200 and a high red of 100 mix to 150 + 25 = 175.
                double const a = (mMax - v) / range, b = (v - mMin) / range;
                c = Tark::Color(channel(std::trunc(low.red * a + high.red * b)),
                                channel(std::trunc(low.green * a + high.green * b)),
                                channel(std::trunc(low.blue * a + high.blue * b)));
            }
        }
        return c;
    });
}

void Plot2dDensityArray::get_range(double& xmin, double& xmax, double& ymin, double& ymax)
{
    rasterRange<PlotDom::DensityArray2d>(mElement, xmin, xmax, ymin, ymax);
}

// ---------------------------------------------------------------- field

double Plot2dField::maxLength()
{
    auto* e = dynamic_cast<PlotDom::Field2d*>(mElement);
    double m = 0;
    if (e)
        for (PlotDom::P2 const& v : e->points) {
            // A NaN length fails the comparison and is passed over, while an infinite one becomes
            // the maximum, upon which arrow refuses each vector of the field.
            double const l = std::hypot(v.x, v.y);
            if (l > m)
                m = l;
        }
    return m;
}

// Scales vector k to its drawn length and centres it on its grid point. It needs m from
// maxLength() over the same points, so that l / m is at most 1.
bool Plot2dField::arrow(std::size_t k, double m, PlotDom::P2& tail, PlotDom::P2& head,
                        PlotDom::P2& grid)
{
    auto* e = dynamic_cast<PlotDom::Field2d*>(mElement);
    if (!e || e->xMesh < 1 || e->yMesh < 1 || k >= e->points.size())
        return false;
    // For a grid spacing of 3 by 4 the diagonal is 5, so the longest arrow measures 4 and a fixed
    // one 0.8 * 3 = 2.4.
    double const diag = std::hypot(e->delta.x, e->delta.y);
    double const longest = 0.8 * diag, fixed = 0.8 * std::min(e->delta.x, e->delta.y);
    PlotDom::P2 v = e->points[k];
    double const l = std::hypot(v.x, v.y);
    if (!std::isfinite(l) || !std::isfinite(m))
        return false;
    // A zero vector is left unscaled, with tail and head both on the grid point. This also keeps m
    // from being 0 in the divisions, since some vector is then longer than 0.
    if (l != 0) {
        double len;
        // With longest = 4, l = 2 and m = 4 the proportional length is 2 and the logarithmic one 4
        // * log2(1.5), about 2.34. Both give 4 for the longest vector.
        if (e->arrowLength == PlotDom::tok_Proportional)
            len = longest * l / m;
        else if (e->arrowLength == PlotDom::tok_Logarithmic)
            len = longest * std::log(l / m + 1) / std::log(2.0);
        else
            len = fixed;
        v.x *= len / l;
        v.y *= len / l;
    }
    // Points run along rows, and those past the last row start again at the first: in a mesh of 3
    // by 2, k = 7 gives i = 1 and j = 0.
    long const i = long(k % std::size_t(e->xMesh)),
               j = long((k / std::size_t(e->xMesh)) % std::size_t(e->yMesh));
    grid = PlotDom::P2{e->anchor.x + double(i) * e->delta.x, e->anchor.y + double(j) * e->delta.y};
    tail = PlotDom::P2{grid.x - v.x / 2, grid.y - v.y / 2};
    head = PlotDom::P2{grid.x + v.x / 2, grid.y + v.y / 2};
    // The anchor and spacing come from the document too, so finite vectors can still yield ends
    // that have no device position.
    return std::isfinite(tail.x) && std::isfinite(tail.y) && std::isfinite(head.x) &&
           std::isfinite(head.y);
}

void Plot2dField::drawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::Field2d*>(mElement);
    if (!e || e->points.empty() || e->xMesh < 1 || e->yMesh < 1)
        return;
    Tark::Pen const saved = canvas->pen();
    long const w = std::max(1L, DrawTools::Unit2Pixel(canvas, e->lineWidth));
    Tark::Color const c1 = colorOf(e->lineColor);
    canvas->pen(Tark::Pen(w, c1, Tark::Pen::solid), true);
    Mut::Token const type = e->lineColorType;
    std::unique_ptr<ColorInterpolator> scheme;
    if (type == PlotDom::tok_Monochrome || type == PlotDom::tok_Dichromatic ||
        type == PlotDom::tok_Rainbow) {
        Tark::Color c = c1, c2 = type == PlotDom::tok_Monochrome ? Tark::Color::black
                                                                 : colorOf(e->lineColor2);
        // The gradient is evaluated at grid points in model coordinates, so the frame's corners
        // are mapped back to the model first. Without a coordinate system above, the rectangle
        // stays zero.
        DoubleRect r{0, 0, 0, 0};
        if (auto* cs = dynamic_cast<Plot2dCoordSystem*>(getUpperPaneOfType(2))) {
            PlotDom::P2 const a = cs->p2m(mFrame.top_left()), b = cs->p2m(mFrame.bottom_right());
            r = DoubleRect{a.y, a.x, b.x, b.y};
        }
        scheme.reset(new ColorInterpolator(
            c, c2, r, PlotDom::P2{e->lineColorDirectionX, e->lineColorDirectionY},
            type == PlotDom::tok_Rainbow));
    }
    bool const perVector = type == PlotDom::tok_Functional && !e->pointColors.empty();
    // Taken once before the loop; asking for it per arrow would scan the whole list for each
    // vector.
    double const m = maxLength();
    for (std::size_t k = 0; k < e->points.size(); ++k) {
        PlotDom::P2 tail, head, grid;
        if (!arrow(k, m, tail, head, grid))
            continue;
        Tark::Point pt = m2p(tail.x, tail.y, false);
        Tark::Point const ph = m2p(head.x, head.y, false);
        Tark::Color c = c1;
        if (scheme || perVector) {
            // A vector past the end of the colour list takes LineColor.
            c = scheme                      ? scheme->colorFor(grid)
                : k < e->pointColors.size() ? colorOf(e->pointColors[k])
                                            : c1;
            canvas->pen(Tark::Pen(w, c, Tark::Pen::solid), true);
        }
        // Judged on the stored vector, because a short arrow may also have both ends on one pixel
        // after mapping.
        bool const zero = e->points[k].x == 0 && e->points[k].y == 0;
        if (!zero) {
            canvas->line(pt, ph);
        } else {
            // A zero vector has no direction, so it is shown as a dot, and its tip gets length and
            // angle 0. The dot is filled with the canvas brush, which is therefore swapped and put
            // back.
            Tark::Brush const savedBrush = canvas->brush();
            canvas->brush(Tark::Brush(0, c));
            DrawTools::DrawPoint(canvas, pt, PlotDom::tok_FilledCircles, w);
            canvas->brush(savedBrush);
        }
        ArrowTip const tip(pt, ph, zero ? 0 : DrawTools::Unit2Pixel(canvas, e->tipLength),
                           zero ? 0 : e->tipAngle, false);
        Tark::Pen const pen(w, c, Tark::Pen::solid);
        canvas->line(ph, tip.w1, pen, true);
        canvas->line(ph, tip.w2, pen, true);
        if (e->tipStyle == PlotDom::tok_Closed)
            canvas->line(tip.w1, tip.w2, pen, true);
        // The two sides of the tip have been stroked by now for each style; Closed adds the third
        // side and Filled the area.
        if (e->tipStyle == PlotDom::tok_Filled) {
            Tark::Point const tri[3] = {ph, tip.w1, tip.w2};
            canvas->fill_polygon(tri, 3, Tark::Brush(0, c), true);
        }
    }
    canvas->pen(saved, true);
}

// Merges the shafts, tail to head, into r. It goes through arrow like drawSelf, so vectors refused
// there take no room here either.
void Plot2dField::calc_smallest_enclosing(Tark::Canvas*, Tark::Rect& r)
{
    auto* e = dynamic_cast<PlotDom::Field2d*>(mElement);
    if (!e)
        return;
    double const m = maxLength();
    for (std::size_t k = 0; k < e->points.size(); ++k) {
        PlotDom::P2 tail, head, grid;
        if (arrow(k, m, tail, head, grid))
            r.merge(Tark::Rect(m2p(tail.x, tail.y, false), m2p(head.x, head.y, false)));
    }
}

}  // namespace Graph2d
