// Tagged values: a kind record plus two host words of value. The record
// tells how to release, copy, compare and order the value; its identity is
// the variant's kind.
#ifndef MUT_VARIANT_H
#define MUT_VARIANT_H

#include "mut/mut_fixedstring.h"
#include "mut/mut_token.h"

#include <cstdint>

namespace Mut {

typedef uintptr_t VariantWord;

// One record per kind. A null entry means plain words: nothing to release,
// both words copied, both words equal, word 0 then word 1 ordered as
// unsigned.
struct VariantClass {
    void (*destroy)(VariantWord* value);
    void (*copy)(VariantWord* dst, VariantWord const* src);  // dst is zeroed
    bool (*equal)(VariantWord const* a, VariantWord const* b);
    bool (*less)(VariantWord const* a, VariantWord const* b);
};

class Variant {
public:
    // The empty variant.
    Variant();
    // Kind c with value 0, 0.
    explicit Variant(VariantClass const* c);
    // Kind c with the two words taken from value as they are.
    Variant(VariantClass const* c, void const* value);

    Variant(Variant const& o);
    Variant& operator=(Variant const& o);
    ~Variant();

    bool operator==(Variant const& o) const;
    bool operator!=(Variant const& o) const { return !(*this == o); }
    // Different kinds order by their records (fixed for the run).
    bool operator<(Variant const& o) const;

    // This variant when its kind is c, else null.
    Variant* dynamicCast(VariantClass const* c) { return mClass == c ? this : nullptr; }
    Variant const* dynamicCast(VariantClass const* c) const { return mClass == c ? this : nullptr; }

    static VariantClass const* runtimeClass();

protected:
    VariantClass const* mClass;
    VariantWord mValue[2];
};

// The view of kind T, or null (also for a null pointer).
template <class T>
T* dynamicCast(Variant* v)
{
    return v ? static_cast<T*>(v->dynamicCast(T::runtimeClass())) : nullptr;
}

template <class T>
T const* dynamicCast(Variant const* v)
{
    return v ? static_cast<T const*>(v->dynamicCast(T::runtimeClass())) : nullptr;
}

class BoolVariant : public Variant {
public:
    BoolVariant(bool b);
    BoolVariant(BoolVariant const& o) : Variant(o) {}
    BoolVariant& operator=(BoolVariant const& o)
    {
        Variant::operator=(o);
        return *this;
    }
    bool val() const { return (mValue[0] & 0xFF) != 0; }
    operator bool() const { return val(); }
    static VariantClass const* runtimeClass();
};

class LongVariant : public Variant {
public:
    LongVariant(long v);
    LongVariant(LongVariant const& o) : Variant(o) {}
    LongVariant& operator=(LongVariant const& o)
    {
        Variant::operator=(o);
        return *this;
    }
    long val() const { return static_cast<long>(mValue[0]); }
    operator long() const { return val(); }
    static VariantClass const* runtimeClass();
};

class FloatVariant : public Variant {
public:
    FloatVariant(float v);
    FloatVariant(FloatVariant const& o) : Variant(o) {}
    FloatVariant& operator=(FloatVariant const& o)
    {
        Variant::operator=(o);
        return *this;
    }
    float val() const;
    operator float() const { return val(); }
    static VariantClass const* runtimeClass();
};

class DoubleVariant : public Variant {
public:
    DoubleVariant(double v);
    DoubleVariant(DoubleVariant const& o) : Variant(o) {}
    DoubleVariant& operator=(DoubleVariant const& o)
    {
        Variant::operator=(o);
        return *this;
    }
    double val() const;
    operator double() const { return val(); }
    static VariantClass const* runtimeClass();
};

// A shared copy of an 8-bit text (null stays null).
class StringVariant : public Variant {
public:
    StringVariant(char const* text);
    StringVariant(StringVariant const& o) : Variant(o) {}
    StringVariant& operator=(StringVariant const& o)
    {
        Variant::operator=(o);
        return *this;
    }
    // The text, or null.
    char const* val() const;
    static VariantClass const* runtimeClass();
};

// A shared copy of a 16-bit text (null stays null).
class UStringVariant : public Variant {
public:
    UStringVariant(unsigned short const* text);
    UStringVariant(UStringVariant const& o) : Variant(o) {}
    UStringVariant& operator=(UStringVariant const& o)
    {
        Variant::operator=(o);
        return *this;
    }
    unsigned short const* val() const;
    static VariantClass const* runtimeClass();
};

class FixedStringVariant : public Variant {
public:
    FixedStringVariant(FixedStringBase<char> const& s);
    FixedStringVariant(FixedStringVariant const& o) : Variant(o) {}
    FixedStringVariant& operator=(FixedStringVariant const& o)
    {
        Variant::operator=(o);
        return *this;
    }
    FixedStringBase<char> val() const;
    static VariantClass const* runtimeClass();
};

class FixedUStringVariant : public Variant {
public:
    FixedUStringVariant(FixedStringBase<unsigned short> const& s);
    FixedUStringVariant(FixedUStringVariant const& o) : Variant(o) {}
    FixedUStringVariant& operator=(FixedUStringVariant const& o)
    {
        Variant::operator=(o);
        return *this;
    }
    FixedStringBase<unsigned short> val() const;
    static VariantClass const* runtimeClass();
};

class TokenVariant : public Variant {
public:
    TokenVariant(Token t);
    TokenVariant(TokenVariant const& o) : Variant(o) {}
    TokenVariant& operator=(TokenVariant const& o)
    {
        Variant::operator=(o);
        return *this;
    }
    Token val() const;
    static VariantClass const* runtimeClass();
};

}  // namespace Mut

#endif
