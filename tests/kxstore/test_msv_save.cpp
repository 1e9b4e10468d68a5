// Binary save files: the exact bytes of a save stream, headers and markers
// on reading, back references within one object only, appending, the table
// of open streams, hidden procedure bodies through the cipher, and damaged
// objects and refused writes made visible as errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/mcl_bytestream.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mdm_interface.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "io/mco_kernparser.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "io/msv_save.h"
#include "store/mta_table.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"

#include "doubles_ident.h"
#include "kernel_error.h"
#include "doubles_builders.h"
#include "doubles_fixture.h"
namespace kxsave {
void setUp();
void tearDown();
// Wraps the given bytes in a stream the caller owns. The save layer does not know it yet:
// MSV_read, MSV_write and MSV_close raise 1001 until MSV_open has accepted it.
std::unique_ptr<MCLT_bytestream> stream(const std::vector<unsigned char>& bytes);
// Gives the stream's own buffer by reference, so the result must not outlive the stream.
std::vector<unsigned char>& bytesOf(MCLT_bytestream* s);
void rewind(MCLT_bytestream* s);
// Sets the size at which the stream stops taking bytes. With 2 the four-byte save header already
// fails; with 12 the header and the marker still fit and the object fails.
void refuseWritesFrom(MCLT_bytestream* s, size_t size);
}  // namespace kxsave

namespace {

using kxtest::list;

using Bytes = std::vector<unsigned char>;
using kxident::gMessages;
using kxsave::bytesOf;

// Counts the positions where needle starts, overlapping ones included. The bound is written as a
// sum because hay.size() - needle.size() would wrap around for a needle longer than hay; as it
// stands, 3 bytes searched for 4 give 0.
size_t count(const Bytes& hay, const Bytes& needle) {
    size_t n = 0;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i))) ++n;
    return n;
}

using kxtest::errorOf;

// Looks at the newest message only, so it must be asked right after the call that failed.
bool lastMessageHas(const std::string& text) {
    return !gMessages.empty() && gMessages.back().find(text) != std::string::npos;
}

// Borrowed pointer: no reference is added, so the result must not be freed and lives only as long
// as x holds it.
MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }
MMMTheader* str(const char* text) { return MTR_new_cat_string(text); }

// The save stream of "ab" written with back references (without the file
// built-ins' file-kind header).
const char* const kSavedAb =
    "02 00 00 00 02 00 00 80 96 00 00 00 04 01 01 05 00 00 00 40 0A 00 00 00 00 00 00 00 01 "
    "00 00 00 02 00 00 00 02 61 62 00 00";

// Does nothing when called; the procedure test needs only its address, to make a code cell.
void interpreter() {}

// Each test drives the cycle open, write or read, close. save() and load() use separate streams,
// so what load() returns can come only from the bytes and not from state left in the writing
// stream.
class MsvSaveTest : public kxtest::DoublesTest<kxsave::setUp, kxsave::tearDown> {
protected:

    // Writes the objects into a new save stream (mode 2).
    Bytes save(const std::vector<MMMTheader*>& objects, bool noReferences = false) {
        auto s = kxsave::stream({});
        MSV_open(s.get(), MSV_MODE_WRITE);
        for (MMMTheader* x : objects) MSV_write(s.get(), x, noReferences);
        MSV_close(s.get());
        // The buffer dies with s at the end of this function; returning by value copies the bytes
        // out first.
        return bytesOf(s.get());
    }

    // Reads every object of a save stream (new references).
    std::vector<MMMTheader*> load(const Bytes& bytes) {
        auto s = kxsave::stream(bytes);
        MSV_open(s.get(), MSV_MODE_READ);
        std::vector<MMMTheader*> out;
        MMMTheader* x = nullptr;
        while (MSV_read(s.get(), &x)) out.push_back(x);
        EXPECT_EQ(x, nullptr);
        MSV_close(s.get());
        return out;
    }

    // Gives back the references that load() handed out and empties the vector, so that it can be
    // filled again within the same test.
    static void release(std::vector<MMMTheader*>& cells) {
        for (MMMTheader* c : cells) MMMfree(c);
        cells.clear();
    }
};

TEST_F(MsvSaveTest, SaveStreamOfAStringIsExact) {
    MNST_ref ab(str("ab"));
    // Measured after "ab" exists, so the comparison at the end covers only what saving, loading
    // and releasing leave behind.
    const size_t used = MMMused_memory();
    const Bytes bytes = save({ab.get()});
    EXPECT_EQ(bytes, kxident::hexBytes(kSavedAb));
    std::vector<MMMTheader*> back = load(bytes);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(MCM_equal_intern(back[0], ab));
    release(back);
    EXPECT_EQ(MMMused_memory(), used) << "cells left behind";
}

TEST_F(MsvSaveTest, HeaderOnlyStreamHasNoObjectAndModeZeroIsRefused) {
    // A bare header and a stream without a single byte both count as a regular end, not as damage.
    EXPECT_TRUE(load(kxident::hexBytes("02 00 00 00")).empty());
    EXPECT_TRUE(load({}).empty());
    auto s = kxsave::stream({});
    // Modes 0 and 4 are both refused, and a refused open does not register the stream. The calls
    // below therefore still see s as never opened.
    EXPECT_EQ(errorOf([&] { MSV_open(s.get(), 0); }), 1001);
    EXPECT_TRUE(lastMessageHas("Illegal operand [MSV_open]"));
    EXPECT_EQ(errorOf([&] { MSV_open(s.get(), 4); }), 1001);
    // A stream that was never opened.
    MMMTheader* x = nullptr;
    EXPECT_EQ(errorOf([&] { MSV_read(s.get(), &x); }), 1001);
    EXPECT_TRUE(lastMessageHas("[MSV_read]"));
    EXPECT_EQ(errorOf([&] { MSV_write(s.get(), ZELV_CAT_NIL, false); }), 1001);
    EXPECT_TRUE(lastMessageHas("[write]"));
    EXPECT_EQ(errorOf([&] { MSV_close(s.get()); }), 1001);
    EXPECT_TRUE(lastMessageHas("[MSV_close]"));
    // None of the refused calls may have put a byte into the stream, not even a header.
    EXPECT_TRUE(bytesOf(s.get()).empty());
}

TEST_F(MsvSaveTest, AnyHeaderButZeroAndAnyMarkerReadTheCurrentForm) {
    const Bytes ab = kxident::hexBytes(kSavedAb);
    // Six combinations are read. Byte 0 opens the save header and byte 4, right after the four
    // header bytes, is the marker of the first object.
    for (unsigned char first : {1, 2, 7}) {
        for (unsigned char marker : {2, 9}) {
            Bytes bytes = ab;
            bytes[0] = first;
            bytes[1] = 0x55;  // ignored
            bytes[4] = marker;
            std::vector<MMMTheader*> back = load(bytes);
            ASSERT_EQ(back.size(), 1u) << int(first) << " " << int(marker);
            EXPECT_STREQ(MSR_get_string(back[0]), "ab");
            release(back);
        }
    }
}

TEST_F(MsvSaveTest, BackReferencesStayInsideOneObject) {
    // Two cells with equal text. Sharing has to follow the identity of the cell, so a repeats s1
    // and b repeats s2.
    MNST_ref s1(str("ab")), s2(str("ab"));
    MNST_ref a(list({MMMcopy(s1), MMMcopy(s1)}));
    MNST_ref b(list({MMMcopy(s2), MMMcopy(s2)}));
    const Bytes reference1 = kxident::hexBytes("00 00 40 C9 00 00 00 00 00 00 00 00 00 00 00 01");
    const Bytes fullAb = kxident::hexBytes("00 00 40 0A 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 02 61 62 00 00");

    const Bytes five = save({a.get(), b.get()});
    // Each list writes its string in full once and refers back to it once, which makes two of each
    // over both lists. If references reached across objects, b could not be told from a by these
    // counts alone; the identity checks below settle that.
    EXPECT_EQ(count(five, reference1), 2u);
    EXPECT_EQ(count(five, fullAb), 2u);
    std::vector<MMMTheader*> back = load(five);
    ASSERT_EQ(back.size(), 2u);
    for (MMMTheader* l : back) {
        EXPECT_TRUE(MCM_equal_intern(l, a));
        // The back reference is restored as a shared cell: both sons are the same pointer, not
        // merely equal strings.
        EXPECT_EQ(son(l, 0), son(l, 1));
    }
    // The second list has its own string cell, although the text equals that of the first.
    EXPECT_NE(son(back[0], 0), son(back[1], 0));
    release(back);

    // Without back references (the profiler's trace) every occurrence is
    // written in full.
    const Bytes four = save({a.get()}, true);
    // With references the same place holds 01 01 05 00, as in kSavedAb; the third byte tells the
    // two forms apart.
    EXPECT_EQ(count(four, kxident::hexBytes("01 01 04 00")), 1u);
    EXPECT_EQ(count(four, reference1), 0u);
    EXPECT_EQ(count(four, fullAb), 2u);
    back = load(four);
    ASSERT_EQ(back.size(), 1u);
    // Written in full twice, the string comes back as two cells: the contents survive but the
    // sharing is lost.
    EXPECT_NE(son(back[0], 0), son(back[0], 1));
    release(back);
}

TEST_F(MsvSaveTest, AppendingAddsMarkersAndObjectsOnly) {
    MNST_ref first(str("first")), second(str("second"));
    auto s = kxsave::stream({});
    MSV_open(s.get(), MSV_MODE_WRITE);
    MSV_write(s.get(), first, false);
    MSV_close(s.get());
    const size_t before = bytesOf(s.get()).size();
    MSV_open(s.get(), MSV_MODE_APPEND);
    MSV_write(s.get(), second, false);
    MSV_close(s.get());
    const Bytes& all = bytesOf(s.get());
    // The first appended byte is already an object marker, so opening for append wrote no second
    // header.
    EXPECT_EQ(all[before], MSV_OBJECT_MARKER);
    // The pattern is the save header together with the first marker; a second header in front of
    // the appended object would make it match twice.
    EXPECT_EQ(count(all, kxident::hexBytes("02 00 00 00 02")), 1u);  // one save header
    std::vector<MMMTheader*> back = load(all);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(MSR_get_string(back[0]), "first");
    EXPECT_STREQ(MSR_get_string(back[1]), "second");
    release(back);
}

// The memory of the table cell is an array of MSVTentry, so its length is the byte size divided by
// the entry size. Son i of the same cell holds the reference table of entry i.
size_t entries() { return MSVV_streams->getSize() / sizeof(MSVTentry); }
const MSVTentry& entry(size_t i) { return reinterpret_cast<const MSVTentry*>(MSVV_streams->getMem())[i]; }

TEST_F(MsvSaveTest, TableOfOpenStreamsGrowsAndReusesFreeEntries) {
    EXPECT_EQ(entries(), 1u);
    std::vector<std::unique_ptr<MCLT_bytestream>> streams;
    for (int i = 0; i < 4; ++i) {
        streams.push_back(kxsave::stream({}));
        MMMTheader* refs = MSV_open(streams.back().get(), MSV_MODE_APPEND);
        // MSV_open returns the entry's reference table as a borrowed pointer: it is the very cell
        // stored in the son, and it starts empty.
        EXPECT_EQ(refs, son(MSVV_streams, static_cast<size_t>(i)));
        EXPECT_EQ(MAM_count(refs), 0);
    }
    EXPECT_EQ(entries(), 4u);
    MSV_close(streams[1].get());
    // Closing does not shrink the table. The entry is marked free and its son cleared, and the
    // next open takes entry 1 instead of adding a fifth.
    EXPECT_EQ(entry(1).free, 1);
    EXPECT_EQ(son(MSVV_streams, 1), nullptr);
    streams.push_back(kxsave::stream({}));
    MSV_open(streams.back().get(), MSV_MODE_APPEND);
    EXPECT_EQ(entries(), 4u);
    EXPECT_EQ(entry(1).stream, streams.back()->GetId());
    EXPECT_EQ(entry(1).free, 0);
    // Opening a stream again starts it afresh in its own entry.
    MSV_open(streams[2].get(), MSV_MODE_APPEND);
    EXPECT_EQ(entries(), 4u);
    // Stream 1 is already closed. The last stream sits in entry 1 but has index 4 here, so it is
    // closed by this loop.
    for (size_t i = 0; i < streams.size(); ++i)
        if (i != 1) MSV_close(streams[i].get());
    // Stream 2 was opened twice and closed once. That a further close fails shows the second open
    // did not add another entry.
    EXPECT_EQ(errorOf([&] { MSV_close(streams[2].get()); }), 1001);
}

TEST_F(MsvSaveTest, HiddenProcedureBodiesTravelEnciphered) {
    MNST_ref code(MTR_new_code(MTR_code_fn(interpreter), 100));
    auto proc = [&](int16_t flags) { return kxident::procedure(code, flags, "body text"); };
    const std::string body = "body text";
    const Bytes text(body.begin(), body.end());
    for (int16_t flags : {int16_t(0), MCO_PROC_HIDDEN}) {
        MNST_ref p(proc(flags));
        const Bytes bytes = save({p.get()});
        // The plain body must appear once in the bytes, the hidden one not at all. Both must still
        // load as an equal procedure with unchanged flags.
        EXPECT_EQ(count(bytes, text), flags ? 0u : 1u) << flags;
        std::vector<MMMTheader*> back = load(bytes);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_TRUE(MCM_equal_intern(back[0], p)) << flags;
        EXPECT_EQ(MTR_cat_flags(back[0]), flags);
        release(back);
    }
}

TEST_F(MsvSaveTest, DamagedObjectsRaise1021) {
    MNST_ref ab(str("ab"));
    // Two objects, of which only the second gets damaged. The first must still load, so the error
    // is tied to the damaged place.
    const Bytes good = save({ab.get(), ab.get()});
    // kSavedAb has 41 bytes; without the 4 of the header, 37 remain. The saved pair is thus 4 + 2
    // * 37 = 78 bytes long.
    const size_t one = kxident::hexBytes(kSavedAb).size() - 4;  // the bytes of one marker and object
    std::vector<Bytes> damaged;
    Bytes cut = good;
    cut.resize(good.size() - 3);  // ends inside the second object
    damaged.push_back(cut);
    Bytes marker = good;
    // 78 - 37 + 1 = 42 bytes stay: the header, the whole first object and the second marker.
    marker.resize(good.size() - one + 1);  // a marker with nothing behind it
    damaged.push_back(marker);
    Bytes unknown = good;
    // Index 4 + 37 + 1 + 12 + 3 = 57 skips the header, the first object, the second marker, 12
    // leading bytes and three more. It hits the byte that is 0A in kSavedAb.
    unknown[4 + one + 1 + 12 + 3] = 0x63;  // second object: a category outside the dispatch
    damaged.push_back(unknown);
    for (const Bytes& bytes : damaged) {
        auto s = kxsave::stream(bytes);
        MSV_open(s.get(), MSV_MODE_READ);
        MMMTheader* x = nullptr;
        ASSERT_TRUE(MSV_read(s.get(), &x));
        MMMfree(x);
        // Cleared because the cell was just freed; otherwise the null check after the failing read
        // would see the old pointer.
        x = nullptr;
        EXPECT_EQ(errorOf([&] { MSV_read(s.get(), &x); }), 1021);
        EXPECT_TRUE(lastMessageHas("Can't read from file \"<unknown>\" [read]"));
        EXPECT_EQ(x, nullptr);
        // A failed read leaves the stream open, so it still has to be closed, and closing works.
        MSV_close(s.get());
    }
}

TEST_F(MsvSaveTest, RefusedWritesRaise1007) {
    MNST_ref ab(str("ab"));
    // A full disk while the object is written.
    auto s = kxsave::stream({});
    // The header takes 4 bytes and the marker 1, so a limit of 12 is reached inside the object.
    kxsave::refuseWritesFrom(s.get(), 12);
    MSV_open(s.get(), MSV_MODE_WRITE);
    EXPECT_EQ(errorOf([&] { MSV_write(s.get(), ab, false); }), 1007);
    EXPECT_TRUE(lastMessageHas("Can't write to file \"<unknown>\" [write]"));
    // ... before the marker.
    kxsave::refuseWritesFrom(s.get(), bytesOf(s.get()).size());
    EXPECT_EQ(errorOf([&] { MSV_write(s.get(), ab, false); }), 1007);
    MSV_close(s.get());
    // ... and while the save header is written: the stream is not left open.
    auto t = kxsave::stream({});
    kxsave::refuseWritesFrom(t.get(), 2);
    EXPECT_EQ(errorOf([&] { MSV_open(t.get(), MSV_MODE_WRITE); }), 1007);
    // 1001 shows that the failed open kept no entry for t; there is nothing to close.
    EXPECT_EQ(errorOf([&] { MSV_close(t.get()); }), 1001);
}

// --- the save reader may rebuild domains by evaluating "create_dom" --------
MMMTheader* gMade = nullptr;
int gEvaluations = 0;

// Ignores its arguments and returns a new reference to gMade, so the caller may free the result
// like any evaluated object.
MMMTheader* evalMake(MMMTheader*, int32_t, int32_t) {
    ++gEvaluations;
    return MMMcopy(gMade);
}

TEST_F(MsvSaveTest, SaveFileReaderRebuildsDomainsThroughCreateDom) {
    MNST_ref d(MTR_new_cat_dom(MCO_DOMAIN_BODY_SONS));
    *MMMgetPtrAdr(son(d, 0), MCO_DOMAIN_KEY) = str("Dom::F");
    MNST_ref make(MTR_new_cat_expr(MNST_ref(str("make")).get(), 0));
    *MMMgetPtrAdr(son(d, 0), MCO_DOMAIN_SLOTS) = MTA_new_table();
    MTA_write_table(MMMgetPtrAdr(son(d, 0), MCO_DOMAIN_SLOTS), MNST_ref(str("create_dom")), 0, make, 0);
    // The sons were filled in place, so signatures are computed afterwards, the inner cell before
    // the outer one that contains it.
    MSG_sig(son(d, 0));
    MSG_sig(d);
    gMade = d.get();
    gEvaluations = 0;
    // The stored "create_dom" entry is an expression, so evaluating it goes through this slot of
    // the jump table and reaches evalMake.
    MEVV_JumpTab[DOM_EXPR] = evalMake;
    const Bytes bytes = save({d.get()});
    std::vector<MMMTheader*> back = load(bytes);
    ASSERT_EQ(back.size(), 1u);
    // The same cell, not an equal copy: the reader returned what the evaluation gave instead of
    // the domain it read from the bytes.
    EXPECT_EQ(back[0], d.get());
    EXPECT_EQ(gEvaluations, 1);
    release(back);
    gMade = nullptr;
}

}  // namespace
