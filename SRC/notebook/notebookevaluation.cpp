#include "notebookevaluation.h"

#include "kernelhandler.h"
#include "sheetedit.h"
#include "sheetevaluation.h"

#include "client/mt_kernel.h"
#include "sheet/notebookarchive.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

NotebookEvaluation::NotebookEvaluation(Notebook& notebook) : mNotebook(notebook) {}

NotebookEvaluation::~NotebookEvaluation() = default;

void NotebookEvaluation::setState(Notebook::EvaluateState state)
{
    mState = state;
    if (state == Notebook::EvalIdle && !mPendingCommands.isEmpty())
        QMetaObject::invokeMethod(
            &mNotebook, [this] { runPendingCommand(); }, Qt::QueuedConnection);
}

void NotebookEvaluation::runPendingCommand()
{
    if (mState != Notebook::EvalIdle || mPendingCommands.isEmpty())
        return;
    evaluateCommand(mPendingCommands.takeFirst());
}

bool NotebookEvaluation::kernelReady() const
{
    return mNotebook.mKernel && mNotebook.mHandler &&
           mNotebook.mHandler->state() == Notebook::KernelReady;
}

void NotebookEvaluation::start(Notebook::EvaluateState state)
{
    if (mState != Notebook::EvalIdle)
        return;
    mNotebook.startKernel();
    if (!kernelReady() || !mNotebook.hasSheet())
        return;
    QString text;
    if (!sheetPrepare(state, text))
        return;
    setState(state);
    evaluateInput(text);
}

bool NotebookEvaluation::evaluateInput(QString const& text)
{
    if (mNotebook.mKernel && mNotebook.mHandler &&
        mNotebook.sendRequest(text, Notebook::kUserCommand))
        return true;
    sheetAbort();
    setState(Notebook::EvalIdle);
    mNotebook.showError(Notebook::tr("Can not send command to kernel."));
    return false;
}

bool NotebookEvaluation::evaluateCommand(QString const& text)
{
    mNotebook.startKernel();
    if (!mNotebook.mKernel)
        return false;
    setState(Notebook::EvalInput);
    if (mNotebook.sendRequest(text, Notebook::kHiddenCommand))
        return true;
    setState(Notebook::EvalIdle);
    return false;
}

void NotebookEvaluation::runKernelCommand(QString const& text)
{
    if (mState != Notebook::EvalIdle)
        mPendingCommands << text;
    else
        evaluateCommand(text);
}

bool NotebookEvaluation::finish(bool hidden)
{
    if (hidden) {
        if (mState == Notebook::EvalInput)
            setState(Notebook::EvalIdle);
        return true;
    }
    if (!mNotebook.hasSheet())
        return false;
    if (mState & 4) {
        QCoreApplication::postEvent(&mNotebook,
                                    new QEvent(QEvent::Type(Notebook::kEvaluateNextKernelMessage)));
    } else if (mState == Notebook::EvalInput) {
        sheetFinish();
        setState(Notebook::EvalIdle);
    }
    return true;
}

void NotebookEvaluation::evaluateNext()
{
    if (!(mState & 4))
        return;
    if (kernelReady() && mNotebook.hasSheet()) {
        QString text;
        if (sheetPrepareNext(text)) {
            evaluateInput(text);
        } else {
            sheetFinish();
            setState(Notebook::EvalIdle);
        }
    } else {
        abandonSheet();
        setState(Notebook::EvalIdle);
    }
}

void NotebookEvaluation::stopAuto(bool sendStop)
{
    if (mState == Notebook::EvalIdle)
        return;
    switch (mNotebook.mHandler ? mNotebook.mHandler->state() : Notebook::NoKernel) {
    case Notebook::KernelStarting:
        setState(Notebook::EvalStartingKernel);
        break;
    case Notebook::KernelBusy:
        setState(Notebook::EvalInput);
        if (sendStop && mNotebook.mKernel)
            mNotebook.mKernel->send_stop();
        break;
    default:
        // No request runs: a run stopped between two calculations ends
        // here, since no finished request will end it.
        abandonSheet();
        setState(Notebook::EvalIdle);
        break;
    }
}

void NotebookEvaluation::kernelGone()
{
    // A request that dies with its kernel never finishes. Command texts
    // waiting for it were meant for it: a new kernel is told the notebook
    // path by its start-up request.
    abandonSheet();
    mPendingCommands.clear();
    setState(Notebook::EvalIdle);
}

void NotebookEvaluation::recalculatePlot()
{
    if (mState != Notebook::EvalIdle)
        return;
    mNotebook.startKernel();
    if (!kernelReady() || !mNotebook.hasSheet())
        return;
    QString const text = sheetRecalculateCommand();
    if (text.isEmpty())
        return;
    setState(Notebook::EvalInput);
    if (!mNotebook.sendRequest(text, Notebook::kReplotCommand)) {
        setState(Notebook::EvalIdle);
        stopRecalculatePlot();
    }
}

bool NotebookEvaluation::hasInput() const
{
    SheetEvaluation* e = sheet();
    return e && e->hasInput();
}

bool NotebookEvaluation::canRecalculatePlot() const
{
    SheetEvaluation* e = sheet();
    return e && e->canRecalculateActivePlot();
}

void NotebookEvaluation::stopRecalculatePlot()
{
    if (SheetEvaluation* e = sheet())
        e->stopRecalculateActivePlot();
}

bool NotebookEvaluation::sheetPrepare(Notebook::EvaluateState& state, QString& text)
{
    SheetEvaluation* e = sheet();
    return e && e->prepareEvaluate(state, text);
}

bool NotebookEvaluation::sheetPrepareNext(QString& text)
{
    SheetEvaluation* e = sheet();
    return e && e->prepareNextEvaluate(text);
}

void NotebookEvaluation::sheetFinish()
{
    if (SheetEvaluation* e = sheet())
        e->finishEvaluate();
}

void NotebookEvaluation::sheetAbort()
{
    if (SheetEvaluation* e = sheet())
        e->abortEvaluate();
}

QString NotebookEvaluation::sheetRecalculateCommand()
{
    SheetEvaluation* e = sheet();
    return e ? e->recalculateActivePlotCommand() : QString();
}

void NotebookEvaluation::abandonSheet()
{
    if (mSheet && mSheet->runState() != 0)
        mSheet->abortEvaluate();
}

void NotebookEvaluation::insertOutput(char const* type, MTmemoryData* data)
{
    SheetEvaluation* e = sheet();
    if (!e)
        return;
    e->insertEvaluatedOutput(type, data);
    if (qstrcmp(type, "_err") == 0)
        stopAuto(false);
}

void NotebookEvaluation::insertPlotOutput(char const* path)
{
    if (SheetEvaluation* e = sheet())
        e->insertPlotOutput(path);
}

void NotebookEvaluation::insertRecalculatePlotOutput(char const* path)
{
    SheetEvaluation* e = sheet();
    if (!e || !path)
        return;
    e->insertRecalculatePlotOutput(path);
    SheetEdit* edit = mNotebook.mEdit;
    if (edit && mNotebook.editorWidget() == edit)
        edit->forceRelayout();
}

SheetEvaluation* NotebookEvaluation::sheet() const
{
    QTextEdit* editor = mNotebook.editorWidget();
    if (!editor)
        return nullptr;
    if (!mSheet || mSheetEditor != editor) {
        if (mSheet)
            mSheet->flushOutput();
        Notebook* notebook = &mNotebook;
        mSheet = std::make_unique<SheetEvaluation>(editor, [notebook] {
            return notebook->archive() ? notebook->archive()->settings() : nullptr;
        });
        mSheet->setDeferTextOutput(true);
        mSheetEditor = editor;
        if (SheetEdit* edit = mNotebook.mEdit; edit && editor == edit) {
            mSheet->insertCalculation = [edit](QTextCursor& cursor) {
                edit->setTextCursor(cursor);
                edit->insertCalculation();
                cursor = edit->textCursor();
            };
            mSheet->activePlot = [edit] { return edit->activePlotItem(); };
        }
    }
    return mSheet.get();
}

void NotebookEvaluation::flushOutput()
{
    if (mSheet)
        mSheet->flushOutput();
}

void NotebookEvaluation::dropSheet()
{
    mSheet.reset();
    mSheetEditor = nullptr;
}
