// Association tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <random>
#include <vector>

#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/msg_signature.h"

#include "doubles_tables.h"

using namespace kxtables;

namespace {

class Assoc : public StoreTest {};

int32_t intOf(MMMTheader* c) {
    int32_t v;
    std::memcpy(&v, c->getMem(), 4);
    return v;
}

// Inserts machine-integer keys with values key + 1000.
void insertInts(MMMTheader** t, std::initializer_list<int32_t> keys) {
    for (int32_t k : keys) {
        MMMTheader* key = mkInt(k);
        MMMTheader* val = mkInt(k + 1000);
        // The table takes its own references to key and value, so the two made here are released
        // right after the call; otherwise they would leak.
        MAM_insert(t, key, val);
        MMMfree(key);
        MMMfree(val);
    }
}

void insertRange(MMMTheader** t, int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k) insertInts(t, {k});
}

std::vector<int32_t> keysOf(MMMTheader* t) {
    std::vector<int32_t> out;
    for (MAMT_iterator it(t); !it.at_end(); it.next()) out.push_back(intOf(it.key()));
    return out;
}

uint32_t sumOfKeySigs(MMMTheader* t) {
    uint32_t s = 0;
    for (MAMT_iterator it(t); !it.at_end(); it.next()) s += it.key()->getSig();
    return s;
}

bool lookUp(MMMTheader* t, int32_t k, int32_t* value = nullptr) {
    MMMTheader* key = mkInt(k);
    MMMTheader* v = nullptr;
    // A hit hands out a new reference to the value, which is why v is released below; on a miss
    // *value keeps what the caller put there.
    const bool found = MAM_in(t, key, &v);
    if (found && value) *value = intOf(v);
    MMMfree(v);
    MMMfree(key);
    return found;
}

bool remove(MMMTheader** t, int32_t k) {
    MMMTheader* key = mkInt(k);
    const bool r = MAM_delete(t, key);
    MMMfree(key);
    return r;
}

TEST_F(Assoc, CreateCapacities) {
    // Up to 16 pairs the table is linear with two slots a pair, one for the key and one for the
    // value. From 17 on it is hashed, and the expected bucket count is the first of 37, 97, 1009,
    // 10007, 100003 and 1000003 above twice n: 18 gives 36 and still fits 37, 19 gives 38 and
    // moves on to 97, 50002 gives 100004 and skips 100003.
    struct Case {
        size_t n;
        int32_t mode;
        size_t slots;
    } cases[] = {
        {0, MAM_LINEAR, 0},      {1, MAM_LINEAR, 2},      {16, MAM_LINEAR, 32},
        {17, MAM_HASHED, 37},    {18, MAM_HASHED, 37},    {19, MAM_HASHED, 97},
        {49, MAM_HASHED, 1009},  {504, MAM_HASHED, 1009}, {505, MAM_HASHED, 10007},
        {50001, MAM_HASHED, 100003}, {50002, MAM_HASHED, 1000003},
    };
    for (const Case& c : cases) {
        MMMTheader* t = MAM_create(c.n);
        EXPECT_EQ(MAM_mode(t), c.mode) << c.n;
        EXPECT_EQ(t->getCount(), c.slots) << c.n;
        EXPECT_EQ(MAM_count(t), 0);
        EXPECT_EQ(t->getSig(), 0u);
        MMMfree(t);
    }
}

TEST_F(Assoc, FirstInsertionGivesTwoSlots) {
    MMMTheader* t = MAM_create(0);
    insertInts(&t, {5});
    EXPECT_EQ(t->getCount(), 2u);
    insertInts(&t, {6});
    EXPECT_EQ(t->getCount(), 4u);
    EXPECT_EQ(MAM_count(t), 2);
    int32_t v = 0;
    EXPECT_TRUE(lookUp(t, 6, &v));
    EXPECT_EQ(v, 1006);
    EXPECT_FALSE(lookUp(t, 7));
    MMMfree(t);
}

TEST_F(Assoc, SeventeenthKeyHashesKeepingOldOrder) {
    MMMTheader* t = MAM_create(0);
    // 42 and 5 share bucket 5 of 37.
    insertInts(&t, {42, 5});
    insertRange(&t, 100, 114);
    ASSERT_EQ(MAM_count(t), 16);
    EXPECT_EQ(MAM_mode(t), MAM_LINEAR);
    insertInts(&t, {200});
    EXPECT_EQ(MAM_mode(t), MAM_HASHED);
    EXPECT_EQ(t->getCount(), 37u);
    EXPECT_EQ(MAM_count(t), 17);
    // Pairs lie flat as key, value, key, value, so the second key is in slot 2. Since 42 went in
    // before 5, it must also come first after the move into buckets.
    MMMTheader* bucket = MAM_pair_array(t, 5);
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(intOf(*MMMgetPtrAdr(bucket, 0)), 42);
    EXPECT_EQ(intOf(*MMMgetPtrAdr(bucket, 2)), 5);
    for (int32_t k : {42, 5, 100, 113, 200}) EXPECT_TRUE(lookUp(t, k)) << k;
    // Iteration runs bucket by bucket.
    std::vector<int32_t> keys = keysOf(t);
    ASSERT_EQ(keys.size(), 17u);
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(static_cast<uint32_t>(keys[i - 1]) % 37, static_cast<uint32_t>(keys[i]) % 37);
    MMMfree(t);
}

TEST_F(Assoc, OverfullHashedTableGrowsBeforeNextInsertion) {
    MMMTheader* t = MAM_create(17);
    // The limit is five pairs a bucket, checked before a pair goes in: 5 * 37 is 185, so key
    // number 186 still finds 185 pairs and enters, while number 187 finds 186 and first makes the
    // table grow. Twice 186 is 372, which passes over 97 and gives 1009 buckets.
    insertRange(&t, 0, 186);
    EXPECT_EQ(t->getCount(), 37u);
    insertInts(&t, {1000});
    EXPECT_EQ(t->getCount(), 1009u);
    EXPECT_EQ(MAM_count(t), 187);
    for (int32_t k = 0; k < 186; ++k) ASSERT_TRUE(lookUp(t, k)) << k;
    MMMfree(t);
}

TEST_F(Assoc, ReplacingAValue) {
    for (size_t n : {size_t{0}, size_t{40}}) {
        MMMTheader* t = MAM_create(n);
        // Twenty keys turn the table created with size 0 hashed at the seventeenth, so both rounds
        // end up replacing in a hashed table, one of 37 buckets and one of 97.
        insertRange(&t, 0, 20);
        const int32_t count = MAM_count(t);
        const uint32_t sig = t->getSig();
        MMMTheader* key = mkInt(7);
        MMMTheader* val = mkString("new");
        EXPECT_TRUE(MAM_insert(&t, key, val));
        EXPECT_EQ(MAM_count(t), count);
        // The signature adds up the keys alone; exchanging the integer 1007 for a string must
        // leave it as it was.
        EXPECT_EQ(t->getSig(), sig);
        MMMTheader* got = nullptr;
        ASSERT_TRUE(MAM_in(t, key, &got));
        EXPECT_EQ(got, val);
        EXPECT_EQ(val->getRef(), 3);  // ours, the table's, the look-up's
        MMMfree(got);
        MMMfree(key);
        MMMfree(val);
        MMMfree(t);
    }
}

TEST_F(Assoc, DeletingTheOnlyPairOfABucketFreesIt) {
    MMMTheader* t = MAM_create(17);
    insertInts(&t, {3, 40, 78});  // 3 and 40 share bucket 3, 78 is alone
    const size_t used = MMMused_memory();
    EXPECT_TRUE(remove(&t, 78));
    EXPECT_EQ(MAM_pair_array(t, 78), nullptr);
    EXPECT_LT(MMMused_memory(), used);
    EXPECT_TRUE(remove(&t, 3));
    ASSERT_NE(MAM_pair_array(t, 3), nullptr);
    EXPECT_EQ(keysOf(t), (std::vector<int32_t>{40}));
    EXPECT_FALSE(remove(&t, 3));
    EXPECT_EQ(MAM_count(t), 1);
    // 3 + 40 + 78 is 121; the two deletions take off 78 and 3, and the failed one must take off
    // nothing.
    EXPECT_EQ(t->getSig(), 40u);
    MMMfree(t);
}

TEST_F(Assoc, DeleteKeepsTheOrderOfTheRest) {
    MMMTheader* t = MAM_create(0);
    insertInts(&t, {10, 20, 30});
    EXPECT_TRUE(remove(&t, 10));
    EXPECT_EQ(keysOf(t), (std::vector<int32_t>{20, 30}));
    EXPECT_EQ(t->getSig(), 50u);
    insertInts(&t, {40});  // takes the freed slot at the end of the used pairs
    EXPECT_EQ(keysOf(t), (std::vector<int32_t>{20, 30, 40}));
    EXPECT_EQ(t->getCount(), 6u);
    MMMfree(t);
}

TEST_F(Assoc, ContentListsPairsInReverse) {
    MMMTheader* t = MAM_create(0);
    EXPECT_EQ(MAM_content(t), nullptr);
    EXPECT_EQ(MAM_content(nullptr), nullptr);
    insertInts(&t, {1, 2, 3});
    MMMTheader* list = MAM_content(t);
    std::vector<int32_t> keys, values;
    for (MMMTheader* n = list; n; n = *MMMgetPtrAdr(n, 2)) {
        EXPECT_EQ(n->getType(), MMM_ENTRY);
        keys.push_back(intOf(*MMMgetPtrAdr(n, 0)));
        values.push_back(intOf(*MMMgetPtrAdr(n, 1)));
    }
    EXPECT_EQ(keys, (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(values, (std::vector<int32_t>{1003, 1002, 1001}));
    MAM_free_ext_list(list);
    MMMfree(t);
}

TEST_F(Assoc, LongEntryListIsFreedWithoutRecursion) {
    MMMTheader* t = MAM_create(200000);
    insertRange(&t, 0, 200000);
    MMMTheader* list = MAM_content(t);
    // Freeing the table first leaves the entries as holders of the keys and values. Following
    // 200000 next links by recursion would need as many stack frames, which is what this size
    // guards against.
    MMMfree(t);
    MAM_free_ext_list(list);
}

TEST_F(Assoc, SharedEntryListIsLeftToItsOtherOwner) {
    MMMTheader* t = MAM_create(0);
    insertInts(&t, {1, 2, 3});
    MMMTheader* list = MAM_content(t);
    // The entry for key 2 now has two references, the first entry's link and this one. Freeing the
    // list drops the link's and has to stop there, leaving a count of 1.
    MMMTheader* second = MMMcopy(*MMMgetPtrAdr(list, 2));
    MAM_free_ext_list(list);
    // The shared rest of the chain is intact.
    ASSERT_EQ(second->getRef(), 1);
    MMMTheader* third = *MMMgetPtrAdr(second, 2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(intOf(*MMMgetPtrAdr(third, 0)), 1);
    MAM_free_ext_list(second);
    MMMfree(t);
}

TEST_F(Assoc, SparseSharedHashedTableIsCopiedSmall) {
    MMMTheader* t = MAM_create(400);
    ASSERT_EQ(t->getCount(), 1009u);
    insertRange(&t, 0, 10);
    MMMTheader* shared = MMMcopy(t);
    insertInts(&t, {3});  // replaces a value: a change of the shared table
    EXPECT_NE(t, shared);
    // Ten pairs need no buckets, so the private copy is made linear with 2 * 10 slots rather than
    // with 1009, and the other owner keeps the large table.
    EXPECT_EQ(MAM_mode(t), MAM_LINEAR);
    EXPECT_EQ(t->getCount(), 20u);
    EXPECT_EQ(MAM_count(t), 10);
    EXPECT_EQ(shared->getCount(), 1009u);
    MMMfree(shared);
    MMMfree(t);
}

TEST_F(Assoc, CopyOnWriteLeavesOtherOwnersAlone) {
    for (size_t n : {size_t{0}, size_t{40}}) {
        MMMTheader* t = MAM_create(n);
        insertRange(&t, 0, 12);
        MMMTheader* shared = MMMcopy(t);
        const std::vector<int32_t> before = keysOf(shared);
        // The first change parts t from shared, and the deletion then works on t's own table. One
        // key in and one out leaves both counts at 12, so the look-ups of 4 and 500 tell the
        // tables apart.
        insertInts(&t, {500});
        EXPECT_TRUE(remove(&t, 4));
        EXPECT_EQ(keysOf(shared), before);
        EXPECT_TRUE(lookUp(shared, 4));
        EXPECT_FALSE(lookUp(shared, 500));
        EXPECT_EQ(MAM_count(shared), 12);
        EXPECT_EQ(MAM_count(t), 12);
        MMMfree(shared);
        MMMfree(t);
    }
}

TEST_F(Assoc, BucketCellsCarryTheirOwnIdentityHash) {
    MMMTheader* t = MAM_create(40);
    insertRange(&t, 0, 300);  // buckets grow past their first 8 slots
    MMMTheader* shared = MMMcopy(t);
    // In 97 buckets the keys 300 to 319 fall into buckets 9 to 28, so these exist separately in
    // both tables.
    insertRange(&t, 300, 320);  // copies of shared buckets
    for (MMMTheader* table : {t, shared})
        for (size_t b = 0; b < table->getCount(); ++b) {
            MMMTheader* bucket = *MMMgetPtrAdr(table, b);
            if (bucket) {
                // The hash derives from the bucket's address; a copy that took over the original's
                // value would fail here.
                EXPECT_EQ(bucket->getSig(), MSG_fold_address(bucket)) << b;
            }
        }
    MMMfree(shared);
    MMMfree(t);
}

TEST_F(Assoc, IteratorSeesOnlyThePairsPresentAtItsStart) {
    for (size_t n : {size_t{0}, size_t{40}}) {
        MMMTheader* t = MAM_create(n);
        insertRange(&t, 0, 10);
        // The iterator keeps to the state of this moment: later insertions stay out of sight, and
        // key 0 is still delivered after its deletion, so its cell has to outlive the removal from
        // t.
        MAMT_iterator it(t);
        insertRange(&t, 10, 30);  // linear tables also turn hashed here
        ASSERT_TRUE(remove(&t, 0));
        std::vector<int32_t> seen;
        for (; !it.at_end(); it.next()) seen.push_back(intOf(it.key()));
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        it.detach();
        EXPECT_TRUE(it.at_end());
        EXPECT_FALSE(it.next());
        MMMfree(t);
    }
}

TEST_F(Assoc, IteratorAttachAndEmptyTables) {
    MAMT_iterator it;
    EXPECT_TRUE(it.at_end());
    EXPECT_FALSE(it.next());
    it.attach(nullptr);
    EXPECT_TRUE(it.at_end());
    MMMTheader* empty = MAM_create(40);
    it.attach(empty);
    EXPECT_TRUE(it.at_end());
    MMMTheader* t = MAM_create(0);
    insertInts(&t, {1, 2});
    it.attach(t);
    ASSERT_FALSE(it.at_end());
    EXPECT_EQ(intOf(it.key()), 1);
    EXPECT_EQ(intOf(it.value()), 1001);
    // next() tells whether a pair is there after the step, so with two pairs the second call
    // already returns false.
    EXPECT_TRUE(it.next());
    EXPECT_FALSE(it.next());
    EXPECT_EQ(it.key(), nullptr);
    it.detach();
    MMMfree(empty);
    MMMfree(t);
}

// The user pointer has to be an int counter; it lets the caller check that the predicate runs once
// for each pair.
bool isEven(MMMTheader* key, MMMTheader*, void* user) {
    ++*static_cast<int*>(user);
    return intOf(key) % 2 == 0;
}

TEST_F(Assoc, FilterRemovesMatchingPairs) {
    for (size_t n : {size_t{0}, size_t{40}}) {
        MMMTheader* t = MAM_create(n);
        // With 100 keys in 97 buckets, 97, 98 and 99 join 0, 1 and 2: bucket 0 loses its first
        // pair and keeps the second, bucket 1 the other way round.
        insertRange(&t, 0, n ? 100 : 10);
        const int total = MAM_count(t);
        int calls = 0;
        MAM_filter(&t, isEven, &calls);
        EXPECT_EQ(calls, total);
        EXPECT_EQ(MAM_count(t), total / 2);
        EXPECT_EQ(t->getSig(), sumOfKeySigs(t));
        for (int32_t k : keysOf(t)) EXPECT_EQ(k % 2, 1);
        EXPECT_TRUE(lookUp(t, 1));
        EXPECT_FALSE(lookUp(t, 2));
        MAM_filter(&t, nullptr, nullptr);
        EXPECT_EQ(MAM_count(t), total / 2);
        MMMfree(t);
    }
}

bool everything(MMMTheader*, MMMTheader*, void*) { return true; }

TEST_F(Assoc, FilterFreesEmptiedBuckets) {
    MMMTheader* t = MAM_create(40);
    insertRange(&t, 0, 30);
    MAM_filter(&t, everything, nullptr);
    EXPECT_EQ(MAM_count(t), 0);
    EXPECT_EQ(t->getSig(), 0u);
    for (size_t b = 0; b < t->getCount(); ++b) EXPECT_EQ(*MMMgetPtrAdr(t, b), nullptr);
    MMMfree(t);
}

TEST_F(Assoc, FreeEmptiesButKeepsCapacity) {
    MMMTheader* t = MAM_create(40);
    insertRange(&t, 0, 30);
    MMMTheader* shared = MMMcopy(t);
    // The shared table is parted from first: t gets an empty table of the same 97 buckets while
    // the other owner keeps its 30 pairs.
    MAM_free(&t);
    EXPECT_NE(t, shared);
    EXPECT_EQ(MAM_count(t), 0);
    EXPECT_EQ(t->getSig(), 0u);
    EXPECT_EQ(MAM_mode(t), MAM_HASHED);
    EXPECT_EQ(t->getCount(), 97u);
    EXPECT_EQ(MAM_count(shared), 30);
    EXPECT_TRUE(lookUp(shared, 29));
    MMMfree(shared);
    MMMfree(t);
}

TEST_F(Assoc, NullTablesAreLeftAlone) {
    MMMTheader* t = nullptr;
    MMMTheader* key = mkInt(1);
    MMMTheader* v = nullptr;
    EXPECT_FALSE(MAM_in(nullptr, key, &v));
    EXPECT_FALSE(MAM_insert(&t, key, key));
    MAM_cond_insert(&t, key, key);
    EXPECT_FALSE(MAM_delete(&t, key));
    MAM_filter(&t, everything, nullptr);
    MAM_free(&t);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(key->getRef(), 1);
    MMMfree(key);
}

TEST_F(Assoc, StructurallyEqualKeysMatch) {
    MMMTheader* t = MAM_create(0);
    MMMTheader* k1 = mkString("key");
    MMMTheader* k2 = mkString("key");
    MMMTheader* v = mkInt(9);
    // The result tells whether the key was there before: k1 is new, while k2 is a different cell
    // with the same text and so replaces the value.
    EXPECT_FALSE(MAM_insert(&t, k1, v));
    EXPECT_TRUE(MAM_insert(&t, k2, v));
    EXPECT_EQ(MAM_count(t), 1);
    EXPECT_TRUE(MAM_delete(&t, k2));
    EXPECT_EQ(MAM_count(t), 0);
    for (MMMTheader* c : {k1, k2, v, t}) MMMfree(c);
}

// Random inserts, replacements and deletes against a reference map: the
// contents, the count and the signature (sum of the keys) stay right
// through linear, hashed and growing tables.
TEST_F(Assoc, RandomOperationsMatchAMap) {
    std::mt19937 rng(12345);
    MMMTheader* t = MAM_create(0);
    std::map<int32_t, int32_t> model;
    for (int step = 0; step < 20000; ++step) {
        // Keys run from -300 to 1199, so -1000 below is outside the model.
        const int32_t k = static_cast<int32_t>(rng() % 1500) - 300;
        if (rng() % 3 == 0) {
            EXPECT_EQ(remove(&t, k), model.erase(k) == 1);
        } else {
            MMMTheader* key = mkInt(k);
            MMMTheader* val = mkInt(step);
            // This must be checked before model[k] is assigned, since that creates the entry.
            EXPECT_EQ(MAM_insert(&t, key, val), model.count(k) == 1);
            model[k] = step;
            MMMfree(key);
            MMMfree(val);
        }
        if (step % 997 == 0) {
            // A snapshot shared for a while must not move.
            MMMTheader* snap = MMMcopy(t);
            insertInts(&t, {-1000});
            remove(&t, -1000);
            EXPECT_EQ(MAM_count(snap), static_cast<int32_t>(model.size()));
            MMMfree(snap);
        }
    }
    ASSERT_EQ(MAM_count(t), static_cast<int32_t>(model.size()));
    uint32_t sig = 0;
    for (const auto& kv : model) {
        int32_t v = -1;
        ASSERT_TRUE(lookUp(t, kv.first, &v)) << kv.first;
        EXPECT_EQ(v, kv.second);
        // Negative keys wrap: -300 adds 2^32 - 300, as in the table's own sum.
        sig += static_cast<uint32_t>(kv.first);
    }
    EXPECT_EQ(t->getSig(), sig);
    EXPECT_EQ(sumOfKeySigs(t), sig);
    // Recomputes the signature from the contents; the sum kept up step by step must give the same
    // value.
    MSG_sig_ass_mem(t);
    EXPECT_EQ(t->getSig(), sig);
    MMMfree(t);
}

}  // namespace
