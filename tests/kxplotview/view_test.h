// What the view tests share beside the plot UI tests' own pieces
// (lumo_test.h): a plot view of the tests' own over the common base, which
// records what the base tells it.
#ifndef TESTS_KXPLOTVIEW_VIEW_TEST_H
#define TESTS_KXPLOTVIEW_VIEW_TEST_H

#include "lumo_test.h"
#include "render2d_test.h"

#include "LUMO/export/plotexportformat.h"
#include "LUMO/view/plotviewmixin.h"
#include "plot/plot_document.h"

#include <QDialog>
#include <QMessageBox>

#include <memory>
#include <string>
#include <vector>

namespace LumoTest {

// A new plot document read from xml.
inline Mut::Ref<PlotDom::PlotDocument> plotDocument(const char* xml)
{
    Mut::Ref<PlotDom::PlotDocument> doc(new PlotDom::PlotDocument);
    R2dTest::readInto(doc.get(), xml);
    return doc;
}

// The view's events, in order, as text.
class TestView : public PlotViewMixin {
public:
    PlotDom::PlotDocument* domDocument() override { return document; }
    bool is3DPlot() const override { return false; }
    void storeViews() override {}
    QWidget* thisWidget() override { return &widget; }
    PlotDom::IAnimationControl* animationControl() override { return control; }
    void emitCommandStateChanged() override { ++commandStates; }
    void emitAnimationTimeRangeChanged(double b, double e) override
    {
        events.push_back("range " + std::to_string(b) + " " + std::to_string(e));
    }
    void emitAnimationTimeChanged(double t) override { times.push_back(t); }
    void emitAnimationRunningStateChanged(bool running) override
    {
        events.push_back(running ? "running" : "stopped");
    }
    bool doExportFile(const PlotExportFormat&) override { return false; }
    bool doExportImage(const PlotExportFormat&, QImage&) override { return false; }

    PlotDom::PlotDocument* document = nullptr;
    PlotDom::IAnimationControl* control = nullptr;
    QWidget widget;
    int commandStates = 0;
    std::vector<std::string> events;
    std::vector<double> times;
};

}  // namespace LumoTest

#endif
