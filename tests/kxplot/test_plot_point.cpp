/*
 * Checks the 2D point primitives: a Pts2d with a list of points and a Pt2d with a single position.
 * Both resolve colour, size, style and visibility from the object above them and its styles, or
 * from their own class defaults, and keep the results in fields. Own attributes override these and
 * are the ones written to XML. The tests therefore compare fields or getProperty() for the
 * effective value, and getAttribute(), hasAttribute() or the XML for what the primitive itself
 * holds.
 */
#include "plot_objects.h"

#include <cmath>

using namespace PlotTest;

namespace {

class PointPrimitives : public ImageFixture<false> {};

} // namespace

// The two classes differ in their default colour: opaque red for a Pts2d, opaque black for a Pt2d.
TEST_F(PointPrimitives, UnstyledPointsTakeTheirClassDefaults)
{
    Pts2d* pts = primitive<Pts2d>(tok_Pts2d);
    Pt2d* pt = primitive<Pt2d>(tok_Pt2d);
    EXPECT_EQ(pts->pointColor.value, 0xFFFF0000u);
    EXPECT_EQ(pts->pointSize, 2.0);
    EXPECT_EQ(pts->pointStyle, tok_Squares);
    EXPECT_TRUE(pts->pointsVisible);
    EXPECT_EQ(pt->pointColor.value, 0xFF000000u);
    EXPECT_EQ(pt->pointStyle, tok_Squares);
    EXPECT_EQ(xml(pts), "<Pts2d></Pts2d>");
    // Resolved defaults are not written, but Position is mandatory and appears as 0 0 even when it
    // was never set.
    EXPECT_EQ(xml(pt), "<Pt2d Position=\"0 0\"></Pt2d>");

    // Outside any object the class defaults too.
    Mut::Ref<Pts2d> loose = make<Pts2d>(tok_Pts2d);
    // No parent is ever set for this element, so the resolving step is called by hand.
    loose->afterParentChanged();
    EXPECT_EQ(loose->pointColor.value, 0xFFFF0000u);
}

TEST_F(PointPrimitives, PointsInheritFromTheObjectAndItsStyles)
{
    // The style goes into the object's parent, where the object's own search finds it; PointSize
    // is set on the object itself, so both sources are covered.
    style(obj->parentNode(), "Default", {{tok_PointStyle, "Stars"}, {tok_PointColor, "#0000ff"}});
    obj->setAttributeString(tok_PointSize, "3");
    Pts2d* pts = primitive<Pts2d>(tok_Pts2d);
    Pt2d* pt = primitive<Pt2d>(tok_Pt2d);
    for (auto* p : {static_cast<PlotElement*>(pts), static_cast<PlotElement*>(pt)}) {
        EXPECT_EQ(valueOf<Mut::TokenVariant>(p->getProperty(tok_PointStyle)), tok_Stars);
        EXPECT_EQ(valueOf<RGBAVariant>(p->getProperty(tok_PointColor)).value, 0xFF0000FFu);
        EXPECT_EQ(valueOf<Mut::DoubleVariant>(p->getProperty(tok_PointSize)), 3);
    }
    // An own value stays when the object changes; a removed one inherits again.
    pts->setAttributeString(tok_PointSize, "0.5");
    obj->setAttributeString(tok_PointSize, "4");
    EXPECT_EQ(pts->pointSize, 0.5);
    EXPECT_EQ(pt->pointSize, 4);
    pts->removeAttribute(tok_PointSize);
    // The primitive returns to the object's present value 4, not to the 3 it had when it was
    // created.
    EXPECT_EQ(pts->pointSize, 4);
    // setProperty of the inherited value keeps no own copy; setAttribute does.
    pt->setProperty(tok_PointSize, Mut::DoubleVariant(4));
    EXPECT_FALSE(pt->hasAttribute(tok_PointSize));
    pt->setAttribute(tok_PointSize, Mut::DoubleVariant(4));
    EXPECT_EQ(xml(pt), "<Pt2d PointSize=\"4\" Position=\"0 0\"></Pt2d>");
    EXPECT_TRUE(reports().empty()) << reports();
}

// Both primitives must treat the shared attributes alike, so one table is run on each through the
// base class. Every row is refused, and the values set beforehand must survive.
TEST_F(PointPrimitives, AttributeTextsAndChecks)
{
    Pts2d* pts = primitive<Pts2d>(tok_Pts2d);
    Pt2d* pt = primitive<Pt2d>(tok_Pt2d);
    struct {
        Token name;
        char const* text;
        int code;
        char const* report;
    } const cases[] = {
        {tok_PointSize, "0", 3, "illegal value [attribute 'PointSize']\n"},
        {tok_PointSize, "-1", 3, "illegal value [attribute 'PointSize']\n"},
        {tok_PointSize, "nan", 3, "illegal value [attribute 'PointSize']\n"},
        {tok_PointsVisible, "yes", 12, "illegal value string [attribute 'PointsVisible']\n"},
        {tok_PointStyle, "Star", 3, "illegal value [attribute 'PointStyle']\n"},
        {tok_PointColor, "#ff00", 12, "illegal value string [attribute 'PointColor']\n"},
        {tok_LineWidth, "1", 15, "unknown property 'LineWidth' [node '*']\n"},
    };
    for (PlotElement* p : {static_cast<PlotElement*>(pts), static_cast<PlotElement*>(pt)}) {
        p->setAttributeString(tok_PointSize, "0.5");
        p->setAttributeString(tok_PointsVisible, "0");
        for (auto const& c : cases) {
            reports().clear();
            EXPECT_EQ(domCode([&] { p->setAttributeString(c.name, c.text); }), c.code) << c.text;
            std::string report = std::string("PlotDom error: ") + c.report;
            // The star in the last row stands for the node name, Pts2d or Pt2d, so that one table
            // serves both.
            std::size_t const star = report.find('*');
            if (star != std::string::npos)
                report.replace(star, 1, p->nodeName().text());
            EXPECT_EQ(reports(), report);
        }
        // Still 0.5 after 0, -1 and nan were refused: a failed set does not clear the old value.
        EXPECT_EQ(valueOf<Mut::DoubleVariant>(p->getAttribute(tok_PointSize)), 0.5);
        EXPECT_FALSE(valueOf<Mut::BoolVariant>(p->getAttribute(tok_PointsVisible)));
        // Blanks around the text are ignored, and digits and words are both understood as truth
        // values.
        p->setAttributeString(tok_PointsVisible, " 1 ");
        EXPECT_TRUE(valueOf<Mut::BoolVariant>(p->getAttribute(tok_PointsVisible)));
        p->setAttributeString(tok_PointsVisible, "false");
        p->setAttributeString(tok_PointsVisible, "true");
        EXPECT_TRUE(valueOf<Mut::BoolVariant>(p->getAttribute(tok_PointsVisible)));
        p->setAttributeString(tok_PointStyle, "Circles Stars");
        // Of several words the first one counts.
        EXPECT_EQ(valueOf<Mut::TokenVariant>(p->getAttribute(tok_PointStyle)), tok_Circles);
        p->setAttributeString(tok_PointColor, "#ff000080");
        // Text puts alpha last and the stored value puts it first: #ff000080 becomes 0x80FF0000.
        EXPECT_EQ(valueOf<RGBAVariant>(p->getAttribute(tok_PointColor)).value, 0x80FF0000u);
    }
    reports().clear();
    EXPECT_EQ(domCode([&] { pt->removeAttribute(tok_Position); }), 3);
    pt->setAttributeString(tok_Position, " 1.5 -2 ");
    EXPECT_EQ(pt->position.x, 1.5);
    // A position needs two numbers. The refused text leaves 1.5 -2 in place, as the XML below
    // shows.
    EXPECT_EQ(domCode([&] { pt->setAttributeString(tok_Position, "1"); }), 12);
    EXPECT_EQ(domCode([&] { pt->appendChild(make(tok_Pt2d)); }), 3);
    EXPECT_EQ(xml(pt), "<Pt2d PointColor=\"#ff000080\" PointSize=\"0.5\" PointStyle=\"Circles\" PointsVisible=\"1\" "
                       "Position=\"1.5 -2\"></Pt2d>");
}

TEST_F(PointPrimitives, PointListsWriteOneP2PerPointAndClonesCopyThem)
{
    Pts2d* pts = primitive<Pts2d>(tok_Pts2d);
    pts->points = {{1, 2}, {3, 4}};
    // Colours run parallel to the points, one for each. Alpha is written only when not full, so
    // the first gives #ff0000 and the second #00ff0080.
    pts->pointColors = {RGBA(0xFFFF0000u), RGBA(0x8000FF00u)};
    EXPECT_EQ(xml(pts), "<Pts2d><P2>1 2 #ff0000</P2><P2>3 4 #00ff0080</P2></Pts2d>");
    pts->pointColors.clear();
    // The sum is not exactly 0.3, so it shows that coordinates are written with enough digits to
    // be read back unchanged.
    pts->points[1].x = 0.1 + 0.2;
    pts->setAttributeString(tok_PointStyle, "Diamonds");
    EXPECT_EQ(xml(pts), "<Pts2d PointStyle=\"Diamonds\"><P2>1 2</P2><P2>0.30000000000000004 4</P2></Pts2d>");
    // The points are data of the element, not child nodes, so even a shallow clone must carry
    // them.
    Mut::Ref<MDom::Node> c = pts->cloneNode(false);
    EXPECT_EQ(xml(c), xml(pts));
    Pt2d* pt = primitive<Pt2d>(tok_Pt2d);
    pt->setAttributeString(tok_Position, "7 8");
    Mut::Ref<MDom::Node> pc = pt->cloneNode(true);
    EXPECT_EQ(xml(pc), "<Pt2d Position=\"7 8\"></Pt2d>");
}
