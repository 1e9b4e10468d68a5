// The sheet editor on screen: keys, clipboard, context menu, formatting and
// structure commands, driven by real events.
#include "../kxsheet/calc_frame.h"
#include "sheetedit_test.h"

#include "sheetio/zel_token.h"
#include "sheet/notebooksettings.h"
#include "sheet/sheetdocumentlayout.h"
#include "uicore/dialoghelpers.h"
#include "uicore/fontcombos.h"
#include "sheet/sheetfragmentmimedata.h"
#include "uicore/command.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Breaks a line inside a paragraph. Block text and toRawText() keep this character, while
// toPlainText() turns it into a newline, so tests that must tell it from a paragraph end look at
// the former.
QChar const kLineSeparator(0x2028);


// An editor in a window that is really on screen, with a fixed size and the keyboard focus, so
// that key and mouse events reach it and its viewport can be grabbed.
struct ShownEditor : EditorFixture {
    ShownEditor()
    {
        window->resize(600, 400);
        edit->resize(600, 400);
        window->show();
        // A window that does not appear in time is recorded as a failure, but the constructor
        // finishes and the test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        edit->setFocus();
    }
    void place(int position)
    {
        // textCursor() returns a copy, so the move takes effect only when the copy is set back.
        // setPosition() also drops any selection.
        QTextCursor c = edit->textCursor();
        c.setPosition(position);
        edit->setTextCursor(c);
    }
    // Paragraph ends, line separators and frame borders each become one newline, so an index into
    // this string is also a cursor position in the document. The tests rely on that when they pass
    // indexOf() results to place().
    QString text() const { return edit->document()->toPlainText(); }
    // The dark pixels the sheet shows once pending events are handled.
    int ink() const
    {
        QApplication::processEvents();
        QImage const shot = edit->viewport()->grab().toImage();
        int dark = 0;
        // A pixel counts when its grey value is below 128. A visible text cursor counts as well,
        // so thresholds have to lie above what it alone would give.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
        return dark;
    }
};

} // namespace

TEST(SheetEditKeys, ShiftReturnTabAndReturn)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("text"));
    c.insertBlock();
    insertCalc(c, QStringLiteral("f(%?, %?)"));
    insertCalc(c, QStringLiteral("g(%?)"));
    // Shift+Return outside a calculation: a line separator, no new paragraph.
    f.place(4);
    QTest::keyClick(f.edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f.edit->document()->firstBlock().text(), QStringLiteral("text") + kLineSeparator);
    // The count is taken after Shift+Return, so the plain Return that follows has to account for
    // exactly one new paragraph.
    int const blocks = f.edit->document()->blockCount();
    QTest::keyClick(f.edit, Qt::Key_Return);
    EXPECT_EQ(f.edit->document()->blockCount(), blocks + 1);

    // Tab in a calculation selects the next placeholder, then the next
    // calculation's, and never types a tab.
    int const input = f.text().indexOf(QLatin1String("f(%?"));
    f.place(input);
    QTest::keyClick(f.edit, Qt::Key_Tab);
    EXPECT_EQ(f.edit->textCursor().selectedText(), QStringLiteral("%?"));
    EXPECT_EQ(f.edit->textCursor().selectionStart(), input + 2);
    // The selection is made backwards, with the anchor behind the placeholder and the position in
    // front of it.
    EXPECT_EQ(f.edit->textCursor().position(), input + 2); // cursor before it
    QTest::keyClick(f.edit, Qt::Key_Tab);
    // In "f(%?, %?)" the placeholders start at offsets 2 and 6. The third Tab leaves this input
    // for the next one, where "g(" again puts the placeholder at offset 2.
    EXPECT_EQ(f.edit->textCursor().selectionStart(), input + 6);
    QTest::keyClick(f.edit, Qt::Key_Tab);
    EXPECT_EQ(f.edit->textCursor().selectionStart(), f.text().indexOf(QLatin1String("g(%?")) + 2);
    EXPECT_FALSE(f.text().contains(QLatin1Char('\t')));
    // Shift+Tab goes back to the previous placeholder.
    QTest::keyClick(f.edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(f.text().contains(QLatin1Char('\t')));
    // Tab outside a calculation is the text view's own.
    f.place(0);
    QTest::keyClick(f.edit, Qt::Key_Tab);
    // Here the key does type a tab, at the very start of the text.
    EXPECT_TRUE(f.text().startsWith(QLatin1Char('\t')));
}

// Ctrl+End goes where typing is evaluated: into the last calculation's
// input when only empty paragraphs follow it, else to the sheet's end.
TEST(SheetEditKeys, CtrlEndGoesToTheLastInput)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("text"));
    insertCalc(c, QStringLiteral("1+1"));
    insertCalc(c, QStringLiteral("2+2"));
    f.place(0);
    QTest::keyClick(f.edit, Qt::Key_End, Qt::ControlModifier);
    ASSERT_NE(SheetEdit::calculation(f.edit->textCursor()), nullptr);
    // Typing shows where in the input the cursor landed: "2+23" means behind the old text, while
    // the input's start would have given "32+2".
    QTest::keyClicks(f.edit, QStringLiteral("3"));
    QTextBlock const input = f.edit->document()->findBlock(f.edit->textCursor().position());
    EXPECT_EQ(input.text(), QStringLiteral("2+23"));

    // Text after the last calculation is the end.
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("closing words"));
    f.place(0);
    QTest::keyClick(f.edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(SheetEdit::calculation(f.edit->textCursor()), nullptr);
    // The character count includes the final paragraph end, so the last valid cursor position is
    // one less.
    EXPECT_EQ(f.edit->textCursor().position(), f.edit->document()->characterCount() - 1);
}

// Ctrl+Home goes into the first calculation's input when only empty
// paragraphs come before it, else to the sheet's start.
TEST(SheetEditKeys, CtrlHomeGoesToTheFirstInput)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    insertCalc(c, QStringLiteral("1+1"));
    insertCalc(c, QStringLiteral("2+2"));
    // Start from the far end, so that the key has to cross both calculations.
    f.place(f.edit->document()->characterCount() - 1);
    QTest::keyClick(f.edit, Qt::Key_Home, Qt::ControlModifier);
    QTextFrame* first = f.edit->document()->rootFrame()->childFrames().first();
    EXPECT_EQ(SheetEdit::calculation(f.edit->textCursor()), first);
    // The cursor must stand at the first position inside the frame, before the 1 of "1+1", not
    // merely somewhere in the calculation.
    EXPECT_EQ(f.edit->textCursor().position(), first->firstPosition());

    // Text before the first calculation is the start.
    c.setPosition(0);
    c.insertText(QStringLiteral("heading"));
    f.place(f.edit->document()->characterCount() - 1);
    QTest::keyClick(f.edit, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(SheetEdit::calculation(f.edit->textCursor()), nullptr);
    EXPECT_EQ(f.edit->textCursor().position(), 0);
}

// A template of several lines goes into an input as lines of its one
// paragraph, around the selection; into text as a new input after the
// paragraph, which keeps its text.
TEST(SheetEditInsert, TemplateLinesStayOneParagraphInAnInput)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("text"));
    insertCalc(c, QStringLiteral("x"));
    int const blocks = f.edit->document()->blockCount();
    // The search runs from the end because "text" holds an x as well; the first match would be
    // outside the calculation.
    int const x = f.text().lastIndexOf(QLatin1Char('x'));
    QTextCursor s = f.edit->textCursor();
    s.setPosition(x);
    s.setPosition(x + 1, QTextCursor::KeepAnchor);
    f.edit->setTextCursor(s);
    // The template mixes the line ends \n, \r\n and \r, and each must become a single separator.
    // The # is where the selected x goes.
    f.edit->insertInputText(QStringLiteral("while # do\n  \r\nend_while\r"));
    EXPECT_EQ(f.edit->document()->blockCount(), blocks);
    // The replacement starts at x, so this position still lies in the same input paragraph after
    // the insertion.
    QTextBlock const input = f.edit->document()->findBlock(x);
    EXPECT_EQ(input.text(), QStringLiteral("while x do\u2028  \u2028end_while\u2028"));
    EXPECT_EQ(f.edit->textCursor().selectedText(), QStringLiteral("x"));

    int const calcs = f.edit->document()->rootFrame()->childFrames().size();
    // The cursor is in the middle of "text", so a new calculation put right at the cursor would
    // split the word.
    f.place(2);
    f.edit->insertInputText(QStringLiteral("a\nb"));
    EXPECT_EQ(f.edit->document()->rootFrame()->childFrames().size(), calcs + 1);
    QTextCursor const at = f.edit->textCursor();
    ASSERT_NE(SheetEdit::calculation(at), nullptr);
    EXPECT_EQ(at.block().text(), QStringLiteral("a\u2028b"));
    EXPECT_EQ(f.edit->document()->firstBlock().text(), QStringLiteral("text"));
    // A single undo must take back the new frame together with its text, leaving the counts of
    // frames and blocks as they were before.
    f.edit->undo();
    EXPECT_EQ(f.edit->document()->rootFrame()->childFrames().size(), calcs);
    EXPECT_EQ(f.edit->document()->blockCount(), blocks);
}

// The same clipboard text is pasted into an input, where its line ends become separators, and then
// into plain text, where they become paragraph ends.
TEST(SheetEditKeys, PastedLinesStayOneParagraphInAnInput)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("text"));
    insertCalc(c, QStringLiteral("q"));
    QApplication::clipboard()->setText(QStringLiteral("a\nb\nc"));
    int const blocks = f.edit->document()->blockCount();
    f.place(f.text().indexOf(QLatin1Char('q')) + 1);
    f.edit->paste();
    EXPECT_EQ(f.edit->document()->blockCount(), blocks);
    // Raw text is needed here: in plain text the separators would look just like paragraph ends.
    EXPECT_TRUE(f.edit->document()->toRawText().contains(QStringLiteral("qa") + kLineSeparator + "b" + kLineSeparator + "c"));
    f.place(4);
    f.edit->paste();
    // Three lines bring two paragraph ends; the first line joins the paragraph the cursor is in.
    EXPECT_EQ(f.edit->document()->blockCount(), blocks + 2);
}

TEST(SheetEditClipboard, FormatsTextAndClosedSources)
{
    ShownEditor source;
    QTextCursor c(source.edit->document());
    c.insertText(QStringLiteral("caf\u00e9") + kLineSeparator + "x");
    c.select(QTextCursor::Document);
    source.edit->setTextCursor(c);
    source.edit->copy();
    // The cast succeeds only if the clipboard hands back the very object that copy() put there.
    // The clipboard owns it, so the pointer holds until the clipboard's content is replaced.
    auto const* data = qobject_cast<SheetFragmentMimeData const*>(QApplication::clipboard()->mimeData());
    ASSERT_NE(data, nullptr);
    // The order counts too: the sheet's own format comes first and plain text last.
    EXPECT_EQ(data->formats(), (QStringList{"application/x-kalix-notebook-sheet-fragment+bin", "text/html",
                                            "text/plain"}));
    // Plain text is UTF-8, in which the accented e takes the bytes c3 a9, and the line separator
    // has become a newline.
    EXPECT_EQ(data->data(QStringLiteral("text/plain")), QByteArray("caf\xc3\xa9\nx"));
    EXPECT_EQ(data->text(), QStringLiteral("caf\u00e9\nx"));
    EXPECT_TRUE(data->data(QStringLiteral("image/png")).isEmpty());

    ShownEditor target;
    source.window.reset(); // the source notebook closes
    // The data outlives its source and must report that the document is gone instead of keeping a
    // stale pointer. The paste below then has to work from what the data itself carries.
    EXPECT_EQ(data->sourceDocument(), nullptr);
    target.edit->paste();
    EXPECT_EQ(target.text(), QStringLiteral("caf\u00e9\nx"));
}

// Each pasted plot must get an object id and an archive entry of its own, so that the three
// objects in the text do not share one.
TEST(SheetEditClipboard, APlotPastedTwiceIntoItsSheetGetsThreeIdsAndMembers)
{
    ShownEditor f;
    SheetDocument* sheet = f.edit->document();
    QString const path = QDir::tempPath() + QStringLiteral("/plot.xpd");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?>\n<plot/>\n");
    file.close();
    int const id = sheet->insertPlotFile(path, false);
    ASSERT_NE(id, 0);
    QTextCursor c(sheet);
    QTextCharFormat format;
    format.setObjectType(Sheet::PlotObject);
    format.setProperty(Sheet::ObjectId, id);
    // The object is one character at position 0, which is what the selection from 0 to 1 copies.
    // The two pastes add characters 1 and 2.
    c.insertText(SheetEdit::kObjectText, format);
    c.setPosition(0);
    c.setPosition(1, QTextCursor::KeepAnchor);
    f.edit->setTextCursor(c);
    f.edit->copy();
    f.place(1);
    f.edit->paste();
    f.edit->paste();
    QSet<int> ids;
    for (int p = 0; p < 3; ++p) {
        QTextCursor at(sheet);
        // charFormat() describes the character before the cursor, so position p + 1 reads object
        // p.
        at.setPosition(p + 1);
        ids.insert(at.charFormat().intProperty(Sheet::ObjectId));
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(sheet->usedEntries().size(), 3);
}

TEST(SheetEditMenu, HelpEntryFirstThenStandardThenTheSheetsOwn)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("y := sin(x)"));
    // Position 7 lies between the i and the n of "sin", the word the help entry has to name.
    f.place(7);
    QStringList texts;
    // The menu runs an event loop of its own, and sendEvent() does not return before it closes.
    // The timer must therefore be started first; it fires inside that loop, notes the entries and
    // closes the menu.
    QTimer::singleShot(200, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            menu->close();
        }
    });
    QPoint const at = f.edit->cursorRect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, f.edit->viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.edit->viewport(), &event);
    // If no menu came up the list is empty, and the indexing below would run past its end, so the
    // test stops here.
    ASSERT_GE(texts.size(), 9);
    EXPECT_EQ(texts[0], QStringLiteral("&Help about 'sin'"));
    EXPECT_EQ(texts[1], QStringLiteral("-"));
    EXPECT_FALSE(texts.join(QLatin1Char('|')).contains(QLatin1String("Select All")));
    // The sheet's own commands are counted from the end, so the check does not depend on how many
    // standard entries stand before them.
    EXPECT_EQ(texts.mid(texts.size() - 6), (QStringList{"&Select Region", "&Delete Output", "-", "C&haracters...",
                                                        "P&aragraph...", "&Frame..."}));
}

TEST(SheetEditWords, SlotNamesAndSelections)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("a::b(x) x2+y \u00e9t\u00e9"));
    f.place(4); // on "b"
    EXPECT_EQ(f.edit->selectedWord(), QStringLiteral("a::b"));
    QTextCursor s = f.edit->textCursor();
    s.setPosition(8);
    // Characters 8 to 11 are "x2+y". Of a selection spanning several words, the one at its start
    // is returned.
    s.setPosition(12, QTextCursor::KeepAnchor);
    f.edit->setTextCursor(s);
    EXPECT_EQ(f.edit->selectedWord(), QStringLiteral("x2"));
    f.place(13); // before a letter outside ASCII
    // A letter outside ASCII starts no word, so the result is empty rather than "t" or the whole
    // word.
    EXPECT_EQ(f.edit->selectedWord(), QString());
}

TEST(SheetEditFormat, BoldSizeStepsAndFormulaSettings)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    QTextCharFormat w74;
    // One below Qt's bold weight of 75. It must still count as not bold, so the first call raises
    // it to 75 and only the second goes back to 50.
    w74.setFontWeight(74);
    c.insertText(QStringLiteral("bold"), w74);
    f.place(2);
    f.edit->textBold();
    EXPECT_EQ(f.edit->currentCharFormat().fontWeight(), 75);
    f.edit->textBold();
    EXPECT_EQ(f.edit->currentCharFormat().fontWeight(), 50);

    QTextCursor runs(f.edit->document());
    runs.movePosition(QTextCursor::End);
    runs.insertBlock();
    int const start = runs.position();
    // Three runs of three characters each in one selection. Every run must step from its own size:
    // 10 to 11, 12 to 14 and 20 to 22, not all to one common size.
    for (int size : {10, 12, 20}) {
        QTextCharFormat format;
        format.setFontPointSize(size);
        runs.insertText(QStringLiteral("abc"), format);
    }
    runs.setPosition(start);
    runs.setPosition(start + 9, QTextCursor::KeepAnchor);
    f.edit->setTextCursor(runs);
    f.edit->textIncreaseSize();
    QList<double> sizes;
    // Each position lies behind the first character of a run, so the format read there is that
    // run's own.
    for (int p : {1, 4, 7}) {
        QTextCursor at(f.edit->document());
        at.setPosition(start + p);
        sizes << at.charFormat().fontPointSize();
    }
    EXPECT_EQ(sizes, (QList<double>{11, 14, 22}));

    // Formula settings: only display style given.
    QTextCursor math(f.edit->document());
    math.movePosition(QTextCursor::End);
    QTextCharFormat object;
    object.setObjectType(Sheet::MathObject);
    // These two values differ from the defaults checked below, so the test can tell a reset
    // property from one that was kept.
    object.setProperty(MathFormat::SlantedIdents, false);
    object.setProperty(MathFormat::ScriptMinSize, 20);
    math.insertText(SheetEdit::kObjectText, object);
    math.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    f.edit->setTextCursor(math);
    MathFormat given;
    given.setProperty(MathFormat::DisplayStyle, false);
    // The slot is called by name through the meta-object system. A changed name or argument type
    // would therefore show up when the test runs, not when it is compiled.
    QMetaObject::invokeMethod(f.edit, "applyMathFormat", Q_ARG(MathFormat, given));
    QTextCursor at(f.edit->document());
    at.movePosition(QTextCursor::End);
    QTextCharFormat const result = at.charFormat();
    EXPECT_FALSE(result.boolProperty(MathFormat::DisplayStyle));
    // Properties missing from the given format do not keep the object's old values but go to the
    // defaults: slanted identifiers from false to true, the minimum size from 20 to 8.
    EXPECT_TRUE(result.boolProperty(MathFormat::SlantedIdents));
    EXPECT_EQ(result.intProperty(MathFormat::ScriptSizeMultiplier), 71);
    EXPECT_EQ(result.intProperty(MathFormat::ScriptMinSize), 8);
}

TEST(SheetEditStructure, CalculationsLandAfterCalculationsAndTables)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("t"));
    QTextFrame* first = insertCalc(c, QStringLiteral("1+1"), QStringLiteral("2"), QString());
    QTextTable* table = c.insertTable(3, 4);
    f.edit->setTextCursor(first->firstCursorPosition());
    f.edit->insertCalculation();
    QTextFrame* made = SheetEdit::calculation(f.edit->textCursor());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, first);
    // The new calculation has to fit in between: behind the one the cursor was in and still in
    // front of the table.
    EXPECT_GT(made->firstPosition(), first->lastPosition());
    EXPECT_LT(made->lastPosition(), table->firstPosition());

    f.edit->setTextCursor(table->cellAt(1, 2).firstCursorPosition());
    f.edit->insertCalculation();
    made = SheetEdit::calculation(f.edit->textCursor());
    ASSERT_NE(made, nullptr);
    // From inside a cell the calculation goes behind the whole table, not into the cell.
    EXPECT_GT(made->firstPosition(), table->lastPosition());

    // A column goes, all rows stay.
    f.edit->setTextCursor(table->cellAt(1, 2).firstCursorPosition());
    // The update methods report through a command object, so a bare one is enough to read whether
    // the action would be enabled.
    Command state(nullptr);
    f.edit->deleteTableColumnUpdate(state);
    EXPECT_TRUE(state.isEnabled());
    f.edit->deleteTableColumn();
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3);
}

TEST(SheetEditStructure, DeleteAnyOutputIsOneStepAndSkipsTables)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("t"));
    insertCalc(c, QStringLiteral("1+1"), QStringLiteral("2"), QString());
    QTextTable* table = c.insertTable(1, 1);
    QTextCursor cell = table->cellAt(0, 0).firstCursorPosition();
    insertCalc(cell, QStringLiteral("in table"), QStringLiteral("kept"), QString());
    // The end of the last cell is still inside the table; the next block is the paragraph behind
    // it, where the third calculation belongs.
    c = table->lastCursorPosition();
    c.movePosition(QTextCursor::NextBlock);
    insertCalc(c, QStringLiteral("3+3"), QStringLiteral("6"), QString());
    QString const before = f.text();
    f.edit->editDeleteAnyOutput();
    QString const after = f.text();
    // None of the inputs holds a 2 or a 6, so finding either digit would mean that an output is
    // still there.
    EXPECT_FALSE(after.contains(QLatin1Char('2')));
    EXPECT_FALSE(after.contains(QLatin1Char('6')));
    EXPECT_TRUE(after.contains(QLatin1String("kept")));
    EXPECT_TRUE(after.contains(QLatin1String("1+1")));
    // Two outputs were removed, yet one undo must restore the whole text.
    f.edit->undo();
    EXPECT_EQ(f.text(), before);
}

TEST(SheetEditInsert, InputTextPlaceholdersAndDelete)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("%? outside"));
    insertCalc(c, QStringLiteral("x"));
    int const x = f.text().indexOf(QLatin1Char('x'));
    f.place(x + 1);
    // Without a selection the # simply vanishes and marks where the cursor goes: "f(#)" behind the
    // x gives "xf()" with the cursor between the parentheses, at x + 3.
    f.edit->insertInputText(QStringLiteral("f(#)"));
    EXPECT_TRUE(f.text().contains(QLatin1String("xf()")));
    EXPECT_EQ(f.edit->textCursor().position(), x + 3);

    QTextCursor s = f.edit->textCursor();
    s.setPosition(x);
    s.setPosition(x + 1, QTextCursor::KeepAnchor);
    f.edit->setTextCursor(s);
    // Only the first # takes the selected text; the second stays in the input as an ordinary
    // character, giving "g(x)#".
    f.edit->insertInputText(QStringLiteral("g(#)#"));
    EXPECT_TRUE(f.text().contains(QLatin1String("g(x)#f()")));
    EXPECT_EQ(f.edit->textCursor().selectedText(), QStringLiteral("x"));

    // The placeholder outside a calculation is passed over; the last
    // calculation without one gets a new calculation after it.
    f.place(0);
    int const frames = f.edit->document()->rootFrame()->childFrames().size();
    // The first call finds no placeholder in the calculation and just moves the cursor into it.
    // The second starts from there and adds the new calculation.
    f.edit->findNextPlaceholder();
    EXPECT_FALSE(f.edit->textCursor().hasSelection());
    EXPECT_NE(SheetEdit::calculation(f.edit->textCursor()), nullptr);
    f.edit->findNextPlaceholder();
    EXPECT_EQ(f.edit->document()->rootFrame()->childFrames().size(), frames + 1);

    // Deleting needs a writable editor.
    QString const text = f.text();
    f.place(0);
    f.edit->setReadOnly(true);
    f.edit->editDelete();
    EXPECT_EQ(f.text(), text);
    f.edit->setReadOnly(false);
    f.edit->editDelete();
    // With no selection, exactly the one character behind the cursor goes.
    EXPECT_EQ(f.text(), text.mid(1));
}

TEST(SheetEditDefaults, ChangedDefaultsMarkTheNotebookModified)
{
    ShownEditor f;
    // The protected member through a pointer to it: the notebook is no Open.
    struct Open : EditNotebook {
        using Notebook::replaceSettings;
    };
    // The using declaration only makes the name accessible. The pointer's type is still that of a
    // member of Notebook, so it can be applied to a plain Notebook without a cast.
    auto const replaceSettings = &Open::replaceSettings;
    Notebook* notebook = f.notebook;
    // Clear the flag first, so that only the calls below can set it.
    f.edit->setModified(false);
    NotebookSettings same = *notebook->archive()->settings();
    // Replacing the settings with an equal copy returns false and must not mark the sheet as
    // modified.
    EXPECT_FALSE((notebook->*replaceSettings)(same));
    EXPECT_FALSE(f.edit->isModified());
    NotebookSettings changed = same;
    changed.setStartUpScript(QStringLiteral("changed.kx"));
    EXPECT_TRUE((notebook->*replaceSettings)(changed));
    EXPECT_TRUE(f.edit->isModified());
}

TEST(SheetEditKeys, TabWalksTableCellsAndAddsARowAfterTheLast)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    QTextTable* table = c.insertTable(2, 2);
    table->mergeCells(0, 0, 1, 2); // the first row is one cell
    auto at = [&] {
        QTextTableCell const cell = table->cellAt(f.edit->textCursor());
        // Row and column packed into one number: 21 would be row 2, column 1. This works while the
        // table has fewer than ten columns.
        return cell.row() * 10 + cell.column();
    };
    f.edit->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    QTest::keyClick(f.edit, Qt::Key_Tab);
    EXPECT_EQ(at(), 10); // over the merged place
    QTest::keyClick(f.edit, Qt::Key_Tab);
    EXPECT_EQ(at(), 11);
    QTest::keyClick(f.edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), 10);
    QTest::keyClick(f.edit, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(f.edit, Qt::Key_Backtab, Qt::ShiftModifier); // stays in the first
    EXPECT_EQ(at(), 0);
    // After the last cell a new row, one undo step.
    f.edit->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    QTest::keyClick(f.edit, Qt::Key_Tab);
    EXPECT_EQ(table->rows(), 3);
    // The cursor moves on into the new row, to its first cell.
    EXPECT_EQ(at(), 20);
    f.edit->undo();
    EXPECT_EQ(table->rows(), 2);
    // A read-only sheet only moves.
    f.edit->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    f.edit->setReadOnly(true);
    QTest::keyClick(f.edit, Qt::Key_Tab);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_FALSE(f.text().contains(QLatin1Char('\t')));
}

TEST(SheetEditFormat, TheTextDialogShowsTheFamilyTheSelectionIsDrawnIn)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("a text line"));
    f.edit->selectAll();
    // The run must carry no family of its own, otherwise the dialog could simply show that
    // property and the test would prove nothing.
    ASSERT_FALSE(f.edit->textCursor().charFormat().hasProperty(QTextFormat::FontFamily));
    QString const family = f.edit->currentFont().family();
    ASSERT_FALSE(family.isEmpty());
    // This value stays if the dialog never opens or has no family box, and the failure message
    // then says so.
    QString shown = QStringLiteral("(no dialog)");
    // textStyle() does not return while its dialog is open, so the timer has to be running before
    // the call. It reads the box and accepts the dialog, which lets the call return.
    QTimer::singleShot(200, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* box = dialog->findChild<FontFamilyCombo*>())
                shown = box->currentText();
            dialog->accept();
        }
    });
    f.edit->textStyle();
    EXPECT_EQ(shown, family);
    // Accepting the dialog unchanged keeps the family the text is drawn in.
    f.edit->selectAll();
    EXPECT_EQ(f.edit->currentFont().family(), family);
}

TEST(SheetEditInsert, TablesImagesAndFrames)
{
    ShownEditor f;
    f.edit->insertTable(3, 4);
    QTextTable* table = f.edit->textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    // Three rows and four columns in a single number, 34.
    EXPECT_EQ(table->rows() * 10 + table->columns(), 34);
    Command state(nullptr);
    f.edit->insertTableUpdate(state);
    EXPECT_FALSE(state.isEnabled()); // no table inside a table
    f.edit->insertTable(0, 2);
    // The table made first is still the only frame; a table of zero rows adds nothing.
    EXPECT_EQ(f.edit->document()->rootFrame()->childFrames().size(), 1);

    // A file that is no image: a critical box, nothing inserted.
    QString const path = QDir::tempPath() + QStringLiteral("/no-image.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain words");
    file.close();
    QString shown;
    // The message box holds up insertImageFile() until it is closed, so the timer that reads and
    // accepts it is set up beforehand.
    QTimer::singleShot(200, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    QString const before = f.text();
    EXPECT_FALSE(f.edit->insertImageFile(path));
    EXPECT_EQ(shown, QStringLiteral("Unknown image format."));
    EXPECT_EQ(f.text(), before);

    // A real image enters the archive and the text.
    QString const png = QDir::tempPath() + QStringLiteral("/dot.png");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    // The length of the plain text is the last cursor position of the sheet, which lies behind the
    // table.
    f.place(f.text().size());
    EXPECT_TRUE(f.edit->insertImageFile(png));
    EXPECT_EQ(f.edit->document()->usedEntries().size(), 1);
}

TEST(SheetEditFormat, ScriptsListsAndIndents)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    QTextCharFormat super;
    super.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("ab"), super);
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    f.edit->setTextCursor(c);
    f.edit->textSubScript();
    QTextCursor at(f.edit->document());
    at.setPosition(1);
    EXPECT_EQ(at.charFormat().verticalAlignment(), QTextCharFormat::AlignSubScript);
    // The command works as a switch: the first call turned superscript into subscript, the second
    // goes back to the normal position.
    f.edit->textSubScript();
    at.setPosition(1);
    EXPECT_EQ(at.charFormat().verticalAlignment(), QTextCharFormat::AlignNormal);

    f.place(1);
    Command state(nullptr);
    f.edit->paraOutdentUpdate(state);
    EXPECT_FALSE(state.isEnabled());
    f.edit->paraBulletList();
    EXPECT_NE(f.edit->textCursor().currentList(), nullptr);
    f.edit->paraBulletList();
    EXPECT_EQ(f.edit->textCursor().currentList(), nullptr);
    // Leaving the list must not leave an indent behind, or the paragraph would look different from
    // before.
    EXPECT_EQ(f.edit->textCursor().blockFormat().indent(), 0);
}

TEST(SheetEditStructure, DeleteOutputKeepsTheInput)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("t"));
    QTextFrame* with = insertCalc(c, QStringLiteral("1+1"), QStringLiteral("2"), QString());
    QTextFrame* without = insertCalc(c, QStringLiteral("3+3"));
    f.edit->setTextCursor(without->firstCursorPosition());
    // For a calculation without output the command must leave the whole text as it is.
    QString const before = f.text();
    f.edit->editDeleteOutput();
    EXPECT_EQ(f.text(), before);
    f.edit->setTextCursor(with->firstCursorPosition());
    f.edit->editDeleteOutput();
    // Only the output goes. The frame itself stays in the document, so the pointer to it can still
    // be used.
    EXPECT_EQ(with->firstCursorPosition().block().text(), QStringLiteral("1+1"));
    EXPECT_FALSE(f.text().contains(QLatin1Char('2')));
}

TEST(SheetEditInsert, FindTextBackwardsTakesTheLastMatchBeforeTheSelection)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("aaaa b aaaa"));
    // In "aaaa b aaaa" position 7 is the start of the second group of a's, so a backward search
    // has only the first group, positions 0 to 3, before it.
    f.place(7);
    EXPECT_TRUE(f.edit->findText(QStringLiteral("aa"), true, false, true));
    EXPECT_EQ(f.edit->textCursor().selectionStart(), 2); // overlapping matches count
    EXPECT_TRUE(f.edit->findText(QStringLiteral("aa"), true, false, true));
    // The match at 1 shares a character with the selected one at 2. What counts is that it starts
    // earlier; a search for separate matches would have gone to 0.
    EXPECT_EQ(f.edit->textCursor().selectionStart(), 1);
    EXPECT_TRUE(f.edit->findText(QStringLiteral("b"), true, false, false));
    EXPECT_EQ(f.edit->textCursor().selectedText(), QStringLiteral("b"));
    EXPECT_FALSE(f.edit->findText(QStringLiteral("zz"), true, false, true));
    // An empty search text finds nothing, rather than matching at the cursor.
    EXPECT_FALSE(f.edit->findText(QString(), true, false, false));
}

TEST(SheetEditMouse, TheSheetIsDrawnAndOnlyTheLeftButtonMovesTheCursor)
{
    ShownEditor f;
    QTextCursor c(f.edit->document());
    c.insertText(QStringLiteral("first words of the sheet"));
    f.place(0);
    EXPECT_GT(f.ink(), 20);
    // Right of the end of the only line.
    QRectF const line =
        f.edit->document()->documentLayout()->blockBoundingRect(f.edit->document()->firstBlock());
    // The layout's coordinates serve as viewport coordinates here because the sheet is not
    // scrolled. The point is level with the line and right of its text, so a click there goes to
    // the line's end.
    QPoint const end(f.edit->viewport()->width() - 20, int(line.center().y()));
    QTest::mousePress(f.edit->viewport(), Qt::RightButton, Qt::NoModifier, end);
    QTest::mouseRelease(f.edit->viewport(), Qt::RightButton, Qt::NoModifier, end);
    EXPECT_EQ(f.edit->textCursor().position(), 0);
    QTest::qWait(600); // past the double-click interval
    QTest::mouseClick(f.edit->viewport(), Qt::LeftButton, Qt::NoModifier, end);
    // The line has 24 characters, and a click behind it must land near that end.
    EXPECT_GT(f.edit->textCursor().position(), 20);
    EXPECT_EQ(f.edit->activePosition(), -1);
}

TEST(SheetEditDefaults, SettingsGiveTheTypingFormatPageWidthAndCalculations)
{
    ShownEditor f;
    NotebookSettings* settings = f.notebook->archive()->settings();
    f.edit->initSettings(*settings);
    // Applying the settings must not be something the user can undo.
    EXPECT_FALSE(f.edit->document()->isUndoAvailable());
    PageStyle const page = settings->defaultPageStyle(Zel::tok_body);
    QSize const dpi = deviceResolution(f.edit);
    // Page width less both side margins, in units of 1440 to the inch, converted to pixels and
    // rounded: at 96 dpi, 1440 units are 96 pixels.
    EXPECT_EQ(f.edit->lineWrapColumnOrWidth(),
              int((page.width() - 2 * page.margin()) * dpi.width() / 1440.0 + 0.5));
    EXPECT_EQ(f.edit->lineWrapMode(), QTextEdit::WidgetWidth);

    // At position 0 of an empty sheet a space stands before the calculation.
    f.edit->insertCalculation();
    QTextFrame* calc = SheetEdit::calculation(f.edit->textCursor());
    ASSERT_NE(calc, nullptr);
    EXPECT_TRUE(f.edit->document()->toPlainText().startsWith(QLatin1Char(' ')));
    // Text typed next takes the format the settings give for calculation input.
    EXPECT_EQ(f.edit->currentCharFormat().fontFamily(),
              settings->defaultCharFormat(Zel::tok_kxIn).fontFamily());
    f.edit->undo();
    EXPECT_EQ(SheetEdit::calculation(f.edit->textCursor()), nullptr);
    EXPECT_TRUE(f.edit->document()->rootFrame()->childFrames().isEmpty());
}

TEST(SheetEditMouse, AFormulaAloneIsDrawn)
{
    ShownEditor f;
    // The paragraph holds nothing but the formula, so apart from the text cursor any ink must come
    // from drawing it.
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet><styles/><body><p>"
                   "<math><plus sgn=\"++\"><ident>a</ident><ident>b</ident></plus></math></p></body></sheet>\n");
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    f.edit->readXml(buffer);
    f.place(0);
    EXPECT_GT(f.ink(), 40); // more than the text cursor could give
}

// A sheet far taller than 2^23 pixels, read as a saved one is, shows its
// text and formulas down to its end, at rest and selected.
TEST(SheetEditLong, TheEndOfAVeryTallSheetIsDrawn)
{
    ShownEditor f;
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet><styles/><body>");
    QByteArray const separator = QString(kLineSeparator).toUtf8();
    QByteArray lines;
    // Every number brings two separators, so one output has 40000 line breaks and the fifteen
    // calculations below have 600000 together.
    for (int i = 1; i <= 20000; ++i)
        lines += separator + "  " + QByteArray::number(i) + separator;
    for (int calc = 0; calc < 15; ++calc)
        xml += "<calc><kxIn><kxLang><s>for i from 1 to 20000 do print(i) end_for</s></kxLang></kxIn>"
               "<cStep><kxOp name=\"eval\"/><kxOut><s kxType=\"_prt\">" +
               lines + "</s></kxOut></cStep></calc><p/>";
    // A formula result and a closing paragraph come last, so both kinds of content lie at the very
    // bottom of the sheet.
    xml += "<calc><kxIn><kxLang><s>30005+1</s></kxLang></kxIn><cStep><kxOp name=\"eval\"/><kxOut>"
           "<math xmlns=\"http://www.kalix.org/xml/MathEditContent\" kxType=\"_res\"><num>30006</num></math>"
           "</kxOut></cStep></calc><p><s>the last words of the sheet</s></p></body></sheet>\n";
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    f.edit->readXml(buffer);
    QApplication::processEvents();
    double const height = f.edit->document()->documentLayout()->documentSize().height();
    // 1.2 times 8388608 is about 10.07 million pixels, or some 17 per line break. On a lower sheet
    // the checks below would pass without testing anything, so the test stops here.
    ASSERT_GT(height, 1.2 * (1 << 23));

    f.place(0);
    // The ink at the top, where drawing is easy, is the measure for the long output near the end.
    int const top = f.ink();
    EXPECT_GT(top, 100);
    QTest::keyClick(f.edit, Qt::Key_End, Qt::ControlModifier);
    QScrollBar* bar = f.edit->verticalScrollBar();
    // Text follows the last calculation, so the key goes to the sheet's end and the view must come
    // within one viewport height of the bottom.
    EXPECT_GT(bar->value(), bar->maximum() - f.edit->viewport()->height());
    bar->setValue(bar->maximum());
    QImage const end = f.edit->viewport()->grab().toImage();
    // Pictures are saved only when the environment variable names a directory for them.
    if (qEnvironmentVariableIsSet("KALIX_TEST_SHOTS"))
        end.save(qEnvironmentVariable("KALIX_TEST_SHOTS") + QStringLiteral("/tall-end.png"));
    EXPECT_GT(f.ink(), 100);
    // Half a page up: the last lines of the long output.
    bar->setValue(bar->maximum() - f.edit->viewport()->height() / 2);
    EXPECT_GT(f.ink(), top / 2);
    // Selected text in red, told from the white sheet and the selection.
    QPalette palette = f.edit->palette();
    palette.setColor(QPalette::HighlightedText, Qt::red);
    f.edit->setPalette(palette);
    f.edit->selectAll();
    QApplication::processEvents();
    QImage const selected = f.edit->viewport()->grab().toImage();
    if (qEnvironmentVariableIsSet("KALIX_TEST_SHOTS"))
        selected.save(qEnvironmentVariable("KALIX_TEST_SHOTS") + QStringLiteral("/tall-selected.png"));
    int glyphs = 0;
    for (int y = 0; y < selected.height(); ++y)
        for (int x = 0; x < selected.width(); ++x) {
            QColor const pixel = selected.pixelColor(x, y);
            // White has a green value of 255 and is left out by the limit of 100; only strongly
            // red pixels count.
            glyphs += pixel.red() > 150 && pixel.green() < 100;
        }
    EXPECT_GT(glyphs, 100);
}

// A sheet opened into an editor not yet shown is laid out once, when the
// editor is shown at its width, not also for the hidden editor's width; a
// short one is laid out again when the scroll bar it does not need goes.
TEST(SheetEditLong, ASheetReadBeforeTheEditorIsShownIsLaidOutOnce)
{
    // 400 paragraphs are far more than the window holds and keep the scroll bar; three fit without
    // it.
    for (int const paragraphs : {400, 3}) {
        SCOPED_TRACE(paragraphs);
        // The plain fixture is used because ShownEditor would show the window before the sheet is
        // read.
        EditorFixture f;
        f.window->resize(600, 400);
        f.edit->resize(600, 400);
        QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet><styles/><body>");
        for (int i = 0; i < paragraphs; ++i)
            xml += "<p><s>a paragraph of words long enough to be broken into two lines or more at "
                   "the width of the window, " +
                   QByteArray::number(i) + "</s></p>";
        xml += "</body></sheet>\n";
        QBuffer buffer(&xml);
        buffer.open(QIODevice::ReadOnly);
        auto* layout = static_cast<SheetDocumentLayout*>(f.edit->document()->documentLayout());
        // The layout counts the blocks it has broken into lines. Only differences from this value
        // are compared, so earlier layout work does not matter.
        quint64 const start = layout->blocksBroken();
        f.edit->readXml(buffer);
        // Reading alone must break no block while the editor is hidden.
        EXPECT_EQ(layout->blocksBroken(), start);
        f.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
        QApplication::processEvents();
        quint64 const blocks = quint64(f.edit->document()->blockCount());
        // The long sheet must break every block exactly once. The short one may do so twice, the
        // second time for the width gained when the scroll bar goes.
        if (paragraphs > 100)
            EXPECT_EQ(layout->blocksBroken() - start, blocks);
        else
            EXPECT_LE(layout->blocksBroken() - start, 2 * blocks);
        f.edit->moveCursor(QTextCursor::End);
        QApplication::processEvents();
        QImage const shot = f.edit->viewport()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
        EXPECT_GT(dark, 200);
        // The last line stands right of the page's left edge, within the
        // window: laid out for the width shown.
        QRectF const last = layout->blockBoundingRect(f.edit->document()->lastBlock());
        // Lines broken for a wider page could reach past the window's right edge.
        EXPECT_LE(last.right(), f.edit->viewport()->width());
    }
}
