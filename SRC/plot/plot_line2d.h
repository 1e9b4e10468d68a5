// Line2d: the straight piece through From and To of a 2D image: a segment,
// a ray from From or the whole line, as Extension says.
#ifndef PLOT_LINE2D_H
#define PLOT_LINE2D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Line2d : public PrimitiveOf<Line2d, id_Line2d>, public LineStyled {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x3;  // From and To are mandatory
    P2 from{0, 0};
    P2 to{1, 1};
    Mut::Token extension;
};

}  // namespace PlotDom

#endif
