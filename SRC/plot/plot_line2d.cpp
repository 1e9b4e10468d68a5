#include "plot/plot_line2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Line2d L;

struct Line2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        static MandatoryPropertyImpl<L, P2Trait> from(id_From, P2{0, 0}, 0x1, &L::attributeFlags,
                                                      &L::from);
        static MandatoryPropertyImpl<L, P2Trait> to(id_To, P2{1, 1}, 0x2, &L::attributeFlags,
                                                    &L::to);
        static ExtensionType<L> extension(id_Extension, getToken(id_Finite), 0x4,
                                          &L::attributeFlags, &L::extension);
        putLineStyle<L>(*this, 0x8);
        putAll(*this, from, to, extension);
    }
};

}  // namespace

PropertyListMgr& Line2d::properties()
{
    return propertyTable<Line2dPropertyListMgr>();
}

}  // namespace PlotDom
