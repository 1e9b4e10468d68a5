// Names generated for decorated identifiers, so that they pass through the
// kernel and come back as the same formula.
#include "glyph/math_node.h"
#include "glyph/math_template.h"

#include <string>

namespace Tark {

// Linear search by is_equal rather than by pointer, so an equal formula built elsewhere finds the
// same name. The returned pointer refers to the stored entry's own string.
char const* TemplateTable::find_generated_ident(MathNode const* node) const
{
    for (auto const& m : mIdents)
        if (m.node->is_equal(node))
            return m.name.c_str();
    return nullptr;
}

char const* TemplateTable::generated_ident_name(MathNode* node)
{
    if (!node || node->cat_type() != 20 || dynamic_cast<MathIdentNode*>(node) ||
        dynamic_cast<MathDummyNode*>(node))
        return nullptr;
    if (char const* found = find_generated_ident(node))
        return found;
    // The entry keeps a clone, so later edits to the caller's node leave the mapping alone. The
    // counter rises first: at 4 it yields "-5".
    IdentMapping m;
    m.node = static_cast<MathNode*>(node->clone(true));
    m.name = "-" + std::to_string(++mIdentCounter);
    mIdents.push_back(std::move(m));
    return mIdents.back().name.c_str();
}

Mut::Ref<MathNode> TemplateTable::decorated_ident(char const* name) const
{
    if (!name || name[0] != '-')
        return nullptr;
    // A fresh clone goes out, never the stored node.
    for (auto const& m : mIdents)
        if (m.name == name)
            return static_cast<MathNode*>(m.node->clone(true));
    return nullptr;
}

}  // namespace Tark
