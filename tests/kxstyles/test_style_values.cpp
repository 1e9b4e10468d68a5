// Capturing formats as style values, equality and hashes.
#include "styles_test.h"

#include <QBrush>
#include <QHash>
#include <QTextLength>

#include <gtest/gtest.h>

namespace {

// At 96 dots per inch on both axes one pixel is 1440 / 96 = 15 twips, which is the factor behind
// the expected lengths below.
QSize const k96(96, 96);

// Stores the raw property, so a test can pass numbers such as 0 or 51 that are no named weight.
QTextCharFormat charWithWeight(int weight)
{
    QTextCharFormat f;
    f.setProperty(QTextFormat::FontWeight, weight);
    return f;
}

} // namespace

TEST(StyleValues, BoldIsAWeightAboveFiftyWithZeroCountingAsFifty)
{
    EXPECT_FALSE(TextStyle(charWithWeight(0)).bold);
    EXPECT_FALSE(TextStyle(charWithWeight(50)).bold);
    EXPECT_TRUE(TextStyle(charWithWeight(51)).bold);
    // A format without the property must give the same answer as a stored 0.
    EXPECT_FALSE(TextStyle(QTextCharFormat()).bold);
}

TEST(StyleValues, SizeRoundsToWholePointsAndDefaultsToTen)
{
    QTextCharFormat f;
    f.setFontPointSize(10.5);
    // The half goes up: 10.5 becomes 11.
    EXPECT_EQ(TextStyle(f).size, 11);
    EXPECT_EQ(TextStyle(QTextCharFormat()).size, 10);
    EXPECT_EQ(TextStyle(QTextCharFormat()).family, "Generic Sans Serif");
    EXPECT_EQ(MathStyle(MathFormat()).family, "Generic Serif");
}

TEST(StyleValues, SolidBlackForegroundDiffersFromNone)
{
    QTextCharFormat black;
    black.setForeground(QBrush(Qt::black));
    Mut::Ref<Style> a = new TextStyle(black);
    Mut::Ref<Style> b = new TextStyle(QTextCharFormat());
    // Black is a valid colour and "no colour" is an invalid one, so the two styles stay unequal.
    EXPECT_EQ(static_cast<TextStyle*>(a.get())->color, QColor(Qt::black));
    EXPECT_FALSE(static_cast<TextStyle*>(b.get())->color.isValid());
    EXPECT_FALSE(a == b);
}

TEST(StyleValues, ParagraphAlignmentByExactValue)
{
    QTextBlockFormat f;
    // AlignCenter is AlignHCenter together with AlignVCenter, 0x84, which equals none of the
    // single flags and so falls back to Left.
    f.setAlignment(Qt::AlignCenter);
    EXPECT_STREQ(ParaStyle(f, k96).alignment.text(), "Left");
    f.setAlignment(Qt::AlignHCenter);
    EXPECT_STREQ(ParaStyle(f, k96).alignment.text(), "Center");
    f.setAlignment(Qt::AlignJustify);
    EXPECT_STREQ(ParaStyle(f, k96).alignment.text(), "Justify");
    // An unset alignment is Auto for a paragraph, which is not the Left given to an unknown value;
    // a table starts at Center.
    EXPECT_STREQ(ParaStyle(QTextBlockFormat(), k96).alignment.text(), "Auto");
    EXPECT_STREQ(ParaStyle(QTextBlockFormat(), k96).direction.text(), "Auto");
    EXPECT_STREQ(TableStyle(QTextTableFormat(), k96).alignment.text(), "Center");
}

TEST(StyleValues, PixelLengthsBecomeTwipsPerAxis)
{
    QTextBlockFormat f;
    f.setTopMargin(12);
    f.setLeftMargin(12);
    EXPECT_DOUBLE_EQ(ParaStyle(f, k96).topMargin, 180);
    // Only the horizontal resolution doubles: the left margin is 12 * 1440 / 192 = 90, while the
    // top margin stays 12 * 1440 / 96 = 180.
    ParaStyle const wide(f, QSize(192, 96));
    EXPECT_DOUBLE_EQ(wide.topMargin, 180);
    EXPECT_DOUBLE_EQ(wide.leftMargin, 90);
}

TEST(StyleValues, FrameBorderDefaultsToEightPixels)
{
    QTextFrameFormat f;
    // The property has to be absent for the default of 8 * 15 = 120 twips to apply; a stored 0 is
    // kept as 0.
    f.clearProperty(QTextFormat::FrameBorder);
    EXPECT_DOUBLE_EQ(FrameStyle(f, k96).border, 120);
    f.setBorder(0);
    EXPECT_DOUBLE_EQ(FrameStyle(f, k96).border, 0);
    // A percentage has no fixed length and is captured as 0.
    f.setWidth(QTextLength(QTextLength::PercentageLength, 50));
    EXPECT_DOUBLE_EQ(FrameStyle(f, k96).width, 0);
    f.setWidth(QTextLength(QTextLength::FixedLength, 96));
    EXPECT_DOUBLE_EQ(FrameStyle(f, k96).width, 1440);
}

TEST(StyleValues, ListLabels)
{
    QTextListFormat f;
    EXPECT_STREQ(ListStyle(f).label.text(), "Disc");
    f.setStyle(QTextListFormat::ListDecimal);
    EXPECT_STREQ(ListStyle(f).label.text(), "Decimal");
    f.setProperty(QTextFormat::ListStyle, -9);
    EXPECT_STREQ(ListStyle(f).label.text(), "Disc");
}

TEST(StyleValues, KindsNeverCompareEqualAndNullIsUnequal)
{
    Mut::Ref<Style> text = new TextStyle(QTextCharFormat());
    Mut::Ref<Style> math = new MathStyle(MathFormat());
    // With the same family in both, that field cannot be what tells them apart.
    static_cast<MathStyle*>(math.get())->family = kText_family;
    EXPECT_FALSE(*text == math.get());
    EXPECT_FALSE(*math == text.get());
    EXPECT_FALSE(*text == nullptr);
    Mut::Ref<Style> none;
    EXPECT_FALSE(text == none);
    EXPECT_FALSE(none == text);
    EXPECT_TRUE(none == Mut::Ref<Style>());
}

TEST(StyleValues, UncapturedPropertiesGiveEqualStylesAndOneHashKey)
{
    QTextCharFormat a;
    a.setFontPointSize(12);
    QTextCharFormat b = a;
    // Letter spacing is not captured, so the two formats differ but their styles do not.
    b.setFontLetterSpacing(150);
    Mut::Ref<Style> sa = new TextStyle(a);
    Mut::Ref<Style> sb = new TextStyle(b);
    EXPECT_TRUE(sa == sb);
    EXPECT_EQ(qHash(sa), qHash(sb));

    QHash<Mut::Ref<Style>, QString> ids;
    ids.insert(sa, QStringLiteral("T1"));
    // The key is compared by value: another object finds the entry, which needs equal hashes for
    // equal styles.
    EXPECT_EQ(ids.value(sb), "T1");
    ids.insert(new ParaStyle(QTextBlockFormat(), k96), QStringLiteral("P1"));
    ids.insert(new PageStyle(), QStringLiteral("G1"));
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(ids.value(new PageStyle()), "G1");
}

TEST(StyleValues, HashHelpers)
{
    // The fraction is cut towards zero before the sign wraps into uint; a number beyond int is
    // held at its maximum.
    EXPECT_EQ(styleHash(-2.9), uint(-2));
    EXPECT_EQ(styleHash(1e300), uint(2147483647));
    EXPECT_EQ(styleHash(QColor()), 0u);
    // A valid colour hashes to its ARGB value, so opaque black cannot collide with the 0 of no
    // colour.
    EXPECT_EQ(styleHash(QColor(1, 2, 3)), 0xff010203u);
    EXPECT_EQ(styleHash(Zel::tok_Left.token()), styleHash(Mut::Token("Left", true)));
}
