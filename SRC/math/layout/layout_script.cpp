/*
 * Places a subscript, a superscript or both against a base, which is child 0. The sizes and
 * offsets are worked out in measure(), which requests, placement and drawing each call afresh, so
 * they agree without keeping anything between calls. The scripts are measured and drawn under
 * ScriptStyle, the base in the style around it. If the base is an operator, it receives the
 * stretch hint and the whole counts as an operator in a row.
 */
#include "layout/layout_script.h"

#include "layout/layout_atom.h"

#include <algorithm>

namespace Tark {

LayoutOp* LayoutIndexed::core_operator()
{
    return count() ? child(0)->core_operator() : nullptr;
}

LayoutIndexed::Metrics LayoutIndexed::measure(MathNodeContext& ctx, Box const& hint)
{
    Metrics m;
    // Read before ScriptStyle takes effect, so the shifts below follow the size of the base and
    // not that of the scripts.
    long const ex = ctx.real_ex();
    LayoutOp* core = child(0)->core_operator();
    m.hint = core ? hint : Box::unconstrained;
    if (core)
        core->subsup_slant(ctx, hint, m.sub_slant, m.sup_slant);
    child(0)->request(ctx, m.hint, m.base);
    {
        ScriptStyle s(ctx.info);
        if (sub_child() >= 0) {
            child(sub_child())->request(ctx, Box::unconstrained, m.sub);
            // A low subscript counts as at least real_X_height() tall, read in script style, so
            // that low and taller letters get the same shift.
            m.sub.ascent = sat32(std::max(long(m.sub.ascent), ctx.real_X_height()));
        }
        if (sup_child() >= 0)
            child(sup_child())->request(ctx, Box::unconstrained, m.sup);
    }
    // y grows downwards, and the subscript's baseline lands at the larger of base.descent and
    // sub.ascent - 2 * ex / 3. With ex 6 and sub.ascent 5, a base descent of 3 gives shift 2 and y
    // 3, and a descent of 0 gives shift 4 and y 1.
    long const shift = std::min(long(m.sub.ascent) - m.base.descent, 2 * ex / 3);
    // Lines the superscript's top up with the base's unless its bottom would then be less than ex
    // above the baseline. With ex 6 and a script of ascent 5 and descent 1, a base ascent of 20
    // gives rise 14 and y -15; an ascent of 8 gives rise 6 and y -7.
    long const rise = std::max(long(m.base.ascent) - m.sup.ascent - m.sup.descent, ex);
    // The space after an operator follows its scripts, not the operator
    // itself: the scripts sit at its glyph and the space keeps them off
    // what comes next.
    long const trail = core ? core->combined_space(ctx) - core->leading_space(ctx) : 0;
    long const x = long(m.base.width) - trail;
    m.sub_at = Point(x + m.sub_slant, long(m.sub.ascent) - shift);
    m.sup_at = Point(x + m.sup_slant, -long(m.sup.descent) - rise);
    return m;
}

void LayoutIndexed::request(GlyphContext& g, Box const& hint, Box& out)
{
    Metrics const m = measure(math_context(g), hint);
    bool const sub = sub_child() >= 0, sup = sup_child() >= 0;
    long w = 0;
    if (sub)
        w = long(m.sub.width) + m.sub_slant;
    if (sup)
        w = std::max(w, long(m.sup.width) + m.sup_slant);
    long const ascent =
        sup ? std::max(long(m.base.ascent), -long(m.sup_at.y) + m.sup.ascent) : m.base.ascent;
    long const descent =
        sub ? std::max(long(m.base.descent), long(m.sub_at.y) + m.sub.descent) : m.base.descent;
    // base.width still includes the space after an operator. With a base of 20, of which 3 is that
    // space, a script 8 wide runs from 17 to 25 and the total of 28 leaves the 3 behind it.
    out = Box(long(m.base.width) + w, ascent, descent);
}

void LayoutIndexed::allocate(long index, GlyphContext& g, Allocation const& a, Allocation& out)
{
    Metrics const m = measure(math_context(g), a.box);
    if (index == 0)
        out = Allocation(a.origin, m.base);
    else if (index == sub_child())
        out = Allocation(a.origin + m.sub_at, m.sub);
    else if (index == sup_child())
        out = Allocation(a.origin + m.sup_at, m.sup);
}

bool LayoutIndexed::allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,
                                         Allocation& out)
{
    if (count() == 0)
        return false;
    Metrics const m = measure(ctx, a.box);
    // Tried before ScriptStyle is set, and with the hint that draw gives the base, so operands of
    // a stretched base are found where they are drawn.
    if (child(0)->has_child_node(ctx, index))
        return child(0)->allocate_placeholder(index, ctx, Allocation(a.origin, m.hint), out);
    ScriptStyle s(ctx.info);
    for (long j : {sub_child(), sup_child()})
        if (j >= 0 && child(j)->has_child_node(ctx, index))
            return child(j)->allocate_placeholder(
                index, ctx,
                Allocation(a.origin + (j == sub_child() ? m.sub_at : m.sup_at), Box::unconstrained),
                out);
    return false;
}

void LayoutIndexed::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    Metrics const m = measure(ctx, a.box);
    child(0)->draw(ctx, Allocation(a.origin, m.hint));
    ScriptStyle s(ctx.info);
    if (sub_child() >= 0)
        child(sub_child())->draw(ctx, Allocation(a.origin + m.sub_at, Box::unconstrained));
    if (sup_child() >= 0)
        child(sup_child())->draw(ctx, Allocation(a.origin + m.sup_at, Box::unconstrained));
}

bool LayoutIndexed::pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
                         Point p)
{
    if (count() == 0)
        return false;
    if (child(0)->has_child_node(ctx, index))
        return MathPolyLayout::pick(index, sel, ctx, a, p);
    // Reached only for operands outside the base, which need the script style in force.
    ScriptStyle s(ctx.info);
    return MathPolyLayout::pick(index, sel, ctx, a, p);
}

bool LayoutIndexed::allocate_selection(long index, MathSelection* sel, unsigned depth,
                                       MathNodeContext& ctx, Allocation const& a, Allocation& out)
{
    if (count() == 0)
        return false;
    if (child(0)->has_child_node(ctx, index))
        return MathPolyLayout::allocate_selection(index, sel, depth, ctx, a, out);
    ScriptStyle s(ctx.info);
    return MathPolyLayout::allocate_selection(index, sel, depth, ctx, a, out);
}

bool LayoutIndexed::get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                           long& out)
{
    return mMoves.step(this, ctx, index, key, out);
}

namespace {
enum : Input::Key { left = 37, up = 38, right = 39, down = 40 };
// Left from the script to the base, right from the base to the script.
PartMove const kScriptMoves[] = {{left, 1, 0}, {right, 0, 1}};
// Children 1 below and 2 above: up and down between the scripts.
PartMove const kSubSupMoves[] = {{left, 1, 0},  {left, 2, 0}, {right, 0, 2},
                                 {right, 0, 1}, {up, 1, 2},   {down, 2, 1}};
}  // namespace

// The base is child 0, so a script has to be added after it; -1 marks the missing one.
LayoutSub::LayoutSub() : LayoutIndexed(1, -1, kScriptMoves) {}
LayoutSup::LayoutSup() : LayoutIndexed(-1, 1, kScriptMoves) {}
// Expects the subscript to be added before the superscript, which kSubSupMoves relies on as well.
LayoutSubSup::LayoutSubSup() : LayoutIndexed(1, 2, kSubSupMoves) {}

}  // namespace Tark
