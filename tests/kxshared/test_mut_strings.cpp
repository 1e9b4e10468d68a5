/*
 * Exercises three ownership helpers: a string whose copies share one counted block, a buffer that
 * starts with inline room and goes to the heap when a request outgrows it, and a smart pointer
 * over objects that carry their own count. Reference counts, compared addresses and a deletion
 * flag make ownership visible, so the tests pin down when storage is shared, replaced or freed as
 * well as what it holds.
 */
#include "mut/mut_fixedstring.h"
#include "mut/mut_flexbuff.h"
#include "mut/mut_ref.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using FString = Mut::FixedStringBase<char>;
using UString = Mut::FixedStringBase<unsigned short>;

TEST(MutFixedString, CopiesShareOneBlock)
{
    FString a("plot");
    EXPECT_EQ(a.refCount(), 1);
    {
        FString b(a);
        FString c;
        c = b;
        EXPECT_EQ(a.text(), b.text());
        EXPECT_EQ(a.text(), c.text());
        EXPECT_EQ(a.refCount(), 3);
    }
    EXPECT_EQ(a.refCount(), 1);
    EXPECT_STREQ(a.text(), "plot");

    // Self-assignment must neither drop the single reference, which would free the text, nor leave
    // an extra one behind.
    FString& self = a;
    a = self;
    EXPECT_EQ(a.refCount(), 1);
    EXPECT_STREQ(a.text(), "plot");
}

TEST(MutFixedString, AssignTextMakesNewBlock)
{
    FString a("first");
    FString b(a);
    // Assigning a text detaches b from the shared block instead of writing into it, so a keeps
    // "first" and each block ends with one owner.
    b = "second";
    EXPECT_STREQ(a.text(), "first");
    EXPECT_STREQ(b.text(), "second");
    EXPECT_EQ(a.refCount(), 1);
    EXPECT_EQ(b.refCount(), 1);

    // Its own text: copied before the old block goes.
    b = b.text();
    EXPECT_STREQ(b.text(), "second");
    EXPECT_EQ(b.refCount(), 1);

    b = static_cast<char const*>(nullptr);
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(b.text(), nullptr);
}

TEST(MutFixedString, EqualityAndOrder)
{
    FString null1, null2(static_cast<char const*>(nullptr));
    FString a("a"), a2("a"), upperB("B"), empty("");
    EXPECT_TRUE(null1 == null2);
    EXPECT_FALSE(null1 < null2);
    EXPECT_TRUE(null1 < a);
    EXPECT_FALSE(a < null1);
    EXPECT_FALSE(null1 == a);
    EXPECT_FALSE(a == null1);
    EXPECT_TRUE(null1 < empty); // the empty text is not the null string
    EXPECT_FALSE(null1 == empty);
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a < a2);
    EXPECT_FALSE(a2 < a);
    EXPECT_TRUE(upperB < a);
    EXPECT_FALSE(a < upperB);
    EXPECT_TRUE(a < FString("ab"));
    // As signed chars 0xC3 would be negative and sort before 0x7F.
    EXPECT_TRUE(FString("\x7f") < FString("\xc3\xa9")); // unsigned bytes
}

TEST(MutFixedString, SixteenBitOrder)
{
    // Read as a signed 16-bit value, 0xFFFF would be -1 and sort below 0x0041.
    unsigned short const high[] = {0xFFFF, 0};
    unsigned short const letterA[] = {0x0041, 0};
    unsigned short const prefix[] = {0x0041, 0x0042, 0};
    UString h(high), a(letterA), p(prefix), a2(letterA), null;
    EXPECT_TRUE(a < h);
    EXPECT_FALSE(h < a);
    // A prefix sorts before the longer text.
    EXPECT_TRUE(a < p);
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a == p);
    EXPECT_TRUE(null < a);
    EXPECT_FALSE(a < null);
    EXPECT_EQ(h.text()[0], 0xFFFF);
    EXPECT_EQ(h.text()[1], 0);
}

TEST(MutFlexBuff, CharBufferGrowsExactly)
{
    Mut::FlexBuff<char, 256> buf;
    EXPECT_EQ(buf.capacity, 0u);
    EXPECT_EQ(buf.data, nullptr);

    // The first reserve points data at the inline room and reports all of it: asking for 10 gives
    // 256.
    buf.reserve(10);
    EXPECT_EQ(buf.capacity, 256u);
    char const* self = reinterpret_cast<char const*>(&buf);
    EXPECT_GE(buf.data, self);
    EXPECT_LT(buf.data, self + sizeof buf);
    buf.data[255] = 'x'; // the whole inline room is usable

    // Beyond the inline room the capacity is exactly the request, without rounding up.
    buf.reserve(300);
    EXPECT_EQ(buf.capacity, 300u);
    EXPECT_FALSE(buf.data >= self && buf.data < self + sizeof buf);
    char* heap = buf.data;
    heap[299] = 'y';

    // A request that already fits changes nothing, so pointers into the buffer stay valid.
    buf.reserve(200);
    EXPECT_EQ(buf.capacity, 300u);
    EXPECT_EQ(buf.data, heap);
}

TEST(MutFlexBuff, SixteenBitUnitsCountInBytes)
{
    Mut::FlexBuff<unsigned short, 256> buf;
    // The template argument and reserve count units, capacity counts bytes: 256 units are 512
    // bytes and still inline, 257 units are 514 and need the heap.
    buf.reserve(256);
    EXPECT_EQ(buf.capacity, 512u);
    char const* self = reinterpret_cast<char const*>(&buf);
    EXPECT_TRUE(reinterpret_cast<char*>(buf.data) >= self &&
                reinterpret_cast<char*>(buf.data) < self + sizeof buf);
    buf.reserve(257);
    EXPECT_EQ(buf.capacity, 514u);
    buf.data[256] = 0xFFFF;
}

TEST(MutFlexBuff, OversizedRequestFailsCleanly)
{
    Mut::FlexBuff<unsigned short, 256> buf;
    buf.reserve(1000);
    // 2^31 units are 2^32 bytes: more than the byte capacity can say.
    EXPECT_THROW(buf.reserve(0x80000000u), std::bad_alloc);
    // After the throw the earlier 2000-byte block is no longer held; data and capacity are both
    // reset, so the next reserve starts again from the inline room.
    EXPECT_EQ(buf.data, nullptr);
    EXPECT_EQ(buf.capacity, 0u);
    buf.reserve(4);
    EXPECT_EQ(buf.capacity, 512u);
}

// A counted object that reports its deletion.
class Probe : public Mut::RefCounted<Mut::IResource> {
public:
    explicit Probe(bool* deleted) : mDeleted(deleted) {}
    // Writes through the stored pointer, so the flag has to outlive the object.
    ~Probe() override { *mDeleted = true; }

private:
    bool* mDeleted;
};

TEST(MutRef, LastReferenceDeletes)
{
    bool deleted = false;
    Mut::Ref<Probe> r(new Probe(&deleted));
    // A new object starts with count 0; the Ref that takes it raises it to 1.
    EXPECT_EQ(r->refCount(), 1);
    {
        Mut::Ref<Probe> copy(r);
        Mut::Ref<Probe> other;
        other = r;
        EXPECT_EQ(r->refCount(), 3);
    }
    EXPECT_EQ(r->refCount(), 1);
    EXPECT_FALSE(deleted);
    r = nullptr;
    EXPECT_TRUE(deleted);
    EXPECT_EQ(r.get(), nullptr);
}

TEST(MutRef, SelfAssignmentKeepsObject)
{
    bool deleted = false;
    Mut::Ref<Probe> r(new Probe(&deleted));
    Mut::Ref<Probe>& same = r;
    r = same;
    EXPECT_FALSE(deleted);
    EXPECT_EQ(r->refCount(), 1);
    // The raw pointer is the one r already holds. Releasing it before taking the new reference
    // would delete the object at count 1.
    r = r.get();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(r->refCount(), 1);
}

TEST(MutRef, ReassignReleasesOldObject)
{
    bool firstDeleted = false, secondDeleted = false;
    Mut::Ref<Probe> r(new Probe(&firstDeleted));
    r = new Probe(&secondDeleted);
    EXPECT_TRUE(firstDeleted);
    EXPECT_FALSE(secondDeleted);
    EXPECT_EQ(r->refCount(), 1);
}

TEST(MutRef, UnreferencedObjectDiesOnFirstUnref)
{
    bool deleted = false;
    Probe* p = new Probe(&deleted);
    EXPECT_EQ(p->refCount(), 0);
    // One unref deletes an object that was never referenced, so deletion must not require an
    // earlier ref().
    p->unref();
    EXPECT_TRUE(deleted);

    deleted = false;
    p = new Probe(&deleted);
    p->ref();
    p->ref();
    p->unref();
    EXPECT_FALSE(deleted);
    p->unref();
    EXPECT_TRUE(deleted);
}

} // namespace
