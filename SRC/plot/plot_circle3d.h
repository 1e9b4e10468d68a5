// Circle3d: the circle of a 3D image of radius Radius around Center in the plane
// perpendicular to Normal, drawn as a disk with its outline.
#ifndef PLOT_CIRCLE3D_H
#define PLOT_CIRCLE3D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Circle3d : public PrimitiveOf<Circle3d, id_Circle3d>, public LineStyled {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x7;  // Center, Normal and Radius are mandatory
    P3 center{0, 0, 0};
    P3 normal{0, 0, 1};
    double radius = 1.0;  // never below 0
    bool filled = true;
    RGBA fillColor = RGBA(0xFF000000u);
    bool linesVisible = true;
};

}  // namespace PlotDom

#endif
