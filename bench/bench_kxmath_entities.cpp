// Named characters: look-up by name, and parsing text dense with references.
#include "glyph/math_string.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> all_names()
{
    std::vector<std::string> names;
    // The overload taking an index yields a name; the one taking a name and a number, used below,
    // does the look-up.
    for (unsigned i = 0; i < Tark::mathml_entity_count(); ++i)
        names.push_back(Tark::mathml_entity(i));
    return names;
}

// Every name looked up once per iteration; the rate is per name.
void BM_LookupAllNames(benchmark::State& state)
{
    // The names are collected before timing starts, and all of them exist, so only successful
    // look-ups are measured.
    std::vector<std::string> const names = all_names();
    for (auto _ : state) {
        for (auto const& n : names) {
            unsigned number;
            benchmark::DoNotOptimize(Tark::mathml_entity(n.c_str(), number));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_LookupAllNames);

void BM_ParseDenseCdata(benchmark::State& state)
{
    // Each name adds its length plus three bytes, so a five-letter name gives eight. The x keeps
    // ordinary text between neighbouring references.
    std::string text;
    for (auto const& n : all_names())
        text += "x&" + n + ";";
    Tark::MathString out;
    for (auto _ : state)
        benchmark::DoNotOptimize(Tark::MathString::parse_cdata(out, text.data(), unsigned(text.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // One item is one reference, not one character of text.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Tark::mathml_entity_count()));
}
BENCHMARK(BM_ParseDenseCdata);

} // namespace
