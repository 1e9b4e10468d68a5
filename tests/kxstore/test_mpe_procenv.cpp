// Procedure environments: layout, local variables and the uninitialised
// warning, identifiers of variable indices, saved identifiers, the end of a
// call and copyClosure.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/mev_error.h"
#include "lang/mid_ident.h"
#include "store/mns_ident.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"

#include "doubles_ident.h"
#include "kernel_error.h"

namespace {

using namespace kxident;

using kxtest::errorOf;

// Fixture around one procedure with parameters a, b and locals x, y, from which the tests build
// environments. Variable indices start with two fixed entries, so index 2 is x and 3 is y, with
// the parameters following at 4 and 5.
class ProcEnvTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUp();
        x.reset(ident("x"));
        y.reset(ident("y"));
        a.reset(ident("a"));
        b.reset(ident("b"));
        // proc(a, b) local x, y
        proc.reset(MTR_new_proc());
        // The slots get a defined value before MMMreplace is used on two of them, because it
        // releases whatever a slot held. Each slot owns a reference to the shared NIL cell.
        for (size_t i = 0; i < MTR_PROC_SONS; ++i) *MMMgetPtrAdr(proc, i) = MMMcopy(ZELV_CAT_NIL);
        // seq takes over the copied references. The temporary MNST_ref then gives up its own hold
        // on the sequence, leaving the procedure as owner.
        MMMreplace(MMMgetPtrAdr(proc, MPE_PROC_PARAMS), MNST_ref(seq({MMMcopy(a), MMMcopy(b)})));
        MMMreplace(MMMgetPtrAdr(proc, MPE_PROC_LOCALS), MNST_ref(seq({MMMcopy(x), MMMcopy(y)})));
        // The signature is computed only after the sons are in place, since it belongs to the
        // finished content.
        MSG_sig(proc);
    }
    void TearDown() override {
        // The members would otherwise be destroyed after TearDown has returned, releasing cells
        // when tearDown() has already run.
        for (MNST_ref* r : {&x, &y, &a, &b, &proc}) r->reset();
        tearDown();
    }

    // An environment of proc with the two locals and two arguments.
    MMMTheader* newEnv(MMMTheader* outer, int32_t savePairs = 0) {
        return MTR_new_mmm_proc_env(proc, ZELV_CAT_NIL, outer, nullptr, ZELV_CAT_NIL, savePairs, 2,
                                    2, 2);
    }

    MNST_ref x, y, a, b, proc;
};

TEST_F(ProcEnvTest, Layout) {
    MNST_ref outer(newEnv(nullptr));
    MNST_ref caller(newEnv(nullptr));
    MNST_ref name(ident("p"));
    MNST_ref env(MTR_new_mmm_proc_env(proc, name, outer, caller, ZELV_CAT_FAILED, 1, 2, 1, 3));
    EXPECT_EQ(env->getType(), MMM_PROC_ENV);
    // Seven fixed slots and one save pair of 2 slots come first, so variables start at 7 + 2 = 9.
    // They take 2 fixed entries and 2 locals, so arguments start at 13, and 3 arguments make 16
    // slots.
    EXPECT_EQ(MPE_word(env, MPE_W_VAR_BASE), 9);
    EXPECT_EQ(MPE_word(env, MPE_W_ARG_BASE), 13);
    EXPECT_EQ(MPE_word(env, MPE_W_COUNT), 3);
    EXPECT_EQ(MPE_word(env, MPE_W_HISTORY), 0);
    EXPECT_EQ(MPE_word(env, 4), 0);
    ASSERT_EQ(MMMcounter(env), 16u);
    EXPECT_EQ(*MMMgetPtrAdr(env, MPE_PROC), proc.get());
    EXPECT_EQ(*MMMgetPtrAdr(env, MPE_OUTER), outer.get());
    EXPECT_EQ(*MMMgetPtrAdr(env, MPE_CALLER), caller.get());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(*MMMgetPtrAdr(env, MPE_HISTORY + i), ZELV_CAT_NULL);
    EXPECT_EQ(*MMMgetPtrAdr(env, MPE_SAVED), ZELV_CAT_NIL);
    EXPECT_EQ(*MMMgetPtrAdr(env, 9), name.get());
    EXPECT_EQ(*MMMgetPtrAdr(env, 10), ZELV_CAT_FAILED);
    // Empty are the save pair (7, 8), the locals (11, 12) and the arguments (13 to 15); a null
    // slot is what marks a variable as unset.
    for (size_t i : {7u, 8u, 11u, 12u, 13u, 14u, 15u})
        EXPECT_EQ(*MMMgetPtrAdr(env, i), nullptr) << i;
    // The signature depends on the cell's own address, so a copied environment needs a new one.
    EXPECT_EQ(env->getSig(), MSG_fold_address(env));
    // Arguments count from 0, so with 3 of them index 3 is just past the end and yields nullptr
    // without a read beyond the cell.
    EXPECT_EQ(MPE_env_get_arg(env, 3), nullptr);
    EXPECT_EQ(MPE_env_get_var(nullptr, 0), nullptr);
}

TEST_F(ProcEnvTest, IdentifiersOfVariableIndices) {
    const struct {
        int32_t index;
        MMMTheader* expected;
    } cases[] = {{0, MPAV_id_procname}, {1, MPAV_id_dom}, {2, x}, {3, y}, {4, a}, {5, b},
                 {6, nullptr},          {-1, nullptr}};
    for (const auto& c : cases) {
        MNST_ref id(MPE_var_idx2ident(c.index, proc));
        EXPECT_EQ(id.get(), c.expected) << c.index;
    }
    // Single items, no items, and an _index parameter that counts as one.
    MNST_ref typed(call("_index", {MMMcopy(a), num(1)}));
    // Parameters come before locals in the argument list, but locals are numbered first. With NIL
    // for no locals, index 2 is already the first parameter, and the whole _index expression is
    // returned rather than its a.
    MNST_ref two(MPE_var_idx2ident(2, typed, ZELV_CAT_NIL));
    EXPECT_EQ(two.get(), typed.get());
    // The single local x takes index 2, so the single parameter b follows at 3.
    MNST_ref three(MPE_var_idx2ident(3, b, x));
    EXPECT_EQ(three.get(), b.get());
    EXPECT_EQ(MPE_var_idx2ident(3, typed, ZELV_CAT_NIL), nullptr);
    MNST_ref notProc(num(1));
    EXPECT_EQ(MPE_var_idx2ident(0, notProc), nullptr);
}

TEST_F(ProcEnvTest, UninitialisedLocalWarnsOnceThenNil) {
    MNST_ref env(newEnv(nullptr));
    MNST_ref v1(MPE_env_get_var(env, 2));
    EXPECT_TRUE(MTR_is_cat(v1, DOM_NIL));
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0], "Warning: Uninitialized variable 'x' used");
    MNST_ref v2(MPE_env_get_var(env, 2));
    EXPECT_TRUE(MTR_is_cat(v2, DOM_NIL));
    EXPECT_EQ(gMessages.size(), 1u);
    // Arguments are named after the parameters.
    MNST_ref arg(MPE_env_get_arg(env, 1));
    ASSERT_EQ(gMessages.size(), 2u);
    EXPECT_EQ(gMessages[1], "Warning: Uninitialized variable 'b' used");
    // Through a DOM_VAR in the active environment, and silently when off.
    MEVV_ACT_ENV = env;
    // Depth 0 and index 3 name y, which has not been read yet and would therefore warn if warnings
    // were on.
    MNST_ref var(MTR_new_cat_var(0, 3));
    // The call returns the previous setting, so the second call both checks that warnings were off
    // and turns them on again for later tests.
    EXPECT_TRUE(MPE_want_unitialized_var_warnings(false));
    MNST_ref v3(MPE_read_val(var));
    EXPECT_TRUE(MTR_is_cat(v3, DOM_NIL));
    EXPECT_EQ(gMessages.size(), 2u);
    EXPECT_FALSE(MPE_want_unitialized_var_warnings(true));
    MEVV_ACT_ENV = nullptr;
}

TEST_F(ProcEnvTest, UnknownNameInWarning) {
    MNST_ref env(MTR_new_mmm_proc_env(ZELV_CAT_NIL, ZELV_CAT_NIL, nullptr, nullptr, ZELV_CAT_NIL, 0,
                                      1, 0, 0));
    // The environment has NIL in place of a procedure, so there is no list of locals to take a
    // name from and the message falls back to 'unknown'.
    MNST_ref v(MPE_env_get_var(env, 2));
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0], "Warning: Uninitialized variable 'unknown' used");
}

TEST_F(ProcEnvTest, LocalsThroughTheLexicalChain) {
    MNST_ref outer(newEnv(nullptr));
    MNST_ref inner(newEnv(outer));
    // The first number counts steps outwards along MPE_OUTER, the second is the variable index.
    // From inner, up reaches x in outer, while far needs a third environment that does not exist.
    MNST_ref up(MTR_new_cat_var(1, 2)), here(MTR_new_cat_var(0, 2)), far(MTR_new_cat_var(2, 2));

    MEVV_ACT_ENV = inner;
    MPE_write_val(up, MNST_ref(num(5)), 0);
    MNST_ref five(MPE_var_get_val(up, nullptr));
    EXPECT_EQ(numValue(five), 5);
    MNST_ref direct(MPE_env_get_var(outer, 2));
    EXPECT_EQ(numValue(direct), 5);
    bool missing = true;
    // missing separates two cases that both return nullptr: the variable exists but is unset
    // (false), or the chain ends before its environment (true). It starts as true so that the call
    // must write it.
    MNST_ref unset(MPE_var_get_val_nowarn(here, &missing, nullptr));
    EXPECT_FALSE(missing);
    EXPECT_EQ(unset.get(), nullptr);
    MNST_ref none(MPE_var_get_val_nowarn(far, &missing, nullptr));
    EXPECT_TRUE(missing);
    EXPECT_EQ(MPE_var_replace(far, ZELV_CAT_NIL, nullptr), nullptr);
    // MPE_read_val returns an owned reference, so MMMfree would release it if no error were
    // raised.
    EXPECT_EQ(errorOf([&] { MMMfree(MPE_read_val(far)); }), 1049);
    EXPECT_EQ(errorOf([&] { MPE_write_val(far, ZELV_CAT_NIL, 0); }), 1049);
    MNST_ref prev(MPE_var_replace(here, MNST_ref(num(1)), nullptr));
    // Replacing an unset variable returns the null object, not a null pointer, which is kept for a
    // missing environment.
    EXPECT_EQ(prev.get(), ZELV_CAT_NULL);

    // The enclosing call ends while a closure keeps its environment.
    MMMTheader* closureRef = MMMcopy(outer);
    // Passing true keeps procedure and variables for the closure, while history and saved
    // identifiers are dropped. inner can therefore still read the 5 through its link to outer.
    EXPECT_TRUE(MPE_free_env(outer.release(), true));
    MNST_ref kept(MPE_var_get_val(up, nullptr));
    EXPECT_EQ(numValue(kept), 5);
    EXPECT_EQ(*MMMgetPtrAdr(closureRef, MPE_PROC), proc.get());
    EXPECT_EQ(*MMMgetPtrAdr(closureRef, MPE_HISTORY), nullptr);
    EXPECT_EQ(*MMMgetPtrAdr(closureRef, MPE_SAVED), nullptr);
    MEVV_ACT_ENV = nullptr;
    MMMfree(closureRef);
}

TEST_F(ProcEnvTest, EmptiedEnvironment) {
    MNST_ref outer(newEnv(nullptr));
    MMMTheader* inner = newEnv(outer);
    MNST_ref closureRef(MMMcopy(inner));
    MNST_ref up(MTR_new_cat_var(1, 2)), here(MTR_new_cat_var(0, 2));
    MEVV_ACT_ENV = inner;
    MPE_write_val(here, MNST_ref(num(1)), 0);

    // Passing false empties every slot although closureRef still holds the cell; the result false
    // tells that the cell itself was not freed.
    EXPECT_FALSE(MPE_free_env(inner, false));
    for (size_t i = 0; i < MMMcounter(closureRef); ++i)
        EXPECT_EQ(*MMMgetPtrAdr(closureRef, i), nullptr);
    MEVV_ACT_ENV = closureRef;
    MNST_ref v(MPE_read_val(here));
    EXPECT_TRUE(MTR_is_cat(v, DOM_NIL));
    EXPECT_EQ(gMessages.size(), 1u);
    // The link to the outer environment was emptied too, so depth 1 can no longer be reached and
    // the read fails, whereas the local above merely counts as unset.
    EXPECT_EQ(errorOf([&] { MMMfree(MPE_read_val(up)); }), 1049);
    MEVV_ACT_ENV = nullptr;

    // Nothing else holds it: freed at once.
    EXPECT_TRUE(MPE_free_env(newEnv(nullptr), false));
}

TEST_F(ProcEnvTest, IdentifiersReadAndWrittenInTheCurrentFrame) {
    // An identifier instead of a DOM_VAR goes to the identifier's value, so no active environment
    // is needed.
    MPE_write_val(x, MNST_ref(num(3)), 0);
    MNST_ref v(MPE_read_val(x));
    EXPECT_EQ(numValue(v), 3);
    MNST_ref w(MPE_read_val_nowarn(y));
    EXPECT_EQ(w.get(), nullptr);
}

TEST_F(ProcEnvTest, SavedIdentifiersAreRestored) {
    MNST_ref env(newEnv(nullptr, 1));  // one save-list pair
    MNST_ref z(ident("z")), prop(ident("someProperty"));
    MMMreplace(MMMgetPtrAdr(proc, MPE_PROC_SAVE), z);
    assign(z, MNST_ref(num(100)), MFRV_ROOT_FRAME);
    // The pair's slot is still null, so MMMset can store without releasing anything. It adds its
    // own reference before the temporary drops the other.
    MMMset(MMMgetPtrAdr(env, MPE_SAVE_PAIRS), MNST_ref(num(100)));

    assign(x, MNST_ref(num(1)), MFRV_ROOT_FRAME);
    MID_write_ident_property(a, prop);
    MMMTheader* first[] = {x.get(), y.get()};
    MMMTheader* second[] = {a.get()};
    MPE_save_idents(env, first, 2);
    MPE_save_idents(env, second, 1);
    // Three slots per identifier: 2 from the first call and 1 from the second make 9, so a later
    // call appends to what is already saved.
    EXPECT_EQ(MMMcounter(*MMMgetPtrAdr(env, MPE_SAVED)), 9u);

    assign(x, MNST_ref(num(2)), MFRV_ROOT_FRAME);
    assign(y, MNST_ref(num(5)), MFRV_ROOT_FRAME);
    assign(a, MNST_ref(num(6)), MFRV_ROOT_FRAME);
    assign(z, MNST_ref(num(7)), MFRV_ROOT_FRAME);
    // Brings back both kinds of saved state: the list built by MPE_save_idents, and z through the
    // procedure's save list and the environment's pair.
    MPE_restore_saved(env);

    MNST_ref vx(MID_read_ident_val(x)), vy(MID_read_ident_val(y)), vz(MID_read_ident_val(z));
    EXPECT_EQ(numValue(vx), 1);
    // y had no value when it was saved, so restoring removes the 5 instead of leaving it.
    EXPECT_EQ(vy.get(), nullptr);
    EXPECT_EQ(numValue(vz), 100);
    MNST_ref pa(MID_read_ident_property(a));
    EXPECT_EQ(pa.get(), prop.get());
}

TEST_F(ProcEnvTest, History) {
    MNST_ref env(newEnv(nullptr));
    // The three new numbers are handed over to the environment, so they are not released here.
    MPE_env_restore_history(env, num(1), num(2), num(3), 2);
    MMMTheader *h1, *h2, *h3;
    int32_t n = 0;
    MPE_env_get_history(env, &h1, &h2, &h3, &n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(numValue(h1), 1);
    EXPECT_EQ(numValue(h2), 2);
    EXPECT_EQ(numValue(h3), 3);
    // MPE_env_get_history gives the caller references of its own, which have to be released.
    for (MMMTheader* h : {h1, h2, h3}) MMMfree(h);
}

TEST_F(ProcEnvTest, CopyClosure) {
    auto copyClosure = [](std::initializer_list<MMMTheader*> args) {
        MNST_ref c(call("copyClosure", args));
        return MPE_eval_copyClosure(c, 0, 0, nullptr);
    };
    // Without a closure the procedure itself comes back.
    MNST_ref same(copyClosure({MMMcopy(proc)}));
    EXPECT_EQ(same.get(), proc.get());

    // A closure over inner, whose lexical parent is outer.
    MNST_ref outer(newEnv(nullptr));
    MNST_ref inner(newEnv(outer));
    MNST_ref f(MMMcopy(proc));
    // f still shares its cell with proc. Without a private copy, storing the closure would change
    // the fixture's procedure as well.
    MMMchange(f.addr());
    MMMreplace(MMMgetPtrAdr(f, MPE_PROC_CLOSURE), MNST_ref(MTR_new_cat_proc_env(MMMcopy(inner))));
    MSG_sig(f);
    MNST_ref g(copyClosure({MMMcopy(f)}));
    ASSERT_NE(g.get(), f.get());
    MMMTheader* penv = *MMMgetPtrAdr(g, MPE_PROC_CLOSURE);
    ASSERT_TRUE(MTR_is_cat(penv, DOM_PROC_ENV));
    MMMTheader* body = *MMMgetPtrAdr(penv, 0);
    EXPECT_NE(body, inner.get());
    // The lexical parent has to be copied along with the environment, or an assignment one level
    // up would still reach the original closure.
    EXPECT_NE(*MMMgetPtrAdr(body, MPE_OUTER), outer.get());
    EXPECT_EQ(body->getSig(), MSG_fold_address(body));
    EXPECT_EQ(penv->getSig(), body->getSig());

    // Assignments through the copy leave the original closure alone.
    MNST_ref here(MTR_new_cat_var(0, 2)), up(MTR_new_cat_var(1, 2));
    // Passing body selects that environment instead of the active one. The returned previous value
    // is owned by the caller and released at once.
    MMMfree(MPE_var_replace(here, MNST_ref(num(1)), body));
    MMMfree(MPE_var_replace(up, MNST_ref(num(2)), body));
    // The first local of the originals, slot 7 + 2 = 9 in these environments without save pairs,
    // is still unset after both assignments.
    EXPECT_EQ(*MMMgetPtrAdr(inner, MPE_word(inner, MPE_W_VAR_BASE) + 2), nullptr);
    EXPECT_EQ(*MMMgetPtrAdr(outer, MPE_word(outer, MPE_W_VAR_BASE) + 2), nullptr);

    // A DOM_PROC_ENV alone.
    MNST_ref pe(MTR_new_cat_proc_env(MMMcopy(inner)));
    MNST_ref peCopy(copyClosure({MMMcopy(pe)}));
    EXPECT_NE(*MMMgetPtrAdr(peCopy, 0), inner.get());

    // A wrong number of arguments, none or two, gives 1004; a single argument of an unsuitable
    // type gives 1005.
    EXPECT_EQ(errorOf([&] { MMMfree(copyClosure({})); }), 1004);
    EXPECT_EQ(errorOf([&] { MMMfree(copyClosure({MMMcopy(proc), MMMcopy(proc)})); }), 1004);
    EXPECT_EQ(errorOf([&] { MMMfree(copyClosure({num(1)})); }), 1005);
}

}  // namespace
