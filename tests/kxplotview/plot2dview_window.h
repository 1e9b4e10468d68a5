// A main window of the tests: the slots and the time signal a plot view
// connects to, recording what reaches them.
#ifndef TESTS_KXPLOTVIEW_PLOT2DVIEW_WINDOW_H
#define TESTS_KXPLOTVIEW_PLOT2DVIEW_WINDOW_H

#include <QWidget>

#include <string>
#include <vector>

class RecordingWindow : public QWidget {
    Q_OBJECT
public:
    std::vector<std::string> calls;

signals:
    void animationTimeChanged(double t);

public slots:
    void updateCommandStates() { calls.push_back("states"); }
    void setAnimationTimeRange(double b, double e)
    {
        calls.push_back("range " + std::to_string(int(b)) + " " + std::to_string(int(e)));
    }
    void setAnimationTime(double t) { calls.push_back("time " + std::to_string(int(t))); }
    void setAnimationRunning(bool r) { calls.push_back(r ? "running" : "stopped"); }
};

#endif
