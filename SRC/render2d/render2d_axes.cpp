/*
 * Lays out and draws one axis of a 2D coordinate system: line, arrow tip, ticks, grid lines,
 * labels and title. Positions along the axis are kept in axis units, which are exponents of 10 on
 * a logarithmic axis, and model and at turn them into model and device coordinates. setup stores
 * the range, setTickDelta may then widen it to meet the ticks, and calcExtension measures by
 * running draw silently. Each axis consults the other through other(): its range, the area of its
 * line and its tip decide where grid lines end and which labels are moved or dropped.
 */
#include "render2d/render2d_coordsys.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"
#include "plot/plot_tokens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Graph2d {

namespace {

// Far more ticks than any drawing shows; only a caller's fault reaches it.
long const kMaxTicks = 1000000;

Tark::Color color(PlotDom::RGBA c)
{
    return Tark::Color(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

// Any token other than Dashed and Dotted, an unset one included, gives a solid line.
long lineStyle(Mut::Token t)
{
    return t == PlotDom::tok_Dashed   ? Tark::Pen::dashed
           : t == PlotDom::tok_Dotted ? Tark::Pen::dotted
                                      : Tark::Pen::solid;
}

// The text of a node's first child, if it is a text.
char const* textOf(MDom::Node* n)
{
    MDom::Node* t = n ? n->firstChild() : nullptr;
    MDom::Text* text = t ? t->asText() : nullptr;
    return text && text->data() && *text->data() ? text->data() : nullptr;
}

}  // namespace

// The element behind the parent is kept as mCS and may be null; the accessors below then answer
// with defaults and the drawing steps return early.
Plot2dAxisBase::Plot2dAxisBase(MDom::Node* node, Plot2dCoordSystem* parent, bool horizontal,
                               bool log)
    : Plot2dMultiPane(node, parent),
      mGridPen(0, Tark::Color::black, 0),
      mSubgridPen(0, Tark::Color::black, 0),
      mCS(parent->element()),
      mHorizontal(horizontal),
      mLog(log)
{}

Plot2dAxisBase::~Plot2dAxisBase() = default;

Plot2dCoordSystem* Plot2dAxisBase::cs() const
{
    // The cast needs no check because the constructor accepts nothing but a coordinate system as
    // parent.
    return static_cast<Plot2dCoordSystem*>(mParent);
}
Plot2dAxisBase* Plot2dAxisBase::other() const
{
    // The first axis is the horizontal one, so each of the two finds its partner by its own
    // direction.
    return mHorizontal ? cs()->getAxis2() : cs()->getAxis1();
}
double Plot2dAxisBase::model(double v) const
{
    // On a logarithmic axis the position 2 stands for the model value 100.
    return mLog ? std::pow(10.0, v) : v;
}

// Maps a point given by v along this axis, in axis units, and w on the other axis, in model units.
// Only v passes through model, so a w taken from the other axis must come from its getRange.
Tark::Point Plot2dAxisBase::at(double v, double w) const
{
    return mHorizontal ? cs()->m2p(model(v), w, true) : cs()->m2p(w, model(v), true);
}

long Plot2dAxisBase::U(Tark::Canvas* c, double mm) const
{
    return DrawTools::Unit2Pixel(c, mm);
}

long Plot2dAxisBase::ticksBetween() const
{
    // Clamped at 0 so that divisors such as the count plus 1 stay positive.
    return std::max(0L,
                    mCS ? (mHorizontal ? mCS->getXTicksBetween() : mCS->getYTicksBetween()) : 0L);
}

bool Plot2dAxisBase::ticksVisible() const
{
    return mCS && (mHorizontal ? mCS->getXTicksVisible() : mCS->getYTicksVisible());
}

bool Plot2dAxisBase::labelsVisible() const
{
    return mCS && (mHorizontal ? mCS->getXTicksLabelsVisible() : mCS->getYTicksLabelsVisible());
}

Mut::Token Plot2dAxisBase::labelStyle() const
{
    return mCS ? (mHorizontal ? mCS->getXTicksLabelStyle() : mCS->getYTicksLabelStyle())
               : Mut::Token();
}

Mut::Token Plot2dAxisBase::titleAlignment() const
{
    return mCS ? (mHorizontal ? mCS->getXAxisTitleAlignment() : mCS->getYAxisTitleAlignment())
               : Mut::Token();
}

// Sets font and text angle on the canvas for labels and leaves them there; callers save both
// before and restore them after. Shifted labels are turned on the vertical axis but stay upright
// on the horizontal one.
void Plot2dAxisBase::setLabelFont(Tark::Canvas* c) const
{
    using namespace PlotDom;
    FontStyle const f = mCS ? mCS->getTicksLabelFont() : FontStyle::standard();
    Mut::Token const style = labelStyle();
    long const angle = style == tok_Diagonal                                             ? 45
                       : style == tok_Vertical || (!mHorizontal && style == tok_Shifted) ? 90
                                                                                         : 0;
    c->font(Tark::Font(f.family.text(), long(f.size) * 20, f.bold, f.italic),
            Tark::Gauge::local8bit, angle);
}

// The place of this axis on the other one, in that axis's model units. A horizontal axis in a box
// or frame sits at the lower end of the vertical range wherever the crossing is, so that range has
// to be settled first.
double Plot2dAxisBase::standsAt() const
{
    using namespace PlotDom;
    if (!mHorizontal || !mCS)
        return mCrossing;
    Mut::Token const axes = mCS->getAxes();
    if (axes == tok_Boxed || axes == tok_Frame) {
        double lo;
        other()->getRange(&lo, nullptr);
        return lo;
    }
    return mCrossing;
}

// Takes the range in axis units and the crossing as a value on the other axis. The coordinate
// system must know the other range by now.
void Plot2dAxisBase::setup(double& lo, double& hi, double& crossing)
{
    mLo = lo, mHi = hi, mCrossing = crossing;
    double olo, ohi;
    if (mHorizontal)
        cs()->getYRange(&olo, &ohi);
    else
        cs()->getXRange(&olo, &ohi);
    // Labels go to the inner side when the axis stands near the far end of the other one. On a
    // linear axis and a range of 0 to 8 the limit is 7, so a crossing at 7.5 counts and one at 7
    // does not.
    mInside = crossing > olo + std::fabs(ohi - olo) * (mLog ? 2.0 / 3 : 7 * 0.125);
}

void Plot2dAxisBase::setTickAtNode(MDom::Node* n)
{
    mTicksAt = n;
}

void Plot2dAxisBase::setTitleNode(MDom::Node* n)
{
    mTitle = n;
}

void Plot2dAxisBase::reset()
{
    // The label box grows by merging in silent passes, and draw does not clear it for the
    // horizontal axis, so a new layout would otherwise inherit the sizes of the last.
    mMaxLabel = Tark::Rect();
}

// Fixes the regular ticks and stretches the range to an outer tick it almost reaches. It changes
// mLo and mHi, so it has to follow setup.
void Plot2dAxisBase::setTickDelta(double step, double first)
{
    mStep = step;
    mFirst = first;
    // A step of 0 means no regular ticks; those listed in the document are still drawn.
    if (step == 0)
        return;
    if (mLog) {
        mLast = mHi;
        return;
    }
    // A quarter of the distance between neighbouring ticks, minor ones counted: a step of 2 with 3
    // minor ticks gives 2 / 16 = 0.125.
    double const t = step / (4 * double(ticksBetween()) + 4);
    // When the range starts within that tolerance of the tick before first, that tick becomes the
    // first one; the range is then lowered to it if it lies below.
    if (mLo < first && std::fabs(mLo - (first - step)) < t)
        mFirst = first - step;
    if (mFirst < mLo)
        mLo = mFirst;
    // The first lattice value not below hi, in closed form.
    double L = mFirst;
    if (mHi > L) {
        // The division can round so that the result falls just short of mHi; the test after it
        // adds the missing step.
        L = mFirst + std::ceil((mHi - mFirst) / step) * step;
        if (L < mHi)
            L += step;
    }
    // With first 0, step 2 and tolerance 0.125, an upper end of 9.95 is near enough to 10 and the
    // range grows to it. An upper end of 9 is not, and stays the limit for ticks.
    mLast = std::fabs(L - mHi) < t ? L : mHi;
    if (mLast > mHi)
        mHi = mLast;
}

// Gives the range in model units, the form that at expects for the other axis. Either pointer may
// be null.
void Plot2dAxisBase::getRange(double* lo, double* hi)
{
    if (lo)
        *lo = model(mLo);
    if (hi)
        *hi = model(mHi);
}

void Plot2dAxisBase::drawSilent(bool on)
{
    mSilent = on;
}
Tark::Rect Plot2dAxisBase::forbiddenArea()
{
    return mForbidden;
}
Tark::Rect Plot2dAxisBase::tipRect()
{
    return mTip;
}
bool Plot2dAxisBase::annotInside()
{
    return mInside;
}

// The room in millimetres that one label takes along the axis, found from the largest label of the
// silent passes; a logarithmic axis answers 0.
double Plot2dAxisBase::max_tick_size(Tark::Canvas* c)
{
    using namespace PlotDom;
    if (mLog)
        return 0;
    Tark::Extent const dpi = c->dpi();
    if (!mHorizontal)
        return double(mMaxLabel.height()) / dpi.height * 25.4;
    Mut::Token const style = labelStyle();
    if (style == tok_Vertical)
        return double(mMaxLabel.height()) / dpi.width * 25.4;
    // A label 48 pixels wide at 96 dpi takes 12.7 mm. Shifted and diagonal labels count half, 6.35
    // mm, since neighbours may overlap in width.
    double const w = double(mMaxLabel.width()) / dpi.width * 25.4;
    return style == tok_Shifted || style == tok_Diagonal ? w / 2 : w;
}

// Draws line, ticks and title in this order: the title is set off by what the labels need. In
// silent mode the same steps run and only sizes are recorded.
void Plot2dAxisBase::draw(Tark::View*, Tark::Canvas* c, Tark::Rect* r, bool)
{
    if (!r)
        return;
    if (!mHorizontal)
        mMaxLabel = Tark::Rect();
    // Each step gets a copy of its own because some steps assign their rectangle instead of
    // merging into it. Merging the copies at the end keeps whatever the caller's rectangle
    // covered.
    Tark::Rect a = *r, b = *r, t = *r;
    drawLine(c, a);
    // Drawn, the line leaves the rectangle as it was: the tip is added here.
    if (!(mTip == Tark::Rect()))
        a.merge(mTip);
    drawTicks(c, b);
    drawTitle(c, t);
    r->merge(a);
    r->merge(b);
    r->merge(t);
}

// Grows r by what the axis would cover. The pass also refreshes the line area, the tip and the
// label size, which later steps read.
void Plot2dAxisBase::calcExtension(Tark::Canvas* c, Tark::Rect& r)
{
    bool const was = mSilent;
    mSilent = true;
    draw(nullptr, c, &r, false);
    mSilent = was;
}

// Reuses drawTicks to find the positions, with mGridMode turning each tick into a line across the
// other axis's range.
void Plot2dAxisBase::drawGrid(Tark::Canvas* c, bool grid, bool subgrid)
{
    if (!mCS)
        return;
    long const style = lineStyle(mCS->getGridLineStyle());
    // A width of -1 marks a kind of line that is switched off. It must be negative, because a
    // width of 0 is still drawn.
    mGridPen =
        Tark::Pen(grid ? U(c, mCS->getGridLineWidth()) : -1, color(mCS->getGridLineColor()), style);
    mSubgridPen =
        Tark::Pen(subgrid ? U(c, mCS->getSubgridLineWidth()) : -1,
                  color(mCS->getSubgridLineColor()), lineStyle(mCS->getSubgridLineStyle()));
    mGridMode = true;
    Tark::Rect r;
    drawTicks(c, r);
    mGridMode = false;
}

// Also records mForbidden and mTip, in silent mode as well, for the other axis to test its labels
// and tip against.
void Plot2dAxisBase::drawLine(Tark::Canvas* c, Tark::Rect& r)
{
    using namespace PlotDom;
    if (!mCS)
        return;
    Tark::Pen const pen(U(c, mCS->getAxesLineWidth()), color(mCS->getAxesLineColor()), 0);
    long const w = pen.width;
    Mut::Token const axes = mCS->getAxes();
    Tark::Point const P = at(mLo, standsAt()), Q = at(mHi, standsAt());
    mLine[0] = P, mLine[1] = Q;
    // Device y grows downwards, so on the vertical axis the upper end Q gives the top edge, while
    // on the horizontal one P and Q give left and right.
    if (mHorizontal)
        mForbidden = Tark::Rect(long(P.y) - w, long(P.x) - w, long(P.y) + w, long(Q.x) + w);
    else
        mForbidden = Tark::Rect(long(Q.y) - w, long(P.x) - w, long(P.y) + w, long(P.x) + w);
    // What a line covers, one pixel more towards the far side: a line on
    // the right or bottom edge of the plot area lies just outside it, and
    // how the mapping rounds there differs between measuring and drawing.
    // Without the room the line falls outside the picture.
    auto cover = [&](Tark::Point a, Tark::Point b) {
        r.merge(Tark::Rect(std::min(long(a.y), long(b.y)) - w, std::min(long(a.x), long(b.x)) - w,
                           std::max(long(a.y), long(b.y)) + w + 1,
                           std::max(long(a.x), long(b.x)) + w + 1));
    };
    r.merge(mForbidden);
    cover(P, Q);
    if (!mSilent)
        c->line(P, Q, pen, true);
    // In a box the axis is drawn a second time at the far end of the other range, and it carries
    // no tip. An empty mTip is how the other methods recognise that.
    if (axes == tok_Boxed) {
        double ohi;
        other()->getRange(nullptr, &ohi);
        Tark::Point const A = at(mLo, ohi), B = at(mHi, ohi);
        cover(A, B);
        if (!mSilent)
            c->line(A, B, pen, true);
        mTip = Tark::Rect();
        return;
    }
    if (!mCS->getAxesTips()) {
        mTip = Tark::Rect();
        return;
    }
    // The tip starts one millimetre past the end of the range, with its point a further tl along;
    // the last line drawn below bridges that gap.
    long const tw = U(c, tipWidth), tl = U(c, tipLength), one = U(c, 1);
    Tark::Point T[3];
    if (mHorizontal) {
        T[0] = Q + Tark::Point(tl + one, 0);
        T[1] = Q + Tark::Point(one, -tw);
        T[2] = Q + Tark::Point(one, tw);
        mTip = Tark::Rect(long(Q.y) - tw, long(Q.x) + one, long(Q.y) + tw, T[0].x);
    } else {
        T[0] = Q - Tark::Point(0, tl + one);
        T[1] = Q + Tark::Point(tw, -one);
        T[2] = Q + Tark::Point(-tw, -one);
        mTip = Tark::Rect(T[0].y, T[2].x, T[1].y, T[1].x);
    }
    if (mSilent) {
        r = mTip;
        return;
    }
    // A tip that would run into the other axis's line is not drawn. An empty area means that axis
    // has not been laid out and is no obstacle.
    if (mTip.intersects(other()->forbiddenArea()) && !(other()->forbiddenArea() == Tark::Rect()))
        return;
    c->fill_polygon(T, 3, Tark::Brush(Tark::Brush::solid, pen.color), false);
    c->line(T[0], T[1], pen, true);
    c->line(T[0], T[2], pen, true);
    c->line(T[1], T[2], pen, true);
    c->line(Q, T[0], pen, true);
}

// Walks the listed ticks, then the regular ones with their minor ticks, and hands each position to
// drawSingleTick in axis units.
void Plot2dAxisBase::drawTicks(Tark::Canvas* c, Tark::Rect& r)
{
    using namespace PlotDom;
    if (!mCS)
        return;
    // In grid mode the length is only a signal: -2 selects the main grid pen, and the halved -1 of
    // minor ticks the subgrid pen.
    long const len = mGridMode ? -2 : ticksVisible() ? U(c, mCS->getTicksLength()) : 0;
    bool const labels = labelsVisible() && !mGridMode;
    if (len == 0 && !labels)
        return;
    Tark::Font const font = c->font();
    long const angle = c->text_angle();
    setLabelFont(c);

    char format[8] = "%0.5g";
    // For a linear axis the number format is fitted to range and step, so it is chosen once for
    // the regular labels. Logarithmic labels use a format of their own.
    if (!mLog)
        SharedTools::getTickPrecision(mLo, mHi, format, mStep);

    char label[64];
    // Each child holds a position expression and, optionally, a label after it; a child that does
    // not begin with an expression is passed over.
    for (MDom::Node* t = mTicksAt ? mTicksAt->firstChild() : nullptr; t; t = t->nextSibling()) {
        MDom::Node* pos = t->firstChild();
        PlotDom::VExpr* val = dynamic_cast<PlotDom::VExpr*>(pos);
        if (!val)
            continue;
        double const v = val->val();
        // An unset position (NaN) has no place on the axis.
        if (!std::isfinite(v) || !(mHorizontal ? cs()->isInXRange(v) : cs()->isInYRange(v)))
            continue;
        char* text = nullptr;
        if (labels) {
            // A given label is copied, not passed on, because drawSingleTick edits its text in
            // place. It is cut to fit the buffer of 64 bytes.
            char const* given = pos->nextSibling() ? textOf(pos->nextSibling()) : nullptr;
            if (given)
                std::snprintf(label, sizeof label, "%s", given);
            else
                SharedTools::formatTickNumber(v, label, sizeof label, "%0.5g");
            text = label;
        }
        // Positions in the document are model values, so they need a logarithm here, which 0 and
        // negative values do not have.
        if (mLog && !(v > 0))
            continue;
        Tark::Rect ignored;
        drawSingleTick(c, ignored, mLog ? std::log10(v) : v, len, text);
    }

    if (mStep > 0) {
        long const n = ticksBetween();
        double const s = n >= 1 ? mStep / double(n + 1) : 0;
        // Works on a copy because drawSingleTick overwrites its rectangle; in grid mode the copy
        // comes back unchanged and the merge adds nothing.
        auto tick = [&](double v, long l, char* text) {
            Tark::Rect one = r;
            drawSingleTick(c, one, v, l, text);
            r.merge(one);
        };
        if (s > 0) {
            double v = mFirst - s;
            for (long i = 0; i < n && v >= mLo; ++i, v -= s)
                tick(v, len / 2, nullptr);
        }
        // The regular ticks and their labels: each label is measured first,
        // so that those that would run together on the canvas are left out.
        std::vector<double> majors;
        std::vector<std::string> texts;
        double M = mFirst;
        for (long k = 0; k < kMaxTicks; ++k) {
            // Computed from k each time, so that rounding errors do not add up over many ticks.
            double e = mFirst + double(k) * mStep;
            if (!(e <= mLast))
                break;
            M = e;
            // From -0.3 in steps of 0.1 the fourth tick comes out near 5.6e-17 rather than 0, and
            // its label would show that. Values this small against the range are set to 0.
            if (std::fabs(e) < (mHi - mLo) / 1e14)
                e = 0;
            majors.push_back(e);
            if (labels) {
                if (mLog)
                    SharedTools::formatTickNumber(std::pow(10.0, e), label, sizeof label, "%0.5g");
                else
                    SharedTools::formatTickNumber(e, label, sizeof label, format);
                SharedTools::formatTickLabel(label);
                texts.emplace_back(label);
            }
        }
        // Thinning removes labels only; a tick is still drawn for each major position.
        std::vector<bool> const shown =
            labels ? thinLabels(c, majors, texts, len) : std::vector<bool>(majors.size(), false);
        for (std::size_t k = 0; k < majors.size(); ++k) {
            double const e = majors[k];
            char* text = nullptr;
            if (shown[k]) {
                // Copied back into the local buffer because drawSingleTick needs text it may
                // change.
                std::snprintf(label, sizeof label, "%s", texts[k].c_str());
                text = label;
            }
            tick(e, len, text);
            for (long i = 1; i <= n; ++i) {
                // With 9 minor ticks, the major tick at 100 is followed by 90, 80 and so on down
                // to 10. They descend, so the first one below the range ends the loop.
                if (mLog) {
                    // The multiples of the decade below, in model units.
                    double const m = std::pow(10.0, e) * double(n + 1 - i) / double(n + 1);
                    if (!(m >= std::pow(10.0, mLo)) || !(m > 0))
                        break;
                    tick(std::log10(m), len / 2, nullptr);
                } else {
                    double const m = e - double(i) * s;
                    if (m < mLo)
                        break;
                    tick(m, len / 2, nullptr);
                }
            }
        }
        if (mLog && n >= 1) {
            // Above the last major tick the multiples of its decade's top,
            // as below every major tick.
            double const top = std::pow(10.0, M + mStep);
            for (long i = n; i >= 1; --i) {
                double const m = top * double(n + 1 - i) / double(n + 1);
                if (m <= std::pow(10.0, M))
                    continue;
                if (!(m <= std::pow(10.0, mHi)))
                    break;
                tick(std::log10(m), len / 2, nullptr);
            }
        } else if (s > 0) {
            double v = M + s;
            for (long i = 0; i < n && v <= mHi; ++i, v += s)
                tick(v, len / 2, nullptr);
        }
    }
    c->font(font, Tark::Gauge::local8bit, angle);
}

// Finds where the text begins for a tick at P of half length h, and whether it is turned upright.
// With the Shifted style each call flips mShifted, so calls must follow the order of the labels.
void Plot2dAxisBase::placeLabel(Tark::Canvas* c, Tark::Point P, long h, Tark::Box const& b, long& x,
                                long& y, bool& turned)
{
    using namespace PlotDom;
    long const W = b.width, a = b.ascent, d = b.descent, one = U(c, 1);
    Mut::Token const style = labelStyle();
    turned = false;
    if (mHorizontal) {
        if (style == tok_Vertical) {
            y = mInside ? long(P.y) - h - one : long(P.y) + h + W + one;
            x = long(P.x) + a / 2;
            turned = true;
        } else if (style == tok_Diagonal) {
            if (mInside) {
                x = P.x;
                y = long(P.y) - h;
            } else {
                y = long(P.y) + h + a;
                // The text would end below the tick; turning its start by 45 degrees about that
                // end keeps the end there and lets the text slope towards it.
                Tark::Point const t =
                    DrawTools::Rotate(Tark::Point(long(P.x) - W, y), Tark::Point(P.x, y), M_PI / 4);
                x = t.x, y = t.y;
            }
            x += a / 2;
        } else {
            // Centred under the tick: for P at 100, 200, a width of 30, h = 4, ascent 10 and
            // descent 3, the text starts at x = 85 with y = 217.
            x = long(P.x) - W / 2;
            y = mInside ? long(P.y) - h - one : long(P.y) + h + a + d;
        }
        // The second row lies one line height further from the axis, and labels switch rows in
        // turn.
        if (style == tok_Shifted) {
            if (mShifted)
                y += mInside ? -(a + d) : a + d;
            mShifted = !mShifted;
        }
        return;
    }
    if (style == tok_Vertical || style == tok_Shifted) {
        x = mInside ? long(P.x) + h + one + a : long(P.x) - h - one;
        // Turned text runs upwards from its start, so starting half its width below the tick
        // centres it.
        y = long(P.y) + W / 2;
        turned = true;
    } else if (style == tok_Diagonal) {
        if (mInside) {
            x = long(P.x) + h + one + a / 4;
            y = long(P.y) + a / 2;
        } else {
            Tark::Point const t = DrawTools::Rotate(Tark::Point(long(P.x) - h - W, P.y),
                                                    Tark::Point(long(P.x) - h, P.y), M_PI / 4);
            x = t.x, y = t.y;
        }
    } else {
        x = mInside ? long(P.x) + h + one : long(P.x) - h - one - W;
        y = long(P.y) + a / 2;
    }
    if (style == tok_Shifted) {
        if (mShifted)
            x += mInside ? a + d : -(a + d);
        mShifted = !mShifted;
    }
}

// Returns the area to reserve and sets box to the one used for collision tests; the two differ for
// diagonal labels. The label font must already be set on the canvas, as the text is measured with
// it.
Tark::Rect Plot2dAxisBase::placeLabelBox(Tark::Canvas* c, Tark::Point P, long h, char const* label,
                                         long& x, long& y, Tark::Rect& box)
{
    using namespace PlotDom;
    Tark::Box const b = c->text_box(label, long(std::strlen(label)));
    long const W = b.width, a = b.ascent, d = b.descent;
    bool turned;
    placeLabel(c, P, h, b, x, y, turned);
    box = turned
              ? Tark::Rect(y - W, x - a, y, x + d)
              : Tark::Rect(y - (mInside ? a + d : a), x, y - (mInside ? a + d : a) + a + d, x + W);
    // Layout gets the box of the turned text so that it leaves room for it;
    // which labels are drawn is decided on the box as set.
    if (labelStyle() != tok_Diagonal)
        return box;
    Tark::Point const o(x, y);
    Tark::Point const corners[4] = {Tark::Point(x, y - a), Tark::Point(x + W, y - a),
                                    Tark::Point(x, y + d), Tark::Point(x + W, y + d)};
    Tark::Rect covered(o, o);
    for (Tark::Point const& k : corners)
        covered.merge(DrawTools::Rotate(k, o, M_PI / 4));
    return covered;
}

// Decides which major ticks keep their labels. Boxes are measured once, and
// SharedTools::thinLabels then tries selections against the test passed to it.
std::vector<bool> Plot2dAxisBase::thinLabels(Tark::Canvas* c, std::vector<double> const& majors,
                                             std::vector<std::string> const& texts, long len)
{
    // Automatic ticks lie on multiples of the step: counted from 0, the
    // label of 0 stays. Ticks from an anchor count from the first.
    double const r = mFirst / mStep;
    // A first tick of 2 with step 0.5 is the fourth multiple, so the indices run 4, 5, 6 from
    // origin 0. A first tick of 0.3 with step 1 is no multiple, and counting starts there with 0.
    double const origin = std::fabs(r - std::round(r)) < 1e-6 ? 0 : mFirst;
    std::vector<double> index(majors.size());
    std::vector<Tark::Rect> boxes(majors.size());
    bool const shifted = labelStyle() == PlotDom::tok_Shifted;
    bool const wasShifted = mShifted;
    for (std::size_t k = 0; k < majors.size(); ++k) {
        index[k] = std::round((majors[k] - origin) / mStep);
        // Measured unshifted: shifted labels alternate between two rows.
        mShifted = false;
        long x, y;
        Tark::Rect box;
        boxes[k] =
            placeLabelBox(c, at(majors[k], standsAt()), len / 2, texts[k].c_str(), x, y, box);
    }
    // Measuring flips the row marker as well, so it is put back for the labels drawn afterwards.
    mShifted = wasShifted;
    // Neighbours keep a third of the font's size between them.
    long const gap = std::max(2L, c->font_em() / 3);
    return SharedTools::thinLabels(index, [&](std::vector<std::size_t> const& kept) {
        // Shifted labels meet those two places on, in their own row.
        std::size_t const step = shifted ? 2 : 1;
        // The labels follow the axis, so comparing neighbours in a row is enough. A selection with
        // fewer labels than one comparison needs passes.
        for (std::size_t j = step; j < kept.size(); ++j) {
            Tark::Rect const& a = boxes[kept[j - step]];
            Tark::Rect const& b = boxes[kept[j]];
            if (Tark::Rect(long(a.top) - gap, long(a.left) - gap, long(a.bottom) + gap,
                           long(a.right) + gap)
                    .intersects(b))
                return false;
        }
        return true;
    });
}

// Draws or measures one tick at v, in axis units, with an optional label, and assigns r instead of
// merging into it. The label text may be changed.
void Plot2dAxisBase::drawSingleTick(Tark::Canvas* c, Tark::Rect& r, double v, long len, char* label)
{
    using namespace PlotDom;
    double olo, ohi;
    other()->getRange(&olo, &ohi);
    if (mGridMode) {
        Tark::Pen const& pen = len == -2 ? mGridPen : mSubgridPen;
        if (pen.width >= 0)
            c->line(at(v, olo), at(v, ohi), pen, true);
        return;
    }
    long const h = len / 2;
    Tark::Point const Ph = mHorizontal ? Tark::Point(0, h) : Tark::Point(h, 0);
    // A box repeats each tick on its opposite side. That side is not measured here, since it adds
    // nothing to the label layout.
    if (mCS && mCS->getAxes() == tok_Boxed && !mSilent) {
        Tark::Point const E = at(v, ohi);
        c->line(E + Ph, E - Ph);
    }
    Tark::Point const P = at(v, standsAt());
    if (!mSilent && len != 0)
        c->line(P + Ph, P - Ph);
    if (!label) {
        r = Tark::Rect(P - Ph, P + Ph);
        return;
    }
    SharedTools::formatTickLabel(label);
    long const n = long(std::strlen(label));
    Tark::Box const b = c->text_box(label, n);
    long const W = b.width, a = b.ascent, d = b.descent;
    long x, y;
    Tark::Rect box;
    Tark::Rect const covered = placeLabelBox(c, P, h, label, x, y, box);
    if (mSilent) {
        // Stored unturned and from a common origin, so the merge keeps the greatest height and the
        // greatest width: labels of 10 by 30 and 12 by 20 give 12 by 30.
        mMaxLabel.merge(Tark::Rect(0, 0, a + d, W));
        r = covered;
        return;
    }
    r = covered;
    Plot2dAxisBase* o = other();
    // A label lying on the other axis's line is left out although its tick is drawn. Silent passes
    // have returned before this and still reserve its room.
    if (box.intersects(o->forbiddenArea()) && !(o->forbiddenArea() == Tark::Rect()))
        return;
    Tark::Rect const tip = o->tipRect();
    // A label that meets the other axis's arrow is moved beside it instead of dropped: to the side
    // that axis's labels do not use, or, for the vertical axis, level with the top of the tip.
    if (!(tip == Tark::Rect()) && box.intersects(tip)) {
        if (mHorizontal)
            x = o->annotInside() ? long(tip.left) - W : long(tip.right) + U(c, 1);
        else
            y = tip.top;
    }
    c->text(label, n, Tark::Point(x, y));
}

// Places the title clear of ticks and labels and assigns its box to r. Without a title text r
// stays as it was.
void Plot2dAxisBase::drawTitle(Tark::Canvas* c, Tark::Rect& r)
{
    using namespace PlotDom;
    char const* text = textOf(mTitle);
    if (!text || !mCS)
        return;
    bool const tips = mCS->getAxesTips();
    Mut::Token const align = titleAlignment();
    Mut::Token h = tok_Left;
    Tark::Point A;
    double const mid = (model(mLo) + model(mHi)) / 2;
    // Takes model values; at would raise 10 to them once more on a logarithmic axis.
    auto atModel = [&](double v) {
        return mHorizontal ? cs()->m2p(v, mCrossing, true) : cs()->m2p(mCrossing, v, true);
    };
    long const tl = U(c, tipLength);
    if (align == tok_Begin)
        A = atModel(model(mLo));
    else if (align == tok_End) {
        A = atModel(model(mHi));
        // At the end of the axis the title moves on by the length of the tip.
        if (tips)
            A += mHorizontal ? Tark::Point(tl, 0) : Tark::Point(0, -tl);
        h = tok_Right;
    } else if (align == tok_Center) {
        A = atModel(mid);
        h = tok_Center;
    }

    bool const anyTicks = mStep != 0 || mTicksAt;
    long labelHeight = 0;
    if (anyTicks && labelsVisible()) {
        // The height must come from the label font, not the title's, so the font is switched for
        // this measurement and restored.
        Tark::Font const font = c->font();
        long const angle = c->text_angle();
        setLabelFont(c);
        labelHeight = mLog && mHorizontal ? c->font_X_height() : c->font_em() + c->font_leading();
        c->font(font, Tark::Gauge::local8bit, angle);
    }
    long const tick = anyTicks && ticksVisible() ? U(c, mCS->getTicksLength()) : 0;
    long const one = U(c, 1);
    Mut::Token const justify = mCS->getAxesTitleFont().alignment;
    Mut::Token v = tok_Bottom;
    double angle = 0;
    long x = A.x, y = A.y;
    if (mHorizontal) {
        if (mLog) {
            y = mInside ? long(A.y) - tick / 2 - one - labelHeight
                        : long(A.y) + tick / 2 + labelHeight + one;
            v = mInside ? tok_Bottom : tok_Top;
        } else if (mInside) {
            y = long(A.y) - tick / 2 - one - labelHeight - mMaxLabel.height();
            v = tok_Top;
        } else {
            // Without measured labels the title still keeps the tip's width away from the axis, so
            // that the arrow does not touch it.
            long const extra = mMaxLabel.height() ? mMaxLabel.height() : U(c, tipWidth);
            y = long(A.y) + tick / 2 + labelHeight + one + extra;
            v = tok_Bottom;
        }
    } else {
        long const half = (ticksVisible() ? U(c, mCS->getTicksLength()) : 0) / 2;
        long const width = mMaxLabel.width();
        if (mCS->getYAxisTitleOrientation() == tok_Vertical) {
            // Turned by 90 degrees, the text runs along the axis, so its horizontal alignment
            // follows the title's place on the axis and the vertical one its side.
            angle = M_PI / 2;
            x = mInside ? long(A.x) + half + one + width : long(A.x) - half - one - width;
            v = mInside ? tok_Top : tok_Bottom;
            h = align == tok_End ? tok_Right : align == tok_Center ? tok_Center : tok_Left;
        } else {
            // Upright text swaps these roles: the horizontal alignment keeps it on its side of the
            // axis, and the vertical one follows the place along it.
            x = mInside ? long(A.x) + half + one + width : long(A.x) - half - 2 * one - width;
            h = mInside ? tok_Left : tok_Right;
            v = align == tok_End ? tok_Top : align == tok_Center ? tok_Center : tok_Bottom;
        }
    }
    // One call serves both passes: the flag for silent mode is handed on, and the box comes back
    // either way.
    r = DrawTools::DrawMLText(c, text, Tark::Point(x, y), h, v, justify, angle, mSilent);
}

}  // namespace Graph2d
