/*
 * Provides the rich-text editor for a notebook sheet, tying a Qt text widget to a sheet document
 * with formulas, calculation frames and saved page settings. Most editing starts in event(), which
 * either handles a key itself, passes it to Qt, or stores it while the notebook is at work. Stored
 * keys are played back through the same event() once updateKernelState() finds the notebook idle,
 * so the held queue and the replay flags must stay in step. Cursor movement, mouse clicks and
 * Return all rest on calculation() and inputNear(), which tell whether a position belongs to an
 * input or lies beside one. Typing and pasting are checked against the sheet's size limits before
 * the document changes.
 */
#include "sheetedit.h"

#include "notebook.h"

#include "LUMO/view/plotitemfactory.h"
#include "notebook/sheetoutput.h"
#include "sheetio/zel_token.h"
#include "sheet/notebooksettings.h"
#include "sheet/sheetdocument.h"
#include "sheet/sheetdocumentlayout.h"
#include "sheet/sheetdocumentmath.h"
#include "sheet/sheetfragmentmimedata.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <cmath>

QString const SheetEdit::kPlaceholder = QStringLiteral("%?");
QString const SheetEdit::kObjectText = QString(QChar(Sheet::kObjectChar));

SheetEdit::MathViewImp::~MathViewImp() = default;

// The formula view reaches its scene through the editor's current document, so it gets null when
// the editor has none.
Tark::Scene* SheetEdit::MathViewImp::scene() const
{
    return mEditor->document() ? &mEditor->document()->mathScene() : nullptr;
}

SheetEdit::SheetEdit(Notebook* notebook, QWidget* parent) : QTextEdit(parent), mMathViewImp(this)
{
    init(notebook);
}

// The unnamed bool has no effect on the result; it only selects this overload. Both constructors
// run the same init().
SheetEdit::SheetEdit(Notebook* notebook, QWidget* parent, bool)
    : QTextEdit(parent),
      mMathViewImp(this)
{
    init(notebook);
}

SheetEdit::~SheetEdit()
{
    // The document's formula view is bound to the editor's window side: the
    // document goes first.
    QTextDocument* document = mDocument;
    // The member is cleared before the deletion because event() tests it before it touches the
    // document. Deleting here, rather than leaving it to the QObject parent, matters too: the
    // document was given mMathViewImp and the plot factory, which are members and are destroyed as
    // soon as this body ends, whereas child objects go later.
    mDocument = nullptr;
    blockSignals(true);
    delete document;
}

void SheetEdit::init(Notebook* notebook)
{
    mNotebook = notebook;
    mPlotFactory = std::make_unique<PlotItemFactory>();
    // The document may ask for the archive long after this call. The guarded pointer turns null
    // when the notebook is destroyed, and the callback then returns null instead of following a
    // dead pointer.
    QPointer<Notebook> owner(notebook);
    mDocument = new SheetDocument(
        [owner]() -> NotebookArchive* { return owner ? owner->archive() : nullptr; },
        mPlotFactory.get(), this);
    setDocument(mDocument);
    mDocument->setView(this);
    mDocument->useTextStyleFont();
    mDocument->mathView().implementation(&mMathViewImp);
    mDocument->mathView().final_construct();

    setLineWrapMode(QTextEdit::WidgetWidth);
    setAlignment(Qt::AlignJustify);
    setAutoFormatting(QTextEdit::AutoNone);

    QTextFrameFormat root = mDocument->rootFrame()->frameFormat();
    root.setMargin(10.0);
    root.setPadding(0.0);
    mDocument->rootFrame()->setFrameFormat(root);
    // Setting the frame format above counts as a change to the document. The flag is reset before
    // modificationChanged is connected below, so a new sheet starts unmodified and the notebook
    // hears nothing of the setup.
    mDocument->setModified(false);

    if (notebook) {
        connect(mDocument, &QTextDocument::modificationChanged, notebook,
                &Notebook::modificationChanged);
        connect(notebook, &Notebook::kernelStateChanged, this, &SheetEdit::updateKernelState);
    }
    // The window's slots are found by name, so the editor needs no window.
    QWidget* window = this->window();
    // An editor without a parent is its own window, hence the test against this. Asking the
    // meta-object first avoids Qt's warnings for a window that lacks the slot. The connections are
    // made once, to the window found at construction; reparenting the editor later does not move
    // them.
    if (window && window != this &&
        window->metaObject()->indexOfSlot("updateCommandStates()") >= 0) {
        char const* slot = SLOT(updateCommandStates());
        connect(mDocument, SIGNAL(undoAvailable(bool)), window, slot);
        connect(mDocument, SIGNAL(redoAvailable(bool)), window, slot);
        connect(this, SIGNAL(cursorPositionChanged()), window, slot);
        connect(this, SIGNAL(selectionChanged()), window, slot);
        connect(this, SIGNAL(currentCharFormatChanged(QTextCharFormat)), window, slot);
        connect(this, SIGNAL(copyAvailable(bool)), window, slot);
        connect(this, SIGNAL(commandStateChanged()), window, slot);
    }
    if (window && window != this && window->metaObject()->indexOfSlot("setUIMode(int)") >= 0)
        connect(this, SIGNAL(uiModeChanged(int)), window, SLOT(setUIMode(int)));
    if (window && window != this &&
        window->metaObject()->indexOfSlot("setActivePlotView(QWidget*)") >= 0)
        connect(this, SIGNAL(activePlotViewChanged(QWidget*)), window,
                SLOT(setActivePlotView(QWidget*)));
}

// Sets the editor's cursor and scrolls to it; inside a calculation it scrolls further down to
// bring the frame's lower edge into view. It never scrolls up for the frame's sake.
void SheetEdit::showCursor(QTextCursor const& cursor)
{
    setTextCursor(cursor);
    ensureCursorVisible();
    // A calculation is shown whole, with its frame, as far as the window
    // holds it below the cursor's line.
    QTextFrame* frame = calculation(cursor);
    if (!frame)
        return;
    QScrollBar* bar = verticalScrollBar();
    QRectF const rect = mDocument->documentLayout()->frameBoundingRect(frame);
    // cursorRect() is relative to the viewport, so the scroll value is added to compare it with
    // the layout's document coordinates. With a frame bottom of 900.4 and a viewport 500 high,
    // wanted is 901 + 2 - 500 = 403. If the cursor's line starts at 380, the bar stops at 380,
    // which leaves that line at the top edge instead of pushing it out of sight.
    int const cursorTop = cursorRect().top() + bar->value();
    int const wanted = int(std::ceil(rect.bottom())) + 2 - viewport()->height();
    if (wanted > bar->value())
        bar->setValue(qMin(wanted, cursorTop));
}

// The cursor is both input and result: it says where to insert, and comes back as the place where
// the insertion left the editor's own cursor. The editor's cursor stays there as well.
bool SheetEdit::insertCalculationAt(QTextCursor& cursor)
{
    // The command works on the editor's cursor and refuses a read-only
    // editor, which a run leaves read-only meanwhile.
    bool const readOnly = isReadOnly();
    setReadOnly(false);
    setTextCursor(cursor);
    insertCalculation();
    cursor = textCursor();
    setReadOnly(readOnly);
    return true;
}

Notebook* SheetEdit::notebook() const
{
    return mNotebook.data();
}

void SheetEdit::setEntryName(QString const& name)
{
    mDocument->setEntryName(name);
}

QString const& SheetEdit::entryName() const
{
    return mDocument->entryName();
}

void SheetEdit::setModified(bool modified)
{
    mDocument->setModified(modified);
}

bool SheetEdit::isModified() const
{
    return mDocument->isModified();
}

void SheetEdit::setUndoRedoEnabled(bool enabled)
{
    mDocument->setUndoRedoEnabled(enabled);
}

bool SheetEdit::printDocument(QPrinter* printer)
{
    deaktivateInlineObject();
    showOutputResult(this, mDocument->print(printer, deviceResolution(this), askInBox(this)));
    return true;
}

void SheetEdit::initSettings(NotebookSettings const& settings)
{
    bool const undo = mDocument->isUndoRedoEnabled();
    // With undo off, applying the defaults leaves no step that the user could undo. Switching it
    // off also drops the steps recorded so far, so this belongs at the start of a sheet's life.
    // The earlier setting is restored at the end.
    mDocument->setUndoRedoEnabled(false);
    QTextCharFormat const charFormat = settings.defaultCharFormat(Zel::tok_body);
    mergeBlockFormat(settings.defaultBlockFormat(Zel::tok_body), charFormat);
    setPageStyle(settings.defaultPageStyle(Zel::tok_body));
    setCurrentCharFormat(charFormat);
    mDocument->setUndoRedoEnabled(undo);
}

// Applies the formats to the paragraphs that the cursor or its selection touches. A merge leaves
// alone whatever property the new format does not mention, so an old background would survive; an
// explicit empty brush is added to clear it.
void SheetEdit::mergeBlockFormat(QTextBlockFormat const& blockFormat,
                                 QTextCharFormat const& charFormat)
{
    QTextCursor cursor = textCursor();
    QTextBlockFormat block = blockFormat;
    if (!block.hasProperty(QTextFormat::BackgroundBrush))
        block.setBackground(QBrush(Qt::NoBrush));
    cursor.mergeBlockFormat(block);
    QTextCharFormat chars = charFormat;
    if (!chars.hasProperty(QTextFormat::BackgroundBrush))
        chars.setBackground(QBrush(Qt::NoBrush));
    cursor.mergeBlockCharFormat(chars);
}

void SheetEdit::setPageStyle(PageStyle const& style)
{
    mDocument->setPageStyle(style);
    wrapLinesFor(style);
}

// Sets the wrap width to the page's text column in device pixels. Width and margin are in units of
// which 1440 make up one unit of the resolution's length: a width of 12240 with margins of 1440 at
// a resolution of 96 gives 9360 * 96 / 1440 = 624 pixels. The upper bound keeps the conversion to
// int in range, and adding 0.5 rounds to the nearest pixel.
void SheetEdit::wrapLinesFor(PageStyle const& style)
{
    QSize const resolution = deviceResolution(this);
    // Margins wider than the page leave a column of one pixel.
    double const body = (style.width() - 2 * style.margin()) * resolution.width() / 1440.0;
    setLineWrapColumnOrWidth(int(std::clamp(body, 1.0, 1e6) + 0.5));
}

void SheetEdit::putXml(QIODevice& device)
{
    mDocument->putXml(device, deviceResolution(this));
}

void SheetEdit::readXml(QIODevice& device)
{
    // The editor takes the read page style and the cursor after the
    // content, also when reading fails half-way.
    struct Show {
        SheetEdit* edit;
        QTextCursor cursor;
        bool pageStyleRead = false;
        ~Show()
        {
            // The flag is set by the reader through the pointer passed below. If no page style was
            // read, the present wrap width is kept.
            if (pageStyleRead)
                edit->wrapLinesFor(edit->mDocument->pageStyle());
            edit->setTextCursor(cursor);
        }
    } show{this, textCursor()};
    // Laying the sheet out for the hidden editor's width too would double
    // what a long sheet takes to open.
    auto* layout = qobject_cast<SheetDocumentLayout*>(mDocument->documentLayout());
    // Holding is paired with the release in event(), which happens at the first Show event and
    // only if mLayoutHeld is set. Whoever changes one side must change the other, or the sheet
    // stays without a layout.
    if (layout && !isVisible()) {
        layout->setHeld(true);
        mLayoutHeld = true;
    }
    mDocument->readXml(device, show.cursor, deviceResolution(this), textSizeScale(),
                       &show.pageStyleRead);
}

QPoint SheetEdit::contentsOrigin() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Looks at the innermost frame around the cursor and not at that frame's parents, so a position in
// a frame nested inside a calculation is judged by the nested frame. The result is null outside a
// calculation; otherwise the frame still belongs to the document.
QTextFrame* SheetEdit::calculation(QTextCursor const& cursor)
{
    QTextFrame* frame = cursor.currentFrame();
    return Sheet::isCalculation(frame) ? frame : nullptr;
}

// Without a selection the cursor's own frame decides. With one, the start of each touched
// paragraph is tested, and a paragraph that begins exactly where the selection ends is still
// included.
bool SheetEdit::hasInput() const
{
    QTextCursor const cursor = textCursor();
    if (!cursor.hasSelection())
        return calculation(cursor) != nullptr;
    QTextCursor at(mDocument);
    for (QTextBlock b = mDocument->findBlock(cursor.selectionStart());
         b.isValid() && b.position() <= cursor.selectionEnd(); b = b.next()) {
        at.setPosition(b.position());
        if (calculation(at))
            return true;
    }
    return false;
}

// Turns every kind of line end into the line separator U+2028, which breaks the line without
// starting a new paragraph. The pair "\r\n" has to go first: replaced one character at a time,
// "a\r\nb" would get two breaks instead of one.
QString SheetEdit::inputLines(QString text)
{
    text.replace(QLatin1String("\r\n"), QString(QChar(0x2028)));
    for (QChar const breakChar : {QChar('\n'), QChar('\r'), QChar(0x2029)})
        text.replace(breakChar, QChar(0x2028));
    return text;
}

// Accepts ASCII letters, digits, underscore and colon in any position, so a leading digit passes.
// Empty text is not a word, and callers use that to tell that nothing was found.
bool SheetEdit::isKalixWord(QString const& text)
{
    if (text.isEmpty())
        return false;
    for (QChar const c : text) {
        ushort const u = c.unicode();
        bool const ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '_' || u == ':';
        if (!ok)
            return false;
    }
    return true;
}

// Prefers the longest run of word characters at the beginning of the selection. If the selection
// starts with another character, or there is none, the word around the selection's start is taken
// instead. The result is empty when no word character touches that position.
QString SheetEdit::selectedWord() const
{
    QTextCursor const cursor = textCursor();
    int const a = cursor.selectionStart();
    auto text = [this](int from, int to) {
        QTextCursor c(mDocument);
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        return c.selectedText();
    };
    if (cursor.hasSelection()) {
        int const end = cursor.selectionEnd();
        int e = a;
        while (e < end && isKalixWord(text(a, e + 1)))
            ++e;
        if (e > a)
            return text(a, e);
    }
    // Qt's word end limits the search to the right, while the left edge is found character by
    // character. In "plot(sin" with the cursor at 6, the left scan stops at 5 because "(s" is not
    // a word, the right scan runs to 8, and the result is "sin". Paragraph breaks are not word
    // characters, so neither scan leaves the paragraph.
    QTextCursor word(mDocument);
    word.setPosition(a);
    word.movePosition(QTextCursor::EndOfWord);
    int const e = qMax(a, word.position());
    int s = a;
    while (s > 0 && isKalixWord(text(s - 1, a)))
        --s;
    int end = a;
    while (end < e && isKalixWord(text(s, end + 1)))
        ++end;
    QString const result = text(s, end);
    return isKalixWord(result) ? result : QString();
}

void SheetEdit::helpAboutSelectedWord()
{
    // The help window answers the notebook's help requests, the kernel's
    // among them.
    QString const word = selectedWord();
    if (!word.isEmpty() && notebook())
        emit notebook()->helpCommandWanted(word);
}

namespace {

bool kernelWorks(Notebook* notebook)
{
    uint64_t memory = 0, time = 0;
    Notebook::KernelState const state = notebook->kernelState(memory, time);
    return state == Notebook::KernelStarting || state == Notebook::KernelBusy;
}

// Whether a writable editor takes the key itself before any shortcut of
// its window: text and the keys that edit it, move in it or select.
// Copying changes nothing and is left to the window's command.
bool editorTakes(QKeyEvent const* key)
{
    // Keys on the numeric keypad carry an extra modifier. It is masked out so that they count the
    // same as their twins on the main keyboard.
    Qt::KeyboardModifiers const mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
        // Qt numbers the keys that stand for characters below Key_Escape, where the codes for
        // non-character keys begin. This one test therefore covers letters, digits, punctuation
        // and space.
        if (key->key() < Qt::Key_Escape)
            return true;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
            return true;
        default:
            return false;
        }
    }
    for (QKeySequence::StandardKey const standard :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Redo, QKeySequence::Undo,
          QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
          QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
          QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
          QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine,
          QKeySequence::SelectStartOfBlock, QKeySequence::SelectEndOfBlock,
          QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
          QKeySequence::SelectAll})
        if (key->matches(standard))
            return true;
    return false;
}

// Keys that change neither the sheet nor where typing goes while the sheet
// is read-only: modifiers alone, and the page keys, which scroll.
bool onlyLooks(QKeyEvent const* key)
{
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

QKeySequence sequenceOf(QKeyEvent const* key)
{
    return QKeySequence(key->key() | int(key->modifiers() & ~Qt::KeypadModifier));
}

}  // namespace

// Runs on the notebook's state signal and may be called several times in one run, so it sets the
// whole state each time instead of toggling it.
void SheetEdit::updateKernelState()
{
    // Read-only with the wait cursor while the kernel starts or works.
    Notebook* nb = notebook();
    bool const busy = nb && kernelWorks(nb);
    setReadOnly(busy);
    viewport()->setCursor(busy ? Qt::WaitCursor : Qt::IBeamCursor);
    emit evaluatingChanged(busy);
    emit commandStateChanged();
    // The keys wait until the notebook has put its outputs and the cursor
    // in place, which it does after this report.
    if (!mHeldKeys.empty() && !mReplayPosted && notebookReady()) {
        // The flag keeps repeated state reports from queuing several replays. replayHeldKeys()
        // clears it when it starts.
        mReplayPosted = true;
        QMetaObject::invokeMethod(this, &SheetEdit::replayHeldKeys, Qt::QueuedConnection);
    }
}

// Asks for more than an idle kernel: the notebook must also have finished its evaluation, as the
// kernel can pause between two steps of it. An editor without a notebook is always ready.
bool SheetEdit::notebookReady() const
{
    Notebook* nb = notebook();
    return !nb || (!kernelWorks(nb) && nb->evalState() == Notebook::EvalIdle);
}

// As long as one key is waiting, later ones queue up behind it even if the notebook is ready by
// now; otherwise a fresh key would overtake the older ones. During a replay the answer is no,
// because the replayed keys pass through event() again and would go straight back into the queue.
bool SheetEdit::holdsKeys() const
{
    return notebook() && !mReplaying && (!mHeldKeys.empty() || !notebookReady());
}

// Tells whether a key pressed during a run belongs to a window command that works even now, such
// as one that stops the kernel. Keys that the editor itself would take never count.
bool SheetEdit::actsAtOnce(QKeyEvent const* key) const
{
    if (editorTakes(key))
        return false;
    QWidget* top = window();
    if (!top || top == this)
        return false;
    QKeySequence const typed = sequenceOf(key);
    for (Command* command : top->findChildren<Command*>()) {
        if (!command->keys().contains(typed))
            continue;
        // The enabled state may date from before the run began, so it is brought up to date before
        // it is trusted.
        command->updateState();
        if (command->isEnabled())
            return true;
    }
    return false;
}

void SheetEdit::replayHeldKeys()
{
    // Cleared before any key is sent: a replayed key can start and finish work, and
    // updateKernelState() must then be able to post the next replay.
    mReplayPosted = false;
    QWidget* top = window();
    // Readiness is checked before each key, since a replayed Return may start an evaluation. The
    // keys behind it then stay queued, in order, until a later state report posts another replay.
    while (!mHeldKeys.empty() && notebookReady()) {
        // The key is taken out of the queue before it is delivered, so the handlers it triggers
        // see the queue without it. The local pointer keeps the event alive until delivery is
        // over.
        std::unique_ptr<QKeyEvent> const key = std::move(mHeldKeys.front());
        mHeldKeys.pop_front();
        QScopedValueRollback<bool> replaying(mReplaying, true);
        // As the key would have gone when typed now: to the editor unless
        // a shortcut of the window takes it.
        QShortcut* shortcut = nullptr;
        if (!editorTakes(key.get()) && top && top != this) {
            QKeySequence const typed = sequenceOf(key.get());
            for (QShortcut* s : top->findChildren<QShortcut*>())
                if (s->isEnabled() && s->key() == typed) {
                    shortcut = s;
                    break;
                }
        }
        if (shortcut)
            emit shortcut->activated();
        else
            QCoreApplication::sendEvent(this, key.get());
    }
}

void SheetEdit::insertCompletedWord(int selBegin, int selEnd, QString word)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(selBegin);
    cursor.setPosition(selEnd, QTextCursor::KeepAnchor);
    cursor.insertText(word);
    setTextCursor(cursor);
}

// Finds the input that a position beside the sheet's first or last calculation should lead to.
// Returns a null cursor if the position is inside a frame, between two calculations, or separated
// from the edge by text. After the last calculation the result is the end of its first paragraph;
// before the first one it is the start of its first paragraph.
QTextCursor SheetEdit::inputNear(int position) const
{
    // Only blank paragraphs of the sheet's own, no table or frame, may lie
    // between the position and that input.
    QList<QTextFrame*> const frames = mDocument->rootFrame()->childFrames();
    QTextCursor cursor(mDocument);
    // The character count includes the closing paragraph mark, so the last position a cursor can
    // take is one less. Other values are pulled into that range.
    cursor.setPosition(qBound(0, position, mDocument->characterCount() - 1));
    if (frames.isEmpty() || cursor.currentFrame() != mDocument->rootFrame())
        return QTextCursor();
    auto blank = [&](int from, int to) {
        QTextCursor between(mDocument);
        between.setPosition(from);
        between.setPosition(to, QTextCursor::KeepAnchor);
        return between.selection().toPlainText().trimmed().isEmpty();
    };
    QTextFrame* const last = frames.last();
    // The tested text begins just past the frame. If its last position is 40 and the document has
    // 44 characters, positions 41 to 43 are checked, and the whole stretch must be blank, not just
    // the part up to the cursor.
    if (Sheet::isCalculation(last) && cursor.position() > last->lastPosition() &&
        blank(last->lastPosition() + 1, mDocument->characterCount() - 1)) {
        cursor.setPosition(mDocument->findBlock(last->firstPosition()).position());
        cursor.movePosition(QTextCursor::EndOfBlock);
        return cursor;
    }
    QTextFrame* const first = frames.first();
    if (Sheet::isCalculation(first) && cursor.position() < first->firstPosition() &&
        blank(0, first->firstPosition() - 1)) {
        cursor.setPosition(first->firstPosition());
        return cursor;
    }
    return QTextCursor();
}

// Does nothing when the cursor is already in a calculation, or when a selection exists that the
// move would destroy. The result tells whether the cursor was moved.
bool SheetEdit::moveToNearestInput()
{
    if (calculation(textCursor()) || textCursor().hasSelection())
        return false;
    QTextCursor const input = inputNear(textCursor().position());
    if (input.isNull())
        return false;
    showCursor(input);
    return true;
}

// On false nothing has moved, and event() lets the key go on to Qt, which jumps to the plain end
// of the document.
bool SheetEdit::moveToEndOfSheet()
{
    QTextCursor const input = inputNear(mDocument->characterCount() - 1);
    if (input.isNull())
        return false;
    showCursor(input);
    return true;
}

bool SheetEdit::moveToStartOfSheet()
{
    QTextCursor const input = inputNear(0);
    if (input.isNull())
        return false;
    showCursor(input);
    return true;
}

bool SheetEdit::event(QEvent* e)
{
    if (e->type() == QEvent::Show && mLayoutHeld) {
        mLayoutHeld = false;
        // Laid out with the scroll bar that a long sheet needs, so that it
        // is not laid out again when the bar comes; a short one is laid out
        // again when the bar goes.
        Qt::ScrollBarPolicy const policy = verticalScrollBarPolicy();
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (auto* layout = qobject_cast<SheetDocumentLayout*>(mDocument->documentLayout()))
            layout->setHeld(false);
        setVerticalScrollBarPolicy(policy);
    }
    // While the notebook works the sheet takes no keys: those meant for it
    // wait, in order, and are applied once it is ready.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) && holdsKeys()) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Qt sends ShortcutOverride before it looks for a shortcut. Accepting it makes the key
        // arrive as a KeyPress, which is queued below; leaving it unaccepted lets scrolling keys
        // and commands that are enabled now run at once.
        if (e->type() == QEvent::ShortcutOverride) {
            // Accepted, the key comes to the editor rather than to a
            // command that would refuse it now.
            e->setAccepted(!onlyLooks(key) && !actsAtOnce(key));
            return true;
        }
        if (!onlyLooks(key)) {
            // Qt's event lives only as long as this call, so the queue keeps its own copy with all
            // that a replay needs.
            mHeldKeys.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, key->key(),
                                                            key->modifiers(), key->text(),
                                                            key->isAutoRepeat(), key->count()));
            e->accept();
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // The Enter key of the keypad has the keypad modifier set; without the mask it would not
        // count as a plain Return and would not evaluate.
        Qt::KeyboardModifiers const mods = key->modifiers() & ~Qt::KeypadModifier;
        bool const inCalc = calculation(textCursor()) != nullptr;
        // A printable character that would exceed the sheet's limit is swallowed. With a selection
        // this test is skipped, because the typed text replaces what is selected.
        if (!isReadOnly() && !textCursor().hasSelection() && !key->text().isEmpty() &&
            key->text().at(0).isPrint() && !charactersFit(key->text().size()))
            return true;
        switch (key->key()) {
        case Qt::Key_Tab:
            if (mods == Qt::NoModifier && inCalc) {
                findNextPlaceholder();
                return true;
            }
            if (mods == Qt::NoModifier && moveToCell(false))
                return true;
            break;
        case Qt::Key_Backtab:
            if (mods == Qt::ShiftModifier && inCalc) {
                findPreviousPlaceholder();
                return true;
            }
            if (mods == Qt::ShiftModifier && moveToCell(true))
                return true;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods == Qt::ShiftModifier) {
                insertLineBreak();
                return true;
            }
            if (mods == Qt::NoModifier && notebook() && hasInput()) {
                notebook()->evaluateInput();
                return true;
            }
            // An input is one paragraph: no other Return splits it.
            if (mods != Qt::NoModifier && inCalc) {
                insertLineBreak();
                return true;
            }
            // A plain Return adds one paragraph and one character, and both limits must have room
            // for it. If not, the key is consumed without effect.
            if (!isReadOnly() && (!blocksFit(1) || !charactersFit(1)))
                return true;
            break;
        // These moves are bound to different keys on different platforms, so they are matched as
        // standard sequences and not by key code.
        default:
            if (key->matches(QKeySequence::MoveToEndOfDocument) && moveToEndOfSheet())
                return true;
            if (key->matches(QKeySequence::MoveToStartOfDocument) && moveToStartOfSheet())
                return true;
            break;
        }
    }
    bool const done = QTextEdit::event(e);
    // The editor hands a new widget font to its document; the sheet keeps
    // the font that its text is saved with.
    if (e->type() == QEvent::FontChange && mDocument)
        mDocument->useTextStyleFont();
    return done;
}

// Closes an active inline object, lets Qt place the cursor, and then may open the object under the
// click or move into a nearby input. A negative mActivePosition means that no object is active.
void SheetEdit::mousePressEvent(QMouseEvent* e)
{
    bool const closed = mActivePosition >= 0;
    if (closed) {
        deaktivateInlineObject();
        setFocus();
    }
    // Other buttons do not reach Qt's handler, so a right click leaves the cursor and the
    // selection as they are for the context menu.
    if (e->button() != Qt::LeftButton)
        return;
    bool const plain = !(e->modifiers() & Qt::ShiftModifier);
    QTextCursor const before = textCursor();
    // This has to be settled before Qt handles the press, which may drop the selection or begin a
    // drag. The end is exclusive: with a selection from 5 to 8, positions 5 to 7 are inside.
    bool const inSelection = before.hasSelection() && [&] {
        int const p = cursorForPosition(e->pos()).position();
        return p >= before.selectionStart() && p < before.selectionEnd();
    }();
    QTextEdit::mousePressEvent(e);
    QTextCursor const after = textCursor();
    // A press that has just closed an object does not open another, and neither does one that
    // extends or hits a selection. The mouse position is shifted by the scroll offset to turn it
    // into document coordinates.
    if (!closed && plain && !inSelection && !after.hasSelection())
        aktivateInlineObject(after.position(), e->pos() + contentsOrigin());
    // A click below the last calculation, where the sheet has only blank
    // paragraphs, is a click into its input.
    if (plain && !inSelection && mActivePosition < 0 && !textCursor().hasSelection()) {
        QTextCursor const input = inputNear(textCursor().position());
        // Only an input that lies before the click is taken, so a click in the blank space above
        // the first calculation leaves the cursor there.
        if (!input.isNull() && input.position() < textCursor().position())
            showCursor(input);
    }
}

void SheetEdit::closeEvent(QCloseEvent* e)
{
    // The document is about to go: no more layout work on it.
    textCursor().beginEditBlock();
    deaktivateInlineObject();
    QTextEdit::closeEvent(e);
}

void SheetEdit::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = createStandardContextMenu();
    QList<QAction*> const standard = menu->actions();
    if (!standard.isEmpty()) {
        menu->removeAction(standard.last());
        struct Entry {
            char const* text;
            void (SheetEdit::*slot)();
            void (SheetEdit::*update)(Command&);
        };
        Entry const entries[] = {
            {QT_TR_NOOP("&Select Region"), &SheetEdit::editSelectRegion,
             &SheetEdit::editSelectRegionUpdate},
            {QT_TR_NOOP("&Delete Output"), &SheetEdit::editDeleteOutput,
             &SheetEdit::editDeleteOutputUpdate},
            {nullptr, nullptr, nullptr},
            {QT_TR_NOOP("C&haracters..."), &SheetEdit::textStyle, &SheetEdit::textStyleUpdate},
            {QT_TR_NOOP("P&aragraph..."), &SheetEdit::paraStyle, &SheetEdit::paraStyleUpdate},
            {QT_TR_NOOP("&Frame..."), &SheetEdit::frameStyle, &SheetEdit::frameStyleUpdate},
        };
        for (Entry const& entry : entries) {
            if (!entry.text) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(tr(entry.text));
            connect(action, &QAction::triggered, this, entry.slot);
            // A temporary command serves as a form for the update handler to fill in. It starts
            // disabled, so an entry is available only if its handler enables it.
            Command state(nullptr);
            state.setEnabled(false);
            (this->*entry.update)(state);
            action->setEnabled(state.isEnabled());
        }
        QString const word = selectedWord();
        if (!word.isEmpty()) {
            QAction* first = menu->actions().value(0);
            auto* help = new QAction(tr("&Help about '%1'").arg(word), menu);
            connect(help, &QAction::triggered, this, &SheetEdit::helpAboutSelectedWord);
            menu->insertAction(first, help);
            menu->insertSeparator(first);
        }
    }
    // The menu runs its own event loop, in which it may be destroyed together with its parent. The
    // guarded pointer is null in that case, and deleting null does nothing.
    QPointer<QMenu> guard(menu);
    menu->exec(e->globalPos());
    delete guard.data();
}

// Gives back an empty object rather than null when nothing is selected. The fragment travels with
// its document, from which insertFromMimeData() copies the inline objects.
QMimeData* SheetEdit::createMimeDataFromSelection() const
{
    QTextCursor const cursor = textCursor();
    if (!cursor.hasSelection())
        return new QMimeData;
    return new SheetFragmentMimeData(mDocument, cursor.selection());
}

void SheetEdit::insertFromMimeData(QMimeData const* source)
{
    if (isReadOnly() || !source)
        return;
    auto const* fragment = qobject_cast<SheetFragmentMimeData const*>(source);
    // An input is text for the kernel: there a fragment arrives as its text,
    // each formula as its text in the language.
    QTextCursor at(mDocument);
    at.setPosition(textCursor().selectionStart());
    QTextFrame* const input = calculation(at);
    // Only the first paragraph of a calculation counts as its input here. Elsewhere in the frame a
    // sheet fragment is pasted with its formats and objects.
    bool const intoInput = input && input->firstCursorPosition().block() == at.block();
    if (fragment && fragment->sourceDocument() && !intoInput) {
        // Its tables count against the sheet's budget, so that a saved sheet
        // opens again.
        QTextDocument tables;
        // The fragment is first put into a scratch document to be measured, and the sheet is left
        // alone until it is known to fit. Two paragraphs "ab" and "cd" give 6 characters and 2
        // blocks there, which count as 5 characters and 1 new paragraph, because the closing mark
        // is not pasted and the first paragraph joins the existing one.
        QTextCursor(&tables).insertFragment(fragment->fragment());
        if (!pasteFits(Sheet::tableCellCount(&tables), tables.blockCount() - 1) ||
            !charactersFit(tables.characterCount() - 1 - selectedCharacters()))
            return;
        QTextCursor cursor = textCursor();
        // One edit block joins the text and its inline objects into a single undo step. The
        // objects are copied after the insertion, when the cursor stands at the end of the new
        // text.
        cursor.beginEditBlock();
        cursor.insertFragment(fragment->fragment());
        setTextCursor(cursor);
        mDocument->copyInlineObjects(fragment->sourceDocument(), cursor);
        cursor.endEditBlock();
        ensureCursorVisible();
        return;
    }
    QString text = fragment ? fragment->plainText() : source->text();
    if (text.isNull())
        return;
    // Outside an input each line is a paragraph (what the selection holds
    // is not counted off).
    if ((!input && !blocksFit(Sheet::blockBreaks(text))) ||
        !charactersFit(text.size() - selectedCharacters()))
        return;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // Asked again after the removal, because the frame in which the cursor now stands decides how
    // line ends must be stored. The size check above used the unconverted text, and the conversion
    // can only shorten it.
    if (calculation(cursor))
        text = inputLines(text);
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}
