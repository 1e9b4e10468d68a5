// The help window in the front end: made on first use over the installed
// help files (guide and refbook, no start help file), its settings, its
// entry points and the notebook's help requests reaching it.
#include "pages_test.h"

#include "help/findbar.h"
#include "help/helppanes.h"
#include "help/searchpanes.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "shell/application.h"
#include "shell/helpwindow.h"
#include <QLabel>
#include <QTabBar>
#include "shell/notebookwindow.h"
#include "uicore/command.h"

#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSettings>
#include <QLabel>
#include <QTabBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// No window, no help settings: as on a first start.
void freshStart()
{
    installAppHelpFiles();
    delete HelpWindow::existing();
    QSettings settings;
    for (char const* key : {"help/x", "help/y", "help/width", "help/height", "help/statusbar"})
        settings.remove(key);
    settings.remove("helpbars");
}

// However late a loaded machine delivers the panes' poll.
void waitFor(std::function<bool()> const& done, int ms = 10000)
{
    for (int i = 0; i < ms / 20 && !done(); ++i)
        QTest::qWait(20);
}

QString pageText(HelpWindow* w)
{
    return w->helpDocument()->browser()->toPlainText();
}

// A new notebook window, shown; its sheet editor, null when there is none.
SheetEdit* showNewNotebook(NotebookWindow*& notebook)
{
    notebook = NotebookWindow::newNotebookFrame();
    if (!notebook)
        return nullptr;
    notebook->show();
    if (!QTest::qWaitForWindowExposed(notebook))
        return nullptr;
    return notebook->notebook()->edit();
}

} // namespace

TEST(HelpWindow, FirstStartLayoutAndTheMissingStartPage)
{
    freshStart();
    BoxAnswer answer;
    HelpWindow::open();
    HelpWindow* w = HelpWindow::existing();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->pos(), QPoint(100, 100));
    EXPECT_EQ(w->size(), QSize(960, 680));
    EXPECT_TRUE(w->statusBar()->isVisible());
    EXPECT_EQ(w->dockWidgetArea(w->sideBar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    EXPECT_EQ(w->tabs()->count(), 6);
    // Every tab is in sight.
    QTabBar* bar = w->tabs()->tabBar();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << i;
    // The start help file is not installed: the not-found text names it.
    EXPECT_EQ(pageText(w), QStringLiteral("The help file kalix_pro.zelhlp is not installed."));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kalix Help"));
    // Preferences are written by a close only.
    EXPECT_FALSE(QSettings().contains("help/x"));
    w->move(140, 120);
    w->close();
    EXPECT_EQ(QSettings().value("help/x").toInt(), w->pos().x());
    EXPECT_EQ(QSettings().value("help/width").toInt(), 960);
    EXPECT_TRUE(QSettings().value("help/statusbar").toBool());
}

TEST(HelpWindow, EntryPointsPagesAndHistory)
{
    freshStart();
    BoxAnswer answer;
    // A name on a new window: no start page, the commands pane opens it.
    HelpWindow::showCommand(QStringLiteral("sin"));
    HelpWindow* w = HelpWindow::existing();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->helpDocument()->currentUrl().isEmpty());
    EXPECT_EQ(w->tabs()->currentIndex(), 1);
    EXPECT_EQ(w->commandsPane()->entry()->text(), QStringLiteral("sin"));
    waitFor([w] { return !w->helpDocument()->currentUrl().isEmpty(); });
    EXPECT_EQ(w->helpDocument()->currentUrl(), w->helpIndex()->commandUrl("sin"));
    EXPECT_TRUE(answer.texts.isEmpty()) << answer.texts.join('|').toStdString();

    // showPage: side bar and contents tab back.
    w->sideBar()->hide();
    w->tabs()->setCurrentIndex(3);
    QUrl const plot(QStringLiteral("zelhlp:/refbook.zelhlp/plot.xml"));
    HelpWindow::showPage(plot);
    EXPECT_TRUE(w->sideBar()->isVisible());
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    // The contents pane follows to the page's first anchored entry.
    EXPECT_EQ(w->helpDocument()->currentUrl().adjusted(QUrl::RemoveFragment), plot);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Plotting - Kalix Help"));
    // The help file's title alone, then neither title: the bare product title.
    HelpWindow::showPage(QUrl(QStringLiteral("zelhlp:/guide.zelhlp/links.xml")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Guide - Kalix Help"));
    HelpWindow::showPage(QUrl(QStringLiteral("zelhlp:/refbook.zelhlp/index.xml")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kalix Help"));

    // A missing page.
    HelpWindow::showPage(QUrl(QStringLiteral("zelhlp:/refbook.zelhlp/nothere.xml")));
    EXPECT_TRUE(pageText(w).startsWith("The help file ")) << pageText(w).toStdString();
    EXPECT_TRUE(pageText(w).endsWith("refbook.zelhlp has no page nothere.xml."));

    // Closing and opening again: the same page and history.
    HelpWindow::showPage(plot);
    QUrl const shown = w->helpDocument()->currentUrl();
    int const back = w->helpDocument()->backList().size();
    EXPECT_GT(back, 0);
    w->close();
    HelpWindow::open();
    EXPECT_EQ(HelpWindow::existing(), w);
    EXPECT_EQ(w->helpDocument()->currentUrl(), shown);
    EXPECT_EQ(w->helpDocument()->backList().size(), back);
}

TEST(HelpWindow, CommandsAndTheirStates)
{
    freshStart();
    BoxAnswer answer;
    // "" on a new window asks for the start page.
    HelpWindow::showCommand(QString());
    HelpWindow* w = HelpWindow::existing();
    ASSERT_TRUE(w);
    EXPECT_EQ(pageText(w), QStringLiteral("The help file kalix_pro.zelhlp is not installed."));

    {
        WarningCollector warnings;
        EXPECT_EQ(w->command(QStringLiteral("noSuchThing"), QString()), nullptr);
        EXPECT_EQ(warnings.messages, QStringList{"Unknown command: 'noSuchThing'"});
    }
    Command* again = w->command(QStringLiteral("editFindAgain"), QString());
    ASSERT_TRUE(again);
    again->updateState();
    EXPECT_FALSE(again->isEnabled());
    Command* pane = w->command(QStringLiteral("showHelpSearchPane"), QString());
    ASSERT_TRUE(pane);
    pane->trigger();
    EXPECT_EQ(w->tabs()->currentIndex(), 5);
    pane->updateState();
    EXPECT_TRUE(pane->isChecked());

    // A bookmark confirmed with an empty title adds nothing; with one, it
    // is added with the page title proposed.
    HelpWindow::showPage(QUrl(QStringLiteral("zelhlp:/refbook.zelhlp/plot.xml")));
    QListWidget* marks = w->bookmarksPane()->list();
    int const count = marks->count();
    QString proposed;
    answerDialog([&proposed](QDialog* d) {
        auto* input = qobject_cast<QInputDialog*>(d);
        proposed = input->textValue();
        input->setTextValue(QString());
        input->accept();
    });
    w->addHelpBookmark();
    EXPECT_EQ(marks->count(), count);
    EXPECT_FALSE(proposed.isEmpty());
    answerDialog([](QDialog* d) { d->accept(); });
    w->addHelpBookmark();
    ASSERT_EQ(marks->count(), count + 1);
    EXPECT_EQ(marks->item(count)->text(), proposed);

    // Help about a word of a help page searches it in the commands pane.
    emit w->helpDocument()->helpCommandWanted(QStringLiteral("plotfunc"));
    EXPECT_EQ(w->tabs()->currentIndex(), 1);
    EXPECT_EQ(w->commandsPane()->entry()->text(), QStringLiteral("plotfunc"));

    // The index rebuild empties the stored versions.
    QSettings().setValue("help/versions", "stale");
    HelpWindow::createIndexFiles(true);
    EXPECT_EQ(QSettings().value("help/versions").toString(), QString());
}

// Help requests of the notebook and F1 reach the commands pane; an
// unknown name says so and offers similar names and a search of the text.
TEST(HelpWindow, NotebookHelpRequestsReachTheCommandsPane)
{
    freshStart();
    BoxAnswer answer;
    NotebookWindow* notebook = nullptr;
    SheetEdit* sheet = showNewNotebook(notebook);
    ASSERT_TRUE(sheet);

    // "Help about 'sin'" of the sheet editor.
    sheet->setFocus();
    QTest::keyClicks(sheet, QStringLiteral("sin"));
    ASSERT_EQ(sheet->selectedWord(), QStringLiteral("sin"));
    ASSERT_TRUE(QMetaObject::invokeMethod(sheet, "helpAboutSelectedWord"));
    HelpWindow* w = HelpWindow::existing();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->commandsPane()->entry()->text(), QStringLiteral("sin"));
    waitFor([w] { return !w->helpDocument()->currentUrl().isEmpty(); });
    EXPECT_EQ(w->helpDocument()->currentUrl(), w->helpIndex()->commandUrl("sin"));

    // The kernel's help request.
    emit notebook->notebook()->helpCommandWanted(QStringLiteral("plotfunc"));
    EXPECT_EQ(w->commandsPane()->entry()->text(), QStringLiteral("plotfunc"));
    waitFor([w] { return w->helpDocument()->currentUrl() == w->helpIndex()->commandUrl("plotfunc"); });
    EXPECT_EQ(w->helpDocument()->currentUrl(), w->helpIndex()->commandUrl("plotfunc"));

    // F1, the key of the help browser command, looks up the word at the
    // cursor.
    sheet->selectAll();
    QTest::keyClick(sheet, Qt::Key_Delete);
    QTest::keyClicks(sheet, QStringLiteral("x := sinh"));
    QTest::keyClick(sheet, Qt::Key_Left);
    Command* f1 = notebook->command(QStringLiteral("showHelpBrowser"), QString());
    ASSERT_TRUE(f1);
    f1->trigger();
    EXPECT_EQ(w->commandsPane()->entry()->text(), QStringLiteral("sinh"));

    // An unknown name and a malformed one.
    for (QString const& name : {QStringLiteral("plotfunk"), QStringLiteral("(plot")}) {
        emit notebook->notebook()->helpCommandWanted(name);
        QLabel* note = w->commandsPane()->note();
        QString const says = "No command matches <b>" + name.toHtmlEscaped() + "</b>";
        waitFor([note, says] { return note->isVisible() && note->text().contains(says); });
        ASSERT_TRUE(note->isVisible()) << name.toStdString();
        EXPECT_TRUE(note->text().contains(says)) << note->text().toStdString();
        EXPECT_TRUE(note->text().contains("<a href=\"cmd:plot")) << note->text().toStdString();
    }
    QImage const shot = w->grab().toImage();
    ASSERT_TRUE(shot.save(QStringLiteral(KXHELP_RENDER_DIR "/help-unknown-name.png")));

    // A pattern lists the names it matches; one match opens its page.
    emit notebook->notebook()->helpCommandWanted(QStringLiteral("plot*"));
    CommandSearchResultModel* rows = w->commandsPane()->model();
    auto listed = [rows] {
        QStringList names;
        for (int i = 0; i < rows->rowCount(); ++i)
            names << rows->data(rows->index(i), Qt::DisplayRole).toString();
        return names;
    };
    waitFor([&] { return listed() == QStringList({"plot", "plotfunc"}); });
    EXPECT_EQ(listed(), QStringList({"plot", "plotfunc"}));
    emit notebook->notebook()->helpCommandWanted(QStringLiteral("PLOTFUN?"));
    waitFor([w] { return w->helpDocument()->currentUrl() == w->helpIndex()->commandUrl("plotfunc"); });
    EXPECT_EQ(w->helpDocument()->currentUrl(), w->helpIndex()->commandUrl("plotfunc"));
    // A name close to one: the names the terminal would propose.
    emit notebook->notebook()->helpCommandWanted(QStringLiteral("plotfnuc"));
    QLabel* note = w->commandsPane()->note();
    waitFor([note] { return note->isVisible() && note->text().contains("plotfnuc"); });
    EXPECT_TRUE(note->text().contains("<a href=\"cmd:plotfunc\">plotfunc</a>")) << note->text().toStdString();
    // A similar name is looked up; the search offer searches the text.
    emit w->commandsPane()->note()->linkActivated(QStringLiteral("cmd:plotfunc"));
    EXPECT_EQ(w->commandsPane()->entry()->text(), QStringLiteral("plotfunc"));
    w->commandsPane()->entry()->setText(QStringLiteral("plotfunk"));
    emit w->commandsPane()->note()->linkActivated(QStringLiteral("search:"));
    EXPECT_EQ(w->tabs()->currentIndex(), 5);
    auto* search = qobject_cast<HelpSearchPane*>(w->tabs()->widget(5));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->entry()->text(), QStringLiteral("plotfunk"));
    EXPECT_TRUE(search->note()->text().contains("No help page contains <b>plotfunk</b>."));
    // A malformed query says so and offers its words.
    search->search(QStringLiteral("(plot"));
    EXPECT_TRUE(search->note()->text().contains("has a \"(\" that is not closed"));
    emit search->note()->linkActivated(QStringLiteral("plot"));
    EXPECT_EQ(search->entry()->text(), QStringLiteral("plot"));
    EXPECT_FALSE(search->note()->isVisible());

    // Command Help: the entry field has the focus and lists every command.
    ASSERT_TRUE(notebook->command(QStringLiteral("showHelpCommands"), QString()));
    notebook->command(QStringLiteral("showHelpCommands"), QString())->trigger();
    EXPECT_TRUE(w->commandsPane()->entry()->text().isEmpty());
    waitFor([w] { return w->commandsPane()->model()->rowCount() > 0; });
    QStringList all;
    ASSERT_TRUE(w->helpIndex()->searchCommands(QString(), false, false, false, all));
    EXPECT_EQ(w->commandsPane()->model()->rowCount(), all.size());
    EXPECT_EQ(QApplication::focusWidget(), w->commandsPane()->entry());

    // With no word at the cursor, F1 shows the help window as it was.
    sheet->selectAll();
    QTest::keyClick(sheet, Qt::Key_Delete);
    w->commandsPane()->entry()->setText(QStringLiteral("kept"));
    f1->trigger();
    EXPECT_EQ(w->commandsPane()->entry()->text(), QStringLiteral("kept"));
    notebook->notebook()->setModified(false);
    notebook->close();
}

TEST(HelpWindow, EveryCommandOfItsUserInterfaceFileIsKnown)
{
    freshStart();
    QFile ui(QString(KALIX_UI_DATA) + "/help_ui.xml");
    ASSERT_TRUE(ui.open(QIODevice::ReadOnly));
    QRegularExpression const cmd(QStringLiteral("<cmd name=\"([A-Za-z]+)\""));
    QStringList names;
    for (auto it = cmd.globalMatch(QString::fromUtf8(ui.readAll())); it.hasNext();)
        names << it.next().captured(1);
    ASSERT_GE(names.size(), 20);
    WarningCollector warnings;
    HelpWindow* w = HelpWindow::object();
    ASSERT_TRUE(w);
    for (QString const& name : names)
        EXPECT_TRUE(w->command(name, QString())) << name.toStdString();
    EXPECT_TRUE(warnings.messages.filter(QStringLiteral("Unknown command")).isEmpty())
        << warnings.messages.join('|').toStdString();
}

namespace {

QTreeWidget* paneTree(HelpWindow* w, int tab)
{
    return w->tabs()->widget(tab)->findChild<QTreeWidget*>();
}

// The centre of an entry of a tree, in its viewport.
QPoint entryPoint(QTreeWidget* tree, QTreeWidgetItem* item)
{
    tree->scrollToItem(item);
    return tree->visualItemRect(item).center();
}

} // namespace

// Switching to the Contents or Topics tab, by mouse or keyboard, leaves
// the page being read; a page opens only when an entry is chosen.
TEST(HelpWindow, SwitchingToATreeTabKeepsThePage)
{
    freshStart();
    BoxAnswer answer;
    // A page that no contents entry names.
    QUrl const styled(QStringLiteral("zelhlp:/guide.zelhlp/styled.xml"));
    HelpWindow::showPage(styled);
    HelpWindow* w = HelpWindow::existing();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    ASSERT_EQ(w->helpDocument()->currentUrl(), styled);
    for (int tab : {3, 0}) {
        QTreeWidget* tree = paneTree(w, tab);
        ASSERT_TRUE(tree);
        // The keyboard way: Ctrl+Tab to the tab, then Tab into the tree.
        w->tabs()->setCurrentIndex(tab);
        tree->setFocus(Qt::TabFocusReason);
        QTest::qWait(50);
        EXPECT_EQ(w->helpDocument()->currentUrl(), styled) << "tab " << tab;
        w->tabs()->setCurrentIndex(1);
        QTest::qWait(10);
    }
    // A click on an entry still opens its page.
    w->tabs()->setCurrentIndex(3);
    QTreeWidget* topics = paneTree(w, 3);
    QTreeWidgetItem* first = topics->topLevelItem(0);
    ASSERT_EQ(first->text(0), QStringLiteral("Absolute value"));
    QTest::mouseClick(topics->viewport(), Qt::LeftButton, Qt::NoModifier, entryPoint(topics, first));
    EXPECT_EQ(w->helpDocument()->currentUrl(), QUrl("zelhlp:/chapter.zelhlp/abs.xml"));
    answer.texts.clear();
}

// An entry of the Contents opens again when clicked after Back, also when it
// is still the current entry.
TEST(HelpWindow, ContentsEntryOpensAgainAfterBack)
{
    freshStart();
    BoxAnswer answer;
    HelpWindow::showPage(QUrl(QStringLiteral("zelhlp:/guide.zelhlp/index.xml")));
    HelpWindow* w = HelpWindow::existing();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTreeWidget* tree = paneTree(w, 0);
    QTreeWidgetItem* guide = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == "guide.zelhlp")
            guide = tree->topLevelItem(i);
    ASSERT_TRUE(guide && guide->childCount() >= 2);
    QTreeWidgetItem* links = guide->child(0);
    QUrl const linksUrl(QStringLiteral("zelhlp:/guide.zelhlp/links.xml"));
    QUrl const calcUrl(QStringLiteral("zelhlp:/guide.zelhlp/calc.xml"));

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, entryPoint(tree, links));
    ASSERT_EQ(w->helpDocument()->currentUrl(), linksUrl);
    // The page shown is the entry marked.
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{links});
    // A page without an entry, or none at all, then back.
    for (char const* other : {"zelhlp:/guide.zelhlp/styled.xml", "zelhlp:/guide.zelhlp/nothere.xml"}) {
        HelpWindow::showPage(QUrl(QString::fromLatin1(other)));
        EXPECT_TRUE(tree->selectedItems().isEmpty()) << other;
        w->helpDocument()->goHelpBack();
        ASSERT_EQ(w->helpDocument()->currentUrl(), linksUrl) << other;
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{links}) << other;
    }
    w->helpDocument()->goHelpBack();
    ASSERT_EQ(w->helpDocument()->currentUrl(), QUrl("zelhlp:/guide.zelhlp/index.xml"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, entryPoint(tree, links));
    EXPECT_EQ(w->helpDocument()->currentUrl(), linksUrl);
    // The current entry, clicked again after Back.
    HelpWindow::showPage(calcUrl);
    w->helpDocument()->goHelpBack();
    w->helpDocument()->goHelpBack();
    ASSERT_EQ(w->helpDocument()->currentUrl(), QUrl("zelhlp:/guide.zelhlp/index.xml"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, entryPoint(tree, links));
    EXPECT_EQ(w->helpDocument()->currentUrl(), linksUrl);
    EXPECT_TRUE(answer.texts.isEmpty()) << answer.texts.join('|').toStdString();
}
