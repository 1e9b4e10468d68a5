// The XML elements of the style kinds.
#include "styles_test.h"

#include <QBrush>
#include <QFont>
#include <QTextLength>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>

namespace {

QSize const k96(96, 96);

} // namespace

TEST(StyleXmlWrite, DefaultTextStyleWritesIdAndFamilyOnly)
{
    // Size 10 is the default and is left out, while the family is written even at its default.
    EXPECT_EQ(xmlOf(TextStyle(QTextCharFormat())), "<textStyle id=\"X\" family=\"Generic Sans Serif\"/>\n");
    QTextCharFormat f;
    f.setFontWeight(75);
    f.setFontPointSize(12);
    EXPECT_EQ(xmlOf(TextStyle(f), "T3"), "<textStyle id=\"T3\" family=\"Generic Sans Serif\" size=\"12\" bold=\"1\"/>\n");
    // The quote and the angle bracket must be escaped, or the id would end the attribute early.
    EXPECT_EQ(xmlOf(TextStyle(QTextCharFormat()), "a\"<", "body"),
              "<textStyle id=\"a&quot;&lt;\" default=\"body\" family=\"Generic Sans Serif\"/>\n");
}

TEST(StyleXmlWrite, OmissionTests)
{
    TextStyle t{QTextCharFormat()};
    // A size of 0 and a black colour are left out just like the defaults, so neither can be told
    // from them in the XML.
    t.size = 0;
    t.color = Qt::black;
    EXPECT_EQ(xmlOf(t), "<textStyle id=\"X\" family=\"Generic Sans Serif\"/>\n");
    // Each channel takes two lower case digits: 255, 0, 16 give ff, 00, 10.
    t.color = QColor(255, 0, 16);
    t.valign = Zel::tok_Sub;
    EXPECT_EQ(xmlOf(t), "<textStyle id=\"X\" family=\"Generic Sans Serif\" valign=\"Sub\" color=\"#ff0010\"/>\n");

    MathStyle m{MathFormat()};
    EXPECT_EQ(xmlOf(m), "<mathStyle id=\"X\" family=\"Generic Serif\"/>\n");
    // The flag starts as true, so only false needs writing.
    m.displayStyle = false;
    EXPECT_EQ(xmlOf(m), "<mathStyle id=\"X\" family=\"Generic Serif\" displayStyle=\"0\"/>\n");

    QTextFrameFormat frame;
    // The border is written even when it is the default of 120 twips.
    frame.clearProperty(QTextFormat::FrameBorder);
    EXPECT_EQ(xmlOf(FrameStyle(frame, k96)), "<frameStyle id=\"X\" border=\"120\"/>\n");

    QTextListFormat list;
    list.setStyle(QTextListFormat::ListDecimal);
    EXPECT_EQ(xmlOf(ListStyle(list)), "<listStyle id=\"X\" label=\"Decimal\"/>\n");
    EXPECT_EQ(xmlOf(PageStyle()), "<pageStyle id=\"X\"/>\n");
}

TEST(StyleXmlWrite, A4RowPageIsNotTheDefaultPageAndKeepsItsPointUnderGermanLocale)
{
    char const* old = std::setlocale(LC_NUMERIC, nullptr);
    // The copy is needed because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    std::string const saved = old ? old : "C";
    bool const german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    PageStyle p;
    int code = -1;
    double w = 0, h = 0;
    // The row gives 11905.5 x 16837.8, whereas a new page has 11906 x 16838. The small difference
    // is enough to get both attributes written, though the size code itself is omitted.
    PageStyle::pageSizeInfo(4, code, w, h);
    p.setWidth(w);
    p.setHeight(h);
    p.setPageSize(code);
    // The half twip brings a decimal separator into the text, which would be a comma if the number
    // were formatted by the German locale.
    p.setMargin(1134.5);
    QByteArray const xml = xmlOf(p);
    // The old locale returns before the checks, so only the writing runs under the German one.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(german) << "de_DE.UTF-8 missing";
    EXPECT_EQ(xml, "<pageStyle id=\"X\" margin=\"1134.5\" width=\"11905.5\" height=\"16837.8\"/>\n");
    // Setting the code changes neither width nor height, so the word Letter appears beside the old
    // measures.
    p.setPageSize(2);
    p.setBackground(QColor(0xa0, 0xb0, 0xc0));
    EXPECT_EQ(xmlOf(p), "<pageStyle id=\"X\" margin=\"1134.5\" width=\"11905.5\" height=\"16837.8\" pageSize=\"Letter\""
                        " bgColor=\"#a0b0c0\"/>\n");
}

TEST(StyleXmlRead, ColoursShortFormAndBadValues)
{
    QTextCharFormat f;
    QString id;
    // Each digit of the short form becomes the high half of its channel and the low half is zero:
    // F gives 0xf0, not 0xff.
    EXPECT_TRUE(TextStyle::getXml(Attrs{{"id", "c"}, {"color", "#FFF"}}, id, f));
    EXPECT_EQ(f.foreground().color(), QColor(0xf0, 0xf0, 0xf0));
    Warnings w;
    // A bad colour only warns and the read still succeeds. The format held 0xf0f0f0 from the read
    // before, so the black shows that the default was put in again.
    EXPECT_TRUE(TextStyle::getXml(Attrs{{"id", "c"}, {"color", "red"}}, id, f));
    EXPECT_EQ(w.messages, QStringList{"XML: illegal color attribute 'red'"});
    EXPECT_EQ(f.foreground(), QBrush(Qt::black));
}

TEST(StyleXmlRead, TextDefaultsThenAttributes)
{
    QTextCharFormat f;
    // Letter spacing does not belong to the style and must survive the read; the size of 33 does,
    // and must give way to the default.
    f.setFontLetterSpacing(150);
    f.setFontPointSize(33);
    QString id = "old";
    // Attributes are applied in order, so the second bold wins over the first. A size of 0 is
    // ignored and leaves the default of 10.
    EXPECT_TRUE(TextStyle::getXml(Attrs{{"id", "T"}, {"size", "0"}, {"bold", "1"}, {"bold", "false"},
                                        {"valign", "Super"}, {"underline", "true"}, {"default", "kxIn"}},
                                  id, f));
    EXPECT_EQ(id, "T");
    EXPECT_EQ(f.fontPointSize(), 10.0);
    EXPECT_EQ(f.intProperty(QTextFormat::FontWeight), int(QFont::Normal));
    // 1 is QTextCharFormat::AlignSuperScript.
    EXPECT_EQ(f.intProperty(QTextFormat::TextVerticalAlignment), 1);
    EXPECT_TRUE(f.fontUnderline());
    EXPECT_EQ(f.fontLetterSpacing(), 150.0);
    EXPECT_EQ(f.stringProperty(QTextFormat::FontFamily), "Generic Sans Serif");
    // Without a bgColor attribute the background stays unset instead of getting a colour.
    EXPECT_EQ(f.background(), QBrush());
}

TEST(StyleXmlRead, ScriptMinSizeRoundsAndIgnoresNonPositive)
{
    // The value is rounded first and tested afterwards: 0.3 rounds to 0 and leaves the default of
    // 8, while 0.5 rounds to 1 and is taken. Surrounding blanks do not matter.
    struct {
        char const* text;
        int expected;
    } const cases[] = {{"7.5", 8}, {"7.49", 7}, {"0", 8}, {"-3", 8}, {" 12 ", 12}, {"0.3", 8}, {"0.5", 1}};
    for (auto const& c : cases) {
        MathFormat f;
        QString id;
        EXPECT_TRUE(MathStyle::getXml(Attrs{{"id", "m"}, {"scriptMinSize", c.text}}, id, f));
        EXPECT_EQ(f.intProperty(MathFormat::ScriptMinSize), c.expected) << c.text;
        // Attributes missing from the element still set their defaults in the format.
        EXPECT_TRUE(f.boolProperty(MathFormat::DisplayStyle));
        EXPECT_EQ(f.intProperty(MathFormat::ScriptSizeMultiplier), 71);
    }
}

TEST(StyleXmlRead, MarginsNegativeFirstLineOnly)
{
    QTextBlockFormat f;
    QString id;
    // The resolution differs per axis to show which one is used: -360 * 96 / 1440 = -24 pixels
    // across, and 1440 * 192 / 1440 = 192 pixels down. Only the first line may be negative, so the
    // same -360 leaves the left margin at 0.
    EXPECT_TRUE(ParaStyle::getXml(Attrs{{"id", "p"}, {"firstMargin", "-360"}, {"leftMargin", "-360"},
                                        {"topMargin", "1440"}},
                                  QSize(96, 192), id, f));
    EXPECT_DOUBLE_EQ(f.textIndent(), -24);
    EXPECT_DOUBLE_EQ(f.leftMargin(), 0);
    EXPECT_DOUBLE_EQ(f.topMargin(), 192);
}

// Infinite, undefined and oversized numbers are skipped like negative ones:
// the defaults stay and the style made from the format writes them back.
TEST(StyleXmlRead, NonFiniteAndOversizedValuesAreSkipped)
{
    // 1e999 is beyond a double, and 2147483648 is one more than the largest int. Font sizes must
    // refuse every entry, but lengths and pages refuse fewer, hence the early continues below.
    for (char const* bad : {"inf", "-inf", "nan", "1e999", "1e308", "1e300", "2147483648"}) {
        QString id;
        QTextCharFormat t;
        EXPECT_TRUE(TextStyle::getXml(Attrs{{"id", "t"}, {"size", bad}}, id, t));
        EXPECT_EQ(t.fontPointSize(), 10.0) << bad;
        // Writing the style again shows that no trace of the refused number is left in the format.
        EXPECT_EQ(xmlOf(TextStyle(t)), "<textStyle id=\"X\" family=\"Generic Sans Serif\"/>\n") << bad;
        MathFormat m;
        EXPECT_TRUE(MathStyle::getXml(Attrs{{"id", "m"}, {"size", bad}}, id, m));
        EXPECT_EQ(m.fontPointSize(), 10.0) << bad;

        // 1e308 is finite as twips, but times 96 it passes the largest double of about 1.8e308, so
        // it is checked here together with the infinite values.
        if (std::strcmp(bad, "1e300") == 0 || std::strcmp(bad, "2147483648") == 0)
            continue; // lengths that stay finite in pixels are taken
        QTextBlockFormat p;
        EXPECT_TRUE(ParaStyle::getXml(Attrs{{"id", "p"}, {"leftMargin", bad}, {"firstMargin", bad},
                                            {"topMargin", bad}},
                                      k96, id, p));
        EXPECT_EQ(p.leftMargin(), 0.0) << bad;
        EXPECT_EQ(p.textIndent(), 0.0) << bad;
        EXPECT_EQ(p.topMargin(), 0.0) << bad;
        QTextFrameFormat f;
        EXPECT_TRUE(FrameStyle::getXml(Attrs{{"id", "f"}, {"border", bad}, {"width", bad}, {"padding", bad}},
                                       k96, id, f));
        // The border falls back to 8 twips, about 0.53 pixels at this resolution. This is not the
        // 8 pixels that a FrameStyle assumes for a format without a border.
        EXPECT_EQ(f.border(), 8.0 * 96 / 1440) << bad;
        // A refused width leaves the property out altogether instead of storing 0.
        EXPECT_FALSE(f.hasProperty(QTextFormat::FrameWidth)) << bad;
        EXPECT_EQ(f.padding(), 0.0) << bad;
        QTextTableFormat tf;
        EXPECT_TRUE(TableStyle::getXml(Attrs{{"id", "t"}, {"spacing", bad}}, k96, id, tf));
        EXPECT_EQ(tf.cellSpacing(), 0.0) << bad;
        if (std::strcmp(bad, "1e308") == 0)
            continue; // pages keep twips, which stay finite
        PageStyle page;
        EXPECT_TRUE(PageStyle::getXml(Attrs{{"id", "g"}, {"width", bad}, {"height", bad}, {"margin", bad}}, id,
                                      page));
        // A page omits measures that equal its defaults, so a bare id proves that width, height
        // and margin were all left alone.
        EXPECT_EQ(xmlOf(page), "<pageStyle id=\"X\"/>\n") << bad;
    }
    // A format given such a size by other means keeps the style's default.
    QTextCharFormat huge;
    // This size comes through the format and not through getXml, so the constructor of the style
    // has to refuse it by itself.
    huge.setFontPointSize(1e300);
    EXPECT_EQ(TextStyle(huge).size, 10);
}

TEST(StyleXmlRead, JustifyMeansJustifiedForParagraphsOnly)
{
    QTextBlockFormat p;
    QTextTableFormat t;
    QString id;
    EXPECT_TRUE(ParaStyle::getXml(Attrs{{"id", "p"}, {"alignment", "Justify"}}, k96, id, p));
    // 8 is Qt::AlignJustify.
    EXPECT_EQ(p.intProperty(QTextFormat::BlockAlignment), 8);
    EXPECT_TRUE(TableStyle::getXml(Attrs{{"id", "t"}, {"alignment", "Justify"}}, k96, id, t));
    // 4 is Qt::AlignHCenter: for a table the word is no valid alignment and its default of Center
    // applies.
    EXPECT_EQ(t.intProperty(QTextFormat::BlockAlignment), 4);
    // The format still holds the 8 from the first read, so Auto has to remove the property and not
    // merely skip it.
    EXPECT_TRUE(ParaStyle::getXml(Attrs{{"id", "p"}, {"alignment", "Auto"}}, k96, id, p));
    EXPECT_FALSE(p.hasProperty(QTextFormat::BlockAlignment));
}

TEST(StyleXmlRead, PageSizeWordLeavesTheSize)
{
    PageStyle p;
    // A width that no default has, to show that the read resets the page before it applies the
    // attributes.
    p.setWidth(1);
    QString id;
    EXPECT_TRUE(PageStyle::getXml(Attrs{{"id", "g"}, {"pageSize", "Letter"}}, id, p));
    // The word sets only the code; the measures remain those of the default page, 11906 x 16838.
    EXPECT_EQ(p.pageSize(), 2);
    EXPECT_EQ(p.width(), 11906);
    EXPECT_EQ(p.height(), 16838);
    // A10 is not a known word and gives code 0 instead of keeping the earlier 2; the negative
    // margin leaves 1134.
    EXPECT_TRUE(PageStyle::getXml(Attrs{{"id", "g"}, {"pageSize", "A10"}, {"margin", "-1"}}, id, p));
    EXPECT_EQ(p.pageSize(), 0);
    EXPECT_EQ(p.margin(), 1134);
}

TEST(StyleXmlRead, MissingOrEmptyIdWarnsAndFails)
{
    struct {
        char const* element;
        // The getXml functions differ in their format type and some also need a resolution, so
        // each lambda supplies its own and leaves one common signature.
        std::function<bool(std::vector<Xml::Attribute> const&)> read;
    } const kinds[] = {
        {"textStyle", [](auto const& a) { QString id; QTextCharFormat f; return TextStyle::getXml(a, id, f); }},
        {"mathStyle", [](auto const& a) { QString id; MathFormat f; return MathStyle::getXml(a, id, f); }},
        {"paraStyle", [](auto const& a) { QString id; QTextBlockFormat f; return ParaStyle::getXml(a, k96, id, f); }},
        {"frameStyle", [](auto const& a) { QString id; QTextFrameFormat f; return FrameStyle::getXml(a, k96, id, f); }},
        {"tableStyle", [](auto const& a) { QString id; QTextTableFormat f; return TableStyle::getXml(a, k96, id, f); }},
        {"pageStyle", [](auto const& a) { QString id; PageStyle p; return PageStyle::getXml(a, id, p); }},
        {"listStyle", [](auto const& a) { QString id; QTextListFormat f; return ListStyle::getXml(a, id, f); }},
    };
    for (auto const& k : kinds) {
        // A new collector for each kind, so the list below holds just the messages of these two
        // reads.
        Warnings w;
        EXPECT_FALSE(k.read(Attrs{{"margin", "1"}}));
        // An empty id counts as missing and gives the same message.
        EXPECT_FALSE(k.read(Attrs{{"id", ""}}));
        QString const expected = QStringLiteral("notebook sheet: %1 without 'id'").arg(k.element);
        EXPECT_EQ(w.messages, (QStringList{expected, expected}));
    }
}

namespace {

// Writes a style, reads the element back into a format, makes the style
// again and writes it: the two texts must agree.
template <class Make>
void expectStableRoundTrip(Style const& style, Make remake, std::string const& what)
{
    // The angle brackets in the id make every round trip pass through escaping as well.
    QByteArray const first = xmlOf(style, QStringLiteral("id<1>"), "body");
    // Stays empty if the callback does not run or stops early, so the comparison at the end then
    // fails too.
    QByteArray second;
    readElement(first, [&](std::vector<Xml::Attribute> const& a) {
        // The reference takes over the new style; a null one means that getXml refused the
        // element.
        Mut::Ref<Style> again = remake(a);
        // A failed assertion returns from this lambda only, not from the enclosing function.
        ASSERT_TRUE(again.get()) << what;
        second = xmlOf(*again, QStringLiteral("id<1>"), "body");
    });
    EXPECT_EQ(first, second) << what;
}

QColor randomColour(std::mt19937& rng)
{
    // About one colour in three is invalid, which stands for no colour and tests the omitted
    // attribute.
    if (rng() % 3 == 0)
        return QColor();
    return QColor(int(rng() % 256), int(rng() % 256), int(rng() % 256));
}

// Makes a style of kind S again from its element, through its format F at
// resolution res.
template <class S, class F>
auto remakeAt(QSize res)
{
    // The resolution is captured by value because the lambda is used after this function has
    // returned.
    return [res](std::vector<Xml::Attribute> const& a) {
        QString id;
        F f;
        return S::getXml(a, res, id, f) ? new S(f, res) : nullptr;
    };
}

double randomLength(std::mt19937& rng)
{
    // Dividing by 7 gives long fractions up to about 14285.57; one length in four is exactly 0,
    // where attributes may be omitted.
    return rng() % 4 == 0 ? 0.0 : double(rng() % 100000) / 7.0;
}

} // namespace

TEST(StyleXmlRoundTrip, WriteReadWriteIsStableForEveryKind)
{
    // The seed is new for each run and goes into every failure message, so that a failing run can
    // be repeated by putting it here.
    unsigned const seed = std::random_device{}();
    std::mt19937 rng(seed);
    // Each axis gets 96, 120 or 144, mostly unequal, so that mixing up the axes would change the
    // lengths.
    QSize const res(96 + int(rng() % 3) * 24, 96 + int(rng() % 3) * 24);
    std::string const tag = "seed " + std::to_string(seed);
    for (int round = 0; round < 200; ++round) {
        TextStyle t{QTextCharFormat()};
        t.family = rng() % 2 ? QString::fromUtf8("F\xc3\xbc\"&<") : kText_family;
        // May be 0, which is not written and is read back as 10, which is not written either. This
        // is why the texts are compared and not the styles.
        t.size = int(rng() % 30);
        t.italic = rng() % 2;
        t.bold = rng() % 2;
        t.underline = rng() % 2;
        t.strikeout = rng() % 2;
        t.overline = rng() % 2;
        t.fixedPitch = rng() % 2;
        t.valign = rng() % 2 ? Zel::tok_Super : Zel::tok_Baseline;
        t.color = randomColour(rng);
        t.bgColor = randomColour(rng);
        expectStableRoundTrip(t, [](auto const& a) {
            QString id; QTextCharFormat f;
            // The id must come back unescaped, or the null result fails the round trip.
            return TextStyle::getXml(a, id, f) && id == "id<1>" ? new TextStyle(f) : nullptr;
        }, tag + " text");

        MathStyle m{MathFormat()};
        m.size = int(rng() % 30);
        m.bold = rng() % 2;
        m.color = randomColour(rng);
        m.displayStyle = rng() % 2;
        m.slantedIdents = rng() % 2;
        m.scriptSizeMultiplier = 1 + int(rng() % 100);
        // Starts at 1 because the reader ignores 0 and would put the default of 8 in its place.
        m.scriptMinSize = 1 + int(rng() % 20);
        expectStableRoundTrip(m, [](auto const& a) {
            QString id; MathFormat f;
            return MathStyle::getXml(a, id, f) ? new MathStyle(f) : nullptr;
        }, tag + " math");

        ParaStyle p{QTextBlockFormat(), res};
        p.direction = rng() % 2 ? Zel::tok_RTL : Zel::tok_Auto;
        p.alignment = rng() % 2 ? Zel::tok_Justify : Zel::tok_Auto;
        p.wrap = rng() % 2;
        p.bgColor = randomColour(rng);
        p.indent = int(rng() % 4);
        p.topMargin = randomLength(rng);
        p.leftMargin = randomLength(rng);
        p.bottomMargin = randomLength(rng);
        // Negated because the first line is the one margin that may lie below zero.
        p.firstMargin = -randomLength(rng);
        expectStableRoundTrip(p, remakeAt<ParaStyle, QTextBlockFormat>(res), tag + " paragraph");

        FrameStyle fr{QTextFrameFormat(), res};
        fr.border = randomLength(rng);
        fr.margin = randomLength(rng);
        fr.padding = randomLength(rng);
        fr.width = randomLength(rng);
        fr.position = rng() % 2 ? Zel::tok_FloatRight : Zel::tok_InFlow;
        fr.bgColor = randomColour(rng);
        expectStableRoundTrip(fr, remakeAt<FrameStyle, QTextFrameFormat>(res), tag + " frame");

        TableStyle tb{QTextTableFormat(), res};
        tb.border = randomLength(rng);
        tb.spacing = randomLength(rng);
        tb.padding = randomLength(rng);
        tb.alignment = rng() % 2 ? Zel::tok_Right : Zel::tok_Center;
        tb.position = rng() % 2 ? Zel::tok_FloatLeft : Zel::tok_InFlow;
        expectStableRoundTrip(tb, remakeAt<TableStyle, QTextTableFormat>(res), tag + " table");

        PageStyle pg;
        pg.setMargin(randomLength(rng));
        pg.setWidth(randomLength(rng));
        pg.setHeight(randomLength(rng));
        pg.setPageSize(int(rng() % 31));
        pg.setBackground(randomColour(rng));
        expectStableRoundTrip(pg, [](auto const& a) {
            QString id; auto* page = new PageStyle;
            // A page is read straight into the style with no format between, so the object exists
            // before the read and must be deleted on failure. The cast gives both returns one
            // type, as the deduced return type requires.
            if (!PageStyle::getXml(a, id, *page)) { delete page; return static_cast<PageStyle*>(nullptr); }
            return page;
        }, tag + " page");

        QTextListFormat lf;
        // Gives -1 to -6, that is ListDisc to ListUpperAlpha.
        lf.setProperty(QTextFormat::ListStyle, -1 - int(rng() % 6));
        expectStableRoundTrip(ListStyle(lf), [](auto const& a) {
            QString id; QTextListFormat f;
            return ListStyle::getXml(a, id, f) ? new ListStyle(f) : nullptr;
        }, tag + " list");
    }
}
