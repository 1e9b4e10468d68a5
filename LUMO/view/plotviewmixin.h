// What the 2D and 3D plot views share: the animation commands and their
// states, the animation speed and its setting, the animation observer that
// turns the clock's progress into the view's signals, the query tips, and
// the export pipeline of PlotExportView.
#ifndef KALIX_LUMO_VIEW_PLOTVIEWMIXIN_H
#define KALIX_LUMO_VIEW_PLOTVIEWMIXIN_H

#include "LUMO/export/plotexportview.h"
#include "plot/plot_animation.h"
#include "mut/mut_token.h"

#include <QString>

class Command;
class QWidget;

namespace PlotDom {
class Canvas;
class PlotDocument;
}  // namespace PlotDom

class PlotViewMixin : public PlotDom::IAnimationObserver,
                      public PlotDom::IQueryObserver,
                      public PlotExportView {
public:
    PlotViewMixin();

    // Animation observer.
    void currentTime(double t) override;
    void stopped() override;

    ~PlotViewMixin() override;

    // Connects a view's command and animation signals to its main window,
    // which shows the command states and the animation time; a window
    // without those slots (a view shown on its own) is left unconnected.
    static void connectWindow(QWidget* view);

    // The views call these when they show a document and before it goes.
    virtual void attach();
    virtual void detach();

    // Query observer.
    void queryPosition2dChanged(long x, long y, double u, double v) override;
    void queryPosition3dChanged(long x, long y, double u, double v, double w) override;
    void queryNoHit(long x, long y) override;
    void queryStopped() override;

    // What each view supplies beside the document, widget and renderings
    // that its export asks (PlotExportView).
    virtual PlotDom::IAnimationControl* animationControl() = 0;
    virtual void emitCommandStateChanged() = 0;
    virtual void emitAnimationTimeRangeChanged(double begin, double end) = 0;
    virtual void emitAnimationTimeChanged(double t) = 0;
    virtual void emitAnimationRunningStateChanged(bool running) = 0;

    PlotDom::Canvas* domCanvas();
    bool isEvaluating() const { return mBusyEvaluating; }
    void setEvaluating(bool busy) { mBusyEvaluating = busy; }
    int animationSpeed() const { return mAnimSpeed; }

    bool isAnimated() override;
    bool isAnimationRunning();
    void setAnimationTime(double t) override;
    void animationTimeRange(double& begin, double& end) override;
    double currentAnimationTime() override;
    void stopAnimation() override;
    void resetAnimation(double t);
    void setupAnimation();

    void animationStart();
    void animationStartUpdate(Command& cmd);
    void animationStop();
    void animationStopUpdate(Command& cmd);
    void animationBegin();
    void animationBeginUpdate(Command& cmd);
    void animationEnd();
    void animationEndUpdate(Command& cmd);
    void animationPreviousStep();
    void animationPreviousStepUpdate(Command& cmd);
    void animationNextStep();
    void animationNextStepUpdate(Command& cmd);
    void animationSetTime();
    void animationSetTimeUpdate(Command& cmd);

    void animationRunOnce();
    void animationRunOnceUpdate(Command& cmd);
    void animationLoop();
    void animationLoopUpdate(Command& cmd);
    void animationBackAndForth();
    void animationBackAndForthUpdate(Command& cmd);

    void animationSpeedNormal() { animationSpeed(8); }
    void animationSpeedNormalUpdate(Command& cmd) { animationSpeedUpdate(cmd, 8); }
    void animationSpeed2xFaster() { animationSpeed(16); }
    void animationSpeed2xFasterUpdate(Command& cmd) { animationSpeedUpdate(cmd, 16); }
    void animationSpeed4xFaster() { animationSpeed(32); }
    void animationSpeed4xFasterUpdate(Command& cmd) { animationSpeedUpdate(cmd, 32); }
    void animationSpeed8xFaster() { animationSpeed(64); }
    void animationSpeed8xFasterUpdate(Command& cmd) { animationSpeedUpdate(cmd, 64); }
    void animationSpeed2xSlower() { animationSpeed(4); }
    void animationSpeed2xSlowerUpdate(Command& cmd) { animationSpeedUpdate(cmd, 4); }
    void animationSpeed4xSlower() { animationSpeed(2); }
    void animationSpeed4xSlowerUpdate(Command& cmd) { animationSpeedUpdate(cmd, 2); }
    void animationSpeed8xSlower() { animationSpeed(1); }
    void animationSpeed8xSlowerUpdate(Command& cmd) { animationSpeedUpdate(cmd, 1); }

    void animationStyle(Mut::Token style);
    void animationStyleUpdate(Command& cmd, Mut::Token style);
    // Speed in eighths of the normal speed.
    void animationSpeed(int eighths);
    void animationSpeedUpdate(Command& cmd, int eighths);

    void showQueryToolTip(long x, long y, const char* text);

    // The stored speed; 8 for a value that is no positive number.
    static int storedAnimationSpeed();

private:
    // The control when it exists and is animated, else null.
    PlotDom::IAnimationControl* animatedControl();
    bool stepEnabled();

    int mAnimSpeed;
    bool mBusyEvaluating;
};

#endif
