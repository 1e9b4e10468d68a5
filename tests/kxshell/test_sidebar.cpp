// The side bar of the notebook window: panes by UI mode, its commands, the
// plot hand-over, and the find and replace pane on a real notebook.
#include "shell_test.h"
#include "window_test.h"

#include "../kxsheet/boxanswer.h"

#include "application.h"
#include "commandpane.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "notebookwindow.h"
#include "replacepane.h"
#include "sidebar.h"
#include "uicore/command.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The shipped data with no stored layout of the window's bars and side bar.
void useShippedDataWithoutLayout()
{
    useShippedUIData({"ui", "uibars", "sidebar"});
}

NotebookWindow* shownWindow()
{
    NotebookWindow* w = NotebookWindow::newNotebookFrame();
    if (w) {
        w->resize(900, 600);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    return w;
}

// Stand-ins for the plot panes and views: the views carry their document
// and dimension as properties, the panes record what they were handed.
struct FakePlots {
    QWidget* editPane = nullptr;
    QWidget* cameraPane = nullptr;
    PlotDom::PlotDocument* document = nullptr;
    QWidget* cameraView = nullptr;
    int hideCalls = 0;
    bool hidingDefaults = false;

    static PlotDom::PlotDocument* documentOf(QWidget* view)
    {
        return reinterpret_cast<PlotDom::PlotDocument*>(view->property("doc").value<void*>());
    }

    void install()
    {
        SideBarPlotPanes panes;
        panes.makeEditPane = [this](QWidget* parent) {
            editPane = new QLabel("objects", parent);
            editPane->setWindowTitle("Object Browser");
            return editPane;
        };
        panes.makeCameraPane = [this](QWidget* parent) {
            cameraPane = new QLabel("camera", parent);
            cameraPane->setWindowTitle("Camera Control");
            return cameraPane;
        };
        panes.viewDocument = [](QWidget* view, bool* is3d) {
            *is3d = view->property("is3d").toBool();
            return documentOf(view);
        };
        panes.setDocument = [this](QWidget* pane, PlotDom::PlotDocument* d) {
            EXPECT_EQ(pane, editPane);
            document = d;
        };
        panes.setView = [this](QWidget* pane, QWidget* view) {
            EXPECT_EQ(pane, cameraPane);
            cameraView = view;
        };
        panes.hideDefaults = [this](QWidget*) {
            ++hideCalls;
            hidingDefaults = !hidingDefaults;
        };
        panes.hideDefaultsUpdate = [this](QWidget*, Command& cmd) {
            cmd.setEnabled(true);
            cmd.setChecked(hidingDefaults);
        };
        SideBar::setPlotPanes(panes);
    }
};

// The window over the shipped data, with the stand-in plot panes.
NotebookWindow* shownWindowWithPlots(FakePlots& plots)
{
    useShippedDataWithoutLayout();
    plots.install();
    return shownWindow();
}

QWidget* fakeView(int* documentTag, bool is3d)
{
    auto* view = new QWidget;
    view->setProperty("doc", QVariant::fromValue(static_cast<void*>(documentTag)));
    view->setProperty("is3d", is3d);
    return view;
}

bool enabledAfterUpdate(Command* cmd)
{
    cmd->updateState();
    return cmd->isEnabled();
}

QGridLayout* gridOf(CommandPane* pane)
{
    return pane->grid();
}

// Row, column and column span of each button of a grid, in the order made.
QList<QList<int>> cells(QGridLayout* grid)
{
    QList<QList<int>> out;
    for (int i = 0; i < grid->count(); ++i) {
        int row, column, rows, columns;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        out.append({row, column, columns});
    }
    return out;
}

CommandPane* paneFrom(const QByteArray& xml)
{
    auto* device = new QBuffer;
    device->setData(xml);
    device->open(QIODevice::ReadOnly);
    return new CommandPane(nullptr, nullptr, device);
}

} // namespace

CHILD_TEST(SideBar, PanesFollowTheMode, SideBarPanes)
{
    FakePlots plots;
    NotebookWindow* w = shownWindowWithPlots(plots);
    ASSERT_TRUE(w);
    SideBar* bar = w->sideBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(w->dockWidgetArea(bar), Qt::RightDockWidgetArea);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->windowTitle(), "Commands");
    EXPECT_EQ(bar->currenPaneName(), "CommandBar");

    // 1 -> 4 -> 1 brings back the text pane that was current.
    bar->showPane("ReplaceBar");
    w->setUIMode(kUIPlot3D);
    EXPECT_EQ(bar->currenPaneName(), "PlotEditBar");
    EXPECT_EQ(bar->windowTitle(), "Object Browser");
    EXPECT_TRUE(bar->paneAction("PlotCameraBar")->isVisible());
    EXPECT_FALSE(bar->paneAction("ReplaceBar")->isVisible());
    bar->showPane("PlotCameraBar");
    w->setUIMode(kUIText);
    EXPECT_EQ(bar->currenPaneName(), "ReplaceBar");
    EXPECT_TRUE(bar->pane("ReplaceBar")->isVisible());
    EXPECT_FALSE(bar->pane("CommandBar")->isVisible());
    // The camera pane is not offered in 2D; the 3D mode remembers it.
    w->setUIMode(kUIPlot2D);
    EXPECT_EQ(bar->currenPaneName(), "PlotEditBar");
    EXPECT_FALSE(bar->paneAction("PlotCameraBar")->isVisible());
    w->setUIMode(kUIPlot3D);
    EXPECT_EQ(bar->currenPaneName(), "PlotCameraBar");

    // Commands: one object per name and argument.
    w->setUIMode(kUIText);
    Command* show = w->command("showCommandBar", "");
    ASSERT_TRUE(show);
    EXPECT_EQ(bar->command("showCommandBar", ""), show);
    Command* other = bar->command("showCommandBar", "x");
    ASSERT_TRUE(other);
    EXPECT_NE(other, show);
    EXPECT_EQ(other->objectName(), "showCommandBar#x");
    EXPECT_EQ(bar->command("showCommandBar", "x"), other);
    EXPECT_EQ(bar->command("noSuchCommand", ""), nullptr);
    EXPECT_TRUE(enabledAfterUpdate(show));
    EXPECT_FALSE(enabledAfterUpdate(w->command("showPlotObjects", "")));
    show->trigger();
    EXPECT_EQ(bar->currenPaneName(), "CommandBar");

    // While hidden, mode changes and preferences show nothing. (The
    // window's own mode change restores its per-mode layout, the side
    // bar's visibility with it, so the side bar is switched alone.)
    bar->close();
    QSettings().setValue("sidebar/pane", "ReplaceBar");
    bar->setUIMode(kUIPlot2D);
    EXPECT_EQ(bar->currenPaneName(), "");
    bar->setUIMode(kUIText);
    bar->readPreferences();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->currenPaneName(), "CommandBar");

    // editReplace reopens the closed side bar.
    Command* replace = w->command("editReplace", "");
    ASSERT_TRUE(replace);
    EXPECT_TRUE(enabledAfterUpdate(replace));
    replace->trigger();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->currenPaneName(), "ReplaceBar");
    EXPECT_EQ(bar->windowTitle(), "Find & Replace");

    // sidebar/pane round-trips; an unknown name shows nothing.
    bar->savePreferences();
    EXPECT_EQ(QSettings().value("sidebar/pane").toString(), "ReplaceBar");
    bar->showPane("CommandBar");
    bar->readPreferences();
    EXPECT_EQ(bar->currenPaneName(), "ReplaceBar");
    QSettings().setValue("sidebar/pane", "NoSuchPane");
    bar->readPreferences();
    EXPECT_EQ(bar->currenPaneName(), "ReplaceBar");

    // A floating side bar still reaches the window's notebook.
    bar->setFloating(true);
    EXPECT_EQ(bar->notebook(), w->notebook());
    bar->setFloating(false);
    w->close();
}

CHILD_TEST(SideBar, CommandsAndPlotHandOver, SideBarPlots)
{
    FakePlots plots;
    NotebookWindow* w = shownWindowWithPlots(plots);
    ASSERT_TRUE(w);
    SideBar* bar = w->sideBar();

    // editFindAgain waits for the replace pane and its find text.
    Command* again = w->command("editFindAgain", "");
    ASSERT_TRUE(again);
    EXPECT_FALSE(enabledAfterUpdate(again));
    w->command("editReplace", "")->trigger();
    ASSERT_TRUE(bar->replacePane());
    EXPECT_FALSE(enabledAfterUpdate(again));
    QTest::keyClicks(bar->replacePane()->findEdit(), "a");
    EXPECT_TRUE(enabledAfterUpdate(again));

    // viewPlotHideDefaults stays disabled without the object browser.
    Command* hide = w->command("viewPlotHideDefaults", "");
    ASSERT_TRUE(hide);
    EXPECT_TRUE(hide->isCheckable());
    EXPECT_FALSE(enabledAfterUpdate(hide));
    hide->trigger();
    EXPECT_EQ(plots.hideCalls, 0);

    // A 3D view hands its document to both panes; a later 2D view leaves
    // the camera on the 3D view; null clears both.
    int doc3 = 3, doc2 = 2;
    std::unique_ptr<QWidget> view3(fakeView(&doc3, true));
    std::unique_ptr<QWidget> view2(fakeView(&doc2, false));
    std::unique_ptr<QWidget> other(new QWidget);
    w->setUIMode(kUIPlot3D);
    w->setActivePlotView(view3.get());
    ASSERT_TRUE(plots.editPane && plots.cameraPane);
    EXPECT_EQ(plots.document, FakePlots::documentOf(view3.get()));
    EXPECT_EQ(plots.cameraView, view3.get());
    EXPECT_EQ(bar->currenPaneName(), "PlotEditBar");
    w->setUIMode(kUIPlot2D);
    w->setActivePlotView(view2.get());
    EXPECT_EQ(plots.document, FakePlots::documentOf(view2.get()));
    EXPECT_EQ(plots.cameraView, view3.get());
    w->setActivePlotView(other.get());
    EXPECT_EQ(plots.document, nullptr);
    EXPECT_EQ(plots.cameraView, nullptr);
    w->setActivePlotView(view2.get());
    w->setActivePlotView(nullptr);
    EXPECT_EQ(plots.document, nullptr);

    // Now the state follows the object browser.
    EXPECT_TRUE(enabledAfterUpdate(hide));
    EXPECT_FALSE(hide->isChecked());
    hide->trigger();
    EXPECT_EQ(plots.hideCalls, 1);
    hide->updateState();
    EXPECT_TRUE(hide->isChecked());
    EXPECT_TRUE(enabledAfterUpdate(w->command("showPlotObjects", "")));
    EXPECT_FALSE(enabledAfterUpdate(w->command("showPlotCameraControl", "")));
    EXPECT_FALSE(enabledAfterUpdate(w->command("editReplace", "")));
    w->close();
}

TEST(SideBar, ApplicationInstallsTheObjectBrowserAndCameraPane)
{
    const SideBarPlotPanes& panes = SideBar::plotPanes();
    ASSERT_TRUE(panes.makeEditPane && panes.makeCameraPane && panes.viewDocument);
    QWidget parent;
    QWidget* edit = panes.makeEditPane(&parent);
    QWidget* camera = panes.makeCameraPane(&parent);
    EXPECT_STREQ(edit->metaObject()->className(), "PlotEditPane");
    EXPECT_EQ(edit->windowTitle(), "Object Browser");
    EXPECT_STREQ(camera->metaObject()->className(), "PlotCameraPane");
    EXPECT_EQ(camera->windowTitle(), "Camera Control");
    // A widget that is no plot view has no document.
    bool is3d = true;
    EXPECT_EQ(panes.viewDocument(&parent, &is3d), nullptr);
    Command hide(nullptr);
    panes.hideDefaultsUpdate(edit, hide);
    EXPECT_TRUE(hide.isEnabled());
    const bool hidden = hide.isChecked();
    panes.hideDefaults(edit);
    panes.hideDefaultsUpdate(edit, hide);
    EXPECT_NE(hide.isChecked(), hidden);
    panes.hideDefaults(edit);
    panes.setDocument(edit, nullptr);
    panes.setView(camera, nullptr);
}

CHILD_TEST(SideBar, PlotModesShowNothingWithoutPlotPanes, SideBarNoPlots)
{
    // The application installed its panes at start-up: take them away.
    SideBar::setPlotPanes(SideBarPlotPanes());
    useShippedDataWithoutLayout();
    NotebookWindow* w = shownWindow();
    ASSERT_TRUE(w);
    SideBar* bar = w->sideBar();
    int doc = 1;
    std::unique_ptr<QWidget> view(fakeView(&doc, true));
    w->setUIMode(kUIPlot3D);
    w->setActivePlotView(view.get());
    EXPECT_EQ(bar->currenPaneName(), "");
    EXPECT_EQ(bar->windowTitle(), "Sidebar");
    EXPECT_FALSE(bar->pane("CommandBar")->isVisible());
    EXPECT_EQ(bar->pane("PlotEditBar"), nullptr);
    for (const char* name : {"PlotEditBar", "PlotCameraBar", "CommandBar", "ReplaceBar"})
        EXPECT_FALSE(bar->paneAction(name)->isVisible()) << name;
    EXPECT_FALSE(enabledAfterUpdate(w->command("showPlotObjects", "")));
    EXPECT_FALSE(enabledAfterUpdate(w->command("viewPlotHideDefaults", "")));
    w->setUIMode(kUIText);
    EXPECT_EQ(bar->currenPaneName(), "CommandBar");
    EXPECT_EQ(bar->windowTitle(), "Commands");
    w->close();
}

CHILD_TEST(SideBar, FindAndReplace, SideBarFind)
{
    useShippedDataWithoutLayout();
    NotebookWindow* w = shownWindow();
    ASSERT_TRUE(w);
    SheetEdit* edit = w->notebook()->edit();
    edit->setFocus();
    QTest::keyClicks(edit, "alpha beta Alpha alphabet");
    edit->moveCursor(QTextCursor::Start);

    // Ctrl+F opens the pane, also when the side bar was closed.
    w->sideBar()->showPane("CommandBar");
    w->sideBar()->close();
    w->QWidget::activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    ReplacePane* pane = w->sideBar()->replacePane();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(w->sideBar()->isVisible());
    EXPECT_EQ(w->sideBar()->currenPaneName(), "ReplaceBar");

    QPushButton* next = pane->findNextButton();
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(pane->replaceButton()->isEnabled());
    // What the user types next is the text to find, not input to the sheet.
    EXPECT_EQ(QApplication::focusWidget(), pane->findEdit());
    const QString sheetText = edit->toPlainText();
    QTest::keyClicks(QApplication::focusWidget(), "alpha");
    EXPECT_EQ(pane->findEdit()->text(), "alpha");
    EXPECT_EQ(edit->toPlainText(), sheetText);
    EXPECT_TRUE(next->isEnabled());

    // Forwards without case: three matches, then the search wraps to the
    // first and says so. Offsets count from the typed text.
    const int base = edit->toPlainText().indexOf("alpha beta");
    auto selection = [edit, base] {
        QTextCursor c = edit->textCursor();
        return QPair<int, int>(c.selectionStart() - base, c.selectionEnd() - base);
    };
    EXPECT_TRUE(pane->wrapBox()->isChecked());
    QList<QPair<int, int>> found;
    for (int i = 0; i < 3; ++i) {
        // Return in the field finds as the button does; the field keeps the
        // keys.
        if (i == 1) {
            QTest::mouseClick(pane->findEdit(), Qt::LeftButton);
            ASSERT_EQ(QApplication::focusWidget(), pane->findEdit());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(QApplication::focusWidget(), pane->findEdit());
        } else {
            QTest::mouseClick(next, Qt::LeftButton);
        }
        EXPECT_EQ(pane->message(), "") << i;
        found.append(selection());
        if (i == 1) {
            ASSERT_TRUE(w->grab().toImage().save(QString(KXSHELL_SHOT_DIR) + "/find-return.png"));
        }
    }
    EXPECT_EQ(found, (QList<QPair<int, int>>{{0, 5}, {11, 16}, {17, 22}}));
    const QString wrapped = "Passed the end of the Notebook, continued from the start.";
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(pane->message(), wrapped);
    EXPECT_EQ(w->statusBar()->currentMessage(), wrapped);
    EXPECT_EQ(selection(), (QPair<int, int>(0, 5)));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(pane->message(), "");
    EXPECT_EQ(selection(), (QPair<int, int>(11, 16)));
    // Without wrapping the last match is the end of the search.
    pane->wrapBox()->click();
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(pane->message(), "Text not found.");
    EXPECT_EQ(selection(), (QPair<int, int>(17, 22)));
    // Typing clears the message; a check box press does too.
    QTest::keyClick(pane->findEdit(), Qt::Key_End);
    QTest::keyClick(pane->findEdit(), Qt::Key_Backspace);
    QTest::keyClicks(pane->findEdit(), "a");
    EXPECT_EQ(pane->message(), "");
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(pane->message(), "Text not found.");
    pane->wholeWordsBox()->click();
    EXPECT_EQ(pane->message(), "");

    // Backwards, whole words, matching case: only the first word.
    pane->backwardsBox()->click();
    pane->matchCaseBox()->click();
    ASSERT_TRUE(pane->wholeWordsBox()->isChecked() && pane->backwardsBox()->isChecked() &&
                pane->matchCaseBox()->isChecked());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(selection(), (QPair<int, int>(0, 5)));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(pane->message(), "Text not found.");
    EXPECT_EQ(selection(), (QPair<int, int>(0, 5)));

    // Replace puts the text in place of the selection and searches no further.
    QTest::keyClicks(pane->replacementEdit(), "gamma");
    EXPECT_EQ(pane->message(), "");
    QTest::mouseClick(pane->replaceButton(), Qt::LeftButton);
    EXPECT_EQ(edit->toPlainText().mid(base).trimmed(), "gamma beta Alpha alphabet");
    EXPECT_EQ(selection(), (QPair<int, int>(5, 5)));

    // The labels lead to their edits.
    for (QLabel* label : pane->findChildren<QLabel*>()) {
        if (label->text() == "&Find what:") {
            EXPECT_EQ(label->buddy(), pane->findEdit());
        }
        if (label->text() == "Replace &with:") {
            EXPECT_EQ(label->buddy(), pane->replacementEdit());
        }
    }

    // A read-only editor disables replace, not find; a stale enabled
    // button changes nothing.
    edit->setReadOnly(true);
    const QString before = edit->toPlainText();
    QTest::mouseClick(pane->replaceButton(), Qt::LeftButton);
    EXPECT_EQ(edit->toPlainText(), before);
    EXPECT_FALSE(pane->replaceButton()->isEnabled());
    w->sideBar()->showPane("ReplaceBar");
    EXPECT_FALSE(pane->replaceButton()->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    edit->setReadOnly(false);
    w->sideBar()->showPane("ReplaceBar");
    EXPECT_TRUE(pane->replaceButton()->isEnabled());

    // F3 searches again, here backwards from the end.
    pane->findEdit()->setText("beta");
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_F3);
    EXPECT_EQ(selection(), (QPair<int, int>(6, 10)));

    // Backwards with wrapping: from the start on to the last match; a text
    // found nowhere leaves the selection.
    pane->wrapBox()->click();
    edit->moveCursor(QTextCursor::Start);
    QTest::keyClick(edit, Qt::Key_F3);
    EXPECT_EQ(selection(), (QPair<int, int>(6, 10)));
    EXPECT_EQ(pane->message(), "Passed the start of the Notebook, continued from the end.");
    pane->findEdit()->setText("zeta");
    QTest::keyClick(edit, Qt::Key_F3);
    EXPECT_EQ(pane->message(), "Text not found.");
    EXPECT_EQ(selection(), (QPair<int, int>(6, 10)));
}

// The find pane lets go of the keys: Escape in its field gives them back to
// the sheet, and the close button of its title closes the pane alone, the
// command bar taking its place, where a second click closes the side bar.
CHILD_TEST(SideBar, TheFindPaneGivesTheKeysBackToTheSheet, SideBarFindKeys)
{
    useShippedDataWithoutLayout();
    NotebookWindow* w = shownWindow();
    ASSERT_TRUE(w);
    w->QWidget::activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    SheetEdit* edit = w->notebook()->edit();
    edit->setFocus();
    SideBar* bar = w->sideBar();
    QToolButton* close = nullptr;
    for (QToolButton* button : bar->titleBarWidget()->findChildren<QToolButton*>())
        if (button->toolTip() == "Close")
            close = button;
    ASSERT_TRUE(close && close->isVisible());

    for (const char* leave : {"Escape", "close button"}) {
        QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
        ASSERT_EQ(bar->currenPaneName(), "ReplaceBar") << leave;
        ASSERT_EQ(QApplication::focusWidget(), bar->replacePane()->findEdit()) << leave;
        QTest::keyClicks(QApplication::focusWidget(), "beta");
        if (leave == std::string("Escape")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_EQ(bar->currenPaneName(), "ReplaceBar");
        } else {
            QTest::mouseClick(close, Qt::LeftButton);
            EXPECT_TRUE(bar->isVisible());
            EXPECT_EQ(bar->currenPaneName(), "CommandBar");
            EXPECT_EQ(bar->windowTitle(), "Commands");
            EXPECT_TRUE(bar->commandPane()->isVisible());
        }
        // What the user types next goes into the sheet.
        EXPECT_EQ(QApplication::focusWidget(), edit) << leave;
        QTest::keyClicks(QApplication::focusWidget(), "x");
        EXPECT_TRUE(edit->textCursor().block().text().endsWith("x")) << leave;
        EXPECT_EQ(bar->replacePane()->findText(), "beta") << leave;
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->grab().toImage().save(QString(KXSHELL_SHOT_DIR) + "/find-closed.png"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    w->notebook()->setModified(false);
    w->close();
}

CHILD_TEST(SideBar, CommandBarFile, SideBarCommandFile)
{
    useShippedDataWithoutLayout();
    const QByteArray five = R"(<cmd arg="a"/><cmd arg="b"/><cmd arg="c"/><cmd arg="d"/><cmd arg="e"/>)";
    struct Case {
        QByteArray body;
        QList<QList<int>> cells;
    };
    const Case cases[] = {
        {five, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}}},
        {R"(<cmd arg="a"/><cmd arg="b"/><br/><cmd arg="c"/>)", {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}}},
        {R"(<cmd arg="a"/><cmd arg="b" colspan="2"/><cmd arg="c" colspan="7"/><cmd arg="d"/>)",
         {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {2, 0, 1}}},
        {R"(<cmd arg="a"/><cmd arg="b"/><cmd arg="c" colspan="2"/>)",
         {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}}},
        {R"(<cmd arg="a"/><cmd arg="b"/><cmd arg="c"/><sep/><cmd arg="d"/>)",
         {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {3, 0, 1}}},
        {R"(<cmd arg="a"/><cmd arg="b"/><sep/><cmd arg="c"/>)", {{0, 0, 1}, {0, 1, 1}, {2, 0, 1}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CommandPane> pane(paneFrom("<cmdbar cols='3'>" + c.body + "</cmdbar>"));
        EXPECT_EQ(cells(gridOf(pane.get())), c.cells) << c.body.constData();
    }
    {
        std::unique_ptr<CommandPane> pane(
            paneFrom("<cmdbar cols='3'><cmd arg='a'/><cmd arg='b'/><cmd arg='c'/><sep/></cmdbar>"));
        EXPECT_EQ(pane->grid()->rowMinimumHeight(2), 8);
        EXPECT_EQ(pane->grid()->rowMinimumHeight(1), 0);
    }

    // Tips become What's This; a help element wins; a missing arg warns.
    {
        WarningCollector warnings;
        std::unique_ptr<CommandPane> pane(paneFrom(
            "<cmdbar><cmd arg='s' statustip='st' tooltip='tt'/><cmd arg='t' tooltip='tt'/>"
            "<cmd arg='h' statustip='st'><help>Long help</help></cmd><cmd text='none'/>"
            "<palette text='P'><cmd arg='x'/></palette><palette text='Q' tooltip='q'/>"
            "<menu text='M'/></cmdbar>"));
        QStringList what;
        const auto buttons =
            pane->findChildren<CommandPaletteButton*>(QString(), Qt::FindDirectChildrenOnly);
        for (auto* b : buttons)
            what << b->defaultAction()->whatsThis();
        // An action without tips answers its text as tool tip.
        EXPECT_EQ(what, (QStringList{"st", "tt", "Long help", "none", "", "q", "M"}));
        EXPECT_TRUE(warnings.messages.contains("Command bar setup: No 'arg' for command."))
            << qPrintable(warnings.messages.join('\n'));
        // A menu button without picture shows the arrow beside its text.
        CommandPaletteButton* menu = buttons.last();
        EXPECT_EQ(menu->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_FALSE(menu->icon().isNull());
    }

    // A missing file and bad XML say so; the buttons before the fault stay.
    {
        BoxAnswer answer;
        std::unique_ptr<CommandPane> missing(new CommandPane(nullptr, nullptr, nullptr));
        EXPECT_EQ(missing->grid()->count(), 0);
        std::unique_ptr<CommandPane> bad(
            paneFrom("<cmdbar cols='2'><cmd arg='a'/><cmd arg='b'/><cmd arg='c'></cmdbar>"));
        EXPECT_EQ(bad->grid()->count(), 3);
        EXPECT_EQ(answer.texts,
                  (QStringList{"Can not open command bar setup.", "Error in command bar setup."}));
    }

    // Templates from the shipped file go into the notebook around the
    // selected word; a palette button inserts and closes its palette.
    NotebookWindow* w = shownWindow();
    ASSERT_TRUE(w);
    CommandPane* pane = w->sideBar()->commandPane();
    ASSERT_TRUE(pane);
    EXPECT_GE(pane->grid()->count(), 10);
    SheetEdit* edit = w->notebook()->edit();
    edit->setFocus();
    QTest::keyClicks(edit, "y := sin");
    QTextCursor c = edit->textCursor();
    c.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    ASSERT_EQ(edit->textCursor().selectedText(), "sin");
    CommandPaletteButton* diff = nullptr;
    CommandPaletteButton* functions = nullptr;
    for (auto* b : pane->findChildren<CommandPaletteButton*>()) {
        if (b->text() == "diff")
            diff = b;
        if (b->text() == "Functions")
            functions = b;
    }
    ASSERT_TRUE(diff && functions);
    QTest::mouseClick(diff, Qt::LeftButton);
    EXPECT_TRUE(edit->toPlainText().contains("y := diff(sin, x)"));
    EXPECT_EQ(edit->textCursor().selectedText(), "sin");
    edit->moveCursor(QTextCursor::End);
    QTest::mouseClick(functions, Qt::LeftButton);
    CommandPalette* palette = functions->palette();
    ASSERT_TRUE(palette);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette));
    EXPECT_TRUE(functions->isDown());
    CommandPaletteButton* sqrt = nullptr;
    for (auto* b : palette->findChildren<CommandPaletteButton*>())
        if (b->text() == "sqrt")
            sqrt = b;
    ASSERT_TRUE(sqrt);
    QTest::mouseClick(sqrt, Qt::LeftButton);
    EXPECT_FALSE(palette->isVisible());
    EXPECT_FALSE(functions->isDown());
    // Below the input, in text, the template became an input of its own.
    EXPECT_TRUE(SheetEdit::calculation(edit->textCursor()));
    EXPECT_EQ(edit->textCursor().block().text(), "sqrt()") << qPrintable(edit->toPlainText());
    EXPECT_EQ(edit->textCursor().positionInBlock(), 5);
}

TEST(SideBar, SeenInTheWindow)
{
    RunResult r = runChild("SideBarSeen", childEnvironment());
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
}

namespace {

// Pixels of the image area that differ clearly from its most common colour.
int inkPixels(const QImage& image, const QRect& area)
{
    QMap<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(background) - 80)
                ++ink;
    return ink;
}

QStringList menuTexts(QMenuBar* bar, const QString& title)
{
    QStringList texts;
    for (QAction* top : bar->actions())
        if (top->text() == title && top->menu())
            for (QAction* a : top->menu()->actions())
                texts << a->text().section('\t', 0, 0);
    return texts;
}

} // namespace

TEST(Child, SideBarSeen)
{
    if (!isChild("SideBarSeen"))
        GTEST_SKIP();
    useShippedDataWithoutLayout();
    NotebookWindow* w = shownWindow();
    ASSERT_TRUE(w);
    w->resize(1000, 650);
    w->QWidget::activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    SideBar* bar = w->sideBar();
    QCoreApplication::processEvents();

    // The menus offer the side bar's commands.
    const QStringList view = menuTexts(w->menuBar(), "&View");
    for (const char* entry : {"&Command Bar", "&Object Browser", "C&amera Control",
                              "&Hide Default Objects"})
        EXPECT_TRUE(view.contains(entry)) << entry;
    const QStringList edit = menuTexts(w->menuBar(), "&Edit");
    EXPECT_TRUE(edit.contains("&Find and Replace...") && edit.contains("Find Ne&xt"));

    // Docked at the right, titled after its pane, buttons from the file.
    EXPECT_GT(bar->geometry().left(), w->centralWidget()->geometry().right());
    auto* title = bar->titleBarWidget()->findChild<QLabel*>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Commands");
    auto* chooser = bar->titleBarWidget()->findChild<QToolButton*>("paneChooser");
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->toolTip(), "Select Pane");
    EXPECT_EQ(chooser->whatsThis(), "Select a sidebar pane from this menu.");
    EXPECT_FALSE(chooser->icon().isNull());

    const QImage shot = w->grab().toImage();
    ASSERT_TRUE(shot.save(QString(KXSHELL_SHOT_DIR) + "/sidebar-commands.png"));
    // Each template button shows its text; the title shows the pane's.
    for (auto* b : bar->commandPane()->findChildren<CommandPaletteButton*>(
             QString(), Qt::FindDirectChildrenOnly)) {
        const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
        EXPECT_GT(inkPixels(shot, r.adjusted(2, 2, -2, -2)), 10) << qPrintable(b->text());
    }
    EXPECT_GT(inkPixels(shot, QRect(title->mapTo(w, QPoint(0, 0)), title->size())), 20);

    // A palette pops up under its button with its own buttons.
    CommandPaletteButton* functions = nullptr;
    for (auto* b : bar->commandPane()->findChildren<CommandPaletteButton*>())
        if (b->text() == "Functions")
            functions = b;
    ASSERT_TRUE(functions && functions->palette());
    QTest::mouseClick(functions, Qt::LeftButton);
    CommandPalette* palette = functions->palette();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette));
    EXPECT_GE(palette->geometry().top(), functions->mapToGlobal(QPoint(0, 0)).y());
    const QImage paletteShot = palette->grab().toImage();
    ASSERT_TRUE(paletteShot.save(QString(KXSHELL_SHOT_DIR) + "/sidebar-palette.png"));
    for (auto* b : palette->findChildren<CommandPaletteButton*>()) {
        const QRect r(b->mapTo(palette, QPoint(0, 0)), b->size());
        EXPECT_GT(inkPixels(paletteShot, r.adjusted(2, 2, -2, -2)), 10) << qPrintable(b->text());
    }
    palette->close();
    EXPECT_FALSE(functions->isDown());

    // The chooser's menu switches to find and replace.
    QTimer::singleShot(200, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            QTest::keyClick(menu, Qt::Key_F);
    });
    QTest::mouseClick(chooser, Qt::LeftButton);
    EXPECT_EQ(bar->currenPaneName(), "ReplaceBar");
    EXPECT_EQ(title->text(), "Find & Replace");
    EXPECT_TRUE(bar->paneAction("ReplaceBar")->isChecked());
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->grab().toImage().save(QString(KXSHELL_SHOT_DIR) + "/sidebar-find.png"));
}
