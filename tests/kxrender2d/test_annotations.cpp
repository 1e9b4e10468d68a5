// The 2D parts of a plot drawn for the 3D renderer: into a pixmap with the
// scene rectangles reported, and as the start of an EPS file.
#include "render2d_print_test.h"
#include "render2d/render2d_scene.h"

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace Graph2d;
using namespace R2dTest;

namespace {

// 100 x 50 mm, blue with a 5 mm margin inside a 2 mm dark red border; one
// green 3D scene with a 3 mm yellow border.
std::string const k3d = canvasXml("Width=\"100\" Height=\"50\" BorderWidth=\"2\" BorderColor=\"#c00000\" "
                                  "BackgroundColor=\"#2040e0\" TopMargin=\"5\" BottomMargin=\"5\" "
                                  "LeftMargin=\"5\" RightMargin=\"5\"",
                                  0,
                                  "<Scene3d BackgroundColor=\"#00ff00\" BorderWidth=\"3\" BorderColor=\"#ffff00\" "
                                  "TopMargin=\"0\" BottomMargin=\"0\" LeftMargin=\"0\" RightMargin=\"0\"/>");

// Holds one document for the length of a test. Empty text is not read at all, which leaves a
// document without a root element; that is how the test without a root gets its input.
struct Doc {
    explicit Doc(std::string const& xml) : doc(new PlotDom::PlotDocument)
    {
        app();
        if (!xml.empty())
            readInto(doc, xml);
    }
    ~Doc() { doc->tearDown(); }
    Mut::Ref<PlotDom::PlotDocument> doc;
};


} // namespace

TEST(SceneAnnotations, PixmapShowsTheSceneInTheRectangleItReports)
{
    Doc d(k3d);
    QPixmap pm(400, 200);
    pm.fill(Qt::white);
    // The 7 stands for earlier content. It must survive at index 0, so the frame is read from
    // indices 1 to 4 and the plot rectangle from 5 to 8, each as top, left, bottom, right.
    std::vector<long> rects{7};
    ASSERT_TRUE(renderSceneAnnotations(d.doc, 0, 0, 400, 200, 0, 0, false, &pm, 100, false, rects));
    ASSERT_EQ(rects.size(), 9u); // appended to what was there
    Tark::Rect const frame(rects[1], rects[2], rects[3], rects[4]);
    Tark::Rect const plot(rects[5], rects[6], rects[7], rects[8]);
    QImage const img = pm.toImage();
    keep(img, "annotations_3d");
    // 2 mm canvas border, 5 mm margins and a 3 mm scene border at 100 dpi.
    EXPECT_NEAR(frame.left, 8, 1);
    // At 100 dpi 5 mm are 19.7 pixels and 3 mm are 11.8, so the plot rectangle begins 20 + 12 = 32
    // pixels inside the frame.
    EXPECT_NEAR(plot.left - frame.left, 20 + 12, 2);
    EXPECT_NEAR(frame.bottom - plot.bottom, 20 + 12, 2);
    // Samples a coarse lattice, starting one pixel inside the edges so that rounding of the
    // rectangle cannot hit the border.
    for (int x = plot.left + 1; x < plot.right; x += 37)
        for (int y = plot.top + 1; y < plot.bottom; y += 23)
            ASSERT_TRUE(near(img.pixel(x, y), 0, 255, 0)) << x << "," << y;
    int const cy = (plot.top + plot.bottom) / 2;
    // Five pixels outside the plot rectangle is still within the 12 pixel scene border. Five
    // inside the frame falls in the 20 pixel margin, and column 2 in the 8 pixel canvas border.
    EXPECT_TRUE(near(img.pixel(plot.left - 5, cy), 255, 255, 0));
    EXPECT_TRUE(near(img.pixel((plot.left + plot.right) / 2, plot.bottom + 5), 255, 255, 0));
    EXPECT_TRUE(near(img.pixel(frame.left + 5, cy), 0x20, 0x40, 0xe0));
    EXPECT_TRUE(near(img.pixel(2, cy), 0xc0, 0, 0));
}

TEST(SceneAnnotations, WithoutARootNothingIsDrawnNorWritten)
{
    Doc d("");
    QPixmap pm(50, 50);
    pm.fill(Qt::white);
    std::vector<long> rects;
    // A missing root counts as success for the pixmap, with no rectangles added, but as failure
    // for the EPS file.
    EXPECT_TRUE(renderSceneAnnotations(d.doc, 0, 0, 50, 50, 0, 0, true, &pm, 100, false, rects));
    EXPECT_TRUE(rects.empty());
    EXPECT_EQ(pm.toImage().pixel(25, 25), QColor(Qt::white).rgb());
    std::ostringstream out;
    EXPECT_FALSE(renderSceneAnnotationsEPS(d.doc, out, "x"));
    EXPECT_FALSE(renderSceneAnnotationsEPS(nullptr, out, "x"));
    EXPECT_TRUE(out.str().empty());
}

TEST(SceneAnnotations, EpsPrologTextFollowsTheKitsProlog)
{
    Doc d(k3d);
    std::ostringstream plain, extra;
    ASSERT_TRUE(renderSceneAnnotationsEPS(d.doc, plain, nullptr));
    ASSERT_TRUE(renderSceneAnnotationsEPS(d.doc, extra, "/myProlog { } def\n"));
    std::string const p = plain.str(), e = extra.str();
    std::size_t const endP = p.find("%%EndProlog"), endE = e.find("%%EndProlog");
    ASSERT_NE(endP, std::string::npos);
    ASSERT_NE(endE, std::string::npos);
    // Comparing the whole text up to the end mark shows that the extra text comes last in the
    // prolog and changes nothing before it.
    EXPECT_EQ(e.substr(0, endE), p.substr(0, endP) + "/myProlog { } def\n");
    // The page is left open: whoever writes the file adds showpage and the end mark, as the
    // Ghostscript test does.
    EXPECT_EQ(p.find("showpage"), std::string::npos);
    EXPECT_EQ(p.find("%%EOF"), std::string::npos);
}

TEST(XvfbSceneAnnotations, GhostscriptRendersTheEpsWithTheSceneInside)
{
    Doc d(k3d);
    std::string const eps = tempPath(".eps"), png = eps + ".png";
    {
        // The inner block closes the stream, so the file is complete on disk before Ghostscript
        // opens it.
        std::ofstream f(eps);
        ASSERT_TRUE(renderSceneAnnotationsEPS(d.doc, f, nullptr));
        f << "showpage\n%%EOF\n";
    }
    std::string out;
    // At 72 dpi one pixel is one point, and the crop option makes the image as large as the
    // bounding box: 100 mm give 283 pixels.
    ASSERT_EQ(run("gs -q -dSAFER -dNOPAUSE -dBATCH -dEPSCrop -sDEVICE=png16m -r72 -sOutputFile=" + png + " " + eps,
                  out),
              0)
        << out;
    QImage const img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    keep(img, "annotations_eps");
    // 100 x 50 mm at 72 dpi; the plot rectangle starts 10 mm in.
    EXPECT_NEAR(img.width(), 283, 2);
    EXPECT_TRUE(near(img.pixel(img.width() / 2, img.height() / 2), 0, 255, 0, 12));
    // The plot rectangle starts at 2 + 5 + 3 = 10 mm, about 28 pixels, so column 35 is just inside
    // it.
    EXPECT_TRUE(near(img.pixel(35, img.height() / 2), 0, 255, 0, 12));
    EXPECT_TRUE(near(img.pixel(img.width() / 2, 3), 0xc0, 0, 0, 40));
    std::remove(eps.c_str());
    std::remove(png.c_str());
}

TEST(SceneAnnotations, ASceneFilledByItsBorderReportsTheZeroRectangle)
{
    // A 30 mm border at top and bottom needs 60 mm of a 50 mm high canvas, so no plot height is
    // left.
    Doc d(canvasXml("Width=\"100\" Height=\"50\" BorderWidth=\"0\" TopMargin=\"0\" BottomMargin=\"0\" "
                    "LeftMargin=\"0\" RightMargin=\"0\"",
                    0, "<Scene3d BorderWidth=\"30\" BorderColor=\"#ffff00\"/>"));
    QPixmap pm(400, 200);
    pm.fill(Qt::white);
    std::vector<long> rects;
    ASSERT_TRUE(renderSceneAnnotations(d.doc, 0, 0, 400, 200, 0, 0, false, &pm, 100, false, rects));
    ASSERT_EQ(rects.size(), 8u);
    EXPECT_EQ(std::vector<long>(rects.begin() + 4, rects.end()), std::vector<long>(4, 0));
    QImage const img = pm.toImage();
    // The vector started empty, so the frame is at indices 0 to 3 here. Both its left part and its
    // centre show the border colour.
    EXPECT_TRUE(near(img.pixel(rects[1] + 5, (rects[0] + rects[2]) / 2), 255, 255, 0));
    EXPECT_TRUE(near(img.pixel((rects[1] + rects[3]) / 2, (rects[0] + rects[2]) / 2), 255, 255, 0));
}
