/*
 * Each call makes a new PlotItem, whose document loads later.
 */
#include "plotitemfactory.h"

#include "plotitem.h"

Mut::Ref<InlineObjectItem> PlotItemFactory::makePlot(int id, QString const& memberName)
{
    return Mut::Ref<InlineObjectItem>(new PlotItem(id, memberName));
}
