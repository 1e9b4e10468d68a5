/*
 * Builds the property tables of Pts2d and Pts3d from one template, so that both offer the same
 * four attributes with the same bits and defaults.
 */
#include "plot/plot_propertyimpl.h"
#include "plot/plot_pts2d.h"
#include "plot/plot_pts3d.h"

namespace PlotDom {

namespace {

// Pts2d and Pts3d describe their points alike.
template <class E>
struct PtsPropertyListMgr : PropertyListMgr {
    // Each instantiation has its own set of statics, since the member pointers belong to one class
    // E. The bits 0x1 to 0x8 must stay distinct because the four properties share
    // E::attributeFlags.
    void insertAll() override
    {
        static PointStyleType<E> style(id_PointStyle, getToken(id_Squares), 0x1, &E::attributeFlags,
                                       &E::pointStyle);
        static PosOutputSizePropertyImpl<E> size(id_PointSize, 2.0, 0x2, &E::attributeFlags,
                                                 &E::pointSize);
        static InheritedPropertyImpl<E, ColorTrait> colour(id_PointColor, RGBA(0xFFFF0000u), 0x4,
                                                           &E::attributeFlags, &E::pointColor);
        static InheritedPropertyImpl<E, BoolTrait> visible(id_PointsVisible, true, 0x8,
                                                           &E::attributeFlags, &E::pointsVisible);
        putAll(*this, style, size, colour, visible);
    }
};

}  // namespace

// The template argument must be this very class, as its member pointers are what the properties
// read and write through.
PropertyListMgr& Pts2d::properties()
{
    return propertyTable<PtsPropertyListMgr<Pts2d>>();
}

PropertyListMgr& Pts3d::properties()
{
    return propertyTable<PtsPropertyListMgr<Pts3d>>();
}

}  // namespace PlotDom
