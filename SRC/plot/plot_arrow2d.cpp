#include "plot/plot_arrow2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Arrow2d A;

struct Arrow2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static MandatoryPropertyImpl<A, P2Trait> from(id_From, P2{0, 0}, 0x1, &A::attributeFlags,
                                                      &A::from);
        static MandatoryPropertyImpl<A, P2Trait> to(id_To, P2{1, 1}, 0x2, &A::attributeFlags,
                                                    &A::to);
        putAll(*this, from, to);
        putArrowTipAndLine<A>(*this);
    }
};

}  // namespace

PropertyListMgr& Arrow2d::properties()
{
    return propertyTable<Arrow2dPropertyListMgr>();
}

}  // namespace PlotDom
