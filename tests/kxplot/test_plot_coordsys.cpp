/*
 * Follows one property lookup through a small tree: a coordinate system answers with its own
 * attribute, else with the style in its scene, else with the canvas style, else with a built-in
 * default. The tests edit attributes in that tree and then read the getters, the change events,
 * the command text and the XML. A refused edit is checked by the number that domCode returns, 0
 * when nothing failed, and often by the text in reports(). That text piles up over a test, so it
 * has to be cleared before a later exact comparison. The last test leaves the tree to an EditWalk.
 */
#include "plot_edit_walk.h"

#include "plot/plot_coordsys.h"
#include "plot/plot_hints.h"

#include <algorithm>

using namespace PlotTest;

namespace {

// canvas → canvas style; canvas → (raw) scene → scene style, system.
class CoordSys : public RealFixture {
protected:
    // The base set-up comes first because the tree below is hung onto canvas.
    void SetUp() override
    {
        RealFixture::SetUp();
        canvasStyle = add<CoordinateSystem2dStyle>(canvas, tok_CoordinateSystem2dStyle);
        scene = make(tok_Canvas); // any real element can hold the scene's children
        // A canvas inside a canvas goes in by the raw call and not by appendChild, which checks
        // children and refuses wrong ones, as the Errors test shows.
        canvas->replaceChildrenRaw(nullptr, 0, scene);
        sceneStyle = make<CoordinateSystem2dStyle>(tok_CoordinateSystem2dStyle);
        scene->replaceChildrenRaw(nullptr, 0, sceneStyle);
        system = make<CoordinateSystem2d>(tok_CoordinateSystem2d);
        scene->replaceChildrenRaw(nullptr, 0, system);
    }

    // These four nodes belong to the tree, so plain pointers do. Nodes that a test keeps using
    // outside the tree are held in a Mut::Ref instead.
    CoordinateSystem2dStyle* canvasStyle = nullptr;
    PlotElement* scene = nullptr;
    CoordinateSystem2dStyle* sceneStyle = nullptr;
    CoordinateSystem2d* system = nullptr;
};

// An element named PropCat, the one child an ObjType takes.
class TPropCat : public PlotElement {
public:
    using PlotElement::PlotElement;
    // Ignores the deep flag and copies neither attributes nor children. That is enough for the
    // ObjType test, whose PropCat has none.
    MDom::Node* cloneNode(bool) override { return new TPropCat(ownerDocument()); }
    Token tagName() const override { return tok_PropCat; }
};

} // namespace

TEST_F(CoordSys, LoneSystemAnswersDefaults)
{
    // This system has no parent, so the fixture's styles are out of its reach and the getters fall
    // back to the defaults.
    Mut::Ref<CoordinateSystem2d> lone = make<CoordinateSystem2d>(tok_CoordinateSystem2d);
    EXPECT_EQ(lone->getAxes(), tok_Boxed);
    EXPECT_FALSE(lone->getXGridVisible());
    EXPECT_EQ(lone->getTicksLength(), 1.5);
    EXPECT_EQ(lone->getGridLineStyle(), tok_Dotted);
    EXPECT_EQ(lone->getAutoViewingBox(), 31);
    EXPECT_EQ(lone->getGridLineWidth(), 0.2);
    EXPECT_EQ(lone->getCoordinateType(), tok_LinLin);
    EXPECT_EQ(lone->getAxesTitleFont(), FontStyle::standard());
}

TEST_F(CoordSys, ValuesComeFromSceneStyleThenCanvasStyle)
{
    // With 1 on the canvas and 0 in the scene the nearer style wins. Once the scene value is gone
    // the canvas's 1 shows through. The system's own 0 then beats both, even after the scene style
    // is set to 1.
    canvasStyle->setAttributeString(tok_XGridVisible, "1");
    sceneStyle->setAttributeString(tok_XGridVisible, "0");
    EXPECT_FALSE(system->getXGridVisible());
    sceneStyle->removeAttribute(tok_XGridVisible);
    EXPECT_TRUE(system->getXGridVisible());
    system->setAttributeString(tok_XGridVisible, "0");
    EXPECT_FALSE(system->getXGridVisible());
    sceneStyle->setAttributeString(tok_XGridVisible, "1");
    EXPECT_FALSE(system->getXGridVisible());

    // A style that sets one property does not hide the others: the scene style has a colour but no
    // width, so the width is the default 0.2 until the canvas sets 0.7. Styles inherit in the same
    // way. The six digits #ff0000 get ff as their top byte.
    sceneStyle->setAttributeString(tok_GridLineColor, "#ff0000");
    EXPECT_EQ(system->getGridLineWidth(), 0.2);
    canvasStyle->setAttributeString(tok_GridLineWidth, "0.7");
    EXPECT_EQ(system->getGridLineWidth(), 0.7);
    EXPECT_EQ(sceneStyle->getGridLineWidth(), 0.7);
    EXPECT_EQ(system->getGridLineColor().value, 0xFFFF0000u);
}

TEST_F(CoordSys, StyleChangesReachTheSystem)
{
    struct Log : MDom::IDocObserver {
        void unObserve(Token) override {}
        void beforeBatchChanges() override {}
        void afterBatchChanges() override {}
        void onEvent(MDom::DomEvent& e) override { log.push_back(e.target()->nodeName().text()); }
        std::vector<std::string> log;
    } obs;
    doc->addObserver(&obs, tok_AfterPropertyChange);
    sceneStyle->setAttributeString(tok_Axes, "Frame");
    // The order matters: the edited style reports first, then the system that inherits from it.
    EXPECT_EQ(obs.log, (std::vector<std::string>{"CoordinateSystem2dStyle", "CoordinateSystem2d"}));
    EXPECT_EQ(system->getAxes(), tok_Frame);
    // Setting the inherited value removes the own one.
    system->setProperty(tok_Axes, Mut::TokenVariant(tok_Frame));
    EXPECT_FALSE(system->hasAttribute(tok_Axes));
    // The observer is a local variable, so it must leave the document before the function ends, or
    // the document would keep a dangling pointer.
    doc->removeObserver(&obs);
}

// A value that stops being inherited changes as much as a new one: the
// removal of a style's value, and the undo of its setting, reach the
// elements that inherited it.
TEST_F(CoordSys, RemovedStyleValuesReachTheInheritors)
{
    struct Log : MDom::IDocObserver {
        void unObserve(Token) override {}
        void beforeBatchChanges() override {}
        void afterBatchChanges() override {}
        void onEvent(MDom::DomEvent& e) override
        {
            // The cast is unchecked. It relies on this observer being registered for
            // tok_AfterPropertyChange alone, whose events carry an attribute name.
            auto* a = static_cast<MDom::DomAttributeEvent*>(&e);
            log.push_back(std::string(e.target()->nodeName().text()) + " " + a->name().text());
        }
        std::vector<std::string> log;
    } obs;
    std::vector<std::string> const both = {"CoordinateSystem2dStyle GridLineColor",
                                           "CoordinateSystem2d GridLineColor"};
    // Set before the observer is added, so that this change stays out of the log.
    canvasStyle->setAttributeString(tok_GridLineColor, "#ff0000");
    doc->addObserver(&obs, tok_AfterPropertyChange);
    // Starts a new task so that the undo takes back the scene's green but leaves the canvas's red
    // in place.
    doc->newUndoTask();
    sceneStyle->setAttributeString(tok_GridLineColor, "#00ff00");
    EXPECT_EQ(obs.log, both);
    obs.log.clear();
    doc->undo(); // the scene style's value goes again
    // The system never had a colour of its own, yet its effective one went from green to red, so
    // it must be told as well.
    EXPECT_EQ(system->getGridLineColor().value, 0xFFFF0000u);
    EXPECT_EQ(obs.log, both);
    obs.log.clear();
    doc->redo();
    EXPECT_EQ(obs.log, both);
    obs.log.clear();
    sceneStyle->removeAttribute(tok_GridLineColor);
    EXPECT_EQ(obs.log, both);
    obs.log.clear();
    canvasStyle->removeAttribute(tok_GridLineColor);
    EXPECT_EQ(system->getGridLineColor().value, 0xFF000000u);
    // By now the scene style and the system both inherit from the canvas style. The check is
    // therefore looser: a style reports first, and the system hears of it at least once.
    ASSERT_FALSE(obs.log.empty());
    EXPECT_EQ(obs.log.front(), "CoordinateSystem2dStyle GridLineColor");
    EXPECT_GE(std::count(obs.log.begin(), obs.log.end(), "CoordinateSystem2d GridLineColor"), 1);
    obs.log.clear();
    // A system with its own value does not change and hears nothing.
    system->setAttributeString(tok_GridLineWidth, "0.5");
    sceneStyle->setAttributeString(tok_GridLineWidth, "0.7");
    // Drops the events of the two settings, so that what follows is the removal alone.
    obs.log.clear();
    sceneStyle->removeAttribute(tok_GridLineWidth);
    EXPECT_EQ(obs.log, (std::vector<std::string>{"CoordinateSystem2dStyle GridLineWidth"}));
    EXPECT_EQ(std::count(obs.log.begin(), obs.log.end(), "CoordinateSystem2d GridLineWidth"), 0);
    doc->removeObserver(&obs);
}

TEST_F(CoordSys, ConstrainedScaling)
{
    // The Hints child counts only when Scaling is Automatic. Constrained is true without a hint,
    // and Unconstrained stays false beside a hint that says Constrained.
    struct {
        Token scaling;
        bool hints;
        bool expect;
    } const cases[] = {
        {tok_Constrained, false, true},
        {tok_Automatic, false, false},
        {tok_Automatic, true, true},
        {tok_Unconstrained, true, false},
    };
    for (auto const& c : cases) {
        Mut::Ref<CoordinateSystem2d> s = make<CoordinateSystem2d>(tok_CoordinateSystem2d);
        s->setAttribute(tok_Scaling, Mut::TokenVariant(c.scaling));
        if (c.hints) {
            Hints* h = make<Hints>(tok_Hints);
            h->setAttributeString(tok_Scaling, "Constrained");
            s->appendChild(h);
        }
        EXPECT_EQ(s->getConstrainedScaling(), c.expect) << c.scaling.text();
    }
    // A Hints child without a Scaling of its own does not constrain a system that has none either.
    Mut::Ref<CoordinateSystem2d> s = make<CoordinateSystem2d>(tok_CoordinateSystem2d);
    s->appendChild(make(tok_Hints));
    EXPECT_FALSE(s->getConstrainedScaling());
}

TEST_F(CoordSys, Errors)
{
    // The getter compiles for a 2D system too, but the Z axis is no property of its element, so
    // the call fails at run time.
    EXPECT_EQ(domCode([&] { system->getZAxisVisible(); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: unknown property 'ZAxisVisible' [node 'CoordinateSystem2d']\n");
    EXPECT_EQ(domCode([&] { system->setAttributeString(tok_AxesLineWidth, "0"); }), 3);
    EXPECT_EQ(domCode([&] { system->setAttributeString(tok_AxesLineWidth, "-1"); }), 3);
    EXPECT_EQ(domCode([&] { system->setAttributeString(tok_Axes, "Frame"); }), 0);
    EXPECT_EQ(domCode([&] { system->setAttributeString(tok_GridLineStyle, "Solid"); }), 0);
    // The system has AutoViewingBox but its style does not, so the style treats the name as
    // unknown.
    EXPECT_EQ(domCode([&] { sceneStyle->setAttributeString(tok_AutoViewingBox, "1"); }), 15);
    // The failures since the first comparison have added their own lines, which would spoil the
    // next exact match.
    reports().clear();
    EXPECT_EQ(domCode([&] { system->appendChild(make(tok_ZAxisTitle)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: illegal option child [parent 'CoordinateSystem2d']\n");
    reports().clear();
    EXPECT_EQ(domCode([&] { system->appendChild(make(tok_ViewingBoxZMin)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: illegal option child [parent 'CoordinateSystem2d']\n");
    system->appendChild(make(tok_Hints));
    reports().clear();
    EXPECT_EQ(domCode([&] { system->appendChild(make(tok_Hints)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: option child 'Hints' defined twice [parent 'CoordinateSystem2d']\n");
    reports().clear();
    // Three refusals have three texts: an option of the wrong dimension, an option given twice,
    // and, here, an element that is neither an option nor content.
    EXPECT_EQ(domCode([&] { system->appendChild(make(tok_Header)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a valid content child 'Header' [parent 'CoordinateSystem2d']\n");
}

TEST_F(CoordSys, CommandForms)
{
    sceneStyle->setAttributeString(tok_XGridVisible, "1");
    EXPECT_EQ(cmd(sceneStyle), "  plot::CoordinateSystem2d::XGridVisible=TRUE");
    Mut::Ref<CoordinateSystem3d> s3 = make<CoordinateSystem3d>(tok_CoordinateSystem3d);
    for (Token t : {tok_ViewingBoxXMin, tok_ViewingBoxXMax, tok_ViewingBoxYMin, tok_ViewingBoxYMax,
                    tok_ViewingBoxZMin, tok_ViewingBoxZMax}) {
        PlotElement* part = add(s3, t);
        text(part, "1");
    }
    // Six bounds were added, but while AutoViewingBox has its default just ViewingBoxZMax is
    // written. Setting it to 0 below brings out the whole set.
    EXPECT_EQ(cmd(s3), "  plot::CoordinateSystem3d(\n    ViewingBoxZMax=(1))");
    s3->setAttributeString(tok_AutoViewingBox, "0");
    s3->setAttributeString(tok_id, "cs");
    // The two attributes part ways on output: id goes into the command but not into the XML, and
    // Consistent into the XML but not into the command.
    s3->setAttributeString(tok_Consistent, "1");
    EXPECT_EQ(cmd(s3), "  plot::CoordinateSystem3d(\n    id=\"cs\",\n    ViewingBoxXMin=(1),\n    ViewingBoxXMax=(1),\n"
                       "    ViewingBoxYMin=(1),\n    ViewingBoxYMax=(1),\n    ViewingBoxZMin=(1),\n"
                       "    ViewingBoxZMax=(1))");
    std::string const x = xml(s3);
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test. The value x is printed when it fails.
    EXPECT_EQ(x.rfind("<CoordinateSystem3d AutoViewingBox=\"0\" Consistent=\"1\"><ViewingBoxXMin>", 0), 0u) << x;
    EXPECT_EQ(x.find("id="), std::string::npos);
}

TEST_F(CoordSys, HintsAndObjType)
{
    Mut::Ref<Hints> h = make<Hints>(tok_Hints);
    EXPECT_EQ(xml(h), "<Hints></Hints>");
    EXPECT_EQ(h->getScaling(), Token());
    h->setAttributeString(tok_Scaling, "Constrained");
    EXPECT_EQ(xml(h), "<Hints Scaling=\"Constrained\"></Hints>");
    EXPECT_EQ(domCode([&] { h->setAttributeString(tok_Scaling, "Boxed"); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: illegal value [attribute 'Scaling']\n");
    EXPECT_EQ(domCode([&] { h->appendChild(make(tok_IExpr)); }), 3);
    h->removeAttribute(tok_Scaling);
    // Not the same as at the start: before Scaling was ever set the getter gave an empty Token,
    // and after the removal it gives tok_Unconstrained.
    EXPECT_EQ(h->getScaling(), tok_Unconstrained);
    EXPECT_EQ(cmd(h), "");

    Mut::Ref<ObjType> o = make<ObjType>(tok_ObjType);
    EXPECT_EQ(domCode([&] { o->getAttribute(tok_Type); }), 0);
    o->setAttributeString(tok_Type, "Function2d");
    // Reading an unset Type is no error, but once set it cannot be taken away again.
    EXPECT_EQ(domCode([&] { o->removeAttribute(tok_Type); }), 3);
    EXPECT_EQ(domCode([&] { o->appendChild(make(tok_Header)); }), 3);
    o->appendChild(new TPropCat(doc));
    Mut::Ref<MDom::Node> c = o->cloneNode(true);
    EXPECT_EQ(c->items(), 1u);
    EXPECT_EQ(xml(c), xml(o));
    EXPECT_EQ(xml(o), "<ObjType Type=\"Function2d\"><PropCat></PropCat></ObjType>");
}

TEST_F(CoordSys, Clones)
{
    Mut::Ref<CoordinateSystem3d> s3 = make<CoordinateSystem3d>(tok_CoordinateSystem3d);
    s3->setAttributeString(tok_ZGridVisible, "1");
    s3->setAttributeString(tok_TicksLabelFont, "'Mono' 7");
    text(add(s3, tok_ZAxisTitle), "z");
    Mut::Ref<MDom::Node> deep = s3->cloneNode(true);
    EXPECT_EQ(xml(deep), xml(s3));
    sceneStyle->setAttributeString(tok_Axes, "None");
    // The clone carries the style's own attribute and nothing that it would inherit from the
    // canvas.
    Mut::Ref<MDom::Node> style = sceneStyle->cloneNode(true);
    EXPECT_EQ(xml(style), "<CoordinateSystem2dStyle Axes=\"None\"></CoordinateSystem2dStyle>");
}

// Whatever the edits of styles and systems, and their undo and redo, an
// observer that refreshes a value on its AfterPropertyChange event holds
// the value in effect.
TEST_F(CoordSys, EventsKeepAnObserversValuesCurrent)
{
    // A second system below the same styles gives one style edit two inheritors to tell.
    CoordinateSystem2d* second = make<CoordinateSystem2d>(tok_CoordinateSystem2d);
    scene->replaceChildrenRaw(nullptr, 0, second);
    // Names and values line up by position: GridLineColor takes #ff0000 or #00ff00, Axes takes
    // Frame or None, and so on. A property added to one list needs its pair in the other.
    EditWalk{{canvasStyle, sceneStyle, system, second},
             {tok_GridLineColor, tok_Axes, tok_XGridVisible, tok_TicksLength},
             {{{"#ff0000", "#00ff00"}}, {{"Frame", "None"}}, {{"1", "0"}}, {{"2", "3"}}},
             20261215,
             nullptr}
        .run(doc.get());
}
