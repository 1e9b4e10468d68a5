// Table layout: column minimums and maximums, shared widths, row spans.
#include "layout_test.h"

#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>

namespace {

QTextTableFormat plainTable()
{
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setMargin(0);
    format.setPadding(0);
    return format;
}

// An object of fixed size: a cell whose minimum and maximum width is w.
void putBox(QTextTable* table, int row, int column, double w, double h = 10)
{
    QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
    insertObjectChar(cursor, Sheet::ImageObject, 0, w, h);
}

SheetTableData* tableData(QTextTable* table)
{
    return static_cast<SheetTableData*>(SheetDocumentLayout::data(table));
}

} // namespace

TEST(SheetTableLayout, ASpanSpreadsItsNeedOverItsColumns)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    QTextTable* table = cursor.insertTable(2, 2, plainTable());
    table->mergeCells(0, 0, 1, 2);
    putBox(table, 0, 0, 100);
    putBox(table, 1, 0, 10);
    putBox(table, 1, 1, 10);
    SheetTableData* td = tableData(table);
    EXPECT_EQ(td->minWidths, (QVector<double>{50, 50}));
}

TEST(SheetTableLayout, AFixedTableSharesTheRestEqually)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    QTextTableFormat format = plainTable();
    format.setWidth(QTextLength(QTextLength::FixedLength, 400));
    QTextTable* table = cursor.insertTable(1, 2, format);
    putBox(table, 0, 0, 50);
    putBox(table, 0, 1, 70);
    SheetTableData* td = tableData(table);
    EXPECT_EQ(td->minWidths, (QVector<double>{50, 70}));
    EXPECT_EQ(td->widths, (QVector<double>{50 + 140, 70 + 140}));
    EXPECT_EQ(td->columnPositions, (QVector<double>{0, 190}));
}

TEST(SheetTableLayout, AVariableTableWithUnlimitedMaximaStaysAtItsMinimums)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    QTextTableFormat format = plainTable();
    format.setCellPadding(3);
    QTextTable* table = cursor.insertTable(1, 3, format); // empty cells
    SheetTableData* td = tableData(table);
    EXPECT_EQ(td->maxWidths.value(0), 2147483647);
    EXPECT_EQ(td->widths, (QVector<double>{6, 6, 6}));
    EXPECT_LT(td->size.width(), 100);
    QTextBlock const empty = table->cellAt(0, 0).firstCursorPosition().block();
    EXPECT_EQ(td->heights.value(0), SheetDocumentLayout::blockHeight(empty.layout()) + 6);
}

TEST(SheetTableLayout, HitTestsFindTheCellUnderThePoint)
{
    auto sheet = makeSheet(12);
    QTextCursor cursor(sheet.get());
    QTextTableFormat format = plainTable();
    format.setCellPadding(2);
    format.setBorder(1);
    QTextTable* table = cursor.insertTable(2, 2, format);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(QStringLiteral("cell%1%2").arg(r).arg(c));
    auto* td = static_cast<SheetTableData*>(SheetDocumentLayout::data(table));
    QPointF const origin = sheet->documentLayout()->frameBoundingRect(table).topLeft();
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            QTextTableCell const cell = table->cellAt(r, c);
            QRectF const rect = td->cellRect(r, 1, c, 1).translated(origin);
            int const hit = sheet->documentLayout()->hitTest(QPointF(rect.left() + 3, rect.center().y()), Qt::FuzzyHit);
            EXPECT_GE(hit, cell.firstPosition()) << r << "," << c;
            EXPECT_LE(hit, cell.lastPosition()) << r << "," << c;
        }
    }
}

TEST(SheetTableLayout, ACellSpanningTwoRowsRaisesOnlyTheSecond)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    QTextTable* table = cursor.insertTable(2, 2, plainTable());
    table->mergeCells(0, 0, 2, 1);
    putBox(table, 0, 0, 20, 100);
    putBox(table, 0, 1, 20, 10);
    putBox(table, 1, 1, 20, 10);
    SheetTableData* td = tableData(table);
    double const small = td->heights.value(0);
    EXPECT_LT(small, 30);
    EXPECT_GT(td->heights.value(1), small);
    EXPECT_GE(td->heights.value(0) + td->heights.value(1), 100);
    QRectF const spanned = td->cellRect(0, 2, 0, 1);
    EXPECT_EQ(spanned.height(), td->heights[0] + td->heights[1]);
}

// Tables nested in a cell of each other, as pasting makes them, are laid
// out in work that grows with their cells, not with the square of the
// depth: each cell is broken into lines once for its widths and once in its
// column, and the nested tables are placed and sized as before.
TEST(SheetTableLayout, NestedTablesAreLaidOutOncePerLevel)
{
    for (int depth : {4, 16, 48}) {
        auto sheet = makeSheet();
        QTextCursor cursor(sheet.get());
        cursor.beginEditBlock();
        QList<QTextTable*> tables;
        QTextCursor at = cursor;
        for (int level = 0; level < depth; ++level) {
            QTextTable* table = at.insertTable(4, 4, plainTable());
            for (int r = 0; r < 4; ++r)
                for (int c = 1; c < 4; ++c)
                    table->cellAt(r, c).firstCursorPosition().insertText(QStringLiteral("cell"));
            tables << table;
            at = table->cellAt(0, 0).firstCursorPosition();
        }
        quint64 const before = layoutOf(*sheet)->blocksBroken();
        cursor.endEditBlock();
        quint64 const broken = layoutOf(*sheet)->blocksBroken() - before;
        EXPECT_LE(broken, 2u * unsigned(sheet->blockCount())) << depth;

        // Each table stands in the first cell of the one around it, as
        // wide as the cells of its own.
        for (int level = 1; level < depth; ++level) {
            QRectF const outer = sheet->documentLayout()->frameBoundingRect(tables[level - 1]);
            QRectF const inner = sheet->documentLayout()->frameBoundingRect(tables[level]);
            EXPECT_TRUE(outer.contains(inner)) << depth << " " << level;
            EXPECT_GT(inner.width(), 0);
        }
        QRectF const innermost = sheet->documentLayout()->frameBoundingRect(tables.last());
        QRectF const cell = sheet->documentLayout()->blockBoundingRect(
            tables.last()->cellAt(0, 1).firstCursorPosition().block());
        EXPECT_TRUE(innermost.contains(cell)) << depth;
    }
}

namespace {

// Where every block and frame of the sheet stands, laid out as it is and
// laid out afresh.
QList<QRectF> places(SheetDocument& sheet)
{
    QList<QRectF> out;
    for (QTextBlock b = sheet.begin(); b.isValid(); b = b.next())
        out << sheet.documentLayout()->blockBoundingRect(b);
    std::function<void(QTextFrame*)> frames = [&](QTextFrame* frame) {
        out << layoutOf(sheet)->frameBoundingRect(frame);
        for (QTextFrame* child : frame->childFrames())
            frames(child);
    };
    frames(sheet.rootFrame());
    return out;
}

} // namespace

// A view that gets a scroll bar, or is resized, sets a new page width: a
// table whose columns keep their widths keeps its cells as they were laid
// out; one whose columns change is laid out anew. Either way the sheet
// stands as a layout made afresh places it.
TEST(SheetTableLayout, ANewPageWidthKeepsTheCellsOfColumnsThatKeepTheirWidths)
{
    auto sheet = makeSheet(10, 600);
    QTextCursor cursor(sheet.get());
    QTextTable* narrow = cursor.insertTable(30, 10, plainTable());
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 10; ++c)
            narrow->cellAt(r, c).firstCursorPosition().insertText(QStringLiteral("x"));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("after"));
    quint64 const before = layoutOf(*sheet)->blocksBroken();
    sheet->setPageSize(QSizeF(500, 1000));
    EXPECT_LE(layoutOf(*sheet)->blocksBroken() - before, 3u);
    QList<QRectF> const kept = places(*sheet);
    sheet->markContentsDirty(0, sheet->characterCount());
    EXPECT_EQ(kept, places(*sheet));

    // Columns of long text take what the page gives them.
    QTextTable* wide = cursor.insertTable(2, 3, plainTable());
    for (int c = 0; c < 3; ++c)
        wide->cellAt(0, c).firstCursorPosition().insertText(QStringLiteral("word ").repeated(40));
    QRectF const was = layoutOf(*sheet)->frameBoundingRect(wide);
    sheet->setPageSize(QSizeF(300, 1000));
    QRectF const now = layoutOf(*sheet)->frameBoundingRect(wide);
    EXPECT_LT(now.width(), was.width());
    EXPECT_GT(now.height(), was.height());
    QList<QRectF> const narrowed = places(*sheet);
    sheet->markContentsDirty(0, sheet->characterCount());
    EXPECT_EQ(narrowed, places(*sheet));
}

// A frame in a frame in a table cell is laid out in the width of its cell,
// not in the unlimited width in which the cell is first measured.
TEST(SheetTableLayout, AFrameInAFrameInACellTakesTheWidthOfTheCell)
{
    auto sheet = makeSheet(10, 600);
    QTextCursor cursor(sheet.get());
    QTextTable* table = cursor.insertTable(1, 2, plainTable());
    table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("beside"));
    QTextCursor in = table->cellAt(0, 0).firstCursorPosition();
    QTextFrame* outer = in.insertFrame(QTextFrameFormat());
    in.insertText(QStringLiteral("outer"));
    QTextFrame* inner = in.insertFrame(QTextFrameFormat());
    in.insertText(QStringLiteral("inner ").repeated(30));
    QRectF const cell = layoutOf(*sheet)->frameBoundingRect(table);
    for (QTextFrame* frame : {outer, inner}) {
        QRectF const r = layoutOf(*sheet)->frameBoundingRect(frame);
        EXPECT_GT(r.width(), 0);
        EXPECT_LE(r.right(), cell.right()) << r.width();
    }
}
