// Pictures of 3D plots from the hidden OpenGL widget, on a display with
// GLX (Mesa under Xvfb) and on one without.
#include "lumo_test.h"

#include "LUMO/plot3dimagewidget.h"
#include "plot/plot_document.h"
#include "plot/plot_xpd.h"
#include "uicore/dialoghelpers.h"

#include <QApplication>
#include <QDesktopWidget>

#include <cstring>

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
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    R2dTest::readInto(doc.get(), kTwoScenes);
    return doc;
}

bool isBlue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; }
bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }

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

// Runs only in the GLX-less server of test_kxlumo_noglx.
TEST(NoGlx, NoPictureAndNoWidgetWithoutGLX)
{
    auto doc = twoScenes();
    QApplication::desktop();
    const int before = QApplication::allWidgets().size();
    EXPECT_TRUE(Plot3dImageWidget::drawPixmap(doc.get(), nullptr, QSize(100, 50), 96, nullptr).isNull());
    EXPECT_EQ(Plot3dImageWidget::create(QSize(100, 50), 96, nullptr), nullptr);
    EXPECT_EQ(QApplication::allWidgets().size(), before);
}
