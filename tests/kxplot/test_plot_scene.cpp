/*
 * Tests 2D and 3D scenes, their styles and stored views inside a canvas. Values are followed from
 * a scene's own attribute through the matching scene style to the built-in default, and camera
 * settings through the object styles. Other tests cover conversion between millimetres and
 * fractions of the canvas, child rules, clones, undo, change events and the text of the plot
 * command. The scenes share the fixture's canvas and report buffer, so the order in which a test
 * adds styles and clears reports matters.
 */
#include "plot_edit_walk.h"
#include "plot_objects.h"

#include "plot/plot_view2d.h"
#include "plot/plot_view3d.h"

#include <cmath>

using namespace PlotTest;

namespace {

class Scenes : public ObjectFixture {
protected:
    Scene2d* scene2d() { return add<Scene2d>(canvas, tok_Scene2d); }
    // Under the canvas without the one-dimension check.
    Scene3d* scene3d()
    {
        Scene3d* s = make<Scene3d>(tok_Scene3d);
        // The raw call skips the child rules, so a test can hold 2D and 3D scenes in one canvas
        // and compare them.
        canvas->replaceChildrenRaw(nullptr, 0, s);
        return s;
    }
    // Writes the command of the whole document, canvas and styles included, where cmd writes a
    // single element.
    std::string plotCmd()
    {
        std::ostringstream os;
        doc->putCmd(os, false);
        return os.str();
    }
};

} // namespace

TEST_F(Scenes, UnstyledScenesAnswerTheTableDefaults)
{
    // With no style in the canvas and no own attribute, each getter below has to answer from the
    // built-in defaults.
    Scene2d* s = scene2d();
    EXPECT_EQ(s->getWidth(), 100);
    EXPECT_EQ(s->getHeight(), 75);
    for (double m : {s->getTopMargin(), s->getBottomMargin(), s->getLeftMargin(), s->getRightMargin()})
        EXPECT_EQ(m, 0);
    EXPECT_EQ(s->getBackgroundColor().value, 0xFFFFFFFFu);
    EXPECT_EQ(s->getLegendPlacement(), tok_Bottom);
    EXPECT_TRUE(s->getLegendVisible());
    EXPECT_EQ(s->getBottom(), 0);
    EXPECT_EQ(s->getLeft(), 0);
    EXPECT_EQ(s->getBorderColor().value, 0xFF000000u);
    EXPECT_EQ(s->getHeaderAlignment(), tok_Center);
    EXPECT_EQ(s->getYXRatio(), 0);
    // Falling back to a default is not an error and must leave no report.
    EXPECT_TRUE(reports().empty()) << reports();

    // Lighting belongs to 3D scenes. The 2D class shares the getter, but the name is unknown to it
    // and throws 15.
    EXPECT_EQ(domCode([&] { s->getLighting(); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: unknown property 'Lighting' [node 'Scene2d']\n");
    Scene3d* s3 = scene3d();
    EXPECT_EQ(s3->getLighting(), tok_Explicit);
    EXPECT_EQ(s3->getBackgroundStyle(), tok_Flat);
    EXPECT_EQ(s3->getBackgroundColor2().value, 0xFFFFFFFFu);
    EXPECT_EQ(s3->getZXRatio(), 0);
}

TEST_F(Scenes, SceneStylesGiveTheDefaultsOfTheirDimension)
{
    Scene2d* a = scene2d();
    Scene2d* b = scene2d();
    b->setAttributeString(tok_Width, "80");
    Scene3d* s3 = scene3d();
    // The style arrives after the scenes, so the reads below show that inheritance also reaches
    // scenes already in place.
    Scene2dStyle* style = add<Scene2dStyle>(canvas, tok_Scene2dStyle);
    style->setAttributeString(tok_Width, "120");
    EXPECT_EQ(a->getWidth(), 120);
    EXPECT_EQ(b->getWidth(), 80);
    EXPECT_EQ(a->getHeight(), 75); // the style does not set it
    // A Scene2dStyle has no effect on a 3D scene, which keeps the default 100 instead of 120.
    EXPECT_EQ(s3->getWidth(), 100);
    // The source is determined for each attribute: the style for Width, and null for Height, which
    // it does not set. The chain below lists the style whatever it sets.
    EXPECT_EQ(a->inheritingFrom(tok_Width), style);
    EXPECT_EQ(a->inheritingFrom(tok_Height), nullptr);
    std::vector<PlotElement*> chain;
    a->getInheritanceChain(chain);
    EXPECT_EQ(chain, std::vector<PlotElement*>{style});

    // A style of the scene's value makes the scene's own copy go.
    b->setProperty(tok_Width, Mut::DoubleVariant(120));
    EXPECT_FALSE(b->hasAttribute(tok_Width));

    Scene3dStyle* style3 = add<Scene3dStyle>(canvas, tok_Scene3dStyle);
    style3->setAttributeString(tok_Lighting, "None");
    EXPECT_EQ(s3->getLighting(), tok_None);
    EXPECT_EQ(domCode([&] { style->getLighting(); }), 15);
}

TEST_F(Scenes, ValueChecks)
{
    Scene3d* s = scene3d();
    // Code 3 marks a readable value that is refused, 12 an unreadable text, 15 a name Scene3d does
    // not know, and 0 success. Even -1e-9 is refused as a ratio, so there is no tolerance around
    // zero, while Bottom may be negative.
    struct {
        Token name;
        char const* text;
        int code;
    } const cases[] = {
        {tok_Width, "0", 3},           {tok_Width, "-1", 3},         {tok_Height, "nan", 3},
        {tok_TopMargin, "-0.5", 3},    {tok_BorderWidth, "-1", 3},   {tok_YXRatio, "-2", 3},
        {tok_ZXRatio, "-1e-9", 3},     {tok_LegendPlacement, "Left", 3}, {tok_Lighting, "Flat", 3},
        {tok_BackgroundStyle, "None", 3}, {tok_LegendAlignment, "Top", 3}, {tok_Width, "wide", 12},
        {tok_XMesh, "3", 15},          {tok_TopMargin, "0", 0},      {tok_YXRatio, "0", 0},
        {tok_BackgroundStyle, "Pyramid", 0}, {tok_Lighting, "Automatic", 0}, {tok_Bottom, "-3", 0},
    };
    for (auto const& c : cases) {
        reports().clear();
        // The snapshot uses an empty Variant for "not set", because reading an unset attribute
        // could throw.
        Mut::Variant const before = s->hasAttribute(c.name) ? s->getAttribute(c.name) : Mut::Variant();
        int const code = domCode([&] {
            // The unknown name goes through setProperty with a ready value, so the case covers
            // that entry point too and no text is involved.
            if (c.code == 15)
                s->setProperty(c.name, Mut::DoubleVariant(1));
            else
                s->setAttributeString(c.name, c.text);
        });
        EXPECT_EQ(code, c.code) << c.name.text() << "=" << c.text;
        if (c.code == 3) {
            EXPECT_EQ(reports(), "PlotDom error: illegal value [attribute '" + std::string(c.name.text()) + "']\n");
        }
        // A failed assignment must leave the attribute as it was, both its value and whether it is
        // set.
        if (c.code) {
            EXPECT_TRUE((s->hasAttribute(c.name) ? s->getAttribute(c.name) : Mut::Variant()) == before);
        }
    }
}

TEST_F(Scenes, PositionsConvertBetweenMillimetresAndFractions)
{
    Scene2d* s = scene2d();
    s->setAttributeString(tok_Bottom, "30");
    s->setAttributeString(tok_Left, "20");
    // Bottom and height are divided by the canvas height, left and width by its width: 30 / 150 =
    // 0.2 and 20 / 200 = 0.1. Unset sizes take part with their defaults, 75 / 150 and 100 / 200.
    s->setPositionRelative(true, 200, 150);
    EXPECT_DOUBLE_EQ(s->getBottom(), 0.2);
    EXPECT_DOUBLE_EQ(s->getLeft(), 0.1);
    EXPECT_DOUBLE_EQ(s->getHeight(), 0.5);
    EXPECT_DOUBLE_EQ(s->getWidth(), 0.5);
    // The way back multiplies by the same canvas size, so it has to be called with the numbers
    // used before.
    s->setPositionRelative(false, 200, 150);
    EXPECT_DOUBLE_EQ(s->getBottom(), 30);
    EXPECT_DOUBLE_EQ(s->getLeft(), 20);
    EXPECT_DOUBLE_EQ(s->getHeight(), 75);
    EXPECT_DOUBLE_EQ(s->getWidth(), 100);

    std::string const before = xml(s);
    // A canvas side of zero or less gives no usable fraction, so the call changes nothing, not
    // even the values along the valid side.
    s->setPositionRelative(true, 200, 0);
    s->setPositionRelative(true, -1, 150);
    EXPECT_EQ(xml(s), before);

    // A result equal to the scene style's value leaves the style in force.
    add<Scene2dStyle>(canvas, tok_Scene2dStyle)->setAttributeString(tok_Width, "0.5");
    // The width becomes 100 / 200 = 0.5, exactly the style's value, so the scene's own Width goes
    // away.
    s->setPositionRelative(true, 200, 150);
    EXPECT_FALSE(s->hasAttribute(tok_Width));
    EXPECT_EQ(s->getWidth(), 0.5);
}

TEST_F(Scenes, RelativeLayoutConvertsEveryScenesInOneUndoStep)
{
    canvas->setAttributeString(tok_Width, "120");
    canvas->setAttributeString(tok_Height, "80");
    Scene2d* a = scene2d();
    a->setAttributeString(tok_Left, "12");
    a->setAttributeString(tok_Bottom, "8");
    a->setAttributeString(tok_Width, "60");
    a->setAttributeString(tok_Height, "40");
    Scene2d* b = scene2d();
    std::string const before = xml(canvas);
    // The layout switch gets a task of its own, so that one undo must take back the layout and the
    // positions of both scenes together.
    doc->newUndoTask();
    canvas->setLayout(tok_Relative);
    doc->newUndoTask();
    // The canvas is 120 by 80, so 12 / 120 and 8 / 80 are both 0.1, and 60 / 120 and 40 / 80 are
    // both 0.5.
    EXPECT_DOUBLE_EQ(a->getLeft(), 0.1);
    EXPECT_DOUBLE_EQ(a->getBottom(), 0.1);
    EXPECT_DOUBLE_EQ(a->getWidth(), 0.5);
    EXPECT_DOUBLE_EQ(a->getHeight(), 0.5);
    // This scene sets no size, yet its defaults 100 and 75 are converted too. Left as they were,
    // they would be read as fractions.
    EXPECT_DOUBLE_EQ(b->getWidth(), 100.0 / 120);
    EXPECT_DOUBLE_EQ(b->getHeight(), 75.0 / 80);
    doc->undo();
    EXPECT_EQ(canvas->getLayout(), tok_Tabular);
    // Comparing the whole XML also shows that the second scene has lost the sizes the conversion
    // gave it.
    EXPECT_EQ(xml(canvas), before);

    canvas->setLayout(tok_Vertical); // neither side Relative
    // Positions are converted just when the switch enters or leaves Relative; from Tabular to
    // Vertical the 12 stays.
    EXPECT_EQ(a->getLeft(), 12);
    canvas->setLayout(tok_Relative);
    canvas->setLayout(tok_Absolute);
    // From 12 to 0.1 and back to 12: leaving Relative reverses the conversion.
    EXPECT_DOUBLE_EQ(a->getLeft(), 12);
    EXPECT_DOUBLE_EQ(b->getHeight(), 75);
}

TEST_F(Scenes, CameraSettingsComeFromCameraThenDefaultStyles)
{
    Scene3d* s = scene3d();
    EXPECT_FALSE(s->getOrthogonalProjection());
    EXPECT_FALSE(s->getKeepUpVector()); // although the style table says true
    // The type of a style counts before its nearness. This Camera style on the canvas beats the
    // Default style placed closer, in the scene itself.
    style(canvas, "Camera", {{tok_OrthogonalProjection, "1"}});
    style(s, "Default", {{tok_OrthogonalProjection, "0"}, {tok_KeepUpVector, "1"}});
    EXPECT_TRUE(s->getOrthogonalProjection());
    // No Camera style sets KeepUpVector, so the search goes on to the Default style and finds 1.
    EXPECT_TRUE(s->getKeepUpVector());
    // Among Camera styles the nearer one wins, so the scene's 0 now hides the canvas's 1.
    style(s, "Camera", {{tok_OrthogonalProjection, "0"}});
    EXPECT_FALSE(s->getOrthogonalProjection());

    // A style without Type ends the search.
    canvas->replaceChildrenRaw(canvas->firstChild(), 0, make(tok_ObjStyle));
    reports().clear();
    // A new scene has no styles of its own, so its search has to reach the canvas, where the style
    // without Type comes first.
    Scene3d* other = scene3d();
    EXPECT_EQ(domCode([&] { other->getKeepUpVector(); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: mandatory property 'Type' missing [node 'ObjStyle']\n");
}

// Objects in real scenes: the nearest typed style before any Default one,
// and the scene's coordinate-system style before the canvas's.
TEST_F(Scenes, ObjectsAndSystemsInheritThroughTheScene)
{
    Scene2d* s = scene2d();
    PlotElement* cs = add(s, tok_CoordinateSystem2d);
    // The Default style is nearest to the curve and offers 1, but the typed style further out
    // gives 2 and wins.
    style(cs, "Default", {{tok_LineWidth, "1"}});
    style(s, "Curve2d", {{tok_LineWidth, "2"}});
    ObjectBase* o = object(cs, "Curve2d");
    EXPECT_EQ(o->getLineWidth(), 2);

    PlotElement* canvasStyle = add(canvas, tok_CoordinateSystem2dStyle);
    canvasStyle->setAttributeString(tok_XGridVisible, "1");
    PlotElement* sceneStyle = add(s, tok_CoordinateSystem2dStyle);
    // The scene's style says 0 against the canvas's 1 and wins. When its attribute is removed, the
    // style element stays and the search passes on to the canvas.
    sceneStyle->setAttributeString(tok_XGridVisible, "0");
    auto* system = dynamic_cast<CoordinateSystem2d*>(cs);
    // Stops the test here if the cast fails, since the lines below use the pointer.
    ASSERT_TRUE(system);
    EXPECT_FALSE(system->getXGridVisible());
    sceneStyle->removeAttribute(tok_XGridVisible);
    EXPECT_TRUE(system->getXGridVisible());
}

TEST_F(Scenes, ChildRules)
{
    Scene2d* s = scene2d();
    // The second coordinate system, after an ObjStyle, shows that content children may repeat and
    // mix, unlike option children.
    for (Token t : {tok_Header, tok_Footer, tok_View2d, tok_CoordinateSystem2dStyle, tok_CoordinateSystem2d,
                    tok_ObjStyle, tok_CoordinateSystem2d})
        EXPECT_EQ(domCode([&] { add(s, t); }), 0) << t.text();
    // The number is 1 + 2 + 4 + 16, one bit for each of the four option children. The coordinate
    // systems and the ObjStyle are content and add none.
    EXPECT_EQ(s->optionChildren(), 23u);
    // The messages separate three cases: an option child this scene does not allow, an allowed one
    // given twice, and an element that is no valid content here.
    struct {
        Token tag;
        char const* report;
    } const refused[] = {
        {tok_View3d, "PlotDom error: illegal option child [parent 'Scene2d']\n"},
        {tok_CoordinateSystem3d, "PlotDom error: not a valid content child 'CoordinateSystem3d' [parent 'Scene2d']\n"},
        {tok_View2d, "PlotDom error: option child 'View2d' defined twice [parent 'Scene2d']\n"},
        {tok_Obj2d, "PlotDom error: not a valid content child 'Obj2d' [parent 'Scene2d']\n"},
    };
    for (auto const& r : refused) {
        reports().clear();
        EXPECT_EQ(domCode([&] { s->appendChild(make(r.tag)); }), 3) << r.tag.text();
        EXPECT_EQ(reports(), r.report);
    }
    Scene3d* s3 = scene3d();
    for (Token t : {tok_Header, tok_Footer, tok_View3d, tok_CoordinateSystem3dStyle, tok_CoordinateSystem3d})
        EXPECT_EQ(domCode([&] { add(s3, t); }), 0) << t.text();
    // This is 1 + 2 + 8 + 32. Header and Footer share their bits with the 2D scene, while the 3D
    // view and system style have bits of their own.
    EXPECT_EQ(s3->optionChildren(), 43u);
    EXPECT_EQ(domCode([&] { s3->appendChild(make(tok_View2d)); }), 3);
    EXPECT_EQ(domCode([&] { add(canvas, tok_Scene2dStyle)->appendChild(make(tok_Header)); }), 3);
}

TEST_F(Scenes, ClonesCarryAttributesAndChildren)
{
    Scene2d* s = scene2d();
    s->setAttributeString(tok_Bottom, "4");
    // The family name is normalized on input, so "serif" is written back as 'Serif', with colour
    // and alignment filled in.
    s->setAttributeString(tok_LegendFont, "'serif' 9");
    add(s, tok_CoordinateSystem2d);
    Mut::Ref<MDom::Node> deep = s->cloneNode(true);
    EXPECT_EQ(xml(deep), xml(s));
    // The shallow copy keeps the two attributes and drops the coordinate system.
    Mut::Ref<MDom::Node> shallow = s->cloneNode(false);
    EXPECT_EQ(xml(shallow), "<Scene2d Bottom=\"4\" LegendFont=\"'Serif' 9 #000000 Left\"></Scene2d>");
    Scene3dStyle* style = add<Scene3dStyle>(canvas, tok_Scene3dStyle);
    style->setAttributeString(tok_ZXRatio, "0.1");
    Mut::Ref<MDom::Node> c = style->cloneNode(false);
    EXPECT_EQ(xml(c), "<Scene3dStyle ZXRatio=\"0.1\"></Scene3dStyle>");
}

TEST_F(Scenes, CommandForms)
{
    // The canvas's style states what differs from the standard sheet (the
    // kernel writes that itself): BackgroundTransparent 0 is left out.
    Scene2dStyle* style = add<Scene2dStyle>(canvas, tok_Scene2dStyle);
    style->setAttributeString(Mut::Token("BackgroundTransparent", false), "0");
    style->setAttributeString(tok_LegendVisible, "1");
    style->setAttributeString(tok_YXRatio, "2");
    Scene2d* s = scene2d();
    s->setAttributeString(tok_id, "a\"b");
    s->setAttributeString(tok_Consistent, "1");
    s->setAttributeString(tok_Bottom, "25.4");
    // Set as an attribute, not as a property, so the scene keeps its own 2 although the style
    // gives the same, and the command states both.
    s->setAttributeString(tok_YXRatio, "2");
    s->setAttributeString(tok_Width, "50.8");
    // The output unit affects lengths only: 25.4 mm becomes 1 and 50.8 mm becomes 2, while the
    // ratio 2 is written as it is.
    canvas->setAttributeString(tok_OutputUnits, "In");
    EXPECT_EQ(plotCmd(), "plot(\n"
                         "  plot::Canvas(\n"
                         "    OutputUnits=unit::inch,\n"
                         "    plot::Scene2d::LegendVisible=TRUE,\n"
                         "    plot::Scene2d::YXRatio=2,\n"
                         "    plot::Scene2d(\n"
                         "      Bottom=1,\n"
                         "      Width=2,\n"
                         "      YXRatio=2,\n"
                         "      id=\"a\\\"b\"))):");
    // The two forms differ in content. The id shows up in the command but not in the XML,
    // Consistent the other way round, and the XML keeps millimetres.
    EXPECT_EQ(xml(s), "<Scene2d Bottom=\"25.4\" Consistent=\"1\" Width=\"50.8\" YXRatio=\"2\"></Scene2d>");

    // Under Relative layout Bottom is a fraction of the canvas, so the conversion to inches must
    // leave 0.25 alone.
    canvas->setAttributeString(tok_Layout, "Relative");
    s->setAttributeString(tok_Bottom, "0.25");
    EXPECT_NE(cmd(s, tok_In).find("Bottom=0.25,\n"), std::string::npos) << cmd(s, tok_In);
}

// Stored views: members with their set bits, no children, no command form.
TEST_F(Scenes, StoredViews)
{
    View3d* v = make<View3d>(tok_View3d);
    // The Ref owns the view while it has no parent and keeps it alive until the scene takes it at
    // the end of the test.
    Mut::Ref<MDom::Node> keep = v;
    EXPECT_EQ(xml(v), "<View3d></View3d>");
    // The constructor gives these members values without marking them as set, which is why the XML
    // above is empty. NaN stands for a coordinate that has no value.
    EXPECT_EQ(v->upVectorZ, 1);
    EXPECT_TRUE(v->keepUpVector);
    EXPECT_TRUE(std::isnan(v->positionX));
    v->setAttributeString(tok_ViewUpVectorZ, "2");
    v->removeAttribute(tok_ViewUpVectorZ); // the default, not the constructor's 1
    EXPECT_TRUE(std::isnan(v->upVectorZ));
    v->setAttributeString(tok_ViewKeepUpVector, "0");
    v->setAttributeString(tok_ViewOrthogonalProjection, "1");
    v->setAttributeString(tok_ViewDirectional, "1");
    // The word is 0x8000 + 0x800 + 0x80, one bit for each of the three switches. It has no bit for
    // ViewUpVectorZ, which was set and removed again.
    EXPECT_EQ(v->attributeFlags, 0x8880u);
    v->removeAttribute(tok_ViewKeepUpVector);
    v->removeAttribute(tok_ViewOrthogonalProjection);
    v->removeAttribute(tok_ViewDirectional);
    // The stored 0 is replaced by the default true, and the other two switches return to false.
    EXPECT_TRUE(v->keepUpVector);
    EXPECT_FALSE(v->orthogonalProjection);
    EXPECT_FALSE(v->directional);
    EXPECT_EQ(v->attributeFlags, 0u);

    // Infinity and NaN are legal for view numbers and survive writing, unlike a scene's Height,
    // where NaN is refused. Text that is no number still fails with 12.
    v->setAttributeString(tok_ViewViewingAngle, "inf");
    v->setAttributeString(tok_ViewTranslationX, "nan");
    EXPECT_EQ(domCode([&] { v->setAttributeString(tok_ViewPositionX, "far"); }), 12);
    EXPECT_EQ(xml(v), "<View3d ViewTranslationX=\"nan\" ViewViewingAngle=\"inf\"></View3d>");
    // The lookup returns a pointer to the member for a known name and null for a name it does not
    // have.
    EXPECT_EQ(View3d::doubleAttributePtr(tok_ViewViewingAngle), &View3d::viewingAngle);
    EXPECT_EQ(View3d::boolAttributePtr(tok_Width), nullptr);

    View2d* v2 = make<View2d>(tok_View2d);
    Mut::Ref<MDom::Node> keep2 = v2;
    // The minimum 3 lies above the maximum -1. Each value is stored as given, with no check of one
    // against the other.
    v2->setAttributeString(tok_ViewXMin, "3");
    v2->setAttributeString(tok_ViewXMax, "-1");
    EXPECT_EQ(v2->xMin, 3);
    EXPECT_EQ(v2->xMax, -1);
    EXPECT_EQ(xml(v2), "<View2d ViewXMax=\"-1\" ViewXMin=\"3\"></View2d>");
    Mut::Ref<MDom::Node> clone = v2->cloneNode(false);
    EXPECT_EQ(xml(clone), xml(v2));

    for (PlotElement* view : {static_cast<PlotElement*>(v), static_cast<PlotElement*>(v2)})
        for (Token child : {tok_Header, tok_View3d, tok_IExpr})
            EXPECT_EQ(domCode([&] { view->appendChild(make(child)); }), 3) << child.text();

    // A scene's View3d changes nothing in the command form.
    Scene3d* s = scene3d();
    add(s, tok_CoordinateSystem3d);
    // Taken before the view is added, so the two commands can differ only through the view.
    std::string const without = plotCmd();
    s->appendChild(v);
    EXPECT_EQ(plotCmd(), without);
}

// An observer that caches values on AfterPropertyChange stays current through
// random edits of scenes and their style, layout switches, undo and redo.
TEST_F(Scenes, EventsKeepAnObserversValuesCurrent)
{
    canvas->setAttributeString(tok_Width, "160");
    // Toggles between Relative and Absolute, so each call converts the scenes' positions. The
    // returned text names the step.
    auto switchLayout = [this] {
        Token const layout = canvas->getLayout() == tok_Relative ? tok_Absolute : tok_Relative;
        canvas->setLayout(layout);
        return std::string("layout ") + layout.text();
    };
    // The lists run in parallel: each attribute has its own pair of texts, such as 80 and 40 for
    // Width. Braced lists are evaluated from left to right, so the style is in the canvas before
    // the scenes. Both scenes inherit from it, so one edit of the style can change several cached
    // values.
    int const events =
        EditWalk{{add<Scene2dStyle>(canvas, tok_Scene2dStyle), scene2d(), scene2d()},
                 {tok_Width, tok_LegendVisible, tok_BackgroundColor, tok_Height},
                 {{{"80", "40"}}, {{"1", "0"}}, {{"#ff0000", "#00ff00"}}, {{"30", "60"}}},
                 20261216,
                 switchLayout}
            .run(doc.get());
    // The lower bound makes sure the walk caused enough events; with hardly any, the cached values
    // would agree without proving much.
    EXPECT_GT(events, 300);
}

// A canvas with the standard style sheet and nothing changed states no style
// in its command: the kernel knows not every type the sheet names.
TEST_F(Scenes, StandardStyleSheetStaysOutOfTheCommand)
{
    // Fills the canvas with the standard styles, none of which may show up in the command while
    // unchanged.
    canvas->setDefaults();
    std::string const cmd = plotCmd();
    for (char const* word : {"::Implicit2d::", "::Scene3d::", "Lighting", "FillPattern", "Tubular"})
        EXPECT_EQ(cmd.find(word), std::string::npos) << word << "\n" << cmd;
    // The loop keeps the last Scene3dStyle among the canvas's children and stays null if the sheet
    // brought none.
    Scene3dStyle* style = nullptr;
    for (MDom::Node* n = canvas->firstChild(); n; n = n->nextSibling())
        if (auto* s = dynamic_cast<Scene3dStyle*>(n))
            style = s;
    ASSERT_NE(style, nullptr);
    // One changed value is enough to make the style appear. This also shows that the words were
    // absent above because nothing differed, not because styles are never written.
    style->setAttributeString(Mut::Token("Lighting", false), "None");
    EXPECT_NE(plotCmd().find("plot::Scene3d::Lighting=None"), std::string::npos) << plotCmd();
}
