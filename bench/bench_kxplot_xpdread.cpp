// Reading large plot files into a plot document: a mesh of 2000 x 2000
// points (about 188 MB, as bench_kxscene3d_large's Mesh case makes it, with
// the numbers of ten significant digits), and one of 1000 x 1000 points
// whose numbers are random doubles written by the plot writer (up to 17
// digits). Read in blocks of 1024 bytes, as the notebook reads a plot
// member. Run one at a time under /usr/bin/time -v for the peak memory.
#include "plot/plot_document.h"
#include "plot/plot_mesh3d.h"
#include "plot/plot_values.h"
#include "plot/plot_xpd.h"
#include "plot_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include <time.h>

namespace {

std::string const kBefore =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Canvas><Scene3d><CoordinateSystem3d><Obj3d Type=\"Function3d\"><Img3d>";
std::string const kAfter = "</Mesh3d></Img3d></Obj3d></CoordinateSystem3d></Scene3d></Canvas>\n";

std::string meshStart(int n)
{
    return kBefore + "<Mesh3d UMesh=\"" + std::to_string(n) + "\" VMesh=\"" + std::to_string(n) +
           "\">";
}

// sin(x y) over -3..3, ten significant digits.
std::string sineMesh(int n)
{
    std::string out = meshStart(n);
    out.reserve(std::size_t(n) * n * 50);
    char buffer[96];
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double const x = -3 + 6.0 * i / (n - 1), y = -3 + 6.0 * j / (n - 1);
            out.append(buffer, std::size_t(std::snprintf(buffer, sizeof buffer,
                                                          "<P3>%.10g %.10g %.10g</P3>", x, y,
                                                          std::sin(x * y))));
        }
    return out + kAfter;
}

// Random doubles of every magnitude, as the plot writer writes them.
std::string randomMesh(int n)
{
    std::string out = meshStart(n);
    std::mt19937_64 rng(20261218);
    std::ostringstream os;
    for (int k = 0; k < n * n; ++k) {
        os << "<P3>";
        for (int c = 0; c < 3; ++c) {
            uint64_t const raw = rng();
            double v;
            std::memcpy(&v, &raw, sizeof v);
            if (!std::isfinite(v))
                v = 0.5;
            if (c)
                os << ' ';
            PlotDom::putXmlDouble(os, v);
        }
        os << "</P3>";
    }
    return out + os.str() + kAfter;
}

// The points of the mesh read from text.
std::size_t meshPoints(std::string const& text)
{
    Mut::Ref<PlotDom::PlotDocument> d = kxbenchplot::read(text);
    std::size_t points = 0;
    for (MDom::Node* n = d->documentElement(); n;) {
        if (PlotDom::Mesh3d* m = dynamic_cast<PlotDom::Mesh3d*>(n))
            points = m->points.size();
        n = n->firstChild();
    }
    d->tearDown();
    return points;
}

template <std::string (*Make)(int)>
void run(benchmark::State& state)
{
    int const n = int(state.range(0));
    std::string const text = Make(n);
    state.counters["file_MB"] = double(text.size()) / 1e6;
    for (auto _ : state) {
        double const t = kxbenchplot::cpuSeconds();
        std::size_t const points = meshPoints(text);
        state.SetIterationTime(kxbenchplot::cpuSeconds() - t);
        if (points != std::size_t(n) * std::size_t(n))
            state.SkipWithError("the mesh was not read whole");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void SineMesh(benchmark::State& state)
{
    run<sineMesh>(state);
}
void RandomMesh(benchmark::State& state)
{
    run<randomMesh>(state);
}

}  // namespace

BENCHMARK(SineMesh)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RandomMesh)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
