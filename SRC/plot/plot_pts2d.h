// Pts2d: a list of points of a 2D image, each optionally with its own colour.
#ifndef PLOT_PTS2D_H
#define PLOT_PTS2D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Pts2d : public PtsOf<Pts2d, P2List> {
public:
    explicit Pts2d(MDom::Document* doc) : PtsOf(doc) {}
    static PropertyListMgr& properties();

    Mut::Token tagName() const override { return getToken(id_Pts2d); }
};

}  // namespace PlotDom

#endif
