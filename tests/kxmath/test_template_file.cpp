/*
 * Loads template definitions from XML text into a TemplateTable and checks what the table holds
 * afterwards. The load() helper wraps the text in a ChunkStream and passes it to init(), which
 * adds to what the table already has, so one table can take several loads in a row. Some tests
 * read the shipped definitions, others feed in small broken or extreme ones. They check the result
 * of the load as well as the templates left behind, because a failed load can still leave usable
 * entries.
 */
#include "content_test_support.h"
#include "glyph/math_template.h"
#include "layout/math_layout.h"
#include "math_test_support.h"
#include "mcode/mt_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace Tark;

namespace {

// Hands out at most `chunk` bytes per read; the end shows only at the end.
class ChunkStream : public MTstream {
public:
    ChunkStream(std::string d, unsigned chunk = 512) : data(std::move(d)), chunk(chunk) {}
    int32_t read(void* dst, unsigned n, unsigned& got) override
    {
        // Takes the smallest of the request, the chunk size and the bytes left. At the end got is
        // 0 with status Ok, so a reader has to consult eom() to tell the end from an error.
        got = unsigned(std::min<std::size_t>({n, chunk, data.size() - pos}));
        std::memcpy(dst, data.data() + pos, got);
        pos += got;
        return st = Ok;
    }
    // The stream is read-only: a write reports 0 bytes put and leaves the error status -1 behind.
    int32_t write(void const*, unsigned, unsigned& put) override { return put = 0, st = -1; }
    int32_t flush() override { return Ok; }
    bool eom() const override { return pos == data.size(); }
    int32_t status() override { return st; }
    int32_t status(long s) override { return st = int32_t(s); }

    std::string data;
    std::size_t pos = 0;
    unsigned chunk;
    int32_t st = Ok;
};

// Returns the result of init(). A small chunk makes the parser meet tags and names that are cut in
// the middle.
bool load(TemplateTable& t, std::string const& xml, unsigned chunk = 512)
{
    ChunkStream s(xml, chunk);
    return t.init(s);
}

using MathTest::fixture_path;
using MathTest::slurp;

} // namespace

TEST(TemplateFile, ShippedFileCoversEveryMathContentName)
{
    std::string const xml = MathTest::shipped_templates_xml();
    ASSERT_FALSE(xml.empty());
    // The formula kinds that the table builds itself.
    char const* const builtin[] = {"plus", "negate", "subscript"};
    // Chunks of 7 bytes split most tags over several reads; the result must be the same as with
    // 512.
    for (unsigned chunk : {512u, 7u}) {
        TemplateTable t;
        ASSERT_TRUE(load(t, xml, chunk)) << "chunk " << chunk;
        std::ifstream names(fixture_path("mathcontent_names.txt"));
        std::string name;
        int n = 0;
        while (names >> name) {
            ++n;
            MathTemplate* m = t.get_template(name.c_str());
            ASSERT_NE(m, nullptr) << name;
            // A name outside the built-in kinds must come with a layout from the file, while the
            // built-in ones merely have to exist.
            if (std::find_if(std::begin(builtin), std::end(builtin),
                             [&](char const* b) { return name == b; }) == std::end(builtin)) {
                EXPECT_NE(m->layout(), nullptr) << name;
            }
        }
        // Also catches a names file that could not be opened, for then the loop above would check
        // nothing and n would be 0.
        EXPECT_EQ(n, 23);
        EXPECT_NE(t.get_template("matrix")->table_layout, nullptr);
        MathTemplate* power = t.get_template("power");
        EXPECT_EQ(power->arity, 2u);
        EXPECT_FALSE(power->variadic);
        MathTemplate* times = t.get_template("times");
        EXPECT_TRUE(times->variadic);
        EXPECT_TRUE(times->assoc);
        EXPECT_EQ(times->prio, 2000);
        EXPECT_EQ(t.get_template("seq")->dummies, 1u);
    }
}

TEST(TemplateFile, ContentErrorsAndReplacement)
{
    TemplateTable t;
    // A fresh table already holds its built-in templates; the sizes and positions below are
    // counted from this base.
    std::size_t const base = t.size();
    ASSERT_EQ(base, 21u);

    // No root element: an XML error, and only the built-ins.
    EXPECT_FALSE(load(t, ""));
    EXPECT_EQ(t.size(), base);

    // Keeping the pointer shows that the refused redefinition neither replaced nor doubled the
    // built-in template.
    MathTemplate* cn = t.get_template("cn");
    EXPECT_FALSE(load(t, R"(<mathsetup><content id="cn" arity="0"/></mathsetup>)"));
    EXPECT_EQ(t.get_template("cn"), cn);
    EXPECT_EQ(t.size(), base);

    EXPECT_TRUE(load(t, R"(<mathsetup>
        <content id="fenced" keywd="First" arity="1"/>
        <content id="g" arity="1"/>
        <content id="fenced" keywd="Second" arity="1"/></mathsetup>)"));
    // Three definitions add two entries, because the second "fenced" takes the place of the first.
    // An entry without keywd, such as "g", uses its id as keyword.
    ASSERT_EQ(t.size(), base + 2);
    EXPECT_EQ(t.get_template("fenced")->keyword, "Second");
    EXPECT_EQ(t.get_template("g")->keyword, "g");
    EXPECT_EQ(t.get_template("fenced")->layout(), nullptr);
    // The replacement keeps the position of the first definition.
    EXPECT_EQ(t.template_at(base)->name, "fenced");
    EXPECT_EQ(t.template_at(base + 1)->name, "g");

    // changecontent edits the existing template in place, which is why the cn pointer taken
    // earlier sees the new values. It needs a known id; "nope" is an error.
    EXPECT_TRUE(load(t, R"(<mathsetup><changecontent id="cn" keywd="Zahl" prio="7" accel="ctrl+N"/></mathsetup>)"));
    EXPECT_EQ(cn->keyword, "Zahl");
    EXPECT_EQ(cn->prio, 7);
    EXPECT_EQ(cn->accel.key, 'N');
    EXPECT_EQ(cn->accel.modifiers, 2);
    EXPECT_FALSE(load(t, R"(<mathsetup><changecontent id="nope" keywd="x"/></mathsetup>)"));
}

TEST(TemplateFile, MalformedLayoutsAreErrors)
{
    // Several cases differ from a valid one in a single rule. Case a puts indexed operands into an
    // oprow under the fixed arity 2 and fails, while b has arity 2* and a plain oper and loads. An
    // arity has to be given and to contain a number, so "*" alone fails, and f asks for 3 dummies
    // with just 2 operands.
    struct Case {
        char const* xml;
        bool ok;
    } const cases[] = {
        {R"(<content id="a" arity="2"><layout><oprow><oper idx="0"/><mo>+</mo><oper idx="1"/></oprow></layout></content>)",
         false},
        {R"(<content id="b" arity="2*"><layout><oprow><oper/><mo>+</mo></oprow></layout></content>)", true},
        {R"(<content id="c" arity="2"><layout><msub><oper idx="0"/></msub></layout></content>)", false},
        {R"(<content id="d" arity="1"><layout><mrow></mrow></layout></content>)", false},
        {R"(<content id="e" arity="*"/>)", false},
        {R"(<content id="f" arity="2" dummies="3"/>)", false},
        {R"(<content id="g" arity="1"><layout><oper idx="0" slant="sideways"/></layout></content>)", false},
        {R"(<content id="h" arity="1"><layout><mo form="around">x</mo></layout></content>)", false},
        {R"(<content id="i"/>)", false},
        {R"(<content id="j" arity="1"><layout><mi>x</mi></layout></content>)", true},
        {R"(<content id="k" arity="1"><bogus/></content>)", false},
        {R"(<content id="l" arity="1"><content id="m" arity="1"/></content>)", false},
        {R"(<content id="n" arity="0*"><layout><optable rows="2" cols="2"><oper/></optable></layout></content>)",
         true},
        {R"(<content id="o" arity="1"><layout><mfrac linethickness="-1"><oper idx="0"/><mn>2</mn></mfrac></layout></content>)",
         false},
    };
    for (auto const& c : cases) {
        // A new table for each case keeps one definition from influencing the next.
        TemplateTable t;
        EXPECT_EQ(load(t, std::string("<mathsetup>") + c.xml + "</mathsetup>"), c.ok) << c.xml;
    }
    TemplateTable t;
    // The text ends inside an open content element, so the load fails and the half-read template
    // is not added.
    EXPECT_FALSE(load(t, "<mathsetup><content id=\"x\" arity=\"1\">"));
    EXPECT_EQ(t.get_template("x"), nullptr);
}

TEST(TemplateAccelerator, Parse)
{
    struct Case {
        char const* text;
        bool ok;
        // A modifiers value of -1 goes with a key given without any modifier. Blank or null text
        // is valid and gives 0 for both. Ctrl counts 2 and shift with ctrl 3; shift alone before a
        // letter is refused, and so is a lower-case letter after ctrl.
        int key, modifiers;
    } const cases[] = {
        {nullptr, true, 0, 0},     {"  ", true, 0, 0},         {"+", true, '+', -1},
        {" ? ", true, '?', -1},    {"ctrl+N", true, 'N', 2},   {" Shift + ctrl + 5 ", true, '5', 3},
        {"shift+A", false, 0, 0},  {"ctrl+n", false, 0, 0},    {"ab", false, 0, 0},
        {"ctrl+", false, 0, 0},    {"CTRL+SHIFT+Z", true, 'Z', 3},
    };
    for (auto const& c : cases) {
        TemplateAccelerator a;
        EXPECT_EQ(a.parse(c.text), c.ok) << (c.text ? c.text : "null");
        // After a failed parse the fields are not looked at; nothing is promised about them.
        if (c.ok) {
            EXPECT_EQ(a.key, c.key) << c.text;
            EXPECT_EQ(a.modifiers, c.modifiers) << c.text;
        }
    }
    EXPECT_TRUE((TemplateAccelerator{0, -1}.is_void()));
    // A modifier does not make up for an unusable key: 17 with ctrl counts as void, 'A' with ctrl
    // does not.
    EXPECT_TRUE((TemplateAccelerator{17, 2}.is_void()));
    EXPECT_FALSE((TemplateAccelerator{'A', 2}.is_void()));
}

TEST(TemplateFile, BoxesWithoutTheirChildrenAreDropped)
{
    // An end tag that fails leaves its box with fewer children than its kind
    // lays out; such a layout would ask for a missing child when a formula
    // is drawn. The template is kept, without a layout.
    char const* const layouts[] = {
        R"(<munder accent="true"><mo form="prefix">[</mo><mo form="postfix"></mo></munder>)",
        R"(<mrow><mover><oper idx="0"/></mover><mi>x</mi></mrow>)",
        R"(<munderover><oper idx="0"/><mi>x</mi></munderover>)",
        R"(<mfrac><oper idx="0"/></mfrac>)",
        R"(<msqrt><oprow><oper/></oprow></msqrt>)",
    };
    MathTest::Surface s(3000, 3000);
    for (char const* l : layouts) {
        TemplateTable t;
        std::string const xml =
            std::string(R"(<mathsetup><content id="t" arity="2"><layout>)") + l + "</layout></content></mathsetup>";
        // The load as a whole reports failure, yet the template must be found below, with its
        // layout dropped.
        EXPECT_FALSE(load(t, xml)) << l;
        MathTemplate* m = t.get_template("t");
        ASSERT_NE(m, nullptr) << l;
        EXPECT_EQ(m->layout(), nullptr) << l;
        // The node gets both operands of arity 2, so that any trouble in request() or draw() would
        // come from the dropped layout and not from missing operands.
        Mut::Ref<MathNode> n(m->create_node());
        n->append(t.get_template("ci")->create_node("a"));
        n->append(t.get_template("ci")->create_node("b"));
        Box box;
        EXPECT_NO_THROW(n->request(s.ctx, Box::unconstrained, box)) << l;
        EXPECT_NO_THROW(n->draw(s.ctx, Allocation(Point(100, 1000), Box::unconstrained))) << l;
    }
}

TEST(TemplateFile, NestingIsBounded)
{
    // Boxes are checked, laid out and freed recursively: a file nesting
    // them without end overflowed the stack.
    auto nested = [](int n) {
        std::string xml = R"(<mathsetup><content id="t" arity="1"><layout>)";
        for (int i = 0; i < n; ++i)
            xml += "<mrow>";
        xml += R"(<oper idx="0"/>)";
        for (int i = 0; i < n; ++i)
            xml += "</mrow>";
        return xml + "</layout></content></mathsetup>";
    };
    TemplateTable shallow;
    // 250 levels must still load with their layout, so a limit has to lie above that and below
    // 200000.
    EXPECT_TRUE(load(shallow, nested(250)));
    ASSERT_NE(shallow.get_template("t"), nullptr);
    EXPECT_NE(shallow.get_template("t")->layout(), nullptr);
    for (unsigned chunk : {512u, 7u}) {
        TemplateTable deep;
        EXPECT_FALSE(load(deep, nested(200000), chunk));
        // The refused file leaves the built-in templates in place, and the table is destroyed
        // normally at the end of the round.
        EXPECT_NE(deep.get_template("ci"), nullptr);
    }
}
