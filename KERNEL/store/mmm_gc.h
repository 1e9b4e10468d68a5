// Global roots and the mark-and-sweep collector over the memory manager's
// pages and large blocks.
//
// The only roots are the addresses of global cell variables registered with
// MMMinsert_global. A collection is a mark phase (MMMmark_globals, then
// MMMmark_tree for extra cells) followed by exactly one MMMfree_unused; it
// runs only at safe points where no cell is held by a local variable alone.
#ifndef KALIX_KERNEL_STORE_MMM_GC_H
#define KALIX_KERNEL_STORE_MMM_GC_H

#include "store/mmm_memory.h"

// Root table growth.
constexpr size_t MMM_ROOTS_INITIAL = 350;
constexpr size_t MMM_ROOTS_STEP = 10;

// Registers the address of a global cell variable as a root and returns it.
// The variable may hold null and may change at any time afterwards.
MMMTheader** MMMinsert_global(MMMTheader** variable);
// The same unless the variable is a root already (the module inits may run
// more than once).
void MMMinsert_root(MMMTheader** variable);

// Mark phase over all roots (and the root table itself).
void MMMmark_globals();
// Sets (flag true) or clears (flag false) the marks of a cell tree.
void MMMmark_tree(MMMTheader* cell, bool flag);
// Tears down an unreachable tree between mark phase and sweep, releasing
// the references it holds on marked cells; takes over one reference to cell.
void MMMfreeUnmarked(MMMTheader* cell);
// Sweep: reclaims every unmarked block, returns empty pages, clears marks.
void MMMfree_unused();
// Merges structurally equal subtrees of everything the roots reach.
void MMMshare_all();
// fn(cell, reachable, user) for every live block.
void MMMvisit_all(MMMTvisitor fn, void* user);

// Literal hook: called with true before every marking over all roots and
// with false when those marks are cleared. Returns the previous hook.
typedef void (*MMMTliteral_hook)(bool flag);
MMMTliteral_hook MMMliteral_hook(MMMTliteral_hook fn);

// The root table (memory type 0, data: addresses of the roots) and the
// number of roots registered in it.
extern MMMTheader* MMMVroot_table;
extern size_t MMMVroot_count;

#endif
