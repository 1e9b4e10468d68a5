/*
 * Tests MTmcodeParser in both directions over an in-memory XDR stream, comparing exact bytes,
 * statuses and hook calls. TreeParser turns the hooks into a tree reader and writer: unparse()
 * sends a header and calls a write hook, which comes back to unparse() for its sons, and parse()
 * does the reverse into a slot given by the caller. With coding 5 both sides number finished
 * objects in the same order, so a repeated node can travel as a number. The stream must be rewound
 * between writing and reading. AcceptAll isolates the dispatch by code, and onSmallStack() exposes
 * recursion that grows with the input.
 */
#include "mcode/mt_mcode.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using P = MTmcodeParser;

// The category bit is part of the code, so a number with and without it names two different kinds:
// CAT | 19 is known to the parser while plain 19 is refused.
constexpr uint16_t CAT = MTdataHeader::MC_cat_bit_;
constexpr uint16_t C_INT = CAT | 3;
constexpr uint16_t C_STRING = CAT | 10;
constexpr uint16_t C_EXPR = CAT | 26;
constexpr uint16_t C_REF = CAT | P::CAT_REF;
constexpr uint16_t C_NULL = CAT | P::CAT_MMMNULL;

// Two headers of 12 bytes. The stream header starts with the word 0x8096, where 0x96 is version
// 150; after the word 4 come long format 2, float format 1, coding 4 and reserved 0. The object
// header has code 0x40CA, the category bit with 0xCA = 202, and two zero words.
Bytes const NullExample = {0x00, 0x00, 0x80, 0x96, 0x00, 0x00, 0x00, 0x04, 0x02, 0x01, 0x04, 0x00,
                           0x00, 0x00, 0x40, 0xCA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

Bytes contents(MTmemoryStream& s)
{
    return Bytes(s.data(), s.data() + s.length());
}

// A small tree: an expression has sons (a null son is a null pointer), an
// integer a value, a string a text.
struct Node {
    uint16_t code = C_INT;
    long value = 0;
    std::string text;
    std::vector<Node*> sons;
};

// Reads and writes Node trees and records which hooks ran. Nodes are owned
// by the pool, so shared and deep trees need no recursive teardown.
class TreeParser : public MTmcodeParser {
public:
    using MTmcodeParser::MTmcodeParser;

    // Each node is allocated by itself, so its address stays valid as the vector grows; sons,
    // written and numbered all hold such addresses.
    std::vector<std::unique_ptr<Node>> pool;
    std::vector<MTmcodeHeader> headers;
    std::vector<std::string> log;
    std::map<void const*, uint32_t> written; // node -> number
    std::map<uint32_t, Node*> numbered;      // number -> node
    // Numbers start at 1. Reading and writing share this counter, so an instance used for both
    // would carry its numbers over; the tests use one instance per direction.
    uint32_t counter = 1;
    int asked = 0;

    Node* make(uint16_t code)
    {
        pool.push_back(std::make_unique<Node>());
        pool.back()->code = code;
        return pool.back().get();
    }

    Stat writeNode(Node const* n)
    {
        // A null pointer becomes a C_NULL header without payload. The length field is the number
        // of sons, which tells buildCatExpr() how many to parse; integers and strings have none
        // and send 0.
        MTdataHeader h(n ? n->code : C_NULL, 0, n ? static_cast<uint32_t>(n->sons.size()) : 0);
        return unparse(n, &h);
    }

    MTscanner* sc() { return scanner_; }

    // -- back references
    bool test_and_send_reference(void const* p) override
    {
        ++asked;
        auto it = written.find(p);
        if (it == written.end())
            return false;
        // The nested unparse() sends a C_REF header and reaches writeCatRef() with a pointer to
        // the number instead of a node. Returning true means the object is replaced by its number
        // and its payload is not sent again.
        MTdataHeader h(C_REF, 0, 0);
        uint32_t number = it->second;
        return unparse(&number, &h) == NoError;
    }
    void remember_write(void const* p) override
    {
        log.push_back("remember_write");
        // Runs after the payload is out, so sons get lower numbers than their parent: with one
        // string under a root, the string is 1 and the root 2.
        written[p] = counter++;
    }
    void remember_read(void const* p) override
    {
        log.push_back("remember_read");
        // Here p is the slot the build hook has filled, not the node, hence the extra dereference.
        // The counter must advance for exactly the objects the writer numbered, or later
        // references resolve to the wrong node.
        numbered[counter++] = *static_cast<Node* const*>(p);
    }

    // -- reading
    Stat buildHeader(MTmcodeHeader const* h) override
    {
        headers.push_back(*h);
        return NoError;
    }
    Stat buildCatMmmnull(void* p, unsigned long length) override
    {
        log.push_back("null:" + std::to_string(length));
        *static_cast<Node**>(p) = nullptr;
        return NoError;
    }
    Stat buildCatInt(void* p, unsigned long) override
    {
        Node* n = make(C_INT);
        unsigned int got = 0;
        if (sc()->read(&n->value, 1, got) != MTscanner::Ok)
            return ReadTokenError;
        *static_cast<Node**>(p) = n;
        return NoError;
    }
    Stat buildCatString(void* p, unsigned long) override
    {
        long len = 0;
        unsigned int got = 0;
        // The payload starts with a length of its own, limited to 0..4096 before it sizes the
        // buffer. The text "abc" arrives as the word 3, then as an XDR string with its own count 3
        // and one byte of padding.
        if (sc()->read(&len, 1, got) != MTscanner::Ok || len < 0 || len > 4096)
            return ReadTokenError;
        std::vector<char> buf(static_cast<size_t>(len) + 1);
        // buf holds the announced length plus the terminator, and read_string() refuses an inner
        // count that needs more.
        if (sc()->read_string(buf.data(), static_cast<unsigned int>(buf.size()), got) != MTscanner::Ok)
            return ReadTokenError;
        Node* n = make(C_STRING);
        n->text = buf.data();
        *static_cast<Node**>(p) = n;
        return NoError;
    }
    Stat buildCatExpr(void* p, unsigned long length) override
    {
        Node* n = make(C_EXPR);
        // Sized once before the loop, so the address of each son's slot stays fixed while nested
        // parse() calls fill it.
        n->sons.resize(length);
        for (unsigned long i = 0; i < length; ++i) {
            Stat st = parse(&n->sons[i]);
            if (st != NoError)
                return st;
        }
        *static_cast<Node**>(p) = n;
        return NoError;
    }
    Stat buildCatRef(void* p, unsigned long) override
    {
        unsigned long number = 0;
        unsigned int got = 0;
        if (sc()->read(&number, 1, got) != MTscanner::Ok)
            return ReadTokenError;
        // A number is known only once its object was built completely, so a reference to an
        // enclosing, unfinished object is an error here.
        auto it = numbered.find(static_cast<uint32_t>(number));
        if (it == numbered.end())
            return ReadTokenError;
        *static_cast<Node**>(p) = it->second;
        return NoError;
    }

    // -- writing
    Stat writeCatInt(void const* p, unsigned long) override
    {
        unsigned int put = 0;
        return sc()->write(&static_cast<Node const*>(p)->value, 1, put) == MTscanner::Ok ? NoError
                                                                                        : WriteTokenError;
    }
    Stat writeCatString(void const* p, unsigned long) override
    {
        std::string const& t = static_cast<Node const*>(p)->text;
        long len = static_cast<long>(t.size());
        unsigned int put = 0;
        if (sc()->write(&len, 1, put) != MTscanner::Ok || sc()->write(t.c_str(), put) != MTscanner::Ok)
            return WriteTokenError;
        return NoError;
    }
    Stat writeCatExpr(void const* p, unsigned long) override
    {
        for (Node const* son : static_cast<Node const*>(p)->sons) {
            Stat st = writeNode(son);
            if (st != NoError)
                return st;
        }
        return NoError;
    }
    Stat writeCatRef(void const* p, unsigned long) override
    {
        // Reached from test_and_send_reference(), so p is the address of a 32-bit number and must
        // not be cast to a Node. It is widened to unsigned long, the type buildCatRef() reads.
        unsigned long number = *static_cast<uint32_t const*>(p);
        unsigned int put = 0;
        return sc()->write(&number, 1, put) == MTscanner::Ok ? NoError : WriteTokenError;
    }
};

// Accepts every object without payload and records its code.
class AcceptAll : public MTmcodeParser {
public:
    using MTmcodeParser::MTmcodeParser;
    std::vector<uint16_t> built, remembered;
    Stat buildgeneric(void*) override
    {
        // Leaves the slot alone and consumes nothing, so dataHeader_ still describes this object
        // when remember_read() runs.
        built.push_back(dataHeader_.code);
        return NoError;
    }
    void remember_read(void const*) override { remembered.push_back(dataHeader_.code); }
};

struct Stream {
    MTheapStream heap{512, 512};
    MTxdrScanner xdr{&heap, 2};

    void load(Bytes const& b)
    {
        heap.clear();
        unsigned int n = 0;
        heap.write(b.data(), static_cast<unsigned int>(b.size()), n);
        heap.rewind();
    }
    Bytes bytes() { return contents(heap); }
};

// Builds the 12 bytes of an object header: the code as a big-endian word, a zero word, then the
// length. objectHeader(C_EXPR, 3) gives 00 00 40 1A, 00 00 00 00, 00 00 00 03.
Bytes objectHeader(uint16_t code, uint32_t length)
{
    return {0, 0, static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code), 0, 0, 0, 0,
            static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
            static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
}

// Runs f on a thread with a small stack.
template <typename F>
void onSmallStack(F f)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 1 MiB leaves about 5 bytes per level for 200000 nested objects and 10 per header for 100000
    // stream headers, far less than a call frame, so recursion per element cannot pass.
    pthread_attr_setstacksize(&attr, 1024 * 1024);
    pthread_t t;
    auto body = [](void* arg) -> void* {
        (*static_cast<F*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, body, &f), 0);
    // f lives in this call's frame and is used by address, so the thread must be joined before
    // returning. The join also makes the results stored by f visible to the caller.
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

} // namespace

TEST(McodeParser, DefaultHeaderAndNullObjectBytesAndReadBack)
{
    Stream s;
    MTmcodeParser writer(&s.xdr);
    MTmcodeHeader const h;
    MTdataHeader const null(C_NULL, 0, 0);
    EXPECT_EQ(writer.unparse(&h), P::NoError);
    EXPECT_EQ(writer.unparse(nullptr, &null), P::NoError);
    EXPECT_EQ(s.bytes(), NullExample);

    s.heap.rewind();
    TreeParser reader(&s.xdr);
    // The start value is not null, so the null found afterwards must have been stored by
    // buildCatMmmnull().
    Node* root = reinterpret_cast<Node*>(1);
    EXPECT_EQ(reader.parse(&root), P::NoError);
    ASSERT_EQ(reader.headers.size(), 1u);
    MTmcodeHeader const& got = reader.headers[0];
    EXPECT_EQ(got.version(), 150);
    EXPECT_EQ(got.longformat(), 2);
    EXPECT_EQ(got.floatformat(), 1);
    EXPECT_EQ(got.coding(), 4);
    EXPECT_EQ(got.reserved(), 0);
    EXPECT_EQ(reader.log, std::vector<std::string>{"null:0"});
    EXPECT_EQ(root, nullptr);
    EXPECT_TRUE(s.heap.eom());
}

TEST(McodeParser, LastOfSeveralStreamHeadersApplies)
{
    Stream s;
    TreeParser w(&s.xdr);
    // The arguments are version, long format, float format, coding and reserved. Coding goes from
    // 5 to 4, so the empty log at the end shows that the later header switched numbering off.
    MTmcodeHeader const a(150, 1, 2, 5, 9);
    MTmcodeHeader const b(151, 2, 3, 4, 0);
    w.unparse(&a);
    w.unparse(&b);
    EXPECT_EQ(w.header().coding(), 4);
    Node* n = w.make(C_INT);
    n->value = -3;
    ASSERT_EQ(w.writeNode(n), P::NoError);

    s.heap.rewind();
    TreeParser r(&s.xdr);
    Node* root = nullptr;
    EXPECT_EQ(r.parse(&root), P::NoError);
    ASSERT_EQ(r.headers.size(), 2u);
    EXPECT_EQ(r.headers[0].reserved(), 9);
    EXPECT_EQ(r.header().version(), 151);
    EXPECT_EQ(r.header().floatformat(), 3);
    EXPECT_EQ(r.header().coding(), 4);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->value, -3);
    EXPECT_TRUE(r.log.empty()); // coding 4: nothing numbered
}

TEST(McodeParser, UnknownCodesAreRefusedWithoutTouchingThePayload)
{
    struct Case { uint16_t code; P::Stat st; };
    for (Case c : {Case{CAT | 5, P::UnknownCategory}, Case{CAT | 200, P::UnknownCategory},
                   Case{19, P::UnknownObject}, Case{0, P::UnknownObject}}) {
        Stream s;
        Bytes in = objectHeader(c.code, 0);
        in.push_back(0x77);
        s.load(in);
        AcceptAll r(&s.xdr);
        void* slot = nullptr;
        EXPECT_EQ(r.parse(&slot), c.st) << c.code;
        EXPECT_TRUE(r.built.empty());
        unsigned char next = 0;
        unsigned int n = 0;
        s.heap.read(&next, 1, n);
        EXPECT_EQ(next, 0x77);

        // Writing: the header goes out first, then the code is refused.
        Stream w;
        MTmcodeParser wp(&w.xdr);
        MTdataHeader h(c.code, 0, 0);
        EXPECT_EQ(wp.unparse(nullptr, &h), c.st);
        EXPECT_EQ(w.bytes(), objectHeader(c.code, 0));
    }
}

TEST(McodeParser, TruncatedInputGivesHeaderStatus)
{
    for (size_t len = 0; len < NullExample.size(); ++len) {
        Stream s;
        s.load(Bytes(NullExample.begin(), NullExample.begin() + len));
        TreeParser r(&s.xdr);
        Node* root = nullptr;
        // The first word decides the kind of header. Below 4 bytes it is incomplete and counts as
        // an object header; from 4 to 11 the stream header is recognised but cut; from 12 on it is
        // whole and the object header behind it is missing or cut.
        P::Stat want = (len >= 4 && len < 12) ? P::ReadMcodeHeaderError : P::ReadDataHeaderError;
        EXPECT_EQ(r.parse(&root), want) << len;
        EXPECT_TRUE(r.log.empty()) << len;
    }
}

TEST(McodeParser, FullBufferGivesWriteStatus)
{
    for (unsigned int size = 0; size <= NullExample.size(); ++size) {
        unsigned char buf[24];
        MTbufferStream out(buf, size);
        out.clear();
        MTxdrScanner x(&out, 2);
        MTmcodeParser w(&x);
        MTmcodeHeader const h;
        MTdataHeader const null(C_NULL, 0, 0);
        P::Stat hs = w.unparse(&h);
        P::Stat os = w.unparse(nullptr, &null);
        EXPECT_EQ(hs, size < 12 ? P::WriteMcodeHeaderError : P::NoError) << size;
        EXPECT_EQ(os, size < 24 ? P::WriteDataHeaderError : P::NoError) << size;
    }

    // A stream that cannot be flushed has not taken the header either.
    struct NoFlush : MTheapStream {
        NoFlush() : MTheapStream(512, 512) {}
        int32_t flush() override { return status(Error); }
    } nf;
    MTxdrScanner x(&nf, 2);
    MTmcodeParser w(&x);
    MTmcodeHeader const h;
    MTdataHeader const null(C_NULL, 0, 0);
    // The heap stream takes the bytes, so the failure can only come from the flush that unparse()
    // makes before it reports success.
    EXPECT_EQ(w.unparse(&h), P::WriteMcodeHeaderError);
    EXPECT_EQ(w.unparse(nullptr, &null), P::WriteDataHeaderError);

    // No scanner at all.
    MTmcodeParser bare;
    void* slot = nullptr;
    EXPECT_EQ(bare.unparse(&h), P::WriteMcodeHeaderError);
    EXPECT_EQ(bare.unparse(nullptr, &null), P::WriteDataHeaderError);
    EXPECT_EQ(bare.parse(&slot), P::ReadDataHeaderError);
}

TEST(McodeParser, DefaultHooksRefuseToBuildAndWriteBareHeaders)
{
    uint16_t const cats[] = {1, 2, 3, 4, 6, 8, 10, 11, 13, 14, 18, 19, 20, 21, 23,
                             24, 25, 26, 27, 28, 29, 31, 33, 34, 35, 36, 37, 40, 201, 202};
    std::vector<uint16_t> codes;
    for (uint16_t c : cats)
        codes.push_back(CAT | c);
    codes.push_back(18);
    codes.push_back(33);
    codes.push_back(45);
    for (uint16_t code : codes) {
        Stream s;
        MTmcodeParser p(&s.xdr);
        // The length 3 announces a payload, yet the default write hooks add nothing, so the stream
        // holds just the 12 header bytes.
        MTdataHeader h(code, 0, 3);
        EXPECT_EQ(p.unparse(nullptr, &h), P::NoError) << code;
        EXPECT_EQ(s.bytes(), objectHeader(code, 3)) << code;
        s.heap.rewind();
        void* slot = nullptr;
        EXPECT_EQ(p.parse(&slot), P::CreateError) << code;
        EXPECT_EQ(p.buildHeader(&p.header()), P::CreateError);
    }
}

TEST(McodeParser, ObjectsNumberedAfterBuildExceptReservedKinds)
{
    struct Case { uint16_t code; bool numbered; };
    // CAT | 33, CAT | 35 and plain 33 are built but get no number, while plain 18 and 45 are
    // numbered like the ordinary categories.
    Case const cases[] = {{CAT | 3, true}, {CAT | 33, false}, {CAT | 35, false}, {33, false},
                          {18, true},      {45, true},        {CAT | 26, true}};
    for (Case c : cases) {
        // 4 and 5 differ in the lowest bit alone, which turns numbering on.
        for (unsigned char coding : {4, 5}) {
            Stream s;
            Bytes in = {0, 0, 0x80, 0x96, 0, 0, 0, 4, 2, 1, coding, 0};
            Bytes oh = objectHeader(c.code, 0);
            in.insert(in.end(), oh.begin(), oh.end());
            s.load(in);
            AcceptAll r(&s.xdr);
            void* slot = nullptr;
            EXPECT_EQ(r.parse(&slot), P::NoError);
            EXPECT_EQ(r.built, std::vector<uint16_t>{c.code});
            EXPECT_EQ(r.remembered.size(), (coding == 5 && c.numbered) ? 1u : 0u) << c.code;
        }
    }
}

TEST(McodeParser, BackReferencesOnlyWithCodingBitOne)
{
    for (unsigned char coding : {4, 5}) {
        Stream s;
        TreeParser w(&s.xdr);
        Node* shared = w.make(C_STRING);
        shared->text = "abc";
        Node* root = w.make(C_EXPR);
        root->sons = {shared, nullptr, shared};
        MTmcodeHeader const h(150, 2, 1, coding, 0);
        ASSERT_EQ(w.unparse(&h), P::NoError);
        ASSERT_EQ(w.writeNode(root), P::NoError);

        Bytes text = {0, 0, 0, 3, 0, 0, 0, 3, 'a', 'b', 'c', 0};
        Bytes want = {0, 0, 0x80, 0x96, 0, 0, 0, 4, 2, 1, coding, 0};
        auto add = [&want](Bytes const& b) { want.insert(want.end(), b.begin(), b.end()); };
        add(objectHeader(C_EXPR, 3));
        add(objectHeader(C_STRING, 0));
        add(text);
        add(objectHeader(C_NULL, 0));
        if (coding == 5) {
            // Asked for the root, the first and the second occurrence: never
            // for the null son.
            EXPECT_EQ(w.asked, 3);
            // The string was finished first and holds number 1, so its second occurrence is a
            // reference header and the word 1: 16 bytes instead of 24.
            add(objectHeader(C_REF, 0));
            add({0, 0, 0, 1});
            // The string once, then the root: sons before their parent.
            EXPECT_EQ(w.log, (std::vector<std::string>{"remember_write", "remember_write"}));
            EXPECT_EQ(w.written.at(shared), 1u);
            EXPECT_EQ(w.written.at(root), 2u);
        } else {
            EXPECT_EQ(w.asked, 0);
            EXPECT_TRUE(w.log.empty());
            add(objectHeader(C_STRING, 0));
            add(text);
        }
        EXPECT_EQ(s.bytes(), want);

        s.heap.rewind();
        TreeParser r(&s.xdr);
        Node* back = nullptr;
        ASSERT_EQ(r.parse(&back), P::NoError);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->sons.size(), 3u);
        EXPECT_EQ(back->sons[0]->text, "abc");
        EXPECT_EQ(back->sons[1], nullptr);
        EXPECT_EQ(back->sons[2]->text, "abc");
        // Sharing survives only through references; with coding 4 the reader builds two equal
        // strings at different addresses.
        EXPECT_EQ(back->sons[0] == back->sons[2], coding == 5);
        EXPECT_EQ(r.numbered.size(), coding == 5 ? 2u : 0u);
    }
}

TEST(McodeParser, FailingSonFailsTheRootAndIsNotRemembered)
{
    Stream s;
    Bytes in = {0, 0, 0x80, 0x96, 0, 0, 0, 4, 2, 1, 5, 0};
    auto add = [&in](Bytes const& b) { in.insert(in.end(), b.begin(), b.end()); };
    add(objectHeader(C_EXPR, 2));
    add(objectHeader(C_INT, 0));
    add({0, 0, 0, 42});
    // A text whose inner length lies about the announced one.
    add(objectHeader(C_STRING, 0));
    // buildCatString() allots 2 + 1 bytes for this text, and the inner count 9 needs 10.
    add({0, 0, 0, 2, 0, 0, 0, 9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0, 0, 0});
    s.load(in);
    TreeParser r(&s.xdr);
    Node* root = nullptr;
    EXPECT_EQ(r.parse(&root), P::ReadTokenError);
    EXPECT_EQ(root, nullptr);
    // Only the integer was complete.
    EXPECT_EQ(r.log, std::vector<std::string>{"remember_read"});

    // A reference to a number never given.
    s.load({0, 0, 0x40, 0xC9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7});
    TreeParser r2(&s.xdr);
    EXPECT_EQ(r2.parse(&root), P::ReadTokenError);
}

TEST(McodeParser, DeepNestingFailsInsteadOfOverflowingTheStack)
{
    constexpr int Depth = 200000;
    Stream s;
    Bytes in;
    in.reserve(Depth * 12);
    for (int i = 0; i < Depth; ++i) {
        Bytes h = objectHeader(C_EXPR, 1);
        in.insert(in.end(), h.begin(), h.end());
    }
    s.load(in);
    P::Stat rs = P::NoError, ws = P::NoError;
    TreeParser r(&s.xdr);
    TreeParser w(&s.xdr);
    Node* chain = w.make(C_INT);
    for (int i = 0; i < Depth; ++i) {
        Node* n = w.make(C_EXPR);
        n->sons.push_back(chain);
        chain = n;
    }
    onSmallStack([&] {
        Node* root = nullptr;
        rs = r.parse(&root);
        // Both parsers use this stream, so what is left of the nested input is cleared before
        // writing.
        s.heap.clear();
        ws = w.writeNode(chain);
    });
    // The input ends without an innermost object, so running to its end would give
    // ReadDataHeaderError. CreateError shows that parse() stopped at a depth limit before that;
    // unparse() stops likewise, with a write status.
    EXPECT_EQ(rs, P::CreateError);
    EXPECT_EQ(ws, P::WriteDataHeaderError);
}

TEST(McodeParser, ManyStreamHeadersNeedNoRecursion)
{
    Stream s;
    Bytes in;
    // Only the stream header, the first 12 bytes, is repeated. The null object follows once at the
    // end, so a single parse() call has to pass all the headers in a loop.
    for (int i = 0; i < 100000; ++i)
        in.insert(in.end(), NullExample.begin(), NullExample.begin() + 12);
    in.insert(in.end(), NullExample.begin() + 12, NullExample.end());
    s.load(in);
    P::Stat st = P::UnknownError;
    TreeParser r(&s.xdr);
    onSmallStack([&] {
        Node* root = nullptr;
        st = r.parse(&root);
    });
    EXPECT_EQ(st, P::NoError);
    EXPECT_EQ(r.headers.size(), 100000u);
}

TEST(McodeParser, ParserFromAnotherSharesScannerAndSettings)
{
    Stream s;
    MTmcodeParser first(&s.xdr);
    MTmcodeHeader const h(150, 1, 2, 5, 0);
    first.unparse(&h);
    TreeParser second(&first);
    EXPECT_EQ(second.header().longformat(), 1);
    EXPECT_EQ(second.header().coding(), 5);
    EXPECT_EQ(second.sc(), &s.xdr);
    Node* n = second.make(C_INT);
    ASSERT_EQ(second.writeNode(n), P::NoError);
    EXPECT_EQ(s.heap.length(), 12u + 12u + 4u);
    EXPECT_EQ(second.written.count(n), 1u); // coding 5 taken over
}

TEST(McodeParser, StatusAndTexts)
{
    MTmcodeParser p;
    EXPECT_EQ(p.status(), P::NoError);
    EXPECT_STREQ(p.status_text(), "No error");
    char const* const texts[] = {"No error",
                                 "Unknown error",
                                 "Can't create the object",
                                 "Unknown object on the stream",
                                 "Unknown category element on the stream",
                                 "Can't write the data header",
                                 "Can't write the mcode header",
                                 "Can't read the data header",
                                 "Can't read the mcode header",
                                 "Can't write the token",
                                 "Can't read the token"};
    P::Stat prev = P::NoError;
    for (P::Stat st = 0; st <= 10; ++st) {
        // Setting a status returns the one it replaces, so each result is checked against the
        // previous turn.
        EXPECT_EQ(p.status(st), prev);
        EXPECT_STREQ(p.status_text(), texts[st]);
        prev = st;
    }
    p.status(11);
    EXPECT_STREQ(p.status_text(), "Unknown error");
    p.status(-1);
    EXPECT_STREQ(p.status_text(), "Unknown error");
}
