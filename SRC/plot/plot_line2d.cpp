/*
 * Builds the property table of Line2d, in which the end points, extension and line style share
 * attributeFlags; the default points repeat the member initialisers in the class and should change
 * with them.
 */
#include "plot/plot_line2d.h"

#include "plot/plot_propertyimpl.h"

namespace PlotDom {

namespace {

typedef Line2d L;

struct Line2dPropertyListMgr : PropertyListMgr {
    void insertAll() override
    {
        putFromTo<L, P2Trait>(*this, P2{0, 0}, P2{1, 1});
        static ExtensionType<L> extension(id_Extension, getToken(id_Finite), 0x4,
                                          &L::attributeFlags, &L::extension);
        putLineStyle<L>(*this, 0x8);
        putAll(*this, extension);
    }
};

}  // namespace

PropertyListMgr& Line2d::properties()
{
    return propertyTable<Line2dPropertyListMgr>();
}

}  // namespace PlotDom
