// Interfaces between plot views and their animation and query controls.
#ifndef PLOT_ANIMATION_H
#define PLOT_ANIMATION_H

namespace PlotDom {

// Told about the animation time a view shows and when its clock stops.
class IAnimationObserver {
public:
    virtual void currentTime(double t) = 0;
    virtual void stopped() = 0;

protected:
    virtual ~IAnimationObserver() = default;
};

// The animation clock of a plot view.
class IAnimationControl {
public:
    virtual bool isAnimated() = 0;
    virtual double beginTime() = 0;
    virtual double endTime() = 0;
    virtual double currentTime() = 0;
    virtual void setTime(double t) = 0;
    virtual void setNextStep() = 0;
    virtual void setPreviousStep() = 0;
    virtual bool isRunning() = 0;
    virtual void startAnimation() = 0;
    virtual void stopAnimation() = 0;
    virtual void setAnimationSpeed(double s) = 0;
    // One observer at most; observing replaces the earlier one.
    virtual void observeAnimation(IAnimationObserver* o) = 0;
    virtual void unobserveAnimation(IAnimationObserver* o) = 0;
    virtual ~IAnimationControl() = default;
};

// Told where a query drag points: view units and model coordinates.
class IQueryObserver {
public:
    virtual void queryPosition2dChanged(long px, long py, double x, double y) = 0;
    virtual void queryPosition3dChanged(long x, long y, double px, double py, double pz) = 0;
    virtual void queryNoHit(long x, long y) = 0;
    virtual void queryStopped() = 0;

protected:
    virtual ~IQueryObserver() = default;
};

}  // namespace PlotDom

#endif
