// The kernel's mapping of cells to mcode: exact bytes, back references,
// cycles through procedure environments and frames, identifiers, hidden
// procedures through the cipher stream, debug stripping, and the refusal of
// damaged input.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_kernel.h"
#include "base/mbs_restore.h"
#include "base/mev_error.h"
#include "base/zel_env.h"
#include "lang/mev_eval.h"
#include "lang/mdm_interface.h"
#include "lang/msu_subs.h"
#include "io/mdb_debuginfo.h"
#include "mcode/mt_xdr.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mcs_cryptstream.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"

#include "doubles_ident.h"
#include "kernel_error.h"

namespace {

using namespace kxident;
using Bytes = std::vector<unsigned char>;

// Only the addresses of these two functions matter: SetUp ties them to the numbers 100 and 103 in
// two code cells.
void codeA() {}
void codeB() {}

using kxtest::errorOf;

// Big-endian words of a hand-made stream.
struct Wire {
    // The stream built so far. Each builder method returns *this, so a whole stream can be written
    // as one chain.
    Bytes b;
    // Shifts of 24, 16, 8 and 0 put the most significant byte first: w(0x8096) appends 00 00 80
    // 96.
    Wire& w(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
        return *this;
    }
    // The stream header takes 12 bytes: the word 0x8096, whose low byte 0x96 is the 150 given to
    // MTmcodeHeader elsewhere, the word 4 for the number of bytes that follow, and those four
    // bytes.
    Wire& header(unsigned char coding) {
        w(0x8096).w(4);
        b.insert(b.end(), {2, 1, coding, 0});
        return *this;
    }
    // An object header is three words, the code, a zero and the length, so 12 bytes. Payload words
    // or the headers of the sons are chained after it.
    Wire& obj(uint32_t code, uint32_t length) { return w(code).w(0).w(length); }
    // The size goes out twice, then the characters, then zeros up to a word boundary. "x" gives 00
    // 00 00 01 00 00 00 01 78 00 00 00. Padding is measured on the whole stream, which works
    // because everything before the text is a multiple of four bytes long.
    Wire& text(const std::string& t) {
        w(static_cast<uint32_t>(t.size())).w(static_cast<uint32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        while (b.size() % 4) b.push_back(0);
        return *this;
    }
};

// Starts and stops the kernel around each test and holds two code cells for it. encode and decode
// turn objects into bytes and back, and roundTrip chains the two.
class KernParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUp();
        // The error state is global, so a value left by an earlier test would otherwise carry over
        // into this one.
        MEVV_ERROR = 0;
        codeCellA.reset(MTR_new_code(MTR_code_fn(codeA), 100));
        codeCellB.reset(MTR_new_code(MTR_code_fn(codeB), 103));
    }
    void TearDown() override {
        // The cells are members, and their destructors run only after TearDown. They are released
        // by hand here so that this happens while the kernel is still up.
        codeCellA.reset();
        codeCellB.reset();
        tearDown();
    }

    // Returns the complete stream, header included. Without a status pointer any status but 0
    // fails the test; a caller that expects a refusal passes one and checks it itself.
    Bytes encode(MMMTheader* x, unsigned char coding, MTcryptStream* crypt = nullptr,
                 MTmcodeParser::Stat* status = nullptr) {
        MTheapStream heap(512, 512);
        MTxdrScanner scanner(&heap, 2);
        MTkernParser parser(&scanner, crypt);
        // The last four values become the four bytes after the length word, here 2, 1, coding, 0,
        // the same as in Wire::header.
        MTmcodeHeader const h(150, 2, 1, coding, 0);
        MTmcodeParser::Stat st = parser.write(x, &h);
        if (status) *status = st;
        else EXPECT_EQ(st, 0);
        // The bytes are copied out because the heap stream ends with this function.
        return Bytes(heap.data(), heap.data() + heap.length());
    }

    // Reads one object; the status, and the object (new reference) on success.
    MTmcodeParser::Stat decode(Bytes bytes, MMMTheader** out, MTcryptStream* crypt = nullptr) {
        // The stream works on the function's own copy of the bytes, which lives until the read is
        // over, so callers can pass temporaries such as Wire().b.
        MTbufferStream buf(bytes.data(), static_cast<unsigned int>(bytes.size()));
        MTxdrScanner scanner(&buf, 2);
        MTkernParser parser(&scanner, crypt);
        *out = nullptr;
        // The coding is not passed in: the reader has it only from the header in the stream.
        return parser.read(out);
    }

    // A failed read is reported without ending the test and leaves back null, so callers assert on
    // the pointer before they use it.
    MMMTheader* roundTrip(MMMTheader* x, unsigned char coding) {
        MMMTheader* back = nullptr;
        EXPECT_EQ(decode(encode(x, coding), &back), 0);
        return back;
    }

    // A procedure of 13 sons: the interpreter code, then NILs.
    MMMTheader* newProc(int16_t flags) { return procedure(codeCellA, flags, "body text"); }

    MNST_ref codeCellA, codeCellB;
};

// Counts matches at every byte offset, not only at word boundaries, and overlapping ones too.
// Adding the needle's size to i, rather than subtracting it from the hay's, keeps the unsigned
// comparison right when the needle is the longer one.
size_t count(const Bytes& hay, const Bytes& needle) {
    size_t n = 0;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i))) ++n;
    return n;
}

TEST_F(KernParserTest, StringInRawSaveLayoutIsExact) {
    MNST_ref s(str("ab"));
    MTheapStream heap(512, 512);
    MTxdrScanner scanner(&heap, 2);
    MTkernParser parser(&scanner);
    // The second value is 1 here, where encode uses 2, and shows up as the first of the four
    // header bytes, 01 01 05 00.
    MTmcodeHeader const h(150, 1, 1, 5, 0);
    ASSERT_EQ(parser.write(s, &h), 0);
    // Three groups of 12 bytes: the stream header, the object header with code 0x400A and length
    // 1, and the text with its size twice and two bytes of padding.
    EXPECT_EQ(Bytes(heap.data(), heap.data() + heap.length()),
              kxident::hexBytes("00 00 80 96 00 00 00 04 01 01 05 00 00 00 40 0A 00 00 00 00 00 00 00 01 "
                  "00 00 00 02 00 00 00 02 61 62 00 00"));
}

TEST_F(KernParserTest, SharedStringIsWrittenOnceWithCoding5AndTwiceWithCoding4) {
    MNST_ref s(str("ab"));
    // Both sons are references to one and the same cell, which is what makes a back reference
    // possible.
    MNST_ref l(list({MMMcopy(s), MMMcopy(s)}));

    Bytes five = encode(l, 5);
    // The second son is a 0x40C9 object followed by the number 1. That number means the string,
    // although the list's header came earlier: numbering starts at 1 and the list has not taken a
    // number before its sons.
    EXPECT_EQ(five, kxident::hexBytes("00 00 80 96 00 00 00 04 02 01 05 00 "
                        "00 00 40 17 00 00 00 00 00 00 00 02 "
                        "00 00 40 0A 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 02 61 62 00 00 "
                        "00 00 40 C9 00 00 00 00 00 00 00 00 00 00 00 01"));
    MNST_ref back(nullptr);
    ASSERT_EQ(decode(five, back.addr()), 0);
    ASSERT_EQ(MMMcounter(back), 2u);
    // Comparing the pointers shows that sharing survives; the structural comparison below would
    // also accept two equal copies.
    EXPECT_EQ(*MMMgetPtrAdr(back, 0), *MMMgetPtrAdr(back, 1));
    EXPECT_TRUE(MCM_equal_intern(back, l));

    Bytes four = encode(l, 4);
    EXPECT_EQ(count(four, kxident::hexBytes("00 00 40 0A")), 2u);
    EXPECT_EQ(count(four, kxident::hexBytes("00 00 40 C9")), 0u);
    back.reset();
    ASSERT_EQ(decode(four, back.addr()), 0);
    // With coding 4 the string was read twice, so the sons are two cells that are equal only by
    // value.
    EXPECT_NE(*MMMgetPtrAdr(back, 0), *MMMgetPtrAdr(back, 1));
    EXPECT_TRUE(MCM_equal_intern(back, l));
}

TEST_F(KernParserTest, PlainKindsRoundTrip) {
    MNST_ref x(ident("x")), y(ident("y"));
    MNST_ref table(MTA_new_table());
    MTA_write_table(table.addr(), MNST_ref(str("k1")), 0, MNST_ref(str("v1")), 0);
    MTA_write_table(table.addr(), y, 0, MNST_ref(str("v2")), 0);
    // The first two sons are code cells and travel as their numbers, 100 and 103. The other two
    // are written as ordinary objects.
    MNST_ref exec(MTR_new_cat_exec(4));
    MMMreplace(MMMgetPtrAdr(exec, 0), codeCellA);
    MMMreplace(MMMgetPtrAdr(exec, 1), codeCellB);
    MMMreplace(MMMgetPtrAdr(exec, 2), x);
    MMMreplace(MMMgetPtrAdr(exec, 3), MNST_ref(MTR_new_cat_var(1, 2)));
    // A signature is computed once the sons are in place and from the inside out: exec is signed
    // here, before fenv takes it as a son and is signed in turn.
    MSG_sig(exec);
    MNST_ref fenv(MTR_new_cat_func_env());
    MMMreplace(MMMgetPtrAdr(fenv, 0), MNST_ref(str("f")));
    MMMreplace(MMMgetPtrAdr(fenv, 1), exec);
    MMMreplace(MMMgetPtrAdr(fenv, 2), ZELV_CAT_NIL);
    MSG_sig(fenv);
    // The checks below rely on these positions: son 2 is the function environment, and son 3 is
    // the expression, whose own sons are x, y, null, fail, true and unknown at 0 to 5.
    MNST_ref value(list({set({str("a"), str("b"), MMMcopy(x)}), MMMcopy(table), MMMcopy(fenv),
                         expr(x.get(), {MMMcopy(y), MMMcopy(ZELV_CAT_NULL), MMMcopy(ZELV_CAT_FAILED),
                                           MMMcopy(ZELV_CAT_BOOL_TRUE), MMMcopy(ZELV_CAT_BOOL_UNKNOWN)}),
                         MTR_new_cat_string(MTR_new_mmm_string("")), MMMcopy(ZELV_CAT_NIL)}));
    for (unsigned char coding : {0, 1, 4, 5}) {
        MNST_ref back(roundTrip(value, coding));
        ASSERT_TRUE(back.get()) << int(coding);
        EXPECT_TRUE(MCM_equal_intern(back, value)) << int(coding);
        // Equal signatures show that the reader signs what it builds, at every level that feeds
        // into this one.
        EXPECT_EQ(back->getSig(), value->getSig());
        // Shared constants come back as themselves, variables interned.
        MMMTheader* e = *MMMgetPtrAdr(back, 3);
        EXPECT_EQ(*MMMgetPtrAdr(e, 2), ZELV_CAT_NULL);
        EXPECT_EQ(*MMMgetPtrAdr(e, 4), ZELV_CAT_BOOL_TRUE);
        // Son 2 of the list is the function environment, and its son 1 is the exec object.
        MMMTheader* ex = *MMMgetPtrAdr(*MMMgetPtrAdr(back, 2), 1);
        // The number 103 must lead back to the registered cell itself, not to a new cell with the
        // same number.
        EXPECT_EQ(*MMMgetPtrAdr(ex, 1), codeCellB.get());
        EXPECT_EQ(*MMMgetPtrAdr(ex, 3), *MMMgetPtrAdr(exec, 3));
    }
}

TEST_F(KernParserTest, ArraysKeepDimensionsAndElements) {
    int32_t* dims = nullptr;
    MNST_ref a(MAR_new_array(2, &dims));
    // The lows of all dimensions come first, then the sizes. Sizes 2 and 3 call for 2 * 3 = 6
    // elements, the length of the list below.
    const int32_t words[4] = {1, 0, 2, 3};  // lows 1, 0; sizes 2, 3
    // Word 0 of dims stays as MAR_new_array left it; the four words go after it.
    std::memcpy(dims + 1, words, sizeof words);
    MMMTheader* l = MTR_new_cat_stat_list(6);
    for (size_t i = 0; i < 6; ++i) *MMMgetPtrAdr(l, i) = str(std::string(1, char('a' + i)).c_str());
    MSG_sig(l);
    *MMMgetPtrAdr(a, MAR_ELEMENTS) = l;
    // The dimension cell and the element list are signed before the array that contains them.
    MSG_sig(*MMMgetPtrAdr(a, MAR_DIMS));
    MSG_sig(a);
    MNST_ref back(roundTrip(a, 5));
    ASSERT_TRUE(back.get());
    EXPECT_TRUE(MCM_equal_intern(back, a));
    // 20 bytes are five words: the leading word and the four copied in above.
    EXPECT_EQ(std::memcmp((*MMMgetPtrAdr(back, MAR_DIMS))->getMem(), dims, 20), 0);
}

TEST_F(KernParserTest, BoolCodesOutsideTheThreeTruthValuesReadAsFail) {
    // 3, 4 and 5 are the truth values. 7 and 0 lie on either side of them and must still read with
    // status 0, giving the fail object instead of an error.
    for (uint32_t code : {3u, 4u, 5u, 7u, 0u}) {
        Wire in;
        in.header(4).obj(0x400B, 1).w(code);
        MNST_ref back(nullptr);
        ASSERT_EQ(decode(in.b, back.addr()), 0);
        MMMTheader* expected = code == 3   ? ZELV_CAT_BOOL_FALSE
                               : code == 4 ? ZELV_CAT_BOOL_UNKNOWN
                               : code == 5 ? ZELV_CAT_BOOL_TRUE
                                           : ZELV_CAT_FAILED;
        EXPECT_EQ(back.get(), expected) << code;
    }
}

TEST_F(KernParserTest, ReferencesOutsideTheTableRaise1061) {
    // One string has been read when the reference arrives, so only 1 is valid. 0 lies below the
    // first number, 2 is one past the end, and 0x80000001 is negative if taken as signed.
    for (uint32_t number : {0u, 2u, 0x80000001u}) {
        Wire in;
        in.header(5).obj(0x4017, 2).obj(0x400A, 1).text("s").obj(0x40C9, 0).w(number);
        MMMTheader* back = nullptr;
        // This is a raised kernel error, not a status that read returns, hence errorOf.
        EXPECT_EQ(errorOf([&] { decode(in.b, &back); }), 1061) << number;
    }
    Wire ok;
    // The same stream with the valid number 1, to show that the number alone caused the errors
    // above.
    ok.header(5).obj(0x4017, 2).obj(0x400A, 1).text("s").obj(0x40C9, 0).w(1);
    MNST_ref back(nullptr);
    ASSERT_EQ(decode(ok.b, back.addr()), 0);
    EXPECT_EQ(*MMMgetPtrAdr(back, 0), *MMMgetPtrAdr(back, 1));
}

// Before: a list kept the null object as a son of its own, a category the
// evaluator has no rule for ("Internal failure!" when it met one). It stands
// only for an empty son: a value holding it anywhere else is refused.
TEST_F(KernParserTest, NullSonsAreEmptySlotsAndRefusedWhereAValueMustStand) {
    Wire in;
    in.header(4).obj(0x4017, 1).obj(0x401A, 2).obj(0x40CA, 0).obj(0x400D, 0);
    MNST_ref back(nullptr);
    ASSERT_EQ(decode(in.b, back.addr()), 0);
    MMMTheader* e = *MMMgetPtrAdr(back, 0);
    // The marker 0x40CA becomes a null pointer in the expression, while 0x400D in the next son
    // becomes the null constant. The two must not be mixed up.
    EXPECT_EQ(*MMMgetPtrAdr(e, 0), nullptr);
    EXPECT_EQ(*MMMgetPtrAdr(e, 1), ZELV_CAT_NULL);
    // Alone it is no object at all; the save reader refuses it.
    MNST_ref alone(nullptr);
    // At the top level the read succeeds and hands the marker cell itself to the caller, who has
    // to check for it.
    ASSERT_EQ(decode(Wire().header(4).obj(0x40CA, 0).b, alone.addr()), 0);
    EXPECT_TRUE(MTR_is_cat(alone, MCO_CAT_NULL_MARKER));
    const struct {
        const char* what;
        Wire in;
    } refused[] = {
        {"list", Wire().header(4).obj(0x4017, 2).obj(0x400D, 0).obj(0x40CA, 0)},
        {"list in an expression",
         Wire().header(4).obj(0x401A, 2).obj(0x400D, 0).obj(0x4017, 1).obj(0x40CA, 0)},
    };
    for (const auto& c : refused) {
        MNST_ref none(nullptr);
        // In the second case the list sits inside an expression: the expression may have empty
        // slots, but that does not extend to a list among its sons.
        EXPECT_EQ(decode(c.in.b, none.addr()), MTmcodeParser::CreateError) << c.what;
        EXPECT_EQ(none.get(), nullptr) << c.what;
    }

    // An empty slot is written as a null son.
    MNST_ref hole(MTR_new_cat_expr(2));
    *MMMgetPtrAdr(hole, 1) = MMMcopy(ZELV_CAT_NIL);
    // Son 0 has not been filled and is still null when the expression is signed.
    MSG_sig(hole);
    MNST_ref again(roundTrip(hole, 4));
    EXPECT_EQ(*MMMgetPtrAdr(again, 0), nullptr);
    EXPECT_TRUE(MCM_equal_intern(again, hole));
}

// body <- DOM_PROC_ENV <- proc <- body: the environment holds a procedure
// whose closure is the same environment.
TEST_F(KernParserTest, EnvironmentThatContainsItselfIsWrittenOnce) {
    // body stays usable as a plain pointer below because penv, made from it, keeps it alive.
    MMMTheader* body = MMMcalloc(MMM_PROC_ENV, MPE_DATA_BYTES, 9);
    const int32_t words[5] = {7, 9, 3, 0, 0};
    std::memcpy(body->getMem(), words, sizeof words);
    MNST_ref penv(MTR_new_cat_proc_env(body));
    MNST_ref proc(newProc(0));
    MMMreplace(MMMgetPtrAdr(proc, MPE_PROC_CLOSURE), penv);
    MSG_sig(proc);
    *MMMgetPtrAdr(body, MPE_PROC) = MMMcopy(proc);
    // Fills the other eight of the nine sons. The procedure was stored just above, which closes
    // the ring.
    for (size_t i = 1; i < 9; ++i) *MMMgetPtrAdr(body, i) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(body);

    for (unsigned char coding : {4, 5}) {
        Bytes bytes = encode(penv, coding);
        // One body in full (byte 0); with coding 4 the inner occurrence is
        // its header, byte 1 and a reference.
        EXPECT_EQ(count(bytes, kxident::hexBytes("00 00 00 21 00 00 00 00 00 00 00 09 00 00 00 00")), 1u) << int(coding);
        if (coding == 4) {
            EXPECT_EQ(count(bytes, kxident::hexBytes("00 00 00 21 00 00 00 00 00 00 00 09 00 00 00 01 00 00 40 C9")), 1u);
        }
        MNST_ref back(nullptr);
        ASSERT_EQ(decode(bytes, back.addr()), 0);
        MMMTheader* b = *MMMgetPtrAdr(back, 0);
        ASSERT_TRUE(MPE_is_env(b));
        // The 20 bytes of data, five words, must come back unchanged along with the sons.
        EXPECT_EQ(std::memcmp(b->getMem(), words, sizeof words), 0);
        MMMTheader* p = *MMMgetPtrAdr(b, MPE_PROC);
        ASSERT_TRUE(MTR_is_cat(p, DOM_PROC));
        MMMTheader* inner = *MMMgetPtrAdr(p, MPE_PROC_CLOSURE);
        // The closure read back inside the procedure must lead to the very environment being
        // checked, so the ring is rebuilt and not unrolled into a copy.
        EXPECT_EQ(*MMMgetPtrAdr(inner, 0), b);
        MMMreplace(MMMgetPtrAdr(b, MPE_PROC), nullptr);  // break the cycle
    }
    // The original ring is cut as well. Its members hold references to each other, so their counts
    // would never drop to zero by themselves.
    MMMreplace(MMMgetPtrAdr(body, MPE_PROC), nullptr);
}

TEST_F(KernParserTest, FrameNameThatRecursReadsBackAsTheString) {
    MNST_ref f(frame(MFRV_ROOT_FRAME, "Fr"));
    MMMTheader* name = MNS_frame_name(f);
    // The name occurs inside the frame and again as a list son of its own, and the frame occurs
    // twice, so both kinds of repetition are covered.
    MNST_ref l(list({MMMcopy(f), MMMcopy(name), MMMcopy(f)}));
    MNST_ref back(roundTrip(l, 5));
    ASSERT_TRUE(back.get());
    MMMTheader* f2 = *MMMgetPtrAdr(back, 0);
    ASSERT_TRUE(MNS_is_frame(f2));
    EXPECT_EQ(MNS_frame_parent(f2), MFRV_CURRENT_FRAME);
    // With coding 5 the separate name is a reference to the string read as part of the frame, so
    // both are one cell.
    EXPECT_EQ(*MMMgetPtrAdr(back, 1), MNS_frame_name(f2));
    EXPECT_EQ(*MMMgetPtrAdr(back, 2), f2);

    MNST_ref back4(roundTrip(l, 4));  // frames are written once whatever the coding
    EXPECT_EQ(*MMMgetPtrAdr(back4, 2), *MMMgetPtrAdr(back4, 0));
    // With coding 4 the string is written again, so the name standing alone is a different cell
    // from the one in the frame.
    EXPECT_NE(*MMMgetPtrAdr(back4, 1), MNS_frame_name(*MMMgetPtrAdr(back4, 0)));
}

TEST_F(KernParserTest, IdentifierFlagsTravelUnlessNamesOnly) {
    MNST_ref x(ident("x")), y(ident("y"));
    // The assignment gives x a value record in the current frame, and the flags live in that
    // record. y gets none on purpose.
    assign(x, MNST_ref(str("v")), MFRV_CURRENT_FRAME);
    MMMTheader* rec = nullptr;
    ASSERT_TRUE(MAM_in(*MMMgetPtrAdr(MNS_ident_record(x), MNS_REC_VALUES), MFRV_CURRENT_FRAME, &rec));
    MNST_ref hold(rec);
    const uint32_t protectedFlags = 3u << MTR_PROTECTION_SHIFT;
    // The flags are the first word of the record's memory. They are set directly, and the
    // protection value 3 appears in the stream as 00 03 00 00.
    std::memcpy(rec->getMem(), &protectedFlags, 4);

    MNST_ref l(list({MMMcopy(x), MMMcopy(y)}));
    Bytes zero = encode(l, 0);
    // x: name then its flags word; y has no record: 0.
    EXPECT_EQ(count(zero, kxident::hexBytes("00 00 00 01 00 00 00 01 78 00 00 00 00 03 00 00")), 1u);
    EXPECT_EQ(count(zero, kxident::hexBytes("00 00 00 01 00 00 00 01 79 00 00 00 00 00 00 00")), 1u);
    // The other coding leaves out the flags word of each identifier: two identifiers at four bytes
    // make the 8.
    EXPECT_EQ(encode(l, 4).size(), zero.size() - 8);

    // Reading sets the flags of an existing record, keeps its property bit,
    // and creates none.
    const uint32_t before = MNS_value_flags(rec) | MNS_VALUE_PROPERTY;
    std::memcpy(rec->getMem(), &before, 4);
    Wire in;
    in.header(0).obj(0x4017, 2).obj(0x4014, 2).text("x").w(0x50000).obj(0x4014, 2).text("y").w(0x70000);
    MNST_ref back(nullptr);
    ASSERT_EQ(decode(in.b, back.addr()), 0);
    // Identifiers are interned, so reading x gives the existing object and its existing record.
    EXPECT_EQ(*MMMgetPtrAdr(back, 0), x.get());
    EXPECT_EQ(MNS_value_flags(rec), 0x50000u | MNS_VALUE_PROPERTY);
    EXPECT_FALSE(MAM_in(*MMMgetPtrAdr(MNS_ident_record(y), MNS_REC_VALUES), MFRV_CURRENT_FRAME, nullptr));
}

TEST_F(KernParserTest, HiddenProcedureNeedsTheCipherAndTravelsEnciphered) {
    // These flags are the word 00 00 02 04 in the stream, where 0x200 is the hidden bit and 0x4 an
    // extra flag that must survive.
    MNST_ref proc(newProc(MCO_PROC_HIDDEN | 0x4));
    MTmcodeParser::Stat st = 0;
    EXPECT_EQ(errorOf([&] { encode(proc, 5, nullptr, &st); }), 1001);

    MTheapStream heap(512, 512);
    {
        // The cipher stream starts switched off, and the parser gets it twice: through the scanner
        // as the place to write to, and directly so that it can switch it on.
        MTcryptStream crypt(heap, MCS_save_file_key(), false);
        MTxdrScanner scanner(&crypt, 2);
        MTkernParser parser(&scanner, &crypt);
        MTmcodeHeader const h(150, 1, 1, 5, 0);
        ASSERT_EQ(parser.write(proc, &h), 0);
        // The writer must switch the cipher off again after the procedure, or later objects would
        // be enciphered too.
        EXPECT_FALSE(crypt.isOn());
    }
    Bytes bytes(heap.data(), heap.data() + heap.length());
    // Header, object header and the flags word are plain; the body text is not.
    const Bytes plain = kxident::hexBytes("00 00 40 21 00 00 00 00 00 00 00 0D 00 00 02 04");
    // Offset 12 skips the stream header. The 16 bytes compared are the object header and the flags
    // word, which the reader must see in plain to know that the cipher is needed.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), bytes.begin() + 12));
    EXPECT_EQ(count(bytes, Bytes{'b', 'o', 'd', 'y'}), 0u);
    // 28 is the plain part, 12 bytes of stream header plus 16. What follows must fill whole blocks
    // of 16 bytes.
    EXPECT_EQ((bytes.size() - 28) % 16, 0u);

    MMMTheader* none = nullptr;
    // Without a cipher stream, reading raises the same error as writing did.
    EXPECT_EQ(errorOf([&] { decode(bytes, &none); }), 1001);

    MTbufferStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
    MTcryptStream crypt(in, MCS_save_file_key(), false);
    MTxdrScanner scanner(&crypt, 2);
    MTkernParser parser(&scanner, &crypt);
    MNST_ref back(nullptr);
    ASSERT_EQ(parser.read(back.addr()), 0);
    EXPECT_FALSE(crypt.isOn());
    EXPECT_TRUE(MCM_equal_intern(back, proc));
    EXPECT_EQ(MTR_cat_flags(back), MCO_PROC_HIDDEN | 0x4);
}

TEST_F(KernParserTest, ProceduresLoseTheirDebugStatementsWhileDebugging) {
    // The body _stmtseq(position, a, position, b), as the debugger leaves it.
    MNST_ref stmtseq(kxident::ident("_stmtseq"));
    // Saves the global before it is changed and puts it back when the test ends. It is declared
    // after stmtseq and so destroyed first: the global never outlives the object it borrows.
    const MBST_restore<MMMTheader*> keepStmtseq(ID__stmtseq);
    ID__stmtseq = stmtseq.get();
    MNST_ref proc(newProc(0));
    // Son 3 is the procedure's body. It has five sons: the operator, two positions and two
    // statements.
    MMMreplace(MMMgetPtrAdr(proc, 3),
               MNST_ref(kxident::expr(MMMcopy(ID__stmtseq),
                                      {MTR_new_cat_debug(0x20001), kxident::ident("a"),
                                       MTR_new_cat_debug(0x30001), kxident::ident("b")}))
                   .get());
    MSG_sig(proc);

    // Written from a copy without the positions (which have no mcode form),
    // the procedure itself unchanged.
    ZELV_env.setDebugMode(ZEL_DEBUG);
    ASSERT_TRUE(MDB_has_debug_infos(proc));
    MNST_ref back(roundTrip(proc, 4));
    ZELV_env.setDebugOff();
    MNST_ref want(MSU_remove_debug_info(proc));
    // The operator, a and b are left. The original still has its five sons, which is checked
    // below.
    EXPECT_EQ(MMMcounter(*MMMgetPtrAdr(want, 3)), 3u);
    EXPECT_TRUE(MCM_equal_intern(back, want));
    EXPECT_FALSE(MCM_equal_intern(back, proc));
    EXPECT_EQ(MMMcounter(*MMMgetPtrAdr(proc, 3)), 5u);
    EXPECT_EQ(MTR_cat_flags(back), MTR_cat_flags(proc));
}

TEST_F(KernParserTest, WriteFailuresAndUnmappedKinds) {
    // A memory type without a code.
    MNST_ref raw(MTR_set_int(5));
    // Raised as an error, not returned as a status. The message gives the memory type as a number
    // and the place in the object, here the root.
    EXPECT_EQ(errorOf([&] { encode(raw, 4); }), 1060);
    EXPECT_NE(gMessages.back().find("Unknown MCODE object \"14\" in object \"Root object\""), std::string::npos);
    // A number cell without its body, and a number object without payload.
    MNST_ref n(MTR_new_cat_cell(DOM_INT, 1));
    // The cell has one son slot that was left empty, so there is no number to write.
    EXPECT_EQ(errorOf([&] { encode(n, 4); }), 1005);
    MMMTheader* out = nullptr;
    // The header announces an integer, but the stream ends right after it.
    EXPECT_EQ(decode(Wire().header(4).obj(0x4003, 1).b, &out), 10);
    EXPECT_EQ(out, nullptr);
    // A stream without room: the stream header fails first.
    unsigned char room[8];
    MTbufferStream small(room, sizeof room);
    small.clear();
    MTxdrScanner scanner(&small, 2);
    MTkernParser parser(&scanner);
    MTmcodeHeader const h;
    EXPECT_EQ(parser.write(ZELV_CAT_NIL, &h), MTmcodeParser::WriteMcodeHeaderError);
}

// Runs f on a thread with a stack of 1 GB: the deepest objects the writer
// takes need more stack to read than a test thread has in every build.
void on_large_stack(const std::function<void()>& f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t(1) << 30);
    pthread_t thread;
    // The lambda captures nothing and so converts to the plain function pointer pthread_create
    // wants; f travels through the void pointer.
    auto run = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    // f is passed by address, so it must not go away before the thread has ended.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// The writer refuses objects nested deeper than the reader can take back;
// the reader, which needs the more stack, takes what the writer gives and
// deeper objects of older files as far as its stack allows.
TEST_F(KernParserTest, NestingBeyondTheLimitIsNotWritten) {
    on_large_stack([this] {
        const unsigned limit = MTkernParser::kMaxNesting;
        // The innermost NIL counts as one level: nested(1) is NIL alone, nested(3) is NIL inside
        // two lists.
        auto nested = [](unsigned depth) {
            MMMTheader* x = MMMcopy(ZELV_CAT_NIL);
            for (unsigned i = 1; i < depth; ++i) x = list({x});
            return x;
        };
        MNST_ref deepest(nested(limit));
        MNST_ref back(roundTrip(deepest.get(), 4));
        EXPECT_TRUE(MCM_equal_intern(back.get(), deepest.get()));

        MNST_ref tooDeep(nested(limit + 1));
        // Passing a status keeps encode from failing the test over the refusal that is wanted
        // here.
        MTmcodeParser::Stat st = MTmcodeParser::NoError;
        encode(tooDeep.get(), 4, nullptr, &st);
        EXPECT_EQ(st, MTmcodeParser::WriteDataHeaderError);

        Wire in;
        in.header(4);
        // The stream is made by hand because the writer would refuse this depth. Every list has
        // one son, the next list, and the object after the loop ends the chain.
        for (unsigned i = 0; i < limit + 1000; ++i) in.obj(0x4017, 1);
        in.obj(0x400E, 0);
        MMMTheader* out = nullptr;
        EXPECT_EQ(decode(in.b, &out), MTmcodeParser::NoError);
        // Released inside the lambda, so that taking the deep object apart also happens on the
        // large stack.
        MMMfree(out);
    });
}

// Damaged input: each is refused with a status, never a crash or a large
// allocation.
TEST_F(KernParserTest, DamagedInputIsRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        MTmcodeParser::Stat status;
    };
    // Status 2 stands for contents that do not fit the kind, 7 for sons missing from the stream,
    // 10 for a payload that cannot be read and 3 for an unknown code. For example, the array with
    // one dimension of size 2 announces 3 elements, and the huge list has only one son in the
    // stream.
    std::vector<Case> cases = {
        {"procedure of 12 sons", Wire().header(4).obj(0x4021, 12).w(0).w(1).w(100).b, 2},
        {"function environment of 2 sons", Wire().header(4).obj(0x401B, 2).b, 2},
        {"exec k beyond length", Wire().header(4).obj(0x401F, 1).w(2).w(100).w(103).b, 2},
        {"exec k of 0", Wire().header(4).obj(0x401F, 3).w(0).b, 2},
        {"unknown built-in number", Wire().header(4).obj(0x401F, 1).w(1).w(4242).b, 2},
        {"empty expression", Wire().header(4).obj(0x401A, 0).b, 2},
        {"huge list, short stream", Wire().header(4).obj(0x4017, 0xFFFFFFFF).obj(0x400D, 0).b, 7},
        {"huge text count", Wire().header(4).obj(0x400A, 1).w(0x7FFFFFF0).w(1).b, 10},
        {"text longer than its count", Wire().header(4).obj(0x400A, 1).w(1).w(3).w(0x61626300).b, 10},
        {"negative text count", Wire().header(4).obj(0x400A, 1).w(0xFFFFFFFF).b, 10},
        {"array count not the product", Wire().header(4).obj(0x4018, 3).w(1).w(1).w(2).w(3).b, 2},
        {"array of huge dimension", Wire().header(4).obj(0x4018, 3).w(0x7FFFFFFF).b, 2},
        {"negative set count", Wire().header(4).obj(0x4015, 1).w(0xFFFFFFFF).b, 2},
        {"huge table count", Wire().header(4).obj(0x4019, 2).w(0x7FFFFFFF).b, 7},
        {"environment of huge length", Wire().header(4).obj(0x21, 0x7FFFFFFF).w(0).w(7).w(9).w(0).w(0).w(0).b, 2},
        {"environment out of shape", Wire().header(4).obj(0x21, 1).w(0).w(7).w(9).w(0).w(0).w(0).obj(0x400D, 0).b, 2},
        {"wrapper without environment", Wire().header(4).obj(0x401D, 1).obj(0x400E, 0).b, 2},
        {"frame named by a list", Wire().header(4).obj(0x4013, 1).w(0).w(1).obj(0x4017, 0).b, 2},
        {"frame reference to a string", Wire().header(5).obj(0x4017, 2).obj(0x400A, 1).text("s")
                                            .obj(0x4013, 1).w(1).obj(0x40C9, 0).w(1).b, 2},
        {"stream ends in a payload", Wire().header(4).obj(0x401C, 1).w(1).b, 10},
        {"unknown memory-level code", Wire().header(4).obj(0x13, 0).b, 3},
    };
    for (Case& c : cases) {
        MMMTheader* out = nullptr;
        EXPECT_EQ(decode(c.bytes, &out), c.status) << c.what;
        // A refusal must not hand out a half-built object.
        EXPECT_EQ(out, nullptr) << c.what;
    }
}

// The process's mapped bytes, read at every read of the stream: what the
// reader had allocated before the bytes it waits for arrived.
class WatchedStream : public MTbufferStream {
public:
    WatchedStream(unsigned char* data, unsigned int n) : MTbufferStream(data, n) {}
    // The sample is taken before the bytes are delivered, so whatever the reader allocated in
    // order to receive them is already counted.
    int32_t read(void* dst, unsigned int n, unsigned int& got) override {
        peak = std::max(peak, mapped());
        return MTbufferStream::read(dst, n, got);
    }
    // The first number in statm is the total size of the process in pages, hence the
    // multiplication. The result is 0 if the file cannot be read.
    static long mapped() {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        return pages * sysconf(_SC_PAGESIZE);
    }
    // The highest sample so far, in bytes.
    long peak = 0;
};

// Before: a text count just below the limit made the reader allocate it
// whole (256 MB) before it read a byte of the text.
TEST_F(KernParserTest, ATextCountAllocatesNothingBeforeItsBytesArrive) {
    // Texts of nearly 256 MB and of 1 MB are announced, but only four bytes follow.
    for (uint32_t count : {0x0FFFFFF0u, 0x00100000u}) {
        Bytes bytes = Wire().header(4).obj(0x400A, 1).w(count).w(count).w(0x61626364).b;
        WatchedStream in(bytes.data(), static_cast<unsigned int>(bytes.size()));
        MTxdrScanner scanner(&in, 2);
        MTkernParser parser(&scanner);
        // Measured after the streams and the parser exist, so that their own memory does not count
        // as growth.
        const long before = WatchedStream::mapped();
        MMMTheader* out = nullptr;
        EXPECT_EQ(parser.read(&out), 10) << count;
        EXPECT_EQ(out, nullptr);
        // 16L << 20 is 16 MB: room for ordinary growth of the heap, but far below the larger
        // announced size.
        EXPECT_LT(in.peak - before, 16L << 20) << count;
    }
}

TEST_F(KernParserTest, ModuleInterfaceHelpers) {
    // Texts go through the parser module: an internal failure before it has
    // started, and a syntax error unwinds with the parser's code.
    EXPECT_EQ(errorOf([] { MFtext2expr2("a + b"); }), 1103);
    // Clears the error just provoked before the parser module is added and the same text is tried
    // again.
    MEVV_ERROR = 0;
    kxtest::add("MPA");
    MNST_ref x(MFtext2expr2("a + b", 1));
    ASSERT_TRUE(MTR_is_cat(x, DOM_EXPR));
    // The operator and the two operands.
    ASSERT_EQ(MMMcounter(x), 3u);
    EXPECT_STREQ(MNS_ident_text(*MMMgetPtrAdr(x, 1)), "a");
    EXPECT_STREQ(MNS_ident_text(*MMMgetPtrAdr(x, 2)), "b");
    EXPECT_EQ(errorOf([] { MFtext2expr2("a +"); }), 2004);
    EXPECT_EQ(errorOf([] { MFtext2expr2(")"); }), 2003);
    MEVV_ERROR = 0;

    // What is not a domain has no slot.
    MNST_ref name(MTR_new_cat_string("create_dom"));
    // A string is not a domain. The answer is a fail object, not a null pointer, so the caller can
    // inspect it like any other value.
    MNST_ref slot(MFgetDomain(name, name));
    EXPECT_TRUE(MTR_is_cat(slot, DOM_FAIL));
    MNST_ref s(MFnewSet());
    EXPECT_TRUE(MTR_is_cat(s, DOM_SET));
    // Son 0 of a set holds its elements, and in a new set it is already there, with a count of 0.
    EXPECT_EQ(MAM_count(*MMMgetPtrAdr(s, 0)), 0);
}

}  // namespace
