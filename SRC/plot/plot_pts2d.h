// Pts2d: a list of points of a 2D image, each optionally with its own colour.
#ifndef PLOT_PTS2D_H
#define PLOT_PTS2D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Pts2d : public PtsOf<Pts2d, id_Pts2d, P2List> {
public:
    using PtsOf::PtsOf;
    static PropertyListMgr& properties();
};

}  // namespace PlotDom

#endif
