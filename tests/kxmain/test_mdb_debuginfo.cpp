// Debug information of procedures: position words that never spill into
// other bits, the file table and its keys, debug values and their
// placement in statement sequences, and the temporary source files through
// which printed procedures get their positions (safely opened, numbered
// on across procedures, deleted when closed).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "out/mio_out.h"
#include "lang/mev_pref.h"
#include "io/mdb_debuginfo.h"
#include "base/zel_env.h"
#include "store/mns_ident.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "doubles_output.h"
#include "doubles_print2.h"



namespace {

using kxout::ident;
using kxout::num;
using kxprint2::expr;
using kxprint2::procedure;

// Packs source positions into single words, maps file names to small keys, and follows debug
// values into statement sequences and printed procedures. Each test starts with an emptied file
// table, so keys count from 0 again and the last created position is forgotten. A position joins a
// line with a file key, which is why the tests of printed procedures look up the key of the
// temporary file before they compare positions. Those tests switch the debugger on themselves, and
// the teardown switches it off again.
class DebugInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        kxprint2::setUp();
        MDB_create_file_table();
    }
    void TearDown() override {
        ZELV_env.setDebugOff();
        kxprint2::tearDown();
    }

    // MDB_get_key writes into its argument when the name is quoted, so it gets a modifiable copy
    // and never the literal itself.
    long key(const char* name) {
        std::string s = name;
        return MDB_get_key(&s[0]);
    }
};

// Must build the same name as the debug module: slot 0 in process 4321 gives /tmp/debug0.4321.
std::string slotPath(int n) {
    return "/tmp/debug" + std::to_string(n) + "." + std::to_string(getpid());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Words of lines from 65536 on have the top bit set and turn negative in the cast; MDB_get_info
// hands the word back unsigned.
MMMTheader* debugValue(uint32_t word) { return MTR_new_cat_debug(static_cast<int32_t>(word)); }

// ---------------------------------------------------------------------------
// Position words and the file table
// ---------------------------------------------------------------------------
TEST_F(DebugInfoTest, PositionsNeverSpillIntoOtherBits) {
    // The line is multiplied by 32768, the key doubled, and the lowest bit set: 3 * 32768 + 2 * 2
    // + 1 = 98309.
    EXPECT_EQ(MDB_make_position(3, 2), 3u * 32768u + 5u);
    // The largest line, 131071, and the last key, 16383, together fill all 32 bits, so one more of
    // either would need a bit that is not there.
    EXPECT_EQ(MDB_make_position(MDB_MAX_LINE, MDB_FILE_SLOTS - 1), 0xffffffffu);
    // A line or key out of range makes the whole word 0; it is not cut down to a position that
    // looks valid but names another place.
    EXPECT_EQ(MDB_make_position(MDB_MAX_LINE + 1, 0), 0u);
    EXPECT_EQ(MDB_make_position(1, MDB_FILE_SLOTS), 0u);
    EXPECT_EQ(MDB_make_position(-1, 0), 0u);
    // The word is 100000 * 32768 + 32001 = 3276832001, above the signed 32-bit range, so this also
    // checks that the line is taken out without a sign.
    const uint32_t w = MDB_make_position(100000, 16000);
    EXPECT_EQ(MDB_position_line(w), 100000);
    EXPECT_EQ(MDB_position_key(w), 16000);
    // A word without a line.
    EXPECT_EQ(MDB_position_line(MDB_make_position(0, 7)), 0);
}

TEST_F(DebugInfoTest, QuotedAndPlainNamesShareOneKey) {
    EXPECT_EQ(key("a.kx"), 0);
    EXPECT_EQ(key("b.kx"), 1);
    EXPECT_EQ(key("\"a.kx\""), 0);
    EXPECT_EQ(key("\"b.kx\""), 1);
    EXPECT_EQ(key("\""), 2);  // a lone quote is a name of its own
    EXPECT_EQ(MDB_file_count(), 3);
    EXPECT_STREQ(MDB_get_direct_filename(1), "b.kx");
    // Three names are stored, so key 3 is just past the end; like a negative key it gives an empty
    // text and not a null pointer.
    EXPECT_STREQ(MDB_get_direct_filename(3), "");
    EXPECT_STREQ(MDB_get_direct_filename(-1), "");
    // The closing quote is overwritten in place.
    char quoted[] = "\"c\"";
    MDB_get_key(quoted);
    EXPECT_STREQ(quoted, "\"c");
}

TEST_F(DebugInfoTest, FullTableAddsNothing) {
    // Each name is its own key in digits, which lets the lookup of "16383" below show that old
    // names are still found in a full table.
    for (long i = 0; i < MDB_FILE_SLOTS; ++i) ASSERT_EQ(key(std::to_string(i).c_str()), i);
    // The key returned for a name that finds no room is one past the last slot. MDB_make_position
    // refuses it, so such a file yields the word 0 and not a position in some other file.
    EXPECT_EQ(key("one more"), MDB_FILE_SLOTS);
    EXPECT_EQ(MDB_file_count(), MDB_FILE_SLOTS);
    EXPECT_EQ(key("16383"), 16383);
    EXPECT_EQ(MDB_make_position(1, key("still more")), 0u);
}

// ---------------------------------------------------------------------------
// Debug values
// ---------------------------------------------------------------------------
TEST_F(DebugInfoTest, RepeatedWordGivesNoNewValue) {
    MMMTheader* a = MDB_create_debug_info(MDB_make_position(4, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MDB_get_info(a), MDB_make_position(4, 0));
    // Only the word created last is compared: 4 after 4 gives nothing, but 4 after 5 gives a new
    // value again.
    EXPECT_EQ(MDB_create_debug_info(MDB_make_position(4, 0)), nullptr);
    MMMTheader* b = MDB_create_debug_info(MDB_make_position(5, 0));
    MMMTheader* c = MDB_create_debug_info(MDB_make_position(4, 0));
    EXPECT_NE(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(MDB_last_created_position(), MDB_make_position(4, 0));
    for (MMMTheader* x : {a, b, c}) MMMfree(x);
    // A new table also forgets the last word; otherwise the first position created afterwards
    // could be dropped as a repetition.
    MDB_create_file_table();
    EXPECT_EQ(MDB_last_created_position(), 0u);
    EXPECT_EQ(MDB_get_info(num(3)), 0u);
}

TEST_F(DebugInfoTest, AppendAndPrependPlaceTheValue) {
    MMMTheader* seq = expr("_stmtseq", {ident("a"), ident("b")});
    seq = MDB_append_info(seq, debugValue(9));
    // The operator _stmtseq counts as entry 0, so a and b are entries 1 and 2 and the appended
    // value becomes entry 3.
    ASSERT_EQ(MMMcounter(seq), 4u);
    EXPECT_EQ(MDB_get_info(*MMMgetPtrAdr(seq, 3)), 9u);
    // The value goes directly behind the operator, which moves a from entry 1 to entry 2.
    seq = MDB_prepand_info(seq, debugValue(7));
    ASSERT_EQ(MMMcounter(seq), 5u);
    EXPECT_EQ(MDB_get_info(*MMMgetPtrAdr(seq, 1)), 7u);
    EXPECT_TRUE(MNS_is_ident(*MMMgetPtrAdr(seq, 2)));
    // A null value, as MDB_create_debug_info returns for a repeated word, leaves the sequence as
    // it is.
    seq = MDB_append_info(seq, nullptr);
    EXPECT_EQ(MMMcounter(seq), 5u);
    MMMfree(seq);

    // A shared sequence is copied, not changed for its other holders.
    MMMTheader* shared = expr("_stmtseq", {ident("a"), ident("b")});
    // The call uses up the reference made by MMMcopy; the test keeps its own and can see that the
    // original still has 3 entries.
    MMMTheader* mine = MDB_append_info(MMMcopy(shared), debugValue(3));
    EXPECT_EQ(MMMcounter(shared), 3u);
    EXPECT_EQ(MMMcounter(mine), 4u);
    MMMfree(mine);

    // Anything else: append releases the value, prepend wraps.
    MMMTheader* x = ident("x");
    EXPECT_EQ(MDB_append_info(MMMcopy(x), debugValue(3)), x);
    MMMfree(x);
    // A single statement has no place for a value in front, so the result is a new _stmtseq with
    // the value as entry 1.
    MMMTheader* wrapped = MDB_prepand_info(ident("x"), debugValue(3));
    ASSERT_TRUE(MTR_is_cat(wrapped, DOM_EXPR));
    EXPECT_STREQ(MNS_ident_text(*MMMgetPtrAdr(wrapped, 0)), "_stmtseq");
    EXPECT_EQ(MDB_get_info(*MMMgetPtrAdr(wrapped, 1)), 3u);
    MMMfree(wrapped);
    MMMfree(shared);
}

TEST_F(DebugInfoTest, ProceduresWithPositionsAndNoDebug) {
    MMMTheader* with = procedure(0x08, {{3, expr("_stmtseq", {debugValue(MDB_make_position(2, 0)), ident("a")})}});
    // Here the debug value stands behind the first statement. Only a value at the head of the
    // sequence counts as the entry point, so this procedure is taken as having none.
    MMMTheader* without = procedure(0x08, {{3, expr("_stmtseq", {ident("a"), debugValue(1)})}});
    EXPECT_TRUE(MDB_has_debug_infos(with));
    EXPECT_EQ(MDB_first_debug_info(with), MDB_make_position(2, 0));
    EXPECT_FALSE(MDB_has_debug_infos(without));
    EXPECT_EQ(MDB_first_debug_info(without), 0u);
    EXPECT_FALSE(MDB_has_debug_infos(ident("a")));

    // The option bit 0x10 asks for no debugging; the preference ignoreNoDebug overrides it.
    MMMTheader* quiet = procedure(0x08 | 0x10, {});
    EXPECT_TRUE(MDB_no_debug(quiet));
    EXPECT_FALSE(MDB_no_debug(with));
    MEVV_pref.ignoreNoDebug = 1;
    EXPECT_FALSE(MDB_no_debug(quiet));
    for (MMMTheader* p : {with, without, quiet}) MMMfree(p);
}

// ---------------------------------------------------------------------------
// Temporary source files
// ---------------------------------------------------------------------------
MMMTheader* twoStatements(const char* a, const char* b) {
    return procedure(0x08, {{3, expr("_stmtseq", {ident(a), ident(b)})}});
}

TEST_F(DebugInfoTest, PrintedProceduresGetPositionsInTheTemporaryFile) {
    MMMTheader* p = twoStatements("a", "b");
    // The second reference keeps the original alive, so the test can see that p is replaced by a
    // changed copy while other holders keep the old procedure.
    MMMTheader* keep = MMMcopy(p);
    // Nothing happens while the debugger is off.
    MDB_add_debug_info(&p);
    EXPECT_EQ(p, keep);
    EXPECT_EQ(MDB_highest_debug_slot(), -1);

    ZELV_env.setDebugMode(ZEL_DEBUG);
    MDB_add_debug_info(&p);
    EXPECT_NE(p, keep);
    EXPECT_FALSE(MDB_has_debug_infos(keep));
    ASSERT_TRUE(MDB_has_debug_infos(p));
    const std::string path = slotPath(0);
    ASSERT_STREQ(MDB_debug_file_name(0), path.c_str());
    const long k = key(path.c_str());
    EXPECT_EQ(MDB_first_debug_info(p), MDB_make_position(3, k));

    // The next procedure continues the numbering in the same file.
    MMMTheader* q = twoStatements("c", "d");
    MDB_add_debug_info(&q);
    EXPECT_EQ(MDB_first_debug_info(q), MDB_make_position(9, k));
    EXPECT_EQ(readFile(path),
              "proc()\nbegin\n  a; \n  b\nend_proc\n\n"
              "proc()\nbegin\n  c; \n  d\nend_proc\n\n");
    struct stat st;
    // lstat examines the directory entry itself, so a symbolic link would not pass with the mode
    // and owner of its target.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());

    // A procedure without statements still gets an entry point (the
    // position 0), so it is printed once only.
    MMMTheader* empty = procedure(0x08, {});
    MDB_add_debug_info(&empty);
    EXPECT_TRUE(MDB_has_debug_infos(empty));
    EXPECT_EQ(MDB_first_debug_info(empty), 0u);
    MMMfree(empty);

    // A value that is not a procedure is left alone.
    MMMTheader* x = ident("x");
    MDB_add_debug_info(&x);
    EXPECT_TRUE(MNS_is_ident(x));

    // Closing removes the file from disk and also frees its slot, so neither a name nor a highest
    // slot remains.
    MDB_close_debug_files();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(MDB_highest_debug_slot(), -1);
    EXPECT_EQ(MDB_debug_file_name(0), nullptr);
    for (MMMTheader* c : {p, q, keep, x}) MMMfree(c);
}

TEST_F(DebugInfoTest, ALinkInPlaceOfTheFileIsNotFollowed) {
    const std::string path = slotPath(0);
    char target[] = "/tmp/kxdbgtargetXXXXXX";
    const int fd = mkstemp(target);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "keep", 4), 4);
    close(fd);
    // symlink fails if the name exists, so anything left under this path has to go first.
    unlink(path.c_str());
    ASSERT_EQ(symlink(target, path.c_str()), 0);

    // With a client present the message is recorded in gSent, where the test can read it.
    kxout::gHasClient = true;
    ZELV_env.setDebugMode(ZEL_DEBUG);
    MMMTheader* p = twoStatements("a", "b");
    MDB_add_debug_info(&p);
    // When the file can't be created, the procedure stays without debug values and no slot is
    // taken.
    EXPECT_FALSE(MDB_has_debug_infos(p));
    EXPECT_EQ(readFile(target), "keep");
    ASSERT_FALSE(kxout::gSent.empty());
    EXPECT_EQ(kxout::gSent.back(), "_der|_txt|Can not create temporary debug information.\n");
    EXPECT_EQ(MDB_highest_debug_slot(), -1);

    unlink(path.c_str());
    unlink(target);
    MMMfree(p);
}

TEST_F(DebugInfoTest, WithoutAFileKeyTheEntryGetsPositionZero) {
    // Takes every key, so that the path of the temporary file can't get one and no position in it
    // can be expressed.
    for (long i = 0; i < MDB_FILE_SLOTS; ++i) key(("f" + std::to_string(i)).c_str());
    ZELV_env.setDebugMode(ZEL_DEBUG);
    MMMTheader* p = twoStatements("a", "b");
    MDB_add_debug_info(&p);
    // The entry value is present although its word is 0, so presence has to be asked with
    // MDB_has_debug_infos and not read from the position.
    ASSERT_TRUE(MDB_has_debug_infos(p));
    EXPECT_EQ(MDB_first_debug_info(p), 0u);
    // Nothing was printed into the file.
    EXPECT_EQ(readFile(slotPath(0)), "");
    MDB_close_debug_files();
    MMMfree(p);
}

}  // namespace
