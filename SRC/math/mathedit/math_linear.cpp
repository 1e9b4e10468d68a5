/*
 * Prints a formula tree as one line of input text by recursive descent. Writer::node picks a form
 * from the template name and returns the text together with its binding strength. The parent's
 * call of operand compares that strength with what the place needs and adds parentheses if it is
 * too weak. Lists of operands go through joined, which calls operand for each, so the parenthesis
 * rule sits in one place. linear_text starts the descent at depth 0 and drops the final strength.
 */
#include "mathedit/math_linear.h"

#include "glyph/math_node.h"
#include "glyph/math_template.h"
#include "mathedit/builtin_templates.h"

#include <cstdlib>
#include <memory>
#include <utility>

namespace Tark {

namespace {

// Binding strengths of the linear forms; an operand binding more weakly than
// its place asks for is put in parentheses.
constexpr int kAtom = 1 << 30;
constexpr int kSeq = 100;
constexpr int kOr = 200;
constexpr int kAnd = 300;
constexpr int kNot = 400;
constexpr int kRelation = 500;
// Union binds tighter than a sum: a sum inside a union gets parentheses, since 1000 is below 1501,
// but a union inside a sum does not, since 1500 is above 1001.
constexpr int kUnion = 1500;
constexpr int kSum = 1000;
constexpr int kProduct = 2000;
constexpr int kQuotient = 3000;
constexpr int kPower = 4000;

// Deeper formulas are cut short instead of exhausting the stack.
constexpr int kMaxDepth = 400;

// An identifier as the kernel spells it: greek letters and the other named
// characters by their names, pi as PI.
std::string kernel_spelling(std::string const& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a complete "&name;" is replaced; a lone "&" or an empty "&;" is copied as it
        // stands. "&alpha;1" gives "alpha1": i is set to the semicolon and the loop steps past it.
        std::size_t const end = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (end == std::string::npos || end == i + 1) {
            out += text[i];
            continue;
        }
        std::string const name = text.substr(i + 1, end - i - 1);
        out += name == "pi" ? "PI" : name;
        i = end;
    }
    return out;
}

struct Linear {
    std::string text;
    int strength;
};

class Writer {
public:
    Linear node(MathNode const* n, int depth);

private:
    std::string operand(MathNode const* n, long i, int at_least, int depth)
    {
        // A node with too few operands still prints, with an empty text in the missing place.
        if (i >= n->count())
            return std::string();
        Linear l = node(n->operand(i), depth + 1);
        return l.strength < at_least ? "(" + l.text + ")" : l.text;
    }
    std::string joined(MathNode const* n, long first, char const* separator, int at_least,
                       int depth)
    {
        std::string s;
        for (long i = first; i < n->count(); ++i) {
            if (i > first)
                s += separator;
            s += operand(n, i, at_least, depth);
        }
        return s;
    }
    std::string attribute(MathNode const* n, char const* key)
    {
        // The list is owned here and freed on return, so the value is handed back as a copy. A
        // missing key and a null value both give an empty string.
        std::unique_ptr<MathAttribList> list(n->attribute_list());
        if (list)
            for (auto const& a : *list)
                if (a->key == key && a->value)
                    return *a->value;
        return std::string();
    }
};

Linear Writer::node(MathNode const* n, int depth)
{
    if (!n)
        return {std::string(), kAtom};
    if (depth > kMaxDepth)
        return {"...", kAtom};
    std::string const& name = n->templ() ? n->templ()->name : std::string();
    long const count = n->count();
    // Childless nodes print their own text, except these containers, which must keep their
    // brackets: an empty list gives "[]" and an empty matrix "matrix([])".
    if (count == 0 && name != "list" && name != "set" && name != "seq" && name != "matrix") {
        if (name == MathType::string)
            return {"\"" + n->cat_text() + "\"", kAtom};
        std::string t = name == MathType::ci ? kernel_spelling(n->cat_text()) : n->cat_text();
        // A leading minus lowers a leaf to the strength of a sum, so -2 squared prints as "(-2)^2"
        // and not "-2^2".
        bool const negative = !t.empty() && t[0] == '-';
        return {std::move(t), negative ? kSum : kAtom};
    }
    if (name == MathType::plus) {
        std::string signs = attribute(n, "Signs");
        std::string s;
        for (long i = 0; i < count; ++i) {
            // Signs holds one character per operand, and operands beyond its end count as plus.
            // With "+-" the operands a and b give "a - b". After a minus a product is required, so
            // subtracting b + c gives "a - (b + c)".
            bool const minus = std::size_t(i) < signs.size() && signs[std::size_t(i)] == '-';
            if (i == 0)
                s += minus ? "-" : "";
            else
                s += minus ? " - " : " + ";
            s += operand(n, i, minus ? kProduct : kSum + 1, depth);
        }
        return {s, kSum};
    }
    // Only the right side asks for more than a sum: (a - b) - c prints as "a - b - c", while a -
    // (b - c) keeps its parentheses.
    if (name == MathType::minus)
        return {operand(n, 0, kSum, depth) + " - " + operand(n, 1, kSum + 1, depth), kSum};
    if (name == MathType::negate)
        return {"-" + operand(n, 0, kProduct, depth), kSum};
    if (name == MathType::times)
        return {joined(n, 0, "*", kProduct, depth), kProduct};
    // The denominator must bind tighter than a quotient: b*c there gives "a/(b*c)", but a power
    // stays bare, as in "a/b^2".
    if (name == "divide")
        return {operand(n, 0, kProduct, depth) + "/" + operand(n, 1, kQuotient + 1, depth),
                kProduct};
    // Both sides ask for more than a power, so nested powers show their grouping: "(x^2)^3" and
    // "x^(y^z)".
    if (name == MathType::power || name == MathType::superscript)
        return {operand(n, 0, kPower + 1, depth) + "^" + operand(n, 1, kPower + 1, depth), kPower};
    if (name == "sqrt")
        return {"sqrt(" + operand(n, 0, kSeq + 1, depth) + ")", kAtom};
    // The function must be an atom, as in "(f + g)(x)". Arguments are accepted from kSeq up, so a
    // sequence among them merges into the argument list.
    if (name == MathType::apply)
        return {operand(n, 0, kAtom, depth) + "(" + joined(n, 1, ", ", kSeq, depth) + ")", kAtom};
    if (name == MathType::subscript)
        return {operand(n, 0, kAtom, depth) + "[" + joined(n, 1, ", ", kSeq, depth) + "]", kAtom};
    if (name == MathType::seq)
        return {joined(n, 0, ", ", kSeq, depth), kSeq};
    if (name == "list")
        return {"[" + joined(n, 0, ", ", kSeq, depth) + "]", kAtom};
    if (name == "set")
        return {"{" + joined(n, 0, ", ", kSeq, depth) + "}", kAtom};
    static std::pair<char const*, char const*> const relations[] = {
        {"eq", " = "}, {"neq", " <> "}, {"lt", " < "}, {"leq", " <= "}};
    for (auto const& r : relations)
        if (name == r.first)
            return {joined(n, 0, r.second, kRelation + 1, depth), kRelation};
    if (name == "and")
        return {joined(n, 0, " and ", kAnd + 1, depth), kAnd};
    if (name == "or")
        return {joined(n, 0, " or ", kOr + 1, depth), kOr};
    if (name == "not")
        return {"not " + operand(n, 0, kNot, depth), kNot};
    if (name == "union")
        return {joined(n, 0, " union ", kUnion + 1, depth), kUnion};
    if (name == "interval")
        return {operand(n, 0, kRelation + 1, depth) + " ... " + operand(n, 1, kRelation + 1, depth),
                kRelation};
    // The operands are body, variable and the two bounds, as in "sum(i^2, i = 1..n)". A sum with
    // another operand count takes the general form at the end.
    if (name == "sum" && count == 4)
        return {"sum(" + operand(n, 0, kSeq + 1, depth) + ", " + operand(n, 1, kSeq + 1, depth) +
                    " = " + operand(n, 2, kRelation + 1, depth) + ".." +
                    operand(n, 3, kRelation + 1, depth) + ")",
                kAtom};
    if (name == "matrix") {
        // Rows one after another; Cols operands to a row.
        long cols = std::atol(attribute(n, "Cols").c_str());
        // A missing, unreadable or oversized Cols puts all operands in one row, and cols stays at
        // least 1 so that the loop advances. Five operands with Cols 2 give rows of 2, 2 and 1.
        if (cols <= 0 || cols > count)
            cols = count > 0 ? count : 1;
        std::string s = "matrix([";
        for (long i = 0; i < count; i += cols) {
            if (i > 0)
                s += ", ";
            s += "[";
            for (long j = i; j < i + cols && j < count; ++j) {
                if (j > i)
                    s += ", ";
                // Asking for more than kSeq puts a sequence in parentheses, so its commas are not
                // read as further cells.
                s += operand(n, j, kSeq + 1, depth);
            }
            s += "]";
        }
        return {s + "])", kAtom};
    }
    // Anything else, subscripted and accented names included, by its own
    // text when it has one, else as a call of its template.
    std::string const own = n->cat_text();
    if (!own.empty() && n->cat_childs() == 0)
        return {own, kAtom};
    return {name + "(" + joined(n, 0, ", ", kSeq, depth) + ")", kAtom};
}

}  // namespace

std::string linear_text(MathNode const* node)
{
    return Writer().node(node, 0).text;
}

}  // namespace Tark
