/*
 * Builds the property table of Pts3d, with the same four point attributes, bits and defaults as
 * the Pts2d table.
 */
#include "plot/plot_pts3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

template <class E>
using PosOutputSizeType = PosOutputSizePropertyImpl<E>;

struct Pts3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // Each property pairs its bit in attributeFlags with the member that holds the value, so
        // bit and member pointer must be changed together. A fifth attribute would need the next
        // bit, 0x10.
        static PointStyleType<Pts3d> style(id_PointStyle, getToken(id_Squares), 0x1,
                                           &Pts3d::attributeFlags, &Pts3d::pointStyle);
        static PosOutputSizeType<Pts3d> size(id_PointSize, 2.0, 0x2, &Pts3d::attributeFlags,
                                             &Pts3d::pointSize);
        static InheritedPropertyImpl<Pts3d, ColorTrait> colour(
            id_PointColor, RGBA(0xFFFF0000u), 0x4, &Pts3d::attributeFlags, &Pts3d::pointColor);
        static InheritedPropertyImpl<Pts3d, BoolTrait> visible(
            id_PointsVisible, true, 0x8, &Pts3d::attributeFlags, &Pts3d::pointsVisible);
        putAll(*this, style, size, colour, visible);
    }
};

}  // namespace

PropertyListMgr& Pts3d::properties()
{
    return propertyTable<Pts3dPropertyListMgr>();
}

}  // namespace PlotDom
