// The panes of straight primitives: lines, rays and segments, and vertical
// asymptotes.
#ifndef RENDER2D_LINES_H
#define RENDER2D_LINES_H

#include "render2d/render2d_object.h"

#include <map>

namespace Graph2d {

// A Line2d: a segment, a ray from From through To, or an infinite line.
class Plot2dLine : public Plot2dMultiPane {
public:
    Plot2dLine(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

    void drawSelf(Tark::Canvas* canvas) override;
    void preDrawSelf(Tark::Canvas* canvas) override;
    void postDrawSelf(Tark::Canvas*) override {}
    void updateSelection(Tark::Canvas* canvas, MDom::Element* e) override { Plot2dPane::updateSelection(canvas, e); }
    bool contains(Tark::Point) override { return false; }
    void get_range(double&, double&, double&, double&) override {}
    void calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r) override;

    // p = q + f (p - q).
    virtual void movePoint(PlotDom::P2& p, PlotDom::P2 q, double f);

private:
    bool mHighlight = false;
};

// A VerticalAsymptote: a vertical line across the whole drawing area.
class Plot2dVerticalAsymptote : public Plot2dMultiPane {
public:
    Plot2dVerticalAsymptote(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
};

// Puts the makers of the panes above into a frame's primitive table.
void addLinePanes(std::map<Mut::Token, Plot2dImg::PrimitiveMaker>& table);

} // namespace Graph2d

#endif
