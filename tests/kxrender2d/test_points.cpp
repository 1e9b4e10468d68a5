// Polyline, point-list and point panes drawn in real pane trees.
#include "render2d_test.h"
#include "render2d/render2d_coordsys.h"
#include "render2d/render2d_arrays.h"
#include "render2d/render2d_lines.h"
#include "render2d/render2d_points.h"
#include "render2d/render2d_scene.h"
#include "plot/plot_colorarray2d.h"

#include <cmath>
#include <random>
#include <sstream>

using namespace Graph2d;
using namespace R2dTest;
using Tark::Point;
using Tark::Rect;

namespace {

// A coordinate of the wild-data tests: a third of them NaN, infinite or huge,
// the rest whole numbers from lo to lo + count - 1.
double wildValue(std::mt19937& rng, int count, double lo)
{
    // The three non-finite values test the checks for numbers that are not numbers at all. The
    // other four are finite but too big for a pixel: 1e12 overflows a 32-bit integer and 1e300 a
    // 64-bit one, so a coordinate must be clipped before it is converted.
    static double const specials[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, 1e12, -1e12};
    // The condition is evaluated before the chosen branch, so a value costs exactly two draws and
    // a fixed seed repeats the same data. With count 21 and lo -5 the whole numbers run from -5 to
    // 15; with count 5 and lo -2, from -2 to 2.
    return rng() % 3 == 0 ? specials[rng() % 7] : double(rng() % count) + lo;
}

// n points of wild coordinates, listed in shown.
std::vector<std::pair<double, double>> wildPoints(std::mt19937& rng, int n, int count, double lo,
                                                  std::ostringstream& shown)
{
    std::vector<std::pair<double, double>> ps;
    for (int i = 0; i < n; ++i) {
        // x and y are drawn in separate statements because the order in which function arguments
        // are evaluated is not fixed; drawn inside push_back's braces or a call, the sequence
        // would be harder to rely on.
        double const x = wildValue(rng, count, lo);
        double const y = wildValue(rng, count, lo);
        ps.push_back({x, y});
        // The listing is for the failure message and has the stream's default six digits; the XML
        // gets its numbers from points() instead.
        shown << '(' << x << ", " << y << ") ";
    }
    return ps;
}

std::string points(std::vector<std::pair<double, double>> const& ps)
{
    std::ostringstream s;
    // Seventeen significant digits bring a double back unchanged from its text, so the panes work
    // on the same values that the tests pass to paper().
    s.precision(17);
    for (auto const& p : ps)
        s << "<P2>" << p.first << ' ' << p.second << "</P2>";
    return s.str();
}

// One object with the given primitives in a system over [x0, x1] x [y0, y1],
// drawn at 400 x 400.
struct Plot : Stage<PlotView> {
    // The comma expression runs registerPointPanes() before the base class receives the XML, so
    // the pane types are registered by the time the tree is set up. Moved into the constructor's
    // body, the call would come after Stage is built.
    Plot(std::string const& prims, double x0 = 0, double x1 = 10, double y0 = 0, double y1 = 10)
        : Stage<PlotView>((registerPointPanes(), canvasXml(kBare + "Width=\"100\" Height=\"100\"", 0,
                                    "<Scene2d><CoordinateSystem2d>" + viewingBoxXml(x0, x1, y0, y1) +
                                        "<Obj2d Type=\"Point2d\"><Img2d>" + prims + "</Img2d></Obj2d>" +
                                        "</CoordinateSystem2d></Scene2d>")))
    {
        // The port has to be set before the first drawing. That drawing happens here so that a
        // test may go straight to prim() or paper() without drawing first, as
        // TheFramePaneBuildsThem does.
        viewImp.port = Tark::Extension(0, 0, 400, 400);
        image();
    }
    QImage image()
    {
        // The pixmap is 400 x 400 whatever the port is, so pictures taken at different port sizes
        // can still be compared pixel by pixel. A new pixmap per call means nothing is left over
        // from an earlier drawing.
        Pixmap px(400, 400);
        view.on_draw(px.canvas, false);
        return px.image();
    }
    Plot2dCoordSystem* cs()
    {
        // The tree's first child is taken to be the scene without a check. The coordinate system
        // is checked by dynamic_cast, but the callers use the result directly, so the XML must
        // hold a Plot2dCoordSystem.
        auto* s = static_cast<Plot2dScene*>(view.paneTree()->childs.at(0));
        return dynamic_cast<Plot2dCoordSystem*>(s->getFirstCS());
    }
    // The three steps down follow the XML built in the constructor: the Obj2d, its Img2d, then the
    // primitive. The index i counts the primitives in the order they stand in prims.
    Plot2dMultiPane* prim(std::size_t i = 0) { return cs()->childs.at(0)->childs.at(0)->childs.at(i); }
    // The result is in pixels of the picture that image() returns, so tests use it directly as an
    // index into that picture.
    Point paper(double x, double y) { return cs()->m2p(x, y, false); }
};

// Some pixel within 1 of p reads the colour: thin lines land on either side.
bool nearAround(QImage const& img, Point p, int r, int g, int b)
{
    // The nine pixels of the 3 x 3 block are tried until one matches. The block is not clipped to
    // the image, so p should lie at least one pixel inside it. A match says the colour is close
    // by, not that p itself has it.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (near(img.pixel(p.x + dx, p.y + dy), r, g, b, 60))
                return true;
    return false;
}

// Red pixels more than 12 pixels outside the coordinate system's frame, on a
// 3-pixel grid: wild data must never paint there.
int redOutsideFrame(Plot& p)
{
    // The picture is taken first and the frame read after it, so both belong to the same drawing.
    QImage const img = p.image();
    Rect const f = p.cs()->GetFrameRect();
    int painted = 0;
    // The grid samples 134 x 134 pixels of a 400 x 400 picture. A stray mark less than three
    // pixels wide can fall between the samples, but a line or fill running out of the frame
    // crosses many. Only red counts, so callers have to draw their data in red.
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            if ((x < f.left - 12 || x > f.right + 12 || y < f.top - 12 || y > f.bottom + 12) &&
                near(img.pixel(x, y), 255, 0, 0, 60))
                ++painted;
    return painted;
}

} // namespace

TEST(PointPanes, TheFramePaneBuildsThem)
{
    // One point is enough to get a pane built; the three casts below also pin the order, since
    // prim(i) follows the order of the elements here.
    Plot p("<Poly2d><P2>1 1</P2></Poly2d><Pts2d><P2>1 1</P2></Pts2d><Pt2d Position=\"1 1\"/>");
    EXPECT_NE(dynamic_cast<Plot2dPolyline*>(p.prim(0)), nullptr);
    EXPECT_NE(dynamic_cast<Plot2dPts*>(p.prim(1)), nullptr);
    EXPECT_NE(dynamic_cast<Plot2dPoint*>(p.prim(2)), nullptr);
}

TEST(PointPanes, AFilledTriangleReadsItsColourInsideOnly)
{
    Plot p("<Poly2d Filled=\"1\" FillColor=\"#ff0000\">" + points({{2, 2}, {8, 2}, {5, 8}}) + "</Poly2d>");
    QImage const img = p.image();
    keep(img, "poly_triangle");
    // At y = 4 the triangle spans x from 3 to 7, so (5, 4) is well inside. At y = 8 it has shrunk
    // to its apex at x = 5, which leaves (8, 8) outside though it is within the triangle's
    // bounding box.
    Point const c = p.paper(5, 4), out = p.paper(8, 8);
    EXPECT_TRUE(near(img.pixel(c.x, c.y), 255, 0, 0)) << QColor(img.pixel(c.x, c.y)).name().toStdString();
    EXPECT_TRUE(near(img.pixel(out.x, out.y), 255, 255, 255));

    // Two points, closed and filled: one segment, no fill.
    Plot two("<Poly2d Filled=\"1\" Closed=\"1\" LinesVisible=\"1\" FillColor=\"#ff0000\" LineColor=\"#0000ff\">" +
             points({{2, 2}, {8, 8}}) + "</Poly2d>");
    QImage const i2 = two.image();
    keep(i2, "poly_two");
    // (5, 5) is halfway along the segment and (6, 3) well to the side of it. The line is searched
    // for in a 3 x 3 block since it is thin, while the empty place is read at one exact pixel.
    Point const mid = two.paper(5, 5), off = two.paper(6, 3);
    EXPECT_TRUE(nearAround(i2, mid, 0, 0, 255));
    EXPECT_TRUE(near(i2.pixel(off.x, off.y), 255, 255, 255));
}

TEST(PointPanes, AFunctionGraphWithPointsDraws)
{
    std::vector<std::pair<double, double>> ps;
    for (int i = 0; i <= 40; ++i) {
        // 41 points from -3.2 to 3.2 lie 0.16 apart. The abscissa -0.8 checked below is the vertex
        // i = 15, so the sample lies on the polyline itself and not beside a chord of the sine.
        double const x = -3.2 + 6.4 * i / 40;
        ps.push_back({x, std::sin(x)});
    }
    Plot p("<Poly2d LinesVisible=\"1\" PointsVisible=\"1\" LineWidth=\"0.5\" LineColor=\"#0000ff\" "
           "PointStyle=\"FilledCircles\" PointSize=\"1.5\" LineColorType=\"Flat\">" +
               points(ps) + "</Poly2d><Pts2d PointColor=\"#ff0000\" PointStyle=\"FilledSquares\" PointSize=\"3\">" +
               points({{-1.5708, -1}, {1.5708, 1}}) + "</Pts2d><Pt2d Position=\"0 0\" PointColor=\"#00a000\" "
                                                     "PointStyle=\"FilledCircles\" PointSize=\"3\"/>",
           -3.2, 3.2, -1.5, 1.5);
    QImage const img = p.image();
    keep(img, "function_graph");
    Point const top = p.paper(1.5708, 1), zero = p.paper(0, 0), onCurve = p.paper(-0.8, std::sin(-0.8));
    // The curve also passes through the two places checked here, so these colours hold only if the
    // markers, which come later in the XML, are painted over it.
    EXPECT_TRUE(near(img.pixel(top.x, top.y), 255, 0, 0));
    EXPECT_TRUE(near(img.pixel(zero.x, zero.y), 0, 0xa0, 0));
    EXPECT_TRUE(nearAround(img, onCurve, 0, 0, 255));
}

TEST(PointPanes, OutOfRangePointsAndHits)
{
    // The point (5, 10.5) is above the viewing box, which ends at y = 10, while the polyline lies
    // wholly inside. One pane must therefore report itself out of range and the other must not.
    Plot p("<Pts2d PointColor=\"#ff0000\" PointSize=\"3\">" + points({{5, 10.5}, {5, 5}}) +
           "</Pts2d><Poly2d LinesVisible=\"1\">" + points({{1, 1}, {2, 2}}) + "</Poly2d>");
    auto* pts = dynamic_cast<Plot2dPts*>(p.prim(0));
    ASSERT_NE(pts, nullptr);
    Pixmap px(400, 400);
    Rect r(0, 0, 400, 400);
    // The system is drawn and the smallest enclosing computed before outOfRange() is asked; keep
    // this order, as the answer is wanted for a pane that has been through both.
    p.cs()->draw(nullptr, px.canvas, r, false);
    pts->calc_smallest_enclosing(px.canvas, r);
    EXPECT_TRUE(pts->outOfRange());
    auto* poly = dynamic_cast<Plot2dPolyline*>(p.prim(1));
    ASSERT_NE(poly, nullptr);
    EXPECT_FALSE(poly->outOfRange());
    Point const v = p.paper(2, 2);
    // The reach around a vertex is a square, not a circle: an offset of (49, -49) is about 69
    // pixels away and still hits, while 50 pixels along x alone misses. The upper right side of
    // (2, 2) is used because the other vertex, (1, 1), lies on the opposite side.
    EXPECT_TRUE(poly->contains(Point(v.x + 49, v.y - 49)));
    EXPECT_FALSE(poly->contains(Point(v.x + 50, v.y)));
    EXPECT_TRUE(pts->contains(p.paper(5, 5)));

    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    // The range starts as zeros and comes back as the data's own limits, so the pane overwrites it
    // and does not merge with it: a merged xmin would have stayed 0. The point outside the viewing
    // box counts too, hence ymax 10.5 and not 10.
    pts->get_range(xmin, xmax, ymin, ymax);
    EXPECT_EQ(xmin, 5);
    EXPECT_EQ(ymax, 10.5);
    EXPECT_EQ(ymin, 5);
}

TEST(PointPanes, AFarSegmentEndIsPulledIn)
{
    // Null arguments suffice here because movePoint is pure arithmetic on its parameters for this
    // check.
    Plot2dPolyline dummy(nullptr, nullptr);
    PlotDom::P2 p{9, 1};
    // The first point is placed at the given fraction of the way from the second: 1 + 0.75 * (9 -
    // 1) = 7. The next call starts from the moved point, and a factor above 1 pushes it outwards:
    // 1 + 2 * (7 - 1) = 13.
    dummy.movePoint(p, PlotDom::P2{1, 1}, 0.75);
    EXPECT_EQ(p.x, 7);
    dummy.movePoint(p, PlotDom::P2{1, 1}, 2);
    EXPECT_EQ(p.x, 13);

    // A segment to a point far outside ends inside the picture.
    Plot far("<Poly2d LinesVisible=\"1\" LineColor=\"#0000ff\" LineWidth=\"1\">" + points({{5, 5}, {1e300, 5}}) +
             "</Poly2d>");
    QImage const img = far.image();
    // (7, 5) is between the near end and the frame's right side, so it shows blue only if the
    // segment is shortened and drawn, not dropped because of its far end.
    Point const a = far.paper(7, 5);
    EXPECT_TRUE(nearAround(img, a, 0, 0, 255));
}

TEST(PointPanes, WildDataNeverPaintsOutsideTheFrame)
{
    // The seed is fixed so that a failing round can be repeated; the message lists its points.
    std::mt19937 rng(87);
    for (int round = 0; round < 30; ++round) {
        std::ostringstream shown;
        // One to eight points, so that the single-point polyline, which is drawn as a circle,
        // takes part as well.
        int const n = 1 + int(rng() % 8);
        std::vector<std::pair<double, double>> const ps = wildPoints(rng, n, 21, -5, shown);
        std::string const xml = points(ps);
        // The viewing box is 2 to 8 while the ordinary coordinates run from -5 to 15, so many of
        // them lie outside even without the special values. Line, fill and point list are red
        // because redOutsideFrame() counts that colour.
        Plot p("<Poly2d LinesVisible=\"1\" PointsVisible=\"1\" Filled=\"1\" Closed=\"1\" LineColor=\"#ff0000\" "
               "FillColor=\"#ff0000\">" +
                   xml + "</Poly2d><Pts2d PointColor=\"#ff0000\">" + xml + "</Pts2d>",
               2, 8, 2, 8);
        EXPECT_EQ(redOutsideFrame(p), 0) << shown.str();
    }
}

TEST(PointPanes, ADichromaticLineRunsAlongItsDirection)
{
    // Direction (1, 0): the right edge takes LineColor, the left LineColor2.
    Plot p("<Poly2d LinesVisible=\"1\" LineWidth=\"1\" LineColorType=\"Dichromatic\" LineColor=\"#ff0000\" "
           "LineColor2=\"#0000ff\" LineColorDirectionX=\"1\" LineColorDirectionY=\"0\">" +
           points({{0.2, 5}, {1, 5}, {5, 5}, {9, 5}, {9.8, 5}}) + "</Poly2d>");
    QImage const img = p.image();
    keep(img, "dichromatic");
    // The short first and last segments bring the samples close to the two ends of the box. A
    // linear mix at 9.5 of 10 would give about (242, 0, 13); the expected (230, 0, 25) is close to
    // it, and nearAround() is wide enough for the difference.
    EXPECT_TRUE(nearAround(img, p.paper(0.5, 5), 0, 0, 255));
    EXPECT_TRUE(nearAround(img, p.paper(9.5, 5), 230, 0, 25));
}

TEST(ArrayPanes, ColourArraysFillTheirCells)
{
    Plot p("<ColorArray2d XMesh=\"2\" YMesh=\"2\" XMin=\"0\" XMax=\"10\" YMin=\"0\" YMax=\"10\">"
           "#ff0000 #00ff00 #0000ff #ffff00</ColorArray2d>");
    ASSERT_NE(dynamic_cast<Plot2dColorArray*>(p.prim()), nullptr);
    QImage const img = p.image();
    keep(img, "color_array");
    // Index j * XMesh + i: x runs fastest.
    struct { double x, y; int r, g, b; } const cells[] = {
        {2.5, 2.5, 255, 0, 0}, {7.5, 2.5, 0, 255, 0}, {2.5, 7.5, 0, 0, 255}, {7.5, 7.5, 255, 255, 0}};
    // The samples are the cell centres. The third colour has index 2 = 1 * 2 + 0, so it belongs to
    // column 0 of row 1 and shows at (2.5, 7.5), above the first.
    for (auto const& c : cells) {
        Point const at = p.paper(c.x, c.y);
        EXPECT_TRUE(near(img.pixel(at.x, at.y), c.r, c.g, c.b)) << c.x << ' ' << c.y;
    }

    // 2 x 3 with six colours: cell (1, 2) takes the sixth.
    Plot six("<ColorArray2d XMesh=\"2\" YMesh=\"3\" XMin=\"0\" XMax=\"10\" YMin=\"0\" YMax=\"9\">"
             "#010101 #020202 #030303 #040404 #050505 #ff00ff</ColorArray2d>");
    QImage const i6 = six.image();
    // Cell (1, 2) has index 2 * 2 + 1 = 5. Its rows are 3 high, so its centre is at y = 7.5. The
    // other five colours are almost black, so a wrong index cannot pass for the magenta one.
    Point const c12 = six.paper(7.5, 7.5);
    EXPECT_TRUE(near(i6.pixel(c12.x, c12.y), 255, 0, 255));

    // A zero mesh draws nothing and leaves the range alone.
    auto* e = dynamic_cast<PlotDom::ColorArray2d*>(six.prim()->node());
    ASSERT_NE(e, nullptr);
    // The mesh is changed in the node behind an existing pane, so the guard has to work when the
    // pane is used and not just when it is built.
    e->xMesh = 0;
    // Four different start values make a change to one of them, or a swap, visible.
    double x0 = 1, x1 = 2, y0 = 3, y1 = 4;
    six.prim()->get_range(x0, x1, y0, y1);
    EXPECT_EQ(x0, 1);
    EXPECT_EQ(y1, 4);
    Pixmap px(400, 400);
    six.prim()->drawSelf(px.canvas);
    QImage const blank = px.image();
    EXPECT_TRUE(near(blank.pixel(c12.x, c12.y), 255, 255, 255));
}

// A large array is painted a cell of each device row and column it spans:
// the picture is the one of every cell painted in turn, whether its cells
// are finer or coarser than a pixel, framed or not, flipped, partly shown,
// given twice or at a slant of the axes' scales.
TEST(ArrayPanes, LargeArraysPaintWhatEveryCellWould)
{
    std::mt19937 rng(20261218);
    // What the cases cover: 900 columns on fewer than 400 pixels are finer than a pixel, 31 x 17
    // cells are coarser. XMin 10 with XMax 0 flips the columns. YMin -20 to YMax 30 shows 10 of 50
    // units, a fifth of the 500 rows. Two passes give 20000 colours for 10000 cells, so the cells
    // are given twice.
    struct Case {
        char const* kind;  // "c" colours, "d" densities
        int nx, ny;
        char const* attrs;
        double x0, x1, y0, y1;  // viewing box
        int passes;
    } const cases[] = {
        {"c", 900, 30, "XMin=\"0\" XMax=\"10\" YMin=\"0\" YMax=\"10\" LinesVisible=\"0\"", 0, 10, 0, 10, 1},
        {"c", 450, 30, "XMin=\"0\" XMax=\"10\" YMin=\"0\" YMax=\"10\" LinesVisible=\"1\"", 0, 10, 0, 10, 1},
        {"c", 31, 17, "XMin=\"0\" XMax=\"10\" YMin=\"0\" YMax=\"10\" LinesVisible=\"1\" LineWidth=\"0.7\"", 0, 10, 0, 10, 1},
        {"c", 20, 500, "XMin=\"10\" XMax=\"0\" YMin=\"-20\" YMax=\"30\" LinesVisible=\"1\"", 0, 10, 0, 10, 2},
        {"c", 90, 80, "XMin=\"-20\" XMax=\"30\" YMin=\"0\" YMax=\"10\" LinesVisible=\"0\"", 0, 10, 0, 10, 1},
        {"d", 500, 30, "XMin=\"0\" XMax=\"10\" YMin=\"0\" YMax=\"1\" FillColorType=\"Rainbow\"", 0, 10, 0, 1, 1},
        {"d", 30, 450, "XMin=\"0\" XMax=\"10\" YMin=\"0\" YMax=\"10\" LinesVisible=\"1\"", 0, 10, 0, 10, 1},
    };
    // mergeAbove is static and shared by the array panes, so its value is saved and put back after
    // the two pictures; otherwise later tests would run with this one's setting.
    std::size_t const kept = Plot2dColorArray::mergeAbove;
    for (Case const& c : cases) {
        bool const colours = *c.kind == 'c';
        std::string const tag = colours ? "ColorArray2d" : "DensityArray2d";
        std::string text = "<" + tag + " XMesh=\"" + std::to_string(c.nx) + "\" YMesh=\"" + std::to_string(c.ny) +
                           "\" " + c.attrs + ">";
        std::string cells;
        char word[16];
        // The mask keeps a colour to six hex digits, so the longest word, with its blank and the
        // final zero, takes 9 of the 16 bytes.
        for (int k = 0; k < c.nx * c.ny; ++k) {
            if (colours)
                std::snprintf(word, sizeof word, "#%06x ", unsigned(rng() & 0xFFFFFF));
            else
                std::snprintf(word, sizeof word, "%d ", int(rng() % 1000));
            cells += word;
        }
        // The same text is appended again, so the second pass repeats the colours of the first.
        for (int n = 0; n < c.passes; ++n)
            text += cells;
        Plot p(text + "</" + tag + ">", c.x0, c.x1, c.y0, c.y1);
        // No number of cells exceeds the largest std::size_t, so merging is off for the first
        // picture; 0 turns it on for the second. Both come from the same Plot, so the data and
        // layout are identical and the painting method alone differs.
        Plot2dColorArray::mergeAbove = std::size_t(-1);
        QImage const each = p.image();
        Plot2dColorArray::mergeAbove = 0;
        QImage const merged = p.image();
        Plot2dColorArray::mergeAbove = kept;
        int differ = 0;
        // The comparison is exact, without a tolerance: a cell edge shifted by one pixel already
        // fails. The pictures are kept only on a difference.
        for (int y = 0; y < each.height(); ++y)
            for (int x = 0; x < each.width(); ++x)
                differ += each.pixel(x, y) != merged.pixel(x, y);
        EXPECT_EQ(differ, 0) << c.kind << ' ' << c.nx << 'x' << c.ny << ' ' << c.attrs;
        if (differ) {
            keep(each, "array_each");
            keep(merged, "array_merged");
        }
    }
}

TEST(ArrayPanes, DensityArraysColourByValue)
{
    // Two cells side by side over the whole box, so that the left value shows at x = 2.5 and the
    // right one at x = 7.5.
    auto density = [](std::string const& attrs, std::string const& values) {
        return "<DensityArray2d XMesh=\"2\" YMesh=\"1\" XMin=\"0\" XMax=\"10\" YMin=\"0\" YMax=\"10\" "
               "FillColor=\"#ff0000\" FillColor2=\"#0000ff\" " +
               attrs + ">" + values + "</DensityArray2d>";
    };
    // The values 1 and 5 are the smallest and largest, so they fall on the two ends of the colour
    // scale, where the expected colours need no interpolation. Equal values have a span of zero,
    // which cannot be divided by; that case has its own colour.
    struct Case {
        std::string attrs, values;
        int left[3], right[3];
    } const cases[] = {
        {"", "3 3", {0, 0, 255}, {0, 0, 255}},                                 // equal values: FillColor2
        {"FillColorType=\"Monochrome\"", "1 5", {0, 0, 0}, {255, 0, 0}},     // black to FillColor
        {"FillColorType=\"Dichromatic\"", "1 5", {0, 0, 255}, {255, 0, 0}},  // FillColor2 to FillColor
        {"FillColorType=\"Flat\"", "1 5", {255, 0, 0}, {255, 0, 0}},
        {"FillColorType=\"Rainbow\"", "1 5", {0, 0, 255}, {255, 0, 0}},
    };
    for (Case const& c : cases) {
        Plot p(density(c.attrs, c.values));
        QImage const img = p.image();
        Point const l = p.paper(2.5, 5), r = p.paper(7.5, 5);
        EXPECT_TRUE(near(img.pixel(l.x, l.y), c.left[0], c.left[1], c.left[2])) << c.attrs;
        EXPECT_TRUE(near(img.pixel(r.x, r.y), c.right[0], c.right[1], c.right[2])) << c.attrs;
    }
    // The NaN is left out of both limits. The 5 is the third value of a mesh with two cells and
    // still sets the maximum, so the limits come from the whole list and not just from the cells
    // shown.
    Plot p(density("", "1 nan 5"));
    auto* d = dynamic_cast<Plot2dDensityArray*>(p.prim());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->valueMin(), 1);
    EXPECT_EQ(d->valueMax(), 5);
}

namespace {

std::string line2d(std::string const& from, std::string const& to, std::string const& attrs = "")
{
    // attrs goes in last and may be empty; the ends are given as texts so that the wild test can
    // pass words such as nan or inf.
    return "<Line2d From=\"" + from + "\" To=\"" + to + "\" LineColor=\"#ff0000\" LineWidth=\"1\" " + attrs + "/>";
}

} // namespace

TEST(LinePanes, SegmentsRaysAndInfiniteLines)
{
    // Both ends coincide, so there is no direction to draw in, and a small marker stands for the
    // line. Half a unit to the right it must already have ended.
    Plot dot(line2d("5 5", "5 5"));
    ASSERT_NE(dynamic_cast<Plot2dLine*>(dot.prim()), nullptr);
    QImage img = dot.image();
    // The marker takes the canvas brush, not the line colour.
    EXPECT_TRUE(nearAround(img, dot.paper(5, 5), 0, 0, 0));
    EXPECT_FALSE(nearAround(img, dot.paper(5.5, 5), 0, 0, 0));

    Plot seg(line2d("3 5", "7 5", "Extension=\"Finite\""));
    img = seg.image();
    keep(img, "line_finite");
    // The three kinds of extension use the same ends, 3 and 7. The finite line shows between them
    // and at neither 1 nor 9.
    EXPECT_TRUE(nearAround(img, seg.paper(5, 5), 255, 0, 0));
    EXPECT_FALSE(nearAround(img, seg.paper(1, 5), 255, 0, 0));
    EXPECT_FALSE(nearAround(img, seg.paper(9, 5), 255, 0, 0));

    Plot ray(line2d("3 5", "7 5", "Extension=\"SemiInfinite\""));
    img = ray.image();
    // A ray starts at From and runs on past To: nothing at 1, but red close to the right side at
    // 9.7.
    EXPECT_FALSE(nearAround(img, ray.paper(1, 5), 255, 0, 0));
    EXPECT_TRUE(nearAround(img, ray.paper(9.7, 5), 255, 0, 0));

    Plot full(line2d("3 5", "7 5", "Extension=\"Infinite\""));
    img = full.image();
    EXPECT_TRUE(nearAround(img, full.paper(0.3, 5), 255, 0, 0));
    EXPECT_TRUE(nearAround(img, full.paper(9.7, 5), 255, 0, 0));

    // Ends and midpoint far outside: nothing.
    Plot far(line2d("1e9 1e9", "2e9 1e9", "Extension=\"Finite\""));
    img = far.image();
    // The whole picture is searched, since a line clipped wrongly could turn up anywhere.
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            red += near(img.pixel(x, y), 255, 0, 0, 60);
    EXPECT_EQ(red, 0);
}

TEST(LinePanes, ADashedLineAlternates)
{
    Plot p(line2d("1 5", "9 5", "Extension=\"Finite\" LineStyle=\"Dashed\""));
    QImage const img = p.image();
    keep(img, "line_dashed");
    Point const a = p.paper(1.5, 5), b = p.paper(8.5, 5);
    int changes = 0;
    // Starting from the state at the first pixel keeps the loop's first step from counting as a
    // change.
    bool last = nearAround(img, a, 255, 0, 0);
    for (int x = a.x; x <= b.x; ++x) {
        bool const on = nearAround(img, Point(x, a.y), 255, 0, 0);
        changes += on != last;
        last = on;
    }
    // Four changes mean at least two dashes or gaps lie fully between the samples. As nearAround()
    // looks one pixel to each side, a gap must be at least three pixels wide to register.
    EXPECT_GE(changes, 4);
}

TEST(LinePanes, AnAsymptoteSpansTheAreaHeight)
{
    Plot p("<VerticalAsymptote Position=\"5\" VerticalAsymptotesColor=\"#ff0000\" VerticalAsymptotesWidth=\"1\" "
           "VerticalAsymptotesStyle=\"Solid\"/>");
    ASSERT_NE(dynamic_cast<Plot2dVerticalAsymptote*>(p.prim()), nullptr);
    QImage const img = p.image();
    keep(img, "asymptote");
    // The element gives only an x position, so the samples are near the bottom and the top of the
    // box, where a line of limited height would fail to reach.
    EXPECT_TRUE(nearAround(img, p.paper(5, 0.2), 255, 0, 0));
    EXPECT_TRUE(nearAround(img, p.paper(5, 9.8), 255, 0, 0));
}

TEST(LinePanes, WildLinesNeverPaintOutsideTheFrame)
{
    std::mt19937 rng(113);
    char const* ext[] = {"Finite", "SemiInfinite", "Infinite"};
    for (int round = 0; round < 30; ++round) {
        // The number goes through text at full precision, and the same text is used in the
        // message, so a failing line can be copied from there.
        auto v = [&] {
            double const d = wildValue(rng, 21, -5);
            std::ostringstream s;
            s.precision(17);
            s << d;
            return s.str();
        };
        std::string const from = v() + " " + v(), to = v() + " " + v();
        Plot p(line2d(from, to, std::string("Extension=\"") + ext[rng() % 3] + "\""), 2, 8, 2, 8);
        EXPECT_EQ(redOutsideFrame(p), 0) << from << " -> " << to;
    }
}

TEST(LinePanes, ArcsFillAndOutline)
{
    Plot filled("<Arc2d Center=\"5 5\" SemiAxisX=\"3\" SemiAxisY=\"2\" Filled=\"1\" FillColor=\"#00ff00\" "
                "LineColor=\"#ff0000\" LineWidth=\"1\"/>");
    ASSERT_NE(dynamic_cast<Plot2dArc*>(filled.prim()), nullptr);
    QImage img = filled.image();
    keep(img, "arc_filled");
    Point c = filled.paper(5, 5);
    EXPECT_TRUE(near(img.pixel(c.x, c.y), 0, 255, 0));
    // The outline is checked at its extreme right, 5 + 3 = 8, and its top, 5 + 2 = 7, which also
    // tells the two semi-axes apart.
    EXPECT_TRUE(nearAround(img, filled.paper(8, 5), 255, 0, 0));
    EXPECT_TRUE(nearAround(img, filled.paper(5, 7), 255, 0, 0));

    Plot open("<Arc2d Center=\"5 5\" SemiAxisX=\"3\" SemiAxisY=\"2\" Filled=\"0\" FillColor=\"#00ff00\"/>");
    img = open.image();
    c = open.paper(5, 5);
    // A fill colour is given but Filled is 0, so the centre has to stay white.
    EXPECT_TRUE(near(img.pixel(c.x, c.y), 255, 255, 255));

    // A flat ellipse is a segment of twice the x semi-axis, even without lines.
    Plot flat("<Arc2d Center=\"5 5\" SemiAxisX=\"3\" SemiAxisY=\"0\" LinesVisible=\"0\" LineColor=\"#ff0000\" "
              "LineWidth=\"1\"/>");
    img = flat.image();
    // With a semi-axis of 3 the segment runs from 2 to 8: the samples at 2.5 and 7.5 are on it,
    // the one at 8.5 is past its end.
    EXPECT_TRUE(nearAround(img, flat.paper(2.5, 5), 255, 0, 0));
    EXPECT_TRUE(nearAround(img, flat.paper(7.5, 5), 255, 0, 0));
    EXPECT_FALSE(nearAround(img, flat.paper(8.5, 5), 255, 0, 0));

    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // The range is the centre plus and minus the semi-axes, 5 - 3 to 5 + 3 and 5 - 2 to 5 + 2.
    filled.prim()->get_range(x0, x1, y0, y1);
    EXPECT_EQ(x0, 2);
    EXPECT_EQ(x1, 8);
    EXPECT_EQ(y0, 3);
    EXPECT_EQ(y1, 7);
}

TEST(LinePanes, ArrowsEndInTheirTips)
{
    Plot p("<Arrow2d From=\"2 5\" To=\"8 5\" TipStyle=\"Filled\" TipLength=\"8\" LineColor=\"#ff0000\" "
           "LineWidth=\"1\"/>");
    ASSERT_NE(dynamic_cast<Plot2dArrow*>(p.prim()), nullptr);
    QImage const img = p.image();
    keep(img, "arrow_filled");
    EXPECT_TRUE(nearAround(img, p.paper(4, 5), 255, 0, 0));
    // Inside the filled tip, just behind To.
    Point const inTip = p.paper(7.6, 5);
    // Line width 1 is 4 pixels here, so the shaft reaches 2 pixels to each side. Red 3 pixels
    // above the axis therefore comes from the tip.
    EXPECT_TRUE(near(img.pixel(inTip.x, inTip.y - 3), 255, 0, 0));
    EXPECT_FALSE(nearAround(img, p.paper(9, 5), 255, 0, 0));

    // Barbs on paper: a tip pointing right has both barbs behind P2.
    ArrowTip const t(Point(0, 0), Point(100, 0), 20, M_PI / 2, true);
    EXPECT_LT(t.w1.x, 100);
    EXPECT_LT(t.w2.x, 100);
    EXPECT_EQ(t.m.y, 0);
    EXPECT_EQ(t.w1.y, -t.w2.y);
    // 3.5 is more than pi; half must stay within pi for such an angle too.
    ArrowTip const wide(Point(0, 0), Point(100, 0), 20, 3.5, true);
    EXPECT_LE(wide.half, M_PI);
}

TEST(ArrayPanes, FieldArrowsScaleByTheirRule)
{
    // Three vectors of length 4, 2 and 0 sit at the grid points x = 2, 5 and 8 of a single row.
    auto field = [](std::string const& rule) {
        return "<Field2d Anchor=\"2 5\" Delta=\"3 4\" XMesh=\"3\" YMesh=\"1\" ArrowLength=\"" + rule +
               "\" LineColor=\"#ff0000\" TipStyle=\"Filled\">" + points({{4, 0}, {2, 0}, {0, 0}}) + "</Field2d>";
    };
    // The longest arrow takes 0.8 of the diagonal of Delta, hypot(3, 4) = 5, so A is 4.
    double const A = 0.8 * 5;
    struct Case {
        char const* rule;
        double first, second;
    } const cases[] = {
        {"Proportional", A, A / 2},
        {"Logarithmic", A, A * std::log(1.5) / std::log(2.0)},
        {"Fixed", 0.8 * 3, 0.8 * 3},
    };
    for (Case const& c : cases) {
        Plot p(field(c.rule));
        auto* f = dynamic_cast<Plot2dField*>(p.prim());
        ASSERT_NE(f, nullptr);
        // The longest length is found once and handed to each arrow() call, which scales its own
        // vector by it.
        double const m = f->maxLength();
        PlotDom::P2 t, h, g;
        ASSERT_TRUE(f->arrow(0, m, t, h, g));
        // The vectors are horizontal, so the difference in x between head and tail is the arrow's
        // whole length.
        EXPECT_NEAR(h.x - t.x, c.first, 1e-12) << c.rule;
        EXPECT_EQ(g.x, 2);
        ASSERT_TRUE(f->arrow(1, m, t, h, g));
        EXPECT_NEAR(h.x - t.x, c.second, 1e-12) << c.rule;
        EXPECT_EQ(g.x, 5);
        // A zero vector is still reported as drawable, with head and tail at the same place; the
        // picture below shows it as a circle.
        ASSERT_TRUE(f->arrow(2, m, t, h, g));
        EXPECT_EQ(h.x, t.x); // a zero vector stays zero
    }
    Plot p(field("Proportional"));
    QImage const img = p.image();
    keep(img, "field");
    // The zero vector shows a filled circle at its grid point.
    EXPECT_TRUE(nearAround(img, p.paper(8, 5), 255, 0, 0));
    // x = 1 is to the left of the first grid point at 2, so an arrow starting at its grid point
    // would not reach it. Centred there, the arrow of length 4 covers 0 to 4.
    EXPECT_TRUE(nearAround(img, p.paper(1, 5), 255, 0, 0));
}

TEST(ArrayPanes, WildFieldsNeverPaintOutsideTheFrame)
{
    std::mt19937 rng(112);
    for (int round = 0; round < 30; ++round) {
        std::ostringstream shown;
        // The mesh has six places and the list one to six vectors, so lists shorter than the mesh
        // occur too. The grid lies at x from 4 to 6 and y from 4 to 5, inside the box, so paint
        // outside the frame can only come from the arrows.
        int const n = 1 + int(rng() % 6);
        std::vector<std::pair<double, double>> const ps = wildPoints(rng, n, 5, -2, shown);
        Plot p("<Field2d Anchor=\"4 4\" Delta=\"1 1\" XMesh=\"3\" YMesh=\"2\" ArrowLength=\"Proportional\" "
               "LineColor=\"#ff0000\">" +
                   points(ps) + "</Field2d>",
               2, 8, 2, 8);
        EXPECT_EQ(redOutsideFrame(p), 0) << shown.str();
    }
}

TEST(PointPanes, FillRulesAndOnePointLines)
{
    std::vector<std::pair<double, double>> star;
    for (int k = 0; k < 5; ++k) {
        // 2 * k % 5 visits the corners in the order 0, 2, 4, 1, 3, which draws a five-pointed star
        // whose outline crosses itself. It goes round the centre twice: a winding number of 2 is
        // filled, while the even-odd rule leaves an area enclosed twice empty.
        double const a = M_PI / 2 + 2 * M_PI * (2 * k % 5) / 5;
        star.push_back({5 + 4 * std::cos(a), 5 + 4 * std::sin(a)});
    }
    Plot winding("<Poly2d Filled=\"1\" FillColor=\"#ff0000\">" + points(star) + "</Poly2d>");
    Plot evenOdd("<Poly2d Filled=\"1\" FillStyle=\"EvenOdd\" FillColor=\"#ff0000\">" + points(star) + "</Poly2d>");
    QImage const w = winding.image(), e = evenOdd.image();
    keep(e, "poly_evenodd");
    // Both plots have the same box and port, so one position serves for both pictures.
    Point const c = winding.paper(5, 5);
    EXPECT_TRUE(near(w.pixel(c.x, c.y), 255, 0, 0));
    EXPECT_TRUE(near(e.pixel(c.x, c.y), 255, 255, 255));

    // One point with lines: a filled circle of half the pixel line width.
    Plot one("<Poly2d LinesVisible=\"1\" LineWidth=\"4\" LineColor=\"#0000ff\"><P2>5 5</P2></Poly2d>");
    QImage const o = one.image();
    Point const p = one.paper(5, 5);
    EXPECT_TRUE(near(o.pixel(p.x, p.y), 0, 0, 255));
    EXPECT_TRUE(near(o.pixel(p.x + 12, p.y), 255, 255, 255)); // 4 mm is 16 px: radius 8
}

TEST(PointPanes, ASelectedObjectsPolylineIsOutlinedUnderItsLine)
{
    Plot p("<Poly2d LinesVisible=\"1\" LineColor=\"#ff0000\" LineWidth=\"0.2\">" + points({{2, 5}, {8, 5}}) + "</Poly2d>");
    QImage const plain = p.image();
    Point const a = p.paper(5, 5);
    ASSERT_TRUE(nearAround(plain, a, 255, 0, 0));
    // This is the baseline for the checks after the selection: the line is 0.2 wide, under one
    // pixel, and two pixels below it the paper is white.
    EXPECT_TRUE(near(plain.pixel(a.x, a.y + 2), 255, 255, 255));

    // The element selected is the Obj2d that holds the polyline, not the polyline, so selected()
    // on the primitive has to take its parent object into account.
    auto* obj = dynamic_cast<MDom::Element*>(p.cs()->childs.at(0)->node());
    ASSERT_NE(obj, nullptr);
    p.scene.document->selectElement(obj);
    QImage const selected = p.image();
    keep(selected, "poly_selected");
    EXPECT_TRUE(p.prim()->selected());
    // The wide grey outline shows beside the line, which is drawn over it.
    EXPECT_TRUE(near(selected.pixel(a.x, a.y + 2), 200, 200, 200));
    EXPECT_TRUE(near(selected.pixel(a.x, a.y - 2), 200, 200, 200));
    EXPECT_TRUE(nearAround(selected, a, 255, 0, 0));
    // Bounds the outline: it shows 2 pixels from the line and has ended by 6.
    EXPECT_TRUE(near(selected.pixel(a.x, a.y + 6), 255, 255, 255));
}

TEST(ArrayPanes, FieldTipsStayOnTheirShaftsWhenTheScalesDiffer)
{
    // y runs ten times as far as x on a square frame: a model diagonal of
    // (1, 10) is a paper diagonal, and its tip must sit on it symmetrically.
    Plot p("<Field2d Anchor=\"5 50\" Delta=\"6 60\" XMesh=\"1\" YMesh=\"1\" ArrowLength=\"Proportional\" "
           "LineColor=\"#ff0000\" LineWidth=\"0.3\" TipStyle=\"Filled\" TipLength=\"6\" TipAngle=\"1\">" +
               points({{1, 10}}) + "</Field2d>",
           0, 10, 0, 100);
    auto* f = dynamic_cast<Plot2dField*>(p.prim());
    ASSERT_NE(f, nullptr);
    PlotDom::P2 t, h, g;
    // The one vector is also the longest, so its arrow takes 0.8 of the Delta diagonal: (4.8, 48)
    // in the model. That is 0.48 of the frame in both directions, hence the diagonal on paper.
    ASSERT_TRUE(f->arrow(0, f->maxLength(), t, h, g));
    QImage const img = p.image();
    keep(img, "field_unequal_scales");
    Point const pt = p.paper(t.x, t.y), ph = p.paper(h.x, h.y);
    double const dx = double(ph.x - pt.x), dy = double(ph.y - pt.y), n = std::hypot(dx, dy);
    // Guards the divisions below and makes sure that the places sampled behind the head and
    // halfway along the shaft are far apart.
    ASSERT_GT(n, 100);
    double const ux = dx / n, uy = dy / n;
    // Reads the pixel found by going back from the head along the shaft and then sideways, at
    // right angles on paper. (-uy, ux) is the direction (ux, uy) turned by a quarter.
    auto at = [&](double along, double across) {
        return img.pixel(int(std::lround(ph.x - ux * along - uy * across)),
                         int(std::lround(ph.y - uy * along + ux * across)));
    };
    EXPECT_TRUE(nearAround(img, Point(pt.x + long(dx / 2), pt.y + long(dy / 2)), 255, 0, 0));
    // The shaft is about one pixel wide, so red 2.5 pixels to either side, 10 pixels behind the
    // head, is the tip. If the angle of 1 is the full opening, the tip reaches 10 * tan(0.5),
    // about 5.5 pixels, at this place, so 12 pixels out is white. A tip computed in model units
    // would lean to one side.
    for (double side : {-1.0, 1.0}) {
        EXPECT_TRUE(near(at(10, 2.5 * side), 255, 0, 0, 60)) << side;
        EXPECT_TRUE(near(at(10, 12 * side), 255, 255, 255)) << side;
    }
}

TEST(LinePanes, AnArcToExactlyTwoPiIsASectorWithRadii)
{
    // The element's default end angle, 6.2831853, closes the ellipse; 2 pi
    // itself differs from it, so the arc is a sector whose radii are drawn.
    auto arc = [](std::string const& end) {
        return "<Arc2d Center=\"5 5\" SemiAxisX=\"3\" SemiAxisY=\"2\" Filled=\"1\" Closed=\"1\" FillColor=\"#00ff00\" "
               "LineColor=\"#ff0000\" LineWidth=\"0.3\"" +
               end + "/>";
    };
    Plot whole(arc("")), sector(arc(" EndAngle=\"6.283185307179586\""));
    QImage const w = whole.image(), s = sector.image();
    keep(s, "arc_two_pi");
    // r is halfway along the radius at angle 0, which runs from 5 to 8. up is inside the ellipse
    // in a direction where no radius belongs, as a control. The fill is read 8 pixels off the
    // centre in both directions to stay clear of the radius.
    Point const c = whole.paper(5, 5), r = whole.paper(6.5, 5), up = whole.paper(5, 6);
    EXPECT_TRUE(near(w.pixel(c.x + 8, c.y + 8), 0, 255, 0));
    EXPECT_TRUE(near(s.pixel(c.x + 8, c.y + 8), 0, 255, 0));
    // The radius along angle 0 shows in the sector only.
    EXPECT_FALSE(nearAround(w, r, 255, 0, 0));
    EXPECT_TRUE(nearAround(s, r, 255, 0, 0));
    EXPECT_FALSE(nearAround(s, up, 255, 0, 0));
}

// A long solid polyline merges its segments within one pixel column into
// one stroke; the picture stays that of every segment drawn. Seeded random
// lines: dense walks that stay in few columns, with gaps, in solid, dashed
// and per-point colours, with markers.
TEST(PointPanes, MergingSegmentsPerColumnKeepsThePicture)
{
    // A destructor puts the static limit back because ASSERT_GT below leaves the function at once
    // on failure, skipping whatever follows it.
    struct Restore {
        std::size_t saved = Plot2dPolyline::mergeAbove;
        ~Restore() { Plot2dPolyline::mergeAbove = saved; }
    } restore;
    // Picked by seed % 3: seeds 3 and 6 draw the solid line, 1 and 4 the dashed one, 2 and 5 the
    // one coloured per point.
    char const* const styles[] = {
        "LineColor=\"#0000ff\" LineWidth=\"0.3\"",
        "LineColor=\"#0000ff\" LineStyle=\"Dashed\"",
        "LineColorType=\"Functional\" PointsVisible=\"1\" PointSize=\"1\"",
    };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> step(-0.02, 0.02), jump(0, 1);
        std::ostringstream s;
        s.precision(17);
        double x = 1, y = 5;
        for (int k = 0; k < 4000; ++k) {
            // About 8 of the 4000 points become NaN and break the line. x and y stay as they were,
            // so the walk goes on from where it stopped.
            if (jump(rng) < 0.002) {
                s << "<P2>nan 0" << (seed % 3 == 2 ? " #ff0000" : "") << "</P2>";
                continue;
            }
            // Nine steps in ten move x by at most 0.004 and the tenth by up to 0.4. A unit is at
            // most 40 pixels, so the small steps mostly stay within a column while y moves by up
            // to 16 pixels. The limits 1 and 9 keep the walk inside the box.
            x = std::min(9.0, std::max(1.0, x + step(rng) * (jump(rng) < 0.1 ? 20 : 0.2)));
            y = std::min(9.0, std::max(1.0, y + step(rng) * 20));
            s << "<P2>" << x << ' ' << y;
            if (seed % 3 == 2)
                s << " #" << (k % 2 ? "ff0000" : "00aa00");
            s << "</P2>";
        }
        std::string const style = styles[seed % 3];
        Plot2dPolyline::mergeAbove = std::size_t(-1);
        // Here each setting gets a Plot of its own, since a long line keeps its strokes between
        // repaints and the second picture could otherwise reuse those of the first.
        Plot each("<Poly2d LinesVisible=\"1\" " + style + ">" + s.str() + "</Poly2d>");
        QImage const every = each.image();
        Plot2dPolyline::mergeAbove = 0;
        Plot merged("<Poly2d LinesVisible=\"1\" " + style + ">" + s.str() + "</Poly2d>");
        QImage const joined = merged.image();
        int differ = 0, inked = 0;
        for (int j = 0; j < every.height(); ++j)
            for (int i = 0; i < every.width(); ++i) {
                differ += every.pixel(i, j) != joined.pixel(i, j);
                inked += every.pixel(i, j) != qRgb(255, 255, 255);
            }
        // Two empty pictures would also be equal, so enough paint is required before the
        // comparison counts.
        ASSERT_GT(inked, 1000) << "seed " << seed;
        // Dashed lines are never merged; a column of many colours takes
        // that of its last segment.
        EXPECT_LE(differ, seed % 3 == 2 ? inked / 4 : 0) << "seed " << seed << ", style " << style;
        if (differ)
            keep(joined, ("merged_" + std::to_string(seed)).c_str());
    }
}

// A long point list of one colour draws a marker once at each place: the
// picture stays that of every marker drawn, for each marker style, with
// points out of the box and repeated; a list of many colours keeps every
// marker.
TEST(PointPanes, LongPointListsDrawEachPlaceOnce)
{
    struct Restore {
        std::size_t saved = Plot2dPolyline::mergeAbove;
        ~Restore() { Plot2dPolyline::mergeAbove = saved; }
    } restore;
    std::mt19937 rng(20261218);
    // The box from 0 to 10 is 2.5 standard deviations to each side of the mean, so a few points in
    // a hundred fall outside it.
    std::normal_distribution<double> gauss(5, 2);
    std::ostringstream cloud, coloured;
    cloud.precision(17);
    coloured.precision(17);
    for (int k = 0; k < 3000; ++k) {
        double const x = gauss(rng), y = gauss(rng);
        cloud << "<P2>" << x << ' ' << y << "</P2>";
        coloured << "<P2>" << x << ' ' << y << (k % 2 ? " #ff0000" : " #0000ff") << "</P2>";
        // Every tenth point is given twice in a row, 300 in total, so exact repeats occur besides
        // points that merely share a pixel.
        if (k % 10 == 0)
            cloud << "<P2>" << x << ' ' << y << "</P2>";
    }
    struct Case {
        std::string points;
        char const* style;
    } const cases[] = {
        {cloud.str(), "FilledCircles"}, {cloud.str(), "Circles"}, {cloud.str(), "Stars"},
        {cloud.str(), "FilledSquares"}, {coloured.str(), "FilledCircles"},
    };
    for (Case const& c : cases) {
        std::string const pts = "<Pts2d PointsVisible=\"1\" PointSize=\"1.5\" PointColor=\"#00aa00\" PointStyle=\"" +
                                std::string(c.style) + "\">" + c.points + "</Pts2d>";
        Plot2dPolyline::mergeAbove = std::size_t(-1);
        // The limit is set before the Plot is made because the constructor already draws; image()
        // then draws a second time, and that picture is the one compared.
        QImage const every = Plot(pts).image();
        Plot2dPolyline::mergeAbove = 0;
        QImage const once = Plot(pts).image();
        int differ = 0, inked = 0;
        for (int j = 0; j < every.height(); ++j)
            for (int i = 0; i < every.width(); ++i) {
                differ += every.pixel(i, j) != once.pixel(i, j);
                inked += every.pixel(i, j) != qRgb(255, 255, 255);
            }
        EXPECT_GT(inked, 1000) << c.style;
        EXPECT_EQ(differ, 0) << c.style;
    }
}

// A filled polygon of many vertices, most on the pixel of the one before,
// fills the pixels the toolkit fills for all of its vertices.
TEST(PointPanes, DenseFilledPolygonsFillWhatAllTheirVerticesFill)
{
    std::mt19937 rng(20261218);
    // At no more than 40 pixels a unit the jitter is below a fifth of a pixel. It makes the
    // outline step back and forth between neighbouring pixels.
    std::uniform_real_distribution<double> jitter(-0.004, 0.004);
    std::vector<std::pair<double, double>> star;
    for (int k = 0; k < 6000; ++k) {
        // Seven lobes with a radius from 1.5 to 4.5 around (5, 5), so the outline stays inside the
        // box, at about 0.5 to 9.5.
        double const a = 2 * M_PI * k / 6000, r = 3 + 1.5 * std::sin(7 * a);
        star.emplace_back(5 + r * std::cos(a) + jitter(rng), 5 + r * std::sin(a) + jitter(rng));
    }
    for (char const* rule : {"EvenOdd", "Winding"}) {
        Plot p(std::string("<Poly2d Filled=\"1\" Closed=\"1\" LinesVisible=\"0\" FillColor=\"#ff0000\" ") +
               "FillPattern=\"Solid\" FillStyle=\"" + rule + "\">" + points(star) + "</Poly2d>");
        QImage const drawn = p.image();
        QPolygon all;
        for (auto const& q : star) {
            // The reference uses the same model-to-paper conversion as the panes, so a difference
            // comes from the vertices left out and not from rounding.
            Point const d = p.paper(q.first, q.second);
            all << QPoint(d.x, d.y);
        }
        Pixmap ref(400, 400);
        // A Qt paint device takes one active painter at a time, so the pixmap's own canvas has to
        // go before a QPainter is opened on it. The pointer is cleared so that it is not left
        // pointing at a deleted object.
        delete ref.canvas;
        ref.canvas = nullptr;
        {
            // The painter lives in its own block, so it has finished with the pixmap before
            // toImage() reads it.
            QPainter painter(&ref.pm);
            // A pen would add the outline's pixels to the filled area.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 0, 0));
            painter.drawPolygon(all, *rule == 'E' ? Qt::OddEvenFill : Qt::WindingFill);
        }
        QImage const want = ref.pm.toImage();
        int differ = 0, red = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                // Pixels are compared as red or not red, so whatever else the scene paints does
                // not count.
                bool const r = want.pixel(x, y) == qRgb(255, 0, 0);
                red += r;
                differ += r != (drawn.pixel(x, y) == qRgb(255, 0, 0));
            }
        EXPECT_GT(red, 5000) << rule;
        EXPECT_EQ(differ, 0) << rule;
        if (differ)
            keep(drawn, "dense_polygon");
    }
}

// A long line keeps its strokes for the next repaint: a repaint, also after
// the view's size changed and back, draws what a line drawn anew at that
// size draws.
TEST(PointPanes, RepaintsOfALongLineDrawWhatANewDrawingDraws)
{
    struct Restore {
        std::size_t saved = Plot2dPolyline::mergeAbove;
        ~Restore() { Plot2dPolyline::mergeAbove = saved; }
    } restore;
    // Merging stays on for the whole test, the reference included, so what is compared is the
    // reuse of strokes and not the merging.
    Plot2dPolyline::mergeAbove = 0;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> step(-0.3, 0.3);
    std::vector<std::pair<double, double>> walk;
    double y = 5;
    for (int k = 0; k < 6000; ++k) {
        y = std::min(9.5, std::max(0.5, y + step(rng)));
        // The x values are evenly spaced from 0.5 to 9.5. Six points, k = 500, 1497 and so on to
        // 5485, are NaN, so the kept strokes must also keep the gaps; y itself stays finite and
        // the walk continues.
        walk.emplace_back(0.5 + 9.0 * k / 5999, k % 997 == 500 ? NAN : y);
    }
    std::string const line = "<Poly2d LinesVisible=\"1\" LineColor=\"#0000ff\">" + points(walk) + "</Poly2d>";
    auto differing = [](QImage const& a, QImage const& b) {
        int n = 0;
        for (int j = 0; j < a.height(); ++j)
            for (int i = 0; i < a.width(); ++i)
                n += a.pixel(i, j) != b.pixel(i, j);
        return n;
    };
    Plot p(line);
    // The same Plot goes through the three sizes. Going back to the first checks that strokes made
    // for 230 x 310 are not used at 400 x 400.
    for (Tark::Extension port : {Tark::Extension(0, 0, 400, 400), Tark::Extension(0, 0, 230, 310),
                                 Tark::Extension(0, 0, 400, 400)}) {
        p.viewImp.port = port;
        // Initialised in order: once is the first drawing after the port was set, again is a
        // repaint with nothing changed, which may use the kept strokes.
        QImage const once = p.image(), again = p.image();
        Plot anew(line);
        anew.viewImp.port = port;
        QImage const reference = anew.image();
        EXPECT_EQ(differing(once, reference), 0) << port.width() << " x " << port.height();
        EXPECT_EQ(differing(again, reference), 0) << port.width() << " x " << port.height();
    }
}
