// Finite sets.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/mse_set.h"

#include "doubles_tables.h"

using namespace kxtables;

namespace {

// Builds small sets of integers and identifiers and checks what insertion, union, difference and
// intersection give back: the elements, their order, the signature, and whether the result is an
// operand itself or a fresh cell. A set is a cell whose one son is the element table, and for the
// small positive integers used here its signature is the plain sum of the elements, which yields
// the expected numbers. A returned operand counts as one more reference, so the tests free each
// result even when it is the same pointer as an argument.
class Set : public StoreTest {};

// Insertion takes over the element, so it is not freed here, and its result must replace s before
// the next insertion.
MMMTheader* mkSet(std::initializer_list<int32_t> elems) {
    MMMTheader* s = MSE_new_set();
    for (int32_t v : elems) s = MSE_insert(s, mkDomInt(v));
    return s;
}


using V = std::vector<int64_t>;

TEST_F(Set, NewSetIsEmpty) {
    MMMTheader* s = MSE_new_set();
    int16_t head[2];
    std::memcpy(head, s->getMem(), 4);
    EXPECT_EQ(head[0], MSE_CAT_SET);
    EXPECT_EQ(s->getCount(), 1u);
    EXPECT_EQ(MAM_count(tableOf(s)), 0);
    // This counts the sons of the table cell, while MAM_count above counts stored elements; both
    // are 0 at the start.
    EXPECT_EQ(tableOf(s)->getCount(), 0u);
    EXPECT_EQ(s->getSig(), 0u);
    MMMfree(s);
}

TEST_F(Set, InsertFlattensSequencesAndMergesDuplicates) {
    MMMTheader* s = MSE_new_set();
    MMMTheader* x = mkIdent("x");
    MMMTheader* y = mkIdent("y");
    // Son 0 is the operator, so the operands are x, y and a separately made x; the last merges
    // with the first and two elements remain.
    s = MSE_insert(s, mkCat(MSE_CAT_EXPR, {MMMcopy(ID__exprseq), MMMcopy(x), MMMcopy(y),
                                           mkIdent("x")}));
    EXPECT_EQ(MAM_count(tableOf(s)), 2);
    EXPECT_EQ(s->getSig(), x->getSig() + y->getSig());
    // An empty sequence inserts nothing; another operator is an element.
    s = MSE_insert(s, mkCat(MSE_CAT_EXPR, {MMMcopy(ID__exprseq)}));
    EXPECT_EQ(MAM_count(tableOf(s)), 2);
    s = MSE_insert(s, mkCat(MSE_CAT_EXPR, {mkIdent("f"), MMMcopy(x)}));
    EXPECT_EQ(MAM_count(tableOf(s)), 3);
    // Inserting a present element leaves a shared table as it is.
    MMMTheader* table = MMMcopy(tableOf(s));
    s = MSE_insert(s, MMMcopy(y));
    // The reference held in table keeps the old table alive, so equal pointers cannot come from a
    // freed and reused address.
    EXPECT_EQ(tableOf(s), table);
    MMMfree(table);
    for (MMMTheader* c : {s, x, y}) MMMfree(c);
}

TEST_F(Set, SameElementsInAnyOrderAreEqual) {
    MMMTheader* a = mkSet({1, 2, 3, 50, 7});
    MMMTheader* b = mkSet({7, 50, 3, 2, 1});
    // Both sums are 63, whatever the order of insertion.
    EXPECT_EQ(a->getSig(), b->getSig());
    EXPECT_TRUE(MCM_equal_intern(a, b));
    for (MMMTheader* c : {a, b}) MMMfree(c);
}

TEST_F(Set, UnionWithSubsetIsTheBaseItself) {
    MMMTheader* a = mkSet({1, 2, 3});
    MMMTheader* b = mkSet({2});
    MMMTheader* u = MSE_union(a, b);
    EXPECT_EQ(u, a);
    // One reference belongs to a and one to u; the second union below adds a third.
    EXPECT_EQ(a->getRef(), 2);
    MMMTheader* u2 = MSE_union(b, a);  // the larger set is the base either way
    EXPECT_EQ(u2, a);
    for (MMMTheader* c : {u, u2, a, b}) MMMfree(c);
}

TEST_F(Set, UnionAppendsMissingElementsInTheOthersOrder) {
    MMMTheader* a = mkSet({4});
    MMMTheader* b = mkSet({1, 2, 3});
    MMMTheader* u = MSE_union(a, b);
    // b has three elements against one, so b is the base and 4 goes behind its elements.
    EXPECT_EQ(setElements(u), (V{1, 2, 3, 4}));
    EXPECT_NE(u, b);
    EXPECT_EQ(u->getSig(), a->getSig() + b->getSig());
    // Equal counts: the first argument is the base.
    MMMTheader* c = mkSet({5, 6});
    MMMTheader* d = mkSet({7, 5});
    MMMTheader* cd = MSE_union(c, d);
    MMMTheader* dc = MSE_union(d, c);
    // 5 is in both sets, so only 7 is appended to 5, 6; with d as the base only 6 is appended to
    // 7, 5.
    EXPECT_EQ(setElements(cd), (V{5, 6, 7}));
    EXPECT_EQ(setElements(dc), (V{7, 5, 6}));
    EXPECT_TRUE(MCM_equal_intern(cd, dc));
    // The arguments are unchanged.
    EXPECT_EQ(setElements(a), (V{4}));
    EXPECT_EQ(setElements(b), (V{1, 2, 3}));
    EXPECT_EQ(setElements(c), (V{5, 6}));
    for (MMMTheader* x : {a, b, u, c, d, cd, dc}) MMMfree(x);
}

TEST_F(Set, UnionGrowingIntoAHashedTable) {
    MMMTheader* a = mkSet({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    MMMTheader* b = mkSet({11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    MMMTheader* u = MSE_union(a, b);
    EXPECT_EQ(MAM_count(tableOf(u)), 20);
    EXPECT_EQ(MAM_mode(tableOf(u)), MAM_HASHED);
    EXPECT_EQ(MAM_mode(tableOf(a)), MAM_LINEAR);
    // The sum of 1 to 20.
    EXPECT_EQ(u->getSig(), 210u);
    for (MMMTheader* x : {a, b, u}) MMMfree(x);
}

TEST_F(Set, Difference) {
    MMMTheader* a = mkSet({1, 2, 3});
    MMMTheader* empty = MSE_new_set();
    MMMTheader* other = mkSet({7, 8});
    MMMTheader* d1 = MSE_minus(a, empty);
    MMMTheader* d2 = MSE_minus(a, other);
    EXPECT_EQ(d1, a);
    EXPECT_EQ(d2, a);
    // Once something is removed the result is a new cell, even if nothing remains.
    MMMTheader* d3 = MSE_minus(a, a);
    EXPECT_NE(d3, a);
    EXPECT_EQ(MAM_count(tableOf(d3)), 0);
    EXPECT_EQ(d3->getSig(), 0u);
    MMMTheader* some = mkSet({2, 9});
    // 9 is not in a and has no effect; removing 2 leaves 1 and 3, with signature 4.
    MMMTheader* d4 = MSE_minus(a, some);
    EXPECT_EQ(setElements(d4), (V{1, 3}));
    EXPECT_EQ(d4->getSig(), 4u);
    EXPECT_EQ(setElements(a), (V{1, 2, 3}));
    for (MMMTheader* x : {a, empty, other, d1, d2, d3, some, d4}) MMMfree(x);
}

TEST_F(Set, Intersection) {
    MMMTheader* a = mkSet({1, 2, 3});
    MMMTheader* b = mkSet({3, 2, 1});
    MMMTheader* i = MSE_intersect(a, b);
    EXPECT_NE(i, a);
    EXPECT_NE(i, b);
    EXPECT_TRUE(MCM_equal_intern(i, a));
    EXPECT_EQ(setElements(i), (V{3, 2, 1}));  // the second argument is the smaller on a tie
    MMMTheader* c = mkSet({9, 3, 1, 8});
    // a is the smaller set, so its elements 1, 2, 3 are looked up in c and 1, 3 are kept.
    MMMTheader* j = MSE_intersect(c, a);
    EXPECT_EQ(setElements(j), (V{1, 3}));  // in the smaller set's order
    EXPECT_EQ(j->getSig(), 4u);
    MMMTheader* e = MSE_new_set();
    MMMTheader* k = MSE_intersect(e, a);
    EXPECT_NE(k, e);
    EXPECT_EQ(MAM_count(tableOf(k)), 0);
    for (MMMTheader* x : {a, b, i, c, j, e, k}) MMMfree(x);
}

}  // namespace
