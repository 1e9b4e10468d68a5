// Arrow3d: the arrow of a 3D image from From to To with its tip at To, drawn
// as a line or a tube.
#ifndef PLOT_ARROW3D_H
#define PLOT_ARROW3D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Arrow3d : public PrimitiveOf<Arrow3d, id_Arrow3d>, public LineStyled {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    static constexpr double kTipAngle = 0.17453292519943295;  // ten degrees

    uint32_t attributeFlags = 0x3;  // From and To are mandatory
    P3 from{0, 0, 0};
    P3 to{1, 1, 1};
    Mut::Token tipStyle;
    double tipLength = 4.0;       // millimetres
    double tipAngle = kTipAngle;  // radians
    bool tubular = true;
    double tubeDiameter = 2.0;
};

}  // namespace PlotDom

#endif
