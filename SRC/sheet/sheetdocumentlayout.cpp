/*
 * Lays out and measures a text document as one sheet of nested frames, tables, floats and inline
 * objects. A reported change marks the frames it overlaps as dirty, then documentChanged lays out
 * the root, which measures dirty child frames before it runs its own flow of blocks downwards. A
 * LayoutStruct carries the running y and the side limits through that flow, while results stay in
 * the record attached to a frame and in the notes kept per text layout, so unchanged blocks are
 * moved rather than broken again. The same walk collects the damaged area to repaint and the
 * checkpoints from which hit tests start. Hit tests depend on a finished layout and give -1 while
 * the root is still dirty.
 */
#include "sheetdocumentlayout.h"

#include "sheet/sheetdocument.h"
#include "sheet/sheetobjecthandlers.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <optional>
#include <typeinfo>

namespace {

// Stands for no limit on width. A flow whose maximumWidth still equals it has not yet taken in a
// block's width, and a right edge that reaches it gives inline objects no line limit.
constexpr double kUnlimited = 2147483647;
// The toolkit's default resolution: lengths in frames are screen units.
constexpr int kDefaultDpi = 96;
// Characters without a break opportunity beyond which a run is first
// broken anywhere (and laid out again when it fits after all).
constexpr int kLongRun = 256;

// Turns a format length into units against the parent's width: 50 percent of a parent 800 wide
// gives 400, a fixed length ignores the parent, and a variable one takes all of it.
double resolve(QTextLength const& length, double parent)
{
    switch (length.type()) {
    case QTextLength::FixedLength:
        return length.rawValue();
    case QTextLength::PercentageLength:
        return parent * length.rawValue() / 100;
    case QTextLength::VariableLength:
        return parent;
    }
    return -1;
}

// The left/right swap of a right-to-left block.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    // An absolute alignment is exempt from the swap. So is one with neither or both of the left
    // and right bits set, such as centred or justified text; the vertical bits are kept in any
    // case.
    if (direction == Qt::RightToLeft && !(alignment & Qt::AlignAbsolute)) {
        Qt::Alignment const horizontal = alignment & (Qt::AlignLeft | Qt::AlignRight);
        if (horizontal == Qt::AlignLeft)
            alignment = (alignment & ~Qt::AlignLeft) | Qt::AlignRight;
        else if (horizontal == Qt::AlignRight)
            alignment = (alignment & ~Qt::AlignRight) | Qt::AlignLeft;
    }
    return alignment;
}

}  // namespace

// Gives the height that breakLines used for the block, so a block whose lines are kept moves the
// flow down by the same amount. With a last line at y 32, ascent 12.2 and descent 3.1, the result
// is 32 + round(16.3) = 48. The rounding here and in breakLines must stay the same.
double SheetDocumentLayout::blockHeight(QTextLayout const* tl)
{
    // Each line took its ascent + descent + 1, rounded, below the previous.
    if (tl->lineCount() == 0)
        return 0;
    QTextLine const last = tl->lineAt(tl->lineCount() - 1);
    return last.y() + std::round(last.ascent() + last.descent() + 1);
}

SheetFrameData::~SheetFrameData() = default;

// Measures from the left of the first column to the right edge of the last, so the gaps between
// spanned columns belong to the cell. With columns at 2 and 104, the second 50 wide, a span of two
// is 104 + 50 - 2 = 152 wide. Rows work alike.
QRectF SheetTableData::cellRect(int row, int rowSpan, int column, int columnSpan) const
{
    int const lastColumn = column + columnSpan - 1;
    int const lastRow = row + rowSpan - 1;
    double const left = columnPositions.value(column);
    double const top = rowPositions.value(row);
    return QRectF(left, top, columnPositions.value(lastColumn) + widths.value(lastColumn) - left,
                  rowPositions.value(lastRow) + heights.value(lastRow) - top);
}

// Registers the drawing handlers by object type, so that the inline object methods below find them
// through handlerForObject, and starts counting content changes for the reflow test in
// documentChanged.
SheetDocumentLayout::SheetDocumentLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document),
      mBlockTextFlags(Qt::TextWordWrap | Qt::TextIncludeTrailingSpaces)
{
    registerHandler(Sheet::ImageObject, new SheetImageHandler(this));
    registerHandler(Sheet::MathObject, new SheetMathHandler(this));
    registerHandler(Sheet::PlotObject, new SheetPlotHandler(this));
    // Text and formats that change are announced before the layout hears
    // of the change; a change of page size or a relayout asked for
    // (markContentsDirty) is not.
    connect(document, &QTextDocument::contentsChange, this, [this] { ++mContentGeneration; });
}

SheetDocumentLayout::~SheetDocumentLayout() = default;

// Gives null for a type without a handler. Callers need the object rather than the interface
// because they ask it, with qobject_cast, whether it also implements BoxObjectInterface.
QObject* SheetDocumentLayout::handlerObject(int objectType) const
{
    // Handlers are objects that implement the interface: the cast crosses
    // from the interface to the object.
    return dynamic_cast<QObject*>(handlerForObject(objectType));
}

// Gives the layout record of a frame, made at first use, so callers need no null check. A fresh
// record belongs to a frame not yet laid out by this class.
SheetFrameData* SheetDocumentLayout::data(QTextFrame* frame)
{
    // A record of another layout (one the document had before) is replaced.
    // Asked for at every line: the exact type is compared, not cast to.
    QTextFrameLayoutData* known = frame->layoutData();
    if (known &&
        (typeid(*known) == typeid(SheetFrameData) || typeid(*known) == typeid(SheetTableData)))
        return static_cast<SheetFrameData*>(known);
    // The kind of record follows the kind of frame. The table branch of hitTest relies on this
    // when it casts the record of a table without a check.
    SheetFrameData* d = qobject_cast<QTextTable*>(frame) ? new SheetTableData : new SheetFrameData;
    d->calculation = Sheet::isCalculation(frame);
    // The frame owns the record from here on and deletes the one it had before, so pointers to the
    // old record must not be kept.
    frame->setLayoutData(d);
    return d;
}

// The division is between whole numbers, so the scale moves in whole steps: 144 dpi gives 1 and
// 192 dpi gives 2. Without a device, or below 96 dpi, it is 1.
double SheetDocumentLayout::scale() const
{
    QPaintDevice* device = paintDevice();
    return device ? qMax(1, device->logicalDpiY() / kDefaultDpi) : 1;
}

// The levels of the block and of its list add up. A block of level 1 in a list of level 1 on a 192
// dpi device is indented by 2 * 40 * 2 = 160.
double SheetDocumentLayout::indent(QTextBlock const& block) const
{
    int level = block.blockFormat().indent();
    if (QTextList* list = block.textList())
        level += list->format().indent();
    QPaintDevice* device = paintDevice();
    int const s = device ? device->logicalDpiY() / kDefaultDpi : 1;
    return level * 40.0 * s;
}

// Document changes.

namespace {

// Marks the frames that overlap the change, from the root down, and leaves out a frame outside it
// together with its whole subtree. The longer of the removed and inserted lengths counts: at 10,
// with 0 removed and 5 inserted, the range ends at 15, and a frame whose start character is at 15
// stays clean.
void markFrames(QTextFrame* frame, int from, int oldLength, int length)
{
    // The root holds every change. A frame starts at its start character,
    // just before its first position: removing the first row of a table
    // whose first cell is empty removes only that character.
    int const end = from + qMax(oldLength, length);
    bool const root = frame == frame->document()->rootFrame();
    if (!root && (frame->firstPosition() - 1 >= end || frame->lastPosition() < from))
        return;
    SheetFrameData* d = SheetDocumentLayout::data(frame);
    d->layoutDirty = true;
    d->sizeDirty = true;
    // Walked backwards so that removing an entry does not shift those still to be looked at.
    // Entries go when their frame was deleted, which empties the guarded pointer, or was taken out
    // of the document's tree.
    for (int i = d->floats.size() - 1; i >= 0; --i) {
        QTextFrame* f = d->floats.at(i);
        if (!f || !f->parentFrame())
            d->floats.removeAt(i);
    }
    // Children come in text order: none after the first that starts at or
    // after end can overlap.
    for (QTextFrame* child : frame->childFrames()) {
        if (child->firstPosition() - 1 >= end)
            break;
        markFrames(child, from, oldLength, length);
    }
}

}  // namespace

// Decides how much of the last layout still holds, lays out what does not, then reports the new
// size and the area to repaint. The order matters: frames are marked before the layout reads the
// marks, and the old size is read before the layout overwrites it.
void SheetDocumentLayout::documentChanged(int from, int oldLength, int length)
{
    QSizeF const page = document()->pageSize();
    QTextFrame* root = document()->rootFrame();
    // A text view gives a width and no height (-1): the page is endless.
    if (!(page.width() > 0) || mHeld) {
        // Nothing is laid out or painted until there is a page, or while
        // held; what was laid out before no longer holds.
        mCheckPoints.clear();
        // A dirty root keeps hitTest from answering out of old positions, and keeps the shortcut
        // below from being taken once there is a page again or the hold ends.
        data(root)->sizeDirty = true;
        return;
    }
    // The same page size set again (no change, the whole length) leaves the
    // layout as it is when nothing else it depends on changed.
    QString stamp = layoutStamp();
    if (from == 0 && oldLength == 0 && length == document()->characterCount() &&
        stamp == mLaidOutStamp && !data(root)->sizeDirty)
        return;
    // Both stamps are empty while the layout runs and are filled again only if the root ends up
    // clean, so an incomplete pass can't later be mistaken for a finished one.
    mLaidOutStamp.clear();
    // A new page width alone (a view resized, or given a scroll bar)
    // leaves what was laid out for the text as it is: a table whose
    // columns keep their widths keeps its cells.
    QString settings = settingsStamp();
    // A change of width alone is recognised by what stayed the same: the content count and the
    // settings, neither of which includes the page size. It must also be reported as a change of
    // the whole text with nothing removed.
    mReflow = from == 0 && oldLength == 0 && length == document()->characterCount() &&
              mContentGeneration == mLaidOutGeneration && settings == mLaidOutSettings;
    mLaidOutSettings.clear();
    if (from == 0 && length >= document()->characterCount() - 1)
        mBlockWidths.clear();  // every block is broken again: drop the notes of deleted ones
    markFrames(root, from, oldLength, length);
    QSizeF const oldSize = documentSize();
    SheetFrameData* d = data(root);
    // Records measured from here on carry this number in measuredPass, which is how layoutFlow
    // tells a child laid out anew from one that was merely moved.
    ++mPass;
    mDamage = Damage();
    if (d->sizeDirty)
        layoutFrame(root, from, from + length);
    mTableCells.clear();
    d->layoutDirty = false;
    mReflow = false;
    if (!d->sizeDirty) {
        mLaidOutStamp = std::move(stamp);
        mLaidOutSettings = std::move(settings);
        mLaidOutGeneration = mContentGeneration;
    }
    QSizeF const newSize = documentSize();
    if (newSize != oldSize)
        emit documentSizeChanged(newSize);
    // Only what was laid out anew, and what moved, is painted again: a
    // keystroke below a long result repaints its own calculation.
    QRectF const damaged = damagedArea(oldSize);
    if (!damaged.isEmpty())
        emit update(damaged);
}

// Releasing the hold reports the whole document as changed. If a change came in meanwhile, the
// root is dirty and everything is laid out; if none did and the stamp still matches,
// documentChanged returns early and nothing is painted.
void SheetDocumentLayout::setHeld(bool held)
{
    if (held == mHeld)
        return;
    mHeld = held;
    if (!held)
        documentChanged(0, 0, document()->characterCount());
}

// Widens the damaged range by one item of the root flow. An item that was broken or measured again
// counts from top to bottom. One that kept its contents counts if its top changed, say from 300 to
// 320: the range then starts at 300, so that its old place is painted too.
void SheetDocumentLayout::noteDamage(double top, double bottom, bool touched, double oldTop,
                                     double newTop)
{
    bool const moved = !touched && oldTop != newTop;
    if (!touched && !moved)
        return;
    if (moved) {
        mDamage.moved = true;
        top = qMin(top, oldTop);
    }
    // Until the first item is noted the stored top and bottom hold no real range, so they are
    // replaced rather than compared.
    if (!mDamage.any || top < mDamage.top)
        mDamage.top = top;
    mDamage.bottom = mDamage.any ? qMax(mDamage.bottom, bottom) : bottom;
    mDamage.any = true;
}

// Turns the noted damage into a rectangle. A calculation laid out again between 500 and 540 in a
// sheet of unchanged height gives a strip 40 high. The 1e9 stands for unbounded, and an empty
// rectangle means that nothing needs painting.
QRectF SheetDocumentLayout::damagedArea(QSizeF const& oldSize) const
{
    QRectF const everything(0, 0, 1e9, 1e9);
    QSizeF const newSize = documentSize();
    // A first layout, a change of width (every line may have moved),
    // floats (text flows around them wherever they go) and numbered lists
    // (an item's number follows the items before it) paint everything.
    if (!(oldSize.width() >= 0) || oldSize.width() != newSize.width() ||
        !data(document()->rootFrame())->floats.isEmpty() || hasNumberedList())
        return everything;
    if (!mDamage.any)
        return QRectF();
    double bottom = mDamage.bottom;
    // Once something moved, everything below it may have moved too. The larger of the two heights
    // is taken because a sheet that shrank from 900 to 860 must also clear the 40 units it left.
    if (mDamage.moved || oldSize.height() != newSize.height())
        bottom = qMax(oldSize.height(), newSize.height());
    return QRectF(0, mDamage.top, 1e9, qMax(1.0, bottom - mDamage.top));
}

// Looks through the formats the document holds instead of its lists, so a single numbered format
// is enough. A wrong yes would cost a larger repaint; a wrong no would leave old numbers on the
// screen.
bool SheetDocumentLayout::hasNumberedList() const
{
    for (QTextFormat const& format : document()->allFormats()) {
        if (!format.isListFormat())
            continue;
        QTextListFormat::Style const style = format.toListFormat().style();
        if (style != QTextListFormat::ListDisc && style != QTextListFormat::ListCircle &&
            style != QTextListFormat::ListSquare && style != QTextListFormat::ListStyleUndefined)
            return true;
    }
    return false;
}

// Names the state a layout was made from. The string is compared for equality and not read back.
// It adds the revision, which changes with edits, and the page size to the settings.
QString SheetDocumentLayout::layoutStamp() const
{
    QTextDocument const* doc = document();
    return QStringLiteral("%1 %2 %3 ")
               .arg(doc->revision())
               .arg(doc->pageSize().width())
               .arg(doc->pageSize().height()) +
           settingsStamp();
}

// Holds the inputs of the layout other than text and page size. A new setting that affects line
// breaking or sizes has to be added here; otherwise documentChanged would take its shortcut and
// keep lines made under the old value.
QString SheetDocumentLayout::settingsStamp() const
{
    QTextDocument const* doc = document();
    QTextOption const option = doc->defaultTextOption();
    QPaintDevice* device = paintDevice();
    return QStringLiteral("%1 %2 %3 %4 %5 %6 ")
               .arg(doc->documentMargin())
               .arg(doc->indentWidth())
               .arg(mBlockTextFlags)
               .arg(int(mWordWrapMode))
               .arg(mFixedColumnWidth)
               .arg(device ? device->logicalDpiY() : 0) +
           QStringLiteral(" %1 %2 %3 %4 ")
               .arg(int(option.wrapMode()))
               .arg(int(option.alignment()))
               .arg(int(option.flags()))
               .arg(option.tabStopDistance()) +
           doc->defaultFont().toString();
}

// Frames.

void SheetDocumentLayout::layoutFrame(QTextFrame* frame, int from, int to)
{
    // Sizes are resolved against the contents of the parent, so the parent's contentsWidth must be
    // set before its children are laid out. The root resolves against the page width and has no
    // parent height, written as -1, which lets the contents decide the height.
    QTextFrameFormat const format = frame->frameFormat();
    QTextFrame* parent = frame->parentFrame();
    SheetFrameData* pd = parent ? data(parent) : nullptr;
    double const parentWidth = pd ? pd->contentsWidth : document()->pageSize().width();
    double const parentHeight = pd ? pd->contentsHeight : -1;
    // Kept so that a later pass can see that the parent's width differs and lay the frame out
    // again even though its own text did not change.
    data(frame)->parentWidth = parentWidth;
    double const width = resolve(format.width(), parentWidth);
    double height = -1;
    QTextLength const h = format.height();
    if (h.type() == QTextLength::FixedLength)
        height = h.rawValue();
    else if (h.type() == QTextLength::PercentageLength)
        height = parentHeight * h.rawValue() / 100;
    else if (h.type() == QTextLength::VariableLength)
        height = parentHeight;
    layoutFrame(frame, from, to, width, height);
}

// Works from the inside out: the frame's own edges first, then its child frames, whose sizes the
// flow needs, then the flow, and last the outer size from what the flow reached. Frames of a
// single object and tables leave early, since their sizes come from elsewhere.
void SheetDocumentLayout::layoutFrame(QTextFrame* frame, int from, int to, double width,
                                      double height)
{
    SheetFrameData* fd = data(frame);
    QTextFrameFormat const format = frame->frameFormat();
    fd->margin = format.margin();
    fd->border = format.border();
    fd->padding = format.padding();
    fd->floatPosition = format.position();
    double const mb = fd->margin + fd->border;
    // Padding is not taken off here but in the flow's side limits. A width of 800 with margin 4,
    // border 1 and padding 3 gives contents of 790 and a flow from 8 to 792.
    fd->contentsWidth = width - 2 * mb;
    fd->contentsHeight = height != -1 ? height - 2 * mb : -1;

    if (frame->lastPosition() < frame->firstPosition()) {
        // A frame of an object character: the handler sizes it.
        QTextCursor cursor(document());
        // charFormat() describes the character before the cursor, so the cursor has to end just
        // behind the object character to get its format.
        cursor.setPosition(qMax(0, frame->firstPosition() - 1));
        cursor.setPosition(frame->firstPosition(), QTextCursor::KeepAnchor);
        QTextCharFormat const charFormat = cursor.charFormat();
        if (QTextObjectInterface* handler = handlerForObject(charFormat.objectType())) {
            QSizeF const size =
                handler->intrinsicSize(document(), frame->firstPosition() - 1, charFormat);
            fd->size = QSizeF(std::round(size.width()), std::round(size.height()));
        }
        fd->sizeDirty = false;
        fd->measuredPass = mPass;
        return;
    }

    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        layoutTable(table, from, to);
        fd->measuredPass = mPass;
        return;
    }

    // Children that did not change keep their size and count for the
    // width; only changed ones ask for every block to be broken again.
    double widest = 0;
    double widestChanged = 0;
    for (QTextFrame* child : frame->childFrames()) {
        SheetFrameData* cd = data(child);
        // A child laid out in another width of this frame (one measured in
        // a table cell at no limit) is laid out again.
        if (cd->sizeDirty || cd->parentWidth != fd->contentsWidth) {
            layoutFrame(child, from, to);
            widestChanged = qMax(widestChanged, cd->size.width());
        }
        widest = qMax(widest, cd->size.width());
    }
    LayoutStruct flow;
    flow.frame = frame;
    flow.frameData = fd;
    flow.xLeft = mb + fd->padding;
    flow.xRight = mb + fd->contentsWidth - fd->padding;
    flow.y = mb + fd->padding;
    flow.fullLayout = widestChanged > fd->contentsWidth;
    // The frame grows to its widest child only after the flow's right limit was taken. With
    // contents of 600 and a child 700 wide, text still wraps at 600 while the frame becomes 700
    // wide.
    fd->contentsWidth = qMax(fd->contentsWidth, widest);

    layoutFlow(frame->begin(), &flow, from, to);

    fd->contentsWidth = qMax(fd->contentsWidth, flow.contentsWidth);
    fd->minimumWidth = flow.minimumWidth;
    fd->maximumWidth = flow.maximumWidth;
    // A fixed height wins over the contents. Otherwise the flow's y already includes the upper
    // margin, border and padding, and only the lower ones are added.
    double const outerHeight =
        fd->contentsHeight != -1 ? fd->contentsHeight + 2 * mb : flow.y + fd->padding + mb;
    fd->size = QSizeF(fd->contentsWidth + 2 * mb, outerHeight);
    fd->sizeDirty = false;
    fd->measuredPass = mPass;
}

// Places the items of a frame one below the other, starting at flow->y and leaving it at the
// bottom of the last one. A positive count limits how many items are placed; a negative one means
// up to the end.
void SheetDocumentLayout::layoutFlow(QTextFrame::iterator it, LayoutStruct* flow, int from, int to,
                                     int count)
{
    SheetFrameData* fd = flowData(flow);
    // Published for the time of the walk because floats turn up in the middle of it: breaking a
    // line calls positionInlineObject, and positionFloat finds the running flow through the
    // parent's record.
    fd->currentLayoutStruct = flow;
    bool const root = flow->frame == document()->rootFrame();
    if (root) {
        mCheckPoints.clear();
        // The first entry, at height 0, gives iteratorForYPosition a start for points above the
        // next checkpoint.
        mCheckPoints.push_back({0, 0, it});
    }
    bool first = true;
    while (!it.atEnd() && count != 0) {
        QTextFrame::iterator const current = it;
        // Stepping on before the item is handled shows whether it is the last one, which decides
        // whether its bottom margin counts.
        ++it;
        if (count > 0)
            --count;
        bool const last = it.atEnd() || count == 0;
        QTextFrame* child = current.currentFrame();
        // Entries are at least 2000 units apart: with items 900 high, the first one after the top
        // stands at 2700.
        if (root && flow->y - mCheckPoints.back().y > 2000) {
            double left, right;
            floatMargins(flow->y, flow, &left, &right);
            // No checkpoint is set beside a float, so a walk that starts at one does not skip a
            // float that still reaches down to that height.
            if (left == flow->xLeft && right == flow->xRight) {
                int const position =
                    child ? child->firstPosition() : current.currentBlock().position();
                mCheckPoints.push_back({flow->y, position - flow->frame->firstPosition(), current});
            }
        }
        double const top = flow->y;
        if (child) {
            SheetFrameData* cd = data(child);
            // Read before the child is placed, as placing overwrites it; noteDamage needs the old
            // and the new top to see a move.
            double const oldTop = cd->position.y();
            // A float does not advance the flow's y. The text after it runs beside it, in the room
            // that floatMargins leaves.
            if (cd->floatPosition != QTextFrameFormat::InFlow) {
                positionFloat(child);
            } else {
                double left, right;
                floatMargins(flow->y, flow, &left, &right);
                left = qMax(left, flow->xLeft);
                right = qMin(right, flow->xRight);
                // A child that does not fit beside the floats at this height goes down to where it
                // does, and the limits are read again for the new height.
                if (right - left < cd->size.width()) {
                    flow->y = findY(flow->y, flow, cd->size.width());
                    floatMargins(flow->y, flow, &left, &right);
                }
                QPointF position(left, flow->y);
                if (auto* table = qobject_cast<QTextTable*>(child)) {
                    int const alignment = int(table->format().alignment());
                    if (alignment == Qt::AlignRight)
                        position.rx() += flow->xRight - cd->size.width();
                    else if (alignment == Qt::AlignHCenter)
                        position.rx() += (flow->xRight - cd->size.width()) / 2;
                }
                cd->position = position;
                cd->layoutDirty = false;
                flow->y += cd->size.height();
            }
            if (root)
                noteDamage(top, flow->y, cd->measuredPass == mPass, oldTop, cd->position.y());
        } else {
            QTextLayout* tl = current.currentBlock().layout();
            double const oldTop = tl->position().y();
            bool const broken = layoutBlock(current.currentBlock(), flow, from, to, first, last);
            if (root)
                noteDamage(top, flow->y, broken, oldTop, tl->position().y());
        }
        first = false;
    }
    // Closes the list with the end of the flow, so that the search for a height below the last
    // regular checkpoint still finds an entry to step back from.
    if (root)
        mCheckPoints.push_back({flow->y, document()->characterCount(), flow->frame->end()});
    fd->currentLayoutStruct = nullptr;
}

// Places one block and returns whether its lines were made anew. The caller has to pass whether it
// is the first or last of the flow, because the top margin of the first and the bottom margin of
// the last are left out.
bool SheetDocumentLayout::layoutBlock(QTextBlock const& block, LayoutStruct* flow, int from, int to,
                                      bool firstInFlow, bool lastInFlow)
{
    QTextLayout* tl = block.layout();
    auto noted = mBlockWidths.find(tl);
    // A block is broken when the flow demands it, when it has no lines or no notes yet, or when
    // the change touches it. For a change from 10 to 15, a block ending at 10 is kept, while one
    // that starts exactly at 15 is broken again.
    bool const broken = flow->fullLayout || tl->lineCount() == 0 || noted == mBlockWidths.end() ||
                        (block.position() + block.length() > from && block.position() <= to);
    if (broken) {
        ++mBlocksBroken;
        QTextBlockFormat const bf = block.blockFormat();
        if (!firstInFlow)
            flow->y += bf.topMargin();
        tl->setPosition(QPointF(flow->xLeft, flow->y));
        double const ind = indent(block);
        // The block's own share of the contents width is noted apart.
        double const contents = flow->contentsWidth;
        // Set to zero so that breakLines measures this block alone; the widest value so far is
        // merged back right after.
        flow->contentsWidth = 0;
        // A block's length includes its paragraph separator, so a length of 1 means that there is
        // no text.
        QString const text = block.length() > 1 ? block.text() : QString();
        bool const objects = text.contains(QChar(0xfffc));
        breakLines(block, text, objects, bf, ind, flow);
        BlockWidths w;
        w.contents = flow->contentsWidth;
        flow->contentsWidth = qMax(contents, w.contents);
        // Has to follow breakLines: the text layout knows its minimum width once lines were made,
        // and widestObject resets the line limit that breakLines works with.
        w.minimum =
            qMax(tl->minimumWidth(), objects ? widestObject(block) : 0.0) + bf.leftMargin() + ind;
        w.maximum = std::round(tl->maximumWidth()) + bf.leftMargin() + ind;
        w.topMargin = bf.topMargin();
        w.bottomMargin = bf.bottomMargin();
        // These notes let a later pass count the block's widths and margins without breaking it.
        // They are keyed by the text layout, and breaking a block again overwrites its old entry.
        noted = mBlockWidths.insert(tl, w);
    } else {
        // The block keeps its lines and its format (a change of either is
        // a change of its range): only its place and height count.
        if (!firstInFlow)
            flow->y += noted->topMargin;
        tl->setPosition(QPointF(flow->xLeft, flow->y));
        flow->y += blockHeight(tl);
        flow->contentsWidth = qMax(flow->contentsWidth, noted->contents);
    }

    if (!lastInFlow)
        flow->y += noted->bottomMargin;
    flow->minimumWidth = qMax(flow->minimumWidth, noted->minimum);
    double const w = noted->maximum;
    // The first real width replaces the no-limit value instead of being compared with it, since
    // that value would win any maximum. Widths of 300 and then 250 give 300.
    if (w > 0)
        flow->maximumWidth = flow->maximumWidth == kUnlimited ? w : qMax(flow->maximumWidth, w);
    return broken;
}

// Makes the lines of a block from the top down. A line gets its width from the floats and margins
// at the current y, is placed relative to the block's top, and moves flow->y on by its rounded
// height. Objects report their sizes and floats from inside the calls that set a line's width, so
// the limits may change while a line is being made.
void SheetDocumentLayout::breakLines(QTextBlock const& block, QString const& text, bool objects,
                                     QTextBlockFormat const& bf, double ind, LayoutStruct* flow)
{
    QTextLayout* tl = block.layout();
    Qt::LayoutDirection direction = bf.layoutDirection();
    if (direction == Qt::LayoutDirectionAuto) {
        if (mBlockTextFlags & Qt::TextForceLeftToRight)
            direction = Qt::LeftToRight;
        else if (mBlockTextFlags & Qt::TextForceRightToLeft)
            direction = Qt::RightToLeft;
    }
    QTextOption option = tl->textOption();
    option.setTextDirection(direction);
    Qt::Alignment alignment = visualAlignment(direction, bf.alignment());
    // The alignment in the flags is a default: it replaces the block's alignment only where the
    // block format does not set one.
    if ((mBlockTextFlags & Qt::AlignHorizontal_Mask) &&
        !bf.hasProperty(QTextFormat::BlockAlignment))
        alignment = Qt::Alignment(mBlockTextFlags & Qt::AlignHorizontal_Mask);
    option.setAlignment(alignment);
    // Manual wrapping leaves the explicit line breaks as the only ones, so such a block can be
    // wider than its flow.
    if ((mBlockTextFlags & Qt::TextSingleLine) || bf.nonBreakableLines())
        option.setWrapMode(QTextOption::ManualWrap);
    else
        option.setWrapMode(mWordWrapMode);
    if (mBlockTextFlags & Qt::TextIncludeTrailingSpaces)
        option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
    tl->setTextOption(option);
    // A direction still left to the text is decided by the text itself. This settles on which side
    // the indent and the first line's text indent are taken off.
    bool const rtl = direction == Qt::RightToLeft ||
                     (direction == Qt::LayoutDirectionAuto && text.isRightToLeft());

    double const cy = flow->y;
    double l = flow->xLeft + bf.leftMargin();
    double r = flow->xRight - bf.rightMargin();
    if (rtl)
        r -= ind;
    else
        l += ind;
    QTextOption::WrapMode const mode = option.wrapMode();
    bool firstLine = true;
    // Combines the room the floats leave with the block's own margins, then adds the text indent
    // while the first line is being made. With left margin 10, indent 40 and text indent 20, the
    // first line starts at 70 and the later ones at 50.
    auto margins = [&](double y, double* left, double* right, bool limit) {
        floatMargins(y, flow, left, right);
        if (limit) {
            *left = qMax(*left, l);
            *right = qMin(*right, r);
        }
        if (firstLine) {
            if (rtl)
                *right -= bf.textIndent();
            else
                *left += bf.textIndent();
        }
    };
    // Objects are measured when the first line is made.
    struct LimitScope {
        // Zero means that no block is being broken, which lineLimit() tests. The reset in the
        // destructor covers each way out of the method.
        double& limit;
        ~LimitScope() { limit = 0; }
    } limitScope{mLineLimit};
    // The limit is narrower than the line, so an object broken to fit it still leaves room for the
    // text indent and the trailing spaces. For 600 units with an indent of 20 and 9 of spaces it
    // is 571. It stays at 0 where lines do not wrap by width.
    if (mFixedColumnWidth == -1 && mode != QTextOption::ManualWrap && mode != QTextOption::NoWrap &&
        r < kUnlimited)
        mLineLimit = qMax(
            1.0, r - l - (rtl ? 0 : qMax(0.0, bf.textIndent())) - trailingSpaceWidth(block, text));
    // The text layout keeps the sizes of its objects until its text
    // changes; objects measured for another width are measured again.
    if (objects) {
        auto known = mObjectLimits.find(tl);
        // Existing lines without a noted limit were measured under an unknown one and count as
        // stale too. A block with no lines and no note has nothing to measure again.
        bool const stale =
            known == mObjectLimits.end() ? tl->lineCount() > 0 : *known != mLineLimit;
        mObjectLimits.insert(tl, mLineLimit);
        if (stale)
            tl->setText(text);
    }
    // Finding that a run without a break opportunity does not fit takes the
    // whole run, again for each of its lines: a run far longer than a line
    // (a word of a million letters) is broken anywhere at once, where that
    // breaks it as trying the run first would.
    std::optional<QTextBoundaryFinder> breaks;
    int runEnd = -1;
    // The boundary search is set up only for text long enough to contain such a run; ordinary
    // paragraphs do not pay for it.
    if (mode == QTextOption::WrapAtWordBoundaryOrAnywhere && mFixedColumnWidth == -1 &&
        text.size() >= kLongRun)
        breaks.emplace(QTextBoundaryFinder::Line, text);
    tl->beginLayout();
    while (true) {
        QTextLine line = tl->createLine();
        if (!line.isValid())
            break;
        double left, right;
        margins(flow->y, &left, &right, true);
        bool broken = false;
        if (breaks) {
            int const start = line.textStart();
            // The end of the run is kept from line to line and looked up again once a line starts
            // at or beyond it, so a long run is searched once.
            if (runEnd <= start) {
                breaks->setPosition(start);
                runEnd = breaks->toNextBoundary();
                if (runEnd < 0)
                    runEnd = int(text.size());
            }
            // With a run of 1000 letters and 80 to a line, the first ten lines are made this way.
            // Then 200 letters are left, fewer than the limit, and the rest is broken as usual.
            if (runEnd - start > kLongRun) {
                QTextOption::WrapMode const lineMode = option.wrapMode();
                option.setWrapMode(QTextOption::WrapAnywhere);
                tl->setTextOption(option);
                line.setLineWidth(right - left);
                // The quick result is kept only if the line ends inside the run and fits. A line
                // that reaches the end of the run is laid out again in the normal mode, since it
                // may break at a word there.
                broken = line.textStart() + line.textLength() < runEnd &&
                         line.naturalTextWidth() <= right - left;
                // The mode put back is the one in force for this line, which can be plain word
                // wrapping if an earlier line had to be broken anywhere.
                option.setWrapMode(lineMode);
                tl->setTextOption(option);
            }
        }
        if (!broken) {
            if (mFixedColumnWidth == -1)
                line.setLineWidth(right - left);
            else
                line.setNumColumns(mFixedColumnWidth);
        }
        // Asked a second time because setting the width may have placed a float beside this very
        // line and so narrowed its room.
        margins(flow->y, &left, &right, true);
        // A line broken at a word may run up to a pixel over its width (the
        // widths are not rounded alike): only a line that really does not
        // fit is broken anywhere.
        if (!broken && mFixedColumnWidth == -1 && line.naturalTextWidth() > right - left + 1) {
            // The line is about to be made again, and its floats are reported again with it;
            // entries from the first try would otherwise be placed in addition.
            flow->pendingFloats.clear();
            if (mode == QTextOption::WrapAtWordBoundaryOrAnywhere) {
                option.setWrapMode(QTextOption::WrapAnywhere);
                tl->setTextOption(option);
            }
            line.setLineWidth(right - left);
            // Still too wide when broken anywhere means that a single character or object exceeds
            // the room. The line moves down past the floats that narrow it, and where no height is
            // wide enough it gets its natural width and sticks out.
            if (line.naturalTextWidth() > right - left) {
                flow->pendingFloats.clear();
                flow->y = findY(flow->y, flow, line.naturalTextWidth());
                margins(flow->y, &left, &right, true);
                line.setLineWidth(qMax<double>(line.naturalTextWidth(), right - left));
            }
            if (mode == QTextOption::WrapAtWordBoundaryOrAnywhere) {
                // Later lines use plain word wrapping, with the check above breaking them anywhere
                // when needed. The block's own mode is put back after the last line.
                option.setWrapMode(QTextOption::WordWrap);
                tl->setTextOption(option);
            }
        }
        line.setPosition(QPointF(left - flow->xLeft, flow->y - cy));
        flow->y += std::round(line.ascent() + line.descent() + 1);
        flow->contentsWidth =
            qMax(flow->contentsWidth, std::round(left - flow->xLeft + line.naturalTextWidth()));
        // Floats that did not fit beside the line are placed now that y has moved below it.
        // Without a line passed along, positionFloat places them outright and does not put them
        // back on this list.
        QList<QTextFrame*> const pending = flow->pendingFloats;
        flow->pendingFloats.clear();
        for (QTextFrame* f : pending)
            positionFloat(f);
        firstLine = false;
    }
    tl->endLayout();
    if (mode != option.wrapMode()) {
        option.setWrapMode(mode);
        tl->setTextOption(option);
    }
}

// Measures the spaces at the end with the font of the last fragment, or the block's own font if it
// has no fragments. Text that ends in two spaces gives the advance of two plus one unit to spare;
// text without any gives 0.
double SheetDocumentLayout::trailingSpaceWidth(QTextBlock const& block, QString const& text) const
{
    // The spaces (and line separators) that end a paragraph count in the
    // width of its last line.
    int spaces = 0;
    while (spaces < text.size() && text.at(text.size() - 1 - spaces).isSpace())
        ++spaces;
    if (spaces == 0)
        return 0;
    QTextCharFormat format = block.charFormat();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
        format = it.fragment().charFormat();
    QFont const font = format.font();
    QFontMetricsF const metrics =
        paintDevice() ? QFontMetricsF(font, paintDevice()) : QFontMetricsF(font);
    return metrics.horizontalAdvance(QString(spaces, QLatin1Char(' '))) + 1;
}

// While a block is being broken this is its current limit. At other times it is the one the block
// was last broken with, so a size asked for later can match the one in the layout. Zero means no
// limit or no such block.
double SheetDocumentLayout::lineLimit(int position) const
{
    if (mLineLimit != 0)
        return mLineLimit;
    QTextBlock const block = document()->findBlock(position);
    return block.isValid() ? mObjectLimits.value(block.layout(), 0) : 0;
}

double SheetDocumentLayout::widestObject(QTextBlock const& block) const
{
    // The text layout leaves inline objects out of its minimum width. A
    // formula counts with its widest piece: it breaks into lines as narrow.
    struct LimitScope {
        double& limit;
        ~LimitScope() { limit = 0; }
    } limitScope{mLineLimit};
    // A limit of 1 makes an object that can break into lines report its narrowest form. The scope
    // above resets it to 0, so this method must not run while breakLines is using the limit.
    mLineLimit = 1;
    double widest = 0;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        QTextCharFormat const format = it.fragment().charFormat();
        QObject* handler = format.objectType() ? handlerObject(format.objectType()) : nullptr;
        if (!handler)
            continue;
        double width = 0, ascent = 0, descent = 0;
        int const position = it.fragment().position();
        // An object with separate ascent and descent is asked through the box interface first; the
        // plain interface is the fallback. Only the width matters here.
        if (auto* box = qobject_cast<BoxObjectInterface*>(handler))
            box->intrinsicBox(document(), position, format, width, ascent, descent);
        else if (auto* plain = qobject_cast<QTextObjectInterface*>(handler))
            width = plain->intrinsicSize(document(), position, format).width();
        widest = qMax(widest, width);
    }
    return widest;
}

// Floats.

void SheetDocumentLayout::positionFloat(QTextFrame* frame, QTextLine* line)
{
    // Registers a float with its parent and places it if a flow of the parent is running. With a
    // line given, it may instead be put off until that line is finished. Calling this again for
    // the same frame moves it without a second entry in the list.
    QTextFrame* parent = frame->parentFrame();
    if (!parent)
        return;
    SheetFrameData* pd = data(parent);
    SheetFrameData* fd = data(frame);
    if (!pd->floats.contains(frame))
        pd->floats.append(frame);
    // Marked dirty first so that placedFloats leaves it out: a float must not make room for its
    // own old place. It stays so when it is put off or when no flow is running.
    fd->layoutDirty = true;
    LayoutStruct* flow = pd->currentLayoutStruct;
    if (!flow)
        return;
    double y = flow->y;
    double left, right;
    if (line) {
        floatMargins(y, flow, &left, &right);
        // The text of the line and the float have to fit side by side. With 500 of text, a float
        // of 150 and room for 600, the float waits until the line is done.
        if (line->naturalTextWidth() + fd->size.width() > right - left) {
            flow->pendingFloats.append(frame);
            return;
        }
    }
    y = findY(y, flow, fd->size.width());
    floatMargins(y, flow, &left, &right);
    // Any float that is not a left one goes to the right: 150 wide with a right limit of 600, it
    // stands at 450. The limits are those at the height findY gave, not at the line's.
    double const x =
        fd->floatPosition == QTextFrameFormat::FloatLeft ? left : right - fd->size.width();
    fd->position = QPointF(x, y);
    fd->layoutDirty = false;
}

// Gives the floats of the flow's frame that already have a place in this layout. Deleted ones, and
// those still marked dirty, take no room.
QVector<SheetFrameData*> SheetDocumentLayout::placedFloats(LayoutStruct const* flow)
{
    QVector<SheetFrameData*> placed;
    // Asked for each line: most flows have no floats.
    QList<QPointer<QTextFrame>> const& floats = flowData(flow)->floats;
    if (floats.isEmpty())
        return placed;
    for (QTextFrame* f : floats)
        if (f && !data(f)->layoutDirty)
            placed << data(f);
    return placed;
}

void SheetDocumentLayout::floatMargins(double y, LayoutStruct const* flow, double* left,
                                       double* right) const
{
    *left = flow->xLeft;
    *right = flow->xRight;
    for (SheetFrameData* d : placedFloats(flow)) {
        // A float covers its top edge but not its bottom edge. One from 100 to 200 narrows a line
        // at 150, and a line at 200 has the full width again. Only the y given is tested, not the
        // height of the line.
        if (y >= d->position.y() && y < d->position.y() + d->size.height()) {
            if (d->floatPosition == QTextFrameFormat::FloatLeft)
                *left = qMax(*left, d->position.x() + d->size.width());
            else
                *right = qMin(*right, d->position.x());
        }
    }
}

// Goes down from one float's bottom to the next until the width is free. With floats of 150 on the
// left down to 200 and on the right down to 260, in a flow 600 wide, a need of 500 found at 150
// leads to 200, where 450 is free, and then to 260.
double SheetDocumentLayout::findY(double y, LayoutStruct const* flow, double requiredWidth) const
{
    // No height offers more than the flow itself, so a wider need is cut to that and is met as
    // soon as no float is in the way.
    requiredWidth = qMin(requiredWidth, flow->xRight - flow->xLeft);
    SheetFrameData* fd = flowData(flow);
    for (int pass = 0; pass <= fd->floats.size(); ++pass) {
        double left, right;
        floatMargins(y, flow, &left, &right);
        if (right - left >= requiredWidth)
            break;
        double newY = -1;
        for (SheetFrameData* d : placedFloats(flow)) {
            double const bottom = d->position.y() + d->size.height();
            if (d->position.y() <= y && bottom > y && (newY < 0 || bottom < newY))
                newY = bottom;
        }
        // No float covers this height, so going further down would gain nothing.
        if (newY < 0)
            break;
        y = newY;
    }
    return y;
}

// Inline objects.

void SheetDocumentLayout::resizeInlineObject(QTextInlineObject item, int posInDocument,
                                             QTextFormat const& format)
{
    // Called by the text layout when it needs an object's size. An object of the box kind gives
    // its ascent and descent; a plain one stands on the baseline with its whole height as ascent.
    // Without a handler the item keeps the size it has.
    QTextCharFormat const f = format.toCharFormat();
    QObject* handler = handlerObject(f.objectType());
    if (!handler)
        return;
    double width = 0, ascent = 0, descent = 0;
    if (auto* box = qobject_cast<BoxObjectInterface*>(handler)) {
        box->intrinsicBox(document(), posInDocument, format, width, ascent, descent);
    } else if (auto* plain = qobject_cast<QTextObjectInterface*>(handler)) {
        QSizeF const size = plain->intrinsicSize(document(), posInDocument, format);
        width = size.width();
        ascent = size.height();
    }
    // An object that is itself a frame gets its real size recorded here, so layoutFrame need not
    // measure it. If it floats, its item in the line shrinks to nothing, and positionInlineObject
    // takes that zero width as the sign that there is a float to place.
    if (auto* frame = qobject_cast<QTextFrame*>(document()->objectForFormat(f))) {
        SheetFrameData* fd = data(frame);
        fd->sizeDirty = false;
        fd->size = QSizeF(std::round(width), std::round(ascent + descent));
        if (frame->frameFormat().position() != QTextFrameFormat::InFlow)
            width = ascent = descent = 0;
    }
    item.setWidth(width);
    item.setAscent(ascent);
    item.setDescent(descent);
}

void SheetDocumentLayout::positionInlineObject(QTextInlineObject item, int,
                                               QTextFormat const& format)
{
    QTextCharFormat const f = format.toCharFormat();
    if (item.width() != 0 || !handlerForObject(f.objectType()))
        return;
    auto* frame = qobject_cast<QTextFrame*>(document()->objectForFormat(f));
    if (!frame)
        return;
    QTextBlock const block = document()->findBlock(frame->firstPosition());
    QTextLayout* tl = block.layout();
    // The line being filled is the last one in the block that holds the frame, so the float is
    // checked against that line. If the frame is not inside this block or no line exists yet, it
    // is placed without one.
    if (block.position() <= frame->firstPosition() &&
        block.position() + block.length() > frame->lastPosition() && tl && tl->lineCount() > 0) {
        QTextLine line = tl->lineAt(tl->lineCount() - 1);
        positionFloat(frame, &line);
    } else {
        positionFloat(frame);
    }
}

void SheetDocumentLayout::drawInlineObject(QPainter* painter, QRectF const& rect,
                                           QTextInlineObject object, int posInDocument,
                                           QTextFormat const& format)
{
    // The painter stands at the block being drawn; an object is drawn and
    // placed in sheet coordinates.
    QRectF r = rect.translated(mDrawOrigin);
    auto* frame = qobject_cast<QTextFrame*>(document()->objectForFormat(format));
    if (frame && frame->frameFormat().position() != QTextFrameFormat::InFlow) {
        SheetFrameData* fd = data(frame);
        QPointF offset;
        if (QTextFrame* parent = frame->parentFrame())
            offset = data(parent)->position;
        // A floating frame has an empty item in the line, so the rectangle passed in says nothing
        // about it. Its own place and size are used, with its position taken relative to the
        // parent.
        r = QRectF(fd->position + offset, fd->size);
    }
    QTransform const transform = painter->worldTransform();
    // Takes the painter back to the origin of the sheet, to match the translated rectangle. The
    // saved transform is restored afterwards, as the rest of the block is still drawn from its own
    // origin.
    painter->translate(-mDrawOrigin);
    QAbstractTextDocumentLayout::drawInlineObject(painter, r, object, posInDocument, format);
    painter->setWorldTransform(transform);
}

// Geometry.

QSizeF SheetDocumentLayout::documentSize() const
{
    return data(document()->rootFrame())->size;
}

// An endless page, with a height of 0 or less, counts as one. A sheet 2500 high on pages of 1000
// has int(2.5) + 1 = 3.
int SheetDocumentLayout::pageCount() const
{
    double const pageHeight = document()->pageSize().height();
    if (pageHeight <= 0)
        return 1;
    return int(documentSize().height() / pageHeight) + 1;
}

// A frame's position is relative to its parent, so the positions up to the root are summed to get
// sheet coordinates.
QRectF SheetDocumentLayout::frameBoundingRect(QTextFrame* frame) const
{
    QPointF position;
    for (QTextFrame* f = frame; f; f = f->parentFrame())
        position += data(f)->position;
    return QRectF(position, data(frame)->size);
}

QRectF SheetDocumentLayout::blockBoundingRect(QTextBlock const& block) const
{
    if (!block.isValid())
        return QRectF();
    QTextLayout* tl = block.layout();
    if (tl->lineCount() == 0 && !data(document()->rootFrame())->sizeDirty) {
        // A block made in an edit block still open (a new calculation) is
        // laid out when the block ends: until then it stands below the
        // nearest block laid out before it, not at the top of the sheet,
        // where the view would scroll to show a cursor in it.
        QTextBlock before = block.previous();
        // The search backwards stops after 16 blocks to keep the call cheap. The inner call goes
        // no deeper than one level, because the block it is given has lines.
        for (int n = 0; before.isValid() && n < 16; ++n, before = before.previous()) {
            if (before.layout()->lineCount() > 0) {
                QRectF const r = blockBoundingRect(before);
                return QRectF(r.left(), r.bottom(), 0, 0);
            }
        }
    }
    // Line coordinates are relative to the block, and the block's to its frame; the two shifts
    // together give sheet coordinates.
    QRectF rect = tl->boundingRect().translated(tl->position());
    QTextCursor cursor(block);
    if (QTextFrame* frame = cursor.currentFrame())
        rect.translate(frameBoundingRect(frame).topLeft());
    return rect;
}

// Gives a place to start a walk for a height: the last checkpoint above it, or the beginning when
// there is none or the height is outside the sheet. The search relies on checkpoints being in
// order of y, as layoutFlow adds them on its way down.
QTextFrame::iterator SheetDocumentLayout::iteratorForYPosition(double y) const
{
    QTextFrame* root = document()->rootFrame();
    if (mCheckPoints.empty() || y < 0 || y > data(root)->size.height())
        return root->begin();
    auto it = std::lower_bound(mCheckPoints.begin(), mCheckPoints.end(), y,
                               [](CheckPoint const& c, double v) { return c.y < v; });
    if (it == mCheckPoints.end())
        return root->begin();
    // lower_bound gives the first checkpoint at or below y, and the walk has to start before it.
    // With entries at 0, 2700 and 5200, a y of 3000 finds 5200 and steps back to 2700.
    if (it != mCheckPoints.begin())
        --it;
    return it->child;
}

// Hit tests.

int SheetDocumentLayout::hitTest(QPointF const& point, Qt::HitTestAccuracy accuracy) const
{
    QTextFrame* root = document()->rootFrame();
    // Positions of a sheet that waits for layout are out of date, so no hit is reported.
    if (data(root)->sizeDirty)
        return -1;
    int position = 0;
    int const result = hitTest(root, point, &position);
    // An exact hit needs level 3, a point on the text of a line. Other requests take the nearest
    // position found, kept within the document.
    if (accuracy == Qt::ExactHit && result < 3)
        return -1;
    return qBound(0, position, root->lastPosition());
}

// Returns how the point lies to the frame: 0 before it, 1 after it, 2 inside it and 3 on text. The
// point comes in the parent's coordinates and is shifted by the frame's position before the
// children are asked.
int SheetDocumentLayout::hitTest(QTextFrame* frame, QPointF const& point, int* position) const
{
    SheetFrameData* fd = data(frame);
    QPointF const p = point - fd->position;
    bool const root = frame == document()->rootFrame();
    if (!root) {
        if (p.y() < 0 || p.x() < 0) {
            *position = frame->firstPosition() - 1;
            return 0;
        }
        if (p.y() > fd->size.height() || p.x() > fd->size.width()) {
            *position = frame->lastPosition() + 1;
            return 1;
        }
    }
    int result = 2;
    // Asks the items in order and stops at the first that contains the point. Until then a miss
    // updates the position, so a point between two items ends up near one of them.
    auto visit = [&](QTextFrame::iterator it) {
        for (; !it.atEnd(); ++it) {
            int pos = 0;
            int r;
            if (QTextFrame* child = it.currentFrame())
                r = hitTest(child, p, &pos);
            else
                r = hitTest(it.currentBlock(), p, &pos);
            if (r >= 2) {
                *position = pos;
                result = r;
                return true;
            }
            if (r == 0 && pos < *position) {
                *position = pos;
                result = 0;
            } else if (r == 1 && pos > *position) {
                *position = pos;
                result = 1;
            }
        }
        return false;
    };
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        auto* td = static_cast<SheetTableData*>(fd);
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell const cell = table->cellAt(r, c);
                // cellAt gives a spanning cell for every row and column it covers. It is tested
                // once, at its own first row and column.
                if (cell.row() != r || cell.column() != c)
                    continue;
                if (!td->cellRect(r, cell.rowSpan(), c, cell.columnSpan()).contains(p))
                    continue;
                if (visit(cell.begin()))
                    return result;
            }
        }
        return result;
    }
    // The root starts near the point, so a hit far down a long sheet does not walk all blocks
    // above it. Other frames are searched from their beginning.
    QTextFrame::iterator it = root ? iteratorForYPosition(p.y()) : frame->begin();
    if (root) {
        *position = it.atEnd()          ? 0
                    : it.currentFrame() ? it.currentFrame()->firstPosition()
                                        : it.currentBlock().position();
        result = 0;
    }
    visit(it);
    return result;
}

int SheetDocumentLayout::hitTest(QTextBlock const& block, QPointF const& point, int* position) const
{
    QTextLayout* tl = block.layout();
    QRectF rect = tl->boundingRect().translated(tl->position());
    // The lines' own rectangle can be less than the rounded height the layout gave the block.
    // Taking the larger one leaves no gap between blocks where a point would hit neither.
    rect.setHeight(qMax(rect.height(), blockHeight(tl)));
    if (point.y() < rect.top()) {
        *position = block.position();
        return 0;
    }
    if (point.y() > rect.bottom()) {
        *position = block.position() + block.length();
        return 1;
    }
    // Lines stand where they were placed in the layout, indent included.
    QPointF const p = point - tl->position();
    int offset = 0;
    int result = 2;
    for (int i = 0; i < tl->lineCount(); ++i) {
        QTextLine const line = tl->lineAt(i);
        // This covers the text itself and not the full width of the line, so a point in the empty
        // space beside it is inside the block but not on text.
        QRectF const lr = line.naturalTextRect();
        if (lr.top() > p.y()) {
            offset = qMin(offset, line.textStart());
        } else if (lr.bottom() <= p.y()) {
            offset = qMax(offset, line.textStart() + line.textLength());
        } else {
            // To the left of the text the start of the line is taken and to the right its end,
            // both at level 2. Between them the nearest cursor position is asked for, and this
            // alone raises the level to 3.
            if (p.x() <= lr.left()) {
                offset = line.textStart();
            } else if (p.x() >= lr.right()) {
                offset = line.textStart() + line.textLength();
            } else {
                offset = line.xToCursor(p.x());
                result = 3;
            }
            break;
        }
    }
    *position = block.position() + offset;
    return result;
}
