/*
 * Builds the attribute table of 2D polygons and decides whether such a polygon gets a fill. The
 * first lookup in the table that properties() returns runs insertAll, whose static descriptors tie
 * each attribute word to a member of Poly2d and to one bit of attributeFlags. A set bit marks a
 * value given by the polygon itself, while update fills the other members from a style, another
 * element or the default. showsFill depends on that difference.
 */
#include "plot/plot_poly2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

template <class E>
using PosOutputSizeType = PosOutputSizePropertyImpl<E>;

struct Poly2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        auto flags = Poly2d::polyAttributeFlags();
        // Takes bits 0x1, 0x2 and 0x4. Each descriptor needs a bit of its own, and the first one
        // free after the list below is 0x10000.
        putLineStyle<Poly2d>(*this, 0x1);
        // Type and second colour take 0x8 and 0x10, directions X and Y take 0x20 and 0x40.
        putLineColorScheme<Poly2d, 2>(*this, 0x8, 0x20);
        static PointStyleType<Poly2d> pointStyle(id_PointStyle, getToken(id_Squares), 0x80, flags,
                                                 &Poly2d::pointStyle);
        static PosOutputSizeType<Poly2d> pointSize(id_PointSize, 2.0, 0x100, flags,
                                                   &Poly2d::pointSize);
        static FillStyleType<Poly2d> fillStyle(id_FillStyle, getToken(id_Winding), 0x200, flags,
                                               &Poly2d::fillStyle);
        static FillPatternType<Poly2d> fillPattern(id_FillPattern, getToken(id_Solid), 0x400, flags,
                                                   &Poly2d::fillPattern);
        static InheritedPropertyImpl<Poly2d, ColorTrait> fillColor(id_FillColor, RGBA::Black, 0x800,
                                                                   flags, &Poly2d::fillColor);
        static InheritedPropertyImpl<Poly2d, BoolTrait> closed(id_Closed, false, 0x1000, flags,
                                                               &Poly2d::closed);
        static InheritedPropertyImpl<Poly2d, BoolTrait> linesVisible(id_LinesVisible, false, 0x2000,
                                                                     flags, &Poly2d::linesVisible);
        static InheritedPropertyImpl<Poly2d, BoolTrait> pointsVisible(
            id_PointsVisible, false, 0x4000, flags, &Poly2d::pointsVisible);
        static InheritedPropertyImpl<Poly2d, BoolTrait> filled(id_Filled, false, 0x8000, flags,
                                                               &Poly2d::filled);
        putAll(*this, pointStyle, pointSize, fillStyle, fillPattern, fillColor, closed,
               linesVisible, pointsVisible, filled);
    }
};

}  // namespace

PropertyListMgr& Poly2d::properties()
{
    return propertyTable<Poly2dPropertyListMgr>();
}

bool Poly2d::showsFill()
{
    if (!filled || points.size() < 3)
        return false;
    if (closed)
        return true;
    Mut::Token const name = getToken(id_Filled);
    if (hasAttribute(name))
        return true;
    // An open polygon of four points whose Filled comes from a style stays unfilled; the same
    // value from an element that is no style fills it. With no setter at all the cast gives null
    // and the answer is false.
    auto* from = dynamic_cast<PlotElement*>(inheritingFrom(name));
    return from && !from->isStyle();
}

}  // namespace PlotDom
