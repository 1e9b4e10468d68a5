// Lines3d: straight line pieces of a 3D image from one ordered point list:
// separate segments, an open or a closed polyline, as Type says.
#ifndef PLOT_LINES3D_H
#define PLOT_LINES3D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Lines3d : public PrimitiveOf<Lines3d, id_Lines3d, P3List>, public LineColorScheme3d {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x80;  // Type is mandatory
    Mut::Token type;                 // Lines, LineStrip or LineLoop once read
    Mut::Token lineStyle;
    double lineWidth = 0.5;
    Mut::Token pointStyle;
    double pointSize = 2.0;
    bool pointsVisible = false;
};

}  // namespace PlotDom

#endif
