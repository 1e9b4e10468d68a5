// Pts3d: a list of points of a 3D image, each optionally with a normal and
// one or two colours of its own.
#ifndef PLOT_PTS3D_H
#define PLOT_PTS3D_H

#include "plot/plot_points.h"

namespace PlotDom {

class Pts3d : public P3List {
public:
    explicit Pts3d(MDom::Document* doc) : P3List(doc) {}

    MDom::Node* cloneNode(bool deep) override;
    void afterParentChanged() override;
    Mut::Token tagName() const override { return getToken(id_Pts3d); }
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
