/*
 * Checks formula nodes on their own, without a root or a scene: signs that follow operands, table
 * attributes, the category and text of atoms, copying and comparing, and caret moves. Each test
 * declares a Templates object first, so the template table is destroyed after the nodes that were
 * made from it. Results are read back through the nodes' own accessors.
 */
#include "glyph/math_node.h"
#include "math_test_support.h"
#include "tark/tark_host.h"

#include <gtest/gtest.h>

using namespace Tark;
using MathTest::make_atom;
using MathTest::make_template;

namespace {

// A table of the templates the node tests need, each over one atom layout.
struct Templates {
    Templates()
    {
        ci = make_template(&table, "ci", new LayoutIdentNode);
        cn = make_template(&table, "cn", new LayoutNumberNode);
        plus = make_template(&table, "plus", nullptr, 1000, 1, true);
        tab = make_template(&table, "matrix", nullptr);
    }
    MathNode* ident(char const* t) { return make_atom(ci, t); }
    MathNode* number(char const* t) { return make_atom<MathNumberNode>(cn, t); }
    TemplateTable table;
    MathTemplate *ci, *cn, *plus, *tab;
};

} // namespace

TEST(MathNodePlus, SignsFollowTheOperands)
{
    Templates t;
    Mut::Ref<MathPlusNode> p(new MathPlusNode(t.plus));
    p->append(t.ident("a"));
    p->append(t.ident("b"));
    EXPECT_EQ(p->signs(), "++");
    p->toggle_sign(1);
    EXPECT_EQ(p->signs(), "+-");
    EXPECT_TRUE(p->is_minus());
    EXPECT_FALSE(p->plus_sign(1));
    // The new operand gets a plus and the minus moves along with its operand, so "+-" becomes
    // "++-".
    p->insert(1, t.ident("c"));
    EXPECT_EQ(p->signs(), "++-");
    EXPECT_EQ(p->attribute_string(), "Signs=\"++-\"");
    // The x reads as plus, and a string that is too short is filled up with plus, so "+" for three
    // operands gives "+++".
    p->attribute("Signs", "-x+");
    EXPECT_EQ(p->signs(), "-++");
    p->attribute("Signs", "+");
    EXPECT_EQ(p->signs(), "+++");
    p->toggle_sign(2);
    // Removing an operand takes its own sign away: "++-" becomes "+-", then "-", which is a
    // negation.
    p->remove(0);
    EXPECT_EQ(p->signs(), "+-");
    p->remove(0);
    EXPECT_TRUE(p->is_negate());
    p->toggle_all_signs();
    EXPECT_EQ(p->signs(), "+");
    p->toggle_all_signs();
    // The index is refused before the signs change, so the string stays "-".
    EXPECT_THROW(p->insert(5, t.ident("z")), std::out_of_range);
    EXPECT_EQ(p->signs(), "-");
    EXPECT_EQ(p->cat_type(), 36);
    EXPECT_EQ(p->cat_childs(), 5);
}

TEST(MathNodeTable, Attributes)
{
    Templates t;
    Mut::Ref<MathTableNode> tab(new MathTableNode(t.tab, 2, 3));
    EXPECT_EQ(tab->attribute_string(), "Rows=\"2\",Cols=\"3\"");
    tab->attribute("Rows", "0");
    tab->attribute("Cols", "x");
    EXPECT_EQ(tab->rows(), 2u);
    EXPECT_EQ(tab->cols(), 3u);
    tab->attribute("rowlines", "nnn");
    EXPECT_EQ(tab->rowlines(), nullptr);
    tab->attribute("rowlines", "sn");
    EXPECT_STREQ(tab->rowlines(), "sn");
    tab->attribute("Rows", "4");
    EXPECT_EQ(tab->rows(), 4u);
    EXPECT_EQ(tab->attribute_string(), "Rows=\"4\",Cols=\"3\",rowlines=\"sn\"");
    // A value carrying quotes cannot add entries to the string.
    tab->attribute("framelines", "s\",Rows=\"9");
    // Both quotes inside the value are dropped, so it comes out as one quoted entry and the real
    // Rows entry still reads 4.
    EXPECT_EQ(tab->attribute_string(), "Rows=\"4\",Cols=\"3\",rowlines=\"sn\",framelines=\"s,Rows=9\"");

    Mut::Ref<MathTableNode> copy(static_cast<MathTableNode*>(tab->clone(true)));
    EXPECT_EQ(copy->rows(), 4u);
    EXPECT_STREQ(copy->rowlines(), "sn");
    EXPECT_TRUE(copy->is_equal(tab));
}

TEST(MathNodeAtoms, NumberCategoriesAndKernelText)
{
    Templates t;
    struct Case {
        char const* text;
        long cat;
        std::string kernel;
    } const cases[] = {
        {"", 3, "0"}, {"12", 3, "12"}, {"1.5", 2, "1.5"},
    };
    for (auto const& c : cases) {
        Mut::Ref<MathNode> n(t.number(c.text));
        EXPECT_EQ(n->cat_type(), c.cat) << c.text;
        EXPECT_EQ(n->cat_text(), c.kernel) << c.text;
    }
    // A number ending in the decimal point is completed with a zero in the kernel text, so "3."
    // becomes "3.0".
    std::string three = std::string("3") + decimal_point();
    Mut::Ref<MathNode> n(t.number(three.c_str()));
    EXPECT_EQ(n->cat_type(), 2);
    EXPECT_EQ(n->cat_text(), "3" + std::string(1, decimal_point()) + "0");

    Mut::Ref<MathNode> x(t.ident("x&alpha;"));
    EXPECT_EQ(x->cat_type(), 20);
    EXPECT_EQ(x->cat_text(), "x&alpha;");
    EXPECT_EQ(x->cat_childs(), 0);
    EXPECT_FALSE(x->may_replace(0, x));
}

TEST(MathNodeTree, CloneEqualityAndMarks)
{
    Templates t;
    Mut::Ref<MathNode> e(new MathExprNode(t.tab));
    MathNode* a = t.ident("a");
    e->append(a);
    e->append(t.number("1"));
    // A shallow clone shares the operands and becomes their parent, so a no longer points back to
    // e.
    Mut::Ref<MathNode> shallow(static_cast<MathNode*>(e->clone(false)));
    EXPECT_EQ(shallow->operand(0), a);
    EXPECT_EQ(a->parent(), shallow.get());
    Mut::Ref<MathNode> deep(static_cast<MathNode*>(e->clone(true)));
    EXPECT_NE(deep->operand(0), a);
    EXPECT_TRUE(deep->is_equal(e));
    // The search goes by equality, not identity: the deep clone's operand is a different object.
    EXPECT_TRUE(e->has_node(deep->operand(1)));

    Mut::Ref<MathNode> i1(t.ident("7")), n1(t.number("7")), i2(t.ident("7"));
    EXPECT_TRUE(i1->is_equal(i2));
    EXPECT_FALSE(i1->is_equal(n1));

    deep->operand(1)->ip_operand(true);
    std::vector<long> path;
    EXPECT_TRUE(deep->get_ip_operand_path(path));
    EXPECT_EQ(path, std::vector<long>{1});
    // Clearing the mark at the top clears it in the operands as well.
    deep->ip_operand(false);
    EXPECT_FALSE(deep->has_ip_operand());
}

TEST(MathNodeAtoms, CaretMoves)
{
    Templates t;
    Mut::Ref<MathNode> x(t.ident("ab"));
    EXPECT_EQ(x->caret_pos(), -1); // only a selected atom shows its caret
    x->selected(true);
    EXPECT_EQ(x->caret_pos(), 2);
    // true moves right and false left; at either end the call returns false. With "ab" the caret
    // starts at 2, the end.
    EXPECT_FALSE(x->increment_caret_pos(true));
    EXPECT_TRUE(x->increment_caret_pos(false));
    EXPECT_EQ(x->caret_pos(), 1);
    x->set_caret_pos(false);
    EXPECT_FALSE(x->increment_caret_pos(false));
}
