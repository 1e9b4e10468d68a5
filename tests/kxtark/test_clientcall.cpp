/*
 * Checks how call values travel as XDR bytes, how arguments match a signature, and how a handler
 * answers calls to numbered objects. Values pass through a VarArgParser on a scanner on a memory
 * stream, which must be rewound between writing and reading. Streams built by hand supply the
 * malformed input, and the parser reports the reason as a status, 0 meaning success. Writer,
 * reader and handler share client number 7, since an object reference is read only under the
 * number it was written with.
 */
#include "tark/tark_clientcall.h"

#include "mcode/mt_stream.h"
#include "mcode/mt_xdr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

using namespace Tark;

namespace {

std::string bytes(MTmemoryStream& s)
{
    // The length is passed along because the data contains zero bytes.
    return std::string(reinterpret_cast<char const*>(s.data()), s.length());
}

std::string write_value(VarArg const* v, long client = 7)
{
    MTheapStream s(512, 512);
    MTxdrScanner sc(&s, 2);
    VarArgParser p(client, &sc);
    EXPECT_EQ(p.write(v), 0);
    return bytes(s);
}

int read_value(std::string const& data, std::unique_ptr<VarArg>& out, long client = 7)
{
    MTheapStream s(512, 512);
    unsigned put;
    s.write(data.data(), unsigned(data.size()), put);
    s.rewind();
    MTxdrScanner sc(&s, 2);
    VarArgParser p(client, &sc);
    // Starts as an invalid pointer that is not null: a failing read has to set it to null itself,
    // otherwise out would take over the bad address.
    VarArg* v = reinterpret_cast<VarArg*>(1);
    int const st = p.read(&v);
    out.reset(v);
    return st;
}

// XDR helpers to build streams by hand.
void put32(std::string& s, uint32_t v)
{
    // Highest byte first, as XDR demands: 0x400b becomes 00 00 40 0b.
    for (int i = 3; i >= 0; --i)
        s += char((v >> (8 * i)) & 0xff);
}

// The parser writes the header itself, so a test varies only the three bytes it passes in.
std::string header(unsigned char lf, unsigned char ff, unsigned char coding)
{
    MTheapStream s(512, 512);
    MTxdrScanner sc(&s, 2);
    MTmcodeParser p(&sc);
    MTmcodeHeader const h(150, lf, ff, coding);
    p.unparse(&h);
    return bytes(s);
}

// Three words, 12 bytes in all: the category with 0x4000 added, a zero and the length. The
// contents are appended by the caller.
std::string object(uint16_t cat, uint32_t length)
{
    std::string s;
    put32(s, cat | 0x4000);
    put32(s, 0);
    put32(s, length);
    return s;
}

ListArg* list(std::initializer_list<VarArg*> items)
{
    ListArg* l = new ListArg;
    for (VarArg* v : items)
        l->push_back(v);
    return l;
}

} // namespace

TEST(ClientCallValues, ObjectReferenceCarriesTheClientNumber)
{
    ClientObjectArg const o(12);
    std::string const data = write_value(&o, 7);
    std::unique_ptr<VarArg> back;
    ASSERT_EQ(read_value(data, back, 7), 0);
    long id = 0;
    ASSERT_TRUE(back->obj_val(id));
    EXPECT_EQ(id, 12);
    // The same bytes read as client 8 give status 2 and no value.
    EXPECT_EQ(read_value(data, back, 8), 2);
    EXPECT_EQ(back, nullptr);
}

TEST(ClientCallValues, BadBytesAndHeadersAreRefused)
{
    std::unique_ptr<VarArg> v;
    // Only 3 and 5 are valid, for false and true. 4 and 0 must be refused instead of being taken
    // as some truth value.
    for (unsigned char b : {3, 5, 4, 0}) {
        std::string s = object(11, 0);
        put32(s, b);
        int const st = read_value(s, v);
        if (b == 3 || b == 5) {
            ASSERT_EQ(st, 0);
            bool on = false;
            EXPECT_TRUE(v->bool_val(on));
            EXPECT_EQ(on, b == 5);
        } else {
            EXPECT_EQ(st, 2) << int(b);
        }
    }
    // A header of float format 1 is refused; 2, 2, 4 is read.
    EXPECT_EQ(read_value(header(2, 1, 4) + object(13, 0), v), 8);
    // A bad header has its own status, 8, unlike the 2 of a bad object. The other streams built
    // here start directly with the object, so a header may also be absent.
    EXPECT_EQ(read_value(header(2, 2, 5) + object(13, 0), v), 8);
    EXPECT_EQ(read_value(header(2, 2, 4) + object(13, 0), v), 0);
    // A domain byte other than 2, an unknown category.
    std::string d = object(35, 2);
    put32(d, 3);
    EXPECT_EQ(read_value(d, v), 2);
    EXPECT_EQ(read_value(object(4, 0), v), 2);
}

TEST(ClientCallValues, EmptyListsAndTablesReadBackEmpty)
{
    std::unique_ptr<VarArg> v;
    ListArg const l;
    ASSERT_EQ(read_value(write_value(&l), v), 0);
    ListArg const* lv = nullptr;
    ASSERT_TRUE(v->list_val(lv));
    EXPECT_EQ(lv->size(), 0u);
    TableArg const t;
    ASSERT_EQ(read_value(write_value(&t), v), 0);
    TableArg const* tv = nullptr;
    ASSERT_TRUE(v->table_val(tv));
    EXPECT_EQ(tv->size(), 0u);
    // An index outside the table throws instead of returning null.
    EXPECT_THROW(tv->key_at(0), std::out_of_range);
}

TEST(ClientCallValues, TokensMustHoldTheirAnnouncedLength)
{
    std::unique_ptr<VarArg> v;
    // The length is stored twice, once as announced and once as the XDR count, so that a test can
    // make the two disagree.
    auto token = [](uint32_t announced, uint32_t xdr, std::string const& text) {
        std::string s = object(10, 0);
        put32(s, announced);
        put32(s, xdr);
        s += text;
        // XDR fills up to a multiple of four. All that precedes the text is whole words, so the
        // total size can be tested: "abc" ends at 23 bytes and gets one zero.
        while (s.size() % 4)
            s += '\0';
        return s;
    };
    ASSERT_EQ(read_value(token(3, 3, "abc"), v), 0);
    char const* s = nullptr;
    ASSERT_TRUE(v->string_val(s));
    EXPECT_STREQ(s, "abc");
    // The two lengths must agree in both directions; an announced length that is too long and one
    // that is too short both give 10.
    EXPECT_EQ(read_value(token(3, 2, "ab"), v), 10);
    EXPECT_EQ(read_value(token(2, 3, "abc"), v), 10);
    // A count far beyond the data is refused once the data ends.
    EXPECT_EQ(read_value(token(0xfffffff0u, 0xfffffff0u, "abcd"), v), 10);
    // Numbers must be whole tokens.
    std::string n = object(3, 0);
    // A number travels as text. "12x" has the right length but does not parse to its end.
    put32(n, 3);
    put32(n, 3);
    n += std::string("12x", 3) + '\0';
    EXPECT_EQ(read_value(n, v), 10);
}

namespace {

// A random value of every kind, nested up to depth.
VarArg* random_value(std::mt19937& rng, int depth)
{
    // At depth 0 only the kinds without children are left, which ends the recursion.
    int const kind = int(rng() % (depth > 0 ? 11 : 8));
    switch (kind) {
    case 0: return new LongArg(long(int32_t(rng())));
    case 1: return new BoolArg(rng() & 1);
    // Eighths are exact in binary and short in decimal, so the text form loses nothing.
    case 2: return new DoubleArg(double(int(rng() % 20000) - 10000) / 8);
    // The length may be 0, so empty strings are covered; the identifiers below have at least one
    // character.
    case 3: return new StringArg(std::string(rng() % 9, char('a' + rng() % 26)).c_str());
    case 4: return new IdentArg(std::string(1 + rng() % 5, char('A' + rng() % 26)).c_str());
    case 5: return new NullArg;
    case 6: return new NilArg;
    case 7: return new ClientObjectArg(long(rng() % 1000));
    case 8: {
        ListArg* l = new ListArg;
        for (unsigned i = rng() % 4; i > 0; --i)
            l->push_back(random_value(rng, depth - 1));
        return l;
    }
    case 9: {
        TableArg* t = new TableArg;
        // The order in which the two arguments are evaluated is unspecified, so one seed may give
        // different tables with different compilers.
        for (unsigned i = rng() % 3; i > 0; --i)
            t->push_back(random_value(rng, depth - 1), random_value(rng, depth - 1));
        return t;
    }
    default: return new DomainArg(new IdentArg("Dom"));
    }
}

} // namespace

TEST(ClientCallValues, RandomValuesSurviveWriteAndRead)
{
    // A fixed seed, so the round number is enough to find a failing value again.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 300; ++round) {
        std::unique_ptr<VarArg> v(random_value(rng, 3));
        std::string const data = write_value(v.get());
        std::unique_ptr<VarArg> back;
        ASSERT_EQ(read_value(data, back), 0) << "round " << round;
        // Writing a clone tests copying along with reading: any part lost in either would change
        // the bytes.
        std::unique_ptr<VarArg> copy(back->clone());
        EXPECT_EQ(write_value(copy.get()), data) << "round " << round;
    }
}

TEST(ClientCallSignature, ArgumentsMatchTypeElements)
{
    struct Case {
        ListArg* args;
        // Describes the arguments after object and name: l is a number, s a string, o an object, a
        // dot any one value, and brackets enclose the elements of a list. Every argument must be
        // covered, so "l" fits one number but neither none nor two.
        char const* signature;
        bool match;
    } const cases[] = {
        {list({new ClientObjectArg(5), new StringArg("item"), new LongArg(3)}), "l", true},
        {list({new ClientObjectArg(5), new StringArg("item")}), "l", false},
        {list({new ClientObjectArg(5), new StringArg("item"), new LongArg(3), new LongArg(4)}), "l", false},
        {list({new ClientObjectArg(5), new StringArg("item")}), "", true},
        {list({new ClientObjectArg(5), new StringArg("item"), new StringArg("3")}), "l", false},
        {list({new ClientObjectArg(5), new StringArg("item"), list({new LongArg(1), new StringArg("a")})}), "[ls]",
         true},
        {list({new ClientObjectArg(5), new StringArg("item"), list({new LongArg(1), new StringArg("a")})}), ".",
         true},
        {list({new ClientObjectArg(5), new StringArg("item"), list({new LongArg(1), new StringArg("a")})}), "[l]",
         false},
        {list({new ClientObjectArg(5), new StringArg("item"), new StringArg("a"), new NilArg}), "s.", true},
        {list({new ClientObjectArg(5), new StringArg("item"), new ClientObjectArg(2), new ClientObjectArg(3)}),
         "oo", true},
    };
    for (auto const& c : cases) {
        ClientCall call(nullptr, c.args);
        EXPECT_EQ(call.match_signature(5, "item", c.signature), c.match) << c.signature << " " << call.nargs();
    }
    // Number, name and a case-sensitive name must agree too.
    ClientCall call(nullptr, list({new ClientObjectArg(5), new StringArg("item"), new LongArg(3)}));
    EXPECT_FALSE(call.match_signature(6, "item", "l"));
    EXPECT_FALSE(call.match_signature(5, "Item", "l"));
    // -1 is no wildcard for the object number.
    EXPECT_FALSE(call.match_signature(-1, "item", "l"));
    TableArg t;
    t.push_back(new StringArg("k"), new LongArg(1));
    // match_type moves this pointer past what it has matched, so after the closing bracket it
    // stands on the terminating zero.
    char const* sig = "<sl>";
    EXPECT_TRUE(t.match_type(sig));
    EXPECT_EQ(*sig, '\0');
}

namespace {

class Handler : public ClientCallHandler {
public:
    // Must equal the number that send gives its parsers, or object references in the calls would
    // be refused.
    long client_id() override { return 7; }
};

// Sends one call through the handler and reads its answer.
std::unique_ptr<VarArg> send(ClientCallHandler& h, ClientObjectMgr& mgr, VarArg* call, bool& error)
{
    // Takes over the call, which the tests create with new.
    std::unique_ptr<VarArg> owned(call);
    MTheapStream in(512, 512);
    {
        MTxdrScanner sc(&in, 2);
        VarArgParser p(7, &sc);
        EXPECT_EQ(p.write(call), 0);
    }
    in.rewind();
    MTheapStream out(512, 512);
    MTmemoryStream* o = &out;
    h.invoke(&mgr, &in, error, &o);
    // invoke gets the address of the pointer and could exchange the stream; the answer is expected
    // in the one supplied.
    EXPECT_EQ(o, &out);
    out.rewind();
    MTxdrScanner sc(&out, 2);
    VarArgParser p(7, &sc);
    VarArg* v = nullptr;
    EXPECT_EQ(p.read(&v), 0);
    return std::unique_ptr<VarArg>(v);
}

std::string text(VarArg const* v)
{
    char const* s = nullptr;
    // A null value or one that is not a string gives a readable marker, so a failed comparison
    // shows what happened.
    return v && v->string_val(s) ? s : "<none>";
}

class Counted : public Mut::RefCounted<IClientObject> {
public:
    explicit Counted(int* deleted) : mDeleted(deleted) {}
    // The counter belongs to the test and has to outlive the object.
    ~Counted() override { ++*mDeleted; }
    void client_object_id(long id) override { mId = id; }
    long client_object_id() const override { return mId; }
    VarArg* invoke_client_call(ClientCall* call, bool& error) override
    {
        error = false;
        // Answers with the name of the function, which shows that the call arrived intact.
        return new StringArg(call->fname());
    }

private:
    int* mDeleted;
    long mId = -1;
};

} // namespace

TEST(ClientCallHandler, AnswersErrorsForWrongCalls)
{
    Handler h;
    ClientObjectMgr mgr;
    bool error = false;
    // Object 0 leads to the search for a callback and so to a message of its own, unlike the
    // unknown object 9 below.
    auto r = send(h, mgr, list({new ClientObjectArg(0), new StringArg("f")}), error);
    EXPECT_TRUE(error);
    EXPECT_EQ(text(r.get()), "No matching callback function.");
    r = send(h, mgr, new LongArg(1), error);
    EXPECT_TRUE(error);
    EXPECT_EQ(text(r.get()), "Invalid call.");
    r = send(h, mgr, list({new ClientObjectArg(9), new StringArg("f")}), error);
    EXPECT_TRUE(error);
    EXPECT_EQ(text(r.get()), "Invalid call.");
    r = send(h, mgr, list({new StringArg("f")}), error);
    EXPECT_TRUE(error);
    EXPECT_EQ(text(r.get()), "Invalid call.");
    // Unreadable input is an invalid call too.
    MTheapStream junk(512, 512), out(512, 512);
    unsigned put;
    // Two bytes are less than one XDR word, so not even the first number can be read. The length
    // is given because the text consists of zeros.
    junk.write("\x00\x00", 2, put);
    junk.rewind();
    MTmemoryStream* o = &out;
    h.invoke(&mgr, &junk, error, &o);
    EXPECT_TRUE(error);
    EXPECT_EQ(o, &out);
}

TEST(ClientCallHandler, ObjectsAreNumberedAndCalled)
{
    int deleted = 0;
    Handler h;
    {
        ClientObjectMgr mgr;
        Counted* a = new Counted(&deleted);
        // The test's own reference, which keeps the object alive when the manager lets go of it.
        a->ref();
        mgr.external_ref(a);
        // A second reference from the peer keeps the number 1, and it then takes two
        // external_unref calls to give the number up.
        mgr.external_ref(a);
        EXPECT_EQ(a->client_object_id(), 1);
        bool error = true;
        auto r = send(h, mgr, list({new ClientObjectArg(1), new StringArg("hello")}), error);
        EXPECT_FALSE(error);
        EXPECT_EQ(text(r.get()), "hello");
        mgr.external_unref(a);
        EXPECT_EQ(a->client_object_id(), 1);
        mgr.external_unref(a);
        // With the last external reference gone the object is back at -1 and the manager no longer
        // finds it.
        EXPECT_EQ(a->client_object_id(), -1);
        EXPECT_EQ(mgr.get_client_object(1), nullptr);
        mgr.external_ref(a);
        EXPECT_EQ(a->client_object_id(), 2); // numbers are never reused
        // The peer's references go with the manager; ours stays.
        Counted* b = new Counted(&deleted);
        // The test holds no reference of its own to this object, so it lives only through the
        // manager.
        mgr.external_ref(b);
        mgr.external_ref(b);
        a->unref();
        // The test has released the first object, but the manager still holds it under number 2.
        EXPECT_EQ(deleted, 0);
    }
    // Both objects go with the manager at the end of the block, although the second had been
    // referenced twice and never released.
    EXPECT_EQ(deleted, 2);
}
