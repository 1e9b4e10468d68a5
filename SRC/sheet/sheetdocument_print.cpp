// Printing a sheet: a copy scaled to the printer's resolution, laid out as
// one column of the page style's body width and cut into pages by clipping.
#include "sheet/sheetdocument.h"
#include "sheet/sheetdocumentmath.h"

#include "uicore/dialoghelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <cmath>
#include <memory>

namespace {

// Asks whether to print anyway; true for "Continue Printing".
bool proceedAnyway(Sheet::OutputAsk const& ask, Sheet::OutputQuestion::Icon icon,
                   QString const& text, bool continueIsDefault)
{
    return Sheet::answer(
        ask, {icon, text, QCoreApplication::translate("SheetDocument", "Continue Printing"),
              QCoreApplication::translate("SheetDocument", "Cancel Printing"), continueIsDefault});
}

int roundHalfUp(double v)
{
    // Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2, where a plain cast would
    // cut toward zero.
    return int(std::floor(v + 0.5));
}

// Restores the wait cursor and the sheet layout's device on every way out.
class PrintGuard {
public:
    // The device is noted at construction, so the guard has to exist before print() gives the
    // layout the printer as its device.
    explicit PrintGuard(QAbstractTextDocumentLayout* layout)
        : mLayout(layout),
          mDevice(layout->paintDevice())
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~PrintGuard()
    {
        mLayout->setPaintDevice(mDevice);
        QApplication::restoreOverrideCursor();
    }
    // Override cursors form a stack, so a copied guard would pop one entry too many.
    PrintGuard(PrintGuard const&) = delete;
    PrintGuard& operator=(PrintGuard const&) = delete;

private:
    QAbstractTextDocumentLayout* mLayout;
    QPaintDevice* mDevice;
};

// The tops of the text lines of the document that a page ending at bottom
// would cut: the first of them (bottom itself without one) ends the page,
// so that each line is printed once, whole, on the page it starts on. A
// line starting at top or taller than a page is cut as before.
double pageEnd(QTextDocument* document, double top, double bottom, double pageHeight)
{
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // end only ever moves up from bottom. With top 0 and bottom 1000, a line from 990 to 1010
    // moves it to 990, and the lines checked after that are measured against 990.
    double end = bottom;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout* tl = block.layout();
        if (!tl || tl->lineCount() == 0)
            continue;
        QRectF const rect = layout->blockBoundingRect(block);
        // A block that ends at or above top, or starts at or below the current end, has no line
        // that this page could cut.
        if (rect.bottom() <= top || rect.top() >= end)
            continue;
        // Line positions are relative to the block's text layout, block rectangles to the
        // document; origin is the offset that turns the first into the second.
        double const origin = rect.top() - tl->boundingRect().top();
        for (int i = 0; i < tl->lineCount(); ++i) {
            QTextLine const line = tl->lineAt(i);
            double const lineTop = origin + line.y();
            double const lineBottom = lineTop + line.height();
            // The strict lineTop > top keeps the result below top, so the page loop in print()
            // advances each time. A line moved to the next page starts exactly at that page's top
            // and is not moved again, and one as tall as a page would fit on no page.
            if (lineTop > top && lineTop < end && lineBottom > end && line.height() < pageHeight)
                end = lineTop;
        }
    }
    return end;
}

}  // namespace

int SheetDocument::printResolutionFor(int printerResolution)
{
    // The setting counts only from 1 up to the printer's own resolution. On a 600 dpi printer the
    // default gives 150, while a stored 1200, 0 or a text that is no number gives 600.
    int const dpi = QSettings().value(QStringLiteral("plot/printres"), 150).toInt();
    return dpi < 1 || dpi > printerResolution ? printerResolution : dpi;
}

// Changes the document it is called on, so print() calls it on the copy. From a 96 dpi screen to a
// 600 dpi printer the factor is 6.25, and a margin of 16 becomes 100.
void SheetDocument::scaleTextBlockFormats(double scaleX, double scaleY)
{
    QTextCursor cursor(this);
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat const old = block.blockFormat();
        // The new format holds just the five scaled measures; merging it leaves alignment, line
        // height and the other properties of the block as they are.
        QTextBlockFormat format;
        format.setTopMargin(old.topMargin() * scaleY);
        format.setBottomMargin(old.bottomMargin() * scaleY);
        format.setLeftMargin(old.leftMargin() * scaleX);
        format.setRightMargin(old.rightMargin() * scaleX);
        format.setTextIndent(old.textIndent() * scaleX);
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(format);
    }
}

// Scales a frame and, by recursion, the frames inside it. Each frame must be reached exactly once,
// as a second visit would multiply its measures again.
void SheetDocument::scaleTextFrameFormats(QTextFrame* frame, double scaleX, double scaleY)
{
    Q_UNUSED(scaleY);  // vertical frame measures follow the horizontal scale
    QTextFrameFormat format = frame->frameFormat();
    format.setBorder(format.border() * scaleX);
    format.setMargin(format.margin() * scaleX);
    format.setPadding(format.padding() * scaleX);
    QTextLength const width = format.width();
    // A percentage or variable width follows the space around it, which is already in printer
    // pixels; only a fixed width is a pixel measure of its own.
    if (width.type() == QTextLength::FixedLength)
        format.setWidth(QTextLength(QTextLength::FixedLength, width.rawValue() * scaleX));
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        // The table format is made from the frame format scaled above, so border, margin, padding
        // and width carry over and only the cell measures are left to scale.
        QTextTableFormat tableFormat = format.toTableFormat();
        tableFormat.setCellSpacing(tableFormat.cellSpacing() * scaleX);
        tableFormat.setCellPadding(tableFormat.cellPadding() * scaleX);
        table->setFormat(tableFormat);
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell const cell = table->cellAt(row, column);
                // cellAt() returns the same cell for each grid position it spans. A cell over two
                // columns would otherwise have its inner frames scaled twice.
                if (cell.row() != row || cell.column() != column)
                    continue;  // a spanned cell is treated at its origin
                // The iterator steps over text blocks and frames alike; currentFrame() is null at
                // a block.
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it)
                    if (QTextFrame* child = it.currentFrame())
                        scaleTextFrameFormats(child, scaleX, scaleY);
            }
        }
        return;
    }
    frame->setFrameFormat(format);
    for (QTextFrame* child : frame->childFrames())
        scaleTextFrameFormats(child, scaleX, scaleY);
}

Sheet::OutputResult SheetDocument::print(QPrinter* printer, QSize const& screen,
                                         Sheet::OutputAsk const& ask)
{
    Sheet::OutputResult result;
    if (!printer) {
        result.ok = false;
        return result;
    }

    // The paper questions, before anything is printed.
    {
        double const res = printer->resolution();
        // Page measures are in 1/1440 inch, so a width of 12240 at 600 dpi is 5100 pixels.
        double const pageWidth = mPageStyle.width() * res / 1440.0;
        double const pageHeight = mPageStyle.height() * res / 1440.0;
        QRect const paper = printer->paperRect(QPrinter::DevicePixel).toRect();
        double const paperWidth = paper.right() - paper.left() + 1;
        double const paperHeight = paper.bottom() - paper.top() + 1;
        // An excess of up to 5 pixels on either axis still counts as fitting, so small rounding
        // differences raise no question.
        if (pageWidth > paperWidth + 5 || pageHeight > paperHeight + 5) {
            if (!proceedAnyway(ask, Sheet::OutputQuestion::Warning,
                               QCoreApplication::translate(
                                   "SheetDocument",
                                   "The Notebooks page size does not fit onto the printers "
                                   "paper size.\nProceed anyway?"),
                               false)) {
                result.ok = false;
                return result;
            }
        } else if (mPageStyle.pageSize() != int(printer->pageLayout().pageSize().id())) {
            if (!proceedAnyway(ask, Sheet::OutputQuestion::Information,
                               QCoreApplication::translate(
                                   "SheetDocument",
                                   "The Notebooks page size is different from the printers "
                                   "paper size.\nProceed anyway?"),
                               true)) {
                result.ok = false;
                return result;
            }
        }
    }

    // A body of no height would never reach the end of the sheet, and one
    // of a fraction of a pixel would print the sheet on endless pages; a
    // measure that is no number (from a settings file) never ends either.
    {
        double const res = printer->resolution();
        double const bodyHeight = (mPageStyle.height() - 2 * mPageStyle.margin()) * res / 1440.0;
        double const bodyWidth = (mPageStyle.width() - 2 * mPageStyle.margin()) * res / 1440.0;
        // Written as a negated >= because a comparison with NaN is false: bodyHeight < 1 would let
        // a NaN through.
        if (!(bodyHeight >= 1) || !(bodyWidth >= 1)) {
            result.fail(QCoreApplication::translate(
                "SheetDocument", "The Notebooks page margins leave no room to print."));
            return result;
        }
    }

    QAbstractTextDocumentLayout* ownLayout = documentLayout();
    // Declared before the painter and the copy, so on every return those two are destroyed first
    // and the layout's device is put back last.
    PrintGuard guard(ownLayout);
    QPainter painter;
    if (!painter.begin(printer)) {
        result.ok = false;
        return result;
    }

    // Resolution is taken per axis from here on, since a printer may have different ones across
    // and down. Margins and body are therefore computed anew and checked again.
    QSize const printerRes = deviceResolution(painter.device());
    double const resX = printerRes.width();
    double const resY = printerRes.height();
    double const marginX = mPageStyle.margin() * resX / 1440.0;
    double const marginY = mPageStyle.margin() * resY / 1440.0;
    double const bodyWidth = mPageStyle.width() * resX / 1440.0 - 2 * marginX;
    double const bodyHeight = mPageStyle.height() * resY / 1440.0 - 2 * marginY;
    if (!(bodyHeight >= 1) || !(bodyWidth >= 1)) {
        painter.end();
        result.ok = false;
        return result;
    }

    mPrintResolution = printResolutionFor(int(resY));

    // Scaling, font and page size are applied to this copy, so the formats of the open sheet stay
    // untouched.
    std::unique_ptr<SheetDocument> copy(new SheetDocument(mArchive, mPlotFactory, this));
    copy->setUndoRedoEnabled(false);
    QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(this));

    QSize const screenRes = screen;
    // screen holds the screen's dots per inch for each axis, not its size in pixels, and neither
    // may be zero, as both divide here.
    double const scaleX = resX / screenRes.width();
    double const scaleY = resY / screenRes.height();
    copy->scaleTextBlockFormats(scaleX, scaleY);
    copy->scaleTextFrameFormats(copy->rootFrame(), scaleX, scaleY);

    // intrinsicMathBox() hands the paint device of the sheet's own layout to the formula scene, so
    // formulas measured through the sheet get printer measures while this is set.
    ownLayout->setPaintDevice(printer);

    QFont font = copy->defaultFont();
    font.setPointSize(10);
    copy->setDefaultFont(font);
    QAbstractTextDocumentLayout* layout = copy->documentLayout();
    layout->setPaintDevice(printer);
    QTextFrameFormat rootFormat = copy->rootFrame()->frameFormat();
    // The page margins come from moving the painter, so a margin left on the root frame would add
    // to them. This has to follow scaleTextFrameFormats(), which scales the root frame too.
    rootFormat.setMargin(0);
    rootFormat.setPadding(0);
    copy->rootFrame()->setFrameFormat(rootFormat);
    copy->setPageSize(QSizeF(bodyWidth, bodyHeight));

    // Read only after device, font, root format and page size are set, since each of them can
    // change where lines break and so the height.
    double const documentHeight = layout->documentSize().height();
    painter.translate(marginX, marginY);
    double top = 0;
    int page = 1;
    QFont const numberFont(font, printer);
    // Five points in printer pixels, in whole numbers: at 600 dpi 3000 / 72 gives 41.
    int const gap = int(resY) * 5 / 72;
    for (;;) {
        // The page shows the sheet from top to the first line it would cut.
        double const end = pageEnd(copy.get(), top, top + bodyHeight, bodyHeight);
        // In document coordinates, like all drawing in this loop: the painter is moved so that top
        // falls on the upper page margin. The clip ends at end, so a line left for the next page
        // does not show here as well.
        QRectF const clip(0, top, bodyWidth, end - top);
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        // A position of -1 keeps the text cursor from being drawn.
        context.cursorPosition = -1;
        context.palette = QPalette();
        // Lines that only touch the page's edges belong to the pages beside.
        context.clip = clip.adjusted(0, 0.01, 0, -0.01);
        // The formula scene knows the page only while the layout draws; the empty rectangle
        // afterwards keeps later drawing on the screen from being tied to a printed page.
        mMathScene->setPage(clip);
        layout->draw(&painter, context);
        mMathScene->setPage(QRectF());

        // The page number stands below the body, outside the clip, and would not appear with
        // clipping still on.
        painter.setClipping(false);
        painter.setFont(numberFont);
        QFontMetricsF const metrics(numberFont, printer);
        QString const number = QString::number(page);
        // Right-aligned to the body, and placed from the full body height instead of end, so that
        // it stands at the same height on a page that ends early.
        painter.drawText(QPoint(roundHalfUp(bodyWidth - metrics.horizontalAdvance(number)),
                                roundHalfUp(top + bodyHeight + metrics.ascent() + gap)),
                         number);

        // Moves by the part really shown: after a page from 0 to 990 the document's 990 lies on
        // the upper margin, not its 1000.
        painter.translate(0, -(end - top));
        top = end;
        // Tested before newPage(), so no blank sheet follows the last page, while an empty
        // document still gives one numbered page.
        if (top >= documentHeight)
            break;
        if (!printer->newPage())
            break;
        ++page;
    }
    copy.reset();
    painter.end();
    return result;
}
