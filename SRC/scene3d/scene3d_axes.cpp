/*
 * Lays out the axes, ticks, labels, titles and grid of a 3D coordinate system. MAxesNode takes
 * attribute changes, places three MAxis objects according to the axes style, and before a drawing
 * places them again if the camera has moved. Each axis then computes its ticks and labels for the
 * current projection, and MGridPlane follows last because it draws its lines at the tick values
 * the axes have just stored. Sizes given in millimetres are turned into pixels and fitted through
 * the projection, so tick and label geometry holds only for the drawing it was computed for.
 */
#include "scene3d/scene3d_axes.h"

#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_pointlist.h"
#include "scene3d/scene3d_primitive.h"
#include "scene3d/scene3d_view.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "dom/mdom_node.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"
#include "plot/plot_ticks.h"
#include "plot/plot_tokens.h"
#include "render2d/render2d_pane.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Graph3D {

namespace {

using PlotDom::getToken;

// Sets two tick fields of each axis, and renews the tips of the axes whose
// fields changed.
template <class A, class B>
void setTickFields(Mut::Ref<MAxis> (&axes)[3], A MAxis::*first, const A (&a)[3], B MAxis::*second,
                   const B (&b)[3])
{
    for (int i = 0; i < 3; ++i) {
        MAxis* axis = axes[i].get();
        // Both fields are written when either differs, so an axis is renewed at most once per call
        // and not at all when nothing changed.
        if (axis->*first != a[i] || axis->*second != b[i]) {
            axis->*first = a[i];
            axis->*second = b[i];
            axis->setTip();
        }
    }
}

// The end moved along base-end to size pixels on screen; false when the
// projection gives no usable length there.
bool adaptLength(const PixelTransform& pt, const VRS::Vector& base, VRS::Vector& end, double size)
{
    // Written as a negation so that a NaN size is refused too.
    if (!(size > 0))
        return false;
    pt.adapt2OutputSize(base, end, size);
    const double d = pt.distance(base, end);
    // The result counts only within 2 percent: for 10 pixels, 9.8 to 10.2 pass. An axis that
    // points at the viewer typically fails this. The end may have been altered by then, so callers
    // use it only on true.
    return std::isfinite(d) && std::fabs(d - size) <= 0.02 * size && end.isFinite();
}

// Doubles the step until at most about 500 intervals fit [lo, hi] (taken
// apart so that the widest finite range does not overflow).
void limitIntervals(double& step, double lo, double hi)
{
    const double part = std::fabs(hi / 500 - lo / 500);
    if (!std::isfinite(part))
        return;
    // From 0 to 1000 with step 0.5 the part is 2, so the step goes to 1 and then to 2, which
    // leaves 500 intervals. Without the test for a positive step a zero step would loop forever.
    while (step > 0 && step < part)
        step *= 2;
}

}  // namespace

// ---- MAxis -------------------------------------------------------------------

MAxis::MAxis(MAxesNode* n, MSceneCanvas* c, const VRS::Vector& direction, double length, Axis a)
    : tickDirection(direction),
      tickLength(length),
      titleAlignment(getToken(PlotDom::id_End)),
      ticksFont(MText2d::getDefaultFont2d(VRS::KxBitmapFont::Horizontal, c)),
      tipLines(new VRS::LineSet(3)),
      faceStyle(new VRS::FaceStyle(VRS::FaceStyle::Lines, VRS::FaceStyle::Lines)),
      axisLine(new VRS::LineSet(2)),
      linePoints(new VRS::Array<VRS::Vector>(std::vector<VRS::Vector>(2))),
      tipPoints(new VRS::Array<VRS::Vector>(std::vector<VRS::Vector>(3))),
      polygonOffset(new VRS::PolygonOffsetGL(VRS::PolygonOffsetGL::Fill, 1.0, 1.0)),
      root(new VRS::SceneThing),
      labels(new VRS::SceneThing),
      majorLines(new VRS::LineSet(2)),
      minorLines(new VRS::LineSet(2)),
      majorPoints(new VRS::Array<VRS::Vector>),
      minorPoints(new VRS::Array<VRS::Vector>),
      canvas(c),
      node(n),
      axis(a)
{
    // The line sets share these arrays with the axis, so later layouts rewrite the points without
    // linking the shapes again.
    tipLines->setVertices(tipPoints.get());
    axisLine->setVertices(linePoints.get());
    majorLines->setVertices(majorPoints.get());
    minorLines->setVertices(minorPoints.get());
    // Without a title font there is no title at all, so code that uses the title tests it for
    // null.
    if (VRS::KxBitmapFont* f = node->getTitleFont())
        title = new VRS::KxBitmapText(f, std::string(), 0, 3, VRS::Vector(-1, -1, 0), 0, 0);
    // This reads the coordinate system, fonts and materials through node, so the MAxesNode must
    // have these set before it makes its axes.
    setTip();
}

MAxis::~MAxis()
{
    root->clear();
    labels->clear();
}

bool MAxis::tipsShown() const
{
    // Three conditions: an element, its AxesTips setting, and the node's permission, which setAxes
    // withdraws for the boxed style.
    PlotDom::CoordinateSystem3d* e = node->getElement();
    return e && e->getAxesTips() && node->getTipsAllowed();
}

double MAxis::pixels(double mm) const
{
    return node->mmToPixels(mm);
}

void MAxis::setTip()
{
    // The filter alone shows or hides the tip shape, but the line has to be made anew too, since
    // it ends at the tip's point when tips are shown and at the axis end when not.
    root->setFilter(tipsShown() ? 1 | TIP_MASK : 1);
    createLineShape();
    updateTitleAlignment(titleAlignment);
}

void MAxis::createLineShape()
{
    shapeReady = false;
    const VRS::Vector S = start, E = end;
    MCoordinateSystem3d* cs = node->getCoordinateSystem();
    // The sideways points of the tip are worked out in scaled space and mapped back, so the tip
    // keeps its form when the three axes are scaled differently.
    const VRS::Matrix T = cs->getScalingMatrix(), Ti = cs->getInverseScalingMatrix();
    const double a = std::min(MAxesNode::TIP_ANGLE, M_PI);
    const double L = a == 0 ? 0 : 0.04 * MAxesNode::TIP_LENGTH;
    VRS::Vector d = (E - S).normalized();
    // Stretches the overhang with the axis: on an axis from 0 to 10 the unit direction becomes 5,
    // so the apex lies 5 * cos(a) * L beyond the end.
    d[axis] *= std::fabs(E[axis] - S[axis]) * 0.5;
    apex = E + std::cos(a) * L * d;
    const VRS::Vector n = std::sin(a) * L * tickDirection;
    // These side points are a first size only; preEvaluate moves points 0 and 2 to the wanted
    // pixel length from the apex.
    tipPoints->set(0, Ti * (T * E + n));
    tipPoints->set(1, apex);
    tipPoints->set(2, Ti * (T * E - n));
    linePoints->set(0, S);
    linePoints->set(1, tipsShown() ? apex : E);
    shapeReady = true;
    buildSG();
}

void MAxis::setPosition(const VRS::Vector& from, const VRS::Vector& to)
{
    // Spares the rebuild when a new camera leaves the axis in place. A change of tick direction or
    // length does not come through here; setTickFrame renews the axis for that.
    if (from == start && to == end)
        return;
    start = from;
    end = to;
    createLineShape();
    updateTitleAlignment(titleAlignment);
}

void MAxis::updateTitleAlignment(const Mut::Token& alignment)
{
    if (!title)
        return;
    // Remembered so that setTip and setPosition can place the title again after the ends or the
    // apex have moved. At the End position a shown tip pushes the title out to the apex.
    titleAlignment = alignment;
    VRS::Vector p;
    if (isToken(alignment, PlotDom::id_Begin))
        p = start;
    else if (isToken(alignment, PlotDom::id_Center))
        p = (start + end) * 0.5;
    else if (isToken(alignment, PlotDom::id_End))
        p = tipsShown() ? apex : end;
    title->setPosition(p);
}

void MAxis::setTicksFont(const PlotDom::FontStyle& style, Mut::Token labelStyle)
{
    VRS::KxBitmapFont::Orientation o = VRS::KxBitmapFont::Horizontal;
    if (isToken(labelStyle, PlotDom::id_Vertical))
        o = VRS::KxBitmapFont::Vertical;
    else if (isToken(labelStyle, PlotDom::id_Diagonal))
        o = VRS::KxBitmapFont::Diagonal;
    // When no font can be made the axis keeps the one it has.
    if (VRS::KxBitmapFont* f = MText2d::createFont2d(style, o, canvas)) {
        ticksFont = f;
        setTip();
    }
}

void MAxis::addTicksAt(PlotDom::XTicksAt* ticks)
{
    // Only the element is noted here; its tick positions are read in computeTicks at the next
    // layout.
    ticksAt = ticks;
    buildSG();
}

void MAxis::removeTicksAt(PlotDom::XTicksAt*)
{
    ticksAt = nullptr;
    buildSG();
}

void MAxis::buildSG()
{
    // Rebuilt from nothing in a fixed order: the shapes first, then the ticks material ahead of
    // the labels and the title material ahead of the title. A material has to precede what it
    // colours.
    root->clear();
    if (shapeReady) {
        root->append({polygonOffset.get(), axisLine.get(), faceStyle.get(), tipLines.get()});
        root->setMask(tipLines.get(), TIP_MASK);
        root->append(majorLines.get());
        root->append(minorLines.get());
    }
    root->append(node->getTicksMaterial());
    root->append(labels.get());
    if (title) {
        root->append(node->getTitleMaterial());
        root->append(title.get());
    }
}

void MAxis::getLabelAlignment(const VRS::KxBitmapFont* font, const VRS::Vector& n, int& h, int& v,
                              int& dx, int& dy)
{
    dx = dy = 0;
    if (!font) {
        h = 0;
        v = 3;
        return;
    }
    // A normal with practically no x part counts as straight up or straight down; a zero normal
    // ends up as down, 270 degrees.
    const double eps = std::ldexp(1.0, -52);
    double angle;
    if (std::fabs(n.x) >= eps) {
        angle = std::atan2(n.y, n.x) * 180 / M_PI;
        // atan2 answers -180 to 180, while the sectors below expect 0 to 360.
        if (angle < 0)
            angle += 360;
    } else {
        angle = n.y >= eps ? 90 : 270;
    }
    // Even sectors are narrow bands around right, up, left and down; odd ones are the wide ranges
    // between them. A normal of (1, 1) gives 45 degrees and sector 1, which for horizontal text
    // reads {0, 3, 1, 0}: h = 0, v = 3 and a nudge of one unit to the right, 3 pixels with a font
    // of 12.
    int sector;
    if (angle <= 10 || angle > 350)
        sector = 0;
    else if (angle <= 80)
        sector = 1;
    else if (angle <= 100)
        sector = 2;
    else if (angle <= 170)
        sector = 3;
    else if (angle <= 190)
        sector = 4;
    else if (angle <= 265)
        sector = 5;
    else if (angle <= 275)
        sector = 6;
    else
        sector = 7;
    // Sideways nudge of diagonal labels: a quarter of the font's size.
    const int fw = std::max(1, font->pixelSize() / 4);
    struct Row {
        int h, v, dx, dy;
    };
    // Columns are h, v, and the nudges in units of fw. Compared by h and v, the diagonal table is
    // this one moved down by one row and the vertical table this one moved down by two, wrapping
    // round, since turned text sees the normal from another side. A change to one table's h and v
    // belongs in the others as well.
    static const Row horizontal[8] = {{0, 1, 1, 0},  {0, 3, 1, 0}, {1, 0, 0, 0}, {2, 3, -1, 0},
                                      {2, 1, -1, 0}, {2, 2, 0, 0}, {1, 2, 0, 0}, {0, 2, 0, 0}};
    static const Row diagonal[8] = {{0, 2, 0, 0},  {0, 1, 0, 0}, {0, 3, 1, 0}, {1, 0, 0, 0},
                                    {2, 3, -1, 0}, {2, 1, 0, 0}, {2, 2, 0, 0}, {1, 2, 0, 0}};
    static const Row vertical[8] = {{1, 2, 0, 0}, {0, 2, 0, 0},  {0, 1, 0, 1},  {0, 3, 0, 1},
                                    {1, 0, 0, 0}, {2, 3, 0, -1}, {2, 1, 0, -1}, {2, 2, 0, 0}};
    const Row* rows;
    switch (font->orientation()) {
    case VRS::KxBitmapFont::Horizontal:
        rows = horizontal;
        break;
    case VRS::KxBitmapFont::Diagonal:
        rows = diagonal;
        break;
    case VRS::KxBitmapFont::Vertical:
        rows = vertical;
        break;
    default:
        // An unknown orientation leaves h and v untouched, so callers set them beforehand; both
        // callers here use 0 and 3.
        return;
    }
    const Row& r = rows[sector];
    h = r.h;
    v = r.v;
    dx = r.dx * fw;
    dy = r.dy * fw;
}

void MAxis::getTitleOffset(const VRS::KxBitmapFont* font, int w, int h, int alignH, int alignV,
                           int& ox, int& oy)
{
    // The distance between title and axis is one font size across and half of one upward; without
    // a font it is 5 pixels each way.
    if (!font) {
        ox = oy = 5;
    } else {
        ox = font->pixelSize();
        oy = font->pixelSize() / 2;
    }
    // w and h are the largest tick label extents, so the title clears the labels. With a font of
    // 12 and labels 30 wide, alignment 0 gives 42, alignment 2 gives -42 and alignment 1 gives 0.
    if (alignH == 1)
        ox = 0;
    else if (alignH == 0)
        ox = ox + w;
    else if (alignH == 2)
        ox = -w - ox;
    if (alignV == 1)
        oy = 0;
    else if (alignV == 0 || alignV == 3)
        oy = oy + h;
    else if (alignV == 2)
        oy = -h - oy;
}

MTickList MAxis::computeTicks(double lo, double hi, double anchor, double distance,
                              Mut::Token ticksNumber, long between, double lengthMm,
                              PlotDom::XTicksAt* explicitTicks)
{
    MTickList out;
    // An infinite or NaN range gives an empty list, so the axis is drawn without ticks.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return out;
    if (lo > hi)
        std::swap(lo, hi);
    double first = anchor, step = distance;
    // A distance of 0 asks for automatic ticks, for which calcTicks picks start and step from the
    // axis length in millimetres. With a tick number of None the step stays 0 and only explicit
    // ticks can appear.
    if (step == 0 && !isToken(ticksNumber, PlotDom::id_None)) {
        double mn = lo, mx = hi;
        SharedTools::calcTicks(mn, mx, step, ticksNumber, lengthMm, 0, true, between);
        if (step != 0 && std::isfinite(mn) && std::isfinite(mx)) {
            // The range grows to take in the first and last automatic ticks, so the walk below
            // reaches them.
            first = mn;
            lo = std::min(lo, mn);
            hi = std::max(hi, mx);
        }
    }
    char format[16] = "%g";
    SharedTools::getTickPrecision(lo, hi, format, step);
    // Values this small against the range are rounding remains of zero and are stored as 0, so
    // that a label reads 0 and not something like 1e-17. For a range from -1 to 1 the limit is
    // 1e-14.
    const double tiny = std::max(std::fabs(lo), std::fabs(hi)) / 1e14;
    auto label = [&](double v) {
        char buffer[64];
        SharedTools::formatTickNumber(v, buffer, sizeof buffer, format);
        return std::string(buffer);
    };
    // Only a positive, finite step walks; the walk starts in closed form
    // and takes at most about 500 steps.
    if (step > 0 && std::isfinite(step)) {
        limitIntervals(step, lo, hi);
        double f;
        // f is where the walk begins; when no start is found there are no regular ticks.
        if (SharedTools::latticeStart(first, lo, hi, f, step)) {
            // Keeps an end tick that rounding would lose: from 0 to 0.3 by 0.1, the third step
            // gives 0.30000000000000004, slightly beyond 0.3 but within the slack of 1e-10.
            const double slack = step * 1e-9;
            // Four ticks between majors one apart are 0.2 apart, since four ticks make five gaps.
            const double minor = between > 0 ? step / double(between + 1) : 0;
            double last = 0;
            bool any = false;
            for (long k = 0;; ++k) {
                // Multiplied out from the start instead of added up, so rounding errors do not
                // pile up along the axis.
                double v = f + double(k) * step;
                if (v > hi + slack)
                    break;
                if (std::fabs(v) < tiny)
                    v = 0;
                // Each major brings the minors below it; those beyond the last major are added
                // after the walk. With majors 0, 1, 2 and one tick between, the walk gives 0.5 and
                // 1.5, and also -0.5 if the range reaches that far.
                for (long i = 1; i <= between; ++i) {
                    const double m = v - double(i) * minor;
                    if (m < lo - slack)
                        break;
                    out.minors.push_back(std::fabs(m) < tiny ? 0 : m);
                }
                out.majors.emplace_back(v, label(v));
                last = v;
                any = true;
            }
            // Counts only the majors of the walk. Explicit ticks are appended behind them, and
            // thinLabels relies on this border to leave their labels alone.
            out.regular = out.majors.size();
            // Automatic ticks count from 0, so that thinned labels keep it.
            out.origin = distance == 0 ? 0 : first;
            // The step as walked, after limitIntervals may have doubled it; thinLabels divides by
            // it to number the ticks.
            out.step = step;
            if (any)
                for (long i = 1; i <= between; ++i) {
                    const double m = last + double(i) * minor;
                    if (m > hi + slack)
                        break;
                    out.minors.push_back(std::fabs(m) < tiny ? 0 : m);
                }
        }
    }
    if (explicitTicks) {
        for (MDom::Node* c = explicitTicks->firstChild(); c; c = c->nextSibling()) {
            if (!isToken(c->nodeName(), PlotDom::id_TickPos))
                continue;
            MDom::Node* valueNode = c->firstChild();
            auto* ve = dynamic_cast<PlotDom::VExpr*>(valueNode);
            const double v = ve ? ve->val() : std::numeric_limits<double>::quiet_NaN();
            if (!(v >= lo && v <= hi))
                break;
            // The node after the value gives the label text; without one the number itself is
            // formatted.
            const char* t = valueNode ? titleOf(valueNode->nextSibling()) : nullptr;
            out.majors.emplace_back(v, t ? std::string(t) : label(v));
        }
    }
    return out;
}

void MAxis::tickEnds(double value, double length, bool major, VRS::Vector& a, VRS::Vector& b) const
{
    // The tick starts on the axis at value and minor ticks get half the length. A centred major of
    // length 2 reaches 1 to either side, an uncentred one 2 to one side. b is the outer end, where
    // preEvaluate puts the label.
    VRS::Vector B = start;
    B[axis] = value;
    const VRS::Vector t = (major ? length : length / 2) * tickDirection;
    a = B;
    b = B + t;
    if (centredTicks) {
        a = B - t * 0.5;
        b = B + t * 0.5;
    }
}

std::vector<bool> MAxis::thinLabels(const MTickList& ticks, const std::vector<QRect>& boxes,
                                    int gap)
{
    std::vector<bool> shown(boxes.size(), true);
    // Only labels of regular ticks take part; entries beyond n stay shown. Fewer than two labels
    // or no positive step leave nothing to thin.
    const size_t n = std::min(ticks.regular, boxes.size());
    if (n < 2 || !(ticks.step > 0))
        return shown;
    std::vector<double> index(n);
    // Numbers each tick by its steps from the origin: with origin 0 and step 5, the ticks 10, 15
    // and 20 become 2, 3 and 4. The numbers do not depend on where the visible range begins, so
    // the choice of labels need not jump when the range shifts.
    for (size_t i = 0; i < n; ++i)
        index[i] = std::round((ticks.majors[i].first - ticks.origin) / ticks.step);
    const std::vector<bool> regular =
        SharedTools::thinLabels(index, [&](const std::vector<size_t>& kept) {
            // A choice passes when no two neighbours come closer than gap. Empty boxes belong to
            // labels without a usable place on screen and block nothing.
            for (size_t j = 1; j < kept.size(); ++j) {
                const QRect& a = boxes[kept[j - 1]];
                const QRect& b = boxes[kept[j]];
                if (!a.isEmpty() && !b.isEmpty() && a.adjusted(-gap, -gap, gap, gap).intersects(b))
                    return false;
            }
            return true;
        });
    std::copy(regular.begin(), regular.end(), shown.begin());
    return shown;
}

void MAxis::preEvaluate(VRS::Engine*, const PixelTransform& pt, const VRS::Vector& lengths)
{
    const VRS::Vector p1 = pt * end, p0 = pt * start;
    // The screen normal of the axis, turned to the side the ticks point to. An axis drawn from (0,
    // 0) to (100, 0) gives (0, 100); if its ticks point down this becomes (0, -100), which is 270
    // degrees and sector 6 for the label alignment.
    VRS::Vector n(-(p1.y - p0.y), p1.x - p0.x, 0);
    const VRS::Vector m = (start + end) * 0.5, t = tickLength * tickDirection;
    if (n.dot(pt * (m + t) - pt * m) < 0)
        n = -n;

    int H = 0, V = 3, dx = 0, dy = 0;
    getLabelAlignment(ticksFont.get(), n, H, V, dx, dy);

    // Ticks and labels.
    labels->clear();
    // Points, values and labels are made anew for each layout, since tick length, alignment and
    // the number of ticks follow the projection.
    majorPoints->clear();
    minorPoints->clear();
    majorValues.clear();
    minorValues.clear();
    PlotDom::CoordinateSystem3d* e = node->getElement();
    const double px = e ? pixels(e->getTicksLength()) : 0;
    double L = 0;
    VRS::Vector q = start + tickLength * tickDirection;
    // Finds the tick length in model units that measures px pixels, at both ends of the axis, and
    // keeps the shorter, because perspective may make the two differ. When neither end gives a
    // usable length L stays 0 and the ticks shrink to points.
    if (adaptLength(pt, start, q, px))
        L = (q - start).length();
    q = end + tickLength * tickDirection;
    if (adaptLength(pt, end, q, px)) {
        const double l = (q - end).length();
        if (l < L || L == 0)
            L = l;
    }
    const MTickList ticks = computeTicks(start[axis], end[axis], ticksAnchor, ticksDistance,
                                         ticksNumber, ticksBetween, lengths[axis], ticksAt.get());
    // The labels are made first, so that crowded ones can be left out.
    const size_t count = ticks.majors.size();
    // Entries without a text stay null, for hidden labels or a missing font; the loops below test
    // for that.
    std::vector<VRS::SO<VRS::KxBitmapText>> texts(count);
    std::vector<QRect> boxes(count);
    for (size_t i = 0; i < count && labelsVisible && ticksFont; ++i) {
        VRS::Vector a, b;
        tickEnds(ticks.majors[i].first, L, true, a, b);
        texts[i] = new VRS::KxBitmapText(ticksFont.get(), ticks.majors[i].second, H, V, b, dx, dy);
        const VRS::Vector p = pt * b;
        const VRS::Area box = texts[i]->getPixelBox();
        // Projected anchor plus the text's own pixel box, in whole pixels. Labels that cannot be
        // projected keep an empty box, which thinLabels passes over.
        if (p.isFinite() && box.width > 0 && box.height > 0)
            boxes[i] = QRect(int(std::floor(p.x)) + box.x, int(std::floor(p.y)) + box.y, box.width,
                             box.height);
    }
    // The gap is a third of the font size and at least 2 pixels, so 4 for a font of 12.
    const std::vector<bool> shown =
        thinLabels(ticks, boxes, ticksFont ? std::max(2, ticksFont->pixelSize() / 3) : 0);
    int w = 0, h = 0;
    for (size_t i = 0; i < count; ++i) {
        VRS::Vector a, b;
        tickEnds(ticks.majors[i].first, L, true, a, b);
        // Hidden ticks leave out only the points. The values are recorded either way, because the
        // grid draws its lines from them.
        if (ticksVisible) {
            majorPoints->append(a);
            majorPoints->append(b);
        }
        majorValues.push_back(ticks.majors[i].first);
        if (texts[i] && shown[i]) {
            labels->append(texts[i].get());
            const VRS::Area box = texts[i]->getPixelBox();
            // Gathers the largest extent of the labels kept, nudge included, for the title's
            // offset further down. Thinned labels do not push the title away.
            w = std::max(w, std::abs(dx) + box.width);
            h = std::max(h, std::abs(dy) + box.height);
        }
    }
    for (double minor : ticks.minors) {
        VRS::Vector a, b;
        tickEnds(minor, L, false, a, b);
        if (ticksVisible) {
            minorPoints->append(a);
            minorPoints->append(b);
        }
        minorValues.push_back(minor);
    }

    if (title) {
        int th = 0, tv = 3, tdx, tdy;
        // The title takes its side from the same normal as the tick labels, but looks it up by its
        // own font's orientation, and is then moved out past the labels.
        getLabelAlignment(title->getFont(), n, th, tv, tdx, tdy);
        title->setAlignmentH(th);
        title->setAlignmentV(tv);
        int ox, oy;
        getTitleOffset(title->getFont(), w, h, th, tv, ox, oy);
        title->setOffset(ox, oy);
    }

    // Fits both sides of the tip to the wanted pixel length measured from the apex. A side that
    // cannot be fitted keeps its place; point 1 is the apex and stays.
    const double target = pixels(MAxesNode::TIP_LENGTH);
    for (int i : {0, 2}) {
        VRS::Vector b = tipPoints->get(i);
        if (adaptLength(pt, apex, b, target))
            tipPoints->set(i, b);
    }
}

MAxesMargins MAxis::getTextMargins(const PixelTransform& pt, const VRS::Area& viewport,
                                   const VRS::KxBitmapText* text)
{
    // The margins tell by how many pixels the text sticks out of the viewport on each side; a
    // missing, empty or unprojectable text asks for none.
    MAxesMargins r;
    if (!text)
        return r;
    const VRS::Area box = text->getPixelBox();
    if (box.width <= 0 || box.height <= 0)
        return r;
    const int f = text->getFont() ? text->getFont()->pixelSize() : 0;
    const VRS::Vector p = pt * text->position();
    if (!p.isFinite())
        return r;
    // The pixel box holds the text's offsets already.
    const int left = box.x + int(p.x) - f / 2;
    const int bottom = box.y + int(p.y);
    // left already lies half a font size outside the text, so adding f to the width leaves the
    // same room on the right. In a viewport from 0 to 200, a text from 190 to 220 with font size
    // 12 gives left = 184 and a right margin of 184 + 30 + 12 - 200 = 26.
    r.left = std::max(0, viewport.x - left);
    r.right = std::max(0, left + box.width + f - viewport.x - viewport.width);
    r.bottom = std::max(0, viewport.y - bottom);
    r.top = std::max(0, bottom + box.height - viewport.y - viewport.height);
    return r;
}

MAxesMargins MAxis::getAxesMargins(const PixelTransform& pt, const VRS::Area& viewport) const
{
    MAxesMargins r;
    for (VRS::KxBitmapText* t : labels->contentOf<VRS::KxBitmapText>())
        r.merge(getTextMargins(pt, viewport, t));
    r.merge(getTextMargins(pt, viewport, title.get()));
    return r;
}

VRS::Bounds MAxis::getBoundingBox(VRS::Engine*) const
{
    VRS::Bounds b;
    if (ticksVisible) {
        for (const VRS::Vector& p : majorPoints->values())
            b.extend(p);
        for (const VRS::Vector& p : minorPoints->values())
            b.extend(p);
        for (const VRS::Vector& p : linePoints->values())
            b.extend(p);
    }
    // The tip lies beyond the axis end, so it counts toward the box only while it is shown.
    if (tipsShown())
        for (const VRS::Vector& p : tipPoints->values())
            b.extend(p);
    return b;
}

// ---- MGridPlane --------------------------------------------------------------

MGridPlane::MGridPlane(MAxesNode* n, MSceneCanvas* c)
    : root(new VRS::SceneThing),
      gridMaterial(new MShapeMaterialGL(VRS::Color(0.5))),
      subgridMaterial(new MShapeMaterialGL(VRS::Color(0.5))),
      gridStyle(new VRS::LineStyle(1.0, 0xffff, 1)),
      subgridStyle(new VRS::LineStyle(1.0, 0xffff, 1)),
      gridPoints(new VRS::Array<VRS::Vector>),
      subgridPoints(new VRS::Array<VRS::Vector>),
      gridLines(new VRS::LineSet(2)),
      subgridLines(new VRS::LineSet(2)),
      gridCache(new VRS::Cache(gridLines.get())),
      subgridCache(new VRS::Cache(subgridLines.get())),
      node(n),
      canvas(c)
{
    gridLines->setVertices(gridPoints.get());
    subgridLines->setVertices(subgridPoints.get());
}

void MGridPlane::update()
{
    PlotDom::CoordinateSystem3d* e = node->getElement();
    visibility = 0;
    if (e) {
        // Bits 0 to 2 stand for the x, y and z grid and bits 3 to 5 for the subgrids. The y grid
        // together with the z subgrid makes 2 + 32 = 34.
        const bool bits[6] = {e->getXGridVisible(),    e->getYGridVisible(),
                              e->getZGridVisible(),    e->getXSubgridVisible(),
                              e->getYSubgridVisible(), e->getZSubgridVisible()};
        for (int i = 0; i < 6; ++i)
            if (bits[i])
                visibility |= 1u << i;
    }
    // With nothing visible the points go too, and updateCameraPosition returns at once. Past this
    // block e is not null, since a missing element leaves no bits set.
    if (visibility == 0) {
        gridPoints->clear();
        subgridPoints->clear();
        root->clear();
        return;
    }
    gridStyle->setPixelSize(node->mmToPixels(e->getGridLineWidth()));
    subgridStyle->setPixelSize(node->mmToPixels(e->getSubgridLineWidth()));
    gridMaterial->setDiffuse(rgba2Color(e->getGridLineColor()));
    subgridMaterial->setDiffuse(rgba2Color(e->getSubgridLineColor()));
    setLineStyle(e->getGridLineStyle(), true);
    setLineStyle(e->getSubgridLineStyle(), false);
    // Has to be set before buildGrid, which draws only on the faces marked here.
    backFaces = getBackFaces();
    buildGrid();
    buildSG();
}

void MGridPlane::updateCameraPosition()
{
    if (visibility == 0)
        return;
    const unsigned faces = getBackFaces();
    VRS::Vector m, M;
    node->getAxesBounds(m, M);
    // Runs in each layout pass, so the grid is rebuilt only if the faces at the back, the box or a
    // tick value differ from what the last build recorded. A missing axis counts as a change.
    bool same = faces == backFaces && m == builtMin && M == builtMax;
    for (int A = 0; A < 3 && same; ++A) {
        const MAxis* axis = node->getAxis(A);
        same = axis && axis->getMajorValues() == builtTicks[A] &&
               axis->getMinorValues() == builtTicks[3 + A];
    }
    if (same)
        return;
    backFaces = faces;
    buildGrid();
}

void MGridPlane::setLineStyle(const Mut::Token& style, bool grid)
{
    (grid ? gridStyle : subgridStyle)
        ->setPattern(MPrimitive::linePattern(style), MPrimitive::STIPPLE_FACTOR);
}

unsigned MGridPlane::getBackFaces() const
{
    VRS::Vector m, M;
    node->getAxesBounds(m, M);
    unsigned bits = 0;
    // A positive product means that the face's outward normal points away from the viewer. Lines
    // on those faces lie behind the plot instead of in front of it.
    for (int f = 0; f < 6; ++f)
        if (node->faceDot(f, m, M) > 0)
            bits |= 1u << f;
    return bits;
}

void MGridPlane::buildGrid()
{
    gridPoints->clear();
    subgridPoints->clear();
    VRS::Vector m, M;
    node->getAxesBounds(m, M);
    // Box and tick values are noted as built, for the comparison in updateCameraPosition.
    builtMin = m;
    builtMax = M;
    for (int A = 0; A < 3; ++A) {
        const MAxis* axis = node->getAxis(A);
        builtTicks[A] = axis ? axis->getMajorValues() : std::vector<double>();
        builtTicks[3 + A] = axis ? axis->getMinorValues() : std::vector<double>();
    }
    for (int f = 0; f < 6; ++f) {
        if (!(backFaces & (1u << f)))
            continue;
        const int* fc = MAxesNode::FACE_CORNER[f];
        const VRS::Vector a = MAxesNode::corner(m, M, fc[0]);
        // Faces come in pairs per axis: 0 and 1 stand across x, 2 and 3 across y, 4 and 5 across
        // z. Each carries the lines of the two other axes.
        const int faceAxis = f / 2;
        for (int A = 0; A < 3; ++A) {
            if (A == faceAxis)
                continue;
            // The other end: a corner that differs from a off the A coordinate.
            VRS::Vector b = a;
            // Finds where the lines of axis A end. On face 4 with corners 0, 2, 6, 4 and A = x,
            // corner 2 differs from corner 0 in y and is taken, so the lines run along y. With A =
            // y, corner 2 differs only in y itself, so corner 6 is taken.
            for (int k = 1; k <= 3; ++k) {
                const VRS::Vector c = MAxesNode::corner(m, M, fc[k]);
                bool differs = false;
                for (int j = 0; j < 3; ++j)
                    if (j != A && c[j] != a[j])
                        differs = true;
                if (differs || k == 3) {
                    b = c;
                    break;
                }
            }
            MAxis* axis = node->getAxis(A);
            if (!axis)
                continue;
            auto lines = [&](const std::vector<double>& values, VRS::Array<VRS::Vector>* points) {
                // Both ends get the tick value in the axis' own coordinate, so whatever the
                // corners held there does not matter.
                for (double t : values) {
                    VRS::Vector p = a, q = b;
                    p[A] = t;
                    q[A] = t;
                    points->append(p);
                    points->append(q);
                }
            };
            // Grid bits start at 1 and subgrid bits at 8, matching the order in update.
            if (visibility & (1u << A))
                lines(axis->getMajorValues(), gridPoints.get());
            if (visibility & (8u << A))
                lines(axis->getMinorValues(), subgridPoints.get());
        }
    }
    // The caches compile new lists once their content's stamp moves.
    gridLines->modified();
    subgridLines->modified();
}

void MGridPlane::buildSG()
{
    root->clear();
    // Material and line style stand before the cache they apply to, first for the grid, then for
    // the subgrid.
    root->append({gridMaterial.get(), gridStyle.get(), gridCache.get(), subgridMaterial.get(),
                  subgridStyle.get(), subgridCache.get()});
}

// ---- MAxesNode ---------------------------------------------------------------

const int MAxesNode::FACE_CORNER[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                          {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
// Corner numbers add 4 for the upper x, 2 for the upper y and 1 for the upper z, so corner 5 is
// upper x, lower y, upper z. Edges 0 to 3 run along x, 4 to 7 along y and 8 to 11 along z;
// getCorner depends on this order.
const int MAxesNode::EDGE_CORNER[12][2] = {{0, 4}, {1, 5}, {3, 7}, {2, 6}, {0, 2}, {1, 3},
                                           {5, 7}, {4, 6}, {0, 1}, {2, 3}, {6, 7}, {4, 5}};
// The two faces that meet in each edge, numbered as in FACE_CORNER and in the same edge order as
// EDGE_CORNER.
const int MAxesNode::EDGE_FACE[12][2] = {{4, 2}, {2, 5}, {5, 3}, {3, 4}, {4, 0}, {0, 5},
                                         {5, 1}, {1, 4}, {2, 0}, {0, 3}, {3, 1}, {1, 2}};
const VRS::Vector MAxesNode::FACE_NORMAL[6] = {VRS::Vector(-1, 0, 0), VRS::Vector(1, 0, 0),
                                               VRS::Vector(0, -1, 0), VRS::Vector(0, 1, 0),
                                               VRS::Vector(0, 0, -1), VRS::Vector(0, 0, 1)};

MAxesNode::MAxesNode(MSceneCanvas* c, MCoordinateSystem3d* coordinateSystem)
    : MINode(c, new MSceneThing(this, "MAxesNode::MSceneThing")),
      lightModel(new VRS::LightModelGL(0, VRS::Color(0, 0, 0, 1))),
      cs(coordinateSystem),
      titleFont(MText2d::getDefaultFont2d(VRS::KxBitmapFont::Horizontal, c)),
      ticksMaterial(new MShapeMaterialGL(VRS::Color(0.5))),
      titleMaterial(new MShapeMaterialGL(VRS::Color(0.5))),
      lineMaterial(new MShapeMaterialGL(VRS::Color(0.5))),
      detail(new VRS::ConstantDetail(15, 16)),
      lineStyle(new VRS::LineStyle(1.0, 0xffff, 1)),
      boxPoints(new VRS::Array<VRS::Vector>(std::vector<VRS::Vector>(24))),
      boxLines(new VRS::LineSet(2)),
      elementMarker(new VRS::PassThroughGL(VRS::MarkerRegistry::None))
{
    lineMaterial->forcedTransparent = true;
    boxLines->setVertices(boxPoints.get());
    VRS::Vector m, M;
    getAxesBounds(m, M);
    // A tenth of the box as a first tick length; a box without finite size gives 0.
    auto extent = [](double a, double b) {
        const double d = std::fabs(b - a);
        return std::isfinite(d) ? 0.1 * d : 0.0;
    };
    // Directions and lengths set here last until the first layout, where setTickFrame replaces
    // them. The axes come after the fonts and materials because their constructor already reads
    // those from this node.
    axes[0] = new MAxis(this, c, VRS::Vector(0, -1, 0), extent(m.y, M.y), MAxis::X);
    axes[1] = new MAxis(this, c, VRS::Vector(-1, 0, 0), extent(m.x, M.x), MAxis::Y);
    axes[2] = new MAxis(this, c, VRS::Vector(0, -1, 0), extent(m.z, M.z), MAxis::Z);
    grid = new MGridPlane(this, c);
}

MAxesNode::~MAxesNode()
{
    // The scene thing is reference counted and can outlast this node, so its way back is cut
    // first.
    static_cast<MSceneThing*>(sceneThing.get())->node = nullptr;
    // Gives back the marker that buildSG retained for the element.
    releaseMarker(marked);
}

PlotDom::CoordinateSystem3d* MAxesNode::getElement() const
{
    return cs ? cs->getElement() : nullptr;
}

bool MAxesNode::isOrthogonal() const
{
    MScene* s = cs ? cs->getScene() : nullptr;
    return s && s->getView() && s->getView()->getIsOrthogonal();
}

int MAxesNode::dpiX() const
{
    MGLCanvas* g = canvas ? canvas->getGLCanvas() : nullptr;
    // Without a GL canvas 96 dots per inch are assumed.
    return g ? g->getDpiX() : 96;
}

double MAxesNode::mmToPixels(double mm) const
{
    return std::isfinite(mm) ? mmToPixelSize(canvas, mm) : 0;
}

void MAxesNode::getAxesBounds(VRS::Vector& m, VRS::Vector& M) const
{
    const VRS::Bounds& b = cs->getViewingBox();
    m = b.getLLF();
    M = b.getURB();
}

bool MAxesNode::axisShown(int i) const
{
    PlotDom::CoordinateSystem3d* e = getElement();
    // The hide flags come from the origin style, which drops axes that would lie outside the box,
    // whatever the element's own visibility says.
    if (!e || isToken(e->getAxes(), PlotDom::id_None) || hide[i])
        return false;
    return i == 0 ? e->getXAxisVisible() : i == 1 ? e->getYAxisVisible() : e->getZAxisVisible();
}

bool MAxesNode::updateAttribute(Mut::Token a)
{
    if (!getElement())
        return false;
    auto any = [&](std::initializer_list<int> ids) {
        for (int id : ids)
            if (isToken(a, id))
                return true;
        return false;
    };
    using namespace PlotDom;
    // Runs the setters first and the grid update and rebuild last, so that these two see the
    // values just stored.
    if (isToken(a, id_All)) {
        setTitleFont();
        setTicksFont();
        setAxesVisible();
        setAxesLineWidth();
        setLineColor();
        setAxesTicksAttr();
        setAxes();
        setAxesTitleAlignment();
        setAxesTicksNumber();
        grid->update();
        buildSG();
    } else if (a == tok_CanvasChanged) {
        // Only what is measured on the canvas is renewed here: the fonts and the line width in
        // pixels.
        setTitleFont();
        setTicksFont();
        setAxesLineWidth();
        buildSG();
    } else if (any({id_XAxisVisible, id_YAxisVisible, id_ZAxisVisible})) {
        setAxesVisible();
    } else if (any({id_Axes, id_AxesOriginX, id_AxesOriginY, id_AxesOriginZ, id_TubeDiameter}) ||
               a == tok_ViewingBox) {
        // setAxes works without an engine and so picks corners without looking at the camera. The
        // flag makes the next preEvaluate lay out again for the actual view, even if the camera
        // stands still.
        setAxes();
        axesChanged = true;
    } else if (any({id_XAxisTitleAlignment, id_YAxisTitleAlignment, id_ZAxisTitleAlignment})) {
        setAxesTitleAlignment();
    } else if (isToken(a, id_AxesTips)) {
        updateAxes();
    } else if (isToken(a, id_AxesLineColor)) {
        setLineColor();
    } else if (isToken(a, id_AxesLineWidth)) {
        setAxesLineWidth();
    } else if (isToken(a, id_AxesTitleFont)) {
        setTitleFont();
        buildSG();
    } else if (any({id_XGridVisible, id_YGridVisible, id_ZGridVisible, id_XSubgridVisible,
                    id_YSubgridVisible, id_ZSubgridVisible, id_GridLineStyle, id_SubgridLineStyle,
                    id_GridLineWidth, id_SubgridLineWidth, id_GridLineColor,
                    id_SubgridLineColor})) {
        grid->update();
    } else if (any({id_XTicksVisible, id_YTicksVisible, id_ZTicksVisible, id_XTicksLabelsVisible,
                    id_YTicksLabelsVisible, id_ZTicksLabelsVisible})) {
        setAxesTicksAttr();
    } else if (any({id_XTicksNumber, id_XTicksBetween, id_YTicksNumber, id_YTicksBetween,
                    id_ZTicksNumber, id_ZTicksBetween})) {
        setAxesTicksNumber();
    } else if (any({id_TicksLabelFont, id_XTicksLabelStyle, id_YTicksLabelStyle,
                    id_ZTicksLabelStyle})) {
        setTicksFont();
        buildSG();
    } else if (isToken(a, id_TicksLength)) {
        updateAxes();
    } else {
        return false;
    }
    return true;
}

void MAxesNode::updateAxes()
{
    for (auto& a : axes)
        a->setTip();
}

void MAxesNode::setAxesVisible()
{
    // Hidden axes stay in the graph and are only made inactive, so showing one again needs no
    // rebuild.
    for (int i = 0; i < 3; ++i)
        axes[i]->getRoot()->setNodeState(axisShown(i) ? VRS::SceneNode::Active
                                                      : VRS::SceneNode::Inactive);
    // The box edges depend on which axes are visible, so box and frame are laid out again. The
    // null engine matters: with one, unchanged corners would end the layout early.
    if (styleCode == 1)
        createBoxStyle(nullptr);
    else if (styleCode == 2)
        createFrameStyle(nullptr);
}

void MAxesNode::setAxesTitleAlignment()
{
    PlotDom::CoordinateSystem3d* e = getElement();
    axes[0]->updateTitleAlignment(e->getXAxisTitleAlignment());
    axes[1]->updateTitleAlignment(e->getYAxisTitleAlignment());
    axes[2]->updateTitleAlignment(e->getZAxisTitleAlignment());
}

void MAxesNode::setAxesTicksNumber()
{
    PlotDom::CoordinateSystem3d* e = getElement();
    const Mut::Token numbers[3] = {e->getXTicksNumber(), e->getYTicksNumber(),
                                   e->getZTicksNumber()};
    const long between[3] = {e->getXTicksBetween(), e->getYTicksBetween(), e->getZTicksBetween()};
    setTickFields(axes, &MAxis::ticksNumber, numbers, &MAxis::ticksBetween, between);
    // The grid stands at the tick values, so it is updated together with them.
    grid->update();
}

void MAxesNode::setAxesTicksAttr()
{
    PlotDom::CoordinateSystem3d* e = getElement();
    const bool ticks[3] = {e->getXTicksVisible(), e->getYTicksVisible(), e->getZTicksVisible()};
    const bool labels[3] = {e->getXTicksLabelsVisible(), e->getYTicksLabelsVisible(),
                            e->getZTicksLabelsVisible()};
    setTickFields(axes, &MAxis::ticksVisible, ticks, &MAxis::labelsVisible, labels);
    grid->update();
}

void MAxesNode::setAxes()
{
    VRS::Vector m, M;
    getAxesBounds(m, M);
    // Negated in this form so that NaN bounds are refused as well as an empty box; the layout in
    // place is then kept.
    if (!(M.x >= m.x && M.y >= m.y && M.z >= m.z))
        return;
    // Forgets the corners of the last layout, since with a new box or style they no longer
    // describe what is drawn.
    for (auto& c : cornerCache)
        c = VRS::Vector();
    // Only createOriginStyle hides axes, so a switch to another style has to start with none
    // hidden.
    hide[0] = hide[1] = hide[2] = false;
    const Mut::Token style = getElement()->getAxes();
    if (isToken(style, PlotDom::id_Boxed)) {
        styleCode = 1;
        createBoxStyle(nullptr);
    } else if (isToken(style, PlotDom::id_Frame)) {
        styleCode = 2;
        createFrameStyle(nullptr);
    } else if (isToken(style, PlotDom::id_Automatic)) {
        styleCode = 4;
        createAutomaticStyle(nullptr);
    } else if (isToken(style, PlotDom::id_Origin)) {
        styleCode = 3;
        createOriginStyle(nullptr);
    } else {
        // Styles not named above, None among them, get the automatic positions once. Code 0 then
        // keeps buildStyle from moving them and makes the margins and the bounding box empty.
        styleCode = 0;
        createAutomaticStyle(nullptr);
    }
    uint32_t filter = 1;
    // The boxed style lets the box edges through the filter and forbids tips. The axes are renewed
    // only when that permission changes, because the end of each axis line depends on it.
    if (styleCode == 1) {
        filter = 1 | BOX_MASK;
        if (tipsAllowed) {
            tipsAllowed = false;
            updateAxes();
        }
    } else if (!tipsAllowed) {
        tipsAllowed = true;
        updateAxes();
    }
    sceneThing->setFilter(filter);
    // Applied after the style because the hide flags may have changed above.
    setAxesVisible();
}

void MAxesNode::buildStyle(VRS::Engine* engine)
{
    switch (styleCode) {
    case 1:
        createBoxStyle(engine);
        break;
    case 2:
        createFrameStyle(engine);
        break;
    case 3:
        createOriginStyle(engine);
        break;
    case 4:
        createAutomaticStyle(engine);
        break;
    default:
        break;
    }
}

void MAxesNode::preEvaluate(VRS::Engine* engine)
{
    if (!engine) {
        VRS_REPORT("no engine", "MAxesNode::preEvaluate(VRS::Engine*)");
        return;
    }
    if (!getElement())
        return;
    // The first pass of a frame has laid out what a later one would.
    if (auto* r = dynamic_cast<VRS::Rendering*>(engine->processor()); r && r->currentPass() != 0)
        return;
    const VRS::CameraInfo camera(engine, true);
    // The corners depend on where the camera stands, so they are picked anew only after a move or
    // a change of layout; the ticks below are computed either way.
    if (axesChanged || camera.position() != cameraPosition) {
        // Stored before the style is built, as faceDot reads both values while the corners are
        // chosen.
        cameraPosition = camera.position();
        cameraDirection = camera.direction();
        buildStyle(engine);
        axesChanged = false;
    }
    const PixelTransform pt(engine);
    const int dpi = dpiX();
    double lengths[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        VRS::Vector a = axes[i]->getStart(), b = axes[i]->getEnd();
        // Measures the part of the axis inside the viewport and turns it from pixels into
        // millimetres: 192 pixels at 96 dots per inch are 2 inches, about 50.8 mm. An axis out of
        // view gets length 0.
        if (dpi > 0 && pt.clipToViewport(a, b)) {
            const double px = (b - a).length();
            lengths[i] = px > 0 && std::isfinite(px)
                             ? px / dpi * MGLCanvas::twipsPerInch / MGLCanvas::twipsPerCm * 10
                             : 0;
        }
    }
    // Has to come before the axes are evaluated, since these lengths decide how many automatic
    // ticks they get.
    equalizeLengths(lengths);
    const VRS::Vector l(lengths[0], lengths[1], lengths[2]);
    for (auto& a : axes)
        a->preEvaluate(engine, pt, l);
    // Needs the labels of all three axes in place, and so follows the loop.
    separateLabels(pt);
    // Last, because it compares the grid with the tick values the axes have just stored.
    grid->updateCameraPosition();
}

void MAxesNode::separateLabels(const PixelTransform& pt)
{
    // Where two axes meet, their end labels may fall on each other: the
    // label of the later axis moves along its axis, by up to half the font
    // size, and gives way where that does not clear it.
    std::vector<QRect> earlier;
    for (auto& a : axes) {
        VRS::SceneThing* labels = a->getLabels();
        std::vector<std::pair<VRS::KxBitmapText*, QRect>> own;
        // Takes only labels with a finite place and a real box; others cannot collide and stay as
        // they are.
        for (VRS::KxBitmapText* t : labels->contentOf<VRS::KxBitmapText>()) {
            const VRS::Vector p = pt * t->position();
            const VRS::Area b = t->getPixelBox();
            if (p.isFinite() && b.width > 0 && b.height > 0)
                own.emplace_back(t, QRect(int(std::floor(p.x)) + b.x, int(std::floor(p.y)) + b.y,
                                          b.width, b.height));
        }
        VRS::Vector u = pt * a->getEnd() - pt * a->getStart();
        u.z = 0;
        const double length = u.length();
        // The axis' direction on screen with length 1. An axis seen end on gives a zero vector, so
        // its labels cannot move and one that collides is dropped.
        u = length > 0 && std::isfinite(length) ? u / length : VRS::Vector();
        for (size_t i = 0; i < own.size(); ++i) {
            VRS::KxBitmapText* t = own[i].first;
            const QRect r = own[i].second;
            auto earlierHit = [&](const QRect& q) -> const QRect* {
                // The pointer returned stays valid through the loop over own, because earlier
                // grows only after that loop.
                for (const QRect& k : earlier)
                    if (k.intersects(q))
                        return &k;
                return nullptr;
            };
            // Moved, it keeps clear of its own axis' labels too.
            auto free = [&](const QRect& q) {
                if (earlierHit(q))
                    return false;
                // Skips the label itself and the entries nulled because their label was dropped.
                for (size_t j = 0; j < own.size(); ++j)
                    if (j != i && own[j].first && own[j].second.intersects(q))
                        return false;
                return true;
            };
            const QRect* hit = earlierHit(r);
            if (!hit)
                continue;
            // Away from the label it covers, along the axis.
            const QPoint c = r.center() - hit->center();
            // The sign of the projection on the axis tells on which side of the other label this
            // one lies; that direction is tried first.
            const double side = c.x() * u.x + c.y() * u.y < 0 ? -1 : 1;
            // Half the font size and at least 2 pixels, so 6 for a font of 12.
            const int reach = t->getFont() ? std::max(2, t->getFont()->pixelSize() / 2) : 2;
            bool moved = false;
            // Goes outward pixel by pixel, at each distance first away from the other label and
            // then toward it, so the smallest move that clears everything wins.
            for (int s = 1; s <= reach && !moved; ++s) {
                for (double dir : {side, -side}) {
                    const int mx = int(std::lround(dir * s * u.x)),
                              my = int(std::lround(dir * s * u.y));
                    const QRect q = r.translated(mx, my);
                    if ((mx || my) && free(q)) {
                        // The text and its recorded box move together, so that labels checked
                        // later see the new place.
                        t->setOffset(t->offsetX() + mx, t->offsetY() + my);
                        own[i].second = q;
                        moved = true;
                        break;
                    }
                }
            }
            if (!moved) {
                // Removal may destroy the text, so the entry is nulled at once and neither the
                // checks above nor the collection below touch it again.
                labels->remove(t);
                own[i].first = nullptr;
            }
        }
        // Only the labels that remain bind the later axes. The first axis finds earlier empty, so
        // its labels never move.
        for (const auto& o : own)
            if (o.first)
                earlier.push_back(o.second);
    }
}

void MAxesNode::postEvaluate(VRS::Engine* engine)
{
    if (!engine)
        VRS_REPORT("no engine", "MAxesNode::postEvaluate(VRS::Engine*)");
}

void MAxesNode::equalizeLengths(double l[3])
{
    // Two lengths are similar when they differ by less than half the longer one: 100 and 60 are,
    // 100 and 50 are not. Two zero lengths are not similar either.
    auto similar = [](double a, double b) { return std::fabs(a - b) < 0.5 * std::max(a, b); };
    const bool xy = similar(l[0], l[1]), xz = similar(l[0], l[2]), yz = similar(l[1], l[2]);
    const int count = int(xy) + int(xz) + int(yz);
    // Two similar pairs are enough to treat the three alike, so the axes get equally dense ticks:
    // 100, 70 and 45 all become about 71.7, although 100 and 45 alone are too far apart.
    if (count >= 2) {
        const double mean = (l[0] + l[1] + l[2]) / 3;
        l[0] = l[1] = l[2] = mean;
    } else if (count == 1) {
        // Picks the pair that matched: x and y, x and z, or y and z. The third length stays as it
        // is.
        const int i = xy ? 0 : xz ? 0 : 1, j = xy ? 1 : 2;
        const double mean = (l[i] + l[j]) / 2;
        l[i] = l[j] = mean;
    }
}

int MAxesNode::getCommonCorner(int e1, int e2)
{
    const int a0 = EDGE_CORNER[e1][0], a1 = EDGE_CORNER[e1][1];
    const int b0 = EDGE_CORNER[e2][0], b1 = EDGE_CORNER[e2][1];
    // Edges 0 and 4 hold the corners 0, 4 and 0, 2 and so share corner 0; edges that do not touch
    // give -1.
    if (a0 == b0 || a0 == b1)
        return a0;
    if (a1 == b0 || a1 == b1)
        return a1;
    return -1;
}

void MAxesNode::setTickFrame(int i, const VRS::Vector& direction, double length)
{
    MAxis* a = axes[i].get();
    // The comparison keeps a moving camera from rebuilding an axis whose ticks still point the
    // same way.
    if (a->tickDirection != direction || a->tickLength != length) {
        a->tickDirection = direction;
        a->tickLength = length;
        a->setTip();
    }
}

void MAxesNode::getDefaultCorner(const VRS::Vector& m, const VRS::Vector& M, VRS::Vector& cx,
                                 VRS::Vector& cy, VRS::Vector& cz)
{
    // A fixed choice along the lower z side of the box, used without an engine and whenever the
    // view offers no usable set of edges. The ticks point out of the box and are a tenth of its
    // size.
    cx = VRS::Vector(M.x, m.y, m.z);
    cy = VRS::Vector(m.x, M.y, m.z);
    cz = VRS::Vector(M.x, M.y, m.z);
    setTickFrame(0, VRS::Vector(0, 0, -1), 0.1 * std::fabs(M.z - m.z));
    setTickFrame(1, VRS::Vector(-1, 0, 0), 0.1 * std::fabs(M.x - m.x));
    setTickFrame(2, VRS::Vector(1, 0, 0), 0.1 * std::fabs(M.x - m.x));
}

double MAxesNode::faceDot(int f, const VRS::Vector& m, const VRS::Vector& M) const
{
    // The tables list a face's corners going round it, so entries 0 and 2 are opposite and their
    // mean is the centre.
    const VRS::Vector centre =
        (corner(m, M, FACE_CORNER[f][0]) + corner(m, M, FACE_CORNER[f][2])) * 0.5;
    // In a parallel projection one direction serves for the whole box; in perspective each face is
    // judged along the line from the camera to its centre. Negative means that the face is turned
    // to the viewer.
    const VRS::Vector v =
        isOrthogonal() ? cameraDirection.normalized() : (centre - cameraPosition).normalized();
    return v.dot(FACE_NORMAL[f]);
}

void MAxesNode::getCorner(VRS::Engine* engine, const VRS::Vector& m, const VRS::Vector& M,
                          VRS::Vector& cx, VRS::Vector& cy, VRS::Vector& cz)
{
    if (!engine)
        return getDefaultCorner(m, M, cx, cy, cz);
    bool front[6];
    bool anyFront = false;
    for (int f = 0; f < 6; ++f) {
        front[f] = faceDot(f, m, M) < 0;
        anyFront = anyFront || front[f];
    }
    // No face is turned to the viewer, as when the camera stands inside the box.
    if (!anyFront)
        return getDefaultCorner(m, M, cx, cy, cz);

    const VRS::Matrix P = engine->projectionMatrix() * engine->modelviewMatrix();
    bool silhouette[12];
    double sx[12], sy[12];
    bool anySilhouette = false;
    for (int e = 0; e < 12; ++e) {
        // An edge between a face turned to the viewer and one turned away belongs to the box's
        // outline on screen. Axes placed there do not cross the plot.
        silhouette[e] = front[EDGE_FACE[e][0]] != front[EDGE_FACE[e][1]];
        anySilhouette = anySilhouette || silhouette[e];
        // The middle of the projected edge, used below only to compare which edge lies further
        // left, right or down.
        const VRS::Vector mid =
            (P * corner(m, M, EDGE_CORNER[e][0]) + P * corner(m, M, EDGE_CORNER[e][1])) * 0.5;
        sx[e] = mid.x;
        sy[e] = mid.y;
    }
    if (!anySilhouette)
        return getDefaultCorner(m, M, cx, cy, cz);
    // The codes 4, 2 and 1 stand for edges along x, y and z. Together they make 7, so the missing
    // axis is 7 minus the other two.
    auto axisCode = [](int e) { return e < 4 ? 4 : e < 8 ? 2 : 1; };

    int e1 = -1;
    // The first axis goes to the leftmost edge of the outline.
    for (int e = 0; e < 12; ++e)
        if (silhouette[e] && (e1 < 0 || sx[e] < sx[e1]))
            e1 = e;
    int e2 = -1;
    // The second goes to the lowest outline edge that shares a corner with the first, so the two
    // axes meet.
    for (int e = 0; e < 12; ++e)
        if (e != e1 && silhouette[e] && getCommonCorner(e1, e) >= 0 && (e2 < 0 || sy[e] < sy[e2]))
            e2 = e;
    if (e2 < 0 || axisCode(e2) == axisCode(e1))
        return getDefaultCorner(m, M, cx, cy, cz);
    int e3 = -1;
    // The third runs along the remaining axis and touches the second. The first such edge on the
    // outline is taken at once; failing that, the rightmost one inside it.
    for (int e = 0; e < 12; ++e) {
        if (e == e1 || e == e2 || axisCode(e) == axisCode(e1) || axisCode(e) == axisCode(e2) ||
            getCommonCorner(e2, e) < 0)
            continue;
        if (silhouette[e]) {
            e3 = e;
            break;
        }
        if (e3 < 0 || sx[e] > sx[e3])
            e3 = e;
    }
    if (e3 < 0)
        return getDefaultCorner(m, M, cx, cy, cz);
    // An edge inside the outline would cross the plot, so an outline edge of the same axis that
    // touches the first one is preferred if there is one.
    if (!silhouette[e3]) {
        const int third = 7 - axisCode(e1) - axisCode(e2);
        for (int e = 0; e < 12; ++e)
            if (e != e1 && e != e2 && silhouette[e] && axisCode(e) == third &&
                getCommonCorner(e1, e) >= 0) {
                e3 = e;
                break;
            }
    }
    // The ticks of the first axis follow the normal of the face turned away, those of the second
    // the normal of the face turned to the viewer. An outline edge has exactly one of each.
    const int f1 = front[EDGE_FACE[e1][0]] ? EDGE_FACE[e1][1] : EDGE_FACE[e1][0];
    const int f2 = front[EDGE_FACE[e2][0]] ? EDGE_FACE[e2][0] : EDGE_FACE[e2][1];
    int f3 = front[EDGE_FACE[e3][0]] ? EDGE_FACE[e3][0] : EDGE_FACE[e3][1];
    // The second and third axis must not use the same face, or their ticks would point the same
    // way; the third then takes its edge's other face.
    if (f3 == f2)
        f3 = EDGE_FACE[e3][0] == f2 ? EDGE_FACE[e3][1] : EDGE_FACE[e3][0];
    const int edges[3] = {e1, e2, e3}, faces[3] = {f1, f2, f3};
    for (int k = 0; k < 3; ++k) {
        const int code = axisCode(edges[k]);
        const int i = code == 4 ? 0 : code == 2 ? 1 : 2;
        // Either corner of the edge would do, because setFramePositions replaces the coordinate
        // along the axis and uses only the other two.
        const VRS::Vector p = corner(m, M, EDGE_CORNER[edges[k]][1]);
        (i == 0 ? cx : i == 1 ? cy : cz) = p;
        const VRS::Vector& normal = FACE_NORMAL[faces[k]];
        // Finds the coordinate the normal points along; the tick length is a tenth of the box in
        // that direction.
        const int c = normal.x != 0 ? 0 : normal.y != 0 ? 1 : 2;
        setTickFrame(i, normal, 0.1 * std::fabs(M[c] - m[c]));
    }
}

void MAxesNode::setPositions(const VRS::Vector from[3], const VRS::Vector to[3])
{
    PlotDom::CoordinateSystem3d* e = getElement();
    const Mut::Token style = e->getAxes();
    // Box and frame axes carry their ticks outward on one side only; in the other styles the axes
    // may run through the plot and the ticks straddle the line.
    const bool centred = !isToken(style, PlotDom::id_Boxed) && !isToken(style, PlotDom::id_Frame);
    const Mut::Token alignments[3] = {e->getXAxisTitleAlignment(), e->getYAxisTitleAlignment(),
                                      e->getZAxisTitleAlignment()};
    for (int i = 0; i < 3; ++i) {
        axes[i]->centredTicks = centred;
        // The position goes first, since the title is placed from the axis' ends and apex.
        axes[i]->setPosition(from[i], to[i]);
        axes[i]->updateTitleAlignment(alignments[i]);
    }
    grid->update();
}

bool MAxesNode::frameCorners(VRS::Engine* engine, VRS::Vector& m, VRS::Vector& M, VRS::Vector c[3])
{
    getAxesBounds(m, M);
    getCorner(engine, m, M, c[0], c[1], c[2]);
    // While drawing, corners that have not changed end the layout here. Without an engine the call
    // comes from an attribute change, and the layout must be done even for the same corners.
    if (engine && c[0] == cornerCache[0] && c[1] == cornerCache[1] && c[2] == cornerCache[2])
        return false;
    for (int i = 0; i < 3; ++i)
        cornerCache[i] = c[i];
    return true;
}

void MAxesNode::setFramePositions(const VRS::Vector& m, const VRS::Vector& M,
                                  const VRS::Vector c[3])
{
    // Each axis runs from the lower to the upper bound in its own coordinate and takes the two
    // others from its corner.
    const VRS::Vector from[3] = {VRS::Vector(m.x, c[0].y, c[0].z), VRS::Vector(c[1].x, m.y, c[1].z),
                                 VRS::Vector(c[2].x, c[2].y, m.z)};
    const VRS::Vector to[3] = {VRS::Vector(M.x, c[0].y, c[0].z), VRS::Vector(c[1].x, M.y, c[1].z),
                               VRS::Vector(c[2].x, c[2].y, M.z)};
    setPositions(from, to);
}

void MAxesNode::createFrameStyle(VRS::Engine* engine)
{
    VRS::Vector m, M, c[3];
    if (frameCorners(engine, m, M, c))
        setFramePositions(m, M, c);
}

void MAxesNode::createBoxStyle(VRS::Engine* engine)
{
    VRS::Vector m, M, c[3];
    if (!frameCorners(engine, m, M, c))
        return;
    PlotDom::CoordinateSystem3d* e = getElement();
    std::vector<VRS::Vector> points;
    const bool visible[3] = {e->getXAxisVisible(), e->getYAxisVisible(), e->getZAxisVisible()};
    for (int i = 0; i < 3; ++i) {
        if (!visible[i])
            continue;
        // The two other coordinates, in order.
        const int j = i == 0 ? 1 : 0, k = i == 2 ? 1 : 2;
        // The two bits of s go through the four box edges parallel to axis i: for x, s = 3 is the
        // edge at upper y and upper z. The edge on which the axis itself lies is left out, as the
        // axis line draws it.
        for (int s = 0; s < 4; ++s) {
            VRS::Vector a, b;
            a[j] = b[j] = s & 2 ? M[j] : m[j];
            a[k] = b[k] = s & 1 ? M[k] : m[k];
            if (a[j] == c[i][j] && a[k] == c[i][k])
                continue;
            a[i] = m[i];
            b[i] = M[i];
            points.push_back(a);
            points.push_back(b);
        }
    }
    // The array is refilled in place because boxLines shares it. Three visible axes around a box
    // of nonzero size give nine edges and so 18 points.
    boxPoints->clear();
    for (const VRS::Vector& p : points)
        boxPoints->append(p);
    setFramePositions(m, M, c);
}

void MAxesNode::createAutomaticStyle(VRS::Engine* engine)
{
    VRS::Vector m, M, cx, cy, cz;
    getAxesBounds(m, M);
    // Called for its effect on the tick directions; the corners themselves are not used in this
    // style.
    getCorner(engine, m, M, cx, cy, cz);
    VRS::Vector c;
    // Zero, or the bound nearest to it: a range from 2 to 5 gives 2, from -3 to -1 gives -1, and
    // from -1 to 1 gives 0. The axes thus cross inside the box.
    for (int i = 0; i < 3; ++i)
        c[i] = m[i] > 0 ? m[i] : M[i] < 0 ? M[i] : 0;
    const VRS::Vector from[3] = {VRS::Vector(m.x, c.y, c.z), VRS::Vector(c.x, m.y, c.z),
                                 VRS::Vector(c.x, c.y, m.z)};
    const VRS::Vector to[3] = {VRS::Vector(M.x, c.y, c.z), VRS::Vector(c.x, M.y, c.z),
                               VRS::Vector(c.x, c.y, M.z)};
    setPositions(from, to);
}

void MAxesNode::createOriginStyle(VRS::Engine* engine)
{
    VRS::Vector m, M, cx, cy, cz;
    getAxesBounds(m, M);
    getCorner(engine, m, M, cx, cy, cz);
    const VRS::Vector o = axesOrigin;
    // Hidden axes keep these unit segments, so they still have proper ends to compute with.
    VRS::Vector from[3] = {VRS::Vector(), VRS::Vector(), VRS::Vector()};
    VRS::Vector to[3] = {VRS::Vector(1, 0, 0), VRS::Vector(0, 1, 0), VRS::Vector(0, 0, 1)};
    // The bounds belong to the box, and a NaN origin counts as outside.
    auto inside = [&](int i) { return o[i] >= m[i] && o[i] <= M[i]; };
    // An origin outside the z range hides all three axes. Otherwise the x axis needs its y inside,
    // the y axis its x, and the z axis both.
    if (!inside(2)) {
        hide[0] = hide[1] = hide[2] = true;
    } else {
        hide[0] = !inside(1);
        hide[1] = !inside(0);
        hide[2] = !(inside(0) && inside(1));
        if (!hide[0]) {
            from[0] = VRS::Vector(m.x, o.y, o.z);
            to[0] = VRS::Vector(M.x, o.y, o.z);
        }
        if (!hide[1]) {
            from[1] = VRS::Vector(o.x, m.y, o.z);
            to[1] = VRS::Vector(o.x, M.y, o.z);
        }
        if (!hide[2]) {
            from[2] = VRS::Vector(o.x, o.y, m.z);
            to[2] = VRS::Vector(o.x, o.y, M.z);
        }
    }
    setPositions(from, to);
    // setPositions does not look at the hide flags, so they are applied to the axes here.
    setAxesVisible();
}

void MAxesNode::setTitleFont()
{
    PlotDom::CoordinateSystem3d* e = getElement();
    const PlotDom::FontStyle style = e->getAxesTitleFont();
    VRS::KxBitmapFont* f = MText2d::createFont2d(style, VRS::KxBitmapFont::Horizontal, canvas);
    // The old font and its colour both stay when no new font can be made.
    if (!f)
        return;
    titleFont = f;
    titleMaterial->setDiffuse(rgba2Color(style.colour));
    for (auto& a : axes)
        if (a && a->getTitle())
            a->getTitle()->setFont(f);
}

void MAxesNode::setTicksFont()
{
    PlotDom::CoordinateSystem3d* e = getElement();
    const PlotDom::FontStyle style = e->getTicksLabelFont();
    // Each axis has its own label style and so its own font orientation, but one material colours
    // the labels of the three axes.
    axes[0]->setTicksFont(style, e->getXTicksLabelStyle());
    axes[1]->setTicksFont(style, e->getYTicksLabelStyle());
    axes[2]->setTicksFont(style, e->getZTicksLabelStyle());
    ticksMaterial->setDiffuse(rgba2Color(style.colour));
}

void MAxesNode::setAxesLineWidth()
{
    lineStyle->setPixelSize(mmToPixels(getElement()->getAxesLineWidth()));
}

void MAxesNode::setLineColor()
{
    lineMaterial->setDiffuse(rgba2Color(getElement()->getAxesLineColor()));
}

void MAxesNode::buildSG()
{
    sceneThing->clear();
    if (PlotDom::CoordinateSystem3d* e = getElement()) {
        // The marker is retained once per element and exchanged only when the element differs, so
        // repeated rebuilds do not pile up retained markers.
        if (marked != e) {
            releaseMarker(marked);
            marked = e;
            elementMarker->setToken(retainMarker(e));
        }
        elementMarker->modified();
        sceneThing->append(elementMarker.get());
    }
    sceneThing->append({lightModel.get(), detail.get(), lineStyle.get()});
    for (auto& a : axes) {
        // Appended again before each axis and before the box, since the axis roots bring in
        // materials of their own for labels and titles.
        sceneThing->append(lineMaterial.get());
        sceneThing->append(a->getRoot());
    }
    sceneThing->append(lineMaterial.get());
    sceneThing->append(boxLines.get());
    // The box is a permanent part of the graph; the filter chosen in setAxes decides whether it is
    // drawn.
    sceneThing->setMask(boxLines.get(), BOX_MASK);
    sceneThing->append(grid->getRoot());
}

VRS::Bounds MAxesNode::boundingBox(VRS::Engine* engine)
{
    return sceneThing->boundingBox(engine);
}

MAxesMargins MAxesNode::getAxesMargins(VRS::Engine* engine, const VRS::Area& viewport)
{
    MAxesMargins r;
    // Code 0 stands for axes that are not shown in a known style, so they claim no room.
    if (styleCode == 0 || !engine)
        return r;
    const PixelTransform pt(engine);
    // Reads the labels and title as the last preEvaluate laid them out; it does no layout of its
    // own.
    for (int i = 0; i < 3; ++i)
        if (axisShown(i))
            r.merge(axes[i]->getAxesMargins(pt, viewport));
    return r;
}

VRS::Bounds MAxesNode::getBoundingBox(VRS::Engine* engine)
{
    // The bounds come from the tick and line points, so these are brought up to date for this
    // engine first.
    preEvaluate(engine);
    VRS::Bounds b;
    if (styleCode == 0)
        return b;
    for (int i = 0; i < 3; ++i)
        if (axisShown(i))
            b += axes[i]->getBoundingBox(engine);
    return b;
}

void MAxesNode::setTitleText(const char* text, const Mut::Token& token)
{
    int i = -1;
    if (isToken(token, PlotDom::id_XAxisTitle))
        i = 0;
    else if (isToken(token, PlotDom::id_YAxisTitle))
        i = 1;
    else if (isToken(token, PlotDom::id_ZAxisTitle))
        i = 2;
    // A null text empties the title; an axis without a title is passed over.
    if (i >= 0 && axes[i]->getTitle())
        axes[i]->getTitle()->setText(text ? text : "");
    buildSG();
}

void MAxesNode::setAxesOrigin(double value, const Mut::Token& token)
{
    // Only stores the value. The axes move when updateAttribute gets the same token and runs
    // setAxes.
    if (isToken(token, PlotDom::id_AxesOriginX))
        axesOrigin.x = value;
    else if (isToken(token, PlotDom::id_AxesOriginY))
        axesOrigin.y = value;
    else if (isToken(token, PlotDom::id_AxesOriginZ))
        axesOrigin.z = value;
}

int MAxesNode::axisOfTicksToken(Mut::Token name, int xId, int yId, int zId) const
{
    return isToken(name, xId) ? 0 : isToken(name, yId) ? 1 : isToken(name, zId) ? 2 : -1;
}

bool MAxesNode::updateTicksChild(Mut::Token name, PlotDom::PlotElement* child, bool added)
{
    using namespace PlotDom;
    // Answers for three kinds of children: explicit ticks here, and tick anchors and distances in
    // the other branch. A name that fits none gives false and changes nothing.
    const int i = axisOfTicksToken(name, id_XTicksAt, id_YTicksAt, id_ZTicksAt);
    if (i >= 0) {
        auto* ticks = dynamic_cast<PlotDom::XTicksAt*>(child);
        if (added)
            axes[i]->addTicksAt(ticks);
        else
            axes[i]->removeTicksAt(ticks);
    } else {
        const int anchor =
            axisOfTicksToken(name, id_XTicksAnchor, id_YTicksAnchor, id_ZTicksAnchor);
        const int distance =
            axisOfTicksToken(name, id_XTicksDistance, id_YTicksDistance, id_ZTicksDistance);
        if (anchor < 0 && distance < 0)
            return false;
        // A removed child puts its field back to 0, which for the distance means automatic ticks
        // again.
        auto* v = added ? dynamic_cast<PlotDom::VExpr*>(child) : nullptr;
        const double value = v ? v->val() : 0;
        MAxis* a = axes[anchor >= 0 ? anchor : distance].get();
        // One path serves both settings; at most one of the two indices is valid, because a name
        // matches a single token.
        double& field = anchor >= 0 ? a->ticksAnchor : a->ticksDistance;
        // NaN compares unequal: store it, the tick walk refuses it.
        if (!(field == value)) {
            field = value;
            a->setTip();
        }
    }
    // The grid is updated with the axis it takes its lines from.
    grid->update();
    return true;
}

bool MAxesNode::addElement(PlotDom::PlotElement*, PlotDom::PlotElement* child, Mut::Token tag)
{
    return updateTicksChild(tag, child, true);
}

bool MAxesNode::removeElement(PlotDom::PlotElement*, PlotDom::PlotElement* child)
{
    // The null test comes first because the child's own name decides which setting is taken back.
    return child && updateTicksChild(child->nodeName(), child, false);
}

}  // namespace Graph3D
