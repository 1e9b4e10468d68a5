// The help browser: one window for the whole program, made on first use and
// kept until the program quits. The page of the help document above a find
// bar, and a side bar with the six panes over one help index.
#ifndef KALIX_SHELL_HELPWINDOW_H
#define KALIX_SHELL_HELPWINDOW_H

#include "mainwindow.h"

#include <QString>
#include <QUrl>

#include <memory>

class Command;
class FindBar;
class HelpBookmarksPane;
class HelpCommandsPane;
class HelpDocument;
class HelpIndex;
class QDockWidget;
class QTabWidget;

class HelpWindow : public MainWindow {
    Q_OBJECT
public:
    static const QString kHomePage;

    // The window, made first when there is none; null when it cannot be.
    static HelpWindow* object();
    static void open();
    static void showPage(const QUrl& url);
    static void showCommand(const QString& name);
    static void createIndexFiles(bool again);
    // The window when one exists.
    static HelpWindow* existing() { return gObject; }

    ~HelpWindow() override;

    HelpDocument* helpDocument() const { return mHelpDocument; }
    HelpIndex* helpIndex() const { return mHelpIndex.get(); }
    QDockWidget* sideBar() const { return mSideBar; }
    QTabWidget* tabs() const { return mTabs; }
    HelpCommandsPane* commandsPane() const { return mCommandsPane; }
    HelpBookmarksPane* bookmarksPane() const { return mBookmarksPane; }
    FindBar* findBar() const { return mFindBar; }

    void openRecentDocument(const QString&) override {}
    void updateKernelState() override {}
    void setToolbarFontFamily() override {}
    void setToolbarFontSize() override {}
    QIODevice* makeUISetupStream(QString& name) override;
    Command* command(const QString& name, const QString& argument) override;

public slots:
    void openDocument();
    void openDocumentUpdate(Command& cmd);
    void editFind();
    void editFindUpdate(Command& cmd);
    void editFindAgain();
    void editFindAgainUpdate(Command& cmd);
    void addHelpBookmark();
    void addHelpBookmarkUpdate(Command& cmd);
    void showHelpContentPane();
    void showHelpContentPaneUpdate(Command& cmd);
    void showHelpCommandsPane();
    void showHelpCommandsPaneUpdate(Command& cmd);
    void showHelpIndexPane();
    void showHelpIndexPaneUpdate(Command& cmd);
    void showHelpTopicsPane();
    void showHelpTopicsPaneUpdate(Command& cmd);
    void showHelpBookmarksPane();
    void showHelpBookmarksPaneUpdate(Command& cmd);
    void showHelpSearchPane();
    void showHelpSearchPaneUpdate(Command& cmd);

protected slots:
    void openPage(const QUrl& url);
    void openCommand(const QString& name);
    void documentNameChanged();
    void findText(const QString& text, bool matchCase, bool backward);
    void closeDown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    HelpWindow();
    void readPreferences();
    void savePreferences();
    void showFrame();
    void showTab(int tab);
    void updateTab(Command& cmd, int tab);

    static HelpWindow* gObject;
    std::unique_ptr<HelpIndex> mHelpIndex;
    HelpDocument* mHelpDocument = nullptr;
    FindBar* mFindBar = nullptr;
    QDockWidget* mSideBar = nullptr;
    QTabWidget* mTabs = nullptr;
    HelpCommandsPane* mCommandsPane = nullptr;
    HelpBookmarksPane* mBookmarksPane = nullptr;
};

#endif
