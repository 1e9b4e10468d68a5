// The template kinds that every table builds itself: atoms, sums, scripts,
// joined symbols and accents.
#ifndef KALIX_MATHEDIT_BUILTIN_TEMPLATES_H
#define KALIX_MATHEDIT_BUILTIN_TEMPLATES_H

#include "glyph/math_node.h"
#include "glyph/math_template.h"
#include "layout/layout_atom.h"

#include <cstddef>

namespace Tark {

// Names of the well-known templates.
namespace MathType {
// Templates are registered and looked up under these strings, so a changed spelling must reach
// everything that uses the name as text. add_builtins makes no template for seq, times, power,
// apply or fenced, so code that looks these up can't rely on it.
constexpr char const dummy[] = "dummy";
constexpr char const ci[] = "ci";
constexpr char const cn[] = "cn";
constexpr char const string[] = "string";
constexpr char const seq[] = "seq";
constexpr char const plus[] = "plus";
constexpr char const negate[] = "negate";
constexpr char const minus[] = "minus";
constexpr char const times[] = "times";
constexpr char const power[] = "power";
constexpr char const apply[] = "apply";
constexpr char const fenced[] = "fenced";
constexpr char const subscript[] = "subscript";
constexpr char const superscript[] = "superscript";
constexpr char const subsupscript[] = "subsupscript";
constexpr char const joinsymb[] = "joinsymb";
constexpr char const overbar_accent[] = "overbar_accent";
constexpr char const underbar_accent[] = "underbar_accent";
constexpr char const ast_accent[] = "ast_accent";
constexpr char const prime_accent[] = "prime_accent";
constexpr char const circ_accent[] = "circ_accent";
constexpr char const tilde_accent[] = "tilde_accent";
constexpr char const rarr_accent[] = "rarr_accent";
constexpr char const dot_accent[] = "dot_accent";
constexpr char const die_accent[] = "die_accent";
constexpr char const tdot_accent[] = "tdot_accent";
}  // namespace MathType

// Templates without operands whose nodes carry a text.
class AtomTemplate : public MathTemplate {
public:
    AtomTemplate(TemplateTable* table, char const* name, char const* keyword,
                 TemplateAccelerator accel, MathLayout* layout);
    using MathTemplate::create_edit_node;
    using MathTemplate::create_node;
    // Calls the virtual overload that takes a text, so an atom class gets its own node type here
    // by overriding that one method.
    MathNode* create_node() override { return create_node(""); }
    MathNode* create_edit_node(MathString const& text) override;
    // The same for each atom, whatever the arguments, since an atom has no operands to delete.
    int delete_child_op(MathNode const*, int) const override { return 0; }
};

// create_node stores a text as one name, while create_cat_node looks for structure in it and may
// return a subscript or accent node instead of an identifier.
class IdentTemplate : public AtomTemplate {
public:
    explicit IdentTemplate(TemplateTable* table);
    using AtomTemplate::create_node;
    MathNode* create_node(char const* text) override;
    // Takes a string that is already parsed, such as the one left after build_accented_ident has
    // cut off the accents.
    MathNode* create_node(MathString const& text);
    // Decorated names, underscores as subscripts and trailing accents.
    MathNode* create_cat_node(char const* text) override;

private:
    // Both helpers read length characters and need no terminator there, so a piece from the middle
    // of a name can be passed without copying it. Both return null when the nesting limit is
    // passed.
    MathNode* build_subscripted_ident(MathTemplate* sub, char const* text, std::size_t length);
    MathNode* build_accented_ident(char const* text, std::size_t length);
};

// The two ways in differ on purpose: create_node keeps the text as given, and only create_cat_node
// adapts the decimal point.
class NumberTemplate : public AtomTemplate {
public:
    explicit NumberTemplate(TemplateTable* table);
    using AtomTemplate::create_node;
    MathNode* create_node(char const* text) override;
    // Puts the decimal point of formulas in place of the first '.'.
    MathNode* create_cat_node(char const* text) override;
};

// Leaves create_cat_node alone, so underscores in a string are not split into subscripts here.
class StringTemplate : public AtomTemplate {
public:
    explicit StringTemplate(TemplateTable* table);
    using AtomTemplate::create_node;
    MathNode* create_node(char const* text) override;
};

class DummyTemplate : public AtomTemplate {
public:
    explicit DummyTemplate(TemplateTable* table);
    using AtomTemplate::create_node;
    MathNode* create_node(char const* text) override;
    // "&placeholder;", kept as it is.
    MathString const& text() const override;

private:
    MathString mText;
};

// A sum: operands with a sign each, the operators drawn by the template.
class PlusTemplate : public MathTemplate {
public:
    explicit PlusTemplate(TemplateTable* table);
    using MathTemplate::create_node;
    MathNode* create_node() override;
    int delete_child_op(MathNode const* node, int index) const override;
    void request_operator(long index, MathNodeContext& ctx, Box const& hint, Box& out) override;
    void draw_operator(long index, MathNodeContext& ctx, Allocation const& a) override;

private:
    // The operator before operand index of the context's node, or null.
    LayoutOp* sign_op(MathNodeContext& ctx, long index) const;

    // Held as long as the template lives, which keeps the bare pointers returned by sign_op valid
    // in the meantime.
    Mut::Ref<LayoutOp> mPlus, mMinus, mNegate;
};

// Subtraction and negation make sums.
class MinusTemplate : public MathTemplate {
public:
    explicit MinusTemplate(TemplateTable* table);
    using MathTemplate::create_edit_node;
    using MathTemplate::create_node;
    // Returns a sum without any sign flipped; only create_edit_node turns it into a difference, so
    // a caller of this one has to set the signs itself.
    MathNode* create_node() override;
    MathNode* create_edit_node() override;
};

// Works like MinusTemplate, but is declared with one operand instead of two and flips the sign of
// the first.
class NegateTemplate : public MathTemplate {
public:
    explicit NegateTemplate(TemplateTable* table);
    using MathTemplate::create_edit_node;
    using MathTemplate::create_node;
    MathNode* create_node() override;
    MathNode* create_edit_node() override;
};

// Scripts and accents apply to identifier-like operands only.
class ScriptTemplateBase : public MathTemplate {
public:
    using MathTemplate::MathTemplate;
    bool valid_overlay_arg(MathNode* node) override;
};

// A script template whose nodes are Node.
template <class Node>
class ScriptTemplate : public ScriptTemplateBase {
public:
    using MathTemplate::create_node;
    using ScriptTemplateBase::ScriptTemplateBase;
    // The Node type is all that differs here between the three script templates; their layouts are
    // set in their own constructors. Node must be constructible from a pointer to this template.
    MathNode* create_node() override { return new Node(this); }
};

class SubscriptTemplate : public ScriptTemplate<MathSubscriptNode> {
public:
    explicit SubscriptTemplate(TemplateTable* table);
};

class SuperscriptTemplate : public ScriptTemplate<MathSuperscriptNode> {
public:
    explicit SuperscriptTemplate(TemplateTable* table);
};

class SubSupscriptTemplate : public ScriptTemplate<MathSubSupscriptNode> {
public:
    explicit SubSupscriptTemplate(TemplateTable* table);
};

// Not derived from ScriptTemplateBase, since its rule for operands is wider: script nodes are
// allowed too.
class JoinSymbTemplate : public MathTemplate {
public:
    explicit JoinSymbTemplate(TemplateTable* table);
    using MathTemplate::create_node;
    MathNode* create_node() override;
    bool valid_overlay_arg(MathNode* node) override;
};

// One class serves all the accents. Name, operator text and box come in as arguments, and the
// nodes are MathAccentNode in each case, so the template is what tells one accent from another.
class AccentTemplate : public ScriptTemplateBase {
public:
    // Selects the box in the constructor. Each _accent value uses the same box class as its plain
    // partner, but passes true instead of false.
    enum Layout { over = 0, over_accent = 1, under = 2, under_accent = 3, sup = 4, row = 5 };

    AccentTemplate(TemplateTable* table, char const* name, char const* accent, Layout kind,
                   char const* keyword);
    using MathTemplate::create_node;
    MathNode* create_node() override;
    // Gives the operator text, such as "&circ;", and not the template name "circ_accent".
    std::string cat_text() const override { return mAccent; }

private:
    std::string mAccent;
};

}  // namespace Tark

#endif
