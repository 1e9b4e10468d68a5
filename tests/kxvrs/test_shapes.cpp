// Shapes, lights, clip planes and polygon texts drawn for real with Mesa
// under xvfb-run: pixels read back and checked loosely, PNGs written for
// a look.
#include "vrs/vrs_polytext.h"
#include "vrs/vrs_shapes.h"

#include "gl_target.h"
#include "quiet_reports.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>

using namespace VRS;

namespace {

constexpr int N = 64;

struct Target : GLTarget {
  Target() : GLTarget(N, false) {}
  // Some pixel within one of (x, y) has a channel above 128.
  bool lit(int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (qGray(pixel(x + dx, y + dy)) > 60) return true;
    return false;
  }
};

// Black frame with a depth buffer, orthographic view of [-1, 1]^3.
struct Scene {
  Scene() {
    root = new SceneThing;
    auto* frame = new FrameBufferGL;
    frame->setClearColor(Color(0, 0, 0, 1));
    view = new SceneView;
    view->setProjection(new Ortho(-1, 1, -1, 1, -1, 1));
    view->setOrientation(new Tf);
    root->append(new Viewport(Area(0, 0, N, N)));
    root->append(frame);
    root->append(view);
  }
  SO<SceneThing> root;
  SO<SceneView> view;
};

// Centre of pixel p along an axis of the orthographic view.
double at(int p) { return (p + 0.5) / (N / 2.0) - 1; }

Array<Vector>* square(double lo, double hi, double z = 0) {
  return new Array<Vector>({Vector(lo, lo, z), Vector(hi, lo, z), Vector(hi, hi, z), Vector(lo, hi, z)});
}

// A shape that runs a check while it is drawn.
struct ProbeShape : Shape {
  std::function<void(Engine*)> check;
  void render(Engine* e) const override { check(e); }
};

} // namespace

TEST(VrsShapes, LineSetTypesDrawTheirEdges) {
  Target t;
  // Edges: bottom, right, top, left (the last one closes the loop).
  struct Case { int type; bool bottom, right, top, left; };
  for (Case c : {Case{4, true, true, true, true}, Case{3, true, true, true, false}, Case{2, true, false, true, false}}) {
    Scene s;
    s.view->append(new LineSet(c.type, square(at(16), at(47))));
    t.engine->evaluate(s.root);
    if (c.type == 4) t.save("lineset-loop.png");
    EXPECT_EQ(t.lit(32, 16), c.bottom) << "type " << c.type;
    EXPECT_EQ(t.lit(47, 32), c.right) << "type " << c.type;
    EXPECT_EQ(t.lit(32, 47), c.top) << "type " << c.type;
    EXPECT_EQ(t.lit(16, 32), c.left) << "type " << c.type;
    EXPECT_FALSE(t.lit(32, 32));
  }
}

// A mesh drawn from its packed arrays takes the colour of each vertex, and
// follows a change of the colours at its next drawing; grid lines draw the
// rows and columns their step picks.
TEST(VrsShapes, MeshAndGridLinesDrawFromPackedArrays) {
  Target t;
  // 3 x 3 over the middle of the frame: left column red, the rest blue.
  SO<Array<Vector>> grid = new Array<Vector>;
  SO<Array<Color>> colours = new Array<Color>;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      grid->append(Vector(at(8 + 24 * i), at(8 + 24 * j), 0));
      colours->append(i == 0 ? Color(1, 0, 0) : Color(0, 0, 1));
    }
  SO<Mesh> mesh = new Mesh(3, 3, grid, nullptr, colours);
  {
    Scene s;
    s.view->append(mesh);
    t.engine->evaluate(s.root);
    t.save("mesh-packed.png");
    // Smooth shading: red fades to blue across the first cell, blue beyond.
    EXPECT_GT(qRed(t.pixel(10, 32)), 200);
    EXPECT_LT(qBlue(t.pixel(10, 32)), 60);
    EXPECT_GT(qBlue(t.pixel(50, 32)), 200);
    EXPECT_EQ(t.pixel(4, 4), qRgb(0, 0, 0));
    EXPECT_EQ(t.pixel(59, 59), qRgb(0, 0, 0));
    for (int j = 0; j < 3; ++j) colours->set(3 * j, Color(0, 1, 0));
    t.engine->evaluate(s.root);
    EXPECT_GT(qGreen(t.pixel(10, 32)), 200) << std::hex << t.pixel(10, 32);
    EXPECT_LT(qRed(t.pixel(10, 32)), 60);
  }
  // Step 2 draws the first and last row (column) and leaves out the middle one.
  SO<GridVertices> g = new GridVertices(3, 3, grid, colours);
  struct {
    GridLines::Kind kind;
    int step;
    int x, y;        // a pixel on a line drawn
    int offX, offY;  // a pixel on a line left out
  } cases[] = {{GridLines::Rows, 2, 44, 8, 44, 32}, {GridLines::Columns, 2, 56, 20, 32, 20}};
  for (auto& c : cases) {
    Scene s;
    s.view->append(new GridLines(g, c.kind, c.step));
    t.engine->evaluate(s.root);
    const QRgb on = t.pixel(c.x, c.y);
    EXPECT_GT(std::max({qRed(on), qGreen(on), qBlue(on)}), 200) << c.kind;
    EXPECT_EQ(t.pixel(c.offX, c.offY), qRgb(0, 0, 0)) << c.kind;
    EXPECT_EQ(t.pixel(20, 20), qRgb(0, 0, 0)) << c.kind;
  }
  // A grid with too few vertices draws nothing, and says so.
  QuietReports q;
  Scene s;
  s.view->append(new GridLines(new GridVertices(4, 4, grid), GridLines::Points));
  t.engine->evaluate(s.root);
  EXPECT_EQ(t.pixel(8, 8), qRgb(0, 0, 0));
  EXPECT_EQ(q.reports(), 1);
}

TEST(VrsShapes, StippleLeavesGapsAndPointSizeSetsWidth) {
  Target t;
  Scene s;
  auto* style = new LineStyle(1, 0x00FF);
  s.view->append(style);
  s.view->append(new LineSet(2, new Array<Vector>({Vector(-1, at(20), 0), Vector(1, at(20), 0)})));
  auto* points = new PointStyle(1);
  points->setPixelSize(9);
  s.view->append(points);
  s.view->append(new PointSet(new Array<Vector>({Vector(at(32), at(44), 0)})));
  t.engine->evaluate(s.root);
  int on = 0, off = 0;
  for (int x = 0; x < N; ++x) (qGray(t.pixel(x, 20)) > 60 ? on : off) += 1;
  EXPECT_GT(on, 16);
  EXPECT_GT(off, 16);
  int width = 0;
  for (int x = 0; x < N; ++x) width += qGray(t.pixel(x, 44)) > 60;
  EXPECT_EQ(width, 9);
  EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));  // popped with the view
}

TEST(VrsShapes, SphereCoversADiscAndConeEndsInAPoint) {
  Target t;
  Scene s;
  s.view->append(new ColorAttribute(Color(1, 0, 0)));
  s.view->append(new ConstantDetail(32, 24));
  s.view->append(new Sphere(0.9));
  t.engine->evaluate(s.root);
  t.save("sphere-disc.png");
  EXPECT_EQ(t.pixel(32, 32), qRgb(255, 0, 0));
  EXPECT_EQ(t.pixel(32, 3), qRgb(255, 0, 0));  // just inside the rim
  for (auto [x, y] : {std::pair{1, 1}, {62, 1}, {1, 62}, {62, 62}, {5, 5}}) EXPECT_EQ(t.pixel(x, y), qRgb(0, 0, 0));

  Scene c;
  c.view->append(new Cone(Vector(0, -0.8, 0), Vector(0, 0.8, 0), 0.6, 0));
  t.engine->evaluate(c.root);
  t.save("cone.png");
  auto rowWidth = [&](int y) {
    int w = 0;
    for (int x = 0; x < N; ++x) w += qGray(t.pixel(x, y)) > 60;
    return w;
  };
  // Radius at the height of a row, in pixels.
  auto radius = [](int y) { return 0.6 * (1 - (at(y) + 0.8) / 1.6) * N / 2; };
  EXPECT_NEAR(rowWidth(8), 2 * radius(8), 2);
  EXPECT_NEAR(rowWidth(32), 2 * radius(32), 2);
  EXPECT_LE(rowWidth(56), 3);  // close to the tip
  EXPECT_EQ(rowWidth(60), 0);
}

TEST(VrsShapes, PolygonOffsetLetsLinesShowOnFaces) {
  Target t;
  for (bool offset : {false, true}) {
    Scene s;
    s.view->append(new DepthBufferGL(DepthBufferGL::Test));
    SO<SceneThing> face = new SceneThing;
    if (offset) face->append(new PolygonOffsetGL(PolygonOffsetGL::Fill, 1, 1));
    face->append(new ColorAttribute(Color(1, 0, 0)));
    face->append(new PolygonSet(8, square(-0.8, 0.8)));
    s.view->append(face);
    s.view->append(new ColorAttribute(Color(0, 1, 0)));
    s.view->append(new LineSet(2, new Array<Vector>({Vector(-0.7, at(32), 0), Vector(0.7, at(32), 0)})));
    t.engine->evaluate(s.root);
    if (offset) t.save("offset-line.png");
    int green = 0;
    for (int x = 12; x < 52; ++x) green += t.pixel(x, 32) == qRgb(0, 255, 0);
    if (offset)
      EXPECT_GE(green, 36);
    else
      EXPECT_LT(green, 36);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  }
}

TEST(VrsShapes, DistantLightShadesASphere) {
  Target t;
  for (bool light : {true, false}) {
    Scene s;
    s.view->append(new DepthBufferGL(DepthBufferGL::Test));
    s.view->append(new LightModelGL(LightModelGL::Lighting | LightModelGL::NormalizeNormals));
    if (light) s.view->append(new DistantLight(Vector(0, 0, -1), Color(1), 1, 0));
    s.view->append(new ShapeMaterialGL(Color(1), Color(0), 0.2, 3, Color(0.2)));
    s.view->append(new ConstantDetail(40, 30));
    s.view->append(new Sphere(0.9));
    t.engine->evaluate(s.root);
    if (light) {
      t.save("sphere-lit.png");
      int centre = qGray(t.pixel(32, 32)), rim = qGray(t.pixel(32, 5));
      EXPECT_GT(centre, 200);
      EXPECT_LT(rim, centre - 80) << "centre " << centre << " rim " << rim;
    } else {
      EXPECT_LT(qGray(t.pixel(32, 32)), 30);
    }
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  }
}

// A lit, coloured mesh drawn from its packed arrays gives the picture of
// the same strips sent vertex by vertex, and so does a line drawn after it
// without normals of its own, which takes the mesh's last normal and colour.
TEST(VrsShapes, LitMeshFromArraysMatchesVertexByVertex) {
  Target t;
  const int nu = 24, nv = 20;
  SO<Array<Vector>> grid = new Array<Vector>;
  SO<Array<Color>> colours = new Array<Color>;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const double x = -0.9 + 1.8 * i / (nu - 1), y = -0.9 + 1.8 * j / (nv - 1);
      grid->append(Vector(x, y, 0.5 * std::sin(3 * x * y)));
      colours->append(Color(0.5 + 0.5 * x, 0.3, 0.5 - 0.5 * y));
    }
  SO<Mesh> mesh = new Mesh(nu, nv, grid, nullptr, colours);
  mesh->setNormalIterator(mesh->gridNormals());
  // The same strips, one polygon set per row pair.
  SO<Composite> strips = new Composite;
  for (int j = 0; j + 1 < nv; ++j) {
    SO<Array<Vector>> v = new Array<Vector>, n = new Array<Vector>;
    SO<Array<Color>> c = new Array<Color>;
    for (int i = 0; i < nu; ++i)
      for (int r : {j, j + 1}) {
        v->append(grid->get(r * nu + i));
        n->append(mesh->normalIterator()->get(r * nu + i));
        c->append(colours->get(r * nu + i));
      }
    strips->append(new PolygonSet(9, v, n, c));
  }
  const Vector lineEnds[] = {Vector(-0.95, -0.95, 0.6), Vector(0.95, -0.95, 0.6)};
  std::vector<QRgb> pictures[2];
  for (int pass = 0; pass < 2; ++pass) {
    Scene s;
    s.view->append(new DepthBufferGL(DepthBufferGL::Test));
    s.view->append(new LightModelGL(LightModelGL::Lighting | LightModelGL::NormalizeNormals));
    s.view->append(new DistantLight(Vector(0.3, 0.2, -1), Color(1), 1, 0.2));
    s.view->append(new ShapeMaterialGL(Color(0.8), Color(0.3), 0.3, 3, Color(0.2), Color(0.8), Color(0), true));
    s.view->append(pass ? static_cast<SceneNode*>(strips.get()) : mesh.get());
    s.view->append(new LineStyle(3));
    s.view->append(new LineSet(2, new Array<Vector>({lineEnds[0], lineEnds[1]})));
    t.engine->evaluate(s.root);
    t.save(pass ? "mesh-lit-vertices.png" : "mesh-lit-arrays.png");
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) pictures[pass].push_back(t.pixel(x, y));
  }
  int far = 0, lit = 0;
  for (std::size_t k = 0; k < pictures[0].size(); ++k) {
    const QRgb a = pictures[0][k], b = pictures[1][k];
    far += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 4;
    lit += qGray(a) > 30;
  }
  EXPECT_GT(lit, N * N / 2);
  EXPECT_LE(far, 6);
  // The line along the bottom edge is drawn in both.
  EXPECT_GT(qGray(pictures[0][std::size_t(1 * N + 32)]), 10);
}

TEST(VrsShapes, LightPushesStopAtTheContextsLimit) {
  Target t;
  GLint max = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &max);
  ASSERT_GE(max, 8);
  Scene s;
  std::vector<SO<DistantLight>> lights;
  for (int i = 0; i < max + 3; ++i) {
    lights.emplace_back(new DistantLight(Vector(0, 0, -1), Color(1), 0.1));
    s.view->append(lights.back());
  }
  auto* probe = new ProbeShape;
  int enabled = -1, inUse = -1;
  probe->check = [&](Engine* e) {
    enabled = 0;
    for (int i = 0; i < max; ++i) enabled += glIsEnabled(GL_LIGHT0 + i) ? 1 : 0;
    inUse = e->lightsInUse();
  };
  s.view->append(probe);
  t.engine->evaluate(s.root);
  EXPECT_EQ(enabled, max);
  EXPECT_EQ(inUse, max);
  EXPECT_EQ(t.engine->lightsInUse(), 0);
  for (int i = 0; i < max; ++i) EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i)) << i;
  for (auto& l : lights) EXPECT_EQ(l->glIndex(), -1);  // nothing left pushed
}

TEST(VrsShapes, ClipPlaneCutsItsScopeOnly) {
  Target t;
  Scene s;
  glEnable(GL_CLIP_PLANE1);  // someone else's plane stays as it was
  SO<SceneThing> clipped = new SceneThing;
  clipped->append(new ClipPlane(1, 0, 0, 0));
  clipped->append(new ColorAttribute(Color(1, 0, 0)));
  clipped->append(new PolygonSet(8, square(-0.9, 0.9, 0.5)));
  s.view->append(clipped);
  s.view->append(new ColorAttribute(Color(0, 1, 0)));
  s.view->append(new PolygonSet(8, new Array<Vector>({Vector(-0.9, -0.9, 0), Vector(0.9, -0.9, 0),
                                                      Vector(0.9, -0.5, 0), Vector(-0.9, -0.5, 0)})));
  glDisable(GL_CLIP_PLANE1);
  glEnable(GL_CLIP_PLANE0);
  t.engine->evaluate(s.root);
  EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));  // restored after the thing
  glDisable(GL_CLIP_PLANE0);
  t.engine->evaluate(s.root);
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
  EXPECT_EQ(t.pixel(16, 40), qRgb(0, 0, 0));
  EXPECT_EQ(t.pixel(48, 40), qRgb(255, 0, 0));
  EXPECT_EQ(t.pixel(8, 8), qRgb(0, 255, 0));  // the quad after it is whole
  EXPECT_EQ(t.pixel(56, 8), qRgb(0, 255, 0));

  // A lit box turned towards the viewer, its left part cut away.
  Scene b;
  b.view->setProjection(new Perspective(40, 1, 20));
  b.view->setOrientation(new LookAt(Vector(3, 2.5, 4), Vector(0, 0, 0), Vector(0, 1, 0)));
  b.view->append(new DepthBufferGL(DepthBufferGL::Test));
  b.view->append(new LightModelGL(LightModelGL::Lighting | LightModelGL::TwoSided));
  b.view->append(new DistantLight(Vector(-1, -2, -3), Color(1), 0.9, 0.2));
  b.view->append(new ShapeMaterialGL(Color(0.2, 0.6, 1)));
  b.view->append(new ClipPlane(1, 0, 0, 0.3));
  b.view->append(new Box(Vector(-1, -1, -1), Vector(1, 1, 1)));
  t.engine->evaluate(b.root);
  t.save("box-clipped.png");
}

TEST(VrsShapes, PolygonTextFillsItsOutline) {
  Target t;
  SO<KxPolygonFont> font = KxPolygonFont::searchFont("Helvetica");
  ASSERT_TRUE(font);
  SO<KxPolygonText> text = new KxPolygonText(font, "H", 0, 3, Vector(-0.5, -0.6, 0), Vector(1.5, 1.5, 1));
  EXPECT_GT(text->getAscender(), 0.5);
  EXPECT_GT(text->getDescender(), 0);
  EXPECT_EQ(text->droppedGlyphs(), 0);
  ASSERT_GE(text->triangles().size(), 9u);
  Scene s;
  s.view->append(text);
  t.engine->evaluate(s.root);
  t.save("polytext-H.png");
  Bounds box = text->boundingBox(nullptr);
  EXPECT_NEAR(box.getLLF().y, -0.6, 0.05);  // sits on its baseline
  auto px = [](double v) { return int((v + 1) * N / 2); };
  int inside = 0;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      bool on = qGray(t.pixel(x, y)) > 60;
      bool inBox = x >= px(box.getLLF().x) - 1 && x <= px(box.getURB().x) + 1 && y >= px(box.getLLF().y) - 1 &&
                   y <= px(box.getURB().y) + 1;
      if (on) {
        EXPECT_TRUE(inBox) << x << ", " << y;
      }
      inside += on;
    }
  EXPECT_GT(inside, 100);
  // Stems lit, the notch between them above the bar empty.
  double cx = box.center().x, top = box.getURB().y - 0.1 * (box.getURB().y - box.getLLF().y);
  EXPECT_EQ(qGray(t.pixel(px(cx), px(top))), 0);
  EXPECT_GT(qGray(t.pixel(px(box.getLLF().x + 0.04), px(top))), 200);
  EXPECT_GT(qGray(t.pixel(px(box.getURB().x - 0.04), px(top))), 200);

  text->setAlignmentH(1);
  EXPECT_NEAR(text->boundingBox(nullptr).center().x, -0.5, 0.05);
}

TEST(VrsShapes, BitmapTextPixelBoxGrowsAndCentres) {
  SO<KxBitmapFont> font = KxBitmapFont::searchFont("Helvetica", false, false, 14);
  ASSERT_TRUE(font);
  SO<KxBitmapText> a = new KxBitmapText(font, "ab"), b = new KxBitmapText(font, "abcdef");
  Area ba = a->getPixelBox(), bb = b->getPixelBox();
  EXPECT_GT(ba.width, 0);
  EXPECT_GT(bb.width, ba.width);
  EXPECT_EQ(bb.height, ba.height);
  EXPECT_EQ(ba.x, 0);
  EXPECT_LT(ba.y, 0);  // the descent below the baseline
  b->setAlignmentH(1);
  Area c = b->getPixelBox();
  EXPECT_NEAR(c.x + c.width / 2.0, 0, 1);
  b->setOffset(5, 3);
  EXPECT_EQ(b->getPixelBox().x, c.x + 5);
  EXPECT_EQ(b->getPixelBox().y, c.y + 3);
  EXPECT_EQ(KxBitmapText(nullptr, "x").getPixelBox(), Area());
}

TEST(VrsShapes, FeedbackHoldsSpherePolygonsAndLineSetLines) {
  Target t;
  Scene s;
  s.view->append(new ConstantDetail(8, 4));
  s.view->append(new Sphere(0.5));
  s.view->append(new LineSet(3, new Array<Vector>({Vector(-0.9, 0.9, 0), Vector(0.9, 0.9, 0), Vector(0.9, 0.7, 0)})));
  std::vector<GLfloat> buf(1 << 16);
  glFeedbackBuffer(GLsizei(buf.size()), GL_3D_COLOR, buf.data());
  glRenderMode(GL_FEEDBACK);
  t.engine->evaluate(s.root);
  GLint n = glRenderMode(GL_RENDER);
  ASSERT_GT(n, 0);
  int polygons = 0, lines = 0;
  for (GLint k = 0; k < n;) {
    GLfloat tok = buf[k];
    if (tok == GL_POLYGON_TOKEN) {
      ++polygons;
      k += 2 + 7 * int(buf[k + 1]);
    } else if (tok == GL_LINE_TOKEN || tok == GL_LINE_RESET_TOKEN) {
      ++lines;
      k += 1 + 2 * 7;
    } else if (tok == GL_POINT_TOKEN) {
      k += 1 + 7;
    } else {
      k += 2;  // pass-through and anything else with one value
    }
  }
  EXPECT_EQ(polygons, 2 * 8 * 3);  // one triangle per pole cell, two per other cell
  EXPECT_EQ(lines, 2);
}

TEST(VrsShapes, MisuseIsReportedAndDrawsNothing) {
  Target t;
  QuietReports q;
  Scene s;
  s.view->append(new Mesh(4, 4, new Array<Vector>({Vector()})));  // too few vertices
  s.view->append(new PolygonSet(12));
  t.engine->evaluate(s.root);
  EXPECT_EQ(qGray(t.pixel(32, 32)), 0);
  EXPECT_EQ(q.reports(), 2);
  EXPECT_EQ(KxPolygonFont::searchFont("No Such Family 90"), nullptr);
}

// A lit mesh drawing from the positions its grid packs gives the picture
// of one with its own, holds no copy of them, and follows its
// vertices when they move; a grid over other vertices is not shared.
TEST(VrsShapes, MeshSharesTheGridsPositions) {
  Target t;
  const int n = 12;
  SO<Array<Vector>> grid = new Array<Vector>, other = new Array<Vector>;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x = -0.9 + 1.8 * i / (n - 1), y = -0.9 + 1.8 * j / (n - 1);
      grid->append(Vector(x, y, 0.5 * std::sin(3 * x) * std::cos(2 * y)));
      other->append(Vector(x, y, 0));
    }
  auto draw = [&](Mesh* mesh, std::vector<QRgb>& frame) {
    Scene s;
    s.view->append(new DepthBufferGL(DepthBufferGL::Test));
    s.view->append(new LightModelGL(LightModelGL::Lighting | LightModelGL::NormalizeNormals));
    s.view->append(new DistantLight(Vector(0.3, 0.2, -1), Color(1), 1, 0.2));
    s.view->append(new ShapeMaterialGL(Color(0.8), Color(0.3), 0.3, 3, Color(0.2), Color(0.8), Color(0), true));
    s.view->append(mesh);
    t.engine->evaluate(s.root);
    frame.clear();
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) frame.push_back(t.pixel(x, y));
  };
  auto mesh = [&](GridVertices* shared) {
    SO<Mesh> m = new Mesh(n, n, grid);
    m->setNormalIterator(m->gridNormals());
    if (shared) m->shareVertices(shared);
    return m;
  };
  SO<GridVertices> g = new GridVertices(n, n, grid);
  SO<Mesh> own = mesh(nullptr), shared = mesh(g), notShared = mesh(new GridVertices(n, n, other));
  std::vector<QRgb> a, b, c;
  draw(own, a);
  draw(shared, b);
  t.save("mesh-shared.png");
  EXPECT_GT(std::count_if(a.begin(), a.end(), [](QRgb p) { return qGray(p) > 40; }), N * N / 2);
  EXPECT_EQ(a, b);
  const std::size_t normalsBytes = n * n * 3 * sizeof(int16_t);
  EXPECT_EQ(own->packedBytes(), n * n * 3 * sizeof(float) + normalsBytes);
  EXPECT_EQ(shared->packedBytes(), normalsBytes);
  draw(notShared, c);
  EXPECT_EQ(c, a);
  EXPECT_EQ(notShared->packedBytes(), own->packedBytes());
  // Moved vertices: both meshes draw them, the shared one still without a copy.
  for (int k = 0; k < n * n; ++k) {
    Vector v = grid->get(k);
    grid->set(k, Vector(v.x * 0.5, v.y * 0.5, -v.z));
  }
  draw(own, a);
  draw(shared, b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(qGray(a[2 * N + 2]), 0);  // the corner is empty now
  EXPECT_EQ(shared->packedBytes(), normalsBytes);
}

TEST(VrsShapes, DenseGridsDrawWhollyWhenSentInBatches) {
  // 460 x 460: the filled mesh and the lines each send several batches of
  // primitives, the last rows after the driver was waited for.
  Target t;
  const int n = 460;
  SO<Array<Vector>> grid = new Array<Vector>;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) grid->append(Vector(-0.9 + 1.8 * i / (n - 1), -0.9 + 1.8 * j / (n - 1), 0));
  SO<GridVertices> g = new GridVertices(n, n, grid);
  SO<Shape> shapes[] = {new Mesh(n, n, grid), new GridLines(g, GridLines::Rows),
                        new GridLines(g, GridLines::Columns)};
  for (const auto& shape : shapes) {
    Scene s;
    s.view->append(shape);
    t.engine->evaluate(s.root);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << shape->className();
    for (int y : {4, 32, 59})
      for (int x : {4, 32, 59}) EXPECT_GT(qGray(t.pixel(x, y)), 100) << shape->className() << " " << x << "," << y;
    EXPECT_EQ(t.pixel(1, 62), qRgb(0, 0, 0)) << shape->className();
  }
}

// A scene of many small shapes, each under a material of its own (as the
// objects of a large scene are): the driver gets them in batches within the
// frame, and every one is drawn.
TEST(VrsShapes, ManySmallShapesDrawWhollyInBatches) {
  Target t;
  Scene s;
  const int n = 64;  // 4096 cells of one pixel
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      SO<SceneThing> cell(new SceneThing);
      cell->append(new ShapeMaterialGL((i + j) % 2 ? Color(1, 0, 0, 1) : Color(0, 1, 0, 1)));
      const double x = -1 + 2.0 * i / n, y = -1 + 2.0 * j / n, d = 2.0 / n;
      cell->append(new PolygonSet(8, new Array<Vector>({Vector(x, y, 0), Vector(x + d, y, 0), Vector(x + d, y + d, 0),
                                                        Vector(x, y + d, 0)})));
      s.view->append(cell);
    }
  t.engine->evaluate(s.root);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  int wrong = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const QRgb p = t.pixel(x, y);
      const bool red = (x + y) % 2;
      wrong += red ? !(qRed(p) > 200 && qGreen(p) < 50) : !(qGreen(p) > 200 && qRed(p) < 50);
    }
  EXPECT_EQ(wrong, 0);
}

// The columns of a grid wider than a band of rows keep their colours per
// vertex across the bands: 300 x 300 with the lower rows red, the upper
// blue, every column drawn.
TEST(VrsShapes, GridColumnsKeepTheirColoursAcrossBands) {
  Target t;
  const int n = 300;
  SO<Array<Vector>> grid = new Array<Vector>;
  SO<Array<Color>> colours = new Array<Color>;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      grid->append(Vector(-0.9 + 1.8 * i / (n - 1), -0.9 + 1.8 * j / (n - 1), 0));
      colours->append(j < 250 ? Color(1, 0, 0) : Color(0, 0, 1));
    }
  SO<GridVertices> g = new GridVertices(n, n, grid, colours);
  Scene s;
  s.view->append(new GridLines(g, GridLines::Columns));
  t.engine->evaluate(s.root);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Row 218, where the second band starts, lies at pixel 45; row 250 at 51.
  for (int y = 4; y < 50; ++y) {
    EXPECT_GT(qRed(t.pixel(32, y)), 200) << y;
    EXPECT_LT(qBlue(t.pixel(32, y)), 60) << y;
  }
  for (int y = 53; y < 60; ++y) EXPECT_GT(qBlue(t.pixel(32, y)), 200) << y;
  EXPECT_EQ(t.pixel(1, 62), qRgb(0, 0, 0));
}
