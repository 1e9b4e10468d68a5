// Numbers and identifiers from plain text, for pasting into a formula.
#include "glyph/math_node.h"
#include "glyph/math_template.h"
#include "tark/tark_host.h"

#include <string>

namespace Tark {

namespace {

bool blank(char c)
{
    // Zero is left out so that skip stops at the terminator.
    return c >= 0x01 && c <= 0x20;
}
bool digit(char c)
{
    return c >= '0' && c <= '9';
}
bool letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void skip(char const*& p)
{
    while (blank(*p))
        ++p;
}

// Appends the run of digits to out and leaves p behind it. With no digit at p it returns false and
// changes neither.
bool digits(char const*& p, std::string& out)
{
    char const* s = p;
    while (digit(*p))
        out += *p++;
    return p != s;
}

}  // namespace

MathNode* TemplateTable::atom_node(char const* templ, char const* text) const
{
    MathTemplate* t = get_template(templ);
    if (!t)
        return nullptr;
    // The template gets the first chance to build the node; when it returns null, "ci" falls back
    // to an identifier and anything else to a number.
    MathNode* n = t->create_node(text);
    if (!n) {
        n = std::string(templ) == "ci" ? static_cast<MathNode*>(new MathIdentNode(t))
                                       : new MathNumberNode(t);
        n->text(text);
    }
    return n;
}

MathNode* TemplateTable::signed_node(MathNode* inner) const
{
    MathTemplate* plus = get_template("plus");
    if (!plus) {
        // The temporary reference releases inner when nobody else holds it, so a caller may pass a
        // fresh node and forget it.
        Mut::Ref<MathNode> drop(inner);
        return nullptr;
    }
    auto* p = new MathPlusNode(plus);
    p->append(inner);
    p->toggle_sign(0);
    return p;
}

Mut::Ref<MathNode> TemplateTable::number_from_string(char const* text) const
{
    if (!text)
        return nullptr;
    char const* p = text;
    skip(p);
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
        skip(p);
    }
    std::string mantissa;
    if (!digits(p, mantissa))
        return nullptr;
    // Digits are required on both sides of the decimal point, so with '.' both "5." and ".5" are
    // refused.
    if (*p == decimal_point()) {
        mantissa += *p++;
        if (!digits(p, mantissa))
            return nullptr;
    }
    skip(p);
    bool exp_negative = false;
    std::string exponent;
    if (*p == 'D' || *p == 'E' || *p == 'd' || *p == 'e') {
        ++p;
        skip(p);
        if (*p == '-' || *p == '+') {
            exp_negative = *p == '-';
            ++p;
            skip(p);
        }
        if (!digits(p, exponent))
            return nullptr;
        skip(p);
    }
    // Anything left over refuses the whole text; "12 abc" is not read as 12.
    if (*p)
        return nullptr;
    Mut::Ref<MathNode> node(atom_node("cn", mantissa.c_str()));
    if (!node)
        return nullptr;
    if (!exponent.empty()) {
        // Without "power" and "times" there is no way to show the exponent.
        MathTemplate* power = get_template("power");
        MathTemplate* times = get_template("times");
        if (!power || !times)
            return nullptr;
        Mut::Ref<MathNode> e(atom_node("cn", exponent.c_str()));
        if (exp_negative && !(e = signed_node(e.get())))
            return nullptr;
        Mut::Ref<MathNode> pw(power->create_node());
        pw->append(atom_node("cn", "10"));
        pw->append(e.get());
        Mut::Ref<MathNode> tm(times->create_node());
        tm->append(node.get());
        tm->append(pw.get());
        node = tm;
    }
    // The sign goes on last and so covers the whole product: "-2e3" is the negative of 2 times 10
    // to the power 3.
    if (negative && !(node = signed_node(node.get())))
        return nullptr;
    return node;
}

Mut::Ref<MathNode> TemplateTable::ident_from_string(char const* text) const
{
    if (!text)
        return nullptr;
    char const* p = text;
    skip(p);
    if (!letter(*p))
        return nullptr;
    std::string name;
    // The first character has to be a letter, later ones may be digits: "x1" passes, while "1x",
    // "a_b" and "a b" give null.
    while (letter(*p) || digit(*p))
        name += *p++;
    skip(p);
    if (*p)
        return nullptr;
    return atom_node("ci", name.c_str());
}

}  // namespace Tark
