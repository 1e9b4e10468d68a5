/*
 * Ties the attributes of the box to its data members in one table for the class. Each entry names
 * an id, a declared default, a bit of attributeFlags and the member that holds the value.
 */
#include "plot/plot_box.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Box B;

// A bound of the box: any number, not compared with the opposite bound. The
// declared default of every bound is -1; a new box spans -1 to 1.
using RangeBoundType = MandatoryPropertyImpl<B, DoubleTrait>;

struct BoxPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // The bits 0x1 to 0x20 of the six bounds add up to 0x3F, the initial attributeFlags in the
        // header, so a changed bit must be changed there too.
        static RangeBoundType xMin(id_XMin, -1.0, 0x1, &B::attributeFlags, &B::xMin);
        static RangeBoundType xMax(id_XMax, -1.0, 0x2, &B::attributeFlags, &B::xMax);
        static RangeBoundType yMin(id_YMin, -1.0, 0x4, &B::attributeFlags, &B::yMin);
        static RangeBoundType yMax(id_YMax, -1.0, 0x8, &B::attributeFlags, &B::yMax);
        static RangeBoundType zMin(id_ZMin, -1.0, 0x10, &B::attributeFlags, &B::zMin);
        static RangeBoundType zMax(id_ZMax, -1.0, 0x20, &B::attributeFlags, &B::zMax);
        // The next bit used below is 0x200, which leaves 0x40, 0x80 and 0x100 to the line style.
        putLineStyle<B>(*this, 0x40);
        static InheritedPropertyImpl<B, BoolTrait> filled(id_Filled, true, 0x200,
                                                          &B::attributeFlags, &B::filled);
        static InheritedPropertyImpl<B, ColorTrait> fill(id_FillColor, RGBA::Black, 0x400,
                                                         &B::attributeFlags, &B::fillColor);
        static InheritedPropertyImpl<B, BoolTrait> linesVisible(
            id_LinesVisible, true, 0x800, &B::attributeFlags, &B::linesVisible);
        putAll(*this, xMin, xMax, yMin, yMax, zMin, zMax, filled, fill, linesVisible);
    }
};

}  // namespace

PropertyListMgr& Box::properties()
{
    return propertyTable<BoxPropertyListMgr>();
}

}  // namespace PlotDom
