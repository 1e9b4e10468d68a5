// Painting a part of a sheet paints there what painting the whole sheet
// paints.
#include "layout_test.h"

#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

// The sheet painted whole, and painted with only clip, as a view repaints
// an uncovered part of itself.
QImage paintClipped(QTextDocument& document, QRectF const& clip)
{
    QImage image(700, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    document.documentLayout()->draw(&painter, context);
    return image;
}

// The pixels of the clip that differ between the two images.
int differences(QImage const& a, QImage const& b, QRect const& clip)
{
    int n = 0;
    for (int y = clip.top(); y <= clip.bottom(); ++y)
        for (int x = clip.left(); x <= clip.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

// A frame beside the repainted part does not end the walk: the text below
// it is painted.
TEST(SheetPaintingClips, ANarrowFrameBesideTheAreaDoesNotEndTheWalk)
{
    auto sheet = makeSheet(12, 600);
    QTextCursor cursor(sheet.get());
    cursor.insertText(QStringLiteral("first"));
    QTextFrameFormat narrow;
    narrow.setWidth(QTextLength(QTextLength::FixedLength, 200));
    narrow.setBorder(1);
    QTextFrame* frame = cursor.insertFrame(narrow);
    cursor.insertText(QStringLiteral("inside"));
    cursor = frame->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextCharacter);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    cursor.setBlockFormat(right);
    cursor.insertText(QStringLiteral("XXXX"));
    QRect const strip(400, 0, 200, int(sheet->documentLayout()->documentSize().height()));
    QImage const whole = paint(*sheet);
    QImage white(whole.size(), whole.format());
    white.fill(Qt::white);
    ASSERT_GT(differences(whole, white, strip), 0);
    EXPECT_EQ(differences(whole, paintClipped(*sheet, strip), strip), 0);
}

// A cell's border lies around the cell: repainting an area that begins at
// the cell's bottom border paints that border.
TEST(SheetPaintingClips, CellBordersOutsideTheirCellArePainted)
{
    auto sheet = makeSheet(12, 600);
    QTextCursor cursor(sheet.get());
    QTextTableFormat format;
    format.setBorder(2);
    QTextTable* table = cursor.insertTable(1, 1, format);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("cell"));
    auto* td = static_cast<SheetTableData*>(SheetDocumentLayout::data(table));
    QRectF const cell =
        td->cellRect(0, 1, 0, 1).translated(layoutOf(*sheet)->frameBoundingRect(table).topLeft());
    QRect const below(int(cell.left()), int(cell.bottom()), int(cell.width()), 10);
    QImage const whole = paint(*sheet);
    ASSERT_NE(whole.pixel(below.center().x(), below.top()), qRgb(255, 255, 255));
    EXPECT_EQ(differences(whole, paintClipped(*sheet, below), below), 0);
}
