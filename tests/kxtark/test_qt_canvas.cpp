#include "tark/qt/tark_qt_canvas.h"

#include "tark_test_support.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using namespace Tark;

namespace {

// A white image at exactly 96 dots per inch.
QImage image96(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    return img;
}

bool dark(QImage const& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// Whether any pixel of the rectangle from (x0, y0) to (x1, y1) is dark.
bool any_dark(QImage const& img, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (dark(img, x, y))
                return true;
    return false;
}

std::vector<unsigned> units(QString const& s)
{
    std::vector<unsigned> u;
    for (QChar c : s)
        u.push_back(c.unicode());
    return u;
}

class QtCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TarkTest::app();
        ASSERT_TRUE(register_math_fonts());
    }
};

} // namespace

TEST_F(QtCanvasTest, FontPixelSizeFollowsResolution)
{
    QImage img = image96(10, 10);
    QPainter p(&img);
    Qt_Canvas c(&p, Extension(0, 0, 10, 10));
    EXPECT_EQ(c.dpi(), Extent(96, 96));
    c.font(Font("Helvetica", 240), Gauge::local8bit, 0);
    EXPECT_EQ(p.font().pixelSize(), 16);
    EXPECT_EQ(c.twips_to_pixel(Extent(1440, 720)), Extent(96, 48));

    Qt_Pixmap_Canvas pc(Extension(0, 0, 30, 20), nullptr, 1440);
    EXPECT_EQ(pc.dpi(), Extent(1440, 1440));
    EXPECT_EQ(pc.pixmap()->size(), QSize(20, 30));
    pc.font(Font("Helvetica", 240), Gauge::local8bit, 0);
    EXPECT_EQ(pc.painter()->font().pixelSize(), 240);
    EXPECT_EQ(pc.twips_to_pixel(Extent(1440, 7)), Extent(1440, 7));
}

TEST_F(QtCanvasTest, CharacterSets)
{
    Qt_Pixmap_Canvas c(Extension(0, 0, 1, 1), nullptr, 96);
    c.font(Font("Helvetica", 240), Gauge::windows1252, 0);
    EXPECT_EQ(c.qstring("a\x80" "b", 3), QString::fromUtf8("a\xe2\x82\xac" "b"));
    EXPECT_EQ(c.qstring("a\x81" "b", 3), QString("ab"));
    EXPECT_EQ(c.qstring("abc", -1), QString());
    EXPECT_EQ(c.qstring(nullptr, 3), QString());

    c.font(Font("QV Math Ext", 240), Gauge::symbol, 0);
    EXPECT_EQ(units(c.qstring("A", 1)), (std::vector<unsigned>{0xF041}));
    c.font(Font("Standard Symbols L", 240), Gauge::symbol, 0);
    EXPECT_EQ(units(c.qstring("a\x80" "D", 3)), (std::vector<unsigned>{0x03B1, 0, 0x0394}));
    c.font(Font("OpenSymbol", 240), Gauge::symbol, 0);
    EXPECT_EQ(units(c.qstring("a1\xd4", 3)), (std::vector<unsigned>{0xE0B7, 0, 0x2122}));
    c.font(Font("Symbol", 240), Gauge::symbol, 0);
    EXPECT_EQ(units(c.qstring("a", 1)), (std::vector<unsigned>{0x61}));
}

TEST(TarkEncodings, TablesAgreeWithTheirSources)
{
    // Windows-1252: identity outside 0x80-0x9F, five undefined bytes.
    EXPECT_EQ(cp1252_to_unicode(0x41), 0x41);
    EXPECT_EQ(cp1252_to_unicode(0xE9), 0xE9);
    EXPECT_EQ(cp1252_to_unicode(0x9F), 0x178);
    for (unsigned b : {0x00u, 0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du})
        EXPECT_EQ(cp1252_to_unicode(static_cast<unsigned char>(b)), 0) << b;
    // Symbol: the readings and the undefined codes.
    struct {
        unsigned char b;
        unsigned short u;
    } const sym[] = {{0x20, 0x20},   {0x44, 0x394},  {0x57, 0x3A9},  {0x6D, 0x3BC},  {0xA4, 0x2215},
                     {0xD3, 0xF6D9}, {0xD2, 0xF6DA}, {0xD4, 0xF6DB}, {0x60, 0xF8E5}, {0xFE, 0xF8FE},
                     {0xF0, 0},      {0xFF, 0},      {0x7F, 0},      {0x1F, 0},      {0xF2, 0x222B}};
    for (auto const& s : sym)
        EXPECT_EQ(symbol_to_unicode(2, s.b), s.u) << int(s.b);
    int corporate = 0;
    for (int b = 0; b < 256; ++b) {
        unsigned short const u = symbol_to_unicode(2, static_cast<unsigned char>(b));
        corporate += u >= 0xF8E5 && u <= 0xF8FE;
    }
    EXPECT_EQ(corporate, 26);
    EXPECT_EQ(symbol_to_unicode(3, 0x7C), 0x2223);
    EXPECT_EQ(symbol_to_unicode(3, 0xE2), 0xE024);
    EXPECT_EQ(symbol_to_unicode(3, 0xF5), 0);
    EXPECT_EQ(symbol_to_unicode(3, 0xF1), 0x232A);
    EXPECT_EQ(symbol_to_unicode(1, 0xC8), 0xF0C8);
}

TEST_F(QtCanvasTest, MathExtensionFontMetrics)
{
    Qt_Pixmap_Canvas c(Extension(0, 0, 1, 1), nullptr, 1440);
    c.font(Font("QV Math Ext", 240), Gauge::symbol, 0);
    EXPECT_EQ(QFontInfo(c.painter()->font()).family(), "QV Math Ext");
    // U+F0C8 hangs three em below the baseline.
    EXPECT_EQ(c.font_descent(), 720);
    EXPECT_EQ(c.font_ascent(), 192); // 720 * 800 / 3000, rounded
    // Selected with another character set it reports the font's own metrics.
    c.font(Font("QV Math Ext", 240), Gauge::windows1252, 0);
    EXPECT_EQ(c.font_descent(), 240);
    EXPECT_EQ(c.font_ascent(), 240);

    // Every glyph the layout draws exists.
    QFontMetrics fm(c.painter()->font());
    unsigned const codes[] = {
        0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
        0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E,
        0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E,
        0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D,
        0x5E, 0x5F, 0x60, 0x61, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72,
        0x73, 0x74, 0x75, 0x76, 0x7B, 0x7C, 0x7D, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
        0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
        0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC7, 0xC8,
        0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD5, 0xD6};
    for (unsigned code : codes)
        EXPECT_TRUE(fm.inFontUcs4(0xF000 + code)) << std::hex << code;

    // Known boxes: the size-4 right brace is 3 em deep and 1.05 em wide,
    // the bar 0.6 em wide.
    c.font(Font("QV Math Ext", 240), Gauge::symbol, 0);
    Box ink;
    long l = 0, r = 0;
    c.text_metrics("\xc8", 1, ink, l, r);
    EXPECT_EQ(ink.width, 252);
    EXPECT_EQ(ink.descent, 720);
    EXPECT_EQ(l, 45);
    EXPECT_EQ(c.text_box("\xc5\xc5", 2), Box(288, 192, 720));

    QFont open("QV Math Open Face");
    open.setPixelSize(1000);
    QFontMetrics om(open);
    EXPECT_EQ(QFontInfo(open).family(), "QV Math Open Face");
    for (char ch = 'A'; ch <= 'Z'; ++ch)
        EXPECT_TRUE(om.inFont(QChar(ch))) << ch;
    EXPECT_EQ(om.horizontalAdvance(QChar('Q')), 765);
}

TEST_F(QtCanvasTest, FontSetUpOnlyOnChange)
{
    Qt_Pixmap_Canvas c(Extension(0, 0, 1, 1), nullptr, 1440);
    Font f("DejaVu Sans", 240);
    c.font(f, Gauge::local8bit, 0);
    EXPECT_GT(c.font_ascent(), 0);
    c.painter()->setFont(QFont("DejaVu Serif")); // a change the canvas does not know of
    c.font(Font("DejaVu Sans", 240), Gauge::local8bit, 30); // equal description
    EXPECT_EQ(c.painter()->font().family(), "DejaVu Serif");
    EXPECT_EQ(c.text_angle(), 30);
    c.font(f, Gauge::windows1252, 0); // another character set sets it up again
    EXPECT_EQ(c.painter()->font().family(), "DejaVu Sans");
    long const ex = c.font_ex();
    EXPECT_GT(ex, 0);
    EXPECT_LT(ex, c.font_X_height());
    c.painter()->setFont(QFont("DejaVu Sans", 2));
    EXPECT_EQ(c.font_ex(), ex); // served from the cache
}

TEST_F(QtCanvasTest, PaintEventRectBecomesExclusiveDamage)
{
    QImage img = image96(200, 100);
    QPainter p(&img);
    QPaintEvent ev(QRect(QPoint(10, 20), QPoint(109, 59)));
    Qt_Canvas c(&p, &ev, Extension(0, 0, 100, 200));
    EXPECT_EQ(c.damaged_rect(), Rect(20, 10, 60, 110));
    EXPECT_TRUE(c.damaged(Rect(60, 110, 70, 120))); // touching corner
    EXPECT_FALSE(c.damaged(Rect(61, 0, 70, 5)));
    EXPECT_TRUE(c.any_real_damage());
    c.add_translation(Point(100, 0));
    EXPECT_TRUE(c.damaged(Rect(20, 10, 30, 20)));  // now at x 110..120: touches
    EXPECT_FALSE(c.damaged(Rect(20, 11, 30, 20))); // one pixel apart
    EXPECT_TRUE(c.damaged(Extension(20, 10, 30, 20)));        // absolute: unmoved
    EXPECT_EQ(c.really_damaged(Rect(0, 0, 1, 1)), c.damaged(Rect(0, 0, 1, 1)));
}

TEST_F(QtCanvasTest, InitialBrushFillsBlackAndEraseUsesDamage)
{
    QImage img = image96(40, 40);
    QPainter p(&img);
    Qt_Canvas c(&p, Extension(10, 10, 50, 50)); // canvas (10, 10) is pixel (0, 0)
    c.fill_rect(Rect(12, 12, 20, 20));
    EXPECT_TRUE(dark(img, 5, 5));
    EXPECT_FALSE(dark(img, 12, 12));
    c.brush(Brush(Brush::solid, Color(255, 0, 0)));
    c.fill_rect(Rect(30, 30, 35, 35));
    EXPECT_EQ(QColor(img.pixel(22, 22)), QColor(255, 0, 0));
    c.erase(Color(0, 0, 255));
    EXPECT_EQ(QColor(img.pixel(39, 39)), QColor(0, 0, 255));
    EXPECT_FALSE(c.clip_rect(nullptr));
    c.clip_rect(Rect(10, 10, 20, 20));
    Rect got;
    EXPECT_TRUE(c.clip_rect(&got));
    EXPECT_EQ(got, Rect(10, 10, 20, 20));
    c.no_clip_rect();
    EXPECT_FALSE(c.clip_rect(&got));
}

TEST_F(QtCanvasTest, DashedPolyLineCarriesPatternRoundCorners)
{
    // At 96 dpi a pen of width 1 dashes 8 on, 8 off.
    Qt_Pixmap_Canvas c(Extension(0, 0, 40, 60), nullptr, 96);
    c.erase(Color::white);
    c.pen(Pen(1, Color::black, Pen::dashed), true);
    EXPECT_DOUBLE_EQ(c.dash_len(), 8.0);
    Point const a[] = {Point(0, 5), Point(12, 5), Point(12, 30)};
    c.poly_line(a, 3, false);
    Point const b[] = {Point(20, 5), Point(32, 5)};
    c.poly_line(b, 2, false);
    QImage const img = c.pixmap()->toImage();
    EXPECT_TRUE(dark(img, 4, 5));
    EXPECT_FALSE(dark(img, 11, 5)); // gap before the corner
    EXPECT_FALSE(dark(img, 12, 7)); // the gap runs on round the corner
    EXPECT_TRUE(dark(img, 12, 12)); // next dash: y 9 to 17
    EXPECT_FALSE(dark(img, 12, 21));
    EXPECT_TRUE(dark(img, 12, 27));
    EXPECT_TRUE(dark(img, 26, 5)); // a new poly_line starts with a whole dash
    EXPECT_FALSE(dark(img, 30, 5));
}

TEST_F(QtCanvasTest, ShortDashedLinesConsumePhase)
{
    Qt_Pixmap_Canvas c(Extension(0, 0, 20, 20), nullptr, 96);
    c.erase(Color::white);
    Pen const dashed(1, Color::black, Pen::dashed);
    c.pen(dashed, true);
    c.line(Point(0, 5), Point(12, 5)); // leaves 4 to go before the next dash
    c.line(Point(0, 10), Point(1, 10)); // length 1: still in the gap
    QImage img = c.pixmap()->toImage();
    EXPECT_FALSE(dark(img, 0, 10));
    EXPECT_FALSE(dark(img, 1, 10));
    c.line(Point(0, 15), Point(5, 15), Pen(1, Color::black, Pen::solid), false);
    EXPECT_EQ(c.pen(), dashed);
}

TEST_F(QtCanvasTest, MathGlyphsDrawWhereTheirBoxesSay)
{
    // 240 twips at 96 dpi: 16 pixels to the em; U+F0C8 hangs 48 pixels.
    Qt_Pixmap_Canvas c(Extension(0, 0, 80, 80), nullptr, 96);
    c.erase(Color::white);
    c.font(Font("QV Math Ext", 240), Gauge::symbol, 0);
    EXPECT_EQ(c.font_descent(), 48);
    c.text("\xc8", 1, Point(10, 10));
    c.font(Font("QV Math Ext", 240), Gauge::symbol, 90); // rotated a quarter turn
    c.text("\xc8", 1, Point(10, 75));
    QImage const img = c.pixmap()->toImage();
    // The brace hangs from the baseline to 48 pixels below it, its ink
    // within 3 to 15 pixels of the origin.
    EXPECT_TRUE(any_dark(img, 10, 12, 26, 14));
    EXPECT_TRUE(any_dark(img, 10, 30, 26, 32));
    EXPECT_TRUE(any_dark(img, 10, 54, 26, 56));
    EXPECT_FALSE(any_dark(img, 0, 0, 79, 8)); // nothing above it
    EXPECT_FALSE(any_dark(img, 0, 10, 11, 58));
    EXPECT_FALSE(any_dark(img, 27, 10, 79, 58));
    // The turned glyph runs to the right of its origin and up from it.
    EXPECT_TRUE(any_dark(img, 20, 64, 40, 72));
    EXPECT_TRUE(any_dark(img, 48, 64, 56, 72));
    EXPECT_FALSE(any_dark(img, 0, 76, 79, 79));
}

TEST_F(QtCanvasTest, PaintEventPixmapCanvasStartsAtTheEventRect)
{
    QPixmap pm(30, 20);
    pm.fill(Qt::white);
    QPaintEvent ev(QRect(100, 50, 30, 20));
    {
        Qt_Pixmap_Canvas c(&ev, Extension(0, 0, 500, 500), &pm);
        EXPECT_EQ(c.damaged_rect(), Rect(0, 0, 20, 30));
        c.fill_rect(Rect(52, 102, 55, 105)); // canvas point (102, 52) is pixel (2, 2)
        int x = 0, y = 0;
        c.to_pixels(Point(100, 50), x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
    QImage const img = pm.toImage();
    EXPECT_TRUE(dark(img, 3, 3));
    EXPECT_FALSE(dark(img, 1, 1));
}

// A long number's prefixes measured from one shaping of the whole match
// each prefix measured alone, in text fonts, styles, sizes and resolutions.
TEST_F(QtCanvasTest, LongDigitRunPrefixesMatchThoseMeasuredAlone)
{
    std::mt19937 rng(118);
    for (unsigned dpi : {96u, 1440u})
        for (char const* family : {"Helvetica", "DejaVu Sans", "DejaVu Serif", "Liberation Serif", "STIX"})
            for (long size : {197L, 240L, 333L})
                for (bool italic : {false, true}) {
                    uint32_t const seed = uint32_t(rng());
                    std::mt19937 digits(seed);
                    std::string t(700, '0');
                    for (char& ch : t)
                        ch = char('0' + digits() % 10);
                    Qt_Pixmap_Canvas c(Extension(0, 0, 10, 10), nullptr, dpi);
                    c.font(Font(family, size, false, italic), italic ? Gauge::windows1252 : Gauge::local8bit, 0);
                    long const n = long(t.size());
                    for (long k = 0; k <= n; k += k < 300 ? 1 : 7)
                        EXPECT_EQ(c.text_prefix_width(t.data(), n, k), long(c.text_extent(t.data(), k).width))
                            << family << " " << size << (italic ? " italic" : "") << " at " << dpi << " dpi, prefix "
                            << k << ", seed " << seed;
                    EXPECT_EQ(c.text_prefix_width(t.data(), n, n + 5), long(c.text_extent(t.data(), n).width));
                }
    // Short runs and other text are measured as text_extent measures them.
    Qt_Pixmap_Canvas c(Extension(0, 0, 10, 10), nullptr, 96);
    c.font(Font("DejaVu Sans", 240), Gauge::local8bit, 0);
    // A run changed where it stands is measured anew, not from what its
    // place held before.
    std::string run(700, '7');
    EXPECT_EQ(c.text_prefix_width(run.data(), 700, 500), long(c.text_extent(run.data(), 500).width));
    std::fill(run.begin() + 100, run.end(), 'W');
    EXPECT_EQ(c.text_prefix_width(run.data(), 700, 500), long(c.text_extent(run.data(), 500).width));
    std::fill(run.begin() + 100, run.end(), '1');
    run[300] = 'x';
    EXPECT_EQ(c.text_prefix_width(run.data(), 700, 500), long(c.text_extent(run.data(), 500).width));
    std::string const words(400, 'W');
    EXPECT_EQ(c.text_prefix_width(words.data(), 400, 123), long(c.text_extent(words.data(), 123).width));
    EXPECT_EQ(c.text_prefix_width("12345", 5, 3), long(c.text_extent("123", 3).width));
    EXPECT_EQ(c.text_prefix_width("12345", 5, 0), 0);
}
