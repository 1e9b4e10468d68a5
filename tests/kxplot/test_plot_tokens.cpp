/*
 * Pins the vocabulary's table that maps words to ids and back. Ids run from 1 to 528 in byte order
 * of the words; a word outside the table gives 0, and an id outside it a null token. Fixed pairs
 * guard the numbering, and a walk over the whole range checks that both directions agree.
 */
#include "plot/plot_tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace PlotDom;

TEST(PlotTokens, IdsOfWords)
{
    EXPECT_EQ(getTokenId("Absolute"), 1);
    // BaseLine comes before Baseline because the capital L has the smaller byte.
    EXPECT_EQ(getTokenId("BaseLine"), 37);
    EXPECT_EQ(getTokenId("Baseline"), 42);
    EXPECT_EQ(getTokenId("VerticalAsymptotesVisible"), 422);
    EXPECT_EQ(getTokenId("Arrow2d"), 11);
    EXPECT_EQ(getTokenId("BackgroundColor2"), 32);
    for (char const* miss : {"absolute", "", "A", "VerticalAsymptotesVisibleX", "ZZ", "Absolut", "id "})
        EXPECT_EQ(getTokenId(miss), 0) << miss;
    // One character longer than the longest word, which has at most 25.
    std::string const longName(26, 'A');
    EXPECT_EQ(getTokenId(longName.c_str()), 0);
}

TEST(PlotTokens, TokensOfIds)
{
    EXPECT_TRUE(getToken(0).isNull());
    EXPECT_TRUE(getToken(-1).isNull());
    EXPECT_TRUE(getToken(529).isNull());
    EXPECT_STREQ(getToken(1).text(), "Absolute");
    EXPECT_STREQ(getToken(525).text(), "ZXRatio");
    EXPECT_STREQ(getToken(526).text(), "false");
    EXPECT_STREQ(getToken(527).text(), "id");
    EXPECT_STREQ(getToken(528).text(), "true");
    EXPECT_EQ(getToken(1), tok_Absolute);
    EXPECT_EQ(getToken(528), tok_true);
    EXPECT_EQ(Mut::Token("ZXRatio", true), tok_ZXRatio);
}

TEST(PlotTokens, EveryIdRoundTripsInByteOrder)
{
    for (int i = 1; i <= 528; ++i) {
        Mut::Token const t = getToken(i);
        ASSERT_FALSE(t.isNull()) << i;
        EXPECT_EQ(getTokenId(t.text()), i) << t.text();
        EXPECT_EQ(getToken(i), t);
        std::size_t const len = std::strlen(t.text());
        EXPECT_TRUE(len >= 2 && len <= 25) << t.text();
        if (i > 1) {
            EXPECT_LT(std::strcmp(getToken(i - 1).text(), t.text()), 0) << i;
        }
    }
}
