// VerticalAsymptote: the vertical line x = Position across a 2D image. Its
// style attributes carry the plural names the object styles declare, so an
// object sets them once for all its asymptotes.
#ifndef PLOT_VERTICAL_ASYMPTOTE_H
#define PLOT_VERTICAL_ASYMPTOTE_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class VerticalAsymptote : public PrimitiveOf<VerticalAsymptote, id_VerticalAsymptote> {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x1;  // Position is mandatory
    double position = 0.0;
    bool visible = true;
    Mut::Token style;
    double width = 0.5;
    RGBA color = RGBA(0xFF000000u);
};

}  // namespace PlotDom

#endif
