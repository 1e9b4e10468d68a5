// Maths of the rendering layer: identities over seeded random input.
#include "vrs/vrs_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

using namespace VRS;

namespace {

// Seventeen significant digits recover a double exactly, so a matrix printed by a failed assertion
// can be used to reproduce the case.
std::string str(const Matrix& m) {
  std::ostringstream s;
  s.precision(17);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) s << m(r, c) << (c < 3 ? ' ' : ';');
    s << ' ';
  }
  return s.str();
}

// Draws the sixteen elements row by row from the caller's generator. It is taken by reference so
// that successive calls give different matrices while the fixed seed keeps the whole sequence
// repeatable.
Matrix randomMatrix(std::mt19937& rng) {
  std::uniform_real_distribution<double> d(-10, 10);
  Matrix m(Matrix::Zero);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m(r, c) = d(rng);
  return m;
}

} // namespace

TEST(VrsMatrix, TimesInverseIsIdentity) {
  std::mt19937 rng(20261216);
  int tested = 0;
  for (int i = 0; i < 2000; ++i) {
    Matrix m = randomMatrix(rng);
    if (std::fabs(m.determinant()) < 1e-3) continue;  // ill-conditioned: identity only loosely
    bool ok = false;
    Matrix inv = m.inverse(&ok);
    ASSERT_TRUE(ok) << str(m);
    // Both orders are checked because rounding errors differ between M times its inverse and the
    // inverse times M.
    Matrix p = m * inv, q = inv * m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        ASSERT_NEAR(p(r, c), r == c ? 1 : 0, 1e-9) << "M = " << str(m);
        ASSERT_NEAR(q(r, c), r == c ? 1 : 0, 1e-9) << "M = " << str(m);
      }
    ++tested;
  }
  // Guards against the determinant test skipping so much that the loop proves little: at least
  // 1901 of the 2000 matrices must have been checked.
  EXPECT_GT(tested, 1900);
}

TEST(VrsMatrix, SingularInverseIsReportedAndGivesIdentity) {
  // The zero factor in y makes the determinant 0, so no inverse exists.
  Matrix m = Matrix::scaling(Vector(1, 0, 2));
  // Starts as true so that the false expected below can only have come from inverse().
  bool ok = true;
  long before = ErrorHandler::reportCount();
  testing::internal::CaptureStderr();
  Matrix inv = m.inverse(&ok);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_EQ(inv, Matrix());
  EXPECT_EQ(ErrorHandler::reportCount(), before + 1);
}

TEST(VrsMatrix, ProductsAndPointTransform) {
  // translation applied first, then the scaling
  Matrix m = Matrix::scaling(Vector(2, 3, 4)) * Matrix::translation(Vector(1, 1, 1));
  // The origin moves to (1, 1, 1) and is then scaled to (2, 3, 4). With the factors swapped the
  // result would be (1, 1, 1).
  EXPECT_EQ(m * Vector(0, 0, 0), Vector(2, 3, 4));
  EXPECT_EQ(Matrix() * Vector(1, 2, 3), Vector(1, 2, 3));
  EXPECT_EQ(Matrix(Matrix::Zero) * Vector(1, 2, 3), Vector(0, 0, 0));
  // homogeneous division
  Matrix h;
  // With w = 2 the product (2, 4, 6) has to be divided down to (1, 2, 3).
  h(3, 3) = 2;
  EXPECT_EQ(h * Vector(2, 4, 6), Vector(1, 2, 3));
  // rotation sense: +90 degrees about z turns x into y
  Vector r = Rotation(Vector(0, 0, 1), 90) * Vector(1, 0, 0);
  // The cosine of 90 degrees computed in doubles is about 6e-17 and not 0, hence a tolerance
  // instead of equality.
  EXPECT_NEAR(r.x, 0, 1e-15);
  EXPECT_NEAR(r.y, 1, 1e-15);
  double cm[16];
  m.toColumnMajor(cm);
  // The translation makes m unsymmetric, so a transposition in just one of the two conversions
  // would show here.
  EXPECT_EQ(Matrix::fromColumnMajor(cm), m);
}

TEST(VrsBounds, EmptyUnionAndContains) {
  Bounds e;
  EXPECT_TRUE(e.isEmpty());
  // The empty box is inverted, lower corner at 1e42 and upper at -1e42. A componentwise minimum
  // and maximum with an ordinary box then gives that box back, which the sums with e below rely
  // on.
  EXPECT_EQ(e.getLLF(), Vector(1e42, 1e42, 1e42));
  EXPECT_EQ(e.getURB(), Vector(-1e42, -1e42, -1e42));
  EXPECT_FALSE(e.containsPoint(Vector()));
  EXPECT_TRUE(e.transform(Matrix::scaling(Vector(2, 2, 2))).isEmpty());
  Bounds a(Vector(0, 0, 0), Vector(1, 1, 1)), b(Vector(2, -1, 0), Vector(3, 0, 5));
  Bounds u = a + b;
  // Each component is the smaller of the two lower corners: min(0, 2) = 0, min(0, -1) = -1, min(0,
  // 0) = 0.
  EXPECT_EQ(u.getLLF(), Vector(0, -1, 0));
  EXPECT_EQ(u.getURB(), Vector(3, 1, 5));
  EXPECT_EQ(a + e, a);
  EXPECT_EQ(e + a, a);
  EXPECT_TRUE(a.containsPoint(Vector(1, 1, 1)));
  // The faces belong to the box, but there is no tolerance beyond them: 1e-7 outside is already
  // outside.
  EXPECT_FALSE(a.containsPoint(Vector(1, 1, 1.0000001)));
}

TEST(VrsBounds, TransformedBoxContainsEveryTransformedCorner) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> d(-5, 5);
  for (int i = 0; i < 1000; ++i) {
    // The corners are drawn independently, so p may exceed q on any axis and the box must still
    // cover all eight combinations.
    Vector p(d(rng), d(rng), d(rng)), q(d(rng), d(rng), d(rng));
    Bounds b(p, q);
    // Angles reach 180 degrees either way and scale factors may be negative, so the transform can
    // turn the box over and mirror it.
    Matrix m = Matrix::translation(Vector(d(rng), d(rng), d(rng))) *
               Matrix::rotation(Vector(d(rng), d(rng), d(rng)), d(rng) * 36) *
               Matrix::scaling(Vector(d(rng), d(rng), d(rng)));
    Bounds t = b.transform(m);
    for (int k = 0; k < 8; ++k) {
      // Bits 0, 1 and 2 of k choose x, y and z from p or q: k = 5 gives (q.x, p.y, q.z).
      Vector c(k & 1 ? q.x : p.x, k & 2 ? q.y : p.y, k & 4 ? q.z : p.z);
      // No tolerance is allowed, so the transformed bounds must reach at least as far as the
      // rounded result of m * c.
      ASSERT_TRUE(t.containsPoint(m * c)) << "case " << i << " matrix " << str(m) << " corner " << c.x << ' '
                                          << c.y << ' ' << c.z;
    }
    // and every point of the box (sampled)
    Vector s(p.x + (q.x - p.x) * 0.3, p.y + (q.y - p.y) * 0.7, p.z + (q.z - p.z) * 0.5);
    ASSERT_TRUE(t.containsPoint(m * s)) << "case " << i;
  }
}

TEST(VrsColor, HsvRoundTripAndPeriod) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1), hue(0, 360);
  for (int i = 0; i < 5000; ++i) {
    // Saturation and value stay at 0.01 or more, since hue is undefined for a grey and saturation
    // for black, and neither could be read back.
    double h = hue(rng), s = 0.01 + 0.99 * unit(rng), v = 0.01 + 0.99 * unit(rng);
    Color c = Color::hsv(h, s, v, 0.5);
    ASSERT_NEAR(c.hue(), h, 1e-9 * 360) << h << ' ' << s << ' ' << v;
    ASSERT_NEAR(c.saturation(), s, 1e-9) << h << ' ' << s << ' ' << v;
    ASSERT_NEAR(c.value(), v, 1e-12) << h << ' ' << s << ' ' << v;
    EXPECT_EQ(c.a, 0.5);
    for (int k = 1; k <= 3; ++k) {
      Color d = Color::hsv(h + 360 * k, s, v, 0.5);
      ASSERT_NEAR(d.r, c.r, 1e-9) << "h " << h << " + 360*" << k;
      ASSERT_NEAR(d.g, c.g, 1e-9) << "h " << h << " + 360*" << k;
      ASSERT_NEAR(d.b, c.b, 1e-9) << "h " << h << " + 360*" << k;
    }
    // and any colour's hsv gives it back
    Color x(unit(rng), unit(rng), unit(rng));
    Color y = Color::hsv(x.hue(), x.saturation(), x.value());
    ASSERT_NEAR(y.r, x.r, 1e-12) << x.r << ' ' << x.g << ' ' << x.b;
    ASSERT_NEAR(y.g, x.g, 1e-12) << x.r << ' ' << x.g << ' ' << x.b;
    ASSERT_NEAR(y.b, x.b, 1e-12) << x.r << ' ' << x.g << ' ' << x.b;
  }
}

TEST(VrsColor, ArithmeticAndGreys) {
  EXPECT_EQ(Color(0.5), Color(0.5, 0.5, 0.5, 1));
  // Scaling and adding act on alpha as well. Halving and doubling are exact in binary floating
  // point, so plain equality holds.
  EXPECT_EQ(Color(0.2, 0.4, 0.6, 1) * 0.5, Color(0.1, 0.2, 0.3, 0.5));
  EXPECT_EQ(Color(0.1, 0.2, 0.3, 0.5) + Color(0.1, 0.2, 0.3, 0.5), Color(0.2, 0.4, 0.6, 1));
  EXPECT_EQ(Color(0.3).hue(), 0);
  EXPECT_EQ(Color(0.3).saturation(), 0);
  // Black has value 0, where a spread divided by the value would be 0 / 0; the agreed answer is 0.
  EXPECT_EQ(Color(0, 0, 0).saturation(), 0);
  EXPECT_EQ(Color::hsv(-120, 1, 1), Color::hsv(240, 1, 1));
  EXPECT_EQ(Color::hsv(0, 1, 1), Color(1, 0, 0, 1));
}

TEST(VrsCamera, LookAtAndProjectionsReadBackExactly) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> d(-1e3, 1e3);
  for (int i = 0; i < 200; ++i) {
    Vector f(d(rng), d(rng), d(rng)), t(d(rng), d(rng), d(rng)), u(d(rng), d(rng), d(rng));
    LookAt l(f, t, u, 0.3);
    EXPECT_EQ(l.getFrom(), f);
    EXPECT_EQ(l.getTo(), t);
    EXPECT_EQ(l.getUp(), u);
    // Gives an angle from 0 to 179 and a far distance no smaller than the near one.
    double a = std::fabs(d(rng)) / 1e3 * 179, n = std::fabs(d(rng)), fa = n + std::fabs(d(rng));
    Perspective p(10, 0.1, 300);
    p.setFovy(a);
    // The near distance may be up to 1000 while far is still 300, so the setter must not clamp it
    // against the current far distance.
    p.setNear(n);
    p.setFar(fa);
    EXPECT_EQ(p.getFovy(), a);
    EXPECT_EQ(p.getNear(), n);
    EXPECT_EQ(p.getFar(), fa);
  }
  // The look-at matrix puts the eye at the origin looking down -z.
  LookAt l(Vector(0, 0, 5), Vector(0, 0, 0), Vector(0, 1, 0));
  Vector o = l.matrix() * Vector(0, 0, 0);
  EXPECT_NEAR(o.z, -5, 1e-12);
  // The perspective maps near and far to -1 and 1.
  Perspective p(90, 1, 10);
  EXPECT_NEAR((p.matrix() * Vector(0, 0, -1)).z, -1, 1e-12);
  EXPECT_NEAR((p.matrix() * Vector(0, 0, -10)).z, 1, 1e-12);
  // A 90 degree field of view has a half-height of tan 45 = 1 at distance 1, so x = 1 falls on the
  // edge of the view.
  EXPECT_NEAR((p.matrix() * Vector(1, 0, -1)).x, 1, 1e-12);
  Ortho ortho(-2, 2, -1, 1, 0.1, 100);
  EXPECT_NEAR((ortho.matrix() * Vector(2, 1, -0.1)).x, 1, 1e-12);
  EXPECT_NEAR((ortho.matrix() * Vector(2, 1, -0.1)).z, -1, 1e-12);
}
