// Text2d: a text placed in a 2D image; the text is the element's text-node
// children, the attributes place, align, turn and style it.
#ifndef PLOT_TEXT2D_H
#define PLOT_TEXT2D_H

#include "plot/plot_element.h"
#include "plot/plot_values.h"

namespace PlotDom {

class Text2d : public PrimitiveBase {
public:
    explicit Text2d(MDom::Document* doc) : PrimitiveBase(doc) {}

    // A deep clone also has the text.
    MDom::Node* cloneNode(bool deep) override;
    void afterParentChanged() override;
    // Text nodes only.
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;
    Mut::Token tagName() const override { return getToken(id_Text2d); }
    void putAttributesXml(std::ostream& os) override;
    Property* propertyInfo(Mut::Token name) const override;

    uint32_t attributeFlags = 0x1;  // Position is mandatory
    P2 position{0, 0};
    double textRotation = 0.0;  // radians; never inherited
    Mut::Token horizontalAlignment;
    Mut::Token verticalAlignment;
    FontStyle textFont = FontStyle::standard();
};

}  // namespace PlotDom

#endif
