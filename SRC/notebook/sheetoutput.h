// The user's side of a sheet's export and print: its questions and what it
// reports, in message boxes.
#ifndef KALIX_NOTEBOOK_SHEETOUTPUT_H
#define KALIX_NOTEBOOK_SHEETOUTPUT_H

#include "sheet/sheetdocument.h"

class QWidget;

// Puts each question in a box over parent.
Sheet::OutputAsk askInBox(QWidget* parent);
// Shows the warnings and errors of the result in boxes over parent, in
// their order; returns whether it was done.
bool showOutputResult(QWidget* parent, Sheet::OutputResult const& result);

#endif
