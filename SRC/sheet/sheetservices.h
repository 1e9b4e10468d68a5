// What the sheet model asks of the application: its folders, the formula
// definitions and the user's defaults for new notebooks.
#ifndef KALIX_SHEET_SHEETSERVICES_H
#define KALIX_SHEET_SHEETSERVICES_H

#include "uicore/uiservices.h"

#include <QString>

class MTstream;
class NotebookSettings;

class SheetServices : public Service<SheetServices> {
public:
    virtual ~SheetServices() = default;
    // The user's data folder and the scratch folder of this run.
    virtual const QString& appDataDir() = 0;
    virtual const QString& scrapDir() = 0;
    // The formula definitions' stream (new, the caller owns it; null when
    // there is none).
    virtual MTstream* makeMathcontentStream() = 0;
    // The user's defaults for new notebooks, loaded on first use.
    virtual NotebookSettings* defaultNotebookSettings() = 0;

    // Through the provider. Without one (or one without defaults) new
    // notebooks take the built-in settings; there is no user data folder
    // (empty), no scratch folder (empty) and no formula definitions.
    static const NotebookSettings& notebookDefaults();
    static QString userDataDir();
    static QString scratchDir();
    static MTstream* mathcontentStream();
};

#endif
