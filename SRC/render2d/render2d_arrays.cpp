#include "render2d/render2d_arrays.h"
#include "render2d/render2d_color.h"
#include "plot/plot_colorarray2d.h"
#include "plot/plot_densityarray2d.h"
#include "plot/plot_tokens.h"

#include <cmath>

namespace Graph2d {

namespace {

Tark::Color colorOf(PlotDom::RGBA c) { return Tark::Color(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

// A channel byte; NaN reads 0 and values outside 0..255 are clamped.
uint8_t channel(double v)
{
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : uint8_t(v);
}

// Visits the cells column by column, one per entry, wrapping past the last
// cell; cell(i, j, index) is called for entries that exist. Meshes below 1
// visit nothing.
template <class F>
void eachCell(long xMesh, long yMesh, std::size_t entries, F cell)
{
    if (xMesh < 1 || yMesh < 1)
        return;
    long i = 0, j = 0;
    for (std::size_t n = 0; n < entries; ++n) {
        std::size_t const k = std::size_t(j) * std::size_t(xMesh) + std::size_t(i);
        if (k < entries)
            cell(i, j, k);
        if (++j == yMesh) {
            j = 0;
            if (++i == xMesh)
                i = 0;
        }
    }
}

Plot2dMultiPane* makeColorArray(MDom::Node* n, Plot2dImg* f) { return new Plot2dColorArray(n, f); }
Plot2dMultiPane* makeDensityArray(MDom::Node* n, Plot2dImg* f)
{
    auto* p = new Plot2dDensityArray(n, f);
    p->ParseChilds();
    return p;
}

} // namespace

void addArrayPanes(std::map<Mut::Token, Plot2dImg::PrimitiveMaker>& table)
{
    table[PlotDom::tok_ColorArray2d] = makeColorArray;
    table[PlotDom::tok_DensityArray2d] = makeDensityArray;
}

// ---------------------------------------------------------------- colour array

void Plot2dColorArray::drawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::ColorArray2d*>(mElement);
    if (!e)
        return;
    Tark::Pen const saved = canvas->pen();
    canvas->pen(Tark::Pen(DrawTools::Unit2Pixel(canvas, e->lineWidth), colorOf(e->lineColor), Tark::Pen::solid), true);
    double const dx = (e->xMax - e->xMin) / double(e->xMesh), dy = (e->yMax - e->yMin) / double(e->yMesh);
    eachCell(e->xMesh, e->yMesh, e->colors.size(), [&](long i, long j, std::size_t k) {
        Tark::Rect const r(m2p(e->xMin + double(i) * dx, e->yMin + double(j) * dy, false),
                           m2p(e->xMin + double(i + 1) * dx, e->yMin + double(j + 1) * dy, false));
        canvas->fill_rect(r, Tark::Brush(0, colorOf(e->colors[k])));
        if (e->linesVisible)
            canvas->frame_rect(r);
    });
    canvas->pen(saved, true);
}

void Plot2dColorArray::get_range(double& xmin, double& xmax, double& ymin, double& ymax)
{
    if (auto* e = dynamic_cast<PlotDom::ColorArray2d*>(mElement)) {
        if (e->xMesh < 1 || e->yMesh < 1)
            return;
        xmin = e->xMin, xmax = e->xMax, ymin = e->yMin, ymax = e->yMax;
    }
}

// ---------------------------------------------------------------- density array

Plot2dDensityArray::~Plot2dDensityArray() { delete mInterp; }

void Plot2dDensityArray::ParseChilds()
{
    auto* e = dynamic_cast<PlotDom::DensityArray2d*>(mElement);
    if (!e || e->values.empty())
        return;
    mMax = mMin = e->values[0];
    for (double v : e->values) {
        if (v > mMax)
            mMax = v;
        if (v < mMin)
            mMin = v;
    }
}

void Plot2dDensityArray::drawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::DensityArray2d*>(mElement);
    if (!e || e->values.empty())
        return;
    Tark::Pen const saved = canvas->pen();
    canvas->pen(Tark::Pen(DrawTools::Unit2Pixel(canvas, e->lineWidth), colorOf(e->lineColor), Tark::Pen::solid), true);
    Tark::Color high = colorOf(e->fillColor), low = colorOf(e->fillColor2);
    double const range = mMax - mMin;
    Mut::Token const type = e->fillColorType;
    bool const rainbow = type == PlotDom::tok_Rainbow;
    if (rainbow && !mInterp && range != 0)
        mInterp = new ColorInterpolator(low, high, mMin, mMax, true);
    if (!rainbow) {
        delete mInterp;
        mInterp = nullptr;
        if (type == PlotDom::tok_Monochrome)
            low = Tark::Color::black;
        else if (type == PlotDom::tok_Flat)
            low = high;
    }
    double const dx = (e->xMax - e->xMin) / double(e->xMesh), dy = (e->yMax - e->yMin) / double(e->yMesh);
    eachCell(e->xMesh, e->yMesh, e->values.size(), [&](long i, long j, std::size_t k) {
        Tark::Color c = colorOf(e->fillColor2);
        if (range != 0) {
            double const v = e->values[k];
            if (mInterp) {
                c = mInterp->colorFor(v);
            } else {
                double const a = (mMax - v) / range, b = (v - mMin) / range;
                c = Tark::Color(channel(std::trunc(low.red * a + high.red * b)),
                                channel(std::trunc(low.green * a + high.green * b)),
                                channel(std::trunc(low.blue * a + high.blue * b)));
            }
        }
        Tark::Rect const r(m2p(e->xMin + double(i) * dx, e->yMin + double(j) * dy, false),
                           m2p(e->xMin + double(i + 1) * dx, e->yMin + double(j + 1) * dy, false));
        canvas->fill_rect(r, Tark::Brush(0, c));
        if (e->linesVisible)
            canvas->frame_rect(r);
    });
    canvas->pen(saved, true);
}

void Plot2dDensityArray::get_range(double& xmin, double& xmax, double& ymin, double& ymax)
{
    if (auto* e = dynamic_cast<PlotDom::DensityArray2d*>(mElement)) {
        if (e->xMesh < 1 || e->yMesh < 1)
            return;
        xmin = e->xMin, xmax = e->xMax, ymin = e->yMin, ymax = e->yMax;
    }
}

} // namespace Graph2d
