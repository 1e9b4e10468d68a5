// Category cells, the constructors, the shared constants and the predicates.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/mev_error.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "kernel_error.h"
#include "doubles_constructors.h"


namespace {

// The cell comes back borrowed, without a reference of its own, so callers must not free it. The
// index is not checked here; the tests assert MMMcounter first where the number of sons is in
// doubt.
MMMTheader* son(MMMTheader* c, size_t i) { return *MMMgetPtrAdr(c, i); }

using kxtest::errorOf;

// The root table holds addresses of global variables, not of cells. The scan therefore compares
// the variable's own address, and two globals pointing to one cell would still count as separate
// roots.
bool isRoot(MMMTheader** variable) {
    MMMTheader*** roots = reinterpret_cast<MMMTheader***>(MMMVroot_table->getMem());
    for (size_t i = 0; i < MMMVroot_count; ++i)
        if (roots[i] == variable) return true;
    return false;
}

// Also drops the shared identifiers the constructors' tests make.
class MtrConstructors : public kxctor::StoreTest {
protected:
    void TearDown() override {
        // Clearing each pointer after the free keeps the TearDown of the next test from releasing
        // the same cell a second time.
        for (MMMTheader** id : {&ID__mult, &ID__power, &ID_slot, &ID_ln}) {
            MMMfree(*id);
            *id = nullptr;
        }
        StoreTest::TearDown();
    }
};

TEST_F(MtrConstructors, SharedConstantsAreRootsWithTheirShapes) {
    struct Row {
        MMMTheader** var;
        int16_t cat;
        int32_t kind;  // the DOM_BOOL kind, 0 for no son
    };
    // The rows hold addresses of the globals, so each cell is read in the loop, at the time of the
    // check.
    const Row rows[] = {{&ZELV_CAT_NULL, DOM_NULL, 0},
                        {&ZELV_CAT_NIL, DOM_NIL, 0},
                        {&ZELV_CAT_FAILED, DOM_FAIL, 0},
                        {&ZELV_CAT_BOOL_TRUE, DOM_BOOL, 5},
                        {&ZELV_CAT_BOOL_UNKNOWN, DOM_BOOL, 4},
                        {&ZELV_CAT_BOOL_FALSE, DOM_BOOL, 3}};
    for (const Row& r : rows) {
        MMMTheader* c = *r.var;
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(isRoot(r.var));
        EXPECT_EQ(c->getType(), MMM_CAT);
        EXPECT_EQ(MTR_cat(c), r.cat);
        EXPECT_EQ(MTR_cat_flags(c), 0);
        if (r.kind) {
            ASSERT_EQ(MMMcounter(c), 1u);
            EXPECT_EQ(MTR_get_int(son(c, 0)), r.kind);
            // The signature of a truth value is that of its integer son, which is the kind itself:
            // 5, 4 or 3. The category adds nothing to it.
            EXPECT_EQ(c->getSig(), static_cast<uint32_t>(r.kind));
        } else {
            EXPECT_EQ(MMMcounter(c), 0u);
            EXPECT_EQ(c->getSig(), 0u);
        }
    }
    EXPECT_TRUE(isRoot(&MTRV_VAR_ASS_MEM));
    // A second start leaves one root entry per global.
    const size_t roots = MMMVroot_count;
    // A start that appended its globals without looking for them first would make the count grow
    // here.
    kxtest::start("MTR");
    EXPECT_EQ(MMMVroot_count, roots);
    // The constants survive a collection.
    MMMTheader* var = MTR_new_cat_var(1, 2);
    // This gives up the test's only reference. The cell lives on because the variable table,
    // itself reached through the root MTRV_VAR_ASS_MEM, still holds it.
    MMMfree(var);
    // Marking has to come before the sweep, which frees what was not marked. If the table were no
    // root, its variables would be lost here and the next request would not lead back to the same
    // cell.
    MMMmark_globals();
    MMMfree_unused();
    EXPECT_EQ(MTR_cat(ZELV_CAT_BOOL_TRUE), DOM_BOOL);
    MMMTheader* again = MTR_new_cat_var(1, 2);
    EXPECT_EQ(again, var);
    MMMfree(again);
}

TEST_F(MtrConstructors, ExitReleasesEverything) {
    MTR_exit();
    for (MMMTheader* g : {ZELV_CAT_NULL, ZELV_CAT_NIL, ZELV_CAT_FAILED, ZELV_CAT_BOOL_TRUE,
                          ZELV_CAT_BOOL_UNKNOWN, ZELV_CAT_BOOL_FALSE, MTRV_VAR_ASS_MEM})
        EXPECT_EQ(g, nullptr);
}

// Categories without a name have an empty string, not a null pointer, which is what lets the loop
// below read n[0] for every entry. Naming a further category changes the total of 27.
TEST_F(MtrConstructors, CategoryNames) {
    EXPECT_STREQ(MEVV_CAT_NAMES[DOM_INT], "DOM_INT");
    EXPECT_STREQ(MEVV_CAT_NAMES[DOM_RPOLY], "DOM_RPOLY");
    EXPECT_STREQ(MEVV_CAT_NAMES[CAT_DOM_ELEMENT], "a library domain");
    EXPECT_STREQ(MEVV_CAT_NAMES[CAT_BIG_INT], "");
    EXPECT_STREQ(MEVV_CAT_NAMES[CAT_EXT2], "");
    EXPECT_STREQ(MEVV_CAT_NAMES[MTR_CAT_COUNT - 1], "");
    int named = 0;
    for (const char* n : MEVV_CAT_NAMES) named += n[0] != 0;
    EXPECT_EQ(named, 27);
}

TEST_F(MtrConstructors, VariablesAreUnique) {
    MMMTheader* a = MTR_new_cat_var(1, 2);
    MMMTheader* b = MTR_new_cat_var(1, 2);
    MMMTheader* c = MTR_new_cat_var(2, 1);
    // Equal arguments give the same cell, so variables can be compared by pointer.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The signature is the sum of both words, and 1 + 2 equals 2 + 1. The two variables collide,
    // so the table has to tell them apart by their contents and not by signature alone.
    EXPECT_EQ(a->getSig(), 3u);
    EXPECT_EQ(c->getSig(), 3u);
    EXPECT_EQ(MTR_cat(a), DOM_VAR);
    MMMTheader* body = son(a, 0);
    ASSERT_EQ(body->getType(), MMM_VAR);
    int32_t words[2];
    std::memcpy(words, body->getMem(), 8);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 2);
    // The table holds it as key and value, the two callers once each.
    EXPECT_EQ(a->getRef(), 4);
    // Three requests leave two entries, since the second one found the first.
    EXPECT_EQ(MAM_count(MTRV_VAR_ASS_MEM), 2);
    MMMfree(a);
    MMMfree(b);
    MMMfree(c);
}

TEST_F(MtrConstructors, Strings) {
    MMMTheader* empty = MTR_new_cat_string("");
    MMMTheader* body = son(empty, 0);
    EXPECT_EQ(MTR_cat(empty), DOM_STRING);
    EXPECT_EQ(body->getType(), MMM_STRING);
    EXPECT_EQ(MTR_string_length(body), 0);
    // An empty string has no text, so of these five bytes one is the terminator and four are
    // overhead that every length calculation has to include.
    EXPECT_EQ(body->getSize(), 5u);
    EXPECT_EQ(MSR_get_string(empty)[0], 0);
    EXPECT_EQ(empty->getSig(), 0u);

    MMMTheader* abc = MTR_new_cat_string("abc");
    EXPECT_STREQ(MSR_get_string(abc), "abc");
    // The body's signature is pinned to an exact value, and the DOM_STRING cell around it carries
    // the same one, as its only son's.
    EXPECT_EQ(son(abc, 0)->getSig(), 0x616389u);
    EXPECT_EQ(abc->getSig(), 0x616389u);

    // The counted form keeps inner NULs; the string form takes the body over.
    MMMTheader* raw = MTR_new_mmm_string("a\0b", 3);
    EXPECT_EQ(MTR_string_length(raw), 3);
    // Four bytes are compared, the three of the text and the terminator behind them. A string
    // comparison would stop at the inner NUL and miss the b.
    EXPECT_EQ(std::memcmp(MTR_get_string(raw), "a\0b\0", 4), 0);
    MMMTheader* wrapped = MTR_new_cat_string(raw);
    EXPECT_EQ(son(wrapped, 0), raw);
    // The count stays at 1 because the caller's reference moved into the wrapper. That is why raw
    // is missing from the list of cells freed below.
    EXPECT_EQ(raw->getRef(), 1);
    for (MMMTheader* c : {empty, abc, wrapped}) MMMfree(c);
}

TEST_F(MtrConstructors, MachineIntegersAndBooleans) {
    MMMTheader* i = MTR_set_int(-7);
    EXPECT_EQ(i->getType(), MMM_INT);
    EXPECT_EQ(MTR_get_int(i), -7);
    // The signature is the value reinterpreted as unsigned, so -7 gives 4294967289.
    EXPECT_EQ(i->getSig(), static_cast<uint32_t>(-7));
    MMMfree(i);

    MMMTheader* t = MTR_new_cat_bool(MTR_BOOL_TRUE);
    // The constructor makes a fresh cell and does not hand out the shared constant. Code that
    // tests for true must therefore compare structure, as pointer equality would fail for such a
    // cell.
    EXPECT_NE(t, ZELV_CAT_BOOL_TRUE);
    EXPECT_TRUE(MCM_equal_intern(t, ZELV_CAT_BOOL_TRUE));
    MMMfree(t);
    // The valid kinds are 3 to 5, so 2 and 6 probe both edges of the range. The MMMfree matters
    // only if a kind is wrongly accepted, to release the result.
    for (int32_t kind : {0, 2, 6, -1})
        EXPECT_EQ(errorOf([kind] { MMMfree(MTR_new_cat_bool(kind)); }), 1103) << kind;
}

TEST_F(MtrConstructors, RefusedAllocationRaisesOutOfMemory) {
    // Being static, the counter can be used by a lambda without captures. It also outlives the
    // test, hence the reset before use when tests are repeated.
    static int calls;
    calls = 0;
    MMMThandler before = MMMout_of_memory_handler([] { ++calls; });
    // A length of 2^31 is one more than a signed 32-bit integer can hold, and far more than the
    // literal provides. The refusal must come before any byte is copied.
    EXPECT_EQ(errorOf([] { MTR_new_mmm_string("x", size_t(1) << 31); }), 1300);
    EXPECT_EQ(errorOf([] { MTR_new_cat_stat_list(MMM_MAX_SONS + 1); }), 1300);
    // One slot is added for the operator, so this count would wrap round to 0 if the sum were not
    // guarded, and the operator would have no slot to go into.
    EXPECT_EQ(errorOf([] { MTR_new_cat_expr_empty(ZELV_CAT_NIL, ~size_t(0)); }), 1300);
    // All three requests raise 1300, yet the handler is entered just once among them.
    EXPECT_EQ(calls, 1);
    MMMout_of_memory_handler(before);
}

TEST_F(MtrConstructors, DebugNodesHaveSignatureZero) {
    MMMTheader* d1 = MTR_new_cat_debug(17);
    MMMTheader* d2 = MTR_new_cat_debug(0x10203);
    for (MMMTheader* d : {d1, d2}) {
        EXPECT_EQ(MTR_cat(d), DOM_DEBUG);
        // The number is left out of the signature, unlike with MTR_set_int, where it is the
        // signature. Debug nodes with different numbers thus look alike by signature, and the
        // number has to be read from the son.
        EXPECT_EQ(d->getSig(), 0u);
        EXPECT_EQ(son(d, 0)->getSig(), 0u);
    }
    EXPECT_EQ(MTR_get_int(son(d2, 0)), 0x10203);
    MMMfree(d1);
    MMMfree(d2);
}

// Constructors whose result has a fixed shape: category, son slots (all
// empty), and whether the signature is set (0 for these).
TEST_F(MtrConstructors, ShapesOfEmptyObjects) {
    struct Row {
        const char* name;
        std::function<MMMTheader*()> make;
        int16_t cat;
        size_t sons;
    };
    // The lambdas put off construction until the loop, so each object is made, checked and freed
    // within its own round. The size_t cast on the expression count selects the overload that
    // takes a number of slots instead of an operator.
    const Row rows[] = {
        {"exec", [] { return MTR_new_cat_exec(4); }, DOM_EXEC, 4},
        {"set", [] { return MTR_new_cat_set_finite(); }, DOM_SET, 1},
        {"list", [] { return MTR_new_cat_stat_list(3); }, DOM_LIST, 3},
        {"empty list", [] { return MTR_new_cat_stat_list(0); }, DOM_LIST, 0},
        {"expr", [] { return MTR_new_cat_expr(size_t(5)); }, DOM_EXPR, 5},
        {"func_env", [] { return MTR_new_cat_func_env(); }, DOM_FUNC_ENV, 3},
        {"proc", [] { return MTR_new_proc(); }, DOM_PROC, 13},
        {"ext", [] { return MTR_new_cat_ext(2); }, CAT_DOM_ELEMENT, 2},
        {"interval", [] { return MTR_new_cat_interval(2); }, DOM_INTERVAL, 2},
        {"null", [] { return MTR_new_cat_null(); }, DOM_NULL, 0},
        {"nil", [] { return MTR_new_cat_nil(); }, DOM_NIL, 0},
        {"fail", [] { return MTR_new_cat_failed(); }, DOM_FAIL, 0},
    };
    for (const Row& r : rows) {
        MMMTheader* c = r.make();
        EXPECT_EQ(c->getType(), MMM_CAT) << r.name;
        // The body measures four bytes for 0 sons as well as for 13, so getSize does not include
        // the son slots.
        EXPECT_EQ(c->getSize(), 4u) << r.name;
        EXPECT_EQ(MTR_cat(c), r.cat) << r.name;
        EXPECT_EQ(MTR_cat_flags(c), 0) << r.name;
        ASSERT_EQ(MMMcounter(c), r.sons) << r.name;
        for (size_t i = 0; i < r.sons; ++i) EXPECT_EQ(son(c, i), nullptr) << r.name;
        EXPECT_EQ(c->getRef(), 1) << r.name;
        // Empty slots add nothing, and neither does the category: an empty list and an empty
        // expression both have signature 0.
        EXPECT_EQ(c->getSig(), 0u) << r.name;
        MMMfree(c);
    }
}

TEST_F(MtrConstructors, WrappersTakeTheirSonOver) {
    MMMTheader* x = MTR_new_cat_string("x");
    MMMTheader* ext2 = MTR_new_cat_ext2(x);
    EXPECT_EQ(MTR_cat(ext2), CAT_EXT2);
    EXPECT_EQ(son(ext2, 0), x);
    // The wrapper uses up the caller's reference, so freeing the wrapper is enough and a separate
    // free of x would be one too many.
    EXPECT_EQ(x->getRef(), 1);
    EXPECT_EQ(ext2->getSig(), x->getSig());
    MMMfree(ext2);

    MMMTheader* env = MMMcalloc(MMM_PROC_ENV, 12, 2);
    // The signature must be computed before wrapping, because the wrapper takes it from its son at
    // construction.
    MSG_sig(env);
    MMMTheader* pe = MTR_new_cat_proc_env(env);
    EXPECT_EQ(MTR_cat(pe), DOM_PROC_ENV);
    EXPECT_EQ(son(pe, 0), env);
    EXPECT_EQ(env->getRef(), 1);
    EXPECT_EQ(pe->getSig(), env->getSig());
    MMMfree(pe);

    MMMTheader* dom = MTR_new_cat_dom(17);
    EXPECT_EQ(MTR_cat(dom), DOM_DOMAIN);
    ASSERT_EQ(MMMcounter(dom), 1u);
    EXPECT_EQ(son(dom, 0)->getType(), MMM_DOMAIN);
    // The argument sizes the inner MMM_DOMAIN body, not the category cell, which has one son
    // whatever the number. Index 16 is then the last of the 17 slots.
    EXPECT_EQ(MMMcounter(son(dom, 0)), 17u);
    EXPECT_EQ(son(son(dom, 0), 16), nullptr);
    MMMfree(dom);
}

TEST_F(MtrConstructors, Expressions) {
    MMMTheader* op = MTR_new_cat_string("f");
    // Plain machine integers make the arithmetic visible, as their signatures are simply 10 and
    // 20.
    MMMTheader* a = MTR_set_int(10);
    MMMTheader* b = MTR_set_int(20);

    MMMTheader* e = MTR_new_cat_expr(op, 2, a, b);
    EXPECT_EQ(MTR_cat(e), DOM_EXPR);
    ASSERT_EQ(MMMcounter(e), 3u);
    EXPECT_EQ(son(e, 0), op);
    EXPECT_EQ(son(e, 2), b);
    // This form takes a reference of its own to each operand: one is the test's, one belongs to e.
    // The operator sits in slot 0 and the operands follow from slot 1.
    EXPECT_EQ(a->getRef(), 2);
    EXPECT_EQ(e->getSig(), op->getSig() + 30);

    // The build form takes the operands over; the operator gains one.
    MMMTheader* built = MTR_build_cat_expr(op, 2, MMMcopy(a), MMMcopy(b));
    // The three references are the test's, that of e, and the copy handed over to the built
    // expression. The operator has the same three holders.
    EXPECT_EQ(a->getRef(), 3);
    EXPECT_EQ(op->getRef(), 3);
    EXPECT_TRUE(MCM_equal_intern(e, built));

    MMMTheader* call0 = MTR_new_cat_expr(op, 0);
    EXPECT_EQ(MMMcounter(call0), 1u);

    MMMTheader* empty = MTR_new_cat_expr_empty(op, 2);
    EXPECT_EQ(MMMcounter(empty), 3u);
    EXPECT_EQ(son(empty, 1), nullptr);
    // With the operand slots still empty only the operator counts. Whoever fills the slots has to
    // compute the signature again.
    EXPECT_EQ(empty->getSig(), op->getSig());

    // A count that does not match the operands is refused.
    EXPECT_EQ(errorOf([&] { MMMfree(MTR_new_cat_expr(op, 3, a, b)); }), 1103);
    // The refused call leaves the count where it was, so no operand reference stays behind on the
    // error path.
    EXPECT_EQ(a->getRef(), 3);

    for (MMMTheader* c : {e, built, call0, empty, op, a, b}) MMMfree(c);
}

TEST_F(MtrConstructors, SlotCallOperator) {
    // The constructor puts this shared identifier into the operator it builds, so it has to exist
    // before the call. The fixture releases it.
    ID_slot = MTR_new_cat_string("slot");
    MMMTheader* dom = MTR_new_cat_dom(1);
    MMMTheader* name = MTR_new_cat_string("new");
    MMMTheader* call = MTR_build_dom_slot_empty(dom, name, 2);
    ASSERT_EQ(MMMcounter(call), 3u);
    EXPECT_EQ(son(call, 1), nullptr);
    // The operator of the call is itself an expression, slot applied to the domain and the name,
    // while the two requested operand slots of the outer call stay empty.
    MMMTheader* op = son(call, 0);
    EXPECT_TRUE(MTR_is_expr(op, ID_slot));
    EXPECT_EQ(son(op, 1), dom);
    EXPECT_EQ(son(op, 2), name);
    EXPECT_EQ(op->getSig(), ID_slot->getSig() + dom->getSig() + name->getSig());
    EXPECT_EQ(dom->getRef(), 2);
    MMMfree(call);
    MMMfree(dom);
    MMMfree(name);
}

TEST_F(MtrConstructors, Frames) {
    MMMTheader* parent = MTR_new_cat_nil();
    MMMTheader* name = MTR_new_cat_string("::");
    MMMTheader* f = MTR_new_cat_frame(parent, name);
    EXPECT_EQ(MTR_cat(f), DOM_FRAME);
    MMMTheader* body = son(f, 0);
    ASSERT_EQ(body->getType(), MMM_FRAME);
    ASSERT_EQ(MMMcounter(body), 2u);
    EXPECT_EQ(son(body, 0), parent);
    EXPECT_EQ(son(body, 1), name);
    // Both arguments are handed over, so freeing the frame at the end releases the parent and the
    // name too.
    EXPECT_EQ(parent->getRef(), 1);
    ASSERT_EQ(body->getSize(), MTR_FRAME_BYTES);
    int32_t words[2];
    std::memcpy(words, body->getMem(), 8);
    EXPECT_EQ(words[0], 0);
    // The second word agrees with the eight pointer slots checked below.
    EXPECT_EQ(words[1], 8);
    // Room for eight frame pointers, all clear.
    MMMTheader* slots[8];
    std::memcpy(slots, body->getMem() + MTR_FRAME_SLOTS_OFFSET, sizeof slots);
    for (MMMTheader* s : slots) EXPECT_EQ(s, nullptr);
    EXPECT_EQ(f->getSig(), body->getSig());
    MMMfree(f);
}

TEST_F(MtrConstructors, Intervals) {
    MMMTheader* box1 = MTR_new_mmm_interval();
    EXPECT_EQ(box1->getType(), MMM_IV_BOX);
    EXPECT_EQ(MMMcounter(box1), 4u);
    EXPECT_EQ(box1->getSize(), 0u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(son(box1, i), nullptr);
    MMMTheader* box2 = MTR_new_mmm_interval();
    MMMTheader* iv = MTR_new_interval(2, box1, box2);
    EXPECT_EQ(MTR_cat(iv), DOM_INTERVAL);
    ASSERT_EQ(MMMcounter(iv), 2u);
    EXPECT_EQ(son(iv, 1), box2);
    // Unlike the wrappers above, this constructor adds references to its boxes, so the test still
    // owns both and must free them.
    EXPECT_EQ(box1->getRef(), 2);
    MMMfree(iv);
    MMMfree(box1);
    MMMfree(box2);
}

TEST_F(MtrConstructors, Predicates) {
    ID__mult = MTR_new_cat_string("_mult");
    ID__power = MTR_new_cat_string("_power");
    MMMTheader* x = MTR_set_int(1);
    // Structurally equal operators, distinct cells.
    MMMTheader* multOp = MTR_new_cat_string("_mult");
    MMMTheader* mult = MTR_build_cat_expr(multOp, 1, MMMcopy(x));
    // The expression holds its own reference to the operator, so dropping this one leaves mult
    // intact.
    MMMfree(multOp);
    MMMTheader* power = MTR_new_cat_expr(ID__power, 1, x);
    // This expression has no slot at all, not even for an operator. The predicates must look at
    // the number of sons before they read slot 0.
    MMMTheader* call0 = MTR_new_cat_expr(size_t(0));
    EXPECT_TRUE(MTR_is_mult(mult));
    EXPECT_FALSE(MTR_is_power(mult));
    EXPECT_TRUE(MTR_is_power(power));
    EXPECT_FALSE(MTR_is_mult(x));
    EXPECT_FALSE(MTR_is_mult(nullptr));
    EXPECT_FALSE(MTR_is_mult(call0));
    EXPECT_TRUE(MTR_is_oper(son(mult, 0), ID__mult));
    EXPECT_FALSE(MTR_is_oper(ID__mult, ID__power));

    MMMTheader* list = MTR_new_cat_stat_list(4);
    *MMMgetPtrAdr(list, 0) = MTR_set_int(5);
    *MMMgetPtrAdr(list, 1) = MTR_set_int(6);
    *MMMgetPtrAdr(list, 2) = MTR_set_int(7);
    *MMMgetPtrAdr(list, 3) = MTR_set_int(7);
    // Writing through the slot addresses does not touch the signature, which is still the 0 of the
    // empty list, so it is computed once the list is filled.
    MSG_sig(list);
    MMMTheader* seven = MTR_set_int(7);
    // The value 7 stands at indices 2 and 3 and the first match wins. The cell searched for is a
    // separate one, so the match is by structure.
    EXPECT_EQ(MTR_find_in_list(list, seven), 2);
    EXPECT_EQ(MTR_find_in_list(list, x), -1);
    MMMTheader* empty = MTR_new_cat_stat_list(0);
    EXPECT_EQ(MTR_find_in_list(empty, seven), -1);
    for (MMMTheader* c : {mult, power, call0, list, seven, empty, x}) MMMfree(c);
}

TEST_F(MtrConstructors, IdentifiersAndTheNumberSign) {
    MMMTheader* frame = MTR_new_cat_frame(MTR_new_cat_nil(), MTR_new_cat_string("::"));
    kxctor::gFrame = frame;
    // Son 0 of an identifier is its name and son 1 its value holder, whose first son is the table
    // from frames to value records.
    auto values = [](MMMTheader* ident) { return son(son(ident, 1), 0); };
    auto protection = [&](MMMTheader* ident) -> int {
        MMMTheader* rec = nullptr;
        if (!MAM_in(values(ident), frame, &rec)) return -1;
        uint32_t flags;
        std::memcpy(&flags, rec->getMem(), 4);
        // The lookup hands out a reference to the record, so the flags are copied out before it is
        // given back. The level is then taken from bits 16 to 18; -1 means that the frame has no
        // record.
        MMMfree(rec);
        return static_cast<int>((flags >> 16) & 7);
    };

    MMMTheader* x = MTR_new_cat_ident("x");
    MMMTheader* x2 = MTR_new_cat_ident_MMMstring(son(x, 0));
    EXPECT_EQ(x, x2);
    EXPECT_EQ(MTR_cat(x), DOM_IDENT);
    EXPECT_EQ(protection(x), -1);

    MMMTheader* sign = MTR_new_cat_ident("#");
    // The sign alone is an ordinary name; protection needs at least one character after it.
    EXPECT_EQ(protection(sign), -1);

    MMMTheader* hx = MTR_new_cat_ident("#x");
    EXPECT_EQ(protection(hx), 4);
    EXPECT_EQ(MAM_count(values(hx)), 1);

    // An existing record keeps its other bits and gets level 4.
    MMMTheader* hy = MTR_new_cat_ident_MMMstring(MTR_new_mmm_string("#y"));
    MMMfree(son(hy, 0));  // the table and the identifier hold the name
    MMMTheader* rec = MMMcalloc(MMM_IDENT_VALUE, 4, 1);
    // The word is 0x000A0001, with level 2 in the field and the neighbouring bit 19 set. Raising
    // the level to 4 must give 0x000C0001, so a mask one bit too wide would show.
    const uint32_t before = 0x00080001u | (2u << 16);
    std::memcpy(rec->getMem(), &before, 4);
    MAM_insert(MMMgetPtrAdr(son(hy, 1), 0), frame, rec);
    // The identifier already exists, so this call finds it in the table, yet it still has to raise
    // the level of the record.
    MMMTheader* hy2 = MTR_new_cat_ident("#y");
    EXPECT_EQ(hy2, hy);
    uint32_t after;
    // Reading through the test's own reference shows that the record was changed in place and not
    // replaced by a new one.
    std::memcpy(&after, rec->getMem(), 4);
    EXPECT_EQ(after, 0x00080001u | (4u << 16));
    EXPECT_EQ(MAM_count(values(hy)), 1);
    MMMfree(rec);

    for (MMMTheader* c : {x, x2, sign, hx, hy, hy2}) MMMfree(c);
}

TEST_F(MtrConstructors, IdentifiersNeedTheTable) {
    kxctor::removeServices();
    EXPECT_EQ(errorOf([] { MMMfree(MTR_new_cat_ident("x")); }), 1103);
    // The services go back in before the fixture tears down, so the removal stays confined to this
    // test.
    kxctor::installServices();
}

TEST_F(MtrConstructors, LoadFuncEnvEvaluatesLnOnce) {
    ID_ln = MTR_new_cat_ident("ln");
    // Neither another identifier nor a null pointer may trigger an evaluation; the log stays empty
    // until ID_ln itself is passed.
    MMMTheader* sin = MTR_new_cat_ident("sin");
    MTR_load_func_env(sin);
    MTR_load_func_env(nullptr);
    EXPECT_EQ(kxctor::gEvaluated, "");
    MTR_load_func_env(ID_ln);
    MTR_load_func_env(ID_ln);
    EXPECT_EQ(kxctor::gEvaluated, "ln;");
    MMMfree(sin);
}

}  // namespace
