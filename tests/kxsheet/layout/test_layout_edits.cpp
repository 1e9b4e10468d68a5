// Edits: after every edit the layout kept up to date step by step equals a
// layout of the whole document made afresh.
#include "layout_test.h"

#include <QTextFrame>
#include <QTextStream>
#include <QTextTable>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Every place and size the layout gives, as text for a readable difference.
QString geometry(SheetDocument& sheet)
{
    QAbstractTextDocumentLayout* layout = sheet.documentLayout();
    QString out;
    QTextStream s(&out);
    auto rect = [&](QRectF const& r) { s << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height(); };
    s << "size " << layout->documentSize().width() << 'x' << layout->documentSize().height() << '\n';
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

} // namespace

// Removing the first row of a table whose first cell is empty removes only
// the table's start character, just before the table's first position.
TEST(SheetLayoutEdits, RemovingAnEmptyFirstRowShrinksTheTable)
{
    auto sheet = makeSheet();
    QTextCursor cursor(sheet.get());
    QTextTable* table = cursor.insertTable(3, 1);
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("one"));
    table->cellAt(2, 0).firstCursorPosition().insertText(QStringLiteral("two"));
    double const before = layoutOf(*sheet)->frameBoundingRect(table).height();
    table->removeRows(0, 1);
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
    QTextFrameFormat wide;
    wide.setWidth(QTextLength(QTextLength::FixedLength, 500));
    QTextFrame* frame = cursor.insertFrame(wide);
    cursor.insertText(QStringLiteral("inside"));
    cursor = sheet->rootFrame()->lastCursorPosition();
    ASSERT_EQ(layoutOf(*sheet)->documentSize().width(), 500);
    cursor.insertText(QStringLiteral("after"));
    EXPECT_FALSE(SheetDocumentLayout::data(frame)->sizeDirty);
    EXPECT_EQ(layoutOf(*sheet)->documentSize().width(), 500);
}
