/*
 * Ties the attributes of ColorArray2d to defaults, members and flag bits, and handles the colour
 * list, which has no table entry, separately in putXml and copyPrimitiveData.
 */
#include "plot/plot_colorarray2d.h"

#include "plot/plot_propertyimpl.h"

#include <ostream>

namespace PlotDom {

namespace {

// A bound of the rectangle: any value, never inherited.
template <class E>
using RangeValueType = OptionalPropertyImpl<E, DoubleTrait>;

typedef ColorArray2d C;

struct ColorArray2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // The entries take the bits 0x1 to 0x100, one each. A new entry needs a free bit, as two
        // entries on one bit could not be told apart in attributeFlags.
        static MandatoryMeshPropertyImpl<C> xMesh(id_XMesh, 0, 0x1, &C::attributeFlags, &C::xMesh);
        static MandatoryMeshPropertyImpl<C> yMesh(id_YMesh, 0, 0x2, &C::attributeFlags, &C::yMesh);
        static RangeValueType<C> xMin(id_XMin, 0.0, 0x4, &C::attributeFlags, &C::xMin);
        static RangeValueType<C> xMax(id_XMax, 1.0, 0x8, &C::attributeFlags, &C::xMax);
        static RangeValueType<C> yMin(id_YMin, 0.0, 0x10, &C::attributeFlags, &C::yMin);
        static RangeValueType<C> yMax(id_YMax, 1.0, 0x20, &C::attributeFlags, &C::yMax);
        static InheritedPropertyImpl<C, BoolTrait> lines(id_LinesVisible, false, 0x40,
                                                         &C::attributeFlags, &C::linesVisible);
        static PosOutputSizePropertyImpl<C> width(id_LineWidth, 0.5, 0x80, &C::attributeFlags,
                                                  &C::lineWidth);
        static InheritedPropertyImpl<C, ColorTrait> colour(id_LineColor, RGBA::Black, 0x100,
                                                           &C::attributeFlags, &C::lineColor);
        putAll(*this, xMesh, yMesh, xMin, xMax, yMin, yMax, lines, width, colour);
    }
};

}  // namespace

PropertyListMgr& ColorArray2d::properties()
{
    return propertyTable<ColorArray2dPropertyListMgr>();
}

std::ostream& ColorArray2d::putXml(std::ostream& os)
{
    os << '<' << tagName().text();
    putAttributesXml(os);
    os << '>';
    // Each colour is followed by a blank, the last one too; an empty list still gives a start tag
    // and an end tag.
    for (RGBA c : colors)
        os << c << ' ';
    return os << "</" << tagName().text() << '>';
}

void copyPrimitiveData(ColorArray2d* from, ColorArray2d* to, bool)
{
    // Replaces what the target held and leaves both elements with lists of their own, whether or
    // not the clone is deep.
    to->colors = from->colors;
}

}  // namespace PlotDom
