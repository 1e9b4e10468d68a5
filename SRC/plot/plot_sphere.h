// Sphere: a closed sphere of a 3D image given by its centre and radius,
// filled in one colour.
#ifndef PLOT_SPHERE_H
#define PLOT_SPHERE_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Sphere : public PrimitiveOf<Sphere, id_Sphere> {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x3;  // Center and Radius are mandatory
    P3 center{0, 0, 0};
    double radius = 1.0;  // never below 0
    RGBA fillColor = RGBA(0xFF000000u);
    Mut::Token shading;
};

}  // namespace PlotDom

#endif
