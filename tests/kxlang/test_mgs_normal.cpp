// The normal form of sums and products: constant folding, like terms, like
// factors and powers, pending sets and relations, identifiers with system
// properties, the generic sort of the logic and set operators, the runs of
// domain elements and polynomials, and errors on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "arith/mca_number.h"
#include "main/msy_register.h"
#include "base/mev_error.h"
#include "lang/mee_arith.h"
#include "lang/mee_domain.h"
#include "lang/mev_eval.h"
#include "lang/mgs_normal.h"
#include "lang/mid_ident.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/mns_ref.h"
#include "store/msg_signature.h"
#include "store/mtr_constructors.h"
#include "test_kernel.h"
#include "doubles_normal.h"
#include "kernel_error.h"
#include "doubles_fixture.h"

namespace {

using namespace kxnormal;

using NormalForm = kxtest::DoublesTest<setUp, tearDown>;

MMMTheader* I(const char* name) { return ident(name); }
MMMTheader* power(MMMTheader* b, MMMTheader* e) { return call("_power", {b, e}); }

// The text of the value of e (taken over), evaluated with flags.
std::string normal(MMMTheader* e, int32_t flags = 0) {
    // The handle takes over e and frees it after the evaluation, so a caller must not use the cell
    // again.
    MNST_ref c(e);
    MNST_ref r(evaluate(c, flags));
    return show(r);
}

using kxtest::errorOf;

// The two names in the system order of their identifiers.
std::pair<std::string, std::string> ordered(const char* a, const char* b) {
    // The system order need not be alphabetical. Tests ask for it here and build their expected
    // text from the answer.
    MNST_ref x(I(a));
    MNST_ref y(I(b));
    if (MCM_compare_intern(x, y) < 0) return {a, b};
    return {b, a};
}

// Borrowed pointer to operand i, not a new reference. In an expression operand 0 is the operator,
// so the arguments start at 1.
MMMTheader* son(MMMTheader* x, size_t i) { return *MMMgetPtrAdr(x, i); }

// ---------------------------------------------------------------------------
// Sums and products
// ---------------------------------------------------------------------------
TEST_F(NormalForm, SumsFoldConstantsAndMergeLikeTerms) {
    // In the expected sum the identifiers stand in the system order and the folded constant comes
    // last, so b + 1 + a + 2 ends in 3.
    const auto ab = ordered("a", "b");
    const std::string sumAB = "_plus(" + ab.first + ", " + ab.second + ", 3)";
    struct Case {
        MMMTheader* e;
        std::string want;
    } cases[] = {
        {plus({I("x"), integer(0)}), "x"},
        {plus({integer(2), integer(3)}), "5"},
        {plus({I("x"), num("0.0")}), "x"},
        {plus({num("0.5"), num("-0.5")}), "0.0"},
        {plus({I("x"), I("x")}), "_mult(x, 2)"},
        {plus({I("x"), mult({I("x"), integer(-1)})}), "0"},
        {plus({mult({I("x"), integer(2)}), mult({I("x"), integer(3)})}), "_mult(x, 5)"},
        {plus({mult({I("x"), rat(1, 2)}), mult({I("x"), rat(1, 2)})}), "x"},
        {plus({I("x"), mult({I("x"), integer(-1)}), I("y")}), "y"},
        {plus({I("b"), integer(1), I("a"), integer(2)}), sumAB},
        {plus({mult({I("a"), I("b"), integer(2)}), mult({I("a"), I("b"), integer(3)})}),
         "_mult(" + ab.first + ", " + ab.second + ", 5)"},
        {plus({I("x"), plus({I("x"), integer(1)}), integer(-1)}), "_mult(x, 2)"},
    };
    for (Case& c : cases) {
        // The text must be taken first, because normal() takes over the cell and frees it.
        const std::string text = show(c.e);
        EXPECT_EQ(normal(c.e), c.want) << text;
    }
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(NormalForm, ManyTermsAndFactorsComeOutInTheSystemOrder) {
    // 3000 names in a scrambled order, each as a term, and half of them
    // once more with a coefficient, so that every second one merges.
    const size_t n = 3000;
    std::vector<std::string> names;
    // 1237 and 3000 have no common factor, so i * 1237 % 3000 meets each number from 0 to 2999
    // exactly once: 0, 1237, 2474, 711 and so on.
    for (size_t i = 0; i < n; ++i) names.push_back("t" + std::to_string((i * 1237) % n));
    for (bool product : {false, true}) {
        MNST_ref op(I(product ? "_mult" : "_plus"));
        // One operator, 3000 plain names and 1500 repeated ones: 4501 operands.
        MNST_ref c(MTR_new_cat_expr(n + n / 2 + 1));
        *MMMgetPtrAdr(c, 0) = MMMcopy(op);
        for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(c, i + 1) = I(names[i].c_str());
        // Repeats the names at even positions. In the sum x + 3*x becomes 4*x, in the product x *
        // x^3 becomes x^4, so either way operand 2 of a merged term is 4.
        for (size_t i = 0; i < n / 2; ++i)
            *MMMgetPtrAdr(c, n + i + 1) =
                product ? power(I(names[2 * i].c_str()), integer(3))
                        : mult({I(names[2 * i].c_str()), integer(3)});
        MSG_sig(c);
        MNST_ref r(evaluate(c, MEV_FLAG_AS_IS));
        ASSERT_EQ(MMMcounter(r), n + 1);
        size_t merged = 0;
        for (size_t i = 1; i <= n; ++i) {
            MMMTheader* t = son(r, i);
            if (MTR_is_cat(t, DOM_EXPR)) {
                ++merged;
                EXPECT_EQ(show(son(t, 2)), "4") << show(t);
            }
            if (i > 1) {
                MMMTheader* prev = son(r, i - 1);
                // For a merged term the name is operand 1, be it a product or a power; an unmerged
                // one is the name itself. Comparing bare names, with strict less-than, proves both
                // the order and that no name is left twice.
                auto base = [](MMMTheader* x) { return MTR_is_cat(x, DOM_EXPR) ? son(x, 1) : x; };
                EXPECT_LT(MCM_compare_intern(base(prev), base(t)), 0) << i;
            }
        }
        EXPECT_EQ(merged, n / 2);
    }
}

TEST_F(NormalForm, MergingRunsGivesTheQuicksortsResult) {
    // Random sums and products whose operands come partly in runs (rising,
    // falling, shuffled), with and without like terms and float
    // coefficients: the sort by runs must give the quicksort's result.
    std::mt19937 gen(4231);
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    // Only seven names are drawn from, so like terms are frequent. For a product the result is a
    // factor, a base or a power of it; for a sum it is a product with no coefficient, an exact one
    // or a float, or a power.
    auto term = [&](bool product) -> MMMTheader* {
        MMMTheader* base = I(names[gen() % 7]);
        if (gen() % 3 == 0) base = plus({base, I(names[gen() % 7])});
        if (product) return gen() % 2 ? power(base, integer(int32_t(gen() % 5) + 1)) : base;
        MMMTheader* t = mult({base, power(I(names[gen() % 7]), integer(int32_t(gen() % 9) + 1))});
        switch (gen() % 4) {
        case 0: return t;
        case 1: return mult({t, integer(int32_t(gen() % 19) - 9)});
        case 2: return mult({t, num(gen() % 2 ? "0.1" : "0.7")});
        default: return power(I(names[gen() % 7]), integer(int32_t(gen() % 40) + 1));
        }
    };
    for (int round = 0; round < 300; ++round) {
        // Every third round is a product. Every fifth round has 2 to 201 operands, the others 2 to
        // 31, so both short and long inputs reach the two sorts.
        const bool product = round % 3 == 2;
        const size_t n = 2 + gen() % (round % 5 == 0 ? 200 : 30);
        // Operands in the system order first, then disturbed.
        std::vector<MMMTheader*> ops;
        for (size_t i = 0; i < n; ++i) ops.push_back(term(product));
        std::sort(ops.begin(), ops.end(),
                  [](MMMTheader* x, MMMTheader* y) { return MCM_compare_intern(x, y) < 0; });
        // 0 leaves the operands in order, 1 reverses them, 2 exchanges n / 8 + 1 random pairs, so
        // that long runs remain, and 3 shuffles them completely.
        const int how = round % 4;
        if (how == 1) std::reverse(ops.begin(), ops.end());
        if (how == 2)
            for (size_t k = 0; k < n / 8 + 1; ++k) std::swap(ops[gen() % n], ops[gen() % n]);
        if (how == 3) std::shuffle(ops.begin(), ops.end(), gen);
        MNST_ref c(MTR_new_cat_expr(n + 1));
        *MMMgetPtrAdr(c, 0) = I(product ? "_mult" : "_plus");
        for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(c, i + 1) = ops[i];
        MSG_sig(c);
        // Both ways evaluate the same cell c, one after the other. The switch must end up at true
        // again, as the other tests expect the sort by runs.
        MGSV_merge_runs = false;
        MNST_ref slow(evaluate(c, MEV_FLAG_AS_IS));
        MGSV_merge_runs = true;
        MNST_ref fast(evaluate(c, MEV_FLAG_AS_IS));
        ASSERT_TRUE(MCM_equal_intern(fast, slow))
            << "input " << show(c) << "\nruns " << show(fast) << "\nquicksort " << show(slow);
        // Compares the printed form as well, so that a difference in the text fails even where the
        // cells count as equal.
        EXPECT_EQ(show(fast), show(slow));
    }
}

// Random normal-form terms: products of powers of identifiers, sums like
// y+1, function calls, sets and floats, with exact, float and symbolic
// coefficients, and some bare identifiers, numbers and sums.
struct TermMaker {
    // The generator is the only state: two makers with the same seed hand out the same terms in
    // the same order. RememberedSonOrdersGiveTheSameSums relies on this to build equal inputs
    // twice.
    std::mt19937 gen;
    explicit TermMaker(unsigned seed) : gen(seed) {}
    const char* name() {
        static const char* names[] = {"x", "y", "z", "a", "b"};
        return names[gen() % 5];
    }
    MMMTheader* base() {
        switch (gen() % 8) {
        case 0: return plus({I(name()), integer(1)});
        case 1: return plus({I(name()), mult({I(name()), integer(2)})});
        case 2: return call("f", {I(name())});
        case 3: return call("g", {I(name()), integer(int32_t(gen() % 3))});
        case 4: return set({I(name())});
        case 5: return call("h", {num("0.5")});
        default: return I(name());
        }
    }
    MMMTheader* exponent() {
        switch (gen() % 6) {
        case 0: return rat(1, 2);
        case 1: return I("n");
        case 2: return integer(-int32_t(gen() % 3) - 1);
        default: return integer(int32_t(gen() % 4) + 1);
        }
    }
    MMMTheader* coefficient() {
        switch (gen() % 6) {
        // Gives -3 to 3, so a coefficient can be 0 and the whole term can fold to a number.
        case 0: return integer(int32_t(gen() % 7) - 3);
        case 1: return rat(int32_t(gen() % 5) + 1, 3);
        case 2: return num("2.5");
        case 3: return I("c");
        default: return integer(1);
        }
    }
    // Evaluated.
    MMMTheader* term() {
        MMMTheader* t;
        switch (gen() % 10) {
        case 0: t = I(name()); break;
        case 1: t = integer(int32_t(gen() % 5)); break;
        case 2: t = plus({I(name()), integer(int32_t(gen() % 3))}); break;
        default: {
            // One to three factors and a coefficient behind them, hence k + 2 operands with the
            // operator. Only a factor that gets an exponent becomes a power.
            const size_t k = 1 + gen() % 3;
            MNST_ref c(MTR_new_cat_expr(k + 2));
            *MMMgetPtrAdr(c, 0) = I("_mult");
            for (size_t i = 1; i <= k; ++i)
                *MMMgetPtrAdr(c, i) = gen() % 3 ? power(base(), exponent()) : base();
            *MMMgetPtrAdr(c, k + 1) = coefficient();
            MSG_sig(c);
            // The handle c ends with this block; the copied reference keeps the cell alive until
            // raw takes it over.
            t = MMMcopy(c);
        }
        }
        MNST_ref raw(t);
        return evaluate(raw, 0);
    }
};

// A comparison may return a number of any size, so only its sign can be compared with that of
// another.
int sign(int v) { return (v > 0) - (v < 0); }

// Every pair of records of terms (released here) compares as the general
// order compares their key cells, with and without remembered son pairs,
// and has the same key exactly when the key cells are equal. Each pair is
// asked twice (the memo answers the second time). False after the first
// difference, which is reported with seed.
bool records_order_as_keys(std::vector<MMMTheader*>& terms, unsigned seed) {
    const size_t n = terms.size();
    // Two sets of records over the same terms. key_cell() is asked only of slow, so the records in
    // fast have to compare from their own data, without help from a key cell that was built for
    // the test.
    std::vector<MGST_plus_order> fast(n), slow(n);
    for (size_t i = 0; i < n; ++i) {
        fast[i].set_data(terms[i]);
        slow[i].set_data(terms[i]);
    }
    std::vector<MMMTheader*> keys;
    for (size_t i = 0; i < n; ++i) keys.push_back(slow[i].key_cell());
    bool same = true;
    for (bool remembered : {false, true}) {
        // The memo is not passed to compare(); it takes effect by existing while the pairs are
        // asked. Size 0 stands for the pass without remembered pairs.
        MGST_order_memo memo(remembered ? n : 0);
        for (int round = 0; round < 2 && same; ++round) {
            for (size_t i = 0; i < n && same; ++i) {
                for (size_t j = 0; j < n && same; ++j) {
                    const int want = sign(MCM_compare_intern(keys[i], keys[j]));
                    const bool equal = MCM_equal_intern(keys[i], keys[j]);
                    // Two things must agree with the key cells: the sign of the order, and whether
                    // two keys are the same. The second decides which terms of a sum are merged.
                    if (sign(MGST_plus_order::compare(fast[i], fast[j])) == want &&
                        MGST_plus_order::same_key(fast[i], fast[j]) == equal)
                        continue;
                    ADD_FAILURE() << "seed " << seed << ": " << show(terms[i]) << " vs "
                                  << show(terms[j]);
                    // A flag instead of a return: the loops run out, and the release of records
                    // and terms below still takes place.
                    same = false;
                }
            }
        }
    }
    // The records are cleared before the term they were made from is freed.
    for (size_t i = 0; i < n; ++i) {
        fast[i].clear();
        slow[i].clear();
        MMMfree(terms[i]);
    }
    return same;
}

TEST_F(NormalForm, TermOrderOfTheRecordsIsTheSystemOrderOfTheirKeys) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        TermMaker make(seed);
        // Between 20 and 49 terms: seed 1 gives 21, seed 30 gives 20. All ordered pairs are
        // compared, each term with itself included.
        const size_t n = 20 + seed % 30;
        std::vector<MMMTheader*> terms;
        for (size_t i = 0; i < n; ++i) terms.push_back(make.term());
        if (!records_order_as_keys(terms, seed)) return;
    }
}

TEST_F(NormalForm, KeysWithEqualHeadWordsCompareAsTheirKeyCells) {
    // Products of powers of the same bases whose exponents have one sum
    // share count, category and signature: their order comes from the
    // factors. Some factor cells are shared, some are equal copies.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 gen(seed);
        const char* names[] = {"x", "y"};
        std::vector<MMMTheader*> shared;
        // Exponents 2 to 6 go into places 0 to 4, which is why factor() looks up exponent e at e -
        // 2. Even exponents stand on x and odd ones on y.
        for (int e = 2; e <= 6; ++e) shared.push_back(power(I(names[e % 2]), integer(e)));
        auto factor = [&](const char* base, int e) -> MMMTheader* {
            if (gen() % 2) return MMMcopy(shared[size_t(e - 2)]);
            return power(std::string(base) == "z" ? plus({I("z"), integer(1)}) : I(base), integer(e));
        };
        const size_t n = 24;
        std::vector<MMMTheader*> terms;
        for (size_t i = 0; i < n; ++i) {
            // Exponents a + b = 8, each from 2 to 6.
            const int a = 2 + int(gen() % 5);
            const char* first = names[gen() % 2];
            MMMTheader* t = mult({factor(first, a), factor(gen() % 2 ? "z" : first, 8 - a),
                                  integer(int32_t(gen() % 5) + 2)});
            MNST_ref raw(t);
            terms.push_back(evaluate(raw, 0));
        }
        const bool same = records_order_as_keys(terms, seed);
        // The helper releases the terms but knows nothing of the shared factors. They are freed
        // here, before the return that ends the test at the first difference.
        for (MMMTheader* c : shared) MMMfree(c);
        if (!same) return;
    }
}

TEST_F(NormalForm, RememberedSonOrdersGiveTheSameSums) {
    // Each way gets its own input built from the same seed (a sum may leave
    // its operands changed).
    auto build = [](unsigned seed, size_t n) {
        // A fresh maker for each call: the seed alone fixes the terms, so every build(seed, n)
        // gives an equal but separate cell.
        TermMaker make(seed);
        MMMTheader* c = MTR_new_cat_expr(n + 1);
        *MMMgetPtrAdr(c, 0) = I("_plus");
        for (size_t i = 1; i <= n; ++i) *MMMgetPtrAdr(c, i) = make.term();
        MSG_sig(c);
        return c;
    };
    for (unsigned seed = 1; seed <= 60; ++seed) {
        // The product is taken first, then the remainder: seed 1 gives 17 operands, seed 20 gives
        // 10 + 140 % 120 = 30. The range is 10 to 129.
        const size_t n = 10 + seed * 7 % 120;
        // This copy only serves the failure message. The two evaluations get inputs of their own,
        // so that neither sees changes made by the other.
        MNST_ref input(build(1000 + seed, n));
        const std::string text = show(input);
        MGSV_order_memo = false;
        MNST_ref slow(evaluate(MNST_ref(build(1000 + seed, n)), MEV_FLAG_AS_IS));
        MGSV_order_memo = true;
        MNST_ref fast(evaluate(MNST_ref(build(1000 + seed, n)), MEV_FLAG_AS_IS));
        ASSERT_TRUE(MCM_equal_intern(fast, slow))
            << "input " << text << "\nremembered " << show(fast) << "\nwalked " << show(slow);
        EXPECT_EQ(show(fast), show(slow));
    }
}

// A pair is remembered by the addresses of its cells, so an answer left over from an earlier memo
// could be wrong for new cells at the same place. The numbers change sides each round to bring
// such a leftover to light.
TEST_F(NormalForm, AMemoKnowsNothingOfTheCellsOfTheOneBefore) {
    // Memos of one depth share a table: the cells one remembers die, and
    // the next memo meets new cells, often at the same addresses, in the
    // other order. Nested memos keep their own pairs.
    for (int round = 0; round < 6; ++round) {
        // Even rounds have 3 before 7, odd rounds 7 before 3. Both cells die at the end of the
        // round, so the next pair may be placed at the same addresses.
        MNST_ref x(integer(round % 2 ? 7 : 3));
        MNST_ref y(integer(round % 2 ? 3 : 7));
        MGST_order_memo outer(64);
        for (int ask = 0; ask < 2; ++ask)
            ASSERT_EQ(sign(outer.compare(x, y)), sign(MCM_compare_intern(x, y))) << round;
        {
            // Asks for the same two cells in the opposite order while outer is still alive.
            // Afterwards outer must still answer correctly from its own pairs.
            MGST_order_memo inner(64);
            ASSERT_EQ(sign(inner.compare(y, x)), sign(MCM_compare_intern(y, x))) << round;
        }
        ASSERT_EQ(sign(outer.compare(x, y)), sign(MCM_compare_intern(x, y))) << round;
    }
}

TEST_F(NormalForm, NullOperandsVanishFromSumsAndProducts) {
    EXPECT_EQ(normal(plus({I("x"), MMMcopy(ZELV_CAT_NULL), integer(2)}), MEV_FLAG_AS_IS),
              "_plus(x, 2)");
    // With every operand gone, the neutral element of the sum remains. In the product below one
    // operand is left, and it is returned without a product around it.
    EXPECT_EQ(normal(plus({MMMcopy(ZELV_CAT_NULL), MMMcopy(ZELV_CAT_NULL)}), MEV_FLAG_AS_IS), "0");
    EXPECT_EQ(normal(mult({MMMcopy(ZELV_CAT_NULL), I("x")}), MEV_FLAG_AS_IS), "x");
}

// The table shows when a sign may leave a power. (-x)^2 * x gives x^3 and (-x)^3 * x gives -x^4,
// but with exponent 1/2 the bases -x and x stay apart. Like symbolic exponents add up, x^y * x^y
// being x^(2*y), while a numeric exponent stays in a power of its own.
TEST_F(NormalForm, ProductsFoldConstantsAndMergeFactorsIntoPowers) {
    struct Case {
        MMMTheader* e;
        std::string want;
    } cases[] = {
        {mult({I("x"), integer(1)}), "x"},
        {mult({I("x"), integer(0)}), "0"},
        {mult({I("y"), I("x"), num("0.0")}), "0.0"},
        {mult({integer(2), I("x"), integer(3)}), "_mult(x, 6)"},
        {mult({I("x"), I("x")}), "_power(x, 2)"},
        {mult({power(I("x"), integer(2)), power(I("x"), integer(-2))}), "1"},
        {mult({power(integer(2), rat(1, 2)), power(integer(2), rat(1, 2))}), "2"},
        {mult({power(integer(2), rat(1, 2)), power(integer(2), rat(1, 3))}), "_power(2, 5/6)"},
        {mult({power(mult({I("x"), integer(-1)}), integer(2)), I("x")}), "_power(x, 3)"},
        {mult({power(mult({I("x"), integer(-1)}), integer(3)), I("x")}),
         "_mult(_power(x, 4), -1)"},
        {mult({power(mult({I("x"), integer(-1)}), rat(1, 2)), power(I("x"), rat(1, 2))}),
         "_mult(_power(_mult(x, -1), 1/2), _power(x, 1/2))"},
        {mult({power(I("x"), I("y")), power(I("x"), I("y"))}), "_power(x, _mult(y, 2))"},
        {mult({power(I("x"), I("y")), power(I("x"), I("y")), power(I("x"), integer(2))}),
         "_mult(_power(x, 2), _power(x, _mult(y, 2)))"},
        {mult({power(mult({I("x"), integer(-1)}), integer(2))}), "_power(x, 2)"},
        {mult({I("x"), integer(-2)}), "_mult(x, -2)"},
        {mult({I("x"), integer(-1), I("x")}), "_mult(_power(x, 2), -1)"},
    };
    for (Case& c : cases) {
        // Taken before the evaluation for the failure message, since normal() frees the cell.
        const std::string text = show(c.e);
        EXPECT_EQ(normal(c.e), c.want) << text;
    }
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(NormalForm, NegativeFactorsMoveTheirSignIntoTheConstant) {
    const auto ab = ordered("a", "b");
    MNST_ref a(I(ab.first.c_str()));
    MNST_ref b(I(ab.second.c_str()));
    // (-a-b)*c: the sum is negated, the product's constant becomes -1.
    MNST_ref sum(plus({mult({MMMcopy(a), integer(-1)}), mult({MMMcopy(b), integer(-1)})}));
    MNST_ref r(evaluate(MNST_ref(mult({MMMcopy(sum), I("c")})), MEV_FLAG_AS_IS));
    ASSERT_TRUE(MTR_is_mult(r)) << show(r);
    // The count includes the operator: 4 means the sum, c and the constant, which stands last at
    // index 3.
    const size_t n = MMMcounter(r);
    ASSERT_EQ(n, 4u) << show(r);
    EXPECT_EQ(show(son(r, n - 1)), "-1");
    const std::string text = show(r);
    // Only the presence of the negated sum is checked, because the order of the two factors is
    // left to the system order.
    EXPECT_NE(text.find("_plus(" + ab.first + ", " + ab.second + ")"), std::string::npos) << text;
}

TEST_F(NormalForm, IdentifiersWithSystemPropertiesCountAsZeroOrOne) {
    MNST_ref x(I("x"));
    MNST_ref z(I("z"));
    // The first number of the list holds the bits that matter: with 0x40 set the identifier counts
    // as 0, with 0x100 as 1. So x * y is 0 and z + 2 is 3.
    MID_write_ident_property(x, MNST_ref(list({integer(0x40), integer(0)})));
    MID_write_ident_property(z, MNST_ref(list({integer(0x100), integer(0)})));
    EXPECT_EQ(normal(mult({I("x"), I("y")})), "0");
    EXPECT_EQ(normal(plus({I("x"), I("y")})), "y");
    EXPECT_EQ(normal(mult({I("z"), I("y")})), "y");
    EXPECT_EQ(normal(plus({I("z"), integer(2)})), "3");
    // A property without the bits leaves the identifier alone.
    MNST_ref w(I("w"));
    MID_write_ident_property(w, MNST_ref(list({integer(0x4), integer(0)})));
    EXPECT_EQ(normal(mult({I("w"), integer(1)})), "w");
}

// ---------------------------------------------------------------------------
// Constant folding
// ---------------------------------------------------------------------------
TEST_F(NormalForm, CombineConstantsLeavesACellWithoutConstantsAlone) {
    MNST_ref c(plus({I("a"), I("b")}));
    MMMTheader* before = c.get();
    MMMTheader* keep = MMMcopy(before);  // shared: a change would copy it
    size_t count = 0;
    MMMTheader* special = nullptr;
    // False means that nothing was folded. The function still reports the two operands through
    // count, and the pointer check below shows that even a shared cell was not copied needlessly.
    EXPECT_FALSE(MGS_combine_constants(c.addr(), 1, 8, MGS_OP_PLUS, &count, &special));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(special, nullptr);
    EXPECT_EQ(c.get(), before);
    MMMfree(keep);
}

TEST_F(NormalForm, CombineConstantsPlacesTheConstantBehindTheKeptOperands) {
    MNST_ref keep(plus({integer(2), I("a"), num("1.5"), I("b"), integer(3)}));
    // c and keep are two references to one cell. The function gets the address of c, so it can put
    // a private copy there and leave the one seen through keep as it was.
    MNST_ref c(MMMcopy(keep));
    size_t count = 0;
    MMMTheader* special = nullptr;
    EXPECT_TRUE(MGS_combine_constants(c.addr(), 1, 8, MGS_OP_PLUS, &count, &special));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(show(son(c, 1)), "a");
    EXPECT_EQ(show(son(c, 2)), "b");
    // 2 + 1.5 + 3 = 6.5. The kept operands a and b move forward to places 1 and 2, and the
    // constant follows at 3, which is also the new count.
    EXPECT_EQ(show(son(c, 3)), "6.5");
    // The argument was shared: it is unchanged.
    EXPECT_EQ(show(keep), "_plus(2, a, 1.5, b, 3)");
    // A NaN among the constants makes the folded constant NaN.
    MNST_ref d(plus({I("x"), MMMcopy(MCAC_rd_nan), integer(1)}));
    EXPECT_TRUE(MGS_combine_constants(d.addr(), 1, 8, MGS_OP_PLUS, &count, &special));
    EXPECT_EQ(show(son(d, count)), "RD_NAN");
}

TEST_F(NormalForm, MoreThanTwoToTheTwentyConstantsFoldWithoutOverflow) {
    // 1048581 constants. Operand 0 is the operator and operand 1 is x, so the cell needs n + 2
    // places.
    const size_t n = (size_t(1) << 20) + 5;
    MNST_ref op(I("_plus"));
    MNST_ref c(MTR_new_cat_expr(n + 2));
    *MMMgetPtrAdr(c, 0) = MMMcopy(op);
    *MMMgetPtrAdr(c, 1) = I("x");
    for (size_t i = 0; i < n; ++i) *MMMgetPtrAdr(c, i + 2) = integer(i % 3 == 0 ? 2 : 1);
    MSG_sig(c);
    size_t count = 0;
    MMMTheader* special = nullptr;
    ASSERT_TRUE(MGS_combine_constants(c.addr(), 1, 8, MGS_OP_PLUS, &count, &special));
    ASSERT_EQ(count, 2u);
    // Every third constant, beginning with the first, is 2 instead of 1, and (n + 2) / 3 rounds n
    // / 3 up. That makes 349527 twos, each adding one more to n: the sum is 1398108.
    const long twos = static_cast<long>((n + 2) / 3);
    EXPECT_EQ(show(son(c, 2)), std::to_string(static_cast<long>(n) + twos));
}

// ---------------------------------------------------------------------------
// Sets and relations
// ---------------------------------------------------------------------------
TEST_F(NormalForm, SetsAndRelationsWaitAndCombineThroughSlots) {
    // slot is the call that the slot double must have recorded, empty for none. count is the
    // number of operands left, and special is the set or relation still waiting at the end. A set
    // is printed by its number of elements, so {2} is the set of b and c.
    struct Case {
        MMMTheader* e;
        std::string slot;
        size_t count;
        std::string special;
    } cases[] = {
        // Two sets meet through DOM_SET's slot; the answer is an operand.
        {plus({set({I("a")}), I("x"), set({I("b"), I("c")})}), "DOM_SET::\"_plus\"({1}, {2})", 2,
         "null"},
        // A pending relation and a new set change places.
        {plus({call("_equal", {I("a"), I("b")}), set({I("c")})}),
         "DOM_SET::\"_plus\"({1}, _equal(a, b))", 1, "null"},
        // Two relations: the slot on the pending one's operator.
        {mult({call("_equal", {I("a"), I("b")}), call("_less", {I("c"), I("d")})}),
         "_equal::\"_mult\"(_equal(a, b), _less(c, d))", 1, "null"},
        // One alone stays pending.
        {plus({call("_or", {I("a"), I("b")}), I("x")}), "", 1, "_or(a, b)"},
    };
    for (Case& c : cases) {
        MNST_ref cell(c.e);
        const std::string text = show(cell);
        // The calls are collected in a global list, so it is emptied for each case; otherwise the
        // count of one below would include earlier cases.
        gSlotCalls.clear();
        size_t count = 0;
        MMMTheader* special = nullptr;
        const int op = MTR_is_mult(cell) ? MGS_OP_MULT : MGS_OP_PLUS;
        // None of these inputs holds a numeric constant, so the result is false although operands
        // have been combined and count has changed.
        EXPECT_FALSE(MGS_combine_constants(cell.addr(), 1, 8, op, &count, &special)) << text;
        // The pending operand is handed to the caller as a reference of its own, and the handle
        // releases it.
        MNST_ref s(special);
        EXPECT_EQ(count, c.count) << text;
        EXPECT_EQ(show(s), c.special) << text;
        if (c.slot.empty()) {
            EXPECT_TRUE(gSlotCalls.empty()) << text;
        } else {
            ASSERT_EQ(gSlotCalls.size(), 1u) << text;
            EXPECT_EQ(gSlotCalls[0], c.slot) << text;
            // The slot's answer goes behind the operands kept so far and is therefore the last
            // one. In the first case x is operand 1 and the answer operand 2.
            EXPECT_EQ(show(son(cell, count)), "combined") << text;
        }
    }
    // (a = b) + 1: the sum 1 is combined with the equation through the slot
    // looked up on _equal.
    gSlotCalls.clear();
    EXPECT_EQ(normal(plus({call("_equal", {I("a"), I("b")}), integer(1)}), MEV_FLAG_AS_IS),
              "combined");
    ASSERT_EQ(gSlotCalls.size(), 1u);
    EXPECT_EQ(gSlotCalls[0], "_equal::\"_plus\"(_equal(a, b), 1)");
}

// ---------------------------------------------------------------------------
// Exponents
// ---------------------------------------------------------------------------
TEST_F(NormalForm, MultExponentScalesAProductsNumericLastOperand) {
    // A numeric last operand is multiplied by j: y*3 times 2 is y*6. If it becomes 1 it is
    // dropped, and a product with one factor left turns into that factor, so y*1/2 times 2 is y.
    // Without a number at the end, j itself is appended.
    struct Case {
        MMMTheader* e;
        long j;
        std::string want;
    } cases[] = {
        {I("e"), 1, "e"},
        {I("e"), 0, "0"},
        {I("e"), 3, "_mult(e, 3)"},
        {mult({I("y"), rat(1, 2)}), 2, "y"},
        {mult({I("y"), I("z"), rat(1, 2)}), 2, "_mult(y, z)"},
        {mult({I("y"), integer(3)}), 2, "_mult(y, 6)"},
        {mult({I("y"), I("z")}), 2, "_mult(y, z, 2)"},
    };
    for (Case& c : cases) {
        MNST_ref e(c.e);
        // The exponent is only read: e keeps its reference and is still printed in the message
        // below.
        MNST_ref r(MGS_mult_exponent(e, c.j));
        EXPECT_EQ(show(r), c.want) << show(e) << " times " << c.j;
    }
}

// ---------------------------------------------------------------------------
// Generic sort
// ---------------------------------------------------------------------------
// The order of _and and _or: one negation stripped, then the system order.
int logicCompare(MMMTheader* x, MMMTheader* y) {
    // A negation is stripped only if it has exactly one operand, which makes a count of 2 with the
    // operator. As a and its negation then compare equal, sorting brings them together, and the
    // merge function gets to see the pair.
    auto strip = [](MMMTheader* v) {
        return MTR_is_expr(v, ID__not) && MMMcounter(v) == 2 ? son(v, 1) : v;
    };
    return MCM_compare_intern(strip(x), strip(y));
}

int systemCompare(MMMTheader* x, MMMTheader* y) { return MCM_compare_intern(x, y); }

using GenericSort = void (*)(MMMTheader**, size_t, size_t*, MMMTheader*, MGST_compare, MGST_merge,
                             int32_t, int32_t, MMMTheader*);

// Runs one of the generic sorts on a call and completes the cell the way its caller has to: the
// sort only rearranges and merges operands and reports through count how many are left.
std::string sorted(MMMTheader* e, GenericSort sort, MGST_compare compare) {
    MNST_ref c(e);
    size_t count = MMMcounter(c) - 1;
    sort(c.addr(), 1, &count, son(c, 0), compare, MGS_summarize_and_or_union_intersect, 22, 0,
         nullptr);
    // Cuts the cell to the operands left plus the operator. The signature must follow this, since
    // it depends on the operands. A single operand is shown without the operator, which is how
    // TRUE or FALSE appears.
    MMMnewcounter(c.addr(), count + 1);
    MSG_sig(c);
    return count == 1 ? show(son(c, 1)) : show(c);
}

TEST_F(NormalForm, OrAndAndCollapseOnAValueAndItsNegation) {
    // Both sorts have the same parameters and must give the same result, so each case runs through
    // the one for short inputs and the quicksort alike.
    for (GenericSort sort : {MGS_straightinsertion_generic, MGS_quicksort_generic}) {
        // a and its negation merge to TRUE, which absorbs b as well; under _and the same pair
        // gives FALSE.
        EXPECT_EQ(sorted(call("_or", {I("a"), call("_not", {I("a")}), I("b")}), sort, logicCompare),
                  "TRUE");
        EXPECT_EQ(sorted(call("_and", {I("a"), call("_not", {I("a")})}), sort, logicCompare),
                  "FALSE");
        EXPECT_EQ(sorted(call("_or", {I("a"), I("b"), I("a")}), sort, logicCompare),
                  "_or(" + ordered("a", "b").first + ", " + ordered("a", "b").second + ")");
    }
}

TEST_F(NormalForm, UnionDropsDuplicatesInBothSorts) {
    // 40 operands: 8 names, each five times, in a scrambled order.
    const char* names[] = {"p", "q", "r", "s", "t", "u", "v", "w"};
    for (GenericSort sort : {MGS_straightinsertion_generic, MGS_quicksort_generic}) {
        MNST_ref op(I("_union"));
        MNST_ref c(MTR_new_cat_expr(41));
        *MMMgetPtrAdr(c, 0) = MMMcopy(op);
        // 7 and 8 have no common factor, so each group of eight operands holds all the names, in
        // the order of the indices 0, 7, 6, 5 and so on.
        for (size_t i = 0; i < 40; ++i) *MMMgetPtrAdr(c, i + 1) = I(names[(i * 7) % 8]);
        MSG_sig(c);
        size_t count = 40;
        sort(c.addr(), 1, &count, op, systemCompare, MGS_summarize_and_or_union_intersect, 22, 0,
             nullptr);
        ASSERT_EQ(count, 8u);
        for (size_t i = 1; i < 8; ++i)
            EXPECT_LT(MCM_compare_intern(son(c, i), son(c, i + 1)), 0) << i;
        // Places 9 to 40 no longer hold operands. They must be null, because the cell still has
        // its full size and freeing it would otherwise meet cells already released.
        for (size_t i = 9; i < 41; ++i) EXPECT_EQ(son(c, i), nullptr);
    }
}

TEST_F(NormalForm, GenericSortsWithoutMergeKeepEqualOperands) {
    MNST_ref c(call("_union", {I("b"), I("a"), I("b")}));
    size_t count = 3;
    // The null pointer in place of the merge function turns merging off: both b remain and count
    // stays at 3. Equal neighbours are therefore allowed in the checks below.
    MGS_straightinsertion_generic(c.addr(), 1, &count, son(c, 0), systemCompare, nullptr, 22, 0,
                                  nullptr);
    ASSERT_EQ(count, 3u);
    EXPECT_LE(MCM_compare_intern(son(c, 1), son(c, 2)), 0);
    EXPECT_LE(MCM_compare_intern(son(c, 2), son(c, 3)), 0);
}

// ---------------------------------------------------------------------------
// Domain elements and polynomials
// ---------------------------------------------------------------------------
// The test domain "D" (made by the real domain module) has a _plus slot
// that records the call it got and answers "merged"; "E" has no slots.
struct DomainCall {
    // What the method of the domain saw: the number of operands, whether each was an element of D,
    // and the context and flags it was called with.
    size_t operands;
    bool allOfD;
    int32_t context, flags;
};
std::vector<DomainCall> gDomainCalls;

MMMTheader* domainOf(const char* key) {
    // Returns the domain for the key and creates it at the first request. The same key gives the
    // same cell each time, and recordDomainCall relies on that when it compares pointers. The
    // result is a reference that the caller must release.
    MNST_ref k(MTR_new_cat_string(key));
    bool created = false;
    return MEE_get_domain(k, &created);
}

MMMTheader* recordDomainCall(MMMTheader* c, int32_t context, int32_t flags, MMMTheader*) {
    MNST_ref d(domainOf("D"));
    bool allOfD = true;
    // Starts at 1 to pass over the operator. An operand belongs to D if it is a domain element and
    // its operand 0 is the cell of D.
    for (size_t i = 1; i < MMMcounter(c); ++i)
        allOfD = allOfD && MTR_is_cat(son(c, i), CAT_DOM_ELEMENT) && son(son(c, i), 0) == d.get();
    gDomainCalls.push_back({MMMcounter(c) - 1, allOfD, context, flags});
    return ident("merged");
}

// Returns its call unchanged. It only fills the place of the function _plus itself, so an answer
// "merged" can come from no one but the slot of D.
MMMTheader* noFunction(MMMTheader* call, int32_t, int32_t, MMMTheader*) { return MMMcopy(call); }

MMMTheader* element(const char* domain) {
    MMMTheader* e = MTR_new_cat_ext(1);
    *MMMgetPtrAdr(e, 0) = domainOf(domain);
    MSG_sig(e);
    return e;
}

TEST_F(NormalForm, RunsOfOneDomainsElementsGoToTheDomainsMethod) {
    kxtest::add("MEV/arith");
    MNST_ref d(domainOf("D"));
    MNST_ref name(MTR_new_cat_string("_plus"));
    MNST_ref method(builtin("_plus", recordDomainCall));
    MMMTheader* dd = d;
    ASSERT_TRUE(MEE_domain_insert(&dd, name, method, 0));
    gDomainCalls.clear();
    MNST_ref exec(builtin("_plus", noFunction));
    // The two neighbours from D form one run and are handed over in a single call. The element of
    // E has no method to go to and x is no domain element, so both stay, and four operands become
    // three.
    MNST_ref c(plus({element("D"), element("D"), element("E"), I("x")}));
    size_t count = 4;
    MGS_compress(c, &count, 0, ID__plus, 22, MEV_FLAG_NORMALISE, exec);
    ASSERT_EQ(gDomainCalls.size(), 1u);
    EXPECT_EQ(gDomainCalls[0].operands, 2u);
    EXPECT_TRUE(gDomainCalls[0].allOfD);
    EXPECT_EQ(gDomainCalls[0].context, 22);
    EXPECT_EQ(gDomainCalls[0].flags, MEV_FLAG_AS_IS);  // normalise-only becomes 0
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(show(son(c, 1)), "merged");
    EXPECT_EQ(show(son(c, 2)), "<36>");
    EXPECT_EQ(show(son(c, 3)), "x");
}

MMMTheader* poly(const char* name) {
    MMMTheader* p = MTR_new_cat_cell(DOM_POLY, 3);
    *MMMgetPtrAdr(p, 0) = ident(name);
    *MMMgetPtrAdr(p, 1) = list({ident("x")});
    *MMMgetPtrAdr(p, 2) = ident("Expr");
    MSG_sig(p);
    return p;
}

size_t gPolyFirst = 0;
size_t gPolyCount = 0;
bool sameTypes(MMMTheader*, MMMTheader*) { return true; }
// Notes which range of operands it was given and answers with one polynomial for the whole range.
MMMTheader* multPolys(MMMTheader*, size_t first, size_t count) {
    gPolyFirst = first;
    gPolyCount = count;
    return poly("product");
}

TEST_F(NormalForm, PolynomialRunsWaitForThePolynomialArithmetic) {
    MNST_ref c(mult({poly("p"), poly("q"), I("x")}));
    size_t count = 3;
    // Before the services are set, two neighbouring polynomials are an internal failure that names
    // the service needed.
    EXPECT_EQ(errorOf([&] { MGS_compress(c, &count, 0, ID__mult, 22, 0, nullptr); }), 1103);
    ASSERT_FALSE(gMessages.empty());
    EXPECT_NE(gMessages.back().find("[service equal_poly_types not installed]"), std::string::npos);

    ZELV_lang_services.equal_poly_types = sameTypes;
    ZELV_lang_services.mult_poly = multPolys;
    // count is both input and result, so it is set again before the second try. The cell c is used
    // again too, which works only because the failed call left its operands in place.
    count = 3;
    MGS_compress(c, &count, 0, ID__mult, 22, 0, nullptr);
    // The run starts at operand 1 and has two members; x is not part of it. The product replaces
    // the run, and x moves up to operand 2.
    EXPECT_EQ(gPolyFirst, 1u);
    EXPECT_EQ(gPolyCount, 2u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(show(son(son(c, 1), 0)), "product");
    EXPECT_EQ(show(son(c, 2)), "x");
}

// ---------------------------------------------------------------------------
// Errors release what was made on the way
// ---------------------------------------------------------------------------
MMMTheader* failingMult(MMMTheader*, int32_t, int32_t, MMMTheader*) {
    // MEV_set_error raises the error and does not come back, so no return value is needed.
    MEV_set_error(1005, "_mult");
}

TEST_F(NormalForm, AnErrorWhileMergingLeavesNoCellBehind) {
    // Every identifier and number used below exists before the count.
    MNST_ref names(list({I("x"), I("y"), I("a"), I("p"), I("Expr"), I("poly"), integer(5)}));
    // Keeps one polynomial alive through the test, so that the parts it shares with those made
    // below are already counted.
    MNST_ref keepPoly(poly("p"));
    defineBuiltin("_mult", failingMult);
    // Taken after the names and the failing built-in are in place, so any difference at the end is
    // a cell that an error left behind.
    const size_t before = MMMused_memory();
    EXPECT_EQ(errorOf([] {
                  // The two x are merged by way of _mult, which fails here with 1005. The handle c
                  // is released while the error unwinds; everything the sort had made by then must
                  // be freed by the sort itself.
                  MNST_ref c(plus({I("x"), I("y"), I("x"), integer(5)}));
                  MMMfree(evaluate(c, 0));
              }),
              1005);
    // The second way out: two polynomials side by side with no service installed for them, which
    // fails inside MGS_compress.
    EXPECT_EQ(errorOf([&] {
                  MNST_ref c(plus({poly("p"), poly("p"), I("a")}));
                  size_t count = 3;
                  MGS_compress(c, &count, 0, ID__plus, 22, 0, nullptr);
              }),
              1103);
    EXPECT_EQ(MMMused_memory(), before);
}

// ---------------------------------------------------------------------------
// Sums of plain terms
// ---------------------------------------------------------------------------
using PlainSums = kxtest::DoublesTest<setUpWithOperators, tearDown>;

TEST_F(PlainSums, NestedSumsAreSplicedAsTheOperatorSplicesThem) {
    // Random sums of numbers, identifiers, products and powers with nested
    // sums among them (as subs builds them), private and shared: the sum of
    // plain terms must give what _plus gives. Its constants and terms are
    // taken in one pass; some sums are not plain (floats, complex numbers,
    // relations), some have identifiers that count as 0 or 1 (p0, p1), and
    // like terms cancel.
    const int32_t flags = MEV_FLAG_NORMALISE | MEV_FLAG_FLAT_ONLY;
    MNST_ref p0(I("p0"));
    MNST_ref p1(I("p1"));
    MID_write_ident_property(p0, MNST_ref(list({integer(0x40), integer(0)})));
    MID_write_ident_property(p1, MNST_ref(list({integer(0x100), integer(0)})));
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 gen(seed);
        const char* names[] = {"x", "y", "z", "a"};
        auto name = [&] { return I(names[gen() % 4]); };
        // Two seeds out of three build plain sums. In the rest about one term in sixteen is a
        // float, a complex number or a relation, which the fast way cannot treat as a plain term.
        const bool plain = seed % 3 != 0;
        std::function<MMMTheader*(int)> term = [&](int depth) -> MMMTheader* {
            if (!plain && gen() % 16 == 0) {
                switch (gen() % 3) {
                case 0: return num("0.25");
                case 1: return cplx("1", "2");
                default: return call("_less", {name(), integer(1)});
                }
            }
            // Cases 8 and 9 build a nested sum and can be drawn only while depth is above 0. Each
            // level passes depth - 1, so the recursion ends; called with 1, it nests one sum deep.
            switch (gen() % (depth > 0 ? 10 : 8)) {
            case 0: return integer(int32_t(gen() % 41) - 20);
            case 1: return rat(long(gen() % 7) - 3, long(gen() % 4) + 2);
            case 6: return I(gen() % 2 ? "p0" : "p1");
            // The coefficient is -1, 0 or 1, so such terms often vanish or cancel against the same
            // name elsewhere.
            case 7: return mult({name(), integer(int32_t(gen() % 3) - 1)});
            case 2: return name();
            case 3: return power(name(), integer(int32_t(gen() % 5) + 2));
            case 4: return mult({power(name(), integer(int32_t(gen() % 3) + 2)), name(),
                                 integer(int32_t(gen() % 9) - 4)});
            case 5: return mult({name(), power(plus({name(), integer(1)}), integer(2))});
            default: {
                const size_t k = 2 + gen() % 4;
                MNST_ref c(MTR_new_cat_expr(k + 1));
                *MMMgetPtrAdr(c, 0) = I("_plus");
                for (size_t i = 1; i <= k; ++i) *MMMgetPtrAdr(c, i) = term(depth - 1);
                MSG_sig(c);
                return MMMcopy(c);
            }
            }
        };
        // Each operand in normal form, the call as built.
        const size_t n = 3 + gen() % (seed % 4 == 0 ? 120 : 12);
        MNST_ref c(MTR_new_cat_expr(n + 1));
        *MMMgetPtrAdr(c, 0) = I("_plus");
        for (size_t i = 1; i <= n; ++i) {
            MNST_ref raw(term(1));
            *MMMgetPtrAdr(c, i) = evaluate(raw, 0);
        }
        MSG_sig(c);
        const std::string text = show(c);
        // The ordinary _plus gives the measure. It works on a second reference to c, and the
        // copies for the other way are made from c afterwards.
        MNST_ref want(evaluate(MNST_ref(MMMcopy(c)), flags));
        for (bool shared : {false, true}) {
            MNST_ref copy(MMMcopy(c));
            MMMchange(copy.addr());  // a private copy of the call
            // In the shared pass holder keeps a second reference to the call, so the function may
            // no longer work in place and has to make its own copy before it changes an operand.
            MNST_ref holder(shared ? MMMcopy(copy) : nullptr);
            // release() hands over the reference: the function consumes its first argument, and
            // copy is empty afterwards.
            MNST_ref got(MEE_plus_of_plain_terms(copy.release(), true, MEV_CTX_ARG, flags, nullptr));
            ASSERT_TRUE(MCM_equal_intern(got, want))
                << "seed " << seed << (shared ? " (shared)" : "") << "\ninput " << text
                << "\ngot " << show(got) << "\nwant " << show(want);
            if (shared) {
                // The call seen through holder must read as before; a change made in the shared
                // cell would show up here.
                EXPECT_EQ(show(holder), text) << "seed " << seed;
            }
        }
    }
}

}  // namespace
