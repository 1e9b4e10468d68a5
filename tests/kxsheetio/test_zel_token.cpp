/*
 * Checks the fixed table that maps element and attribute names to ids and back. Names go in
 * through getTokenId, ids through getToken, and a miss gives 0 or the null token. The last test
 * joins both directions over all ids.
 */
#include "sheetio/zel_token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ZelToken, NamesGiveTheirFixedIds)
{
    struct Case {
        char const* name;
        int id;
    } const cases[] = {
        {"a", 1}, {"wrap", 135}, {"scriptSizeMultiplier", 99}, {"Center", 18}, {"sheet", 103},
        {"kxOut", 75}, {"td", 118}, {"LTR", 61}, {"s", 96}, {"p", 81},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Zel::getTokenId(c.name), c.id) << c.name;
}

TEST(ZelToken, OtherNamesGiveZero)
{
    // One character more than the longest name, which has 20.
    std::string const longName(21, 'a');
    std::string const veryLong(300, 'x');
    // Near misses of real names: other case, added blanks, a prefix, a longer word. "center" fails
    // although "Center" is id 18.
    char const* const misses[] = {
        "center", "SHEET", "left", "", "x:sheet", "sheet ", " sheet", "sheets", "she",
        "scriptSizeMultiplierX", longName.c_str(), veryLong.c_str(), "\xc3\xa9", "wrap\x01", nullptr,
    };
    for (char const* m : misses)
        EXPECT_EQ(Zel::getTokenId(m), 0) << (m ? m : "(null)");
}

TEST(ZelToken, IdsOutsideTheTableGiveTheNullToken)
{
    // 0 and 136 lie just outside the valid ids 1 to 135.
    for (int id : {0, -1, 136, 1000, -2147483647 - 1})
        EXPECT_TRUE(Zel::getToken(id).isNull()) << id;
}

TEST(ZelToken, TokensAreTheInternedNames)
{
    EXPECT_TRUE(Zel::getToken(103) == Zel::tok_sheet);
    EXPECT_TRUE(Zel::tok_sheet == Zel::getToken(103));
    EXPECT_STREQ(Zel::tok_sheet.text(), "sheet");
    EXPECT_EQ(Zel::tok_sheet.id(), 103);
    // A token made elsewhere from the same text is the same token.
    EXPECT_TRUE(Mut::Token("kxIn", true) == Zel::tok_kxIn);
    EXPECT_TRUE(Mut::Token("kxIn", true) != Zel::tok_kxOut);
    static_assert(Zel::tok_wrap.id() == 135, "ids are compile-time constants");
}

TEST(ZelToken, EveryIdRoundTripsThroughItsText)
{
    for (int id = 1; id <= Zel::kTokenCount; ++id) {
        Mut::Token const t = Zel::getToken(id);
        // Stops at a null token, since the checks below use its text.
        ASSERT_FALSE(t.isNull()) << id;
        EXPECT_EQ(Zel::getTokenId(t.text()), id) << t.text();
        EXPECT_LE(std::strlen(t.text()), 20u);
        EXPECT_TRUE(Zel::getToken(id) == t);
    }
}
