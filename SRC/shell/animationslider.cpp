/*
 * Maps an animation time range onto 10000 slider steps and back. Times set by the program move the
 * handle silently, while changes of the value by the user go through onValueChanged and leave as
 * animationTimeChanged. Until a valid range has been set, the slots do nothing.
 */
#include "animationslider.h"

#include <QToolTip>

#include <cmath>

AnimationTimeSlider::AnimationTimeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setEnabled(false);
    setTracking(true);
    // The same 10000 is used in timeAt, setAnimationTime and onSliderMoved; change them together.
    setRange(0, 10000);
    setValue(0);
    setPageStep(1000);
    setSingleStep(100);
    setTickInterval(1000);
    setTickPosition(QSlider::NoTicks);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    const QString tip = tr("Changes the current animation time");
    setWhatsThis(tip);
    setStatusTip(tip);
    connect(this, &QSlider::valueChanged, this, &AnimationTimeSlider::onValueChanged);
    connect(this, &QSlider::sliderMoved, this, &AnimationTimeSlider::onSliderMoved);
    connect(this, &QSlider::sliderPressed, this, &AnimationTimeSlider::onSliderPressed);
}

void AnimationTimeSlider::setAnimationTimeRange(double min, double max)
{
    if (max > min) {
        beginTime = min;
        endTime = max;
        setEnabled(true);
    } else {
        setEnabled(false);
    }
}

void AnimationTimeSlider::setAnimationTime(double t)
{
    if (!validRange())
        return;
    t = std::min(std::max(t, beginTime), endTime);
    // Rounds to the nearest step: in a range from 0 to 3, time 2 gives 6667.
    const int p = int(std::floor((t - beginTime) * 10000 / (endTime - beginTime) + 0.5));
    // Otherwise the rounded time, 2.0001 in that case, would be sent back as a user's change.
    const bool wasBlocked = blockSignals(true);
    setSliderPosition(p);
    setValue(p);
    blockSignals(wasBlocked);
}

void AnimationTimeSlider::setAnimationRunning(bool running)
{
    if (validRange())
        setEnabled(!running);
}

void AnimationTimeSlider::onValueChanged(int p)
{
    if (validRange())
        emit animationTimeChanged(timeAt(p));
}

void AnimationTimeSlider::onSliderMoved(int p)
{
    if (!validRange())
        return;
    const QString text = tr("<tt>%1 sec </tt>").arg(QString::number(timeAt(p), 'g', 6), 8);
    // Places the tip under the handle: position 2500 on a slider 200 pixels wide gives x = 50.
    const QPoint at(int(std::floor(double(p) * width() / 10000 + 0.5)), height() - 1);
    QToolTip::showText(mapToGlobal(at), text, this);
}

void AnimationTimeSlider::onSliderPressed()
{
    // sliderMoved comes only with movement, so this shows the time at the press already.
    onSliderMoved(value());
}
