// Structural equality and the total order of cells.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/mse_set.h"
#include "store/msg_signature.h"

#include "doubles_tables.h"

using namespace kxtables;

namespace {

class Compare : public StoreTest {};

int sign(int v) { return (v > 0) - (v < 0); }

// Releases every cell of the list.
void freeAll(std::initializer_list<MMMTheader*> cells) {
    for (MMMTheader* c : cells) MMMfree(c);
}

MMMTheader* mkPlain(uint16_t type, std::initializer_list<MMMTheader*> sons) {
    MMMTheader* c = MMMmalloc(type, 0, sons.size());
    size_t i = 0;
    for (MMMTheader* s : sons) *MMMgetPtrAdr(c, i++) = s;
    MSG_sig(c);
    return c;
}

TEST_F(Compare, IdentityAndNull) {
    MMMTheader* x = mkString("x");
    EXPECT_TRUE(MCM_equal_intern(x, x));
    EXPECT_TRUE(MCM_equal_intern(nullptr, nullptr));
    EXPECT_FALSE(MCM_equal_intern(nullptr, x));
    EXPECT_FALSE(MCM_equal_intern(x, nullptr));
    EXPECT_EQ(MCM_compare_intern(x, x), 0);
    EXPECT_EQ(MCM_compare_intern(nullptr, x), -1);
    EXPECT_EQ(MCM_compare_intern(x, nullptr), 1);
    EXPECT_EQ(MCM_compare_intern(nullptr, nullptr), 0);
    MMMfree(x);
}

TEST_F(Compare, EqualTreesBuiltApart) {
    MMMTheader* f = mkIdent("f");  // identifiers are unique
    MMMTheader* a = mkCat(23, {mkString("abc"), mkCat(26, {MMMcopy(f), mkInt(1)}), nullptr});
    MMMTheader* b = mkCat(23, {mkString("abc"), mkCat(26, {MMMcopy(f), mkInt(1)}), nullptr});
    MMMTheader* c = mkCat(23, {mkString("abc"), mkCat(26, {MMMcopy(f), mkInt(2)}), nullptr});
    EXPECT_TRUE(MCM_equal_intern(a, b));
    EXPECT_EQ(MCM_compare_intern(a, b), 0);
    EXPECT_FALSE(MCM_equal_intern(a, c));
    EXPECT_NE(MCM_compare_intern(a, c), 0);
    EXPECT_EQ(sign(MCM_compare_intern(a, c)), -sign(MCM_compare_intern(c, a)));
    freeAll({a, b, c, f});
}

TEST_F(Compare, FirstDifferingSonDecides) {
    // Equal signatures (sum 10), so the sons decide in slot order.
    MMMTheader* a = mkCat(23, {mkInt(1), mkInt(9)});
    MMMTheader* b = mkCat(23, {mkInt(2), mkInt(8)});
    MMMTheader* c = mkCat(23, {mkInt(1), mkInt(9), mkInt(0)});
    ASSERT_EQ(a->getSig(), b->getSig());
    EXPECT_LT(MCM_compare_intern(a, b), 0);
    EXPECT_GT(MCM_compare_intern(b, a), 0);
    EXPECT_LT(MCM_compare_intern(a, c), 0);  // fewer sons first
    // Category order: son count, then category, then signature.
    MMMTheader* big = mkCat(23, {mkInt(100), mkInt(100)});
    MMMTheader* expr = mkCat(26, {mkInt(1), mkInt(1)});
    EXPECT_LT(MCM_compare_intern(a, big), 0);
    EXPECT_LT(MCM_compare_intern(big, expr), 0);
    MMMTheader* negSig = mkCat(23, {mkInt(-5), mkInt(0)});
    EXPECT_LT(MCM_compare_intern(negSig, a), 0);  // signatures compare signed
    freeAll({a, b, c, big, expr, negSig});
}

TEST_F(Compare, ListAndExpressionDifferDespiteEqualSignatures) {
    MMMTheader* list = mkCat(23, {mkInt(1), mkInt(2)});
    MMMTheader* expr = mkCat(26, {mkInt(1), mkInt(2)});
    ASSERT_EQ(list->getSig(), expr->getSig());
    EXPECT_FALSE(MCM_equal_intern(list, expr));
    EXPECT_LT(MCM_compare_intern(list, expr), 0);  // category 23 before 26
    freeAll({list, expr});
}

TEST_F(Compare, CategoryFlagsCompareUnderMask) {
    MMMTheader* p = mkCat(33, {mkInt(1)}, 0x0001);
    MMMTheader* q = mkCat(33, {mkInt(1)}, static_cast<int16_t>(0x0402));  // outside 0x3f8
    MMMTheader* r = mkCat(33, {mkInt(1)}, 0x0041);                        // bit 0x40 differs
    EXPECT_TRUE(MCM_equal_intern(p, q));
    EXPECT_FALSE(MCM_equal_intern(p, r));
    // The order does not look at the flags.
    EXPECT_EQ(MCM_compare_intern(p, r), 0);
    freeAll({p, q, r});
}

TEST_F(Compare, DifferentMemoryTypesOrderByType) {
    MMMTheader* i = mkInt(5);
    MMMTheader* s = mkBody("\x05");
    EXPECT_EQ(MCM_compare_intern(i, s), MMM_INT - MMM_STRING);
    freeAll({i, s});
}

TEST_F(Compare, BooleansOrderFalseUnknownTrue) {
    MMMTheader* f = mkBool(3);
    MMMTheader* u = mkBool(4);
    MMMTheader* t = mkBool(5);
    EXPECT_LT(MCM_compare_intern(f, u), 0);
    EXPECT_LT(MCM_compare_intern(u, t), 0);
    EXPECT_LT(MCM_compare_intern(f, t), 0);
    EXPECT_GT(MCM_compare_intern(t, f), 0);
    MMMTheader* t2 = mkBool(5);
    EXPECT_EQ(MCM_compare_intern(t, t2), 0);
    freeAll({f, u, t, t2});
}

TEST_F(Compare, StringBodies) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"zz", "aaa", -1},     // shorter first, whatever the characters
        {"abc", "abd", -1},
        {"abd", "abc", 1},
        {"\xe4", "a", -1},     // characters compare as signed bytes
        {"same", "same", 0},
    };
    for (const Case& c : cases) {
        MMMTheader* a = mkBody(c.a);
        MMMTheader* b = mkBody(c.b);
        EXPECT_EQ(sign(MCM_compare_intern(a, b)), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(MCM_equal_intern(a, b), c.order == 0) << c.a << " / " << c.b;
        freeAll({a, b});
    }
}

TEST_F(Compare, MachineIntegersOrderUnsigned) {
    MMMTheader* m1 = mkInt(-1);
    MMMTheader* p1 = mkInt(1);
    EXPECT_GT(MCM_compare_intern(m1, p1), 0);
    EXPECT_LT(MCM_compare_intern(p1, m1), 0);
    freeAll({m1, p1});
}

TEST_F(Compare, DomIntsOrderBySignatureThenValue) {
    MMMTheader* three = mkDomInt(3);
    MMMTheader* five = mkDomInt(5);
    MMMTheader* minus3 = mkDomInt(-3);
    EXPECT_LT(MCM_compare_intern(three, five), 0);
    EXPECT_GT(MCM_compare_intern(five, three), 0);
    ASSERT_EQ(minus3->getSig(), three->getSig());
    EXPECT_FALSE(MCM_equal_intern(minus3, three));

    MCMV_number_equal = intBodiesEqual;
    MCMV_number_compare = intBodiesCompare;
    EXPECT_LT(MCM_compare_intern(minus3, three), 0);
    EXPECT_GT(MCM_compare_intern(three, minus3), 0);
    MMMTheader* three2 = mkDomInt(3);
    EXPECT_TRUE(MCM_equal_intern(three, three2));
    EXPECT_EQ(MCM_compare_intern(three, three2), 0);
    freeAll({three, five, minus3, three2});
}

TEST_F(Compare, VariablesDimensionsAndPolynomialTerms) {
    auto words = [](uint16_t type, std::initializer_list<int32_t> w) {
        MMMTheader* c = MMMmalloc(type, 4 * w.size(), 0);
        size_t i = 0;
        for (int32_t v : w) std::memcpy(c->getMem() + 4 * i++, &v, 4);
        MSG_sig(c);
        return c;
    };
    MMMTheader* v12 = words(MMM_VAR, {1, 2});
    MMMTheader* v21 = words(MMM_VAR, {2, 1});
    MMMTheader* v12b = words(MMM_VAR, {1, 2});
    ASSERT_EQ(v12->getSig(), v21->getSig());
    EXPECT_FALSE(MCM_equal_intern(v12, v21));
    EXPECT_TRUE(MCM_equal_intern(v12, v12b));
    EXPECT_LT(MCM_compare_intern(v12, v21), 0);
    // Extreme values must not overflow the difference.
    MMMTheader* vmin = words(MMM_VAR, {INT32_MIN, 0});
    MMMTheader* vmax = words(MMM_VAR, {INT32_MAX, 0});
    EXPECT_LT(MCM_compare_intern(vmin, vmax), 0);
    EXPECT_GT(MCM_compare_intern(vmax, vmin), 0);

    // Dimensions: count d, then words 1..2d; trailing words do not count.
    MMMTheader* d1 = words(MMM_ARRAY_DIM, {1, 1, 5, 77});
    MMMTheader* d2 = words(MMM_ARRAY_DIM, {1, 1, 5, 78});
    d2->setSig(d1->getSig());
    EXPECT_TRUE(MCM_equal_intern(d1, d2));
    EXPECT_EQ(MCM_compare_intern(d1, d2), 0);

    // Polynomial terms: the larger data size is greater.
    MMMTheader* t1 = words(MMM_DIST_POLY, {1, 2});
    MMMTheader* t2 = words(MMM_DIST_POLY, {3});
    EXPECT_GT(MCM_compare_intern(t1, t2), 0);
    EXPECT_LT(MCM_compare_intern(t2, t1), 0);
    freeAll({v12, v21, v12b, vmin, vmax, d1, d2, t1, t2});
}

TEST_F(Compare, IdentityTypesAreNeverEqualAndOrderConsistently) {
    MMMTheader* a = mkPlain(MMM_DOMAIN, {});
    MMMTheader* b = mkPlain(MMM_DOMAIN, {});
    b->setSig(a->getSig());
    EXPECT_FALSE(MCM_equal_intern(a, b));
    const int ab = MCM_compare_intern(a, b);
    EXPECT_NE(ab, 0);
    EXPECT_EQ(sign(MCM_compare_intern(b, a)), -sign(ab));
    EXPECT_EQ(ab, a < b ? -1 : 1);
    freeAll({a, b});
}

TEST_F(Compare, HiddenNameHoldersUnlessExposed) {
    MMMTheader* h1 = mkPlain(MMM_HIDDEN_NAME, {mkString("t1")});
    MMMTheader* h2 = mkPlain(MMM_HIDDEN_NAME, {mkString("t2")});
    // Tables with equal entries but different names are equal.
    MMMTheader* t1 = mkCat(25, {MMMcopy(h1), mkInt(7)});
    MMMTheader* t2 = mkCat(25, {MMMcopy(h2), mkInt(7)});
    EXPECT_TRUE(MCM_equal_intern(h1, h2));
    EXPECT_EQ(MCM_compare_intern(h1, h2), 0);
    EXPECT_TRUE(MCM_equal_intern(t1, t2));
    MCM_expose_hidden(true);
    EXPECT_FALSE(MCM_equal_intern(h1, h2));
    EXPECT_LT(MCM_compare_intern(h1, h2), 0);
    EXPECT_FALSE(MCM_equal_intern(t1, t2));
    MCM_expose_hidden(false);
    freeAll({h1, h2, t1, t2});
}

TEST_F(Compare, StrayComparisonReportsAndCountsAsEqual) {
    MMMTheader* a = mkPlain(MMM_RAW, {});
    MMMTheader* b = mkPlain(MMM_RAW, {});
    testing::internal::CaptureStderr();
    const int r = MCM_compare_intern(a, b);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0);
    EXPECT_NE(err.find("Internal error [MCM_compare_unknown]"), std::string::npos);
    freeAll({a, b});
}

TEST_F(Compare, AssociationListChains) {
    // key, value, next: the next links take part in equality and order.
    auto chain = [](std::initializer_list<int32_t> keys) {
        std::vector<int32_t> k(keys);
        MMMTheader* next = nullptr;
        for (size_t i = k.size(); i-- > 0;) next = mkPlain(MMM_ALIST, {mkInt(k[i]), mkInt(0), next});
        return next;
    };
    MMMTheader* a = chain({1, 2, 3});
    MMMTheader* b = chain({1, 2, 3});
    MMMTheader* shorter = chain({1, 2});
    EXPECT_TRUE(MCM_equal_intern(a, b));
    // Equal signatures (links do not count), different chains.
    ASSERT_EQ(a->getSig(), shorter->getSig());
    EXPECT_FALSE(MCM_equal_intern(a, shorter));
    EXPECT_GT(MCM_compare_intern(a, shorter), 0);  // only the second link is null
    EXPECT_LT(MCM_compare_intern(shorter, a), 0);
    freeAll({a, b, shorter});
}

TEST_F(Compare, StringIdentMatch) {
    MMMTheader* x = mkIdent("x");
    MMMTheader* name = mkBody("x");
    MMMTheader* other = mkBody("y");
    MMMTheader* str = mkString("x");
    EXPECT_TRUE(MCM_compare_MMMstring_ident(name, x));
    EXPECT_FALSE(MCM_compare_MMMstring_ident(other, x));
    EXPECT_FALSE(MCM_compare_MMMstring_ident(name, str));  // a string, not an identifier
    EXPECT_FALSE(MCM_compare_MMMstring_ident(name, nullptr));
    freeAll({x, name, other, str});
}

// Sets: elements in different orders.
TEST_F(Compare, SetsAndTables) {
    MMMTheader* a = MSE_new_set();
    MMMTheader* b = MSE_new_set();
    for (int v : {1, 2, 3, 40}) a = MSE_insert(a, mkDomInt(v));
    for (int v : {40, 3, 1, 2}) b = MSE_insert(b, mkDomInt(v));
    EXPECT_TRUE(MCM_equal_intern(a, b));
    EXPECT_EQ(MCM_compare_intern(a, b), 0);
    MMMTheader* c = MSE_new_set();
    for (int v : {1, 2, 4, 39}) c = MSE_insert(c, mkDomInt(v));  // same count and signature
    ASSERT_EQ(a->getSig(), c->getSig());
    EXPECT_FALSE(MCM_equal_intern(a, c));
    // The first keys in order that differ decide: 3 before 4.
    EXPECT_EQ(MCM_compare_intern(a, c), -1);
    EXPECT_EQ(MCM_compare_intern(c, a), 1);
    // Sets skip the signature step: more elements is greater, whatever
    // the signatures.
    MMMTheader* d = MSE_insert(MSE_new_set(), mkDomInt(100));
    ASSERT_LT(a->getSig(), d->getSig());
    EXPECT_GT(MCM_compare_intern(a, d), 0);
    EXPECT_LT(MCM_compare_intern(d, a), 0);
    freeAll({a, b, c, d});
}

TEST_F(Compare, TableValuesDecide) {
    MMMTheader* t1 = MAM_create(0);
    MMMTheader* t2 = MAM_create(0);
    MMMTheader* k = mkString("k");
    MMMTheader* v1 = mkInt(1);
    MMMTheader* v2 = mkInt(2);
    MAM_insert(&t1, k, v1);
    MAM_insert(&t2, k, v2);
    EXPECT_FALSE(MCM_equal_intern(t1, t2));
    EXPECT_LT(MCM_compare_intern(t1, t2), 0);
    MAM_insert(&t2, k, v1);
    EXPECT_TRUE(MCM_equal_intern(t1, t2));
    freeAll({t1, t2, k, v1, v2});
}

// Tables of one size and signature, filled in different orders: the order
// is antisymmetric and transitive. Seeded random sets of small integers
// (many share their size and signature) and tables over them; a failure
// prints the indexes of the cells.
TEST_F(Compare, TableOrderIsAnOrder) {
    MMMTheader* t1 = MAM_create(0);
    MMMTheader* t2 = MAM_create(0);
    MMMTheader* ka = mkString("a");
    MMMTheader* kb = mkString("b");
    MMMTheader* v1 = mkInt(1);
    MMMTheader* v2 = mkInt(2);
    MAM_insert(&t1, ka, v1);
    MAM_insert(&t1, kb, v2);
    MAM_insert(&t2, kb, v1);
    MAM_insert(&t2, ka, v2);
    ASSERT_EQ(t1->getSig(), t2->getSig());
    EXPECT_EQ(MCM_compare_intern(t1, t2), -1);  // key "a": 1 before 2
    EXPECT_EQ(MCM_compare_intern(t2, t1), 1);
    freeAll({t1, t2, ka, kb, v1, v2});

    std::mt19937 gen(3);
    std::vector<MMMTheader*> cells;
    for (int i = 0; i < 60; ++i) {
        MMMTheader* s = MSE_new_set();
        const int n = 1 + static_cast<int>(gen() % 4);
        std::vector<int32_t> elems;
        for (int j = 0; j < n; ++j) elems.push_back(static_cast<int32_t>(gen() % 7));
        if (gen() % 2) std::reverse(elems.begin(), elems.end());
        for (int32_t v : elems) s = MSE_insert(s, mkDomInt(v));
        cells.push_back(s);
    }
    for (int i = 0; i < 30; ++i) {
        MMMTheader* t = MAM_create(0);
        const int n = 1 + static_cast<int>(gen() % 3);
        for (int j = 0; j < n; ++j) {
            MMMTheader* k = mkDomInt(static_cast<int32_t>(gen() % 5));
            MAM_insert(&t, k, cells[gen() % cells.size()]);
            MMMfree(k);
        }
        cells.push_back(t);
    }
    std::vector<std::string> bad;
    const size_t n = cells.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            const int r = sign(MCM_compare_intern(cells[i], cells[j]));
            if (r != -sign(MCM_compare_intern(cells[j], cells[i])) ||
                (r == 0) != MCM_equal_intern(cells[i], cells[j]))
                bad.push_back(std::to_string(i) + "," + std::to_string(j));
            if (r > 0) continue;
            for (size_t k = 0; k < n; k += 7)
                if (sign(MCM_compare_intern(cells[j], cells[k])) <= 0 &&
                    sign(MCM_compare_intern(cells[i], cells[k])) > 0)
                    bad.push_back(std::to_string(i) + "," + std::to_string(j) + "," +
                                  std::to_string(k));
        }
    EXPECT_TRUE(bad.empty()) << bad.size() << " failures, first " << bad.front();
    for (MMMTheader* c : cells) MMMfree(c);
}

// Chains far deeper than a call stack could follow.
TEST_F(Compare, ShallowOrdersAreTheFullWalksOrders) {
    // Random trees over a few leaves and categories, many with equal
    // signatures (sums of sons) and shared subtrees: the order and the
    // equality found from the first steps must be the full walk's.
    std::mt19937 gen(7);
    MMMTheader* x = mkIdent("x");
    MMMTheader* y = mkIdent("y");
    std::function<MMMTheader*(int)> tree = [&](int depth) -> MMMTheader* {
        const unsigned k = gen() % (depth > 2 ? 5 : 9);
        if (k == 0) return mkDomInt(int32_t(gen() % 5) - 2);
        if (k == 1) return mkInt(int32_t(gen() % 4));
        if (k == 2) return MMMcopy(gen() % 2 ? x : y);
        if (k == 3) return mkBool(int32_t(gen() % 3) + 3);
        if (k == 4) return mkBody(gen() % 2 ? "ab" : "ba");
        const int16_t cats[] = {23, 26, 26, 26, 21};
        const int16_t cat = cats[gen() % 5];
        std::vector<MMMTheader*> sons(gen() % 4);
        for (MMMTheader*& son : sons) son = tree(depth + 1);
        MMMTheader* c = MMMmalloc(MMM_CAT, 4, sons.size());
        const int16_t head[2] = {cat, int16_t(gen() % 2)};
        std::memcpy(c->getMem(), head, 4);
        for (size_t i = 0; i < sons.size(); ++i) *MMMgetPtrAdr(c, i) = sons[i];
        MSG_sig(c);
        return c;
    };
    std::vector<MMMTheader*> pool;
    for (int i = 0; i < 300; ++i) pool.push_back(tree(0));
    // Copies with one son replaced by the same son of another tree share
    // the rest.
    for (int i = 0; i < 100; ++i) {
        MMMTheader* a = pool[gen() % pool.size()];
        MMMTheader* b = pool[gen() % pool.size()];
        if (a->getType() != MMM_CAT || a->getCount() == 0 || b->getCount() == 0) continue;
        MMMTheader* c = MMMmalloc(MMM_CAT, 4, a->getCount());
        std::memcpy(c->getMem(), a->getMem(), 4);
        for (size_t j = 0; j < a->getCount(); ++j) *MMMgetPtrAdr(c, j) = MMMcopy(*MMMgetPtrAdr(a, j));
        const size_t j = gen() % a->getCount();
        MMMfree(*MMMgetPtrAdr(c, j));
        *MMMgetPtrAdr(c, j) = MMMcopy(*MMMgetPtrAdr(b, gen() % b->getCount()));
        MSG_sig(c);
        pool.push_back(c);
    }
    // Three sons whose signatures add up alike: the first son ties in its
    // head and differs below, the later ones differ in their heads.
    for (int i = 0; i < 60; ++i) {
        const int32_t p = int32_t(gen() % 4);
        MMMTheader* first = mkCat(23, {mkInt(p), mkInt(3 - p)});
        const int32_t q = int32_t(gen() % 4);
        pool.push_back(mkCat(26, {first, mkCat(23, {mkInt(q)}), mkCat(23, {mkInt(3 - q)})}));
    }
    size_t decided = 0;
    for (size_t i = 0; i < pool.size(); ++i) {
        for (size_t j = 0; j < pool.size(); ++j) {
            MMMTheader* a = pool[i];
            MMMTheader* b = pool[j];
            MCMV_shallow_order = false;
            const int full = MCM_compare_intern(a, b);
            const bool fullEqual = MCM_equal_intern(a, b);
            MCMV_shallow_order = true;
            const int shallow = MCM_compare_intern(a, b);
            ASSERT_EQ(shallow, full) << "trees " << i << " and " << j << " of seed 7";
            ASSERT_EQ(MCM_equal_intern(a, b), fullEqual) << "trees " << i << " and " << j;
            decided += a != b && a->getSig() == b->getSig() && full != 0;
        }
    }
    EXPECT_GT(decided, 100u);  // equal signatures were decided further down
    for (MMMTheader* c : pool) MMMfree(c);
    freeAll({x, y});
}

TEST_F(Compare, DeepTreesCompareWithoutRecursion) {
    const int depth = 300000;
    // Leaves of equal signature, so the walk goes all the way down.
    auto deepList = [depth](int16_t leafCategory) {
        MMMTheader* x = mkCat(leafCategory, {mkInt(1)});
        for (int i = 0; i < depth; ++i) x = mkCat(23, {x});
        return x;
    };
    MMMTheader* a = deepList(23);
    MMMTheader* b = deepList(23);
    MMMTheader* c = deepList(26);
    ASSERT_EQ(a->getSig(), c->getSig());
    EXPECT_TRUE(MCM_equal_intern(a, b));
    EXPECT_EQ(MCM_compare_intern(a, b), 0);
    EXPECT_FALSE(MCM_equal_intern(a, c));
    EXPECT_LT(MCM_compare_intern(a, c), 0);
    EXPECT_GT(MCM_compare_intern(c, a), 0);
    freeAll({a, b, c});
}

TEST_F(Compare, DeeplyNestedSetsCompare) {
    const int depth = 100000;
    auto nested = [depth]() {
        MMMTheader* s = mkDomInt(7);
        for (int i = 0; i < depth; ++i) s = MSE_insert(MSE_new_set(), s);
        return s;
    };
    MMMTheader* a = nested();
    MMMTheader* b = nested();
    EXPECT_TRUE(MCM_equal_intern(a, b));
    EXPECT_EQ(MCM_compare_intern(a, b), 0);
    freeAll({a, b});
}

// Each level is a set of an expression over a machine integer and a list
// over the level below, both of the same signature: the look-up of the
// list meets the expression first and has to nest a comparison.
MMMTheader* collidingLevels(int depth) {
    MMMTheader* s = mkDomInt(1);
    for (int i = 0; i < depth; ++i) {
        MMMTheader* t = mkCat(26, {mkInt(static_cast<int32_t>(s->getSig()))});
        MMMTheader* set = MSE_insert(MSE_new_set(), t);
        s = MSE_insert(set, mkCat(23, {s}));
    }
    return s;
}

TEST_F(Compare, NestedLookUpsAreBounded) {
    MMMTheader* a = collidingLevels(200);
    MMMTheader* b = collidingLevels(200);
    EXPECT_TRUE(MCM_equal_intern(a, b));
    EXPECT_EQ(MCM_compare_intern(a, b), 0);

    MMMTheader* deepA = collidingLevels(MCM_MAX_NESTING + 50);
    MMMTheader* deepB = collidingLevels(MCM_MAX_NESTING + 50);
    EXPECT_ANY_THROW(MCM_equal_intern(deepA, deepB));
    // The order takes each level's entries by their keys, which their
    // heads order: it needs no nested comparison.
    EXPECT_EQ(MCM_compare_intern(deepA, deepB), 0);
    // Nothing stays counted after the error.
    EXPECT_TRUE(MCM_equal_intern(a, b));
    freeAll({a, b, deepA, deepB});
}

}  // namespace
