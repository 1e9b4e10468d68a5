// Identifiers and their values: the visible record and its cache, writes
// with protection levels, deletion of frames through their identifiers,
// properties, the hooks of environment variables and the clean-up test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "store/mam_assoc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

#include "doubles_ident.h"
#include "kernel_error.h"
#include "doubles_output.h"


namespace {

using namespace kxident;

// The kernel error raised by fn, 0 when none.
using kxtest::errorOf;

// Stores value for id in frame fr; a null value deletes. The fifth argument of the replace call
// stays false here; ReapplyPutsTheCurrentFramesValueBackIntoEffect passes true to have the value
// visible from the current frame put into effect again.
void put(MMMTheader* id, MMMTheader* value, MMMTheader* fr, int32_t flags = 0) {
    // The replace call hands back the former value as a reference owned by the caller, so it is
    // dropped here to keep the tests free of leaks.
    MMMfree(MID_replace_ident_val(id, value, flags, fr, false));
}

// n keeps its own reference for the length of the call and releases it on return, also when the
// write is refused with an error; the value record has to hold a reference of its own.
void putNum(MMMTheader* id, int32_t v, MMMTheader* fr, int32_t flags = 0) {
    MNST_ref n(num(v));
    put(id, n, fr, flags);
}

// The value of id read from the current frame: its integer, or -1 when it
// has none.
int32_t readNum(MMMTheader* id) {
    // The read returns an owned reference, which v releases. Since -1 stands for "no value", a
    // test that stores -1 could not tell the two apart.
    MNST_ref v(MID_read_ident_val(id));
    return v.get() ? numValue(v) : -1;
}

int32_t numIn(MMMTheader* id, MMMTheader* fr) {
    MNST_ref v(valueIn(id, fr));
    return v.get() ? numValue(v) : -1;
}

// Sets the level on the record of id in fr and makes that record when there is none, as for y in
// PropertiesBuiltInRefusals. The system write flag gets past level Error, but not past
// MID_PROTECT_ALWAYS, so a record at that level cannot be changed again through this helper.
void setProtection(MMMTheader* id, MMMTheader* fr, uint32_t level) {
    MID_set_protection(MID_get_write_record(id, MID_SYSTEM_WRITE, "_assign", fr), level);
}

std::string frameName(MMMTheader* f) { return MSR_get_string(MNS_frame_name(f)); }

// Root frame, A below it and B below A (B recorded in A's child slots).
class MidTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUp();
        kxtest::add("MID/ident");
        A.reset(frame(MFRV_ROOT_FRAME, "A"));
        B.reset(frame(A, "B"));
        x.reset(ident("x"));
    }
    void TearDown() override {
        // A test may end with A or B as the current frame, so the root is entered before the
        // references to them are dropped. The child B is released before its parent A, and the
        // kernel goes down last.
        MFR_change_currentFrame(MFRV_ROOT_FRAME, false);
        x.reset();
        B.reset();
        A.reset();
        tearDown();
    }
    static void enter(MMMTheader* f) { MFR_change_currentFrame(f, false); }

    MNST_ref A, B, x;
};

// Reads from B walk outwards through A to the root until a record turns up. The write of 2 makes a
// record in B alone, so the root and A still see 1.
TEST_F(MidTest, RootValueIsVisibleBelowAndChildAssignmentShadowsIt) {
    putNum(x, 1, MFRV_ROOT_FRAME);
    enter(B);
    EXPECT_EQ(readNum(x), 1);
    putNum(x, 2, B);
    EXPECT_EQ(readNum(x), 2);
    EXPECT_EQ(numIn(x, MFRV_ROOT_FRAME), 1);
    EXPECT_FALSE(hasRecordFor(x, A));
    enter(A);
    EXPECT_EQ(readNum(x), 1);
    // With false as the third argument only the record of the named frame counts: B gives its own
    // 2, and A gives null although the root's 1 is visible from there.
    MNST_ref exact(MID_read_ident_val(x, B, false));
    EXPECT_EQ(numValue(exact), 2);
    EXPECT_EQ(MID_read_ident_val(x, A, false), nullptr);
}

// A deletion below the root must not uncover the outer value. It is tried in two spellings, a null
// value and NIL with MID_NIL_DELETES, and both have to end in the same state.
TEST_F(MidTest, DeletionInChildLeavesTheIdentifierSymbolicThere) {
    struct Case {
        bool nil;
        int32_t flags;
    };
    for (Case c : {Case{false, 0}, Case{true, MID_NIL_DELETES}}) {
        putNum(x, 1, MFRV_ROOT_FRAME);
        enter(B);
        put(x, c.nil ? ZELV_CAT_NIL : nullptr, B, c.flags);
        // The empty record in B ends the search there. Without it the lookup would go on to the
        // root and answer 1 instead of leaving x symbolic.
        EXPECT_EQ(MID_read_ident_val(x), nullptr);
        EXPECT_TRUE(hasRecordFor(x, B));
        EXPECT_EQ(numIn(x, MFRV_ROOT_FRAME), 1);
        enter(MFRV_ROOT_FRAME);
        EXPECT_EQ(readNum(x), 1);
    }
    // Without the deletion flag NIL is an ordinary value.
    put(x, ZELV_CAT_NIL, MFRV_ROOT_FRAME);
    MNST_ref v(MID_read_ident_val(x));
    EXPECT_TRUE(MTR_is_cat(v, DOM_NIL));
}

// The answer cached for B has to change when a write lands in another frame on its path, first in
// the root and then in the nearer A.
TEST_F(MidTest, LookUpCacheFollowsWritesIntoOtherFrames) {
    enter(B);
    EXPECT_EQ(MID_read_ident_val(x), nullptr);  // caches "nothing visible from B"
    bool current = false;
    EXPECT_EQ(MID_get_value(x, &current), nullptr);
    // The flag comes back true together with a null record, so "nothing visible" is itself a valid
    // cached answer and not a missing one.
    EXPECT_TRUE(current);

    putNum(x, 5, MFRV_ROOT_FRAME);
    EXPECT_EQ(readNum(x), 5);
    // The cached answer for B is now the root's 5. A lies nearer to B, so its new record must take
    // over, and the lookup has to name A as the frame where it was found.
    putNum(x, 7, A);  // between B and the root
    EXPECT_EQ(readNum(x), 7);
    MMMTheader* where = nullptr;
    ASSERT_NE(MID_get_value(x, &where), nullptr);
    EXPECT_EQ(where, A.get());
    // The root must not be given the 7 found from B, nor B the 5 found from the root, when the
    // current frame changes back and forth.
    enter(MFRV_ROOT_FRAME);
    EXPECT_EQ(readNum(x), 5);
    enter(B);
    EXPECT_EQ(readNum(x), 7);
}

// The level sits on the root's record while the write goes to B, which has no record yet, so the
// check has to look at the record visible from B and not just at B's own.
TEST_F(MidTest, ProtectionLevelsGuardWritesAlsoFromOuterFrames) {
    struct Case {
        uint32_t level;
        int32_t flags;
        bool remove;
        int32_t error;
        const char* message;
    };
    // Level Error refuses a plain write and a plain deletion but lets a system write through;
    // level Always refuses the system write as well; level 5 refuses nothing. The bracketed word
    // of the message tells an assignment from a deletion.
    const Case cases[] = {
        {MID_PROTECT_ERROR, 0, false, 1046, "Error: Identifier 'x' is protected [_assign]"},
        {MID_PROTECT_ERROR, 0, true, 1046, "Error: Identifier 'x' is protected [delete]"},
        {MID_PROTECT_ERROR, MID_SYSTEM_WRITE, false, 0, nullptr},
        {MID_PROTECT_ALWAYS, MID_SYSTEM_WRITE, false, 1046,
         "Error: Identifier 'x' is protected [_assign]"},
        {5, 0, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        enter(MFRV_ROOT_FRAME);
        putNum(x, 1, MFRV_ROOT_FRAME);
        setProtection(x, MFRV_ROOT_FRAME, c.level);
        enter(B);
        // The messages are emptied after the set-up, so the count of one below belongs to the
        // write under test alone.
        gMessages.clear();
        MNST_ref two(num(2));
        const int32_t err = errorOf([&] {
            MMMfree(MID_replace_ident_val(x, c.remove ? nullptr : two.get(), c.flags, B, false));
        });
        EXPECT_EQ(err, c.error);
        if (c.error) {
            ASSERT_EQ(gMessages.size(), 1u);
            EXPECT_EQ(gMessages[0], c.message);
            // Nothing was written, and no empty record hides the root value.
            EXPECT_FALSE(hasRecordFor(x, B));
            EXPECT_EQ(readNum(x), 1);
        } else {
            EXPECT_EQ(readNum(x), 2);
            // The new inner record inherited the protection.
            EXPECT_EQ(MID_get_protection(MID_get_value(x)), c.level);
            // Only the system write at level Error and the write at level 5 get here, and both
            // levels let a system write remove B's record again.
            enter(MFRV_ROOT_FRAME);
            put(x, nullptr, B, MID_SYSTEM_WRITE);
        }
        // The next round starts with a plain write to the root, which the level left on the root's
        // record would refuse. The records are therefore thrown away whole, and the cache is
        // cleared first so that it keeps no answer from them.
        MNS_clear_cache(x);
        MAM_free(MMMgetPtrAdr(MNS_ident_record(x), MNS_REC_VALUES));
    }
}

// protecterror(ident, "write") as the language would define it: records its
// call and refuses while gRefuse is set.
std::vector<std::string> gProtectCalls;
bool gRefuse = false;

// Notes the call as "identifier,string" plus a mark for the as-is flag. The count of 3 includes
// the operator in slot 0, so the identifier is in slot 1 and the string in slot 2. An unexpected
// first part shows up as "?" in the compared list.
MMMTheader* protecterrorDouble(MMMTheader* c, int32_t, int32_t flags, MMMTheader*) {
    std::string seen = MMMcounter(c) == 3 && MNS_is_ident(*MMMgetPtrAdr(c, 1))
                           ? MNS_ident_text(*MMMgetPtrAdr(c, 1))
                           : "?";
    if (MMMcounter(c) == 3 && MTR_is_cat(*MMMgetPtrAdr(c, 2), DOM_STRING))
        seen += std::string(",") + MSR_get_string(*MMMgetPtrAdr(c, 2));
    if (flags & MEV_FLAG_AS_IS) seen += ",as-is";
    // The call is noted before the refusal is raised, so a refused write counts as a call too.
    gProtectCalls.push_back(seen);
    if (gRefuse) MEV_set_error(1028, "refused");
    return MMMcopy(ZELV_CAT_NULL);
}

TEST_F(MidTest, UserLevelAsksTheLanguageFunction) {
    // The jump table is global. Its entries are saved because the test needs the real evaluators
    // for identifiers, expressions and exec cells to run the call of protecterror, and they are
    // put back at the end for the tests that follow.
    MEVT_eval_fn saved[MEV_CAT_COUNT];
    for (int i = 0; i < MEV_CAT_COUNT; ++i) saved[i] = MEVV_JumpTab[i];
    MEVV_JumpTab[DOM_IDENT] = MEV_eval_ident;
    MEVV_JumpTab[DOM_EXPR] = MEV_eval_expr;
    MEVV_JumpTab[DOM_EXEC] = MEV_eval_cat_exec;
    MNST_ref exec(MTR_new_cat_exec(1));
    *MMMgetPtrAdr(exec, 0) = MTR_new_code(MTR_code_fn(protecterrorDouble), 9953);
    // The signature is set after the code cell has been stored in slot 0, so that it is taken from
    // the finished cell.
    MSG_sig(exec);
    MNST_ref pe(ident("protecterror"));
    // The function is bound in the root, which makes it visible when the write is checked with B
    // as the current frame.
    put(pe, exec, MFRV_ROOT_FRAME);

    putNum(x, 1, MFRV_ROOT_FRAME);
    setProtection(x, MFRV_ROOT_FRAME, MID_PROTECT_USER);
    enter(B);
    gProtectCalls.clear();
    gRefuse = true;
    // The error raised inside the language function comes out of the write itself, and B is left
    // without a record.
    EXPECT_EQ(errorOf([&] { putNum(x, 2, B); }), 1028);
    EXPECT_FALSE(hasRecordFor(x, B));
    gRefuse = false;
    putNum(x, 3, B);
    EXPECT_EQ(readNum(x), 3);
    putNum(x, 4, B, MID_SYSTEM_WRITE);
    // Two calls are expected: one for the refused 2 and one for the accepted 3. Neither setting
    // the level nor the system write of 4 asks the function.
    EXPECT_EQ(gProtectCalls, (std::vector<std::string>(2, "x,write,as-is")));
    EXPECT_EQ(readNum(x), 4);
    for (int i = 0; i < MEV_CAT_COUNT; ++i) MEVV_JumpTab[i] = saved[i];
}

// The value of a is frame A, and inside A the value of b is frame B, so deleting a in the root
// takes both frames with it.
TEST_F(MidTest, DeletingAFrameValueDeletesTheFrameButNeverTheCurrentOne) {
    MNST_ref a(ident("a")), b(ident("b"));
    put(a, A, MFRV_ROOT_FRAME);
    put(b, B, A);

    enter(B);
    gMessages.clear();
    // With B current, A is a parent of the current frame and the deletion is refused before
    // anything changes: a still holds the very same frame cell.
    EXPECT_EQ(errorOf([&] { put(a, nullptr, MFRV_ROOT_FRAME); }), 1070);
    EXPECT_EQ(gMessages.at(0), "Error: Cannot delete the current or a parent frame [delete]");
    MNST_ref still(valueIn(a, MFRV_ROOT_FRAME));
    EXPECT_EQ(still.get(), A.get());

    enter(MFRV_ROOT_FRAME);
    // From the root neither frame is in use. The fixture's references keep both cells alive after
    // the deletion, which is why their names can still be read and show the frames as anonymous.
    put(a, nullptr, MFRV_ROOT_FRAME);
    EXPECT_EQ(frameName(A), "AnonymousFrame");
    EXPECT_EQ(frameName(B), "AnonymousFrame");
    EXPECT_EQ(MID_read_ident_val(a), nullptr);
}

TEST_F(MidTest, OverwritingTheLastHolderOfAFrameClearsItsChildSlot) {
    MNST_ref c(ident("c"));
    MNST_ref C(frame(B, "C"));
    // The child slot does not count as a holder of the frame. When the last real reference goes,
    // the slot has to be emptied, or it would point at a freed cell.
    MMMTheader* body = MNS_frame_body(B);
    ASSERT_EQ(MNS_frame_child(body, 0), C.get());
    put(c, C, B);
    C.reset();  // the value record is the only holder now
    putNum(c, 5, B);
    EXPECT_EQ(MNS_frame_child(body, 0), nullptr);
}

TEST_F(MidTest, PropertyAndValueExcludeEachOther) {
    MNST_ref prop(list({num(0x1123), str("real")}));
    // The first element of the list is an integer, so its low twelve bits are also kept in the
    // flag word of the record: 0x1123 leaves 0x123, as checked below.
    MID_write_ident_property(x, prop);
    EXPECT_EQ(MID_read_ident_val(x), nullptr);
    MNST_ref p(MID_read_ident_property(x));
    EXPECT_EQ(p.get(), prop.get());
    MMMTheader* rec = MID_get_value(x);
    EXPECT_EQ(MNS_value_flags(rec) >> MID_SYS_PROPERTY_SHIFT, 0x123u);

    // Storing a value removes the property and its bits.
    MNST_ref one(num(1));
    // Null is returned since there was no former value; the property that is removed is not handed
    // back in its place.
    EXPECT_EQ(MID_replace_ident_val(x, one, 0, MFRV_ROOT_FRAME, false), nullptr);
    EXPECT_EQ(MID_read_ident_property(x), nullptr);
    EXPECT_EQ(readNum(x), 1);
    EXPECT_EQ(MNS_value_flags(MID_get_value(x)) & (MNS_VALUE_PROPERTY | MID_SYS_PROPERTY_MASK), 0u);
}

TEST_F(MidTest, SystemPropertyBitsComeOnlyFromAnIntegerLedList) {
    struct Case {
        MMMTheader* property;
        uint32_t bits;
    };
    // A start value of 5 makes "left alone" visible: a property that does not qualify keeps 0x5,
    // whereas bits that were cleared would read 0.
    const uint32_t before = 0x5u << MID_SYS_PROPERTY_SHIFT;
    const Case cases[] = {
        {list({num(0xABC), num(0)}), 0xABCu},
        {list({num(0x7001), num(0)}), 0x001u},  // low twelve bits only
        {list({num(3)}), 0x5u},                 // a single element
        {list({str("a"), num(3)}), 0x5u},       // not an integer first
        {num(3), 0x5u},
    };
    for (const Case& c : cases) {
        MNST_ref p(c.property);
        MNST_ref rec(MMMcalloc(MMM_IDENT_VALUE, 4, 1));
        MID_set_value_flags(rec, before | (MID_PROTECT_USER << MTR_PROTECTION_SHIFT));
        MMMTheader* r = rec.get();
        MID_write_sys_property(&r, p);
        EXPECT_EQ(MNS_value_flags(rec) >> MID_SYS_PROPERTY_SHIFT, c.bits);
        // The protection level shares the flag word with the property bits and must come through
        // the write unchanged.
        EXPECT_EQ(MID_get_protection(rec), MID_PROTECT_USER);
    }
}

// properties(args...) with the arguments taken as they stand.
MMMTheader* properties(std::initializer_list<MMMTheader*> args) {
    // The call expression takes over the argument references and c frees them with it, hence the
    // MMMcopy at the call sites for cells that are used again.
    MNST_ref c(call("properties", args));
    return MID_eval_properties(c, MEV_CTX_ARG, MEV_FLAG_AS_IS, ZELV_CAT_NIL);
}

// Each call answers with the property that was there before it, or FAIL when there was none. The
// replies therefore run one step behind: FAIL, FAIL, p, p, q. Passing FAILED as the second
// argument removes the property.
TEST_F(MidTest, PropertiesBuiltInSetsReadsAndRemoves) {
    MNST_ref p(str("p")), q(str("q"));
    MNST_ref r1(properties({MMMcopy(x)}));
    EXPECT_TRUE(MTR_is_cat(r1, DOM_FAIL));
    MNST_ref r2(properties({MMMcopy(x), MMMcopy(p)}));
    EXPECT_TRUE(MTR_is_cat(r2, DOM_FAIL));
    MNST_ref r3(properties({MMMcopy(x)}));
    EXPECT_EQ(r3.get(), p.get());
    MNST_ref r4(properties({MMMcopy(x), MMMcopy(q)}));
    EXPECT_EQ(r4.get(), p.get());
    MNST_ref r5(properties({MMMcopy(x), MMMcopy(ZELV_CAT_FAILED)}));
    EXPECT_EQ(r5.get(), q.get());
    EXPECT_EQ(MID_read_ident_property(x), nullptr);

    // Removing a property that a child never had leaves no record there.
    putNum(x, 1, MFRV_ROOT_FRAME);
    enter(B);
    MNST_ref r6(properties({MMMcopy(x), MMMcopy(ZELV_CAT_FAILED)}));
    EXPECT_TRUE(MTR_is_cat(r6, DOM_FAIL));
    // An empty record in B would hide the root's value, and the read after this would find nothing
    // instead of 1.
    EXPECT_FALSE(hasRecordFor(x, B));
    EXPECT_EQ(readNum(x), 1);
}

TEST_F(MidTest, PropertiesBuiltInRefusals) {
    MNST_ref envName(MTR_new_mmm_string("ENVLIKE"));
    MNST_ref env(MNS_new_ident(envName, 3));
    MNST_ref code(MTR_new_code(MTR_code_fn(+[](MMMTheader* v) { return MMMcopy(v); }), 9950));
    // The write function is what sets this identifier apart from x: with it installed, a property
    // is refused as an illegal argument.
    MID_set_ident_writefunc(env, code);
    putNum(x, 1, MFRV_ROOT_FRAME);

    struct Case {
        std::vector<MMMTheader*> args;
        int32_t error;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{MMMcopy(x), str("p")}, 1047, "Error: Identifier has a value [properties]"},
        {{num(5)}, 1005, "Error: Illegal argument [properties]"},
        {{MMMcopy(env), str("p")}, 1005, "Error: Illegal argument [properties]"},
        {{}, 1004, "Error: Wrong number of arguments [properties]"},
        {{MMMcopy(x), str("p"), str("q")}, 1004, "Error: Wrong number of arguments [properties]"},
    };
    for (const Case& c : cases) {
        gMessages.clear();
        // The expression takes over the cells of the case, so each case can be used once only. An
        // empty argument list gives a call with nothing but its operator.
        MNST_ref callExpr(MTR_build_cat_expr_array(ident("properties"), c.args.size(), c.args.data()));
        MMMfree(*MMMgetPtrAdr(callExpr, 0));  // the operator gained its own reference
        EXPECT_EQ(errorOf([&] {
                      MMMfree(MID_eval_properties(callExpr, MEV_CTX_ARG, MEV_FLAG_AS_IS,
                                                  ZELV_CAT_NIL));
                  }),
                  c.error);
        ASSERT_EQ(gMessages.size(), 1u);
        EXPECT_EQ(gMessages[0], c.message);
    }
    EXPECT_EQ(readNum(x), 1);

    // Protection applies to properties too.
    MNST_ref y(ident("y"));
    // y has no value, only a protected empty record in the root. That is enough to refuse a
    // property asked for from B.
    setProtection(y, MFRV_ROOT_FRAME, MID_PROTECT_ERROR);
    enter(B);
    gMessages.clear();
    EXPECT_EQ(errorOf([&] { MMMfree(properties({MMMcopy(y), str("p")})); }), 1046);
    EXPECT_EQ(gMessages.at(0), "Error: Identifier 'y' is protected [properties]");
}

// ---------------------------------------------------------------------------
// Environment variables
// ---------------------------------------------------------------------------
std::vector<int32_t> gHookSeen;  // -2 for NIL, -3 for null
// Owned by the tests and freed in TearDown. While it is null, the read hook answers that there is
// no value.
MMMTheader* gReadValue = nullptr;

// Returns the value that will be stored: 10 as the default for NIL or null, otherwise the value
// itself. A negative number is noted first and then refused with error 1012.
MMMTheader* writeHook(MMMTheader* v) {
    if (!v || MTR_is_cat(v, DOM_NIL)) {
        gHookSeen.push_back(v ? -2 : -3);
        return num(10);
    }
    gHookSeen.push_back(numValue(v));
    if (numValue(v) < 0) MEV_set_error(1012, "VAR");
    return MMMcopy(v);
}

// The fixed 99 shows that a read asked for a float, whatever gReadValue holds.
MMMTheader* readHook(bool floatWanted) { return floatWanted ? num(99) : MMMcopy(gReadValue); }

class MidEnvTest : public MidTest {
protected:
    void SetUp() override {
        MidTest::SetUp();
        MNST_ref name(MTR_new_mmm_string("VAR"));
        var.reset(MNS_new_ident(name, 3));
        MNST_ref w(MTR_new_code(MTR_code_fn(writeHook), 9951));
        MID_set_ident_writefunc(var, w);
        gHookSeen.clear();
    }
    // The cells held in the globals and in var are released before the base class takes the kernel
    // down. The globals are set to null so that a later test does not meet freed cells.
    void TearDown() override {
        MMMfree(gReadValue);
        gReadValue = nullptr;
        MMMfree(MIDV_env_list);
        MIDV_env_list = nullptr;
        var.reset();
        MidTest::TearDown();
    }
    // Kept apart from SetUp because a read hook takes the place of the stored value in ordinary
    // reads, and the other tests want to see what was stored.
    void addReadHook() {
        MNST_ref r(MTR_new_code(MTR_code_fn(readHook), 9952));
        MID_set_ident_readfunc(var, r);
    }
    MNST_ref var;
};

TEST_F(MidEnvTest, WriteHookChecksAndConvertsEveryValue) {
    putNum(var, 3, MFRV_ROOT_FRAME);
    EXPECT_EQ(numIn(var, MFRV_ROOT_FRAME), 3);
    // The hook raises its error before anything is stored, so the 3 written earlier stays.
    EXPECT_EQ(errorOf([&] { putNum(var, -1, MFRV_ROOT_FRAME); }), 1012);
    EXPECT_EQ(numIn(var, MFRV_ROOT_FRAME), 3);
    put(var, ZELV_CAT_NIL, MFRV_ROOT_FRAME, MID_NIL_DELETES);  // the default
    EXPECT_EQ(numIn(var, MFRV_ROOT_FRAME), 10);
    // Deleting also goes through the hook, which answers 10, so the variable ends with its default
    // and not without a value.
    put(var, nullptr, MFRV_ROOT_FRAME);
    EXPECT_EQ(gHookSeen, (std::vector<int32_t>{3, -1, -2, -3}));
    EXPECT_EQ(readNum(var), 10);  // no read hook: the stored value
    EXPECT_FALSE(MID_is_unused_ident(nullptr, var, nullptr));
}

TEST_F(MidEnvTest, ReadHookAnswersReads) {
    addReadHook();
    putNum(var, 3, MFRV_ROOT_FRAME);
    EXPECT_EQ(MID_read_ident_val(var), nullptr);  // no value: stays symbolic
    gReadValue = num(42);
    EXPECT_EQ(readNum(var), 42);
    // Passing true consults the hook and gives 42; passing false for the same frame gives the
    // stored 3.
    MNST_ref viaFrame(MID_read_ident_val(var, MFRV_ROOT_FRAME, true));
    EXPECT_EQ(numValue(viaFrame), 42);
    MNST_ref stored(MID_read_ident_val(var, MFRV_ROOT_FRAME, false));
    EXPECT_EQ(numValue(stored), 3);
    MNST_ref f(MID_read_ident_float_val(var));
    EXPECT_EQ(numValue(f), 99);
    EXPECT_EQ(MID_read_ident_float_val(x), nullptr);
}

TEST_F(MidEnvTest, ReapplyPutsTheCurrentFramesValueBackIntoEffect) {
    putNum(var, 1, MFRV_ROOT_FRAME);
    putNum(var, 7, B);
    enter(B);
    gHookSeen.clear();
    // The new 4 goes to the root, but B is current and has its own 7. The hook therefore sees 4
    // for the check and then 7 again, so that the setting in effect is the one B sees.
    MMMfree(MID_replace_ident_val(var, MNST_ref(num(4)), 0, MFRV_ROOT_FRAME, true));
    EXPECT_EQ(gHookSeen, (std::vector<int32_t>{4, 7}));
    EXPECT_EQ(numIn(var, MFRV_ROOT_FRAME), 4);
    EXPECT_EQ(numIn(var, B), 7);

    // The same walk for every variable of the environment list.
    MIDV_env_list = list({MMMcopy(var)});
    enter(A);
    gHookSeen.clear();
    MID_updateEnvValues();
    // A has no record of its own, so the value visible from it is the root's 4. The hook gets it
    // once, and the walk makes no record in A.
    EXPECT_EQ(gHookSeen, (std::vector<int32_t>{4}));
    EXPECT_FALSE(hasRecordFor(var, A));
}

TEST_F(MidTest, UnusedIdentifiersHaveNoOwnerValueOrProtection) {
    MMMTheader* u = ident("unused_one");
    MMMfree(u);  // the table keeps it
    EXPECT_TRUE(MID_is_unused_ident(nullptr, u, nullptr));
    putNum(u, 1, A);
    EXPECT_FALSE(MID_is_unused_ident(nullptr, u, nullptr));
    put(u, nullptr, A);
    // A record without a value does not count as use, but a protection level on such a record
    // does, as the next step shows.
    EXPECT_TRUE(MID_is_unused_ident(nullptr, u, nullptr));  // an empty record
    setProtection(u, A, MID_PROTECT_WARNING);
    EXPECT_FALSE(MID_is_unused_ident(nullptr, u, nullptr));
    EXPECT_FALSE(MID_is_unused_ident(nullptr, x, nullptr));  // held by the fixture
}

// The warning of level Warning goes to the output.
class MidWarningTest : public ::testing::Test {
protected:
    void SetUp() override {
        kxout::setUp();
        kxtest::add("MFR");
        kxtest::add("MID/ident");
    }
    void TearDown() override {
        kxout::tearDown();
    }
};

TEST_F(MidWarningTest, WarningLevelPrintsOncePerWriteAndSystemWritesAreQuiet) {
    MNST_ref w(ident("w"));
    putNum(w, 1, MFRV_ROOT_FRAME);
    setProtection(w, MFRV_ROOT_FRAME, MID_PROTECT_WARNING);
    // The client is switched on and the output emptied after the set-up, so that just the writes
    // below are recorded.
    kxout::gHasClient = true;
    kxout::gSent.clear();
    putNum(w, 2, MFRV_ROOT_FRAME);
    EXPECT_EQ(kxout::gSent,
              (std::vector<std::string>{"_wrn|_txt|\nWarning: protected variable w overwritten\n"}));
    EXPECT_EQ(readNum(w), 2);
    putNum(w, 3, MFRV_ROOT_FRAME, MID_SYSTEM_WRITE);
    // The size stays at one because the system write adds no second warning. In both cases the
    // write itself goes through.
    EXPECT_EQ(kxout::gSent.size(), 1u);
    EXPECT_EQ(readNum(w), 3);
}

}  // namespace
