// Large 2D plots from their file to their first picture in the front end:
// a colour array of n x n cells (5792 x 5792 is the largest square within
// the plot data limit; 10000 x 10000 lies beyond it and is refused), a
// density array of n x n values, a point list of n points, and a graph of
// n points with its points shown, and closed and filled (8 M points are about what the limit
// admits). Each is read from its file into a plot document, laid out and
// drawn once at 640 x 480. Goal for each: 5 s of CPU and 500 MB on a quiet
// machine. Run one at a time (--benchmark_filter=ColorArray/5792 …) for
// the peak memory.
//
// The files are made here in the form the kernel writes (its style sheet,
// read from a small plot it writes, then the object): the kernel plots no
// arrays and no point lists, and takes long to sample millions of points.
#include "render2d/render2d_points.h"
#include "render2d/render2d_view.h"
#include "plot/plot_document.h"
#include "plot_bench.h"
#include "tark/qt/tark_qt_canvas.h"
#include "tark/tark_scene.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using namespace kxbenchplot;

QApplication* app()
{
    static int argc = 1;
    static char arg0[] = "bench_kxrender2d_large";
    static char* argv[] = {arg0, nullptr};
    if (!qApp) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(qApp);
}

int const kWidth = 640, kHeight = 480;

class FixedViewImp : public Tark::RenderViewImp {
public:
    Tark::Extension viewport() const override { return Tark::Extension(0, 0, kHeight, kWidth); }
};

// The kernel's file for one point, with its object replaced by obj.
std::string withObject(std::string const& obj)
{
    static std::string before, after;
    if (before.empty() && !kernelFrame("plot(plot::Point2d([1, 2])):\n", "Obj2d", before, after))
        return std::string();
    return before + obj + after;
}

// An n x n raster of tag with attrs, its entries word(i, j) each followed
// by a blank.
template <class Word>
std::string arrayFile(char const* tag, std::string const& attrs, int n, Word word)
{
    std::string const mesh = std::to_string(n);
    std::string obj = "<Obj2d Type=\"Point2d\"><Img2d><" + std::string(tag) + " " + attrs +
                      " XMesh=\"" + mesh + "\" YMesh=\"" + mesh + "\">";
    obj.reserve(obj.size() + std::size_t(n) * std::size_t(n) * 12 + 200);
    char buffer[32];
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            obj.append(buffer, word(buffer, sizeof buffer, i, j));
    obj += "</" + std::string(tag) + "></Img2d></Obj2d>";
    return withObject(obj);
}

// n x n cells over [0, 1]^2 coloured by position.
std::string colorArrayFile(int n)
{
    return arrayFile("ColorArray2d", "XMin=\"0\" XMax=\"1\" YMin=\"0\" YMax=\"1\"", n,
                     [n](char* out, std::size_t size, int i, int j) {
                         return std::size_t(std::snprintf(out, size, "#%02X%02X%02X ", i * 255 / n,
                                                          j * 255 / n, (i ^ j) & 0xFF));
                     });
}

// n x n values of sin(x y) over [-3, 3]^2, six significant digits.
std::string densityArrayFile(int n)
{
    return arrayFile("DensityArray2d",
                     "XMin=\"-3\" XMax=\"3\" YMin=\"-3\" YMax=\"3\" FillColorType=\"Rainbow\" "
                     "LinesVisible=\"0\"",
                     n, [n](char* out, std::size_t size, int i, int j) {
                         double const x = -3 + 6.0 * (i + 0.5) / n, y = -3 + 6.0 * (j + 0.5) / n;
                         return std::size_t(std::snprintf(out, size, "%.6g ", std::sin(x * y)));
                     });
}

// n points of a seeded cloud, ten significant digits, as markers.
std::string pointsFile(int n)
{
    std::string obj = "<Obj2d Type=\"Point2d\"><Img2d><Pts2d PointsVisible=\"1\">";
    obj.reserve(obj.size() + std::size_t(n) * 34 + 200);
    std::mt19937_64 rng(20261218);
    std::normal_distribution<double> gauss;
    char buffer[64];
    for (int k = 0; k < n; ++k) {
        double const x = gauss(rng), y = x * 0.5 + gauss(rng);
        obj.append(buffer,
                   std::size_t(std::snprintf(buffer, sizeof buffer, "<P2>%.10g %.10g</P2>", x, y)));
    }
    obj += "</Pts2d></Img2d></Obj2d>";
    return withObject(obj);
}

// A graph of n points of sin(x) + sin(37 x) / 10 over [0, 100] with its
// points shown, as a Function2d of that mesh writes it.
std::string curveFile(int n)
{
    std::string obj = "<Obj2d Type=\"Function2d\" PointsVisible=\"1\" XMesh=\"" +
                      std::to_string(n) + "\"><Img2d><Poly2d Closed=\"0\" Filled=\"0\">";
    obj.reserve(obj.size() + std::size_t(n) * 34 + 200);
    char buffer[64];
    for (int k = 0; k < n; ++k) {
        double const x = 100.0 * k / (n - 1), y = std::sin(x) + 0.1 * std::sin(37 * x);
        obj.append(buffer,
                   std::size_t(std::snprintf(buffer, sizeof buffer, "<P2>%.10g %.10g</P2>", x, y)));
    }
    obj += "</Poly2d></Img2d></Obj2d>";
    return withObject(obj);
}

// The same graph closed and filled, as a polygon.
std::string polygonFile(int n)
{
    std::string text = curveFile(n);
    std::size_t const at = text.find("<Poly2d Closed=\"0\" Filled=\"0\">");
    if (at != std::string::npos)
        text.replace(at, 30, "<Poly2d Closed=\"1\" Filled=\"1\">");
    return text;
}

// From the file to the picture in two phases, reading (as the notebook
// reads a plot file) and the view built and drawn, each with the process's
// CPU seconds and its peak memory since the file was made; a second
// drawing is the drawing alone.
void toPicture(benchmark::State& state, std::string text)
{
    std::string const file = plotFile(state, text);
    if (file.empty())
        return;
    double t = cpuSeconds();
    Graph2d::PlotScene scene;
    bool const accepted = readFileInto(scene.document, file);
    double const reading = cpuSeconds() - t;
    state.counters["accepted"] = accepted;
    state.counters["read_peak_MB"] = peakSinceMB();
    double drawing = 0, redraw = 0;
    {
        Tark::RenderSceneImp sceneImp;
        FixedViewImp viewImp;
        Graph2d::PlotView view;
        t = cpuSeconds();
        scene.implementation(&sceneImp);
        sceneImp.view(&view);
        viewImp.scene(&scene);
        view.implementation(&viewImp);
        view.final_construct();
        QPixmap pm(kWidth, kHeight);
        pm.fill(Qt::white);
        {
            Tark::Qt_Pixmap_Canvas canvas(Tark::Extension(0, 0, kHeight, kWidth), &pm, 96);
            view.on_draw(&canvas, false);
        }
        drawing = cpuSeconds() - t;
        state.counters["draw_peak_MB"] = peakSinceMB();
        t = cpuSeconds();
        {
            Tark::Qt_Pixmap_Canvas canvas(Tark::Extension(0, 0, kHeight, kWidth), &pm, 96);
            view.on_draw(&canvas, false);
        }
        redraw = cpuSeconds() - t;
        if (char const* keep = std::getenv("KXBENCH_KEEP_PNG"))
            pm.save(keep);
        view.detach();
    }
    state.SetIterationTime(reading + drawing);
    state.counters["read_cpu_s"] = reading;
    state.counters["first_picture_cpu_s"] = drawing;
    state.counters["redraw_cpu_s"] = redraw;
    state.counters["cpu_s"] = reading + drawing;
    state.counters["peak_MB"] = peakSinceMB();
}

template <std::string (*Make)(int)>
void run(benchmark::State& state)
{
    app();
    Graph2d::registerPointPanes();
    eachFile(state, Make, toPicture);
}

}  // namespace

BENCHMARK(run<colorArrayFile>)
    ->Name("ColorArray")
    ->Arg(5792)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(run<densityArrayFile>)
    ->Name("DensityArray")
    ->Arg(4096)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(run<pointsFile>)
    ->Name("Points")
    ->Arg(1000000)
    ->Arg(8000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(run<polygonFile>)
    ->Name("Polygon")
    ->Arg(8000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(run<curveFile>)
    ->Name("Curve")
    ->Arg(1000000)
    ->Arg(8000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
