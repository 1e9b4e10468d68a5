// The calculations of a sheet: frames with the calculation mark whose first
// block is the input and whose second block, when there is one, holds the
// outputs.
#ifndef KALIX_SHEET_SHEETCALCULATIONS_H
#define KALIX_SHEET_SHEETCALCULATIONS_H

#include <QPair>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QVector>

class QTextCursor;
class QTextFrame;
class SheetDocument;

namespace SheetCalculations {

// The calculation a position lies in (innermost frame only); null outside
// and without a sheet.
QTextFrame* at(SheetDocument* sheet, int position);
// The first calculation from the block of position on, towards the end or
// towards the start; null when there is none.
QTextFrame* findForward(SheetDocument* sheet, int position);
QTextFrame* findBackward(SheetDocument* sheet, int position);
// The text of the input block; empty for no calculation.
QString input(QTextFrame* calculation);
// The output block: only a block right after the input is one (a table or
// frame there, and whatever follows, belong to the user); invalid when
// there is none.
QTextBlock outputBlock(QTextFrame* calculation);

// The line-break pair that ends formulas and plots and replaces line
// breaks in text outputs.
QString lineBreak();
// A kernel's text output with its line breaks as the sheet's.
QString outputText(QString text);

// Text outputs and their output types, one piece per run of one type.
using TextPieces = QVector<QPair<QString, QString>>;
// Adds text of type to the pieces, joining the last one of the same type.
void collectText(TextPieces& pieces, QString const& text, QString const& type);

// The outputs at cursor, the end of an output block: text pieces in format
// with their types, a formula or a plot object of id followed by a line
// break in the output format after.
void insertText(QTextCursor& cursor, TextPieces const& pieces, QTextCharFormat format);
void insertFormula(QTextCursor& cursor, int id, QTextCharFormat format,
                   QTextCharFormat const& after);
void insertPlot(QTextCursor& cursor, int id, QTextCharFormat const& after);

}  // namespace SheetCalculations

#endif
