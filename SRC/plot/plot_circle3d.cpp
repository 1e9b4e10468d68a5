/*
 * Ties the attributes of Circle3d to their defaults, to the members that hold them and to bits of
 * attributeFlags, in a table that properties() hands out.
 */
#include "plot/plot_circle3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Circle3d C;

using RadiusType = MandatoryLengthPropertyImpl<C>;

struct Circle3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // The bits 0x1, 0x2 and 0x4 of the three mandatory entries add up to 0x7, the value
        // attributeFlags starts with, so the two must change together.
        static MandatoryPropertyImpl<C, P3Trait> center(id_Center, P3{0, 0, 0}, 0x1,
                                                        &C::attributeFlags, &C::center);
        static MandatoryPropertyImpl<C, P3Trait> normal(id_Normal, P3{0, 0, 1}, 0x2,
                                                        &C::attributeFlags, &C::normal);
        static RadiusType radius(id_Radius, 1.0, 0x4, &C::attributeFlags, &C::radius);
        // The line style starts at 0x8 and the next entry at 0x40, which leaves it 0x8, 0x10 and
        // 0x20.
        putLineStyle<C>(*this, 0x8);
        static InheritedPropertyImpl<C, BoolTrait> filled(id_Filled, true, 0x40, &C::attributeFlags,
                                                          &C::filled);
        static InheritedPropertyImpl<C, ColorTrait> fill(id_FillColor, RGBA::Black, 0x80,
                                                         &C::attributeFlags, &C::fillColor);
        static InheritedPropertyImpl<C, BoolTrait> linesVisible(
            id_LinesVisible, true, 0x100, &C::attributeFlags, &C::linesVisible);
        putAll(*this, center, normal, radius, filled, fill, linesVisible);
    }
};

}  // namespace

PropertyListMgr& Circle3d::properties()
{
    return propertyTable<Circle3dPropertyListMgr>();
}

}  // namespace PlotDom
