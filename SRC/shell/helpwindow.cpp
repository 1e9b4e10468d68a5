/*
 * Runs the help browser window, a single instance held in gObject. The static entry points fetch
 * it through object(), which builds it on demand, then choose a page or command and bring the
 * window to the front. The constructor wires a help document, a find bar and six tabbed panes
 * around one help index: a pane asks for a page through openPage, and the document's
 * helpPageChanged signal goes back to the panes so they can follow. Commands are looked up by name
 * in command(), and window geometry and tool bar layout are read in the constructor and written on
 * close.
 */
#include "helpwindow.h"

#include "application.h"
#include "notebookwindow.h"

#include "help/findbar.h"
#include "help/helpdocument.h"
#include "helpindex/helpindex.h"
#include "help/helppanes.h"
#include "help/searchpanes.h"
#include "help/sheetbrowser.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QInputDialog>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The fields are the command name, a handler without argument, a handler taking the argument
// string, the update function and a flag. The flag is true for the pane commands, whose update
// functions also set a checked state through updateTab.
const CommandEntry<HelpWindow> kHelpCommands[] = {
    {"openDocument", &HelpWindow::openDocument, nullptr, &HelpWindow::openDocumentUpdate, false},
    {"editFind", &HelpWindow::editFind, nullptr, &HelpWindow::editFindUpdate, false},
    {"editFindAgain", &HelpWindow::editFindAgain, nullptr, &HelpWindow::editFindAgainUpdate, false},
    {"addHelpBookmark", &HelpWindow::addHelpBookmark, nullptr, &HelpWindow::addHelpBookmarkUpdate,
     false},
    {"showHelpContentPane", &HelpWindow::showHelpContentPane, nullptr,
     &HelpWindow::showHelpContentPaneUpdate, true},
    {"showHelpCommandsPane", &HelpWindow::showHelpCommandsPane, nullptr,
     &HelpWindow::showHelpCommandsPaneUpdate, true},
    {"showHelpIndexPane", &HelpWindow::showHelpIndexPane, nullptr,
     &HelpWindow::showHelpIndexPaneUpdate, true},
    {"showHelpTopicsPane", &HelpWindow::showHelpTopicsPane, nullptr,
     &HelpWindow::showHelpTopicsPaneUpdate, true},
    {"showHelpBookmarksPane", &HelpWindow::showHelpBookmarksPane, nullptr,
     &HelpWindow::showHelpBookmarksPaneUpdate, true},
    {"showHelpSearchPane", &HelpWindow::showHelpSearchPane, nullptr,
     &HelpWindow::showHelpSearchPaneUpdate, true},
};

// These values are used as tab indexes, so their order must match the addTab calls in the
// constructor: kContentTab is 0 and kSearchTab is 5. A new pane has to be added at the same
// position in both places.
enum { kContentTab, kCommandsTab, kIndexTab, kTopicsTab, kBookmarksTab, kSearchTab };

const char* const kHelpBarsGroup = "helpbars";
const char* const kVersionsKey = "help/versions";

// Hands the help index its access to the application as callbacks, so that the index code needs
// neither Application nor NotebookWindow. The lambdas capture the application pointer by value and
// look things up when called.
HelpIndexSetup applicationSetup()
{
    Application* app = theApp();
    HelpIndexSetup setup;
    setup.dataDir = app->appDataDir();
    setup.helpFiles = [app] { return app->helpFiles(); };
    setup.messageBoxTitle = messageBoxTitle();
    setup.uiPixmap = [app](const QString& name) { return app->uiPixmap(name); };
    setup.helpFilePath = [app](const QString& name) { return app->helpFilePath(name); };
    // The active window is asked for at each call because it can change or vanish while the help
    // window stays open. With no notebook window active the answer is false.
    setup.canInsertInput = [app] {
        NotebookWindow* window = app->activeWindow();
        return window && window->canInsertInput();
    };
    // Returns false when there is no window to take the text, so the caller can tell that nothing
    // was inserted.
    setup.insertInput = [app](const QString& text) {
        NotebookWindow* window = app->activeWindow();
        if (!window)
            return false;
        window->insertInput(text);
        return true;
    };
    return setup;
}

}  // namespace

HelpWindow* HelpWindow::gObject = nullptr;
const QString HelpWindow::kHomePage = QStringLiteral("zelhlp:/kalix_pro.zelhlp/index.xml");

// Returns the existing window, or builds one and keeps it only if its document could be started.
// After a failure gObject is null again, so the next call makes a fresh attempt.
HelpWindow* HelpWindow::object()
{
    if (gObject)
        return gObject;
    // gObject is set before newDocument runs, so a nested call of object() from there finds this
    // window instead of building a second one.
    gObject = new HelpWindow;
    if (gObject->mHelpDocument->newDocument())
        return gObject;
    HelpWindow* window = gObject;
    // Cleared before the window goes away: nobody can fetch the failed window any more, and its
    // destructor, which compares gObject with this, leaves a later window alone.
    gObject = nullptr;
    // Closing the failed window must not count as closing the last window, which would end the
    // program.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->close();
    window->deleteLater();
    return nullptr;
}

void HelpWindow::open()
{
    // Must be noted before object() runs, since that call sets gObject. Only a new window gets the
    // home page; an existing one keeps the page the user left.
    const bool made = !gObject;
    HelpWindow* window = object();
    if (!window)
        return;
    if (made)
        window->openPage(QUrl(kHomePage));
    window->showFrame();
}

// Skips the home page even for a new window, because the wanted page is loaded right away. The
// contents tab is brought up first.
void HelpWindow::showPage(const QUrl& url)
{
    HelpWindow* window = object();
    if (!window)
        return;
    window->showTab(kContentTab);
    window->openPage(url);
    window->showFrame();
}

void HelpWindow::showCommand(const QString& name)
{
    const bool made = !gObject;
    HelpWindow* window = object();
    if (!window)
        return;
    // A new window asked for a particular command does not load the home page; with an empty name
    // it does, as there may be nothing else to fill the page area.
    if (made && name.isEmpty())
        window->openPage(QUrl(kHomePage));
    window->openCommand(name);
    window->showFrame();
}

// Clears the stored versions before object() builds the window and with it the help index. If the
// window already exists, object() builds nothing. With again set, the key is emptied once more
// afterwards, so that a value stored in between does not remain for the next index.
void HelpWindow::createIndexFiles(bool again)
{
    QSettings().setValue(kVersionsKey, QString());
    object();
    if (again)
        QSettings().setValue(kVersionsKey, QString());
}

// The order matters: the index comes first because the document setup and the panes take it, and
// the widgets must exist before preferences and the UI file are applied to them.
HelpWindow::HelpWindow() : mHelpIndex(std::make_unique<HelpIndex>(applicationSetup()))
{
    setWindowTitle(tr("Kalix Help"));
    connect(qApp, &QCoreApplication::aboutToQuit, this, &HelpWindow::closeDown);

    auto* frame = new QFrame(this);
    setCentralWidget(frame);
    // The pages of a help file that the index skipped are not shown.
    HelpIndexSetup pages = mHelpIndex->setup();
    // The callback holds a plain pointer to the index owned by this window. That works because the
    // destructor deletes the central frame before the index goes.
    pages.helpFileSkipped = [index = mHelpIndex.get()](const QString& path) {
        return index->skipCause(path);
    };
    mHelpDocument = HelpDocument::create(frame, pages);
    // Makes the help document the notebook of the base class, so isValid() and the command lookup
    // of MainWindow work on it.
    setNotebook(mHelpDocument);
    connect(mHelpDocument, &Notebook::documentNameChanged, this, &HelpWindow::documentNameChanged);
    connect(mHelpDocument, &Notebook::commandStateChanged, this, &MainWindow::updateCommandStates);
    // Help about a word of a help page.
    connect(mHelpDocument, &Notebook::helpCommandWanted, this, &HelpWindow::openCommand);
    mFindBar = new FindBar(frame, mHelpIndex->setup().uiPixmap);
    mFindBar->hide();
    connect(mFindBar, &FindBar::findText, this, &HelpWindow::findText);
    // A search can change whether "find again" is possible, so the command states are refreshed
    // too. The refresh is posted as an event and therefore runs after the search itself.
    connect(mFindBar, &FindBar::findText, this, &MainWindow::updateCommandStates);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mHelpDocument->browser(), 1);
    layout->addWidget(mFindBar, 0);

    mSideBar = new QDockWidget(tr("Help Browser"), this);
    // QMainWindow recognizes dock widgets by object name in saveState and restoreState; without a
    // fixed name the position of the side bar could not be restored.
    mSideBar->setObjectName(QStringLiteral("HelpSideBar"));
    mSideBar->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    mSideBar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, mSideBar);
    mTabs = new QTabWidget(mSideBar);
    mSideBar->setWidget(mTabs);

    HelpIndex* index = mHelpIndex.get();
    // The panes start without a parent. The addTab calls below hand them to the tab widget, so
    // deleting the side bar deletes them too.
    auto* content = new HelpContentPane(index, nullptr);
    mCommandsPane = new HelpCommandsPane(index, nullptr);
    auto* keywords = new HelpIndexPane(index, nullptr);
    auto* topics = new HelpTopicsPane(index, nullptr);
    mBookmarksPane = new HelpBookmarksPane(index, nullptr);
    auto* search = new HelpSearchPane(index, nullptr);
    connect(content, &HelpContentPane::showPage, this, &HelpWindow::openPage);
    connect(mCommandsPane, &HelpCommandsPane::showPage, this, &HelpWindow::openPage);
    connect(keywords, &HelpIndexPane::showPage, this, &HelpWindow::openPage);
    connect(topics, &HelpTopicsPane::showPage, this, &HelpWindow::openPage);
    connect(mBookmarksPane, &HelpBookmarksPane::showPage, this, &HelpWindow::openPage);
    connect(search, &HelpSearchPane::showPage, this, &HelpWindow::openPage);
    connect(mHelpDocument, &HelpDocument::helpPageChanged, content, &HelpContentPane::selectItem);
    connect(mHelpDocument, &HelpDocument::helpPageChanged, mCommandsPane,
            &HelpCommandsPane::onHelpPageChanged);
    connect(mHelpDocument, &HelpDocument::helpPageChanged, keywords,
            &HelpIndexPane::onHelpPageChanged);
    connect(mHelpDocument, &HelpDocument::helpPageChanged, topics,
            &HelpTopicsPane::onHelpPageChanged);
    connect(mHelpDocument, &HelpDocument::helpPageChanged, mBookmarksPane,
            &HelpBookmarksPane::onHelpPageChanged);
    connect(mHelpDocument, &HelpDocument::helpPageChanged, search,
            &HelpSearchPane::onHelpPageChanged);
    // The empty overload is the signal by which the pane asks for a bookmark. The overload with
    // title, topic and URL is the one addHelpBookmark calls to store it.
    connect(mBookmarksPane, qOverload<>(&HelpBookmarksPane::addBookmark), this,
            &HelpWindow::addHelpBookmark);
    connect(mCommandsPane, &HelpCommandsPane::searchTextWanted, this,
            [this, search](const QString& text) {
                // The search tab is raised before the search starts, so the results appear in a
                // pane the user can see.
                showTab(kSearchTab);
                search->search(text);
            });
    mTabs->addTab(content, tr("&Contents"));
    mTabs->addTab(mCommandsPane, tr("C&ommands"));
    mTabs->addTab(keywords, tr("&Index"));
    mTabs->addTab(topics, tr("&Topics"));
    mTabs->addTab(mBookmarksPane, tr("&Bookmarks"));
    mTabs->addTab(search, tr("&Search"));
    // Every tab stays in sight: the side bar is as wide as its tabs.
    mTabs->setUsesScrollButtons(false);
    connect(mTabs, &QTabWidget::currentChanged, this, &MainWindow::updateCommandStates);
    connect(mSideBar, &QDockWidget::visibilityChanged, this, &MainWindow::updateCommandStates);

    // The tool bar preferences need the hash that readUIFile computes, and setUIMode restores the
    // layout they supply, so these calls cannot change places.
    readPreferences();
    readUIFile();
    readToolBarPreferences(QLatin1String(kHelpBarsGroup));
    setUIMode(kUIText);
    updateCommandStates();
}

// Members are destroyed before the QObject base deletes child widgets, so the children would
// otherwise outlive mHelpIndex. The side bar and the central frame, whose widgets use the index,
// are therefore deleted by hand here.
HelpWindow::~HelpWindow()
{
    if (gObject == this)
        gObject = nullptr;
    // The panes go before the index they read.
    delete mSideBar;
    delete centralWidget();
}

QIODevice* HelpWindow::makeUISetupStream(QString& name)
{
    return theApp()->makeHelpUISetupStream(name);
}

// The base class is asked first, which in turn tries the help document and then the common window
// commands. A name found there hides an entry of the same name in kHelpCommands. An unknown name
// gives null and a warning.
Command* HelpWindow::command(const QString& name, const QString& argument)
{
    if (Command* cmd = MainWindow::command(name, argument))
        return cmd;
    if (Command* cmd = bindCommand(this, kHelpCommands, name, argument))
        return cmd;
    qWarning("Unknown command: '%s'", name.toLocal8Bit().constData());
    return nullptr;
}

void HelpWindow::readPreferences()
{
    QSettings settings;
    setIconPreferences(settings.value(QStringLiteral("ui/bigicons"), true).toBool(),
                       settings.value(QStringLiteral("ui/iconlabels"), false).toBool());
    move(settings.value(QStringLiteral("help/x"), 100).toInt(),
         settings.value(QStringLiteral("help/y"), 100).toInt());
    resize(settings.value(QStringLiteral("help/width"), 960).toInt(),
           settings.value(QStringLiteral("help/height"), 680).toInt());
    statusBar()->setVisible(settings.value(QStringLiteral("help/statusbar"), true).toBool());
}

// The counterpart of readPreferences. pos() pairs with move() and size() with resize(), so the
// stored numbers can be applied again unchanged.
void HelpWindow::savePreferences()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("help/x"), pos().x());
        settings.setValue(QStringLiteral("help/y"), pos().y());
        settings.setValue(QStringLiteral("help/width"), size().width());
        settings.setValue(QStringLiteral("help/height"), size().height());
        // isVisible() is true only while the window itself is shown too, so this has to run before
        // the window is hidden, as it does in closeEvent.
        settings.setValue(QStringLiteral("help/statusbar"), statusBar()->isVisible());
    }
    saveToolBarPreferences(QLatin1String(kHelpBarsGroup));
    mFindBar->savePreferences();
}

void HelpWindow::showFrame()
{
    show();
    // Removes just the minimized bit, so a maximized window comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void HelpWindow::showTab(int tab)
{
    mSideBar->show();
    mTabs->setCurrentIndex(tab);
}

// The command is checked only if the side bar is showing and its current tab is this one; hiding
// the side bar unchecks the pane commands.
void HelpWindow::updateTab(Command& cmd, int tab)
{
    cmd.setEnabled(true);
    cmd.setChecked(mSideBar->isVisible() && mTabs->currentIndex() == tab);
}

// Accepting the event hides the window but does not delete it, so gObject stays valid and the next
// request shows the same window. The isValid test keeps a window whose document failed from
// overwriting the stored geometry.
void HelpWindow::closeEvent(QCloseEvent* event)
{
    if (SheetBrowser* browser = mHelpDocument->browser())
        browser->deaktivateInlineObject();
    if (isValid())
        savePreferences();
    event->accept();
}

// Restores the layout remembered for the current UI mode each time the window is shown, if there
// is one.
void HelpWindow::showEvent(QShowEvent* event)
{
    if (isValid() && toolBarStates().contains(uiMode()))
        restoreState(toolBarStates().value(uiMode()));
    MainWindow::showEvent(event);
}

// Runs on aboutToQuit, while the application object still exists for the widgets being destroyed.
// When object() has already given up its window, gObject is null and nothing is deleted.
void HelpWindow::closeDown()
{
    if (gObject)
        delete gObject;
    gObject = nullptr;
}

void HelpWindow::documentNameChanged()
{
    const QString topic = mHelpDocument->currentTopic();
    setWindowTitle(topic.isEmpty() ? tr("Kalix Help") : tr("%1 - Kalix Help").arg(topic));
    updateCommandStates();
}

void HelpWindow::openPage(const QUrl& url)
{
    // A page that fails says why in the page area itself; a request
    // without a URL never reaches a page.
    if (mHelpDocument->openPage(url) || !url.isEmpty())
        return;
    mHelpDocument->showFailure(tr("Help page %1 not found.").arg(url.path()));
}

// Also serves the help document's request for help about a word, so such a request switches the
// side bar to the commands tab.
void HelpWindow::openCommand(const QString& name)
{
    showTab(kCommandsTab);
    mCommandsPane->showCommand(name);
}

void HelpWindow::findText(const QString& text, bool matchCase, bool backward)
{
    mHelpDocument->findText(text, matchCase, false, backward);
}

void HelpWindow::openDocument()
{
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open Notebook"), theApp()->defaultFileDir(),
                                     tr("Kalix Notebooks (*.kq);;All Files (*)"));
    // A cancelled dialog returns an empty path.
    if (path.isEmpty())
        return;
    theApp()->setDefaultFileDir(path);
    NotebookWindow::openNotebookFrame(path);
}

void HelpWindow::openDocumentUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void HelpWindow::editFind()
{
    mFindBar->show();
    mFindBar->setFocus();
    updateCommandStates();
}

void HelpWindow::editFindUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void HelpWindow::editFindAgain()
{
    mFindBar->findAgain();
}

void HelpWindow::editFindAgainUpdate(Command& cmd)
{
    cmd.setEnabled(mFindBar->canSearch());
}

// Tests the URL itself even though the update function disables the command for the same cases,
// since the bookmarks pane can start this directly. The page topic is offered as the title;
// cancelling or leaving the title empty adds nothing.
void HelpWindow::addHelpBookmark()
{
    const QUrl url = mHelpDocument->currentUrl();
    if (!url.isValid() || url.isEmpty())
        return;
    const QString topic = mHelpDocument->currentTopic();
    bool ok = false;
    const QString title =
        QInputDialog::getText(this, messageBoxTitle(), tr("Enter a title for the bookmark:"),
                              QLineEdit::Normal, topic, &ok);
    if (ok && !title.isEmpty())
        mBookmarksPane->addBookmark(title, topic, url);
}

void HelpWindow::addHelpBookmarkUpdate(Command& cmd)
{
    cmd.setEnabled(mHelpDocument->currentUrl().isValid() && !mHelpDocument->currentUrl().isEmpty());
}

// The pane commands come in pairs that differ just in the tab index. The command itself always
// shows its tab and never hides the side bar, even when it is already checked.
void HelpWindow::showHelpContentPane()
{
    showTab(kContentTab);
}
void HelpWindow::showHelpContentPaneUpdate(Command& cmd)
{
    updateTab(cmd, kContentTab);
}
void HelpWindow::showHelpCommandsPane()
{
    showTab(kCommandsTab);
}
void HelpWindow::showHelpCommandsPaneUpdate(Command& cmd)
{
    updateTab(cmd, kCommandsTab);
}
void HelpWindow::showHelpIndexPane()
{
    showTab(kIndexTab);
}
void HelpWindow::showHelpIndexPaneUpdate(Command& cmd)
{
    updateTab(cmd, kIndexTab);
}
void HelpWindow::showHelpTopicsPane()
{
    showTab(kTopicsTab);
}
void HelpWindow::showHelpTopicsPaneUpdate(Command& cmd)
{
    updateTab(cmd, kTopicsTab);
}
void HelpWindow::showHelpBookmarksPane()
{
    showTab(kBookmarksTab);
}
void HelpWindow::showHelpBookmarksPaneUpdate(Command& cmd)
{
    updateTab(cmd, kBookmarksTab);
}
void HelpWindow::showHelpSearchPane()
{
    showTab(kSearchTab);
}
void HelpWindow::showHelpSearchPaneUpdate(Command& cmd)
{
    updateTab(cmd, kSearchTab);
}
