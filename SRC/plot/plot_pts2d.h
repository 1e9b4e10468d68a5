// Pts2d: a list of points of a 2D image, each optionally with its own colour.
#ifndef PLOT_PTS2D_H
#define PLOT_PTS2D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Pts2d : public P2List {
public:
    explicit Pts2d(MDom::Document* doc) : P2List(doc) {}

    MDom::Node* cloneNode(bool deep) override;
    void afterParentChanged() override;
    Mut::Token tagName() const override { return getToken(id_Pts2d); }
    void putAttributesXml(std::ostream& os) override;
    Property* propertyInfo(Mut::Token name) const override;

    uint32_t attributeFlags = 0;
    Mut::Token pointStyle;
    double pointSize = 2.0;
    RGBA pointColor = RGBA(0xFF000000u);
    bool pointsVisible = true;
};

}  // namespace PlotDom

#endif
