// The evaluations of one notebook: the run state, the command texts that
// wait until the notebook is idle, the run over several calculations (one
// kEvaluateNextKernelMessage event per step) and the sheet's side of it.
// The notebook owns it and its evaluation operations delegate to it; it
// asks the notebook only for the kernel connection and the sheet.
#ifndef KALIX_NOTEBOOK_NOTEBOOKEVALUATION_H
#define KALIX_NOTEBOOK_NOTEBOOKEVALUATION_H

#include "notebook.h"

#include <QString>
#include <QStringList>

#include <memory>

class MTmemoryData;
class QTextEdit;
class SheetEvaluation;

class NotebookEvaluation {
public:
    explicit NotebookEvaluation(Notebook& notebook);
    virtual ~NotebookEvaluation();

    Notebook::EvaluateState state() const { return mState; }
    // Back to idle, a waiting command text runs next.
    void setState(Notebook::EvaluateState state);
    QStringList const& pendingCommands() const { return mPendingCommands; }

    // A run of the kind over the sheet, when the kernel is ready.
    void start(Notebook::EvaluateState state);
    // Sends the input of the current calculation; on failure the run ends
    // with an error box.
    bool evaluateInput(QString const& text);
    // A hidden command text (starting the kernel when needed).
    bool evaluateCommand(QString const& text);
    // A command text of the kernel: now when idle, else once idle.
    void runKernelCommand(QString const& text);
    // A request has finished: a run goes on with the next calculation.
    // False for a user request without a sheet, which ends nothing.
    bool finish(bool hidden);
    // The next step of a run (the event posted by finish).
    void evaluateNext();
    // Ends a run after the request that runs now (stopping it if asked).
    void stopAuto(bool sendStop);
    // The kernel is gone: the run ends and waiting texts are dropped.
    void kernelGone();
    // Whether the cursor stands in a calculation with input.
    bool hasInput() const;
    // Recalculating the plot open in place.
    void recalculatePlot();
    bool canRecalculatePlot() const;
    void stopRecalculatePlot();

    // Kernel outputs into the sheet; an error ends a run.
    void insertOutput(char const* type, MTmemoryData* data);
    void insertPlotOutput(char const* path);
    void insertRecalculatePlotOutput(char const* path);

    // The sheet's side over the notebook's editor, rebuilt when the editor
    // changes; null without one.
    SheetEvaluation* sheet() const;
    // Deferred outputs go into the sheet now.
    void flushOutput();
    // Lets go of the sheet's side (the editor goes).
    void dropSheet();

protected:
    // The sheet's side of a run: the first calculation of the kind and its
    // input, the next one, the end of the run and its abort; and the
    // command that recalculates the open plot (empty: none).
    virtual bool sheetPrepare(Notebook::EvaluateState& state, QString& text);
    virtual bool sheetPrepareNext(QString& text);
    virtual void sheetFinish();
    virtual void sheetAbort();
    virtual QString sheetRecalculateCommand();

private:
    void runPendingCommand();
    // The sheet gives up an evaluation that no request will finish: its run
    // ends and undo is switched on again.
    void abandonSheet();
    bool kernelReady() const;

    Notebook& mNotebook;
    Notebook::EvaluateState mState = Notebook::EvalIdle;
    QStringList mPendingCommands;
    mutable std::unique_ptr<SheetEvaluation> mSheet;
    mutable QTextEdit* mSheetEditor = nullptr;
};

#endif
