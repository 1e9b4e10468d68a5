// Building calculations into a sheet under test.
#ifndef KALIX_TESTS_KXSHEET_CALC_FRAME_H
#define KALIX_TESTS_KXSHEET_CALC_FRAME_H

#include "sheet/sheetdocument.h"

#include <QString>
#include <QTextCursor>
#include <QTextFrame>

// A calculation frame with an input and, when given, an output of
// `outputType` (none: the cursor's format); the cursor ends after it.
inline QTextFrame* insertCalc(QTextCursor& cursor, QString const& input, QString const& output = QString(),
                              QString const& outputType = QStringLiteral("_res"))
{
    QTextFrameFormat format;
    format.setProperty(Sheet::CalcMark, 1);
    QTextFrame* frame = cursor.insertFrame(format);
    cursor.insertText(input);
    if (!output.isNull()) {
        cursor.insertBlock();
        if (outputType.isEmpty()) {
            cursor.insertText(output);
        } else {
            QTextCharFormat out;
            out.setProperty(Sheet::OutputType, outputType);
            cursor.insertText(output, out);
        }
    }
    cursor = frame->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextCharacter);
    return frame;
}

#endif
