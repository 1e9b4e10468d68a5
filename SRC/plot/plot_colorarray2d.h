// ColorArray2d: a raster of XMesh × YMesh equal cells over XMin..XMax and
// YMin..YMax, one colour per cell, row by row from the bottom with x running
// fastest. The colours are the element's text content.
#ifndef PLOT_COLORARRAY2D_H
#define PLOT_COLORARRAY2D_H

#include "plot/plot_grid2d.h"

#include <vector>

namespace PlotDom {

class ColorArray2d : public Grid2dOf<ColorArray2d, id_ColorArray2d> {
public:
    using Grid2dOf::Grid2dOf;
    static PropertyListMgr& properties();

    std::ostream& putXml(std::ostream& os) override;

    // A well-formed array holds at least XMesh × YMesh; more are kept.
    std::vector<RGBA> colors;
};

// The colours, copied into a clone.
void copyPrimitiveData(ColorArray2d* from, ColorArray2d* to, bool deep);

}  // namespace PlotDom

#endif
