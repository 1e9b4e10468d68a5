// Word look-up of the plot vocabulary: all 528 words, then as many misses.
#include "plot/plot_tokens.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Token ids are 1-based here, so the loop runs from 1 to 528 inclusive; the strings are the
// vector's own copies.
std::vector<std::string> words()
{
    std::vector<std::string> w;
    for (int i = 1; i <= 528; ++i)
        w.push_back(PlotDom::getToken(i).text());
    return w;
}

void BM_getTokenIdHits(benchmark::State& state)
{
    // Built ahead of the timed loop, so that getToken and the string copies stay out of the
    // measurement.
    std::vector<std::string> const w = words();
    for (auto _ : state)
        for (std::string const& s : w)
            benchmark::DoNotOptimize(PlotDom::getTokenId(s.c_str()));
    // Counts look-ups, not passes: each iteration adds 528.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.size()));
}
BENCHMARK(BM_getTokenIdHits);

void BM_getTokenIdMisses(benchmark::State& state)
{
    std::vector<std::string> w = words();
    // Flips one bit of the first character, 'C' (0x43) to 'c' (0x63), keeping the word's length
    // and its other letters.
    for (std::string& s : w)
        s[0] = char(s[0] ^ 0x20); // other case: never a word
    for (auto _ : state)
        for (std::string const& s : w)
            benchmark::DoNotOptimize(PlotDom::getTokenId(s.c_str()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.size()));
}
BENCHMARK(BM_getTokenIdMisses);

} // namespace
