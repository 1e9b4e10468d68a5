// A plot in a real window, printed to EPS and SVG and rendered back.
#include "render2d_print_test.h"

#include "tark/qt/tark_qt_widget.h"
#include "tark/qt/tark_qt_writers.h"

#include <QTest>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace Graph2d;
using namespace R2dTest;

namespace {

// A 100 x 50 mm picture, blue inside a 2 mm dark red border.
std::string fixture()
{
    // Without the variable the path is relative, so the test has to run from the directory that
    // holds tests/.
    char const* dir = std::getenv("KALIX_FIXTURES");
    std::ifstream in(std::string(dir ? dir : "tests/fixtures") + "/xpd/render2d_window.xpd");
    // A missing file fails the test but does not stop it; the text returned is then empty.
    EXPECT_TRUE(in.good());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bases are constructed before members, so the application exists before Window's widget member is
// built. Qt requires that order.
struct AppFirst {
    AppFirst() { app(); }
};

// Scene and view shown in a scroll view.
struct Window : AppFirst {
    Window()
    {
        readInto(scene.document, fixture());
        host.setupStage(&scene, &view);
        view.final_construct();
        host.resize(800, 600);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // This body runs before any member is destroyed, so the view lets go while host and scene are
    // both still alive.
    ~Window() { view.detach(); }

    QImage grab()
    {
        // Pending resize and paint events are handled first, or the picture could show an earlier
        // layout.
        QApplication::processEvents();
        return host.tarkWidget()->grab().toImage();
    }

    PlotScene scene;
    PlotView view;
    QTarkScrollView host;
};

// The picture's size in twips.
Tark::Extension const kPage = Tark::Extension(0, 0, DrawTools::Unit2Twips(50), DrawTools::Unit2Twips(100));

// Only proportions and relative positions are checked, so the reader may render at any resolution.
// A picture that fails to load ends this helper alone, not the calling test.
void expectBackgroundAtCentre(std::string const& png, char const* name)
{
    QImage const img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull()) << png;
    keep(img, name);
    EXPECT_NEAR(double(img.width()) / img.height(), 2.0, 0.05);
    EXPECT_TRUE(near(img.pixel(img.width() / 2, img.height() / 2), 0x20, 0x40, 0xe0, 12));
    EXPECT_TRUE(near(img.pixel(1, img.height() / 2), 0xc0, 0, 0, 40));
}

} // namespace

TEST(XvfbPlotView, CentredOnGreyThenFittedAfterAResize)
{
    Window w;
    QImage img = w.grab();
    keep(img, "window_layout1");
    Tark::Rect const o = w.view.paneTree()->getOuterRect();
    ASSERT_GT(o.width(), 100);
    int const cx = img.width() / 2, cy = img.height() / 2;
    // Halving whole pixels rounds, hence the tolerance of 2.
    EXPECT_NEAR((o.left + o.right) / 2, cx, 2);
    EXPECT_NEAR((o.top + o.bottom) / 2, cy, 2);
    EXPECT_TRUE(near(img.pixel(3, 3), 144, 144, 144));
    EXPECT_TRUE(near(img.pixel(cx, cy), 0x20, 0x40, 0xe0));
    EXPECT_TRUE(near(img.pixel(o.left + 2, cy), 0xc0, 0, 0));

    w.view.viewport_layout(PlotView::Fit, true);
    // The window is now taller than wide, so the width limits the fit: a 500 wide viewport gives a
    // picture about 250 high, with grey above and below.
    w.host.resize(500, 700);
    // Runs the event loop so the resize reaches the view before its rectangles are read.
    QTest::qWait(50);
    img = w.grab();
    keep(img, "window_layout0");
    Tark::Rect const f = w.view.paneTree()->getOuterRect();
    Tark::Extension const port = w.view.viewport();
    // Fills the width, keeps 2 : 1 and sits in the middle of the height.
    EXPECT_EQ(f.width(), port.width());
    EXPECT_NEAR(double(f.width()) / f.height(), 2.0, 0.02);
    EXPECT_NEAR((f.top + f.bottom) / 2, (port.top + port.bottom) / 2, 2);
    EXPECT_TRUE(near(img.pixel(img.width() / 2, 5), 144, 144, 144));
    EXPECT_TRUE(near(img.pixel(img.width() / 2, (f.top + f.bottom) / 2), 0x20, 0x40, 0xe0));
    // Ten pixels in from the left the border has already ended and the blue begins.
    EXPECT_TRUE(near(img.pixel(10, (f.top + f.bottom) / 2), 0x20, 0x40, 0xe0));
}

TEST(XvfbPlotView, PrintsToEpsAndSvgThatTheirReadersRender)
{
    Window w;
    checkPrintedPages<Tark::Qt_EPS_Canvas, Tark::Qt_SVG_Canvas>(
        w.view, kPage, "print",
        [](std::string const& png, std::string const& name) { expectBackgroundAtCentre(png, name.c_str()); });
}
