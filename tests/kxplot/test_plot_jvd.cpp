// JVD export: the display of a plot with its axes, box, cameras and lights.
#include "plot_fixture.h"

#include "plot/plot_jvd_writer.h"
#include "plot/plot_xpd.h"

#include <clocale>
#include <cmath>
#include <fstream>

using namespace PlotTest;

namespace {

// Passed to the writer as the time when a test does not ask for a certain moment.
double const nan_ = std::numeric_limits<double>::quiet_NaN();

Mut::Ref<PlotDocument> load(std::string const& text)
{
    return loadXpd(text);
}

// The box [-1, 1] x [-2, 2] x [0, 4], with its centre at (0, 0, 2) and edges of 2, 4 and 4.
// Expected eye, light and clip numbers in the tests below are worked out from it, so a change here
// changes them too. A bound is given twice, as Val and as text.
std::string const kBox3d = "<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"1\">1</ViewingBoxXMax>"
                           "<ViewingBoxYMin Val=\"-2\">-2</ViewingBoxYMin><ViewingBoxYMax Val=\"2\">2</ViewingBoxYMax>"
                           "<ViewingBoxZMin Val=\"0\">0</ViewingBoxZMin><ViewingBoxZMax Val=\"4\">4</ViewingBoxZMax>";
// The box [-1, 3] x [0, 2]. Its Y range begins exactly at 0, which matters to the clip range test.
std::string const kBox2d = "<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"3\">3</ViewingBoxXMax>"
                           "<ViewingBoxYMin Val=\"0\">0</ViewingBoxYMin><ViewingBoxYMax Val=\"2\">2</ViewingBoxYMax>";

// The scene and system arguments are attribute text pasted right behind the tag name, so they must
// begin with a space.
std::string plot3d(std::string const& body, std::string const& scene = "", std::string const& system = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><Scene3d" + scene + "><CoordinateSystem3d" + system +
        ">" + body + "</CoordinateSystem3d></Scene3d></Canvas>\n";
}

// Mind the order of the arguments: system comes second here, but third in plot3d. The canvas
// attributes come last.
std::string plot2d(std::string const& body, std::string const& system = "", std::string const& canvas = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas" + canvas + "><Scene2d><CoordinateSystem2d" + system +
        ">" + body + "</CoordinateSystem2d></Scene2d></Canvas>\n";
}

// A camera counts through an object's image, so the element is wrapped in both.
std::string camera(std::string const& attributes)
{
    return "<Obj3d Type=\"Camera\"><Img3d><Camera " + attributes + "/></Img3d></Obj3d>";
}

// The outcome of one export. On a failure error is filled, and text still holds what had been
// written up to then.
struct Export {
    std::string text;
    std::string error;

    // From the start tag "displays" on.
    std::string display() const
    {
        std::size_t const b = text.find("<displays>");
        return b == std::string::npos ? "" : text.substr(b);
    }
    bool has(std::string const& what) const { return text.find(what) != std::string::npos; }
};

Export run(PlotDocument* doc, double time = nan_)
{
    // The writer is made outside exportError, so its constructor has to accept a null document.
    // That failure is expected from write().
    JVDWriter w(doc);
    std::ostringstream os;
    Export r;
    r.error = exportError([&] { w.write(&os, time); });
    r.text = os.str();
    return r;
}

Export run(std::string const& xpd)
{
    // The reference keeps the document alive until the export is done.
    Mut::Ref<PlotDocument> doc = load(xpd);
    return run(doc);
}

std::size_t count(std::string const& text, std::string const& what)
{
    // The search goes on one character after a hit, so overlapping hits count as well: "aa" is
    // found twice in "aaa".
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// The contents of every element "<name>...</name>" on a line of its own.
std::vector<std::string> elements(std::string const& text, std::string const& name)
{
    std::vector<std::string> r;
    std::string const open = "<" + name + ">", close = "</" + name + ">";
    std::istringstream in(text);
    // The start tag is compared and the end tag is just measured: "<interest>0 0 2</interest>"
    // yields "0 0 2". The length check skips a line with the start tag alone, which would make the
    // substr length wrap around. Indented lines and tags with attributes do not match.
    for (std::string l; std::getline(in, l);)
        if (l.compare(0, open.size(), open) == 0 && l.size() >= open.size() + close.size())
            r.push_back(l.substr(open.size(), l.size() - open.size() - close.size()));
    return r;
}

std::string fixture(std::string const& name)
{
    return fixtureFile("jvx/" + name);
}

} // namespace

TEST(Jvd, HeaderAndFailures)
{
    Export const ok = run(plot3d(kBox3d));
    ASSERT_EQ(ok.error, "");
    std::string const header = ok.text.substr(0, ok.text.find("<displays>"));
    // Compared up to the date line, which changes with each run. The pieces after it are looked up
    // one by one.
    EXPECT_EQ(header.substr(0, header.find("<meta date")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
              "<!DOCTYPE jv-disp SYSTEM \"http://www.javaview.de/rsrc/jvd.dtd\">\n"
              "<jv-disp>\n<meta generator=\"xpd2jvx vers 1.5\"/>\n");
    EXPECT_NE(header.find("<meta dtd=\"1.04.000\"/>\n<version></version>\n<title></title>\n<authors>\n  <author>\n"
                          "   <firstname></firstname>\n"),
              std::string::npos);
    EXPECT_NE(header.find("       <line></line>\n     </address>\n"), std::string::npos);
    // 64 is the length of the expected ending, as 34 is for the one below. If either string
    // changes, its number must change with it.
    EXPECT_EQ(header.substr(header.size() - 64),
              "</authors>\n<description>\n  <abstract></abstract>\n</description>\n");
    EXPECT_EQ(ok.text.substr(ok.text.size() - 34), "</display>\n</displays>\n</jv-disp>\n");

    // Failures that come after the header has been written: a canvas without a scene, and a camera
    // or light object without an image. The light is looked at because Lighting is Explicit.
    struct Case {
        std::string xpd;
        char const* error;
    } const cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas></Canvas>\n", "no scene"},
        {plot3d("<Obj3d Type=\"Camera\"></Obj3d>"), "no Img3d"},
        {plot3d(kBox3d + "<Obj3d Type=\"PointLight\"></Obj3d>", " Lighting=\"Explicit\""), "no Img3d"},
    };
    for (Case const& c : cases) {
        Export const r = run(c.xpd);
        EXPECT_EQ(r.error, c.error) << c.xpd;
        // Equal headers but for the export's time stamp.
        std::string const head = r.text.substr(0, r.text.find("<displays>"));
        EXPECT_EQ(withoutDate(head), withoutDate(header)) << c.xpd;
    }
    // nullptr picks the PlotDocument overload, since a pointer conversion ranks before building a
    // std::string. This check comes before the header, so nothing at all is written.
    Export const none = run(nullptr);
    EXPECT_EQ(none.error, "no document");
    EXPECT_EQ(none.text, "");
}

// A 2D display whole, from the displays on.
TEST(Jvd, Display2dGolden)
{
    // One document exercises several options together: a title with an escaped sign, an empty
    // title, four ticks between the major ones, hidden Y ticks and labels, and a canvas size.
    Export const r = run(plot2d(kBox2d +
                                    "<XTicksDistance Val=\"1\">1</XTicksDistance>"
                                    "<XAxisTitle>x &lt; 1</XAxisTitle><YAxisTitle></YAxisTitle>",
                                " Axes=\"Origin\" XTicksBetween=\"4\" YTicksLabelsVisible=\"0\" YTicksVisible=\"0\"",
                                " Width=\"150\" Height=\"100\""));
    ASSERT_EQ(r.error, "");
    // The comparison starts at the displays because the header holds the date.
    EXPECT_EQ(r.display(), fixture("display2d.jvd"));
}

TEST(Jvd, Display3dAutomatic)
{
    Export const r = run(plot3d(kBox3d, " Lighting=\"Automatic\""));
    ASSERT_EQ(r.error, "");
    // The document has no camera of its own, so this one is made from the viewing box.
    EXPECT_EQ(count(r.text, "<cameras"), 1u);
    EXPECT_EQ(count(r.text, "<camera "), 1u);
    EXPECT_TRUE(r.has("<cameras select=\"Perspective\">\n<camera projection=\"Perspective\">\n"));
    // The eye (-9.3, -14.6, 5.9) of the box [-1, 1]³ mapped into the box,
    // (-9.3, -29.2, 13.8), and pulled to 0.174977 of its distance from the
    // centre (0, 0, 2).
    EXPECT_EQ(elements(r.text, "position").front(), "-1.62729 -5.10934 4.06473");
    EXPECT_EQ(elements(r.text, "interest").front(), "0 0 2");
    // The same factor that pulled the eye towards the centre.
    EXPECT_EQ(elements(r.text, "fieldOfView"), (std::vector<std::string>{"0.174977"}));
    EXPECT_EQ(count(r.text, "<lights lightingModel=\"Light\">\n<ambient><color>255 255 255</color></ambient>\n"), 1u);
    EXPECT_EQ(count(r.text, "<light type=\"ambient\">"), 1u);
    EXPECT_EQ(count(r.text, "<light type=\"point\">"), 6u);
    // Seven values for one ambient and six point lights. Among the positions, index 0 is the
    // camera's and the lights start at 1.
    EXPECT_EQ(elements(r.text, "intensity"),
              (std::vector<std::string>{"0.125", "0.4", "0.5", "0.1", "0.125", "0.1", "0.125"}));
    EXPECT_EQ(count(r.text, "<exponent>50</exponent>"), 6u);
    // Light 1 at box (5, 6, -8): x 5, y 12, z 2 - 16.
    EXPECT_EQ(elements(r.text, "position")[1], "5 12 -14");
    EXPECT_TRUE(r.has("<display antiAlias=\"hide\" border=\"hide\" depthcue=\"hide\" sorting=\"show\">\n"));
    EXPECT_TRUE(r.has("<boxRatio visible=\"show\">1 0.5 0.333333</boxRatio>\n"));
    EXPECT_TRUE(r.has("<background>\n<color>255 255 255</color>\n</background>\n"));
}

TEST(Jvd, LightsByLighting)
{
    std::string const light = "<Obj3d Type=\"PointLight\"><Img3d><PointLight Position=\"1 2 3\" "
                              "LightIntensity=\"0.5\"/></Img3d></Obj3d>";
    std::string const hidden = "<Obj3d Type=\"PointLight\" Visible=\"0\"><Img3d><PointLight Position=\"1 2 3\"/>"
                               "</Img3d></Obj3d>";
    // The camera comes before the light in this image, so the light has to be found although it is
    // not the first child.
    std::string const spot = "<Obj3d Type=\"SpotLight\"><Img3d><Camera/><SpotLight Position=\"1 2 3\" "
                             "Target=\"4 5 6\"/></Img3d></Obj3d>";
    // The field lights counts the enclosing blocks, so it is 0 or 1 and not a number of lights.
    // Without a light to show, the whole block is left out: Explicit with no light object, or with
    // a hidden one, gives the same as None. In the mixed case the hidden light drops out and point
    // and spot keep their document order.
    struct Case {
        std::string body, lighting;
        std::size_t lights, points;
        std::vector<std::string> types; // of the explicit lights
    } const cases[] = {
        {kBox3d, "None", 0, 0, {}},
        {kBox3d + light, "None", 0, 0, {}},
        {kBox3d, "Explicit", 0, 0, {}},
        {kBox3d + hidden, "Explicit", 0, 0, {}},
        {kBox3d + light + hidden + spot, "Explicit", 1, 1, {"point", "spot"}},
        {light, "Automatic", 0, 0, {}}, // no box, no automatic lights
    };
    for (Case const& c : cases) {
        Export const r = run(plot3d(c.body, " Lighting=\"" + c.lighting + "\""));
        ASSERT_EQ(r.error, "") << c.lighting << c.body;
        EXPECT_EQ(count(r.text, "<lights"), c.lights) << c.lighting << c.body;
        EXPECT_EQ(count(r.text, "<light type=\"point\">"), c.points) << c.lighting << c.body;
        std::vector<std::string> types;
        // Collects the types in the order they were written. 13 is the length of the searched
        // text, so p + 13 is the first character of the type, and the next quote ends it.
        for (std::size_t p = r.text.find("<light type=\""); p != std::string::npos;
             p = r.text.find("<light type=\"", p + 1))
            types.push_back(r.text.substr(p + 13, r.text.find('"', p + 13) - p - 13));
        EXPECT_EQ(types, c.types) << c.lighting << c.body;
    }
    Export const r = run(plot3d(kBox3d + light + spot, " Lighting=\"Explicit\""));
    EXPECT_TRUE(r.has("<light type=\"point\">\n<position>1 2 3</position>\n<color>255 255 255</color>\n"
                      "<intensity>0.5</intensity>\n</light>\n"));
    // The spot light's Target becomes its interest.
    EXPECT_TRUE(r.has("<light type=\"spot\">\n<position>1 2 3</position>\n<interest>4 5 6</interest>\n"));
}

TEST(Jvd, WithoutViewingBox)
{
    Export const r = run(plot3d("", " Lighting=\"Automatic\""));
    ASSERT_EQ(r.error, "");
    // Without bounds there is nothing to place the camera and the automatic lights by, so these
    // blocks are missing altogether and not written empty.
    for (char const* absent : {"<minValue>", "<boxRatio", "<clipRange", "<cameras", "<lights"})
        EXPECT_FALSE(r.has(absent)) << absent;
    // The axes and the bounding box are still written, since they do not need numbers.
    EXPECT_EQ(count(r.text, "<ruler "), 3u);
    EXPECT_TRUE(r.has("<bndbox visible=\"show\">\n"));

    // One bound missing, or the bounds the wrong way round: that axis is unknown.
    Export const partial =
        run(plot2d("<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"3\">3</ViewingBoxXMax>"
                   "<ViewingBoxYMin Val=\"2\">2</ViewingBoxYMin><ViewingBoxYMax Val=\"0\">0</ViewingBoxYMax>"));
    ASSERT_EQ(partial.error, "");
    // In 2D the camera block names the view and stays empty, even when the Y range is unknown.
    EXPECT_TRUE(partial.has("<cameras select=\"X-Y\">\n</cameras>\n"));
    EXPECT_EQ(elements(partial.text, "minValue"), (std::vector<std::string>{"-1"}));
    EXPECT_FALSE(partial.has("<boxRatio"));
    // The known axis is clipped all the same: its length is 4, so a tenth of it is added on both
    // sides of -1..3.
    EXPECT_TRUE(partial.has("<clipRange visible=\"show\" autoBounds=\"hide\">\n<range type=\"X\">-1.4 3.4</range>\n"
                            "</clipRange>\n"));
}

TEST(Jvd, Cameras)
{
    // The eye is 10 away from the focal point and looks along +Y with an angle of 30 degrees.
    // Twice the tangent of 15 degrees is 0.535898, which is both the expected field of view and
    // the factor on the distance: 10 becomes 5.35898.
    std::string const sight = "Position=\"0 -10 0\" FocalPoint=\"0 0 0\" ViewingAngle=\"0.5235987755982988\" ";
    struct Case {
        std::string body;
        char const* position;
        char const* fieldOfView;
        // For this line of sight the roll is the angle of the up vector away from +Z towards +X:
        // (1, 0, 0) gives 90, (0, 0, -1) gives 180 and (1, 0, -1) lies halfway at 135. A roll of
        // zero is not written.
        char const* roll; // "" for none
    } const cases[] = {
        {camera(sight + "UpVector=\"0 0 1\""), "0 -5.35898 0", "0.535898", ""},
        {camera(sight + "UpVector=\"1 0 0\""), "0 -5.35898 0", "0.535898", "90"},
        {camera(sight + "UpVector=\"-1 0 0\""), "0 -5.35898 0", "0.535898", "-90"},
        {camera(sight + "UpVector=\"0 0 -1\""), "0 -5.35898 0", "0.535898", "180"},
        {camera(sight + "UpVector=\"0 1 0\""), "0 -5.35898 0", "0.535898", ""}, // along the line of sight
        {camera(sight + "UpVector=\"1 0 -1\""), "0 -5.35898 0", "0.535898", "135"},
        // Orthogonal: 1.5 view sizes (the box's longest edge, 4) from the focal point.
        {kBox3d + camera(sight + "OrthogonalProjection=\"1\""), "0 -6 0", "0", ""},
        // The first camera object with a camera wins.
        {camera(sight) + camera("Position=\"5 5 5\" FocalPoint=\"0 0 0\" ViewingAngle=\"1\""), "0 -5.35898 0",
         "0.535898", ""},
    };
    for (Case const& c : cases) {
        Export const r = run(plot3d(c.body));
        ASSERT_EQ(r.error, "") << c.body;
        EXPECT_EQ(count(r.text, "<camera "), 1u) << c.body;
        EXPECT_EQ(elements(r.text, "position"), (std::vector<std::string>{c.position})) << c.body;
        EXPECT_EQ(elements(r.text, "interest"), (std::vector<std::string>{"0 0 0"})) << c.body;
        EXPECT_EQ(elements(r.text, "fieldOfView"), (std::vector<std::string>{c.fieldOfView})) << c.body;
        // An empty string starts with its end mark, so the expected list is then empty: the roll
        // element must be missing, not blank.
        EXPECT_EQ(elements(r.text, "roll"), *c.roll ? std::vector<std::string>{c.roll} : std::vector<std::string>{})
            << c.body;
    }
    // An orthogonal camera without a viewing box is passed over, and the
    // default camera needs the box too.
    Export const ortho = run(plot3d(camera(sight + "OrthogonalProjection=\"1\"")));
    EXPECT_FALSE(ortho.has("<cameras"));
}

TEST(Jvd, AxesTicksAndClipRange)
{
    std::string const ticks = "<XTicksDistance Val=\"1\">1</XTicksDistance><YTicksDistance Val=\"0\">0</YTicksDistance>"
                              "<ZTicksDistance Val=\"2\">2</ZTicksDistance>";
    Export const r = run(plot3d(kBox3d + ticks, "", " XTicksBetween=\"4\" ZTicksBetween=\"-1\""));
    ASSERT_EQ(r.error, "");
    // Four ticks between majors 1 apart split the distance into five parts of 0.2. Y, with a
    // distance of 0, and Z, with -1 ticks between, write neither a minor nor a major unit.
    EXPECT_EQ(elements(r.text, "minorUnit"), (std::vector<std::string>{"0.2"}));
    EXPECT_EQ(elements(r.text, "majorUnit"), (std::vector<std::string>{"1"}));

    // Here 0 lies outside the X range, while in kBox3d it lies on the edge of the Z range.
    std::string const offCentre =
        "<ViewingBoxXMin Val=\"1\">1</ViewingBoxXMin><ViewingBoxXMax Val=\"3\">3</ViewingBoxXMax>"
        "<ViewingBoxYMin Val=\"-2\">-2</ViewingBoxYMin><ViewingBoxYMax Val=\"2\">2</ViewingBoxYMax>"
        "<ViewingBoxZMin Val=\"0\">0</ViewingBoxZMin><ViewingBoxZMax Val=\"4\">4</ViewingBoxZMax>";
    // Here 0 lies strictly inside all three ranges.
    std::string const inside =
        "<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"1\">1</ViewingBoxXMax>"
        "<ViewingBoxYMin Val=\"-2\">-2</ViewingBoxYMin><ViewingBoxYMax Val=\"2\">2</ViewingBoxYMax>"
        "<ViewingBoxZMin Val=\"-1\">-1</ViewingBoxZMin><ViewingBoxZMax Val=\"4\">4</ViewingBoxZMax>";
    // The ranges are normally widened by a tenth of their length on both sides, so -1..4 becomes
    // -1.5..4.5. They stay as they are when the axes run through the origin and 0 lies strictly
    // inside every range. One range that fails this widens the others too: in kBox3d Z starts at
    // 0, so X becomes -1.2..1.2 although it contains 0. A visible grid or subgrid makes the axes
    // of type corner. In the zoomed case the view's Y from -1 brings the origin inside.
    struct Case {
        std::string xpd;
        char const* type;
        std::vector<std::string> ranges;
    } const cases[] = {
        {plot3d(inside, "", " Axes=\"Origin\""), "type=\"center\"", {"-1 1", "-2 2", "-1 4"}},
        {plot3d(kBox3d, "", " Axes=\"Origin\""), "type=\"center\"", {"-1.2 1.2", "-2.4 2.4", "-0.4 4.4"}},
        {plot3d(offCentre, "", " Axes=\"Origin\""), "type=\"center\"", {"0.8 3.2", "-2.4 2.4", "-0.4 4.4"}},
        {plot3d(inside, "", " Axes=\"Boxed\""), "type=\"bndbox\"", {"-1.2 1.2", "-2.4 2.4", "-1.5 4.5"}},
        {plot3d(inside, "", " Axes=\"Frame\" XGridVisible=\"1\""),
         "type=\"corner\" longHash=\"ttfttf\"",
         {"-1.2 1.2", "-2.4 2.4", "-1.5 4.5"}},
        {plot3d(inside, "", " ZSubgridVisible=\"1\""),
         "type=\"corner\" longHash=\"fttftt\"",
         {"-1.2 1.2", "-2.4 2.4", "-1.5 4.5"}},
        {plot2d(kBox2d, " Axes=\"Origin\""), "type=\"center\"", {"-1.4 3.4", "-0.2 2.2"}},
        {plot2d("<ViewingBoxXMin Val=\"-1\">-1</ViewingBoxXMin><ViewingBoxXMax Val=\"3\">3</ViewingBoxXMax>"
                "<ViewingBoxYMin Val=\"-1\">-1</ViewingBoxYMin><ViewingBoxYMax Val=\"2\">2</ViewingBoxYMax>",
                " Axes=\"Origin\""),
         "type=\"center\"",
         {"-1 3", "-1 2"}},
        {plot2d(kBox2d, " Axes=\"Boxed\""), "type=\"corner\"", {"-1.4 3.4", "-0.2 2.2"}},
        // A zoom of the 2D view is what is exported.
        {"<Canvas><Scene2d><CoordinateSystem2d Axes=\"Origin\">" + kBox2d +
             "</CoordinateSystem2d><View2d ViewXMin=\"-1\" ViewXMax=\"3\" ViewYMin=\"-1\" ViewYMax=\"2\"/>"
             "</Scene2d></Canvas>",
         "type=\"center\"",
         {"-1 3", "-1 2"}},
    };
    for (Case const& c : cases) {
        Export const r = run(c.xpd);
        ASSERT_EQ(r.error, "") << c.xpd;
        // The closing bracket is part of the search, so the given attributes must be the last ones
        // in the tag. A corner without longHash would not match one that has it.
        EXPECT_TRUE(r.has(std::string(" ") + c.type + ">\n")) << c.xpd;
        std::vector<std::string> ranges;
        std::istringstream in(r.text);
        // 16 characters come before the numbers: 13 of the tag's start, the axis letter, a quote
        // and a bracket. The end tag takes 8 more.
        for (std::string l; std::getline(in, l);)
            if (l.compare(0, 13, "<range type=\"") == 0)
                ranges.push_back(l.substr(16, l.size() - 16 - 8));
        EXPECT_EQ(ranges, c.ranges) << c.xpd;
    }

    // Hidden axes: no grid, and Axes None or no axis visible.
    struct Hidden {
        char const* system;
        bool hidden;
    } const hidden[] = {{" Axes=\"None\"", true},
                        {" Axes=\"Origin\" XAxisVisible=\"0\" YAxisVisible=\"0\" ZAxisVisible=\"0\"", true},
                        {" Axes=\"None\" YGridVisible=\"1\"", false},
                        {" Axes=\"Origin\"", false}};
    for (Hidden const& h : hidden) {
        Export const r = run(plot3d(kBox3d, "", h.system));
        EXPECT_EQ(r.has("<axes autoHashing=\"show\" autoBounds=\"show\" visible=\"hide\""), h.hidden) << h.system;
    }
    // An animated document leaves the bounds to the display.
    Export const animated = run("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Canvas><TimeRange TimeBegin=\"0\" "
                                "TimeEnd=\"1\"></TimeRange><Scene3d><CoordinateSystem3d>" +
                                kBox3d + "</CoordinateSystem3d></Scene3d></Canvas>\n");
    // A TimeRange on the canvas is enough to count as animated, even with no object to move.
    // Compared with the hidden axes above, autoBounds turns from show to hide.
    EXPECT_TRUE(animated.has("<axes autoHashing=\"show\" autoBounds=\"hide\" visible=\"show\" dim=\"3\""));
}

TEST(Jvd, TitleThatIsNotTextFailsTheExport)
{
    Mut::Ref<PlotDocument> doc = load(plot2d("<XAxisTitle>x</XAxisTitle>"));
    // Steps from the canvas to the scene, the system and its first child, the title. This works
    // because plot2d puts no white space between the tags, which could become text nodes.
    MDom::Node* title = doc->documentElement()->firstChild()->firstChild()->firstChild();
    ASSERT_TRUE(title && title->firstChild() && title->firstChild()->asText());
    // The byte ff cannot occur in UTF-8. It is put straight into the loaded tree, so the text
    // reaches the writer without passing through the loader.
    title->firstChild()->asText()->setData("a\xff");
    // Copied into a string, because the next setlocale call may overwrite the text that the
    // pointer refers to.
    std::string const old = std::setlocale(LC_CTYPE, nullptr);
    // Whether the byte is illegal depends on the character set in force, so the test asks for a
    // UTF-8 one and stops if the system lacks it.
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    Export const r = run(doc);
    // Put back before the result is checked, so that the tests that follow run in the locale they
    // started with.
    std::setlocale(LC_CTYPE, old.c_str());
    EXPECT_EQ(r.error, "invalid text");
}
