// Ellipsoid: a closed quadric surface of a 3D image given by its centre and
// its three semi-axes along x, y and z, filled in one colour.
#ifndef PLOT_ELLIPSOID_H
#define PLOT_ELLIPSOID_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Ellipsoid : public PrimitiveOf<Ellipsoid, id_Ellipsoid> {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0xF;  // Center and the semi-axes are mandatory
    P3 center{0, 0, 0};
    double semiAxisX = 1.0;  // each never below 0
    double semiAxisY = 1.0;
    double semiAxisZ = 1.0;
    RGBA fillColor = RGBA(0xFF000000u);
    Mut::Token shading;
};

}  // namespace PlotDom

#endif
