/*
 * Ties the attributes of DensityArray2d to defaults, members and flag bits, and handles the
 * density values, which have no table entry, separately in putXml and copyPrimitiveData.
 */
#include "plot/plot_densityarray2d.h"

#include "plot/plot_propertyimpl.h"

#include <ostream>

namespace PlotDom {

namespace {

// A bound of the rectangle: any value, never inherited.
template <class E>
using RangeValueType = OptionalPropertyImpl<E, DoubleTrait>;

typedef DensityArray2d D;

struct DensityArray2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // The first nine entries, up to the line colour, use the same ids, defaults and bits 0x1
        // to 0x100 as the table of ColorArray2d, which is built on the same grid base. A change to
        // one table probably belongs in the other.
        static MandatoryMeshPropertyImpl<D> xMesh(id_XMesh, 0, 0x1, &D::attributeFlags, &D::xMesh);
        static MandatoryMeshPropertyImpl<D> yMesh(id_YMesh, 0, 0x2, &D::attributeFlags, &D::yMesh);
        static RangeValueType<D> xMin(id_XMin, 0.0, 0x4, &D::attributeFlags, &D::xMin);
        static RangeValueType<D> xMax(id_XMax, 1.0, 0x8, &D::attributeFlags, &D::xMax);
        static RangeValueType<D> yMin(id_YMin, 0.0, 0x10, &D::attributeFlags, &D::yMin);
        static RangeValueType<D> yMax(id_YMax, 1.0, 0x20, &D::attributeFlags, &D::yMax);
        static InheritedPropertyImpl<D, BoolTrait> lines(id_LinesVisible, false, 0x40,
                                                         &D::attributeFlags, &D::linesVisible);
        static PosOutputSizePropertyImpl<D> width(id_LineWidth, 0.5, 0x80, &D::attributeFlags,
                                                  &D::lineWidth);
        static InheritedPropertyImpl<D, ColorTrait> colour(id_LineColor, RGBA::Black, 0x100,
                                                           &D::attributeFlags, &D::lineColor);
        // The fill entries are the ones the colour raster lacks; they continue with the next free
        // bits, 0x200, 0x400 and 0x800.
        static InheritedPropertyImpl<D, ColorTrait> fill(id_FillColor, RGBA::White, 0x200,
                                                         &D::attributeFlags, &D::fillColor);
        static ColorType<D> fillType(id_FillColorType, getToken(id_Flat), 0x400, &D::attributeFlags,
                                     &D::fillColorType);
        static InheritedPropertyImpl<D, ColorTrait> fill2(id_FillColor2, RGBA::Black, 0x800,
                                                          &D::attributeFlags, &D::fillColor2);
        putAll(*this, xMesh, yMesh, xMin, xMax, yMin, yMax, lines, width, colour, fill, fillType,
               fill2);
    }
};

}  // namespace

PropertyListMgr& DensityArray2d::properties()
{
    return propertyTable<DensityArray2dPropertyListMgr>();
}

std::ostream& DensityArray2d::putXml(std::ostream& os)
{
    os << '<' << tagName().text();
    putAttributesXml(os);
    os << '>';
    // Writes the stored values without comparing their number with the mesh: a 2 × 2 raster that
    // holds five values writes all five, each followed by a blank.
    for (double v : values)
        putXmlDouble(os, v) << ' ';
    return os << "</" << tagName().text() << '>';
}

void copyPrimitiveData(DensityArray2d* from, DensityArray2d* to, bool)
{
    // The target's old values are dropped and it gets a list of its own; the deep flag makes no
    // difference.
    to->values = from->values;
}

}  // namespace PlotDom
