// Groups, transformations and their matrices, explicit ticks, cameras,
// lights and the clipping box.
#include "plot_objects.h"

#include "plot/plot_camera.h"
#include "plot/plot_clipping_box.h"
#include "plot/plot_group.h"
#include "plot/plot_light.h"
#include "plot/plot_sphere.h"
#include "plot/plot_ticks.h"
#include "plot/plot_transform.h"
#include "plot/plot_pts2d.h"
#include "plot/plot_xpd.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

using namespace PlotTest;

namespace {

// Fixture for tests that build element trees in memory and then compare cached fields, XML text,
// command text and reported errors. domCode runs a call and yields its DOM error code: in these
// tests 3 is a refused child, removal or value, 12 is text that does not parse as a number, and 15
// is an attribute the element does not take.
class Structure : public ObjectFixture {
protected:
    // A new element of the tag: take one reference until it is placed.
    Mut::Ref<PlotElement> loose(Token tag) { return make(tag); }
    // An object of the type under cs with one frame holding a new element of
    // the tag.
    template <class T>
    T* framed(PlotElement* cs, char const* type, Token tag)
    {
        // The frame's parameter is NaN, so the object needs no parameter bounds; callers only look
        // at attributes, not at animation times.
        ImgBase* img = image(object(cs, type, tok_Obj3d), NaN(), tok_Img3d);
        return add<T>(img, tag);
    }
    static double num(Mut::Variant const& v) { return valueOf<Mut::DoubleVariant>(v); }
};

} // namespace

// ---------------------------------------------------------------------------
// Groups

TEST_F(Structure, Group3dRefusesCamerasLightsAndUntypedObjects)
{
    PlotElement* cs = system(tok_CoordinateSystem3d);
    PlotElement* g = add(cs, tok_Group3d);
    for (char const* type : {"SpotLight", "Camera", "AmbientLight", "PointLight", "DistantLight", "ClippingBox"}) {
        reports().clear();
        ObjectBase* o = make<ObjectBase>(tok_Obj3d);
        o->setAttributeString(tok_Type, type);
        // The extra reference keeps the object alive when appendChild refuses it, since no parent
        // takes it over.
        Mut::Ref<MDom::Node> hold(o);
        EXPECT_EQ(domCode([&] { g->appendChild(o); }), 3) << type;
        EXPECT_EQ(reports(), "PlotDom error: not a valid content child 'Obj3d' [parent 'Group3d']\n") << type;
    }
    reports().clear();
    // An Obj3d without a Type is refused with the same message as a light, so Type has to be set
    // before the object goes into a group.
    Mut::Ref<MDom::Node> untyped = make(tok_Obj3d);
    EXPECT_EQ(domCode([&] { g->appendChild(untyped); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a valid content child 'Obj3d' [parent 'Group3d']\n");
    reports().clear();
    object(g, "Function3d", tok_Obj3d);
    // A nested group and a style are accepted. Unlike an Obj3d, the style may be inserted first
    // and given its Type afterwards.
    add(add(g, tok_Group3d), tok_ObjStyle)->setAttributeString(tok_Type, "Default");
    Mut::Ref<MDom::Node> flat = make(tok_Obj2d);
    EXPECT_EQ(domCode([&] { g->appendChild(flat); }), 3);
    // The two items are the Function3d and the inner group. The style belongs to the inner group,
    // and the refused children left nothing behind.
    EXPECT_EQ(g->items(), 2u);
}

TEST_F(Structure, GroupAttributesInXmlAndCommandForm)
{
    PlotElement* cs = system();
    GroupBase* g = add<GroupBase>(cs, tok_Group2d);
    // Defaults are readable through getProperty but are not written, so both text forms of a fresh
    // group are bare.
    EXPECT_EQ(valueOf<Mut::BoolVariant>(g->getProperty(tok_Visible)), true);
    EXPECT_EQ(valueOf<Mut::BoolVariant>(g->getProperty(tok_Consistent)), false);
    EXPECT_EQ(xml(g), "<Group2d></Group2d>");
    EXPECT_EQ(cmd(g), "  plot::Group2d(\n)");

    g->setAttributeString(tok_Visible, "0");
    g->setAttributeString(tok_Name, "g");
    g->setAttributeString(tok_id, "a\"b");
    object(g, "Curve2d");
    // The two forms carry different attributes: id is missing from the XML, while the command has
    // it with its quote escaped. Visible is 0 in XML and FALSE in the command.
    EXPECT_EQ(xml(g), "<Group2d Name=\"g\" Visible=\"0\"><Obj2d Type=\"Curve2d\"></Obj2d></Group2d>");
    EXPECT_EQ(cmd(g), "  plot::Group2d(\n"
                      "    Name=\"g\",\n"
                      "    Visible=FALSE,\n"
                      "    id=\"a\\\"b\",\n"
                      "    plot::Curve2d(\n"
                      "))");
    // Consistent is the reverse of id: the XML writes it and the command leaves it out.
    g->setAttributeString(tok_Consistent, "1");
    EXPECT_EQ(xml(g), "<Group2d Consistent=\"1\" Name=\"g\" Visible=\"0\"><Obj2d Type=\"Curve2d\"></Obj2d></Group2d>");
    EXPECT_EQ(cmd(g).find("Consistent"), std::string::npos);
    EXPECT_EQ(domCode([&] { g->setAttributeString(tok_LineWidth, "1"); }), 15);

    // Clones keep the attributes; deep ones the children too.
    Mut::Ref<MDom::Node> deep = g->cloneNode(true);
    EXPECT_EQ(xml(deep), xml(g));
    Mut::Ref<MDom::Node> shallow = g->cloneNode(false);
    EXPECT_EQ(xml(shallow), "<Group2d Consistent=\"1\" Name=\"g\" Visible=\"0\"></Group2d>");
    // Removing the explicit 0 brings the field back to its default, true.
    g->removeAttribute(tok_Visible);
    EXPECT_TRUE(g->visible);
}

TEST_F(Structure, StylesReachObjectsInNestedGroupsAndGroupStylesComeFirst)
{
    PlotElement* cs = system();
    ObjStyle* s = style(cs, "Default");
    PlotElement* inner = add(add(cs, tok_Group2d), tok_Group2d);
    ObjectBase* o = object(inner, "Curve2d");
    Pts2d* pts = add<Pts2d>(image(o, NaN()), tok_Pts2d);
    // The style already exists and the primitive is already in place, so this checks that a later
    // attribute change is pushed into the cached field two groups down. The colour value is alpha,
    // red, green, blue: #0000ff becomes 0xFF0000FF with full alpha.
    s->setAttributeString(tok_PointColor, "#0000ff");
    EXPECT_EQ(pts->pointColor.value, 0xFF0000FFu);
    EXPECT_EQ(valueOf<RGBAVariant>(o->getProperty(tok_PointColor)).value, 0xFF0000FFu);
    // This nearer style sets PointSize alone, so the colour still comes from the system's style.
    // Once it has a colour of its own, green wins over blue; when that is removed, the lookup
    // falls back to blue.
    ObjStyle* near = style(inner, "Default", {{tok_PointSize, "3"}});
    EXPECT_EQ(o->getPointSize(), 3.0);
    near->setAttributeString(tok_PointColor, "#00ff00");
    EXPECT_EQ(pts->pointColor.value, 0xFF00FF00u);
    near->removeAttribute(tok_PointColor);
    EXPECT_EQ(pts->pointColor.value, 0xFF0000FFu);
    EXPECT_TRUE(reports().empty()) << reports();
}

TEST_F(Structure, AStyleInsertedOrRemovedReachesThePrimitivesInPlace)
{
    PlotElement* cs = system();
    PlotElement* g = add(cs, tok_Group2d);
    ObjectBase* o = object(g, "Curve2d");
    Pts2d* pts = add<Pts2d>(image(o, NaN()), tok_Pts2d);
    EXPECT_EQ(pts->pointSize, 2.0);
    // The style gets its Type and size before it is in the tree, so the change from 2 to 5 must
    // come from the insertion itself and not from an attribute event.
    ObjStyle* s = make<ObjStyle>(tok_ObjStyle);
    s->setAttributeString(tok_Type, "Curve2d");
    s->setAttributeString(tok_PointSize, "5");
    cs->appendChild(s);
    EXPECT_EQ(pts->pointSize, 5.0);
    // Both styles match Curve2d; the one in the object's own group wins over the system's, 7 over
    // 5.
    ObjStyle* near = style(g, "Curve2d", {{tok_PointSize, "7"}, {tok_PointColor, "#00ff00"}});
    EXPECT_EQ(pts->pointSize, 7.0);
    EXPECT_EQ(pts->pointColor.value, 0xFF00FF00u);
    // Counts the PointSize events whose target is the chosen object. Other event classes fail the
    // cast and are ignored.
    struct Heard : MDom::IDocObserver {
        void unObserve(Token) override {}
        void beforeBatchChanges() override {}
        void afterBatchChanges() override {}
        void onEvent(MDom::DomEvent& e) override
        {
            if (auto* a = dynamic_cast<MDom::DomAttributeEvent*>(&e))
                if (e.target() == object && a->name() == tok_PointSize)
                    ++count;
        }
        MDom::Node* object = nullptr;
        int count = 0;
    } heard;
    heard.object = o;
    doc->addObserver(&heard, tok_AfterPropertyChange);
    g->removeChild(near);
    // At least one event is required, not exactly one, so repeated notifications for the same
    // change do not fail the test.
    EXPECT_GE(heard.count, 1); // the object's value changed with the style gone
    // The observer lives on the stack and the document was given its address, so it is taken off
    // before the scope ends.
    doc->removeObserver(&heard);
    EXPECT_EQ(pts->pointSize, 5.0);
    // The system's style sets no colour, so the default red returns, while the size falls back to
    // that style's 5.
    EXPECT_EQ(pts->pointColor.value, 0xFFFF0000u);
    // Starts a new undo task, so the removal of the system's style is kept apart from the edits
    // before it. The undo below then brings back that style alone: the size is 5 again, not the 7
    // of the group style removed earlier.
    doc->newUndoTask();
    cs->removeChild(s);
    EXPECT_EQ(pts->pointSize, 2.0);
    doc->newUndoTask();
    doc->undo();
    EXPECT_EQ(pts->pointSize, 5.0);
    EXPECT_TRUE(reports().empty()) << reports();
}

TEST_F(Structure, GroupsPassTheNextTimeSearchToEveryChild)
{
    PlotElement* cs = system();
    PlotElement* g = add(cs, tok_Group2d);
    // The first object has frames at 0 and 2, the second at 0 and 3. With parameters 0 to 4 the
    // expected times equal the parameters.
    for (double p : {0.0, 3.0}) {
        ObjectBase* o = object(g, "Curve2d");
        bound(o, tok_ParameterBegin, 0);
        bound(o, tok_ParameterEnd, 4);
        image(o, 0);
        image(o, p == 0 ? 2.0 : 3.0);
    }
    // The argument goes in as an upper limit and is lowered to the earliest later time found.
    // After time 1 the objects offer 2 and 3, so the group must give 2, whichever child it visits
    // first.
    double next = 10;
    g->getNextAnimationTime(1, false, next);
    EXPECT_EQ(next, 2.0);
}

// ---------------------------------------------------------------------------
// Transformations

TEST_F(Structure, MatrixTimesAndTheMap)
{
    PlotElement* cs = system();
    TransformBase* t = add<TransformBase>(cs, tok_Transform2d);
    t->setAttributeString(tok_Type, "Rotate2d");
    // With no attribute and no style the time range is 0 to 4; the matrix times below are scaled
    // into it.
    EXPECT_EQ(t->timeBegin, 0.0);
    EXPECT_EQ(t->timeEnd, 4.0);
    bound(t, tok_ParameterBegin, 0);
    bound(t, tok_ParameterEnd, 1);
    std::vector<Tr2d*> trs;
    for (double p : {0.0, 0.5, 1.0}) {
        Tr2d* tr = add<Tr2d>(t, tok_Tr2d);
        tr->setAttribute(tok_Param, Mut::DoubleVariant(p));
        trs.push_back(tr);
    }
    EXPECT_EQ(trs[0]->getTime(), 0.0);
    // The parameter is mapped linearly from its bounds to the time range: 0.5 in 0 to 1 lies
    // halfway, which is time 2 in 0 to 4.
    EXPECT_EQ(trs[1]->getTime(), 2.0);
    EXPECT_EQ(trs[2]->getTime(), 4.0);
    double next = 10;
    t->getNextAnimationTime(1, false, next);
    EXPECT_EQ(next, 2.0);

    // A new parameter bound clears the cached times.
    dynamic_cast<PlotElement*>(t->findChild(1))->setAttribute(tok_Val, Mut::DoubleVariant(2));
    // ParameterEnd is now 2, so 0.5 is a quarter of the range and the time is 1. A cached 2 would
    // show that the change of the bound did not reach the matrices.
    EXPECT_EQ(trs[1]->getTime(), 1.0);
    // Child 1 is ParameterEnd, added second. With one bound gone the parameter cannot be scaled
    // and the time is NaN.
    t->removeChild(t->findChild(1));
    EXPECT_TRUE(std::isnan(trs[1]->getTime()));
    // Bounds of 0 and 0 would make the scaling divide by zero, hence the fixed result.
    bound(t, tok_ParameterEnd, 0);
    EXPECT_EQ(trs[2]->getTime(), 0.0); // equal bounds: TimeBegin

    Tr2d* tr = trs[0];
    tr->setAttributeString(tok_Row1, "0 -1");
    tr->setAttributeString(tok_Row2, "1 0");
    tr->setAttributeString(tok_Shift, "2 3");
    // The rows are applied first and the shift is added after: (1, 0) turns into (0, 1), and
    // adding (2, 3) gives (2, 4).
    P2 const q = tr->map(P2{1, 0});
    EXPECT_EQ(q.x, 2.0);
    EXPECT_EQ(q.y, 4.0);
    EXPECT_EQ(xml(tr), "<Tr2d Row1=\"0 -1\" Row2=\"1 0\" Shift=\"2 3\" Param=\"0\"></Tr2d>");
    Mut::Ref<MDom::Node> copy = tr->cloneNode(false);
    EXPECT_EQ(xml(copy), xml(tr));
    Tr3d* tr3 = make<Tr3d>(tok_Tr3d);
    Mut::Ref<MDom::Node> hold(tr3);
    // Rows 1 and 2 are left at their identity defaults, so (1, 2, 3) becomes (1, 2, 6), and the
    // shift by 1 gives (2, 3, 7).
    tr3->setAttributeString(tok_Row3, "0 0 2");
    tr3->setAttributeString(tok_Shift, "1 1 1");
    P3 const r = tr3->map(P3{1, 2, 3});
    EXPECT_EQ(r.x, 2.0);
    EXPECT_EQ(r.y, 3.0);
    EXPECT_EQ(r.z, 7.0);
    EXPECT_EQ(domCode([&] { tr3->appendChild(make(tok_Expr)); }), 3);
}

TEST_F(Structure, NaNMatrixEndsOnlyTheTransformationsOwnSearch)
{
    PlotElement* cs = system();
    TransformBase* t = add<TransformBase>(cs, tok_Transform2d);
    t->setAttributeString(tok_Type, "Translate2d");
    bound(t, tok_ParameterBegin, 0);
    bound(t, tok_ParameterEnd, 1);
    add<Tr2d>(t, tok_Tr2d); // Param NaN: time NaN, first
    add<Tr2d>(t, tok_Tr2d)->setAttribute(tok_Param, Mut::DoubleVariant(0.5));
    ObjectBase* o = object(t, "Curve2d");
    bound(o, tok_ParameterBegin, 0);
    bound(o, tok_ParameterEnd, 4);
    image(o, 3);
    // The second matrix lies at time 2 but is not found, because the NaN matrix before it ends the
    // search among the matrices. The object inside is still searched and offers its frame at 3.
    double next = 10;
    t->getNextAnimationTime(1, false, next);
    EXPECT_EQ(next, 3.0);
    // Without its own parameter range nothing inside is searched either.
    t->removeChild(t->findChild(0));
    // The last call lowered next to 3, so it is reset. With ParameterBegin removed the value stays
    // at 10, and even the inner object's frame at 3 goes unreported.
    next = 10;
    t->getNextAnimationTime(1, false, next);
    EXPECT_EQ(next, 10.0);
}

TEST_F(Structure, TransformationAttributesAndChildren)
{
    PlotElement* cs = system(tok_CoordinateSystem3d);
    // The Rotate3d style sets the end and the Default style the begin, so the values checked below
    // tell which style each came from.
    style(cs, "Rotate3d", {{tok_TimeEnd, "8"}});
    style(cs, "Default", {{tok_TimeBegin, "1"}});
    PlotElement* g = add(cs, tok_Group3d);
    TransformBase* outer = make<TransformBase>(tok_Transform3d);
    outer->setAttributeString(tok_Type, "Rotate3d");
    g->appendChild(outer);
    TransformBase* inner = make<TransformBase>(tok_Transform3d);
    inner->setAttributeString(tok_Type, "Scale3d");
    outer->appendChild(inner);
    // The style search passes over the transformations to the system's styles.
    EXPECT_EQ(outer->timeEnd, 8.0);
    EXPECT_EQ(outer->timeBegin, 1.0);
    // The style type is matched against the element's own Type. A Scale3d inside a Rotate3d does
    // not pick up the 8 and keeps the default end of 4, while the Default style's begin applies to
    // both.
    EXPECT_EQ(inner->timeEnd, 4.0);
    EXPECT_EQ(inner->timeBegin, 1.0);
    ObjectBase* o = object(inner, "Sphere", tok_Obj3d);
    EXPECT_EQ(o->getTimeBegin(), 1.0);

    ObjectBase* cam = make<ObjectBase>(tok_Obj3d);
    Mut::Ref<MDom::Node> hold(cam);
    cam->setAttributeString(tok_Type, "Camera");
    reports().clear();
    EXPECT_EQ(domCode([&] { inner->appendChild(cam); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a valid content child 'Obj3d' [parent 'Transform3d']\n");
    reports().clear();
    Mut::Ref<MDom::Node> untyped = make(tok_Obj3d);
    EXPECT_EQ(domCode([&] { inner->appendChild(untyped); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a valid content child 'Obj3d' [parent 'Transform3d']\n");

    // Code 3 marks a value that was read but is not allowed, such as a negative frame count or a
    // Type with a leading digit or a hyphen. Code 12 marks text that is no number at all.
    struct {
        Token attr;
        char const* text;
        int code;
    } const refused[] = {{tok_Frames, "-1", 3}, {tok_Type, "1x", 3}, {tok_Type, "a-b", 3}, {tok_Frames, "x", 12}};
    for (auto const& c : refused) {
        reports().clear();
        EXPECT_EQ(domCode([&] { inner->setAttributeString(c.attr, c.text); }), c.code) << c.text;
    }
    // Passing a ready token skips the text conversion, and the check on Type must hold on this
    // path too. The next line shows that refused values leave the old Type in place.
    EXPECT_EQ(domCode([&] { inner->setAttribute(tok_Type, Mut::TokenVariant(Token("a b", true))); }), 3);
    EXPECT_EQ(inner->type, Token("Scale3d", true));
    reports().clear();
    EXPECT_EQ(domCode([&] { inner->setAttributeString(tok_Type, "a\"b"); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: illegal value [attribute 'Type']\n");
    // Zero is the lowest frame count accepted; -1 was refused above.
    inner->setAttributeString(tok_Frames, "0");
    EXPECT_EQ(inner->frames, 0);
    // Type can be replaced but not taken away.
    EXPECT_EQ(domCode([&] { inner->removeAttribute(tok_Type); }), 3);
    // The matrix child must match the dimension, and a transformation takes one of them: the first
    // Matrix3d goes in, the second is refused. Styles are refused here although groups accept
    // them.
    EXPECT_EQ(domCode([&] { inner->appendChild(make(tok_Matrix2d)); }), 3);
    inner->appendChild(make(tok_Matrix3d));
    EXPECT_EQ(domCode([&] { inner->appendChild(make(tok_Matrix3d)); }), 3);
    EXPECT_EQ(domCode([&] { inner->appendChild(make(tok_ObjStyle)); }), 3);
}

TEST_F(Structure, TransformationWrittenAsXmlAndCommand)
{
    PlotElement* cs = system();
    TransformBase* t = make<TransformBase>(tok_Transform2d);
    t->setAttributeString(tok_Type, "Rotate2d");
    cs->appendChild(t);
    EXPECT_EQ(xml(t), "<Transform2d Type=\"Rotate2d\"></Transform2d>");
    EXPECT_EQ(cmd(t), "  plot::Rotate2d(\n)");
    t->setAttributeString(tok_id, "t\"1");
    t->setAttributeString(tok_Name, "n");
    t->setAttributeString(tok_Consistent, "1");
    t->setAttributeString(tok_TimeEnd, "2.5");
    PlotElement* name = make(tok_ParameterName);
    text(name, "a");
    t->appendChild(name);
    add<Tr2d>(t, tok_Tr2d)->setAttributeString(tok_Param, "1");
    object(t, "Curve2d");
    EXPECT_EQ(xml(t), "<Transform2d Consistent=\"1\" Name=\"n\" TimeEnd=\"2.5\" Type=\"Rotate2d\">"
                      "<ParameterName>a</ParameterName><Tr2d Param=\"1\"></Tr2d><Obj2d Type=\"Curve2d\"></Obj2d>"
                      "</Transform2d>");
    // The command takes its function name from Type. It leaves out Consistent and the Tr2d child,
    // which the XML has, and adds id, which the XML lacks. ParameterName is written as an
    // expression in parentheses.
    EXPECT_EQ(cmd(t), "  plot::Rotate2d(\n"
                      "    Name=\"n\",\n"
                      "    TimeEnd=2.5,\n"
                      "    id=\"t\\\"1\",\n"
                      "    ParameterName=(a),\n"
                      "    plot::Curve2d(\n"
                      "))");
    Mut::Ref<MDom::Node> deep = t->cloneNode(true);
    EXPECT_EQ(xml(deep), xml(t));
}

// ---------------------------------------------------------------------------
// Explicit ticks

TEST_F(Structure, TickListsAndPositionsInCommandForm)
{
    PlotElement* cs = system();
    PlotElement* ticks = add(cs, tok_XTicksAt);
    EXPECT_EQ(cmd(ticks), "  XTicksAt=NIL");
    EXPECT_EQ(xml(ticks), "<XTicksAt></XTicksAt>");
    // A TickPos is created with an empty VExpr child, so its first child can be relied on at once.
    // An empty expression is written as NIL.
    TickPos* tp = add<TickPos>(ticks, tok_TickPos);
    EXPECT_EQ(cmd(tp), "  NIL");
    EXPECT_EQ(xml(tp), "<TickPos><VExpr></VExpr></TickPos>");
    // A title changes the command form: the position goes into parentheses and is followed by the
    // quoted, escaped title.
    PlotElement* title = add(tp, tok_Title);
    text(title, "a\"b");
    EXPECT_EQ(cmd(tp), "  (NIL)=\"a\\\"b\"");
    // An expression of nothing but white space counts as empty and is still written as NIL.
    text(dynamic_cast<PlotElement*>(tp->firstChild()), " \n");
    EXPECT_EQ(cmd(tp), "  (NIL)=\"a\\\"b\"");
    TickPos* plain = add<TickPos>(ticks, tok_TickPos);
    text(dynamic_cast<PlotElement*>(plain->firstChild()), "PI/2");
    EXPECT_EQ(cmd(ticks), "  XTicksAt=[    (NIL)=\"a\\\"b\",\n    PI/2]");

    // A deep copy keeps the VExpr first and the Title second.
    Mut::Ref<MDom::Node> copy = tp->cloneNode(true);
    ASSERT_EQ(copy->items(), 2u);
    EXPECT_EQ(copy->firstChild()->nodeName(), tok_VExpr);
    EXPECT_EQ(xml(copy), xml(tp));
    // Even a shallow clone has a VExpr, as a new TickPos does, but it is empty and the title is
    // not copied.
    Mut::Ref<MDom::Node> fresh = tp->cloneNode(false);
    EXPECT_EQ(xml(fresh), "<TickPos><VExpr></VExpr></TickPos>");
    Mut::Ref<MDom::Node> list = ticks->cloneNode(true);
    EXPECT_EQ(xml(list), xml(ticks));
}

TEST_F(Structure, TickChildRules)
{
    PlotElement* ticks = add(system(), tok_YTicksAt);
    reports().clear();
    // The tick list refuses a wrong child by its code alone, without a report, whereas TickPos
    // below also reports the reason.
    EXPECT_EQ(domCode([&] { ticks->appendChild(make(tok_VExpr)); }), 3);
    EXPECT_TRUE(reports().empty()) << reports();
    TickPos* tp = add<TickPos>(ticks, tok_TickPos);
    EXPECT_EQ(domCode([&] { tp->appendChild(make(tok_Expr)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a valid content child 'Expr' [parent 'TickPos']\n");
    reports().clear();
    // The VExpr is mandatory and single: it can be neither removed nor added a second time.
    EXPECT_EQ(domCode([&] { tp->removeChild(tp->firstChild()); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: missing option child [parent 'TickPos']\n");
    reports().clear();
    EXPECT_EQ(domCode([&] { tp->appendChild(make(tok_VExpr)); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: option child 'VExpr' defined twice [parent 'TickPos']\n");
    reports().clear();
    EXPECT_EQ(domCode([&] { tp->setAttributeString(tok_Val, "1"); }), 15);
    // The parent is a 2D coordinate system, which takes no Z ticks; the 3D system on the last line
    // does.
    Mut::Ref<MDom::Node> z = make(tok_ZTicksAt);
    EXPECT_EQ(domCode([&] { ticks->parentNode()->appendChild(z); }), 3);
    add(system(tok_CoordinateSystem3d), tok_ZTicksAt);
}

// ---------------------------------------------------------------------------
// Clipping box, camera, lights

TEST_F(Structure, ClippingBoxBounds)
{
    PlotElement* cs = system(tok_CoordinateSystem3d);
    ClippingBox* box = framed<ClippingBox>(cs, "ClippingBox", tok_ClippingBox);
    EXPECT_EQ(xml(box), "<ClippingBox XMax=\"1\" XMin=\"-1\" YMax=\"1\" YMin=\"-1\" ZMax=\"1\" ZMin=\"-1\"></ClippingBox>");
    EXPECT_EQ(num(box->propertyInfo(tok_XMax)->defaultValue(box)), -1.0);
    // Bounds are stored as given. A minimum above the maximum is neither swapped nor refused, and
    // NaN is accepted too, so code using the box cannot assume ordered or finite bounds.
    box->setAttributeString(tok_XMin, "2");
    box->setAttributeString(tok_XMax, "1");
    box->setAttribute(tok_ZMin, Mut::DoubleVariant(NaN()));
    EXPECT_EQ(box->xMin, 2.0);
    EXPECT_EQ(box->xMax, 1.0);
    EXPECT_TRUE(std::isnan(box->zMin));
    // The bounds are mandatory attributes, which is why the fresh box above writes all six of
    // them.
    EXPECT_EQ(domCode([&] { box->removeAttribute(tok_YMin); }), 3);
    EXPECT_EQ(domCode([&] { box->setAttributeString(tok_YMax, "x"); }), 12);
    Mut::Ref<MDom::Node> copy = box->cloneNode(true);
    EXPECT_EQ(xml(copy), xml(box));
    reports().clear();
    // A frame of a 2D object refuses the clipping box, and the report names Img2d as the parent.
    ImgBase* img2 = image(object(system(), "Curve2d"), NaN());
    Mut::Ref<MDom::Node> b2 = make(tok_ClippingBox);
    EXPECT_EQ(domCode([&] { img2->appendChild(b2); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: not a valid content child 'ClippingBox' [parent 'Img2d']\n");
}

TEST_F(Structure, CameraAttributes)
{
    PlotElement* cs = system(tok_CoordinateSystem3d);
    // A fresh camera writes its mandatory attributes with their defaults. Optional ones such as
    // UpVector stay out of the XML until they are set.
    Mut::Ref<PlotElement> fresh = loose(tok_Camera);
    EXPECT_EQ(xml(fresh),
              "<Camera FocalPoint=\"0 0 0\" Position=\"10 0 0\" ViewingAngle=\"0.5235987755982988\"></Camera>");
    style(cs, "Camera", {{tok_OrthogonalProjection, "1"}});
    Camera* cam = framed<Camera>(cs, "Camera", tok_Camera);
    EXPECT_TRUE(cam->orthogonalProjection);
    EXPECT_TRUE(cam->keepUpVector);
    // setProperty stores an attribute only when the value differs from the inherited one. True
    // already comes from the style, so nothing is stored; false differs, so it becomes an
    // attribute and overrides the style.
    cam->setProperty(tok_OrthogonalProjection, Mut::BoolVariant(true));
    EXPECT_FALSE(cam->hasAttribute(tok_OrthogonalProjection));
    cam->setProperty(tok_OrthogonalProjection, Mut::BoolVariant(false));
    EXPECT_TRUE(cam->hasAttribute(tok_OrthogonalProjection));
    EXPECT_FALSE(cam->orthogonalProjection);
    cam->setAttributeString(tok_UpVector, "0 1 0");
    EXPECT_EQ(cam->upVector.y, 1.0);
    // Removing the optional UpVector restores its default, 0 0 1. Position is mandatory and cannot
    // be removed.
    cam->removeAttribute(tok_UpVector);
    EXPECT_EQ(cam->upVector.y, 0.0);
    EXPECT_EQ(cam->upVector.z, 1.0);
    EXPECT_EQ(domCode([&] { cam->removeAttribute(tok_Position); }), 3);
    EXPECT_EQ(cmd(cam), "");
}

TEST_F(Structure, LightsClampTheirIntensityAndInheritTheirColour)
{
    PlotElement* cs = system(tok_CoordinateSystem3d);
    AmbientLight* a = framed<AmbientLight>(cs, "AmbientLight", tok_AmbientLight);
    // Intensities are limited to 0 to 1: 1.5 becomes 1 and -0.2 becomes 0. The attribute reads
    // back the limited value too, so the number passed in is not kept.
    struct {
        double in, out;
    } const cases[] = {{1.5, 1}, {-0.2, 0}, {0.25, 0.25}};
    for (auto const& c : cases) {
        a->setAttribute(tok_LightIntensity, Mut::DoubleVariant(c.in));
        EXPECT_EQ(a->lightIntensity, c.out) << c.in;
        EXPECT_EQ(num(a->getAttribute(tok_LightIntensity)), c.out) << c.in;
    }
    // NaN is not limited; it passes through to the field.
    a->setAttributeString(tok_LightIntensity, "nan");
    EXPECT_TRUE(std::isnan(a->lightIntensity));
    EXPECT_EQ(a->lightColor.value, RGBA::White.value);

    Mut::Ref<PlotElement> spot = loose(tok_SpotLight);
    EXPECT_EQ(xml(spot), "<SpotLight SpotAngle=\"0.2617993877991494\" Target=\"0 0 0\" Position=\"1 1 1\" "
                         "LightIntensity=\"1\"></SpotLight>");
    PointLight* p = framed<PointLight>(cs, "PointLight", tok_PointLight);
    EXPECT_EQ(p->position.x, 1.0);
    EXPECT_EQ(p->position.y, 1.0);
    EXPECT_EQ(p->position.z, 1.0);
    EXPECT_EQ(p->lightColor.value, RGBA::White.value);
    EXPECT_EQ(domCode([&] { p->removeAttribute(tok_Position); }), 3);

    // A Default style's colour reaches every light without its own.
    DistantLight* d = framed<DistantLight>(cs, "DistantLight", tok_DistantLight);
    d->setAttributeString(tok_LightColor, "#00ff00");
    // The style is added after the lights, so the two without a colour must change from white to
    // red in place, while the distant light keeps its own green.
    style(cs, "Default", {{tok_LightColor, "#ff0000"}});
    EXPECT_EQ(p->lightColor.value, 0xFFFF0000u);
    EXPECT_EQ(a->lightColor.value, 0xFFFF0000u);
    EXPECT_EQ(d->lightColor.value, 0xFF00FF00u);
    Mut::Ref<MDom::Node> copy = d->cloneNode(false);
    EXPECT_EQ(xml(copy), xml(d));
    EXPECT_TRUE(reports().empty()) << reports();
}

// ---------------------------------------------------------------------------
// Plot files

namespace {

std::string fixture(char const* name)
{
    return fixtureFile(std::string("xpd/") + name);
}

// The document read from text; null when the reader refused it.
Mut::Ref<PlotDocument> read(std::string const& text)
{
    Mut::Ref<PlotDocument> doc = new PlotDocument;
    if (readXpd(doc.get(), text))
        return doc;
    // A refused document is torn down here before its reference is dropped. One that is returned
    // has to be torn down by the caller.
    doc->tearDown();
    return nullptr;
}

// The elements of the tag below n in document order.
// The index-th element of the tag below n; the test stops when there is none.
template <class T>
T* find(MDom::Node* n, Token tag, std::size_t index = 0)
{
    if (T* e = descendant<T>(n, tag, index))
        return e;
    throw std::runtime_error(std::string("no ") + tag.text());
}

} // namespace

TEST_F(Structure, PlotFilesCarryEveryStructureElement)
{
    Mut::Ref<PlotDocument> d3 = read(fixture("structure_3d.xpd"));
    ASSERT_TRUE(d3) << reports();
    MDom::Element* root = d3->documentElement();
    Camera* cam = find<Camera>(root, tok_Camera);
    ASSERT_TRUE(cam);
    EXPECT_TRUE(cam->orthogonalProjection); // the canvas's Default style
    EXPECT_FALSE(cam->keepUpVector);
    EXPECT_EQ(cam->upVector.y, 1.0);
    // The second camera's object sets the projection itself, which overrides the canvas style that
    // the first camera follows.
    EXPECT_EQ(find<Camera>(root, tok_Camera, 1)->orthogonalProjection, false); // its object's own
    EXPECT_EQ(find<AmbientLight>(root, tok_AmbientLight)->lightColor.value, 0xFFFFFF00u);
    PointLight* point = find<PointLight>(root, tok_PointLight);
    EXPECT_EQ(point->lightColor.value, 0xFFFF0000u);
    EXPECT_TRUE(point->cameraCoordinates);
    EXPECT_EQ(find<SpotLight>(root, tok_SpotLight)->lightColor.value, 0xFFFFFF00u);
    ClippingBox* box = find<ClippingBox>(root, tok_ClippingBox);
    EXPECT_EQ(box->xMin, 2.0);
    EXPECT_TRUE(std::isnan(box->yMin));
    EXPECT_EQ(find<Sphere>(root, tok_Sphere)->fillColor.value, 0xFF00FF00u); // the group's style, through both transformations
    Tr3d* tr = find<Tr3d>(root, tok_Tr3d);
    EXPECT_EQ(tr->getTime(), 0.0);
    // The next matrix is read as the direct sibling of the first, so the cast relies on the two
    // standing side by side in the plot file.
    EXPECT_EQ(dynamic_cast<Tr3d*>(tr->nextSibling())->getTime(), 2.0);
    EXPECT_EQ(tr->map(P3{1, 1, 1}).z, 1.0);
    std::ostringstream os;
    d3->putCmd(os, false);
    EXPECT_NE(os.str().find("XTicksAt=[          (-1)=\"minus one\"]"), std::string::npos) << os.str();
    EXPECT_NE(os.str().find("plot::Scale3d(\n"), std::string::npos);
    EXPECT_NE(os.str().find("plot::Group3d(\n"), std::string::npos);
    d3->tearDown();

    Mut::Ref<PlotDocument> d2 = read(fixture("structure_2d.xpd"));
    ASSERT_TRUE(d2) << reports();
    root = d2->documentElement();
    TransformBase* spin = find<TransformBase>(root, tok_Transform2d);
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->frames, 12);
    std::vector<double> times;
    // The time range comes from the file as well, so the parameters are checked by their resulting
    // times. The third matrix has no usable time.
    for (MDom::Node* n = spin->firstChild(); n; n = n->nextSibling())
        if (Tr2d* t = dynamic_cast<Tr2d*>(n))
            times.push_back(t->getTime());
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0], 1.0);
    EXPECT_EQ(times[1], 2.25);
    EXPECT_TRUE(std::isnan(times[2]));
    double next = 10;
    spin->getNextAnimationTime(1, false, next);
    // The search from 1 skips the matrix lying exactly at 1 and gives 2.25. The NaN matrix comes
    // last, so it cannot end the search before that one is reached.
    EXPECT_EQ(next, 2.25);
    Pt2d* pt = find<Pt2d>(root, tok_Pt2d);
    ASSERT_TRUE(pt);
    EXPECT_EQ(pt->pointSize, 3.0); // the system's Default style, past two transformations and groups
    TickPos* tick = find<TickPos>(root, tok_TickPos);
    ASSERT_TRUE(tick && tick->items() == 2);
    EXPECT_EQ(tick->firstChild()->nodeName(), tok_VExpr);
    // Quotes and backslashes in the title are escaped, while the two UTF-8 bytes of the last
    // letter pass through unchanged.
    EXPECT_EQ(cmd(tick), "  (0)=\"origin \\\"0\\\" \\\\ \xc3\xa4\"");
    d2->tearDown();
}

TEST_F(Structure, BrokenStructureFilesAreRefused)
{
    // Each entry breaks one rule: a missing or illegal Type, a light or camera inside a group or
    // transformation, a child in the wrong parent or dimension, an attribute the element does not
    // have, or a Position with two numbers instead of three. The reader must enforce what the DOM
    // calls above enforce.
    char const* const broken[] = {
        "<Canvas><Scene2d><CoordinateSystem2d><Transform2d></Transform2d></CoordinateSystem2d></Scene2d></Canvas>",
        "<Canvas><Scene2d><CoordinateSystem2d><Transform2d Type=\"\"></Transform2d></CoordinateSystem2d></Scene2d>"
        "</Canvas>",
        "<Canvas><Scene2d><CoordinateSystem2d><Transform2d Type=\"a-b\"></Transform2d></CoordinateSystem2d></Scene2d>"
        "</Canvas>",
        "<Canvas><Scene3d><CoordinateSystem3d><Group3d><Obj3d Type=\"SpotLight\"></Obj3d></Group3d>"
        "</CoordinateSystem3d></Scene3d></Canvas>",
        "<Canvas><Scene3d><CoordinateSystem3d><Transform3d Type=\"Rotate3d\"><Obj3d Type=\"Camera\"></Obj3d>"
        "</Transform3d></CoordinateSystem3d></Scene3d></Canvas>",
        "<Canvas><Scene2d><CoordinateSystem2d><ZTicksAt></ZTicksAt></CoordinateSystem2d></Scene2d></Canvas>",
        "<Canvas><Scene2d><CoordinateSystem2d><XTicksAt><VExpr>1</VExpr></XTicksAt></CoordinateSystem2d></Scene2d>"
        "</Canvas>",
        "<Canvas><Scene2d><CoordinateSystem2d><XTicksAt><TickPos><Expr Opt=\"a\">1</Expr></TickPos></XTicksAt>"
        "</CoordinateSystem2d></Scene2d></Canvas>",
        "<Canvas><Scene2d><CoordinateSystem2d><Transform2d Type=\"Scale2d\"><Tr2d><Expr Opt=\"a\"/></Tr2d>"
        "</Transform2d></CoordinateSystem2d></Scene2d></Canvas>",
        "<Canvas><Scene2d><CoordinateSystem2d><Group2d Frames=\"1\"></Group2d></CoordinateSystem2d></Scene2d>"
        "</Canvas>",
        "<Canvas><Scene3d><CoordinateSystem3d><Obj3d Type=\"Camera\"><Img3d><Camera Position=\"1 2\"></Camera>"
        "</Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>",
        "<Canvas><Scene2d><CoordinateSystem2d><Obj2d Type=\"Curve2d\"><Img2d><ClippingBox></ClippingBox></Img2d>"
        "</Obj2d></CoordinateSystem2d></Scene2d></Canvas>",
    };
    for (char const* text : broken) {
        reports().clear();
        Mut::Ref<PlotDocument> doc = read(text);
        EXPECT_FALSE(doc) << text; // some refusals carry no message
        // Reached only when a broken text was accepted; the document still has to be torn down
        // before the loop goes on.
        if (doc)
            doc->tearDown();
    }
}
