/*
 * Tests the binary mcode form in which formulas travel to and from the kernel. Mcode assembles
 * input by hand, read() and write() run MT_2D_Parser over a memory stream, and show() prints a
 * tree as text for comparison. With these, the tests check fixed byte sequences in both
 * directions, the status codes for input that is refused, and random trees from Gen that must
 * survive writing and reading. The last two tests check the bounds on table size and nesting
 * depth. A test uses one template table for its writes and reads, which matters where the writer
 * makes up names.
 */
#include "content_test_support.h"
#include "glyph/math_node.h"
#include "glyph/math_root.h"
#include "glyph/math_template.h"
#include "mathedit/math_xml.h"
#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Tark;

namespace {

using Bytes = std::vector<unsigned char>;

using MathTest::fixture_path;
using MathTest::slurp;

// A table with the shipped template definitions.
struct Shipped {
    // ok is stored, not checked here, so that a test can stop with ASSERT_TRUE(s.ok) before it
    // relies on the shipped templates.
    Shipped()
    {
        ok = MathTest::init_templates(table, MathTest::shipped_templates_xml());
    }
    TemplateTable table;
    bool ok;
};

// mcode written field by field.
class Mcode {
public:
    // Starts an object: its code, a zero word and its length. The parts that the length counts
    // have to be added by the caller, and tests leave them out or miscount them on purpose. The
    // values are copied into locals because write() takes a pointer.
    Mcode& head(uint16_t code, uint32_t length)
    {
        unsigned short c = code;
        unsigned long f = 0, l = length;
        x.write(&c, 1, put);
        x.write(&f, 1, put);
        x.write(&l, 1, put);
        return *this;
    }
    // Comes to twelve bytes: the code as the word 00008096, the byte count 00000004 and the four
    // bytes 02020400. KernelSumReadsAndWritesBack compares them in that form.
    Mcode& stream_header()
    {
        unsigned short w = 0x8096;
        unsigned char s[4] = {2, 2, 4, 0};
        x.write(&w, 1, put);
        x.write(s, 4, put);
        return *this;
    }
    Mcode& word(unsigned v)
    {
        x.write(&v, 1, put);
        return *this;
    }
    // The length is announced in a word of its own before the string. word() and raw() are
    // separate so that a test can announce a wrong one, as word(1).raw("xy") does.
    Mcode& tok(char const* s) { return word(unsigned(std::strlen(s))).raw(s); }
    Mcode& raw(char const* s)
    {
        x.write(s, put);
        return *this;
    }
    Mcode& atom(uint16_t code, char const* s) { return head(code, 0).tok(s); }
    Mcode& ident(char const* s) { return atom(0x4014, s); }
    Mcode& str(char const* s) { return atom(0x400A, s); }
    Mcode& integer(char const* s) { return atom(0x4003, s); }
    // A domain holds a version byte and its name written twice. Version 2 is accepted;
    // ReadingValues passes 3 to see it refused.
    Mcode& dom(char const* name, unsigned char version = 2)
    {
        head(0x4023, 2);
        x.write(&version, 1, put);
        return ident(name).ident(name);
    }
    // The outer wrapper. The length counts the domain as well: 2 stands for domain and formula, 3
    // adds a text part after the formula, and 4 is refused.
    Mcode& mc(uint32_t length = 2) { return head(0x4024, length).dom("MathContent"); }
    // An element has four fixed parts, namely domain, name, attributes and a third string,
    // followed by its operands. So el("divide", 2) announces 6 parts, and the caller has to add
    // exactly two operands after it.
    Mcode& el(char const* name, uint32_t operands, char const* attrs = "")
    {
        return head(0x4024, 4 + operands).dom("Content").str(name).str(attrs).str("");
    }
    Bytes bytes() { return Bytes(out.data(), out.data() + out.length()); }

private:
    // Has to stay above x, which is built on its address: members are constructed in the order of
    // their declaration.
    MTheapStream out{0, 256};
    MTxdrScanner x{&out, 2};
    unsigned put = 0;
};

struct Read {
    int status;
    Mut::Ref<MathNode> node;
    std::string text;
};

// b is a copy, which gives the stream a writable buffer that lives until the parser is done. The
// text starts as "untouched", so that a test can tell whether a failed read wrote to it. The node
// is taken over when the status is 0 and left alone otherwise.
Read read(TemplateTable& t, Bytes b)
{
    MTbufferStream in(b.data(), unsigned(b.size()));
    MTxdrScanner x(&in, 2);
    MT_2D_Parser p(&x);
    MathNode* n = nullptr;
    Read r{0, nullptr, "untouched"};
    r.status = p.read(&t, &n, r.text);
    r.node = r.status == 0 ? n : nullptr;
    return r;
}

// Without a status pointer a failed write fails the test at once. A caller that expects a failure
// passes one and checks the code itself.
Bytes write(TemplateTable& t, MathNode* n, bool header = false, int* status = nullptr)
{
    MTheapStream out(0, 256);
    MTxdrScanner x(&out, 2);
    MT_2D_Parser p(&x);
    int const st = p.write(&t, n, header);
    if (status)
        *status = st;
    else
        EXPECT_EQ(st, 0);
    return Bytes(out.data(), out.data() + out.length());
}

using MathTest::show;

// Characters that are not hex digits are skipped, so a fixture may have blanks and line breaks:
// "02 0a" gives the bytes 2 and 10. An odd digit at the end is ignored. The cast before isxdigit()
// is needed because a negative char would be undefined behaviour.
Bytes from_hex(std::string const& hex)
{
    Bytes b;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return b;
}

// The template name must be known to the table, as the result of get_template() is used unchecked.
// The node comes back as a bare pointer; callers here wrap it in a Mut::Ref or append it to a
// parent.
MathNode* atom(TemplateTable& t, char const* templ, char const* text)
{
    return t.get_template(templ)->create_node(text);
}

} // namespace

TEST(MathContent, KernelSumReadsAndWritesBack)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    Bytes const golden = from_hex(slurp(fixture_path("mathcontent_sum.hex")));
    ASSERT_GT(golden.size(), 12u);
    Read r = read(s.table, golden);
    ASSERT_EQ(r.status, 0);
    // In this notation an operand of plus carries its sign in front.
    EXPECT_EQ(show(r.node.get()), "plus(+divide(power(ci x,cn 2),cn 2),+apply(ci sin,ci y))");
    // The kernel's text of the value comes beside the formula.
    EXPECT_EQ(r.text, "x^2/2 + sin(y)");

    // The kernel fills the length fields of domains and atoms from its own
    // cells; the front end writes the lengths of its format (2 and 0), which
    // neither reader looks at. So the sum goes back in the front end's form.
    Bytes const body = Mcode()
                           .mc()
                           .el("plus", 2, "Signs=\"++\"")
                           .el("divide", 2)
                           .el("power", 2)
                           .ident("x")
                           .integer("2")
                           .integer("2")
                           .el("apply", 2)
                           .ident("sin")
                           .ident("y")
                           .bytes();
    EXPECT_EQ(write(s.table, r.node.get()), body);
    Bytes const with_header = write(s.table, r.node.get(), true);
    EXPECT_EQ(Bytes(with_header.begin(), with_header.begin() + 12), from_hex("00008096 00000004 02020400"));
    EXPECT_EQ(Bytes(with_header.begin() + 12, with_header.end()), body);
    Read again = read(s.table, with_header);
    ASSERT_EQ(again.status, 0);
    EXPECT_TRUE(again.node->is_equal(r.node.get()));
}

TEST(MathContent, ReadingValues)
{
    Shipped s;
    TemplateTable& t = s.table;
    // The codes fall into groups: 2 for a structure that is refused, 3 for an unknown object, 4
    // for an unknown category, 7 for input that ends too early and 10 for a token whose length
    // does not fit. tree is null in the cases that must fail.
    struct Case {
        char const* what;
        Bytes bytes;
        int status;
        char const* tree;
    };
    // Some values change shape while being read: minus and negate become a plus with signs, and PI
    // becomes &pi;. Signs are found at the start of the attribute text, even with broken text
    // after them; with junk in front they are ignored and the operands get plus signs.
    Case const cases[] = {
        {"identifier", Mcode().mc().ident("x").bytes(), 0, "ci x"},
        {"minus", Mcode().mc().el("minus", 2).ident("x").ident("y").bytes(), 0, "plus(+ci x,-ci y)"},
        {"negate", Mcode().mc().el("negate", 1).integer("3").bytes(), 0, "plus(-cn 3)"},
        {"placeholder", Mcode().mc().ident("&placeholder;").bytes(), 0, "dummy &placeholder;"},
        {"PI", Mcode().mc().ident("PI").bytes(), 0, "ci &pi;"},
        {"string", Mcode().mc().str("hi there").bytes(), 0, "string hi there"},
        {"float", Mcode().mc().atom(0x4002, "1.5").bytes(), 0, "cn 1.5"},
        {"big integer", Mcode().mc().atom(0x4001, "123456789012345678901").bytes(), 0, "cn 123456789012345678901"},
        {"header inside", Mcode().mc().stream_header().ident("x").bytes(), 0, "ci x"},
        {"signs", Mcode().mc().el("plus", 2, "Signs = \"-+\" bad=\"").ident("a").ident("b").bytes(), 0,
         "plus(-ci a,+ci b)"},
        {"signs after junk", Mcode().mc().el("plus", 2, "junk Signs=\"-+\"").ident("a").ident("b").bytes(), 0,
         "plus(+ci a,+ci b)"},
        {"matrix", Mcode().mc().el("matrix", 2, "Rows=\"1\",Cols=\"2\"").integer("1").integer("2").bytes(), 0,
         "matrix(cn 1,cn 2)"},
        {"digits as third string", Mcode().mc().head(0x4024, 5).dom("Content").str("negate").str("").integer("7")
                                       .ident("x").bytes(), 0, "plus(-ci x)"},
        {"plus of 1", Mcode().mc().el("plus", 1).ident("a").bytes(), 0, "plus(+ci a)"},
        {"plus of 3", Mcode().mc().el("plus", 3).ident("a").ident("b").ident("c").bytes(), 0,
         "plus(+ci a,+ci b,+ci c)"},
        {"power of 1", Mcode().mc().el("power", 1).ident("a").bytes(), 2, nullptr},
        {"power of 3", Mcode().mc().el("power", 3).ident("a").ident("b").ident("c").bytes(), 2, nullptr},
        {"subscript of 1", Mcode().mc().el("subscript", 1).ident("a").bytes(), 2, nullptr},
        {"unknown template", Mcode().mc().el("nosuch", 0).bytes(), 2, nullptr},
        {"short element", Mcode().mc().head(0x4024, 3).dom("Content").str("plus").str("").str("").bytes(), 2,
         nullptr},
        {"rational", Mcode().mc().head(0x4004, 2).integer("1").integer("2").bytes(), 2, nullptr},
        {"complex", Mcode().mc().head(0x4006, 2).integer("1").integer("2").bytes(), 2, nullptr},
        {"rational operand", Mcode().mc().el("plus", 1).head(0x4004, 2).integer("1").integer("2").bytes(), 2,
         nullptr},
        {"statement list", Mcode().mc().head(0x4017, 0).bytes(), 2, nullptr},
        {"wrong domain", Mcode().head(0x4024, 2).dom("Content").ident("x").bytes(), 2, nullptr},
        {"wrong content domain", Mcode().mc().head(0x4024, 4).dom("MathContent").str("ci").str("").str("").bytes(),
         2, nullptr},
        {"domain version", Mcode().head(0x4024, 2).dom("MathContent", 3).ident("x").bytes(), 2, nullptr},
        {"length 4", Mcode().mc(4).ident("x").bytes(), 2, nullptr},
        {"bare identifier", Mcode().ident("x").bytes(), 2, nullptr},
        {"integer as value", Mcode().integer("1").bytes(), 2, nullptr},
        {"big integer as value", Mcode().atom(0x4001, "1").bytes(), 2, nullptr},
        {"identifier as name", Mcode().mc().head(0x4024, 4).dom("Content").ident("ci").str("").str("").bytes(), 2,
         nullptr},
        {"unknown category", Mcode().mc().head(0x4063, 0).bytes(), 4, nullptr},
        {"unknown object", Mcode().mc().head(0x0063, 0).bytes(), 3, nullptr},
        {"empty", Bytes(), 7, nullptr},
        {"cut short", Mcode().mc().el("plus", 2).ident("a").bytes(), 7, nullptr},
        {"token longer than announced", Mcode().mc().head(0x4014, 0).word(1).raw("xy").bytes(), 10, nullptr},
        {"token shorter than announced", Mcode().mc().head(0x4014, 0).word(3).raw("xy").bytes(), 10, nullptr},
        {"token past the end", Mcode().mc().head(0x4014, 0).word(0x7FFFFFF0).word(0x7FFFFFF0).raw("abcd").bytes(),
         10, nullptr},
    };
    for (auto const& c : cases) {
        Read r = read(t, c.bytes);
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.tree) {
            EXPECT_EQ(show(r.node.get()), c.tree) << c.what;
            // A value without a text part clears the string, whereas a failed read leaves it as it
            // was.
            EXPECT_EQ(r.text, "") << c.what;
        } else {
            EXPECT_EQ(r.text, "untouched") << c.what;
        }
    }
}

TEST(MathContent, TextPartTurnsTheFirstBackspaceIntoANewline)
{
    // A bare table will do, as ci is known without the shipped definitions.
    TemplateTable t;
    Read r = read(t, Mcode().mc(3).ident("x").str("a\bb").bytes());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(show(r.node.get()), "ci x");
    EXPECT_EQ(r.text, "a\nb");
    r = read(t, Mcode().mc(3).ident("x").str("a\b\bb").bytes());
    EXPECT_EQ(r.text, "a\n\bb");
    // The text part has to be a string object; an identifier in its place is refused.
    r = read(t, Mcode().mc(3).ident("x").ident("a").bytes());
    EXPECT_EQ(r.status, 2);
}

TEST(MathContent, ReadingOneContentObject)
{
    TemplateTable t;
    // There is no mc() wrapper here: readContent() starts at the element itself, while read()
    // insists on the wrapper.
    Bytes b = Mcode().el("negate", 1).ident("x").bytes();
    MTbufferStream in(b.data(), unsigned(b.size()));
    MTxdrScanner x(&in, 2);
    MT_2D_Parser p(&x);
    MathNode* n = nullptr;
    ASSERT_EQ(p.readContent(&t, &n), 0);
    Mut::Ref<MathNode> keep(n);
    EXPECT_EQ(show(n), "plus(-ci x)");
}

TEST(MathContent, WritingNamesAndNumbers)
{
    TemplateTable t;
    struct Case {
        MathNode* node;
        Bytes expected;
    };
    // E, I, D and Re go out as &E; and so on, while Ee and e stay as they are, so the match is on
    // the whole name and its case. A number with a decimal point gets the code 0x4002. Empty atoms
    // still produce a value: a dummy becomes &placeholder; and an empty cn becomes 0.
    Case const cases[] = {
        {atom(t, "ci", "&pi;"), Mcode().mc().ident("PI").bytes()},
        {atom(t, "ci", "E"), Mcode().mc().ident("&E;").bytes()},
        {atom(t, "ci", "I"), Mcode().mc().ident("&I;").bytes()},
        {atom(t, "ci", "D"), Mcode().mc().ident("&D;").bytes()},
        {atom(t, "ci", "Re"), Mcode().mc().ident("&Re;").bytes()},
        {atom(t, "ci", "Ee"), Mcode().mc().ident("Ee").bytes()},
        {atom(t, "ci", "e"), Mcode().mc().ident("e").bytes()},
        {atom(t, "dummy", ""), Mcode().mc().ident("&placeholder;").bytes()},
        {atom(t, "cn", "12"), Mcode().mc().integer("12").bytes()},
        {atom(t, "cn", "1.5"), Mcode().mc().atom(0x4002, "1.5").bytes()},
        {atom(t, "cn", ""), Mcode().mc().integer("0").bytes()},
        {atom(t, "string", "a b"), Mcode().mc().str("a b").bytes()},
    };
    for (auto const& c : cases) {
        // The table of cases holds bare pointers; keep takes over the node for this round.
        Mut::Ref<MathNode> keep(c.node);
        EXPECT_EQ(write(t, c.node), c.expected) << show(c.node);
    }

    // A minus read from the kernel goes back as a sum with its signs.
    Read r = read(t, Mcode().mc().el("minus", 2).ident("x").ident("y").bytes());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(write(t, r.node.get()), Mcode().mc().el("plus", 2, "Signs=\"+-\"").ident("x").ident("y").bytes());

    // A null node is refused with status 2. Passing the pointer keeps write() from failing the
    // test by itself.
    int status = 0;
    write(t, nullptr, false, &status);
    EXPECT_EQ(status, 2);
}

TEST(MathContent, DecoratedIdentifiersShareGeneratedNames)
{
    TemplateTable t;
    // Builds a new node on each call, so the two accents on x are equal but not the same object.
    // Sharing "-1" between them therefore depends on comparing contents.
    auto accent = [&](char const* name) {
        MathNode* a = t.get_template("tilde_accent")->create_node();
        a->append(atom(t, "ci", name));
        return a;
    };
    Mut::Ref<MathNode> sum(t.get_template("plus")->create_node());
    sum->append(accent("x"));
    sum->append(accent("x"));
    sum->append(accent("y"));
    Bytes const b = write(t, sum.get());
    EXPECT_EQ(b, Mcode().mc().el("plus", 3, "Signs=\"+++\"").ident("-1").ident("-1").ident("-2").bytes());
    // The bytes hold just "-1" and "-2" and no trace of an accent, so the reader has to recover
    // them from what the write left behind. That is why it gets the same table.
    Read r = read(t, b);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.node->is_equal(sum.get()));
}

TEST(MathContent, AFailingStreamFailsTheWrite)
{
    TemplateTable t;
    Mut::Ref<MathNode> n(atom(t, "ci", "x"));
    // 10 ends inside the 12-byte stream header; 40 and 100 get past it but are still too small for
    // the whole value.
    for (unsigned room : {0u, 10u, 40u, 100u}) {
        // The extra byte keeps the buffer non-empty when room is 0, so data() points to real
        // storage.
        std::vector<unsigned char> buf(room + 1);
        MTbufferStream out(buf.data(), room);
        // read() uses the same constructor for a buffer full of input, so the stream is emptied
        // before it is written to.
        out.clear();
        MTxdrScanner x(&out, 2);
        MT_2D_Parser p(&x);
        EXPECT_NE(p.write(&t, n.get(), true), 0) << room;
    }
}

namespace {

// A random formula that the kernel format can carry: identifiers, numbers,
// strings, placeholders, sums, defined templates and decorated identifiers.
class Gen {
public:
    Gen(TemplateTable& t, unsigned seed) : t(t), rng(seed) {}

    MathNode* node(int depth)
    {
        // Kinds 0 to 4 do not call node() again, so choosing among them at depth 0 ends the
        // recursion.
        int const kind = depth <= 0 ? pick(5) : pick(12);
        switch (kind) {
        case 0: return atom(t, "ci", one_of({"x", "y", "alpha", "&pi;", "&alpha;", "f1", "Ee"}));
        case 1: return atom(t, "cn", one_of({"0", "12", "1.5", "3.25", "100000000000000000000"}));
        case 2: return atom(t, "string", one_of({"", "text", "a, b"}));
        case 3: return atom(t, "dummy", "");
        case 4: {
            MathNode* a = t.get_template(one_of({"tilde_accent", "prime_accent", "overbar_accent"}))->create_node();
            a->append(atom(t, "ci", one_of({"x", "y"})));
            return a;
        }
        case 5: {
            MathNode* s = t.get_template("subscript")->create_node();
            s->append(atom(t, "ci", "x"));
            s->append(node(depth - 1));
            return s;
        }
        case 6: {
            auto* p = static_cast<MathPlusNode*>(t.get_template("plus")->create_node());
            int const n = 1 + pick(3);
            for (int i = 0; i < n; ++i) {
                p->append(node(depth - 1));
                // The sign is toggled right after the append, when operand i exists.
                if (pick(2))
                    p->toggle_sign(i);
            }
            return p;
        }
        case 7: return expr("times", 2 + pick(2), depth);
        case 8: return expr("power", 2, depth);
        case 9: return expr("apply", 1 + pick(3), depth);
        case 10: {
            MathNode* m = t.get_template("matrix")->create_node();
            unsigned const rows = 1 + pick(2), cols = 1 + pick(2);
            // Rows times Cols has to equal the number of operands appended below, so both come
            // from the same two variables.
            m->attribute("Rows", std::to_string(rows).c_str());
            m->attribute("Cols", std::to_string(cols).c_str());
            for (unsigned i = 0; i < rows * cols; ++i)
                m->append(node(depth - 1));
            return m;
        }
        default: return expr(one_of({"divide", "eq", "list", "seq"}), 2, depth);
        }
    }

private:
    MathNode* expr(char const* name, int n, int depth)
    {
        // The new node is filled in a loop, which fixes the order of the random draws; a seed
        // therefore gives the same tree again.
        MathNode* e = t.get_template(name)->create_node();
        for (int i = 0; i < n; ++i)
            e->append(node(depth - 1));
        return e;
    }
    // Gives 0 to n - 1; n has to be above 0, since it is the divisor.
    int pick(int n) { return int(rng() % unsigned(n)); }
    // The list is gone after the call, but its entries are string literals, so the returned
    // pointer stays valid.
    char const* one_of(std::initializer_list<char const*> l) { return l.begin()[pick(int(l.size()))]; }

    // Held by reference: the table has to outlive the generator.
    TemplateTable& t;
    std::mt19937 rng;
};

} // namespace

TEST(MathContent, WriteReadRewriteIsStable)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    for (unsigned seed = 1; seed <= 300; ++seed) {
        // The generator is a temporary, new for each seed, so one failing tree can be built again
        // from the seed in the message.
        Mut::Ref<MathNode> tree(Gen(s.table, seed).node(4));
        // Odd seeds are written with the stream header and even ones without, so both forms are
        // read back.
        bool const header = seed % 2;
        Bytes const once = write(s.table, tree.get(), header);
        Read r = read(s.table, once);
        ASSERT_EQ(r.status, 0) << "seed " << seed << ": " << show(tree.get());
        ASSERT_TRUE(r.node->is_equal(tree.get()))
            << "seed " << seed << ": " << show(tree.get()) << " read back as " << show(r.node.get());
        ASSERT_EQ(write(s.table, r.node.get(), header), once) << "seed " << seed << ": " << show(tree.get());
    }
}

TEST(MathContent, TableShapeMustFitItsOperands)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    // A matrix larger than the bound on empty cells, with every cell there,
    // is read; a shape far beyond its operands is refused, since the layout
    // would walk every announced cell.
    struct Case {
        // The bound is 10000 empty cells: 100 * 100 passes with one operand, 101 * 100 = 10100
        // does not unless 10100 operands are there. The shape of 2000000000 squared gives 4 *
        // 10^18 cells, far more than 32 bits can count.
        char const* attrs;
        uint32_t operands;
        int status;
    } const cases[] = {
        {"Rows=\"101\",Cols=\"100\"", 10100, 0},
        {"Rows=\"100\",Cols=\"100\"", 1, 0},
        {"Rows=\"101\",Cols=\"100\"", 1, 2},
        {"Rows=\"2000000000\",Cols=\"2000000000\"", 1, 2},
        {"Rows=\"1\",Cols=\"2000000000\"", 0, 2},
    };
    for (auto const& c : cases) {
        Mcode m;
        m.mc().el("matrix", c.operands, c.attrs);
        // el() has announced c.operands parts, so exactly that many integers must follow.
        for (uint32_t i = 0; i < c.operands; ++i)
            m.integer("7");
        Read r = read(s.table, m.bytes());
        EXPECT_EQ(r.status, c.status) << c.attrs << " over " << c.operands;
        if (c.status == 0) {
            auto* t = dynamic_cast<MathTableNode*>(r.node.get());
            ASSERT_NE(t, nullptr);
            // count() is the number of operands read, not of cells: the 100 by 100 table with one
            // operand has a count of 1.
            EXPECT_EQ(t->count(), long(c.operands));
        }
    }
}

TEST(MathContent, NestingIsBoundedAsInFormulaXml)
{
    Shipped s;
    ASSERT_TRUE(s.ok);
    // A formula as deep as the formula XML reader takes is read, and comes
    // back from its XML; one level more is refused here too, so that no
    // formula on screen is lost when its sheet is saved and read again.
    long const most = MathEditContentHandler::max_depth;
    for (long depth : {most, most + 1}) {
        Mcode m;
        m.mc();
        // Starting at 1 gives depth - 1 square roots; the x inside them is the last level.
        for (long i = 1; i < depth; ++i)
            m.el("sqrt", 1);
        m.ident("x");
        Read r = read(s.table, m.bytes());
        ASSERT_EQ(r.status, depth <= most ? 0 : 2) << depth;
        // The refused depth yields no node, so there is nothing to take through XML.
        if (r.status)
            continue;
        Mut::Ref<MathRootNode> root(new MathRootNode(r.node.get()));
        std::ostringstream os;
        root->put_xml(os);
        std::string const xml = os.str();
        MathEditContentHandler h(&s.table);
        Xml::Parser p(&h, true, nullptr);
        EXPECT_TRUE(p.parse(xml.data(), unsigned(xml.size()), true));
        Mut::Ref<MathRootNode> back(h.node());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->node()->is_equal(r.node.get()));
    }
    // An identifier can nest too: underscores make subscripts.
    std::string name = "a";
    // "a_b" is one subscript, and each further "_b" nests one level deeper. With a itself that
    // makes most + 1 levels, one more than is accepted, although the input is a single identifier.
    for (long i = 0; i < most; ++i)
        name += "_b";
    Mcode m;
    m.mc().ident(name.c_str());
    EXPECT_EQ(read(s.table, m.bytes()).status, 2);
}
