// A notebook file with a 2D and a 3D plot, read, laid out and printed to PDF
// by the sheet model alone. The plots come from the factory the test passes;
// without one the same file prints with empty plots.
#include "LUMO/plotitemfactory.h"
#include "sheet/notebookarchive.h"
#include "sheet/sheetcalculations.h"
#include "sheet/sheetdocument.h"
#include "sheetio/zipentry.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A blue canvas around a white scene with a red square.
char const* const kBlue2d =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"80\" Height=\"50\" Layout=\"Relative\" BackgroundColor=\"#2040e0\">"
    "<Scene2d Left=\"0.1\" Bottom=\"0.1\" Width=\"0.8\" Height=\"0.8\" "
    "BackgroundColor=\"#ffffff\" LegendVisible=\"0\"><CoordinateSystem2d>"
    "<Obj2d Type=\"Polygon2d\"><Img2d><Poly2d Filled=\"1\" FillColor=\"#ff0000\" "
    "LineColor=\"#ff0000\"><P2>1 1</P2><P2>3 1</P2><P2>3 3</P2><P2>1 3</P2></Poly2d>"
    "</Img2d></Obj2d></CoordinateSystem2d></Scene2d></Canvas>\n";

// One unlit green box filling most of a white scene.
char const* const kGreen3d =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"80\" Height=\"50\">"
    "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"80\" Height=\"50\" BackgroundColor=\"#ffffff\" "
    "Lighting=\"None\"><CoordinateSystem3d><Obj3d Type=\"Surface\"><Img3d>"
    "<Box XMin=\"-0.5\" YMin=\"-0.5\" ZMin=\"-0.5\" XMax=\"0.5\" YMax=\"0.5\" ZMax=\"0.5\" "
    "FillColor=\"#00c000\" LineColor=\"#00c000\"/>"
    "</Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";

QSize const kScreen(96, 96);

// Writes a notebook file whose main sheet holds a line of text and the two
// plots, each in a paragraph of its own.
QString writeNotebook(QDir const& dir)
{
    std::unique_ptr<NotebookArchive> archive(NotebookArchive::create(kScreen));
    SheetDocument sheet([&] { return archive.get(); }, nullptr, nullptr);
    sheet.setEntryName(archive->mainSheet()->name());
    QTextCursor cursor(&sheet);
    cursor.insertText(QStringLiteral("A sheet with two plots."));
    for (char const* xpd : {kBlue2d, kGreen3d}) {
        QString const path = dir.filePath(QStringLiteral("plot.xpd"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xpd);
        file.close();
        int const id = sheet.insertPlotFile(path, true);
        EXPECT_NE(id, 0);
        cursor.insertBlock();
        SheetCalculations::insertPlot(cursor, id, QTextCharFormat());
    }
    archive->mainSheet()->setWriter([&](QIODevice& d) { sheet.putXml(d, kScreen); });
    QString const file = dir.filePath(QStringLiteral("plots.kxn"));
    archive->save(file, {});
    archive->mainSheet()->setWriter(nullptr);
    return file;
}

// Reads the notebook file into a sheet with the plot factory, prints it to
// PDF and renders the first page through a reader of its own.
QImage printedPage(QString const& notebook, InlinePlotFactory* plots, QDir const& dir)
{
    std::unique_ptr<NotebookArchive> archive(NotebookArchive::open(notebook, kScreen));
    EXPECT_TRUE(archive);
    if (!archive)
        return QImage();
    SheetDocument sheet([&] { return archive.get(); }, plots, nullptr);
    QString const entry = archive->mainSheet()->name();
    ZipArchiveEntryReader reader(archive->unZipFile(), entry);
    EXPECT_TRUE(reader.open(QIODevice::ReadOnly));
    QTextCursor cursor(&sheet);
    sheet.readXml(reader, cursor, kScreen, 100);
    sheet.setEntryName(entry);
    EXPECT_EQ(sheet.toPlainText().count(QChar(Sheet::kObjectChar)), 2);

    QString const pdf = dir.filePath(plots ? "with.pdf" : "without.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setResolution(300);
    Sheet::OutputResult const result = sheet.print(&printer, kScreen, nullptr);
    EXPECT_TRUE(result.ok);
    QString const prefix = dir.filePath(plots ? "with" : "without");
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("48"),
                  QStringLiteral("-singlefile"), pdf, prefix});
    EXPECT_TRUE(render.waitForFinished(60000)) << "pdftoppm (poppler-utils) is needed";
    return QImage(prefix + QStringLiteral(".png"));
}

struct Colours {
    int blue = 0;   // the 2D plot's canvas
    int green = 0;  // the 3D plot's box
};

Colours count(QImage const& page)
{
    Colours c;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            QColor const p = page.pixelColor(x, y);
            c.blue += p.blue() > 180 && p.red() < 80 && p.green() < 110;
            c.green += p.green() > 140 && p.red() < 80 && p.blue() < 80;
        }
    return c;
}

}  // namespace

TEST(XvfbSheetModel, ANotebookFilePrintsWithItsPlotsWithoutAnEditor)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir const dir(tmp.path());
    QString const notebook = writeNotebook(dir);
    ASSERT_TRUE(QFile::exists(notebook));

    PlotItemFactory plots;
    QImage const with = printedPage(notebook, &plots, dir);
    QImage const without = printedPage(notebook, nullptr, dir);
    ASSERT_FALSE(with.isNull());
    ASSERT_FALSE(without.isNull());
    if (qEnvironmentVariableIsSet("KALIX_KEEP_SHOTS"))
        with.save(qEnvironmentVariable("KALIX_KEEP_SHOTS") + "/sheetmodel_page.png");

    // 80 x 50 mm at 48 dpi is about 151 x 94 pixels per plot: each covers a
    // good part of that in its own colour.
    Colours const drawn = count(with);
    EXPECT_GT(drawn.blue, 3000);
    EXPECT_GT(drawn.green, 1500);
    // Without a factory the plots take no room and draw nothing.
    Colours const empty = count(without);
    EXPECT_EQ(empty.blue, 0);
    EXPECT_EQ(empty.green, 0);
}
