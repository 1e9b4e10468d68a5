// The time axis of an animated plot: an option child of the canvas.
#ifndef PLOT_TIME_RANGE_H
#define PLOT_TIME_RANGE_H

#include "plot/plot_element.h"

namespace PlotDom {

class TimeRange : public TabledOf<TimeRange, id_TimeRange> {
public:
    using TabledOf::TabledOf;
    static PropertyListMgr& properties();

    // No children, ever.
    bool mayReplaceChildren(MDom::Node* first, unsigned count, MDom::Node* newNodes) override;

    uint32_t attributeFlags = 0x3;
    double timeBegin = 0.0;
    double timeEnd = 10.0;
};

}  // namespace PlotDom

#endif
