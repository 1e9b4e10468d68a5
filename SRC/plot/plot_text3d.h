// Text3d: a text placed in a 3D image. The text is the element's text-node
// children; the attributes give its anchor, base line and face directions,
// alignment, font and whether it always turns towards the viewer.
#ifndef PLOT_TEXT3D_H
#define PLOT_TEXT3D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Text3d : public PrimitiveOf<Text3d, id_Text3d, TextPrimitiveBase> {
public:
    using PrimitiveOf::PrimitiveOf;
    static PropertyListMgr& properties();

    uint32_t attributeFlags = 0x7;  // Position, BaseDir and FaceDir are mandatory
    P3 position{0, 0, 0};
    P3 baseDir{1, 0, 0};
    P3 faceDir{0, 0, 1};
    Mut::Token horizontalAlignment;
    Mut::Token verticalAlignment;
    FontStyle textFont = FontStyle::standard();
    bool billboarding = true;
};

}  // namespace PlotDom

#endif
