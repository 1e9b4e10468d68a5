// Domains: the domain table, slot reading and writing, the quick cache,
// make_slot, overloading dispatch and the built-ins slot, newDomain, new.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "lang/mee_domain.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "lang/mfr_frame.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_eval.h"
#include "kernel_error.h"

namespace {

using namespace kxeval;

// SetUp resets this counter and the NIL switch below, so each test counts from zero.
int gMakeSlotCalls = 0;
bool gMakeSlotNil = false;

// make_slot(d, name): counts and answers 42, or NIL when asked to.
MMMTheader* makeSlot(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    // Counted before the answer is chosen, so a call that answers NIL counts too; the tests read
    // the total to tell a cached slot from a fresh call.
    ++gMakeSlotCalls;
    return gMakeSlotNil ? MMMcopy(ZELV_CAT_NIL) : num(42);
}

// Answers the number of operands of its call.
MMMTheader* arity(MMMTheader* c, int32_t, int32_t, MMMTheader*) {
    // Son 0 of a call is its operator, so it is taken off: f(1, e, 3) has four sons and gives 3.
    return num(static_cast<int32_t>(MMMcounter(c)) - 1);
}

// The current LEVEL.
MMMTheader* level(MMMTheader*, int32_t, int32_t, MMMTheader*) { return num(MEVV_LEVEL); }
// The call level(), to be evaluated later.
MMMTheader* probe(MMMTheader*, int32_t, int32_t, MMMTheader*) { return call("level", {}); }

// Fixture for the domain tests. SetUp registers the functions under test as built-ins, so a test
// can reach them by evaluating a call as the language would, or call the MEE functions directly.
// The static helpers look after references: a cell passed to run or write is released there, and a
// cell returned by run or domain belongs to the caller.
class DomainTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUp();
        MEVV_internal_error_cnt = 10;
        kxtest::add("MEV/arith");
        // The names must match those passed to call() in the tests, since the operator of an
        // evaluated call is found by name.
        defineBuiltin("newDomain", MEE_eval_new_domain);
        defineBuiltin("slot", MEE_eval_slot);
        defineBuiltin("new", MEE_eval_new_extelement);
        defineBuiltin("funcenv", MEE_eval_func_env);
        defineBuiltin("builtin", MEE_eval_built_in);
        defineBuiltin("context", MEE_eval_context);
        defineBuiltin("probe", probe);
        defineBuiltin("level", level);
        gMakeSlotCalls = 0;
        gMakeSlotNil = false;
    }
    void TearDown() override {
        tearDown();
    }

    // Takes over c and releases it on return, also when the evaluation throws. The caller owns the
    // result, which is why even the calls expected to fail wrap it in an MNST_ref.
    static MMMTheader* run(MMMTheader* c) {
        MNST_ref x(c);
        return MEV_eval(x, MEV_CTX_STMT, 0);
    }
    static MMMTheader* domain(const char* key) { return run(call("newDomain", {str(key)})); }
    // The raw slot-table entry, FAIL text when absent.
    static std::string entry(MMMTheader* d, const char* name) {
        // Goes straight to the slot table, son 0 of the body, which is itself son 0 of the domain.
        // Neither make_slot nor the quick cache takes part, so "absent" means that nothing is
        // stored, whatever a normal lookup would answer.
        MNST_ref n(str(name));
        MMMTheader* v = nullptr;
        MMMTheader* body = *MMMgetPtrAdr(d, 0);
        if (!MTA_read_table(*MMMgetPtrAdr(body, 0), n, 0, &v)) return "absent";
        // The table read hands out a reference; h releases it after show has built the text.
        MNST_ref h(v);
        return show(v);
    }
    // Takes over value. With MEE_INSERT_DELETE_NIL a NIL value removes the slot instead of storing
    // NIL. A failed ASSERT leaves this helper but not the test that called it.
    static void write(MMMTheader* d, const char* name, MMMTheader* value) {
        MNST_ref v(value);
        MNST_ref n(str(name));
        MMMTheader* dd = d;
        ASSERT_TRUE(MEE_domain_insert(&dd, n, v, MEE_INSERT_DELETE_NIL));
        // The insert gets the address of the pointer and so could put another cell there. Callers
        // go on using their own pointer, so the write has to happen in place.
        ASSERT_EQ(dd, d);
    }
};

using kxtest::errorOf;

TEST_F(DomainTest, NewDomainIsUniquePerKeyAndSharesSlotWrites) {
    MNST_ref a(domain("Dom"));
    MNST_ref b(domain("Dom"));
    ASSERT_TRUE(MTR_is_cat(a, DOM_DOMAIN));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(entry(a, "key"), "\"Dom\"");
    // With three operands slot writes and answers the domain itself. The value written through a
    // is then read through b, since both are the same cell.
    MNST_ref r(run(call("slot", {MMMcopy(a), str("foo"), num(7)})));
    EXPECT_EQ(r.get(), a.get());
    EXPECT_EQ(entry(b, "foo"), "7");
    MNST_ref v(run(call("slot", {MMMcopy(b), str("foo")})));
    EXPECT_EQ(show(v), "7");
}

// The body must belong to its domain cell alone: a shared body would be
// copied by the first write, which changes the domain's signature and so
// separates elements made before the write from those made after it.
TEST_F(DomainTest, SlotWritesKeepTheBodyAndTheDomainSignature) {
    MNST_ref d(domain("Ident"));
    MMMTheader* body = *MMMgetPtrAdr(d, 0);
    EXPECT_EQ(body->getRef(), 1);
    // Taken before the first write, to be compared after the cache entry, the two kinds of write,
    // the lazy slot and the deletions below.
    const uint32_t sig = d->getSig();
    MNST_ref before(run(call("new", {MMMcopy(d), num(0)})));

    MNST_ref miss(MEE_domain_inquick(d, 5));  // caches FAIL in the body
    write(d, "zero", num(5));
    MNST_ref zero(run(call("slot", {MMMcopy(d), str("zero"), num(6)})));
    write(d, "make_slot", builtin("makeSlot", makeSlot));
    // There is no slot "lazy" yet, so this read runs make_slot, which makes the lookup itself
    // write to the domain.
    MNST_ref made(run(call("slot", {MMMcopy(d), str("lazy")})));
    EXPECT_EQ(show(made), "42");
    // Deleting is a write as well. The slot "lazy" is not removed, so the table differs from its
    // first state and the signature still has to be the same.
    write(d, "make_slot", MMMcopy(ZELV_CAT_NIL));
    write(d, "zero", MMMcopy(ZELV_CAT_NIL));

    EXPECT_EQ(*MMMgetPtrAdr(d, 0), body);
    EXPECT_EQ(body->getRef(), 1);
    EXPECT_EQ(d->getSig(), sig);
    MNST_ref after(run(call("new", {MMMcopy(d), num(0)})));
    // Both elements are new(d, 0), one made before the writes and one after; equal signatures let
    // them count as the same value.
    EXPECT_EQ(before->getSig(), after->getSig());
    EXPECT_TRUE(MCM_equal_intern(before, after));
    // An element stored in the domain itself is its own zero.
    MNST_ref self(run(call("slot", {MMMcopy(d), str("zero"), MMMcopy(after)})));
    MNST_ref z(run(call("slot", {MMMcopy(d), str("zero")})));
    // z is the cell made after the writes and before is another cell, so this compares by value
    // and not by address.
    EXPECT_TRUE(MCM_equal_intern(z, before));
}

TEST_F(DomainTest, CopiedAndTableDomainsOwnTheirParts) {
    MNST_ref src(domain("Orig"));
    write(src, "op", num(4));
    MMMTheader* body = *MMMgetPtrAdr(src, 0);
    const uint32_t sig = src->getSig();
    MNST_ref copy(run(call("newDomain", {str("Copy"), MMMcopy(src)})));
    // The copy gets a body of its own. Were it shared, its count would be 2 and the next write to
    // either domain would have to split it.
    EXPECT_NE(*MMMgetPtrAdr(copy, 0), body);
    EXPECT_EQ(body->getRef(), 1);
    EXPECT_EQ((*MMMgetPtrAdr(copy, 0))->getRef(), 1);
    // A write after the copying reaches the source alone: its body stays the same cell, and the
    // copy does not see the slot.
    write(src, "later", num(1));
    EXPECT_EQ(*MMMgetPtrAdr(src, 0), body);
    EXPECT_EQ(src->getSig(), sig);
    EXPECT_EQ(entry(copy, "later"), "absent");

    // The test keeps its own reference to t, so a count of 1 on the table inside the new domain
    // shows that the domain does not share the caller's table.
    MNST_ref t(MTA_new_table());
    MNST_ref fromTable(run(call("newDomain", {str("FromTable"), MMMcopy(t)})));
    MMMTheader* tbody = *MMMgetPtrAdr(fromTable, 0);
    EXPECT_EQ(tbody->getRef(), 1);
    EXPECT_EQ((*MMMgetPtrAdr(tbody, 0))->getRef(), 1);
}

// Cells that the domain code stores keep exactly the references they own.
TEST_F(DomainTest, StoredCellsAreNotOverCounted) {
    MNST_ref d(domain("Counted"));
    // The baseline: the counts below are given relative to it, so they do not depend on how many
    // references the domain table holds.
    const int32_t refs = d->getRef();
    MNST_ref proc(MTR_new_proc());
    // The sons are filled before MSG_sig runs, because the signature is computed from them.
    for (size_t i = 0; i < MMMcounter(proc); ++i) *MMMgetPtrAdr(proc, i) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(proc);
    MNST_ref name(str("meth"));
    MMMTheader* dd = d;
    ASSERT_TRUE(MEE_domain_insert(&dd, name, proc, MEE_INSERT_DELETE_NIL));
    EXPECT_EQ(d->getRef(), refs + 1);  // the stored procedure's operand 12

    MNST_ref value(num(123456));
    write(d, "op", MMMcopy(value));
    EXPECT_EQ(value->getRef(), 3);  // ours, the slot table's, the cache's

    // The registered domain of DOM_INT is saved and put back below, as it is global state. While d
    // stands in its place d has two references above the baseline, one from the stored procedure
    // and one from the registration; putting the old one back drops the second.
    MNST_ref old(MEE_read_domain(DOM_INT));
    MEE_write_domain(DOM_INT, d);
    EXPECT_EQ(d->getRef(), refs + 2);
    MEE_write_domain(DOM_INT, old);
    EXPECT_EQ(d->getRef(), refs + 1);

    MNST_ref f(run(call("funcenv", {num(1)})));
    MNST_ref w(MEE_func_env_slot(f, name, proc, MEV_CTX_ARG, 0, 0));
    MMMTheader* stored = MEV_func_env_in(w, name);
    ASSERT_TRUE(MTR_is_cat(stored, DOM_PROC));
    // Son 5 of proc was the shared NIL cell, which has many holders. A count of 1 in the stored
    // procedure shows that storing it put in a new cell which nothing else holds.
    EXPECT_EQ((*MMMgetPtrAdr(stored, 5))->getRef(), 1);
}

TEST_F(DomainTest, KeyWritesAreCheckedAndLeaveStateUnchanged) {
    MNST_ref d(domain("K1"));
    MNST_ref other(domain("K2"));
    // A domain must keep a key, so deleting it with NIL is refused. The next call is refused with
    // the same code because "K2" already belongs to another domain.
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("slot", {MMMcopy(d), str("key"), MMMcopy(ZELV_CAT_NIL)}))); }),
              1110);
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("slot", {MMMcopy(d), str("key"), str("K2")}))); }),
              1110);
    // Both refused writes must leave the old key in place; writing that same key again is accepted
    // and changes nothing.
    EXPECT_EQ(entry(d, "key"), "\"K1\"");
    MNST_ref same(run(call("slot", {MMMcopy(d), str("key"), str("K1")})));
    EXPECT_EQ(same.get(), d.get());
    // A fresh key moves the registration.
    MNST_ref moved(run(call("slot", {MMMcopy(d), str("key"), str("K3")})));
    MNST_ref again(domain("K3"));
    EXPECT_EQ(again.get(), d.get());
    MNST_ref fresh(domain("K1"));
    EXPECT_NE(fresh.get(), d.get());
}

TEST_F(DomainTest, MakeSlotRunsOncePerSlotAndNilLeavesItAbsent) {
    MNST_ref d(domain("Lazy"));
    write(d, "make_slot", builtin("makeSlot", makeSlot));
    MNST_ref n(str("bar"));
    // The first lookup runs make_slot and stores 42; the second finds it in the table, so the
    // count stays at 1.
    MNST_ref v1(MEE_domain_in(d, n));
    MNST_ref v2(MEE_domain_in(d, n));
    EXPECT_EQ(show(v1), "42");
    EXPECT_EQ(show(v2), "42");
    EXPECT_EQ(gMakeSlotCalls, 1);

    // A NIL answer is handed to the caller but not stored, so each further lookup asks again: one
    // call for "bar" and two for "baz" make 3.
    gMakeSlotNil = true;
    MNST_ref m(str("baz"));
    MNST_ref w(MEE_domain_in(d, m));
    EXPECT_TRUE(MTR_is_cat(w, DOM_NIL));
    EXPECT_EQ(entry(d, "baz"), "absent");
    MNST_ref w2(MEE_domain_in(d, m));
    EXPECT_EQ(gMakeSlotCalls, 3);
}

TEST_F(DomainTest, QuickCacheStoresFailUntilTheSlotIsWritten) {
    MNST_ref d(domain("Q"));
    MMMTheader* body = *MMMgetPtrAdr(d, 0);
    // The key is in the cache from the creation on, without a lookup having put it there.
    EXPECT_EQ(show(*MMMgetPtrAdr(body, MEE_QUICK_KEY)), "\"Q\"");
    MNST_ref miss(MEE_domain_inquick(d, 5));  // "op"
    EXPECT_TRUE(MTR_is_cat(miss, DOM_FAIL));
    // Read from d again, so that the check does not rely on the lookup having kept the body cell.
    body = *MMMgetPtrAdr(d, 0);
    EXPECT_TRUE(MTR_is_cat(*MMMgetPtrAdr(body, 5), DOM_FAIL));
    // make_slot added later does not clear a cached FAIL.
    write(d, "make_slot", builtin("makeSlot", makeSlot));
    // The cached FAIL is answered directly, so make_slot is not called and the counter stays at 0.
    // Writing "op" itself is what replaces the entry.
    MNST_ref still(MEE_domain_inquick(d, 5));
    EXPECT_TRUE(MTR_is_cat(still, DOM_FAIL));
    EXPECT_EQ(gMakeSlotCalls, 0);
    write(d, "op", num(9));
    MNST_ref hit(MEE_domain_inquick(d, 5));
    EXPECT_EQ(show(hit), "9");
    // Deleting with NIL empties the entry again.
    write(d, "op", MMMcopy(ZELV_CAT_NIL));
    body = *MMMgetPtrAdr(d, 0);
    // A null entry means that nothing is cached, which is different from a cached FAIL, the record
    // of a lookup that found no slot.
    EXPECT_EQ(*MMMgetPtrAdr(body, 5), nullptr);
    EXPECT_EQ(entry(d, "op"), "absent");
    // Out of range indices answer FAIL.
    MNST_ref out(MEE_domain_inquick(d, 17));
    EXPECT_TRUE(MTR_is_cat(out, DOM_FAIL));
}

TEST_F(DomainTest, StoredProceduresAreCopiesCarryingTheDomain) {
    MNST_ref d(domain("P"));
    MNST_ref proc(MTR_new_proc());
    for (size_t i = 0; i < MMMcounter(proc); ++i) *MMMgetPtrAdr(proc, i) = MMMcopy(ZELV_CAT_NIL);
    MSG_sig(proc);
    MNST_ref extra(MMMcopy(proc));  // shared, so the write must copy
    MNST_ref name(str("meth"));
    MMMTheader* dd = d;
    ASSERT_TRUE(MEE_domain_insert(&dd, name, proc, MEE_INSERT_DELETE_NIL));
    // Operand 12 ties a stored procedure to its domain. The caller's procedure still has NIL
    // there, while the stored copy points to d, so one procedure can be stored in several domains.
    EXPECT_TRUE(MTR_is_cat(*MMMgetPtrAdr(proc, 12), DOM_NIL));
    MNST_ref stored(MEE_domain_in(d, name));
    ASSERT_TRUE(MTR_is_cat(stored, DOM_PROC));
    EXPECT_NE(stored.get(), proc.get());
    EXPECT_EQ(*MMMgetPtrAdr(stored, 12), d.get());
}

TEST_F(DomainTest, SlotReadStopsAtMaxLevel) {
    MNST_ref d(domain("Deep"));
    write(d, "v", num(1));
    const int32_t savedMax = MEVV_MAXLEVEL;
    // With a limit of 1 even this single slot call reaches the maximum and raises 1010.
    MEVV_MAXLEVEL = 1;
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("slot", {MMMcopy(d), str("v")}))); }), 1010);
    // The limit and the error code are global, so both are put back at once for whatever is
    // evaluated next. The depth must be 0 again although the call was left by an error.
    MEVV_MAXLEVEL = savedMax;
    MEVV_ERROR = 0;
    EXPECT_EQ(MEVV_ACT_DEPTH, 0);
}

TEST_F(DomainTest, NewBuildsElementsAndChecksArguments) {
    MNST_ref d(domain("E"));
    MNST_ref e(run(call("new", {MMMcopy(d), num(1), num(2)})));
    ASSERT_TRUE(MTR_is_cat(e, CAT_DOM_ELEMENT));
    // An element holds its domain in son 0 and the operands after it, so new(d, 1, 2) has three
    // sons.
    ASSERT_EQ(MMMcounter(e), 3u);
    EXPECT_EQ(*MMMgetPtrAdr(e, 0), d.get());
    EXPECT_EQ(show(*MMMgetPtrAdr(e, 1)), "1");
    EXPECT_EQ(show(*MMMgetPtrAdr(e, 2)), "2");
    // A first operand that is not a domain gives 1001, while a missing one gives 1004.
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("new", {num(5)}))); }), 1001);
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("new", {}))); }), 1004);
    // A new_extelement slot takes over.
    write(d, "new_extelement", builtin("arity", arity));
    MNST_ref r(run(call("new", {MMMcopy(d), num(1), num(2)})));
    // The slot receives the operands of new with the domain among them: d, 1 and 2 make 3.
    EXPECT_EQ(show(r), "3");
}

TEST_F(DomainTest, NewDomainCopiesDomainsAndTables) {
    MNST_ref d(domain("Src"));
    write(d, "op", num(4));
    MNST_ref c(run(call("newDomain", {str("Dst"), MMMcopy(d)})));
    ASSERT_TRUE(MTR_is_cat(c, DOM_DOMAIN));
    EXPECT_NE(c.get(), d.get());
    EXPECT_EQ(entry(c, "key"), "\"Dst\"");
    EXPECT_EQ(entry(c, "op"), "4");
    EXPECT_EQ(entry(d, "key"), "\"Src\"");
    // A domain passed along with its own key is answered as it is, without a copy. With "Dst", a
    // key that another domain holds by now, the same call is an error.
    MNST_ref same(run(call("newDomain", {str("Src"), MMMcopy(d)})));
    EXPECT_EQ(same.get(), d.get());
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("newDomain", {str("Dst"), MMMcopy(d)}))); }), 1109);

    MNST_ref t(MTA_new_table());
    MNST_ref k(str("nops"));
    MNST_ref v(num(2));
    MTA_write_table(t.addr(), k, 0, v, 0);
    MNST_ref fromTable(run(call("newDomain", {str("Tab"), MMMcopy(t)})));
    EXPECT_EQ(entry(fromTable, "key"), "\"Tab\"");
    // Index 6 stands for "nops", so a slot that came in with the table is found through the quick
    // cache too.
    MNST_ref q(MEE_domain_inquick(fromTable, 6));
    EXPECT_EQ(show(q), "2");
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("newDomain", {str("Tab"), MMMcopy(t)}))); }), 1109);
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("newDomain", {str("X"), num(1)}))); }), 1001);
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("newDomain", {}))); }), 1004);
}

TEST_F(DomainTest, SlotOperatorOnPlainValues) {
    MNST_ref dom(run(call("slot", {num(5), str("dom")})));
    MNST_ref intKey(str("DOM_INT"));
    // Set to true beforehand, so that false proves that the call wrote it and that the domain of
    // integers already existed.
    bool created = true;
    MNST_ref intDom(MEE_get_domain(intKey, &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(dom.get(), intDom.get());
    // Big integers share the domain of DOM_INT, so a slot written there holds for both
    // representations.
    MNST_ref big(MEE_read_domain(CAT_BIG_INT));
    EXPECT_EQ(big.get(), intDom.get());
    // "dom" can be read but not written. The calls after it take one fault each: an unknown name,
    // a name that is not a string, and a missing name.
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("slot", {num(5), str("dom"), str("x")}))); }), 1005);
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("slot", {num(5), str("foo")}))); }), 1118);
    // The printed call goes in as the message argument (its layout is the printer's).
    EXPECT_EQ(gMessages.back().rfind("Error: Unknown slot \"", 0), 0u) << gMessages.back();
    EXPECT_NE(gMessages.back().find("[slot]"), std::string::npos) << gMessages.back();
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("slot", {num(5), num(3)}))); }), 1117);
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("slot", {num(5)}))); }), 1004);
    // A "slot" slot of DOM_INT answers for integers.
    write(intDom, "slot", builtin("arity", arity));
    MNST_ref r(run(call("slot", {num(5), str("foo")})));
    // The slot gets the complete call, the value 5 and the name "foo", so arity gives 2 where the
    // same read raised 1118 before.
    EXPECT_EQ(show(r), "2");
}

TEST_F(DomainTest, OverloadDispatchFindsTheFirstDomainWithTheSlot) {
    MNST_ref d(domain("Ov"));
    write(d, "size", builtin("arity", arity));
    MNST_ref e(run(call("new", {MMMcopy(d), num(1)})));
    MNST_ref name(str("size"));
    MNST_ref c(call("f", {num(1), MMMcopy(e), num(3)}));
    int32_t kinds = 0;
    MNST_ref r(MEE_domain_ass_callm(MEE_MODE_NAME | MEE_MODE_SKIP_BASE, name, c, MEV_CTX_ARG, 0, 1,
                                    3, 1, 3, &kinds));
    // Of the three operands e alone has a domain with "size". The answer 3 shows that the method
    // got the whole operand list and not just the element that selected it.
    EXPECT_EQ(show(r), "3");
    EXPECT_EQ(kinds, 3);
    MNST_ref miss(str("nothing"));
    MNST_ref none(MEE_domain_ass_callm(MEE_MODE_NAME, miss, c, MEV_CTX_ARG, 0, 1, 3, 3, 1, &kinds));
    // A dispatch that finds no method gives a null pointer and not FAIL, so the caller can tell it
    // from a method that answered FAIL.
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(kinds, 3);
    // One-argument form through the quick index.
    write(d, "negate", builtin("arity", arity));
    MNST_ref neg(MEE_domain_ass_call1quick(0, 1, e, MEV_CTX_ARG, 0));
    EXPECT_EQ(show(neg), "1");
    MNST_ref plain(num(4));
    MNST_ref no(MEE_domain_ass_call1quick(0, 1, plain, MEV_CTX_ARG, 0));
    EXPECT_EQ(no.get(), nullptr);
}

TEST_F(DomainTest, BuiltinChecksItsFormsAndFuncenvBuildsEnvironments) {
    // Creating the code cell makes it known under 8999; the calls below name that number and must
    // get this very cell back.
    MNST_ref code(MTR_new_code(MTR_code_fn(arity), 8999));
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("builtin", {num(8999), num(8999), str("a")}))); }),
              1004);
    // A string fourth argument keeps an integer second argument as it is.
    MNST_ref second(run(call("builtin", {num(8999), num(8999), str("a"), str("b")})));
    ASSERT_TRUE(MTR_is_cat(second, DOM_EXEC));
    EXPECT_EQ(*MMMgetPtrAdr(second, 0), code.get());
    EXPECT_TRUE(MTR_is_cat(*MMMgetPtrAdr(second, 1), DOM_INT));
    // A NIL fourth argument turns it into the code cell.
    MNST_ref first(run(call("builtin", {num(8999), num(8999), str("a"), MMMcopy(ZELV_CAT_NIL)})));
    EXPECT_EQ(*MMMgetPtrAdr(first, 1), code.get());
    // The fourth operand has to be a string or NIL, so a number is refused; in the next call it is
    // the third operand that is a number instead of a string.
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("builtin", {num(8999), num(1), str("a"), num(3)}))); }),
              1005);
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("builtin", {num(8999), num(1), num(2), str("b")}))); }),
              1005);

    MNST_ref f(run(call("funcenv", {num(1)})));
    ASSERT_TRUE(MTR_is_cat(f, DOM_FUNC_ENV));
    EXPECT_EQ(show(*MMMgetPtrAdr(f, 0)), "1");
    // Operands that are not given are filled with NIL. An environment passed to funcenv comes back
    // as the same cell.
    EXPECT_TRUE(MTR_is_cat(*MMMgetPtrAdr(f, 2), DOM_NIL));
    MNST_ref same(run(call("funcenv", {MMMcopy(f)})));
    EXPECT_EQ(same.get(), f.get());
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("funcenv", {num(1), num(2), num(3)}))); }), 1001);
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("funcenv", {}))); }), 1004);
}

TEST_F(DomainTest, ContextEvaluatesInTheCallersLevel) {
    // No procedure is running, and this is checked before the operands: the empty call gives the
    // same code here, but NULL further down once an environment is set.
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("context", {num(1)}))); }), 1037);
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("context", {}))); }), 1037);
    MNST_ref env(MMMcalloc(MMM_PROC_ENV, 0, 8));
    MEVV_ACT_ENV = env;
    const int32_t savedLevel = MEVV_LEVEL, savedPrev = MEVV_PREV_LEVEL;
    // The two levels differ so that the result shows which one was used. Evaluating probe gives
    // the call level(), and context evaluates that again in the previous level, so the answer is 2
    // and not 5. Afterwards the level must be 5 again.
    MEVV_LEVEL = 5;
    MEVV_PREV_LEVEL = 2;
    MNST_ref r(run(call("context", {call("probe", {})})));
    EXPECT_EQ(show(r), "2");
    EXPECT_EQ(MEVV_LEVEL, 5);
    EXPECT_EQ(MEVV_ACT_ENV, env.get());
    MNST_ref none(run(call("context", {})));
    EXPECT_TRUE(MTR_is_cat(none, DOM_NULL));
    EXPECT_EQ(errorOf([&] { MNST_ref x(run(call("context", {num(1), num(2)}))); }), 1004);
    // The pointer was set without taking a reference, so it has to be cleared before env releases
    // the cell at the end of the test.
    MEVV_ACT_ENV = nullptr;
    MEVV_LEVEL = savedLevel;
    MEVV_PREV_LEVEL = savedPrev;
}

TEST_F(DomainTest, SlotsOfFunctionEnvironments) {
    MNST_ref f(run(call("funcenv", {num(1)})));
    // The write answers an environment, and the reads below use that answer and not f, as the
    // changed environment need not be the cell passed in.
    MNST_ref w(run(call("slot", {MMMcopy(f), str("a"), num(3)})));
    ASSERT_TRUE(MTR_is_cat(w, DOM_FUNC_ENV));
    MNST_ref r(run(call("slot", {MMMcopy(w), str("a")})));
    EXPECT_EQ(show(r), "3");
    MNST_ref miss(run(call("slot", {MMMcopy(w), str("b")})));
    EXPECT_TRUE(MTR_is_cat(miss, DOM_FAIL));
    MNST_ref name(str("b"));
    MNST_ref c(call("g", {num(1)}));
    // As with domains, the reading form answers FAIL for a missing slot, while the dispatching
    // form gives a null pointer.
    MNST_ref none(MEE_func_env_ass_callm(name, w, c, MEV_CTX_ARG, 0, 1, 1));
    EXPECT_EQ(none.get(), nullptr);
}

TEST_F(DomainTest, SlotOperatorOnFrames) {
    // The slot "." of a frame is the frame itself; it can be read, but writing it is refused.
    MNST_ref self(run(call("slot", {MMMcopy(MFRV_ROOT_FRAME), str(".")})));
    EXPECT_EQ(self.get(), MFRV_ROOT_FRAME);
    EXPECT_EQ(errorOf([&] { MNST_ref r(run(call("slot", {MMMcopy(MFRV_ROOT_FRAME), str("."), num(1)}))); }),
              1005);
}

TEST_F(DomainTest, CollectionFreesDomainsOnlyTheTableKnows) {
    MMMTheader* keptCell;
    {
        MNST_ref gone(domain("Gone"));
        MNST_ref kept(domain("Kept"));
        write(gone, "foo", num(1));
        // A plain address without a reference, kept for the comparison at the end; holding a
        // reference here would itself keep the domain alive.
        keptCell = kept.get();
        // release() passes the reference on to the root without lowering the count. When the scope
        // ends, "Gone" has no holder left but the domain table.
        MEVV_EVAL_LAST = kept.release();  // a root keeps it
    }
    MEE_free_unused();
    MNST_ref key(str("Gone"));
    MMMTheader* found = nullptr;
    EXPECT_FALSE(MAM_in(MEVV_DOMAIN_ASS_MEM, key, &found));
    MNST_ref again(domain("Gone"));
    // Checked by its missing slot and not by its address, since a new cell may be given the memory
    // of the freed one.
    EXPECT_EQ(entry(again, "foo"), "absent");
    MNST_ref kept(domain("Kept"));
    EXPECT_EQ(kept.get(), keptCell);
    // Gives up the reference that the root took over from kept.
    MMMreplace(&MEVV_EVAL_LAST, nullptr);
}

TEST_F(DomainTest, ResetLeavesHeldDomainsWithAValidKeyOnlyBody) {
    MNST_ref d(domain("Held"));
    write(d, "foo", num(1));
    MEE_reset();
    // The test still holds d across the reset, so its body must stay usable: the key is kept, the
    // other slots are gone, and a lookup answers FAIL.
    MMMTheader* body = *MMMgetPtrAdr(d, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(entry(d, "key"), "\"Held\"");
    EXPECT_EQ(entry(d, "foo"), "absent");
    MNST_ref n(str("foo"));
    MNST_ref v(MEE_domain_in(d, n));
    EXPECT_TRUE(MTR_is_cat(v, DOM_FAIL));
    MEV_reset();
    // The module has to be started again before a domain can be created, because the reset above
    // cleared its state.
    kxtest::start("MEV/arith");
    MNST_ref fresh(domain("Held"));
    // The reset ended the registration of d, so its key now gives a new domain. d is still held,
    // so its address cannot have been used again and comparing the pointers is enough.
    EXPECT_NE(fresh.get(), d.get());
}

}  // namespace
