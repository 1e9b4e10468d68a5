// Kind records and views of the variant kinds.
#include "mut/mut_variant.h"

#include <cstring>
#include <functional>
#include <type_traits>

namespace Mut {

// Shared-string blocks are kept in word 0 as the raw block pointer, one
// reference held per variant.
struct FixedStringAccess {
    // Takes one reference for the word before handing out the block pointer. The handle s keeps
    // its own, so the word must later be given back through release.
    template <class C>
    static VariantWord share(FixedStringBase<C> const& s)
    {
        s.addRef();
        return reinterpret_cast<VariantWord>(s.mBlock);
    }

    // The added reference pays for the one the returned handle drops in its destructor; the word
    // keeps its own and stays valid.
    template <class C>
    static FixedStringBase<C> view(VariantWord w)
    {
        FixedStringBase<C> s;
        s.mBlock = reinterpret_cast<char*>(w);
        s.addRef();
        return s;
    }

    // Borrows the block without counting it: the temporary handle is emptied again before its
    // destructor runs, which would otherwise drop the variant's reference. The returned text lives
    // only as long as somebody holds the block.
    template <class C>
    static C const* text(VariantWord w)
    {
        FixedStringBase<C> s;
        s.mBlock = reinterpret_cast<char*>(w);
        C const* t = s.text();
        s.mBlock = nullptr;
        return t;
    }

    template <class C>
    static void release(VariantWord w)
    {
        FixedStringBase<C>::release(reinterpret_cast<char*>(w));
    }

    // The temporary handle is emptied after the count goes up, so its destructor does not take the
    // new reference back.
    template <class C>
    static void addRef(VariantWord w)
    {
        FixedStringBase<C> s;
        s.mBlock = reinterpret_cast<char*>(w);
        s.addRef();
        s.mBlock = nullptr;
    }
};

namespace {

// Clearing word 0 leaves no pointer behind to a block that may just have been freed.
template <class C>
void stringDestroy(VariantWord* v)
{
    FixedStringAccess::release<C>(v[0]);
    v[0] = 0;
}

// Both variants share one block afterwards; no text is copied. Whatever dst held is overwritten
// without release, so callers pass zeroed words.
template <class C>
void stringCopy(VariantWord* dst, VariantWord const* src)
{
    FixedStringAccess::addRef<C>(src[0]);
    dst[0] = src[0];
    dst[1] = src[1];
}

// One shared block, or null on both sides, is equal without reading the text. Null against a text
// is unequal, and the test must come before compare, which gets both pointers.
template <class C>
bool stringEqual(VariantWord const* a, VariantWord const* b)
{
    C const* ta = FixedStringAccess::text<C>(a[0]);
    C const* tb = FixedStringAccess::text<C>(b[0]);
    if (ta == tb)
        return true;
    if (!ta || !tb)
        return false;
    return FixedStringDetail::compare(ta, tb) == 0;
}

// Null sorts before every text: null against "a" is less, "a" against null is not, and null
// against null is not, which keeps the order strict.
template <class C>
bool stringLess(VariantWord const* a, VariantWord const* b)
{
    C const* ta = FixedStringAccess::text<C>(a[0]);
    C const* tb = FixedStringAccess::text<C>(b[0]);
    if (ta == tb || !tb)
        return false;
    if (!ta)
        return true;
    return FixedStringDetail::compare(ta, tb) < 0;
}

// The block passes through two references: s holds the first, share adds the second, and the
// destructor of s drops the first. Exactly one is left, owned by the returned word.
template <class C>
VariantWord stringWord(C const* text)
{
    FixedStringBase<C> s(text);
    return FixedStringAccess::share(s);
}

bool tokenEqual(VariantWord const* a, VariantWord const* b)
{
    return a[0] == b[0];
}

// Orders by address, not by spelling, so the order may change from run to run. std::less gives a
// total order even for pointers into unrelated objects, where the plain operator does not.
bool tokenLess(VariantWord const* a, VariantWord const* b)
{
    return std::less<char const*>()(reinterpret_cast<char const*>(a[0]),
                                    reinterpret_cast<char const*>(b[0]));
}

}  // namespace

// ---- Variant

Variant::Variant() : mClass(runtimeClass()), mValue{0, 0} {}

Variant::Variant(VariantClass const* c) : mClass(c), mValue{0, 0} {}

// Reads two full words, so value must point to at least that much memory. The copy hook is not
// called: for a kind with a destroy hook the variant takes over the reference that the words stand
// for.
Variant::Variant(VariantClass const* c, void const* value) : mClass(c), mValue{0, 0}
{
    std::memcpy(mValue, value, sizeof mValue);
}

// The words are zeroed first because the copy hook expects an empty destination.
Variant::Variant(Variant const& o) : mClass(o.mClass), mValue{0, 0}
{
    if (mClass && mClass->copy) {
        mClass->copy(mValue, o.mValue);
    } else {
        mValue[0] = o.mValue[0];
        mValue[1] = o.mValue[1];
    }
}

// Takes over the kind as well as the value. The new value is built in fresh before the old one is
// released, so a copy hook that throws leaves this variant as it was.
Variant& Variant::operator=(Variant const& o)
{
    if (this == &o)
        return *this;
    VariantWord fresh[2] = {0, 0};
    if (o.mClass && o.mClass->copy) {
        o.mClass->copy(fresh, o.mValue);
    } else {
        fresh[0] = o.mValue[0];
        fresh[1] = o.mValue[1];
    }
    if (mClass && mClass->destroy)
        mClass->destroy(mValue);
    mClass = o.mClass;
    mValue[0] = fresh[0];
    mValue[1] = fresh[1];
    return *this;
}

Variant::~Variant()
{
    if (mClass && mClass->destroy)
        mClass->destroy(mValue);
}

bool Variant::operator==(Variant const& o) const
{
    if (mClass != o.mClass)
        return false;
    if (mClass && mClass->equal)
        return mClass->equal(mValue, o.mValue);
    return mValue[0] == o.mValue[0] && mValue[1] == o.mValue[1];
}

// Without a less hook the words compare as unsigned, so LongVariant(-1), whose word is all ones,
// sorts after LongVariant(1).
bool Variant::operator<(Variant const& o) const
{
    if (mClass != o.mClass)
        return std::less<VariantClass const*>()(mClass, o.mClass);
    if (mClass && mClass->less)
        return mClass->less(mValue, o.mValue);
    if (mValue[0] != o.mValue[0])
        return mValue[0] < o.mValue[0];
    return mValue[1] < o.mValue[1];
}

// The address of the record is the kind. Each kind therefore needs a record of its own, even where
// the entries are the same as here and in the plain-word kinds.
VariantClass const* Variant::runtimeClass()
{
    static VariantClass record = {nullptr, nullptr, nullptr, nullptr};
    return &record;
}

// ---- Plain-word kinds

BoolVariant::BoolVariant(bool b) : Variant(runtimeClass())
{
    mValue[0] = b ? 1 : 0;
}

VariantClass const* BoolVariant::runtimeClass()
{
    static VariantClass record = {nullptr, nullptr, nullptr, nullptr};
    return &record;
}

// A negative value wraps to the unsigned word and val casts it back: -1 is stored as all ones and
// read as -1.
LongVariant::LongVariant(long v) : Variant(runtimeClass())
{
    mValue[0] = static_cast<VariantWord>(v);
}

VariantClass const* LongVariant::runtimeClass()
{
    static VariantClass record = {nullptr, nullptr, nullptr, nullptr};
    return &record;
}

// Stores the bit pattern, not the converted number: 1.0f becomes 0x3F800000. Any bits of the word
// above the low 32 are zero, so comparing whole words is sound.
FloatVariant::FloatVariant(float v) : Variant(runtimeClass())
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    mValue[0] = bits;
}

float FloatVariant::val() const
{
    uint32_t const bits = static_cast<uint32_t>(mValue[0]);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

VariantClass const* FloatVariant::runtimeClass()
{
    static VariantClass record = {nullptr, nullptr, nullptr, nullptr};
    return &record;
}

static_assert(sizeof(double) <= 2 * sizeof(VariantWord), "a double fills at most two words");

// With 8-byte words the double fills word 0 and word 1 keeps its zero from the base constructor;
// with 4-byte words it spans both.
DoubleVariant::DoubleVariant(double v) : Variant(runtimeClass())
{
    std::memcpy(mValue, &v, sizeof v);
}

double DoubleVariant::val() const
{
    double v;
    std::memcpy(&v, mValue, sizeof v);
    return v;
}

VariantClass const* DoubleVariant::runtimeClass()
{
    static VariantClass record = {nullptr, nullptr, nullptr, nullptr};
    return &record;
}

// ---- String kinds

StringVariant::StringVariant(char const* text) : Variant(runtimeClass())
{
    mValue[0] = stringWord(text);
}

// The pointer leads into the shared block, so it must not be used after the last variant or string
// holding that block is gone.
char const* StringVariant::val() const
{
    return FixedStringAccess::text<char>(mValue[0]);
}

VariantClass const* StringVariant::runtimeClass()
{
    static VariantClass record = {stringDestroy<char>, stringCopy<char>, stringEqual<char>,
                                  stringLess<char>};
    return &record;
}

UStringVariant::UStringVariant(unsigned short const* text) : Variant(runtimeClass())
{
    mValue[0] = stringWord(text);
}

unsigned short const* UStringVariant::val() const
{
    return FixedStringAccess::text<unsigned short>(mValue[0]);
}

VariantClass const* UStringVariant::runtimeClass()
{
    static VariantClass record = {stringDestroy<unsigned short>, stringCopy<unsigned short>,
                                  stringEqual<unsigned short>, stringLess<unsigned short>};
    return &record;
}

FixedStringVariant::FixedStringVariant(FixedStringBase<char> const& s) : Variant(runtimeClass())
{
    mValue[0] = FixedStringAccess::share(s);
}

// Returns a handle with its own reference, which may outlive the variant.
FixedStringBase<char> FixedStringVariant::val() const
{
    return FixedStringAccess::view<char>(mValue[0]);
}

// The hooks are those of StringVariant but the record is another one, so the two kinds are never
// equal and dynamicCast does not turn one into the other.
VariantClass const* FixedStringVariant::runtimeClass()
{
    static VariantClass record = {stringDestroy<char>, stringCopy<char>, stringEqual<char>,
                                  stringLess<char>};
    return &record;
}

FixedUStringVariant::FixedUStringVariant(FixedStringBase<unsigned short> const& s)
    : Variant(runtimeClass())
{
    mValue[0] = FixedStringAccess::share(s);
}

FixedStringBase<unsigned short> FixedUStringVariant::val() const
{
    return FixedStringAccess::view<unsigned short>(mValue[0]);
}

VariantClass const* FixedUStringVariant::runtimeClass()
{
    static VariantClass record = {stringDestroy<unsigned short>, stringCopy<unsigned short>,
                                  stringEqual<unsigned short>, stringLess<unsigned short>};
    return &record;
}

// ---- Tokens

static_assert(sizeof(Token) == sizeof(VariantWord), "a token fills word 0");
// val and the constructor move the token with memcpy, which is defined only for trivially copyable
// types.
static_assert(std::is_trivially_copyable<Token>::value, "a token is a plain pointer");

TokenVariant::TokenVariant(Token t) : Variant(runtimeClass())
{
    std::memcpy(&mValue[0], &t, sizeof t);
}

Token TokenVariant::val() const
{
    Token t;
    std::memcpy(static_cast<void*>(&t), &mValue[0], sizeof t);
    return t;
}

// With no destroy and no copy hook the variant does not own what the token points to; copying
// takes just the words.
VariantClass const* TokenVariant::runtimeClass()
{
    static VariantClass record = {nullptr, nullptr, tokenEqual, tokenLess};
    return &record;
}

}  // namespace Mut
