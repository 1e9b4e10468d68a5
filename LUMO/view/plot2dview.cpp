/*
 * Ties a 2D plot renderer to a Qt widget: it switches tools and cursors, turns notifications into
 * Qt signals, and exports the plot as EPS, SVG or a raster image. The constructor sets up the
 * stage and attaches the view; detach takes the steps of attach back in reverse order. Both
 * exports ask for the plot's extent first, then draw through the renderer's on_draw onto a canvas
 * of their own. A failure goes to setExportError and comes back as false.
 */
#include "plot2dview.h"

#include "plotutils.h"

#include "LUMO/export/plotexportformat.h"
#include "plot/plot_document.h"
#include "tark/qt/tark_qt_canvas.h"
#include "tark/qt/tark_qt_writers.h"
#include "uicore/command.h"
#include "uicore/dialoghelpers.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

#include <fstream>

namespace {

// Puts the plot at its own size from the origin while it lives, then
// restores the layout it found.
class NaturalLayout {
public:
    // mSaved is filled before the body runs, so it holds the layout from before the switch to
    // AtOrigin.
    explicit NaturalLayout(Graph2d::PlotView& view) : mView(view), mSaved(view.viewport_layout())
    {
        mView.viewport_layout(Graph2d::PlotView::AtOrigin, true);
    }
    // Being a destructor, this restores the layout on every way out of the scope, the error
    // returns of doExportFile included.
    ~NaturalLayout() { mView.viewport_layout(mSaved, true); }

private:
    Graph2d::PlotView& mView;
    Graph2d::PlotView::ViewportLayout mSaved;
};

// Draws the view onto a vector writer of the kit into out.
template <class Writer>
void writeVector(Graph2d::PlotView& view, std::ostream& out, const Tark::Extension& ext)
{
    // The calls write to out in sequence, so the header has to come before the drawing and the
    // footer after it.
    Writer canvas(out, ext);
    canvas.put_header();
    view.on_draw(&canvas, true);
    canvas.put_footer();
}

}  // namespace

Plot2dView::Plot2dView(Graph2d::PlotScene* scene, QWidget* parent, Qt::WindowFlags flags)
    : QTarkWidget(parent, flags)
{
    setFocusPolicy(Qt::StrongFocus);
    setupStage(scene, &mPlotView);
    mPlotView.viewport_layout(Graph2d::PlotView::AtOrigin, true);
    mPlotView.current_tool(5);
    SetPlotCursor::query(this);
    connectWindow(this);
    // attach() is virtual, but a call from the constructor runs this class's version, even when a
    // derived object is being built.
    attach();
}

Plot2dView::~Plot2dView() {}

void Plot2dView::attach()
{
    mPlotView.attach();
    mPlotView.observeQueryMode(this);
    PlotViewMixin::attach();
}

void Plot2dView::detach()
{
    PlotViewMixin::detach();
    mPlotView.unobserveQueryMode(this);
    // The views are stored while the renderer is still attached; only then is it detached.
    mPlotView.store_views();
    mPlotView.detach();
    // There may be no document, in which case selection and undo stack are left alone. Otherwise
    // the steps recorded so far can no longer be undone after a detach.
    if (PlotDom::PlotDocument* doc = domDocument()) {
        doc->deselect();
        doc->clearUndoStack();
    }
}

void Plot2dView::storeViews()
{
    mPlotView.store_views();
}

PlotDom::PlotDocument* Plot2dView::domDocument()
{
    return mPlotView.document();
}

void Plot2dView::emitCommandStateChanged()
{
    emit commandStateChanged();
}

void Plot2dView::emitAnimationTimeRangeChanged(double begin, double end)
{
    emit animationTimeRangeChanged(begin, end);
}

void Plot2dView::emitAnimationTimeChanged(double t)
{
    emit animationTimeChanged(t);
}

void Plot2dView::emitAnimationRunningStateChanged(bool running)
{
    emit animationRunningStateChanged(running);
}

void Plot2dView::viewReset()
{
    // The zooms go: each scene shows the box it was computed with.
    mPlotView.reset_views();
    mPlotView.damage_all();
}

void Plot2dView::viewFitToWindow(bool fit)
{
    // Turning the fit off gives the centred layout, not the AtOrigin layout the constructor starts
    // with.
    mPlotView.viewport_layout(fit ? Graph2d::PlotView::Fit : Graph2d::PlotView::Centred, true);
}

void Plot2dView::setAnimationTime(double t)
{
    PlotViewMixin::setAnimationTime(t);
}

void Plot2dView::updateEvaluating(bool busy)
{
    // The state has to be set first, because setToolCursor asks isEvaluating() to choose between
    // the wait cursor and the tool's own.
    setEvaluating(busy);
    setToolCursor();
}

void Plot2dView::setToolCursor()
{
    // While an evaluation runs the wait cursor wins over any tool; picking a tool then changes the
    // tool but not the cursor.
    if (isEvaluating()) {
        setCursor(Qt::WaitCursor);
        return;
    }
    switch (mPlotView.current_tool()) {
    case 1:
        SetPlotCursor::zoomIn(this);
        break;
    case 2:
        SetPlotCursor::zoomOut(this);
        break;
    case 3:
        SetPlotCursor::zoomBox(this);
        break;
    case 4:
        SetPlotCursor::move(this);
        break;
    case 5:
        SetPlotCursor::query(this);
        break;
    default:
        break;
    }
}

void Plot2dView::tool(int n)
{
    mPlotView.current_tool(n);
    setToolCursor();
    emit commandStateChanged();
}

void Plot2dView::toolUpdate(Command& cmd, int n)
{
    cmd.setEnabled(true);
    cmd.setChecked(mPlotView.current_tool() == n);
}

bool Plot2dView::doExportFile(const PlotExportFormat& format)
{
    long w, h;
    if (!getPlotDocumentExtent(domDocument(), w, h)) {
        setExportError(format.silent, tr("no graphics found"));
        return false;
    }
    NaturalLayout natural(mPlotView);
    // The extension takes the height before the width: a plot with w = 400 and h = 300 gives (0,
    // 0, 300, 400).
    const Tark::Extension ext(0, 0, h, w);
    // The format is checked before the file is opened, since opening truncates: an unsupported
    // format leaves an existing file as it was.
    if (format.format != PlotExportFormat::EPS && format.format != PlotExportFormat::SVG) {
        setExportError(format.silent, tr("image format not supported"));
        return false;
    }
    std::ofstream out(QFile::encodeName(format.fileName).constData(),
                      std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.good()) {
        setExportError(format.silent, tr("can not create file"));
        return false;
    }
    if (format.format == PlotExportFormat::EPS)
        writeVector<Tark::Qt_EPS_Canvas>(mPlotView, out, ext);
    else
        writeVector<Tark::Qt_SVG_Canvas>(mPlotView, out, ext);
    // Flushing pushes buffered output to the file now, so that a failed write, such as on a full
    // disk, shows in the stream state tested next.
    out.flush();
    if (out.bad()) {
        setExportError(format.silent, tr("can not write to file"));
        return false;
    }
    return true;
}

bool Plot2dView::doExportImage(const PlotExportFormat& format, QImage& image)
{
    long w, h;
    if (!getPlotDocumentExtent(domDocument(), w, h)) {
        setExportError(format.silent, tr("no graphics found"));
        return false;
    }
    int dpi = 0;
    // Besides the pixel size this yields dpi, which both the canvas and finishImage use below.
    const QSize size = exportPixelSize(format, w, h, dpi);
    // Refused before any allocation: the painter's coordinate range, and
    // 2^28 pixels (1 GiB in 32 bits).
    const int maxSide = 32767;
    // Both limits are needed: 20000 x 20000 passes the side test but has 400,000,000 pixels, more
    // than 268,435,456, and is refused. 16384 x 16384 is exactly 2^28 and passes.
    if (size.width() > maxSide || size.height() > maxSide ||
        qint64(size.width()) * size.height() > (qint64(1) << 28)) {
        image = QImage();
        setExportError(format.silent, tr("can not render image"));
        return false;
    }
    QPixmap pixmap(size);
    // A size the toolkit cannot hold leaves a pixmap without a paint engine.
    if (!pixmap.isNull() && pixmap.paintEngine()) {
        // The canvas lives only in this block, so it is destroyed before toImage reads the pixmap.
        Tark::Qt_Pixmap_Canvas canvas(Tark::Extension(0, 0, size.height(), size.width()), &pixmap,
                                      unsigned(dpi));
        mPlotView.on_draw(&canvas, true);
    }
    image = pixmap.toImage();
    format.finishImage(image, dpi);
    // Tested last, this covers a pixmap that could not be made, whose drawing was skipped, as well
    // as an image that finishImage left null.
    if (image.isNull()) {
        setExportError(format.silent, tr("can not render image"));
        return false;
    }
    return true;
}
