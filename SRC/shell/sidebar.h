// The dock window beside a notebook: find and replace and the command
// templates in text mode, the plot panes in the plot modes.
#ifndef KALIX_SHELL_SIDEBAR_H
#define KALIX_SHELL_SIDEBAR_H

#include <QDockWidget>
#include <QMap>

#include <functional>

class Command;
class CommandPane;
class Notebook;
class QAction;
class QActionGroup;
class QMenu;
class QStackedWidget;
class ReplacePane;

namespace PlotDom {
class PlotDocument;
}

// What the side bar needs of the object browser, the camera pane and the
// plot views. The plot user interface installs it once at start-up; a
// pane whose maker is unset is not offered.
struct SideBarPlotPanes {
    std::function<QWidget*(QWidget* parent)> makeEditPane;
    std::function<QWidget*(QWidget* parent)> makeCameraPane;
    // The document of a plot view and whether the view is 3D; null for any
    // other widget.
    std::function<PlotDom::PlotDocument*(QWidget* view, bool* is3d)> viewDocument;
    std::function<void(QWidget* editPane, PlotDom::PlotDocument* document)> setDocument;
    std::function<void(QWidget* cameraPane, QWidget* view3d)> setView;
    std::function<void(QWidget* editPane)> hideDefaults;
    std::function<void(QWidget* editPane, Command& command)> hideDefaultsUpdate;
};

class SideBar : public QDockWidget {
    Q_OBJECT
public:
    static const QString kReplacePaneName;
    static const QString kCommandPaneName;
    static const QString kPlotEditPaneName;
    static const QString kPlotCameraPaneName;

    explicit SideBar(QWidget* parent);

    static void setPlotPanes(const SideBarPlotPanes& panes);
    static const SideBarPlotPanes& plotPanes();

    virtual Command* command(const QString& name, const QString& argument);

    Notebook* notebook() const;
    void showPane(const QString& name);
    QString currenPaneName() const;
    void readPreferences();
    void savePreferences();
    void setActivePlotView(QWidget* view);
    void setActivePlotDocument(PlotDom::PlotDocument* document);

    int uiMode() const { return mUiMode; }
    QMenu* panesMenu() const { return mPanesMenu; }
    QAction* paneAction(const QString& name) const;
    QWidget* pane(const QString& name) const;
    ReplacePane* replacePane() const { return mReplacePane; }
    CommandPane* commandPane() const { return mCommandPane; }

public slots:
    void editReplace();
    void editFindAgain();
    void showCommandBar();
    void showPlotObjects();
    void showPlotCameraControl();
    void viewPlotHideDefaults();
    void showCommandBarUpdate(Command& cmd);
    void editReplaceUpdate(Command& cmd);
    void editFindAgainUpdate(Command& cmd);
    void showPlotObjectsUpdate(Command& cmd);
    void showPlotCameraControlUpdate(Command& cmd);
    void viewPlotHideDefaultsUpdate(Command& cmd);
    void setUIMode(int mode);
    // The title bar's close button: find and replace gives way to the
    // command bar; any other pane closes the side bar.
    void closePane();

protected slots:
    void popupPanesMenu();
    void showReplacePane();
    void showCommandPane();
    void showPlotEditPane();
    void showPlotCameraPane();
    void showPane(QAction* action);

private:
    enum PaneIndex { kReplace, kCommand, kPlotEdit, kPlotCamera, kPaneCount };

    QStackedWidget* mStack = nullptr;
    // The empty page shown while the current pane does not fit the mode,
    // and that pane.
    QWidget* mBlankPage = nullptr;
    QWidget* mBlankedPane = nullptr;
    ReplacePane* mReplacePane = nullptr;
    CommandPane* mCommandPane = nullptr;
    QWidget* mPlotEditPane = nullptr;
    QWidget* mPlotCameraPane = nullptr;
    int mUiMode = 0;
    QMap<int, QString> mLastPane;
    QMenu* mPanesMenu = nullptr;
    QActionGroup* mPaneGroup = nullptr;
    QAction* mActions[kPaneCount] = {};

    static const QString& paneName(int index);
    static bool paneInMode(int index, int mode);
    QWidget* paneAt(int index) const;
    int paneIndex(QWidget* page) const;
    QWidget* makePane(int index);
    void showPaneAt(int index);
};

#endif
