/*
 * Checks the 2D drawing primitives of a plot: their mandatory attributes, value checks, defaults,
 * cloning and written form. An element takes an optional value from itself, else from the object
 * that holds it, else from a style, else from its class, and the tests change one of these sources
 * and read the resolved member. The written XML must show just what the element carries itself, so
 * many cases compare member and XML side by side. Refused values leave a code and a line in the
 * shared report text, which is why tests clear that text or expect it to be empty.
 */
#include "plot_objects.h"

#include "plot/plot_arc2d.h"
#include "plot/plot_arrow2d.h"
#include "plot/plot_colorarray2d.h"
#include "plot/plot_densityarray2d.h"
#include "plot/plot_field2d.h"
#include "plot/plot_line2d.h"
#include "plot/plot_poly2d.h"
#include "plot/plot_text2d.h"
#include "plot/plot_vertical_asymptote.h"

#include <cmath>
#include <cstring>

using namespace PlotTest;

namespace {

class Primitives2d : public ImageFixture<false> {};

// Gives the exact bit pattern of a double, for comparing values to the last place. The copy
// through memcpy is the defined way to do this; reading the double through an integer pointer
// would break the aliasing rules.
uint64_t bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

} // namespace

TEST_F(Primitives2d, FreshElementsWriteOnlyTheirMandatoryAttributes)
{
    // The arrays start with a mesh of 0 by 0, a value the setter itself refuses, as the next test
    // shows. Zero therefore means that no mesh has been set yet.
    struct {
        Token tag;
        char const* xml;
    } const cases[] = {
        {tok_Arc2d, "<Arc2d Center=\"0 0\" SemiAxisX=\"1\" SemiAxisY=\"1\"></Arc2d>"},
        {tok_Line2d, "<Line2d From=\"0 0\" To=\"1 1\"></Line2d>"},
        {tok_Arrow2d, "<Arrow2d From=\"0 0\" To=\"1 1\"></Arrow2d>"},
        {tok_VerticalAsymptote, "<VerticalAsymptote Position=\"0\"></VerticalAsymptote>"},
        {tok_Text2d, "<Text2d Position=\"0 0\"></Text2d>"},
        {tok_Field2d, "<Field2d Anchor=\"0 0\" Delta=\"1 1\" XMesh=\"20\" YMesh=\"20\"></Field2d>"},
        {tok_ColorArray2d, "<ColorArray2d XMesh=\"0\" YMesh=\"0\"></ColorArray2d>"},
        {tok_DensityArray2d, "<DensityArray2d XMesh=\"0\" YMesh=\"0\"></DensityArray2d>"},
    };
    for (auto const& c : cases) {
        Mut::Ref<PlotElement> loose = make(c.tag);
        // Stops the test on a null element, since the following lines would dereference it.
        ASSERT_TRUE(loose) << c.tag.text();
        EXPECT_EQ(xml(loose), c.xml);
        EXPECT_EQ(xml(primitive(c.tag)), c.xml); // placed: resolved, still not carried
        // None of these elements takes a point element as a child, not even the ones that hold
        // point lists, because those lists are plain members.
        Mut::Ref<PlotElement> child = make(tok_Pt2d);
        EXPECT_EQ(domCode([&] { loose->appendChild(child); }), 3) << c.tag.text();
    }
    // The loop does not clear the reports between elements, so the text is searched instead of
    // compared as a whole.
    EXPECT_TRUE(reports().find("not a text node child [parent 'Text2d']") != std::string::npos);
}

TEST_F(Primitives2d, ValueChecksNameTheAttribute)
{
    // Code 15 marks an unknown attribute, 12 unreadable text, and 3 a readable value outside the
    // permitted set; 0 with an empty report means accepted. Limits differ by attribute: LineWidth
    // must be above 0, while TipLength may be 0 but not -0.5 or nan. Mesh counts start at 1.
    // Angles, positions and directions are taken as they come, even "-nan". Values are not checked
    // against each other either, so an XMin of 5 is accepted although XMax is 1.
    struct {
        Token tag, name;
        char const* text;
        char const* report; // after "PlotDom error: "; empty: accepted silently
        int code;
    } const cases[] = {
        {tok_Arc2d, tok_FillPattern, "Dashed", "illegal value [attribute 'FillPattern']\n", 3},
        {tok_Arc2d, tok_LineStyle, "HorizontalLines", "illegal value [attribute 'LineStyle']\n", 3},
        {tok_Arc2d, tok_LineWidth, "nan", "illegal value [attribute 'LineWidth']\n", 3},
        {tok_Arc2d, tok_Center, "1", "illegal value string [attribute 'Center']\n", 12},
        {tok_Arc2d, tok_FillPattern, "CrossedLines", "", 0},
        {tok_Arc2d, tok_SemiAxisY, "nan", "", 0},
        {tok_Text2d, tok_VerticalAlignment, "Baseline", "illegal value [attribute 'VerticalAlignment']\n", 3},
        {tok_Text2d, tok_HorizontalAlignment, "Top", "illegal value [attribute 'HorizontalAlignment']\n", 3},
        {tok_Text2d, tok_TextRotation, "right", "illegal value string [attribute 'TextRotation']\n", 12},
        {tok_Text2d, tok_VerticalAlignment, "BaseLine", "", 0},
        {tok_Field2d, tok_XMesh, "0", "illegal value [attribute 'XMesh']\n", 3},
        {tok_Field2d, tok_YMesh, "-3", "illegal value [attribute 'YMesh']\n", 3},
        {tok_Field2d, tok_ArrowLength, "Open", "illegal value [attribute 'ArrowLength']\n", 3},
        {tok_Field2d, tok_TipStyle, "Fixed", "illegal value [attribute 'TipStyle']\n", 3},
        {tok_Field2d, tok_LineWidth, "0", "illegal value [attribute 'LineWidth']\n", 3},
        {tok_Field2d, tok_TipLength, "-0.5", "illegal value [attribute 'TipLength']\n", 3},
        {tok_Field2d, tok_LineColorType, "Solid", "illegal value [attribute 'LineColorType']\n", 3},
        {tok_Field2d, tok_TipLength, "0", "", 0},
        {tok_Field2d, tok_XMesh, "1", "", 0},
        {tok_Field2d, tok_LineColorDirectionX, "-2", "", 0},
        {tok_Line2d, tok_Extension, "Solid", "illegal value [attribute 'Extension']\n", 3},
        {tok_Line2d, tok_LineStyle, "Finite", "illegal value [attribute 'LineStyle']\n", 3},
        {tok_Line2d, tok_TipAngle, "1", "unknown property 'TipAngle' [node 'Line2d']\n", 15},
        {tok_Line2d, tok_Extension, "SemiInfinite", "", 0},
        {tok_Arrow2d, tok_LineWidth, "0", "illegal value [attribute 'LineWidth']\n", 3},
        {tok_Arrow2d, tok_TipLength, "nan", "illegal value [attribute 'TipLength']\n", 3},
        {tok_Arrow2d, tok_TipStyle, "Closed", "", 0},
        {tok_Arrow2d, tok_TipLength, "0", "", 0},
        {tok_Arrow2d, tok_TipAngle, "-nan", "", 0},
        {tok_VerticalAsymptote, tok_VerticalAsymptotesWidth, "0",
         "illegal value [attribute 'VerticalAsymptotesWidth']\n", 3},
        {tok_VerticalAsymptote, tok_VerticalAsymptotesStyle, "Finite",
         "illegal value [attribute 'VerticalAsymptotesStyle']\n", 3},
        {tok_VerticalAsymptote, tok_Position, "-1e300", "", 0},
        {tok_ColorArray2d, tok_XMesh, "0", "illegal value [attribute 'XMesh']\n", 3},
        {tok_ColorArray2d, tok_LineWidth, "-1", "illegal value [attribute 'LineWidth']\n", 3},
        {tok_ColorArray2d, tok_FillColor, "#ff0000", "unknown property 'FillColor' [node 'ColorArray2d']\n", 15},
        {tok_ColorArray2d, tok_XMin, "5", "", 0}, // above XMax
        {tok_DensityArray2d, tok_FillColorType, "Solid", "illegal value [attribute 'FillColorType']\n", 3},
        {tok_DensityArray2d, tok_YMesh, "-1", "illegal value [attribute 'YMesh']\n", 3},
        {tok_DensityArray2d, tok_XMesh, "x", "illegal value string [attribute 'XMesh']\n", 12},
        {tok_DensityArray2d, tok_FillColorType, "Rainbow", "", 0},
    };
    for (auto const& c : cases) {
        PlotElement* e = primitive(c.tag);
        std::string const before = xml(e);
        std::string const where = expectSet(e, c.tag, c.name, c.text, c.code, c.report);
        if (c.code) {
            EXPECT_EQ(xml(e), before) << where; // the old value stays
        } else {
            // An accepted value counts as carried even when it equals the default: setting
            // VerticalAlignment to BaseLine changes nothing visible, yet the element now holds it
            // itself.
            EXPECT_TRUE(e->hasAttribute(c.name)) << where;
        }
    }
}

TEST_F(Primitives2d, ArcClampsItsSemiAxesAndKeepsItsOwnAngles)
{
    Arc2d* arc = primitive<Arc2d>(tok_Arc2d);
    // Unstyled: the filled, outlined unit circle.
    EXPECT_TRUE(arc->filled);
    EXPECT_EQ(arc->fillColor.value, 0xFFFF0000u);
    EXPECT_EQ(arc->fillPattern, tok_Solid);
    EXPECT_EQ(arc->lineStyle, tok_Solid);
    EXPECT_EQ(arc->lineWidth, 0.5);
    EXPECT_TRUE(arc->linesVisible);
    EXPECT_FALSE(arc->closed);
    EXPECT_EQ(arc->startAngle, 0);
    // The default is this decimal constant and not 2 * M_PI, which has more digits and would fail
    // the exact comparison.
    EXPECT_EQ(arc->endAngle, 6.2831853);

    arc->setAttributeString(tok_SemiAxisX, "-2");
    EXPECT_EQ(arc->semiAxisX, 0);
    // The clamp has to give a plain 0. A -0 would pass the comparison above but would be written
    // as "-0".
    EXPECT_EQ(std::signbit(arc->semiAxisX), false);
    // A start angle above the end angle is kept as given; the two are neither swapped nor wrapped.
    arc->setAttributeString(tok_StartAngle, "3");
    arc->setAttributeString(tok_EndAngle, "1");
    EXPECT_EQ(arc->startAngle, 3);
    EXPECT_EQ(arc->endAngle, 1);
    EXPECT_EQ(xml(arc), "<Arc2d Center=\"0 0\" EndAngle=\"1\" SemiAxisX=\"0\" SemiAxisY=\"1\" StartAngle=\"3\"></Arc2d>");
    // Removing an optional angle restores its default and takes it out of the XML, while
    // StartAngle, still carried, stays in.
    arc->removeAttribute(tok_EndAngle);
    EXPECT_EQ(arc->endAngle, 6.2831853);
    EXPECT_FALSE(arc->hasAttribute(tok_EndAngle));
    EXPECT_EQ(xml(arc), "<Arc2d Center=\"0 0\" SemiAxisX=\"0\" SemiAxisY=\"1\" StartAngle=\"3\"></Arc2d>");
    EXPECT_TRUE(reports().empty()) << reports();
    for (Token t : {tok_Center, tok_SemiAxisX, tok_SemiAxisY})
        EXPECT_EQ(domCode([&] { arc->removeAttribute(t); }), 3) << t.text();

    // Undo brings the semi-axis back; an object's Closed reaches the arc.
    doc->newUndoTask();
    arc->setAttributeString(tok_SemiAxisY, "-1");
    EXPECT_EQ(arc->semiAxisY, 0);
    doc->undo();
    EXPECT_EQ(arc->semiAxisY, 1);
    obj->setAttributeString(tok_Closed, "1");
    EXPECT_TRUE(arc->closed);
    EXPECT_FALSE(arc->hasAttribute(tok_Closed));
}

TEST_F(Primitives2d, TextTakesTextNodesOnlyAndDeepClonesKeepThem)
{
    Text2d* t = primitive<Text2d>(tok_Text2d);
    EXPECT_EQ(t->horizontalAlignment, tok_Left);
    EXPECT_EQ(t->verticalAlignment, tok_BaseLine);
    EXPECT_TRUE(t->textFont == FontStyle::standard());
    // Cleared so that the exact comparison below sees the refusal of the child and nothing older.
    reports().clear();
    Mut::Ref<PlotElement> child = make(tok_Text2d);
    EXPECT_EQ(domCode([&] { t->appendChild(child); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a text node child [parent 'Text2d']\n");
    // The refused child must not be left attached.
    EXPECT_FALSE(t->firstChild());
    text(t, "x < 1 & \xc3\xa4");
    t->setAttributeString(tok_TextRotation, "-1.5708");
    EXPECT_EQ(xml(t), "<Text2d Position=\"0 0\" TextRotation=\"-1.5708\">x &lt; 1 &amp; \xc3\xa4</Text2d>");
    Mut::Ref<MDom::Node> deep = t->cloneNode(true);
    EXPECT_EQ(xml(deep), xml(t));
    Mut::Ref<MDom::Node> shallow = t->cloneNode(false);
    EXPECT_EQ(xml(shallow), "<Text2d Position=\"0 0\" TextRotation=\"-1.5708\"></Text2d>");
    // The rotation is the text's own: removing it gives 0 again.
    t->removeAttribute(tok_TextRotation);
    EXPECT_EQ(t->textRotation, 0);
    // Unlike the rotation, the alignment is looked up on the object, so this change reaches the
    // text although the text does not carry it.
    obj->setAttributeString(tok_VerticalAlignment, "Top");
    EXPECT_EQ(t->verticalAlignment, tok_Top);
}

TEST_F(Primitives2d, FieldKeepsItsVectorsAndResolvesOnAttachment)
{
    // Made loose on purpose. Until it has a parent, the second line colour is still black;
    // attaching it resolves the values, and the colour turns blue.
    Mut::Ref<Field2d> f = make<Field2d>(tok_Field2d);
    EXPECT_EQ(f->lineColor2.value, 0xFF000000u);
    img->appendChild(f);
    // Compared by bits, so not even the last place may differ.
    EXPECT_EQ(bits(f->tipAngle), 0x3FE0C152382D7366u);
    EXPECT_EQ(f->lineColor2.value, 0xFF0000FFu);
    EXPECT_EQ(f->arrowLength, tok_Fixed);
    EXPECT_EQ(f->tipStyle, tok_Filled);
    EXPECT_EQ(f->lineColorType, tok_Flat);
    EXPECT_EQ(f->tipLength, 1.0);
    EXPECT_EQ(f->lineColorDirectionY, 1.0);

    // Fewer and more vectors than the grid holds are kept as they are.
    f->setAttributeString(tok_XMesh, "2");
    f->setAttributeString(tok_YMesh, "1");
    f->points = {{1, 0}};
    EXPECT_EQ(xml(f), "<Field2d Anchor=\"0 0\" Delta=\"1 1\" XMesh=\"2\" YMesh=\"1\"><P2>1 0</P2></Field2d>");
    f->points = {{1, 0}, {0, 1}, {-1, 0.5}};
    // One colour per vector, in the same order. The third has alpha 80, so it is written with
    // eight digits, while the opaque two get six.
    f->pointColors = {RGBA(0xFFFF0000u), RGBA(0xFF00FF00u), RGBA(0x800000FFu)};
    std::string const full = "<Field2d Anchor=\"0 0\" Delta=\"1 1\" XMesh=\"2\" YMesh=\"1\"><P2>1 0 #ff0000</P2>"
                             "<P2>0 1 #00ff00</P2><P2>-1 0.5 #0000ff80</P2></Field2d>";
    EXPECT_EQ(xml(f), full);
    // The vectors and colours are members, so a shallow clone has them too.
    Mut::Ref<MDom::Node> c = f->cloneNode(false);
    EXPECT_EQ(xml(c), full);

    // The object's value changes the field's member, but the XML must stay as it was because the
    // field still does not carry the attribute.
    obj->setAttributeString(tok_LineColorType, "Rainbow");
    EXPECT_EQ(f->lineColorType, tok_Rainbow);
    EXPECT_EQ(xml(f), full);
    EXPECT_TRUE(reports().empty()) << reports();
}

TEST_F(Primitives2d, ArrowsAndLinesTakeTheirOwnDefaultsNotTheObjects)
{
    Arrow2d* a = primitive<Arrow2d>(tok_Arrow2d);
    // The arrow's default tip angle is about 30 degrees, while the object's own default is 10. An
    // object's default must not be handed down as if it had been set; only a value really set
    // there counts, as TipStyle shows below.
    EXPECT_EQ(a->tipAngle, 0.5235987755982989);
    EXPECT_EQ(obj->getTipAngle(), M_PI / 18);
    EXPECT_EQ(a->tipLength, 4.0);
    EXPECT_EQ(a->tipStyle, tok_Filled);
    EXPECT_EQ(a->lineStyle, tok_Solid);
    obj->setAttributeString(tok_TipStyle, "Open");
    EXPECT_EQ(a->tipStyle, tok_Open);
    EXPECT_EQ(xml(a), "<Arrow2d From=\"0 0\" To=\"1 1\"></Arrow2d>");
    // A class default ranks below the styles: once the Default style names a TipAngle, the arrow
    // uses 0.25.
    style(obj->parentNode(), "Default")->setAttributeString(tok_TipAngle, "0.25");
    EXPECT_EQ(a->tipAngle, 0.25);

    Line2d* l = primitive<Line2d>(tok_Line2d);
    EXPECT_EQ(l->extension, tok_Finite);
    EXPECT_EQ(l->lineColor.value, 0xFF000000u);
    l->setAttributeString(tok_To, "2 -3");
    EXPECT_EQ(l->to.y, -3);
    EXPECT_EQ(domCode([&] { l->removeAttribute(tok_From); }), 3);
}

TEST_F(Primitives2d, AsymptotesAreVisibleUnlessAStyleSaysOtherwise)
{
    VerticalAsymptote* plain = primitive<VerticalAsymptote>(tok_VerticalAsymptote);
    EXPECT_TRUE(plain->visible);
    EXPECT_EQ(plain->style, tok_Dashed);
    EXPECT_EQ(plain->width, 0.5);
    EXPECT_EQ(plain->color.value, 0xFF000000u);
    VerticalAsymptote* own = primitive<VerticalAsymptote>(tok_VerticalAsymptote);
    // The own value equals the default, so it looks redundant. It matters once the style below
    // hides the asymptotes: the plain one disappears and this one stays visible.
    own->setAttributeString(tok_VerticalAsymptotesVisible, "1");
    // The style is changed after both elements were placed, so the checks also prove that resolved
    // values follow later style changes.
    ObjStyle* s = style(obj->parentNode(), "Curve2d");
    s->setAttributeString(tok_VerticalAsymptotesVisible, "0");
    s->setAttributeString(tok_VerticalAsymptotesWidth, "1");
    EXPECT_FALSE(plain->visible);
    EXPECT_EQ(plain->width, 1);
    EXPECT_TRUE(own->visible);
    EXPECT_EQ(xml(plain), "<VerticalAsymptote Position=\"0\"></VerticalAsymptote>");
}

TEST_F(Primitives2d, ArraysWriteEveryEntryFollowedByABlank)
{
    ColorArray2d* c = primitive<ColorArray2d>(tok_ColorArray2d);
    EXPECT_FALSE(c->linesVisible);
    EXPECT_EQ(c->xMax, 1);
    // The mesh is 2 by 1 and gets two colours, so here count and grid agree; the density array
    // below shows that they need not.
    c->setAttributeString(tok_XMesh, "2");
    c->setAttributeString(tok_YMesh, "1");
    c->colors = {RGBA(0xFF00FF00u), RGBA(0x80FF0000u)};
    // The blank after the last entry belongs to the format, and dropping it would change the
    // written files.
    EXPECT_EQ(xml(c), "<ColorArray2d XMesh=\"2\" YMesh=\"1\">#00ff00 #ff000080 </ColorArray2d>");
    Mut::Ref<MDom::Node> copy = c->cloneNode(false);
    EXPECT_EQ(xml(copy), xml(c));

    DensityArray2d* d = primitive<DensityArray2d>(tok_DensityArray2d);
    EXPECT_EQ(d->fillColor.value, 0xFFFFFFFFu);
    EXPECT_EQ(d->fillColor2.value, 0xFF000000u);
    EXPECT_EQ(d->fillColorType, tok_Flat);
    EXPECT_EQ(d->lineWidth, 0.5);
    EXPECT_EQ(d->yMin, 0);
    // Seven values go into an array whose mesh is still 0 by 0, and all are written. 1234567 must
    // appear in full: the default stream precision of six digits would turn it into 1.23457e+06.
    d->values = {0.5, 1, 1234.5, 1e-05, 1234567, 0.1 + 0.2, -0.0};
    EXPECT_EQ(xml(d), "<DensityArray2d XMesh=\"0\" YMesh=\"0\">0.5 1 1234.5 1e-05 1234567 0.30000000000000004 -0 "
                      "</DensityArray2d>");
    // The object's FillColor replaces the white first colour of the array.
    obj->setAttributeString(tok_FillColor, "#102030");
    EXPECT_EQ(d->fillColor.value, 0xFF102030u);
}

// An open polygon shows the fill it asks for itself, never the one the
// standard style gives every object; a closed one shows either.
TEST_F(Primitives2d, AnOpenPolygonIsFilledOnlyWhenItAsks)
{
    // Each row sets Filled and Closed at up to three levels: the Default style, the object and the
    // polygon. In row 1 the style fills but the object opens the shape, so nothing is filled. Row
    // 3 is open as well, but the object asks for the fill itself and gets it. Row 6 is closed and
    // filled but has just 2 points, which enclose no area.
    struct Case {
        char const* style;  // attributes of the Default style
        char const* object;
        char const* poly;
        int points;
        bool fill;
    } const cases[] = {
        {"Filled=\"1\" Closed=\"1\"", "Closed=\"0\"", "", 3, false},
        {"Filled=\"1\" Closed=\"1\"", "", "", 3, true},
        {"Filled=\"1\"", "Closed=\"0\" Filled=\"1\"", "", 3, true},
        {"", "", "Filled=\"1\"", 3, true},
        {"Filled=\"1\"", "", "Closed=\"0\"", 4, false},
        {"Filled=\"1\" Closed=\"1\"", "", "", 2, false},
        {"Closed=\"1\"", "Filled=\"0\"", "", 3, false},
    };
    for (Case const& c : cases) {
        std::string pts;
        // Gives (0,0), (1,1), (2,1), (3,0). Three or more of these do not lie on one line, and the
        // last never repeats the first, so the shape is not closed by its own points.
        for (int i = 0; i < c.points; ++i)
            pts += "<P2>" + std::to_string(i) + " " + std::to_string(i * i % 3) + "</P2>";
        // The attribute strings are pasted straight into the start tags, so they must be written
        // as XML attributes; an empty one leaves the level unset.
        std::string const text = std::string("<Canvas><ObjStyle Type=\"Default\" ") + c.style +
                                 "/><Scene2d><CoordinateSystem2d><Obj2d Type=\"Polygon2d\" " + c.object +
                                 "><Img2d><Poly2d " + c.poly + ">" + pts +
                                 "</Poly2d></Img2d></Obj2d></CoordinateSystem2d></Scene2d></Canvas>";
        // The Ref has to stay in scope while p is used, since p is a plain pointer into the
        // document's tree.
        Mut::Ref<PlotDocument> d = loadXpd(text);
        auto* p = descendant<Poly2d>(d->documentElement(), tok_Poly2d);
        ASSERT_NE(p, nullptr) << text;
        EXPECT_EQ(p->showsFill(), c.fill) << text;
    }
}
