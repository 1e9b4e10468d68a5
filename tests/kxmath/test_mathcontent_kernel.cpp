// The road from a kernel result to a formula: the real kalix, with the
// shipped system library, writes the typeset content of values, and the
// front end reads each one over the shipped template definitions.
#include "content_test_support.h"
#include "glyph/math_node.h"
#include "glyph/math_template.h"
#include "mathedit/math_linear.h"
#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"

#include "../support/kalix_pipe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace Tark;

namespace {

using MathTest::show;
using MathTest::slurp;

struct Case {
    char const* value;
    char const* tree;
};

// The shipped template definitions of kernel content.
bool load_templates(TemplateTable& table)
{
    std::string const xml = slurp(MathTest::fixture_path("../../share/ui/mathcontent.xml"));
    std::vector<unsigned char> xb(xml.begin(), xml.end());
    MTbufferStream xin(xb.data(), unsigned(xb.size()));
    return table.init(xin);
}

// The formula of a content file the kernel wrote (removed after reading),
// with the reader's status in *status; null unless it reads.
Mut::Ref<MathNode> read_content(std::string const& file, TemplateTable& table, int* status)
{
    std::string const bytes = slurp(file);
    std::remove(file.c_str());
    std::vector<unsigned char> b(bytes.begin(), bytes.end());
    MTbufferStream in(b.data(), unsigned(b.size()));
    MTxdrScanner scan(&in, 2);
    MT_2D_Parser parser(&scan);
    MathNode* node = nullptr;
    std::string text;
    *status = parser.read(&table, &node, text);
    return Mut::Ref<MathNode>(*status == 0 ? node : nullptr);
}

} // namespace

TEST(MathContentFromKernel, EveryTemplateTheSystemLibraryWritesIsRead)
{
    Case const cases[] = {
        {"x", "ci x"},
        {"alpha + Gamma", "plus(+ci &alpha;,+ci &Gamma;)"},
        {"12", "cn 12"},
        {"-3", "plus(-cn 3)"},
        {"3/4", "divide(cn 3,cn 4)"},
        {"2.5", "cn 2.5"},
        {"2 - 3*I", "plus(+cn 2,-times(cn 3,ci I))"},
        {"\"text\"", "string text"},
        {"x - 2*y + 3", "plus(+ci x,-times(cn 2,ci y),+cn 3)"},
        {"-x*y", "plus(-times(ci x,ci y))"},
        {"x^(1/2)", "sqrt(ci x)"},
        {"x^(1/3)", "power(ci x,divide(cn 1,cn 3))"},
        // Unevaluated calls with a sign of their own.
        {"sqrt(x)", "sqrt(ci x)"},
        {"sum(1/k^2, k = 1..n)", "sum(divide(cn 1,power(ci k,cn 2)),ci k,cn 1,ci n)"},
        {"int(f(x), x = 0..1)", "int(apply(ci f,ci x),ci x,cn 0,cn 1)"},
        {"sum(a, k)", "apply(ci sum,ci a,ci k)"},
        {"f(x, y)", "apply(ci f,ci x,ci y)"},
        {"x[i, j]", "subscript(ci x,seq(ci i,ci j))"},
        {"hold(a, b)", "seq(ci a,ci b)"},
        {"[1, alpha]", "list(cn 1,ci &alpha;)"},
        {"{1}", "set(cn 1)"},
        {"a = b", "eq(ci a,ci b)"},
        {"a <> b", "neq(ci a,ci b)"},
        {"a < b", "lt(ci a,ci b)"},
        {"a <= b", "leq(ci a,ci b)"},
        {"a and not b or c", "or(ci c,and(ci a,not(ci b)))"},
        {"1 ... 2", "interval(cn 1.0,cn 2.0)"},
        {"(1 ... 2) union (3 ... 4)", "union(interval(cn 1.0,cn 2.0),interval(cn 3.0,cn 4.0))"},
        {"array(1..2, 1..2, [[1, 2], [3, 4]])", "matrix(cn 1,cn 2,cn 3,cn 4)"},
        {"PI", "ci &pi;"},
        {"TRUE", "ci TRUE"},
        {"x_1", "subscript(ci x,ci 1)"},
        // An ampersand in a text or a name is a character of its own, not
        // the start of a named character.
        {"\"a&alpha;b\"", "string a&amp;alpha;b"},
        {"\"<a> \\\"b\\\" 'c' &\"", "string &lt;a&gt; \"b\" 'c' &amp;"},
        {"`a&b;`", "ci a&amp;b;"},
        {"`&placeholder;`", "ci &amp;placeholder;"},
    };
    char dir[] = "/tmp/kxmath-content.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string input = "PRETTYPRINT := FALSE:\n";
    std::vector<std::string> files;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        files.push_back(std::string(dir) + "/" + std::to_string(i) + ".mcode");
        input += "stdlib::writeContent(\"" + files.back() + "\", " + cases[i].value + "):\n";
    }
    std::string const out = kxRunPiped(KALIX_BIN, KALIX_LIB, input);

    TemplateTable table;
    ASSERT_TRUE(load_templates(table));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(slurp(files[i]).empty()) << cases[i].value << "\n" << out;
        int st = 0;
        Mut::Ref<MathNode> keep = read_content(files[i], table, &st);
        EXPECT_EQ(st, 0) << cases[i].value;
        EXPECT_EQ(show(keep.get()), cases[i].tree) << cases[i].value;
        if (auto* m = dynamic_cast<MathTableNode*>(keep.get())) {
            EXPECT_EQ(m->rows(), 2u);
        }
    }
    rmdir(dir);
}

// Every printable text goes to the notebook as the same characters: the
// bytes read back are the bytes of the string (runs of blanks aside, which
// the reader folds).
TEST(MathContentFromKernel, TextsReadBackAsTheirCharacters)
{
    std::mt19937 rng(20261215);
    char const alphabet[] = "abcXYZ019&;#<>\"'\\!%*+-=()[]{}|/.,?^$@~_ ";
    std::vector<std::string> texts;
    std::string input;
    char dir[] = "/tmp/kxmath-texts.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::vector<std::string> files;
    for (int i = 0; i < 150; ++i) {
        std::string t;
        std::size_t const n = 1 + rng() % 24;
        while (t.size() < n) {
            char const c = alphabet[rng() % (sizeof alphabet - 1)];
            // no blank first, last or next to another
            if (c == ' ' && (t.empty() || t.back() == ' ' || t.size() + 1 == n))
                continue;
            t += c;
        }
        if (rng() % 3 == 0)
            t = "&" + std::string(rng() % 2 ? "alpha" : "amp") + ";" + t;
        std::string lit;
        for (char c : t) {
            if (c == '"' || c == '\\')
                lit += '\\';
            lit += c;
        }
        texts.push_back(t);
        files.push_back(std::string(dir) + "/" + std::to_string(i) + ".mcode");
        input += "stdlib::writeContent(\"" + files.back() + "\", \"" + lit + "\"):\n";
    }
    std::string const out = kxRunPiped(KALIX_BIN, KALIX_LIB, input);

    TemplateTable table;
    ASSERT_TRUE(load_templates(table));

    for (std::size_t i = 0; i < texts.size(); ++i) {
        int st = 0;
        Mut::Ref<MathNode> keep = read_content(files[i], table, &st);
        ASSERT_EQ(st, 0) << texts[i] << "\n" << out;
        ASSERT_NE(keep.get(), nullptr) << texts[i];
        EXPECT_EQ(keep->templ()->name, "string") << texts[i];
        MathString const& m = keep->text();
        EXPECT_EQ(std::string(m.bytes(), m.length()), texts[i]);
    }
    rmdir(dir);
}

// A typeset result exported as text reads as the kernel would print it.
TEST(MathContentFromKernel, FormulasReadAsLinearText)
{
    Case const cases[] = {
        {"x - 2*y + 3", "x - 2*y + 3"},
        {"-x*y", "-x*y"},
        {"-3", "-3"},
        {"3/4", "3/4"},
        {"2 - 3*I", "2 - 3*I"},
        {"x^(1/2)", "sqrt(x)"},
        {"x^(1/3)", "x^(1/3)"},
        {"(x + 1)^(y - 1)", "(x + 1)^(y - 1)"},
        {"(-2)^x", "(-2)^x"},
        {"1/(x + 1)", "1/(x + 1)"},
        {"f(x, y)", "f(x, y)"},
        {"x[i, j]", "x[i, j]"},
        {"[1, alpha, [PI, \"s\"]]", "[1, alpha, [PI, \"s\"]]"},
        {"{1}", "{1}"},
        {"[]", "[]"},
        {"a <> b", "a <> b"},
        {"a <= b", "a <= b"},
        {"a and not b or c", "c or a and not b"},
        {"1 ... 2", "1.0 ... 2.0"},
        {"array(1..2, 1..2, [[1, 2], [3, 4]])", "matrix([[1, 2], [3, 4]])"},
    };
    char dir[] = "/tmp/kxmath-linear.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string input = "PRETTYPRINT := FALSE:\n";
    std::vector<std::string> files;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        files.push_back(std::string(dir) + "/" + std::to_string(i) + ".mcode");
        input += "stdlib::writeContent(\"" + files.back() + "\", " + cases[i].value + "):\n";
    }
    std::string const out = kxRunPiped(KALIX_BIN, KALIX_LIB, input);

    TemplateTable table;
    ASSERT_TRUE(load_templates(table));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        int st = 0;
        Mut::Ref<MathNode> keep = read_content(files[i], table, &st);
        ASSERT_EQ(st, 0) << cases[i].value << "\n" << out;
        EXPECT_EQ(linear_text(keep.get()), cases[i].tree) << cases[i].value << ": " << show(keep.get());
    }
    rmdir(dir);
}
