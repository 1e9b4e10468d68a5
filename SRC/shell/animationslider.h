// The animation time slider of the main window's animation tool bar.
#ifndef KALIX_SHELL_ANIMATIONSLIDER_H
#define KALIX_SHELL_ANIMATIONSLIDER_H

#include <QSlider>

// Shows the active plot's animation time over positions 0 to 10000 and lets
// the user drag to another time. Enabled while a valid range is known and no
// animation runs.
class AnimationTimeSlider : public QSlider {
    Q_OBJECT
public:
    explicit AnimationTimeSlider(QWidget* parent = nullptr);

    double rangeBegin() const { return beginTime; }
    double rangeEnd() const { return endTime; }

signals:
    void animationTimeChanged(double t);

public slots:
    void setAnimationTimeRange(double min, double max);
    void setAnimationTime(double t);
    void setAnimationRunning(bool running);
    void onValueChanged(int p);
    void onSliderMoved(int p);
    void onSliderPressed();

private:
    bool validRange() const { return endTime > beginTime; }
    double timeAt(int p) const { return beginTime + p * (endTime - beginTime) / 10000; }

    double beginTime = 0;
    double endTime = 0;
};

#endif
