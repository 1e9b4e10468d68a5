// The generated math fonts: every code the layout can draw has a glyph with
// a real shape, and kernel results typeset with them look like the committed
// reference picture.
#include "content_test_support.h"
#include "kernel_content.h"
#include "glyph/math_string.h"
#include "glyph/math_template.h"
#include "layout/layout_extop.h"
#include "math_test_support.h"
#include "mathedit/mt_2d_parser.h"
#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"

#include "../support/kalix_pipe.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace Tark;

namespace {

QRawFont raw_font(char const* family)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(100);
    return QRawFont::fromFont(f);
}

std::string hex(unsigned code)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02X", code);
    return b;
}

// The codes drawn in the extension font while the dictionary's operators
// are requested and drawn for every height from nothing to well beyond the
// largest glyph, in text and display style.
std::set<unsigned> drawn_ext_codes()
{
    char const* const prefix[] = {"(", "[", "&LeftCeiling;", "&LeftFloor;", "{", "&LeftAngleBracket;", "|",
                                  "&Verbar;", "&Vee;", "&CirclePlus;", "&CircleDot;", "&Sum;", "&Union;",
                                  "&UnionPlus;", "&SquareUnion;", "&Wedge;", "&CircleTimes;", "&coprod;",
                                  "&prod;", "&Intersection;", "&Integral;", "&ContourIntegral;", "&Sqrt;"};
    char const* const postfix[] = {")", "]", "&RightCeiling;", "&RightFloor;", "}", "&RightAngleBracket;", "|",
                                   "&Verbar;", "&OverBar;", "&UnderBar;"};
    char const* const infix[] = {"/", "\\", "|", "&SmallCircle;"};
    MathTest::Logged l;
    TemplateTable table;
    std::vector<Mut::Ref<LayoutOp>> ops;
    for (auto t : prefix)
        ops.emplace_back(table.get_layout_op(t, LayoutOp::prefix));
    for (auto t : postfix)
        ops.emplace_back(table.get_layout_op(t, LayoutOp::postfix));
    for (auto t : infix)
        ops.emplace_back(table.get_layout_op(t, LayoutOp::infix));
    ops.emplace_back(new LayoutRadicalOp);
    ops.emplace_back(new LayoutOverBarOp);
    Point const at(300, 300);
    for (bool display : {false, true}) {
        l.ctx.info.displaystyle = display;
        for (auto& op : ops) {
            EXPECT_NE(dynamic_cast<LayoutExtOp*>(op.get()), nullptr) << op->text().unparse();
            Box box;
            op->request(l.ctx, Box::unconstrained, box);
            op->draw(l.ctx, Allocation(at, Box::unconstrained));
            for (long h = 0; h <= 2400; h += 12) {
                Box const target(200, h / 2, h - h / 2);
                op->request(l.ctx, target, box);
                op->draw(l.ctx, Allocation(at, box));
            }
        }
    }
    std::set<unsigned> codes;
    for (auto const& t : l.canvas.in("QV Math Ext"))
        codes.insert(t.byte);
    return codes;
}

} // namespace

TEST(XvfbMathFonts, EveryCodeTheLayoutAndTheNamedCharactersDrawHasAGlyph)
{
    MathTest::app();
    std::set<unsigned> ext = drawn_ext_codes();
    // The sizes, the pieces of every extensible family and both styles of
    // the big operators were reached.
    for (unsigned c : {0x28u, 0xC3u, 0x30u, 0x42u, 0x40u, 0xC8u, 0x3Cu, 0x3Eu, 0x74u, 0x75u, 0x76u, 0x73u, 0x50u,
                       0x58u, 0x52u, 0x5Au, 0xAFu, 0xB0u, 0xC5u, 0xD6u})
        EXPECT_EQ(ext.count(c), 1u) << hex(c);
    // Every named character and every plain character of the extension and
    // open-face classes.
    std::set<unsigned> open;
    for (unsigned n = 0; n < mathml_entity_count(); ++n) {
        std::string const name = std::string("&") + mathml_entity(n) + ";";
        MathString s;
        ASSERT_TRUE(MathString::parse_cdata(s, name.data(), unsigned(name.size()))) << name;
        for (unsigned i = 0; i < s.count(); ++i) {
            MathString::Font f;
            char const* b;
            unsigned len;
            s.component(i, f, b, len);
            for (unsigned k = 0; k < len; ++k)
                if (f == MathString::ext)
                    ext.insert(static_cast<unsigned char>(b[k]));
                else if (f == MathString::openface)
                    open.insert(static_cast<unsigned char>(b[k]));
        }
    }
    for (char c : std::string("()/[\\]{|}"))
        ext.insert(static_cast<unsigned char>(c));
    EXPECT_EQ(open.size(), 26u);

    QRawFont const ext_font = raw_font("QV Math Ext");
    QRawFont const open_font = raw_font("QV Math Open Face");
    ASSERT_EQ(ext_font.familyName(), "QV Math Ext");
    ASSERT_EQ(open_font.familyName(), "QV Math Open Face");
    for (unsigned c : ext) {
        ASSERT_TRUE(ext_font.supportsCharacter(0xF000 + c)) << hex(c);
        // A glyph with ink, not an empty outline.
        quint32 index = 0;
        int n = 1;
        QChar const ch(0xF000 + c);
        ASSERT_TRUE(ext_font.glyphIndexesForChars(&ch, 1, &index, &n));
        EXPECT_FALSE(ext_font.pathForGlyph(index).isEmpty()) << hex(c);
    }
    for (unsigned c : open)
        EXPECT_TRUE(open_font.supportsCharacter(c)) << char(c);
    for (char c : std::string("abcxyz0123456789+-=()"))
        EXPECT_TRUE(open_font.supportsCharacter(QChar(c))) << c;
}

// Real outlines: a parenthesis of any size is a thin curved stroke, ink on
// far less than its box (a filled rectangle would ink all of it), and taller
// sizes are taller.
TEST(XvfbMathFonts, ParenthesesAreStrokesNotBlocks)
{
    MathTest::app();
    QFont font("QV Math Ext");
    font.setPixelSize(60);
    QFontMetrics const fm(font);
    for (auto const& row : {std::vector<unsigned>{0x28, 0xA1, 0xB3, 0xB5, 0xC3},
                            std::vector<unsigned>{0x29, 0xA2, 0xB4, 0xB6, 0x21}}) {
        int last_height = 0;
        for (unsigned c : row) {
            QString const s(QChar(0xF000 + c));
            QRect const r = fm.boundingRect(s);
            QImage img(r.width() + 8, r.height() + 8, QImage::Format_RGB32);
            img.fill(Qt::white);
            {
                QPainter p(&img);
                p.setFont(font);
                p.setPen(Qt::black);
                p.drawText(4 - r.left(), 4 - r.top(), s);
            }
            long inked = 0, x0 = img.width(), x1 = -1, y0 = img.height(), y1 = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qGray(img.pixel(x, y)) < 128) {
                        ++inked;
                        x0 = std::min<long>(x0, x), x1 = std::max<long>(x1, x);
                        y0 = std::min<long>(y0, y), y1 = std::max<long>(y1, y);
                    }
            ASSERT_GT(inked, 0) << hex(c);
            double const share = double(inked) / double((x1 - x0 + 1) * (y1 - y0 + 1));
            EXPECT_LT(share, 0.4) << hex(c);
            EXPECT_GT(y1 - y0, last_height) << hex(c);
            last_height = int(y1 - y0);
        }
    }
}

namespace {

// A pixmap canvas that notes every character it is asked to draw that its
// font lacks (Qt would show a box or another font's glyph for it).
class CheckingCanvas : public Qt_Pixmap_Canvas {
public:
    CheckingCanvas(Extension const& e, long dpi) : Qt_Pixmap_Canvas(e, nullptr, dpi) {}
    void text(char const* t, long n, Point p) override
    {
        QString const s = qstring(t, n);
        QRawFont const raw = QRawFont::fromFont(painter()->font());
        for (QChar c : s)
            if (c != QLatin1Char(' ') && !raw.supportsCharacter(c))
                missing.push_back(raw.familyName().toStdString() + " U+" + hex(c.unicode()));
        Qt_Pixmap_Canvas::text(t, n, p);
    }
    std::vector<std::string> missing;
};

// Gray levels of an image averaged over cells of 4 by 4 pixels.
std::vector<int> cells(QImage const& img)
{
    std::vector<int> out;
    for (int y = 0; y + 4 <= img.height(); y += 4)
        for (int x = 0; x + 4 <= img.width(); x += 4) {
            int sum = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    sum += qGray(img.pixel(x + dx, y + dy));
            out.push_back(sum / 16);
        }
    return out;
}

} // namespace

// Typeset results of the real kernel, drawn one under the other at 240 dpi
// (40 pixels to the em), against tests/fixtures/math_fonts_reference.png.
// A changed picture on purpose: copy the image this test writes over it.
TEST(XvfbMathFonts, KernelFormulasLookLikeTheReference)
{
    MathTest::app();
    std::vector<std::string> const values = {"x^2/(y+1)",
                                             "[1, 2, 3]",
                                             "f(x) + sqrt(x)",
                                             "sum(1/k^2, k = 1..n)",
                                             "int(f(x), x = 0..1)",
                                             "array(1..2, 1..2, [[1, 2], [3, 4]])",
                                             "(a+b)^(c+d)"};
    MathTest::KernelContents written(values);
    ASSERT_TRUE(written.ready(values.size()));

    long const dpi = 240, margin = 20, gap = 24;
    MathStyle style;
    std::vector<QImage> pictures;
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < values.size(); ++i) {
        Mut::Ref<MathNode> node = written.read(i);
        ASSERT_TRUE(node) << values[i] << "\n" << written.out;
        std::printf("%s: %s\n", values[i].c_str(), MathTest::show(node.get()).c_str());
        Qt_Pixmap_Canvas gauge(Extension(0, 0, 1, 1), nullptr, dpi);
        MathNodeContext measure(GlyphContext(nullptr, nullptr, nullptr, &gauge, &gauge), &style);
        Box box;
        node->request(measure, Box::unconstrained, box);
        CheckingCanvas canvas(Extension(0, 0, long(box.ascent) + box.descent, box.width), dpi);
        canvas.erase(Color::white);
        MathNodeContext ctx(GlyphContext(nullptr, nullptr, nullptr, &canvas, &canvas), &style);
        node->draw(ctx, Allocation(Point(0, box.ascent), Box::unconstrained));
        for (auto const& m : canvas.missing)
            missing.push_back(std::string(values[i]) + ": " + m);
        pictures.push_back(canvas.pixmap()->toImage());
    }
    EXPECT_TRUE(missing.empty()) << missing.front();

    int width = 0, height = margin;
    for (auto const& p : pictures) {
        width = std::max(width, p.width());
        height += p.height() + gap;
    }
    QImage sheet(width + 2 * margin, height - gap + margin, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter p(&sheet);
        int y = margin;
        for (auto const& pic : pictures) {
            p.drawImage(margin, y, pic);
            y += pic.height() + gap;
        }
    }
    std::string const path = testing::TempDir() + "kxmath_fonts_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(sheet.save(QString::fromStdString(path)));
    std::printf("formulas: %s\n", path.c_str());

    QImage const ref(QString::fromStdString(MathTest::fixture_path("math_fonts_reference.png")));
    ASSERT_FALSE(ref.isNull());
    // Loosely: sizes within a few pixels, and on cells of 4 by 4 pixels few
    // that differ much (the rasteriser's antialiasing may vary).
    ASSERT_NEAR(sheet.width(), ref.width(), 8) << path;
    ASSERT_NEAR(sheet.height(), ref.height(), 8) << path;
    QImage const a = sheet.copy(0, 0, std::min(sheet.width(), ref.width()), std::min(sheet.height(), ref.height()));
    QImage const b = ref.copy(0, 0, a.width(), a.height());
    std::vector<int> const ca = cells(a), cb = cells(b);
    long differ = 0, inked = 0;
    for (std::size_t i = 0; i < ca.size(); ++i) {
        inked += cb[i] < 224;
        differ += std::abs(ca[i] - cb[i]) > 96;
    }
    ASSERT_GT(inked, 0);
    EXPECT_LT(double(differ) / double(inked), 0.05) << differ << " of " << inked << " cells differ: " << path;
}
