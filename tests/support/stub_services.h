// The narrow services of the libraries below the shell, answered without
// the application: no pictures, no context help, no start folder, no formula
// definitions, the built-in notebook defaults, and millimetres. A
// test program derives from it, gives its folders and what else it needs,
// and installs it for the run.
#ifndef KALIX_TESTS_SUPPORT_STUB_SERVICES_H
#define KALIX_TESTS_SUPPORT_STUB_SERVICES_H

#include "sheet/sheetservices.h"
#include "stylepanes/paneservices.h"
#include "uicore/uiservices.h"

#include <QPixmap>
#include <QString>

namespace kxtest {

class StubServices : public UiData,
                     public ContextHelp,
                     public FileDialogFolder,
                     public SheetServices,
                     public PaneServices {
public:
    QPixmap uiPixmap(const QString&) override { return QPixmap(); }
    QIODevice* makeUIStream(const QString&) override { return nullptr; }
    bool showContextHelpButtons() const override { return false; }
    void startContextHelpMode() override {}
    void showHelpCommand(const QString&) override {}
    QString defaultFileDir() override { return QString(); }
    void setDefaultFileDir(const QString&) override {}
    MTstream* makeMathcontentStream() override { return nullptr; }
    NotebookSettings* defaultNotebookSettings() override { return nullptr; }
    Unit units() const override { return Unit(Unit::mm); }

    // Installs this double as the provider of each of its interfaces (on)
    // or removes it.
    void installServices(bool on)
    {
        slot<UiData>(on);
        slot<ContextHelp>(on);
        slot<FileDialogFolder>(on);
        slot<SheetServices>(on);
        slot<PaneServices>(on);
    }

protected:
    template <class I>
    void slot(bool on)
    {
        if (on)
            I::install(this);
        else
            I::uninstall(this);
    }
};

}  // namespace kxtest

#endif
