#include "plot/plot_view2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

// Any number, NaN while unset.
class ViewParamType : public OptionalPropertyImpl<View2d, DoubleTrait> {
public:
    ViewParamType(int id, uint32_t mask)
        : OptionalPropertyImpl(id, NaN(), mask, View2d::viewAttributeFlags(),
                               View2d::doubleAttributePtr(getToken(id)))
    {}
};

struct View2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static ViewParamType xMin(id_ViewXMin, 0x1);
        static ViewParamType xMax(id_ViewXMax, 0x2);
        static ViewParamType yMin(id_ViewYMin, 0x4);
        static ViewParamType yMax(id_ViewYMax, 0x8);
        for (Property* p : std::initializer_list<Property*>{&xMin, &xMax, &yMin, &yMax})
            put(p->token(), p);
    }
};

View2dPropertyListMgr& gProperties()
{
    static View2dPropertyListMgr t;
    return t;
}

}  // namespace

double View2d::*View2d::doubleAttributePtr(Mut::Token name)
{
    if (name == getToken(id_ViewXMin))
        return &View2d::xMin;
    if (name == getToken(id_ViewXMax))
        return &View2d::xMax;
    if (name == getToken(id_ViewYMin))
        return &View2d::yMin;
    if (name == getToken(id_ViewYMax))
        return &View2d::yMax;
    return nullptr;
}

MDom::Node* View2d::cloneNode(bool)
{
    return fillClone(new View2d(ownerDocument()),
                     [&](View2d* c) { gProperties().copyValues(this, c); });
}

Property* View2d::propertyInfo(Mut::Token name) const
{
    return gProperties().get(name);
}

void View2d::putAttributesXml(std::ostream& os)
{
    gProperties().putXml(os, this);
}

bool View2d::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return !newNodes && (!first || count == 0);
}

}  // namespace PlotDom
