// Sheet layout on a long sheet: 10,000 paragraphs and 1,000 calculations.
// Relayout after one typed character at paragraph 5,000 and painting one
// screenful there should each stay under 10 ms.
#include "sheet/sheetdocument.h"
#include "sheet/sheetdocumentlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QGuiApplication* application()
{
    // QGuiApplication keeps referring to argc and argv for its whole life, so they are static. The
    // platform has to be chosen before the constructor runs; a value already in the environment
    // wins over offscreen.
    static int argc = 1;
    static char name[] = "bench_kxsheet_layout";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app;
}

// Built without a page size, so nothing is laid out until the end.
std::unique_ptr<SheetDocument> longSheet()
{
    // The application must exist before a document needs fonts for its layout.
    application();
    std::unique_ptr<SheetDocument> sheet(new SheetDocument(nullptr, nullptr, nullptr));
    QTextCursor cursor(sheet.get());
    QString const text = QStringLiteral("A paragraph of ordinary text that wraps once it meets the edge of "
                                        "the page, long enough for two lines or so.");
    QTextFrameFormat calc;
    calc.setProperty(Sheet::CalcMark, 1);
    calc.setBorder(1);
    calc.setPadding(2);
    for (int i = 0; i < 10000; ++i) {
        if (i)
            cursor.insertBlock();
        cursor.insertText(text);
        // A calculation follows paragraphs 9, 19, 29 and so on, which makes 1,000 of them.
        if (i % 10 == 9) {
            // insertFrame leaves the cursor inside the new frame, so the next insertions fill it
            // with two blocks, the input and the output.
            QTextFrame* frame = cursor.insertFrame(calc);
            cursor.insertText(QStringLiteral("int(sin(x), x = 0..PI)"));
            cursor.insertBlock();
            cursor.insertText(QStringLiteral("2"));
            cursor = frame->lastCursorPosition();
            // One step past the frame's last position reaches the block that follows the frame.
            // Without it, the next paragraphs would be nested in the calculation.
            cursor.movePosition(QTextCursor::NextCharacter);
        }
    }
    sheet->setPageSize(QSizeF(600, 800));
    return sheet;
}

QTextBlock paragraph(SheetDocument& sheet, int n)
{
    // Every ten paragraphs are followed by three further blocks: two in the frame and the empty
    // one after it. Paragraph 10 is therefore block 13, and paragraph 5,000 is block 6,500. A
    // change to the blocks longSheet inserts must be matched here.
    return sheet.findBlockByNumber(n + n / 10 * 3);
}

void BM_RelayoutAfterTyping(benchmark::State& state)
{
    auto sheet = longSheet();
    QTextCursor cursor(paragraph(*sheet, 5000));
    cursor.movePosition(QTextCursor::EndOfBlock);
    // Each iteration is an edit of its own, so the layout has to react to every single character.
    // The paragraph keeps growing by one letter per iteration.
    for (auto _ : state)
        cursor.insertText(QStringLiteral("x"));
    benchmark::DoNotOptimize(sheet->documentLayout()->documentSize());
}
BENCHMARK(BM_RelayoutAfterTyping)->Unit(benchmark::kMillisecond);

void BM_PaintScreenful(benchmark::State& state)
{
    auto sheet = longSheet();
    // Asked for before the loop, so finding the paragraph's position is not part of the painting
    // time.
    QRectF const at = sheet->documentLayout()->blockBoundingRect(paragraph(*sheet, 5000));
    QImage image(620, 800, QImage::Format_RGB32);
    QAbstractTextDocumentLayout::PaintContext context;
    // The clip is in document coordinates, while the translation below moves its top to row 0 of
    // the image. Both must use the same offset, or the part drawn would fall outside the image.
    context.clip = QRectF(0, at.top(), 620, 800);
    for (auto _ : state) {
        // Clearing the image and setting up the painter are timed along with the drawing.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(0, -at.top());
        sheet->documentLayout()->draw(&painter, context);
    }
}
BENCHMARK(BM_PaintScreenful)->Unit(benchmark::kMillisecond);

// A screenful in the middle of a table of the largest size a sheet reads
// (256 x 256 cells): the time should not depend on the table's size.
void BM_PaintScreenfulOfBigTable(benchmark::State& state)
{
    application();
    int const side = int(state.range(0));
    SheetDocument sheet(nullptr, nullptr, nullptr);
    QTextCursor cursor(&sheet);
    QTextTableFormat format;
    format.setBorder(1);
    QTextTable* table = cursor.insertTable(side, side, format);
    // The cells are filled before the page size is set, as in longSheet.
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(QStringLiteral("c"));
    sheet.setPageSize(QSizeF(600, 800));
    QSizeF const size = sheet.documentLayout()->documentSize();
    QImage image(620, 800, QImage::Format_RGB32);
    QAbstractTextDocumentLayout::PaintContext context;
    // The clip's corner is the centre of the document, so cells lie before and after it in the
    // table. With a size of 600 x 10000 it would start at (300, 5000).
    context.clip = QRectF(size.width() / 2, size.height() / 2, 620, 800);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(-context.clip.topLeft());
        sheet.documentLayout()->draw(&painter, context);
    }
}
// The two sides give 4096 and 65536 cells, so similar times mean that the cost does not follow the
// table's size.
BENCHMARK(BM_PaintScreenfulOfBigTable)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
