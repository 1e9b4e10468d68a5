// Sampling and writing plots in the real kalix: plot(...) evaluated as a
// user types it, the plot file written and removed. The kernel times the
// statement itself, so that its start-up is not counted.
// Goals: a graph's time is linear in its points (10k, 40k and 160k points
// within 1.3 times of linear), 40k points of a graph take no longer than a
// 200 x 200 surface, and a 300 x 300 surface is sampled and written well
// within the 1.5 s a user waits for its picture.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include <unistd.h>

#include "kalix_pipe.h"

namespace {

// The real time in seconds of one evaluation of the plot statement, as the
// kernel measures it; the file it wrote is removed. Negative when the
// kernel printed no time.
double plotSeconds(std::string const& statement) {
    std::string const input = "t := rtime(): " + statement +
                              ": print(Unquoted, \"ms=\" . expr2text(rtime() - t)):\n";
    std::string const out = kxRunPiped(KALIX_BIN, KALIX_LIB, input);
    std::smatch m;
    if (std::regex_search(out, m, std::regex("plot written to (\\S+)"))) {
        std::remove(m[1].str().c_str());
        ::rmdir(m[1].str().substr(0, m[1].str().rfind('/')).c_str());  // the session folder, once empty
    }
    std::size_t const at = out.rfind("ms=");
    if (at == std::string::npos) return -1;
    return std::atof(out.c_str() + at + 3) / 1000;
}

std::string graph(long n) {
    return "plot(plot::Function2d(sin(x), x = 0..2*PI, XMesh = " + std::to_string(n) + "))";
}

std::string surface(long n) {
    return "plot(plot::Function3d(sin(x)*cos(y), x = 0..PI, y = 0..PI, XMesh = " + std::to_string(n) +
           ", YMesh = " + std::to_string(n) + "))";
}

void run(benchmark::State& state, std::string const& statement) {
    for (auto _ : state) {
        double const s = plotSeconds(statement);
        if (s < 0) {
            state.SkipWithError("the kernel printed no time");
            return;
        }
        state.SetIterationTime(s);
    }
}

void Graph10k(benchmark::State& state) { run(state, graph(10000)); }
void Graph40k(benchmark::State& state) { run(state, graph(40000)); }
void Graph160k(benchmark::State& state) { run(state, graph(160000)); }
void Surface200x200(benchmark::State& state) { run(state, surface(200)); }
void Surface300x300(benchmark::State& state) { run(state, surface(300)); }

// The least time of three runs, against the noise of a shared machine.
double leastSeconds(std::string const& statement) {
    double best = -1;
    for (int k = 0; k < 3; ++k) {
        double const s = plotSeconds(statement);
        if (s > 0 && (best < 0 || s < best)) best = s;
    }
    return best;
}

// The three graphs and the two surfaces in one run, each the least of
// three: the time per point of 40k and of 160k points over that of 10k (1
// is linear, the goal at most 1.3), 40k points of a graph over the 200 x
// 200 surface (goal at most 1), and the seconds of the 300 x 300 surface
// (goal well under 1).
void GraphIsLinear(benchmark::State& state) {
    for (auto _ : state) {
        double const t10 = leastSeconds(graph(10000)), t40 = leastSeconds(graph(40000)),
                     t160 = leastSeconds(graph(160000)), t3 = leastSeconds(surface(200)),
                     t300 = leastSeconds(surface(300));
        if (t10 <= 0 || t40 <= 0 || t160 <= 0 || t3 <= 0 || t300 <= 0) {
            state.SkipWithError("the kernel printed no time");
            return;
        }
        state.SetIterationTime(t10 + t40 + t160 + t3 + t300);
        state.counters["per_point_40k_over_10k"] = (t40 / 4) / t10;
        state.counters["per_point_160k_over_10k"] = (t160 / 16) / t10;
        state.counters["graph40k_over_surface200"] = t40 / t3;
        state.counters["surface300_seconds"] = t300;
    }
}

}  // namespace

BENCHMARK(Graph10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Graph40k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Graph160k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Surface200x200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Surface300x300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(GraphIsLinear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
