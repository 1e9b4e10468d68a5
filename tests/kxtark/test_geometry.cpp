#include "tark/tark_geometry.h"

#include "tark_test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace Tark;

namespace {

struct ShiftedGauge : TarkTest::NullCanvas {};

} // namespace

TEST(TarkGeometry, RectFromCornersIsNormalised)
{
    Rect r(Point(10, 50), Point(0, 20));
    EXPECT_EQ(r, Rect(20, 0, 50, 10));
    EXPECT_EQ(r.top_left(), Point(0, 20));
    EXPECT_EQ(r.bottom_right(), Point(10, 50));
    EXPECT_EQ(r.width(), 10);
    EXPECT_EQ(r.height(), 30);
    // Corner setters neither re-order nor touch the other corner.
    r.top_left(Point(100, 90));
    EXPECT_EQ(r, Rect(90, 100, 50, 10));
}

TEST(TarkGeometry, IntersectsCountsSharedEdgesAndCorners)
{
    Rect const a(0, 0, 10, 10);
    EXPECT_TRUE(a.intersects(Rect(10, 0, 20, 10)));  // shared edge
    EXPECT_TRUE(a.intersects(Rect(10, 10, 20, 20))); // shared corner
    EXPECT_FALSE(a.intersects(Rect(11, 0, 20, 10)));
    EXPECT_FALSE(a.intersects(Rect(0, 11, 10, 20)));
    EXPECT_TRUE(a.intersects(Rect(2, 2, 3, 3)));
}

TEST(TarkGeometry, MergeIntoZeroRectKeepsOrigin)
{
    Rect r;
    r.merge(Rect(5, 5, 6, 6));
    EXPECT_EQ(r, Rect(0, 0, 6, 6));
    Rect p(0, 0, 0, 0);
    p.merge(Point(-3, 7));
    EXPECT_EQ(p, Rect(0, -3, 7, 0));
    p += Point(1, 2);
    EXPECT_EQ(p, Rect(2, -2, 9, 1));
}

TEST(TarkGeometry, BoxMergeWithNegativeOffset)
{
    Box b(100, 50, 20);
    Point self, other;
    b.merge(Box(30, 10, 5), Point(-20, 30), self, other);
    EXPECT_EQ(b, Box(120, 50, 35));
    EXPECT_EQ(self, Point(20, 0));
    EXPECT_EQ(other, Point(0, 30));

    Box c(10, 5, 5);
    c.merge(Box(10, 20, 0), Point(5, -2), self, other);
    EXPECT_EQ(c, Box(15, 22, 5));
    EXPECT_EQ(self, Point(0, 0));
    EXPECT_EQ(other, Point(5, -2));
    EXPECT_EQ(Box(3, 4, 5).extent(), Extent(3, 9));
}

TEST(TarkGeometry, AllocationEdgesAreInside)
{
    Allocation a(Point(100, 200), Box(50, 30, 10));
    EXPECT_EQ(a.left(), 100);
    EXPECT_EQ(a.right(), 150);
    EXPECT_EQ(a.top(), 170);
    EXPECT_EQ(a.bottom(), 210);
    EXPECT_EQ(a.rect(), Rect(170, 100, 210, 150));
    EXPECT_TRUE(a.contains(Point(150, 210)));
    EXPECT_TRUE(a.contains(Point(100, 170)));
    EXPECT_FALSE(a.contains(Point(151, 210)));
    EXPECT_FALSE(a.contains(Point(100, 169)));
}

TEST(TarkGeometry, ExtensionFollowsTranslation)
{
    ShiftedGauge g;
    g.translation(Point(100, 200));
    Extension e(&g, Rect(0, 0, 10, 10));
    EXPECT_EQ(e, Rect(200, 100, 210, 110));
    e.merge(&g, Allocation(Point(0, 50), Box(5, 5, 5)));
    EXPECT_EQ(e, Rect(200, 100, 255, 110));
    e.clear();
    EXPECT_EQ(e, Rect());
    EXPECT_EQ(Extension(), Rect());
}

TEST(TarkGeometry, UnconstrainedSumsSaturate)
{
    EXPECT_EQ(Box::unconstrained.width, 2147483647);
    Allocation a(Point(10, 10), Box::unconstrained);
    EXPECT_EQ(a.right(), 10L + 2147483647L); // computed in 64 bits
    Rect r = a.rect();
    EXPECT_EQ(r.right, 2147483647); // saturated on store
    EXPECT_EQ(r.top, 10 - 2147483647);
    Box b(2147483647, 0, 0);
    b.merge(Box(2147483647, 0, 0), Point(10, 0));
    EXPECT_EQ(b.width, 2147483647);
}

// The merged box covers both boxes at their reported origins.
TEST(TarkGeometry, BoxMergeCoversBothProperty)
{
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> len(0, 500), off(-500, 500);
    for (int i = 0; i < 2000; ++i) {
        Box const a(len(rng), len(rng), len(rng)), b(len(rng), len(rng), len(rng));
        Point const p(off(rng), off(rng));
        Box m = a;
        Point so, oo;
        m.merge(b, p, so, oo);
        Allocation const whole(Point(0, 0), m);
        Rect const ra = Allocation(so, a).rect(), rb = Allocation(oo, b).rect();
        SCOPED_TRACE(::testing::Message() << "a=(" << a.width << "," << a.ascent << "," << a.descent
                                          << ") b=(" << b.width << "," << b.ascent << "," << b.descent
                                          << ") p=(" << p.x << "," << p.y << ")");
        ASSERT_TRUE(whole.contains(ra.top_left()) && whole.contains(ra.bottom_right()));
        ASSERT_TRUE(whole.contains(rb.top_left()) && whole.contains(rb.bottom_right()));
        ASSERT_EQ(oo.x - so.x, p.x);
        ASSERT_EQ(oo.y - so.y, p.y);
    }
}
