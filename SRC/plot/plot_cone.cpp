/*
 * Ties the attributes of Cone to their defaults, to the members that hold them and to bits of
 * attributeFlags, in a table that properties() hands out.
 */
#include "plot/plot_cone.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Cone C;

using RadiusType = MandatoryLengthPropertyImpl<C>;

struct ConePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // The entries are static, so they are built once and outlive this call. The four mandatory
        // ones use 0x1, 0x2, 0x4 and 0x8, which add up to 0xF, the starting value of
        // attributeFlags.
        static MandatoryPropertyImpl<C, P3Trait> base(id_Base, P3{0, 0, 0}, 0x1, &C::attributeFlags,
                                                      &C::base);
        static MandatoryPropertyImpl<C, P3Trait> top(id_Top, P3{0, 0, 1}, 0x2, &C::attributeFlags,
                                                     &C::top);
        static RadiusType baseRadius(id_BaseRadius, 1.0, 0x4, &C::attributeFlags, &C::baseRadius);
        static RadiusType topRadius(id_TopRadius, 1.0, 0x8, &C::attributeFlags, &C::topRadius);
        // The line style has 0x10, 0x20 and 0x40 to itself, since the next entry starts at 0x80.
        putLineStyle<C>(*this, 0x10);
        static InheritedPropertyImpl<C, BoolTrait> filled(id_Filled, true, 0x80, &C::attributeFlags,
                                                          &C::filled);
        static InheritedPropertyImpl<C, ColorTrait> fill(id_FillColor, RGBA::Black, 0x100,
                                                         &C::attributeFlags, &C::fillColor);
        static ShadingType<C> shading(id_Shading, getToken(id_Flat), 0x200, &C::attributeFlags,
                                      &C::shading);
        static InheritedPropertyImpl<C, BoolTrait> linesVisible(
            id_LinesVisible, true, 0x400, &C::attributeFlags, &C::linesVisible);
        putAll(*this, base, top, baseRadius, topRadius, filled, fill, shading, linesVisible);
    }
};

}  // namespace

PropertyListMgr& Cone::properties()
{
    return propertyTable<ConePropertyListMgr>();
}

}  // namespace PlotDom
