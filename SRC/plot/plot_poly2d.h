// Poly2d: a 2D polyline or polygon of an image, drawn as points, as the
// segments between consecutive points and as a filled area.
#ifndef PLOT_POLY2D_H
#define PLOT_POLY2D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Poly2d : public PrimitiveOf<Poly2d, id_Poly2d, P2List>, public LineColorScheme2d {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    static uint32_t Poly2d::*polyAttributeFlags() { return &Poly2d::attributeFlags; }

    // Whether the area is filled: Filled with three points or more, and for
    // an open polygon only when the polygon or its object asks for it; the
    // fill that styles give by default is for closed polygons.
    bool showsFill();

    uint32_t attributeFlags = 0;
    Mut::Token lineStyle;
    double lineWidth = 0.5;  // millimetres
    Mut::Token pointStyle;
    double pointSize = 2;  // millimetres
    Mut::Token fillStyle;
    Mut::Token fillPattern;
    RGBA fillColor = RGBA(0xFF000000u);
    bool closed = false;
    bool linesVisible = false;
    bool pointsVisible = false;
    bool filled = false;
};

}  // namespace PlotDom

#endif
