#include "helpwindow.h"

#include "application.h"
#include "notebookwindow.h"

#include "help/findbar.h"
#include "help/helpdocument.h"
#include "help/helpindex.h"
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

enum { kContentTab, kCommandsTab, kIndexTab, kTopicsTab, kBookmarksTab, kSearchTab };

const char* const kHelpBarsGroup = "helpbars";
const char* const kVersionsKey = "help/versions";

HelpIndexSetup applicationSetup()
{
    Application* app = theApp();
    HelpIndexSetup setup;
    setup.dataDir = app->appDataDir();
    setup.helpFiles = [app] { return app->helpFiles(); };
    setup.messageBoxTitle = messageBoxTitle();
    setup.uiPixmap = [app](const QString& name) { return app->uiPixmap(name); };
    setup.helpFilePath = [app](const QString& name) { return app->helpFilePath(name); };
    setup.canInsertInput = [app] {
        NotebookWindow* window = app->activeWindow();
        return window && window->canInsertInput();
    };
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

HelpWindow* HelpWindow::gObject_ = nullptr;
const QString HelpWindow::kHomePage = QStringLiteral("zelhlp:/kalix_pro.zelhlp/index.xml");

HelpWindow* HelpWindow::object()
{
    if (gObject_)
        return gObject_;
    gObject_ = new HelpWindow;
    if (gObject_->helpDocument_->newDocument())
        return gObject_;
    HelpWindow* window = gObject_;
    gObject_ = nullptr;
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->close();
    window->deleteLater();
    return nullptr;
}

void HelpWindow::open()
{
    const bool made = !gObject_;
    HelpWindow* window = object();
    if (!window)
        return;
    if (made)
        window->openPage(QUrl(kHomePage));
    window->showFrame();
}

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
    const bool made = !gObject_;
    HelpWindow* window = object();
    if (!window)
        return;
    if (made && name.isEmpty())
        window->openPage(QUrl(kHomePage));
    window->openCommand(name);
    window->showFrame();
}

void HelpWindow::createIndexFiles(bool again)
{
    QSettings().setValue(kVersionsKey, QString());
    object();
    if (again)
        QSettings().setValue(kVersionsKey, QString());
}

HelpWindow::HelpWindow() : helpIndex_(std::make_unique<HelpIndex>(applicationSetup()))
{
    setWindowTitle(tr("Kalix Help"));
    connect(qApp, &QCoreApplication::aboutToQuit, this, &HelpWindow::closeDown);

    auto* frame = new QFrame(this);
    setCentralWidget(frame);
    helpDocument_ = HelpDocument::create(frame, helpIndex_->setup());
    setNotebook(helpDocument_);
    connect(helpDocument_, &Notebook::documentNameChanged, this, &HelpWindow::documentNameChanged);
    connect(helpDocument_, &Notebook::commandStateChanged, this, &MainWindow::updateCommandStates);
    // Help about a word of a help page.
    connect(helpDocument_, &Notebook::helpCommandWanted, this, &HelpWindow::openCommand);
    findBar_ = new FindBar(frame, helpIndex_->setup().uiPixmap);
    findBar_->hide();
    connect(findBar_, &FindBar::findText, this, &HelpWindow::findText);
    connect(findBar_, &FindBar::findText, this, &MainWindow::updateCommandStates);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(helpDocument_->browser(), 1);
    layout->addWidget(findBar_, 0);

    sideBar_ = new QDockWidget(tr("Help Browser"), this);
    sideBar_->setObjectName(QStringLiteral("HelpSideBar"));
    sideBar_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    sideBar_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, sideBar_);
    tabs_ = new QTabWidget(sideBar_);
    sideBar_->setWidget(tabs_);

    HelpIndex* index = helpIndex_.get();
    auto* content = new HelpContentPane(index, nullptr);
    commandsPane_ = new HelpCommandsPane(index, nullptr);
    auto* keywords = new HelpIndexPane(index, nullptr);
    auto* topics = new HelpTopicsPane(index, nullptr);
    bookmarksPane_ = new HelpBookmarksPane(index, nullptr);
    auto* search = new HelpSearchPane(index, nullptr);
    connect(content, &HelpContentPane::showPage, this, &HelpWindow::openPage);
    connect(commandsPane_, &HelpCommandsPane::showPage, this, &HelpWindow::openPage);
    connect(keywords, &HelpIndexPane::showPage, this, &HelpWindow::openPage);
    connect(topics, &HelpTopicsPane::showPage, this, &HelpWindow::openPage);
    connect(bookmarksPane_, &HelpBookmarksPane::showPage, this, &HelpWindow::openPage);
    connect(search, &HelpSearchPane::showPage, this, &HelpWindow::openPage);
    connect(helpDocument_, &HelpDocument::helpPageChanged, content, &HelpContentPane::selectItem);
    connect(helpDocument_, &HelpDocument::helpPageChanged, commandsPane_,
            &HelpCommandsPane::onHelpPageChanged);
    connect(helpDocument_, &HelpDocument::helpPageChanged, keywords,
            &HelpIndexPane::onHelpPageChanged);
    connect(helpDocument_, &HelpDocument::helpPageChanged, topics,
            &HelpTopicsPane::onHelpPageChanged);
    connect(helpDocument_, &HelpDocument::helpPageChanged, bookmarksPane_,
            &HelpBookmarksPane::onHelpPageChanged);
    connect(helpDocument_, &HelpDocument::helpPageChanged, search,
            &HelpSearchPane::onHelpPageChanged);
    connect(bookmarksPane_, qOverload<>(&HelpBookmarksPane::addBookmark), this,
            &HelpWindow::addHelpBookmark);
    tabs_->addTab(content, tr("&Contents"));
    tabs_->addTab(commandsPane_, tr("C&ommands"));
    tabs_->addTab(keywords, tr("&Index"));
    tabs_->addTab(topics, tr("&Topics"));
    tabs_->addTab(bookmarksPane_, tr("&Bookmarks"));
    tabs_->addTab(search, tr("&Search"));
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::updateCommandStates);
    connect(sideBar_, &QDockWidget::visibilityChanged, this, &MainWindow::updateCommandStates);

    readPreferences();
    readUIFile();
    readToolBarPreferences(QLatin1String(kHelpBarsGroup));
    setUIMode(kUIText);
    updateCommandStates();
}

HelpWindow::~HelpWindow()
{
    if (gObject_ == this)
        gObject_ = nullptr;
    // The panes go before the index they read.
    delete sideBar_;
    delete centralWidget();
}

QIODevice* HelpWindow::makeUISetupStream(QString& name)
{
    return theApp()->makeHelpUISetupStream(name);
}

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
    resize(settings.value(QStringLiteral("help/width"), 600).toInt(),
           settings.value(QStringLiteral("help/height"), 400).toInt());
    statusBar()->setVisible(settings.value(QStringLiteral("help/statusbar"), true).toBool());
}

void HelpWindow::savePreferences()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("help/x"), pos().x());
        settings.setValue(QStringLiteral("help/y"), pos().y());
        settings.setValue(QStringLiteral("help/width"), size().width());
        settings.setValue(QStringLiteral("help/height"), size().height());
        settings.setValue(QStringLiteral("help/statusbar"), statusBar()->isVisible());
    }
    saveToolBarPreferences(QLatin1String(kHelpBarsGroup));
    findBar_->savePreferences();
}

void HelpWindow::showFrame()
{
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void HelpWindow::showTab(int tab)
{
    sideBar_->show();
    tabs_->setCurrentIndex(tab);
}

void HelpWindow::updateTab(Command& cmd, int tab)
{
    cmd.setEnabled(true);
    cmd.setChecked(sideBar_->isVisible() && tabs_->currentIndex() == tab);
}

void HelpWindow::closeEvent(QCloseEvent* event)
{
    if (SheetBrowser* browser = helpDocument_->browser())
        browser->deaktivateInlineObject();
    if (isValid())
        savePreferences();
    event->accept();
}

void HelpWindow::showEvent(QShowEvent* event)
{
    if (isValid() && toolBarStates().contains(uiMode()))
        restoreState(toolBarStates().value(uiMode()));
    MainWindow::showEvent(event);
}

void HelpWindow::closeDown()
{
    if (gObject_)
        delete gObject_;
    gObject_ = nullptr;
}

void HelpWindow::documentNameChanged()
{
    const QString topic = helpDocument_->currentTopic();
    setWindowTitle(topic.isEmpty() ? tr("Kalix Help") : tr("%1 - Kalix Help").arg(topic));
    updateCommandStates();
}

void HelpWindow::openPage(const QUrl& url)
{
    if (helpDocument_->openPage(url))
        return;
    if (SheetBrowser* browser = helpDocument_->browser())
        browser->setHtml(
            tr("<p>Help page <b>%1</b> not found.</p>").arg(url.path().toHtmlEscaped()));
}

void HelpWindow::openCommand(const QString& name)
{
    showTab(kCommandsTab);
    commandsPane_->showCommand(name);
}

void HelpWindow::findText(const QString& text, bool matchCase, bool backward)
{
    helpDocument_->findText(text, matchCase, false, backward);
}

void HelpWindow::openDocument()
{
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open Notebook"), theApp()->defaultFileDir(),
                                     tr("Kalix Notebooks (*.kq);;All Files (*)"));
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
    findBar_->show();
    findBar_->setFocus();
    updateCommandStates();
}

void HelpWindow::editFindUpdate(Command& cmd)
{
    cmd.setEnabled(true);
}

void HelpWindow::editFindAgain()
{
    findBar_->findAgain();
}

void HelpWindow::editFindAgainUpdate(Command& cmd)
{
    cmd.setEnabled(findBar_->canSearch());
}

void HelpWindow::addHelpBookmark()
{
    const QUrl url = helpDocument_->currentUrl();
    if (!url.isValid() || url.isEmpty())
        return;
    const QString topic = helpDocument_->currentTopic();
    bool ok = false;
    const QString title =
        QInputDialog::getText(this, messageBoxTitle(), tr("Enter a title for the bookmark:"),
                              QLineEdit::Normal, topic, &ok);
    if (ok && !title.isEmpty())
        bookmarksPane_->addBookmark(title, topic, url);
}

void HelpWindow::addHelpBookmarkUpdate(Command& cmd)
{
    cmd.setEnabled(helpDocument_->currentUrl().isValid() && !helpDocument_->currentUrl().isEmpty());
}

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
