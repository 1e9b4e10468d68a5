// Plane: the plane of a 3D image through Position, perpendicular to Normal,
// drawn as a surface with mesh lines.
#ifndef PLOT_PLANE_H
#define PLOT_PLANE_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Plane : public PrimitiveOf<Plane, id_Plane> {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x3;  // Position and Normal are mandatory
    P3 position{0, 0, 0};
    P3 normal{0, 0, 1};
    bool filled = true;
    RGBA fillColor = RGBA(0xFF000000u);  // opaque white once attached and unstyled
    long uMesh = 10;
    long vMesh = 10;
    bool linesVisible = false;
    RGBA lineColor = RGBA(0xFF000000u);
};

}  // namespace PlotDom

#endif
