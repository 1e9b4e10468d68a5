// Cells and the memory manager: size classes, allocation callback, memory
// handlers, reference counting, copy-on-write, resizing and freeing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "store/mmm_gc.h"
#include "store/mmm_memory.h"
#include "under_asan.h"

namespace kxtest {
// These globals and functions are shared with the handlers below: the counters record how often a
// handler ran, and gCallbackThrows decides whether countingCallback leaves MMMmalloc with a
// std::runtime_error.
extern int gCallbackCalls;
extern bool gCallbackThrows;
extern int gNoMemoryCalls;
extern int gLimitCalls;
void countingCallback();
void recordingNoMemory();
void recordingLimit();
}  // namespace kxtest

namespace {

// Fixture that gives a test a freshly initialised memory manager without an allocation callback,
// and replaces both memory handlers by recording ones. The recording handlers return, so a refused
// request comes back as nullptr and the test can go on.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        MMMfirst_init(nullptr);
        MMMinit(0);
        // Setting a handler returns the one installed before; it is kept so that TearDown can put
        // it back.
        oldNoMemory_ = MMMout_of_memory_handler(kxtest::recordingNoMemory);
        oldLimit_ = MMMmemory_limit_handler(kxtest::recordingLimit);
        kxtest::gNoMemoryCalls = 0;
        kxtest::gLimitCalls = 0;
    }
    // The handlers and the callback are process-wide, so a test that installs a callback or sets a
    // limit relies on this to keep later tests unaffected.
    void TearDown() override {
        MMMout_of_memory_handler(oldNoMemory_);
        MMMmemory_limit_handler(oldLimit_);
        MMMfirst_init(nullptr);
        MMMinit(0);
    }

    MMMThandler oldNoMemory_ = nullptr;
    MMMThandler oldLimit_ = nullptr;
};

// A pair with the given sons (references added).
MMMTheader* pair(MMMTheader* a, MMMTheader* b) {
    // MMMmalloc does not promise cleared son slots, so both are written before the pair is used.
    // The caller keeps its own references to a and b; null sons are fine because MMMcopy(nullptr)
    // yields nullptr.
    MMMTheader* c = MMMmalloc(MMM_PAIR, 0, 2);
    c->sons()[0] = MMMcopy(a);
    c->sons()[1] = MMMcopy(b);
    return c;
}

// A cell with 4 data bytes and no sons, so the value sits directly behind the 32-byte header. The
// signature is the value taken modulo 2^32, and the caller owns the single reference.
MMMTheader* machineInt(int32_t v) {
    MMMTheader* c = MMMmalloc(MMM_INT, 4, 0);
    *static_cast<int32_t*>(MMMgetMemAdr(c)) = v;
    c->setSig(static_cast<uint32_t>(v));
    return c;
}

TEST_F(MemoryTest, BlocksTakeTheSmallestFittingClass) {
    struct Case {
        size_t data, sons;
        int cls;  // -1: large block
    };
    const Case cases[] = {
        {0, 0, 0},                          // bare header: 32 bytes
        {4, 0, 1},                          // machine integer: 36 -> 40
        {4, 1, 2},                          // category cell with one son: 44 -> 48
        {4, 2, 3},                          // 52 -> 56
        {0, 3, 3},                          // list node: 56
        {4, 6, 7},                          // category cell with six sons: 84 -> 88
        {4, 13, 9},                         // procedure: 140 -> 176
        {MMM_MAX_BLOCK - 32, 0, 15},        // exactly the largest class
        {MMM_MAX_BLOCK - 96, 8, 15},        // same size with sons
        {MMM_MAX_BLOCK - 31, 0, -1},        // one byte more: large block
        {100000, 3, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "data " << k.data << " sons " << k.sons);
        // Usage is compared as a difference, since cells from elsewhere may already be counted.
        size_t used = MMMused_memory();
        MMMTheader* c = MMMpalloc(MMM_RAW, k.data, k.sons);
        ASSERT_NE(c, nullptr);
        // Header, then 8 bytes per son pointer, then the data. For 4 data bytes and 6 sons this is
        // 32 + 48 + 4 = 84, which class 7 holds in 88 bytes.
        size_t block = 32 + 8 * k.sons + k.data;
        if (k.cls < 0) {
            EXPECT_FALSE(c->isPageBlock());
            // A large block is charged its exact size plus its MMMTlarge record, with no rounding:
            // 100000 data bytes and 3 sons count as 100056 + sizeof(MMMTlarge).
            EXPECT_EQ(MMMused_memory() - used, block + sizeof(MMMTlarge));
        } else {
            EXPECT_TRUE(c->isPageBlock());
            EXPECT_EQ(c->sizeClass(), k.cls);
            EXPECT_EQ(MMMused_memory() - used, MMM_CLASS_SIZES[k.cls]);
            EXPECT_GE(MMM_CLASS_SIZES[k.cls], block);
            // The next smaller class must be too small for the block, which proves the fit is the
            // tightest one. Class 0 has no smaller neighbour to compare with.
            if (k.cls > 0) {
                EXPECT_LT(MMM_CLASS_SIZES[k.cls - 1], block);
            }
        }
        EXPECT_EQ(c->getType(), MMM_RAW);
        EXPECT_EQ(c->getRef(), 1);
        EXPECT_EQ(c->getSig(), 0u);
        EXPECT_FALSE(c->isMarked());
        EXPECT_FALSE(c->isFree());
        EXPECT_EQ(MMMcounter(c), k.sons);
        EXPECT_EQ(c->getSize(), k.data);
        // The data area starts right after the son slots, so its address depends on the son count;
        // changing that count therefore has to move the data as well.
        EXPECT_EQ(static_cast<char*>(MMMgetMemAdr(c)),
                  reinterpret_cast<char*>(c) + 32 + 8 * k.sons);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 8, 0u);
        MMMfree(c);
        EXPECT_EQ(MMMused_memory(), used);
    }
}

TEST_F(MemoryTest, MallocLikeGivesTheBlockMallocWouldGive) {
    struct Case {
        uint16_t type;
        size_t data, sons;
    };
    const Case cases[] = {
        {MMM_RAW, 0, 0}, {MMM_INT, 4, 0},  {MMM_CAT, 4, 2},  {MMM_CAT, 4, 6},
        {MMM_RAW, 9, 5}, {MMM_RAW, MMM_MAX_BLOCK - 32, 0}, {MMM_RAW, 100000, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "data " << k.data << " sons " << k.sons);
        MMMTheader* y = MMMpalloc(k.type, k.data, k.sons);
        // The block MMMmalloc would hand out next, put back on its free list.
        MMMTheader* next = MMMmalloc(k.type, k.data, k.sons);
        // The block goes to the head of its class's free list, so the next request of that class
        // must return this very address. MMMfreeBlock is used because the son slots were never
        // filled and must not be followed.
        MMMfreeBlock(next);
        const size_t used = MMMused_memory();
        MMMTheader* c = MMMmalloc_like(y);
        ASSERT_NE(c, nullptr);
        // Only page blocks come from the class free lists with a predictable address; for a large
        // block just its kind is checked.
        if (y->isPageBlock()) {
            EXPECT_EQ(c, next);
            EXPECT_EQ(c->sizeClass(), y->sizeClass());
            EXPECT_EQ(MMMused_memory() - used, MMM_CLASS_SIZES[y->sizeClass()]);
        } else {
            EXPECT_FALSE(c->isPageBlock());
        }
        EXPECT_EQ(c->getType(), k.type);
        EXPECT_EQ(c->getSize(), k.data);
        EXPECT_EQ(MMMcounter(c), k.sons);
        EXPECT_EQ(c->getRef(), 1);
        EXPECT_EQ(c->getSig(), 0u);
        EXPECT_FALSE(c->isFree());
        EXPECT_FALSE(c->isMarked());
        // The son slots of c were not filled here, so its block is returned without releasing
        // sons. y came from MMMpalloc with null sons and can go through MMMfree.
        MMMfreeBlock(c);
        MMMfree(y);
    }
    // With its class's free list empty it takes a new block as MMMmalloc does.
    std::vector<MMMTheader*> held;
    MMMTheader* y = MMMpalloc(MMM_RAW, 40, 1);
    // Holding all 300 cells keeps blocks from cycling through the free list, so the list can only
    // run down while the loop lasts.
    for (int i = 0; i < 300; ++i) held.push_back(MMMmalloc_like(y));
    for (MMMTheader* c : held) {
        EXPECT_EQ(c->sizeClass(), y->sizeClass());
        MMMfreeBlock(c);
    }
    MMMfree(y);
}

TEST_F(MemoryTest, PallocAndCallocClearWhatTheyPromise) {
    // Dirty a block of the class first, so that a reused block shows garbage.
    MMMTheader* dirty = MMMmalloc(MMM_RAW, 24, 3);
    // Overwrites the 3 son slots (24 bytes) and the 24 data bytes behind the header.
    std::memset(dirty->sons(), 0xAB, 3 * 8 + 24);
    // MMMfree would follow the 0xAB patterns as son pointers, so only the block is returned. Being
    // last in, it is the first candidate for the next request of the same class.
    MMMfreeBlock(dirty);
    MMMTheader* p = MMMpalloc(MMM_RAW, 24, 3);
    // Only the son slots are checked for MMMpalloc; clearing the data bytes is required of
    // MMMcalloc alone.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(*MMMgetPtrAdr(p, i), nullptr);
    MMMfreeBlock(p);
    MMMTheader* c = MMMcalloc(MMM_RAW, 24, 3);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(*MMMgetPtrAdr(c, i), nullptr);
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(static_cast<char*>(MMMgetMemAdr(c))[i], 0);
    MMMfree(c);
}

TEST_F(MemoryTest, NewPageHandsOutItsLastBlockFirst) {
    std::vector<MMMTheader*> held;
    size_t reserved = MMMreserved_memory();
    MMMTheader* c = nullptr;
    // Blocks of the largest class are taken until the reserved total grows. At that moment c is
    // the first block handed out from the new page.
    while (MMMreserved_memory() == reserved) {
        c = MMMmalloc(MMM_RAW, MMM_MAX_BLOCK - 32, 0);
        held.push_back(c);
    }
    EXPECT_EQ(MMMreserved_memory() - reserved, MMM_PAGE_BYTES);
    MMMTheader* next = MMMmalloc(MMM_RAW, MMM_MAX_BLOCK - 32, 0);
    held.push_back(next);
    // The second block of the page lies exactly one block below the first, so a new page is handed
    // out from its high end downwards.
    EXPECT_EQ(reinterpret_cast<char*>(c) - reinterpret_cast<char*>(next),
              static_cast<ptrdiff_t>(MMM_MAX_BLOCK));
    for (MMMTheader* h : held) MMMfree(h);
}

TEST_F(MemoryTest, CallbackRunsEvery255thAllocation) {
    // Installing the callback also restarts the allocation count; without that, i would not match
    // the number of the allocation and the checks at 254 and 255 would depend on earlier tests.
    MMMfirst_init(kxtest::countingCallback);
    kxtest::gCallbackCalls = 0;
    std::vector<MMMTheader*> cells;
    for (int i = 1; i <= 510; ++i) {
        cells.push_back(MMMmalloc(MMM_RAW, 0, 0));
        if (i == 254) {
            EXPECT_EQ(kxtest::gCallbackCalls, 0);
        }
        if (i == 255) {
            EXPECT_EQ(kxtest::gCallbackCalls, 1);
        }
        if (i == 509) {
            EXPECT_EQ(kxtest::gCallbackCalls, 1);
        }
    }
    // The second call falls on allocation 510 = 2 * 255, so the count starts again after a
    // callback.
    EXPECT_EQ(kxtest::gCallbackCalls, 2);
    for (MMMTheader* c : cells) MMMfree(c);
}

TEST_F(MemoryTest, CallbackThatLeavesAllocationLeavesNoTrace) {
    MMMfirst_init(kxtest::countingCallback);
    std::vector<MMMTheader*> cells;
    // Makes 254 allocations, so that the next one is the 255th and runs the callback.
    for (int i = 1; i < 255; ++i) cells.push_back(MMMmalloc(MMM_RAW, 0, 0));
    size_t used = MMMused_memory();
    size_t reserved = MMMreserved_memory();
    kxtest::gCallbackThrows = true;
    // The exception passes straight through MMMmalloc. The callback therefore has to run before a
    // block is taken or a page reserved, or the totals compared below would have grown.
    EXPECT_THROW(MMMmalloc(MMM_RAW, 0, 0), std::runtime_error);
    // The flag is global and must be cleared again, or later callbacks would throw as well.
    kxtest::gCallbackThrows = false;
    EXPECT_EQ(MMMused_memory(), used);
    EXPECT_EQ(MMMreserved_memory(), reserved);
    for (MMMTheader* c : cells) MMMfree(c);
}

TEST_F(MemoryTest, OversizedRequestsReachTheOutOfMemoryHandler) {
    struct Case {
        size_t data, sons;
    };
    // The total 32 + 8 * sons + data may not pass 2^31 - 1. In the last case the sons take 8 *
    // 2^27 = 2^30 bytes and the data another 2^30, so 2^31 is reached before the header is added.
    // The sizes near SIZE_MAX need checking before the sum, since a wrapped sum would look small.
    const Case cases[] = {
        {0, 536870911},                       // son count past the limit
        {0, size_t(1) << 29},
        {0, 268435452},                       // 8 * sons + 32 passes 2^31 - 1
        {0, SIZE_MAX / 8 + 1},                // 8 * sons would wrap
        {4294967295u, 0},                     // data near 4 GiB
        {2147483615, 0},                      // header + data = 2^31 - 1
        {SIZE_MAX, 0},                        // a negative size passed in
        {SIZE_MAX - 31, 1},                   // header + data would wrap to 0
        {1u << 30, 1u << 27},                 // each fits, the sum does not
    };
    size_t used = MMMused_memory();
    size_t reserved = MMMreserved_memory();
    int expected = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "data " << k.data << " sons " << k.sons);
        EXPECT_EQ(MMMmalloc(MMM_RAW, k.data, k.sons), nullptr);
        // One refused request calls the handler exactly once.
        EXPECT_EQ(kxtest::gNoMemoryCalls, ++expected);
    }
    EXPECT_EQ(MMMused_memory(), used);
    EXPECT_EQ(MMMreserved_memory(), reserved);

    // Growing an existing cell past the limits is refused the same way and
    // leaves the cell as it was.
    MMMTheader* c = MMMcalloc(MMM_RAW, 8, 1);
    MMMTheader* before = c;
    // On failure the pointer behind &c is not overwritten, so the caller still owns the old cell
    // and has to free it.
    EXPECT_EQ(MMMresize(&c, SIZE_MAX), nullptr);
    EXPECT_EQ(MMMnewcounter(&c, 536870911), nullptr);
    EXPECT_EQ(MMMrealloc(&c, 4294967295u, 2), nullptr);
    EXPECT_EQ(kxtest::gNoMemoryCalls, expected + 3);
    EXPECT_EQ(c, before);
    EXPECT_EQ(c->getSize(), 8u);
    EXPECT_EQ(MMMcounter(c), 1u);
    MMMfree(c);
}

// Limits the address space to what the process maps now plus 64 MiB.
void limitAddressSpace() {
    long pages = 0;
    // The first number in statm is the total size of the address space, counted in pages.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    struct rlimit lim;
    // The current limits are read first so that the hard limit is passed back unchanged; only the
    // soft limit is lowered.
    getrlimit(RLIMIT_AS, &lim);
    // With 10000 pages mapped this gives 40960000 + 67108864 = 108068864 bytes.
    lim.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (64u << 20);
    setrlimit(RLIMIT_AS, &lim);
}

// Runs in a child process: exits 42 from the out-of-memory handler.
void exhaustMemory(bool large) {
    // _Exit ends the child at once, without exit handlers or destructors, so status 42 can only
    // mean that the handler was reached.
    MMMout_of_memory_handler([] { std::_Exit(42); });
    limitAddressSpace();
    if (large) {
        // 1 GiB is still below the size limit, so the request passes the size check and is refused
        // by the system, as only 64 MiB are left.
        MMMmalloc(MMM_RAW, 1u << 30, 0);
        // Reached only if the request did not end in the handler; status 0 then fails the death
        // test.
        std::_Exit(0);
    }
    // The cells are deliberately kept: a million blocks of at least 2032 bytes come to about 2 GB,
    // far beyond the 64 MiB left, so reserving a new page must fail on the way.
    for (int i = 0; i < 1000000; ++i) MMMmalloc(MMM_RAW, 2000, 0);
    std::_Exit(0);
}

TEST_F(MemoryTest, RefusedSystemMemoryReachesTheOutOfMemoryHandler) {
#if defined(KALIX_UNDER_ASAN)
    GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
    // EXPECT_EXIT runs the call in a child process, so neither the lowered limit nor the replaced
    // handler reaches the other tests.
    EXPECT_EXIT(exhaustMemory(true), ::testing::ExitedWithCode(42), "");   // large block
    EXPECT_EXIT(exhaustMemory(false), ::testing::ExitedWithCode(42), "");  // new pages
}

TEST_F(MemoryTest, MemoryLimitIsRaisedBeforeItsHandlerRuns) {
    // Leaves room for 2000 more bytes: the first cell's 1016 fit, while another 4088 would make
    // 5104 and cross the limit.
    MMMinit(MMMused_memory() + 2000);
    MMMTheader* a = MMMmalloc(MMM_RAW, 500, 0);  // 1016 bytes
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MMMmalloc(MMM_RAW, 2500, 0), nullptr);  // 4088 more
    EXPECT_EQ(kxtest::gLimitCalls, 1);
    EXPECT_EQ(kxtest::gNoMemoryCalls, 0);
    // The recording handler does not change the limit itself, so this identical request can
    // succeed only if the manager had already raised it.
    MMMTheader* b = MMMmalloc(MMM_RAW, 2500, 0);  // room after the raise
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(kxtest::gLimitCalls, 1);
    MMMfree(a);
    MMMfree(b);
}

TEST_F(MemoryTest, ReferenceOperations) {
    MMMfree(nullptr);
    EXPECT_EQ(MMMcounter(nullptr), 0u);
    EXPECT_EQ(MMMcopy(nullptr), nullptr);

    MMMTheader* c = MMMcalloc(MMM_RAW, 4, 0);
    EXPECT_EQ(MMMcopy(c), c);
    EXPECT_EQ(c->getRef(), 2);
    // The count goes from 2 to 1; release() reports false because a reference remains.
    EXPECT_FALSE(c->release());
    EXPECT_TRUE(MMMequal(c, c));

    // A count of 0 stays 0: releasing does nothing and frees nothing.
    size_t used = MMMused_memory();
    // The count is set by hand to reach the special value 0, and put back to 1 below so that the
    // cell can be freed normally at the end.
    c->refCount = 0;
    EXPECT_FALSE(c->release());
    MMMfree(c);
    EXPECT_EQ(c->getRef(), 0);
    EXPECT_EQ(MMMused_memory(), used);
    c->refCount = 1;

    // Replacing a slot by the cell it already holds keeps the cell alive.
    MMMTheader* slot = c;
    // The slot holds the only reference, so the new content must be referenced before the old is
    // released; the other order would free the cell and then store it.
    MMMreplace(&slot, c);
    EXPECT_EQ(slot, c);
    EXPECT_EQ(c->getRef(), 1);
    EXPECT_FALSE(c->isFree());

    // MMMset stores with a reference and does not release the old content.
    MMMTheader* d = machineInt(7);
    // The slot's former content c keeps its count of 1, so the local c is still responsible for
    // that reference. Using MMMset on a slot that owned its content would leak it.
    MMMset(&slot, d);
    EXPECT_EQ(slot, d);
    EXPECT_EQ(d->getRef(), 2);
    EXPECT_EQ(c->getRef(), 1);
    MMMreplace(&slot, nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(d->getRef(), 1);
    MMMfree(d);
    MMMfree(c);
    // `used` was taken while c was alive. d has come and gone since, so the difference is c alone:
    // 36 bytes in class 1.
    EXPECT_EQ(MMMused_memory(), used - MMM_CLASS_SIZES[1]);

    long x = 1, y = 2;
    ZEL_swap(x, y);
    EXPECT_EQ(x, 2);
    bool p = true, q = false;
    ZEL_swap(p, q);
    EXPECT_FALSE(p);
    EXPECT_TRUE(q);
}

TEST_F(MemoryTest, ChangeCopiesOnlySharedCells) {
    MMMTheader* a = machineInt(1);
    MMMTheader* b = machineInt(2);
    MMMTheader* c = pair(a, b);
    c->setSig(99);
    EXPECT_EQ(MMMchange(&c), c);  // private: unchanged

    MMMTheader* other = MMMcopy(c);  // count 2
    // No reference is added: mine takes over the one c stood for, while other owns the second.
    MMMTheader* mine = c;
    // The reference held through mine moves from the shared cell to the copy, which is why both
    // end with a count of 1. The copy takes its own references to the sons and keeps the
    // signature.
    MMMTheader* copy = MMMchange(&mine);
    EXPECT_NE(copy, c);
    EXPECT_EQ(mine, copy);
    EXPECT_EQ(copy->getRef(), 1);
    EXPECT_EQ(c->getRef(), 1);
    EXPECT_EQ(copy->getType(), MMM_PAIR);
    EXPECT_EQ(copy->getSig(), 99u);
    EXPECT_EQ(copy->sons()[0], a);
    EXPECT_EQ(copy->sons()[1], b);
    EXPECT_EQ(a->getRef(), 3);  // local, c, copy
    EXPECT_EQ(b->getRef(), 3);
    MMMfree(copy);
    MMMfree(other);
    EXPECT_EQ(a->getRef(), 1);
    MMMfree(a);
    MMMfree(b);
}

TEST_F(MemoryTest, ResizeStaysInPlaceWithinItsClass) {
    MMMTheader* c = MMMmalloc(MMM_RAW, 10, 0);  // 42 bytes: class 2 (48)
    std::memcpy(c->mem, "abcdefghij", 10);
    MMMTheader* before = c;
    EXPECT_EQ(MMMresize(&c, 16), before);  // 48: same class
    EXPECT_EQ(c->getSize(), 16u);
    size_t used = MMMused_memory();
    EXPECT_NE(MMMresize(&c, 17), before);  // 49: class 3, moved
    EXPECT_EQ(c->getSize(), 17u);
    EXPECT_EQ(std::memcmp(c->mem, "abcdefghij", 10), 0);
    // The old 48-byte block is given back and a 56-byte block taken, since 32 + 17 = 49 no longer
    // fits class 2.
    EXPECT_EQ(MMMused_memory(), used - 48 + 56);
    MMMTheader* moved = c;
    // 32 + 2 = 34 bytes belong to class 1, so shrinking moves the cell too, and only the first 2
    // bytes are carried over.
    EXPECT_NE(MMMresize(&c, 2), moved);  // shrinks out of its class
    EXPECT_EQ(std::memcmp(c->mem, "ab", 2), 0);
    MMMfree(c);

    // A shared cell always moves; the other owner keeps the old one.
    MMMTheader* s = MMMmalloc(MMM_RAW, 10, 0);
    MMMTheader* keep = MMMcopy(s);
    // Moving gives up the reference s had on the old cell, leaving keep as its sole owner with the
    // old size.
    EXPECT_NE(MMMresize(&s, 12), keep);
    EXPECT_EQ(keep->getRef(), 1);
    EXPECT_EQ(keep->getSize(), 10u);
    MMMfree(s);
    MMMfree(keep);

    // A large block stays only at its size.
    MMMTheader* big = MMMmalloc(MMM_RAW, 10000, 0);
    MMMTheader* bigBefore = big;
    EXPECT_EQ(MMMresize(&big, 10000), bigBefore);
    // A large block is allocated for its exact size, so a single extra byte already needs a new
    // one.
    EXPECT_NE(MMMresize(&big, 10001), bigBefore);
    EXPECT_EQ(big->getSize(), 10001u);
    MMMfree(big);
}

TEST_F(MemoryTest, NewcounterKeepsTheFirstSons) {
    MMMTheader* s[3] = {machineInt(1), machineInt(2), machineInt(3)};
    MMMTheader* c = MMMmalloc(MMM_RAW, 4, 3);
    for (int i = 0; i < 3; ++i) c->sons()[i] = MMMcopy(s[i]);
    *static_cast<int32_t*>(MMMgetMemAdr(c)) = 1234;
    c->setSig(5);
    MMMTheader* before = c;
    EXPECT_EQ(MMMnewcounter(&c, 3), before);

    MMMTheader* other = MMMcopy(c);
    // The cell is shared, so the kept son gains a reference for the new cell instead of being
    // handed over: s[0] is held by the local, the old cell and the new cell.
    MMMnewcounter(&c, 1);
    EXPECT_NE(c, other);
    EXPECT_EQ(MMMcounter(c), 1u);
    EXPECT_EQ(c->sons()[0], s[0]);
    EXPECT_EQ(*static_cast<int32_t*>(MMMgetMemAdr(c)), 1234);
    EXPECT_EQ(c->getSig(), 5u);
    EXPECT_EQ(s[0]->getRef(), 3);
    EXPECT_EQ(s[1]->getRef(), 2);  // still held by the old cell
    EXPECT_EQ(s[2]->getRef(), 2);

    MMMnewcounter(&c, 4);  // private, but the son count changes
    EXPECT_EQ(MMMcounter(c), 4u);
    EXPECT_EQ(c->sons()[0], s[0]);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(c->sons()[i], nullptr);
    EXPECT_EQ(s[0]->getRef(), 3);

    // Changes data size and son count together: 32 + 16 + 8 = 56 bytes, exactly class 3. The data
    // keeps its value although one area starts after 4 slots and the other after 2.
    MMMrealloc(&c, 8, 2);
    EXPECT_EQ(MMMcounter(c), 2u);
    EXPECT_EQ(c->getSize(), 8u);
    EXPECT_EQ(*static_cast<int32_t*>(MMMgetMemAdr(c)), 1234);
    MMMTheader* inPlace = c;
    EXPECT_EQ(MMMrealloc(&c, 6, 2), inPlace);  // 54 bytes: still class 3 (56)

    MMMfree(c);
    MMMfree(other);
    for (MMMTheader* x : s) {
        EXPECT_EQ(x->getRef(), 1);
        MMMfree(x);
    }
}

TEST_F(MemoryTest, NewcounterOfAPrivateCellHandsItsSonsOver) {
    MMMTheader* s[3] = {machineInt(1), machineInt(2), machineInt(3)};
    MMMTheader* c = MMMmalloc(MMM_RAW, 4, 3);
    for (int i = 0; i < 3; ++i) c->sons()[i] = MMMcopy(s[i]);
    // Shrinking: the kept sons move with their references, the cut-off one
    // is released with the old cell.
    MMMnewcounter(&c, 2);
    EXPECT_EQ(MMMcounter(c), 2u);
    EXPECT_EQ(c->sons()[0], s[0]);
    EXPECT_EQ(c->sons()[1], s[1]);
    // The same count as before the call, one for the local and one for the cell, because the
    // private old cell passes its references on.
    EXPECT_EQ(s[0]->getRef(), 2);
    EXPECT_EQ(s[1]->getRef(), 2);
    EXPECT_EQ(s[2]->getRef(), 1);
    // Growing: new slots are empty.
    MMMnewcounter(&c, 5);
    EXPECT_EQ(c->sons()[1], s[1]);
    EXPECT_EQ(c->sons()[4], nullptr);
    EXPECT_EQ(s[1]->getRef(), 2);
    MMMfree(c);
    for (MMMTheader* x : s) {
        EXPECT_EQ(x->getRef(), 1);
        MMMfree(x);
    }
}

TEST_F(MemoryTest, ShiftMovesSonsWithoutLosingOne) {
    MMMTheader* s[4] = {machineInt(0), machineInt(1), machineInt(2), nullptr};
    MMMTheader* c = MMMpalloc(MMM_RAW, 0, 4);
    // The slots take over the local references without MMMcopy, so c alone owns the three
    // integers.
    for (int i = 0; i < 3; ++i) c->sons()[i] = s[i];
    // Source slots 0 to 2 overlap target slots 1 to 3. Copying upwards from slot 0 would overwrite
    // s[1] before it was moved, so the direction has to depend on the positions.
    MMMshift(c, 0, c, 1, 3);
    EXPECT_EQ(c->sons()[1], s[0]);
    EXPECT_EQ(c->sons()[2], s[1]);
    EXPECT_EQ(c->sons()[3], s[2]);
    MMMshift(c, 1, c, 0, 3);
    EXPECT_EQ(c->sons()[0], s[0]);
    EXPECT_EQ(c->sons()[1], s[1]);
    EXPECT_EQ(c->sons()[2], s[2]);
    // Shifting adjusts no counts, so slot 3 may still name s[2] without owning a reference; left
    // in place, it would make MMMfree(c) release s[2] twice.
    c->sons()[3] = nullptr;
    MMMTheader* d = MMMpalloc(MMM_RAW, 0, 2);
    MMMshift(c, 1, d, 0, 2);
    EXPECT_EQ(d->sons()[0], s[1]);
    EXPECT_EQ(d->sons()[1], s[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s[i]->getRef(), 1);
    // d only borrows its sons, whose counts stayed at 1, so its block is returned without touching
    // them. MMMfree(c) then releases them once.
    MMMfreeBlock(d);
    MMMfree(c);
}

TEST_F(MemoryTest, RecFreeReleasesDepthFirstInSlotOrder) {
    // r = [a, b], a = [a1, shared], all pairs of one class; shared survives.
    MMMTheader* shared = pair(nullptr, nullptr);
    MMMTheader* a1 = pair(nullptr, nullptr);
    MMMTheader* a = pair(a1, shared);
    MMMTheader* b = pair(nullptr, nullptr);
    MMMTheader* r = pair(a, b);
    // Dropping the local references leaves a1, a and b owned by their parents alone; shared keeps
    // its local reference and so outlives r.
    MMMfree(a1);
    MMMfree(a);
    MMMfree(b);
    size_t used = MMMused_memory();
    MMMfree(r);
    // Four pairs of 32 + 16 = 48 bytes go: r, a, b and a1.
    EXPECT_EQ(MMMused_memory(), used - 4 * MMM_CLASS_SIZES[2]);
    EXPECT_EQ(shared->getRef(), 1);
    // Blocks were returned a1, a, b, r: the free list gives them back reversed.
    EXPECT_EQ(MMMmalloc(MMM_PAIR, 0, 2), r);
    EXPECT_EQ(MMMmalloc(MMM_PAIR, 0, 2), b);
    EXPECT_EQ(MMMmalloc(MMM_PAIR, 0, 2), a);
    EXPECT_EQ(MMMmalloc(MMM_PAIR, 0, 2), a1);
    for (MMMTheader* x : {r, b, a, a1}) MMMfreeBlock(x);
    MMMfree(shared);
}

// A release that recursed once per node could exhaust the stack on 500000 linked nodes, so the
// chain must be freed without nesting that deep.
TEST_F(MemoryTest, RecFreeOfAVeryLongChain) {
    size_t used = MMMused_memory();
    MMMTheader* head = nullptr;
    for (int i = 0; i < 500000; ++i) {
        MMMTheader* node = MMMmalloc(MMM_ENTRY, 0, 3);
        node->sons()[0] = machineInt(i);
        node->sons()[1] = nullptr;
        node->sons()[2] = head;  // takes over the reference
        head = node;
    }
    MMMfree(head);
    EXPECT_EQ(MMMused_memory(), used);
}

TEST_F(MemoryTest, FreeBlockLeavesSonsAlone) {
    MMMTheader* a = machineInt(1);
    MMMTheader* tuple = MMMmalloc(MMM_KEY_TUPLE, 0, 2);
    tuple->sons()[0] = a;  // borrowed
    tuple->sons()[1] = a;
    size_t used = MMMused_memory();
    // The tuple names a twice while a has a count of 1; MMMfree would release it once per slot,
    // MMMfreeBlock leaves the count alone.
    MMMfreeBlock(tuple);
    EXPECT_EQ(a->getRef(), 1);
    EXPECT_EQ(MMMused_memory(), used - MMM_CLASS_SIZES[2]);
    MMMfreeBlock(tuple);  // a second return of a free block is ignored
    EXPECT_EQ(MMMused_memory(), used - MMM_CLASS_SIZES[2]);
    MMMTheader* x = MMMmalloc(MMM_PAIR, 0, 2);
    MMMTheader* y = MMMmalloc(MMM_PAIR, 0, 2);
    // Had the second return put the block on the list twice, both requests would have received the
    // same address.
    EXPECT_NE(x, y);  // the block is on its free list once
    MMMfreeBlock(x);
    MMMfreeBlock(y);
    MMMfree(a);
}

}  // namespace
