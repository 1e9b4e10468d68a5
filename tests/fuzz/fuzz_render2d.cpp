// libFuzzer target: arbitrary bytes read as a plot file and drawn by the 2D
// renderer into a small picture, fitted and then, for an animation, at its
// last frame as for printing. Whatever the document, drawing ends.
#include "fuzz_gui.h"
#include "fuzz_plot.h"

#include "render2d/render2d_view.h"
#include "tark/qt/tark_qt_canvas.h"

#include <QPixmap>

#include <clocale>

namespace {

// A window-less view of a fixed viewport.
class StageViewImp : public Tark::RenderViewImp {
public:
    Tark::Extension viewport() const override { return Tark::Extension(0, 0, 48, 64); }
    void damage_all() override {}
};

void draw(Graph2d::PlotView& view, bool printing) {
    QPixmap pm(64, 48);
    pm.fill(Qt::white);
    Tark::Qt_Pixmap_Canvas canvas(Tark::Extension(0, 0, 48, 64), &pm, 96);
    view.on_draw(&canvas, printing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static bool const setup = [] {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        fuzzApplication();
        qInstallMessageHandler(fuzzPlotQuietQt);
        return true;
    }();
    (void)setup;
    Graph2d::PlotScene scene;
    if (!fuzzReadPlot(scene.document, data, size)) return 0;
    Tark::RenderSceneImp sceneImp;
    StageViewImp viewImp;
    Graph2d::PlotView view;
    scene.implementation(&sceneImp);
    sceneImp.view(&view);
    viewImp.scene(&scene);
    view.implementation(&viewImp);
    view.final_construct();
    view.viewport_layout(Graph2d::PlotView::Fit, false);
    draw(view, false);
    if (view.isAnimated()) {
        view.setTime(view.endTime());
        draw(view, true);
    }
    view.detach();
    return 0;
}
