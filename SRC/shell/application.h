// The front end's process-wide object: start-up, settings, folders,
// user-interface data, kernel paths and watches, window list, recent files.
#ifndef KALIX_SHELL_APPLICATION_H
#define KALIX_SHELL_APPLICATION_H

#include "listcommands.h"
#include "qtsingleapplication.h"
#include "styles/unit.h"
#include "uicore/fontcombos.h"
#include "LUMO/view/plotviewservices.h"
#include "dialogs/configservices.h"
#include "notebook/notebookservices.h"
#include "sheet/sheetservices.h"
#include "stylepanes/paneservices.h"
#include "uicore/uiservices.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QMenu>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QIODevice;
class QMenu;
class QSocketNotifier;
class MTstream;
class NotebookSettings;
class NotebookWindow;

extern const QString kKalixOrganizationName;
extern const QString kKalixOrganizationDomain;
extern const QString kKalixProApplication;
extern const QString kNotebookUISetupFileName;
extern const QString kHelpUISetupFileName;
extern const QString kCommandBarSetupFileName;
extern const QString kMathContentFileName;
extern const QString kUiFilesArchive;
extern const QString kTranslationFileName;
extern const QString kDefaultWebBrowser;
extern const QString kDefaultSerifFont;
extern const QString kDefaultSansSerifFont;
extern const QString kDefaultMonospaceFont;
// The fallback font's file in the installation's share/fonts.
extern const QString kFallbackFontFile;

// What a parse of the command line found; every parse clears it first.
struct CommandLineArgs {
    QStringList files;             // absolute paths of existing notebook files
    const char* uiFile = nullptr;  // argument of -u / -ui-file
    int noSplash = 0;
    int makeHelpIndex = 0;
    const char* helpFile = nullptr;  // argument of -help-file

    void clear() { *this = CommandLineArgs(); }
};

// The provider of every service interface of the libraries below.
class Application : public QtSingleApplication,
                    public UiData,
                    public ContextHelp,
                    public FileDialogFolder,
                    public SheetServices,
                    public PaneServices,
                    public PlotViewServices,
                    public NotebookServices,
                    public ConfigServices {
    Q_OBJECT
public:
    // Parse modes: before the toolkit, the main parse, the quiet parse of
    // the single-instance check.
    enum { PreQtParse = 0, MainParse = 1, InstanceParse = 2 };

    Application(int& argc, char** argv);
    ~Application() override;

    static void handlePreQtArgs(int argc, char** argv);
    static void parseArgs(int mode, int argc, char** argv, CommandLineArgs& args);

    bool isSecondInstance();
    int run();
    QStringList parseMainArgs();
    // Opens the notebook files of the command line, or one new notebook
    // when none of them opened; false when no window came up.
    bool openStartWindows(const QStringList& files);
    // Ends start-up: single-instance messages held back until now are
    // handled, later ones at once.
    void finishStartup();
    void initTranslator();
    // Registers the installation's fallback font, which holds the Chinese,
    // Japanese and Korean characters that the text fonts lack; false when
    // it is missing.
    bool registerFallbackFont();

    // Settings, folders and user-interface data.
    QString installationDir();
    QStringList packageDirs();
    const QString& appDataDir() override;
    const QString& scrapDir() override;
    // The length unit of "ui/units"; millimetres when unset or unknown.
    Unit units() const override;
    QString defaultFileDir() override;
    void setDefaultFileDir(const QString& filePath) override;
    const QList<QFileInfo>& helpFiles();
    QString helpFilePath(const QString& fileName);
    // Finds and opens the user-interface data; false with the fatal message
    // written when it is missing or unreadable. Data whose definition files
    // nest deeper than the readers take gives way to the installation's own.
    bool openUIData();
    // The installation's own user-interface archive for the locale.
    QString installedUIDataPath();
    const QString& uiDataPath() const { return mUiDataPath; }
    QPixmap uiPixmap(const QString& name) override;
    QIODevice* makeSettingsStream(const QString& name, bool storing);
    QIODevice* makeUIStream(const QString& name) override;
    QIODevice* makeNotebookUISetupStream(QString& path);
    QIODevice* makeHelpUISetupStream(QString& path);
    QIODevice* makeCommandBarSetupStream();
    QIODevice* makeNotebookSettingsStream();
    MTstream* makeMathcontentStream() override;
    // The user's defaults for new notebooks, loaded on first use.
    NotebookSettings* defaultNotebookSettings() override;
    void reloadDefaultNotebookSettings() override;
    QString webBrowserPath() override;
    void readFontSubstitutions(QString& serif, QString& sansSerif, QString& monospace) override;
    void changeFontSubstitutions(const QString& serif, const QString& sansSerif,
                                 const QString& monospace) override;
    void setEnableOpenGL(bool on) override;
    bool enableOpenGL() const override { return mEnableOpenGL; }
    void setShowContextHelpButtons(bool on) override;
    bool showContextHelpButtons() const override { return mShowContextHelpButtons; }

    // Kernel program, arguments and input watching.
    QString kernelExePath(bool defaultsOnly = false) override;
    QString kernelLibPath(bool defaultsOnly = false) override;
    QString kernelModulesPath(bool defaultsOnly = false) override;
    QString kernelUserinitPath(bool defaultsOnly = false) override;
    QList<QByteArray> kernelArguments() override;
    void startKernelInput(int socket) override;
    void stopKernelInput(int socket) override;
    // Number of starts not yet matched by a stop (0: not watched).
    int kernelInputUses(int socket) const;

    // Recent files and window list.
    // The recent-file commands go into the menu and open their file in
    // receiver's openRecentDocument(QString).
    template <class Receiver>
    void createRecentFileItems(QMenu* menu, Receiver* receiver);
    QStringList& recentFiles() { return mRecentFiles; }
    void setRecentFiles(const QStringList& files);
    void addRecentFile(const QString& path);
    void removeRecentFile(const QString& path);
    void shortenRecentFiles();
    void updateOpenRecentFilesCommands();
    // The window commands go into the menu, are updated before it shows
    // and activate their window through receiver's
    // activateWindow(NotebookWindow*); no receiver: none.
    template <class Receiver>
    void createWindowListItems(QMenu* menu, Receiver* receiver);
    NotebookWindow* activeWindow();
    void setActiveWindow(NotebookWindow* window);
    int windowListSize() const { return mWindows.size(); }
    NotebookWindow* windowAt(int i) const { return mWindows.at(i); }
    const QString& windowNameAt(int i) const { return mWindowNames.at(i); }
    void addWindow(NotebookWindow* window, const QString& name);
    void removeWindow(NotebookWindow* window);
    void changeWindowName(NotebookWindow* window, const QString& name);
    // The listed window whose notebook has this file path, raised when
    // asked; null when none.
    NotebookWindow* documentWindow(const QString& path, bool raise);
    bool isDocumentOpen(const QString& path) override { return documentWindow(path, false); }
    void updateWindowListCommands();

    OpenRecentFileCmd* recentFileCommand(int i) const { return mRecentFileCmds[i]; }
    ActivateWindowCmd* windowCommand(int i) const { return mWindowCmds[i]; }
    // Makes the recent-file and window-list commands (once).
    void createListCommands();

    static constexpr int kRecentFiles = 6;
    static constexpr int kWindowCommands = 16;

public slots:
    void startContextHelpMode() override;
    void showHelpCommand(const QString& name) override;
    int handleKernelInput(int socket);
    void handleOtherAppsArgs(const QString& message);
    void onActiveWindowDestroyed();

private:
    // Installs (on) or removes this application as the provider of every
    // service interface.
    void installServices(bool on);
    bool openUIDataAt(const QString& path);
    // The first definition file of the open data that nests too deep; empty
    // when none does.
    QString tooDeepUIFile();

    QStringList mRecentFiles;
    OpenRecentFileCmd* mRecentFileCmds[kRecentFiles] = {};
    QStringList mWindowNames;
    QList<NotebookWindow*> mWindows;
    NotebookWindow* mActiveWindow = nullptr;
    ActivateWindowCmd* mWindowCmds[kWindowCommands] = {};
    QString mUiDataPath;
    void* mUiZip = nullptr;
    QString mAppDataDir;
    QString mScrapDir;
    NotebookSettings* mDefaultNotebookSettings = nullptr;
    QList<QFileInfo> mHelpFiles;
    QList<QPair<QSocketNotifier*, int>> mKernelNotifiers;
    QByteArray mTranslation;
    bool mHideSplash = false;
    bool mMakeHelpIndex = false;
    QString mHelpFile;
    bool mEnableOpenGL = true;
    bool mShowContextHelpButtons = true;
    bool mStarted = false;
    QStringList mPendingMessages;

    int& mArgc;
    char** mArgv;
};

Application* theApp();

// Splits the kernel/args text into words: blanks and tabs separate, a word
// opened by an apostrophe runs to the next one (a backslash carries the
// byte after it), empty quoted words are dropped.
QList<QByteArray> splitKernelArguments(const QByteArray& text);

// Removes the first element of list equal to s, if any.
void remove(QStringList& list, const QString& s);

template <class Receiver>
void Application::createRecentFileItems(QMenu* menu, Receiver* receiver)
{
    for (OpenRecentFileCmd* cmd : mRecentFileCmds) {
        menu->addAction(cmd);
        connect(cmd, &OpenRecentFileCmd::open, receiver, &Receiver::openRecentDocument);
    }
}

template <class Receiver>
void Application::createWindowListItems(QMenu* menu, Receiver* receiver)
{
    for (ActivateWindowCmd* cmd : mWindowCmds) {
        menu->addAction(cmd);
        if (receiver)
            connect(cmd, &ActivateWindowCmd::activate, receiver, &Receiver::activateWindow);
        connect(menu, &QMenu::aboutToShow, cmd, &ActivateWindowCmd::updateState);
    }
}

#endif
