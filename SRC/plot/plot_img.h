// Images: the frames of a library object, one per value of its animation
// parameter, holding the graphics primitives computed for that value.
#ifndef PLOT_IMG_H
#define PLOT_IMG_H

#include "plot/plot_element.h"
#include "plot/plot_frames.h"

namespace PlotDom {

class ImgBase : public ContentPlotElement, public FrameTime {
public:
    explicit ImgBase(MDom::Document* doc);

    Property* propertyInfo(Mut::Token name) const override;
    void afterParentChanged() override;
    bool afterAttributeChange(MDom::Element* source, Mut::Token name) override;
    void putAttributesXml(std::ostream& os) override;

    // The frame's animation time from the owning object's time span and
    // parameter range; NaN when it has none.
    double getTime();
    // The same with the object's values given by the caller.
    double getTime(double timeBegin, double timeEnd, double parameterBegin, double parameterEnd)
    {
        return frameTime(param, timeBegin, timeEnd, parameterBegin, parameterEnd);
    }

    uint32_t attributeFlags = 0;
    double param;
    double titlePositionX;
    double titlePositionY;
    double titlePositionZ;  // stays NaN in an Img2d
};

class Img2d : public ImgBase {
public:
    using ImgBase::ImgBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_Img2d); }
    Property* propertyInfo(Mut::Token name) const override;
    bool allowedContentChild(Mut::Token tag) const override;
};

class Img3d : public ImgBase {
public:
    using ImgBase::ImgBase;

    MDom::Node* cloneNode(bool deep) override;
    Mut::Token tagName() const override { return getToken(id_Img3d); }
    bool allowedContentChild(Mut::Token tag) const override;
};

}  // namespace PlotDom

#endif
