// The heap of the kernel program on large pages.
//
// Start-up writes some 2.5 MB of fresh memory: the arithmetic library's
// variable tables, the first pages of the memory manager, the parser's and
// the library's buffers. Taken as 4 KiB pages that is over 400 page faults,
// most of the start-up time on a virtual machine; a 2 MiB page costs as
// much as a few dozen small ones. Only the program does this: the embedding
// library leaves its host's heap alone.
#include "kalix_heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kLargePage = size_t(2) << 20;
// The large page the heap continues with: it holds nearly all that
// start-up allocates on the heap. The few dozen small pages above it cost
// less than clearing a second large page, which was a tenth of the start.
constexpr size_t kArena = kLargePage;
// A block the allocator maps and gives back: it then takes blocks up to
// this size from the heap (its threshold follows the largest mapped block
// freed), so the library's tables of half a megabyte land in the arena.
constexpr size_t kMapThreshold = 4 * kLargePage;

// The heap below the arena, up to the first large-page boundary: taken
// once so that later blocks start on the arena; never touched.
void* volatile kalix_heap_gap = nullptr;

}  // namespace

void kalix_prepare_heap() {
#ifdef MADV_HUGEPAGE
    void* volatile probe = std::malloc(kMapThreshold);
    std::free(probe);
    // Room for the arena at a large-page boundary.
    const size_t want = kArena + kLargePage;
    char* const block = static_cast<char*>(std::malloc(want));
    if (!block) return;
    char* const end = static_cast<char*>(sbrk(0));
    // Only a block at the end of the heap: a mapped block (a threshold set
    // by the environment) is of no use.
    const bool onHeap = end != reinterpret_cast<char*>(-1) && block + want <= end &&
                        size_t(end - (block + want)) < kLargePage;
    if (!onHeap) {
        std::free(block);
        return;
    }
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
    char* const arena = reinterpret_cast<char*>(at);
    const size_t gap = size_t(arena - block);
    const bool large = madvise(arena, kArena, MADV_HUGEPAGE) == 0;
    // The freed block joins the heap's free top, where the next blocks are
    // carved from: the gap is taken first so that they start in the arena.
    std::free(block);
    if (large && gap > 0) kalix_heap_gap = std::malloc(gap);
#endif
}
