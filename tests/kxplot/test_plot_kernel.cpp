// Plots made by the real kernel's library: the notebook's reader takes the
// file without a report, and the command it makes of the plot, run in the
// kernel again, gives the same file.
#include "plot_objects.h"

#include "plot/plot_group.h"
#include "plot/plot_jvd_writer.h"
#include "plot/plot_poly2d.h"
#include "plot/plot_view2d.h"
#include "plot/plot_xpd.h"

#include "kalix_pipe.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>

#include <unistd.h>

using namespace PlotTest;

namespace {

// The files the kernel wrote for the statements, in order; each removed
// once read.
std::vector<std::string> plotFiles(std::string const& input, std::string* out = nullptr)
{
    // All statements go to the kernel in one kxRunPiped call, so an assignment made in an earlier
    // statement still holds for the ones after it. The printed text is copied to out before it is
    // searched, which lets callers show the kernel's messages when no file came.
    std::string const text = kxRunPiped(KALIX_BIN, KALIX_LIB, input);
    if (out)
        *out = text;
    // Entries follow the order in which the kernel printed its lines, not the statements
    // themselves: a statement that fails prints no such line and leaves no gap. Callers that index
    // the result by statement must therefore assert its size first.
    std::vector<std::string> files;
    // The path ends at the first white space, so the kernel has to write into a folder whose path
    // has no blanks.
    std::regex const written("plot written to (\\S+)");
    for (std::sregex_iterator i(text.begin(), text.end(), written), e; i != e; ++i) {
        // A file that cannot be opened still adds an empty string, so the size of the result
        // counts the plots announced, and a missing file shows up as a wrong content.
        std::ifstream in((*i)[1].str());
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Both steps ignore failure on purpose of the order: rmdir refuses a folder that still
        // holds files, so when several plots share one folder, only the call after the last file
        // takes it away.
        std::remove((*i)[1].str().c_str());
        ::rmdir((*i)[1].str().substr(0, (*i)[1].str().rfind('/')).c_str()); // the session folder, once empty
    }
    return files;
}

Mut::Ref<PlotDocument> read(std::string const& text)
{
    // The document comes back in a reference the caller holds; the tests call tearDown on it once
    // they are done and copy out what they need before that.
    return loadXpd(text);
}

// The command of the document on one line, as the kernel reads it.
std::string command(PlotDocument* doc, bool replot)
{
    std::ostringstream os;
    doc->putCmd(os, replot);
    std::string cmd = os.str();
    // plotFiles is given the command with a single line end added by the caller. A line end inside
    // a quoted string becomes a blank as well, so a title with one would not come back the same.
    for (char& c : cmd)
        if (c == '\n')
            c = ' ';
    return cmd;
}

// Both functions are defined in the second unnamed namespace further down, after the tests that
// call them. Unnamed namespaces of one source file are the same namespace, so these declarations
// and those definitions match.
std::vector<std::vector<P2>> polylines(MDom::Node* n);
// The same read from a plot file.
std::vector<std::vector<P2>> polylinesOf(std::string const& file);

// The element tagged tag under from, depth first, after skipping skip of
// them; null when there is none.
MDom::Element* findCounting(MDom::Node* from, Mut::Token tag, int& skip)
{
    // The walk starts at the children, so from itself is never a result even when it carries the
    // tag.
    for (MDom::Node* n = from->firstChild(); n; n = n->nextSibling()) {
        // skip is a reference shared by the whole recursion and goes down only when a node has the
        // tag and is an element. With skip = 1 and two matching siblings, the first compares 1
        // with 0, leaves 0 behind and is passed over; the second is returned.
        if (n->nodeName() == tag && n->asElement() && skip-- == 0)
            return n->asElement();
        // A node that was skipped is still searched, so a match nested inside it is counted next,
        // before its later siblings.
        if (MDom::Element* e = findCounting(n, tag, skip))
            return e;
    }
    return nullptr;
}

// Takes skip by value, which gives findCounting a counter of its own to use up and lets callers
// pass a plain number: 0 for the first match in document order, 1 for the second.
MDom::Element* find(MDom::Node* from, Mut::Token tag, int skip = 0)
{
    return findCounting(from, tag, skip);
}

// Plots statement and reads its one file: read without a report, marked
// consistent, and plotted again to the same file by the command written
// back from it, once for each of replots.
void expectCommandReplotsAlike(std::string const& statement, std::initializer_list<bool> replots)
{
    // The reports gather in one shared string, and callers run this function in a loop. Without
    // the clearing, a report caused by one statement would be blamed on the next ones too.
    reports().clear();
    std::string out;
    std::vector<std::string> const first = plotFiles(statement + "\n", &out);
    // The ASSERT macros return from this function only. A caller's loop goes on with its next
    // statement, so one broken plot does not hide the results of the others.
    ASSERT_EQ(first.size(), 1u) << statement << "\n" << out;
    Mut::Ref<PlotDocument> doc = read(first[0]);
    ASSERT_TRUE(doc->documentElement()) << statement;
    EXPECT_EQ(reports(), "") << statement << "\n" << first[0];
    // Just drawn: the notebook has nothing to recalculate.
    auto* canvas = dynamic_cast<LibraryElement*>(doc->documentElement());
    ASSERT_NE(canvas, nullptr) << statement;
    EXPECT_TRUE(canvas->getConsistent()) << statement;
    for (bool replot : replots) {
        // The command is made afresh from the same document for each flag, so putCmd must leave
        // the document such that a second call still describes the same plot.
        std::string const cmd = command(doc, replot);
        // The kernel runs again for each command, and its file is compared as raw text with the
        // first one. Attribute order, number format and blanks all count; a difference that would
        // draw the same picture is still a failure.
        std::vector<std::string> const again = plotFiles(cmd + "\n");
        ASSERT_EQ(again.size(), 1u) << statement << "\n" << cmd;
        EXPECT_EQ(again[0], first[0]) << statement << "\n" << cmd;
    }
    doc->tearDown();
}

// Reports left by one test would otherwise be found by the next one that expects none, since the
// string they gather in outlives the fixture.
struct PlotKernel : ::testing::Test {
    void SetUp() override { reports().clear(); }
};

} // namespace

TEST_F(PlotKernel, KernelFileReadsAndItsCommandGivesTheSameFile)
{
    // Each entry has to write exactly one file, because expectCommandReplotsAlike asserts that. An
    // entry that draws several things puts them into one plot call, as objects, groups, coordinate
    // systems or scenes.
    std::vector<std::string> const plots = {
        "plot(plot::Function2d(sin(x), x = 0..PI)):",
        "plot(plot::Function2d(sin(x), x = 0..PI), plot::Point2d([1, 1/2])):",
        "plot(plot::Function2d(1/x, x = -1..1, XMesh = 20, LineColor = [1, 0, 0], "
        "LinesVisible = TRUE, Name = \"a & <b>\"), Width = 120):",
        "plot(plot::Curve2d([cos(u), sin(u)], u = 0..2*PI, UMesh = 30, LineWidth = 0.5)):",
        "plot(plot::Function3d(x^2 - y^2, x = -1..1, y = -1..1, XMesh = 5, YMesh = 4)):",
        "plot(plot::Surface([u, v, u*v], u = 0..1, v = 0..2), plot::Point3d(1, 2, 3), "
        "plot::Curve3d([u, u^2, ln(u)], u = 0..1)):",
        // animations: one image per frame at the parameter's value
        "plot(plot::Function2d(a*sin(x), x = 0..PI, a = 0..2, Frames = 4, TimeBegin = 1, TimeEnd = 3, "
        "Title = \"wave \\\"a\\\"\"), plot::Point2d([a, a^2], a = -1..1, Frames = 3, PointSize = 2)):",
        "plot(plot::Function3d(a*x*y, x = 0..1, y = 0..1, a = 1..2, Frames = 2, XMesh = 3, YMesh = 3)):",
        // groups, lines and polygons with points as expressions
        "plot(plot::Group2d(plot::Line2d([0, 0], [1, 2], Extension = Infinite), "
        "plot::Polygon2d([[0, 0], [1, 0], [1, 1/2]], Closed = TRUE, FillColor = [0, 0, 1, 1/2]), "
        "Name = \"g\", Visible = FALSE), plot::Group3d(plot::Polygon3d([[0, 0, 0], [1, 1, sqrt(2)]]))):",
        "plot(plot::Group2d(plot::Line2d([0, 0], [1, 2]), plot::Group2d(plot::Point2d(1, 1), Name = \"in\"), "
        "plot::Point2d::PointSize = 2, PointsVisible = TRUE, Name = \"out\")):",
        // the style and annotation options of the catalogue
        "plot(plot::Function2d(x^2, x = -1..1, LineColorType = Dichromatic, LineColor2 = [0, 1, 0], "
        "LineColorDirectionY = 1, VerticalAsymptotesVisible = FALSE, VerticalAsymptotesStyle = Dotted, "
        "VerticalAsymptotesWidth = 0.3, VerticalAsymptotesColor = [1/2, 1/2, 1/2], LegendText = \"parabola\", "
        "LegendEntry = TRUE, TitleAlignment = Right, TitlePositionX = 1/2, TitlePositionY = 2, "
        "Title = \"x^2\", PointStyle = Diamonds, LineStyle = Dashed, AffectViewingBox = FALSE)):",
        "plot(plot::Surface([u, v, u + v], u = 0..1, v = 0..1, UMesh = 3, VMesh = 3, FillColorType = Rainbow, "
        "FillColor2 = [1, 1, 0], FillColorDirectionZ = 1, Shading = Flat, MeshVisible = TRUE, "
        "ULinesVisible = FALSE, LineColorDirectionZ = 1, TitlePositionZ = 3, Title = \"s\"), "
        "plot::Polygon2d([[0, 0], [1, 1], [1, 0]], Filled = TRUE, FillPattern = CrossedLines, FillStyle = Winding)):",
        // canvas and scene options
        "plot(plot::Scene2d(plot::CoordinateSystem2d(plot::Point2d(0, 0)), Header = \"left\", "
        "BackgroundColor = [1, 1, 0.8]), plot::Scene3d(plot::Point3d(0, 0, 0), Footer = \"right\"), "
        "Width = 160, Height = 90, Header = \"two <scenes>\", BackgroundColor = [0.5, 0.5, 0.5]):",
        // the layout, axes, ticks and grid lines of canvas, scenes and coordinate systems
        "plot(plot::Scene2d(plot::CoordinateSystem2d(plot::Point2d(0, 0), Axes = None, XGridVisible = TRUE, "
        "GridLineStyle = Dashed, YTicksNumber = Low, XAxisTitleAlignment = Begin, AxesLineWidth = 0.5, "
        "YTicksBetween = 2, YAxisTitleOrientation = Vertical, Scaling = Constrained, AxesInFront = TRUE, "
        "SubgridLineColor = [0, 1, 0], XTicksLabelStyle = Shifted), LegendVisible = TRUE, "
        "LegendPlacement = Top, YXRatio = 2, BorderWidth = 1, HeaderAlignment = Left, LeftMargin = 3), "
        "plot::Scene3d(plot::CoordinateSystem3d(plot::Point3d(0, 0, 0), ZGridVisible = TRUE, "
        "ZTicksLabelStyle = Diagonal, ZAxisVisible = FALSE, TicksLength = 3), Lighting = Explicit, "
        "BackgroundStyle = Pyramid, BackgroundColor2 = [0, 0, 1], ZXRatio = 1/2), Layout = Horizontal, "
        "Rows = 1, Spacing = 2, AnimationStyle = Loop, AutoPlay = TRUE, BorderColor = [0, 0, 0], "
        "Name = \"c\", FooterAlignment = Right):",
        // viewing box, axes origin and ticks as expressions
        "plot(plot::CoordinateSystem2d(plot::Function2d(x, x = 0..1), ViewingBoxXMin = -1, ViewingBoxYMax = PI, "
        "AxesOriginX = 1/2, YTicksDistance = 0.25, XTicksAnchor = -1), plot::CoordinateSystem3d(plot::Point3d(0, 0, 0), "
        "ViewingBoxZMin = -2, ViewingBoxZMax = 2, AxesOriginZ = 1, ZTicksDistance = 1/4)):",
        // fonts
        "plot(plot::Function2d(x, x = 0..1, Title = \"t\", TitleFont = [\"sans-serif\", 12, Bold, [1, 0, 0], Center]), "
        "plot::Scene2d::HeaderFont = [\"Serif\", 9, Italic], plot::Scene2d::LegendFont = [\"mono\", 7, Italic, Bold], "
        "HeaderFont = [\"a & b\", 10], plot::CoordinateSystem2d(plot::Point2d(0, 0), "
        "AxesTitleFont = [\"monospace\", 8, Right], TicksLabelFont = [\"serif\", 6, [0, 0, 1, 1/2]])):",
        // object and scene styles
        "plot(plot::Function2d(sin(x), x = 0..PI), plot::Function2d::LineColor = [1, 0, 0], "
        "plot::Function2d::XMesh = 4, plot::Scene2d::BackgroundColor = [1, 1, 1], "
        "plot::CoordinateSystem2d(plot::Point2d(1, 2), plot::Point2d::PointSize = 2)):",
        // object options given to containers hold for every object below
        "plot(plot::Function2d(sin(x), x = 0..1), LinesVisible = FALSE, PointSize = 2, LineColor = [0, 0, 1]):",
        "plot(plot::Scene2d(plot::Curve2d([u, u^2], u = 0..1), PointsVisible = TRUE, LineStyle = Dashed)):",
        // lengths in the canvas's unit, axis titles, explicit ticks, coordinate types, the first time
        "plot(plot::CoordinateSystem2d(plot::Function2d(x, x = 1..2, LineWidth = 0.02, XMesh = 3), "
        "XAxisTitle = \"time \\\"t\\\" & <s>\", YAxisTitle = \"\", CoordinateType = LogLog, "
        "XTicksAt = [1, (3/2) = \"1 \\\"and\\\" a half\", PI/2], YTicksAt = NIL, TicksLength = 0.1), "
        "plot::CoordinateSystem3d(plot::Point3d(0, 0, 0), ZAxisTitle = \"z\", ZTicksAt = [(0) = \"o\"]), "
        "OutputUnits = unit::inch, Width = 4, Height = 3, Spacing = 1/4, InitialTime = 1/2):",
        "plot(plot::Point2d(1, 1, PointSize = 9), plot::Scene2d::BorderWidth = 3, OutputUnits = unit::pt, "
        "Width = 360, LeftMargin = 18):",
        // contours and colour functions, as procedures and as components
        "plot(plot::Function3d(x*y, x = 0..1, y = 0..1, XMesh = 3, YMesh = 2, ZContours = [0, 1/2], "
        "FillColorFunction = [x, y, 1/2], LineColorFunction = proc(x, y, z) begin [z, 0, 0, 1/2] end_proc), "
        "plot::Surface([u, v, 0], u = 0..1, v = 0..1, UMesh = 2, VMesh = 2, XContours = 1/2, YContours = NIL, "
        "LineColorFunction = [u, v, 0], LineColorType = Rainbow)):",
        "plot(plot::Function2d(x, x = 0..1, XMesh = 3, LineColorFunction = proc(x, y) begin [x, 1 - y, 2] end_proc), "
        "plot::Curve2d([u, u], u = 0..1, UMesh = 2, LineColorFunction = [u, u, u, u]), "
        "plot::Polygon2d([[0, 0], [1, 1]], LineColorFunction = NIL)):",
        "plot(plot::Curve3d([u, u, u], u = 0..1, UMesh = 2, LineColorFunction = proc(x, y, z, u) begin [u, 0, 0] end_proc), "
        "plot::Polygon3d([[0, 0, 0], [1, 1, 1]], LineColorFunction = [1, 0, 0])):",
        "plot(plot::CoordinateSystem2d(plot::Function2d(x, x = -1..1, XMesh = 5), plot::Point2d(-1, 1), "
        "CoordinateType = LogLog)):",
        // a scene's view: what the notebook shows, sampled finely
        "plot(plot::Scene2d(plot::Function2d(sin(1/x), x = 1/100..1, XMesh = 30), ViewXMin = 0.01, "
        "ViewXMax = 0.15, ViewYMin = -1, ViewYMax = 1/2)):",
    };
    // Every statement costs three kernel calls: the first plot, then one replot for each value of
    // the flag. A new entry in the list lengthens the test accordingly.
    for (std::string const& statement : plots)
        expectCommandReplotsAlike(statement, {false, true});
}

// Random choices of the options of canvas, scene, coordinate system and
// object, each with a random value of its kind, come back the same after
// the notebook's reader and command.
TEST_F(PlotKernel, RandomOptionsSurviveTheRoundTrip)
{
    // The seed is fixed and the standard fixes the engine's sequence, so a given build makes the
    // same statements each time and a failure can be repeated. Values are taken with % because the
    // library's distributions may differ between implementations. Adding a draw anywhere shifts
    // all the draws after it.
    std::mt19937 rnd(20261216);
    auto pick = [&](std::vector<std::string> const& v) { return v[rnd() % v.size()]; };
    // Gives quarters from 0/4 to 8/4, as text, so that the kernel gets an exact fraction and not a
    // decimal.
    auto number = [&] { return std::to_string(rnd() % 9) + "/4"; };
    // The further division by 2 keeps each component between 0 and 1: a draw of 3 gives 3/4/2 =
    // 3/8, and the largest draw, 8, gives 8/4/2 = 1.
    auto colour = [&] { return "[" + number() + "/2, " + number() + "/2, " + number() + "/2]"; };
    // The family and a size from 1 to 20 are there each time; style, colour and alignment may be
    // missing. An optional part brings its own leading comma, so leaving it out by choosing the
    // empty string keeps the list well formed.
    auto font = [&] {
        return "[" + pick({"\"serif\"", "\"sans-serif\"", "\"Mono\""}) + ", " + std::to_string(1 + rnd() % 20) +
               pick({"", ", Bold", ", Italic, Bold"}) + pick({"", ", " + colour()}) + pick({"", ", Center"}) + "]";
    };
    using Gen = std::function<std::string()>;
    // The generators are kept as std::function so that named and inline lambdas fit into the same
    // tables. They hold the engine by reference, so all of them draw from one sequence, and they
    // must not outlive this test.
    Gen const flag = [&] { return pick({"TRUE", "FALSE"}); };
    // Runs from 1/2 to 4 and is never 0, because the kernel refuses some sizes of 0, PointSize
    // among them, and a refused option would leave the statement without a file.
    Gen const size = [&] { return std::to_string(1 + rnd() % 8) + "/2"; };
    Gen const side = [&] { return pick({"Left", "Center", "Right"}); };
    // Some of these are not plain numbers. PI and sqrt(2) have to come back from the reader in a
    // form that makes the kernel write the same text again.
    Gen const expr = [&] { return pick({"-1", "PI", "1/3", "2.5", "sqrt(2)"}); };
    // PointSize and LineStyle belong to objects, not to the canvas. They are in this table to
    // cover object options handed down from a container, as LinesVisible does in the scene's
    // table.
    std::vector<std::pair<std::string, Gen>> const canvas = {
        {"Layout", [&] { return pick({"Tabular", "Horizontal", "Vertical"}); }}, {"Spacing", size},
        {"TopMargin", size}, {"BorderWidth", size}, {"BorderColor", colour}, {"AutoPlay", flag},
        {"AnimationStyle", [&] { return pick({"RunOnce", "Loop", "BackAndForth"}); }}, {"HeaderFont", font},
        {"HeaderAlignment", side}, {"Columns", [&] { return std::to_string(rnd() % 3); }},
        {"PointSize", size}, {"LineStyle", [&] { return pick({"Solid", "Dashed", "Dotted"}); }},
        {"OutputUnits", [&] { return pick({"unit::mm", "unit::inch", "unit::pt"}); }}};
    std::vector<std::pair<std::string, Gen>> const scene = {
        {"LegendVisible", flag}, {"LegendPlacement", [&] { return pick({"Top", "Bottom"}); }},
        {"LegendAlignment", side}, {"YXRatio", size}, {"BackgroundTransparent", flag}, {"LegendFont", font},
        {"LeftMargin", size}, {"BackgroundColor", colour}, {"LinesVisible", flag}};
    // A viewing box may get only one of its limits here, or none, so the reader also meets a box
    // that is partly given and partly left to the kernel.
    std::vector<std::pair<std::string, Gen>> const system = {
        {"Axes", [&] { return pick({"Boxed", "Frame", "Origin", "Automatic", "None"}); }},
        {"Scaling", [&] { return pick({"Constrained", "Unconstrained", "Automatic"}); }},
        {"XGridVisible", flag}, {"YSubgridVisible", flag}, {"GridLineWidth", size}, {"SubgridLineColor", colour},
        {"XTicksNumber", [&] { return pick({"None", "Low", "Normal", "High"}); }},
        {"YTicksLabelStyle", [&] { return pick({"Horizontal", "Vertical", "Diagonal", "Shifted"}); }},
        {"XAxisTitleAlignment", [&] { return pick({"Begin", "Center", "End"}); }}, {"TicksLabelFont", font},
        {"ViewingBoxXMin", expr}, {"ViewingBoxYMax", expr}, {"AxesOriginY", expr}, {"XTicksDistance", expr},
        {"YTicksBetween", [&] { return std::to_string(rnd() % 4); }}};
    std::vector<std::pair<std::string, Gen>> const object = {
        {"TitleFont", font}, {"LinesVisible", flag}, {"LineWidth", size}, {"LineColor", colour},
        {"TitleAlignment", side}, {"PointsVisible", flag}};
    // Goes through a table once and takes each option with a chance of one in three, so an option
    // cannot occur twice in one container. The value is drawn only for an option that was taken.
    // Each piece starts with a comma, since it follows an argument that is always there; an empty
    // result is fine too.
    auto some = [&](std::vector<std::pair<std::string, Gen>> const& options) {
        std::string r;
        for (auto const& o : options)
            if (rnd() % 3 == 0)
                r += ", " + o.first + " = " + o.second();
        return r;
    };
    for (int round = 0; round < 12; ++round) {
        // The result of some is placed just before the closing bracket of the container it was
        // made for. Moving a bracket would hand the options to the wrong owner, and the kernel
        // answers an option that its owner does not know with an error instead of a file.
        std::string const statement = "plot(plot::Scene2d(plot::CoordinateSystem2d(plot::Function2d(x^2, x = 0..1, "
                                      "XMesh = 3, Title = \"f\"" +
                                      some(object) + ")" + some(system) + ")" + some(scene) + ")" + some(canvas) +
                                      "):";
        // Only the command made without the replot flag is run here, which keeps the twelve rounds
        // at two kernel calls each; the fixed list of the test before covers both values.
        expectCommandReplotsAlike(statement, {false});
    }
}

TEST_F(PlotKernel, SingularitiesCutTheGraphAndNoCoordinateIsNotFinite)
{
    // XMesh = 21 over -1..1 steps by 0.1 and so puts a mesh point on 0, the pole of 1/x. In the
    // last plot XMesh = 3 gives x = -1000, 0 and 1000: exp(-1000) is smaller than any positive
    // double and is written as 0, while exp(1000), about 10^434, exceeds the largest double and
    // its point is dropped, leaving two.
    std::vector<std::string> const files = plotFiles(
        "plot(plot::Function2d(1/x, x = -1..1, XMesh = 21), plot::Function2d(sqrt(x), x = -1..1, XMesh = 21)):\n"
        "plot(plot::Function3d(ln(x*y), x = -1..1, y = -1..1, XMesh = 5, YMesh = 5)):\n"
        "plot(plot::Function2d(exp(x), x = -1000..1000, XMesh = 3), plot::Point2d(0, exp(-1000))):\n");
    ASSERT_EQ(files.size(), 3u);
    // values beyond the doubles are cut, those below them are 0
    EXPECT_NE(files[2].find("<P2>-1000.0 0.0</P2><P2>0.0 1.0</P2></Poly2d>"), std::string::npos) << files[2];
    // A value too small for a double must not make the point disappear: it is written at 0 and
    // stays visible.
    EXPECT_NE(files[2].find("<Pt2d Position=\"0.0 0.0\" PointsVisible=\"1\">"), std::string::npos) << files[2];
    Mut::Ref<PlotDocument> doc = read(files[0]);
    EXPECT_EQ(reports(), "");
    // 1/x: two pieces either side of 0; sqrt: the half from 0
    std::size_t polys = 0;
    // Counts opening tags only, as a closing tag has a slash after its bracket. Starting one
    // character further on keeps the search from finding the same tag again.
    for (std::size_t at = files[0].find("<Poly2d"); at != std::string::npos; at = files[0].find("<Poly2d", at + 1))
        ++polys;
    EXPECT_EQ(polys, 3u) << files[0];
    // These are searches in the whole text, not in the coordinates alone, so the statements above
    // must not use a title or name that contains one of the three words.
    for (std::string const& f : files) {
        EXPECT_EQ(f.find("nan"), std::string::npos) << f;
        EXPECT_EQ(f.find("inf"), std::string::npos) << f;
        EXPECT_EQ(f.find("FAIL"), std::string::npos) << f;
    }
    doc->tearDown();
}

TEST_F(PlotKernel, AdaptiveRefinementFindsAPoleBetweenMeshPointsAndFollowsBends)
{
    // DiscontinuitySearch is off for both graphs of 1/x, so nothing but the sampled points can
    // reveal the pole. With XMesh = 4 the points are -1, -1/3, 1/3 and 1, all finite, and the
    // first plot draws one line straight across it.
    std::vector<std::string> const files = plotFiles(
        "plot(plot::Function2d(1/x, x = -1..1, XMesh = 4, DiscontinuitySearch = FALSE)):\n"
        "plot(plot::Function2d(1/x, x = -1..1, XMesh = 4, AdaptiveMesh = 2, DiscontinuitySearch = FALSE)):\n"
        "plot(plot::Function2d(x, x = -1..1, XMesh = 3, AdaptiveMesh = 3)):\n"
        "plot(plot::Function2d(x^2, x = -1..1, XMesh = 3, AdaptiveMesh = 3)):\n"
        "plot(plot::Curve2d([cos(u), sin(u)], u = 0..2*PI, UMesh = 5, AdaptiveMesh = 2)):\n"
        "plot(plot::Curve2d([u, 1/u], u = -1..1, UMesh = 4, AdaptiveMesh = 1)):\n");
    ASSERT_EQ(files.size(), 6u);
    // pieces and points: the pole between -1/3 and 1/3 is found at 0; a
    // line gets no points, a parabola one between each pair, three times;
    // a circle of four steps twice; a curve through a pole is cut there
    std::size_t const pieces[] = {1, 2, 1, 1, 1, 2}, points[] = {4, 10, 3, 17, 17, 6};
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::vector<std::vector<P2>> const lines = polylinesOf(files[k]);
        EXPECT_EQ(lines.size(), pieces[k]) << files[k];
        // Only the sum over the pieces is compared, not how the points are shared out between
        // them.
        std::size_t n = 0;
        for (auto const& l : lines)
            n += l.size();
        EXPECT_EQ(n, points[k]) << files[k];
    }
}

TEST_F(PlotKernel, AStyleSetsTheOptionOfTheObjectsBelowIt)
{
    // The first graph sets no mesh and takes the 4 of the style; the second has XMesh = 3 of its
    // own, which wins over the style.
    std::vector<std::string> const files = plotFiles(
        "plot(plot::Function2d(sin(x), x = 0..1), plot::Function2d::XMesh = 4):\n"
        "plot(plot::Function2d(sin(x), x = 0..1, XMesh = 3), plot::Function2d::XMesh = 4):\n");
    ASSERT_EQ(files.size(), 2u);
    // sin is finite over the whole range, so each graph is a single line and its number of points
    // equals the mesh it was sampled with.
    std::size_t const counts[] = {4, 3};
    for (std::size_t k = 0; k < 2; ++k) {
        std::vector<std::vector<P2>> const lines = polylinesOf(files[k]);
        ASSERT_EQ(lines.size(), 1u) << files[k];
        EXPECT_EQ(lines[0].size(), counts[k]) << files[k];
    }
}

// The mesh the notebook shows for a graph that sets none is the one the
// kernel sampled it with.
TEST_F(PlotKernel, TheNotebookReadsTheMeshAGraphWasSampledWith)
{
    // The statement that assigns a new default comes last, since the assignment would also change
    // the mesh of any Function2d plotted after it in the same session.
    std::vector<std::string> const files = plotFiles(
        "plot(plot::Function2d(sin(x), x = 0..1), plot::Curve2d([u, u^2], u = 0..1)):\n"
        "plot(plot::Function3d(x*y, x = 0..1, y = 0..1), plot::Surface([u, v, u*v], u = 0..1, v = 0..1)):\n"
        // a default the user gave the type
        "plot::Function2d::XMesh := 7: plot(plot::Function2d(sin(x), x = 0..1)):\n");
    ASSERT_EQ(files.size(), 3u);
    Mut::Ref<PlotDocument> graphs = read(files[0]);
    std::vector<std::vector<P2>> lines = polylines(graphs->documentElement());
    // Both graphs must be unbroken for the comparison below: a piece too many would shift the
    // index, and the points of one piece would no longer be the whole mesh.
    ASSERT_EQ(lines.size(), 2u) << files[0];
    auto* function = dynamic_cast<ObjectBase*>(find(graphs->documentElement(), tok_Obj2d));
    auto* curve = dynamic_cast<ObjectBase*>(find(graphs->documentElement(), tok_Obj2d, 1));
    ASSERT_TRUE(function && curve);
    // No mesh was given in the statement, so the expected value is not written down here but
    // counted from the points in the file. A changed default for curves and functions does not
    // break this test.
    EXPECT_EQ(function->getXMesh(), long(lines[0].size()));
    EXPECT_EQ(curve->getUMesh(), long(lines[1].size()));
    graphs->tearDown();

    Mut::Ref<PlotDocument> surfaces = read(files[1]);
    auto* function3d = dynamic_cast<ObjectBase*>(find(surfaces->documentElement(), tok_Obj3d));
    auto* surface = dynamic_cast<ObjectBase*>(find(surfaces->documentElement(), tok_Obj3d, 1));
    ASSERT_TRUE(function3d && surface);
    // The file names the mesh of both kinds of surface by U and V, while the function gives it
    // back as its X and Y mesh. One hit satisfies the text search; the four getters below check
    // each object by itself.
    std::string const grid = "UMesh=\"25\" VMesh=\"25\"";
    EXPECT_NE(files[1].find(grid), std::string::npos) << files[1];
    EXPECT_EQ(function3d->getXMesh(), 25);
    EXPECT_EQ(function3d->getYMesh(), 25);
    EXPECT_EQ(surface->getUMesh(), 25);
    EXPECT_EQ(surface->getVMesh(), 25);
    surfaces->tearDown();

    Mut::Ref<PlotDocument> given = read(files[2]);
    // lines is filled again from the third document; the points are copies, so they do not depend
    // on the documents torn down before.
    lines = polylines(given->documentElement());
    auto* seven = dynamic_cast<ObjectBase*>(find(given->documentElement(), tok_Obj2d));
    ASSERT_TRUE(seven && lines.size() == 1u) << files[2];
    EXPECT_EQ(lines[0].size(), 7u);
    EXPECT_EQ(seven->getXMesh(), 7);
    given->tearDown();
}

// A scene's view is the range the notebook shows: a graph of its first
// coordinate system is sampled there as finely as over its whole range,
// which it still covers, and the view comes back as the scene's View2d; the
// coordinate system keeps the box it computes itself.
TEST_F(PlotKernel, AGraphIsSampledFinelyWhereTheSceneIsZoomed)
{
    // sin(1/x) turns ever faster towards 0, so an even mesh over the whole range has few points
    // where the graph needs them most, which is the part that the first view shows.
    std::string const graph = "plot::Function2d(sin(1/x), x = 1/100..1)";
    std::vector<std::string> const files = plotFiles(
        "plot(plot::Scene2d(" + graph + ", ViewXMin = 0.01, ViewXMax = 0.15, ViewYMin = -1, ViewYMax = 1)):\n"
        "plot(" + graph + "):\n"
        // a view over most of the range, and one beside it, sample as without
        "plot(plot::Scene2d(" + graph + ", ViewXMin = -1, ViewXMax = 0.9, ViewYMin = -1, ViewYMax = 1)):\n"
        "plot(plot::Scene2d(" + graph + ", ViewXMin = 2, ViewXMax = 3, ViewYMin = -1, ViewYMax = 1)):\n");
    ASSERT_EQ(files.size(), 4u);
    // Counts the points of a line whose x lies between lo and hi, both ends included, so a point
    // exactly on the edge of the view belongs to it.
    auto shown = [](std::vector<P2> const& line, double lo, double hi) {
        return std::count_if(line.begin(), line.end(), [&](P2 p) { return p.x >= lo && p.x <= hi; });
    };
    std::vector<std::vector<P2>> const zoomed = polylinesOf(files[0]), whole = polylinesOf(files[1]);
    ASSERT_EQ(zoomed.size(), 1u) << files[0];
    ASSERT_EQ(whole.size(), 1u) << files[1];
    // The zoomed graph needs at least 121 points more in the view than the plain one has there,
    // less 2 to allow for ends that coincide. If the plain graph has 17 points there, the zoomed
    // one needs 121 + 17 - 2 = 136.
    EXPECT_GE(shown(zoomed[0], 0.01, 0.15), 121 + shown(whole[0], 0.01, 0.15) - 2);
    EXPECT_LE(shown(whole[0], 0.01, 0.15), 20);
    // The graph must still begin and end with its own range and not with that of the view, whose
    // right end is 0.15.
    EXPECT_DOUBLE_EQ(zoomed[0].front().x, 0.01);
    EXPECT_DOUBLE_EQ(zoomed[0].back().x, 1);
    // Comparing with <= makes two neighbours of equal x count as out of order, so this holds only
    // when x strictly increases. A point written twice where the fine and the coarse mesh meet
    // would fail here.
    EXPECT_TRUE(std::is_sorted(zoomed[0].begin(), zoomed[0].end(),
                               [](P2 a, P2 b) { return a.x <= b.x; }));
    Mut::Ref<PlotDocument> doc = read(files[0]);
    auto* view = dynamic_cast<View2d*>(View2d::zoomOf(find(doc->documentElement(), tok_Scene2d)));
    ASSERT_NE(view, nullptr) << files[0];
    // The limits are compared exactly, without a tolerance, so they have to pass through the file
    // without losing a digit.
    EXPECT_EQ(std::vector<double>({view->xMin, view->xMax, view->yMin, view->yMax}),
              std::vector<double>({0.01, 0.15, -1, 1}));
    EXPECT_EQ(files[0].find("AutoViewingBox"), std::string::npos) << files[0];
    EXPECT_EQ(files[0].find("<ViewingBox"), std::string::npos) << files[0];
    doc->tearDown();
    // Joins all pieces into one list of x values, so that two graphs can be compared point by
    // point without regard to y.
    auto xs = [](std::vector<std::vector<P2>> const& lines) {
        std::vector<double> x;
        for (auto const& line : lines)
            for (P2 p : line)
                x.push_back(p.x);
        return x;
    };
    // The third view, -1..0.9, holds about nine tenths of the range 1/100..1, and the fourth,
    // 2..3, holds none of it. The lists are compared exactly, so even one extra point would show.
    for (std::size_t i : {2u, 3u})
        EXPECT_EQ(xs(polylinesOf(files[i])), xs(whole)) << files[i];
}

// The notebook draws no line an element does not ask for: the kernel's
// canvas says that its objects' lines show, and a container, a style or the
// object itself can say otherwise.
TEST_F(PlotKernel, LinesOfKernelGraphsAreVisibleUnlessHidden)
{
    // The cases fix which setting wins. The object's own TRUE beats the FALSE of the canvas, and a
    // style acts only on its own type: the one for Curve2d leaves the Function2d visible although
    // it is otherwise the same statement.
    struct Case {
        char const* statement;
        bool visible;
    } const cases[] = {
        {"plot(plot::Function2d(sin(x), x = 0..1)):", true},
        {"plot(plot::Curve2d([u, u^2], u = 0..1)):", true},
        {"plot(plot::Function2d(sin(x), x = 0..1), LinesVisible = FALSE):", false},
        {"plot(plot::Scene2d(plot::Function2d(sin(x), x = 0..1), LinesVisible = FALSE)):", false},
        {"plot(plot::Function2d(sin(x), x = 0..1, LinesVisible = TRUE), LinesVisible = FALSE):", true},
        {"plot(plot::Function2d(sin(x), x = 0..1), plot::Function2d::LinesVisible = FALSE):", false},
        {"plot(plot::Function2d(sin(x), x = 0..1), plot::Curve2d::LinesVisible = FALSE):", true},
    };
    for (Case const& c : cases) {
        std::vector<std::string> const files = plotFiles(std::string(c.statement) + "\n");
        ASSERT_EQ(files.size(), 1u) << c.statement;
        Mut::Ref<PlotDocument> doc = read(files[0]);
        // The value is read from the line that is drawn and not from the object that holds it, so
        // the test sees what is left after canvas, scene and style have had their say. Each case
        // draws one unbroken line, which makes polys[0] the one meant.
        std::vector<Poly2d*> const polys = descendantsOf<Poly2d>(doc->documentElement());
        ASSERT_EQ(polys.size(), 1u) << files[0];
        EXPECT_EQ(polys[0]->linesVisible, c.visible) << c.statement << "\n" << files[0];
        doc->tearDown();
    }
}

// Groups are written as groups, nested as given, with their names.
TEST_F(PlotKernel, GroupsKeepTheirObjectsAndNames)
{
    std::vector<std::string> const files = plotFiles(
        "plot(plot::Group2d(plot::Point2d(0, 0), plot::Group2d(plot::Point2d(1, 1), Name = \"in\"), "
        "Name = \"out\", Visible = FALSE), plot::Group3d(plot::Point3d(0, 0, 0))):\n");
    ASSERT_EQ(files.size(), 1u);
    Mut::Ref<PlotDocument> doc = read(files[0]);
    // Each group becomes one line of text: its tag, its name in quotes, the word hidden if it is,
    // and the tags of its direct children. A single comparison then checks nesting, order, names
    // and visibility together, and a failure prints them all.
    std::vector<std::string> seen;
    for (GroupBase* g : descendantsOf<GroupBase>(doc->documentElement())) {
        std::string inner;
        // Every child node is listed, whatever its kind, so anything unexpected inside a group
        // changes the text and fails the comparison.
        for (MDom::Node* c = g->firstChild(); c; c = c->nextSibling())
            inner += std::string(" ") + c->nodeName().text();
        // The name's text can be null when a group has none, and a std::string must not be made
        // from a null pointer, hence the empty string in its place. The inner group does not count
        // as hidden although the outer one is: visible is each group's own setting.
        seen.push_back(std::string(g->nodeName().text()) + " '" + (g->name.text() ? g->name.text() : "") + "'" +
                       (g->visible ? "" : " hidden") + ":" + inner);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Group2d 'out' hidden: Obj2d Group2d", "Group2d 'in': Obj2d",
                                              "Group3d '': Obj3d"}))
        << files[0];
    doc->tearDown();
}

TEST_F(PlotKernel, BadOptionsAreErrorsNamingObjectAndOption)
{
    std::string out;
    // All the statements go to one session, so the test also shows that an error ends its own
    // statement only and the kernel goes on with the next. 10^400 is an exact integer for the
    // kernel but exceeds the largest double, about 1.8*10^308, and is therefore refused as a
    // range.
    std::vector<std::string> const files = plotFiles(
        "plot(plot::Function2d(sin(x), x = 0..PI, Foo = 3)):\n"
        "plot(plot::Function2d(sin(x), x = 0..PI, XMesh = 1/2)):\n"
        "plot(plot::Function2d(sin(x), x = 1..1)):\n"
        "plot(plot::Point2d([1, I])):\n"
        "plot(plot::Polygon2d([[0, 0], [1]])):\n"
        "plot(plot::Scene2d(plot::Point3d(1, 2, 3))):\n"
        "plot(plot::Function3d(1, x = 0..10^400, y = 0..1)):\n"
        "plot(3):\n"
        "plot(plot::Function2d(a*x, x = 0..1, ParameterName = a)):\n"
        "plot(plot::Function2d(sin(x), x = 0..1, a = 2..1)):\n"
        "plot(plot::Function2d(sin(x), x = 0..1), plot::Function2d::XMesh = 0):\n"
        "plot(plot::Point2d(0, 0), BorderWidth = -1):\n"
        "plot(plot::Scene2d(plot::Point2d(0, 0), Axes = Boxed)):\n"
        "plot(plot::Point2d(0, 0), PointSize = \"big\"):\n"
        "plot(plot::Point2d(0, 0, TitleFont = [\"x'y\", 3])):\n"
        "plot(plot::Point2d(0, 0), plot::CoordinateSystem2d::ViewingBoxXMin = 1):\n"
        "plot(plot::CoordinateSystem2d(plot::Point2d(0, 0), ViewingBoxXMin = I)):\n",
        &out);
    EXPECT_TRUE(files.empty()) << out;
    // The name before the colon tells who was given the option: the object or container itself, or
    // plain plot for options in the plot call and for styles, as with XMesh: 0. Messages are
    // looked up anywhere in the output, so their order does not matter.
    for (char const* message : {
             "plot::Function2d: unknown option Foo",
             "plot::Function2d: wrong value for option XMesh: 1/2",
             "plot::Function2d: empty range 1..1",
             "plot::Point2d: the position is not a real point",
             "plot::Polygon2d: wrong value for option Points2d",
             "plot::CoordinateSystem2d: a Point3d does not belong here",
             "plot::Function3d: the range of x must be real and finite",
             "plot: 3 needs a range, as in plot(3, x = a..b)",
             "plot::Function2d: no range for the parameter a",
             "plot::Function2d: empty range 2..1",
             "plot: wrong value for option XMesh: 0",
             "plot: wrong value for option BorderWidth: -1",
             "plot::Scene2d: unknown option Axes",
             "plot: wrong value for option PointSize: \"big\"",
             "plot::Point2d: wrong value for option TitleFont",
             "plot: no style sets ViewingBoxXMin",
             "plot::CoordinateSystem2d: wrong value for option ViewingBoxXMin: I",
         })
        EXPECT_NE(out.find(message), std::string::npos) << message << "\n" << out;
}

namespace {

// text is sent to the kernel and f computes the expected value, so the two must describe the same
// function; a change to one needs the same change to the other.
struct Term {
    char const* text;
    std::function<double(double)> f;
};

// The terms of the random functions, each with its value in doubles: NaN or
// an infinity where the kernel finds no real value.
std::vector<Term> const kTerms = {
    {"sin(x)", [](double x) { return std::sin(x); }},
    {"cos(3*x)", [](double x) { return std::cos(3 * x); }},
    {"exp(x/2)", [](double x) { return std::exp(x / 2); }},
    {"ln(x)", [](double x) { return x > 0 ? std::log(x) : NAN; }},
    {"sqrt(x + 1)", [](double x) { return x >= -1 ? std::sqrt(x + 1) : NAN; }},
    {"1/(x - 1)", [](double x) { return 1 / (x - 1); }},
    {"x^3 - 2*x", [](double x) { return x * x * x - 2 * x; }},
    {"tan(x)", [](double x) { return std::tan(x); }},
    // beyond the doubles above x = 3.55, below their normal range under -3.53
    {"exp(200*x)", [](double x) { return std::exp(200 * x); }},
};

std::vector<std::vector<P2>> polylines(MDom::Node* n)
{
    std::vector<std::vector<P2>> out;
    // The points are copied out of the elements, so the result stays valid after the document is
    // torn down. A graph cut into pieces gives one entry for each piece.
    for (Poly2d* p : descendantsOf<Poly2d>(n))
        out.push_back(p->points);
    return out;
}

std::vector<std::vector<P2>> polylinesOf(std::string const& file)
{
    Mut::Ref<PlotDocument> doc = read(file);
    std::vector<std::vector<P2>> const out = polylines(doc->documentElement());
    doc->tearDown();
    return out;
}

} // namespace

// Random sums and products of terms over random ranges: every written point
// is finite, lies on the mesh and has the function's value there.
// Units, tick lists, expression sequences and colour functions refuse
// values they cannot write; a colour function without a colour at a point
// writes no file.
TEST_F(PlotKernel, BadUnitsTicksContoursAndColourFunctionsAreErrors)
{
    // The statements run one by one and not as a batch, so each message is known to come from its
    // own statement, and a file written by mistake is traced to the statement that wrote it.
    struct Case {
        char const* statement;
        char const* message;
    } const cases[] = {
        {"plot(plot::Point2d(0, 0), OutputUnits = 3):", "plot: wrong value for option OutputUnits: 3"},
        {"plot(plot::Point2d(0, 0), OutputUnits = MM):", "plot: wrong value for option OutputUnits: MM"},
        {"plot(plot::CoordinateSystem2d(plot::Point2d(0, 0), XTicksAt = [t])):",
         "plot::CoordinateSystem2d: wrong value for option XTicksAt: [t]"},
        {"plot(plot::CoordinateSystem2d(plot::Point2d(0, 0), XTicksAt = [1 = 2])):",
         "plot::CoordinateSystem2d: wrong value for option XTicksAt: [1 = 2]"},
        {"plot(plot::CoordinateSystem2d(plot::Point2d(0, 0), ZTicksAt = [1])):",
         "plot::CoordinateSystem2d: unknown option ZTicksAt"},
        {"plot(plot::CoordinateSystem2d(plot::Point2d(0, 0), CoordinateType = Log)):",
         "wrong value for option CoordinateType"},
        {"plot(plot::CoordinateSystem2d(plot::Point2d(0, 0), XAxisTitle = x)):",
         "plot::CoordinateSystem2d: wrong value for option XAxisTitle: x"},
        {"plot(plot::Point2d(0, 0), plot::CoordinateSystem2d::XTicksAt = [1]):",
         "plot: no style sets XTicksAt"},
        {"plot(plot::Function3d(x, x = 0..1, y = 0..1, ZContours = [\"a\"])):",
         "plot::Function3d: wrong value for option ZContours: [\"a\"]"},
        {"plot(plot::Function2d(x, x = 0..1, LineColorFunction = [1, 0])):",
         "plot::Function2d: wrong value for option LineColorFunction: [1, 0]"},
        {"plot(plot::Function2d(x, x = 0..1, LineColorFunction = \"red\")):",
         "plot::Function2d: wrong value for option LineColorFunction: \"red\""},
        {"plot(plot::Function2d(x, x = 0..1, XMesh = 2, LineColorFunction = [1/x, 0, 0])):",
         "plot::Function2d: LineColorFunction gives no colour at [0.0, 0.0]"},
        {"plot(plot::Surface([u, v, 0], u = 0..1, v = 0..1, FillColorFunction = proc() begin 1 end_proc)):",
         "plot::Surface: FillColorFunction gives no colour at [0.0, 0.0, 0.0]"},
        {"plot(plot::Point2d(0, 0, PointSize = 0)):", "plot::Point2d: wrong value for option PointSize: 0"},
        {"plot(plot::Scene2d(plot::Point2d(0, 0), YXRatio = -1)):",
         "plot::Scene2d: wrong value for option YXRatio: -1"},
        {"plot(plot::Point2d(0, 0), InitialTime = I):", "plot: wrong value for option InitialTime: I"},
    };
    // The colour function [1/x, 0, 0] is accepted as an option, having three components, and fails
    // only while sampling, at the first mesh point x = 0. That is why its message names the point
    // instead of the value given.
    for (Case const& c : cases) {
        std::string out;
        EXPECT_TRUE(plotFiles(std::string(c.statement) + "\n", &out).empty()) << c.statement;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.statement << "\n" << out;
    }
}

// Contour lines are segments on their level, inside the mesh, and a
// surface written with them still reads without a report.
TEST_F(PlotKernel, ContourLinesLieOnTheirLevels)
{
    // Over this square x^2 + y^2 reaches at most 2, in the corners, so the levels 1/2 and 3/2 give
    // lines and the level 5 gives none. It is listed to show that such a level is passed over
    // without an error.
    std::vector<std::string> const files = plotFiles(
        "plot(plot::Function3d(x^2 + y^2, x = -1..1, y = -1..1, XMesh = 9, YMesh = 7, ZContours = [1/2, 3/2, 5])):\n");
    ASSERT_EQ(files.size(), 1u);
    Mut::Ref<PlotDocument> doc = read(files[0]);
    EXPECT_EQ(reports(), "");
    doc->tearDown();
    std::smatch lines;
    // In this kind of expression a dot does not match a line end, so all the contour points must
    // stand on one line of the file, between the two tags.
    ASSERT_TRUE(std::regex_search(files[0], lines, std::regex("<Lines3d Type=\"Lines\">(.*)</Lines3d>")));
    std::string const text = lines[1].str();
    std::regex const point("<P3>(\\S+) (\\S+) (\\S+)</P3>");
    std::map<double, int> perLevel;
    for (std::sregex_iterator i(text.begin(), text.end(), point), e; i != e; ++i) {
        double const x = std::stod((*i)[1]), y = std::stod((*i)[2]), z = std::stod((*i)[3]);
        // 0.5 and 1.5 are exact in binary, so the level can be compared without a tolerance and
        // can serve as the key of the map below.
        EXPECT_TRUE(z == 0.5 || z == 1.5) << (*i)[0];
        EXPECT_LE(std::abs(x), 1.0);
        EXPECT_LE(std::abs(y), 1.0);
        // the mesh lies above the surface between its points: inside the circle
        EXPECT_LE(x * x + y * y, z + 1e-9) << (*i)[0];
        ++perLevel[z];
    }
    ASSERT_EQ(perLevel.size(), 2u) << text;
    // A segment has two end points, both on the same level, so an odd count would mean a segment
    // that is cut short or joins two levels.
    for (auto const& l : perLevel)
        EXPECT_TRUE(l.second > 0 && l.second % 2 == 0) << l.first << ": " << l.second;
}

// A logarithmic axis has no place for a coordinate <= 0: graphs are cut
// there and points left out, whether the coordinate system or a style
// above it makes the axis logarithmic.
TEST_F(PlotKernel, LogarithmicAxesGetNoCoordinateAtOrBelowZero)
{
    // The first plot has a logarithmic x axis, set on the coordinate system; the second a
    // logarithmic y axis, set by a style of the scene; the third has linear axes and serves as the
    // control. XMesh = 9 puts a mesh point exactly on 0, which must go as well, not only the
    // negative ones.
    std::vector<std::string> const files = plotFiles(
        "plot(plot::CoordinateSystem2d(plot::Function2d(x, x = -1..1, XMesh = 9), plot::Point2d(-1, 1), "
        "plot::Curve2d([u, u^3], u = -1..1, UMesh = 8), CoordinateType = LogLin)):\n"
        "plot(plot::Scene2d(plot::CoordinateSystem2d(plot::Function2d(sin(x), x = 0..7, XMesh = 30)), "
        "plot::CoordinateSystem2d::CoordinateType = LinLog)):\n"
        "plot(plot::Function2d(sin(x), x = -1..7, XMesh = 30)):\n");
    ASSERT_EQ(files.size(), 3u);
    // Points of lines fill the first two groups, and the position of a single point fills the last
    // two. Only one pair is matched at a time, which is why the code below asks for matched before
    // it converts.
    std::regex const point("<P2>(\\S+) (\\S+)</P2>|Position=\"(\\S+) (\\S+)\"");
    for (int k = 0; k < 3; ++k) {
        Mut::Ref<PlotDocument> doc = read(files[k]);
        EXPECT_EQ(reports(), "") << files[k];
        doc->tearDown();
        int points = 0, offLog = 0;
        for (std::sregex_iterator i(files[k].begin(), files[k].end(), point), e; i != e; ++i) {
            double const x = std::stod((*i)[1].matched ? (*i)[1] : (*i)[3]);
            double const y = std::stod((*i)[2].matched ? (*i)[2] : (*i)[4]);
            ++points;
            // For the last plot y is tested although its axis is linear. sin is negative on part
            // of -1..7, so the counter must rise there, which proves that the test would notice
            // such points in the other two.
            if ((k == 0 && x <= 0) || (k != 0 && y <= 0))
                ++offLog;
        }
        // Guards against passing on an empty plot. In the first plot the mesh alone leaves four
        // points above 0 for the line and four for the curve, even with the single point at x = -1
        // left out.
        EXPECT_GT(points, 5) << files[k];
        // the linear axes of the last plot keep every point
        EXPECT_EQ(offLog > 0, k == 2) << files[k];
    }
}

TEST_F(PlotKernel, RandomFunctionsSampleAtTheMeshPointsToTheirValues)
{
    // With the seed fixed, the forty functions and ranges are the same in each run of a build, and
    // the text in where is enough to plot a failing case by hand.
    std::mt19937 rnd(20261216);
    struct Case {
        std::string text;
        std::function<double(double)> f;
        int a4, b4, mesh, adapt;
    };
    std::vector<Case> cases;
    std::string input;
    for (int k = 0; k < 40; ++k) {
        Term const& s = kTerms[rnd() % kTerms.size()];
        Term const& t = kTerms[rnd() % kTerms.size()];
        bool const sum = rnd() % 2;
        Case c;
        c.text = "(" + std::string(s.text) + (sum ? ") + (" : ")*(") + t.text + ")";
        // The two functions are copied and then captured by value, because c.f is called long
        // after this turn of the loop has ended. Both branches are turned into std::function since
        // two lambdas never share a type, and the conditional needs one.
        auto fs = s.f, ft = t.f;
        c.f = sum ? std::function<double(double)>([=](double x) { return fs(x) + ft(x); })
                  : std::function<double(double)>([=](double x) { return fs(x) * ft(x); });
        // Limits are whole quarters, so the kernel gets exact fractions and the doubles here are
        // exact too. a4 runs from -20 to 20, that is from -5 to 5, and b4 is 1 to 24 quarters
        // above it, so the range is never empty.
        c.a4 = int(rnd() % 41) - 20;
        c.b4 = c.a4 + 1 + int(rnd() % 24);
        c.mesh = 2 + int(rnd() % 60);
        // some refine adaptively, which halves steps up to adapt times
        c.adapt = k % 4 == 3 ? 1 + int(rnd() % 3) : 0;
        // DiscontinuitySearch stays off so that no points are added beside a singularity. Those
        // would not lie on the mesh, and the check of the index below relies on every point being
        // there.
        input += "plot(plot::Function2d(" + c.text + ", x = " + std::to_string(c.a4) + "/4.." +
                 std::to_string(c.b4) + "/4, XMesh = " + std::to_string(c.mesh) +
                 ", AdaptiveMesh = " + std::to_string(c.adapt) + ", DiscontinuitySearch = FALSE)):\n";
        cases.push_back(c);
    }
    std::string out;
    std::vector<std::string> const files = plotFiles(input, &out);
    // Each case must write a file, even one whose function has no real value on its range, such as
    // a product with ln(x) over negative x. Its file then simply holds no line, and the loop over
    // the lines has nothing to check.
    ASSERT_EQ(files.size(), cases.size()) << out;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        Case const& c = cases[k];
        std::string const where = c.text + ", x = " + std::to_string(c.a4) + "/4.." + std::to_string(c.b4) +
                                  "/4, XMesh = " + std::to_string(c.mesh) + ", AdaptiveMesh = " +
                                  std::to_string(c.adapt);
        reports().clear();
        std::vector<std::vector<P2>> const lines = polylinesOf(files[k]);
        EXPECT_EQ(reports(), "") << where;
        // h is the finest step refinement can reach. For a4 = -8, b4 = 4, mesh = 7 and adapt = 1
        // the range is -2..1, the mesh steps by 3/6 = 0.5, and one halving makes h = 0.25. Points
        // of the unrefined mesh are multiples of h as well, so one formula serves both.
        double const a = c.a4 / 4.0, h = (c.b4 - c.a4) / 4.0 / (c.mesh - 1) / (1 << c.adapt);
        for (auto const& line : lines) {
            // A piece needs two points to be a line; a mesh point with a value but without a
            // neighbour that has one must not be written as a piece of its own.
            EXPECT_GE(line.size(), 2u) << where;
            for (P2 const& p : line) {
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << where;
                // The index is the multiple of h nearest to the written point. The next check then
                // shows that the point really lies there, apart from the digits lost in writing
                // it.
                double const i = std::round((p.x - a) / h);
                EXPECT_NEAR(p.x, a + i * h, 1e-8 * (1 + std::fabs(p.x))) << where;
                EXPECT_TRUE(p.x >= a - 1e-9 && p.x <= c.b4 / 4.0 + 1e-9) << where << " at " << p.x;
                // The expected value is taken at the exact mesh position and not at the x read
                // from the file, so the rounding of that x does not enter it twice.
                double const x = a + i * h, y = c.f(x);
                // A value that is not finite here means that the kernel wrote a point where the
                // graph should have been cut.
                ASSERT_TRUE(std::isfinite(y)) << where << " at " << x;
                // the kernel computes with ten digits: allow for the slope
                double slope = std::fabs(c.f(x + 1e-6) - c.f(x - 1e-6)) / 2e-6;
                // At the edge of the domain one neighbour has no value, so the slope is taken from
                // the right side alone. For sqrt(x + 1) at x = -1 the right neighbour is 0.001,
                // which gives a slope of 0.001/0.000001 = 1000.
                if (!std::isfinite(slope))
                    slope = std::fabs(c.f(x + 1e-6) - y) / 1e-6;
                // The first part allows for an error in y, the second for an error in x that the
                // slope magnifies. With y = 3, slope 100 and x = 1 the allowance is 4e-7 + 2e-7 =
                // 6e-7.
                EXPECT_NEAR(p.y, y, 1e-7 * (1 + std::fabs(y)) + 1e-9 * slope * (1 + std::fabs(x)))
                    << where << " at " << x;
            }
        }
    }
}

// Plots of the real kernel export to JavaView: every geometry point is a
// finite number with the plot's dimension, and the display is whole.
TEST_F(PlotKernel, KernelPlotsExportToJavaView)
{
    std::vector<std::string> const files =
        plotFiles("plot(plot::Function2d(1/x, x = -1..1, XMesh = 21, LinesVisible = TRUE), plot::Polygon2d([[0, 0], "
                  "[1, 0], [1, 1]], "
                  "Closed = TRUE, Filled = TRUE), plot::Point2d(1/2, 1/2)):\n"
                  "plot(plot::Function3d(x*y, x = 0..1, y = 0..1, XMesh = 3, YMesh = 3)):\n");
    ASSERT_EQ(files.size(), 2u);
    for (std::size_t k = 0; k < files.size(); ++k) {
        Mut::Ref<PlotDocument> doc = read(files[k]);
        ASSERT_TRUE(doc->documentElement());
        std::ostringstream jvx, jvd;
        JVXWriter geometry(doc);
        JVDWriter display(doc);
        // A refused export is turned into a test failure that shows the plot file, and the checks
        // below still run on whatever was written up to then.
        try {
            geometry.write(&jvx, std::numeric_limits<double>::quiet_NaN());
            display.write(&jvd, std::numeric_limits<double>::quiet_NaN());
        } catch (JavaViewExportError const& e) {
            ADD_FAILURE() << e.what() << "\n" << files[k];
        }
        std::istringstream in(jvx.str());
        std::size_t points = 0;
        for (std::string l; std::getline(in, l);) {
            if (l.compare(0, 3, "<p>") != 0)
                continue;
            // The 7 characters taken off are the opening tag of 3 and the closing tag of 4, so
            // each point has to stand alone on its line with nothing after the closing tag.
            std::istringstream p(l.substr(3, l.size() - 7));
            std::size_t coordinates = 0;
            for (std::string v; p >> v; ++coordinates)
                EXPECT_TRUE(std::isfinite(std::stod(v))) << l;
            EXPECT_EQ(coordinates, k == 0 ? 2u : 3u) << l;
            ++points;
        }
        // The first plot has 20 points on 1/x, as its 21 mesh points lose the one at the pole, 3
        // corners of the polygon and the single point: 24. The second has its mesh of 3 by 3.
        // These are lower bounds, so a writer may repeat points.
        EXPECT_GE(points, k == 0 ? 24u : 9u) << jvx.str();
        std::string const d = jvd.str();
        EXPECT_NE(d.find(k == 0 ? "dim=\"2\" span=\"xy\"" : "dim=\"3\""), std::string::npos) << d;
        // 34 is the length of the text compared, its three closing tags taking 11, 12 and 11
        // characters with their line ends. The number must change together with that text.
        EXPECT_EQ(d.substr(d.size() - 34), "</display>\n</displays>\n</jv-disp>\n");
        doc->tearDown();
    }
}
