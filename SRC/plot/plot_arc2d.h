// Arc2d: the arc of the ellipse at Center with semi-axes SemiAxisX and
// SemiAxisY from StartAngle up to EndAngle (parameter angles), outlined,
// filled as a sector, or both.
#ifndef PLOT_ARC2D_H
#define PLOT_ARC2D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Arc2d : public PrimitiveOf<Arc2d, id_Arc2d>, public LineStyled {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    // The end angle files carry by default (not quite 2 pi).
    static constexpr double kEndAngle = 6.2831853;

    uint32_t attributeFlags = 0x7;  // Center and the semi-axes are mandatory
    P2 center{0, 0};
    double semiAxisX = 1.0;  // never below 0
    double semiAxisY = 1.0;
    double startAngle = 0.0;
    double endAngle = kEndAngle;
    bool filled = true;
    Mut::Token fillPattern;
    RGBA fillColor = RGBA(0xFF000000u);
    bool linesVisible = true;
    bool closed = false;  // the outline also draws the two radii
};

}  // namespace PlotDom

#endif
