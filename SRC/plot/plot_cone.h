// Cone: the cone or truncated cone of a 3D image whose axis runs from Base to
// Top, with radius BaseRadius at Base and TopRadius at Top.
#ifndef PLOT_CONE_H
#define PLOT_CONE_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Cone : public PrimitiveOf<Cone, id_Cone>, public LineStyled {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0xF;  // Base, Top and both radii are mandatory
    P3 base{0, 0, 0};
    P3 top{0, 0, 1};
    double baseRadius = 1.0;  // never below 0
    double topRadius = 1.0;   // never below 0
    bool filled = true;
    RGBA fillColor = RGBA(0xFF000000u);
    Mut::Token shading;
    bool linesVisible = true;
};

}  // namespace PlotDom

#endif
