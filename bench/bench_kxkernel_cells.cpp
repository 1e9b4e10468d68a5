// Allocation and freeing of small kernel cells.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "store/mmm_memory.h"
#include "test_kernel.h"

namespace {

void setUp() { kxtest::boot("MMM"); }

MMMTheader* machineInt(int32_t v) {
    MMMTheader* c = MMMmalloc(MMM_INT, 4, 0);
    std::memcpy(c->getMem(), &v, 4);
    return c;
}

// One machine integer allocated and freed at a time.
void BM_MallocFree(benchmark::State& state) {
    setUp();
    int32_t v = 0;
    for (auto _ : state) {
        MMMTheader* c = machineInt(v++);
        benchmark::DoNotOptimize(c);
        MMMfree(c);
    }
}
BENCHMARK(BM_MallocFree);

// A batch of cells of mixed small classes, then all freed.
void BM_MallocFreeBatch(benchmark::State& state) {
    setUp();
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<MMMTheader*> cells(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) cells[i] = MMMpalloc(MMM_CAT, 4, i % 4);
        for (size_t i = 0; i < n; ++i) MMMfree(cells[i]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_MallocFreeBatch)->Arg(1000)->Arg(100000);

// A list of small pairs freed through its head.
void BM_RecFreeList(benchmark::State& state) {
    setUp();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        MMMTheader* head = nullptr;
        for (int i = 0; i < n; ++i) {
            MMMTheader* node = MMMmalloc(MMM_PAIR, 0, 2);
            node->sons()[0] = machineInt(i);
            node->sons()[1] = head;
            head = node;
        }
        MMMfree(head);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_RecFreeList)->Arg(10000);

// Copy-on-write of a shared pair.
void BM_ChangeShared(benchmark::State& state) {
    setUp();
    MMMTheader* a = machineInt(1);
    MMMTheader* b = machineInt(2);
    MMMTheader* p = MMMmalloc(MMM_PAIR, 0, 2);
    p->sons()[0] = MMMcopy(a);
    p->sons()[1] = MMMcopy(b);
    for (auto _ : state) {
        MMMTheader* mine = MMMcopy(p);
        MMMchange(&mine);
        benchmark::DoNotOptimize(mine);
        MMMfree(mine);
    }
    MMMfree(p);
    MMMfree(a);
    MMMfree(b);
}
BENCHMARK(BM_ChangeShared);

}  // namespace
