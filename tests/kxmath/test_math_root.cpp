/*
 * Checks the root that holds a formula tree: what decides whether it is read-only, what a clone
 * and the XML carry, how operand paths lead into the tree, and how it answers as a DOM element.
 * Small glyph classes play the surrounding document: appended below one of them, the root finds a
 * parent's read-only state or a scene. A read-only scene decides first, then an explicit setting,
 * then the parent.
 */
#include "glyph/math_root.h"
#include "math_test_support.h"
#include "mathedit/math_client.h"
#include "mathedit/math_edit_scene.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Tark;
using MathTest::make_atom;
using MathTest::make_template;
using MathTest::xml_of;

namespace {

// Owns the template table the nodes refer to, so each test declares it before its nodes.
struct Templates {
    Templates()
    {
        ci = make_template(&table, "ci", new LayoutIdentNode);
        expr = make_template(&table, "f", nullptr, MathTemplate::no_prio, 2);
    }
    MathNode* ident(char const* t) { return make_atom(ci, t); }
    // f(a, b)
    MathNode* pair()
    {
        auto n = new MathExprNode(expr);
        n->append(ident("a"));
        n->append(ident("b"));
        return n;
    }
    TemplateTable table;
    MathTemplate *ci, *expr;
};

class Parent : public PolyGlyph<Glyph> {
public:
    Parent() : PolyGlyph<Glyph>(0) {}
    bool ro = false;
    bool read_only() const override { return ro; }
};

} // namespace

TEST(MathRoot, ReadOnlyHasThreeStates)
{
    Templates t;
    Mut::Ref<MathRootNode> r(new MathRootNode(t.ident("x")));
    EXPECT_FALSE(r->read_only());
    EXPECT_TRUE(r->inherit_read_only());
    EXPECT_TRUE(r->node()->read_only() == r->read_only());
    Mut::Ref<Parent> p(new Parent);
    p->append(r.get());
    p->ro = true;
    EXPECT_TRUE(r->read_only());
    EXPECT_TRUE(r->node()->read_only());
    p->ro = false;
    r->read_only(true);
    EXPECT_TRUE(r->read_only());
    // Inheriting hides the explicit value without erasing it: the writable parent shows now, and
    // turning inheritance off brings the earlier true back.
    r->inherit_read_only(true);
    EXPECT_FALSE(r->read_only());
    r->inherit_read_only(false);
    EXPECT_TRUE(r->read_only());
    r->read_only(false);
    p->ro = true;
    EXPECT_FALSE(r->read_only());
    // The DOM attribute shows only an explicit setting.
    std::unique_ptr<VarArg> a(r->getAttribute("readonly"));
    // Starts as true so that the false must come from the attribute.
    bool b = true;
    ASSERT_TRUE(a && a->bool_val(b));
    EXPECT_FALSE(b);
    r->removeAttribute("readonly");
    EXPECT_TRUE(r->inherit_read_only());
    EXPECT_EQ(r->getAttribute("readonly"), nullptr);
    BoolArg const on(true);
    r->setAttribute("readonly", &on);
    EXPECT_FALSE(r->inherit_read_only());
    LongArg const one(1);
    r->setAttribute("readonly", &one);
    EXPECT_TRUE(r->read_only_value());
}

TEST(MathRoot, CloneKeepsOnlyTheStyle)
{
    Templates t;
    Mut::Ref<MathRootNode> r(new MathRootNode(t.pair()));
    // An empty string and null both count as unset, which keeps the attributes out of the XML.
    r->style("");
    r->kxType(nullptr);
    EXPECT_EQ(r->style(), nullptr);
    EXPECT_EQ(r->kxType(), nullptr);
    std::string const plain = xml_of(r.get());
    EXPECT_EQ(plain.find("style"), std::string::npos);
    EXPECT_EQ(plain.find("kxType"), std::string::npos);
    r->style("Math <b>");
    r->kxType("_res");
    r->read_only(false);
    EXPECT_NE(xml_of(r.get()).find(" readonly=\"0\" style=\"Math &lt;b&gt;\" kxType=\"_res\">"), std::string::npos);
    // The copy returns to inheriting read-only and loses kxType; a deep one gets its own equal
    // node whose parent is the copy.
    Mut::Ref<Glyph> c(r->clone(true));
    MathRootNode* copy = dynamic_cast<MathRootNode*>(c.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->style(), "Math <b>");
    EXPECT_EQ(copy->kxType(), nullptr);
    EXPECT_TRUE(copy->inherit_read_only());
    EXPECT_NE(copy->node(), r->node());
    EXPECT_TRUE(copy->node()->is_equal(r->node()));
    EXPECT_EQ(copy->node()->parent(), copy);
    Mut::Ref<Glyph> shallow(r->clone(false));
    EXPECT_EQ(static_cast<MathRootNode*>(shallow.get())->node(), r->node());
}

TEST(MathRoot, OneCharacterIsOneLineHigh)
{
    Templates t;
    MathTest::Surface s(4000, 2000);
    // A full stop is far lower than a line, so the height must come from the font rather than from
    // the glyph.
    Mut::Ref<MathRootNode> r(new MathRootNode(t.ident(".")));
    GlyphContext ctx(nullptr, r.get(), &s.view, &s.canvas, &s.canvas);
    Box b;
    r->request(ctx, Box::unconstrained, b);
    MathNodeContext m(ctx, MathRootNode::math_style_of(nullptr));
    // Puts the formula's normal font on the canvas, so that the ascent and descent read below
    // belong to it.
    s.canvas.font(m.info.real_font(MathString::normal), Gauge::local8bit, 0);
    EXPECT_GE(long(b.ascent) + b.descent, s.canvas.font_ascent() + s.canvas.font_descent());
    EXPECT_GT(b.width, 0);
}

TEST(MathRoot, InPlaceOperandPaths)
{
    Templates t;
    Mut::Ref<MathRootNode> r(new MathRootNode(t.pair()));
    std::vector<long> path;
    EXPECT_FALSE(r->get_ip_operand_path(path));
    // The first index names the root's single child, the formula; the rest go down through
    // operands. {0, 1} is therefore operand 1 of the node.
    r->set_ip_operand({0, 1});
    EXPECT_TRUE(r->node()->operand(1)->is_ip_operand());
    EXPECT_TRUE(r->get_ip_operand_path(path));
    EXPECT_EQ(path, (std::vector<long>{0, 1}));
    // There is no operand 5, so nothing is marked, but the earlier mark is gone too.
    r->set_ip_operand({0, 5});
    EXPECT_FALSE(r->node()->has_ip_operand());
    r->set_ip_operand({0});
    EXPECT_TRUE(r->node()->is_ip_operand());
    r->set_ip_operand({});
    // path still holds {0, 1} from above; a failed call empties it.
    EXPECT_FALSE(r->get_ip_operand_path(path));
    EXPECT_TRUE(path.empty());
}

TEST(MathRoot, IsTheElementMath)
{
    Templates t;
    Mut::Ref<MathRootNode> r(new MathRootNode(t.pair()));
    EXPECT_STREQ(r->tagName(), "math");
    EXPECT_EQ(r->nodeType(), 1);
    EXPECT_FALSE(r->hasChildNodes());
    EXPECT_EQ(r->count(), 1);
    EXPECT_THROW(r->appendChild(r.get()), DOMException);
    // The content value keeps the node alive after the root and the first
    // value are gone.
    std::unique_ptr<VarArg> v(r->getAttribute("content"));
    MathNodeArg* arg = dynamic_cast<MathNodeArg*>(v.get());
    ASSERT_NE(arg, nullptr);
    // The clone shares the node and holds it: once r and v are gone, n is valid only through copy.
    std::unique_ptr<VarArg> copy(arg->clone());
    MathNode* n = arg->math_node();
    r = nullptr;
    v.reset();
    EXPECT_EQ(static_cast<MathNodeArg*>(copy.get())->math_node(), n);
    EXPECT_EQ(n->count(), 2);
    char const* sig = "m";
    EXPECT_TRUE(copy->match_type(sig));
    // Replacing the node names the root as parent of the new one only.
    Mut::Ref<MathRootNode> r2(new MathRootNode(t.ident("x")));
    Mut::Ref<MathNode> old(r2->node());
    // The root has one child, so the index 7 still means that one.
    r2->replace(7, n);
    EXPECT_EQ(r2->node(), n);
    EXPECT_EQ(old->parent(), nullptr);
    EXPECT_EQ(n->parent(), r2.get());
    EXPECT_FALSE(r2->empty());
}

namespace {

class FormulaScene : public MathEditScene {
public:
    bool query_array_dimensions(unsigned&, unsigned&, char const*) override { return false; }
    void select_root() override {}
    bool read_only() const override { return ro; }
    // Compares addresses, so only the one shared DOMEditChange object is counted.
    void changed(ChangedAspect const& a) override { domChanges += &a == &DOMEditChange::object_; }
    bool ro = false;
    int domChanges = 0;
};

class Holder : public PolyGlyph<Glyph> {
public:
    explicit Holder(GlyphScene* s) : PolyGlyph<Glyph>(0), mScene(s) {}
    GlyphScene* scene() override { return mScene; }

private:
    // Borrowed: the test declares the scene before the holder, so it outlives it.
    GlyphScene* mScene;
};

// Gives the undo stack something to lose, so that its clearing can be seen.
class NoOp : public Mut::Operation {
public:
    void doit() override {}
    void undo() override {}
};

} // namespace

TEST(MathRoot, InASceneTakesItsStyleAndContent)
{
    Templates t;
    FormulaScene scene;
    Mut::Ref<Holder> sheet(new Holder(&scene));
    Mut::Ref<MathRootNode> r(new MathRootNode(t.ident("x")));
    sheet->append(r.get());
    EXPECT_EQ(MathRootNode::math_style_of(r->scene()), &scene.math_style());
    // A read-only scene wins over an explicit setting.
    r->read_only(false);
    scene.ro = true;
    EXPECT_TRUE(r->read_only());
    scene.ro = false;
    EXPECT_FALSE(r->read_only());
    // New content replaces the tree and ends the undo history.
    scene.undo_stack()->addOp(new NoOp);
    ASSERT_EQ(scene.undo_stack()->taskCount(), 1u);
    MathNodeArg const arg(t.pair());
    // The node itself is taken over, not a copy; the undo stack is emptied and one DOM change is
    // reported.
    r->setAttribute("content", &arg);
    EXPECT_EQ(r->node(), arg.math_node());
    EXPECT_EQ(arg.math_node()->parent(), r.get());
    EXPECT_EQ(scene.undo_stack()->taskCount(), 0u);
    EXPECT_EQ(scene.domChanges, 1);
    // A value that holds no formula is ignored and the tree stays.
    LongArg const wrong(1);
    r->setAttribute("content", &wrong);
    EXPECT_EQ(r->node(), arg.math_node());
}
