/*
 * Builds the attribute table of a free-form surface, partly from descriptors defined here and
 * partly through shared helpers for line style, line colours and fill colours. The descriptors
 * here record their state in one attributeFlags word, so a new attribute needs a bit that neither
 * they nor the helpers use.
 */
#include "plot/plot_surf3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

using TypeType = TokenEnum<MandatoryPropertyImpl<Surf3d, TokenTrait>, id_Triangles,
                           id_TriangleStrip, id_TriangleFan, id_Quads, id_QuadStrip>;
using PosOutputSizeType = PosOutputSizePropertyImpl<Surf3d>;
using BoolI = InheritedPropertyImpl<Surf3d, BoolTrait>;
using ColorI = InheritedPropertyImpl<Surf3d, ColorTrait>;

struct Surf3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        auto flags = Surf3d::surfAttributeFlags();
        // The default is the null token, which is none of the five words TypeType lists, so the
        // points have no grouping until Type is set. Bit 0x800 is also the starting value of
        // attributeFlags.
        static TypeType type(id_Type, Mut::Token(), 0x800, flags, &Surf3d::type);
        putLineStyle<Surf3d>(*this, 0x1);
        putLineColorScheme<Surf3d>(*this, 0x8, 0x10000);
        static PointStyleType<Surf3d> pointStyle(id_PointStyle, getToken(id_Squares), 0x20, flags,
                                                 &Surf3d::pointStyle);
        static PosOutputSizeType pointSize(id_PointSize, 2.0, 0x40, flags, &Surf3d::pointSize);
        static ShadingType<Surf3d> shading(id_Shading, getToken(id_Flat), 0x80, flags,
                                           &Surf3d::shading);
        static ColorI fillColor(id_FillColor, RGBA(0xFFFF0000u), 0x100, flags, &Surf3d::fillColor);
        putFillColorScheme<Surf3d>(*this, 0x200, 0x80000);
        // With these defaults and Filled true, a surface without styles shows its faces but
        // neither mesh nor points.
        static BoolI meshVisible(id_MeshVisible, false, 0x1000, flags, &Surf3d::meshVisible);
        static BoolI pointsVisible(id_PointsVisible, false, 0x2000, flags, &Surf3d::pointsVisible);
        static BoolI filled(id_Filled, true, 0x4000, flags, &Surf3d::filled);
        // Optional, not inherited like the switches above, so a style does not supply it.
        static OptionalPropertyImpl<Surf3d, BoolTrait> hasLineColors(
            id_HasLineColors, false, 0x8000, flags, &Surf3d::hasLineColors);
        putAll(*this, type, pointStyle, pointSize, shading, fillColor, meshVisible, pointsVisible,
               filled, hasLineColors);
    }
};

}  // namespace

PropertyListMgr& Surf3d::properties()
{
    return propertyTable<Surf3dPropertyListMgr>();
}

}  // namespace PlotDom
