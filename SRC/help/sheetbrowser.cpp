/*
 * Shows a help page read-only and turns mouse and key input into link signals or copied
 * calculation input. Reading a sheet changes the document, which sets mPageRead; the next
 * setEntryName() then marks the links, goes to the top and builds mPageBase from the notebook's
 * file and the entry. The mouse handlers find a link's text with linkAt(), resolve it against
 * mPageBase in linkUrl() and emit highlighted() or anchorClicked(). A new text scale reloads the
 * notebook's document and names the entry again, so it ends in setEntryName() too.
 */
#include "sheetbrowser.h"

#include "helpdocument.h"

#include "sheet/sheetcalculations.h"
#include "styles/style.h"

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

QString const kTextScaleKey = QStringLiteral("help/textscale");

// Besides the usual blanks this takes the Unicode line and paragraph separators, which Qt text
// documents use for breaks inside and between blocks.
bool isTrailingBlank(QChar c)
{
    return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char(' ') || c == QChar(0x2028) || c == QChar(0x2029);
}

}  // namespace

// The first and last steps must equal kMinTextScale and kMaxTextScale, since the can...TextSize()
// checks and the stored scale's range test use those constants, not this table.
int const SheetBrowser::kTextSizeScales[] = {60, 80, 100, 120, 140, 180, 240, 300, 0};

SheetBrowser::SheetBrowser(HelpDocument* doc, QWidget* parent)
    : SheetEdit(doc, parent, true),
      mHelpDocument(doc)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // Without tracking, moves arrive only while a button is down, and links under a resting
    // pointer would not be reported.
    viewport()->setMouseTracking(true);
    int const stored = QSettings().value(kTextScaleKey, 100).toInt();
    // A stored value that is no number reads as 0 and so becomes 100. A value between the steps,
    // such as 130, is kept; the size commands go on from it to 140 or 120.
    mTextScale = stored < kMinTextScale || stored > kMaxTextScale ? 100 : stored;
    scaleDefaultFont();
    connect(document(), &QTextDocument::contentsChanged, this, [this] { mPageRead = true; });
    // The sheet editor follows the notebook's kernel state itself.
}

SheetBrowser::~SheetBrowser()
{
    // The sheet editor deletes the document after this part is gone.
    disconnect(document(), nullptr, this, nullptr);
    QSettings().setValue(kTextScaleKey, mTextScale);
}

QPoint SheetBrowser::scrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void SheetBrowser::setScrollPosition(QPoint const& position)
{
    // The scroll bars clamp to their range, so a position past the end of a shorter page ends at
    // its bottom.
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

void SheetBrowser::setEntryName(QString const& entry)
{
    SheetEdit::setEntryName(entry);
    if (mPageRead) {
        markLinks();
        // Cleared after markLinks(), whose format changes emit contentsChanged and would set the
        // flag again.
        mPageRead = false;
        QTextCursor start(document());
        setTextCursor(start);
        // Its top, not the place of the page it replaces.
        setScrollPosition(QPoint());
    }
    QString file;
    if (Notebook* nb = notebook()) {
        QString const& path = nb->documentPath();
        int const slash = path.lastIndexOf(QLatin1Char('/'));
        // The slash stays in front: "/docs/a.x" gives "/a.x", and with the entry "sin" the base
        // path becomes "/a.x/sin". The directory is left out of the URL.
        file = slash < 0 ? QString() : path.mid(slash);
    }
    // Emptied first, so that a page without an entry name or a file path does not keep the base of
    // the page before it.
    mPageBase = QUrl();
    if (!entry.isEmpty() && !file.isEmpty()) {
        mPageBase.setScheme(QLatin1String(HelpIndex::UrlScheme));
        mPageBase.setPath(file + QLatin1Char('/') + entry);
    }
}

bool SheetBrowser::showAnchor(QString const& name)
{
    if (name.isEmpty())
        return false;
    // The toolkit scrolls to the top for a name it does not find.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat const format = it.fragment().charFormat();
            if (format.isAnchor() && format.anchorNames().contains(name)) {
                goToAnchor(name);
                return true;
            }
        }
    }
    return false;
}

QUrl SheetBrowser::linkUrl(QString const& anchor) const
{
    // With the base path "/a.x/sin" the link "cos" gives "/a.x/cos", and "#ex" keeps the path and
    // only adds the fragment.
    return mPageBase.resolved(QUrl(anchor));
}

QString SheetBrowser::linkAt(QPoint const& pos) const
{
    // The lines are measured where they are drawn: the layout's own hit
    // test places the text of indented blocks (list items) one indent to
    // the right of its drawing.
    QPointF const point(pos.x() + horizontalScrollBar()->value(),
                        pos.y() + verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // The fuzzy hit only serves to find the nearest block; which character is meant is measured
    // below.
    int const near = layout->hitTest(point, Qt::FuzzyHit);
    if (near < 0)
        return QString();
    QTextBlock const block = document()->findBlock(near);
    QTextLayout const* lines = block.isValid() ? block.layout() : nullptr;
    if (!lines)
        return QString();
    // The difference of the two corners is the point where the lines' own origin is drawn. With
    // the block at (30, 40) and its lines starting at (10, 0) the origin is (20, 40), so the
    // document point (50, 45) becomes (30, 5).
    QPointF const p =
        point - (layout->blockBoundingRect(block).topLeft() - lines->boundingRect().topLeft());
    for (int i = 0; i < lines->lineCount(); ++i) {
        QTextLine const line = lines->lineAt(i);
        QRectF const rect = line.naturalTextRect();
        // The lower edge is left out, so a point on the edge shared by two lines belongs to the
        // lower one.
        if (p.y() < rect.top() || p.y() >= rect.bottom())
            continue;
        // The natural rectangle covers the text alone: the empty space beside a short line is no
        // link.
        if (p.x() < rect.left() || p.x() >= rect.right())
            return QString();
        // CursorOnCharacter gives the character under the point. The nearest gap between
        // characters would put the right half of a link's last letter behind the link.
        int const at = block.position() + line.xToCursor(p.x(), QTextLine::CursorOnCharacter);
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment const fragment = it.fragment();
            if (at >= fragment.position() && at < fragment.position() + fragment.length()) {
                QTextCharFormat const format = fragment.charFormat();
                return format.isAnchor() ? format.anchorHref() : QString();
            }
        }
        return QString();
    }
    return QString();
}

void SheetBrowser::setCommandEnabled(Command& command, bool enabled) const
{
    if (mHelpDocument)
        mHelpDocument->setCommandEnabled(command, enabled);
}

void SheetBrowser::scaleDefaultFont()
{
    // Text without a style of its own is drawn in the document's font: it
    // scales with the page's styles.
    QTextCharFormat format;
    TextStyle::setDefault(format);
    QFont font = document()->defaultFont();
    // Computed from the default style's size each time, not from the current font, so scales do
    // not multiply: 10 pt gives 12 at 120 and then 14 at 140.
    font.setPointSizeF(format.fontPointSize() * mTextScale / 100.0);
    document()->setDefaultFont(font);
}

void SheetBrowser::markLinks()
{
    // A link without a look of its own is underlined in the link colour.
    QTextCharFormat look;
    look.setFontUnderline(true);
    look.setForeground(palette().link());
    // Merging formats marks the document as modified; the state from before is put back at the
    // end.
    bool const modified = document()->isModified();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment const fragment = it.fragment();
            QTextCharFormat const format = fragment.charFormat();
            // An anchor without a target address is only a place to jump to and keeps its look, as
            // does a link already underlined.
            if (!format.isAnchor() || format.anchorHref().isEmpty() || format.fontUnderline())
                continue;
            QTextCursor cursor(document());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(look);
        }
    }
    document()->setModified(modified);
}

void SheetBrowser::setTextScale(int scale)
{
    // The scale is stored before the reload, so that textSizeScale() already answers with the new
    // value while the sheet is read.
    mTextScale = scale;
    scaleDefaultFont();
    if (Notebook* nb = notebook()) {
        nb->reloadDocument();
        // The notebook names the sheet read again before it takes back its
        // file's path: the page's links resolve against that file.
        setEntryName(entryName());
    }
}

void SheetBrowser::helpIncreaseTextSize()
{
    // Takes the first step above the current scale: 100 goes to 120. At 300 the loop meets the
    // closing 0 and nothing changes.
    for (int const* s = kTextSizeScales; *s; ++s) {
        if (*s > mTextScale) {
            setTextScale(*s);
            return;
        }
    }
}

void SheetBrowser::helpIncreaseTextSizeUpdate(Command& command)
{
    setCommandEnabled(command, canIncreaseTextSize());
}

void SheetBrowser::helpDecreaseTextSize()
{
    if (!canDecreaseTextSize())
        return;
    int next = kMinTextScale;
    // Ends with the last step below the current scale: for 100 it passes 60 and 80 and stops,
    // leaving 80.
    for (int const* s = kTextSizeScales; *s && *s < mTextScale; ++s)
        next = *s;
    setTextScale(next);
}

void SheetBrowser::helpDecreaseTextSizeUpdate(Command& command)
{
    setCommandEnabled(command, canDecreaseTextSize());
}

void SheetBrowser::helpNormalTextSize()
{
    // Setting the scale reloads the page, which is spared when it is 100 already.
    if (mTextScale != 100)
        setTextScale(100);
}

void SheetBrowser::helpNormalTextSizeUpdate(Command& command)
{
    setCommandEnabled(command, canNormalTextSize());
}

QTextFrame* SheetBrowser::cursorCalculation() const
{
    QTextCursor cursor(document());
    // Only the position is taken over, so the new cursor has no selection.
    cursor.setPosition(textCursor().position());
    return SheetEdit::calculation(cursor);
}

bool SheetBrowser::canCopyInputToNotebook() const
{
    HelpIndexSetup const* setup = mHelpDocument ? &mHelpDocument->setup() : nullptr;
    return setup && setup->canInsertInput && setup->canInsertInput() && cursorCalculation();
}

void SheetBrowser::editCopyInputToNotebook()
{
    QTextFrame* calculation = cursorCalculation();
    if (!calculation || !mHelpDocument || !mHelpDocument->setup().insertInput)
        return;
    QString text = SheetCalculations::input(calculation);
    int end = text.size();
    // "x = 1 \n" is copied as "x = 1"; blanks in front stay. Input made of blanks alone is not
    // inserted.
    while (end > 0 && isTrailingBlank(text.at(end - 1)))
        --end;
    text.truncate(end);
    if (!text.isEmpty())
        mHelpDocument->setup().insertInput(text);
}

void SheetBrowser::editCopyInputToNotebookUpdate(Command& command)
{
    setCommandEnabled(command, canCopyInputToNotebook());
}

bool SheetBrowser::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Past the sheet editor: nothing on a help page is evaluated.
            if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && cursorCalculation()) {
                editCopyInputToNotebook();
                e->accept();
                return true;
            }
            return QAbstractScrollArea::event(e);
        }
    }
    return SheetEdit::event(e);
}

void SheetBrowser::mouseMoveEvent(QMouseEvent* e)
{
    QTextEdit::mouseMoveEvent(e);
    QString const anchor = linkAt(e->pos());
    QUrl url;
    if (!anchor.isEmpty()) {
        viewport()->setCursor(Qt::PointingHandCursor);
        url = linkUrl(anchor);
    } else {
        viewport()->setCursor(Qt::IBeamCursor);
    }
    // Sent on every move, with an empty URL off the links, so that a receiver can clear what it
    // showed.
    emit highlighted(url);
}

void SheetBrowser::mousePressEvent(QMouseEvent* e)
{
    // The link is looked up before the base class handles the press, and the selection after it:
    // mSelectionAtPress tells whether a selection outlived the press.
    mAnchorAtPress = linkAt(e->pos());
    if (!textCursor().hasSelection() && !mAnchorAtPress.isEmpty())
        setTextCursor(cursorForPosition(e->pos()));
    SheetEdit::mousePressEvent(e);
    mSelectionAtPress = textCursor().hasSelection();
}

void SheetBrowser::mouseReleaseEvent(QMouseEvent* e)
{
    QTextEdit::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    QString const anchor = linkAt(e->pos());
    if (anchor.isEmpty())
        return;
    // Dragging over a link to select its text must not open it: that selection did not exist at
    // the press. With a selection that did, the link opens only if press and release met the same
    // link text.
    if (!textCursor().hasSelection() || (anchor == mAnchorAtPress && mSelectionAtPress))
        emit anchorClicked(linkUrl(anchor));
}

void SheetBrowser::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = createStandardContextMenu();
    QList<QAction*> const standard = menu->actions();
    if (!standard.isEmpty()) {
        // Both positions count in the list taken before anything was removed: of three actions the
        // last two go and the first stays.
        menu->removeAction(standard.last());
        if (standard.size() > 2)
            menu->removeAction(standard.at(standard.size() - 2));
        QAction* copy = menu->addAction(tr("Copy &Input To Notebook"));
        copy->setEnabled(canCopyInputToNotebook());
        connect(copy, &QAction::triggered, this, &SheetBrowser::editCopyInputToNotebook);
    }
    QString const word = selectedWord();
    if (!word.isEmpty()) {
        QAction* first = menu->actions().value(0);
        auto* help = new QAction(tr("&Help about '%1'").arg(word), menu);
        connect(help, &QAction::triggered, this, &SheetBrowser::helpAboutSelectedWord);
        menu->insertAction(first, help);
        menu->insertSeparator(first);
    }
    // exec() runs an event loop of its own, in which the menu may be destroyed; the guard is then
    // null and the delete does nothing.
    QPointer<QMenu> guard(menu);
    menu->exec(e->globalPos());
    delete guard.data();
}
