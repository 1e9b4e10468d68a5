// Fonts and bitmap texts: availability, metrics, turned bitmaps, pixels
// drawn with Mesa and the feedback tokens of a text.
#include "gl_target.h"
#include "quiet_reports.h"
#include "vrs/vrs_text.h"

#include <QGLFramebufferObject>
#include <QGLWidget>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

using namespace VRS;

namespace {

constexpr int S = 64;

// A 64 x 64 black framebuffer, identity matrices: the scene's origin is
// pixel (32, 32); text is drawn yellow.
struct TextTarget : GLTarget {
  TextTarget() : GLTarget(S, true) { glColor3f(1, 1, 0); }
  QImage image() { return fbo->toImage(); }  // top row first
};

SO<KxBitmapFont> font13(KxBitmapFont::Orientation o = KxBitmapFont::Horizontal) {
  return SO<KxBitmapFont>(KxBitmapFont::searchFont("Helvetica", false, false, 13, o, 96, 96));
}

} // namespace

TEST(VrsText, FontsAvailableThroughSubstitutes) {
  for (const char* family : {"Times", "Helvetica", "Courier", "MS Sans Serif", "DejaVu Sans", "dejavu sans"})
    EXPECT_TRUE(KxFont::fontAvailable(family)) << family;
  for (const char* family : {"Zqxvw Made Up Family", "", "   "}) EXPECT_FALSE(KxFont::fontAvailable(family)) << family;
  EXPECT_TRUE(KxFont::fontAvailable("Times", true, true));
}

TEST(VrsText, SearchFontGivesPixelSizeAndMetrics) {
  SO<KxBitmapFont> f = font13();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->pixelSize(), 13);
  EXPECT_GT(f->height(), 0);
  EXPECT_GE(f->descent(), 0);
  EXPECT_LT(f->descent(), f->height());
  EXPECT_EQ(f->orientation(), KxBitmapFont::Horizontal);
  EXPECT_EQ(f->dpiX(), 96);
  SO<KxBitmapFont> bold(KxBitmapFont::searchFont("Times", true, true, 20, KxBitmapFont::Vertical, 120, 120));
  ASSERT_TRUE(bold);
  EXPECT_TRUE(bold->bold() && bold->italic());
  EXPECT_EQ(bold->orientation(), KxBitmapFont::Vertical);
  QuietReports q;
  EXPECT_EQ(KxBitmapFont::searchFont("Helvetica", false, false, 0), nullptr);
  EXPECT_EQ(KxBitmapFont::searchFont("Helvetica", false, false, 100000), nullptr);
  EXPECT_EQ(KxBitmapFont::searchFont("Zqxvw Made Up Family", false, false, 12), nullptr);
  EXPECT_EQ(KxBitmapFont::searchFont("Helvetica", false, false, 12, KxBitmapFont::Orientation(30)), nullptr);
  EXPECT_EQ(q.reports(), 4);
}

// Every object of a scene asks for its title font: equal fonts are one
// while any of them is held, and a new one is made once none is.
TEST(VrsText, EqualFontsAreSharedWhileHeld) {
  SO<KxBitmapFont> a = font13();
  ASSERT_TRUE(a);
  SO<KxBitmapFont> b = font13();
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->refCount(), 2);
  for (KxBitmapFont* other : {KxBitmapFont::searchFont("Helvetica", false, false, 14, KxBitmapFont::Horizontal, 96, 96),
                              KxBitmapFont::searchFont("Helvetica", true, false, 13, KxBitmapFont::Horizontal, 96, 96),
                              KxBitmapFont::searchFont("Helvetica", false, false, 13, KxBitmapFont::Vertical, 96, 96),
                              KxBitmapFont::searchFont("Helvetica", false, false, 13, KxBitmapFont::Horizontal, 120, 120),
                              KxBitmapFont::searchFont("Times", false, false, 13, KxBitmapFont::Horizontal, 96, 96)}) {
    SO<KxBitmapFont> held(other);
    ASSERT_TRUE(held);
    EXPECT_NE(held.get(), a.get());
  }
  a = nullptr;
  b = nullptr;
  SO<KxBitmapFont> again = font13();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->refCount(), 1);
  EXPECT_EQ(again->pixelSize(), 13);
}

TEST(VrsText, TurnedFontsTurnTheBitmap) {
  struct Case { KxBitmapFont::Orientation o; bool taller; };
  for (Case c : {Case{KxBitmapFont::Horizontal, false}, Case{KxBitmapFont::Vertical, true}}) {
    SO<KxBitmapText> t(new KxBitmapText(font13(c.o), "MM"));
    EXPECT_EQ(t->bitmapHeight() > t->bitmapWidth(), c.taller) << int(c.o) << ": " << t->bitmapWidth() << " x "
                                                               << t->bitmapHeight();
  }
  SO<KxBitmapText> flat(new KxBitmapText(font13(), "MMMM")), diag(new KxBitmapText(font13(KxBitmapFont::Diagonal), "MMMM"));
  // 45 degrees: a box of nearly equal sides, each about the text's length over sqrt 2 and more
  EXPECT_NEAR(diag->bitmapWidth(), diag->bitmapHeight(), 2);
  EXPECT_GT(diag->bitmapWidth(), flat->bitmapWidth() * 0.7);
  EXPECT_LT(diag->bitmapWidth(), flat->bitmapWidth() + flat->bitmapHeight());
  // read bottom to top: the 90 degree text starts at the bottom
  SO<KxBitmapText> up(new KxBitmapText(font13(KxBitmapFont::Vertical), "M"));
  EXPECT_NEAR(up->anchorY(), 0, 1);
  // setters keep their ranges
  QuietReports q;
  up->setAlignmentH(3);
  up->setAlignmentV(-1);
  EXPECT_EQ(q.reports(), 2);
  EXPECT_EQ(up->alignmentH(), 0);
  EXPECT_EQ(up->alignmentV(), 3);
}

// Vertical codes name the edge of the text at the anchor: bottom (0) puts
// the text above it, top (2) below it; the baseline start is where a
// vector writer begins the string, whatever the alignment.
TEST(VrsText, VerticalCodesAndTheBaselineStart) {
  SO<KxBitmapFont> f(font13());
  const int h = f->height(), d = f->descent();
  struct Case { int alignH, alignV; int boxBottom, boxTop; };
  for (Case c : {Case{0, 0, 0, h}, Case{1, 1, -h / 2, h - h / 2}, Case{2, 2, -h, 0}, Case{0, 3, -d, h - d}}) {
    SO<KxBitmapText> t(new KxBitmapText(f.get(), "-1.25", c.alignH, c.alignV));
    const Area box = t->getPixelBox();
    EXPECT_NEAR(box.y, c.boxBottom, 1) << c.alignV;
    EXPECT_NEAR(box.y + box.height, c.boxTop, 1) << c.alignV;
    // The baseline lies a descent above the box's bottom and starts at its left.
    EXPECT_NEAR(t->baselineY(), box.y + d, 1) << c.alignV;
    EXPECT_NEAR(t->baselineX(), box.x, 1) << c.alignH;
    const double right = c.alignH == 0 ? t->bitmapWidth() : c.alignH == 1 ? t->bitmapWidth() / 2.0 : 0;
    EXPECT_NEAR(box.x + box.width, right, 1) << c.alignH;
  }
  // A turned text reads upward from its baseline start, one ascent right of the box's left.
  SO<KxBitmapText> up(new KxBitmapText(font13(KxBitmapFont::Vertical), "-1.25", 0, 0));
  EXPECT_NEAR(up->baselineX() - up->getPixelBox().x, h - d, 1);
  EXPECT_NEAR(up->baselineY(), up->getPixelBox().y, 1);
}

TEST(VrsText, BitmapTextDrawsAtItsRasterPosition) {
  TextTarget t;
  SO<KxBitmapText> text(new KxBitmapText(font13(), "X", 0, 3));
  t.engine->evaluate(text);
  QImage img = t.image();
  img.save(getenv("KXVRS_PNG_DIR") ? QString(getenv("KXVRS_PNG_DIR")) + "/text-x.png" : QString("/dev/null"));
  // yellow pixels just right of and above the anchor (32, 32), none far from it
  int nearCount = 0, farCount = 0;
  double sumX = 0;
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      QRgb p = img.pixel(x, S - 1 - y);
      if (qRed(p) < 128) continue;
      EXPECT_GT(qGreen(p), 128);
      EXPECT_LT(qBlue(p), 64);
      if (x >= 31 && x <= 32 + 13 && y >= 31 && y <= 32 + 13)
        ++nearCount;
      else
        ++farCount;
      sumX += x;
    }
  EXPECT_GT(nearCount, 8);
  EXPECT_EQ(farCount, 0);
  double leftMean = sumX / nearCount;

  // centred on its anchor
  glClear(GL_COLOR_BUFFER_BIT);
  text->setAlignmentH(1);
  t.engine->evaluate(text);
  img = t.image();
  int count = 0;
  sumX = 0;
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x)
      if (qRed(img.pixel(x, S - 1 - y)) >= 128) {
        ++count;
        sumX += x;
      }
  ASSERT_GT(count, 8);
  // the ink moves left by half the advance and sits about the anchor
  // (between pixels 31 and 32; glyph bearings keep it from being exact)
  EXPECT_NEAR(leftMean - sumX / count, text->bitmapWidth() / 2.0, 0.6);
  EXPECT_NEAR(sumX / count, 31.5, 2.5);

  // a point outside the view draws nothing
  glClear(GL_COLOR_BUFFER_BIT);
  text->setPosition(Vector(5, 5, 0));
  t.engine->evaluate(text);
  img = t.image();
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) ASSERT_LT(qRed(img.pixel(x, y)), 128);
}

TEST(VrsText, FeedbackAnnouncesTextThenBitmapToken) {
  TextTarget t;
  SO<KxBitmapText> text(new KxBitmapText(font13(), "Hello", 1, 1, Vector(0.5, -0.5, 0)));
  uint32_t id = text->markerId();
  ASSERT_GE(id, 2u);
  EXPECT_EQ(MarkerRegistry::lookup(id), text.get());
  std::vector<GLfloat> buf(1024);
  glFeedbackBuffer(GLsizei(buf.size()), GL_3D_COLOR, buf.data());
  glRenderMode(GL_FEEDBACK);
  t.engine->evaluate(text);
  GLint n = glRenderMode(GL_RENDER);
  ASSERT_GE(n, 5 + 7);
  EXPECT_EQ(buf[0], GLfloat(GL_PASS_THROUGH_TOKEN));
  EXPECT_EQ(buf[1], 1.0f);
  EXPECT_EQ(buf[2], GLfloat(GL_PASS_THROUGH_TOKEN));
  EXPECT_EQ(uint32_t(buf[3]), id);
  EXPECT_EQ(buf[4], GLfloat(GL_BITMAP_TOKEN));
  EXPECT_NEAR(buf[5], 48, 0.01);  // window x of 0.5
  EXPECT_NEAR(buf[6], 16, 0.01);  // window y of -0.5
  EXPECT_EQ(n, 12);               // one bitmap, nothing else

  // an empty text gives nothing
  text->setText("");
  glFeedbackBuffer(GLsizei(buf.size()), GL_3D_COLOR, buf.data());
  glRenderMode(GL_FEEDBACK);
  t.engine->evaluate(text);
  EXPECT_EQ(glRenderMode(GL_RENDER), 0);

  // the id goes with the text
  KxBitmapText* raw = text.get();
  text.reset();
  EXPECT_NE(MarkerRegistry::lookup(id), raw);
}
