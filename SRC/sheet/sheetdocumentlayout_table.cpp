// Table layout: column widths from the cells' minimum and maximum widths and
// the constraints, then each cell as a flow of its own, rows stacked.
#include "sheetdocumentlayout.h"

#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>

namespace {

constexpr double kUnlimited = 2147483647;

bool isFrameInCell(QTextTableCell const& cell, QTextFrame* frame)
{
    int const first = cell.firstPosition();
    int const last = cell.lastPosition();
    return frame->firstPosition() >= first && frame->lastPosition() <= last;
}

}  // namespace

LayoutStruct SheetDocumentLayout::layoutCell(QTextTable* table, QTextTableCell const& cell,
                                             double width, int from, int to)
{
    LayoutStruct flow;
    flow.frame = table;
    flow.xLeft = 0;
    flow.xRight = width;
    flow.y = 0;
    // A cell is laid out at several widths in one pass (unlimited, then its
    // column's), so its blocks always break their lines again.
    flow.fullLayout = true;
    QList<QTextFrame*> floats;
    for (QTextFrame* frame : table->childFrames()) {
        if (!isFrameInCell(cell, frame))
            continue;
        SheetFrameData* fd = data(frame);
        // Widths do not depend on the width offered: a frame measured in
        // this pass is not laid out again for them. Laying out each nested
        // table twice per level took time exponential in the depth.
        if (width != kUnlimited || fd->measuredPass != mPass) {
            fd->sizeDirty = true;
            layoutFrame(frame, frame->firstPosition(), frame->lastPosition(), width, -1);
        }
        flow.minimumWidth = qMax(flow.minimumWidth, fd->minimumWidth);
        flow.maximumWidth = qMin(flow.maximumWidth, fd->maximumWidth);
        if (fd->floatPosition != QTextFrameFormat::InFlow)
            floats.append(frame);
    }
    double const minimum = flow.minimumWidth;
    layoutFlow(cell.begin(), &flow, from, to);
    for (QTextFrame* frame : floats)
        flow.y = qMax(flow.y, data(frame)->size.height());
    flow.maximumWidth = qMax(flow.maximumWidth, minimum);
    data(table)->floats.clear();
    return flow;
}

void SheetDocumentLayout::setCellPosition(QTextTable* table, QTextTableCell const& cell,
                                          QPointF const& offset)
{
    for (QTextFrame* frame : table->childFrames())
        if (isFrameInCell(cell, frame))
            data(frame)->position += offset;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        if (it.currentFrame())
            continue;
        QTextLayout* tl = it.currentBlock().layout();
        tl->setPosition(tl->position() + offset);
    }
}

void SheetDocumentLayout::layoutTable(QTextTable* table, int from, int to)
{
    auto* td = static_cast<SheetTableData*>(data(table));
    QTextTableFormat const format = table->format();
    int const rows = table->rows();
    int const columns = table->columns();

    QVector<QTextLength> constraints = format.columnWidthConstraints();
    constraints.resize(columns);
    td->cellSpacing = format.cellSpacing();
    td->cellPadding = format.cellPadding();
    double const spacing = td->cellSpacing;
    double const padding = td->cellPadding;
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
    double available = totalWidth - columns * 2 * border - (columns - 1) * spacing - 2 * spacing;
    double const initialAvailable = available;

    td->widths.fill(-1, columns);
    td->minWidths.fill(1, columns);
    td->maxWidths.fill(kUnlimited, columns);
    td->heights.fill(0, rows);
    td->columnPositions.fill(0, columns);
    td->rowPositions.fill(0, rows);

    // Minimum and maximum widths of the columns.
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            QTextTableCell const cell = table->cellAt(r, c);
            if (cell.column() != c || cell.row() != r)
                continue;
            int const span = cell.columnSpan();
            LayoutStruct const flow = layoutCell(table, cell, kUnlimited, from, to);
            double rest = flow.minimumWidth + 2 * padding;
            for (int n = 0; n < span && c + n < columns; ++n) {
                double const share = rest / (span - n);
                td->minWidths[c + n] = qMax(td->minWidths[c + n], share);
                rest -= td->minWidths[c + n];
                if (rest <= 0)
                    break;
            }
            if (flow.maximumWidth != kUnlimited) {
                double const w = flow.maximumWidth + 2 * padding;
                td->maxWidths[c] = td->maxWidths[c] == kUnlimited ? w : qMax(td->maxWidths[c], w);
            }
        }
        td->maxWidths[c] = qMax(td->maxWidths[c], td->minWidths[c]);
    }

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
        double last = -1;
        while (available > 0 && available != last && !limited.isEmpty()) {
            last = available;
            int const m = limited.size();
            for (int k = 0; k < m; ++k) {
                int const c = limited[k];
                double const grow =
                    qMax(0.0, qMin(td->maxWidths[c] - td->widths[c], available / (m - k)));
                td->widths[c] += grow;
                available -= grow;
            }
        }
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

    // Row heights: single-row cells first, then those spanning rows.
    auto cellWidth = [&](QTextTableCell const& cell) {
        int const lastColumn = cell.column() + cell.columnSpan() - 1;
        return td->columnPositions[lastColumn] + td->widths[lastColumn] -
               td->columnPositions[cell.column()] - 2 * padding;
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
        for (int c = 0; c < columns; ++c) {
            QTextTableCell const cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            if (cell.rowSpan() > 1) {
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
            for (int c = 0; c < columns; ++c) {
                QTextTableCell const cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c || cell.rowSpan() < 2)
                    continue;
                LayoutStruct const flow = layoutCell(table, cell, cellWidth(cell), from, to);
                double need = flow.y + 2 * padding;
                int const lastRow = qMin(rows - 1, r + cell.rowSpan() - 1);
                for (int k = r; k < lastRow && need > 0; ++k)
                    need -= td->heights[k] + 2 * border + spacing;
                if (need > 0)
                    td->heights[lastRow] = qMax(td->heights[lastRow], need);
            }
        }
        rowPositions();
    }

    // Cells in place.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QTextTableCell const cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            setCellPosition(
                table, cell,
                QPointF(td->columnPositions[c] + padding, td->rowPositions[r] + padding));
        }
    }

    td->contentsWidth = td->columnPositions[columns - 1] + td->widths[columns - 1] + td->padding +
                        border + spacing - outer;
    double minimum = td->columnPositions[0];
    double maximum = td->columnPositions[0];
    for (int c = 0; c < columns; ++c) {
        minimum += td->minWidths[c] + 2 * border + spacing;
        if (td->maxWidths[c] != kUnlimited)
            maximum += td->maxWidths[c] + 2 * border + spacing;
    }
    td->minimumWidth = minimum + outer - border;
    td->maximumWidth = maximum + outer - border;
    double const height = td->contentsHeight != -1
                              ? td->contentsHeight + 2 * outer
                              : td->rowPositions[rows - 1] + td->heights[rows - 1] + td->padding +
                                    border + spacing + outer;
    td->size = QSizeF(td->contentsWidth + 2 * outer, height);
    td->sizeDirty = false;
}
