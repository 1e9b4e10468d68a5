// Mark-and-sweep collection over the memory manager's pages and large
// blocks, sharing of equal subtrees, and the visitor over all live cells.
#include "store/mmm_gc.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/mbs_restore.h"
#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_pairs.h"
#include "store/mmm_roots_internal.h"

namespace {

MMMTliteral_hook gLiteralHook = nullptr;

void literalHook(bool flag) {
    if (gLiteralHook) gLiteralHook(flag);
}

MMMTheader*** roots() { return reinterpret_cast<MMMTheader***>(MMMVroot_table->mem); }

// Sets or clears the marks of a tree, depth first in slot order. Cells of
// count 0 are marked but not entered. The walk needs no stack: while a son
// is visited, the parent's slot holds the grandparent and the parent's
// `work` the slot index, and both are restored on the way back.
void markWalk(MMMTheader* cell, bool flag) {
    if (!cell || cell->isMarked() == flag) return;
    cell->setMark(flag);
    if (cell->refCount == 0) return;
    MMMTheader* up = nullptr;
    MMMTheader* cur = cell;
    cur->work = 0;
    for (;;) {
        size_t n = cur->getCount();
        MMMTheader** s = cur->sons();
        size_t i = cur->work;
        bool down = false;
        for (; i < n; ++i) {
            MMMTheader* x = s[i];
            if (!x || x->isMarked() == flag) continue;
            x->setMark(flag);
            if (x->refCount == 0) continue;
            cur->work = static_cast<uint32_t>(i);
            s[i] = up;
            up = cur;
            cur = x;
            cur->work = 0;
            down = true;
            break;
        }
        if (down) continue;
        if (!up) return;
        MMMTheader* parent = up;
        size_t pi = parent->work;
        MMMTheader** ps = parent->sons();
        up = ps[pi];
        ps[pi] = cur;
        parent->work = static_cast<uint32_t>(pi + 1);
        cur = parent;
    }
}

// Clears the marks set from the roots: literal hook, root table, trees.
void clearRootMarks() {
    literalHook(false);
    if (!MMMVroot_table) return;
    MMMVroot_table->setMark(false);
    for (size_t i = 0; i < MMMVroot_count; ++i) markWalk(*roots()[i], false);
}

// Links used by MMMfreeUnmarked: a cell being torn down keeps its parent in
// signature/spare; the parent's slot keeps those eight bytes meanwhile.
uint64_t loadLinkBits(const MMMTheader* c) {
    uint64_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(c) + offsetof(MMMTheader, signature), sizeof v);
    return v;
}
void storeLinkBits(MMMTheader* c, uint64_t v) {
    std::memcpy(reinterpret_cast<char*>(c) + offsetof(MMMTheader, signature), &v, sizeof v);
}
MMMTheader* linkOf(const MMMTheader* c) {
    uint64_t v = loadLinkBits(c);
    MMMTheader* p;
    std::memcpy(&p, &v, sizeof p);
    return p;
}
void setLinkOf(MMMTheader* c, MMMTheader* p) {
    uint64_t v;
    std::memcpy(&v, &p, sizeof v);
    storeLinkBits(c, v);
}

// Shares the tree held in *slot against the table of representatives,
// children before parents.
void shareTree(MMMTheader** rootSlot, MMMTheader** table) {
    struct Frame {
        MMMTheader** slot;
        size_t next;
    };
    std::vector<Frame> stack;
    (*rootSlot)->setMark(true);
    stack.push_back({rootSlot, 0});
    while (!stack.empty()) {
        size_t top = stack.size() - 1;
        MMMTheader* c = *stack[top].slot;
        size_t n = c->refCount == 0 ? 0 : c->getCount();
        bool down = false;
        while (stack[top].next < n) {
            MMMTheader** s = c->sons() + stack[top].next++;
            if (*s && !(*s)->isMarked()) {
                (*s)->setMark(true);
                stack.push_back({s, 0});
                down = true;
                break;
            }
        }
        if (down) continue;
        MMMTheader** slot = stack[top].slot;
        stack.pop_back();
        if (c->refCount == 0) continue;
        MMMTheader* rep = nullptr;
        if (!MAM_in(*table, c, &rep)) {
            MAM_cond_insert(table, c, c);
            continue;
        }
        if (rep != c) c->setMark(false);
        MMMfree(c);
        *slot = rep;
    }
}

}  // namespace

MMMTliteral_hook MMMliteral_hook(MMMTliteral_hook fn) {
    MMMTliteral_hook old = gLiteralHook;
    gLiteralHook = fn;
    return old;
}

void MMMmark_globals() {
    literalHook(true);
    if (!MMMVroot_table) return;
    MMMVroot_table->setMark(true);
    for (size_t i = 0; i < MMMVroot_count; ++i) markWalk(*roots()[i], true);
}

void MMMmark_tree(MMMTheader* cell, bool flag) { markWalk(cell, flag); }

// Depth first in slot order without recursion (links as described above).
void MMMfreeUnmarked(MMMTheader* cell) {
    if (!cell) return;
    if (cell->isMarked() || cell->refCount == 0) {  // reachable, or not a live cell
        MMMfree(cell);
        return;
    }
    uint64_t rootBits = loadLinkBits(cell);
    setLinkOf(cell, nullptr);
    cell->setMark(true);
    cell->work = 0;
    MMMTheader* cur = cell;
    for (;;) {
        size_t n = cur->getCount();
        MMMTheader** s = cur->sons();
        size_t i = cur->work;
        MMMTheader* down = nullptr;
        for (; i < n; ++i) {
            MMMTheader* x = s[i];
            if (!x) continue;
            if (x->isMarked()) {
                MMMfree(x);
                s[i] = nullptr;
                continue;
            }
            if (x->refCount == 0) {
                s[i] = nullptr;
                continue;
            }
            cur->work = static_cast<uint32_t>(i);
            uint64_t bits = loadLinkBits(x);
            std::memcpy(&s[i], &bits, sizeof bits);
            setLinkOf(x, cur);
            x->setMark(true);
            x->work = 0;
            down = x;
            break;
        }
        if (down) {
            cur = down;
            continue;
        }
        MMMTheader* parent = linkOf(cur);
        if (!parent) {
            storeLinkBits(cur, rootBits);
            cur->setMark(false);
            MMMfree(cur);
            return;
        }
        size_t pi = parent->work;
        MMMTheader** ps = parent->sons();
        uint64_t bits;
        std::memcpy(&bits, &ps[pi], sizeof bits);
        storeLinkBits(cur, bits);
        ps[pi] = nullptr;
        parent->work = static_cast<uint32_t>(pi + 1);
        cur->setMark(false);
        MMMfree(cur);
        cur = parent;
    }
}

// ---------------------------------------------------------------------------
// Sweep
// ---------------------------------------------------------------------------
bool MMMTpage::freeUnmarkedBlocks(MMMTheader** first, MMMTheader** last, size_t from) {
    size_t size = MMM_CLASS_SIZES[classIndex];
    size_t n = blockCount();
    uint8_t flags = static_cast<uint8_t>(MMM_GC_PAGE | (classIndex << MMM_GC_CLASS_SHIFT));
    MMMTheader* head = nullptr;
    MMMTheader* tail = nullptr;
    bool anyMarked = false;
    char* b = reinterpret_cast<char*>(firstBlock()) + from * size;
    for (size_t i = from; i < n; ++i, b += size) {
        MMMTheader* c = reinterpret_cast<MMMTheader*>(b);
        if (c->isMarked() && !c->isFree()) {
            anyMarked = true;
            MMMVpage_bytes += size;
            c->setMark(false);
            continue;
        }
        c->gcFlags = flags;
        c->stateFlags = MMM_STATE_FREE;
        c->refCount = 0;
        MMMset_next_free(c, head);
        if (!tail) tail = c;
        head = c;
    }
    *first = head;
    *last = tail;
    return !anyMarked;
}

void MMMTpagelist::freeUnmarkedBlocks() {
    // Kept pairs are free blocks: the sweep puts them on the free list.
    if (classIndex == MMM_PAIR_CLASS) MMMdrop_pairs();
    freeList = nullptr;
    MMMTpage* p = pages;
    // Only the newest page has uncarved blocks; they stay uncarved, behind
    // the free list, where a sweep of the whole page would have put them.
    MMMTpage* const newest = pages;
    while (p) {
        MMMTpage* next = p->next;
        MMMTheader* first;
        MMMTheader* last;
        if (p->freeUnmarkedBlocks(&first, &last, p == newest ? uncarved : 0)) {
            if (p->prev) p->prev->next = p->next;
            else pages = p->next;
            if (p->next) p->next->prev = p->prev;
            if (p == newest) uncarved = 0;
            std::free(p);
            MMMVreserved_bytes -= MMM_PAGE_BYTES;
        } else if (first) {
            MMMset_next_free(last, freeList);
            freeList = first;
        }
        p = next;
    }
}

void MMMfree_unused() {
    MMMVpage_bytes = 0;
    for (int cls = 0; cls < MMM_CLASS_COUNT; ++cls) MMMVpagelists[cls].freeUnmarkedBlocks();
    MMMTlarge* l = MMMVlarge_list.prev;  // oldest first
    while (l != &MMMVlarge_list) {
        MMMTlarge* newer = l->prev;
        MMMTheader* c = l->cell();
        if (c->isMarked()) {
            c->setMark(false);
        } else {
            size_t bytes = MMMblock_size(c) + sizeof(MMMTlarge);
            l->prev->next = l->next;
            l->next->prev = l->prev;
            MMMVlarge_bytes -= bytes;
            MMMVreserved_bytes -= bytes;
            std::free(l);
        }
        l = newer;
    }
    clearRootMarks();
}

// ---------------------------------------------------------------------------
// Sharing and visiting
// ---------------------------------------------------------------------------
void MMMshare_all() {
    MCM_expose_hidden(true);
    MMMTheader* table = nullptr;
    // Marks and hidden cells go back on every way out, the error's too.
    const MBST_at_exit tidy([&] {
        MMMfree(table);
        clearRootMarks();
        MCM_expose_hidden(false);
    });
    table = MAM_create(0);
    if (MMMVroot_table) MMMVroot_table->setMark(true);
    for (size_t i = 0; MMMVroot_table && i < MMMVroot_count; ++i) {
        MMMTheader** slot = roots()[i];
        if (*slot && !(*slot)->isMarked()) shareTree(slot, &table);
    }
}

void MMMvisit_all(MMMTvisitor fn, void* user) {
    MMMmark_globals();
    for (MMMTlarge* l = MMMVlarge_list.next; l != &MMMVlarge_list; l = l->next) {
        MMMTheader* c = l->cell();
        fn(c, c->isMarked(), user);
    }
    for (int cls = 0; cls < MMM_CLASS_COUNT; ++cls) MMMVpagelists[cls].visitAll(fn, user);
    clearRootMarks();
}

void MMMinsert_root(MMMTheader** variable) {
    if (MMMVroot_table && MMMroot_maybe_known(variable)) {
        MMMTheader*** roots = reinterpret_cast<MMMTheader***>(MMMgetMemAdr(MMMVroot_table));
        for (size_t i = 0; i < MMMVroot_count; ++i)
            if (roots[i] == variable) return;
    }
    MMMinsert_global(variable);
}
