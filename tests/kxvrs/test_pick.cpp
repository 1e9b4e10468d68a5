// Picking with OpenGL selection: hits, their order, their points in scene
// coordinates, the selection filter, and seeded random pick points.
#include "gl_target.h"
#include "quiet_reports.h"
#include "vrs/vrs_pick.h"
#include "vrs/vrs_shapes.h"

#include <QGLWidget>
#include <QOpenGLContext>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace VRS;

namespace {

constexpr int W = 200, H = 150;

// A current GL context and a plain engine with the viewport pushed, as
// the scene node picks.
struct PickSetup {
  PickSetup() {
    widget = currentGLWidget();
    engine = new Engine;
    viewport = new Viewport(Area(0, 0, W, H));
    view = new SceneView;
    view->setProjection(new Perspective(40, 0.5, 50));
    view->setOrientation(new LookAt(Vector(1, 2, 8), Vector(0, 0, 0), Vector(0, 1, 0)));
    view->pushTransform(new Scaling(Vector(-1, 1, 1)));
  }
  // The ray through a scene point, as the scene node builds it.
  Ray rayThrough(const Vector& p) const {
    Vector ndc = view->projectionMatrix() * (view->orientationMatrix() * p);
    return Ray(Vector(ndc.x, ndc.y, -1), Vector(0, 0, 1));
  }
  const std::vector<Intersection>& pick(RayRequest* r, const Ray& ray) {
    r->setRay(ray, 0);
    SO<SceneThing> tmp(new SceneThing);
    engine->push(viewport);
    tmp->append(r);
    tmp->append(view);
    tmp->evaluate(engine);
    tmp->clear();
    engine->pop(viewport);
    return r->intersections();
  }
  std::unique_ptr<QGLWidget> widget;
  SO<Engine> engine;
  SO<Viewport> viewport;
  SO<SceneView> view;
};

PolygonSet* quad(double x0, double x1, double y0, double y1, double z) {
  return new PolygonSet(8, new Array<Vector>({Vector(x0, y0, z), Vector(x1, y0, z), Vector(x1, y1, z),
                                               Vector(x0, y1, z)}));
}

Vector sceneOf(const Intersection& i) { return i.viewing.inverse() * (i.modelview * i.hitPoint); }

FilterTag* selectionTag() {
  static SO<FilterTag> tag(FilterTag::newUniqueTag(1));
  return tag;
}

// An object as the 3D nodes build it: the selection tag, the shape, then
// a tag with mask 0 before its highlight.
SceneThing* object(Shape* shape, Shape* highlight = nullptr) {
  auto* t = new SceneThing;
  t->append(selectionTag());
  t->append(shape);
  t->append(new FilterTag(0, 6));
  if (highlight) t->append(highlight);
  return t;
}

} // namespace

TEST(VrsPick, NearestTaggedShapeFirstWithItsScenePoint) {
  PickSetup s;
  SO<PolygonSet> near(quad(-1, 1, -1, 1, 1)), far(quad(-2, 2, -2, 2, -1)), highlight(quad(-3, 3, -3, 3, 3)),
      untagged(quad(-3, 3, -3, 3, 2));
  auto* placed = new SceneThing;
  placed->append(new Translation(Vector(0.25, 0, 0)));
  placed->append(object(near, highlight));
  s.view->append(object(far));
  s.view->append(placed);
  s.view->append(untagged);
  SO<RayRequest> r(new RayRequest(1, new Filter(selectionTag(), 6)));
  QuietReports q;
  Vector p(0.5, 0.3, 1);  // on the translated near quad
  auto& hits = s.pick(r, s.rayThrough(p));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].shape.get(), near.get());
  EXPECT_EQ(hits[1].shape.get(), far.get());
  Vector got = sceneOf(hits[0]);
  EXPECT_NEAR(got.x, p.x, 1e-6);
  EXPECT_NEAR(got.y, p.y, 1e-6);
  EXPECT_NEAR(got.z, p.z, 1e-6);
  EXPECT_NEAR(sceneOf(hits[1]).z, -1, 1e-6);
  EXPECT_LT(hits[0].depth, hits[1].depth);
  // a miss gives an empty list
  EXPECT_TRUE(s.pick(r, Ray(Vector(0.99, 0.99, -1), Vector(0, 0, 1))).empty());
  // without a filter every shape counts
  r->setFilter(nullptr);
  EXPECT_EQ(s.pick(r, s.rayThrough(p)).size(), 4u);
  EXPECT_EQ(q.reports(), 0);
  // picking leaves the GL state as it was
  GLint mode = 0;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  EXPECT_EQ(mode, GL_RENDER);
}

TEST(VrsPick, SelectBufferGrowsForManyHits) {
  PickSetup s;
  const int n = 300;  // 4 words a record: far beyond the first buffer
  for (int i = 0; i < n; ++i) s.view->append(quad(-1, 1, -1, 1, -2 + 4.0 * i / n));
  SO<RayRequest> r(new RayRequest);
  auto& hits = s.pick(r, s.rayThrough(Vector(0.1, 0.1, 0)));
  ASSERT_EQ(int(hits.size()), n);
  EXPECT_GT(r->selectBufferSize(), 4u * n);
  for (int i = 1; i < n; ++i) EXPECT_LE(hits[i - 1].depth, hits[i].depth);
  EXPECT_NEAR(sceneOf(hits.front()).z, -2 + 4.0 * (n - 1) / n, 1e-6);
}

// Lines are hit within a few pixels of the ray, at the ray's depth there.
TEST(VrsPick, LinesNearTheRayAreHit) {
  PickSetup s;
  s.view->setOrientation(new Tf);
  s.view->setProjection(new Ortho(-1, 1, -1, 1, -1, 1));
  s.view->popTransform();
  const double px = 2.0 / W;  // one pixel in x
  SO<PolygonSet> near(new PolygonSet(2, new Array<Vector>({Vector(2 * px, -1, 0.5), Vector(2 * px, 1, 0.5)}))),
      far(new PolygonSet(2, new Array<Vector>({Vector(10 * px, -1, 0), Vector(10 * px, 1, 0)})));
  s.view->append(near);
  s.view->append(far);
  SO<RayRequest> r(new RayRequest);
  auto& hits = s.pick(r, Ray(Vector(0, 0.2, -1), Vector(0, 0, 1)));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].shape.get(), near.get());
  EXPECT_NEAR(sceneOf(hits[0]).y, 0.2, 1e-9);
  EXPECT_NEAR(sceneOf(hits[0]).z, 0.5, 1e-3);
}

// A GL engine picks through caches too, and the lists it leaves draw as before.
TEST(VrsPick, GLEnginePicksThroughCaches) {
  PickSetup s;
  s.engine = new EngineGL;
  SO<PolygonSet> q(quad(-1, 1, -1, 1, 0));
  s.view->append(new Cache(object(q)));
  SO<RayRequest> r(new RayRequest(1, new Filter(selectionTag(), 6)));
  for (int round = 0; round < 2; ++round) {
    auto& hits = s.pick(r, s.rayThrough(Vector(0.5, 0.5, 0)));
    ASSERT_EQ(hits.size(), 1u) << "round " << round;
    EXPECT_EQ(hits[0].shape.get(), q.get());
    EXPECT_NEAR(sceneOf(hits[0]).x, 0.5, 1e-6);
  }
  GLdouble m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  EXPECT_EQ(m[0], 1.0);  // the projection as it was before picking
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(VrsPick, MisuseIsReportedAndFindsNothing) {
  PickSetup s;
  s.view->append(quad(-1, 1, -1, 1, 0));
  SO<RayRequest> r(new RayRequest);
  QuietReports q;
  r->setRay(Ray(), 3);  // unknown type: kept as it was
  EXPECT_EQ(r->rayType(), 0);
  s.viewport->setArea(Area(0, 0, 0, 0));
  EXPECT_TRUE(s.pick(r, s.rayThrough(Vector())).empty());
  s.viewport->setArea(Area(0, 0, W, H));
  QOpenGLContext::currentContext()->doneCurrent();
  EXPECT_TRUE(s.pick(r, s.rayThrough(Vector())).empty());
  EXPECT_EQ(q.reports(), 3);
  s.widget->makeCurrent();
  EXPECT_EQ(s.pick(r, s.rayThrough(Vector())).size(), 1u);
}

// Seeded random quads under random placements; random pick points inside
// random quads.  Every hit lies inside the quad it names, the quad picked
// through is among the hits, and the hits come nearest first.
TEST(VrsPick, RandomPointsHitInsideTheirQuadsInDepthOrder) {
  PickSetup s;
  const unsigned seed = 20261216;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  struct Placed { SO<PolygonSet> shape; Matrix place; double x0, x1, y0, y1, z; };
  std::vector<Placed> quads;
  for (int i = 0; i < 40; ++i) {
    double x0 = u(rng) * 2, y0 = u(rng) * 2, z = u(rng) * 2;
    double x1 = x0 + 0.3 + (u(rng) + 1), y1 = y0 + 0.3 + (u(rng) + 1);
    Vector axis(u(rng), u(rng), 1);
    double angle = u(rng) * 40;
    SO<PolygonSet> q(quad(x0, x1, y0, y1, z));
    auto* t = new SceneThing;
    auto* rot = new Rotation(axis, angle);
    t->append(rot);
    t->append(object(q));
    s.view->append(t);
    quads.push_back({q, rot->matrix(), x0, x1, y0, y1, z});
  }
  SO<RayRequest> r(new RayRequest(1, new Filter(selectionTag(), 6)));
  std::uniform_int_distribution<int> pickQuad(0, int(quads.size()) - 1);
  int picked = 0, layered = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const Placed& target = quads[pickQuad(rng)];
    double fx = 0.1 + 0.8 * (u(rng) + 1) / 2, fy = 0.1 + 0.8 * (u(rng) + 1) / 2;
    Vector local(target.x0 + fx * (target.x1 - target.x0), target.y0 + fy * (target.y1 - target.y0), target.z);
    Vector p = target.place * local;
    Ray ray = s.rayThrough(p);
    if (std::fabs(ray.start().x) >= 1 || std::fabs(ray.start().y) >= 1) continue;  // off screen
    auto& hits = s.pick(r, ray);
    ++picked;
    layered += hits.size() > 1;
    bool found = false;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      auto it = std::find_if(quads.begin(), quads.end(), [&](const Placed& x) { return x.shape == hits[i].shape; });
      ASSERT_NE(it, quads.end());
      Vector in = it->place.inverse() * sceneOf(hits[i]);
      const double eps = 1e-7;
      EXPECT_TRUE(in.x >= it->x0 - eps && in.x <= it->x1 + eps && in.y >= it->y0 - eps && in.y <= it->y1 + eps &&
                  std::fabs(in.z - it->z) < eps)
          << "seed " << seed << " trial " << trial << " hit " << i << " at " << in.x << "," << in.y << "," << in.z;
      if (i) {
        EXPECT_LE(hits[i - 1].depth, hits[i].depth) << "seed " << seed << " trial " << trial;
      }
      found = found || it->shape == target.shape;
    }
    EXPECT_TRUE(found) << "seed " << seed << " trial " << trial << " point " << p.x << "," << p.y << "," << p.z;
  }
  EXPECT_GT(picked, 30);
  EXPECT_GT(layered, 10);  // overlapping quads put the order to the test
}

// ---- exact points on meshes, solids, lines and points ----------------------

namespace {

// An nu x nv grid over [x0, x1] x [y0, y1] at height z, u running fastest.
Array<Vector>* grid(int nu, int nv, double x0, double x1, double y0, double y1, double z) {
  std::vector<Vector> v;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i)
      v.emplace_back(x0 + (x1 - x0) * i / (nu - 1), y0 + (y1 - y0) * j / (nv - 1), z);
  return new Array<Vector>(std::move(v));
}

// The scene point's image in normalized device coordinates.
Vector ndcOf(const PickSetup& s, const Vector& p) { return s.view->projectionMatrix() * (s.view->orientationMatrix() * p); }

}  // namespace

// Seeded random grids, turned and moved at random, picked at random points
// of them: the point reported lies on the grid's plane and under the pointer
// (the nearest depth in the pick region lay up to a hundredth of the view
// in front of it).  The grid's own lines, on its faces, do not take the
// hit from them; a box is met on its faces the same way.
TEST(VrsPick, GridsAndSolidsAreMetWhereTheRayCrossesThem) {
  PickSetup s;
  const unsigned seed = 20261218;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  SO<RayRequest> r(new RayRequest(1, new Filter(selectionTag(), 6)));
  int picked = 0;
  for (int trial = 0; trial < 40; ++trial) {
    s.view->clear();
    const int nu = 2 + int((u(rng) + 1) * 10), nv = 2 + int((u(rng) + 1) * 10);
    SO<Array<Vector>> vertices(grid(nu, nv, -1.5, 1.5, -1.2, 1.2, u(rng)));
    SO<Mesh> mesh(new Mesh(nu, nv, vertices));
    SO<GridVertices> gv(new GridVertices(nu, nv, vertices));
    auto* placed = new SceneThing;
    auto* rot = new Rotation(Vector(u(rng), u(rng), 1), u(rng) * 60);
    placed->append(rot);
    placed->append(object(mesh));
    placed->append(object(new GridLines(gv, GridLines::Rows)));
    placed->append(object(new GridLines(gv, GridLines::Columns)));
    s.view->append(placed);
    const Vector local(u(rng) * 1.4, u(rng) * 1.1, vertices->get(0).z);
    const Vector p = rot->matrix() * local;
    auto& hits = s.pick(r, s.rayThrough(p));
    ++picked;
    ASSERT_FALSE(hits.empty()) << "seed " << seed << " trial " << trial;
    EXPECT_EQ(hits[0].shape.get(), mesh.get()) << "seed " << seed << " trial " << trial;
    const Vector got = sceneOf(hits[0]);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[k], p[k], 1e-9) << "seed " << seed << " trial " << trial << " coordinate " << k;
  }
  EXPECT_EQ(picked, 40);

  // A box turned towards the eye: the point on its near face.
  s.view->clear();
  auto* t = new SceneThing;
  auto* rot = new Rotation(Vector(1, 2, 0.5), 35);
  t->append(rot);
  SO<Box> box(new Box(Vector(-1, -1, -1), Vector(1, 1, 1)));
  t->append(object(box));
  s.view->append(t);
  for (double fx : {-0.6, 0.0, 0.45}) {
    const Vector ndc = ndcOf(s, Vector(fx, fx / 2, 0));
    auto& hits = s.pick(r, Ray(Vector(ndc.x, ndc.y, -1), Vector(0, 0, 1)));
    ASSERT_EQ(hits.size(), 1u) << fx;
    const Vector in = rot->matrix().inverse() * sceneOf(hits[0]);
    const double face = std::max({std::fabs(in.x), std::fabs(in.y), std::fabs(in.z)});
    EXPECT_NEAR(face, 1, 1e-9) << fx;
    const Vector back = ndcOf(s, sceneOf(hits[0]));
    EXPECT_NEAR(back.x, ndc.x, 1e-9) << fx;
    EXPECT_NEAR(back.y, ndc.y, 1e-9) << fx;
  }
}

// Lines and points give the point of them whose image lies nearest the
// pointer, under perspective too; a line in front of a face comes before it.
TEST(VrsPick, LinesAndPointsGiveTheirPointNearestThePointer) {
  PickSetup s;
  SO<RayRequest> r(new RayRequest(1, new Filter(selectionTag(), 6)));
  const double pixel = 2.0 / W;
  // A segment running into the depth, and the pointer a pixel beside it.
  const Vector a(-1, 0.3, 2), b(1, -0.2, -3);
  SO<PolygonSet> line(new PolygonSet(2, new Array<Vector>({a, b})));
  s.view->append(object(line));
  for (double f : {0.2, 0.5, 0.8}) {
    const Vector on = a + (b - a) * f;
    const Vector ndc = ndcOf(s, on);
    auto& hits = s.pick(r, Ray(Vector(ndc.x + pixel, ndc.y, -1), Vector(0, 0, 1)));
    ASSERT_EQ(hits.size(), 1u) << f;
    const Vector got = sceneOf(hits[0]);
    // On the segment ...
    const Vector d = (b - a).normalized();
    EXPECT_LT(((got - a) - d * (got - a).dot(d)).length(), 1e-9) << f;
    // ... where its image comes nearest the pointer: within the pixel's
    // offset from the point the pointer was moved from.
    const Vector img = ndcOf(s, got);
    EXPECT_LT(std::hypot((img.x - ndc.x) * W / 2, (img.y - ndc.y) * H / 2), 1.0) << f;
    EXPECT_LT(std::hypot((img.x - ndc.x - pixel) * W / 2, (img.y - ndc.y) * H / 2), 1.0) << f;
  }

  // Of points, the one nearest the pointer, exactly.
  s.view->clear();
  const Vector p0(0.1, 0.1, 0.5), p1(0.1 + 3 * pixel, 0.1, -0.5);
  SO<PointSet> points(new PointSet(new Array<Vector>({p0, p1})));
  s.view->append(object(points));
  const Vector at = ndcOf(s, p0);
  auto& hits = s.pick(r, Ray(Vector(at.x + pixel, at.y, -1), Vector(0, 0, 1)));
  ASSERT_EQ(hits.size(), 1u);
  const Vector got = sceneOf(hits[0]);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], p0[k], 1e-12) << k;

  // A line well in front of a face is the first hit; the face follows.
  s.view->clear();
  SO<PolygonSet> face(quad(-2, 2, -2, 2, -1));
  SO<PolygonSet> front(new PolygonSet(2, new Array<Vector>({Vector(-2, 0, 1), Vector(2, 0, 1)})));
  s.view->append(object(face));
  s.view->append(object(front));
  auto& both = s.pick(r, s.rayThrough(Vector(0.5, 0, 1)));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].shape.get(), front.get());
  EXPECT_NEAR(sceneOf(both[0]).z, 1, 1e-9);
  EXPECT_EQ(both[1].shape.get(), face.get());
  EXPECT_NEAR(sceneOf(both[1]).z, -1, 1e-9);
}
