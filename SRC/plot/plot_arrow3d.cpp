/*
 * Builds the property table of the 3D arrow: end points, tip and line come from shared helpers,
 * and the two tube properties are added here.
 */
#include "plot/plot_arrow3d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Arrow3d A;

struct Arrow3dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        putFromTo<A, P3Trait>(*this, P3{0, 0, 0}, P3{1, 1, 1});
        putArrowTipAndLine<A>(*this);
        // Each property needs its own bit in attributeFlags; 0x1 and 0x2 are already set there for
        // From and To.
        static InheritedPropertyImpl<A, BoolTrait> tubular(id_Tubular, true, 0x100,
                                                           &A::attributeFlags, &A::tubular);
        static PosOutputSizePropertyImpl<A> tube(id_TubeDiameter, 2.0, 0x200, &A::attributeFlags,
                                                 &A::tubeDiameter);
        putAll(*this, tubular, tube);
    }
};

}  // namespace

PropertyListMgr& Arrow3d::properties()
{
    return propertyTable<Arrow3dPropertyListMgr>();
}

}  // namespace PlotDom
