// The editor's side of an evaluation: finding the calculations a request
// covers, taking their input, removing old outputs and inserting the
// kernel's outputs. A calculation is a frame with the calculation mark; its
// first block is the input, a second block holds the outputs.
#ifndef KALIX_NOTEBOOK_SHEETEVALUATION_H
#define KALIX_NOTEBOOK_SHEETEVALUATION_H

#include "notebook.h"

#include "mut/mut_ref.h"
#include "sheet/inlineobjectitem.h"
#include "sheet/sheetcalculations.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextFrame>
#include <QString>
#include <QTimer>
#include <QPair>
#include <QVector>

#include <functional>

class MTmemoryData;
class NotebookSettings;
class QTextEdit;
class SheetDocument;

class SheetEvaluation {
public:
    // settings: the notebook's default formats (may be null).
    SheetEvaluation(QTextEdit* editor, std::function<NotebookSettings*()> settings);

    // The line-break pair that ends formulas and plots and replaces line
    // breaks in text outputs.
    static QString const kLineBreak;

    // The calculation at the cursor (a selection is ignored), or null.
    QTextFrame* currentCalculation() const;
    bool hasInput() const;
    static QString calculationInput(QTextFrame* calculation);

    bool prepareEvaluate(Notebook::EvaluateState& state, QString& text);
    bool prepareNextEvaluate(QString& text);
    void abortEvaluate();
    bool prepareForOutput();
    void insertEvaluatedOutput(char const* type, MTmemoryData* data);
    void insertPlotOutput(char const* path);
    void finishEvaluate();

    // With deferring on, text outputs that arrive in quick succession are
    // collected and inserted together, also when their types alternate:
    // every insertion lays the whole output block out again, so one
    // insertion per output makes many small outputs cost quadratic time. The collected text goes in
    // after a short delay, before any other change of the evaluation, and
    // on flushOutput().
    void setDeferTextOutput(bool on) { mDeferText = on; }
    void flushOutput();

    // Recalculation of the plot open in place. The command takes a
    // reference on the plot, which the plot file of the recalculation, or
    // the stop, releases.
    QString recalculateActivePlotCommand();
    bool canRecalculateActivePlot() const;
    void insertRecalculatePlotOutput(char const* path);
    void stopRecalculateActivePlot();
    InlineObjectItem* recalculatingPlot() const { return mRecalculating.get(); }

    // The plot open in place in the editor; null when none.
    std::function<InlineObjectItem*()> activePlot;

    // Inserts an empty calculation at the cursor; replaceable by the
    // editor's own command.
    std::function<void(QTextCursor&)> insertCalculation;

    QTextFrame* current() const { return mCurrent; }
    int runState() const { return mRunState; }

private:
    // The editor's sheet, null when its document is no sheet.
    SheetDocument* sheet() const;
    // The calculation a position lies in (innermost frame only).
    QTextFrame* calculationAt(int position) const;
    QTextFrame* findForward(int position) const;
    QTextFrame* findBackward(int position) const;
    // Removes the output block; false when there is none.
    bool removeOutput(QTextFrame* calculation);
    // Opens the edit block of a change of the evaluation: the first change
    // begins the evaluation's own undo step, later ones join it.
    void beginStep(QTextCursor& cursor);
    void setUndo(bool on);
    // A run moves the cursor to the start of the calculation it sends, so
    // the view follows the run also where no output comes.
    void showCurrent();
    // Inserts at the end of the current calculation, joining the previous
    // edit block, with the editor writable meanwhile.
    void insertAtEnd(std::function<void(QTextCursor&)> const& insert);
    void defaultInsertCalculation(QTextCursor& cursor);
    // Text pieces and their output types, inserted in one edit.
    using TextPieces = SheetCalculations::TextPieces;
    void insertTextOutput(TextPieces const& pieces);

    QPointer<QTextEdit> mEditor;
    std::function<NotebookSettings*()> mSettings;
    QPointer<QTextFrame> mCurrent;
    QPointer<QTextFrame> mLast;
    int mRunState = 0;
    // Whether the evaluation's undo step has begun.
    bool mStepBegun = false;
    Mut::Ref<InlineObjectItem> mRecalculating;
    bool mDeferText = false;
    // Collected text outputs, one piece per run of one output type.
    TextPieces mPending;
    QTimer mFlushTimer;
};

#endif
