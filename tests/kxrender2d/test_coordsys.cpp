// The coordinate system pane and its axes over documents, drawn on pixmaps.
#include "render2d_test.h"
#include "render2d/render2d_coordsys.h"
#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"

#include <cmath>
#include <map>
#include <random>
#include <set>

using namespace Graph2d;
using namespace R2dTest;
using Tark::Point;
using Tark::Rect;

namespace {

// Stands in for the object panes: a child with a fixed model range.
class RangePane : public Plot2dMultiPane {
public:
    // The pane has no element. It takes part through get_range alone, which the coordinate system
    // consults when the document does not settle its box.
    RangePane(Plot2dPane* parent, double x0, double x1, double y0, double y1)
        : Plot2dMultiPane(nullptr, parent), x0(x0), x1(x1), y0(y0), y1(y1)
    {
    }
    void get_range(double& xmin, double& xmax, double& ymin, double& ymax) override
    {
        xmin = x0, xmax = x1, ymin = y0, ymax = y1;
    }
    double x0, x1, y0, y1;
};

// A coordinate system element of the given attributes and children, its
// pane with one child of the given range (none when x0 is NaN).
struct System {
    explicit System(std::string const& attrs, std::string const& inner = "", double x0 = 0, double x1 = 10,
                    double y0 = 0, double y1 = 10)
        : doc(new PlotDom::PlotDocument)
    {
        app();
        readInto(doc, canvasXml("", 0,
                                "<Scene2d><CoordinateSystem2d " + attrs + ">" + inner +
                                    "</CoordinateSystem2d></Scene2d>"));
        node = doc->documentElement()->findChild(PlotDom::tok_Scene2d)->findChild(PlotDom::tok_CoordinateSystem2d);
        pane = new Plot2dCoordSystem(node, nullptr);
        // The child has to be in place before ParseChilds, because that call settles the viewing
        // box and treats a system without children differently.
        if (!std::isnan(x0))
            pane->childs.push_back(new RangePane(pane, x0, x1, y0, y1));
        pane->ParseChilds();
    }
    ~System()
    {
        // The pane was built on an element of this document, so it is deleted before the document
        // is torn down.
        delete pane;
        doc->tearDown();
    }
    // Lays out in r on the pixmap; answers the margins.
    Rect layout(Pixmap& px, Rect r)
    {
        // Preflight chooses the ticks, places the axes and measures the margins. Setting the
        // rectangle afterwards lets a test map points with m2p without drawing first.
        Rect const m = pane->preflight(nullptr, px.canvas, r, false);
        pane->setObjectRect(r);
        return m;
    }

    PlotDom::PlotDocument* doc;
    MDom::Node* node;
    Plot2dCoordSystem* pane;
};

std::string value(char const* tag, double v)
{
    // Seventeen significant digits bring a double back unchanged, so the tests can compare with
    // tight tolerances. The value is written both as attribute and as text.
    char b[96];
    std::snprintf(b, sizeof b, "<%s Val=\"%.17g\">%.17g</%s>", tag, v, v, tag);
    return b;
}

// An x axis that records every tick it is asked to draw.
class RecAxis : public Plot2dHorizontalAxis {
public:
    using Plot2dHorizontalAxis::Plot2dHorizontalAxis;
    // The base class does its work first, then the tick is sorted by its arguments: a label makes
    // it a major tick, a length without a label a minor one, and a tick with neither is not
    // recorded. Major ticks with labels switched off therefore land among the minors.
    void drawSingleTick(Tark::Canvas* c, Rect& r, double v, long len, char* label) override
    {
        Plot2dHorizontalAxis::drawSingleTick(c, r, v, len, label);
        if (label)
            majors[v] = label;
        else if (len != 0)
            minors.insert(v);
    }
    std::map<double, std::string> majors;
    std::set<double> minors;
};

class RecLogAxis : public Plot2dHorizontalLogAxis {
public:
    using Plot2dHorizontalLogAxis::Plot2dHorizontalLogAxis;
    // On this axis v is a power of ten. Minor ticks are turned back into model values, and the
    // vectors keep the order of drawing and any repeats, which the base ten test relies on.
    void drawSingleTick(Tark::Canvas* c, Rect& r, double v, long len, char* label) override
    {
        Plot2dHorizontalLogAxis::drawSingleTick(c, r, v, len, label);
        if (label)
            majors.push_back(label);
        else
            minors.push_back(std::pow(10.0, v));
    }
    std::vector<std::string> majors;
    std::vector<double> minors;
};

// Sets the axis up on [lo, hi] and walks its ticks silently.
template <class Axis>
void walk(Axis& ax, Pixmap& px, double lo, double hi, double step, double first)
{
    // The range has to be set before the tick distance, because setTickDelta compares the first
    // tick with it and may widen it. A step of 0 means no automatic ticks.
    double cross = 0;
    ax.setup(lo, hi, cross);
    ax.setTickDelta(step, first);
    ax.drawSilent(true);
    Rect r;
    ax.drawTicks(px.canvas, r);
}

// The pixmaps are white, so anything clearly darker than the background counts, light grey edges
// excluded.
bool ink(QRgb p) { return qGray(p) < 200; }

} // namespace

TEST(CoordSystem, ParsingSettlesTheViewingBox)
{
    struct Case {
        std::string attrs, inner;
        double x0, x1, y0, y1;       // the child's range, NaN: no child
        double bx0, bx1, by0, by1;   // the internal box after parsing
    } const cases[] = {
        {"", viewingBoxXml(0, 10, 0, 5), 0, 1, 0, 1, -0.001, 10.001, -0.0005, 5.0005},
        {"CoordinateType=\"LogLin\"", viewingBoxXml(1, 1000, 0, 1), 0, 1, 0, 1, 0, 3, -0.0001, 1.0001},
        // Without children the box is the unit square whatever the document says.
        {"", viewingBoxXml(0, 10, 0, 5), NAN, 0, 0, 0, -1.0002, 1.0002, -1.0002, 1.0002},
        // x bounds without y bounds: all four from the children.
        {"", value("ViewingBoxXMin", 0) + value("ViewingBoxXMax", 10), 2, 4, 5, 6, 1.9998, 4.0002, 4.9999, 6.0001},
        // A point range grows by one each way; a non-positive log bound is 0.
        {"CoordinateType=\"LogLog\"", viewingBoxXml(-5, 100, 3, 3), 0, 1, 0, 1, 0, 2, std::log10(2.0), std::log10(4.0)},
    };
    for (Case const& c : cases) {
        System s(c.attrs, c.inner, c.x0, c.x1, c.y0, c.y1);
        SCOPED_TRACE(c.attrs + c.inner);
        EXPECT_NEAR(s.pane->boxMin().x, c.bx0, 1e-12);
        EXPECT_NEAR(s.pane->boxMax().x, c.bx1, 1e-12);
        EXPECT_NEAR(s.pane->boxMin().y, c.by0, 1e-12);
        EXPECT_NEAR(s.pane->boxMax().y, c.by1, 1e-12);
    }
    System log("CoordinateType=\"LogLin\"", viewingBoxXml(1, 1000, 0, 1));
    double lo, hi;
    // The width comes back in decades, log10(1000) - log10(1) = 3, while the two bounds are given
    // as model values.
    EXPECT_DOUBLE_EQ(log.pane->getXRange(&lo, &hi), 3);
    EXPECT_DOUBLE_EQ(lo, 1);
    EXPECT_DOUBLE_EQ(hi, 1000);
    EXPECT_TRUE(log.pane->isInXRange(1000));
    EXPECT_FALSE(log.pane->isInXRange(1001));
    // NaN counts as inside the range, unlike 1001, so callers cannot use this check to filter it
    // out.
    EXPECT_TRUE(log.pane->isInXRange(NAN));
    // The search for an enclosing pane of this type starts with the pane itself.
    EXPECT_EQ(log.pane->getUpperPaneOfType(2), log.pane);
}

TEST(CoordSystem, MappingRoundTripsAndLogAxesSendNonPositiveValuesOffTheDevice)
{
    System s("CoordinateType=\"LogLin\"", viewingBoxXml(1, 1000, 0, 10));
    Pixmap px(400, 400);
    s.layout(px, Rect(0, 0, 300, 300));
    s.pane->draw(nullptr, px.canvas, Rect(0, 0, 300, 300), false);
    Point const p = s.pane->m2p(10, 5, true);
    // Three decades over 300 pixels make 100 pixels each, so the value 10, one decade in, stands
    // at 100. Going back, pixel 200 is two decades in and gives 100.
    EXPECT_EQ(p.x, 100);
    PlotDom::P2 m;
    ASSERT_TRUE(s.pane->p2m(Point(200, 150), m));
    EXPECT_NEAR(m.x, 100, 1e-9);
    // A point one pixel beyond the rectangle has no model position.
    EXPECT_FALSE(s.pane->p2m(Point(301, 150), m));
    for (double bad : {0.0, -3.0, double(NAN)}) {
        Point const q = s.pane->m2p(bad, 5, true);
        // Zero, negative values and NaN have no logarithm. They still get a point, but one far to
        // the left of any pixmap used here, so a line to it leaves the picture.
        EXPECT_LT(q.x, -32767) << bad;
    }
    Rect r;
    double x0;
    // Null is accepted for the dimensions that are not wanted. The lower x bound is a model value,
    // 1, not its logarithm 0.
    ASSERT_TRUE(s.pane->get_dimensions(r, &x0, nullptr, nullptr, nullptr));
    EXPECT_NEAR(x0, 1, 1e-9);
    EXPECT_EQ(r.left, 0);
}

TEST(CoordSystem, ConstrainedScalingCentresTheShorterSide)
{
    System s("Scaling=\"Constrained\"", viewingBoxXml(0, 10, 0, 5));
    Pixmap px(400, 400);
    s.pane->setObjectRect(Rect(0, 0, 400, 400));
    s.pane->draw(nullptr, px.canvas, Rect(0, 0, 400, 400), false);
    // The width allows 400 / 10 = 40 pixels per unit and the height 400 / 5 = 80. The smaller
    // scale serves both, so the frame is 5 * 40 = 200 high, with 100 pixels left above and below.
    EXPECT_EQ(s.pane->GetFrameRect(), Rect(100, 0, 300, 400));
}

TEST(CoordSystem, GivenTickDistancesStartAtTheAnchorAndStayBelow500Intervals)
{
    // The first tick is the lowest lattice value inside the box. With distance 2.5 and anchor 1
    // that is 1, since -1.5 lies outside. Distance 1 over 999 units would make 999 intervals, so
    // it becomes 2, which leaves 499.5. The anchor at -7e12 - 0.5 shifts the lattice to the
    // halves, so it starts at 0.5.
    struct Case {
        std::string inner;
        double x1;
        double first, step;
    } const cases[] = {
        {value("XTicksDistance", 2.5) + value("XTicksAnchor", 1), 10, 1, 2.5},
        {value("XTicksDistance", 1), 999, 0, 2},
        // A far anchor costs nothing and lands on the same lattice.
        {value("XTicksDistance", 1) + value("XTicksAnchor", 1e15), 10, 0, 1},
        {value("XTicksDistance", 1) + value("XTicksAnchor", -7e12 - 0.5), 10, 0.5, 1},
    };
    for (Case const& c : cases) {
        System s("", c.inner + viewingBoxXml(0, c.x1, 0, 10));
        Pixmap px(400, 400);
        s.layout(px, Rect(20, 20, 380, 380));
        EXPECT_DOUBLE_EQ(s.pane->xFirstTick(), c.first) << c.inner;
        EXPECT_DOUBLE_EQ(s.pane->xStep(), c.step) << c.inner;
    }
    // Distances of 0 and below mean automatic ticks.
    for (double d : {0.0, -2.5}) {
        System s("", value("XTicksDistance", d) + viewingBoxXml(0, 10, 0, 10));
        Pixmap px(400, 400);
        s.layout(px, Rect(20, 20, 380, 380));
        EXPECT_GT(s.pane->xStep(), 0) << d;
        // A step of at most 5 on a range of 10 means at least two intervals.
        EXPECT_LE(s.pane->xStep(), 5) << d;
    }
}

TEST(CoordSystem, AxesStandWhereTheStyleSays)
{
    // Automatic moves an origin outside the box to its nearest edge, so 20 becomes 10.001. Frame
    // and Boxed ignore the origin and use the low edge. Origin takes the given value even when it
    // lies outside.
    struct Case {
        std::string attrs;
        double origin, want;
    } const cases[] = {
        {"Axes=\"Automatic\"", 5, 5},
        {"Axes=\"Automatic\"", 20, 10.001},
        {"Axes=\"Frame\"", 5, -0.001},
        {"Axes=\"Boxed\"", 5, -0.001},
        {"Axes=\"Origin\"", 20, 20},
    };
    for (Case const& c : cases) {
        System s(c.attrs, value("AxesOriginX", c.origin) + viewingBoxXml(0, 10, 0, 10));
        Pixmap px(400, 400);
        s.layout(px, Rect(20, 20, 380, 380));
        EXPECT_NEAR(s.pane->xOrigin(), c.want, 1e-12) << c.attrs << " " << c.origin;
        // The second axis is the vertical one; it crosses the horizontal axis at the x origin, so
        // both numbers must agree.
        EXPECT_NEAR(s.pane->getAxis2()->crossing(), c.want, 1e-12) << c.attrs << " " << c.origin;
    }
}

TEST(Axes, MajorAndMinorTicksOfALinearAxis)
{
    System s("XTicksBetween=\"1\"", viewingBoxXml(0, 10, 0, 10));
    Pixmap px(400, 400);
    s.layout(px, Rect(20, 20, 380, 380));
    // The recording axis is separate from the pane's own axes but reads the same element and maps
    // through the same pane, which is why the layout has to come first.
    RecAxis ax(s.node, s.pane);
    walk(ax, px, 0, 10, 2, 0);
    std::map<double, std::string> const majors{{0, "0"}, {2, "2"}, {4, "4"}, {6, "6"}, {8, "8"}, {10, "10"}};
    EXPECT_EQ(ax.majors, majors);
    // One tick between majors two apart falls halfway, on the odd numbers. None is drawn at -1 or
    // 11, outside the range.
    EXPECT_EQ(ax.minors, (std::set<double>{1, 3, 5, 7, 9}));

    // A major tick within 1e-14 of the width of zero reads 0.
    RecAxis tiny(s.node, s.pane);
    // For a width of 10 the limit is 1e-13, well above 1e-17. Without it the label would show the
    // rounding residue.
    walk(tiny, px, 0, 10, 2, 1e-17);
    ASSERT_FALSE(tiny.majors.empty());
    EXPECT_EQ(tiny.majors.begin()->second, "0");
}

TEST(Axes, TickDeltaTakesATickJustBeforeTheRangeAndGrowsTheAxis)
{
    System s("", viewingBoxXml(0, 10, 0, 10));
    Pixmap px(400, 400);
    // The walk is told to start at 2. From 0.3 the previous tick, 0, is only 0.3 away, so it is
    // taken and the axis grows down to it. From 1.8 it is almost a full step away, so 2 stays
    // first and the axis keeps its start.
    s.layout(px, Rect(20, 20, 380, 380));
    struct Case {
        double lo, hi, first, last, axisLo;
    } const cases[] = {
        {0.3, 10.2, 0, 10.2, 0},
        {1.8, 10, 2, 10, 1.8},
    };
    for (Case const& c : cases) {
        RecAxis ax(s.node, s.pane);
        walk(ax, px, c.lo, c.hi, 2, 2);
        EXPECT_EQ(ax.firstTick(), c.first) << c.lo;
        EXPECT_EQ(ax.lastTick(), c.last) << c.lo;
        double lo;
        ax.getRange(&lo, nullptr);
        EXPECT_EQ(lo, c.axisLo) << c.lo;
        EXPECT_EQ(ax.majors.begin()->first, c.first == 0 ? 0 : 2) << c.lo;
        // The last major tick is 10 in both cases, although lastTick answers 10.2 in the first:
        // that is the end of the range, not a tick position.
        EXPECT_EQ(ax.majors.rbegin()->first, 10) << c.lo;
    }
}

TEST(Axes, LogAxisLabelsDecadesWithMultiplesBetween)
{
    System s("CoordinateType=\"LogLin\" XTicksBetween=\"9\"", viewingBoxXml(1, 1000, 0, 10));
    Pixmap px(400, 400);
    s.layout(px, Rect(20, 20, 380, 380));
    RecLogAxis ax(s.node, s.pane);
    // Range and step are given in decades, 0 to 3 by 1, and the labels come out as the model
    // values 1 to 1000.
    walk(ax, px, 0, 3, 1, 0);
    EXPECT_EQ(ax.majors, (std::vector<std::string>{"1", "10", "100", "1000"}));
    // Below 10 come 9, 8, ... 1, the last on the major tick 1.
    ASSERT_GE(ax.minors.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(ax.minors[size_t(i)], 9 - i, 1e-9) << i;
}

TEST(Axes, AnAxisInTheTopEighthPutsLabelsAndTitleAbove)
{
    // The axis stands at 9.5 of 10, above the 8.75 where the top eighth begins.
    System s("Axes=\"Origin\"", value("AxesOriginY", 9.5) + viewingBoxXml(0, 10, 0, 10) + "<XAxisTitle>x</XAxisTitle>");
    Pixmap px(400, 400);
    s.layout(px, Rect(20, 20, 380, 380));
    Plot2dAxisBase* x = s.pane->getAxis1();
    EXPECT_TRUE(x->annotInside());
    long const axisY = s.pane->m2p(5, 9.5, true).y;
    // The ticks and the title are measured without leaving ink; what counts is the rectangles they
    // report.
    x->drawSilent(true);
    Rect labels;
    x->drawTicks(px.canvas, labels);
    Rect title = s.pane->GetFrameRect();
    x->drawTitle(px.canvas, title);
    // Device rows grow downwards, so above the axis means a smaller number. The title has to clear
    // the axis as well, or it would be printed into the plot.
    EXPECT_LT(labels.top, axisY);
    EXPECT_LE(labels.bottom, axisY);
    EXPECT_LT(title.bottom, axisY) << title.top << " " << labels.top << " " << labels.bottom;
}

TEST(Axes, BoxedAxesDrawFourSidesAndNoTips)
{
    // Tips are asked for, yet a boxed axis has none, so both tip rectangles stay empty. Labels and
    // ticks are off, which leaves the four side lines as the ink to look for.
    System s("Axes=\"Boxed\" AxesTips=\"1\" XTicksLabelsVisible=\"0\" YTicksLabelsVisible=\"0\" "
             "XTicksVisible=\"0\" YTicksVisible=\"0\"",
             viewingBoxXml(0, 10, 0, 10));
    Pixmap px(200, 200);
    px.canvas->antialias(false);
    s.layout(px, Rect(20, 20, 180, 180));
    s.pane->draw(nullptr, px.canvas, Rect(20, 20, 180, 180), false);
    EXPECT_EQ(s.pane->getAxis1()->tipRect(), Rect());
    EXPECT_EQ(s.pane->getAxis2()->tipRect(), Rect());
    QImage const img = px.image();
    keep(img, "boxed");
    // Every side has its line, and nothing lies beyond them.
    EXPECT_TRUE(ink(img.pixel(100, 20)) || ink(img.pixel(100, 21)));
    EXPECT_TRUE(ink(img.pixel(100, 179)) || ink(img.pixel(100, 180)));
    EXPECT_TRUE(ink(img.pixel(20, 100)) || ink(img.pixel(21, 100)));
    EXPECT_TRUE(ink(img.pixel(179, 100)) || ink(img.pixel(180, 100)));
    // The right side stands at 180. A tip on the x axis would show beyond it at mid height.
    for (int x = 183; x < 200; ++x)
        EXPECT_FALSE(ink(img.pixel(x, 100))) << x;
}

// Grid and axis pixels lie on the columns and rows of the ticks, labels
// beside them, and nothing outside the margins preflight reported.
TEST(Axes, FrameAxesAndGridLandOnTheirPixels)
{
    System s("Axes=\"Frame\" XGridVisible=\"1\" YGridVisible=\"1\" GridLineStyle=\"Solid\" AxesTips=\"1\"", viewingBoxXml(0, 10, 0, 10) +
             "<XAxisTitle>x axis</XAxisTitle><YAxisTitle>y</YAxisTitle>");
    Pixmap px(400, 400);
    // Without smoothing a line covers whole pixels, so a single probe is enough to find it.
    px.canvas->antialias(false);
    Rect const frame(60, 60, 340, 340);
    Rect const m = s.layout(px, frame);
    s.pane->draw(nullptr, px.canvas, frame, false);
    Plot2dCoordSystem* cs = s.pane;
    double const xf = cs->xFirstTick(), xs = cs->xStep(), yf = cs->yFirstTick(), ys = cs->yStep();
    ASSERT_GT(xs, 0);
    ASSERT_GT(ys, 0);
    // The low corner of the box is where the two axes of a frame meet; the probes for labels and
    // lines are taken from it.
    Point const origin = cs->m2p(cs->boxMin().x, cs->boxMin().y, true);
    QImage const img = px.image();
    keep(img, "frame_grid");

    int ticks = 0;
    for (double v = xf; v <= 10; v += xs, ++ticks) {
        int const col = cs->m2p(v, 0, true).x;
        SCOPED_TRACE(v);
        // The grid line runs up the column; the label is below the axis.
        EXPECT_TRUE(ink(img.pixel(col, 200))) << col;
        // Looks for label ink in a window 17 pixels wide under the tick, from 2 to 29 pixels below
        // the axis. The loop conditions end both loops at the first hit.
        bool label = false;
        for (int y = origin.y + 2; y < origin.y + 30 && !label; ++y)
            for (int x = col - 8; x <= col + 8 && !label; ++x)
                label = ink(img.pixel(x, y));
        EXPECT_TRUE(label) << col;
    }
    // Guards against a loop that passes because it hardly ran.
    EXPECT_GE(ticks, 3);
    for (double v = yf; v <= 10; v += ys) {
        int const row = cs->m2p(0, v, true).y;
        EXPECT_TRUE(ink(img.pixel(200, row))) << v;
    }
    // The axis lines themselves.
    EXPECT_TRUE(ink(img.pixel(200, origin.y)));
    EXPECT_TRUE(ink(img.pixel(origin.x, 200)));

    // Preflight gives the margins as distances outwards from the frame, so they are subtracted at
    // the top and left and added at the bottom and right.
    Rect const outer(long(frame.top) - m.top, long(frame.left) - m.left, long(frame.bottom) + m.bottom,
                     long(frame.right) + m.right);
    EXPECT_GT(m.bottom, 0);
    EXPECT_GT(m.left, 0);
    // One pixel of rounding is allowed at each edge. Anything beyond would be cut off or drawn
    // over a neighbour if the layout trusted these margins.
    int stray = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (ink(img.pixel(x, y)) && (x < outer.left - 1 || x > outer.right + 1 || y < outer.top - 1 ||
                                         y > outer.bottom + 1))
                ++stray;
    EXPECT_EQ(stray, 0) << "margins " << m.top << " " << m.left << " " << m.bottom << " " << m.right;
}

namespace {

// An XTicksAt (or YTicksAt) element of the given ticks: a position and a
// label, none when empty; a NaN position is left unset.
std::string ticksAt(char const* tag, std::vector<std::pair<double, std::string>> const& ticks)
{
    std::string s = std::string("<") + tag + ">";
    for (auto const& t : ticks) {
        s += "<TickPos>";
        if (std::isnan(t.first))
            s += "<VExpr></VExpr>";
        else
            s += value("VExpr", t.first);
        if (!t.second.empty())
            s += "<Title>" + t.second + "</Title>";
        s += "</TickPos>";
    }
    return s + "</" + tag + ">";
}

MDom::Node* child(System const& s, Mut::Token tag) { return s.node->findChild(tag); }

} // namespace

// Explicit ticks stand where they are given, labelled by their title or
// their value; ticks outside the range or without a position are left out.
TEST(Axes, ExplicitTicksDrawInRangeWithTheirOwnLabels)
{
    // Two of the five ticks can be drawn: 20 and -0.5 lie outside 0 to 10, and the last has no
    // position. A title wins over the number, so 2.5 is labelled in words and 7 by its value.
    double const nan = std::nan("");
    std::string const xs =
        ticksAt("XTicksAt", {{2.5, "two and a half"}, {7, ""}, {20, "far"}, {-0.5, ""}, {nan, "unset"}});
    struct Case {
        char const* attrs;
        std::map<double, std::string> majors;
        // With labels off the same two ticks are drawn without text, and the recording axis then
        // files them with the minor ones.
        std::set<double> unlabelled;
    } const cases[] = {
        {"", {{2.5, "two and a half"}, {7, "7"}}, {}},
        {"XTicksLabelsVisible=\"0\"", {}, {2.5, 7}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.attrs);
        System s(c.attrs, viewingBoxXml(0, 10, 0, 10) + xs);
        Pixmap px(400, 400);
        s.layout(px, Rect(20, 20, 380, 380));
        RecAxis ax(s.node, s.pane);
        // The axis was made by the test, not by the pane, so its list of explicit ticks has to be
        // handed over before the walk.
        ax.setTickAtNode(child(s, PlotDom::tok_XTicksAt));
        // No automatic ticks: only the explicit ones are drawn.
        walk(ax, px, 0, 10, 0, 0);
        EXPECT_EQ(ax.majors, c.majors);
        EXPECT_EQ(ax.minors, c.unlabelled);
    }

    // Automatic ticks are drawn as well.
    {
        System s("", viewingBoxXml(0, 10, 0, 10) + xs);
        Pixmap px(400, 400);
        s.layout(px, Rect(20, 20, 380, 380));
        RecAxis ax(s.node, s.pane);
        ax.setTickAtNode(child(s, PlotDom::tok_XTicksAt));
        walk(ax, px, 0, 10, 5, 0);
        // The step of 5 adds 0, 5 and 10 to the explicit 2.5 and 7. The map holds them by
        // position, not in the order of drawing.
        std::map<double, std::string> const both{{0, "0"}, {2.5, "two and a half"}, {5, "5"}, {7, "7"}, {10, "10"}};
        EXPECT_EQ(ax.majors, both);
    }

    // On a logarithmic axis the positions are model values; non-positive
    // ones have no place.
    System log("CoordinateType=\"LogLin\"", viewingBoxXml(1, 1000, 0, 10) + ticksAt("XTicksAt", {{50, ""}, {0, "zero"}, {-3, ""}}));
    Pixmap px(400, 400);
    log.layout(px, Rect(20, 20, 380, 380));
    RecLogAxis lax(log.node, log.pane);
    lax.setTickAtNode(child(log, PlotDom::tok_XTicksAt));
    walk(lax, px, 0, 3, 0, 0);
    // The value 50 is drawn at its logarithm, about 1.7, but labelled as 50. Zero is left out in
    // spite of its title, and so is -3.
    EXPECT_EQ(lax.majors, (std::vector<std::string>{"50"}));
}

// The pane hands its XTicksAt and YTicksAt to the axes: with automatic ticks
// off, tick ink and labels stand only at the given positions.
TEST(Axes, ExplicitTicksOfThePaneLandOnTheirPixels)
{
    // Switching the automatic ticks off on both axes leaves a step of 0, and any tick found in the
    // picture must come from the two lists.
    System s("Axes=\"Frame\" XTicksNumber=\"None\" YTicksNumber=\"None\" AxesTips=\"0\" TicksLength=\"3\"",
             viewingBoxXml(0, 10, 0, 10) + ticksAt("XTicksAt", {{2.5, ""}, {7, "seven"}}) +
                 ticksAt("YTicksAt", {{4, ""}}));
    Pixmap px(400, 400);
    px.canvas->antialias(false);
    Rect const frame(60, 60, 340, 340);
    s.layout(px, frame);
    s.pane->draw(nullptr, px.canvas, frame, false);
    Plot2dCoordSystem* cs = s.pane;
    EXPECT_EQ(cs->xStep(), 0);
    EXPECT_EQ(cs->yStep(), 0);
    Point const origin = cs->m2p(cs->boxMin().x, cs->boxMin().y, true);
    QImage const img = px.image();
    keep(img, "explicit_ticks");

    // A tick reaches above the frame line on the x axis only at 2.5 and 7.
    std::set<int> tickCols;
    // Scans one row three pixels above the x axis, which the axis line itself does not reach. It
    // starts three columns right of the y axis so that line is not taken for a tick.
    for (int x = origin.x + 3; x < 340; ++x)
        if (ink(img.pixel(x, origin.y - 3)))
            tickCols.insert(x);
    int const c25 = cs->m2p(2.5, 0, true).x, c7 = cs->m2p(7, 0, true).x;
    for (int x : tickCols)
        EXPECT_TRUE(std::abs(x - c25) <= 1 || std::abs(x - c7) <= 1) << x;
    // The loop above would also pass with no ticks at all, so both columns are looked for as well,
    // each with one pixel of play.
    EXPECT_TRUE(tickCols.count(c25) || tickCols.count(c25 - 1) || tickCols.count(c25 + 1));
    EXPECT_TRUE(tickCols.count(c7) || tickCols.count(c7 - 1) || tickCols.count(c7 + 1));

    // The y tick at 4 reaches right of the frame line, none elsewhere.
    std::set<int> tickRows;
    // The same scan for the y axis, down one column three pixels to its right. It stays clear of
    // the frame's top at 60 and of the x axis at the bottom.
    for (int y = 62; y < origin.y - 3; ++y)
        if (ink(img.pixel(origin.x + 3, y)))
            tickRows.insert(y);
    int const r4 = cs->m2p(0, 4, true).y;
    ASSERT_FALSE(tickRows.empty());
    for (int y : tickRows)
        EXPECT_LE(std::abs(y - r4), 1) << y;

    // Labels below the x axis sit under the ticks: "2.5" and "seven".
    auto labelNear = [&](int col) {
        for (int y = origin.y + 4; y < origin.y + 30; ++y)
            for (int x = col - 6; x <= col + 6; ++x)
                if (ink(img.pixel(x, y)))
                    return true;
        return false;
    };
    EXPECT_TRUE(labelNear(c25));
    EXPECT_TRUE(labelNear(c7));
    // The value 5 lies between the two given ticks and must have no label under it.
    EXPECT_FALSE(labelNear(cs->m2p(5, 0, true).x));
}

// An axis draws its line, ticks and title in one pass and reports what they
// cover; measured silently it reports the same without ink.
TEST(Axes, OnePassDrawCoversLineTicksAndTitle)
{
    System s("Axes=\"Frame\" AxesTips=\"1\"", viewingBoxXml(0, 10, 0, 10) + "<XAxisTitle>x axis</XAxisTitle>");
    Pixmap px(400, 400);
    px.canvas->antialias(false);
    Rect const frame(60, 60, 340, 340);
    s.layout(px, frame);
    Plot2dAxisBase* x = s.pane->getAxis1();

    // The rectangle goes in as the frame and comes back grown to hold what the axis covers.
    // Measuring, silent drawing and real drawing must all give the same one, since the layout
    // relies on the measure.
    Rect measured = frame;
    x->calcExtension(px.canvas, measured);
    x->drawSilent(true);
    Rect silent = frame;
    // The overload taking a pointer draws the whole axis and reports through it. The one taking a
    // rectangle by value, called below, is the general pane draw.
    x->draw(nullptr, px.canvas, &silent, false);
    EXPECT_EQ(silent, measured);
    // The pane's own draw stays reachable and draws nothing on an axis.
    x->draw(nullptr, px.canvas, frame, false);
    // The silent state stays on until it is reset; without this the drawing on the second pixmap
    // would leave no ink.
    x->drawSilent(false);
    EXPECT_TRUE(px.image().allGray() && !ink(px.image().pixel(200, 200)));

    // A second pixmap keeps the first one as evidence that nothing was drawn silently.
    Pixmap out(400, 400);
    out.canvas->antialias(false);
    Rect drawn = frame;
    x->draw(nullptr, out.canvas, &drawn, false);
    EXPECT_EQ(drawn, measured);
    // Null means that no report is wanted; the axis is simply drawn again over the same pixels.
    x->draw(nullptr, out.canvas, nullptr, false);
    QImage const img = out.image();
    keep(img, "axis_one_pass");
    Point const origin = s.pane->m2p(s.pane->boxMin().x, s.pane->boxMin().y, true);
    // The line, labels and title lie below the frame; the measure holds them.
    EXPECT_TRUE(ink(img.pixel(200, origin.y)));
    EXPECT_GT(drawn.bottom, frame.bottom + 10);
    int inked = 0, stray = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (ink(img.pixel(x, y))) {
                ++inked;
                if (x < drawn.left - 1 || x > drawn.right + 1 || y < drawn.top - 1 || y > drawn.bottom + 1)
                    ++stray;
            }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(stray, 0);
    int below = 0;
    // Starts 20 pixels below the axis, past the tick labels, so that ink found here belongs to the
    // title.
    for (int y = origin.y + 20; y <= drawn.bottom; ++y)
        for (int x = 60; x < 340; ++x)
            below += ink(img.pixel(x, y));
    EXPECT_GT(below, 0) << "no title under the labels";
}

TEST(CoordSystem, DragMovesTheBoxAndStoringWritesModelValues)
{
    System s("", viewingBoxXml(0, 10, 0, 10));
    Pixmap px(400, 400);
    s.layout(px, Rect(0, 0, 400, 400));
    s.pane->draw(nullptr, px.canvas, Rect(0, 0, 400, 400), false);
    double const x0 = s.pane->boxMin().x, x1 = s.pane->boxMax().x, sx = s.pane->scaleX();
    s.pane->handleMove(Point(100, 100), Point(110, 100));
    // The content follows the pointer: ten pixels to the right show smaller x values, so both ends
    // drop by 10 divided by the pixels per unit and the width stays the same.
    EXPECT_NEAR(s.pane->boxMin().x, x0 - 10 / sx, 1e-12);
    EXPECT_NEAR(s.pane->boxMax().x, x1 - 10 / sx, 1e-12);

    // Undo has to be allowed before the box is stored, or there would be nothing to take back.
    s.doc->maxUndoTasks(100);
    double const want[4] = {s.pane->boxMin().x, s.pane->boxMax().x, s.pane->boxMin().y, s.pane->boxMax().y};
    // With null corners the pane's current box is written; the logarithmic case below passes its
    // own corners.
    s.pane->store_viewingbox(s.doc, nullptr, nullptr);
    auto* cs = dynamic_cast<PlotDom::CoordinateSystem2d*>(s.node);
    Mut::Token const names[4] = {PlotDom::tok_ViewingBoxXMin, PlotDom::tok_ViewingBoxXMax,
                                 PlotDom::tok_ViewingBoxYMin, PlotDom::tok_ViewingBoxYMax};
    for (int i = 0; i < 4; ++i) {
        auto* v = dynamic_cast<PlotDom::VExpr*>(cs->findChild(names[i]));
        ASSERT_NE(v, nullptr) << i;
        EXPECT_DOUBLE_EQ(v->val(), want[i]) << i;
    }
    // A stored box is no longer automatic, so the setting drops to 0, and the document is marked
    // as not consistent.
    EXPECT_EQ(cs->getAutoViewingBox(), 0);
    EXPECT_TRUE(s.doc->documentElement()->getAttribute(PlotDom::tok_Consistent) == Mut::BoolVariant(false));
    // One undoable change brings the old box back.
    ASSERT_TRUE(s.doc->canUndo());
    // All the writes of one store form a single step: after one undo the old maximum of 10 is back
    // and nothing more can be undone.
    s.doc->undo();
    EXPECT_DOUBLE_EQ(dynamic_cast<PlotDom::VExpr*>(cs->findChild(names[1]))->val(), 10);
    EXPECT_FALSE(s.doc->canUndo());

    // A logarithmic axis stores model values, which read back the same box.
    System log("CoordinateType=\"LogLin\"", viewingBoxXml(1, 1000, 0, 10));
    // The corners are in the pane's own units, here decades for x. They are stored as 10 to the
    // power 1 and 2, so the document reads 10 and 100.
    PlotDom::P2 tl{1, 10}, br{2, 0};
    log.pane->store_viewingbox(log.doc, &tl, &br);
    auto* lcs = dynamic_cast<PlotDom::CoordinateSystem2d*>(log.node);
    EXPECT_DOUBLE_EQ(dynamic_cast<PlotDom::VExpr*>(lcs->findChild(PlotDom::tok_ViewingBoxXMin))->val(), 10);
    EXPECT_DOUBLE_EQ(dynamic_cast<PlotDom::VExpr*>(lcs->findChild(PlotDom::tok_ViewingBoxXMax))->val(), 100);
    // A new pane on the same element must come back to the decades 1 to 2. It needs a child first,
    // or the stored box would be ignored.
    Plot2dCoordSystem again(log.node, nullptr);
    again.childs.push_back(new RangePane(&again, 1, 2, 0, 1));
    again.ParseChilds();
    EXPECT_NEAR(again.boxMin().x, 1, 1e-12);
    EXPECT_NEAR(again.boxMax().x, 2, 1e-12);
}

// The axis styles on the X server's fonts, saved for a look: every picture
// has ink, and none of it outside the margins preflight reported.
TEST(XvfbAxes, StylesRenderWithinTheirMargins)
{
    struct Case {
        char const* name;
        std::string attrs, inner;
        // The child's range matters only for the first case, which gives no viewing box; the
        // others take their box from the document.
        double x0, x1, y0, y1;
    } const cases[] = {
        {"automatic", "Axes=\"Automatic\" AxesTips=\"1\"",
         "<XAxisTitle>x</XAxisTitle><YAxisTitle>y</YAxisTitle>", -5, 5, -3, 7},
        {"loglog", "CoordinateType=\"LogLog\" Axes=\"Frame\" XTicksBetween=\"9\" YTicksBetween=\"9\" "
                   "XGridVisible=\"1\" YGridVisible=\"1\" XSubgridVisible=\"1\" YSubgridVisible=\"1\"",
         viewingBoxXml(1, 1000, 0.1, 100) + "<XAxisTitle>frequency</XAxisTitle>", 0, 1, 0, 1},
        {"vertical_diagonal", "Axes=\"Boxed\" XTicksLabelStyle=\"Vertical\" YTicksLabelStyle=\"Diagonal\" "
                              "YAxisTitleOrientation=\"Vertical\"",
         viewingBoxXml(-1e6, 1e6, 0, 0.002) + "<YAxisTitle>small</YAxisTitle>", 0, 1, 0, 1},
        {"shifted_top", "Axes=\"Origin\" XTicksLabelStyle=\"Shifted\" AxesTips=\"1\"",
         value("AxesOriginY", 9.5) + viewingBoxXml(0, 100, 0, 10) + "<XAxisTitle>above</XAxisTitle>", 0, 1, 0, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        System s(c.attrs, c.inner, c.x0, c.x1, c.y0, c.y1);
        Pixmap px(420, 320);
        // The frame leaves 60 pixels above it and 80 on the other three sides, room for the labels
        // and titles to go astray visibly.
        Rect const frame(60, 80, 240, 340);
        Rect const m = s.layout(px, frame);
        s.pane->draw(nullptr, px.canvas, frame, false);
        QImage const img = px.image();
        keep(img, (std::string("axes_") + c.name).c_str());
        int inside = 0, stray = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (!ink(img.pixel(x, y)))
                    continue;
                bool const in = x >= frame.left - m.left - 1 && x <= frame.right + m.right + 1 &&
                                y >= frame.top - m.top - 1 && y <= frame.bottom + m.bottom + 1;
                // The conditional picks the counter that is incremented.
                ++(in ? inside : stray);
            }
        // A picture without ink would have no stray pixels either, so a minimum inside the margins
        // is asked for too.
        EXPECT_GT(inside, 200);
        EXPECT_EQ(stray, 0) << "margins " << m.top << " " << m.left << " " << m.bottom << " " << m.right;
    }
}

// Given distances and anchors of any size end their walks: the first tick
// is the first lattice value in the box, and at most about 500 intervals fit.
TEST(CoordSystem, SeededRandomDistancesAndAnchorsEndOnTheLattice)
{
    std::mt19937_64 rng(85);
    std::uniform_real_distribution<double> unit(0, 1);
    // Gives values of either sign whose power of ten runs from -20 to 19, so distance, width and
    // anchor rarely match in size.
    auto wild = [&] { return (unit(rng) - 0.5) * std::pow(10.0, std::floor(unit(rng) * 40) - 20); };
    for (int i = 0; i < 300; ++i) {
        // The added 1e-9 keeps the box from having no width, and the factor puts the anchor far
        // away from it. Walking from there tick by tick would not end in reasonable time.
        double const x0 = wild(), w = std::fabs(wild()) + 1e-9, d = wild(), anchor = wild() * 1e10;
        char input[160];
        // The numbers are printed with all their digits, so a failing case can be entered again
        // exactly.
        std::snprintf(input, sizeof input, "box [%.17g, %.17g], distance %.17g, anchor %.17g", x0, x0 + w, d, anchor);
        System s("", value("XTicksDistance", d) + value("XTicksAnchor", anchor) + viewingBoxXml(x0, x0 + w, 0, 1));
        Pixmap px(100, 100);
        s.layout(px, Rect(10, 10, 90, 90));
        double const lo = s.pane->boxMin().x, hi = s.pane->boxMax().x, step = s.pane->xStep();
        double const first = s.pane->xFirstTick();
        ASSERT_GE(step, 0) << input;
        // A step of 0 means no automatic ticks; there is no lattice to check, and the division
        // further down would fail.
        if (step == 0)
            continue;
        // No more than 500 intervals fit when the step is at least a 500th of the width; the small
        // factor allows for rounding.
        EXPECT_GE(step, (hi - lo) / 500 * (1 - 1e-12)) << input;
        EXPECT_GE(first, lo) << input;
        // If the first tick were a full step or more above the low edge, an earlier lattice value
        // would have been skipped.
        EXPECT_LT(first, lo + step * (1 + 1e-9)) << input;
        Plot2dAxisBase* ax = s.pane->getAxis1();
        // The axis walks its ticks with its own start, end and step, so the number of rounds is
        // bounded here separately.
        EXPECT_LE(std::floor((ax->lastTick() - ax->firstTick()) / ax->tickStep()), 1001) << input;
    }
}

// A drag in a real view shifts the system's box and leaves its own
// viewing box in the document alone: the scene keeps the shift as its zoom.
TEST(CoordSystem, DragInAViewShiftsTheBoxOnly)
{
    Stage<> s(canvasXml("", 0, "<Scene2d><CoordinateSystem2d>" + viewingBoxXml(0, 10, 0, 10) + "</CoordinateSystem2d></Scene2d>"));
    // Undo is allowed from the start, so that the last check would notice any change written to
    // the document.
    s.scene.document->maxUndoTasks(10);
    MDom::Node* node = s.scene.document->documentElement()
                           ->findChild(PlotDom::tok_Scene2d)
                           ->findChild(PlotDom::tok_CoordinateSystem2d);
    // The system is hung under the view's recording scene, so the drag can reach a scene and a
    // view above it, which the panes without a parent in the other tests lack.
    auto* cs = new Plot2dCoordSystem(node, s.view.rec);
    s.view.rec->childs.push_back(cs);
    cs->childs.push_back(new RangePane(cs, 0, 1, 0, 1));
    cs->ParseChilds();
    Pixmap px(400, 400);
    // Preflight alone is enough to give the system its scale; nothing has to be drawn before the
    // drag.
    cs->preflight(nullptr, px.canvas, Rect(0, 0, 400, 400), false);
    double const xmin = cs->boxMin().x, sx = cs->scaleX();
    int const rebuilds = s.view.rebuilds;
    cs->handleMove(Point(100, 100), Point(110, 100));
    EXPECT_NEAR(cs->boxMin().x, xmin - 10 / sx, 1e-12);
    // The shift is applied to the existing panes. A rebuild would read the box from the document
    // again.
    EXPECT_EQ(s.view.rebuilds, rebuilds);
    auto* v = dynamic_cast<PlotDom::VExpr*>(node->findChild(PlotDom::tok_ViewingBoxXMin));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->val(), 0);
    // The setting still has its earlier value; storing the box would have made it 0.
    EXPECT_EQ(dynamic_cast<PlotDom::CoordinateSystem2d*>(node)->getAutoViewingBox(), 31);
    EXPECT_FALSE(s.scene.document->canUndo());
}
