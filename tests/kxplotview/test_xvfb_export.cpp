// The export pipeline over a real 2D view: every file it writes is read
// back by a program of its own (Pillow, Ghostscript, rsvg-convert,
// xmllint, gzip); and a user exporting through the wizard.
#include "view_test.h"

#include "LUMO/view/plot2dview.h"
#include "LUMO/export/plotexport.h"
#include "LUMO/export/plotexportformat.h"
#include "LUMO/export/plotexportwizard.h"
#include "LUMO/view/plotfileutils.h"
#include "plot/plot_document.h"
#include "plot/plot_tokens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <fstream>
#include <iterator>

using LumoTest::ModalWatcher;
using R2dTest::readInto;

namespace {

// A 2D view that can press Stop in the progress dialog after some frames.
class View : public Plot2dView {
public:
    using Plot2dView::Plot2dView;
    // Counts the call first, so renders is 1 during the first frame. At frame stopAfter it cancels
    // the progress dialog and still draws that frame, as when a user presses Stop in the middle of
    // a rendering.
    bool doExportImage(const PlotExportFormat& f, QImage& image) override
    {
        ++renders;
        if (renders == stopAfter)
            if (auto* p = window()->findChild<QProgressDialog*>())
                p->cancel();
        return Plot2dView::doExportImage(f, image);
    }
    int renders = 0;
    // -1 never equals the count, which starts from 1, so by default nothing is cancelled.
    int stopAfter = -1;
};

// A template for QTemporaryDir, which replaces the six X with characters that make the folder
// unique; runs that share a kept folder do not overwrite each other.
QString keptFolder()
{
    const QString keep = qEnvironmentVariable("KALIX_KEEP_EXPORTS");
    return keep.isEmpty() ? QDir::tempPath() + "/exportXXXXXX" : keep + "/exportXXXXXX";
}

// Owns what one export needs: the output folder, a parent window, the scene and the view on it.
// The view holds pointers to scene and window, so it has to go before either of them.
struct Exporter {
    Exporter(const Exporter&) = delete;
    // The document is filled before the view is made on it. The animation is set up, so that
    // isAnimated() can answer, and then stopped, so that the plot does not run on between the
    // exports of a test.
    explicit Exporter(const std::string& xml)
    {
        readInto(scene.document, xml);
        view = new View(&scene, &window);
        view->setupAnimation();
        view->stopAnimation();
    }
    // Runs before the members are destroyed, so scene and window still exist while the view
    // detaches. Deleting the view here also takes it off the window's child list; the window would
    // otherwise delete it later, after the scene is gone.
    ~Exporter()
    {
        dir.setAutoRemove(!qEnvironmentVariableIsSet("KALIX_KEEP_EXPORTS"));
        view->detach();
        delete view;
    }
    // The file name and resolution are set after setDefaultOptions(), so the defaults can not
    // replace them. With time left at NaN an animated plot exports as numbered frames; passing 0
    // gives the single picture of that moment.
    PlotExportFormat format(PlotExportFormat::Format f, const QString& name,
                            double time = NAN) const
    {
        PlotExportFormat r;
        r.time = time;
        r.format = f;
        r.setDefaultOptions();
        r.fileName = dir.filePath(name);
        r.resolution = 72;
        return r;
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Kept in the folder KALIX_KEEP_EXPORTS names, for a look.
    QTemporaryDir dir{keptFolder()};
    QWidget window;
    Graph2d::PlotScene scene;
    View* view;
};

// A code of -1 stands for a program that did not finish in time, could not start or crashed; tests
// that expect 0 fail on it like on an error code of the program itself.
struct Run {
    int code;
    QString out;
};

// Error output is merged into out, so a failing assertion can show what the program complained
// about. The exit code means something after a normal exit alone, hence the check of exitStatus().
Run run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {-1, QStringLiteral("did not finish")};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll()).trimmed()};
}

// What Pillow reads: format, size, mode, frames, durations, loop entry, and
// the colour at the relative point (x, y) of the first frame.
QString pillow(const QString& file, double x = 0.5, double y = 0.5)
{
    // Prints eight fields separated by single spaces; the lists inside a field use commas, so
    // splitting at spaces stays reliable. Callers rely on the positions: 4 is the frame count, 5
    // the durations in milliseconds, 6 the loop entry and 7 the colour. A new field must go in
    // without moving these. The points x and y have to stay below 1, since 1 would address a pixel
    // just outside the image.
    const char* script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
n = getattr(im, 'n_frames', 1)
durations = []
for i in range(n):
    im.seek(i)
    durations.append(im.info.get('duration', 0))
loop = 'loop' in im.info
im.seek(0)
rgb = im.convert('RGB').getpixel((int(im.width * float(sys.argv[2])), int(im.height * float(sys.argv[3]))))
print(im.format, im.width, im.height, im.mode, n, ','.join(str(d) for d in durations), 'loop' if loop else 'noloop', '%d,%d,%d' % rgb)
)";
    // The script gets file and point as sys.argv[1] to [3]. No shell is involved, so a path needs
    // no quoting.
    const Run r = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                                  file, QString::number(x), QString::number(y)});
    // The prefix keeps an error text from passing for a result in the comparisons of the tests.
    return r.code == 0 ? r.out : QStringLiteral("error: ") + r.out;
}

// Compares the whole text, including the mnemonic's ampersand: the wizard's button is found as
// "&Export", not as "Export". Gives null if no button matches, and the callers use the result
// unchecked.
QPushButton* button(QWidget& w, const QString& text)
{
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(XvfbPlotExport, EveryFormatOfAStill2dPlotReadsBackInItsOwnReader)
{
    Exporter e(LumoTest::polygonPlot());
    // A still plot writes one file under the very name asked for; an animated one would number its
    // files, and the paths below would not exist.
    ASSERT_FALSE(e.view->isAnimated());
    const QString red = QStringLiteral("255,0,0");
    struct Raster {
        PlotExportFormat::Format format;
        const char* name;
        const char* pillowFormat;
    } rasters[] = {
        {PlotExportFormat::PNG, "plot.png", "PNG"},   {PlotExportFormat::GIF, "plot.gif", "GIF"},
        {PlotExportFormat::BMP, "plot.bmp", "BMP"},   {PlotExportFormat::TIFF, "plot.tif", "TIFF"},
        {PlotExportFormat::JPEG, "plot.jpg", "JPEG"},
    };
    for (const Raster& r : rasters) {
        // A format this Qt can not write is skipped, except GIF, which has to work whatever Qt
        // supports.
        if (!PlotExportFormat::qtHasFormat(r.format) && r.format != PlotExportFormat::GIF)
            continue;
        ASSERT_TRUE(e.view->exportImage(e.format(r.format, r.name))) << r.name << " "
                                                                     << qPrintable(e.view->exportError());
        // The polygon's centroid is the middle of the scene.
        const QStringList read = pillow(e.path(r.name), 0.5, 0.5).split(' ');
        ASSERT_EQ(read.size(), 8) << qPrintable(read.join(' '));
        EXPECT_EQ(read[0], r.pillowFormat);
        EXPECT_EQ(read[4], "1") << r.name;
        const QStringList rgb = read[7].split(',');
        // The bounds leave room for JPEG, whose lossy coding may shift pure red a little. The PNG
        // is held to the exact colour after the loop.
        EXPECT_GT(rgb[0].toInt(), 230) << r.name << " " << qPrintable(read[7]);
        EXPECT_LT(rgb[1].toInt() + rgb[2].toInt(), 40) << r.name << " " << qPrintable(read[7]);
    }
    EXPECT_EQ(pillow(e.path("plot.png")).section(' ', 7), red);

    for (auto f : {PlotExportFormat::EPS, PlotExportFormat::SVG, PlotExportFormat::XPD,
                   PlotExportFormat::XPZ, PlotExportFormat::JVX, PlotExportFormat::JVD}) {
        // The extension is the number of the enum value, and the checks below spell these numbers
        // out: 1 is XPD, 2 XPZ, 8 EPS, 9 SVG, and 10 and 11 are JVX and JVD. Renumbering the enum
        // means changing those names too.
        const QString name = QStringLiteral("plot.%1").arg(int(f));
        EXPECT_TRUE(e.view->exportImage(e.format(f, name))) << name.toStdString() << " "
                                                            << qPrintable(e.view->exportError());
    }
    // The nullpage device interprets the whole file without drawing anything; a PostScript error
    // shows in the exit code.
    EXPECT_EQ(run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage",
                         e.path("plot.8")}).code, 0);
    EXPECT_EQ(run("rsvg-convert", {"-o", e.path("svg.png"), e.path("plot.9")}).code, 0);
    for (const char* xml : {"plot.1", "plot.10", "plot.11"})
        EXPECT_EQ(run("xmllint", {"--noout", e.path(xml)}).code, 0) << xml;
    // Unpacks without writing and checks the CRC and length in the trailer.
    EXPECT_EQ(run("gzip", {"-t", e.path("plot.2")}).code, 0);

    // XPZ is gzip of exactly the XPD bytes, and reads back as a plot file.
    const QByteArray xpz = contents(e.path("plot.2"));
    ASSERT_GE(xpz.size(), 3);
    EXPECT_EQ(xpz.left(3), QByteArray("\x1f\x8b\x08"));
    EXPECT_TRUE(isXPZFile(e.path("plot.2")));
    EXPECT_TRUE(isXPDFile(e.path("plot.1")));
    const QString back = uncompressXPZFile(e.path("plot.2"));
    ASSERT_FALSE(back.isEmpty());
    EXPECT_TRUE(isXPDFile(back));
    // Two separate exports are compared byte by byte, so writing the same document twice has to
    // give the same text.
    EXPECT_EQ(contents(back), contents(e.path("plot.1")));
    QFile::remove(back);
}

// Lossless rasters are written compressed, and decode to the same pixels as
// the uncompressed BMP of the same plot.
TEST(XvfbPlotExport, PngAndTiffAreCompressed)
{
    Exporter e(LumoTest::polygonPlot());
    for (auto [format, name] : {std::pair{PlotExportFormat::BMP, "plot.bmp"},
                                {PlotExportFormat::PNG, "plot.png"},
                                {PlotExportFormat::TIFF, "plot.tif"}})
        ASSERT_TRUE(e.view->exportImage(e.format(format, name))) << name;
    // Both sides of the comparison are brought to RGB32, so that a palette or another pixel layout
    // in one file does not count as a difference.
    const QImage raw = QImage(e.path("plot.bmp")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(raw.isNull());
    // Three bytes per pixel; the cast comes first so that the product is computed in 64 bits. An
    // image of 300 by 200 has 180000 raw bytes and may take less than 9000 in the file.
    const qint64 rawBytes = qint64(raw.width()) * raw.height() * 3;
    struct Expected {
        const char* name;
        const char* compression;  // as ImageMagick names it
    } const expected[] = {{"plot.png", "Zip"}, {"plot.tif", "LZW"}};
    for (const Expected& x : expected) {
        const auto id = run("identify", {"-format", "%m %w %h %C", e.path(x.name)});
        ASSERT_EQ(id.code, 0) << qPrintable(id.out);
        EXPECT_EQ(id.out.section(' ', 1, 2), QStringLiteral("%1 %2").arg(raw.width()).arg(raw.height()));
        EXPECT_EQ(id.out.section(' ', 3), x.compression) << x.name;
        // Flat colours: a few per cent of the raw pixels at most.
        EXPECT_LT(QFileInfo(e.path(x.name)).size(), rawBytes / 20) << x.name;
        EXPECT_TRUE(QImage(e.path(x.name)).convertToFormat(QImage::Format_RGB32) == raw) << x.name;
    }
}

// Exports draw the plot alone: whatever the object browser selected, and
// the zoom box, stay on the screen.
TEST(XvfbPlotExport, TheSelectionStaysOffExportedImages)
{
    Exporter e(LumoTest::polygonPlot());
    PlotDom::PlotDocument* doc = e.scene.document;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda returns an
    // image.
    auto exported = [&](const QString& name) {
        EXPECT_TRUE(e.view->exportImage(e.format(PlotExportFormat::PNG, name)))
            << qPrintable(e.view->exportError());
        return QImage(e.path(name)).convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = exported("plain.png");
    // Null images compare equal, so if no export could be read back, the comparisons below would
    // pass without this check.
    ASSERT_FALSE(plain.isNull());
    ASSERT_TRUE(e.view->exportImage(e.format(PlotExportFormat::SVG, "plain.svg")));
    MDom::Element* canvas = doc->documentElement();
    auto* scene = static_cast<MDom::Element*>(canvas->findChild(PlotDom::tok_Scene2d));
    ASSERT_TRUE(scene);
    auto* cs = static_cast<MDom::Element*>(scene->findChild(PlotDom::tok_CoordinateSystem2d));
    ASSERT_TRUE(cs);
    auto* polygon = static_cast<MDom::Element*>(cs->findChild(PlotDom::tok_Obj2d));
    ASSERT_TRUE(polygon);
    int n = 0;
    // Walks down one branch from the root to the drawn object, since what a selection shows on the
    // screen may differ from level to level.
    for (MDom::Element* selected : {canvas, scene, cs, polygon}) {
        doc->selectElement(selected);
        // Without a selection in place the comparison with the plain image would prove nothing.
        ASSERT_EQ(doc->selectedElement(), selected);
        const QString name = QStringLiteral("selected%1.png").arg(++n);
        EXPECT_TRUE(exported(name) == plain) << qPrintable(name);
        const QString svg = QStringLiteral("selected%1.svg").arg(n);
        ASSERT_TRUE(e.view->exportImage(e.format(PlotExportFormat::SVG, svg)));
        // Compared as bytes, which also catches elements that are written to the SVG but can not
        // be seen.
        EXPECT_EQ(contents(e.path(svg)), contents(e.path("plain.svg"))) << qPrintable(svg);
        // The selection is still the document's.
        EXPECT_EQ(doc->selectedElement(), selected);
    }
}

TEST(XvfbPlotExport, FailuresNameTheirCause)
{
    Exporter e(LumoTest::polygonPlot());
    // Nobody creates the folder "missing", so opening the file fails. XPZ reports it in other
    // words than the formats below.
    PlotExportFormat f = e.format(PlotExportFormat::XPZ, "missing/plot.xpz");
    EXPECT_FALSE(e.view->exportImage(f));
    EXPECT_EQ(e.view->exportError(), "can not write to file");
    f = e.format(PlotExportFormat::XPD, "missing/plot.xpd");
    EXPECT_FALSE(e.view->exportImage(f));
    EXPECT_EQ(e.view->exportError(), "can not create file");
    f = e.format(PlotExportFormat::AnimatedGIF, "missing/plot.gif");
    EXPECT_FALSE(e.view->exportImage(f));
    EXPECT_EQ(e.view->exportError(), "can not create file");

    // Below one frame per second nothing is made, not even an empty file.
    f = e.format(PlotExportFormat::AnimatedGIF, "none.gif");
    f.framesPerSecond = 0;
    EXPECT_FALSE(e.view->exportImage(f));
    EXPECT_EQ(e.view->exportError(), "no frames");
    EXPECT_FALSE(QFile::exists(e.path("none.gif")));

    // A view without document.
    LumoTest::TestView bare;
    EXPECT_FALSE(bare.exportImage(e.format(PlotExportFormat::PNG, "x.png")));
    EXPECT_EQ(bare.exportError(), "no graphics to export");
}

TEST(XvfbPlotExport, AnimationsAsAnimatedGifAndSequences)
{
    // The argument makes the plot last 2 seconds. At one frame per second that gives the times 0,
    // 1 and 2, so both ends count and there are three frames.
    Exporter e(LumoTest::polygonPlot("2"));
    ASSERT_TRUE(e.view->isAnimated());
    PlotExportFormat f = e.format(PlotExportFormat::AnimatedGIF, "anim.gif");
    f.framesPerSecond = 1;
    ASSERT_TRUE(e.view->exportImage(f)) << qPrintable(e.view->exportError());
    const QByteArray gif = contents(e.path("anim.gif"));
    EXPECT_TRUE(gif.startsWith("GIF89a"));
    // A GIF ends in a semicolon as its trailer byte; its absence would mean that the file was not
    // finished.
    EXPECT_EQ(gif.back(), ';');
    const QStringList read = pillow(e.path("anim.gif")).split(' ');
    ASSERT_EQ(read.size(), 8) << qPrintable(read.join(' '));
    EXPECT_EQ(read[4], "3");
    EXPECT_EQ(read[5], "1000,1000,1000");
    EXPECT_EQ(read[6], "noloop");

    // The first frame shows the colours of the PNG of time 0.
    PlotExportFormat png = e.format(PlotExportFormat::PNG, "still.png", 0);
    png.silent = true;
    ASSERT_TRUE(e.view->exportImage(png));
    // The middle, a spot near the top left corner and one low in the picture. Each channel may be
    // off by 40, as a GIF frame has at most 256 colours and the PNG has no such limit.
    for (auto [x, y] : {std::pair{0.5, 0.5}, {0.02, 0.02}, {0.5, 0.85}}) {
        const QStringList a = pillow(e.path("anim.gif"), x, y).section(' ', 7).split(',');
        const QStringList b = pillow(e.path("still.png"), x, y).section(' ', 7).split(',');
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i].toInt(), b[i].toInt(), 40) << x << "," << y;
    }

    // Frames already reduced to their own colours are mapped to the first
    // frame's table as well.
    f = e.format(PlotExportFormat::AnimatedGIF, "reduced.gif");
    f.framesPerSecond = 1;
    f.reduceColors = true;
    ASSERT_TRUE(e.view->exportImage(f)) << qPrintable(e.view->exportError());
    EXPECT_EQ(pillow(e.path("reduced.gif")).section(' ', 4, 4), "3");
    EXPECT_EQ(pillow(e.path("reduced.gif"), 0.5, 0.5).section(' ', 7), "255,0,0");

    // Sequences: one numbered file per frame; EPS is one file of now.
    f = e.format(PlotExportFormat::PNG, "plot.png");
    f.framesPerSecond = 1;
    ASSERT_TRUE(e.view->exportImage(f)) << qPrintable(e.view->exportError());
    // Four digits go between base name and extension, counted from 1; the name that was asked for
    // is not written itself.
    for (const char* name : {"plot0001.png", "plot0002.png", "plot0003.png"})
        EXPECT_EQ(pillow(e.path(name)).section(' ', 0, 0), "PNG") << name;
    EXPECT_FALSE(QFile::exists(e.path("plot0004.png")));
    EXPECT_FALSE(QFile::exists(e.path("plot.png")));
    f = e.format(PlotExportFormat::GIF, "plot.gif");
    f.framesPerSecond = 1;
    ASSERT_TRUE(e.view->exportImage(f)) << qPrintable(e.view->exportError());
    EXPECT_EQ(pillow(e.path("plot0003.gif")).section(' ', 0, 0), "GIF");
    f = e.format(PlotExportFormat::JVX, "plot.jvx");
    f.framesPerSecond = 1;
    ASSERT_TRUE(e.view->exportImage(f)) << qPrintable(e.view->exportError());
    // JVX numbers differently: an unpadded number between dots, before the extension.
    for (const char* name : {"plot.1.jvx", "plot.2.jvx", "plot.3.jvx"})
        EXPECT_EQ(run("xmllint", {"--noout", e.path(name)}).code, 0) << name;
    EXPECT_FALSE(QFile::exists(e.path("plot.4.jvx")));
    f = e.format(PlotExportFormat::EPS, "plot.eps");
    ASSERT_TRUE(e.view->exportImage(f));
    EXPECT_TRUE(QFile::exists(e.path("plot.eps")));
    EXPECT_FALSE(QFile::exists(e.path("plot0001.eps")));
}

TEST(XvfbPlotExport, AStillPlotMakesAOneFrameAnimation)
{
    Exporter e(LumoTest::polygonPlot());
    PlotExportFormat f = e.format(PlotExportFormat::AnimatedGIF, "one.gif");
    f.framesPerSecond = 4;
    ASSERT_TRUE(e.view->exportImage(f));
    const QStringList read = pillow(e.path("one.gif")).split(' ');
    ASSERT_EQ(read.size(), 8);
    EXPECT_EQ(read[4], "1");
    // Even a single frame gets the duration of the rate: 1000 ms / 4 = 250 ms.
    EXPECT_EQ(read[5], "250");
}

TEST(XvfbPlotExport, StopKeepsTheFramesMadeAndTheTrailer)
{
    Exporter e(LumoTest::polygonPlot("5"));
    // Five seconds at one frame per second would make six frames. Cancel comes at the start of the
    // second rendering, that frame is still completed, and no third one begins.
    e.view->stopAfter = 2;
    PlotExportFormat f = e.format(PlotExportFormat::AnimatedGIF, "stopped.gif");
    f.framesPerSecond = 1;
    // Stopping counts as success, since the file holds the frames made so far and is complete.
    EXPECT_TRUE(e.view->exportImage(f)) << qPrintable(e.view->exportError());
    EXPECT_EQ(e.view->renders, 2);
    EXPECT_TRUE(contents(e.path("stopped.gif")).endsWith(';'));
    EXPECT_EQ(pillow(e.path("stopped.gif")).section(' ', 4, 4), "2");
}

TEST(XvfbPlotExport, ExistingFramesAskUntilReplaceAll)
{
    Exporter e(LumoTest::polygonPlot("2"));
    e.window.show();
    // Opening for writing creates the files and leaves them empty, so the last one reading back as
    // PNG shows that it was really replaced.
    for (const char* name : {"seq0001.png", "seq0002.png", "seq0003.png"}) {
        QFile file(e.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    PlotExportFormat f = e.format(PlotExportFormat::PNG, "seq.png");
    f.framesPerSecond = 1;
    QStringList asked;
    {
        // exportImage() waits inside the question box, so the answer has to come from the watcher.
        // The block ends this watcher before the second one, with other rules, takes over.
        ModalWatcher watcher([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Other modal windows, such as a progress dialog, are left alone.
            if (!box)
                return;
            asked << box->text();
            // As plain text, a file name that contains markup is shown as it is and not rendered.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Replace All")
                    b->click();
        });
        ASSERT_TRUE(e.view->exportImage(f));
    }
    // Three files exist but one question comes: the answer given for the first covers the others.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("File '%1' already exists. Replace it?")
                            .arg(e.path("seq0001.png")));
    EXPECT_EQ(pillow(e.path("seq0003.png")).section(' ', 0, 0), "PNG");

    // A silent export never asks.
    f.silent = true;
    int boxes = 0;
    // All three files exist by now, so an export that is not silent would have to ask. Dialogs are
    // counted and rejected, so that an unexpected one fails the test instead of blocking it.
    ModalWatcher watcher([&](QWidget* w) {
        ++boxes;
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
    });
    EXPECT_TRUE(e.view->exportImage(f));
    EXPECT_EQ(boxes, 0);
}

TEST(XvfbPlotExport, AUserExportsThePngOfTheOpenViewThroughTheWizard)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("mine.png");
    Exporter e(LumoTest::polygonPlot());
    e.window.resize(300, 200);
    e.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e.window));
    QStringList questions;
    // Clicks come from a fresh timer, so the watcher is free to answer the
    // boxes they open; one at a time.
    bool pending = false;
    // Set before the timer fires and cleared after the click returns, so further calls of the
    // watcher queue no second click. A click on Export can open the replace question and return
    // once that is answered; pending is still true during that time.
    auto later = [&pending](QPushButton* b) {
        pending = true;
        QTimer::singleShot(0, b, [b, &pending] {
            QTest::mouseClick(b, Qt::LeftButton);
            pending = false;
        });
    };
    // Builds the handler for one run of the wizard. replaceAnswer is captured by value because it
    // is a parameter and gone once drive() returns; the test's own variables outlive the watcher
    // and are captured by reference.
    auto drive = [&](const char* replaceAnswer) {
        return [&, replaceAnswer](QWidget* m) {
            // Message boxes come before the test of pending: they open while a click is still in
            // progress, and waiting for it here would leave the question unanswered for good.
            if (auto* box = qobject_cast<QMessageBox*>(m)) {
                questions << box->text() +
                                 (box->textFormat() == Qt::PlainText ? "|plain" : "|rich");
                button(*box, replaceAnswer)->click();
                return;
            }
            auto* w = qobject_cast<PlotExportWizard*>(m);
            if (!w || pending)
                return;
            auto* edit = w->findChild<QLineEdit*>("fileName");
            // The page with the options is the one that offers Export; on the pages before it the
            // button reads "Next >". optionsPage() is tested for null first, or a wizard with
            // neither page would count as being there.
            if (w->optionsPage() && w->currentPage() == w->optionsPage()) {
                later(button(*w, "&Export"));
            } else {
                // The handler runs again and again, so the name is typed just while the edit is on
                // the visible page and empty; otherwise it would be appended a second time.
                if (edit->isVisible() && edit->text().isEmpty()) {
                    EXPECT_EQ(w->selectedFormat(), PlotExportFormat::PNG);
                    QTest::keyClicks(edit, name);
                }
                later(button(*w, "Next >"));
            }
        };
    };
    {
        ModalWatcher watcher(drive("Replace File"));
        // Returns once the wizard has closed; until then the watcher plays the user.
        e.view->exportDocument();
    }
    // The target did not exist yet, so there was nothing to ask.
    EXPECT_TRUE(questions.isEmpty());
    QImage image(name);
    ASSERT_FALSE(image.isNull());
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    EXPECT_EQ(qRed(centre), 255);
    EXPECT_EQ(qGreen(centre), 0);

    // Once more into the same file: the question names it as plain text.
    QFile::resize(name, 0);
    {
        ModalWatcher watcher(drive("Replace File"));
        e.view->exportDocument();
    }
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QString("File '%1' already exists. Replace it?|plain").arg(name));
    // The file was cut to zero bytes before this run, so an image that loads must come from the
    // second export.
    EXPECT_FALSE(QImage(name).isNull());
}
