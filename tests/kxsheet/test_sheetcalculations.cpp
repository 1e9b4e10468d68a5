// A sheet's calculations without an editor: finding them, their input and
// output block, and the outputs written into it.
#include "sheetdoc_test.h"

#include "sheet/sheetcalculations.h"

#include <QTextCursor>
#include <QTextFrame>

#include <gtest/gtest.h>

namespace {

// Text, then a calculation with input and an output block, then text.
QTextFrame* addCalculation(QTextCursor& cursor, QString const& input, bool output)
{
    QTextFrameFormat format;
    // No other property is set on the frame, so this mark is what tells a calculation from an
    // ordinary text frame.
    format.setProperty(Sheet::CalcMark, 1);
    // insertFrame moves the cursor inside the new frame, so the input text and the extra block
    // below land in it.
    QTextFrame* frame = cursor.insertFrame(format);
    cursor.insertText(input);
    if (output)
        cursor.insertBlock();
    // The last cursor position is still inside the frame. One more character steps over its end,
    // so the caller's next insertion follows the calculation instead of extending it.
    cursor = frame->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextCharacter);
    return frame;
}

} // namespace

TEST(SheetCalculations, FoundByPositionWithInputAndOutputBlock)
{
    SheetFixture f;
    QTextCursor cursor(f.sheet.get());
    cursor.insertText(QStringLiteral("words"));
    QTextFrame* first = addCalculation(cursor, QStringLiteral("1+1"), true);
    cursor.insertText(QStringLiteral("between"));
    QTextFrame* second = addCalculation(cursor, QStringLiteral("x"), false);
    cursor.insertText(QStringLiteral("after"));

    SheetDocument* sheet = f.sheet.get();
    // Position 0 lies in "words", outside both frames. at() needs a position within a calculation,
    // while findForward from the same place goes on to the next one.
    EXPECT_EQ(SheetCalculations::at(sheet, 0), nullptr);
    EXPECT_EQ(SheetCalculations::at(sheet, first->firstPosition()), first);
    EXPECT_EQ(SheetCalculations::findForward(sheet, 0), first);
    EXPECT_EQ(SheetCalculations::findForward(sheet, first->lastPosition() + 1), second);
    EXPECT_EQ(SheetCalculations::findForward(sheet, second->lastPosition() + 1), nullptr);
    EXPECT_EQ(SheetCalculations::findBackward(sheet, second->firstPosition() - 1), first);
    EXPECT_EQ(SheetCalculations::findBackward(sheet, 0), nullptr);
    EXPECT_EQ(SheetCalculations::input(first), QStringLiteral("1+1"));
    EXPECT_EQ(SheetCalculations::input(nullptr), QString());
    EXPECT_FALSE(SheetCalculations::outputBlock(second).isValid());

    // Outputs go to the end of the output block: text pieces of their
    // types, then a plot, each object ended by the line-break pair.
    QTextBlock const output = SheetCalculations::outputBlock(first);
    ASSERT_TRUE(output.isValid());
    QTextCursor at(sheet);
    at.setPosition(output.position());
    SheetCalculations::TextPieces pieces;
    SheetCalculations::collectText(pieces, SheetCalculations::outputText(QStringLiteral("a\r\nb")), "print");
    // Neighbouring pieces of one type are joined, so "c" extends the "print" piece and only
    // "error" starts another: three calls, two pieces.
    SheetCalculations::collectText(pieces, QStringLiteral("c"), "print");
    SheetCalculations::collectText(pieces, QStringLiteral("!"), "error");
    ASSERT_EQ(pieces.size(), 2);
    SheetCalculations::insertText(at, pieces, QTextCharFormat());
    SheetCalculations::insertPlot(at, 42, QTextCharFormat());
    QString const pair = SheetCalculations::lineBreak();
    // Everything is read from a single block, so neither the converted "\r\n" nor the end of the
    // plot may start a new one.
    EXPECT_EQ(SheetCalculations::outputBlock(first).text(),
              QStringLiteral("a") + pair + QStringLiteral("bc!") + QChar(Sheet::kObjectChar) + pair);
    QTextCursor type(sheet);
    // charFormat() describes the character before the cursor, hence the 1 added to reach "a".
    type.setPosition(output.position() + 1);
    EXPECT_EQ(type.charFormat().stringProperty(Sheet::OutputType), QStringLiteral("print"));
    // Past "a", the pair and the three characters "bc!", the cursor stands right after the "!".
    type.setPosition(output.position() + 1 + pair.size() + 3);
    EXPECT_EQ(type.charFormat().stringProperty(Sheet::OutputType), QStringLiteral("error"));
    type.setPosition(type.position() + 1);
    EXPECT_EQ(type.charFormat().intProperty(Sheet::ObjectId), 42);
}
