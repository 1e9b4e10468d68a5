// Word normalising, the set operations and the query language over a small
// built index.
#include "help_test.h"

#include "SRCHIDX/stemmer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct NormalizeCase {
    char const* word;
    int language;
    int answer;
    char const* result;
};

TEST(Stemmer, NormalizesWordsToTheIndexForm)
{
    NormalizeCase const cases[] = {
        {"E", Stemmer::English, 0, "e"},
        {"I", Stemmer::English, 0, "I"},
        {"e", Stemmer::English, 2, ""},
        {"i", Stemmer::English, 2, ""},
        {"x1", Stemmer::English, 2, ""},
        {"f22", Stemmer::English, 2, ""},
        {"a_b", Stemmer::English, 2, ""},
        {"_x", Stemmer::English, 0, "_x"},
        {"the", Stemmer::English, 2, ""},
        {"plotting", Stemmer::English, 0, "plot"},
        {"Functions", Stemmer::English, 0, "function"},
        {"\xce\xa9mega", Stemmer::English, 1, ""},
        {"und", Stemmer::German, 2, ""},
        {"Häuser", Stemmer::German, 0, "haus"},
        {"Plotting", 0, 0, "plotting"},
        {"the", 0, 0, "the"},
    };
    Stemmer stemmer;
    for (NormalizeCase const& c : cases) {
        QByteArray result = "junk";
        int const answer = stemmer.normalize(QString::fromUtf8(c.word), Stemmer::Language(c.language), result);
        EXPECT_EQ(answer, c.answer) << c.word;
        EXPECT_EQ(result, QByteArray(c.result)) << c.word;
    }
    EXPECT_TRUE(Stemmer::stopGerman("k\xf6nte"));
    EXPECT_TRUE(Stemmer::stopEnglish("yourselves"));
    EXPECT_FALSE(Stemmer::stopEnglish("plot"));
}

std::vector<uint32_t> hits(std::initializer_list<std::pair<uint32_t, uint32_t>> pageCounts)
{
    std::vector<uint32_t> v;
    for (auto const& pc : pageCounts)
        v.push_back(pc.first | pc.second << 24);
    return v;
}

TEST(SearchSets, UniteAddsCountsUpTo255AndIntersectMinusKeepTheirOwn)
{
    std::vector<uint32_t> a = hits({{7, 1}, {9, 200}});
    setUnite(a, hits({{7, 254}, {9, 200}, {0x10003, 4}}));
    EXPECT_EQ(a, hits({{7, 255}, {9, 255}, {0x10003, 4}}));

    std::vector<uint32_t> empty;
    setUnite(empty, hits({{1, 2}}));
    EXPECT_EQ(empty, hits({{1, 2}}));

    a = hits({{1, 5}, {2, 6}, {3, 7}});
    setIntersect(a, hits({{3, 1}, {1, 9}}));
    EXPECT_EQ(a, hits({{1, 5}, {3, 7}}));
    setIntersect(a, {});
    EXPECT_TRUE(a.empty());

    a = hits({{1, 5}, {2, 6}, {3, 7}});
    setMinus(a, {});
    EXPECT_EQ(a.size(), 3u);
    setMinus(a, hits({{2, 200}}));
    EXPECT_EQ(a, hits({{1, 5}, {3, 7}}));
}

class Query : public SharedIndexSuite<Query> {
protected:
    static void SetUpTestSuite()
    {
        HelpSpec spec;
        spec.pages = QStringList{"p0.xml", "p1.xml", "p2.xml", "p3.xml"};
        spec.helpContent = "<help><content title=\"Q\"><section title=\"P\" ref=\"p0.xml\"/></content></help>";
        spec.searchIndex = "<index>"
                           "<s n=\"p0.xml\" i=\"0\"/><s n=\"p1.xml\" i=\"1\"/>"
                           "<s n=\"p2.xml\" i=\"2\"/><s n=\"p3.xml\" i=\"3\"/>"
                           "<w n=\"alpha\">0:1 1:3</w>"
                           "<w n=\"beta\">1:2 2:5</w>"
                           "<w n=\"gamma\">3:1</w>"
                           "<w n=\"e\">0:4</w>"
                           "<w n=\"plot\">2:6</w>"
                           "<w n=\"the\">1:1</w>"
                           "<w n=\"_x\">3:2</w>"
                           "</index>";
        useIndex(spec, "q.zelhlp");
    }
};

TEST_F(Query, CombinesWordsWithAndOrAndButNot)
{
    struct Case {
        char const* query;
        bool ok;
        std::vector<uint32_t> pages;  // in order; equal counts are sorted first
    } const cases[] = {
        {"", true, {}},
        {"   ", true, {}},
        {"(alpha", false, {1, 0}},
        {"the", true, {}},
        {"plotting", true, {2}},
        {"alpha,beta", true, {1, 0}},
        {"-alpha", true, {}},
        {"alpha -beta", true, {0}},
        {"alpha-beta", true, {0}},
        {"alpha beta", true, {1}},
        {"alpha(beta)", true, {1}},
        {"(alpha | gamma) beta", true, {1}},
        {"alpha |", true, {1, 0}},
        {"alpha) beta", true, {1, 0}},
        {"E", true, {0}},
        {"e", true, {}},
        {"x1 gamma", true, {3}},
        {"_x", true, {3}},
        {"unknown", true, {}},
        {"alpha unknown", true, {}},
    };
    for (Case const& c : cases) {
        std::vector<uint32_t> pages;
        EXPECT_EQ(sIndex->searchText(QString::fromUtf8(c.query), true, pages), c.ok) << c.query;
        EXPECT_EQ(pages, c.pages) << c.query;
    }
}

TEST_F(Query, UnionsAddCountsAndSortBestFirst)
{
    for (char const* query : {"alpha|beta", "alpha | beta"}) {
        std::vector<uint32_t> pages;
        EXPECT_TRUE(sIndex->searchText(QString::fromUtf8(query), true, pages)) << query;
        // alpha {0:1, 1:3} and beta {1:2, 2:5}: pages 1 and 2 count 5, page 0 last.
        ASSERT_EQ(pages.size(), 3u) << query;
        EXPECT_EQ(pages[2], 0u) << query;
        std::vector<uint32_t> firstTwo(pages.begin(), pages.begin() + 2);
        std::sort(firstTwo.begin(), firstTwo.end());
        EXPECT_EQ(firstTwo, (std::vector<uint32_t>{1, 2})) << query;
    }
}

}  // namespace
