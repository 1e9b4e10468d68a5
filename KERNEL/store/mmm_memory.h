// Kernel cells and the memory manager.
//
// Every kernel value is a tree of cells. A cell is one block: the header
// MMMTheader, then the son slots (pointers to other cells), then the data
// part. Small blocks come from sixteen size classes kept in 64 KiB pages,
// larger ones straight from the system allocator.
#ifndef KALIX_KERNEL_STORE_MMM_MEMORY_H
#define KALIX_KERNEL_STORE_MMM_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// Memory types (every memory type is below MMM_TYPE_COUNT)
// ---------------------------------------------------------------------------
constexpr uint16_t MMM_ROOT_TABLE = 0;       // addresses of the global roots
constexpr uint16_t MMM_SAVE_REF = 4;         // save back-reference number (i32)
constexpr uint16_t MMM_INT = 14;             // machine integer (i32, signature = value)
constexpr uint16_t MMM_PAIR = 15;            // two sons
constexpr uint16_t MMM_ENTRY = 16;           // entry-list node: key, value, next
constexpr uint16_t MMM_CAT = 17;             // category cell: s16 category, s16 flags
constexpr uint16_t MMM_STRING = 18;          // string body: i32 length, chars, NUL
constexpr uint16_t MMM_ASS_TABLE = 19;       // association table
constexpr uint16_t MMM_KEY_TUPLE = 20;       // composite key, sons only
constexpr uint16_t MMM_IV_BOX = 21;          // interval box: four bounds
constexpr uint16_t MMM_IDENT_VALUE = 26;     // identifier value record
constexpr uint16_t MMM_DOMAIN = 27;          // domain body
constexpr uint16_t MMM_ARRAY_DIM = 28;       // array dimensions
constexpr uint16_t MMM_VAR = 32;             // variable body: depth, index
constexpr uint16_t MMM_PROC_ENV = 33;        // procedure environment body
constexpr uint16_t MMM_ALIST = 34;           // association-list node: key, value, next
constexpr uint16_t MMM_RECORD = 35;          // private state of a module
constexpr uint16_t MMM_VECTOR = 36;          // sons plus a data array
constexpr uint16_t MMM_FRAME = 37;           // frame body
constexpr uint16_t MMM_IDENT = 38;           // identifier record
constexpr uint16_t MMM_CODE = 41;            // address of a native function
constexpr uint16_t MMM_NUMBER = 44;          // number body (library object copy)
constexpr uint16_t MMM_DIST_POLY = 45;       // distributed polynomial term
constexpr uint16_t MMM_SYSFUNC_TABLE = 46;   // function environments of the built-ins
constexpr uint16_t MMM_RAW = 102;            // scratch bytes
constexpr uint16_t MMM_HIDDEN_NAME = 103;    // hidden name holder
constexpr uint16_t MMM_CLIENT = 104;         // per-client state
constexpr uint16_t MMM_OUT_COLLECTOR = 109;  // pieces of one collected output
constexpr uint16_t MMM_OUT_NODE = 110;       // output layout node
constexpr uint16_t MMM_OUT_TEXT = 111;       // output layout text
constexpr uint16_t MMM_OUT_FIELD = 112;      // output layout field
constexpr uint16_t MMM_TYPE_COUNT = 120;     // size of tables indexed by memory type

// ---------------------------------------------------------------------------
// Header flags
// ---------------------------------------------------------------------------
constexpr uint8_t MMM_GC_MARK = 0x04;      // collector mark
constexpr uint8_t MMM_GC_PAGE = 0x08;      // block belongs to a size-class page
constexpr uint8_t MMM_GC_CLASS_SHIFT = 4;  // bits 4-7: size class of a page block
constexpr uint8_t MMM_STATE_FREE = 0x01;   // block lies on a free list

// ---------------------------------------------------------------------------
// Size classes
//
// Header 32 bytes (it holds a pointer), son slots 8 bytes, blocks 8-aligned.
// A page is 65536 bytes; its header (class, next, previous) takes 24, which
// leaves 65512 = 8 * 8189 bytes for blocks laid end to end. Classes 0-7 step
// by one slot (32 .. 88: a category cell with up to 6 sons, machine
// integers, short strings, pairs, list nodes, interval boxes); classes 8-15
// roughly double, each size a multiple of 8 picked so that
// floor(65512 / size) blocks fill the page with little waste (at most 488
// bytes). The largest class holds 16 blocks of 4088 bytes; a bigger block is
// a large block.
// ---------------------------------------------------------------------------
constexpr int MMM_CLASS_COUNT = 16;
constexpr size_t MMM_PAGE_BYTES = 65536;
constexpr size_t MMM_MAX_BLOCK = 4088;
constexpr size_t MMM_HEADER_BYTES = 32;
constexpr size_t MMM_SLOT_BYTES = 8;
inline constexpr size_t MMM_CLASS_SIZES[MMM_CLASS_COUNT] = {
    32, 40, 48, 56, 64, 72, 80, 88, 120, 176, 248, 496, 1016, 1360, 2040, 4088};

// Largest son count accepted; a block must stay below 2^31 bytes.
constexpr size_t MMM_MAX_SONS = 536870910;
constexpr size_t MMM_MAX_BLOCK_TOTAL = 2147483647;

// ---------------------------------------------------------------------------
// The cell header
// ---------------------------------------------------------------------------
struct MMMTheader {
    uint16_t memType;    // kind of cell
    uint8_t gcFlags;     // MMM_GC_MARK, MMM_GC_PAGE, class index in bits 4-7
    uint8_t stateFlags;  // MMM_STATE_FREE
    uint32_t work;       // scratch of the memory manager's walks
    char* mem;           // data part; the son slots lie between header and mem
    int32_t dataSize;    // bytes of the data part as requested
    int32_t refCount;    // owners; 0 for a free block
    uint32_t signature;  // structural hash; 0 for a new cell
    uint32_t spare;      // scratch of the memory manager's walks

    // Son slots and data.
    MMMTheader** sons() { return reinterpret_cast<MMMTheader**>(this + 1); }
    size_t getCount() const {
        return static_cast<size_t>(mem - reinterpret_cast<const char*>(this + 1)) / MMM_SLOT_BYTES;
    }
    char* getMem() const { return mem; }
    uint16_t getType() const { return memType; }
    size_t getSize() const { return static_cast<size_t>(dataSize); }
    int32_t getRef() const { return refCount; }
    uint32_t getSig() const { return signature; }
    void setSig(uint32_t s) { signature = s; }

    // Reference counting.
    void addRef() { ++refCount; }
    // Drops one reference; true when the count has just reached 0. A count
    // of 0 stays 0 and yields false.
    bool release() {
        if (refCount <= 0) return false;
        return --refCount == 0;
    }

    bool isMarked() const { return (gcFlags & MMM_GC_MARK) != 0; }
    void setMark(bool on) {
        gcFlags = on ? static_cast<uint8_t>(gcFlags | MMM_GC_MARK)
                     : static_cast<uint8_t>(gcFlags & ~MMM_GC_MARK);
    }
    bool isPageBlock() const { return (gcFlags & MMM_GC_PAGE) != 0; }
    int sizeClass() const { return gcFlags >> MMM_GC_CLASS_SHIFT; }
    bool isFree() const { return (stateFlags & MMM_STATE_FREE) != 0; }
};
static_assert(sizeof(MMMTheader) == MMM_HEADER_BYTES, "cell header layout");
static_assert(offsetof(MMMTheader, mem) == 8, "cell header layout");
static_assert(offsetof(MMMTheader, dataSize) == 16, "cell header layout");
static_assert(offsetof(MMMTheader, refCount) == 20, "cell header layout");
static_assert(offsetof(MMMTheader, signature) == 24, "cell header layout");

// ---------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------
typedef void (*MMMThandler)();
// Called for every live block by the visitors: fn(cell, marked, user).
typedef void (*MMMTvisitor)(MMMTheader* cell, bool marked, void* user);

// The out-of-memory handler. It is called for requests that are too large
// and when the system allocator refuses a page or a large block.
extern MMMThandler MMMVno_memory;
// The memory-limit handler, called when the memory limit would be passed.
extern MMMThandler MMMVmemory_limit;
// The allocation callback, called once every 255 allocations.
extern MMMThandler MMMVcallback;

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------
// Installs the allocation callback (null: none) and restarts its countdown;
// handlers that are not set yet become the process abort.
void MMMfirst_init(MMMThandler callback);
// Install a handler and return the previous one.
MMMThandler MMMout_of_memory_handler(MMMThandler fn);
MMMThandler MMMmemory_limit_handler(MMMThandler fn);
// Sets the memory limit in bytes (0: none) and creates the root table.
void MMMinit(size_t limit);
// Releases the root table.
void MMMexit();

// ---------------------------------------------------------------------------
// Allocation: a new cell with reference count 1 owned by the caller, or null
// when a handler returned.
// ---------------------------------------------------------------------------
// Son slots and data not initialised.
MMMTheader* MMMmalloc(uint16_t type, size_t dataBytes, size_t sons);
// MMMmalloc for y's type, data bytes and number of sons, from the free list
// of y's size class when it has a block ready.
MMMTheader* MMMmalloc_like(const MMMTheader* y);
// Son slots null.
MMMTheader* MMMpalloc(uint16_t type, size_t dataBytes, size_t sons);
// Son slots null, data bytes 0.
MMMTheader* MMMcalloc(uint16_t type, size_t dataBytes, size_t sons);

// ---------------------------------------------------------------------------
// Size and privacy. Each takes the address of the caller's reference, may
// store a new cell there, and returns the cell now held (null, with the
// reference unchanged, when a handler returned).
// ---------------------------------------------------------------------------
// Copy-on-write: a shared cell is replaced by a private copy.
MMMTheader* MMMchange(MMMTheader** cell);
// New data size, same son count.
MMMTheader* MMMresize(MMMTheader** cell, size_t dataBytes);
// New son count, same data size.
MMMTheader* MMMnewcounter(MMMTheader** cell, size_t sons);
// New data size and son count.
MMMTheader* MMMrealloc(MMMTheader** cell, size_t dataBytes, size_t sons);
// Moves n son pointers between slots; counts untouched, overlap safe.
void MMMshift(MMMTheader* src, size_t srcIndex, MMMTheader* dst, size_t dstIndex, size_t n);

// ---------------------------------------------------------------------------
// Freeing
// ---------------------------------------------------------------------------
// Frees a cell whose count has just reached 0: releases its sons in slot
// order (freeing those that reach 0, depth first), then returns the block.
void MMMrecFree(MMMTheader* cell);
// Returns the block alone, whatever its count; its sons are not released.
void MMMfreeBlock(MMMTheader* cell);

// ---------------------------------------------------------------------------
// References and accessors
// ---------------------------------------------------------------------------
inline MMMTheader* MMMcopy(MMMTheader* cell) {
    if (cell) cell->addRef();
    return cell;
}
inline void MMMfree(MMMTheader* cell) {
    if (cell && cell->release()) MMMrecFree(cell);
}
// Stores cell with a new reference; the slot's old content is not released.
inline void MMMset(MMMTheader** slot, MMMTheader* cell) {
    if (cell) cell->addRef();
    *slot = cell;
}
// Stores cell with a new reference and releases the old content.
inline void MMMreplace(MMMTheader** slot, MMMTheader* cell) {
    if (cell) cell->addRef();
    MMMfree(*slot);
    *slot = cell;
}
inline MMMTheader** MMMgetPtrAdr(MMMTheader* cell, size_t i) { return cell->sons() + i; }
inline void* MMMgetMemAdr(MMMTheader* cell) { return cell->mem; }
inline void* MMMgetMemAdr(MMMTheader* cell, size_t offset) { return cell->mem + offset; }
inline size_t MMMcounter(const MMMTheader* cell) { return cell ? cell->getCount() : 0; }
inline uint16_t MMMtype(const MMMTheader* cell) { return cell->memType; }
inline bool MMMequal(const MMMTheader* a, const MMMTheader* b) { return a == b; }

inline void ZEL_swap(long& a, long& b) {
    long t = a;
    a = b;
    b = t;
}
inline void ZEL_swap(bool& a, bool& b) {
    bool t = a;
    a = b;
    b = t;
}

// ---------------------------------------------------------------------------
// Accounting, in bytes
// ---------------------------------------------------------------------------
// Page-block bytes plus large-block bytes in use.
size_t MMMused_memory();
// 65536 per page plus the bytes of each large block with its links.
size_t MMMreserved_memory();

// ---------------------------------------------------------------------------
// Pages and blocks (shared by the memory manager and the collector)
// ---------------------------------------------------------------------------
struct MMMTpage {
    int32_t classIndex;
    MMMTpage* next;
    MMMTpage* prev;

    MMMTheader* firstBlock() { return reinterpret_cast<MMMTheader*>(this + 1); }
    size_t blockCount() const;
    // fn(cell, marked, user) for every live block in address order, from
    // block `from` on (the blocks below it were never handed out).
    void visitAll(MMMTvisitor fn, void* user, size_t from = 0);
    // Sweeps the page from block `from` on: marked blocks are counted as in
    // use and lose their mark, all others become free and are chained from
    // the highest address down (first = head, last = tail; both null when
    // none). True when the page held no marked block.
    bool freeUnmarkedBlocks(MMMTheader** first, MMMTheader** last, size_t from = 0);
};
static_assert(sizeof(MMMTpage) == 24, "page header layout");

struct MMMTpagelist {
    MMMTpage* pages;       // newest first
    MMMTheader* freeList;  // linked through the data pointer of free blocks
    int32_t classIndex;
    // Blocks at the low end of the newest page that were never handed out:
    // a new page is carved from the top down as blocks are asked for, after
    // the free list is used up, so that its memory is touched only when it
    // is needed. Blocks come out in the same order as from a free list
    // holding the whole new page.
    size_t uncarved;

    // Adds one page, all of it uncarved; false (after the out-of-memory
    // handler returned) when the system allocator refused it.
    bool newPage();
    // The next uncarved block of the newest page (uncarved > 0).
    MMMTheader* carve() {
        --uncarved;
        return reinterpret_cast<MMMTheader*>(reinterpret_cast<char*>(pages->firstBlock()) +
                                             uncarved * MMM_CLASS_SIZES[classIndex]);
    }
    // Gives every page of the class back to the system allocator.
    void freeAllPages();
    void visitAll(MMMTvisitor fn, void* user);
    // Sweeps every page of the class and rebuilds the free list.
    void freeUnmarkedBlocks();
};

// Two links in front of the header of a large block.
struct MMMTlarge {
    MMMTlarge* next;  // towards older blocks
    MMMTlarge* prev;  // towards newer blocks
    MMMTheader* cell() { return reinterpret_cast<MMMTheader*>(this + 1); }
};
static_assert(sizeof(MMMTlarge) % 8 == 0, "large block links keep alignment");

// State of the memory manager, read and changed by the collector.
extern MMMTpagelist MMMVpagelists[MMM_CLASS_COUNT];
extern MMMTlarge MMMVlarge_list;   // sentinel: next = newest, prev = oldest
extern size_t MMMVpage_bytes;      // class sizes of live page blocks
extern size_t MMMVlarge_bytes;     // block size + links of live large blocks
extern size_t MMMVreserved_bytes;  // pages and large blocks held
extern size_t MMMVlimit;           // memory limit

// Block size of a cell: header, son slots and data.
inline size_t MMMblock_size(const MMMTheader* cell) {
    return MMM_HEADER_BYTES + cell->getCount() * MMM_SLOT_BYTES + cell->getSize();
}
inline MMMTlarge* MMMlarge_of(MMMTheader* cell) { return reinterpret_cast<MMMTlarge*>(cell) - 1; }
// Free blocks are chained through their data pointer.
inline MMMTheader* MMMnext_free(const MMMTheader* block) {
    return reinterpret_cast<MMMTheader*>(block->mem);
}
inline void MMMset_next_free(MMMTheader* block, MMMTheader* next) {
    block->mem = reinterpret_cast<char*>(next);
}

#endif
