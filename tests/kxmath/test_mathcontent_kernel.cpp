// The road from a kernel result to a formula: the real kalix, with the
// shipped system library, writes the typeset content of values, and the
// front end reads each one over the shipped template definitions.
#include "content_test_support.h"
#include "kernel_content.h"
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

using MathTest::KernelContents;
using MathTest::show;
using MathTest::slurp;

struct Case {
    char const* value;
    char const* tree;
};

// The kernel expressions of the cases.
std::vector<std::string> values_of(std::vector<Case> const& cases)
{
    std::vector<std::string> values;
    for (Case const& c : cases)
        values.push_back(c.value);
    return values;
}

} // namespace

TEST(MathContentFromKernel, EveryTemplateTheSystemLibraryWritesIsRead)
{
    std::vector<Case> const cases = {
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
        // A table is the call that its text shows, not a matrix.
        {"table(1 = 2, a = b)", "apply(ci table,eq(cn 1,cn 2),eq(ci a,ci b))"},
        {"table((1, 2) = table())", "apply(ci table,eq(seq(cn 1,cn 2),apply(ci table)))"},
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
    KernelContents written(values_of(cases));
    ASSERT_TRUE(written.ready(cases.size()));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(slurp(written.files[i]).empty()) << cases[i].value << "\n" << written.out;
        int st = 0;
        Mut::Ref<MathNode> keep = written.read(i, &st);
        EXPECT_EQ(st, 0) << cases[i].value;
        EXPECT_EQ(show(keep.get()), cases[i].tree) << cases[i].value;
        if (auto* m = dynamic_cast<MathTableNode*>(keep.get())) {
            EXPECT_EQ(m->rows(), 2u);
        }
    }
}

// Every printable text goes to the notebook as the same characters: the
// bytes read back are the bytes of the string (runs of blanks aside, which
// the reader folds).
TEST(MathContentFromKernel, TextsReadBackAsTheirCharacters)
{
    std::mt19937 rng(20261215);
    char const alphabet[] = "abcXYZ019&;#<>\"'\\!%*+-=()[]{}|/.,?^$@~_ ";
    std::vector<std::string> texts;
    std::vector<std::string> values;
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
        values.push_back("\"" + lit + "\"");
    }
    KernelContents written(values);
    ASSERT_TRUE(written.ready(values.size()));

    for (std::size_t i = 0; i < texts.size(); ++i) {
        int st = 0;
        Mut::Ref<MathNode> keep = written.read(i, &st);
        ASSERT_EQ(st, 0) << texts[i] << "\n" << written.out;
        ASSERT_NE(keep.get(), nullptr) << texts[i];
        EXPECT_EQ(keep->templ()->name, "string") << texts[i];
        MathString const& m = keep->text();
        EXPECT_EQ(std::string(m.bytes(), m.length()), texts[i]);
    }
}

// A typeset result exported as text reads as the kernel would print it.
TEST(MathContentFromKernel, FormulasReadAsLinearText)
{
    std::vector<Case> const cases = {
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
        {"table(1 = 2, a = b)", "table(1 = 2, a = b)"},
        {"table((1, 2) = x)", "table((1, 2) = x)"},
    };
    KernelContents written(values_of(cases));
    ASSERT_TRUE(written.ready(cases.size()));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        int st = 0;
        Mut::Ref<MathNode> keep = written.read(i, &st);
        ASSERT_EQ(st, 0) << cases[i].value << "\n" << written.out;
        EXPECT_EQ(linear_text(keep.get()), cases[i].tree) << cases[i].value << ": " << show(keep.get());
    }
}

// A value that no template shows (a procedure, a polynomial, a domain, a
// container holding one) has no content: the kernel then prints it as
// text, as at the terminal, not as a string that its quotes would make it
// look like.
TEST(MathContentFromKernel, ValuesWithoutAFormulaHaveNoContent)
{
    std::vector<std::string> const values = {
        "x -> x^2 + 2*x + 1", "proc(x) begin x + 1 end_proc", "poly(x^2 + 1, [x])",
        "MathContent", "[1, y -> y]", "table(1 = (z -> z))"};
    KernelContents written(values);
    ASSERT_TRUE(written.ready(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(slurp(written.files[i]).empty()) << values[i];
        std::remove(written.files[i].c_str());
    }
    EXPECT_NE(written.out.find("no formula for DOM_PROC"), std::string::npos) << written.out;
}
