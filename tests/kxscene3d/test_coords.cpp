// Scaling of viewing boxes into the scene and the normalized axes margins.
#include "scene3d/scene3d_coords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace Graph3D;
using VRS::Bounds;
using VRS::Vector;

namespace {

void expectVector(const Vector& v, double x, double y, double z, const std::string& what) {
    EXPECT_NEAR(v.x, x, 1e-12) << what;
    EXPECT_NEAR(v.y, y, 1e-12) << what;
    EXPECT_NEAR(v.z, z, 1e-12) << what;
}

}  // namespace

// The constrained cube has longest side 10, so the scale is 2 / 10 = 0.2. Unconstrained with
// ratios 0 and 0, each side comes out 10 * 0.05 = 0.5 long; ratios 2 and 0 give lengths 1, 2 and
// 1, so a ratio of 0 acts like 1.
TEST(Scene3dCoordAdjuster, ScalesTheBoxIntoTheScene) {
    struct Case {
        const char* what;
        Vector lo, hi;
        double yx, zx;
        bool constrained;
        Vector scale;     // matrix diagonal
        Vector lo2, hi2;  // box afterwards
    } cases[] = {
        {"constrained cube", {0, 0, 0}, {10, 10, 10}, 0, 0, true, {0.2, 0.2, 0.2}, {0, 0, 0}, {10, 10, 10}},
        {"unconstrained cube", {0, 0, 0}, {10, 10, 10}, 0, 0, false, {0.05, 0.05, 0.05}, {0, 0, 0}, {10, 10, 10}},
        {"ratios 2 and 0", {0, 0, 0}, {10, 10, 10}, 2, 0, false, {0.1, 0.2, 0.1}, {0, 0, 0}, {10, 10, 10}},
        {"flat z widened", {0, 0, 5}, {4, 2, 5}, 0, 0, true, {0.5, 0.5, 0.5}, {0, 0, 4}, {4, 2, 6}},
    };
    for (auto& c : cases) {
        Bounds box(c.lo, c.hi);
        // getTransform takes the box by reference and may change it: the flat z from 5 to 5 is
        // widened by 1 each way to 4 to 6. That is why each case works on a copy and the box is
        // checked afterwards.
        VRS::Matrix m = MCoordAdjuster::getTransform(box, c.yx, c.zx, c.constrained);
        expectVector({m(0, 0), m(1, 1), m(2, 2)}, c.scale.x, c.scale.y, c.scale.z, c.what);
        expectVector(box.getLLF(), c.lo2.x, c.lo2.y, c.lo2.z, c.what);
        expectVector(box.getURB(), c.hi2.x, c.hi2.y, c.hi2.z, c.what);
        // The box centre goes to the origin.
        expectVector(m * box.center(), 0, 0, 0, c.what);
    }
    // Translation -5 then scaling 0.2: the corner (0,0,0) lands on -1.
    Bounds box(Vector(0, 0, 0), Vector(10, 10, 10));
    VRS::Matrix m = MCoordAdjuster::getTransform(box, 0, 0, true);
    expectVector(m * Vector(0, 0, 0), -1, -1, -1, "corner");
    // Indices are row, then column, so (0, 3) is the x translation: -5 * 0.2 = -1.
    EXPECT_NEAR(m(0, 3), -1, 1e-12);
}

TEST(Scene3dCoordAdjuster, InvalidBoxesBecomeTheVolumeBox) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The empty box, and boxes that fail a comparison on NaN.
    for (Bounds box : {Bounds(), Bounds(Vector(nan, 0, 0), Vector(1, 1, 1))}) {
        VRS::Matrix m = MCoordAdjuster::getTransform(box, 1, 1, true);
        EXPECT_TRUE(m == VRS::Matrix());
        EXPECT_TRUE(box == MCoordAdjuster::volume_box);
    }
}

TEST(Scene3dCoordAdjuster, ConstrainedLongestSideBecomesTwoRandomly) {
    std::mt19937 rng(95);
    // Sides are at least 0.001 long, so no box is flat and the widening of flat sides stays out of
    // this test. The fixed seed keeps the sequence of numbers repeatable.
    std::uniform_real_distribution<double> pos(-100, 100), ext(1e-3, 50);
    for (int i = 0; i < 500; ++i) {
        Vector lo(pos(rng), pos(rng), pos(rng));
        Vector hi(lo.x + ext(rng), lo.y + ext(rng), lo.z + ext(rng));
        Bounds box(lo, hi);
        VRS::Matrix m = MCoordAdjuster::getTransform(box, 1, 1, true);
        Bounds scaled = box.transform(m);
        const Vector d = scaled.getURB() - scaled.getLLF();
        const double longest = std::max({d.x, d.y, d.z});
        EXPECT_NEAR(longest, 2, 1e-9) << "lo " << lo.x << ' ' << lo.y << ' ' << lo.z << " hi "
                                      << hi.x << ' ' << hi.y << ' ' << hi.z;
        expectVector(scaled.center(), 0, 0, 0, "centre");
    }
}

TEST(Scene3dAxesMargins, MergeAndNormalize) {
    MAxesMargins a{3, 0, 7, 1}, b{2, 5, 7, 0};
    // Merging keeps the larger margin on each side, in the order top, left, bottom, right; equal
    // values, like the two 7s, stay as they are.
    a.merge(b);
    EXPECT_EQ(a.top, 3);
    EXPECT_EQ(a.left, 5);
    EXPECT_EQ(a.bottom, 7);
    EXPECT_EQ(a.right, 1);

    MAxesMargins m{10, 20, 0, 40};  // top, left, bottom, right
    double l = -9, r = -9, t = -9, bo = -9;
    // A margin becomes twice its share of the area: left 2 * 20 / 200 = 0.2, top 2 * 10 / 100 =
    // 0.2. The area's own offset of 5, 5 has no influence.
    ASSERT_TRUE(m.normalized(VRS::Area(5, 5, 200, 100), l, r, t, bo));
    EXPECT_DOUBLE_EQ(l, 0.2);
    EXPECT_DOUBLE_EQ(r, 0.4);
    EXPECT_DOUBLE_EQ(t, 0.2);
    EXPECT_DOUBLE_EQ(bo, 0);

    double z = -9;
    // An area without width or height is refused, and the outputs must stay untouched. One
    // variable can serve for all four because nothing may be written.
    EXPECT_FALSE(m.normalized(VRS::Area(0, 0, 0, 100), z, z, z, z));
    EXPECT_FALSE(m.normalized(VRS::Area(0, 0, 100, 0), z, z, z, z));
    EXPECT_EQ(z, -9);
}
