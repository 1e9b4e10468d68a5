/*
 * Sets up the property table of TimeRange, with both its times mandatory and preset to 0 and 10,
 * and refuses the element children.
 */
#include "plot/plot_time_range.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

struct TimeRangePropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        // Bits 0x1 and 0x2 together make the 0x3 that attributeFlags starts with, so both times
        // count as carried from the start.
        static MandatoryPropertyImpl<TimeRange, DoubleTrait> begin(
            id_TimeBegin, 0.0, 0x1, &TimeRange::attributeFlags, &TimeRange::timeBegin);
        static MandatoryPropertyImpl<TimeRange, DoubleTrait> end(
            id_TimeEnd, 10.0, 0x2, &TimeRange::attributeFlags, &TimeRange::timeEnd);
        put(begin.token(), &begin);
        put(end.token(), &end);
    }
};

}  // namespace

PropertyListMgr& TimeRange::properties()
{
    return propertyTable<TimeRangePropertyListMgr>();
}

bool TimeRange::mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes)
{
    return childless(first, count, newNodes);
}

}  // namespace PlotDom
