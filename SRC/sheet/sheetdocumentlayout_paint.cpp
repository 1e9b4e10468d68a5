// Painting a laid-out sheet: frames with their borders, calculation
// brackets, table cells, list markers and text with selections and cursor.
#include "sheetdocumentlayout.h"

#include "sheet/sheetdocument.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// Integer divisor for deviceScale(): the logical resolution at which guide lines keep their plain
// length.
constexpr int kDefaultDpi = 96;

// An empty clip stands for no clip at all: each caller then skips its area tests and paints
// everything.
bool validClip(QRectF const& clip)
{
    return clip.width() > 0 && clip.height() > 0;
}

// The rows (or columns) of a table grid whose band, from position - before
// to position + size + after, meets [low, high]: [first, end), with one
// more on each side for rounding. The positions and band ends grow.
std::pair<int, int> bandsMeeting(QVector<double> const& positions, QVector<double> const& sizes,
                                 int count, double before, double after, double low, double high)
{
    // Positions or sizes that do not match the grid cannot be searched, so the whole range is
    // returned and the caller tests every cell.
    if (positions.size() != count || sizes.size() != count)
        return {0, count};
    // The first band that ends at or after low, then the first one that
    // begins after high.
    int first = 0;
    // Stays at count when no band begins after high.
    int end = count;
    // Binary search: bands before lo end above low, bands from hi on do not. With positions 0, 20,
    // 40, sizes 18, before and after 1, low 25 and high 30, the band ends are 19, 39 and 59, so
    // first becomes 1.
    for (int lo = 0, hi = count; lo < hi;) {
        int const mid = lo + (hi - lo) / 2;
        if (positions[mid] + sizes[mid] + after < low)
            lo = first = mid + 1;
        else
            hi = mid;
    }
    // The same search for the upper end, starting at first. In the example the bands from there on
    // begin at 19 and 39, so end becomes 2.
    for (int lo = first, hi = count; lo < hi;) {
        int const mid = lo + (hi - lo) / 2;
        if (positions[mid] - before > high)
            hi = end = mid;
        else
            lo = mid + 1;
    }
    // The extra band on each side is clamped to the grid: the example's [1, 2) widens to [0, 3).
    // When every band ends above low, first is count and the last band is still returned, so
    // callers must test the cells themselves.
    return {qMax(0, first - 1), qMin(count, end + 1)};
}

// A border is drawn at least one unit wide.
double drawnBorder(double border)
{
    // A border of 0.5 is drawn 1 wide, 2 stays 2, and 0 stays 0, so callers can compare the result
    // with 0 to see whether there is a border.
    return border > DBL_EPSILON && border < 1 ? 1 : border;
}

bool isPrinter(QPainter* painter)
{
    // A painter that is not active has no device and counts as no printer.
    return painter->device() && painter->device()->devType() == QInternal::Printer;
}

// Not a printer and not a PDF file.
bool onScreen(QPainter* painter)
{
    QPaintEngine const* engine = painter->paintEngine();
    return !isPrinter(painter) && !(engine && engine->type() == QPaintEngine::Pdf);
}

int deviceScale(QPainter* painter)
{
    QPaintDevice* device = painter->device();
    // Whole steps only: 96 and 144 dpi give 1, 192 gives 2, and 72 would give 0 but is raised to
    // 1.
    return device ? qMax(1, device->logicalDpiY() / kDefaultDpi) : 1;
}

}  // namespace

// Paints from the root frame down, using the geometry the last layout left in the frame records
// and text layouts. Nothing is measured here, so a root whose size is still dirty paints nothing.
void SheetDocumentLayout::draw(QPainter* painter, PaintContext const& context)
{
    auto* sheet = dynamic_cast<SheetDocument*>(document());
    QTextFrame* root = document()->rootFrame();
    SheetFrameData* rd = data(root);
    if (rd->sizeDirty)
        return;
    bool const printing = isPrinter(painter);
    // A line one unit wide marks the right edge of the page, as tall as the laid-out root frame. A
    // printer does not get it.
    if (!printing) {
        painter->save();
        painter->setBrush(QBrush(Qt::lightGray));
        painter->setPen(Qt::NoPen);
        painter->drawRect(QRectF(document()->pageSize().width() + rd->position.x(),
                                 rd->position.y(), 1, rd->size.height()));
        painter->restore();
    }
    // The sheet knows the painted area and whether it is printed only while drawFrame() runs. The
    // call after it resets the area, so the two must stay paired.
    if (sheet)
        sheet->setPaintRect(context.clip, printing);
    drawFrame(QPointF(), painter, context, root);
    if (sheet)
        sheet->setPaintRect(QRectF(0, 0, 0, 0), printing);
}

// Returns 0 when the frame misses the clip and 1 when it was painted, which the walk over the
// parent's children uses to stop early. Positions are relative to the parent, so offset grows by
// each frame's own position on the way down.
int SheetDocumentLayout::drawFrame(QPointF const& offset, QPainter* painter,
                                   PaintContext const& context, QTextFrame* frame)
{
    SheetFrameData* fd = data(frame);
    QPointF const off = offset + fd->position;
    double const W = fd->size.width();
    double const H = fd->size.height();
    double const M = fd->margin;
    double const B = fd->border;
    QRectF const& clip = context.clip;
    // The comparisons are strict: a frame that just touches the clip is still painted.
    if (validClip(clip) && (off.y() > clip.bottom() || off.y() + H < clip.top() ||
                            off.x() > clip.right() || off.x() + W < clip.left()))
        return 0;

    // B is the width the layout reserved and places the strips, while bw is how thick they are
    // drawn. The two differ only for borders thinner than one unit.
    double const bw = drawnBorder(B);
    if (bw == 0 && fd->calculation && onScreen(painter)) {
        // A calculation without a border still shows where its input is on
        // screen, also while it is empty: a thin bracket, never printed.
        painter->save();
        painter->setPen(Qt::NoPen);
        QBrush const guide(Qt::lightGray);
        double const tick = 5 * deviceScale(painter);
        painter->fillRect(QRectF(off.x() + M, off.y() + M, 1, H - 2 * M), guide);
        painter->fillRect(QRectF(off.x() + M, off.y() + M, tick, 1), guide);
        // One unit up from the margin, so that the tick ends where the vertical line does.
        painter->fillRect(QRectF(off.x() + M, off.y() + H - M - 1, tick, 1), guide);
        painter->restore();
    }
    if (bw != 0) {
        painter->save();
        painter->setPen(Qt::NoPen);
        QBrush const light(Qt::lightGray);
        QBrush const dark(Qt::darkGray);
        // A calculation gets an open bracket, a left side with two ticks, instead of a full box.
        if (fd->calculation) {
            double const tick = B + 5 * deviceScale(painter);
            painter->fillRect(QRectF(off.x() + M, off.y() + M, bw, H - 2 * M), light);
            painter->fillRect(QRectF(off.x() + M + B, off.y() + M, tick, bw), light);
            painter->fillRect(QRectF(off.x() + M + B, off.y() + H - M - B, tick, bw), dark);
        } else {
            // Light left and top with dark right and bottom make the box look raised. The strips
            // share no corner: with W 100, M 5 and B 2 the top one runs from 7 to 95, and the
            // right one from 93 to 95 starts below it.
            painter->fillRect(QRectF(off.x() + M, off.y() + M, bw, H - 2 * M), light);
            painter->fillRect(QRectF(off.x() + M + B, off.y() + M, W - 2 * M - B, bw), light);
            painter->fillRect(QRectF(off.x() + W - M - B, off.y() + M + B, bw, H - 2 * M - 2 * B),
                              dark);
            painter->fillRect(QRectF(off.x() + M + B, off.y() + H - M - B, W - 2 * M - B, bw),
                              dark);
        }
        painter->restore();
    }

    QTextFrameFormat const format = frame->frameFormat();
    if (format.background().style() != Qt::NoBrush) {
        // The root's background fills the clip instead of the frame's rectangle, so it also
        // reaches areas the contents do not cover. Other frames fill only the part inside their
        // border.
        if (frame == document()->rootFrame())
            painter->fillRect(clip, format.background());
        else
            painter->fillRect(
                QRectF(off.x() + M + B, off.y() + M + B, W - 2 * (M + B), H - 2 * (M + B)),
                format.background());
    }

    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) {
        // Only the root can start near the top of the clip, which spares a long sheet the walk
        // over all its earlier children. A nested frame is walked from its first child.
        QTextFrame::iterator it =
            frame == document()->rootFrame() ? iteratorForYPosition(clip.top()) : frame->begin();
        // Set once a child in the flow was painted. Until then a child that misses the clip cannot
        // end the walk, as the start may lie above the area.
        bool painting = false;
        for (; !it.atEnd(); ++it) {
            int painted;
            bool floating = false;
            double top;
            if (QTextFrame* child = it.currentFrame()) {
                SheetFrameData* cd = data(child);
                floating = cd->floatPosition != QTextFrameFormat::InFlow;
                top = off.y() + cd->position.y();
                painted = drawFrame(off, painter, context, child);
            } else {
                QTextLayout* tl = it.currentBlock().layout();
                // Rounded as in drawBlock(), so this is the same top edge that its clip test used.
                top = std::round(off.y() + tl->position().y()) + tl->boundingRect().top();
                painted = drawBlock(off, painter, context, it.currentBlock());
            }
            // A float's position does not follow the order of the flow, so it neither ends the
            // walk nor counts as the first painted child.
            if (floating)
                continue;
            // Only a child below the area ends the walk: one beside it (a
            // narrow frame) may be followed by more in the area.
            if (painting && painted == 0 && top > clip.bottom())
                break;
            painting = painting || painted == 1;
        }
        return 1;
    }

    // The cast is unchecked: a table's record has to be a SheetTableData.
    auto* td = static_cast<SheetTableData*>(fd);
    // Only the cells of the rows and columns in the area: a cell that
    // spans into it from above or from the left is painted at its first
    // row and column there.
    int const rows = table->rows();
    int const columns = table->columns();
    // Without a clip the whole grid is walked.
    std::pair<int, int> rowRange{0, rows};
    std::pair<int, int> columnRange{0, columns};
    if (validClip(clip)) {
        // The clip is moved into the table's coordinates, in which row and column positions are
        // kept. Each band is widened by its border, B before it and bw after it.
        rowRange = bandsMeeting(td->rowPositions, td->heights, rows, B, bw, clip.top() - off.y(),
                                clip.bottom() - off.y());
        columnRange = bandsMeeting(td->columnPositions, td->widths, columns, B, bw,
                                   clip.left() - off.x(), clip.right() - off.x());
    }
    for (int r = rowRange.first; r < rowRange.second; ++r) {
        for (int c = columnRange.first; c < columnRange.second; ++c) {
            // cellAt() returns the same cell for every grid place it spans, so the test below lets
            // it through once. A cell spanning rows 2 to 5 with a range that starts at row 4 is
            // painted at row 4 and skipped at row 5.
            QTextTableCell const cell = table->cellAt(r, c);
            if ((cell.row() != r && r != rowRange.first) ||
                (cell.column() != c && c != columnRange.first))
                continue;
            QRectF const rect =
                td->cellRect(cell.row(), cell.rowSpan(), cell.column(), cell.columnSpan())
                    .translated(off);
            // The cell's border lies around its rectangle.
            if (validClip(clip) && !rect.adjusted(-B, -B, bw, bw).intersects(clip))
                continue;
            if (bw != 0) {
                QBrush const oldBrush = painter->brush();
                QPen const oldPen = painter->pen();
                painter->setPen(Qt::NoPen);
                double const x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
                // Dark top and left with light bottom and right make the cell look sunken, the
                // reverse of the table's own box.
                painter->fillRect(QRectF(x, y - B, w + B, bw), QBrush(Qt::darkGray));
                painter->fillRect(QRectF(x - B, y - B, bw, h + 2 * B), QBrush(Qt::darkGray));
                painter->fillRect(QRectF(x, y + h, w + B, bw), QBrush(Qt::lightGray));
                painter->fillRect(QRectF(x + w, y, bw, h), QBrush(Qt::lightGray));
                painter->setBrush(oldBrush);
                painter->setPen(oldPen);
            }
            QBrush const background = cell.format().background();
            if (background.style() != Qt::NoBrush)
                painter->fillRect(rect, background);

            // Each cell works on its own copy, because the selections are changed below to fit
            // this cell and the next one needs them as they came.
            PaintContext cellContext = context;
            for (Selection& selection : cellContext.selections) {
                // A selection whose cursor is not directly in this table, such as one in a nested
                // table, passes on unchanged.
                if (selection.cursor.currentTable() != table)
                    continue;
                int firstRow, numRows, firstColumn, numColumns;
                selection.cursor.selectedTableCells(&firstRow, &numRows, &firstColumn, &numColumns);
                // No whole cells are selected, for instance when the selection stays within one
                // cell, so it is drawn as ordinary text.
                if (firstRow == -1)
                    continue;
                int const row = cell.row();
                int const column = cell.column();
                // A selection of cells is a rectangle, not one run of text. With firstColumn 1 and
                // numColumns 2, columns 1 and 2 are selected entirely and column 3 not at all,
                // even where its text lies between the cursor's ends.
                if (row < firstRow || row >= firstRow + numRows || column < firstColumn ||
                    column >= firstColumn + numColumns) {
                    selection.cursor.clearSelection();
                } else {
                    selection.cursor.setPosition(cell.firstPosition());
                    selection.cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
                }
            }
            // Children get the table's offset, not the cell's, as their positions are relative to
            // the table.
            for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                if (QTextFrame* child = it.currentFrame())
                    drawFrame(off, painter, cellContext, child);
                else
                    drawBlock(off, painter, cellContext, it.currentBlock());
            }
        }
    }
    return 1;
}

// Returns 0 when the block misses the clip, else 1. Rounded coordinates serve only the clip test;
// the text is painted at the exact position.
int SheetDocumentLayout::drawBlock(QPointF const& offset, QPainter* painter,
                                   PaintContext const& context, QTextBlock const& block)
{
    QTextLayout* tl = block.layout();
    QPointF const move = offset + tl->position();
    QRectF const bounds = tl->boundingRect();
    QRectF r = bounds.translated(std::round(move.x()), std::round(move.y()));
    // A list marker stands in the indent, left of the text.
    if (block.textList())
        r.setLeft(qMin(r.left(), std::round(move.x())));
    if (validClip(context.clip) && !r.intersects(context.clip))
        return 0;

    QTextBlockFormat const bf = block.blockFormat();
    if (bf.background().style() != Qt::NoBrush)
        painter->fillRect(bounds.translated(move), bf.background());

    QVector<QTextLayout::FormatRange> ranges;
    QTextCharFormat selectionFormat;
    bool listSelected = false;
    for (Selection const& selection : context.selections) {
        // Relative to the block, and not clamped: a selection from 5 to 30 gives a block at 10 the
        // start -5 and the end 20.
        int const start = selection.cursor.selectionStart() - block.position();
        int const end = selection.cursor.selectionEnd() - block.position();
        if (start < block.length() && end > 0) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = end - start;
            range.format = selection.format;
            ranges.append(range);
        }
        // The list marker counts as selected only when the block's first character is. If several
        // selections cover it, the last one sets the format.
        if (start <= 0 && end >= 1) {
            selectionFormat = selection.format;
            listSelected = true;
        }
    }

    QTextList* list = block.textList();
    if (list && list->format().style() != QTextListFormat::ListStyleUndefined)
        drawListItem(offset, painter, context, block, listSelected ? &selectionFormat : nullptr);

    QPen const oldPen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    // The text is drawn with the painter moved to the block: a text layout
    // handed a position 2^23 or more from the origin loses its glyphs, and
    // a long sheet is far taller than that.
    QTransform const transform = painter->worldTransform();
    QPointF const origin = mDrawOrigin;
    painter->translate(move);
    // Has to match the painter's translation, and is put back together with it below, since
    // objects in the text rely on it while the lines are drawn.
    mDrawOrigin = move;
    if (ranges.isEmpty() && validClip(context.clip)) {
        // Only the lines that meet the clip: the layout's own drawing also
        // takes the line above it, which on paper would print that line on
        // two pages.
        for (int i = 0; i < tl->lineCount(); ++i) {
            QTextLine const line = tl->lineAt(i);
            double const top = move.y() + line.y();
            if (top + line.height() >= context.clip.top() && top <= context.clip.bottom())
                line.draw(painter, QPointF());
        }
    } else {
        // The layout adds its own position to the one it is given.
        tl->draw(painter, -tl->position(), ranges,
                 validClip(context.clip) ? context.clip.translated(-move) : QRectF());
    }
    // A context without a cursor holds -1, which gives a negative value here and draws none. The
    // block's length counts its separator, so five characters allow the places 0 to 5. During
    // input method composition the cursor is left out.
    int const cursor = context.cursorPosition - block.position();
    if (cursor >= 0 && cursor < block.length() && tl->preeditAreaText().isEmpty())
        tl->drawCursor(painter, -tl->position(), cursor);
    painter->setWorldTransform(transform);
    mDrawOrigin = origin;
    painter->setPen(oldPen);
    return 1;
}

// Measures the marker first, then sets it one space away from the first line, on the side where
// the text begins. The painter's state is saved only after the early returns, so each save has its
// restore.
void SheetDocumentLayout::drawListItem(QPointF const& offset, QPainter* painter,
                                       PaintContext const& context, QTextBlock const& block,
                                       QTextCharFormat const* selectionFormat)
{
    QTextList* list = block.textList();
    QTextCharFormat const charFormat = block.charFormat();
    // Made for the painter's device, so that the measured marker matches the drawn one on paper as
    // well as on screen.
    QFont const font(charFormat.font().resolve(document()->defaultFont()), painter->device());
    QFontMetrics const fm(font);
    QTextListFormat::Style const style = list->format().style();
    QString itemText;
    QSizeF size;
    switch (style) {
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare: {
        // A line spacing of 18 gives a marker 6 units wide and high.
        int const side = fm.lineSpacing() / 3;
        size = QSizeF(side, side);
        break;
    }
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
        itemText = list->itemText(block);
        size = QSizeF(fm.horizontalAdvance(itemText), fm.height());
        break;
    // Other list styles get no marker.
    default:
        return;
    }

    QTextLayout* tl = block.layout();
    // Without a first line there is nothing to align the marker with.
    if (tl->lineCount() == 0)
        return;
    QTextLine const line = tl->lineAt(0);
    bool const rtl = block.textDirection() == Qt::RightToLeft;
    // The line's own rectangle already holds its offset in the layout.
    QPointF anchor(std::round(offset.x() + tl->position().x()),
                   std::round(offset.y() + tl->position().y()));
    anchor += QPointF(std::round(line.naturalTextRect().left()),
                      std::round(line.naturalTextRect().top()));
    // In right-to-left text the line begins at its right end, so the anchor moves there.
    if (rtl)
        anchor.rx() += std::round(line.naturalTextWidth());
    int const space = fm.horizontalAdvance(QLatin1Char(' '));
    // Left to right, with the anchor at 40, a space of 4 and a marker 6 wide, the marker runs from
    // 30 to 36 and leaves the space free.
    double const left = rtl ? anchor.x() + space : anchor.x() - space - size.width();
    // Centres the marker on the font's height: 18 high with a marker of 6 puts it 9 - 3 = 6 below
    // the anchor. A number is as tall as the font and starts at the anchor itself.
    double const top = anchor.y() + fm.height() / 2 - int(size.height()) / 2;
    QRectF const marker(left, top, size.width(), size.height());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selectionFormat) {
        painter->setPen(QPen(selectionFormat->foreground(), 0));
        painter->fillRect(marker, selectionFormat->background());
    } else {
        QBrush const foreground = charFormat.foreground();
        // The marker takes the block's own text colour when one is set, else the palette's.
        painter->setPen(QPen(foreground.style() != Qt::NoBrush
                                 ? foreground
                                 : QBrush(context.palette.color(QPalette::Text)),
                             0));
    }
    QBrush const text(context.palette.color(QPalette::Text));
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
        painter->setFont(font);
        // Text is placed by its baseline, hence the ascent below the line's top.
        painter->drawText(QPointF(left, anchor.y() + fm.ascent()), itemText);
        break;
    case QTextListFormat::ListSquare:
        painter->fillRect(marker, text);
        break;
    case QTextListFormat::ListCircle:
        painter->drawEllipse(marker);
        break;
    case QTextListFormat::ListDisc:
        painter->setBrush(text);
        painter->drawEllipse(marker);
        painter->setBrush(Qt::NoBrush);
        break;
    default:
        break;
    }
    painter->restore();
}
