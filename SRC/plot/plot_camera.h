// Camera: an eye point, the point it looks at, an up direction, an opening
// angle (radians) and a projection, placed in a 3D plot.
#ifndef PLOT_CAMERA_H
#define PLOT_CAMERA_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Camera : public PrimitiveOf<Camera, id_Camera> {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x7;  // Position, FocalPoint, ViewingAngle
    P3 position{10, 0, 0};
    P3 focalPoint{0, 0, 0};
    P3 upVector{0, 0, 1};
    double viewingAngle = 0.5235987755982988;
    bool orthogonalProjection = false;
    bool keepUpVector = true;
};

}  // namespace PlotDom

#endif
