/*
 * Finds the calculation frames of a sheet, reads their input and output blocks, and inserts
 * results at a cursor. Both searches walk block by block and test each start with at. Line ends
 * within results become a space and U+2028, which breaks the line without starting a new block;
 * outputBlock depends on this, as it returns a single block.
 */
#include "sheet/sheetcalculations.h"

#include "sheet/sheetdocument.h"

#include <QTextCursor>
#include <QTextFrame>

namespace SheetCalculations {

// Tests only the innermost frame around the position, not the frames that enclose it.
QTextFrame* at(SheetDocument* sheet, int position)
{
    if (!sheet)
        return nullptr;
    QTextCursor cursor(sheet);
    cursor.setPosition(position);
    QTextFrame* frame = cursor.currentFrame();
    return Sheet::isCalculation(frame) ? frame : nullptr;
}

// Begins with the block that holds the position, so a calculation around it is found before later
// ones.
QTextFrame* findForward(SheetDocument* sheet, int position)
{
    if (!sheet)
        return nullptr;
    for (QTextBlock b = sheet->findBlock(position); b.isValid(); b = b.next())
        if (QTextFrame* f = at(sheet, b.position()))
            return f;
    return nullptr;
}

QTextFrame* findBackward(SheetDocument* sheet, int position)
{
    if (!sheet)
        return nullptr;
    for (QTextBlock b = sheet->findBlock(position); b.isValid(); b = b.previous())
        if (QTextFrame* f = at(sheet, b.position()))
            return f;
    return nullptr;
}

QString input(QTextFrame* calculation)
{
    if (!calculation)
        return QString();
    QTextBlock const first = calculation->document()->findBlock(calculation->firstPosition());
    return first.isValid() && first.position() < calculation->lastPosition() + 1 ? first.text()
                                                                                 : QString();
}

// Expects the input as the frame's first child and the output as its second; a nested frame in
// either place, or no second child, gives an invalid block. Unlike input, it needs a non-null
// frame.
QTextBlock outputBlock(QTextFrame* calculation)
{
    QTextFrame::iterator it = calculation->begin();
    if (it.atEnd() || it.currentFrame())
        return QTextBlock();
    ++it;
    if (it.atEnd() || it.currentFrame())
        return QTextBlock();
    return it.currentBlock();
}

QString lineBreak()
{
    return QStringLiteral(" \u2028");
}

QString outputText(QString text)
{
    QString const pair = lineBreak();
    // Must come first: replaced singly, the two characters of "\r\n" would give two breaks.
    text.replace(QLatin1String("\r\n"), pair);
    text.replace(QLatin1Char('\n'), pair);
    text.replace(QLatin1Char('\r'), pair);
    return text;
}

// Joins neighbours of one type, so "ab" and "c" of the same type become one piece "abc".
void collectText(TextPieces& pieces, QString const& text, QString const& type)
{
    if (!pieces.isEmpty() && pieces.last().second == type)
        pieces.last().first += text;
    else
        pieces.append(qMakePair(text, type));
}

void insertText(QTextCursor& cursor, TextPieces const& pieces, QTextCharFormat format)
{
    for (auto const& piece : pieces) {
        format.setProperty(Sheet::OutputType, piece.second);
        cursor.insertText(piece.first, format);
    }
}

void insertFormula(QTextCursor& cursor, int id, QTextCharFormat format,
                   QTextCharFormat const& after)
{
    format.setObjectType(Sheet::MathObject);
    format.setProperty(Sheet::ObjectId, id);
    cursor.insertText(QString(QChar(Sheet::kObjectChar)), format);
    // Inserted with the other format, so the break does not carry the formula's object type and
    // id.
    cursor.insertText(lineBreak(), after);
}

void insertPlot(QTextCursor& cursor, int id, QTextCharFormat const& after)
{
    QTextCharFormat format;
    format.setObjectType(Sheet::PlotObject);
    QTextCharFormat current = cursor.charFormat();
    // The cursor's format may stem from another object; its index and type must not reach the plot
    // through the merge. The plot's own type and id are set after the merge, which would otherwise
    // override them.
    current.clearProperty(QTextFormat::ObjectIndex);
    current.clearProperty(QTextFormat::ObjectType);
    format.merge(current);
    format.setObjectType(Sheet::PlotObject);
    format.setProperty(Sheet::ObjectId, id);
    cursor.insertText(QString(QChar(Sheet::kObjectChar)), format);
    cursor.insertText(lineBreak(), after);
}

}  // namespace SheetCalculations
