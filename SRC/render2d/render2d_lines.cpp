/*
 * Draws straight lines, elliptical arcs, arrows and vertical asymptotes, and registers their panes
 * by element token. The panes read model coordinates from their element, map them to canvas points
 * with m2p and draw with a pen built from the element's style. Lines and arcs also clip to the
 * frame, widened to allow for the pen width, and can report the area they cover. A selected line
 * or arrow is first drawn with the selection pen, so that its normal drawing comes on top.
 * Elements with non-finite coordinates are not drawn.
 */
#include "render2d/render2d_lines.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_style.h"
#include "plot/plot_arc2d.h"
#include "plot/plot_arrow2d.h"
#include "plot/plot_line2d.h"
#include "plot/plot_tokens.h"
#include "plot/plot_vertical_asymptote.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Graph2d {

namespace {

// Pulling ends in and pushing them out stops after this many rounds.
int const kMaxMoves = 64;

bool finite(PlotDom::P2 const& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// A point without finite coordinates is never in range.
bool outside(Plot2dCoordSystem* cs, PlotDom::P2 const& p)
{
    return !finite(p) || cs->isOutOfDeviceRange(p, nullptr);
}

// The edges count as inside.
bool inside(Tark::Rect const& r, Tark::Point p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// The full turn the element stores as its default end angle.
double const kFullTurn = 6.2831853;
// The angle step of the arc's extent marks.
double const kMarkStep = 0.06283185307179587;

}  // namespace

// Adds the makers to the caller's table; an entry already there for one of these tokens is
// replaced.
void addLinePanes(std::map<Mut::Token, Plot2dImg::PrimitiveMaker>& table)
{
    table[PlotDom::tok_Line2d] = Plot2dImg::make<Plot2dLine>;
    table[PlotDom::tok_VerticalAsymptote] = Plot2dImg::make<Plot2dVerticalAsymptote>;
    table[PlotDom::tok_Arc2d] = Plot2dImg::make<Plot2dArc>;
    table[PlotDom::tok_Arrow2d] = Plot2dImg::make<Plot2dArrow>;
}

// ---------------------------------------------------------------- line

void Plot2dLine::movePoint(PlotDom::P2& p, PlotDom::P2 q, double f)
{
    // Scales the distance of p from the fixed point q by f. With q = 2 and p = 10, f = 0.75 pulls
    // p in to 8 and f = 2 pushes it out to 18.
    p.x = q.x + f * (p.x - q.x);
    p.y = q.y + f * (p.y - q.y);
}

// Merges a square of the line width around each end that lies within r, so that a stroke ending at
// the border is not cut in half: with the right edge at 200, an end at 199 and w = 3, the edge
// moves to 202. If either end is out of device range, r stays as it is.
void Plot2dLine::calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r)
{
    // Stored before the early return, because drawSelf takes its clip rectangle from mFrame even
    // when nothing is merged.
    mFrame = r;
    auto* e = dynamic_cast<PlotDom::Line2d*>(mElement);
    auto* cs = dynamic_cast<Plot2dCoordSystem*>(getUpperPaneOfType(2));
    if (!e || !cs || outside(cs, e->from) || outside(cs, e->to))
        return;
    long const w = DrawTools::Unit2Pixel(canvas, e->lineWidth);
    for (PlotDom::P2 const& q : {e->from, e->to}) {
        Tark::Point const p = m2p(q.x, q.y, false);
        if (inside(r, p))
            r.merge(Tark::Rect(p.y - w, p.x - w, p.y + w, p.x + w));
    }
}

void Plot2dLine::preDrawSelf(Tark::Canvas* canvas)
{
    if (!mSelected)
        return;
    Tark::Pen const saved = canvas->pen();
    canvas->pen(SelectionPen(), true);
    // drawSelf picks its pen by this flag, so the highlight follows exactly the geometry of the
    // line. It must be cleared again, or the normal drawing would use the selection pen too.
    mHighlight = true;
    drawSelf(canvas);
    mHighlight = false;
    canvas->pen(saved, true);
}

void Plot2dLine::drawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::Line2d*>(mElement);
    auto* cs = dynamic_cast<Plot2dCoordSystem*>(getUpperPaneOfType(2));
    if (!e || !cs)
        return;
    PlotDom::P2 a = e->from, b = e->to;
    if (!finite(a) || !finite(b))
        return;
    Tark::Pen const saved = canvas->pen();
    // A copy is widened, so mFrame keeps its value and repeated drawing does not let the clip area
    // grow.
    Tark::Rect r = mFrame;
    calc_smallest_enclosing(canvas, r);
    StClipRect clip(canvas);
    clip.Adopt(r, true);
    long const w = DrawTools::Unit2Pixel(canvas, e->lineWidth);
    canvas->pen(
        mHighlight ? SelectionPen() : Tark::Pen(w, colorOf(e->lineColor), penStyle(e->lineStyle)),
        true);

    // Every exit from here on goes through this, so the canvas gets its pen back.
    auto done = [&] { canvas->pen(saved, true); };
    // Coinciding ends give no direction to extend in, and movePoint could never separate them, so
    // they are drawn as a dot.
    if (a.x == b.x && a.y == b.y) {
        Tark::Point p = m2p(a.x, a.y, false);
        DrawTools::DrawPoint(canvas, p, PlotDom::tok_FilledCircles, 2 * w);
        return done();
    }
    if (outside(cs, a) && outside(cs, b)) {
        // With both ends out of range, the midpoint is the only point tried for a visible part; if
        // it is out of range too, nothing is drawn.
        PlotDom::P2 const m{(a.x + b.x) / 2, (a.y + b.y) / 2};
        if (outside(cs, m))
            return done();
        // Each round keeps three quarters of the distance to m. With m = 0, a = 1000 and a limit
        // of 500, a goes through 750 and 562.5 to about 422 and stops after three rounds.
        for (int n = 0; n < kMaxMoves && outside(cs, a); ++n)
            movePoint(a, m, 0.75);
        for (int n = 0; n < kMaxMoves && outside(cs, b); ++n)
            movePoint(b, m, 0.75);
    } else {
        // At most one end is out of range here, so only one of the two loops moves anything, and
        // it pulls towards the end that is in range.
        for (int n = 0; n < kMaxMoves && outside(cs, a); ++n)
            movePoint(a, b, 0.75);
        for (int n = 0; n < kMaxMoves && outside(cs, b); ++n)
            movePoint(b, a, 0.75);
    }
    PlotDom::P2 from = a, to = b;
    if (e->extension != PlotDom::tok_Finite) {
        // Doubles the distance from a until the point leaves the viewing range: with a = 0, b = 3
        // and a limit of 20, it goes 6, 12, 24. The clip rectangle hides the overshoot. A
        // semi-infinite line is extended beyond its second end only.
        for (int n = 0; n < kMaxMoves && finite(to) && cs->isInXRange(to.x) && cs->isInYRange(to.y);
             ++n)
            movePoint(to, a, 2);
        if (e->extension != PlotDom::tok_SemiInfinite)
            for (int n = 0;
                 n < kMaxMoves && finite(from) && cs->isInXRange(from.x) && cs->isInYRange(from.y);
                 ++n)
                movePoint(from, b, 2);
    }
    // Doubling can overflow to infinity, and such a point has no place on the canvas.
    if (finite(from) && finite(to))
        canvas->line(m2p(from.x, from.y, false), m2p(to.x, to.y, false));
    done();
}

// ---------------------------------------------------------------- arc

namespace {

// The arc of element when it is one whose numbers are all finite.
PlotDom::Arc2d* finiteArc(MDom::Element* element)
{
    auto* e = dynamic_cast<PlotDom::Arc2d*>(element);
    if (!e)
        return nullptr;
    for (double v :
         {e->semiAxisX, e->semiAxisY, e->center.x, e->center.y, e->startAngle, e->endAngle})
        if (!std::isfinite(v))
            return nullptr;
    return e;
}

}  // namespace

void Plot2dArc::drawSelf(Tark::Canvas* canvas)
{
    auto* e = finiteArc(mElement);
    if (!e)
        return;
    double const a = e->semiAxisX, b = e->semiAxisY, cx = e->center.x, cy = e->center.y;
    double const s = e->startAngle, end = e->endAngle;
    long const w = std::max(0L, DrawTools::Unit2Pixel(canvas, e->lineWidth));
    Tark::Pen const saved = canvas->pen();
    StClipRect clip(canvas);
    // Widened by the line width on each side, so that strokes along the frame keep their full
    // thickness.
    clip.Adopt(Tark::Rect(long(mFrame.top) - w, long(mFrame.left) - w, long(mFrame.bottom) + w,
                          long(mFrame.right) + w),
               true);
    canvas->pen(Tark::Pen(w, colorOf(e->lineColor), penStyle(e->lineStyle)), true);
    auto at = [&](double t) { return m2p(cx + a * std::cos(t), cy + b * std::sin(t), false); };
    double const step = (end - s) / 100;
    // An exact comparison: a span of 6.28 still counts as a sector and gets its centre point and
    // radii.
    bool const full = end - s == kFullTurn;

    if (a == 0 && b == 0) {
        Tark::Brush const savedBrush = canvas->brush();
        canvas->brush(Tark::Brush(0, colorOf(e->lineColor)));
        Tark::Point p = m2p(cx, cy, false);
        DrawTools::DrawPoint(canvas, p, PlotDom::tok_FilledCircles, w / 2);
        canvas->brush(savedBrush);
    } else if (b == 0) {
        // With one semi-axis zero the ellipse collapses to its other axis, which is drawn whole,
        // whatever the angles and the linesVisible flag say.
        canvas->line(m2p(cx - a, cy, false), m2p(cx + a, cy, false));
    } else if (a == 0) {
        canvas->line(m2p(cx, cy - b, false), m2p(cx, cy + b, false));
    } else {
        // The fill comes before the outline, so that the outline stays visible on top of it.
        if (e->filled) {
            std::vector<Tark::Point> poly{at(s)};
            double t = s;
            for (int n = 0; n < 100; ++n) {
                t += step;
                poly.push_back(at(t));
                if (t > end)
                    break;
            }
            // The centre turns the polygon from a segment cut off by a chord into a sector.
            if (!full)
                poly.push_back(m2p(cx, cy, false));
            canvas->fill_polygon(poly.data(), unsigned(poly.size()),
                                 Tark::Brush(brushStyle(e->fillPattern), colorOf(e->fillColor)),
                                 true);
        }
        if (e->linesVisible) {
            Tark::Point const first = at(s);
            Tark::Point p0 = first;
            double t = s;
            for (int n = 0; n < 100; ++n) {
                t += step;
                Tark::Point const p = at(t);
                canvas->line(p0, p);
                p0 = p;
                if (t > end)
                    break;
            }
            // p0 now holds the last point drawn, so the two radii meet the ends of the outline.
            if (e->closed && !full) {
                Tark::Point const c = m2p(cx, cy, false);
                canvas->line(c, first);
                canvas->line(c, p0);
            }
        }
    }
    canvas->pen(saved, true);
}

// Answers the range of the whole ellipse, even for a partial arc: centre (2, 1) with semi-axes 3
// and 1 and no transformations gives x from -1 to 5 and y from 0 to 2. The transformations are
// applied to the centre from last to first. Without an arc element the arguments stay untouched.
void Plot2dArc::get_range(double& xmin, double& xmax, double& ymin, double& ymax)
{
    auto* e = dynamic_cast<PlotDom::Arc2d*>(mElement);
    if (!e)
        return;
    PlotDom::P2 c = e->center;
    auto& l = mTransformList;
    for (auto it = l.rbegin(); it != l.rend(); ++it)
        (*it)->apply(c);
    xmin = c.x - e->semiAxisX, xmax = c.x + e->semiAxisX;
    ymin = c.y - e->semiAxisY, ymax = c.y + e->semiAxisY;
}

void Plot2dArc::calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r)
{
    auto* e = finiteArc(mElement);
    if (!e)
        return;
    double const a = e->semiAxisX, b = e->semiAxisY, cx = e->center.x, cy = e->center.y;
    double const s = e->startAngle, end = e->endAngle;
    long const h = std::max(1L, DrawTools::Unit2Pixel(canvas, e->lineWidth)) / 2;
    // Points outside r are skipped, so parts of the arc beyond the frame do not enlarge it.
    auto mark = [&](double x, double y) {
        Tark::Point const p = m2p(x, y, false);
        if (inside(r, p))
            r.merge(Tark::Rect(p.y - h, p.x - h, p.y + h, p.x + h));
    };
    if (a == 0 && b == 0) {
        mark(cx, cy);
    } else if (b == 0) {
        mark(cx - a, cy), mark(cx + a, cy);
    } else if (a == 0) {
        mark(cx, cy - b), mark(cx, cy + b);
    } else {
        mark(cx + a * std::cos(s), cy + b * std::sin(s));
        // The marks have a fixed angle step, a hundredth of a turn, unlike the chords in drawSelf,
        // and end with the first one past the end angle. From 0 to 1 that is k = 16, at about
        // 1.005.
        for (int k = 1; k <= 100; ++k) {
            double const t = s + k * kMarkStep;
            mark(cx + a * std::cos(t), cy + b * std::sin(t));
            if (t > end)
                break;
        }
    }
}

// ---------------------------------------------------------------- arrow

ArrowTip::ArrowTip(Tark::Point p1, Tark::Point p2, long len, double angle, bool reduce)
{
    double const pi = M_PI;
    // The direction from p1 to p2. atan covers only half a turn, so pi is added when p2 lies to
    // the left; the vertical case is separate to avoid dividing by zero.
    double theta;
    if (p2.x == p1.x)
        theta = p1.y < p2.y ? pi / 2 : 3 * pi / 2;
    else
        theta = std::atan(double(long(p2.y) - p1.y) / double(long(p2.x) - p1.x)) +
                (p2.x < p1.x ? pi : 0);
    // A non-finite angle gives 0, which lays both barbs on the shaft. With reduce, an angle of 8
    // gives a half of 4, brought down to about 0.858.
    half = std::isfinite(angle) ? angle / 2 : 0;
    if (reduce)
        for (int n = 0; n < 64 && half > pi; ++n)
            half -= pi;
    double const l = double(len);
    // The barbs run back from p2, turned by half to either side. For p1 = (0, 100), p2 = (1000,
    // 100), length 100 and angle 1, they end at (912, 52) and (912, 147).
    w1 = Tark::Point(long(std::trunc(p2.x + l * std::cos(theta + half + pi))),
                     long(std::trunc(p2.y + l * std::sin(theta + half + pi))));
    w2 = Tark::Point(long(std::trunc(p2.x + l * std::cos(theta - half + pi))),
                     long(std::trunc(p2.y + l * std::sin(theta - half + pi))));
    m = Tark::Point(long(w1.x) + (long(w2.x) - w1.x) / 2, long(w1.y) + (long(w2.y) - w1.y) / 2);
    // Truncation can push the midpoint off a vertical or horizontal shaft and make it look bent:
    // in the example above m.y comes out as 99 and is set back to 100.
    if (p1.x == p2.x)
        m.x = p1.x;
    if (p1.y == p2.y)
        m.y = p1.y;
}

void Plot2dArrow::draw(Tark::View*, Tark::Canvas* canvas, Tark::Rect r, bool)
{
    mFrame = r;
    preDrawSelf(canvas);
    drawSelf(canvas);
}

void Plot2dArrow::preDrawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::Arrow2d*>(mElement);
    if (!mSelected || !e || !finite(e->from) || !finite(e->to))
        return;
    Tark::Point p1 = m2p(e->from.x, e->from.y, false);
    Tark::Point const p2 = m2p(e->to.x, e->to.y, false);
    Tark::Pen const saved = canvas->pen();
    // The pen has not been changed yet, so this branch restores only the brush.
    if (p1 == p2) {
        Tark::Brush const savedBrush = canvas->brush();
        canvas->brush(Tark::Brush(0, Tark::Color::black));
        DrawTools::DrawPoint(canvas, p1, PlotDom::tok_FilledCircles,
                             DrawTools::Unit2Pixel(canvas, e->lineWidth) / 2);
        canvas->brush(savedBrush);
        return;
    }
    ArrowTip const tip(p1, p2, DrawTools::Unit2Pixel(canvas, e->tipLength), e->tipAngle, false);
    canvas->pen(SelectionPen(), true);
    canvas->line(p1, e->tipStyle == PlotDom::tok_Open ? p2 : tip.m);
    canvas->line(p2, tip.w1);
    canvas->line(p2, tip.w2);
    if (e->tipStyle == PlotDom::tok_Closed)
        canvas->line(tip.w1, tip.w2);
    canvas->pen(saved, true);
}

void Plot2dArrow::drawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::Arrow2d*>(mElement);
    if (!e || !finite(e->from) || !finite(e->to))
        return;
    Tark::Point p1 = m2p(e->from.x, e->from.y, false);
    Tark::Point const p2 = m2p(e->to.x, e->to.y, false);
    Tark::Color const c = colorOf(e->lineColor);
    long const w = DrawTools::Unit2Pixel(canvas, e->lineWidth);
    Tark::Pen const saved = canvas->pen();
    canvas->pen(Tark::Pen(w, c, penStyle(e->lineStyle)), true);
    // Compared after mapping, so an arrow too short to cover a pixel also becomes a dot, and
    // ArrowTip never gets two equal points.
    if (p1 == p2) {
        Tark::Brush const savedBrush = canvas->brush();
        canvas->brush(Tark::Brush(0, c));
        DrawTools::DrawPoint(canvas, p1, PlotDom::tok_FilledCircles, w / 2);
        canvas->brush(savedBrush);
        canvas->pen(saved, true);
        return;
    }
    ArrowTip const tip(p1, p2, DrawTools::Unit2Pixel(canvas, e->tipLength), e->tipAngle, true);
    // The shaft normally stops at the base of a closed or filled tip. Beyond a half angle of pi /
    // 2 the barbs point forward and the base lies past p2, so the shaft ends at p2 instead.
    bool const toTip = e->tipStyle == PlotDom::tok_Open || tip.half > M_PI / 2;
    canvas->line(p1, toTip ? p2 : tip.m);
    // The tip is drawn solid whatever the line style, since dashes could break up its short edges.
    canvas->pen(Tark::Pen(w, c, Tark::Pen::solid), true);
    canvas->line(p2, tip.w1);
    canvas->line(p2, tip.w2);
    if (e->tipStyle == PlotDom::tok_Closed)
        canvas->line(tip.w1, tip.w2);
    if (e->tipStyle == PlotDom::tok_Filled) {
        Tark::Point const tri[3] = {tip.w1, p2, tip.w2};
        canvas->fill_polygon(tri, 3, Tark::Brush(0, c), true);
    }
    canvas->pen(saved, true);
}

// Covers the two end points only; the size of the tip does not count.
void Plot2dArrow::get_range(double& xmin, double& xmax, double& ymin, double& ymax)
{
    auto* e = dynamic_cast<PlotDom::Arrow2d*>(mElement);
    if (!e)
        return;
    xmin = std::min(e->from.x, e->to.x), xmax = std::max(e->from.x, e->to.x);
    ymin = std::min(e->from.y, e->to.y), ymax = std::max(e->from.y, e->to.y);
}

// ---------------------------------------------------------------- vertical asymptote

void Plot2dVerticalAsymptote::draw(Tark::View*, Tark::Canvas* canvas, Tark::Rect r, bool)
{
    auto* e = dynamic_cast<PlotDom::VerticalAsymptote*>(mElement);
    if (!e || !e->visible || !std::isfinite(e->position))
        return;
    // Only p.x is used. The height comes from the rectangle, so the line spans it from top to
    // bottom whatever y range is shown.
    Tark::Point const p = m2p(e->position, 0, false);
    Tark::Pen const pen(DrawTools::Unit2Pixel(canvas, e->width), colorOf(e->color),
                        penStyle(e->style));
    canvas->line(Tark::Point(p.x, r.top), Tark::Point(p.x, r.bottom), pen, true);
}

}  // namespace Graph2d
