// libFuzzer target: arbitrary bytes read as a plot file and drawn by the 3D
// renderer off screen into a small picture, as the notebook draws a plot's
// image. Needs an X server with GLX (xvfb-run); without one only the reader
// runs. Whatever the document, drawing ends.
#include "fuzz_gui.h"
#include "fuzz_plot.h"

#include "LUMO/view/plot3dimagewidget.h"
#include "LUMO/view/plotutils.h"

#include <QPixmap>

#include <algorithm>
#include <clocale>

namespace {

// The whole canvas at a resolution that makes it at most 64 x 48 pixels.
QPixmap drawSmall(PlotDom::PlotDocument* doc) {
    long w = 0, h = 0;
    if (!getPlotDocumentExtent(doc, w, h) || w < 1 || h < 1) return QPixmap();
    long const dpi = std::max(1L, std::min({96L, 64 * 1440 / w, 48 * 1440 / h}));
    QSize const size(int(std::max(1L, w * dpi / 1440)), int(std::max(1L, h * dpi / 1440)));
    return Plot3dImageWidget::drawPixmap(doc, nullptr, size, int(dpi), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static bool const setup = [] {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        // OpenGL needs the X platform; the offscreen one has none.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
            !qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        fuzzApplication();
        qInstallMessageHandler(fuzzPlotQuietQt);
        return true;
    }();
    (void)setup;
    Mut::Ref<PlotDom::PlotDocument> doc = new PlotDom::PlotDocument;
    if (fuzzReadPlot(doc.get(), data, size)) drawSmall(doc.get());
    doc->tearDown();
    return 0;
}
