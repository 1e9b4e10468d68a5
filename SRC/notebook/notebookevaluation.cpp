/*
 * Sends a sheet's calculations to the kernel one request at a time and puts what comes back behind
 * the input it belongs to. start() takes the first calculation from prepareEvaluate and sends its
 * text; finish() then ends the evaluation or asks the client for evaluateNext(), which goes on
 * with prepareNextEvaluate until it yields nothing. Outputs go to mCurrent, text by way of
 * mPending and a timer, formulas and plots directly after a flush. mState gates new work, while
 * mRunState keeps the kind of run; after stopAuto the two can differ. The sheet's cleanup precedes
 * setState(EvalIdle), which notifies the client and lets a waiting command run.
 */
#include "notebookevaluation.h"

#include <sys/stat.h>
#include <unistd.h>

#include "client/mt_kernel.h"
#include "sheet/notebookarchive.h"
#include "sheet/notebooksettings.h"
#include "sheet/sheetdocument.h"
#include "sheet/sheetview.h"
#include "sheetio/zel_token.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

namespace {

constexpr int kMinFlushDelayMs = 50;

// The input text with its line separators as line feeds; a formula in it
// is its text in the language, another object nothing.
QString inputText(SheetDocument* sheet, QTextBlock const& block)
{
    QString text;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        QTextFragment const fragment = it.fragment();
        QTextCharFormat const format = fragment.charFormat();
        if (format.objectType() == QTextFormat::NoObject) {
            text += fragment.text();
            continue;
        }
        QString const formula = SheetDocument::formulaText(format, &sheet->mathScene());
        // Qt merges neighbouring characters of equal format into one fragment, so a formula that
        // stands twice in a row arrives here as one fragment with two object characters. Counting
        // them gives "x^2x^2" for a formula "x^2", where one append per fragment would lose the
        // second.
        for (int i = fragment.text().count(QChar(Sheet::kObjectChar)); i > 0; --i)
            text += formula;
    }
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    return text;
}

// Whether a plot file named by the kernel is one the plot library wrote
// for this session: a plain file of this user, alone under its name, in
// the private temporary folder of the kernel with that process id (a
// folder of this user, open to no one else). Only such a file is taken
// over (moved, and removed when it cannot be stored); any other, also one
// of another session's kernel, is copied and stays.
bool isKernelPlotFile(QString const& path, long kernelPid)
{
    if (kernelPid <= 0)
        return false;
    // For process id 4711 a path such as /tmp/kalix.4711.aB3xY9/Qw12Er.xpd matches; another id, a
    // deeper folder or another ending does not. The name is tested before the file system is
    // asked, so other paths cost no lstat.
    QRegularExpression const name(
        QStringLiteral("^/tmp/kalix\\.%1\\.[A-Za-z0-9]{6}/[A-Za-z0-9]{6}\\.xpd$").arg(kernelPid));
    if (!name.match(path).hasMatch())
        return false;
    QByteArray const file = QFile::encodeName(path);
    QByteArray const folder = file.left(file.lastIndexOf('/'));
    struct stat dir, st;
    // lstat does not follow symbolic links, so a link in place of the folder or of the file fails
    // the type test. The mask 07777 includes the set-id and sticky bits: a folder with mode 01700
    // is refused as well as one with 0755. A failing call gives false, which means copying.
    return ::lstat(folder.constData(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
           dir.st_uid == ::getuid() && (dir.st_mode & 07777) == 0700 &&
           ::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
           st.st_nlink == 1;
}

// A file the sheet may copy: a plain one (a pipe or a device never ends).
bool isPlainFile(QString const& path)
{
    struct stat st;
    // Unlike lstat above, stat follows symbolic links, so a link to a plain file counts as one. A
    // missing file gives false.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

QString const NotebookEvaluation::kLineBreak = SheetCalculations::lineBreak();
// A dark red, apart from the inputs' red: its contrast on white is 5.6,
// above the 4.5 that text asks for.
QColor const NotebookEvaluation::kErrorColor(0xc6, 0x28, 0x28);

NotebookEvaluation::NotebookEvaluation(Client& client) : mClient(client)
{
    mFlushTimer.setSingleShot(true);
    mFlushTimer.setInterval(kMinFlushDelayMs);
    // The lambda holds a bare this. The timer is a member and goes with the object, so it can not
    // fire into a destroyed one.
    QObject::connect(&mFlushTimer, &QTimer::timeout, [this] { flushOutput(); });
}

NotebookEvaluation::~NotebookEvaluation() = default;

// The run state.

void NotebookEvaluation::setState(Notebook::EvaluateState state)
{
    // The old state is compared before it is overwritten, so evaluationEnded() is told only of a
    // real change to idle. The pending command does not depend on that: setting idle while already
    // idle still queues it.
    bool const ended = mState != Notebook::EvalIdle && state == Notebook::EvalIdle;
    mState = state;
    if (state == Notebook::EvalIdle && !mPendingCommands.isEmpty())
        mClient.runLater([this] { runPendingCommand(); });
    if (ended)
        mClient.evaluationEnded();
}

void NotebookEvaluation::runPendingCommand()
{
    // The state is tested again because this runs later from the event loop, and a new evaluation
    // may have begun since it was queued. Only one text is taken; when it finishes,
    // setState(EvalIdle) queues the next, which keeps them in order and one at a time.
    if (mState != Notebook::EvalIdle || mPendingCommands.isEmpty())
        return;
    evaluateCommand(mPendingCommands.takeFirst());
}

bool NotebookEvaluation::kernelReady() const
{
    return mClient.hasKernel() && mClient.kernelState() == Notebook::KernelReady;
}

void NotebookEvaluation::start(Notebook::EvaluateState state)
{
    if (mState != Notebook::EvalIdle)
        return;
    mClient.startKernel();
    if (!kernelReady() || !mClient.hasSheet())
        return;
    QString text;
    // The state goes in by reference: a selection over several calculations turns EvalInput into
    // EvalFromBegin, and setState below must get the changed value, or finish() would end the run
    // after its first calculation.
    if (!prepareEvaluate(state, text))
        return;
    setState(state);
    evaluateInput(text);
}

bool NotebookEvaluation::evaluateInput(QString const& text)
{
    if (mClient.hasKernel() && mClient.sendRequest(text, Notebook::kUserCommand))
        return true;
    // The sheet is released before the state becomes idle, so that work triggered by the idle
    // state finds no half-open run.
    abortEvaluate();
    setState(Notebook::EvalIdle);
    mClient.showError(Notebook::tr("Can not send command to kernel."));
    return false;
}

bool NotebookEvaluation::evaluateCommand(QString const& text)
{
    mClient.startKernel();
    if (!mClient.hasKernel())
        return false;
    setState(Notebook::EvalInput);
    if (mClient.sendRequest(text, Notebook::kHiddenCommand))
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
        // A hidden request is taken as the end of an evaluation only in the state that
        // evaluateCommand sets. If it finishes in a state of a longer run, that run is left alone
        // and its own requests carry it on.
        if (mState == Notebook::EvalInput)
            setState(Notebook::EvalIdle);
        return true;
    }
    if (!mClient.hasSheet())
        return false;
    if (mState & 4) {
        mClient.postNextStep();
    } else if (mState == Notebook::EvalInput) {
        // This is also how a stopped run ends: stopAuto has set mState to EvalInput, but mRunState
        // still holds the run's kind, and finishEvaluate chooses the cursor's place by it.
        finishEvaluate();
        setState(Notebook::EvalIdle);
    }
    return true;
}

void NotebookEvaluation::evaluateNext()
{
    // The step was posted earlier, and a stop in between may have taken the run state away; the
    // late event must then send nothing.
    if (!(mState & 4))
        return;
    if (kernelReady() && mClient.hasSheet()) {
        QString text;
        if (prepareNextEvaluate(text)) {
            evaluateInput(text);
        } else {
            finishEvaluate();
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
    switch (mClient.hasKernel() ? mClient.kernelState() : Notebook::NoKernel) {
    case Notebook::KernelStarting:
        setState(Notebook::EvalStartingKernel);
        break;
    case Notebook::KernelBusy:
        // The request that runs now is allowed to finish, and changing the state alone keeps
        // finish() from posting another step. mCurrent is kept, so output that still arrives has
        // its place.
        setState(Notebook::EvalInput);
        if (sendStop)
            mClient.sendStop();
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
    // The list is cleared before the state becomes idle: setState would otherwise queue a waiting
    // text, and evaluateCommand would start a new kernel for it.
    mPendingCommands.clear();
    setState(Notebook::EvalIdle);
}

void NotebookEvaluation::abandonSheet()
{
    // A run state of 0 means that the sheet is in no evaluation, as during a hidden command or a
    // plot's recalculation, so there is nothing to abort and undo stays as it is.
    if (mRunState != 0)
        abortEvaluate();
}

// Recalculating the plot open in place. The command takes a reference on
// the plot, which the plot file of the recalculation, or the stop,
// releases.

void NotebookEvaluation::recalculatePlot(InlineObjectItem* plot)
{
    if (mState != Notebook::EvalIdle)
        return;
    mClient.startKernel();
    if (!kernelReady() || !mClient.hasSheet())
        return;
    mRecalculating = nullptr;
    if (!plot)
        return;
    plot->stopAnimation();
    QString const text = plot->makeKalixCommand(true);
    if (text.isEmpty())
        return;
    // The reference is set before sending, so that the reply finds its plot. If sending fails it
    // is dropped again, since no plot file will come to release it.
    mRecalculating = plot;
    setState(Notebook::EvalInput);
    if (!mClient.sendRequest(text, Notebook::kReplotCommand)) {
        setState(Notebook::EvalIdle);
        stopRecalculatePlot();
    }
}

bool NotebookEvaluation::canRecalculatePlot(InlineObjectItem* plot) const
{
    return mClient.hasSheet() && plot && plot->canRecalculate();
}

void NotebookEvaluation::stopRecalculatePlot()
{
    mRecalculating = nullptr;
}

// The sheet's side.

SheetDocument* NotebookEvaluation::sheet() const
{
    return mClient.evaluatedSheet();
}

NotebookSettings* NotebookEvaluation::settings() const
{
    SheetDocument* s = sheet();
    NotebookArchive* archive = s ? s->archive() : nullptr;
    return archive ? archive->settings() : nullptr;
}

QTextCursor NotebookEvaluation::viewCursor() const
{
    SheetDocument* s = sheet();
    if (!s)
        return QTextCursor();
    return s->view() ? s->view()->viewCursor() : QTextCursor(s);
}

void NotebookEvaluation::showCursor(QTextCursor const& cursor)
{
    SheetDocument* s = sheet();
    if (s && s->view())
        s->view()->showCursor(cursor);
}

QTextFrame* NotebookEvaluation::currentCalculation() const
{
    return SheetCalculations::at(sheet(), viewCursor().position());
}

bool NotebookEvaluation::hasInput() const
{
    SheetDocument* s = sheet();
    if (!s)
        return false;
    QTextCursor const cursor = viewCursor();
    if (!cursor.hasSelection())
        return currentCalculation() != nullptr;
    // Blocks are tried from the one holding the selection's start up to one that begins exactly at
    // its end. With a selection from 10 to 25 and blocks at 8, 20 and 25, all three are looked at.
    for (QTextBlock b = s->findBlock(cursor.selectionStart());
         b.isValid() && b.position() <= cursor.selectionEnd(); b = b.next())
        if (SheetCalculations::at(s, b.position()))
            return true;
    return false;
}

void NotebookEvaluation::setUndo(bool on)
{
    if (SheetDocument* s = sheet())
        s->setUndoRedoEnabled(on);
}

bool NotebookEvaluation::removeOutput(QTextFrame* calculation)
{
    QTextBlock const output = SheetCalculations::outputBlock(calculation);
    if (!output.isValid())
        return false;
    // The output block with the break before it.
    QTextCursor cursor(sheet());
    beginStep(cursor);
    // For an output block at 40 with length 11 the selection runs from 39 to 50: the separator
    // before the block and its ten characters go, while the end mark at 50 stays, since it closes
    // the calculation's frame.
    cursor.setPosition(output.position() - 1);
    cursor.setPosition(output.position() + output.length() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    return true;
}

void NotebookEvaluation::beginStep(QTextCursor& cursor)
{
    // Joining when nothing of the evaluation is recorded yet would join the
    // user's last edit, and undo would take that back with the outputs.
    if (mStepBegun) {
        cursor.joinPreviousEditBlock();
    } else {
        cursor.beginEditBlock();
        mStepBegun = true;
    }
}

bool NotebookEvaluation::prepareEvaluate(Notebook::EvaluateState& state, QString& text)
{
    flushOutput();
    SheetDocument* s = sheet();
    if (!s || (s->view() && s->view()->viewReadOnly()))
        return false;
    mRunState = 0;
    mLast = nullptr;
    QTextCursor const cursor = viewCursor();
    QTextFrame* first = nullptr;
    QTextFrame* last = nullptr;
    switch (state) {
    case Notebook::EvalInput:
        if (cursor.hasSelection()) {
            first = SheetCalculations::findForward(s, cursor.selectionStart());
            QTextFrame* end = SheetCalculations::findBackward(s, cursor.selectionEnd());
            if (!first || !end)
                return false;
            if (end != first) {
                state = Notebook::EvalFromBegin;
                last = end;
            }
        } else {
            first = currentCalculation();
        }
        break;
    case Notebook::EvalFromBegin:
        last = SheetCalculations::findBackward(s, cursor.selectionEnd());
        if (!last)
            return false;
        first = SheetCalculations::findForward(s, 0);
        break;
    case Notebook::EvalToEnd:
        first = SheetCalculations::findForward(s, cursor.selectionStart());
        break;
    case Notebook::EvalAny:
        first = SheetCalculations::findForward(s, 0);
        break;
    default:
        return false;
    }
    if (!first)
        return false;
    QTextBlock const input = s->findBlock(first->firstPosition());
    if (!input.isValid())
        return false;
    text = inputText(s, input);
    if (state != Notebook::EvalInput) {
        // Qt clears the undo stack when undo is switched off. This has to precede the removal of
        // unused inline objects, since a recorded step could otherwise bring back text that refers
        // to a removed one. finishEvaluate or abortEvaluate switches undo on again.
        setUndo(false);
        s->removeUnusedInlineObjects();
    }
    // From here the next change opens a new undo step. The removal of the old output below is
    // usually that change, and the new outputs join it, so one undo of a single evaluation takes
    // back both.
    mStepBegun = false;
    mStoppedAt = nullptr;
    removeOutput(first);
    mCurrent = first;
    mLast = last;
    mRunState = state;
    if (state != Notebook::EvalInput)
        showCurrent();
    return true;
}

bool NotebookEvaluation::prepareNextEvaluate(QString& text)
{
    flushOutput();
    SheetDocument* s = sheet();
    if (!s || !mCurrent || !(mRunState & 4))
        return false;
    // A run to a last calculation ends there, also when that calculation
    // has been deleted meanwhile: the run never goes past where it was
    // asked to stop.
    if (mRunState == Notebook::EvalFromBegin && (!mLast || mCurrent == mLast))
        return false;
    QTextFrame* next = nullptr;
    // The next calculation is searched for in the sheet as it is now, so one inserted or deleted
    // during the run is taken into account. If the current one itself was deleted, its guarded
    // pointer is null and the run has already ended above.
    for (QTextBlock b = s->findBlock(mCurrent->lastPosition() + 1); b.isValid(); b = b.next()) {
        QTextFrame* f = SheetCalculations::at(s, b.position());
        if (f && f != mCurrent) {
            next = f;
            break;
        }
    }
    if (!next)
        return false;
    mCurrent = nullptr;
    QTextBlock const input = s->findBlock(next->firstPosition());
    if (!input.isValid())
        return false;
    text = inputText(s, input);
    removeOutput(next);
    mCurrent = next;
    showCurrent();
    return true;
}

void NotebookEvaluation::showCurrent()
{
    QTextCursor cursor(sheet());
    cursor.setPosition(mCurrent->firstPosition());
    showCursor(cursor);
}

void NotebookEvaluation::showStoppedAt(QTextFrame* calculation)
{
    SheetDocument* s = sheet();
    int number = 0;
    int count = 0;
    QTextFrame* previous = nullptr;
    for (QTextBlock b = s->begin(); b.isValid(); b = b.next()) {
        QTextFrame* f = SheetCalculations::at(s, b.position());
        if (!f || f == previous)
            continue;
        // A calculation with an input and an output block is met twice in this walk; remembering
        // the last frame counts it once. With three such calculations and the error in the second,
        // the status bar says 2 of 3.
        previous = f;
        ++count;
        if (f == calculation)
            number = count;
    }
    QTextCursor cursor(s);
    cursor.setPosition(s->findBlock(calculation->firstPosition()).position());
    cursor.movePosition(QTextCursor::EndOfBlock);
    showCursor(cursor);
    mClient.showStatus(Notebook::tr("Evaluation stopped at input %1 of %2: it gave an error.")
                           .arg(number)
                           .arg(count));
}

void NotebookEvaluation::abortEvaluate()
{
    // Collected text belongs to mCurrent, so it goes in before that pointer is cleared; afterwards
    // prepareForOutput would refuse and the text would be lost.
    flushOutput();
    mCurrent = nullptr;
    mLast = nullptr;
    mStoppedAt = nullptr;
    if (mRunState != Notebook::EvalInput)
        setUndo(true);
    mRunState = 0;
}

void NotebookEvaluation::insertAtEnd(std::function<void(QTextCursor&)> const& insert)
{
    QTextCursor cursor(sheet());
    cursor.setPosition(mCurrent->lastPosition());
    beginStep(cursor);
    insert(cursor);
    cursor.endEditBlock();
    showCursor(cursor);
}

bool NotebookEvaluation::prepareForOutput()
{
    SheetDocument* s = sheet();
    if (!s || !mCurrent)
        return false;
    QTextBlock const input = s->findBlock(mCurrent->firstPosition());
    if (!input.isValid())
        return false;
    // Something behind the input's end means that an output block exists. An input at 10 with
    // length 6 ends at 15: a frame that also ends at 15 gets a new block, one that ends at 16
    // already has an empty one.
    if (input.position() + input.length() - 1 < mCurrent->lastPosition())
        return true;
    NotebookSettings* defaults = settings();
    insertAtEnd([&](QTextCursor& cursor) {
        cursor.insertBlock(defaults ? defaults->defaultBlockFormat(Zel::tok_kxOut)
                                    : QTextBlockFormat());
    });
    return true;
}

void NotebookEvaluation::insertOutput(char const* type, MTmemoryData* data)
{
    if (!sheet())
        return;
    insertEvaluatedOutput(type, data);
    if (qstrcmp(type, "_err") == 0) {
        // Only the first error of a run is remembered. The mark is set before stopAuto, because
        // with a busy kernel that merely changes mState, and finishEvaluate later compares the
        // mark with the calculation it ends.
        if ((mRunState & 4) && !mStoppedAt)
            mStoppedAt = mCurrent;
        stopAuto(false);
    }
}

void NotebookEvaluation::insertEvaluatedOutput(char const* type, MTmemoryData* data)
{
    if (!data || !sheet())
        return;
    bool const formula = qstrcmp(data->name(), "_con") == 0;
    // Collected text came earlier than this output, so it is inserted first to keep the kernel's
    // order. The flush may itself use up the room, so the test for a cut output follows it.
    if (formula || !mDeferText)
        flushOutput();
    // Past the sheet's room nothing more of this calculation goes in.
    if (outputCut())
        return;
    if (formula) {
        if (!prepareForOutput())
            return;
        // A formula needs one character for its object and the line break behind it. Without room
        // for both only the note goes in.
        if (outputRoom() < kLineBreak.size() + 1) {
            insertAtEnd([&](QTextCursor& cursor) { noteOutputCut(cursor); });
            return;
        }
        QString text;
        int const id = sheet()->insertInlineMath(data->stream(), type, &text);
        if (!id)
            return;
        NotebookSettings* defaults = settings();
        QTextCharFormat const outChar =
            defaults ? defaults->defaultCharFormat(Zel::tok_kxOut) : QTextCharFormat();
        QTextCharFormat format = defaults
                                     ? QTextCharFormat(defaults->defaultMathFormat(Zel::tok_kxOut))
                                     : QTextCharFormat();
        if (!text.isEmpty())
            format.setProperty(Sheet::KernelText, text);
        insertAtEnd([&](QTextCursor& cursor) {
            SheetCalculations::insertFormula(cursor, id, format, outChar);
        });
        return;
    }
    if (data->encoding() != MTformat::Text || !data->c_str())
        return;
    QString const text = SheetCalculations::outputText(QString::fromLocal8Bit(data->c_str()));
    if (text.isEmpty())
        return;
    QString const outType = QString::fromLocal8Bit(type);
    if (!mDeferText) {
        insertTextOutput({qMakePair(text, outType)});
        return;
    }
    SheetCalculations::collectText(mPending, text, outType);
    // A running timer is not restarted, so a steady stream of texts can not put off the insertion
    // again and again.
    if (!mFlushTimer.isActive())
        mFlushTimer.start();
}

void NotebookEvaluation::flushOutput()
{
    mFlushTimer.stop();
    if (mPending.isEmpty() || !sheet())
        return;
    TextPieces const pieces = std::move(mPending);
    // A moved-from container has no specified content, so it is emptied explicitly, and before the
    // insertion, so that the same pieces can not go in twice.
    mPending.clear();
    // A long output block takes long to lay out again: the next collection
    // waits in proportion, so that the layout never takes most of the time.
    QElapsedTimer clock;
    clock.start();
    insertTextOutput(pieces);
    // An insertion of 5 ms keeps the delay at the minimum of 50 ms, one of 30 ms gives 120 ms, and
    // one of 400 ms is held to 1000 ms. The value applies when the timer is next started.
    mFlushTimer.setInterval(int(qBound<qint64>(kMinFlushDelayMs, 4 * clock.elapsed(), 1000)));
}

void NotebookEvaluation::insertTextOutput(TextPieces const& pieces)
{
    if (!prepareForOutput())
        return;
    NotebookSettings* defaults = settings();
    QTextCharFormat const format =
        defaults ? defaults->defaultCharFormat(Zel::tok_kxOut) : QTextCharFormat();
    // Errors stand out from results in a colour of their own.
    QTextCharFormat error = format;
    error.setForeground(kErrorColor);
    // What the sheet has no room for is cut off, at a character.
    TextPieces fitting = pieces;
    qint64 room = outputRoom();
    bool cut = false;
    // With room for 10 characters and pieces of 6, 8 and 3, the first leaves 4, the second is cut
    // to 4 and the third is dropped, though it would have fit: the output must end at the cut.
    for (int i = 0; i < fitting.size(); ++i) {
        QString& text = fitting[i].first;
        if (text.size() <= room) {
            room -= text.size();
            continue;
        }
        text.truncate(int(qMax<qint64>(room, 0)));
        // A character outside the basic plane takes two code units. If the cut falls between them,
        // the first half is removed too, as it is no character alone.
        if (!text.isEmpty() && text.at(text.size() - 1).isHighSurrogate())
            text.chop(1);
        fitting.erase(fitting.begin() + i + 1, fitting.end());
        cut = true;
        break;
    }
    insertAtEnd([&](QTextCursor& cursor) {
        for (auto const& piece : fitting)
            if (!piece.first.isEmpty())
                SheetCalculations::insertText(
                    cursor, {piece}, piece.second == QLatin1String("_err") ? error : format);
        if (cut)
            noteOutputCut(cursor);
    });
}

qint64 NotebookEvaluation::outputRoom() const
{
    SheetDocument const* s = sheet();
    // The result can be negative when the sheet has already grown into the reserve, so callers
    // compare it as a signed number or clamp it to 0.
    return s ? Sheet::characterRoom(s) - Sheet::kOutputCutReserve : 0;
}

void NotebookEvaluation::noteOutputCut(QTextCursor& cursor)
{
    if (outputCut())
        return;
    mCut = mCurrent;
    NotebookSettings* defaults = settings();
    QTextCharFormat format =
        defaults ? defaults->defaultCharFormat(Zel::tok_kxOut) : QTextCharFormat();
    format.setForeground(kErrorColor);
    format.setProperty(Sheet::OutputType, QStringLiteral("_wrn"));
    // The note gets a line of its own: a break is put before it unless the cursor is at the
    // block's start or the text already ends with one.
    QString const before =
        cursor.block().text().endsWith(QChar::LineSeparator) || cursor.positionInBlock() == 0
            ? QString()
            : kLineBreak;
    cursor.insertText(before +
                          Notebook::tr("Output cut here: a sheet may hold at most %1 characters.")
                              .arg(Sheet::kMaxSheetCharacters) +
                          kLineBreak,
                      format);
}

void NotebookEvaluation::insertPlotOutput(char const* path)
{
    flushOutput();
    SheetDocument* s = sheet();
    if (!s || !path)
        return;
    QString const file = QFile::decodeName(path);
    // The result decides more than the copy: it is passed on to insertPlotFile as leave to take
    // the file itself. Every file that is not the kernel's own must at least be a plain one.
    bool const own = isKernelPlotFile(file, mKernelPid);
    if (!own && !isPlainFile(file))
        return;
    if (outputCut() || !prepareForOutput())
        return;
    if (outputRoom() < kLineBreak.size() + 1) {
        insertAtEnd([&](QTextCursor& cursor) { noteOutputCut(cursor); });
        return;
    }
    int const id = s->insertPlotFile(file, own);
    if (!id)
        return;
    NotebookSettings* defaults = settings();
    QTextCharFormat const outChar =
        defaults ? defaults->defaultCharFormat(Zel::tok_kxOut) : QTextCharFormat();
    insertAtEnd([&](QTextCursor& cursor) { SheetCalculations::insertPlot(cursor, id, outChar); });
}

void NotebookEvaluation::insertRecalculatePlotOutput(char const* path)
{
    if (!path)
        return;
    // The plot library's file is taken over or removed, never left behind;
    // any other file is only copied.
    QString const file = QFile::decodeName(path);
    bool const own = isKernelPlotFile(file, mKernelPid);
    if (SheetDocument* s = sheet(); s && (own || isPlainFile(file))) {
        s->replacePlotFile(mRecalculating.get(), file, own);
        // The plot may have a new size: the sheet is laid out again.
        s->markContentsDirty(0, s->characterCount());
    } else if (own) {
        QFile::remove(file);
    }
    mRecalculating = nullptr;
}

void NotebookEvaluation::insertCalculation(QTextCursor& cursor)
{
    SheetDocument* s = sheet();
    if (s->view() && s->view()->insertCalculationAt(cursor))
        return;
    NotebookSettings* defaults = settings();
    QTextFrameFormat frame =
        defaults ? defaults->defaultFrameFormat(Zel::tok_calc) : QTextFrameFormat();
    frame.setProperty(Sheet::CalcMark, 1);
    cursor.insertFrame(frame);
    if (defaults) {
        // insertFrame has moved the cursor inside the new frame, so these formats reach its first
        // block, the input, and not the text around it.
        cursor.setBlockFormat(defaults->defaultBlockFormat(Zel::tok_kxIn));
        cursor.setBlockCharFormat(defaults->defaultCharFormat(Zel::tok_kxIn));
    }
}

void NotebookEvaluation::finishEvaluate()
{
    flushOutput();
    // The calculation is kept in a local pointer because the members are cleared before the sheet
    // is changed further. It is read after the flush, which still needs mCurrent.
    QTextFrame* calculation = mCurrent;
    int const state = mRunState;
    mLast = nullptr;
    mRunState = 0;
    SheetDocument* s = sheet();
    if (!calculation || !s) {
        mCurrent = nullptr;
        setUndo(true);
        return;
    }
    mCurrent = nullptr;
    if (mStoppedAt == calculation) {
        mStoppedAt = nullptr;
        showStoppedAt(calculation);
        setUndo(true);
        return;
    }
    QTextBlock const next = s->findBlock(calculation->lastPosition() + 1);
    if (next.isValid() && next.position() > calculation->lastPosition()) {
        QTextCursor cursor(s);
        cursor.setPosition(next.position());
        // A block of length 1 holds only its separator, so this is an empty last line.
        bool const sheetEnd = next.length() == 1 && !next.next().isValid();
        QTextBlock const input = s->findBlock(calculation->firstPosition());
        // A run that ends with the input "2+2" before the empty last line goes on to the next
        // branch and gets a new input. If that last input is blank and has no output, the cursor
        // stays in it, so repeated runs do not pile up empty calculations. If another calculation
        // follows directly, the cursor moves into that one.
        if (state != Notebook::EvalInput && !SheetCalculations::at(s, next.position()) &&
            (!sheetEnd || (input.text().trimmed().isEmpty() &&
                           !SheetCalculations::outputBlock(calculation).isValid()))) {
            // A run leaves the cursor in an input, not in the text after
            // it: at the end of the last input it sent, also an empty one
            // at the end of the sheet.
            cursor.setPosition(input.position() + input.length() - 1);
            showCursor(cursor);
        } else if (sheetEnd) {
            // After the sheet's last input a new one waits, as after Return.
            showCursor(cursor);
            beginStep(cursor);
            insertCalculation(cursor);
            cursor.endEditBlock();
            showCursor(cursor);
        } else {
            showCursor(cursor);
        }
    }
    setUndo(true);
}

void NotebookEvaluation::dropSheet()
{
    // Collected text is discarded instead of flushed, since its sheet goes away. mState is left as
    // it is: a request may still be running, and its end or the kernel's is what makes the
    // notebook idle.
    mFlushTimer.stop();
    mPending.clear();
    mCurrent = nullptr;
    mLast = nullptr;
    mRunState = 0;
}
