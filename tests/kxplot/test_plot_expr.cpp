/*
 * Checks how expression elements turn into command text and XML, and which attributes and children
 * they refuse. The command text is built from an element's text or its entries, with NIL for what
 * is blank, while a Val is a number kept beside that text. The brackets depend on the element:
 * parentheses around a single expression, square brackets around a list and quotes around a title.
 */
#include "plot_fixture.h"

using namespace PlotTest;

namespace {

class ExprTest : public RealFixture {
protected:
    // An element of tag with entries holding the given texts ("" empty).
    template <class T>
    Mut::Ref<T> withEntries(Token tag, std::vector<char const*> texts)
    {
        Mut::Ref<T> e = make<T>(tag);
        // Some elements are born with entries, so those are filled first and new ones are appended
        // when they run out. Appending to an element with a fixed number of entries would fail. An
        // empty string leaves its entry blank but still moves on to the next.
        MDom::Node* n = e->firstChild();
        for (char const* t : texts) {
            if (!n) {
                n = make(tok_IExpr);
                e->appendChild(n);
            }
            if (*t)
                text(n, t);
            n = n->nextSibling();
        }
        return e;
    }
};

} // namespace

TEST_F(ExprTest, ExprOptions)
{
    Mut::Ref<Expr> e = make<Expr>(tok_Expr);
    e->setAttributeString(tok_Opt, "XRange");
    text(e, "-1..1");
    EXPECT_EQ(cmd(e), "  XRange=(-1..1)");
    EXPECT_EQ(xml(e), "<Expr Opt=\"XRange\">-1..1</Expr>");
    Mut::Ref<Expr> blank = make<Expr>(tok_Expr);
    blank->setAttributeString(tok_Opt, "XRange");
    // Text of nothing but spaces counts as blank.
    text(blank, "   ");
    EXPECT_EQ(cmd(blank), "  XRange=NIL");
    Mut::Ref<Expr> odd = make<Expr>(tok_Expr);
    odd->setAttributeString(tok_Opt, "a<b");
    EXPECT_EQ(xml(odd), "<Expr Opt=\"a&lt;b\"></Expr>");
    EXPECT_EQ(domCode([&] { odd->setAttributeString(tok_Opt, ""); }), 15);
    EXPECT_EQ(domCode([&] { odd->setAttributeString(tok_Val, "1"); }), 15);
    // Losing Opt is refused with 3 but adds no report, so the text below holds just the two
    // failures before it.
    EXPECT_EQ(domCode([&] { odd->removeAttribute(tok_Opt); }), 3);
    EXPECT_EQ(reports(), "PlotDom error: empty option name\nPlotDom error: illegal attribute 'Val'\n");

    Mut::Ref<ExprSeq> seq = make<ExprSeq>(tok_ExprSeq);
    seq->setAttributeString(tok_Opt, "Opt");
    // With no entries the whole value is NIL. Later a blank entry keeps its place in the list as
    // NIL.
    EXPECT_EQ(cmd(seq), "  Opt=NIL");
    PlotElement* x = add(seq, tok_IExpr);
    text(x, "x");
    add(seq, tok_IExpr);
    EXPECT_EQ(cmd(seq), "  Opt=[x,NIL]");
    EXPECT_EQ(domCode([&] { seq->appendChild(make(tok_Header)); }), 3);
}

TEST_F(ExprTest, ValuedExpressions)
{
    Mut::Ref<VExpr> v = make<VExpr>(tok_VExpr);
    EXPECT_EQ(xml(v), "<VExpr></VExpr>");
    // The string is read as a number and written back from it, so the spaces around 2.5 are gone
    // in the XML.
    v->setAttributeString(tok_Val, " 2.5 ");
    EXPECT_EQ(v->val(), 2.5);
    EXPECT_EQ(xml(v), "<VExpr Val=\"2.5\"></VExpr>");
    EXPECT_EQ(domCode([&] { v->setAttributeString(tok_Val, "abc"); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: illegal value string [Val='abc']\n");
    reports().clear();
    // The mirror image of Expr, which takes Opt and refuses Val.
    EXPECT_EQ(domCode([&] { v->setAttributeString(tok_Opt, "x"); }), 15);
    EXPECT_EQ(reports(), "PlotDom error: illegal attribute 'Opt'\n");
    // Val is 2.5 but the element has no text, and the command is made from the text.
    EXPECT_EQ(cmd(v), "NIL");

    Mut::Ref<PlotElement> begin = make(tok_ParameterBegin);
    text(begin, "0");
    begin->setAttributeString(tok_Val, "0");
    EXPECT_EQ(cmd(begin), "  ParameterBegin=(0)");
    // A bound outside a coordinate system is always written.
    Mut::Ref<PlotElement> zmin = make(tok_ViewingBoxZMin);
    EXPECT_EQ(cmd(zmin), "  ViewingBoxZMin=NIL");
    Mut::Ref<MDom::Node> clone = begin->cloneNode(true);
    EXPECT_EQ(xml(clone), xml(begin));
}

TEST_F(ExprTest, EntryLists)
{
    Mut::Ref<TextOrientation> t = make<TextOrientation>(tok_TextOrientation);
    // The entries exist from the start, but blank ones are written to neither output. Their number
    // is fixed: append and remove fail, replace works.
    EXPECT_EQ(t->items(), 6u);
    EXPECT_EQ(xml(t), "");
    EXPECT_EQ(cmd(t), "  TextOrientation=NIL");
    EXPECT_EQ(domCode([&] { t->appendChild(make(tok_IExpr)); }), 3);
    t->replaceChild(make(tok_IExpr), t->firstChild());
    Mut::Ref<Matrix3d> m = make<Matrix3d>(tok_Matrix3d);
    EXPECT_EQ(domCode([&] { m->removeChild(m->firstChild()); }), 3);

    Mut::Ref<Matrix2d> m2 = withEntries<Matrix2d>(tok_Matrix2d, {"1", "0", "0", "1"});
    EXPECT_EQ(cmd(m2), "  Matrix2d=[1,0,0,1]");
    EXPECT_EQ(xml(m2), "<Matrix2d><IExpr>1</IExpr><IExpr>0</IExpr><IExpr>0</IExpr><IExpr>1</IExpr></Matrix2d>");
    Mut::Ref<MDom::Node> c = m2->cloneNode(true);
    // The copy has exactly the four filled entries and no blank ones besides.
    EXPECT_EQ(c->items(), 4u);
    EXPECT_EQ(xml(c), xml(m2));

    Mut::Ref<ColorFunc> one = withEntries<ColorFunc>(tok_ColorFunc, {"p"});
    one->setAttributeString(tok_Opt, "FillColorFunction");
    EXPECT_EQ(cmd(one), "  FillColorFunction=(p)");
    Mut::Ref<ColorFunc> rgb = withEntries<ColorFunc>(tok_ColorFunc, {"r", "g", "b"});
    rgb->setAttributeString(tok_Opt, "F");
    EXPECT_EQ(cmd(rgb), "  F=[r,g,b]");
    // A blank first entry voids the whole function, although g and b are filled, unlike in an
    // ExprSeq.
    Mut::Ref<ColorFunc> blank = withEntries<ColorFunc>(tok_ColorFunc, {"", "g", "b"});
    blank->setAttributeString(tok_Opt, "F");
    EXPECT_EQ(cmd(blank), "  F=NIL");
    EXPECT_EQ(xml(blank), "");
    // The fourth entry is still accepted and the fifth is refused. The count of 4 afterwards shows
    // which of the two calls failed.
    EXPECT_EQ(domCode([&] { rgb->appendChild(make(tok_IExpr)); rgb->appendChild(make(tok_IExpr)); }), 3);
    EXPECT_EQ(rgb->items(), 4u);
}

TEST_F(ExprTest, TextElements)
{
    PlotElement* h = add(canvas, tok_Header);
    text(h, "a \"quote\"");
    // A header is a string, so its quotes are escaped for the command with backslashes. In the XML
    // they become entities.
    EXPECT_EQ(cmd(h), "  Header=\"a \\\"quote\\\"\"");
    Mut::Ref<PlotElement> name = make(tok_ParameterName);
    text(name, "t");
    EXPECT_EQ(cmd(name), "  ParameterName=(t)");
    Mut::Ref<MDom::Node> c = h->cloneNode(true);
    EXPECT_EQ(xml(c), "<Header>a &quot;quote&quot;</Header>");
}
