// Helpers of the content tests: files of the source tree and a formula tree
// as text.
#ifndef KALIX_TESTS_CONTENT_SUPPORT_H
#define KALIX_TESTS_CONTENT_SUPPORT_H

#include "glyph/math_node.h"
#include "glyph/math_template.h"
#include "mcode/mt_stream.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace MathTest {

// A file below the test fixtures folder.
inline std::string fixture_path(char const* rel)
{
    char const* f = std::getenv("KALIX_FIXTURES");
    return std::string(f ? f : "tests/fixtures") + "/" + rel;
}

inline std::string slurp(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

// The shipped template definitions.
inline std::string shipped_templates_xml()
{
    return slurp(fixture_path("../../share/ui/mathcontent.xml"));
}

// Reads the template definitions of xml into table; false when they do not
// read.
inline bool init_templates(Tark::TemplateTable& table, std::string const& xml)
{
    std::vector<unsigned char> b(xml.begin(), xml.end());
    MTbufferStream in(b.data(), unsigned(b.size()));
    return table.init(in);
}

// "name text" for an atom, "name(operands)" otherwise, the operands of a sum
// with their signs.
inline std::string show(Tark::MathNode const* n)
{
    if (!n)
        return "null";
    Tark::MathTemplate const* t = n->templ();
    if (t->arity == 0 && !t->variadic)
        return t->name + " " + n->text().unparse();
    std::string s = t->name + "(";
    for (long i = 0; i < n->count(); ++i) {
        if (i)
            s += ",";
        if (auto p = dynamic_cast<Tark::MathPlusNode const*>(n))
            s += p->plus_sign(i) ? "+" : "-";
        s += show(n->operand(i));
    }
    return s + ")";
}

} // namespace MathTest

#endif
