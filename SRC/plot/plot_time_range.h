// The time axis of an animated plot: an option child of the canvas.
#ifndef PLOT_TIME_RANGE_H
#define PLOT_TIME_RANGE_H

#include "plot/plot_element.h"

namespace PlotDom {

class TimeRange : public PlotElement {
public:
    explicit TimeRange(MDom::Document* doc) : PlotElement(doc) {}

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_TimeRange); }
    Property* propertyInfo(Mut::Token name) const override;
    void putAttributesXml(std::ostream& os) override;
    // No children, ever.
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;

    uint32_t attributeFlags = 0x3;
    double timeBegin = 0.0;
    double timeEnd = 10.0;
};

}  // namespace PlotDom

#endif
