// The 3D lines, planes, arrows, boxes, circles and cones.
#include "plot_objects.h"

#include "plot/plot_arrow3d.h"
#include "plot/plot_box.h"
#include "plot/plot_circle3d.h"
#include "plot/plot_cone.h"
#include "plot/plot_line3d.h"
#include "plot/plot_plane.h"
#include "plot/plot_xpd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

using namespace PlotTest;

namespace {

// Adds nothing to its base; a class of its own gives these tests their suite name. The obj, img
// and doc members and the primitive() helper used below are inherited.
class Solids3d : public ImageFixture<true> {};

} // namespace

// Mandatory attributes are written even when nobody has set them, while styles are left out.
// Comparing whole strings also pins the order of the attributes, which goes by name and not by
// meaning, so a box writes XMax before XMin.
TEST_F(Solids3d, FreshElementsWriteExactlyTheirMandatoryAttributes)
{
    struct {
        Token tag;
        char const* xml;
    } const cases[] = {
        {tok_Line3d, "<Line3d From=\"0 0 0\" To=\"1 1 1\"></Line3d>"},
        {tok_Arrow3d, "<Arrow3d From=\"0 0 0\" To=\"1 1 1\"></Arrow3d>"},
        {tok_Plane, "<Plane Normal=\"0 0 1\" Position=\"0 0 0\"></Plane>"},
        {tok_Box, "<Box XMax=\"1\" XMin=\"-1\" YMax=\"1\" YMin=\"-1\" ZMax=\"1\" ZMin=\"-1\"></Box>"},
        {tok_Circle3d, "<Circle3d Center=\"0 0 0\" Normal=\"0 0 1\" Radius=\"1\"></Circle3d>"},
        {tok_Cone, "<Cone Base=\"0 0 0\" BaseRadius=\"1\" Top=\"0 0 1\" TopRadius=\"1\"></Cone>"},
    };
    for (auto const& c : cases) {
        // The element has no parent here, so this covers construction alone. The Ref owns it and
        // lets it go at the end of each pass.
        Mut::Ref<PlotElement> loose = make(c.tag);
        ASSERT_TRUE(loose) << c.tag.text();
        EXPECT_EQ(loose->nodeName(), c.tag);
        EXPECT_EQ(xml(loose), c.xml);
        EXPECT_EQ(xml(primitive(c.tag)), c.xml); // attached, the resolved values stay unwritten
    }
    // Checked once after the loop: building and writing the six elements must not have produced a
    // single report, attached or not.
    EXPECT_TRUE(reports().empty()) << reports();
}

// With nothing set on the element or on the object around it, the typed fields must still hold
// usable values. The fields are read directly because the written form says nothing about a
// resolved style.
TEST_F(Solids3d, UnstyledElementsTakeTheirClassDefaults)
{
    Line3d* line = primitive<Line3d>(tok_Line3d);
    EXPECT_EQ(line->extension, tok_Finite);
    EXPECT_EQ(line->lineStyle, tok_Solid);
    EXPECT_EQ(line->lineWidth, 0.5);
    // Colours are packed with alpha in the top byte, then red, green and blue, so this is opaque
    // black and 0xFFFFFFFF is opaque white.
    EXPECT_EQ(line->lineColor.value, 0xFF000000u);
    EXPECT_TRUE(line->tubular);
    EXPECT_EQ(line->tubeDiameter, 2.0);

    Arrow3d* arrow = primitive<Arrow3d>(tok_Arrow3d);
    EXPECT_EQ(arrow->tipStyle, tok_Filled);
    EXPECT_EQ(arrow->tipLength, 4.0);
    // The angle is kept in radians; pi / 18 is 10 degrees. The comparison is exact, so the default
    // has to come out as the very same double, not merely a close one.
    EXPECT_EQ(arrow->tipAngle, M_PI / 18);
    EXPECT_EQ(arrow->lineStyle, tok_Solid);
    EXPECT_EQ(arrow->lineWidth, 0.5);
    EXPECT_TRUE(arrow->tubular);
    EXPECT_EQ(arrow->tubeDiameter, 2.0);
    EXPECT_EQ(arrow->lineColor.value, 0xFF000000u);

    Plane* plane = primitive<Plane>(tok_Plane);
    // The plane departs from the other filled solids: its fill is white instead of black, and its
    // lines start hidden while those of the box, circle and cone start visible.
    EXPECT_EQ(plane->fillColor.value, 0xFFFFFFFFu);
    EXPECT_EQ(plane->lineColor.value, 0xFF000000u);
    EXPECT_TRUE(plane->filled);
    EXPECT_FALSE(plane->linesVisible);
    EXPECT_EQ(plane->uMesh, 10);
    EXPECT_EQ(plane->vMesh, 10);

    Box* box = primitive<Box>(tok_Box);
    Circle3d* circle = primitive<Circle3d>(tok_Circle3d);
    Cone* cone = primitive<Cone>(tok_Cone);
    EXPECT_EQ(cone->shading, tok_Flat);
    // A generic lambda, since the three classes are checked through members of the same name and
    // no common base type is needed. A failed expectation in here does not tell which of the three
    // elements it was called for.
    auto solid = [](auto* e) {
        EXPECT_EQ(e->lineStyle, tok_Solid);
        EXPECT_EQ(e->lineWidth, 0.5);
        EXPECT_EQ(e->lineColor.value, 0xFF000000u);
        EXPECT_EQ(e->fillColor.value, 0xFF000000u);
        EXPECT_TRUE(e->filled);
        EXPECT_TRUE(e->linesVisible);
    };
    solid(box);
    solid(circle);
    solid(cone);

    // Resolved, not carried: nothing of it is written.
    EXPECT_EQ(xml(img).find("Width"), std::string::npos);
    // A substring search over the whole image catches both LineColor and FillColor on whichever
    // element wrote them. It works because no mandatory attribute has "Color" in its name; the
    // same holds for "Width" above.
    EXPECT_EQ(xml(img).find("Color"), std::string::npos);
    for (Token t : {tok_LineColor, tok_Filled, tok_Shading})
        EXPECT_FALSE(cone->hasAttribute(t)) << t.text();
    // An unset inherited attribute has no own value to read.
    EXPECT_EQ(domCode([&] { cone->getAttribute(tok_Shading); }), 15);
    // getProperty returns the resolved value where getAttribute has just thrown. That throw adds
    // no report, as the next check shows, although an unknown name gives the same code together
    // with a report.
    EXPECT_EQ(valueOf<Mut::TokenVariant>(cone->getProperty(tok_Shading)), tok_Flat);
    EXPECT_TRUE(reports().empty()) << reports();
}

// Text that cannot be parsed gives 12, a parsed value outside the allowed set gives 3, and a name
// the element does not have gives 15. Numeric limits differ by attribute: LineWidth must be above
// 0 and refuses nan, TipLength accepts 0 but refuses -0.1 and nan, and TipAngle takes negative
// values. Radii are clamped instead of refused, so -2 becomes 0, yet nan passes through unchanged.
// Mesh counts drop their fraction, so "2.5" is stored as 2, and must then be at least 1.
TEST_F(Solids3d, ValuesAreCheckedAndClampedAsEachAttributeAllows)
{
    // A row is either accepted, with code 0, an empty report and a written form, or refused, with
    // a code, a report and a null written form. The loop branches on that last field, so a new row
    // has to fill the fields consistently.
    struct {
        Token tag;
        Token name;
        char const* text;
        char const* report; // after "PlotDom error: "; * is the element; empty when accepted
        int code;
        char const* written; // the attribute as written back when accepted
    } const cases[] = {
        {tok_Line3d, tok_LineWidth, "0", "illegal value [attribute 'LineWidth']\n", 3, nullptr},
        {tok_Line3d, tok_LineWidth, "-1", "illegal value [attribute 'LineWidth']\n", 3, nullptr},
        {tok_Line3d, tok_LineWidth, "nan", "illegal value [attribute 'LineWidth']\n", 3, nullptr},
        {tok_Line3d, tok_LineWidth, "0.0001", "", 0, "LineWidth=\"0.0001\""},
        {tok_Line3d, tok_TubeDiameter, "0", "illegal value [attribute 'TubeDiameter']\n", 3, nullptr},
        {tok_Line3d, tok_LineStyle, "Dashed", "", 0, "LineStyle=\"Dashed\""},
        {tok_Line3d, tok_LineStyle, "Bold", "illegal value [attribute 'LineStyle']\n", 3, nullptr},
        {tok_Line3d, tok_Extension, "SemiInfinite", "", 0, "Extension=\"SemiInfinite\""},
        {tok_Line3d, tok_Extension, "", "illegal value string [attribute 'Extension']\n", 12, nullptr},
        {tok_Line3d, tok_From, "1 2", "illegal value string [attribute 'From']\n", 12, nullptr},
        {tok_Line3d, tok_Tubular, "true", "", 0, "Tubular=\"1\""},
        {tok_Line3d, tok_Radius, "1", "unknown property 'Radius' [node '*']\n", 15, nullptr},
        {tok_Arrow3d, tok_TipLength, "0", "", 0, "TipLength=\"0\""},
        {tok_Arrow3d, tok_TipLength, "-0.1", "illegal value [attribute 'TipLength']\n", 3, nullptr},
        {tok_Arrow3d, tok_TipLength, "nan", "illegal value [attribute 'TipLength']\n", 3, nullptr},
        {tok_Arrow3d, tok_TipAngle, "-7.5", "", 0, "TipAngle=\"-7.5\""},
        {tok_Arrow3d, tok_TipAngle, "0", "", 0, "TipAngle=\"0\""},
        {tok_Arrow3d, tok_TipAngle, "wide", "illegal value string [attribute 'TipAngle']\n", 12, nullptr},
        {tok_Arrow3d, tok_TipStyle, "Open", "", 0, "TipStyle=\"Open\""},
        {tok_Arrow3d, tok_TipStyle, "Closed", "", 0, "TipStyle=\"Closed\""},
        {tok_Arrow3d, tok_TipStyle, "Solid", "illegal value [attribute 'TipStyle']\n", 3, nullptr},
        {tok_Arrow3d, tok_LineWidth, "0", "illegal value [attribute 'LineWidth']\n", 3, nullptr},
        {tok_Arrow3d, tok_LineWidth, "0.01", "", 0, "LineWidth=\"0.01\""},
        {tok_Arrow3d, tok_Extension, "Finite", "unknown property 'Extension' [node '*']\n", 15, nullptr},
        {tok_Plane, tok_UMesh, "2.5", "", 0, "UMesh=\"2\""},
        {tok_Plane, tok_UMesh, "abc", "illegal value string [attribute 'UMesh']\n", 12, nullptr},
        {tok_Plane, tok_UMesh, "0", "illegal value [attribute 'UMesh']\n", 3, nullptr},
        {tok_Plane, tok_VMesh, "-3", "illegal value [attribute 'VMesh']\n", 3, nullptr},
        {tok_Plane, tok_UMesh, "1", "", 0, "UMesh=\"1\""},
        {tok_Plane, tok_Normal, "0 0 0", "", 0, "Normal=\"0 0 0\""},
        {tok_Plane, tok_FillColor, "#ff000080", "", 0, "FillColor=\"#ff000080\""},
        {tok_Plane, tok_LineWidth, "1", "unknown property 'LineWidth' [node '*']\n", 15, nullptr},
        {tok_Box, tok_LineStyle, "Dotted", "", 0, "LineStyle=\"Dotted\""},
        {tok_Box, tok_LineStyle, "DashDot", "illegal value [attribute 'LineStyle']\n", 3, nullptr},
        {tok_Box, tok_LineWidth, "0", "illegal value [attribute 'LineWidth']\n", 3, nullptr},
        {tok_Box, tok_XMin, "x", "illegal value string [attribute 'XMin']\n", 12, nullptr},
        {tok_Box, tok_ZMax, "-1e300", "", 0, "ZMax=\"-1e+300\""},
        {tok_Box, tok_Shading, "Flat", "unknown property 'Shading' [node '*']\n", 15, nullptr},
        {tok_Circle3d, tok_Radius, "-2", "", 0, "Radius=\"0\""},
        {tok_Circle3d, tok_Radius, "0", "", 0, "Radius=\"0\""},
        {tok_Circle3d, tok_Radius, "nan", "", 0, "Radius=\"nan\""},
        {tok_Circle3d, tok_Radius, "r", "illegal value string [attribute 'Radius']\n", 12, nullptr},
        {tok_Circle3d, tok_LineWidth, "0", "illegal value [attribute 'LineWidth']\n", 3, nullptr},
        {tok_Circle3d, tok_LineStyle, "Dashed", "", 0, "LineStyle=\"Dashed\""},
        {tok_Circle3d, tok_Center, "1 2", "illegal value string [attribute 'Center']\n", 12, nullptr},
        {tok_Circle3d, tok_Shading, "Flat", "unknown property 'Shading' [node '*']\n", 15, nullptr},
        {tok_Cone, tok_TopRadius, "-0.5", "", 0, "TopRadius=\"0\""},
        {tok_Cone, tok_BaseRadius, "0", "", 0, "BaseRadius=\"0\""},
        {tok_Cone, tok_TopRadius, "thin", "illegal value string [attribute 'TopRadius']\n", 12, nullptr},
        {tok_Cone, tok_Top, "0 0", "illegal value string [attribute 'Top']\n", 12, nullptr},
        {tok_Cone, tok_Shading, "Smooth", "", 0, "Shading=\"Smooth\""},
        {tok_Cone, tok_Shading, "Gouraud", "illegal value [attribute 'Shading']\n", 3, nullptr},
        {tok_Cone, tok_LineWidth, "-1", "illegal value [attribute 'LineWidth']\n", 3, nullptr},
        {tok_Cone, tok_Radius, "1", "unknown property 'Radius' [node '*']\n", 15, nullptr},
    };
    for (auto const& c : cases) {
        PlotElement* e = primitive(c.tag);
        std::string const before = xml(e);
        // Asking for an unknown property throws and reports, so the lookup is guarded. For a row
        // such as Radius on a Line3d the old value stays an empty Variant and is not looked at
        // again.
        Mut::Variant const old = e->hasProperty(c.name) ? e->getProperty(c.name) : Mut::Variant();
        // The returned text describes the row and is added to the messages below, since a bare
        // line number would not tell which table row failed.
        std::string const where = expectSet(e, c.tag, c.name, c.text, c.code, c.report);
        if (c.written) {
            // The leading space ties the match to the start of an attribute name. Without it,
            // Radius="0" would also be found inside TopRadius="0".
            EXPECT_NE(xml(e).find(std::string(" ") + c.written), std::string::npos) << where << ": " << xml(e);
        } else {
            // A refused value must leave the element untouched. The XML alone cannot prove that,
            // because an unset style is not written whatever its resolved value is; the property
            // is therefore compared as well.
            EXPECT_EQ(xml(e), before) << where;
            if (e->hasProperty(c.name)) {
                EXPECT_TRUE(e->getProperty(c.name) == old) << where;
            }
        }
    }
}

// Removing a mandatory attribute throws 3. Removing an optional one that is not set, or a name the
// element does not know, such as Radius on a Line3d, is accepted and changes nothing.
TEST_F(Solids3d, MandatoryAttributesStayAndUnsetOnesAreNotRemoved)
{
    struct {
        Token tag;
        Token name;
        int code;
    } const cases[] = {
        {tok_Line3d, tok_From, 3},      {tok_Line3d, tok_To, 3},          {tok_Arrow3d, tok_To, 3},
        {tok_Plane, tok_Normal, 3},     {tok_Plane, tok_Position, 3},     {tok_Box, tok_ZMax, 3},
        {tok_Box, tok_XMin, 3},         {tok_Circle3d, tok_Radius, 3},    {tok_Circle3d, tok_Center, 3},
        {tok_Cone, tok_BaseRadius, 3},  {tok_Cone, tok_Top, 3},           {tok_Line3d, tok_Tubular, 0},
        {tok_Arrow3d, tok_TipAngle, 0}, {tok_Plane, tok_LinesVisible, 0}, {tok_Box, tok_FillColor, 0},
        {tok_Circle3d, tok_Filled, 0},  {tok_Cone, tok_Shading, 0},       {tok_Line3d, tok_Radius, 0},
    };
    for (auto const& c : cases) {
        PlotElement* e = primitive(c.tag);
        std::string const before = xml(e);
        // Reports gather in one shared string, so it is emptied first to make the check at the end
        // of the pass cover this removal alone.
        reports().clear();
        EXPECT_EQ(domCode([&] { e->removeAttribute(c.name); }), c.code) << c.tag.text() << " " << c.name.text();
        EXPECT_EQ(xml(e), before);
        // This holds for the refused removals too: the exception is their only signal, and no
        // report goes with it.
        EXPECT_TRUE(reports().empty()) << reports();
    }
    // An attribute outside the table: unknown to reading and to every access by name.
    Line3d* line = primitive<Line3d>(tok_Line3d);
    EXPECT_FALSE(line->hasAttribute(tok_Radius));
    // With an unknown name, setAttribute throws 3 and stays silent, whereas the three accesses in
    // the loop below throw 15 and report. Callers that look at the code have to expect both.
    EXPECT_EQ(domCode([&] { line->setAttribute(tok_Radius, Mut::DoubleVariant(1)); }), 3);
    EXPECT_TRUE(reports().empty()) << reports();
    // Each lambda has a type of its own, so std::function gives the list one element type. The
    // reports are cleared before each call because the comparison is against the full text.
    for (auto const& access : std::initializer_list<std::function<void()>>{
             [&] { line->getAttribute(tok_Radius); }, [&] { line->getProperty(tok_Radius); },
             [&] { line->setProperty(tok_Radius, Mut::DoubleVariant(1)); }}) {
        reports().clear();
        EXPECT_EQ(domCode(access), 15);
        EXPECT_EQ(reports(), "PlotDom error: unknown property 'Radius' [node 'Line3d']\n");
    }
    // A value of another kind is refused; primitives take no children.
    reports().clear();
    // From needs three coordinates and is given a two-coordinate value. The code is the same 3 as
    // for an unknown name in setAttribute, but this time a report is written.
    EXPECT_EQ(domCode([&] { line->setAttribute(tok_From, P2Variant(P2{1, 2})); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: illegal value [attribute 'From']\n");
    for (Token tag : {tok_Line3d, tok_Plane, tok_Arrow3d, tok_Box, tok_Circle3d, tok_Cone})
        EXPECT_EQ(domCode([&] { primitive(tag)->appendChild(doc->createTextNode("x")); }), 3) << tag.text();
}

// The default in the property table and the value a new box starts with are two different things,
// and the bounds are stored exactly as given, even when the minimum exceeds the maximum.
TEST_F(Solids3d, BoxBoundsAreNeitherOrderedNorTakenFromTheirDefaults)
{
    Box* box = primitive<Box>(tok_Box);
    // The table gives -1 as the default of XMax, yet a new box has 1. Code that wants the starting
    // bounds must read the fields and not defaultValue().
    EXPECT_EQ(valueOf<Mut::DoubleVariant>(box->propertyInfo(tok_XMax)->defaultValue(box)), -1.0);
    EXPECT_EQ(box->xMax, 1.0);
    // After these two calls XMin is 5 and XMax is 1. Neither call swaps or adjusts the other
    // bound, so code using a box cannot rely on xMin being the smaller.
    box->setAttributeString(tok_XMin, "5");
    box->setAttributeString(tok_XMax, "1");
    EXPECT_EQ(box->xMin, 5.0);
    EXPECT_EQ(box->xMax, 1.0);
    EXPECT_EQ(xml(box), "<Box XMax=\"1\" XMin=\"5\" YMax=\"1\" YMin=\"-1\" ZMax=\"1\" ZMin=\"-1\"></Box>");
    EXPECT_TRUE(reports().empty()) << reports();
}

// A style set on the element itself wins. Otherwise the element follows the object around it,
// including changes made after the element was created, and a followed value is not written with
// the element.
TEST_F(Solids3d, StylesComeFromTheOwningObjectUnlessCarried)
{
    RGBA const lightBlue(0xFFADD8E6u);
    obj->setAttribute(tok_LineColor, RGBAVariant(lightBlue));
    Line3d* line = primitive<Line3d>(tok_Line3d);
    EXPECT_EQ(line->lineColor.value, lightBlue.value);
    EXPECT_FALSE(line->hasAttribute(tok_LineColor));
    EXPECT_EQ(xml(line), "<Line3d From=\"0 0 0\" To=\"1 1 1\"></Line3d>");

    line->setProperty(tok_LineColor, RGBAVariant(lightBlue)); // follows the object, stays unset
    EXPECT_FALSE(line->hasAttribute(tok_LineColor));
    line->setAttribute(tok_LineColor, RGBAVariant(lightBlue)); // carried from now on
    EXPECT_TRUE(line->hasAttribute(tok_LineColor));
    EXPECT_EQ(xml(line), "<Line3d From=\"0 0 0\" LineColor=\"#add8e6\" To=\"1 1 1\"></Line3d>");
    // The alpha byte moves from the front of the number to the end of the text: 0x80ADD8E6 becomes
    // #add8e680. An opaque colour drops it, which is why 0xFFADD8E6 was written as #add8e6 just
    // before.
    line->setAttribute(tok_LineColor, RGBAVariant(RGBA(0x80ADD8E6u)));
    EXPECT_EQ(xml(line), "<Line3d From=\"0 0 0\" LineColor=\"#add8e680\" To=\"1 1 1\"></Line3d>");
    obj->setAttributeString(tok_LineColor, "#00ff00");
    EXPECT_EQ(line->lineColor.value, 0x80ADD8E6u); // carried values stay
    // Removal resolves the style again at once. The object has turned green in the meantime, so
    // the line gets green and not the light blue it followed at first.
    line->removeAttribute(tok_LineColor);
    EXPECT_EQ(line->lineColor.value, 0xFF00FF00u); // and give way to the object's when removed

    // A style of the object's type reaches all six; later changes on the object reach them too.
    style(obj->parentNode(), "Surface", {{tok_FillColor, "#336699"}, {tok_Filled, "0"}, {tok_LineWidth, "1.5"}});
    // These three are created after the style was added and must pick it up on creation. The
    // changes on the object further down test the other way round, with the elements already in
    // place.
    Plane* plane = primitive<Plane>(tok_Plane);
    Cone* cone = primitive<Cone>(tok_Cone);
    Arrow3d* arrow = primitive<Arrow3d>(tok_Arrow3d);
    EXPECT_EQ(plane->fillColor.value, 0xFF336699u);
    EXPECT_FALSE(plane->filled);
    EXPECT_EQ(cone->lineWidth, 1.5);
    EXPECT_EQ(arrow->lineWidth, 1.5);
    // The object accepts styles that only some of its elements have: Shading reaches the cone,
    // UMesh the plane, and Tubular the arrow and the line.
    obj->setAttributeString(tok_Shading, "Smooth");
    obj->setAttributeString(tok_UMesh, "4");
    obj->setAttributeString(tok_Tubular, "0");
    EXPECT_EQ(cone->shading, tok_Smooth);
    EXPECT_EQ(plane->uMesh, 4);
    EXPECT_FALSE(arrow->tubular);
    // This line was created before the style and has carried and dropped a colour since, yet it
    // still follows the object.
    EXPECT_FALSE(line->tubular);
    EXPECT_EQ(xml(cone), "<Cone Base=\"0 0 0\" BaseRadius=\"1\" Top=\"0 0 1\" TopRadius=\"1\"></Cone>");
    EXPECT_TRUE(reports().empty()) << reports();
}

// A clone must write the same text as its source and keep its concrete type.
TEST_F(Solids3d, ClonesWriteWhatTheirSourcesWrite)
{
    Box* box = primitive<Box>(tok_Box);
    // Every bound is moved away from its starting value, from -1 to 0 here and from 1 to 2 below.
    // A clone that kept a bound from its construction would therefore show up in the text.
    for (Token t : {tok_XMin, tok_YMin, tok_ZMin})
        box->setAttributeString(t, "0");
    for (Token t : {tok_XMax, tok_YMax, tok_ZMax})
        box->setAttributeString(t, "2");
    Mut::Ref<MDom::Node> copy = box->cloneNode(true);
    EXPECT_EQ(xml(copy), "<Box XMax=\"2\" XMin=\"0\" YMax=\"2\" YMin=\"0\" ZMax=\"2\" ZMin=\"0\"></Box>");
    // The text could be right while the typed field is stale, so the field is read as well. The
    // cast also requires the clone to be a real Box.
    EXPECT_EQ(dynamic_cast<Box*>(copy.get())->zMax, 2.0);

    struct {
        Token tag;
        Token name;
        char const* text;
    } const cases[] = {
        {tok_Line3d, tok_From, "5 5 5"},    {tok_Arrow3d, tok_To, "2 3 4"}, {tok_Plane, tok_Normal, "1 0 0"},
        {tok_Circle3d, tok_Radius, "3"},    {tok_Cone, tok_Top, "0 0 5"},   {tok_Line3d, tok_Extension, "Infinite"},
        {tok_Arrow3d, tok_TipAngle, "0.5"}, {tok_Plane, tok_VMesh, "7"},    {tok_Cone, tok_Shading, "Smooth"},
    };
    for (auto const& c : cases) {
        PlotElement* e = primitive(c.tag);
        e->setAttributeString(c.name, c.text);
        // These elements have no children, so a deep and a shallow clone must write the same text,
        // attributes included.
        for (bool deep : {true, false}) {
            Mut::Ref<MDom::Node> clone = e->cloneNode(deep);
            EXPECT_EQ(clone->nodeName(), c.tag);
            EXPECT_EQ(xml(clone), xml(e)) << c.tag.text() << " " << c.name.text();
        }
    }
}

// Runs without the fixture on a document of its own, filled from a file. It first compares written
// text with the source text, then checks the typed fields of elements with their own attributes
// and of plainer ones beside them.
TEST(Solids3dFile, ReadsAndWritesTheFixture)
{
    // The locale belongs to the whole process and is not put back, so tests that run later in the
    // same program see it too.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    reports().clear();
    std::string const text = fixtureFile("xpd/solids_3d.xpd");
    // An empty text has to stop the test, because the search loops below would find no element in
    // it and pass without comparing anything.
    ASSERT_FALSE(text.empty());
    Mut::Ref<PlotDocument> doc = new PlotDocument;
    ASSERT_TRUE(readXpd(doc.get(), text)) << reports();
    EXPECT_TRUE(reports().empty()) << reports();
    std::ostringstream os;
    doc->putXml(os);
    std::string const once = os.str();
    // Every element already in written form comes back byte for byte; negative radii come back as
    // 0.
    for (char const* tag : {"<Line3d", "<Plane", "<Arrow3d", "<Box", "<Circle3d", "<Cone"}) {
        // Visits each place where the tag occurs; starting one character further on keeps the
        // search from finding the same place again.
        for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
            // An element is taken to end with its line, so the fixture must keep each one on a
            // single line. On a last line without a newline, find() gives npos, the length becomes
            // huge, and substr() stops at the end of the text.
            std::string line = text.substr(at, text.find('\n', at) - at);
            for (char const* neg : {"Radius=\"-2\"", "TopRadius=\"-0.5\""})
                if (line.find(neg) != std::string::npos)
                    line.replace(line.find(neg), std::strlen(neg),
                                 neg[0] == 'R' ? "Radius=\"0\"" : "TopRadius=\"0\"");
            // The line may occur anywhere in the output. This proves that each element survives
            // unchanged, not that the elements keep their order.
            EXPECT_NE(once.find(line), std::string::npos) << line;
        }
    }

    MDom::Element* top = doc->documentElement();
    // The optional last argument is a zero-based index among the elements with that tag, so 1 asks
    // for the second one.
    Line3d* line = descendant<Line3d>(top, tok_Line3d);
    Line3d* plainLine = descendant<Line3d>(top, tok_Line3d, 1);
    ASSERT_TRUE(line && plainLine);
    EXPECT_EQ(line->extension, tok_SemiInfinite);
    EXPECT_EQ(line->to.x, 1e300);
    // This double, the result of 0.1 + 0.2, needs 17 significant digits. It shows that reading
    // rounds correctly to the nearest double.
    EXPECT_EQ(line->to.y, 0.30000000000000004);
    // Minus zero compares equal to zero, so the sign bit is the only way to see that it was kept.
    EXPECT_TRUE(std::signbit(line->to.z));
    EXPECT_EQ(line->lineColor.value, 0x80FF0000u);
    EXPECT_TRUE(line->tubular);
    EXPECT_EQ(plainLine->lineColor.value, 0xFFADD8E6u); // the object's
    EXPECT_FALSE(plainLine->tubular);                   // the object's
    EXPECT_EQ(plainLine->lineWidth, 1.5);               // the canvas's Surface style
    EXPECT_EQ(plainLine->extension, tok_Finite);

    Plane* plane = descendant<Plane>(top, tok_Plane);
    Plane* plainPlane = descendant<Plane>(top, tok_Plane, 1);
    ASSERT_TRUE(plane && plainPlane);
    EXPECT_EQ(plane->uMesh, 1);
    // White with alpha 0: it differs from the class default in the alpha byte alone, so losing the
    // alpha would show here.
    EXPECT_EQ(plane->fillColor.value, 0x00FFFFFFu);
    EXPECT_EQ(plainPlane->uMesh, 4);
    // Only the U count is changed by the surroundings; the V count still has the class default of
    // 10.
    EXPECT_EQ(plainPlane->vMesh, 10);
    EXPECT_EQ(plainPlane->fillColor.value, 0xFF336699u);

    Arrow3d* arrow = descendant<Arrow3d>(top, tok_Arrow3d);
    Arrow3d* plainArrow = descendant<Arrow3d>(top, tok_Arrow3d, 1);
    ASSERT_TRUE(arrow && plainArrow);
    // A zero length and a negative angle are legal, so both must arrive unchanged instead of being
    // replaced by the defaults 4 and pi / 18.
    EXPECT_EQ(arrow->tipLength, 0.0);
    EXPECT_EQ(arrow->tipAngle, -0.5);
    EXPECT_EQ(arrow->tipStyle, tok_Open);
    EXPECT_EQ(plainArrow->tipAngle, M_PI / 18);
    EXPECT_EQ(plainArrow->tipStyle, tok_Filled);

    Box* box = descendant<Box>(top, tok_Box);
    Box* plainBox = descendant<Box>(top, tok_Box, 1);
    ASSERT_TRUE(box && plainBox);
    EXPECT_EQ(box->xMin, 5.0); // kept out of order
    EXPECT_EQ(box->zMin, -1e300);
    EXPECT_FALSE(box->linesVisible);
    EXPECT_EQ(plainBox->fillColor.value, 0xFF336699u);
    EXPECT_EQ(plainBox->lineColor.value, 0xFFADD8E6u);

    Circle3d* circle = descendant<Circle3d>(top, tok_Circle3d);
    Cone* cone = descendant<Cone>(top, tok_Cone);
    Cone* plainCone = descendant<Cone>(top, tok_Cone, 1);
    ASSERT_TRUE(circle && cone && plainCone);
    // Clamping acts on the stored field and not just on the output, so a negative radius in the
    // file would also read as 0 here.
    EXPECT_EQ(circle->radius, 0.0);
    EXPECT_EQ(circle->normal.x, 1.0);
    EXPECT_EQ(cone->topRadius, 0.0);
    EXPECT_EQ(cone->baseRadius, 2.0);
    EXPECT_EQ(cone->shading, tok_Flat);
    EXPECT_EQ(plainCone->shading, tok_Smooth); // the object's
    EXPECT_TRUE(plainCone->filled);
    // The element pointers above are plain and keep nothing alive, so the document is torn down
    // after the last read through them.
    doc->tearDown();
}
