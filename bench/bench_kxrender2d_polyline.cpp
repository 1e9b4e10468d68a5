// Repainting a 2D plot whose polyline holds millions of points, as every
// expose of the plot's window does: the goal is well under 0.1 s for 20 M
// points, where drawing every segment took about 0.8 s. FirstPaint is a
// plot drawn for the first time (every point mapped); Repaint the same view
// drawn again, from the strokes the last drawing kept.
#include "render2d/render2d_canvas.h"
#include "render2d/render2d_points.h"
#include "render2d/render2d_view.h"
#include "plot/plot_document.h"
#include "plot/plot_poly2d.h"
#include "plot/plot_tokens.h"
#include "plot/plot_xpd.h"
#include "tark/qt/tark_qt_canvas.h"
#include "tark/tark_scene.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {

void quiet(char const*, va_list) {}

QApplication* app() {
    static int argc = 1;
    static char arg0[] = "bench_kxrender2d_polyline";
    static char* argv[] = {arg0, nullptr};
    if (!qApp) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(qApp);
}

class FixedViewImp : public Tark::RenderViewImp {
public:
    Tark::Extension viewport() const override { return Tark::Extension(0, 0, 600, 800); }
};

// A plot of sin over [0, 100] sampled at n points, drawn at 800 x 600.
struct SinePlot {
    explicit SinePlot(long count) {
        app();
        Graph2d::registerPointPanes();
        std::string const xml =
            "<?xml version=\"1.0\"?>\n<Canvas Width=\"200\" Height=\"150\"><Scene2d><CoordinateSystem2d>"
            "<Obj2d Type=\"Curve2d\"><Img2d><Poly2d LinesVisible=\"1\"/></Img2d></Obj2d>"
            "</CoordinateSystem2d></Scene2d></Canvas>\n";
        scene.document->domErrorHdl(quiet);
        {
            PlotDom::XpdParserHandler handler(scene.document, true, quiet);
            PlotDom::XpdParser parser(&handler, true, nullptr);
            parser.parseSave(xml.data(), unsigned(xml.size()), true);
        }
        MDom::Node* node = scene.document->documentElement();
        while (node && node->nodeName() != PlotDom::tok_Poly2d) node = node->firstChild();
        auto* poly = dynamic_cast<PlotDom::Poly2d*>(node);
        if (!poly) std::abort();
        poly->points.resize(std::size_t(count));
        for (long k = 0; k < count; ++k) {
            double const x = 100.0 * double(k) / double(count - 1);
            poly->points[std::size_t(k)] = PlotDom::P2{x, std::sin(x) + 0.1 * std::sin(37 * x)};
        }
        scene.implementation(&sceneImp);
        sceneImp.view(&view);
        viewImp.scene(&scene);
        view.implementation(&viewImp);
        view.final_construct();
    }
    ~SinePlot() { view.detach(); }
    void paint() {
        QPixmap pm(800, 600);
        pm.fill(Qt::white);
        Tark::Qt_Pixmap_Canvas canvas(Tark::Extension(0, 0, 600, 800), &pm, 96);
        view.on_draw(&canvas, false);
    }

    Graph2d::PlotScene scene;
    Tark::RenderSceneImp sceneImp;
    FixedViewImp viewImp;
    Graph2d::PlotView view;
};

void Repaint(benchmark::State& state) {
    SinePlot plot(state.range(0));
    // The first drawing stores the view it computed, which builds the
    // plot's panes anew: the second is the first of the panes drawn.
    plot.paint();
    plot.paint();
    for (auto _ : state) plot.paint();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Repaint)->Arg(100000)->Arg(20000000)->Unit(benchmark::kMillisecond)->Iterations(5);

void FirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            SinePlot plot(state.range(0));
            state.ResumeTiming();
            plot.paint();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FirstPaint)->Arg(100000)->Arg(20000000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
