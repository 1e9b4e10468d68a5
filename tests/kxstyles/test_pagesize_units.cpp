// The paper-size table and the length units.
#include "styles/style.h"
#include "styles/unit.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks the paper-size table and the conversions between units, twips and pixels. A paper size
// has a code, a word, a row in the table and a description, and the tests go back and forth
// between these. Unknown input does not fail but yields a fallback, which differs from function to
// function. Expected numbers follow from 1440 twips, 72 points or 25.4 mm to the inch.
TEST(PaperSizes, WordsAndCodes)
{
    bool ok = false;
    EXPECT_EQ(PageStyle::pageSize(Mut::Token("Tabloid", true), &ok), 29);
    EXPECT_TRUE(ok);
    // An unknown word gives 30, which is also the code of Custom, so only the ok flag tells the
    // two apart.
    EXPECT_EQ(PageStyle::pageSize(Mut::Token("A10", true), &ok), 30);
    EXPECT_FALSE(ok);
    EXPECT_EQ(PageStyle::pageSize(Mut::Token(), &ok), 30);
    EXPECT_FALSE(ok);
    // The flag may be left out.
    EXPECT_EQ(PageStyle::pageSize(Mut::Token("Letter", true)), 2);
    EXPECT_STREQ(PageStyle::pageSizeToken(30).text(), "Custom");
    EXPECT_STREQ(PageStyle::pageSizeToken(31).text(), "Custom");
    EXPECT_STREQ(PageStyle::pageSizeToken(0).text(), "A4");
    EXPECT_EQ(PageStyle::pageSizeInfoIndex(0), 4);
    EXPECT_EQ(PageStyle::pageSizeInfoIndex(30), 30);
    // A code out of range gives row 0 here, although its word is Custom, which is row 30.
    EXPECT_EQ(PageStyle::pageSizeInfoIndex(31), 0);
}

TEST(PaperSizes, EveryCodeOnceAndTheRowsDimensions)
{
    // One counter for each code from 0 to 30. The two asserts keep the index inside the array, and
    // a final count of 1 everywhere means that no code is missing or repeated.
    int seen[31] = {};
    for (int i = 0; i < PageStyle::kPageSizeCount; ++i) {
        int code = -1;
        double w, h;
        PageStyle::pageSizeInfo(i, code, w, h);
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 30);
        ++seen[code];
        EXPECT_EQ(PageStyle::pageSizeInfoIndex(code), i);
        EXPECT_EQ(PageStyle::pageSize(PageStyle::pageSizeToken(code)), code);
    }
    for (int n : seen)
        EXPECT_EQ(n, 1);

    int code = -1;
    double w = 0, h = 0;
    PageStyle::pageSizeInfo(4, code, w, h);
    EXPECT_EQ(code, 0);
    // 210 mm times 56.69291339 twips is 11905.51, and 297 mm gives 16837.80.
    EXPECT_NEAR(w, 11905.5118119, 1e-6);
    EXPECT_NEAR(h, 16837.79527683, 1e-6);
    EXPECT_LT(std::fabs(w - PageStyle().width()), 1);
    PageStyle::pageSizeInfo(25, code, w, h);
    EXPECT_EQ(code, 28);
    // 17 by 11 inches at 1440 twips each.
    EXPECT_EQ(w, 24480);
    EXPECT_EQ(h, 15840);
    PageStyle::pageSizeInfo(21, code, w, h);
    EXPECT_NEAR(w, 162 * 56.69291339, 1e-9);
    // A row outside the table is answered like Custom, with a width of 0.
    PageStyle::pageSizeInfo(99, code, w, h);
    EXPECT_EQ(code, 30);
    EXPECT_EQ(w, 0);
}

TEST(PaperSizes, Descriptions)
{
    QStringList const d = PageStyle::pageSizeDescriptions();
    ASSERT_EQ(d.size(), 31);
    EXPECT_EQ(d.first(), "A0 (841 x 1189 mm)");
    EXPECT_EQ(d.at(29), "US Common #10 Envelope (105 x 241 mm)");
    EXPECT_EQ(d.last(), "Custom");
}

TEST(Units, Conversions)
{
    // 25.4 mm is one inch, so 1440 twips; the 300 dpi must have no influence. The dpi matters for
    // twips just when the unit is px, as in the next check.
    EXPECT_DOUBLE_EQ(Unit(Unit::mm).toTwips(25.4, 300), 1440);
    EXPECT_DOUBLE_EQ(Unit(Unit::px).toTwips(96, 96), 1440);
    EXPECT_DOUBLE_EQ(Unit(Unit::pt).fromTwips(1440, 96), 72);
    EXPECT_DOUBLE_EQ(Unit(Unit::in).toPx(2, 96), 192);
    // 72 points are one inch, which is 120 px at 120 dpi.
    EXPECT_DOUBLE_EQ(Unit(Unit::pt).toPx(72, 120), 120);
    EXPECT_DOUBLE_EQ(Unit(Unit::mm).fromPx(96, 96), 25.4);
    EXPECT_DOUBLE_EQ(Unit(Unit::px).fromTwips(1440, 120), 120);
    // The valid codes are 0 to 3. Others convert to 0 in each direction, have no name and format
    // with two decimals.
    for (Unit bad : {Unit(4), Unit(-1), Unit(7)}) {
        EXPECT_EQ(bad.toPx(1, 96), 0);
        EXPECT_EQ(bad.fromPx(1, 96), 0);
        EXPECT_EQ(bad.toTwips(1, 96), 0);
        EXPECT_EQ(bad.fromTwips(1, 96), 0);
        EXPECT_EQ(bad.format(1.5), "1.50");
        EXPECT_TRUE(bad.name().isEmpty());
    }
}

TEST(Units, EveryUnitRoundTripsThroughTwipsAndPixels)
{
    for (int code = 0; code < 4; ++code) {
        Unit const u(code);
        // 12.5 and 1234.75 bring in fractions, and the dpi values include ones that do not divide
        // 1440 or 25.4 evenly, so rounding to whole twips or pixels would show up.
        for (double v : {0.0, 1.0, 12.5, 1234.75})
            for (int dpi : {72, 96, 120, 300}) {
                EXPECT_NEAR(u.fromTwips(u.toTwips(v, dpi), dpi), v, 1e-9) << code << " " << v << " " << dpi;
                EXPECT_NEAR(u.fromPx(u.toPx(v, dpi), dpi), v, 1e-9) << code << " " << v << " " << dpi;
            }
    }
}

TEST(Units, NamesAndFormat)
{
    EXPECT_EQ(Unit::names(), (QStringList{"px", "pt", "mm", "in"}));
    EXPECT_EQ(Unit(Unit::in).name(), "in");
    // Inches get a third decimal, being the coarser unit.
    EXPECT_EQ(Unit(Unit::in).format(1.5), "1.500");
    EXPECT_EQ(Unit(Unit::mm).format(1.5), "1.50");
    EXPECT_EQ(Unit().code(), Unit::mm);
}
