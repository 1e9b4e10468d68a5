// Pictures of 3D plots from the hidden OpenGL widget, on a display with
// GLX (Mesa under Xvfb) and on one without.
#include "view_test.h"

#include "render2d_print_test.h"

#include "LUMO/view/plot3dimagewidget.h"
#include "LUMO/export/plotexportformat.h"
#include "plot/plot_document.h"
#include "plot/plot_xpd.h"
#include "scene3d/scene3d_canvas.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QDesktopWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// 100 x 50 mm, two scenes side by side: blue on the left, red on the right.
const char* const kTwoScenes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas Width=\"100\" Height=\"50\" Layout=\"Absolute\">"
    "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" BackgroundColor=\"#0000ff\"/>"
    "<Scene3d Left=\"50\" Bottom=\"0\" Width=\"50\" Height=\"50\" BackgroundColor=\"#ff0000\"/>"
    "</Canvas>\n";

Mut::Ref<PlotDom::PlotDocument> twoScenes()
{
    return LumoTest::plotDocument(kTwoScenes);
}

bool isBlue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; }
bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool isGreen(QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }

std::string square(const char* colour)
{
    return std::string("<Mesh3d UMesh=\"2\" VMesh=\"2\" Filled=\"true\" PointsVisible=\"false\" FillColor=\"") +
           colour + "\" LineColor=\"" + colour +
           "\"><P3>-1 -1 0</P3><P3>1 -1 0</P3><P3>-1 1 0</P3><P3>1 1 0</P3></Mesh3d>";
}

// Animated over [0, 5], first shown at 5: a square red at 0, green from
// 2.5, blue at 5; unlit, so its colours show flat.
Mut::Ref<PlotDom::PlotDocument> animated()
{
    const std::string xpd =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Canvas Width=\"50\" Height=\"50\" Layout=\"Absolute\" InitialTime=\"5\">"
        "<TimeRange TimeBegin=\"0\" TimeEnd=\"5\"></TimeRange>"
        "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" BackgroundColor=\"#ffffff\" "
        "Lighting=\"None\">"
        "<CoordinateSystem3d><Obj3d Type=\"Surface\" TimeBegin=\"0\" TimeEnd=\"5\">"
        "<ParameterBegin Val=\"0\">0</ParameterBegin><ParameterEnd Val=\"1\">1</ParameterEnd>"
        "<Img3d Param=\"0\">" +
        square("#ff0000") + "</Img3d><Img3d Param=\"0.5\">" + square("#00ff00") + "</Img3d><Img3d Param=\"1\">" +
        square("#0000ff") + "</Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    R2dTest::readInto(doc.get(), xpd);
    return doc;
}

// The one colour of the square in the picture: 'r', 'g', 'b', or '?' when
// none or several show.
char squareColour(const QImage& img)
{
    int r = 0, g = 0, b = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            r += isRed(p);
            g += isGreen(p);
            b += isBlue(p);
        }
    const int most = std::max({r, g, b});
    if (most < 100 || (r > 0) + (g > 0) + (b > 0) != 1)
        return '?';
    return most == r ? 'r' : most == g ? 'g' : 'b';
}

} // namespace

TEST(XvfbPlot3dImage, DrawPixmapRendersTheScenes)
{
    auto doc = twoScenes();
    QApplication::desktop();
    const int before = QApplication::allWidgets().size();
    const QPixmap pm = Plot3dImageWidget::drawPixmap(doc.get(), nullptr, QSize(378, 189), 96, nullptr);
    EXPECT_EQ(QApplication::allWidgets().size(), before);
    ASSERT_FALSE(pm.isNull());
    const QImage img = pm.toImage();
    R2dTest::keep(img, "plot3dimage_two_scenes");
    EXPECT_EQ(img.size(), QSize(378, 189));
    EXPECT_TRUE(isBlue(img.pixel(90, 90))) << std::hex << img.pixel(90, 90);
    EXPECT_TRUE(isRed(img.pixel(290, 90))) << std::hex << img.pixel(290, 90);
}

TEST(XvfbPlot3dImage, EmptyOrOversizedPicturesGiveNothing)
{
    auto doc = twoScenes();
    for (QSize size : {QSize(0, 100), QSize(100, 0), QSize(-5, 10), QSize(200000, 10), QSize(10, 200000)}) {
        EXPECT_TRUE(Plot3dImageWidget::drawPixmap(doc.get(), nullptr, size, 96, nullptr).isNull())
            << size.width() << "x" << size.height();
        EXPECT_EQ(Plot3dImageWidget::create(size, 96, nullptr), nullptr);
    }
}

// The widget handed to the 3D view's vector export: of the size asked,
// its canvas off screen at the resolution asked, 0 the screen's.
TEST(XvfbPlot3dImage, CreateMakesAWidgetWithItsCanvas)
{
    std::unique_ptr<Plot3dImageWidget> w(Plot3dImageWidget::create(QSize(120, 80), 300, nullptr));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->size(), QSize(120, 80));
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->canvas()->isOffscreen());
    EXPECT_EQ(w->canvas()->getDpiX(), 300);
    EXPECT_GT(w->canvas()->maxViewportSize[0], 0);

    std::unique_ptr<Plot3dImageWidget> screen(Plot3dImageWidget::create(QSize(10, 10), 0, nullptr));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->canvas()->getDpiX(), deviceResolution(QApplication::desktop()).width());
}

// The picture of an animated plot shows the document's initial time.
TEST(XvfbPlot3dImage, DrawPixmapShowsTheInitialTime)
{
    auto doc = animated();
    const QPixmap pm = Plot3dImageWidget::drawPixmap(doc.get(), nullptr, QSize(189, 189), 96, nullptr);
    ASSERT_FALSE(pm.isNull());
    R2dTest::keep(pm.toImage(), "plot3dimage_initial_time");
    EXPECT_EQ(squareColour(pm.toImage()), 'b');
}

// A lit red box in the middle of its viewing box shows red at the middle of
// the picture, not the black of a scene without light nor the grey of its
// back faces.
TEST(XvfbPlot3dImage, DrawPixmapShowsALitBoxInItsColour)
{
    const std::string xpd =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Canvas Width=\"50\" Height=\"50\" Layout=\"Absolute\">"
        "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"50\" Height=\"50\" BackgroundColor=\"#ffffff\" "
        "Lighting=\"Automatic\"><CoordinateSystem3d>"
        "<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"1\">1</ViewingBoxXMax>"
        "<ViewingBoxYMin Val=\"-1\">-1</ViewingBoxYMin><ViewingBoxYMax Val=\"1\">1</ViewingBoxYMax>"
        "<ViewingBoxZMin Val=\"-1\">-1</ViewingBoxZMin><ViewingBoxZMax Val=\"1\">1</ViewingBoxZMax>"
        "<Obj3d Type=\"Surface\"><Img3d><Box XMin=\"-0.5\" YMin=\"-0.5\" ZMin=\"-0.5\" XMax=\"0.5\" "
        "YMax=\"0.5\" ZMax=\"0.5\" FillColor=\"#ff0000\" LinesVisible=\"false\"/></Img3d></Obj3d>"
        "</CoordinateSystem3d></Scene3d></Canvas>\n";
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    R2dTest::readInto(doc.get(), xpd);
    const QPixmap pm = Plot3dImageWidget::drawPixmap(doc.get(), nullptr, QSize(189, 189), 96, nullptr);
    ASSERT_FALSE(pm.isNull());
    const QImage img = pm.toImage();
    R2dTest::keep(img, "plot3dimage_lit_box");
    // a lit face is some shade of red: red well above green and blue
    auto isRed = [&](int x, int y) {
        const QRgb p = img.pixel(x, y);
        return qRed(p) > 90 && qRed(p) > 2 * qGreen(p) + 30 && qRed(p) > 2 * qBlue(p) + 30;
    };
    // the box's picture, wherever the labels and the legend leave it
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (isRed(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(right - left, 50) << "no box of a visible size";
    ASSERT_GT(bottom - top, 50) << "no box of a visible size";
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    int reddish = 0;
    for (int y = cy - 10; y <= cy + 10; ++y)
        for (int x = cx - 10; x <= cx + 10; ++x)
            reddish += isRed(x, y);
    EXPECT_GT(reddish, 21 * 21 * 9 / 10) << std::hex << img.pixel(cx, cy);
}

// An open view's scene canvas pictured at the format's time: NaN is the
// document's initial time, and the view stays at the time pictured.
TEST(XvfbPlot3dImage, CreateImageAtTheFormatsTime)
{
    auto doc = animated();
    MQGLWidget view;
    Mut::Ref<Graph3D::MSceneCanvas> sc(new Graph3D::MSceneCanvas(view.canvas(), doc.get(), nullptr));
    EXPECT_EQ(sc->currentTime(), 0);
    PlotExportFormat format;
    format.format = PlotExportFormat::PNG;
    format.reduceColors = false;
    struct Case {
        double time;
        int resolution;
        bool reduce;
        char colour;
        double shown;
    } const cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 300, false, 'b', 5},
        {2.5, 0, true, 'g', 2.5},
        {0, 96, false, 'r', 0},
    };
    const int screen = deviceResolution(QApplication::desktop()).width();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.time);
        format.time = c.time;
        format.resolution = c.resolution;
        format.reduceColors = c.reduce;
        const int dpi = c.resolution > 0 ? c.resolution : screen;
        // The 50 mm canvas at the picture's resolution.
        const int side = Graph3D::MSceneCanvas::mmToPixels(50, dpi);
        QImage img;
        ASSERT_TRUE(Plot3dImageWidget::createImage(sc.get(), format, QSize(side, side), img, nullptr));
        R2dTest::keep(img, ("plot3dimage_create_" + std::to_string(dpi)).c_str());
        EXPECT_EQ(img.size(), QSize(side, side));
        EXPECT_EQ(squareColour(img.convertToFormat(QImage::Format_RGB32)), c.colour);
        EXPECT_EQ(sc->currentTime(), c.shown);
        EXPECT_EQ(sc->getGLCanvas(), view.canvas());
        EXPECT_EQ(img.dotsPerMeterX(), int(dpi * 39.37007874015748 + 0.5));
        EXPECT_EQ(img.dotsPerMeterY(), img.dotsPerMeterX());
        EXPECT_EQ(img.format() == QImage::Format_Indexed8, c.reduce);
    }
    EXPECT_EQ(int(300 * 39.37007874015748 + 0.5), 11811);
    QImage none;
    EXPECT_FALSE(Plot3dImageWidget::createImage(sc.get(), format, QSize(0, 10), none, nullptr));
    EXPECT_FALSE(Plot3dImageWidget::createImage(sc.get(), format, QSize(10, 200000), none, nullptr));
    EXPECT_FALSE(Plot3dImageWidget::createImage(nullptr, format, QSize(10, 10), none, nullptr));
}

// Pillow reads the saved image back with its size and resolution.
TEST(XvfbPlot3dImage, PillowReadsTheSavedImage)
{
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "no Pillow";
    auto doc = animated();
    MQGLWidget view;
    Mut::Ref<Graph3D::MSceneCanvas> sc(new Graph3D::MSceneCanvas(view.canvas(), doc.get(), nullptr));
    PlotExportFormat format;
    format.time = 2.5;
    format.resolution = 300;
    format.reduceColors = true;
    QImage img;
    ASSERT_TRUE(Plot3dImageWidget::createImage(sc.get(), format, QSize(150, 100), img, nullptr));
    const std::string png = R2dTest::tempPath(".png");
    ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
    std::string out;
    ASSERT_EQ(R2dTest::run("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + png +
                               "'); print(im.size[0], im.size[1], im.mode, round(im.info['dpi'][0]), "
                               "round(im.info['dpi'][1]))\"",
                           out),
              0)
        << out;
    EXPECT_EQ(out, "150 100 P 300 300\n");
    std::remove(png.c_str());
}

// Runs only in the GLX-less server of test_kxplotview_noglx.
TEST(NoGlx, NoPictureAndNoWidgetWithoutGLX)
{
    auto doc = twoScenes();
    QApplication::desktop();
    const int before = QApplication::allWidgets().size();
    EXPECT_TRUE(Plot3dImageWidget::drawPixmap(doc.get(), nullptr, QSize(100, 50), 96, nullptr).isNull());
    EXPECT_EQ(Plot3dImageWidget::create(QSize(100, 50), 96, nullptr), nullptr);
    EXPECT_EQ(QApplication::allWidgets().size(), before);
}
