// The axes of a 3D coordinate system: tick values and label placement, the
// four styles and the camera-dependent choice of edges, grid lines on the
// back walls, view fitting with label margins, and the axes as drawn.
#include "canvas_fixture.h"
#include "scene3d_fixture.h"

#include "kalix_pipe.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_axes.h"
#include "scene3d/scene3d_canvas.h"
#include "scene3d/scene3d_coordsys.h"
#include "scene3d/scene3d_eps.h"
#include "scene3d/scene3d_object.h"
#include "scene3d/scene3d_util.h"
#include "scene3d/scene3d_view.h"

#include "plot/plot_coordsys.h"
#include "plot/plot_expr.h"
#include "plot/plot_scene.h"
#include "plot/plot_ticks.h"
#include "plot/plot_tokens.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

using namespace Graph3D;
using PlotDom::getToken;

namespace {

std::string box(double lo[3], double hi[3])
{
    static const char* names[3] = {"X", "Y", "Z"};
    std::ostringstream s;
    for (int i = 0; i < 3; ++i) {
        s << "<ViewingBox" << names[i] << "Min Val=\"" << lo[i] << "\">" << lo[i] << "</ViewingBox"
          << names[i] << "Min>";
        s << "<ViewingBox" << names[i] << "Max Val=\"" << hi[i] << "\">" << hi[i] << "</ViewingBox"
          << names[i] << "Max>";
    }
    return s.str();
}

std::string cube(double lo, double hi)
{
    double l[3] = {lo, lo, lo}, h[3] = {hi, hi, hi};
    return box(l, h);
}

std::string doc(const std::string& csAttrs, const std::string& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Canvas Width=\"60\" Height=\"60\" Layout=\"Absolute\">"
           "<Scene3d Left=\"0\" Bottom=\"0\" Width=\"60\" Height=\"60\" BackgroundColor=\"#ffffff\">"
           "<CoordinateSystem3d " +
           csAttrs + ">" + children + "</CoordinateSystem3d></Scene3d></Canvas>\n";
}

Mut::Ref<PlotDom::PlotDocument> load(const std::string& xpd)
{
    return Scene3dTest::loadXpd(xpd);
}

using Scene3dTest::ImageWidget;

// A canvas over a loaded document, laid out and fitted.
struct Plot {
    explicit Plot(const std::string& xpd) : d(load(xpd))
    {
        sc = new MSceneCanvas(w.canvas(), d.get(), nullptr);
        sc->getGLCanvas()->canvasArea = sc->getRequestedSize();
        sc->updateCanvas();
        sc->resetViews(true);
        if (sc->getScenes().empty())
            throw std::runtime_error("no scene");
    }
    MScene* scene() const { return sc->getScenes()[0].get(); }
    MCoordinateSystem3d* cs() const { return scene()->getView()->getFirstCoordinateSystem(); }
    MAxesNode* axes() const { return cs()->getAxesNode(); }
    PlotDom::CoordinateSystem3d* element() const { return cs()->getElement(); }
    // Looks from `from` (document coordinates) at the box centre, z up, and fits.
    void look(const VRS::Vector& from)
    {
        const VRS::Matrix& s = cs()->getScalingMatrix();
        const VRS::Vector c = cs()->getViewingBox().center();
        scene()->getView()->getLookAt()->set(s * from, s * c, VRS::Vector(0, 0, 1));
        scene()->getView()->setOptimalViewing(false);
    }
    QImage render() const
    {
        const VRS::Area size = sc->getRequestedSize();
        return const_cast<ImageWidget&>(w).renderPixmap(size.width, size.height).toImage();
    }
    // An engine under the view's matrices, in document coordinates.
    VRS::SO<VRS::Engine> engine() const
    {
        VRS::SO<VRS::Engine> e(new VRS::Engine);
        e->setBaseViewport(scene()->getViewport()->getArea());
        e->setProjectionMatrix(scene()->getView()->projectionMatrix());
        e->setModelviewMatrix(scene()->getView()->orientationMatrix() * cs()->getScalingMatrix());
        return e;
    }
    ImageWidget w;
    Mut::Ref<PlotDom::PlotDocument> d;
    Mut::Ref<MSceneCanvas> sc;
};

// A perspective camera at `from` aimed at `to`, z up, in document coordinates.
VRS::SO<VRS::Engine> camera(const VRS::Vector& from, const VRS::Vector& to = VRS::Vector())
{
    VRS::SO<VRS::Engine> e(new VRS::Engine);
    e->setBaseViewport(VRS::Area(0, 0, 400, 400));
    e->setProjectionMatrix(VRS::Perspective(30, 0.1, 100).matrix());
    e->setModelviewMatrix(VRS::LookAt(from, to, VRS::Vector(0, 0, 1)).matrix());
    return e;
}

MDom::Element* child(MDom::Node* parent, int id)
{
    for (MDom::Node* c = parent->firstChild(); c; c = c->nextSibling())
        if (c->nodeName() == getToken(id))
            return static_cast<MDom::Element*>(c);
    return nullptr;
}

void expectVector(const VRS::Vector& a, const VRS::Vector& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-12) << what;
    EXPECT_NEAR(a.y, b.y, 1e-12) << what;
    EXPECT_NEAR(a.z, b.z, 1e-12) << what;
}

// The format of a number label: "f" or "e" and the digits after the
// point; empty for a label that is no number.  unit is the value of one in
// its last digit.
std::string formatOf(const std::string& label, double* unit = nullptr)
{
    static const std::regex number("-?[0-9]+(\\.([0-9]+))?(e([-+]?[0-9]+))?");
    std::smatch m;
    if (!std::regex_match(label, m, number))
        return std::string();
    const int digits = m[2].matched ? int(m[2].length()) : 0;
    const int exponent = m[4].matched ? std::stoi(m[4].str()) : 0;
    if (unit)
        *unit = std::pow(10.0, exponent - digits);
    return (m[3].matched ? "e" : "f") + std::to_string(digits);
}

std::vector<double> values(const MTickList& t)
{
    std::vector<double> v;
    for (auto& m : t.majors)
        v.push_back(m.first);
    return v;
}

// A random range lo <= hi on a random decimal scale from 10^-decades to
// 10^decades, and more numbers from -1 to 1 from the same seeded source.
struct RandomRange {
    RandomRange(unsigned seed, int decades) : rng(seed), decades(decades) {}
    double unit() { return dist(rng); }
    void next()
    {
        scale = std::pow(10.0, std::floor(unit() * decades));
        lo = unit() * scale;
        hi = unit() * scale;
        if (lo > hi)
            std::swap(lo, hi);
    }
    std::mt19937 rng;
    std::uniform_real_distribution<double> dist{-1, 1};
    int decades;
    double scale = 1, lo = 0, hi = 0;
};

}  // namespace

// ---- tick values, lengths and label placement --------------------------------

TEST(Scene3dAxisTicks, RegularAutomaticAndExplicitTicks)
{
    const Mut::Token none = getToken(PlotDom::id_None), normal = getToken(PlotDom::id_Normal);
    // No distance and no ticks number: nothing.
    EXPECT_TRUE(MAxis::computeTicks(0, 2, 0, 0, none, 3, 50, nullptr).majors.empty());

    // Distance 0.5 from anchor 0.25, one tick between.
    MTickList t = MAxis::computeTicks(0, 2, 0.25, 0.5, none, 1, 50, nullptr);
    EXPECT_EQ(values(t), (std::vector<double>{0.25, 0.75, 1.25, 1.75}));
    std::multiset<double> minors(t.minors.begin(), t.minors.end());
    EXPECT_EQ(minors, (std::multiset<double>{0, 0.5, 1.0, 1.5, 2.0}));

    // A value within 1e-14 of the range's size is zero.
    t = MAxis::computeTicks(-1e-16, 1, 2e-17, 1, none, 0, 50, nullptr);
    ASSERT_FALSE(t.majors.empty());
    EXPECT_EQ(t.majors[0].first, 0.0);
    EXPECT_EQ(t.majors[0].second, "0");

    // Automatic ticks over a range of a few units.
    t = MAxis::computeTicks(-1, 1, 0, 0, normal, 0, 60, nullptr);
    EXPECT_GE(t.majors.size(), 3u);
    for (auto& m : t.majors) {
        EXPECT_GE(m.first, -1 - 1e-12);
        EXPECT_LE(m.first, 1 + 1e-12);
    }
}

TEST(Scene3dAxisTicks, ExplicitTicksStopAtTheFirstOutsideTheRange)
{
    auto d = load(doc("", "<XTicksAt><TickPos><VExpr Val=\"0.2\">0.2</VExpr><Title>low</Title>"
                          "</TickPos><TickPos><VExpr Val=\"0.6\">0.6</VExpr></TickPos>"
                          "<TickPos><VExpr Val=\"5\">5</VExpr></TickPos>"
                          "<TickPos><VExpr Val=\"0.7\">0.7</VExpr></TickPos></XTicksAt>"
                          "<YTicksAt><TickPos><VExpr Val=\"5\">5</VExpr></TickPos>"
                          "<TickPos><VExpr Val=\"0.5\">0.5</VExpr></TickPos>"
                          "<TickPos><VExpr Val=\"0.7\">0.7</VExpr></TickPos></YTicksAt>"));
    MDom::Node* cs = child(child(d->documentElement(), PlotDom::id_Scene3d),
                           PlotDom::id_CoordinateSystem3d);
    auto* x = dynamic_cast<PlotDom::XTicksAt*>(child(cs, PlotDom::id_XTicksAt));
    auto* y = dynamic_cast<PlotDom::XTicksAt*>(child(cs, PlotDom::id_YTicksAt));
    ASSERT_TRUE(x && y);
    const Mut::Token none = getToken(PlotDom::id_None);
    MTickList t = MAxis::computeTicks(0, 1, 0, 0, none, 0, 50, x);
    ASSERT_EQ(t.majors.size(), 2u);
    EXPECT_EQ(t.majors[0], std::make_pair(0.2, std::string("low")));
    EXPECT_EQ(t.majors[1].first, 0.6);
    EXPECT_EQ(t.majors[1].second, "0.6");
    EXPECT_TRUE(MAxis::computeTicks(0, 1, 0, 0, none, 0, 50, y).majors.empty());
}

TEST(Scene3dAxisTicks, BadDistancesAndRangesGiveNoTicksAndNoEndlessWalk)
{
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    const Mut::Token none = getToken(PlotDom::id_None), high = getToken(PlotDom::id_High);
    const struct {
        double lo, hi, anchor, distance;
    } empty[] = {{0, 1, 0, -0.5}, {0, 1, 0, nan},  {0, 1, 0, inf}, {0, 1, nan, 0.1},
                 {0, inf, 0, 0.1}, {-inf, 1, 0, 0.1}, {nan, 1, 0, 0.1}};
    for (auto& c : empty) {
        MTickList t = MAxis::computeTicks(c.lo, c.hi, c.anchor, c.distance, none, 4, 50, nullptr);
        EXPECT_TRUE(t.majors.empty() && t.minors.empty())
            << c.lo << " " << c.hi << " " << c.anchor << " " << c.distance;
    }
    EXPECT_TRUE(MAxis::computeTicks(0, inf, 0, 0, high, 1, 50, nullptr).majors.empty());
    // The widest finite range walks a bounded number of steps.
    EXPECT_LE(MAxis::computeTicks(-1e308, 1e308, 0, 1, none, 1, 50, nullptr).majors.size(), 1001u);
    // A step far too small for the range is widened, not walked, also
    // from a far anchor.
    EXPECT_LE(MAxis::computeTicks(0, 1, 1e300, 1e-300, none, 0, 50, nullptr).majors.size(), 1001u);
    MTickList t = MAxis::computeTicks(0, 1e6, 0, 1e-9, none, 9, 50, nullptr);
    EXPECT_GT(t.majors.size(), 1u);
    EXPECT_LE(t.majors.size(), 1001u);
    EXPECT_LE(t.minors.size(), 10u * 1001u);
}

TEST(Scene3dAxisTicks, RegularTicksLieOnTheAnchorLatticeInsideTheRange)
{
    RandomRange r(20261216, 6);
    const Mut::Token none = getToken(PlotDom::id_None);
    for (int round = 0; round < 2000; ++round) {
        r.next();
        const double lo = r.lo, hi = r.hi, scale = r.scale;
        const double step = std::fabs(r.unit()) * scale * 0.3 + scale * 1e-3;
        const double anchor = r.unit() * scale * 10;
        const long between = long(std::fabs(r.unit()) * 4);
        const MTickList t = MAxis::computeTicks(lo, hi, anchor, step, none, between, 50, nullptr);
        std::ostringstream in;
        in.precision(17);
        in << "lo " << lo << " hi " << hi << " anchor " << anchor << " step " << step
           << " between " << between;
        const double slack = 1e-9 * std::max({std::fabs(lo), std::fabs(hi), step});
        ASSERT_LE(t.majors.size(), 1002u) << in.str();
        for (size_t i = 0; i < t.majors.size(); ++i) {
            const double v = t.majors[i].first;
            ASSERT_GE(v, lo - slack) << in.str();
            ASSERT_LE(v, hi + slack) << in.str();
            // On the lattice of the anchor (the step may have been widened
            // to a power-of-two multiple, which stays on it).
            const double k = (v - anchor) / step;
            ASSERT_NEAR(k, std::round(k), 1e-6 * std::max(1.0, std::fabs(k))) << in.str();
            if (i > 0) {
                ASSERT_GT(v, t.majors[i - 1].first) << in.str();
            }
        }
        // No lattice value of the range is missed before the first tick.
        if (!t.majors.empty() && step >= (hi - lo) / 500) {
            ASSERT_LT(t.majors[0].first - step, lo + slack) << in.str();
        }
        if (t.majors.empty() && step >= (hi - lo) / 500) {
            // Then no lattice value lies in the range.
            const double k = std::ceil((lo - anchor) / step);
            ASSERT_GT(anchor + k * step, hi - slack) << in.str();
        }
        std::set<double> seen;
        for (double m : t.minors) {
            ASSERT_GE(m, lo - slack) << in.str();
            ASSERT_LE(m, hi + slack) << in.str();
            ASSERT_TRUE(seen.insert(m).second) << in.str() << " minor " << m;
        }
    }
}

// Automatic ticks over random ranges and axis lengths: the labels of one
// axis share one format and each reads back as its value.
TEST(Scene3dAxisTicks, AutomaticLabelsShareOneFormat)
{
    RandomRange r(20261217, 4);
    const Mut::Token normal = getToken(PlotDom::id_Normal);
    for (int round = 0; round < 3000; ++round) {
        r.next();
        const double lo = r.lo, hi = r.hi;
        if (hi - lo < r.scale * 1e-3)
            continue;
        const double mm = 10 + std::fabs(r.unit()) * 150;
        const MTickList t = MAxis::computeTicks(lo, hi, 0, 0, normal, 1, mm, nullptr);
        std::ostringstream in;
        in.precision(17);
        in << "lo " << lo << " hi " << hi << " length " << mm << " mm:";
        for (auto& m : t.majors)
            in << " " << m.second;
        std::set<std::string> formats;
        for (auto& m : t.majors) {
            double unit = 0;
            const std::string f = formatOf(m.second, &unit);
            formats.insert(f);
            ASSERT_FALSE(f.empty()) << in.str();
            EXPECT_NEAR(std::stod(m.second), m.first, 0.5 * unit * (1 + 1e-9)) << in.str();
        }
        ASSERT_LE(formats.size(), 1u) << in.str();
    }
}

TEST(Scene3dAxisTicks, SimilarLengthsAreEqualised)
{
    const struct {
        double in[3], out[3];
    } cases[] = {{{40, 50, 100}, {45, 45, 100}},
                 {{100, 40, 50}, {100, 45, 45}},
                 {{40, 100, 50}, {45, 100, 45}},
                 {{30, 40, 50}, {40, 40, 40}},
                 {{10, 100, 1000}, {10, 100, 1000}},
                 {{0, 0, 80}, {0, 0, 80}}};
    for (auto& c : cases) {
        double l[3] = {c.in[0], c.in[1], c.in[2]};
        MAxesNode::equalizeLengths(l);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(l[i], c.out[i]) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
}

// Labels w pixels wide along a line, `spacing` apart: each kept pair of
// neighbours is at least the gap apart, on multiples of k * step.
TEST(Scene3dAxisTicks, CrowdedLabelsAreThinnedOnTheirLattice)
{
    const struct {
        double anchor, distance;  // distance 0: automatic ticks 0 .. 10
        int dx, dy;               // pixels from one label to the next
        std::vector<double> shown;
    } cases[] = {
        {0, 0, 20, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {0, 0, 12, 0, {0, 2, 4, 6, 8, 10}},  // 10 wide + gap 3 > 12
        {0, 0, 5, 0, {0, 4, 8}},
        {0, 0, 2, 0, {0, 10}},
        {0, 0, 0, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // 14 high + gap 2 fits
        {0, 0, 0, 15, {0, 2, 4, 6, 8, 10}},
        {0, 0, 6, 10, {0, 2, 4, 6, 8, 10}},  // clear across, not down
        {0, 0, 0, 0, {0}},                    // all on one spot: one label
        {0.5, 1, 5, 0, {0.5, 4.5, 8.5}},      // counted from the anchor
    };
    for (auto& c : cases) {
        MTickList t = MAxis::computeTicks(0, 10, c.anchor, c.distance, getToken(PlotDom::id_Normal),
                                          0, 100, nullptr);
        ASSERT_EQ(t.regular, t.majors.size());
        t.majors.emplace_back(5.5, "here");  // an explicit tick keeps its label
        std::vector<QRect> boxes;
        for (size_t i = 0; i < t.majors.size(); ++i)
            boxes.emplace_back(int(i) * c.dx, int(i) * c.dy, 10, 14);
        const std::vector<bool> shown = MAxis::thinLabels(t, boxes, c.dy ? 2 : 3);
        std::vector<double> got;
        for (size_t i = 0; i < t.regular; ++i)
            if (shown[i])
                got.push_back(t.majors[i].first);
        EXPECT_EQ(got, c.shown) << c.dx << "," << c.dy << " from " << c.anchor;
        EXPECT_TRUE(shown.back()) << c.dx << "," << c.dy;
    }
}

TEST(Scene3dAxisTicks, LabelAlignmentAndTitleOffset)
{
    VRS::SO<VRS::KxBitmapFont> font(
        VRS::KxBitmapFont::searchFont(MText2d::defaultFamily, false, false, 16));
    ASSERT_TRUE(font);
    int h, v, dx, dy;
    MAxis::getLabelAlignment(font.get(), VRS::Vector(0, 1, 0), h, v, dx, dy);
    EXPECT_EQ(std::vector<int>({h, v, dx, dy}), std::vector<int>({1, 0, 0, 0}));
    MAxis::getLabelAlignment(font.get(), VRS::Vector(0, -3, 0), h, v, dx, dy);
    EXPECT_EQ(std::vector<int>({h, v, dx, dy}), std::vector<int>({1, 2, 0, 0}));
    MAxis::getLabelAlignment(font.get(), VRS::Vector(1, 0, 0), h, v, dx, dy);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 1);
    EXPECT_GT(dx, 0);
    MAxis::getLabelAlignment(font.get(), VRS::Vector(-1, -1, 0), h, v, dx, dy);
    EXPECT_EQ(std::vector<int>({h, v, dx, dy}), std::vector<int>({2, 2, 0, 0}));
    MAxis::getLabelAlignment(nullptr, VRS::Vector(1, 0, 0), h, v, dx, dy);
    EXPECT_EQ(std::vector<int>({h, v, dx, dy}), std::vector<int>({0, 3, 0, 0}));

    int ox, oy;
    MAxis::getTitleOffset(nullptr, 10, 7, 0, 3, ox, oy);
    EXPECT_EQ(ox, 15);
    EXPECT_EQ(oy, 12);
    MAxis::getTitleOffset(nullptr, 10, 7, 2, 2, ox, oy);
    EXPECT_EQ(ox, -15);
    EXPECT_EQ(oy, -12);
    MAxis::getTitleOffset(font.get(), 10, 7, 1, 1, ox, oy);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
}

// ---- styles and the camera ----------------------------------------------------

TEST(Scene3dAxesNode, NoneAutomaticAndOriginStyles)
{
    {
        Plot p(doc("Axes=\"None\"", cube(-1, 1)));
        MAxesNode* a = p.axes();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getStyleCode(), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a->getAxis(i)->getRoot()->nodeState(), 0) << i;
        // The automatic layout still stands.
        expectVector(a->getAxis(0)->getStart(), VRS::Vector(-1, 0, 0), "none x");
        auto e = camera(VRS::Vector(10, 10, 10));
        EXPECT_TRUE(a->getBoundingBox(e.get()).isEmpty());
        const MAxesMargins m = p.cs()->getAxesMargins(e.get(), VRS::Area(150, 150, 100, 100));
        EXPECT_EQ(m.left + m.right + m.top + m.bottom, 0);
    }
    {
        double lo[3] = {1, -3, -1}, hi[3] = {2, -1, 1};
        Plot p(doc("Axes=\"Automatic\"", box(lo, hi)));
        MAxesNode* a = p.axes();
        EXPECT_EQ(a->getStyleCode(), 4);
        expectVector(a->getAxis(0)->getStart(), VRS::Vector(1, -1, 0), "x from");
        expectVector(a->getAxis(0)->getEnd(), VRS::Vector(2, -1, 0), "x to");
        expectVector(a->getAxis(1)->getStart(), VRS::Vector(1, -3, 0), "y from");
        expectVector(a->getAxis(2)->getStart(), VRS::Vector(1, -1, -1), "z from");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(a->getAxis(i)->getRoot()->nodeState(), 2) << i;
            EXPECT_TRUE(a->getAxis(i)->centredTicks);
        }
    }
    {
        Plot p(doc("Axes=\"Origin\"", cube(-1, 1) +
                                          "<AxesOriginX Val=\"0.5\">0.5</AxesOriginX>"
                                          "<AxesOriginY Val=\"0.5\">0.5</AxesOriginY>"
                                          "<AxesOriginZ Val=\"5\">5</AxesOriginZ>"));
        MAxesNode* a = p.axes();
        EXPECT_EQ(a->getStyleCode(), 3);
        expectVector(a->getAxesOrigin(), VRS::Vector(0.5, 0.5, 5), "origin");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a->getAxis(i)->getRoot()->nodeState(), 0) << i;
        // Moving the origin into the box shows the axes through it.
        auto* oz = dynamic_cast<PlotDom::PlotElement*>(child(p.element(), PlotDom::id_AxesOriginZ));
        oz->setAttributeString(getToken(PlotDom::id_Val), "0.25");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a->getAxis(i)->getRoot()->nodeState(), 2) << i;
        expectVector(a->getAxis(0)->getStart(), VRS::Vector(-1, 0.5, 0.25), "x through origin");
        // Removing the y origin sets it to 0.
        p.element()->removeChild(child(p.element(), PlotDom::id_AxesOriginY));
        EXPECT_EQ(a->getAxesOrigin().y, 0);
        expectVector(a->getAxis(0)->getStart(), VRS::Vector(-1, 0, 0.25), "x after removal");
    }
}

TEST(Scene3dAxesNode, BoxedAxesFollowTheCamera)
{
    Plot p(doc("Axes=\"Boxed\"", cube(-1, 1)));
    MAxesNode* a = p.axes();
    EXPECT_EQ(a->getStyleCode(), 1);
    EXPECT_FALSE(a->getTipsAllowed());
    a->preEvaluate(camera(VRS::Vector(10, 10, 10)).get());
    MAxis *x = a->getAxis(0), *y = a->getAxis(1), *z = a->getAxis(2);
    expectVector(z->getStart(), VRS::Vector(1, -1, -1), "z from");
    expectVector(z->getEnd(), VRS::Vector(1, -1, 1), "z to");
    expectVector(z->tickDirection, VRS::Vector(0, -1, 0), "z ticks");
    expectVector(y->getStart(), VRS::Vector(1, -1, -1), "y from");
    expectVector(y->getEnd(), VRS::Vector(1, 1, -1), "y to");
    expectVector(y->tickDirection, VRS::Vector(1, 0, 0), "y ticks");
    expectVector(x->getStart(), VRS::Vector(-1, 1, -1), "x from");
    expectVector(x->getEnd(), VRS::Vector(1, 1, -1), "x to");
    expectVector(x->tickDirection, VRS::Vector(0, 1, 0), "x ticks");
    EXPECT_EQ(a->getBoxPoints().size(), 18u);
    EXPECT_FALSE(x->centredTicks);
    EXPECT_GT(x->majorTickPointCount(), 0u);
    EXPECT_FALSE(a->getBoundingBox(camera(VRS::Vector(10, 10, 10)).get()).isEmpty());

    p.element()->setAttributeString(getToken(PlotDom::id_XAxisVisible), "false");
    EXPECT_EQ(x->getRoot()->nodeState(), 0);
    a->preEvaluate(camera(VRS::Vector(10, 10, 11)).get());
    EXPECT_EQ(a->getBoxPoints().size(), 12u);

    // From inside the box no face is in front: the default corner.
    a->preEvaluate(camera(VRS::Vector(0.1, 0.2, 0.3), VRS::Vector(1, 0, 0)).get());
    expectVector(x->tickDirection, VRS::Vector(0, 0, -1), "default x ticks");
    expectVector(y->tickDirection, VRS::Vector(-1, 0, 0), "default y ticks");
    expectVector(z->getStart(), VRS::Vector(1, 1, -1), "default z from");
}

TEST(Scene3dAxesNode, TickSettingsComeFromTheChildren)
{
    double lo[3] = {0, 0, 0}, hi[3] = {2, 1, 1};
    Plot p(doc("Axes=\"Frame\" XTicksBetween=\"1\" YTicksNumber=\"None\"",
               box(lo, hi) + "<XTicksAnchor Val=\"0.25\">0.25</XTicksAnchor>"
                             "<XTicksDistance Val=\"0.5\">0.5</XTicksDistance>"
                             "<XAxisTitle>time</XAxisTitle>"));
    MAxesNode* a = p.axes();
    a->preEvaluate(camera(VRS::Vector(10, 10, 10)).get());
    MAxis* x = a->getAxis(0);
    std::multiset<double> majors(x->getMajorValues().begin(), x->getMajorValues().end());
    EXPECT_EQ(majors, (std::multiset<double>{0.25, 0.75, 1.25, 1.75}));
    EXPECT_EQ(x->getMinorValues().size(), 5u);
    // The four labels would overlap on this small view: every other one,
    // counted from the anchor, is drawn.
    std::set<double> labelled;
    for (VRS::KxBitmapText* t : x->getLabels()->contentOf<VRS::KxBitmapText>())
        labelled.insert(t->position().x);
    EXPECT_EQ(labelled, (std::set<double>{0.25, 1.25}));
    EXPECT_TRUE(a->getAxis(1)->getMajorValues().empty());
    EXPECT_TRUE(a->getAxis(1)->getLabels()->size() == 0);
    ASSERT_NE(x->getTitle(), nullptr);
    EXPECT_EQ(x->getTitle()->text(), "time");

    // Edited title text follows.
    auto* text = dynamic_cast<MDom::Text*>(child(p.element(), PlotDom::id_XAxisTitle)->firstChild());
    ASSERT_NE(text, nullptr);
    text->setData("t [s]");
    EXPECT_EQ(x->getTitle()->text(), "t [s]");

    // Without the distance the ticks are automatic again; without the
    // title element the title is empty.
    p.element()->removeChild(child(p.element(), PlotDom::id_XTicksDistance));
    EXPECT_EQ(x->ticksDistance, 0);
    p.element()->removeChild(child(p.element(), PlotDom::id_XAxisTitle));
    EXPECT_EQ(x->getTitle()->text(), "");
    a->preEvaluate(camera(VRS::Vector(10, 10, 12)).get());
    EXPECT_GE(x->getMajorValues().size(), 2u);
}

// ---- grid ---------------------------------------------------------------------

TEST(Scene3dGridPlane, GridLinesLieOnTheBackWalls)
{
    Plot p(doc("XGridVisible=\"true\" YGridVisible=\"true\" ZGridVisible=\"true\" "
               "XSubgridVisible=\"true\" XTicksBetween=\"1\" GridLineStyle=\"Dashed\" SubgridLineStyle=\"Dotted\"",
               cube(0, 1)));
    MAxesNode* a = p.axes();
    a->preEvaluate(camera(VRS::Vector(10, 10, 10), VRS::Vector(0.5, 0.5, 0.5)).get());
    MGridPlane* g = a->getGridPlane();
    EXPECT_EQ(g->getCurrentBackFaces(), 1u | 4u | 16u);
    EXPECT_EQ(g->getGridLineStyle()->pattern(), 0x00FFu);
    EXPECT_EQ(g->getSubgridLineStyle()->pattern(), 0x3333u);
    EXPECT_EQ(a->mmToPixels(0), 0);
    EXPECT_NEAR(g->getGridLineStyle()->pixelSize(), a->mmToPixels(0.2), 1e-9);
    const std::vector<VRS::Vector>& pts = g->getGridPoints();
    ASSERT_FALSE(pts.empty());
    ASSERT_EQ(pts.size() % 2, 0u);
    int xLines[3] = {0, 0, 0};  // X lines on the walls x = 0, y = 0, z = 0
    for (size_t i = 0; i < pts.size(); i += 2) {
        const VRS::Vector &u = pts[i], &v = pts[i + 1];
        int wall = -1;
        for (int c = 0; c < 3; ++c)
            if (u[c] == 0 && v[c] == 0)
                wall = c;
        EXPECT_GE(wall, 0) << "segment off the back walls";
        // A line of the X family keeps x and runs along y or z.
        if (u.x == v.x && (u.y != v.y || u.z != v.z) && wall > 0)
            ++xLines[wall];
    }
    EXPECT_GT(xLines[1], 0);
    EXPECT_GT(xLines[2], 0);
    EXPECT_FALSE(g->getSubgridPoints().empty());
    EXPECT_GT(g->getRoot()->size(), 0u);

    // A camera move that keeps the walls keeps the lines and their cached list.
    VRS::SceneNode* cache = g->getRoot()->element(2);
    ASSERT_NE(dynamic_cast<VRS::Cache*>(cache), nullptr);
    const std::vector<VRS::Vector> before = pts;
    const uint64_t stamp = static_cast<VRS::Cache*>(cache)->content()->modificationStamp();
    a->preEvaluate(camera(VRS::Vector(10, 11, 10), VRS::Vector(0.5, 0.5, 0.5)).get());
    EXPECT_EQ(g->getCurrentBackFaces(), 1u | 4u | 16u);
    EXPECT_EQ(g->getGridPoints(), before);
    EXPECT_EQ(static_cast<VRS::Cache*>(cache)->content()->modificationStamp(), stamp);

    // From the other side the grid moves to the other walls, through the
    // same cache with its content marked.
    a->preEvaluate(camera(VRS::Vector(-10, -10, -10), VRS::Vector(0.5, 0.5, 0.5)).get());
    EXPECT_EQ(g->getCurrentBackFaces(), 2u | 8u | 32u);
    EXPECT_NE(g->getGridPoints(), before);
    EXPECT_EQ(g->getRoot()->element(2), cache);
    EXPECT_GT(static_cast<VRS::Cache*>(cache)->content()->modificationStamp(), stamp);
}

TEST(Scene3dGridPlane, HiddenGridStaysEmpty)
{
    Plot p(doc("", cube(0, 1)));
    MAxesNode* a = p.axes();
    for (const VRS::Vector& from : {VRS::Vector(10, 10, 10), VRS::Vector(-5, 3, 2)}) {
        a->preEvaluate(camera(from, VRS::Vector(0.5, 0.5, 0.5)).get());
        EXPECT_TRUE(a->getGridPlane()->getGridPoints().empty());
        EXPECT_TRUE(a->getGridPlane()->getSubgridPoints().empty());
        EXPECT_EQ(a->getGridPlane()->getRoot()->size(), 0u);
    }
}

// ---- margins and view fitting -------------------------------------------------

TEST(Scene3dAxesNode, MarginsAndViewFittingLeaveRoomForLabels)
{
    Plot boxed(doc("Axes=\"Boxed\"", cube(-1, 1)));
    auto e = boxed.engine();
    const VRS::Area whole = boxed.scene()->getViewport()->getArea();
    // A small area in the middle: the labels stand out of it.
    const VRS::Area middle(whole.x + whole.width / 2 - 5, whole.y + whole.height / 2 - 5, 10, 10);
    const MAxesMargins m = boxed.cs()->getAxesMargins(e.get(), middle);
    EXPECT_GT(m.left + m.right, 0);
    EXPECT_GT(m.top + m.bottom, 0);

    // The fitted box is smaller with labels than without axes.
    Plot bare(doc("Axes=\"None\"", cube(-1, 1)));
    auto extent = [](Plot& p) {
        auto eng = p.engine();
        PixelTransform T(eng.get());
        double lo = 1e300, hi = -1e300;
        for (int i = 0; i < 8; ++i) {
            const VRS::Vector q =
                T * VRS::Vector(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
            lo = std::min(lo, q.x);
            hi = std::max(hi, q.x);
        }
        return hi - lo;
    };
    EXPECT_LT(extent(boxed), extent(bare) - 2);
}

// ---- pixels --------------------------------------------------------------------

namespace {

bool near(const QImage& img, double x, double y, int r, bool (*pred)(QRgb))
{
    const int cx = int(std::lround(x)), cy = img.height() - 1 - int(std::lround(y));
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int px = cx + dx, py = cy + dy;
            if (px >= 0 && py >= 0 && px < img.width() && py < img.height() &&
                pred(img.pixel(px, py)))
                return true;
        }
    return false;
}

bool reddish(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}

bool bluish(QRgb c)
{
    return qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100;
}

bool greenish(QRgb c)
{
    return qGreen(c) > 120 && qRed(c) < 100 && qBlue(c) < 100;
}

int count(const QImage& img, bool (*pred)(QRgb))
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += pred(img.pixel(x, y));
    return n;
}

// Probes at 3/10 and 7/10 along the twelve edges of the cube [-1, 1]^3,
// mapped to window pixels by T and, given a window size, scaled from it to
// the image: how many lie within r pixels of a reddish one (probes counts
// them all).
int cubeEdgeHits(const QImage& img, const PixelTransform& T, const VRS::Area* window, int r,
                 int& probes)
{
    auto corner = [](int c) { return VRS::Vector(c & 4 ? 1 : -1, c & 2 ? 1 : -1, c & 1 ? 1 : -1); };
    int hit = 0;
    probes = 0;
    for (int edge = 0; edge < 12; ++edge) {
        const VRS::Vector a = corner(MAxesNode::EDGE_CORNER[edge][0]),
                          b = corner(MAxesNode::EDGE_CORNER[edge][1]);
        for (double t : {0.3, 0.7}) {
            const VRS::Vector q = T * (a + (b - a) * t);
            ++probes;
            if (window)
                hit += near(img, q.x * img.width() / window->width,
                            q.y * img.height() / window->height, r, reddish);
            else
                hit += near(img, q.x, q.y, r, reddish);
        }
    }
    return hit;
}

const char* const styled = "AxesLineColor=\"#ff0000\" AxesLineWidth=\"0.5\" "
                           "TicksLabelFont=\"'Helvetica' 9 #0000ff Left\" ";

}  // namespace

TEST(Scene3dAxesPixels, BoxedAxesTicksLabelsAndGrid)
{
    Plot p(doc(std::string(styled) + "Axes=\"Boxed\"", cube(-1, 1)));
    p.look(VRS::Vector(10, 10, 10));
    const QImage img = p.render();
    ASSERT_FALSE(img.isNull());
    const char* dir = std::getenv("KXSCENE3D_PNG_DIR");
    img.save(QString::fromLocal8Bit(dir ? dir : ".") + "/axes_boxed.png");

    auto e = p.engine();
    PixelTransform T(e.get());
    // The drawn box edges (the three hidden ones behind are drawn too).
    int edges = 0;
    const int hit = cubeEdgeHits(img, T, nullptr, 2, edges);
    EXPECT_GE(hit, edges - 2) << hit << " of " << edges;
    EXPECT_GT(count(img, bluish), 30);
    // Points of the front faces off their diagonals lie between the drawn
    // edges (the back edges project onto the diagonals).
    for (const VRS::Vector& f :
         {VRS::Vector(1, 0.5, 0), VRS::Vector(0.5, 1, 0), VRS::Vector(0, 0.5, 1)}) {
        const VRS::Vector c = T * f;
        EXPECT_FALSE(near(img, c.x, c.y, 3, reddish)) << f.x << f.y << f.z;
        EXPECT_FALSE(near(img, c.x, c.y, 3, bluish)) << f.x << f.y << f.z;
    }
    EXPECT_EQ(count(img, greenish), 0);

    // Hidden axes draw nothing of theirs.
    p.element()->setAttributeString(getToken(PlotDom::id_Axes), "None");
    const QImage none = p.render();
    EXPECT_EQ(count(none, reddish), 0);
    EXPECT_EQ(count(none, bluish), 0);

    // A visible grid adds lines.
    p.element()->setAttributeString(getToken(PlotDom::id_Axes), "Boxed");
    p.element()->setAttributeString(getToken(PlotDom::id_GridLineColor), "#00c000");
    p.element()->setAttributeString(getToken(PlotDom::id_XGridVisible), "true");
    p.element()->setAttributeString(getToken(PlotDom::id_ZGridVisible), "true");
    const QImage grid = p.render();
    grid.save(QString::fromLocal8Bit(dir ? dir : ".") + "/axes_grid.png");
    EXPECT_GT(count(grid, greenish), 50);
}

TEST(Scene3dAxesPixels, StoredAndReloadedPlotRendersTheSameImage)
{
    Plot p(doc(std::string(styled) + "Axes=\"Frame\" YGridVisible=\"true\"",
               cube(-1, 1) + "<ZAxisTitle>height</ZAxisTitle>"));
    p.sc->storeViews();
    const QImage first = p.render();
    const char* dir = std::getenv("KXSCENE3D_PNG_DIR");
    first.save(QString::fromLocal8Bit(dir ? dir : ".") + "/axes_frame.png");
    std::ostringstream os;
    p.d->putXml(os);
    Plot q(os.str());
    const QImage second = q.render();
    ASSERT_EQ(first.size(), second.size());
    long differ = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            differ += first.pixel(x, y) != second.pixel(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(count(second, reddish), 30);
}

namespace {

// Writes what the plot draws through the feedback buffer as EPS to
// base.eps (its text in eps) and, with Ghostscript there, rasterises it
// at dpi to the image; false when there is no Ghostscript.
bool exportEps(Plot& p, const std::string& base, double dpi, std::string& eps, QImage& img)
{
    const VRS::Area size = p.sc->getRequestedSize();
    p.render();  // makes the GL side and its synthesizer
    std::vector<float> buffer(400000, 0.0f);
    p.w.canvas()->setFeedbackBuffer(buffer.data(), int(buffer.size()));
    p.render();
    const int n = p.w.canvas()->getRenderResult();
    p.w.canvas()->setFeedbackBuffer(nullptr, 0);
    EXPECT_GT(n, 0);
    // The page is the 60 mm canvas.
    const float page = float(60 * 56.7);
    {
        std::ofstream out(base + ".eps");
        MEPSFeedbackVectorizer v(out, page, page, float(size.width), float(size.height));
        v.putHeader(p.d.get());
        EXPECT_TRUE(v.parseFeedbackBuffer(buffer.data(), buffer.data() + std::max(n, 0), nullptr));
        v.putFooter();
    }
    std::ifstream in(base + ".eps");
    std::stringstream text;
    text << in.rdbuf();
    eps = text.str();
    const char* gs = std::getenv("KXSCENE3D_GS");
    if (!gs || !*gs)
        return false;
    img = Scene3dTest::ghostscriptPng(gs, base, QString::number(dpi, 'f', 4));
    return true;
}

std::string outBase(const char* name)
{
    const char* dir = std::getenv("KXSCENE3D_OUT_DIR");
    return std::string(dir && *dir ? dir : ".") + "/" + name;
}

// Bounding box of the pixels that pass pred, y counted upward from the
// bottom row; empty when none does.
QRect inkBox(const QImage& img, bool (*pred)(QRgb))
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pred(img.pixel(x, y)))
                box |= QRect(x, img.height() - 1 - y, 1, 1);
    return box;
}

}  // namespace

TEST(Scene3dAxesPixels, ExportedAxesReadBackThroughGhostscript)
{
    Plot p(doc(std::string(styled) + "Axes=\"Boxed\"", cube(-1, 1)));
    p.look(VRS::Vector(10, 10, 10));
    const VRS::Area size = p.sc->getRequestedSize();
    std::string eps;
    QImage img;
    const bool gs = exportEps(p, outBase("axes"), 96, eps, img);
    // The tick labels stand as text.
    EXPECT_NE(eps.find("(-1)"), std::string::npos);
    EXPECT_NE(eps.find("(0)"), std::string::npos);
    if (!gs)
        GTEST_SKIP() << "no ghostscript";
    ASSERT_GE(img.width(), size.width - 2);
    ASSERT_GE(img.height(), size.height - 2);
    auto e = p.engine();
    PixelTransform T(e.get());
    int probes = 0;
    const int hit = cubeEdgeHits(img, T, &size, 3, probes);
    EXPECT_GE(hit, probes - 2) << hit << " of " << probes;
}

// Left, centred and right-aligned texts (each in its own colour, with
// each vertical alignment) stand in the EPS where the screen draws them,
// read back through Ghostscript.
TEST(Scene3dAxesPixels, ExportedTextsKeepTheirScreenPlaces)
{
    const char* const texts[] = {
        "<Text3d Position=\"0 0 0.6\" HorizontalAlignment=\"Left\" VerticalAlignment=\"Bottom\" "
        "TextFont=\"'Helvetica' 14 #ff0000 Left\">-1.25</Text3d>",
        "<Text3d Position=\"0 0 0\" HorizontalAlignment=\"Center\" VerticalAlignment=\"Center\" "
        "TextFont=\"'Helvetica' 14 #00c000 Left\">-1.25</Text3d>",
        "<Text3d Position=\"0 0 -0.6\" HorizontalAlignment=\"Right\" VerticalAlignment=\"Top\" "
        "TextFont=\"'Helvetica' 14 #0000ff Left\">-1.25</Text3d>"};
    std::string objects;
    for (const char* t : texts)
        objects += std::string("<Obj3d Type=\"Surface\"><Img3d>") + t + "</Img3d></Obj3d>";
    Plot p(doc("Axes=\"None\"", cube(-1, 1) + objects));
    p.look(VRS::Vector(10, 10, 10));
    const QImage screen = p.render();
    const VRS::Area size = p.sc->getRequestedSize();
    std::string eps;
    QImage img;
    // One EPS unit, one feedback pixel, one pixel of the Ghostscript image.
    const double dpi = size.width * 72.0 / (60 * 56.7 / 20);
    if (!exportEps(p, outBase("texts"), dpi, eps, img))
        GTEST_SKIP() << "no ghostscript";
    ASSERT_FALSE(img.isNull());
    bool (*const colours[])(QRgb) = {reddish, greenish, bluish};
    for (int i = 0; i < 3; ++i) {
        const QRect want = inkBox(screen, colours[i]), got = inkBox(img, colours[i]);
        ASSERT_FALSE(want.isEmpty()) << i;
        ASSERT_FALSE(got.isEmpty()) << i << "\n" << eps;
        // The printer's font may be a little wider or taller than the
        // screen's: the aligned edge (left, middle, right) and the
        // baseline (the bottom of these glyphs) stay put.
        const double edge[3][2] = {{double(want.left()), double(got.left())},
                                   {(want.left() + want.right()) / 2.0,
                                    (got.left() + got.right()) / 2.0},
                                   {double(want.right()), double(got.right())}};
        const std::string where = std::string(texts[i]) + ": screen " +
                                  std::to_string(want.left()) + ".." + std::to_string(want.right()) +
                                  " x " + std::to_string(want.top()) + ".." +
                                  std::to_string(want.bottom()) + ", EPS " +
                                  std::to_string(got.left()) + ".." + std::to_string(got.right()) +
                                  " x " + std::to_string(got.top()) + ".." +
                                  std::to_string(got.bottom());
        EXPECT_LE(std::fabs(edge[i][0] - edge[i][1]), 1) << where;
        EXPECT_LE(std::abs(want.top() - got.top()), 1) << where;
        // The printer's glyphs are as wide as the screen's.
        EXPECT_LE(std::abs(want.width() - got.width()), 1) << where;
    }
}

TEST(Scene3dAxesNode, ViewingBoxChangesMoveTheAxes)
{
    Plot p(doc("Axes=\"Automatic\"", cube(1, 2)));
    MAxesNode* a = p.axes();
    expectVector(a->getAxis(0)->getEnd(), VRS::Vector(2, 1, 1), "x to");
    auto* xmax = dynamic_cast<PlotDom::PlotElement*>(child(p.element(), PlotDom::id_ViewingBoxXMax));
    ASSERT_NE(xmax, nullptr);
    xmax->setAttributeString(getToken(PlotDom::id_Val), "5");
    EXPECT_EQ(p.axes(), a);
    expectVector(a->getAxis(0)->getEnd(), VRS::Vector(5, 1, 1), "x to after the change");
}

// ---- a plot of the kernel --------------------------------------------------------

using Scene3dTest::kernelPlot;

TEST(Scene3dAxesKernel, KernelPlotShowsItsExplicitTicksTitlesAndGrid)
{
    Plot p(kernelPlot(
        "plot(plot::CoordinateSystem3d(plot::Function3d(x*y, x = -1..1, y = -1..1, XMesh = 3, "
        "YMesh = 3), Axes = Boxed, ZTicksNumber = None, ZTicksAt = [(0) = \"zero\", 1/2, 7], "
        "XAxisTitle = \"x\", XGridVisible = TRUE))"));
    EXPECT_TRUE(Scene3dTest::reports().empty()) << Scene3dTest::reports();
    p.look(VRS::Vector(10, 10, 10));
    const QImage img = p.render();
    const char* dir = std::getenv("KXSCENE3D_PNG_DIR");
    img.save(QString::fromLocal8Bit(dir ? dir : ".") + "/axes_kernel.png");

    MAxesNode* a = p.axes();
    MAxis* z = a->getAxis(2);
    EXPECT_EQ(z->getMajorValues(), (std::vector<double>{0, 0.5}));
    std::vector<std::string> labels;
    for (VRS::KxBitmapText* t : z->getLabels()->contentOf<VRS::KxBitmapText>())
        labels.push_back(t->text());
    EXPECT_EQ(labels, (std::vector<std::string>{"zero", "0.5"}));
    ASSERT_NE(a->getAxis(0)->getTitle(), nullptr);
    EXPECT_EQ(a->getAxis(0)->getTitle()->text(), "x");
    EXPECT_FALSE(a->getGridPlane()->getGridPoints().empty());
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 80;
    EXPECT_GT(dark, 50);
}

// A plot the kernel writes carries the standard style sheet, so its scene is
// lit automatically and its surface shows its colours, not black.
TEST(Scene3dAxesKernel, KernelSurfaceIsLitByTheStandardStyleSheet)
{
    const std::string xpd = kernelPlot("plot(plot::Function3d(x*y, x = -1..1, y = -1..1, "
                                       "FillColorType = Flat, FillColor = [1, 0, 0]))");
    EXPECT_NE(xpd.find("<Scene3dStyle Lighting=\"Automatic\""), std::string::npos) << xpd.substr(0, 600);
    Plot p(xpd);
    EXPECT_TRUE(Scene3dTest::reports().empty()) << Scene3dTest::reports();
    p.look(VRS::Vector(10, 10, 10));
    const QImage img = p.render();
    const char* dir = std::getenv("KXSCENE3D_PNG_DIR");
    img.save(QString::fromLocal8Bit(dir ? dir : ".") + "/kernel_surface_lit.png");
    // lit red covers much of the image; unlit, the surface would be black
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            red += c.red() > 100 && c.red() > c.green() + 60 && c.red() > c.blue() + 60;
        }
    EXPECT_GT(red, img.width() * img.height() / 12);
}

namespace {

// Two passes over the scene, noting the first x label after each.
struct TwoPasses : VRS::Rendering {
    explicit TwoPasses(MAxis* x) : x(x) {}
    bool needsPass(VRS::Engine*) const override { return isStarted() && currentPass() < 2; }
    void finishPass(VRS::Engine* e) override
    {
        seen.push_back(x->getLabels()->size() ? x->getLabels()->element(0) : nullptr);
        VRS::Rendering::finishPass(e);
    }
    MAxis* x;
    std::vector<const VRS::SceneNode*> seen;
};

} // namespace

TEST(Scene3dAxesNode, LaysOutOncePerFrame)
{
    Plot p(doc("Axes=\"Frame\"", cube(-1, 1)));
    MAxesNode* a = p.axes();
    VRS::SO<TwoPasses> passes(new TwoPasses(a->getAxis(0)));
    VRS::SO<VRS::SceneThing> frame(new VRS::SceneThing);
    frame->append(passes.get());
    frame->append(a->getSceneThing());
    frame->evaluate(camera(VRS::Vector(10, 10, 10)).get());
    ASSERT_EQ(passes->seen.size(), 2u);
    ASSERT_NE(passes->seen[0], nullptr);
    EXPECT_EQ(passes->seen[0], passes->seen[1]);
}

// ---- label layout -------------------------------------------------------------

namespace {

// A text's drawn pixels in window coordinates (y up), as a closed rectangle.
QRectF pixelBox(const PixelTransform& T, const VRS::KxBitmapText* t)
{
    const VRS::Vector p = T * t->position();
    const VRS::Area b = t->getPixelBox();
    return QRectF(std::floor(p.x) + b.x, std::floor(p.y) + b.y, b.width, b.height);
}

// Whether the segment a-b (window pixels) passes through the inside of r.
bool crosses(const VRS::Vector& a, const VRS::Vector& b, const QRectF& r)
{
    const QRectF inside = r.adjusted(0.5, 0.5, -0.5, -0.5);
    for (int i = 0; i <= 64; ++i) {
        const VRS::Vector q = a + (b - a) * (i / 64.0);
        if (inside.contains(q.x, q.y))
            return true;
    }
    return false;
}

// Every label and the object titles: no two overlap, no tick line runs
// through one (unless labelsOnly), and the labels of one axis have as many
// decimals each.
void expectClearLabels(Plot& p, const std::vector<const VRS::KxBitmapText*>& titles,
                       const std::string& what, bool labelsOnly = false)
{
    auto e = p.engine();
    PixelTransform T(e.get());
    struct Box {
        QRectF r;
        std::string text;
    };
    std::vector<Box> boxes;
    std::vector<std::pair<VRS::Vector, VRS::Vector>> ticks;
    for (int i = 0; i < 3; ++i) {
        MAxis* axis = p.axes()->getAxis(i);
        std::set<std::string> formats;
        for (VRS::KxBitmapText* t : axis->getLabels()->contentOf<VRS::KxBitmapText>()) {
            boxes.push_back({pixelBox(T, t), t->text()});
            formats.insert(formatOf(t->text()));
        }
        EXPECT_LE(formats.size(), 1u) << what << ": axis " << i << " mixes label formats";
        const std::vector<VRS::Vector>& pts = axis->getMajorTickPoints();
        for (std::size_t k = 0; k + 1 < pts.size(); k += 2)
            ticks.emplace_back(T * pts[k], T * pts[k + 1]);
    }
    const std::size_t labels = boxes.size();
    for (const VRS::KxBitmapText* t : titles)
        boxes.push_back({pixelBox(T, t), t->text()});
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].r.intersects(boxes[j].r))
                << what << ": \"" << boxes[i].text << "\" overlaps \"" << boxes[j].text << "\"";
        for (const auto& tick : ticks) {
            if (i < labels && !labelsOnly) {
                EXPECT_FALSE(crosses(tick.first, tick.second, boxes[i].r))
                    << what << ": a tick runs through \"" << boxes[i].text << "\"";
            }
        }
    }
}

}  // namespace

// A titled helix seen from several sides: tick labels, the ticks and the
// object's title keep clear of each other.
TEST(Scene3dAxesKernel, LabelsTicksAndTitleDoNotCollide)
{
    Plot p(kernelPlot("plot(plot::Curve3d([cos(t), sin(t), sin(3*t)], t = 0..2*PI, "
                      "Title = \"helix\"))"));
    const VRS::KxBitmapText* title = nullptr;
    std::function<void(MINode*)> walk = [&](MINode* node) {
        if (auto* o = dynamic_cast<MObject3d*>(node))
            if (o->getTitleText() && !o->getTitleText()->text().empty())
                title = o->getTitleText();
        for (auto& c : node->getChildNodes())
            walk(c.get());
    };
    walk(p.cs());
    ASSERT_NE(title, nullptr);
    const char* dir = std::getenv("KXSCENE3D_PNG_DIR");
    int n = 0;
    for (const VRS::Vector& from : {VRS::Vector(10, 10, 10), VRS::Vector(-10, 6, 4),
                                    VRS::Vector(3, -10, -6), VRS::Vector(10, -2, 20)}) {
        p.look(from);
        const QImage img = p.render();
        img.save(QString::fromLocal8Bit(dir ? dir : ".") + "/axes_helix" + QString::number(n++) +
                 ".png");
        std::ostringstream what;
        what << "from " << from.x << "," << from.y << "," << from.z;
        expectClearLabels(p, {title}, what.str());
    }
}

namespace {

// Each axis that has ticks keeps at least one label; the picture is kept.
void expectLabelled(Plot& p, const std::string& what)
{
    for (int i = 0; i < 3; ++i) {
        MAxis* axis = p.axes()->getAxis(i);
        if (axis->getMajorValues().size() >= 2) {
            EXPECT_GE(axis->getLabels()->size(), 1u) << what << ": axis " << i;
        }
    }
}

}  // namespace

// A hemisphere and a saddle turned all round: the labels of short and
// foreshortened axes are thinned until none overlaps another.
TEST(Scene3dAxesKernel, TurnedSurfacesKeepTheirLabelsApart)
{
    const char* calls[][2] = {{"hemisphere", "plot(sqrt(1 - x^2 - y^2), x = -1..1, y = -1..1)"},
                              {"saddle", "plot(x^2 - y^2, x = -2..2, y = -2..2)"}};
    for (auto& call : calls) {
        Plot p(kernelPlot(call[1]));
        // Seen from the front, the hemisphere's 0.2-step labels are
        // thinned, not dropped.
        p.render();
        if (std::string(call[0]) == "hemisphere") {
            EXPECT_GE(p.axes()->getAxis(0)->getLabels()->size(), 3u);
        }
        expectClearLabels(p, {}, std::string(call[0]) + " at first", true);
        for (double az = 0; az < 360; az += 30)
            for (double el : {-50.0, 8.0, 35.0, 80.0}) {
                const double a = az * M_PI / 180, e = el * M_PI / 180;
                p.look(VRS::Vector(10 * std::cos(e) * std::cos(a), 10 * std::cos(e) * std::sin(a),
                                   10 * std::sin(e)));
                const QImage img = p.render();
                std::ostringstream what;
                what << call[0] << " from azimuth " << az << ", elevation " << el;
                if (az == 60 && el == 35)
                    Scene3dTest::savePng(img, (std::string("axes_") + call[0] + ".png").c_str());
                expectClearLabels(p, {}, what.str(), true);
                expectLabelled(p, what.str());
            }
    }
}

// The lowest tick of a dense surface's z axis meets the end of another
// axis at the box corner; its label moves clear instead of giving way.
TEST(Scene3dAxesKernel, LowestZLabelOfADenseSurfaceIsDrawn)
{
    Plot p(kernelPlot("plot(plot::Function3d(sin(x)*cos(y), x = -3..3, y = -3..3, "
                      "XMesh = 300, YMesh = 300))"));
    const QImage img = p.render();
    Scene3dTest::savePng(img, "axes_lowest_z.png");
    MAxis* z = p.axes()->getAxis(2);
    ASSERT_FALSE(z->getMajorValues().empty());
    const double lowest = *std::min_element(z->getMajorValues().begin(), z->getMajorValues().end());
    EXPECT_DOUBLE_EQ(lowest, -1);
    std::vector<std::string> labels;
    for (VRS::KxBitmapText* t : z->getLabels()->contentOf<VRS::KxBitmapText>())
        labels.push_back(t->text());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "-1.0"), labels.end())
        << ::testing::PrintToString(labels);
    expectClearLabels(p, {}, "dense surface");
}
