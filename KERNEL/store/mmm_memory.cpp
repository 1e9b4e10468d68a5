// The memory manager: size-class pages, large blocks, reference counting,
// copy-on-write and resizing of cells, and the root table.
#include "store/mmm_memory.h"

#include <cstdlib>
#include <cstring>

#include "store/mmm_gc.h"
#include "store/mmm_pairs.h"
#include "store/mmm_roots_internal.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------
MMMThandler MMMVno_memory = nullptr;
MMMThandler MMMVmemory_limit = nullptr;
MMMThandler MMMVcallback = nullptr;

MMMTpagelist MMMVpagelists[MMM_CLASS_COUNT] = {
    {nullptr, nullptr, 0, 0},  {nullptr, nullptr, 1, 0},  {nullptr, nullptr, 2, 0},
    {nullptr, nullptr, 3, 0},  {nullptr, nullptr, 4, 0},  {nullptr, nullptr, 5, 0},
    {nullptr, nullptr, 6, 0},  {nullptr, nullptr, 7, 0},  {nullptr, nullptr, 8, 0},
    {nullptr, nullptr, 9, 0},  {nullptr, nullptr, 10, 0}, {nullptr, nullptr, 11, 0},
    {nullptr, nullptr, 12, 0}, {nullptr, nullptr, 13, 0}, {nullptr, nullptr, 14, 0},
    {nullptr, nullptr, 15, 0}};
MMMTlarge MMMVlarge_list = {&MMMVlarge_list, &MMMVlarge_list};
size_t MMMVpage_bytes = 0;
size_t MMMVlarge_bytes = 0;
size_t MMMVreserved_bytes = 0;
size_t MMMVlimit = SIZE_MAX;

MMMTheader* MMMVroot_table = nullptr;
// Bits stay set when the table goes: they only ever cost a scan.
uint64_t MMMVroot_filter[MMM_ROOT_FILTER_BITS / 64] = {};
size_t MMMVroot_count = 0;

namespace {

constexpr int kCallbackPeriod = 255;
constexpr size_t kLimitStep = 100000;
constexpr size_t kPageArea = MMM_PAGE_BYTES - sizeof(MMMTpage);

int gCountdown = kCallbackPeriod;

// Freed pairs (cell, leaf in son 0), newest on top.
constexpr size_t kPairCapacity = 64;
MMMTheader* gPairs[kPairCapacity];
size_t gPairCount = 0;
constexpr size_t kPairBytes = 2 * MMM_CLASS_SIZES[MMM_PAIR_CLASS];

// Size class by block size in 8-byte units, for blocks up to MMM_MAX_BLOCK.
struct ClassTable {
    uint8_t byUnits[MMM_MAX_BLOCK / 8 + 1];
    constexpr ClassTable() : byUnits() {
        int c = 0;
        for (size_t u = 0; u <= MMM_MAX_BLOCK / 8; ++u) {
            while (MMM_CLASS_SIZES[c] < u * 8) ++c;
            byUnits[u] = static_cast<uint8_t>(c);
        }
    }
};
constexpr ClassTable kClasses;

void abortHandler() { std::abort(); }

void callHandler(MMMThandler h) {
    if (h) h();
    else std::abort();
}

// Class of a block with the given data bytes and sons, or -1 for a large
// block (also for sizes that do not fit at all).
int blockClass(size_t dataBytes, size_t sons) {
    if (dataBytes > MMM_MAX_BLOCK || sons > MMM_MAX_BLOCK / MMM_SLOT_BYTES) return -1;
    size_t size = MMM_HEADER_BYTES + sons * MMM_SLOT_BYTES + dataBytes;
    if (size > MMM_MAX_BLOCK) return -1;
    return kClasses.byUnits[(size + 7) / 8];
}

uint8_t pageFlags(int cls) {
    return static_cast<uint8_t>(MMM_GC_PAGE | (cls << MMM_GC_CLASS_SHIFT));
}

// Parent link of a cell while it is torn down, kept in signature and spare.
void setLink(MMMTheader* c, MMMTheader* parent) {
    std::memcpy(reinterpret_cast<char*>(c) + offsetof(MMMTheader, signature), &parent,
                sizeof parent);
}
MMMTheader* getLink(const MMMTheader* c) {
    MMMTheader* p;
    std::memcpy(&p, reinterpret_cast<const char*>(c) + offsetof(MMMTheader, signature), sizeof p);
    return p;
}

// Gives a large block back to the system allocator.
void returnLarge(MMMTheader* c) __attribute__((noinline));

// Gives a block back: a page block goes on its class's free list (inline:
// the tear-down gives back every cell), a large block to the system
// allocator.
inline void returnBlock(MMMTheader* c) {
    if (c->isPageBlock()) {
        if (c->isFree()) return;  // already on its free list
        int cls = c->sizeClass();
        MMMTpagelist& list = MMMVpagelists[cls];
        c->gcFlags = pageFlags(cls);
        c->stateFlags = MMM_STATE_FREE;
        c->refCount = 0;
        MMMset_next_free(c, list.freeList);
        list.freeList = c;
        MMMVpage_bytes -= MMM_CLASS_SIZES[cls];
        return;
    }
    returnLarge(c);
}

void returnLarge(MMMTheader* c) {
    size_t bytes = MMMblock_size(c) + sizeof(MMMTlarge);
    MMMTlarge* l = MMMlarge_of(c);
    l->prev->next = l->next;
    l->next->prev = l->prev;
    MMMVlarge_bytes -= bytes;
    MMMVreserved_bytes -= bytes;
    std::free(l);
}

// True when a block of that many bytes falls in the pair class.
bool inPairClass(size_t size) {
    return size > MMM_CLASS_SIZES[MMM_PAIR_CLASS - 1] && size <= MMM_CLASS_SIZES[MMM_PAIR_CLASS];
}

// Keeps a cell and its leaf son, both at count 0, as a free pair; false
// when they are no pair or the stack is full.
bool keepPair(MMMTheader* cell, MMMTheader* leaf) {
    const uint8_t flags = pageFlags(MMM_PAIR_CLASS);
    if (gPairCount == kPairCapacity || (cell->gcFlags & ~MMM_GC_MARK) != flags ||
        (leaf->gcFlags & ~MMM_GC_MARK) != flags || cell->isFree() || leaf->isFree())
        return false;
    cell->gcFlags = flags;
    cell->stateFlags = MMM_STATE_FREE;
    cell->refCount = 0;
    leaf->gcFlags = flags;
    leaf->stateFlags = MMM_STATE_FREE;
    leaf->refCount = 0;
    MMMVpage_bytes -= kPairBytes;
    gPairs[gPairCount++] = cell;
    return true;
}

// Copies a cell into a new one of the given size, stores it in *ref and
// releases the old one.
MMMTheader* copyInto(MMMTheader** ref, size_t dataBytes, size_t sons) {
    MMMTheader* old = *ref;
    MMMTheader* c = MMMmalloc(old->memType, dataBytes, sons);
    if (!c) return nullptr;
    size_t oldSons = old->getCount();
    size_t keep = oldSons < sons ? oldSons : sons;
    MMMTheader** from = old->sons();
    MMMTheader** to = c->sons();
    const bool own = old->refCount == 1;
    if (own) {
        // The only holder gives its sons over in one copy and releases the
        // ones cut off itself: the old block goes back without a walk.
        std::memcpy(to, from, keep * sizeof(MMMTheader*));
        for (size_t i = keep; i < oldSons; ++i) MMMfree(from[i]);
    } else {
        for (size_t i = 0; i < keep; ++i) to[i] = MMMcopy(from[i]);
    }
    for (size_t i = keep; i < sons; ++i) to[i] = nullptr;
    size_t oldBytes = old->getSize();
    std::memcpy(c->mem, old->mem, oldBytes < dataBytes ? oldBytes : dataBytes);
    c->signature = old->signature;
    if (own) returnBlock(old);
    else MMMfree(old);
    *ref = c;
    return c;
}

// True when a private cell can take the new sizes without moving.
bool fitsInPlace(const MMMTheader* c, size_t dataBytes, size_t sons) {
    if (c->refCount > 1 || c->getCount() != sons) return false;
    if (c->isPageBlock()) return blockClass(dataBytes, sons) == c->sizeClass();
    return dataBytes == c->getSize();
}

}  // namespace

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------
void MMMfirst_init(MMMThandler callback) {
    MMMVcallback = callback;
    gCountdown = kCallbackPeriod;
    if (!MMMVno_memory) MMMVno_memory = abortHandler;
    if (!MMMVmemory_limit) MMMVmemory_limit = abortHandler;
    for (int i = 0; i < MMM_CLASS_COUNT; ++i) MMMVpagelists[i].classIndex = i;
    // The large-block list starts empty; blocks already on it stay tracked.
}

MMMThandler MMMout_of_memory_handler(MMMThandler fn) {
    MMMThandler old = MMMVno_memory;
    MMMVno_memory = fn;
    return old;
}

MMMThandler MMMmemory_limit_handler(MMMThandler fn) {
    MMMThandler old = MMMVmemory_limit;
    MMMVmemory_limit = fn;
    return old;
}

void MMMinit(size_t limit) {
    MMMVlimit = limit ? limit : SIZE_MAX;
    if (!MMMVroot_table) {
        MMMVroot_table = MMMcalloc(MMM_ROOT_TABLE, MMM_ROOTS_INITIAL * sizeof(MMMTheader**), 0);
        MMMVroot_count = 0;
    }
}

void MMMexit() {
    MMMfree(MMMVroot_table);
    MMMVroot_table = nullptr;
    MMMVroot_count = 0;
}

// ---------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------
namespace {

// The general allocation: the callback, size and limit checks, large
// blocks and new pages.
MMMTheader* mallocSlow(uint16_t type, size_t dataBytes, size_t sons) __attribute__((noinline));

// The header of a new cell in block c.
inline MMMTheader* initCell(MMMTheader* c, uint16_t type, size_t dataBytes, size_t sons) {
    c->stateFlags = 0;
    c->memType = type;
    c->work = 0;
    c->mem = reinterpret_cast<char*>(c + 1) + sons * MMM_SLOT_BYTES;
    c->dataSize = static_cast<int32_t>(dataBytes);
    c->refCount = 1;
    c->signature = 0;
    c->spare = 0;
    return c;
}

}  // namespace

namespace {

// A block of class cls from its free list or its page's uncarved rest,
// counted, when the callback is not due and the limit is not reached;
// else null (the general path decides).
inline MMMTheader* takePageBlock(int cls) {
    if (gCountdown <= 1) return nullptr;
    const size_t size = MMM_CLASS_SIZES[cls];
    MMMTpagelist& list = MMMVpagelists[cls];
    MMMTheader* c = list.freeList;
    const size_t used = MMMVpage_bytes + size;
    if (!(c || list.uncarved) || used + MMMVlarge_bytes > MMMVlimit) return nullptr;
    --gCountdown;
    if (c) list.freeList = MMMnext_free(c);
    else c = list.carve();
    c->gcFlags = pageFlags(cls);
    MMMVpage_bytes = used;
    return c;
}

}  // namespace

MMMTheader* MMMmalloc(uint16_t type, size_t dataBytes, size_t sons) {
    // A small block from a page that has one ready: the same as the
    // general path.
    if (dataBytes <= MMM_MAX_BLOCK && sons <= MMM_MAX_BLOCK / MMM_SLOT_BYTES) {
        const size_t want = MMM_HEADER_BYTES + sons * MMM_SLOT_BYTES + dataBytes;
        if (want <= MMM_MAX_BLOCK) {
            if (MMMTheader* c = takePageBlock(kClasses.byUnits[(want + 7) / 8]))
                return initCell(c, type, dataBytes, sons);
        }
    }
    return mallocSlow(type, dataBytes, sons);
}

MMMTheader* MMMmalloc_like(const MMMTheader* y) {
    // A page block's class is the one its sizes give.
    if (y->isPageBlock()) {
        if (MMMTheader* c = takePageBlock(y->sizeClass()))
            return initCell(c, y->getType(), y->getSize(), y->getCount());
    }
    return MMMmalloc(y->getType(), y->getSize(), y->getCount());
}

namespace {

MMMTheader* mallocSlow(uint16_t type, size_t dataBytes, size_t sons) {
    if (--gCountdown <= 0) {
        gCountdown = kCallbackPeriod;
        if (MMMVcallback) MMMVcallback();
    }
    if (sons > MMM_MAX_SONS || dataBytes >= MMM_MAX_BLOCK_TOTAL - MMM_HEADER_BYTES ||
        sons * MMM_SLOT_BYTES >= MMM_MAX_BLOCK_TOTAL - MMM_HEADER_BYTES - dataBytes) {
        callHandler(MMMVno_memory);
        return nullptr;
    }
    size_t size = MMM_HEADER_BYTES + sons * MMM_SLOT_BYTES + dataBytes;
    int cls = -1;
    if (size <= MMM_MAX_BLOCK) {
        cls = kClasses.byUnits[(size + 7) / 8];
        size = MMM_CLASS_SIZES[cls];
    }
    if (MMMVpage_bytes + MMMVlarge_bytes + size > MMMVlimit) {
        MMMVlimit = MMMVlimit > SIZE_MAX - kLimitStep ? SIZE_MAX : MMMVlimit + kLimitStep;
        callHandler(MMMVmemory_limit);
        return nullptr;
    }
    MMMTheader* c;
    if (cls < 0) {
        size_t bytes = size + sizeof(MMMTlarge);
        MMMTlarge* l = static_cast<MMMTlarge*>(std::malloc(bytes));
        if (!l) {
            callHandler(MMMVno_memory);
            return nullptr;
        }
        l->prev = &MMMVlarge_list;
        l->next = MMMVlarge_list.next;
        MMMVlarge_list.next->prev = l;
        MMMVlarge_list.next = l;
        c = l->cell();
        c->gcFlags = 0;
        MMMVlarge_bytes += bytes;
        MMMVreserved_bytes += bytes;
    } else {
        MMMTpagelist& list = MMMVpagelists[cls];
        if (list.freeList) {
            c = list.freeList;
            list.freeList = MMMnext_free(c);
        } else {
            if (!list.uncarved && !list.newPage()) return nullptr;
            c = list.carve();
        }
        c->gcFlags = pageFlags(cls);
        MMMVpage_bytes += size;
    }
    return initCell(c, type, dataBytes, sons);
}

}  // namespace

MMMTheader* MMMalloc_pair(uint16_t type, size_t dataBytes, uint16_t leafType, size_t leafBytes) {
    // The kept pair serves when neither request would reach the callback
    // or the limit; otherwise the two requests are made one by one.
    if (gPairCount > 0 && gCountdown > 2 &&
        MMMVpage_bytes + MMMVlarge_bytes + kPairBytes <= MMMVlimit &&
        inPairClass(MMM_HEADER_BYTES + MMM_SLOT_BYTES + dataBytes) &&
        inPairClass(MMM_HEADER_BYTES + leafBytes)) {
        gCountdown -= 2;
        MMMTheader* c = gPairs[--gPairCount];
        MMMTheader* leaf = c->sons()[0];
        MMMVpage_bytes += kPairBytes;
        leaf->stateFlags = 0;
        leaf->memType = leafType;
        leaf->work = 0;
        leaf->mem = reinterpret_cast<char*>(leaf + 1);
        leaf->dataSize = static_cast<int32_t>(leafBytes);
        leaf->refCount = 1;
        leaf->signature = 0;
        leaf->spare = 0;
        c->stateFlags = 0;
        c->memType = type;
        c->work = 0;
        c->mem = reinterpret_cast<char*>(c + 1) + MMM_SLOT_BYTES;
        c->dataSize = static_cast<int32_t>(dataBytes);
        c->refCount = 1;
        c->signature = 0;
        c->spare = 0;
        return c;
    }
    MMMTheader* leaf = MMMmalloc(leafType, leafBytes, 0);
    if (!leaf) return nullptr;
    MMMTheader* c = MMMpalloc(type, dataBytes, 1);
    if (!c) {
        MMMfree(leaf);
        return nullptr;
    }
    c->sons()[0] = leaf;
    return c;
}

size_t MMMkept_pairs() { return gPairCount; }

void MMMdrop_pairs() { gPairCount = 0; }

MMMTheader* MMMpalloc(uint16_t type, size_t dataBytes, size_t sons) {
    MMMTheader* c = MMMmalloc(type, dataBytes, sons);
    if (c) std::memset(c->sons(), 0, sons * MMM_SLOT_BYTES);
    return c;
}

MMMTheader* MMMcalloc(uint16_t type, size_t dataBytes, size_t sons) {
    MMMTheader* c = MMMmalloc(type, dataBytes, sons);
    if (c) std::memset(c->sons(), 0, sons * MMM_SLOT_BYTES + dataBytes);
    return c;
}

// ---------------------------------------------------------------------------
// Size and privacy
// ---------------------------------------------------------------------------
MMMTheader* MMMchange(MMMTheader** cell) {
    MMMTheader* c = *cell;
    if (!c || c->refCount <= 1) return c;
    return copyInto(cell, c->getSize(), c->getCount());
}

MMMTheader* MMMresize(MMMTheader** cell, size_t dataBytes) {
    return MMMrealloc(cell, dataBytes, (*cell)->getCount());
}

MMMTheader* MMMnewcounter(MMMTheader** cell, size_t sons) {
    MMMTheader* c = *cell;
    if (c->refCount <= 1 && c->getCount() == sons) return c;
    return copyInto(cell, c->getSize(), sons);
}

MMMTheader* MMMrealloc(MMMTheader** cell, size_t dataBytes, size_t sons) {
    MMMTheader* c = *cell;
    if (fitsInPlace(c, dataBytes, sons)) {
        c->dataSize = static_cast<int32_t>(dataBytes);
        return c;
    }
    return copyInto(cell, dataBytes, sons);
}

void MMMshift(MMMTheader* src, size_t srcIndex, MMMTheader* dst, size_t dstIndex, size_t n) {
    std::memmove(dst->sons() + dstIndex, src->sons() + srcIndex, n * MMM_SLOT_BYTES);
}

// ---------------------------------------------------------------------------
// Freeing
// ---------------------------------------------------------------------------
// Depth first in slot order without recursion: the cell being torn down
// keeps its next slot index in `work` and its parent in signature/spare.
void MMMrecFree(MMMTheader* cell) {
    if (!cell) return;
    // A cell whose only son has no sons (a number, a string or an
    // identifier's name in its category cell): the same two steps as the
    // walk below, son first, without setting it up.
    if (cell->getCount() == 1) {
        MMMTheader* son = cell->sons()[0];
        if (!son || son->getCount() == 0) {
            if (son && son->release()) {
                if (keepPair(cell, son)) return;
                returnBlock(son);
            }
            returnBlock(cell);
            return;
        }
    }
    MMMTheader* cur = cell;
    cur->work = 0;
    setLink(cur, nullptr);
    for (;;) {
        size_t n = cur->getCount();
        MMMTheader** s = cur->sons();
        size_t i = cur->work;
        MMMTheader* child = nullptr;
        while (i < n) {
            MMMTheader* x = s[i++];
            if (!x || !x->release()) continue;
            // A son whose own sons all live on goes back here, without a
            // descent into it; else the walk goes on in the son of it that
            // died, as if it had descended.
            const size_t m = x->getCount();
            MMMTheader** t = x->sons();
            size_t j = 0;
            while (j < m && !(t[j] && t[j]->release())) ++j;
            if (j == m) {
                returnBlock(x);
                continue;
            }
            cur->work = static_cast<uint32_t>(i);
            x->work = static_cast<uint32_t>(j + 1);
            setLink(x, cur);
            cur = x;
            child = t[j];
            break;
        }
        if (child) {
            child->work = 0;
            setLink(child, cur);
            cur = child;
            continue;
        }
        MMMTheader* parent = getLink(cur);
        returnBlock(cur);
        if (!parent) return;
        cur = parent;
    }
}

void MMMfreeBlock(MMMTheader* cell) {
    if (cell) returnBlock(cell);
}

// ---------------------------------------------------------------------------
// Accounting
// ---------------------------------------------------------------------------
size_t MMMused_memory() { return MMMVpage_bytes + MMMVlarge_bytes; }

size_t MMMreserved_memory() { return MMMVreserved_bytes; }

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------
size_t MMMTpage::blockCount() const { return kPageArea / MMM_CLASS_SIZES[classIndex]; }

void MMMTpage::visitAll(MMMTvisitor fn, void* user, size_t from) {
    size_t size = MMM_CLASS_SIZES[classIndex];
    size_t n = blockCount();
    char* b = reinterpret_cast<char*>(firstBlock()) + from * size;
    for (size_t i = from; i < n; ++i, b += size) {
        MMMTheader* c = reinterpret_cast<MMMTheader*>(b);
        if (!c->isFree()) fn(c, c->isMarked(), user);
    }
}

bool MMMTpagelist::newPage() {
    MMMTpage* p = static_cast<MMMTpage*>(std::malloc(MMM_PAGE_BYTES));
    if (!p) {
        callHandler(MMMVno_memory);
        return false;
    }
    MMMVreserved_bytes += MMM_PAGE_BYTES;
    p->classIndex = classIndex;
    p->prev = nullptr;
    p->next = pages;
    if (pages) pages->prev = p;
    pages = p;
    uncarved = p->blockCount();
    return true;
}

void MMMTpagelist::freeAllPages() {
    if (classIndex == MMM_PAIR_CLASS) MMMdrop_pairs();
    size_t size = MMM_CLASS_SIZES[classIndex];
    size_t from = uncarved;
    while (pages) {
        MMMTpage* p = pages;
        pages = p->next;
        size_t n = p->blockCount();
        char* b = reinterpret_cast<char*>(p->firstBlock()) + from * size;
        for (size_t i = from; i < n; ++i, b += size)
            if (!reinterpret_cast<MMMTheader*>(b)->isFree()) MMMVpage_bytes -= size;
        std::free(p);
        MMMVreserved_bytes -= MMM_PAGE_BYTES;
        from = 0;
    }
    freeList = nullptr;
    uncarved = 0;
}

void MMMTpagelist::visitAll(MMMTvisitor fn, void* user) {
    for (MMMTpage* p = pages; p; p = p->next) p->visitAll(fn, user, p == pages ? uncarved : 0);
}

// ---------------------------------------------------------------------------
// Roots
// ---------------------------------------------------------------------------
MMMTheader** MMMinsert_global(MMMTheader** variable) {
    if (!MMMVroot_table) {
        MMMVroot_table = MMMcalloc(MMM_ROOT_TABLE, MMM_ROOTS_INITIAL * sizeof(MMMTheader**), 0);
        MMMVroot_count = 0;
        if (!MMMVroot_table) return nullptr;
    }
    size_t capacity = MMMVroot_table->getSize() / sizeof(MMMTheader**);
    if (MMMVroot_count == capacity) {
        size_t grown = (capacity + MMM_ROOTS_STEP) * sizeof(MMMTheader**);
        if (!MMMresize(&MMMVroot_table, grown)) return nullptr;
        std::memset(MMMVroot_table->mem + capacity * sizeof(MMMTheader**), 0,
                    MMM_ROOTS_STEP * sizeof(MMMTheader**));
    }
    reinterpret_cast<MMMTheader***>(MMMVroot_table->mem)[MMMVroot_count++] = variable;
    const size_t b = MMMroot_filter_bit(variable);
    MMMVroot_filter[b / 64] |= uint64_t(1) << (b % 64);
    return variable;
}
