// Poly3d: a 3D polyline or polygon of an image, drawn as points, as the
// segments between consecutive points and as a filled, shaded face.
#ifndef PLOT_POLY3D_H
#define PLOT_POLY3D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Poly3d : public PrimitiveOf<Poly3d, id_Poly3d, P3List>, public LineColorScheme3d {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    static uint32_t Poly3d::*polyAttributeFlags() { return &Poly3d::attributeFlags; }

    uint32_t attributeFlags = 0;
    bool linesVisible = false;
    Mut::Token lineStyle;
    double lineWidth = 0.5;  // millimetres
    bool closed = false;
    bool pointsVisible = false;
    Mut::Token pointStyle;
    double pointSize = 2;  // millimetres
    bool filled = true;
    Mut::Token shading;
    RGBA fillColor = RGBA(0xFF000000u);
    bool hasLineColors = false;  // the element's own only
};

}  // namespace PlotDom

#endif
