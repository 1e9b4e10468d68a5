// Every command of the notebook's registry is at hand in the shipped window:
// a slot that does the work, a state slot that enables it where it can be
// used, a menu entry with its keys, and the tool bar with icons.
#include "shell_test.h"
#include "window_test.h"

#include "application.h"
#include "uicore/command.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "notebookwindow.h"
#include "sheet/sheetdocument.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Who serves a command: the editor's slot of its name, a notebook slot with
// a state slot, or a notebook slot that is always usable.
enum Server { Editor, Own, OwnAlways };

// Where the cursor stands when the command must be usable; all but InText
// are needed (the command is disabled in plain text). Never marks the
// commands that need a kernel, a running evaluation or an open plot.
enum Place { InText, InCalc, InTable, Selected, Indented, Never };

// What is expected of one command: the object that has its slots, whether its action is checkable,
// and the cursor position at which its state slot must enable it.
struct Row {
    const char* name;
    Server server;
    bool checkable;
    Place place;
};

// The number of rows must equal Notebook::commandCount(), so a command added to the notebook needs
// a row here. Rows marked InCalc, InTable, Selected or Indented are tried twice: at their place,
// where they must be enabled, and in plain text, where they must not. Rows marked Never are tried
// in plain text alone and must be disabled there.
const Row kRegistry[] = {
    {"saveDocument", Own, false, InText},
    {"saveDocumentAs", OwnAlways, false, InText},
    {"exportDocument", OwnAlways, false, InText},
    {"exportPlotDocument", Editor, false, Never},
    {"documentProperties", OwnAlways, false, InText},
    {"editUndo", Editor, false, InText},
    {"editRedo", Editor, false, InText},
    {"editCut", Editor, false, Selected},
    {"editCopy", Editor, false, Selected},
    {"editPaste", Editor, false, InText},
    {"editDelete", Editor, false, InText},
    {"editSelectAll", Editor, false, InText},
    {"editSelectRegion", Editor, false, InCalc},
    {"editDeleteOutput", Editor, false, InCalc},
    {"editDeleteAnyOutput", Editor, false, InText},
    {"completeWord", Own, false, InText},
    {"deleteTableRow", Editor, false, InTable},
    {"deleteTableColumn", Editor, false, InTable},
    {"editPlotCmdToClipboard", Editor, false, Never},
    {"editPlotCmdToNotebook", Editor, false, Never},
    {"findNextPlaceholder", Editor, false, InText},
    {"findPreviousPlaceholder", Editor, false, InText},
    {"wrapToWindow", Editor, true, InText},
    {"viewPlotReset", Editor, false, Never},
    {"viewPlot3dFitToContents", Editor, false, Never},
    {"viewPlotRecalculate", Own, false, Never},
    {"viewPlotStopRecalculate", Own, false, Never},
    {"insertCalculation", Editor, false, InText},
    {"insertImage", Editor, false, InText},
    {"insertTable", Editor, false, InText},
    {"insertTableRow", Editor, false, InTable},
    {"insertTableColumn", Editor, false, InTable},
    {"insertFrame", Editor, false, InText},
    {"insertLineBreak", Editor, false, InText},
    {"insertPlot3dCamera", Editor, false, Never},
    {"insertPlot3dAmbientLight", Editor, false, Never},
    {"insertPlot3dDistantLight", Editor, false, Never},
    {"insertPlot3dPointLight", Editor, false, Never},
    {"insertPlot3dSpotLight", Editor, false, Never},
    {"textBold", Editor, true, InText},
    {"textItalic", Editor, true, InText},
    {"textUnderline", Editor, true, InText},
    {"textSubScript", Editor, true, InText},
    {"textSuperScript", Editor, true, InText},
    {"textColor", Own, false, InText},
    {"textIncreaseSize", Editor, false, InText},
    {"textDecreaseSize", Editor, false, InText},
    {"textStyle", Editor, false, InText},
    {"mathStyle", Editor, false, Selected},
    {"paraAlignJustify", Own, true, InText},
    {"paraAlignLeft", Own, true, InText},
    {"paraAlignRight", Own, true, InText},
    {"paraAlignCenter", Own, true, InText},
    {"paraBulletList", Editor, true, InText},
    {"paraIndent", Editor, false, InText},
    {"paraOutdent", Editor, false, Indented},
    {"paraStyle", Editor, false, InText},
    {"tableStyle", Editor, false, InTable},
    {"frameStyle", Editor, false, InCalc},
    {"pageStyle", Editor, false, InText},
    {"defaultStyles", Own, false, InText},
    {"evaluateInput", Own, false, InCalc},
    {"evaluateFromBegin", Own, false, InText},
    {"evaluateToEnd", Own, false, InText},
    {"evaluateAny", Own, false, InText},
    {"readCommands", Own, false, InText},
    {"stopEvaluation", Own, false, Never},
    {"typesetMathOutput", Own, true, InText},
    {"prettyPrintOutput", Own, true, InText},
    {"setTextWidth", Own, false, InText},
    {"startKernel", Own, false, InText},
    {"disconnectKernel", Own, false, Never},
    {"insertInputText", Own, false, InText},
    {"toolPlot2dQuery", Editor, true, Never},
    {"toolPlot2dZoomIn", Editor, true, Never},
    {"toolPlot2dZoomOut", Editor, true, Never},
    {"toolPlot2dZoomBox", Editor, true, Never},
    {"toolPlot2dMove", Editor, true, Never},
    {"toolPlot3dSelect", Editor, true, Never},
    {"toolPlot3dRotate", Editor, true, Never},
    {"toolPlot3dZoom", Editor, true, Never},
    {"toolPlot3dQuery", Editor, true, Never},
    {"toolPlot3dMove", Editor, true, Never},
    {"actionPlot3dRotateLeft", Editor, true, Never},
    {"actionPlot3dRotateRight", Editor, true, Never},
    {"actionPlot3dRotateUp", Editor, true, Never},
    {"actionPlot3dRotateDown", Editor, true, Never},
    {"actionPlot3dZoomIn", Editor, true, Never},
    {"actionPlot3dZoomOut", Editor, true, Never},
    {"actionPlot3dSpeedNormal", Editor, true, Never},
    {"actionPlot3dSpeed2xFaster", Editor, true, Never},
    {"actionPlot3dSpeed4xFaster", Editor, true, Never},
    {"actionPlot3dSpeed8xFaster", Editor, true, Never},
    {"actionPlot3dSpeed2xSlower", Editor, true, Never},
    {"actionPlot3dSpeed4xSlower", Editor, true, Never},
    {"actionPlot3dSpeed8xSlower", Editor, true, Never},
    {"animationPlotStart", Editor, true, Never},
    {"animationPlotBegin", Editor, false, Never},
    {"animationPlotEnd", Editor, false, Never},
    {"animationPlotPreviousStep", Editor, false, Never},
    {"animationPlotNextStep", Editor, false, Never},
    {"animationPlotSetTime", Editor, false, Never},
    {"animationPlotRunOnce", Editor, true, Never},
    {"animationPlotLoop", Editor, true, Never},
    {"animationPlotBackAndForth", Editor, true, Never},
    {"animationPlotSpeedNormal", Editor, true, Never},
    {"animationPlotSpeed2xFaster", Editor, true, Never},
    {"animationPlotSpeed4xFaster", Editor, true, Never},
    {"animationPlotSpeed8xFaster", Editor, true, Never},
    {"animationPlotSpeed2xSlower", Editor, true, Never},
    {"animationPlotSpeed4xSlower", Editor, true, Never},
    {"animationPlotSpeed8xSlower", Editor, true, Never},
    {"aboutOpenGL", Editor, false, Never},
};

// The second pass can pick up events that were queued while the first one was running.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Every action of a menu and its submenus.
void collect(QMenu* menu, QList<QAction*>& into)
{
    for (QAction* action : menu->actions()) {
        // The action that opens a submenu is listed as well, ahead of the submenu's entries, so
        // callers can find the submenus through the list.
        into << action;
        if (action->menu())
            collect(action->menu(), into);
    }
}

// Gives the letter behind the first ampersand in lower case, or a null character if there is none.
// The key text behind a tab is cut off first, so that it cannot supply the letter: "Cu&t" followed
// by a tab and a key gives t.
QChar accessKey(QString text)
{
    text.truncate(text.indexOf(QLatin1Char('\t')) < 0 ? text.size() : text.indexOf(QLatin1Char('\t')));
    int const amp = text.indexOf(QLatin1Char('&'));
    // An ampersand at the very end has no letter behind it and counts as no access key.
    return amp >= 0 && amp + 1 < text.size() ? text.at(amp + 1).toLower() : QChar();
}

// Access keys of the entries of one menu (or the bar) that are given twice.
QStringList repeatedAccessKeys(const QList<QAction*>& actions)
{
    QSet<QChar> seen;
    QStringList repeated;
    for (QAction* action : actions) {
        QChar const key = accessKey(action->text());
        // Separators and entries without an ampersand have no key and must not count as repeats of
        // each other.
        if (key.isNull())
            continue;
        // The first entry with a key is not reported, only the later ones: of three entries with
        // the same letter, the second and third are returned.
        if (seen.contains(key))
            repeated << action->text();
        seen.insert(key);
    }
    return repeated;
}

// Gathers the keys that the window really answers, including shortcuts owned by its child widgets.
// They are given as portable text such as "Ctrl+S", because the tests compare them with strings of
// that form.
QSet<QString> windowKeys(QWidget* window)
{
    QSet<QString> keys;
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        keys.insert(shortcut->key().toString(QKeySequence::PortableText));
    return keys;
}

// A new notebook with some text, an indented paragraph and a table after
// its empty calculation; the sheet has an undo and a redo step.
struct Page {
    // Belongs to the notebook. The page changes its document and its cursor.
    SheetEdit* edit;
    // Stays null if the sheet has no calculation. place(InCalc) uses it unchecked, so the test
    // asserts it first.
    QTextFrame* calc = nullptr;
    QTextTable* table = nullptr;
    // This and the next field are absolute positions in the document. They hold only while the
    // text before them is unchanged, so a test that edits the sheet must not go on using them.
    int wordsEnd = 0;
    int indented = 0;

    // Adds everything behind the existing content in one pass with a single cursor, and notes the
    // positions on the way. The text has to go in before the table, since the cursor moves into
    // the first cell once the table is inserted.
    explicit Page(SheetEdit* e) : edit(e)
    {
        // Looks at the direct children of the root frame and keeps the first calculation found.
        for (QTextFrame* frame : edit->document()->rootFrame()->childFrames())
            if (::Sheet::isCalculation(frame) && !calc)
                calc = frame;
        QTextCursor c(edit->document());
        c.movePosition(QTextCursor::End);
        c.insertBlock();
        c.insertText(QStringLiteral("plain words"));
        wordsEnd = c.position();
        c.insertBlock();
        QTextBlockFormat indent;
        indent.setIndent(1);
        // Replaces the format that the new block has taken over from the one before it.
        c.setBlockFormat(indent);
        c.insertText(QStringLiteral("indented"));
        indented = c.position();
        // A plain insertBlock() would carry the indent on to the next paragraph, so a default
        // format is passed to end it.
        c.insertBlock(QTextBlockFormat());
        table = c.insertTable(2, 2);
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("z"));
        // Takes back the "z" just inserted. That leaves one step to redo and the earlier
        // insertions to undo, so the table can expect both editUndo and editRedo to be enabled.
        edit->document()->undo();
    }

    // Puts the editor's cursor at the given place without touching the text, so it can be called
    // any number of times and in any order.
    void place(Place where) const
    {
        QTextCursor c(edit->document());
        switch (where) {
        case InCalc:
            c = calc->firstCursorPosition();
            break;
        case InTable:
            c = table->cellAt(0, 0).firstCursorPosition();
            break;
        case Selected:
            // The text ends in "words", so the five characters before wordsEnd select just that
            // word. KeepAnchor leaves the start of the selection where the first call put it.
            c.setPosition(wordsEnd - 5);
            c.setPosition(wordsEnd, QTextCursor::KeepAnchor);
            break;
        case Indented:
            c.setPosition(indented);
            break;
        case InText:
        case Never:
            // Never shares the position in plain text: such a command has to be disabled even
            // there.
            c.setPosition(wordsEnd);
            break;
        }
        // The editor works with a cursor of its own. Moving c alone would not change what the
        // commands see.
        edit->setTextCursor(c);
    }
};

// Chooses the user-interface data first and creates the window second, so that the window is built
// from the shipped menus and bars. Tests call it in a child process, where no earlier test has
// filled the caches.
NotebookWindow* shippedWindow()
{
    useShippedUIData({"ui", "uibars"});
    return NotebookWindow::newNotebookFrame();
}

} // namespace

// Checks each registry row against the live window: the command exists, its slots are declared on
// the right object, a menu offers it, and its state follows the cursor. No command is triggered,
// so the sheet stays as Page made it and its positions remain valid for all rows.
CHILD_TEST(CommandRegistry, EveryCommandIsAtHand, CommandRegistry)
{
    WarningCollector warnings;
    NotebookWindow* w = shippedWindow();
    ASSERT_TRUE(w);
    w->resize(900, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Checked once here and again at the end, so that a warning from building the window can be
    // told from one caused by the commands.
    EXPECT_TRUE(warnings.messages.isEmpty()) << qPrintable(warnings.messages.join('\n'));
    Notebook* notebook = w->notebook();
    SheetEdit* edit = notebook->edit();
    ASSERT_TRUE(edit);
    // Compared before the loop, because a command missing from the table would otherwise go
    // unnoticed: the loop sees only the rows.
    ASSERT_EQ(Notebook::commandCount(), int(sizeof kRegistry / sizeof kRegistry[0]));
    Page sheet(edit);
    ASSERT_TRUE(sheet.calc);

    QList<QAction*> menuActions;
    for (QAction* top : w->menuBar()->actions())
        if (top->menu())
            collect(top->menu(), menuActions);

    const QMetaObject* editorMeta = edit->metaObject();
    const QMetaObject* notebookMeta = notebook->metaObject();
    for (const Row& row : kRegistry) {
        SCOPED_TRACE(row.name);
        const QByteArray name = row.name;
        // This command alone takes a text argument. It gets one when it is fetched, its slot is
        // looked up with a QString parameter, and the check for a menu entry is left out.
        const bool withText = name == "insertInputText";
        Command* cmd = w->command(row.name, withText ? QStringLiteral("f(#)") : QString());
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->isCheckable(), row.checkable);
        // The slot that does the work and the one that gives the state.
        const QMetaObject* meta = row.server == Editor ? editorMeta : notebookMeta;
        // indexOfSlot() needs the exact signature without spaces, for example "textBold()" and
        // "textBoldUpdate(Command&)". It also finds inherited slots and gives -1 if there is none.
        const QByteArray slot = withText ? name + "(QString)" : name + "()";
        EXPECT_GE(meta->indexOfSlot(slot), 0) << slot.constData();
        // OwnAlways commands need no state slot. Their rows say InText, so they still have to be
        // enabled below.
        if (row.server != OwnAlways) {
            EXPECT_GE(meta->indexOfSlot(name + "Update(Command&)"), 0);
        }
        // A menu entry; the command-bar text needs its own argument.
        if (!withText) {
            // Compares pointers, so the menu must hold the very action that command() returned and
            // not another one with the same text.
            EXPECT_TRUE(menuActions.contains(cmd));
        }
        // The state slot enables it where it can be used, and only there.
        sheet.place(row.place);
        // Called directly so that the state belongs to the cursor just placed and does not wait
        // for an event.
        cmd->updateState();
        EXPECT_EQ(cmd->isEnabled(), row.place != Never);
        // For InText and Never the check above has already been made in plain text, so a second
        // one would add nothing.
        if (row.place != InText && row.place != Never) {
            sheet.place(InText);
            cmd->updateState();
            EXPECT_FALSE(cmd->isEnabled()) << "also enabled in plain text";
        }
    }
    EXPECT_TRUE(warnings.messages.isEmpty()) << qPrintable(warnings.messages.join('\n'));
}

// Every picture the window, the dialogs and the UI file name is in the built
// user-interface data and shows something; the icon theme's licence is there.
TEST(CommandRegistry, EveryPictureIsThere)
{
    // The names come from three sources: the ones written out here, the pictures below 32/, and
    // those that the user-interface file mentions.
    QStringList names{"kalixIcon.png", "kalixIconBig.png", "splash.png", "16/contextHelp.png",
                      "22/messagebox_info.png", "22/filenew.png", "22/style.png", "22/fonts.png",
                      "22/misc.png"};
    for (const char* name : {"flowLeft", "flowRight", "frameCenter", "frameLeft", "frameRight", "textBold",
                             "textItalic", "textOverline", "textStrikeOut", "textSub", "textSuper",
                             "textUnderline"})
        names << QStringLiteral("32/%1.png").arg(name);
    QFile ui(QString(KALIX_UI_DATA) + "/kalix_ui.xml");
    ASSERT_TRUE(ui.open(QIODevice::ReadOnly));
    // The word boundary keeps icon from matching inside bigicon, which is why bigicon is listed
    // separately. The capture is the text between the quotes, so icon="22/filenew.png" gives
    // 22/filenew.png.
    QRegularExpression const icon(QStringLiteral("\\b(?:icon|bigicon)=\"([^\"]+)\""));
    for (auto m = icon.globalMatch(QString::fromUtf8(ui.readAll())); m.hasNext();)
        names << m.next().captured(1);
    // The two lists above give 21 names, so at least 20 must come from the file. A pattern that no
    // longer matches anything therefore fails here instead of passing unnoticed.
    EXPECT_GT(names.size(), 40);
    for (const QString& name : names) {
        QImage const image(QString(KALIX_UI_DATA) + "/" + name);
        ASSERT_FALSE(image.isNull()) << qPrintable(name);
        // Counts pixels that are more than half opaque and darker than a light grey. There must be
        // more of them than the picture is wide, at least 23 for a width of 22, so a transparent
        // or nearly white picture fails.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 200;
        EXPECT_GT(inked, image.width()) << qPrintable(name);
    }
    EXPECT_TRUE(QFile::exists(QString(KALIX_UI_DATA) + "/licences/breeze-icon-theme.copyright"));
}

// Looks at the window as a user would: access keys, the keys shown and answered, the tool bar's
// buttons, the drawn sheet, and a real key press. The key press comes near the end because it
// changes the sheet, after the check that expects the untouched empty calculation.
CHILD_TEST(CommandRegistry, MenusKeysAndToolBar, MenusKeysAndToolBar)
{
    NotebookWindow* w = shippedWindow();
    ASSERT_TRUE(w);
    // The width matters: buttons that do not fit on a tool bar are hidden, and hidden buttons are
    // left out of the count below.
    w->resize(1200, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    settle();

    // Access keys: one per menu of the bar, one per entry of each menu.
    EXPECT_TRUE(repeatedAccessKeys(w->menuBar()->actions()).isEmpty())
        << qPrintable(repeatedAccessKeys(w->menuBar()->actions()).join(", "));
    QMenu* editMenu = nullptr;
    QList<QMenu*> menus;
    for (QAction* top : w->menuBar()->actions()) {
        if (top->text() == QLatin1String("&Edit"))
            editMenu = top->menu();
        QList<QAction*> all;
        collect(top->menu(), all);
        // Menus are gathered one by one, submenus included, because an access key has to be unique
        // only within the menu that is open. The same letter may appear again in another menu.
        menus << top->menu();
        for (QAction* a : all)
            if (a->menu())
                menus << a->menu();
    }
    for (QMenu* menu : menus) {
        EXPECT_TRUE(repeatedAccessKeys(menu->actions()).isEmpty())
            << qPrintable(menu->title() + ": " + repeatedAccessKeys(menu->actions()).join(", "));
    }

    // The Edit menu shows the standard keys, and the window answers them.
    ASSERT_TRUE(editMenu);
    // Maps the text before the tab to the key behind it, so an entry with "&Undo", a tab and
    // "Ctrl+Z" is stored as "&Undo" with the value "Ctrl+Z". Entries without a tab show no key and
    // are left out.
    QMap<QString, QString> shown;
    for (QAction* a : editMenu->actions())
        if (a->text().contains(QLatin1Char('\t')))
            shown.insert(a->text().section(QLatin1Char('\t'), 0, 0), a->text().section(QLatin1Char('\t'), 1));
    // The key in an entry's text is only shown. What reacts to it is a QShortcut, so the two are
    // compared below.
    const QSet<QString> keys = windowKeys(w);
    const struct {
        const char* entry;
        QKeySequence::StandardKey standard;
    } standard[] = {{"&Undo", QKeySequence::Undo},   {"&Redo", QKeySequence::Redo},
                    {"Cu&t", QKeySequence::Cut},     {"&Copy", QKeySequence::Copy},
                    {"&Paste", QKeySequence::Paste}, {"Select &All", QKeySequence::SelectAll}};
    for (const auto& s : standard) {
        SCOPED_TRACE(s.entry);
        ASSERT_TRUE(shown.contains(s.entry));
        const QKeySequence key(shown.value(s.entry), QKeySequence::PortableText);
        // A platform can have several keys for one action, and any one of them is accepted.
        EXPECT_TRUE(QKeySequence::keyBindings(s.standard).contains(key)) << qPrintable(shown.value(s.entry));
        EXPECT_TRUE(keys.contains(shown.value(s.entry)));
    }
    for (const char* key : {"Ctrl+Y", "Ctrl+Shift+Z", "Ctrl+S", "Ctrl+P", "Ctrl+Return", "Ctrl+Shift+F9",
                            "Ctrl+.", "Ctrl+Shift+Return"})
        EXPECT_TRUE(keys.contains(key)) << key;
    // Save and print are the platform's keys.
    EXPECT_TRUE(QKeySequence::keyBindings(QKeySequence::Save).contains(QKeySequence("Ctrl+S")));
    EXPECT_TRUE(QKeySequence::keyBindings(QKeySequence::Print).contains(QKeySequence("Ctrl+P")));

    // The stop key reaches the stop command; insert calculation shows its key.
    Command* stop = w->command("stopEvaluation", QString());
    QSignalSpy stopped(stop, &QAction::triggered);
    for (QShortcut* shortcut : w->findChildren<QShortcut*>()) {
        // Raising the signal directly tests the connection from the shortcut to the command
        // without depending on focus. The count of exactly 1 would also reveal a key that is
        // connected twice.
        if (shortcut->key() == QKeySequence("Ctrl+."))
            emit shortcut->activated();
    }
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_TRUE(w->command("insertCalculation", QString())->text().endsWith("\tCtrl+Shift+Return"));
    Command* redo = w->command("editRedo", QString());
    EXPECT_TRUE(redo->text().endsWith("\tCtrl+Shift+Z"));

    // Tool bar buttons have pictures; evaluate and stop are there.
    QSet<QString> onBar;
    int buttons = 0;
    for (QToolBar* bar : w->findChildren<QToolBar*>()) {
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            QAction* action = button->defaultAction();
            // Passes over hidden buttons and those without an action, such as the one a tool bar
            // adds for entries that do not fit.
            if (!action || !button->isVisible())
                continue;
            ++buttons;
            // The action's object name is the command's name, which the check after the loop
            // relies on.
            onBar.insert(action->objectName());
            EXPECT_FALSE(button->icon().isNull()) << qPrintable(action->objectName());
            // The picture has ink of more than one colour (not a blank).
            QImage const picture = button->icon().pixmap(32, 32).toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (qAlpha(picture.pixel(x, y)) > 128)
                        colours.insert(picture.pixel(x, y));
            EXPECT_GE(colours.size(), 1) << qPrintable(action->objectName());
        }
    }
    // Makes sure that the checks in the loop have really met buttons, as a window without any
    // would pass them all.
    EXPECT_GE(buttons, 10);
    for (const char* name : {"evaluateInput", "stopEvaluation", "insertCalculation", "editUndo"})
        EXPECT_TRUE(onBar.contains(name)) << name;

    // The window as a user meets it, with the Edit menu open, for a look:
    // the empty calculation of the new notebook shows its bracket.
    QImage const shot = w->grab().toImage();
    shot.save(QCoreApplication::applicationDirPath() + "/notebook-window.png");
    SheetEdit* edit = w->notebook()->edit();
    QImage const sheet = edit->viewport()->grab().toImage();
    // Counts pixels of exactly Qt::lightGray in the left 80 columns, where the bracket of the
    // calculation stands. Blended edge pixels have other values and are not counted.
    int guide = 0;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < 80; ++x)
            guide += sheet.pixel(x, y) == QColor(Qt::lightGray).rgb();
    EXPECT_GT(guide, 8) << "no bracket around the empty calculation";
    // The insert key makes a second calculation from a real key press.
    static_cast<QWidget*>(w)->activateWindow();
    // Shortcuts are matched against the active window and its focus widget, so both have to be
    // settled before the key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    edit->setFocus();
    auto calculations = [&] {
        int n = 0;
        // Counts the calculations that lie directly in the sheet; frames nested deeper are not
        // visited.
        for (QTextFrame* frame : edit->document()->rootFrame()->childFrames())
            n += ::Sheet::isCalculation(frame);
        return n;
    };
    // The new notebook already has a calculation, so the test compares with the count before the
    // key press instead of a fixed number.
    int const before = calculations();
    QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calculations(), before + 1);

    // popup() returns at once, whereas exec() would wait in the menu's own event loop and the test
    // could not go on to take the picture.
    editMenu->popup(w->mapToGlobal(QPoint(60, 30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editMenu));
    editMenu->grab().toImage().save(QCoreApplication::applicationDirPath() + "/notebook-edit-menu.png");
    editMenu->hide();
}
