// Plots written by the real kernel with its plot library, read back and
// drawn by the 2D renderer.
#include "render2d_test.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_points.h"
#include "render2d/render2d_scene.h"
#include "plot/plot_point.h"

#include "kalix_pipe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <vector>

#include <unistd.h>

using namespace Graph2d;
using namespace R2dTest;
using Tark::Point;
using Tark::Rect;

namespace {

// The plot file the kernel wrote for the statement ("" when none), removed
// once read; out gets what the kernel printed.
std::string kernelPlot(std::string const& statement, std::string& out)
{
    out = kxRunPiped(KALIX_BIN, KALIX_LIB, statement + "\n");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("plot written to (\\S+)")))
        return "";
    std::ifstream in(m[1].str());
    std::string const text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(m[1].str().c_str());
    ::rmdir(m[1].str().substr(0, m[1].str().rfind('/')).c_str()); // the session folder, once empty
    return text;
}

} // namespace

TEST(KernelPlot, ACurveAPolygonAndALineFromTheKernelAreDrawnWhereTheyLie)
{
    std::string out;
    std::string const text =
        kernelPlot("plot(plot::Function2d(sin(x), x = 0..PI, LineColor = [1, 0, 0], LineWidth = 0.5), "
                   "plot::Polygon2d([[2.0, 0.1], [2.8, 0.1], [2.4, 0.5]], Closed = TRUE, Filled = TRUE, "
                   "FillPattern = Solid, FillColor = [0, 0, 1]), "
                   "plot::Line2d([0.2, 0.9], [1.0, 0.9], LineColor = [0, 0.5, 0]), plot::Point2d([0.5, 0.3])):",
                   out);
    ASSERT_FALSE(text.empty()) << out;

    registerPointPanes();
    Stage<PlotView> s(text);
    s.viewImp.port = Tark::Extension(0, 0, 400, 600);
    Pixmap first(600, 400);
    s.view.on_draw(first.canvas, false); // stores the views and rebuilds
    Pixmap px(600, 400);
    s.view.on_draw(px.canvas, false);
    QImage const img = px.image();
    keep(img, "kernel_plot");

    auto* scene = dynamic_cast<Plot2dScene*>(s.view.paneTree()->childs.at(0));
    ASSERT_NE(scene, nullptr);
    auto* cs = dynamic_cast<Plot2dCoordSystem*>(scene->getFirstCS());
    ASSERT_NE(cs, nullptr);
    auto red = [&](Point p) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (img.valid(int(p.x) + dx, int(p.y) + dy) &&
                    near(img.pixel(int(p.x) + dx, int(p.y) + dy), 255, 0, 0, 80))
                    return true;
        return false;
    };
    for (double x : {0.3, 1.0, M_PI / 2, 2.5, 3.0})
        EXPECT_TRUE(red(cs->m2p(x, std::sin(x), false))) << x;
    // A graph is an open line, however the standard style closes and fills.
    EXPECT_FALSE(red(cs->m2p(M_PI / 2, 0.5, false)));
    EXPECT_FALSE(red(cs->m2p(1.0, 0.05, false)));
    EXPECT_FALSE(red(cs->m2p(0.5, 0.9, false)));
    Point const centroid = cs->m2p(2.4, 0.7 / 3, false);
    EXPECT_TRUE(near(img.pixel(int(centroid.x), int(centroid.y)), 0, 0, 255, 40));
    Point const outsideTriangle = cs->m2p(2.1, 0.45, false);
    EXPECT_TRUE(near(img.pixel(int(outsideTriangle.x), int(outsideTriangle.y)), 255, 255, 255));
    bool green = false;
    Point const onLine = cs->m2p(0.6, 0.9, false);
    for (int dy = -2; dy <= 2; ++dy)
        green = green || near(img.pixel(int(onLine.x), int(onLine.y) + dy), 0, 128, 0, 60);
    EXPECT_TRUE(green);
    // A point object shows its mark, though the standard style hides marks.
    Point const mark = cs->m2p(0.5, 0.3, false);
    EXPECT_TRUE(near(img.pixel(int(mark.x), int(mark.y)), 0x19, 0x19, 0x70, 40));

    // Red stays within the coordinate system's frame.
    Rect const f = cs->GetFrameRect();
    int outside = 0, inside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (near(img.pixel(x, y), 255, 0, 0, 80))
                ++(x < f.left - 3 || x > f.right + 3 || y < f.top - 3 || y > f.bottom + 3 ? outside : inside);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 200);
}

TEST(KernelPlotPicture, AColourFunctionColoursTheGraphAlongItsLine)
{
    std::string out;
    std::string const xml = kernelPlot("plot(plot::Function2d(x, x = 0..1, XMesh = 40, LineWidth = 1.5, "
                                       "LineColorFunction = [x, 0, 1 - x]), Width = 80, Height = 60, "
                                       "plot::CoordinateSystem2d::Axes = None):",
                                       out);
    ASSERT_NE(xml.find("<Poly2d"), std::string::npos) << out;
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

namespace {

void collectPoints(Plot2dMultiPane* pane, std::vector<Plot2dPoint*>& out)
{
    if (auto* p = dynamic_cast<Plot2dPoint*>(pane))
        out.push_back(p);
    for (Plot2dMultiPane* c : pane->childs)
        collectPoints(c, out);
}

// The kernel's plot of a statement drawn at 400 x 300 (the first draw stores
// the views), with its first coordinate system; cs is null when it failed.
struct KernelPicture {
    explicit KernelPicture(std::string const& statement)
    {
        registerPointPanes();
        std::string const xml = kernelPlot(statement, out);
        if (xml.find("<Canvas") == std::string::npos)
            return;
        stage.reset(new Stage<PlotView>(xml));
        stage->viewImp.port = Tark::Extension(0, 0, 300, 400);
        Pixmap first(400, 300);
        stage->view.on_draw(first.canvas, false);
        Pixmap px(400, 300);
        stage->view.on_draw(px.canvas, false);
        img = px.image();
        if (auto* scene = dynamic_cast<Plot2dScene*>(stage->view.paneTree()->childs.at(0)))
            cs = dynamic_cast<Plot2dCoordSystem*>(scene->getFirstCS());
    }

    // Whether a pixel within 2 of p has the colour (r, g, b).
    bool near(Point p, int r, int g, int b, int tol) const
    {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (img.valid(int(p.x) + dx, int(p.y) + dy) &&
                    R2dTest::near(img.pixel(int(p.x) + dx, int(p.y) + dy), r, g, b, tol))
                    return true;
        return false;
    }

    std::string out;
    std::unique_ptr<Stage<PlotView>> stage;
    QImage img;
    Plot2dCoordSystem* cs = nullptr;
};

// The picture of each case's statement, kept as name_0, name_1 ..., given
// to check with the case.
template <class Case, std::size_t N, class Check>
void eachPicture(Case const (&cases)[N], std::string const& name, Check check)
{
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.statement);
        KernelPicture const k(c.statement);
        ASSERT_NE(k.cs, nullptr) << k.out;
        keep(k.img, (name + "_" + std::to_string(n++)).c_str());
        check(c, k);
    }
}

} // namespace

TEST(KernelPlot, TheViewingBoxHoldsEveryPointAndTheEndsOfTheLinesInAnyOrder)
{
    struct Case {
        char const* statement;
        std::vector<PlotDom::P2> ends; // of the lines
        std::size_t points;
    } const cases[] = {
        {"plot(plot::Point2d([3, 8]), plot::Function2d(x, x = 0..10)):", {{0, 0}, {10, 10}}, 1},
        {"plot(plot::Function2d(x, x = 0..10), plot::Point2d([3, 8])):", {{0, 0}, {10, 10}}, 1},
        {"plot(plot::Point2d([2, 3]), plot::Point2d([4, -1]), plot::Point2d([30, 2])):", {}, 3},
        {"plot(plot::Point2d([-3, 7])):", {}, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.statement);
        KernelPicture const k(c.statement);
        ASSERT_NE(k.cs, nullptr) << k.out;
        Plot2dCoordSystem* cs = k.cs;
        QImage const& img = k.img;
        double x0, x1, y0, y1;
        cs->getXRange(&x0, &x1);
        cs->getYRange(&y0, &y1);
        auto inBox = [&](PlotDom::P2 p) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; };
        for (PlotDom::P2 e : c.ends)
            EXPECT_TRUE(inBox(e)) << e.x << ", " << e.y << " outside " << x0 << ".." << x1 << " x " << y0 << ".." << y1;
        std::vector<Plot2dPoint*> pts;
        collectPoints(cs, pts);
        ASSERT_EQ(pts.size(), c.points);
        for (Plot2dPoint* p : pts) {
            auto* e = dynamic_cast<PlotDom::Pt2d*>(p->node());
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(inBox(e->position))
                << e->position.x << ", " << e->position.y << " outside " << x0 << ".." << x1 << " x " << y0 << ".." << y1;
            // and its mark is drawn there
            Point const m = cs->m2p(e->position.x, e->position.y, false);
            EXPECT_TRUE(near(img.pixel(int(m.x), int(m.y)), 0x19, 0x19, 0x70, 40)) << e->position.x;
        }
        // the box is no wider than the objects need, bar room for the marks
        if (c.points == 3) {
            EXPECT_LT(x1 - x0, 40);
            EXPECT_LT(cs->m2p(2, 3, false).x - cs->GetFrameRect().left, 20);
        }
    }
}

TEST(KernelPlotPicture, APoleKeepsTheFiniteCurveInViewAndDrawsItsAsymptote)
{
    KernelPicture const k("plot(tan(x), x = -PI..PI):");
    ASSERT_NE(k.cs, nullptr) << k.out;
    keep(k.img, "kernel_pole");
    Plot2dCoordSystem* cs = k.cs;
    QImage const& img = k.img;
    double y0, y1;
    cs->getYRange(&y0, &y1);
    EXPECT_LT(y1 - y0, 100);
    EXPECT_GT(y1, 10);
    EXPECT_LT(y0, -10);
    // the bulk of the curve is visible, not flattened onto the axis
    for (double x : {-2.5, -1.0, 0.0, 0.5, 1.2, 2.0})
        EXPECT_TRUE(k.near(cs->m2p(x, std::tan(x), false), 255, 0, 0, 80)) << x;
    EXPECT_GT(cs->m2p(0, 0, false).y - cs->m2p(1.2, std::tan(1.2), false).y, 10);
    // a dashed grey line stands at each pole
    for (double pole : {-M_PI / 2, M_PI / 2}) {
        Point const p = cs->m2p(pole, 0, false);
        Rect const f = cs->GetFrameRect();
        int grey = 0;
        for (int y = int(f.top); y < int(f.bottom); ++y)
            for (int dx = -1; dx <= 1; ++dx)
                grey += near(img.pixel(int(p.x) + dx, y), 0x77, 0x88, 0x99, 40) ? 1 : 0;
        EXPECT_GT(grey, (f.bottom - f.top) / 4) << pole;
    }
}

TEST(KernelPlotPicture, FunctionsOfOnePlotHaveDistinctColours)
{
    KernelPicture const k("plot(sin(x), cos(x), x/3, x = 0..2*PI, LineWidth = 0.8):");
    ASSERT_NE(k.cs, nullptr) << k.out;
    keep(k.img, "kernel_three_functions");
    struct Curve {
        double (*f)(double);
        int r, g, b;
    } const curves[] = {
        {[](double x) { return std::sin(x); }, 0xff, 0, 0},
        {[](double x) { return std::cos(x); }, 0, 0x59, 0xd9},
        {[](double x) { return x / 3; }, 0, 0x99, 0x33},
    };
    for (Curve const& c : curves) {
        int hits = 0;
        for (double x : {0.8, 2.0, 4.4, 5.5})
            hits += k.near(k.cs->m2p(x, c.f(x), false), c.r, c.g, c.b, 60) ? 1 : 0;
        EXPECT_GE(hits, 3) << c.r << ' ' << c.g << ' ' << c.b;
    }
}

// A boxed plot is framed on all four sides, whatever the ticks; point
// marks at the ends of an automatic box stand inside the frame, clear of
// its lines, while a graph still reaches the frame.
TEST(KernelPlotPicture, TheBoxIsFramedOnEverySideAndHoldsTheMarks)
{
    struct Case {
        char const* statement;
        std::vector<PlotDom::P2> marks;
    } const cases[] = {
        {"plot(x^3 - x, x = -1.5..1.5):", {}},
        {"plot(plot::Point2d([0, 0]), plot::Point2d([1, 2]), plot::Point2d([2, 1])):", {{0, 0}, {1, 2}, {2, 1}}},
        {"plot(plot::Point2d([-1, 5]), plot::Function2d(x^2, x = -2..2)):", {{-1, 5}}},
    };
    eachPicture(cases, "kernel_framed", [](Case const& c, KernelPicture const& k) {
        Rect const f = k.cs->GetFrameRect();
        auto dark = [&](int x, int y) {
            for (int d = -1; d <= 1; ++d)
                if (k.img.valid(x + d, y) && qGray(k.img.pixel(x + d, y)) < 100)
                    return true;
            return false;
        };
        int left = 0, right = 0;
        for (int y = int(f.top) + 1; y < int(f.bottom); ++y) {
            left += dark(int(f.left), y);
            right += dark(int(f.right), y);
        }
        EXPECT_GT(right, (f.bottom - f.top) * 9 / 10) << "right side";
        EXPECT_GT(left, (f.bottom - f.top) * 9 / 10) << "left side";
        // A mark of 1.5 mm: 3 pixels to each side at 100 dpi, and clear of
        // the frame.
        for (PlotDom::P2 m : c.marks) {
            Point const p = k.cs->m2p(m.x, m.y, false);
            EXPECT_GT(p.x - 3, f.left + 1) << m.x << ", " << m.y;
            EXPECT_LT(p.x + 3, f.right - 1) << m.x << ", " << m.y;
            EXPECT_GT(p.y - 3, f.top + 1) << m.x << ", " << m.y;
            EXPECT_LT(p.y + 3, f.bottom - 1) << m.x << ", " << m.y;
        }
    });
    // A graph alone spans its range exactly.
    KernelPicture const graph("plot(x^3 - x, x = -1.5..1.5):");
    ASSERT_NE(graph.cs, nullptr);
    double x0, x1;
    graph.cs->getXRange(&x0, &x1);
    EXPECT_NEAR(x0, -1.5, 1e-3);
    EXPECT_NEAR(x1, 1.5, 1e-3);
}

// An open polygon from the kernel is a line; the standard style's hatched
// red fill is for closed ones.
TEST(KernelPlotPicture, AnOpenPolygonIsNotFilled)
{
    for (bool closed : {false, true}) {
        KernelPicture const k(std::string("plot(plot::Polygon2d([[0, 0], [4, 0], [4, 3]], Closed = ") +
                              (closed ? "TRUE" : "FALSE") + ", LineColor = [0, 0, 1])):");
        ASSERT_NE(k.cs, nullptr) << k.out;
        keep(k.img, closed ? "kernel_polygon_closed" : "kernel_polygon_open");
        // Red pixels well inside the triangle: the hatching.
        Point const a = k.cs->m2p(2.5, 0.4, false), b = k.cs->m2p(3.8, 2.0, false);
        int red = 0;
        for (int y = int(b.y); y <= int(a.y); ++y)
            for (int x = int(a.x); x <= int(b.x); ++x)
                red += R2dTest::near(k.img.pixel(x, y), 255, 0, 0, 60) ? 1 : 0;
        if (closed)
            EXPECT_GT(red, 20);
        else
            EXPECT_EQ(red, 0);
    }
}

// The branches of a graph at its poles run to the frame: the line is kept
// within bounds on which the axes end, not a little short of a tick the
// axes grow to; a dashed grey asymptote stands at the pole.
TEST(KernelPlotPicture, BranchesAtPolesRunToTheFrame)
{
    struct Case {
        char const* statement;
        double pole; // a branch on its left goes up or down to the frame
        bool up;
    } const cases[] = {
        {"plot(tan(x), x = -PI..PI):", M_PI / 2, true},
        {"plot(1/sin(x), x = -PI..PI):", 0, false},
        {"plot(1/x, x = -1..1):", 0, false},
        // a pole of even order between two mesh points
        {"plot(1/x^2, x = -0.3..1):", 0, true},
    };
    eachPicture(cases, "kernel_pole_branches", [](Case const& c, KernelPicture const& k) {
        double y0, y1, a0, a1;
        k.cs->getYRange(&y0, &y1);
        k.cs->getAxis2()->getRange(&a0, &a1);
        EXPECT_NEAR(a0, y0, (y1 - y0) * 1e-3);
        EXPECT_NEAR(a1, y1, (y1 - y0) * 1e-3);
        // red at the frame's edge just left of the pole
        Rect const f = k.cs->GetFrameRect();
        int const edge = int(c.up ? f.top : f.bottom);
        int const x = int(k.cs->m2p(c.pole, 0, false).x);
        int red = 0;
        for (int y = edge - 2; y <= edge + 2; ++y)
            for (int dx = -12; dx <= 0; ++dx)
                red += k.img.valid(x + dx, y) && near(k.img.pixel(x + dx, y), 255, 0, 0, 80) ? 1 : 0;
        EXPECT_GT(red, 0);
        int grey = 0;
        for (int y = int(f.top); y < int(f.bottom); ++y)
            for (int dx = -1; dx <= 1; ++dx)
                grey += near(k.img.pixel(x + dx, y), 0x77, 0x88, 0x99, 40) ? 1 : 0;
        EXPECT_GT(grey, (f.bottom - f.top) / 4);
    });
}

// ln(x) on -1..1 has real values right of 0 alone: the line runs from the
// singularity at 0, and the axis starts there, with or without AdaptiveMesh.
TEST(KernelPlotPicture, AGraphRunsToTheEdgeOfItsRealValues)
{
    struct Case {
        char const* statement;
    } const cases[] = {
        {"plot(ln(x), x = -1..1):"},
        {"plot(ln(x), x = -1..1, AdaptiveMesh = 2):"},
    };
    eachPicture(cases, "kernel_ln", [](Case const&, KernelPicture const& k) {
        EXPECT_EQ(k.out.find("Warning"), std::string::npos) << k.out;
        double a0, a1;
        k.cs->getAxis1()->getRange(&a0, &a1);
        EXPECT_NEAR(a0, 0, 1e-9);
        EXPECT_NEAR(a1, 1, 1e-3);
        // the line leaves the left side of the frame well below -4
        Rect const f = k.cs->GetFrameRect();
        int red = 0;
        for (int y = int(k.cs->m2p(0, -5, false).y); y < int(f.bottom); ++y)
            for (int x = int(f.left) - 1; x <= int(f.left) + 3; ++x)
                red += near(k.img.pixel(x, y), 255, 0, 0, 80) ? 1 : 0;
        EXPECT_GT(red, 5);
    });
}

// exp(x) grows beyond the doubles before the end of 0..712 but has a value
// there: no asymptote is drawn, and the line climbs to the top of the
// frame at the right, where its values end.
TEST(KernelPlotPicture, FastGrowthToAFiniteEndIsNoPole)
{
    struct Case {
        char const* statement;
    } const cases[] = {
        {"plot(exp(x), x = 0..712):"},
        {"plot(exp(x), x = 0..712, AdaptiveMesh = 2):"},
    };
    eachPicture(cases, "kernel_exp_end", [](Case const&, KernelPicture const& k) {
        EXPECT_EQ(k.out.find("Warning"), std::string::npos) << k.out;
        Rect const f = k.cs->GetFrameRect();
        // no column of the frame is a dashed grey line
        int most = 0;
        for (int x = int(f.left) + 2; x < int(f.right) - 1; ++x) {
            int grey = 0;
            for (int y = int(f.top) + 1; y < int(f.bottom); ++y)
                grey += near(k.img.pixel(x, y), 0x77, 0x88, 0x99, 40) ? 1 : 0;
            most = std::max(most, grey);
        }
        EXPECT_LT(most, (f.bottom - f.top) / 8);
        int topRight = 0;
        for (int y = int(f.top) - 1; y <= int(f.top) + 4; ++y)
            for (int x = int(f.right) - 6; x <= int(f.right) + 1; ++x)
                topRight += k.img.valid(x, y) && near(k.img.pixel(x, y), 255, 0, 0, 80) ? 1 : 0;
        EXPECT_GT(topRight, 0);
        // flat along the bottom on most of the range
        int bottom = 0;
        for (int x = int(f.left) + 2; x < int(k.cs->m2p(650, 0, false).x); ++x)
            for (int y = int(f.bottom) - 3; y <= int(f.bottom) + 1; ++y)
                bottom += near(k.img.pixel(x, y), 255, 0, 0, 80) ? 1 : 0;
        EXPECT_GT(bottom, (f.right - f.left) / 2);
        double a0, a1;
        k.cs->getAxis1()->getRange(&a0, &a1);
        EXPECT_GT(a1, 708);
    });
}

// A title given once to plot is drawn once, however many graphs it makes.
TEST(KernelPlotPicture, ATitleGivenOnceIsDrawnOnce)
{
    KernelPicture const one("plot(sin(x), x = -PI..PI, Title = \"One\"):");
    KernelPicture const two("plot(sin(x), cos(x), x = -PI..PI, Title = \"Two\"):");
    ASSERT_NE(one.cs, nullptr) << one.out;
    ASSERT_NE(two.cs, nullptr) << two.out;
    keep(two.img, "kernel_title_two_graphs");
    // one row of title above the frame in both
    EXPECT_EQ(two.cs->GetFrameRect().top, one.cs->GetFrameRect().top);
    int dark = 0;
    for (int y = 0; y < int(two.cs->GetFrameRect().top) - 4; ++y)
        for (int x = 0; x < two.img.width(); ++x)
            dark += qGray(two.img.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 20);
}

namespace {

// The tick labels a drawing puts beside the frame of a coordinate system,
// each with the box it covers; those below the frame are the x axis's.
struct LabelCanvas : Tark::Qt_Pixmap_Canvas {
    using Tark::Qt_Pixmap_Canvas::Qt_Pixmap_Canvas;
    void text(char const* t, long n, Point p) override
    {
        Tark::Box const b = text_box(t, n);
        drawn.push_back({std::string(t, std::size_t(n)), Rect(long(p.y) - b.ascent, p.x, long(p.y) + b.descent,
                                                              long(p.x) + b.width)});
        Tark::Qt_Pixmap_Canvas::text(t, n, p);
    }
    struct Label {
        std::string text;
        Rect box;
    };
    std::vector<Label> drawn;
};

// The labels of each axis of a plot with a view (a View2d, or "" for
// none), drawn at its own size at dpi, or at w x h pixels when given.
struct ZoomedLabels {
    ZoomedLabels(std::string const& xml, std::string const& view, unsigned dpi, int w = 0, int h = 0)
    {
        std::string zoomed = xml;
        zoomed.insert(zoomed.find("</Scene2d>"), view);
        Stage<PlotView> s(zoomed);
        if (w == 0) {
            auto* canvas = dynamic_cast<PlotDom::Canvas*>(s.scene.document->documentElement());
            w = int(canvas->getWidth() / 25.4 * dpi);
            h = int(canvas->getHeight() / 25.4 * dpi);
        }
        s.viewImp.port = Tark::Extension(0, 0, h, w);
        QPixmap pm(w, h);
        pm.fill(Qt::white);
        LabelCanvas c(Tark::Extension(0, 0, h, w), &pm, dpi);
        s.view.on_draw(&c, false);
        auto* scene = dynamic_cast<Plot2dScene*>(s.view.paneTree()->childs.at(0));
        auto* cs = scene ? dynamic_cast<Plot2dCoordSystem*>(scene->getFirstCS()) : nullptr;
        if (!cs)
            return;
        Rect const f = cs->GetFrameRect();
        for (LabelCanvas::Label const& l : c.drawn)
            (l.box.top > f.bottom ? x : l.box.right < f.left ? y : other).push_back(l);
        image = pm.toImage();
    }
    // The first two labels of the list less than 2 pixels apart, as text.
    static std::string crowded(std::vector<LabelCanvas::Label> const& labels)
    {
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                Rect const& a = labels[i].box;
                if (Rect(a.top - 2, a.left - 2, a.bottom + 2, a.right + 2).intersects(labels[j].box))
                    return labels[i].text + " and " + labels[j].text;
            }
        return "";
    }
    static std::string texts(std::vector<LabelCanvas::Label> const& labels)
    {
        std::string s;
        for (LabelCanvas::Label const& l : labels)
            s += (s.empty() ? "" : " ") + l.text;
        return s;
    }
    std::vector<LabelCanvas::Label> x, y, other;
    QImage image;
};

std::string view2d(double x0, double x1, double y0, double y1)
{
    char b[160];
    std::snprintf(b, sizeof b, "<View2d ViewXMin=\"%.17g\" ViewXMax=\"%.17g\" ViewYMin=\"%.17g\" ViewYMax=\"%.17g\"/>",
                  x0, x1, y0, y1);
    return b;
}

} // namespace

// Zoomed to a narrow range the labels of an axis stay apart: every tick
// stays, and only every k-th label is drawn (the multiples of k steps, so
// that 0 keeps its label).
TEST(KernelPlotPicture, TickLabelsOfAZoomedPlotStayApart)
{
    std::string out;
    std::string const xml = kernelPlot("plot(sin(1/x), x = 0.01..1):", out);
    ASSERT_NE(xml.find("<Poly2d"), std::string::npos) << out;
    ZoomedLabels const z(xml, view2d(0.01, 0.15, -0.9, 0.9), 103);
    keep(z.image, "kernel_zoomed_labels");
    EXPECT_EQ(ZoomedLabels::crowded(z.x), "") << ZoomedLabels::texts(z.x);
    EXPECT_EQ(ZoomedLabels::crowded(z.y), "") << ZoomedLabels::texts(z.y);
    EXPECT_EQ(ZoomedLabels::texts(z.x), "0.02 0.04 0.06 0.08 0.10 0.12 0.14");
    EXPECT_GE(z.y.size(), 3u) << ZoomedLabels::texts(z.y);

    // Any zoom, at any resolution: the labels of an axis stay apart, and
    // an axis keeps at least one.
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 40; ++i) {
        double const x0 = 0.01 + unit(rng), w = std::pow(10.0, -4 * unit(rng)) * (1 + unit(rng));
        double const y0 = -1 + unit(rng), h = std::pow(10.0, -5 * unit(rng)) * (1 + unit(rng));
        unsigned const dpi = 72 + unsigned(unit(rng) * 100);
        std::string const v = view2d(x0, x0 + w, y0, y0 + h);
        ZoomedLabels const r(xml, v, dpi);
        EXPECT_EQ(ZoomedLabels::crowded(r.x), "") << v << " at " << dpi << ": " << ZoomedLabels::texts(r.x);
        EXPECT_EQ(ZoomedLabels::crowded(r.y), "") << v << " at " << dpi << ": " << ZoomedLabels::texts(r.y);
        EXPECT_FALSE(r.x.empty()) << v << " at " << dpi;
        EXPECT_FALSE(r.y.empty()) << v << " at " << dpi;
    }
}

// A graph reaching beyond what the coordinate system shows, by its own box
// or by a zoom, is cut at the frame: nothing of it lies over the labels
// around, also where the frame reaches the scene's edge.
TEST(KernelPlotPicture, AGraphBeyondTheShownRangeIsCutAtTheFrame)
{
    std::string const graph = "plot::Function2d(sin(1/x), x = 0.01..1, LineColor = [1, 0, 0], LineWidth = 0.5)";
    std::string out;
    std::string const plain = kernelPlot("plot(" + graph + "):", out);
    ASSERT_NE(plain.find("<Poly2d"), std::string::npos) << out;
    struct Case {
        std::string name, xml;
    } const cases[] = {
        {"box", kernelPlot("plot(plot::CoordinateSystem2d(" + graph +
                               ", ViewingBoxXMin = 0.01, ViewingBoxXMax = 0.15, ViewingBoxYMin = -0.9, "
                               "ViewingBoxYMax = 0.9)):",
                           out)},
        {"zoom", plain.substr(0, plain.find("</Scene2d>")) + view2d(0.01, 0.15, -0.9, 0.9) +
                     plain.substr(plain.find("</Scene2d>"))},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.xml.find("<Poly2d"), std::string::npos);
        registerPointPanes();
        Stage<PlotView> s(c.xml);
        for (int dpi : {96, 150}) {
            auto* canvas = dynamic_cast<PlotDom::Canvas*>(s.scene.document->documentElement());
            int const w = int(canvas->getWidth() / 25.4 * dpi), h = int(canvas->getHeight() / 25.4 * dpi);
            s.viewImp.port = Tark::Extension(0, 0, h, w);
            QPixmap pm(w, h);
            pm.fill(Qt::white);
            {
                Tark::Qt_Pixmap_Canvas px(Tark::Extension(0, 0, h, w), &pm, unsigned(dpi));
                s.view.on_draw(&px, false);
            }
            QImage const img = pm.toImage();
            keep(img, ("kernel_cut_" + c.name + "_" + std::to_string(dpi)).c_str());
            auto* scene = dynamic_cast<Plot2dScene*>(s.view.paneTree()->childs.at(0));
            auto* cs = scene ? dynamic_cast<Plot2dCoordSystem*>(scene->getFirstCS()) : nullptr;
            ASSERT_NE(cs, nullptr);
            // A line may reach its width past the frame, so that one along
            // the frame is drawn whole.
            Rect const f = cs->GetFrameRect();
            int const m = int(std::ceil(0.5 / 25.4 * dpi)) + 1;
            int outside = 0, inside = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (near(img.pixel(x, y), 255, 0, 0, 100))
                        ++(x < f.left - m || x > f.right + m || y < f.top - m || y > f.bottom + m ? outside
                                                                                                  : inside);
            EXPECT_EQ(outside, 0) << dpi;
            EXPECT_GT(inside, 100) << dpi;
        }
    }
}
