/*
 * Checks how a plot object finds the value of an attribute and what it accepts, writes and copies.
 * A value comes from the object itself, else from styles of its Type up the tree, else from
 * Default styles, else from a class default, and an inherited value is also pushed down into the
 * primitives below the object. The tests build small trees with the fixture's helpers and compare
 * getters, XML or command text. Refused calls are read through domCode(), and messages gather in
 * reports(), which has to be cleared before a later message can be compared alone.
 */
#include "plot_objects.h"

#include <cmath>

using namespace PlotTest;

namespace {

class Objects : public ObjectFixture {};

// A Transform2d until the class exists: holds objects and styles.
class StandInTransform : public ContentPlotElement {
public:
    using ContentPlotElement::ContentPlotElement;
    // Gives back an empty element whatever the flag says, so held objects and styles are not
    // copied.
    MDom::Node* cloneNode(bool) override { return new StandInTransform(ownerDocument()); }
    // The search meets this element under the Transform2d tag, which is what makes it a level to
    // be passed over.
    Token tagName() const override { return tok_Transform2d; }
    bool allowedContentChild(Token tag) const override { return tag == tok_Obj2d || tag == tok_ObjStyle; }
};

} // namespace

// With no style in the tree the getters must end at class defaults, without a report. The defaults
// may differ by dimension: LineColorDirectionY is 1.0 for the Obj2d but 0.0 for the Obj3d.
TEST_F(Objects, UnstyledObjectsAnswerTheirClassDefaults)
{
    PlotElement* cs2 = system();
    ObjectBase* o2 = object(cs2, "Curve2d");
    ObjectBase* o3 = object(system(tok_CoordinateSystem3d), "Surface", tok_Obj3d);
    EXPECT_EQ(o2->getLineColor().value, 0xFF000000u);
    EXPECT_EQ(o2->getTimeEnd(), 4.0);
    EXPECT_EQ(o2->getXMesh(), 20);
    EXPECT_EQ(o2->getXSubmesh(), 0);
    EXPECT_EQ(o2->getLineColor2().value, 0xFF0000FFu);
    // The angle is kept in radians: pi/18 is 10 degrees.
    EXPECT_EQ(o2->getTipAngle(), M_PI / 18);
    EXPECT_EQ(o2->getVerticalAlignment(), tok_BaseLine);
    EXPECT_EQ(o2->getTitleAlignment(), tok_Center);
    EXPECT_TRUE(o2->getLegendColor().isNull());
    EXPECT_TRUE(o2->getVisible());
    EXPECT_EQ(o2->getLineColorDirectionY(), 1.0);
    EXPECT_EQ(o3->getLineColorDirectionY(), 0.0);
    EXPECT_EQ(o3->getLightColor().value, 0xFFFFFFFFu);
    EXPECT_TRUE(reports().empty()) << reports();

    // A 2D object has no ZMesh, so the getter throws code 15 and reports the name, rather than
    // returning some default.
    EXPECT_EQ(domCode([&] { o2->getZMesh(); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: unknown property 'ZMesh' [node 'Obj2d']\n");
    // Messages accumulate, so without this the next comparison would also see the ZMesh line.
    reports().clear();
    ObjStyle* s = style(cs2, "Default");
    EXPECT_EQ(domCode([&] { s->getVisible(); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: unknown property 'Visible' [node 'ObjStyle']\n");
    // A style answers 2D and 3D attributes; the 2D LineColorDirectionY first.
    EXPECT_EQ(s->getZMesh(), 20);
    EXPECT_EQ(s->getLineColorDirectionY(), 1.0);
}

// Type outranks distance: styles of the object's type are tried at each level upwards before a
// Default is considered, and a style that lacks the attribute does not end the search. The numbers
// differ from style to style, so each result shows which one answered.
TEST_F(Objects, StyleSearchTakesTheNearestStyleOfTheTypeBeforeDefault)
{
    PlotElement* cs = system();
    // Blue sits on the canvas, red in the nearer Default. Neither Function2d style in the system
    // sets LineColor, so f climbs to the canvas and gets blue, while c matches no typed style and
    // gets red.
    style(canvas, "Function2d", {{tok_LineColor, "#0000ff"}, {tok_LineWidth, "0.7"}});
    style(cs, "Default", {{tok_LineColor, "#ff0000"}, {tok_PointSize, "3"}});
    ObjStyle* typedWithout = style(cs, "Function2d", {{tok_XMesh, "7"}});
    style(cs, "Function2d", {{tok_XMesh, "8"}, {tok_PointSize, "4"}});
    ObjectBase* f = object(cs, "Function2d");
    ObjectBase* c = object(cs, "Curve2d");

    EXPECT_EQ(f->getLineColor().value, 0xFF0000FFu);    // far typed style beats near Default
    EXPECT_EQ(f->getXMesh(), 7);                        // the earlier of two siblings
    EXPECT_EQ(f->getPointSize(), 4);                    // typed style without it passed over
    EXPECT_EQ(c->getLineColor().value, 0xFFFF0000u);    // other type: Default only
    EXPECT_EQ(c->getXMesh(), 20);
    // The canvas style was appended after the scene, hence lastChild(). It is the one style here
    // that sets LineWidth, so it is the source named.
    EXPECT_EQ(f->inheritingFrom(tok_LineWidth), canvas->lastChild());

    // The object's own value wins; the chain lists typed styles, then Default.
    f->setAttributeString(tok_LineColor, "#00ff00");
    EXPECT_EQ(f->getLineColor().value, 0xFF00FF00u);
    std::vector<PlotElement*> chain;
    f->getInheritanceChain(chain);
    // The four are the two system styles in sibling order, the canvas style and the system's
    // Default. The object itself is not part of its chain.
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0], typedWithout);
    EXPECT_EQ(chain[2], canvas->lastChild());

    // A transformation is passed over, with the styles it holds.
    StandInTransform* tr = new StandInTransform(doc);
    cs->appendChild(tr);
    style(tr, "Function2d", {{tok_XMesh, "9"}});
    ObjectBase* inner = object(tr, "Function2d");
    // The 9 set inside the transformation is ignored, and the search goes on to the system, where
    // typedWithout gives 7.
    EXPECT_EQ(inner->getXMesh(), 7);

    // Styles inherit from the levels above their holder; Default only from Default.
    EXPECT_EQ(typedWithout->getLineWidth(), 0.7);
    // Neither the sibling's 4 nor the Default's 3 counts, as both lie on the style's own level.
    // The canvas style has no PointSize, so the class default 2.0 remains.
    EXPECT_EQ(typedWithout->getPointSize(), 2.0);
    // The Default was the first child put into the system, so this cast relies on the order of the
    // style() calls above.
    ObjStyle* def = dynamic_cast<ObjStyle*>(cs->firstChild());
    // The canvas has 0.7, but in a Function2d style, which a Default does not consult.
    EXPECT_EQ(def->getLineWidth(), 0.5);
    EXPECT_TRUE(reports().empty()) << reports();
}

// One object takes the whole table in order, so accepted values stay for the checks after the
// loop. Code 3 marks a readable value that is out of range or not allowed, 12 a text that cannot
// be read as the attribute's kind, and 15 an attribute the object does not have.
TEST_F(Objects, ValueChecks)
{
    ObjectBase* o = object(system(), "Curve2d");
    struct {
        Token name;
        char const* text;
        // Expected exception code; 0 means the text is accepted.
        int code;
    } const cases[] = {
        {tok_XMesh, "0", 3},           {tok_XMesh, "1", 0},
        {tok_XSubmesh, "-1", 3},       {tok_XSubmesh, "0", 0},
        {tok_Frames, "-1", 3},         {tok_Frames, "0", 0},
        {tok_AdaptiveMesh, "-1", 3},   {tok_LineWidth, "0", 3},
        {tok_LineWidth, "nan", 3},     {tok_TipLength, "0", 0},
        {tok_TipLength, "-0.1", 3},    {tok_PointStyle, "Stars", 0},
        {tok_PointStyle, "Star", 3},   {tok_FillPattern, "Solid", 0},
        {tok_FillStyle, "Solid", 3},   {tok_Shading, "Smooth", 15},
        {tok_Extension, "SemiInfinite", 0}, {tok_ArrowLength, "Open", 3},
        {tok_Type, "f(),x", 3},        {tok_Type, "_x", 3},
        {tok_Type, "9a", 3},           {tok_Type, "a_9 b", 0},
        {tok_Type, "Curve2d", 0},      {tok_XMesh, "many", 12},
        {tok_Filled, "yes", 12},       {tok_Visible, " true ", 0},
        {tok_LegendColor, "Anything", 0},
    };
    // The reports are cleared for each row, so a message is compared without those of earlier
    // rows. The text for code 15 is not compared here.
    for (auto const& c : cases) {
        reports().clear();
        EXPECT_EQ(domCode([&] { o->setAttributeString(c.name, c.text); }), c.code) << c.name.text() << " " << c.text;
        std::string const name = c.name.text();
        if (c.code == 3) {
            EXPECT_EQ(reports(), "PlotDom error: illegal value [attribute '" + name + "']\n");
        } else if (c.code == 12) {
            EXPECT_EQ(reports(), "PlotDom error: illegal value string [attribute '" + name + "']\n");
        }
    }
    EXPECT_EQ(o->getType(), tok_Curve2d);
    // "0" was refused, "1" stored, and the later "many" refused again, so 1 shows that a failed
    // set leaves the old value.
    EXPECT_EQ(o->getXMesh(), 1);
    // Type may be changed but not taken away, since styles and class defaults are chosen by it.
    EXPECT_EQ(domCode([&] { o->removeAttribute(tok_Type); }), 3);
}

// LegendColor holds the name of another attribute and is resolved when asked for. The setter takes
// any of these names; the bool result tells whether the name leads to a colour.
TEST_F(Objects, LegendColorNamesAColourAttribute)
{
    PlotElement* cs = system();
    style(cs, "Default", {{tok_FillColor, "#336699"}});
    ObjectBase* o = object(cs, "Curve2d");
    RGBA c;
    EXPECT_FALSE(o->getLegendColor(c));
    o->setAttributeString(tok_LegendColor, "FillColor");
    ASSERT_TRUE(o->getLegendColor(c));
    // The object has no FillColor of its own, so the named attribute is itself looked up through
    // the styles: #336699 from Default, with full alpha in the top byte.
    EXPECT_EQ(c.value, 0xFF336699u);
    // Filled is a real attribute but not a colour, so it fails just as an unknown name does.
    o->setAttributeString(tok_LegendColor, "Filled");
    EXPECT_FALSE(o->getLegendColor(c));
    o->setAttributeString(tok_LegendColor, "Nonsense");
    EXPECT_FALSE(o->getLegendColor(c));
}

TEST_F(Objects, ObjectsWithoutTypeCannotResolve)
{
    PlotElement* cs = system();
    // Made directly, because the object() helper takes a type and this test needs an object
    // without one.
    ObjectBase* o = make<ObjectBase>(tok_Obj2d);
    cs->appendChild(o);
    EXPECT_EQ(domCode([&] { o->getLineColor(); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: mandatory property 'Type' missing [node 'Obj2d']\n");
}

// An object is written as a call named after its Type, a typed style as options prefixed with that
// type, and a Default style as bare options. LegendColor and Consistent are left out of the
// command.
TEST_F(Objects, CommandForms)
{
    PlotElement* cs = system();
    ObjStyle* def = style(cs, "Default", {{tok_LineWidth, "1"}, {tok_LegendColor, "LineColor"}});
    EXPECT_EQ(cmd(def), "  LineWidth=1");
    // Lengths are held in millimetres and converted for output: 1 / 25.4 = 0.0393701 inches.
    EXPECT_EQ(cmd(def, tok_In), "  LineWidth=0.0393701");
    ObjStyle* typed = style(cs, "Curve2d", {{tok_LineWidth, "1"}, {tok_PointsVisible, "0"}});
    EXPECT_EQ(cmd(typed), "  plot::Curve2d::LineWidth=1,\n  plot::Curve2d::PointsVisible=FALSE");

    ObjectBase* o = object(cs, "Curve2d");
    o->setAttributeString(tok_Consistent, "1");
    o->setAttributeString(tok_LegendColor, "FillColor");
    // The quote inside the id shows that strings are escaped in the command.
    o->setAttributeString(tok_id, "a\"b");
    o->setAttributeString(tok_Name, "n");
    o->setAttributeString(tok_XMesh, "5");
    PlotElement* name = make(tok_ParameterName);
    text(name, "a");
    o->appendChild(name);
    // The attributes come out in a fixed order, not the order in which they were set, and child
    // elements follow them. Commas stand between entries, with none after the last.
    EXPECT_EQ(cmd(o), "  plot::Curve2d(\n"
                      "    Name=\"n\",\n"
                      "    XMesh=5,\n"
                      "    id=\"a\\\"b\",\n"
                      "    ParameterName=(a))");
    // XML writes Type and Consistent, never id.
    EXPECT_EQ(xml(o), "<Obj2d Consistent=\"1\" LegendColor=\"FillColor\" Name=\"n\" Type=\"Curve2d\" XMesh=\"5\">"
                      "<ParameterName>a</ParameterName></Obj2d>");
}

// Which children are allowed depends on the dimension and on what is already there. The refused
// calls run inside domCode(); the plain appendChild() calls must succeed, as an exception there
// fails the test.
TEST_F(Objects, ChildrenAndClones)
{
    PlotElement* cs = system();
    ObjectBase* o = object(cs, "Curve2d");
    o->setAttributeString(tok_LineWidth, "0.25");
    bound(o, tok_ParameterBegin, 0);
    image(o, 0.5);
    EXPECT_EQ(domCode([&] { o->appendChild(make(tok_Img3d)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a valid content child 'Img3d' [parent 'Obj2d']\n");
    EXPECT_EQ(domCode([&] { o->appendChild(make(tok_TitlePositionZ)); }), 3);
    // A ParameterBegin is valid in an Obj2d, but bound() has already added one and a second is
    // refused.
    EXPECT_EQ(domCode([&] { o->appendChild(make(tok_ParameterBegin)); }), 3);
    EXPECT_EQ(domCode([&] { o->appendChild(make(tok_Header)); }), 3);
    ObjectBase* o3 = object(system(tok_CoordinateSystem3d), "Curve3d", tok_Obj3d);
    // The same two tags that the Obj2d refused are accepted by an Obj3d.
    o3->appendChild(make(tok_TitlePositionZ));
    o3->appendChild(make(tok_Img3d));

    // Clones have no parent, so a Ref has to hold them while they are compared.
    Mut::Ref<MDom::Node> deep = o->cloneNode(true);
    EXPECT_EQ(xml(deep), xml(o));
    Mut::Ref<MDom::Node> shallow = o->cloneNode(false);
    // A shallow clone keeps the attributes, Type included, and drops the bound and the image.
    EXPECT_EQ(xml(shallow), "<Obj2d LineWidth=\"0.25\" Type=\"Curve2d\"></Obj2d>");
    ObjStyle* s = style(cs, "Default", {{tok_PointSize, "3"}});
    EXPECT_EQ(domCode([&] { s->appendChild(make(tok_Header)); }), 3);
    Mut::Ref<MDom::Node> sc = s->cloneNode(true);
    EXPECT_EQ(xml(sc), "<ObjStyle PointSize=\"3\" Type=\"Default\"></ObjStyle>");
}

// Primitives keep resolved values in plain fields such as pointColor, so a change in a style or
// object must be passed down to them. Reading the field directly, not through a getter, is what
// proves that this happened.
TEST_F(Objects, StyleChangesReachTheObjectsThatInheritThem)
{
    PlotElement* cs = system();
    ObjStyle* s = style(cs, "Default");
    ObjectBase* o = object(cs, "Curve2d");
    ImgBase* img = image(o, NaN());
    Pts2d* pts = make<Pts2d>(tok_Pts2d);
    img->appendChild(pts);
    EXPECT_EQ(pts->pointColor.value, 0xFFFF0000u);
    s->setAttributeString(tok_PointColor, "#0000ff");
    EXPECT_EQ(pts->pointColor.value, 0xFF0000FFu);
    o->setAttributeString(tok_PointColor, "#00ff00");
    EXPECT_EQ(pts->pointColor.value, 0xFF00FF00u);
    o->removeAttribute(tok_PointColor);
    // Removing the object's own green returns to the style's blue, not to the class default red.
    EXPECT_EQ(pts->pointColor.value, 0xFF0000FFu);
    // setProperty with the inherited value keeps no own copy.
    o->setProperty(tok_PointColor, RGBAVariant(RGBA(0xFF0000FFu)));
    EXPECT_FALSE(o->hasAttribute(tok_PointColor));

    // A style two levels up, and the undo of its change.
    ObjStyle* far = style(canvas, "Curve2d");
    // The style is added before this task begins, so the undo takes back the PointSize change and
    // leaves the style in the tree.
    doc->newUndoTask();
    far->setAttributeString(tok_PointSize, "0.75");
    EXPECT_EQ(pts->pointSize, 0.75);
    // With a fresh, still empty task open, a single undo() must reach back to the change itself.
    doc->newUndoTask();
    doc->undo();
    EXPECT_EQ(pts->pointSize, 2.0);
    EXPECT_TRUE(reports().empty()) << reports();
}

TEST_F(Objects, ManySiblingsResolveTheirStylesInLinearTime)
{
    // A hundred thousand siblings each looking up its styles took minutes
    // while every look-up scanned all its siblings.
    PlotElement* cs = system();
    style(cs, "Default", {{tok_LineWidth, "3"}});
    style(cs, "Curve2d", {{tok_XMesh, "7"}});
    std::vector<ObjectBase*> objects;
    // Even k gives Function2d and odd k Curve2d, so exactly half of the objects, 50000, can find
    // XMesh 7 in the Curve2d style, while LineWidth 3 from Default reaches both types.
    for (int k = 0; k < 100000; ++k)
        objects.push_back(object(cs, k % 2 ? "Curve2d" : "Function2d"));
    size_t wide = 0, meshed = 0;
    for (ObjectBase* o : objects) {
        wide += o->getLineWidth() == 3.0;
        meshed += o->getXMesh() == 7;
    }
    EXPECT_EQ(wide, objects.size());
    EXPECT_EQ(meshed, objects.size() / 2);

    // Styles added or removed later are seen at once, nearest first.
    ObjStyle* later = style(cs, "Function2d", {{tok_XMesh, "9"}});
    EXPECT_EQ(objects[0]->getXMesh(), 9);
    EXPECT_EQ(objects[1]->getXMesh(), 7);
    std::vector<PlotElement*> chain;
    objects[0]->getInheritanceChain(chain);
    // Only the new style and Default apply; the Curve2d style is not in a Function2d object's
    // chain.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], later);
    cs->removeChild(later);
    // Default sets no XMesh, so once the style is gone the class default 20 returns.
    EXPECT_EQ(objects[0]->getXMesh(), 20);
    EXPECT_TRUE(reports().empty()) << reports();
}

TEST_F(Objects, ManySiblingStylesAnswerFromTheirIndexAndFollowItsChanges)
{
    // A hundred thousand sibling styles: each style put in told its
    // siblings of its attributes by scanning them all, and each look-up
    // walked every style of the type; reading such a plot took minutes.
    PlotElement* cs = system();
    // Created before the styles, and its partner after them, so that both are seen to follow later
    // changes.
    ObjectBase* early = object(cs, "Function2d");
    std::vector<ObjStyle*> styles;
    for (int k = 0; k < 100000; ++k)
        styles.push_back(style(cs, k % 2 ? "Curve2d" : "Function2d", {{tok_PointSize, "1.5"}}));
    ObjectBase* late = object(cs, "Function2d");
    ObjectBase* curve = object(cs, "Curve2d");
    EXPECT_EQ(late->getPointSize(), 1.5);
    EXPECT_EQ(late->getXMesh(), 20);

    // The nearest of the type that sets the attribute answers, wherever it
    // was set or removed, and whichever object asks.
    styles[99998]->setAttributeString(tok_XMesh, "9");
    EXPECT_EQ(early->getXMesh(), 9);
    EXPECT_EQ(late->getXMesh(), 9);
    EXPECT_EQ(curve->getXMesh(), 20);
    // Style 4 stands before style 99998, so its 5 hides the 9 until the attribute is removed
    // again.
    styles[4]->setAttributeString(tok_XMesh, "5");
    EXPECT_EQ(late->getXMesh(), 5);
    styles[4]->removeAttribute(tok_XMesh);
    EXPECT_EQ(late->getXMesh(), 9);

    // A style whose type changes serves the other type.
    styles[99998]->setAttributeString(tok_Type, "Curve2d");
    EXPECT_EQ(late->getXMesh(), 20);
    EXPECT_EQ(curve->getXMesh(), 9);

    // A style put in front, then taken out again.
    ObjStyle* front = make<ObjStyle>(tok_ObjStyle);
    // Type and XMesh are set before insertion, so the style brings its attributes along when it
    // enters the tree instead of announcing them one by one.
    front->setAttributeString(tok_Type, "Curve2d");
    front->setAttributeString(tok_XMesh, "3");
    cs->insertBefore(front, styles[0]);
    EXPECT_EQ(curve->getXMesh(), 3);
    cs->removeChild(front);
    EXPECT_EQ(curve->getXMesh(), 9);
    EXPECT_TRUE(reports().empty()) << reports();
}

// What tells objects of one type apart: the function of a graph, the
// coordinate functions of a curve or surface; blanks are no expression.
TEST_F(Objects, DefiningTextIsTheFunctionOrTheCoordinateFunctions)
{
    struct Case {
        char const* type;
        char const* options;
        char const* text;
    } const cases[] = {
        {"Function2d", "<Expr Opt=\"XMin\">0</Expr><Expr Opt=\"Function\"> sin(x)\n</Expr>", "sin(x)"},
        {"Curve2d", "<Expr Opt=\"XFunction\">cos(t)</Expr><Expr Opt=\"YFunction\">sin(t)</Expr>",
         "[cos(t), sin(t)]"},
        {"Surface",
         "<Expr Opt=\"XFunction\">u</Expr><Expr Opt=\"YFunction\">v</Expr><Expr Opt=\"ZFunction\">u*v</Expr>",
         "[u, v, u*v]"},
        {"Curve2d", "<Expr Opt=\"XFunction\">t</Expr>", ""},
        {"Function2d", "<Expr Opt=\"Function\">  </Expr>", ""},
        {"Point2d", "<Expr Opt=\"PositionX\">1</Expr><Expr Opt=\"PositionY\">2</Expr>", ""},
    };
    for (Case const& c : cases) {
        // The object belongs to the loaded document, so this Ref must live as long as o is used.
        Mut::Ref<PlotDocument> d = loadXpd(std::string("<Canvas><Scene2d><CoordinateSystem2d><Obj2d Type=\"") + c.type +
                                           "\">" + c.options + "</Obj2d></CoordinateSystem2d></Scene2d></Canvas>");
        auto* o = descendant<ObjectBase>(d->documentElement(), tok_Obj2d);
        ASSERT_NE(o, nullptr) << c.options;
        EXPECT_EQ(o->definingText(), c.text) << c.options;
    }
}
