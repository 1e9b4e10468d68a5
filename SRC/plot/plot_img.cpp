#include "plot/plot_img.h"

#include "plot/plot_object.h"
#include "plot/plot_propertyimpl.h"

#include <cmath>

namespace PlotDom {

namespace {

using ImgPropDoubleType = OptionalPropertyImpl<ImgBase, DoubleTrait>;

struct ImgPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static ImgPropDoubleType param(id_Param, NaN(), 0x1, &ImgBase::attributeFlags,
                                       &ImgBase::param);
        static ImgPropDoubleType x(id_TitlePositionX, NaN(), 0x2, &ImgBase::attributeFlags,
                                   &ImgBase::titlePositionX);
        static ImgPropDoubleType y(id_TitlePositionY, NaN(), 0x4, &ImgBase::attributeFlags,
                                   &ImgBase::titlePositionY);
        static ImgPropDoubleType z(id_TitlePositionZ, NaN(), 0x8, &ImgBase::attributeFlags,
                                   &ImgBase::titlePositionZ);
        putAll(*this, param, x, y, z);
    }
};

ImgPropertyListMgr& gProperties()
{
    return propertyTable<ImgPropertyListMgr>();
}

bool among(Mut::Token tag, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (tag == getToken(id))
            return true;
    return false;
}

}  // namespace

ImgBase::ImgBase(MDom::Document* doc)
    : ContentPlotElement(doc),
      param(NaN()),
      titlePositionX(NaN()),
      titlePositionY(NaN()),
      titlePositionZ(NaN())
{}

Property* ImgBase::propertyInfo(Mut::Token name) const
{
    return gProperties().get(name);
}

void ImgBase::afterParentChanged()
{
    clearTime();
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        n->afterParentChanged();
}

bool ImgBase::afterAttributeChange(MDom::Element* source, Mut::Token name)
{
    clearTime();
    return PlotElement::afterAttributeChange(source, name) || source != this;
}

void ImgBase::putAttributesXml(std::ostream& os)
{
    gProperties().putXml(os, this);
}

double ImgBase::getTime()
{
    if (!std::isnan(mTime))
        return mTime;
    if (std::isnan(param))
        return NaN();
    ObjectBase* object = dynamic_cast<ObjectBase*>(parentNode());
    if (!object)
        return NaN();
    double const timeBegin = object->getTimeBegin();
    if (std::isnan(timeBegin))
        return NaN();
    double const timeEnd = object->getTimeEnd();
    if (std::isnan(timeEnd))
        return NaN();
    double parameterBegin = 0, parameterEnd = 0;
    if (!object->getParameterRange(parameterBegin, parameterEnd))
        return NaN();
    return getTime(timeBegin, timeEnd, parameterBegin, parameterEnd);
}

MDom::Node* Img2d::cloneNode(bool deep)
{
    return fillFromTable(gProperties(), this, new Img2d(ownerDocument()), deep);
}

Property* Img2d::propertyInfo(Mut::Token name) const
{
    return name == getToken(id_TitlePositionZ) ? nullptr : ImgBase::propertyInfo(name);
}

bool Img2d::allowedContentChild(Mut::Token tag) const
{
    return among(tag, {id_Poly2d, id_Arc2d, id_Pt2d, id_Pts2d, id_Line2d, id_Arrow2d, id_Text2d,
                       id_VerticalAsymptote, id_Field2d, id_ColorArray2d, id_DensityArray2d});
}

MDom::Node* Img3d::cloneNode(bool deep)
{
    return fillFromTable(gProperties(), this, new Img3d(ownerDocument()), deep);
}

bool Img3d::allowedContentChild(Mut::Token tag) const
{
    return among(tag, {id_Mesh3d,     id_Pts3d,        id_Line3d,     id_Lines3d,      id_Surf3d,
                       id_Field3d,    id_Arrow3d,      id_Box,        id_Circle3d,     id_Cone,
                       id_Sphere,     id_Ellipsoid,    id_Plane,      id_Text3d,       id_Poly3d,
                       id_Camera,     id_AmbientLight, id_PointLight, id_DistantLight, id_SpotLight,
                       id_ClippingBox});
}

}  // namespace PlotDom
