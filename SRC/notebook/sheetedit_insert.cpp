// The editor's insert and edit-menu commands: frames, tables, images, the
// wrap mode, undo, redo and the clipboard, and the remaining format commands
// (sub- and superscript, indents, bullet lists, formula, table and page
// formats).
#include "sheetedit.h"

#include "notebook.h"
#include "sheetedit_formats.h"

#include "LUMO/view/plotfileutils.h"
#include "LUMO/view/plotitem.h"
#include "dialogs/inputdialogs.h"
#include "sheetio/zel_token.h"
#include "sheet/notebookarchive.h"
#include "uicore/uiservices.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"
#include "stylepanes/styledialogs.h"

#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>

using namespace Zel;

namespace {

// Runs the sheet's insert, clipboard and format commands, and sets the enabled and checked state
// of their Command objects in the methods ending in Update. Frames and tables are measured against
// the sheet's limits before the document changes, so a refusal shows a message and leaves the text
// alone. Edits go through textCursor(), which returns a copy; a method that must move the visible
// cursor hands its copy back with setTextCursor. Edits that belong together stand between
// beginEditBlock and endEditBlock, so that one undo takes them back.
NotebookSettings* settingsOf(Notebook* notebook)
{
    // Null without a notebook or an archive; the frame and table commands then do nothing.
    return notebook && notebook->archive() ? notebook->archive()->settings() : nullptr;
}

// The text is an untranslated literal that callers mark with QT_TR_NOOP; it is looked up here, in
// the context of SheetEdit.
void critical(QWidget* parent, char const* text)
{
    QMessageBox::critical(parent, messageBoxTitle(), SheetEdit::tr(text));
}

}  // namespace

namespace {

// Whether sheet may take blocks more blocks; else says why over parent.
bool blocksFit(QWidget* parent, QTextDocument const* sheet, qint64 blocks)
{
    // The limit itself is still allowed. The number may be negative: a table going from 20 cells
    // to 12 asks for -8 blocks.
    if (sheet->blockCount() + blocks <= Sheet::kMaxSheetBlocks)
        return true;
    QMessageBox::warning(
        parent, messageBoxTitle(),
        SheetEdit::tr("A sheet may hold at most %1 paragraphs, table cells included.")
            .arg(Sheet::kMaxSheetBlocks));
    return false;
}

// Whether the sheet may hold a table of rows x columns in place of growing
// (null for a new table); else says why over parent.
bool fits(QWidget* parent, QTextDocument const* sheet, QTextTable const* growing, qint64 rows,
          qint64 columns)
{
    // The 64-bit parameters keep the product of two int sizes from overflowing.
    if (rows * columns > Sheet::kMaxTableCells) {
        QMessageBox::warning(
            parent, messageBoxTitle(),
            SheetEdit::tr("A table may hold at most %1 cells.").arg(Sheet::kMaxTableCells));
        return false;
    }
    // The cells of a growing table are already in the sheet's count and must not count twice. From
    // 2 x 3 to 3 x 3, cells is 6, so both the cell total and the blocks rise by 3. A new 2 x 3
    // table has cells 0 and asks for 6 + 1 = 7 blocks.
    qint64 const cells = growing ? qint64(growing->rows()) * growing->columns() : 0;
    if (Sheet::tableCellCount(sheet) - cells + rows * columns > Sheet::kMaxSheetTableCells) {
        QMessageBox::warning(
            parent, messageBoxTitle(),
            SheetEdit::tr("The tables of a sheet may hold at most %1 cells in all.")
                .arg(Sheet::kMaxSheetTableCells));
        return false;
    }
    // Each cell is a block, and a new table ends in one.
    return blocksFit(parent, sheet, rows * columns - (growing ? cells : -1));
}

}  // namespace

// The table at the cursor grows.
bool SheetEdit::tableFits(qint64 rows, qint64 columns)
{
    // Outside a table currentTable() is null, and the size is then checked as that of a new table.
    return fits(this, mDocument, textCursor().currentTable(), rows, columns);
}

bool SheetEdit::pasteFits(qint64 cells, qint64 blocks)
{
    // Content without cells skips this test, so plain text can still be pasted when the tables are
    // at their limit. The cells are not added to the blocks here; the caller's block number has to
    // include them.
    if (cells > 0 && Sheet::tableCellCount(mDocument) + cells > Sheet::kMaxSheetTableCells) {
        QMessageBox::warning(this, messageBoxTitle(),
                             tr("The tables of a sheet may hold at most %1 cells in all.")
                                 .arg(Sheet::kMaxSheetTableCells));
        return false;
    }
    return blocksFit(blocks);
}

bool SheetEdit::blocksFit(qint64 blocks)
{
    // The leading :: picks the helper above; unqualified, the name would find this one-argument
    // member instead.
    return ::blocksFit(this, mDocument, blocks);
}

bool SheetEdit::charactersFit(qint64 characters)
{
    // The number is compared with the room that is left, while the message names the limit for the
    // whole sheet.
    if (characters <= Sheet::characterRoom(mDocument))
        return true;
    QMessageBox::warning(
        this, messageBoxTitle(),
        tr("A sheet may hold at most %1 characters.").arg(Sheet::kMaxSheetCharacters));
    return false;
}

qint64 SheetEdit::selectedCharacters() const
{
    QTextCursor const cursor = textCursor();
    // Start and end are ordered whichever way the selection was made. From 5 to 12 gives 7, a
    // paragraph break counts as one, and no selection gives 0.
    return cursor.selectionEnd() - cursor.selectionStart();
}

// Editing.

// Undo, redo and delete act on the plot while one is open in place.
void SheetEdit::editUndo()
{
    if (PlotItem* plot = activePlot())
        plot->editUndo();
    else
        undo();
}

void SheetEdit::editUndoUpdate(Command& command)
{
    // An open plot decides the state alone; neither the sheet's read-only flag nor its undo
    // history is asked.
    if (PlotItem* plot = activePlot())
        plot->editUndoUpdate(command);
    else
        command.setEnabled(!isReadOnly() && mDocument->isUndoAvailable());
}

void SheetEdit::editRedo()
{
    if (PlotItem* plot = activePlot())
        plot->editRedo();
    else
        redo();
}

void SheetEdit::editRedoUpdate(Command& command)
{
    if (PlotItem* plot = activePlot())
        plot->editRedoUpdate(command);
    else
        command.setEnabled(!isReadOnly() && mDocument->isRedoAvailable());
}

void SheetEdit::editCut()
{
    cut();
}

void SheetEdit::editCutUpdate(Command& command)
{
    command.setEnabled(!isReadOnly() && textCursor().hasSelection());
}

void SheetEdit::editCopy()
{
    copy();
}

void SheetEdit::editCopyUpdate(Command& command)
{
    // Copying changes nothing, so unlike cutting it is also enabled in a read-only sheet.
    command.setEnabled(textCursor().hasSelection());
}

void SheetEdit::editPaste()
{
    paste();
}

void SheetEdit::editPasteUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
}

void SheetEdit::editSelectAll()
{
    // The plot is closed first, so that the selection is made with the sheet back in its text
    // state.
    deaktivateInlineObject();
    selectAll();
}

void SheetEdit::editSelectAllUpdate(Command& command)
{
    command.setEnabled(true);
}

void SheetEdit::editDeleteAnyOutputUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
}

void SheetEdit::replaceSelection(QString const& text)
{
    // Inserting through a cursor replaces its selection, or just inserts if there is none. A
    // cursor edits even when the widget is read-only, so that test is the caller's.
    textCursor().insertText(text);
}

// Insertion.

bool SheetEdit::inTableOrCalculation() const
{
    QTextCursor const cursor = textCursor();
    return cursor.currentTable() || calculation(cursor);
}

void SheetEdit::insertFrame()
{
    NotebookSettings* settings = settingsOf(notebook());
    // blocksFit comes last because it may show a message, which should appear only when nothing
    // else already rules the frame out.
    if (!settings || isReadOnly() || inTableOrCalculation() || !blocksFit(2))
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    insertFrame(settings->defaultFrameFormat(tok_body), false);
    cursor.endEditBlock();
}

void SheetEdit::insertFrameUpdate(Command& command)
{
    // The room is not tested here, since that test would open a message box whenever the state is
    // updated.
    command.setEnabled(!isReadOnly() && !inTableOrCalculation());
}

void SheetEdit::insertTable()
{
    NotebookSettings* settings = settingsOf(notebook());
    if (!settings || isReadOnly() || inTableOrCalculation())
        return;
    // The dialog starts at 2 x 2; cancelling it leaves the document untouched.
    InsertTableDlg dialog(2, 2, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    insertTable(dialog.rows(), dialog.columns());
}

void SheetEdit::insertTable(int rows, int columns)
{
    NotebookSettings* settings = settingsOf(notebook());
    // Sizes below one are refused before fits, where two negative numbers would multiply to a
    // positive cell count. Whether the sheet is read-only or the cursor is in a table is tested by
    // the menu command, not here.
    if (!settings || rows <= 0 || columns <= 0 || !fits(this, mDocument, nullptr, rows, columns))
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // Both formats are read before the insertion, because insertTable moves the cursor into the
    // first cell.
    QTextBlockFormat const blockFormat = cursor.blockFormat();
    QTextCharFormat charFormat = cursor.charFormat();
    // Next to an inline object the format may carry that object's index and type; spread over the
    // cells, they would tie plain text to the object.
    charFormat.clearProperty(QTextFormat::ObjectIndex);
    charFormat.clearProperty(QTextFormat::ObjectType);
    QTextTable* table = cursor.insertTable(rows, columns, settings->defaultTableFormat(tok_body));
    QTextCursor all(mDocument);
    // This selection runs from the first cell to the last, so the two merges give the whole table
    // the formats of the surrounding text.
    all.setPosition(table->firstPosition());
    all.setPosition(table->lastPosition(), QTextCursor::KeepAnchor);
    all.mergeCharFormat(withBackground(charFormat));
    all.mergeBlockFormat(withBackground(blockFormat));
    // The cell defaults are merged after the surrounding formats and win where both set a
    // property. withBackground gives them an explicit empty brush if they have none; otherwise a
    // background from the first merge would stay in the cells.
    QTextBlockFormat const cellBlock = withBackground(settings->defaultBlockFormat(tok_td));
    QTextCharFormat const cellChars = withBackground(settings->defaultCharFormat(tok_td));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // A new cell is a single empty paragraph, so its first position is enough. The block
            // character format is what an empty paragraph passes on to text typed into it.
            QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
            cell.mergeBlockFormat(cellBlock);
            cell.mergeBlockCharFormat(cellChars);
        }
    }
    cursor.endEditBlock();
    // The copy stands in the first cell, and the visible cursor follows it there.
    setTextCursor(cursor);
    // This must follow setTextCursor, which replaces the cursor holding the typing format.
    setCurrentCharFormat(settings->defaultCharFormat(tok_td));
}

void SheetEdit::insertTableUpdate(Command& command)
{
    command.setEnabled(!isReadOnly() && !inTableOrCalculation());
}

QString SheetEdit::imageFileFilter()
{
    QString filter = tr("Kalix Graphics (*.xpz *.xpd);;");
    for (QByteArray const& format : QImageReader::supportedImageFormats()) {
        QString const name = QString::fromLatin1(format);
        // For png this adds "PNG Image (*.png);;".
        filter += tr("%1 Image").arg(name.toUpper()) + QStringLiteral(" (*.") + name.toLower();
        // The usual short suffixes are added to the long names, so jpeg gives "(*.jpeg *.jpg)".
        if (name == QLatin1String("jpeg"))
            filter += QStringLiteral(" *.jpg");
        else if (name == QLatin1String("tiff"))
            filter += QStringLiteral(" *.tif");
        // The separator follows each format because the entry for all files still comes after the
        // loop.
        filter += QStringLiteral(");;");
    }
    filter += tr("All Files") + QStringLiteral(" (*)");
    return filter;
}

void SheetEdit::insertImage()
{
    // Images may go into tables, unlike frames and further tables, but not into a calculation.
    if (isReadOnly() || calculation(textCursor()))
        return;
    QString const path = QFileDialog::getOpenFileName(this, tr("Insert Image"),
                                                      FileDialogFolder::start(), imageFileFilter());
    // An empty path means that the dialog was cancelled.
    if (path.isEmpty())
        return;
    FileDialogFolder::remember(path);
    insertImageFile(path);
}

bool SheetEdit::insertImageFile(QString const& path)
{
    // Plot files are asked first: the toolkit's SVG readers claim any XML
    // and any gzip file.
    int id = 0;
    bool plot = false;
    // Names the temporary uncompressed file as long as there is one to insert; empty means that
    // the plot is read from path itself.
    QString plain;
    if (isXPDFile(path)) {
        plot = true;
    } else if (isXPZFile(path)) {
        plain = uncompressXPZFile(path);
        if (plain.isEmpty()) {
            critical(this, QT_TR_NOOP("Could not uncompress graphics file."));
            return false;
        }
        // A compressed file need not hold a plot. If it does not, the temporary file is deleted
        // and the original path goes on to the image readers.
        plot = isXPDFile(plain);
        if (!plot) {
            QFile::remove(plain);
            plain.clear();
        }
    }
    if (plot) {
        // The sheet takes a temporary file over, or deletes it.
        id = plain.isEmpty() ? mDocument->insertPlotFile(path, false)
                             : mDocument->insertPlotFile(plain, true);
    } else {
        QByteArray const format = QImageReader::imageFormat(path);
        if (format.isEmpty()) {
            critical(this, QT_TR_NOOP("Unknown image format."));
            return false;
        }
        id = mDocument->insertImageFile(path, format.constData());
    }
    // Zero is the failure value of both insertions. The text has not been changed yet, so
    // returning here leaves no placeholder behind.
    if (id == 0) {
        critical(this, QT_TR_NOOP("Can not insert image."));
        return false;
    }
    // The placeholder takes over the current font properties, but not the index of another object.
    // Its type and id are what link it to the object stored in the document.
    QTextCharFormat object = currentCharFormat();
    object.clearProperty(QTextFormat::ObjectIndex);
    object.setObjectType(plot ? Sheet::PlotObject : Sheet::ImageObject);
    object.setProperty(Sheet::ObjectId, id);
    QTextCursor cursor = textCursor();
    cursor.insertText(kObjectText, object);
    setTextCursor(cursor);
    return true;
}

void SheetEdit::insertImageUpdate(Command& command)
{
    command.setEnabled(!isReadOnly() && !calculation(textCursor()));
}

void SheetEdit::wrapToWindow()
{
    // Any mode other than WidgetWidth switches to WidgetWidth. The fixed width is not set here, so
    // switching back uses the value the widget still holds.
    setLineWrapMode(lineWrapMode() == QTextEdit::WidgetWidth ? QTextEdit::FixedPixelWidth
                                                             : QTextEdit::WidgetWidth);
}

void SheetEdit::wrapToWindowUpdate(Command& command)
{
    command.setEnabled(true);
    command.setCheckable(true);
    command.setChecked(lineWrapMode() == QTextEdit::WidgetWidth);
}

// Formats.

void SheetEdit::textBoldUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
    // A weight of 75 shows as checked, 74 does not.
    command.setChecked(currentCharFormat().fontWeight() > 74);
}

void SheetEdit::textItalicUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
    command.setChecked(currentCharFormat().fontItalic());
}

void SheetEdit::textUnderlineUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
    command.setChecked(currentCharFormat().fontUnderline());
}

void SheetEdit::setVerticalAlignment(int alignment)
{
    // Choosing the alignment already in effect turns it off. On subscript text the superscript
    // command switches straight to superscript, and a second call returns to normal.
    QTextCharFormat::VerticalAlignment const now = textCursor().charFormat().verticalAlignment();
    // Only the alignment is set in this format, so merging it leaves font and colour as they are.
    QTextCharFormat format;
    format.setVerticalAlignment(now == alignment ? QTextCharFormat::AlignNormal
                                                 : QTextCharFormat::VerticalAlignment(alignment));
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    // This also covers the case without a selection, where the alignment applies to what is typed
    // next.
    mergeCurrentCharFormat(format);
}

void SheetEdit::textSubScript()
{
    setVerticalAlignment(QTextCharFormat::AlignSubScript);
}

void SheetEdit::textSubScriptUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
    // Reads the same cursor format as setVerticalAlignment, so the check mark tells whether the
    // command will switch off.
    command.setChecked(textCursor().charFormat().verticalAlignment() ==
                       QTextCharFormat::AlignSubScript);
}

void SheetEdit::textSuperScript()
{
    setVerticalAlignment(QTextCharFormat::AlignSuperScript);
}

void SheetEdit::textSuperScriptUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
    command.setChecked(textCursor().charFormat().verticalAlignment() ==
                       QTextCharFormat::AlignSuperScript);
}

void SheetEdit::textIncreaseSizeUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
}

void SheetEdit::textDecreaseSizeUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
}

void SheetEdit::mathStyle()
{
    QTextCursor const cursor = textCursor();
    if (isReadOnly() || !cursor.hasSelection())
        return;
    for (int p = cursor.selectionStart(); p < cursor.selectionEnd(); ++p) {
        QTextCursor c(mDocument);
        // charFormat() describes the character before the position, hence p + 1. A selection from
        // 4 to 6 tests the characters at 4 and 5 through positions 5 and 6.
        c.setPosition(p + 1);
        if (c.charFormat().objectType() == Sheet::MathObject) {
            // The first formula found supplies the dialog's starting format, and the search ends
            // there.
            MathStyleDlg dialog(MathFormat(c.charFormat()), this);
            // The signal applies a format while the dialog is still open; accepting applies the
            // final one.
            connect(&dialog, &MathStyleDlg::applyFormat, this, &SheetEdit::applyMathFormat);
            if (dialog.exec() == QDialog::Accepted)
                applyMathFormat(dialog.format());
            return;
        }
    }
    QMessageBox::information(this, messageBoxTitle(),
                             tr("No formula is contained in the current selection."));
}

void SheetEdit::mathStyleUpdate(Command& command)
{
    // Any selection enables the command; whether it holds a formula is found out only when it
    // runs.
    command.setEnabled(!isReadOnly() && textCursor().hasSelection());
}

void SheetEdit::indentBy(int step)
{
    QTextCursor cursor = textCursor();
    QTextBlockFormat format = cursor.blockFormat();
    // The indent stops at 0, whatever the step.
    format.setIndent(qMax(0, format.indent() + step));
    cursor.setBlockFormat(format);
}

void SheetEdit::paraIndent()
{
    if (!isReadOnly())
        indentBy(1);
}

void SheetEdit::paraOutdent()
{
    // At indent 0 nothing is edited, so no empty undo step arises.
    if (!isReadOnly() && textCursor().blockFormat().indent() > 0)
        indentBy(-1);
}

void SheetEdit::paraIndentUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
}

void SheetEdit::paraOutdentUpdate(Command& command)
{
    command.setEnabled(!isReadOnly() && textCursor().blockFormat().indent() > 0);
}

void SheetEdit::paraBulletList()
{
    if (isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    // Edit blocks belong to the document, so the changes made through other cursors, in paraIndent
    // and paraOutdent too, join this undo step.
    cursor.beginEditBlock();
    if (QTextList* list = cursor.currentList()) {
        list->remove(cursor.block());
        paraOutdent();
    } else {
        // With an old indent of 2 the paragraph goes to 3, the list takes the 3 and the paragraph
        // is set to 0. Leaving the list later gives the paragraph 3 again, and the outdent makes
        // it 2.
        paraIndent();
        // The list carries the indent; taking the paragraph out of the list
        // gives it back, and the outdent then restores the old one.
        QTextCursor items = textCursor();
        QTextBlockFormat block = items.blockFormat();
        QTextListFormat format;
        format.setStyle(QTextListFormat::ListDisc);
        format.setIndent(block.indent());
        // Without this the paragraph's indent would add to that of the list.
        block.setIndent(0);
        items.setBlockFormat(block);
        items.createList(format);
    }
    cursor.endEditBlock();
}

void SheetEdit::paraBulletListUpdate(Command& command)
{
    command.setEnabled(!isReadOnly());
    command.setChecked(textCursor().currentList() != nullptr);
}

void SheetEdit::tableStyle()
{
    QTextTable* table = textCursor().currentTable();
    if (isReadOnly() || !table)
        return;
    TableStyleDlg dialog(table->format(), this);
    // Formats applied from the open dialog take the same path as the accepted one.
    connect(&dialog, &TableStyleDlg::applyFormat, this, &SheetEdit::applyTableFormat);
    if (dialog.exec() == QDialog::Accepted)
        applyTableFormat(dialog.format());
}

void SheetEdit::tableStyleUpdate(Command& command)
{
    command.setEnabled(!isReadOnly() && textCursor().currentTable());
}

void SheetEdit::pageStyle()
{
    PageStyleDlg dialog(mDocument->pageStyle(), this);
    connect(&dialog, &PageStyleDlg::applyStyle, this, &SheetEdit::setPageStyle);
    if (dialog.exec() == QDialog::Accepted)
        setPageStyle(dialog.style());
}

void SheetEdit::pageStyleUpdate(Command& command)
{
    command.setEnabled(true);
}

void SheetEdit::clearContents()
{
    // The text goes first, so that no placeholder still refers to an object when the objects are
    // removed. setHtml also resets the undo history, so clearing cannot be undone.
    setHtml(QStringLiteral("<html><body></body></html>"));
    mDocument->removeInlineObjects();
}

void SheetEdit::insertInput(QString const& text)
{
    if (!notebook() || isReadOnly())
        return;
    // An input is one paragraph: its line breaks are line separators.
    QString input = text;
    // The pair must be replaced before the single newline, or its carriage return would stay in
    // the text. "a\r\nb" becomes three characters.
    input.replace(QLatin1String("\r\n"), QString(QChar(0x2028)));
    input.replace(QLatin1Char('\n'), QChar(0x2028));
    // This cursor only opens and closes the undo step; the text goes in through the one below.
    QTextCursor block = textCursor();
    block.beginEditBlock();
    insertCalculation();
    // Fetched after insertCalculation, so that the text goes where that call left the cursor.
    QTextCursor cursor = textCursor();
    cursor.insertText(input);
    block.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool SheetEdit::canInsertInput() const
{
    // The same conditions under which insertInput does not return early.
    return notebook() && !isReadOnly();
}
