// Pts3d: a list of points of a 3D image, each optionally with a normal and
// one or two colours of its own.
#ifndef PLOT_PTS3D_H
#define PLOT_PTS3D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Pts3d : public PtsOf<Pts3d, id_Pts3d, P3List> {
public:
    using PtsOf::PtsOf;
    static PropertyListMgr& properties();
};

}  // namespace PlotDom

#endif
