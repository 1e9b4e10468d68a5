/*
 * Gives the two array elements their property tables, their XML form and the copying of their
 * data. Both share the grid attributes through one template, and the density array adds its
 * colours on top. The colours or values themselves are no properties: putXml() writes them as text
 * between the tags, and copyPrimitiveData() copies them.
 */
#include "plot/plot_colorarray2d.h"
#include "plot/plot_densityarray2d.h"
#include "plot/plot_propertyimpl.h"

#include <ostream>

namespace PlotDom {

namespace {

// A bound of the rectangle: any value, never inherited.
template <class E>
using RangeValueType = OptionalPropertyImpl<E, DoubleTrait>;

// The grid both arrays lay over a rectangle: its size, its bounds and the
// look of its lines.
template <class E>
struct GridPropertyListMgr : PropertyListMgr {
    // The statics belong to the template instance, so each element type has entries of its own
    // that point to its own members.
    void insertAll() override
    {
        // The grid uses the bits 0x1 to 0x100, so an element that adds attributes has to start at
        // 0x200.
        static MandatoryMeshPropertyImpl<E> xMesh(id_XMesh, 0, 0x1, &E::attributeFlags, &E::xMesh);
        static MandatoryMeshPropertyImpl<E> yMesh(id_YMesh, 0, 0x2, &E::attributeFlags, &E::yMesh);
        static RangeValueType<E> xMin(id_XMin, 0.0, 0x4, &E::attributeFlags, &E::xMin);
        static RangeValueType<E> xMax(id_XMax, 1.0, 0x8, &E::attributeFlags, &E::xMax);
        static RangeValueType<E> yMin(id_YMin, 0.0, 0x10, &E::attributeFlags, &E::yMin);
        static RangeValueType<E> yMax(id_YMax, 1.0, 0x20, &E::attributeFlags, &E::yMax);
        static InheritedPropertyImpl<E, BoolTrait> lines(id_LinesVisible, false, 0x40,
                                                         &E::attributeFlags, &E::linesVisible);
        static PosOutputSizePropertyImpl<E> width(id_LineWidth, 0.5, 0x80, &E::attributeFlags,
                                                  &E::lineWidth);
        static InheritedPropertyImpl<E, ColorTrait> colour(id_LineColor, RGBA::Black, 0x100,
                                                           &E::attributeFlags, &E::lineColor);
        putAll(*this, xMesh, yMesh, xMin, xMax, yMin, yMax, lines, width, colour);
    }
};

// A density array adds the colours its values run between.
struct DensityArray2dPropertyListMgr : GridPropertyListMgr<DensityArray2d> {
    void insertAll() override
    {
        // The grid's entries go in first; the three below continue with the next free bits, 0x200,
        // 0x400 and 0x800.
        GridPropertyListMgr::insertAll();
        using D = DensityArray2d;
        static InheritedPropertyImpl<D, ColorTrait> fill(id_FillColor, RGBA::White, 0x200,
                                                         &D::attributeFlags, &D::fillColor);
        static ColorType<D> fillType(id_FillColorType, getToken(id_Flat), 0x400, &D::attributeFlags,
                                     &D::fillColorType);
        static InheritedPropertyImpl<D, ColorTrait> fill2(id_FillColor2, RGBA::Black, 0x800,
                                                          &D::attributeFlags, &D::fillColor2);
        putAll(*this, fill, fillType, fill2);
    }
};

// The element with its attributes, its values as text between the tags.
template <class E, class Put>
std::ostream& putArrayXml(std::ostream& os, E* e, Put put)
{
    // The start tag stays open until the attributes are written. The put function then writes the
    // content, and with no values the element is just its two tags.
    os << '<' << e->tagName().text();
    e->putAttributesXml(os);
    os << '>';
    put();
    return os << "</" << e->tagName().text() << '>';
}

}  // namespace

PropertyListMgr& ColorArray2d::properties()
{
    return propertyTable<GridPropertyListMgr<ColorArray2d>>();
}

PropertyListMgr& DensityArray2d::properties()
{
    return propertyTable<DensityArray2dPropertyListMgr>();
}

std::ostream& ColorArray2d::putXml(std::ostream& os)
{
    return putArrayXml(os, this, [&] {
        // A space follows each colour, the last one too, so the text ends with a space before the
        // closing tag.
        for (RGBA c : colors)
            os << c << ' ';
    });
}

std::ostream& DensityArray2d::putXml(std::ostream& os)
{
    return putArrayXml(os, this, [&] {
        // putXmlDouble() returns the stream, which lets the separating space follow directly.
        for (double v : values)
            putXmlDouble(os, v) << ' ';
    });
}

// Replaces the target's colours as a whole. The mesh sizes and bounds are properties and are not
// copied here; the last argument has no effect.
void copyPrimitiveData(ColorArray2d* from, ColorArray2d* to, bool)
{
    to->colors = from->colors;
}

// The same for the values of a density array; its fill colours are properties too and stay
// untouched.
void copyPrimitiveData(DensityArray2d* from, DensityArray2d* to, bool)
{
    to->values = from->values;
}

}  // namespace PlotDom
