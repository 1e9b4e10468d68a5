/*
 * Checks an interning table that gives equal texts one stored pointer, kept sorted by unsigned
 * bytes. Texts enter through the Token constructor or create, which either keep the caller's
 * pointer or copy the text, while find only looks. The table is shared by the whole process and
 * entries stay between tests, so the tests compare counts with a value taken beforehand and use
 * texts of their own. The helpers read the table by index and need it to stay unchanged while they
 * scan.
 */
#include "mut/mut_token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Mut::Token;

// Position of text in the table, or -1.
long tablePos(char const* text)
{
    // A linear scan, so the answer does not depend on the sort order that the tests check with it.
    for (unsigned int i = 0; i < Token::tableCount(); ++i)
        if (std::strcmp(Token::tableEntry(i), text) == 0)
            return long(i);
    return -1;
}

// A prefix no earlier run in this process has used.
std::string freshPrefix(char const* name)
{
    // The number grows with each call, as in "tok-grow-0-" and then "tok-thread-1-". Tests
    // repeated in one process therefore still add new texts, and their expected count increase
    // holds.
    static int run = 0;
    return std::string(name) + "-" + std::to_string(run++) + "-";
}

void expectTableSortedAndSized()
{
    // Strictly ascending neighbours also rule out duplicates. An empty table skips the loop and
    // must still report capacity 256.
    unsigned int const n = Token::tableCount();
    for (unsigned int i = 1; i < n; ++i)
        ASSERT_LT(std::strcmp(Token::tableEntry(i - 1), Token::tableEntry(i)), 0) << "at " << i;
    // Starts with 256 entries and doubles only when full.
    unsigned int expected = 256;
    // 256 entries still fit the first capacity; 257 give 512.
    while (expected < n)
        expected *= 2;
    EXPECT_EQ(Token::tableCapacity(), expected);
}

TEST(MutToken, NullTexts)
{
    EXPECT_TRUE(Token().isNull());
    EXPECT_TRUE(Token(nullptr, false).isNull());
    EXPECT_TRUE(Token(nullptr, true).isNull());
    EXPECT_TRUE(Token::find(nullptr).isNull());
    unsigned int const before = Token::tableCount();
    // A null list is accepted and adds no entry.
    Token::create(nullptr, true);
    EXPECT_EQ(Token::tableCount(), before);
    EXPECT_EQ(Token(), Token(nullptr, true));
}

TEST(MutToken, UncopiedTextKeepsFirstBuffer)
{
    // Static, because an uncopied text leaves this very pointer in the table, where later tests
    // still read it.
    static char first[] = "tok-shared-buffer";
    static char second[] = "tok-shared-buffer";
    Token a(first, false);
    // The text is already present, so the second buffer is ignored and b gets the first pointer.
    Token b(second, false);
    EXPECT_EQ(a.text(), first);
    EXPECT_EQ(b.text(), first);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Token::find("tok-shared-buffer"), a);
}

TEST(MutToken, CopiedTextSurvivesItsBuffer)
{
    char buf[32];
    std::strcpy(buf, "tok-copied-text");
    Token t(buf, true);
    EXPECT_NE(t.text(), buf);
    // Had the table kept buf, this write would change a stored entry and could break the sort
    // order.
    std::strcpy(buf, "tok-overwritten");
    EXPECT_STREQ(t.text(), "tok-copied-text");
    EXPECT_EQ(Token::find("tok-copied-text"), t);
    EXPECT_TRUE(Token::find("tok-overwritten").isNull());
    // An existing text is neither copied nor stored again.
    unsigned int const before = Token::tableCount();
    EXPECT_EQ(Token("tok-copied-text", true), t);
    EXPECT_EQ(Token("tok-copied-text", false), t);
    EXPECT_EQ(Token::tableCount(), before);
}

TEST(MutToken, FindNeverInserts)
{
    unsigned int const before = Token::tableCount();
    EXPECT_TRUE(Token::find("tok-never-interned").isNull());
    EXPECT_EQ(Token::tableCount(), before);
    EXPECT_EQ(tablePos("tok-never-interned"), -1);
}

TEST(MutToken, CaseAndByteOrder)
{
    Token upper("Axes", false);
    Token lower("axes", false);
    EXPECT_NE(upper, lower);
    Token z("Z", false);
    Token a("a", false);
    // 'Z' is 0x5A and 'a' is 0x61, so capitals come first; ignoring case would reverse this pair.
    EXPECT_LT(tablePos("Z"), tablePos("a"));
    EXPECT_LT(tablePos("Axes"), tablePos("axes"));
    // Bytes above 0x7F sort after ASCII (unsigned byte order).
    Token high("\xC3\xA9t\xC3\xA9", false);
    EXPECT_LT(tablePos("axes"), tablePos("\xC3\xA9t\xC3\xA9"));
    expectTableSortedAndSized();
}

TEST(MutToken, CreateStopsAtNullEntry)
{
    char const* list[] = {"tok-create-b", "tok-create-a", nullptr, "tok-create-c"};
    Token::create(list, false);
    // Without copying, the tokens hold the list's own pointers, whatever the order of the list.
    EXPECT_EQ(Token::find("tok-create-b").text(), list[0]);
    EXPECT_EQ(Token::find("tok-create-a").text(), list[1]);
    EXPECT_TRUE(Token::find("tok-create-c").isNull());

    char copyB[] = "tok-create-copied";
    char const* copies[] = {copyB, nullptr};
    Token::create(copies, true);
    Token found = Token::find("tok-create-copied");
    EXPECT_FALSE(found.isNull());
    EXPECT_NE(found.text(), copyB);
}

TEST(MutToken, GrowsPastFirstBlock)
{
    unsigned int const before = Token::tableCount();
    std::string const prefix = freshPrefix("tok-grow");
    std::vector<std::string> texts;
    // 919 (7919 mod 1000) shares no factor with 1000, so the 257 numbers are distinct. They run 0,
    // 919, 838, ..., which makes insertions land between existing entries.
    for (int i = 0; i < 257; ++i)
        texts.push_back(prefix + std::to_string((i * 7919) % 1000));
    std::vector<Token> tokens;
    for (auto const& t : texts)
        tokens.emplace_back(t.c_str(), true);
    EXPECT_EQ(Token::tableCount(), before + 257);
    EXPECT_GE(Token::tableCapacity(), 512u);
    // Tokens made before the table grew must still match their entries and texts afterwards.
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(Token::find(texts[i].c_str()), tokens[i]);
        EXPECT_STREQ(tokens[i].text(), texts[i].c_str());
    }
    expectTableSortedAndSized();
}

TEST(MutToken, ConcurrentInterningGivesOneEntryPerText)
{
    unsigned int const before = Token::tableCount();
    constexpr int kThreads = 8;
    constexpr int kTexts = 400;
    std::vector<std::vector<Token>> seen(kThreads);
    std::string const prefix = freshPrefix("tok-thread");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen, &prefix] {
            // 37 shares no factor with 400, so each thread meets all 400 texts once. Thread 1
            // starts at 101, then 138, while thread 0 starts at 0, then 37.
            for (int i = 0; i < kTexts; ++i) {
                // Every thread walks the same texts in its own order.
                int const k = (i * 37 + t * 101) % kTexts;
                std::string text = prefix + std::to_string(k);
                // Each thread appends only to its own inner vector, and the outer one was sized
                // beforehand, so seen needs no lock.
                seen[t].push_back(Token(text.c_str(), true));
                Token::find(text.c_str());
            }
        });
    }
    // All threads must finish before seen is read and the table is scanned by index.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(Token::tableCount(), before + kTexts);
    std::set<char const*> distinct;
    for (auto const& v : seen)
        for (Token tok : v)
            distinct.insert(tok.text());
    // The set compares pointers, not texts: 3200 tokens must come down to 400 addresses.
    EXPECT_EQ(distinct.size(), size_t(kTexts));
    expectTableSortedAndSized();
}

} // namespace
