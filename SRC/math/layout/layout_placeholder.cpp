/*
 * Stands in a layout for an operand of the current node, which is looked up in ctx.info.node on
 * each call, so the layout itself holds no operand. The operand is measured, drawn and picked
 * under a guard that sets the slant and puts it back. If the template's set_parens agrees, the
 * call goes to a row instead, built at construction from two parentheses and a second placeholder
 * of priority 0. An operand that does not exist is shown by a dummy.
 */
#include "layout/layout_placeholder.h"

#include "glyph/math_template.h"
#include "layout/layout_atom.h"

namespace Tark {

namespace {

// Slant state for the life of the guard.
struct Slant {
    Slant(LayoutPlaceholder const& p, MathNodeContext& c) : ph(p), ctx(c)
    {
        // Fills italic and slanted with the old values, even for inherit, so the destructor has
        // valid values to put back.
        ph.set_slant_state(ctx, italic, slanted);
    }
    ~Slant() { ph.restore_slant_state(ctx, italic, slanted); }
    LayoutPlaceholder const& ph;
    MathNodeContext& ctx;
    bool italic, slanted;
};

// What a missing operand shows: the "?" of a placeholder.
LayoutDummy& missing()
{
    // Made on first use and shared by all placeholders.
    static Mut::Ref<LayoutDummy> d(new LayoutDummy);
    return *d;
}

}  // namespace

void LayoutPlaceholder::templ(MathTemplate* t)
{
    MathLayout::templ(t);
    // The constructors build the row before a template can be set, so it is passed on here.
    if (mParens)
        mParens->templ(t);
}

void LayoutPlaceholder::make_parens(TemplateTable* table, MathLayout* inner)
{
    // Takes hold of inner before the early return, so that an unused copy is released.
    Mut::Ref<MathLayout> keep(inner);
    if (mPrio <= 0 || !table)
        return;
    mParens = new LayoutRow;
    mParens->append(table->get_layout_op("(", LayoutOp::prefix));
    mParens->append(inner);
    mParens->append(table->get_layout_op(")", LayoutOp::postfix));
}

void LayoutPlaceholder::set_slant_state(MathNodeContext& ctx, bool& was_italic,
                                        bool& was_slanted) const
{
    MathInfo& info = ctx.info;
    was_italic = info.normal_font.spec()->italic();
    was_slanted = info.slanted_idents;
    // The old state is already saved here, as the restore needs it in this case too. Other
    // settings clear slanted_idents, but only slanted and upright touch the font: upright on an
    // italic font saves true and turns italic off until the restore.
    if (mSlanting == inherit)
        return;
    info.slanted_idents = false;
    if (mSlanting == slanted || mSlanting == upright)
        info.normal_font.spec(info.normal_font.spec()->italic(mSlanting == slanted));
}

void LayoutPlaceholder::restore_slant_state(MathNodeContext& ctx, bool was_italic,
                                            bool was_slanted) const
{
    ctx.info.normal_font.spec(ctx.info.normal_font.spec()->italic(was_italic));
    ctx.info.slanted_idents = was_slanted;
}

bool LayoutPlaceholder::use_parens(MathNodeContext& ctx, long i)
{
    // The order matters: a missing operand never gets parentheses, and templ() is tested before it
    // is used.
    return mParens && operand(ctx, i) && templ() && templ()->set_parens(ctx, mPrio, i);
}

MathNode* LayoutPlaceholder::operand(MathNodeContext& ctx, long i) const
{
    MathNode* node = ctx.info.node;
    // Gives null without a node and for an index outside 0 to count - 1.
    return node && i >= 0 && i < node->count() ? node->operand(i) : nullptr;
}

Box LayoutPlaceholder::operand_box(MathNodeContext& ctx, long i)
{
    Slant s(*this, ctx);
    Box b;
    if (MathNode* n = operand(ctx, i))
        n->request(ctx, Box::unconstrained, b);
    else
        missing().request(ctx, Box::unconstrained, b);
    return b;
}

void LayoutPlaceholder::request(GlyphContext& g, Box const& hint, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    long const i = index(ctx);
    // No slant guard here: the placeholder inside the row has the same slanting and opens its own,
    // so the parentheses keep the surrounding slant.
    if (use_parens(ctx, i))
        mParens->request(ctx, hint, out);
    else
        out = operand_box(ctx, i);
}

void LayoutPlaceholder::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    long const i = index(ctx);
    if (use_parens(ctx, i)) {
        mParens->draw(ctx, a);
        return;
    }
    Slant s(*this, ctx);
    Allocation const at(a.origin, Box::unconstrained);
    if (MathNode* n = operand(ctx, i))
        n->draw(ctx, at);
    else
        missing().draw(ctx, at);
}

bool LayoutPlaceholder::allocate_placeholder(long i, MathNodeContext& ctx, Allocation const& a,
                                             Allocation& out)
{
    if (!has_child_node(ctx, i))
        return false;
    if (use_parens(ctx, i))
        return mParens->allocate_placeholder(i, ctx, a, out);
    // A missing operand still gets the dummy's box, whereas pick and allocate_selection return
    // false for it.
    out = Allocation(a.origin, operand_box(ctx, i));
    return true;
}

bool LayoutPlaceholder::pick(long i, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
                             Point p)
{
    if (!has_child_node(ctx, i) || !operand(ctx, i))
        return false;
    if (use_parens(ctx, i))
        return mParens->pick(i, sel, ctx, a, p);
    Slant s(*this, ctx);
    operand(ctx, i)->pick(sel, ctx, a, p);
    return true;
}

bool LayoutPlaceholder::allocate_selection(long i, MathSelection* sel, unsigned depth,
                                           MathNodeContext& ctx, Allocation const& a,
                                           Allocation& out)
{
    if (!has_child_node(ctx, i) || !operand(ctx, i))
        return false;
    if (use_parens(ctx, i))
        return mParens->allocate_selection(i, sel, depth, ctx, a, out);
    Slant s(*this, ctx);
    operand(ctx, i)->allocate_selection(sel, depth, ctx, a, out);
    return true;
}

LayoutFixedPlaceholder::LayoutFixedPlaceholder(TemplateTable* table, long prio, long index,
                                               Slanting slanting)
    : LayoutPlaceholder(prio, slanting),
      mIndex(int32_t(index))
{
    // Priority 0 ends the recursion, since the copy builds no row of its own.
    if (prio > 0)
        make_parens(table, new LayoutFixedPlaceholder(table, 0, index, slanting));
}

long LayoutFixedPlaceholder::index(MathNodeContext& ctx)
{
    long const n = ctx.info.node ? ctx.info.node->count() : 0;
    // Negative values count from the end: -1 with 3 operands gives 2. Without a node the result
    // stays negative and operand returns null.
    return mIndex < 0 ? mIndex + n : mIndex;
}

bool LayoutFixedPlaceholder::get_child_node(MathNodeContext& ctx, long& n)
{
    n = index(ctx);
    // True even for an index out of range, where the dummy is shown.
    return true;
}

bool LayoutFixedPlaceholder::child_range(MathNodeContext& ctx, long& first, long& last)
{
    first = last = index(ctx);
    return true;
}

LayoutRunningPlaceholder::LayoutRunningPlaceholder(TemplateTable* table, long prio, long first,
                                                   long last, Slanting slanting)
    : LayoutPlaceholder(prio, slanting),
      LayoutRangeImpl(first, last)
{
    // The copy takes the same range and slanting, and again priority 0 so that it stops there.
    if (prio > 0)
        make_parens(table, new LayoutRunningPlaceholder(table, 0, first, last, slanting));
}

}  // namespace Tark
