// The scene pane as the canvas pane lays it out and forwards to it.
#ifndef RENDER2D_SCENE_H
#define RENDER2D_SCENE_H

#include "render2d/render2d_pane.h"

namespace PlotDom {
class PlotDocument;
}

namespace Graph2d {

class Plot2dScene : public Plot2dMultiPane {
public:
    // 0 in the cell the canvas gives, 1 relative, 2 absolute.
    enum Positioning { InCell = 0, Relative = 1, Absolute = 2 };

    Plot2dScene(MDom::Node* node, Plot2dPane* parent) : Plot2dMultiPane(node, parent) {}

    virtual void positioning(Positioning p) { mPositioning = p; }
    virtual void store_view(PlotDom::PlotDocument* doc, bool asViewingBoxes);
    virtual void reset_view();
    virtual void use_view(double& xmin, double& xmax, double& ymin, double& ymax);
    virtual void annot_only() { mAnnotOnly = true; }
    virtual void getLegendInfo(MDom::Node* node);
    virtual bool zoom(Tark::Rect& box);
    virtual bool zoom(Tark::Point& p, bool out);
    virtual void handleMove(Tark::Point from, Tark::Point to);
    virtual Plot2dPane* findQueryCOS(Tark::Point& p, Plot2dPane* selected);
    virtual Plot2dPane* getFirstCS();

    Positioning positioning() const { return mPositioning; }

protected:
    Positioning mPositioning = InCell;
    bool mAnnotOnly = false;
};

} // namespace Graph2d

#endif
