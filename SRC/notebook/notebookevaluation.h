// The evaluations of one notebook, one object for all of it: the run state,
// the command texts that wait until the notebook is idle, the run over
// several calculations (one kEvaluateNextKernelMessage event per step), and
// the kernel's outputs going into the sheet. It sends through the client
// interface that the notebook gives it and changes the sheet model alone;
// the view that shows the sheet follows the model and is reached, for its
// cursor only, through the model's SheetView. It knows no widget.
#ifndef KALIX_NOTEBOOK_NOTEBOOKEVALUATION_H
#define KALIX_NOTEBOOK_NOTEBOOKEVALUATION_H

#include "notebook.h"

#include "mut/mut_ref.h"
#include "sheet/inlineobjectitem.h"
#include "sheet/sheetcalculations.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextFrame>
#include <QTimer>

#include <functional>

class MTmemoryData;
class NotebookSettings;
class SheetDocument;

// What an evaluation asks of the kernel connection and of the notebook that
// owns it; the notebook provides it.
class EvaluationClient {
public:
    // NoKernel without a connection.
    virtual Notebook::KernelState kernelState() const = 0;
    virtual bool hasKernel() const = 0;
    // Starts the kernel when there is none (nothing while one starts).
    virtual void startKernel() = 0;
    // False when the request could not be sent.
    virtual bool sendRequest(QString const& text, Notebook::RequestTag tag) = 0;
    virtual void sendStop() = 0;
    // Whether there is a sheet to evaluate in, and the sheet model (null
    // for a sheet that is none).
    virtual bool hasSheet() const = 0;
    virtual SheetDocument* evaluatedSheet() const = 0;
    // Tells the user of a failure.
    virtual void showError(QString const& text) = 0;
    // A note for the window's status bar.
    virtual void showStatus(QString const& text) = 0;
    // From the event loop, once the current reply is handled: the next step
    // of a run (the notebook's kEvaluateNextKernelMessage), other work.
    virtual void postNextStep() = 0;
    virtual void runLater(std::function<void()> work) = 0;
    // The notebook has become idle: no request runs and no run goes on.
    virtual void evaluationEnded() {}

protected:
    ~EvaluationClient() = default;
};

class NotebookEvaluation {
public:
    using Client = EvaluationClient;

    explicit NotebookEvaluation(Client& client);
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
    // Whether the view's cursor stands in a calculation with input.
    bool hasInput() const;
    // Recalculating the plot open in place.
    void recalculatePlot(InlineObjectItem* plot);
    bool canRecalculatePlot(InlineObjectItem* plot) const;
    void stopRecalculatePlot();
    InlineObjectItem* recalculatingPlot() const { return mRecalculating.get(); }

    // A kernel output of a user request: into the sheet; an error ends a
    // run.
    virtual void insertOutput(char const* type, MTmemoryData* data);
    // The sheet's side of it: text (collected while deferring) or a formula
    // at the end of the current calculation.
    void insertEvaluatedOutput(char const* type, MTmemoryData* data);
    virtual void insertPlotOutput(char const* path);
    void insertRecalculatePlotOutput(char const* path);
    // The process of the kernel that names plot files: only files in its
    // own temporary folder, "/tmp/kalix.<pid>.XXXXXX", are taken over; 0
    // (unknown) has every file copied.
    void setKernelProcess(long pid) { mKernelPid = pid; }

    // With deferring on (the default), text outputs that arrive in quick
    // succession are collected and inserted together, also when their types
    // alternate: every insertion lays the whole output block out again, so
    // one insertion per output makes many small outputs cost quadratic time.
    // The collected text goes in after a short delay, before any other
    // change of the evaluation, and on flushOutput().
    void setDeferTextOutput(bool on) { mDeferText = on; }
    void flushOutput();
    // The sheet goes: its run ends and nothing of it is kept.
    void dropSheet();

    // The sheet's side of a run: the first calculation of the kind and its
    // input (the old output removed), the next one, the end of the run and
    // its abort. Each works on the client's sheet.
    virtual bool prepareEvaluate(Notebook::EvaluateState& state, QString& text);
    virtual bool prepareNextEvaluate(QString& text);
    virtual void finishEvaluate();
    virtual void abortEvaluate();

    // The line-break pair that ends formulas and plots and replaces line
    // breaks in text outputs.
    static QString const kLineBreak;
    // The colour of error texts.
    static QColor const kErrorColor;
    // The calculation at the view's cursor (a selection is ignored), or null.
    QTextFrame* currentCalculation() const;
    QTextFrame* current() const { return mCurrent; }
    int runState() const { return mRunState; }

private:
    void runPendingCommand();
    // The sheet gives up an evaluation that no request will finish: its run
    // ends and undo is switched on again.
    void abandonSheet();
    bool kernelReady() const;

    SheetDocument* sheet() const;
    NotebookSettings* settings() const;
    // The view's cursor; at the start of the sheet without a view.
    QTextCursor viewCursor() const;
    void showCursor(QTextCursor const& cursor);
    // Removes the output block; false when there is none.
    bool removeOutput(QTextFrame* calculation);
    // Opens the edit block of a change of the evaluation: the first change
    // begins the evaluation's own undo step, later ones join it.
    void beginStep(QTextCursor& cursor);
    void setUndo(bool on);
    // A run moves the cursor to the start of the calculation it sends, so
    // the view follows the run also where no output comes.
    void showCurrent();
    // A run that an error ended: the cursor goes into the input that gave
    // it, and the status bar says which input that is.
    void showStoppedAt(QTextFrame* calculation);
    // Inserts at the end of the current calculation, joining the previous
    // edit block.
    void insertAtEnd(std::function<void(QTextCursor&)> const& insert);
    bool prepareForOutput();
    void insertCalculation(QTextCursor& cursor);
    using TextPieces = SheetCalculations::TextPieces;
    // Inserts what of pieces the sheet has room for; the rest is cut off
    // with a note.
    void insertTextOutput(TextPieces const& pieces);
    // Characters kernel output may still add to the sheet: it leaves room
    // for the note that it was cut.
    qint64 outputRoom() const;
    // Whether the current calculation's output was cut.
    bool outputCut() const { return mCurrent && mCut == mCurrent; }
    // Ends the current calculation's output with the note that the rest was
    // cut, once.
    void noteOutputCut(QTextCursor& cursor);

    Client& mClient;
    Notebook::EvaluateState mState = Notebook::EvalIdle;
    QStringList mPendingCommands;
    // The sheet the run works on, and its calculations.
    QPointer<SheetDocument> mSheet;
    QPointer<QTextFrame> mCurrent;
    QPointer<QTextFrame> mLast;
    // The calculation whose error ended the run.
    QPointer<QTextFrame> mStoppedAt;
    int mRunState = 0;
    // Whether the evaluation's undo step has begun.
    bool mStepBegun = false;
    Mut::Ref<InlineObjectItem> mRecalculating;
    long mKernelPid = 0;
    bool mDeferText = true;
    // The calculation whose output was cut for want of room in the sheet.
    QPointer<QTextFrame> mCut;
    // Collected text outputs, one piece per run of one output type.
    TextPieces mPending;
    QTimer mFlushTimer;
};

#endif
