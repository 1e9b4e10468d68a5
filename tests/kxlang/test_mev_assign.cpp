// Assignment, deletion, save and share: plain, multiple and indexed
// targets, remember tables, naming of procedures, protection, and the
// exact restoration of every holder after a failed indexed assignment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/msy_register.h"
#include "lang/mev_assign.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "store/mam_assoc.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

#include "doubles_stmt.h"
#include "doubles_fixture.h"

namespace {

using kxstmt::gMessages;
using kxstmt::lastMessage;
using kxstmt::run;
using kxstmt::show;
using kxstmt::valueOf;

class AssignTest : public kxtest::DoublesTest<kxstmt::setUp, kxstmt::tearDown> {
protected:

    // The identifier name (a new reference).
    static MMMTheader* id(const char* name) { return MTR_new_cat_ident(name); }

    // The value of name stored for exactly frame, shown.
    static std::string valueIn(const char* name, MMMTheader* frame) {
        MNST_ref i(id(name));
        MNST_ref v(MID_read_ident_val(i.get(), frame, false));
        return show(v.get());
    }
    static bool hasRecord(const char* name, MMMTheader* frame) {
        MNST_ref i(id(name));
        return MAM_in(*MMMgetPtrAdr(MNS_ident_record(i.get()), MNS_REC_VALUES), frame, nullptr);
    }
    // The cell name holds (the identifier keeps it alive).
    static MMMTheader* valueCell(const char* name) {
        MNST_ref i(id(name));
        MNST_ref v(MID_read_ident_val(i.get()));
        return v.get();
    }
    // Enters a new child frame of the root named name.
    static void enterChild(const char* name) {
        run((std::string("_frame(") + name + "):").c_str());
        ASSERT_NE(MFRV_CURRENT_FRAME, MFRV_ROOT_FRAME);
    }
    // A new unnamed procedure: 13 sons, all NIL but the interpreter.
    static MMMTheader* unnamedProc() {
        MMMTheader* p = MTR_new_proc();
        *MMMgetPtrAdr(p, 0) = MMMcopy(MEVV_INTERPRETER);
        for (size_t i = 1; i < MTR_PROC_SONS; ++i) *MMMgetPtrAdr(p, i) = MMMcopy(ZELV_CAT_NIL);
        MSG_sig(p);
        return p;
    }
    // Evaluates _assign(target, value) at statement level (references
    // taken over).
    static void assignDirect(MMMTheader* target, MMMTheader* value) {
        MNST_ref op(id("_assign"));
        MNST_ref stmt(MTR_build_cat_expr(op.get(), 2, target, value));
        MMMfree(MEV_main_eval(stmt.get(), false, false, false));
    }
};

TEST_F(AssignTest, PlainAndMultipleAssignment) {
    EXPECT_EQ(run("a := 1"), "1");
    EXPECT_EQ(run("(a := 2) + 1"), "3");
    EXPECT_EQ(valueOf("a"), "2");
    EXPECT_EQ(run("[a, b] := [3, 4]: a; b"), "3; 4");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];

    EXPECT_EQ(run("[a, b] := [1]"), "");
    EXPECT_EQ(lastMessage(), "Error: Invalid left-hand side [_assign]");
    EXPECT_EQ(run("[a, b] := 5"), "");
    EXPECT_EQ(lastMessage(), "Error: Invalid left-hand side [_assign]");
    EXPECT_EQ(valueOf("a"), "3");

    // A wrong number of sons, and a target that cannot be assigned.
    MNST_ref op(id("_assign"));
    MNST_ref one(MTR_new_cat_expr(op.get(), 1, ZELV_CAT_NIL));
    EXPECT_EQ(MEV_main_eval(one.get(), false, false, false), nullptr);
    EXPECT_EQ(lastMessage(), "Error: Wrong number of arguments [_assign]");
    assignDirect(ZELV_services.new_int(1), ZELV_services.new_int(2));
    EXPECT_EQ(lastMessage(), "Error: Invalid left-hand side [_assign]");
}

TEST_F(AssignTest, IndexedAssignmentMakesTablesWhereNoContainerTakesTheEntry) {
    run("x[1] := 5");
    EXPECT_EQ(valueOf("x"), "table(1=5)");
    run("y := f(a): y[1] := 5");
    EXPECT_EQ(valueOf("y"), "table(1=5)");
    run("z := 7: z[2] := 3");
    EXPECT_EQ(valueOf("z"), "table(2=3)");
    run("w[1][2] := 4");
    EXPECT_EQ(valueOf("w"), "table(1=table(2=4))");
    run("T := x: T[1] := 6: T[\"k\"] := 7");
    EXPECT_EQ(valueOf("T"), "table(1=6, \"k\"=7)");
    EXPECT_EQ(valueOf("x"), "table(1=5)");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
}

TEST_F(AssignTest, ListsChangeInPlaceUnlessShared) {
    // The last assigned value also refers to the list until the next one.
    run("L := [1, 2, 3]: other := 0:");
    MMMTheader* before = valueCell("L");
    run("L[2] := 9:");
    EXPECT_EQ(valueCell("L"), before) << "an unshared list is changed in place";
    EXPECT_EQ(valueOf("L"), "[1, 9, 3]");

    run("M := L: L[2] := 7:");
    EXPECT_EQ(valueOf("L"), "[1, 7, 3]");
    EXPECT_EQ(valueOf("M"), "[1, 9, 3]");

    run("N := [[1, 2], [3]]: N[1][2] := 0: N[-1] := 4:");
    EXPECT_EQ(valueOf("N"), "[[1, 0], 4]");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
}

TEST_F(AssignTest, AChildFrameGetsTheChangedContainerAndTheRootKeepsItsOwn) {
    run("x := [1, 2]:");
    MMMTheader* root = MFRV_ROOT_FRAME;
    enterChild("child");
    run("x[1] := 5:");
    EXPECT_EQ(valueOf("x"), "[5, 2]");
    EXPECT_EQ(valueIn("x", root), "[1, 2]");
    EXPECT_EQ(valueIn("x", MFRV_CURRENT_FRAME), "[5, 2]");
}

TEST_F(AssignTest, AFailedIndexedAssignmentRestoresEveryHolderWhereItWas) {
    // In a child frame the list lives in the root frame only: after the
    // failure the child still has no value of its own.
    run("x := [1, 2]:");
    MMMTheader* root = MFRV_ROOT_FRAME;
    MMMTheader* list = valueCell("x");
    enterChild("child");
    run("x[5] := 1:");
    EXPECT_EQ(lastMessage(), "Error: Invalid index [_assign]");
    EXPECT_FALSE(hasRecord("x", MFRV_CURRENT_FRAME));
    EXPECT_EQ(valueCell("x"), list);
    EXPECT_EQ(valueIn("x", root), "[1, 2]");

    // A value of its own in the current frame comes back unchanged.
    run("y := [[1, 2], [3]]:");
    MMMTheader* y = valueCell("y");
    gMessages.clear();
    run("y[2][5] := 0:");
    EXPECT_EQ(lastMessage(), "Error: Invalid index [_assign]");
    EXPECT_EQ(valueCell("y"), y);
    EXPECT_EQ(valueOf("y"), "[[1, 2], [3]]");

    // An unassigned identifier stays unassigned.
    gMessages.clear();
    run("delete u[1]:");
    EXPECT_EQ(lastMessage(), "Error: Illegal argument [delete]");
    EXPECT_FALSE(hasRecord("u", MFRV_CURRENT_FRAME));
    EXPECT_EQ(valueOf("u"), "<null>");

    // A property the identifier held instead of a value is kept.
    MNST_ref pid(id("pr"));
    MNST_ref prop(MTR_new_cat_string("positive"));
    MID_write_ident_property(pid.get(), prop.get());
    gMessages.clear();
    run("delete pr[1]:");
    EXPECT_EQ(lastMessage(), "Error: Illegal argument [delete]");
    MNST_ref kept(MID_read_ident_property(pid.get()));
    EXPECT_EQ(show(kept.get()), "\"positive\"");

    // An element taken out of a list goes back into it.
    run("v := [f(a), 2]: e := f(a):");
    MMMTheader* v = valueCell("v");
    gMessages.clear();
    run("delete v[1][1]:");
    EXPECT_EQ(lastMessage(), "Error: Illegal argument [delete]");
    EXPECT_EQ(valueCell("v"), v);
    EXPECT_EQ(valueOf("v"), "[f(a), 2]");
    gMessages.clear();
    run("delete e[1]:");
    EXPECT_EQ(lastMessage(), "Error: Illegal argument [delete]");
    EXPECT_EQ(valueOf("e"), "f(a)");

    // A string whose indexing fails on the way in (no ninth character)
    // or at the innermost level, with the outer level already taken out.
    run("s := \"abc\":");
    gMessages.clear();
    run("s[9][1] := \"z\":");
    EXPECT_EQ(lastMessage(), "Error: Invalid left-hand side [_assign]");
    EXPECT_EQ(valueOf("s"), "\"abc\"");
    gMessages.clear();
    run("s[1][0] := \"z\":");
    EXPECT_EQ(lastMessage(), "Error: Invalid index [_assign]");
    EXPECT_EQ(valueOf("s"), "\"abc\"");
    run("s[1][1] := \"z\":");
    EXPECT_EQ(valueOf("s"), "\"zbc\"");
}

TEST_F(AssignTest, ADeeplyNestedTargetIsARecursionErrorNotACrash) {
    run("x := [1]:");
    MNST_ref index(id("_index"));
    MNST_ref target(id("x"));
    for (int i = 0; i < 100000; ++i)
        target.reset(MTR_build_cat_expr(index.get(), 2, target.release(), ZELV_services.new_int(1)));
    assignDirect(target.release(), ZELV_services.new_int(2));
    EXPECT_EQ(lastMessage(), "Error: Recursive definition [See ?MAXLEVEL]");
    EXPECT_EQ(valueOf("x"), "[1]");
}

TEST_F(AssignTest, FailedAssignmentsLeaveNoCellsBehind) {
    run("L := [1, [2, 3]]: T[1] := [4]:");
    const auto once = [] {
        for (const char* text : {"L[2][1] := 7:", "L[2][9] := 0:", "T[1][1] := 5:", "T[1][3] := 1:",
                                 "delete q[1]:", "delete L[1][1]:"})
            run(text);
    };
    once();
    const size_t used = MMMused_memory();
    for (int i = 0; i < 20; ++i) once();
    EXPECT_EQ(MMMused_memory(), used);
    EXPECT_EQ(valueOf("L"), "[1, [7, 3]]");
    EXPECT_EQ(valueOf("T"), "table(1=[5])");
}

TEST_F(AssignTest, AssignmentToACallFillsTheRememberTable) {
    run("f(2) := 5:");
    MMMTheader* f = valueCell("f");
    ASSERT_TRUE(MTR_is_cat(f, DOM_PROC));
    EXPECT_EQ(show(f), "proc(f)");
    EXPECT_EQ(MTR_cat_flags(f) & 0x48, 0x48);
    EXPECT_EQ(show(*MMMgetPtrAdr(f, 4)), "table(2=5)");
    EXPECT_EQ(run("f(2); f(3)"), "5; f(3)");
    run("f(3) := 6:");
    EXPECT_EQ(run("f(2); f(3)"), "5; 6");
    EXPECT_EQ(valueCell("f"), f) << "the procedure is changed in place";

    // The remember table of a built-in.
    run("visit(1) := 9:");
    EXPECT_EQ(run("visit(1)"), "9");
    EXPECT_TRUE(kxstmt::gVisits.empty());
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
}

TEST_F(AssignTest, UnnamedProceduresAreNamedAfterTheirTarget) {
    assignDirect(id("f"), unnamedProc());
    EXPECT_EQ(valueOf("f"), "proc(f)");
    run("g := f:");
    EXPECT_EQ(valueOf("g"), "proc(f)");

    // Into a container the whole target names it.
    assignDirect(MTR_build_cat_expr(MNST_ref(id("_index")).get(), 2, id("L"),
                                    ZELV_services.new_int(1)),
                 unnamedProc());
    EXPECT_EQ(valueOf("L"), "table(1=proc(_index(L, 1)))");

    // A shared procedure is named in a copy of its own.
    MNST_ref h(id("h"));
    MNST_ref p(unnamedProc());
    MNST_ref named(MES_name_proc(h.get(), p.get(), true));
    EXPECT_NE(named.get(), p.get());
    EXPECT_EQ(show(p.get()), "proc(NIL)");
    EXPECT_EQ(show(named.get()), "proc(h)");
    MNST_ref kept(MES_name_proc(h.get(), named.get(), true));
    EXPECT_EQ(kept.get(), named.get());
    // A single target names only identifiers and local variables.
    MNST_ref call(MTR_build_cat_expr(h.get(), 1, ZELV_services.new_int(1)));
    MNST_ref unnamed(MES_name_proc(call.get(), p.get(), true));
    EXPECT_EQ(unnamed.get(), p.get());
}

TEST_F(AssignTest, Deletion) {
    run("L := [1, 2, 3]: delete L[2]:");
    EXPECT_EQ(valueOf("L"), "[1, 3]");
    run("a := 1: b := 2: delete a, b:");
    EXPECT_EQ(valueOf("a"), "<null>");
    EXPECT_EQ(valueOf("b"), "<null>");
    run("T[1] := 1: T[2] := 2: delete T[1]:");
    EXPECT_EQ(valueOf("T"), "table(2=2)");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];

    MNST_ref op(id("_delete"));
    MNST_ref none(MTR_new_cat_expr_array(op.get(), 0, nullptr));
    EXPECT_EQ(MEV_main_eval(none.get(), false, false, false), nullptr);
    EXPECT_EQ(lastMessage(), "Error: Wrong number of arguments [delete]");
}

TEST_F(AssignTest, ProtectionLevelsOfDeletionAndSystemDeletion) {
    const auto protect = [](const char* name, uint32_t level) {
        MNST_ref i(id(name));
        MMMTheader* rec = MID_get_write_record(i.get(), MID_SYSTEM_WRITE, "", MFRV_CURRENT_FRAME);
        MID_set_protection(rec, level);
    };
    run("p := 1: q := 1: r := 1:");
    protect("p", MID_PROTECT_ERROR);
    protect("q", MID_PROTECT_ERROR);
    protect("r", MID_PROTECT_ALWAYS);

    // Deletion applies the protection, the system form skips it.
    run("delete p:");
    EXPECT_EQ(lastMessage().rfind("Error: ", 0), 0u) << lastMessage();
    EXPECT_EQ(valueOf("p"), "1");
    gMessages.clear();
    run("sysdelete(q):");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
    EXPECT_EQ(valueOf("q"), "<null>");
    run("p[1] := 2:");
    EXPECT_EQ(valueOf("p"), "1");
    run("sysassign(p, 2):");
    EXPECT_EQ(valueOf("p"), "2");

    // Level 4 refuses both.
    run("delete r:");
    EXPECT_EQ(lastMessage().rfind("Error: ", 0), 0u) << lastMessage();
    run("sysdelete(r):");
    EXPECT_EQ(valueOf("r"), "1");
    run("r[1] := 2:");
    EXPECT_EQ(valueOf("r"), "1");
}

TEST_F(AssignTest, SlotsOfFrames) {
    enterChild("child");
    run("::v := 5:");
    EXPECT_EQ(valueIn("v", MFRV_ROOT_FRAME), "5");
    EXPECT_FALSE(hasRecord("v", MFRV_CURRENT_FRAME));
    run("::w[1] := 2:");
    EXPECT_EQ(valueIn("w", MFRV_ROOT_FRAME), "table(1=2)");
    EXPECT_TRUE(gMessages.empty()) << gMessages[0];
    run("x := 3: x::s := 1:");
    EXPECT_EQ(lastMessage().rfind("Error: Unknown slot", 0), 0u) << lastMessage();
    EXPECT_EQ(valueOf("x"), "3");
}

TEST_F(AssignTest, SaveAndShare) {
    EXPECT_EQ(run("share()"), "NULL");
    EXPECT_TRUE(MES_take_share_request());
    EXPECT_FALSE(MES_take_share_request());
    run("share(1):");
    EXPECT_EQ(lastMessage(), "Error: Wrong number of arguments [share]");
    run("save a:");
    EXPECT_EQ(lastMessage(), "Error: Function call not allowed on interactive level [save]");
}

TEST_F(AssignTest, StatementPrologue) {
    MNST_ref stmt(MTR_build_cat_expr(MNST_ref(id("_assign")).get(), 2, id("a"),
                                     ZELV_services.new_int(1)));
    // Normalise-only and the LEVEL limit give the statement as it stands.
    MNST_ref same(MES_eval_assign(stmt.get(), 1, MEV_FLAG_NORMALISE, nullptr));
    EXPECT_EQ(same.get(), stmt.get());
    MEVV_LEVEL = 5;
    MEVV_ACT_DEPTH = 5;
    MNST_ref atLevel(MES_eval_assign(stmt.get(), 1, 0, nullptr));
    EXPECT_EQ(atLevel.get(), stmt.get());
    MEVV_LEVEL = 100;
    MEVV_ACT_DEPTH = MEVV_MAXLEVEL;
    EXPECT_THROW(MES_eval_assign(stmt.get(), 1, 0, nullptr), MEVT_error);
    EXPECT_EQ(lastMessage(), "Error: Recursive definition [See ?MAXLEVEL]");
    MEVV_ACT_DEPTH = 0;
    MEVV_ERROR = 0;
    EXPECT_EQ(valueOf("a"), "<null>");
}

}  // namespace
