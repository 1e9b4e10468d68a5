/*
 * Implements the images that serve as animation frames of a graphical object. Their parameter
 * value and title position live in a property table, and NaN marks a number that is not given.
 * getTime works out an image's time from its parent object and relies on the cached time being
 * cleared whenever the parent or an attribute changes.
 */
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

}  // namespace

ImgBase::ImgBase(MDom::Document* doc)
    : ContentPlotElement(doc),
      param(NaN()),
      titlePositionX(NaN()),
      titlePositionY(NaN()),
      titlePositionZ(NaN())
{}

void ImgBase::copyInto(ImgBase* clone, bool deep)
{
    // The cached time is not in the table, so the clone does not receive it here.
    gProperties().copyValues(this, clone);
    if (deep)
        cloneChildren(clone);
}

Property* ImgBase::propertyInfo(Mut::Token name) const
{
    return gProperties().get(name);
}

void ImgBase::afterParentChanged()
{
    // The time depends on the parent's time span and parameter range, so it cannot outlive a move.
    clearTime();
    for (MDom::Node* n = firstChild(); n; n = n->nextSibling())
        n->afterParentChanged();
}

bool ImgBase::afterAttributeChange(MDom::Element* source, Mut::Token name)
{
    // Clears for any attribute, and also for changes reported by other elements.
    clearTime();
    return PlotElement::afterAttributeChange(source, name) || source != this;
}

void ImgBase::putAttributesXml(std::ostream& os)
{
    gProperties().putXml(os, this);
}

double ImgBase::getTime()
{
    // A cached time is returned without looking at the parent again. Each NaN result below leaves
    // the cache empty, so a later call tries afresh once the missing value is there.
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

Property* Img2d::propertyInfo(Mut::Token name) const
{
    // The table is shared through ImgBase and does hold TitlePositionZ; a 2D image hides it from
    // lookup by name.
    return name == getToken(id_TitlePositionZ) ? nullptr : ImgBase::propertyInfo(name);
}

}  // namespace PlotDom
