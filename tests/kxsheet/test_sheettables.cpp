// The tables a sheet may hold: the reader takes sheets whose tables hold up
// to the sheet's budget of cells in all, nested ones counted, and refuses a
// sheet beyond it, saying so, with nothing of it left in the document.
#include "sheet_read.h"
#include "sheet_test.h"

#include "sheet/sheetdocument.h"
#include "sheetio/ioexception.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

QByteArray table(int rows, int columns, QByteArray const& inFirstCell = QByteArray())
{
    QByteArray t = "<table rows=\"" + QByteArray::number(rows) + "\" cols=\"" + QByteArray::number(columns) +
                   "\">";
    if (!inFirstCell.isEmpty())
        t += "<tr><td>" + inFirstCell + "</td></tr>";
    return t + "</table>\n";
}

QByteArray sheetOf(QByteArray const& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sheet><body><p><s>before</s></p>\n" + body +
           "<p><s>after</s></p></body></sheet>\n";
}

int tables(SheetDocument& sheet)
{
    return sheet.findChildren<QTextTable*>().size();
}

} // namespace

TEST(SheetTables, TheTablesOfASheetHoldAtMostItsBudgetOfCells)
{
    ASSERT_EQ(Sheet::kMaxSheetTableCells, 131072);
    struct Case {
        char const* name;
        QByteArray body;
        bool read;
        qint64 cells;  // counted when the sheet is refused
    } const cases[] = {
        {"8 tables of 128 x 128", table(128, 128).repeated(8), true, 0},
        {"2 levels of 256 x 256 nested", table(256, 256, table(256, 256)), true, 0},
        {"one cell beyond", table(128, 128).repeated(8) + table(1, 1), false, 131073},
        {"20 tables of 256 x 256", table(256, 256).repeated(20), false, 196608},
        {"3 levels nested", table(256, 256, table(256, 256, table(1, 2))), false, 131074},
    };
    for (Case const& c : cases) {
        SheetDocument sheet(nullptr, nullptr, nullptr);
        QString const refusal = readSheet(sheet, sheetOf(c.body), QSizeF(600, 800));
        if (c.read) {
            EXPECT_TRUE(refusal.isEmpty()) << c.name << ": " << refusal.toStdString();
            EXPECT_TRUE(sheet.toPlainText().contains(QStringLiteral("after"))) << c.name;
            EXPECT_EQ(Sheet::tableCellCount(&sheet), Sheet::kMaxSheetTableCells) << c.name;
            EXPECT_GT(sheet.documentLayout()->documentSize().height(), 0) << c.name;
        } else {
            // The message says what the sheet holds and what it may hold;
            // nothing of the sheet stays, and the page is kept.
            EXPECT_EQ(refusal.toStdString(), QStringLiteral("The sheet's tables hold %1 cells or more; the "
                                                            "tables of a sheet may hold at most 131072 cells "
                                                            "in all.")
                                                 .arg(c.cells)
                                                 .toStdString())
                << c.name;
            EXPECT_EQ(tables(sheet), 0) << c.name;
            EXPECT_TRUE(sheet.toPlainText().isEmpty()) << c.name;
            EXPECT_EQ(sheet.pageSize(), QSizeF(600, 800)) << c.name;
        }
    }
}
