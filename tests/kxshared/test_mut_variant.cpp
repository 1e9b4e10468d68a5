/*
 * Tests a value type made of two words and a class record, which identifies the kind and supplies
 * the functions that destroy, copy, compare and order the words. Typed variants can be copied or
 * assigned through the base and reached again with dynamicCast, because the kind travels with the
 * value. Reference counts, text addresses and counts of live objects show when a value is shared,
 * copied or released. A kind defined here with its own record makes the calls to those functions
 * visible.
 */
#include "mut/mut_variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace Mut;

// Block count of a shared 8-bit text: the 32-bit word before the text.
int32_t blockCount(char const* text)
{
    // Valid only for a non-null text whose block is still held; the memcpy avoids reading the
    // characters through an int32_t pointer.
    int32_t n;
    std::memcpy(&n, text - sizeof(int32_t), sizeof n);
    return n;
}

TEST(MutVariant, EmptyAndBoolAreDifferentKinds)
{
    Variant a, b;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a < b);
    BoolVariant f(false);
    EXPECT_FALSE(a == f);
    EXPECT_FALSE(f == a);
    // On two bools, "not equal" means that exactly one of the directions holds.
    EXPECT_NE(a < f, f < a); // different kinds still order strictly
    // A kind is identified by the address of its record, so it must differ between kinds and stay
    // the same between calls.
    EXPECT_NE(Variant::runtimeClass(), BoolVariant::runtimeClass());
    EXPECT_NE(LongVariant::runtimeClass(), DoubleVariant::runtimeClass());
    EXPECT_EQ(LongVariant::runtimeClass(), LongVariant::runtimeClass());
}

TEST(MutVariant, NumberViews)
{
    EXPECT_TRUE(BoolVariant(true).val());
    EXPECT_FALSE(BoolVariant(false).val());
    EXPECT_EQ(DoubleVariant(0.5).val(), 0.5);
    EXPECT_EQ(FloatVariant(-2.25f).val(), -2.25f);
    EXPECT_EQ(LongVariant(-7).val(), -7);
    EXPECT_EQ(LongVariant(std::numeric_limits<long>::min()).val(), std::numeric_limits<long>::min());
    // These two lines use the implicit conversions to double and long instead of val().
    double d = DoubleVariant(1e300);
    long l = LongVariant(42);
    EXPECT_EQ(d, 1e300);
    EXPECT_EQ(l, 42);

    LongVariant x(1);
    x = LongVariant(9);
    EXPECT_EQ(x.val(), 9);
    EXPECT_TRUE(LongVariant(3) == LongVariant(3));
    // The kinds differ, so the values are unequal although both are 3; no numeric conversion takes
    // place.
    EXPECT_FALSE(DoubleVariant(3.0) == LongVariant(3));
}

TEST(MutVariant, PlainWordsOrderAsUnsigned)
{
    EXPECT_TRUE(LongVariant(1) < LongVariant(2));
    EXPECT_FALSE(LongVariant(2) < LongVariant(1));
    EXPECT_FALSE(LongVariant(2) < LongVariant(2));
    // Negative values are large unsigned words.
    EXPECT_TRUE(LongVariant(1) < LongVariant(-1));
    EXPECT_TRUE(BoolVariant(false) < BoolVariant(true));
    // Bitwise: +0 and -0 differ.
    EXPECT_FALSE(DoubleVariant(0.0) == DoubleVariant(-0.0));
}

TEST(MutVariant, DynamicCast)
{
    DoubleVariant d(1.5);
    LongVariant l(3);
    Variant* pd = &d;
    Variant* pl = &l;
    // A wrong kind gives null, and so does a null pointer, so callers need only one check.
    EXPECT_EQ(dynamicCast<LongVariant>(pd), nullptr);
    EXPECT_EQ(dynamicCast<LongVariant>(static_cast<Variant*>(nullptr)), nullptr);
    EXPECT_EQ(dynamicCast<LongVariant>(pl), &l);
    EXPECT_EQ(dynamicCast<DoubleVariant>(pd)->val(), 1.5);
    Variant const* cpl = &l;
    EXPECT_EQ(dynamicCast<LongVariant>(cpl), &l);
    EXPECT_EQ(dynamicCast<BoolVariant>(cpl), nullptr);
    EXPECT_EQ(dynamicCast<BoolVariant>(static_cast<Variant const*>(nullptr)), nullptr);
    // The member form takes the record at run time and returns the same object or null.
    EXPECT_EQ(pl->dynamicCast(LongVariant::runtimeClass()), pl);
    EXPECT_EQ(pl->dynamicCast(FloatVariant::runtimeClass()), nullptr);

    // A copy through the base keeps the kind.
    Variant copy(l);
    // The cast works although copy was declared as a plain Variant, because copying brings the
    // record along.
    EXPECT_EQ(dynamicCast<LongVariant>(&copy)->val(), 3);
}

TEST(MutVariant, RawWordsConstructor)
{
    // A long sits in word 0. Without given words the value starts as zero, which reads as the long
    // 0.
    VariantWord words[2] = {5, 0};
    Variant v(LongVariant::runtimeClass(), words);
    EXPECT_TRUE(v == LongVariant(5));
    Variant zero(LongVariant::runtimeClass());
    EXPECT_TRUE(zero == LongVariant(0));
}

TEST(MutVariant, FixedStringSharesOneBlock)
{
    FixedStringBase<char> s("label");
    ASSERT_EQ(s.refCount(), 1);
    {
        // The variant takes a reference to the block instead of copying the text, so the count
        // goes to 2, and to 3 with w.
        FixedStringVariant v(s);
        EXPECT_EQ(s.refCount(), 2);
        {
            FixedStringVariant w(v);
            EXPECT_EQ(s.refCount(), 3);
            // val() returns a string holding a reference of its own, which ends with this
            // statement.
            EXPECT_EQ(w.val().text(), s.text());
            EXPECT_EQ(s.refCount(), 3); // val()'s reference is gone again
        }
        EXPECT_EQ(s.refCount(), 2);
    }
    EXPECT_EQ(s.refCount(), 1);

    FixedStringVariant a{FixedStringBase<char>("B")}, b{FixedStringBase<char>("a")};
    // The extra parentheses keep this from being parsed as a function declaration.
    FixedStringVariant n((FixedStringBase<char>()));
    // Byte order puts "B" (0x42) before "a" (0x61), and a null string before any text.
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(n < a);
    EXPECT_FALSE(a < n);
    EXPECT_TRUE(n == FixedStringVariant(FixedStringBase<char>()));
    EXPECT_TRUE(b == FixedStringVariant(FixedStringBase<char>("a")));
    EXPECT_TRUE(n.val().isNull());
}

TEST(MutVariant, FixedUString)
{
    unsigned short const high[] = {0xFFFF, 0};
    unsigned short const low[] = {0x41, 0};
    FixedUStringVariant h{FixedStringBase<unsigned short>(high)}, l{FixedStringBase<unsigned short>(low)};
    // The units compare as unsigned; as signed values 0xFFFF would be -1 and come first.
    EXPECT_TRUE(l < h);
    EXPECT_FALSE(h < l);
    EXPECT_TRUE(h == FixedUStringVariant(FixedStringBase<unsigned short>(high)));
    EXPECT_EQ(h.val().text()[0], 0xFFFF);
    // Same texts, different kinds.
    EXPECT_FALSE(Variant(FixedStringVariant(FixedStringBase<char>("A"))) ==
                 Variant(StringVariant("A")));
}

TEST(MutVariant, StringAssignment)
{
    StringVariant a("text");
    char const* block = a.val();
    ASSERT_EQ(blockCount(block), 1);
    StringVariant copy(a);
    EXPECT_EQ(copy.val(), block);
    EXPECT_EQ(blockCount(block), 2);
    // Both already share the block, so its count must stay 2: one reference is taken and one given
    // up.
    a = copy;
    EXPECT_EQ(a.val(), block);
    EXPECT_EQ(blockCount(block), 2);
    StringVariant& self = a;
    a = self;
    EXPECT_EQ(blockCount(block), 2);
    EXPECT_STREQ(a.val(), "text");

    StringVariant other("other");
    // a gives up its reference, while copy still holds the old block, so "text" survives with
    // count 1.
    a = other;
    EXPECT_EQ(blockCount(block), 1);
    EXPECT_STREQ(copy.val(), "text");
    EXPECT_STREQ(a.val(), "other");
}

TEST(MutVariant, StringTextsAndNulls)
{
    StringVariant n(nullptr), n2(nullptr), a("a"), a2("a"), b("B");
    EXPECT_EQ(n.val(), nullptr);
    EXPECT_TRUE(n == n2);
    EXPECT_FALSE(n == a);
    EXPECT_FALSE(a == n);
    EXPECT_TRUE(n < a);
    EXPECT_FALSE(a < n);
    EXPECT_FALSE(n < n2);
    EXPECT_TRUE(a == a2);
    // Equal texts built separately have separate blocks, so the equality above compares
    // characters, not addresses.
    EXPECT_NE(a.val(), a2.val());
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(StringVariant("") == StringVariant(""));
    // An empty text is still a text and differs from null.
    EXPECT_FALSE(StringVariant("") == n);

    unsigned short const text[] = {0x3B1, 0x3B2, 0};
    unsigned short const high[] = {0xFFFF, 0};
    UStringVariant u(text), uh(high), un(nullptr);
    EXPECT_EQ(u.val()[0], 0x3B1);
    // The terminating 0 is stored along with the two letters.
    EXPECT_EQ(u.val()[2], 0);
    EXPECT_TRUE(u < uh);
    EXPECT_TRUE(un < u);
    EXPECT_TRUE(UStringVariant(text) == u);
    EXPECT_EQ(un.val(), nullptr);
}

TEST(MutVariant, AssignmentAcrossKindsThroughBase)
{
    Variant v = StringVariant("held");
    EXPECT_NE(dynamicCast<StringVariant>(&v), nullptr);
    // Assignment through the base replaces the kind together with the value, so the old cast now
    // fails.
    v = LongVariant(4);
    EXPECT_EQ(dynamicCast<StringVariant>(&v), nullptr);
    EXPECT_EQ(dynamicCast<LongVariant>(&v)->val(), 4);
    v = FixedStringVariant(FixedStringBase<char>("x"));
    v = Variant();
    EXPECT_TRUE(v == Variant());
}

TEST(MutVariant, Tokens)
{
    // Static, because the token table may keep this pointer after the test has ended.
    static char const uncopied[] = "var-token-text";
    char buf[] = "var-token-text";
    TokenVariant a(Token(uncopied, false));
    TokenVariant b(Token(buf, true));
    // The text is interned once, so both tokens hold the same pointer, whether or not a copy was
    // asked for.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.val(), Token::find("var-token-text"));

    char other[] = "var-token-copied-first";
    TokenVariant c(Token(other, true));
    TokenVariant d(Token("var-token-copied-first", false));
    EXPECT_TRUE(c == d);
    EXPECT_FALSE(a == c);
    // Order of the interned pointers.
    bool const ptrLess = std::less<char const*>()(a.val().text(), c.val().text());
    // Addresses can differ from run to run, so the expected order is computed, not written down.
    // Negating it for the reverse is right because a and c were just shown to differ.
    EXPECT_EQ(a < c, ptrLess);
    EXPECT_EQ(c < a, !ptrLess);

    TokenVariant n((Token()));
    EXPECT_TRUE(n.val().isNull());
    n = a;
    EXPECT_EQ(n.val(), a.val());
}

// A test kind with its own record: word 0 owns a heap string.
struct Owned {
    // Constructed minus destroyed objects; a value other than 0 at the end means a leak or a
    // double delete.
    static int live;
    // Counts calls to the record's copy function, not the objects that the constructor makes.
    static int copies;
    std::string text;
    explicit Owned(std::string t) : text(std::move(t)) { ++live; }
    ~Owned() { --live; }
};
int Owned::live = 0;
int Owned::copies = 0;

class OwnedVariant : public Variant {
public:
    // The base starts with this kind's record and zero words, then word 0 takes ownership of the
    // new object. The text must not be null, as it initialises a std::string.
    explicit OwnedVariant(char const* text) : Variant(runtimeClass())
    {
        mValue[0] = reinterpret_cast<VariantWord>(new Owned(text));
        mValue[1] = 7;
    }
    std::string const& val() const { return reinterpret_cast<Owned const*>(mValue[0])->text; }
    static VariantClass const* runtimeClass();

private:
    static Owned* owned(VariantWord w) { return reinterpret_cast<Owned*>(w); }
    // Deleting a zero word does nothing, so a value whose words are still zero can be destroyed.
    static void destroy(VariantWord* v) { delete owned(v[0]); }
    static void copy(VariantWord* dst, VariantWord const* src)
    {
        // The target words must arrive zeroed: copy overwrites them without releasing anything, so
        // an old value has to be destroyed elsewhere.
        EXPECT_EQ(dst[0], 0u);
        EXPECT_EQ(dst[1], 0u);
        ++Owned::copies;
        // Makes a second object, since sharing the pointer would have two variants delete the same
        // one.
        dst[0] = reinterpret_cast<VariantWord>(new Owned(owned(src[0])->text));
        dst[1] = src[1];
    }
    // Casts both words unchecked, so the caller must have found the kinds equal first; less relies
    // on the same rule.
    static bool equal(VariantWord const* a, VariantWord const* b)
    {
        return owned(a[0])->text == owned(b[0])->text;
    }
    static bool less(VariantWord const* a, VariantWord const* b)
    {
        return owned(a[0])->text < owned(b[0])->text;
    }
};

VariantClass const* OwnedVariant::runtimeClass()
{
    // One static record serves all values of the kind, as its address is the kind's identity. The
    // order of the functions is destroy, copy, equal, less.
    static VariantClass record = {destroy, copy, equal, less};
    return &record;
}

TEST(MutVariant, KindWithOwnRecord)
{
    // The counters are static, so they are reset for a repeated run in the same process.
    Owned::live = 0;
    Owned::copies = 0;
    {
        OwnedVariant a("alpha");
        OwnedVariant b("beta");
        // Copying through the base calls the record's copy once: a, b and v now own three objects.
        Variant v(a);
        EXPECT_EQ(Owned::copies, 1);
        EXPECT_EQ(Owned::live, 3);
        EXPECT_TRUE(v == a);
        EXPECT_FALSE(a == b);
        EXPECT_TRUE(a < b);
        EXPECT_FALSE(b < a);
        ASSERT_NE(dynamicCast<OwnedVariant>(&v), nullptr);
        EXPECT_EQ(dynamicCast<OwnedVariant>(&v)->val(), "alpha");
        EXPECT_EQ(dynamicCast<LongVariant>(&v), nullptr);
        Variant const* cv = &v;
        EXPECT_EQ(dynamicCast<OwnedVariant>(cv)->val(), "alpha");

        v = b; // new value copied, old one released
        // One object was made and one deleted, so the total stays 3; a missed release would show
        // 4.
        EXPECT_EQ(Owned::live, 3);
        EXPECT_EQ(dynamicCast<OwnedVariant>(&v)->val(), "beta");
        Variant& self = v;
        // Self-assignment must not reach copy, so the count of copies stays 2.
        v = self;
        EXPECT_EQ(Owned::copies, 2);
        // Changing to a kind that owns nothing still has to run the old kind's destroy, which
        // leaves a and b.
        v = LongVariant(1);
        EXPECT_EQ(Owned::live, 2);
        // v now holds the plain number 1 in word 0. Comparing kinds first keeps equal from
        // treating it as a pointer.
        EXPECT_FALSE(v == a);
    }
    EXPECT_EQ(Owned::live, 0);
}

TEST(MutVariant, MixedKindsSortConsistently)
{
    std::vector<Variant> values = {LongVariant(3), StringVariant("b"), Variant(), DoubleVariant(2.0),
                                   LongVariant(1), StringVariant("a"), BoolVariant(true)};
    for (auto const& x : values)
        for (auto const& y : values) {
            // The seven values differ pairwise in kind or content, so an element may equal only
            // itself, and its address tells which case applies.
            bool const same = (&x == &y);
            EXPECT_EQ(x == y, same);
            // For two different values exactly one direction must hold, also between kinds;
            // otherwise a sort could not rely on the order.
            if (!same)
                EXPECT_NE(x < y, y < x);
            else
                EXPECT_FALSE(x < y);
        }
}

} // namespace
