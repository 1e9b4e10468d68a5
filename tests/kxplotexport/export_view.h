// A plot view as far as the export and its wizard ask: 2D or 3D, still or
// animated from begin (0 unless set) to end seconds, rendering nothing.
#ifndef TESTS_KXPLOTEXPORT_EXPORT_VIEW_H
#define TESTS_KXPLOTEXPORT_EXPORT_VIEW_H

#include "LUMO/export/plotexportview.h"

#include <QWidget>

#include <cmath>

class ExportView : public PlotExportView {
public:
    explicit ExportView(double end = NAN, bool threeD = false) : mEnd(end), mThreeD(threeD) {}

    PlotDom::PlotDocument* domDocument() override { return nullptr; }
    bool is3DPlot() const override { return mThreeD; }
    QWidget* thisWidget() override { return &window; }
    void storeViews() override {}
    bool doExportFile(const PlotExportFormat&) override { return false; }
    bool doExportImage(const PlotExportFormat&, QImage&) override { return false; }

    bool isAnimated() override { return !std::isnan(mEnd); }
    void stopAnimation() override {}
    void setAnimationTime(double t) override { mTime = t; }
    void animationTimeRange(double& begin, double& end) override
    {
        begin = isAnimated() ? beginTime : 0;
        end = isAnimated() ? mEnd : 0;
    }
    double currentAnimationTime() override { return isAnimated() ? mTime : NAN; }

    // The window the view sits in.
    QWidget window;
    double beginTime = 0;

private:
    double mEnd;
    bool mThreeD;
    double mTime = 0;
};

#endif
