// The notebook's kernel: start, start-up request, the user's consent to
// the start-up commands of a notebook file, and the end of the connection.
#include "kernelhandler.h"
#include "notebook.h"
#include "notebookevaluation.h"

#include "client/mt_kernel.h"
#include "sheet/notebookarchive.h"
#include "notebookservices.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace {

// The result is 64 hexadecimal digits whatever the text. It has no slash, which QSettings would
// take as the start of a subgroup, so a hashed path can be part of a key.
QString textHash(QString const& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString const kStartUpGroup = QStringLiteral("notebook/startup");

}  // namespace

// Backslashes must be doubled before quotes are escaped. The text a"b becomes a\"b; in the other
// order the new backslash would be doubled to a\\"b, and the quote would end the string early.
QString Notebook::escapeKalixString(QString const& text)
{
    QString s = text;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return s;
}

// Without a kernel both results are set to zero, so a caller can show them without checking the
// state first.
Notebook::KernelState Notebook::kernelState(uint64_t& memory, uint64_t& time) const
{
    if (mHandler && mKernel)
        return mHandler->state(memory, time);
    memory = 0;
    time = 0;
    return NoKernel;
}

// Empty for a notebook without a path. For /d/x.nb the first variable gets /d and the second
// /d/x.nb. Both values go into one arg call, so a folder whose name contains %2 is not taken for a
// placeholder. The trailing separator lets startUpCommandText append more commands.
QString Notebook::assignNotebookPathCommand() const
{
    if (mDocumentPath.isEmpty())
        return QString();
    QFileInfo const info(mDocumentPath);
    return QStringLiteral(
               "protect(NOTEBOOKPATH,Error): protect(NOTEBOOKFILE,Error): "
               "sysassign(NOTEBOOKPATH,\"%1\"): sysassign(NOTEBOOKFILE,\"%2\"): ")
        .arg(escapeKalixString(info.absolutePath()), escapeKalixString(info.absoluteFilePath()));
}

// The path assignments come first, so the script and the commands after them can use the
// variables. They are returned even when runStartUp is false; only the notebook's own script and
// commands depend on it.
QString Notebook::startUpCommandText(bool runStartUp) const
{
    QString text = assignNotebookPathCommand();
    if (!runStartUp || !mArchive)
        return text;
    NotebookSettings const& settings = *mArchive->settings();
    QString script = settings.startUpScript();
    if (!script.isEmpty()) {
        // A relative script belongs to the notebook's folder: init.kx beside /d/x.nb is read as
        // /d/init.kx. Without a document path it is left as it is.
        if (!mDocumentPath.isEmpty() && QFileInfo(script).isRelative())
            script = QFileInfo(mDocumentPath).absolutePath() + QLatin1Char('/') + script;
        text += QStringLiteral("traperror(read(\"%1\",Quiet)): ").arg(escapeKalixString(script));
    }
    // Appended unescaped, because this is command text and not the content of a string.
    text += settings.startUpCommand();
    return text;
}

void Notebook::trustStartUpText()
{
    if (!mArchive)
        return;
    NotebookSettings const& s = *mArchive->settings();
    // The zero character keeps the two parts apart: script a with command bc would otherwise hash
    // like script ab with command c. startUpAllowed builds its hash the same way, and the two must
    // stay equal for the entry to be found.
    mTrustedStartUp << textHash(s.startUpScript() + QChar(0) + s.startUpCommand());
}

// Looks for an answer in order: nothing to run, a text accepted in this notebook object, an answer
// kept in the settings, and last the user. With ask false an open question counts as no and is not
// stored, so it can still be asked later.
bool Notebook::startUpAllowed(bool ask)
{
    if (!mArchive)
        return false;
    NotebookSettings const& s = *mArchive->settings();
    if (s.startUpScript().isEmpty() && s.startUpCommand().isEmpty())
        return true;
    QString const hash = textHash(s.startUpScript() + QChar(0) + s.startUpCommand());
    if (mTrustedStartUp.contains(hash))
        return true;
    // Answers are kept per notebook path and text.
    QString const key = kStartUpGroup + QLatin1Char('/') +
                        textHash(QFileInfo(mDocumentPath).absoluteFilePath()) + QLatin1Char('-') +
                        hash;
    QSettings settings;
    QVariant const kept = settings.value(key);
    // An invalid value means the question was never answered, while a stored false is a real
    // answer and is returned without asking. Since path and text are both in the key, changing
    // either one brings the question back.
    if (kept.isValid())
        return kept.toBool();
    if (!ask)
        return false;
    bool const run = askStartUp(s.startUpScript(), s.startUpCommand());
    settings.setValue(key, run);
    if (run)
        mTrustedStartUp << hash;
    return run;
}

bool Notebook::askStartUp(QString const& script, QString const& commands)
{
    QMessageBox box(QMessageBox::Warning, messageBoxTitle(),
                    tr("This Notebook runs commands when its kernel starts:"),
                    QMessageBox::NoButton, dialogParent());
    QString details;
    if (!script.isEmpty())
        details += tr("Start-up script: %1\n").arg(script);
    if (!commands.isEmpty())
        details += tr("Start-up commands:\n%1").arg(commands);
    box.setInformativeText(details);
    QPushButton* run = box.addButton(tr("Run"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(tr("Skip"), QMessageBox::RejectRole);
    // Skip is both the default and the escape button, so pressing Enter, pressing Escape or
    // closing the box does not run the commands.
    box.setDefaultButton(skip);
    box.setEscapeButton(skip);
    box.exec();
    return box.clickedButton() == run;
}

// The caller owns the returned kernel and has to delete it. Null means that it could not be
// created.
MTudsKernel* Notebook::connectKernel(QByteArray const& program, KernelHandler* handler)
{
    MTudsKernel* kernel = nullptr;
    if (!MTudsKernel::new_kernel(program.constData(), handler, &kernel, nullptr))
        return nullptr;
    return kernel;
}

// Returns only when the kernel is ready, has failed or has run out of time. Success shows in
// mKernel alone, so callers must test it afterwards.
void Notebook::startKernel()
{
    if (mKernel)
        return;
    // Kept before the start, because kernelOutputReported can overwrite both members with the new
    // kernel's own values while the loop below runs.
    bool const pretty = mPrettyPrint;
    long const width = mTextWidth;
    // Without the application there is no kernel to start (nor a watch on
    // its socket).
    NotebookServices* services = NotebookServices::provider();
    QString const program = services ? services->kernelExePath(false) : QString();
    QFileInfo const info(program);
    // Without services the path is empty and fails this test, so services is not null further
    // down.
    if (!info.isFile() || !info.isExecutable()) {
        // Where it looked and where to change that, after the message.
        showError(tr("No kernel found, can not start.") + QStringLiteral("\n\n") +
                  tr("Looked for: %1\nThe kernel's path is set in Tools > Configure > Kernel.")
                      .arg(QDir::toNativeSeparators(program)));
        return;
    }
    // The user decides on the notebook's start-up commands before they run.
    startUpAllowed(true);
    if (!mHandler)
        mHandler = std::make_unique<KernelHandler>(this);
    // The handler is kept from one kernel to the next. A quit left from the previous one would end
    // the wait below at once.
    mHandler->clearQuit();
    setEvalState(EvalStartingKernel);
    mHandler->setState(KernelStarting);

    if (MTudsKernel* kernel = connectKernel(QFile::encodeName(program), mHandler.get())) {
        int const fd = kernel->get_client_fd();
        if (fd >= 0) {
            mKernel = kernel;
            mKernelFd = fd;
            services->startKernelInput(fd);
        } else {
            // Without a descriptor there is nothing to watch for replies. mKernel has not taken
            // this kernel yet, so it is deleted here, and the null mKernel leads to the common
            // failure branch.
            delete kernel;
        }
    }
    if (!mKernel) {
        mHandler->setState(NoKernel);
        setEvalState(EvalIdle);
        showError(tr("Can not start kernel."));
        return;
    }
    if (!mKernel->send_new_client(nullptr, nullptr, 2, 2, 4, 0x4FC22)) {
        showError(tr("Can not connect to kernel."));
        tearDownKernel();
        return;
    }

    // Wait for the kernel's ready and the end of the start-up request, with
    // a timer that wakes the loop to look at the clock.
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(50);
    mStartWaiting = true;
    // Events handled inside the loop can change the state or clear mKernel, so each condition is
    // read afresh on every pass. User input is held back meanwhile, which keeps commands from
    // being started by key or mouse during the wait.
    while (mHandler->state() != KernelReady && mHandler->state() != NoKernel && mKernel &&
           !mHandler->quitSeen() && clock.elapsed() < kStartTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    mStartWaiting = false;
    // Covers a quit, a timeout and a failed state while the kernel object still exists. If it was
    // torn down during the wait, only the evaluation state is reset below.
    if (mKernel && mHandler->state() != KernelReady) {
        tearDownKernel();
        showError(tr("Can not start kernel."));
        return;
    }
    if (mKernel) {
        mKernel->send_pretty_print(pretty);
        mKernel->send_textwidth(width);
    }
    setEvalState(EvalIdle);
}

// With behind true the request is sent without touching the handler's state or the timing, and
// only the result of the send is returned.
bool Notebook::runStartUp(bool behind)
{
    if (!mKernel)
        return false;
    mKernel->send_status_wanted();
    // No dialog opens here: startKernel has already asked, and this call picks up the answer. A no
    // leaves just the path assignments, and an empty text is still sent, as a single zero byte.
    QString const text = startUpCommandText(startUpAllowed(false));
    if (!behind)
        mHandler->setState(KernelBusy);
    // The stream points into these bytes, so they have to stay unchanged until send_cmd returns.
    QByteArray bytes = text.toLocal8Bit();
    bytes.append('\0');
    MTbufferStream stream(reinterpret_cast<unsigned char*>(bytes.data()),
                          static_cast<unsigned int>(bytes.size()));
    MTmemoryData payload("_lan", MTformat::Text, &stream);
    bool const sent =
        mKernel->send_cmd(reinterpret_cast<void*>(intptr_t(kHiddenCommand)), &payload, 1, "_nul");
    if (behind)
        return sent;
    if (sent) {
        mHandler->startTiming();
        startStatusTimer();
    } else {
        mHandler->setState(KernelReady);
    }
    return sent;
}

// Can be called without a kernel; the evaluation is then still stopped and told. The handler is
// not deleted and serves the next start.
void Notebook::tearDownKernel()
{
    stopAutoEvaluate(false);
    mEvaluation->kernelGone();
    if (!mKernel)
        return;
    // The watch ends on the descriptor it began with: a kernel that said
    // quit has already closed its socket.
    if (mKernelFd >= 0)
        if (NotebookServices* services = NotebookServices::provider())
            services->stopKernelInput(mKernelFd);
    mKernelFd = -1;
    // The member is cleared before the delete, so code that runs during the destruction finds no
    // kernel to send to.
    MTudsKernel* kernel = mKernel;
    mKernel = nullptr;
    delete kernel;
    if (mStatusTimer) {
        killTimer(mStatusTimer);
        mStatusTimer = 0;
    }
    mHandler->setState(NoKernel);
    emit commandStateChanged();
}

void Notebook::kernelStateReported(bool commands)
{
    emit kernelStateChanged();
    if (commands)
        emit commandStateChanged();
}

// With a kernel connected, this is where the output settings change: the toggles and the width
// dialog only send requests.
void Notebook::kernelOutputReported(bool typeset, bool prettyPrint, long textWidth)
{
    mTypesetOutput = typeset;
    mPrettyPrint = prettyPrint;
    mTextWidth = textWidth;
}

void Notebook::kernelQuit()
{
    // Does nothing unless a quit was really seen. After the first call mKernel is null, so a
    // repeated call shows no second message.
    if (!mKernel || !mHandler || !mHandler->quitSeen())
        return;
    tearDownKernel();
    showError(tr("The kernel has ended the connection."));
}

void Notebook::disconnectKernel()
{
    if (!mKernel)
        return;
    QMessageBox::StandardButton const answer =
        QMessageBox::warning(dialogParent(), messageBoxTitle(),
                             tr("Do you want to disconnect the kernel from this Notebook?\n"
                                "The kernel will quit and you will loose its current state."),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // The kernel may have ended while the box was open; tearDownKernel tests mKernel itself and
    // then has nothing left to delete.
    if (answer == QMessageBox::Yes)
        tearDownKernel();
}

void Notebook::startKernelUpdate(Command& command)
{
    command.setEnabled(!mKernel);
}

void Notebook::disconnectKernelUpdate(Command& command)
{
    // The opposite of startKernelUpdate, so exactly one of the two commands is enabled for a given
    // mKernel.
    command.setEnabled(mKernel != nullptr);
}
