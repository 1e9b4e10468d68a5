// Materials marked transparent by their owners, and the colour schemes
// that colour vertices along a direction inside the viewing box.
#include "scene3d/scene3d_material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Graph3D;
using VRS::Array;
using VRS::Bounds;
using VRS::Color;
using VRS::Vector;

namespace {

const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1);

// Colours of points along direction in box, in the given style.
std::vector<Color> blend(const std::vector<Vector>& pts, const Color& c1, const Color& c2,
                         const Bounds& box, MColorBlend::STYLE style, const Vector& dir) {
    // blendColors returns false unless both arrays have the same size, so the colour array is made
    // as long as pts before the call, and its entries are then overwritten in place.
    VRS::SO<Array<Vector>> points(new Array<Vector>(pts));
    VRS::SO<Array<Color>> colours(new Array<Color>(std::vector<Color>(pts.size())));
    // EXPECT and not ASSERT, because the fatal macros of gtest only compile in functions that
    // return void.
    EXPECT_TRUE(MColorBlend::blendColors(points, colours, c1, c2, box, style, dir));
    return colours->values();
}

// Compares alpha too, since the styles differ in what they do to it. The tolerance absorbs the
// rounding of the projection and the mix.
void expectColor(const Color& got, const Color& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-9) << what;
    EXPECT_NEAR(got.g, want.g, 1e-9) << what;
    EXPECT_NEAR(got.b, want.b, 1e-9) << what;
    EXPECT_NEAR(got.a, want.a, 1e-9) << what;
}

}  // namespace

TEST(ShapeMaterial, TransparentWhenForcedOrNotOpaque) {
    VRS::SO<MShapeMaterialGL> m(new MShapeMaterialGL(Color(0.2, 0.4, 0.6, 1)));
    EXPECT_FALSE(m->isTransparent());
    EXPECT_EQ(m->specular(), Color(0.5));
    EXPECT_DOUBLE_EQ(m->shininess(), 0.98);
    EXPECT_EQ(m->component(), 3);
    EXPECT_EQ(m->ambient(), Color(0.2));
    EXPECT_FALSE(m->perVertexColor());
    // The flag wins over the colour: the material still has alpha 1 and now counts as transparent.
    m->forcedTransparent = true;
    EXPECT_TRUE(m->isTransparent());
    EXPECT_TRUE(MShapeMaterialGL(Color(1, 0, 0, 0.5)).isTransparent());

    // One colour below the limit is enough to make the whole list transparent. The limit lies just
    // above 0.99999: that alpha still counts as transparent, 0.999991 as opaque. An empty list and
    // a null array are opaque.
    auto check = [](std::vector<Color> cs) {
        return MShapeMaterialGL::checkTransparency(new Array<Color>(std::move(cs)));
    };
    EXPECT_TRUE(check({red, Color(0, 0, 0, 0.99999)}));
    EXPECT_FALSE(check({red, Color(0, 0, 0, 0.999991)}));
    EXPECT_FALSE(check({}));
    EXPECT_FALSE(MShapeMaterialGL::checkTransparency(nullptr));
}

TEST(ColorBlend, DichromaticAlongZClampsToTheBox) {
    const Bounds box(Vector(0, 0, 0), Vector(10, 10, 10));
    // Heights run from 0 to 10, so the weight of the first colour is z / 10: 1 at the top, 0 at
    // the bottom, 0.5 at z = 5. The point at z = 12 lies outside the box and would get 1.2, which
    // is clamped to 1.
    auto c = blend({Vector(0, 0, 10), Vector(0, 0, 0), Vector(0, 0, 12), Vector(5, 5, 5)}, red,
                   blue, box, MColorBlend::Dichromatic, Vector(0, 0, 1));
    expectColor(c[0], red, "top");
    expectColor(c[1], blue, "bottom");
    expectColor(c[2], red, "clamped");
    expectColor(c[3], Color(0.5, 0, 0.5, 1), "middle");
    // Monochrome darkens towards the low end.
    c = blend({Vector(0, 0, 10), Vector(0, 0, 5)}, red, blue, box, MColorBlend::Monochrome,
              Vector(0, 0, 1));
    expectColor(c[0], red, "monochrome top");
    // Half way down all four channels of the first colour are halved, alpha included, and the
    // second colour has no part in the result.
    expectColor(c[1], Color(0.5, 0, 0, 0.5), "monochrome middle");
}

TEST(ColorBlend, SymmetricBoxAcrossItsDiagonalTakesTheOtherOne) {
    const Bounds box(Vector(-1, -1, -1), Vector(1, 1, 1));
    const double s = 1 / std::sqrt(2.0);
    const std::vector<Vector> pts{Vector(1, 1, 0), Vector(-1, -1, 0), Vector(0, 0, 0)};
    // The factor s makes both directions unit vectors. Along (s, s, 0) the point (1, 1, 0)
    // projects to 2s, about 1.414, the top of the range, and (-1, -1, 0) to -1.414, the bottom.
    auto along = blend(pts, red, blue, box, MColorBlend::Dichromatic, Vector(s, s, 0));
    auto across = blend(pts, red, blue, box, MColorBlend::Dichromatic, Vector(s, -s, 0));
    // Both directions see (1, 1) at the high end; across the range is that of (1, 1)/sqrt 2
    // while the points project by the original direction (all 0: the middle).
    expectColor(along[0], red, "along high");
    expectColor(along[1], blue, "along low");
    // On (s, -s, 0) each point gives s - s = 0, the centre of a range from -1.414 to 1.414, so the
    // weight is 0.5 for all three.
    for (int i = 0; i < 3; ++i) expectColor(across[i], Color(0.5, 0, 0.5, 1), "across");
}

TEST(ColorBlend, EmptyBoxWithoutPointsInsideGivesTheFirstColour) {
    // An empty box gives no range to divide by. The two heights, 3 and 6, therefore make no
    // difference, and even the rainbow style falls back to the first colour.
    auto c = blend({Vector(1, 2, 3), Vector(4, 5, 6)}, green, blue, Bounds(), MColorBlend::Rainbow,
                   Vector(0, 0, 1));
    for (auto& x : c) expectColor(x, green, "empty box");
}

TEST(ColorBlend, RainbowRunsTheLongWayAround) {
    const Bounds box(Vector(0, 0, 0), Vector(1, 1, 1));
    const std::vector<Vector> pts{Vector(0, 0, 1), Vector(0, 0, 0.75), Vector(0, 0, 0.5),
                                  Vector(0, 0, 0.25), Vector(0, 0, 0)};
    // red -> green: 360 -> 120, i.e. 360, 300 (magenta), 240 (blue), 180 (cyan), 120.
    auto c = blend(pts, red, green, box, MColorBlend::Rainbow, Vector(0, 0, 1));
    // The first entry is 0 and not 360 because hue() reports red as 0, although the blend counts
    // down from 360. The steps are (360 - 120) / 4 = 60 degrees.
    const double want1[] = {0, 300, 240, 180, 120};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(c[i].hue(), want1[i], 1e-6) << i;
    // red -> blue: 0 -> 240 through yellow (60), green (120) and cyan (180).
    c = blend(pts, red, blue, box, MColorBlend::Rainbow, Vector(0, 0, 1));
    // The short arc from red to blue would pass magenta in 120 degrees. The long one starts red at
    // 0 and climbs 240 degrees, 60 for each quarter of the box.
    const double want2[] = {0, 60, 120, 180, 240};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(c[i].hue(), want2[i], 1e-6) << i;
}

TEST(ColorBlend, DifferentSizesChangeNothing) {
    VRS::SO<Array<Vector>> points(new Array<Vector>({Vector(), Vector(1, 1, 1)}));
    VRS::SO<Array<Color>> colours(new Array<Color>({blue}));
    // Two points against one colour: the call must refuse before it writes, so the blue entry has
    // to survive.
    EXPECT_FALSE(MColorBlend::blendColors(points, colours, red, green, Bounds(),
                                          MColorBlend::Dichromatic, Vector(0, 0, 1)));
    EXPECT_EQ(colours->values(), std::vector<Color>{blue});
}

// Inside a valid box every dichromatic colour of two opaque colours is their
// convex mix: each channel lies between the two ends and the weights add up.
TEST(ColorBlend, DichromaticStaysBetweenItsEndsProperty) {
    // The fixed seed repeats the same draws on every run of a build, so the round printed by a
    // failure leads back to its case.
    std::mt19937 rng(93);
    std::uniform_real_distribution<double> u(-5, 5), c(0, 1);
    for (int round = 0; round < 200; ++round) {
        Vector a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
        // a and b come in no particular order, so the corners are sorted component by component to
        // get a valid box.
        Bounds box(Vector(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                   Vector(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
        // With no negative component the corners bound every projection.
        Vector dir = Vector(c(rng), c(rng), c(rng)).normalized();
        const Vector lo = box.getLLF(), hi = box.getURB();
        // Each coordinate is a random fraction of the way from the low to the high corner, which
        // keeps p inside the box and its weight within 0 to 1 without clamping.
        Vector p(lo.x + c(rng) * (hi.x - lo.x), lo.y + c(rng) * (hi.y - lo.y),
                 lo.z + c(rng) * (hi.z - lo.z));
        Color c1(c(rng), c(rng), c(rng)), c2(c(rng), c(rng), c(rng));
        Color got = blend({p}, c1, c2, box, MColorBlend::Dichromatic, dir)[0];
        for (int k = 0; k < 3; ++k) {
            double g = k == 0 ? got.r : k == 1 ? got.g : got.b;
            double x = k == 0 ? c1.r : k == 1 ? c1.g : c1.b;
            double y = k == 0 ? c2.r : k == 1 ? c2.g : c2.b;
            EXPECT_GE(g, std::min(x, y) - 1e-9) << "seed 93 round " << round << " channel " << k;
            EXPECT_LE(g, std::max(x, y) + 1e-9) << "seed 93 round " << round << " channel " << k;
        }
        EXPECT_NEAR(got.a, 1.0, 1e-9) << "seed 93 round " << round;
    }
}
