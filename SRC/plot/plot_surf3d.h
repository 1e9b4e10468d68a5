// Surf3d: a free-form surface of a 3D image, its points grouped into
// triangles or quadrilaterals by Type, drawn as faces, edges and points.
#ifndef PLOT_SURF3D_H
#define PLOT_SURF3D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Surf3d : public PrimitiveOf<Surf3d, id_Surf3d, P3List>,
               public LineColorScheme3d,
               public FillColorScheme3d {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    static uint32_t Surf3d::*surfAttributeFlags() { return &Surf3d::attributeFlags; }

    uint32_t attributeFlags = 0x800;  // Type is mandatory
    Mut::Token type;                  // null until set
    Mut::Token lineStyle;
    double lineWidth = 0.5;  // millimetres
    Mut::Token pointStyle;
    double pointSize = 2;  // millimetres
    Mut::Token shading;
    bool meshVisible = false;
    bool pointsVisible = false;
    bool filled = true;
    bool hasLineColors = false;
};

}  // namespace PlotDom

#endif
