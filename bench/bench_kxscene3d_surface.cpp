// From a dense surface's plot file to its picture in the front end, step
// by step: reading the file into a plot document, building the 3D scene
// of it, and drawing the first frame in a window (run under a virtual
// display). The file is written by the real kalix, whose time for it is
// bench_kxplot_sampling's Surface300x300. Together they are the time from
// Return to picture, whose goal is 1.5 s. A dense 2000 x 2000 mesh goes the
// same way, whose goal is 5 s and 500 MB.
#include "scene3d/scene3d_qtcanvas.h"
#include "scene3d_bench.h"
#include "plot/plot_document.h"
#include "plot/plot_xpd.h"
#include "scene3d/scene3d_canvas.h"
#include "vrs/vrs_shapes.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "kalix_pipe.h"

namespace {

using namespace kxbenchplot;

// The plot file of an n x n surface as the kernel writes it.
std::string const& surfaceFile(int n) {
    static std::string text;
    if (!text.empty()) return text;
    std::string const out = kxRunPiped(
        KALIX_BIN, KALIX_LIB,
        "plot(plot::Function3d(sin(x)*cos(y), x = 0..PI, y = 0..PI, XMesh = " + std::to_string(n) +
            ", YMesh = " + std::to_string(n) + ")):\n");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("plot written to (\\S+)"))) return text;
    std::ifstream in(m[1].str());
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(m[1].str().c_str());
    ::rmdir(m[1].str().substr(0, m[1].str().rfind('/')).c_str());  // the session folder, once empty
    return text;
}

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// CPU seconds of a phase, of the whole process (the renderer's threads
// too) and of this thread alone: on a busy machine they show what wall
// seconds cannot.
struct CpuSpent {
    double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID), thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    void count(benchmark::State& state, char const* phase) const {
        state.counters[std::string(phase) + "_cpu_s"] = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process;
        state.counters[std::string(phase) + "_main_cpu_s"] = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread;
    }
};

// Reading the file (as the notebook reads a plot file), the scene canvas
// made, and the first frame, each a counter in
// seconds (the iteration's time is their sum), and a frame drawn again,
// which is the drawing alone.
void toPicture(benchmark::State& state, std::string text) {
    double const fileMB = double(text.size()) / 1e6;
    std::string const file = spill(text);
    resetPeak();
    auto t = std::chrono::steady_clock::now();
    CpuSpent const readCpu;
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    readFileInto(doc.get(), file);
    double const reading = since(t);
    readCpu.count(state, "read");
    double const readPeak = peakSinceMB();
    MQGLWidget w;
    w.resize(400, 300);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        state.SkipWithError("the window was never shown");
        return;
    }
    w.canvas()->fitToViewport(true);
    double scene = 0, first = 0, redraw = 0;
    {
        t = std::chrono::steady_clock::now();
        Mut::Ref<Graph3D::MSceneCanvas> sc(new Graph3D::MSceneCanvas(w.canvas(), doc.get(), nullptr));
        scene = since(t);
        t = std::chrono::steady_clock::now();
        CpuSpent const firstCpu;
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(sc.get());
        first = since(t);
        firstCpu.count(state, "first_frame");
        // a frame drawn again costs the drawing alone: the rest of the
        // first frame is building what it draws
        t = std::chrono::steady_clock::now();
        CpuSpent const redrawCpu;
        w.updateGL();
        redraw = since(t);
        redrawCpu.count(state, "redraw");
        if (char const* keep = std::getenv("KXBENCH_KEEP_PNG")) w.grabFrameBuffer().save(keep);
    }
    state.SetIterationTime(reading + scene + first);
    state.counters["read_s"] = reading;
    state.counters["scene_s"] = scene;
    state.counters["first_frame_s"] = first;
    state.counters["redraw_s"] = redraw;
    state.counters["file_MB"] = fileMB;
    // from the text read to the frame drawn again, and of reading alone
    state.counters["peak_MB"] = peakSinceMB();
    state.counters["read_peak_MB"] = readPeak;
    doc->tearDown();
}

// The 300 x 300 surface the kernel writes.
void Surface300x300ToPicture(benchmark::State& state) {
    app("bench_kxscene3d_surface");
    std::string const& text = surfaceFile(300);
    if (text.empty()) {
        state.SkipWithError("the kernel wrote no plot file");
        return;
    }
    for (auto _ : state) toPicture(state, text);
}

// The kernel's surface file with its mesh replaced by an n x n grid of
// sin(x y) over -3..3, its numbers written as the kernel writes them: the
// dense mesh no sampling run would finish in a benchmark's time.
std::string denseFile(int n) {
    std::string const& text = surfaceFile(300);
    std::size_t const from = text.find("<Mesh3d"), to = text.find("</Mesh3d>");
    if (from == std::string::npos || to == std::string::npos) return std::string();
    std::string out = text.substr(0, from);
    out.reserve(std::size_t(n) * n * 50 + text.size());  // points average 47 bytes
    out += "<Mesh3d UMesh=\"" + std::to_string(n) + "\" VMesh=\"" + std::to_string(n) + "\">";
    char buffer[96];
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double const x = -3 + 6.0 * i / (n - 1), y = -3 + 6.0 * j / (n - 1);
            out.append(buffer, std::size_t(std::snprintf(buffer, sizeof buffer, "<P3>%.10g %.10g %.10g</P3>", x, y,
                                                          std::sin(x * y))));
        }
    out += text.substr(to);
    return out;
}

// A 2000 x 2000 mesh (4 M points, 96 MB of points in the document): run it
// alone under /usr/bin/time -v (--benchmark_filter=Dense) for its memory.
void DenseMesh2000ToPicture(benchmark::State& state) {
    app("bench_kxscene3d_surface");
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = denseFile(2000);
        state.ResumeTiming();
        if (text.empty()) {
            state.SkipWithError("the kernel wrote no plot file");
            return;
        }
        toPicture(state, std::move(text));
    }
}

}  // namespace

BENCHMARK(Surface300x300ToPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(DenseMesh2000ToPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
