/*
 * Checks the SVG text that the canvas writes for headers, groups, pens, fills and text. Drawing
 * tests run a lambda on a canvas and compare the resulting lines with the expected output, so the
 * order of elements and attributes counts as well as their values. Translation and clipping open
 * and close groups as the state changes, while pen, brush and font settings show up as attributes
 * of the elements drawn later. One test writes a whole file and lets xmllint judge it.
 */
#include "tark/qt/tark_qt_writers.h"

#include "tark_test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Tark;

namespace {

using TarkTest::drawing;
using TarkTest::lines;

class SvgTest : public TarkTest::AppTest {};

} // namespace

TEST_F(SvgTest, HeaderAndFooter)
{
    // The page measures 100 by 50 points, and the scale of 0.05 in the closing lines makes 20
    // drawing units one point, so a font size of 240 is 12 points.
    std::vector<std::string> const l = TarkTest::header_lines<Qt_SVG_Canvas>(true);
    std::vector<std::string> const want = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<svg version=\"1.1\" baseProfile=\"tiny\" xmlns=\"http://www.w3.org/2000/svg\" width=\"100pt\" "
        "height=\"50pt\" viewBox=\"0 0 100 50\" stroke-linecap=\"round\" stroke-linejoin=\"miter\">",
        "<defs>",
        " <pattern id=\"HpH\" patternUnits=\"userSpaceOnUse\" patternContentUnits=\"userSpaceOnUse\" ",
        "   x=\"0\" y=\"0\" width=\"110\" height=\"110\">",
        "  <path stroke-width=\"8\" d=\"M 0 55 H 110\"/>",
        " </pattern> "};
    ASSERT_GE(l.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + want.size()), want);
    // Three lines come before the patterns and each pattern takes four, so index 25 is the path
    // line of the sixth pattern, the one with both diagonals.
    EXPECT_EQ(l[3 + 4 * 5 + 2], "  <path stroke-width=\"8\" d=\"M 0 110 L 110 0 M 110 110 L 0 0\"/>");
    std::vector<std::string> const tail = {"</defs>", "<g transform=\"scale(0.05)\">", "</g>", "</svg>"};
    EXPECT_EQ(std::vector<std::string>(l.end() - 4, l.end()), tail);
}

TEST_F(SvgTest, TranslationAndClipGroups)
{
    auto l = drawing<Qt_SVG_Canvas>([](SVG_Canvas& c) {
        // No translation is in force yet, so this writes nothing. The return to zero two calls
        // later only closes the open group.
        c.translation(Point(0, 0));
        c.translation(Point(10, 20));
        c.translation(Point(0, 0));
        c.clip_rect(Rect(0, 0, 10, 10));
        // Rect takes top, left, bottom, right, so this becomes x 2, y 1, width 2, height 2. The
        // first clip's group is closed before the second opens, so the clips do not nest.
        c.clip_rect(Rect(1, 2, 3, 4));
        c.add_translation(Point(5, 5)); // still under the second clip
        // Dropping the clip closes the combined group and opens one with the translation alone.
        c.no_clip_rect();
        // The footer closes that translation group first, then writes the last two lines, which
        // end the scaled group and the document begun by the header.
        c.put_footer();
    });
    EXPECT_EQ(l, (std::vector<std::string>{"<g transform=\"translate(10,20)\">",
                                           "</g>",
                                           "<clipPath id=\"CR1\">",
                                           "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>",
                                           "</clipPath>",
                                           "<g clip-path=\"url(#CR1)\">",
                                           "</g>",
                                           "<clipPath id=\"CR2\">",
                                           "<rect x=\"2\" y=\"1\" width=\"2\" height=\"2\"/>",
                                           "</clipPath>",
                                           "<g clip-path=\"url(#CR2)\">",
                                           "</g>",
                                           "<g transform=\"translate(5,5)\" clip-path=\"url(#CR2)\">",
                                           "</g>",
                                           "<g transform=\"translate(5,5)\">",
                                           "</g>",
                                           "</g>",
                                           "</svg>"}));
}

TEST_F(SvgTest, PensAndDashOffsets)
{
    auto l = drawing<Qt_SVG_Canvas>([](SVG_Canvas& c) {
        // Width 0 is written as stroke width 1. Dashes and gaps are 120 long, and each line gets
        // its own offset, 0 for the first and 60 for the second.
        c.pen(Pen(0, Color(255, 0, 0), Pen::dashed), true);
        c.line(Point(0, 0), Point(300, 0));
        c.line(Point(0, 0), Point(0, 10));
        // The ellipse is written without dashes. The check below makes sure that the canvas still
        // keeps the dashed pen afterwards.
        c.frame_ellipse(Rect(0, 0, 10, 20));
        EXPECT_EQ(c.pen().style, Pen::dashed);
        // A dot is as long as the pen is wide and the gap fills up to 240, hence 10,230.
        c.pen(Pen(10, Color::black, Pen::dotted), true);
        Point const pts[] = {Point(1, 2), Point(3, 4)};
        c.poly_line(pts, 2, false);
        // Uses the pen passed in, so this rectangle is black and solid although the current pen is
        // dotted.
        c.frame_rect(Rect(1, 2, 3, 4), Pen(0, Color::black));
    });
    EXPECT_EQ(l, (std::vector<std::string>{
                     "<line stroke=\"#ff0000\" stroke-width=\"1\" stroke-dasharray=\"120,120\" "
                     "stroke-dashoffset=\"0\" x1=\"0\" y1=\"0\" x2=\"300\" y2=\"0\"/>",
                     "<line stroke=\"#ff0000\" stroke-width=\"1\" stroke-dasharray=\"120,120\" "
                     "stroke-dashoffset=\"60\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"10\"/>",
                     "<ellipse fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\" cx=\"10\" cy=\"5\" rx=\"10\" "
                     "ry=\"5\"/>",
                     "<polyline fill=\"none\" stroke=\"#000000\" stroke-width=\"10\" stroke-dasharray=\"10,230\" "
                     "stroke-dashoffset=\"0\" points=\"1,2 3,4 \"/>",
                     "<rect fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" x=\"2\" y=\"1\" width=\"2\" "
                     "height=\"2\"/>"}));
}

// SVG takes no negative dash length: a pen of negative width dots with 0.
TEST_F(SvgTest, NegativePenWidthDotsWithoutNegativeLengths)
{
    // The stroke width becomes 1 and the dot length 0, while the period stays at 240.
    auto l = drawing<Qt_SVG_Canvas>([](SVG_Canvas& c) {
        c.pen(Pen(-5, Color::black, Pen::dotted), true);
        c.line(Point(0, 0), Point(300, 0));
    });
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(l[0].find("stroke-width=\"1\" stroke-dasharray=\"0,240\""), std::string::npos) << l[0];
}

TEST_F(SvgTest, FillsShowTheirColour)
{
    auto l = drawing<Qt_SVG_Canvas>([](SVG_Canvas& c) {
        // The first use of a pattern in a colour writes its definition just before the shape. The
        // id contains the colour, which keeps patterns of different colours apart.
        c.fill_rect(Rect(0, 0, 10, 10), Brush(Brush::diagonal, Color(255, 0, 0)));
        c.brush(Brush(Brush::diagonal, Color(255, 0, 0)));
        // A square rectangle gives a circle element with radius 5, not an ellipse.
        c.fill_ellipse(Rect(0, 0, 10, 10)); // the pattern is written once
        c.brush(Brush(Brush::solid, Color(0, 0, 255)));
        Point const tri[] = {Point(0, 0), Point(10, 0), Point(5, 8)};
        c.fill_polygon(tri, 3, true);
        // Two points enclose no area, and nothing is written for them.
        c.fill_polygon(tri, 2, true);
    });
    EXPECT_EQ(l, (std::vector<std::string>{
                     "<defs>",
                     " <pattern id=\"HpD_ff0000\" patternUnits=\"userSpaceOnUse\" "
                     "patternContentUnits=\"userSpaceOnUse\" ",
                     "   x=\"0\" y=\"0\" width=\"110\" height=\"110\">",
                     "  <path stroke=\"#ff0000\" stroke-width=\"8\" d=\"M 0 110 L 110 0\"/>",
                     " </pattern> ",
                     "</defs>",
                     "<rect stroke=\"none\" fill=\"url(#HpD_ff0000)\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>",
                     "<circle stroke=\"none\" fill=\"url(#HpD_ff0000)\" cx=\"5\" cy=\"5\" r=\"5\"/>",
                     "<polygon stroke=\"none\" fill=\"#0000ff\" fill-rule=\"nonzero\" points=\"0,0 10,0 5,8 \"/>"}));
}

TEST_F(SvgTest, TextIsEscapedAndComplete)
{
    // local8bit text is decoded by the locale, which must be UTF-8 here for the bytes C3 A9 to be
    // read as one character.
    TarkTest::LocaleScope utf8(LC_CTYPE, "C.UTF-8");
    auto l = drawing<Qt_SVG_Canvas>([](SVG_Canvas& c) {
        c.font(Font("Helvetica", 240, true), Gauge::local8bit, 0);
        c.text("a<b", 3, Point(10, 20));
        // A length of -1 takes the text up to its terminating zero.
        c.text("x\xff" "y&\xc3\xa9", -1, Point(0, 0)); // 0xFF is no character
        // Turned text is placed at 0,0 inside a group that moves and rotates it. The sign changes
        // because positive SVG angles turn clockwise.
        c.font(Font("Helvetica", 240), Gauge::windows1252, 90);
        c.text("\xe9" "\"", 2, Point(5, 6));
        // Text in the symbol set adds no element: the expected lines end with the turned text.
        c.font(Font("Symbol", 240), Gauge::symbol, 0);
        c.text("a", 1, Point(0, 0));
    });
    EXPECT_EQ(l, (std::vector<std::string>{
                     "<text x=\"10\" y=\"20\" font-family=\"Helvetica\" font-size=\"240\" font-weight=\"bold\" "
                     "stroke=\"none\" fill=\"#000000\">a&lt;b</text>",
                     "<text x=\"0\" y=\"0\" font-family=\"Helvetica\" font-size=\"240\" font-weight=\"bold\" "
                     "stroke=\"none\" fill=\"#000000\">xy&amp;\xc3\xa9</text>",
                     "<g transform=\"translate(5,6) rotate(-90)\">",
                     "<text x=\"0\" y=\"0\" font-family=\"Helvetica\" font-size=\"240\" stroke=\"none\" "
                     "fill=\"#000000\">\xc3\xa9&quot;</text>",
                     "</g>"}));
}

// XML 1.0 allows no C0 control other than tab, line feed and carriage
// return, and neither U+FFFE nor U+FFFF: they are left out, in both
// character sets and in the family name.
TEST_F(SvgTest, TextLeavesOutCharactersXmlForbids)
{
    TarkTest::LocaleScope utf8(LC_CTYPE, "C.UTF-8");
    // The literals are split because a hex escape takes in every hex digit after it: without the
    // break, the b after \x01 would become part of the number.
    struct Case {
        Gauge::CharSet set;
        char const* text;
        char const* want;
    } const cases[] = {
        {Gauge::local8bit, "a\x01" "b\x0b\x1f" "c", "abc"},
        {Gauge::local8bit, "t\tl\nr\r", "t\tl\nr\r"},
        {Gauge::local8bit, "x\xef\xbf\xbe" "y\xef\xbf\xbf" "z\xef\xbf\xbd", "xyz\xef\xbf\xbd"},
        {Gauge::windows1252, "\x02<\x1b\xe9", "&lt;\xc3\xa9"},
    };
    for (Case const& k : cases) {
        auto l = drawing<Qt_SVG_Canvas>([&](SVG_Canvas& c) {
            // The family name carries a control character too, so the same drawing checks the
            // attribute as well as the text.
            c.font(Font("Sans\x07Serif", 240), k.set, 0);
            c.text(k.text, -1, Point(1, 2));
        });
        // One case contains a line feed, which spreads its text over two lines. Joining them with
        // line feeds again lets the search find it whole.
        std::string const all = [&] {
            std::string s;
            for (auto const& x : l)
                s += x + "\n";
            return s;
        }();
        // Searching from the end of the start tag to the closing tag makes sure that nothing extra
        // is left at either end of the text.
        EXPECT_NE(all.find(std::string("fill=\"#000000\">") + k.want + "</text>"), std::string::npos) << all;
        EXPECT_NE(all.find("font-family=\"SansSerif\""), std::string::npos) << all;
    }
}

TEST_F(SvgTest, XmllintFindsAWrittenFileWellFormed)
{
    // The title contains angle brackets, an ampersand and quotes, which would break the file if
    // written unescaped.
    std::string const path =
        TarkTest::write_sample_file<Qt_SVG_Canvas>("kxtark_svg_", Gauge::local8bit, "Kalix <SVG> & \"quotes\"");
    ASSERT_FALSE(path.empty());
    std::string output;
    // These checks do not stop the test on failure, so the file is still removed below. With
    // --noout, xmllint prints nothing for a well-formed file.
    EXPECT_EQ(TarkTest::run_command(std::string("xmllint --noout ") + path, output), 0) << output;
    EXPECT_EQ(output, "");
    // Setting the variable to any value, even an empty one, keeps the file for inspection.
    if (!getenv("KXTARK_KEEP_OUTPUT"))
        std::remove(path.c_str());
}

TEST_F(SvgTest, GenericFamiliesMeasureWithTheirFonts)
{
    std::ostringstream os;
    Qt_SVG_Canvas c(os, Extension(0, 0, 100, 100));
    // The generic name is replaced by the capitalised family while the weight is kept.
    c.font(Font("monospace", 200, true, false));
    EXPECT_STREQ(c.font().spec()->name(), "Monospace");
    EXPECT_TRUE(c.font().spec()->bold());
    Font keep("serif", 240);
    // The canvas must rename its own copy, since a Font shares its spec with other holders.
    c.font(keep);
    EXPECT_STREQ(keep.spec()->name(), "serif"); // the caller's font is not renamed
    EXPECT_STREQ(c.font().spec()->name(), "Serif");
    c.font(Font("DejaVu Sans", 240), Gauge::symbol, 45);
    EXPECT_EQ(c.char_set(), Gauge::symbol);
    EXPECT_EQ(c.text_angle(), 45);
    // The canvas remembers the symbol set, but its gauge goes on measuring in local8bit.
    EXPECT_EQ(c.gauge()->char_set(), Gauge::local8bit);
    // Choosing fonts writes nothing by itself; the font appears as attributes of each text
    // element.
    EXPECT_EQ(os.str(), "");
}
