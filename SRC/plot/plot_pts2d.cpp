/*
 * Builds the property table of Pts2d, which describes how its points look: style, size, colour and
 * visibility.
 */
#include "plot/plot_pts2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

template <class E>
using PosOutputSizeType = PosOutputSizePropertyImpl<E>;

struct Pts2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // The four properties share one attributeFlags word, so their bits 0x1, 0x2, 0x4 and 0x8
        // must not overlap. They are statics because the table keeps working with them after
        // insertAll has returned.
        static PointStyleType<Pts2d> style(id_PointStyle, getToken(id_Squares), 0x1,
                                           &Pts2d::attributeFlags, &Pts2d::pointStyle);
        static PosOutputSizeType<Pts2d> size(id_PointSize, 2.0, 0x2, &Pts2d::attributeFlags,
                                             &Pts2d::pointSize);
        static InheritedPropertyImpl<Pts2d, ColorTrait> colour(
            id_PointColor, RGBA(0xFFFF0000u), 0x4, &Pts2d::attributeFlags, &Pts2d::pointColor);
        static InheritedPropertyImpl<Pts2d, BoolTrait> visible(
            id_PointsVisible, true, 0x8, &Pts2d::attributeFlags, &Pts2d::pointsVisible);
        putAll(*this, style, size, colour, visible);
    }
};

}  // namespace

PropertyListMgr& Pts2d::properties()
{
    return propertyTable<Pts2dPropertyListMgr>();
}

}  // namespace PlotDom
