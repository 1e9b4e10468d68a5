// Painting a part of a sheet paints there what painting the whole sheet
// paints, also for seeded random sheets and areas.
#include "layout_test.h"

#include <QRandomGenerator>
#include <QTextFrame>
#include <QTextList>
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

// Something is painted in area, and painting only area paints there what
// the whole paint does.
void expectAreaPaintedAsWhole(QTextDocument& document, QRect const& area)
{
    QImage const whole = paint(document);
    QImage white(whole.size(), whole.format());
    white.fill(Qt::white);
    ASSERT_GT(differences(whole, white, area), 0);
    EXPECT_EQ(differences(whole, paintClipped(document, area), area), 0);
}

// Painting each of areas random clips, of sides up to maxSide, paints there
// what the whole paint does; a failure names the seed, round and clip.
void expectRandomAreasPaintedAsWhole(QTextDocument& document, QRandomGenerator& random, int areas, int maxSide,
                                     quint32 seed, int round)
{
    QImage const whole = paint(document);
    for (int n = 0; n < areas; ++n) {
        QRect const clip(random.bounded(650), random.bounded(380), random.bounded(1, maxSide),
                         random.bounded(1, maxSide));
        QRect const inside = clip & whole.rect();
        EXPECT_EQ(differences(whole, paintClipped(document, clip), inside), 0)
            << "seed " << seed << " round " << round << " clip " << clip.x() << "," << clip.y() << " " << clip.width()
            << "x" << clip.height();
    }
}

// A random sheet of paragraphs, lists, frames and tables of random widths.
void fillRandomly(SheetDocument& sheet, QRandomGenerator& random)
{
    QTextCursor cursor(&sheet);
    auto text = [&] {
        QString t;
        for (int n = random.bounded(1, 30); n > 0; --n)
            t += random.bounded(4) ? QStringLiteral("wx") : QStringLiteral(" ");
        return t;
    };
    for (int i = random.bounded(3, 15); i > 0; --i) {
        switch (random.bounded(5)) {
        case 0: {
            QTextFrameFormat format;
            format.setWidth(QTextLength(QTextLength::FixedLength, 50 + random.bounded(500)));
            format.setBorder(random.bounded(3));
            format.setPadding(random.bounded(5));
            if (random.bounded(2))
                format.setProperty(Sheet::CalcMark, 1);
            QTextFrame* frame = cursor.insertFrame(format);
            cursor.insertText(text());
            cursor = frame->lastCursorPosition();
            cursor.movePosition(QTextCursor::NextCharacter);
            break;
        }
        case 1: {
            QTextTableFormat format;
            format.setBorder(random.bounded(3));
            QTextTable* table = cursor.insertTable(random.bounded(1, 3), random.bounded(1, 3), format);
            table->cellAt(0, 0).firstCursorPosition().insertText(text());
            cursor = table->lastCursorPosition();
            cursor.movePosition(QTextCursor::NextCharacter);
            break;
        }
        default: {
            QTextBlockFormat format;
            format.setLeftMargin(random.bounded(3) * 30);
            if (random.bounded(3) == 0)
                format.setAlignment(random.bounded(2) ? Qt::AlignRight : Qt::AlignHCenter);
            cursor.insertBlock(format);
            if (random.bounded(4) == 0) {
                QTextListFormat list;
                list.setStyle(random.bounded(2) ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
                cursor.createList(list);
            }
            cursor.insertText(text());
        }
        }
    }
}

} // namespace

// A frame beside the repainted part does not end the walk: the text below
// it is painted.
TEST(SheetPaintingClips, ANarrowFrameBesideTheAreaDoesNotEndTheWalk)
{
    auto sheet = makeSheet(12, 600);
    QTextCursor cursor(sheet.get());
    cursor.insertText(QStringLiteral("first"));
    QTextFrameFormat narrow = frameOfWidth(QTextLength::FixedLength, 200);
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
    expectAreaPaintedAsWhole(*sheet, strip);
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

// A list marker stands left of its text: repainting only the indent where
// it stands paints the marker.
TEST(SheetPaintingClips, AListMarkerLeftOfTheAreaOfItsTextIsPainted)
{
    auto sheet = makeSheet(12, 600);
    QTextCursor cursor(sheet.get());
    insertNumberedItem(cursor);
    QRectF const text = sheet->documentLayout()->blockBoundingRect(sheet->begin());
    QRect const indent(0, 0, int(text.left()) - 1, int(text.bottom()));
    expectAreaPaintedAsWhole(*sheet, indent);
}

TEST(SheetPaintingClips, SeededSheetsPaintEveryAreaAsAWholePaint)
{
    quint32 const seed = 20261216;
    QRandomGenerator random(seed);
    for (int round = 0; round < 40; ++round) {
        auto sheet = makeSheet(12, 600);
        fillRandomly(*sheet, random);
        expectRandomAreasPaintedAsWhole(*sheet, random, 10, 200, seed, round);
    }
}

// A big table repaints only the rows and columns of the area: seeded
// tables with merged cells, backgrounds and borders paint every area as a
// whole paint, also where a merged cell reaches into it from above or from
// the left.
TEST(SheetPaintingClips, SeededTablesPaintEveryAreaAsAWholePaint)
{
    quint32 const seed = 20261217;
    QRandomGenerator random(seed);
    for (int round = 0; round < 12; ++round) {
        auto sheet = makeSheet(10, 680);
        QTextCursor cursor(sheet.get());
        cursor.insertText(QStringLiteral("above"));
        cursor.insertBlock();
        QTextTableFormat format;
        format.setBorder(random.bounded(4));
        format.setCellSpacing(random.bounded(3));
        format.setCellPadding(random.bounded(3));
        int const rows = random.bounded(10, 40);
        int const columns = random.bounded(4, 14);
        QTextTable* table = cursor.insertTable(rows, columns, format);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                cell.firstCursorPosition().insertText(QString(random.bounded(1, 5), QLatin1Char('x')));
                if (random.bounded(4) == 0) {
                    QTextCharFormat background;
                    background.setBackground(QColor::fromHsv(random.bounded(360), 120, 230));
                    cell.setFormat(background);
                }
            }
        for (int merges = random.bounded(1, 6); merges > 0; --merges)
            table->mergeCells(random.bounded(rows - 1), random.bounded(columns - 1), random.bounded(2, 5),
                              random.bounded(2, 4));
        expectRandomAreasPaintedAsWhole(*sheet, random, 12, 120, seed, round);
    }
}
