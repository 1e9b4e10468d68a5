/*
 * Builds the property table of Mesh3d, covering the mesh sizes, the visibility of lines and
 * points, the line, point and fill styles and the colour schemes. The descriptors and the helper
 * functions work on one shared flags word, and properties() hands out the finished table.
 */
#include "plot/plot_mesh3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

using MeshType = MandatoryMeshPropertyImpl<Mesh3d>;
using SubmeshType = NonNegativeValue<OptionalPropertyImpl<Mesh3d, LongTrait>>;
using PosOutputSizeType = PosOutputSizePropertyImpl<Mesh3d>;
using BoolI = InheritedPropertyImpl<Mesh3d, BoolTrait>;
using BoolO = OptionalPropertyImpl<Mesh3d, BoolTrait>;
using ColorI = InheritedPropertyImpl<Mesh3d, ColorTrait>;

struct Mesh3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // A pointer to the member, not the value of the flags: it belongs to no single mesh, so
        // the static descriptors can keep it.
        auto flags = Mesh3d::meshAttributeFlags();
        // The masks of UMesh and VMesh, 0x1 and 0x2, together make the 0x3 that attributeFlags
        // starts with.
        static MeshType uMesh(id_UMesh, 1, 0x1, flags, &Mesh3d::uMesh);
        static MeshType vMesh(id_VMesh, 1, 0x2, flags, &Mesh3d::vMesh);
        static SubmeshType uSubmesh(id_USubmesh, 0, 0x4, flags, &Mesh3d::uSubmesh);
        static SubmeshType vSubmesh(id_VSubmesh, 0, 0x8, flags, &Mesh3d::vSubmesh);
        // Masks do not follow the order of registration: XLinesVisible has 0x100000 but
        // ULinesVisible 0x10. Check a new mask against the whole function, including those passed
        // to the helpers.
        static BoolI xLinesVisible(id_XLinesVisible, true, 0x100000, flags, &Mesh3d::xLinesVisible);
        static BoolI yLinesVisible(id_YLinesVisible, true, 0x200000, flags, &Mesh3d::yLinesVisible);
        static BoolI uLinesVisible(id_ULinesVisible, true, 0x10, flags, &Mesh3d::uLinesVisible);
        static BoolI vLinesVisible(id_VLinesVisible, true, 0x20, flags, &Mesh3d::vLinesVisible);
        putLineStyle<Mesh3d>(*this, 0x40);
        putLineColorScheme<Mesh3d>(*this, 0x200, 0x800000);
        static PointStyleType<Mesh3d> pointStyle(id_PointStyle, getToken(id_Squares), 0x800, flags,
                                                 &Mesh3d::pointStyle);
        static PosOutputSizeType pointSize(id_PointSize, 2.0, 0x1000, flags, &Mesh3d::pointSize);
        static BoolI filled(id_Filled, true, 0x2000, flags, &Mesh3d::filled);
        static ShadingType<Mesh3d> shading(id_Shading, getToken(id_Flat), 0x4000, flags,
                                           &Mesh3d::shading);
        // The fillColor member is not declared in Mesh3d itself but comes from a base class.
        static ColorI fillColor(id_FillColor, RGBA(0xFFFF0000u), 0x8000, flags, &Mesh3d::fillColor);
        putFillColorScheme<Mesh3d>(*this, 0x10000, 0x4000000);
        static BoolI pointsVisible(id_PointsVisible, true, 0x40000, flags, &Mesh3d::pointsVisible);
        static BoolO hasLineColors(id_HasLineColors, false, 0x80000, flags, &Mesh3d::hasLineColors);
        // Optional, unlike the four line switches above, which are inherited properties.
        static BoolO useXYLinesVisible(id_UseXYLinesVisible, false, 0x400000, flags,
                                       &Mesh3d::useXYLinesVisible);
        putAll(*this, uMesh, vMesh, uSubmesh, vSubmesh, xLinesVisible, yLinesVisible, uLinesVisible,
               vLinesVisible, pointStyle, pointSize, filled, shading, fillColor, pointsVisible,
               hasLineColors, useXYLinesVisible);
    }
};

}  // namespace

PropertyListMgr& Mesh3d::properties()
{
    return propertyTable<Mesh3dPropertyListMgr>();
}

}  // namespace PlotDom
