// Word normalising, the set operations and the query language over a small
// built index.
#include "help_test.h"

#include "SRCHIDX/stemmer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Checks a word's way through a search: the Stemmer brings it to its index form, the set functions
// join hit lists, and searchText answers whole queries with page ids. The stemmer and set tests
// work on plain values. The Query tests share one small index whose words are written in index
// form already, and the spelling test builds an index for each of its two help files. Hits are
// 32-bit numbers with the count in the top byte and the page id below it.
struct NormalizeCase {
    char const* word;
    int language;
    int answer;
    char const* result;
};

TEST(Stemmer, NormalizesWordsToTheIndexForm)
{
    // Answer 0 comes with the index form, 2 marks a word that is left out, and 1 the word with a
    // Greek letter; both of these empty the result. Single letters depend on case: "E" is kept as
    // "e" while "e" is left out. Language 0 only lowers the case, so "plotting" keeps its ending
    // and "the" is no stop word.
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
        // The old content proves that normalize sets the result each time, even for words it turns
        // down.
        QByteArray result = "junk";
        int const answer = stemmer.normalize(QString::fromUtf8(c.word), Stemmer::Language(c.language), result);
        EXPECT_EQ(answer, c.answer) << c.word;
        EXPECT_EQ(result, QByteArray(c.result)) << c.word;
    }
    // The stop-word test takes Latin-1 bytes, where \xf6 alone is the o umlaut; the words in the
    // table above are UTF-8.
    EXPECT_TRUE(Stemmer::stopGerman("k\xf6nte"));
    EXPECT_TRUE(Stemmer::stopEnglish("yourselves"));
    EXPECT_FALSE(Stemmer::stopEnglish("plot"));
}

// Drops the answer code, so a word that is turned down shows up as an empty array.
QByteArray normal(Stemmer& stemmer, QString const& word)
{
    QByteArray result;
    stemmer.normalize(word, Stemmer::English, result);
    return result;
}

// British and American spellings are one word; words that only look like
// a British -ise stay apart from any -ize.
TEST(Stemmer, JoinsBritishAndAmericanSpellings)
{
    Stemmer stemmer;
    QStringList const families[] = {
        {"factorisation", "factorization", "factorise", "factorize", "factorised", "factorizing",
         "factorising", "factorises"},
        {"normalisation", "normalization", "normalise", "normalize", "normalised"},
        {"realise", "realize", "realised", "realizes", "realising"},
        {"analyse", "analyze", "analysed", "analyzing", "analysing"},
        {"Organisations", "organizations"},
    };
    // Comparing with the first member is enough, as equality with it makes all members of a family
    // equal. The stem itself is not fixed here.
    for (QStringList const& family : families)
        for (QString const& word : family)
            EXPECT_EQ(normal(stemmer, word), normal(stemmer, family.first()))
                << word.toStdString() << " vs " << family.first().toStdString();
    // No -ize beside them: rise, wise, raise, noise, arise, prise, size.
    for (char const* word : {"rise", "wise", "raise", "noise", "arise", "prise"})
        EXPECT_EQ(Stemmer::americanSpelling(word), QByteArray(word)) << word;
    EXPECT_EQ(Stemmer::britishSpelling("size"), QByteArray("size"));
    EXPECT_EQ(Stemmer::americanSpelling("catalysing"), QByteArray("catalyzing"));
    EXPECT_EQ(Stemmer::britishSpelling("organizations"), QByteArray("organisations"));
    // German is left as it is.
    QByteArray german;
    // The expected value is the plain German stem of the lower-case word, so a respelling to
    // "analyze" before stemming would show.
    stemmer.normalize("Analyse", Stemmer::German, german);
    EXPECT_EQ(german, stemmer.stemGerman("analyse"));
}

// Seeded random stems: every British ending normalises as its American one.
TEST(Stemmer, RandomStemsJoinTheirSpellings)
{
    // A fixed seed, so each run tries the same stems and a failure can be repeated.
    std::mt19937 random(20240611);
    char const* const endings[][2] = {
        {"ise", "ize"},       {"ised", "ized"},   {"ises", "izes"},   {"ising", "izing"},
        {"iser", "izer"},     {"isers", "izers"}, {"isable", "izable"}, {"isation", "ization"},
        {"isations", "izations"}, {"yse", "yze"}, {"ysed", "yzed"},   {"ysing", "yzing"},
    };
    Stemmer stemmer;
    for (int i = 0; i < 2000; ++i) {
        QString stem;
        // Stems of 3 to 10 letters. Most are no real words, so the endings must join by rule and
        // not through a word list.
        int const length = 3 + int(random() % 8);
        for (int k = 0; k < length; ++k)
            stem += QChar('a' + int(random() % 26));
        for (auto const& e : endings) {
            QString const british = stem + e[0];
            QString const american = stem + e[1];
            QByteArray b, a;
            int const rb = stemmer.normalize(british, Stemmer::English, b);
            int const ra = stemmer.normalize(american, Stemmer::English, a);
            // The answer codes must agree too: a pair where one spelling is kept and the other
            // left out would be split in the index.
            ASSERT_EQ(rb, ra) << british.toStdString() << " / " << american.toStdString();
            ASSERT_EQ(b, a) << british.toStdString() << " / " << american.toStdString();
        }
    }
}

// Packs pairs as the index does: {9, 200} becomes 0xC8000009. Nothing is masked, so a count must
// stay below 256 and a page id below 0x1000000.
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
    // Page 7 reaches 1 + 254 = 255 exactly, page 9 would reach 400 and is held at 255, and
    // 0x10003, page 3 of file 1, is new and joins with its own count. Without the limit the sum
    // would run out of the top byte.
    setUnite(a, hits({{7, 254}, {9, 200}, {0x10003, 4}}));
    EXPECT_EQ(a, hits({{7, 255}, {9, 255}, {0x10003, 4}}));

    std::vector<uint32_t> empty;
    setUnite(empty, hits({{1, 2}}));
    EXPECT_EQ(empty, hits({{1, 2}}));

    a = hits({{1, 5}, {2, 6}, {3, 7}});
    // The counts 1 and 9 of the second list leave no trace: pages are matched by id alone, and the
    // first list keeps its 5 and 7.
    setIntersect(a, hits({{3, 1}, {1, 9}}));
    EXPECT_EQ(a, hits({{1, 5}, {3, 7}}));
    setIntersect(a, {});
    EXPECT_TRUE(a.empty());

    a = hits({{1, 5}, {2, 6}, {3, 7}});
    setMinus(a, {});
    EXPECT_EQ(a.size(), 3u);
    // Page 2 goes although its counts differ, 200 against 6; comparing whole numbers would have
    // left it in.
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
        // Entries read page:count. "e" and "the" are listed on purpose with pages: when a query
        // for them finds nothing, the word was dropped from the query and not merely missing from
        // the index.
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

// Blanks or brackets between words mean "and", so "alpha beta" leaves page 1, the one they share.
// A word that is left out, like "x1", does not narrow the result, while "unknown" is a real word
// without pages and empties it. A lone "-alpha" has nothing to take away from. After a comma or a
// stray closing bracket "beta" has no effect. Only the unclosed bracket answers false, and even
// then the pages found are delivered.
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
        // Pages 1 and 2 tie, and their order is not promised, so a sorted copy is compared.
        std::vector<uint32_t> firstTwo(pages.begin(), pages.begin() + 2);
        std::sort(firstTwo.begin(), firstTwo.end());
        EXPECT_EQ(firstTwo, (std::vector<uint32_t>{1, 2})) << query;
    }
}

// Either spelling finds pages of the other: in help files indexed with the
// spellings joined, and in those indexed before, which list them apart.
TEST(SpellingSearch, EitherSpellingFindsTheOther)
{
    Stemmer stemmer;
    QString const dir = makeTempDir();
    HelpSpec joined;
    joined.pages = QStringList{"p0.xml", "p1.xml"};
    joined.helpContent = "<help><content title=\"J\"><section title=\"P\" ref=\"p0.xml\"/></content></help>";
    // p0 says factorisation, p1 factorization: one word now.
    joined.searchIndex = "<index><s n=\"p0.xml\" i=\"0\"/><s n=\"p1.xml\" i=\"1\"/><w n=\"" +
                         normal(stemmer, "factorisation") + "\">0:1 1:2</w></index>";
    writeHelpFile(dir + "/joined.zelhlp", joined);
    // Only the word list differs between the two files, so a different outcome can only come from
    // how the words were indexed.
    HelpSpec former = joined;
    // The same pages indexed before: the British word's own stem.
    former.searchIndex = "<index><s n=\"p0.xml\" i=\"0\"/><s n=\"p1.xml\" i=\"1\"/>"
                         "<w n=\"factoris\">0:1</w><w n=\"factor\">1:2</w></index>";
    writeHelpFile(dir + "/former.zelhlp", former);
    for (char const* file : {"joined.zelhlp", "former.zelhlp"}) {
        // Each file gets an index in a new data folder, so nothing built for the first can answer
        // for the second.
        auto index = makeIndex(makeTempDir(), {QFileInfo(dir + "/" + file)});
        for (char const* query : {"factorisation", "factorization", "factorise", "factorizing"}) {
            std::vector<uint32_t> pages;
            ASSERT_TRUE(index->searchText(query, true, pages)) << file << " " << query;
            // Sorted because only the set of pages matters here. In the former file page 0 is
            // listed under "factoris" and page 1 under "factor", so either query finds both only
            // if both stems are looked up.
            std::sort(pages.begin(), pages.end());
            EXPECT_EQ(pages, (std::vector<uint32_t>{0, 1})) << file << " " << query;
        }
    }
}

}  // namespace
