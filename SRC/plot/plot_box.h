// Box: the axis-parallel box of a 3D image between (XMin, YMin, ZMin) and
// (XMax, YMax, ZMax); the bounds are not put in order.
#ifndef PLOT_BOX_H
#define PLOT_BOX_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Box : public PrimitiveOf<Box, id_Box>, public LineStyled {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x3F;  // the six bounds are mandatory
    double xMin = -1.0;
    double yMin = -1.0;
    double zMin = -1.0;
    double xMax = 1.0;
    double yMax = 1.0;
    double zMax = 1.0;
    bool filled = true;
    RGBA fillColor = RGBA(0xFF000000u);
    bool linesVisible = true;
};

}  // namespace PlotDom

#endif
