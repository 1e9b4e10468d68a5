// What code below the shell asks of the application: folders, default
// notebook settings, user-interface pictures, units, the formula stream,
// the kernel's program, arguments and input watches. The application
// implements it and installs itself; lower libraries reach it through
// appServices() and never through the shell.
#ifndef KALIX_UICORE_APPSERVICES_H
#define KALIX_UICORE_APPSERVICES_H

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QString>

class MTstream;
class QIODevice;
class NotebookSettings;
class Unit;

class AppServices {
public:
    virtual ~AppServices();

    // Folders: the user's data folder, the scratch folder of this run, the
    // folder file dialogs start in (and recording the folder of a chosen
    // file).
    virtual const QString& appDataDir() = 0;
    virtual const QString& scrapDir() = 0;
    virtual QString defaultFileDir() = 0;
    virtual void setDefaultFileDir(const QString& filePath) = 0;

    // The length unit of "ui/units".
    virtual Unit units() const = 0;
    // A picture of the user-interface data (a null pixmap when missing),
    // and a file of it (new, the caller owns it; null when missing).
    virtual QPixmap uiPixmap(const QString& name) = 0;
    virtual QIODevice* makeUIStream(const QString& name) = 0;
    // The formula definitions' stream (new, the caller owns it; null when
    // there is none).
    virtual MTstream* makeMathcontentStream() = 0;
    // The user's defaults for new notebooks, loaded on first use, and
    // loading them again.
    virtual NotebookSettings* defaultNotebookSettings() = 0;
    virtual void reloadDefaultNotebookSettings() = 0;
    // Whether a window of this run shows the notebook with that file path.
    virtual bool isDocumentOpen(const QString& path) = 0;

    // Context help buttons of dialogs: shown or not, and starting the mode.
    virtual bool showContextHelpButtons() const = 0;
    virtual void setShowContextHelpButtons(bool on) = 0;
    virtual void startContextHelpMode() = 0;
    // The help window searching for a command or keyword (the F1 key of
    // panes below the shell); nothing without a help window.
    virtual void showHelpCommand(const QString& name);

    // The settings of the configuration dialog: web browser, OpenGL, the
    // fonts of the generic families.
    virtual QString webBrowserPath() = 0;
    virtual bool enableOpenGL() const = 0;
    virtual void setEnableOpenGL(bool on) = 0;
    virtual void readFontSubstitutions(QString& serif, QString& sansSerif, QString& monospace) = 0;
    virtual void changeFontSubstitutions(const QString& serif, const QString& sansSerif,
                                         const QString& monospace) = 0;

    // The kernel: program, arguments, and watching its socket for input.
    virtual QString kernelExePath(bool defaultsOnly = false) = 0;
    virtual QString kernelLibPath(bool defaultsOnly = false) = 0;
    virtual QString kernelModulesPath(bool defaultsOnly = false) = 0;
    virtual QString kernelUserinitPath(bool defaultsOnly = false) = 0;
    virtual QList<QByteArray> kernelArguments() = 0;
    virtual void startKernelInput(int socket) = 0;
    virtual void stopKernelInput(int socket) = 0;

    // The application installs itself while it lives.
    static void install(AppServices* services);
    static void uninstall(AppServices* services);
};

// The installed application, null when there is none.
AppServices* appServices();

#endif
