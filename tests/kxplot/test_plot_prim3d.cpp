// The 3D point lists, line sets, vector fields, texts, ellipsoids and spheres.
#include "plot_objects.h"

#include "plot/plot_ellipsoid.h"
#include "plot/plot_field3d.h"
#include "plot/plot_lines3d.h"
#include "plot/plot_pts3d.h"
#include "plot/plot_sphere.h"
#include "plot/plot_text3d.h"

#include <cmath>

using namespace PlotTest;

namespace {

class Primitives3d : public ImageFixture<true> {
protected:
    // Runs for elements placed by primitive(), not for those from make(). A Lines3d starts with an
    // empty Type, so without this step the placed line sets would be written with Type="".
    void prepare(PlotElement* p, Token tag) override
    {
        if (tag == tok_Lines3d)
            p->setAttributeString(tok_Type, "Lines");
    }
};

} // namespace

TEST_F(Primitives3d, FreshElementsWriteOnlyTheirMandatoryAttributes)
{
    // The attributes stand in alphabetical order, as the writer puts them out. The whole element
    // is compared, so an optional attribute that slipped into the output would fail the row.
    struct {
        Token tag;
        char const* xml;
    } const cases[] = {
        {tok_Pts3d, "<Pts3d></Pts3d>"},
        {tok_Field3d, "<Field3d Anchor=\"0 0 0\" Delta=\"1 1 1\" XMesh=\"20\" YMesh=\"20\" ZMesh=\"20\"></Field3d>"},
        {tok_Text3d, "<Text3d BaseDir=\"1 0 0\" FaceDir=\"0 0 1\" Position=\"0 0 0\"></Text3d>"},
        {tok_Ellipsoid, "<Ellipsoid Center=\"0 0 0\" SemiAxisX=\"1\" SemiAxisY=\"1\" SemiAxisZ=\"1\"></Ellipsoid>"},
        {tok_Sphere, "<Sphere Center=\"0 0 0\" Radius=\"1\"></Sphere>"},
    };
    for (auto const& c : cases) {
        // A loose element has no parent to hold it, hence the Ref; the placed ones belong to the
        // tree and are used through plain pointers.
        Mut::Ref<PlotElement> loose = make(c.tag);
        EXPECT_EQ(xml(loose), c.xml);
        EXPECT_EQ(xml(primitive(c.tag)), c.xml); // placed, the resolved values stay unwritten
    }
    // A line set gets its Type from the file or its maker; until then the word is empty.
    Mut::Ref<PlotElement> untyped = make(tok_Lines3d);
    EXPECT_EQ(xml(untyped), "<Lines3d Type=\"\"></Lines3d>");
    EXPECT_EQ(xml(primitive(tok_Lines3d)), "<Lines3d Type=\"Lines\"></Lines3d>");
    EXPECT_TRUE(reports().empty()) << reports();
}

TEST_F(Primitives3d, UnstyledElementsTakeTheirClassDefaults)
{
    // Defaults are read from the members, since the written XML leaves them out. Colour values
    // hold alpha in the top byte, so 0xFFFF0000 is opaque red.
    Pts3d* pts = primitive<Pts3d>(tok_Pts3d);
    EXPECT_EQ(pts->pointColor.value, 0xFFFF0000u);
    EXPECT_EQ(pts->pointStyle, tok_Squares);
    EXPECT_EQ(pts->pointSize, 2.0);
    EXPECT_TRUE(pts->pointsVisible);

    Lines3d* lines = primitive<Lines3d>(tok_Lines3d);
    EXPECT_EQ(lines->lineStyle, tok_Solid);
    EXPECT_EQ(lines->lineWidth, 0.5);
    EXPECT_EQ(lines->lineColor.value, 0xFF000000u);
    EXPECT_EQ(lines->lineColorType, tok_Flat);
    EXPECT_EQ(lines->lineColor2.value, 0xFF0000FFu);
    EXPECT_EQ(lines->lineColorDirectionZ, 1.0);
    // The same attribute can resolve differently per class under one object: PointSize is 2 here
    // and 1 for the field below, and points are hidden here but shown for the other two.
    EXPECT_EQ(lines->pointSize, 2.0);
    EXPECT_FALSE(lines->pointsVisible);

    Field3d* field = primitive<Field3d>(tok_Field3d);
    EXPECT_EQ(field->arrowLength, tok_Fixed);
    EXPECT_EQ(field->lineColor2.value, 0xFF0000FFu);
    EXPECT_EQ(field->lineColorDirectionX, 0.0);
    EXPECT_EQ(field->lineColorDirectionZ, 1.0);
    EXPECT_EQ(field->pointSize, 1.0);
    EXPECT_TRUE(field->pointsVisible);

    Text3d* text = primitive<Text3d>(tok_Text3d);
    EXPECT_EQ(text->horizontalAlignment, tok_Left);
    EXPECT_EQ(text->verticalAlignment, tok_BaseLine);
    EXPECT_TRUE(text->textFont == FontStyle::standard());
    EXPECT_TRUE(text->billboarding);

    Ellipsoid* ell = primitive<Ellipsoid>(tok_Ellipsoid);
    Sphere* sphere = primitive<Sphere>(tok_Sphere);
    EXPECT_EQ(ell->fillColor.value, 0xFF000000u);
    EXPECT_EQ(ell->shading, tok_Flat);
    EXPECT_EQ(sphere->fillColor.value, 0xFF000000u);
    EXPECT_EQ(sphere->shading, tok_Flat);
}

TEST_F(Primitives3d, RefusedValuesNameTheAttributeAndKeepTheOldValue)
{
    // The code tells how far a value got. 15 means the element does not know the attribute, 12
    // that the text cannot be read as its type, and 3 that it was read but is not allowed. For a
    // mesh count, "many" gives 12 while "-3" is a number below 1 and gives 3. The text "nan" reads
    // as a number and then fails the size check. Words are matched by exact spelling, so
    // "Baseline" is refused where "BaseLine" is accepted, and a word that suits another attribute,
    // such as "Squares" for LineColorType, gives 3.
    struct {
        Token tag;
        Token name;
        char const* text;
        char const* report; // after "PlotDom error: "; * is the element
        int code;
    } const cases[] = {
        {tok_Pts3d, tok_PointStyle, "Star", "illegal value [attribute 'PointStyle']\n", 3},
        {tok_Pts3d, tok_PointSize, "0", "illegal value [attribute 'PointSize']\n", 3},
        {tok_Pts3d, tok_PointColor, "#ff00", "illegal value string [attribute 'PointColor']\n", 12},
        {tok_Lines3d, tok_Type, "Triangles", "illegal value [attribute 'Type']\n", 3},
        {tok_Lines3d, tok_LineStyle, "Lines", "illegal value [attribute 'LineStyle']\n", 3},
        {tok_Lines3d, tok_LineWidth, "-1", "illegal value [attribute 'LineWidth']\n", 3},
        {tok_Lines3d, tok_LineColorType, "Squares", "illegal value [attribute 'LineColorType']\n", 3},
        {tok_Lines3d, tok_PointSize, "nan", "illegal value [attribute 'PointSize']\n", 3},
        {tok_Lines3d, tok_Type, "", "illegal value string [attribute 'Type']\n", 12},
        {tok_Field3d, tok_ZMesh, "0", "illegal value [attribute 'ZMesh']\n", 3},
        {tok_Field3d, tok_XMesh, "-3", "illegal value [attribute 'XMesh']\n", 3},
        {tok_Field3d, tok_PointStyle, "Flat", "illegal value [attribute 'PointStyle']\n", 3},
        {tok_Field3d, tok_LineColorType, "Squares", "illegal value [attribute 'LineColorType']\n", 3},
        {tok_Field3d, tok_ArrowLength, "Long", "illegal value [attribute 'ArrowLength']\n", 3},
        {tok_Field3d, tok_LineWidth, "0", "illegal value [attribute 'LineWidth']\n", 3},
        {tok_Field3d, tok_YMesh, "many", "illegal value string [attribute 'YMesh']\n", 12},
        {tok_Field3d, tok_Anchor, "1 2", "illegal value string [attribute 'Anchor']\n", 12},
        {tok_Field3d, tok_TipLength, "1", "unknown property 'TipLength' [node '*']\n", 15},
        {tok_Text3d, tok_HorizontalAlignment, "Top", "illegal value [attribute 'HorizontalAlignment']\n", 3},
        {tok_Text3d, tok_VerticalAlignment, "Baseline", "illegal value [attribute 'VerticalAlignment']\n", 3},
        {tok_Text3d, tok_Billboarding, "yes", "illegal value string [attribute 'Billboarding']\n", 12},
        {tok_Text3d, tok_BaseDir, "1 0", "illegal value string [attribute 'BaseDir']\n", 12},
        {tok_Text3d, tok_TextFont, "'Times' x", "illegal value string [attribute 'TextFont']\n", 12},
        {tok_Text3d, tok_Angle, "1", "unknown property 'Angle' [node '*']\n", 15},
        {tok_Ellipsoid, tok_Shading, "Dashed", "illegal value [attribute 'Shading']\n", 3},
        {tok_Ellipsoid, tok_Center, "1 2", "illegal value string [attribute 'Center']\n", 12},
        {tok_Ellipsoid, tok_SemiAxisY, "a", "illegal value string [attribute 'SemiAxisY']\n", 12},
        {tok_Ellipsoid, tok_Radius, "1", "unknown property 'Radius' [node '*']\n", 15},
        {tok_Sphere, tok_Shading, "Dashed", "illegal value [attribute 'Shading']\n", 3},
        {tok_Sphere, tok_Center, "1 2", "illegal value string [attribute 'Center']\n", 12},
        {tok_Sphere, tok_Radius, "", "illegal value string [attribute 'Radius']\n", 12},
        {tok_Sphere, tok_SemiAxisX, "1", "unknown property 'SemiAxisX' [node '*']\n", 15},
    };
    for (auto const& c : cases) {
        PlotElement* e = primitive(c.tag);
        // The snapshot covers the whole element, so a refused value that changed some other
        // written attribute would show up as well.
        std::string const before = xml(e);
        std::string const where = expectSet(e, c.tag, c.name, c.text, c.code, c.report);
        EXPECT_EQ(xml(e), before) << where;
    }
}

TEST_F(Primitives3d, AcceptedValuesAndMandatoryAttributes)
{
    // Reading a word skips leading blanks and stops at the next one, so " LineLoop Lines" gives
    // LineLoop. Radii and semi-axes below 0 are raised to 0 instead of being refused: -0.5 is
    // written as 0. A nan passes through, because it does not compare as less than 0. Directions
    // are not checked for length, so "0 0 0" stays.
    struct {
        Token tag;
        Token name;
        char const* text;
        char const* written; // the attribute as written back
    } const cases[] = {
        {tok_Lines3d, tok_Type, "Lines", "Type=\"Lines\""},
        {tok_Lines3d, tok_Type, "LineStrip", "Type=\"LineStrip\""},
        {tok_Lines3d, tok_Type, " LineLoop Lines", "Type=\"LineLoop\""},
        {tok_Field3d, tok_XMesh, "1", "XMesh=\"1\""},
        {tok_Field3d, tok_YMesh, "1", "YMesh=\"1\""},
        {tok_Field3d, tok_ZMesh, "1", "ZMesh=\"1\""},
        {tok_Field3d, tok_LineColorDirectionX, "-nan", "LineColorDirectionX=\"-nan\""},
        {tok_Field3d, tok_Delta, "-1 0 0.1", "Delta=\"-1 0 0.1\""},
        {tok_Text3d, tok_FaceDir, "0 0 0", "FaceDir=\"0 0 0\""},
        {tok_Text3d, tok_BaseDir, "0 0 5", "BaseDir=\"0 0 5\""},
        {tok_Text3d, tok_VerticalAlignment, "BaseLine", "VerticalAlignment=\"BaseLine\""},
        {tok_Sphere, tok_Radius, "-0.5", "Radius=\"0\""},
        {tok_Sphere, tok_Radius, "nan", "Radius=\"nan\""},
        {tok_Ellipsoid, tok_SemiAxisY, "-1e300", "SemiAxisY=\"0\""},
        {tok_Ellipsoid, tok_SemiAxisZ, "0.1", "SemiAxisZ=\"0.1\""},
        {tok_Ellipsoid, tok_Shading, "Smooth", "Shading=\"Smooth\""},
    };
    for (auto const& c : cases) {
        PlotElement* e = primitive(c.tag);
        // Reports pile up across rows, so they are cleared for the emptiness check to speak for
        // this row.
        reports().clear();
        EXPECT_EQ(domCode([&] { e->setAttributeString(c.name, c.text); }), 0) << c.name.text() << c.text;
        EXPECT_TRUE(reports().empty()) << reports();
        // The blank in front pins the start of the name; without it, Type="..." would also match
        // the end of LineColorType="...".
        EXPECT_NE(xml(e).find(std::string(" ") + c.written), std::string::npos) << xml(e);
    }
    Sphere* s = primitive<Sphere>(tok_Sphere);
    // The clamp must hold for typed values too, not just for text read through setAttributeString.
    s->setAttribute(tok_Radius, Mut::DoubleVariant(-0.5));
    EXPECT_EQ(valueOf<Mut::DoubleVariant>(s->getAttribute(tok_Radius)), 0.0);
    s->setAttribute(tok_Radius, Mut::DoubleVariant(-0.0));
    // Comparing with == cannot tell -0 from 0, so the sign bit is read directly.
    EXPECT_TRUE(std::signbit(s->radius)); // -0 is not below 0
    // A Center that is not a 3D point variant is refused.
    EXPECT_EQ(domCode([&] { s->setAttribute(tok_Center, P2Variant(P2{1, 2})); }), 3);

    // The mandatory attributes cannot be removed and keep their values.
    struct {
        Token tag;
        Token name;
    } const mandatory[] = {
        {tok_Lines3d, tok_Type},      {tok_Field3d, tok_Anchor},     {tok_Field3d, tok_Delta},
        {tok_Field3d, tok_ZMesh},     {tok_Text3d, tok_Position},    {tok_Text3d, tok_BaseDir},
        {tok_Text3d, tok_FaceDir},    {tok_Ellipsoid, tok_Center},   {tok_Ellipsoid, tok_SemiAxisX},
        {tok_Sphere, tok_Center},     {tok_Sphere, tok_Radius},
    };
    for (auto const& m : mandatory) {
        PlotElement* e = primitive(m.tag);
        std::string const before = xml(e);
        // Removal is refused here because these attributes have no inherited value to fall back
        // on; an optional one, such as PointsVisible in the next test, can be removed and is then
        // resolved again.
        EXPECT_EQ(domCode([&] { e->removeAttribute(m.name); }), 3) << m.tag.text() << " " << m.name.text();
        EXPECT_EQ(xml(e), before);
    }
}

TEST_F(Primitives3d, AttributesComeFromTheObjectUnlessCarried)
{
    // The style and the object's attribute are set before the elements are placed, so the first
    // checks cover values resolved on placement. The second half changes the object afterwards and
    // covers values passed on to elements that already exist.
    style(obj->parentNode(), "Surface", {{tok_Shading, "Smooth"}, {tok_FillColor, "#336699"}});
    obj->setAttributeString(tok_PointsVisible, "1");
    Lines3d* plain = primitive<Lines3d>(tok_Lines3d);
    Lines3d* own = primitive<Lines3d>(tok_Lines3d);
    own->setAttributeString(tok_PointsVisible, "0");
    Field3d* field = primitive<Field3d>(tok_Field3d);
    Sphere* sphere = primitive<Sphere>(tok_Sphere);
    Ellipsoid* ell = primitive<Ellipsoid>(tok_Ellipsoid);
    Text3d* text = primitive<Text3d>(tok_Text3d);
    EXPECT_TRUE(plain->pointsVisible);
    EXPECT_FALSE(own->pointsVisible);
    EXPECT_EQ(sphere->shading, tok_Smooth);
    EXPECT_EQ(ell->fillColor.value, 0xFF336699u);
    // The resolved value sits in the member alone. If it counted as carried, it would be written
    // to the file and would block later changes on the object.
    EXPECT_FALSE(sphere->hasAttribute(tok_Shading));

    // Later changes on the object reach every element that does not carry them.
    obj->setAttributeString(tok_PointsVisible, "0");
    obj->setAttributeString(tok_Billboarding, "0");
    // The object outranks the style: the Surface style still says Smooth, yet the sphere turns
    // Flat.
    obj->setAttributeString(tok_Shading, "Flat");
    EXPECT_FALSE(plain->pointsVisible);
    EXPECT_FALSE(field->pointsVisible);
    EXPECT_FALSE(text->billboarding);
    EXPECT_EQ(sphere->shading, tok_Flat);
    // The object goes back to 1 before the removal. While both said 0, removing the element's own
    // value would change nothing and prove nothing.
    obj->setAttributeString(tok_PointsVisible, "1");
    own->removeAttribute(tok_PointsVisible);
    EXPECT_TRUE(own->pointsVisible);
    EXPECT_TRUE(reports().empty()) << reports();
}

TEST_F(Primitives3d, TextsHoldTextNodesOnly)
{
    Text3d* text = primitive<Text3d>(tok_Text3d);
    // The UTF-8 bytes must come out unchanged, while the angle brackets, the ampersand and the
    // quotes are written as entities.
    text->appendChild(doc->createTextNode("\xc3\x84 <b> & \"q\""));
    EXPECT_EQ(domCode([&] { text->appendChild(make(tok_Sphere)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a text node child [parent 'Text3d']\n");
    reports().clear();
    // The fragment holds a permitted text node in front of a forbidden element. It has to be
    // refused as a whole: the item count stays 1, so the "x" was not moved in before the error.
    Mut::Ref<MDom::Node> frag = doc->createDocumentFragment();
    frag->appendChild(doc->createTextNode("x"));
    frag->appendChild(make(tok_Text3d));
    EXPECT_EQ(domCode([&] { text->appendChild(frag); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a text node child [parent 'Text3d']\n");
    EXPECT_EQ(text->items(), 1u);
    // A second text node is allowed, and the two are written one after the other with nothing
    // between them.
    text->appendChild(doc->createTextNode("!"));
    text->setAttributeString(tok_Billboarding, "0");
    std::string const written = "<Text3d BaseDir=\"1 0 0\" Billboarding=\"0\" FaceDir=\"0 0 1\" Position=\"0 0 0\">"
                                "\xc3\x84 &lt;b&gt; &amp; &quot;q&quot;!</Text3d>";
    EXPECT_EQ(xml(text), written);

    Mut::Ref<MDom::Node> deep = text->cloneNode(true);
    // The shallow copy keeps the attributes, Billboarding included, but not the text, which lives
    // in child nodes.
    Mut::Ref<MDom::Node> shallow = text->cloneNode(false);
    EXPECT_EQ(xml(deep), written);
    EXPECT_EQ(shallow->items(), 0u);
    EXPECT_EQ(xml(shallow), "<Text3d BaseDir=\"1 0 0\" Billboarding=\"0\" FaceDir=\"0 0 1\" Position=\"0 0 0\"></Text3d>");
    text->removeChild(text->firstChild());
    EXPECT_EQ(text->items(), 1u);
    // Other primitives take no children at all.
    EXPECT_EQ(domCode([&] { primitive(tok_Sphere)->appendChild(doc->createTextNode("x")); }), 3);
}

TEST_F(Primitives3d, PointListsKeepNormalsColoursAndUncheckedCounts)
{
    Pts3d* pts = primitive<Pts3d>(tok_Pts3d);
    // The lists run in parallel: entry i of points, normals and both colour lists ends up in the
    // same P3, so they are filled to equal length. The second point tests number output: 0.1 + 0.2
    // needs 17 digits to read back as the same double, and -0 keeps its sign.
    pts->points = {{1, 2, 3}, {0.1 + 0.2, -0.0, 1e-300}};
    pts->normals = {{0, 0, 1}, {1, 0, 0}};
    // In memory alpha is the top byte; in text it comes last and is dropped when it is ff. So
    // 0x80123456 becomes #12345680 and 0xFFFF0000 becomes #ff0000.
    pts->pointColors = {RGBA(0xFFFF0000u), RGBA(0x80123456u)};
    pts->pointColors2 = {RGBA(0xFF0000FFu), RGBA(0x00000000u)};
    pts->setAttributeString(tok_PointSize, "0.25");
    std::string const written = "<Pts3d PointSize=\"0.25\"><P3>1 2 3 0 0 1 #ff0000 #0000ff</P3>"
                                "<P3>0.30000000000000004 -0 1e-300 1 0 0 #12345680 #00000000</P3></Pts3d>";
    EXPECT_EQ(xml(pts), written);

    // A field holds as many vectors as it was given, whatever its grid.
    Field3d* field = primitive<Field3d>(tok_Field3d);
    // Three vectors are too many for a 1x1x1 grid, which has 1 place, and too few for 2x2x2, which
    // has 8. Both must be written in full.
    for (char const* mesh : {"1", "2"}) {
        field->setAttributeString(tok_XMesh, mesh);
        field->setAttributeString(tok_YMesh, mesh);
        field->setAttributeString(tok_ZMesh, mesh);
        field->points = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // Cutting at the first '>' drops the start tag, whose mesh attributes differ between the
        // two rounds.
        EXPECT_EQ(xml(field).substr(xml(field).find('>')), "><P3>1 0 0</P3><P3>0 1 0</P3><P3>0 0 1</P3></Field3d>");
    }
    Lines3d* lines = primitive<Lines3d>(tok_Lines3d);
    lines->points = {{0, 0, 0}, {1, 1, 1}};
    lines->pointColors = {RGBA(0xFF00FF00u), RGBA(0xFFFFFFFFu)};
    EXPECT_EQ(xml(lines), "<Lines3d Type=\"Lines\"><P3>0 0 0 #00ff00</P3><P3>1 1 1 #ffffff</P3></Lines3d>");

    // Clones keep the lists and the own attributes.
    for (PlotElement* e : {static_cast<PlotElement*>(pts), static_cast<PlotElement*>(field),
                           static_cast<PlotElement*>(lines)}) {
        // Even a shallow clone has to bring the points along, because they are member lists and
        // not child nodes.
        Mut::Ref<MDom::Node> c = e->cloneNode(false);
        EXPECT_EQ(xml(c), xml(e));
    }
    // The same rule for all six classes, now with deep clones of freshly placed elements. The node
    // name is compared as well as the XML.
    for (Token tag : {tok_Pts3d, tok_Lines3d, tok_Field3d, tok_Text3d, tok_Ellipsoid, tok_Sphere}) {
        PlotElement* e = primitive(tag);
        Mut::Ref<MDom::Node> c = e->cloneNode(true);
        EXPECT_EQ(c->nodeName(), tag);
        EXPECT_EQ(xml(c), xml(e));
    }
}
