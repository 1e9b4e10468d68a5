// The glyph tree: counted nodes that request a size, take a place, draw
// themselves and hold children.
#ifndef KALIX_TARK_GLYPH_H
#define KALIX_TARK_GLYPH_H

#include "mut/mut_ref.h"
#include "tark/tark_geometry.h"

#include <iosfwd>
#include <utility>
#include <vector>

namespace Tark {

class Canvas;
class Gauge;
class GlyphScene;
class Glyph;
class View;

// What a glyph needs while it is measured or drawn. canvas is null when the
// pass only measures.
class GlyphContext {
public:
    GlyphContext() {}
    GlyphContext(GlyphScene* s, Glyph* g, View* v, Gauge* ga, Canvas* c)
        : scene(s),
          glyph(g),
          view(v),
          gauge(ga),
          canvas(c)
    {}
    GlyphContext(GlyphContext const&) = default;
    GlyphContext& operator=(GlyphContext const&) = default;
    virtual ~GlyphContext();

    GlyphScene* scene = nullptr;
    Glyph* glyph = nullptr;
    View* view = nullptr;
    Gauge* gauge = nullptr;
    Canvas* canvas = nullptr;
};

class Glyph : public Mut::RefCounted<Mut::IResource> {
public:
    Glyph() : mParent(nullptr) {}
    Glyph(Glyph const&) = delete;
    Glyph& operator=(Glyph const&) = delete;
    ~Glyph() override;

    // A copy, or null when the glyph cannot be copied.
    virtual Glyph* clone(bool deep);
    virtual void margins(GlyphContext& ctx, long& a, long& b, long& c, long& d);
    virtual void request(GlyphContext& ctx, Box const& constraint, Box& result);
    virtual void allocate(GlyphContext& ctx, Allocation const& given, Allocation& result);
    virtual void allocate(long index, GlyphContext& ctx, Allocation const& own, Allocation& child);
    virtual void draw(GlyphContext& ctx, Allocation const& a);
    virtual void print(GlyphContext& ctx, Allocation const& a);
    virtual void undraw();
    virtual bool is_allocated();
    virtual void invalidate_allocation();
    virtual void append(Glyph* g);
    virtual void prepend(Glyph* g);
    virtual void insert(long index, Glyph* g);
    virtual void replace(long index, Glyph* g);
    virtual void remove(long index);
    virtual long count() const;
    virtual Glyph* component(long index);
    virtual void change(long index);
    virtual GlyphScene* scene();
    virtual void deselect();
    virtual std::ostream& put_xml(std::ostream& os);
    virtual bool read_only() const;

    Glyph* parent() const { return mParent; }
    void parent(Glyph* p) { mParent = p; }

private:
    Glyph* mParent;
};

// A child holding one reference.
struct GlyphChild {
    GlyphChild() {}
    explicit GlyphChild(Glyph* g) : glyph(g) {}

    Mut::Ref<Glyph> glyph;
};

// A child with the offset of its origin from its parent's origin.
struct AllocGlyphComponent : GlyphChild {
    using GlyphChild::GlyphChild;

    Point offset;
};

// A list of children of type Child (a GlyphChild). Indices outside the list
// throw std::out_of_range and leave it unchanged. Defined for GlyphChild and
// AllocGlyphComponent.
template <class Child>
class GlyphChildList {
public:
    explicit GlyphChildList(long capacity);
    ~GlyphChildList();
    GlyphChildList(GlyphChildList const&) = delete;
    GlyphChildList& operator=(GlyphChildList const&) = delete;

    void mixin_append(Glyph* g);
    void mixin_prepend(Glyph* g) { mixin_insert(0, g); }
    void mixin_insert(long index, Glyph* g);
    void mixin_remove(long index);
    // False when g already is the child at index; a new child starts at a
    // zero offset.
    bool mixin_replace(long index, Glyph* g);
    void mixin_undraw();

    long mixin_count() const { return long(mChildren.size()); }
    Glyph* mixin_component(long index) const;

protected:
    std::vector<Child> mChildren;
};

extern template class GlyphChildList<GlyphChild>;
extern template class GlyphChildList<AllocGlyphComponent>;

using PolyGlyphImpl = GlyphChildList<GlyphChild>;

// The glyph operations over a child list Impl (PolyGlyphImpl or
// AllocGlyphImpl): each change sets the child's parent and ends with
// modified().
template <class T, class Impl>
class ListGlyph : public T {
public:
    template <class... A>
    explicit ListGlyph(long capacity, A&&... args) : T(std::forward<A>(args)...),
                                                     mImpl(capacity)
    {}

    virtual void modified() = 0;

    void append(Glyph* g) override
    {
        mImpl.mixin_append(g);
        g->parent(this);
        modified();
    }
    void prepend(Glyph* g) override
    {
        mImpl.mixin_prepend(g);
        g->parent(this);
        modified();
    }
    void insert(long index, Glyph* g) override
    {
        mImpl.mixin_insert(index, g);
        g->parent(this);
        modified();
    }
    void replace(long index, Glyph* g) override
    {
        mImpl.mixin_replace(index, g);
        g->parent(this);
        modified();
    }
    void remove(long index) override
    {
        mImpl.mixin_remove(index);
        modified();
    }
    void change(long) override { modified(); }
    void undraw() override { mImpl.mixin_undraw(); }
    long count() const override { return mImpl.mixin_count(); }
    Glyph* component(long index) override { return mImpl.mixin_component(index); }

protected:
    Impl mImpl;
};

template <class T>
class PolyGlyph : public ListGlyph<T, PolyGlyphImpl> {
public:
    using ListGlyph<T, PolyGlyphImpl>::ListGlyph;
    void modified() override {}
};

class AllocGlyphImpl : public GlyphChildList<AllocGlyphComponent> {
public:
    using GlyphChildList::GlyphChildList;

    Point const& offset(long index) const;
    void offset(long index, Point const& p);
};

// T declares the virtual hook modified().
template <class T>
class AllocGlyph : public ListGlyph<T, AllocGlyphImpl> {
public:
    using ListGlyph<T, AllocGlyphImpl>::ListGlyph;
    void modified() override {}

    Point const& offset(long index) const { return this->mImpl.offset(index); }
    void offset(long index, Point const& p) { this->mImpl.offset(index, p); }
};

// Children at explicit positions.
class Placement : public PolyGlyph<Glyph> {
public:
    explicit Placement(long capacity);

    virtual void position(long index, Point p);
    Point const& position(long index) const;

    void request(GlyphContext& ctx, Box const& constraint, Box& result) override;
    void allocate(long index, GlyphContext& ctx, Allocation const& own, Allocation& child) override;
    using PolyGlyph<Glyph>::allocate;
    void draw(GlyphContext& ctx, Allocation const& a) override;
    void modified() override;
    void invalidate_allocation() override;
    bool is_allocated() override;
    void append(Glyph* g) override;
    void prepend(Glyph* g) override;
    void insert(long index, Glyph* g) override;
    void remove(long index) override;
    void replace(long index, Glyph* g) override;

private:
    std::vector<Point> mPositions;
    bool mSizeKnown;
    Extent mSize;
};

}  // namespace Tark

#endif
