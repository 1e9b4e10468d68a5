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
    // Gives clone this frame's attributes and, with deep, clones of its children.
    void copyInto(ImgBase* clone, bool deep);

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

class Img2d : public ContainerOf<Img2d, ImgBase, id_Img2d, id_Poly2d, id_Arc2d, id_Pt2d, id_Pts2d,
                                 id_Line2d, id_Arrow2d, id_Text2d, id_VerticalAsymptote, id_Field2d,
                                 id_ColorArray2d, id_DensityArray2d> {
public:
    using ContainerOf::ContainerOf;

    Property* propertyInfo(Mut::Token name) const override;
};

class Img3d
    : public ContainerOf<Img3d, ImgBase, id_Img3d, id_Mesh3d, id_Pts3d, id_Line3d, id_Lines3d,
                         id_Surf3d, id_Field3d, id_Arrow3d, id_Box, id_Circle3d, id_Cone, id_Sphere,
                         id_Ellipsoid, id_Plane, id_Text3d, id_Poly3d, id_Camera, id_AmbientLight,
                         id_PointLight, id_DistantLight, id_SpotLight, id_ClippingBox> {
public:
    using ContainerOf::ContainerOf;
};

}  // namespace PlotDom

#endif
