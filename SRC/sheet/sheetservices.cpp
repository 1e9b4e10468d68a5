/*
 * Forwards the sheet model's static questions to the provider present at the moment of the call,
 * with a fallback for each when there is none.
 */
#include "sheet/sheetservices.h"

#include "sheet/notebooksettings.h"
#include "uicore/dialoghelpers.h"

const NotebookSettings& SheetServices::notebookDefaults()
{
    if (SheetServices* p = provider())
        if (NotebookSettings* settings = p->defaultNotebookSettings())
            return *settings;
    // Built once, so the returned reference stays valid.
    static const NotebookSettings builtIn(deviceResolution(nullptr));
    return builtIn;
}

QString SheetServices::userDataDir()
{
    SheetServices* p = provider();
    return p ? p->appDataDir() : QString();
}

QString SheetServices::scratchDir()
{
    SheetServices* p = provider();
    return p ? p->scrapDir() : QString();
}

MTstream* SheetServices::mathcontentStream()
{
    SheetServices* p = provider();
    return p ? p->makeMathcontentStream() : nullptr;
}
