// Pt2d: one point of a 2D image, with its point style.
#ifndef PLOT_POINT_H
#define PLOT_POINT_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Pt2d : public PrimitiveOf<Pt2d, id_Pt2d> {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x1;  // Position is mandatory
    P2 position{0, 0};
    Mut::Token pointStyle;
    double pointSize = 2.0;
    RGBA pointColor = RGBA(0xFF000000u);
    bool pointsVisible = true;
};

}  // namespace PlotDom

#endif
