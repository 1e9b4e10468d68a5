// A formula as a sheet stores it, read from formula XML and drawn on a
// 1440-dpi pixmap: a fraction, a square root and a sum with limits, each part
// checked where the layout put it.
#include "glyph/math_root.h"
#include "content_test_support.h"
#include "glyph/math_template.h"
#include "math_test_support.h"
#include "mathedit/math_xml.h"
#include "mcode/mt_stream.h"
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace Tark;

namespace {

bool dark(QImage const& img, long x, long y)
{
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(int(x), int(y))) < 128;
}

// The number of dark pixels in a rectangle (edges included).
long ink(QImage const& img, long x0, long y0, long x1, long y1)
{
    long n = 0;
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x)
            n += dark(img, x, y);
    return n;
}

// Rows of the rectangle in which at least share of the pixels are dark.
std::vector<long> solid_rows(QImage const& img, long x0, long x1, long y0, long y1, double share)
{
    std::vector<long> rows;
    for (long y = y0; y <= y1; ++y)
        if (ink(img, x0, y, x1, y) >= long(share * double(x1 - x0 + 1)))
            rows.push_back(y);
    return rows;
}

struct Sheet {
    Sheet()
    {
        MathTest::app();
        EXPECT_TRUE(MathTest::init_templates(table, MathTest::shipped_templates_xml()));
    }
    Mut::Ref<MathRootNode> read(std::string const& xml)
    {
        MathEditContentHandler h(&table);
        Xml::Parser p(&h, true, nullptr);
        EXPECT_TRUE(p.parse(xml.data(), unsigned(xml.size()), true));
        return Mut::Ref<MathRootNode>(h.node());
    }
    TemplateTable table;
};

} // namespace

TEST(FormulaXmlImage, FractionRootAndSumInPlace)
{
    Sheet sheet;
    std::string const ns = MathEditContentHandler::nameSpace();
    Mut::Ref<MathRootNode> root = sheet.read(
        "<math xmlns=\"" + ns +
        "\"><plus sgn=\"++\"><expr tmp=\"divide\"><ident>a</ident><ident>b</ident></expr>"
        "<expr tmp=\"sqrt\"><ident>x</ident></expr><expr tmp=\"sum\"><ident>f</ident><ident>i</ident><num>1</num>"
        "<ident>n</ident></expr></plus></math>");
    ASSERT_TRUE(root);

    Qt_Pixmap_Canvas gauge(Extension(0, 0, 1, 1), nullptr, 1440);
    GlyphContext measure(nullptr, root.get(), nullptr, &gauge, &gauge);
    Box box;
    root->request(measure, Box::unconstrained, box);
    ASSERT_GT(box.width, 1000);
    long const margin = 200;
    Qt_Pixmap_Canvas canvas(Extension(0, 0, long(box.ascent) + box.descent + 2 * margin, box.width + 2 * margin),
                            nullptr, 1440);
    canvas.erase(Color::white);
    GlyphContext ctx(nullptr, root.get(), nullptr, &canvas, &canvas);
    Allocation const at(Point(margin, margin + box.ascent), box);
    root->draw(ctx, at);
    QImage const img = canvas.pixmap()->toImage();
    std::string const path = testing::TempDir() + "kxmath_formula_xml.png";
    ASSERT_TRUE(img.save(QString::fromStdString(path)));
    std::printf("formula image: %s\n", path.c_str());

    // The places of the parts, under the root's own math context.
    MathNodeContext m(ctx, MathRootNode::math_style_of(nullptr));
    MathNode* sum = root->node();
    Allocation all, frac, sqrt, big;
    sum->allocate(m, at, all);
    sum->allocate(0, m, all, frac);
    sum->allocate(1, m, all, sqrt);
    sum->allocate(2, m, all, big);
    MathNode* f = sum->operand(0);
    MathNode* s = sum->operand(1);
    MathNode* b = sum->operand(2);
    Allocation num, den, radicand, body, var, from, to;
    m.info.node = f;
    f->allocate(0, m, frac, num);
    f->allocate(1, m, frac, den);
    m.info.node = s;
    s->allocate(0, m, sqrt, radicand);
    m.info.node = b;
    b->allocate(0, m, big, body);
    b->allocate(1, m, big, var);
    b->allocate(2, m, big, from);
    b->allocate(3, m, big, to);

    // Fraction: a over b, with a bar across the fraction between them.
    ASSERT_LT(num.bottom(), den.top());
    EXPECT_GT(ink(img, num.left(), num.top(), num.right(), num.bottom()), 100);
    EXPECT_GT(ink(img, den.left(), den.top(), den.right(), den.bottom()), 100);
    std::vector<long> const bar = solid_rows(img, frac.left() + 10, frac.right() - 10, frac.top(), frac.bottom(), 0.9);
    ASSERT_FALSE(bar.empty());
    EXPECT_GT(bar.front(), num.bottom() - 5) << "bar above the numerator's box";
    EXPECT_LT(bar.back(), den.top() + 5) << "bar below the denominator's box";

    // Root: a bar over the radicand, a sign to its left.
    std::vector<long> const over = solid_rows(img, radicand.left(), radicand.right(), sqrt.top(), radicand.top(), 0.9);
    ASSERT_FALSE(over.empty());
    EXPECT_LT(over.back(), radicand.top() + 5);
    EXPECT_GT(over.front(), sqrt.top() - 5);
    EXPECT_GT(ink(img, sqrt.left(), radicand.top(), radicand.left() - 1, radicand.bottom()), 50);
    EXPECT_GT(ink(img, radicand.left(), radicand.top(), radicand.right(), radicand.bottom()), 100);

    // Sum: n above, i = 1 below, the sign between them, the body right.
    ASSERT_LT(to.bottom(), var.top());
    EXPECT_GT(ink(img, to.left(), to.top(), to.right(), to.bottom()), 30);
    EXPECT_GT(ink(img, var.left(), var.top(), var.right(), var.bottom()), 30);
    EXPECT_GT(ink(img, from.left(), from.top(), from.right(), from.bottom()), 30);
    long const sign_left = std::min(var.left(), to.left()), sign_right = std::max(from.right(), to.right());
    EXPECT_GT(ink(img, sign_left, to.bottom() + 1, sign_right, var.top() - 1), 1000);
    EXPECT_GT(body.left(), sign_right - 5);
    EXPECT_GT(ink(img, body.left(), body.top(), body.right(), body.bottom()), 100);
    // Nothing is drawn outside the formula.
    EXPECT_EQ(ink(img, 0, 0, img.width() - 1, margin / 2), 0);
}

namespace {

// The formula drawn on a white pixmap of the resolution, with a margin; at
// is where its root was drawn.
QImage draw_formula(MathRootNode* root, long dpi, long margin, Allocation& at, std::string const& name)
{
    Qt_Pixmap_Canvas gauge(Extension(0, 0, 1, 1), nullptr, dpi);
    GlyphContext measure(nullptr, root, nullptr, &gauge, &gauge);
    Box box;
    root->request(measure, Box::unconstrained, box);
    Qt_Pixmap_Canvas canvas(Extension(0, 0, long(box.ascent) + box.descent + 2 * margin, box.width + 2 * margin),
                            nullptr, dpi);
    canvas.erase(Color::white);
    GlyphContext ctx(nullptr, root, nullptr, &canvas, &canvas);
    at = Allocation(Point(margin, margin + box.ascent), box);
    root->draw(ctx, at);
    QImage const img = canvas.pixmap()->toImage();
    std::string const path = testing::TempDir() + name;
    EXPECT_TRUE(img.save(QString::fromStdString(path)));
    std::printf("formula image: %s\n", path.c_str());
    return img;
}

} // namespace

// A fraction bar wider than its glyph is drawn from pieces; no two of them
// cover the same pixels, so no column of the bar is darker than the rest.
TEST(FormulaXmlImage, AWideFractionBarHasNoDarkerSpot)
{
    Sheet sheet;
    for (long dpi : {96L, 144L, 200L}) {
        for (std::string const top : {"abcdefghijk", "abcdefghijklmnopq", "xyzw"}) {
            Mut::Ref<MathRootNode> root = sheet.read(std::string("<math xmlns=\"") +
                                                     MathEditContentHandler::nameSpace() +
                                                     "\"><expr tmp=\"divide\"><ident>" + top +
                                                     "</ident><ident>b</ident></expr></math>");
            ASSERT_TRUE(root);
            Allocation at;
            QImage const img = draw_formula(root.get(), dpi, 10, at,
                                            "kxmath_fraction_bar_" + std::to_string(dpi) + top + ".png");
            // The bar's rows: the one inked along most of the width, and
            // those next to it inked as far.
            long const x0 = at.left() + 2, x1 = at.right() - 3;
            auto inked = [&](long y) {
                long n = 0;
                for (long x = x0; x <= x1; ++x)
                    n += qGray(img.pixel(int(x), int(y))) < 250;
                return n;
            };
            long best = at.top();
            for (long y = at.top(); y <= at.bottom(); ++y)
                if (inked(y) > inked(best))
                    best = y;
            std::vector<long> rows;
            long const full = 8 * (x1 - x0 + 1) / 10;
            long first = best, last = best;
            while (inked(first - 1) > full)
                --first;
            while (inked(last + 1) > full)
                ++last;
            for (long y = first; y <= last; ++y)
                rows.push_back(y);
            ASSERT_FALSE(rows.empty()) << top;
            // The darkness of each column across the bar's rows (and one row
            // above and below, where soft edges lie).
            std::vector<long> dark;
            std::string cols;
            for (long x = x0; x <= x1; ++x) {
                long d = 0;
                for (long y = rows.front() - 1; y <= rows.back() + 1; ++y)
                    d += 255 - qGray(img.pixel(int(x), int(y)));
                dark.push_back(d);
                cols += " " + std::to_string(d);
            }
            std::vector<long> sorted = dark;
            std::sort(sorted.begin(), sorted.end());
            long const usual = sorted[sorted.size() / 2];
            EXPECT_LE(sorted.back(), usual + usual / 10) << dpi << " dpi, " << top << ": columns" << cols;
        }
    }
}

// A sum's lower limit wider than the sign keeps the space after the sign
// from the summand: k = 1 does not touch it.
TEST(FormulaXmlImage, ASumsLimitsKeepTheirSpaceFromTheSummand)
{
    Sheet sheet;
    Mut::Ref<MathRootNode> root = sheet.read(
        std::string("<math xmlns=\"") + MathEditContentHandler::nameSpace() +
        "\"><expr tmp=\"sum\"><ident>f</ident><ident>kappa</ident><num>1</num><ident>n</ident></expr></math>");
    ASSERT_TRUE(root);
    for (long dpi : {96L, 144L}) {
        Allocation at;
        QImage const img = draw_formula(root.get(), dpi, dpi / 10, at, "kxmath_sum_" + std::to_string(dpi) + ".png");
        Qt_Pixmap_Canvas gauge(Extension(0, 0, 1, 1), nullptr, dpi);
        GlyphContext g(nullptr, root.get(), nullptr, &gauge, &gauge);
        MathNodeContext m(g, MathRootNode::math_style_of(nullptr));
        MathNode* b = root->node();
        Allocation big, body, from;
        b->allocate(m, at, big);
        m.info.node = b;
        b->allocate(0, m, big, body);
        b->allocate(2, m, big, from);
        // The rightmost ink of the limit and the leftmost of the summand.
        long limit_end = 0, body_start = img.width();
        for (long x = 0; x < img.width(); ++x)
            for (long y = 0; y < img.height(); ++y)
                if (qGray(img.pixel(int(x), int(y))) < 200) {
                    if (x <= from.right() && y >= from.top() && y <= from.bottom())
                        limit_end = std::max(limit_end, x);
                    if (x >= body.left() && y >= body.top() && y <= body.bottom())
                        body_start = std::min(body_start, x);
                }
        // A quarter of an em or more (the em is dpi / 6 at 12 pt): the
        // operator's space and some of the glyphs' own.
        ASSERT_GT(limit_end, from.left()) << dpi << " dpi";
        ASSERT_LT(body_start, body.right()) << dpi << " dpi";
        std::printf("gap at %ld dpi: %ld\n", dpi, body_start - limit_end);
        EXPECT_GE(body_start - limit_end, dpi / 6 / 4) << dpi << " dpi";
    }
}
