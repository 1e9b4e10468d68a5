// Primitives printed to EPS and SVG and rendered back by Ghostscript and
// rsvg-convert.
#include "render2d_print_test.h"
#include "tark/qt/tark_qt_writers.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace Graph2d;
using namespace R2dTest;

namespace {

std::string const kFixture =
    "<Scene2d><CoordinateSystem2d>"
    "<ViewingBoxXMin Val=\"0\">0</ViewingBoxXMin><ViewingBoxXMax Val=\"10\">10</ViewingBoxXMax>"
    "<ViewingBoxYMin Val=\"0\">0</ViewingBoxYMin><ViewingBoxYMax Val=\"10\">10</ViewingBoxYMax>"
    "<Obj2d Type=\"Point2d\"><Img2d>"
    "<Poly2d Filled=\"1\" FillColor=\"#ff0000\"><P2>5 5</P2><P2>9 5</P2><P2>7 9</P2></Poly2d>"
    "<ColorArray2d XMesh=\"2\" YMesh=\"2\" XMin=\"0\" XMax=\"4\" YMin=\"0\" YMax=\"4\">"
    "#00ff00 #0000ff #ffff00 #00ffff</ColorArray2d>"
    "</Img2d></Obj2d></CoordinateSystem2d></Scene2d>";

// The fixture in a window-less view, laid out once at 400 x 400.
struct Fixture : Stage<PlotView> {
    Fixture()
        : Stage<PlotView>(canvasXml("TopMargin=\"0\" BottomMargin=\"0\" LeftMargin=\"0\" RightMargin=\"0\" "
                                    "BorderWidth=\"0\" Width=\"100\" Height=\"100\"",
                                    0, kFixture))
    {
        viewImp.port = Tark::Extension(0, 0, 400, 400);
        Pixmap px(400, 400);
        view.on_draw(px.canvas, false);
    }
};

// The 100 x 100 page in twips.
Tark::Extension const kPage = Tark::Extension(0, 0, DrawTools::Unit2Twips(100), DrawTools::Unit2Twips(100));

// Reads the picture back: the red triangle spans model [5, 9] x [5, 9],
// which fixes the model-to-pixel map for the other probes.
void expectFixtureColours(std::string const& png, char const* name)
{
    QImage const img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull()) << png;
    keep(img, name);
    int x0 = img.width(), x1 = -1, y0 = img.height(), y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (near(img.pixel(x, y), 255, 0, 0, 24))
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    ASSERT_GT(x1 - x0, 10) << name;
    ASSERT_GT(y1 - y0, 10) << name;
    double const sx = (x1 - x0) / 4.0, sy = (y1 - y0) / 4.0;
    auto pixel = [&](double x, double y) { return QColor(img.pixel(int(x0 + (x - 5) * sx), int(y1 - (y - 5) * sy))); };
    struct { double x, y; int r, g, b; } const probes[] = {
        {7, 19.0 / 3, 255, 0, 0},                   // the triangle's centroid
        {1, 1, 0, 255, 0}, {3, 1, 0, 0, 255},       // the array's bottom row
        {1, 3, 255, 255, 0}, {3, 3, 0, 255, 255},   // and its top row
        {7, 2, 255, 255, 255},                      // background
    };
    for (auto const& p : probes) {
        QColor const c = pixel(p.x, p.y);
        EXPECT_TRUE(near(c, p.r, p.g, p.b, 24)) << name << " at " << p.x << ' ' << p.y << ": " << c.name().toStdString();
    }
}

} // namespace

TEST(XvfbPrimitives, EpsAndSvgOfTrianglesAndArraysRenderInTheirReaders)
{
    Fixture f;
    checkPrintedPages<Tark::Qt_EPS_Canvas, Tark::Qt_SVG_Canvas>(
        f.view, kPage, "primitives",
        [](std::string const& png, std::string const& name) { expectFixtureColours(png, name.c_str()); });
}
