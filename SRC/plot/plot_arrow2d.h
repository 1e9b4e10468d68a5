// Arrow2d: the segment from From to To of a 2D image with an arrow head at To.
#ifndef PLOT_ARROW2D_H
#define PLOT_ARROW2D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Arrow2d : public PrimitiveOf<Arrow2d, id_Arrow2d>, public LineStyled {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    // 30 degrees as the files carry it: one unit in the last place above the
    // double nearest to pi/6. Objects declare pi/18; only a value an object
    // or style carries reaches the arrow.
    static constexpr double kTipAngle = 0.5235987755982989;

    uint32_t attributeFlags = 0x3;  // From and To are mandatory
    P2 from{0, 0};
    P2 to{1, 1};
    Mut::Token tipStyle;
    double tipLength = 4.0;
    double tipAngle = kTipAngle;  // full opening angle, radians
};

}  // namespace PlotDom

#endif
