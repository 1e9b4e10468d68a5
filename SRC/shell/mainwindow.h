// The base of the front end's top-level windows: menus, tool bars and
// commands read from a user-interface definition file, shown by UI mode.
#ifndef KALIX_SHELL_MAINWINDOW_H
#define KALIX_SHELL_MAINWINDOW_H

#include "xml/xml_parser.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QString>

#include <cstdint>
#include <vector>

class Command;
class Notebook;
class QIODevice;
class QMenu;
class QPrinter;
class AnimationTimeSlider;
class ToolBar;

// UI mode bits: what the window shows.
enum UIMode { kUIText = 1, kUIPlot2D = 2, kUIPlot3D = 4, kUIAnimated = 8, kUIAny = 15 };

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    struct ActionModes {
        QAction* action;
        int modes;
    };
    struct ToolBarModes {
        ToolBar* toolBar;
        int modes;
    };

    MainWindow();
    ~MainWindow() override;

    // The mask of a modes attribute: words separated by blanks; empty, or
    // nothing known, gives every mode.
    static int parseUIModes(const QString& text);

    Notebook* notebook() const { return mNotebook; }
    AnimationTimeSlider* animationTimeSlider() const { return mSlider; }
    // Whether the notebook has a document open.
    bool isValid() const;

    void readUIFile();
    void readToolBarPreferences(const QString& group);
    void saveToolBarPreferences(const QString& group);
    std::uint32_t uiFileHash() const { return mUiFileHash; }

    int uiMode() const { return mUiMode; }
    QSize iconSize() const;
    bool bigIcons() const { return mBigIcons; }
    bool iconLabels() const { return mIconLabels; }
    // Takes both flags and passes them to the tool bars and menu buttons.
    void setIconPreferences(bool bigIcons, bool iconLabels);
    // Asks what closing the window needs asked (unsaved changes); false
    // when the user refuses. A window that agreed closes without asking
    // again, until keepOpen() withdraws the close.
    virtual bool queryClose() { return true; }
    virtual void keepOpen() {}

    void initPrinter(QPrinter* printer);
    void savePrinterSettings(QPrinter* printer);

    void setModes(QAction* action, int modes);
    void setModes(ToolBar* bar, int modes);
    const QList<ActionModes>& actionModes() const { return mActionModes; }
    const QList<ToolBarModes>& toolBarModes() const { return mToolBarModes; }
    const QMap<int, QByteArray>& toolBarStates() const { return mToolBarStates; }

    Command* createCommand(const std::vector<Xml::Attribute>& attributes);
    QMenu* createMenuButton(const std::vector<Xml::Attribute>& attributes, ToolBar* bar);

    virtual void setActivePlotView(QWidget* view);
    virtual void openRecentDocument(const QString& path) = 0;
    virtual void updateKernelState() = 0;
    virtual void setToolbarFontFamily() = 0;
    virtual void setToolbarFontSize() = 0;
    // A new device on the definition file (the caller deletes it) or null;
    // name receives its path for messages.
    virtual QIODevice* makeUISetupStream(QString& name) = 0;
    virtual bool createComboBox(const QString& name, ToolBar* bar);
    virtual bool createSlider(const QString& name, ToolBar* bar);
    virtual bool createPopup(const QString& name, ToolBar* bar);
    virtual Command* command(const QString& name, const QString& argument);

signals:
    void animationTimeChanged(double t);
    void uiModeChanged(int mode);

public slots:
    void setUIMode(int mode);
    void updateCommandStates();
    // Forwarded to the animation time slider, when the tool bars have one.
    void setAnimationTimeRange(double begin, double end);
    void setAnimationTime(double t);
    void setAnimationRunning(bool running);

    void newDocument();
    void newDocumentUpdate(Command& cmd);
    void printDocument();
    void printDocumentUpdate(Command& cmd);
    void setupPrinter();
    void setupPrinterUpdate(Command& cmd);
    void closeDocument();
    void closeDocumentUpdate(Command& cmd);
    void exitApp();
    void exitAppUpdate(Command& cmd);
    void showStatusBar();
    void showStatusBarUpdate(Command& cmd);
    void configureApp();
    void configureAppUpdate(Command& cmd);
    void contextHelp();
    void contextHelpUpdate(Command& cmd);
    void openWebBrowser(const QString& url);
    void openWebBrowserUpdate(Command& cmd);
    void aboutBox();
    void aboutBoxUpdate(Command& cmd);
    // The help window: a page ("zelhlp:/" and the argument), its start
    // page, its commands pane.
    void showHelpPage(const QString& page);
    void showHelpPageUpdate(Command& cmd);
    void showHelpBrowser();
    void showHelpBrowserUpdate(Command& cmd);
    void showHelpCommands();
    void showHelpCommandsUpdate(Command& cmd);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateToolBarsNow();
    void setNotebook(Notebook* notebook) { mNotebook = notebook; }

private:
    Notebook* mNotebook = nullptr;
    AnimationTimeSlider* mSlider = nullptr;
    bool mBigIcons = false;
    bool mIconLabels = false;
    bool mUpdatePending = false;
    int mUiMode = 0;
    QList<ActionModes> mActionModes;
    QList<ToolBarModes> mToolBarModes;
    QMap<int, QByteArray> mToolBarStates;
    std::uint32_t mUiFileHash = 0;
};

// The event a window posts itself to update its tool-bar commands.
constexpr int kUpdateCommandStatesEvent = 1100;

#endif
