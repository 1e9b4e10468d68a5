// Mesh3d: a parametric surface of a 3D image, a grid of points in u and v
// drawn as a filled patch, as its parameter lines and as points at the
// mesh nodes.
#ifndef PLOT_MESH3D_H
#define PLOT_MESH3D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Mesh3d : public PrimitiveOf<Mesh3d, id_Mesh3d, P3List>,
               public LineColorScheme3d,
               public FillColorScheme3d {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    static uint32_t Mesh3d::*meshAttributeFlags() { return &Mesh3d::attributeFlags; }

    // UMesh and VMesh are mandatory: set bits always on. Until the reader
    // sets them they hold 1, a value a written file can carry.
    uint32_t attributeFlags = 0x3;
    long uMesh = 1;
    long vMesh = 1;
    long uSubmesh = 0;
    long vSubmesh = 0;
    bool xLinesVisible = true;
    bool yLinesVisible = true;
    bool uLinesVisible = true;
    bool vLinesVisible = true;
    Mut::Token lineStyle;
    double lineWidth = 0.5;  // millimetres
    Mut::Token pointStyle;
    double pointSize = 2;  // millimetres
    bool filled = true;
    Mut::Token shading;
    bool pointsVisible = true;
    bool hasLineColors = false;
    bool useXYLinesVisible = false;
};

}  // namespace PlotDom

#endif
