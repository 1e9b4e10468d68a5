/*
 * Gives formula templates their default behaviour and keeps them in a searchable table. A template
 * builds nodes, and passes measuring, placing, drawing and picking on to its layout root; without
 * one, those calls do nothing or return a neutral answer. Nodes for an editor are filled with
 * placeholders made by the table's "dummy" template, so a template has to be added to a table
 * before it can supply them. Setting a layout also decides whether the template is tabular, which
 * changes the nodes it creates. Lookups by name or accelerator scan in insertion order, and the
 * first match wins.
 */
#include "glyph/math_template.h"

#include "glyph/math_node.h"
#include "glyph/math_style.h"
#include "layout/math_layout.h"
#include "layout/layout_table.h"
#include "layout/operator_dict.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace Tark {

// Modifiers of -1 mark a plain character, for which only key 0 is void. With a modifier mask, keys
// 16, 17 and 18 count as void too.
bool TemplateAccelerator::is_void() const
{
    if (modifiers == -1)
        return key == 0;
    return key == 0 || key == 16 || key == 17 || key == 18;
}

// Null or blank text succeeds and leaves a void accelerator. "ctrl+shift+A" gives key 'A' with
// mask 3, and "a" gives key 'a' with modifiers -1. "ctrl+a" fails for its lower-case letter, and
// "shift+A" because shift alone is refused. Each failure leaves key and modifiers at 0, since they
// are set only at the end.
bool TemplateAccelerator::parse(char const* text)
{
    key = 0;
    modifiers = 0;
    if (!text)
        return true;
    char const* p = text;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (blank(*p))
        ++p;
    if (!*p)
        return true;
    int mask = 0;
    bool prefixed = false;
    for (;;) {
        char const* q = p;
        while (blank(*q))
            ++q;
        int bit = 0;
        if (!strncasecmp(q, "shift", 5))
            bit = 1, q += 5;
        else if (!strncasecmp(q, "ctrl", 4))
            bit = 2, q += 4;
        else
            break;
        while (blank(*q))
            ++q;
        // A prefix counts only when a plus follows. Otherwise p stays before the word, so "s" is
        // still read as a character, while "shift" on its own fails below as more than one
        // character.
        if (*q != '+')
            break;
        mask |= bit;
        prefixed = true;
        p = q + 1;
    }
    while (blank(*p))
        ++p;
    char const c = *p;
    if (!c)
        return false;
    for (char const* q = p + 1; *q; ++q)
        if (!blank(*q))
            return false;
    if (!prefixed) {
        // The cast keeps bytes above 127 positive where char is signed.
        key = (unsigned char)c;
        modifiers = -1;
        return true;
    }
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) || mask == 1)
        return false;
    key = c;
    modifiers = mask;
    return true;
}

MathTemplate::MathTemplate(TemplateTable* t, char const* n, bool ent, char const* kw,
                           TemplateAccelerator ac, unsigned ar, bool var, unsigned dum, bool as,
                           bool fl, bool fs, long sf, long sl, int pr)
    : table(t),
      name(n ? n : ""),
      keyword(kw ? kw : ""),
      accel(ac),
      prio(pr),
      arity(ar),
      dummies(dum),
      seq_first(sf),
      seq_last(sl),
      enter(ent),
      variadic(var),
      assoc(as),
      flatten_last(fl),
      flatten_seq(fs)
{
    // A variadic template without fixed operands would otherwise give an editor a node with no
    // placeholder to fill.
    if (arity == 0 && variadic && dummies == 0)
        dummies = 1;
}

MathTemplate::~MathTemplate() {}

MathNode* MathTemplate::create_node()
{
    if (table_layout)
        return new MathTableNode(this, 0, 0);
    return new MathExprNode(this);
}

MathNode* MathTemplate::create_node(char const*)
{
    return nullptr;
}
// Goes through the virtual create_node(text), so a subclass that overrides that one changes this
// call as well.
MathNode* MathTemplate::create_cat_node(char const* text)
{
    return create_node(text);
}

namespace {

// A table node of rows × cols placeholders.
MathNode* placeholder_table(MathTemplate* t, unsigned rows, unsigned cols)
{
    MathTemplate* dummy = t->table ? t->table->get_dummy_template() : nullptr;
    if (!dummy || !rows || !cols)
        return nullptr;
    MathNode* n = new MathTableNode(t, rows, cols);
    // The factors are multiplied as unsigned long, so where that type is 64 bits wide the cell
    // count does not wrap at 32 bits.
    for (unsigned long i = 0; i < (unsigned long)rows * cols; ++i)
        n->append(dummy->create_node());
    return n;
}

}  // namespace

// Tables pass 0 by 0, which leaves the size to the layout or the scene. For other templates a
// missing "dummy" template matters only when placeholders are wanted; the result is then null.
MathNode* MathTemplate::create_edit_node()
{
    if (table_layout)
        return create_tabular_edit_node(0, 0);
    MathTemplate* dummy = table ? table->get_dummy_template() : nullptr;
    if (dummies && !dummy)
        return nullptr;
    MathNode* n = create_node();
    for (unsigned i = 0; n && i < dummies; ++i)
        n->append(dummy->create_node());
    return n;
}

MathNode* MathTemplate::create_edit_node(MathString const&)
{
    return nullptr;
}

MathNode* MathTemplate::create_tabular_edit_node(unsigned rows, unsigned cols)
{
    if (!table_layout)
        return nullptr;
    // A dimension fixed by the layout overrides the caller's. If the layout fixes 2 rows and no
    // columns, a 0 by 0 request becomes 2 by 0, and the open dimension makes the table ask for a
    // size. A refusal, or no table to ask, gives null.
    if (table_layout->rows())
        rows = unsigned(table_layout->rows());
    if (table_layout->cols())
        cols = unsigned(table_layout->cols());
    if ((!rows || !cols) && !(table && table->query_array_dimensions(rows, cols, keyword.c_str())))
        return nullptr;
    return placeholder_table(this, rows, cols);
}
bool MathTemplate::valid_overlay_arg(MathNode*)
{
    return true;
}

void MathTemplate::request(MathNodeContext& ctx, Box const&, Box& out)
{
    // Cleared first so that a template without a layout reports an empty box. The caller's hint is
    // not used: the layout is measured unconstrained.
    out = Box::zero;
    if (layout_root)
        layout_root->request(ctx, Box::unconstrained, out);
}

void MathTemplate::allocate(long operand, MathNodeContext& ctx, Allocation const& a,
                            Allocation& out)
{
    // Only the origin of the given allocation is passed on; its box is replaced by the
    // unconstrained one, matching request(). Without a layout, out is left as it was.
    if (layout_root)
        layout_root->allocate_placeholder(operand, ctx, Allocation(a.origin, Box::unconstrained),
                                          out);
}

void MathTemplate::allocate_operands(MathNodeContext& ctx, Allocation const& a,
                                     std::vector<Allocation>& out)
{
    if (!layout_root)
        return;
    // The caller must size out to the number of operands beforehand, because that size decides
    // which indices 0 to n - 1 are asked for.
    std::vector<long> indices(out.size());
    for (size_t j = 0; j < indices.size(); ++j)
        indices[j] = long(j);
    layout_root->allocate_placeholders(ctx, Allocation(a.origin, Box::unconstrained), indices, out);
}

void MathTemplate::draw(MathNodeContext& ctx, Allocation const& a)
{
    if (layout_root)
        layout_root->draw(ctx, Allocation(a.origin, Box::unconstrained));
}

bool MathTemplate::is_allocated()
{
    // Without a layout there is nothing left to place, so the answer is true.
    return !layout_root || layout_root->is_allocated();
}

void MathTemplate::invalidate_allocation()
{
    if (layout_root)
        layout_root->invalidate_allocation();
}

void MathTemplate::change(long index)
{
    if (layout_root)
        layout_root->change(index);
}

bool MathTemplate::pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
                        Point p)
{
    return layout_root && layout_root->pick(index, sel, ctx, a, p);
}

long MathTemplate::caret_pos(MathNodeContext& ctx, Allocation const& a, Point p)
{
    return layout_root ? layout_root->caret_pos(ctx, a, p) : -1;
}

bool MathTemplate::allocate_selection(long index, MathSelection* sel, unsigned depth,
                                      MathNodeContext& ctx, Allocation const& a, Allocation& out)
{
    return layout_root && layout_root->allocate_selection(index, sel, depth, ctx, a, out);
}

bool MathTemplate::get_neighbour_child(MathNodeContext& ctx, long index, Input::Key key, long& out)
{
    return layout_root && layout_root->get_neighbour_child(ctx, index, key, out);
}

// The tests run in order. A variadic non-table template with arity 1 and 3 operands returns 1;
// once no operand exceeds the arity, flatten_last with at most 2 operands returns 2. A null node
// counts as having none.
int MathTemplate::delete_child_op(MathNode const* node, int) const
{
    long const n = node ? node->count() : 0;
    if (!table_layout && variadic && n > long(arity))
        return 1;
    if (flatten_last && n <= 2)
        return 2;
    return 0;
}

void MathTemplate::request_operator(long, MathNodeContext&, Box const&, Box&) {}
void MathTemplate::draw_operator(long, MathNodeContext&, Allocation const&) {}

MathString const& MathTemplate::text() const
{
    // One static object, so the returned reference stays valid after the call.
    static MathString const empty;
    return empty;
}

std::string MathTemplate::cat_text() const
{
    return std::string();
}

void MathTemplate::layout(MathLayout* l)
{
    // The table pointer is taken from the new layout and must change together with it, as
    // is_tabular() and the node creation depend on it. Passing null clears both.
    layout_root = l;
    table_layout = nullptr;
    if (l) {
        l->templ(this);
        table_layout = l->table();
    }
}

bool MathTemplate::flatten_sequence(MathNode const* node, long index) const
{
    if (!flatten_seq || !node)
        return false;
    long const n = node->count();
    // Negative bounds count from the end: first 1 and last -1 in a node of 4 operands cover
    // indices 1 to 3.
    long const f = seq_first < 0 ? seq_first + n : seq_first;
    long const l = seq_last < 0 ? seq_last + n : seq_last;
    return f <= index && index <= l;
}

bool MathTemplate::set_parens(MathNodeContext& ctx, long p, long index) const
{
    MathNode* node = ctx.info.node;
    if (!node || index < 0 || index >= node->count())
        return false;
    // Equal priority also asks for parentheses: with p = 40, operands of priority 40 or 30 get
    // them and one of 50 does not.
    return p >= node->operand(index)->templ()->prio;
}

TemplateTable::TemplateTable(MathEditScene* scene)
    : mScene(scene),
      mOperators(new OperatorDictionary)
{
    add_builtins();
}

// Defined here because the header only forward-declares OperatorDictionary, and unique_ptr needs
// the complete type to delete it.
TemplateTable::~TemplateTable() {}

LayoutOp* TemplateTable::get_layout_op(char const* text, LayoutOpForms::Form form)
{
    return mOperators->get(text, form);
}

void TemplateTable::add(MathTemplate* t)
{
    if (t) {
        // The back pointer lets the template reach the "dummy" template and ask for table
        // dimensions. A duplicate name is accepted, but lookup keeps returning the earlier entry.
        t->table = this;
        mTemplates.emplace_back(t);
    }
}

MathTemplate* TemplateTable::get_template(TemplateAccelerator const& accel) const
{
    // Checked first, since templates without an accelerator have key 0 and a void request could
    // match one of them.
    if (accel.is_void())
        return nullptr;
    for (auto const& t : mTemplates)
        if (t->accel.key == accel.key && t->accel.modifiers == accel.modifiers)
            return t.get();
    return nullptr;
}

__Position* TemplateTable::get_first_template_info_position() const
{
    // The cursor is a 1-based index stored in a pointer, never to be dereferenced; this leaves
    // null free to mean the end.
    return mTemplates.empty() ? nullptr : reinterpret_cast<__Position*>(std::uintptr_t(1));
}

void TemplateTable::get_next_template_info(MathOverlayTemplateInfo& info, __Position*& pos) const
{
    std::uintptr_t const i = reinterpret_cast<std::uintptr_t>(pos);
    // A null or out-of-range cursor ends the walk and leaves info unchanged. With 3 templates the
    // cursor runs 1, 2, 3 and then null, which is set by the same call that delivers the third
    // entry.
    if (!i || i > mTemplates.size()) {
        pos = nullptr;
        return;
    }
    MathTemplate const* t = mTemplates[i - 1].get();
    info.name = t->name.c_str();
    info.keyword = t->keyword.c_str();
    info.enter = t->enter;
    pos = i < mTemplates.size() ? reinterpret_cast<__Position*>(i + 1) : nullptr;
}

MathTemplate* TemplateTable::get_template(char const* name) const
{
    if (!name)
        return nullptr;
    for (auto const& t : mTemplates)
        if (t->name == name)
            return t.get();
    return nullptr;
}

}  // namespace Tark
