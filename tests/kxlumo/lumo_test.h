// Shared pieces of the plot view base tests: a plot view of the tests' own
// over a real 2D view and document, and closing modal boxes.
#ifndef TESTS_KXLUMO_TEST_H
#define TESTS_KXLUMO_TEST_H

#include "LUMO/plotviewmixin.h"
#include "LUMO/plotexportformat.h"
#include "render2d_test.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace LumoTest {

// The text of the plot fixture name under $KALIX_FIXTURES/xpd.
inline std::string xpdFixture(const char* name)
{
    const char* dir = std::getenv("KALIX_FIXTURES");
    std::ifstream in(std::string(dir ? dir : "tests/fixtures") + "/xpd/" + name);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The polygon plot, animated from 0 to end seconds when end is given.
inline std::string polygonPlot(const char* end = nullptr)
{
    std::string xml = xpdFixture("plot2dview_polygon.xpd");
    if (end) {
        const std::size_t at = xml.find('>', xml.find("<Canvas")) + 1;
        xml.insert(at, std::string("<TimeRange TimeBegin=\"0\" TimeEnd=\"") + end +
                           "\"></TimeRange>");
    }
    return xml;
}

// The names the help window was asked to show, in order.
inline QStringList& helpRequests()
{
    static QStringList names;
    return names;
}

// What the test services answer for "plot/enablegl".
inline bool& openGLEnabled()
{
    static bool on = false;
    return on;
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

// Runs act on each modal widget that shows until it is destroyed.
class ModalWatcher : public QObject {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> act) : act_(std::move(act))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (QWidget* w = QApplication::activeModalWidget())
                act_(w);
        });
        timer_.start(30);
    }

private:
    std::function<void(QWidget*)> act_;
    QTimer timer_;
};

} // namespace LumoTest

#endif
