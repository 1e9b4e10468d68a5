// Token look-up: finding texts already interned, and interning new ones.
#include "mut/mut_token.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kVocabulary = 2000;

// Texts of a plot-like vocabulary, interned once.
std::vector<std::string> const& vocabulary()
{
    // The static initialiser runs once per process, so the benchmarks share one set of texts
    // however often they are run.
    static std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        // 7919 has no factor in common with 100000, so the 2000 numbers are all different, yet not
        // in order: i = 13 gives 102947 % 100000 = 2947.
        for (int i = 0; i < kVocabulary; ++i)
            v.push_back("bench-attr-" + std::to_string((i * 7919) % 100000));
        for (auto const& t : v)
            Mut::Token(t.c_str(), true);
        return v;
    }();
    return texts;
}

void BM_FindExisting(benchmark::State& state)
{
    auto const& texts = vocabulary();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mut::Token::find(texts[i].c_str()));
        i = (i + 1) % texts.size();
    }
}
BENCHMARK(BM_FindExisting);

// Takes the same texts as BM_FindExisting, but through the constructor that can also intern, to
// compare the two ways in.
void BM_ConstructExisting(benchmark::State& state)
{
    auto const& texts = vocabulary();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mut::Token(texts[i].c_str(), true));
        i = (i + 1) % texts.size();
    }
}
BENCHMARK(BM_ConstructExisting);

void BM_FindMissing(benchmark::State& state)
{
    // Called for its effect alone: the misses are then looked up in a table that holds the
    // vocabulary.
    vocabulary();
    std::vector<std::string> missing;
    for (int i = 0; i < 1000; ++i)
        missing.push_back("bench-missing-" + std::to_string(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mut::Token::find(missing[i].c_str()));
        i = (i + 1) % missing.size();
    }
}
BENCHMARK(BM_FindMissing);

// Interning new texts grows the table for good, so the run has a fixed
// number of insertions.
constexpr int kNewTexts = 20000;

void BM_InternNew(benchmark::State& state)
{
    vocabulary();
    // Counts the calls of this function, so that a repeated run gets texts the table has not seen;
    // without it, a second run would only find existing ones.
    static int round = 0;
    std::vector<std::string> fresh;
    fresh.reserve(kNewTexts);
    for (int i = 0; i < kNewTexts; ++i)
        fresh.push_back("bench-new-" + std::to_string(round) + "-" + std::to_string((i * 7919) % kNewTexts));
    ++round;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Mut::Token(fresh[i].c_str(), true));
        // No wrap-around here: the index stays in range because the fixed iteration count equals
        // the number of texts.
        ++i;
    }
    state.counters["table"] = Mut::Token::tableCount();
}
// Must remain kNewTexts, since each iteration uses up one prepared text.
BENCHMARK(BM_InternNew)->Iterations(kNewTexts);

} // namespace
