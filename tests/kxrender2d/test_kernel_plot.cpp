// Plots written by the real kernel's library, drawn: a graph coloured by a
// colour function shows its colours along the line.
#include "render2d_test.h"

#include "kalix_pipe.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

using namespace Graph2d;
using namespace R2dTest;

namespace {

// The plot file the kernel wrote for the statement, removed once read.
std::string kernelPlot(std::string const& statement)
{
    std::string const out = kxRunPiped(KALIX_BIN, KALIX_LIB, statement + "\n");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("plot written to (\\S+)")))
        return out;
    std::ifstream in(m[1].str());
    std::string const text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(m[1].str().c_str());
    return text;
}

} // namespace

TEST(KernelPlotPicture, AColourFunctionColoursTheGraphAlongItsLine)
{
    std::string const xml = kernelPlot("plot(plot::Function2d(x, x = 0..1, XMesh = 40, LineWidth = 1.5, "
                                       "LineColorFunction = [x, 0, 1 - x]), Width = 80, Height = 60, "
                                       "plot::CoordinateSystem2d::Axes = None):");
    ASSERT_NE(xml.find("<Poly2d>"), std::string::npos) << xml;
    Stage<PlotView> s(xml);
    EXPECT_EQ(reports(), "");
    s.view.viewport_layout(PlotView::Fit, false);
    s.view.afterBatchChanges();
    Pixmap px(400, 300);
    s.viewImp.port = Tark::Extension(0, 0, 300, 400);
    s.view.on_draw(px.canvas, false);
    QImage const img = px.image();
    keep(img, "kernel_colour_function");
    // reddish pixels lie to the right of bluish ones, and above them
    long redCount = 0, blueCount = 0;
    double redX = 0, blueX = 0, redY = 0, blueY = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            QColor const c(img.pixel(x, y));
            if (c.red() > 170 && c.green() < 60 && c.blue() < 90) {
                ++redCount;
                redX += x;
                redY += y;
            } else if (c.blue() > 170 && c.green() < 60 && c.red() < 90) {
                ++blueCount;
                blueX += x;
                blueY += y;
            }
        }
    ASSERT_GT(redCount, 20);
    ASSERT_GT(blueCount, 20);
    EXPECT_GT(redX / redCount, blueX / blueCount + 50);
    EXPECT_LT(redY / redCount, blueY / blueCount - 30);
}
