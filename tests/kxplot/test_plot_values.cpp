/*
 * Checks the plot value types and the text helpers: colours, fonts, points in variants, units, and
 * doubles written and read. Several tests take a value to text and back and demand the same value.
 * Numbers are held against strtod as the reference and, where it matters, compared by their bits,
 * since == cannot tell 0 from -0 and finds NaN unequal to itself. Random inputs come from fixed
 * seeds, so a failure repeats.
 */
#include "plot_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

using namespace PlotTest;

namespace {

std::string str(RGBA c)
{
    std::ostringstream os;
    os << c;
    return os.str();
}

std::string str(FontStyle const& f)
{
    std::ostringstream os;
    os << f;
    return os.str();
}

// Sets the character classes for the font tests, whose texts hold bytes above 127. The setting is
// process wide and outlives the test.
struct Locale : ::testing::Test {
    void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
};

} // namespace

TEST(PlotValues, ColourTexts)
{
    // Alpha comes last in the text but is the top byte of the value, so #ff000080 gives
    // 0x80FF0000. Six or eight digits are read and other letters after them ignored, while a
    // seventh digit alone refuses the text.
    struct {
        char const* text;
        bool ok;
        uint32_t value;
    } const cases[] = {
        {"ff0000", true, 0xFFFF0000}, {"  #FF0000", true, 0xFFFF0000}, {"#ff000080", true, 0x80FF0000},
        {"#ff0000zz", true, 0xFFFF0000}, {"#ff000", false, 0}, {"#ff00008", false, 0},
        {"", false, 0}, {"#", false, 0}, {"#gg0000", false, 0},
    };
    for (auto const& c : cases) {
        // A start value that no case yields shows that a refused text leaves the colour as it was.
        RGBA col(0x12345678);
        EXPECT_EQ(col.parse(c.text), c.ok) << c.text;
        EXPECT_EQ(col.value, c.ok ? c.value : 0x12345678u) << c.text;
    }
    EXPECT_EQ(str(RGBA(0xFFFF0000)), "#ff0000");
    EXPECT_EQ(str(RGBA(0x800000FF)), "#0000ff80");
    EXPECT_EQ(str(RGBA(0)), "#00000000");
}

TEST_F(Locale, FontTexts)
{
    EXPECT_EQ(str(FontStyle()), "'Times' 11 #000000 Left");
    FontStyle f;
    ASSERT_TRUE(f.parse("'Times New Roman' 12 Bold #ff0000 Center"));
    EXPECT_STREQ(f.family.text(), "Times New Roman");
    EXPECT_EQ(f.size, 12u);
    EXPECT_TRUE(f.bold);
    EXPECT_FALSE(f.italic);
    EXPECT_EQ(f.colour.value, 0xFFFF0000u);
    EXPECT_EQ(f.alignment, tok_Center);
    // The same object still holds Center and red from the parse before, so this also shows that
    // omitted words go back to their defaults.
    ASSERT_TRUE(f.parse("Helvetica 10"));
    EXPECT_EQ(f.alignment, tok_Left);
    EXPECT_EQ(f.colour.value, 0xFF000000u);
    ASSERT_TRUE(f.parse("sans-serif 9"));
    EXPECT_STREQ(f.family.text(), "Sans Serif");
    ASSERT_TRUE(f.parse("'Times' 12pt Italic"));
    EXPECT_EQ(f.size, 12u);
    // 4294967296 is 2^32, one past the largest 32 bit size, and must not pass as a wrapped number;
    // a size of 0 is refused as well.
    for (char const* bad : {"'Times'", "Times", "'Times' 0", "'Times' 12 Underline", "'Times' 12 ", "'Times 12",
                            "'Times' Bold", "", "'Times' 4294967296", "'Times' 12 #ff00"})
        EXPECT_FALSE(FontStyle().parse(bad)) << bad;
    // Bytes from 128 on separate words.
    ASSERT_TRUE(f.parse("'A' 12\xa0" "Bold"));
    EXPECT_TRUE(f.bold);
}

TEST_F(Locale, FontsWriteAndReadBack)
{
    std::mt19937 rng(7);
    char const* families[] = {"Times", "Times New Roman", "DejaVu Sans", "\xc3\x84rger", "Free Mono"};
    Token const aligns[] = {tok_Left, tok_Center, tok_Right};
    for (int i = 0; i < 200; ++i) {
        FontStyle f(families[rng() % 5], uint32_t(1 + rng() % 100), rng() % 2, rng() % 2, RGBA(uint32_t(rng())),
                    aligns[rng() % 3]);
        FontStyle back;
        std::string const text = str(f);
        ASSERT_TRUE(back.parse(text.c_str())) << text;
        ASSERT_EQ(back, f) << text;
    }
}

TEST(PlotValues, FontOrderAndEquality)
{
    FontStyle a, b;
    // A null family and an empty one are different values, and null orders first.
    a.family = Mut::FixedStringBase<char>();
    b.family = "";
    EXPECT_NE(a, b);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_EQ(FontStyle(), FontStyle::standard());
}

TEST(PlotValues, VariantsCopyCompareAndOrder)
{
    P2Variant const n1(P2{1, NaN()}), n2(P2{1, NaN()});
    // NaN differs from NaN between two values, yet a variant equals itself.
    EXPECT_FALSE(n1 == n2);
    EXPECT_TRUE(n1 == n1);
    // x decides first and y only on a tie: (0, 9) comes before (1, 2), which comes before (1, 3).
    P2Variant const a(P2{1, 2}), b(P2{1, 3}), c(P2{0, 9});
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(c < a);
    Mut::Variant copy = a;
    EXPECT_TRUE(copy == a);
    EXPECT_EQ(Mut::dynamicCast<P2Variant>(&copy)->val().y, 2);
    EXPECT_EQ(Mut::dynamicCast<P3Variant>(&copy), nullptr);
    P3Variant const p(P3{1, 2, 3}), q(P3{1, 2, 4});
    EXPECT_TRUE(p < q);
    EXPECT_FALSE(p == q);
    FontStyleVariant f;
    Mut::Variant g = f;
    EXPECT_TRUE(g == f);
    EXPECT_EQ(Mut::dynamicCast<FontStyleVariant>(&g)->val().size, 11u);
    RGBAVariant red(0xFFFF0000);
    EXPECT_EQ(RGBA(red).value, 0xFFFF0000u);
    EXPECT_TRUE(red == RGBAVariant(0xFFFF0000));
}

TEST(PlotValues, UnitsAndHelpers)
{
    EXPECT_NEAR(mm2units(tok_In, 25.4), 1, 1e-12);
    EXPECT_NEAR(mm2units(tok_Pt, 25.4), 72, 1e-12);
    EXPECT_EQ(mm2units(tok_MM, 3), 3);
    EXPECT_NEAR(units2mm(tok_In, 1), 25.4, 1e-12);
    EXPECT_NEAR(units2mm(tok_Pt, 72), 25.4, 1e-12);
    EXPECT_TRUE(std::isnan(kModelNaN));
    std::ostringstream os;
    putCmdString(os, "a\"b\\c\nd");
    EXPECT_EQ(os.str(), "a\\\"b\\\\c\\nd");
}

TEST(PlotValues, XmlDoublesReadBackExactly)
{
    auto text = [](double v) {
        std::ostringstream os;
        putXmlDouble(os, v);
        return os.str();
    };
    EXPECT_EQ(text(0.5), "0.5");
    EXPECT_EQ(text(120), "120");
    EXPECT_EQ(text(1e-7), "1e-07");
    EXPECT_EQ(text(0.1), "0.1");
    EXPECT_EQ(text(1234567.5), "1234567.5");
    EXPECT_EQ(text(NaN()), "nan");
    std::mt19937_64 rng(42);
    for (int i = 0; i < 2000; ++i) {
        // Random bits spread over the whole range of exponents, which evenly drawn values would
        // hardly do.
        uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v))
            continue;
        std::string const t = text(v);
        ASSERT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
    }
}

// Words of numbers read as strtod reads them in the C locale, bit for bit,
// and a word that is not one whole number refused.
TEST(PlotValues, NumberWordsReadAsStrtodReadsThem)
{
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    auto same = [&](std::string const& word) {
        double got = -7;
        bool const ok = readDouble(word.data(), word.data() + word.size(), got);
        char* end = nullptr;
        // strtod skips blanks in front, so ' 1' counts as whole and must be read, while '1 2'
        // stops early and must be refused.
        double const want = std::strtod(word.c_str(), &end);
        bool const whole = !word.empty() && end == word.c_str() + word.size();
        if (ok != whole)
            return ::testing::AssertionFailure() << "'" << word << "' read " << ok;
        if (ok && bits(got) != bits(want))
            return ::testing::AssertionFailure() << "'" << word << "' gave " << got << " not " << want;
        return ::testing::AssertionSuccess();
    };
    for (char const* word : {"0", "-0", "+1.5", ".5", "5.", "1e5", "1E+05", "0x1p3", "-0x1.8p-2", "inf", "-Infinity",
                             "nan", "-nan", "nan(123)", "1e-400", "1e400", "4.9e-324", "2.2250738585072011e-308",
                             "1.7976931348623157e308", "", "1e", "1,5", "1.5x", "--1", " 1", "x", "#ff0000", "1 2"})
        EXPECT_TRUE(same(word));
    // The word is what the range holds, not what follows it.
    char const* const text = "12 x";
    double out = 3;
    EXPECT_TRUE(readDouble(text, text + 1, out));
    EXPECT_EQ(out, 1);
    // Here the range holds '12 ' with its blank, which is not one whole number.
    EXPECT_FALSE(readDouble(text, text + 3, out));

    // Seeded random doubles in the forms writers use: each reads back as
    // strtod reads it, and the plot writer's text as the same double.
    std::mt19937_64 rng(20261217);
    char const* const formats[] = {"%.17g", "%.10g", "%.6g", "%a", "%.3f", "%+.12e"};
    // Three sources meet six formats, but i % 3 follows from i % 6, so each source meets two: raw
    // bits %.17g and %a, scaled integers %.10g and %.3f, thousandths %.6g and %+.12e. The pairing
    // keeps the words within the 64 byte buffer: scaled integers stay below 2^102, 31 digits
    // before the point, while a raw double in %.3f could need over 300.
    for (int i = 0; i < 20000; ++i) {
        uint64_t const raw = rng();
        double v;
        switch (i % 3) {
        case 0:
            std::memcpy(&v, &raw, sizeof v);
            break;
        case 1:
            v = std::ldexp(double(raw >> 11), int(raw % 200) - 150);
            break;
        default:
            v = double(int64_t(raw) >> 40) / 1000;
            break;
        }
        char word[64];
        std::snprintf(word, sizeof word, formats[i % 6], v);
        ASSERT_TRUE(same(word)) << "seed 20261217, draw " << i;
        if (!std::isfinite(v))
            continue;
        std::ostringstream os;
        putXmlDouble(os, v);
        std::string const t = os.str();
        double back = 0;
        ASSERT_TRUE(readDouble(t.data(), t.data() + t.size(), back)) << t;
        ASSERT_EQ(bits(back), bits(v)) << "'" << t << "' draw " << i;
    }
}
