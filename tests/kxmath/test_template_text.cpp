/*
 * Turns typed text into formula nodes and checks the resulting trees. TemplateTable parses numbers
 * and identifiers, and show() writes a tree as a short string, so an expected tree can stand in a
 * table of cases. The last test covers the names that the table generates for accented identifiers
 * and the way back from such a name to a node.
 */
#include "glyph/math_node.h"
#include "glyph/math_template.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tark;

namespace {

// Adds a template straight to the table, without XML.
MathTemplate* plain(TemplateTable& t, char const* name, unsigned arity, bool variadic)
{
    auto* m = new MathTemplate(&t, name, true, name, {}, arity, variadic, arity, false, false, false, 0, 0,
                               MathTemplate::no_prio);
    t.add(m);
    return m;
}

// Writes a tree recursively: leaves as name and text, other nodes as name(operands), with a sign
// before each operand of a plus node. The text "-2" gives "plus(-cn 2)".
std::string show(MathNode const* n)
{
    if (!n)
        return "null";
    std::string const& name = n->templ()->name;
    if (name == "ci" || name == "cn")
        return name + " " + n->cat_text();
    std::string s = name + "(";
    for (long i = 0; i < n->count(); ++i) {
        if (i)
            s += ",";
        if (auto p = dynamic_cast<MathPlusNode const*>(n))
            s += p->plus_sign(i) ? "+" : "-";
        s += show(n->operand(i));
    }
    return s + ")";
}

} // namespace

TEST(TemplateText, NumbersAndIdentifiers)
{
    TemplateTable t;

    // Without "power" and "times" an exponent cannot be shown.
    EXPECT_EQ(show(t.number_from_string("1e3").get()), "null");
    EXPECT_EQ(show(t.number_from_string("12").get()), "cn 12");

    plain(t, "power", 2, false);
    plain(t, "times", 2, true);
    struct Case {
        // A leading minus becomes a plus node with one negative operand, and a leading plus is
        // dropped. So "1.5e-3" is 1.5 times 10 to the power of plus(-3). D works like e, and
        // blanks around the parts are allowed. Digits are required on both sides of a decimal
        // point.
        char const* text;
        char const* number;
        char const* ident;
    } const cases[] = {
        {"1.5e-3", "times(cn 1.5,power(cn 10,plus(-cn 3)))", "null"},
        {"-2", "plus(-cn 2)", "null"},
        {" x1 ", "null", "ci x1"},
        {"1x", "null", "null"},
        {"x-1", "null", "null"},
        {"\t+ 7 D +2 ", "times(cn 7,power(cn 10,cn 2))", "null"},
        {"- 3.25", "plus(-cn 3.25)", "null"},
        {"3.", "null", "null"},
        {".5", "null", "null"},
        {"2e", "null", "null"},
        {"", "null", "null"},
        {"x_1", "null", "null"},
        {"Ab9", "null", "ci Ab9"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(show(t.number_from_string(c.text).get()), c.number) << c.text;
        EXPECT_EQ(show(t.ident_from_string(c.text).get()), c.ident) << c.text;
    }
    EXPECT_EQ(t.number_from_string(nullptr).get(), nullptr);
    EXPECT_EQ(t.ident_from_string(nullptr).get(), nullptr);
}

TEST(TemplateText, GeneratedIdentNames)
{
    TemplateTable t;
    MathTemplate* ci = t.get_template("ci");
    MathTemplate* bar = t.get_template("overbar_accent");
    auto accent = [&](char const* x) {
        Mut::Ref<MathNode> a(new MathAccentNode(bar));
        auto* id = new MathIdentNode(ci);
        id->text(x);
        a->append(id);
        return a;
    };
    Mut::Ref<MathNode> x1 = accent("x"), x2 = accent("x"), y = accent("y");
    Mut::Ref<MathNode> plain_x(new MathIdentNode(ci));
    EXPECT_EQ(t.generated_ident_name(plain_x.get()), nullptr);
    EXPECT_EQ(t.generated_ident_name(nullptr), nullptr);
    EXPECT_STREQ(t.generated_ident_name(x1.get()), "-1");
    // Names go by content: a second node equal to the first gets the same name, and a different
    // one gets the next number.
    EXPECT_STREQ(t.generated_ident_name(x2.get()), "-1");
    EXPECT_STREQ(t.generated_ident_name(y.get()), "-2");

    Mut::Ref<MathNode> back = t.decorated_ident("-2");
    ASSERT_NE(back.get(), nullptr);
    // The lookup returns a node of its own that equals the registered one, so changing it leaves y
    // alone.
    EXPECT_NE(back.get(), y.get());
    EXPECT_TRUE(back->is_equal(y.get()));
    // "-3" was never handed out, and "2" lacks the minus sign that generated names start with.
    EXPECT_EQ(t.decorated_ident("-3").get(), nullptr);
    EXPECT_EQ(t.decorated_ident("2").get(), nullptr);
}
