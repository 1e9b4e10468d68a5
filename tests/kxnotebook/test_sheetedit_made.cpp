// Sheets that edits in the editor can make, read back and evaluated.
#include "sheetedit_test.h"

#include <QBuffer>
#include <QTextBlock>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

QByteArray write(SheetEdit* edit)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    edit->putXml(buffer);
    return buffer.data();
}

} // namespace

// A table pasted into a cell of another table is written nested; it reads
// back nested with what follows it, instead of spilling its cells into the
// outer one.
TEST(SheetEditMade, ATableInsideATableCellReadsBack)
{
    EditorFixture source;
    QTextCursor cursor(source.edit->document());
    cursor.insertText(QStringLiteral("before"));
    QTextTable* outer = cursor.insertTable(2, 2);
    cursor = outer->cellAt(1, 1).firstCursorPosition();
    cursor.insertText(QStringLiteral("cell"));
    QTextTable* inner = cursor.insertTable(1, 2);
    inner->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("in"));
    cursor = inner->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    cursor.insertText(QStringLiteral("after"));
    outer->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("left"));
    cursor = outer->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    cursor.insertText(QStringLiteral("end"));
    QByteArray const xml = write(source.edit);

    EditorFixture back;
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    back.edit->readXml(buffer);
    EXPECT_EQ(write(back.edit).toStdString(), xml.toStdString());
    EXPECT_EQ(back.edit->document()->toPlainText().toStdString(), source.edit->document()->toPlainText().toStdString());
    auto* table = qobject_cast<QTextTable*>(back.edit->document()->rootFrame()->childFrames().value(0));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->childFrames().size(), 1);
    auto* nested = qobject_cast<QTextTable*>(table->childFrames().first());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("in"));
    EXPECT_EQ(table->cellAt(1, 0).firstCursorPosition().block().text(), QStringLiteral("left"));
}
