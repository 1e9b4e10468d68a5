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
using DoubleI = InheritedPropertyImpl<Mesh3d, DoubleTrait>;

struct Mesh3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        auto flags = Mesh3d::meshAttributeFlags();
        static MeshType uMesh(id_UMesh, 1, 0x1, flags, &Mesh3d::uMesh);
        static MeshType vMesh(id_VMesh, 1, 0x2, flags, &Mesh3d::vMesh);
        static SubmeshType uSubmesh(id_USubmesh, 0, 0x4, flags, &Mesh3d::uSubmesh);
        static SubmeshType vSubmesh(id_VSubmesh, 0, 0x8, flags, &Mesh3d::vSubmesh);
        static BoolI xLinesVisible(id_XLinesVisible, true, 0x100000, flags, &Mesh3d::xLinesVisible);
        static BoolI yLinesVisible(id_YLinesVisible, true, 0x200000, flags, &Mesh3d::yLinesVisible);
        static BoolI uLinesVisible(id_ULinesVisible, true, 0x10, flags, &Mesh3d::uLinesVisible);
        static BoolI vLinesVisible(id_VLinesVisible, true, 0x20, flags, &Mesh3d::vLinesVisible);
        static LineStyleType<Mesh3d> lineStyle(id_LineStyle, getToken(id_Solid), 0x40, flags,
                                               &Mesh3d::lineStyle);
        static PosOutputSizeType lineWidth(id_LineWidth, 0.5, 0x80, flags, &Mesh3d::lineWidth);
        static ColorI lineColor(id_LineColor, RGBA::Black, 0x100, flags, &Mesh3d::lineColor);
        static ColorType<Mesh3d> lineColorType(id_LineColorType, getToken(id_Flat), 0x200, flags,
                                               &Mesh3d::lineColorType);
        static ColorI lineColor2(id_LineColor2, RGBA(0xFF0000FFu), 0x400, flags,
                                 &Mesh3d::lineColor2);
        static DoubleI lineDirectionX(id_LineColorDirectionX, 0.0, 0x800000, flags,
                                      &Mesh3d::lineColorDirectionX);
        static DoubleI lineDirectionY(id_LineColorDirectionY, 0.0, 0x1000000, flags,
                                      &Mesh3d::lineColorDirectionY);
        static DoubleI lineDirectionZ(id_LineColorDirectionZ, 1.0, 0x2000000, flags,
                                      &Mesh3d::lineColorDirectionZ);
        static PointStyleType<Mesh3d> pointStyle(id_PointStyle, getToken(id_Squares), 0x800, flags,
                                                 &Mesh3d::pointStyle);
        static PosOutputSizeType pointSize(id_PointSize, 2.0, 0x1000, flags, &Mesh3d::pointSize);
        static BoolI filled(id_Filled, true, 0x2000, flags, &Mesh3d::filled);
        static ShadingType<Mesh3d> shading(id_Shading, getToken(id_Flat), 0x4000, flags,
                                           &Mesh3d::shading);
        static ColorI fillColor(id_FillColor, RGBA(0xFFFF0000u), 0x8000, flags, &Mesh3d::fillColor);
        static ColorType<Mesh3d> fillColorType(id_FillColorType, getToken(id_Flat), 0x10000, flags,
                                               &Mesh3d::fillColorType);
        static ColorI fillColor2(id_FillColor2, RGBA(0xFFFFFF00u), 0x20000, flags,
                                 &Mesh3d::fillColor2);
        static DoubleI fillDirectionX(id_FillColorDirectionX, 0.0, 0x4000000, flags,
                                      &Mesh3d::fillColorDirectionX);
        static DoubleI fillDirectionY(id_FillColorDirectionY, 0.0, 0x8000000, flags,
                                      &Mesh3d::fillColorDirectionY);
        static DoubleI fillDirectionZ(id_FillColorDirectionZ, 1.0, 0x10000000, flags,
                                      &Mesh3d::fillColorDirectionZ);
        static BoolI pointsVisible(id_PointsVisible, true, 0x40000, flags, &Mesh3d::pointsVisible);
        static BoolO hasLineColors(id_HasLineColors, false, 0x80000, flags, &Mesh3d::hasLineColors);
        static BoolO useXYLinesVisible(id_UseXYLinesVisible, false, 0x400000, flags,
                                       &Mesh3d::useXYLinesVisible);
        for (
            Property* p : std::initializer_list<Property*>{
                &uMesh,          &vMesh,         &uSubmesh,      &vSubmesh,         &xLinesVisible,
                &yLinesVisible,  &uLinesVisible, &vLinesVisible, &lineStyle,        &lineWidth,
                &lineColor,      &lineColorType, &lineColor2,    &lineDirectionX,   &lineDirectionY,
                &lineDirectionZ, &pointStyle,    &pointSize,     &filled,           &shading,
                &fillColor,      &fillColorType, &fillColor2,    &fillDirectionX,   &fillDirectionY,
                &fillDirectionZ, &pointsVisible, &hasLineColors, &useXYLinesVisible})
            put(p->token(), p);
    }
};

}  // namespace

PropertyListMgr& Mesh3d::properties()
{
    return propertyTable<Mesh3dPropertyListMgr>();
}

}  // namespace PlotDom
