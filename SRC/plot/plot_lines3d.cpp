/*
 * Builds the property table of Lines3d: the mandatory Type, the line style and colour scheme, and
 * the style, size and visibility of the points.
 */
#include "plot/plot_lines3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

// A mandatory token property given the three tokens that Type can take.
template <class E>
using TypeType =
    TokenEnum<MandatoryPropertyImpl<E, TokenTrait>, id_Lines, id_LineStrip, id_LineLoop>;
template <class E>
using PosOutputSizeType = PosOutputSizePropertyImpl<E>;

struct Lines3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using L = Lines3d;
        // Mask 0x80 is the bit that attributeFlags starts with in the class, so the two must be
        // changed together.
        static TypeType<L> type(id_Type, getToken(id_Lines), 0x80, &L::attributeFlags, &L::type);
        putLineStyle<L>(*this, 0x1);
        // The colour scheme takes two separate masks, 0x8 and 0x200, as the bits between them
        // include those of Type and the point properties.
        putLineColorScheme<Lines3d>(*this, 0x8, 0x200);
        static PointStyleType<L> pointStyle(id_PointStyle, getToken(id_Squares), 0x20,
                                            &L::attributeFlags, &L::pointStyle);
        static PosOutputSizeType<L> pointSize(id_PointSize, 2.0, 0x40, &L::attributeFlags,
                                              &L::pointSize);
        static InheritedPropertyImpl<L, BoolTrait> visible(id_PointsVisible, false, 0x100,
                                                           &L::attributeFlags, &L::pointsVisible);
        putAll(*this, type, pointStyle, pointSize, visible);
    }
};

}  // namespace

PropertyListMgr& Lines3d::properties()
{
    return propertyTable<Lines3dPropertyListMgr>();
}

}  // namespace PlotDom
