// Pts2d: a list of points of a 2D image, each optionally with its own colour.
#ifndef PLOT_PTS2D_H
#define PLOT_PTS2D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Pts2d : public PrimitiveOf<Pts2d, P2List> {
public:
    explicit Pts2d(MDom::Document* doc) : PrimitiveOf(doc) {}
    static PropertyListMgr& properties();

    Mut::Token tagName() const override { return getToken(id_Pts2d); }

    uint32_t attributeFlags = 0;
    Mut::Token pointStyle;
    double pointSize = 2.0;
    RGBA pointColor = RGBA(0xFF000000u);
    bool pointsVisible = true;
};

}  // namespace PlotDom

#endif
