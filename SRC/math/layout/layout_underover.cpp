/*
 * Stacks a base with a part under it, over it or both, centring the parts on the glyph of the
 * base's operator. The measuring, placing, drawing and selecting methods ask beside() first: when
 * it holds, they hand the whole call to limits_layout(), a script box built from the same
 * components. Otherwise measure() works out hints, boxes and positions anew for the call. The base
 * is handled in the caller's style and the other parts under PartStyle, so base work has to come
 * before that guard starts.
 */
#include "layout/layout_underover.h"

#include "layout/layout_atom.h"
#include "layout/layout_script.h"

#include <algorithm>
#include <memory>

namespace Tark {

namespace {

// The largest int32_t, used in a hint for a direction without a limit.
constexpr int32_t kFree = 2147483647;

// Script style for a script unless the box is an accent.
class PartStyle {
public:
    PartStyle(MathInfo& i, bool script)
    {
        if (script)
            mStyle.reset(new ScriptStyle(i));
    }

private:
    // Empty when no script style was wanted; otherwise its destruction puts the old style back at
    // the end of the scope.
    std::unique_ptr<ScriptStyle> mStyle;
};

}  // namespace

// Asks the base alone, so nested columns lead down to the innermost base's operator.
LayoutOp* LayoutStretchCol::core_operator()
{
    return count() ? child(0)->core_operator() : nullptr;
}

bool LayoutStretchCol::beside(MathNodeContext& ctx)
{
    LayoutOp* core = core_operator();
    // Reads the current display style, which PartStyle may switch off. Calling this after such a
    // guard has started could give another answer than request() got.
    return !ctx.info.displaystyle && core && core->movablelimits();
}

void LayoutStretchCol::request_stretch(Box const& content, Box const& hint, Box& base_hint,
                                       Box& script_hint)
{
    // A zero width means that no part fixes one, so the operators are left free to take their own.
    // The base keeps the height limits of the hint; the scripts are limited in width alone.
    long const w = content.width ? content.width : kFree;
    base_hint = Box(w, hint.ascent, hint.descent);
    script_hint = Box(w, kFree, kFree);
}

void LayoutStretchCol::request_stretch(MathNodeContext& ctx, Box const& hint, Box& base_hint,
                                       Box& script_hint)
{
    long w = 0;
    for (long i = 0; i < count(); ++i) {
        // Parts with an operator are skipped because they are to stretch to the widest of the
        // others. An arrow under a text 40 wide gets a hint 40 wide.
        if (child(i)->core_operator())
            continue;
        PartStyle style(ctx.info, i > 0 && !mAccent);
        Box b;
        child(i)->request(ctx, Box::unconstrained, b);
        w = std::max<long>(w, b.width);
    }
    request_stretch(Box(w, 0, 0), hint, base_hint, script_hint);
}

// Child 0 must exist. The hints are kept in the result beside the boxes, since draw() and
// allocate_placeholder() have to pass the children the same hints that gave these sizes.
LayoutStretchCol::Metrics LayoutStretchCol::measure(MathNodeContext& ctx, Box const& hint)
{
    Metrics m;
    Box script_hint;
    request_stretch(ctx, hint, m.base_hint, script_hint);
    LayoutOp* core = child(0)->core_operator();
    if (!core)
        m.base_hint = Box::unconstrained;
    child(0)->request(ctx, m.base_hint, m.base);
    long under_slant = 0, over_slant = 0;
    if (core)
        core->underover_slant(ctx, m.base_hint, under_slant, over_slant);
    // Read before the script style starts, so the gap belongs to the base's size and not to the
    // smaller scripts.
    long const gap = ctx.real_leading();
    long const u = under_child(), o = over_child();
    // The operator's own spaces lie around the whole column: the limits are
    // centred on its glyph, and a limit wider than the glyph keeps the space
    // after it to what follows.
    long const lead = core ? core->leading_space(ctx) : 0;
    long const trail = core ? core->combined_space(ctx) - lead : 0;
    long const glyph = long(m.base.width) - lead - trail;
    // Positions are first taken from the glyph's centre at 0, the slants shifting the parts
    // sideways, and then moved so that the leftmost edge lies at the leading space.
    long gx = -(glyph / 2), ux = 0, ox = 0;
    long lowest = gx;
    {
        PartStyle style(ctx.info, !mAccent);
        if (u >= 0) {
            m.under_hint = child(u)->core_operator() ? script_hint : Box::unconstrained;
            child(u)->request(ctx, m.under_hint, m.under);
            ux = under_slant - m.under.width / 2;
            lowest = std::min(lowest, ux);
        }
        if (o >= 0) {
            m.over_hint = child(o)->core_operator() ? script_hint : Box::unconstrained;
            child(o)->request(ctx, m.over_hint, m.over);
            ox = over_slant - m.over.width / 2;
            lowest = std::min(lowest, ox);
        }
    }
    // Example: a glyph of 20 with spaces of 3 on both sides and an unslanted under part of 40. The
    // edges are -10 and -20, lowest becomes -23, so gx = 13 and ux = 3. The width is 43 + 3 = 46,
    // and the base starts at 13 - 3 = 10.
    lowest -= lead;
    gx -= lowest;
    ux -= lowest;
    ox -= lowest;
    long width = gx + glyph;
    if (u >= 0)
        width = std::max(width, ux + m.under.width);
    if (o >= 0)
        width = std::max(width, ox + m.over.width);
    width += trail;
    m.base_at = Point(gx - lead, 0);
    // Y grows downwards and these are baselines. With a base ascent of 12, a gap of 2 and an over
    // part of 6+2, the over baseline is at -16 and the total ascent is 22.
    m.under_at = Point(ux, long(m.base.descent) + gap + m.under.ascent);
    m.over_at = Point(ox, -long(m.base.ascent) - gap - m.over.descent);
    long ascent = m.base.ascent, descent = m.base.descent;
    if (o >= 0)
        ascent += gap + m.over.ascent + m.over.descent;
    if (u >= 0)
        descent += gap + m.under.ascent + m.under.descent;
    m.box = Box(width, ascent, descent);
    return m;
}

void LayoutStretchCol::request(GlyphContext& g, Box const& hint, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    if (beside(ctx))
        limits_layout()->request(ctx, hint, out);
    else
        out = measure(ctx, hint).box;
}

void LayoutStretchCol::allocate(long index, GlyphContext& g, Allocation const& a, Allocation& out)
{
    MathNodeContext& ctx = math_context(g);
    if (beside(ctx)) {
        limits_layout()->allocate(index, ctx, a, out);
        return;
    }
    // The allocation's box serves as the hint, so it has to carry the limits the column was
    // requested with for a stretched operator to come out the same.
    Metrics const m = measure(ctx, a.box);
    if (index == 0)
        out = Allocation(a.origin + m.base_at, m.base);
    else if (over_child() < 0 || (under_child() >= 0 && index == under_child()))
        out = Allocation(a.origin + m.under_at, m.under);
    else
        out = Allocation(a.origin + m.over_at, m.over);
}

bool LayoutStretchCol::allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,
                                            Allocation& out)
{
    if (beside(ctx))
        return limits_layout()->allocate_placeholder(index, ctx, a, out);
    if (count() == 0)
        return false;
    Metrics const m = measure(ctx, a.box);
    // Tested before PartStyle starts, because the base is not in script style.
    if (child(0)->has_child_node(ctx, index))
        return child(0)->allocate_placeholder(index, ctx,
                                              Allocation(a.origin + m.base_at, m.base_hint), out);
    PartStyle style(ctx.info, !mAccent);
    if (under_child() >= 0 && child(under_child())->has_child_node(ctx, index))
        return child(under_child())
            ->allocate_placeholder(index, ctx, Allocation(a.origin + m.under_at, m.under_hint),
                                   out);
    if (over_child() >= 0 && child(over_child())->has_child_node(ctx, index))
        return child(over_child())
            ->allocate_placeholder(index, ctx, Allocation(a.origin + m.over_at, m.over_hint), out);
    return false;
}

void LayoutStretchCol::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    if (beside(ctx)) {
        limits_layout()->draw(ctx, a);
        return;
    }
    Metrics const m = measure(ctx, a.box);
    // Passes the hint rather than the measured box, so a child that measures again from its
    // allocation, as this class does, gets the same limits.
    child(0)->draw(ctx, Allocation(a.origin + m.base_at, m.base_hint));
    PartStyle style(ctx.info, !mAccent);
    if (under_child() >= 0)
        child(under_child())->draw(ctx, Allocation(a.origin + m.under_at, m.under_hint));
    if (over_child() >= 0)
        child(over_child())->draw(ctx, Allocation(a.origin + m.over_at, m.over_hint));
}

bool LayoutStretchCol::pick(long index, MathSelection* sel, MathNodeContext& ctx,
                            Allocation const& a, Point p)
{
    if (beside(ctx))
        return limits_layout()->pick(index, sel, ctx, a, p);
    if (count() == 0)
        return false;
    // The style has to suit the part that holds index: script style is left off for the base and
    // for accents.
    PartStyle style(ctx.info, !mAccent && !child(0)->has_child_node(ctx, index));
    return MathPolyLayout::pick(index, sel, ctx, a, p);
}

bool LayoutStretchCol::allocate_selection(long index, MathSelection* sel, unsigned depth,
                                          MathNodeContext& ctx, Allocation const& a,
                                          Allocation& out)
{
    if (beside(ctx))
        return limits_layout()->allocate_selection(index, sel, depth, ctx, a, out);
    if (count() == 0)
        return false;
    PartStyle style(ctx.info, !mAccent && !child(0)->has_child_node(ctx, index));
    return MathPolyLayout::allocate_selection(index, sel, depth, ctx, a, out);
}

bool LayoutStretchCol::get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                              long& out)
{
    // Does not ask beside(), so the same steps apply when the limits stand beside the base.
    return mMoves.step(this, ctx, index, key, out);
}

namespace {
enum : Input::Key { up = 38, down = 40 };
// Base 0 and one part under or over it.
PartMove const kUnderMoves[] = {{down, 0, 1}, {up, 1, 0}};
// Child 1 is above the base here, so the directions are the reverse of kUnderMoves.
PartMove const kOverMoves[] = {{down, 1, 0}, {up, 0, 1}};
// Under 1, over 2: down and up pass through the base to the far part.
PartMove const kUnderOverMoves[] = {{down, 2, 0}, {down, 2, 1}, {down, 0, 1},
                                    {up, 1, 0},   {up, 1, 2},   {up, 0, 2}};
}  // namespace

// The child numbers given here must agree with the move table beside them, which names parts by
// the same indices.
LayoutUnder::LayoutUnder(bool accent) : LayoutStretchCol(accent, 1, -1, kUnderMoves) {}
LayoutOver::LayoutOver(bool accent) : LayoutStretchCol(accent, -1, 1, kOverMoves) {}
LayoutUnderOver::LayoutUnderOver(bool accent) : LayoutStretchCol(accent, 1, 2, kUnderOverMoves) {}

namespace {
template <class Script>
MathLayout* build_limits(Mut::Ref<MathLayout>& limits, MathLayout* self)
{
    // Built on the first call and reused after that. Components go in by the same order, so an
    // index means the same part in both boxes; one added to the column later does not reach a
    // script box already built.
    if (!limits) {
        auto s = new Script;
        for (long i = 0; i < self->count(); ++i)
            s->append(self->component(i));
        s->templ(self->templ());
        limits = s;
    }
    return limits.get();
}
}  // namespace

MathLayout* LayoutUnder::limits_layout()
{
    return build_limits<LayoutSub>(mLimits, this);
}
MathLayout* LayoutOver::limits_layout()
{
    return build_limits<LayoutSup>(mLimits, this);
}
MathLayout* LayoutUnderOver::limits_layout()
{
    return build_limits<LayoutSubSup>(mLimits, this);
}

}  // namespace Tark
