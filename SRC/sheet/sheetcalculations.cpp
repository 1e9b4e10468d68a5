#include "sheet/sheetcalculations.h"

#include "sheet/sheetdocument.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace SheetCalculations {

QTextFrame* at(QTextDocument* sheet, int position)
{
    QTextCursor cursor(sheet);
    cursor.setPosition(position);
    QTextFrame* frame = cursor.currentFrame();
    return Sheet::isCalculation(frame) ? frame : nullptr;
}

QTextFrame* findForward(QTextDocument* sheet, int position)
{
    for (QTextBlock b = sheet->findBlock(position); b.isValid(); b = b.next())
        if (QTextFrame* f = at(sheet, b.position()))
            return f;
    return nullptr;
}

QTextFrame* findBackward(QTextDocument* sheet, int position)
{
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

} // namespace SheetCalculations
