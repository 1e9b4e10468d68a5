/*
 * Runs the editor's part of an evaluation, from picking a calculation to placing the kernel's
 * answers. prepareEvaluate() chooses the first calculation, removes its old output and hands out
 * its input. The insert methods then append to mCurrent, prepareNextEvaluate() moves a run on, and
 * finishEvaluate() or abortEvaluate() ends it. Deferred text waits in mPending, so the steps that
 * switch calculation or insert a formula or plot flush it first, which keeps outputs in order.
 * Edits open with beginStep(), which gathers them in one undo step, while a run over several
 * calculations has undo switched off until it ends.
 */
#include "sheetevaluation.h"

#include "client/mt_kernel.h"
#include "sheetio/zel_token.h"
#include "sheet/notebooksettings.h"
#include "sheet/sheetcalculations.h"
#include "sheet/sheetdocument.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

QString const SheetEvaluation::kLineBreak = SheetCalculations::lineBreak();

namespace {

// The first delay and the lower bound of later ones; flushOutput() raises the interval up to 1000
// ms when insertions are slow.
constexpr int kMinFlushDelayMs = 50;

// The input text with its line separators as line feeds.
QString inputText(QTextBlock const& block)
{
    // An input is a single block, so its line breaks are U+2028 characters inside the text. One
    // character replaces another, so offsets into the text stay the same.
    QString text = block.text();
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    return text;
}

}  // namespace

SheetEvaluation::SheetEvaluation(QTextEdit* editor, std::function<NotebookSettings*()> settings)
    : mEditor(editor),
      mSettings(std::move(settings))
{
    insertCalculation = [this](QTextCursor& cursor) { defaultInsertCalculation(cursor); };
    mFlushTimer.setSingleShot(true);
    mFlushTimer.setInterval(kMinFlushDelayMs);
    // The timer is a member, so it is gone together with the object that the lambda points to.
    QObject::connect(&mFlushTimer, &QTimer::timeout, [this] { flushOutput(); });
}

void SheetEvaluation::flushOutput()
{
    // A flush can come before the timer fires; stopping it here avoids a second, empty one.
    mFlushTimer.stop();
    if (mPending.isEmpty() || !mEditor)
        return;
    // The pieces are taken out before the insertion, so a nested flush would find nothing to
    // insert twice.
    TextPieces const pieces = std::move(mPending);
    mPending.clear();
    // A long output block takes long to lay out again: the next collection
    // waits in proportion, so that the layout never takes most of the time.
    QElapsedTimer clock;
    clock.start();
    insertTextOutput(pieces);
    // The wait is four times the last insertion, within 50 to 1000 ms: 5 ms gives 20 and so 50,
    // 100 ms gives 400, 300 ms gives 1200 and so 1000.
    mFlushTimer.setInterval(int(qBound<qint64>(kMinFlushDelayMs, 4 * clock.elapsed(), 1000)));
}

SheetDocument* SheetEvaluation::sheet() const
{
    return mEditor ? dynamic_cast<SheetDocument*>(mEditor->document()) : nullptr;
}

QTextFrame* SheetEvaluation::calculationAt(int position) const
{
    return SheetCalculations::at(sheet(), position);
}

QTextFrame* SheetEvaluation::currentCalculation() const
{
    return calculationAt(mEditor->textCursor().position());
}

QTextFrame* SheetEvaluation::findForward(int position) const
{
    return SheetCalculations::findForward(sheet(), position);
}

QTextFrame* SheetEvaluation::findBackward(int position) const
{
    return SheetCalculations::findBackward(sheet(), position);
}

bool SheetEvaluation::hasInput() const
{
    QTextCursor const cursor = mEditor->textCursor();
    if (!cursor.hasSelection())
        return currentCalculation() != nullptr;
    // The scan starts at the block that holds the selection start and tests each block at its own
    // first position, so a calculation that is only partly selected counts too.
    for (QTextBlock b = mEditor->document()->findBlock(cursor.selectionStart());
         b.isValid() && b.position() <= cursor.selectionEnd(); b = b.next())
        if (calculationAt(b.position()))
            return true;
    return false;
}

QString SheetEvaluation::calculationInput(QTextFrame* calculation)
{
    return SheetCalculations::input(calculation);
}

void SheetEvaluation::setUndo(bool on)
{
    if (mEditor)
        mEditor->document()->setUndoRedoEnabled(on);
}

bool SheetEvaluation::removeOutput(QTextFrame* calculation)
{
    QTextBlock const output = SheetCalculations::outputBlock(calculation);
    if (!output.isValid())
        return false;
    // The output block with the break before it.
    QTextCursor cursor(mEditor->document());
    beginStep(cursor);
    // A block's length counts its closing separator, which must stay because it ends the frame. An
    // output at position 10 with 5 characters has length 6, so 9 to 15 is selected: the break at 9
    // and the text, but not the separator at 15.
    cursor.setPosition(output.position() - 1);
    cursor.setPosition(output.position() + output.length() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    return true;
}

// The caller must close the block with endEditBlock() on the same cursor.
void SheetEvaluation::beginStep(QTextCursor& cursor)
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

// Starts an evaluation and returns the first input in text. The state is also an output: a
// selection that spans several calculations turns EvalInput into EvalFromBegin. On false nothing
// is to be sent, and the old output is still in place.
bool SheetEvaluation::prepareEvaluate(Notebook::EvaluateState& state, QString& text)
{
    // Text still waiting belongs to the calculation that is current now, so it must go in before
    // mCurrent changes.
    flushOutput();
    if (mEditor->isReadOnly())
        return false;
    mRunState = 0;
    mLast = nullptr;
    QTextCursor const cursor = mEditor->textCursor();
    QTextFrame* first = nullptr;
    QTextFrame* last = nullptr;
    switch (state) {
    case Notebook::EvalInput:
        if (cursor.hasSelection()) {
            first = findForward(cursor.selectionStart());
            QTextFrame* end = findBackward(cursor.selectionEnd());
            if (!first || !end)
                return false;
            // Here EvalFromBegin means only that the run stops at mLast; it begins at the first
            // selected calculation, not at the start of the document. With a single calculation
            // selected the state stays EvalInput.
            if (end != first) {
                state = Notebook::EvalFromBegin;
                last = end;
            }
        } else {
            first = currentCalculation();
        }
        break;
    case Notebook::EvalFromBegin:
        // The cursor, or the end of the selection, decides where the run stops; its start is
        // searched from position 0.
        last = findBackward(cursor.selectionEnd());
        if (!last)
            return false;
        first = findForward(0);
        break;
    case Notebook::EvalToEnd:
        first = findForward(cursor.selectionStart());
        break;
    case Notebook::EvalAny:
        first = findForward(0);
        break;
    default:
        return false;
    }
    if (!first)
        return false;
    QTextBlock const input = mEditor->document()->findBlock(first->firstPosition());
    if (!input.isValid())
        return false;
    text = inputText(input);
    if (state != Notebook::EvalInput) {
        // Switching undo off also clears the undo history, so no undo step can bring back an
        // inline object that the text no longer uses. That is why the unused ones are removed
        // after it.
        setUndo(false);
        if (auto* sheet = dynamic_cast<SheetDocument*>(mEditor->document()))
            sheet->removeUnusedInlineObjects();
    }
    // Must come before removeOutput(), so that the removal opens a new undo step and the outputs
    // that follow join it.
    mStepBegun = false;
    removeOutput(first);
    mCurrent = first;
    mLast = last;
    mRunState = state;
    if (state != Notebook::EvalInput)
        showCurrent();
    return true;
}

// Moves a run on to the next calculation and returns its input; false means that the run is over.
// Old outputs are removed one calculation at a time, so those not yet reached keep theirs.
bool SheetEvaluation::prepareNextEvaluate(QString& text)
{
    flushOutput();
    // Only run states with bit 4 set go on to another calculation.
    if (!mCurrent || !(mRunState & 4))
        return false;
    // A run to a last calculation ends there, also when that calculation
    // has been deleted meanwhile: the run never goes past where it was
    // asked to stop.
    if (mRunState == Notebook::EvalFromBegin && (!mLast || mCurrent == mLast))
        return false;
    QTextFrame* next = nullptr;
    // The search starts just behind the current frame and looks up the calculation at the start of
    // each block, so text between calculations is skipped.
    for (QTextBlock b = mEditor->document()->findBlock(mCurrent->lastPosition() + 1); b.isValid();
         b = b.next()) {
        QTextFrame* f = calculationAt(b.position());
        if (f && f != mCurrent) {
            next = f;
            break;
        }
    }
    if (!next)
        return false;
    // Cleared before the input is checked: if that fails, finishEvaluate() finds no current
    // calculation and only restores undo.
    mCurrent = nullptr;
    QTextBlock const input = mEditor->document()->findBlock(next->firstPosition());
    if (!input.isValid())
        return false;
    text = inputText(input);
    removeOutput(next);
    mCurrent = next;
    showCurrent();
    return true;
}

void SheetEvaluation::showCurrent()
{
    QTextCursor cursor(mEditor->document());
    cursor.setPosition(mCurrent->firstPosition());
    mEditor->setTextCursor(cursor);
    mEditor->ensureCursorVisible();
}

void SheetEvaluation::abortEvaluate()
{
    // Needs mCurrent, so it comes before the reset; the text collected so far is kept in the
    // document.
    flushOutput();
    mCurrent = nullptr;
    mLast = nullptr;
    // An evaluation of a single input never switched undo off. The test needs the old run state,
    // which is cleared afterwards.
    if (mRunState != Notebook::EvalInput)
        setUndo(true);
    mRunState = 0;
}

// Needs a current calculation; prepareForOutput() checks that and also provides the output block.
// All that insert does falls in one edit block, and the editor's read-only state is put back
// afterwards.
void SheetEvaluation::insertAtEnd(std::function<void(QTextCursor&)> const& insert)
{
    bool const readOnly = mEditor->isReadOnly();
    mEditor->setReadOnly(false);
    QTextCursor cursor(mEditor->document());
    // The last position still lies inside the frame, so what is inserted there becomes part of the
    // calculation.
    cursor.setPosition(mCurrent->lastPosition());
    beginStep(cursor);
    insert(cursor);
    cursor.endEditBlock();
    mEditor->setTextCursor(cursor);
    mEditor->setReadOnly(readOnly);
}

// Makes sure that the current calculation has an output block; false when there is no calculation
// to write to.
bool SheetEvaluation::prepareForOutput()
{
    if (!mCurrent)
        return false;
    QTextDocument* doc = mEditor->document();
    QTextBlock const input = doc->findBlock(mCurrent->firstPosition());
    if (!input.isValid())
        return false;
    // The input's closing separator is the frame's last position when there is no output yet. An
    // input at 10 with length 6 ends at 15: a frame that also ends at 15 gets a new block, one
    // that ends later already has its output.
    if (input.position() + input.length() - 1 < mCurrent->lastPosition())
        return true;
    NotebookSettings* settings = mSettings ? mSettings() : nullptr;
    insertAtEnd([&](QTextCursor& cursor) {
        cursor.insertBlock(settings ? settings->defaultBlockFormat(Zel::tok_kxOut)
                                    : QTextBlockFormat());
    });
    return true;
}

void SheetEvaluation::insertEvaluatedOutput(char const* type, MTmemoryData* data)
{
    if (!data)
        return;
    // The name of the data decides: "_con" is inserted as a formula, anything else is treated as
    // text.
    bool const formula = qstrcmp(data->name(), "_con") == 0;
    QString const outType = QString::fromLocal8Bit(type);
    // Waiting text is older than this output and must stand before it. This also empties the
    // collection after deferring has been switched off.
    if (formula || !mDeferText)
        flushOutput();
    if (formula) {
        if (!prepareForOutput())
            return;
        NotebookSettings* settings = mSettings ? mSettings() : nullptr;
        QTextCharFormat const outChar =
            settings ? settings->defaultCharFormat(Zel::tok_kxOut) : QTextCharFormat();
        auto* sheet = dynamic_cast<SheetDocument*>(mEditor->document());
        // The id stays 0 when the document is no sheet, and then no formula is inserted.
        int const id = sheet ? sheet->insertInlineMath(data->stream(), type) : 0;
        if (!id)
            return;
        QTextCharFormat const format =
            settings ? QTextCharFormat(settings->defaultMathFormat(Zel::tok_kxOut))
                     : QTextCharFormat();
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
    if (!mDeferText) {
        insertTextOutput({qMakePair(text, outType)});
        return;
    }
    SheetCalculations::collectText(mPending, text, outType);
    // A running timer is not restarted, so a steady stream of outputs cannot keep pushing the
    // insertion back.
    if (!mFlushTimer.isActive())
        mFlushTimer.start();
}

void SheetEvaluation::insertTextOutput(TextPieces const& pieces)
{
    if (!prepareForOutput())
        return;
    NotebookSettings* settings = mSettings ? mSettings() : nullptr;
    QTextCharFormat const format =
        settings ? settings->defaultCharFormat(Zel::tok_kxOut) : QTextCharFormat();
    insertAtEnd(
        [&](QTextCursor& cursor) { SheetCalculations::insertText(cursor, pieces, format); });
}

void SheetEvaluation::insertPlotOutput(char const* path)
{
    flushOutput();
    auto* sheet = dynamic_cast<SheetDocument*>(mEditor->document());
    if (!sheet || !path)
        return;
    // The plot is registered before the output block is made, so a plot without an id leaves no
    // empty block behind.
    int const id = sheet->insertPlotFile(QFile::decodeName(path), true);
    if (!id || !prepareForOutput())
        return;
    NotebookSettings* settings = mSettings ? mSettings() : nullptr;
    QTextCharFormat const outChar =
        settings ? settings->defaultCharFormat(Zel::tok_kxOut) : QTextCharFormat();
    insertAtEnd([&](QTextCursor& cursor) { SheetCalculations::insertPlot(cursor, id, outChar); });
}

QString SheetEvaluation::recalculateActivePlotCommand()
{
    // Drops the reference of an earlier recalculation, so that a return without a command leaves
    // none.
    mRecalculating = nullptr;
    InlineObjectItem* plot = activePlot ? activePlot() : nullptr;
    if (!plot)
        return QString();
    plot->stopAnimation();
    QString const command = plot->makeKalixCommand(true);
    // The reference is held only if there is a command to send, since only then does an answer or
    // a stop follow to release it.
    if (!command.isEmpty())
        mRecalculating = plot;
    return command;
}

bool SheetEvaluation::canRecalculateActivePlot() const
{
    InlineObjectItem* plot = activePlot ? activePlot() : nullptr;
    return plot && plot->canRecalculate();
}

void SheetEvaluation::insertRecalculatePlotOutput(char const* path)
{
    if (!path)
        return;
    // The kernel's file is taken over or removed, never left behind.
    QString const file = QFile::decodeName(path);
    if (auto* sheet = dynamic_cast<SheetDocument*>(mEditor->document()))
        sheet->replacePlotFile(mRecalculating.get(), file);
    else
        QFile::remove(file);
    mRecalculating = nullptr;
}

void SheetEvaluation::stopRecalculateActivePlot()
{
    mRecalculating = nullptr;
}

void SheetEvaluation::finishEvaluate()
{
    flushOutput();
    // Both values are copied because the members are reset before the rest of the work, which
    // still needs them.
    QTextFrame* calculation = mCurrent;
    int const state = mRunState;
    mLast = nullptr;
    mRunState = 0;
    if (!calculation) {
        setUndo(true);
        return;
    }
    mCurrent = nullptr;
    QTextDocument* doc = mEditor->document();
    QTextBlock const next = doc->findBlock(calculation->lastPosition() + 1);
    if (next.isValid() && next.position() > calculation->lastPosition()) {
        QTextCursor cursor(doc);
        cursor.setPosition(next.position());
        mEditor->setTextCursor(cursor);
        // Length 1 is an empty block, just its separator. If it is also the last of the document,
        // a single evaluation adds a new calculation there, so that the user can go on typing.
        if (state == Notebook::EvalInput && next.length() == 1 && !next.next().isValid()) {
            bool const readOnly = mEditor->isReadOnly();
            mEditor->setReadOnly(false);
            // Joins the step of the evaluation, so one undo takes back the outputs and the new
            // calculation together.
            beginStep(cursor);
            insertCalculation(cursor);
            cursor.endEditBlock();
            mEditor->setReadOnly(readOnly);
            mEditor->setTextCursor(cursor);
        }
        setUndo(true);
        mEditor->ensureCursorVisible();
        return;
    }
    setUndo(true);
}

void SheetEvaluation::defaultInsertCalculation(QTextCursor& cursor)
{
    NotebookSettings* settings = mSettings ? mSettings() : nullptr;
    QTextFrameFormat frame =
        settings ? settings->defaultFrameFormat(Zel::tok_calc) : QTextFrameFormat();
    // The mark makes the frame a calculation, so it is set even when there are no settings to give
    // a format.
    frame.setProperty(Sheet::CalcMark, 1);
    // insertFrame() leaves the cursor in the first block of the new frame, so the formats below
    // apply to the input.
    cursor.insertFrame(frame);
    if (settings)
        cursor.setBlockFormat(settings->defaultBlockFormat(Zel::tok_kxIn));
    if (settings)
        cursor.setBlockCharFormat(settings->defaultCharFormat(Zel::tok_kxIn));
}
