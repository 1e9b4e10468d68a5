// DensityArray2d: a raster of XMesh × YMesh equal cells over XMin..XMax and
// YMin..YMax, one density per cell (row by row from the bottom, x running
// fastest), coloured between the smallest and the largest density. The
// densities are the element's text content.
#ifndef PLOT_DENSITYARRAY2D_H
#define PLOT_DENSITYARRAY2D_H

#include "plot/plot_grid2d.h"

#include <vector>

namespace PlotDom {

class DensityArray2d : public Grid2dOf<DensityArray2d, id_DensityArray2d> {
public:
    using Grid2dOf::Grid2dOf;
    static PropertyListMgr& properties();

    std::ostream& putXml(std::ostream& os) override;

    // A well-formed array holds at least XMesh × YMesh; more are kept.
    std::vector<double> values;
    RGBA fillColor = RGBA(0xFF000000u);
    Mut::Token fillColorType;
    RGBA fillColor2 = RGBA(0xFF000000u);
};

// The values, copied into a clone.
void copyPrimitiveData(DensityArray2d* from, DensityArray2d* to, bool deep);

}  // namespace PlotDom

#endif
