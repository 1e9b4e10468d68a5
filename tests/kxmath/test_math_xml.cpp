/*
 * Reads formulas from XML into node trees and compares what comes back out. Reader joins the
 * template table, the content handler and the parser: read() parses one document and leaves the
 * captured stderr text and the flags for the test to look at, while the tree is returned as a
 * counted reference. xml_of() turns the tree into text again, and the round trips rest on that
 * pair. Other tests look at single settings in the tree, at the exact error messages, at escaping
 * and at the nesting limit. The table lives as long as its Reader, so several reads in one test
 * share it.
 */
#include "content_test_support.h"
#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "math_test_support.h"
#include "mathedit/math_xml.h"
#include "mcode/mt_stream.h"
#include "tark/tark_host.h"
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Tark;

namespace {

using MathTest::xml_of;

// Taken from the handler, so that the documents built here are in the namespace it accepts.
std::string const NS = MathEditContentHandler::nameSpace();

// attrs is put straight after the closing quote of the namespace, so a non-empty value has to
// begin with a blank, as in " readonly=\"1\"".
std::string math(std::string const& inner, std::string const& attrs = "")
{
    return "<math xmlns=\"" + NS + "\"" + attrs + ">" + inner + "</math>";
}

// A table with the shipped template definitions, and a reader over it.
struct Reader {
    // A constructor cannot use the ASSERT macros, which return from the function; a failed load is
    // recorded here and the test runs on.
    Reader()
    {
        EXPECT_TRUE(MathTest::init_templates(table, MathTest::shipped_templates_xml()));
    }

    // Reads one formula; err gets what the reader reported.
    Mut::Ref<MathRootNode> read(std::string const& xml)
    {
        MathEditContentHandler h(&table);
        Xml::Parser p(&h, true, nullptr);
        // googletest allows one stderr capture at a time, so it has to be ended before the next
        // read. Catching the exception below makes sure that GetCapturedStderr() is reached for
        // fatal input too.
        testing::internal::CaptureStderr();
        threw = false;
        try {
            parsed = p.parse(xml.data(), unsigned(xml.size()), true);
        } catch (BadMathEditContent const&) {
            threw = true;
        }
        err = testing::internal::GetCapturedStderr();
        finished = h.finished;
        // After a throw the handler is not asked for a node and the caller gets a null reference.
        // Otherwise r takes its own reference before the handler is reset.
        Mut::Ref<MathRootNode> r(threw ? nullptr : h.node());
        h.reset();
        return r;
    }

    TemplateTable table;
    std::string err;
    bool threw = false, parsed = false, finished = false;
};

std::string repeat(std::string const& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

TEST(FormulaXml, ReadFormulasWriteBackByteForByte)
{
    Reader rd;
    // The inputs are spelled just as the writer spells them, with its attribute order and the
    // blank before "/>", because the comparison is by bytes. A case in another spelling would fail
    // here even if it is read correctly.
    std::string const cases[] = {
        math("<plus sgn=\"+-\"><ident>x</ident><ident>y</ident></plus>"),
        math("<expr tmp=\"divide\"><num>1.5</num><expr tmp=\"sqrt\"><ident>x</ident></expr></expr>",
             " readonly=\"1\" style=\"Math &amp; more\" kxType=\"_res\""),
        math("<tab tmp=\"matrix\" rows=\"1\" cols=\"2\" rowl=\"s\" coll=\"d\" frl=\"s\"><num>1</num><plh ipop=\"1\" "
             "/></tab>",
             " readonly=\"0\""),
        math("<isubsup><ident>x</ident><num>1</num><num>2</num></isubsup>"),
        math("<irow><isub><ident>a</ident><ident>i</ident></isub><isup><ident>b</ident><ident>n</ident></isup>"
             "<iacc nm=\"OverBar\"><ident>c</ident></iacc></irow>"),
        math("<str>a &lt;b&gt; &amp; c</str>"),
        math("<ident>a<chr nm=\"alpha\" />b</ident>"),
        math("<num>1<chr nm=\"gt\" />2</num>"),
        math("<num><chr nm=\"gt\" />1.5e-3</num>"),
        math("<num><chr nm=\"lpar\" /> 1</num>"),
        math("<expr tmp=\"sum\"><ident>f</ident><ident>i</ident><num>1</num><ident ipop=\"1\">n</ident></expr>"),
    };
    for (std::string const& c : cases) {
        Mut::Ref<MathRootNode> r = rd.read(c);
        ASSERT_TRUE(r) << c << "\n" << rd.err;
        EXPECT_EQ(rd.err, "");
        EXPECT_TRUE(rd.finished);
        EXPECT_EQ(xml_of(r.get()), c);
    }
}

TEST(FormulaXml, NodesAndSettingsRead)
{
    Reader rd;
    Mut::Ref<MathRootNode> r = rd.read(math("<plus sgn=\"+-\"><ident>x</ident><ident>y</ident></plus>"));
    ASSERT_TRUE(r);
    MathPlusNode* p = dynamic_cast<MathPlusNode*>(r->node());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->signs(), "+-");
    // Without a readonly attribute the root takes the setting from its surroundings.
    EXPECT_TRUE(r->inherit_read_only());

    r = rd.read(math("<ident>a<chr nm=\"alpha\"/>b</ident>"));
    ASSERT_TRUE(r);
    // A named character counts as one: "a", alpha and "b" make three. The 5 is the length of the
    // name "alpha".
    MathString expect(MathString::normal, "a", 1), alpha;
    ASSERT_TRUE(MathString::parse_char_name(alpha, "alpha", 5));
    expect.append(alpha);
    expect.append(MathString::normal, "b", 1);
    EXPECT_TRUE(r->node()->text() == expect);
    EXPECT_EQ(r->node()->text().count(), 3u);

    r = rd.read(math("<num>1.5</num>"));
    ASSERT_TRUE(r);
    // XML has a plain dot, but the text in the tree uses whatever decimal_point() returns, so the
    // expected string is built with it.
    std::string const num = std::string("1") + decimal_point() + "5";
    EXPECT_EQ(r->node()->text().unparse(), num);

    r = rd.read(math("<plh/>", " readonly=\"true\""));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    EXPECT_FALSE(r->inherit_read_only());
    EXPECT_TRUE(r->read_only());
    // "yes" is not taken as a value: the root goes back to inheriting, and the attribute is
    // missing when the formula is written.
    r = rd.read(math("<plh/>", " readonly=\"yes\""));
    EXPECT_TRUE(r->inherit_read_only());
    EXPECT_EQ(xml_of(r.get()), math("<plh />"));

    r = rd.read(math("<tab tmp=\"matrix\"/>"));
    MathTableNode* t = dynamic_cast<MathTableNode*>(r->node());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 0u);
    EXPECT_EQ(t->cols(), 0u);
    // An empty table is written with a start and an end tag, not in the short form it was read
    // from.
    EXPECT_EQ(xml_of(r.get()), math("<tab tmp=\"matrix\"></tab>"));
    // Blanks around a number are accepted. A rowl made up of "n" alone is kept as no lines, so
    // rowlines() returns null instead of "nn".
    r = rd.read(math("<tab tmp=\"matrix\" rows=\" 2 \" cols=\"2\" rowl=\"nn\"/>"));
    t = dynamic_cast<MathTableNode*>(r->node());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 2u);
    EXPECT_EQ(t->rowlines(), nullptr);

    r = rd.read(math("<iacc nm=\"OverBar\"><ident>x</ident></iacc>"));
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->node()->type_name(), "overbar_accent");

    r = rd.read(math("<plus><ident>x</ident><ident>y</ident></plus>"));
    ASSERT_TRUE(r);
    // A missing sgn stands for a plus per operand.
    EXPECT_EQ(static_cast<MathPlusNode*>(r->node())->signs(), "++");

    // The last of several top-level nodes wins.
    r = rd.read(math("<ident>x</ident><num>2</num>"));
    EXPECT_EQ(r->node()->text().unparse(), "2");

    // The kit's clipboard offers no formats.
    EXPECT_FALSE(MathNode::is_on_clipboard());
    EXPECT_EQ(MathNode::get_from_clipboard(&rd.table), nullptr);
}

TEST(FormulaXml, ErrorsAreReportedAsGiven)
{
    Reader rd;
    // message is the complete stderr text, and fatal tells whether BadMathEditContent is thrown.
    // The table cases mark out the limit of 10000 cells: 100 by 100 passes without any cell given,
    // 101 by 100 is refused when empty, and the same 101 by 100 passes when its 10100 cells are
    // there.
    struct Case {
        std::string xml;
        char const* message;
        bool fatal;
    } const cases[] = {
        {math("<ident><ident>x</ident></ident>"), "Error in math: illegal <ident>\n", true},
        {math("<num><num>1</num></num>"), "Error in math: illegal <num>\n", true},
        {math("<expr tmp=\"divide\"><chr nm=\"alpha\"/></expr>"), "Error in math: illegal <chr>\n", true},
        {math("<ident><chr/></ident>"), "Error in math: chr@nm missing\n", true},
        {math("<ident><chr nm=\"nosuch\"/></ident>"), "Error in math: chr@nm 'nosuch' unknown\n", true},
        {math("<expr/>"), "Error in math: expr@tmp missing\n", true},
        {math("<expr tmp=\"zz\"/>"), "Error in math: expr@tmp 'zz' unknown\n", true},
        {math("<tab/>"), "Error in math: tab@tmp missing\n", true},
        {math("<tab tmp=\"zz\"/>"), "Error in math: tab@tmp 'zz' unknown\n", true},
        {math("<iacc/>"), "Error in math: iacc@nm missing\n", true},
        {math("<iacc nm=\"Foo\"/>"), "Error in math: iacc@nm 'Foo' unknown\n", true},
        {math("<iacc nm=\"UnderBar\"><ident>x</ident></iacc>"), "", false},
        {math("<rows/>"), "Error in math: illegal element\n", true},
        {math("<expr tmp=\"divide\"><foo><ident>q</ident></foo><ident>x</ident></expr>"),
         "Error in math: unknown element or attribute 'foo'\n", false},
        {math("<ident bar=\"1\">x</ident>"), "Error in math: unknown element or attribute 'bar'\n", false},
        {math("<other:ident xmlns:other=\"urn:x\">x</other:ident><ident>y</ident>"),
         "Error in math: unknown namespace 'urn:x'\n", false},
        {math("<tab tmp=\"matrix\" rows=\"-1\" cols=\"2\"/>"),
         "Error in math: tab@rows -1 and tab@cols 2 out of range\n", true},
        {math("<tab tmp=\"matrix\" rows=\"101\" cols=\"100\"/>"),
         "Error in math: tab@rows 101 and tab@cols 100 out of range\n", true},
        {math("<tab tmp=\"matrix\" rows=\"100\" cols=\"100\"/>"), "", false},
        {math("<tab tmp=\"matrix\" rows=\"1\" cols=\"10001\"><num>1</num></tab>"),
         "Error in math: tab@rows 1 and tab@cols 10001 out of range\n", true},
        // A matrix the kernel sent, every cell present, is read back.
        {math("<tab tmp=\"matrix\" rows=\"101\" cols=\"100\">" + repeat("<num>1</num>", 10100) + "</tab>"), "",
         false},
        {math("<ident><plh/></ident>"), "Error in math: illegal element\n", true},
    };
    for (auto const& c : cases) {
        Mut::Ref<MathRootNode> r = rd.read(c.xml);
        EXPECT_EQ(rd.err, c.message) << c.xml;
        EXPECT_EQ(rd.threw, c.fatal) << c.xml;
        // A message alone does not end the read: cases that report an unknown element, attribute
        // or namespace still have to yield a formula.
        if (!c.fatal) {
            EXPECT_TRUE(r) << c.xml;
        }
    }
    // A skipped element leaves the rest in place.
    Mut::Ref<MathRootNode> r = rd.read(cases[13].xml);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->node()->count(), 1);
    EXPECT_EQ(r->node()->operand(0)->text().unparse(), "x");
}

TEST(FormulaXml, AttributeValuesCannotInjectMarkup)
{
    Reader rd;
    Mut::Ref<MathRootNode> r = rd.read(math("<tab tmp=\"matrix\" rows=\"1\" cols=\"1\"><num>1</num></tab>"));
    ASSERT_TRUE(r);
    MathTableNode* t = static_cast<MathTableNode*>(r->node());
    // The value would close the attribute and open an element of its own if it were written
    // unescaped.
    t->attribute("rowlines", "s\"><evil/>");
    t->attribute("framelines", "&x;");
    r->style("a\"b");
    // The literal is split because a hex escape takes as many hex digits as follow, and the "e"
    // would become part of it. The byte 0xff cannot occur in UTF-8, and it is dropped on writing,
    // which leaves "_res".
    r->kxType("_r\xff" "es");
    std::string const out = xml_of(r.get());
    EXPECT_NE(out.find(" kxType=\"_res\""), std::string::npos) << out;
    EXPECT_EQ(out.find("<evil"), std::string::npos) << out;
    EXPECT_NE(out.find("rowl=\"s&quot;&gt;&lt;evil/&gt;\""), std::string::npos) << out;
    EXPECT_NE(out.find("frl=\"&amp;x;\""), std::string::npos) << out;
    Mut::Ref<MathRootNode> back = rd.read(out);
    ASSERT_TRUE(back) << rd.err;
    // Reading undoes the escaping: the tree holds the raw text again, and writing it once more
    // gives the same bytes.
    EXPECT_STREQ(static_cast<MathTableNode*>(back->node())->rowlines(), "s\"><evil/>");
    EXPECT_STREQ(back->style(), "a\"b");
    EXPECT_EQ(xml_of(back.get()), out);
}

namespace {

// A random formula as XML, from every element kind.
std::string random_node(std::mt19937& rng, int depth)
{
    static char const* const names[] = {"alpha", "beta", "pi", "infin"};
    auto letters = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char('a' + rng() % 26);
        return s;
    };
    std::string const ip = rng() % 9 == 0 ? " ipop=\"1\"" : "";
    int const kind = int(rng() % (depth > 0 ? 10 : 4));
    switch (kind) {
    case 0:
        return "<ident" + ip + ">" + letters(1 + rng() % 3) +
               (rng() % 2 ? std::string("<chr nm=\"") + names[rng() % 4] + "\" />" : "") + "</ident>";
    case 1: return "<num" + ip + ">" + std::to_string(rng() % 1000) + (rng() % 2 ? ".25" : "") + "</num>";
    // The first run of letters may be empty, so that some strings begin with a blank, which has to
    // survive reading.
    case 2: return "<str" + ip + ">" + letters(rng() % 4) + " &amp; " + letters(2) + "</str>";
    case 3: return "<plh" + ip + " />";
    case 4: {
        // One sign is added per operand, so sgn is as long as the list of operands.
        int const n = 1 + int(rng() % 3);
        std::string sg, ops;
        for (int i = 0; i < n; ++i) {
            sg += rng() % 2 ? '+' : '-';
            ops += random_node(rng, depth - 1);
        }
        return "<plus sgn=\"" + sg + "\"" + ip + ">" + ops + "</plus>";
    }
    case 5: return "<expr tmp=\"divide\"" + ip + ">" + random_node(rng, depth - 1) + random_node(rng, depth - 1) +
                   "</expr>";
    case 6: return "<isub" + ip + "><ident>x</ident>" + random_node(rng, depth - 1) + "</isub>";
    case 7: return "<iacc nm=\"tilde\"" + ip + ">" + random_node(rng, depth - 1) + "</iacc>";
    // The operand count matches the announced shape: 1 * 2 = 2 cells.
    case 8: return "<tab tmp=\"matrix\" rows=\"1\" cols=\"2\" frl=\"s\"" + ip + ">" + random_node(rng, depth - 1) +
                   random_node(rng, depth - 1) + "</tab>";
    default: return "<expr tmp=\"sqrt\"" + ip + ">" + random_node(rng, depth - 1) + "</expr>";
    }
}

} // namespace

TEST(FormulaXml, RandomFormulasRoundTrip)
{
    Reader rd;
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(1214);
    for (int round = 0; round < 200; ++round) {
        std::string const x = math(random_node(rng, 3));
        Mut::Ref<MathRootNode> r = rd.read(x);
        ASSERT_TRUE(r) << x << "\n" << rd.err;
        std::string const out = xml_of(r.get());
        Mut::Ref<MathRootNode> again = rd.read(out);
        ASSERT_TRUE(again) << out;
        // Checked in steps: the output is stable when read again, the two trees are equal, and the
        // output is the input itself. The first two help to tell a reading error from a mere
        // difference in spelling.
        EXPECT_EQ(xml_of(again.get()), out) << "input " << x;
        EXPECT_TRUE(again->node()->is_equal(r->node())) << x;
        EXPECT_EQ(out, x);
    }
}

TEST(FormulaXml, NestingIsBounded)
{
    Reader rd;
    // Gives levels + 1 levels of nesting, as the innermost ident counts too. With a limit of 1000,
    // nested(999) is the deepest formula accepted and nested(1000) is one too many.
    auto nested = [](int levels) {
        std::string s;
        for (int i = 0; i < levels; ++i)
            s += "<expr tmp=\"sqrt\">";
        s += "<ident>x</ident>";
        for (int i = 0; i < levels; ++i)
            s += "</expr>";
        return math(s);
    };
    std::string const deepest = nested(MathEditContentHandler::max_depth - 1);
    Mut::Ref<MathRootNode> r = rd.read(deepest);
    ASSERT_TRUE(r) << rd.err;
    EXPECT_EQ(xml_of(r.get()), deepest);
    // The deepest tree allowed is measured and drawn.
    MathTest::app();
    Qt_Pixmap_Canvas canvas(Extension(0, 0, 200, 200), nullptr, 1440);
    GlyphContext ctx(nullptr, r.get(), nullptr, &canvas, &canvas);
    Box b;
    // request() fills b, and draw() needs that box for its allocation, so the order matters.
    r->request(ctx, Box::unconstrained, b);
    EXPECT_GT(b.width, 0);
    r->draw(ctx, Allocation(Point(0, 100), b));
    // ctx was set up on the old tree, so it should not be used once r is reassigned.
    r = rd.read(nested(MathEditContentHandler::max_depth));
    EXPECT_TRUE(rd.threw);
    EXPECT_EQ(rd.err, "Error in math: nesting deeper than 1000 levels\n");
}
