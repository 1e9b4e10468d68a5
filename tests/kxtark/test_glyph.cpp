#include "tark/tark_glyph.h"

#include "tark_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Tark;

namespace {

int gDeleted = 0;

// A leaf with a fixed box that counts undraws and deletions.
class Leaf : public Glyph {
public:
    Box box;
    int undrawn = 0;
    bool allocated = true;
    explicit Leaf(Box b = Box(10, 5, 5)) : box(b) {}
    ~Leaf() override { ++gDeleted; }
    void request(GlyphContext&, Box const&, Box& r) override { r = box; }
    void undraw() override { ++undrawn; }
    bool is_allocated() override { return allocated; }
    void invalidate_allocation() override { allocated = false; }
    void draw(GlyphContext& ctx, Allocation const& a) override
    {
        ctx.canvas->fill_rect(Rect(a.top(), a.left(), a.bottom(), a.right()));
    }
};

class Poly : public PolyGlyph<Glyph> {
public:
    int mods = 0;
    Poly() : PolyGlyph<Glyph>(2) {}
    void modified() override { ++mods; }
};

class Node : public Glyph {
public:
    virtual void modified() {}
};

} // namespace

TEST(TarkGlyph, ChildLifecycleByReference)
{
    gDeleted = 0;
    Mut::Ref<Poly> p(new Poly);
    Leaf* l = new Leaf;
    EXPECT_EQ(l->refCount(), 0);
    EXPECT_EQ(l->parent(), nullptr);
    p->append(l);
    EXPECT_EQ(l->refCount(), 1);
    EXPECT_EQ(l->parent(), p.get());
    EXPECT_EQ(p->mods, 1);

    Mut::Ref<Leaf> keep(new Leaf);
    p->append(keep);
    p->remove(1);
    EXPECT_EQ(keep->undrawn, 1);
    EXPECT_EQ(keep->parent(), nullptr);
    EXPECT_EQ(gDeleted, 0); // still held
    p->remove(0);           // no other holder
    EXPECT_EQ(gDeleted, 1);
    EXPECT_EQ(p->count(), 0);
}

TEST(TarkGlyph, BadIndicesThrowAndLeaveList)
{
    Mut::Ref<Poly> p(new Poly);
    p->append(new Leaf);
    p->append(new Leaf);
    EXPECT_THROW(p->component(-1), std::out_of_range);
    EXPECT_THROW(p->component(2), std::out_of_range);
    EXPECT_THROW(p->remove(2), std::out_of_range);
    EXPECT_THROW(p->replace(-1, new Leaf), std::out_of_range);
    EXPECT_THROW(p->insert(3, new Leaf), std::out_of_range);
    EXPECT_THROW(p->append(nullptr), std::invalid_argument);
    EXPECT_EQ(p->count(), 2);
    Mut::Ref<Placement> pl(new Placement(8));
    pl->append(new Leaf);
    EXPECT_THROW(pl->position(1, Point(1, 1)), std::out_of_range);
    EXPECT_THROW(pl->remove(1), std::out_of_range);
    EXPECT_EQ(pl->count(), 1);
}

TEST(TarkGlyph, ReplaceBySelfKeepsChild)
{
    Mut::Ref<Placement> p(new Placement(8));
    Leaf* l = new Leaf;
    p->append(l);
    p->position(0, Point(5, 6));
    p->replace(0, l);
    EXPECT_EQ(l->undrawn, 0);
    EXPECT_EQ(l->refCount(), 1);
    EXPECT_EQ(p->position(0), Point(5, 6));
    Leaf* m = new Leaf;
    p->replace(0, m);
    EXPECT_EQ(p->position(0), Point(0, 0));
    EXPECT_EQ(m->parent(), p.get());
}

TEST(TarkGlyph, AllocGlyphKeepsParentsAcrossStorageMoves)
{
    Mut::Ref<AllocGlyph<Node>> a(new AllocGlyph<Node>(2));
    Mut::Ref<Leaf> kids[20];
    for (auto& k : kids) {
        k = new Leaf;
        a->append(k);
    }
    a->offset(3, Point(7, 8));
    for (auto& k : kids)
        ASSERT_EQ(k->parent(), a.get());
    a->remove(0);
    EXPECT_EQ(kids[0]->parent(), nullptr);
    EXPECT_EQ(kids[0]->undrawn, 1);
    EXPECT_EQ(kids[0]->refCount(), 1);
    for (int i = 1; i < 20; ++i)
        ASSERT_EQ(kids[i]->parent(), a.get());
    EXPECT_EQ(a->offset(2), Point(7, 8));
    a = nullptr;
    EXPECT_EQ(kids[5]->parent(), nullptr);
    EXPECT_EQ(kids[5]->refCount(), 1);
}

TEST(TarkGlyph, PlacementRequestAndDraw)
{
    GlyphContext ctx;
    Mut::Ref<Placement> p(new Placement(8));
    Box b(1, 1, 1);
    p->request(ctx, Box::unconstrained, b);
    EXPECT_EQ(b, Box(0, 0, 0));
    EXPECT_TRUE(p->is_allocated());

    Leaf* l = new Leaf(Box(100, 60, 20));
    p->append(l);
    p->position(0, Point(10, 80));
    p->invalidate_allocation();
    EXPECT_FALSE(p->is_allocated());
    p->request(ctx, Box::zero, b);
    EXPECT_EQ(b, Box(100, 80, 0));

    Allocation child;
    p->allocate(0, ctx, Allocation(Point(1000, 2000), b), child);
    EXPECT_EQ(child, Allocation(Point(1010, 2080), Box(100, 60, 20)));

    TarkTest::NullCanvas c;
    ctx.canvas = &c;
    c.translation(Point(3, 4));
    p->draw(ctx, Allocation(Point(1000, 2000), b));
    ASSERT_EQ(c.log.size(), 1u);
    EXPECT_EQ(c.log[0], "fill 1013,2024"); // 3 + 1000 + 10, 4 + 2000 + 80 - 60
    EXPECT_EQ(c.translation(), Point(3, 4));
}

TEST(TarkGlyph, BaseBehaviour)
{
    Mut::Ref<Glyph> g(new Glyph);
    GlyphContext ctx;
    EXPECT_TRUE(g->is_allocated());
    EXPECT_EQ(g->clone(true), nullptr);
    EXPECT_EQ(g->count(), 0);
    EXPECT_EQ(g->component(0), nullptr);
    EXPECT_EQ(g->scene(), nullptr);
    long m[4] = {1, 2, 3, 4};
    g->margins(ctx, m[0], m[1], m[2], m[3]);
    EXPECT_EQ(m[0] + m[1] + m[2] + m[3], 0);
    Allocation r;
    Leaf leaf(Box(4, 5, 6));
    leaf.ref();
    leaf.Glyph::allocate(ctx, Allocation(Point(7, 8), Box::unconstrained), r);
    EXPECT_EQ(r, Allocation(Point(7, 8), Box(4, 5, 6)));
}
