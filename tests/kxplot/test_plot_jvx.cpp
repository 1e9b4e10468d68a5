// JVX export: times and frames, colour schemes, the document frame, the 3D
// primitives, meshes and surfaces, and animations written as numbered files.
#include "plot_fixture.h"

#include "plot/plot_jvx_writer.h"
#include "plot/plot_arc2d.h"
#include "plot/plot_colorarray2d.h"
#include "plot/plot_densityarray2d.h"
#include "plot/plot_field2d.h"
#include "plot/plot_text2d.h"
#include "plot/plot_surf3d.h"
#include "plot/plot_xpd.h"

#include <cstring>

#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace PlotTest;

namespace {

// NaN stands for no time given, and run() uses it as its default. Because NaN differs from itself,
// the tables below recognise it with x == x, which is false for NaN alone.
double const nan_ = std::numeric_limits<double>::quiet_NaN();

Mut::Ref<PlotDocument> load(std::string const& text)
{
    return loadXpd(text);
}

// A canvas with one 3D coordinate system holding body; head goes before the
// scene.
std::string canvas(std::string const& body, std::string const& head = "", std::string const& scene = "Scene3d",
                   std::string const& system = "CoordinateSystem3d")
{
    // The scene and system names are each used for an opening and a closing tag, so canvas2d()
    // gets its 2D document by passing two other names. The body goes in unescaped, so a test can
    // close the coordinate system inside it and open a second one.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas>" + head + "<" + scene + "><" + system + ">" + body +
        "</" + system + "></" + scene + "></Canvas>\n";
}

// One 3D object with one frame holding the primitives.
std::string object(std::string const& primitives, std::string const& attributes = "")
{
    // The attributes are appended straight after the closing quote of Type, so a non-empty string
    // must begin with a blank. Type stays "Surface" whatever primitives the frame holds.
    return "<Obj3d Type=\"Surface\"" + attributes + "><Img3d>" + primitives + "</Img3d></Obj3d>";
}

// Makes putThickness callable from the tests and collects the warnings instead of leaving them to
// the base class.
class Writer : public JVXWriter {
public:
    using JVXWriter::JVXWriter;
    using JVXWriter::putThickness;
    // Each warning ends in a semicolon, so one string comparison checks the texts, their order and
    // their number; an empty string means that none was raised.
    void warning(char const* text) override { warnings += std::string(text) + ";"; }
    std::string warnings;
};

// The outcome of one export. A failed export can still have text, namely what was written before
// the failure, and several tests compare that part.
struct Export {
    std::string text; // everything written
    std::string error; // what() of the failure, empty when none
    std::string warnings;

    // The geometries: between the start and end tags, or to the end.
    std::string geometries() const
    {
        // The tag is searched together with its line feed, 12 + 1 characters, which is the 13
        // skipped below. Output that ends before this tag gives an empty string, the same result
        // as an export without any geometry.
        std::size_t const b = text.find("<geometries>\n");
        if (b == std::string::npos)
            return "";
        std::size_t const e = text.find("</geometries>", b);
        // With the end tag present the length is e - b - 13, the text between the tags. After a
        // failure inside the geometries there is no end tag, and the rest of the output is
        // returned.
        return text.substr(b + 13, e == std::string::npos ? std::string::npos : e - b - 13);
    }
};

// Loads the document, exports it with a new Writer and collects what happened. The failure is
// caught around write() alone, so the stream and the warnings can be read afterwards in both
// cases. A document that does not load is not caught here.
Export run(std::string const& xpd, double time = nan_)
{
    Mut::Ref<PlotDocument> doc = load(xpd);
    Writer w(doc);
    std::ostringstream os;
    Export r;
    r.error = exportError([&] { w.write(&os, time); });
    r.text = os.str();
    r.warnings = w.warnings;
    return r;
}

// The usual path for a single primitive: wrap it in an object and a canvas, export without a time,
// and keep the part between the geometries tags. EXPECT is used because the ASSERT macros of
// GoogleTest only work in functions that return void.
std::string geometries(std::string const& primitives)
{
    Export const r = run(canvas(object(primitives)));
    EXPECT_EQ(r.error, "");
    return r.geometries();
}

std::string fixture(std::string const& name)
{
    return fixtureFile("jvx/" + name);
}

// The search goes on one character after the start of the last match, not after its end, so
// overlapping matches count too.
std::size_t count(std::string const& text, std::string const& what)
{
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// The lines of text that start with prefix, prefix removed.
std::vector<std::string> linesOf(std::string const& text, std::string const& prefix, std::string const& suffix)
{
    // A line is picked by its prefix alone; of the suffix only the length is used, so callers pass
    // the ending such lines have. The size test keeps the substr length from wrapping round on a
    // short line. "<p>1 2 3</p>" with "<p>" and "</p>" gives "1 2 3", while a labelled point, "<p
    // name=...", does not start with "<p>" and is left out.
    std::vector<std::string> r;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.compare(0, prefix.size(), prefix) == 0 && l.size() >= prefix.size() + suffix.size())
            r.push_back(l.substr(prefix.size(), l.size() - prefix.size() - suffix.size()));
    return r;
}

// Reads the points in the order written, which the index checks of the tests rely on. The point
// starts at zero, so a coordinate missing from the text stays 0. Points that carry a name, as the
// texts do, are not found.
std::vector<P3> pointsOf(std::string const& text)
{
    std::vector<P3> r;
    for (std::string const& l : linesOf(text, "<p>", "</p>")) {
        P3 p{};
        std::istringstream(l) >> p.x >> p.y >> p.z;
        r.push_back(p);
    }
    return r;
}

// Gives the colour in decimal, in the form the writer puts between <c> tags: 0xFFC86432 becomes
// "200 100 50". Alpha is left out. The longest result, "255 255 255", takes 12 bytes with its
// terminator and fits the buffer.
std::string hex(RGBA c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u %u %u", c.red(), c.green(), c.blue());
    return buf;
}

// The top byte of the value is alpha, followed by red, green and blue, so 0xC86432 becomes an
// opaque 200, 100, 50.
RGBA opaque(uint32_t rgb)
{
    return RGBA(0xFF000000u | rgb);
}

} // namespace

TEST(JvxWriter, TimeIsClampedIntoTheAnimationRange)
{
    Mut::Ref<PlotDocument> animated = load(canvas("", "<TimeRange TimeBegin=\"0\" TimeEnd=\"10\"></TimeRange>"));
    Mut::Ref<PlotDocument> still = load(canvas(""));
    // The table holds raw pointers, so the two references above must outlive the loop. In the
    // range 0 to 10, -1 becomes 0, 12 becomes 10 and no time becomes the start. A still document
    // keeps NaN, and warns only when a time was asked for.
    struct Case {
        PlotDocument* doc;
        double t, expected;
        char const* warnings;
    } const cases[] = {{animated, -1, 0, ""},
                       {animated, 12, 10, ""},
                       {animated, nan_, 0, ""},
                       {animated, 4.5, 4.5, ""},
                       {still, 3, nan_, "not an animation;"},
                       {still, nan_, nan_, ""}};
    for (Case const& c : cases) {
        // A new writer for each case, so that neither the time nor a warning of the case before
        // can reach this one.
        Writer w(c.doc);
        w.setTime(c.t);
        // NaN would fail EXPECT_EQ even against itself, so an expected NaN takes the isnan branch.
        if (c.expected == c.expected)
            EXPECT_EQ(w.exportTime(), c.expected) << c.t;
        else
            EXPECT_TRUE(std::isnan(w.exportTime())) << c.t;
        EXPECT_EQ(w.warnings, c.warnings) << c.t;
    }
}

TEST(JvxWriter, FramesAreChosenByTime)
{
    // Keeps the object drawn at -1 and 5, outside its own span of 0 to 2. Those two cases are
    // about which frame is chosen, not about whether the object shows.
    std::string const always = " VisibleBeforeBegin=\"1\" VisibleAfterEnd=\"1\"";
    // Frames at times 0, 1 and 2 (parameter = time).
    std::string const frames = "<Obj3d Type=\"Sphere\" TimeBegin=\"0\" TimeEnd=\"2\"" + always +
        "><ParameterBegin Val=\"0\">0</ParameterBegin><ParameterEnd Val=\"2\">2</ParameterEnd>"
        "<Img3d Param=\"0\"><Sphere Center=\"0 0 0\" Radius=\"1\"/></Img3d>"
        "<Img3d Param=\"1\"><Sphere Center=\"1 0 0\" Radius=\"1\"/></Img3d>"
        "<Img3d Param=\"2\"><Sphere Center=\"2 0 0\" Radius=\"1\"/></Img3d></Obj3d>";
    // Frames at 0, none and 1.
    std::string const untimed = "<Obj3d Type=\"Sphere\" TimeBegin=\"0\" TimeEnd=\"2\"" + always +
        "><ParameterBegin Val=\"0\">0</ParameterBegin><ParameterEnd Val=\"2\">2</ParameterEnd>"
        "<Img3d Param=\"0\"><Sphere Center=\"0 0 0\" Radius=\"1\"/></Img3d>"
        "<Img3d><Sphere Center=\"9 0 0\" Radius=\"1\"/></Img3d>"
        "<Img3d Param=\"1\"><Sphere Center=\"1 0 0\" Radius=\"1\"/></Img3d></Obj3d>";
    // Wider than any time in the table, so that -1 and 5 reach the choice of the frame without
    // first being clamped to the animation range.
    std::string const range = "<TimeRange TimeBegin=\"-10\" TimeEnd=\"10\"></TimeRange>";
    // Each frame has its own x, which tells the frames apart. At 1.5 the frame at 1 holds until
    // the next begins; before the first frame the first is used, after the last the last, and
    // without a time the first. In the second object the frame without Param, at x 9, is taken at
    // 0.5 and still at 5, although a frame at 1 follows it.
    struct Case {
        std::string const& body;
        std::string head;
        double t;
        double centerX;
    } const cases[] = {{frames, range, 1.5, 1}, {frames, range, -1, 0}, {frames, range, 5, 2},
                       {frames, range, 2, 2},   {frames, "", nan_, 0},  {untimed, range, 0.5, 9},
                       {untimed, range, 5, 9},  {untimed, range, -1, 0}};
    for (Case const& c : cases) {
        Export const r = run(canvas(c.body, c.head), c.t);
        ASSERT_EQ(r.error, "") << c.t;
        // The sphere's first row lies at its top pole, above the center.
        std::vector<P3> const points = pointsOf(r.geometries());
        // A sphere is written as 29 rows of 29 points, 841 in all. The count also guards the
        // access to points[0] below.
        ASSERT_EQ(points.size(), 841u) << c.t;
        EXPECT_EQ(points[0].x, c.centerX) << c.t;
    }
}

TEST(JvxWriter, ThicknessInPixels)
{
    Mut::Ref<PlotDocument> doc = load(canvas(""));
    Writer w(doc);
    std::ostringstream os;
    // The export ties the writer to the stream; the putThickness calls below then append to the
    // same stream.
    w.write(&os, nan_);
    // One millimetre is 3.54331 pixels. A width of 0.1 mm would come to 0.354 and is raised to 1,
    // the least that is written. NaN, meaning no width, writes no element at all.
    struct Case {
        double mm;
        char const* written;
    } const cases[] = {{0.1, "<thickness>1</thickness>\n"},
                       {1, "<thickness>3.54331</thickness>\n"},
                       {nan_, ""},
                       {10, "<thickness>35.4331</thickness>\n"}};
    for (Case const& c : cases) {
        // The stream already holds the whole document and the earlier cases, so its length is
        // noted and only what is added after that point is compared.
        std::size_t const before = os.str().size();
        w.putThickness(c.mm);
        EXPECT_EQ(os.str().substr(before), c.written) << c.mm;
    }
}

TEST(JvxColours, SchemesAndMeans)
{
    RGBA const red = opaque(0xFF0000), green = opaque(0x00FF00), blue = opaque(0x0000FF);
    HSVColor h1, h2;
    h1 = red;
    h2 = blue;
    // Hues 0 and 240 are left as they are, and halfway between them lies 120, green. The value at
    // the upper end of the range gives the first colour and the one at the lower end the second,
    // so 1 reads back red and 0 blue.
    HSVColor::normalize(h1, h2);
    EXPECT_EQ(h1.hue, 0);
    EXPECT_EQ(h2.hue, 240);
    EXPECT_EQ(hex(HSVColor::interpolate(h1, h2, 0, 1, 0.5)), "0 255 0");
    EXPECT_EQ(hex(HSVColor::interpolate(h1, h2, 0, 1, 1)), "255 0 0");
    EXPECT_EQ(hex(HSVColor::interpolate(h1, h2, 0, 1, 0)), "0 0 255");
    h1 = red;
    h2 = green;
    // Red at 0 and green at 120 are close together, so red is raised to 360. The path then runs
    // the long way round from 120 to 360 and its middle, 240, is blue.
    HSVColor::normalize(h1, h2);
    EXPECT_EQ(h1.hue, 360);
    EXPECT_EQ(hex(HSVColor::interpolate(h1, h2, 0, 1, 0.5)), "0 0 255");
    // Greys interpolate their values.
    h1 = opaque(0xC8C8C8);
    h2 = opaque(0x646464);
    // A grey has no hue to blend, so only the brightness counts: halfway between 200 and 100 is
    // 150.
    EXPECT_EQ(hex(HSVColor::interpolate(h1, h2, 0, 1, 0.5)), "150 150 150");

    // Monochrome runs from black at the lower end to the colour at the upper end: height 2 in 0 to
    // 4 halves 200 100 50 to 100 50 25. Dichromatic puts the second colour at the lower end in
    // place of black.
    RGBA const c = opaque(0xC86432); // 200 100 50
    EXPECT_EQ(hex(MonochromeColor(c, 0, 4, 4)), "200 100 50");
    EXPECT_EQ(hex(MonochromeColor(c, 0, 4, 2)), "100 50 25");
    EXPECT_EQ(hex(MonochromeColor(c, 0, 4, 0)), "0 0 0");
    EXPECT_EQ(hex(DichromaticColor(c, blue, 0, 4, 0)), "0 0 255");
    EXPECT_EQ(hex(DichromaticColor(c, blue, 0, 4, 4)), "200 100 50");
    // Heights outside the range, or none at all, give some byte, never a trap.
    EXPECT_EQ(hex(MonochromeColor(c, 0, 1, nan_)), "0 0 0");
    EXPECT_EQ(hex(MonochromeColor(c, 0, 1, 1e300)), "0 0 0");
    EXPECT_EQ(hex(HSVColor::interpolate(h1, h2, 0, 1, nan_)), "0 0 0");

    // Each colour channel moves halfway to 255 while alpha is kept: 0 becomes 0x80, 255 stays, and
    // 0x40000000 turns into 0x40808080. A pattern is thus exported as a paler solid fill.
    EXPECT_EQ(simulateFillPatern(opaque(0)).value, 0xFF808080u);
    EXPECT_EQ(simulateFillPatern(opaque(0xFFFFFF)).value, 0xFFFFFFFFu);
    EXPECT_EQ(simulateFillPatern(RGBA(0x40000000u)).value, 0x40808080u);

    // The mean is taken byte by byte, alpha included, and rounds down: alpha (255 + 1) / 2 is
    // 0x80, red and blue 255 / 2 are 0x7F. With three colours 9 / 3 gives 3, with four 4 / 4 gives
    // 1.
    EXPECT_EQ(MeanColor(RGBA(0xFF0000FFu), RGBA(0x01FF0000u)).value, 0x807F007Fu);
    EXPECT_EQ(MeanColor(RGBA(0x03000009u), RGBA(0), RGBA(0)).value, 0x01000003u);
    EXPECT_EQ(MeanColor(RGBA(0x04040404u), RGBA(0), RGBA(0), RGBA(0)).value, 0x01010101u);

    P3 const heights[] = {{0, 0, 0}, {0, 0, 2}, {0, 0, 4}};
    std::ostringstream os;
    // Heights 0, 2 and 4 in the range 0 to 4 give the second colour, the hue halfway and the first
    // colour. Rainbow computes its colours from the heights, so no colour list is passed.
    ColorWriter3D(tok_Rainbow, heights, nullptr, 3, red, blue, 0, 4, os).putColors();
    EXPECT_EQ(os.str(), "<colors num=\"3\">\n<c>0 0 255</c>\n<c>0 255 0</c>\n<c>255 0 0</c>\n</colors>\n");
    std::ostringstream flat;
    ColorWriter3D(tok_Monochrome, heights, nullptr, 3, c, blue, 2, 2, flat).putC(0, 1, 2);
    EXPECT_EQ(flat.str(), "<c>200 100 50</c>\n"); // a degenerate range: the first colour
    std::ostringstream listed;
    // With Functional the colours come from this list and several indices give their mean. Red and
    // green make 127 127 0. In the mean of all four each channel is 255 twice and 0 twice, and 510
    // / 4 rounds down to 127.
    RGBA const list[] = {red, green, blue, opaque(0xFFFFFF)};
    ColorWriter3D writer(tok_Functional, heights, list, 3, c, blue, 0, 4, listed);
    writer.putC(0, 1);
    writer.putC(1, 2, 3, 0);
    EXPECT_EQ(listed.str(), "<c>127 127 0</c>\n<c>127 127 127</c>\n");
}

TEST(JvxWriter, TransformsComposeInOrder)
{
    // The matrices are stored row by row, so the shift sits at indices 3, 7 and 11. The right
    // factor applies first: in shift * scale the shift stays 1, in scale * shift it is doubled, 1
    // to 2 and 3 to 6.
    JVXTransform shift{{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}};
    JVXTransform scale{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}};
    JVXTransform const a = shift * scale; // scale first, then shift
    EXPECT_EQ(a.m[0], 2);
    EXPECT_EQ(a.m[3], 1);
    JVXTransform const b = scale * shift;
    EXPECT_EQ(b.m[3], 2);
    EXPECT_EQ(b.m[11], 6);
    // The box lists minimum and maximum for x, y and z, and a coordinate from -1 to 1 is mapped
    // onto that range. For x, -1 gives the minimum 0; for y, 0.5 gives -1 + 1.5 / 2 * 2 = 0.5; for
    // z, 1 gives the maximum 4.
    double box[6] = {0, 10, -1, 1, 2, 4};
    P3 p{-1, 0.5, 1};
    toModelCoord(box, p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0.5);
    EXPECT_EQ(p.z, 4);
}

// Seeded random colours keep the Monochrome scheme exact at the range ends
// and the HSV round trip exact for saturated primaries and greys.
TEST(JvxColours, RandomMonochromeEnds)
{
    // The fixed seed makes each run draw the same series, so a failure can be repeated.
    std::mt19937 rng(82);
    std::uniform_int_distribution<uint32_t> byte(0, 255);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    for (int i = 0; i < 2000; ++i) {
        RGBA const c = opaque((byte(rng) << 16) | (byte(rng) << 8) | byte(rng));
        double a = real(rng), b = real(rng);
        // An empty range gives the full colour at both ends, so the black expected at the lower
        // end below would not hold. The ends are otherwise used in the order drawn, which means
        // that reversed ranges with a > b are tested as well.
        if (a == b)
            continue;
        EXPECT_EQ(MonochromeColor(c, a, b, b).value, c.value) << std::hex << c.value << " " << a << " " << b;
        EXPECT_EQ(MonochromeColor(c, a, b, a).value, 0xFF000000u) << std::hex << c.value << " " << a << " " << b;
        // Both ends hold the same colour and therefore the same hue, so normalize is not needed
        // before interpolating.
        HSVColor h1, h2;
        h1 = c;
        h2 = c;
        // The same colour at both ends reads back within one step of rounding.
        RGBA const back = HSVColor::interpolate(h1, h2, a, b, a);
        EXPECT_LE(std::abs(int(back.red()) - int(c.red())), 1) << std::hex << c.value;
        EXPECT_LE(std::abs(int(back.green()) - int(c.green())), 1) << std::hex << c.value;
        EXPECT_LE(std::abs(int(back.blue()) - int(c.blue())), 1) << std::hex << c.value;
    }
}

TEST(JvxDocument, HeaderAndErrors)
{
    std::string const before = JavaViewWriter::currentDate();
    Export const ok = run(canvas(""));
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.text.substr(0, ok.text.find('\n')), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>");
    std::vector<std::string> const date = linesOf(ok.text, "<meta date=\"", "\"/>");
    ASSERT_EQ(date.size(), 1u);
    // The stamp is the time of the export: the second before it or after it.
    std::string const after = JavaViewWriter::currentDate();
    EXPECT_TRUE(date[0] == before || date[0] == after) << date[0] << " not " << before << " or " << after;
    EXPECT_EQ(date[0].size(), 24u);
    EXPECT_NE(ok.text.find("  <software>Kalix Pro vers 3.1</software>\n</description>\n<geometries>\n</geometries>\n"
                           "</jvx-model>\n"),
              std::string::npos);
    // The reference header, everything before the geometries. The failing exports below must still
    // write this same header, compared without its date because the second may have changed since.
    std::string const header = ok.text.substr(0, ok.text.find("<geometries>"));

    // Missing parts of the tree end the export with an error, while a surplus one only gives a
    // warning. In the second case the body closes the coordinate system and opens another. The
    // third case is used again by its index after the loop, so its place in the table matters.
    struct Case {
        std::string xpd;
        char const* error;
        char const* warnings;
    } const cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas></Canvas>\n", "no scene", ""},
        {canvas("</CoordinateSystem3d><CoordinateSystem3d>"), "", "more than one coordinate system;"},
        {canvas(object("<Sphere Center=\"0 0 0\" Radius=\"1\"/>") + "<Transform3d Type=\"Scale3d\">" +
                object("<Sphere Center=\"0 0 0\" Radius=\"1\"/>") + "</Transform3d>"),
         "no Tr3d", ""},
        {canvas("<Obj3d Type=\"Sphere\"></Obj3d>"), "no Img3d", ""},
        {canvas("<Obj2d Type=\"Curve2d\"></Obj2d>", "", "Scene2d", "CoordinateSystem2d"), "no Img2d", ""},
        {canvas("<Transform2d Type=\"Scale2d\"></Transform2d>", "", "Scene2d", "CoordinateSystem2d"), "no Tr2d", ""},
        {canvas("<Transform2d Type=\"Scale2d\"><Tr2d/><Obj2d Type=\"Curve2d\"><Img2d/></Obj2d></Transform2d>", "",
                "Scene2d", "CoordinateSystem2d"),
         "", ""},
    };
    for (Case const& c : cases) {
        Export const r = run(c.xpd);
        EXPECT_EQ(r.error, c.error) << c.xpd;
        EXPECT_EQ(r.warnings, c.warnings) << c.xpd;
        // An export that fails before the geometries begin has no such tag; find then returns npos
        // and the whole output is taken as the head.
        std::string const head = r.text.substr(0, r.text.find("<geometries>"));
        EXPECT_EQ(withoutDate(head), withoutDate(header)) << c.xpd;
    }
    // What came before the failing transformation stays written.
    Export const tr = run(cases[2].xpd);
    // The sphere before the transformation is complete, the one inside it is not begun. The last
    // 12 characters are "</geometry>" and a line feed, so no closing tags follow a failure.
    EXPECT_EQ(count(tr.text, "<geometry>"), 1u);
    EXPECT_EQ(tr.text.substr(tr.text.size() - 12), "</geometry>\n");

    // A 2D scene holding only a 3D coordinate system, which the reader
    // would refuse.
    Mut::Ref<PlotDocument> mixed = load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><Scene2d></Scene2d>"
                                        "<Scene3d><CoordinateSystem3d></CoordinateSystem3d></Scene3d></Canvas>\n");
    // The scene that is changed must be the first child of the canvas. The export takes the first
    // scene and merely warns about the second, so the error below comes from this one although the
    // Scene3d has a coordinate system.
    auto* scene = dynamic_cast<PlotElement*>(mixed->documentElement()->firstChild());
    ASSERT_TRUE(scene);
    scene->replaceChildrenRaw(nullptr, 0, mixed->createElement(tok_CoordinateSystem3d));
    Writer m(mixed);
    std::ostringstream mixedOut;
    EXPECT_EQ(exportError([&] { m.write(&mixedOut, nan_); }), "no coordinate system");
    EXPECT_EQ(m.warnings, "more than one scene;");
    EXPECT_EQ(withoutDate(mixedOut.str()), withoutDate(header));

    // No canvas: the header, then the failure.
    Mut::Ref<PlotDocument> empty(new PlotDocument);
    Writer w(empty);
    std::ostringstream os;
    EXPECT_EQ(exportError([&] { w.write(&os, nan_); }), "no Canvas");
    EXPECT_EQ(withoutDate(os.str()), withoutDate(header));

    // A writer may be constructed without a document; the failure comes only from write().
    Writer none(nullptr);
    EXPECT_EQ(exportError([&] { none.write(&os, nan_); }), "no document");
}

TEST(JvxDocument, ExportsInTheClassicLocaleWhateverTheStream)
{
    // Numbers in this locale have a decimal comma and a separator after each digit: 0.5 prints as
    // 0,5 and 1234 as 1,2,3,4. Either would spoil the coordinates of the exported point, which was
    // chosen for that.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        std::string do_grouping() const override { return "\1"; }
    };
    Mut::Ref<PlotDocument> doc = load(canvas(object("<Line3d From=\"0.5 0 1234\" To=\"1 1 1\"/>")));
    Writer w(doc);
    std::ostringstream os;
    // The locale takes ownership of the facet and deletes it, so there is no delete here.
    std::locale const comma(std::locale::classic(), new Comma);
    os.imbue(comma);
    w.write(&os, nan_);
    EXPECT_NE(os.str().find("<p>0.5 0 1234</p>"), std::string::npos);
    // A locale built with an added facet has no name of its own, so equal names alone prove
    // little. The number written after this line shows that the comma is really back.
    EXPECT_EQ(os.getloc().name(), comma.name()); // given back as it was
    os.str("");
    os << 0.5;
    EXPECT_EQ(os.str(), "0,5");
}

TEST(JvxDocument, GroupsTransformationsAndVisibility)
{
    // The shared parts of the table: one line whose two points show what was done to them, and two
    // transformations that are left open. Each case adds one closing tag for each transformation
    // it starts.
    std::string const point = object("<Line3d From=\"0 0 0\" To=\"1 1 1\"/>");
    std::string const shift = "<Transform3d Type=\"Scale3d\"><Tr3d Shift=\"1 2 3\"/>";
    std::string const scale = "<Transform3d Type=\"Scale3d\"><Tr3d Row1=\"2 0 0\" Row2=\"0 2 0\" Row3=\"0 0 2\"/>";
    // Nested transformations apply from the inside out. For the point 1 1 1, scaling inside a
    // shift gives 2 2 2 and then 3 4 5; the shift inside the scaling gives 2 3 4 and then 4 6 8.
    // In the sixth case the line after the group is back at its own place, so a transformation
    // ends with its element. Outside an object's time span the two visibility flags decide, but
    // without a time the object is drawn.
    struct Case {
        std::string body;
        double time;
        char const* points; // the written points, each "x y z;"
    } const cases[] = {
        {point, nan_, "0 0 0;1 1 1;"},
        {shift + point + "</Transform3d>", nan_, "1 2 3;2 3 4;"},
        {shift + scale + point + "</Transform3d></Transform3d>", nan_, "1 2 3;3 4 5;"},
        {scale + shift + point + "</Transform3d></Transform3d>", nan_, "2 4 6;4 6 8;"},
        {"<Group3d Visible=\"0\">" + point + "</Group3d>", nan_, ""},
        {"<Group3d>" + shift + point + "</Transform3d></Group3d>" + point, nan_, "1 2 3;2 3 4;0 0 0;1 1 1;"},
        {object("<Line3d From=\"0 0 0\" To=\"1 1 1\"/>", " Visible=\"0\""), nan_, ""},
        {object("<Line3d From=\"0 0 0\" To=\"1 1 1\"/>", " TimeBegin=\"5\" TimeEnd=\"6\" VisibleBeforeBegin=\"0\""), 2,
         ""},
        {object("<Line3d From=\"0 0 0\" To=\"1 1 1\"/>", " TimeBegin=\"5\" TimeEnd=\"6\" VisibleBeforeBegin=\"1\""), 2,
         "0 0 0;1 1 1;"},
        {object("<Line3d From=\"0 0 0\" To=\"1 1 1\"/>", " TimeBegin=\"5\" TimeEnd=\"6\" VisibleBeforeBegin=\"1\""),
         nan_, "0 0 0;1 1 1;"},
        {object("<Line3d From=\"0 0 0\" To=\"1 1 1\"/>", " TimeBegin=\"0\" TimeEnd=\"1\" VisibleAfterEnd=\"0\""), 2,
         ""},
        // Text keeps its own position; a plane and a camera write nothing.
        {shift + object("<Text3d Position=\"7 8 9\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\">t</Text3d>") + "</Transform3d>",
         nan_, ""},
        {object("<Plane Normal=\"0 0 1\" Position=\"0 0 0\"/><Camera/>"), nan_, ""},
    };
    std::string const range = "<TimeRange TimeBegin=\"0\" TimeEnd=\"10\"></TimeRange>";
    for (Case const& c : cases) {
        // Only the cases with a time get an animation range, because a time would be refused with
        // a warning in a still document.
        Export const r = run(canvas(c.body, c.time == c.time ? range : ""), c.time);
        ASSERT_EQ(r.error, "") << c.body;
        std::string points;
        for (P3 const& p : pointsOf(r.geometries())) {
            std::ostringstream os;
            os << p.x << ' ' << p.y << ' ' << p.z << ';';
            points += os.str();
        }
        EXPECT_EQ(points, c.points) << c.body;
    }
    // The loop saw no points for the text because its point carries a name. Here the same export
    // is searched for it: the position is still 7 8 9 in spite of the shift around it.
    Export const text = run(canvas(cases[11].body));
    EXPECT_NE(text.text.find("<p name=\"t\">7 8 9</p>\n<thickness>0</thickness>\n"), std::string::npos);
    EXPECT_EQ(run(canvas(cases[12].body)).geometries(), "");
}

// Primitives whose whole geometry is a small readable fragment.
TEST(JvxPrimitives, GoldenFragments)
{
    // The whole fragment is compared with its file, so the order of the elements, the number
    // format and the line feeds count too. A wanted change of the output needs the file changed
    // with it.
    struct Case {
        char const* file;
        std::string primitives;
    } const cases[] = {
        {"poly3d_closed.jvx",
         "<Poly3d Filled=\"0\" Closed=\"1\" LinesVisible=\"1\" LineColorType=\"Functional\" "
         "LineColor=\"#ff0000\"><P3>0 0 0</P3><P3>1 0 0</P3><P3>1 1 0</P3>"
         "<P3>0 1 0</P3></Poly3d>"},
        {"poly3d_triangle.jvx",
         "<Poly3d Filled=\"1\" LinesVisible=\"1\" FillColor=\"#00ff0080\" Shading=\"Smooth\">"
         "<P3>0 0 0</P3><P3>1 0 0</P3><P3>0 1 0</P3></Poly3d>"},
        {"lines3d_lines.jvx",
         "<Lines3d Type=\"Lines\" LineColorType=\"Functional\"><P3>0 0 0 #ff0000</P3>"
         "<P3>1 0 0 #00ff00</P3><P3>2 0 0 #0000ff</P3><P3>3 0 0 #ffffff</P3>"
         "<P3>4 0 0 #000000</P3></Lines3d>"},
        {"field3d.jvx",
         "<Field3d Anchor=\"0 0 0\" Delta=\"1 2 4\" XMesh=\"2\" YMesh=\"2\" ZMesh=\"2\" "
         "LineColorType=\"Flat\"><P3>1 0 0</P3><P3>0 1 0</P3><P3>0 0 1</P3><P3>1 1 1</P3>"
         "<P3>1 0 0</P3><P3>0 1 0</P3><P3>0 0 1</P3><P3>1 1 1</P3></Field3d>"},
        {"box_unfilled.jvx",
         "<Box XMin=\"0\" XMax=\"1\" YMin=\"0\" YMax=\"2\" ZMin=\"0\" ZMax=\"3\" Filled=\"0\" "
         "LinesVisible=\"1\" LineColor=\"#0000ff80\"/>"},
        {"arrow3d_no_tip.jvx", "<Arrow3d From=\"0 0 0\" To=\"1 2 3\" TipLength=\"0\"/>"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(geometries(c.primitives), fixture(c.file)) << c.file;
}

TEST(JvxPrimitives, LineCountsAndColours)
{
    // The heights of the five points are 0, 0, 1, 2 and 4. The first two are equal, and the last
    // reaches the top of the viewing box used further down.
    std::string const five = "<P3>0 0 0</P3><P3>1 0 0</P3><P3>2 0 1</P3><P3>3 0 2</P3><P3>4 0 4</P3>";
    // A loop adds the closing edge from the last point back to the first, which the strip below
    // lacks: five edges against four.
    std::string const loop = geometries("<Lines3d Type=\"LineLoop\" LineColorType=\"Flat\">" + five + "</Lines3d>");
    EXPECT_EQ(linesOf(loop, "<l>", "</l>"), (std::vector<std::string>{"0 1", "1 2", "2 3", "3 4", "4 0"}));
    std::string const strip = geometries(
        "<Lines3d Type=\"LineStrip\" LineColorType=\"Monochrome\" LineColor=\"#c86432\">" + five + "</Lines3d>");
    EXPECT_EQ(linesOf(strip, "<l>", "</l>").size(), 4u);
    // Without a viewing box the range is degenerate: every colour is the first.
    EXPECT_EQ(count(strip, "<c>200 100 50</c>"), 9u);

    // With the viewing box's z bounds the heights colour by the scheme.
    std::string const box = "<ViewingBoxZMin Val=\"0\">0</ViewingBoxZMin><ViewingBoxZMax Val=\"4\">4</ViewingBoxZMax>";
    Export const r = run(canvas(box +
                                object("<Lines3d Type=\"LineStrip\" LineColorType=\"Monochrome\" "
                                       "LineColor=\"#c86432\">" +
                                       five + "</Lines3d>")));
    std::vector<std::string> const colours = linesOf(r.geometries(), "<c>", "</c>");
    // Five colours for the points, then four for the edges, so index 5 is the first edge. An edge
    // is coloured by the mean of its two heights, not by the mean of two colours: for 0 and 1 this
    // is 0.5 of 4, and 200 100 50 becomes 25, 12.5 rounded to 13, and 6.25 rounded to 6.
    ASSERT_EQ(colours.size(), 9u);
    EXPECT_EQ(colours[0], "0 0 0");
    EXPECT_EQ(colours[4], "200 100 50");
    EXPECT_EQ(colours[5], "0 0 0"); // heights 0 and 0
    EXPECT_EQ(colours[6], "25 13 6"); // heights 0 and 1: 1/8 of the way

    // A filled polygon of four points is not exported, and says so.
    Mut::Ref<PlotDocument> doc = load(canvas(object("<Poly3d Filled=\"1\">" + five.substr(0, 56) + "</Poly3d>")));
    // Each P3 element in the string is 14 characters long, so the first 56 are four whole points,
    // one more than a filled polygon may have here.
    Writer w(doc);
    std::ostringstream os;
    w.write(&os, nan_);
    EXPECT_EQ(os.str().find("<geometry>"), std::string::npos);
    EXPECT_EQ(w.warnings, "filled Poly3d of more than 3 points not exported;");
    // Too few vectors for the grid, or a grid past 64 bits (2^62 + 1 by 4
    // wraps round to 4): nothing.
    std::string vectors;
    // Seven vectors are one short of the 2 * 2 * 2 = 8 nodes. The field is then left out without
    // an error, unlike a mesh, whose shortage of points ends the export.
    for (int i = 0; i < 7; ++i)
        vectors += "<P3>1 0 0</P3>";
    EXPECT_EQ(geometries("<Field3d XMesh=\"2\" YMesh=\"2\" ZMesh=\"2\">" + vectors + "</Field3d>"), "");
    EXPECT_EQ(geometries("<Field3d XMesh=\"4611686018427387905\" YMesh=\"4\" ZMesh=\"1\">" + vectors +
                         "</Field3d>"),
              "");
}

TEST(JvxSolids, SphereCircleCone)
{
    std::string const sphere = geometries("<Sphere Center=\"0 0 0\" Radius=\"1\"/>");
    EXPECT_NE(sphere.find("<points num=\"841\">"), std::string::npos);
    std::vector<P3> const points = pointsOf(sphere);
    ASSERT_EQ(points.size(), 841u);
    // The first row lies wholly at the pole y = 1 and is exact. The last row, reached from the end
    // as 840 - j, comes from sines and cosines and meets y = -1 only within a tolerance.
    for (int j = 0; j < 29; ++j) {
        EXPECT_EQ(points[j].x, 0);
        EXPECT_EQ(points[j].y, 1);
        EXPECT_EQ(points[j].z, 0);
        EXPECT_NEAR(points[840 - j].y, -1, 1e-6);
        EXPECT_NEAR(std::hypot(points[840 - j].x, points[840 - j].z), 0, 1e-6);
    }
    // 29 by 29 points enclose 28 by 28 = 784 faces. Face 0 has face 1 beside it and face 28 in the
    // next row; the last face has 782 beside it and 755, 28 less, in the row before. The grid is
    // not joined along its seam, hence the -1 entries.
    EXPECT_EQ(linesOf(sphere, "<f>", "</f>").size(), 784u);
    std::vector<std::string> const nb = linesOf(sphere, "<nb>", "</nb>");
    ASSERT_EQ(nb.size(), 784u);
    EXPECT_EQ(nb[0], "1 28 -1 -1");
    EXPECT_EQ(nb[783], "-1 -1 782 755");
    EXPECT_NE(sphere.find("<neighbours num=\"784\">"), std::string::npos);

    std::string const circle = geometries("<Circle3d Center=\"1 2 3\" Normal=\"0 0 0\" Radius=\"1\" Filled=\"1\" "
                                          "LinesVisible=\"1\"/>");
    // A zero normal gives no plane, and all points fall on the centre. Fill and outline are
    // separate geometries with 38 points each, which makes 76. The outline names index 0 again at
    // its end to close the ring.
    EXPECT_EQ(count(circle, "<geometry>"), 2u);
    EXPECT_EQ(count(circle, "<p>1 2 3</p>"), 76u);
    EXPECT_NE(circle.find("<l>0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 "
                          "31 32 33 34 35 36 37 0</l>"),
              std::string::npos);
    // A unit circle round the z axis, all points on it.
    std::string const round = geometries("<Circle3d Center=\"0 0 0\" Normal=\"0 0 2\" Radius=\"1\" Filled=\"0\"/>");
    // The normal has length 2 and the ring still has radius 1, so only the direction of the normal
    // counts. The tolerance allows for the six digits that are written.
    std::vector<P3> const ring = pointsOf(round);
    ASSERT_EQ(ring.size(), 38u);
    for (P3 const& p : ring) {
        EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-5);
        EXPECT_EQ(p.z, 0);
    }

    // Base = Top: the axis is y, so the rings lie in planes of constant y.
    std::string const cone =
        geometries("<Cone Base=\"0 0 0\" Top=\"0 0 0\" BaseRadius=\"1\" TopRadius=\"2\" Filled=\"1\" "
                   "LinesVisible=\"0\"/>");
    std::vector<P3> const rings = pointsOf(cone);
    // Two rings of 38 points, the top ring with radius 2 first and the base ring with radius 1
    // after it. Face i joins points i and i + 1 of the top to i + 39 and i + 38 of the base.
    ASSERT_EQ(rings.size(), 76u);
    for (std::size_t i = 0; i < rings.size(); ++i) {
        EXPECT_EQ(rings[i].y, 0) << i;
        EXPECT_NEAR(std::hypot(rings[i].x, rings[i].z), i < 38 ? 2 : 1, 1e-5) << i;
    }
    std::vector<std::string> const faces = linesOf(cone, "<f>", "</f>");
    ASSERT_EQ(faces.size(), 38u);
    EXPECT_EQ(faces[0], "0 1 39 38");
    // The last face wraps to point 0 of the top and point 38 of the base. The faces form a closed
    // band, so the neighbours wrap too: face 0 lies between 1 and 37. The two -1 entries are the
    // open edges at the rings.
    EXPECT_EQ(faces[37], "37 0 38 75");
    std::vector<std::string> const cnb = linesOf(cone, "<nb>", "</nb>");
    EXPECT_EQ(cnb.front(), "1 -1 37 -1");
    EXPECT_EQ(cnb[5], "6 -1 4 -1");
    EXPECT_EQ(cnb.back(), "0 -1 36 -1");
    EXPECT_NE(cone.find("<material shading=\"gouraud\">"), std::string::npos);

    std::string const text = geometries("<Text3d Position=\"1 2 3\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" "
                                        "HorizontalAlignment=\"Right\" VerticalAlignment=\"Top\" "
                                        "TextFont=\"'A&amp;B' 12 Italic #ff0000\">x &lt; y</Text3d>");
    // The entities are decoded when the document is read and must be written again, both in the
    // text and in the font name. Right becomes "tail", and the text colour appears both for the
    // point and for its label.
    EXPECT_EQ(text,
              "<geometry>\n<pointSet dim=\"3\" point=\"show\">\n<points num=\"1\">\n"
              "<p name=\"x &lt; y\">1 2 3</p>\n<thickness>0</thickness>\n<color>255 0 0</color>\n"
              "<labelAtt visible=\"show\" horAlign=\"tail\" verAlign=\"top\" style=\"italic\" "
              "name=\"A&amp;B\">\n<color>255 0 0</color>\n<size>12</size>\n</labelAtt>\n"
              "</points>\n</pointSet>\n</geometry>\n");
}

TEST(JvxSurfaces, MeshGrids)
{
    std::string const six = "<P3>0 0 0</P3><P3>1 0 0</P3><P3>2 0 0</P3><P3>0 1 0</P3><P3>1 1 0</P3><P3>2 1 0</P3>";
    std::string const filled = geometries("<Mesh3d UMesh=\"3\" VMesh=\"2\" Filled=\"1\" FillColorType=\"Flat\" "
                                          "ULinesVisible=\"0\" VLinesVisible=\"0\">" +
                                          six + "</Mesh3d>");
    // U runs fastest, so the first row holds points 0 to 2 and the second 3 to 5, and each face
    // goes round its four corners. A neighbour entry k belongs to the edge from corner k + 1 to
    // corner k + 2: face 0 meets face 1 across the edge 1 4, which is entry 0.
    EXPECT_EQ(linesOf(filled, "<f>", "</f>"), (std::vector<std::string>{"0 1 4 3", "1 2 5 4"}));
    EXPECT_EQ(linesOf(filled, "<nb>", "</nb>"), (std::vector<std::string>{"1 -1 -1 -1", "-1 -1 0 -1"}));
    EXPECT_NE(filled.find("<faceSet face=\"show\" edge=\"hide\""), std::string::npos);
    EXPECT_NE(filled.find("<edges>"), std::string::npos); // always, even with the lines hidden

    EXPECT_EQ(geometries("<Mesh3d UMesh=\"3\" VMesh=\"2\" Filled=\"0\" LineColorType=\"Flat\" "
                         "PointsVisible=\"0\" "
                         "UseXYLinesVisible=\"0\" ULinesVisible=\"1\" Shading=\"Flat\">" +
                         six + "</Mesh3d>"),
              fixture("mesh3d_lines.jvx"));

    // 70 characters are five points of 14, one short of the 3 by 2 grid. The line in the object
    // before it is written whole and stays, and nothing of the mesh follows it.
    Export const few = run(canvas(object("<Line3d From=\"0 0 0\" To=\"1 1 1\"/>") +
                                  object("<Mesh3d UMesh=\"3\" VMesh=\"2\">" + six.substr(0, 70) + "</Mesh3d>")));
    EXPECT_EQ(few.error, "not enough points in Mesh3d");
    EXPECT_EQ(count(few.text, "<geometry>"), 1u);
    EXPECT_EQ(few.text.substr(few.text.size() - 12), "</geometry>\n");
    // 2^32 by 2^32 columns would wrap round to a one-column mesh.
    EXPECT_EQ(run(canvas(object("<Mesh3d UMesh=\"4294967297\" VMesh=\"2\" USubmesh=\"4294967295\">" + six +
                                "</Mesh3d>")))
                  .error,
              "not enough points in Mesh3d");

    // Submesh: the nodes get a geometry of their own, the grid's points hide.
    std::string const sub = geometries("<Mesh3d UMesh=\"2\" VMesh=\"2\" USubmesh=\"1\" PointsVisible=\"1\" "
                                       "Filled=\"1\" FillColorType=\"Flat\" LineColorType=\"Flat\">" +
                                       six + "</Mesh3d>");
    // One submesh step between two nodes makes three columns, so the six points are the refined
    // grid. The nodes are every second column, points 0, 2, 3 and 5, and they go into the first
    // geometry.
    EXPECT_EQ(count(sub, "<geometry>"), 2u);
    EXPECT_NE(sub.find("<points num=\"4\">\n<p>0 0 0</p>\n<p>2 0 0</p>\n<p>0 1 0</p>\n<p>2 1 0</p>\n"),
              std::string::npos);
    EXPECT_NE(sub.find("<pointSet dim=\"3\" pointOutline=\"hide\" color=\"hide\" point=\"hide\">"), std::string::npos);

    // One colour per point: fill colours without line colours, and the reverse.
    std::string const coloured = "<P3>0 0 0 #ff0000</P3><P3>1 0 0 #ff0000</P3><P3>2 0 0 #ff0000</P3>"
                                 "<P3>0 1 0 #0000ff</P3><P3>1 1 0 #0000ff</P3><P3>2 1 0 #0000ff</P3>";
    // The colours of the points serve either the fill or the lines, as HasLineColors says, and are
    // written only when it agrees with Filled. For the fill there are 6 colours for points and 2
    // for faces; for the lines there are 6 and 7, the 3 by 2 grid having 4 edges along U and 3
    // along V.
    struct Case {
        char const* flags;
        std::size_t colours;
        char const* colorAttribute;
    } const cases[] = {
        {"Filled=\"1\" HasLineColors=\"0\"", 6 + 2, "color=\"show\""},
        {"Filled=\"0\" HasLineColors=\"0\"", 0, "color=\"hide\""},
        {"Filled=\"0\" HasLineColors=\"1\"", 6 + 7, "color=\"show\""},
        {"Filled=\"1\" HasLineColors=\"1\"", 0, "color=\"hide\""},
    };
    for (Case const& c : cases) {
        std::string const g =
            geometries(std::string("<Mesh3d UMesh=\"3\" VMesh=\"2\" LineColorType=\"Functional\" "
                                   "FillColorType=\"Functional\" PointsVisible=\"0\" UseXYLinesVisible=\"0\" "
                                   "ULinesVisible=\"1\" ") +
                       c.flags + ">" + coloured + "</Mesh3d>");
        EXPECT_EQ(count(g, "<c>"), c.colours) << c.flags;
        EXPECT_NE(g.find(c.colorAttribute), std::string::npos) << c.flags;
    }
    std::string const faceColours = geometries("<Mesh3d UMesh=\"3\" VMesh=\"2\" FillColorType=\"Functional\" "
                                               "PointsVisible=\"0\" Filled=\"1\">" +
                                               coloured + "</Mesh3d>");
    // The last colour belongs to the face 1 2 5 4, which has two red and two blue corners; their
    // mean rounds down to 127 0 127.
    EXPECT_EQ(linesOf(faceColours, "<c>", "</c>").back(), "127 0 127");
}

TEST(JvxSurfaces, SurfaceTypes)
{
    // Points that alternate between y 0 and 1, so that a strip through them has real triangles.
    // Only their numbering matters for the indices below.
    auto points = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "<P3>" + std::to_string(i) + " " + std::to_string(i % 2) + " 0</P3>";
        return s;
    };
    // Odd triangles of a strip swap two corners, 1 3 2, to keep the same orientation as the even
    // ones. Entry k of a triangle's neighbours is the face opposite its corner k: 0 1 2 meets the
    // next triangle across 1 2, opposite corner 0. An edge shared by two faces is listed once,
    // which leaves 7 edges for three triangles. Points that do not fill a face are dropped, as
    // with 7 points for Quads.
    struct Case {
        char const* type;
        int n;
        std::vector<std::string> faces, neighbours, edges;
    } const cases[] = {
        {"TriangleStrip",
         5,
         {"0 1 2", "1 3 2", "2 3 4"},
         {"1 -1 -1", "2 0 -1", "-1 -1 1"},
         {"1 2", "2 0", "0 1", "2 3", "3 1", "3 4", "4 2"}},
        {"TriangleFan",
         5,
         {"0 1 2", "0 2 3", "0 3 4"},
         {"-1 1 -1", "-1 2 0", "-1 -1 1"},
         {"1 2", "2 0", "0 1", "2 3", "3 0", "3 4", "4 0"}},
        {"QuadStrip",
         6,
         {"0 1 3 2", "2 3 5 4"},
         {"-1 1 -1 -1", "-1 -1 -1 0"},
         {"1 3", "3 2", "2 0", "0 1", "3 5", "5 4", "4 2"}},
        {"Quads", 7, {"0 1 2 3"}, {}, {"0 1", "1 2", "2 3", "3 0"}},
        {"Triangles", 3, {"0 1 2"}, {}, {"0 1", "1 2", "2 0"}},
        {"TriangleStrip", 2, {}, {}, {}},
        {"QuadStrip", 3, {}, {}, {}},
        {"Triangles", 2, {}, {}, {}},
    };
    for (Case const& c : cases) {
        // The string stops after the equals sign of Filled, so the same surface can be exported
        // filled, for its faces, and unfilled, for its edges.
        std::string const surface = std::string("<Surf3d Type=\"") + c.type + "\" FillColorType=\"Flat\" " +
            "LineColorType=\"Flat\" MeshVisible=\"1\" Filled=";
        std::string const filled = geometries(surface + "\"1\">" + points(c.n) + "</Surf3d>");
        EXPECT_EQ(linesOf(filled, "<f>", "</f>"), c.faces) << c.type << c.n;
        EXPECT_EQ(linesOf(filled, "<nb>", "</nb>"), c.neighbours) << c.type << c.n;
        EXPECT_EQ(count(filled, "<faceSet"), c.faces.empty() ? 0u : 1u) << c.type << c.n;
        // Separate quads and triangles share no edges, and the empty neighbours element is still
        // written for them.
        if (!c.faces.empty() && c.neighbours.empty()) {
            EXPECT_NE(filled.find("<neighbours num=\"0\"/>"), std::string::npos) << c.type;
        }
        std::string const lines = geometries(surface + "\"0\">" + points(c.n) + "</Surf3d>");
        EXPECT_EQ(linesOf(lines, "<l>", "</l>"), c.edges) << c.type << c.n;
        EXPECT_EQ(count(lines, "<lineSet"), c.edges.empty() ? 0u : 1u) << c.type << c.n;
        if (!c.edges.empty()) {
            EXPECT_NE(lines.find("<lines num=\"" + std::to_string(c.edges.size()) + "\">"), std::string::npos);
        }
    }

    // Functional line colours of an unfilled strip: one per point and edge,
    // the list closed without a line feed.
    std::string const strip =
        geometries("<Surf3d Type=\"TriangleStrip\" HasLineColors=\"1\" LineColorType=\"Functional\" "
                   "Filled=\"0\" "
                   "MeshVisible=\"1\"><P3>0 0 0 #000000</P3><P3>1 0 0 #ff0000</P3><P3>0 1 0 #00ff00</P3>"
                   "<P3>1 1 1 #0000ff</P3><P3>0 2 0.1 #ffffff</P3></Surf3d>");
    // Five colours for the points and seven for the edges. The last edge, 4 2, joins white and
    // green, whose mean is 127 255 127.
    EXPECT_EQ(count(strip, "<c>"), 12u);
    EXPECT_NE(strip.find("<c>127 255 127</c>\n</colors></lineSet>\n"), std::string::npos);

    // An unset type (the reader wants one): the point set, then the failure;
    // no failure when neither faces nor lines are needed.
    struct Unset {
        char const* flags;
        char const* error;
        char const* end;
    } const unset[] = {{"Filled=\"1\"", "unknown Surf3d type", "</pointSet>\n"},
                       {"Filled=\"0\" MeshVisible=\"1\"", "unknown Surf3d type", "</pointSet>\n"},
                       {"Filled=\"0\" MeshVisible=\"0\"", "", "</jvx-model>\n"}};
    for (Unset const& c : unset) {
        Mut::Ref<PlotDocument> doc =
            load(canvas(object(std::string("<Surf3d Type=\"Triangles\" ") + c.flags + ">" + points(3) + "</Surf3d>")));
        // Down from the canvas: scene, coordinate system, object, frame. The surface is the only
        // child of the frame.
        MDom::Node* img = doc->documentElement()->firstChild()->firstChild()->firstChild()->firstChild();
        auto* surface = dynamic_cast<Surf3d*>(img->firstChild());
        ASSERT_TRUE(surface);
        // The document is loaded with a valid type that is cleared afterwards, because the reader
        // insists on one.
        surface->type = Token();
        Writer w(doc);
        std::ostringstream os;
        std::string const error = exportError([&] { w.write(&os, nan_); });
        EXPECT_EQ(error, c.error) << c.flags;
        // Compares only the end of the output, as long as the expected text. It shows how far the
        // export came: up to the point set after a failure, or to the closing tag of the model.
        std::string const end = os.str().substr(os.str().size() - std::strlen(c.end));
        EXPECT_EQ(end, c.end) << c.flags;
    }
}

TEST(JvxFrames, OneFilePerFrame)
{
    // mkdtemp writes the final name over the X characters, so this must be an array that can be
    // changed.
    char folder[] = "/tmp/jvxframesXXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string const dir = folder;
    // Lists the folder afresh at each call. readdir has no fixed order, so the names are sorted
    // before they are compared; names that begin with a dot, "." and ".." among them, are skipped.
    auto files = [&] {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    };
    std::string const body = object("<Line3d From=\"0 0 0\" To=\"1 1 1\"/>");
    Mut::Ref<PlotDocument> animated = load(canvas(body, "<TimeRange TimeBegin=\"0\" TimeEnd=\"1\"></TimeRange>"));
    Writer w(animated);
    // Four frames per unit over 0 to 1 are the times 0, 0.25, 0.5, 0.75 and 1, so both ends are
    // included and five files result. The number goes before the extension and starts at 1.
    w.writeFrames(4, (dir + "/anim.jvx").c_str());
    EXPECT_EQ(files(),
              (std::vector<std::string>{"anim.1.jvx", "anim.2.jvx", "anim.3.jvx", "anim.4.jvx", "anim.5.jvx"}));
    std::ifstream last(dir + "/anim.5.jvx");
    std::string const text((std::istreambuf_iterator<char>(last)), std::istreambuf_iterator<char>());
    // The 27 characters are the two closing tags with their line feeds. They show that the last
    // file was written to its end and closed.
    EXPECT_EQ(text.substr(text.size() - 27), "</geometries>\n</jvx-model>\n");

    // Without an extension the number ends the name; 3 per unit over 0..1
    // ends exactly at 1.
    w.writeFrames(3, (dir + "/plain").c_str());
    // Three per unit add four files, at 0, 1/3, 2/3 and 1, to the five already there. The names
    // starting with "anim" sort first, so index 5 is the first new one.
    EXPECT_EQ(files().size(), 9u);
    EXPECT_EQ(files()[5], "plain.1");

    // Without a range, with a step count that is not positive, or with a NaN at either end there
    // are no frames to count. The refusal comes before any file is opened, so the folder still
    // holds nine.
    struct Case {
        char const* head;
        int framesPerUnit;
    } const refused[] = {{"", 4},
                         {"<TimeRange TimeBegin=\"0\" TimeEnd=\"1\"></TimeRange>", 0},
                         {"<TimeRange TimeBegin=\"0\" TimeEnd=\"1\"></TimeRange>", -2},
                         {"<TimeRange TimeBegin=\"nan\" TimeEnd=\"1\"></TimeRange>", 4},
                         {"<TimeRange TimeBegin=\"0\" TimeEnd=\"nan\"></TimeRange>", 4}};
    for (Case const& c : refused) {
        Mut::Ref<PlotDocument> doc = load(canvas(body, c.head));
        Writer r(doc);
        EXPECT_EQ(exportError([&] { r.writeFrames(c.framesPerUnit, (dir + "/other.jvx").c_str()); }),
                  "not an animation")
            << c.head;
        EXPECT_EQ(files().size(), 9u) << c.head;
    }

    // A folder that cannot hold the file.
    EXPECT_EQ(exportError([&] { w.writeFrames(4, (dir + "/missing/anim.jvx").c_str()); }),
              "Can not open output file.");
    // rmdir removes only an empty folder, so the files have to go first.
    for (std::string const& f : files())
        unlink((dir + "/" + f).c_str());
    rmdir(folder);
}

TEST(JvxDocument, TextThatIsNotTextFailsTheExport)
{
    Mut::Ref<PlotDocument> doc =
        load(canvas("<Transform3d Type=\"Scale3d\"><Tr3d Shift=\"1 2 3\"/>" +
                    object("<Text3d Position=\"0 0 0\" BaseDir=\"1 0 0\" FaceDir=\"0 0 1\">ok</Text3d>") +
                    "</Transform3d>" + object("<Line3d From=\"0 0 0\" To=\"1 1 1\"/>")));
    // Down from the canvas: scene, coordinate system, transformation and its Tr3d, then across to
    // the object that follows it, and down through frame and Text3d to the text node. A change to
    // the document above needs this path changed too.
    MDom::Node* text = doc->documentElement()
                           ->firstChild()
                           ->firstChild()
                           ->firstChild()
                           ->firstChild()
                           ->nextSibling()
                           ->firstChild()
                           ->firstChild()
                           ->firstChild();
    ASSERT_TRUE(text && text->asText());
    // The byte 0xFF does not occur in UTF-8. It is put in after loading, so that the failure
    // arises during the export.
    text->asText()->setData("a\xff");
    // The name is copied because a later setlocale call may overwrite the string it returns.
    std::string const old = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    Writer w(doc);
    std::ostringstream os;
    // The failure is kept as a string, so that the locale is restored before anything is checked.
    // It strikes inside the transformation, with the shift still in force, which is what the
    // second export below depends on.
    std::string const error = exportError([&] { w.write(&os, nan_); });
    std::setlocale(LC_CTYPE, old.c_str());
    EXPECT_EQ(error, "invalid text");
    // The next export starts with an empty transform stack: the line after
    // the transformation stays where it is.
    text->asText()->setData("ok");
    std::ostringstream again;
    // The same writer is used again on purpose. Had the shift of the failed export remained, the
    // line would start at 1 2 3.
    w.write(&again, nan_);
    EXPECT_NE(again.str().find("<p name=\"ok\">0 0 0</p>"), std::string::npos);
    EXPECT_NE(again.str().find("<p>0 0 0</p>\n<p>1 1 1</p>"), std::string::npos);
}

// ---------------------------------------------------------------------------
// 2D primitives

namespace {

std::string canvas2d(std::string const& body)
{
    return canvas(body, "", "Scene2d", "CoordinateSystem2d");
}

std::string object2d(std::string const& primitives)
{
    return "<Obj2d Type=\"Curve2d\"><Img2d>" + primitives + "</Img2d></Obj2d>";
}

// The second argument goes directly into the coordinate system before the object, which is where
// the viewing box elements belong.
std::string geometries2d(std::string const& primitives, std::string const& system = "")
{
    Export const r = run(canvas2d(system + object2d(primitives)));
    EXPECT_EQ(r.error, "") << primitives;
    return r.geometries();
}

std::vector<P2> points2dOf(std::string const& text)
{
    std::vector<P2> r;
    for (std::string const& l : linesOf(text, "<p>", "</p>")) {
        P2 p{};
        std::istringstream(l) >> p.x >> p.y;
        r.push_back(p);
    }
    return r;
}

// Joins points to one string in the default number format, so that a table can name them briefly:
// "0 0;0.5 0;". A semicolon follows the last point too.
std::string pointList(std::vector<P2> const& points)
{
    std::ostringstream os;
    for (P2 const& p : points)
        os << p.x << ' ' << p.y << ';';
    return os.str();
}

std::string const kSquare = "<P2>0 0</P2><P2>1 0</P2><P2>1 1</P2><P2>0 1</P2>";

} // namespace

TEST(Jvx2d, GoldenFragments)
{
    struct Case {
        char const* file;
        std::string primitives;
    } const cases[] = {
        {"poly2d_closed_filled.jvx",
         "<Poly2d Closed=\"1\" Filled=\"1\" LinesVisible=\"1\" PointsVisible=\"1\" "
         "FillPattern=\"Solid\" FillColor=\"#00ff0080\" LineColor=\"#ff0000\" "
         "LineColorType=\"Flat\">" +
             kSquare + "</Poly2d>"},
        {"colorarray2d.jvx", "<ColorArray2d XMesh=\"2\" YMesh=\"1\">#ff0000 #0000ff</ColorArray2d>"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(geometries2d(c.primitives), fixture(c.file)) << c.file;
}

TEST(Jvx2d, PolygonFillAndOutline)
{
    // A pattern fill is written as the paler colour, blue as 128 128 255. Fill and outline are
    // separate geometries, so asking for both gives two. Two points make no filled polygon. A
    // single point gives an edge to itself when closed, but when open only its point set.
    struct Case {
        std::string attributes, points;
        std::size_t geometries;
        char const* faceColour; // of the fill, "" without one
        std::vector<std::string> lines;
    } const cases[] = {
        {"Filled=\"1\" FillPattern=\"DiagonalLines\" FillColor=\"#0000ff\"", kSquare, 1, "128 128 255", {}},
        {"Filled=\"1\" LinesVisible=\"1\"", kSquare, 2, "0 0 0", {"0 1", "1 2", "2 3"}},
        {"PointsVisible=\"1\"", kSquare, 1, "", {}},
        {"", kSquare, 0, "", {}},
        {"Filled=\"1\"", "<P2>0 0</P2><P2>1 0</P2>", 0, "", {}},
        {"Closed=\"1\" LinesVisible=\"1\"", "<P2>0 0</P2>", 1, "", {"0 0"}},
        {"LinesVisible=\"1\"", "<P2>0 0</P2>", 1, "", {}},
    };
    for (Case const& c : cases) {
        std::string const g = geometries2d("<Poly2d " + c.attributes + ">" + c.points + "</Poly2d>");
        EXPECT_EQ(count(g, "<geometry>"), c.geometries) << c.attributes;
        // The colour of the fill directly follows the face, while that of an outline does not. The
        // 12 characters skipped are "</f>", a line feed and "<color>"; the colour then reaches to
        // the next tag.
        std::size_t const face = g.find("</f>\n<color>");
        EXPECT_EQ(face == std::string::npos ? "" : g.substr(face + 12, g.find('<', face + 12) - face - 12),
                  c.faceColour)
            << c.attributes;
        EXPECT_EQ(linesOf(g, "<l>", "</l>"), c.lines) << c.attributes;
        EXPECT_EQ(count(g, "<lineSet"), c.lines.empty() ? 0u : 1u) << c.attributes;
    }
    // Heights colour by the viewing box's y range.
    std::string const box = "<ViewingBoxYMin Val=\"0\">0</ViewingBoxYMin><ViewingBoxYMax Val=\"1\">1</ViewingBoxYMax>";
    std::string const g = geometries2d("<Poly2d LinesVisible=\"1\" LineColorType=\"Dichromatic\" LineColor=\"#ff0000\" "
                                       "LineColor2=\"#0000ff\">" +
                                           kSquare + "</Poly2d>",
                                       box);
    // Four colours for the points, then three for the open outline. The second edge joins y 0 and
    // y 1, and its mean height of 0.5 gives 128 0 128, rounded from 127.5.
    EXPECT_EQ(
        linesOf(g, "<c>", "</c>"),
        (std::vector<std::string>{"0 0 255", "0 0 255", "255 0 0", "255 0 0", "0 0 255", "128 0 128", "255 0 0"}));
}

TEST(Jvx2d, ArcPointsAndOutline)
{
    // A partial arc begins with its centre. The open outline leaves it out and starts at index 1;
    // the closed one starts there and returns to 0. A full turn or more needs no centre and closes
    // on its first arc point. An end before the start, or one that is NaN, writes nothing, while
    // equal angles still give the centre and two arc points.
    struct Case {
        char const* angles;
        bool closed;
        std::size_t points; // 0: nothing written
        bool centred;       // centre first
        std::string outline;
    } const cases[] = {
        {"EndAngle=\"1.5707963267948966\"", false, 27, true, "1 2 3 ... 24 25 26"},
        {"EndAngle=\"1.5707963267948966\"", true, 27, true, "0 1 2 ... 25 26 0"},
        {"", false, 102, true, "1 2 3 ... 99 100 101"},
        {"", true, 102, true, "0 1 2 ... 100 101 0"},
        {"EndAngle=\"6.283185307179586\"", false, 100, false, "0 1 2 ... 98 99 0"},
        {"StartAngle=\"1\" EndAngle=\"1e12\"", false, 100, false, "0 1 2 ... 98 99 0"},
        {"StartAngle=\"1\" EndAngle=\"0.99\"", false, 0, false, ""},
        {"StartAngle=\"1\" EndAngle=\"0\"", false, 0, false, ""},
        {"EndAngle=\"nan\"", false, 0, false, ""},
        {"StartAngle=\"1\" EndAngle=\"1\"", false, 3, true, "1 2"},
    };
    // The outline's first three and last three indices.
    auto shortened = [](std::string const& l) {
        // Outlines of up to six indices are returned whole, which covers the arc of no length;
        // longer ones keep three at each end.
        std::vector<std::string> v;
        std::istringstream in(l);
        for (std::string w; in >> w;)
            v.push_back(w);
        if (v.size() <= 6) {
            std::string s;
            for (std::string const& w : v)
                s += (s.empty() ? "" : " ") + w;
            return s;
        }
        return v[0] + " " + v[1] + " " + v[2] + " ... " + v[v.size() - 3] + " " + v[v.size() - 2] + " " + v.back();
    };
    for (Case const& c : cases) {
        std::string const arc = std::string("<Arc2d Center=\"2 3\" SemiAxisX=\"1\" SemiAxisY=\"2\" Filled=\"0\" ") +
            c.angles + (c.closed ? " Closed=\"1\"" : "") + "/>";
        std::string const g = geometries2d(arc);
        std::vector<P2> const points = points2dOf(g);
        ASSERT_EQ(points.size(), c.points) << c.angles;
        if (!c.points)
            continue;
        EXPECT_NE(g.find("<points num=\"" + std::to_string(c.points) + "\">"), std::string::npos) << c.angles;
        // Whether the first point equals the centre 2 3 tells if a sector or a full ellipse was
        // written, since an arc point does not lie there.
        EXPECT_EQ(points[0].x == 2 && points[0].y == 3, c.centred) << c.angles;
        std::vector<std::string> const l = linesOf(g, "<l>", "</l>");
        ASSERT_EQ(l.size(), 1u) << c.angles;
        EXPECT_EQ(shortened(l[0]), c.outline) << c.angles;
    }
    // A quarter: the first arc point at angle 0, the end point at the top.
    std::vector<P2> const quarter = points2dOf(geometries2d(
        "<Arc2d Center=\"2 3\" SemiAxisX=\"1\" SemiAxisY=\"2\" Filled=\"0\" EndAngle=\"1.5707963267948966\"/>"));
    // Index 0 is the centre, so the arc begins at index 1: 2 + 1 in x at angle 0, and 3 + 2 in y
    // at a quarter turn.
    EXPECT_EQ(pointList({quarter[1], quarter.back()}), "3 3;2 5;");

    // Filled and outlined: the sector first, then the same points outlined.
    std::string const both = geometries2d("<Arc2d Center=\"0 0\" SemiAxisX=\"1\" SemiAxisY=\"1\" "
                                          "EndAngle=\"1.5707963267948966\" FillPattern=\"CrossedLines\" "
                                          "FillColor=\"#ff0000\"/>");
    EXPECT_EQ(count(both, "<geometry>"), 2u);
    EXPECT_LT(both.find("<faceSet"), both.find("<lineSet"));
    EXPECT_NE(both.find("25 26</f>\n<color>255 128 128</color>"), std::string::npos);
    EXPECT_EQ(geometries2d("<Arc2d Center=\"0 0\" SemiAxisX=\"1\" SemiAxisY=\"1\" Filled=\"0\" LinesVisible=\"0\"/>"),
              "");
}

// Whatever the angles, every written arc says how many points it has and
// its indices stay below that count.
TEST(Jvx2d, RandomArcsKeepTheirCounts)
{
    // The document is read once and the angles are then changed in place, so values that come from
    // no attribute text can be tried as well.
    Mut::Ref<PlotDocument> doc = load(canvas2d(object2d("<Arc2d Center=\"0 0\" SemiAxisX=\"1\" SemiAxisY=\"1\"/>")));
    MDom::Node* img = doc->documentElement()->firstChild()->firstChild()->firstChild()->firstChild();
    auto* arc = dynamic_cast<Arc2d*>(img->firstChild());
    ASSERT_TRUE(arc);
    std::mt19937 rng(83);
    std::uniform_real_distribution<double> angle(-20, 20);
    // Used both as a one in six chance of a special value and as the index of that value, so its
    // range must match the six entries of specials.
    std::uniform_int_distribution<int> kind(0, 5);
    double const specials[] = {nan_, INFINITY, -INFINITY, 1e300, -1e300, 6.283185307179586};
    for (int i = 0; i < 300; ++i) {
        double s = angle(rng), e = angle(rng);
        if (kind(rng) == 0)
            s = specials[std::size_t(kind(rng))];
        if (kind(rng) == 0)
            e = specials[std::size_t(kind(rng))];
        arc->startAngle = s;
        arc->endAngle = e;
        arc->closed = i % 2;
        std::ostringstream what;
        // Seventeen digits are enough to give back a double exactly, so a failing pair of angles
        // can be copied from the message.
        what.precision(17);
        what << "StartAngle " << s << " EndAngle " << e << " Closed " << arc->closed;
        Writer w(doc);
        std::ostringstream os;
        w.write(&os, nan_);
        Export r;
        r.text = os.str();
        std::string const g = r.geometries();
        std::vector<std::string> const nums = linesOf(g, "<points num=\"", "\">");
        std::vector<P2> const points = points2dOf(g);
        // The difference is tested with a negated >= so that NaN, also the one from infinity minus
        // infinity, counts as nothing to draw. Such arcs must leave the output empty.
        if (!(e - s >= 0) || !std::isfinite(s) || !std::isfinite(e)) {
            EXPECT_EQ(g, "") << what.str();
            continue;
        }
        // The arc is filled and outlined by default, which gives two geometries with the same
        // points. Their number is therefore twice the first count.
        ASSERT_EQ(nums.size(), 2u) << what.str();
        long const n = std::stol(nums[0]);
        EXPECT_EQ(std::size_t(2 * n), points.size()) << what.str();
        EXPECT_LE(n, 102) << what.str();
        std::vector<std::string> indices = linesOf(g, "<f>", "</f>");
        for (std::string const& l : linesOf(g, "<l>", "</l>"))
            indices.push_back(l);
        ASSERT_EQ(indices.size(), 2u) << what.str();
        // The face and the outline are held to the same bound, as each refers to the point set of
        // its own geometry. 102, the largest count, is the centre and 101 arc points.
        for (std::string const& l : indices) {
            std::istringstream in(l);
            for (long k; in >> k;)
                EXPECT_TRUE(k >= 0 && k < n) << what.str() << " index " << k;
        }
    }
}

TEST(Jvx2d, FieldGrid)
{
    std::string const six = "<P2>1 0</P2><P2>0 1</P2><P2>1 1</P2><P2>-1 0</P2><P2>0 -1</P2><P2>2 2</P2>";
    std::string const g = geometries2d("<Field2d Anchor=\"0 0\" Delta=\"0.5 1\" XMesh=\"3\" YMesh=\"2\" "
                                       "LineColorType=\"Flat\">" +
                                       six + "</Field2d>");
    // Node i, j lies at the anchor plus i * 0.5 and j * 1, with x running fastest. The vectors
    // follow in the same order, so the first belongs to the node at 0 0.
    EXPECT_EQ(pointList(points2dOf(g)), "0 0;0.5 0;1 0;0 1;0.5 1;1 1;");
    EXPECT_EQ(linesOf(g, "<v>", "</v>"), (std::vector<std::string>{"1 0", "0 1", "1 1", "-1 0", "0 -1", "2 2"}));
    EXPECT_EQ(linesOf(g, "<length>", "</length>"), (std::vector<std::string>{"0.2"}));
    EXPECT_NE(g.find("<vectorField material=\"show\" color=\"hide\" arrow=\"show\">"), std::string::npos);

    EXPECT_NE(
        geometries2d("<Field2d XMesh=\"3\" YMesh=\"2\" TipLength=\"0\">" + six + "</Field2d>").find("arrow=\"hide\""),
        std::string::npos);

    // Grids set in place: too few vectors, or sizes whose product does not
    // fit, write nothing.
    Mut::Ref<PlotDocument> doc = load(canvas2d(object2d("<Field2d XMesh=\"3\" YMesh=\"2\">" + six + "</Field2d>")));
    MDom::Node* img = doc->documentElement()->firstChild()->firstChild()->firstChild()->firstChild();
    auto* field = dynamic_cast<Field2d*>(img->firstChild());
    ASSERT_TRUE(field);
    // Six vectors are present in each case. The sizes are tested one by one because -3 * -2 is 6
    // and would match them, and 2^32 * 2^32 wraps to 0, which six vectors would satisfy. A field
    // that does not fit is left out and the export goes on.
    struct Case {
        long xMesh, yMesh;
        std::size_t geometries;
    } const cases[] = {
        {3, 2, 1},
        {3, 3, 0},
        {0, 2, 0},
        {-3, -2, 0},
        {4294967296, 4294967296, 0}, // wraps round to 0
        {3037000500, 3037000500, 0}, // wraps round to a negative count
    };
    for (Case const& c : cases) {
        field->xMesh = c.xMesh;
        field->yMesh = c.yMesh;
        Writer w(doc);
        std::ostringstream os;
        w.write(&os, nan_);
        EXPECT_EQ(count(os.str(), "<geometry>"), c.geometries) << c.xMesh << " " << c.yMesh;
    }
}

TEST(Jvx2d, DensityColours)
{
    // The range comes from the densities themselves: 2 in 1 to 4 lies a third of the way, so red
    // is 85 and blue 170. For Rainbow the hue runs from 240 down to 0, and a third of the way is
    // 160, written 0 255 170. Equal densities leave no range and take the first colour.
    struct Case {
        char const* attributes;
        char const* values;
        std::vector<std::string> colours;
    } const cases[] = {
        {"FillColorType=\"Dichromatic\"", "1 2 3 4", {"0 0 255", "85 0 170", "170 0 85", "255 0 0"}},
        {"FillColorType=\"Functional\"", "4 3 2 1", {"255 0 0", "170 0 85", "85 0 170", "0 0 255"}},
        {"FillColorType=\"Flat\"", "1 2 3 4", {"255 0 0", "255 0 0", "255 0 0", "255 0 0"}},
        {"FillColorType=\"Monochrome\"", "1 2 3 4", {"0 0 0", "85 0 0", "170 0 0", "255 0 0"}},
        {"FillColorType=\"Rainbow\"", "1 2 3 4", {"0 0 255", "0 255 170", "169 255 0", "255 0 0"}},
        {"FillColorType=\"Dichromatic\"", "2 2 2 2", {"255 0 0", "255 0 0", "255 0 0", "255 0 0"}},
        // Only the finite densities span the range; the others get some colour.
        {"FillColorType=\"Dichromatic\"", "1 nan 4 inf", {"0 0 255", "0 0 0", "255 0 0", "0 0 0"}},
        {"FillColorType=\"Dichromatic\"", "nan nan nan nan", {"255 0 0", "255 0 0", "255 0 0", "255 0 0"}},
        // Only the first XMesh × YMesh densities count.
        {"FillColorType=\"Dichromatic\"", "1 2 3 4 100", {"0 0 255", "85 0 170", "170 0 85", "255 0 0"}},
    };
    for (Case const& c : cases) {
        std::string const g = geometries2d(std::string("<DensityArray2d XMesh=\"2\" YMesh=\"2\" FillColor=\"#ff0000\" "
                                                       "FillColor2=\"#0000ff\" ") +
                                           c.attributes + ">" + c.values + "</DensityArray2d>");
        EXPECT_EQ(linesOf(g, "<c>", "</c>"), c.colours) << c.attributes << c.values;
    }
    std::string const g =
        geometries2d("<DensityArray2d XMesh=\"2\" YMesh=\"2\" XMin=\"-1\" XMax=\"1\" YMin=\"2\" "
                     "YMax=\"4\" LinesVisible=\"1\" FillColor=\"#ff000080\">1 2 3 4</DensityArray2d>");
    // Two by two cells need three by three corners, spread evenly over the given bounds with x
    // fastest. Each cell has one colour and one face, and its neighbours are the cells to the
    // right, above, to the left and below.
    EXPECT_EQ(pointList(points2dOf(g)), "-1 2;0 2;1 2;-1 3;0 3;1 3;-1 4;0 4;1 4;");
    EXPECT_EQ(linesOf(g, "<f>", "</f>"), (std::vector<std::string>{"0 1 4 3", "1 2 5 4", "3 4 7 6", "4 5 8 7"}));
    EXPECT_EQ(linesOf(g, "<nb>", "</nb>"),
              (std::vector<std::string>{"1 2 -1 -1 ", "-1 3 0 -1 ", "3 -1 -1 0 ", "-1 -1 2 1 "}));
    EXPECT_NE(g.find("<faceSet face=\"show\" color=\"show\" edge=\"show\">"), std::string::npos);
    // The transparency comes from the alpha byte 80 in FillColor.
    EXPECT_NE(g.find("<transparency visible=\"show\">"), std::string::npos);
}

TEST(Jvx2d, RastersShortOfEntriesEndTheExport)
{
    // The reader refuses short arrays; arrays are changed in place.
    struct Case {
        bool density;
        long xMesh, yMesh;
        std::size_t entries;
        char const* error;
    } const cases[] = {
        {false, 2, 2, 3, "not enough points in ColorArray2d"},
        {true, 2, 2, 3, "not enough points in DensityArray2d"},
        // 2^32 × 2^32 cells would wrap round to none.
        {false, 4294967296, 4294967296, 4, "not enough points in ColorArray2d"},
        {true, 4294967296, 4294967296, 4, "not enough points in DensityArray2d"},
        // The cells fit, the (nx + 1)(ny + 1) points do not.
        {true, 9223372036854775807, 0, 4, "not enough points in DensityArray2d"},
        {true, -2, -2, 4, "not enough points in DensityArray2d"},
        {true, 2, 2, 4, ""},
    };
    for (Case const& c : cases) {
        Mut::Ref<PlotDocument> doc =
            load(canvas2d(object2d(std::string("<Line2d From=\"0 0\" To=\"1 1\"/>") +
                                   (c.density ? "<DensityArray2d XMesh=\"2\" YMesh=\"2\">1 2 3 4</DensityArray2d>"
                                              : "<ColorArray2d XMesh=\"2\" YMesh=\"2\">#ff0000 #ff0000 #ff0000 "
                                                "#ff0000</ColorArray2d>"))));
        // The raster follows the line in the frame, hence lastChild at the end.
        MDom::Node* raster =
            doc->documentElement()->firstChild()->firstChild()->firstChild()->firstChild()->lastChild();
        if (c.density) {
            auto* d = dynamic_cast<DensityArray2d*>(raster);
            ASSERT_TRUE(d);
            d->xMesh = c.xMesh, d->yMesh = c.yMesh;
            // Only the array changes its length here while the sizes are set separately, so the
            // two can disagree as they could not after loading.
            d->values.resize(c.entries);
        } else {
            auto* a = dynamic_cast<ColorArray2d*>(raster);
            ASSERT_TRUE(a);
            a->xMesh = c.xMesh, a->yMesh = c.yMesh;
            a->colors.resize(c.entries);
        }
        Writer w(doc);
        std::ostringstream os;
        std::string const error = exportError([&] { w.write(&os, nan_); });
        EXPECT_EQ(error, c.error) << c.xMesh << " " << c.entries;
        // A successful export also holds the raster and its closing tags, so the checks below
        // apply to the failing cases only.
        if (!*c.error)
            continue;
        // The line before it is written whole, nothing of the raster.
        EXPECT_EQ(count(os.str(), "<geometry>"), 1u) << c.xMesh << " " << c.entries;
        EXPECT_EQ(os.str().substr(os.str().size() - 12), "</geometry>\n") << c.xMesh << " " << c.entries;
    }
}

TEST(Jvx2d, PointsLinesTextAndAsymptotes)
{
    std::string const box =
        "<ViewingBoxYMin Val=\"-1\">-1</ViewingBoxYMin><ViewingBoxYMax Val=\"3\">3</ViewingBoxYMax>";
    std::string const shift = "<Transform2d Type=\"Scale2d\"><Tr2d Shift=\"10 20\"/>";
    // The asymptote passes the viewing box by a tenth of its height at each end: for -1 to 3 this
    // is 0.4, giving -1.4 and 3.4. Without a box both ends are 0. A single hidden point is still
    // written, whereas a hidden set of points leaves nothing.
    struct Case {
        std::string body;
        char const* points;
    } const cases[] = {
        {box + object2d("<VerticalAsymptote Position=\"2\"/>"), "2 -1.4;2 3.4;"},
        {object2d("<VerticalAsymptote Position=\"2\"/>"), "2 0;2 0;"},
        {box + object2d("<VerticalAsymptote Position=\"2\" VerticalAsymptotesVisible=\"0\"/>"), ""},
        {object2d("<Pt2d Position=\"1 2\" PointsVisible=\"0\"/>"), "1 2;"},
        {object2d("<Pts2d PointsVisible=\"0\"><P2>1 2</P2></Pts2d>"), ""},
        {object2d("<Pts2d><P2>1 2</P2><P2>3 4 </P2></Pts2d>"), "1 2;3 4;"},
        {shift + object2d("<Line2d From=\"0 0\" To=\"1 1\"/><Arrow2d From=\"1 2\" To=\"3 4\"/>") + "</Transform2d>",
         "10 20;11 21;11 22;13 24;"},
        {shift + object2d("<Pt2d Position=\"1 2\"/>") + "</Transform2d>", "11 22;"},
    };
    for (Case const& c : cases) {
        Export const r = run(canvas2d(c.body));
        ASSERT_EQ(r.error, "") << c.body;
        EXPECT_EQ(pointList(points2dOf(r.geometries())), c.points) << c.body;
    }
    std::string const arrows = run(canvas2d(object2d("<Arrow2d From=\"0 0\" To=\"1 1\"/>"
                                                     "<Arrow2d From=\"0 0\" To=\"1 1\" TipAngle=\"0\"/>")))
                                   .geometries();
    // What remains between the element's name and its closing bracket is the arrow attribute. A
    // tip angle of 0 hides the arrow and leaves a plain line.
    EXPECT_EQ(linesOf(arrows, "<lineSet", ">"), (std::vector<std::string>{" arrow=\"show\"", " arrow=\"hide\""}));

    // Text keeps its own position inside a transformation.
    Export const text = run(canvas2d(shift +
                                     object2d("<Text2d Position=\"1 2\" HorizontalAlignment=\"Center\" "
                                              "TextFont=\"'Helvetica' 9 Bold #00ff00\">a &gt; b</Text2d>") +
                                     "</Transform2d>"));
    // The point stays at 1 2 although the shift would move it to 11 22. Without a vertical
    // alignment in the source the label is written as "middle".
    EXPECT_EQ(text.geometries(),
              "<geometry>\n<pointSet dim=\"2\" point=\"show\">\n<points num=\"1\">\n"
              "<p name=\"a &gt; b\">1 2</p>\n<thickness>0</thickness>\n<color>0 255 0</color>\n"
              "<labelAtt visible=\"show\" horAlign=\"center\" verAlign=\"middle\" style=\"bold\" "
              "name=\"Helvetica\">\n<color>0 255 0</color>\n<size>9</size>\n</labelAtt>\n"
              "</points>\n</pointSet>\n</geometry>\n");
}

TEST(Jvx2d, FontFamilyThatIsNotTextFailsTheExport)
{
    Mut::Ref<PlotDocument> doc =
        load(canvas2d(object2d("<Text2d Position=\"1 2\" TextFont=\"'Helvetica' 9\">t</Text2d>")));
    MDom::Node* img = doc->documentElement()->firstChild()->firstChild()->firstChild()->firstChild();
    auto* text = dynamic_cast<Text2d*>(img->firstChild());
    ASSERT_TRUE(text);
    // The family is replaced after loading by one that is not UTF-8, so the font name has to pass
    // the same conversion as the text itself.
    text->textFont.family = Mut::FixedStringBase<char>("a\xff");
    std::string const old = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    Export r;
    Writer w(doc);
    std::ostringstream os;
    // The failure is caught here, before the locale is put back, so that later tests do not run in
    // the changed one.
    r.error = exportError([&] { w.write(&os, nan_); });
    std::setlocale(LC_CTYPE, old.c_str());
    EXPECT_EQ(r.error, "invalid text");
}
