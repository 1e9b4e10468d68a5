// Data iterators, maths identities over seeded random input, tessellated
// solids and scene queries that need no GL context.
#include "vrs/vrs_shapes.h"

#include "quiet_reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>

using namespace VRS;

namespace {

// Tests what can be computed without a GL context: sequences, vector maths, bounds, tessellation,
// grids and scene queries. Several tests set a derived or shortened path against a plain
// recomputation over random input, such as gridNormals against stored normals, getRun against get,
// and boundingBox against a box extended point by point. The generators have fixed seeds, and this
// function and the "in" strings put the failing input into the message. Where a call is expected
// to report an error, a QuietReports counts the reports and keeps them off the terminal.
std::string str(const Vector& v) {
  std::ostringstream s;
  // Seventeen digits are enough to read back the very same double.
  s.precision(17);
  s << '(' << v.x << ", " << v.y << ", " << v.z << ')';
  return s.str();
}

std::vector<double> values(const Iterator<double>& it) {
  std::vector<double> out;
  for (std::size_t i = 0; i < it.size(); ++i) out.push_back(it.get(i));
  return out;
}

} // namespace

TEST(VrsData, IteratorsOverLiveSources) {
  SO<Array<double>> src = new Array<double>({0, 1, 2, 3, 4, 5});
  // The second argument is the step and the third the first index: from 1 in steps of 2 gives 1,
  // 3, 5.
  EXPECT_EQ(values(SkipIterator<double>(src, 2, 1)), (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(values(SkipIterator<double>(src, 3, 0)), (std::vector<double>{0, 3}));
  // A start at the source's size leaves nothing.
  EXPECT_EQ(values(SkipIterator<double>(src, 2, 6)), std::vector<double>{});
  // Here the arguments are the first index and the number of values.
  EXPECT_EQ(values(SubIterator<double>(src, 2, 3)), (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(values(SubIterator<double>(src, 4, 10)), (std::vector<double>{4, 5}));  // cut at the end
  // A start past the end must give 0; an unsigned 6 - 9 would wrap to a huge size.
  EXPECT_EQ(SubIterator<double>(src, 9, 1).size(), 0u);
  ConstantIterator<double> c(7.5, 4);
  EXPECT_EQ(values(c), (std::vector<double>{7.5, 7.5, 7.5, 7.5}));

  SO<NonPersistentArray<double>> arr = new NonPersistentArray<double>(3, 0.0);
  // Taken before the array changes, and it still sees both the new value and the longer size: it
  // reads the array instead of a copy.
  SO<Iterator<double>> fresh = arr->newIterator();
  arr->set(1, 9);
  arr->append(4);
  EXPECT_EQ(values(*fresh), (std::vector<double>{0, 9, 0, 4}));

  QuietReports q;
  SkipIterator<double> none(nullptr, 0, 0);
  EXPECT_EQ(none.size(), 0u);
  // The null source and the step of 0 lead to two reports, and the iterator is simply empty.
  EXPECT_EQ(q.reports(), 2);
}

TEST(VrsData, DofTurnsZOntoItsDirection) {
  std::mt19937 rng(90);
  std::uniform_real_distribution<double> d(-5, 5);
  for (int i = 0; i < 1000; ++i) {
    Vector n(d(rng), d(rng), d(rng));
    // For a direction along the z axis the cross product with z vanishes and gives no axis to turn
    // about. These two cases are too rare to be left to chance.
    if (i == 0) n = Vector(0, 0, -2);  // opposite of z
    if (i == 1) n = Vector(0, 0, 3);
    Vector o(d(rng), d(rng), d(rng));
    Matrix m = DOF(n, o).matrix();
    Vector got = m.transformDirection(Vector(0, 0, 1)), want = n.normalized();
    EXPECT_LT((got - want).length(), 1e-12) << "n = " << str(n);
    EXPECT_LT((m * Vector() - o).length(), 1e-12) << "origin " << str(o);
    // A determinant of 1 rules out mirroring and scaling, which the two checks above would not
    // notice.
    EXPECT_NEAR(m.determinant(), 1, 1e-12) << "n = " << str(n);
  }
}

TEST(VrsData, BoundsIntersectionLiesInBothAndCommutes) {
  std::mt19937 rng(4711);
  std::uniform_real_distribution<double> d(-3, 3);
  int met = 0;
  for (int i = 0; i < 2000; ++i) {
    Bounds a(Vector(d(rng), d(rng), d(rng)), Vector(d(rng), d(rng), d(rng)));
    Bounds b(Vector(d(rng), d(rng), d(rng)), Vector(d(rng), d(rng), d(rng)));
    Bounds c = a.intersection(b);
    std::string in = str(a.getLLF()) + str(a.getURB()) + " and " + str(b.getLLF()) + str(b.getURB());
    EXPECT_TRUE(c == b.intersection(a)) << in;
    if (c.isEmpty()) {
      // Then some coordinate separates them.
      bool apart = false;
      // Two boxes are apart exactly when, on some axis, one ends before the other begins. An empty
      // result without such an axis would be wrong.
      for (int k = 0; k < 3; ++k)
        apart = apart || a.getURB()[k] < b.getLLF()[k] || b.getURB()[k] < a.getLLF()[k];
      EXPECT_TRUE(apart) << in;
      continue;
    }
    ++met;
    // A box is convex, so with both extreme corners inside a and b the whole intersection lies
    // inside them.
    for (const Vector& p : {c.getLLF(), c.getURB()}) {
      EXPECT_TRUE(a.containsPoint(p)) << in;
      EXPECT_TRUE(b.containsPoint(p)) << in;
    }
  }
  // Guards against a run in which nearly all pairs miss each other and the checks above are hardly
  // used.
  EXPECT_GT(met, 100);
  EXPECT_TRUE(Bounds().intersection(Bounds(Vector(), Vector(1, 1, 1))).isEmpty());
}

TEST(VrsData, NormalizeLeavesZeroAndNaNAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Vector zero;
  // Dividing by a length of 0 would give NaN, so the zero vector has to stay as it is.
  EXPECT_EQ(zero.normalize(), Vector());
  Vector bad(nan, 1, 0);
  bad.normalize();
  EXPECT_TRUE(std::isnan(bad.x));
  // The untouched 1 shows that no component was divided by the NaN length.
  EXPECT_EQ(bad.y, 1);
  // Nothing NaN leaks into results built from them.
  EXPECT_EQ(Vector(nan, 0, 0).normalized(), Vector());
  {
    QuietReports q;
    // With a direction that can't be normalised, the result is the default matrix and one report,
    // not a matrix full of NaN.
    EXPECT_EQ(DOF(Vector(nan, 1, 1)).matrix(), Matrix());
    EXPECT_EQ(q.reports(), 1);
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> d(-1e3, 1e3);
  for (int i = 0; i < 1000; ++i) {
    Vector v(d(rng), d(rng), d(rng));
    Vector u = v;
    u.normalize();
    EXPECT_NEAR(u.length(), 1, 1e-12) << str(v);
    // normalize works in place and normalized returns a new vector; both must agree almost to the
    // last bit.
    EXPECT_LT((u - v.normalized()).length(), 1e-15) << str(v);
  }
}

TEST(VrsData, TessellatedSolidsLieOnTheirSurfaces) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> d(-4, 4), r(0.1, 3);
  std::uniform_int_distribution<int> g(3, 40);
  for (int i = 0; i < 60; ++i) {
    Vector c(d(rng), d(rng), d(rng));
    double rad = r(rng);
    int gx = g(rng), gy = g(rng);
    Triangles t = Sphere(rad, c).tessellate(gx, gy);
    // Has to hold before the loop indexes both arrays with the same k.
    ASSERT_EQ(t.vertices.size(), t.normals.size());
    // Each of the gx * gy cells makes two triangles, except the 2 * gx cells at the poles, which
    // make one. For gx = gy = 3 that is 18 - 6 = 12.
    EXPECT_EQ(t.count(), std::size_t(2 * gx * (gy - 1)));  // one triangle per pole cell
    for (std::size_t k = 0; k < t.vertices.size(); ++k) {
      EXPECT_NEAR((t.vertices[k] - c).length(), rad, 1e-9) << "sphere " << str(c) << " r " << rad;
      EXPECT_NEAR(t.normals[k].length(), 1, 1e-12);
      // The normal times the radius must be the offset from the centre, so it points outwards and
      // not just along the right line.
      EXPECT_LT((t.normals[k] * rad - (t.vertices[k] - c)).length(), 1e-9);
    }
    Vector top = c + Vector(d(rng), d(rng), d(rng));
    // Every third solid ends in a point, where the normals are hardest to get right.
    double rb = r(rng), rt = i % 3 == 0 ? 0 : r(rng);
    Triangles k = Cone(c, top, rb, rt).tessellate(gx, 1);
    Bounds box = Cone(c, top, rb, rt).boundingBox(nullptr);
    for (std::size_t j = 0; j < k.vertices.size(); ++j) {
      EXPECT_NEAR(k.normals[j].length(), 1, 1e-12) << "cone " << str(c) << str(top);
      // The box is widened by 1e-9 because rounding can put a vertex just outside it.
      Vector p = k.vertices[j], lo = box.getLLF() - Vector(1e-9, 1e-9, 1e-9), hi = box.getURB() + Vector(1e-9, 1e-9, 1e-9);
      EXPECT_TRUE(Bounds(lo, hi).containsPoint(p)) << "cone " << str(c) << str(top) << " point " << str(p);
    }
  }
}

TEST(VrsData, SmoothMeshOfAFlatGridFacesUp) {
  SO<Array<Vector>> grid = new Array<Vector>;
  // Five points along a row and four rows, sheared a little by the 0.01 but still flat at z = 0.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) grid->append(Vector(i * 0.5, j * 0.25 + i * 0.01, 0));
  SO<Mesh> mesh = new Mesh(5, 4, grid);
  SO<Array<Vector>> n = mesh->constructNormalIterator(false, false);
  ASSERT_TRUE(n);
  ASSERT_EQ(n->size(), 20u);
  for (std::size_t k = 0; k < n->size(); ++k) EXPECT_LT((n->get(k) - Vector(0, 0, 1)).length(), 1e-12) << k;
  // The first argument turns the normals round.
  SO<Array<Vector>> down = mesh->constructNormalIterator(true, false);
  EXPECT_LT((down->get(7) - Vector(0, 0, -1)).length(), 1e-12);
  mesh->setNormalIterator(n);
  // The largest x is 4 * 0.5 = 2, and the largest y is 3 * 0.25 + 4 * 0.01 = 0.79.
  EXPECT_EQ(mesh->boundingBox(nullptr), Bounds(Vector(0, 0, 0), Vector(2, 0.79, 0)));

  QuietReports q;
  SO<Mesh> shortMesh = new Mesh(6, 4, grid);  // wants 24 vertices, has 20
  EXPECT_FALSE(shortMesh->constructNormalIterator());
  EXPECT_TRUE(shortMesh->boundingBox(nullptr).isEmpty());
  // The two failed queries together make a single report.
  EXPECT_EQ(q.reports(), 1);
}

// Normals read from a mesh's grid as drawn match the stored ones, and grid
// lines walk the rows and columns their step picks.
TEST(VrsData, GridNormalsAndLinesOverRandomGrids) {
  std::mt19937 rng(126);
  std::uniform_real_distribution<double> d(-2, 2);
  std::uniform_int_distribution<int> size(1, 9), step(1, 4);
  for (int trial = 0; trial < 100; ++trial) {
    const int nu = size(rng), nv = size(rng), su = step(rng), sv = step(rng);
    // Remainders by 2 and by 3 together run through all four combinations of the two flags.
    const bool reversed = trial % 2, wrap = trial % 3 == 0;
    SO<Array<Vector>> grid = new Array<Vector>;
    for (int k = 0; k < nu * nv; ++k) grid->append(Vector(d(rng), d(rng), d(rng)));
    std::ostringstream in;
    in << "nu " << nu << " nv " << nv << " steps " << su << " " << sv << " reversed " << reversed << " wrap " << wrap;
    SO<Mesh> mesh = new Mesh(nu, nv, grid);
    SO<Array<Vector>> kept = mesh->constructNormalIterator(reversed, wrap);
    SO<Iterator<Vector>> lazy = mesh->gridNormals(reversed, wrap);
    ASSERT_EQ(lazy->size(), kept->size()) << in.str();
    // Compared exactly, without a tolerance: normals worked out on reading must equal the stored
    // ones bit for bit, apart from the sign of zero.
    for (std::size_t k = 0; k < kept->size(); ++k) ASSERT_EQ(lazy->get(k), kept->get(k)) << in.str() << " at " << k;

    SO<GridVertices> g = new GridVertices(nu, nv, grid);
    SO<GridLines> rows = new GridLines(g, GridLines::Rows, sv), cols = new GridLines(g, GridLines::Columns, su),
                  points = new GridLines(g, GridLines::Points);
    ASSERT_EQ(rows->lineCount(), std::size_t((nv + sv - 1) / sv)) << in.str();
    ASSERT_EQ(cols->lineCount(), std::size_t((nu + su - 1) / su)) << in.str();
    ASSERT_EQ(points->lineSize(), std::size_t(nu * nv)) << in.str();
    // The grid is stored row by row with nu points each, so drawn line l is row l * sv and starts
    // at index l * sv * nu.
    for (std::size_t l = 0; l < rows->lineCount(); ++l)
      for (int i = 0; i < nu; ++i) ASSERT_EQ(rows->vertexAt(l, i), grid->get(l * sv * nu + i)) << in.str();
    // Along a column neighbours are nu apart, and the column itself is l * su.
    for (std::size_t l = 0; l < cols->lineCount(); ++l)
      for (int j = 0; j < nv; ++j) ASSERT_EQ(cols->vertexAt(l, j), grid->get(j * nu + l * su)) << in.str();
    // Every grid line lies in the grid's box.
    Bounds box;
    for (std::size_t k = 0; k < grid->size(); ++k) box.extend(grid->get(k));
    EXPECT_EQ(points->boundingBox(nullptr), box) << in.str();
  }
}

// What a packing holds: floats of the vertices and normals, colour bytes
// rounded and clamped; packed again when a sequence changes.
TEST(VrsData, PackedVerticesFollowTheirSequences) {
  SO<Array<Vector>> v = new Array<Vector>({Vector(0.1, -2, 3), Vector(1e30, 0, -0.5)});
  SO<Array<Color>> c = new Array<Color>({Color(0.5, 1.7, -1, std::nan("")), Color(1, 0, 1.0 / 255, 0.999)});
  PackedVertices p;
  ASSERT_TRUE(p.update(2, v, nullptr, c));
  EXPECT_EQ(p.count(), 2u);
  EXPECT_FALSE(p.hasNormals());
  // Three floats for each position and four bytes for each colour: 24 + 8 = 32 bytes for two
  // vertices.
  EXPECT_EQ(p.bytes(), 2 * 3 * sizeof(float) + 2 * 4);
  struct {
    double in;
    int byte;
  } bytes[] = {{0.5, 128}, {1.7, 255}, {-1, 0}, {std::nan(""), 0}, {1.0 / 255, 1}, {0.999, 255}, {0.998, 254}};
  // The value is clamped, multiplied by 255 and rounded: 0.5 gives 127.5 and so 128, 0.998 gives
  // 254.49 and so 254. NaN becomes 0.
  for (auto& b : bytes) EXPECT_EQ(colorByte(b.in), b.byte) << b.in;
  // Too few values: nothing is packed.
  // Bytes read back as the nearest 1/255.
  SO<ByteColorArray> a = new ByteColorArray(2);
  EXPECT_EQ(a->get(1), Color(0, 0));
  a->set(1, Color(0.5, 1.7, -1, 0.2));
  // What is read back is the stored byte over 255, so 0.5 returns as 128 / 255, while 0.2 is
  // exactly byte 51.
  EXPECT_EQ(a->get(1), Color(128 / 255.0, 1, 0, 51 / 255.0));
  EXPECT_THROW(a->set(2, Color()), std::out_of_range);
  // Too few values: nothing is packed.
  EXPECT_FALSE(p.update(3, v, nullptr, c));
  // The failed update also drops what was packed before, so no stale vertices can be drawn.
  EXPECT_EQ(p.count(), 0u);
  EXPECT_EQ(p.bytes(), 0u);
  // Normals as shorts.
  ASSERT_TRUE(p.update(2, v, v, nullptr));
  // Two vertices with three floats and three shorts each make 36 bytes; the null colour sequence
  // adds none.
  EXPECT_EQ(p.bytes(), 2 * 3 * (sizeof(float) + sizeof(int16_t)));
}

TEST(VrsData, ImplicitNormalsOfEveryFaceType) {
  // Faces of the plane z = 0, seen from above or from below.
  const Vector a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0), e(2, 0, 0), f(2, 1, 0);
  // The order of the points decides the side: type 5 with a, c, b runs clockwise seen from above,
  // so its normal points down. The strips of types 6 and 9 begin with a, d, b, also clockwise,
  // hence their -1.
  struct {
    int type;
    std::vector<Vector> points;
    double z;  // of every normal
  } cases[] = {
      {5, {a, b, c, a, c, d}, 1},     {5, {a, c, b}, -1},
      {6, {a, d, b, c, e, f}, -1},    // every other triangle of a strip turns back
      {7, {a, b, c, d}, 1},           {8, {a, b, c, d, b, e, f, c}, 1},
      {9, {a, d, b, c, e, f}, -1},    {10, {a, b, c, d}, 1},
  };
  for (auto& k : cases) {
    SO<PolygonSet> set = new PolygonSet(k.type, new Array<Vector>(k.points));
    SO<Array<Vector>> n = set->getImpliciteNormalIterator();
    ASSERT_TRUE(n) << k.type;
    // One normal for each point, not one for each face.
    ASSERT_EQ(n->size(), k.points.size());
    for (std::size_t i = 0; i < n->size(); ++i)
      EXPECT_LT((n->get(i) - Vector(0, 0, k.z)).length(), 1e-12) << k.type << " " << i;
  }
  // Lines and points have no faces; a degenerate face gives zero.
  SO<PolygonSet> lines = new PolygonSet(2, new Array<Vector>({a, b}));
  // The result is null for such a type. Wrapping it in an SO also releases the array when there is
  // one.
  EXPECT_FALSE(SO<Array<Vector>>(lines->getImpliciteNormalIterator()));
  SO<PolygonSet> flat = new PolygonSet(5, new Array<Vector>({a, b, e}));
  // The three points lie on one line, so the cross product is zero and must stay zero instead of
  // turning into NaN.
  EXPECT_EQ(SO<Array<Vector>>(flat->getImpliciteNormalIterator())->get(1), Vector(0, 0, 0));
}

TEST(VrsData, BoundsWithoutContextFollowTransforms) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(-3, 3);
  for (int i = 0; i < 200; ++i) {
    Vector a(d(rng), d(rng), d(rng)), b(d(rng), d(rng), d(rng)), s(d(rng), d(rng), d(rng)), t(d(rng), d(rng), d(rng));
    SO<SceneThing> thing = new SceneThing;
    // Nodes act on what follows them, so the point is moved first and scaled afterwards. With a
    // scale of 2, a move of 3 and a coordinate of 1 the result is 2 * (1 + 3) = 8, not 5.
    thing->append(new Scaling(s));
    thing->append(new Translation(t));
    thing->append(new Box(a, b));
    Bounds want;
    // The three lowest bits of k choose one of the two values on each axis, which gives all eight
    // corners. All are needed because a negative scale swaps lower and upper.
    for (int k = 0; k < 8; ++k) {
      Vector p(k & 1 ? a.x : b.x, k & 2 ? a.y : b.y, k & 4 ? a.z : b.z);
      want.extend(Vector(s.x * (p.x + t.x), s.y * (p.y + t.y), s.z * (p.z + t.z)));
    }
    Bounds got = thing->boundingBox(nullptr);
    EXPECT_LT((got.getLLF() - want.getLLF()).length() + (got.getURB() - want.getURB()).length(), 1e-12)
        << str(a) << str(b) << " scaled " << str(s) << " moved " << str(t);
  }
  // Nested things, caches and composites count too.
  SO<SceneThing> outer = new SceneThing;
  SO<Composite> comp = new Composite;
  comp->append(new Cache(new Sphere(1, Vector(5, 0, 0))));
  outer->append(new Translation(Vector(0, 1, 0)));
  outer->append(comp);
  // The sphere reaches from 4 to 6 in x and from -1 to 1 in z, and the translation lifts its y
  // range from -1..1 to 0..2.
  EXPECT_EQ(outer->boundingBox(nullptr), Bounds(Vector(4, 0, -1), Vector(6, 2, 1)));
}

TEST(VrsData, ContainsLooksThroughCachesAndComposites) {
  SO<Shape> ball = new Sphere;
  SO<SceneThing> inner = new SceneThing;
  inner->append(ball);
  SO<Composite> comp = new Composite;
  comp->append(new Cache(inner));
  SO<SceneThing> root = new SceneThing;
  root->append(new Translation);
  root->append(comp);
  EXPECT_TRUE(root->contains(ball));
  EXPECT_TRUE(root->contains(inner));
  // The search is for the very object: another sphere with the same values does not count.
  EXPECT_FALSE(root->contains(new Sphere));
  EXPECT_FALSE(root->contains(nullptr));

  QuietReports q;
  SO<Composite> other = new Composite;
  other->append(comp);
  comp->append(other);  // a cycle
  comp->append(new Translation);
  // Both appends are refused, the one that would close the cycle and the translation, so only the
  // cache is left.
  EXPECT_EQ(comp->size(), 1u);
  EXPECT_EQ(q.reports(), 2);
}

namespace {
// Notes the camera while the scene is evaluated, when the transforms around the node are in force.
struct Probe : SceneThing {
  void preEvaluate(Engine* e) override {
    CameraInfo info(e, true);
    pos = info.position();
    dir = info.direction();
    focus = info.focus();
    ++pre;
  }
  // Adding pre instead of 1 checks the order as well: a call that came before preEvaluate would
  // add 0.
  void postEvaluate(Engine*) override { post += pre; }
  Vector pos, dir, focus;
  int pre = 0, post = 0;
};
} // namespace

TEST(VrsData, CameraInfoInLocalCoordinatesAndPrependOrder) {
  SO<SceneView> view = new SceneView;
  view->setProjection(new Perspective);
  view->setOrientation(new LookAt(Vector(0, 0, 5), Vector(0, 0, 0), Vector(0, 1, 0)));
  SO<SceneThing> moved = new SceneThing;
  SO<Probe> probe = new Probe;
  moved->append(probe);
  // Put in front of the probe, so that it applies to it; appended, it would come too late.
  moved->prepend(new Translation(Vector(1, 0, 0)));
  ASSERT_TRUE(dynamic_cast<Translation*>(moved->element(0)));
  view->append(moved);
  SO<Engine> e = new Engine;
  e->evaluate(view);
  // The probe's space is moved by 1 along x, so the camera at (0, 0, 5) is at (-1, 0, 5) seen from
  // there. The focus shifts the same way, but a direction is not affected by a translation.
  EXPECT_LT((probe->pos - Vector(-1, 0, 5)).length(), 1e-12) << str(probe->pos);
  EXPECT_LT((probe->dir - Vector(0, 0, -1)).length(), 1e-12) << str(probe->dir);
  EXPECT_LT((probe->focus - Vector(-1, 0, 0)).length(), 1e-12) << str(probe->focus);
  EXPECT_EQ(probe->post, 1);  // after its content, once per drawing
}

// The box of grid lines and of a mesh sharing the grid is that of the
// vertices they draw, kept for the grid as a whole and worked out again
// when the vertices move.
TEST(VrsData, GridBoundsFollowTheirVertices) {
  std::mt19937 rng(129);
  std::uniform_real_distribution<double> d(-5, 5);
  std::uniform_int_distribution<int> size(1, 8), step(1, 3);
  for (int trial = 0; trial < 60; ++trial) {
    const int nu = size(rng), nv = size(rng), s = step(rng);
    SO<Array<Vector>> grid = new Array<Vector>;
    for (int k = 0; k < nu * nv; ++k) grid->append(Vector(d(rng), d(rng), d(rng)));
    std::ostringstream in;
    in << "trial " << trial << " nu " << nu << " nv " << nv << " step " << s;
    SO<GridVertices> g = new GridVertices(nu, nv, grid);
    SO<GridLines> lines[] = {new GridLines(g, GridLines::Rows, s), new GridLines(g, GridLines::Columns, s),
                             new GridLines(g, GridLines::Points)};
    SO<Mesh> mesh = new Mesh(nu, nv, grid);
    // The mesh now refers to the same grid object as the lines, so they share the box kept there.
    mesh->shareVertices(g);
    // The first pass fills the kept box. The vertices then move, and the second pass fails if the
    // old box is still handed out.
    for (int pass = 0; pass < 2; ++pass) {
      for (auto& l : lines) {
        // Built only from the vertices the lines visit. With a step of 3, five rows leave just
        // rows 0 and 3, and their box may be smaller than the grid's.
        Bounds drawn;
        for (std::size_t i = 0; i < l->lineCount(); ++i)
          for (std::size_t k = 0; k < l->lineSize(); ++k) drawn.extend(l->vertexAt(i, k));
        ASSERT_EQ(l->boundingBox(nullptr), drawn) << in.str() << " kind " << l->kind() << " pass " << pass;
      }
      Bounds all;
      for (std::size_t k = 0; k < grid->size(); ++k) all.extend(grid->get(k));
      ASSERT_EQ(mesh->boundingBox(nullptr), all) << in.str() << " pass " << pass;
      // Moved vertices: the next boxes are theirs.
      for (int k = 0; k < nu * nv; ++k) grid->set(k, grid->get(k) * 2.5 + Vector(1, 0, -1));
    }
  }
  // Too few vertices: an empty box.
  SO<GridVertices> g = new GridVertices(3, 3, new Array<Vector>({Vector(1, 2, 3)}));
  // Nine vertices are wanted and one is there.
  EXPECT_TRUE(g->bounds().isEmpty());
}

TEST(VrsData, RunsHoldWhatGetGives) {
  // Every sequence that hands out runs itself, over random runs: grid
  // normals across row ends, reversed and wrapped, and the plain sources.
  std::mt19937 rng(1217);
  std::uniform_real_distribution<double> d(-2, 2);
  // Exact comparison, since a run must hold the same numbers as get and not merely close ones.
  auto same = [](const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  for (int round = 0; round < 300; ++round) {
    const int nu = 1 + int(rng() % 9), nv = 1 + int(rng() % 9);
    SO<Array<Vector>> grid = new Array<Vector>;
    for (int k = 0; k < nu * nv; ++k) grid->append(Vector(d(rng), d(rng), d(rng)));
    const bool reversed = rng() % 2, wrap = rng() % 2;
    SO<Mesh> mesh = new Mesh(nu, nv, grid);
    SO<Iterator<Vector>> normals = mesh->gridNormals(reversed, wrap);
    // Starts at 1 and asks for the largest possible count, which is cut at the end of the grid. A
    // grid of a single point leaves it empty.
    SO<Iterator<Vector>> sub = new SubIterator<Vector>(grid, 1, std::size_t(-1));
    SO<Iterator<Vector>> constant = new ConstantIterator<Vector>(Vector(1, 2, 3), nu * nv);
    for (Iterator<Vector>* it : {normals.get(), static_cast<Iterator<Vector>*>(grid.get()), sub.get(), constant.get()}) {
      // The test for 0 avoids a remainder by zero. A length of 0 is allowed, and the run never
      // passes the end: with size 5 and first 3, n is 0, 1 or 2.
      const std::size_t size = it->size(), first = size ? rng() % size : 0, n = rng() % (size - first + 1);
      std::vector<Vector> run(n);
      it->getRun(first, n, run.data());
      for (std::size_t k = 0; k < n; ++k)
        ASSERT_TRUE(same(run[k], it->get(first + k)))
            << it->className() << " " << nu << "x" << nv << " reversed " << reversed << " wrap " << wrap << " run "
            << first << "+" << n << " at " << k << ": " << str(run[k]) << " != " << str(it->get(first + k));
    }
    ByteColorArray colours(std::size_t(nu * nv));
    // Values between -2 and 2 are often clamped on storing, so the run is compared with get and
    // not with the values put in.
    for (std::size_t k = 0; k < colours.size(); ++k) colours.set(k, Color(d(rng), d(rng), d(rng), d(rng)));
    const std::size_t first = rng() % colours.size(), n = colours.size() - first;
    std::vector<Color> run(n);
    colours.getRun(first, n, run.data());
    for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(run[k], colours.get(first + k)) << "colour run " << first << "+" << n;
  }
  // A run past the end of an array throws as get does.
  SO<Array<Vector>> three = new Array<Vector>({Vector(), Vector(), Vector()});
  Vector out[4];
  // Indexes 1 to 3 are asked for and the last valid one is 2. The buffer has room for the whole
  // run, so a missing check would fail the test without writing past it.
  EXPECT_THROW(three->getRun(1, 3, out), std::out_of_range);
}
