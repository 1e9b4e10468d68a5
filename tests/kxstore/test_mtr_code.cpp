// The built-in code table and the list of persistent code numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/mev_error.h"
#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/msg_signature.h"
#include "store/mtr_code.h"
#include "store/mtr_codes.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "kernel_error.h"
#include "doubles_constructors.h"


namespace {

// Two functions with different addresses; the tests tell registrations apart by address, not by
// behaviour.
void fnA() {}
void fnB() {}
// Has an argument and a result, so that a call through the stored pointer can be checked.
int fnC(int x) { return x; }

using kxtest::errorOf;

MMMTheader* domInt(int32_t v) { return ZELV_services.new_int(v); }

using MtrCode = kxctor::StoreTest;

TEST_F(MtrCode, NewTableIsEmptyRoot) {
    ASSERT_NE(MTRV_code_table, nullptr);
    EXPECT_EQ(MTRV_code_table->getType(), MMM_VECTOR);
    EXPECT_EQ(MMMcounter(MTRV_code_table), 10u);
    // 40 bytes are ten 4-byte numbers. Number i lies in the memory of the table and its code cell
    // in son i, so both parts must grow together.
    EXPECT_EQ(MTRV_code_table->getSize(), 40u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(*MMMgetPtrAdr(MTRV_code_table, i), nullptr);
    // The root table stores addresses of global variables, not cells. The search is for
    // &MTRV_code_table, so a replaced table is still reached through the variable.
    MMMTheader*** roots = reinterpret_cast<MMMTheader***>(MMMVroot_table->getMem());
    bool found = false;
    for (size_t i = 0; i < MMMVroot_count; ++i) found = found || roots[i] == &MTRV_code_table;
    EXPECT_TRUE(found);
}

TEST_F(MtrCode, CodeCellHoldsTheFunction) {
    MMMTheader* c = MTR_new_code(MTR_code_fn(fnC), 1301);
    EXPECT_EQ(c->getType(), MMM_CODE);
    EXPECT_EQ(c->getSize(), sizeof(MTRTfunction));
    EXPECT_EQ(MMMcounter(c), 0u);
    EXPECT_EQ(MTR_code_function(c), MTR_code_fn(fnC));
    // The stored pointer has a general function type and must be cast back to the real one before
    // the call; calling through another type is undefined.
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(MTR_code_function(c))(41), 41);
    EXPECT_EQ(c->getSig(), MSG_fold_address(reinterpret_cast<const void*>(fnC)));
    // Held by the table and the caller.
    EXPECT_EQ(c->getRef(), 2);
    MMMfree(c);
}

TEST_F(MtrCode, DuplicateDeclarationReturnsTheFirstCell) {
    MMMTheader* first = MTR_new_code(MTR_code_fn(fnA), 500);
    // 500 is already taken, so fnB is dropped and the first cell returned with another reference.
    // That is why the one cell is freed twice below.
    MMMTheader* second = MTR_new_code(MTR_code_fn(fnB), 500);
    EXPECT_EQ(first, second);
    EXPECT_EQ(MTR_code_function(second), MTR_code_fn(fnA));
    // The refused duplicate used no slot: slot 0 holds 500 and slot 1 is still empty.
    EXPECT_EQ(*MMMgetPtrAdr(MTRV_code_table, 1), nullptr);
    MMMfree(first);
    MMMfree(second);

    const MTRT_code_decl decls[] = {{MTR_code_fn(fnB), 700}, {MTR_code_fn(fnA), 701},
                                    {MTR_code_fn(fnB), 500}};
    // 700 and 701 go into slots 1 and 2 in the order given; the repeated 500 is passed over
    // without an error.
    MTR_register_codes(decls, 3);
    int32_t numbers[3];
    std::memcpy(numbers, MTRV_code_table->getMem(), sizeof numbers);
    EXPECT_EQ(numbers[0], 500);
    EXPECT_EQ(numbers[1], 700);
    EXPECT_EQ(numbers[2], 701);
    EXPECT_EQ(*MMMgetPtrAdr(MTRV_code_table, 3), nullptr);
}

TEST_F(MtrCode, LookUpByNumber) {
    // Gives up only the caller's reference; the table keeps the cell, so it can be found
    // afterwards.
    MMMfree(MTR_new_code(MTR_code_fn(fnA), 100));
    MMMTheader* c = MTR_find_code_for_number(100);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(MTR_code_function(c), MTR_code_fn(fnA));
    EXPECT_EQ(MTR_find_code_for_number(99), nullptr);
    EXPECT_EQ(MTR_find_code_for_number(0), nullptr);
    // Numbers beyond 32 bits never match a truncated one.
    EXPECT_EQ(MTR_find_code_for_number(100L + (1L << 32)), nullptr);

    MMMTheader* n100 = domInt(100);
    MMMTheader* viaObject = MTR_find_code_for_number(n100);
    EXPECT_EQ(viaObject, c);
    MMMfree(viaObject);

    // The object form is stricter than the form taking a long: an unknown number raises 1005
    // instead of returning null, and anything but an integer object raises 1013.
    MMMTheader* n99 = domInt(99);
    MMMTheader* text = MTR_new_cat_string("100");
    // Static so that the hook below can reach it without a capture, which a plain function pointer
    // does not allow; cleared because it outlives one run of the test.
    static std::string printed;
    printed.clear();
    MEVT_print_hook hook = MEVV_print_error_hook;
    MEVV_print_error_hook = [](int32_t, const char* t) { printed += t; printed += "|"; };
    EXPECT_EQ(errorOf([&] { MTR_find_code_for_number(n99); }), 1005);
    EXPECT_EQ(errorOf([&] { MTR_find_code_for_number(text); }), 1013);
    // Put back before the remaining failures, so their messages no longer reach printed.
    MEVV_print_error_hook = hook;
    EXPECT_EQ(printed, "Error: Illegal argument [builtin]|Error: Integer expected [builtin]|");
    // The cast selects the overload that takes an object.
    EXPECT_EQ(errorOf([&] { MTR_find_code_for_number(static_cast<MMMTheader*>(nullptr)); }),
              1013);
    // A machine integer cell holds the right number but is not a DOM_INT object, so it is refused
    // as well.
    MMMTheader* machine = MTR_set_int(100);
    EXPECT_EQ(errorOf([&] { MTR_find_code_for_number(machine); }), 1013);
    for (MMMTheader* x : {c, n100, n99, text, machine}) MMMfree(x);
}

// A table made anew (often in the old one's place) knows none of the old
// numbers, and later registrations are found.
TEST_F(MtrCode, NumbersGoWithTheTable) {
    MMMfree(MTR_new_code(MTR_code_fn(fnA), 321));
    // Makes a new empty table. Any index from numbers to slots has to be dropped with the old one,
    // or 321 would still lead to a slot.
    MTR_code_init();
    EXPECT_EQ(MTR_find_code_for_number(321), nullptr);
    MMMfree(MTR_new_code(MTR_code_fn(fnB), 654));
    MMMTheader* c = MTR_find_code_for_number(654);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(MTR_code_function(c), MTR_code_fn(fnB));
    // Slot 0 shows that filling starts over instead of continuing behind the old entries.
    EXPECT_EQ(*MMMgetPtrAdr(MTRV_code_table, 0), c);
    MMMfree(c);
}

TEST_F(MtrCode, NumberForCode) {
    MMMTheader* c = MTR_new_code(MTR_code_fn(fnA), 2100);
    // The way back from cell to number; the result is a new DOM_INT object the caller frees.
    MMMTheader* n = MTR_find_number_for_code(c);
    ASSERT_TRUE(MTR_is_cat(n, DOM_INT));
    EXPECT_EQ(ZELV_services.int_value(n), 2100);
    MMMfree(n);
    MMMfree(c);
}

TEST_F(MtrCode, UnknownCodeCellEndsTheProcess) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The block runs in a child process, because the failure ends the process with status 1
    // instead of throwing. The cell is allocated by hand, so no slot of the table holds it.
    EXPECT_EXIT(
        {
            MMMTheader* stray = MMMmalloc(MMM_CODE, sizeof(MTRTfunction), 0);
            MTRTfunction f = MTR_code_fn(fnA);
            std::memcpy(stray->getMem(), &f, sizeof f);
            MTR_find_number_for_code(stray);
        },
        ::testing::ExitedWithCode(1), "\nInternal error. \\[MTR_find_number_for_code\\]\n");
}

TEST_F(MtrCode, TableGrowsInStepsOfTen) {
    for (int i = 0; i < 25; ++i) MMMfree(MTR_new_code(MTR_code_fn(i % 2 ? fnA : fnB), 1000 + i));
    // 25 entries need three steps of ten: 30 slots and 30 * 4 = 120 bytes of numbers.
    EXPECT_EQ(MMMcounter(MTRV_code_table), 30u);
    EXPECT_EQ(MTRV_code_table->getSize(), 120u);
    for (int i = 0; i < 25; ++i) {
        MMMTheader* c = MTR_find_code_for_number(1000 + i);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(MTR_code_function(c), MTR_code_fn(i % 2 ? fnA : fnB)) << i;
        MMMTheader* n = MTR_find_number_for_code(c);
        EXPECT_EQ(ZELV_services.int_value(n), 1000 + i);
        MMMfree(n);
        MMMfree(c);
    }
    // Entries 0 to 24 are in use; the first spare slot after growing must be null.
    EXPECT_EQ(*MMMgetPtrAdr(MTRV_code_table, 25), nullptr);
    // The cells survive a collection through the table.
    MMMmark_globals();
    // Marking has to come first, since the sweep frees what is unmarked. By now only the table
    // holds the code cells, so finding 1024, the last one registered, shows that the table passed
    // the mark on.
    MMMfree_unused();
    MMMTheader* c = MTR_find_code_for_number(1024);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getType(), MMM_CODE);
    MMMfree(c);
}

TEST_F(MtrCode, ReserveLeavesTheSizeOfRegisteringOneByOne) {
    // Known numbers and repeats do not count; numbers outside the direct
    // index (negative, large) are found like the others.
    MMMfree(MTR_new_code(MTR_code_fn(fnA), 7));
    // New and distinct are 5000, -3 and 200 here plus the 22 numbers from 300 to 321, which makes
    // 25; 7 is already known.
    std::vector<long> numbers = {7, 5000, -3, 7, 200, 200};
    for (long n = 300; n < 322; ++n) numbers.push_back(n);
    MTR_code_reserve(numbers.data(), numbers.size());
    // 1 registered + 25 distinct new ones: 26, rounded up by the step.
    EXPECT_EQ(MMMcounter(MTRV_code_table), 30u);
    // Registers every number, repeats included. 7 keeps fnA from its first registration, as the
    // loop below checks, and the table does not grow again.
    for (long n : numbers) MMMfree(MTR_new_code(MTR_code_fn(fnB), n));
    EXPECT_EQ(MMMcounter(MTRV_code_table), 30u);
    // Slots 0 to 25 are filled, so reserving created room but no entries beyond the 26 registered
    // ones.
    EXPECT_EQ(*MMMgetPtrAdr(MTRV_code_table, 26), nullptr);
    for (long n : {7L, 5000L, -3L, 200L, 321L}) {
        MMMTheader* c = MTR_find_code_for_number(n);
        ASSERT_NE(c, nullptr) << n;
        EXPECT_EQ(MTR_code_function(c), MTR_code_fn(n == 7 ? fnA : fnB)) << n;
        MMMfree(c);
    }
    // The neighbour of 5000 must not be found in its place.
    EXPECT_EQ(MTR_find_code_for_number(4999), nullptr);
    // Nothing new: the table stays as it is.
    MTR_code_reserve(numbers.data(), numbers.size());
    EXPECT_EQ(MMMcounter(MTRV_code_table), 30u);
}

TEST_F(MtrCode, RefusedWithoutTableOrOutOfRange) {
    // 1L << 40 does not fit the 32-bit numbers of the table and is refused rather than cut down to
    // 0.
    EXPECT_EQ(errorOf([] { MTR_new_code(MTR_code_fn(fnA), 1L << 40); }), 1103);
    kxtest::stop("MTR");
    // Without a table a lookup simply finds nothing, whereas a registration raises an error
    // because its entry would have nowhere to go.
    EXPECT_EQ(MTR_find_code_for_number(100), nullptr);
    EXPECT_EQ(errorOf([] { MTR_new_code(MTR_code_fn(fnA), 100); }), 1103);
    // Started again so that the module is running when the fixture tears down.
    kxtest::start("MTR");
}

// The numbers themselves are pinned by the golden list that
// tests/kxbuiltins/test_msy_register.cpp checks.
TEST(MtrCodeNumbers, ListIsAscendingWithoutRepeats) {
    // Starting from 0 with a strict comparison also demands that the first number is positive, and
    // it rejects repeats as well as a wrong order.
    int32_t last = 0;
    for (const MTRT_code_number& c : MTRV_code_numbers) {
        EXPECT_GT(c.number, last) << c.name;
        EXPECT_TRUE(c.name && *c.name) << c.number;
        last = c.number;
    }
    EXPECT_EQ(MTR_CODE_MEV_eval_interpreter, 100);
    EXPECT_EQ(MTR_CODE_MIO_out_stand_sys_func, 1101);
    EXPECT_STREQ(MTRV_code_numbers[0].name, "MEV_eval_interpreter");
}

}  // namespace
