/*
 * Lays out a row in two passes: the children that are not operators are measured first, and their
 * joint ascent and descent become the height the operators are asked to stretch to. A request adds
 * up both groups; drawing and placing repeat the measurement and walk from left to right, so the
 * positions they find follow from the same widths. LayoutRow walks its own children. The operator
 * rows instead show child 0 once for each operand, and ctx.info.operand is the shared state that
 * tells it which one is meant.
 */
#include "layout/layout_row.h"

#include "glyph/math_template.h"
#include "tark/tark_canvas.h"

#include <algorithm>
#include <functional>

namespace Tark {

namespace {

constexpr int32_t kFree = 2147483647;

Box requested(MathLayout* l, MathNodeContext& ctx, Box const& hint)
{
    Box b;
    l->request(ctx, hint, b);
    return b;
}

// Joins b to the right of box: widths add up and heights take the larger. The sum is formed in 64
// bits before sat32 gets it, so two wide boxes cannot wrap. For example (10, 7, 2) and (5, 4, 3)
// give (15, 7, 3).
void widen(Box& box, Box const& b)
{
    box.width = sat32(int64_t(box.width) + b.width);
    box.ascent = std::max(box.ascent, b.ascent);
    box.descent = std::max(box.descent, b.descent);
}

// Frees the width and keeps the heights, for operators that should match the row's height but not
// fill its width.
Box vertical(Box const& hint)
{
    return Box(kFree, hint.ascent, hint.descent);
}

// Whether an operator of box b at x (stretched to hint) may reach the
// canvas's damage, with a margin of its width on either side for ink past
// its box: a long row broken into lines is drawn once for each line.
bool near_damage(MathNodeContext& ctx, long x, long y, Box const& b, Box const& hint)
{
    Canvas* c = ctx.canvas;
    // Without a canvas there is no damage to ask about, and true keeps the caller from leaving the
    // operator out.
    if (!c)
        return true;
    // Starts one width to the left and spans three: an operator 10 wide at x = 100 is tested from
    // 90 to 120. The heights take in hint as well, because LayoutOperatorRow::draw hands the
    // operator op_hint and not b.
    Box const around(3 * int64_t(b.width), std::max(b.ascent, hint.ascent),
                     std::max(b.descent, hint.descent));
    return c->damaged(Extension(c, Allocation(Point(x - b.width, y), around)));
}

}  // namespace

// ---------------------------------------------------------- LayoutStretchRow

void LayoutStretchRow::request_stretch(Box const& content, Box const& hint, Box& first_hint,
                                       Box& op_hint)
{
    first_hint.width = hint.width;
    op_hint.width = kFree;
    // Operators match the content: ascent 7 and descent 3 give both hints 7 and 3. A sum of zero
    // means there is nothing to match, as in a row of operators alone, and the heights are then
    // left free instead of being squeezed to nothing. The sum is taken in 64 bits so that two
    // large parts cannot overflow.
    if (int64_t(content.ascent) + content.descent != 0) {
        first_hint.ascent = op_hint.ascent = content.ascent;
        first_hint.descent = op_hint.descent = content.descent;
    } else
        first_hint.ascent = op_hint.ascent = first_hint.descent = op_hint.descent = kFree;
}

void LayoutStretchRow::request_stretch(MathNodeContext& ctx, Box const& hint, Box& first_hint,
                                       Box& op_hint)
{
    // Only the width of hint reaches the result; the heights come from measuring the content
    // again. A caller can therefore pass the box it was given for drawing and still get the
    // operator heights that a request in the same style used.
    Box content;
    request_non_ops(ctx, content);
    request_stretch(content, hint, first_hint, op_hint);
}

void LayoutStretchRow::request(GlyphContext& g, Box const& hint, Box& out)
{
    MathNodeContext& ctx = math_context(g);
    Box content, first_hint, op_hint, ops;
    request_non_ops(ctx, content);
    request_stretch(content, hint, first_hint, op_hint);
    // Has to follow request_stretch, which turns the content into a height. first_hint is enough
    // here: request_ops drops its width through vertical() where a child should see what op_hint
    // holds.
    request_ops(ctx, first_hint, ops);
    out = Box(int64_t(content.width) + ops.width, std::max(content.ascent, ops.ascent),
              std::max(content.descent, ops.descent));
}

// ----------------------------------------------------------------- LayoutRow

LayoutOp* LayoutRow::core_operator()
{
    if (count() == 0)
        return nullptr;
    // A row counts as an operator only when each child does, so a single operand in it makes the
    // result null. The first child's operator then speaks for the whole row.
    for (long i = 0; i < count(); ++i)
        if (!child(i)->core_operator())
            return nullptr;
    return child(0)->core_operator();
}

void LayoutRow::request_non_ops(MathNodeContext& ctx, Box& box)
{
    box = Box::zero;
    for (long i = 0; i < count(); ++i)
        if (!child(i)->core_operator())
            widen(box, requested(child(i), ctx, Box::unconstrained));
}

void LayoutRow::request_ops(MathNodeContext& ctx, Box const& hint, Box& box)
{
    box = Box::zero;
    if (count() == 0)
        return;
    long i = 0;
    // When the row is itself an operator, child 0 gets the hint with its width and the others get
    // the heights alone. In a mixed row i stays 0 and no operator sees the width. child_box makes
    // the same choice.
    if (core_operator()) {
        box = requested(child(0), ctx, hint);
        i = 1;
    }
    for (; i < count(); ++i)
        if (child(i)->core_operator())
            widen(box, requested(child(i), ctx, vertical(hint)));
}

// Both draw and allocate go through this, so the place reported for a child is the place where it
// is drawn. op_hint holds the same values as vertical(first_hint), hence the widths also agree
// with those added up in request_ops.
Box LayoutRow::child_box(MathNodeContext& ctx, long i, bool embellished, Box const& first_hint,
                         Box const& op_hint)
{
    if (i == 0 && embellished)
        return requested(child(0), ctx, first_hint);
    return requested(child(i), ctx, child(i)->core_operator() ? op_hint : Box::unconstrained);
}

void LayoutRow::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    if (count() == 0)
        return;
    Box first_hint, op_hint;
    request_stretch(ctx, a.box, first_hint, op_hint);
    bool const emb = core_operator() != nullptr;
    long x = a.origin.x;
    for (long i = 0; i < count(); ++i) {
        Box const b = child_box(ctx, i, emb, first_hint, op_hint);
        child(i)->draw(ctx, Allocation(Point(x, a.origin.y), b));
        x += b.width;
    }
}

void LayoutRow::allocate(long index, GlyphContext& g, Allocation const& a, Allocation& out)
{
    MathNodeContext& ctx = math_context(g);
    // An index outside the row leaves out as it was, so a caller cannot count on it being set.
    if (index < 0 || index >= count())
        return;
    Box first_hint, op_hint;
    request_stretch(ctx, a.box, first_hint, op_hint);
    bool const emb = core_operator() != nullptr;
    long x = a.origin.x;
    // Adds up the widths before index: with children 10, 4 and 12 wide, child 2 starts 14 to the
    // right of the origin.
    for (long i = 0; i < index; ++i)
        x += child_box(ctx, i, emb, first_hint, op_hint).width;
    out = Allocation(Point(x, a.origin.y), child_box(ctx, index, emb, first_hint, op_hint));
}

bool LayoutRow::allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,
                                     Allocation& out)
{
    // A row that is itself an operator is refused, so no child below needs first_hint and op_hint
    // serves each operator.
    if (count() == 0 || core_operator())
        return false;
    Box first_hint, op_hint;
    request_stretch(ctx, a.box, first_hint, op_hint);
    long x = a.origin.x;
    for (long i = 0; i < count(); ++i) {
        // An embellished child is drawn with the box it requests for
        // op_hint, so its operands are placed within that same box.
        bool const op = child(i)->core_operator() != nullptr;
        Box const b = requested(child(i), ctx, op ? op_hint : Box::unconstrained);
        // index is an operand number of the node, not a position in the row. The first child that
        // has it settles the result: if that child returns false, later ones are not tried.
        if (child(i)->has_child_node(ctx, index)) {
            Allocation const at(Point(x, a.origin.y), op ? b : Box::unconstrained);
            return child(i)->allocate_placeholder(index, ctx, at, out);
        }
        x += b.width;
    }
    return false;
}

void LayoutRow::allocate_placeholders(MathNodeContext& ctx, Allocation const& a,
                                      std::vector<long> const& indices,
                                      std::vector<Allocation>& out)
{
    if (count() == 0 || core_operator())
        return;
    Box first_hint, op_hint;
    request_stretch(ctx, a.box, first_hint, op_hint);
    // Each index goes to the first child that has it, as allocate_placeholder
    // finds it.
    std::vector<long> left = indices, mine, rest;
    long x = a.origin.x;
    for (long i = 0; i < count() && !left.empty(); ++i) {
        bool const op = child(i)->core_operator() != nullptr;
        Box const b = requested(child(i), ctx, op ? op_hint : Box::unconstrained);
        mine.clear();
        rest.clear();
        // Both lists keep the order of indices, which LayoutOperatorRow needs for its single walk
        // forward. Each child gets its share in one call, so this row's children are not measured
        // again for every index.
        for (long index : left)
            (child(i)->has_child_node(ctx, index) ? mine : rest).push_back(index);
        if (!mine.empty()) {
            Allocation const at(Point(x, a.origin.y), op ? b : Box::unconstrained);
            child(i)->allocate_placeholders(ctx, at, mine, out);
        }
        // What no child has taken so far goes on to the next one, and the loop ends once nothing
        // is left. An index that no child has is dropped without an entry in out.
        left.swap(rest);
        x += b.width;
    }
}

bool LayoutRow::get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key, long& out)
{
    if (count() < 2)
        return false;
    // Key 37 moves left and 39 right. The search for index starts at the last child and stops
    // before child 0, which has nothing to its left. Neighbours whose get_child_node returns false
    // are passed over.
    if (key == 37) {
        for (long j = count() - 1; j >= 1; --j)
            if (child(j)->has_child_node(ctx, index)) {
                for (long k = j - 1; k >= 0; --k)
                    if (child(k)->get_child_node(ctx, out))
                        return true;
                return false;
            }
    } else if (key == 39) {
        // Here the first child that has index counts. If an operand shows at children 0 and 2, a
        // step right starts from child 0 and a step left from child 2.
        for (long j = 0; j + 1 < count(); ++j)
            if (child(j)->has_child_node(ctx, index)) {
                for (long k = j + 1; k < count(); ++k)
                    if (child(k)->get_child_node(ctx, out))
                        return true;
                return false;
            }
    }
    return false;
}

// --------------------------------------------------------- LayoutOperatorRow

Box LayoutOperatorRow::operand_box(MathNodeContext& ctx, long i)
{
    // Child 0 learns its operand from ctx.info, so the number is set for the request and put back
    // when keep goes out of scope, after the box has been computed.
    Restore<long> keep(ctx.info.operand);
    ctx.info.operand = i;
    return requested(child(0), ctx, Box::unconstrained);
}

void LayoutOperatorRow::request_non_ops(MathNodeContext& ctx, Box& box)
{
    box = Box::zero;
    long f, l;
    if (!child_range_impl(ctx, f, l))
        return;
    for (long i = f; i <= l; ++i)
        widen(box, operand_box(ctx, i));
}

void LayoutOperatorRow::request_ops(MathNodeContext& ctx, Box const& hint, Box& box)
{
    box = Box::zero;
    long f, l;
    // Operators stand only between operands, so a single operand, or a row without child 1, needs
    // no room for them.
    if (!child_range_impl(ctx, f, l) || l - f < 1 || count() < 2)
        return;
    box = requested(child(1), ctx, vertical(hint));
    // One operator is measured and counted once for each gap: operands 2 to 5 leave l - f = 3
    // gaps, so a width of 4 becomes 12.
    box.width = sat32(int64_t(box.width) * (l - f));
}

void LayoutOperatorRow::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    long f, l;
    if (!child_range_impl(ctx, f, l))
        return;
    Box first_hint, op_hint;
    request_stretch(ctx, a.box, first_hint, op_hint);
    // Measured once ahead of the loop, because the same child 1 fills each gap.
    Box const op = count() > 1 ? requested(child(1), ctx, op_hint) : Box::zero;
    long x = a.origin.x;
    long const y = a.origin.y;
    for (long i = f; i <= l; ++i) {
        if (i > f && count() > 1) {
            // Only the drawing depends on the damage. x moves on by op.width either way, or the
            // operands that follow would slide left.
            if (near_damage(ctx, x, y, op, op_hint))
                child(1)->draw(ctx, Allocation(Point(x, y), op_hint));
            x += op.width;
        }
        Box const b = operand_box(ctx, i);
        // Set after the operator has been drawn, so that the operator sees the operand number it
        // was measured with. keep puts the number back at the end of each pass.
        Restore<long> keep(ctx.info.operand);
        ctx.info.operand = i;
        child(0)->draw(ctx, Allocation(Point(x, y), Box::unconstrained));
        x += b.width;
    }
}

std::function<long(long)> LayoutOperatorRow::operator_widths(MathNodeContext& ctx,
                                                             Box const& op_hint, long first)
{
    long const opw = count() > 1 ? requested(child(1), ctx, op_hint).width : 0;
    // The first operand has no operator before it. Both values are captured by copy, so the
    // function does not depend on ctx or op_hint staying alive.
    return [opw, first](long i) { return i > first ? opw : 0; };
}

bool LayoutOperatorRow::allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,
                                             Allocation& out)
{
    long f, l;
    if (!child_range_impl(ctx, f, l) || index < f || index > l)
        return false;
    Box first_hint, op_hint;
    request_stretch(ctx, a.box, first_hint, op_hint);
    std::function<long(long)> const op_width = operator_widths(ctx, op_hint, f);
    long x = a.origin.x;
    // With operands 10 and 20 wide, operators 4 wide and f = 0, index 2 adds 0 + 10, then 4 + 20,
    // then its own operator's 4, and lands 38 to the right of the origin.
    for (long j = f; j < index; ++j)
        x += op_width(j) + operand_box(ctx, j).width;
    x += op_width(index);
    Restore<long> keep(ctx.info.operand);
    ctx.info.operand = index;
    return child(0)->allocate_placeholder(
        index, ctx, Allocation(Point(x, a.origin.y), Box::unconstrained), out);
}

void LayoutOperatorRow::allocate_placeholders(MathNodeContext& ctx, Allocation const& a,
                                              std::vector<long> const& indices,
                                              std::vector<Allocation>& out)
{
    long f, l;
    if (!child_range_impl(ctx, f, l))
        return;
    Box first_hint, op_hint;
    request_stretch(ctx, a.box, first_hint, op_hint);
    std::function<long(long)> const op_width = operator_widths(ctx, op_hint, f);
    long x = a.origin.x;
    long j = f;
    for (long index : indices) {
        if (index < f || index > l)
            continue;
        // j and x only move forward, so indices has to be in ascending order; a repeated index
        // adds nothing. x stops before the operator of index, whose width is added for this
        // placement alone and counted in x only when the walk passes it.
        for (; j < index; ++j)
            x += op_width(j) + operand_box(ctx, j).width;
        Restore<long> keep(ctx.info.operand);
        ctx.info.operand = index;
        // out is addressed by operand number, not by position in indices, so it must already have
        // more than index entries.
        child(0)->allocate_placeholder(
            index, ctx, Allocation(Point(x + op_width(index), a.origin.y), Box::unconstrained),
            out[size_t(index)]);
    }
}

bool LayoutOperatorRow::pick(long index, MathSelection* sel, MathNodeContext& ctx,
                             Allocation const& a, Point p)
{
    long f, l;
    if (!child_range_impl(ctx, f, l) || index < f || index > l)
        return false;
    // Child 0 answers for whichever operand ctx names, so the number has to be in place before the
    // call is handed on.
    Restore<long> keep(ctx.info.operand);
    ctx.info.operand = index;
    return child(0)->pick(index, sel, ctx, a, p);
}

bool LayoutOperatorRow::allocate_selection(long index, MathSelection* sel, unsigned depth,
                                           MathNodeContext& ctx, Allocation const& a,
                                           Allocation& out)
{
    long f, l;
    if (!child_range_impl(ctx, f, l) || index < f || index > l)
        return false;
    Restore<long> keep(ctx.info.operand);
    ctx.info.operand = index;
    return child(0)->allocate_selection(index, sel, depth, ctx, a, out);
}

bool LayoutOperatorRow::get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                               long& out)
{
    long f, l;
    child_range_impl(ctx, f, l);
    // Steps stay within the range: with operands 0 to 3, left from 2 gives 1, while left from 0
    // and right from 3 return false.
    if (key == 37 && f < index && index <= l) {
        out = index - 1;
        return true;
    }
    if (key == 39 && f <= index && index < l) {
        out = index + 1;
        return true;
    }
    return false;
}

// ------------------------------------------------- LayoutTemplateOperatorRow

void LayoutTemplateOperatorRow::request_ops(MathNodeContext& ctx, Box const& hint, Box& box)
{
    box = Box::zero;
    long f, l;
    if (!templ() || !child_range_impl(ctx, f, l))
        return;
    // Each operator is measured by itself, the one before the first operand included, since its
    // width may depend on i. One width times the number of gaps would not do here.
    for (long i = f; i <= l; ++i) {
        Box b;
        templ()->request_operator(i, ctx, vertical(hint), b);
        widen(box, b);
    }
}

void LayoutTemplateOperatorRow::draw(GlyphContext& g, Allocation const& a)
{
    MathNodeContext& ctx = math_context(g);
    long f, l;
    if (!child_range_impl(ctx, f, l))
        return;
    Box first_hint, op_hint;
    request_stretch(ctx, a.box, first_hint, op_hint);
    long x = a.origin.x;
    long const y = a.origin.y;
    for (long i = f; i <= l; ++i) {
        if (templ()) {
            Box b;
            // Measured even where nothing is drawn, because x needs the width.
            templ()->request_operator(i, ctx, op_hint, b);
            if (near_damage(ctx, x, y, b, op_hint))
                templ()->draw_operator(i, ctx, Allocation(Point(x, y), b));
            x += b.width;
        }
        Restore<long> keep(ctx.info.operand);
        ctx.info.operand = i;
        Box const b = requested(child(0), ctx, Box::unconstrained);
        child(0)->draw(ctx, Allocation(Point(x, y), b));
        x += b.width;
    }
}

std::function<long(long)> LayoutTemplateOperatorRow::operator_widths(MathNodeContext& ctx,
                                                                     Box const& op_hint, long)
{
    // Measures operator i at each call. ctx and this are held by reference and pointer, so the
    // function must be used while both are alive; op_hint is copied.
    return [this, &ctx, op_hint](long i) {
        Box b;
        if (templ())
            templ()->request_operator(i, ctx, op_hint, b);
        return long(b.width);
    };
}

}  // namespace Tark
