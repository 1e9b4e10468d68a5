// Printing a long string at the terminal in the real kalix: print(Unquoted, s)
// of 2^20 to 2^23 characters, pretty printed (rows of TEXTWIDTH characters
// ending in a backslash). The kernel times the print itself, so that its
// start-up and the making of the string are not counted. The time grows
// linearly with the length (the fitted complexity is reported).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "kalix_pipe.h"

namespace {

// Seconds the kernel took to print a string of 2^k characters; a negative
// value when it printed no time.
double printSeconds(int k) {
    const std::string input = "s := \"a\": for i from 1 to " + std::to_string(k) +
                              " do s := s . s end_for: t := rtime(): print(Unquoted, s): "
                              "print(Unquoted, \"ms=\" . expr2text(rtime() - t)):\n";
    const std::string out = kxRunPiped(KALIX_BIN, KALIX_LIB, input);
    const std::size_t at = out.rfind("ms=");
    if (at == std::string::npos) return -1;
    return std::atof(out.c_str() + at + 3) / 1000;
}

void UnquotedString(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const double s = printSeconds(k);
        if (s < 0) state.SkipWithError("the kernel printed no time");
        state.SetIterationTime(std::max(s, 0.0));
    }
    state.SetComplexityN(int64_t(1) << k);
}

}  // namespace

BENCHMARK(UnquotedString)
    ->DenseRange(20, 23)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Complexity(benchmark::oN);
