// Sorting: the in-place sort against a reference, the orders that sort
// chooses, user comparison functions and their errors, and sysorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "lang/mee_sort.h"
#include "base/mev_error.h"
#include "lang/mev_eval.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "doubles_normal.h"
#include "kernel_error.h"

namespace {

using namespace kxnormal;

// The built-ins are called directly as C++ functions, each with an executor made in SetUp, so
// errors and results come straight from the sorting code without a surrounding evaluation.
class SortTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUp();
        sortExec_ = builtin("sort", MSY_eval_sort);
        sysorderExec_ = builtin("sysorder", MSY_eval_sysorder);
    }
    // The executors are cells of the kernel and must be released before tearDown() closes it.
    void TearDown() override {
        MMMfree(sortExec_);
        MMMfree(sysorderExec_);
        tearDown();
    }
    // sort(args...) called directly (arguments taken over).
    MMMTheader* sort(std::initializer_list<MMMTheader*> args) {
        // The call cell owns the arguments and is released on return. The result is a new
        // reference that the caller has to free or put into an MNST_ref.
        MNST_ref c(call("sort", args));
        return MSY_eval_sort(c, MEV_CTX_ARG, 0, sortExec_);
    }
    std::string sorted(std::initializer_list<MMMTheader*> args) {
        MNST_ref r(sort(args));
        return show(r);
    }
    bool sysorder(const char* a, const char* b) {
        MNST_ref c(call("sysorder", {ident(a), ident(b)}));
        MNST_ref r(MSY_eval_sysorder(c, MEV_CTX_ARG, 0, sysorderExec_));
        // Truth values are shared cells, so comparing the pointer is enough; any other result
        // counts as false.
        return r.get() == ZELV_CAT_BOOL_TRUE;
    }
    MMMTheader* sortExec_ = nullptr;
    MMMTheader* sysorderExec_ = nullptr;
};

using kxtest::errorOf;

MMMTheader* intList(const std::vector<int32_t>& v) {
    MMMTheader* l = MTR_new_cat_stat_list(v.size());
    for (size_t i = 0; i < v.size(); ++i) *MMMgetPtrAdr(l, i) = integer(v[i]);
    // The sons were written directly into the list, so its signature has to be computed once they
    // are all in place.
    MSG_sig(l);
    return l;
}

// Expects a list made up of integers that fit int32_t; the elements are read without a check of
// their type.
std::vector<int32_t> values(MMMTheader* l) {
    std::vector<int32_t> v;
    for (size_t i = 0; i < MMMcounter(l); ++i) v.push_back(MCA_int_value(*MMMgetPtrAdr(l, i)));
    return v;
}

// ---------------------------------------------------------------------------
// The in-place sort
// ---------------------------------------------------------------------------
TEST_F(SortTest, SortsLikeAReferenceSortInBothDirections) {
    // A fixed seed makes a failure repeatable.
    std::mt19937 rng(12345);
    std::vector<size_t> sizes;
    // All lengths from 0 to 40 are tried, so the empty list, the single element and any special
    // handling of short ranges are covered; the two large sizes follow.
    for (size_t n = 0; n <= 40; ++n) sizes.push_back(n);
    sizes.push_back(1000);
    sizes.push_back(4097);
    for (size_t n : sizes) {
        // Range 3 gives values from -1 to 1 and so many duplicates, while 1000000 gives values
        // from -500000 to 499999 that are mostly distinct.
        for (int range : {3, 1000000}) {
            std::vector<int32_t> v(n);
            for (int32_t& x : v) x = static_cast<int32_t>(rng() % range) - range / 2;
            for (bool ascending : {true, false}) {
                MNST_ref l(intList(v));
                MSY_sort(l.addr(), 0, static_cast<long>(n), ascending, MSY_number_less, nullptr);
                std::vector<int32_t> want = v;
                // Sorting the reference through reverse iterators leaves it in descending order.
                if (ascending)
                    std::sort(want.begin(), want.end());
                else
                    std::sort(want.rbegin(), want.rend());
                EXPECT_EQ(values(l), want) << "n = " << n << ", range " << range;
            }
        }
    }
    // Already sorted, reversed and all-equal inputs.
    std::vector<int32_t> up(3000);
    for (size_t i = 0; i < up.size(); ++i) up[i] = static_cast<int32_t>(i);
    std::vector<int32_t> down(up.rbegin(), up.rend());
    std::vector<int32_t> same(3000, 7);
    for (const std::vector<int32_t>* v : {&up, &down, &same}) {
        MNST_ref l(intList(*v));
        // This part uses the internal order instead of the numeric one, so integers have to come
        // out in numeric order under MSY_intern_less too.
        MSY_sort(l.addr(), 0, static_cast<long>(v->size()), true, MSY_intern_less, nullptr);
        std::vector<int32_t> want = *v;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(values(l), want);
    }
}

TEST_F(SortTest, SortsOnlyTheGivenRange) {
    MNST_ref l(intList({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // The end is exclusive: positions 2 to 7 hold 7, 6, 5, 4, 3, 2 and become 2 to 7, while 9, 8
    // in front and 1, 0 behind stay.
    MSY_sort(l.addr(), 2, 8, true, MSY_number_less, nullptr);
    EXPECT_EQ(values(l), (std::vector<int32_t>{9, 8, 2, 3, 4, 5, 6, 7, 1, 0}));
}

// Claims a < b and b < a alike and counts its calls through the user pointer. A scan that waited
// for a false answer to stop would run out of the range.
bool alwaysTrue(MMMTheader*, MMMTheader*, void* user) {
    ++*static_cast<long*>(user);
    return true;
}

TEST_F(SortTest, AnInconsistentOrderStillEndsWithAPermutation) {
    std::vector<int32_t> v(500);
    // 37 and 500 have no common factor, so this visits each value from 0 to 499 once in scattered
    // order.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>((i * 37) % 500);
    MNST_ref l(intList(v));
    long calls = 0;
    MSY_sort(l.addr(), 0, 500, true, alwaysTrue, &calls);
    // No particular order can be expected here. Sorting both sides checks that no element was lost
    // or doubled.
    std::vector<int32_t> got = values(l);
    std::sort(got.begin(), got.end());
    std::sort(v.begin(), v.end());
    EXPECT_EQ(got, v);
    EXPECT_GT(calls, 0);
}

// ---------------------------------------------------------------------------
// sort
// ---------------------------------------------------------------------------
TEST_F(SortTest, SortChoosesTheOrderThatFitsAllElements) {
    MNST_ref x(ident("x"));
    MNST_ref one(integer(1));
    // Where x stands relative to 1 is up to the internal order, so the expected text is derived
    // from MCM_compare_intern instead of being fixed.
    const std::string xOne =
        MCM_compare_intern(x, one) < 0 ? "[x, 1]" : "[1, x]";
    // Lists made up of numbers compare by value (1/2 < 1.5 < 2), strings by character code ("B"
    // before "a"), and a mixed list falls back on the internal order.
    struct Case {
        MMMTheader* l;
        std::string want;
    } cases[] = {
        {list({integer(3), integer(1), integer(2)}), "[1, 2, 3]"},
        {list({integer(2), num("1.5"), rat(1, 2)}), "[1/2, 1.5, 2]"},
        {list({num("1e40"), integer(-7), num("-1e40"), MMMcopy(MCAC_rd_inf)}),
         "[-1e+40, -7, 1e+40, RD_INF]"},
        {list({str("b"), str("a"), str("B")}), "[\"B\", \"a\", \"b\"]"},
        {list({list({integer(2), ident("x")}), list({integer(1), ident("y")})}),
         "[[1, y], [2, x]]"},
        {list({ident("x"), integer(1)}), xOne},
        {list({integer(5), integer(5), integer(5), integer(5), integer(5), integer(5),
               integer(5)}),
         "[5, 5, 5, 5, 5, 5, 5]"},
    };
    for (Case& c : cases) {
        // Taken before the call, because sorted() takes over the list and it may be gone
        // afterwards.
        const std::string text = show(c.l);
        EXPECT_EQ(sorted({c.l}), c.want) << text;
    }
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(SortTest, ShortListsComeBackUnchangedAndTheArgumentStaysAsItWas) {
    MNST_ref empty(list({}));
    // sort takes its arguments over, so a copied reference is passed and the test keeps its own.
    // Lists of length 0 and 1 must come back as the very same cell.
    MNST_ref r1(sort({MMMcopy(empty)}));
    EXPECT_EQ(r1.get(), empty.get());
    MNST_ref single(list({ident("x")}));
    MNST_ref r2(sort({MMMcopy(single)}));
    EXPECT_EQ(r2.get(), single.get());

    // The test still holds this list while it is sorted, so sort has to work on a copy of its own.
    MNST_ref l(list({integer(3), integer(1), integer(2)}));
    MNST_ref r3(sort({MMMcopy(l)}));
    EXPECT_EQ(show(r3), "[1, 2, 3]");
    EXPECT_EQ(show(l), "[3, 1, 2]");
    MNST_ref same(list({integer(1), integer(2), integer(3)}));
    // The result must be signed again after sorting; a signature left from [3, 1, 2] would differ
    // from that of a freshly built [1, 2, 3].
    EXPECT_EQ(r3->getSig(), same->getSig());
}

TEST_F(SortTest, ArgumentErrors) {
    // A single argument that is no list is an illegal argument (1005), while none or three are a
    // wrong number (1004). The MMMfree runs only if the expected error fails to come.
    EXPECT_EQ(errorOf([&] { MMMfree(sort({integer(5)})); }), 1005);
    EXPECT_EQ(gMessages.back(), "Error: Illegal argument [sort]");
    EXPECT_EQ(errorOf([&] { MMMfree(sort({})); }), 1004);
    EXPECT_EQ(gMessages.back(), "Error: Wrong number of arguments [sort]");
    EXPECT_EQ(errorOf([&] { MMMfree(sort({list({}), ident("f"), ident("g")})); }), 1004);
}

// Comparison functions of the language.
int32_t argValue(MMMTheader* call, size_t i) { return MCA_int_value(*MMMgetPtrAdr(call, i)); }

// The flag check requires sort to pass the call marked MEV_FLAG_AS_IS. The truth value is shared,
// so a copied reference is returned for the caller to free.
MMMTheader* lessFunction(MMMTheader* call, int32_t, int32_t flags, MMMTheader*) {
    EXPECT_TRUE(flags & MEV_FLAG_AS_IS);
    return MMMcopy(argValue(call, 1) < argValue(call, 2) ? ZELV_CAT_BOOL_TRUE
                                                         : ZELV_CAT_BOOL_FALSE);
}
MMMTheader* greaterAsCall(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    return kxnormal::call("_less", {MMMcopy(*MMMgetPtrAdr(call, 2)),
                                    MMMcopy(*MMMgetPtrAdr(call, 1))});
}
MMMTheader* numberFunction(MMMTheader*, int32_t, int32_t, MMMTheader*) { return integer(1); }
// Is true for equal elements only and thus no order at all: it never says which of two different
// values comes first.
MMMTheader* equalFunction(MMMTheader* call, int32_t, int32_t, MMMTheader*) {
    return MMMcopy(argValue(call, 1) == argValue(call, 2) ? ZELV_CAT_BOOL_TRUE
                                                          : ZELV_CAT_BOOL_FALSE);
}
// Keeps every call it receives (as a remember table would).
std::vector<MMMTheader*> gKept;
// The extra reference is the point: sort may not refill this call cell for the next comparison, as
// the kept call would change with it.
MMMTheader* keepingFunction(MMMTheader* call, int32_t c, int32_t f, MMMTheader* e) {
    gKept.push_back(MMMcopy(call));
    return lessFunction(call, c, f, e);
}

TEST_F(SortTest, SortWithAComparisonFunction) {
    std::vector<int32_t> v(200);
    // 71 and 200 have no common factor, so the list holds each value from 0 to 199 once.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>((i * 71) % 200);
    std::vector<int32_t> up = v;
    std::sort(up.begin(), up.end());

    defineBuiltin("lt", lessFunction);
    MNST_ref r1(sort({intList(v), ident("lt")}));
    EXPECT_EQ(values(r1), up);

    // An order that is no order still ends.
    defineBuiltin("eq", equalFunction);
    MNST_ref r3(sort({intList(v), ident("eq")}));
    std::vector<int32_t> got = values(r3);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, up);

    // A function that keeps its calls gets a fresh call each time.
    defineBuiltin("keep", keepingFunction);
    MNST_ref r4(sort({intList(v), ident("keep")}));
    EXPECT_EQ(values(r4), up);
    ASSERT_GT(gKept.size(), 2u);
    // Different addresses show that a new cell was made for the second comparison. A reused one
    // would appear twice in gKept.
    EXPECT_NE(gKept[0], gKept[1]);
    EXPECT_EQ(show(*MMMgetPtrAdr(gKept[0], 0)), "keep");
    EXPECT_EQ(MMMcounter(gKept[0]), 3u);
    // The kept calls must be released before the fixture closes the kernel, and the emptied vector
    // leaves no dangling pointers for a later run.
    for (MMMTheader* c : gKept) MMMfree(c);
    gKept.clear();
}

TEST_F(SortTest, AComparisonThatIsNoTruthValueIsAnError) {
    defineBuiltin("n", numberFunction);
    MNST_ref l(list({integer(2), integer(1), integer(3)}));
    EXPECT_EQ(errorOf([&] { MMMfree(sort({MMMcopy(l), ident("n")})); }), 1003);
    EXPECT_EQ(gMessages.back(), "Error: Can't evaluate to boolean [sort]");
    // The error comes in the middle of sorting, and even then the caller's list must be untouched.
    EXPECT_EQ(show(l), "[2, 1, 3]");
}

TEST_F(SortTest, AComparisonAnsweredAsACallTakesItsTruthValue) {
    // gt answers u > v as the unevaluated call _less(v, u).
    defineBuiltin("gt", greaterAsCall);
    MNST_ref l(list({integer(2), integer(1), integer(3)}));
    // sort has to evaluate the returned call to get a truth value: for 3 and 2 the answer is
    // _less(2, 3), which is true and puts 3 first, so the list ends up descending.
    MNST_ref r(sort({MMMcopy(l), ident("gt")}));
    EXPECT_EQ(show(r), "[3, 2, 1]");
    EXPECT_EQ(show(l), "[2, 1, 3]");
}

// ---------------------------------------------------------------------------
// sysorder
// ---------------------------------------------------------------------------
TEST_F(SortTest, SysorderIsTheSystemOrder) {
    // An element compared with itself gives TRUE, so the relation is "not after" rather than
    // "strictly before".
    EXPECT_TRUE(sysorder("x", "x"));
    // Exactly one direction may hold for two different names; which one is left open, as it
    // depends on the internal order.
    EXPECT_NE(sysorder("a", "b"), sysorder("b", "a"));
    MNST_ref c(call("sysorder", {ident("x")}));
    EXPECT_EQ(errorOf([&] { MMMfree(MSY_eval_sysorder(c, MEV_CTX_ARG, 0, sysorderExec_)); }),
              1004);
    EXPECT_EQ(gMessages.back(), "Error: Wrong number of arguments [sysorder]");
}

}  // namespace
