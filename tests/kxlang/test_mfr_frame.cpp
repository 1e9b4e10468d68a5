// Frames: the root and current frame, the built-ins _frame, _parentFrame
// and _rootFrame through the evaluator, printed paths, child slots, frame
// slots and client contexts.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "lang/mid_ident.h"
#include "base/zel_hooks.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"

#include "doubles_ident.h"
#include "kernel_error.h"

namespace {

using namespace kxident;

using kxtest::errorOf;

std::vector<std::string> gPaths;
bool gClientActive = true;
int gClientDummy = 0;

// Returning null means that no client is active. Tests switch gClientActive off to see that a
// frame change is then not sent.
MCLT_client* fakeClient() {
    return gClientActive ? reinterpret_cast<MCLT_client*>(&gClientDummy) : nullptr;
}
void recordPath(MCLT_client*, const char* path) { gPaths.emplace_back(path); }

std::string nameOf(MMMTheader* f) { return MSR_get_string(MNS_frame_name(f)); }

// A frame below parent that is recorded nowhere else (new reference).
MMMTheader* bareFrame(MMMTheader* parent, const char* name) {
    // The new frame takes over the reference to its parent, so the caller's own has to be copied
    // first.
    return MTR_new_cat_frame(MMMcopy(parent), str(name));
}

// The evaluator with the dispatch entries these tests reach, and the three
// built-ins bound to their names.
class MfrTest : public ::testing::Test {
protected:
    // The kernel is started first, then the dispatch table is saved and only then overwritten, so
    // TearDown can put back exactly what was there. gPaths and gMessages are emptied last, so that
    // nothing from the set-up counts in a test.
    void SetUp() override {
        setUp();
        kxtest::add("MFR");
        kxtest::add("MID/ident");
        for (size_t i = 0; i < savedJump.size(); ++i) savedJump[i] = MEVV_JumpTab[i];
        MEVV_JumpTab[DOM_INT] = MEV_eval_cat_apm;
        MEVV_JumpTab[DOM_STRING] = MEV_eval_cat_string;
        MEVV_JumpTab[DOM_FRAME] = MEV_eval_cat_frame;
        MEVV_JumpTab[DOM_IDENT] = MEV_eval_ident;
        MEVV_JumpTab[DOM_EXPR] = MEV_eval_expr;
        MEVV_JumpTab[DOM_EXEC] = MEV_eval_cat_exec;
        MEV_init_LegalOpTab();
        MEVV_LEVEL = 100;
        MEVV_MAXLEVEL = 100;
        MEVV_ACT_DEPTH = 0;
        MEVV_ERROR = 0;

        bind("_frame", MFR_eval_frame, 150);
        bind("_rootFrame", MFR_eval_rootFrame, 151);
        bind("_parentFrame", MFR_eval_parentFrame, 152);

        // Saves the service table before act_client is replaced; resetting the pointer in TearDown
        // puts the table back.
        savedServices = std::make_unique<kxtest::SavedServices>();
        ZELV_services.act_client = fakeClient;
        gClientActive = true;
        savedSend = MFRV_send_frame_changed;
        MFRV_send_frame_changed = recordPath;
        gPaths.clear();
        gMessages.clear();
    }
    void TearDown() override {
        // The real hook and services return before the current frame is set to the root, so this
        // last change is not recorded. The root must be current before tearDown, since the frames
        // of a test may be gone by then.
        MFRV_send_frame_changed = savedSend;
        savedServices.reset();
        MFR_change_currentFrame(MFRV_ROOT_FRAME, false);
        for (size_t i = 0; i < savedJump.size(); ++i) MEVV_JumpTab[i] = savedJump[i];
        MEVV_ACT_DEPTH = 0;
        MEVV_ERROR = 0;
        tearDown();
    }

    // Builds the function cell of a built-in by hand: the code with its number, its name as the
    // third operand and NIL in the two others. It is stored as the value of the identifier in the
    // root frame, with the system's right to write.
    static void bind(const char* name, MEVT_builtin_fn fn, int32_t code) {
        MNST_ref exec(MTR_new_cat_exec(4));
        *MMMgetPtrAdr(exec, 0) = MTR_new_code(MTR_code_fn(fn), code);
        *MMMgetPtrAdr(exec, 1) = MMMcopy(ZELV_CAT_NIL);
        *MMMgetPtrAdr(exec, 2) = str(name);
        *MMMgetPtrAdr(exec, 3) = MMMcopy(ZELV_CAT_NIL);
        // The signature is computed from the operands, so it must wait until all four are in
        // place.
        MSG_sig(exec);
        MNST_ref id(ident(name));
        MMMfree(MID_replace_ident_val(id, exec, MID_SYSTEM_WRITE, MFRV_ROOT_FRAME, false));
    }

    // Evaluates a call built from name and args at context 22.
    static MMMTheader* run(const char* name, std::initializer_list<MMMTheader*> args,
                           int32_t flags = 0) {
        // The call takes over the references in args, which is why callers pass MMMcopy of cells
        // that they go on using. The handle c frees the call after the evaluation, and the result
        // is a new reference for the caller.
        MNST_ref c(call(name, args));
        return MEV_eval(c, MEV_CTX_ARG, flags);
    }

    std::array<MEVT_eval_fn, MEV_CAT_COUNT> savedJump{};
    std::unique_ptr<kxtest::SavedServices> savedServices;
    MFRT_frame_changed_hook savedSend = nullptr;
};

TEST_F(MfrTest, RootFrameIsCurrentAfterStartUp) {
    EXPECT_EQ(nameOf(MFRV_ROOT_FRAME), "::");
    EXPECT_TRUE(MTR_is_cat(MNS_frame_parent(MFRV_ROOT_FRAME), DOM_NIL));
    EXPECT_EQ(MFRV_CURRENT_FRAME, MFRV_ROOT_FRAME);
    EXPECT_EQ(ZELV_services.current_frame(), MFRV_ROOT_FRAME);
    // The built-in answers the root itself for the root's parent, although the cell's own parent
    // entry is NIL, as checked above.
    MNST_ref parent(run("_parentFrame", {}));
    EXPECT_EQ(parent.get(), MFRV_ROOT_FRAME);
    MNST_ref root(run("_rootFrame", {}));
    EXPECT_EQ(root.get(), MFRV_ROOT_FRAME);
    EXPECT_EQ(MFR_frame_path(MFRV_ROOT_FRAME), "::");
}

// Walks down two levels, up, down again and back to the root. Each _frame call either creates a
// frame or enters one that exists, and the paths recorded in gPaths show at the end which of the
// calls changed the current frame.
TEST_F(MfrTest, FrameCreatesBelowTheCurrentFrameAndEntersExistingOnes) {
    MNST_ref a(ident("a"));
    MNST_ref outer(run("_frame", {MMMcopy(a)}));
    ASSERT_TRUE(MNS_is_frame(outer));
    EXPECT_EQ(MFRV_CURRENT_FRAME, outer.get());
    EXPECT_EQ(nameOf(outer), "a");
    EXPECT_EQ(MNS_frame_parent(outer), MFRV_ROOT_FRAME);
    MNST_ref held(valueIn(a, MFRV_ROOT_FRAME));
    EXPECT_EQ(held.get(), outer.get());
    // Frames directly below the root are not recorded in its slots.
    EXPECT_EQ(MNS_frame_child(MNS_frame_body(MFRV_ROOT_FRAME), 0), nullptr);

    // Inside a, a has no value of its own: a further frame a below it.
    MNST_ref inner(run("_frame", {MMMcopy(a)}));
    EXPECT_EQ(MNS_frame_parent(inner), outer.get());
    EXPECT_EQ(MNS_frame_child(MNS_frame_body(outer), 0), inner.get());
    EXPECT_EQ(MNS_frame_next_free(MNS_frame_body(outer)), 1);

    // Back to the parent, then into the existing inner frame by name.
    MNST_ref back(run("_frame", {call("_parentFrame", {})}));
    EXPECT_EQ(back.get(), outer.get());
    // The current frame is outer, where a already has the inner frame as its value. It is entered
    // and no second frame is made, so slot 1 of outer stays empty.
    MNST_ref again(run("_frame", {MMMcopy(a)}));
    EXPECT_EQ(again.get(), inner.get());
    EXPECT_EQ(MNS_frame_child(MNS_frame_body(outer), 1), nullptr);

    // _frame() and entering the current frame change nothing.
    const size_t sent = gPaths.size();
    MNST_ref same(run("_frame", {}));
    EXPECT_EQ(same.get(), inner.get());
    MNST_ref self(ident("self"));
    // Gives self, inside the inner frame, that same frame as its value, so that _frame(self) names
    // the current frame.
    MMMfree(MID_replace_ident_val(self, inner, 0, inner, false));
    MNST_ref same2(run("_frame", {MMMcopy(self)}));
    EXPECT_EQ(same2.get(), inner.get());
    EXPECT_EQ(gPaths.size(), sent);

    MNST_ref root(run("_frame", {call("_rootFrame", {})}));
    EXPECT_EQ(MFRV_CURRENT_FRAME, MFRV_ROOT_FRAME);
    EXPECT_EQ(gPaths, (std::vector<std::string>{"::a", "::a::a", "::a", "::a::a", "::"}));
}

// Here v holds 5 in the current frame, which is no frame to enter. _frame(v) therefore makes a new
// frame and puts it in the place of the 5.
TEST_F(MfrTest, FrameReplacesANonFrameValueOfTheCurrentFrameOnly) {
    MNST_ref v(ident("v"));
    MNST_ref five(num(5));
    MMMfree(MID_replace_ident_val(v, five, 0, MFRV_ROOT_FRAME, false));
    MNST_ref f(run("_frame", {MMMcopy(v)}));
    ASSERT_TRUE(MNS_is_frame(f));
    MNST_ref now(valueIn(v, MFRV_ROOT_FRAME));
    EXPECT_EQ(now.get(), f.get());
}

TEST_F(MfrTest, BuiltInRefusals) {
    MNST_ref p(ident("p"));
    // Protects p in the root frame, so that recording a new frame as its value fails with error
    // 1046 under the name _assign.
    MID_set_protection(MID_get_write_record(p, MID_SYSTEM_WRITE, "_assign", MFRV_ROOT_FRAME),
                       MID_PROTECT_ERROR);
    struct Case {
        const char* name;
        std::vector<MMMTheader*> args;
        int32_t error;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"_frame", {num(1)}, 1005, "Error: Illegal argument [frame]"},
        {"_frame", {call("g", {num(1)})}, 1005, "Error: Illegal argument [frame]"},
        {"_frame", {ident("a"), ident("b")}, 1004, "Error: Wrong number of arguments [frame]"},
        {"_frame", {MMMcopy(p)}, 1046, "Error: Identifier 'p' is protected [_assign]"},
        {"_parentFrame", {num(1)}, 1004, "Error: Wrong number of arguments [parentFrame]"},
        {"_rootFrame", {num(1)}, 1004, "Error: Wrong number of arguments [rootFrame]"},
    };
    for (const Case& c : cases) {
        gMessages.clear();
        MNST_ref op(ident(c.name));
        MNST_ref e(MTR_build_cat_expr_array(op, c.args.size(), c.args.data()));
        // Beyond the error number, each case must give exactly one message and leave the root
        // frame current. For the protected p this means that the write is refused before the new
        // frame is entered.
        EXPECT_EQ(errorOf([&] { MMMfree(MEV_eval(e, MEV_CTX_ARG, 0)); }), c.error) << c.message;
        ASSERT_EQ(gMessages.size(), 1u);
        EXPECT_EQ(gMessages[0], c.message);
        EXPECT_EQ(MFRV_CURRENT_FRAME, MFRV_ROOT_FRAME);
    }
    EXPECT_TRUE(gPaths.empty());
}

TEST_F(MfrTest, FrameObeysMaxLevelAndNormaliseOnly) {
    MNST_ref v(ident("v"));
    MNST_ref five(num(5));
    MMMfree(MID_replace_ident_val(v, five, 0, MFRV_ROOT_FRAME, false));
    MNST_ref frameOfV(call("_frame", {MMMcopy(v)}));
    // MFR_eval_frame is called directly and not through MEV_eval, so the depth error 1010 arises
    // within the built-in itself.
    MEVV_ACT_DEPTH = MEVV_MAXLEVEL;
    EXPECT_EQ(errorOf([&] {
                  MMMfree(MFR_eval_frame(frameOfV, MEV_CTX_ARG, 0, ZELV_CAT_NIL));
              }),
              1010);
    EXPECT_EQ(gMessages.at(0), "Error: Recursive definition [See ?MAXLEVEL]");
    MEVV_ACT_DEPTH = 0;

    // With the normalise-only flag the call comes back as an expression, and the frame n is not
    // entered.
    MNST_ref c(call("_frame", {ident("n")}));
    MNST_ref r(MEV_eval(c, MEV_CTX_ARG, MEV_FLAG_NORMALISE));
    EXPECT_TRUE(MTR_is_cat(r, DOM_EXPR));
    EXPECT_EQ(MFRV_CURRENT_FRAME, MFRV_ROOT_FRAME);
}

// A name that reads as an identifier is printed bare. One with a blank or a leading digit gets
// backquotes, and a backquote inside is doubled: x`y becomes `x``y`. An empty name adds nothing
// after its two colons.
TEST_F(MfrTest, PrintedPathQuotesNamesThatAreNotIdentifiers) {
    MNST_ref f1(bareFrame(MFRV_ROOT_FRAME, "_ok1"));
    MNST_ref f2(bareFrame(f1, "b c"));
    MNST_ref f3(bareFrame(f2, "x`y"));
    MNST_ref f4(bareFrame(f3, "1a"));
    MNST_ref f5(bareFrame(f4, ""));
    EXPECT_EQ(MFR_frame_path(f4), "::_ok1::`b c`::`x``y`::`1a`");
    EXPECT_EQ(MFR_frame_path(f5), "::_ok1::`b c`::`x``y`::`1a`::");

    // Of these three changes only the first is sent. The second finds no active client and the
    // third passes false, so gPaths holds the path of f3 alone.
    MFR_change_currentFrame(f3, true);
    gClientActive = false;
    MFR_change_currentFrame(f4, true);
    MFR_change_currentFrame(f5, false);
    EXPECT_EQ(gPaths, (std::vector<std::string>{"::_ok1::`b c`::`x``y`"}));
    gClientActive = true;
    MFR_reset();
    EXPECT_EQ(MFRV_CURRENT_FRAME, MFRV_ROOT_FRAME);
    EXPECT_EQ(gPaths.back(), "::");
}

TEST_F(MfrTest, NinthChildGrowsTheSlotsAndTheFrameKeepsItsValues) {
    MNST_ref P(bareFrame(MFRV_ROOT_FRAME, "P"));
    MNST_ref x(ident("x"));
    MNST_ref seven(num(7));
    MMMfree(MID_replace_ident_val(x, seven, 0, P, false));

    MNST_ref kids[9];
    for (int i = 0; i < 9; ++i) {
        kids[i].reset(bareFrame(P, "k"));
        EXPECT_EQ(MFR_insert_childFrame(P, kids[i]), P.get());
        // Eight children just fill the eight slots, and the next free index 8 lies one past the
        // end. The ninth child makes the slots double to 16.
        if (i == 7) {
            EXPECT_EQ(MNS_frame_slot_count(MNS_frame_body(P)), 8u);
            EXPECT_EQ(MNS_frame_next_free(MNS_frame_body(P)), 8);
        }
    }
    // The body has to be read again after the growth, because growing moves it to a new cell; a
    // pointer kept from before would be stale.
    MMMTheader* body = MNS_frame_body(P);
    EXPECT_EQ(MNS_frame_slot_count(body), 16u);
    EXPECT_EQ(MNS_frame_next_free(body), 9);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(MNS_frame_child(body, i), kids[i].get());
    for (size_t i = 9; i < 16; ++i) EXPECT_EQ(MNS_frame_child(body, i), nullptr);

    // The value recorded for P is still found after the body moved.
    MNST_ref inP(MID_read_ident_val(x, P, false));
    ASSERT_NE(inP.get(), nullptr);
    EXPECT_EQ(numValue(inP), 7);
    // x has no value in the child itself. The plain read starts at the current frame and finds the
    // 7 of its parent P.
    MFR_change_currentFrame(kids[8], false);
    MNST_ref seen(MID_read_ident_val(x));
    ASSERT_NE(seen.get(), nullptr);
    EXPECT_EQ(numValue(seen), 7);

    // A freed slot is reused once the index wraps round to it.
    MNS_unlink_frame(kids[3]);
    MMMTheader* extra[8];
    for (MMMTheader*& e : extra) {
        e = bareFrame(P, "e");
        MFR_insert_childFrame(P, e);
    }
    EXPECT_EQ(MNS_frame_child(body, 15), extra[6]);
    EXPECT_EQ(MNS_frame_child(body, 3), extra[7]);
    EXPECT_EQ(MNS_frame_next_free(MNS_frame_body(P)), 16);
    for (MMMTheader* e : extra) MMMfree(e);
}

TEST_F(MfrTest, FrameSlotsReadExactlyThatFrameOneLevelDeeper) {
    MNST_ref A(bareFrame(MFRV_ROOT_FRAME, "A"));
    MNST_ref B(bareFrame(A, "B"));
    MNST_ref dotdot(str("..")), dot(str(".")), vName(str("v")), none(str("never_named"));

    MNST_ref up(MFR_frame_slot(A, dotdot));
    EXPECT_EQ(up.get(), MFRV_ROOT_FRAME);
    MNST_ref rootUp(MFR_frame_slot(MFRV_ROOT_FRAME, dotdot));
    EXPECT_EQ(rootUp.get(), MFRV_ROOT_FRAME);
    MNST_ref self(MFR_frame_slot(A, dot));
    EXPECT_EQ(self.get(), A.get());
    // Asking for a name that was never used gives null and must not create an identifier for it
    // either.
    EXPECT_EQ(MFR_frame_slot(A, none), nullptr);
    EXPECT_EQ(MNS_get_ident("never_named"), nullptr);

    // v's value in A is the identifier y, whose value is 3.
    MNST_ref y(ident("y")), three(num(3));
    MMMfree(MID_replace_ident_val(y, three, 0, MFRV_ROOT_FRAME, false));
    // A third argument makes the call a write: y becomes the value of v in A as it stands,
    // unevaluated, and the frame is the result. The root frame gets no record for v.
    EXPECT_EQ(MFR_frame_slot(A, vName, y), A.get());
    MNST_ref v(ident("v"));
    EXPECT_FALSE(hasRecordFor(v, MFRV_ROOT_FRAME));
    EXPECT_EQ(MFR_frame_slot(B, vName), nullptr);  // no inheritance

    // The stored y is evaluated one level deeper on reading and gives 3. The write above left it
    // as y, as the read at level 1 below shows.
    MNST_ref evaluated(MFR_frame_slot(A, vName));
    EXPECT_EQ(numValue(evaluated), 3);
    MEVV_LEVEL = 1;  // depth 0 + 1 reaches LEVEL: taken as it stands
    MNST_ref asIs(MFR_frame_slot(A, vName));
    EXPECT_EQ(asIs.get(), y.get());
    MEVV_LEVEL = 100;
    // Reading the slot counts as one level: 99 + 1 reaches the limit of 100, and the read ends in
    // error 1010.
    MEVV_ACT_DEPTH = MEVV_MAXLEVEL - 1;
    EXPECT_EQ(errorOf([&] { MMMfree(MFR_frame_slot(A, vName)); }), 1010);
    MEVV_ACT_DEPTH = 0;

    gMessages.clear();
    // "." and ".." are computed from the frame and have no storage of their own, so writing to
    // either of them is refused.
    for (MMMTheader* bad : {dotdot.get(), dot.get()})
        EXPECT_EQ(errorOf([&] { MFR_frame_slot(A, bad, three); }), 1005);
    EXPECT_EQ(gMessages, (std::vector<std::string>(2, "Error: Illegal argument [slot]")));
    MMMfree(MID_replace_ident_val(v, nullptr, 0, A, false));
}

TEST_F(MfrTest, ClientContextsKeepTheirOwnCurrentFrame) {
    // The context is made by walking the path from the root: a and then b are created and entered,
    // and each step is sent. Afterwards the earlier current frame is back, and operand 0 of the
    // record holds the last frame reached.
    MNST_ref ctx(MFR_new_client_context("::a::b"));
    ASSERT_EQ(ctx->getType(), MMM_RECORD);
    EXPECT_EQ(MFRV_CURRENT_FRAME, MFRV_ROOT_FRAME);
    EXPECT_EQ(gPaths, (std::vector<std::string>{"::a", "::a::b"}));
    MMMTheader* b = *MMMgetPtrAdr(ctx, 0);
    EXPECT_EQ(MFR_frame_path(b), "::a::b");

    // Activating swaps the current frame with the one in operand 0. The same call a second time
    // therefore swaps them back, and between the two calls the record keeps the frame that was
    // current before.
    MFR_activate_client_context(ctx, 0);
    EXPECT_EQ(MFRV_CURRENT_FRAME, b);
    EXPECT_EQ(*MMMgetPtrAdr(ctx, 0), MFRV_ROOT_FRAME);
    MFR_activate_client_context(ctx, 0);
    EXPECT_EQ(MFRV_CURRENT_FRAME, MFRV_ROOT_FRAME);
    EXPECT_EQ(*MMMgetPtrAdr(ctx, 0), b);

    // An empty piece ends the walk; no path is the root frame.
    MNST_ref stop(MFR_new_client_context("::a::::b"));
    EXPECT_EQ(MFR_frame_path(*MMMgetPtrAdr(stop, 0)), "::a");
    for (const char* path : {"", static_cast<const char*>(nullptr)}) {
        MNST_ref root(MFR_new_client_context(path));
        EXPECT_EQ(*MMMgetPtrAdr(root, 0), MFRV_ROOT_FRAME);
    }
    MFR_delete_client_context(nullptr);
}

// The walk begins at the root, where q is protected, so it fails with 1046 while the frames are
// being changed. The frame that was current before, here, has to be restored on this way out as
// well.
TEST_F(MfrTest, FailedClientPathRestoresTheCurrentFrame) {
    MNST_ref here(bareFrame(MFRV_ROOT_FRAME, "here"));
    MFR_change_currentFrame(here, false);
    MNST_ref q(ident("q"));
    MID_set_protection(MID_get_write_record(q, MID_SYSTEM_WRITE, "_assign", MFRV_ROOT_FRAME),
                       MID_PROTECT_ERROR);
    EXPECT_EQ(errorOf([] { MMMfree(MFR_new_client_context("::q")); }), 1046);
    EXPECT_EQ(MFRV_CURRENT_FRAME, here.get());
}

}  // namespace
