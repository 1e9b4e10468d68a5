// The editor's formatting, structure and editing commands: character
// attributes and size steps, the format dialogs, calculations, outputs,
// table rows and columns, placeholders and command-bar texts.
#include "sheetedit.h"

#include "notebook.h"
#include "sheetedit_formats.h"

#include "LUMO/view/plotitem.h"
#include "sheetio/zel_token.h"
#include "sheet/notebookarchive.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"
#include "stylepanes/styledialogs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <algorithm>

using namespace Zel;

namespace {

// The list is copied and sorted once, on the first call. nextSize and previousSize depend on the
// ascending order: both take the nearest size by walking it from the front.
QList<int> const& standardSizes()
{
    static QList<int> const sizes = [] {
        QList<int> s = QFontDatabase::standardSizes();
        std::sort(s.begin(), s.end());
        return s;
    }();
    return sizes;
}

// The first listed size above s is the nearest one. Past the end of the list the size grows by a
// fifth, rounded to a whole number: 100 gives int(120.5), that is 120.
double nextSize(double s)
{
    for (int size : standardSizes())
        if (size > s)
            return size;
    return int(s * 1.2 + 0.5);
}

// Keeps the last listed size below s. At or below the smallest entry, or with an empty list, s
// comes back unchanged. A size beyond the largest entry drops straight to that entry, so a step
// down need not undo a step up.
double previousSize(double s)
{
    QList<int> const& sizes = standardSizes();
    if (sizes.isEmpty() || sizes.first() >= s)
        return s;
    double result = s;
    for (int size : sizes)
        if (size < s)
            result = size;
    return result;
}

// Null outside a table. Qt climbs through the enclosing frames, so a cursor in a frame nested in a
// cell still yields that cell's table.
QTextTable* tableAt(QTextCursor const& cursor)
{
    return cursor.currentTable();
}

// Null without a notebook or without an archive, so the result has to be tested before default
// formats are asked of it.
NotebookSettings* settingsOf(Notebook* notebook)
{
    return notebook && notebook->archive() ? notebook->archive()->settings() : nullptr;
}

}  // namespace

// Merging changes just the properties set in format and leaves the others of each run alone.
// Without a selection the merge affects the format used for the text typed next.
void SheetEdit::mergeCharFormatOnWordOrSelection(QTextCharFormat const& format)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    mergeCurrentCharFormat(format);
}

void SheetEdit::textBold()
{
    QTextCharFormat format;
    // The format at the cursor decides for the whole selection, so mixed text ends up with one
    // weight. A weight between normal and bold becomes bold first; bold and heavier go back to
    // normal.
    format.setFontWeight(currentCharFormat().fontWeight() < QFont::Bold ? QFont::Bold
                                                                        : QFont::Normal);
    mergeCharFormatOnWordOrSelection(format);
}

void SheetEdit::textItalic()
{
    QTextCharFormat format;
    format.setFontItalic(!currentCharFormat().fontItalic());
    mergeCharFormatOnWordOrSelection(format);
}

void SheetEdit::textUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(!currentCharFormat().fontUnderline());
    mergeCharFormatOnWordOrSelection(format);
}

void SheetEdit::textIncreaseSize()
{
    stepTextSize(1);
}

void SheetEdit::textDecreaseSize()
{
    stepTextSize(-1);
}

// Without a selection the typing size is stepped. Otherwise each run is stepped from its own size,
// so text of different sizes isn't levelled to one size. The edit block makes the change one undo
// step.
void SheetEdit::stepTextSize(int direction)
{
    auto step = [direction](double s) { return direction > 0 ? nextSize(s) : previousSize(s); };
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        setFontPointSize(step(currentFont().pointSizeF()));
        QTextCharFormat shown = currentCharFormat();
        // The format at the cursor may be that of an embedded object. Without its object
        // properties the listeners of the signal get a plain text format.
        shown.clearProperty(QTextFormat::ObjectIndex);
        shown.clearProperty(QTextFormat::ObjectType);
        emit currentCharFormatChanged(shown);
        return;
    }
    int const b = cursor.selectionStart();
    int const e = cursor.selectionEnd();
    cursor.beginEditBlock();
    QTextBlock const first = mDocument->findBlock(b);
    QTextBlock const last = mDocument->findBlock(e);
    // A selection inside one run steps it as a whole.
    for (QTextBlock::iterator it = first.begin(); !it.atEnd(); ++it) {
        QTextFragment const fragment = it.fragment();
        // The run has to cover the selection from b to e completely. This path leaves the
        // paragraphs' own character formats alone and needs no forced layout.
        if (fragment.position() <= b && fragment.position() + fragment.length() >= e) {
            QTextCharFormat format;
            format.setFontPointSize(step(fragment.charFormat().font().pointSizeF()));
            cursor.mergeCharFormat(format);
            cursor.endEditBlock();
            return;
        }
    }
    bool walked = false;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // A later paragraph that starts exactly at e has nothing selected. With paragraphs at 0
        // and 10 and a selection from 3 to 10, the walk stops before the second one.
        if (block.position() >= e && block != first)
            break;
        walked = true;
        // The paragraph's own character format, which also gives an empty paragraph its size, is
        // stepped only if the paragraph starts inside the selection. A first paragraph selected
        // from its middle keeps it.
        if (block.position() >= b) {
            QTextCursor c(block);
            QTextCharFormat own;
            own.setFontPointSize(step(block.charFormat().font().pointSizeF()));
            c.mergeBlockCharFormat(own);
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment const fragment = it.fragment();
            // Clips the run to the selection. For a selection from 4 to 12 over runs 0 to 8 and 8
            // to 20, the pieces are 4 to 8 and 8 to 12. Runs wholly outside give from >= to and
            // are skipped.
            int const from = qMax(b, fragment.position());
            int const to = qMin(e, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            QTextCursor piece(mDocument);
            piece.setPosition(from);
            piece.setPosition(to, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setFontPointSize(step(fragment.charFormat().font().pointSizeF()));
            piece.mergeCharFormat(format);
        }
        if (block == last)
            break;
    }
    cursor.endEditBlock();
    if (walked)
        forceRelayout();
}

// QTextEdit answers a font change by setting the document's default font again, which lays out
// everything. The cost grows with the sheet, so this is for changes that the incremental layout
// doesn't cover. sendEvent delivers at once and doesn't take ownership, hence the event on the
// stack.
void SheetEdit::forceRelayout()
{
    QEvent event(QEvent::FontChange);
    QApplication::sendEvent(this, &event);
}

// Serves the dialog's apply signal as well as its acceptance. Without a selection nothing happens
// here; textStyle then sets the typing format itself.
void SheetEdit::applyCharFormat(QTextCharFormat const& format)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(withBackground(format));
}

void SheetEdit::applyMathFormat(MathFormat const& format)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    MathFormat settings;
    // Fills in a default for a property the format lacks. A merge skips missing properties, so
    // without this an object would keep its old value instead of going back to the default.
    auto take = [&](int property, QVariant const& def) {
        settings.setProperty(property,
                             format.hasProperty(property) ? format.property(property) : def);
    };
    take(MathFormat::DisplayStyle, true);
    take(MathFormat::SlantedIdents, true);
    take(MathFormat::ScriptSizeMultiplier, 71);
    take(MathFormat::ScriptMinSize, 8);
    cursor.beginEditBlock();
    // An embedded object takes one character position, so the selection is tested position by
    // position. The format of a cursor is that of the character before it; with the anchor at p
    // and the cursor at p + 1 that is the character at p. Ordinary text in between is left
    // untouched.
    for (int p = cursor.selectionStart(); p < cursor.selectionEnd(); ++p) {
        QTextCursor c(mDocument);
        c.setPosition(p);
        c.setPosition(p + 1, QTextCursor::KeepAnchor);
        if (c.charFormat().objectType() == Sheet::MathObject)
            c.mergeCharFormat(settings);
    }
    cursor.endEditBlock();
}

void SheetEdit::applyBlockFormat(QTextBlockFormat const& format)
{
    // This replaces the format of the selected paragraphs instead of merging: properties missing
    // from format are lost. paraStyle therefore starts its dialog from the present block format.
    textCursor().setBlockFormat(format);
}

void SheetEdit::applyTableFormat(QTextTableFormat const& format)
{
    if (QTextTable* table = tableAt(textCursor())) {
        table->setFormat(format);
        forceRelayout();
    }
}

void SheetEdit::applyFrameFormat(QTextFrameFormat const& format)
{
    // The frame format is replaced as a whole. Marks kept in it, such as Sheet::CalcMark, survive
    // only if the given format still carries them, which is why frameStyle hands the frame's
    // present format to the dialog. That method also keeps the root frame and tables away from
    // here.
    textCursor().currentFrame()->setFrameFormat(format);
    forceRelayout();
}

void SheetEdit::textStyle()
{
    if (isReadOnly())
        return;
    // The dialog needs a complete text format. Object properties are removed so that the result
    // can't turn text into an object, and size and family are taken from the current font where
    // the format may not name them.
    QTextCharFormat format = currentCharFormat();
    format.clearProperty(QTextFormat::ObjectIndex);
    format.clearProperty(QTextFormat::ObjectType);
    format.setFontPointSize(currentFont().pointSizeF());
    // Text in the document's default font names no family of its own.
    if (format.fontFamily().isEmpty())
        format.setFontFamily(currentFont().family());
    TextStyleDlg dialog(format, realBackground(textCursor()), this);
    connect(&dialog, &TextStyleDlg::applyFormat, this, &SheetEdit::applyCharFormat);
    // What the apply signal has already changed while the dialog was open stays in place when the
    // dialog is then cancelled.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (textCursor().hasSelection())
        applyCharFormat(dialog.format());
    else
        setCurrentCharFormat(dialog.format());
}

void SheetEdit::textStyleUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
}

void SheetEdit::paraStyle()
{
    if (isReadOnly())
        return;
    ParaStyleDlg dialog(textCursor().blockFormat(), this);
    connect(&dialog, &ParaStyleDlg::applyFormat, this, &SheetEdit::applyBlockFormat);
    if (dialog.exec() == QDialog::Accepted)
        applyBlockFormat(dialog.format());
}

void SheetEdit::paraStyleUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
}

void SheetEdit::frameStyle()
{
    QTextCursor const cursor = textCursor();
    QTextFrame* frame = cursor.currentFrame();
    // The root frame is the sheet itself, and tables have a style path of their own. As tableAt
    // also looks at enclosing frames, a frame inside a table cell is refused too.
    if (isReadOnly() || frame == mDocument->rootFrame() || tableAt(cursor))
        return;
    FrameStyleDlg dialog(frame->frameFormat(), this);
    connect(&dialog, &FrameStyleDlg::applyFormat, this, &SheetEdit::applyFrameFormat);
    if (dialog.exec() == QDialog::Accepted)
        applyFrameFormat(dialog.format());
}

void SheetEdit::frameStyleUpdate(Command& command)
{
    QTextCursor const cursor = textCursor();
    command.setEnabled(!isReadOnly() && cursor.currentFrame() != mDocument->rootFrame() &&
                       !tableAt(cursor));
}

void SheetEdit::editSelectRegion()
{
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    QTextFrame* frame = cursor.currentFrame();
    if (frame != mDocument->rootFrame()) {
        // The frame's opening marker stands just before firstPosition and its closing marker at
        // lastPosition. Both have to be selected to take the frame itself and not only its
        // content: with content positions 5 to 9 the selection runs from 4 to 10. In the root
        // frame only the old selection is dropped.
        cursor.setPosition(frame->firstPosition() - 1);
        cursor.setPosition(frame->lastPosition() + 1, QTextCursor::KeepAnchor);
    }
    setTextCursor(cursor);
}

void SheetEdit::editSelectRegionUpdate(Command& command)
{
    command.setEnabled(!isReadOnly() && textCursor().currentFrame() != mDocument->rootFrame());
}

// Takes the first block of the calculation as the input and the block right after it as the
// output. Nothing happens when there is no second item or when it is a frame. Otherwise the cursor
// is left at the end of the input.
void SheetEdit::deleteOutput(QTextFrame* calculation, QTextCursor& cursor)
{
    QTextFrame::iterator it = calculation->begin();
    if (it.atEnd())
        return;
    ++it;
    if (it.atEnd() || it.currentFrame())
        return;
    QTextBlock const output = it.currentBlock();
    // The selection starts at the separator that ends the input and stops before the output
    // block's own end, which closes the frame. For an output at 9 with length 2 it runs from 8 to
    // 10, so the input becomes the last block and the frame stays whole.
    cursor.setPosition(output.position() - 1);
    cursor.setPosition(output.position() + output.length() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void SheetEdit::deleteAnyOutput(QTextFrame* frame, QTextCursor& cursor)
{
    // childFrames returns a list by value, so deleting text doesn't disturb the loop. Plain frames
    // are searched recursively; tables are not entered, so calculations in their cells keep their
    // outputs.
    for (QTextFrame* child : frame->childFrames()) {
        if (Sheet::isCalculation(child))
            deleteOutput(child, cursor);
        else if (!qobject_cast<QTextTable*>(child))
            deleteAnyOutput(child, cursor);
    }
}

void SheetEdit::editDeleteOutput()
{
    QTextCursor cursor = textCursor();
    // Clearing the selection leaves the cursor at its moving end, and that position alone decides
    // which calculation loses its output.
    cursor.clearSelection();
    if (QTextFrame* frame = calculation(cursor)) {
        deleteOutput(frame, cursor);
        setTextCursor(cursor);
    }
}

void SheetEdit::editDeleteOutputUpdate(Command& command)
{
    command.setEnabled(!isReadOnly() && calculation(textCursor()));
}

void SheetEdit::editDeleteAnyOutput()
{
    QTextCursor cursor = textCursor();
    // One edit block around the deletions lets a single undo bring back the outputs. The working
    // cursor ends where the last output was removed, or keeps its place if there was none.
    cursor.beginEditBlock();
    deleteAnyOutput(mDocument->rootFrame(), cursor);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void SheetEdit::editDelete()
{
    // A plot open in place gets the command before the sheet's read-only test, so the sheet's text
    // is not touched while a plot is active.
    if (PlotItem* plot = activePlot()) {
        plot->editDelete();
        return;
    }
    // Deleting belongs to writable sheets only, whatever the state slot said.
    if (isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    cursor.deleteChar();
    setTextCursor(cursor);
}

void SheetEdit::editDeleteUpdate(Command& command)
{
    if (PlotItem* plot = activePlot()) {
        plot->editDeleteUpdate(command);
        return;
    }
    command.setEnabled(true);
}

// Puts an empty frame at the cursor and leaves the cursor inside it, with the paragraph and text
// formats that held outside. The selection is cleared first because QTextCursor::insertFrame would
// otherwise move the selected text into the frame.
void SheetEdit::insertFrame(QTextFrameFormat const& format, bool spaceAtStart)
{
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    // At the very start of the document a blank goes in first, so that there is text in front of
    // the frame.
    if (spaceAtStart && cursor.position() == 0)
        cursor.insertText(QStringLiteral(" "));
    // Both formats have to be read before the insertion, since afterwards the cursor stands in the
    // new frame. The object properties are dropped so that text typed after an embedded object
    // isn't given that object's format.
    QTextBlockFormat const blockFormat = cursor.blockFormat();
    QTextCharFormat charFormat = cursor.charFormat();
    charFormat.clearProperty(QTextFormat::ObjectIndex);
    charFormat.clearProperty(QTextFormat::ObjectType);
    setTextCursor(cursor);
    cursor.insertFrame(format);
    cursor.mergeBlockCharFormat(withBackground(charFormat));
    cursor.mergeBlockFormat(withBackground(blockFormat));
    setTextCursor(cursor);
    setCurrentCharFormat(charFormat);
    // The sheet's layout places the new frame from the change alone; laying
    // the whole sheet out again here would cost each evaluation the sheet.
    ensureCursorVisible();
}

// Does nothing without settings, in a read-only sheet or when the blocks don't fit; callers such
// as insertInputText find out by testing whether the cursor then stands in a calculation. The
// outer edit block joins the frame and its formats into one undo step.
void SheetEdit::insertCalculation()
{
    NotebookSettings* settings = settingsOf(notebook());
    // The frame's end and the block after it.
    if (!settings || isReadOnly() || !blocksFit(2))
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // Calculations are not nested: from inside one, the cursor walks on to the first block
    // outside. Otherwise it leaves a surrounding table the same way. Both walks also stop at the
    // end of the document.
    if (calculation(cursor)) {
        while (calculation(cursor) && cursor.movePosition(QTextCursor::NextBlock)) {}
    } else {
        while (tableAt(cursor) && cursor.movePosition(QTextCursor::NextBlock)) {}
    }
    setTextCursor(cursor);
    QTextFrameFormat format = settings->defaultFrameFormat(tok_calc);
    format.setProperty(Sheet::CalcMark, 1);
    insertFrame(format, true);
    // insertFrame has carried over the formats of the surrounding text, so the input's defaults
    // have to be applied after it.
    mergeBlockFormat(settings->defaultBlockFormat(tok_kxIn), settings->defaultCharFormat(tok_kxIn));
    setCurrentCharFormat(settings->defaultCharFormat(tok_kxIn));
    cursor.endEditBlock();
}

void SheetEdit::insertCalculationUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
}

namespace {
// True only for a selection that reaches across table cells. Qt reports -1 as the first row when
// there is no such selection, also when the selected text lies within one cell.
bool spansCells(QTextCursor const& cursor)
{
    if (!cursor.hasSelection())
        return false;
    int r, n, c, m;
    cursor.selectedTableCells(&r, &n, &c, &m);
    return r >= 0;
}
}  // namespace

bool SheetEdit::canEditTable() const
{
    QTextCursor const cursor = textCursor();
    return !isReadOnly() && tableAt(cursor) && !spansCells(cursor);
}

bool SheetEdit::moveToCell(bool backwards)
{
    QTextCursor cursor = textCursor();
    QTextTable* table = cursor.currentTable();
    if (!table)
        return false;
    QTextTableCell cell = table->cellAt(cursor);
    int const columns = table->columns();
    // Cells are numbered row by row. In a table of 3 columns the cell in row 1, column 2 has index
    // 5, and index 6 leads to row 2, column 0.
    int index = cell.row() * columns + cell.column();
    int const last = table->rows() * columns - 1;
    // Steps over the places a spanning cell covers; the first cell keeps
    // the cursor on Shift+Tab.
    for (;;) {
        index += backwards ? -1 : 1;
        if (index < 0)
            return true;
        if (index > last) {
            // The read-only test comes first, so tableFits gives its message only for a writable
            // sheet. True is returned although the cursor stays, because the cursor is in a table.
            if (isReadOnly() || !tableFits(table->rows() + 1, columns))
                return true;
            table->appendRows(1);
            // The first cell of the new row: a table of 2 rows and 3 columns has 3 rows by now, so
            // the index is 9 - 3 = 6.
            index = table->rows() * columns - columns;
            break;
        }
        // For a place covered by a spanning cell cellAt returns that cell, with the row and column
        // of its top left corner. If they differ from the place asked for, the walk goes on: past
        // a first cell two columns wide, index 1 is skipped and 2 is taken.
        QTextTableCell const next = table->cellAt(index / columns, index % columns);
        if (next.row() == index / columns && next.column() == index % columns)
            break;
    }
    cell = table->cellAt(index / columns, index % columns);
    setTextCursor(cell.firstCursorPosition());
    ensureCursorVisible();
    return true;
}

void SheetEdit::insertTableRowUpdate(Command& command)
{
    command.setEnabled(canEditTable());
}

void SheetEdit::insertTableColumnUpdate(Command& command)
{
    command.setEnabled(canEditTable());
}

void SheetEdit::deleteTableRowUpdate(Command& command)
{
    // canEditTable has to come first: it ensures that there is a table to ask for its rows.
    command.setEnabled(canEditTable() && tableAt(textCursor())->rows() > 1);
}

void SheetEdit::deleteTableColumnUpdate(Command& command)
{
    command.setEnabled(canEditTable() && tableAt(textCursor())->columns() > 1);
}

// The new row goes above the cursor's row. The size test stands last, since it needs the table and
// should give its message only when nothing else prevents the insertion.
void SheetEdit::insertTableRow()
{
    QTextCursor const cursor = textCursor();
    QTextTable* table = tableAt(cursor);
    if (isReadOnly() || !table || spansCells(cursor) ||
        !tableFits(table->rows() + 1, table->columns()))
        return;
    table->insertRows(table->cellAt(cursor).row(), 1);
}

// The new column goes to the left of the cursor's column, under the same conditions as a new row.
void SheetEdit::insertTableColumn()
{
    QTextCursor const cursor = textCursor();
    QTextTable* table = tableAt(cursor);
    if (isReadOnly() || !table || spansCells(cursor) ||
        !tableFits(table->rows(), table->columns() + 1))
        return;
    table->insertColumns(table->cellAt(cursor).column(), 1);
}

void SheetEdit::deleteTableRow()
{
    QTextCursor const cursor = textCursor();
    QTextTable* table = tableAt(cursor);
    // The last row has to stay, because Qt removes the whole table along with it.
    // deleteTableColumn keeps the last column for the same reason.
    if (isReadOnly() || !table || spansCells(cursor) || table->rows() < 2)
        return;
    table->removeRows(table->cellAt(cursor).row(), 1);
}

void SheetEdit::deleteTableColumn()
{
    QTextCursor const cursor = textCursor();
    QTextTable* table = tableAt(cursor);
    if (isReadOnly() || !table || spansCells(cursor) || table->columns() < 2)
        return;
    table->removeColumns(table->cellAt(cursor).column(), 1);
}

void SheetEdit::insertLineBreak()
{
    if (isReadOnly())
        return;
    // U+2028 breaks the line within the paragraph. A newline character would start a new
    // paragraph, and an input has to remain a single one.
    textCursor().insertText(QString(QChar(0x2028)));
}

void SheetEdit::insertLineBreakUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
}

void SheetEdit::findNextPlaceholderUpdate(Command& command)
{
    command.setEnabled(true);
}

void SheetEdit::findPreviousPlaceholderUpdate(Command& command)
{
    command.setEnabled(true);
}

// The first "#" in the text marks where the cursor, or the selected text, goes; later ones are
// inserted as they are. Without a mark the text replaces the selection.
void SheetEdit::insertInputText(QString const& text)
{
    if (isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    QTextCursor start(mDocument);
    start.setPosition(cursor.selectionStart());
    if (!calculation(start)) {
        // Outside an input a template becomes one: a new input after the
        // paragraph at the cursor, which keeps its text; one undo step.
        QTextCursor block = cursor;
        block.beginEditBlock();
        QTextCursor at(mDocument);
        // Starting at the end of the selection's last paragraph, with no selection, keeps the
        // selected text from being replaced or wrapped.
        at.setPosition(cursor.selectionEnd());
        at.movePosition(QTextCursor::EndOfBlock);
        setTextCursor(at);
        insertCalculation();
        // The call recurses once at most, as the cursor now stands in a calculation. If none could
        // be made, the old cursor and selection return.
        if (calculation(textCursor()))
            insertInputText(text);
        else
            setTextCursor(cursor);
        block.endEditBlock();
        return;
    }
    // Into an input the template's lines go as lines of that one paragraph;
    // as paragraphs they would end the input at its first line.
    QString const lines = inputLines(text);
    int const mark = lines.indexOf(QLatin1Char('#'));
    if (mark < 0) {
        cursor.insertText(lines);
        setTextCursor(cursor);
        setFocus();
        return;
    }
    QString const left = lines.left(mark);
    QString const right = lines.mid(mark + 1);
    cursor.beginEditBlock();
    if (cursor.hasSelection()) {
        int const b = cursor.selectionStart();
        int const e = cursor.selectionEnd();
        QTextCursor c(mDocument);
        // The right part goes in first; inserting the left part earlier would shift e. With
        // "sin(#)" around an "x" at 10 to 11, ")" goes to 11 and "sin(" to 10, and the "x" is
        // selected again at 14 to 15.
        c.setPosition(e);
        c.insertText(right);
        c.setPosition(b);
        c.insertText(left);
        cursor.setPosition(b + left.size());
        cursor.setPosition(e + left.size(), QTextCursor::KeepAnchor);
    } else {
        cursor.insertText(left);
        int const between = cursor.position();
        cursor.insertText(right);
        cursor.setPosition(between);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    setFocus();
}

QTextCursor SheetEdit::nextPlaceholder(int position) const
{
    QTextCursor found = mDocument->find(kPlaceholder, position, QTextDocument::FindCaseSensitively);
    while (!found.isNull()) {
        QTextCursor start(mDocument);
        start.setPosition(found.selectionStart());
        if (calculation(start))
            return found;
        // Continues behind the rejected match, so the loop moves forward and ends when the search
        // finds nothing more.
        found =
            mDocument->find(kPlaceholder, found.selectionEnd(), QTextDocument::FindCaseSensitively);
    }
    return found;
}

// Selects the next placeholder of the current calculation. If it has none, the cursor goes to the
// next calculation, and to a placeholder there only if it has one; a calculation without
// placeholders is a stop and isn't skipped. Behind the last calculation a new one is added at the
// end of the sheet.
void SheetEdit::findNextPlaceholder()
{
    QTextCursor cursor = textCursor();
    // Starting behind the selection keeps a placeholder that is already selected from being found
    // again.
    cursor.setPosition(cursor.selectionEnd());
    QTextCursor const found = nextPlaceholder(cursor.position());
    auto frameOf = [this](int position) {
        QTextCursor c(mDocument);
        c.setPosition(position);
        return calculation(c);
    };
    auto select = [&] {
        cursor.setPosition(found.selectionEnd());
        cursor.setPosition(found.selectionStart(), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        ensureCursorVisible();
    };
    QTextFrame* current = calculation(cursor);
    QTextFrame* target = found.isNull() ? nullptr : frameOf(found.selectionStart());
    if (current && target == current) {
        select();
        return;
    }
    bool moved = true;
    // Leaves the current calculation block by block; the next loop then looks for the following
    // one. Outside a calculation current is null and this loop does nothing. moved turns false at
    // the end of the document.
    while (calculation(cursor) == current && current &&
           (moved = cursor.movePosition(QTextCursor::NextBlock))) {}
    while (moved && !calculation(cursor))
        moved = cursor.movePosition(QTextCursor::NextBlock);
    if (!moved || !calculation(cursor)) {
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
        insertCalculation();
        cursor.endEditBlock();
        return;
    }
    if (target && target == calculation(cursor)) {
        select();
        return;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

void SheetEdit::findPreviousPlaceholder()
{
    QTextCursor cursor = textCursor();
    int const b = cursor.selectionStart();
    cursor.setPosition(b);
    if (QTextFrame* frame = calculation(cursor)) {
        QTextCursor last;
        QTextCursor found = mDocument->find(kPlaceholder, frame->firstPosition(),
                                            QTextDocument::FindCaseSensitively);
        // Searches forward from the start of the calculation and remembers the last match that
        // begins before the selection and lies within the frame.
        while (!found.isNull() && found.selectionStart() < b &&
               found.selectionEnd() <= frame->lastPosition()) {
            last = found;
            found = mDocument->find(kPlaceholder, found.selectionStart() + 1,
                                    QTextDocument::FindCaseSensitively);
        }
        if (!last.isNull()) {
            cursor.setPosition(last.selectionStart());
            cursor.setPosition(last.selectionEnd(), QTextCursor::KeepAnchor);
            setTextCursor(cursor);
            ensureCursorVisible();
            return;
        }
        while (calculation(cursor) == frame)
            if (!cursor.movePosition(QTextCursor::PreviousBlock))
                break;
    }
    // Going backwards, a calculation is met at its last block, so the cursor ends at the start of
    // the output if there is one. When no earlier calculation exists only the local cursor has
    // moved, and the editor keeps its position after the beep.
    while (!calculation(cursor)) {
        if (!cursor.movePosition(QTextCursor::PreviousBlock)) {
            QApplication::beep();
            return;
        }
    }
    cursor.movePosition(QTextCursor::StartOfBlock);
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool SheetEdit::findText(QString const& text, bool matchCase, bool wholeWords, bool backwards)
{
    if (text.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (wholeWords)
        flags |= QTextDocument::FindWholeWords;
    if (!backwards) {
        bool const found = find(text, flags);
        if (found)
            ensureCursorVisible();
        return found;
    }
    // Backwards, the matches are walked from the start of the document and the last one beginning
    // before the selection wins. Each search starts one character after the previous match, so
    // overlapping ones count: for "aa" in "aaaa" with 2 to 4 selected, the match at 1 is chosen.
    // The search doesn't wrap around.
    int const start = textCursor().selectionStart();
    QTextCursor last;
    QTextCursor found = mDocument->find(text, 0, flags);
    while (!found.isNull() && found.selectionStart() < start) {
        last = found;
        found = mDocument->find(text, found.selectionStart() + 1, flags);
    }
    if (last.isNull())
        return false;
    setTextCursor(last);
    ensureCursorVisible();
    return true;
}

bool SheetEdit::goToAnchor(QString const& name)
{
    if (name.isEmpty())
        return false;
    int const before = textCursor().position();
    scrollToAnchor(name);
    return textCursor().position() != before;
}
