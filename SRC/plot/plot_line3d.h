// Line3d: the straight line through From and To of a 3D image, ending at its
// points or reaching beyond them as Extension says, drawn as a line or a tube.
#ifndef PLOT_LINE3D_H
#define PLOT_LINE3D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Line3d : public PrimitiveOf<Line3d, id_Line3d>, public LineStyled {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x3;  // From and To are mandatory
    P3 from{0, 0, 0};
    P3 to{1, 1, 1};
    Mut::Token extension;
    bool tubular = true;
    double tubeDiameter = 2.0;
};

}  // namespace PlotDom

#endif
