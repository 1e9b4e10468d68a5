// Arrays: construction by the built-in array, index arithmetic and bounds,
// replacement, dimensions and status information, assignElements.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "lang/msu_operands.h"
#include "base/mev_error.h"
#include "store/mar_array.h"
#include "store/mcm_compare.h"
#include "store/mns_ref.h"
#include "store/mta_table.h"
#include "store/mtr_constructors.h"

#include "doubles_ident.h"
#include "doubles_fixture.h"

namespace {

using namespace kxident;

// The error code that fn raises (0: none) and the message it printed.
struct Raised {
    int code = 0;
    std::string text;
};
Raised raised(const std::function<void()>& fn) {
    // Cleared first, so the last message read below stems from this call. An exception of another
    // type passes through to the test.
    gMessages.clear();
    Raised r;
    try {
        fn();
    } catch (const MEVT_error& e) {
        r.code = e.code;
        if (!gMessages.empty()) r.text = gMessages.back();
    }
    return r;
}

class ArrayTest : public kxtest::DoublesTest<setUp, tearDown> {
protected:

    // The call cell is released on return by its holder; the array that comes back is the caller's
    // to free.
    static MMMTheader* arrayOf(std::initializer_list<MMMTheader*> args) {
        MNST_ref c(call("array", args));
        return MAR_eval_array(c, 0, 0, nullptr);
    }
    static Raised arrayError(std::initializer_list<MMMTheader*> args) {
        MNST_ref c(call("array", args));
        return raised([&] { MMMfree(MAR_eval_array(c, 0, 0, nullptr)); });
    }
    static MMMTheader* elements(MMMTheader* a) { return *MMMgetPtrAdr(a, MAR_ELEMENTS); }
    // The pointer is borrowed and must not be freed; pos counts from 0 in row-major order,
    // whatever the ranges start at.
    static MMMTheader* element(MMMTheader* a, size_t pos) {
        return *MMMgetPtrAdr(elements(a), pos);
    }
    // a[i...] through the evaluator's index expression _index(a, i...).
    static MMMTheader* indexCall(MMMTheader* a, std::initializer_list<MMMTheader*> idx) {
        // The expression takes over the references in sons. The array is therefore copied for it,
        // while index cells passed in must be fresh or copied by the caller. As long as the
        // expression lives, it counts as another owner of the array.
        std::vector<MMMTheader*> sons{MMMcopy(a)};
        sons.insert(sons.end(), idx);
        MNST_ref op(ident("_index"));
        MMMTheader* e = MTR_build_cat_expr_array(op, sons.size(), sons.data());
        return e;
    }
};

TEST_F(ArrayTest, TwoDimensionsRowMajor) {
    MNST_ref a(arrayOf({range(1, 2), range(1, 3), eq(seq({num(2), num(1)}), num(7))}));
    ASSERT_TRUE(MTR_is_cat(a, DOM_ARRAY));
    ASSERT_EQ(MMMcounter(elements(a)), 6u);
    // Rows have three elements, so index (2, 1) is at (2 - 1) * 3 + (1 - 1) = 3.
    EXPECT_EQ(numValue(element(a, 3)), 7);
    for (size_t p : {0u, 1u, 2u, 4u, 5u}) EXPECT_TRUE(MTR_is_cat(element(a, p), DOM_NIL));

    MNST_ref ix(indexCall(a, {num(2), num(1)}));
    MNST_ref v(MAR_eval_index(a, ix));
    EXPECT_EQ(numValue(v), 7);
    MNST_ref single(arrayOf({range(0, 0)}));
    EXPECT_EQ(MMMcounter(elements(single)), 1u);
}

TEST_F(ArrayTest, InitialNestedList) {
    MNST_ref a(arrayOf(
        {range(1, 2), range(0, 1), list({list({num(1), num(2)}), list({num(3), num(4)})})}));
    // The second dimension starts at 0, so (2, 0) is at 1 * 2 + 0 = 2 and holds 3.
    for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(numValue(element(a, static_cast<size_t>(p))), p + 1);
    MNST_ref b(arrayOf({range(1, 2), range(0, 1), eq(seq({num(1), num(0)}), num(1)),
                        eq(seq({num(1), num(1)}), num(2)), eq(seq({num(2), num(0)}), num(3)),
                        eq(seq({num(2), num(1)}), num(4))}));
    EXPECT_TRUE(MCM_equal_intern(a, b));
    EXPECT_EQ(a->getSig(), b->getSig());
}

TEST_F(ArrayTest, ConstructionErrors) {
    struct Case {
        std::function<std::vector<MMMTheader*>()> args;
        int code;
    };
    MNST_ref x(ident("x"));
    const Case cases[] = {
        {[] { return std::vector<MMMTheader*>{range(3, 2)}; }, 1005},
        {[] { return std::vector<MMMTheader*>{num(3)}; }, 1024},
        {[] { return std::vector<MMMTheader*>{}; }, 1024},
        {[&] {
             return std::vector<MMMTheader*>{seq({}), range(1, 2)};
         },
         1024},
        {[&] {
             MNST_ref op(ident("_range"));
             return std::vector<MMMTheader*>{
                 MTR_build_cat_expr(op.get(), 2, num(1), MMMcopy(x.get()))};
         },
         1016},
        {[] {
             return std::vector<MMMTheader*>{range(1, 2), list({num(1), num(2)}), num(3)};
         },
         1004},
        {[] {
             return std::vector<MMMTheader*>{range(1, 3), list({num(1), num(2)})};
         },
         1005},
        {[] {
             return std::vector<MMMTheader*>{range(1, 2), range(1, 2),
                                             list({list({num(1), num(2)}), num(3)})};
         },
         1005},
        {[] {
             return std::vector<MMMTheader*>{range(1, 3), eq(num(4), num(0))};
         },
         1005},
        {[] {
             return std::vector<MMMTheader*>{range(1, 3), num(4)};
         },
         1005},
        // Element counts that fit no list are refused before anything is made.
        {[] { return std::vector<MMMTheader*>{range(INT32_MIN, INT32_MAX)}; }, 1005},
        {[] {
             // The product 10^10 would wrap to 1410065408 in 32 bits, and the 2^32 elements of the
             // range above to 0, so neither count may be computed in that width.
             return std::vector<MMMTheader*>{range(1, 100000), range(1, 100000)};
         },
         1005},
    };
    for (const Case& c : cases) {
        std::vector<MMMTheader*> args = c.args();
        MNST_ref op(ident("array"));
        MNST_ref callExpr(MTR_new_cat_expr_array(op, args.size(), args.data()));
        // The constructor above takes its own references to the arguments, unlike the one used in
        // indexCall, so these are released here.
        for (MMMTheader* a : args) MMMfree(a);
        const Raised r = raised([&] { MMMfree(MAR_eval_array(callExpr, 0, 0, nullptr)); });
        EXPECT_EQ(r.code, c.code) << r.text;
        EXPECT_NE(r.text.find("[array]"), std::string::npos) << r.text;
    }
}

TEST_F(ArrayTest, ReadingChecksIndices) {
    MNST_ref a(arrayOf({range(1, 3), eq(num(2), num(20))}));
    MNST_ref i(ident("i"));
    MNST_ref symbolic(indexCall(a, {MMMcopy(i)}));
    MNST_ref same(MAR_eval_index(a, symbolic));
    // A symbolic index is no error: the very same expression comes back unevaluated.
    EXPECT_EQ(same.get(), symbolic.get());

    MNST_ref four(indexCall(a, {num(4)}));
    EXPECT_EQ(raised([&] { MMMfree(MAR_eval_index(a, four)); }).code, 1005);
    MNST_ref zero(indexCall(a, {num(0)}));
    EXPECT_EQ(raised([&] { MMMfree(MAR_read_array(a, zero)); }).code, 1005);
    MNST_ref two(indexCall(a, {num(1), num(1)}));
    const Raised r = raised([&] { MMMfree(MAR_eval_index(a, two)); });
    // One index too many is reported differently by the two readers: 1119 from MAR_eval_index,
    // 1005 from MAR_read_array.
    EXPECT_EQ(r.code, 1119);
    EXPECT_NE(r.text.find("[array]"), std::string::npos);
    EXPECT_EQ(raised([&] { MMMfree(MAR_read_array(a, two)); }).code, 1005);
}

TEST_F(ArrayTest, ReplacingASharedArrayCopiesIt) {
    MNST_ref a(arrayOf({range(1, 2), range(1, 2)}));
    MNST_ref other(MMMcopy(a));
    const uint32_t sig = a->getSig();
    MNST_ref ix(indexCall(a, {num(2), num(2)}));
    int32_t err = -1;
    // The temporary holding 9 gives up its reference at the end of this statement, so the array
    // must keep one of its own. As other shares the cell, a.addr() lets the call put a changed
    // copy into a.
    MNST_ref old(MAR_replace_array(a.addr(), ix, MNST_ref(num(9)), false, 2, &err));
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(MTR_is_cat(old, DOM_NIL));
    EXPECT_NE(a.get(), other.get());
    EXPECT_EQ(numValue(element(a, 3)), 9);
    EXPECT_TRUE(MTR_is_cat(element(other, 3), DOM_NIL));
    EXPECT_EQ(other->getSig(), sig);
    MNST_ref fresh(arrayOf({range(1, 2), range(1, 2), eq(seq({num(2), num(2)}), num(9))}));
    // The signature after the replacement must equal that of an array built with the value from
    // the start.
    EXPECT_EQ(a->getSig(), fresh->getSig());
    EXPECT_TRUE(MCM_equal_intern(a, fresh));

    // Bad indices leave it alone and hand the value back.
    MNST_ref value(num(5));
    MNST_ref i(ident("i"));
    // In turn: row 3 of 2, one index for two dimensions, and a symbolic index.
    for (MMMTheader* bad : {indexCall(a, {num(3), num(1)}), indexCall(a, {num(1)}),
                            indexCall(a, {num(1), MMMcopy(i)})}) {
        // The index expressions also hold the array, so a copy made before the index check would
        // show as a changed pointer.
        MMMTheader* before = a.get();
        MNST_ref back(MAR_replace_array(a.addr(), bad, value, false, 2, &err));
        EXPECT_EQ(err, 1005);
        EXPECT_EQ(back.get(), value.get());
        EXPECT_EQ(a.get(), before);
        MMMfree(bad);
    }
}

TEST_F(ArrayTest, ChangingDimensions) {
    MNST_ref a(arrayOf({range(1, 6), eq(num(4), num(44))}));
    MNST_ref ok(seq({num(2), range(1, 2), range(1, 3)}));
    ASSERT_TRUE(MAR_change_array_dim(a.addr(), ok));
    MNST_ref ix(indexCall(a, {num(2), num(1)}));
    // Six elements in a row become two rows of three without moving: old index 4 and new index (2,
    // 1) both mean position 3.
    MNST_ref v(MAR_eval_index(a, ix));
    EXPECT_EQ(numValue(v), 44);

    const uint32_t sig = a->getSig();
    MMMTheader* before = a.get();
    MNST_ref x(ident("x"));
    for (MMMTheader* bad : {seq({num(1), range(1, 4)}), seq({num(2), range(1, 2)}),
                            seq({num(1), range(3, 1)}), seq({num(2), range(1, 2), MMMcopy(x)}),
                            seq({num(1), range(1, 6), range(1, 1)}), list({num(1), range(1, 6)})}) {
        // The refused shapes are four elements instead of six, fewer ranges than the leading count
        // says, an empty range, a symbol as range, more ranges than counted, and a list in place
        // of a sequence. Since ix still holds the array, even an early copy would be noticed.
        EXPECT_FALSE(MAR_change_array_dim(a.addr(), bad));
        MMMfree(bad);
    }
    EXPECT_EQ(a.get(), before);
    EXPECT_EQ(a->getSig(), sig);
    MNST_ref still(MAR_eval_index(a, ix));
    EXPECT_EQ(numValue(still), 44);
}

TEST_F(ArrayTest, StatusInformation) {
    MNST_ref a(arrayOf({range(1, 2), range(0, 4)}));
    MNST_ref info(MAR_get_status_info(a));
    // The sequence starts with the number of dimensions, followed by one range for each: the form
    // that MAR_change_array_dim accepts.
    MNST_ref expected(seq({num(2), range(1, 2), range(0, 4)}));
    EXPECT_TRUE(MCM_equal_intern(info, expected));
    EXPECT_EQ(info->getSig(), expected->getSig());

    // The arguments are lower bound and length: four values from -3 end at 0.
    MNST_ref r(MTR_new_range(-3, 4));
    MNST_ref e(range(-3, 0));
    EXPECT_TRUE(MCM_equal_intern(r, e));
}

TEST_F(ArrayTest, Names) {
    MNST_ref a(arrayOf({range(1, 2)})), b(arrayOf({range(1, 2)}));
    MNST_ref n(ident("A"));
    MMMTheader* name = nullptr;
    EXPECT_FALSE(MAR_get_name(a, &name));
    MAR_set_name(a, n);
    ASSERT_TRUE(MAR_get_name(a, &name));
    EXPECT_EQ(name, n.get());
    // The name comes with a reference of its own.
    MMMfree(name);
    // The name takes no part in equality: a has one, b has none.
    EXPECT_TRUE(MCM_equal_intern(a, b));
}

TEST_F(ArrayTest, AssignElements) {
    // Arguments pass to the call cell, which is why a and k go in as copies; the holder then frees
    // them, even when the evaluation throws.
    auto assignElems = [](std::initializer_list<MMMTheader*> args) {
        MNST_ref c(call("assignElements", args));
        return MAR_eval_assign_elems(c, 0, 0, nullptr);
    };
    // Array: equations and pairs; the argument stays unchanged.
    MNST_ref a(arrayOf({range(1, 3)}));
    MNST_ref b(
        assignElems({MMMcopy(a), eq(list({num(1)}), num(10)), list({list({num(3)}), num(30)})}));
    EXPECT_EQ(numValue(element(b, 0)), 10);
    EXPECT_EQ(numValue(element(b, 2)), 30);
    EXPECT_TRUE(MTR_is_cat(element(a, 0), DOM_NIL));
    // List.
    MNST_ref l(assignElems({list({num(1), num(2)}), eq(list({num(2)}), num(7))}));
    EXPECT_EQ(numValue(*MMMgetPtrAdr(l, 1)), 7);
    // Table, with the index list as the key.
    MNST_ref k(ident("k"));
    MNST_ref t(assignElems({MTA_new_table(), eq(list({MMMcopy(k)}), num(5))}));
    MMMTheader* v = nullptr;
    // The one-element index list stands for k itself, so the entry is found under k.
    ASSERT_TRUE(MTA_read_table(t, k, 0, &v));
    EXPECT_EQ(numValue(v), 5);
    MMMfree(v);

    struct Case {
        std::function<MMMTheader*()> run;
        int code;
    };
    const Case cases[] = {
        {[&] { return assignElems({}); }, 1004},
        {[&] { return assignElems({num(1)}); }, 1005},
        {[&] {
             return assignElems({MMMcopy(a), num(1)});
         },
         1005},
        {[&] {
             // The left side has to be a list even for a single index.
             return assignElems({MMMcopy(a), eq(num(1), num(2))});
         },
         1017},
        {[&] {
             // Index 4 is beyond both containers, but the array reports 1005 and the one-element
             // list in the next case 1017.
             return assignElems({MMMcopy(a), eq(list({num(4)}), num(2))});
         },
         1005},
        {[&] {
             return assignElems({list({num(1)}), eq(list({num(4)}), num(2))});
         },
         1017},
    };
    for (const Case& c : cases) {
        const Raised r = raised([&] { MMMfree(c.run()); });
        EXPECT_EQ(r.code, c.code) << r.text;
        EXPECT_NE(r.text.find("[assignElements]"), std::string::npos) << r.text;
    }
}

TEST_F(ArrayTest, AssociationListNode) {
    MNST_ref k(ident("k"));
    const int32_t refs = k->getRef();
    MMMTheader* key = MMMcopy(k);
    MMMTheader* val = num(3);
    // Read before the hand-over, since the node takes both references; with a null rest the
    // signature is the key's plus the value's.
    const uint32_t expected = key->getSig() + val->getSig();
    MNST_ref node(MAS_insert_at_front(key, val, nullptr));
    EXPECT_EQ(node->getType(), MMM_ALIST);
    EXPECT_EQ(node->getSig(), expected);
    EXPECT_EQ(*MMMgetPtrAdr(node, 0), k.get());
    EXPECT_EQ(k->getRef(), refs + 1);  // the node took over the key's reference
}

}  // namespace
