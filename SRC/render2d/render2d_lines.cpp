#include "render2d/render2d_lines.h"
#include "render2d/render2d_coordsys.h"
#include "plot/plot_line2d.h"
#include "plot/plot_tokens.h"
#include "plot/plot_vertical_asymptote.h"

#include <cmath>

namespace Graph2d {

namespace {

// Pulling ends in and pushing them out stops after this many rounds.
int const kMaxMoves = 64;

Tark::Color colorOf(PlotDom::RGBA c) { return Tark::Color(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

long penStyle(Mut::Token t)
{
    if (t == PlotDom::tok_Dashed)
        return Tark::Pen::dashed;
    if (t == PlotDom::tok_Dotted)
        return Tark::Pen::dotted;
    return Tark::Pen::solid;
}

bool finite(PlotDom::P2 const& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A point without finite coordinates is never in range.
bool outside(Plot2dCoordSystem* cs, PlotDom::P2 const& p) { return !finite(p) || cs->isOutOfDeviceRange(p, nullptr); }

bool inside(Tark::Rect const& r, Tark::Point p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

Plot2dMultiPane* makeLine(MDom::Node* n, Plot2dImg* f) { return new Plot2dLine(n, f); }
Plot2dMultiPane* makeAsymptote(MDom::Node* n, Plot2dImg* f) { return new Plot2dVerticalAsymptote(n, f); }

} // namespace

void addLinePanes(std::map<Mut::Token, Plot2dImg::PrimitiveMaker>& table)
{
    table[PlotDom::tok_Line2d] = makeLine;
    table[PlotDom::tok_VerticalAsymptote] = makeAsymptote;
}

// ---------------------------------------------------------------- line

void Plot2dLine::movePoint(PlotDom::P2& p, PlotDom::P2 q, double f)
{
    p.x = q.x + f * (p.x - q.x);
    p.y = q.y + f * (p.y - q.y);
}

void Plot2dLine::calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r)
{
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
    Tark::Rect r = mFrame;
    calc_smallest_enclosing(canvas, r);
    StClipRect clip(canvas);
    clip.Adopt(r, true);
    long const w = DrawTools::Unit2Pixel(canvas, e->lineWidth);
    canvas->pen(mHighlight ? SelectionPen() : Tark::Pen(w, colorOf(e->lineColor), penStyle(e->lineStyle)), true);

    auto done = [&] { canvas->pen(saved, true); };
    if (a.x == b.x && a.y == b.y) {
        Tark::Point p = m2p(a.x, a.y, false);
        DrawTools::DrawPoint(canvas, p, PlotDom::tok_FilledCircles, 2 * w);
        return done();
    }
    if (outside(cs, a) && outside(cs, b)) {
        PlotDom::P2 const m{(a.x + b.x) / 2, (a.y + b.y) / 2};
        if (outside(cs, m))
            return done();
        for (int n = 0; n < kMaxMoves && outside(cs, a); ++n)
            movePoint(a, m, 0.75);
        for (int n = 0; n < kMaxMoves && outside(cs, b); ++n)
            movePoint(b, m, 0.75);
    } else {
        for (int n = 0; n < kMaxMoves && outside(cs, a); ++n)
            movePoint(a, b, 0.75);
        for (int n = 0; n < kMaxMoves && outside(cs, b); ++n)
            movePoint(b, a, 0.75);
    }
    PlotDom::P2 from = a, to = b;
    if (e->extension != PlotDom::tok_Finite) {
        for (int n = 0; n < kMaxMoves && finite(to) && cs->isInXRange(to.x) && cs->isInYRange(to.y); ++n)
            movePoint(to, a, 2);
        if (e->extension != PlotDom::tok_SemiInfinite)
            for (int n = 0; n < kMaxMoves && finite(from) && cs->isInXRange(from.x) && cs->isInYRange(from.y); ++n)
                movePoint(from, b, 2);
    }
    if (finite(from) && finite(to))
        canvas->line(m2p(from.x, from.y, false), m2p(to.x, to.y, false));
    done();
}

// ---------------------------------------------------------------- vertical asymptote

void Plot2dVerticalAsymptote::draw(Tark::View*, Tark::Canvas* canvas, Tark::Rect r, bool)
{
    auto* e = dynamic_cast<PlotDom::VerticalAsymptote*>(mElement);
    if (!e || !e->visible || !std::isfinite(e->position))
        return;
    Tark::Point const p = m2p(e->position, 0, false);
    Tark::Pen const pen(DrawTools::Unit2Pixel(canvas, e->width), colorOf(e->color), penStyle(e->style));
    canvas->line(Tark::Point(p.x, r.top), Tark::Point(p.x, r.bottom), pen, true);
}

} // namespace Graph2d
