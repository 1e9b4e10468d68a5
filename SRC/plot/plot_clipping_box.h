// ClippingBox: the axis-parallel box a 3D scene is clipped to.
#ifndef PLOT_CLIPPING_BOX_H
#define PLOT_CLIPPING_BOX_H

#include "plot/plot_element.h"

namespace PlotDom {

class ClippingBox : public PrimitiveOf<ClippingBox, id_ClippingBox> {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x3F;  // all six bounds
    double xMin = -1.0;
    double yMin = -1.0;
    double zMin = -1.0;
    double xMax = 1.0;
    double yMax = 1.0;
    double zMax = 1.0;
};

}  // namespace PlotDom

#endif
