// A text interned before the vocabulary builds its token keeps its pointer.
#include "plot/plot_tokens.h"

#include <gtest/gtest.h>

namespace {

char const kEarly[] = "TubeDiameter";
// Runs during static initialisation, possibly before the vocabulary's.
Mut::Token const early(kEarly, false);

} // namespace

TEST(PlotTokens, EarlierInternedTextKeepsItsPointer)
{
    EXPECT_EQ(early.text(), kEarly);
    EXPECT_EQ(PlotDom::getToken(PlotDom::id_TubeDiameter).text(), kEarly);
    EXPECT_EQ(PlotDom::tok_TubeDiameter, early);
}
