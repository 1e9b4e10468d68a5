// XML name look-up: every element and attribute name of every file read
// passes through it.
#include "sheetio/zel_token.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Counts heap allocations, so the run shows that look-ups make none.
static std::atomic<long> gAllocations{0};

void* operator new(std::size_t n)
{
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The 135 names, then as many misses of the kinds readers meet: other case,
// namespace prefixes, unknown names, longer and shorter texts.
std::vector<std::string> const& names()
{
    static std::vector<std::string> const v = [] {
        std::vector<std::string> hits;
        std::vector<std::string> all;
        for (int id = 1; id <= Zel::kTokenCount; ++id)
            hits.push_back(Zel::getToken(id).text());
        all = hits;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            std::string miss = hits[i];
            switch (i % 4) {
            case 0: miss[0] = char(miss[0] ^ 0x20); break; // other case
            case 1: miss = "x:" + miss; break;
            case 2: miss += "s"; break;
            default: miss = "unknown" + std::to_string(i); break;
            }
            all.push_back(miss);
        }
        return all;
    }();
    return v;
}

void BM_GetTokenId(benchmark::State& state)
{
    auto const& v = names();
    std::vector<char const*> texts;
    for (auto const& s : v)
        texts.push_back(s.c_str());
    std::size_t i = 0;
    long const before = gAllocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Zel::getTokenId(texts[i]));
        if (++i == texts.size())
            i = 0;
    }
    state.counters["allocations"] = double(gAllocations - before);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetTokenId);

} // namespace
