// DensityArray2d: a raster of XMesh × YMesh equal cells over XMin..XMax and
// YMin..YMax, one density per cell (row by row from the bottom, x running
// fastest), coloured between the smallest and the largest density. The
// densities are the element's text content.
#ifndef PLOT_DENSITYARRAY2D_H
#define PLOT_DENSITYARRAY2D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

#include <vector>

namespace PlotDom {

class DensityArray2d : public PrimitiveOf<DensityArray2d> {
public:
    explicit DensityArray2d(MDom::Document* doc) : PrimitiveOf(doc) {}
    static PropertyListMgr& properties();

    Mut::Token tagName() const override { return getToken(id_DensityArray2d); }
    std::ostream& putXml(std::ostream& os) override;

    // A well-formed array holds at least XMesh × YMesh; more are kept.
    std::vector<double> values;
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
    RGBA fillColor = RGBA(0xFF000000u);
    Mut::Token fillColorType;
    RGBA fillColor2 = RGBA(0xFF000000u);
};

// The values, copied into a clone.
void copyPrimitiveData(DensityArray2d* from, DensityArray2d* to, bool deep);

}  // namespace PlotDom

#endif
