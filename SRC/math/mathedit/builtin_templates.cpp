/*
 * Defines the templates that each table builds for itself: text atoms, sums, scripts, joined
 * symbols and accents. Constructors pass a template's properties to the base class and mostly set
 * a layout of placeholders and operators; the create_ methods make the nodes. One identifier text
 * can unfold into nested subscript and accent nodes in create_cat_node. Subtraction and negation
 * have no node type of their own: they ask the table for its plus template and flip a sign in the
 * sum. Such lookups go by name through the table at the time of the call, so they depend on what
 * is registered by then.
 */
#include "mathedit/builtin_templates.h"

#include "glyph/math_node.h"
#include "layout/layout_placeholder.h"
#include "layout/layout_row.h"
#include "layout/layout_script.h"
#include "layout/layout_underover.h"
#include "mathedit/math_edit_scene.h"
#include "mathedit/math_xml.h"
#include "mut/mut_unicode.h"
#include "tark/tark_host.h"

#include <cstring>
#include <string>
#include <vector>

namespace Tark {

namespace {

char const* translated(char const* keyword)
{
    return Mut::Translation(keyword, "template shortcut");
}

TemplateAccelerator typed(char c)
{
    // The cast keeps a character above 127 from becoming negative where char is signed.
    return TemplateAccelerator{(unsigned char)c, -1};
}
TemplateAccelerator none()
{
    return TemplateAccelerator{0, -1};
}

LayoutFixedPlaceholder* fixed(TemplateTable* t, long i)
{
    return new LayoutFixedPlaceholder(t, 0, i, LayoutPlaceholder::inherit);
}

MathLayout* with(MathPolyLayout* box, std::initializer_list<MathLayout*> children)
{
    // The children keep the order of the list, which matters because the operand has to come
    // before its scripts or accent.
    for (MathLayout* c : children)
        box->append(c);
    return box;
}

bool ident_like(MathNode* n)
{
    // A dynamic_cast of null gives null, so a null node is simply not identifier-like. A
    // placeholder counts as one, which lets scripts and accents go on an operand that is still
    // empty.
    return dynamic_cast<MathIdentNode*>(n) || dynamic_cast<MathAccentNode*>(n) ||
           dynamic_cast<MathDummyNode*>(n);
}

}  // namespace

// ----------------------------------------------------------------- atoms

AtomTemplate::AtomTemplate(TemplateTable* t, char const* name, char const* keyword,
                           TemplateAccelerator accel, MathLayout* l)
    : MathTemplate(t, name, true, translated(keyword), accel, 0, false, 0, false, false, false, 0,
                   0, no_prio)
{
    layout(l);
}

MathNode* AtomTemplate::create_edit_node(MathString const& text)
{
    // The overload without arguments comes from the base class; its null result is passed on
    // instead of being given a text.
    MathNode* n = create_edit_node();
    if (n)
        n->text(text, -1);
    return n;
}

IdentTemplate::IdentTemplate(TemplateTable* t)
    : AtomTemplate(t, MathType::ci, "Identifier", none(), new LayoutIdentNode)
{}

MathNode* IdentTemplate::create_node(char const* text)
{
    auto* n = new MathIdentNode(this);
    n->text(text);
    return n;
}

MathNode* IdentTemplate::create_node(MathString const& text)
{
    auto* n = new MathIdentNode(this);
    n->text(text, -1);
    return n;
}

// Tries the readings in a fixed order: decorated name, underscores as subscripts, then accents
// alone. Null text gives an empty identifier, while nesting beyond max_depth gives null, so
// callers have to check the result.
MathNode* IdentTemplate::create_cat_node(char const* text)
{
    if (!text)
        return create_node("");
    if (table && table->map_decorated_idents() && text[0] == '-') {
        // A name that isn't found falls through to the readings below, so a leading '-' alone does
        // not make the text fail.
        Mut::Ref<MathNode> found = table->decorated_ident(text);
        if (found) {
            // Hand the copy over unreferenced, as every create_ operation does.
            MathNode* n = static_cast<MathNode*>(found->clone(true));
            return n;
        }
    }
    std::size_t const length = std::strlen(text);
    // If the table has no subscript template, the underscores stay in the name and only the
    // accents are read.
    if (table && table->underline_in_ident_as_subscript() && std::memchr(text, '_', length))
        if (MathTemplate* sub = table->get_template(MathType::subscript))
            return build_subscripted_ident(sub, text, length);
    return build_accented_ident(text, length);
}

// Cuts the text into pieces and nests them from the right: "a_b_c" gives a, b and c, then c
// becomes the subscript of b, and that pair the subscript of a.
MathNode* IdentTemplate::build_subscripted_ident(MathTemplate* sub, char const* text,
                                                 std::size_t length)
{
    // The pieces between single underscores, each with the underscores that
    // lead it; the last piece takes whatever has no further split.
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    std::size_t start = 0;
    for (;;) {
        // Only one underscore separates two pieces; further ones lead the next piece. For "a__b"
        // the first piece is "a", start becomes 2, and the second piece is "_b".
        std::size_t i = start;
        while (i < length && text[i] == '_')
            ++i;
        std::size_t u = i;
        while (u < length && text[u] != '_')
            ++u;
        std::size_t rest = u;
        while (rest < length && text[rest] == '_')
            ++rest;
        // Trailing underscores must not open an empty subscript: for "a_" u is 1 and rest is 2,
        // the full length, so the whole text stays one piece.
        if (u == length || rest == length) {
            pieces.emplace_back(start, length - start);
            break;
        }
        pieces.emplace_back(start, u - start);
        start = u + 1;
        // Nesting that no formula may have is refused before it is built:
        // a chain that deep would overflow the stack when it is freed.
        if (pieces.size() > std::size_t(MathEditContentHandler::max_depth))
            return nullptr;
    }
    // The last piece is the innermost script, so it has to exist before the others can be wrapped
    // around it.
    MathNode* node = build_accented_ident(text + pieces.back().first, pieces.back().second);
    // Counts down from the second-last piece: with three pieces k is 1, then 0. A null from the
    // last piece skips the loop and is returned.
    for (std::size_t k = pieces.size() - 1; node && k-- > 0;) {
        // Holds the chain built so far, so that the early return below frees it. By the time inner
        // goes out of scope, s refers to the chain as well.
        Mut::Ref<MathNode> inner(node);
        MathNode* base = build_accented_ident(text + pieces[k].first, pieces[k].second);
        if (!base)
            return nullptr;
        MathNode* s = sub->create_node();
        s->append(base);
        s->append(node);
        node = s;
    }
    return node;
}

// Peels accents off the end of the text and wraps the remaining identifier in one node for each.
// Text that is too long or does not parse becomes an empty identifier; null is returned only when
// there are too many accents.
MathNode* IdentTemplate::build_accented_ident(char const* text, std::size_t length)
{
    MathString s;
    // The length is checked before the cast, which could cut a large size_t down to a small
    // unsigned.
    if (length > MathString::max_length || !MathString::parse_cdata(s, text, unsigned(length)))
        return create_node("");
    // Trailing accents, the last one outermost.
    std::vector<MathTemplate*> accents;
    while (char const* name = s.trailing_accent_template()) {
        MathTemplate* a = table ? table->get_template(name) : nullptr;
        // The character is removed only once its template is known, so an accent missing from the
        // table stays in the name and ends the search.
        if (!a || !s.remove_last_char())
            break;
        accents.push_back(a);
        // Each accent adds a level of nesting, so the limit used for subscripts applies here too.
        // No node exists yet, so there is nothing to free.
        if (accents.size() > std::size_t(MathEditContentHandler::max_depth))
            return nullptr;
    }
    MathNode* node = create_node(s);
    // The list was filled from the end of the text. For x followed by a hat and then a dot it
    // holds dot, hat; walking it backwards puts the hat on x first and the dot outside.
    for (std::size_t k = accents.size(); k-- > 0;) {
        MathNode* a = accents[k]->create_node();
        a->append(node);
        node = a;
    }
    return node;
}

NumberTemplate::NumberTemplate(TemplateTable* t)
    : AtomTemplate(t, MathType::cn, "Number", none(), new LayoutNumberNode)
{}

MathNode* NumberTemplate::create_node(char const* text)
{
    auto* n = new MathNumberNode(this);
    n->text(text);
    return n;
}

MathNode* NumberTemplate::create_cat_node(char const* text)
{
    char const dp = decimal_point();
    // Null has to be ruled out before strchr sees the text. With ',' as the decimal point "3.14"
    // goes on as "3,14"; text without a '.' passes unchanged.
    if (!text || dp == '.' || !std::strchr(text, '.'))
        return create_node(text);
    std::string s(text);
    s[s.find('.')] = dp;
    return create_node(s.c_str());
}

StringTemplate::StringTemplate(TemplateTable* t)
    : AtomTemplate(t, MathType::string, "String", none(), new LayoutStringNode)
{}

MathNode* StringTemplate::create_node(char const* text)
{
    auto* n = new MathStringNode(this);
    n->text(text);
    return n;
}

// The 13 is the length of "&placeholder;" and has to change along with that text.
DummyTemplate::DummyTemplate(TemplateTable* t)
    : AtomTemplate(t, MathType::dummy, "Placeholder", typed('?'), new LayoutDummy),
      mText(MathString::normal, "&placeholder;", 13)
{}

// The argument is ignored, because the text of a placeholder belongs to the template and comes
// from text().
MathNode* DummyTemplate::create_node(char const*)
{
    return new MathDummyNode(this);
}

MathString const& DummyTemplate::text() const
{
    return mText;
}

// ------------------------------------------------------------------ sums

PlusTemplate::PlusTemplate(TemplateTable* t)
    : MathTemplate(t, MathType::plus, true, translated("Addition"), typed('+'), 1, true, 2, true,
                   true, false, 0, 0, 1000)
{
    mPlus = t->get_layout_op("+", LayoutOp::infix);
    // Minus is fetched twice because the infix and prefix forms are separate operators with their
    // own spacing.
    mMinus = t->get_layout_op("-", LayoutOp::infix);
    mNegate = t->get_layout_op("-", LayoutOp::prefix);
    auto* row = new LayoutTemplateOperatorRow(0, -1);
    row->append(new LayoutRunningPlaceholder(t, 1000, 0, -1, LayoutPlaceholder::inherit));
    layout(row);
}

MathNode* PlusTemplate::create_node()
{
    return new MathPlusNode(this);
}

int PlusTemplate::delete_child_op(MathNode const* node, int) const
{
    // A null node counts as having no operands. A sum of two gives 2, a sum of three gives 1.
    return (node ? node->count() : 0) < 3 ? 2 : 1;
}

LayoutOp* PlusTemplate::sign_op(MathNodeContext& ctx, long index) const
{
    // A context without a plus node is treated as if every sign were plus. For a - b the operators
    // are null and mMinus; for -a + b they are mNegate and mPlus.
    auto* node = dynamic_cast<MathPlusNode*>(ctx.info.node);
    bool const plus = !node || node->plus_sign(index);
    if (index == 0)
        return plus ? nullptr : mNegate.get();
    return plus ? mPlus.get() : mMinus.get();
}

void PlusTemplate::request_operator(long index, MathNodeContext& ctx, Box const& hint, Box& out)
{
    // Cleared first, because a leading plus has no operator and its box must still come out as
    // zero.
    out = Box::zero;
    if (LayoutOp* op = sign_op(ctx, index))
        op->request(ctx, hint, out);
}

void PlusTemplate::draw_operator(long index, MathNodeContext& ctx, Allocation const& a)
{
    // Picks the operator through sign_op just as request_operator does, so what is drawn matches
    // what was measured as long as the signs stay the same.
    if (LayoutOp* op = sign_op(ctx, index))
        op->draw(ctx, a);
}

// Sets no layout, since the nodes it hands out are sums that belong to the plus template.
MinusTemplate::MinusTemplate(TemplateTable* t)
    : MathTemplate(t, MathType::minus, true, translated("Subtraction"), typed('-'), 2, false, 2,
                   true, true, false, 0, 0, 1000)
{}

MathNode* MinusTemplate::create_node()
{
    // Looked up on each call, so the plus template may be registered later than this one; without
    // a table or a plus template the result is null.
    MathTemplate* plus = table ? table->get_template(MathType::plus) : nullptr;
    return plus ? plus->create_node() : nullptr;
}

MathNode* MinusTemplate::create_edit_node()
{
    MathNode* n = MathTemplate::create_edit_node();
    if (auto* p = dynamic_cast<MathPlusNode*>(n))
        p->toggle_sign(1);
    return n;
}

NegateTemplate::NegateTemplate(TemplateTable* t)
    : MathTemplate(t, MathType::negate, true, translated("Negation"), TemplateAccelerator{'N', 2},
                   1, false, 1, true, true, false, 0, 0, 1000)
{}

MathNode* NegateTemplate::create_node()
{
    MathTemplate* plus = table ? table->get_template(MathType::plus) : nullptr;
    return plus ? plus->create_node() : nullptr;
}

MathNode* NegateTemplate::create_edit_node()
{
    MathNode* n = MathTemplate::create_edit_node();
    if (auto* p = dynamic_cast<MathPlusNode*>(n))
        p->toggle_sign(0);
    return n;
}

// --------------------------------------------------------------- scripts

bool ScriptTemplateBase::valid_overlay_arg(MathNode* node)
{
    return ident_like(node);
}

SubscriptTemplate::SubscriptTemplate(TemplateTable* t)
    : ScriptTemplate(t, MathType::subscript, true, translated("Subscript"), typed('_'), 2, false, 2,
                     false, true, false, 0, 0, no_prio)
{
    // Placeholder 0 is the base and 1 the script, the same order in which build_subscripted_ident
    // appends its nodes.
    layout(with(new LayoutSub, {fixed(t, 0), fixed(t, 1)}));
}

SuperscriptTemplate::SuperscriptTemplate(TemplateTable* t)
    : ScriptTemplate(t, MathType::superscript, true, translated("Superscript"), none(), 2, false, 2,
                     false, true, false, 0, 0, no_prio)
{
    layout(with(new LayoutSup, {fixed(t, 0), fixed(t, 1)}));
}

SubSupscriptTemplate::SubSupscriptTemplate(TemplateTable* t)
    : ScriptTemplate(t, MathType::subsupscript, true, translated("Sub- and Superscript"), none(), 3,
                     false, 3, false, true, false, 0, 0, no_prio)
{
    layout(with(new LayoutSubSup, {fixed(t, 0), fixed(t, 1), fixed(t, 2)}));
}

JoinSymbTemplate::JoinSymbTemplate(TemplateTable* t)
    : MathTemplate(t, MathType::joinsymb, true, translated("Join Symbols"), none(), 2, true, 2,
                   true, true, false, 0, 0, no_prio)
{
    layout(with(
        new LayoutOperatorRow(0, -1),
        {new LayoutRunningPlaceholder(t, 2147483646, 0, -1, LayoutPlaceholder::noslantedidents),
         new LayoutOp("", LayoutOp::infix, false, false, false, false, 0, 0)}));
}

MathNode* JoinSymbTemplate::create_node()
{
    return new MathJoinSymbNode(this);
}

bool JoinSymbTemplate::valid_overlay_arg(MathNode* node)
{
    // Accepts script nodes on top of what scripts accept, so a symbol that already has a subscript
    // can still be joined to another.
    return ident_like(node) || dynamic_cast<MathScriptNode*>(node);
}

AccentTemplate::AccentTemplate(TemplateTable* t, char const* name, char const* accent, Layout kind,
                               char const* keyword)
    : ScriptTemplateBase(t, name, true, translated(keyword), none(), 1, false, 1, false, true,
                         false, 0, 0, no_prio),
      mAccent(accent)
{
    MathPolyLayout* box = nullptr;
    // Covers each value of Layout. A new value needs its own case, because box would otherwise
    // still be null when with() appends to it.
    switch (kind) {
    case over:
        box = new LayoutOver(false);
        break;
    case over_accent:
        box = new LayoutOver(true);
        break;
    case under:
        box = new LayoutUnder(false);
        break;
    case under_accent:
        box = new LayoutUnder(true);
        break;
    case sup:
        box = new LayoutSup;
        break;
    case row:
        box = new LayoutRow;
        break;
    }
    // Whatever the box, the operand comes first and the accent second. The accent is asked for as
    // postfix, the form in which the dictionary lists these texts.
    layout(with(box, {fixed(t, 0), t->get_layout_op(accent, LayoutOp::postfix)}));
}

MathNode* AccentTemplate::create_node()
{
    return new MathAccentNode(this);
}

// ----------------------------------------------------------------- table

void TemplateTable::add_builtins()
{
    // The plus and accent constructors call get_layout_op on this table, so the table must be
    // ready to supply operators before this method runs.
    add(new IdentTemplate(this));
    add(new NumberTemplate(this));
    add(new StringTemplate(this));
    add(new DummyTemplate(this));
    add(new PlusTemplate(this));
    add(new MinusTemplate(this));
    add(new NegateTemplate(this));
    add(new SubscriptTemplate(this));
    add(new SuperscriptTemplate(this));
    add(new SubSupscriptTemplate(this));
    add(new JoinSymbTemplate(this));
    // Ties a template name to its operator text, box and shortcut keyword. &circ; is placed with
    // LayoutOver(false), for instance, but &tilde; with LayoutOver(true).
    struct Accent {
        char const* name;
        char const* text;
        AccentTemplate::Layout kind;
        char const* keyword;
    } const accents[] = {
        {MathType::overbar_accent, "&OverBar;", AccentTemplate::over, "Overbar"},
        {MathType::underbar_accent, "&UnderBar;", AccentTemplate::under, "Underbar"},
        {MathType::ast_accent, "&ast;", AccentTemplate::sup, "Asterix"},
        {MathType::prime_accent, "&prime;", AccentTemplate::row, "Prime"},
        {MathType::circ_accent, "&circ;", AccentTemplate::over, "Hat"},
        {MathType::tilde_accent, "&tilde;", AccentTemplate::over_accent, "Tilde"},
        {MathType::rarr_accent, "&rarr;", AccentTemplate::over, "Arrow"},
        {MathType::dot_accent, "&dot;", AccentTemplate::over_accent, "Dot"},
        {MathType::die_accent, "&die;", AccentTemplate::over_accent, "Double Dot"},
        {MathType::tdot_accent, "&tdot;", AccentTemplate::over_accent, "Triple Dot"},
    };
    for (auto const& a : accents)
        add(new AccentTemplate(this, a.name, a.text, a.kind, a.keyword));
}

bool TemplateTable::query_array_dimensions(unsigned& rows, unsigned& cols, char const* keyword)
{
    // Without a scene the answer is false, and rows and cols keep the values they came in with.
    return mScene && mScene->query_array_dimensions(rows, cols, keyword);
}

}  // namespace Tark
