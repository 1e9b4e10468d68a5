// The legacy save format: count and reference fields, numbering across
// objects and reset markers, shared constants, identifiers, domains,
// number bodies with offsets, built-in codes, association tables rebuilt,
// and damaged or hostile data refused with error 1021.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "base/mcl_bytestream.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "io/msv_legacy.h"
#include "io/msv_save.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"

#include "doubles_ident.h"
#include "kernel_error.h"
namespace kxsave {
// Writes streams of the legacy save format byte by byte and checks what MSV_read makes of them.
// Legacy appends nodes to a byte vector, the fixture opens a stream over it, and each read returns
// one object or raises an error. Nodes are numbered as they are read, sons before the cell that
// holds them, and a later node may refer to an earlier one by number; most expected results rest
// on this counting. A caller that writes a node with sons must write exactly that many sons right
// after it, unless the stream is meant to be damaged.
void setUp();
void tearDown();
std::unique_ptr<MCLT_bytestream> stream(const std::vector<unsigned char>& bytes);
}  // namespace kxsave

namespace {

using Bytes = std::vector<unsigned char>;
using kxident::gMessages;

using kxtest::errorOf;

// Returns the stored pointer without a new reference, so the result must not be freed and lives no
// longer than x keeps it.
MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

// Legacy nodes.
struct Legacy {
    Bytes b = {0, 0, 0, 0};  // the save header of the legacy form

    // Returns the builder itself, as the other writers do, so that a cell and its sons can be
    // written in one chain.
    Legacy& raw(std::initializer_list<int> bytes) {
        for (int c : bytes) b.push_back(static_cast<unsigned char>(c));
        return *this;
    }
    // Counts below 128 take one byte. Larger ones take four, most significant first, with the top
    // bit set as a mark: 128 becomes 80 00 00 80. This leaves 31 bits for the value.
    Legacy& count(uint32_t n) {
        if (n < 128) return raw({static_cast<int>(n)});
        return raw({static_cast<int>(0x80 | (n >> 24)), static_cast<int>((n >> 16) & 0xff),
                    static_cast<int>((n >> 8) & 0xff), static_cast<int>(n & 0xff)});
    }
    // Data words go least significant byte first, unlike the count and reference fields.
    Legacy& le16(int v) { return raw({v & 0xff, (v >> 8) & 0xff}); }
    Legacy& le32(uint32_t v) { return le16(static_cast<int>(v & 0xffff)).le16(static_cast<int>(v >> 16)); }
    Legacy& marker() { return raw({2}); }
    Legacy& null() { return raw({0}); }
    // A reference below 0x4000 takes two bytes with both top bits set, so 5 becomes C0 05. Larger
    // ones take four bytes with only the top bit set, which leaves 30 bits for the number.
    Legacy& ref(uint32_t n) {
        if (n < 0x4000) return raw({static_cast<int>(0xC0 | (n >> 8)), static_cast<int>(n & 0xff)});
        return raw({static_cast<int>(0x80 | (n >> 24)), static_cast<int>((n >> 16) & 0xff),
                    static_cast<int>((n >> 8) & 0xff), static_cast<int>(n & 0xff)});
    }
    // Writes just the head of the cell: the sons have to follow at once, in order, with null() for
    // an empty one.
    Legacy& cat(int16_t category, uint32_t sons, int16_t flags = 0) {
        raw({0x11});
        count(sons);
        return le16(category).le16(flags);
    }
    // The bytes are written without a terminating NUL; the count alone marks the end.
    Legacy& body(const std::string& s) {
        raw({0x12});
        count(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A string takes two numbers, first its body and then the cell around it. References in the
    // tests must count both.
    Legacy& string(const std::string& s) { return cat(DOM_STRING, 1).body(s); }
    // The size is given in bytes and the second count says that the body has no sons.
    Legacy& numberBody(const std::vector<uint32_t>& words) {
        raw({0x2C});
        count(static_cast<uint32_t>(4 * words.size()));
        count(0);
        for (uint32_t w : words) le32(w);
        return *this;
    }
    Legacy& number(int16_t category, const std::vector<uint32_t>& words) { return cat(category, 1).numberBody(words); }
    // Takes the words from a real number object, so the tests need not know the layout of an
    // integer. The low 16 bits of word 0 say how many words to copy.
    Legacy& integer(int32_t v) {
        MNST_ref n(MCA_new_int(v));
        const uint32_t* img = MCA_cat_image(n);
        return number(DOM_INT, std::vector<uint32_t>(img, img + (img[0] & 0xffff)));
    }
    // The name's body comes before the category and flags, and takes a number of its own ahead of
    // the identifier.
    Legacy& ident(const std::string& name) {
        raw({0x05});
        body(name);
        return le16(DOM_IDENT).le16(0);
    }
    // The general form for other memory types: data size in bytes, number of sons, then the data.
    // The sons are written by the caller.
    Legacy& memory(int type, const Bytes& data, uint32_t sons) {
        raw({type});
        count(static_cast<uint32_t>(data.size()));
        count(sons);
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
};

class MsvLegacyTest : public ::testing::Test {
protected:
    void SetUp() override {
        kxsave::setUp();
        // Each test starts with an empty domain table, so a domain is found by its key only if the
        // test has entered it.
        MEVV_DOMAIN_ASS_MEM = MAM_create(0);
    }
    void TearDown() override { kxsave::tearDown(); }

    // Opens a legacy stream over the bytes.
    std::unique_ptr<MCLT_bytestream> open(const Bytes& bytes) {
        auto s = kxsave::stream(bytes);
        MSV_open(s.get(), MSV_MODE_READ);
        return s;
    }

    // The next object (new reference), or null at the end.
    MMMTheader* next(MCLT_bytestream* s) {
        MMMTheader* x = nullptr;
        return MSV_read(s, &x) ? x : nullptr;
    }

    // Returns the error code of the first read. It also checks that a failed read hands out no
    // object, and closes the stream after the error.
    int readError(const Bytes& bytes) {
        auto s = open(bytes);
        MMMTheader* x = nullptr;
        const int code = errorOf([&] { MSV_read(s.get(), &x); });
        EXPECT_EQ(x, nullptr);
        MSV_close(s.get());
        return code;
    }
};

TEST_F(MsvLegacyTest, NullCategoryCellIsTheSharedNull) {
    // After the four header bytes come the object marker 2, a category cell 0x11 with 0 sons, the
    // category 0x000D and flags 0.
    auto s = open({0x00, 0x00, 0x00, 0x00, 0x02, 0x11, 0x00, 0x0D, 0x00, 0x00, 0x00});
    MMMTheader* x = next(s.get());
    EXPECT_EQ(x, ZELV_CAT_NULL);
    MMMfree(x);
    EXPECT_EQ(next(s.get()), nullptr);
    MSV_close(s.get());
}

TEST_F(MsvLegacyTest, CountAndReferenceFields) {
    struct Case {
        Bytes in;
        bool reference;
        long value;
    };
    for (const Case& c : {Case{{0xC0, 0x05}, true, 5}, Case{{0xFF, 0xFF}, true, 0x3FFF},
                          Case{{0x80, 0x00, 0x01, 0x00}, true, 256}, Case{{0x11}, false, 17}}) {
        auto s = kxsave::stream(c.in);
        long v = -1;
        // The return value tells a reference from a plain value; both arrive in the same variable.
        EXPECT_EQ(MSV_get_type(&v, s.get()), c.reference);
        EXPECT_EQ(v, c.value);
    }
    // The mark bit is removed from the value, so four bytes of FF give 0x7FFFFFFF.
    for (const auto& c : {std::make_pair(Bytes{0x7F}, 127L), std::make_pair(Bytes{0x80, 0x00, 0x00, 0x80}, 128L),
                          std::make_pair(Bytes{0xFF, 0xFF, 0xFF, 0xFF}, 0x7FFFFFFFL)}) {
        auto s = kxsave::stream(c.first);
        long v = -1;
        MSV_get_long1(&v, s.get());
        EXPECT_EQ(v, c.second);
    }
    // The end of the stream inside a field is damage.
    auto cut = kxsave::stream({0x80, 0x00});
    long v = 0;
    EXPECT_EQ(errorOf([&] { MSV_get_long1(&v, cut.get()); }), 1021);
    EXPECT_NE(gMessages.back().find("Can't read from file \"<unknown>\" [?]"), std::string::npos);
    // Outside a legacy read there is no object to read nodes for.
    MMMTheader* x = nullptr;
    EXPECT_EQ(errorOf([&] { MSV_get_S_Pointer(&x, cut.get()); }), 1001);
}

TEST_F(MsvLegacyTest, NumbersReachAcrossObjectsUntilAResetMarker) {
    Legacy in;
    // Object 1: a list whose two elements are one string (numbers: body 0,
    // string 1, list 2).
    in.marker().cat(DOM_LIST, 2).string("a").ref(1);
    // Object 2 refers to the list of object 1.
    in.marker().ref(2);
    // Reset markers: numbering starts at 0 again.
    in.raw({1, 1}).marker().string("b");
    // After the reset the body of "b" is 0 and the string 1, so this is the new string and not the
    // "a" that had number 1 before.
    in.marker().ref(1);
    // Number 2 was the list before the reset; now only 0 and 1 are given out, so this read must
    // fail.
    in.marker().ref(2);
    // Taken before the stream is opened, so references the reader keeps for its numbering count
    // too if closing does not give them up.
    const size_t used = MMMused_memory();
    auto s = open(in.b);
    MNST_ref first(next(s.get()));
    ASSERT_TRUE(MTR_is_cat(first, DOM_LIST));
    // A reference yields the same cell again, not a copy.
    EXPECT_EQ(son(first, 0), son(first, 1));
    EXPECT_STREQ(MSR_get_string(son(first, 0)), "a");
    MNST_ref second(next(s.get()));
    EXPECT_EQ(second.get(), first.get());
    MNST_ref third(next(s.get()));
    EXPECT_STREQ(MSR_get_string(third), "b");
    MNST_ref fourth(next(s.get()));
    EXPECT_EQ(fourth.get(), third.get());
    MMMTheader* x = nullptr;
    EXPECT_EQ(errorOf([&] { MSV_read(s.get(), &x); }), 1021);
    MSV_close(s.get());
    // The handles must let go before memory is compared, or their cells would still count as used.
    first.reset();
    second.reset();
    third.reset();
    fourth.reset();
    EXPECT_EQ(MMMused_memory(), used) << "cells left behind";
}

TEST_F(MsvLegacyTest, AfterADamagedObjectNothingBeforeItCanBeReferred) {
    Legacy in;
    // The string has number 1, the list fails on the unknown number 40, and the last object asks
    // for number 1.
    in.marker().string("a").marker().cat(DOM_LIST, 1).ref(40).marker().ref(1);
    auto s = open(in.b);
    MNST_ref a(next(s.get()));
    MMMTheader* x = nullptr;
    EXPECT_EQ(errorOf([&] { MSV_read(s.get(), &x); }), 1021);
    // Number 1 was valid before the damaged list, yet the reference to it is refused now.
    EXPECT_EQ(errorOf([&] { MSV_read(s.get(), &x); }), 1021);
    MSV_close(s.get());
}

TEST_F(MsvLegacyTest, IdentifiersAreTheInternedOnes) {
    // The name's string body takes number 0, the identifier 1.
    Legacy in;
    in.marker().cat(DOM_LIST, 2).ident("x").ref(1);
    auto s = open(in.b);
    MNST_ref l(next(s.get()));
    MNST_ref x(MTR_new_cat_ident("x"));
    EXPECT_EQ(son(l, 0), x.get());
    EXPECT_EQ(son(l, 1), x.get());
    MSV_close(s.get());
}

TEST_F(MsvLegacyTest, FractionBodyOffsetsAndSharedConstants) {
    const uint32_t one = (1u << 24) | (1u << 16) | 3u, pos = (1u << 24) | 3u;
    Legacy in;
    in.marker().cat(DOM_LIST, 3);
    // Words 1 and 2 are offsets, counted in words from the start of the body: the numerator 1
    // fills words 3 to 5, the denominator 2 words 6 to 8.
    in.number(DOM_RAT, {(4u << 24) | (1u << 16) | 3u, 3, 6, one, pos, 1, one, pos, 2});
    // The boolean holds the machine integer 5 and must come back as the shared TRUE cell, not as a
    // new one.
    in.cat(DOM_BOOL, 1).memory(MMM_INT, {5, 0, 0, 0}, 0);
    in.cat(DOM_NIL, 0);
    auto s = open(in.b);
    MNST_ref l(next(s.get()));
    ASSERT_TRUE(l.get());
    EXPECT_TRUE(MCM_equal_intern(son(l, 0), MCAC_half));
    EXPECT_EQ(son(l, 0)->getSig(), MCAC_half->getSig());
    EXPECT_EQ(son(l, 1), ZELV_CAT_BOOL_TRUE);
    EXPECT_EQ(son(l, 2), ZELV_CAT_NIL);
    MSV_close(s.get());
}

// Only its address is used, as the function of a code cell.
void interpreter() {}

TEST_F(MsvLegacyTest, BuiltinCodesByNumber) {
    // The code must exist before the read: the stream carries just the number 100, and the reader
    // has to find this very cell by it.
    MNST_ref code(MTR_new_code(MTR_code_fn(interpreter), 100));
    Legacy in;
    in.marker().raw({0x29}).integer(100);
    auto s = open(in.b);
    MNST_ref back(next(s.get()));
    EXPECT_EQ(back.get(), code.get());
    MSV_close(s.get());

    Legacy text, unknown;
    text.marker().raw({0x29}).string("100");
    unknown.marker().raw({0x29}).integer(4242);
    // These two are not reported as damaged data: a code number that is no number gives 1013, and
    // a number without a code gives 1005.
    EXPECT_EQ(readError(text.b), 1013);
    EXPECT_EQ(readError(unknown.b), 1005);
}

TEST_F(MsvLegacyTest, TablesAreRebuiltFromTheirPairs) {
    // The same single entry is written in both layouts. A linear table holds its key and value
    // slots as its own sons; a hashed one has a single son that holds them.
    for (int mode : {MAM_LINEAR, MAM_HASHED}) {
        Legacy in;
        in.marker().cat(DOM_TABLE, 2);
        // The 8 data bytes are the mode and the entry count written next; four further bytes stand
        // in front of them.
        in.raw({0x13}).count(8).count(mode == MAM_LINEAR ? 4 : 1).raw({0xde, 0xad, 0xbe, 0xef});
        in.le32(static_cast<uint32_t>(mode)).le32(99);  // a count that does not fit
        if (mode == MAM_HASHED) in.memory(36, {}, 4);
        // Four slots make two pairs: "k" with 7, and an empty pair that must not become an entry.
        in.string("k").integer(7).null().null();
        in.memory(MMM_HIDDEN_NAME, {}, 1).null();
        auto s = open(in.b);
        MNST_ref t(next(s.get()));
        ASSERT_TRUE(MTR_is_cat(t, DOM_TABLE)) << mode;
        // The count comes from the pairs actually found, not from the 99 in the stream.
        EXPECT_EQ(MAM_count(son(t, 0)), 1);
        MMMTheader* v = nullptr;
        ASSERT_TRUE(MTA_read_table(t, MNST_ref(MTR_new_cat_string("k")), 0, &v));
        EXPECT_EQ(MCA_int_value(v), 7);
        // The lookup returned its own reference to the value.
        MMMfree(v);
        MSV_close(s.get());
    }
}

TEST_F(MsvLegacyTest, DomainNodeReplacesTheBodyOfAnExistingDomain) {
    MNST_ref d(MTR_new_cat_dom(MCO_DOMAIN_BODY_SONS));
    MNST_ref key(MTR_new_cat_string("Dom::L"));
    // The key is put into the body and the signature is computed again before the domain is
    // entered in the domain table under the same key.
    MMMreplace(MMMgetPtrAdr(son(d, 0), MCO_DOMAIN_KEY), key);
    MSG_sig(d);
    MAM_insert(&MEVV_DOMAIN_ASS_MEM, key, d);
    // Kept without a reference, just to see later whether the body was exchanged.
    MMMTheader* const oldBody = son(d, 0);

    // The key's body and string take numbers first, then the domain, before
    // its body is read.
    auto domainNode = [](Legacy& in, const char* name, uint32_t self, bool complete,
                         bool slotTable = true) {
        // Writes one domain object. self must be the number the domain gets, for the slot that
        // refers back to it; complete = false stops before son 9, and slotTable = false puts an
        // integer where the table belongs.
        in.marker().raw({0x01}).string(name).le16(DOM_DOMAIN).le16(0);
        in.memory(MMM_DOMAIN, {}, MCO_DOMAIN_BODY_SONS);
        for (size_t i = 0; i < MCO_DOMAIN_BODY_SONS; ++i) {
            if (!complete && i == 9) return;
            if (i == 0 && slotTable) {
                in.cat(DOM_TABLE, 2);
                // An empty linear table: 8 data bytes with mode and count, and no sons.
                in.raw({0x13}).count(8).count(0).raw({0, 0, 0, 0}).le32(MAM_LINEAR).le32(0);
                in.null();
            } else if (i == 0) {
                in.integer(5);
            } else if (i == 5) {
                in.string("new");
            } else if (i == 6) {
                in.ref(self);  // the domain itself
            } else {
                in.null();
            }
        }
    };
    // A body that ends early, or whose slot table is no table, leaves the
    // domain as it was.
    Legacy cut, noTable;
    // The name's body is 0, its string 1 and the domain 2.
    domainNode(cut, "Dom::L", 2, false);
    EXPECT_EQ(readError(cut.b), 1021);
    domainNode(noTable, "Dom::L", 2, true, false);
    EXPECT_EQ(readError(noTable.b), 1021);
    // The new body may take the place of the old one only after it was read and checked
    // completely.
    EXPECT_EQ(son(d, 0), oldBody);

    Legacy in;
    domainNode(in, "Dom::L", 2, true);
    // Numbering runs on from the first domain: its table took 3 and 4, the string "new" 5 and 6,
    // and its body 7. The second name then takes 8 and 9, which makes this domain 10.
    domainNode(in, "Dom::Other", 10, true);
    auto s = open(in.b);
    MNST_ref back(next(s.get()));
    // The existing domain cell stays and only its body changes, so references held elsewhere see
    // the new contents.
    EXPECT_EQ(back.get(), d.get());
    EXPECT_NE(son(d, 0), oldBody);
    EXPECT_STREQ(MSR_get_string(son(son(d, 0), 5)), "new");
    EXPECT_EQ(son(son(d, 0), 6), d.get());
    // An unknown key makes a domain that the domain table does not get.
    MNST_ref other(next(s.get()));
    ASSERT_TRUE(MTR_is_cat(other, DOM_DOMAIN));
    EXPECT_NE(other.get(), d.get());
    // Still just the entry made at the start of the test.
    EXPECT_EQ(MAM_count(MEVV_DOMAIN_ASS_MEM), 1);
    MSV_close(s.get());
    // Son 6 of each body refers to its own domain. Reference counts cannot free such a cycle, so
    // it is cut while both handles still hold their domains.
    for (MMMTheader* x : {d.get(), other.get()}) MMMreplace(MMMgetPtrAdr(son(x, 0), 6), nullptr);
}

TEST_F(MsvLegacyTest, DamagedAndHostileNodesRaise1021) {
    const uint32_t one = (1u << 24) | (1u << 16) | 3u, pos = (1u << 24) | 3u;
    std::vector<std::pair<const char*, Legacy>> cases;
    // Puts the object marker in front, so that each case writes only its damaged node. The text
    // names the case if the check at the end fails.
    auto add = [&](const char* what, std::function<void(Legacy&)> f) {
        Legacy in;
        in.marker();
        f(in);
        cases.emplace_back(what, in);
    };
    // Three sons are announced and one follows.
    add("ends inside a node", [](Legacy& in) { in.cat(DOM_LIST, 3).string("a"); });
    add("unknown reference", [](Legacy& in) { in.ref(7); });
    add("object marker without an object", [](Legacy& in) { in.null(); });
    add("bare string body as the object", [](Legacy& in) { in.body("abc"); });
    add("bare term body as the object", [](Legacy& in) {
        in.memory(MMM_DIST_POLY, {0, 0, 0, 0}, 2).integer(1).null();
    });
    add("frame body with addresses", [](Legacy& in) { in.memory(37, Bytes(24, 0), 2).null().null(); });
    // The count promises almost 2 GB, but one byte is there.
    add("string of a huge count", [](Legacy& in) { in.cat(DOM_STRING, 1).raw({0x12}).count(0x7FFFFFFF).raw({'a'}); });
    add("list of a huge count", [](Legacy& in) { in.cat(DOM_LIST, 0x7FFFFFFF).null(); });
    add("string cell holding an integer", [](Legacy& in) { in.cat(DOM_STRING, 1).memory(MMM_INT, {1, 0, 0, 0}, 0); });
    add("identifier as a category cell", [](Legacy& in) { in.cat(DOM_IDENT, 2).null().null(); });
    add("unknown memory type", [](Legacy& in) { in.memory(119, {}, 0); });
    // A machine integer has 4 data bytes elsewhere in these tests.
    add("machine integer of 2 bytes", [](Legacy& in) { in.memory(MMM_INT, {1, 0}, 0); });
    // Well formed apart from its value, 2/4.
    add("number body of a non-reduced fraction",
        [&](Legacy& in) { in.number(DOM_RAT, {(5u << 24) | 3u, 3, 6, one, pos, 2, one, pos, 4}); });
    add("number body with an offset outside", [&](Legacy& in) {
        // The denominator offset 60 lies beyond the 9 words of the body.
        in.number(DOM_RAT, {(4u << 24) | 3u, 3, 60, one, pos, 1, one, pos, 2});
    });
    add("DOM_INT holding a big integer", [&](Legacy& in) { in.number(DOM_INT, {(1u << 24) | 4u, pos + 1, 1, 0}); });
    add("domain node of another category", [](Legacy& in) {
        in.raw({0x01}).string("Dom::X").le16(DOM_INT).le16(0).memory(MMM_DOMAIN, {}, 17);
    });
    // The sizes describe one dimension from 1 to 5, which needs five elements; the list has one.
    add("array whose sizes do not fit its list", [](Legacy& in) {
        in.cat(DOM_ARRAY, 3).cat(DOM_LIST, 1).null();
        in.memory(MMM_ARRAY_DIM, {1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0}, 0).null();
    });
    add("table of an unknown mode", [](Legacy& in) {
        in.raw({0x13}).count(8).count(0).raw({0, 0, 0, 0}).le32(3).le32(0);
    });
    add("nesting beyond the stack", [](Legacy& in) {
        // A million one-element lists inside each other: the reader must raise its error before
        // the nesting exhausts the stack.
        for (int i = 0; i < 1000000; ++i) in.cat(DOM_LIST, 1);
        in.null();
    });
    add("polynomial without its body", [](Legacy& in) { in.cat(DOM_POLY, 3).null().null().null(); });
    add("polynomial whose exponents rise", [](Legacy& in) {
        // The two terms have exponents 0 and 1, while the polynomial that is accepted in the last
        // test has them falling, 2 and 0.
        in.cat(DOM_POLY, 3).memory(MMM_DIST_POLY, {0, 0, 0, 0, 1, 0, 0, 0}, 3);
        in.integer(1).integer(2).null().cat(DOM_LIST, 1).ident("x").ident("Expr");
    });
    add("term cell whose data is no whole number of vectors", [](Legacy& in) {
        // Three exponent words cannot be shared out evenly between the two terms.
        in.memory(MMM_DIST_POLY, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3).integer(1).integer(2).null();
    });
    for (auto& c : cases) EXPECT_EQ(readError(c.second.b), 1021) << c.first;
}

// The exponent words travel least significant byte first, like all data.
TEST_F(MsvLegacyTest, PolynomialNodesReadBack) {
    Legacy in;
    // 3*x^2 + 5 over [x] and Expr
    in.marker().cat(DOM_POLY, 3).memory(MMM_DIST_POLY, {2, 0, 0, 0, 0, 0, 0, 0}, 3);
    // The coefficients belong to the exponents 2 and 0 in this order. The null is the last son of
    // the term body; the variable list and Expr are sons of the polynomial.
    in.integer(3).integer(5).null().cat(DOM_LIST, 1).ident("x").ident("Expr");
    // (y + 1)*x over x and y, no ordering
    in.marker().cat(DOM_RPOLY, 3).memory(MMM_DIST_POLY, {1, 0, 0, 0}, 2);
    // The coefficient of x is itself a term body: exponents 1 and 0, coefficients 1 and 1, and y
    // as its last son.
    in.memory(MMM_DIST_POLY, {1, 0, 0, 0, 0, 0, 0, 0}, 3).integer(1).integer(1).ident("y");
    // x ends the outer term body in the same way, and the nil cell takes the place of the variable
    // list.
    in.ident("x").cat(DOM_NIL, 0).ident("Expr");
    auto s = open(in.b);
    MNST_ref p(next(s.get()));
    ASSERT_TRUE(MTR_is_cat(p.get(), DOM_POLY));
    MMMTheader* body = son(p.get(), 0);
    ASSERT_EQ(body->getType(), MMM_DIST_POLY);
    // The data is read as 32-bit words, so a wrong byte order would show as another exponent.
    EXPECT_EQ(static_cast<int32_t*>(MMMgetMemAdr(body))[0], 2);
    EXPECT_EQ(MCA_int_value(son(body, 1)), 5);
    MNST_ref r(next(s.get()));
    ASSERT_TRUE(MTR_is_cat(r.get(), DOM_RPOLY));
    EXPECT_EQ(son(r.get(), 1), ZELV_CAT_NIL);
    // The path goes from the polynomial to its term body, to the coefficient y + 1 and to that
    // body's last son, y.
    EXPECT_TRUE(MTR_is_cat(son(son(son(r.get(), 0), 0), 2), DOM_IDENT));
    MSV_close(s.get());
}

}  // namespace
