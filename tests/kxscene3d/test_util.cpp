// Pixel mapping, clipping, size adaption, colour and text conversions and
// the choice of 2D fonts.
#include "canvas_fixture.h"

#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d/scene3d_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Graph3D;
using VRS::Vector;

namespace {

// An engine with identity matrices and a viewport area.
VRS::SO<VRS::Engine> engineWith(const VRS::Area& a, const VRS::Matrix& projection = VRS::Matrix()) {
    // The modelview matrix is left alone, so with the default projection, coordinates from -1 to 1
    // span the viewport.
    VRS::SO<VRS::Engine> e(new VRS::Engine);
    e->setBaseViewport(a);
    e->setProjectionMatrix(projection);
    return e;
}

// The tolerance only covers rounding; what names the checked point in a failure message.
void expectVector(const Vector& v, double x, double y, double z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-9) << what;
    EXPECT_NEAR(v.y, y, 1e-9) << what;
    EXPECT_NEAR(v.z, z, 1e-9) << what;
}

using Scene3dTest::ImageWidget;

}  // namespace

// Window x is 10 + (x + 1) * 100 and y is 20 + (y + 1) * 50, so the origin lands on (110, 70). The
// depth of 0.5 is dropped: z comes out as 0.
TEST(Scene3dUtil, PixelTransformMapsToTheViewport) {
    auto e = engineWith(VRS::Area(10, 20, 200, 100));
    PixelTransform T(e);
    expectVector(T * Vector(0, 0, 0.5), 110, 70, 0, "origin");
    // Window y grows upwards, so the upper edge is 20 + 100 = 120.
    expectVector(T * Vector(-1, 1, 0), 10, 120, 0, "upper left corner");
    EXPECT_NEAR(T.distance(Vector(0, 0, 0), Vector(1, 0, 0)), 100, 1e-9);
}

// clipToViewport works in place: on success both ends hold window coordinates, no longer the scene
// coordinates passed in.
TEST(Scene3dUtil, ClipToViewport) {
    auto e = engineWith(VRS::Area(0, 0, 200, 100));
    PixelTransform T(e);
    // Here window x is (x + 1) * 100 and y is (y + 1) * 50. A segment from x = -3 to 1 is cut at
    // the left edge, giving 0, and keeps its right end on the border at 200.
    struct {
        Vector a, b;
        bool inside;
        Vector wa, wb;  // window results when inside
    } const cases[] = {
        {Vector(-3, 0, 0), Vector(1, 0, 0), true, Vector(0, 50, 0), Vector(200, 50, 0)},
        {Vector(0.5, 0, 0), Vector(-3, 0, 0), true, Vector(150, 50, 0), Vector(0, 50, 0)},
        {Vector(-3, 0, 0), Vector(-2, 0, 0), false, Vector(), Vector()},
        {Vector(0, 2, 0), Vector(0, 5, 0), false, Vector(), Vector()},
        {Vector(0, -3, 0), Vector(0, 3, 0), true, Vector(100, 0, 0), Vector(100, 100, 0)},
        {Vector(0, 0, 0), Vector(0.5, 0.5, 0), true, Vector(100, 50, 0), Vector(150, 75, 0)},
    };
    for (const auto& c : cases) {
        // Copies, because the call overwrites its arguments and the table is const.
        Vector a = c.a, b = c.b;
        EXPECT_EQ(T.clipToViewport(a, b), c.inside) << c.a.x << "," << c.a.y;
        // For a segment wholly outside only the return value is checked, not what the ends hold.
        if (!c.inside) continue;
        expectVector(a, c.wa.x, c.wa.y, 0, "a");
        expectVector(b, c.wb.x, c.wb.y, 0, "b");
    }
}

TEST(Scene3dUtil, ClippedEndsStayInsideTheViewport) {
    // Any segment that clips to true lies within the window rectangle.
    std::mt19937 rng(92);
    // Reaches well past the visible -1 to 1, so many segments cross an edge. Depth is scaled by
    // 0.2 to at most 0.8 either way, which leaves only the four sides to clip against.
    std::uniform_real_distribution<double> u(-4, 4);
    // The corner is off zero on purpose of the bounds below: right is 5 + 300 = 305 and top is 7 +
    // 120 = 127.
    auto e = engineWith(VRS::Area(5, 7, 300, 120));
    PixelTransform T(e);
    for (int i = 0; i < 2000; ++i) {
        Vector a(u(rng), u(rng), u(rng) * 0.2), b(u(rng), u(rng), u(rng) * 0.2);
        // Kept for the failure message, since clipping replaces a and b.
        const Vector a0 = a, b0 = b;
        if (!T.clipToViewport(a, b)) continue;
        for (const Vector& p : {a, b}) {
            ASSERT_TRUE(p.x >= 5 - 1e-6 && p.x <= 305 + 1e-6 && p.y >= 7 - 1e-6 &&
                        p.y <= 127 + 1e-6)
                << "segment (" << a0.x << "," << a0.y << "," << a0.z << ")-(" << b0.x << "," << b0.y
                << "," << b0.z << ")";
        }
    }
}

TEST(Scene3dUtil, AdaptToOutputSize) {
    auto flat = engineWith(VRS::Area(0, 0, 200, 200));
    PixelTransform T(flat);
    Vector end(0.1, 0, 0);  // 10 pixels
    // True means that the end was moved. At 100 pixels per unit, 25 pixels put it near x = 0.25;
    // the check allows 1 % of the size.
    EXPECT_TRUE(T.adapt2OutputSize(Vector(0, 0, 0), end, 25));
    EXPECT_NEAR(T.distance(Vector(0, 0, 0), end), 25, 0.25);
    Vector same(0.1005, 0, 0);  // 10.05 pixels: within 1 % of 10
    EXPECT_FALSE(T.adapt2OutputSize(Vector(0, 0, 0), same, 10));
    // Compared exactly: an end that is already close enough must not be touched.
    EXPECT_EQ(same.x, 0.1005);
    // Base and end share one pixel, so there is no length to scale; the call must give up and
    // leave the end as it was.
    Vector none(0, 0, 0.5);  // projects onto the base
    EXPECT_FALSE(T.adapt2OutputSize(Vector(0, 0, 0), none, 10));
    EXPECT_EQ(none.z, 0.5);

    // Under perspective the loop still reaches the size.
    VRS::Perspective p(60, 0.1, 100);
    // Moves the scene 5 units away from the eye, between the near and far planes.
    auto persp = engineWith(VRS::Area(0, 0, 400, 400),
                            p.matrix() * VRS::Matrix::translation(Vector(0, 0, -5)));
    PixelTransform P(persp);
    Vector tip(0, 0, 1);
    Vector base(0.5, 0.2, 0);
    // The tip lies 1.5 nearer to the eye than the base, so its pixel length does not grow in
    // proportion to its length in space and one plain scaling would miss the size.
    tip = base + Vector(0.3, 0.1, 1.5);
    EXPECT_TRUE(P.adapt2OutputSize(base, tip, 40));
    EXPECT_NEAR(P.distance(base, tip), 40, 0.4);
}

TEST(Scene3dUtil, ColoursAnglesAndTexts) {
    // The top byte is alpha and the next one red: 0x80 is 128, hence 128 / 255.
    const VRS::Color c = rgba2Color(PlotDom::RGBA(0x80FF0000u));
    EXPECT_EQ(c.r, 1);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0);
    EXPECT_NEAR(c.a, 128.0 / 255, 1e-12);
    EXPECT_EQ(uint32_t(color2rgba(VRS::Color(1, 1, 1, 1))), 0xFFFFFFFFu);
    // 0.5 * 255 is 127.5, and the fraction is cut off rather than rounded.
    EXPECT_EQ(color2rgba(VRS::Color(0.5, 0, 0, 0)).red(), 127u);
    EXPECT_EQ(uint32_t(color2rgba(VRS::Color(0, 0, 0, 0))), 0u);
    // Truncation loses at most one step per byte on the way back, never gains.
    std::mt19937 rng(7);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t v = rng(), back = color2rgba(rgba2Color(PlotDom::RGBA(v)));
        // Compared byte by byte, so that a step lost in one channel cannot hide an error in
        // another.
        for (int shift = 0; shift < 32; shift += 8) {
            const int was = (v >> shift) & 0xFF, now = (back >> shift) & 0xFF;
            ASSERT_TRUE(now == was || now == was - 1) << std::hex << v << " gives " << back;
        }
    }
    EXPECT_NEAR(rad2degree(M_PI), 180, 1e-12);
    EXPECT_NEAR(degree2rad(90), M_PI / 2, 1e-15);

    // Very small numbers switch to exponent form; a vector is written as its three numbers with
    // single spaces between them.
    EXPECT_STREQ(getFixedMString(1e-7).text(), "1e-07");
    EXPECT_STREQ(getFixedMString(0.523599).text(), "0.523599");
    EXPECT_STREQ(getFixedMString(Vector(0, 0, 1)).text(), "0 0 1");

    EXPECT_TRUE(intersects(VRS::Area(0, 0, 10, 10), VRS::Area(10, 10, 5, 5)));  // touching
    EXPECT_FALSE(intersects(VRS::Area(0, 0, 10, 10), VRS::Area(11, 0, 5, 5)));
    // The overlap runs from x = 5 to 10 and y = 2 to 5, so it is 5 wide and 3 high.
    EXPECT_EQ(intersection(VRS::Area(0, 0, 10, 10), VRS::Area(5, 2, 10, 3)), VRS::Area(5, 2, 5, 3));
    // Areas that do not meet give a negative width, so a caller has to check the sign before using
    // the result.
    EXPECT_LT(intersection(VRS::Area(0, 0, 10, 10), VRS::Area(20, 0, 5, 5)).width, 0);

    EXPECT_STREQ(tok_CanvasChanged.text(), "@Graph3d@CanvasChanged@");
    EXPECT_STREQ(tok_ViewingBox.text(), "@Graph3d@ViewingBox@");
    EXPECT_STREQ(tok_Text.text(), "#text");
}

TEST(Scene3dUtil, FontsFollowTheCanvasResolution) {
    // 10 points at 96 dpi are 10 * 96 / 72 = 13.3 pixels, rounded to 13.
    EXPECT_EQ(MText2d::pixelSize(10, 96), 13);
    EXPECT_EQ(MText2d::pixelSize(MText2d::FONT_DEFAULT_HEIGHT, 96), 19);
    // Two canvases that differ in resolution, so the same 10 point style must give 13 pixels on
    // one and 21 on the other.
    ImageWidget w96(96), w150(150);
    PlotDom::FontStyle ten("DejaVu Sans", 10, false, true, PlotDom::RGBA(0), Mut::Token());
    VRS::SO<VRS::KxBitmapFont> f(
        MText2d::createFont2d(ten, VRS::KxBitmapFont::Horizontal, w96.canvas()));
    // Font creation can return null, so the test stops here rather than use a null pointer below.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->pixelSize(), 13);
    EXPECT_TRUE(f->bold());
    EXPECT_EQ(f->dpiX(), 96);
    VRS::SO<VRS::KxBitmapFont> f150(
        MText2d::createFont2d(ten, VRS::KxBitmapFont::Vertical, w150.canvas()));
    ASSERT_TRUE(f150);
    EXPECT_EQ(f150->pixelSize(), 21);  // trunc(150 * 200 / 1440 + 0.5)
    EXPECT_EQ(f150->orientation(), VRS::KxBitmapFont::Vertical);
    VRS::SO<VRS::KxBitmapFont> d(
        MText2d::getDefaultFont2d(VRS::KxBitmapFont::Horizontal, w96.canvas()));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pixelSize(), 19);

    PlotDom::FontStyle missing("No Such Family Anywhere", 10, false, false, PlotDom::RGBA(0),
                               Mut::Token());
    // An unknown family gives null and not a substitute font, so callers must be ready for it.
    EXPECT_EQ(MText2d::createFont2d(missing, VRS::KxBitmapFont::Horizontal, w96.canvas()), nullptr);
    // The cast gives the null pointer a canvas type; without a canvas there is no resolution to
    // size the font by, and the result is null.
    EXPECT_EQ(
        MText2d::createFont2d(ten, VRS::KxBitmapFont::Horizontal, static_cast<MGLCanvas*>(nullptr)),
        nullptr);
    EXPECT_EQ(
        MText2d::getDefaultFont2d(VRS::KxBitmapFont::Horizontal, static_cast<MGLCanvas*>(nullptr)),
        nullptr);

    // With a font the bitmap text exists from construction on, and setText must reach it as well.
    VRS::SO<MText2d> t(new MText2d(d, "abc"));
    ASSERT_TRUE(t->bitmapText());
    std::string next = "xy";
    t->setText(next);
    EXPECT_EQ(t->bitmapText()->text(), "xy");
    // Without a font there is no bitmap text, yet setText must still work and keep the new string.
    VRS::SO<MText2d> bare(new MText2d(nullptr, "abc"));
    EXPECT_EQ(bare->bitmapText(), nullptr);
    bare->setText(next);
    EXPECT_EQ(bare->text(), "xy");
}
