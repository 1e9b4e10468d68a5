#include "plot/plot_clipping_box.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

// A bound: any double, unrelated to the other bounds. The table reports
// -1 as the default of every bound; a new box spans -1 .. 1.
using RangeBoundType = MandatoryPropertyImpl<ClippingBox, DoubleTrait>;

struct ClippingBoxPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        using B = ClippingBox;
        static RangeBoundType xMin(id_XMin, -1.0, 0x1, &B::attributeFlags, &B::xMin);
        static RangeBoundType yMin(id_YMin, -1.0, 0x2, &B::attributeFlags, &B::yMin);
        static RangeBoundType zMin(id_ZMin, -1.0, 0x4, &B::attributeFlags, &B::zMin);
        static RangeBoundType xMax(id_XMax, -1.0, 0x8, &B::attributeFlags, &B::xMax);
        static RangeBoundType yMax(id_YMax, -1.0, 0x10, &B::attributeFlags, &B::yMax);
        static RangeBoundType zMax(id_ZMax, -1.0, 0x20, &B::attributeFlags, &B::zMax);
        putAll(*this, xMin, yMin, zMin, xMax, yMax, zMax);
    }
};

}  // namespace

PropertyListMgr& ClippingBox::properties()
{
    return propertyTable<ClippingBoxPropertyListMgr>();
}

}  // namespace PlotDom
