// The in-place 2D view over a real plot: the tools and their states, the
// raster, EPS and SVG exports and what real readers make of them.
#include "view_test.h"
#include "plot2dview_window.h"
#include "render2d_print_test.h"

#include "LUMO/view/plot2dview.h"
#include "LUMO/export/plotexportformat.h"
#include "plot/plot_canvas.h"
#include "plot/plot_tokens.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cmath>
#include <fstream>
#include <iterator>

using R2dTest::near;
using R2dTest::readInto;
using R2dTest::run;
using R2dTest::tempPath;

namespace {

// 120 x 80 mm, blue canvas, a white scene with a red square at its centre.
const char* const kPolygon = "plot2dview_polygon.xpd";

// The inline item's part: the scene owning the document, the view over it.
struct Opened {
    explicit Opened(const char* name = kPolygon)
    {
        readInto(scene.document, LumoTest::xpdFixture(name));
        view = new Plot2dView(&scene);
    }
    ~Opened()
    {
        view->detach();
        delete view;
    }
    bool exportImage(QImage& image, int dpi, bool reduce = false)
    {
        PlotExportFormat f;
        f.format = PlotExportFormat::PNG;
        f.resolution = dpi;
        f.reduceColors = reduce;
        f.silent = true;
        return view->doExportImage(f, image);
    }
    bool exportFile(PlotExportFormat::Format format, const std::string& path)
    {
        PlotExportFormat f;
        f.format = format;
        f.fileName = QString::fromStdString(path);
        f.silent = true;
        return view->doExportFile(f);
    }

    Graph2d::PlotScene scene;
    Plot2dView* view;
};

// Where the red square's centre falls, as a fraction of the picture.
QPoint squareCentre(const QImage& img)
{
    return QPoint(int(img.width() * 0.505), int(img.height() * 0.47));
}

} // namespace

TEST(Plot2dView, RasterExportSizeResolutionAndPixels)
{
    Opened o;
    QImage img;
    ASSERT_TRUE(o.exportImage(img, 300));
    R2dTest::keep(img, "plot2dview_300dpi");
    EXPECT_EQ(img.size(), QSize(1418, 945));
    EXPECT_EQ(img.dotsPerMeterX(), 11811);
    EXPECT_EQ(img.dotsPerMeterY(), 11811);
    EXPECT_TRUE(near(img.pixel(2, 2), 0x20, 0x40, 0xe0));
    EXPECT_TRUE(near(img.pixel(squareCentre(img)), 0xff, 0, 0));

    // Resolution 0 is the screen's.
    const int screen = deviceResolution(o.view).width();
    ASSERT_TRUE(o.exportImage(img, 0));
    EXPECT_EQ(img.width(), int(screen * 6804 / 1440.0 + 0.5));
    EXPECT_EQ(img.height(), int(screen * 4536 / 1440.0 + 0.5));
    EXPECT_EQ(img.dotsPerMeterX(), int(screen * 39.37007874015748 + 0.5));

    ASSERT_TRUE(o.exportImage(img, 100, true));
    EXPECT_EQ(img.format(), QImage::Format_Indexed8);
    EXPECT_LE(img.colorCount(), 256);
    EXPECT_TRUE(near(img.pixel(squareCentre(img)), 0xff, 0, 0, 24));
}

TEST(Plot2dView, ExportWithoutDocumentOrInUnsupportedFormatFails)
{
    Opened o;
    const std::string png = tempPath(".png");
    EXPECT_FALSE(o.exportFile(PlotExportFormat::PNG, png));
    EXPECT_EQ(o.view->exportError(), QStringLiteral("image format not supported"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(png)));

    // A document without a canvas has no extent.
    Graph2d::PlotScene empty;
    Plot2dView view(&empty);
    QImage img;
    PlotExportFormat f;
    f.silent = true;
    EXPECT_FALSE(view.doExportImage(f, img));
    EXPECT_EQ(view.exportError(), QStringLiteral("no graphics found"));
    f.format = PlotExportFormat::SVG;
    f.fileName = QString::fromStdString(tempPath(".svg"));
    EXPECT_FALSE(view.doExportFile(f));
    EXPECT_EQ(view.exportError(), QStringLiteral("no graphics found"));
    view.detach();
}

// A fitted view is fitted again after every vector export, also after one
// whose file cannot be made.
TEST(Plot2dView, VectorExportsLeaveTheLayoutAsTheyFoundIt)
{
    Opened o;
    o.view->resize(900, 700);
    o.view->viewFitToWindow(true);
    ASSERT_EQ(o.view->renderer().viewport_layout(), Graph2d::PlotView::Fit);
    for (auto format : {PlotExportFormat::EPS, PlotExportFormat::SVG}) {
        const std::string path = tempPath(format == PlotExportFormat::EPS ? ".eps" : ".svg");
        EXPECT_TRUE(o.exportFile(format, path));
        EXPECT_EQ(o.view->renderer().viewport_layout(), Graph2d::PlotView::Fit);
        std::remove(path.c_str());
        EXPECT_FALSE(o.exportFile(format, "/nonexistent-dir/plot.out"));
        EXPECT_EQ(o.view->exportError(), QStringLiteral("can not create file"));
        EXPECT_EQ(o.view->renderer().viewport_layout(), Graph2d::PlotView::Fit);
    }
    o.view->viewFitToWindow(false);
    EXPECT_EQ(o.view->renderer().viewport_layout(), Graph2d::PlotView::Centred);
}

// Ghostscript renders the EPS and rsvg-convert the SVG: the square is red
// at its centre, the canvas blue at its corner.
TEST(Plot2dView, RealReadersRenderTheVectorExports)
{
    Opened o;
    const std::string eps = tempPath(".eps"), svg = tempPath(".svg");
    const std::string epsPng = tempPath(".png"), svgPng = tempPath(".png");
    ASSERT_TRUE(o.exportFile(PlotExportFormat::EPS, eps));
    ASSERT_TRUE(o.exportFile(PlotExportFormat::SVG, svg));
    std::string out;
    ASSERT_EQ(run("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r72 -sOutputFile=" +
                      epsPng + " " + eps,
                  out),
              0)
        << out;
    ASSERT_EQ(run("rsvg-convert -o " + svgPng + " " + svg, out), 0) << out;
    for (const std::string& png : {epsPng, svgPng}) {
        const QImage img(QString::fromStdString(png));
        ASSERT_FALSE(img.isNull()) << png;
        R2dTest::keep(img, png == epsPng ? "plot2dview_eps" : "plot2dview_svg");
        EXPECT_NEAR(double(img.width()) / img.height(), 1.5, 0.03) << png;
        EXPECT_TRUE(near(img.pixel(squareCentre(img)), 0xff, 0, 0, 24)) << png;
        EXPECT_TRUE(near(img.pixel(2, 2), 0x20, 0x40, 0xe0, 24)) << png;
        std::remove(png.c_str());
    }
    std::remove(eps.c_str());
    std::remove(svg.c_str());
}

TEST(Plot2dView, ToolsStartWithQueryAndCheckExactlyOne)
{
    Opened o;
    Plot2dView& v = *o.view;
    EXPECT_EQ(v.renderer().current_tool(), 5);
    EXPECT_EQ(v.focusPolicy(), Qt::StrongFocus);
    int changes = 0;
    QObject::connect(&v, &Plot2dView::commandStateChanged, [&] { ++changes; });
    using Op = void (Plot2dView::*)();
    using Upd = void (Plot2dView::*)(Command&);
    const std::vector<std::pair<Op, Upd>> tools = {
        {&Plot2dView::toolZoomIn, &Plot2dView::toolZoomInUpdate},
        {&Plot2dView::toolZoomOut, &Plot2dView::toolZoomOutUpdate},
        {&Plot2dView::toolZoomBox, &Plot2dView::toolZoomBoxUpdate},
        {&Plot2dView::toolMove, &Plot2dView::toolMoveUpdate},
        {&Plot2dView::toolQuery, &Plot2dView::toolQueryUpdate}};
    std::vector<std::unique_ptr<Command>> cmds;
    for (size_t i = 0; i < tools.size(); ++i) {
        cmds.emplace_back(new Command(nullptr));
        cmds.back()->setCheckable(true);
    }
    for (size_t chosen = 0; chosen < tools.size(); ++chosen) {
        (v.*tools[chosen].first)();
        EXPECT_EQ(v.renderer().current_tool(), int(chosen) + 1);
        for (size_t i = 0; i < tools.size(); ++i) {
            cmds[i]->setEnabled(false);
            cmds[i]->setChecked(false);
            (v.*tools[i].second)(*cmds[i]);
            EXPECT_TRUE(cmds[i]->isEnabled());
            EXPECT_EQ(cmds[i]->isChecked(), i == chosen) << chosen << " " << i;
        }
    }
    EXPECT_EQ(changes, 5);

    // The wait cursor while the kernel evaluates, the tool's cursor after.
    v.updateEvaluating(true);
    EXPECT_EQ(v.cursor().shape(), Qt::WaitCursor);
    v.updateEvaluating(false);
    EXPECT_EQ(v.cursor().shape(), Qt::BitmapCursor);
}

// Leaving the view clears selection and undo stack, and writes no view
// into the document: only a zoom is one.
TEST(Plot2dView, DetachClearsTheUndoStackAndStoresNoView)
{
    Graph2d::PlotScene scene;
    readInto(scene.document, LumoTest::xpdFixture(kPolygon));
    auto* view = new Plot2dView(&scene);
    view->resize(600, 400);
    QImage img;
    PlotExportFormat f;
    ASSERT_TRUE(view->doExportImage(f, img));
    view->detach();
    EXPECT_FALSE(scene.document->canUndo());
    EXPECT_TRUE(R2dTest::storedZoom(scene.document).empty());
    delete view;
}

// Inside a main window the view reports its tools and animation there, and
// follows the window's time slider.
TEST(Plot2dView, TalksToItsMainWindow)
{
    Graph2d::PlotScene scene;
    readInto(scene.document,
             R2dTest::canvasXml("Width=\"100\" Height=\"50\"", 1,
                                "<TimeRange TimeBegin=\"1\" TimeEnd=\"10\"></TimeRange>"));
    RecordingWindow window;
    auto* view = new Plot2dView(&scene, &window);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"states", "range 1 10", "stopped"}));
    window.calls.clear();
    view->toolMove();
    emit window.animationTimeChanged(4.0);
    EXPECT_EQ(view->currentAnimationTime(), 4.0);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"states", "time 4"}));
    view->detach();
    delete view;

    // A view that is its own window connects to nothing.
    Plot2dView alone(&scene);
    alone.toolMove();
    alone.detach();
}

// A resolution no pixmap can hold is an error, not a crash.
TEST(Plot2dView, UnrenderableImageSizeIsAnError)
{
    Opened o;
    QImage img;
    EXPECT_FALSE(o.exportImage(img, 1000000));
    EXPECT_EQ(o.view->exportError(), QStringLiteral("can not render image"));
    EXPECT_TRUE(img.isNull());
}
