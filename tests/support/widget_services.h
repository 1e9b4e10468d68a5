// The services of the test programs of the libraries with windows below the
// shell (format panes, dialogs, importer), with no application: a double of
// every narrow interface they ask, whose answers a test sets and reads back.
#ifndef KALIX_TESTS_SUPPORT_WIDGET_SERVICES_H
#define KALIX_TESTS_SUPPORT_WIDGET_SERVICES_H

#include "dialogs/configservices.h"
#include "sheet/notebooksettings.h"
#include "stub_services.h"

#include <QString>

#include <memory>

namespace kxtest {

class WidgetServices : public StubServices, public ConfigServices {
public:
    WidgetServices();
    ~WidgetServices() override;

    // Pictures and files from uiFolder (none while it is empty).
    QPixmap uiPixmap(const QString& name) override;
    QIODevice* makeUIStream(const QString& name) override;
    QString uiFolder;

    // The user's data folder in the home folder, a scratch folder of its
    // own; the start folder as last set.
    const QString& appDataDir() override;
    const QString& scrapDir() override;
    QString defaultFileDir() override { return fileDir; }
    void setDefaultFileDir(const QString& filePath) override { fileDir = filePath; }
    QString fileDir;

    // The user's file of notebook defaults, else the built-in ones (with the
    // application's warning); reloading reads the file again.
    NotebookSettings* defaultNotebookSettings() override;
    void reloadDefaultNotebookSettings() override { mDefaults.reset(); }

    bool showContextHelpButtons() const override { return helpButtons; }
    void setShowContextHelpButtons(bool on) override { helpButtons = on; }
    bool helpButtons = true;
    Unit units() const override { return unit; }
    Unit unit = Unit(Unit::mm);
    bool enableOpenGL() const override { return openGL; }
    void setEnableOpenGL(bool on) override { openGL = on; }
    bool openGL = true;
    QString webBrowserPath() override { return browser; }
    QString browser = QStringLiteral("xdg-open");
    void readFontSubstitutions(QString& serif, QString& sansSerif, QString& monospace) override;
    void changeFontSubstitutions(const QString& serif, const QString& sansSerif,
                                 const QString& monospace) override;
    QString fonts[3];

    // The kernel paths: kernelPaths as set, kernelDefaults with defaultsOnly.
    QString kernelExePath(bool defaultsOnly) override { return path(0, defaultsOnly); }
    QString kernelLibPath(bool defaultsOnly) override { return path(1, defaultsOnly); }
    QString kernelModulesPath(bool defaultsOnly) override { return path(2, defaultsOnly); }
    QString kernelUserinitPath(bool defaultsOnly) override { return path(3, defaultsOnly); }
    QString kernelPaths[4];
    QString kernelDefaults[4] = {QStringLiteral("/opt/kalix/bin/kalix"),
                                 QStringLiteral("/opt/kalix/lib"),
                                 QStringLiteral("/opt/kalix/modules"), QStringLiteral("/opt/kalix/init")};

private:
    QString path(int i, bool defaultsOnly) const
    {
        return defaultsOnly || kernelPaths[i].isEmpty() ? kernelDefaults[i] : kernelPaths[i];
    }

    QString mAppDataDir;
    QString mScrapDir;
    std::unique_ptr<NotebookSettings> mDefaults;
};

// The services of the running test program.
WidgetServices& widgetServices();

}  // namespace kxtest

#endif
