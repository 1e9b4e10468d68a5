// Text2d: a text placed in a 2D image; the text is the element's text-node
// children, the attributes place, align, turn and style it.
#ifndef PLOT_TEXT2D_H
#define PLOT_TEXT2D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Text2d : public PrimitiveOf<Text2d, id_Text2d, TextPrimitiveBase> {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x1;  // Position is mandatory
    P2 position{0, 0};
    double textRotation = 0.0;  // radians; never inherited
    Mut::Token horizontalAlignment;
    Mut::Token verticalAlignment;
    FontStyle textFont = FontStyle::standard();
};

}  // namespace PlotDom

#endif
