// The kernel's plot library in the real kalix: one plot document (sampling
// and XML text) of a 2D function at the default mesh and of a 3D function
// on a 50 x 50 mesh. The kernel times the repetitions itself, so that its
// start-up is not counted. Goals: 2D < 50 ms, 3D < 0.5 s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "kalix_pipe.h"

namespace {

// The mean real time in seconds of reps evaluations of statement, as the
// kernel measures it; a negative value when the kernel printed no time.
double kernelSeconds(std::string const& statement, int reps) {
    std::string const r = std::to_string(reps);
    std::string const input = "t := rtime(): for i from 1 to " + r + " do " + statement +
                              " end_for: print(Unquoted, \"ms=\" . expr2text((rtime() - t)/" + r +
                              ".0)):\n";
    std::string const out = kxRunPiped(KALIX_BIN, KALIX_LIB, input);
    std::size_t const at = out.rfind("ms=");
    if (at == std::string::npos) return -1;
    return std::atof(out.c_str() + at + 3) / 1000;
}

void run(benchmark::State& state, char const* statement, int reps) {
    for (auto _ : state) {
        double const s = kernelSeconds(statement, reps);
        if (s < 0) {
            state.SkipWithError("the kernel printed no time");
            return;
        }
        state.SetIterationTime(s);
    }
}

void Function2dDefaultMesh(benchmark::State& state) {
    run(state, "plot::document(plot::Function2d(sin(x), x = 0..PI))", 20);
}

void Function3dMesh50x50(benchmark::State& state) {
    run(state, "plot::document(plot::Function3d(sin(x)*cos(y), x = 0..PI, y = 0..PI, "
               "XMesh = 50, YMesh = 50))", 3);
}

}  // namespace

BENCHMARK(Function2dDefaultMesh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Function3dMesh50x50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
