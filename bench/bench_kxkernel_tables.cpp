// Signatures and equality of large trees; association-table insertion and
// look-up of many keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "store/mam_assoc.h"
#include "store/mcm_compare.h"
#include "store/mmm_memory.h"
#include "store/msg_signature.h"
#include "kernel_bench.h"

namespace {

using kxbench::newInt;
using kxbench::startStore;

// A DOM_LIST category cell with the given sons (taken over).
MMMTheader* mkList(const std::vector<MMMTheader*>& sons) {
    // The cell has 4 bytes of data, filled by the two 16-bit head values, and one pointer slot per
    // son.
    MMMTheader* c = MMMmalloc(MMM_CAT, 4, sons.size());
    const int16_t head[2] = {23, 0};
    std::memcpy(c->getMem(), head, 4);
    for (size_t i = 0; i < sons.size(); ++i) *MMMgetPtrAdr(c, i) = sons[i];
    // The signature comes last, once the head and all sons are in place.
    MSG_sig(c);
    return c;
}

// About n cells: a tree of fan-out 4 (shape 0) or a chain of one-son lists
// (shape 1), over machine-integer leaves. Appends every cell in post-order.
MMMTheader* mkTree(size_t n, int shape, std::vector<MMMTheader*>* order) {
    // One leaf and n - 1 lists around it give exactly n cells, nested n deep.
    if (shape == 1) {
        MMMTheader* x = newInt(7);
        order->push_back(x);
        for (size_t i = 1; i < n; ++i) {
            x = mkList({x});
            order->push_back(x);
        }
        return x;
    }
    // Three quarters of n become leaves. For n = 100000 the levels are 75000, 18750, 4688, 1172,
    // 293, 74, 19, 5, 2 and 1, together 100004 cells. This shape needs n of at least 2, since n =
    // 1 gives no leaf and level.front() would have nothing to return.
    std::vector<MMMTheader*> level;
    for (size_t i = 0; i < (n * 3) / 4; ++i) {
        level.push_back(newInt(static_cast<int32_t>(i)));
        order->push_back(level.back());
    }
    while (level.size() > 1) {
        std::vector<MMMTheader*> up;
        for (size_t i = 0; i < level.size(); i += 4) {
            // The last group of a level may be short: 18750 cells make 4687 full groups and one of
            // two.
            std::vector<MMMTheader*> sons(level.begin() + i,
                                          level.begin() + std::min(i + 4, level.size()));
            up.push_back(mkList(sons));
            // Cells are appended level by level, which is not strict post-order but still puts
            // every son before its parent.
            order->push_back(up.back());
        }
        level.swap(up);
    }
    return level.front();
}

constexpr size_t kTreeCells = 100000;
constexpr int32_t kKeys = 1000000;

void BM_SignatureTree(benchmark::State& state) {
    startStore();
    std::vector<MMMTheader*> order;
    MMMTheader* root = mkTree(kTreeCells, static_cast<int>(state.range(0)), &order);
    for (auto _ : state) {
        // Sons come before parents in order, so each signature is recomputed after those below it.
        for (MMMTheader* c : order) MSG_sig(c);
        benchmark::DoNotOptimize(root->getSig());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
    // The root owns the whole tree; the pointers in order are only borrowed and dangle after this.
    MMMfree(root);
}
BENCHMARK(BM_SignatureTree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EqualTree(benchmark::State& state) {
    startStore();
    std::vector<MMMTheader*> order;
    // Two trees built separately have different roots, so the comparison cannot end at once on
    // identical addresses. The order list is filled but not used here.
    MMMTheader* a = mkTree(kTreeCells, static_cast<int>(state.range(0)), &order);
    MMMTheader* b = mkTree(kTreeCells, static_cast<int>(state.range(0)), &order);
    for (auto _ : state) benchmark::DoNotOptimize(MCM_equal_intern(a, b));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTreeCells));
    MMMfree(a);
    MMMfree(b);
}
BENCHMARK(BM_EqualTree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::vector<MMMTheader*> mkKeys() {
    std::vector<MMMTheader*> keys;
    keys.reserve(kKeys);
    // The multiplication wraps modulo 2^32 and scatters the keys; the shift by one then keeps them
    // within the nonnegative int32_t range. For example, i = 1 gives 1327217880 and i = 2 gives
    // 506952113.
    for (int32_t i = 0; i < kKeys; ++i)
        keys.push_back(newInt(static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u >> 1)));
    return keys;
}

void BM_AssocInsert(benchmark::State& state) {
    startStore();
    std::vector<MMMTheader*> keys = mkKeys();
    for (auto _ : state) {
        MMMTheader* t = MAM_create(0);
        // The same cell serves as key and value. The table is passed by address because an
        // insertion may replace it, and the keys stay owned by this function for the next round.
        for (MMMTheader* k : keys) MAM_insert(&t, k, k);
        benchmark::DoNotOptimize(t);
        // Only insertion is timed; releasing a table of a million entries is kept out.
        state.PauseTiming();
        MMMfree(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    for (MMMTheader* k : keys) MMMfree(k);
}
BENCHMARK(BM_AssocInsert)->Unit(benchmark::kMillisecond);

void BM_AssocLookup(benchmark::State& state) {
    startStore();
    std::vector<MMMTheader*> keys = mkKeys();
    std::vector<MMMTheader*> probes = mkKeys();  // equal keys, other cells
    MMMTheader* t = MAM_create(0);
    for (MMMTheader* k : keys) MAM_insert(&t, k, k);
    for (auto _ : state) {
        size_t found = 0;
        for (MMMTheader* k : probes) {
            // Each probe starts with a null v, so a value from the previous look-up cannot be
            // freed twice.
            MMMTheader* v = nullptr;
            if (MAM_in(t, k, &v)) ++found;
            MMMfree(v);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    MMMfree(t);
    for (MMMTheader* k : keys) MMMfree(k);
    for (MMMTheader* k : probes) MMMfree(k);
}
BENCHMARK(BM_AssocLookup)->Unit(benchmark::kMillisecond);

}  // namespace
