/*
 * Supplies the default behaviour of layout boxes: a question goes to the children in order until
 * one answers. Operands are known by their index in the current node, and has_child_node() chooses
 * the child to descend into for placing, picking and selecting. LayoutRangeImpl gives the answers
 * for a layout over operands, resolving its range against the context's node at each call.
 * PartMoves holds arrow key steps between children and takes the first that works.
 */
#include "layout/math_layout.h"

#include <algorithm>

namespace Tark {

LayoutOp* MathLayout::core_operator()
{
    return nullptr;
}

// Searches depth first, so the first table in child order is returned, or null.
LayoutTable* MathLayout::table()
{
    for (long i = 0; i < count(); ++i)
        if (LayoutTable* t = child(i)->table())
            return t;
    return nullptr;
}

bool MathLayout::has_child_node(MathNodeContext& ctx, long index)
{
    for (long i = 0; i < count(); ++i)
        if (child(i)->has_child_node(ctx, index))
            return true;
    return false;
}

bool MathLayout::get_child_node(MathNodeContext& ctx, long& index)
{
    for (long i = 0; i < count(); ++i)
        if (child(i)->get_child_node(ctx, index))
            return true;
    return false;
}

bool MathLayout::child_range(MathNodeContext& ctx, long& first, long& last)
{
    for (long i = 0; i < count(); ++i)
        if (child(i)->child_range(ctx, first, last))
            return true;
    return false;
}

void MathLayout::attribute(char const*, char const*) {}

bool MathLayout::allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,
                                      Allocation& out)
{
    for (long j = 0; j < count(); ++j)
        if (child(j)->has_child_node(ctx, index)) {
            Allocation c;
            // The child's own place is worked out first, as the operand is placed relative to the
            // child and not to this box.
            allocate(j, ctx, a, c);
            return child(j)->allocate_placeholder(index, ctx, c, out);
        }
    return false;
}

void MathLayout::allocate_placeholders(MathNodeContext& ctx, Allocation const& a,
                                       std::vector<long> const& indices,
                                       std::vector<Allocation>& out)
{
    for (long index : indices)
        allocate_placeholder(index, ctx, a, out[size_t(index)]);
}

bool MathLayout::pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
                      Point p)
{
    for (long j = 0; j < count(); ++j)
        if (child(j)->has_child_node(ctx, index))
            return child(j)->pick(index, sel, ctx, a, p);
    return false;
}

bool MathLayout::allocate_selection(long index, MathSelection* sel, unsigned depth,
                                    MathNodeContext& ctx, Allocation const& a, Allocation& out)
{
    for (long j = 0; j < count(); ++j)
        if (child(j)->has_child_node(ctx, index))
            return child(j)->allocate_selection(index, sel, depth, ctx, a, out);
    return false;
}

long MathLayout::caret_pos(MathNodeContext&, Allocation const&, Point)
{
    return -1;
}

void MathLayout::templ(MathTemplate* t)
{
    // Passed down to all children, so a child appended later does not get it from this call.
    mTempl = t;
    for (long i = 0; i < count(); ++i)
        child(i)->templ(t);
}

bool MathLayout::get_my_neighbour_child(MathNodeContext&, long, Input::Key, long&)
{
    return false;
}

bool MathLayout::get_neighbour_child(MathNodeContext& ctx, long index, Input::Key key, long& out)
{
    // Children are asked without checking that they hold index, so each must refuse a foreign one.
    // The innermost layout gets the first chance to move, and its refusal passes the key outwards.
    for (long i = 0; i < count(); ++i)
        if (child(i)->get_neighbour_child(ctx, index, key, out))
            return true;
    return get_my_neighbour_child(ctx, index, key, out);
}

void LayoutRangeImpl::resolve(MathNodeContext& ctx, long& f, long& l) const
{
    long const n = ctx.info.node ? ctx.info.node->count() : 0;
    // With 4 operands, a range of 1 to -1 becomes 1 to 3. With none, 0 to -1 stays as it is, and
    // last below first means empty.
    f = mFirst < 0 ? mFirst + n : mFirst;
    l = mLast < 0 ? mLast + n : mLast;
    // Only operands that exist are walked: a range far past them (a damaged
    // template definition) would make rows loop over nothing for ages.
    f = std::max(f, 0L);
    l = std::min(l, n - 1);
}

bool LayoutRangeImpl::has_child_node_impl(MathNodeContext& ctx, long index) const
{
    long f, l;
    resolve(ctx, f, l);
    return f <= index && index <= l;
}

bool LayoutRangeImpl::get_child_node_impl(MathNodeContext& ctx, long& index) const
{
    long f, l;
    resolve(ctx, f, l);
    if (l < f)
        return false;
    index = f;
    return true;
}

bool LayoutRangeImpl::child_range_impl(MathNodeContext& ctx, long& first, long& last) const
{
    long f, l;
    resolve(ctx, f, l);
    // Both ends are written even when the range is empty and the result false.
    first = f;
    last = l;
    return l >= f;
}

bool PartMoves::step(MathLayout* self, MathNodeContext& ctx, long index, Input::Key key,
                     long& out) const
{
    // Later entries for a key are fallbacks: in kUnderOverMoves, down from part 2 tries the base
    // and goes on to part 1 if the base has no operand.
    for (PartMove const* m = first; m != first + count; ++m)
        if (m->key == key && m->from < self->count() && m->to < self->count() &&
            self->child(m->from)->has_child_node(ctx, index) &&
            self->child(m->to)->get_child_node(ctx, out))
            return true;
    return false;
}

}  // namespace Tark
