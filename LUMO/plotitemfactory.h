// The inline plots of a sheet as plot items: the factory that whoever builds
// a sheet (the editor, the help pages, a print or export without an editor)
// passes to SheetDocument.
#ifndef KALIX_LUMO_PLOTITEMFACTORY_H
#define KALIX_LUMO_PLOTITEMFACTORY_H

#include "sheet/inlineobjectitem.h"

class PlotItemFactory : public InlinePlotFactory {
public:
    Mut::Ref<InlineObjectItem> makePlot(int id, QString const& memberName) override;
};

#endif
