/*
 * Exercises how plot elements store and check attribute values, inherit them, accept children and
 * write themselves out. Each test builds a small tree under the fixture's canvas, edits it, then
 * reads back members, XML or command text. Refusals are seen twice: domCode gives the number of
 * the thrown DOM error, or 0 when nothing is thrown, and reports() holds the message text. That
 * buffer is shared and keeps growing, so a test has to clear it before comparing the next message
 * exactly.
 */
#include "plot_fixture.h"

using namespace PlotTest;

namespace {

class Properties : public PlotFixture {};

// Logs "AfterPropertyChange <tag> <attribute>".
struct ChangeLog : MDom::IDocObserver {
    // The three empty overrides satisfy the interface; the log needs nothing but single events.
    void unObserve(Token) override {}
    void beforeBatchChanges() override {}
    void afterBatchChanges() override {}
    void onEvent(MDom::DomEvent& e) override
    {
        // The unchecked cast relies on registration for AfterPropertyChange alone, whose events
        // carry an attribute name. Observing another event kind with this log would need a checked
        // cast.
        auto& a = static_cast<MDom::DomAttributeEvent&>(e);
        log.push_back(std::string(e.target()->nodeName().text()) + " " + a.name().text());
    }
    std::vector<std::string> log;
};

} // namespace

TEST_F(Properties, ParsingAttributeTexts)
{
    TObj* o = add<TObj>(canvas, tok_Obj2d);
    TScene* s = add<TScene>(canvas, tok_Scene2d);
    s->setAttributeString(tok_Visible, "true");
    EXPECT_TRUE(valueOf<Mut::BoolVariant>(s->getAttribute(tok_Visible)));
    // Storing 0 first matters: without it the next read could still see the earlier "true" instead
    // of the value parsed from "1 extra". Text after a readable value is ignored.
    s->setAttributeString(tok_Visible, "0");
    s->setAttributeString(tok_Visible, "1 extra");
    EXPECT_TRUE(valueOf<Mut::BoolVariant>(s->getAttribute(tok_Visible)));
    EXPECT_TRUE(reports().empty());

    // Code 12 means the text could not be read as the attribute's type. Code 3, used below, means
    // a value was understood but is not allowed.
    EXPECT_EQ(domCode([&] { s->setAttributeString(tok_Visible, "yes"); }), 12);
    EXPECT_EQ(reports(), "PlotDom error: illegal value string [attribute 'Visible']\n");
    reports().clear();

    EXPECT_EQ(domCode([&] { o->setAttributeString(tok_LineStyle, "Wavy"); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: illegal value [attribute 'LineStyle']\n");
    EXPECT_EQ(o->lineStyle, tok_Solid);
    // Blanks around the word are dropped before it is matched, and the member changes together
    // with the attribute.
    o->setAttributeString(tok_LineStyle, " Dashed ");
    EXPECT_EQ(o->lineStyle, tok_Dashed);
    reports().clear();

    // Numbers are read from the front: "12abc" gives 12, while "abc" has no leading number and
    // fails with 12 as an error code.
    s->setAttributeString(tok_XMesh, "12abc");
    EXPECT_EQ(valueOf<Mut::LongVariant>(s->getAttribute(tok_XMesh)), 12);
    EXPECT_EQ(domCode([&] { s->setAttributeString(tok_CurrentTime, "abc"); }), 12);
    EXPECT_EQ(domCode([&] { s->setAttributeString(tok_OutputUnits, "  "); }), 12);
    reports().clear();
    s->setAttributeString(tok_Name, "");
    s->setAttributeString(tok_id, "");
    EXPECT_TRUE(reports().empty());

    // These texts are valid numbers, so parsing succeeds and the range check answers 3. NaN needs
    // a case of its own because every ordering comparison with it is false, so a plain "less than
    // or equal to zero" test would let it through.
    EXPECT_EQ(domCode([&] { o->setAttributeString(tok_LineWidth, "0"); }), 3);
    EXPECT_EQ(domCode([&] { o->setAttributeString(tok_LineWidth, "nan"); }), 3);
    EXPECT_EQ(domCode([&] { o->setAttributeString(tok_XMesh, "-1"); }), 3);
    reports().clear();
    // Width is no attribute of Obj2d. Setting and getting it throw 15, but the two has-queries
    // just answer false, so callers can probe a name without handling an exception.
    EXPECT_EQ(domCode([&] { o->setAttributeString(tok_Width, "3"); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: unknown property 'Width' [node 'Obj2d']\n");
    reports().clear();
    EXPECT_EQ(domCode([&] { o->getProperty(tok_Width); }), 15);
    EXPECT_FALSE(o->hasAttribute(tok_Width));
    EXPECT_FALSE(o->hasProperty(tok_Width));
}

TEST_F(Properties, MemberKindsReadAndRemove)
{
    TObj* o = add<TObj>(canvas, tok_Obj2d);
    // Optional: unset getAttribute throws 15 silently, getProperty is the default.
    EXPECT_EQ(domCode([&] { o->getAttribute(tok_Visible); }), 15);
    EXPECT_TRUE(reports().empty());
    // The default of Visible is true. The next lines store false and remove it, so a true member
    // afterwards proves that removal writes the default back.
    EXPECT_TRUE(valueOf<Mut::BoolVariant>(o->getProperty(tok_Visible)));
    o->setAttribute(tok_Visible, Mut::BoolVariant(false));
    o->removeAttribute(tok_Visible);
    EXPECT_TRUE(o->visible);

    // Mandatory: always there, written unset, never removed.
    EXPECT_TRUE(o->hasAttribute(tok_XMesh));
    EXPECT_EQ(xml(o), "<Obj2d XMesh=\"25\"></Obj2d>");
    EXPECT_EQ(domCode([&] { o->removeAttribute(tok_XMesh); }), 3);
    // The command form also states a mandatory member that was never set, here with its default
    // 25.
    EXPECT_EQ(cmd(o), "  XMesh=25");

    // Wrong kind of value.
    EXPECT_EQ(domCode([&] { o->setAttribute(tok_XMesh, Mut::DoubleVariant(3)); }), 3);
    // The buffer was not cleared after the refused removal above, so this exact match also shows
    // that the removal threw without leaving a report.
    EXPECT_EQ(reports(), "PlotDom error: illegal value [attribute 'XMesh']\n");

    // A font family with an apostrophe could not be read back.
    FontStyle f;
    // Font texts put the family between apostrophes, as in 'Courier' 9 Italic, so one inside the
    // name would end it early.
    f.family = "O'Neil";
    EXPECT_EQ(domCode([&] { o->setAttribute(tok_TextFont, FontStyleVariant(f)); }), 3);
}

TEST_F(Properties, MandatoryListAttributeMustBeSetToRead)
{
    TScene* s = add<TScene>(canvas, tok_Scene2d);
    // A mandatory attribute of this kind has no default to fall back on, so even getProperty
    // throws while it is unset.
    EXPECT_EQ(domCode([&] { s->getProperty(tok_Type); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: mandatory property 'Type' missing [node 'Scene2d']\n");
    reports().clear();
    // Unlike the unset Visible of Obj2d, which throws silently, an unset attribute here also
    // leaves a report.
    EXPECT_EQ(domCode([&] { s->getAttribute(tok_Width); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: illegal attribute 'Width' [node 'Scene2d']\n");
    s->setAttribute(tok_Type, Mut::TokenVariant(tok_Obj2d));
    EXPECT_EQ(domCode([&] { s->removeAttribute(tok_Type); }), 3);
}

TEST_F(Properties, InheritanceThroughStyleAndScene)
{
    TStyle* style = add<TStyle>(canvas, tok_Scene2dStyle);
    TScene* scene = add<TScene>(canvas, tok_Scene2d);
    TObj* obj = add<TObj>(scene, tok_Obj2d);
    ChangeLog changes;
    // The observer lives on the stack, so it must be removed before the test returns.
    doc->addObserver(&changes, tok_AfterPropertyChange);
    EXPECT_EQ(obj->lineWidth, 0.5);

    style->setAttribute(tok_LineWidth, Mut::DoubleVariant(2));
    EXPECT_EQ(valueOf<Mut::DoubleVariant>(scene->getProperty(tok_LineWidth)), 2);
    EXPECT_EQ(obj->lineWidth, 2);
    // One edit of the style gives three events, ordered from the source down to the object. The
    // comparison comes before further edits because the log is never cleared.
    EXPECT_EQ(changes.log,
              (std::vector<std::string>{"Scene2dStyle LineWidth", "Scene2d LineWidth", "Obj2d LineWidth"}));

    // Setting the inherited value removes the own one instead of storing it.
    scene->setAttribute(tok_LineWidth, Mut::DoubleVariant(3));
    EXPECT_EQ(obj->lineWidth, 3);
    // The scene holds its own 3 while the style gives 2. Asking for 2 drops the own value, and the
    // object below falls back to 2 as well.
    scene->setProperty(tok_LineWidth, Mut::DoubleVariant(2));
    EXPECT_FALSE(scene->hasAttribute(tok_LineWidth));
    EXPECT_EQ(obj->lineWidth, 2);
    obj->setProperty(tok_LineWidth, Mut::DoubleVariant(2));
    EXPECT_FALSE(obj->hasAttribute(tok_LineWidth));
    obj->setProperty(tok_LineWidth, Mut::DoubleVariant(4));
    EXPECT_TRUE(obj->hasAttribute(tok_LineWidth));

    // Removing an own value reads the source at once.
    obj->removeAttribute(tok_LineWidth);
    EXPECT_EQ(obj->lineWidth, 2);
    // A new task separates the removal from the edits before it, so the single undo below restores
    // the style's value and nothing earlier.
    doc->newUndoTask();
    style->removeAttribute(tok_LineWidth);
    EXPECT_EQ(obj->lineWidth, 0.5);

    // Undo brings the style's value back to everyone.
    doc->undo();
    EXPECT_EQ(obj->lineWidth, 2);
    doc->removeObserver(&changes);
}

TEST_F(Properties, InsertionNormalizesRedundantOwnValues)
{
    TStyle* style = add<TStyle>(canvas, tok_Scene2dStyle);
    style->setAttribute(tok_LineStyle, Mut::TokenVariant(tok_Dotted));
    // The scene is filled before it has a parent. No style applies to it yet, so both values are
    // stored as its own.
    Mut::Ref<TScene> scene = doc->make<TScene>(tok_Scene2d);
    scene->setAttribute(tok_LineStyle, Mut::TokenVariant(tok_Dotted));
    scene->setAttribute(tok_LineColor, RGBAVariant(0xFFFF0000));
    // Insertion compares own values with inherited ones. Dotted equals the style's value and is
    // dropped; the style sets no LineColor, so that one stays.
    canvas->PlotElement::replaceChildren(nullptr, 0, scene);
    EXPECT_FALSE(scene->hasAttribute(tok_LineStyle));
    EXPECT_TRUE(scene->hasAttribute(tok_LineColor));
    EXPECT_EQ(valueOf<Mut::TokenVariant>(scene->getProperty(tok_LineStyle)), tok_Dotted);
    EXPECT_EQ(domCode([&] { style->setAttribute(tok_LineStyle, Mut::TokenVariant(tok_Solid)); }), 0);
    // Squares is an existing token but no line style. Typed values pass the same check as texts
    // and are refused with 3.
    EXPECT_EQ(domCode([&] { style->setAttribute(tok_LineStyle, Mut::TokenVariant(tok_Squares)); }), 3);
}

TEST_F(Properties, OptionChildRules)
{
    TScene* s = add<TScene>(canvas, tok_Scene2d);
    add<PlotElement>(s, tok_Header);
    // Option children are tracked as bits, and Header takes 1.
    EXPECT_EQ(s->optionChildren(), 1u);
    EXPECT_EQ(domCode([&] { s->appendChild(doc->make(tok_Header)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: option child 'Header' defined twice [parent 'Scene2d']\n");
    reports().clear();
    EXPECT_EQ(domCode([&] { s->appendChild(doc->make(tok_IExpr)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a valid content child 'IExpr' [parent 'Scene2d']\n");
    reports().clear();
    // The same Footer is refused or accepted depending on this switch, so the rule is evaluated at
    // each insertion.
    s->allowFooter = false;
    EXPECT_EQ(domCode([&] { s->appendChild(doc->make(tok_Footer)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: illegal option child [parent 'Scene2d']\n");
    reports().clear();
    s->allowFooter = true;
    add<PlotElement>(s, tok_Footer);
    // The flag is raised once the footer is in place; from then on removing the footer is what
    // breaks the rule.
    s->mandatoryFooter = true;
    EXPECT_EQ(domCode([&] { s->removeChild(s->findChild(tok_Footer)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: missing option child [parent 'Scene2d']\n");
    reports().clear();
    s->mandatoryFooter = false;
    s->removeChild(s->findChild(tok_Header));
    // Header's bit 1 is gone and Footer's 2 remains, which also shows that the refused removal
    // left the footer in place.
    EXPECT_EQ(s->optionChildren(), 2u);
    // Character data only.
    PlotElement* h = doc->make(tok_Header);
    s->appendChild(h);
    // The fragment mixes an allowed text node with a forbidden element. Checking just its first
    // child would let Obj2d slip into the header.
    Mut::Ref<MDom::DocumentFragment> mixed = doc->createDocumentFragment();
    mixed->appendChild(doc->createTextNode("a"));
    mixed->appendChild(doc->make(tok_Obj2d));
    EXPECT_EQ(domCode([&] { h->appendChild(mixed); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a text node child [parent 'Header']\n");
}

TEST_F(Properties, ClonesWriteWhatTheirSourcesWrite)
{
    TObj* o = add<TObj>(canvas, tok_Obj2d);
    o->setAttributeString(tok_LineColor, "#ff000080");
    o->setAttributeString(tok_XMesh, "7");
    o->setAttributeString(tok_TextFont, "'Courier' 9 Italic");
    Mut::Ref<MDom::Node> c = o->cloneNode(true);
    EXPECT_EQ(xml(c), xml(o));
    // XMesh is written whether or not it was set, so equal XML could hide a difference that the
    // flag words show.
    EXPECT_EQ(static_cast<TObj*>(c.get())->flags, o->flags);
    TScene* s = add<TScene>(canvas, tok_Scene2d);
    s->setAttributeString(tok_Width, "12.5");
    s->setAttributeString(tok_Name, "n\xc3\xa4me");
    Mut::Ref<MDom::Node> sc = s->cloneNode(true);
    EXPECT_EQ(xml(sc), xml(s));
}

TEST_F(Properties, XmlTextsOfEveryType)
{
    TScene* s = add<TScene>(canvas, tok_Scene2d);
    s->setAttributeString(tok_Visible, "true");
    s->setAttributeString(tok_XMesh, "5");
    s->setAttributeString(tok_CurrentTime, "0.1");
    s->setAttributeString(tok_Width, "25.4");
    s->setAttributeString(tok_OutputUnits, "a<b");
    s->setAttributeString(tok_id, "q\"1");
    s->setAttributeString(tok_Name, "x&y");
    s->setAttributeString(tok_LineColor, "#0000ff80");
    // The text names family, size and weight; the writer below completes it with colour #000000
    // and alignment Left.
    s->setAttributeString(tok_TitleFont, "'Times' 12 Bold");
    s->setAttributeString(tok_Point1, "1 2.5");
    s->setAttributeString(tok_Point2, "1 2 3");
    // Attributes are sorted by name in byte order, not in the order they were set, so lower-case
    // id follows XMesh. Markup characters in the values are escaped.
    EXPECT_EQ(xml(s), "<Scene2d CurrentTime=\"0.1\" LineColor=\"#0000ff80\" Name=\"x&amp;y\" OutputUnits=\"a&lt;b\""
                      " Point1=\"1 2.5\" Point2=\"1 2 3\" TitleFont=\"'Times' 12 Bold #000000 Left\""
                      " Visible=\"1\" Width=\"25.4\" XMesh=\"5\" id=\"q&quot;1\"></Scene2d>");
}

// An own value removed while the element was out of the tree (not recorded)
// must not stop the undo of its earlier setting halfway.
TEST_F(Properties, UndoOfASettingWhoseValueWasRemovedOutsideTheTree)
{
    TScene* scene = add<TScene>(canvas, tok_Scene2d);
    scene->setAttributeString(tok_XMesh, "3");
    // Clearing the stack leaves exactly two tasks to undo: the change to 4 and the removal of the
    // scene.
    doc->clearUndoStack();
    doc->newUndoTask();
    scene->setAttributeString(tok_XMesh, "4");
    doc->newUndoTask();
    canvas->removeChild(scene);
    scene->removeAttribute(tok_XMesh); // outside the tree: not recorded
    doc->undo();
    // This step takes back the change from 3 to 4 although the scene has no own XMesh left. It has
    // to finish without an error and store 3 again.
    EXPECT_EQ(domCode([&] { doc->undo(); }), 0);
    EXPECT_FALSE(doc->canUndo());
    EXPECT_EQ(valueOf<Mut::LongVariant>(scene->getAttribute(tok_XMesh)), 3);
    doc->redo();
    doc->redo();
    // The second redo repeats the removal from the canvas, so the scene has no parent.
    EXPECT_EQ(scene->parentNode(), nullptr);
}
