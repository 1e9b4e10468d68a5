#include "plot/plot_lines3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

template <class E>
using TypeType =
    TokenEnum<MandatoryPropertyImpl<E, TokenTrait>, id_Lines, id_LineStrip, id_LineLoop>;
template <class E>
using PosOutputSizeType = PosOutputSizePropertyImpl<E>;

struct Lines3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using L = Lines3d;
        static TypeType<L> type(id_Type, getToken(id_Lines), 0x80, &L::attributeFlags, &L::type);
        static LineStyleType<L> style(id_LineStyle, getToken(id_Solid), 0x1, &L::attributeFlags,
                                      &L::lineStyle);
        static PosOutputSizeType<L> width(id_LineWidth, 0.5, 0x2, &L::attributeFlags,
                                          &L::lineWidth);
        static InheritedPropertyImpl<L, ColorTrait> colour(id_LineColor, RGBA::Black, 0x4,
                                                           &L::attributeFlags, &L::lineColor);
        static ColorType<L> scheme(id_LineColorType, getToken(id_Flat), 0x8, &L::attributeFlags,
                                   &L::lineColorType);
        static InheritedPropertyImpl<L, ColorTrait> colour2(id_LineColor2, RGBA(0xFF0000FFu), 0x10,
                                                            &L::attributeFlags, &L::lineColor2);
        static InheritedPropertyImpl<L, DoubleTrait> dirX(
            id_LineColorDirectionX, 0.0, 0x200, &L::attributeFlags, &L::lineColorDirectionX);
        static InheritedPropertyImpl<L, DoubleTrait> dirY(
            id_LineColorDirectionY, 0.0, 0x400, &L::attributeFlags, &L::lineColorDirectionY);
        static InheritedPropertyImpl<L, DoubleTrait> dirZ(
            id_LineColorDirectionZ, 1.0, 0x800, &L::attributeFlags, &L::lineColorDirectionZ);
        static PointStyleType<L> pointStyle(id_PointStyle, getToken(id_Squares), 0x20,
                                            &L::attributeFlags, &L::pointStyle);
        static PosOutputSizeType<L> pointSize(id_PointSize, 2.0, 0x40, &L::attributeFlags,
                                              &L::pointSize);
        static InheritedPropertyImpl<L, BoolTrait> visible(id_PointsVisible, false, 0x100,
                                                           &L::attributeFlags, &L::pointsVisible);
        putAll(*this, type, style, width, colour, scheme, colour2, dirX, dirY, dirZ, pointStyle,
               pointSize, visible);
    }
};

}  // namespace

PropertyListMgr& Lines3d::properties()
{
    return propertyTable<Lines3dPropertyListMgr>();
}

}  // namespace PlotDom
