/*
 * Lays out fractions, square roots and roots with an index, with y growing downward. Sizes are not
 * kept: request, allocate and draw each measure the parts again and place them from the result, so
 * their formulas must agree and they must run in the same style. Guards lower the style in
 * ctx.info around the smaller parts, and measuring opens its own, so callers measure first and
 * open a guard afterwards. The root takes over the square root's metrics and fits the index to the
 * radical. Key moves go from one part to the other by asking the target part for a node.
 */
#include "layout/layout_fraction.h"

#include <algorithm>
#include <cstdlib>

namespace Tark {

namespace {

// The largest int32_t, put into the sides of a box that should not limit the bar or the radical.
constexpr int32_t kFree = 2147483647;

// Numerator and denominator style: display style goes to text style at the
// same size, text style to script style.
class FractionStyle {
public:
    // The initialisers run before the body, so mLevel and mDisplay see the values from before the
    // change.
    explicit FractionStyle(MathInfo& i) : mLevel(i.scriptlevel), mDisplay(i.displaystyle)
    {
        // Has to be tested before displaystyle is cleared, or a display fraction would shrink as
        // well. From level 0 with display on, the parts get level 0 with display off; a fraction
        // inside them gives its own parts level 1.
        if (!i.displaystyle)
            ++i.scriptlevel;
        i.displaystyle = false;
    }

private:
    Restore<long> mLevel;
    Restore<bool> mDisplay;
};

Box requested(MathLayout* l, MathNodeContext& ctx, Box const& hint)
{
    Box b;
    l->request(ctx, hint, b);
    return b;
}

bool first_of(MathLayout* part, MathNodeContext& ctx, long& out)
{
    return part->get_child_node(ctx, out);
}

}  // namespace

// ------------------------------------------------------------ LayoutFraction

LayoutFraction::LayoutFraction(long linethickness)
    : mLinethickness(int32_t(linethickness)),
      mBar(new LayoutOverBarOp)
{}

LayoutOp* LayoutFraction::core_operator()
{
    return count() ? child(0)->core_operator() : nullptr;
}

void LayoutFraction::attribute(char const* name, char const* value)
{
    // The null tests come first because std::string cannot be built from null. strtol reads
    // leading digits only, so "2px" gives 2, and text without a number gives 0, which makes draw
    // leave out the bar.
    if (name && value && std::string(name) == "linethickness")
        mLinethickness = int32_t(std::strtol(value, nullptr, 10));
}

LayoutFraction::Metrics LayoutFraction::measure(MathNodeContext& ctx, Box const& hint)
{
    Metrics m;
    // Read before the style step, so the height of the bar follows the fraction's own size, while
    // g and the part sizes are read after it. A real_ex of 430 gives 286 by integer division.
    m.a = 2 * ctx.real_ex() / 3;
    FractionStyle step(ctx.info);
    // The caller's hint reaches the numerator only when that has a core operator; the denominator
    // never sees it.
    m.num = requested(child(0), ctx, child(0)->core_operator() ? hint : Box::unconstrained);
    m.g = ctx.real_leading();
    m.den = requested(child(1), ctx, Box::unconstrained);
    // A low denominator is dropped as if it were real_X_height tall. With g 40, real_X_height 680
    // and an ascent of 450, d is 40 + 230 = 270, which puts the baseline 720 below the bar.
    m.d = m.g + std::max(0L, ctx.real_X_height() - m.den.ascent);
    // The wider part gets a margin of g on both sides, and the bar is drawn over the whole of w.
    m.w = std::max(m.num.width, m.den.width) + 2 * m.g;
    return m;
}

void LayoutFraction::request(GlyphContext& g, Box const& hint, Box& out)
{
    Metrics const m = measure(math_context(g), hint);
    // The bar lies m.a above the baseline, so m.a is added above and taken off below. With parts
    // of 450 over 10, g 40, d 270 and a 286, the ascent is 786 and the descent 444.
    out = Box(m.w, long(m.num.ascent) + m.num.descent + m.g + m.a,
              long(m.den.ascent) + m.den.descent + m.d - m.a);
}

void LayoutFraction::allocate(long index, GlyphContext& g, Allocation const& a, Allocation& out)
{
    Metrics const m = measure(math_context(g), a.box);
    long const x = a.origin.x, y = a.origin.y;
    // The numerator's lower edge ends g above the bar and the denominator's upper edge starts d
    // below it, as in draw. An index other than 0 means the denominator.
    if (index == 0)
        out = Allocation(
            Point(x + LayoutTools::hcenter(m.w, m.num.width), y - m.g - m.num.descent - m.a),
            m.num);
    else
        out = Allocation(
            Point(x + LayoutTools::hcenter(m.w, m.den.width), y + m.d + m.den.ascent - m.a), m.den);
}

void LayoutFraction::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    Metrics const m = measure(ctx, a.box);
    long const x = a.origin.x, y = a.origin.y;
    {
        // This scope closes before the bar is drawn, so the bar gets the fraction's own style, the
        // one m.a was measured in.
        FractionStyle step(ctx.info);
        child(0)->draw(ctx, Allocation(Point(x + LayoutTools::hcenter(m.w, m.num.width),
                                             y - m.g - m.num.descent - m.a),
                                       a.box));
        child(1)->draw(ctx, Allocation(Point(x + LayoutTools::hcenter(m.w, m.den.width),
                                             y + m.d + m.den.ascent - m.a),
                                       Box::unconstrained));
    }
    // The thickness is just a switch here: 0 drops the bar but keeps the spacing.
    if (mLinethickness != 0)
        mBar->draw(ctx, Allocation(Point(x, y - m.a), Box(m.w, kFree, kFree)));
}

// The parts are placed in the fraction's style and measured in their own.
bool LayoutFraction::allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,
                                          Allocation& out)
{
    for (long j = 0; j < count() && j < 2; ++j)
        if (child(j)->has_child_node(ctx, index)) {
            // allocate must run before the guard: measure steps the style itself, and under the
            // guard the parts would be measured one step too far down.
            Allocation c;
            allocate(j, ctx, a, c);
            FractionStyle step(ctx.info);
            return child(j)->allocate_placeholder(index, ctx, c, out);
        }
    return false;
}

bool LayoutFraction::pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
                          Point p)
{
    FractionStyle step(ctx.info);
    return MathPolyLayout::pick(index, sel, ctx, a, p);
}

bool LayoutFraction::allocate_selection(long index, MathSelection* sel, unsigned depth,
                                        MathNodeContext& ctx, Allocation const& a, Allocation& out)
{
    FractionStyle step(ctx.info);
    return MathPolyLayout::allocate_selection(index, sel, depth, ctx, a, out);
}

bool LayoutFraction::get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                            long& out)
{
    if (count() < 2)
        return false;
    // Key 40 leads from numerator to denominator and key 38 back. Other keys, or a node outside
    // the part being left, give false and do not touch out.
    if (key == 40 && child(0)->has_child_node(ctx, index))
        return first_of(child(1), ctx, out);
    if (key == 38 && child(1)->has_child_node(ctx, index))
        return first_of(child(0), ctx, out);
    return false;
}

// ---------------------------------------------------------------- LayoutSqrt

LayoutSqrt::LayoutSqrt() : mRadical(new LayoutRadicalOp), mBar(new LayoutOverBarOp) {}

LayoutSqrt::Metrics LayoutSqrt::measure(MathNodeContext& ctx)
{
    Metrics m;
    long const L = ctx.real_leading();
    m.base = requested(child(0), ctx, Box::unconstrained);
    m.bar = requested(mBar, ctx, Box(m.base.width, kFree, kFree));
    // The radical has to cover the base and a gap of L above it, so the base is measured first.
    // With L 40 and a base of 450 over 10, target is 490 over 10.
    m.target = Box(kFree, L + m.base.ascent, m.base.descent);
    m.rad = requested(mRadical, ctx, m.target);
    return m;
}

void LayoutSqrt::request(GlyphContext& g, Box const&, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    Metrics const m = measure(ctx);
    long const L = ctx.real_leading();
    // The radical may come out larger or smaller than target, so the larger extent counts on each
    // side.
    out = Box(long(m.rad.width) + std::max(m.base.width, m.bar.width),
              std::max(L + m.base.ascent, long(m.rad.ascent)),
              std::max(m.base.descent, m.rad.descent));
}

void LayoutSqrt::allocate(long, GlyphContext& g, Allocation const& a, Allocation& out)
{
    Metrics const m = measure(math_context(g));
    out = Allocation(Point(long(a.origin.x) + m.rad.width, a.origin.y), m.base);
}

void LayoutSqrt::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    Metrics const m = measure(ctx);
    long const x = a.origin.x, y = a.origin.y;
    mRadical->draw(ctx, Allocation(Point(x, y), m.target));
    // Hung from the top the radical really reached, not from target.ascent, so that the two meet:
    // if 490 was asked for and 600 came back, the bar goes to y - 600.
    mBar->draw(ctx, Allocation(Point(x + m.rad.width, y - m.rad.ascent), m.base));
    child(0)->draw(ctx, Allocation(Point(x + m.rad.width, y), Box::unconstrained));
}

// ---------------------------------------------------------------- LayoutRoot

LayoutRoot::RootMetrics LayoutRoot::measure_root(MathNodeContext& ctx)
{
    RootMetrics r;
    r.sq = measure(ctx);
    long room;
    mRadical->degree_pos(ctx, r.sq.target, r.pos, room);
    {
        // Covers the index alone. draw and allocate_placeholder open the same guard with 2 and
        // must stay in step with this one.
        ScriptStyle s(ctx.info, 2);
        r.idx = requested(child(1), ctx, Box::unconstrained);
    }
    long const p = r.pos.x, h = r.idx.width / 2;
    // Centres the index on p unless its right half needs more than room; then its right edge stops
    // at p + room. With p 300 and a width of 200, room 120 gives 200, while room 50 gives 300 + 50
    // - 200 = 150, ending at 350.
    r.pos.x = sat32(room < h ? p + room - 2 * h : p - h);
    // Puts the lower edge of the index, not its baseline, at the y from degree_pos counted from
    // the radical's bottom.
    r.pos.y = sat32(long(r.pos.y) + r.sq.rad.descent - r.idx.descent);
    r.m = r.sq.rad;
    r.m.merge(r.idx, r.pos, r.s, r.t);
    return r;
}

void LayoutRoot::request(GlyphContext& g, Box const&, Box& out)
{
    RootMetrics const r = measure_root(math_context(g));
    out = Box(long(r.m.width) + std::max(r.sq.base.width, r.sq.bar.width),
              std::max(r.sq.base.ascent, r.m.ascent), std::max(r.sq.base.descent, r.m.descent));
}

void LayoutRoot::allocate(long index, GlyphContext& g, Allocation const& a, Allocation& out)
{
    RootMetrics const r = measure_root(math_context(g));
    long const x = a.origin.x, y = a.origin.y;
    // A negative pos.x means that the index sticks out to the left of the radical and so starts
    // the whole root: -60 gives x, 80 gives x + 80.
    if (index == 0)
        out = Allocation(Point(x + r.m.width, y), r.sq.base);
    else
        out = Allocation(Point(r.pos.x < 0 ? x : x + r.pos.x, y + r.pos.y), r.idx);
}

void LayoutRoot::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    RootMetrics const r = measure_root(ctx);
    long const x = a.origin.x, y = a.origin.y;
    mRadical->draw(ctx, Allocation(Point(x + r.s.x, y + r.s.y), r.sq.target));
    mBar->draw(
        ctx, Allocation(Point(x + r.s.x + r.sq.rad.width, y + r.s.y - r.sq.rad.ascent), r.sq.base));
    child(0)->draw(ctx, Allocation(Point(x + r.s.x + r.sq.rad.width, y), Box::unconstrained));
    // Opened last, so that the radical, the bar and the radicand keep the root's own style.
    ScriptStyle s(ctx.info, 2);
    child(1)->draw(ctx, Allocation(Point(x + r.t.x, y + r.t.y), Box::unconstrained));
}

bool LayoutRoot::allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,
                                      Allocation& out)
{
    for (long j = 0; j < count() && j < 2; ++j)
        if (child(j)->has_child_node(ctx, index)) {
            Allocation c;
            // Done in the root's own style, which measure_root expects; the guard for the index
            // follows later. The radicand needs none.
            allocate(j, ctx, a, c);
            if (j == 0)
                return child(0)->allocate_placeholder(index, ctx, c, out);
            ScriptStyle s(ctx.info, 2);
            return child(1)->allocate_placeholder(index, ctx, c, out);
        }
    return false;
}

bool LayoutRoot::pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
                      Point p)
{
    // Only a node found in the index alone is handled in the reduced style; one that occurs in
    // both parts goes to MathPolyLayout in the root's style.
    if (count() > 1 && child(1)->has_child_node(ctx, index) &&
        !child(0)->has_child_node(ctx, index)) {
        ScriptStyle s(ctx.info, 2);
        return child(1)->pick(index, sel, ctx, a, p);
    }
    return MathPolyLayout::pick(index, sel, ctx, a, p);
}

bool LayoutRoot::allocate_selection(long index, MathSelection* sel, unsigned depth,
                                    MathNodeContext& ctx, Allocation const& a, Allocation& out)
{
    // Splits the nodes as pick does, so both use the same style for a node.
    if (count() > 1 && child(1)->has_child_node(ctx, index) &&
        !child(0)->has_child_node(ctx, index)) {
        ScriptStyle s(ctx.info, 2);
        return child(1)->allocate_selection(index, sel, depth, ctx, a, out);
    }
    return MathPolyLayout::allocate_selection(index, sel, depth, ctx, a, out);
}

bool LayoutRoot::get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key, long& out)
{
    if (count() < 2)
        return false;
    // Key 37 leads from the radicand to the index and key 39 back.
    if (key == 37 && child(0)->has_child_node(ctx, index))
        return first_of(child(1), ctx, out);
    if (key == 39 && child(1)->has_child_node(ctx, index))
        return first_of(child(0), ctx, out);
    return false;
}

}  // namespace Tark
