// Layout boxes: the shared protocol of the boxes that lay formulas out.
#ifndef KALIX_LAYOUT_MATH_LAYOUT_H
#define KALIX_LAYOUT_MATH_LAYOUT_H

#include "glyph/math_node.h"
#include "glyph/math_style.h"
#include "tark/tark_glyph.h"

#include <cstdint>
#include <vector>

namespace Tark {

class LayoutOp;
class LayoutTable;
class MathTemplate;

class MathLayout : public Glyph {
public:
    MathLayout() {}

    virtual LayoutOp* core_operator();
    virtual LayoutTable* table();
    virtual bool has_child_node(MathNodeContext& ctx, long index);
    virtual bool get_child_node(MathNodeContext& ctx, long& index);
    virtual bool child_range(MathNodeContext& ctx, long& first, long& last);
    virtual void attribute(char const* name, char const* value);
    virtual bool allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,
                                      Allocation& out);
    // allocate_placeholder for each of indices (ascending) into out[index],
    // in one walk where a box knows how: rows place each operand after the
    // last instead of measuring the row again for each one.
    virtual void allocate_placeholders(MathNodeContext& ctx, Allocation const& a,
                                       std::vector<long> const& indices,
                                       std::vector<Allocation>& out);
    virtual bool pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a,
                      Point p);
    virtual bool allocate_selection(long index, MathSelection* sel, unsigned depth,
                                    MathNodeContext& ctx, Allocation const& a, Allocation& out);
    virtual long caret_pos(MathNodeContext& ctx, Allocation const& a, Point p);
    virtual MathTemplate* templ() const { return mTempl; }
    virtual void templ(MathTemplate* t);
    virtual bool get_my_neighbour_child(MathNodeContext& ctx, long index, Input::Key key,
                                        long& out);

    // Asks the children depth first, then this box.
    bool get_neighbour_child(MathNodeContext& ctx, long index, Input::Key key, long& out);

    MathLayout* child(long i) { return static_cast<MathLayout*>(component(i)); }

private:
    MathTemplate* mTempl = nullptr;
};

class MathPolyLayout : public PolyGlyph<MathLayout> {
public:
    MathPolyLayout() : PolyGlyph<MathLayout>(0) {}
};

// A caret step on an arrow key: from the part showing the caret to the
// first operand of another part.
struct PartMove {
    Input::Key key;
    long from, to;
};

// The steps of a layout between its parts, tried in order for a key.
struct PartMoves {
    PartMove const* first;
    std::size_t count;

    template <std::size_t N>
    PartMoves(PartMove const (&moves)[N]) : first(moves),
                                            count(N)
    {}
    // The first step for key that leaves the part showing index for a part
    // with an operand: that operand in out.
    bool step(MathLayout* self, MathNodeContext& ctx, long index, Input::Key key, long& out) const;
};

// A range of operands of the current node; negative indices count from the end.
class LayoutRangeImpl {
public:
    LayoutRangeImpl(long first = 0, long last = -1) : mFirst(int32_t(first)), mLast(int32_t(last))
    {}

    bool has_child_node_impl(MathNodeContext& ctx, long index) const;
    bool get_child_node_impl(MathNodeContext& ctx, long& index) const;
    bool child_range_impl(MathNodeContext& ctx, long& first, long& last) const;

    long first() const { return mFirst; }
    long last() const { return mLast; }

protected:
    void resolve(MathNodeContext& ctx, long& f, long& l) const;

    int32_t mFirst, mLast;
};

// The overrides of a glyph that copies, measures and draws itself.
#define LAYOUT_GLYPH_OVERRIDES                                           \
    Glyph* clone(bool deep) override;                                    \
    void request(GlyphContext& ctx, Box const& hint, Box& out) override; \
    void draw(GlyphContext& ctx, Allocation const& a) override

// The overrides of a layout over a range of operands, answered by
// LayoutRangeImpl.
#define LAYOUT_RANGE_OVERRIDES                                        \
    bool has_child_node(MathNodeContext& ctx, long index) override    \
    {                                                                 \
        return has_child_node_impl(ctx, index);                       \
    }                                                                 \
    bool get_child_node(MathNodeContext& ctx, long& index) override   \
    {                                                                 \
        return get_child_node_impl(ctx, index);                       \
    }                                                                 \
    bool child_range(MathNodeContext& ctx, long& f, long& l) override \
    {                                                                 \
        return child_range_impl(ctx, f, l);                           \
    }

// The overrides through which a layout of operands measures, places and
// draws them.
#define LAYOUT_POLY_OVERRIDES                                                                    \
    void request(GlyphContext& ctx, Box const& hint, Box& out) override;                         \
    void allocate(long index, GlyphContext& ctx, Allocation const& a, Allocation& out) override; \
    void draw(GlyphContext& ctx, Allocation const& a) override

// The overrides through which a layout places, picks and selects its
// operands.
#define LAYOUT_SELECTION_OVERRIDES                                                                \
    bool allocate_placeholder(long index, MathNodeContext& ctx, Allocation const& a,              \
                              Allocation& out) override;                                          \
    bool pick(long index, MathSelection* sel, MathNodeContext& ctx, Allocation const& a, Point p) \
        override;                                                                                 \
    bool allocate_selection(long index, MathSelection* sel, unsigned depth, MathNodeContext& ctx, \
                            Allocation const& a, Allocation& out) override

namespace LayoutTools {
inline long hcenter(long outer, long inner)
{
    return (outer - inner) / 2;
}
inline long hcenter(Box const& o, Box const& i)
{
    return (long(o.width) - i.width) / 2;
}
inline long hcenter(Box const& o, Allocation const& i)
{
    return (long(o.width) - i.box.width) / 2;
}
inline long hcenter(Allocation const& o, Box const& i)
{
    return o.left() + (long(o.box.width) - i.width) / 2;
}
inline long hcenter(Allocation const& o, Allocation const& i)
{
    return o.left() + (long(o.box.width) - i.box.width) / 2;
}
}  // namespace LayoutTools

// Saves a context value and puts it back when the guard goes.
template <class T>
class Restore {
public:
    explicit Restore(T& v) : mRef(v), mSaved(v) {}
    ~Restore() { mRef = mSaved; }
    Restore(Restore const&) = delete;
    Restore& operator=(Restore const&) = delete;

private:
    T& mRef;
    T mSaved;
};

// Script style for the guard's life: one level down, display style off.
class ScriptStyle {
public:
    explicit ScriptStyle(MathInfo& i, long levels = 1)
        : mLevel(i.scriptlevel),
          mDisplay(i.displaystyle)
    {
        i.scriptlevel += levels;
        i.displaystyle = false;
    }

private:
    Restore<long> mLevel;
    Restore<bool> mDisplay;
};

}  // namespace Tark

#endif
