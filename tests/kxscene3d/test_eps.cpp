// The EPS writer: set-up lines, primitives, colours and widths written only
// on change, strings escaped, font names.
#include "scene3d/scene3d_eps.h"
#include "canvas_fixture.h"
#include "scene3d_fixture.h"

#include "vrs/vrs_text.h"

#include <gtest/gtest.h>

using namespace Scene3dTest;

namespace {

// An absent mark gives an empty string, so a check on the result fails instead of reading from a
// wrong place.
std::string after(std::string const& text, std::string const& mark)
{
    std::size_t const at = text.find(mark);
    return at == std::string::npos ? std::string() : text.substr(at + mark.size());
}

} // namespace

TEST(Scene3dEps, HeaderPrimitivesAndFooterLines)
{
    PlotFixture doc;
    std::ostringstream out;
    MEPSFeedbackVectorizer w(out, 7200, 3600, 500, 250);
    // 7200 twentieths of a point are 360 points or 5 inches. Spread over 500 units that makes 100
    // units per inch, and 100 / 25.4 = 3.93701 per millimetre.
    EXPECT_NEAR(w.mmToCoord(1), 3.93701, 1e-5);
    w.putHeader(doc.doc);
    std::string const head = out.str();
    // The bounding box is the plot's own (a one-inch canvas here).
    EXPECT_EQ(head.rfind("%!PS-Adobe-2.0 EPSF-2.0\n%%BoundingBox: 0 0 72 72\n", 0), 0u) << head.substr(0, 80);
    EXPECT_NE(head.find(std::string("/rg {setrgbcolor} bind def\n")), std::string::npos);
    EXPECT_NE(head.find(std::string(MEPSFeedbackVectorizer::prolog3d) + "%%EndProlog\n"), std::string::npos);
    std::string const setup = after(head, "%%Page: 1 1\n");
    // The comparison runs to the end of the header, so nothing may follow the line width. The
    // second scale is 360 points / 500 units = 0.72, and the width is 0.3 mm * 3.93701 = 1.1811.
    EXPECT_EQ(setup.substr(setup.find("0 3600 translate\n")),
              "0 3600 translate\n20 -20 scale\n0.72 0.72 scale\n0 0 0 setrgbcolor\n1.1811 setlinewidth\n");

    out.str("");
    // Just the first node carries the drawing colour. The other two are black, yet no black
    // appears in the output, because triangles and lines go by the colour passed as arguments.
    MFeedbackNode a{1, 2, 0, 0.2f, 0.4f, 0.6f, 1}, b{3.5f, 4, 0, 0, 0, 0, 1}, c{5, 6.25f, 0, 0, 0, 0, 1};
    w.putTriangle(&a, &b, &c, 0.2f, 0.4f, 0.6f);
    // 0.2 * 255 is 51, and the added half step gives about 51.5, which must still count as 51. No
    // second rg line is expected.
    w.putTriangle(&a, &b, &c, 0.2f + 0.5f / 255, 0.4f, 0.6f); // same colour integers
    w.putLine(&a, &b, 0.2f, 0.4f, 0.6f);
    // The size is halved on output: 2 becomes mmToCoord(1) = 3.93701. The size 0 after it writes
    // nothing.
    w.putPoint(&a, 2);
    w.putPoint(&a, 0);
    // The header has already set 0.3 mm, so this writes nothing. Zero and negative widths are
    // skipped too, and the repeated 1 yields a single w line.
    w.putLineWidth(0.3f);
    w.putLineWidth(0);
    w.putLineWidth(-1);
    w.putLineWidth(1);
    w.putLineWidth(1);
    w.putFooter();
    EXPECT_EQ(out.str(), "0.2 0.4 0.6 rg\n"
                         "1 2 3.5 4 5 6.25 T3\n"
                         "1 2 3.5 4 5 6.25 T3\n"
                         "1 2 3.5 4 L3\n"
                         "1 2 3.93701 P3\n"
                         "3.93701 w\n"
                         "showpage\n%%EOF\n");
}

TEST(Scene3dEps, StringsAreEscapedWithThreeDigitCodes)
{
    struct Case { char const* text; char const* written; };
    // The é is U+00E9, octal 351, written as one code from two UTF-8 bytes. The newline needs all
    // three digits, or the 5 after it would be read as part of the code. The euro sign does not
    // fit in one byte and is dropped.
    for (Case c : {Case{"a(b)", "a\\(b\\)"}, Case{"\xc3\xa9", "\\351"}, Case{"\n5", "\\0125"}, Case{"x\\y", "x\\\\y"},
                   Case{"\x7f~", "\\177~"}, Case{"\xe2\x82\xac!", "!"}, Case{"", ""}}) {
        std::ostringstream out;
        MEPSFeedbackVectorizer w(out, 7200, 3600, 500, 250);
        // The length counts bytes, not characters, so é is passed with length 2.
        w.psPutString(c.text, unsigned(std::strlen(c.text)));
        EXPECT_EQ(out.str(), c.written) << c.text;
    }
}

TEST(Scene3dEps, TextsSetFontAndPosition)
{
    VRS::SO<VRS::KxBitmapFont> font(VRS::KxBitmapFont::searchFont("Helvetica", false, false, 13));
    VRS::SO<VRS::KxBitmapFont> turned(
        VRS::KxBitmapFont::searchFont("Helvetica", false, false, 13, VRS::KxBitmapFont::Vertical));
    ASSERT_TRUE(font && turned);
    VRS::SO<VRS::KxBitmapText> text(new VRS::KxBitmapText(font.get(), "a(b)"));
    std::ostringstream out;
    MEPSFeedbackVectorizer w(out, 7200, 3600, 500, 250);
    MFeedbackNode n{10, 20, 0.5f, 0, 0, 0, 1};
    w.putText(&n, text.get());
    // Left on the baseline: the string starts at the anchor, turned or not.
    EXPECT_EQ(out.str(), "/He 13 F3\n10 20 m\n(a\\(b\\)) Tj\n");
    out.str("");
    // Turned text takes another route: position and the angle 90 go into one Tr line instead of m
    // and Tj. The font line is written again although its name and size repeat.
    text->setFont(turned.get());
    w.putText(&n, text.get());
    EXPECT_EQ(out.str(), "/He 13 F3\n(a\\(b\\)) 10 20 90 Tr\n");
    out.str("");
    // A text without a font and a null text are both accepted and leave the output empty.
    text->setFont(nullptr);
    w.putText(&n, text.get());
    w.putText(&n, nullptr);
    EXPECT_EQ(out.str(), "");
}

TEST(Scene3dEps, FontNamesFollowTheResolvedFamily)
{
    struct Case { char const* family; bool italic, bold; char const* name; };
    for (Case c : {Case{"Helvetica", false, false, "He"}, Case{"Times", false, false, "Ti"},
                   Case{"Courier", false, false, "Co"}, Case{"Helvetica", true, true, "HeBI"},
                   Case{"Times", false, true, "TiB"}, Case{"Courier", true, false, "CoI"}}) {
        VRS::SO<VRS::KxBitmapFont> f(VRS::KxBitmapFont::searchFont(c.family, c.italic, c.bold, 12));
        ASSERT_TRUE(f) << c.family;
        EXPECT_STREQ(MEPSFeedbackVectorizer::psFontName(f.get()), c.name) << c.family;
    }
    // Without a font the name falls back to plain Helvetica.
    EXPECT_STREQ(MEPSFeedbackVectorizer::psFontName(nullptr), "He");
}

// The document's titles come before the 3D set-up lines, inside the page.
TEST(Scene3dEps, HeaderCarriesTheDocumentTitles)
{
    static char const xpd[] = "<Canvas Width=\"127\" Height=\"63.5\"><Header>Surface title</Header>"
                              "<Scene3d/></Canvas>";
    bool ok = false;
    Mut::Ref<PlotDom::PlotDocument> doc = readXpd(xpd, &ok);
    ASSERT_TRUE(ok);
    std::ostringstream out;
    MEPSFeedbackVectorizer w(out, 7200, 3600, 500, 250);
    w.putHeader(doc.get());
    std::string const page = after(out.str(), "%%Page: 1 1\n");
    std::size_t const title = page.find("Surface title");
    ASSERT_NE(title, std::string::npos) << page;
    EXPECT_LT(title, page.find("0 3600 translate\n20 -20 scale\n"));
    // Searching backwards from position 0 can match at the very start alone. The canvas of 127 by
    // 63.5 mm is 5 by 2.5 inches, hence 360 by 180 points.
    EXPECT_EQ(out.str().rfind("%!PS-Adobe-2.0 EPSF-2.0\n%%BoundingBox: 0 0 360 180\n", 0), 0u);
    doc->tearDown();
}
