/*
 * Implements the glyph tree: default behaviour for a leaf, the reference-holding child lists, and
 * Placement, which puts children at explicit points. A container changes its child list first,
 * then sets the new child's parent and calls modified(). Placement keeps a vector of positions
 * parallel to its children and caches its measured size, which modified() and
 * invalidate_allocation() discard. Both vectors must keep the same length and order, since
 * measuring and drawing use one index for both.
 */
#include "tark/tark_glyph.h"

#include "tark/tark_canvas.h"
#include "tark/tark_glyphscene.h"

#include <ostream>
#include <stdexcept>

namespace Tark {

GlyphContext::~GlyphContext() {}

// Rejecting null on entry lets the loops over a child list dereference each child without a test.
static void check_child(Glyph* g)
{
    if (!g)
        throw std::invalid_argument("glyph: null child");
}

static void check_index(long index, long count, char const* what)
{
    if (index < 0 || index >= count)
        throw std::out_of_range(what);
}

// ---------------------------------------------------------------- Glyph

Glyph::~Glyph() {}
Glyph* Glyph::clone(bool)
{
    return nullptr;
}

void Glyph::margins(GlyphContext&, long& a, long& b, long& c, long& d)
{
    a = b = c = d = 0;
}

// Leaves the result untouched, so a caller that passes a fresh Box sees a glyph of zero size.
void Glyph::request(GlyphContext&, Box const&, Box&) {}

// The given box serves as the constraint; the result takes the requested size at the given origin,
// even if that is larger.
void Glyph::allocate(GlyphContext& ctx, Allocation const& given, Allocation& result)
{
    Box b;
    request(ctx, given.box, b);
    result.origin = given.origin;
    result.box = b;
}

void Glyph::allocate(long, GlyphContext&, Allocation const&, Allocation&) {}
void Glyph::draw(GlyphContext&, Allocation const&) {}
void Glyph::print(GlyphContext& ctx, Allocation const& a)
{
    draw(ctx, a);
}

void Glyph::undraw()
{
    // With the default count() of 0 the loop does nothing, so a leaf needs no override.
    for (long i = 0; i < count(); ++i)
        if (Glyph* g = component(i))
            g->undraw();
}

bool Glyph::is_allocated()
{
    for (long i = 0; i < count(); ++i) {
        Glyph* g = component(i);
        if (g && !g->is_allocated())
            return false;
    }
    return true;
}

void Glyph::invalidate_allocation()
{
    for (long i = 0; i < count(); ++i)
        if (Glyph* g = component(i))
            g->invalidate_allocation();
}

// A glyph without children ignores these edits: it takes no reference and does not set the
// argument's parent.
void Glyph::append(Glyph*) {}
void Glyph::prepend(Glyph*) {}
void Glyph::insert(long, Glyph*) {}
void Glyph::replace(long, Glyph*) {}
void Glyph::remove(long) {}
long Glyph::count() const
{
    return 0;
}
Glyph* Glyph::component(long)
{
    return nullptr;
}
void Glyph::change(long) {}
GlyphScene* Glyph::scene()
{
    // Climbs the parent chain until an override answers; a tree attached to no scene yields null.
    return mParent ? mParent->scene() : nullptr;
}

void Glyph::deselect()
{
    if (GlyphScene* s = scene())
        s->deselect(this);
}

std::ostream& Glyph::put_xml(std::ostream& os)
{
    return os;
}
bool Glyph::read_only() const
{
    return false;
}

// ---------------------------------------------------------------- GlyphChildList

template <class Child>
GlyphChildList<Child>::GlyphChildList(long capacity)
{
    if (capacity > 0)
        mChildren.reserve(size_t(capacity));
}

template <class Child>
GlyphChildList<Child>::~GlyphChildList()
{
    // The list is empty before the children lose their references.
    std::vector<Child> children;
    children.swap(mChildren);
    // The local vector still holds the references here, so each child is alive while its parent is
    // cleared. A child that is also referenced elsewhere is then not left pointing at a destroyed
    // parent.
    for (Child& c : children)
        c.glyph->parent(nullptr);
}

template <class Child>
void GlyphChildList<Child>::mixin_append(Glyph* g)
{
    check_child(g);
    mChildren.emplace_back(g);
}

template <class Child>
void GlyphChildList<Child>::mixin_insert(long index, Glyph* g)
{
    check_child(g);
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > mixin_count())
        throw std::out_of_range("glyph: insert index");
    mChildren.insert(mChildren.begin() + index, Child(g));
}

template <class Child>
void GlyphChildList<Child>::mixin_remove(long index)
{
    check_index(index, mixin_count(), "glyph: remove index");
    // This extra reference keeps the child alive after erase() drops the list's own, so undraw()
    // and parent() act on a live object that is already out of the list.
    Mut::Ref<Glyph> g(mChildren[size_t(index)].glyph);
    mChildren.erase(mChildren.begin() + index);
    g->undraw();
    g->parent(nullptr);
}

template <class Child>
bool GlyphChildList<Child>::mixin_replace(long index, Glyph* g)
{
    check_index(index, mixin_count(), "glyph: replace index");
    check_child(g);
    Child& c = mChildren[size_t(index)];
    // Returning early spares the same child from being undrawn and losing its parent and offset.
    if (c.glyph.get() == g)
        return false;
    Mut::Ref<Glyph> old(c.glyph);
    c = Child(g);
    old->undraw();
    old->parent(nullptr);
    return true;
}

template <class Child>
void GlyphChildList<Child>::mixin_undraw()
{
    for (Child& c : mChildren)
        c.glyph->undraw();
}

template <class Child>
Glyph* GlyphChildList<Child>::mixin_component(long index) const
{
    check_index(index, mixin_count(), "glyph: component index");
    return mChildren[size_t(index)].glyph.get();
}

// The member templates are defined in this source file, so a list over another child type needs
// its own instantiation here to link.
template class GlyphChildList<GlyphChild>;
template class GlyphChildList<AllocGlyphComponent>;

// ---------------------------------------------------------------- AllocGlyphImpl

Point const& AllocGlyphImpl::offset(long index) const
{
    check_index(index, mixin_count(), "glyph: offset index");
    return mChildren[size_t(index)].offset;
}

void AllocGlyphImpl::offset(long index, Point const& p)
{
    check_index(index, mixin_count(), "glyph: offset index");
    mChildren[size_t(index)].offset = p;
}

// ---------------------------------------------------------------- Placement

// Makes sure one more position fits before the child list changes.
static void room_for_one(std::vector<Point>& v)
{
    if (v.size() == v.capacity())
        v.reserve(v.empty() ? 4 : v.size() * 2);
}

Placement::Placement(long capacity) : PolyGlyph<Glyph>(capacity), mSizeKnown(false)
{
    if (capacity > 0)
        mPositions.reserve(size_t(capacity));
}

void Placement::position(long index, Point p)
{
    check_index(index, long(mPositions.size()), "placement: position index");
    mPositions[size_t(index)] = p;
}

Point const& Placement::position(long index) const
{
    check_index(index, long(mPositions.size()), "placement: position index");
    return mPositions[size_t(index)];
}

void Placement::request(GlyphContext& ctx, Box const&, Box& result)
{
    // The cached size is valid whatever the constraint, because children are always measured
    // unconstrained.
    if (!mSizeKnown) {
        long const n = count();
        if (n == 0) {
            mSize = Extent(0, 0);
        } else {
            // Starting at the first position, not at Rect(), keeps the point (0, 0) out of the
            // bounds.
            Rect r(mPositions[0], mPositions[0]);
            for (long i = 0; i < n; ++i) {
                Box b;
                component(i)->request(ctx, Box::unconstrained, b);
                Point const& p = mPositions[size_t(i)];
                // A position is the child's left edge and baseline. A single child at (10, 20)
                // with width 30, ascent 8 and descent 2 covers x 10..40 and y 12..22, so the size
                // is 30 by 10.
                r.merge(Rect(int64_t(p.y) - b.ascent, p.x, int64_t(p.y) + b.descent,
                             int64_t(p.x) + b.width));
            }
            mSize = r.extent();
        }
        mSizeKnown = true;
    }
    // The full height is reported as ascent, with no descent.
    result = Box(mSize.width, mSize.height, 0);
}

void Placement::allocate(long index, GlyphContext& ctx, Allocation const& own, Allocation& child)
{
    // component() throws on a bad index, which protects the unchecked subscript below.
    Glyph* g = component(index);
    Box b;
    g->request(ctx, Box::unconstrained, b);
    child.origin = own.origin + mPositions[size_t(index)];
    child.box = b;
}

void Placement::draw(GlyphContext& ctx, Allocation const& a)
{
    if (!ctx.canvas)
        return;
    // Moving the canvas to the placement's origin lets the children be drawn at their stored
    // positions; the negated origin after the loop undoes it.
    ctx.canvas->add_translation(a.origin);
    for (long i = 0; i < count(); ++i) {
        Glyph* g = component(i);
        Box b;
        g->request(ctx, Box::unconstrained, b);
        g->draw(ctx, Allocation(mPositions[size_t(i)], b));
    }
    ctx.canvas->add_translation(-a.origin);
}

void Placement::modified()
{
    mSizeKnown = false;
}

void Placement::invalidate_allocation()
{
    mSizeKnown = false;
    PolyGlyph<Glyph>::invalidate_allocation();
}

bool Placement::is_allocated()
{
    // True only once request() has measured this glyph and each child reports itself allocated.
    return mSizeKnown && PolyGlyph<Glyph>::is_allocated();
}

void Placement::append(Glyph* g)
{
    // Order matters: if reserving or adding the child throws, the positions still match the
    // children.
    room_for_one(mPositions);
    PolyGlyph<Glyph>::append(g);
    mPositions.push_back(Point());
}

void Placement::prepend(Glyph* g)
{
    room_for_one(mPositions);
    PolyGlyph<Glyph>::prepend(g);
    mPositions.insert(mPositions.begin(), Point());
}

void Placement::insert(long index, Glyph* g)
{
    room_for_one(mPositions);
    // This call validates the index, so the iterator arithmetic on mPositions happens only for a
    // valid one.
    PolyGlyph<Glyph>::insert(index, g);
    mPositions.insert(mPositions.begin() + index, Point());
}

void Placement::remove(long index)
{
    // Removing the child first checks the index before a position is erased.
    PolyGlyph<Glyph>::remove(index);
    mPositions.erase(mPositions.begin() + index);
}

void Placement::replace(long index, Glyph* g)
{
    // Must be compared before the replacement, after which the component is g in either case. The
    // same child keeps its position; a new one starts at (0, 0).
    bool const same = component(index) == g;
    PolyGlyph<Glyph>::replace(index, g);
    if (!same)
        mPositions[size_t(index)] = Point();
}

}  // namespace Tark
