/*
 * Turns the callbacks of the kernel connection into changes of the notebook. Output and plots of
 * user commands go straight to the evaluation, while errors of other requests, prompts, help,
 * system commands and completions are posted as events and handled after the callback has
 * returned. State, memory and CPU time are kept here and reported to the notebook. The end of a
 * request makes the kernel ready and finishes the evaluation, except for start-up requests queued
 * by a reset in the middle of another request, which are counted and whose ends are swallowed.
 */
#include "kernelhandler.h"

#include <sys/socket.h>
#include <unistd.h>

#include "notebookevaluation.h"

#include "client/mt_kernel.h"
#include "notebookservices.h"

#include <QCoreApplication>

#include <vector>

namespace {

// The request tag travels as the pointer value itself; cid is never dereferenced.
Notebook::RequestTag tagOf(void* cid)
{
    return static_cast<Notebook::RequestTag>(reinterpret_cast<intptr_t>(cid));
}

// Copies the text, since the posted events that carry it are handled when data may be gone. Null
// data and other encodings give an empty array.
QByteArray textOf(MTmemoryData* data)
{
    if (!data || data->encoding() != MTformat::Text || !data->c_str())
        return QByteArray();
    return QByteArray(data->c_str());
}

}  // namespace

KernelHandler::KernelHandler(Notebook* notebook) : mNotebook(notebook) {}

// The new state is stored before the report, so a listener that asks for it gets the new value. An
// unchanged state reports nothing.
void KernelHandler::setState(Notebook::KernelState state)
{
    if (state == mState)
        return;
    mState = state;
    mNotebook->kernelStateReported(true);
}

// The time is the difference to the base set by startTiming: base 12 and last 15 give 3. A last
// time below the base gives 0 instead of wrapping around as unsigned.
Notebook::KernelState KernelHandler::state(uint64_t& memory, uint64_t& time) const
{
    memory = mMemory;
    time = mLastTime >= mTimeBase ? mLastTime - mTimeBase : 0;
    return mState;
}

void KernelHandler::on_init_wanted()
{
    MTkernel* k = mNotebook->kernelConnection();
    if (!k)
        return;
    NotebookServices* services = NotebookServices::provider();
    QList<QByteArray> args = services ? services->kernelArguments() : QList<QByteArray>();
    if (args.isEmpty()) {
        k->send_init(0, nullptr);
        return;
    }
    // argv borrows the buffers of args, so args must stay alive and unchanged until send_init
    // returns. The count goes along because no null pointer ends the array.
    std::vector<char*> argv;
    argv.reserve(static_cast<std::size_t>(args.size()));
    for (QByteArray& a : args)
        argv.push_back(a.data());
    k->send_init(static_cast<unsigned int>(argv.size()), argv.data());
}

void KernelHandler::on_kernel_ready()
{
    mNotebook->runStartUp();
}

// Requests other than user commands have no place in the sheet: their output is dropped, except
// for errors, which stop the automatic evaluation and are posted as a message if they have text.
void KernelHandler::on_output(void* cid, char const* type, MTmemoryData* data)
{
    if (tagOf(cid) == Notebook::kUserCommand) {
        mNotebook->mEvaluation->insertOutput(type, data);
        return;
    }
    if (qstrcmp(type, "_err") != 0)
        return;
    mNotebook->stopAutoEvaluate(false);
    QByteArray const text = textOf(data);
    if (!text.isEmpty())
        QCoreApplication::postEvent(mNotebook,
                                    new KernelMessage(Notebook::kErrorKernelMessage, text));
}

// If a user command resets the kernel, the count is 1: its own end passes this test and finishes
// the evaluation, and the hidden start-up end behind it lowers the count to 0. If a hidden request
// resets, its end is swallowed and the start-up end finishes instead.
void KernelHandler::on_finished(void* cid)
{
    // Requests end in the order they were sent, so the first hidden end
    // after a reset belongs to the request the reset came in, or to the
    // start-up request behind it: either way the later end is the one that
    // leaves the kernel idle.
    if (mStartUpsBehind > 0 && tagOf(cid) == Notebook::kHiddenCommand) {
        --mStartUpsBehind;
        return;
    }
    setState(Notebook::KernelReady);
    mNotebook->finishEvaluate(tagOf(cid) != Notebook::kUserCommand);
}

void KernelHandler::on_input_wanted(void*, bool text, MTmemoryData* prompt)
{
    int const type =
        text ? Notebook::kTextInputWantedKernelMessage : Notebook::kInputWantedKernelMessage;
    QCoreApplication::postEvent(mNotebook, new KernelMessage(type, textOf(prompt)));
}

void KernelHandler::on_help(char const* topic)
{
    QCoreApplication::postEvent(mNotebook,
                                new KernelMessage(Notebook::kHelpKernelMessage, QByteArray(topic)));
}

void KernelHandler::on_system(char const* command)
{
    QCoreApplication::postEvent(
        mNotebook, new KernelMessage(Notebook::kSystemKernelMessage, QByteArray(command)));
}

// The notebook takes the three output settings together, so each of these callbacks passes the
// other two on as they stand.
void KernelHandler::on_textwidth_changed(long width)
{
    mNotebook->kernelOutputReported(mNotebook->typesetOutput(), mNotebook->prettyPrint(), width);
}

void KernelHandler::on_pretty_print_changed(bool on)
{
    mNotebook->kernelOutputReported(mNotebook->typesetOutput(), on, mNotebook->textWidth());
}

void KernelHandler::on_format_changed(char const* type, MTformat const* format)
{
    if (qstrcmp(type, "_res") == 0 && format)
        mNotebook->kernelOutputReported(qstrcmp(format->name(), "_con") == 0,
                                        mNotebook->prettyPrint(), mNotebook->textWidth());
}

// The order of the offer decides the fallback: "_lan", "_txt" gives "_lan". The loop goes on after
// a fallback is found, because a wanted "_con" may come later. An offer of "_con" alone is taken
// even when typeset output is not wanted.
QByteArray KernelHandler::chooseFormat(bool wantTypeset, QList<QByteArray> const& offered)
{
    if (offered.isEmpty())
        return QByteArray();
    QByteArray fallback;
    for (QByteArray const& name : offered) {
        if (name == "_con") {
            if (wantTypeset)
                return name;
        } else if (fallback.isEmpty() && (name == "_txt" || name == "_lan" || name == "_nul")) {
            fallback = name;
        }
    }
    return fallback.isEmpty() ? offered.first() : fallback;
}

// Only results may be typeset; other output types ask for a plain format. A format without a name
// enters the offer as an empty name.
void KernelHandler::on_select_format(char const* type, unsigned int count, MTformat** formats)
{
    MTkernel* k = mNotebook->kernelConnection();
    if (!k || count == 0 || !formats)
        return;
    QList<QByteArray> offered;
    for (unsigned int i = 0; i < count; ++i)
        offered << QByteArray(formats[i] && formats[i]->name() ? formats[i]->name() : "");
    bool const wanted = qstrcmp(type, "_res") == 0 && mNotebook->typesetOutput();
    k->send_format(type, chooseFormat(wanted, offered).constData());
}

void KernelHandler::on_status(unsigned int, unsigned int res, unsigned int sec)
{
    mMemory = res;
    mLastTime = sec;
    mNotebook->kernelStateReported(false);
}

// A completion answer also ends its request, so it sets the kernel ready and finishes as a hidden
// request does.
void KernelHandler::on_input_completion(char const* list, char const* pref)
{
    QCoreApplication::postEvent(mNotebook, new CompletionMessage(Notebook::kCompletionKernelMessage,
                                                                 QByteArray(list ? list : ""),
                                                                 QByteArray(pref ? pref : "")));
    setState(Notebook::KernelReady);
    mNotebook->finishEvaluate(true);
}

// The process id stays 0 unless the socket is open, the query succeeds and the peer runs under the
// same user. It is set before the plot is inserted, and the tag then tells new output from a
// recalculated plot.
void KernelHandler::on_plot_result_file(void* cid, char const* name)
{
    // The kernel at the other end of the socket, by its credentials.
    long pid = 0;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (mNotebook->mKernelFd >= 0 &&
        ::getsockopt(mNotebook->mKernelFd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
        peer.uid == ::getuid())
        pid = long(peer.pid);
    mNotebook->mEvaluation->setKernelProcess(pid);
    switch (tagOf(cid)) {
    case Notebook::kUserCommand:
        mNotebook->mEvaluation->insertPlotOutput(name);
        break;
    case Notebook::kReplotCommand:
        mNotebook->mEvaluation->insertRecalculatePlotOutput(name);
        break;
    default:
        break;
    }
}

// The output settings are sent again before any start-up request, so that request already runs
// under them. It is counted only if runStartUp reports true, since otherwise no end would come to
// lower the count.
void KernelHandler::on_reset()
{
    if (MTkernel* k = mNotebook->kernelConnection()) {
        k->send_format("_res", mNotebook->typesetOutput() ? "_con" : "_txt");
        k->send_pretty_print(mNotebook->prettyPrint());
        k->send_textwidth(mNotebook->textWidth());
    }
    // A reset comes in the middle of the request that called it. The
    // start-up request then queues behind that request, and only the end of
    // that request may end the notebook's evaluation.
    if (mState == Notebook::KernelBusy && mNotebook->kernelConnection()) {
        if (mNotebook->runStartUp(true))
            ++mStartUpsBehind;
        return;
    }
    on_kernel_ready();
}

// Without a waiting period, kernelQuit is queued to the notebook; Qt drops the call if the
// notebook is destroyed first.
void KernelHandler::on_quit()
{
    mQuitSeen = true;
    // The connection may be destroyed only after this call has returned.
    if (!mNotebook->startWaiting())
        QMetaObject::invokeMethod(
            mNotebook, [n = mNotebook] { n->kernelQuit(); }, Qt::QueuedConnection);
}
