// The grid a 2D raster lays over a rectangle: XMesh × YMesh equal cells
// over XMin..XMax and YMin..YMax, with the look of the cell borders. The
// cells' content is the raster's own.
#ifndef PLOT_GRID2D_H
#define PLOT_GRID2D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

template <class Derived, int Tag>
class Grid2dOf : public PrimitiveOf<Derived, Tag> {
public:
    using PrimitiveOf<Derived, Tag>::PrimitiveOf;

    uint32_t attributeFlags = 0x3;  // XMesh and YMesh are mandatory
    long xMesh = 0;
    long yMesh = 0;
    double xMin = 0.0;
    double xMax = 1.0;
    double yMin = 0.0;
    double yMax = 1.0;
    bool linesVisible = false;  // cell borders
    double lineWidth = 0.5;
    RGBA lineColor = RGBA(0xFF000000u);
};

}  // namespace PlotDom

#endif
