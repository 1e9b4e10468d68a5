// The formula XML of each node kind: no blanks or line breaks, attributes in
// a fixed order, "ipop" last.
#include "glyph/math_node.h"
#include "glyph/math_template.h"
#include "mathedit/math_xml.h"
#include "mut/mut_unicode.h"

#include <algorithm>
#include <cwchar>
#include <ostream>
#include <sstream>
#include <string>

namespace Tark {

// Writes one attribute with the blank before it. The value goes into a buffer first, so a
// conversion that throws halfway leaves no partial output in os.
void put_xml_attribute(std::ostream& os, char const* name, std::string const& value)
{
    std::ostringstream text;
    try {
        Mut::putLocCData(text, value.c_str());
    } catch (std::exception const&) {
        // Keep the characters of the locale, one at a time.
        std::string valid;
        // mbrlen needs a zeroed state to start from, and after a failed sequence the state is
        // unspecified, so it is zeroed again before the scan goes on.
        std::mbstate_t state{};
        for (std::size_t k = 0; k < value.size();) {
            std::size_t const m = std::mbrlen(value.data() + k, value.size() - k, &state);
            // mbrlen gives 0 for a null character and (size_t)-1 or -2 for an invalid or cut-off
            // sequence. The last two are huge as unsigned values, so the size comparison catches
            // them. One byte is dropped and the scan resumes at the next: in a UTF-8 locale the
            // bytes a, 0xFF, b become "ab".
            if (m == 0 || m > value.size() - k) {
                state = std::mbstate_t{};
                ++k;
                continue;
            }
            valid.append(value, k, m);
            k += m;
        }
        // The first attempt may have written part of the value before it threw.
        text.str(std::string());
        try {
            Mut::putLocCData(text, valid.c_str());
        } catch (std::exception const&) {
            // A second failure leaves the value empty; the attribute itself is still written.
            text.str(std::string());
        }
    }
    os << ' ' << name << "=\"" << text.str() << '"';
}

namespace {

void put_attr(std::ostream& os, char const* name, std::string const& value)
{
    put_xml_attribute(os, name, value);
}

void put_ipop(std::ostream& os, MathNode const* n)
{
    if (n->is_ip_operand())
        os << " ipop=\"1\"";
}

// Each operand writes its own element, so the recursion goes as deep as the tree.
void operands(std::ostream& os, MathNode* n)
{
    for (long i = 0; i < n->count(); ++i)
        n->operand(i)->put_xml(os);
}

// An element: the attributes that attrs writes, "ipop", then the operands.
template <class Attrs>
std::ostream& with_operands(std::ostream& os, char const* element, MathNode* n, Attrs attrs)
{
    os << '<' << element;
    attrs();
    put_ipop(os, n);
    os << '>';
    operands(os, n);
    return os << "</" << element << '>';
}

// An element with only "ipop" and the operands.
std::ostream& plain(std::ostream& os, char const* element, MathNode* n)
{
    return with_operands(os, element, n, [] {});
}

// For nodes whose content is their text; operands are not visited here.
std::ostream& text_element(std::ostream& os, char const* element, MathNode* n, bool number)
{
    os << '<' << element;
    put_ipop(os, n);
    os << '>';
    n->text().put_xml(os, number);
    return os << "</" << element << '>';
}

}  // namespace

std::ostream& MathIdentNode::put_xml(std::ostream& os)
{
    return text_element(os, "ident", this, false);
}

std::ostream& MathStringNode::put_xml(std::ostream& os)
{
    return text_element(os, "str", this, false);
}

std::ostream& MathNumberNode::put_xml(std::ostream& os)
{
    return text_element(os, "num", this, true);
}

// A placeholder has neither text nor operands to write, so it closes itself.
std::ostream& MathDummyNode::put_xml(std::ostream& os)
{
    os << "<plh";
    put_ipop(os, this);
    return os << " />";
}

std::ostream& MathExprNode::put_xml(std::ostream& os)
{
    // with_operands calls the lambda before it returns, so capturing by reference is enough.
    return with_operands(os, "expr", this, [&] { put_attr(os, "tmp", templ()->name); });
}

std::ostream& MathAccentNode::put_xml(std::ostream& os)
{
    // The accent text is "&name;": the name lies between its first and last
    // character.
    std::string const t = templ()->cat_text();
    std::string name;
    // For "&hat;" the size is 5, so substr(1, 4 - 1) gives "hat". The bound of 63 cuts longer
    // names to 62 characters, and a text of two characters or fewer gives an empty name.
    if (t.size() > 2)
        name = t.substr(1, std::min<std::size_t>(63, t.size() - 1) - 1);
    return with_operands(os, "iacc", this, [&] { put_attr(os, "nm", name); });
}

std::ostream& MathOperatorNode::put_xml(std::ostream& os)
{
    return plain(os, mForm.element, this);
}

std::ostream& MathPlusNode::put_xml(std::ostream& os)
{
    return with_operands(os, "plus", this, [&] { put_attr(os, "sgn", mSigns); });
}

std::ostream& MathTableNode::put_xml(std::ostream& os)
{
    return with_operands(os, "tab", this, [&] {
        put_attr(os, "tmp", templ()->name);
        // A count of zero means no attribute, as does an empty line list below.
        if (mRows)
            os << " rows=\"" << mRows << '"';
        if (mCols)
            os << " cols=\"" << mCols << '"';
        // The order must match the entries of mLines, which share the index.
        char const* const names[] = {"rowl", "coll", "frl"};
        for (int i = 0; i < 3; ++i)
            if (!mLines[i].empty())
                put_attr(os, names[i], mLines[i]);
    });
}

}  // namespace Tark
