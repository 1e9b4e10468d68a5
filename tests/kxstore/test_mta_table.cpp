// Tables: keys from index objects, reading and writing, names, and the
// built-in table.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/mev_error.h"
#include "base/zel_hooks.h"
#include "store/mam_assoc.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mpe_procenv.h"
#include "store/mtr_code.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"

#include "doubles_ident.h"
#include "doubles_fixture.h"

namespace {

using namespace kxident;

// Tables are built by evaluating a table(...) call with tableOf() and inspected with at() and
// count(), so most tests cover argument handling and storage together.
class TableTest : public kxtest::DoublesTest<setUp, tearDown> {
protected:

    // table(args...), new reference.
    static MMMTheader* tableOf(std::initializer_list<MMMTheader*> args) {
        // The call expression is released when c goes out of scope, after the evaluation; the
        // returned table stays with the caller.
        MNST_ref c(call("table", args));
        return MTA_eval_table_call(c, 0, 0, nullptr);
    }
    // The value under key (read with kind 0) as an integer; -1 when absent.
    static int32_t at(MMMTheader* table, MMMTheader* key) {
        MMMTheader* v = nullptr;
        // Since -1 stands for a missing key, values stored for use with at() must not be -1. A
        // value found comes as a new reference and is freed after its number is taken.
        if (!MTA_read_table(table, key, 0, &v)) return -1;
        const int32_t r = numValue(v);
        MMMfree(v);
        return r;
    }
    // Son 0 of a table is the association that holds its entries.
    static int32_t count(MMMTheader* table) { return MAM_count(*MMMgetPtrAdr(table, 0)); }
};

TEST_F(TableTest, NewTableIsEmptyWithoutName) {
    MNST_ref t(MTA_new_table());
    EXPECT_TRUE(MTR_is_cat(t, DOM_TABLE));
    EXPECT_EQ(count(t), 0);
    // Starts as a non-null dummy, so the check below proves that MTA_get_name clears the result
    // even when it returns false.
    MMMTheader* name = reinterpret_cast<MMMTheader*>(1);
    EXPECT_FALSE(MTA_get_name(t, &name));
    EXPECT_EQ(name, nullptr);
    MNST_ref empty(tableOf({}));
    EXPECT_TRUE(MCM_equal_intern(t, empty));
}

TEST_F(TableTest, LaterEquationForEqualKeyWins) {
    MNST_ref a(ident("a"));
    // The equations are written from left to right: a gets 1, then the same key gets 2, leaving
    // one entry.
    MNST_ref t(tableOf({eq(MMMcopy(a), num(1)), eq(MMMcopy(a), num(2))}));
    EXPECT_EQ(count(t), 1);
    EXPECT_EQ(at(t, a), 2);
}

TEST_F(TableTest, FirstTableArgumentIsCopiedNotChanged) {
    MNST_ref a(ident("a")), b(ident("b"));
    MNST_ref T(tableOf({eq(MMMcopy(a), num(1))}));
    // Kept to show later that T is untouched: the extra reference passed to the second call must
    // not let that call write b into T.
    const uint32_t sig = T->getSig();
    MNST_ref U(tableOf({MMMcopy(T), eq(MMMcopy(b), num(3))}));
    EXPECT_NE(U.get(), T.get());
    EXPECT_EQ(count(U), 2);
    EXPECT_EQ(at(U, a), 1);
    EXPECT_EQ(at(U, b), 3);
    EXPECT_EQ(count(T), 1);
    EXPECT_EQ(at(T, b), -1);
    EXPECT_EQ(T->getSig(), sig);
}

TEST_F(TableTest, ListsSetsAndTablesGiveTheSameTable) {
    MNST_ref a(ident("a")), b(ident("b"));
    // Builds fresh equations on each call, because every table below takes over the references it
    // is given; one set could not serve three calls.
    auto eqs = [&] {
        return std::vector<MMMTheader*>{eq(MMMcopy(a), num(1)), eq(MMMcopy(b), num(2))};
    };
    std::vector<MMMTheader*> e1 = eqs(), e2 = eqs(), e3 = eqs();
    MNST_ref plain(tableOf({e1[0], e1[1]}));
    MNST_ref fromList(tableOf({list({e2[0], e2[1]})}));
    MNST_ref fromSet(tableOf({set({e3[0], e3[1]})}));
    // A table after the first argument: its entries are written in turn.
    MNST_ref fromTable(tableOf({eq(MMMcopy(a), num(9)), MMMcopy(plain)}));
    EXPECT_TRUE(MCM_equal_intern(plain, fromList));
    EXPECT_TRUE(MCM_equal_intern(plain, fromSet));
    EXPECT_TRUE(MCM_equal_intern(plain, fromTable));
    EXPECT_EQ(count(plain), 2);
}

TEST_F(TableTest, IllegalArgumentsRaise1005) {
    MNST_ref a(ident("a"));
    // A bare number, a non-equation inside a list, one inside a set, a string, and a call that is
    // no equation. The list starts with a valid equation, so a good first element does not excuse
    // a bad later one.
    for (auto args : std::vector<std::vector<MMMTheader*>>{
             {num(5)},
             {list({eq(MMMcopy(a), num(1)), num(2)})},
             {set({num(7)})},
             {MTR_new_cat_string("a=1")},
             {call("f", {MMMcopy(a)})},
         }) {
        // Emptied for every case so that the size check below means one message per failure.
        gMessages.clear();
        MNST_ref c(MTR_new_cat_expr_array(MNST_ref(ident("table")), args.size(), args.data()));
        // The expression keeps its own references, so the ones made for the argument vector are
        // released here, before the evaluation.
        for (MMMTheader* x : args) MMMfree(x);
        // Stays 0 if nothing is thrown, which makes the comparison with 1005 fail.
        int code = 0;
        try {
            MMMfree(MTA_eval_table_call(c, 0, 0, nullptr));
        } catch (const MEVT_error& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 1005);
        ASSERT_EQ(gMessages.size(), 1u);
        EXPECT_NE(gMessages[0].find("[table]"), std::string::npos) << gMessages[0];
    }
}

TEST_F(TableTest, KeysFromIndexExpressions) {
    MNST_ref i(ident("i")), j(ident("j")), k(ident("k")), T(ident("T"));
    MNST_ref t(MTA_new_table());
    // Written through an index list (kind 3), read through index calls.
    MNST_ref three(list({MMMcopy(i), MMMcopy(j), MMMcopy(k)}));
    MTA_write_table(t.addr(), three, 3, MNST_ref(num(3)), 0);
    MNST_ref none(list({}));
    MTA_write_table(t.addr(), none, 3, MNST_ref(num(0)), 0);
    MNST_ref one(list({MMMcopy(i)}));
    MTA_write_table(t.addr(), one, 3, MNST_ref(num(1)), 0);

    MNST_ref keyThree(seq({MMMcopy(i), MMMcopy(j), MMMcopy(k)}));
    EXPECT_EQ(at(t, keyThree), 3);
    EXPECT_EQ(at(t, ZELV_CAT_NULL), 0);
    EXPECT_EQ(at(t, i), 1);

    MMMTheader* v = nullptr;
    // Kind 1: f(i, j, k) with the indices from son 1.
    MNST_ref call1(call("f", {MMMcopy(i), MMMcopy(j), MMMcopy(k)}));
    ASSERT_TRUE(MTA_read_table(t, call1, 1, &v));
    EXPECT_EQ(numValue(v), 3);
    MMMfree(v);
    // Kind 2: _index(T, i, j, k) with the indices from son 2; none gives NULL.
    MNST_ref call2(call("_index", {MMMcopy(T), MMMcopy(i), MMMcopy(j), MMMcopy(k)}));
    ASSERT_TRUE(MTA_read_table(t, call2, 2, &v));
    EXPECT_EQ(numValue(v), 3);
    MMMfree(v);
    MNST_ref call0(call("_index", {MMMcopy(T)}));
    ASSERT_TRUE(MTA_read_table(t, call0, 2, &v));
    EXPECT_EQ(numValue(v), 0);
    MMMfree(v);
    // j occurs only inside the three-part key, and a part of a sequence is no key of its own.
    EXPECT_FALSE(MTA_read_table(t, j, 0, &v));
}

TEST_F(TableTest, NilDeletesOnlyWithTheFlag) {
    MNST_ref a(ident("a"));
    MNST_ref t(tableOf({eq(MMMcopy(a), num(1))}));
    // A second holder of the table. Because of it the write below may not change the cell in
    // place, and t.addr() lets the write replace the pointer in t.
    MNST_ref shared(MMMcopy(t));
    // Without the flag NIL is an ordinary value: the entry for a stays and now holds NIL.
    MTA_write_table(t.addr(), a, 0, ZELV_CAT_NIL, 0);
    EXPECT_NE(t.get(), shared.get());  // copied on write
    MMMTheader* v = nullptr;
    ASSERT_TRUE(MTA_read_table(t, a, 0, &v));
    EXPECT_TRUE(MTR_is_cat(v, DOM_NIL));
    MMMfree(v);
    // With the flag the entry is removed. The table goes from a = 1 over a = NIL to empty, while
    // shared keeps a = 1.
    MTA_write_table(t.addr(), a, 0, ZELV_CAT_NIL, MTA_DELETE_NIL);
    EXPECT_EQ(count(t), 0);
    EXPECT_EQ(at(shared, a), 1);
    MNST_ref empty(MTA_new_table());
    // Deleting the last entry must bring the signature back to that of a new table, leaving no
    // trace of the removed one.
    EXPECT_EQ(t->getSig(), empty->getSig());
}

TEST_F(TableTest, NamesDoNotMakeTablesDifferent) {
    MNST_ref a(ident("a")), n1(ident("T1")), n2(ident("T2"));
    MNST_ref t1(tableOf({eq(MMMcopy(a), num(1))})), t2(tableOf({eq(MMMcopy(a), num(1))}));
    MTA_set_name(t1, n1);
    MTA_set_name(t2, n2);
    // Setting the same name again must not disturb the signature either, which is compared below.
    MTA_set_name(t2, n2);
    EXPECT_TRUE(MCM_equal_intern(t1, t2));
    EXPECT_EQ(t1->getSig(), t2->getSig());
    MMMTheader* name = nullptr;
    ASSERT_TRUE(MTA_get_name(t2, &name));
    // The name comes back as the same cell with an added reference, hence the MMMfree.
    EXPECT_EQ(name, n2.get());
    MMMfree(name);
}

TEST_F(TableTest, PrologueAnswerIsReturnedAsItStands) {
    // Static because the hook below is a plain function pointer, and a lambda converts to one only
    // if it captures nothing.
    static MMMTheader* answer = nullptr;
    answer = num(42);
    ZELV_services.store_prologue = [](MMMTheader*, int32_t, int32_t, int32_t, MMMTheader*, int32_t,
                                      int32_t, MMMTheader** result, int32_t column, int32_t,
                                      int32_t, int32_t, int32_t) -> int16_t {
        EXPECT_EQ(column, 30 + DOM_TABLE);
        *result = answer;
        return 1;
    };
    // The argument 5 alone would raise 1005, so getting 42 back shows that the arguments are not
    // examined after the prologue has answered.
    MNST_ref c(call("table", {num(5)}));
    // r takes over the one reference made by num(42) and releases it.
    MNST_ref r(MTA_eval_table_call(c, 0, 0, nullptr));
    EXPECT_EQ(r.get(), answer);
}

TEST_F(TableTest, BuiltinRowsRegisterTheirCodes) {
    const struct {
        const MTAT_builtin* rows;
        size_t n;
    } modules[] = {{MTAV_builtins, MTAV_builtin_count},
                   {MARV_builtins, MARV_builtin_count},
                   {MPEV_builtins, MPEV_builtin_count}};
    std::vector<std::pair<std::string, int32_t>> seen;
    for (const auto& m : modules) {
        MTA_register_codes(m.rows, m.n);
        for (size_t i = 0; i < m.n; ++i) {
            // Looking up by number gives a new reference to the registered cell, or null if
            // registration missed the row.
            MNST_ref code(MTR_find_code_for_number(static_cast<long>(m.rows[i].code.number)));
            ASSERT_NE(code.get(), nullptr);
            EXPECT_EQ(MTR_code_function(code), m.rows[i].code.function);
            seen.emplace_back(m.rows[i].name, m.rows[i].code.number);
        }
    }
    // Follows the order of the modules above and of the rows within each, not the order of the
    // numbers.
    const std::vector<std::pair<std::string, int32_t>> expected{
        {"table", 2040}, {"array", 2000}, {"assignElements", 2001}, {"copyClosure", 2100}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
