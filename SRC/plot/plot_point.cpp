/*
 * Declares the attributes of a 2D point and ties each to a field of Pt2d and a bit in
 * attributeFlags; Position is mandatory, the others can be inherited.
 */
#include "plot/plot_point.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

struct PointPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // Bit 0x1 is the value attributeFlags starts with. The bits must stay distinct, as the
        // five attributes share one word; a sixth would take 0x20.
        static MandatoryPropertyImpl<Pt2d, P2Trait> position(
            id_Position, P2{0, 0}, 0x1, &Pt2d::attributeFlags, &Pt2d::position);
        static PointStyleType<Pt2d> style(id_PointStyle, getToken(id_Squares), 0x2,
                                          &Pt2d::attributeFlags, &Pt2d::pointStyle);
        static PosOutputSizePropertyImpl<Pt2d> size(id_PointSize, 2.0, 0x4, &Pt2d::attributeFlags,
                                                    &Pt2d::pointSize);
        static InheritedPropertyImpl<Pt2d, ColorTrait> colour(
            id_PointColor, RGBA::Black, 0x8, &Pt2d::attributeFlags, &Pt2d::pointColor);
        static InheritedPropertyImpl<Pt2d, BoolTrait> visible(
            id_PointsVisible, true, 0x10, &Pt2d::attributeFlags, &Pt2d::pointsVisible);
        putAll(*this, position, style, size, colour, visible);
    }
};

}  // namespace

PropertyListMgr& Pt2d::properties()
{
    return propertyTable<PointPropertyListMgr>();
}

}  // namespace PlotDom
