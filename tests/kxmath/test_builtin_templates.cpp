/*
 * Checks the templates a new TemplateTable holds before any definitions are read, and how they
 * behave once more are loaded. Text goes through the "ci" template to become a tree, which show
 * turns back into a string for comparison, while edit nodes are built from a template's own rules.
 * Loading XML adds to the same table, so the built-in templates stay available and keep their
 * places in front. The last test also draws nodes on a logging canvas and compares how many bytes
 * they put out.
 */
#include "content_test_support.h"
#include "glyph/math_node.h"
#include "glyph/math_template.h"
#include "math_test_support.h"
#include "mathedit/builtin_templates.h"
#include "mcode/mt_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Tark;

namespace {

// A tree as name(operands); atoms as "ci x"; signs of sums before operands.
using MathTest::show;

// Builds through "ci" whatever the text holds, so the result may belong to another template, such
// as a subscript or an accent. The reference frees the tree after it has been turned into text.
std::string cat(TemplateTable& t, char const* text)
{
    Mut::Ref<MathNode> n(t.get_template("ci")->create_cat_node(text));
    return show(n.get());
}

// Reads definitions given as a literal; the terminating zero is not part of the stream. The result
// is false when they do not read.
bool load(TemplateTable& t, char const* xml)
{
    std::vector<unsigned char> b(xml, xml + std::strlen(xml));
    MTbufferStream in(b.data(), unsigned(b.size()));
    return t.init(in);
}

} // namespace

TEST(BuiltinTemplates, KindsInOrderWithTheirRules)
{
    TemplateTable t;
    char const* const names[] = {"ci", "cn", "string", "dummy", "plus", "minus", "negate", "subscript",
                                 "superscript", "subsupscript", "joinsymb", "overbar_accent", "underbar_accent",
                                 "ast_accent", "prime_accent", "circ_accent", "tilde_accent", "rarr_accent",
                                 "dot_accent", "die_accent", "tdot_accent"};
    // Stops the test on a wrong count, since the loop below indexes the table up to 20.
    ASSERT_EQ(t.size(), 21u);
    for (std::size_t i = 0; i < 21; ++i) {
        MathTemplate* m = t.template_at(i);
        EXPECT_EQ(m->name, names[i]);
        EXPECT_TRUE(m->enter) << names[i];
        EXPECT_EQ(m->table, &t);
        // These two are entry forms only: their edit nodes are sums of the "plus" template, which
        // does the drawing, so they carry no layout.
        bool const layoutless = m->name == "minus" || m->name == "negate";
        EXPECT_EQ(m->layout() == nullptr, layoutless) << names[i];
    }
    // The number of dummies is separate from the arity: "plus" has arity 1 but 2 dummies, and its
    // edit node accordingly opens with two placeholders.
    struct Rule {
        char const* name;
        unsigned arity, dummies;
        bool variadic, assoc, flatten_last;
        int prio;
        char const* keyword;
    } const rules[] = {
        {"ci", 0, 0, false, false, false, MathTemplate::no_prio, "Identifier"},
        {"dummy", 0, 0, false, false, false, MathTemplate::no_prio, "Placeholder"},
        {"plus", 1, 2, true, true, true, 1000, "Addition"},
        {"minus", 2, 2, false, true, true, 1000, "Subtraction"},
        {"negate", 1, 1, false, true, true, 1000, "Negation"},
        {"subscript", 2, 2, false, false, true, MathTemplate::no_prio, "Subscript"},
        {"subsupscript", 3, 3, false, false, true, MathTemplate::no_prio, "Sub- and Superscript"},
        {"joinsymb", 2, 2, true, true, true, MathTemplate::no_prio, "Join Symbols"},
        {"tdot_accent", 1, 1, false, false, true, MathTemplate::no_prio, "Triple Dot"},
    };
    for (auto const& r : rules) {
        MathTemplate* m = t.get_template(r.name);
        ASSERT_NE(m, nullptr) << r.name;
        EXPECT_EQ(m->arity, r.arity) << r.name;
        EXPECT_EQ(m->dummies, r.dummies) << r.name;
        EXPECT_EQ(m->variadic, r.variadic) << r.name;
        EXPECT_EQ(m->assoc, r.assoc) << r.name;
        EXPECT_EQ(m->flatten_last, r.flatten_last) << r.name;
        EXPECT_EQ(m->prio, r.prio) << r.name;
        EXPECT_EQ(m->keyword, r.keyword) << r.name;
    }
    // Accelerators, and the lookup by them.
    EXPECT_EQ(t.get_template(TemplateAccelerator{'+', -1})->name, "plus");
    EXPECT_EQ(t.get_template(TemplateAccelerator{'-', -1})->name, "minus");
    EXPECT_EQ(t.get_template(TemplateAccelerator{'N', 2})->name, "negate");
    EXPECT_EQ(t.get_template(TemplateAccelerator{'_', -1})->name, "subscript");
    EXPECT_EQ(t.get_template(TemplateAccelerator{'?', -1})->name, "dummy");
    // A zero key finds nothing, and for 'N' the second value has to match as well: 2 finds
    // "negate", 1 does not.
    EXPECT_EQ(t.get_template(TemplateAccelerator{0, -1}), nullptr);
    EXPECT_EQ(t.get_template(TemplateAccelerator{'N', 1}), nullptr);
    EXPECT_EQ(t.get_template("overbar_accent")->cat_text(), "&OverBar;");
    EXPECT_EQ(t.get_dummy_template()->text().unparse(), "&placeholder;");
}

TEST(BuiltinTemplates, IdentifierBuilding)
{
    TemplateTable t;
    // An underscore splits only with text before it. The first such one counts and the rest is
    // built in the same way, so "a_b_c" nests to the right and "a__b" keeps "_b" as its index.
    // With nothing after it, it becomes an underbar, once for each underscore. An accent binds to
    // the nearest part: in "y_1&prime;" the prime sits on the 1.
    struct Case {
        char const* text;
        char const* tree;
    } const cases[] = {
        {"x_1", "subscript(ci x,ci 1)"},
        {"x_", "underbar_accent(ci x)"},
        {"_x", "ci _x"},
        {"a__b", "subscript(ci a,ci _b)"},
        {"x&prime;&prime;", "prime_accent(prime_accent(ci x))"},
        {"a_b_c", "subscript(ci a,subscript(ci b,ci c))"},
        {"x__", "underbar_accent(underbar_accent(ci x))"},
        {"x^", "circ_accent(ci x)"},
        {"y_1&prime;", "subscript(ci y,prime_accent(ci 1))"},
        {"&pi;", "ci &pi;"},
        {"-7", "ci -7"},
        {"", "ci "},
    };
    for (auto const& c : cases)
        EXPECT_EQ(cat(t, c.text), c.tree) << c.text;
    EXPECT_EQ(cat(t, nullptr), "ci ");

    // A generated name comes back as a copy of its node.
    Mut::Ref<MathNode> deco(t.get_template("ci")->create_cat_node("z&tilde;"));
    char const* name = t.generated_ident_name(deco.get());
    // The first name handed out is "-1", although the cases above have already built decorated
    // nodes: building takes no name, asking for one does. Until then such a text is an ordinary
    // identifier, as "-7" shows.
    ASSERT_STREQ(name, "-1");
    EXPECT_EQ(cat(t, "-1"), "tilde_accent(ci z)");

    // With the mapping off, the same text is plain again even though the name was handed out. The
    // switches are turned off last because they change how the table builds identifiers from here
    // on.
    t.map_decorated_idents(false);
    EXPECT_EQ(cat(t, "-1"), "ci -1");
    t.underline_in_ident_as_subscript(false);
    EXPECT_EQ(cat(t, "x_1"), "ci x_1");
}

TEST(BuiltinTemplates, EditNodes)
{
    TemplateTable t;
    // Refers to the table rather than copying it, so it also finds the templates loaded further
    // down.
    auto edit = [&](char const* name) {
        Mut::Ref<MathNode> n(t.get_template(name)->create_edit_node());
        return show(n.get());
    };
    // Subtraction and negation come out as sums with a minus sign on the last operand; no node of
    // the "minus" or "negate" template remains.
    EXPECT_EQ(edit("minus"), "plus(+dummy &placeholder;,-dummy &placeholder;)");
    EXPECT_EQ(edit("negate"), "plus(-dummy &placeholder;)");
    EXPECT_EQ(edit("plus"), "plus(+dummy &placeholder;,+dummy &placeholder;)");
    EXPECT_EQ(edit("subsupscript"), "subsupscript(dummy &placeholder;,dummy &placeholder;,dummy &placeholder;)");
    EXPECT_EQ(edit("cn"), "cn ");
    Mut::Ref<MathNode> id(t.get_template("ci")->create_edit_node(MathString(MathString::normal, "q", 1)));
    EXPECT_EQ(show(id.get()), "ci q");

    ASSERT_TRUE(load(t, R"(<mathsetup>
        <content id="seqlike" arity="0*"/>
        <content id="flat" arity="1*" flatten-seq="1,-1"/>
        <content id="grid" arity="0*"><layout><optable><oper/></optable></layout></content>
        <content id="grid23" arity="0*"><layout><optable rows="2" cols="3"><oper/></optable></layout></content>
      </mathsetup>)"));
    // An arity of "0*" allows no operands, yet the edit node gets one placeholder to type into.
    EXPECT_EQ(edit("seqlike"), "seqlike(dummy &placeholder;)");

    MathTemplate* flat = t.get_template("flat");
    Mut::Ref<MathNode> four(flat->create_node());
    for (int i = 0; i < 4; ++i)
        four->append(t.get_dummy_template()->create_node());
    // The range "1,-1" starts at operand 1 and ends at the last one, so with four operands 1 to 3
    // are flattened. Index 0 lies before the range and 4 past the end.
    for (long i = 0; i < 5; ++i)
        EXPECT_EQ(flat->flatten_sequence(four.get(), i), i >= 1 && i <= 3) << i;

    // Without a scene nobody gives a table its size.
    EXPECT_EQ(t.get_template("grid")->create_edit_node(), nullptr);
    // A template without a table layout gives no tabular node, even when a size is passed.
    EXPECT_EQ(t.get_template("ci")->create_tabular_edit_node(2, 2), nullptr);
    Mut::Ref<MathNode> g(t.get_template("grid")->create_tabular_edit_node(2, 2));
    auto* tab = dynamic_cast<MathTableNode*>(g.get());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->rows(), 2u);
    EXPECT_EQ(tab->count(), 4);
    // The size in the definition wins over the one asked for: 5 by 5 becomes 2 by 3, hence six
    // operands.
    Mut::Ref<MathNode> g23(t.get_template("grid23")->create_tabular_edit_node(5, 5));
    EXPECT_EQ(static_cast<MathTableNode*>(g23.get())->cols(), 3u);
    EXPECT_EQ(g23->count(), 6);

    unsigned rows = 0, cols = 0;
    // The size query also fails without a scene, which is why the plain edit node of "grid" above
    // is null.
    EXPECT_FALSE(t.query_array_dimensions(rows, cols, "Matrix"));
}

TEST(BuiltinTemplates, ScriptsAndAccentsApplyToIdentifiersOnly)
{
    TemplateTable t;
    // These references own the trees for the whole test; the cases below hold bare pointers to
    // them.
    Mut::Ref<MathNode> x(t.get_template("ci")->create_node("x"));
    Mut::Ref<MathNode> two(t.get_template("cn")->create_node("2"));
    Mut::Ref<MathNode> hole(t.get_dummy_template()->create_node());
    Mut::Ref<MathNode> bar(t.get_template("ci")->create_cat_node("x&OverBar;"));
    Mut::Ref<MathNode> sub(t.get_template("ci")->create_cat_node("x_1"));
    Mut::Ref<MathNode> sum(t.get_template("plus")->create_edit_node());
    // Scripts and accents take an identifier; the subscript cases show that an accented identifier
    // and a placeholder pass too, while a number or an existing subscript does not. "joinsymb" is
    // wider and accepts a subscript, and "plus" takes a number.
    struct Case {
        char const* templ;
        MathNode* arg;
        bool ok;
    } const cases[] = {
        {"subscript", x, true},      {"subscript", bar, true},   {"subscript", hole, true},
        {"subscript", two, false},   {"subscript", sub, false},  {"tilde_accent", x, true},
        {"tilde_accent", sum, false}, {"joinsymb", sub, true},   {"joinsymb", two, false},
        {"plus", two, true},
    };
    // Proves that the accent was really built. A plain identifier would pass the subscript case as
    // well, and that case would then show nothing.
    ASSERT_EQ(show(bar.get()), "overbar_accent(ci x)");
    for (auto const& c : cases)
        EXPECT_EQ(t.get_template(c.templ)->valid_overlay_arg(c.arg), c.ok) << c.templ << " " << show(c.arg);
}

TEST(BuiltinTemplates, OverlayListingWalksEveryTemplate)
{
    TemplateTable t;
    ASSERT_TRUE(load(t, R"(<mathsetup><content id="f" keywd="Eff" arity="1" enter="false"/></mathsetup>)"));
    std::vector<std::string> seen;
    MathOverlayTemplateInfo last;
    // The call fills the info and moves the position on, and a null position ends the walk. Since
    // the info is reused, it still describes the last template after the loop.
    for (__Position* pos = t.get_first_template_info_position(); pos;) {
        t.get_next_template_info(last, pos);
        seen.push_back(last.name);
    }
    // The 21 built-in templates and the loaded one, which comes last.
    ASSERT_EQ(seen.size(), 22u);
    EXPECT_EQ(seen.front(), "ci");
    EXPECT_STREQ(last.name, "f");
    EXPECT_STREQ(last.keyword, "Eff");
    EXPECT_FALSE(last.enter);
}

TEST(BuiltinTemplates, SumsDrawTheirSignsAndLayoutlessTemplatesNothing)
{
    TemplateTable t;
    // Makes a sum of x and y; the attribute holds one sign character for each operand, in order.
    auto sum = [&](char const* signs) {
        Mut::Ref<MathNode> n(t.get_template("plus")->create_node());
        n->append(t.get_template("ci")->create_node("x"));
        n->append(t.get_template("ci")->create_node("y"));
        n->attribute("Signs", signs);
        return n;
    };
    std::vector<std::size_t> drawn;
    for (char const* signs : {"++", "-+", "+-"}) {
        // A new canvas for each sum, so the log size counts the bytes of that sum alone.
        MathTest::Logged l;
        Mut::Ref<MathNode> n = sum(signs);
        Box b;
        n->request(l.ctx, Box::unconstrained, b);
        EXPECT_GT(b.width, 0) << signs;
        n->draw(l.ctx, Allocation(Point(100, 1000), b));
        drawn.push_back(l.canvas.log.size());
    }
    // A leading plus has no operator; a leading minus and every later sign do.
    EXPECT_EQ(drawn[1], drawn[0] + 1);
    EXPECT_EQ(drawn[2], drawn[0]);

    ASSERT_TRUE(load(t, R"(<mathsetup><content id="bare" arity="1"/></mathsetup>)"));
    MathTest::Logged l;
    Mut::Ref<MathNode> bare(t.get_template("bare")->create_edit_node());
    // Starts with nonzero sizes, so the check fails if request leaves the box untouched instead of
    // setting it to zero.
    Box b(7, 7, 7);
    bare->request(l.ctx, Box::unconstrained, b);
    EXPECT_EQ(b, Box::zero);
    // The allocation has room to draw in, so an empty log comes from the absent layout and not
    // from an empty box.
    bare->draw(l.ctx, Allocation(Point(10, 10), Box(100, 100, 100)));
    EXPECT_TRUE(l.canvas.log.empty());
    EXPECT_TRUE(l.canvas.lines.empty());
}
