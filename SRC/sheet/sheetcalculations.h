// The calculations of a sheet: frames with the calculation mark whose first
// block is the input and whose second block, when there is one, holds the
// outputs.
#ifndef KALIX_SHEET_SHEETCALCULATIONS_H
#define KALIX_SHEET_SHEETCALCULATIONS_H

#include <QString>
#include <QTextBlock>

class QTextDocument;
class QTextFrame;

namespace SheetCalculations {

// The calculation a position lies in (innermost frame only); null outside.
QTextFrame* at(QTextDocument* sheet, int position);
// The first calculation from the block of position on, towards the end or
// towards the start; null when there is none.
QTextFrame* findForward(QTextDocument* sheet, int position);
QTextFrame* findBackward(QTextDocument* sheet, int position);
// The text of the input block; empty for no calculation.
QString input(QTextFrame* calculation);
// The output block: only a block right after the input is one (a table or
// frame there, and whatever follows, belong to the user); invalid when
// there is none.
QTextBlock outputBlock(QTextFrame* calculation);

} // namespace SheetCalculations

#endif
