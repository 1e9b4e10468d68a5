// ClippingBox: the axis-parallel box a 3D scene is clipped to.
#ifndef PLOT_CLIPPING_BOX_H
#define PLOT_CLIPPING_BOX_H

#include "plot/plot_element.h"

namespace PlotDom {

class ClippingBox : public PrimitiveBase {
public:
    explicit ClippingBox(MDom::Document* doc) : PrimitiveBase(doc) {}

    MDom::Node* cloneNode(bool deep) override;
    void afterParentChanged() override;
    Mut::Token tagName() const override { return getToken(id_ClippingBox); }
    void putAttributesXml(std::ostream& os) override;
    Property* propertyInfo(Mut::Token name) const override;

    uint32_t attributeFlags = 0x3F;  // all six bounds
    double xMin = -1.0;
    double yMin = -1.0;
    double zMin = -1.0;
    double xMax = 1.0;
    double yMax = 1.0;
    double zMax = 1.0;
};

}  // namespace PlotDom

#endif
