/*
 * Registers the end points of the arrow, by default (0, 0) and (1, 1), then its tip and line
 * properties.
 */
#include "plot/plot_arrow2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Arrow2d A;

struct Arrow2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        putFromTo<A, P2Trait>(*this, P2{0, 0}, P2{1, 1});
        putArrowTipAndLine<A>(*this);
    }
};

}  // namespace

PropertyListMgr& Arrow2d::properties()
{
    return propertyTable<Arrow2dPropertyListMgr>();
}

}  // namespace PlotDom
