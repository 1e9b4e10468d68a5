// Edits and seeded edit sequences: after every edit the layout kept up to
// date step by step equals a layout of the whole document made afresh.
#include "layout_test.h"

#include <QRandomGenerator>
#include <QTextFrame>
#include <QTextList>
#include <QTextStream>
#include <QTextTable>

#include <algorithm>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Every place and size the layout gives, as text for a readable difference.
QString geometry(SheetDocument& sheet)
{
    QAbstractTextDocumentLayout* layout = sheet.documentLayout();
    QString out;
    // The stream writes numbers with its default of six significant digits, so two layouts compare
    // equal when they agree to that precision.
    QTextStream s(&out);
    auto rect = [&](QRectF const& r) { s << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height(); };
    s << "size " << layout->documentSize().width() << 'x' << layout->documentSize().height() << '\n';
    // Walking by block covers the text inside frames and table cells too, in document order.
    for (QTextBlock b = sheet.begin(); b.isValid(); b = b.next()) {
        s << "block " << b.blockNumber() << " @" << b.position() << ' ';
        rect(layout->blockBoundingRect(b));
        QTextLayout* tl = b.layout();
        for (int i = 0; i < tl->lineCount(); ++i) {
            QTextLine const line = tl->lineAt(i);
            s << " | " << line.textStart() << '+' << line.textLength() << ' ';
            rect(QRectF(line.position(), QSizeF(line.width(), line.height())));
        }
        s << '\n';
    }
    // A std::function lets the lambda call itself. It writes a frame before its children, and
    // tables are included because a QTextTable is a QTextFrame.
    std::function<void(QTextFrame*)> frames = [&](QTextFrame* frame) {
        s << "frame " << frame->firstPosition() << ' ';
        rect(layoutOf(sheet)->frameBoundingRect(frame));
        s << '\n';
        for (QTextFrame* child : frame->childFrames())
            frames(child);
    };
    frames(sheet.rootFrame());
    return out;
}

// Joins 1 to 11 pieces, as the upper bound is exclusive. The line separator 0x2028 starts a new
// line without a new block, and the tab has a width that depends on where it stands.
QString randomText(QRandomGenerator& random)
{
    static QString const pieces[] = {QStringLiteral("word "), QStringLiteral("x"), QStringLiteral("longerword"),
                                     QStringLiteral(" "), QString(QChar(0x2028)), QStringLiteral("\t")};
    QString text;
    for (int n = random.bounded(1, 12); n > 0; --n)
        text += pieces[random.bounded(6)];
    return text;
}

// A property that is not drawn stays unset, which matters when the format is merged: text then
// keeps its old size or weight. Sizes run from 6 to 25 points.
QTextCharFormat randomChars(QRandomGenerator& random)
{
    QTextCharFormat format;
    if (random.bounded(3) == 0)
        format.setFontPointSize(6 + random.bounded(20));
    if (random.bounded(3) == 0)
        format.setFontWeight(QFont::Bold);
    return format;
}

// Margins, indents and alignment are each left unset in part of the draws, so default and explicit
// values meet in neighbouring blocks. About one block in six forbids line breaks and can become
// wider than the page.
QTextBlockFormat randomBlock(QRandomGenerator& random)
{
    QTextBlockFormat format;
    if (random.bounded(2))
        format.setTopMargin(random.bounded(15));
    if (random.bounded(2))
        format.setBottomMargin(random.bounded(15));
    if (random.bounded(3) == 0)
        format.setLeftMargin(random.bounded(60));
    if (random.bounded(3) == 0)
        format.setIndent(random.bounded(3));
    if (random.bounded(4) == 0)
        format.setAlignment(random.bounded(2) ? Qt::AlignRight : Qt::AlignHCenter);
    if (random.bounded(6) == 0)
        format.setNonBreakableLines(true);
    return format;
}

// About half the frames carry the calculation mark. One in four is given a width of 40 to 99
// percent, which makes its size depend on its parent's.
QTextFrameFormat randomFrame(QRandomGenerator& random)
{
    QTextFrameFormat format;
    format.setMargin(random.bounded(8));
    format.setPadding(random.bounded(8));
    format.setBorder(random.bounded(3));
    if (random.bounded(2))
        format.setProperty(Sheet::CalcMark, 1);
    if (random.bounded(4) == 0)
        format.setWidth(QTextLength(QTextLength::PercentageLength, 40 + random.bounded(60)));
    return format;
}

// One random edit; its description goes to log.
void edit(SheetDocument& sheet, QRandomGenerator& random, QString& log)
{
    // The character count includes the final block separator, so end is the last valid cursor
    // position, and the draw below yields 0 to end inclusive.
    int const end = sheet.characterCount() - 1;
    QTextCursor cursor(&sheet);
    cursor.setPosition(random.bounded(end + 1));
    QTextStream s(&log);
    // Three of the 17 values insert text, so that edit is the most frequent and gives the others
    // something to work on.
    int const what = random.bounded(17);
    // The kind and position are logged before the edit is made, so the record of a failing step
    // starts with where it began.
    s << what << '@' << cursor.position() << ' ';
    switch (what) {
    case 0:
    case 1:
    case 2:
        cursor.insertText(randomText(random), randomChars(random));
        break;
    case 3: {
        // The selection reaches at most 29 characters on and stops at the end: from 50 with end at
        // 60, a draw of 29 gives 60. A draw of 0 selects nothing.
        int const to = qMin(end, cursor.position() + random.bounded(30));
        s << "to " << to << ' ';
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
    }
    case 4:
        cursor.insertBlock(randomBlock(random), randomChars(random));
        cursor.insertText(randomText(random));
        break;
    case 5:
        // This replaces the whole block format, so properties missing from the new one return to
        // their defaults; the character edit in case 6 merges instead.
        cursor.setBlockFormat(randomBlock(random));
        break;
    case 6: {
        int const to = qMin(end, cursor.position() + random.bounded(30));
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(randomChars(random));
        break;
    }
    case 7: {
        // The cursor may already stand in a frame or a table cell, so frames come to be nested as
        // the edits go on.
        QTextFrame* frame = cursor.insertFrame(randomFrame(random));
        QTextCursor inside = frame->firstCursorPosition();
        inside.insertText(randomText(random));
        if (random.bounded(2)) {
            inside.insertBlock();
            inside.insertText(randomText(random));
        }
        break;
    }
    case 8: {
        QTextTableFormat format;
        format.setCellPadding(random.bounded(5));
        format.setCellSpacing(random.bounded(5));
        format.setBorder(random.bounded(3));
        if (random.bounded(3) == 0)
            format.setAlignment(random.bounded(2) ? Qt::AlignRight : Qt::AlignHCenter);
        QTextTable* table = cursor.insertTable(1 + random.bounded(3), 1 + random.bounded(3), format);
        // Up to three texts go into cells drawn at random, possibly the same one twice, so many
        // cells stay empty.
        for (int n = random.bounded(4); n > 0; --n)
            table->cellAt(random.bounded(table->rows()), random.bounded(table->columns()))
                .lastCursorPosition()
                .insertText(randomText(random));
        break;
    }
    case 9: {
        QTextCharFormat format;
        format.setObjectType(random.bounded(2) ? Sheet::ImageObject : Sheet::MathObject);
        format.setProperty(Sheet::ObjectId, 1);
        // The character takes its size from these properties when it is an image: 1 to 299 wide
        // and 1 to 79 high, which can be far taller than the text around it.
        format.setProperty(QTextFormat::ImageWidth, double(random.bounded(1, 300)));
        format.setProperty(QTextFormat::ImageHeight, double(random.bounded(1, 80)));
        cursor.insertText(QString(QChar(Sheet::kObjectChar)), format);
        break;
    }
    case 10: {
        QTextListFormat format;
        format.setStyle(random.bounded(2) ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
        format.setIndent(1 + random.bounded(2));
        cursor.createList(format);
        break;
    }
    case 11: {
        QTextTable* table = cursor.currentTable();
        // Outside a table the step changes nothing, yet the callers still run their checks after
        // it.
        if (!table)
            break;
        int const kind = random.bounded(6);
        s << "table " << kind << ' ';
        // An index equal to the number of rows or columns appends at the end, hence the + 1 in the
        // draw. Removal asks for more than one row or column, because taking out the last would
        // remove the table itself.
        if (kind == 0)
            table->insertRows(random.bounded(table->rows() + 1), 1);
        else if (kind == 1)
            table->insertColumns(random.bounded(table->columns() + 1), 1);
        else if (kind == 2 && table->rows() > 1)
            table->removeRows(random.bounded(table->rows()), 1);
        else if (kind == 3 && table->columns() > 1)
            table->removeColumns(random.bounded(table->columns()), 1);
        else if (kind == 4)
            table->mergeCells(random.bounded(table->rows()), random.bounded(table->columns()), 2, 2);
        else if (kind == 5) {
            // The cell can be looked up from the cursor because currentTable() has just found this
            // table around it. Splitting to 1 by 1 undoes a merge made by kind 4.
            QTextTableCell const cell = table->cellAt(cursor);
            table->splitCell(cell.row(), cell.column(), 1, 1);
        }
        break;
    }
    case 12:
        // Undo and redo change the text through the document's history, not at the cursor, so the
        // logged position says nothing about where the change falls.
        sheet.undo();
        break;
    case 13:
        sheet.redo();
        break;
    case 14: {
        QTextFrame* frame = cursor.currentFrame();
        // Only frames below the root that are not tables get a new format; a table carries a
        // QTextTableFormat, which a plain frame format would replace.
        if (frame == sheet.rootFrame() || qobject_cast<QTextTable*>(frame))
            break;
        QTextFrameFormat format = randomFrame(random);
        frame->setFrameFormat(format);
        break;
    }
    case 15:
        // Widths run from 200 to 699. A new width affects every line that wraps and every
        // percentage frame, not just the text near the cursor.
        sheet.setPageSize(QSizeF(200 + random.bounded(500), 1000));
        break;
    case 16: {
        QTextBlock const block = cursor.block();
        if (QTextList* list = block.textList()) {
            if (random.bounded(2)) {
                // Changing a copy of the list's format and setting it back moves all its items at
                // once and keeps their style, while the other branch takes a single block out of
                // the list.
                QTextListFormat format = list->format();
                format.setIndent(1 + random.bounded(3));
                list->setFormat(format);
            } else {
                list->remove(block);
            }
        }
        break;
    }
    }
    s << '\n';
}

} // namespace

// Removing the first row of a table whose first cell is empty removes only
// the table's start character, just before the table's first position.
TEST(SheetLayoutEdits, RemovingAnEmptyFirstRowShrinksTheTable)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    QTextTable* table = cursor.insertTable(3, 1);
    // Row 0 is left empty on purpose, and text goes only into the two rows that stay.
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("one"));
    table->cellAt(2, 0).firstCursorPosition().insertText(QStringLiteral("two"));
    double const before = layoutOf(*sheet)->frameBoundingRect(table).height();
    table->removeRows(0, 1);
    // The geometry must be taken before the contents are marked dirty, since that lays everything
    // out again and would hide an error in the updated layout.
    QString const kept = geometry(*sheet);
    EXPECT_LT(layoutOf(*sheet)->frameBoundingRect(table).height(), before);
    sheet->markContentsDirty(0, sheet->characterCount());
    EXPECT_EQ(kept.toStdString(), geometry(*sheet).toStdString());
}

// Typing after a frame wider than the page keeps the sheet as wide as the
// frame.
TEST(SheetLayoutEdits, AnUnchangedWideFrameKeepsTheSheetWide)
{
    auto sheet = makeSheet(10, 300);
    QTextCursor cursor(sheet.get());
    QTextFrame* frame = cursor.insertFrame(frameOfWidth(QTextLength::FixedLength, 500));
    cursor.insertText(QStringLiteral("inside"));
    cursor = sheet->rootFrame()->lastCursorPosition();
    // The frame's fixed 500 exceeds the page's 300, so the document width has to come from the
    // frame.
    ASSERT_EQ(layoutOf(*sheet)->documentSize().width(), 500);
    cursor.insertText(QStringLiteral("after"));
    // The text was typed outside the frame, so the frame is clean and its width of 500 must count
    // without being measured again.
    EXPECT_FALSE(SheetDocumentLayout::data(frame)->sizeDirty);
    EXPECT_EQ(layoutOf(*sheet)->documentSize().width(), 500);
}

// A line that cannot break keeps the sheet as wide as the line while the
// text elsewhere changes.
TEST(SheetLayoutEdits, AnUnchangedLongLineKeepsTheSheetWide)
{
    auto sheet = makeSheet(10, 300);
    QTextCursor cursor(sheet.get());
    QTextBlockFormat nowrap;
    nowrap.setNonBreakableLines(true);
    cursor.setBlockFormat(nowrap);
    cursor.insertText(QString(80, QLatin1Char('w')));
    // The default format lets the second paragraph wrap normally, so only the unbreakable first
    // one can make the sheet wider than 300.
    cursor.insertBlock(QTextBlockFormat());
    double const wide = layoutOf(*sheet)->documentSize().width();
    ASSERT_GT(wide, 300);
    cursor.insertText(QStringLiteral("after"));
    EXPECT_EQ(layoutOf(*sheet)->documentSize().width(), wide);
}

// Runs 30 sheets through 40 edits each. The full pass after every step also serves as the starting
// point of the next edit, so a mismatch comes from the latest edit and not from errors carried
// along.
TEST(SheetLayoutEdits, EveryEditLeavesTheLayoutOfAFreshPass)
{
    quint32 const seed = 20261216;
    QRandomGenerator random(seed);
    for (int round = 0; round < 30; ++round) {
        auto sheet = makeSheet(10, 300 + random.bounded(400));
        // The handler is registered before the first edit because case 9 may insert a formula at
        // any step.
        auto* math = new FixedMathHandler(layoutOf(*sheet), 25, 11, 4);
        sheet->documentLayout()->registerHandler(Sheet::MathObject, math);
        QString log;
        for (int step = 0; step < 40; ++step) {
            edit(*sheet, random, log);
            QString const kept = geometry(*sheet);
            sheet->markContentsDirty(0, sheet->characterCount());
            QString const fresh = geometry(*sheet);
            ASSERT_EQ(kept.toStdString(), fresh.toStdString())
                << "seed " << seed << " round " << round << " step " << step << "\nedits:\n"
                << log.toStdString();
            // A click on the first character of a line finds its block.
            for (QTextBlock b = sheet->begin(); b.isValid(); b = b.next()) {
                QTextLayout* tl = b.layout();
                // The length includes the separator, so blocks with fewer than two characters are
                // skipped, as are those without lines.
                if (tl->lineCount() == 0 || b.length() < 3)
                    continue;
                QRectF const r = sheet->documentLayout()->blockBoundingRect(b);
                QTextLine const line = tl->lineAt(0);
                // The block's rectangle is in document coordinates and the layout's in its own, so
                // the difference of their corners maps one to the other. With corners (50, 120)
                // and (10, 0) the offset is (40, 120); the point then lies just inside the first
                // line's text.
                QPointF const p = r.topLeft() - tl->boundingRect().topLeft() +
                                  QPointF(line.naturalTextRect().left() + 1, line.y() + line.height() / 2);
                int const hit = sheet->documentLayout()->hitTest(p, Qt::FuzzyHit);
                EXPECT_TRUE(hit >= b.position() && hit < b.position() + b.length())
                    << "seed " << seed << " round " << round << " step " << step << " block " << b.blockNumber()
                    << " hit " << hit;
            }
        }
    }
}

// After every edit only the area the layout asks to repaint differs from
// the sheet before it: a pixel that changed outside it would stay stale on
// screen.
TEST(SheetLayoutEdits, EveryChangedPixelLiesInTheRepaintedArea)
{
    quint32 const seed = 20260311;
    QRandomGenerator random(seed);
    for (int round = 0; round < 20; ++round) {
        auto sheet = makeSheet(10, 300 + random.bounded(400));
        auto* math = new FixedMathHandler(layoutOf(*sheet), 25, 11, 4);
        sheet->documentLayout()->registerHandler(Sheet::MathObject, math);
        QList<QRectF> repainted;
        // Collects each rectangle the layout asks to repaint, for comparison with the pixels that
        // really changed.
        QObject::connect(sheet->documentLayout(), &QAbstractTextDocumentLayout::update,
                         [&](QRectF const& r) { repainted << r; });
        QString log;
        for (int step = 0; step < 30; ++step) {
            // At 1500 the image is more than twice as wide as the widest page, 699, so changes in
            // content that sticks out of the page are seen too.
            auto whole = [&](double height) { return paint(*sheet, {}, QSize(1500, int(height) + 20)); };
            double const before = sheet->documentLayout()->documentSize().height();
            // Both images use the height from before the edit, so they have the same size even if
            // the sheet grows. The extra 2000 leaves room for that growth: a height of 500 gives
            // 2520 rows.
            QImage const old = whole(qMax(before, 1.0) + 2000);
            // Clearing just before the edit drops requests from earlier steps and from the
            // painting above, which could otherwise cover for an area this edit failed to
            // announce.
            repainted.clear();
            edit(*sheet, random, log);
            QImage const now = whole(qMax(before, 1.0) + 2000);
            ASSERT_EQ(old.size(), now.size());
            int stale = 0;
            QPoint first;
            for (int y = 0; y < now.height(); ++y) {
                // Equal rows are skipped in one comparison, which spares the slow pixel loop for
                // most of a large image.
                if (std::memcmp(old.constScanLine(y), now.constScanLine(y), size_t(now.bytesPerLine())) == 0)
                    continue;
                for (int x = 0; x < now.width(); ++x) {
                    if (old.pixel(x, y) == now.pixel(x, y))
                        continue;
                    // The pixel's centre decides: with a right edge at 100, pixel 99 is tested at
                    // 99.5 and lies inside, while pixel 100 at 100.5 lies outside.
                    QPointF const p(x + 0.5, y + 0.5);
                    if (std::none_of(repainted.begin(), repainted.end(), [&](QRectF const& r) { return r.contains(p); })) {
                        if (stale++ == 0)
                            first = QPoint(x, y);
                    }
                }
            }
            ASSERT_EQ(stale, 0) << "first at " << first.x() << "," << first.y() << "; seed " << seed << " round "
                                << round << " step " << step << "\nedits:\n"
                                << log.toStdString();
        }
    }
}
