/*
 * Builds the attribute table of 3D polygons on its first lookup. The descriptors are
 * function-local statics because the table keeps plain pointers to them, and each links a word to
 * a Poly3d member, a default and its own bit in attributeFlags.
 */
#include "plot/plot_poly3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

template <class E>
using PosOutputSizeType = PosOutputSizePropertyImpl<E>;

struct Poly3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        auto flags = Poly3d::polyAttributeFlags();
        using BoolI = InheritedPropertyImpl<Poly3d, BoolTrait>;
        using ColorI = InheritedPropertyImpl<Poly3d, ColorTrait>;
        static BoolI linesVisible(id_LinesVisible, false, 0x1, flags, &Poly3d::linesVisible);
        putLineStyle<Poly3d>(*this, 0x2);
        // The 3D scheme uses five bits: 0x10 and 0x20 for type and second colour, 0x40, 0x80 and
        // 0x100 for the directions. The next descriptor therefore starts at 0x200.
        putLineColorScheme<Poly3d>(*this, 0x10, 0x40);
        static BoolI closed(id_Closed, false, 0x200, flags, &Poly3d::closed);
        static BoolI pointsVisible(id_PointsVisible, false, 0x400, flags, &Poly3d::pointsVisible);
        static PointStyleType<Poly3d> pointStyle(id_PointStyle, getToken(id_Squares), 0x800, flags,
                                                 &Poly3d::pointStyle);
        static PosOutputSizeType<Poly3d> pointSize(id_PointSize, 2.0, 0x1000, flags,
                                                   &Poly3d::pointSize);
        static BoolI filled(id_Filled, true, 0x2000, flags, &Poly3d::filled);
        static ShadingType<Poly3d> shading(id_Shading, getToken(id_Flat), 0x4000, flags,
                                           &Poly3d::shading);
        // This default differs from the member's initialiser 0xFF000000; the member takes it on
        // update or removal when nothing is inherited.
        static ColorI fillColor(id_FillColor, RGBA(0xFFFF0000u), 0x8000, flags, &Poly3d::fillColor);
        // Optional rather than inherited, so update resets an unset value to false without asking
        // any style.
        static OptionalPropertyImpl<Poly3d, BoolTrait> hasLineColors(
            id_HasLineColors, false, 0x10000, flags, &Poly3d::hasLineColors);
        putAll(*this, linesVisible, closed, pointsVisible, pointStyle, pointSize, filled, shading,
               fillColor, hasLineColors);
    }
};

}  // namespace

PropertyListMgr& Poly3d::properties()
{
    return propertyTable<Poly3dPropertyListMgr>();
}

}  // namespace PlotDom
