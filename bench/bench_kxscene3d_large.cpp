// Large 3D plots from their file to their first picture in the front end:
// 100 000 point objects in one scene, a vector field of 100 x 100 x 100
// arrows, and a mesh of 2000 x 2000 points. Each is read into a plot
// document, made into a 3D scene and drawn once in a window (run under a
// virtual display). Goal for each: 5 s of CPU and 500 MB on a quiet machine.
// Run one at a time (--benchmark_filter=Objects, Field or Mesh) under
// /usr/bin/time -v for the process's own peak.
//
// The files are made here in the form the kernel writes (its style sheet,
// read from a small plot it writes, then the objects): the kernel takes
// minutes to sample 100 000 objects, and it plots no 3D vector fields.
#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d_bench.h"
#include "plot/plot_document.h"
#include "plot/plot_xpd.h"
#include "scene3d/scene3d_canvas.h"
#include "vrs/vrs_shapes.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <time.h>

namespace {

using namespace kxbenchplot;

// The file the kernel writes for one point: its style sheet and scene,
// split around the object (before, after).
bool kernelFrame(std::string& before, std::string& after)
{
    static std::string keptBefore, keptAfter;
    if (keptBefore.empty() &&
        !kxbenchplot::kernelFrame("plot(plot::Point3d([1, 2, 3])):\n", "Obj3d", keptBefore,
                                  keptAfter))
        return false;
    before = keptBefore;
    after = keptAfter;
    return true;
}

// n point objects along a spiral, each as the kernel writes a Point3d.
std::string objectsFile(int n)
{
    std::string before, after;
    if (!kernelFrame(before, after))
        return std::string();
    std::string out = before;
    out.reserve(before.size() + after.size() + std::size_t(n) * 260);
    char buffer[320];
    for (int i = 0; i < n; ++i) {
        double const t = i * 0.01, x = std::cos(t) * (1 + t / 100), y = std::sin(t) * (1 + t / 100),
                     z = t / 100;
        out.append(buffer, std::size_t(std::snprintf(
                               buffer, sizeof buffer,
                               "<Obj3d Type=\"Point3d\"><Expr Opt=\"PositionX\">%.10g</Expr>"
                               "<Expr Opt=\"PositionY\">%.10g</Expr><Expr Opt=\"PositionZ\">%.10g"
                               "</Expr><Img3d><Pts3d PointsVisible=\"1\"><P3>%.10g %.10g %.10g</P3>"
                               "</Pts3d></Img3d></Obj3d>\n",
                               x, y, z, x, y, z)));
    }
    out += after;
    return out;
}

// One vector field of n x n x n arrows: a swirl about the z axis.
std::string fieldFile(int n)
{
    std::string before, after;
    if (!kernelFrame(before, after))
        return std::string();
    std::string out = before;
    out.reserve(before.size() + after.size() + std::size_t(n) * n * n * 40);
    double const d = 2.0 / (n - 1);
    out += "<Obj3d Type=\"VectorField3d\"><Img3d><Field3d Anchor=\"-1 -1 -1\" Delta=\"" +
           std::to_string(d) + " " + std::to_string(d) + " " + std::to_string(d) +
           "\" XMesh=\"" + std::to_string(n) + "\" YMesh=\"" + std::to_string(n) +
           "\" ZMesh=\"" + std::to_string(n) + "\">";
    char buffer[96];
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                double const x = -1 + d * i, y = -1 + d * j, z = -1 + d * k;
                out.append(buffer, std::size_t(std::snprintf(buffer, sizeof buffer,
                                                              "<P3>%.6g %.6g %.6g</P3>", -y, x,
                                                              0.3 * z)));
            }
    out += "</Field3d></Img3d></Obj3d>" + after;
    return out;
}

// One n x n mesh of sin(x y) over -3..3, as a Function3d writes it.
std::string meshFile(int n)
{
    std::string before, after;
    if (!kernelFrame(before, after))
        return std::string();
    std::string out = before;
    out.reserve(before.size() + after.size() + std::size_t(n) * n * 50);
    out += "<Obj3d Type=\"Function3d\" XMesh=\"" + std::to_string(n) + "\" YMesh=\"" +
           std::to_string(n) + "\"><Img3d><Mesh3d UMesh=\"" + std::to_string(n) +
           "\" VMesh=\"" + std::to_string(n) + "\">";
    char buffer[96];
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double const x = -3 + 6.0 * i / (n - 1), y = -3 + 6.0 * j / (n - 1);
            out.append(buffer, std::size_t(std::snprintf(buffer, sizeof buffer,
                                                          "<P3>%.10g %.10g %.10g</P3>", x, y,
                                                          std::sin(x * y))));
        }
    out += "</Mesh3d></Img3d></Obj3d>" + after;
    return out;
}

// Reading the file (as the notebook reads a plot file), the scene canvas
// made and the first frame: the CPU seconds of the whole process for each,
// their sum as the iteration's time, and the peak memory from the file
// read to the end of each phase.
void toPicture(benchmark::State& state, std::string text)
{
    std::string const file = plotFile(state, text);
    if (file.empty())
        return;
    double t = cpuSeconds();
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    readFileInto(doc.get(), file);
    double const reading = cpuSeconds() - t;
    state.counters["read_peak_MB"] = peakSinceMB();
    MQGLWidget w;
    w.resize(400, 300);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        state.SkipWithError("the window was never shown");
        return;
    }
    double scene = 0, first = 0;
    {
        t = cpuSeconds();
        Mut::Ref<Graph3D::MSceneCanvas> sc(
            new Graph3D::MSceneCanvas(w.canvas(), doc.get(), nullptr));
        scene = cpuSeconds() - t;
        state.counters["scene_peak_MB"] = peakSinceMB();
        t = cpuSeconds();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(sc.get());
        first = cpuSeconds() - t;
        if (char const* keep = std::getenv("KXBENCH_KEEP_PNG"))
            w.grabFrameBuffer().save(keep);
    }
    state.SetIterationTime(reading + scene + first);
    state.counters["read_cpu_s"] = reading;
    state.counters["scene_cpu_s"] = scene;
    state.counters["first_frame_cpu_s"] = first;
    state.counters["cpu_s"] = reading + scene + first;
    state.counters["peak_MB"] = peakSinceMB();
    doc->tearDown();
}

template <std::string (*Make)(int)>
void run(benchmark::State& state)
{
    app("bench_kxscene3d_large");
    eachFile(state, Make, toPicture);
}

}  // namespace

BENCHMARK(run<objectsFile>)->Name("Objects")->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(run<fieldFile>)->Name("Field")->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(run<meshFile>)->Name("Mesh")->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
