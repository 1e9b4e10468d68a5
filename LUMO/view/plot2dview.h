// The in-place view of a 2D plot: the renderer's view on the inline item's
// plot scene, with the zoom, move and query tools and the EPS, SVG and
// raster exports.
#ifndef KALIX_LUMO_VIEW_PLOT2DVIEW_H
#define KALIX_LUMO_VIEW_PLOT2DVIEW_H

#include "plotviewmixin.h"

#include "render2d/render2d_view.h"
#include "tark/qt/tark_qt_widget.h"

class Command;

// QTarkWidget has to stay the first base, because Qt's meta-object compiler expects the QObject
// branch there.
class Plot2dView : public QTarkWidget, public PlotViewMixin {
    Q_OBJECT
public:
    // The scene stays the caller's; the view starts attached, with tool 5.
    Plot2dView(Graph2d::PlotScene* scene, QWidget* parent = nullptr,
               Qt::WindowFlags flags = Qt::WindowFlags());
    ~Plot2dView() override;

    void attach() override;
    void detach() override;
    void storeViews() override;
    // May return null; detach checks for that before using the result.
    PlotDom::PlotDocument* domDocument() override;
    bool is3DPlot() const override { return false; }
    QWidget* thisWidget() override { return this; }
    // Points into this object, so it is valid only as long as the view lives and must not be
    // deleted.
    PlotDom::IAnimationControl* animationControl() override { return &mPlotView; }
    void emitCommandStateChanged() override;
    void emitAnimationTimeRangeChanged(double begin, double end) override;
    void emitAnimationTimeChanged(double t) override;
    void emitAnimationRunningStateChanged(bool running) override;
    bool doExportFile(const PlotExportFormat& format) override;
    bool doExportImage(const PlotExportFormat& format, QImage& image) override;

    void setToolCursor();

    // Each tool has an action and an update that share one number. The numbers must agree with the
    // cases in setToolCursor, or the cursor will not match the tool.
    void toolZoomIn() { tool(1); }
    void toolZoomInUpdate(Command& cmd) { toolUpdate(cmd, 1); }
    void toolZoomOut() { tool(2); }
    void toolZoomOutUpdate(Command& cmd) { toolUpdate(cmd, 2); }
    void toolZoomBox() { tool(3); }
    void toolZoomBoxUpdate(Command& cmd) { toolUpdate(cmd, 3); }
    void toolMove() { tool(4); }
    void toolMoveUpdate(Command& cmd) { toolUpdate(cmd, 4); }
    void toolQuery() { tool(5); }
    void toolQueryUpdate(Command& cmd) { toolUpdate(cmd, 5); }

    // Setting current_tool directly through this reference skips what tool() adds: the matching
    // cursor and the commandStateChanged signal.
    Graph2d::PlotView& renderer() { return mPlotView; }

signals:
    void commandStateChanged();
    void animationTimeRangeChanged(double begin, double end);
    void animationTimeChanged(double t);
    void animationRunningStateChanged(bool running);

public slots:
    void viewReset();
    void viewFitToWindow(bool fit);
    // Listed as a slot so that signals can be connected to it; the work is left to PlotViewMixin.
    void setAnimationTime(double t) override;
    void updateEvaluating(bool busy);

private:
    void tool(int n);
    void toolUpdate(Command& cmd, int n);

    // Held by value, so it is built after both base classes and destroyed before them.
    Graph2d::PlotView mPlotView;
};

#endif
