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
    void updateSelection(Tark::Canvas* canvas, MDom::Element* e) override
    {
        Plot2dPane::updateSelection(canvas, e);
    }
    bool contains(Tark::Point) override { return false; }
    void get_range(double&, double&, double&, double&) override {}
    void calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r) override;

    // p = q + f (p - q).
    virtual void movePoint(PlotDom::P2& p, PlotDom::P2 q, double f);

private:
    bool mHighlight = false;
};

// An Arc2d: an elliptic arc, sector or full ellipse.
class Plot2dArc : public Plot2dMultiPane {
public:
    Plot2dArc(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

    void drawSelf(Tark::Canvas* canvas) override;
    void updateSelection(Tark::Canvas*, MDom::Element*) override {}
    bool contains(Tark::Point) override { return false; }
    void get_range(double& xmin, double& xmax, double& ymin, double& ymax) override;
    void calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r) override;
};

// An Arrow2d: a shaft with an open, closed or filled tip at To.
class Plot2dArrow : public Plot2dMultiPane {
public:
    Plot2dArrow(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    void drawSelf(Tark::Canvas* canvas) override;
    void preDrawSelf(Tark::Canvas* canvas) override;
    void updateSelection(Tark::Canvas* canvas, MDom::Element* e) override
    {
        Plot2dPane::updateSelection(canvas, e);
    }
    bool contains(Tark::Point) override { return false; }
    void get_range(double& xmin, double& xmax, double& ymin, double& ymax) override;
};

// The barbs W1, W2 of a tip of length len and full opening angle at p2 on
// a shaft from p1, and the middle m of their base. reduce brings the half
// angle down to at most pi.
struct ArrowTip {
    ArrowTip(Tark::Point p1, Tark::Point p2, long len, double angle, bool reduce);
    Tark::Point w1, w2, m;
    double half;
};

// A VerticalAsymptote: a vertical line across the whole drawing area.
class Plot2dVerticalAsymptote : public Plot2dMultiPane {
public:
    Plot2dVerticalAsymptote(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
};

// Puts the makers of the panes above into a frame's primitive table.
void addLinePanes(std::map<Mut::Token, Plot2dImg::PrimitiveMaker>& table);

}  // namespace Graph2d

#endif
