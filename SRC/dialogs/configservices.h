// The settings the configuration dialog shows and changes that the
// application holds; the application passes itself to the dialog.
#ifndef KALIX_DIALOGS_CONFIGSERVICES_H
#define KALIX_DIALOGS_CONFIGSERVICES_H

#include <QString>

class NotebookSettings;

class ConfigServices {
public:
    virtual ~ConfigServices() = default;

    // The user's defaults for new notebooks, and loading them again once
    // the dialog saved them.
    virtual NotebookSettings* defaultNotebookSettings() = 0;
    virtual void reloadDefaultNotebookSettings() = 0;
    // Context help buttons of dialogs, the web browser, OpenGL.
    virtual bool showContextHelpButtons() const = 0;
    virtual void setShowContextHelpButtons(bool on) = 0;
    virtual QString webBrowserPath() = 0;
    virtual bool enableOpenGL() const = 0;
    virtual void setEnableOpenGL(bool on) = 0;
    // The fonts of the generic families (empty: no substitute).
    virtual void readFontSubstitutions(QString& serif, QString& sansSerif, QString& monospace) = 0;
    virtual void changeFontSubstitutions(const QString& serif, const QString& sansSerif,
                                         const QString& monospace) = 0;
    // The kernel's program and folders, as set or (defaultsOnly) as the
    // installation has them.
    virtual QString kernelExePath(bool defaultsOnly = false) = 0;
    virtual QString kernelLibPath(bool defaultsOnly = false) = 0;
    virtual QString kernelModulesPath(bool defaultsOnly = false) = 0;
    virtual QString kernelUserinitPath(bool defaultsOnly = false) = 0;
};

#endif
