// Table layout: column widths from the cells' minimum and maximum widths and
// the constraints, then each cell as a flow of its own, rows stacked.
#include "sheetdocumentlayout.h"

#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>

namespace {

// Means no limit, both as a width offered to a cell and as a column maximum not yet known. It is
// tested with ==, so it has to be passed on as it is, without padding added.
constexpr double kUnlimited = 2147483647;

}  // namespace

// Once a table's list exists it is answered from mTableCells, so the entry has to go before a
// table with changed rows, columns or spans is asked for again. Callers hold the reference while
// nested tables add entries, so the map must keep its elements in place as it grows.
QVector<SheetDocumentLayout::TableCell> const& SheetDocumentLayout::tableCells(QTextTable* table)
{
    auto known = mTableCells.find(table);
    if (known != mTableCells.end())
        return known->second;
    int const rows = table->rows();
    int const columns = table->columns();
    QVector<TableCell>& cells = mTableCells[table];
    cells.reserve(rows * columns);
    // A cell starts where neither the place above nor the one to its left
    // holds it; row by row these come in the order of the text.
    QVector<int> firsts;
    firsts.reserve(rows * columns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QTextTableCell const cell = table->cellAt(r, c);
            // A place whose upper or left neighbour holds the same cell lies inside a span: for a
            // cell over columns 1 and 2 of row 0, place (0, 2) is skipped.
            if ((r > 0 && table->cellAt(r - 1, c) == cell) ||
                (c > 0 && table->cellAt(r, c - 1) == cell))
                continue;
            // The spans are the places that hold the same cell.
            int rowSpan = 1, columnSpan = 1;
            while (r + rowSpan < rows && table->cellAt(r + rowSpan, c) == cell)
                ++rowSpan;
            while (c + columnSpan < columns && table->cellAt(r, c + columnSpan) == cell)
                ++columnSpan;
            cells.append({cell, r, c, rowSpan, columnSpan, QTextFrame::iterator(), 0, {}});
            firsts.append(cell.firstPosition());
        }
    }
    // The table's children in text order, each in the cell that holds it.
    int k = -1;
    for (QTextFrame::iterator it = table->begin(); !it.atEnd(); ++it) {
        QTextFrame* frame = it.currentFrame();
        // A frame's first position lies just behind the character that opens it; one less is that
        // character's own place, which compares with the cell starts as a block's position does.
        int const position = frame ? frame->firstPosition() - 1 : it.currentBlock().position();
        // With cells starting at 1, 4 and 7 and children at 1 and 7, the child at 7 moves k over
        // two cells. Both take it as begin, but only the last counts it, so the middle one keeps 0
        // children.
        while (k + 1 < cells.size() && firsts[k + 1] <= position)
            cells[++k].begin = it;
        if (k < 0)
            continue;
        ++cells[k].children;
        if (frame)
            cells[k].frames.append(frame);
    }
    return cells;
}

// At kUnlimited this serves measureTable, which reads the widths; at a column's width it serves
// layoutRows, which reads the height from y. Places found here are relative to the cell until
// setCellPosition moves them.
LayoutStruct SheetDocumentLayout::layoutCell(QTextTable* table, TableCell const& cell, double width,
                                             int from, int to)
{
    LayoutStruct flow;
    flow.frame = table;
    flow.frameData = data(table);
    flow.xLeft = 0;
    flow.xRight = width;
    flow.y = 0;
    // A cell is laid out at several widths in one pass (unlimited, then its
    // column's), so its blocks always break their lines again.
    flow.fullLayout = true;
    QList<QTextFrame*> floats;
    for (QTextFrame* frame : cell.frames) {
        SheetFrameData* fd = data(frame);
        // Widths do not depend on the width offered: a frame measured in
        // this pass is not laid out again for them, nor for the width it
        // was laid out in. Laying out a nested table again for each layout
        // of the tables around it took time in the square of the depth.
        // Only its widths are asked for at the unlimited width: a table is
        // measured then, and laid out once in its column's width.
        bool const measured = fd->measuredPass == mPass;
        auto* nested = qobject_cast<QTextTable*>(frame);
        if (width == kUnlimited && !measured && nested) {
            // measureTable reads border, margin and padding from the frame data, and layoutFrame
            // does not run on this path, so they are copied from the format first.
            QTextFrameFormat const format = nested->frameFormat();
            fd->margin = format.margin();
            fd->border = format.border();
            fd->padding = format.padding();
            fd->floatPosition = format.position();
            fd->sizeDirty = true;
            measureTable(nested, frame->firstPosition(), frame->lastPosition());
            fd->measuredPass = mPass;
            // No width has been laid out yet; -1 makes the later call with the column's width take
            // the branch below.
            fd->offeredWidth = -1;
        } else if (width == kUnlimited ? !measured : !measured || fd->offeredWidth != width) {
            fd->sizeDirty = true;
            layoutFrame(frame, frame->firstPosition(), frame->lastPosition(), width, -1);
            fd->offeredWidth = width;
        }
        flow.minimumWidth = qMax(flow.minimumWidth, fd->minimumWidth);
        flow.maximumWidth = qMin(flow.maximumWidth, fd->maximumWidth);
        if (fd->floatPosition != QTextFrameFormat::InFlow)
            floats.append(frame);
    }
    // Taken before layoutFlow works on the same struct. The maximum is raised to it below, so a
    // frame minimum of 120 cannot end up with a maximum of 80.
    double const minimum = flow.minimumWidth;
    layoutFlow(cell.begin, &flow, from, to, cell.children);
    for (QTextFrame* frame : floats)
        flow.y = qMax(flow.y, data(frame)->size.height());
    flow.maximumWidth = qMax(flow.maximumWidth, minimum);
    // The float list sits in the table's data, which the flows of all its cells share; emptied
    // here, it does not carry over into the next cell.
    data(table)->floats.clear();
    return flow;
}

// Adds the offset to the places already there, so it must run once per layout of the cell; a
// second run would shift the content twice.
void SheetDocumentLayout::setCellPosition(TableCell const& cell, QPointF const& offset)
{
    for (QTextFrame* frame : cell.frames)
        data(frame)->position += offset;
    QTextFrame::iterator it = cell.begin;
    // Counted, because the iterator runs through the whole table and would go on into the next
    // cell.
    for (int n = 0; n < cell.children; ++n, ++it) {
        if (it.currentFrame())
            continue;
        QTextLayout* tl = it.currentBlock().layout();
        tl->setPosition(tl->position() + offset);
    }
}

// Finds each column's minimum and maximum width and from them the table's own. Border, margin and
// padding must already be in the table data. Setting widthsPass keeps layoutTable from measuring
// again in the same pass.
void SheetDocumentLayout::measureTable(QTextTable* table, int from, int to)
{
    auto* td = static_cast<SheetTableData*>(data(table));
    QTextTableFormat const format = table->format();
    int const columns = table->columns();
    td->cellSpacing = format.cellSpacing();
    td->cellPadding = format.cellPadding();
    double const spacing = td->cellSpacing;
    double const padding = td->cellPadding;
    double const border = td->border;
    double const outer = td->border + td->margin + td->padding;
    td->minWidths.fill(1, columns);
    td->maxWidths.fill(kUnlimited, columns);

    QVector<TableCell> const& cells = tableCells(table);
    // Columns are taken from left to right, so a column's maximum is checked against its minimum
    // only after the cells reaching into it from the left have been counted.
    QVector<QVector<int>> byColumn(columns);
    for (int k = 0; k < cells.size(); ++k)
        byColumn[cells[k].column].append(k);
    for (int c = 0; c < columns; ++c) {
        for (int k : byColumn[c]) {
            TableCell const& cell = cells[k];
            int const span = cell.columnSpan;
            LayoutStruct const flow = layoutCell(table, cell, kUnlimited, from, to);
            // A spanning cell's need is spread from the left: 100 over columns with minima 60 and
            // 1 leaves the first at 60, and the remaining 40 raises the second to 40.
            double rest = flow.minimumWidth + 2 * padding;
            for (int n = 0; n < span && c + n < columns; ++n) {
                double const share = rest / (span - n);
                td->minWidths[c + n] = qMax(td->minWidths[c + n], share);
                rest -= td->minWidths[c + n];
                if (rest <= 0)
                    break;
            }
            // The first real maximum replaces the kUnlimited mark; later ones can only raise it.
            if (flow.maximumWidth != kUnlimited) {
                double const w = flow.maximumWidth + 2 * padding;
                td->maxWidths[c] = td->maxWidths[c] == kUnlimited ? w : qMax(td->maxWidths[c], w);
            }
        }
        td->maxWidths[c] = qMax(td->maxWidths[c], td->minWidths[c]);
    }

    // The start holds one border too many, taken off at the end. With outer and border 1, spacing
    // 2 and two columns of 50 the sum is 4 + 54 + 54 + 0 = 112.
    double minimum = outer + spacing + border;
    double maximum = minimum;
    for (int c = 0; c < columns; ++c) {
        minimum += td->minWidths[c] + 2 * border + spacing;
        if (td->maxWidths[c] != kUnlimited)
            maximum += td->maxWidths[c] + 2 * border + spacing;
    }
    td->minimumWidth = minimum + outer - border;
    td->maximumWidth = maximum + outer - border;
    td->widthsPass = mPass;
}

// On entry contentsWidth is the width offered; at the end it becomes the width the columns take.
// The order is fixed: minima and maxima, column widths, column positions, then the rows, which
// need both.
void SheetDocumentLayout::layoutTable(QTextTable* table, int from, int to)
{
    auto* td = static_cast<SheetTableData*>(data(table));
    QTextTableFormat const format = table->format();
    int const rows = table->rows();
    int const columns = table->columns();
    // The widths the cells need do not depend on the width the table gets:
    // found once in a layout of the sheet, and kept when only the page
    // width changed since the table was laid out.
    bool const kept = mReflow && td->minWidths.size() == columns &&
                      td->maxWidths.size() == columns && td->widths.size() == columns &&
                      td->heights.size() == rows && td->rowPositions.size() == rows;
    if (td->widthsPass != mPass) {
        if (kept)
            td->widthsPass = mPass;
        else
            measureTable(table, from, to);
    }
    QVector<double> const oldWidths = kept ? td->widths : QVector<double>();

    QVector<QTextLength> constraints = format.columnWidthConstraints();
    constraints.resize(columns);
    double const spacing = td->cellSpacing;
    double const border = td->border;
    double const outer = td->border + td->margin + td->padding;

    double const totalWidth = [&] {
        QTextLength const w = format.width();
        switch (w.type()) {
        case QTextLength::FixedLength:
            return w.rawValue();
        case QTextLength::PercentageLength:
            return td->contentsWidth * w.rawValue() / 100;
        case QTextLength::VariableLength:
            return td->contentsWidth;
        }
        return -1.0;
    }();
    // What borders and spacing leave for the columns: 400 with 3 columns, border 1 and spacing 2
    // gives 400 - 6 - 4 - 4 = 386. If the minima use up more than that, nothing is handed out
    // below.
    double available = totalWidth - columns * 2 * border - (columns - 1) * spacing - 2 * spacing;
    double const initialAvailable = available;

    td->widths.fill(-1, columns);
    td->columnPositions.fill(0, columns);

    // Fixed and variable columns, then percentages.
    double percentSum = 0;
    QVector<int> variable;
    for (int c = 0; c < columns; ++c) {
        QTextLength const length = constraints.at(c);
        if (length.type() == QTextLength::FixedLength) {
            td->widths[c] = qMax(length.rawValue(), td->minWidths[c]);
            available -= td->widths[c];
        } else if (length.type() == QTextLength::PercentageLength) {
            percentSum += length.rawValue();
        } else {
            td->widths[c] = td->minWidths[c];
            available -= td->widths[c];
            variable.append(c);
        }
    }
    if (percentSum > 0) {
        // Percentages refer to the space before other columns took theirs: of 400, columns of 30
        // and 20 percent share 200 as 120 and 80, but get no less than their minima.
        double const share = initialAvailable * percentSum / 100;
        for (int c = 0; c < columns; ++c) {
            QTextLength const length = constraints.at(c);
            if (length.type() != QTextLength::PercentageLength)
                continue;
            td->widths[c] = qMax(td->minWidths[c], share * length.rawValue() / percentSum);
            available -= td->widths[c];
        }
    }

    // What is left goes to the variable columns, first up to their maxima.
    if (!variable.isEmpty() && available > 0) {
        QVector<int> limited;
        for (int c : variable)
            if (td->maxWidths[c] != kUnlimited)
                limited.append(c);
        // Ends the loop when a round hands out nothing because the limited columns are at their
        // maxima.
        double last = -1;
        while (available > 0 && available != last && !limited.isEmpty()) {
            last = available;
            int const m = limited.size();
            for (int k = 0; k < m; ++k) {
                int const c = limited[k];
                // An even part of what is left, capped by the maximum: 90 for columns with room
                // for 10, 50 and 50 is handed out as 10, 40 and 40.
                double const grow =
                    qMax(0.0, qMin(td->maxWidths[c] - td->widths[c], available / (m - k)));
                td->widths[c] += grow;
                available -= grow;
            }
        }
        // Only a table with a set width is stretched beyond the maxima.
        if (available > 0 && format.width().type() != QTextLength::VariableLength) {
            double const each = available / variable.size();
            for (int c : variable)
                td->widths[c] += each;
        }
    }

    // Column positions.
    td->columnPositions[0] = outer + spacing + border;
    for (int c = 1; c < columns; ++c)
        td->columnPositions[c] =
            td->columnPositions[c - 1] + td->widths[c - 1] + 2 * border + spacing;

    if (kept && td->widths == oldWidths) {
        // The cells are laid out as they were, rows and places included.
        for (QTextFrame* frame : table->childFrames())
            keepMarks(frame);
    } else {
        layoutRows(table, from, to);
    }
    td->contentsWidth = td->columnPositions[columns - 1] + td->widths[columns - 1] + td->padding +
                        border + spacing - outer;
    // A contentsHeight of -1 means none was set, so the end of the last row decides.
    double const height = td->contentsHeight != -1
                              ? td->contentsHeight + 2 * outer
                              : td->rowPositions[rows - 1] + td->heights[rows - 1] + td->padding +
                                    border + spacing + outer;
    td->size = QSizeF(td->contentsWidth + 2 * outer, height);
    td->sizeDirty = false;
}

// Nested frames are cleared too, because none of them is laid out when the cells are kept.
void SheetDocumentLayout::keepMarks(QTextFrame* frame)
{
    SheetFrameData* fd = data(frame);
    fd->sizeDirty = false;
    fd->layoutDirty = false;
    for (QTextFrame* child : frame->childFrames())
        keepMarks(child);
}

// Needs the column positions and widths from layoutTable. Cells are moved into place only at the
// end, when the heights are final.
void SheetDocumentLayout::layoutRows(QTextTable* table, int from, int to)
{
    auto* td = static_cast<SheetTableData*>(data(table));
    int const rows = table->rows();
    QVector<TableCell> const& cells = tableCells(table);
    // Where each row's cells begin in cells.
    QVector<int> rowStart(rows + 1, int(cells.size()));
    for (int k = int(cells.size()) - 1; k >= 0; --k)
        rowStart[cells[k].row] = k;
    // A row in which no cell starts takes the next row's start and so has an empty range: cells in
    // rows 0, 0 and 2 of three give 0, 2, 2, 3.
    for (int r = rows - 1; r >= 0; --r)
        rowStart[r] = qMin(rowStart[r], rowStart[r + 1]);
    double const spacing = td->cellSpacing;
    double const padding = td->cellPadding;
    double const border = td->border;
    double const outer = td->border + td->margin + td->padding;
    td->heights.fill(0, rows);
    td->rowPositions.fill(0, rows);

    // Row heights: single-row cells first, then those spanning rows.
    auto cellWidth = [&](TableCell const& cell) {
        // Borders and spacing between spanned columns count as room: columns at 4 and 58, each 50
        // wide, with padding 3 give 58 + 50 - 4 - 6 = 98.
        int const lastColumn = cell.column + cell.columnSpan - 1;
        return td->columnPositions[lastColumn] + td->widths[lastColumn] -
               td->columnPositions[cell.column] - 2 * padding;
    };
    auto rowPositions = [&] {
        td->rowPositions[0] = outer + spacing + border;
        for (int r = 1; r < rows; ++r)
            td->rowPositions[r] =
                td->rowPositions[r - 1] + td->heights[r - 1] + 2 * border + spacing;
    };
    bool spanning = false;
    for (int r = 0; r < rows; ++r) {
        td->rowPositions[r] =
            r == 0 ? outer + spacing + border
                   : td->rowPositions[r - 1] + td->heights[r - 1] + 2 * border + spacing;
        for (int k = rowStart[r]; k < rowStart[r + 1]; ++k) {
            TableCell const& cell = cells[k];
            if (cell.rowSpan > 1) {
                spanning = true;
                continue;
            }
            LayoutStruct const flow = layoutCell(table, cell, cellWidth(cell), from, to);
            td->heights[r] = qMax(td->heights[r], flow.y + 2 * padding);
        }
    }
    if (spanning) {
        for (int r = 0; r < rows; ++r) {
            rowPositions();
            for (int k = rowStart[r]; k < rowStart[r + 1]; ++k) {
                TableCell const& cell = cells[k];
                if (cell.rowSpan < 2)
                    continue;
                LayoutStruct const flow = layoutCell(table, cell, cellWidth(cell), from, to);
                double need = flow.y + 2 * padding;
                // Only the last spanned row grows: a need of 100 over rows of 30 and 40, with
                // border 1 and spacing 2, leaves 66 after the first, so the second becomes 66.
                int const lastRow = qMin(rows - 1, r + cell.rowSpan - 1);
                for (int j = r; j < lastRow && need > 0; ++j)
                    need -= td->heights[j] + 2 * border + spacing;
                if (need > 0)
                    td->heights[lastRow] = qMax(td->heights[lastRow], need);
            }
        }
        // Rows may have grown since the positions were last computed, and the cells are placed by
        // them next.
        rowPositions();
    }

    // Cells in place.
    for (TableCell const& cell : cells)
        setCellPosition(cell, QPointF(td->columnPositions[cell.column] + padding,
                                      td->rowPositions[cell.row] + padding));
}
