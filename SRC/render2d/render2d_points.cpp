/*
 * Draws polylines, point lists and single points of a 2D plot, and answers their hit tests, data
 * ranges and layout rectangles. Each pane casts its element to the kind it expects, leaves out
 * points that are not finite and maps the rest to canvas units through m2p. Layout in
 * calc_smallest_enclosing sets mOutOfRange for polylines and point lists, and their drawSelf hands
 * it to the clip guard, so layout has to run before drawing. The transform stack in
 * Plot2dPane::mTransformList feeds the ranges, the culling of segments and the cache keys. Above
 * mergeAbove points, shortcuts avoid painting the same pixels again, and a one-colour solid
 * polyline can replay the strokes of its last drawing.
 */
#include "render2d/render2d_points.h"
#include "render2d/render2d_color.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_style.h"
#include "plot/plot_object.h"
#include "plot/plot_point.h"
#include "plot/plot_poly2d.h"
#include "plot/plot_pts2d.h"
#include "plot/plot_tokens.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Graph2d {

namespace {

// Pulling a far end point in stops after this many rounds.
int const kMaxMoves = 64;
// How close a click must come to a vertex, in twips, on both axes.
long const kHitTwips = 49;

// One NaN or infinite coordinate rules out the whole point; callers test this before m2p, as such
// a value has no place on the canvas.
bool finite(PlotDom::P2 const& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Null when no coordinate system encloses p; callers have to test for it.
Plot2dCoordSystem* csOf(Plot2dPane* p)
{
    return dynamic_cast<Plot2dCoordSystem*>(p->getUpperPaneOfType(2));
}

// The object's Visible; a primitive outside an object shows.
bool objectVisible(Plot2dPane* p)
{
    // A null at either cast, for no enclosing object or an element of another type, falls through
    // to visible.
    auto* o = dynamic_cast<Plot2dObject*>(p->getUpperPaneOfType(1));
    auto* e = o ? dynamic_cast<PlotDom::ObjectBase*>(o->getPlotdomObject()) : nullptr;
    return !e || e->getVisible();
}

// Through every stacked transform, innermost first.
PlotDom::P2 transformed(PlotDom::P2 p)
{
    // The list holds the innermost transform last, hence the reverse walk: with [outer, inner] the
    // result is outer(inner(p)).
    auto& l = Plot2dPane::mTransformList;
    for (auto it = l.rbegin(); it != l.rend(); ++it)
        (*it)->apply(p);
    return p;
}

bool inDevice(Plot2dCoordSystem* cs, PlotDom::P2 const& p)
{
    // The order matters: the range test runs only on finite points and a non-null cs. Without a
    // coordinate system no point counts as inside.
    return finite(p) && cs && !cs->isOutOfDeviceRange(p, nullptr);
}

bool inside(Tark::Rect const& r, Tark::Point p)
{
    // All four edges belong to the rectangle, so a caller that uses p as a grid index must exclude
    // right and bottom itself.
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

void mergeSquare(Tark::Rect& r, Tark::Point p, long h)
{
    // The rectangle takes top, left, bottom, right, so y comes before x. The square has its centre
    // at p and sides of 2h.
    r.merge(Tark::Rect(p.y - h, p.x - h, p.y + h, p.x + h));
}

bool hitsVertex(Plot2dPane* pane, std::vector<PlotDom::P2> const& pts, Tark::Point p)
{
    // Only vertices are tested, not the segments between them: a click halfway along a long line
    // misses. An offset of 49 on both axes hits, 50 on either one misses.
    for (PlotDom::P2 const& q : pts) {
        if (!finite(q))
            continue;
        Tark::Point const m = pane->m2p(q.x, q.y, false);
        if (std::labs(long(m.x) - p.x) <= kHitTwips && std::labs(long(m.y) - p.y) <= kHitTwips)
            return true;
    }
    return false;
}

void rangeOf(std::vector<PlotDom::P2> const& pts, double& xmin, double& xmax, double& ymin,
             double& ymax)
{
    if (pts.empty())
        return;
    // NaN means "no range yet" to widenRange, so the first usable coordinate sets both bounds. If
    // a coordinate is NaN in every point, its bounds stay NaN.
    xmin = xmax = ymin = ymax = std::nan("");
    for (auto const& q : pts) {
        PlotDom::P2 const p = transformed(q);
        widenRange(xmin, xmax, p.x);
        widenRange(ymin, ymax, p.y);
    }
}

// Equal bit for bit, so that a NaN equals itself.
bool sameBits(std::vector<double> const& a, std::vector<double> const& b)
{
    // Comparing the sizes first keeps memcmp within both arrays. 0.0 and -0.0 count as different,
    // which costs a rebuild but never gives a stale match.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

Tark::Rect grown(Tark::Rect r, long w)
{
    return Tark::Rect(long(r.top) - w, long(r.left) - w, long(r.bottom) + w, long(r.right) + w);
}

// Draws segments; with merging on, a run of vertical segments of one
// column, each starting where the last ended, as one stroke over the rows
// they cover.
class ColumnStrokes {
public:
    // The caller must finish with flush: there is no destructor to draw a stroke that is still
    // open.
    ColumnStrokes(Tark::Canvas* canvas, bool merge) : mCanvas(canvas), mMerge(merge) {}
    // Also keeps the ends of every stroke drawn without a pen of its own in
    // ends, until more than kMaxRecorded: then records nothing.
    ColumnStrokes(Tark::Canvas* canvas, bool merge, std::vector<Tark::Point>* ends)
        : mCanvas(canvas),
          mMerge(merge),
          mEnds(ends)
    {}
    ColumnStrokes(ColumnStrokes const&) = delete;
    ColumnStrokes& operator=(ColumnStrokes const&) = delete;

    // As the canvas's line, in pen (the canvas's own when null).
    void line(Tark::Point a, Tark::Point b, Tark::Pen const* pen, bool resetDash)
    {
        if (mMerge && a.x == b.x) {
            // A segment joins only if it starts exactly where the last one ended. For example,
            // (5,10)-(5,20) and then (5,20)-(5,3) become one stroke from 3 to 20, with mEnd at 3.
            if (mOpen && a.x == mX && a.y == mEnd) {
                // Only b has to be folded in: a.y equals mEnd, which already lies between mLo and
                // mHi.
                mLo = std::min(mLo, b.y);
                mHi = std::max(mHi, b.y);
            } else {
                // Another column or a gap ends the run; the pending stroke is drawn first so that
                // the painting order holds.
                flush();
                mOpen = true;
                mX = a.x;
                mLo = std::min(a.y, b.y);
                mHi = std::max(a.y, b.y);
                mReset = resetDash;
            }
            mEnd = b.y;
            // The last segment lies on top: the stroke takes its pen.
            mHasPen = pen != nullptr;
            // Copied, not pointed to: the caller's pen may be local to one turn of its loop and
            // gone by the time flush draws.
            if (pen)
                mPen = *pen;
            return;
        }
        // The pending vertical stroke goes first, so this segment still lies on top of it.
        flush();
        draw(a, b, pen, resetDash);
    }
    // Draws the open stroke.
    void flush()
    {
        if (!mOpen)
            return;
        // Cleared before drawing, which makes a second flush do nothing.
        mOpen = false;
        draw(Tark::Point(mX, mLo), Tark::Point(mX, mHi), mHasPen ? &mPen : nullptr, mReset);
    }

    // Whether every stroke drawn is in the ends given.
    bool recorded() const { return mEnds != nullptr; }

    // Counts end points, two for each stroke: 2097152 points are 1048576 strokes.
    static std::size_t const kMaxRecorded = std::size_t(1) << 21;

private:
    void draw(Tark::Point a, Tark::Point b, Tark::Pen const* pen, bool resetDash)
    {
        // A stroke with its own pen or a dash reset cannot be replayed from its ends alone, so
        // recording stops for good. Ends already stored stay in the vector for the caller to
        // discard.
        if (mEnds && (pen || resetDash || mEnds->size() >= kMaxRecorded))
            mEnds = nullptr;
        if (mEnds) {
            mEnds->push_back(a);
            mEnds->push_back(b);
        }
        if (pen)
            mCanvas->line(a, b, *pen, resetDash);
        else
            mCanvas->line(a, b);
    }

    Tark::Canvas* mCanvas;
    bool mMerge;
    // Owned by the caller. Null if no recording was asked for, and also once it has been given up.
    std::vector<Tark::Point>* mEnds = nullptr;
    bool mOpen = false;
    bool mHasPen = false;
    bool mReset = false;
    // The column, the rows covered so far and the y where the last segment ended; they mean
    // something only while mOpen is true.
    int32_t mX = 0, mLo = 0, mHi = 0, mEnd = 0;
    Tark::Pen mPen;
};

}  // namespace

void addPointPanes(std::map<Mut::Token, Plot2dImg::PrimitiveMaker>& table)
{
    table[PlotDom::tok_Poly2d] = Plot2dImg::make<Plot2dPolyline>;
    table[PlotDom::tok_Pts2d] = Plot2dImg::make<Plot2dPts>;
    table[PlotDom::tok_Pt2d] = Plot2dImg::make<Plot2dPoint>;
}

void registerPointPanes()
{
    // Goes through addPointPanes so that the token table is written in one place only.
    std::map<Mut::Token, Plot2dImg::PrimitiveMaker> t;
    addPointPanes(t);
    for (auto const& m : t)
        Plot2dImg::registerPrimitive(m.first, m.second);
}

// ---------------------------------------------------------------- polyline

std::size_t Plot2dPolyline::mergeAbove = 50000;

Plot2dPolyline::~Plot2dPolyline()
{
    // The pane owns its interpolator; it stays null until a colour scheme is first needed.
    delete mInterp;
}

ColorInterpolator* Plot2dPolyline::interpolator(Tark::Color c1, Tark::Color c2, bool hsv)
{
    // The arguments count only when the scheme is built: later calls return the same object
    // whatever colours they pass.
    if (mInterp)
        return mInterp;
    auto* e = static_cast<PlotDom::Poly2d*>(mElement);
    DoubleRect r{0, 0, 0, 0};
    if (Plot2dCoordSystem* cs = csOf(this)) {
        // Reads mFrame, so draw must have stored the frame first. Without a coordinate system the
        // rectangle stays all zero.
        PlotDom::P2 const a = cs->p2m(mFrame.top_left()), b = cs->p2m(mFrame.bottom_right());
        r = DoubleRect{a.y, a.x, b.x, b.y};
    }
    mInterp = new ColorInterpolator(
        c1, c2, r, PlotDom::P2{e->lineColorDirectionX, e->lineColorDirectionY}, hsv);
    return mInterp;
}

void Plot2dPolyline::movePoint(PlotDom::P2& p, PlotDom::P2 q, double f)
{
    // Keeps the fraction f of the distance from q: with q.x = 0, p.x = 1000 and f = 0.75, p.x
    // becomes 750. The direction from q does not change.
    p.x = q.x + f * (p.x - q.x);
    p.y = q.y + f * (p.y - q.y);
}

void Plot2dPolyline::draw(Tark::View*, Tark::Canvas* canvas, Tark::Rect r, bool printing)
{
    // Stored before anything else, because the clips and the colour scheme read it.
    mFrame = r;
    // Runs before the line itself, so the selection stroke lies underneath.
    preDrawSelf(canvas);
    auto* e = dynamic_cast<PlotDom::Poly2d*>(mElement);
    if (!e || e->points.empty())
        return;
    if (printing && mInterp) {
        // The printer's frame differs: the next draw builds a new scheme.
        delete mInterp;
        mInterp = nullptr;
    }
    drawSelf(canvas);
    postDrawSelf(canvas);
}

void Plot2dPolyline::strokeKey(Plot2dCoordSystem* cs, std::vector<double>& key) const
{
    // The points must not be empty, as front and back are read below; both callers check that
    // first.
    auto* e = static_cast<PlotDom::Poly2d*>(mElement);
    auto const& p = e->points;
    // The points are the element's own; a change to them arrives as an
    // event that builds new panes. Where they lie and their ends guard
    // against a list changed in place.
    key.insert(key.end(), {double(reinterpret_cast<std::uintptr_t>(p.data())), double(p.size()),
                           p.front().x, p.front().y, p.back().x, p.back().y});
    // The mapping to the canvas is part of the key, so strokes recorded under another mapping are
    // not replayed. Pen width and colour are left out because the recorded ends do not depend on
    // them.
    cs->mappingKey(key);
    for (Plot2dTransform const* t : mTransformList)
        t->mappingKey(key);
}

void Plot2dPolyline::preDrawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::Poly2d*>(mElement);
    if (!mSelected || !e || e->points.size() < 2)
        return;
    auto const& p = e->points;
    StClipRect clip(canvas);
    clip.Adopt(mFrame, true);
    Tark::Pen const pen = SelectionPen();
    ColumnStrokes strokes(canvas, p.size() > mergeAbove);
    auto seg = [&](PlotDom::P2 const& a, PlotDom::P2 const& b) {
        // An end that is not finite drops the segment and leaves a gap.
        if (finite(a) && finite(b))
            strokes.line(m2p(a.x, a.y, false), m2p(b.x, b.y, false), &pen, false);
    };
    for (std::size_t k = 0; k + 1 < p.size(); ++k)
        seg(p[k], p[k + 1]);
    if (e->closed)
        seg(p.back(), p.front());
    // The last vertical run is still pending here and would otherwise be lost.
    strokes.flush();
}

void Plot2dPolyline::drawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::Poly2d*>(mElement);
    if (!e || e->points.empty() || !objectVisible(this))
        return;
    // May be null: the fill and a single point still draw then, but segments and markers need it.
    Plot2dCoordSystem* cs = csOf(this);
    auto const& pts = e->points;
    auto const& cols = e->pointColors;
    // At least one unit, so that a very thin line keeps a width.
    long const w = std::max(1L, DrawTools::Unit2Pixel(canvas, e->lineWidth));

    StClipRect clip(canvas);
    // Grown by the line width so that a stroke running along the frame edge is not cut. An
    // existing clip is replaced only if layout found points out of range.
    clip.Adopt(grown(mFrame, w), mOutOfRange);
    Tark::Pen const savedPen = canvas->pen();
    Tark::Brush const savedBrush = canvas->brush();

    // One vertex that is not finite drops the whole fill, while the lines below only get gaps.
    if (e->showsFill() && std::all_of(pts.begin(), pts.end(), finite)) {
        // A vertex on the one before it adds an edge of no length: left
        // out, the same pixels fill.
        std::vector<Tark::Point> poly;
        for (auto const& p : pts) {
            Tark::Point const q = m2p(p.x, p.y, false);
            if (poly.empty() || q.x != poly.back().x || q.y != poly.back().y)
                poly.push_back(q);
        }
        canvas->brush(Tark::Brush(brushStyle(e->fillPattern), colorOf(e->fillColor)));
        canvas->fill_polygon(poly.data(), unsigned(poly.size()),
                             e->fillStyle != PlotDom::tok_EvenOdd);
        canvas->brush(savedBrush);
    }

    Mut::Token const type = e->lineColorType;
    bool const functional = type == PlotDom::tok_Functional;
    // A point past the end of the colour list takes the line colour.
    Tark::Color const c1 = colorOf(e->lineColor);
    auto colourAt = [&](std::size_t k) { return k < cols.size() ? colorOf(cols[k]) : c1; };
    // A functional colouring without a colour list falls back to the line colour.
    bool const perPoint = functional && !cols.empty();
    bool const flat = type == PlotDom::tok_Flat;
    ColorInterpolator* scheme = nullptr;
    // Every type other than flat and functional gets a scheme; monochrome runs from the line
    // colour to black.
    if (!flat && !functional) {
        Tark::Color const c2 =
            type == PlotDom::tok_Monochrome ? Tark::Color::black : colorOf(e->lineColor2);
        scheme = interpolator(c1, c2, type == PlotDom::tok_Rainbow);
    }
    long const style = penStyle(e->lineStyle);
    canvas->pen(Tark::Pen(w, c1, style), true);
    // Dashes run on across segments: a dashed line is drawn as it is.
    bool const merge = pts.size() > mergeAbove && style == Tark::Pen::solid;

    if (e->linesVisible) {
        if (pts.size() == 1) {
            if (finite(pts[0])) {
                canvas->brush(Tark::Brush(0, perPoint ? colourAt(0) : c1));
                Tark::Point p = m2p(pts[0].x, pts[0].y, false);
                // The radius is half the line width, so a lone point shows as a dot about as thick
                // as the line.
                DrawTools::DrawPoint(canvas, p, PlotDom::tok_FilledCircles, w / 2);
            }
        } else if (cs) {
            double xlo, xhi, ylo, yhi;
            cs->getXRange(&xlo, &xhi);
            cs->getYRange(&ylo, &yhi);
            Tark::Point pb;
            bool havePb = false;
            // A one-colour merged line draws the strokes of its last drawing
            // again while nothing they depend on has changed.
            bool const cacheable = merge && !perPoint && !scheme;
            std::vector<double> key;
            if (cacheable)
                strokeKey(cs, key);
            bool const replay = cacheable && mStrokesValid && sameBits(key, mStrokeKey);
            if (!replay) {
                // Invalidated before recording starts, so that a recording given up halfway is
                // never replayed.
                mStrokesValid = false;
                mStrokeEnds.clear();
            }
            ColumnStrokes strokes(canvas, merge, cacheable && !replay ? &mStrokeEnds : nullptr);
            if (replay) {
                for (std::size_t k = 0; k + 1 < mStrokeEnds.size(); k += 2)
                    canvas->line(mStrokeEnds[k], mStrokeEnds[k + 1]);
                // The closing edge is not in the record; it needs the last end point restored.
                pb = mStrokeLast;
                havePb = mStrokeHaveLast;
            }
            for (std::size_t k = 0; !replay && k + 1 < pts.size(); ++k) {
                PlotDom::P2 a = pts[k], b = pts[k + 1];
                if (!finite(a) || !finite(b)) {
                    // havePb says whether the last segment left an end for the closing edge to
                    // start from.
                    havePb = false;
                    continue;
                }
                PlotDom::P2 const ta = transformed(a), tb = transformed(b);
                // Compares the box around the segment with the axis ranges. With x from 0 to 10, a
                // segment from -5 to 15 passes and one from 11 to 15 is skipped. A skipped segment
                // still supplies its end to the closing edge.
                if (std::max(ta.x, tb.x) < xlo || std::min(ta.x, tb.x) > xhi ||
                    std::max(ta.y, tb.y) < ylo || std::min(ta.y, tb.y) > yhi) {
                    pb = m2p(b.x, b.y, false);
                    havePb = true;
                    continue;
                }
                // Pulls b towards a while keeping the slope: from 1000 away with a limit of 600,
                // two rounds give 750 and 562.5. After 64 rounds about a hundred-millionth of the
                // distance is left. b is a copy, so the element is not changed.
                if (!cs->isOutOfDeviceRange(a, nullptr))
                    for (int n = 0; n < kMaxMoves && cs->isOutOfDeviceRange(b, nullptr); ++n)
                        movePoint(b, a, 0.75);
                Tark::Point const pa = m2p(a.x, a.y, false);
                pb = m2p(b.x, b.y, false);
                havePb = true;
                if (perPoint || scheme) {
                    // A segment takes the colour of its starting point.
                    Tark::Pen const pen(w, perPoint ? colourAt(k) : scheme->colorFor(pts[k]),
                                        style);
                    strokes.line(pa, pb, &pen, false);
                } else {
                    strokes.line(pa, pb, nullptr, false);
                }
            }
            // Must come before recorded is asked and before the closing edge: this may draw, and
            // record, the last stroke.
            strokes.flush();
            if (cacheable && !replay) {
                if (strokes.recorded()) {
                    mStrokeKey = std::move(key);
                    mStrokeLast = pb;
                    mStrokeHaveLast = havePb;
                    mStrokesValid = true;
                } else {
                    // Swapping with an empty vector frees the memory, which clear would keep.
                    // mStrokesValid stays false, so the next drawing does not replay.
                    std::vector<Tark::Point>().swap(mStrokeEnds);
                }
            }
            // With two points the closing edge would only repeat the one segment, hence the
            // minimum of three.
            if (e->closed && pts.size() >= 3 && havePb && finite(pts[0])) {
                Tark::Point const p0 = m2p(pts[0].x, pts[0].y, false);
                if (perPoint)
                    canvas->line(pb, p0, Tark::Pen(w, colourAt(pts.size() - 1), style), true);
                else if (scheme)
                    canvas->line(pb, p0, Tark::Pen(w, scheme->colorFor(pts.back()), style), false);
                else
                    canvas->line(pb, p0);
            }
        }
    }

    if (e->pointsVisible) {
        // Solid even when the line is dashed, so that marker outlines are not broken up.
        canvas->pen(Tark::Pen(w, c1, Tark::Pen::solid), true);
        canvas->brush(Tark::Brush(savedBrush.style, c1));
        long const s = std::max(1L, DrawTools::Unit2Pixel(canvas, e->pointSize / 2));
        Tark::Point last;
        Tark::Color lastColour = c1;
        bool drawn = false;
        for (std::size_t k = 0; k < pts.size(); ++k) {
            if (!inDevice(cs, pts[k]))
                continue;
            Tark::Point p = m2p(pts[k].x, pts[k].y, false);
            Tark::Color c = c1;
            // The colour comes from the point's list entry, else from the scheme, else from the
            // line colour.
            if (perPoint || !functional)
                c = perPoint ? colourAt(k) : scheme ? scheme->colorFor(pts[k]) : c1;
            // A marker at the same place and in the same colour as the one just drawn would paint
            // the same pixels.
            if (merge && drawn && p.x == last.x && p.y == last.y && c == lastColour)
                continue;
            // These markers have an outline of width 1; functional colouring without a list keeps
            // the pen of line width set above.
            if (perPoint || !functional) {
                canvas->pen(Tark::Pen(1, c, Tark::Pen::solid), true);
                canvas->brush(Tark::Brush(savedBrush.style, c));
            }
            DrawTools::DrawPoint(canvas, p, e->pointStyle, s);
            last = p;
            lastColour = c;
            drawn = true;
        }
        canvas->text_color(Tark::Color::black);
    }

    canvas->pen(savedPen, true);
    canvas->brush(savedBrush);
}

bool Plot2dPolyline::contains(Tark::Point p)
{
    auto* e = dynamic_cast<PlotDom::Poly2d*>(mElement);
    return e && hitsVertex(this, e->points, p);
}

void Plot2dPolyline::get_range(double& xmin, double& xmax, double& ymin, double& ymax)
{
    if (auto* e = dynamic_cast<PlotDom::Poly2d*>(mElement))
        rangeOf(e->points, xmin, xmax, ymin, ymax);
}

void Plot2dPolyline::calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r)
{
    auto* e = dynamic_cast<PlotDom::Poly2d*>(mElement);
    Plot2dCoordSystem* cs = csOf(this);
    if (!e || e->points.empty() || !cs || !objectVisible(this))
        return;
    long const lw = e->linesVisible ? DrawTools::Unit2Pixel(canvas, e->lineWidth) : 0;
    long const ps = e->pointsVisible ? DrawTools::Unit2Pixel(canvas, e->pointSize) : 0;
    // Half of the wider of line and marker, a hidden part counting as 0: 20 and 60 units give a
    // margin of 30.
    long const h = std::max(lw, ps) / 2;
    // Every layout asks again; the answer stands while its key does.
    std::vector<double> key;
    strokeKey(cs, key);
    // The result grows from the incoming r, so r and the margin belong to the key as well.
    key.insert(key.end(),
               {double(r.top), double(r.left), double(r.bottom), double(r.right), double(h)});
    if (sameBits(key, mEnclosingKey)) {
        r = mEnclosing;
        // The flag has to be restored with the rectangle, or a cache hit would lose the need to
        // clip.
        mOutOfRange = mOutOfRange || mEnclosingOut;
        return;
    }
    bool out = false;
    for (auto const& q : e->points) {
        if (!cs->isInYRange(q.y) || !cs->isInXRange(q.x))
            out = true;
        if (!finite(q))
            continue;
        Tark::Point const p = m2p(q.x, q.y, false);
        // A point outside r adds nothing; one inside moves an edge only where its square sticks
        // out. With r.left = 100, p.x = 110 and h = 30, left becomes 80.
        if (inside(r, p))
            mergeSquare(r, p, h);
    }
    mOutOfRange = mOutOfRange || out;
    mEnclosingKey = std::move(key);
    mEnclosing = r;
    mEnclosingOut = out;
}

// ---------------------------------------------------------------- point list

void Plot2dPts::draw(Tark::View*, Tark::Canvas* canvas, Tark::Rect r, bool)
{
    mFrame = r;
    preDrawSelf(canvas);
    auto* e = dynamic_cast<PlotDom::Pts2d*>(mElement);
    if (!e || e->points.empty())
        return;
    drawSelf(canvas);
    postDrawSelf(canvas);
}

void Plot2dPts::drawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::Pts2d*>(mElement);
    Plot2dCoordSystem* cs = csOf(this);
    if (!e || e->points.empty() || !cs || !objectVisible(this) || !e->pointsVisible)
        return;
    StClipRect clip(canvas);
    clip.Adopt(grown(mFrame, 1), mOutOfRange);
    Tark::Pen const savedPen = canvas->pen();
    Tark::Brush const savedBrush = canvas->brush();
    Tark::Color const c = colorOf(e->pointColor);
    canvas->pen(Tark::Pen(1, c, Tark::Pen::solid), true);
    canvas->brush(Tark::Brush(savedBrush.style, c));
    long const s = std::max(1L, DrawTools::Unit2Pixel(canvas, e->pointSize / 2));
    auto const& cols = e->pointColors;
    // Markers of one colour paint the same pixels in any order: above
    // mergeAbove points a marker is drawn once at each place in the frame.
    std::vector<bool> drawn;
    Tark::Rect const area = grown(mFrame, 1);
    // A list of colours rules this out, since the last marker drawn must then stay on top. The
    // size tests keep a negative width or height from turning into a huge unsigned count. The grid
    // takes one bit per unit: 1000 by 800 is about 100 KB.
    if (cols.empty() && e->points.size() > Plot2dPolyline::mergeAbove && area.width() > 0 &&
        area.height() > 0)
        drawn.resize(std::size_t(area.width()) * std::size_t(area.height()));
    for (std::size_t k = 0; k < e->points.size(); ++k) {
        PlotDom::P2 const& q = e->points[k];
        if (!inDevice(cs, q) || !cs->isInXRange(q.x) || !cs->isInYRange(q.y))
            continue;
        Tark::Point p = m2p(q.x, q.y, false);
        // An empty grid means the shortcut is off.
        if (!drawn.empty()) {
            // inside accepts the right and bottom edges, which lie past the last column and row of
            // the grid. Points off the grid are drawn without being noted.
            if (inside(area, p) && p.x < area.right && p.y < area.bottom) {
                // Row by row: with left 10, top 20 and width 100, the point (13, 22) has index 2 *
                // 100 + 3 = 203.
                std::size_t const at = std::size_t(p.y - area.top) * std::size_t(area.width()) +
                                       std::size_t(p.x - area.left);
                if (drawn[at])
                    continue;
                drawn[at] = true;
            }
        }
        if (!cols.empty()) {
            // A point past the end of the colour list takes PointColor.
            Tark::Color const ck = k < cols.size() ? colorOf(cols[k]) : c;
            canvas->pen(Tark::Pen(1, ck, Tark::Pen::solid), true);
            canvas->brush(Tark::Brush(savedBrush.style, ck));
        }
        DrawTools::DrawPoint(canvas, p, e->pointStyle, s);
    }
    canvas->pen(savedPen, true);
    canvas->brush(savedBrush);
}

bool Plot2dPts::contains(Tark::Point p)
{
    auto* e = dynamic_cast<PlotDom::Pts2d*>(mElement);
    return e && hitsVertex(this, e->points, p);
}

void Plot2dPts::get_range(double& xmin, double& xmax, double& ymin, double& ymax)
{
    if (auto* e = dynamic_cast<PlotDom::Pts2d*>(mElement))
        rangeOf(e->points, xmin, xmax, ymin, ymax);
}

void Plot2dPts::calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r)
{
    auto* e = dynamic_cast<PlotDom::Pts2d*>(mElement);
    Plot2dCoordSystem* cs = csOf(this);
    if (!e || e->points.empty() || !cs || !objectVisible(this))
        return;
    long const ps = e->pointsVisible ? DrawTools::Unit2Pixel(canvas, e->pointSize) : 0;
    for (auto const& q : e->points) {
        // A point outside the x range is skipped before the y test and so does not set
        // mOutOfRange; drawSelf leaves it out as well.
        if (!inDevice(cs, q) || !cs->isInXRange(q.x))
            continue;
        if (!cs->isInYRange(q.y))
            mOutOfRange = true;
        Tark::Point const p = m2p(q.x, q.y, false);
        if (inside(r, p))
            mergeSquare(r, p, ps / 2);
    }
}

// ---------------------------------------------------------------- point

void Plot2dPoint::drawSelf(Tark::Canvas* canvas)
{
    auto* e = dynamic_cast<PlotDom::Pt2d*>(mElement);
    if (!e || !e->pointsVisible || !objectVisible(this) || !finite(e->position))
        return;
    // Pen and brush are canvas state shared with the panes drawn next, so both are put back at the
    // end.
    Tark::Pen const savedPen = canvas->pen();
    Tark::Brush const savedBrush = canvas->brush();
    Tark::Point p = m2p(e->position.x, e->position.y, false);
    long const s = DrawTools::Unit2Pixel(canvas, e->pointSize * 0.5);
    Tark::Color const c = colorOf(e->pointColor);
    canvas->pen(Tark::Pen(DrawTools::Unit2Pixel(canvas, 0.1), c, Tark::Pen::solid), true);
    canvas->brush(Tark::Brush(0, c));
    DrawTools::DrawPoint(canvas, p, e->pointStyle, s);
    canvas->pen(savedPen, true);
    canvas->brush(savedBrush);
}

void Plot2dPoint::get_range(double& xmin, double& xmax, double& ymin, double& ymax)
{
    auto* e = dynamic_cast<PlotDom::Pt2d*>(mElement);
    if (!e)
        return;
    PlotDom::P2 const p = transformed(e->position);
    // Widens the values passed in; a bound that is NaN on entry takes the point's coordinate.
    widenRange(xmin, xmax, p.x);
    widenRange(ymin, ymax, p.y);
}

void Plot2dPoint::calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r)
{
    auto* e = dynamic_cast<PlotDom::Pt2d*>(mElement);
    if (!e || !e->pointsVisible || !objectVisible(this) || !finite(e->position))
        return;
    // The full marker size here, halved for the square below, while drawSelf halves it in
    // millimetres first.
    long const s = DrawTools::Unit2Pixel(canvas, e->pointSize);
    Tark::Point const p = m2p(e->position.x, e->position.y, false);
    if (inside(r, p))
        mergeSquare(r, p, s / 2);
}

bool markRange(Plot2dMultiPane* pane, double& xmin, double& xmax, double& ymin, double& ymax,
               double& size)
{
    bool any = false;
    for (Plot2dMultiPane* c : pane->childs) {
        // -1 stands for "no markers"; a visible marker of size 0 still counts, as the test below
        // is for less than 0.
        double marks = -1;
        if (auto* pt = dynamic_cast<PlotDom::Pt2d*>(c->node()))
            marks = pt->pointsVisible ? pt->pointSize : -1;
        else if (auto* pts = dynamic_cast<PlotDom::Pts2d*>(c->node()))
            marks = pts->pointsVisible ? pts->pointSize : -1;
        else if (auto* poly = dynamic_cast<PlotDom::Poly2d*>(c->node()))
            marks = poly->pointsVisible ? poly->pointSize : -1;
        else if (markRange(c, xmin, xmax, ymin, ymax, size))
            any = true;
        if (marks < 0 || !objectVisible(c))
            continue;
        c->get_range(xmin, xmax, ymin, ymax);
        // Keeps the largest marker size in the subtree, so the caller must set size beforehand:
        // from 0, markers of 1.5 and 3 give 3.
        size = std::max(size, marks);
        any = true;
    }
    return any;
}

}  // namespace Graph2d
