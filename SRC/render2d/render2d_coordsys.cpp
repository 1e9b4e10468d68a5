/*
 * Keeps the viewing box of a 2D coordinate system, maps between model values and pixels, and lays
 * out and paints axes, grids, titles and child graphs. ParseChilds reads the document nodes into
 * the box, origins and tick settings; preflight then measures how far things stick out of a frame,
 * and draw paints into the rectangle given by setObjectRect. Both fit the marks, work out origins,
 * set the scale and compute ticks in that order, as each step uses the one before. On a
 * logarithmic axis mMin and mMax hold base 10 exponents, so each method must keep model values and
 * these internal values apart.
 */
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_object.h"
#include "render2d/render2d_points.h"
#include "render2d/render2d_view.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_document.h"
#include "plot/plot_expr.h"
#include "plot/plot_tokens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Graph2d {

namespace {

double const kNaN = std::numeric_limits<double>::quiet_NaN();
// Canvas coordinates stay within 16 bits; a point beyond is off the device.
double const kDevice = 32767;
// Lies beyond kDevice, so a value with no logarithm lands clearly off the canvas.
long const kOffDevice = 65536;

// Rounds toward zero and saturates at the 32-bit limits, because converting an out-of-range double
// to an integer is undefined. NaN becomes 0.
long truncated(double v)
{
    double const t = std::trunc(v);
    if (!(t == t))
        return 0;
    return t > 2147483647.0 ? 2147483647L : t < -2147483648.0 ? -2147483648L : long(t);
}

// Whether v lies in [lo, hi]; a value that is no number counts as in.
bool inRange(double v, double lo, double hi)
{
    return std::isnan(v) || (lo <= v && v <= hi);
}

// A node that is not an expression reads as NaN, which ParseChilds takes as a bound left open.
double valueOf(MDom::Node* n)
{
    PlotDom::VExpr* v = dynamic_cast<PlotDom::VExpr*>(n);
    return v ? v->val() : kNaN;
}

// A bound on a logarithmic axis; 0 where the logarithm is not finite.
double logBound(double v)
{
    double const l = std::log10(v);
    return std::isfinite(l) ? l : 0;
}

// Doubles the step until at most about 500 intervals fit the width.
void limitIntervals(double& step, double width)
{
    // For width 1000 and step 1 the limit is 1000/500 = 2, so the step doubles once. An infinite
    // width would double the step up to infinity, hence the early return.
    width = std::fabs(width);
    if (!std::isfinite(width))
        return;
    while (step > 0 && step < width / 500)
        step *= 2;
}

}  // namespace

// mCS stays null when the element is not a CoordinateSystem2d; the methods that read its
// attributes test for that.
Plot2dCoordSystem::Plot2dCoordSystem(MDom::Node* node, Plot2dPane* parent)
    : Plot2dMultiPane(node, parent),
      mMin{kNaN, kNaN},
      mMax{kNaN, kNaN},
      mCS(dynamic_cast<PlotDom::CoordinateSystem2d*>(mElement))
{}

// The axes are owned here, while the two tick nodes are shared and only give back the reference
// taken in ParseChilds.
Plot2dCoordSystem::~Plot2dCoordSystem()
{
    delete mXAxis;
    delete mYAxis;
    if (mXTicksAt)
        mXTicksAt->unref();
    if (mYTicksAt)
        mYTicksAt->unref();
}

Plot2dPane* Plot2dCoordSystem::getUpperPaneOfType(char t)
{
    if (t == 2)
        return this;
    return Plot2dMultiPane::getUpperPaneOfType(t);
}

// An event on this pane's own node answers 2; otherwise the first child with a nonzero answer ends
// the search.
int Plot2dCoordSystem::handleEvent(MDom::DomEvent& e)
{
    if (e.target() == mNode)
        return 2;
    for (Plot2dMultiPane* c : childs)
        if (int const r = c->handleEvent(e))
            return r;
    return 0;
}

// ---------------------------------------------------------------- building

void Plot2dCoordSystem::ParseChilds()
{
    using namespace PlotDom;
    Mut::Token const type = mCS ? mCS->getCoordinateType() : Mut::Token();
    bool const xl = type == tok_LogLin || type == tok_LogLog;
    bool const yl = type == tok_LinLog || type == tok_LogLog;
    delete mXAxis;
    delete mYAxis;
    mXAxis = xl ? static_cast<Plot2dAxisBase*>(new Plot2dHorizontalLogAxis(mNode, this))
                : new Plot2dHorizontalAxis(mNode, this);
    mYAxis = yl ? static_cast<Plot2dAxisBase*>(new Plot2dVerticalLogAxis(mNode, this))
                : new Plot2dVerticalAxis(mNode, this);
    // Must precede the loop over the nodes: a tick distance is converted there according to these
    // flags.
    isLog(xl, yl);

    auto keep = [](MDom::Node*& slot, MDom::Node* n) {
        if (!n->firstChild())
            return;
        // The new node is referenced before the old one is released, so meeting the same node
        // again cannot free it in between.
        n->ref();
        if (slot)
            slot->unref();
        slot = n;
    };
    for (MDom::Node* n = mNode ? mNode->firstChild() : nullptr; n; n = n->nextSibling()) {
        Mut::Token const name = n->nodeName();
        if (name == tok_Obj2d) {
            auto* o = new Plot2dObject(n, this);
            childs.push_back(o);
            o->ParseChilds();
        } else if (name == tok_Group2d || name == tok_Transform2d || name == tok_Rotate2d ||
                   name == tok_Translate2d || name == tok_Scale2d) {
            auto* g = new Plot2dGroup(n, this);
            childs.push_back(g);
            g->ParseChilds();
        } else if (name == tok_ViewingBoxXMin)
            mMin.x = valueOf(n);
        else if (name == tok_ViewingBoxXMax)
            mMax.x = valueOf(n);
        else if (name == tok_ViewingBoxYMin)
            mMin.y = valueOf(n);
        else if (name == tok_ViewingBoxYMax)
            mMax.y = valueOf(n);
        else if (name == tok_AxesOriginX)
            mDocOriginX = valueOf(n);
        else if (name == tok_AxesOriginY)
            mDocOriginY = valueOf(n);
        else if (name == tok_XAxisTitle)
            mXAxis->setTitleNode(n);
        else if (name == tok_YAxisTitle)
            mYAxis->setTitleNode(n);
        else if (name == tok_XTicksAnchor)
            mXFirst = valueOf(n);
        else if (name == tok_YTicksAnchor)
            mYFirst = valueOf(n);
        else if (name == tok_XTicksDistance || name == tok_YTicksDistance) {
            bool const x = name == tok_XTicksDistance;
            double d = valueOf(n);
            // Only a positive distance gives ticks; others leave them automatic.
            bool const given = d > 0 && std::isfinite(d);
            // Ticks on a logarithmic axis are spaced in exponents, so a distance of 10 becomes a
            // step of 1.
            if (given && (x ? mXLog : mYLog))
                d = std::log10(d);
            (x ? mXStep : mYStep) = given ? d : 0;
            (x ? mXDistance : mYDistance) = given;
        } else if (name == tok_XTicksAt)
            keep(mXTicksAt, n);
        else if (name == tok_YTicksAt)
            keep(mYTicksAt, n);
    }

    // A bound left open: the children's union replaces all four.
    bool const automatic =
        std::isnan(mMin.x) || std::isnan(mMax.x) || std::isnan(mMin.y) || std::isnan(mMax.y);
    if (automatic) {
        mMin = mMax = {PlotDom::kModelNaN, PlotDom::kModelNaN};
        get_range(mMin.x, mMax.x, mMin.y, mMax.y);
    }
    // Nothing to span (no children, or none with a range): the unit square.
    if (childs.empty() || std::isnan(mMin.x) || std::isnan(mMax.x) || std::isnan(mMin.y) ||
        std::isnan(mMax.y))
        mMin = {-1, -1}, mMax = {1, 1};
    // A box without extent, such as one from a single point, is opened by 1 on both sides: 5 to 5
    // becomes 4 to 6.
    if (mMin.x == mMax.x)
        mMin.x -= 1, mMax.x += 1;
    if (mMin.y == mMax.y)
        mMin.y -= 1, mMax.y += 1;
    mMarkSides = 0;
    mMarkSize = 0;
    PlotDom::P2 lo{PlotDom::kModelNaN, PlotDom::kModelNaN}, hi = lo;
    // Bits 1 and 2 stand for the low and high x side, 4 and 8 for the low and high y side. A bit
    // is set where the marks reach the edge of the box. This compares model values, so it has to
    // run before settle changes the bounds.
    if (automatic && markRange(this, lo.x, hi.x, lo.y, hi.y, mMarkSize))
        mMarkSides = (lo.x <= mMin.x ? 1 : 0) | (hi.x >= mMax.x ? 2 : 0) |
                     (lo.y <= mMin.y ? 4 : 0) | (hi.y >= mMax.y ? 8 : 0);
    // Brings the bounds into internal form. Logarithmic bounds become exponents; linear ones gain
    // a ten-thousandth of the span at each end, so 0 to 10 becomes -0.001 to 10.001.
    auto settle = [](double& lo, double& hi, bool log) {
        if (log) {
            lo = logBound(lo);
            hi = logBound(hi);
        } else {
            double const w = (hi - lo) * 1e-4;
            lo -= w;
            hi += w;
        }
    };
    settle(mMin.y, mMax.y, mYLog);
    settle(mMin.x, mMax.x, mXLog);
    // fitMarks starts from this copy at each call.
    mBaseMin = mMin;
    mBaseMax = mMax;
}

// Widens an automatic box so that marks on its edge fit inside the frame. It needs the pixel size,
// so preflight and draw each call it with their own rectangle. A zoomed or explicitly set box is
// left as it is.
void Plot2dCoordSystem::fitMarks(Tark::Canvas* c, long width, long height)
{
    if (!mMarkSides || mZoomed)
        return;
    // A mark and, beside it, the frame line with its ticks and a pixel
    // between.
    long const rho =
        DrawTools::Unit2Pixel(c, mMarkSize / 2) +
        (mCS ? DrawTools::Unit2Pixel(c, mCS->getAxesLineWidth() + mCS->getTicksLength()) : 0) + 2;
    auto fit = [&](double& lo, double& hi, double baseLo, double baseHi, unsigned low,
                   unsigned high, long extent) {
        // Starting from the base bounds keeps the padding from adding up over repeated calls.
        lo = baseLo, hi = baseHi;
        int const sides = ((mMarkSides & low) ? 1 : 0) + ((mMarkSides & high) ? 1 : 0);
        long const room = extent - sides * rho;
        // With less room than one margin the padding would swamp the graph, so the base bounds
        // stay.
        if (sides == 0 || room < rho)
            return;
        // The margin is converted with the scale that holds after padding. For a span of 10, an
        // extent of 220 pixels and 10 pixels on both sides, room is 200 and pad 0.5; the new span
        // of 11 has 20 pixels per unit, so 0.5 is exactly 10 pixels.
        double const pad = double(rho) * (baseHi - baseLo) / double(room);
        if (mMarkSides & low)
            lo -= pad;
        if (mMarkSides & high)
            hi += pad;
    };
    fit(mMin.x, mMax.x, mBaseMin.x, mBaseMax.x, 1, 2, width);
    fit(mMin.y, mMax.y, mBaseMin.y, mBaseMax.y, 4, 8, height);
}

// Sets the two flags rather than asking for them; bounds already stored are not converted.
void Plot2dCoordSystem::isLog(bool x, bool y)
{
    mXLog = x;
    mYLog = y;
}

void Plot2dCoordSystem::set_range(double xmin, double xmax, double ymin, double ymax)
{
    // Clearing the sides stops fitMarks from putting the base bounds back over the new ones.
    mMarkSides = 0;
    // Callers pass model values; the logarithmic axes hold logarithms.
    mMin = {mXLog ? logBound(xmin) : xmin, mYLog ? logBound(ymin) : ymin};
    mMax = {mXLog ? logBound(xmax) : xmax, mYLog ? logBound(ymax) : ymax};
}

// Differs from set_range by the flag, which makes preflight ignore how far the children reach
// beyond the frame.
void Plot2dCoordSystem::zoom_to(double xmin, double xmax, double ymin, double ymax)
{
    set_range(xmin, xmax, ymin, ymax);
    mZoomed = true;
}

// Takes corners in internal values, exponents on a logarithmic axis, unlike set_range. The corners
// may come in any order.
void Plot2dCoordSystem::set_box(PlotDom::P2 a, PlotDom::P2 b)
{
    mMarkSides = 0;
    mMin = {std::min(a.x, b.x), std::min(a.y, b.y)};
    mMax = {std::max(a.x, b.x), std::max(a.y, b.y)};
}

void Plot2dCoordSystem::setObjectRect(Tark::Rect r)
{
    mObjectRect = r;
}
Plot2dAxisBase* Plot2dCoordSystem::getAxis1()
{
    return mXAxis;
}
Plot2dAxisBase* Plot2dCoordSystem::getAxis2()
{
    return mYAxis;
}

// ---------------------------------------------------------------- mapping

void Plot2dCoordSystem::calc_scaling_factors(Tark::Rect r)
{
    // The scale divides by the span, so a zero span is opened slightly first.
    if (mMax.x - mMin.x == 0)
        mMin.x -= 1e-6, mMax.x += 1e-6;
    if (mMax.y - mMin.y == 0)
        mMin.y -= 1e-6, mMax.y += 1e-6;
    mFrame = r;
    // For a frame 100 wide and x from 2 to 12, mSx is 10 and mTx 20, so x = 7 lands 70 - 20 = 50
    // pixels from the left. mSy is negative because pixels grow downward: for height 100 and y
    // from 0 to 10, y = 0 lands at 100 and y = 10 at 0.
    mSx = double(r.width()) / (mMax.x - mMin.x);
    mTx = mMin.x * mSx;
    mSy = -double(r.height()) / (mMax.y - mMin.y);
    mTy = double(r.height()) - mMin.y * mSy;
    double const inf = std::numeric_limits<double>::infinity();
    // Uses the factors just set, so it cannot move up. The limits are the internal values at the
    // device edges; for y the larger pixel gives the lower limit.
    PlotDom::P2 const a = p2m(-long(kDevice), -long(kDevice)),
                      b = p2m(long(kDevice), long(kDevice));
    // An empty frame maps everything to one line: nothing is off the device.
    mDevXLo = mSx != 0 ? a.x : -inf;
    mDevXHi = mSx != 0 ? b.x : inf;
    mDevYLo = mSy != 0 ? b.y : -inf;
    mDevYHi = mSy != 0 ? a.y : inf;
}

// Maps a model point to a pixel. Unless raw is set, the transforms are applied first, from the
// last in the list to the first; raw suits points that belong to the frame itself, such as the
// bounds.
Tark::Point Plot2dCoordSystem::m2p(double x, double y, bool raw)
{
    if (!raw)
        for (auto it = mTransformList.rbegin(); it != mTransformList.rend(); ++it)
            (*it)->apply(x, y);
    long X, Y;
    if (mXLog) {
        // Zero and negative values have no logarithm and go off the left side; for y they go below
        // the frame.
        X = x > 0 ? truncated(mFrame.left + std::log10(x) * mSx - mTx) : mFrame.left - kOffDevice;
    } else {
        // Clamping before scaling keeps far points within the device range.
        x = std::min(std::max(x, mDevXLo), mDevXHi);
        X = truncated(mFrame.left + x * mSx - mTx);
    }
    if (mYLog) {
        Y = y > 0 ? truncated(mFrame.top + std::log10(y) * mSy + mTy) : mFrame.bottom + kOffDevice;
    } else {
        y = std::min(std::max(y, mDevYLo), mDevYHi);
        Y = truncated(mFrame.top + y * mSy + mTy);
    }
    return Tark::Point(X, Y);
}

// Appends the values that the raw form of m2p depends on, plus the box, so equal keys mean equal
// raw mapping. The transforms are not part of it.
void Plot2dCoordSystem::mappingKey(std::vector<double>& out) const
{
    out.insert(out.end(), {double(mFrame.top), double(mFrame.left), double(mFrame.bottom),
                           double(mFrame.right), mSx, mSy, mTx, mTy, mDevXLo, mDevXHi, mDevYLo,
                           mDevYHi, mMin.x, mMin.y, mMax.x, mMax.y, double(mXLog), double(mYLog)});
}

// Undoes the scaling of m2p but returns internal values, so a logarithmic axis yields an exponent.
// The form with an out parameter converts to model values.
PlotDom::P2 Plot2dCoordSystem::p2m(long px, long py)
{
    return PlotDom::P2{(px - mFrame.left + mTx) / mSx, (py - mFrame.top - mTy) / mSy};
}

PlotDom::P2 Plot2dCoordSystem::p2m(Tark::Point const& p)
{
    return p2m(long(p.x), long(p.y));
}

bool Plot2dCoordSystem::p2m(Tark::Point const& p, PlotDom::P2& out)
{
    // Pixels on the border count as inside; for others out is left untouched.
    if (p.x < mFrame.left || p.x > mFrame.right || p.y < mFrame.top || p.y > mFrame.bottom)
        return false;
    out = p2m(p);
    if (mXLog)
        out.x = std::pow(10.0, out.x);
    if (mYLog)
        out.y = std::pow(10.0, out.y);
    return true;
}

// The pointers receive model values while the result is the internal span. A logarithmic axis from
// 1 to 1000 sets 1 and 1000 and returns 3.
double Plot2dCoordSystem::getXRange(double* lo, double* hi)
{
    if (lo)
        *lo = mXLog ? std::pow(10.0, mMin.x) : mMin.x;
    if (hi)
        *hi = mXLog ? std::pow(10.0, mMax.x) : mMax.x;
    return mMax.x - mMin.x;
}

double Plot2dCoordSystem::getYRange(double* lo, double* hi)
{
    if (lo)
        *lo = mYLog ? std::pow(10.0, mMin.y) : mMin.y;
    if (hi)
        *hi = mYLog ? std::pow(10.0, mMax.y) : mMax.y;
    return mMax.y - mMin.y;
}

bool Plot2dCoordSystem::isInXRange(double x)
{
    double lo, hi;
    getXRange(&lo, &hi);
    return inRange(x, lo, hi);
}

bool Plot2dCoordSystem::isInYRange(double y)
{
    double lo, hi;
    getYRange(&lo, &hi);
    return inRange(y, lo, hi);
}

Tark::Rect Plot2dCoordSystem::getViewingRect()
{
    double x0, x1, y0, y1;
    getXRange(&x0, &x1);
    getYRange(&y0, &y1);
    // One pixel is added at the right and bottom; get_dimensions gives the rectangle without it.
    return Tark::Rect(m2p(x0, y1, true), m2p(x1, y0, true) + Tark::Point(1, 1));
}

bool Plot2dCoordSystem::get_dimensions(Tark::Rect& r, double* xmin, double* xmax, double* ymin,
                                       double* ymax)
{
    // A default frame means that no layout has run yet, so there is no mapping to report.
    if (mFrame == Tark::Rect())
        return false;
    double x0, x1, y0, y1;
    if (mXAxis)
        mXAxis->getRange(&x0, &x1);
    else
        getXRange(&x0, &x1);
    if (mYAxis)
        mYAxis->getRange(&y0, &y1);
    else
        getYRange(&y0, &y1);
    r = Tark::Rect(m2p(x0, y1, true), m2p(x1, y0, true));
    if (xmin)
        *xmin = x0;
    if (xmax)
        *xmax = x1;
    if (ymin)
        *ymin = y0;
    if (ymax)
        *ymax = y1;
    return true;
}

PlotDom::P2 Plot2dCoordSystem::getMiddleOfViewingBox()
{
    return PlotDom::P2{(mMin.x + mMax.x) / 2, (mMin.y + mMax.y) / 2};
}

// The limits are internal values, as set by calc_scaling_factors. The distance from the box centre
// is written only for a point that is out.
bool Plot2dCoordSystem::isOutOfDeviceRange(PlotDom::P2 p, double* distance)
{
    bool const out = p.x < mDevXLo || p.x > mDevXHi || p.y < mDevYLo || p.y > mDevYHi;
    if (out && distance) {
        PlotDom::P2 const m = getMiddleOfViewingBox();
        *distance = std::hypot(p.x - m.x, p.y - m.y);
    }
    return out;
}

// ---------------------------------------------------------------- layout

void Plot2dCoordSystem::workOutOrigins()
{
    using namespace PlotDom;
    if (!mCS)
        return;
    Mut::Token const axes = mCS->getAxes();
    // Works in model values, hence the powers of ten. Automatic keeps the document's origin but
    // clamps it into the box: origin 0 with a range of 5 to 10 gives 5. Other kinds of axes leave
    // the previous origin in place.
    auto origin = [&](double& o, double doc, double lo, double hi, bool log) {
        if (log)
            lo = std::pow(10.0, lo), hi = std::pow(10.0, hi);
        if (axes == tok_Boxed || axes == tok_Frame)
            o = lo;
        else if (axes == tok_Origin)
            o = doc;
        else if (axes == tok_Automatic)
            o = doc < lo ? lo : doc > hi ? hi : doc;
    };
    origin(mXOrigin, mDocOriginX, mMin.x, mMax.x, mXLog);
    origin(mYOrigin, mDocOriginY, mMin.y, mMax.y, mYLog);
}

void Plot2dCoordSystem::calcTicks(Tark::Canvas* c)
{
    if (!mCS)
        return;
    using namespace PlotDom;
    Tark::Extent const dpi = c->dpi();
    // The axis lengths in millimetres, from the internal mapping so that
    // logarithmic axes measure alike.
    double const lx = std::fabs((mMax.x - mMin.x) * mSx) / dpi.width * 25.4;
    // Pixels over dots per inch times 25.4 gives millimetres: 300 pixels at 96 dpi are about 79.4
    // mm.
    double const ly = std::fabs((mMax.y - mMin.y) * mSy) / dpi.height * 25.4;
    auto axis = [&](bool given, Mut::Token number, bool log, double lo, double hi, double len,
                    double label, long between, double& first, double& step) {
        // A distance given in the document keeps its step and anchor; otherwise both are computed
        // afresh from the current box.
        if (!given) {
            if (number == tok_None) {
                step = 0;
                return;
            }
            first = lo;
            double last = hi;
            if (log)
                SharedTools::calcBaseTicks(first, last, step, false);
            else
                SharedTools::calcTicks(first, last, step, number, len, label, true, between);
        }
        if (step == 0)
            return;
        // Limits the number of intervals so that a tiny step cannot produce a flood of ticks;
        // without a usable start the step is 0.
        if (SharedTools::latticeStart(first, lo, hi, first, step))
            limitIntervals(step, hi - lo);
        else
            step = 0;
    };
    axis(mXDistance, mCS->getXTicksNumber(), mXLog, mMin.x, mMax.x, lx,
         mXAxis ? mXAxis->max_tick_size(c) : 0, mCS->getXTicksBetween(), mXFirst, mXStep);
    axis(mYDistance, mCS->getYTicksNumber(), mYLog, mMin.y, mMax.y, ly,
         mYAxis ? mYAxis->max_tick_size(c) : 0, mCS->getYTicksBetween(), mYFirst, mYStep);
}

// Returns by how much the contents exceed r at the top, left, bottom and right, none below zero.
// Without axes, before ParseChilds has run, the result is an empty rectangle.
Tark::Rect Plot2dCoordSystem::preflight(Tark::View*, Tark::Canvas* c, Tark::Rect r, bool)
{
    if (!mXAxis || !mYAxis)
        return Tark::Rect();
    fitMarks(c, r.width(), r.height());
    workOutOrigins();
    calc_scaling_factors(r);
    mXAxis->reset();
    mYAxis->reset();
    calcTicks(c);
    mFrame = r;

    Tark::Rect e = r;
    // A zoom shows a part, as an explicit box does: what lies outside is cut.
    if (mCS && mCS->getAutoViewingBox() && !mZoomed)
        calc_smallest_enclosing(c, e);
    else {
        // The children are measured into a copy, so their extent does not enlarge the result.
        Tark::Rect copy = r;
        calc_smallest_enclosing(c, copy);
    }
    double x0 = mMin.x, x1 = mMax.x, y0 = mMin.y, y1 = mMax.y;
    // draw does not hand over the tick nodes itself, so it relies on this step.
    mXAxis->setTickAtNode(mXTicksAt);
    mXAxis->setup(x0, x1, mYOrigin);
    mXAxis->setTickDelta(mXStep, mXFirst);
    mXAxis->reset();
    mYAxis->setTickAtNode(mYTicksAt);
    mYAxis->setup(y0, y1, mXOrigin);
    mYAxis->setTickDelta(mYStep, mYFirst);
    mYAxis->reset();

    Tark::Rect a = r;
    calcAxesExtension(c, a);
    e.merge(r);
    e.merge(a);
    layoutTitles(c, r, e);
    // With r.top at 50 and contents starting at 38, the top overhang is 12.
    return Tark::Rect(std::max(0L, long(r.top) - e.top), std::max(0L, long(r.left) - e.left),
                      std::max(0L, long(e.bottom) - r.bottom),
                      std::max(0L, long(e.right) - r.right));
}

// Stacks the titles that go above the frame. The first pass measures them and sums their heights,
// the second places them, since each baseline depends on the total height.
void Plot2dCoordSystem::layoutTitles(Tark::Canvas* c, Tark::Rect r, Tark::Rect& e)
{
    mTitleRows.clear();
    mTitleBand = 0;
    // Taken before any title is merged into e, so the titles end up above whatever already sticks
    // out there.
    mAboveFrame = std::max(0L, long(r.top) - e.top);
    mTitleGap = DrawTools::Unit2Pixel(c, 1);
    Tark::Font const saved = c->font();
    std::vector<Mut::Token> aligns;
    // A stack filled in reverse, so objects come off in document order; panes that are not objects
    // are replaced by their children.
    std::vector<Plot2dMultiPane*> open(childs.rbegin(), childs.rend());
    while (!open.empty()) {
        Plot2dMultiPane* p = open.back();
        open.pop_back();
        auto* o = dynamic_cast<Plot2dObject*>(p);
        if (!o) {
            open.insert(open.end(), p->childs.rbegin(), p->childs.rend());
            continue;
        }
        char const* text = nullptr;
        Mut::Token hAlign, justify;
        if (!o->titleAbove() || !o->titleSetup(c, text, hAlign, justify))
            continue;
        Tark::Rect const box = DrawTools::DrawMLText(c, text, Tark::Point(0, 0), hAlign,
                                                     PlotDom::tok_Baseline, justify, 0, true);
        mTitleRows.push_back({o, box});
        aligns.push_back(hAlign);
        mTitleBand += box.height();
    }
    c->font(saved, Tark::Gauge::local8bit, 0);
    for (std::size_t i = 0; i < mTitleRows.size(); ++i) {
        long y = 0;
        titleBaseline(mTitleRows[i].object, y);
        Tark::Rect row = mTitleRows[i].box;
        row += Tark::Point(titleX(aligns[i]), y);
        e.merge(row);
    }
}

// Rows run downward from the top of the band, and subtracting box.top turns a row's top into its
// baseline. With the frame at 100, 10 above it, a gap of 3 and one row 20 high whose box starts at
// -15, top is 67 and y is 82. An object without a row gets false and y is untouched.
bool Plot2dCoordSystem::titleBaseline(Plot2dPane* object, long& y) const
{
    long top = long(mFrame.top) - mAboveFrame - mTitleGap - mTitleBand;
    for (TitleRow const& row : mTitleRows) {
        if (row.object == object) {
            y = top - row.box.top;
            return true;
        }
        top += row.box.height();
    }
    return false;
}

long Plot2dCoordSystem::titleX(Mut::Token align) const
{
    if (align == PlotDom::tok_Left)
        return mFrame.left;
    if (align == PlotDom::tok_Right)
        return mFrame.right;
    return (long(mFrame.left) + mFrame.right) / 2;
}

// Measures through drawAxes, the same path as painting, so both agree on the extent. Silent mode
// is switched off again because the same axis objects paint later.
void Plot2dCoordSystem::calcAxesExtension(Tark::Canvas* c, Tark::Rect& a)
{
    if (!mCS || mCS->getAxes() == PlotDom::tok_None)
        return;
    mXAxis->drawSilent(true);
    mYAxis->drawSilent(true);
    drawAxes(c, a);
    mXAxis->drawSilent(false);
    mYAxis->drawSilent(false);
}

// The rectangle parameter is ignored; setObjectRect has to supply the area first.
void Plot2dCoordSystem::draw(Tark::View* v, Tark::Canvas* c, Tark::Rect, bool printing)
{
    if (!mXAxis || !mYAxis)
        return;
    Tark::Rect f = mObjectRect;
    fitMarks(c, f.width(), f.height());
    workOutOrigins();
    calc_scaling_factors(f);
    if (mCS && mCS->getConstrainedScaling()) {
        // Read after calc_scaling_factors, which has opened a zero span, so the divisions below
        // have a nonzero divisor.
        double const dx = mMax.x - mMin.x, dy = mMax.y - mMin.y;
        long const W = f.width(), H = f.height();
        long w = W, h = H;
        // One unit gets the same length on both axes, within the available area. For dx = 10, dy =
        // 20 and 400 by 400 pixels, w becomes 200 and the frame is centred with 100 pixels on each
        // side. If the computed side does not fit, the other one is reduced instead.
        if (dy >= dx) {
            w = truncated(H * dx / dy);
            if (w >= W)
                w = W, h = truncated(W * dy / dx);
        } else {
            h = truncated(W * dy / dx);
            if (h >= H)
                h = H, w = truncated(H * dx / dy);
        }
        if (w < W) {
            f.left = int32_t(f.left + (W - w) / 2);
            f.right = int32_t(f.left + w);
        } else if (h < H) {
            f.top = int32_t(f.top + (H - h) / 2);
            f.bottom = int32_t(f.top + h);
        }
        // The frame has shrunk, so the factors must be renewed before ticks are computed from
        // them.
        calc_scaling_factors(f);
    }
    calcTicks(c);
    double x0 = mMin.x, x1 = mMax.x, y0 = mMin.y, y1 = mMax.y;
    // Each axis is given the origin on the other one, which is where it crosses.
    mXAxis->setup(x0, x1, mYOrigin);
    mYAxis->setup(y0, y1, mXOrigin);
    mYAxis->setTickDelta(mYStep, mYFirst);
    mXAxis->setTickDelta(mXStep, mXFirst);

    mYAxis->reset();
    mYAxis->drawSilent(true);
    // A local copy takes the growth of this silent pass, so mFrame keeps its size for the graphs.
    Tark::Rect measure = mFrame;
    mYAxis->drawTicks(c, measure);
    mYAxis->drawSilent(false);

    // The selection frame goes under the axes, their labels and the
    // graphs, which it would hide.
    postDrawSelf(c);
    bool const gridFront = mCS && mCS->getGridInFront();
    bool const axesFront = mCS && mCS->getAxesInFront();
    auto grids = [&] {
        if (!mCS)
            return;
        mXAxis->drawGrid(c, mCS->getXGridVisible(), mCS->getXSubgridVisible());
        mYAxis->drawGrid(c, mCS->getYGridVisible(), mCS->getYSubgridVisible());
    };
    if (!gridFront)
        grids();
    if (!axesFront)
        drawSelf(c);
    // The children get the frame after constrained scaling, not the rectangle passed to draw.
    for (Plot2dMultiPane* child : childs)
        child->draw(v, c, mFrame, printing);
    if (gridFront)
        grids();
    if (axesFront)
        drawSelf(c);
}

void Plot2dCoordSystem::drawSelf(Tark::Canvas* c)
{
    if (!mCS || mCS->getAxes() == PlotDom::tok_None)
        return;
    // Pen, font and text angle are saved here and put back at the end, because the children share
    // the canvas.
    Tark::Pen const pen = c->pen();
    Tark::Font const font = c->font();
    long const angle = c->text_angle();
    PlotDom::RGBA const lc = mCS->getAxesLineColor();
    c->pen(Tark::Pen(DrawTools::Unit2Pixel(c, mCS->getAxesLineWidth()),
                     Tark::Color(uint8_t(lc.red()), uint8_t(lc.green()), uint8_t(lc.blue()))),
           true);
    PlotDom::FontStyle const f = mCS->getTicksLabelFont();
    c->text_color(
        Tark::Color(uint8_t(f.colour.red()), uint8_t(f.colour.green()), uint8_t(f.colour.blue())));
    c->font(Tark::Font(f.family.text(), long(f.size) * 20, f.bold, f.italic),
            Tark::Gauge::local8bit, 0);
    Tark::Rect a = mFrame;
    drawAxes(c, a);
    c->font(font, Tark::Gauge::local8bit, angle);
    c->pen(pen, true);
}

void Plot2dCoordSystem::drawAxes(Tark::Canvas* c, Tark::Rect& a)
{
    if (!mCS || mCS->getAxes() == PlotDom::tok_None)
        return;
    // An axis is shown only if its crossing point on the other axis lies inside the box.
    bool const x = mCS->getXAxisVisible() && isInYRange(mYOrigin);
    bool const y = mCS->getYAxisVisible() && isInXRange(mXOrigin);
    Tark::Rect const in = a;
    // Each part starts from the original rectangle, and its result is merged into a, so one part's
    // growth does not shift the next.
    auto run = [&](Plot2dAxisBase* axis, void (Plot2dAxisBase::*part)(Tark::Canvas*, Tark::Rect&)) {
        Tark::Rect r = in;
        (axis->*part)(c, r);
        a.merge(r);
    };
    if (x)
        run(mXAxis, &Plot2dAxisBase::drawLine);
    if (y)
        run(mYAxis, &Plot2dAxisBase::drawLine);
    if (x)
        run(mXAxis, &Plot2dAxisBase::drawTicks);
    if (y)
        run(mYAxis, &Plot2dAxisBase::drawTicks);
    // Titles come last because they switch the canvas to their own font, which lines and ticks
    // must not see.
    Tark::Font const font = c->font();
    PlotDom::FontStyle const f = mCS->getAxesTitleFont();
    c->font(Tark::Font(f.family.text(), long(f.size) * 20, f.bold, f.italic),
            Tark::Gauge::local8bit, 0);
    c->text_color(
        Tark::Color(uint8_t(f.colour.red()), uint8_t(f.colour.green()), uint8_t(f.colour.blue())));
    if (x)
        run(mXAxis, &Plot2dAxisBase::drawTitle);
    if (y)
        run(mYAxis, &Plot2dAxisBase::drawTitle);
    c->font(font, Tark::Gauge::local8bit, 0);
    c->text_color(Tark::Color::black);
}

// ---------------------------------------------------------------- view operations

void Plot2dCoordSystem::handleMove(Tark::Point from, Tark::Point to)
{
    // Both points are converted before the box changes. The box moves against the drag: from x = 3
    // to x = 5 a box of 0 to 10 becomes -2 to 8. On logarithmic axes the shift is in exponents.
    PlotDom::P2 const a = p2m(from), b = p2m(to);
    mMin.x -= b.x - a.x;
    mMax.x -= b.x - a.x;
    mMin.y -= b.y - a.y;
    mMax.y -= b.y - a.y;
}

// Writes the box into the document as four explicit bounds within one undo task. The optional
// corners replace the current bounds first and are internal values. Without a document, an element
// or any child node nothing happens.
void Plot2dCoordSystem::store_viewingbox(PlotDom::PlotDocument* doc, PlotDom::P2* topLeft,
                                         PlotDom::P2* bottomRight)
{
    using namespace PlotDom;
    if (!doc || !mNode || !mNode->firstChild() || !mElement)
        return;
    if (topLeft)
        mMin.x = topLeft->x, mMax.y = topLeft->y;
    if (bottomRight)
        mMax.x = bottomRight->x, mMin.y = bottomRight->y;
    // The document holds model values, also on logarithmic axes.
    double const values[4] = {
        mXLog ? std::pow(10.0, mMin.x) : mMin.x, mXLog ? std::pow(10.0, mMax.x) : mMax.x,
        mYLog ? std::pow(10.0, mMin.y) : mMin.y, mYLog ? std::pow(10.0, mMax.y) : mMax.y};
    Mut::Token const names[4] = {tok_ViewingBoxXMin, tok_ViewingBoxXMax, tok_ViewingBoxYMin,
                                 tok_ViewingBoxYMax};

    // The view rebuilds its panes, this one included, once all is written:
    // keep what the changes need and touch no field afterwards.
    Mut::Ref<MDom::Node> node(mNode);
    MDom::Element* element = mElement;
    PlotView::batch(getPlotView(), [&] {
        doc->newUndoTask();
        for (MDom::Node* n = node->firstChild(); n;) {
            // Fetched before the removal, which unlinks n from its siblings.
            MDom::Node* next = n->nextSibling();
            // Old bounds go first, so that each name occurs once afterwards.
            if (std::find(std::begin(names), std::end(names), n->nodeName()) != std::end(names))
                node->removeChild(n);
            n = next;
        }
        for (int i = 0; i < 4; ++i) {
            Mut::Ref<MDom::Element> e(doc->createElement(names[i]));
            e->setAttribute(tok_Val, Mut::DoubleVariant(values[i]));
            node->appendChild(e.get());
            char text[32];
            // The attribute carries the full double, while the text is shortened to ten
            // significant digits: a third reads 0.3333333333.
            std::snprintf(text, sizeof text, "%0.10g", values[i]);
            e->appendChild(doc->createTextNode(text));
        }
        // Turns the automatic box off, so preflight treats the stored bounds as an explicit box.
        element->setAttribute(tok_AutoViewingBox, Mut::LongVariant(0));
        if (MDom::Element* root = doc->documentElement())
            root->setAttribute(tok_Consistent, Mut::BoolVariant(false));
        return true;
    });
}

}  // namespace Graph2d
