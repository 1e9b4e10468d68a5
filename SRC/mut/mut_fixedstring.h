// Immutable strings shared by reference count in one heap block:
// a signed 32-bit count followed by the characters and a terminator.
#ifndef MUT_FIXEDSTRING_H
#define MUT_FIXEDSTRING_H

#include "mut/mut_unicode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Mut {

namespace FixedStringDetail {

inline std::size_t length(char const* s)
{
    return std::strlen(s);
}
inline std::size_t length(unsigned short const* s)
{
    return ustrlen(s);
}
inline int compare(char const* a, char const* b)
{
    return std::strcmp(a, b);
}
inline int compare(unsigned short const* a, unsigned short const* b)
{
    return ustrcmp(a, b);
}

// Drops one reference on a block and frees it at 0 (null: nothing).
void releaseBlock(char* block);

}  // namespace FixedStringDetail

// Raw access to the shared block, for the variant kinds that hold one.
struct FixedStringAccess;

template <class C>
class FixedStringBase {
public:
    // The null string.
    FixedStringBase() : mBlock(nullptr) {}

    // A copy of a zero-terminated text; a null text gives the null string.
    // Throws std::bad_alloc when the block cannot be allocated.
    FixedStringBase(C const* text) : mBlock(makeBlock(text)) {}

    FixedStringBase(FixedStringBase const& o) : mBlock(o.mBlock) { addRef(); }

    ~FixedStringBase() { release(mBlock); }

    FixedStringBase& operator=(FixedStringBase const& o)
    {
        if (this != &o) {
            o.addRef();
            release(mBlock);
            mBlock = o.mBlock;
        }
        return *this;
    }

    // The text is copied before the old block goes, so a string may be
    // assigned its own text.
    FixedStringBase& operator=(C const* text)
    {
        char* block = makeBlock(text);
        release(mBlock);
        mBlock = block;
        return *this;
    }

    bool operator==(FixedStringBase const& o) const
    {
        if (mBlock == o.mBlock)
            return true;
        if (!mBlock || !o.mBlock)
            return false;
        return FixedStringDetail::compare(text(), o.text()) == 0;
    }
    bool operator!=(FixedStringBase const& o) const { return !(*this == o); }

    // The null string sorts before every text; texts sort by unsigned
    // character codes.
    bool operator<(FixedStringBase const& o) const
    {
        if (mBlock == o.mBlock || !o.mBlock)
            return false;
        if (!mBlock)
            return true;
        return FixedStringDetail::compare(text(), o.text()) < 0;
    }

    bool isNull() const { return mBlock == nullptr; }

    // The text, or null for the null string.
    C const* text() const
    {
        return mBlock ? reinterpret_cast<C const*>(mBlock + sizeof(int32_t)) : nullptr;
    }

    // Number of strings sharing the block (0 for the null string).
    int32_t refCount() const { return mBlock ? *countOf(mBlock) : 0; }

private:
    friend struct FixedStringAccess;

    static char* makeBlock(C const* text)
    {
        if (!text)
            return nullptr;
        std::size_t const len = FixedStringDetail::length(text);
        if (len > (SIZE_MAX - sizeof(int32_t)) / sizeof(C) - 1)
            throw std::bad_alloc();
        std::size_t const bytes = sizeof(int32_t) + (len + 1) * sizeof(C);
        char* block = static_cast<char*>(std::malloc(bytes));
        if (!block)
            throw std::bad_alloc();
        *countOf(block) = 1;
        std::memcpy(block + sizeof(int32_t), text, (len + 1) * sizeof(C));
        return block;
    }

    // The count opens the block (malloc alignment suits it).
    static int32_t* countOf(char* block) { return reinterpret_cast<int32_t*>(block); }

    void addRef() const
    {
        if (mBlock)
            ++*countOf(mBlock);
    }

    static void release(char* block) { FixedStringDetail::releaseBlock(block); }

    char* mBlock;
};

}  // namespace Mut

#endif
