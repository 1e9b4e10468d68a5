// The evaluation state machine: user and hidden requests, runs over
// several calculations, and the events that kernel replies post.
#include "kernelhandler.h"
#include "notebook.h"
#include "notebookevaluation.h"
#include "sheetedit.h"

#include "client/mt_kernel.h"
#include "dialogs/inputdialogs.h"
#include "uicore/uiservices.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimerEvent>

namespace {

// A text payload over a zero-terminated copy of the bytes.
struct TextPayload {
    // The terminator is part of the payload's size, so the text 1+1 makes a stream of 4 bytes. An
    // empty text still gives one byte.
    explicit TextPayload(QByteArray text, char const* format = "_lan")
        : bytes(std::move(text).append('\0')),
          stream(reinterpret_cast<unsigned char*>(bytes.data()),
                 static_cast<unsigned int>(bytes.size())),
          data(format, MTformat::Text, &stream)
    {}
    // Members are initialised in the order they are declared, not in the order of the
    // constructor's list. The stream takes a pointer into bytes and data takes the address of
    // stream, so moving either one up would hand on something not yet constructed.
    QByteArray bytes;
    MTbufferStream stream;
    MTmemoryData data;
};

// The tag itself travels as the pointer's value, so the result points at nothing and must not be
// dereferenced. Going through intptr_t first widens the tag to the size of a pointer.
void* cidOf(Notebook::RequestTag tag)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(tag));
}

}  // namespace

Notebook::EvaluateState Notebook::evalState() const
{
    return mEvaluation->state();
}

void Notebook::setEvalState(EvaluateState state)
{
    mEvaluation->setState(state);
}

QStringList const& Notebook::pendingCommands() const
{
    return mEvaluation->pendingCommands();
}

void Notebook::startStatusTimer()
{
    // Zero stands for no timer. Without this test a second call would overwrite the id of a
    // running timer, and finishEvaluate could no longer kill it.
    if (!mStatusTimer)
        mStatusTimer = startTimer(1000);
}

void Notebook::startEvaluate(EvaluateState state)
{
    mEvaluation->start(state);
}

// Needs both mKernel and mHandler, since neither is checked here. Returns true once the request is
// sent, not when its result is in; the payload is a local and lives only until this method
// returns.
bool Notebook::sendRequest(QString const& text, RequestTag tag)
{
    TextPayload payload(text.toLocal8Bit());
    KernelState const before = mHandler->state();
    // Busy is set before the send, so the handler is already in that state while send_cmd runs.
    // Timing and the status timer start only after a successful send, and a failed one puts the
    // saved state back.
    mHandler->setState(KernelBusy);
    bool const user = tag == kUserCommand;
    if (mKernel->send_cmd(cidOf(tag), &payload.data, user ? 0 : 1, user ? nullptr : "_nul")) {
        mHandler->startTiming();
        startStatusTimer();
        return true;
    }
    mHandler->setState(before);
    return false;
}

bool Notebook::evaluateInput(QString const& text)
{
    return mEvaluation->evaluateInput(text);
}

bool Notebook::evaluateCommand(QString const& text)
{
    return mEvaluation->evaluateCommand(text);
}

void Notebook::insertEvaluatedOutput(char const* type, MTmemoryData* data)
{
    mEvaluation->insertOutput(type, data);
}

void Notebook::insertPlotOutput(char const* path)
{
    mEvaluation->insertPlotOutput(path);
}

void Notebook::insertRecalculatePlotOutput(char const* path)
{
    mEvaluation->insertRecalculatePlotOutput(path);
}

// The status timer ends first, whatever finish reports. One last status is requested only if
// finish returns true and a kernel is still there.
void Notebook::finishEvaluate(bool hidden)
{
    if (mStatusTimer) {
        killTimer(mStatusTimer);
        mStatusTimer = 0;
    }
    if (mEvaluation->finish(hidden) && mKernel)
        mKernel->send_status_wanted();
}

void Notebook::stopAutoEvaluate(bool sendStop)
{
    mEvaluation->stopAuto(sendStop);
}

// Blocks the caller until the program ends, for at most kSystemTimeoutMs to start and the same
// again to finish. An empty command line, a failed start, a timeout and a crash all give -1;
// otherwise the result is the program's exit code.
int Notebook::runSystemCommand(QString const& commandLine)
{
    // The kernel's command line is split into a program and its arguments
    // and run without a shell.
    QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty())
        return -1;
    QString const program = args.takeFirst();
    QProcess process;
    process.start(program, args, QIODevice::ReadWrite);
    if (!process.waitForStarted(kSystemTimeoutMs))
        return -1;
    // The program sees the end of its input at once. One that reads standard input would otherwise
    // wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(kSystemTimeoutMs)) {
        // Ask the system to end the program, then give it up to a second to go before process is
        // destroyed. Whatever it had printed is dropped, because the return comes before the
        // output is read.
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    // Standard output comes first and standard error second, each inserted as one piece, so the
    // order in which the program mixed the two is lost.
    for (QByteArray const& out :
         {process.readAllStandardOutput(), process.readAllStandardError()}) {
        if (out.isEmpty())
            continue;
        TextPayload payload(out, "_txt");
        insertEvaluatedOutput("_oth", &payload.data);
    }
    // Checked after the loop, so a program that crashed still has its output in the notebook.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

void Notebook::customEvent(QEvent* event)
{
    int const type = int(event->type());
    // Every event but 1200 carries a kernel text.
    auto* message = type > kEvaluateNextKernelMessage && type <= kHelpKernelMessage
                        ? static_cast<KernelMessage*>(event)
                        : nullptr;
    // The message pointer is null outside the range tested above. A new event whose case reads
    // message must therefore have a number inside that range and be posted as a KernelMessage.
    switch (type) {
    case kEvaluateNextKernelMessage:
        mEvaluation->evaluateNext();
        break;
    case kRunCommandKernelMessage: {
        QString const text = QString::fromLocal8Bit(message->text());
        if (!mKernel)
            break;  // posted for a kernel that has ended since
        mEvaluation->runKernelCommand(text);
        break;
    }
    case kErrorKernelMessage:
        showError(QString::fromLocal8Bit(message->text()));
        break;
    case kSystemKernelMessage: {
        // A failure is sent to the kernel too, as -1, so the request gets an answer either way.
        int const code = runSystemCommand(QString::fromLocal8Bit(message->text()));
        if (mKernel)
            mKernel->send_system_result(code);
        break;
    }
    case kInputWantedKernelMessage:
    case kTextInputWantedKernelMessage: {
        bool const textMode = type == kTextInputWantedKernelMessage;
        InputDlg dialog(QString::fromLocal8Bit(message->text()), textMode, dialogParent());
        // The dialog runs its own event loop, in which the kernel can end and mKernel become null.
        // That is why the pointer is tested again before the answer is sent.
        bool const accepted = dialog.exec() == QDialog::Accepted;
        if (!mKernel)
            break;
        QByteArray const input = dialog.input().toLocal8Bit();
        // A cancelled dialog is answered as well, with the flag true and a null text. The input
        // stays in a named byte array because constData points into it during the call.
        if (textMode) {
            mKernel->send_textinput(!accepted, accepted ? input.constData() : nullptr);
        } else if (accepted) {
            TextPayload payload(input);
            mKernel->send_input(false, &payload.data);
        } else {
            mKernel->send_input(true, nullptr);
        }
        break;
    }
    case kCompletionKernelMessage: {
        auto* completion = static_cast<CompletionMessage*>(event);
        // The positions are the members completeWord used when it asked for the completion, not
        // the cursor's place at the time of the reply.
        if (hasSheet())
            sheetInsertCompletion(mCompletionStart, mCompletionEnd, completion->text().constData(),
                                  completion->prefix().constData());
        break;
    }
    case kHelpKernelMessage:
        emit helpCommandWanted(QString::fromLocal8Bit(message->text()));
        break;
    default:
        QObject::customEvent(event);
        break;
    }
}

void Notebook::timerEvent(QTimerEvent* event)
{
    // The test for a non-zero id keeps the idle value 0 from matching. While a kernel is
    // connected, each tick asks it for its status.
    if (event->timerId() == mStatusTimer && mStatusTimer && mKernel)
        mKernel->send_status_wanted();
    else
        QObject::timerEvent(event);
}

// Command slots.

void Notebook::evaluateInput()
{
    startEvaluate(EvalInput);
}

void Notebook::evaluateInputUpdate(Command& command)
{
    command.setEnabled(isEditable() && mEvaluation->hasInput());
}

void Notebook::evaluateFromBegin()
{
    startEvaluate(EvalFromBegin);
}

void Notebook::evaluateFromBeginUpdate(Command& command)
{
    command.setEnabled(isEditable());
}

void Notebook::evaluateToEnd()
{
    startEvaluate(EvalToEnd);
}

void Notebook::evaluateToEndUpdate(Command& command)
{
    command.setEnabled(isEditable());
}

void Notebook::evaluateAny()
{
    startEvaluate(EvalAny);
}

void Notebook::evaluateAnyUpdate(Command& command)
{
    command.setEnabled(isEditable());
}

void Notebook::readCommands()
{
    QString const path =
        QFileDialog::getOpenFileName(dialogParent(), tr("Read Commands"), FileDialogFolder::start(),
                                     tr("Kalix Source File (*.kx)"));
    if (path.isEmpty())
        return;
    FileDialogFolder::remember(QFileInfo(path).absolutePath());
    // The path becomes a string literal in the command, so it has to be escaped: a file /d/a"b.kx
    // is sent as read("/d/a\"b.kx",Quiet):
    evaluateCommand(QStringLiteral("read(\"%1\",Quiet):").arg(escapeKalixString(path)));
}

void Notebook::readCommandsUpdate(Command& command)
{
    command.setEnabled(isEditable());
}

// The automatic run is stopped first, with false for sendStop, since the stop request follows
// here. A kernel that is still starting gets no stop request.
void Notebook::stopEvaluation()
{
    stopAutoEvaluate(false);
    if (mKernel && mHandler && mHandler->state() != KernelStarting)
        mKernel->send_stop();
}

void Notebook::stopEvaluationUpdate(Command& command)
{
    command.setEnabled(evalState() != EvalIdle && evalState() != EvalStartingKernel);
}

void Notebook::typesetMathOutput()
{
    // With a kernel the member is not changed here: the opposite format is requested, and
    // kernelOutputReported stores what the kernel reports. Without one there is nobody to report
    // back, so the member is flipped directly.
    if (mKernel)
        mKernel->send_format("_res", mTypesetOutput ? "_txt" : "_con");
    else
        mTypesetOutput = !mTypesetOutput;
}

void Notebook::typesetMathOutputUpdate(Command& command)
{
    command.setEnabled(isEditable());
    command.setChecked(mTypesetOutput);
}

// Works like typesetMathOutput. A value chosen without a kernel is the one startKernel sends once
// the kernel is ready.
void Notebook::prettyPrintOutput()
{
    if (mKernel)
        mKernel->send_pretty_print(!mPrettyPrint);
    else
        mPrettyPrint = !mPrettyPrint;
}

void Notebook::prettyPrintOutputUpdate(Command& command)
{
    command.setEnabled(isEditable());
    command.setChecked(mPrettyPrint);
}

void Notebook::setTextWidth()
{
    TextWidthDlg dialog(mTextWidth, dialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return;
    long const width = dialog.textWidth();
    // A width of zero or less is dropped without a message, so neither the kernel nor mTextWidth
    // receives it.
    if (width <= 0)
        return;
    if (mKernel)
        mKernel->send_textwidth(width);
    else
        mTextWidth = width;
}

void Notebook::setTextWidthUpdate(Command& command)
{
    command.setEnabled(isEditable());
}

void Notebook::viewPlotRecalculate()
{
    mEvaluation->recalculatePlot(mEdit ? mEdit->activePlotItem() : nullptr);
}

void Notebook::viewPlotRecalculateUpdate(Command& command)
{
    command.setEnabled(isEditable() &&
                       mEvaluation->canRecalculatePlot(mEdit ? mEdit->activePlotItem() : nullptr));
}

void Notebook::viewPlotStopRecalculate()
{
    // The running evaluation is stopped before the recalculation state is ended.
    stopEvaluation();
    mEvaluation->stopRecalculatePlot();
}

void Notebook::viewPlotStopRecalculateUpdate(Command& command)
{
    stopEvaluationUpdate(command);
}

void Notebook::completeWord()
{
    if (!isEditable())
        return;
    QString const word = sheetWordFromContext(mCompletionStart, mCompletionEnd);
    if (word.isEmpty())
        return;
    // Returns at once if a kernel is connected, otherwise waits for the start. It reports no
    // result, so the pointers are tested afterwards.
    startKernel();
    if (!mKernel || !mHandler)
        return;
    // Must come after startKernel, which sets the state back to EvalIdle at the end of a
    // successful start. If the request can not be sent, both the handler's state and this one are
    // undone.
    setEvalState(EvalInput);
    KernelState const before = mHandler->state();
    mHandler->setState(KernelBusy);
    if (!mKernel->send_completion_wanted(word.toLocal8Bit().constData())) {
        mHandler->setState(before);
        setEvalState(EvalIdle);
    }
}

void Notebook::completeWordUpdate(Command& command)
{
    if (isEditable())
        command.setEnabled(sheetHasWordFromContext());
}
