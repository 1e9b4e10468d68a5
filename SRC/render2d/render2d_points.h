// The panes of the primitives built on points: polylines and polygons,
// point lists and single points.
#ifndef RENDER2D_POINTS_H
#define RENDER2D_POINTS_H

#include "render2d/render2d_object.h"

#include <map>

namespace Graph2d {

class ColorInterpolator;
class Plot2dCoordSystem;

// A Poly2d.
class Plot2dPolyline : public Plot2dMultiPane {
public:
    Plot2dPolyline(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}
    ~Plot2dPolyline() override;

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    void drawSelf(Tark::Canvas* canvas) override;
    void preDrawSelf(Tark::Canvas* canvas) override;
    void postDrawSelf(Tark::Canvas*) override {}
    void updateSelection(Tark::Canvas*, MDom::Element*) override {}
    bool contains(Tark::Point p) override;
    void get_range(double& xmin, double& xmax, double& ymin, double& ymax) override;
    void calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r) override;

    // p = q + f (p - q).
    virtual void movePoint(PlotDom::P2& p, PlotDom::P2 q, double f);

    bool outOfRange() const { return mOutOfRange; }

    // Above this many points the solid segments that run inside one device
    // column merge into one stroke over the rows they cover, and a marker
    // is not drawn twice in a row at one place: about the same pixels in
    // calls bounded by the frame's width. Below it every segment is drawn
    // as it is.
    static std::size_t mergeAbove;

private:
    // The colour scheme along the line's direction, for the frame it was
    // first drawn in.
    ColorInterpolator* interpolator(Tark::Color c1, Tark::Color c2, bool hsv);

    // The key of what the merged strokes of a one-colour solid line depend
    // on: the points, the mapping to the device and the transformations.
    void strokeKey(Plot2dCoordSystem* cs, std::vector<double>& key) const;

    bool mOutOfRange = false;
    ColorInterpolator* mInterp = nullptr;
    // The strokes of the last merged drawing, as pairs of ends, replayed
    // while their key stays the same: a repaint at an unchanged view costs
    // the strokes (about the frame's width), not the points.
    std::vector<double> mStrokeKey;
    std::vector<Tark::Point> mStrokeEnds;
    Tark::Point mStrokeLast;
    bool mStrokeHaveLast = false;
    bool mStrokesValid = false;
    // The last smallest enclosing rectangle: its key (the stroke key, the
    // rectangle given and the margin), the answer and whether a point lay
    // outside the box.
    std::vector<double> mEnclosingKey;
    Tark::Rect mEnclosing;
    bool mEnclosingOut = false;
};

// A Pts2d.
class Plot2dPts : public Plot2dMultiPane {
public:
    Plot2dPts(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

    void draw(Tark::View* view, Tark::Canvas* canvas, Tark::Rect r, bool printing) override;
    void drawSelf(Tark::Canvas* canvas) override;
    void preDrawSelf(Tark::Canvas*) override {}
    void postDrawSelf(Tark::Canvas*) override {}
    void updateSelection(Tark::Canvas*, MDom::Element*) override {}
    bool contains(Tark::Point p) override;
    void get_range(double& xmin, double& xmax, double& ymin, double& ymax) override;
    void calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r) override;

    bool outOfRange() const { return mOutOfRange; }

private:
    bool mOutOfRange = false;
};

// A Pt2d.
class Plot2dPoint : public Plot2dMultiPane {
public:
    Plot2dPoint(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

    void drawSelf(Tark::Canvas* canvas) override;
    void preDrawSelf(Tark::Canvas*) override {}
    void postDrawSelf(Tark::Canvas*) override {}
    void updateSelection(Tark::Canvas*, MDom::Element*) override {}
    bool contains(Tark::Point) override { return false; }
    void get_range(double& xmin, double& xmax, double& ymin, double& ymax) override;
    void calc_smallest_enclosing(Tark::Canvas* canvas, Tark::Rect& r) override;
};

// The range of the point marks below pane that show (of visible objects,
// with PointsVisible) and the size of the largest, in millimetres; false
// when none shows.
bool markRange(Plot2dMultiPane* pane, double& xmin, double& xmax, double& ymin, double& ymax,
               double& size);

// Puts the makers of the panes above into a frame's primitive table.
void addPointPanes(std::map<Mut::Token, Plot2dImg::PrimitiveMaker>& table);
// Registers them with the frame pane again, replacing stand-ins.
void registerPointPanes();

}  // namespace Graph2d

#endif
