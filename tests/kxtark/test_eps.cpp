/*
 * Checks the EPS writer by comparing its output line by line with the expected PostScript, and by
 * running Ghostscript on written files. Most tests give drawing() a function that draws on a
 * Qt_EPS_Canvas and get back the lines it wrote. The canvas remembers the pen, colour, font and
 * translation already in the file and writes differences, so the expected lines depend on the
 * order of the calls. Complete files need put_header(), the drawing and put_footer() in that
 * order, as the page uses operators, patterns and fonts defined in the prolog. The Ghostscript
 * tests need the gs command.
 */
#include "tark/qt/tark_qt_writers.h"

#include "tark_test_support.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Tark;

namespace {

using TarkTest::drawing;
using TarkTest::lines;

// Counts whole lines that equal s, not lines that merely contain it.
size_t count_of(std::vector<std::string> const& v, std::string const& s)
{
    size_t n = 0;
    for (auto const& l : v)
        n += l == s;
    return n;
}

class EpsTest : public TarkTest::AppTest {};

} // namespace

TEST_F(EpsTest, HeaderAndProlog)
{
    std::vector<std::string> const l = TarkTest::header_lines<Qt_EPS_Canvas>(false);
    ASSERT_GT(l.size(), 20u);
    EXPECT_EQ(l[0], "%!PS-Adobe-2.0 EPSF-2.0");
    EXPECT_EQ(l[1], "%%BoundingBox: 0 0 100 50");
    EXPECT_EQ(l[2], "%%EndComments");
    EXPECT_EQ(l[3], "%%BeginProlog");
    // The first pattern, whole.
    std::vector<std::string> const hpv = {
        "<<",          "/PatternType 1", "/PaintType 2",     "/TilingType 3", "/BBox [-2.75 -2.75 2.75 2.75]",
        "/XStep 5.5",  "/YStep 5.5",     "/PaintProc",       "{ pop",         "  [] 0 setdash",
        "  0.4 setlinewidth", "  0 -2.75 moveto", "  0 2.75 lineto", "  stroke", "} bind",
        ">> matrix makepattern", "/HpV exch def"};
    // The pattern starts right after the four header lines. PaintType 2 makes it uncoloured, so
    // the colour is given at each use, as in "1 0 1 HpD P"; the leading pop in PaintProc drops the
    // pattern dictionary that PostScript passes in.
    EXPECT_EQ(std::vector<std::string>(l.begin() + 4, l.begin() + 4 + hpv.size()), hpv);
    EXPECT_EQ(count_of(l, ">> matrix makepattern"), 6u);
    // A font is re-encoded by copying its dictionary without the FID entry, replacing Encoding and
    // defining the copy under a short name.
    std::vector<std::string> const ti = {"/Times-Roman findfont", "dup length dict begin", "{ 1 index /FID ne",
                                         "  {def}", "  {pop pop}", "  ifelse", "} forall",
                                         "/Encoding KxEncoding def", "currentdict", "end",
                                         "/Ti exch definefont pop"};
    auto at = std::find(l.begin(), l.end(), "/Times-Roman findfont");
    ASSERT_NE(at, l.end());
    EXPECT_EQ(std::vector<std::string>(at, at + ti.size()), ti);
    // Three families in four styles (plain, bold, italic, bold italic) make 12 fonts.
    EXPECT_EQ(count_of(l, "/Encoding KxEncoding def"), 12u);
    EXPECT_EQ(count_of(l, "/KxEncoding ISOLatin1Encoding 256 array copy def"), 1u);
    EXPECT_EQ(count_of(l, "/CoBI exch definefont pop"), 1u);
    EXPECT_EQ(count_of(l, "/c {0 360 arc} bind def"), 1u);
    auto end = std::find(l.begin(), l.end(), "%%EndProlog");
    ASSERT_NE(end, l.end());
    // The page setup turns canvas units into points with y growing downwards: 1000 units of height
    // times 0.05 are the 50 points of the bounding box, and canvas (0, 0) lands at its top left
    // corner.
    std::vector<std::string> const tail = {"  show", "  grestore", "} bind def", "%%EndProlog", "%%Page: 1 1",
                                           "0.05 -0.05 scale", "0 -1000 translate", "1 setlinecap",
                                           "1 setlinewidth"};
    // Three lines before %%EndProlog and six from it on, nine in all like tail.
    EXPECT_EQ(std::vector<std::string>(end - 3, end + 6), tail);
    // Then the font line of the measuring canvas's font (Helvetica: sans serif).
    EXPECT_EQ(l.back(), "/He 240 F");
}

TEST_F(EpsTest, StateChangesWriteOnlyDifferences)
{
    auto l = drawing<Qt_EPS_Canvas>([](EPS_Canvas& c) {
        c.pen(Pen(0, Color::black), false); // same as the initial pen
        c.pen(Pen(30, Color::black), false);
        c.pen(Pen(30, Color::black), false);
        c.translation(Point(0, 0));
        // Rect takes top, left, bottom, right, while the file has x, y, width, height: (0, 0, 10,
        // 20) becomes "0 0 20 10".
        c.fill_rect(Rect(0, 0, 10, 20)); // the PostScript colour starts black
        c.pen(Pen(30, Color::black, Pen::dotted), false);
        c.pen(Pen(30, Color::black, Pen::solid), false);
        c.add_translation(Point(5, -7));
        // translation() sets an absolute value and add_translation() a relative one. Both lead to
        // (5, -7) here, so the second call writes nothing.
        c.translation(Point(5, -7));
    });
    EXPECT_EQ(l, (std::vector<std::string>{"30 w", "0 0 20 10 rf", "[30 270] 0 d", "D", "5 -7 t"}));
}

TEST_F(EpsTest, DashedLinesCarryOffsets)
{
    auto l = drawing<Qt_EPS_Canvas>([](EPS_Canvas& c) {
        // A dash of 120 and an equal gap repeat every 240 units. The first line is 300 long, so
        // the next one starts 300 - 240 = 60 into the pattern and the dashes run on across the
        // joint.
        c.pen(Pen(0, Color(255, 0, 0), Pen::dashed), true);
        c.line(Point(0, 0), Point(300, 0));
        c.line(Point(0, 10), Point(30, 50));
        Pen const p = c.pen();
        // A pen given for one line is put back afterwards. The dash is written at once and starts
        // again at offset 0, but red is not, since a colour is written when something is next
        // drawn with it.
        c.line(Point(1, 1), Point(2, 2), Pen(0, Color::black, Pen::solid), true);
        EXPECT_EQ(c.pen(), p);
    });
    EXPECT_EQ(l, (std::vector<std::string>{"[120] 0 d", "[120] 0 d", "1 0 0 rg", "0 0 m 300 0 l S", "[120] 60 d",
                                           "0 10 m 30 50 l S", "D", "0 0 0 rg", "1 1 m 2 2 l S", "[120] 0 d"}));
}

TEST_F(EpsTest, ShapesAndPatterns)
{
    auto l = drawing<Qt_EPS_Canvas>([](EPS_Canvas& c) {
        Point const tri[] = {Point(0, 0), Point(10, 0), Point(5, 8)};
        c.poly_line(tri, 3, true);
        // One point makes no line and two points make no area, so this call and the two-point
        // fill_polygon() below write nothing.
        c.poly_line(tri, 1, false);
        c.frame_rect(Rect(1, 2, 11, 22));
        c.brush(Brush(Brush::diagonal, Color(255, 0, 255)));
        // The pattern is set between q and Q, so the file's fill colour is still black afterwards
        // and the solid fill further down needs no colour line.
        c.fill_rect(Rect(0, 0, 5, 5));
        // An ellipse is written as centre and radii: 5 wide and 3 high gives centre 2.5 1.5 and
        // radii 2.5 1.5. With equal sides, as in the 101 by 101 case, the shorter circle operator
        // c is used.
        c.fill_ellipse(Rect(0, 0, 3, 5));
        c.fill_polygon(tri, 3, false);
        c.fill_polygon(tri, 2, false);
        c.brush(Brush(Brush::solid, Color::black));
        c.fill_ellipse(Rect(0, 0, 101, 101));
        // The dash of the given pen is switched off around the ellipse itself, then put back; the
        // last D restores the canvas's own solid pen.
        c.frame_ellipse(Rect(0, 0, 10, 20), Pen(0, Color::black, Pen::dashed));
    });
    EXPECT_EQ(l, (std::vector<std::string>{
                     "0 0 m", "10 0 l", "5 8 l", "s", "2 1 20 10 rs", "q", "1 0 1 HpD P", "0 0 5 5 rf", "Q",
                     "1 0 1 HpD 2.5 1.5 2.5 1.5 ep", "q", "1 0 1 HpD P", "0 0 m", "10 0 l", "5 8 l", "h f*", "Q",
                     "n 50.5 50.5 50.5 c f", "[120] 0 d", "D", "10 5 10 5 es", "[120] 0 d", "D"}));
}

TEST_F(EpsTest, TextAndEscapes)
{
    auto l = drawing<Qt_EPS_Canvas>([](EPS_Canvas& c) {
        // Same font as at the start, so no font line appears.
        c.font(Font("Helvetica", 240), Gauge::windows1252, 0);
        c.text("a(b)", 4, Point(100, 200));
        // Bytes outside printable ASCII become three-digit octal escapes, 0xE9 being \351, and a
        // backslash is doubled.
        c.text("\xe9\x01\\", 3, Point(0, 0));
        // Rotated text goes through Tr, which takes the position and the angle with its sign
        // turned: 90 is written as -90.
        c.font(Font("sans-serif", 240, true), Gauge::windows1252, 90);
        c.text("x", 1, Point(100, 200));
        // The font line is still written, as /Ti 240 F, though the text that follows is not.
        c.font(Font("Symbol", 240), Gauge::symbol, 0);
        c.text("a", 1, Point(0, 0)); // symbol text is left out
    });
    EXPECT_EQ(l, (std::vector<std::string>{"100 200 m", "(a\\(b\\)) Tj", "0 0 m", "(\\351\\001\\\\) Tj",
                                           "/HeB 240 F", "(x)", "100 200 -90 Tr", "/Ti 240 F"}));
}

TEST_F(EpsTest, LocaleTextDropsWhatTheLocaleCannotRead)
{
    // The locale codec is global to the process, so it is put back for the tests that follow.
    QTextCodec* was = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    auto l = drawing<Qt_EPS_Canvas>([](EPS_Canvas& c) {
        c.font(Font("Helvetica", 240), Gauge::local8bit, 0);
        // The literal is split because a hex escape takes in all hex digits after it: "\xa9a"
        // would be read as one escape. Length -1 takes the text up to its terminating zero.
        c.text("\xc3\xa9" "a\xff" "b\xe2\x82\xac", -1, Point(1, 2));
    });
    QTextCodec::setCodecForLocale(was);
    // The euro sign has a code in the fonts' encoding; 0xFF is no character.
    EXPECT_EQ(l, (std::vector<std::string>{"1 2 m", "(\\351ab\\200) Tj"}));
}

TEST_F(EpsTest, ClipsNestInSavedStates)
{
    auto l = drawing<Qt_EPS_Canvas>([](EPS_Canvas& c) {
        c.clip_rect(Rect(0, 0, 10, 10));
        c.pen(Pen(40, Color::black), false);
        // The Q brings back the state from before the clip, so the translation, still in force on
        // the canvas, is written again, now outside any clip. The second q and Q therefore leave
        // it alone and it is not repeated.
        c.add_translation(Point(3, 4)); // undone in the file by the Q
        c.clip_rect(Rect(1, 1, 5, 5));  // replaces the first clip
        Rect r;
        EXPECT_TRUE(c.clip_rect(&r));
        EXPECT_EQ(r, Rect(1, 1, 5, 5));
        c.no_clip_rect();
        EXPECT_FALSE(c.clip_rect(nullptr));
        c.clip_rect(Rect(2, 2, 4, 4));
        // The last clip is still open here; the footer closes it with a Q before showpage.
        c.put_footer();
    });
    EXPECT_EQ(l, (std::vector<std::string>{"q", "0 0 10 10 rc n", "40 w", "3 4 t", "Q", "1 w", "3 4 t", "q",
                                           "1 1 4 4 rc n", "Q", "q", "2 2 2 2 rc n", "Q", "showpage", "%%EOF"}));
}

TEST_F(EpsTest, GhostscriptRendersAWrittenFile)
{
    std::string const path =
        TarkTest::write_sample_file<Qt_EPS_Canvas>("kxtark_eps_", Gauge::windows1252, "Kalix (EPS) \xe9t\xe9");
    ASSERT_FALSE(path.empty());
    std::string output;
    int const status = TarkTest::run_command(
        std::string("gs -q -dSAFER -dNOPAUSE -dBATCH -dEPSCrop -sDEVICE=png16m -r72 -sOutputFile=") + path +
            ".png " + path,
        output);
    EXPECT_EQ(status, 0) << output;
    // The text is searched as well as the exit status, so a reported error fails the test even if
    // gs ends with 0.
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    std::ifstream png(std::string(path) + ".png", std::ios::binary);
    EXPECT_TRUE(png.good());
    // Setting KXTARK_KEEP_OUTPUT leaves the EPS and the PNG in place for a look by eye.
    if (!getenv("KXTARK_KEEP_OUTPUT")) {
        std::remove(path.c_str());
        std::remove((path + ".png").c_str());
    }
}

// Each case must still render: a PostScript error ends the whole page.
// Flat ellipses (es, ef and ep divide by both radii), a negative pen width
// (setdash takes no negative length) and a font of size 0 (show needs an
// invertible font matrix).
TEST_F(EpsTest, DegenerateShapesStayValidPostScript)
{
    struct Case {
        char const* name;
        void (*draw)(EPS_Canvas&);
        // Has to match a whole line of the page, whereas absent may not occur anywhere in it. A
        // flat frame turns into a plain line: top and bottom 100, left 200 and right 600 give "200
        // 100 m 600 100 l S".
        char const* line; // expected in the drawing, or null
        char const* absent; // an operator that must not be written, or null
    } const cases[] = {
        {"flat frame", [](EPS_Canvas& c) { c.frame_ellipse(Rect(100, 200, 100, 600)); }, "200 100 m 600 100 l S",
         " es"},
        {"thin frame", [](EPS_Canvas& c) { c.frame_ellipse(Rect(100, 200, 900, 200)); }, "200 100 m 200 900 l S",
         " es"},
        {"flat fill", [](EPS_Canvas& c) { c.fill_ellipse(Rect(100, 200, 100, 600)); }, nullptr, " ef"},
        {"thin hatched fill",
         [](EPS_Canvas& c) {
             // A hatched brush leads to the ep operator; a solid fill would not reach it.
             c.brush(Brush(Brush::cross, Color(1, 2, 3)));
             c.fill_ellipse(Rect(100, 200, 900, 200));
         },
         nullptr, " ep"},
        {"negative dotted pen",
         [](EPS_Canvas& c) {
             // A dotted pen writes its width and its width plus 240, as 30 gave [30 270] above.
             // The negative width counts as 0, hence [0 240].
             c.pen(Pen(-5, Color::black, Pen::dotted), true);
             c.line(Point(0, 0), Point(500, 500));
         },
         "[0 240] 0 d", nullptr},
        {"font of size 0",
         [](EPS_Canvas& c) {
             c.font(Font("serif", 0), Gauge::windows1252, 0);
             c.text("a", 1, Point(10, 10));
         },
         nullptr, " Tj"},
    };
    for (Case const& k : cases) {
        std::ostringstream os;
        {
            Qt_EPS_Canvas c(os, Extension(0, 0, 1000, 2000));
            c.put_header();
            k.draw(c);
            c.put_footer();
        }
        std::string const all = os.str();
        // Cutting off the prolog keeps its operator definitions from matching the search. Without
        // the page marker, substr() throws and the test fails.
        std::string const body = all.substr(all.find("%%Page: 1 1"));
        if (k.line) {
            EXPECT_NE(body.find(std::string("\n") + k.line + "\n"), std::string::npos) << k.name << "\n" << body;
        }
        if (k.absent) {
            EXPECT_EQ(body.find(k.absent), std::string::npos) << k.name << "\n" << body;
        }
        std::string const path = TarkTest::temp_path("kxtark_eps_");
        ASSERT_FALSE(path.empty());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when gs opens it.
        std::ofstream(path) << all;
        std::string output;
        int const status = TarkTest::run_command(
            std::string("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=nullpage ") + path, output);
        EXPECT_EQ(status, 0) << k.name << "\n" << output;
        EXPECT_EQ(output.find("Error"), std::string::npos) << k.name << "\n" << output;
        std::remove(path.c_str());
    }
}

TEST_F(EpsTest, FontsMapToThreeFamilies)
{
    struct {
        char const* family;
        bool bold, italic;
        char const* line;
    } const cases[] = {
        {"monospace", false, true, "/CoI 200 F"},     {"DejaVu Sans Mono", true, true, "/CoBI 200 F"},
        {"DejaVu Serif", false, false, "/Ti 200 F"},  {"DejaVu Sans", true, false, "/HeB 200 F"},
        {"sans-serif", false, false, "/He 200 F"},    {"serif", false, true, "/TiI 200 F"},
    };
    for (auto const& c : cases) {
        // A size of 200 differs from the initial 240, so even plain Helvetica produces its one
        // font line.
        auto l = drawing<Qt_EPS_Canvas>([&](EPS_Canvas& w) { w.font(Font(c.family, 200, c.bold, c.italic), Gauge::windows1252, 0); });
        ASSERT_EQ(l.size(), 1u) << c.family;
        EXPECT_EQ(l[0], c.line) << c.family;
    }
    EXPECT_TRUE(is_sans_serif_family("DejaVu Sans"));
    EXPECT_FALSE(is_sans_serif_family("DejaVu Serif"));
    EXPECT_FALSE(is_sans_serif_family(nullptr));
}

// The printer's Helvetica sets ASCII text as wide as the screen's font of
// that name (fontconfig gives a face of Helvetica's metrics): a '-' is the
// hyphen the screen draws, not the wider minus sign Latin-1 puts there, so
// negative labels keep their width.
TEST_F(EpsTest, PrinterTextIsAsWideAsTheScreens)
{
    char path[] = "/tmp/kxtark_width_XXXXXX";
    int const fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Just the unique name is needed; the file is opened again as a stream below.
    close(fd);
    char const* const texts[] = {"-1.25", "x-y", "Surface", "0123456789", "(a-b)"};
    {
        std::ofstream file(path);
        Qt_EPS_Canvas c(file, Extension(0, 0, 1000, 1000));
        // Defines /He with the writer's own encoding, which is what the widths are measured in.
        // The lines after it go to the same stream, behind the canvas's output.
        c.put_header();
        file << "/He findfont 1000 scalefont setfont\n";
        for (char const* t : texts) {
            std::string escaped;
            for (char const* p = t; *p; ++p)
                escaped += std::string(*p == '(' || *p == ')' ? "\\" : "") + *p;
            // stringwidth leaves x and y; pop drops y and == prints x on a line of its own, in the
            // order of texts. The loop that reads the widths relies on that order.
            file << "(" << escaped << ") stringwidth pop ==\n";
        }
    }
    std::string output;
    int const status =
        TarkTest::run_command(std::string("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=nullpage ") + path, output);
    std::remove(path);
    ASSERT_EQ(status, 0) << output;
    std::istringstream widths(output);
    QFont screen("Helvetica");
    // 1000 pixels match the 1000 units of scalefont, so both widths can be compared directly;
    // without hinting they are not fitted to the pixel grid.
    screen.setPixelSize(1000);
    screen.setHintingPreference(QFont::PreferNoHinting);
    QFontMetricsF const fm(screen);
    for (char const* t : texts) {
        double printer = 0;
        ASSERT_TRUE(widths >> printer) << t << "\n" << output;
        double const want = fm.horizontalAdvance(QString::fromLatin1(t));
        EXPECT_NEAR(printer, want, want * 0.01) << t << " on screen in " << QFontInfo(screen).family().toStdString();
    }
}
