// The token table: a sorted array of text pointers behind one recursive lock.
#include "mut/mut_token.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Ordered by strcmp and free of duplicates, with the first gTokenCnt entries in use. The binary
// search and the comparison of tokens by pointer both rest on this.
char const** gTokenTable = nullptr;
unsigned int gTokenTableLen = 0;  // capacity in entries
unsigned int gTokenCnt = 0;

// Frees the pointer array only and reads no text, so it does not matter whether the copied texts
// are already gone. The zeroed count keeps a later lookup off the freed array.
struct TokenTableCleanup {
    ~TokenTableCleanup()
    {
        std::free(gTokenTable);
        gTokenTable = nullptr;
        gTokenTableLen = 0;
        gTokenCnt = 0;
    }
} gTokenTableCleanup;

// Texts the table copied; freed at exit.
struct CopiedTexts {
    std::vector<char*> texts;
    ~CopiedTexts()
    {
        for (char* t : texts)
            std::free(t);
    }
};

CopiedTexts& copiedToken()
{
    static CopiedTexts copied;
    return copied;
}

// Created on the first call, so tokens made during static initialization already find a working
// lock.
std::recursive_mutex& criticalSection()
{
    static std::recursive_mutex cs;
    return cs;
}

// Binary search over the non-empty range [first, last). Returns the position
// of text when found, else the insertion point.
unsigned int FindTokenPos(char const* text, unsigned int first, unsigned int last, bool& found)
{
    // A range of one entry ends the search, since mid then equals first; a larger range shrinks on
    // either side. Looking for "c" among "b" and "d" tests "d", narrows to "b" alone and returns
    // 1, the slot between them.
    for (;;) {
        unsigned int const mid = first + (last - first) / 2;
        int const cmp = std::strcmp(gTokenTable[mid], text);
        if (cmp == 0) {
            found = true;
            return mid;
        }
        found = false;
        if (mid == first)
            return cmp < 0 ? first + 1 : first;
        if (cmp < 0)
            first = mid;
        else
            last = mid;
    }
}

char const* LookupToken(char const* text)
{
    if (gTokenCnt == 0)
        return nullptr;
    bool found = false;
    unsigned int const pos = FindTokenPos(text, 0, gTokenCnt, found);
    return found ? gTokenTable[pos] : nullptr;
}

char const* InsertToken(char const* text)
{
    if (!text)
        return nullptr;
    bool found = false;
    unsigned int pos = 0;
    if (gTokenCnt > 0) {
        pos = FindTokenPos(text, 0, gTokenCnt, found);
        if (found)
            return gTokenTable[pos];
    }
    if (gTokenCnt == gTokenTableLen) {
        unsigned int newLen;
        if (gTokenTableLen == 0)
            newLen = 256;
        else if (gTokenTableLen <= UINT32_MAX / 2)
            newLen = gTokenTableLen * 2;
        else
            throw std::bad_alloc();
        // The result goes to a separate pointer because a failed realloc leaves the old array
        // valid, and the table must stay usable after the throw.
        void* grown = std::realloc(gTokenTable, size_t(newLen) * sizeof(char const*));
        if (!grown)
            throw std::bad_alloc();
        gTokenTable = static_cast<char const**>(grown);
        gTokenTableLen = newLen;
    }
    // Opens a gap at pos: with 5 entries and pos 2, entries 2 to 4 move to 3 to 5.
    std::memmove(gTokenTable + pos + 1, gTokenTable + pos,
                 size_t(gTokenCnt - pos) * sizeof(char const*));
    gTokenTable[pos] = text;
    ++gTokenCnt;
    return text;
}

// Interns text under the lock already held by the caller.
char const* Intern(char const* text, bool copy)
{
    if (!copy)
        return InsertToken(text);
    // Looked up first so that a known text costs no copy; the pointer stored first remains the
    // token.
    if (char const* existing = LookupToken(text))
        return existing;
    char* dup = strdup(text);
    if (!dup)
        throw std::bad_alloc();
    std::vector<char*>& copied = copiedToken().texts;
    try {
        copied.push_back(dup);
    } catch (...) {
        std::free(dup);
        throw;
    }
    try {
        return InsertToken(dup);
    } catch (...) {
        // Taken off the list before it is freed, or the exit cleanup would free it a second time.
        copied.pop_back();
        std::free(dup);
        throw;
    }
}

}  // namespace

namespace Mut {

Token::Token(char const* text, bool copy) : mText(nullptr)
{
    if (!text)
        return;
    std::lock_guard<std::recursive_mutex> lock(criticalSection());
    mText = Intern(text, copy);
}

void Token::create(char const** texts, bool copy)
{
    if (!texts)
        return;
    std::lock_guard<std::recursive_mutex> lock(criticalSection());
    for (; *texts; ++texts)
        Intern(*texts, copy);
}

Token Token::find(char const* text)
{
    Token t;
    if (!text)
        return t;
    std::lock_guard<std::recursive_mutex> lock(criticalSection());
    t.mText = LookupToken(text);
    return t;
}

unsigned int Token::tableCount()
{
    std::lock_guard<std::recursive_mutex> lock(criticalSection());
    return gTokenCnt;
}

unsigned int Token::tableCapacity()
{
    std::lock_guard<std::recursive_mutex> lock(criticalSection());
    return gTokenTableLen;
}

// Positions are not stable: a text inserted in front of entry i moves it up by one.
char const* Token::tableEntry(unsigned int i)
{
    std::lock_guard<std::recursive_mutex> lock(criticalSection());
    return i < gTokenCnt ? gTokenTable[i] : nullptr;
}

}  // namespace Mut
