// ColorArray2d: a raster of XMesh × YMesh equal cells over XMin..XMax and
// YMin..YMax, one colour per cell, row by row from the bottom with x running
// fastest. The colours are the element's text content.
#ifndef PLOT_COLORARRAY2D_H
#define PLOT_COLORARRAY2D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

#include <vector>

namespace PlotDom {

class ColorArray2d : public PrimitiveOf<ColorArray2d> {
public:
    explicit ColorArray2d(MDom::Document* doc) : PrimitiveOf(doc) {}
    static PropertyListMgr& properties();

    Mut::Token tagName() const override { return getToken(id_ColorArray2d); }
    std::ostream& putXml(std::ostream& os) override;

    // A well-formed array holds at least XMesh × YMesh; more are kept.
    std::vector<RGBA> colors;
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

// The colours, copied into a clone.
void copyPrimitiveData(ColorArray2d* from, ColorArray2d* to, bool deep);

}  // namespace PlotDom

#endif
