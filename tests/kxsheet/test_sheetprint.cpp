// Printing a sheet to PDF: the paper questions, pages and their numbers,
// the print resolution of plots and the refusal of a body without height.
#include "sheet_test.h"
#include "sheetdoc_test.h"

#include "uicore/dialoghelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextFrame>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kDpi = 600;

// A PDF printer on A4 at 600 dpi writing into a new folder.
struct PdfPrinter {
    QString path = makeTempDir() + QStringLiteral("/out.pdf");
    QPrinter printer{QPrinter::HighResolution};

    PdfPrinter()
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setFullPage(true);
        printer.setResolution(kDpi);
    }
    bool printed() const { return QFile::exists(path); }
    int pages() const
    {
        return readFile(path).count("/Type /Page\n");
    }
    QSize paper() { return printer.paperRect(QPrinter::DevicePixel).toRect().size(); }
};

// An A4 page style with 1 inch margins.
PageStyle a4Style()
{
    PageStyle style;
    style.setPageSize(int(QPageSize::A4));
    style.setWidth(11906);
    style.setHeight(16838);
    style.setMargin(1440);
    return style;
}

} // namespace

TEST(SheetPrint, ShortAndLongSheetsArePagedAndNumbered)
{
    SheetFixture f;
    f.sheet->setPageStyle(a4Style());
    QTextCursor(f.sheet.get()).insertText(QStringLiteral("A short sheet."));
    PdfPrinter shortPdf;
    {
        SheetAnswer answer;
        answer(f.sheet->print(&shortPdf.printer, deviceResolution(nullptr), answer.ask()));
        EXPECT_TRUE(answer.texts.isEmpty()) << answer.texts.join(QLatin1Char('|')).toStdString();
    }
    ASSERT_TRUE(shortPdf.printed());
    EXPECT_EQ(shortPdf.pages(), 1);

    // Many lines run over several pages; the sheet keeps its own layout.
    QTextCursor cursor(f.sheet.get());
    cursor.movePosition(QTextCursor::End);
    for (int i = 0; i < 400; ++i)
        cursor.insertText(QStringLiteral("\nline %1").arg(i));
    QPaintDevice* device = f.sheet->documentLayout()->paintDevice();
    PdfPrinter longPdf;
    f.sheet->print(&longPdf.printer, deviceResolution(nullptr), nullptr);
    EXPECT_GT(longPdf.pages(), 2);
    EXPECT_EQ(f.sheet->documentLayout()->paintDevice(), device);
    EXPECT_EQ(f.sheet->paintRect(), QRectF(0, 0, 0, 0));
}

// A line at the end of a page is printed once, whole, on one page: the
// text read back from the PDF holds every line once and in order, also
// lines of a long paragraph and of a frame, in sizes that do not divide
// the page.
TEST(SheetPrint, EachLineIsPrintedOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is missing";
    SheetFixture f;
    f.sheet->setPageStyle(a4Style());
    QTextCursor cursor(f.sheet.get());
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        QTextCharFormat format;
        format.setFontPointSize(9 + i % 7);
        QString const line = QStringLiteral("line%1").arg(i);
        if (i % 50 == 25) {
            // A paragraph that breaks into lines of its own.
            QString words;
            for (int k = 0; k < 60; ++k) {
                words += QStringLiteral("word%1x%2 ").arg(i).arg(k);
                expected << QStringLiteral("word%1x%2").arg(i).arg(k);
            }
            cursor.insertText(words, format);
            cursor.insertBlock();
        } else if (i % 50 == 40) {
            QTextFrameFormat frame;
            frame.setBorder(1);
            frame.setPadding(3);
            cursor.insertFrame(frame);
            cursor.insertText(line, format);
            cursor.movePosition(QTextCursor::End);
            expected << line;
            continue;
        }
        expected << line;
        cursor.insertText(line, format);
        cursor.insertBlock();
    }
    PdfPrinter pdf;
    ASSERT_TRUE(f.sheet->print(&pdf.printer, deviceResolution(nullptr), nullptr).ok);
    EXPECT_GT(pdf.pages(), 4);
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {pdf.path, QStringLiteral("-")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    QStringList printed;
    for (QString const& word :
         QString::fromUtf8(tool.readAllStandardOutput()).split(QRegularExpression(QStringLiteral("\\s+"))))
        if (word.startsWith(QLatin1String("line")) || word.startsWith(QLatin1String("word")))
            printed << word;
    EXPECT_EQ(printed.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
}

TEST(SheetPrint, APageWiderThanThePaperAsksFirst)
{
    SheetFixture f;
    QTextCursor(f.sheet.get()).insertText(QStringLiteral("text"));
    for (int extra : {5, 6}) {
        PdfPrinter pdf;
        PageStyle style = a4Style();
        style.setWidth((pdf.paper().width() + extra) * 1440.0 / kDpi);
        style.setHeight(pdf.paper().height() * 1440.0 / kDpi);
        f.sheet->setPageStyle(style);
        SheetAnswer answer; // takes the default: "Cancel Printing"
        answer(f.sheet->print(&pdf.printer, deviceResolution(nullptr), answer.ask()));
        if (extra == 5) {
            EXPECT_TRUE(answer.texts.isEmpty());
            EXPECT_TRUE(pdf.printed());
        } else {
            ASSERT_EQ(answer.texts.size(), 1);
            EXPECT_EQ(answer.texts[0], QStringLiteral("The Notebooks page size does not fit onto the printers paper "
                                                      "size.\nProceed anyway?"));
            EXPECT_EQ(answer.defaults[0], QStringLiteral("Cancel Printing"));
            EXPECT_FALSE(pdf.printed());
        }
    }

    // A page that fits on paper of another size: the default continues.
    PageStyle a5 = a4Style();
    a5.setPageSize(int(QPageSize::A5));
    a5.setWidth(8391);
    a5.setHeight(11906);
    f.sheet->setPageStyle(a5);
    PdfPrinter pdf;
    SheetAnswer answer;
    answer(f.sheet->print(&pdf.printer, deviceResolution(nullptr), answer.ask()));
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_EQ(answer.texts[0],
              QStringLiteral("The Notebooks page size is different from the printers paper size.\nProceed anyway?"));
    EXPECT_EQ(answer.defaults[0], QStringLiteral("Continue Printing"));
    EXPECT_TRUE(pdf.printed());
}

TEST(SheetPrint, PlotResolutionIsKeptWithinThePrinters)
{
    SheetFixture f;
    f.sheet->setPageStyle(a4Style());
    EXPECT_EQ(f.sheet->printResolution(), 0);
    struct Case {
        int setting;
        int expected;
    };
    for (Case c : {Case{0, kDpi}, Case{-5, kDpi}, Case{2400, kDpi}, Case{300, 300}, Case{kDpi, kDpi}}) {
        QSettings().setValue(QStringLiteral("plot/printres"), c.setting);
        PdfPrinter pdf;
        f.sheet->print(&pdf.printer, deviceResolution(nullptr), nullptr);
        EXPECT_EQ(f.sheet->printResolution(), c.expected) << c.setting;
    }
    QSettings().remove(QStringLiteral("plot/printres"));
    PdfPrinter pdf;
    f.sheet->print(&pdf.printer, deviceResolution(nullptr), nullptr);
    EXPECT_EQ(f.sheet->printResolution(), 150);
}

TEST(SheetPrint, MarginsWithoutRoomAreRefused)
{
    SheetFixture f;
    QTextCursor(f.sheet.get()).insertText(QStringLiteral("text"));
    // Half the height, more, a body of a hundredth of a pixel (else printed
    // on about two million pages) and a margin that is no number.
    for (double margin : {8419.0, 9000.0, 8418.99, std::nan("")}) {
        PageStyle style = a4Style();
        style.setMargin(margin);
        f.sheet->setPageStyle(style);
        PdfPrinter pdf;
        SheetAnswer answer;
        answer(f.sheet->print(&pdf.printer, deviceResolution(nullptr), answer.ask()));
        ASSERT_EQ(answer.texts.size(), 1) << margin;
        EXPECT_EQ(answer.texts[0], QStringLiteral("The Notebooks page margins leave no room to print."));
        EXPECT_FALSE(pdf.printed());
    }
}
