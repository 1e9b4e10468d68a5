// Real drawing with Mesa under xvfb-run: scenes go into a framebuffer
// object of a hidden GL widget and pixels are read back.
#include "vrs/vrs_gl.h"

#include "gl_target.h"

#include <QImage>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

using namespace VRS;

namespace {

// Small scenes are drawn through a rendering engine into a 64 by 64 target, and the tests then
// check the pixels, the GL state left behind, display list counts and feedback values. Each test
// first creates a target, because the GL calls need its context. Most of them then fill a Scene,
// appending attributes ahead of the shapes they apply to, call evaluate and read pixels back.
// Pixel rows count from the bottom, so under the Scene's view a coordinate v from -1 to 1 falls at
// about (v + 1) * 32.
constexpr int W = 64, H = 64;

struct Target : GLTarget {
  Target() : GLTarget(W, true) {}
};

// Loose colour check: each channel within 8 of the wanted one.
::testing::AssertionResult near(QRgb got, QRgb want) {
  // Alpha is not compared. With a wanted channel of 255, 247 passes and 246 fails.
  if (std::abs(qRed(got) - qRed(want)) <= 8 && std::abs(qGreen(got) - qGreen(want)) <= 8 &&
      std::abs(qBlue(got) - qBlue(want)) <= 8)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << std::hex << got << " wanted " << want;
}

const QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255), kGreen = qRgb(0, 255, 0), kBlack = qRgb(0, 0, 0),
           kYellow = qRgb(255, 255, 0);

// With x0 < x1 and y0 < y1 the corners run counter-clockwise as seen from positive z. The result
// is a bare new object, which callers hand at once to append or to a Cache.
PolygonSet* quad(double x0, double x1, double y0, double y1, double z) {
  auto* v = new Array<Vector>({Vector(x0, y0, z), Vector(x1, y0, z), Vector(x1, y1, z), Vector(x0, y1, z)});
  return new PolygonSet(8, v);
}

// Viewport, blue frame, an orthographic view over content.
struct Scene {
  // Order matters: the viewport and the blue clear come before the view, so that content is drawn
  // over the blue. Whatever a test later appends to root is handled after the view, and whatever
  // it appends to view is seen through the projection.
  Scene() {
    root = new SceneThing;
    frame = new FrameBufferGL;
    frame->setClearColor(Color(0, 0, 1, 1));
    view = new SceneView;
    view->setProjection(new Ortho(-1, 1, -1, 1, -1, 1));
    view->setOrientation(new Tf);
    root->append(new Viewport(Area(0, 0, W, H)));
    root->append(frame);
    root->append(view);
  }
  SO<SceneThing> root;
  SO<FrameBufferGL> frame;
  SO<SceneView> view;
};

struct RgbaImage : Image {
  // The 4 bytes per pixel are fixed here and in lineComponents, so the layer count and component
  // size given to Image must keep agreeing with them. Widening w to size_t first keeps the product
  // from overflowing int.
  RgbaImage(int w, int h, QRgb c) : Image(4, 1), w_(w), h_(h), data_(size_t(w) * h * 4) {
    for (size_t i = 0; i < data_.size(); i += 4) {
      data_[i] = qRed(c);
      data_[i + 1] = qGreen(c);
      data_[i + 2] = qBlue(c);
      data_[i + 3] = 255;
    }
  }
  int width() const override { return w_; }
  int height() const override { return h_; }
  const unsigned char* pixelComponents(int x, int y, int layer) const override {
    return lineComponents(y) + (x * numberOfLayers() + layer) * dataType();
  }
  // Rows are packed without padding: in an image 8 pixels wide, row 1 starts at byte 32. The
  // pointer stays valid only while data_ lives and is not resized.
  const unsigned char* lineComponents(int y) const override { return data_.data() + size_t(y) * w_ * 4; }
  int w_, h_;
  std::vector<unsigned char> data_;
};

} // namespace

TEST(VrsGL, ContextIsCompatibilityProfile) {
  Target t;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  // Starting from 0 makes the check fail if the context rejects this fixed-function query and
  // writes nothing.
  GLint lights = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &lights);
  EXPECT_GE(lights, 8);
}

TEST(VrsGL, RedQuadUnderOrthoAndMirrored) {
  Target t;
  Scene s;
  s.view->append(new ShapeMaterialGL(Color(1, 0, 0, 1)));
  s.view->append(quad(0.2, 0.8, -0.3, 0.3, 0));
  t.engine->evaluate(s.root);
  t.save("vrs_red_quad.png");
  // Pixel 48 lies at x = 0.52, inside 0.2 to 0.8; pixel 16 lies at -0.48 and row 5 at y = -0.83,
  // both outside the quad.
  EXPECT_TRUE(near(t.pixel(48, 32), kRed));
  EXPECT_TRUE(near(t.pixel(16, 32), kBlue));
  EXPECT_TRUE(near(t.pixel(48, 5), kBlue));

  // The quad now covers x from -0.8 to -0.2. Mirroring also reverses its winding on screen, and it
  // must still come out red. The second evaluate has to clear the first picture, or pixel 48 would
  // stay red.
  s.view->pushTransform(new Scaling(Vector(-1, 1, 1)));
  t.engine->evaluate(s.root);
  t.save("vrs_red_quad_mirrored.png");
  EXPECT_TRUE(near(t.pixel(16, 32), kRed));
  EXPECT_TRUE(near(t.pixel(48, 32), kBlue));
  // the engine left no attribute behind
  EXPECT_EQ(t.engine->stackDepth(typeid(ShapeMaterialGL)), 0u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(VrsGL, NearerQuadWinsWithDepthBuffer) {
  Target t;
  // Both orders are needed: with red drawn first, only the depth test keeps the later green from
  // covering it.
  for (bool nearFirst : {true, false}) {
    Scene s;
    SO<SceneThing> red(new SceneThing), green(new SceneThing);
    red->append(new ShapeMaterialGL(Color(1, 0, 0, 1)));
    red->append(quad(-0.5, 0.5, -0.5, 0.5, 0.5));  // nearer
    green->append(new ShapeMaterialGL(Color(0, 1, 0, 1)));
    green->append(quad(-0.8, 0.8, -0.8, 0.8, -0.5));
    s.view->append(new DepthBufferGL(15, true, true, GL_LEQUAL, 1.0, 0.0, 1.0));
    s.view->append(nearFirst ? red : green);
    s.view->append(nearFirst ? green : red);
    t.engine->evaluate(s.root);
    EXPECT_TRUE(near(t.pixel(32, 32), kRed)) << "near first " << nearFirst;
    // Row 10 lies at y = -0.67, beyond the red quad's 0.5 but within the green one's 0.8.
    EXPECT_TRUE(near(t.pixel(32, 10), kGreen)) << "near first " << nearFirst;
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));  // undone at the view's end
  }
}

TEST(VrsGL, FrameBufferCopiesImageToViewportOrigin) {
  Target t;
  SO<SceneThing> root(new SceneThing);
  SO<FrameBufferGL> fb(new FrameBufferGL(0));
  fb->setCopyFromImage(new RgbaImage(8, 4, kGreen));
  fb->enableOperation(FrameBufferGL::CopyFromImage);
  root->append(new Viewport(Area(10, 20, 40, 40)));
  root->append(fb);
  t.engine->evaluate(root);
  // The 8 by 4 image placed at (10, 20) covers columns 10 to 17 and rows 20 to 23. The first two
  // checks are its opposite corners, the other three lie one pixel outside.
  EXPECT_TRUE(near(t.pixel(10, 20), kGreen));
  EXPECT_TRUE(near(t.pixel(17, 23), kGreen));
  EXPECT_TRUE(near(t.pixel(18, 20), kBlack));
  EXPECT_TRUE(near(t.pixel(10, 24), kBlack));
  EXPECT_TRUE(near(t.pixel(9, 20), kBlack));
}

TEST(VrsGL, ColorBufferClearsOnlyInsideScissor) {
  Target t;
  Scene s;
  SO<ColorBufferGL> cb(new ColorBufferGL(64));
  cb->setClearColor(Color(1, 1, 0, 1));
  cb->setScissor(Area(0, 0, 32, 64));
  // Appended to the root after the view, so its clear falls on the finished blue picture. The
  // scissor covers columns 0 to 31, hence yellow at 31 and blue at 32.
  s.root->append(cb);
  t.engine->evaluate(s.root);
  EXPECT_TRUE(near(t.pixel(10, 10), kYellow));
  EXPECT_TRUE(near(t.pixel(31, 63), kYellow));
  EXPECT_TRUE(near(t.pixel(32, 10), kBlue));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// Records the shade model in force when it is drawn.
struct ShadeProbe : Shape {
  void render(Engine*) const override { glGetIntegerv(GL_SHADE_MODEL, &model); }
  // Mutable because render is const. The initial 0 is neither GL_FLAT nor GL_SMOOTH, so a probe
  // that was never drawn fails its check.
  mutable GLint model = 0;
};

TEST(VrsGL, FlatShadingEndsWithItsBuffer) {
  Target t;
  Scene s;
  SO<ShadeProbe> inside(new ShadeProbe), after(new ShadeProbe);
  SO<ColorBufferGL> flat(new ColorBufferGL(ColorBufferGL::Blending));
  flat->setFlatShading(true);
  // The nested thing bounds the flat shading: the probe inside it must see GL_FLAT, the one
  // appended after it GL_SMOOTH again.
  SO<SceneThing> thing(new SceneThing);
  thing->append(flat);
  thing->append(inside);
  s.view->append(new ColorBufferGL(0));  // leaves the shade model alone
  s.view->append(thing);
  s.view->append(after);
  t.engine->evaluate(s.root);
  EXPECT_EQ(inside->model, GL_FLAT);
  EXPECT_EQ(after->model, GL_SMOOTH);
}

TEST(VrsGL, CacheDrawsInTwoContexts) {
  Target a, b;
  SO<SceneThing> content(new SceneThing);
  content->append(new ShapeMaterialGL(Color(1, 0, 0, 1)));
  content->append(quad(-0.5, 0.5, -0.5, 0.5, 0));
  SO<Cache> cache(new Cache(content));
  for (int round = 0; round < 2; ++round)
    for (Target* t : {&a, &b}) {
      // The target's context must be current before its engine draws and its pixels are read.
      t->use();
      Scene s;
      s.view->append(cache);
      t->engine->evaluate(s.root);
      EXPECT_TRUE(near(t->pixel(32, 32), kRed)) << "round " << round;
      EXPECT_TRUE(near(t->pixel(5, 5), kBlue)) << "round " << round;
    }
  // One list per context: four draws leave two lists, so the second round reused those of the
  // first.
  EXPECT_EQ(cache->listCount(), 2u);
  // a change of the content is seen through the cache
  content->clear();
  content->append(new ShapeMaterialGL(Color(0, 1, 0, 1)));
  content->append(quad(-0.5, 0.5, -0.5, 0.5, 0));
  a.use();
  Scene s;
  s.view->append(cache);
  a.engine->evaluate(s.root);
  EXPECT_TRUE(near(a.pixel(32, 32), kGreen));

  // Destroyed while a is current: b's list waits for b's clean-up.
  s.view->clear();
  // The count is shared by all caches, so the checks compare with this starting value instead of
  // zero.
  std::size_t pending = Cache::pendingReleases();
  cache = nullptr;
  EXPECT_EQ(Cache::pendingReleases(), pending + 1);
  b.use();
  // Must run with b current, since a list can only be deleted in a context that owns it.
  b.engine->cleanUp();
  EXPECT_EQ(Cache::pendingReleases(), pending);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A shape of a few vertices is drawn without a list: a list of one point
// costs the driver kilobytes.  A larger one is compiled as before.
TEST(VrsGL, CacheDrawsSmallShapesWithoutAList) {
  Target t;
  SO<Cache> small(new Cache(quad(-0.5, 0.5, -0.5, 0.5, 0)));
  std::vector<Vector> strip;
  // Gives 101 pairs, 202 vertices, forming a band from x = -0.9 to 0.9 between y = -0.9 and -0.7.
  for (int i = 0; i <= 100; ++i) {
    strip.emplace_back(-0.9 + 1.8 * i / 100, -0.9, 0);
    strip.emplace_back(-0.9 + 1.8 * i / 100, -0.7, 0);
  }
  SO<Cache> large(new Cache(new PolygonSet(6, new Array<Vector>(strip))));
  for (int round = 0; round < 2; ++round) {
    Scene s;
    // The caches hold bare shapes, so their red must come from this material outside them.
    s.view->append(new ShapeMaterialGL(Color(1, 0, 0, 1)));
    s.view->append(small);
    s.view->append(large);
    t.engine->evaluate(s.root);
    EXPECT_TRUE(near(t.pixel(32, 32), kRed)) << "round " << round;
    // Row 6 lies at y = -0.80, inside the band; row 56 lies at 0.77, above the quad.
    EXPECT_TRUE(near(t.pixel(32, 6), kRed)) << "round " << round;
    EXPECT_TRUE(near(t.pixel(32, 56), kBlue)) << "round " << round;
  }
  EXPECT_EQ(small->listCount(), 0u);
  EXPECT_EQ(large->listCount(), 1u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(VrsGL, PerspectiveSceneOverGradientBackground) {
  Target t;
  SO<SceneThing> root(new SceneThing);
  root->append(new Viewport(Area(0, 0, W, H)));
  // background in device coordinates: red at the top, blue at the bottom
  SO<SceneThing> back(new SceneThing);
  back->append(new DepthBufferGL(6, false, false, GL_LESS));
  back->append(new ShapeMaterialGL(Color(1), Color(0.5), 0.98, 3, Color(0.2), Color(0.5), Color(0.0), true));
  auto* corners = new Array<Vector>({Vector(-1, 1, 1), Vector(1, 1, 1), Vector(1, -1, 1), Vector(-1, -1, 1)});
  // Colours pair with corners by index: the first two corners are the top edge, the last two the
  // bottom.
  auto* colours = new Array<Color>({Color(1, 0, 0, 1), Color(1, 0, 0, 1), Color(0, 0, 1, 1), Color(0, 0, 1, 1)});
  back->append(new PolygonSet(8, corners, nullptr, colours));
  root->append(back);
  // a green square seen from z = 10 with a 20 degree field of view
  SO<SceneView> view(new SceneView);
  view->setProjection(new Perspective(20, 0.1, 100));
  view->setOrientation(new LookAt(Vector(0, 0, 10), Vector(), Vector(0, 1, 0), 0.3));
  view->append(new DepthBufferGL(15, true, true, GL_LEQUAL));
  view->append(new ShapeMaterialGL(Color(0, 1, 0, 1)));
  view->append(quad(-1, 1, -1, 1, 0));
  root->append(view);
  t.engine->evaluate(root);
  t.save("vrs_perspective.png");
  EXPECT_TRUE(near(t.pixel(32, 32), kGreen));
  // tan(10 degrees) * 10 = 1.76: the square covers about 1 / 1.76 of the half width
  EXPECT_TRUE(near(t.pixel(32 + 16, 32), kGreen));
  // The square's edge falls near 32 + 32 / 1.76 = 50, so column 48 is inside and column 52 shows
  // the background.
  EXPECT_FALSE(near(t.pixel(32 + 20, 32), kGreen));
  QRgb top = t.pixel(2, 61), bottom = t.pixel(2, 2);
  EXPECT_GT(qRed(top), 200);
  EXPECT_LT(qBlue(top), 50);
  EXPECT_GT(qBlue(bottom), 200);
  EXPECT_LT(qRed(bottom), 50);
}

TEST(VrsGL, PassThroughMarksFeedback) {
  Target t;
  int element = 0;
  uint32_t id = MarkerRegistry::mark(&element);
  Scene s;
  // Must precede the quad, so that its token comes before the polygon's in the buffer.
  s.view->append(new PassThroughGL(id));
  s.view->append(new ShapeMaterialGL(Color(1, 0, 0, 1)));
  s.view->append(quad(-0.5, 0.5, -0.5, 0.5, 0));
  std::vector<GLfloat> buf(4096);
  // GL requires the buffer to be set before feedback mode is entered.
  glFeedbackBuffer(GLsizei(buf.size()), GL_3D_COLOR, buf.data());
  glRenderMode(GL_FEEDBACK);
  t.engine->evaluate(s.root);
  // Leaving feedback mode returns the number of values written, or a negative number on overflow.
  GLint n = glRenderMode(GL_RENDER);
  ASSERT_GT(n, 2);
  ASSERT_EQ(buf[0], GLfloat(GL_PASS_THROUGH_TOKEN));
  EXPECT_EQ(uint32_t(buf[1]), id);
  EXPECT_EQ(MarkerRegistry::lookup(uint32_t(buf[1])), &element);
  ASSERT_EQ(buf[2], GLfloat(GL_POLYGON_TOKEN));
  // the quad comes as polygons with red vertices
  int count = int(buf[3]);
  EXPECT_GE(count, 3);
  EXPECT_NEAR(buf[4 + 3], 1.0, 1e-6);  // red of the first vertex (x, y, z, r, g, b, a)
  EXPECT_NEAR(buf[4 + 4], 0.0, 1e-6);

  // an overflowing buffer answers a negative count
  std::vector<GLfloat> small(4);
  glFeedbackBuffer(GLsizei(small.size()), GL_3D_COLOR, small.data());
  glRenderMode(GL_FEEDBACK);
  t.engine->evaluate(s.root);
  EXPECT_LT(glRenderMode(GL_RENDER), 0);
  // The mark refers to a local variable, so it is removed before that variable goes out of scope.
  MarkerRegistry::unmark(&element);
}

TEST(VrsGL, PassesRedrawWithAttributesAndMisuseKeepsGLState) {
  Target t;
  // a two-pass technique: the second pass draws blended over the first
  struct TwoPass : Rendering {
    bool needsPass(Engine*) const override { return currentPass() < 2; }
    int passes = 0;
    // Counts the passes and leaves the real work to the base class.
    bool preparePass(Engine* e) override { ++passes; return Rendering::preparePass(e); }
  };
  SO<TwoPass> r(new TwoPass);
  Scene s;
  SO<SceneThing> scene(new SceneThing);
  scene->append(r);
  scene->append(new ColorBufferGL(532, false, GL_ONE, GL_ONE));
  scene->append(new ShapeMaterialGL(Color(0.4, 0, 0, 1)));
  scene->append(quad(-0.5, 0.5, -0.5, 0.5, 0));
  s.view->append(scene);
  s.frame->setClearColor(Color(0, 0, 0, 1));
  t.engine->evaluate(s.root);
  EXPECT_EQ(r->passes, 2);
  // 0.4 added twice
  EXPECT_NEAR(qRed(t.pixel(32, 32)), 204, 6);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  testing::internal::CaptureStderr();
  SO<DepthBufferGL> d(new DepthBufferGL(15, true, true, GL_LEQUAL));
  // Misuse on purpose: popping an attribute that was never pushed, drawing a null shape and
  // finishing a pass outside evaluate. None may change the depth test or raise a GL error. Stderr
  // is captured meanwhile and its text dropped.
  t.engine->pop(d);
  t.engine->drawShape(nullptr);
  r->finishPass(t.engine);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
