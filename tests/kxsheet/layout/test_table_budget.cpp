// The budget of table cells of a sheet in the notebook: a notebook file
// whose sheet holds more is refused with a message that names the file and
// the cause, and the notebook stays empty and usable; one within it opens;
// the editor makes no table, row or column beyond it.
#include "../boxanswer.h"
#include "../memory_limit.h"
#include "notebook/notebook.h"
#include "notebook/sheetedit.h"
#include "sheet/sheetdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextTable>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray sheetOf(int tables, int side)
{
    QByteArray const n = QByteArray::number(side);
    return "<?xml version=\"1.0\"?>\n<sheet><body><p><s>x</s></p>" +
           QByteArray("<table rows=\"" + n + "\" cols=\"" + n + "\"></table>").repeated(tables) +
           "<p><s>y</s></p></body></sheet>\n";
}

int tables(Notebook* notebook)
{
    return notebook->edit()->document()->findChildren<QTextTable*>().size();
}

} // namespace

TEST(SheetTableBudget, ASheetBeyondTheBudgetIsRefusedWithAMessage)
{
    QTemporaryDir dir;
    QString const beyond = dir.filePath(QStringLiteral("twenty tables.kq"));
    QString const within = dir.filePath(QStringLiteral("two tables.kq"));
    ASSERT_TRUE(writeSheetNotebook(beyond, sheetOf(20, 256)));
    ASSERT_TRUE(writeSheetNotebook(within, sheetOf(2, 64)));

    std::unique_ptr<QWidget> window(new QWidget);
    window->resize(800, 600);
    Notebook* notebook = Notebook::create(window.get());
    notebook->edit()->setGeometry(0, 0, 800, 600);
    window->show();
    ASSERT_TRUE(notebook->newDocument());
    {
        BoxAnswer answer;
        EXPECT_FALSE(notebook->openDocument(beyond));
        ASSERT_EQ(answer.texts.size(), 1);
        EXPECT_EQ(answer.texts[0].toStdString(),
                  QStringLiteral("Can not open '%1': The sheet's tables hold 196608 cells or more; the tables of "
                                 "a sheet may hold at most 131072 cells in all.")
                      .arg(beyond)
                      .toStdString());
        EXPECT_EQ(tables(notebook), 0);
        EXPECT_TRUE(notebook->edit()->document()->toPlainText().isEmpty());
        EXPECT_FALSE(notebook->isModified());
    }
    // The notebook goes on: the next file opens and shows.
    EXPECT_TRUE(notebook->openDocument(within));
    EXPECT_EQ(tables(notebook), 2);
    EXPECT_TRUE(notebook->edit()->document()->toPlainText().contains(QLatin1Char('y')));
    EXPECT_GT(notebook->edit()->document()->documentLayout()->documentSize().height(), 0);
    window->repaint();
}

// Tables made in the editor stay within what a sheet may hold, so that a
// saved sheet opens again.
TEST(SheetTableBudget, TheEditorMakesNoTableRowOrColumnBeyondTheBudget)
{
    QTemporaryDir dir;
    QString const full = dir.filePath(QStringLiteral("full.kq"));
    // 8 tables of 128 x 128 cells: the budget.
    ASSERT_TRUE(writeSheetNotebook(full, sheetOf(8, 128)));
    std::unique_ptr<QWidget> window(new QWidget);
    Notebook* notebook = Notebook::create(window.get());
    ASSERT_TRUE(notebook->newDocument());
    ASSERT_TRUE(notebook->openDocument(full));
    SheetEdit* edit = notebook->edit();
    ASSERT_EQ(Sheet::tableCellCount(edit->document()), Sheet::kMaxSheetTableCells);

    BoxAnswer answer;
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    edit->insertTable(1, 1);
    QTextTable* first = edit->document()->findChildren<QTextTable*>().value(0);
    ASSERT_NE(first, nullptr);
    edit->setTextCursor(first->cellAt(3, 3).firstCursorPosition());
    edit->insertTableRow();
    edit->insertTableColumn();
    EXPECT_EQ(tables(notebook), 8);
    EXPECT_EQ(first->rows(), 128);
    EXPECT_EQ(first->columns(), 128);
    ASSERT_EQ(answer.texts.size(), 3);
    for (QString const& text : answer.texts)
        EXPECT_EQ(text.toStdString(), "The tables of a sheet may hold at most 131072 cells in all.");

    // Below the budget the same edits are made.
    first->removeRows(0, 1);
    edit->setTextCursor(first->cellAt(3, 3).firstCursorPosition());
    edit->insertTableRow();
    EXPECT_EQ(first->rows(), 128);
    EXPECT_EQ(answer.texts.size(), 3);
    notebook->setModified(false);
}
