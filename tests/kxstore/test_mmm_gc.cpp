// Global roots, mark and sweep, tearing down unreachable trees, sharing of
// equal subtrees and the visitor over live cells.
//
// A collection reclaims every cell that no root reaches, including cells
// that other tests of this program keep in plain variables, so each
// scenario runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "store/mcm_compare.h"
#include "store/mmm_gc.h"
#include "store/mmm_memory.h"
#include "store/mmm_pairs.h"
#include "store/msg_signature.h"
#include "test_kernel.h"

namespace kxtest {
extern std::vector<bool> gLiteralCalls;
void recordingLiteralHook(bool flag);
}  // namespace kxtest

namespace {

// Prints the child's failures on standard error, where the parent shows
// them, and exits with 1 when there were any.
[[noreturn]] void exitWithFailures() {
    const ::testing::TestResult* r =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < r->total_part_count(); ++i) {
        const ::testing::TestPartResult& p = r->GetTestPartResult(i);
        if (p.failed())
            std::fprintf(stderr, "%s:%d: %s\n", p.file_name() ? p.file_name() : "?",
                         p.line_number(), p.message());
    }
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

void runIsolated(void (*scenario)()) {
    EXPECT_EXIT(
        {
            MMMfirst_init(nullptr);
            MMMinit(0);
            scenario();
            exitWithFailures();
        },
        ::testing::ExitedWithCode(0), "");
}

void collect() {
    MMMmark_globals();
    MMMfree_unused();
}

MMMTheader* pair(MMMTheader* a, MMMTheader* b) {
    MMMTheader* c = MMMmalloc(MMM_PAIR, 0, 2);
    c->sons()[0] = MMMcopy(a);
    c->sons()[1] = MMMcopy(b);
    return c;
}

std::set<MMMTheader*> liveCells(std::set<MMMTheader*>* reachable = nullptr) {
    struct Out {
        std::set<MMMTheader*> live, reachable;
    } out;
    MMMvisit_all(
        [](MMMTheader* c, bool marked, void* user) {
            Out* o = static_cast<Out*>(user);
            o->live.insert(c);
            if (marked) o->reachable.insert(c);
        },
        &out);
    if (reachable) *reachable = out.reachable;
    return out.live;
}

MMMTheader* gRoot1 = nullptr;
MMMTheader* gRoot2 = nullptr;
MMMTheader* gRoot3 = nullptr;
MMMTheader* gDummies[351];

void registerRoots() {
    MMMinsert_global(&gRoot1);
    MMMinsert_global(&gRoot2);
    MMMinsert_global(&gRoot3);
}

// ---------------------------------------------------------------------------

void unreachableCycleIsReclaimed() {
    registerRoots();
    collect();
    size_t used = MMMused_memory();
    MMMTheader* kept = pair(nullptr, nullptr);
    gRoot1 = pair(kept, nullptr);
    kept->addRef();  // a count too high for its single owner
    kept->addRef();
    MMMTheader* a = pair(nullptr, nullptr);
    MMMTheader* b = pair(a, nullptr);
    a->sons()[0] = b;  // a <-> b, both counts 1 once a's local reference goes
    MMMfree(a);
    MMMfree(kept);
    EXPECT_EQ(MMMused_memory(), used + 4 * 48);

    collect();
    EXPECT_EQ(MMMused_memory(), used + 2 * 48);
    std::set<MMMTheader*> live = liveCells();
    EXPECT_EQ(live.count(a), 0u);
    EXPECT_EQ(live.count(b), 0u);
    EXPECT_EQ(live.count(kept), 1u);
    EXPECT_EQ(kept->getRef(), 3);
    EXPECT_FALSE(gRoot1->isMarked());
    EXPECT_FALSE(kept->isMarked());
    EXPECT_FALSE(MMMVroot_table->isMarked());
}
TEST(GcTest, UnreachableCycleIsReclaimed) { runIsolated(unreachableCycleIsReclaimed); }

void garbagePageIsReturned() {
    collect();
    size_t reserved = MMMreserved_memory();
    size_t used = MMMused_memory();
    const size_t data = MMM_MAX_BLOCK - 32;
    std::vector<MMMTheader*> before;
    while (MMMreserved_memory() == reserved) before.push_back(MMMmalloc(MMM_RAW, data, 0));
    before.pop_back();  // the first block of the new page: left as garbage
    for (int i = 1; i < 16; ++i) MMMmalloc(MMM_RAW, data, 0);  // the rest of it
    for (MMMTheader* c : before) MMMfree(c);
    EXPECT_EQ(MMMreserved_memory(), reserved + MMM_PAGE_BYTES);
    EXPECT_EQ(MMMused_memory(), used + 16 * MMM_MAX_BLOCK);

    // A large block that nothing holds goes too.
    MMMmalloc(MMM_RAW, 100000, 0);
    EXPECT_EQ(MMMreserved_memory(), reserved + MMM_PAGE_BYTES + 100032 + sizeof(MMMTlarge));

    collect();
    EXPECT_EQ(MMMreserved_memory(), reserved);
    EXPECT_EQ(MMMused_memory(), used);
    // The class still hands out blocks after its page went back.
    MMMTheader* again = MMMmalloc(MMM_RAW, data, 0);
    EXPECT_NE(again, nullptr);
    MMMfree(again);
}
TEST(GcTest, GarbagePageIsReturned) { runIsolated(garbagePageIsReturned); }

void freeAllPagesEmptiesAClass() {
    MMMTpagelist& list = MMMVpagelists[14];
    list.freeAllPages();
    size_t reserved = MMMreserved_memory();
    size_t used = MMMused_memory();
    for (int i = 0; i < 40; ++i) MMMmalloc(MMM_RAW, 2000, 0);  // two pages of 32
    EXPECT_EQ(MMMreserved_memory(), reserved + 2 * MMM_PAGE_BYTES);
    list.freeAllPages();
    EXPECT_EQ(list.pages, nullptr);
    EXPECT_EQ(list.freeList, nullptr);
    EXPECT_EQ(MMMreserved_memory(), reserved);
    EXPECT_EQ(MMMused_memory(), used);
    EXPECT_NE(MMMmalloc(MMM_RAW, 2000, 0), nullptr);
}
TEST(GcTest, FreeAllPagesEmptiesAClass) { runIsolated(freeAllPagesEmptiesAClass); }

// A new page hands its blocks out from the top down, after the free list;
// a collection chains the freed ones from the highest address down and
// keeps the blocks never handed out for after them, untouched.
MMMTheader* gCarveRoot = nullptr;
void newPageIsCarvedFromTheTop() {
    MMMTpagelist& list = MMMVpagelists[13];
    list.freeAllPages();
    const size_t size = MMM_CLASS_SIZES[13];
    const size_t data = size - MMM_HEADER_BYTES;
    MMMTheader* got[4];
    for (MMMTheader*& c : got) c = MMMmalloc(MMM_RAW, data, 0);
    const size_t n = list.pages->blockCount();
    char* const first = reinterpret_cast<char*>(list.pages->firstBlock());
    auto block = [&](size_t i) { return reinterpret_cast<MMMTheader*>(first + i * size); };
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(got[k], block(n - 1 - k)) << k;
    EXPECT_EQ(list.uncarved, n - 4);
    MMMfree(got[2]);
    EXPECT_EQ(MMMmalloc(MMM_RAW, data, 0), got[2]);
    EXPECT_EQ(MMMmalloc(MMM_RAW, data, 0), block(n - 5));

    MMMinsert_global(&gCarveRoot);
    gCarveRoot = got[0];
    collect();
    EXPECT_EQ(list.uncarved, n - 5);
    for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(MMMmalloc(MMM_RAW, data, 0), block(n - 1 - i)) << i;
    EXPECT_EQ(MMMmalloc(MMM_RAW, data, 0), block(n - 6));
    EXPECT_EQ(list.uncarved, n - 6);
    std::set<MMMTheader*> live = liveCells();
    EXPECT_EQ(live.count(block(n - 7)), 0u);
}
TEST(GcTest, NewPageIsCarvedFromTheTop) { runIsolated(newPageIsCarvedFromTheTop); }

// A freed number-like pair (a cell and its leaf son, 48-byte blocks) is
// kept whole and handed out again by the next pair request; kept blocks
// count as free in the figures, stay out of the visitor, and a collection
// puts them back on the free list.
MMMTheader* gPairRoot = nullptr;
void freedPairsAreKeptAndSwept() {
    // Garbage of the tests that ran before in this process goes first, so
    // that the memory in use below counts only this scenario's cells.
    collect();
    MMMTpagelist& list = MMMVpagelists[MMM_PAIR_CLASS];
    list.freeAllPages();
    EXPECT_EQ(MMMkept_pairs(), 0u);
    // The root is registered first: a root table that grows on it (by ten
    // entries, as the roots of earlier tests have it) is not this
    // scenario's memory.
    MMMinsert_global(&gPairRoot);
    const size_t used = MMMused_memory();
    MMMTheader* a = MMMalloc_pair(MMM_CAT, 4, MMM_RAW, 12);
    ASSERT_NE(a, nullptr);
    MMMTheader* leaf = *MMMgetPtrAdr(a, 0);
    EXPECT_EQ(MMMcounter(a), 1u);
    EXPECT_EQ(MMMcounter(leaf), 0u);
    EXPECT_EQ(leaf->getSize(), 12u);
    EXPECT_EQ(MMMused_memory(), used + 2 * MMM_CLASS_SIZES[MMM_PAIR_CLASS]);
    MMMfree(a);
    EXPECT_EQ(MMMkept_pairs(), 1u);
    EXPECT_EQ(MMMused_memory(), used);
    EXPECT_EQ(liveCells().count(a), 0u);
    EXPECT_EQ(liveCells().count(leaf), 0u);
    // Taken back whole, with the new sizes.
    MMMTheader* b = MMMalloc_pair(MMM_CAT, 4, MMM_RAW, 16);
    EXPECT_EQ(b, a);
    EXPECT_EQ(*MMMgetPtrAdr(b, 0), leaf);
    EXPECT_EQ(leaf->getSize(), 16u);
    EXPECT_EQ(leaf->getRef(), 1);
    EXPECT_EQ(MMMkept_pairs(), 0u);
    // A shared leaf is no pair: only the cell goes.
    MMMTheader* shared = MMMcopy(leaf);
    MMMfree(b);
    EXPECT_EQ(MMMkept_pairs(), 0u);
    EXPECT_EQ(shared->getRef(), 1);
    MMMfree(shared);
    // Kept pairs go back to the free list in a sweep: no block is handed
    // out twice afterwards.
    MMMTheader* c = MMMalloc_pair(MMM_CAT, 4, MMM_RAW, 12);
    MMMTheader* d = MMMalloc_pair(MMM_CAT, 4, MMM_RAW, 12);
    gPairRoot = d;
    MMMfree(c);
    EXPECT_EQ(MMMkept_pairs(), 1u);
    collect();
    EXPECT_EQ(MMMkept_pairs(), 0u);
    EXPECT_EQ(MMMused_memory(), used + 2 * MMM_CLASS_SIZES[MMM_PAIR_CLASS]);
    std::set<MMMTheader*> seen = {d, *MMMgetPtrAdr(d, 0)};
    for (int i = 0; i < 8; ++i) {
        MMMTheader* e = MMMalloc_pair(MMM_CAT, 4, MMM_RAW, 12);
        EXPECT_TRUE(seen.insert(e).second) << i;
        EXPECT_TRUE(seen.insert(*MMMgetPtrAdr(e, 0)).second) << i;
    }
    // Releasing the pages forgets kept pairs too.
    MMMfree(d);
    gPairRoot = nullptr;
    EXPECT_EQ(MMMkept_pairs(), 1u);
    list.freeAllPages();
    EXPECT_EQ(MMMkept_pairs(), 0u);
}
TEST(GcTest, FreedPairsAreKeptAndSwept) { runIsolated(freedPairsAreKeptAndSwept); }

void rootTableGrowsByTen() {
    MMMexit();
    MMMinit(0);
    EXPECT_EQ(MMMVroot_table->getSize(), 350 * sizeof(void*));
    for (int i = 0; i < 350; ++i) EXPECT_EQ(MMMinsert_global(&gDummies[i]), &gDummies[i]);
    EXPECT_EQ(MMMVroot_table->getSize(), 350 * sizeof(void*));
    EXPECT_EQ(MMMinsert_global(&gDummies[350]), &gDummies[350]);
    EXPECT_EQ(MMMVroot_table->getSize(), 360 * sizeof(void*));
    EXPECT_EQ(MMMVroot_count, 351u);
    MMMinit(0);  // a second start keeps the registered roots
    EXPECT_EQ(MMMVroot_count, 351u);

    // Null roots are skipped; a value stored after registration is kept.
    collect();
    size_t used = MMMused_memory();
    gDummies[350] = pair(nullptr, nullptr);
    MMMTheader* loose = pair(nullptr, nullptr);
    (void)loose;
    collect();
    EXPECT_EQ(MMMused_memory(), used + 48);
    std::set<MMMTheader*> reachable;
    std::set<MMMTheader*> live = liveCells(&reachable);
    EXPECT_EQ(reachable.count(gDummies[350]), 1u);
    EXPECT_EQ(reachable.count(MMMVroot_table), 1u);
    EXPECT_EQ(live.count(loose), 0u);
}
TEST(GcTest, RootTableGrowsByTen) { runIsolated(rootTableGrowsByTen); }

void insertRootRegistersOnce() {
    MMMexit();
    MMMinit(0);
    for (int i = 0; i < 300; ++i) MMMinsert_root(&gDummies[i]);
    for (int i = 0; i < 300; i += 7) MMMinsert_root(&gDummies[i]);
    MMMinsert_global(&gDummies[300]);
    MMMinsert_root(&gDummies[300]);
    EXPECT_EQ(MMMVroot_count, 301u);
    // A new table: roots of the old one are registered again.
    MMMexit();
    MMMinit(0);
    MMMinsert_root(&gDummies[5]);
    MMMinsert_root(&gDummies[5]);
    MMMinsert_root(&gDummies[6]);
    EXPECT_EQ(MMMVroot_count, 2u);
}
TEST(GcTest, InsertRootRegistersOnce) { runIsolated(insertRootRegistersOnce); }

void freeUnmarkedReleasesReachableSons() {
    registerRoots();
    collect();
    size_t used = MMMused_memory();
    MMMTheader* r = pair(nullptr, nullptr);
    gRoot1 = r;
    // g = [r, h], h = [g, x]: g is held by the caller and by h.
    MMMTheader* x = pair(r, nullptr);
    MMMTheader* g = pair(r, nullptr);
    MMMTheader* h = pair(g, x);
    g->sons()[1] = h;
    MMMfree(x);
    EXPECT_EQ(r->getRef(), 3);
    EXPECT_EQ(g->getRef(), 2);

    MMMmark_globals();
    MMMfreeUnmarked(g);
    EXPECT_EQ(r->getRef(), 1);
    EXPECT_EQ(MMMused_memory(), used + 48);
    MMMfree_unused();
    EXPECT_EQ(MMMused_memory(), used + 48);
    EXPECT_FALSE(r->isMarked());

    // A marked cell handed over only loses the reference.
    MMMTheader* extra = MMMcopy(r);
    MMMmark_globals();
    MMMfreeUnmarked(extra);
    MMMfree_unused();
    EXPECT_EQ(r->getRef(), 1);
    EXPECT_EQ(liveCells().count(r), 1u);

    // A long unreachable chain is torn down without deep recursion.
    MMMTheader* head = nullptr;
    for (int i = 0; i < 500000; ++i) {
        MMMTheader* node = pair(r, nullptr);
        node->sons()[1] = head;
        head = node;
    }
    MMMmark_globals();
    MMMfreeUnmarked(head);
    MMMfree_unused();
    EXPECT_EQ(r->getRef(), 1);
    EXPECT_EQ(MMMused_memory(), used + 48);
}
TEST(GcTest, FreeUnmarkedReleasesReachableSons) {
    runIsolated(freeUnmarkedReleasesReachableSons);
}

void deepAndSharedStructuresSurviveIntact() {
    registerRoots();
    // A chain of half a million nodes, each also pointing at one shared cell;
    // the last node points back at the first.
    const int n = 500000;
    MMMTheader* shared = pair(nullptr, nullptr);
    std::vector<MMMTheader*> nodes(n);
    MMMTheader* next = nullptr;
    for (int i = n - 1; i >= 0; --i) {
        MMMTheader* node = MMMmalloc(MMM_ENTRY, 0, 3);
        node->sons()[0] = MMMcopy(shared);
        node->sons()[1] = nullptr;
        node->sons()[2] = next;
        next = node;
        nodes[i] = node;
    }
    nodes[n - 1]->sons()[2] = MMMcopy(nodes[0]);
    gRoot2 = nodes[0];
    MMMfree(shared);
    collect();
    size_t used = MMMused_memory();
    collect();
    EXPECT_EQ(MMMused_memory(), used);
    int bad = 0;
    for (int i = 0; i < n; ++i) {
        MMMTheader* node = nodes[i];
        if (node->sons()[0] != shared || node->sons()[1] != nullptr ||
            node->sons()[2] != nodes[(i + 1) % n] || node->isMarked() ||
            node->getRef() != 1 + (i == 0))
            ++bad;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(shared->getRef(), n);
    EXPECT_FALSE(shared->isMarked());
}
TEST(GcTest, DeepAndSharedStructuresSurviveIntact) {
    runIsolated(deepAndSharedStructuresSurviveIntact);
}

void visitAndLiteralHook() {
    registerRoots();
    MMMliteral_hook(kxtest::recordingLiteralHook);
    kxtest::gLiteralCalls.clear();
    MMMTheader* son = pair(nullptr, nullptr);
    gRoot1 = pair(son, nullptr);
    MMMfree(son);
    MMMTheader* garbage = pair(nullptr, nullptr);
    std::set<MMMTheader*> reachable;
    std::set<MMMTheader*> live = liveCells(&reachable);
    EXPECT_EQ(reachable.count(gRoot1), 1u);
    EXPECT_EQ(reachable.count(son), 1u);
    EXPECT_EQ(live.count(garbage), 1u);
    EXPECT_EQ(reachable.count(garbage), 0u);
    EXPECT_FALSE(gRoot1->isMarked());
    EXPECT_FALSE(son->isMarked());
    collect();
    EXPECT_EQ(kxtest::gLiteralCalls, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(liveCells().count(garbage), 0u);
    MMMliteral_hook(nullptr);
}
TEST(GcTest, VisitAllAndLiteralHook) { runIsolated(visitAndLiteralHook); }

// ---------------------------------------------------------------------------
// Sharing

MMMTheader* machineInt(int32_t v) {
    MMMTheader* c = MMMmalloc(MMM_INT, 4, 0);
    std::memcpy(c->getMem(), &v, 4);
    MSG_sig(c);
    return c;
}

// A DOM_LIST (category 23) of machine integers.
MMMTheader* intList(std::initializer_list<int32_t> values) {
    MMMTheader* c = MMMmalloc(MMM_CAT, 4, values.size());
    const int16_t head[2] = {23, 0};
    std::memcpy(c->getMem(), head, 4);
    size_t i = 0;
    for (int32_t v : values) c->sons()[i++] = machineInt(v);
    MSG_sig(c);
    return c;
}

void shareAllMergesEqualLists() {
    kxtest::boot("MCM");
    registerRoots();
    gRoot1 = intList({1, 2});
    gRoot2 = intList({1, 2});
    gRoot3 = intList({2, 7});
    MMMTheader* first = gRoot1;
    ASSERT_NE(gRoot1, gRoot2);
    MMMTheader* keep2 = MMMcopy(gRoot2);  // an owner outside the roots
    collect();
    size_t used = MMMused_memory();
    MMMliteral_hook(kxtest::recordingLiteralHook);
    kxtest::gLiteralCalls.clear();

    MMMshare_all();
    EXPECT_EQ(gRoot1, first);
    EXPECT_EQ(gRoot2, gRoot1);
    EXPECT_EQ(gRoot1->getRef(), 2);
    EXPECT_EQ(keep2->getRef(), 1);  // now held by its outside owner alone
    EXPECT_EQ(gRoot3->sons()[0], gRoot1->sons()[1]);  // the 2s merged too
    EXPECT_LT(MMMused_memory(), used);
    EXPECT_EQ(kxtest::gLiteralCalls, std::vector<bool>{false});
    std::set<MMMTheader*> reachable;
    liveCells(&reachable);
    for (MMMTheader* c : {gRoot1, gRoot3, gRoot1->sons()[0], gRoot1->sons()[1]}) {
        EXPECT_EQ(reachable.count(c), 1u);
        EXPECT_FALSE(c->isMarked());
    }
    MMMfree(keep2);
    EXPECT_EQ(gRoot1->sons()[1]->getRef(), 2);  // the lists [1, 2] and [2, 7]

    // A second pass changes nothing.
    used = MMMused_memory();
    MMMshare_all();
    EXPECT_EQ(MMMused_memory(), used);
    EXPECT_EQ(gRoot1->getRef(), 2);
    MMMliteral_hook(nullptr);
}
TEST(GcTest, ShareAllMergesEqualLists) { runIsolated(shareAllMergesEqualLists); }

}  // namespace
