// Pts3d: a list of points of a 3D image, each optionally with a normal and
// one or two colours of its own.
#ifndef PLOT_PTS3D_H
#define PLOT_PTS3D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Pts3d : public PrimitiveOf<Pts3d, P3List> {
public:
    explicit Pts3d(MDom::Document* doc) : PrimitiveOf(doc) {}
    static PropertyListMgr& properties();

    Mut::Token tagName() const override { return getToken(id_Pts3d); }

    uint32_t attributeFlags = 0;
    Mut::Token pointStyle;
    double pointSize = 2.0;
    RGBA pointColor = RGBA(0xFF000000u);
    bool pointsVisible = true;
};

}  // namespace PlotDom

#endif
